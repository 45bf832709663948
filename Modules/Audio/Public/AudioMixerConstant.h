// AudioMixerConstant: the compiled, relocatable form of a mixer graph (groups, effects, snapshots,
// exposed parameters), every array a count with an offset pointer into the mixer's blob
// allocator. Arrays that belong together share one count in memory; the stored form writes it
// with each array, and a reader keeps the count it read last. Names are compared by CRC-32 only.
#pragma once

#include "Runtime/Serialization/BlobTransfer.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"
#include "Runtime/Utilities/GUID.h"

#include <cstdint>

class AnimationAllocator;


// Two arrays sharing one count in memory, stored each with its own count. A reader keeps the
// count read last, cut to what the first array holds: stored counts that differ would otherwise
// let a walk over the pair run past the shorter one.
template<class A, class B, class TransferFunction>
void TransferAudioMixerArrayPair(OffsetPtr<A>& first, OffsetPtr<B>& second, uint32_t& count, const char* firstName, const char* secondName, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        uint32_t firstCount = count;
        TransferBlobArray(first, firstCount, firstName, transfer);
        TransferBlobArray(second, count, secondName, transfer);
        if (firstCount < count)
            count = firstCount;
    }
    else
    {
        TransferBlobArray(first, count, firstName, transfer);
        TransferBlobArray(second, count, secondName, transfer);
    }
}

inline constexpr uint32_t kAudioMixerNoIndex = 0xFFFFFFFFu;

// Effect kinds of EffectConstant::type besides the built-in kit units (1..999) and plug-ins (1000 + k).
enum AudioMixerEffectType : int32_t
{
    kAudioMixerEffectEmbeddedFade = -2,
    kAudioMixerEffectSend = -3,
    kAudioMixerEffectReceive = -4,
    kAudioMixerEffectDuckVolume = -5,
    kAudioMixerEffectFirstPlugin = 1000,
};

struct AudioMixerConstant
{
    struct GroupConstant
    {
        int32_t parentConstantIndex = -1;
        uint32_t volumeIndex = 0;
        uint32_t pitchIndex = 0;
        bool mute = false;
        bool solo = false;
        bool bypassEffects = false;

        static const char* GetTypeString() { return "GroupConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(parentConstantIndex, "parentConstantIndex");
            transfer.Transfer(volumeIndex, "volumeIndex");
            transfer.Transfer(pitchIndex, "pitchIndex");
            transfer.Transfer(mute, "mute");
            transfer.Transfer(solo, "solo");
            transfer.Transfer(bypassEffects, "bypassEffects");
            transfer.Align();
        }
    };

    struct EffectConstant
    {
        int32_t type = -1;
        uint32_t groupConstantIndex = kAudioMixerNoIndex;
        uint32_t sendTargetEffectIndex = kAudioMixerNoIndex;
        uint32_t wetMixLevelIndex = kAudioMixerNoIndex;
        uint32_t prevEffectIndex = kAudioMixerNoIndex;
        bool bypass = false;
        uint32_t parameterIndexCount = 0;
        OffsetPtr<uint32_t> parameterIndices;

        EffectConstant() = default;
        EffectConstant(const EffectConstant&) = delete;
        EffectConstant& operator=(const EffectConstant&) = delete;

        static const char* GetTypeString() { return "EffectConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(type, "type");
            transfer.Transfer(groupConstantIndex, "groupConstantIndex");
            transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
            transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
            transfer.Transfer(prevEffectIndex, "prevEffectIndex");
            transfer.Transfer(bypass, "bypass");
            transfer.Align();
            TransferBlobOnly(parameterIndexCount, "parameterIndexCount", transfer);
            TransferBlobArray(parameterIndices, parameterIndexCount, "parameterIndices", transfer);
        }
    };

    struct SnapshotConstant
    {
        uint32_t nameHash = 0;
        uint32_t valueCount = 0;
        OffsetPtr<float> values;
        // Not stored: code 0 (linear) applies to every parameter the transitions do not list.
        uint32_t defaultTransitionType = 0;
        uint32_t transitionCount = 0;
        OffsetPtr<uint32_t> transitionTypes;
        OffsetPtr<uint32_t> transitionIndices;

