// FrameTimingManager: the process-wide object behind the scripting frame-timing queries. This
// platform captures no frame timings, so the base object answers every query with zero.
#pragma once

#include <cstdint>

struct FrameTiming;

class FrameTimingManager
{
public:
    FrameTimingManager() : m_Reserved(0) {}
    virtual ~FrameTimingManager() {}

    virtual void CaptureFrameTimings() {}
    virtual void FrameHook() {}
    virtual float GetVSyncsPerSecond() { return 0.0f; }
    virtual uint64_t GetGpuTimerFrequency() { return 0; }
    virtual uint64_t GetCpuTimerFrequency() { return 0; }

    // The number of timings written to the output: none are captured, so nothing is written.
    uint32_t GetLatestTimings(uint32_t count, FrameTiming* output);

private:
    int32_t m_Reserved;
};

// Creates the object and stores it as the singleton (engine initialisation with graphics).
void CreateFrameTimingManager();
// Destroys the singleton when it exists; harmless when called again.
void DestroyFrameTimingManager();
// Null before creation.
FrameTimingManager* GetFrameTimingManager();
