// The mixer runtime: graph creation from the constant, the per-frame parameter evaluation and the
// lookups the mixer asks for.
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioEffectRegistry.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// Turns a mixer constant into a connected graph of channel groups and DSP units, then drives it
// frame by frame. Creation builds groups, side-chain buffers, units and dry paths in that order
// and ends with a first update. Snapshot and blend calls set start and target values; an update
// interpolates them into currentValues, lays the exposed overrides on top and passes volumes and
// changed values to the units. Fader, send and duck states live in the runtime's memory and are
// shared with the units, so destruction releases units before freeing arrays. Negative infinity
// marks an exposed parameter without an override.
const float kNotOverridden = -std::numeric_limits<float>::infinity();

// Logs a failed kit call and carries on. It returns nothing, so a caller that needs the created
// object must test the pointer itself.
void ReportKit(FMOD_RESULT result, int line)
{
    if (result != FMOD_OK)
        PrintConsole("FMOD error in %s line %d: code=%s (%d)\n", "AudioMixerRuntime.cpp", line, FMOD_ErrorString(result), int(result));
}

// Gives raw zeroed storage for count elements; no constructor runs, so zero bytes are the starting
// state. A count of 0 gives null, which is fine for loops bounded by the same count because they
// never touch the array.
template<class T>
T* AllocateZeroed(AnimationAllocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, 4);
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

// The wrappers of the mixer's own effects, one per definition for the process's life: units keep
// their own reference to the definition.
FMOD::DSP* MakeBuiltInUnit(FMOD::System* system, const char* name, void* effectData, float* sideChain)
{
    // Slot i belongs to name i in kNames, so both arrays must keep the same length and order.
    static AudioEffectWrapper s_Wrappers[5];
    static const char* const kNames[5] = {"Send", "Receive", "Duck Volume", "EmbeddedFader", "VUFader"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(kNames[i], name) == 0)
        {
            // The definition is fetched on the first request for a name; later units of that name
            // reuse the same wrapper.
            if (!s_Wrappers[i].HasDefinition())
                s_Wrappers[i].SetDefinition(GetAudioMixerEffectDefinition(name));
            return s_Wrappers[i].CreateDSP(system, effectData, sideChain, nullptr, nullptr);
        }
    // An unknown name gives null, which the graph treats as an effect without a unit.
    return nullptr;
}

// Looks a plug-in up by name. Null comes back without an audio manager, for an empty name or for a
// name that is not registered, so callers must test the result.
const AudioEffectDefinition* FindPluginDefinition(const char* name)
{
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr || name[0] == '\0')
        return nullptr;
    // The loaded plug-ins' definitions, through the registry.
    AudioEffectWrapper* registered = FindAudioEffectDefinition(name, nullptr, 0);
    return registered != nullptr ? registered->GetDefinition() : nullptr;
}

// Creates a unit for a plug-in effect and logs an error when the definition is unknown or the unit
// cannot be made. The null result is not fatal: the effect keeps its slot in the runtime, and
// later steps pass over it.
FMOD::DSP* MakePluginUnit(FMOD::System* system, const char* name, float* sideChain)
{
    FMOD::DSP* dsp = nullptr;
    if (const AudioEffectDefinition* definition = FindPluginDefinition(name))
    {
        // The unit keeps its own reference to the definition's copy.
        AudioEffectWrapper wrapper;
        if (wrapper.SetDefinition(*definition))
            dsp = wrapper.CreateDSP(system, nullptr, sideChain, nullptr, nullptr);
    }
    if (dsp == nullptr)
    {
        char message[320];
        // snprintf cuts a very long effect name to fit the buffer and still terminates the string.
        std::snprintf(message, sizeof(message), "Audio effect %s could not be found. Check that the project contains the correct native audio plugin libraries and that the importer settings are set up correctly.", name);
        ErrorString(message);
    }
    return dsp;
}

// Decides which effects own a side-chain block: receives, ducks and plug-ins whose definition
// carries the side-chain flag. Creation asks this twice, once to count blocks and once to hand
// them out, so the answer must be the same both times or the blocks would run past the allocation.
bool IsSideChainTarget(const AudioMixerConstant::EffectConstant& effect, const AudioMixerConstant& constant)
{
    if (effect.type == kAudioMixerEffectReceive || effect.type == kAudioMixerEffectDuckVolume)
        return true;
    if (effect.type < kAudioMixerEffectFirstPlugin)
        return false;
    // Plug-in types are numbered upwards from kAudioMixerEffectFirstPlugin, so the difference is
    // the position of the name in the name buffer: first plus 2 is the name at index 2.
    const AudioEffectDefinition* definition = FindPluginDefinition(AudioMixerNameAt(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize, uint32_t(effect.type - kAudioMixerEffectFirstPlugin)));
    return definition != nullptr && (definition->flags & kAudioEffectSideChainTarget) != 0;
}

// Whether a kit channel plays anywhere under the group (its children included).
// The dry path of an effect whose dry level follows another effect: 10^(v / 20) of that effect's
// stored (linear) wet level v, 0 at -80 or below; 1 without such an effect.
float DryScale(const AudioMixerRuntime& r, const AudioMixerConstant::EffectConstant& effect)
{
    if (effect.prevEffectIndex >= r.effectCount || r.effects[effect.prevEffectIndex].dryConnection == nullptr)
        return 1.0f;
    const float v = r.effects[effect.prevEffectIndex].currentWetLevel;
    return v <= -80.0f ? 0.0f : std::pow(10.0f, v / 20.0f);
}