        SnapshotConstant() = default;
        SnapshotConstant(const SnapshotConstant&) = delete;
        SnapshotConstant& operator=(const SnapshotConstant&) = delete;

        static const char* GetTypeString() { return "SnapshotConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(nameHash, "nameHash");
            TransferBlobOnly(valueCount, "valueCount", transfer);
            TransferBlobArray(values, valueCount, "values", transfer);
            TransferBlobOnly(transitionCount, "transitionCount", transfer);
            TransferAudioMixerArrayPair(transitionTypes, transitionIndices, transitionCount, "transitionTypes", "transitionIndices", transfer);
        }
    };

    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<GUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<GUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<GUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t exposedParameterCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;

    AudioMixerConstant() = default;
    AudioMixerConstant(const AudioMixerConstant&) = delete;
    AudioMixerConstant& operator=(const AudioMixerConstant&) = delete;

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(groupCount, "groupCount", transfer);
        TransferAudioMixerArrayPair(groups, groupGUIDs, groupCount, "groups", "groupGUIDs", transfer);
        TransferBlobOnly(effectCount, "effectCount", transfer);
        TransferAudioMixerArrayPair(effects, effectGUIDs, effectCount, "effects", "effectGUIDs", transfer);
        transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
        TransferBlobOnly(snapshotCount, "snapshotCount", transfer);
        TransferAudioMixerArrayPair(snapshots, snapshotGUIDs, snapshotCount, "snapshots", "snapshotGUIDs", transfer);
        TransferBlobOnly(groupNameBufferSize, "groupNameBufferSize", transfer);
        TransferBlobArray(groupNameBuffer, groupNameBufferSize, "groupNameBuffer", transfer);
        transfer.Align();
        TransferBlobOnly(snapshotNameBufferSize, "snapshotNameBufferSize", transfer);
        TransferBlobArray(snapshotNameBuffer, snapshotNameBufferSize, "snapshotNameBuffer", transfer);
        transfer.Align();
        TransferBlobOnly(pluginEffectNameBufferSize, "pluginEffectNameBufferSize", transfer);
        TransferBlobArray(pluginEffectNameBuffer, pluginEffectNameBufferSize, "pluginEffectNameBuffer", transfer);
        transfer.Align();
        TransferBlobOnly(exposedParameterCount, "exposedParameterCount", transfer);
        TransferAudioMixerArrayPair(exposedParameterNames, exposedParameterIndices, exposedParameterCount, "exposedParameterNames", "exposedParameterIndices", transfer);
    }

    // The number of mixer parameters: the first snapshot's value count.
    uint32_t GetParameterCount() const { return snapshotCount != 0 ? snapshots[0].valueCount : 0; }
};

// The CRC-32 of a name's bytes without terminator: how snapshots and exposed parameters are found.
uint32_t AudioMixerNameHash(const char* name);

// An empty constant (every count 0) from the allocator, or null.
AudioMixerConstant* CreateEmptyAudioMixerConstant(AnimationAllocator& allocator);
// Every array, then the record, back to the allocator.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, AnimationAllocator& allocator);

// Lookups on the constant (-1, "" or null when absent).
int FindAudioMixerGroupIndex(const AudioMixerConstant& constant, const GUID& guid);
int FindAudioMixerEffectIndex(const AudioMixerConstant& constant, const GUID& guid);
int FindAudioMixerSnapshotIndex(const AudioMixerConstant& constant, const char* name);
int FindAudioMixerExposedParameterIndex(const AudioMixerConstant& constant, const char* name);
bool IsAudioMixerSnapshotIndexValid(const AudioMixerConstant& constant, int index);
// The index-th zero-terminated name of a name buffer ("" when there are fewer).
const char* AudioMixerNameAt(const char* buffer, uint32_t size, uint32_t index);
const char* GetAudioMixerGroupName(const AudioMixerConstant& constant, const GUID& guid);
// "/Master/Music": each name from the root down preceded by a slash; "" for an unknown GUID.
// A parent chain that loops in loaded data ends after as many steps as there are groups.
void GetAudioMixerGroupPath(const AudioMixerConstant& constant, const GUID& guid, char* out, size_t capacity);
