// The mixer's run-time graph built from its constant: one kit channel group per mixer group under
// a muted "MuteGroup", the faders and effects of every group, the parameter arrays with snapshot
// transitions and weighted blends, exposed overrides, metering and suspension. Everything runs on
// the main thread except the effects' process callbacks (the kit's mixer thread).
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"

#include <cstdint>

class AnimationAllocator;

struct AudioMixerRuntime
{
    struct Effect
    {
        FMOD::DSP* dsp;
        // An effect with a wet level is mixed with its own input: the unit's output connection
        // carries the wet part, a connection from its input straight to its output the dry part.
        FMOD::DSPConnection* wetConnection;
        FMOD::DSPConnection* dryConnection;
        float currentWetLevel;
        float* sendBuffer;
        AudioMixerSendState send;
        AudioMixerDuckState duck;
    };

    const AudioMixerConstant* constant;
    uint32_t groupCount;
    uint32_t effectCount;
    uint32_t parameterCount;
    uint32_t exposedCount;
    uint32_t outputChannels;
    uint32_t bufferLength;
    float sampleRate;
    FMOD::ChannelGroup** groups;
    FMOD::DSP** groupFaders;
    AudioMixerFaderState* embeddedFadeStates;
    AudioMixerFaderState* faderStates;
    int32_t* embeddedFadeEffect;
    Effect* effects;
    float* previousValues;
    float* currentValues;
    float* lastAppliedValues;
    float* targetValues;
    uint8_t* changed;
    float* exposedOverrides;
    float transitionProgress;
    float transitionTime;
    bool blending;
    bool suspended;
    // Set by the first update, which applies every wet level.
    bool applied;
    bool suspendEnabled;
    int currentSnapshot;
    uint8_t* groupMuted;
    FMOD::ChannelGroup* muteGroup;
    float* sendBuffers;
};

// Builds the graph; a snapshot index below 0 selects the first, larger ones the last. Null when
// the constant has no groups or the kit refuses the groups. A mixer that may suspend starts
// suspended when nothing plays into it yet.
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, FMOD::System* system, AnimationAllocator& allocator, int snapshotIndex, bool enableSuspend);
// One frame: transitions, overrides, values to the kit, suspension below the threshold (a linear
// power ratio) after a second with nothing playing; a playing channel wakes the mixer.
void UpdateAudioMixerRuntime(AudioMixerRuntime& runtime, float deltaTime, float suspendThreshold, bool playing = false);
// The current value of every parameter from the transition's progress, then the overrides.
void EvaluateAudioMixerParameters(AudioMixerRuntime& runtime);
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, AnimationAllocator& allocator);

void SetAudioMixerSnapshot(AudioMixerRuntime& runtime, int snapshotIndex, float transitionTime);
// Weights below 0 count as 0; the rest are normalised. Always moves linearly.
void BlendAudioMixerSnapshots(AudioMixerRuntime& runtime, const int* snapshotIndices, const float* weights, int count, float transitionTime);

void SetAudioMixerSuspended(AudioMixerRuntime& runtime, bool suspended);
bool IsAudioMixerSuspended(const AudioMixerRuntime& runtime);
void UpdateAudioMixerEffectBypass(AudioMixerRuntime& runtime);
void SetAudioMixerGroupMuted(AudioMixerRuntime& runtime, int groupIndex, bool muted);
bool ConnectAudioMixerToOutputGroup(AudioMixerRuntime& runtime, FMOD::ChannelGroup* output);

// The group's channel group, "MuteGroup" while the group is muted, null for an unknown GUID.
FMOD::ChannelGroup* GetAudioMixerOutputChannelGroup(const AudioMixerRuntime& runtime, const GUID& guid);
FMOD::ChannelGroup* GetAudioMixerMasterGroup(const AudioMixerRuntime& runtime);

void SetAudioMixerExposedParameter(AudioMixerRuntime& runtime, int index, float value);
void ClearAudioMixerExposedParameter(AudioMixerRuntime& runtime, int index);
float GetAudioMixerExposedParameter(const AudioMixerRuntime& runtime, int index);
void ClearAudioMixerExposedParameters(AudioMixerRuntime& runtime);
bool CopyAudioMixerExposedParametersOut(const AudioMixerRuntime& runtime, float* destination, uint32_t count);
bool CopyAudioMixerExposedParametersIn(AudioMixerRuntime& runtime, const float* source, uint32_t count);
float GetAudioMixerParameterValue(const AudioMixerRuntime& runtime, uint32_t index);

// Levels of a group's fader (or its embedded fade): per channel {peak, rms} then the block
// values; returns the channel count, 0 for an unknown GUID.
int GetAudioMixerGroupLevels(const AudioMixerRuntime& runtime, const GUID& guid, bool fromEmbeddedFade, float out[18]);

// The effect's float-buffer query (a meter the plug-in offers); false for an unknown GUID or an
// effect without one.
bool CallAudioMixerEffectBufferQuery(const AudioMixerRuntime& runtime, const GUID& effectID, const char* name, float* buffer, int count);
// A value the kit's units do not report here: 0.
float GetAudioMixerEffectDSPValue(const AudioMixerRuntime& runtime, const GUID& effectID);

// The value of transition code code at progress t from start to target.
float AudioMixerTransitionValue(uint32_t code, float t, float start, float target);
