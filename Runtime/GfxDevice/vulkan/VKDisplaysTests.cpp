// The display list against a scripted screen layer and device: activation answers and its one
// message, switching the device's back buffer, the present order of several displays, shutdown,
// and the activation of a display record when its window or swap chain cannot be made. Under an
// X server of the test's own, on lavapipe: a display record activated for real and shut down.
#include "Runtime/GfxDevice/vulkan/VKDisplays.h"

#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/GfxDevice/vulkan/VKWindowTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Swap chains are only compared by the list: distinct addresses stand in for them.
VKSwapChain* FakeChain(uintptr_t value)
{
    // The result points at no object, so it may be stored and compared but not dereferenced. The
    // scripted destroySwapChain keeps to this by only noting the pointer it is given.
    return reinterpret_cast<VKSwapChain*>(value);
}

// Both the script and the record of a run: a test sets the answers before a call and reads
// afterwards what the callbacks of Make wrote here. The callbacks find it through the device
// pointer, so it has to stay at its address and outlive the list that uses them.
struct ScriptedScreen
{
    // Read afresh at each query, so a test can change a flag after InitDisplays and the next query
    // reports the new value.
    std::vector<VKScreenDisplay> displays;
    // Needed by the scripted activateRecord alone, which asks it for the current index. It can
    // only be set once the list exists, and the list is built from Make, hence a pointer filled in
    // later.
    VKDisplayList* list = nullptr;
    // While true, acquireIfNotOwner answers false and counts nothing, meaning there is nothing to
    // give back either.
    bool owner = true;
    bool activationAnswer = true;
    // The same address that activateRecord would compute for index 0, 0x100 + 0x10 * 0; display 1
    // gets 0x110, so the two can be told apart.
    VKSwapChain* current = FakeChain(0x100);
    VKRenderSurface* backColor = nullptr;
    VKRenderSurface* backDepth = nullptr;
    int32_t acquired = -1;
    int32_t nextImage = 0;
    int acquiresOfDevice = 0;
    int releasesOfDevice = 0;
    // Written before activationAnswer is looked at, so a refused activation leaves an entry too;
    // an empty vector means activateRecord was not called at all.
    std::vector<uint32_t> currentDuringActivation;
    std::vector<std::string> log;
    std::vector<uintptr_t> destroyedWindows;
    std::vector<VKSwapChain*> destroyedChains;
    int32_t viewport[4] = {};

    static ScriptedScreen& Of(void* device) { return *static_cast<ScriptedScreen*>(device); }

