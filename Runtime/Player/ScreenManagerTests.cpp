/*
 * These tests check the request, cursor and orientation logic of the screen manager base class,
 * and the list of standard resolutions built for Linux. A small subclass stands in for the
 * platform: it answers size and cursor queries from fixed values or plain fields and records what
 * the base asks it to do. A typical test makes requests, applies them, then reads the recorded
 * calls, so no real display is touched. Each test builds its own screen, so no state passes from
 * one to the next.
 */
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ScreenManagerLinux.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A screen of fixed size that records every immediate change the base asks for.
class RecordingScreen : public ScreenManager
{
public:
    struct Change
    {
        int width, height;
        bool fullscreen;
        int refreshRate;
    };
    // Reports success every time, so the tests follow only the path where the platform accepts the
    // change.
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override
    {
        changes.push_back(Change{width, height, fullscreen, refreshRate});
        return true;
    }
    int32_t GetWidth() const override { return 800; }
    int32_t GetHeight() const override { return 600; }
    // Differs on purpose from the 800 x 600 above, so a recorded value shows which query it came
    // from: a width of 800 is the window's, a rate of 75 the display's.
    Resolution GetCurrentResolution() const override { return Resolution{1920, 1080, 75}; }
    bool GetCursorVisible() const override { return visibleRequested; }
    // Only records the call. GetCursorVisible keeps answering visibleRequested, so hiding the
    // cursor here does not change what the base reads back.
    void SetCursorVisible(bool visible) override { shown.push_back(visible); }
    int32_t GetCursorLockState() const override { return lockState; }
    void SetCursorLockState(int32_t state) override { lockState = state; }

    std::vector<Change> changes;
    std::vector<bool> shown;
    bool visibleRequested = true;
    int32_t lockState = 0;
};

dynamic_array<Resolution> MakeList(std::initializer_list<Resolution> entries)
{
    dynamic_array<Resolution> list(kMemDynamicArray);
    for (const Resolution& entry : entries)
        list.push_back(entry);
    return list;
}
}

TEST(ScreenManager, FindNearestResolutionTakesSmallestDistanceAndFirstOnTie)
{
    // An empty list gives -1, so a caller must check the index before using it.
    EXPECT_EQ(FindNearestResolution(MakeList({}), 1366, 768), -1);
    EXPECT_EQ(FindNearestResolution(MakeList({{1280, 720, 60}, {1360, 768, 60}, {1366, 768, 60}}), 1366, 768), 2);
    // 1300 x 740 is 40 away from both.
    EXPECT_EQ(FindNearestResolution(MakeList({{1280, 720, 60}, {1320, 760, 60}}), 1300, 740), 0);
    // The second entry is off by 20 and 80, the first by 1260 and 520.
    EXPECT_EQ(FindClosestResolution(MakeList({{640, 480, 60}, {1920, 1080, 60}}), 1900, 1000), 1);
}

TEST(ScreenManager, ApplyRequestedResolutionWithoutRequestCallsNothing)
{
    RecordingScreen screen;
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_TRUE(screen.changes.empty());
}

TEST(ScreenManager, FullscreenOnlyRequestKeepsSizeAndRefreshRate)
{
    RecordingScreen screen;
    screen.SetRequestedFullscreen(true);
    ASSERT_TRUE(screen.ApplyRequestedResolution());
    // ASSERT rather than EXPECT, because it leaves the test on failure before changes[0] is read
    // from an empty vector.
    ASSERT_EQ(screen.changes.size(), 1u);
    EXPECT_EQ(screen.changes[0].width, 800);
    EXPECT_EQ(screen.changes[0].height, 600);
    EXPECT_TRUE(screen.changes[0].fullscreen);
    EXPECT_EQ(screen.changes[0].refreshRate, 75);
    EXPECT_FALSE(screen.HasPendingRequest());
    // Applying uses the request up, so a second call finds nothing to do.
    EXPECT_FALSE(screen.ApplyRequestedResolution());
}

TEST(ScreenManager, SecondRequestReplacesFirstAndOneChangeFollows)
{
    RecordingScreen screen;
    screen.RequestResolution(1024, 768, false, 60);
    screen.RequestResolution(1280, 720, true, 50);
    screen.ApplyRequestedResolution();
    ASSERT_EQ(screen.changes.size(), 1u);
    EXPECT_EQ(screen.changes[0].width, 1280);
    EXPECT_EQ(screen.changes[0].height, 720);
    EXPECT_TRUE(screen.changes[0].fullscreen);
    EXPECT_EQ(screen.changes[0].refreshRate, 50);
}

