// The calling thread's CPU time, for benchmarks that report one thread's share of a frame beside
// its wall time (the main thread of a threaded device, the recording thread of a Vulkan frame).
#pragma once

#include <ctime>

inline double ThreadCpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The whole process's CPU time (every thread: job workers and a driver's own threads too), for
// the total work of a frame whose wall time moves with the machine's load.
inline double ProcessCpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
