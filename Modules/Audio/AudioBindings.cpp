// The audio module's internal calls: making a clip from a script, reading the properties of a
// clip, the output's rate and clock here; the source's and the mixers' tables in Bindings/.
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
AudioClip* ClipOrRaise(MonoObject* self)
{
    // The callers use the result without a null test, so a wrapper with no clip behind it must
    // leave through the raise here.
    return NativeOrRaise<AudioClip>(self);
}

// The wrapper already exists when this runs; the call makes the native clip and ties the two
// together. The clip gets its sound only when Init_Internal goes on to CreateUserSound.
void AudioClip_Construct_Internal(MonoObject* self)
{
    Object* made = ProduceObject(AudioClip::GetTypeRecord(), AudioClip::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault);
    // Without a native object the wrapper stays unbound and nothing is raised here.
    if (made == nullptr)
        return;
    // Default values go in before the binding, so a script can't reach the clip through its
    // wrapper while it is half set up.
    made->Reset();
    BindScriptingWrapper(self, made);
}

bool AudioClip_Init_Internal(MonoObject* self, ScriptingStringPtr name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
{
    AudioClip* clip = ClipOrRaise(self);
    // The string has a destructor, so it is made only after ClipOrRaise has returned. In the other
    // order a raise would skip the destructor and leak the text.
    const EngineString text = ManagedStringToString(name);
    // A refusal by CreateUserSound reaches the script as false, not as an exception.
    return clip->CreateUserSound(text, uint32_t(lengthSamples), channels, frequency, stream);
}

// The count is in frames, not single floats: SetData checks its frame offset against the same
// number. A two-channel clip that reads 44100 here takes 88200 floats to fill.
int32_t AudioClip_get_samples(MonoObject* self)
{
    return int32_t(ClipOrRaise(self)->GetSampleCount());
}

int32_t AudioClip_get_channels(MonoObject* self)
{
    return ClipOrRaise(self)->GetChannelCount();
}

int32_t AudioClip_get_frequency(MonoObject* self)
{
    return ClipOrRaise(self)->GetFrequency();
}

float AudioClip_get_length(MonoObject* self)
{
    return ClipOrRaise(self)->GetLengthInSeconds();
}

// The script's states: 0 unloaded, 1 loading, 2 loaded, 3 failed. A run-time clip is loaded once
// ready; a stored clip maps its sound's state (both loading states read as loading).
int32_t AudioClip_get_loadState(MonoObject* self)
{
    AudioClip* clip = ClipOrRaise(self);
    // Clips with legacy data, such as those made by AudioModule::CreateDownloadClip, answer only 2
    // or 0. A script that polls one sees 0 until it is ready, never 1 or 3.
    if (clip->GetLegacyData() != nullptr)
        return clip->IsReadyToPlay() ? 2 : 0;
    switch (clip->GetLoadState())
    {
    case SoundHandleShared::kLoadStateLoading:
    case SoundHandleShared::kLoadStateLoadingSubSound: return 1;
    case SoundHandleShared::kLoadStateLoaded: return 2;
    case SoundHandleShared::kLoadStateFailed: return 3;
    // Any state without a case above reads as unloaded.
    default: return 0;
    }
}

// GetData and SetData both divide by this number, so each has to turn away zero and negative
// counts first.
int32_t ClipChannels(AudioClip* clip)
{
    return clip->GetChannelCount();
}

// Frames of the clip's channels in the script's array; the error names the clip.
bool AudioClip_GetData(MonoObject* self, void* data, int32_t offsetSamples)
{
    AudioClip* clip = ClipOrRaise(self);
    const int32_t channels = ClipChannels(clip);
    // This guards the division at the end. A clip without channels gives a log entry tied to its
    // instance ID and a false result, not an exception.
    if (channels <= 0)
    {
        ReportLogEntry(Format("AudioClip.GetData failed; AudioClip %s contains no data", clip->GetName()).c_str(), 0, __FILE__, __LINE__, kLogModeError,
            clip->GetInstanceID());
        return false;
    }
    // A null array counts as length 0, so it takes the same quiet false return as an empty one. A
    // negative offset does too, with no log entry.
    const uint32_t length = data != nullptr ? GetManagedArrayLength(data) : 0;
    if (length == 0 || offsetSamples < 0)
        return false;
    // The array length is in floats, while the clip wants frames. With 2 channels, 1000 floats ask
    // for 500 frames, and 1001 also ask for 500, as the division drops the odd float. The offset
    // is already in frames and isn't multiplied by the channels. The 4 is the byte size of one
    // float element.
    return clip->GetData(static_cast<float*>(GetManagedArrayElementAddress(data, 0, 4)), length / uint32_t(channels), uint32_t(offsetSamples));
}

// Stricter than GetData: a bad offset or an empty array raises an ArgumentException here, where
// GetData returns false. Only the clip without channels is handled the same way in both.
bool AudioClip_SetData(MonoObject* self, void* data, int32_t offsetSamples)
{
    AudioClip* clip = ClipOrRaise(self);
    const int32_t channels = ClipChannels(clip);
    if (channels <= 0)
    {
        ReportLogEntry(Format("AudioClip.SetData failed; AudioClip %s contains no data", clip->GetName()).c_str(), 0, __FILE__, __LINE__, kLogModeError,
            clip->GetInstanceID());
        return false;
    }
    // Valid offsets run from 0 to the sample count less one: a clip of 100 frames takes 99 and
    // refuses 100. A clip with no samples therefore refuses every offset. The sign is tested
    // before the cast, which would turn -1 into 4294967295. The raise doesn't return, so no return
    // statement follows it.
    if (offsetSamples < 0 || uint32_t(offsetSamples) >= clip->GetSampleCount())
        RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    const uint32_t length = data != nullptr ? GetManagedArrayLength(data) : 0;
    // A null array lands here as well, since its length was set to 0. Past this point the array
    // has a first element whose address can be taken.
    if (length == 0)
        RaiseArgumentException("AudioClip.SetData failed; invalid data");
    // Only the starting frame has been checked. The frame count goes on whole: 20 frames at offset
    // 90 of a 100-frame clip reach the clip's SetData as 20, and its answer goes back to the
    // script.
    return clip->SetData(static_cast<const float*>(GetManagedArrayElementAddress(data, 0, 4)), length / uint32_t(channels), uint32_t(offsetSamples));
}

bool AudioClip_LoadAudioData(MonoObject* self)
{
    return ClipOrRaise(self)->LoadAudioData();
}

bool AudioClip_UnloadAudioData(MonoObject* self)
{
    return ClipOrRaise(self)->UnloadAudioData();
}

// For a clip with legacy data this is the same test that decides between 2 and 0 in the load
// state.
bool AudioClip_get_isReadyToPlay(MonoObject* self)
{
    return ClipOrRaise(self)->IsReadyToPlay();
}

// The stored number goes out unmapped, unlike the load state, so the script's values have to match
// the native ones.
int32_t AudioClip_get_loadType(MonoObject* self)
{
    return ClipOrRaise(self)->m_LoadType;
}

bool AudioClip_get_ambisonic(MonoObject* self)
{
    return ClipOrRaise(self)->m_Ambisonic;
}

bool AudioClip_get_loadInBackground(MonoObject* self)
{
    return ClipOrRaise(self)->m_LoadInBackground;
}

bool AudioClip_get_preloadAudioData(MonoObject* self)
{
    return ClipOrRaise(self)->GetPreloadAudioData();
}

// 0 while no sound system runs.
int32_t AudioSettings_get_outputSampleRate()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetOutputSampleRate() : 0;
}

