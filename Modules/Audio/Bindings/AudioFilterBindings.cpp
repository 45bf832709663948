// The internal calls of the built-in filter components and of KavriEngine.AudioReverbZone. A filter
// setter stores the value and pushes every parameter to the unit (the kit's own ranges apply, the
// binding clamps nothing); a zone setter goes through the zone, which clamps all its properties
// together and sends them to its kit reverb.
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioReverbFilter.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

#include <cmath>
#include <cstdint>

using namespace AudioBindings;

namespace
{
// get_/set_ of one stored field; the setter runs the filter's parameter push.
#define KAVRI_FILTER_FIELD(Class, Name, Field)                                                             \
    float Class##_get_##Name(MonoObject* self) { return NativeOrRaise<Class>(self)->Field; }             \
    void Class##_set_##Name(MonoObject* self, float value)                                               \
    {                                                                                                    \
        Class* filter = NativeOrRaise<Class>(self);                                                      \
        filter->Field = value;                                                                           \
        filter->Update();                                                                                \
    }

// Turns property reads and writes from scripts into work on native filters and reverb zones. Most
// accessors are generated by macros as a pair named Class_get_Name and Class_set_Name; those
// written by hand convert or check the value, store nothing, or go through a method of the
// component. The tables further down rely on this naming, because KAVRI_PROPERTY pastes the same
// pattern to reach both functions and to build the script-side names. RegisterAudioFilterBindings
// then registers the tables.
KAVRI_FILTER_FIELD(AudioHighPassFilter, cutoffFrequency, m_CutoffFrequency)
KAVRI_FILTER_FIELD(AudioHighPassFilter, highpassResonanceQ, m_HighpassResonanceQ)
KAVRI_FILTER_FIELD(AudioDistortionFilter, distortionLevel, m_DistortionLevel)
KAVRI_FILTER_FIELD(AudioEchoFilter, decayRatio, m_DecayRatio)
KAVRI_FILTER_FIELD(AudioEchoFilter, dryMix, m_DryMix)
KAVRI_FILTER_FIELD(AudioEchoFilter, wetMix, m_WetMix)
KAVRI_FILTER_FIELD(AudioChorusFilter, dryMix, m_DryMix)
KAVRI_FILTER_FIELD(AudioChorusFilter, wetMix1, m_WetMix1)
KAVRI_FILTER_FIELD(AudioChorusFilter, wetMix2, m_WetMix2)
KAVRI_FILTER_FIELD(AudioChorusFilter, wetMix3, m_WetMix3)
KAVRI_FILTER_FIELD(AudioChorusFilter, delay, m_Delay)
KAVRI_FILTER_FIELD(AudioChorusFilter, rate, m_Rate)
KAVRI_FILTER_FIELD(AudioChorusFilter, depth, m_Depth)
KAVRI_FILTER_FIELD(AudioReverbFilter, dryLevel, m_DryLevel)
KAVRI_FILTER_FIELD(AudioReverbFilter, room, m_Room)
KAVRI_FILTER_FIELD(AudioReverbFilter, roomHF, m_RoomHF)
KAVRI_FILTER_FIELD(AudioReverbFilter, decayTime, m_DecayTime)
KAVRI_FILTER_FIELD(AudioReverbFilter, decayHFRatio, m_DecayHFRatio)
KAVRI_FILTER_FIELD(AudioReverbFilter, reflectionsLevel, m_ReflectionsLevel)
KAVRI_FILTER_FIELD(AudioReverbFilter, reflectionsDelay, m_ReflectionsDelay)
KAVRI_FILTER_FIELD(AudioReverbFilter, reverbLevel, m_ReverbLevel)
KAVRI_FILTER_FIELD(AudioReverbFilter, reverbDelay, m_ReverbDelay)
KAVRI_FILTER_FIELD(AudioReverbFilter, diffusion, m_Diffusion)
KAVRI_FILTER_FIELD(AudioReverbFilter, density, m_Density)
KAVRI_FILTER_FIELD(AudioReverbFilter, hfReference, m_HFReference)
KAVRI_FILTER_FIELD(AudioReverbFilter, roomLF, m_RoomLF)
KAVRI_FILTER_FIELD(AudioReverbFilter, lfReference, m_LFReference)
KAVRI_FILTER_FIELD(AudioLowPassFilter, lowpassResonanceQ, m_LowpassResonanceQ)
#undef KAVRI_FILTER_FIELD

// Whole milliseconds, truncated towards zero. A value outside the unsigned range (or not a
// number) would be undefined to convert: it saturates instead.
float AudioEchoFilter_get_delay(MonoObject* self)
{
    // A float holds whole numbers exactly only up to 16777216, so a longer stored delay can read
    // back rounded.
    return float(NativeOrRaise<AudioEchoFilter>(self)->m_Delay);
}

void AudioEchoFilter_set_delay(MonoObject* self, float milliseconds)
{
    AudioEchoFilter* filter = NativeOrRaise<AudioEchoFilter>(self);
    const float whole = std::trunc(milliseconds);
    // The negated test also catches NaN, for which every comparison is false. So NaN, -3.5 and 0.7
    // (truncated to 0) give 0, 12.9 gives 12, and 4294967296 or more gives 4294967295. The limit
    // is written as 2 to the power 32 because a float can hold that exactly but not UINT32_MAX;
    // the largest float below it, 4294967040, still converts.
    filter->m_Delay = !(whole > 0.0f) ? 0u : whole >= 4294967296.0f ? UINT32_MAX : uint32_t(whole);
    filter->Update();
}

// The chorus has no feedback parameter; the property is kept for scripts that set it.
float AudioChorusFilter_get_feedback(MonoObject* self)
{
    // The result is not needed; the call is made for its object check, so this property treats its
    // managed object as the others do.
    NativeOrRaise<AudioChorusFilter>(self);
    return 0.0f;
}

void AudioChorusFilter_set_feedback(MonoObject* self, float)
{
    // The value has no name because it is dropped after the check; a later read still gives 0.
    NativeOrRaise<AudioChorusFilter>(self);
}

int32_t AudioReverbFilter_get_reverbPreset(MonoObject* self)
{
    return NativeOrRaise<AudioReverbFilter>(self)->GetReverbPreset();
}

void AudioReverbFilter_set_reverbPreset(MonoObject* self, int32_t preset)
{
    // Unlike the field setters this calls no Update; whatever must follow a preset change is left
    // to SetReverbPreset.
    NativeOrRaise<AudioReverbFilter>(self)->SetReverbPreset(preset);
}

float AudioLowPassFilter_get_cutoffFrequency(MonoObject* self)
{
    return NativeOrRaise<AudioLowPassFilter>(self)->GetCutoffFrequency();
}

void AudioLowPassFilter_set_cutoffFrequency(MonoObject* self, float hz)
{
    AudioLowPassFilter* filter = NativeOrRaise<AudioLowPassFilter>(self);
    filter->SetCutoffFrequency(hz);
    // Comes last so that the push runs with the new cutoff.
    filter->Update();
}

MonoObject* AudioLowPassFilter_get_customCutoffCurve(MonoObject* self)
{
    // NewManagedCurve frees the curve it is given, even when no managed object can be made, so
    // what is passed here must be a copy owned by the caller and not a curve the filter still
    // uses. A null result reaches the script as null.
    return NewManagedCurve(NativeOrRaise<AudioLowPassFilter>(self)->GetCustomCutoffCurve());
}

void AudioLowPassFilter_set_customCutoffCurve(MonoObject* self, MonoObject* curve)
{
    AudioLowPassFilter* filter = NativeOrRaise<AudioLowPassFilter>(self);
    const AnimationCurve* native = NativeCurveOf(curve);
    // Null, a managed curve without a native one and a curve without keys are all refused in the
    // same way: an error is logged with the filter's instance id, nothing is raised, and the
    // filter keeps the curve it had.
    if (native == nullptr || native->GetKeyCount() == 0)
    {
        ReportLogEntry("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.", 0, __FILE__, __LINE__,
            kLogModeError, filter->GetInstanceID());
        return;
    }
    filter->SetCustomCutoffCurve(*native);
}

// Reverb zones: every write goes through the zone's clamp and push.
AudioReverbZone* Zone(MonoObject* self)
{
    return NativeOrRaise<AudioReverbZone>(self);
}

float AudioReverbZone_get_minDistance(MonoObject* self)
{
    return Zone(self)->m_MinDistance;
}

void AudioReverbZone_set_minDistance(MonoObject* self, float distance)
{
    // The two distances and the preset go through methods of the zone, while the properties
    // generated further down assign the field and then report the change.
    Zone(self)->SetMinDistance(distance);
}

float AudioReverbZone_get_maxDistance(MonoObject* self)
{
    return Zone(self)->m_MaxDistance;
}

void AudioReverbZone_set_maxDistance(MonoObject* self, float distance)
{
    Zone(self)->SetMaxDistance(distance);
}

int32_t AudioReverbZone_get_reverbPreset(MonoObject* self)
{
    return Zone(self)->GetReverbPreset();
}

void AudioReverbZone_set_reverbPreset(MonoObject* self, int32_t preset)
{
    Zone(self)->SetReverbPreset(preset);
}

// Type is part of what the script call passes, so it must match the managed declaration: room is
// int32_t on a zone but float on the reverb filter. PropertiesChanged has to follow the
// assignment, because it works on the zone's whole set of values and would otherwise miss the new
// one.
#define KAVRI_ZONE_FIELD(Name, Type, Field)                                                                 \
    Type AudioReverbZone_get_##Name(MonoObject* self) { return Zone(self)->Field; }                       \
    void AudioReverbZone_set_##Name(MonoObject* self, Type value)                                         \
    {                                                                                                     \
        AudioReverbZone* zone = Zone(self);                                                               \
        zone->Field = value;                                                                              \
        zone->PropertiesChanged();                                                                        \
    }

// The first argument becomes part of the script name, so its case matters: the zone has
// HFReference where the reverb filter has hfReference.
KAVRI_ZONE_FIELD(room, int32_t, m_Room)
KAVRI_ZONE_FIELD(roomHF, int32_t, m_RoomHF)
KAVRI_ZONE_FIELD(roomLF, int32_t, m_RoomLF)
KAVRI_ZONE_FIELD(decayTime, float, m_DecayTime)
KAVRI_ZONE_FIELD(decayHFRatio, float, m_DecayHFRatio)
KAVRI_ZONE_FIELD(reflections, int32_t, m_Reflections)
KAVRI_ZONE_FIELD(reflectionsDelay, float, m_ReflectionsDelay)
KAVRI_ZONE_FIELD(reverb, int32_t, m_Reverb)
KAVRI_ZONE_FIELD(reverbDelay, float, m_ReverbDelay)
KAVRI_ZONE_FIELD(HFReference, float, m_HFReference)
KAVRI_ZONE_FIELD(LFReference, float, m_LFReference)
KAVRI_ZONE_FIELD(diffusion, float, m_Diffusion)
KAVRI_ZONE_FIELD(density, float, m_Density)
#undef KAVRI_ZONE_FIELD

struct Entry
{
    const char* name;
    // Untyped so that accessors with different signatures fit in one table. The compiler therefore
    // cannot check that a function suits the script declaration behind its name.
    const void* function;
};
// One use yields two entries. KAVRI_PROPERTY(AudioEchoFilter, delay) gives
// "KavriEngine.AudioEchoFilter::get_delay" with AudioEchoFilter_get_delay, and the same for
// set_delay. Both functions must exist, so a property with only a getter needs an entry written
// out by hand.
#define KAVRI_PROPERTY(type, name)                                                                          \
    {"KavriEngine." #type "::get_" #name, reinterpret_cast<const void*>(&type##_get_##name)},               \
    {                                                                                                       \
        "KavriEngine." #type "::set_" #name, reinterpret_cast<const void*>(&type##_set_##name)               \
    }
// Scripts reach an accessor through its entry in one of these tables; a generated pair that is
// left out still compiles but is not registered here.
const Entry kLowPassCalls[] = {
    KAVRI_PROPERTY(AudioLowPassFilter, cutoffFrequency),
    KAVRI_PROPERTY(AudioLowPassFilter, lowpassResonanceQ),
    KAVRI_PROPERTY(AudioLowPassFilter, customCutoffCurve),
};
const Entry kHighPassCalls[] = {
    KAVRI_PROPERTY(AudioHighPassFilter, cutoffFrequency),
    KAVRI_PROPERTY(AudioHighPassFilter, highpassResonanceQ),
};
const Entry kEchoCalls[] = {
    KAVRI_PROPERTY(AudioEchoFilter, delay),
    KAVRI_PROPERTY(AudioEchoFilter, decayRatio),
    KAVRI_PROPERTY(AudioEchoFilter, dryMix),
    KAVRI_PROPERTY(AudioEchoFilter, wetMix),
};
// feedback is listed although no field stands behind it, so that its two script calls are bound as
// well.
const Entry kChorusCalls[] = {
    KAVRI_PROPERTY(AudioChorusFilter, dryMix),
    KAVRI_PROPERTY(AudioChorusFilter, wetMix1),
    KAVRI_PROPERTY(AudioChorusFilter, wetMix2),
    KAVRI_PROPERTY(AudioChorusFilter, wetMix3),
    KAVRI_PROPERTY(AudioChorusFilter, delay),
    KAVRI_PROPERTY(AudioChorusFilter, rate),
    KAVRI_PROPERTY(AudioChorusFilter, depth),
    KAVRI_PROPERTY(AudioChorusFilter, feedback),
};
const Entry kDistortionCalls[] = {
    KAVRI_PROPERTY(AudioDistortionFilter, distortionLevel),
};
const Entry kReverbFilterCalls[] = {
    KAVRI_PROPERTY(AudioReverbFilter, reverbPreset),
    KAVRI_PROPERTY(AudioReverbFilter, dryLevel),
    KAVRI_PROPERTY(AudioReverbFilter, room),
    KAVRI_PROPERTY(AudioReverbFilter, roomHF),
    KAVRI_PROPERTY(AudioReverbFilter, decayTime),
    KAVRI_PROPERTY(AudioReverbFilter, decayHFRatio),
    KAVRI_PROPERTY(AudioReverbFilter, reflectionsLevel),
    KAVRI_PROPERTY(AudioReverbFilter, reflectionsDelay),
    KAVRI_PROPERTY(AudioReverbFilter, reverbLevel),
    KAVRI_PROPERTY(AudioReverbFilter, reverbDelay),
    KAVRI_PROPERTY(AudioReverbFilter, diffusion),
    KAVRI_PROPERTY(AudioReverbFilter, density),
    KAVRI_PROPERTY(AudioReverbFilter, hfReference),
    KAVRI_PROPERTY(AudioReverbFilter, roomLF),
    KAVRI_PROPERTY(AudioReverbFilter, lfReference),
};
const Entry kReverbZoneCalls[] = {
    KAVRI_PROPERTY(AudioReverbZone, minDistance),
    KAVRI_PROPERTY(AudioReverbZone, maxDistance),
    KAVRI_PROPERTY(AudioReverbZone, reverbPreset),
    KAVRI_PROPERTY(AudioReverbZone, room),
    KAVRI_PROPERTY(AudioReverbZone, roomHF),
    KAVRI_PROPERTY(AudioReverbZone, roomLF),
    KAVRI_PROPERTY(AudioReverbZone, decayTime),
    KAVRI_PROPERTY(AudioReverbZone, decayHFRatio),
    KAVRI_PROPERTY(AudioReverbZone, reflections),
    KAVRI_PROPERTY(AudioReverbZone, reflectionsDelay),
    KAVRI_PROPERTY(AudioReverbZone, reverb),
    KAVRI_PROPERTY(AudioReverbZone, reverbDelay),
    KAVRI_PROPERTY(AudioReverbZone, HFReference),
    KAVRI_PROPERTY(AudioReverbZone, LFReference),
    KAVRI_PROPERTY(AudioReverbZone, diffusion),
    KAVRI_PROPERTY(AudioReverbZone, density),
};
#undef KAVRI_PROPERTY

// N is deduced from the table, so a new property needs no count to be updated. The 15 properties
// of kReverbFilterCalls, for example, make N = 30.
template<size_t N>
void Register(const Entry (&table)[N])
{
    for (const Entry& entry : table)
        RegisterInternalCall(entry.name, entry.function);
}
}

// Each name starts with its own class, so no two tables share an entry and their order does not
// matter.
void RegisterAudioFilterBindings()
{
    Register(kLowPassCalls);
    Register(kHighPassCalls);
    Register(kEchoCalls);
    Register(kChorusCalls);
    Register(kDistortionCalls);
    Register(kReverbFilterCalls);
    Register(kReverbZoneCalls);
}
