// The configuration calls of KavriEngine.AudioSettings (read, reset, the deprecated setters that
// reset with one value changed, the buffer size, the plug-in names) and
// KavriEngine.AudioExtensionManager's listener lookup.
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"

using namespace AudioBindings;

namespace
{
// Passed to CheckFMODResult as the source label that goes with the line number.
const char kUnit[] = "Modules/Audio/Bindings/AudioSettingsBindings";

// The manager with a running system; null (after the disabled error when audio is switched off).
AudioManager* RunningAudio(const char* disabledText)
{
    AudioManager* audio = GetAudioManagerIfExists();
    if (audio != nullptr && audio->GetFMODSystem() != nullptr)
        return audio;
    // The error covers a missing manager and disabled audio. An enabled manager whose system is
    // not running gives null without a log entry.
    if (audio == nullptr || audio->IsAudioDisabled())
        ReportLogEntry(disabledText, 0, __FILE__, __LINE__, kLogModeError);
    return nullptr;
}

// Both outputs stay untouched when RunningAudio gives null, so the caller's initial values are
// what managed code then sees.
void AudioSettings_GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    AudioManager* audio = RunningAudio("Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio project settings.");
    if (audio == nullptr)
        return;
    // FMOD wants an unsigned pointer for the length. The signed and unsigned integers have the
    // same size, so the cast lets FMOD write directly into the caller's variable.
    const FMOD_RESULT result = audio->GetFMODSystem()->getDSPBufferSize(reinterpret_cast<unsigned int*>(bufferLength), numBuffers);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)", kUnit);
}

// The deprecated setters: the current configuration with one value changed, applied by a reset.
void ResetWith(int32_t AudioConfiguration::*field, int32_t value, const char* deprecated, const char* failed)
{
    // The deprecation warning comes first, so it is logged even when there is no manager and
    // nothing else happens.
    ReportLogEntry(deprecated, 0, __FILE__, __LINE__, kLogModeWarning);
    AudioManager* audio = GetAudioManagerIfExists();
    if (audio == nullptr)
        return;
    // The change is made on a local copy, and the manager learns of it through SetConfiguration.
    // If that refuses, the caller gets a second warning and no exception.
    AudioConfiguration configuration = audio->GetConfiguration();
    configuration.*field = value;
    if (!audio->SetConfiguration(configuration))
        ReportLogEntry(failed, 0, __FILE__, __LINE__, kLogModeWarning);
}

void AudioSettings_set_speakerMode(int32_t mode)
{
    ResetWith(&AudioConfiguration::speakerMode, mode,
        "Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.speakerMode failed");
}

void AudioSettings_set_outputSampleRate(int32_t rate)
{
    ResetWith(&AudioConfiguration::sampleRate, rate,
        "Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.outputSampleRate failed");
}

// The buffer length replaces dspBufferSize, and the remaining configuration is kept.
void AudioSettings_SetDSPBufferSize(int32_t bufferLength, int32_t)
{
    ResetWith(&AudioConfiguration::dspBufferSize, bufferLength,
        "SetDSPBufferSize is deprecated and has been replaced by audio project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "SetDSPBufferSize failed");
}

// The struct is returned through the pointer, which must not be null. Without a manager all five
// fields are 0, so the caller never reads uninitialised values.
void AudioSettings_GetConfiguration(AudioConfiguration* configuration)
{
    AudioManager* audio = GetAudioManagerIfExists();
    *configuration = audio != nullptr ? audio->GetConfiguration() : AudioConfiguration{0, 0, 0, 0, 0};
}

// False means either that there is no manager or that it refused the configuration. Unlike the
// deprecated setters, this logs nothing itself, so the caller has to check the result.
bool AudioSettings_Reset(const AudioConfiguration* configuration)
{
    AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr && audio->SetConfiguration(*configuration);
}

ScriptingStringPtr AudioSettings_GetSpatializerPluginName()
{
    AudioManager* audio = GetAudioManagerIfExists();
    // Without a manager managed code receives an empty string, not null, and can use its length
    // directly. The decoder name below follows the same rule.
    return NewManagedString(audio != nullptr ? audio->GetSpatializerPluginName() : "");
}

ScriptingStringPtr AudioSettings_GetAmbisonicDecoderPluginName()
{
    AudioManager* audio = GetAudioManagerIfExists();
    return NewManagedString(audio != nullptr ? audio->GetAmbisonicDecoderPluginName(kAudioEffectKindAmbisonicDecoder) : "");
}

// Answers null both when there is no manager and when it has no listener.
MonoObject* AudioExtensionManager_GetAudioListener()
{
    AudioManager* audio = GetAudioManagerIfExists();
    AudioListenerMember* listener = audio != nullptr ? audio->GetFirstListener() : nullptr;
    // The manager returns the base type AudioListenerMember. The downcast is unchecked and depends
    // on its listeners being AudioListener objects; it also gives the wrapper lookup the pointer
    // of the full object.
    return listener != nullptr ? GetOrCreateScriptingWrapper(static_cast<AudioListener*>(listener)) : nullptr;
}
}

void RegisterAudioSettingsBindings()
{
    // Each row pairs a full managed name with its function, and the loop below registers whatever
    // the table holds, so a new call needs one row. The function's signature is lost in the cast
    // and must be matched to the managed declaration by hand.
    const struct
    {
        const char* name;
        const void* function;
    } calls[] = {
        {"KavriEngine.AudioSettings::GetDSPBufferSize", reinterpret_cast<const void*>(&AudioSettings_GetDSPBufferSize)},
        {"KavriEngine.AudioSettings::set_speakerMode", reinterpret_cast<const void*>(&AudioSettings_set_speakerMode)},
        {"KavriEngine.AudioSettings::set_outputSampleRate", reinterpret_cast<const void*>(&AudioSettings_set_outputSampleRate)},
        {"KavriEngine.AudioSettings::SetDSPBufferSize", reinterpret_cast<const void*>(&AudioSettings_SetDSPBufferSize)},
        {"KavriEngine.AudioSettings::INTERNAL_CALL_GetConfiguration", reinterpret_cast<const void*>(&AudioSettings_GetConfiguration)},
        {"KavriEngine.AudioSettings::INTERNAL_CALL_Reset", reinterpret_cast<const void*>(&AudioSettings_Reset)},
        {"KavriEngine.AudioSettings::GetSpatializerPluginName", reinterpret_cast<const void*>(&AudioSettings_GetSpatializerPluginName)},
        {"KavriEngine.AudioSettings::GetAmbisonicDecoderPluginName", reinterpret_cast<const void*>(&AudioSettings_GetAmbisonicDecoderPluginName)},
        {"KavriEngine.AudioExtensionManager::GetAudioListener", reinterpret_cast<const void*>(&AudioExtensionManager_GetAudioListener)},
    };
    for (const auto& call : calls)
        RegisterInternalCall(call.name, call.function);
}