// The listener's statics reach the manager; without one they read 0 and false and change nothing.
float AudioListener_get_volume()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetVolume() : 0.0f;
}

void AudioListener_set_volume(float volume)
{
    if (AudioManager* audio = GetAudioManagerIfExists())
        audio->SetVolume(volume);
}

bool AudioListener_get_pause()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr && audio->GetPause();
}

// The script's bool arrives as a byte, and any nonzero value counts as true.
void AudioListener_set_pause(uint8_t paused)
{
    if (AudioManager* audio = GetAudioManagerIfExists())
        audio->SetPause(paused != 0);
}

// This is the mode in use; the driver's own mode is read by the next call. Both give 0 without a
// manager.
int32_t AudioSettings_get_speakerMode()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetActiveSpeakerMode() : 0;
}

int32_t AudioSettings_get_driverCapabilities()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetDriverSpeakerMode() : 0;
}

// The fallback is the reverse of the neighbouring getters: with no manager the answer is true, so
// a script sees audio as disabled. AudioModule::IsAudioDisabled follows the same rule.
bool AudioSettings_get_kavriAudioDisabled()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio == nullptr || audio->IsAudioDisabled();
}

// A constant that doesn't depend on the manager.
int32_t AudioSettings_get_profilerCaptureFlags()
{
    return 0;
}

// Without a manager this reads 0.0, which a script can't tell from a clock that stands at zero.
double AudioSettings_get_dspTime()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetDSPTime() : 0.0;
}
}

