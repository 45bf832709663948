// The audio module's internal calls: making a clip from a script, reading the properties of a
// clip, the output's rate and clock here; the source's and the mixers' tables in Bindings/.
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
AudioClip* ClipOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || object->GetType() != AudioClip::GetTypeRecord())
        RaiseNullObjectException(self);
    return static_cast<AudioClip*>(object);
}

void AudioClip_Construct_Internal(MonoObject* self)
{
    Object* made = ProduceObject(AudioClip::GetTypeRecord(), AudioClip::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault);
    if (made == nullptr)
        return;
    made->Reset();
    BindScriptingWrapper(self, made);
}

bool AudioClip_CreateUserSound(MonoObject* self, ScriptingStringPtr name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
{
    AudioClip* clip = ClipOrRaise(self);
    const EngineString text = ManagedStringToString(name);
    return clip->CreateUserSound(text, uint32_t(lengthSamples), channels, frequency, stream);
}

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

int32_t AudioClip_get_loadState(MonoObject* self)
{
    return ClipOrRaise(self)->GetLoadState();
}

// 0 while no sound system runs.
int32_t AudioSettings_get_outputSampleRate()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetOutputSampleRate() : 0;
}

double AudioSettings_get_dspTime()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetDSPTime() : 0.0;
}
}

void RegisterAudioBindings()
{
    // Managed classes are looked up again in the new domain.
    InvalidateAudioScriptingClasses();
    static const char* const kNames[] = {
        "KavriEngine.AudioClip::Construct_Internal",
        "KavriEngine.AudioClip::CreateUserSound",
        "KavriEngine.AudioClip::get_samples",
        "KavriEngine.AudioClip::get_channels",
        "KavriEngine.AudioClip::get_frequency",
        "KavriEngine.AudioClip::get_length",
        "KavriEngine.AudioClip::GetLoadState_Internal",
        "KavriEngine.AudioSettings::get_outputSampleRate",
        "KavriEngine.AudioSettings::get_dspTime",
        nullptr,
    };
    static const void* const kFunctions[] = {
        reinterpret_cast<const void*>(&AudioClip_Construct_Internal),
        reinterpret_cast<const void*>(&AudioClip_CreateUserSound),
        reinterpret_cast<const void*>(&AudioClip_get_samples),
        reinterpret_cast<const void*>(&AudioClip_get_channels),
        reinterpret_cast<const void*>(&AudioClip_get_frequency),
        reinterpret_cast<const void*>(&AudioClip_get_length),
        reinterpret_cast<const void*>(&AudioClip_get_loadState),
        reinterpret_cast<const void*>(&AudioSettings_get_outputSampleRate),
        reinterpret_cast<const void*>(&AudioSettings_get_dspTime),
        nullptr,
    };
    RegisterInternalCallTable(kNames, kFunctions);
    RegisterAudioSourceBindings();
    RegisterAudioMixerBindings();
    RegisterAudioClipPlayableBindings();
    RegisterAudioMixerPlayableBindings();
    RegisterAudioPlayableGraphExtensionsBindings();
    RegisterAudioPlayableOutputBindings();
    RegisterAudioRendererBindings();
}
