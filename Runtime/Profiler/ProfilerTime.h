// The profiler's clock: wall-clock microseconds as a signed 64-bit value.
#pragma once

#include <cstdint>

int64_t GetProfilerTime();

// Wall-clock time stamps are microseconds; durations are reported in nanoseconds.
inline int64_t MicrosecondsToNanoseconds(int64_t microseconds) { return microseconds * 1000; }

struct TicksToNanosecondsRatio
{
    uint64_t numerator;
    uint64_t denominator;
};

// One profiler tick is one microsecond: {1000, 1}.
TicksToNanosecondsRatio GetTicksToNanosecondsRatio();
