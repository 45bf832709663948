// The internal calls of KavriEngine.AudioSource: parameters through the source's clamping setters,
// playback with its start times, the clip and the output mixer group, output and spectrum data and
// the spatializer and ambisonic parameters; the dropped volume and rolloff properties only report.
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/Bindings/AudioExtensionBindings.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

#include <cmath>

using namespace AudioBindings;

namespace
{
// The bindings below dereference the result at once, without a null test, so a missing native
// object has to be dealt with inside NativeOrRaise. Arguments that may be absent, such as a clip
// or a mixer group, go through NativeOrNull instead.
AudioSource* Source(MonoObject* self)
{
    return NativeOrRaise<AudioSource>(self);
}

// Type(...) converts whatever the native getter returns to the type the script sees, which lets
// rolloffMode cross as a plain int32_t. The pasted function names must keep the AudioSource_get_
// and AudioSource_set_ prefixes, because the table at the end builds the same names.
#define KAVRI_SOURCE_PROPERTY(Name, Type, Getter, Setter) \
    Type AudioSource_get_##Name(MonoObject* self) { return Type(Source(self)->Getter()); } \
    void AudioSource_set_##Name(MonoObject* self, Type value) { Source(self)->Setter(value); }
// The setter takes a byte and tests it against zero, so a script value of 2 arrives as true just
// as 1 does, and no bool is ever formed from another bit pattern.
#define KAVRI_SOURCE_FLAG(Name, Getter, Setter) \
    bool AudioSource_get_##Name(MonoObject* self) { return Source(self)->Getter(); } \
    void AudioSource_set_##Name(MonoObject* self, uint8_t value) { Source(self)->Setter(value != 0); }

// The first argument is the script's name and may differ from the native one: spatializeInternal
// reaches GetSpatialize and SetSpatialize. A property added here stays unreachable for scripts
// until it also has a row in kSourceCalls.
KAVRI_SOURCE_PROPERTY(volume, float, GetVolume, SetVolume)
KAVRI_SOURCE_PROPERTY(panStereo, float, GetPanStereo, SetPanStereo)
KAVRI_SOURCE_PROPERTY(dopplerLevel, float, GetDopplerLevel, SetDopplerLevel)
KAVRI_SOURCE_PROPERTY(spatialBlend, float, GetSpatialBlend, SetSpatialBlend)
KAVRI_SOURCE_PROPERTY(reverbZoneMix, float, GetReverbZoneMix, SetReverbZoneMix)
KAVRI_SOURCE_PROPERTY(minDistance, float, GetMinDistance, SetMinDistance)
KAVRI_SOURCE_PROPERTY(maxDistance, float, GetMaxDistance, SetMaxDistance)
KAVRI_SOURCE_PROPERTY(priority, int32_t, GetPriority, SetPriority)
KAVRI_SOURCE_PROPERTY(rolloffMode, int32_t, GetRolloffMode, SetRolloffMode)
KAVRI_SOURCE_FLAG(loop, GetLoop, SetLoop)
KAVRI_SOURCE_FLAG(mute, GetMute, SetMute)
KAVRI_SOURCE_FLAG(ignoreListenerVolume, GetIgnoreListenerVolume, SetIgnoreListenerVolume)
KAVRI_SOURCE_FLAG(ignoreListenerPause, GetIgnoreListenerPause, SetIgnoreListenerPause)
KAVRI_SOURCE_FLAG(playOnAwake, GetPlayOnAwake, SetPlayOnAwake)
KAVRI_SOURCE_FLAG(bypassEffects, GetBypassEffects, SetBypassEffects)
KAVRI_SOURCE_FLAG(bypassListenerEffects, GetBypassListenerEffects, SetBypassListenerEffects)
KAVRI_SOURCE_FLAG(bypassReverbZones, GetBypassReverbZones, SetBypassReverbZones)
KAVRI_SOURCE_FLAG(spatializeInternal, GetSpatialize, SetSpatialize)
KAVRI_SOURCE_FLAG(spatializePostEffects, GetSpatializePostEffects, SetSpatializePostEffects)
#undef KAVRI_SOURCE_PROPERTY
#undef KAVRI_SOURCE_FLAG

float AudioSource_get_pitch(MonoObject* self)
{
    return Source(self)->GetPitch();
}

// Warned before the object check, with no instance id when there is no object.
void AudioSource_set_pitch(MonoObject* self, float pitch)
{
    // isfinite is false for NaN and for both infinities, so only finite values reach SetPitch;
    // zero and negative pitches pass this test.
    if (!std::isfinite(pitch))
    {
        const char* text = std::isnan(pitch) ? "Attempt to set pitch to NaN value from script ignored!"
                                             : "Attempt to set pitch to infinite value from script ignored!";
        // The id comes from the managed object because Source has not run yet; calling it here
        // would raise for a missing object instead of logging the warning.
        ReportLogEntry(text, 0, __FILE__, __LINE__, kLogModeWarning, InstanceIDOfManaged(self));
        return;
    }
    Source(self)->SetPitch(pitch);
}

// The stored spread is a fraction of the full circle.
float AudioSource_get_spread(MonoObject* self)
{
    return Source(self)->GetSpread();
}

// Degrees are handed on unchanged, so any conversion or limit has to live in SetSpread.
void AudioSource_set_spread(MonoObject* self, float degrees)
{
    Source(self)->SetSpread(degrees);
}

bool AudioSource_get_isVirtual(MonoObject* self)
{
    return Source(self)->AreAllChannelsVirtual();
}

int32_t AudioSource_get_velocityUpdateMode(MonoObject* self)
{
    return Source(self)->GetVelocityUpdateMode();
}

void AudioSource_set_velocityUpdateMode(MonoObject* self, int32_t mode)
{
    Source(self)->SetVelocityUpdateMode(mode);
}

float AudioSource_get_time(MonoObject* self)
{
    return Source(self)->GetTime();
}

void AudioSource_set_time(MonoObject* self, float seconds)
{
    Source(self)->SetTime(seconds);
}

// Scripts see a signed position while the source counts in unsigned samples; values from 0 to
// 2147483647 cross unchanged in both directions.
int32_t AudioSource_get_timeSamples(MonoObject* self)
{
    return int32_t(Source(self)->GetTimeSamples());
}

void AudioSource_set_timeSamples(MonoObject* self, int32_t samples)
{
    Source(self)->SetTimeSamples(uint32_t(samples));
}

MonoObject* AudioSource_get_clip(MonoObject* self)
{
    return WrapperOf(Source(self)->m_audioClip);
}

void AudioSource_set_clip(MonoObject* self, MonoObject* clip)
{
    // The source is resolved in its own statement before the clip is looked at, so a missing
    // source is dealt with first whatever the clip is.
    AudioSource* source = Source(self);
    // A null clip is a legal argument: it reaches SetClip as a null pointer rather than raising.
    source->SetClip(NativeOrNull<AudioClip>(clip));
}

MonoObject* AudioSource_get_outputAudioMixerGroup(MonoObject* self)
{
    return WrapperOf(Source(self)->OutputAudioMixerGroup);
}

void AudioSource_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    AudioSource* source = Source(self);
    AudioMixerGroup* native = NativeOrNull<AudioMixerGroup>(group);
    // The group is passed by instance id and not by pointer, and 0 stands for no group.
    source->SetOutputAudioMixerGroup(native != nullptr ? native->GetInstanceID() : 0);
}

