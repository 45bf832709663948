// AudioMixerSnapshot: registration, stored form and the transition through its mixer.
#include "Modules/Audio/Public/AudioMixerSnapshot.h"

#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

#include <new>

namespace
{
// Registers the snapshot class with the engine's type records, stores the mixer pointer and GUID
// after the base fields, and hands transition requests to the mixer. The snapshot passes itself on
// by instance ID, and one whose mixer pointer does not resolve ignores the request.
Object* ProduceSnapshot(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(AudioMixerSnapshot), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) AudioMixerSnapshot(label) : nullptr;
}

const bool s_SnapshotFunctions = SetEngineClassFunctions(kTypeRecordAudioMixerSnapshot, ProduceSnapshot, sizeof(AudioMixerSnapshot));
}

const TypeRecord* AudioMixerSnapshot::GetTypeRecord()
{
    (void)s_SnapshotFunctions;
    return &kTypeRecordAudioMixerSnapshot;
}

AudioMixerSnapshot::AudioMixerSnapshot(MemLabel label) : NamedObject(label) {}

void AudioMixerSnapshot::OnLoaded()
{
    Super::OnLoaded();
    // A GUID read from storage is replaced when this bit is set, so a copy does not keep the ID of
    // its source.
    if ((GetAwakeModeInProgress() & kInstantiateOrCreateFromCodeAwake) != 0)
        GenerateGUID(&m_SnapshotID);
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Names and order are the stored form; changing either breaks reading of data already written.
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const
{
    return m_AudioMixer.Get();
}

void AudioMixerSnapshot::TransitionTo(float timeToReach)
{
    if (AudioMixer* mixer = GetAudioMixer())
        mixer->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(GetInstanceID()), timeToReach);
}