    // None of the lambdas captures anything; each gets its state from the device pointer, which is
    // this object. Two tables made from one screen therefore share all their state. Members not
    // assigned here stay zero, such as textureManager, which the lavapipe test fills in itself.
    VKDisplayDevice Make()
    {
        VKDisplayDevice d = {};
        d.device = this;
        d.displayCount = [](void* device) { return int32_t(Of(device).displays.size()); };
        d.queryDisplay = [](void* device, int32_t index, VKScreenDisplay& out) {
            ScriptedScreen& self = Of(device);
            // An index outside the list answers false and leaves out as it was.
            if (index < 0 || size_t(index) >= self.displays.size())
                return false;
            out = self.displays[index];
            return true;
        };
        d.activateRecord = [](void* device, VKDisplay& display, const VKScreenDisplay&, int32_t index) {
            ScriptedScreen& self = Of(device);
            self.currentDuringActivation.push_back(self.list->GetCurrentIndex());
            if (!self.activationAnswer)
                return false;
            // Window and swap chain are derived from the index so that a check can name them:
            // display 1 gets window 0x501 and chain 0x110. The size is the one Screen gives its
            // displays.
            display.index = index;
            display.window = uintptr_t(0x500 + index);
            display.swapChain = FakeChain(0x100 + 0x10 * uintptr_t(index));
            display.width = 32;
            display.height = 24;
            return true;
        };
        // 64 by 48 differs from the 32 by 24 of the scripted displays, so a size found in a record
        // or viewport tells which display it came from.
        d.mainWindow = [](void*, uintptr_t& window, int32_t& width, int32_t& height) {
            window = 0x500;
            width = 64;
            height = 48;
        };
        d.destroyWindow = [](void* device, uintptr_t window) { Of(device).destroyedWindows.push_back(window); };
        // The answer tells the caller whether it took the device and so owes a release; the
        // counters here and in release let a test check that the two are paired.
        d.acquireIfNotOwner = [](void* device) {
            ScriptedScreen& self = Of(device);
            if (self.owner)
                return false;
            ++self.acquiresOfDevice;
            return true;
        };
        d.release = [](void* device) { ++Of(device).releasesOfDevice; };
        d.currentSwapChain = [](void* device) { return Of(device).current; };
        d.setCurrentSwapChain = [](void* device, VKSwapChain* chain) { Of(device).current = chain; };
        d.backBufferSurfaces = [](void* device, VKRenderSurface*& color, VKRenderSurface*& depth) {
            color = Of(device).backColor;
            depth = Of(device).backDepth;
        };
        d.setBackBufferSurfaces = [](void* device, VKRenderSurface* color, VKRenderSurface* depth) {
            Of(device).backColor = color;
            Of(device).backDepth = depth;
        };
        d.setViewport = [](void* device, int32_t x, int32_t y, int32_t width, int32_t height) {
            int32_t* v = Of(device).viewport;
            v[0] = x;
            v[1] = y;
            v[2] = width;
            v[3] = height;
        };
        d.setAcquiredImage = [](void* device, int32_t image) { Of(device).acquired = image; };
        // Logs the image the record holds at the moment of the call, so the entry shows whether
        // the present came before or after a new image was acquired.
        d.present = [](void* device, VKDisplay& display) {
            Of(device).log.push_back("present " + std::to_string(display.index) + " image " + std::to_string(display.acquiredImage));
        };
        d.acquireNextImage = [](void* device, VKDisplay& display) {
            ScriptedScreen& self = Of(device);
            self.log.push_back("acquire " + std::to_string(display.index));
            // Counts up from 0 across all displays: the first acquire of a test answers 0, the
            // second 1.
            return self.nextImage++;
        };
        d.destroySwapChain = [](void* device, VKSwapChain* chain) { Of(device).destroyedChains.push_back(chain); };
        return d;
    }
};

// The size is fixed at 32 by 24, and the refresh rate that follows it in the record is left to its
// default.
VKScreenDisplay Screen(bool primary, bool available, bool active)
{
    return VKScreenDisplay{primary, available, active, 32, 24};
}

class VulkanDisplays : public ::testing::Test
{
protected:
    // The list is built in the initializer and the pointer back to it set in the body, when both
    // members exist.
    VulkanDisplays() : list(screen.Make()) { screen.list = &list; }

    // Has to be declared before the list: members are constructed in declaration order and the
    // list's initializer calls screen.Make(). It is also destroyed after the list, which may still
    // use the callbacks.
    ScriptedScreen screen;
    VKDisplayList list;
};
}

