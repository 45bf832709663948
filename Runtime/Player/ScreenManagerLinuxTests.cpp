/*
 * Runs the Linux screen manager against a fake desktop and checks what it asks of the window
 * system, the device, the preferences and the resolution callbacks. The fixture installs plain
 * functions in place of SDL; each reads or logs to the desktop of the running test through one
 * static pointer. Callbacks and swap-chain rebuilds are gathered in two static lists, and a
 * recording device poses as whichever renderer a test names. Tests then compare exact call
 * strings, log lines and stored keys. Since these statics are shared, SetUp and TearDown must
 * install and remove them in pairs, and tests clear the lists between steps.
 */
#include "Runtime/Player/ScreenManagerLinux.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A 1920 x 1080 desktop at 60 Hz and a window that exists only as a log of calls.
struct FakeDesktop
{
    // A test may change these three between calls to pose as another monitor; the manager sees the
    // new values when it next asks for the mode.
    int width = 1920;
    int height = 1080;
    int refreshRate = 60;
    // In call order, so tests can check sequences such as "relative off" before "capture on" and
    // not merely that both happened.
    std::vector<std::string> calls;
    int created = 0;
};
// The window functions are plain function pointers without a context argument, so this is how they
// reach the current test's desktop. It is set from SetUp to TearDown only, and the fakes
// dereference it without a check.
FakeDesktop* s_Desktop = nullptr;
// A made-up address that is passed around and compared but must not be dereferenced or handed to a
// real SDL call. It is non-null, so it can be told from having no window.
SDL_Window* const kFakeWindow = reinterpret_cast<SDL_Window*>(0x1000);

// Ignores the display index: all displays report the same mode until a test changes the desktop's
// fields.
bool FakeDesktopMode(int, int& width, int& height, int& refreshRate)
{
    width = s_Desktop->width;
    height = s_Desktop->height;
    refreshRate = s_Desktop->refreshRate;
    return true;
}
// Lays the displays side by side in steps of 1920 whatever the desktop width is, so display 1
// starts at 1920,0. For monitor -1 the tests expect a window at 0,0, not at -1920.
bool FakeOrigin(int display, int& x, int& y)
{
    x = display * 1920;
    y = 0;
    return true;
}
// Title, icon and the resizable flag are left out of the log, so no test here notices a change in
// them. Position and size are written as in "create 1920,0 800x600 window".
SDL_Window* FakeCreate(const char*, const char*, int x, int y, int width, int height, bool fullscreen, bool resizable)
{
    s_Desktop->calls.push_back("create " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height)
        + (fullscreen ? " full" : " window"));
    ++s_Desktop->created;
    return kFakeWindow;
}
// The strings of these fakes are compared word for word in the tests, so a changed wording must be
// changed there too.
void FakeDestroy(SDL_Window*) { s_Desktop->calls.push_back("destroy"); }
void FakeSetSize(SDL_Window*, int width, int height) { s_Desktop->calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height)); }
void FakeFullscreen(SDL_Window*, bool on) { s_Desktop->calls.push_back(on ? "fullscreen on" : "fullscreen off"); }
void FakeShowCursor(bool show) { s_Desktop->calls.push_back(show ? "cursor shown" : "cursor hidden"); }
// This and the next two report success each time; a refusal by the window system is not exercised.
bool FakeRelative(bool on) { s_Desktop->calls.push_back(on ? "relative on" : "relative off"); return true; }
bool FakeCapture(bool on) { s_Desktop->calls.push_back(on ? "capture on" : "capture off"); return true; }
bool FakeSwapInterval(int interval) { s_Desktop->calls.push_back("swap " + std::to_string(interval)); return true; }

// Filled by position, so the order must follow the struct's members. The compiler catches most
// mix-ups by type, but FakeRelative and FakeCapture have the same signature and would swap
// silently.
constexpr ScreenWindowFunctions kFakeWindowFunctions = {FakeDesktopMode, FakeOrigin, FakeCreate, FakeDestroy, FakeSetSize, FakeFullscreen,
    FakeShowCursor, FakeRelative, FakeCapture, FakeSwapInterval};