bool AudioSource_get_isPlaying(MonoObject* self)
{
    return Source(self)->IsPlaying();
}

// A delay of 22050 samples becomes a start time of -0.5, half a second from now. A delay of 0
// becomes -0.0, which compares equal to the 0.0 that PlayDelayed and PlayScheduled pass for a
// clamped argument.
void AudioSource_Play(MonoObject* self, uint64_t delay)
{
    AudioSource* source = Source(self);
    // Only a nonzero delay is worth the warning, and playback still goes ahead after it. Source
    // has already run, so the entry can carry the source's own id.
    if (delay != 0)
        ReportLogEntry("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", 0, __FILE__, __LINE__,
            kLogModeWarning, source->GetInstanceID());
    // The delay counts samples at 44100 Hz; a negative start time is a delay from now.
    source->Play(-(double(delay) * (1.0 / 44100.0)));
}

void AudioSource_PlayDelayed(MonoObject* self, float delay)
{
    // The sign is flipped because Play reads a negative time as a wait: 1.5 becomes -1.5. Without
    // the clamp a delay of -2 would turn into +2 and no longer mean a wait, so it becomes 0.
    Source(self)->Play(delay < 0.0f ? 0.0 : -double(delay));
}

void AudioSource_PlayScheduled(MonoObject* self, double time)
{
    // Here the time keeps its sign, so 12.5 is passed as 12.5. A negative time would be taken by
    // Play as a delay from now, hence the clamp to 0.
    Source(self)->Play(time < 0.0 ? 0.0 : time);
}

void AudioSource_SetScheduledStartTime(MonoObject* self, double time)
{
    Source(self)->SetScheduledStartTime(time);
}

void AudioSource_SetScheduledEndTime(MonoObject* self, double time)
{
    Source(self)->SetScheduledEndTime(time);
}

