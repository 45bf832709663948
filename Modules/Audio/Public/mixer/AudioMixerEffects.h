// The mixer's own effects: "Send", "Receive", "Duck Volume", "EmbeddedFader" and "VUFader". Their
// process callbacks run on the kit's mixer thread and read state records the main thread writes
// with plain stores once per block (a value may arrive one block late).
#pragma once

#include "Modules/Audio/Public/AudioEffectWrapper.h"

#include <atomic>
#include <cstdint>

inline constexpr int kAudioMixerMeterChannels = 8;

// Fader flags.
inline constexpr uint32_t kAudioMixerFaderApplyVolume = 1;
inline constexpr uint32_t kAudioMixerFaderMeter = 2;
inline constexpr uint32_t kAudioMixerFaderAutoSuspend = 4;

// Fields both threads touch are atomics read and written relaxed (a value may arrive one block
// late); the per-channel detector state belongs to the mixer thread alone.
struct AudioMixerFaderState
{
    std::atomic<float> targetVolume;
    float currentVolume;
    float meanSquareCoefficient;
    float peakRelease;
    float holdRelease;
    std::atomic<float> masterLevel;
    int32_t holdLength;
    std::atomic<uint32_t> flags;
    std::atomic<int32_t> suspendCountdown;
    struct Channel
    {
        float peak;
        float peakHold;
        float meanSquare;
        float meanSquareHold;
        int32_t peakHoldCounter;
        int32_t meanSquareHoldCounter;
    } channels[kAudioMixerMeterChannels];
    // Published at the end of each block for the main thread's meters.
    std::atomic<float> channelPeak[kAudioMixerMeterChannels];
    std::atomic<float> channelMeanSquare[kAudioMixerMeterChannels];
    std::atomic<float> blockPeak;
    std::atomic<float> blockPeakHold;
    std::atomic<float> blockMeanSquare;
    std::atomic<float> blockMeanSquareHold;
};

// Coefficients for an output rate; volumes start at 1.
void InitAudioMixerFaderState(AudioMixerFaderState& state, float sampleRate);

// The send's state: its level (linear) and the target's buffer.
struct AudioMixerSendState
{
    std::atomic<float> targetLevel;
    float currentLevel;
    float* buffer;
};

struct AudioMixerDuckState
{
    std::atomic<float> parameters[7];
    std::atomic<float> envelope;
    std::atomic<float> gain;
    float gainStep;
    int32_t counter;
    float sampleRate;
};
void InitAudioMixerDuckState(AudioMixerDuckState& state, float sampleRate);
// Index 0..6; other indices are ignored.
void SetAudioMixerDuckParameter(AudioMixerDuckState& state, int index, float value);
// {10 log10(envelope), 20 log10(gain)}.
void QueryAudioMixerDuck(const AudioMixerDuckState& state, float out[2]);

// The process callbacks (effectData is the state record; the receive and the duck read their
// side-chain buffer).
int ProcessAudioMixerFader(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);
int ProcessAudioMixerSend(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);
int ProcessAudioMixerReceive(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);
int ProcessAudioMixerDuck(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);

// The definitions the runtime makes units from (structure size 100, parameter size 56).
const AudioEffectDefinition& GetAudioMixerEffectDefinition(const char* name);

// dB to linear: -80 dB or below is silence; above, a polynomial 2^x of log2(10) dB / 20.
float AudioMixerDBToLinear(float decibels);
// 1 - (1 - a)^(1/n) with the same fast log2 and exp2.
float AudioMixerSmoothingCoefficient(float a, float n);