struct ResolutionCall
{
    int width, height;
    bool fullscreen;
};
std::vector<ResolutionCall> s_ResolutionCalls;
// Registered in SetUp and unregistered by the same address in TearDown; left registered, it would
// go on recording after the test.
void RecordResolution(int width, int height, bool fullscreen)
{
    s_ResolutionCalls.push_back(ResolutionCall{width, height, fullscreen});
}

// Holds copies, because the recorder gets its arguments by reference and tests read them after the
// call has returned.
std::vector<RecreateSwapChainArguments> s_SwapChains;
void RecordSwapChain(const RecreateSwapChainArguments& arguments)
{
    s_SwapChains.push_back(arguments);
}

// Sets just the renderer type, which lets a test reach the OpenGL core and Vulkan paths of the
// manager without a real device.
class TypedRecordingDevice : public RecordingGfxDevice
{
public:
    explicit TypedRecordingDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

// Returns -12345 for a key that was not written. The marker can't be -1 or 0, since those are real
// values here: monitor -1 and full screen off.
int PrefInt(const char* key)
{
    return PlayerPrefs::GetInt(EngineString(key), -12345);
}

class ScreenManagerLinuxTest : public ::testing::Test
{
protected:
    // The desktop pointer is set before the functions that dereference it are installed. Stores
    // and lists are emptied because they outlive a single test.
    void SetUp() override
    {
        s_Desktop = &desktop;
        SetScreenWindowFunctionsForTests(&kFakeWindowFunctions);
        PlayerPrefs::ResetStoreForTests();
        s_ResolutionCalls.clear();
        s_SwapChains.clear();
        GetEngineEventCallbacks().screenResolutionSet.Register(RecordResolution);
        SetRecreateSwapChainProvider(RecordSwapChain);
    }
    // Runs after the test body, so a manager local to the test is already destroyed and could
    // still use the fakes and the device while it was shut down.
    void TearDown() override
    {
        GetEngineEventCallbacks().screenResolutionSet.Unregister(RecordResolution);
        SetRecreateSwapChainProvider(nullptr);
        SetScreenWindowFunctionsForTests(nullptr);
        // The device is detached before it is deleted, so the global pointer never refers to freed
        // memory. Tests without a device, and the matrix that frees its own, leave null here.
        if (device != nullptr)
        {
            SetGfxDevice(nullptr);
            KAVRI_DELETE(device, kMemGfxDevice);
        }
        PlayerPrefs::ResetStoreForTests();
        s_Desktop = nullptr;
    }
    // Overwrites the pointer without freeing an earlier device, so call it only while none is
    // held. The fixture owns the new one.
    void UseDevice(GfxDeviceRenderer renderer)
    {
        device = KAVRI_NEW(TypedRecordingDevice, kMemGfxDevice)(renderer);
        SetGfxDevice(device);
    }
    FakeDesktop desktop;
    TypedRecordingDevice* device = nullptr;
};
}

TEST_F(ScreenManagerLinuxTest, InitialSizesBelowHundredAreForcedAndFullscreenMinusOneTakesDesktop)
{
    struct Case
    {
        int width, height;
        bool fullscreen;
        const char* created;
        bool forced;
    };
    // One side below 100 replaces both: 99 x 600 becomes 100 x 100, not 100 x 600. The pair -1, -1
    // means the desktop size in full screen but counts as too small in a window.
    const Case cases[] = {
        {-1, -1, true, "create 0,0 1920x1080 full", false},
        {-1, -1, false, "create 0,0 100x100 window", true},
        {99, 600, false, "create 0,0 100x100 window", true},
        {800, 600, false, "create 0,0 800x600 window", false},
    };
    for (const Case& c : cases)
    {
        // The log is shared by all rounds, and the check below needs this round's creation to be
        // entry 0.
        desktop.calls.clear();
        // Starts before Init so that the desktop line and a forced size are both caught.
        LogTestCapture capture;
        ScreenManagerLinux screen;
        EXPECT_TRUE(screen.Init(false, c.width, c.height, c.fullscreen, -1, -1, false));
        ASSERT_FALSE(desktop.calls.empty());
        EXPECT_EQ(desktop.calls[0], c.created);
        const std::string printed = capture.AllPrinted();
        EXPECT_NE(printed.find("Desktop is 1920 x 1080 @ 60 Hz\n"), std::string::npos);
        const std::string forced = "Invalid initial resolution " + std::to_string(c.width) + " x " + std::to_string(c.height) + " - forcing to 100 x 100\n";
        // Compares two truth values, so the message must be there when the size is forced and
        // absent when it isn't.
        EXPECT_EQ(printed.find(forced) != std::string::npos, c.forced) << c.created;
        EXPECT_EQ(screen.GetWindow(), kFakeWindow);
    }
}