TEST_F(VulkanDisplays, ActivationAnswersForEveryKindOfDisplayAndPrintsOnlyWhenItActivates)
{
    // By index: 0 the main display, 1 the only one that can be activated, 2 not available, 3
    // already active, 4 a primary display that is not at index 0.
    screen.displays = {Screen(true, true, true), Screen(false, true, false), Screen(false, false, false), Screen(false, true, true),
        Screen(true, true, false)};
    list.InitDisplays();
    ASSERT_EQ(5u, list.GetDisplayCount());
    EXPECT_EQ(nullptr, list.GetDisplay(0)) << "display 0's record is made when needed";
    EXPECT_EQ(-1, list.GetDisplay(1)->index);
    EXPECT_EQ(-1, list.GetDisplay(1)->acquiredImage);

    struct Case
    {
        int32_t index;
        bool answer;
    };
    // Display 0 answers true with nothing to do; the others answer false, with 7 past the end of
    // the five displays and -1 below it. Not one of them may print.
    const Case quiet[] = {{0, true}, {2, false}, {3, false}, {4, false}, {7, false}, {-1, false}};
    for (const Case& c : quiet)
    {
        LogTestCapture log;
        EXPECT_EQ(c.answer, list.ActivateDisplay(c.index)) << c.index;
        EXPECT_EQ("", log.AllPrinted()) << c.index;
    }
    // The answers above came from the list's own checks, without a call to activateRecord.
    EXPECT_TRUE(screen.currentDuringActivation.empty());

    // Another thread owns the device: it is taken for the call and given back.
    screen.owner = false;
    LogTestCapture log;
    EXPECT_TRUE(list.ActivateDisplay(1));
    EXPECT_EQ("Activating display 1\n", log.AllPrinted());
    // One entry in all, for display 1, since the quiet cases added none.
    ASSERT_EQ(1u, screen.currentDuringActivation.size());
    EXPECT_EQ(1u, screen.currentDuringActivation[0]) << "the display is current during its activation";
    EXPECT_EQ(0u, list.GetCurrentIndex()) << "and the previous index afterwards";
    // One acquire matched by one release: an extra release would give away a device the caller
    // still holds, and a missing one would keep it from its owner.
    EXPECT_EQ(1, screen.acquiresOfDevice);
    EXPECT_EQ(1, screen.releasesOfDevice);
    EXPECT_EQ(0x501u, list.GetDisplay(1)->window);
}

TEST_F(VulkanDisplays, WithOneDisplaySetDisplayTargetOnlyMovesTheIndex)
{
    screen.displays = {Screen(true, true, true)};
    list.InitDisplays();
    VKSwapChain* before = screen.current;
    EXPECT_FALSE(list.SetDisplayTarget(0));
    // The index is stored although it names no display and the answer is false, so code that asks
    // for the current display afterwards has to expect null.
    EXPECT_FALSE(list.SetDisplayTarget(3));
    EXPECT_EQ(3u, list.GetCurrentIndex());
    EXPECT_EQ(before, screen.current);
    EXPECT_EQ(nullptr, list.GetCurrentDisplay()) << "index 3 names no display";
}

