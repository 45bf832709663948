// AudioLowPassFilter: the stored form (version 3, older curves in distance units), the cutoff
// curve and its one-key form, and the resonance it sets itself.
#include "Modules/Audio/Public/AudioLowPassFilter.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cmath>
#include <new>
#include <type_traits>

namespace
{
// The Reset key: a cutoff of 5000 Hz in the curve's old scale.
const float kResetKeyValue = 5000.0f / 22000.0f;
// These two defaults apply to a new filter's curve and to the copies GetCustomCutoffCurve hands
// out.
const int32_t kDefaultInfinity = 2;
const int32_t kDefaultRotationOrder = 4;

Object* ProduceLowPassFilter(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(AudioLowPassFilter), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) AudioLowPassFilter(label) : nullptr;
}

const bool s_LowPassFunctions = SetEngineClassFunctions(kTypeRecordAudioLowPassFilter, ProduceLowPassFilter, sizeof(AudioLowPassFilter));

// A NaN fails both comparisons and comes back unchanged, so callers have to deal with it
// themselves.
float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// Leaves exactly one flat key at time 0, so the curve has the same value at every distance.
void SetResetKey(AnimationCurve& curve)
{
    curve.GetKeys().clear();
    curve.GetKeys().push_back(Keyframe(0.0f, kResetKeyValue, 0.0f, 0.0f));
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

// Compares exactly, without a tolerance. A NaN in a key makes the curves differ, even when a curve
// is compared with itself.
bool SameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    if (a.GetKeyCount() != b.GetKeyCount() || a.m_PreInfinity != b.m_PreInfinity || a.m_PostInfinity != b.m_PostInfinity
        || a.m_RotationOrder != b.m_RotationOrder)
        return false;
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        const Keyframe& x = a.GetKey(i);
        const Keyframe& y = b.GetKey(i);
        if (x.time != y.time || x.value != y.value || x.inSlope != y.inSlope || x.outSlope != y.outSlope)
            return false;
    }
    return true;
}
}

const TypeRecord* AudioLowPassFilter::GetTypeRecord()
{
    (void)s_LowPassFunctions;
    return &kTypeRecordAudioLowPassFilter;
}

AudioLowPassFilter::AudioLowPassFilter(MemLabel label)
    : AudioFilter(label, FMOD_DSP_TYPE_LOWPASS), m_LowpassResonanceQ(1.0f), lowpassLevelCustomCurve(label), m_NeedsDistanceRescale(false)
{
    lowpassLevelCustomCurve.m_PreInfinity = kDefaultInfinity;
    lowpassLevelCustomCurve.m_PostInfinity = kDefaultInfinity;
    lowpassLevelCustomCurve.m_RotationOrder = kDefaultRotationOrder;
}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version goes before the fields; raising it calls for a matching conversion of older
    // data, as done below for version 2 and earlier.
    transfer.SetVersion(3);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(lowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    // Reading replaces the keys, so anything cached from the old ones must go.
    if constexpr (TransferFunction::IsReading())
        lowpassLevelCustomCurve.InvalidateCache();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Older curves were expressed in distance units.
        if (transfer.IsStoredVersionAtMost(2))
            m_NeedsDistanceRescale = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter)

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_LowpassResonanceQ = 1.0f;
    m_NeedsDistanceRescale = false;
    SetResetKey(lowpassLevelCustomCurve);
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The resonance is held between 1 and 10; a stored 0.5 becomes 1 and a stored 20 becomes 10.
    m_LowpassResonanceQ = Clamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    // Keys that are not finite numbers (a damaged file) go before a source evaluates the curve.
    lowpassLevelCustomCurve.RemoveInvalidKeys();
    lowpassLevelCustomCurve.InvalidateCache();
    // Runs after the invalid keys are gone, so a curve that held nothing else also gets the
    // default key.
    if (lowpassLevelCustomCurve.GetKeyCount() == 0)
        SetResetKey(lowpassLevelCustomCurve);
}

