// The wall-clock stopwatch, driven by a fake clock.
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    std::atomic<double> s_FakeNow{1000.0};
    double FakeClock() { return s_FakeNow.load(); }

    struct FakeClockScope
    {
        FakeClockScope(double start)
        {
            s_FakeNow = start;
            SetElapsedRealtimeClockForTesting(FakeClock);
            ResetElapsedRealtimeForTesting();
        }
        ~FakeClockScope()
        {
            SetElapsedRealtimeClockForTesting(nullptr);
            ResetElapsedRealtimeForTesting();
        }
    };
}

TEST(ElapsedRealtime, FirstCallIsExactlyZeroAndLaterCallsFollowTheClock)
{
    FakeClockScope scope(1500000000.25);
    EXPECT_EQ(0.0, GetElapsedRealtime());
    s_FakeNow = 1500000001.25;
    EXPECT_DOUBLE_EQ(1.0, GetElapsedRealtime());
}

TEST(ElapsedRealtime, SettingTheSystemTimeBackMovesTheResultBack)
{
    FakeClockScope scope(2000.0);
    GetElapsedRealtime();
    s_FakeNow = 2010.0;
    EXPECT_DOUBLE_EQ(10.0, GetElapsedRealtime());
    s_FakeNow = 1995.0;
    EXPECT_DOUBLE_EQ(-5.0, GetElapsedRealtime());
}

TEST(ElapsedRealtime, RealClockAdvances)
{
    ResetElapsedRealtimeForTesting();
    EXPECT_EQ(0.0, GetElapsedRealtime());
    double later = GetElapsedRealtime();
    EXPECT_GE(later, 0.0);
    EXPECT_LT(later, 60.0);
    ResetElapsedRealtimeForTesting();
}

TEST(ElapsedRealtime, RacingFirstCallsTakeOneBase)
{
    for (int round = 0; round < 50; ++round)
    {
        FakeClockScope scope(100.0);
        std::atomic<int> zeros{0};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back([&] {
                ready.fetch_add(1);
                while (ready.load() < 4)
                {
                }
                if (GetElapsedRealtime() == 0.0)
                    zeros.fetch_add(1);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // The fake clock stands still, so every caller sees 0 against the single base...
        EXPECT_EQ(4, zeros.load());
        // ...and that base is the one the clock gave.
        s_FakeNow = 103.0;
        EXPECT_DOUBLE_EQ(3.0, GetElapsedRealtime());
    }
}