// Walks the group tree depth first and stops at the first channel that plays and is not paused.
// The depth limit of 64 ends the recursion even if the groups were nested without end.
bool AnythingPlays(FMOD::ChannelGroup* group, int depth)
{
    if (group == nullptr || depth > 64)
        return false;
    int channels = 0;
    group->getNumChannels(&channels);
    for (int i = 0; i < channels; ++i)
    {
        FMOD::Channel* channel = nullptr;
        bool playing = false, paused = false;
        // A channel handle can go stale between the calls, so a failing query just counts the
        // channel as silent.
        if (group->getChannel(i, &channel) == FMOD_OK && channel != nullptr && channel->isPlaying(&playing) == FMOD_OK && playing &&
            channel->getPaused(&paused) == FMOD_OK && !paused)
            return true;
    }
    int children = 0;
    group->getNumGroups(&children);
    for (int i = 0; i < children; ++i)
    {
        FMOD::ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == FMOD_OK && AnythingPlays(child, depth + 1))
            return true;
    }
    return false;
}

// An index outside the parameter array reads as 0, so an absent parameter needs no special case in
// the callers. For a volume in decibels that means unchanged loudness.
float ReadParameter(const AudioMixerRuntime& runtime, uint32_t index)
{
    return index < runtime.parameterCount ? runtime.currentValues[index] : 0.0f;
}

// Fills targetValues from one snapshot. The caller must have checked the index; parameters beyond
// the snapshot's own value count get 0.
void SetTargetsFromSnapshot(AudioMixerRuntime& runtime, int snapshotIndex)
{
    const AudioMixerConstant::SnapshotConstant& snapshot = runtime.constant->snapshots[uint32_t(snapshotIndex)];
    for (uint32_t i = 0; i < runtime.parameterCount; ++i)
        runtime.targetValues[i] = i < snapshot.valueCount ? snapshot.values[i] : 0.0f;
}

// Finds the curve for one parameter: its own entry in the current snapshot if there is one,
// otherwise the snapshot's default. Code 0, linear, applies during a blend or without a valid
// snapshot. The first matching entry wins.
uint32_t TransitionCodeOf(const AudioMixerRuntime& runtime, uint32_t parameter)
{
    if (runtime.blending || !IsAudioMixerSnapshotIndexValid(*runtime.constant, runtime.currentSnapshot))
        return 0;
    const AudioMixerConstant::SnapshotConstant& snapshot = runtime.constant->snapshots[uint32_t(runtime.currentSnapshot)];
    for (uint32_t i = 0; i < snapshot.transitionCount; ++i)
        if (snapshot.transitionIndices[i] == parameter)
            return snapshot.transitionTypes[i];
    return snapshot.defaultTransitionType;
}
}

float AudioMixerTransitionValue(uint32_t code, float t, float start, float target)
{
    // Equal ends return early, which also keeps two equal infinities from producing NaN through
    // their difference, and lets an unknown code still give the right value.
    if (start == target)
        return target;
    switch (code)
    {
        case 0: return start + t * (target - start);
        case 1:
        {
            // The smooth curve is clamped because the cubic turns back outside 0 to 1. At t = 0.25
            // the factor is 0.1875 - 0.03125 = 0.15625, so a move from -80 to 0 stands at -67.5.
            const float c = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            return start + (3.0f * c * c - 2.0f * c * c * c) * (target - start);
        }
        // Squared progress starts slowly: halfway through, a quarter of the distance is covered.
        case 2: return start + t * t * (target - start);
        // The square root starts fast: at a quarter of the time, half of the distance is covered.
        // t must not be negative here.
        case 3: return start + std::sqrt(t) * (target - start);
        // Jumps to the target as soon as there is any real progress, while the next code holds the
        // start until the transition is complete.
        case 4: return t > 1e-9f ? target : start;
        case 5: return t >= 1.0f ? target : start;
        default: return 0.0f;
    }
}

void EvaluateAudioMixerParameters(AudioMixerRuntime& r)
{
    const float t = r.transitionProgress;
    // The same test as in TransitionCodeOf, made once for the whole array: when no parameter can
    // have a curve of its own, the per-parameter search is skipped.
    const bool linear = r.blending || !IsAudioMixerSnapshotIndexValid(*r.constant, r.currentSnapshot) ||
                        (r.constant->snapshots[uint32_t(r.currentSnapshot)].transitionCount == 0 && r.constant->snapshots[uint32_t(r.currentSnapshot)].defaultTransitionType == 0);
    if (linear)
    {
        // Blends and snapshots without their own curves move every parameter linearly (equal
        // finite ends give the target exactly without a test).
        const float* __restrict start = r.previousValues;
        // The restrict promise holds because the three arrays are separate allocations; pointing
        // two of them at the same memory would break it.
        const float* __restrict target = r.targetValues;
        float* __restrict current = r.currentValues;
        for (uint32_t i = 0; i < r.parameterCount; ++i)
            current[i] = start[i] + t * (target[i] - start[i]);
    }
    else
        for (uint32_t i = 0; i < r.parameterCount; ++i)
            r.currentValues[i] = AudioMixerTransitionValue(TransitionCodeOf(r, i), t, r.previousValues[i], r.targetValues[i]);
    // Overrides go in after the interpolation so that they win over any snapshot. They change
    // currentValues but not the start or target arrays, so clearing one lets the next evaluation
    // return to the snapshot's value.
    for (uint32_t e = 0; e < r.exposedCount; ++e)
    {
        const uint32_t index = r.constant->exposedParameterIndices[e];
        if (r.exposedOverrides[e] != kNotOverridden && index < r.parameterCount)
            r.currentValues[index] = r.exposedOverrides[e];
    }
}

AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, FMOD::System* system, AnimationAllocator& allocator, int snapshotIndex, bool enableSuspend)
{
    // Group 0 is used as the master throughout, so a constant without groups cannot give a usable
    // runtime.
    if (system == nullptr || constant.groupCount == 0 || constant.groups.IsNull() || constant.groupGUIDs.IsNull())
        return nullptr;
    AudioMixerRuntime* runtime = AllocateZeroed<AudioMixerRuntime>(allocator, 1);
    if (runtime == nullptr)
        return nullptr;
    AudioMixerRuntime& r = *runtime;
    r.constant = &constant;
    r.groupCount = constant.groupCount;
    r.effectCount = constant.effects.IsNull() ? 0 : constant.effectCount;
    r.parameterCount = constant.GetParameterCount();
    r.exposedCount = constant.exposedParameterNames.IsNull() ? 0 : constant.exposedParameterCount;
    r.groups = AllocateZeroed<FMOD::ChannelGroup*>(allocator, r.groupCount);
    r.groupFaders = AllocateZeroed<FMOD::DSP*>(allocator, r.groupCount);
    r.embeddedFadeStates = AllocateZeroed<AudioMixerFaderState>(allocator, r.groupCount);
    r.faderStates = AllocateZeroed<AudioMixerFaderState>(allocator, r.groupCount);
    r.embeddedFadeEffect = AllocateZeroed<int32_t>(allocator, r.groupCount);
    r.groupMuted = AllocateZeroed<uint8_t>(allocator, r.groupCount);
    r.effects = AllocateZeroed<AudioMixerRuntime::Effect>(allocator, r.effectCount);
    r.previousValues = AllocateZeroed<float>(allocator, r.parameterCount);
    r.currentValues = AllocateZeroed<float>(allocator, r.parameterCount);
    r.lastAppliedValues = AllocateZeroed<float>(allocator, r.parameterCount);
    r.targetValues = AllocateZeroed<float>(allocator, r.parameterCount);
    r.changed = AllocateZeroed<uint8_t>(allocator, r.parameterCount);
    r.exposedOverrides = AllocateZeroed<float>(allocator, r.exposedCount);
    r.transitionProgress = 1.0f;
    // Negative infinity differs from any ordinary value, so the first update sees every such
    // parameter as changed and sends it to the kit.
    for (uint32_t i = 0; i < r.parameterCount; ++i)
        r.lastAppliedValues[i] = kNotOverridden;
    for (uint32_t i = 0; i < r.exposedCount; ++i)
        r.exposedOverrides[i] = kNotOverridden;
    // 0 is a valid effect index, so the zeroed memory cannot stand for "no embedded fade" and -1
    // is used instead.
    for (uint32_t g = 0; g < r.groupCount; ++g)
        r.embeddedFadeEffect[g] = -1;

    ReportKit(system->createChannelGroup("MuteGroup", &r.muteGroup), __LINE__);
    if (r.muteGroup != nullptr)
        r.muteGroup->setMute(true);

    int rate = 0, channels = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int maxInput = 0, bits = 0;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    system->getSoftwareFormat(&rate, &format, &channels, &maxInput, &resampler, &bits);
    // The fallbacks for rate, channel count and block length keep the later sizes and the suspend
    // countdown above zero if the kit reports nothing.
    r.sampleRate = float(rate > 0 ? rate : 48000);
    r.outputChannels = uint32_t(channels > 0 ? channels : 8);
    unsigned int length = 0;
    int buffers = 0;
    system->getDSPBufferSize(&length, &buffers);
    r.bufferLength = length != 0 ? length : 1024;

    for (uint32_t g = 0; g < r.groupCount; ++g)
    {
        InitAudioMixerFaderState(r.faderStates[g], r.sampleRate);
        // Of the groups' own faders just the master's is told to meter, while the embedded fade
        // states of all groups meter as well as apply volume.
        r.faderStates[g].flags.store(kAudioMixerFaderApplyVolume | (g == 0 ? kAudioMixerFaderMeter : 0), std::memory_order_relaxed);
        InitAudioMixerFaderState(r.embeddedFadeStates[g], r.sampleRate);
        r.embeddedFadeStates[g].flags.store(kAudioMixerFaderApplyVolume | kAudioMixerFaderMeter, std::memory_order_relaxed);
        const char* name = AudioMixerNameAt(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, g);
        ReportKit(system->createChannelGroup(name, &r.groups[g]), __LINE__);
        if (r.groups[g] == nullptr)
        {
            // Tearing down a half-built runtime works because the memory was zeroed: groups,
            // faders and effects not yet created are null and are skipped.
            DestroyAudioMixerRuntime(runtime, allocator);
            return nullptr;
        }
    }
    r.suspendEnabled = enableSuspend;
    if (enableSuspend)
        r.faderStates[0].flags.fetch_or(kAudioMixerFaderAutoSuspend, std::memory_order_relaxed);
    // The master starts under the muted group, so the mixer stays silent until
    // ConnectAudioMixerToOutputGroup puts it under an output.
    if (r.muteGroup != nullptr)
        ReportKit(r.muteGroup->addGroup(r.groups[0]), __LINE__);
    for (uint32_t g = 1; g < r.groupCount; ++g)
    {
        // Groups come parent first; a parent that does not precede its child (a loop or a
        // dangling index in loaded data) hangs the group under the master instead.
        const int32_t parent = constant.groups[g].parentConstantIndex;
        // With parent -1, or parent 5 for group 3, the group goes under group 0; parent 1 for
        // group 3 is accepted, since group 1 comes earlier.
        const uint32_t under = parent >= 0 && uint32_t(parent) < g ? uint32_t(parent) : 0;
        ReportKit(r.groups[under]->addGroup(r.groups[g]), __LINE__);
    }

    // Side-chain buffers: one block per receive and duck, in effect order.
    uint32_t targets = 0;
    for (uint32_t e = 0; e < r.effectCount; ++e)
        targets += IsSideChainTarget(constant.effects[e], constant) ? 1 : 0;
    // A block holds one kit buffer for all output channels. With 2 channels and 1024 samples it is
    // 2048 floats, so the third target's block starts at float 4096.
    const size_t block = size_t(r.outputChannels) * r.bufferLength;
    r.sendBuffers = AllocateZeroed<float>(allocator, block * targets);
    uint32_t nextBuffer = 0;
    // All buffers are assigned before any unit is made, because a send may come earlier in the
    // list than the receive or duck it feeds.
    for (uint32_t e = 0; e < r.effectCount; ++e)
        if (IsSideChainTarget(constant.effects[e], constant) && r.sendBuffers != nullptr)
            r.effects[e].sendBuffer = r.sendBuffers + block * nextBuffer++;

    for (uint32_t e = 0; e < r.effectCount; ++e)
    {
        const AudioMixerConstant::EffectConstant& effect = constant.effects[e];
        AudioMixerRuntime::Effect& unit = r.effects[e];
        // An effect with a bad group index keeps a null unit, and the later loops test for that
        // before using it.
        if (effect.groupConstantIndex >= r.groupCount)
            continue;
        FMOD::ChannelGroup* group = r.groups[effect.groupConstantIndex];
        InitAudioMixerDuckState(unit.duck, r.sampleRate);
        switch (effect.type)
        {
            case kAudioMixerEffectEmbeddedFade:
                // The unit gets a pointer into the runtime's state array, so the array must stay
                // in place for as long as the unit exists.
                unit.dsp = MakeBuiltInUnit(system, "EmbeddedFader", &r.embeddedFadeStates[effect.groupConstantIndex], nullptr);
                r.embeddedFadeEffect[effect.groupConstantIndex] = int32_t(e);
                break;
            case kAudioMixerEffectSend:
                // A send is made just when its target owns a side-chain block; it then shares that
                // block with the target. Otherwise it has nowhere to write and gets no unit.
                if (effect.sendTargetEffectIndex < r.effectCount && r.effects[effect.sendTargetEffectIndex].sendBuffer != nullptr)
                {
                    unit.send.buffer = r.effects[effect.sendTargetEffectIndex].sendBuffer;
                    unit.dsp = MakeBuiltInUnit(system, "Send", &unit.send, nullptr);
                }
                break;
            case kAudioMixerEffectReceive:
                unit.dsp = MakeBuiltInUnit(system, "Receive", nullptr, unit.sendBuffer);
                break;
            case kAudioMixerEffectDuckVolume:
                unit.dsp = MakeBuiltInUnit(system, "Duck Volume", &unit.duck, unit.sendBuffer);
                break;
            default:
                // Types from 1 up to the first plug-in number are the kit's own DSP type values
                // and are passed straight through; higher ones are looked up by name, and whatever
                // remains gets a plain mixer unit.
                if (effect.type >= 1 && effect.type < kAudioMixerEffectFirstPlugin)
                    ReportKit(system->createDSPByType(FMOD_DSP_TYPE(effect.type), &unit.dsp), __LINE__);
                else if (effect.type >= kAudioMixerEffectFirstPlugin)
                    unit.dsp = MakePluginUnit(system, AudioMixerNameAt(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize, uint32_t(effect.type - kAudioMixerEffectFirstPlugin)), unit.sendBuffer);
                else
                    ReportKit(system->createDSPByType(FMOD_DSP_TYPE_MIXER, &unit.dsp), __LINE__);
                break;
        }
        if (unit.dsp != nullptr)
            ReportKit(group->addDSP(unit.dsp, nullptr), __LINE__);
    }
    // Every group without an embedded fade, and the master always, meters and fades through its
    // own "VUFader", the head of its chain.
    for (uint32_t g = 0; g < r.groupCount; ++g)
        if (g == 0 || r.embeddedFadeEffect[g] < 0)
        {
            r.groupFaders[g] = MakeBuiltInUnit(system, "VUFader", &r.faderStates[g], nullptr);
            if (r.groupFaders[g] != nullptr)
                ReportKit(r.groups[g]->addDSP(r.groupFaders[g], nullptr), __LINE__);
        }

    // Effects with a wet level get a dry path beside them, from their input to their output.
    for (uint32_t e = 0; e < r.effectCount; ++e)
    {
        const AudioMixerConstant::EffectConstant& effect = constant.effects[e];
        AudioMixerRuntime::Effect& unit = r.effects[e];
        // A unit starts fully wet, so an effect without a wet parameter stays at 1 and is not
        // bypassed for silence.
        unit.currentWetLevel = unit.dsp != nullptr ? 1.0f : 0.0f;
        // A send passes its level through its own state, and receives and ducks take their extra
        // signal from the side chain, so none of these gets a parallel dry connection.
        if (unit.dsp == nullptr || effect.wetMixLevelIndex >= r.parameterCount || effect.type == kAudioMixerEffectSend
            || effect.type == kAudioMixerEffectReceive || effect.type == kAudioMixerEffectDuckVolume)
            continue;
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        if (unit.dsp->getInput(0, &input, nullptr) != FMOD_OK || input == nullptr
            || unit.dsp->getOutput(0, &output, &unit.wetConnection) != FMOD_OK || output == nullptr)
        {
            // getOutput may have filled in the connection before the test failed; clearing it
            // keeps the update from setting a mix without a dry partner.
            unit.wetConnection = nullptr;
            continue;
        }
        ReportKit(output->addInput(input, &unit.dryConnection), __LINE__);
    }

    if (constant.snapshotCount != 0 && !constant.snapshots.IsNull())
    {
        // With 3 snapshots, -1 becomes 0 and 7 becomes 2.
        const int index = snapshotIndex < 0 ? 0 : (uint32_t(snapshotIndex) >= constant.snapshotCount ? int(constant.snapshotCount) - 1 : snapshotIndex);
        SetAudioMixerSnapshot(r, index, 0.0f);
    }
    UpdateAudioMixerEffectBypass(r);
    // Zero elapsed time applies the starting values at once. With a threshold this high, it is in
    // practice a playing channel that keeps a new mixer awake.
    UpdateAudioMixerRuntime(r, 0.0f, 10000.0f, AnythingPlays(r.groups[0], 0));
    return runtime;
}

