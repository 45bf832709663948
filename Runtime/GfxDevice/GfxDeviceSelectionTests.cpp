// Device selection: the switch matrix, the automatic threading mode from the machine and the
// settings, the per-renderer rules, the context check and the creation order.
#include "Runtime/GfxDevice/GfxDeviceSelection.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks device selection from the switches through to the created device, mostly with tables of
// inputs and expected numbers. ScopedSwitches installs a fake command line and default requests
// for one scope and puts the old command line back at its end. Tests that create a device go
// through InitializeGfxDevice and destroy the device afterwards; one swaps in a recording factory
// to see which renderers are asked for. Batch flag, threading mode, factory and build settings are
// global and not covered by the guard, so tests that change them put them back by hand.
class ScopedSwitches
{
public:
    explicit ScopedSwitches(std::vector<std::string> arguments) : m_Arguments(std::move(arguments))
    {
        const CommandLineStore& store = GetCommandLineStore();
        // Keeps the previous argument pointers, not copies, so guards can nest as long as the
        // inner one ends first.
        m_SavedArgc = store.argc;
        m_SavedArgv = store.argv;
        // Takes the program-name place at index 0, ahead of the switches under test.
        m_Arguments.insert(m_Arguments.begin(), "player");
        // Runs after the insert, because inserting moves the strings and would leave pointers
        // taken earlier dangling. For the same reason m_Arguments must not change once the
        // pointers are handed over.
        for (std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        SetupCommandLine(static_cast<int>(m_Pointers.size()), m_Pointers.data());
        ResetGfxDeviceRequests();
    }
    ~ScopedSwitches()
    {
        // Done before the members are destroyed, so the command line does not go on pointing into
        // freed strings.
        SetupCommandLine(m_SavedArgc, m_SavedArgv);
        ResetGfxDeviceRequests();
    }

private:
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
    int m_SavedArgc;
    const char* const* m_SavedArgv;
};
}

TEST(GfxDeviceSelection, SwitchMatrix)
{
    struct Case
    {
        std::vector<std::string> switches;
        int32_t mode;
        int32_t renderer;
        int32_t level;
    };
    // Expected numbers: modes 0 direct, 1 non-threaded client, 2 threaded, 3 client worker jobs, 4
    // native jobs, 5 jobs request, 6 automatic; renderers 17 OpenGL Core, 21 Vulkan, -1 none. The
    // rows with two switches pin precedence, for instance that glcore33 beats glcore44 given
    // before it, and that Vulkan replaces the renderer but leaves the GL level at 12.
    const Case cases[] = {
        {{}, 6, -1, 0},
        {{"-force-gfx-direct"}, 0, -1, 0},
        {{"-force-gfx-st"}, 1, -1, 0},
        {{"-force-gfx-mt"}, 2, -1, 0},
        {{"-force-gfx-direct", "-force-gfx-mt"}, 0, -1, 0},
        {{"-force-gfx-st", "-force-gfx-mt"}, 1, -1, 0},
        {{"-force-gfx-jobs", "native"}, 4, -1, 0},
        {{"-force-gfx-jobs", "legacy"}, 3, -1, 0},
        {{"-force-gfx-jobs", "off"}, 2, -1, 0},
        {{"-force-gfx-jobs"}, 5, -1, 0},
        {{"-force-gfx-direct", "-force-gfx-jobs", "other"}, 5, -1, 0},
        {{"-force-glcore"}, 6, 17, 12},
        {{"-force-opengl"}, 6, 17, 12},
        {{"-force-glcore32"}, 6, 17, 5},
        {{"-force-glcore45"}, 6, 17, 12},
        {{"-force-glcore41", "-force-glcore"}, 6, 17, 8},
        {{"-force-glcore44", "-force-glcore33"}, 6, 17, 6},
        {{"-force-glcore", "-force-vulkan"}, 6, 21, 12},
        {{"-force-vulkan"}, 6, 21, 0},
    };
    for (const Case& c : cases)
    {
        // A new guard per row resets the requests, which matters because parsing leaves fields
        // without a switch as they were.
        ScopedSwitches switches(c.switches);
        ParseGfxDeviceCommandLine();
        std::string name;
        // Joins the switches into a label, so a failing row can be told apart in the output.
        for (const std::string& s : c.switches)
            name += s + " ";
        EXPECT_EQ(c.mode, GetGfxDeviceRequests().requestedThreadingMode) << name;
        EXPECT_EQ(c.renderer, GetGfxDeviceRequests().forcedRenderer) << name;
        EXPECT_EQ(c.level, GetGfxDeviceRequests().requestedGLLevel) << name;
    }
    ScopedSwitches without({"-force-gfx-without-build"});
    ParseGfxDeviceCommandLine();
    EXPECT_TRUE(GetGfxDeviceRequests().allowRendererWithoutBuild);
}

