// PreloadOperation: queue bookkeeping shared by every asynchronous load and unload, and the
// replaceable wall clock used for its timings and integration budgets.
#include "Runtime/Assets/PreloadOperation.h"

#include "Runtime/Threads/AtomicOps.h"

#include <sys/time.h>

static int64_t SystemTimeOfDayMicroseconds()
{
    timeval now = {};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

static std::atomic<PreloadClockFunction> s_PreloadClock{nullptr};

int64_t GetPreloadTimeMicroseconds()
{
    PreloadClockFunction clock = s_PreloadClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : SystemTimeOfDayMicroseconds();
}

void SetPreloadClockFunctionForTests(PreloadClockFunction clock)
{
    s_PreloadClock.store(clock, std::memory_order_release);
}

PreloadOperation::PreloadOperation(MemLabel label)
    : AsyncOperation(label)
    , m_State(kPreloadOperationQueued)
    , m_StartTime(0)
    , m_TimeSlicedTime(0)
    , m_ThreadTime(0)
    , m_Priority(0)
    , m_Progress(0.0f)
{
}

void PreloadOperation::SetPreloadState(int32_t state)
{
    AtomicFullFence();
    m_State.store(state, std::memory_order_seq_cst);
}