// Runs one frame in a fixed order: advance the transition, evaluate, mark changes, push volumes,
// pitches and effect values, refresh bypass, then decide on suspension. The change marks must be
// made after evaluation and before the pushes that read them.
void UpdateAudioMixerRuntime(AudioMixerRuntime& r, float deltaTime, float suspendThreshold, bool playing)
{
    // The first update after a build applies every wet level, changed or not.
    const bool firstApply = r.lastAppliedValues != nullptr && !r.applied;
    r.applied = true;
    bool bypassChanged = false;
    if (r.transitionProgress < 1.0f)
    {
        // Progress is a fraction of the whole transition: a frame of 0.1 s in a 0.5 s transition
        // adds 0.2. A duration of 0 or less finishes at once, which also avoids the division.
        r.transitionProgress = r.transitionTime > 0.0f ? r.transitionProgress + deltaTime / r.transitionTime : 1.0f;
        if (r.transitionProgress > 1.0f)
            r.transitionProgress = 1.0f;
    }
    EvaluateAudioMixerParameters(r);
    for (uint32_t i = 0; i < r.parameterCount; ++i)
    {
        // The comparison is exact, so even a tiny movement during a transition is passed on, while
        // a settled value costs no kit call.
        r.changed[i] = r.currentValues[i] != r.lastAppliedValues[i];
        r.lastAppliedValues[i] = r.currentValues[i];
    }

    for (uint32_t g = 0; g < r.groupCount; ++g)
    {
        const AudioMixerConstant::GroupConstant& group = r.constant->groups[g];
        const float volume = AudioMixerDBToLinear(ReadParameter(r, group.volumeIndex));
        // The volume goes to whichever fader carries the group: the embedded fade if it has one,
        // otherwise the group's own. The store is atomic because the audio callback reads this
        // state on another thread.
        if (r.embeddedFadeEffect[g] >= 0)
            r.embeddedFadeStates[g].targetVolume.store(volume, std::memory_order_relaxed);
        else
            r.faderStates[g].targetVolume.store(volume, std::memory_order_relaxed);
        if (group.pitchIndex < r.parameterCount && r.changed[group.pitchIndex])
            ReportKit(r.groups[g]->setPitch(r.currentValues[group.pitchIndex]), __LINE__);
    }
    for (uint32_t e = 0; e < r.effectCount; ++e)
    {
        const AudioMixerConstant::EffectConstant& effect = r.constant->effects[e];
        AudioMixerRuntime::Effect& unit = r.effects[e];
        if (unit.dsp == nullptr)
            continue;
        if (effect.wetMixLevelIndex < r.parameterCount && (r.changed[effect.wetMixLevelIndex] || firstApply))
        {
            const float wet = AudioMixerDBToLinear(r.currentValues[effect.wetMixLevelIndex]);
            // Going from 1 to 0.5 leaves the bypass state alone; going from 0.5 to 0, or back up
            // from 0, changes what bypass should be.
            const bool crossedZero = (wet == 0.0f) != (unit.currentWetLevel == 0.0f);
            unit.currentWetLevel = wet;
            unit.send.targetLevel.store(wet, std::memory_order_relaxed);
            if (unit.wetConnection != nullptr)
                ReportKit(unit.wetConnection->setMix(wet), __LINE__);
            // The dry part fills up what the wet part leaves: a wet level of 0.25 gives 0.75
            // before the scale is applied.
            if (unit.dryConnection != nullptr)
                ReportKit(unit.dryConnection->setMix((1.0f - wet) * DryScale(r, effect)), __LINE__);
            if (crossedZero)
                bypassChanged = true;
        }
        // The position p in the index list is also the parameter number inside the unit, so the
        // list's order must match the unit's parameters.
        for (uint32_t p = 0; p < effect.parameterIndexCount && !effect.parameterIndices.IsNull(); ++p)
        {
            const uint32_t index = effect.parameterIndices[p];
            if (index >= r.parameterCount || !r.changed[index])
                continue;
            if (effect.type == kAudioMixerEffectDuckVolume)
                SetAudioMixerDuckParameter(unit.duck, int(p), r.currentValues[index]);
            else if (effect.type >= 1)
            {
                // Kit units and plug-ins alike; a parameter the unit does not have is no error.
                const FMOD_RESULT result = unit.dsp->setParameter(int(p), r.currentValues[index]);
                if (result != FMOD_OK && result != FMOD_ERR_INVALID_PARAM)
                    ReportKit(result, __LINE__);
            }
        }
    }

    // Done once after the loop, when all wet levels are up to date, rather than for each effect
    // that crossed zero.
    if (bypassChanged)
        UpdateAudioMixerEffectBypass(r);

    // Suspension: a master that stays below the threshold with nothing playing for a second
    // stops processing; anything playing wakes it.
    if (!r.suspendEnabled || r.groups[0] == nullptr)
        return;
    // The group tree is searched just when the caller has not already reported something playing.
    playing = playing || AnythingPlays(r.groups[0], 0);
    AudioMixerFaderState& master = r.faderStates[0];
    if (playing || master.masterLevel.load(std::memory_order_relaxed) > suspendThreshold)
    {
        // The countdown is in samples, so the sample rate stands for one second. Any activity
        // starts that second afresh.
        master.suspendCountdown.store(int32_t(r.sampleRate), std::memory_order_relaxed);
        if (r.suspended)
            SetAudioMixerSuspended(r, false);
    }
    else if (master.suspendCountdown.load(std::memory_order_relaxed) <= 0 && !r.suspended)
        SetAudioMixerSuspended(r, true);
}

