// AudioFilter and the plain filters: registration, the unit's life with the component's enabled
// state, the stored fields, their defaults, clamps and the parameters they set.
#include "Modules/Audio/Public/AudioFilter.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <new>

namespace
{
// Allocates with the label and constructs in place on a 16-byte boundary; a failed allocation
// gives null instead of running the constructor.
template<class T>
Object* ProduceFilter(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(T), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) T(label) : nullptr;
}

// The base filter is registered with a size but can't be instantiated on its own; only the
// concrete filters below get a real producer.
Object* ProduceNoFilter(MemLabel, ObjectCreationMode)
{
    return nullptr;
}

// Evaluated during static initialization. The && chain stops at the first registration that
// returns false, so the ones after it would not run.
const bool s_FilterFunctions = SetEngineClassFunctions(kTypeRecordAudioFilter, ProduceNoFilter, sizeof(AudioFilter))
    && SetEngineClassFunctions(kTypeRecordAudioHighPassFilter, ProduceFilter<AudioHighPassFilter>, sizeof(AudioHighPassFilter))
    && SetEngineClassFunctions(kTypeRecordAudioEchoFilter, ProduceFilter<AudioEchoFilter>, sizeof(AudioEchoFilter))
    && SetEngineClassFunctions(kTypeRecordAudioDistortionFilter, ProduceFilter<AudioDistortionFilter>, sizeof(AudioDistortionFilter))
    && SetEngineClassFunctions(kTypeRecordAudioChorusFilter, ProduceFilter<AudioChorusFilter>, sizeof(AudioChorusFilter));

// Below the minimum the minimum, above the maximum the maximum; NaN passes unchanged.
float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// CreateDSP relies on this test before it uses the manager and its FMOD system without further
// null checks.
bool AudioRuns()
{
    const AudioManager* manager = GetAudioManagerIfExists();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr;
}
}

// ---- AudioFilter ----

const TypeRecord* AudioFilter::GetTypeRecord()
{
    (void)s_FilterFunctions;
    return &kTypeRecordAudioFilter;
}

// No unit is made here: m_DSP stays null until CreateDSP succeeds, and the stored fields work
// without one.
AudioFilter::AudioFilter(MemLabel label, int32_t dspType) : Behaviour(label), m_DSPType(dspType), m_DSP(nullptr)
{
}

template<class TransferFunction>
void AudioFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// The template's body lives in this source file, so filters defined in other files can link their
// Super::Transfer calls only against the instantiations listed here.
template void AudioFilter::Transfer(StreamWriteTransfer& transfer);
template void AudioFilter::Transfer(StreamReadTransfer& transfer);
template void AudioFilter::Transfer(PPtrRemapTransfer& transfer);
template void AudioFilter::Transfer(TypeTreeBuildTransfer& transfer);
template void AudioFilter::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(AudioFilter)

void AudioFilter::CleanupBeforeDestroy()
{
    // The unit goes before the base class cleans up. ReleaseDSP clears the pointer, so calling it
    // again does nothing.
    ReleaseDSP();
    Super::CleanupBeforeDestroy();
}

void AudioFilter::OnLoaded()
{
    Super::OnLoaded();
    // Pushes freshly loaded values to a unit that already exists. Without one the calls fall
    // through in SetParameter, and AddToManager sends the values later.
    Update();
}

// Makes the unit at most once and reports whether there is one. It sets only the bypass state; the
// stored fields reach the unit through Update.
bool AudioFilter::CreateDSP()
{
    if (m_DSP != nullptr)
        return true;
    if (m_DSPType == kAudioFilterNoDSP || !AudioRuns())
        return false;
    // The call's result is not looked at: success is judged by whether m_DSP was filled in.
    GetAudioManager().GetFMODSystem()->createDSPByType(FMOD_DSP_TYPE(m_DSPType), &m_DSP);
    if (m_DSP != nullptr)
        m_DSP->setBypass(!GetEnabled());
    return m_DSP != nullptr;
}

void AudioFilter::AddToManager()
{
    if (!AudioRuns())
        return;
    // The order matters: the unit must exist before Update can set its parameters, and they are
    // set before the bypass is lifted. The explicit setBypass(false) is needed because CreateDSP
    // returns early for a unit that RemoveFromManager left bypassed.
    CreateDSP();
    Update();
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

// Disabling only bypasses the unit and keeps it, so enabling the filter again reuses the same one.
void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

// Can still return null, when audio isn't running, the type is kAudioFilterNoDSP or FMOD makes no
// unit. The filter keeps the pointer and releases it in ReleaseDSP, so callers must not release
// it.
FMOD::DSP* AudioFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP != nullptr)
        m_DSP->release();
    m_DSP = nullptr;
}

// Without a unit the value is dropped here, but the filter's field still holds it for a later
// Update.
void AudioFilter::SetParameter(int index, float value)
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(index, value);
}

// ---- high pass ----

const TypeRecord* AudioHighPassFilter::GetTypeRecord()
{
    return &kTypeRecordAudioHighPassFilter;
}

