// Fuzz entry for the stored forms of the components at game objects: AudioSource, AudioListener,
// the six filters and AudioReverbZone. Byte 0 picks the class (bits 1 to 4, modulo the nine
// classes) and the form (bit 0: a whole serialized file whose object 1 is read through its type
// tree, else the object's fields read directly). Whatever the bytes, the read must not crash and
// the fields must lie inside their clamps once the object's after-read step has run (a field that
// is not a number stays one: the kit refuses such values when a unit is set); the curves must
// hold only keys with finite times.
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioFuzzSupport.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioReverbFilter.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
using AudioFuzz::Check;
using AudioFuzz::EnsureClasses;
using AudioFuzz::ReadFields;
using AudioFuzz::ReadFile;

// Inside the range, or not a number: the clamps keep NaN, and the kit refuses it wherever a
// value is set.
bool Within(float value, float low, float high)
{
    return !(value < low) && !(value > high);
}

void CheckCurve(const AnimationCurve& curve)
{
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        Check(std::isfinite(curve.GetKey(i).time));
}

void CheckSource(const AudioSource& source)
{
    Check(Within(source.m_Volume, 0.0f, 1.0f));
    Check(Within(source.m_Pitch, -3.0f, 3.0f));
    Check(source.Priority >= 0 && source.Priority <= 256);
    Check(Within(source.DopplerLevel, 0.0f, 5.0f));
    Check(Within(source.MinDistance, 0.0f, INFINITY));
    Check(!(source.MaxDistance < source.MinDistance));
    for (const AnimationCurve* curve : {&source.rolloffCustomCurve, &source.panLevelCustomCurve, &source.spreadCustomCurve, &source.reverbZoneMixCustomCurve})
        CheckCurve(*curve);
}

void CheckZone(const AudioReverbZone& zone)
{
    Check(Within(zone.m_MinDistance, 0.0f, INFINITY) && !(zone.m_MaxDistance < zone.m_MinDistance));
    Check(zone.m_Room >= -10000 && zone.m_Room <= 0);
    Check(Within(zone.m_DecayTime, 0.1f, 20.0f));
    Check(Within(zone.m_HFReference, 1000.0f, 20000.0f));
    Check(Within(zone.m_Density, 0.0f, 100.0f));
}

// Through the classes' own records, which also link their factories in.
const TypeRecord* ClassAt(uint8_t index)
{
    const TypeRecord* const classes[] = {AudioSource::GetTypeRecord(), AudioListener::GetTypeRecord(), AudioLowPassFilter::GetTypeRecord(),
        AudioHighPassFilter::GetTypeRecord(), AudioEchoFilter::GetTypeRecord(), AudioDistortionFilter::GetTypeRecord(),
        AudioChorusFilter::GetTypeRecord(), AudioReverbFilter::GetTypeRecord(), AudioReverbZone::GetTypeRecord()};
    return classes[index % (sizeof(classes) / sizeof(classes[0]))];
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    EnsureClasses();
    const uint8_t selector = data[0];
    const TypeRecord* type = ClassAt(uint8_t(selector >> 1));
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    object->Reset();
    (selector & 1) ? ReadFile(*object, data + 1, size - 1) : ReadFields(*object, data + 1, size - 1);
    // The loading thread's step; no audio manager exists here, so no kit object is made.
    object->PostRead();
    if (type == &kTypeRecordAudioSource)
    {
        AudioSource* source = static_cast<AudioSource*>(object);
        CheckSource(*source);
        // What the first update reads: every curve evaluated at some distances.
        for (float distance : {0.0f, 1.0f, 1000.0f})
        {
            const float attenuation = source->CalculateRolloffAttenuation(distance);
            Check(attenuation >= 0.0f && attenuation <= 1.0f);
        }
        source->CheckConsistency();
        CheckSource(*source);
    }
    else if (type == &kTypeRecordAudioReverbZone)
        CheckZone(*static_cast<AudioReverbZone*>(object));
    else if (type == &kTypeRecordAudioHighPassFilter)
    {
        const AudioHighPassFilter* filter = static_cast<const AudioHighPassFilter*>(object);
        Check(Within(filter->m_CutoffFrequency, 10.0f, 22000.0f) && Within(filter->m_HighpassResonanceQ, 1.0f, 10.0f));
    }
    else if (type == &kTypeRecordAudioEchoFilter)
    {
        const AudioEchoFilter* filter = static_cast<const AudioEchoFilter*>(object);
        Check(filter->m_Delay >= 10u && filter->m_Delay <= 5000u);
    }
    else if (type == &kTypeRecordAudioLowPassFilter)
    {
        const AudioLowPassFilter* filter = static_cast<const AudioLowPassFilter*>(object);
        CheckCurve(filter->GetCurve());
        const float cutoff = filter->GetCurve().GetKeyCount() > 0 ? filter->GetCutoffFrequency() : 10.0f;
        Check(Within(cutoff, 10.0f, 22000.0f));
        Check(Within(filter->m_LowpassResonanceQ, 1.0f, 10.0f));
    }
    DeleteObject(object);
    return 0;
}