// Releases units first, then groups, then memory, because the units work on states and buffers
// inside the arrays. Null is accepted, and so is a runtime whose creation stopped halfway.
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, AnimationAllocator& allocator)
{
    if (runtime == nullptr)
        return;
    AudioMixerRuntime& r = *runtime;
    for (uint32_t e = 0; e < r.effectCount && r.effects != nullptr; ++e)
        if (r.effects[e].dsp != nullptr)
            r.effects[e].dsp->release();
    for (uint32_t g = 0; g < r.groupCount; ++g)
    {
        if (r.groupFaders != nullptr && r.groupFaders[g] != nullptr)
            r.groupFaders[g]->release();
    }
    // Groups come parent first, so walking backwards releases children before their parents. The
    // decrement inside the test lets the unsigned counter reach 0 without wrapping round.
    for (uint32_t g = r.groupCount; g-- > 0;)
        if (r.groups != nullptr && r.groups[g] != nullptr)
            r.groups[g]->release();
    if (r.muteGroup != nullptr)
        r.muteGroup->release();
    void* arrays[] = {r.groups, r.groupFaders, r.embeddedFadeStates, r.faderStates, r.embeddedFadeEffect, r.groupMuted, r.effects, r.previousValues,
                      r.currentValues, r.lastAppliedValues, r.targetValues, r.changed, r.exposedOverrides, r.sendBuffers};
    // The runtime itself must go last, since r and the array pointers were read from it.
    for (void* array : arrays)
        allocator.Deallocate(array);
    allocator.Deallocate(runtime);
}