void AudioSource_Stop(MonoObject* self)
{
    Source(self)->Stop(true);
}

void AudioSource_Pause(MonoObject* self)
{
    Source(self)->Pause();
}

void AudioSource_UnPause(MonoObject* self)
{
    Source(self)->UnPause();
}

void AudioSource_PlayOneShotHelper(MonoObject* self, MonoObject* clip, float volumeScale)
{
    AudioSource* source = Source(self);
    // A missing or destroyed clip plays nothing and raises nothing.
    if (AudioClip* native = NativeOrNull<AudioClip>(clip))
        source->PlayOneShot(*native, volumeScale);
}

void AudioSource_GetOutputDataHelper(MonoObject* self, void* samples, int32_t channel)
{
    AudioSource* source = Source(self);
    int count = 0;
    // The length of the script's array decides how many samples are asked for, and the source
    // writes through the pointer ManagedFloats returned. With no pointer the call does nothing and
    // reports nothing.
    if (float* data = ManagedFloats(samples, &count))
        source->GetOutputData(data, count, channel);
}

void AudioSource_GetSpectrumDataHelper(MonoObject* self, void* samples, int32_t channel, int32_t window)
{
    AudioSource* source = Source(self);
    int count = 0;
    // This follows the same path as the output data, with the window number passed on as the plain
    // integer the script gave.
    if (float* data = ManagedFloats(samples, &count))
        source->GetSpectrumData(data, count, channel, window);
}

bool AudioSource_SetSpatializerFloat(MonoObject* self, int32_t index, float value)
{
    return Source(self)->SetSpatializerFloat(index, value);
}

bool AudioSource_GetSpatializerFloat(MonoObject* self, int32_t index, float* value)
{
    return Source(self)->GetSpatializerFloat(index, value);
}

bool AudioSource_SetAmbisonicDecoderFloat(MonoObject* self, int32_t index, float value)
{
    return Source(self)->SetAmbisonicDecoderFloat(index, value);
}

bool AudioSource_GetAmbisonicDecoderFloat(MonoObject* self, int32_t index, float* value)
{
    return Source(self)->GetAmbisonicDecoderFloat(index, value);
}

// Both ends are included, and the test relies on the curve types being consecutive values between
// these two. The two functions below cast to AudioSourceCurveType only after it has passed, so a
// new type must fall inside this range to be accepted.
bool IsCurveType(int32_t type)
{
    return type >= kAudioSourceCurveCustomRolloff && type <= kAudioSourceCurveSpread;
}

MonoObject* AudioSource_GetCustomCurve(MonoObject* self, int32_t type)
{
    AudioSource* source = Source(self);
    if (!IsCurveType(type))
    {
        // An unknown type is logged as an error against this source and the script gets null; no
        // exception is raised here.
        ReportLogEntry("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.", 0, __FILE__, __LINE__, kLogModeError, source->GetInstanceID());
        return nullptr;
    }
    return NewManagedCurve(source->GetCustomCurve(AudioSourceCurveType(type)));
}

void AudioSource_SetCustomCurve(MonoObject* self, int32_t type, MonoObject* curve)
{
    AudioSource* source = Source(self);
    const AnimationCurve* native = NativeCurveOf(curve);
    // A missing curve and a curve without keys share one message. This test precedes the type
    // test, so a call wrong in both ways reports only the curve. It also makes the dereference of
    // native at the end valid.
    if (native == nullptr || native->GetKeyCount() == 0)
    {
        ReportLogEntry("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.", 0, __FILE__, __LINE__, kLogModeError,
            source->GetInstanceID());
        return;
    }
    if (!IsCurveType(type))
    {
        ReportLogEntry("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.", 0, __FILE__, __LINE__, kLogModeError, source->GetInstanceID());
        return;
    }
    source->SetCustomCurve(AudioSourceCurveType(type), *native);
}

// The dropped properties report and return before any object check.
const char kMinVolumeGone[] = "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
const char kMaxVolumeGone[] = "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
const char kRolloffFactorGone[] = "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
// Returning 0 lets each getter report and answer in one expression, while the setters drop the
// value. No instance id is logged because the callers leave their object argument unnamed and
// unused.
float ReportGone(const char* text)
{
    ReportLogEntry(text, 0, __FILE__, __LINE__, kLogModeError);
    return 0.0f;
}
float AudioSource_get_minVolume(MonoObject*) { return ReportGone(kMinVolumeGone); }
void AudioSource_set_minVolume(MonoObject*, float) { ReportGone(kMinVolumeGone); }
float AudioSource_get_maxVolume(MonoObject*) { return ReportGone(kMaxVolumeGone); }
void AudioSource_set_maxVolume(MonoObject*, float) { ReportGone(kMaxVolumeGone); }
float AudioSource_get_rolloffFactor(MonoObject*) { return ReportGone(kRolloffFactorGone); }
void AudioSource_set_rolloffFactor(MonoObject*, float) { ReportGone(kRolloffFactorGone); }