// Display 1 becomes the target: the device renders into its surfaces at its size; back on display
// 0 the device's own swap chain returns. Presenting goes from the highest display down, display 1
// acquiring its next image after its present, and leaves the current index alone.
TEST_F(VulkanDisplays, TwoActiveDisplaysSwitchTheBackBufferAndPresentHighestFirst)
{
    screen.displays = {Screen(true, true, true), Screen(false, true, false)};
    // Only the addresses of the surfaces matter in this test; they show whose surfaces the device
    // was given.
    VKRenderSurface mainColor;
    VKRenderSurface mainDepth;
    screen.backColor = &mainColor;
    screen.backDepth = &mainDepth;
    list.InitDisplays();
    // Comes after InitDisplays, which leaves display 0 without a record, and after the back buffer
    // surfaces are set, because the record takes over the device's surfaces and swap chain as they
    // are now, and the size from mainWindow.
    CreateMainDisplayRecord(list, screen.Make());
    ASSERT_NE(nullptr, list.GetDisplay(0));
    EXPECT_EQ(1, list.GetDisplay(0)->isMain);
    EXPECT_EQ(64, list.GetDisplay(0)->width);
    EXPECT_EQ(&mainColor, list.GetDisplay(0)->backColor);
    EXPECT_EQ(FakeChain(0x100), list.GetDisplay(0)->swapChain);

    ASSERT_TRUE(list.ActivateDisplay(1));
    // The scripted activateRecord fills in the display's record but not the screen's own entry, so
    // the test marks the display active by hand.
    screen.displays[1].active = true;
    VKDisplay& second = *list.GetDisplay(1);
    // A value that neither the initial -1 nor the first scripted acquire, 0, could produce, so
    // finding 2 in the device proves it was copied from this record.
    second.acquiredImage = 2;
    VKRenderSurface secondColor;
    second.backColor = &secondColor;
    second.backDepth = nullptr;
    EXPECT_TRUE(list.SetDisplayTarget(1));
    EXPECT_EQ(second.swapChain, screen.current);
    EXPECT_EQ(&secondColor, screen.backColor);
    EXPECT_EQ(2, screen.acquired);
    // Display 1's 32 by 24 from its activation, not the main window's 64 by 48.
    EXPECT_EQ(32, screen.viewport[2]);
    EXPECT_EQ(24, screen.viewport[3]);
    EXPECT_FALSE(list.SetDisplayTarget(1)) << "already current";

    list.GetDisplay(0)->acquiredImage = 0;
    list.PresentDisplays();
    const std::vector<std::string> expected = {"present 1 image 2", "acquire 1", "present 0 image 0"};
    EXPECT_EQ(expected, screen.log);
    // The index still says display 1 while the device now holds display 0's swap chain and
    // surfaces, as display 0 was presented last.
    EXPECT_EQ(1u, list.GetCurrentIndex());
    EXPECT_EQ(FakeChain(0x100), screen.current) << "presenting display 0 makes its swap chain current";
    EXPECT_EQ(&mainColor, screen.backColor);
    // The image from the acquire that followed the present has replaced the 2; nextImage started
    // at 0.
    EXPECT_EQ(0, second.acquiredImage);

    // Shutdown goes back to display 0 and takes down what display 1 owned (its surfaces are the
    // test's here, so they are detached first).
    second.backColor = nullptr;
    // Copied now because the shutdown empties the list, after which the record behind second must
    // not be read.
    VKSwapChain* secondChain = second.swapChain;
    list.ShutdownDisplays();
    EXPECT_EQ(0u, list.GetDisplayCount());
    // Display 0's chain, 0x100, is not among those destroyed: it is the device's own, and the
    // record only referred to it.
    EXPECT_EQ(std::vector<VKSwapChain*>{secondChain}, screen.destroyedChains);
    EXPECT_EQ(std::vector<uintptr_t>{0x501}, screen.destroyedWindows) << "the main window stays";
}

// A record with a window needs nothing; a window that cannot be made answers false; a swap chain
// that cannot be made takes the new window down again and leaves the record as it was.
TEST(VulkanDisplayRecord, ActivationKeepsNothingHalfMade)
{
    FakeVulkanDriver driver;
    ScriptedScreen screen;
    const VKDisplayDevice device = screen.Make();
    VKContext context = {};
    context.device = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
    // The scripted window maker's state: answer is the window it hands back, 0 for a failure, and
    // made counts the attempts.
    struct Windows
    {
        uintptr_t answer;
        int made;
    } windows = {0, 0};
    VKDisplayResources resources = {};
    resources.context = &context;
    resources.sampleCount = 1;
    resources.depthKind = 1;
    resources.screen = &windows;
    resources.createWindow = [](void* screenData, int32_t, int32_t, int32_t, uint32_t) {
        Windows& w = *static_cast<Windows*>(screenData);
        // Counted before the answer is given, so a failed attempt shows as well.
        ++w.made;
        return w.answer;
    };

    VKDisplay display = {};
    display.index = -1;
    display.acquiredImage = -1;
    // Any window but 0 counts as already made: the call answers true with no attempt at a window,
    // although the record has no swap chain.
    display.window = 0x777;
    EXPECT_TRUE(ActivateDisplayRecord(display, Screen(false, true, false), 1, resources, device));
    EXPECT_EQ(0, windows.made);

    display.window = 0;
    EXPECT_FALSE(ActivateDisplayRecord(display, Screen(false, true, false), 1, resources, device));
    EXPECT_EQ(1, windows.made);

    // No native window provider: the swap chain cannot be made.
    SetVulkanNativeWindowProvider(nullptr);
    // Window creation succeeds from here on, which moves the failure to the next step, the swap
    // chain, with a window in hand that has to be destroyed.
    windows.answer = 0x900;
    LogTestCapture log;
    EXPECT_FALSE(ActivateDisplayRecord(display, Screen(false, true, false), 1, resources, device));
    EXPECT_EQ(std::vector<uintptr_t>{0x900}, screen.destroyedWindows);
    // The window is cleared as well as destroyed. If 0x900 stayed in the record, the next
    // activation would take it for an existing window and answer true.
    EXPECT_EQ(0u, display.window);
    EXPECT_EQ(nullptr, display.swapChain);
    EXPECT_EQ(-1, display.index);
    EXPECT_EQ(FakeChain(0x100), screen.current) << "the device's swap chain is untouched";
}