// Starts a move to one snapshot. An invalid index leaves everything as it was, including a
// transition in progress.
void SetAudioMixerSnapshot(AudioMixerRuntime& r, int snapshotIndex, float transitionTime)
{
    if (!IsAudioMixerSnapshotIndexValid(*r.constant, snapshotIndex))
        return;
    // The current values become the new start, so a change in the middle of another transition
    // continues from where the parameters stand instead of jumping.
    std::memcpy(r.previousValues, r.currentValues, sizeof(float) * r.parameterCount);
    SetTargetsFromSnapshot(r, snapshotIndex);
    r.currentSnapshot = snapshotIndex;
    r.blending = false;
    r.transitionTime = transitionTime;
    r.transitionProgress = transitionTime > 0.0f ? 0.0f : 1.0f;
    // An immediate change writes the bare snapshot values; exposed overrides come back in at the
    // next evaluation.
    if (transitionTime <= 0.0f)
        std::memcpy(r.currentValues, r.targetValues, sizeof(float) * r.parameterCount);
}

// Starts a move to a weighted mixture of snapshots. Targets are built up from 0, so if no weight
// is positive they all stay 0.
void BlendAudioMixerSnapshots(AudioMixerRuntime& r, const int* snapshotIndices, const float* weights, int count, float transitionTime)
{
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
        total += weights[i] > 0.0f ? weights[i] : 0.0f;
    std::memcpy(r.previousValues, r.currentValues, sizeof(float) * r.parameterCount);
    for (uint32_t p = 0; p < r.parameterCount; ++p)
        r.targetValues[p] = 0.0f;
    for (int i = 0; i < count && total > 0.0f; ++i)
    {
        if (!IsAudioMixerSnapshotIndexValid(*r.constant, snapshotIndices[i]) || !(weights[i] > 0.0f))
            continue;
        // Weights 1 and 3 become 0.25 and 0.75; a parameter at -80 in the first snapshot and 0 in
        // the second then gets the target -20.
        const float weight = weights[i] / total;
        const AudioMixerConstant::SnapshotConstant& snapshot = r.constant->snapshots[uint32_t(snapshotIndices[i])];
        for (uint32_t p = 0; p < r.parameterCount && p < snapshot.valueCount; ++p)
            r.targetValues[p] += weight * snapshot.values[p];
    }
    // This flag makes the evaluation linear and ignores the curves of currentSnapshot, which a
    // blend leaves unchanged. SetAudioMixerSnapshot clears it.
    r.blending = true;
    r.transitionTime = transitionTime;
    r.transitionProgress = transitionTime > 0.0f ? 0.0f : 1.0f;
    if (transitionTime <= 0.0f)
        std::memcpy(r.currentValues, r.targetValues, sizeof(float) * r.parameterCount);
}