// KAVRI_CALL(Stop) yields the name "KavriEngine.AudioSource::Stop" and the address of
// AudioSource_Stop. The cast erases the signature, so the compiler cannot notice a mismatch with
// the script's declaration; parameter types must be kept in step by hand.
#define KAVRI_CALL(name) {"KavriEngine.AudioSource::" #name, reinterpret_cast<const void*>(&AudioSource_##name)}
// KAVRI_PAIR(time) expands to two rows, get_time and set_time, so both functions must exist.
#define KAVRI_PAIR(name) KAVRI_CALL(get_##name), KAVRI_CALL(set_##name)
struct Entry
{
    const char* name;
    // Kept as an untyped pointer so that functions with different signatures fit in one table.
    const void* function;
};
// Read-only properties such as isPlaying use KAVRI_CALL with get_ alone, since a pair would name a
// setter that does not exist. Pause and UnPause are written out because their registered names
// carry INTERNAL_CALL_ while the functions do not.
const Entry kSourceCalls[] = {
    KAVRI_PAIR(volume),
    KAVRI_PAIR(pitch),
    KAVRI_PAIR(panStereo),
    KAVRI_PAIR(spatialBlend),
    KAVRI_PAIR(spread),
    KAVRI_PAIR(reverbZoneMix),
    KAVRI_PAIR(dopplerLevel),
    KAVRI_PAIR(minDistance),
    KAVRI_PAIR(maxDistance),
    KAVRI_PAIR(priority),
    KAVRI_PAIR(rolloffMode),
    KAVRI_PAIR(loop),
    KAVRI_PAIR(mute),
    KAVRI_PAIR(ignoreListenerVolume),
    KAVRI_PAIR(ignoreListenerPause),
    KAVRI_PAIR(playOnAwake),
    KAVRI_PAIR(bypassEffects),
    KAVRI_PAIR(bypassListenerEffects),
    KAVRI_PAIR(bypassReverbZones),
    KAVRI_PAIR(spatializeInternal),
    KAVRI_PAIR(spatializePostEffects),
    KAVRI_CALL(get_isVirtual),
    KAVRI_PAIR(velocityUpdateMode),
    KAVRI_PAIR(time),
    KAVRI_PAIR(timeSamples),
    KAVRI_PAIR(clip),
    KAVRI_PAIR(outputAudioMixerGroup),
    KAVRI_CALL(get_isPlaying),
    KAVRI_CALL(Play),
    KAVRI_CALL(PlayDelayed),
    KAVRI_CALL(PlayScheduled),
    KAVRI_CALL(SetScheduledStartTime),
    KAVRI_CALL(SetScheduledEndTime),
    KAVRI_CALL(Stop),
    {"KavriEngine.AudioSource::INTERNAL_CALL_Pause", reinterpret_cast<const void*>(&AudioSource_Pause)},
    {"KavriEngine.AudioSource::INTERNAL_CALL_UnPause", reinterpret_cast<const void*>(&AudioSource_UnPause)},
    KAVRI_CALL(PlayOneShotHelper),
    KAVRI_CALL(GetOutputDataHelper),
    KAVRI_CALL(GetSpectrumDataHelper),
    KAVRI_CALL(SetSpatializerFloat),
    KAVRI_CALL(GetSpatializerFloat),
    KAVRI_CALL(SetAmbisonicDecoderFloat),
    KAVRI_CALL(GetAmbisonicDecoderFloat),
    KAVRI_CALL(GetCustomCurve),
    KAVRI_CALL(SetCustomCurve),
    KAVRI_PAIR(minVolume),
    KAVRI_PAIR(maxVolume),
    KAVRI_PAIR(rolloffFactor),
};
#undef KAVRI_CALL
#undef KAVRI_PAIR
}

void RegisterAudioSourceBindings()
{
    for (const Entry& entry : kSourceCalls)
        RegisterInternalCall(entry.name, entry.function);
    // The class prefix here must match the one KAVRI_CALL uses. With the size fixed at 7, an
    // eighth name would fail to compile, but a shorter list would leave null pointers at the end.
    // Static storage keeps the array valid after this function returns.
    static const char* const kExtensionCalls[7] = KAVRI_AUDIO_EXTENSION_CALL_NAMES("KavriEngine.AudioSource");
    RegisterAudioExtensionPropertyBindings<AudioSource>(kExtensionCalls);
}
