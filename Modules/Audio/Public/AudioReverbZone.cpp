// AudioReverbZone: registration, the stored fields with their clamps, and the kit reverb that
// follows the zone's position, radii, properties and enabled state.
#include "Modules/Audio/Public/AudioReverbZone.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioReverbPresets.h"
#include "Modules/Audio/Public/AudioWarnings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <new>

namespace
{
// Keeps one FMOD 3D reverb in step with a zone's fields and its game object's position.
// AddToManager creates and activates the kit reverb, RemoveFromManager deactivates it but keeps
// it, and ReleaseReverb gives it up. The setters clamp or copy a preset and then call
// UpdateReverb, which sends position, radii and properties; Update resends just position and
// radii. A null m_FMODReverb is a normal state in which the fields can still change and nothing is
// sent.
Object* ProduceReverbZone(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(AudioReverbZone), label, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    AudioReverbZone* zone = new (memory) AudioReverbZone(label);
    zone->UpdateReverb();
    return zone;
}

const bool s_ReverbZoneFunctions = SetEngineClassFunctions(kTypeRecordAudioReverbZone, ProduceReverbZone, sizeof(AudioReverbZone));

// The meta flag of the property fields.
const uint32_t kPropertyFieldFlag = 0x800000;

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// The order of the tests matters, since the later two use the manager. A false result also vouches
// for the system pointer that CreateAndActivate uses without a check.
bool AudioIsOff()
{
    const AudioManager* manager = GetAudioManagerIfExists();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
}
}

const TypeRecord* AudioReverbZone::GetTypeRecord()
{
    (void)s_ReverbZoneFunctions;
    return &kTypeRecordAudioReverbZone;
}

AudioReverbZone::AudioReverbZone(MemLabel label) : Behaviour(label), m_MinDistance(10.0f), m_MaxDistance(15.0f), m_ReverbPreset(1), m_FMODReverb(nullptr)
{
    // Fills the thirteen property fields that the initialiser list leaves out; record 1 is in the
    // table, so none stays unset.
    CopyPresetFields(1);
}

AudioReverbZone::~AudioReverbZone()
{
    ReleaseReverb();
}

template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset", kPropertyFieldFlag);
    transfer.Transfer(m_Room, "m_Room", kPropertyFieldFlag);
    transfer.Transfer(m_RoomHF, "m_RoomHF", kPropertyFieldFlag);
    transfer.Transfer(m_DecayTime, "m_DecayTime", kPropertyFieldFlag);
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio", kPropertyFieldFlag);
    transfer.Transfer(m_Reflections, "m_Reflections", kPropertyFieldFlag);
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay", kPropertyFieldFlag);
    transfer.Transfer(m_Reverb, "m_Reverb", kPropertyFieldFlag);
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay", kPropertyFieldFlag);
    transfer.Transfer(m_HFReference, "m_HFReference", kPropertyFieldFlag);
    transfer.Transfer(m_Diffusion, "m_Diffusion", kPropertyFieldFlag);
    transfer.Transfer(m_Density, "m_Density", kPropertyFieldFlag);
    transfer.Transfer(m_LFReference, "m_LFReference", kPropertyFieldFlag);
    transfer.Transfer(m_RoomLF, "m_RoomLF", kPropertyFieldFlag);
}

IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)

void AudioReverbZone::CopyPresetFields(int32_t preset)
{
    const FMOD_REVERB_PROPERTIES* record = ::GetReverbPreset(preset);
    // With the user preset there is no record and the fields keep what they held, which makes the
    // previous preset the starting point.
    if (record == nullptr)
        return;
    m_Room = record->Room;
    m_RoomHF = record->RoomHF;
    m_RoomLF = record->RoomLF;
    m_DecayTime = record->DecayTime;
    m_DecayHFRatio = record->DecayHFRatio;
    m_Reflections = record->Reflections;
    m_ReflectionsDelay = record->ReflectionsDelay;
    m_Reverb = record->Reverb;
    m_ReverbDelay = record->ReverbDelay;
    m_HFReference = record->HFReference;
    m_LFReference = record->LFReference;
    m_Diffusion = record->Diffusion;
    m_Density = record->Density;
}

FMOD_REVERB_PROPERTIES AudioReverbZone::GetProperties() const
{
    // A built-in preset wins over the fields, even if they were edited since; the zone's values
    // count only when the lookup finds nothing.
    if (const FMOD_REVERB_PROPERTIES* record = ::GetReverbPreset(m_ReverbPreset))
        return *record;
    // The user record: the "off" record with the zone's own values.
    FMOD_REVERB_PROPERTIES properties = *::GetReverbPreset(0);
    properties.Room = m_Room;
    properties.RoomHF = m_RoomHF;
    properties.RoomLF = m_RoomLF;
    properties.DecayTime = m_DecayTime;
    properties.DecayHFRatio = m_DecayHFRatio;
    properties.Reflections = m_Reflections;
    properties.ReflectionsDelay = m_ReflectionsDelay;
    properties.Reverb = m_Reverb;
    properties.ReverbDelay = m_ReverbDelay;
    properties.HFReference = m_HFReference;
    properties.LFReference = m_LFReference;
    properties.Diffusion = m_Diffusion;
    properties.Density = m_Density;
    return properties;
}

void AudioReverbZone::UpdateReverb()
{
    if (m_FMODReverb == nullptr)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // A zone without a game object or transform is placed at the origin.
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    const FMOD_VECTOR at = {position.x, position.y, position.z};
    m_FMODReverb->set3DAttributes(&at, m_MinDistance, m_MaxDistance);
    const FMOD_REVERB_PROPERTIES properties = GetProperties();
    m_FMODReverb->setProperties(&properties);
}