void SetAudioMixerSuspended(AudioMixerRuntime& r, bool suspended)
{
    r.suspended = suspended;
    // A woken mixer stays awake a second, so that a channel about to start finds it running.
    if (!suspended)
        r.faderStates[0].suspendCountdown.store(int32_t(r.sampleRate), std::memory_order_relaxed);
    FMOD::DSP* head = nullptr;
    // Switching the master's head unit off stops the processing of everything that feeds it, so
    // one call is enough for the whole mixer.
    if (r.groups[0] != nullptr && r.groups[0]->getDSPHead(&head) == FMOD_OK && head != nullptr)
        head->setActive(!suspended);
}

// Asks the kit for the real state of the master's head unit rather than trusting the suspended
// flag. A missing head reads as awake, a failed query as suspended.
bool IsAudioMixerSuspended(const AudioMixerRuntime& r)
{
    FMOD::DSP* head = nullptr;
    if (r.groups[0] == nullptr || r.groups[0]->getDSPHead(&head) != FMOD_OK || head == nullptr)
        return false;
    bool active = false;
    return head->getActive(&active) != FMOD_OK || !active;
}

// Works out the bypass state of every unit from its wet level and the switches in the constant. It
// must run again whenever a wet level reaches or leaves 0.
void UpdateAudioMixerEffectBypass(AudioMixerRuntime& r)
{
    for (uint32_t e = 0; e < r.effectCount; ++e)
    {
        const AudioMixerConstant::EffectConstant& effect = r.constant->effects[e];
        if (r.effects[e].dsp == nullptr || effect.groupConstantIndex >= r.groupCount)
            continue;
        // Kit units and plug-ins obey the bypass switches, the mixer's own effects keep running;
        // at a wet level of 0 kit units, plug-ins and sends stand aside (the dry path carries on).
        bool bypass = false;
        if (r.effects[e].currentWetLevel != 0.0f)
            bypass = effect.type >= 1 && (effect.bypass || r.constant->groups[effect.groupConstantIndex].bypassEffects);
        else
            bypass = effect.type >= 1 || effect.type == kAudioMixerEffectSend;
        bool current = false;
        // The switch is set just when it differs, or when the kit could not tell its present
        // state.
        if (r.effects[e].dsp->getBypass(&current) != FMOD_OK || current != bypass)
            r.effects[e].dsp->setBypass(bypass);
    }
}

// Records the mute and passes it to the group's own effects; child groups are not touched. The
// recorded flag makes GetAudioMixerOutputChannelGroup hand out the muted group instead, so it
// matters to whoever asks for an output after this call.
void SetAudioMixerGroupMuted(AudioMixerRuntime& r, int groupIndex, bool muted)
{
    if (groupIndex < 0 || uint32_t(groupIndex) >= r.groupCount)
        return;
    r.groupMuted[groupIndex] = muted ? 1 : 0;
    // Effects of the group hear of it through their state (plug-ins may go quiet or idle).
    for (uint32_t e = 0; e < r.effectCount; ++e)
        if (r.constant->effects[e].groupConstantIndex == uint32_t(groupIndex))
            if (AudioEffectState* state = GetAudioEffectStateOfUnit(r.effects[e].dsp))
                SetAudioEffectStateFlag(*state, kAudioEffectStateMuted, muted);
}

