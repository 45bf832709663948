// AudioMixerGroup: registration, stored form, capture sinks through its mixer and the GUID walk.
#include "Modules/Audio/Public/AudioMixerGroup.h"

#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

#include <new>

namespace
{
// Registers the factory for mixer groups, transfers their stored fields and searches the group
// tree by GUID. Registration happens during static initialization, and sink requests are passed on
// to the mixer the group refers to. The search recurses through the child references and shares
// one list of visited instance ids, which ends it even when groups refer back to each other.
Object* ProduceGroup(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(AudioMixerGroup), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) AudioMixerGroup(label) : nullptr;
}

// Initialized for its side effect: it gives the class record its factory and object size.
const bool s_GroupFunctions = SetEngineClassFunctions(kTypeRecordAudioMixerGroup, ProduceGroup, sizeof(AudioMixerGroup));

void Collect(const AudioMixerGroup& group, const GUID* ids, size_t count, dynamic_array<int32_t>& out, dynamic_array<int32_t>& seen)
{
    // Covers loops as well as a group listed under two parents; either way it is reported from its
    // first visit only.
    for (int32_t visited : seen)
        if (visited == group.GetInstanceID())
            return;
    seen.push_back(group.GetInstanceID());
    // There is no early exit, so a GUID listed twice appends this group's id twice.
    for (size_t i = 0; i < count; ++i)
        if (ids[i] == group.m_GroupID)
            out.push_back(group.GetInstanceID());
    // A child that does not resolve is skipped, and the walk goes on with its siblings.
    for (const PPtr<AudioMixerGroup>& child : group.m_Children)
        if (const AudioMixerGroup* resolved = child.Get())
            Collect(*resolved, ids, count, out, seen);
}
}

const TypeRecord* AudioMixerGroup::GetTypeRecord()
{
    (void)s_GroupFunctions;
    return &kTypeRecordAudioMixerGroup;
}

AudioMixerGroup::AudioMixerGroup(MemLabel label) : NamedObject(label), m_Children(kMemDynamicArray) {}

void AudioMixerGroup::OnLoaded()
{
    Super::OnLoaded();
    // Groups sharing a GUID would all match the same entry in Collect, hence a fresh one for
    // created or copied objects.
    if ((GetAwakeModeInProgress() & kInstantiateOrCreateFromCodeAwake) != 0)
        GenerateGUID(&m_GroupID);
}

AudioMixerGroup::~AudioMixerGroup() = default;

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)

AudioMixer* AudioMixerGroup::GetAudioMixer() const
{
    return m_AudioMixer.Get();
}

bool AudioMixerGroup::AddSink(float* buffer, int capacity, bool excludeFromMix)
{
    AudioMixer* mixer = GetAudioMixer();
    return mixer != nullptr && mixer->AddSink(this, buffer, capacity, excludeFromMix);
}

void AudioMixerGroup::CollectGroupsWithIDs(const GUID* ids, size_t count, dynamic_array<int32_t>& out) const
{
    // The visited list starts empty on each call, while out is only appended to and keeps what it
    // already held.
    dynamic_array<int32_t> seen(kMemTempAlloc);
    Collect(*this, ids, count, out, seen);
}