TEST(ScreenManager, SettingFullscreenToItsValueLeavesRequestUntouched)
{
    RecordingScreen screen;
    screen.SetRequestedFullscreen(false);
    EXPECT_FALSE(screen.HasPendingRequest());
    screen.RequestResolution(1024, 768, true, 60);
    // Matches the pending request's own value, so nothing changes. The next call differs and
    // alters only the fullscreen flag: the width of 1024 survives into the applied change.
    screen.SetRequestedFullscreen(true);
    EXPECT_TRUE(screen.IsRequestedFullscreen());
    screen.SetRequestedFullscreen(false);
    EXPECT_FALSE(screen.IsRequestedFullscreen());
    screen.ApplyRequestedResolution();
    ASSERT_EQ(screen.changes.size(), 1u);
    EXPECT_EQ(screen.changes[0].width, 1024);
    EXPECT_FALSE(screen.changes[0].fullscreen);
}

TEST(ScreenManager, LockedCursorIsHiddenAndCursorInsideFollowsMouse)
{
    RecordingScreen screen;
    screen.lockState = 1;
    // The cursor is hidden although visibleRequested is true: the lock outweighs the wish.
    screen.UpdateCursorInside(10.0f, 10.0f);
    ASSERT_EQ(screen.shown.size(), 1u);
    EXPECT_FALSE(screen.shown[0]);
    EXPECT_TRUE(screen.GetCursorInside());
    screen.lockState = 0;
    // x equals the width, which is already outside: the last column inside is 799.
    screen.UpdateCursorInside(800.0f, 10.0f);
    EXPECT_TRUE(screen.shown.back());
    EXPECT_FALSE(screen.GetCursorInside());
}

TEST(ScreenManager, ScriptOrientationsMapAndOutOfRangeIsIgnored)
{
    RecordingScreen screen;
    // Indexed by script value; the last two are swapped, so 2 gives 4 and 3 gives 3.
    const int32_t expected[4] = {1, 2, 4, 3};
    for (int32_t value = 0; value < 4; ++value)
    {
        screen.SetOrientationFromScript(value);
        EXPECT_EQ(screen.GetOrientation(), expected[value]);
        screen.RequestOrientationFromScript(value);
        EXPECT_EQ(screen.GetRequestedOrientation(), expected[value]);
    }
    screen.SetOrientationFromScript(4);
    screen.SetOrientationFromScript(-1);
    // Still the result of script value 3, the last one accepted in the loop.
    EXPECT_EQ(screen.GetOrientation(), 3);
    // The orientations are bits: 1 | 8 is 9, and clearing 1 leaves 8.
    screen.SetOrientationEnabled(1 | 8, true);
    screen.SetOrientationEnabled(1, false);
    EXPECT_EQ(screen.GetEnabledOrientations(), 8u);
}

TEST(ScreenManager, SetAllowCursorLockFalseUnlocks)
{
    RecordingScreen screen;
    screen.lockState = 1;
    screen.SetAllowCursorLock(false);
    // Forbidding the lock also releases one already held, without waiting for an update.
    EXPECT_EQ(screen.lockState, 0);
    screen.SetAllowCursorHide(false);
    EXPECT_TRUE(screen.shown.back());
}

TEST(ScreenManagerLinux, StandardResolutionsFor1366x768)
{
    // The size of the whole table, before the screen's limits cut it down to the 19 checked below.
    EXPECT_EQ(GetStandardResolutionCount(), 71);
    dynamic_array<Resolution> list(kMemDynamicArray);
    BuildStandardResolutions(list, 1366, 768);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().width, 1366);
    EXPECT_EQ(list.back().height, 768);
    EXPECT_EQ(list[0].width, 640);
    for (const Resolution& entry : list)
    {
        EXPECT_LE(entry.width, 1366);
        EXPECT_LE(entry.height, 768);
        EXPECT_EQ(entry.refreshRate, 60);
    }
    // Every table entry up to 1366 x 768 in both directions.
    EXPECT_EQ(list.size(), 19u);
}
