// A real player window under an X server (ctest runs this suite under xvfb-run as
// PlayerWindowXvfb); elsewhere it skips.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKWindowSurface.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/GLContext.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PlayerWindowServices.h"
#include "Runtime/Player/ScreenManagerLinux.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/PlayerPrefs.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// One call of the resolution callback, kept so that a test can compare the reported size and mode
// after a change.
struct ResolutionCall
{
    int width, height;
    bool fullscreen;
};
// Global because the callback is registered as a plain function with nowhere to carry a test
// object. SetUp and each level pass clear it, so back() belongs to the current pass.
std::vector<ResolutionCall> s_Calls;
void RecordResolution(int width, int height, bool fullscreen)
{
    s_Calls.push_back(ResolutionCall{width, height, fullscreen});
}

// The base class records device calls; setting m_Renderer makes the installed device report OpenGL
// core, while the real GL context is created separately by the test.
class GLCoreRecordingDevice : public RecordingGfxDevice
{
public:
    GLCoreRecordingDevice() { m_Renderer = kGfxRendererOpenGLCore; }
};

// The odd default makes a missing key visible: a full-screen value that was never stored reads as
// -12345 and cannot pass for the expected 0.
int PrefInt(const char* key)
{
    return PlayerPrefs::GetInt(EngineString(key), -12345);
}

// Each test gets a started platform, an empty preference store, the resolution recorder and a
// recording device. The tests create and destroy their own windows; TearDown cleans up after a
// screen manager that a failed test left behind.
class PlayerWindowX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        // The null checks come first because strcmp needs a real string. A skip returns from
        // SetUp, but gtest still calls TearDown.
        if (std::getenv("DISPLAY") == nullptr || driver == nullptr || std::strcmp(driver, "x11") != 0)
            GTEST_SKIP() << "needs an X server with SDL_VIDEODRIVER=x11 (ctest runs it under xvfb-run)";
        ASSERT_TRUE(StartPlatform()) << GetPlatformError();
        // Set only once the platform runs, so that TearDown does nothing after a skip or a failed
        // start.
        started = true;
        InstallGLContextPlatform();
        PlayerPrefs::ResetStoreForTests();
        s_Calls.clear();
        GetEngineEventCallbacks().screenResolutionSet.Register(RecordResolution);
        device = KAVRI_NEW(GLCoreRecordingDevice, kMemGfxDevice)();
        SetGfxDevice(device);
    }
    void TearDown() override
    {
        if (!started)
            return;
        // A test that reaches its end has already destroyed its manager; this branch serves one
        // that stopped at a fatal assertion.
        if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        {
            // The context goes before the window it draws to, and the manager's window pointer is
            // cleared before the manager itself is destroyed.
            DestroyMasterContext();
            SetCurrentContextRecord(nullptr);
            DestroyWindow(screen->GetWindow());
            screen->SetWindow(nullptr);
            DestroyScreenManager();
        }
        GetEngineEventCallbacks().screenResolutionSet.Unregister(RecordResolution);
        // Uninstalled before the delete, so the global device pointer never refers to freed
        // memory. The delete uses the same memory label as the allocation in SetUp.
        SetGfxDevice(nullptr);
        KAVRI_DELETE(device, kMemGfxDevice);
        SetGLContextPlatformProvider(nullptr);
        PlayerPrefs::ResetStoreForTests();
        // Last, because destroying the window and the context still needs SDL.
        StopPlatform();
    }
    bool started = false;
    GLCoreRecordingDevice* device = nullptr;
};
}

