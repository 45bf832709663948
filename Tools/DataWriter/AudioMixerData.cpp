// The data writer's mixer constants from plain descriptions.
#include "Tools/DataWriter/AudioMixerData.h"

#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstring>
#include <new>

namespace
{
// Returns null for a count of zero as well as when the allocator refuses, so null alone does not
// mean failure. T() value-initialises each element, which leaves number arrays at zero; the
// snapshot values below rely on that.
template<class T>
T* NewArray(AnimationAllocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, 4));
    if (elements != nullptr)
        for (size_t i = 0; i < count; ++i)
            new (elements + i) T();
    return elements;
}

// Packs the names end to end, each with its terminator, and sets size to the total: "Music" and
// "SFX" take 6 + 4 = 10 bytes. An empty name still takes one byte, so a name's position keeps
// matching its index.
char* NameBuffer(AnimationAllocator& allocator, const std::vector<std::string>& names, uint32_t& size)
{
    size = 0;
    for (const std::string& name : names)
        size += uint32_t(name.size() + 1);
    char* buffer = NewArray<char>(allocator, size);
    if (buffer == nullptr)
    {
        size = 0;
        return nullptr;
    }
    char* at = buffer;
    for (const std::string& name : names)
    {
        std::memcpy(at, name.c_str(), name.size() + 1);
        at += name.size() + 1;
    }
    return buffer;
}
}

// Group parameters come first, two for each group, then those of every earlier effect. With two
// groups, effect 0 starts at 4; if it has a wet level and three parameters, effect 1 starts at 8.
// An index past the end gives the full total, which ParameterCount uses.
uint32_t AudioMixerGraphDescription::EffectParameterBase(uint32_t effect) const
{
    uint32_t base = uint32_t(groups.size() * 2);
    for (uint32_t e = 0; e < effect && e < effects.size(); ++e)
        base += (effects[e].hasWetLevel ? 1 : 0) + effects[e].parameterCount;
    return base;
}

uint32_t AudioMixerGraphDescription::ParameterCount() const
{
    return EffectParameterBase(uint32_t(effects.size()));
}