bool CallAudioMixerEffectBufferQuery(const AudioMixerRuntime& r, const GUID& effectID, const char* name, float* buffer, int count)
{
    const int index = FindAudioMixerEffectIndex(*r.constant, effectID);
    // The index is tested for -1 first, because the cast to unsigned would otherwise turn it into
    // a huge number.
    return index >= 0 && uint32_t(index) < r.effectCount && QueryAudioEffectFloatBuffer(r.effects[index].dsp, name, buffer, count);
}

float GetAudioMixerEffectDSPValue(const AudioMixerRuntime& r, const GUID& effectID)
{
    (void)r;
    (void)effectID;
    return 0.0f;
}

// Moves the master from the muted group to the given output, which is what makes the mixer
// audible. False means there was no output or the kit refused.
bool ConnectAudioMixerToOutputGroup(AudioMixerRuntime& r, FMOD::ChannelGroup* output)
{
    if (output == nullptr || r.groups[0] == nullptr)
        return false;
    return output->addGroup(r.groups[0]) == FMOD_OK;
}

FMOD::ChannelGroup* GetAudioMixerOutputChannelGroup(const AudioMixerRuntime& r, const GUID& guid)
{
    const int index = FindAudioMixerGroupIndex(*r.constant, guid);
    if (index < 0)
        return nullptr;
    return r.groupMuted[index] ? r.muteGroup : r.groups[index];
}

FMOD::ChannelGroup* GetAudioMixerMasterGroup(const AudioMixerRuntime& r)
{
    return r.groups[0];
}

// Stores the override; it reaches the kit at the next update. Negative infinity cannot be used as
// a value, since it reads as "no override". An index out of range is ignored.
void SetAudioMixerExposedParameter(AudioMixerRuntime& r, int index, float value)
{
    if (index >= 0 && uint32_t(index) < r.exposedCount)
        r.exposedOverrides[index] = value;
}

void ClearAudioMixerExposedParameter(AudioMixerRuntime& r, int index)
{
    if (index >= 0 && uint32_t(index) < r.exposedCount)
        r.exposedOverrides[index] = kNotOverridden;
}

// An override is returned as soon as it is set, even before an update. Without one the answer is
// the last evaluated value, so just after a clear it can still be the old override until the next
// evaluation.
float GetAudioMixerExposedParameter(const AudioMixerRuntime& r, int index)
{
    if (index < 0 || uint32_t(index) >= r.exposedCount)
        return 0.0f;
    if (r.exposedOverrides[index] != kNotOverridden)
        return r.exposedOverrides[index];
    return ReadParameter(r, r.constant->exposedParameterIndices[uint32_t(index)]);
}

void ClearAudioMixerExposedParameters(AudioMixerRuntime& r)
{
    for (uint32_t i = 0; i < r.exposedCount; ++i)
        r.exposedOverrides[i] = kNotOverridden;
}

// Copies the raw override array, markers for unset entries included, so that copying it back in
// restores which parameters were overridden as well as their values. The count must match exactly;
// on a mismatch nothing is written.
bool CopyAudioMixerExposedParametersOut(const AudioMixerRuntime& r, float* destination, uint32_t count)
{
    if (count != r.exposedCount)
        return false;
    if (count != 0)
        std::memcpy(destination, r.exposedOverrides, sizeof(float) * count);
    return true;
}

// Replaces all overrides at once; entries holding negative infinity clear theirs. The new values
// take effect at the next evaluation.
bool CopyAudioMixerExposedParametersIn(AudioMixerRuntime& r, const float* source, uint32_t count)
{
    if (count != r.exposedCount)
        return false;
    if (count != 0)
        std::memcpy(r.exposedOverrides, source, sizeof(float) * count);
    return true;
}

float GetAudioMixerParameterValue(const AudioMixerRuntime& r, uint32_t index)
{
    return ReadParameter(r, index);
}

// Reads the levels the audio callback left in a fader state. The values are loaded one by one, so
// they may come from neighbouring blocks.
int GetAudioMixerGroupLevels(const AudioMixerRuntime& r, const GUID& guid, bool fromEmbeddedFade, float out[18])
{
    const int index = FindAudioMixerGroupIndex(*r.constant, guid);
    if (index < 0)
        return 0;
    const AudioMixerFaderState& state = fromEmbeddedFade ? r.embeddedFadeStates[index] : r.faderStates[index];
    const int channels = int(r.outputChannels < uint32_t(kAudioMixerMeterChannels) ? r.outputChannels : uint32_t(kAudioMixerMeterChannels));
    for (int c = 0; c < channels; ++c)
    {
        // Channel c fills slots 2c and 2c + 1. With 2 channels, slots 0 to 3 are written and 4 to
        // 15 keep what the caller had there; the block values sit at 16 and 17 whatever the
        // channel count.
        out[c * 2] = state.channelPeak[c].load(std::memory_order_relaxed);
        // The state keeps the mean of the squares, so the root is taken here: 0.25 gives an rms of
        // 0.5.
        out[c * 2 + 1] = std::sqrt(state.channelMeanSquare[c].load(std::memory_order_relaxed));
    }
    out[16] = state.blockPeak.load(std::memory_order_relaxed);
    out[17] = std::sqrt(state.blockMeanSquare.load(std::memory_order_relaxed));
    return channels;
}
