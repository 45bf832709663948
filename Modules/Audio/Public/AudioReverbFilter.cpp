// AudioReverbFilter: its stored fields, defaults, clamps and the preset copy.
#include "Modules/Audio/Public/AudioReverbFilter.h"

#include "Modules/Audio/Public/AudioReverbPresets.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <new>

namespace
{
// Stores the settings of an SFX reverb unit and pushes them to it. Values arrive from the
// constructor, Reset or Transfer, and CheckConsistency pulls them into range. Update is the path
// from the fields to the unit: it first lets ApplyPreset overwrite fields with a built-in record,
// if one is chosen, then sends fourteen floats by index. m_ReverbPreset therefore decides whether
// the stored fields or the table have the last word.
Object* ProduceReverbFilter(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(AudioReverbFilter), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) AudioReverbFilter(label) : nullptr;
}

const bool s_ReverbFilterFunctions = SetEngineClassFunctions(kTypeRecordAudioReverbFilter, ProduceReverbFilter, sizeof(AudioReverbFilter));

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}
}

const TypeRecord* AudioReverbFilter::GetTypeRecord()
{
    (void)s_ReverbFilterFunctions;
    return &kTypeRecordAudioReverbFilter;
}

AudioReverbFilter::AudioReverbFilter(MemLabel label) : AudioFilter(label, FMOD_DSP_TYPE_SFXREVERB)
{
    // The constructor gives the defaults of Reset, without touching Behaviour's.
    m_DryLevel = 0.0f;
    m_Room = 0.0f;
    m_RoomHF = 0.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = 100.0f;
    m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    // The user value has no record, so ApplyPreset returns early and the first Update sends the
    // defaults above unchanged. Reset repeats these values by hand; a new default has to go into
    // both.
    m_ReverbPreset = kReverbPresetUser;
}

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    // The stored order differs from the parameter order: this field is transferred after
    // m_LFReference but is parameter 6 in Update.
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioReverbFilter)

void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = 0.0f;
    m_Room = 0.0f;
    m_RoomHF = 0.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = 100.0f;
    m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    m_ReverbPreset = kReverbPresetUser;
}

// Changes the fields alone; the unit hears of it at the next Update. m_ReverbPreset needs no
// range, because a number outside 0 to 26 finds no record and acts as the user preset.
void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryLevel = Clamp(m_DryLevel, -10000.0f, 0.0f);
    m_Room = Clamp(m_Room, -10000.0f, 0.0f);
    m_RoomHF = Clamp(m_RoomHF, -10000.0f, 0.0f);
    m_DecayTime = Clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = Clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_ReflectionsLevel = Clamp(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = Clamp(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = Clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = Clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = Clamp(m_Density, 0.0f, 100.0f);
    m_HFReference = Clamp(m_HFReference, 20.0f, 20000.0f);
    m_RoomLF = Clamp(m_RoomLF, -10000.0f, 0.0f);
    m_LFReference = Clamp(m_LFReference, 20.0f, 10000.0f);
}

void AudioReverbFilter::ApplyPreset()
{
    // The leading :: is needed: the member GetReverbPreset, which takes no argument, hides the
    // free function of that name inside the class.
    const FMOD_REVERB_PROPERTIES* preset = ::GetReverbPreset(m_ReverbPreset);
    if (preset == nullptr)
        return;
    // The dry level and the reflections delay keep the filter's own values.
    m_Room = float(preset->Room);
    m_RoomHF = float(preset->RoomHF);
    m_RoomLF = float(preset->RoomLF);
    m_DecayTime = preset->DecayTime;
    m_DecayHFRatio = preset->DecayHFRatio;
    m_ReflectionsLevel = float(preset->Reflections);
    m_ReverbLevel = float(preset->Reverb);
    m_ReverbDelay = preset->ReverbDelay;
    m_HFReference = preset->HFReference;
    m_LFReference = preset->LFReference;
    m_Diffusion = preset->Diffusion;
    m_Density = preset->Density;
}

void AudioReverbFilter::SetReverbPreset(int32_t preset)
{
    // Stored first, because ApplyPreset reads the field and not an argument. Going from a built-in
    // preset to 27 leaves the last copied values in place as the starting point for editing.
    m_ReverbPreset = preset;
    ApplyPreset();
    Update();
}

void AudioReverbFilter::Update()
{
    // Runs before the null check, so the fields show the preset even while no unit exists. With a
    // built-in preset, a value written straight into m_Room is replaced here.
    ApplyPreset();
    if (m_DSP == nullptr)
        return;
    // The place in this array is the parameter number, so m_DecayTime must stay fourth to arrive
    // as parameter 3.
    const float values[14] = {m_DryLevel, m_Room, m_RoomHF, m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay, m_ReverbLevel,
        m_ReverbDelay, m_Diffusion, m_Density, m_HFReference, m_RoomLF, m_LFReference};
    for (int i = 0; i < 14; ++i)
        SetParameter(i, values[i]);
}