namespace
{
// The real activation of display 1, with the resources the test made.
struct RealActivation
{
    VKDisplayResources resources;
    ScriptedScreen* screen;
    int windowsMade = 0;
    // The activateRecord callback captures nothing and its data pointer is the ScriptedScreen, so
    // the resources reach it through this static. It has to be set before ActivateDisplay and
    // cleared before the object it points at goes away.
    static inline RealActivation* s_Current = nullptr;
};
}

TEST(VulkanLavapipeXvfb, ADisplayRecordGetsAWindowSwapChainAndSurfacesAndGivesThemBack)
{
    // Declared first so that it is destroyed last, after the windows and the Vulkan context that
    // talk to it.
    TestXServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "no Xvfb could be started here";
    // Both variables have to be in place before StartPlatform, since SDL picks its video driver
    // and X display when it starts video.
    ScopedEnvironment display("DISPLAY", server.Display().c_str());
    ScopedEnvironment videoDriver("SDL_VIDEODRIVER", "x11");
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    ASSERT_TRUE(StartPlatform()) << GetPlatformError();
    SetVulkanNativeWindowProvider(TestNativeWindow);
    VKContext* vulkan = InitializeVulkanContext();
    ASSERT_NE(nullptr, vulkan);
    harness.AttachCallback(vulkan->instance);
    // The current release queue and the completed fence value are shared beyond this test, which
    // replaces both; they are saved here and put back at the end.
    VKReleaseQueue* savedQueue = GetCurrentReleaseQueue();
    const uint64_t savedCompleted = VKFence::GetCompletedValue();
    {
        // These objects were made from the context's device, and the inner scope ends their lives
        // before DestroyVulkanContext takes that device away.
        VKReleaseQueue releaseQueue(vulkan->device);
        SetCurrentReleaseQueue(&releaseQueue);
        VKBufferManager buffers(vulkan->physicalDevice, vulkan->device);
        VKFramebufferCache framebuffers(vulkan->device);
        TextureIDMap textureIds;
        VKTextureManager textures(vulkan->physicalDevice, vulkan->device, &buffers, &framebuffers, &releaseQueue, &textureIds);
        VKCommandRecorder recorder(vulkan->device, vulkan->queueFamilyIndex, true);
        recorder.Reset(1);
        // Recording starts before the activation because the resources carry this recorder; what
        // was recorded is submitted before the shutdown.
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);

        ScriptedScreen screen;
        screen.displays = {Screen(true, true, true), VKScreenDisplay{false, true, false, 64, 48, 75}};
        // Starts from the scripted table and replaces the calls that must be real, so the swap
        // chain and surfaces the device is given can still be read from screen. The replacements
        // are all made before the list is built from it.
        VKDisplayDevice device = screen.Make();
        device.textureManager = &textures;
        device.activateRecord = [](void* data, VKDisplay& record, const VKScreenDisplay& screenRecord, int32_t index) {
            RealActivation& activation = *RealActivation::s_Current;
            // Make gives a second table on the same screen, so what the activation sets on the
            // device shows up in the screen the test checks.
            return ActivateDisplayRecord(record, screenRecord, index, activation.resources, activation.screen->Make());
        };
        device.destroyWindow = [](void*, uintptr_t window) { DestroyWindow(reinterpret_cast<SDL_Window*>(window)); };
        device.destroySwapChain = [](void*, VKSwapChain* chain) {
            chain->Destroy();
            KAVRI_DELETE(chain, kMemGfxDevice);
        };
        device.acquireNextImage = [](void*, VKDisplay&) { return 0; };

        RealActivation activation;
        activation.screen = &screen;
        activation.resources = {vulkan, &buffers.GetSubAllocator(), &framebuffers, &releaseQueue, &textures, &recorder, 1, 1, 1,
            [](void* data, int32_t, int32_t width, int32_t height, uint32_t) {
                // The data pointer is the last of the resources, the activation itself; the count
                // shows later that a second activation made no second window.
                ++static_cast<RealActivation*>(data)->windowsMade;
                return reinterpret_cast<uintptr_t>(CreatePlayerWindow("Display 1", nullptr, 0, 0, width, height, false, false));
            },
            &activation};
        RealActivation::s_Current = &activation;

        VKDisplayList list(device);
        screen.list = &list;
        list.InitDisplays();
        ASSERT_TRUE(list.ActivateDisplay(1)) << GetPlatformError();
        EXPECT_EQ(1, activation.windowsMade);
        VKDisplay& second = *list.GetDisplay(1);
        ASSERT_NE(nullptr, second.swapChain);
        EXPECT_GE(second.swapChain->GetImageCount(), 1u);
        // The settings record: size twice, the display's refresh rate, the set flag, the quality
        // level's sync count and samples.
        const SwapChainSettings& settings = second.swapChain->GetSettings();
        // From the 64 by 48 display at 75 given above, with the size expected in both pairs of
        // fields.
        const uint32_t expected[] = {64, 48, 64, 48, 75, 1, 1, 1};
        const uint32_t actual[] = {settings.reserved1, settings.reserved2, settings.width, settings.height, settings.reserved5,
            settings.reserved6, settings.vSyncCount, settings.sampleCount};
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(expected[i], actual[i]) << "settings field " << i;
        EXPECT_EQ(64, second.width);
        EXPECT_EQ(48, second.height);
        EXPECT_EQ(second.swapChain, screen.current) << "the new swap chain is the device's current one";
        EXPECT_EQ(second.backColor, screen.backColor);
        ASSERT_NE(nullptr, second.backColor);
        EXPECT_TRUE(second.backColor->swapChainBacked);
        EXPECT_NE(nullptr, second.backColor->GetImage(0));
        ASSERT_NE(nullptr, second.backDepth);
        EXPECT_NE(nullptr, second.backDepth->GetImage(0));
        EXPECT_EQ(0u, second.backDepth->colorSurface);
        screen.displays[1].active = true;
        // Goes straight to the record function, past the list's own check for an active display,
        // so the true answer comes from the window the record already has.
        EXPECT_TRUE(ActivateDisplayRecord(second, screen.displays[1], 1, activation.resources, device)) << "it has its window";
        EXPECT_EQ(1, activation.windowsMade);

        // The order matters from here: the recorded work is submitted and finished first, and only
        // then are the swap chain, the surfaces and the window it may use taken down.
        SubmitAndWait(*vulkan, recorder.End());
        vk.vkDeviceWaitIdle(vulkan->device);
        // The highest value counts every fence as passed, so the queue can let go of whatever the
        // shutdown puts into it.
        VKFence::SetCompletedValueForTests(~uint64_t(0));
        list.ShutdownDisplays();
        // Run while the device and the managers still exist, as the released objects need them to
        // be destroyed.
        releaseQueue.DrainAll();
        RealActivation::s_Current = nullptr;
    }
    // The queue set in the scope above is gone by now, so the pointer to it must not stay current.
    SetCurrentReleaseQueue(savedQueue);
    VKFence::SetCompletedValueForTests(savedCompleted);
    // The callback belongs to the instance, so it is detached while the instance still exists; the
    // platform stops last.
    harness.DetachCallback();
    DestroyVulkanContext();
    SetVulkanNativeWindowProvider(nullptr);
    StopPlatform();
}
