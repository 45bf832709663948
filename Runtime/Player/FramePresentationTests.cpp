/*
 * Runs the rendering and presentation slots against a recording device and checks which device
 * calls they leave in its log, and in what order. A test sets the device's present mode or its
 * validity, calls the slots in frame order and compares the filtered log with the expected list.
 * The pending and requested present flags outlive a test, so the fixture sets both before each
 * one, along with a fresh device.
 */
#include "Runtime/Player/FramePresentation.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

namespace
{
class PresentingDevice : public RecordingGfxDevice
{
public:
    // The tests use 0 for a frame held until the next PresentPendingFrameSlot, and 1 for a frame
    // shown by PresentAfterRenderSlot.
    int32_t IsPresentDeferred() override { return presentMode; }
    bool IsValidState() override { return invalidTurns == 0; }
    bool HandleInvalidState() override
    {
        calls.push_back("HandleInvalidState");
        // The count stays as it is here, so the device remains invalid for as long as recovers is
        // false.
        if (!recovers)
            return false;
        --invalidTurns;
        return true;
    }
    int32_t presentMode = 0;
    // The number of successful HandleInvalidState calls still needed before IsValidState reports
    // true.
    int invalidTurns = 0;
    bool recovers = true;
};

// At file scope because the hook is a plain function pointer without state; SetUp empties it for
// each test.
std::vector<int> s_UIDisplays;
void RecordUI(int display) { s_UIDisplays.push_back(display); }

int s_Monitors = 2;
int FakeCount() { return s_Monitors; }
const char* FakeName(int) { return "Monitor"; }
void FakeBounds(int, int32_t out[4]) { out[0] = out[1] = 0; out[2] = 64; out[3] = 64; }
bool FakeMode(int, int& w, int& h, int& r) { w = h = 64; r = 60; return true; }
constexpr DisplayQueryFunctions kQueries = {FakeCount, FakeName, FakeBounds, FakeMode};

class FramePresentationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = KAVRI_NEW(PresentingDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        SetBatchmodeFlag(false);
        SetIsWorldUpdating(true);
        SetFramePendingPresent(true);
        SetPresentRequested(true);
        s_UIDisplays.clear();
        GetPlayerLoopSlots().displayUIHook = RecordUI;
    }
    void TearDown() override
    {
        // The hook and the device registration go before the device is deleted, so nothing keeps a
        // pointer to freed memory.
        GetPlayerLoopSlots().displayUIHook = nullptr;
        SetGfxDevice(nullptr);
        KAVRI_DELETE(device, kMemGfxDevice);
        SetBatchmodeFlag(false);
        ResetDisplays();
        SetDisplayQueryFunctionsForTests(nullptr);
    }
    // Keeps the calls that mark a frame's course. The prefix tests let "PresentFrame" and
    // "PresentFrameWithCount(-1)" both through, and any display index.
    std::vector<std::string> Frames() const
    {
        std::vector<std::string> result;
        for (const std::string& call : device->calls)
            if (call == "BeginFrame" || call == "EndFrame" || call.rfind("PresentFrame", 0) == 0 || call.rfind("SetActiveDisplay", 0) == 0
                || call == "HandleInvalidState")
                result.push_back(call);
        return result;
    }
    PresentingDevice* device = nullptr;
};
}

TEST_F(FramePresentationTest, DeferredModePresentsAtStartOfNextFrame)
{
    RenderFrameSlot();
    EXPECT_TRUE(GetFramePendingPresent());
    // The first frame after a resolution change is shown at its end even in deferred mode.
    PresentAfterRenderSlot();
    EXPECT_FALSE(GetPresentRequested());
    EXPECT_EQ(Frames(), std::vector<std::string>({"BeginFrame", "SetActiveDisplay(0)", "EndFrame", "PresentFrameWithCount(-1)", "PresentFrame"}));
    // The request was used up by the first frame, so this second one is rendered but held back.
    device->ClearLog();
    RenderFrameSlot();
    PresentAfterRenderSlot();
    EXPECT_EQ(Frames(), std::vector<std::string>({"BeginFrame", "SetActiveDisplay(0)", "EndFrame"}));
    device->ClearLog();
    PresentPendingFrameSlot();
    EXPECT_FALSE(GetFramePendingPresent());
    // The flag is already cleared, so this second call adds nothing and the log shows a single
    // present.
    PresentPendingFrameSlot();
    EXPECT_EQ(Frames(), std::vector<std::string>({"PresentFrameWithCount(-1)", "PresentFrame"}));
}

TEST_F(FramePresentationTest, ImmediateModePresentsRightAfterRendering)
{
    device->presentMode = 1;
    SetPresentRequested(false);
    RenderFrameSlot();
    PresentAfterRenderSlot();
    EXPECT_EQ(Frames(), std::vector<std::string>({"BeginFrame", "SetActiveDisplay(0)", "EndFrame", "PresentFrameWithCount(-1)", "PresentFrame"}));
    device->ClearLog();
    PresentPendingFrameSlot();
    EXPECT_TRUE(Frames().empty());
}

TEST_F(FramePresentationTest, BatchModeNeitherRendersNorPresents)
{
    SetBatchmodeFlag(true);
    RenderFrameSlot();
    PresentAfterRenderSlot();
    PresentPendingFrameSlot();
    EXPECT_TRUE(Frames().empty());
}

TEST_F(FramePresentationTest, LostDeviceRecoversOrSkipsTheFrame)
{
    // Two recoveries take the count from 2 to 0, and only then does the frame begin.
    device->invalidTurns = 2;
    RenderFrame(false);
    EXPECT_EQ(Frames(), std::vector<std::string>({"HandleInvalidState", "HandleInvalidState", "BeginFrame", "SetActiveDisplay(0)"}));
    device->ClearLog();
    device->invalidTurns = 1;
    device->recovers = false;
    // Cleared first, so that the check below proves the skipped frame did not mark itself as
    // pending.
    SetFramePendingPresent(false);
    LogTestCapture capture;
    RenderFrame(true);
    EXPECT_EQ(Frames(), std::vector<std::string>({"HandleInvalidState"}));
    EXPECT_FALSE(GetFramePendingPresent());
    EXPECT_NE(capture.AllPrinted().find("Skipped rendering frame because GfxDevice is in invalid state (device lost)"), std::string::npos);
}

TEST_F(FramePresentationTest, EveryActiveDisplayIsRendered)
{
    SetDisplayQueryFunctionsForTests(&kQueries);
    s_Monitors = 3;
    InitDisplays(false);
    RenderFrame(false);
    // Only display 0 is active until scripts activate more.
    EXPECT_EQ(s_UIDisplays, std::vector<int>({0}));
    EXPECT_EQ(device->CallsStartingWith("SetActiveDisplay"), std::vector<std::string>({"SetActiveDisplay(0)"}));
}