// These defaults are repeated in Reset; change both together.
AudioHighPassFilter::AudioHighPassFilter(MemLabel label) : AudioFilter(label, FMOD_DSP_TYPE_HIGHPASS), m_CutoffFrequency(5000.0f), m_HighpassResonanceQ(1.0f)
{
}

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioHighPassFilter)

void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

// Limits the stored fields without touching the unit: a cutoff of 5 becomes 10 and one of 30000
// becomes 22000. Update has to run afterwards for the unit to follow.
void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = Clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = Clamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}

// The indices are FMOD's own parameter numbers for the high-pass unit: 0 is the cutoff, 1 the
// resonance.
void AudioHighPassFilter::Update()
{
    SetParameter(0, m_CutoffFrequency);
    SetParameter(1, m_HighpassResonanceQ);
}

// ---- echo ----

const TypeRecord* AudioEchoFilter::GetTypeRecord()
{
    return &kTypeRecordAudioEchoFilter;
}

AudioEchoFilter::AudioEchoFilter(MemLabel label) : AudioFilter(label, FMOD_DSP_TYPE_ECHO), m_Delay(500), m_DecayRatio(0.5f), m_DryMix(1.0f), m_WetMix(1.0f)
{
}

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    // Wet comes before dry here, the reverse of the parameter order in Update. Streams read
    // without a type tree depend on this order, so it can't be rearranged freely.
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioEchoFilter)

void AudioEchoFilter::Reset()
{
    Super::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_DryMix = 1.0f;
    m_WetMix = 1.0f;
}

void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // Compared as a signed value: a delay with the top bit set counts as negative.
    const int32_t delay = int32_t(m_Delay);
    // The signed comparison sends 0xFFFFFFFF, read as -1, to 10 rather than 5000; a delay of 7000
    // becomes 5000.
    m_Delay = uint32_t(delay < 10 ? 10 : (delay > 5000 ? 5000 : delay));
    m_DecayRatio = Clamp(m_DecayRatio, 0.0f, 1.0f);
    m_DryMix = Clamp(m_DryMix, 0.0f, 1.0f);
    m_WetMix = Clamp(m_WetMix, 0.0f, 1.0f);
}

// Index 2 is skipped: in FMOD's echo unit it is the maximum channel count, which has no field
// here, so dry and wet mix are 3 and 4.
void AudioEchoFilter::Update()
{
    SetParameter(0, float(m_Delay));
    SetParameter(1, m_DecayRatio);
    SetParameter(3, m_DryMix);
    SetParameter(4, m_WetMix);
}

// ---- distortion ----

const TypeRecord* AudioDistortionFilter::GetTypeRecord()
{
    return &kTypeRecordAudioDistortionFilter;
}

AudioDistortionFilter::AudioDistortionFilter(MemLabel label) : AudioFilter(label, FMOD_DSP_TYPE_DISTORTION), m_DistortionLevel(0.5f)
{
}

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioDistortionFilter)

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}

// Keeps the level within 0 to 1, so a stored 1.5 becomes 1.
void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DistortionLevel = Clamp(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Update()
{
    SetParameter(0, m_DistortionLevel);
}

// ---- chorus ----

const TypeRecord* AudioChorusFilter::GetTypeRecord()
{
    return &kTypeRecordAudioChorusFilter;
}

// Reset repeats these seven defaults, so the two lists must stay equal for new and reset filters
// to match.
AudioChorusFilter::AudioChorusFilter(MemLabel label)
    : AudioFilter(label, FMOD_DSP_TYPE_CHORUS), m_DryMix(0.5f), m_WetMix1(0.5f), m_WetMix2(0.5f), m_WetMix3(0.5f), m_Delay(40.0f), m_Rate(0.8f), m_Depth(0.03f)
{
}

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields are written in the same order as the parameter indices 0 to 6 in Update, but the
    // two are independent: this order fixes the stored layout, the indices there are FMOD's.
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioChorusFilter)

void AudioChorusFilter::Reset()
{
    Super::Reset();
    m_DryMix = 0.5f;
    m_WetMix1 = 0.5f;
    m_WetMix2 = 0.5f;
    m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryMix = Clamp(m_DryMix, 0.0f, 1.0f);
    m_WetMix1 = Clamp(m_WetMix1, 0.0f, 1.0f);
    m_WetMix2 = Clamp(m_WetMix2, 0.0f, 1.0f);
    m_WetMix3 = Clamp(m_WetMix3, 0.0f, 1.0f);
    // The delay's lower limit is 0.1, not 0 as for the other fields, so a stored 0 becomes 0.1.
    m_Delay = Clamp(m_Delay, 0.1f, 100.0f);
    m_Rate = Clamp(m_Rate, 0.0f, 20.0f);
    m_Depth = Clamp(m_Depth, 0.0f, 1.0f);
}

// Sends all seven values each time, whichever field changed; without a unit none of the calls has
// an effect.
void AudioChorusFilter::Update()
{
    SetParameter(0, m_DryMix);
    SetParameter(1, m_WetMix1);
    SetParameter(2, m_WetMix2);
    SetParameter(3, m_WetMix3);
    SetParameter(4, m_Delay);
    SetParameter(5, m_Rate);
    SetParameter(6, m_Depth);
}
