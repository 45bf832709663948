// The mixer's own effects: fader with metering, send, receive and the side-chain duck.
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"

#include <cmath>
#include <cstring>

namespace
{
// Splits x into a whole part and a remainder r in [0, 1), approximates 2^r with a quadratic and
// scales by the whole power of two. The coefficients sum to 2 at r = 1, so neighbouring segments
// join without a jump. For x = -1.5, whole is -2 and r is 0.5: 1.4206 * 0.25 gives 0.3551, against
// an exact 0.3536.
float FastExp2(float x)
{
    const float whole = std::floor(x);
    const float r = x - whole;
    return (r * r * 0.31772992f + r * 0.6822701f + 1.0f) * std::ldexp(1.0f, int(whole));
}

// x must be above zero. The cubic is 0 at m = 0 and 1 at m = 1, so the curve is continuous across
// powers of two.
float FastLog2(float x)
{
    int exponent = 0;
    // x = m * 2^e with m in [1, 2): the mantissa polynomial gives log2(m).
    const float mantissa = std::frexp(x, &exponent) * 2.0f;
    const float m = mantissa - 1.0f;
    // frexp returns a mantissa in [0.5, 1); doubling it above is paid back by taking one off the
    // exponent. For x = 8, frexp gives 0.5 and 4, m becomes 0 and the result is 3.
    return float(exponent - 1) + 0.19438113f * m * m * m - 0.6322882f * m * m + 1.4379071f * m;
}

AudioEffectParameterDefinition MakeParameter(const char* name, const char* unit, const char* description, float minimum, float maximum, float defaultValue, float scale, float exponent)
{
    AudioEffectParameterDefinition parameter{};
    // The record starts zeroed and at most size - 1 bytes are copied, so the name and unit stay
    // terminated even when cut short. The description is kept as a pointer and must outlive the
    // table.
    std::strncpy(parameter.name, name, sizeof(parameter.name) - 1);
    std::strncpy(parameter.unit, unit, sizeof(parameter.unit) - 1);
    parameter.description = description;
    parameter.minimum = minimum;
    parameter.maximum = maximum;
    parameter.defaultValue = defaultValue;
    parameter.displayScale = scale;
    parameter.displayExponent = exponent;
    return parameter;
}

// The order is a contract: ProcessAudioMixerDuck reads these by position as p[0] to p[6], and the
// setter and the initial defaults use the same indices.
AudioEffectParameterDefinition s_DuckParameters[7] = {
    MakeParameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f),
    MakeParameter("Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f),
    MakeParameter("Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f),
    MakeParameter("Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f),
    MakeParameter("Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f),
    MakeParameter("Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f),
    MakeParameter("Sidechain Mix", "%", "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f, 1.0f, 100.0f, 1.0f),
};

AudioEffectDefinition MakeDefinition(const char* name, AudioEffectProcessCallback process, uint64_t flags, uint32_t parameterCount, AudioEffectParameterDefinition* parameters)
{
    AudioEffectDefinition definition{};
    definition.structSize = 100;
    definition.parameterStructSize = 56;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    definition.parameterCount = parameterCount;
    definition.parameters = parameters;
    return definition;
}

// Both fader names share one callback; what a fader does is chosen by the flags in its state. The
// entry at index 4 is also the fallback for unknown names, so keep it there when adding or
// reordering entries.
const AudioEffectDefinition s_Definitions[] = {
    MakeDefinition("Send", ProcessAudioMixerSend, 0, 0, nullptr),
    MakeDefinition("Receive", ProcessAudioMixerReceive, kAudioEffectSideChainTarget, 0, nullptr),
    MakeDefinition("Duck Volume", ProcessAudioMixerDuck, kAudioEffectSideChainTarget, 7, s_DuckParameters),
    MakeDefinition("EmbeddedFader", ProcessAudioMixerFader, 0, 0, nullptr),
    MakeDefinition("VUFader", ProcessAudioMixerFader, 0, 0, nullptr),
};

void PassThrough(const float* in, float* out, unsigned int frames, int channels)
{
    // In-place processing needs no copy, and memmove also copes with buffers that partly overlap.
    if (in != out)
        std::memmove(out, in, sizeof(float) * size_t(frames) * size_t(channels));
}
}

float AudioMixerDBToLinear(float decibels)
{
    // Written as a negated comparison so that NaN also ends up as silence.
    if (!(decibels > -80.0f))
        return 0.0f;
    // The factor is log2(10), which turns 10^(dB/20) into a power of two. For -6 dB the exponent
    // is about -0.9966 and the result about 0.5012; 0 dB gives exactly 1.
    return FastExp2(3.321928f * decibels / 20.0f);
}

// Gives the factor c for a smoother x += (target - x) * c that covers the fraction a of the
// distance in n steps. a must be below 1, since the logarithm of 1 - a is taken.
float AudioMixerSmoothingCoefficient(float a, float n)
{
    // With no steps to spread over, a factor of 1 reaches the target at once.
    if (n <= 0.0f)
        return 1.0f;
    return 1.0f - FastExp2(FastLog2(1.0f - a) / n);
}

// The rate must be above zero, as it is divided by below. The flags are not touched here, so the
// caller sets them separately.
void InitAudioMixerFaderState(AudioMixerFaderState& state, float sampleRate)
{
    state.targetVolume.store(1.0f, std::memory_order_relaxed);
    state.currentVolume = 1.0f;
    // The mean square covers 99% of a change in 0.3 s: 14,400 frames at 48,000 Hz, a factor of
    // about 0.0003 per frame.
    state.meanSquareCoefficient = AudioMixerSmoothingCoefficient(0.99f, 0.3f * sampleRate);
    // Per-frame factor that lets a peak fall to a tenth in 1.7 s.
    state.peakRelease = std::pow(0.1f, 1.0f / (1.7f * sampleRate));
    // Per-frame factor that shrinks a held value to about 0.316 of itself in one second, once its
    // hold time is over.
    state.holdRelease = std::pow(10.0f, -0.5f / sampleRate);
    state.masterLevel.store(0.0f, std::memory_order_relaxed);
    // Two seconds counted in frames, 96,000 at 48,000 Hz.
    state.holdLength = int32_t(2.0f * sampleRate);
    state.suspendCountdown.store(0, std::memory_order_relaxed);
    std::memset(state.channels, 0, sizeof(state.channels));
    for (int c = 0; c < kAudioMixerMeterChannels; ++c)
    {
        state.channelPeak[c].store(0.0f, std::memory_order_relaxed);
        state.channelMeanSquare[c].store(0.0f, std::memory_order_relaxed);
    }
    for (std::atomic<float>* value : {&state.blockPeak, &state.blockPeakHold, &state.blockMeanSquare, &state.blockMeanSquareHold})
        value->store(0.0f, std::memory_order_relaxed);
}

// The flags select three independent stages: gain, metering and the auto-suspend level. The later
// two read the output buffer, so they measure the signal after the gain.
int ProcessAudioMixerFader(AudioEffectState* effect, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    AudioMixerFaderState* state = static_cast<AudioMixerFaderState*>(effect->effectData);
    const int channels = inChannels < outChannels ? inChannels : outChannels;
    if (state == nullptr || channels <= 0)
    {
        PassThrough(in, out, frames, outChannels);
        return 0;
    }
    const float target = state->targetVolume.load(std::memory_order_relaxed);
    const uint32_t flags = state->flags.load(std::memory_order_relaxed);
    // Near a gain of 1 the block is only copied and currentVolume stays as it was, so a later ramp
    // starts from that stored value.
    if ((flags & kAudioMixerFaderApplyVolume) && std::fabs(target - 1.0f) >= 0.001f)
    {
        const float start = state->currentVolume;
        const float step = frames != 0 ? (target - start) / float(frames) : 0.0f;
        for (unsigned int f = 0; f < frames; ++f)
        {
            // Using f + 1 makes the last frame land on the target, so the next block continues
            // without a step.
            const float gain = start + step * float(f + 1);
            for (int c = 0; c < channels; ++c)
                out[f * channels + c] = in[f * channels + c] * gain;
        }
        // Storing the target itself keeps rounding in the ramp from building up over blocks.
        state->currentVolume = target;
    }
    else
        PassThrough(in, out, frames, channels);

    // The detector and published arrays have eight entries; further channels are still scaled and
    // copied but not metered.
    const int metered = channels < kAudioMixerMeterChannels ? channels : kAudioMixerMeterChannels;
    if (flags & kAudioMixerFaderMeter)
    {
        for (unsigned int f = 0; f < frames; ++f)
            for (int c = 0; c < metered; ++c)
            {
                AudioMixerFaderState::Channel& channel = state->channels[c];
                const float x = out[f * channels + c];
                // One-pole average of the squared sample. The tiny constant keeps the value out of
                // the slow denormal range during long silence.
                channel.meanSquare += (x * x - channel.meanSquare) * state->meanSquareCoefficient + 1e-16f;
                if (channel.meanSquare > channel.meanSquareHold)
                {
                    channel.meanSquareHold = channel.meanSquare;
                    // Each new maximum restarts the hold. The held value stays put until the
                    // counter drops below zero, then decays each frame until it is exceeded again.
                    channel.meanSquareHoldCounter = state->holdLength;
                }
                else if (--channel.meanSquareHoldCounter < 0)
                    channel.meanSquareHold = channel.meanSquareHold * state->holdRelease + 1e-16f;
            }
        for (unsigned int f = 0; f < frames; ++f)
            for (int c = 0; c < metered; ++c)
            {
                AudioMixerFaderState::Channel& channel = state->channels[c];
                const float x = std::fabs(out[f * channels + c]);
                // Peaks rise at once and fall exponentially.
                channel.peak = x > channel.peak ? x : channel.peak * state->peakRelease + 1e-16f;
                if (channel.peak > channel.peakHold)
                {
                    channel.peakHold = channel.peak;
                    channel.peakHoldCounter = state->holdLength;
                }
                else if (--channel.peakHoldCounter < 0)
                    channel.peakHold = channel.peakHold * state->holdRelease + 1e-16f;
            }
        // The block values are the loudest metered channel for each measure. They come from the
        // running detectors, so a peak from an earlier block still shows while it decays.
        float peak = 0.0f, peakHold = 0.0f, meanSquare = 0.0f, meanSquareHold = 0.0f;
        for (int c = 0; c < metered; ++c)
        {
            const AudioMixerFaderState::Channel& channel = state->channels[c];
            peak = channel.peak > peak ? channel.peak : peak;
            peakHold = channel.peakHold > peakHold ? channel.peakHold : peakHold;
            meanSquare = channel.meanSquare > meanSquare ? channel.meanSquare : meanSquare;
            meanSquareHold = channel.meanSquareHold > meanSquareHold ? channel.meanSquareHold : meanSquareHold;
        }
        for (int c = 0; c < metered; ++c)
        {
            // Each value is stored relaxed on its own, so a reader may see values from two
            // different blocks side by side.
            state->channelPeak[c].store(state->channels[c].peak, std::memory_order_relaxed);
            state->channelMeanSquare[c].store(state->channels[c].meanSquare, std::memory_order_relaxed);
        }
        state->blockPeak.store(peak, std::memory_order_relaxed);
        state->blockPeakHold.store(peakHold, std::memory_order_relaxed);
        state->blockMeanSquare.store(meanSquare, std::memory_order_relaxed);
        state->blockMeanSquareHold.store(meanSquareHold, std::memory_order_relaxed);
    }
    if (flags & kAudioMixerFaderAutoSuspend)
    {
        float level = state->masterLevel.load(std::memory_order_relaxed);
        for (unsigned int f = 0; f < frames; ++f)
        {
            float peak = 0.0f;
            for (int c = 0; c < channels; ++c)
            {
                const float x = std::fabs(out[f * channels + c]);
                peak = x > peak ? x : peak;
            }
            // The smoothed quantity is the squared peak of the frame over all processed channels,
            // including those beyond the eight metered ones.
            level += (peak * peak - level) * state->meanSquareCoefficient + 1e-16f;
        }
        state->masterLevel.store(level, std::memory_order_relaxed);
        // A wake from the main thread between the load and the exchange wins.
        int32_t countdown = state->suspendCountdown.load(std::memory_order_relaxed);
        // The countdown is in frames and stops at zero: with 256 frames, 1000 becomes 744 and 200
        // becomes 0. If the exchange fails, the newly written value stands and this block is not
        // deducted.
        if (countdown > 0)
            state->suspendCountdown.compare_exchange_strong(countdown, countdown > int32_t(frames) ? countdown - int32_t(frames) : 0, std::memory_order_relaxed);
    }
    return 0;
}

int ProcessAudioMixerSend(AudioEffectState* effect, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    AudioMixerSendState* state = static_cast<AudioMixerSendState*>(effect->effectData);
    const int channels = inChannels < outChannels ? inChannels : outChannels;
    // Copied first because the loop below reads its samples from the output. The dry signal passes
    // on unchanged whatever the send level is.
    PassThrough(in, out, frames, channels);
    if (state == nullptr || state->buffer == nullptr)
        return 0;
    // The level ramps per sample value, not per frame.
    const unsigned int values = frames * unsigned(channels);
    const float start = state->currentLevel;
    const float target = state->targetLevel.load(std::memory_order_relaxed);
    const float step = values != 0 ? (target - start) / float(values) : 0.0f;
    // Adds to the target buffer instead of overwriting it, so several sends can mix into one. The
    // buffer must hold at least frames * channels floats.
    for (unsigned int i = 0; i < values; ++i)
        state->buffer[i] += out[i] * (start + step * float(i + 1));
    state->currentLevel = target;
    return 0;
}

int ProcessAudioMixerReceive(AudioEffectState* effect, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    const int channels = inChannels < outChannels ? inChannels : outChannels;
    // A missing side-chain buffer counts as silence, which leaves a plain copy of the input.
    const float* buffer = effect->sideChainBuffer;
    const unsigned int values = frames * unsigned(channels);
    for (unsigned int i = 0; i < values; ++i)
        out[i] = in[i] + (buffer != nullptr ? buffer[i] : 0.0f);
    return 0;
}

void InitAudioMixerDuckState(AudioMixerDuckState& state, float sampleRate)
{
    for (int i = 0; i < 7; ++i)
        state.parameters[i].store(s_DuckParameters[i].defaultValue, std::memory_order_relaxed);
    state.envelope.store(0.0f, std::memory_order_relaxed);
    state.gain.store(1.0f, std::memory_order_relaxed);
    state.gainStep = 0.0f;
    // The first gain target is worked out on the eighth frame; until then the step of 0 holds the
    // gain at 1.
    state.counter = 8;
    state.sampleRate = sampleRate;
}

void SetAudioMixerDuckParameter(AudioMixerDuckState& state, int index, float value)
{
    // Only the index is checked. The value is stored as given, so callers keep it within the range
    // in s_DuckParameters; the ratio in particular is a divisor and must not be zero.
    if (index >= 0 && index < 7)
        state.parameters[index].store(value, std::memory_order_relaxed);
}

void QueryAudioMixerDuck(const AudioMixerDuckState& state, float out[2])
{
    // The envelope is a squared level and the gain an amplitude, hence the factors 10 and 20.
    // Before any block has run the envelope is 0 and this logarithm is minus infinity.
    out[0] = 10.0f * std::log10(state.envelope.load(std::memory_order_relaxed));
    out[1] = 20.0f * std::log10(state.gain.load(std::memory_order_relaxed));
}

// Each frame the loudest mixed channel drives the envelope. Every eighth frame the envelope is
// mapped through the threshold, knee and ratio curve to a target gain, and the applied gain moves
// there in equal steps.
int ProcessAudioMixerDuck(AudioEffectState* effect, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    AudioMixerDuckState* state = static_cast<AudioMixerDuckState*>(effect->effectData);
    const int channels = inChannels < outChannels ? inChannels : outChannels;
    if (state == nullptr || channels <= 0)
    {
        PassThrough(in, out, frames, channels);
        return 0;
    }
    const float* sideChain = effect->sideChainBuffer;
    const float k = 0.00999999046f;
    const float rate = state->sampleRate;
    float p[7];
    // Read once, so a parameter changed during the block takes effect in the next one.
    for (int i = 0; i < 7; ++i)
        p[i] = state->parameters[i].load(std::memory_order_relaxed);
    float envelope = state->envelope.load(std::memory_order_relaxed);
    float gain = state->gain.load(std::memory_order_relaxed);
    const float attackProduct = rate * p[2] * float(channels);
    const float releaseProduct = rate * p[3] * float(channels);
    // 1 - k^(1/N) is the step that leaves about 1% of the gap after N updates. A time of zero
    // gives 1, an immediate jump.
    const float attack = attackProduct > 0.0f ? 1.0f - std::pow(k, 1.0f / attackProduct) : 1.0f;
    const float release = releaseProduct > 0.0f ? 1.0f - std::pow(k, 1.0f / releaseProduct) : 1.0f;
    const float makeUp = std::pow(10.0f, 0.05f * p[4]);
    // The half turns a power ratio into an amplitude gain. Ratio 2 gives -0.25, so a level 20 dB
    // over the threshold (x = 100) gets 100^-0.25 = 0.316, a cut of 10 dB. A ratio below 1 makes
    // the slope positive and raises the gain instead.
    const float slope = (1.0f / p[1] - 1.0f) * 0.5f;
    // Scaled so that the knee meets the straight part: at its upper end v is twice the knee width,
    // and the exponent becomes slope * p[5] / 10, the same as x^slope there. The fallback of 1
    // avoids a division by zero for a hard knee.
    const float kneeSlope = slope * 0.025f / (p[5] > 0.0f ? p[5] : 1.0f);
    // Inverse of the threshold as a power, so x below is 1 exactly at the threshold; -10 dB gives
    // 10.
    const float thresholdFactor = std::pow(10.0f, -0.1f * p[0]);
    // Lower edge of the knee relative to the threshold; the upper edge is its reciprocal. A knee
    // of 10 dB spans x from 0.1 to 10.
    const float kneeStart = std::pow(10.0f, -0.1f * p[5]);
    for (unsigned int f = 0; f < frames; ++f)
    {
        // A floor of -110 dB, so the detected power is never zero.
        float detected = 1e-11f;
        for (int c = 0; c < channels; ++c)
        {
            const float x = in[f * channels + c];
            const float s = sideChain != nullptr ? sideChain[f * channels + c] : 0.0f;
            // p[6] blends the detector's source: 0 listens to the input alone, 1 to the side chain
            // alone. With 1 and no side-chain buffer only the floor is detected.
            const float mixed = (s - x) * p[6] + x;
            detected = mixed * mixed > detected ? mixed * mixed : detected;
        }
        envelope += (detected - envelope) * (envelope < detected ? attack : release) + 1e-16f;
        // The costly logarithm and powers run once in eight frames. The counter lives in the
        // state, so the rhythm holds across blocks whose length is not a multiple of eight.
        if (--state->counter <= 0)
        {
            state->counter = 8;
            const float x = envelope * thresholdFactor;
            float target;
            if (x < kneeStart)
                target = makeUp;
            else if (x <= 1.0f / kneeStart)
            {
                const float v = 10.0f * std::log10(x) + p[5];
                target = std::pow(10.0f, kneeSlope * v * v) * makeUp;
            }
            else
                target = std::pow(x, slope) * makeUp;
            // An eighth of the distance per frame, so the gain arrives just as the next target is
            // worked out.
            state->gainStep = (target - gain) * 0.125f;
        }
        gain += state->gainStep;
        for (int c = 0; c < channels; ++c)
            out[f * channels + c] = in[f * channels + c] * gain;
    }
    // Written back once per block, so QueryAudioMixerDuck sees the values at the end of a block.
    state->envelope.store(envelope, std::memory_order_relaxed);
    state->gain.store(gain, std::memory_order_relaxed);
    return 0;
}

const AudioEffectDefinition& GetAudioMixerEffectDefinition(const char* name)
{
    // Names must match exactly, including case. An unknown name does not fail but yields the last
    // entry, "VUFader".
    for (const AudioEffectDefinition& definition : s_Definitions)
        if (std::strcmp(definition.name, name) == 0)
            return definition;
    return s_Definitions[4];
}
