// Elapsed real time from gettimeofday. The base is taken once, race-free: a thread that finds it
// being taken waits the few instructions until it is stored.
#include "Runtime/Utilities/ElapsedRealtime.h"

#include "Runtime/Threads/AtomicOps.h"

#include <atomic>
#include <sys/time.h>

namespace
{
    enum BaseState : int
    {
        kBaseNotTaken,
        kBaseTaking,
        kBaseTaken
    };

    double SystemWallClockSeconds()
    {
        timeval now;
        gettimeofday(&now, nullptr);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) * 1e-6;
    }

    std::atomic<WallClockSeconds> s_Clock{SystemWallClockSeconds};
    std::atomic<int> s_BaseState{kBaseNotTaken};
    double s_Base = 0.0;
}

double GetElapsedRealtime()
{
    WallClockSeconds clock = s_Clock.load(std::memory_order_relaxed);
    int state = s_BaseState.load(std::memory_order_acquire);
    if (state != kBaseTaken)
    {
        int expected = kBaseNotTaken;
        if (s_BaseState.compare_exchange_strong(expected, kBaseTaking, std::memory_order_acq_rel))
        {
            s_Base = clock();
            s_BaseState.store(kBaseTaken, std::memory_order_release);
            return 0.0;
        }
        while (s_BaseState.load(std::memory_order_acquire) != kBaseTaken)
            CpuPause();
    }
    return clock() - s_Base;
}

void SetElapsedRealtimeClockForTesting(WallClockSeconds clock)
{
    s_Clock.store(clock != nullptr ? clock : SystemWallClockSeconds, std::memory_order_relaxed);
}

void ResetElapsedRealtimeForTesting()
{
    s_BaseState.store(kBaseNotTaken, std::memory_order_release);
}