void AudioReverbZone::Update()
{
    if (AudioIsOff() || m_FMODReverb == nullptr)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    const FMOD_VECTOR at = {position.x, position.y, position.z};
    // Resends the position, so the reverb follows a moving game object; the properties are left to
    // UpdateReverb.
    m_FMODReverb->set3DAttributes(&at, m_MinDistance, m_MaxDistance);
}

// Callers test AudioIsOff first, because the system pointer is used unchecked. An existing reverb
// is reused, which is how a zone comes back after RemoveFromManager.
void AudioReverbZone::CreateAndActivate()
{
    AudioManager& manager = GetAudioManager();
    if (m_FMODReverb == nullptr)
    {
        const FMOD_RESULT result = manager.GetFMODSystem()->createReverb(&m_FMODReverb);
        if (result != FMOD_OK)
            AudioError(FMOD_ErrorString(result), GetInstanceID());
    }
    if (m_FMODReverb != nullptr)
        m_FMODReverb->setActive(true);
    manager.RerouteSFXReverb();
    UpdateReverb();
    // Comes last, so the kit's update already sees the activation, position and properties set
    // above.
    manager.GetFMODSystem()->update();
}

void AudioReverbZone::AddToManager()
{
    if (!AudioIsOff())
        CreateAndActivate();
    // The zone is added even when audio is off, as long as a manager exists, so it can be
    // registered before it has a kit reverb; RecreateReverb can supply one later.
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->AddAudioReverbZone(this);
}

void AudioReverbZone::RemoveFromManager()
{
    // Deactivated, not released: the next AddToManager finds the pointer still set and switches
    // the same reverb on again.
    if (m_FMODReverb != nullptr)
        m_FMODReverb->setActive(false);
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->RemoveAudioReverbZone(this);
}

void AudioReverbZone::CleanupBeforeDestroy()
{
    ReleaseReverb();
    // Skips the manager when the zone is not on a list, for example because it was never added.
    if (m_ZoneNode.IsLinked())
        if (AudioManager* manager = GetAudioManagerIfExists())
            manager->RemoveAudioReverbZone(this);
    Super::CleanupBeforeDestroy();
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_FMODReverb != nullptr)
        m_FMODReverb->release();
    // Null tells Update and UpdateReverb to do nothing and lets CreateAndActivate build a new
    // reverb; a second call, such as the destructor's after CleanupBeforeDestroy, finds nothing to
    // release.
    m_FMODReverb = nullptr;
}

void AudioReverbZone::RecreateReverb()
{
    if (!AudioIsOff())
        CreateAndActivate();
}

void AudioReverbZone::OnLoaded()
{
    Super::OnLoaded();
    // The stored fields always show the active preset.
    if (IsBuiltinReverbPreset(m_ReverbPreset))
        CopyPresetFields(m_ReverbPreset);
    UpdateReverb();
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    ClampProperties();
}

void AudioReverbZone::ClampProperties()
{
    if (m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    // The minimum is settled first and the maximum gives way: 20 and 15 become 20 and 20, and -5
    // and -8 become 0 and 0.
    if (m_MaxDistance < m_MinDistance)
        m_MaxDistance = m_MinDistance;
    m_Room = ClampInt(m_Room, -10000, 0);
    m_RoomHF = ClampInt(m_RoomHF, -10000, 0);
    m_RoomLF = ClampInt(m_RoomLF, -10000, 0);
    m_DecayTime = Clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = Clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = ClampInt(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = Clamp(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = ClampInt(m_Reverb, -10000, 2000);
    m_ReverbDelay = Clamp(m_ReverbDelay, 0.0f, 0.1f);
    // The two reference ranges are narrower than the reverb filter's, which are 20 to 20000 for
    // this one and 20 to 10000 for the next, so the limits cannot simply be shared.
    m_HFReference = Clamp(m_HFReference, 1000.0f, 20000.0f);
    m_LFReference = Clamp(m_LFReference, 20.0f, 1000.0f);
    m_Diffusion = Clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = Clamp(m_Density, 0.0f, 100.0f);
}

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    CopyPresetFields(1);
    UpdateReverb();
}

void AudioReverbZone::SetMinDistance(float distance)
{
    m_MinDistance = distance < 0.0f ? 0.0f : distance;
    if (m_MaxDistance < m_MinDistance)
        m_MaxDistance = m_MinDistance;
    ClampProperties();
    UpdateReverb();
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    if (m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    // Here the minimum holds: with a minimum of 10, a call with 4 stores 10. SetMinDistance works
    // the other way and pushes the maximum up.
    if (distance < m_MinDistance)
        m_MaxDistance = m_MinDistance;
    ClampProperties();
    UpdateReverb();
}

void AudioReverbZone::SetReverbPreset(int32_t preset)
{
    // Choosing the current preset again does not restore edited fields or send anything.
    if (preset == m_ReverbPreset)
        return;
    // Has to be stored before UpdateReverb, whose GetProperties call reads it to choose between
    // record and fields.
    m_ReverbPreset = preset;
    CopyPresetFields(preset);
    UpdateReverb();
}

void AudioReverbZone::PropertiesChanged()
{
    // Clamping comes before sending, so the kit gets the corrected values. Under a built-in preset
    // the record is still what is sent, so edits are heard under the user preset alone.
    ClampProperties();
    UpdateReverb();
}
