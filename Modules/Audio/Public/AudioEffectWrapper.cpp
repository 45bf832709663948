// The effect wrapper: a counted descriptor holding the definition and the kit description whose
// callbacks forward to it, and the effect state of each unit made from it.
#include "Modules/Audio/Public/AudioEffectWrapper.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

// Shared by a wrapper and the units made from it: one reference for the wrapper and one for each
// living unit. The last to let go frees it, so a unit can outlive its wrapper.
struct AudioEffectDescriptor
{
    AudioEffectDefinition definition;
    FMOD_DSP_DESCRIPTION description;
    // The descriptor's own copies: the plug-in's arrays may go with its library.
    AudioEffectParameterDefinition* parameters = nullptr;
    // The kit's view of the same parameters. Its description texts are the very pointers used in
    // parameters, so they are freed through this array alone.
    FMOD_DSP_PARAMETERDESC* fmodParameters = nullptr;
    // Starts at the reference of the wrapper that makes it.
    std::atomic<int32_t> references{1};
};

namespace
{
// One instance for all units: each state points here, and Refresh copies from it on the way into a
// callback.
AudioEffectSharedState s_GlobalAudioState;

// Relaxed order is enough, since the caller already holds a reference and the descriptor cannot go
// meanwhile.
void RetainDescriptor(AudioEffectDescriptor* descriptor)
{
    descriptor->references.fetch_add(1, std::memory_order_relaxed);
}

// The release that brings the count from 1 to 0 frees everything. Acquire-release order makes the
// other holders' last accesses happen before that.
void ReleaseDescriptor(AudioEffectDescriptor* descriptor)
{
    if (descriptor->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const uint32_t count = descriptor->definition.parameterCount;
    if (descriptor->fmodParameters != nullptr)
    {
        // The array was zeroed when allocated, so after a copy that stopped halfway the texts not
        // reached are null and skipped.
        for (uint32_t i = 0; i < count; ++i)
            if (descriptor->fmodParameters[i].description != nullptr)
                KavriFree(const_cast<char*>(descriptor->fmodParameters[i].description), kMemAudio);
        KavriFree(descriptor->fmodParameters, kMemAudio);
    }
    if (descriptor->parameters != nullptr)
        KavriFree(descriptor->parameters, kMemAudio);
    descriptor->~AudioEffectDescriptor();
    KavriFree(descriptor, kMemAudio);
}

// The state from the shared state, before every callback.
void Refresh(AudioEffectState* state)
{
    AudioEffectSharedState& shared = *state->sharedState;
    // The main thread may set the muted flag meanwhile: the word changes atomically.
    const uint32_t copied = shared.flags.load(std::memory_order_relaxed) & (kAudioStatePlaying | kAudioStatePaused);
    std::atomic_ref<uint32_t> flags(state->flags);
    uint32_t old = flags.load(std::memory_order_relaxed);
    // On failure the exchange reloads old and the new word is built again from it. A muted flag
    // set in between is therefore kept: with muted and playing set and paused copied, the result
    // is muted and paused. A plain store could wipe it out.
    while (!flags.compare_exchange_weak(old, (old & ~(kAudioStatePlaying | kAudioStatePaused)) | copied, std::memory_order_relaxed))
    {
    }
    // Each field is loaded by itself, so the three need not stem from the same update of the
    // shared state.
    state->currentDSPClock = shared.dspClock.load(std::memory_order_relaxed);
    state->sampleRate = shared.sampleRate.load(std::memory_order_relaxed);
    state->dspBufferSize = shared.dspBufferSize.load(std::memory_order_relaxed);
}

// The kit passes the unit in its DSP state, and the unit's user data is the effect state that
// Instantiate put there. The result is null once ReleaseCallback has cleared it, which the
// callbacks answer with an invalid handle.
AudioEffectState* StateOf(FMOD_DSP_STATE* dspState)
{
    void* userData = nullptr;
    reinterpret_cast<FMOD::DSP*>(dspState->instance)->getUserData(&userData);
    return static_cast<AudioEffectState*>(userData);
}

// The parameter definitions and the kit's parameter descriptions, each text copied.
bool CopyParameters(AudioEffectDescriptor& descriptor, const AudioEffectDefinition& definition)
{
    // A null array counts as no parameters, whatever count the definition claims.
    const uint32_t count = definition.parameters != nullptr ? definition.parameterCount : 0;
    // The count is set before anything is allocated because ReleaseDescriptor walks the arrays by
    // it. The pointer copied from the caller's definition is cut at once, so a failure below
    // leaves no link to the caller's array.
    descriptor.definition.parameterCount = count;
    descriptor.definition.parameters = nullptr;
    if (count == 0)
        return true;
    descriptor.fmodParameters = static_cast<FMOD_DSP_PARAMETERDESC*>(KavriMallocAligned(sizeof(FMOD_DSP_PARAMETERDESC) * count, kMemAudio, 16, __FILE__, __LINE__));
    if (descriptor.fmodParameters == nullptr)
        return false;
    // Zeroed so that a failure partway leaves null texts for ReleaseDescriptor to skip.
    std::memset(static_cast<void*>(descriptor.fmodParameters), 0, sizeof(FMOD_DSP_PARAMETERDESC) * count);
    descriptor.parameters = static_cast<AudioEffectParameterDefinition*>(
        KavriMallocAligned(sizeof(AudioEffectParameterDefinition) * count, kMemAudio, 16, __FILE__, __LINE__));
    if (descriptor.parameters == nullptr)
        return false;
    // A bitwise copy: until the loop replaces them, the description pointers still lead to the
    // caller's texts.
    std::memcpy(static_cast<void*>(descriptor.parameters), definition.parameters, sizeof(AudioEffectParameterDefinition) * count);
    for (uint32_t i = 0; i < count; ++i)
    {
        AudioEffectParameterDefinition& source = descriptor.parameters[i];
        // Terminated here first, since both fields go on byte for byte into the kit's description.
        source.name[sizeof(source.name) - 1] = 0;
        source.unit[sizeof(source.unit) - 1] = 0;
        FMOD_DSP_PARAMETERDESC& target = descriptor.fmodParameters[i];
        target.defaultval = source.defaultValue;
        target.min = source.minimum;
        target.max = source.maximum;
        std::memcpy(target.name, source.name, sizeof(target.name));
        std::memcpy(target.label, source.unit, sizeof(target.label));
        // A missing description becomes an empty text of its own, so that later readers get a
        // string and not null.
        const char* text = source.description != nullptr ? source.description : "";
        const size_t length = std::strlen(text);
        char* copy = static_cast<char*>(KavriMallocAligned(length + 1, kMemAudio, 16, __FILE__, __LINE__));
        if (copy == nullptr)
            return false;
        std::memcpy(copy, text, length + 1);
        // Both views share this copy; ReleaseDescriptor frees it once.
        target.description = copy;
        source.description = copy;
    }
    // The arrays are published when all copies have succeeded. Until then the definition shows a
    // null array, while the descriptor already owns the memory for cleanup.
    descriptor.definition.parameters = descriptor.parameters;
    descriptor.description.numparameters = int(count);
    descriptor.description.paramdesc = descriptor.fmodParameters;
    return true;
}

// Two identity matrices, then zeros (the listener and source matrices of a spatializer).
void* NewSpatializerData()
{
    void* memory = KavriMallocAligned(kAudioSpatializerDataSize, kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, kAudioSpatializerDataSize);
    float* matrices = static_cast<float*>(memory);
    // The diagonal of a 4x4 matrix lies 5 floats apart and the second matrix begins 16 in: m = 1,
    // d = 2 gives index 26.
    for (int m = 0; m < 2; ++m)
        for (int d = 0; d < 4; ++d)
            matrices[m * 16 + d * 5] = 1.0f;
    return memory;
}

// A definition callback that fails makes the unit's call fail as unsupported.
FMOD_RESULT Result(int definitionResult)
{
    return definitionResult == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}

// The kit calls this from inside createDSP, before Instantiate has stored the unit in the state,
// so the plug-in's create sees a null dsp there. A failure makes createDSP fail, and Instantiate
// then frees the state.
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

// Ends the life of the state that Instantiate made, together with its spatializer data and its
// reference to the descriptor.
FMOD_RESULT ReleaseCallback(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Cleared first, so that a call arriving later finds no state and not a freed one.
    reinterpret_cast<FMOD::DSP*>(dspState->instance)->setUserData(nullptr);
    const AudioEffectDefinition& definition = state->descriptor->definition;
    // The plug-in's release comes before the freeing because it works on the state. Its result is
    // kept aside and returned at the end: a failing release still gives all memory back.
    const int released = definition.release != nullptr ? definition.release(state) : 0;
    if (state->spatializerData != nullptr)
        KavriFree(state->spatializerData, kMemAudio);
    // This may free the definition, which must not be read after it. The state goes last because
    // the descriptor is reached through it.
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

// Runs on the mixer for each block the unit processes. The refresh has to come first, as the
// side-chain test compares the clock it brings with the one of the last process.
FMOD_RESULT ReadCallback(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    Refresh(state);
    const AudioEffectDefinition& definition = state->descriptor->definition;
    // A side-chain buffer holds what senders wrote since the last block. When the clock moved by
    // more than one block (or back) since then, that data is stale and goes before the process;
    // otherwise it goes after it, ready for the next block's senders.
    const uint32_t flags = std::atomic_ref<uint32_t>(state->flags).load(std::memory_order_relaxed);
    // Null unless the definition is a side-chain target and a buffer was given; a null buffer
    // skips all the clearing below.
    float* sideChain = (flags & kAudioEffectStateSideChainTarget) != 0 ? state->sideChainBuffer : nullptr;
    // One interleaved block of the input: 1024 frames of 2 channels are 8192 bytes. A negative
    // channel count gives 0.
    const size_t sideChainBytes = sizeof(float) * size_t(length) * size_t(inChannels > 0 ? inChannels : 0);
    const bool stale = sideChain != nullptr && AudioEffectSideChainIsStale(state->previousDSPClock, state->currentDSPClock, length);
    if (stale)
        std::memset(sideChain, 0, sideChainBytes);
    int processed = 0;
    if (definition.process != nullptr)
        processed = definition.process(state, in, out, length, inChannels, outChannels);
    else
        std::memcpy(out, in, sizeof(float) * length * unsigned(outChannels));
    // A stale buffer was emptied before the process and is left alone here.
    if (sideChain != nullptr && !stale)
        std::memset(sideChain, 0, sideChainBytes);
    // Moves on with processed blocks alone, so a gap such as a bypass shows as a larger distance
    // at the next block. It is stored even when the process failed.
    state->previousDSPClock = state->currentDSPClock;
    return Result(processed);
}

FMOD_RESULT SetPositionCallback(FMOD_DSP_STATE* dspState, unsigned int position)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->descriptor->definition;
    // A missing callback counts as success, here and in the parameter callbacks below.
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
    // Without a getter the call succeeds and leaves value and text untouched.
    return definition.getFloatParameter != nullptr ? Result(definition.getFloatParameter(state, index, value, valueText)) : FMOD_OK;
}
}

AudioEffectState* GetAudioEffectStateOfUnit(FMOD::DSP* unit)
{
    void* userData = nullptr;
    if (unit == nullptr || unit->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    // Units of the kit's own types carry no state; a wrapped unit's state names the unit.
    AudioEffectState* state = static_cast<AudioEffectState*>(userData);
    // User data may belong to something other than an effect, so both the size mark and the
    // pointer back to the unit have to agree. While the unit is still being created its state
    // names no unit and null is returned.
    return state->structSize == 80 && state->dsp == unit ? state : nullptr;
}

void SetAudioEffectStateFlag(AudioEffectState& state, uint32_t flag, bool on)
{
    // Refresh changes other bits of the same word on the mixer thread, so the flag is set or
    // cleared in one atomic step that keeps them.
    std::atomic_ref<uint32_t> flags(state.flags);
    if (on)
        flags.fetch_or(flag, std::memory_order_relaxed);
    else
        flags.fetch_and(~flag, std::memory_order_relaxed);
}

// True when the plug-in knows the buffer and filled it, which it reports with 0. Bad arguments,
// units without a state and definitions without the callback give false before the plug-in is
// asked.
bool QueryAudioEffectFloatBuffer(FMOD::DSP* unit, const char* name, float* buffer, int count)
{
    AudioEffectState* state = GetAudioEffectStateOfUnit(unit);
    if (state == nullptr || name == nullptr || buffer == nullptr || count <= 0)
        return false;
    const AudioEffectGetFloatBufferCallback query = state->descriptor->definition.getFloatBuffer;
    return query != nullptr && query(state, name, buffer, count) == 0;
}

bool AudioEffectSideChainIsStale(uint64_t previousClock, uint64_t currentClock, unsigned int frames)
{
    // A clock exactly one block on is still fresh: from 1024 to 2048 with 1024 frames. One frame
    // more is stale, and so is a step back; an unmoved clock is not.
    return currentClock < previousClock || currentClock - previousClock > frames;
}

float AudioEffectDisplayScale(const char* unit, float maximum)
{
    // A percentage with a maximum of 1 is stored as a fraction, so 0.5 is shown as 50. With
    // another maximum, such as 1.5, the value is shown as it is.
    return std::strcmp(unit, "%") == 0 && maximum == 1.0f ? 100.0f : 1.0f;
}

float AudioEffectDisplayExponent(const char* unit)
{
    return strcasecmp(unit, "ms") == 0 || strcasecmp(unit, "Hz") == 0 ? 3.0f : 1.0f;
}

const AudioEffectDefinition* AudioEffectDefinitionOf(const AudioEffectDescriptor* descriptor)
{
    return descriptor != nullptr ? &descriptor->definition : nullptr;
}

AudioEffectSharedState& GetGlobalAudioState()
{
    return s_GlobalAudioState;
}

// Builds a complete new descriptor before letting go of the old one, so a failure returns false
// and leaves the wrapper as it was. Units made earlier keep the descriptor they were made with.
bool AudioEffectWrapper::SetDefinition(const AudioEffectDefinition& definition)
{
    void* memory = KavriMallocAligned(sizeof(AudioEffectDescriptor), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    AudioEffectDescriptor* descriptor = new (memory) AudioEffectDescriptor();
    // Copies the whole definition, the callbacks included; CopyParameters then replaces the
    // parameter array with the descriptor's own.
    descriptor->definition = definition;
    // A plug-in's name fills its 32 bytes without a terminator at worst: 31 bytes are kept.
    descriptor->definition.name[sizeof(descriptor->definition.name) - 1] = 0;
    std::memset(&descriptor->description, 0, sizeof(descriptor->description));
    std::memcpy(descriptor->description.name, definition.name, sizeof(descriptor->description.name));
    descriptor->description.name[sizeof(descriptor->description.name) - 1] = 0;
    // The kit sees the same set of forwarding callbacks for each definition; they find the
    // plug-in's own through the state.
    descriptor->description.create = CreateCallback;
    descriptor->description.release = ReleaseCallback;
    descriptor->description.reset = ResetCallback;
    descriptor->description.read = ReadCallback;
    descriptor->description.setposition = SetPositionCallback;
    descriptor->description.setparameter = SetParameterCallback;
    descriptor->description.getparameter = GetParameterCallback;
    if (!CopyParameters(*descriptor, definition))
    {
        // Nobody else holds it yet, so this frees the descriptor along with whatever was copied so
        // far.
        ReleaseDescriptor(descriptor);
        return false;
    }
    // Comes after the last read of the definition passed in, which could belong to the descriptor
    // dropped here.
    Destroy();
    m_Descriptor = descriptor;
    // 0 marks a definition with callbacks; InitWithFMODType puts its type in afterwards.
    m_FMODType = 0;
    return true;
}

// Describes a kit type by making one unit, reading its name, parameters and current values, and
// releasing it again. The result is inverted against SetDefinition: true means failure.
bool AudioEffectWrapper::InitWithFMODType(FMOD::System* system, FMOD_DSP_TYPE type)
{
    AudioEffectDefinition definition{};
    definition.structSize = 100;
    definition.parameterStructSize = 56;
    FMOD::DSP* unit = nullptr;
    bool failed = false;
    // A failure is reported but does not end the call: the wrapper still gets a definition, with
    // an empty name and no parameters, so GetDefinition is not null afterwards.
    if (system == nullptr || system->createDSPByType(type, &unit) != FMOD_OK || unit == nullptr)
    {
        ReportLogEntry(Format("Instantiation of FMOD effect type %d failed", int(type)).c_str(), 0, __FILE__, __LINE__, kLogModeError);
        failed = true;
        unit = nullptr;
    }
    int count = 0;
    char name[32] = {};
    if (unit != nullptr)
    {
        unit->getNumParameters(&count);
        unit->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    }
    // Drops the five characters of the prefix, so "FMOD Echo" is listed as "Echo".
    const char* shown = std::strncmp(name, "FMOD ", 5) == 0 ? name + 5 : name;
    // One byte less than the field is copied; the zeroed definition supplies the terminator.
    std::strncpy(definition.name, shown, sizeof(definition.name) - 1);
    std::vector<AudioEffectParameterDefinition> parameters(size_t(count > 0 ? count : 0));
    // Sized once and not grown, so the c_str pointers taken in the loop stay valid until
    // SetDefinition has copied the texts.
    std::vector<std::string> descriptions(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        AudioEffectParameterDefinition& p = parameters[i];
        char description[256] = {};
        float value = 0.0f;
        // A length of 255 in a zeroed array of 256 leaves the last byte as a terminator.
        unit->getParameterInfo(int(i), p.name, p.unit, description, 255, &p.minimum, &p.maximum);
        // The fresh unit's current value serves as the default, 5000 for the low-pass cutoff for
        // example.
        unit->getParameter(int(i), &value, nullptr, 0);
        p.name[sizeof(p.name) - 1] = 0;
        p.unit[sizeof(p.unit) - 1] = 0;
        // Just the all-lowercase spelling is rewritten for display; the exponent below ignores
        // case anyway.
        if (std::strcmp(p.unit, "hz") == 0)
            std::strcpy(p.unit, "Hz");
        descriptions[i] = description;
        p.description = descriptions[i].c_str();
        p.defaultValue = value;
        p.displayScale = AudioEffectDisplayScale(p.unit, p.maximum);
        p.displayExponent = AudioEffectDisplayExponent(p.unit);
    }
    definition.parameterCount = uint32_t(parameters.size());
    definition.parameters = parameters.empty() ? nullptr : parameters.data();
    if (unit != nullptr)
        unit->release();
    // The copies are the descriptor's; the local arrays end here.
    if (!SetDefinition(definition))
        return true;
    // Must follow SetDefinition, which resets the type to 0. With a type set, Instantiate makes
    // the kit's own unit and the registry's sweep spares the wrapper.
    m_FMODType = int32_t(type);
    return failed;
}

const FMOD_DSP_DESCRIPTION* AudioEffectWrapper::GetDescription() const
{
    return m_Descriptor != nullptr ? &m_Descriptor->description : nullptr;
}

const AudioEffectDefinition* AudioEffectWrapper::GetDefinition() const
{
    return m_Descriptor != nullptr ? &m_Descriptor->definition : nullptr;
}

// Makes a unit in one of two ways: by kit type, or from the descriptor with a state of its own.
// Once createDSP has succeeded the state belongs to the unit and ReleaseCallback frees it; on any
// earlier failure it is freed here and null is returned.
FMOD::DSP* AudioEffectWrapper::Instantiate(FMOD::System* system, void* effectData, float* sideChainBuffer, void* extra, void** spatializerDataOut)
{
    if (system == nullptr)
        return nullptr;
    if (m_FMODType != 0)
    {
        // A kit unit takes none of the other arguments, and spatializerDataOut is not written on
        // this path.
        FMOD::DSP* unit = nullptr;
        return system->createDSPByType(FMOD_DSP_TYPE(m_FMODType), &unit) == FMOD_OK ? unit : nullptr;
    }
    if (m_Descriptor == nullptr)
        return nullptr;
    void* memory = KavriMallocAligned(sizeof(AudioEffectState), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    // Zeroing gives null pointers, no flags and a previous clock of 0 before the known fields are
    // filled in.
    std::memset(memory, 0, sizeof(AudioEffectState));
    AudioEffectState* state = static_cast<AudioEffectState*>(memory);
    state->structSize = 80;
    state->effectData = effectData;
    state->sideChainBuffer = sideChainBuffer;
    state->sharedState = &GetGlobalAudioState();
    state->hostVersion = kAudioEffectHostVersion;
    state->extra = extra;
    state->descriptor = m_Descriptor;
    // The definition's flag is turned into the state's own, which ReadCallback tests for each
    // block.
    if (m_Descriptor->definition.flags & kAudioEffectSideChainTarget)
        state->flags |= kAudioEffectStateSideChainTarget;
    if (m_Descriptor->definition.flags & kAudioEffectSpatializer)
    {
        state->spatializerData = NewSpatializerData();
        if (state->spatializerData == nullptr)
        {
            KavriFree(state, kMemAudio);
            return nullptr;
        }
    }
    // The unit's own reference, taken before createDSP because the create callback already reads
    // the definition through the state.
    RetainDescriptor(m_Descriptor);
    // The state travels as the unit's user data from the start, so that its create callback finds it.
    FMOD_DSP_DESCRIPTION description = m_Descriptor->description;
    // Set in a local copy, so the shared description does not carry the state of one unit into the
    // next.
    description.userdata = state;
    FMOD::DSP* dsp = nullptr;
    if (system->createDSP(&description, &dsp) != FMOD_OK || dsp == nullptr)
    {
        // A unit whose create failed was never released: its state is still ours.
        if (state->spatializerData != nullptr)
            KavriFree(state->spatializerData, kMemAudio);
        // Takes back the unit's reference. The wrapper still holds its own, so the descriptor
        // stays.
        ReleaseDescriptor(m_Descriptor);
        KavriFree(state, kMemAudio);
        return nullptr;
    }
    // From here on GetAudioEffectStateOfUnit recognises the unit.
    state->dsp = dsp;
    // The caller borrows this memory: it is freed when the unit is released.
    if (spatializerDataOut != nullptr)
        *spatializerDataOut = state->spatializerData;
    return dsp;
}

// Gives up the wrapper's reference; living units keep the descriptor through theirs. A second call
// finds null and does nothing.
void AudioEffectWrapper::Destroy()
{
    if (m_Descriptor != nullptr)
        ReleaseDescriptor(m_Descriptor);
    m_Descriptor = nullptr;
    m_FMODType = 0;
}
