// The base frame-timing manager: every query answers zero and the singleton's lifetime.
#include "Runtime/GfxDevice/FrameTimingManager.h"

#include <gtest/gtest.h>

// Both tests work on the same process-wide pointer, so each creates the manager and destroys it
// again before it ends. A manager left behind would fail the null check that opens the second
// test.
TEST(FrameTimingManager, QueriesAnswerZeroAndNoTimingsAreWritten)
{
    CreateFrameTimingManager();
    FrameTimingManager* manager = GetFrameTimingManager();
    ASSERT_NE(nullptr, manager);
    manager->CaptureFrameTimings();
    manager->FrameHook();
    EXPECT_EQ(0.0f, manager->GetVSyncsPerSecond());
    EXPECT_EQ(0u, manager->GetGpuTimerFrequency());
    EXPECT_EQ(0u, manager->GetCpuTimerFrequency());
    const uint32_t kCounts[] = {0u, 1u, 16u, 0xFFFFFFFFu};
    // The output is null even for the largest count, so the zero result has to come without
    // touching it.
    for (uint32_t count : kCounts)
        EXPECT_EQ(0u, manager->GetLatestTimings(count, nullptr)) << count;
    DestroyFrameTimingManager();
}

TEST(FrameTimingManager, CreateKeepsOneSingletonAndDestroyTwiceIsHarmless)
{
    EXPECT_EQ(nullptr, GetFrameTimingManager());
    CreateFrameTimingManager();
    FrameTimingManager* first = GetFrameTimingManager();
    // The second create must return early, which the unchanged pointer shows.
    CreateFrameTimingManager();
    EXPECT_EQ(first, GetFrameTimingManager());
    DestroyFrameTimingManager();
    EXPECT_EQ(nullptr, GetFrameTimingManager());
    DestroyFrameTimingManager();
    EXPECT_EQ(nullptr, GetFrameTimingManager());
}
