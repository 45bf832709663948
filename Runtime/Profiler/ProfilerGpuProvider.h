// What the profiler asks of the graphics device, the player loop and the VR device for GPU
// timing, behind one small interface. The default provider has no device: GPU timing stays off.
#pragma once

#include <cstdint>

// A device timer query; only the provider knows what it is.
typedef void* ProfilerTimerQuery;

class ProfilerGpuProvider
{
public:
    virtual ~ProfilerGpuProvider() {}

    // The device supports GPU timer queries (graphics capabilities).
    virtual bool SupportsTimerQueries() { return false; }
    // The player setting graphicsJobs.
    virtual bool UsesGraphicsJobs() { return false; }
    // The play-mode flag captured at the start of the current player-loop iteration.
    virtual bool IsPlayingThisFrame() { return true; }
    // A VR device exists and answers yes to its timer-query question: results are read with option 1.
    virtual bool UseVRTimerQueryOption() { return false; }

    // The calling thread's device.
    virtual ProfilerTimerQuery CreateTimerQuery() { return nullptr; }
    virtual void DeleteTimerQuery(ProfilerTimerQuery query) {}
    virtual void BeginTimerQueries() {}
    virtual void EndTimerQueries() {}
    // Records the query's time stamp in the GPU command stream.
    virtual void MeasureTimerQuery(ProfilerTimerQuery query) {}
    // Elapsed nanoseconds; the two largest values mean no result.
    virtual uint64_t GetTimerQueryElapsed(ProfilerTimerQuery query, int option) { return ~uint64_t(0); }
};

ProfilerGpuProvider& GetProfilerGpuProvider();
// Null restores the provider without a device.
void SetProfilerGpuProvider(ProfilerGpuProvider* provider);