// RegisterAudioModule hands this over as the first of the module's three callbacks.
void RegisterAudioBindings()
{
    // Managed classes are looked up again in the new domain.
    InvalidateAudioScriptingClasses();
    // Names and functions pair up by index, so a new call must go in at the same place in both
    // tables. The names needn't match: GetLoadState_Internal at index 6 is served by
    // AudioClip_get_loadState.
    static const char* const kNames[] = {
        "KavriEngine.AudioClip::Construct_Internal",
        "KavriEngine.AudioClip::Init_Internal",
        "KavriEngine.AudioClip::get_samples",
        "KavriEngine.AudioClip::get_channels",
        "KavriEngine.AudioClip::get_frequency",
        "KavriEngine.AudioClip::get_length",
        "KavriEngine.AudioClip::GetLoadState_Internal",
        "KavriEngine.AudioClip::GetData",
        "KavriEngine.AudioClip::SetData",
        "KavriEngine.AudioClip::LoadAudioData",
        "KavriEngine.AudioClip::UnloadAudioData",
        "KavriEngine.AudioClip::get_isReadyToPlay",
        "KavriEngine.AudioClip::get_loadType",
        "KavriEngine.AudioClip::get_ambisonic",
        "KavriEngine.AudioClip::get_loadInBackground",
        "KavriEngine.AudioClip::get_preloadAudioData",
        "KavriEngine.AudioSettings::get_outputSampleRate",
        "KavriEngine.AudioSettings::get_dspTime",
        "KavriEngine.AudioSettings::get_speakerMode",
        "KavriEngine.AudioSettings::get_driverCapabilities",
        "KavriEngine.AudioSettings::get_kavriAudioDisabled",
        "KavriEngine.AudioSettings::get_profilerCaptureFlags",
        "KavriEngine.AudioListener::get_volume",
        "KavriEngine.AudioListener::set_volume",
        "KavriEngine.AudioListener::get_pause",
        "KavriEngine.AudioListener::set_pause",
        nullptr,
    };
    // The casts to a plain pointer drop each signature, so the compiler can't notice a shifted
    // entry. A script call would then run a function with other parameters.
    static const void* const kFunctions[] = {
        reinterpret_cast<const void*>(&AudioClip_Construct_Internal),
        reinterpret_cast<const void*>(&AudioClip_Init_Internal),
        reinterpret_cast<const void*>(&AudioClip_get_samples),
        reinterpret_cast<const void*>(&AudioClip_get_channels),
        reinterpret_cast<const void*>(&AudioClip_get_frequency),
        reinterpret_cast<const void*>(&AudioClip_get_length),
        reinterpret_cast<const void*>(&AudioClip_get_loadState),
        reinterpret_cast<const void*>(&AudioClip_GetData),
        reinterpret_cast<const void*>(&AudioClip_SetData),
        reinterpret_cast<const void*>(&AudioClip_LoadAudioData),
        reinterpret_cast<const void*>(&AudioClip_UnloadAudioData),
        reinterpret_cast<const void*>(&AudioClip_get_isReadyToPlay),
        reinterpret_cast<const void*>(&AudioClip_get_loadType),
        reinterpret_cast<const void*>(&AudioClip_get_ambisonic),
        reinterpret_cast<const void*>(&AudioClip_get_loadInBackground),
        reinterpret_cast<const void*>(&AudioClip_get_preloadAudioData),
        reinterpret_cast<const void*>(&AudioSettings_get_outputSampleRate),
        reinterpret_cast<const void*>(&AudioSettings_get_dspTime),
        reinterpret_cast<const void*>(&AudioSettings_get_speakerMode),
        reinterpret_cast<const void*>(&AudioSettings_get_driverCapabilities),
        reinterpret_cast<const void*>(&AudioSettings_get_kavriAudioDisabled),
        reinterpret_cast<const void*>(&AudioSettings_get_profilerCaptureFlags),
        reinterpret_cast<const void*>(&AudioListener_get_volume),
        reinterpret_cast<const void*>(&AudioListener_set_volume),
        reinterpret_cast<const void*>(&AudioListener_get_pause),
        reinterpret_cast<const void*>(&AudioListener_set_pause),
        nullptr,
    };
    // No count is passed, so the closing nullptr of each table marks its end and must stay last.
    RegisterInternalCallTable(kNames, kFunctions);
    RegisterAudioSourceBindings();
    RegisterAudioFilterBindings();
    RegisterAudioListenerBindings();
    RegisterAudioMicrophoneBindings();
    RegisterAudioSettingsBindings();
    // After the main table: the mixer, snapshot and group calls, then the video textures'.
    RegisterAudioMixerBindings();
    RegisterAudioVideoTextureBindings();
    RegisterAudioClipPlayableBindings();
    RegisterAudioMixerPlayableBindings();
    RegisterAudioPlayableGraphExtensionsBindings();
    RegisterAudioPlayableOutputBindings();
    RegisterAudioRendererBindings();
}