void AudioLowPassFilter::OnLoaded()
{
    Super::OnLoaded();
    // The conversion waits until here because it needs the maximum distance of the source on the
    // same game object, which the filter's own data lacks.
    if (!m_NeedsDistanceRescale)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    Component* source = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordAudioSource) : nullptr;
    // The flag stays set when there is no source, so a later OnLoaded call can still convert the
    // curve.
    if (source == nullptr)
        return;
    const float maxDistance = static_cast<AudioSource*>(source)->GetMaxDistance();
    if (maxDistance > 0.0f && std::isfinite(maxDistance))
    {
        // Brings times to a fraction of the maximum distance: with a maximum of 500, a key at 250
        // moves to 0.5.
        lowpassLevelCustomCurve.ScaleTime(1.0f / maxDistance);
        lowpassLevelCustomCurve.InvalidateCache();
    }
    // Cleared so that another OnLoaded call does not scale the same keys twice.
    m_NeedsDistanceRescale = false;
}

void AudioLowPassFilter::Update()
{
    // Parameter 1 is the resonance. The cutoff, parameter 0, goes through SetDSPCutoff instead,
    // since the curve can make it vary with distance.
    SetParameter(1, m_LowpassResonanceQ);
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    // Only the first key counts here; the rest of a custom curve has no influence on this value.
    const float value = lowpassLevelCustomCurve.GetKeyCount() > 0 ? lowpassLevelCustomCurve.GetKey(0).value : kResetKeyValue;
    const float clamped = Clamp(value, 0.0f, 1.0f);
    // Maps 0 to 10 Hz and 1 to 22000 Hz. The self-comparison is false only for NaN, which falls
    // back to the default key value, about 5008 Hz on this scale.
    return 10.0f + 21990.0f * (clamped == clamped ? clamped : kResetKeyValue);
}

void AudioLowPassFilter::SetCutoffFrequency(float hz)
{
    // Replaces the whole curve, so a custom one is lost.
    lowpassLevelCustomCurve.GetKeys().clear();
    // Inverse of the mapping in GetCutoffFrequency: 5000 Hz is stored as 4990 / 21990, about
    // 0.227, and reads back as 5000. Values outside 10 to 22000 Hz are clamped to the ends.
    lowpassLevelCustomCurve.GetKeys().push_back(Keyframe(0.0f, Clamp((hz - 10.0f) / 21990.0f, 0.0f, 1.0f), 0.0f, 0.0f));
    lowpassLevelCustomCurve.RemoveInvalidKeys();
    lowpassLevelCustomCurve.InvalidateCache();
}

void AudioLowPassFilter::SetDSPCutoff(float hz)
{
    SetParameter(0, hz);
}

// Returns a newly allocated copy that the filter keeps no pointer to, so the caller has to free
// it; null when the allocation fails. Editing the copy leaves the filter unchanged until it is
// passed to SetCustomCutoffCurve.
AnimationCurve* AudioLowPassFilter::GetCustomCutoffCurve() const
{
    AnimationCurve* copy = KAVRI_NEW(AnimationCurve, kMemDynamicArray)(kMemDynamicArray);
    if (copy == nullptr)
        return nullptr;
    copy->Assign(lowpassLevelCustomCurve.GetKeys().begin(), lowpassLevelCustomCurve.GetKeys().end());
    // The copy gets the default modes, not those stored with the filter's curve.
    copy->m_PreInfinity = kDefaultInfinity;
    copy->m_PostInfinity = kDefaultInfinity;
    copy->m_RotationOrder = kDefaultRotationOrder;
    copy->RemoveInvalidKeys();
    copy->InvalidateCache();
    return copy;
}

void AudioLowPassFilter::SetCustomCutoffCurve(const AnimationCurve& curve)
{
    // The comparison is with the stored curve, whose times are already normalized.
    if (SameCurve(curve, lowpassLevelCustomCurve))
        return;
    lowpassLevelCustomCurve.Assign(curve.GetKeys().begin(), curve.GetKeys().end());
    lowpassLevelCustomCurve.m_PreInfinity = curve.m_PreInfinity;
    lowpassLevelCustomCurve.m_PostInfinity = curve.m_PostInfinity;
    lowpassLevelCustomCurve.m_RotationOrder = curve.m_RotationOrder;
    float first = 0.0f;
    float last = 0.0f;
    // Only the last time is used, to bring the curve's end to 1: keys at 0, 5 and 20 move to 0,
    // 0.25 and 1.
    lowpassLevelCustomCurve.GetRange(first, last);
    // A last key at time 0 or before keeps its times: they stay numbers.
    if (last > 0.0f && std::isfinite(last))
        lowpassLevelCustomCurve.ScaleTime(1.0f / last);
    lowpassLevelCustomCurve.InvalidateCache();
}
