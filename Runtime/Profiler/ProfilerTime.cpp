// The profiler's clock, from gettimeofday, so that times of every thread and process compare.
#include "Runtime/Profiler/ProfilerTime.h"

#include <sys/time.h>

int64_t GetProfilerTime()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}

TicksToNanosecondsRatio GetTicksToNanosecondsRatio()
{
    return TicksToNanosecondsRatio{1000, 1};
}