TEST(GfxDeviceSelection, AutomaticAndJobsRequestsResolveFromTheMachineAndSettings)
{
    struct Case
    {
        int32_t request;
        bool human;
        bool graphicsJobs;
        int32_t jobMode;
        int processors;
        int32_t expected;
    };
    // The row with request 5, no human, jobs off and one processor still gives 3, which shows that
    // an explicit jobs request depends on the job mode alone.
    const Case cases[] = {
        {6, false, true, 0, 8, 1},  // batch mode: a client on this thread
        {6, true, false, 0, 1, 0},  // one processor: direct
        {6, true, false, 0, 2, 2},  // two: the render thread
        {6, true, true, 0, 8, 4},   // native graphics jobs
        {6, true, true, 1, 8, 3},   // legacy graphics jobs
        {5, true, false, 0, 8, 4},
        {5, false, false, 1, 1, 3},
        {2, false, false, 0, 1, 2}, // explicit requests stay
        {0, true, true, 0, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ResolveRequestedThreadingMode(c.request, c.human, c.graphicsJobs, c.jobMode, c.processors))
            << c.request << " " << c.human << " " << c.graphicsJobs << " " << c.jobMode << " " << c.processors;
}

TEST(GfxDeviceSelection, RendererRules)
{
    struct Case
    {
        int32_t mode;
        int32_t renderer;
        int32_t expected;
    };
    // Covers each branch: 4 on 17 drops to worker jobs, 4 on 8 drops to the render thread, 2 on 19
    // drops to direct. Row 4 on 4 shows that the Null renderer can run behind a client but has no
    // native jobs.
    const Case cases[] = {
        {4, 17, 3}, {4, 21, 4}, {3, 21, 3}, {4, 8, 2}, {3, 11, 2}, {5, 22, 2}, {2, 17, 2},
        {2, 19, 0}, {4, 19, 0}, {2, 24, 0}, {1, 4, 1}, {4, 4, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ResolveThreadingModeForRenderer(c.mode, c.renderer)) << c.mode << " on " << c.renderer;
}

TEST(GfxDeviceSelection, GraphicsContextsForTheNullRendererAndADetectedVulkan)
{
    LogTestCapture capture;
    EXPECT_TRUE(CreateGraphicsContextForRenderer(4, 0, nullptr));
    // Vulkan's answer is its detection's, printed on the console either way.
    const bool vulkan = CreateGraphicsContextForRenderer(21, 0, nullptr);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find(vulkan ? "Vulkan detection: 2\n" : "Vulkan detection: 0\n"));
    EXPECT_FALSE(CreateGraphicsContextForRenderer(17, 12, nullptr));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Failed to create valid graphics context"));
    // Renderer 8 is known to the threading rules but has no case in the context check, so it takes
    // the unknown-renderer path.
    EXPECT_FALSE(CreateGraphicsContextForRenderer(8, 0, nullptr));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Unknown renderer 8"));
}

TEST(GfxDeviceSelection, AutomationWebAddressOnlyInAutomatedRunsAndNeverStored)
{
    LogTestCapture capture;
    {
        ScopedSwitches switches({"-batchmode", "-automation-web", "http://example.invalid/"});
        // The flag is set explicitly alongside the switch, since the guard replaces the arguments
        // but does not touch the flag.
        SetBatchmodeFlag(true);
        ApplyAutomationWebAddress();
        EXPECT_STREQ("http://example.invalid/", GetAutomationWebAddress());
    }
    {
        ScopedSwitches switches({"-automation-web", "http://other.invalid/"});
        SetBatchmodeFlag(false);
        // The test run itself may be automated even without the batch flag, so the expectation
        // applies only when a human is reported.
        const bool human = IsHumanControllingUs();
        ApplyAutomationWebAddress();
        if (human)
            EXPECT_STREQ("http://example.invalid/", GetAutomationWebAddress());
    }
    SetBatchmodeFlag(false);
}

TEST(GfxDeviceSelection, ForcedNullRendererIsCreatedThroughTheClientOfItsMode)
{
    LogTestCapture capture;
    ScopedSwitches switches({"-batchmode"});
    // Set after the guard, whose constructor resets the requests; nothing is parsed here, so the
    // mode stays automatic and batch mode resolves it to the non-threaded client.
    GetGfxDeviceRequests().forcedRenderer = 4;
    SetBatchmodeFlag(true);
    GfxDevice* device = InitializeGfxDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxThreadingModeNonThreadedClient, GetGfxThreadingMode());
    // The registered device is the client and the backend is a separate object behind it; in
    // direct mode the two would be equal.
    EXPECT_NE(device, GetBackendGfxDevice());
    EXPECT_EQ(device, GetGfxDevice());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Forcing GfxDevice: Null\n"));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("GfxDevice: creating device client; threaded=0\n"));
    DestroyGfxDevice();
    SetBatchmodeFlag(false);
    // Creation leaves its mode stored globally and destroying the device is not relied on to undo
    // that, so it is set back for the tests that follow.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST(GfxDeviceSelection, ForcedRendererMissingFromTheBuildStopsCreation)
{
    LogTestCapture capture;
    ScopedSwitches switches({});
    // No build settings are installed by this test and the override switch is off, so the build
    // check stops Vulkan before any creation attempt.
    GetGfxDeviceRequests().forcedRenderer = 21;
    GetGfxDeviceRequests().requestedThreadingMode = kGfxThreadingModeThreaded;
    const int32_t before = GetGfxThreadingMode();
    EXPECT_EQ(nullptr, InitializeGfxDevice());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Forced GfxDevice 'Vulkan' was not built from editor"));
    EXPECT_EQ(nullptr, GetGfxDevice());
    // The threaded mode was stored before the refusal, so it has to be undone although no device
    // exists.
    SetGfxThreadingMode(before);
}

namespace
{
// Kept at namespace scope so that the plain factory function can reach it without captured state.
std::vector<int32_t> s_AskedRenderers;

bool s_VulkanFails = false;
GfxDevice* RecordRendererAndMakeNull(int32_t renderer)
{
    s_AskedRenderers.push_back(renderer);
    if (renderer == kGfxRendererVulkan && s_VulkanFails)
        return nullptr;
    // Null devices stand in for Null and Vulkan. Any other renderer fails but is still recorded,
    // so an unexpected OpenGL Core fallback would show up as an extra entry.
    return renderer == kGfxRendererNull || renderer == kGfxRendererVulkan ? CreateNullGfxDevice() : nullptr;
}
} // namespace

// A listed Vulkan is tried in its place in the list like any renderer, and made when forced; one
// that cannot be made gives way to the next listed renderer.
TEST(GfxDeviceSelection, AListedVulkanIsTriedInItsPlaceAndMadeWhenForced)
{
    BuildSettings build(kMemDefault);
    build.m_GraphicsAPIs.push_back(kGfxRendererVulkan);
    build.m_GraphicsAPIs.push_back(kGfxRendererNull);
    // Registers a stack object by address, so the entry must be cleared before the test returns.
    SetManagerByIndex(kManagerBuildSettings, &build);
    SetBackendGfxDeviceFactoryForTests(RecordRendererAndMakeNull);
    const int32_t before = GetGfxThreadingMode();
    struct Case
    {
        std::vector<std::string> switches;
        bool vulkanFails;
        std::vector<int32_t> asked;
    };
    // The third row traces the fallback: Vulkan is asked and fails, then Null is asked and
    // succeeds. In the forced row Vulkan is asked once, because the list is skipped when the
    // forced device exists.
    const Case cases[] = {{{}, false, {kGfxRendererVulkan}}, {{"-force-vulkan"}, false, {kGfxRendererVulkan}},
        {{}, true, {kGfxRendererVulkan, kGfxRendererNull}}};
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        ScopedSwitches switches(c.switches);
        ResetGfxDeviceRequests();
        ParseGfxDeviceCommandLine();
        // Overrides the parsed automatic mode so that the result does not depend on processor
        // count or on who runs the test.
        GetGfxDeviceRequests().requestedThreadingMode = kGfxThreadingModeDirect;
        // The record is shared between rows, so entries of the previous row would otherwise make
        // this comparison fail.
        s_AskedRenderers.clear();
        s_VulkanFails = c.vulkanFails;
        ASSERT_NE(nullptr, InitializeGfxDevice());
        EXPECT_EQ(c.asked, s_AskedRenderers);
        EXPECT_EQ(std::string::npos, capture.AllPrinted().find("Vulkan is made only with -force-vulkan"));
        DestroyGfxDevice();
    }
    s_VulkanFails = false;
    SetBackendGfxDeviceFactoryForTests(nullptr);
    SetManagerByIndex(kManagerBuildSettings, nullptr);
    SetGfxThreadingMode(before);
}
