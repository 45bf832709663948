// The profiler's clock: wall-clock microseconds as a signed 64-bit value.
#pragma once

#include <cstdint>

int64_t GetProfilerTime();
