// The effect wrapper: a counted descriptor holding the definition and the kit description whose
// callbacks forward to it, and the effect state of each unit made from it.
#include "Modules/Audio/Public/AudioEffectWrapper.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>
#include <new>

struct AudioEffectDescriptor
{
    AudioEffectDefinition definition;
    FMOD_DSP_DESCRIPTION description;
    std::atomic<int32_t> references{1};
};

namespace
{
AudioEffectSharedState s_GlobalAudioState;

void RetainDescriptor(AudioEffectDescriptor* descriptor)
{
    descriptor->references.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseDescriptor(AudioEffectDescriptor* descriptor)
{
    if (descriptor->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    descriptor->~AudioEffectDescriptor();
    KavriFree(descriptor, kMemAudio);
}

// The state from the shared state, before every callback.
void Refresh(AudioEffectState* state)
{
    AudioEffectSharedState& shared = *state->sharedState;
    state->flags = (state->flags & ~(kAudioStatePlaying | kAudioStatePaused)) | (shared.flags.load(std::memory_order_relaxed) & (kAudioStatePlaying | kAudioStatePaused));
    state->currentDSPClock = shared.dspClock.load(std::memory_order_relaxed);
    state->sampleRate = shared.sampleRate.load(std::memory_order_relaxed);
    state->dspBufferSize = shared.dspBufferSize.load(std::memory_order_relaxed);
}

AudioEffectState* StateOf(FMOD_DSP_STATE* dspState)
{
    void* userData = nullptr;
    reinterpret_cast<FMOD::DSP*>(dspState->instance)->getUserData(&userData);
    return static_cast<AudioEffectState*>(userData);
}

// A definition callback that fails makes the unit's call fail as unsupported.
FMOD_RESULT Result(int definitionResult)
{
    return definitionResult == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}

FMOD_RESULT CreateCallback(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    Refresh(state);
    dspState->plugindata = state;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    return definition.create != nullptr ? Result(definition.create(state)) : FMOD_OK;
}

FMOD_RESULT ReleaseCallback(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    reinterpret_cast<FMOD::DSP*>(dspState->instance)->setUserData(nullptr);
    const AudioEffectDefinition& definition = state->descriptor->definition;
    const int released = definition.release != nullptr ? definition.release(state) : 0;
    ReleaseDescriptor(state->descriptor);
    KavriFree(state, kMemAudio);
    return Result(released);
}

FMOD_RESULT ResetCallback(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    return definition.reset != nullptr ? Result(definition.reset(state)) : FMOD_OK;
}

FMOD_RESULT ReadCallback(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    Refresh(state);
    const AudioEffectDefinition& definition = state->descriptor->definition;
    int processed = 0;
    if (definition.process != nullptr)
        processed = definition.process(state, in, out, length, inChannels, outChannels);
    else
        std::memcpy(out, in, sizeof(float) * length * unsigned(outChannels));
    state->previousDSPClock = state->currentDSPClock;
    return Result(processed);
}

FMOD_RESULT SetPositionCallback(FMOD_DSP_STATE* dspState, unsigned int position)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    return definition.setPosition != nullptr ? Result(definition.setPosition(state, position)) : FMOD_OK;
}

FMOD_RESULT SetParameterCallback(FMOD_DSP_STATE* dspState, int index, float value)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    return definition.setFloatParameter != nullptr ? Result(definition.setFloatParameter(state, index, value)) : FMOD_OK;
}

FMOD_RESULT GetParameterCallback(FMOD_DSP_STATE* dspState, int index, float* value, char* valueText)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    return definition.getFloatParameter != nullptr ? Result(definition.getFloatParameter(state, index, value, valueText)) : FMOD_OK;
}
}

const AudioEffectDefinition* AudioEffectDefinitionOf(const AudioEffectDescriptor* descriptor)
{
    return descriptor != nullptr ? &descriptor->definition : nullptr;
}

AudioEffectSharedState& GetGlobalAudioState()
{
    return s_GlobalAudioState;
}

bool AudioEffectWrapper::SetDefinition(const AudioEffectDefinition& definition)
{
    void* memory = KavriMallocAligned(sizeof(AudioEffectDescriptor), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    AudioEffectDescriptor* descriptor = new (memory) AudioEffectDescriptor();
    descriptor->definition = definition;
    // A plug-in's name fills its 32 bytes without a terminator at worst: 31 bytes are kept.
    descriptor->definition.name[sizeof(descriptor->definition.name) - 1] = 0;
    std::memset(&descriptor->description, 0, sizeof(descriptor->description));
    std::memcpy(descriptor->description.name, definition.name, sizeof(descriptor->description.name));
    descriptor->description.name[sizeof(descriptor->description.name) - 1] = 0;
    descriptor->description.create = CreateCallback;
    descriptor->description.release = ReleaseCallback;
    descriptor->description.reset = ResetCallback;
    descriptor->description.read = ReadCallback;
    descriptor->description.setposition = SetPositionCallback;
    descriptor->description.setparameter = SetParameterCallback;
    descriptor->description.getparameter = GetParameterCallback;
    Destroy();
    m_Descriptor = descriptor;
    return true;
}

const AudioEffectDefinition* AudioEffectWrapper::GetDefinition() const
{
    return m_Descriptor != nullptr ? &m_Descriptor->definition : nullptr;
}

FMOD::DSP* AudioEffectWrapper::CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer, void* extra, void** spatializerDataOut)
{
    if (m_Descriptor == nullptr || system == nullptr)
        return nullptr;
    void* memory = KavriMallocAligned(sizeof(AudioEffectState), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(AudioEffectState));
    AudioEffectState* state = static_cast<AudioEffectState*>(memory);
    state->structSize = 80;
    state->effectData = effectData;
    state->sideChainBuffer = sideChainBuffer;
    state->sharedState = &GetGlobalAudioState();
    state->hostVersion = kAudioEffectHostVersion;
    state->extra = extra;
    state->descriptor = m_Descriptor;
    if (m_Descriptor->definition.flags & kAudioEffectSideChainTarget)
        state->flags |= kAudioEffectStateSideChainTarget;
    RetainDescriptor(m_Descriptor);
    // The state travels as the unit's user data from the start, so that its create callback finds it.
    FMOD_DSP_DESCRIPTION description = m_Descriptor->description;
    description.userdata = state;
    description.numparameters = 0;
    FMOD::DSP* dsp = nullptr;
    if (system->createDSP(&description, &dsp) != FMOD_OK || dsp == nullptr)
    {
        ReleaseDescriptor(m_Descriptor);
        KavriFree(state, kMemAudio);
        return nullptr;
    }
    state->dsp = dsp;
    if (spatializerDataOut != nullptr)
        *spatializerDataOut = state->spatializerData;
    return dsp;
}

void AudioEffectWrapper::Destroy()
{
    if (m_Descriptor != nullptr)
        ReleaseDescriptor(m_Descriptor);
    m_Descriptor = nullptr;
}