TEST_F(PlayerWindowX11, WindowContextsResolutionsAndPreferences)
{
    // Each pass builds and destroys its own manager, window and context, so the second level
    // starts without the first one's.
    for (int level : {6, 12})
    {
        SCOPED_TRACE(level);
        s_Calls.clear();
        SetGLContextVersion(level);
        CreateScreenManager();
        ScreenManagerLinux* screen = GetScreenManagerLinux();
        // Starts before Init, which prints the desktop line checked below.
        LogTestCapture capture;
        ASSERT_TRUE(screen->Init(false, 128, 96, false, -1, -1, false));
        ASSERT_NE(screen->GetWindow(), nullptr) << GetPlatformError();
        // The text stops before the refresh rate, which depends on the server; the desktop size
        // must be exactly 1920 x 1080.
        EXPECT_NE(capture.AllPrinted().find("Desktop is 1920 x 1080 @ "), std::string::npos) << capture.AllPrinted();

        // The native window the Vulkan surface is made from.
        const SystemWindowInfo info = GetSystemWindowInfo(screen->GetWindow());
        // NativeWindowOf passes the same two fields, a as the display and b as the window, to the
        // Vulkan surface.
        EXPECT_EQ(info.kind, kSystemWindowX11);
        EXPECT_NE(info.a, nullptr);
        EXPECT_NE(info.b, nullptr);

        // Both requests give Mesa's newest core profile.
        CreateMasterContextForScreen();
        GLContextRecord* master = GetMasterContextRecordIfAny();
        ASSERT_NE(master, nullptr);
        SetCurrentContextRecord(master);
        ASSERT_TRUE(MakeCurrentContextCurrent());
        const std::string version = GLGetVersionString();
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test that leaves Mesa's own version number open.
        EXPECT_EQ(version.rfind("4.5 (Core Profile) Mesa", 0), 0u) << version;

        // The size equals the one given to Init, yet the request must still be logged, reported to
        // the callback and stored.
        ASSERT_TRUE(screen->SetResolutionImmediate(128, 96, false, 0));
        const std::string printed = capture.AllPrinted();
        EXPECT_NE(printed.find("requesting resize 128 x 96\n"), std::string::npos);
        EXPECT_NE(printed.find("resizing window to 128 x 96\n"), std::string::npos);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(s_Calls.empty());
        EXPECT_EQ(s_Calls.back().width, 128);
        EXPECT_EQ(s_Calls.back().height, 96);
        EXPECT_FALSE(s_Calls.back().fullscreen);
        // The store is reset per test, not per level: the first pass ends with width 640 and full
        // screen 1, and the second must still read 128 and 0 here.
        EXPECT_EQ(PrefInt(kScreenWidthPreferenceKey), 128);
        EXPECT_EQ(PrefInt(kScreenHeightPreferenceKey), 96);
        EXPECT_EQ(PrefInt(kScreenFullScreenPreferenceKey), 0);

        // A clear of the window reads back at its centre pixel.
        const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        GLBindDefaultFramebuffer();
        GLClear(kGLColorBufferBit, colour, 1.0f, 0);
        uint8_t pixel[4] = {0, 0, 0, 0};
        // Half of 128 x 96 is (64, 48). The read comes before the present, since a swap may leave
        // the back buffer undefined. Green 1.0 reads back as 255, which the zeroed array could not
        // show by itself.
        ASSERT_TRUE(GLReadPixel(64, 48, pixel));
        EXPECT_EQ(pixel[0], 0);
        EXPECT_EQ(pixel[1], 255);
        PresentCurrentContext();

        // A smaller full screen: the window covers the desktop, the callbacks get the rendering size.
        ASSERT_TRUE(screen->SetResolutionImmediate(640, 480, true, 0));
        EXPECT_EQ(screen->GetWindowWidth(), 1920);
        EXPECT_EQ(screen->GetWindowHeight(), 1080);
        EXPECT_EQ(screen->GetWidth(), 640);
        // 640 x 480 is rendered into a 1920 x 1080 window, so the back buffer counts as
        // downscaled.
        EXPECT_TRUE(screen->HasDownscaledBackBuffer());
        EXPECT_EQ(s_Calls.back().width, 640);
        EXPECT_EQ(s_Calls.back().height, 480);
        EXPECT_TRUE(s_Calls.back().fullscreen);
        EXPECT_EQ(PrefInt(kScreenFullScreenPreferenceKey), 1);
        EXPECT_EQ(PrefInt(kScreenWidthPreferenceKey), 640);

        // Same order as in TearDown, done here so that the next pass can create a new manager.
        DestroyMasterContext();
        SetCurrentContextRecord(nullptr);
        DestroyWindow(screen->GetWindow());
        screen->SetWindow(nullptr);
        DestroyScreenManager();
    }
}

