// The Director clocks.
#include "Runtime/Playables/DirectorClock.h"

#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <cmath>

namespace
{
// Adds whole and fractional samples to a position, carrying the fraction once it exceeds 1.
void AdvancePosition(uint64_t& position, double& fraction, double samples)
{
    // The cast to unsigned needs samples of at least 0, which UpdateClock ensures. With fraction
    // 0.7 and samples 800.4, position grows by 800, the fraction reaches 1.1, and the carry adds
    // one more sample and leaves 0.1.
    const double whole = std::floor(samples);
    position += uint64_t(whole);
    fraction += samples - whole;
    if (fraction > 1.0)
    {
        position += 1;
        fraction -= std::floor(fraction);
    }
}
}

void ResetClock(DirectorClock& clock)
{
    clock.dspDeltaTime = 0.0f;
    clock.dspSamplePosition = 0;
    clock.dspFraction = 0.0;
    clock.dspDrift = 0.0;
    clock.realSamplePosition = 0;
    clock.realFraction = 0.0;
    clock.sampleRate = 0;
    clock.dspBufferSize = 0;
    clock.lastDSPClock = 0;
}

void UpdateClock(DirectorClock& clock, float deltaTime, float realDeltaTime, float timeScale, bool withDSP)
{
    clock.timeScale = timeScale;
    clock.deltaTime = deltaTime;
    clock.realDeltaTime = realDeltaTime;
    if (!withDSP)
        return;
    AudioModuleInterface* audio = GetAudioModule();
    if (audio == nullptr)
    {
        ResetClock(clock);
        return;
    }
    // Rate and buffer size are read once and kept until ResetClock zeroes them.
    if (clock.sampleRate == 0)
        clock.sampleRate = audio->GetOutputSampleRate();
    if (clock.dspBufferSize == 0)
        clock.dspBufferSize = audio->GetDSPBufferSize();
    const uint64_t now = audio->GetDSPClock();
    if (clock.lastDSPClock == 0)
        clock.lastDSPClock = now;

    // A wall clock that went backwards advances nothing.
    double samples = double(clock.sampleRate) * double(realDeltaTime);
    // Written as a negation so that NaN also becomes 0.
    if (!(samples > 0.0))
        samples = 0.0;
    AdvancePosition(clock.realSamplePosition, clock.realFraction, samples);
    const uint64_t distance = now > clock.realSamplePosition ? now - clock.realSamplePosition : clock.realSamplePosition - now;
    if (distance > 2 * uint64_t(clock.dspBufferSize))
    {
        clock.realSamplePosition = now;
        clock.realFraction = 0.0;
    }

    // The first update after a reset adopts the audio clock and advances by nothing, so
    // dspDeltaTime is 0 for it.
    if (clock.dspSamplePosition == 0)
    {
        clock.dspSamplePosition = now;
        clock.dspFraction = 0.0;
        clock.dspDrift = 0.0;
        samples = 0.0;
    }
    if (now != clock.lastDSPClock)
    {
        // Positive when the audio clock is ahead of the estimate. The clock moves in steps, so
        // drift is averaged only when it has changed.
        const int32_t difference = int32_t(uint32_t(now) - uint32_t(clock.dspSamplePosition));
        clock.dspDrift = 0.5 * double(difference) + 0.5 * clock.dspDrift;
    }
    // Drift within half a buffer is tolerated. At 48000 Hz with a 1024-sample buffer, a drift of
    // 600 and a delta of 0.02 s, the correction is 600 * 0.02 * 0.5 = 6, so 966 samples are added
    // instead of 960 and dspDeltaTime becomes 0.020125 s.
    const double correction = std::fabs(clock.dspDrift) > double(clock.dspBufferSize / 2) ? clock.dspDrift * double(realDeltaTime) * 0.5 : 0.0;
    double advance = samples + correction;
    if (advance < 0.0)
        advance = 0.0;
    AdvancePosition(clock.dspSamplePosition, clock.dspFraction, advance);
    clock.lastDSPClock = now;
    clock.dspDeltaTime = clock.sampleRate != 0 ? float(advance / double(clock.sampleRate)) : 0.0f;
}