TEST_F(ScreenManagerLinuxTest, MonitorOriginPlacesWindow)
{
    ScreenManagerLinux screen;
    screen.Init(false, 800, 600, false, -1, 1, false);
    EXPECT_EQ(desktop.calls[0], "create 1920,0 800x600 window");
}

// The resolution matrix: windowed, native full screen, smaller full screen with each device, and
// batch mode. The callbacks get the rendering size; the preferences hold it afterwards.
TEST_F(ScreenManagerLinuxTest, SetResolutionImmediateMatrix)
{
    // Render size and window size are separate columns because they part in a smaller full screen:
    // 1280 x 720 is rendered while the window stays 1920 x 1080.
    struct Case
    {
        const char* name;
        GfxDeviceRenderer device;
        bool batch;
        int width, height;
        bool fullscreen;
        bool result;
        int renderWidth, renderHeight, windowWidth, windowHeight;
        bool native, downscaled, swapChain;
        const char* line;
    };
    // A request of 2560 x 1440 exceeds the desktop and ends as native 1920 x 1080. For 1280 x 720
    // in full screen the renderer decides: OpenGL core gets downscaled surfaces, Vulkan a
    // swap-chain rebuild. Batch mode logs the request, then returns false with all sizes at 0.
    const Case cases[] = {
        {"windowed", kGfxRendererNull, false, 1024, 768, false, true, 1024, 768, 1024, 768, false, false, false, "resizing window to 1024 x 768\n"},
        {"native by size", kGfxRendererOpenGLCore, false, 2560, 1440, true, true, 1920, 1080, 1920, 1080, true, false, false,
            "Using native desktop resolution 1920 x 1080\n"},
        {"native by -1", kGfxRendererNull, false, -1, -1, true, true, 1920, 1080, 1920, 1080, true, false, false, "requesting fullscreen 1920 x 1080 at 0 Hz\n"},
        {"smaller with GL", kGfxRendererOpenGLCore, false, 1280, 720, true, true, 1280, 720, 1920, 1080, false, true, false,
            "Setting up downscaled viewport at 1280 x 720\n"},
        {"smaller with Vulkan", kGfxRendererVulkan, false, 1280, 720, true, true, 1280, 720, 1920, 1080, false, false, true,
            "requesting fullscreen 1280 x 720 at 0 Hz\n"},
        {"batch", kGfxRendererNull, true, 1280, 720, false, false, 0, 0, 0, 0, false, false, false, "requesting resize 1280 x 720\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseDevice(c.device);
        s_ResolutionCalls.clear();
        s_SwapChains.clear();
        PlayerPrefs::ResetStoreForTests();
        {
            // Lives in an inner scope so that it is destroyed before its device is detached and
            // deleted at the end of the round.
            ScreenManagerLinux screen;
            screen.Init(c.batch, 800, 600, false, -1, -1, false);
            // Starts after Init, so the expected line must come from the resolution change itself.
            LogTestCapture capture;
            EXPECT_EQ(screen.SetResolutionImmediate(c.width, c.height, c.fullscreen, 0), c.result);
            EXPECT_NE(capture.AllPrinted().find(c.line), std::string::npos) << capture.AllPrinted();
            EXPECT_EQ(capture.AllPrinted().find("Clamping fullscreen resolution"), std::string::npos);
            EXPECT_EQ(screen.GetWidth(), c.renderWidth);
            EXPECT_EQ(screen.GetHeight(), c.renderHeight);
            EXPECT_EQ(screen.GetWindowWidth(), c.windowWidth);
            EXPECT_EQ(screen.GetWindowHeight(), c.windowHeight);
            EXPECT_EQ(screen.IsUsingNativeResolution(), c.native);
            EXPECT_EQ(screen.HasDownscaledBackBuffer(), c.downscaled);
            // The list was emptied before Init, so this count covers Init and the change together.
            EXPECT_EQ(s_SwapChains.size(), c.swapChain ? 1u : 0u);
            if (c.swapChain)
            {
                EXPECT_EQ(s_SwapChains[0].windowWidth, 1920);
                EXPECT_EQ(s_SwapChains[0].windowHeight, 1080);
                EXPECT_EQ(s_SwapChains[0].renderWidth, 1280);
                EXPECT_EQ(s_SwapChains[0].renderHeight, 720);
            }
            if (c.result)
            {
                // A failed ASSERT leaves the whole test, not just the round; the device is then
                // freed by TearDown.
                ASSERT_EQ(s_ResolutionCalls.size(), 1u);
                EXPECT_EQ(s_ResolutionCalls[0].width, c.renderWidth);
                EXPECT_EQ(s_ResolutionCalls[0].height, c.renderHeight);
                EXPECT_EQ(s_ResolutionCalls[0].fullscreen, c.fullscreen);
                EXPECT_EQ(PrefInt(kScreenWidthPreferenceKey), c.renderWidth);
                EXPECT_EQ(PrefInt(kScreenHeightPreferenceKey), c.renderHeight);
                EXPECT_EQ(PrefInt(kScreenFullScreenPreferenceKey), c.fullscreen ? 1 : 0);
                EXPECT_EQ(PrefInt(kSelectMonitorPreferenceKey), -1);
            }
            else
            {
                EXPECT_TRUE(s_ResolutionCalls.empty());
                // A refused change must leave the stored size alone, and -12345 shows that the key
                // was never written.
                EXPECT_EQ(PrefInt(kScreenWidthPreferenceKey), -12345);
            }
            // Leaving full screen gives the downscaled back buffer up again.
            if (c.downscaled)
            {
                screen.SetResolutionImmediate(640, 480, false, 0);
                EXPECT_FALSE(screen.HasDownscaledBackBuffer());
                // Width 0 is what the recording device's own colour surface reports, so the 1280
                // wide surface is no longer the back buffer.
                EXPECT_EQ(device->GetBackBufferColorSurface().object->width, 0);
            }
        }
        SetGfxDevice(nullptr);
        KAVRI_DELETE(device, kMemGfxDevice);
        // Keeps TearDown from deleting the device a second time and lets the next round call
        // UseDevice.
        device = nullptr;
    }
}

TEST_F(ScreenManagerLinuxTest, WindowSizeEventsWhileFullscreenAtFixedResolution)
{
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerLinux screen;
    screen.Init(false, 800, 600, false, -1, -1, false);
    // Leaves a 1920 x 1080 window with 1280 x 720 rendering; the events below are measured against
    // the window size, not the rendering size.
    screen.SetResolutionImmediate(1280, 720, true, 0);
    s_ResolutionCalls.clear();
    {
        LogTestCapture capture;
        // The same size again does nothing at all.
        screen.OnWindowSizeChanged(1920, 1080);
        EXPECT_EQ(capture.AllPrinted(), "");
        // A smaller real size while the full-screen change is pending.
        screen.OnWindowSizeChanged(1024, 600);
        EXPECT_NE(capture.AllPrinted().find("Ignoring window size change to 1024x600 : waiting for fullscreen at 1280x720\n"), std::string::npos);
        EXPECT_EQ(screen.GetWidth(), 1280);
        EXPECT_EQ(screen.GetHeight(), 720);
        EXPECT_TRUE(s_ResolutionCalls.empty());
    }
    // Back in a window, a size event is taken over in full: 900 x 700 becomes window and rendering
    // size, is announced once and is stored.
    screen.SetResolutionImmediate(800, 600, false, 0);
    s_ResolutionCalls.clear();
    screen.OnWindowSizeChanged(900, 700);
    EXPECT_EQ(screen.GetWidth(), 900);
    EXPECT_EQ(screen.GetWindowHeight(), 700);
    ASSERT_EQ(s_ResolutionCalls.size(), 1u);
    EXPECT_EQ(s_ResolutionCalls[0].width, 900);
    EXPECT_EQ(PrefInt(kScreenHeightPreferenceKey), 700);
}

TEST_F(ScreenManagerLinuxTest, CursorLockAndVisibility)
{
    ScreenManagerLinux screen;
    screen.Init(false, 800, 600, false, -1, -1, false);
    screen.SetResolutionImmediate(800, 600, false, 0);
    desktop.calls.clear();
    screen.SetAllowCursorLock(false);
    screen.SetCursorLockState(1);
    // With locking disallowed the request is dropped, not kept for later: the state stays 0.
    EXPECT_EQ(screen.GetCursorLockState(), 0);
    screen.SetAllowCursorLock(true);
    // Discards whatever the calls above logged, so that the next comparison sees the lock request
    // alone.
    desktop.calls.clear();
    screen.SetCursorLockState(1);
    EXPECT_EQ(desktop.calls, std::vector<std::string>({"relative on"}));
    desktop.calls.clear();
    screen.SetCursorLockState(2);
    // Going from state 1 to 2 must end relative mode before the mouse is captured.
    EXPECT_EQ(desktop.calls, std::vector<std::string>({"relative off", "capture on"}));

    // In a window a hidden cursor is hidden only while the mouse is over the window; SDL is told
    // only of changes.
    desktop.calls.clear();
    screen.SetCursorVisible(false);
    EXPECT_TRUE(desktop.calls.empty());
    // The point 10,10 lies inside the 800 x 600 window, so the pending request to hide takes
    // effect now.
    screen.UpdateCursorInside(10.0f, 10.0f);
    EXPECT_EQ(desktop.calls, std::vector<std::string>({"cursor hidden"}));
    screen.SetCursorVisible(false);
    EXPECT_EQ(desktop.calls.size(), 1u);
    // Withdrawing the permission shows the cursor at once, although the request to hide it still
    // stands.
    screen.SetAllowCursorHide(false);
    ASSERT_EQ(desktop.calls.size(), 2u);
    EXPECT_EQ(desktop.calls.back(), "cursor shown");
}

TEST_F(ScreenManagerLinuxTest, CursorLockFollowsFocusAndItsTransitions)
{
    ScreenManagerLinux screen;
    screen.Init(false, 800, 600, false, -1, -1, false);
    // The value counts for 'L' steps only; stored is the lock state expected after the step.
    struct Step
    {
        // 'L' lock state requested, 'F' focus gained, 'U' focus lost.
        char action;
        int32_t value;
        int32_t stored;
        std::vector<std::string> calls;
    };
    // The steps run on one manager and build on each other, so their order matters. Going from 2
    // back to 1 logs "relative on" without a "capture off", and the unknown state 7 is stored but
    // makes no window call.
    const Step steps[] = {
        {'L', 1, 1, {"relative on"}},
        {'L', 2, 2, {"relative off", "capture on"}},
        {'L', 1, 1, {"relative on"}},
        {'L', 0, 0, {"relative off", "capture off"}},
        {'L', 7, 7, {}},
        // Losing focus frees the cursor; a lock asked for without focus is not kept.
        {'U', 0, 0, {"relative off", "capture off"}},
        {'L', 1, 0, {"relative off", "capture off"}},
        {'L', 2, 0, {"relative off", "capture off"}},
        // Regaining focus does not lock it again by itself.
        {'F', 0, 0, {}},
        {'L', 2, 2, {"relative off", "capture on"}},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        const Step& step = steps[i];
        // Each step is compared with its own calls only; an empty list in the table means that
        // nothing may be called.
        desktop.calls.clear();
        if (step.action == 'L')
            screen.SetCursorLockState(step.value);
        else
            screen.SetIsFocused(step.action == 'F');
        EXPECT_EQ(screen.GetCursorLockState(), step.stored) << "step " << i;
        EXPECT_EQ(desktop.calls, step.calls) << "step " << i;
    }
}

TEST_F(ScreenManagerLinuxTest, DesktopResolutionIsTheChosenDisplaysMode)
{
    ScreenManagerLinux screen;
    screen.Init(false, 800, 600, false, 0, -1, false);
    const Resolution first = screen.GetDesktopResolution();
    EXPECT_EQ(first.width, 1920);
    EXPECT_EQ(first.height, 1080);
    EXPECT_EQ(first.refreshRate, 60);
    // Recorded when a display is chosen, not asked again on every call.
    desktop.width = 1280;
    desktop.height = 1024;
    desktop.refreshRate = 75;
    EXPECT_EQ(screen.GetDesktopResolution().width, 1920);
    // The fake gives the same mode for any index, so the new numbers prove a fresh query, not a
    // different display.
    screen.SetMonitor(1);
    const Resolution second = screen.GetDesktopResolution();
    EXPECT_EQ(second.width, 1280);
    EXPECT_EQ(second.height, 1024);
    EXPECT_EQ(second.refreshRate, 75);
}

TEST_F(ScreenManagerLinuxTest, ReleasingTheDownscaledBackBufferTwiceOnlyActivatesTheBackBufferAgain)
{
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerLinux screen;
    screen.Init(false, 800, 600, false, -1, -1, false);
    screen.SetResolutionImmediate(640, 480, true, 0);
    ASSERT_TRUE(screen.HasDownscaledBackBuffer());
    // A baseline, since the device may have logged destroyed surfaces before; the release must add
    // exactly two.
    const size_t surfacesBefore = device->CallsStartingWith("DestroyRenderSurfacePlatform").size();
    screen.ReleaseDownscaledBackBuffer();
    EXPECT_FALSE(screen.HasDownscaledBackBuffer());
    EXPECT_EQ(device->CallsStartingWith("DestroyRenderSurfacePlatform").size(), surfacesBefore + 2) << "colour and depth";
    // Empties the device's log so that the second release is judged alone.
    device->calls.clear();
    screen.ReleaseDownscaledBackBuffer();
    EXPECT_TRUE(device->CallsStartingWith("DestroyRenderSurfacePlatform").empty());
    EXPECT_FALSE(device->CallsStartingWith("SetRenderTargetsNative").empty()) << "the back buffer is made active again";
}

TEST_F(ScreenManagerLinuxTest, WindowAndRenderPositionsScale)
{
    UseDevice(kGfxRendererVulkan);
    ScreenManagerLinux screen;
    screen.Init(false, 800, 600, false, -1, -1, false);
    // Renders at half the window size in each direction: 1920 x 960 / 1920 gives 960 towards
    // rendering, and 480 x 1920 / 960 gives 960 back.
    screen.SetResolutionImmediate(960, 540, true, 0);
    const Vector2f render = screen.WindowToRenderPosition(Vector2f(1920.0f, 1080.0f));
    EXPECT_FLOAT_EQ(render.x, 960.0f);
    EXPECT_FLOAT_EQ(render.y, 540.0f);
    const Vector2f window = screen.RenderToWindowPosition(Vector2f(480.0f, 270.0f));
    EXPECT_FLOAT_EQ(window.x, 960.0f);
    EXPECT_FLOAT_EQ(window.y, 540.0f);
}

TEST_F(ScreenManagerLinuxTest, SetMonitorRereadsDesktopAndStoresKey)
{
    ScreenManagerLinux screen;
    screen.Init(false, 800, 600, false, -1, -1, false);
    desktop.width = 1366;
    desktop.height = 768;
    // False does not mean that the choice was refused: the monitor and its key are both stored, as
    // the next checks show.
    EXPECT_FALSE(screen.SetMonitor(1));
    EXPECT_EQ(screen.GetMonitor(), 1);
    EXPECT_EQ(PrefInt(kSelectMonitorPreferenceKey), 1);
    dynamic_array<Resolution> list(kMemDynamicArray);
    screen.GetResolutions(list);
    ASSERT_FALSE(list.empty());
    // The list ends at the new desktop width, so it was built again from the mode just read and
    // not kept from Init.
    EXPECT_EQ(list.back().width, 1366);
    EXPECT_EQ(screen.GetCurrentResolution().width, 1366);
}

TEST_F(ScreenManagerLinuxTest, InitWithoutWindowIsVirtual640x480)
{
    ScreenManagerLinux screen;
    EXPECT_TRUE(screen.InitWithoutWindow());
    EXPECT_EQ(screen.GetWidth(), 640);
    EXPECT_EQ(screen.GetHeight(), 480);
    ASSERT_EQ(s_ResolutionCalls.size(), 1u);
    EXPECT_EQ(s_ResolutionCalls[0].width, 640);
    // Without a window a change of resolution is refused, and no window is created for it either.
    EXPECT_FALSE(screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(desktop.created, 0);
}

namespace
{
int TwoMonitors() { return 2; }
const char* MonitorName(int) { return "Monitor"; }
// Fills x, y, width and height: index 1 gives 1920, 0, 1920, 1080, the same layout as FakeOrigin.
void MonitorBounds(int index, int32_t out[4])
{
    out[0] = index * 1920;
    out[1] = 0;
    out[2] = 1920;
    out[3] = 1080;
}
// Shares FakeDesktopMode with the window functions, so it too needs the fixture's desktop pointer.
constexpr DisplayQueryFunctions kTwoMonitors = {TwoMonitors, MonitorName, MonitorBounds, FakeDesktopMode};

// Answers as a device does: true the first time a display is switched on, false once it drives it.
class DisplayDrivingDevice : public TypedRecordingDevice
{
public:
    DisplayDrivingDevice() : TypedRecordingDevice(kGfxRendererVulkan) {}
    bool ActivateDisplay(int32_t displayIndex) override
    {
        // Counts each request, including those answered with false, so needless repeats show up in
        // the test.
        ++activations;
        const bool wasOn = driven[displayIndex];
        driven[displayIndex] = true;
        return !wasOn;
    }
    int activations = 0;
    bool driven[kMaxDisplays] = {};
};
}

TEST_F(ScreenManagerLinuxTest, ActivatingAnActiveDisplayAgainKeepsItOn)
{
    SetDisplayQueryFunctionsForTests(&kTwoMonitors);
    ASSERT_TRUE(InitDisplays(false));
    DisplayDrivingDevice* driving = KAVRI_NEW(DisplayDrivingDevice, kMemGfxDevice)();
    // Stored in the fixture's pointer so that TearDown detaches and deletes it; the separate
    // pointer serves to read the counter.
    device = driving;
    SetGfxDevice(device);
    // ActivateDisplay takes just an index, so this test works on the global manager instead of a
    // local one.
    CreateScreenManager();
    GetScreenManagerLinux()->Init(false, 800, 600, false, -1, -1, false);
    for (int call = 0; call < 3; ++call)
    {
        // From the second call on, the device would answer false. The display must still be
        // reported as active, so that answer can't be taken as a failure.
        EXPECT_TRUE(ActivateDisplay(1)) << call;
        EXPECT_TRUE(IsDisplayActive(1)) << call;
    }
    EXPECT_EQ(driving->activations, 1) << "the device is asked only to switch the display on";
    // The global manager goes first, while the device and the fakes are still in place; the real
    // display queries return last.
    DestroyScreenManager();
    ResetDisplays();
    SetDisplayQueryFunctionsForTests(nullptr);
}
