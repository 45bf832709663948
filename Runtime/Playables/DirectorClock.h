// The time source of a group of Director phases: the game deltas of the time manager and, for the
// frame clock, an estimate of the audio output's sample clock that advances smoothly with real
// time and is pulled toward the audio module's DSP clock.
#pragma once

#include <cstdint>

struct DirectorClock
{
    float timeScale = 1.0f;
    float deltaTime = 0.0f;
    float realDeltaTime = 0.0f;
    float dspDeltaTime = 0.0f;
    uint64_t dspSamplePosition = 0;
    double dspFraction = 0.0;
    double dspDrift = 0.0;
    uint64_t realSamplePosition = 0;
    double realFraction = 0.0;
    uint32_t sampleRate = 0;
    uint32_t dspBufferSize = 0;
    uint64_t lastDSPClock = 0;
};

// Stores the deltas; with DSP, also advances both sample positions. Without an audio module the
// DSP fields are reset (graphs on the DSP clock then advance by 0).
void UpdateClock(DirectorClock& clock, float deltaTime, float realDeltaTime, float timeScale, bool withDSP);
// Zeroes the sample positions, fractions, drift, rate, buffer size and last DSP clock; the next
// update with DSP starts again from the audio clock.
void ResetClock(DirectorClock& clock);