// The cursor lock of a focused player window on the real X server: relative mode and mouse
// capture as the lock states ask, and free again when the focus goes.
TEST_F(PlayerWindowX11, CursorLockOfAFocusedWindow)
{
    CreateScreenManager();
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    ASSERT_TRUE(screen->Init(false, 128, 96, false, -1, -1, false));
    SDL_Window* window = screen->GetWindow();
    ASSERT_NE(window, nullptr) << GetPlatformError();
    RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    // The X server answers in its own time: poll its events for a bounded while.
    for (int i = 0; i < 400 && SDL_GetKeyboardFocus() != window; ++i)
    {
        // SDL learns of the focus change only by processing X events. 400 turns of 5 ms bound the
        // wait to about two seconds.
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    ASSERT_EQ(SDL_GetKeyboardFocus(), window) << "the X server gave the window no focus";
    // The test pumps SDL itself, so it tells the manager about the focus directly.
    screen->SetIsFocused(true);
    struct Step
    {
        // 1 is locked and 2 confined; 0, expected after the focus is lost, is unlocked.
        int32_t state;
        bool relative;
        bool captured;
    };
    // Locked, confined, locked again, confined again: relative mode follows. Locking leaves the
    // capture alone (the recording seam's test shows it), and SDL itself holds the capture back
    // while relative mode has the mouse.
    for (const Step& step : {Step{1, true, false}, Step{2, false, true}, Step{1, true, false}, Step{2, false, true}})
    {
        screen->SetCursorLockState(step.state);
        EXPECT_EQ(screen->GetCursorLockState(), step.state);
        EXPECT_EQ(SDL_GetRelativeMouseMode() == SDL_TRUE, step.relative) << step.state;
        EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_CAPTURE) != 0, step.captured) << step.state;
    }
    screen->SetIsFocused(false);
    EXPECT_EQ(screen->GetCursorLockState(), 0);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_CAPTURE, 0u);
    DestroyWindow(window);
    screen->SetWindow(nullptr);
    DestroyScreenManager();
}

// The player window's Vulkan surface on lavapipe: presentable by the device's queue, at the
// window's size.
TEST_F(PlayerWindowX11, VulkanSurfaceOfThePlayerWindowOnLavapipe)
{
    LavapipeTestHarness harness;
    // Skips only when validation was requested and the library loads without the layer. A library
    // that fails to load goes on to the assertions below.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    // Made without a screen manager, so TearDown's manager branch does not apply and the test
    // destroys this window itself.
    SDL_Window* window = CreatePlayerWindow("Vulkan surface", nullptr, 0, 0, 96, 64, false, false);
    ASSERT_NE(window, nullptr) << GetPlatformError();
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(context, nullptr);
    harness.AttachCallback(context->instance);
    bool xlibEnabled = false;
    for (const char* name : context->enabledInstanceExtensions)
        xlibEnabled = xlibEnabled || std::strcmp(name, "VK_KHR_xlib_surface") == 0;
    EXPECT_TRUE(xlibEnabled);

    // Takes the player's own path through NativeWindowOf; a window of unknown kind would give a
    // null handle.
    const VkSurfaceKHR surface = CreateVulkanSurfaceForWindow(context->instance, window);
    ASSERT_NE(HandleToU64(surface), 0u);
    VkBool32 supported = VK_FALSE;
    // Two separate answers: the call's result says the query worked, supported says whether the
    // queue family can present.
    ASSERT_EQ(vk.vkGetPhysicalDeviceSurfaceSupportKHR(context->physicalDevice, context->queueFamilyIndex, surface, &supported), VK_SUCCESS);
    EXPECT_EQ(supported, VK_TRUE);
    VkSurfaceCapabilitiesKHR capabilities = {};
    ASSERT_EQ(vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context->physicalDevice, surface, &capabilities), VK_SUCCESS);
    EXPECT_EQ(capabilities.currentExtent.width, 96u);
    EXPECT_EQ(capabilities.currentExtent.height, 64u);
    uint32_t formatCount = 0;
    // With a null array the call only returns the number of formats.
    ASSERT_EQ(vk.vkGetPhysicalDeviceSurfaceFormatsKHR(context->physicalDevice, surface, &formatCount, nullptr), VK_SUCCESS);
    EXPECT_GT(formatCount, 0u);

    // The surface and the callback belong to the instance, so both go before the context; the
    // window outlives the surface made from it.
    DestroyVulkanWindowSurface(context->instance, surface);
    harness.DetachCallback();
    DestroyVulkanContext();
    DestroyWindow(window);
}