AudioMixerConstant* BuildAudioMixerConstant(const AudioMixerGraphDescription& d, AnimationAllocator& allocator)
{
    AudioMixerConstant* c = CreateEmptyAudioMixerConstant(allocator);
    if (c == nullptr)
        return nullptr;
    c->groupCount = uint32_t(d.groups.size());
    c->groups.Set(NewArray<AudioMixerConstant::GroupConstant>(allocator, c->groupCount));
    c->groupGUIDs.Set(NewArray<GUID>(allocator, c->groupCount));
    std::vector<std::string> groupNames;
    for (uint32_t g = 0; g < c->groupCount; ++g)
    {
        const AudioMixerGraphDescription::Group& group = d.groups[g];
        AudioMixerConstant::GroupConstant& out = c->groups[g];
        out.parentConstantIndex = group.parent;
        // Groups store only indices into the parameter list; the volumes and pitches themselves
        // sit in each snapshot's values.
        out.volumeIndex = AudioMixerGraphDescription::VolumeIndex(g);
        out.pitchIndex = AudioMixerGraphDescription::PitchIndex(g);
        out.mute = group.mute;
        out.solo = group.solo;
        out.bypassEffects = group.bypassEffects;
        c->groupGUIDs[g] = group.guid;
        groupNames.push_back(group.name);
    }
    c->groupNameBuffer.Set(NameBuffer(allocator, groupNames, c->groupNameBufferSize));

    c->effectCount = uint32_t(d.effects.size());
    c->effects.Set(NewArray<AudioMixerConstant::EffectConstant>(allocator, c->effectCount));
    c->effectGUIDs.Set(NewArray<GUID>(allocator, c->effectCount));
    for (uint32_t e = 0; e < c->effectCount; ++e)
    {
        const AudioMixerGraphDescription::Effect& effect = d.effects[e];
        AudioMixerConstant::EffectConstant& out = c->effects[e];
        // A running index that must advance in the order EffectParameterBase counts: wet level
        // first, then the effect's own. From a base of 8 with two parameters, the wet level takes
        // 8 and the others 9 and 10.
        uint32_t parameter = d.EffectParameterBase(e);
        out.type = effect.type;
        out.groupConstantIndex = effect.group;
        out.sendTargetEffectIndex = effect.sendTarget;
        out.wetMixLevelIndex = effect.hasWetLevel ? parameter++ : kAudioMixerNoIndex;
        // Links to the effect just before in the list, and only when it is in the same group.
        // Effects of one group must therefore stand next to each other in d.effects to form a
        // chain: groups 0, 0, 1 give no index, 0, no index.
        out.prevEffectIndex = e > 0 && d.effects[e - 1].group == effect.group ? e - 1 : kAudioMixerNoIndex;
        out.bypass = effect.bypass;
        out.parameterIndexCount = effect.parameterCount;
        out.parameterIndices.Set(NewArray<uint32_t>(allocator, effect.parameterCount));
        for (uint32_t p = 0; p < effect.parameterCount; ++p)
            out.parameterIndices[p] = parameter++;
        c->effectGUIDs[e] = effect.guid;
        // Receive and duck volume effects each add one side-chain buffer to the count.
        if (effect.type == kAudioMixerEffectReceive || effect.type == kAudioMixerEffectDuckVolume)
            ++c->numSideChainBuffers;
    }
    c->pluginEffectNameBuffer.Set(NameBuffer(allocator, d.pluginNames, c->pluginEffectNameBufferSize));

    const uint32_t parameters = d.ParameterCount();
    c->snapshotCount = uint32_t(d.snapshots.size());
    c->snapshots.Set(NewArray<AudioMixerConstant::SnapshotConstant>(allocator, c->snapshotCount));
    c->snapshotGUIDs.Set(NewArray<GUID>(allocator, c->snapshotCount));
    std::vector<std::string> snapshotNames;
    for (uint32_t s = 0; s < c->snapshotCount; ++s)
    {
        const AudioMixerGraphDescription::Snapshot& snapshot = d.snapshots[s];
        AudioMixerConstant::SnapshotConstant& out = c->snapshots[s];
        out.nameHash = AudioMixerNameHash(snapshot.name.c_str());
        out.valueCount = parameters;
        out.values.Set(NewArray<float>(allocator, parameters));
        // The order matters: NewArray leaves every value at 0, pitches are then set to 1, and the
        // snapshot's own values go in last so that they win. If a parameter is listed twice the
        // later value stays, and indices beyond the parameter count are ignored.
        for (uint32_t g = 0; g < c->groupCount; ++g)
            out.values[AudioMixerGraphDescription::PitchIndex(g)] = 1.0f;
        for (const auto& value : snapshot.values)
            if (value.first < parameters)
                out.values[value.first] = value.second;
        out.transitionCount = uint32_t(snapshot.transitions.size());
        out.transitionIndices.Set(NewArray<uint32_t>(allocator, out.transitionCount));
        out.transitionTypes.Set(NewArray<uint32_t>(allocator, out.transitionCount));
        for (uint32_t t = 0; t < out.transitionCount; ++t)
        {
            // The first number of each pair goes into the index array and the second into the type
            // array, so the two arrays stay parallel.
            out.transitionIndices[t] = snapshot.transitions[t].first;
            out.transitionTypes[t] = snapshot.transitions[t].second;
        }
        c->snapshotGUIDs[s] = snapshot.guid;
        snapshotNames.push_back(snapshot.name);
    }
    c->snapshotNameBuffer.Set(NameBuffer(allocator, snapshotNames, c->snapshotNameBufferSize));

    c->exposedParameterCount = uint32_t(d.exposed.size());
    c->exposedParameterNames.Set(NewArray<uint32_t>(allocator, c->exposedParameterCount));
    c->exposedParameterIndices.Set(NewArray<uint32_t>(allocator, c->exposedParameterCount));
    for (uint32_t x = 0; x < c->exposedParameterCount; ++x)
    {
        // Only the hash of the exposed name is kept, not its text, so a lookup has to hash with
        // AudioMixerNameHash too. Entry x of both arrays describes the same parameter.
        c->exposedParameterNames[x] = AudioMixerNameHash(d.exposed[x].name.c_str());
        c->exposedParameterIndices[x] = d.exposed[x].parameter;
    }
    return c;
}
