// The audio playables, their output, the graph extension that makes outputs and the renderer's
// forwarders. Handles travel by pointer; each call validates first and answers the neutral value
// when a validator refuses. The clip playable's calls also refuse a handle of another class.
#include "Modules/Audio/Bindings/AudioBindingSupport.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Playables/PlayableGraph.h"

#include <new>

namespace
{
// Gives the accessors below one shared gate: null stands for a missing handle, one the validator
// rejects, or a playable of another class. Callers need a single null check but cannot tell these
// cases apart.
AudioClipPlayable* Clip(const PlayableHandle* handle)
{
    // Order matters: the pointer is tested before it is dereferenced, and the handle is validated
    // before Resolve is called on it.
    if (handle == nullptr || !PlayableHandle::CheckValidArgument(*handle, false))
        return nullptr;
    return AudioClipPlayable::FromPlayable(handle->Resolve());
}

// The output counterpart of Clip, shared by the target getter and setter. It yields null for a
// missing or invalid handle and for an output that is not an audio one.
AudioPlayableOutput* AudioOutput(const PlayableOutputHandle* handle)
{
    if (handle == nullptr || !PlayableOutputHandle::CheckValid(*handle))
        return nullptr;
    PlayableOutput* output = handle->Resolve();
    // The kind is compared before the cast because static_cast checks nothing at run time; without
    // the test another kind of output would be used as an AudioPlayableOutput.
    return output->GetOutputKind() == kPlayableOutputAudio ? static_cast<AudioPlayableOutput*>(output) : nullptr;
}

// Answers 1 once the playable exists and is set up, and 0 when the graph is refused. On 0 nothing
// has been created or written to out, so the caller must look at the result before using the
// handle.
uint8_t AudioClipPlayable_InternalCreateAudioClipPlayable(const PlayableGraphHandle* graph, MonoObject* clip, uint8_t looping, PlayableHandle* out)
{
    if (graph == nullptr || !PlayableGraphHandle::CheckValid(*graph))
        return 0;
    AudioClipPlayable* playable = AddNewPlayable<AudioClipPlayable>(*graph->Resolve(), out);
    // A managed clip without a native object arrives here as null, so a playable can be created
    // with no clip and be given one later through SetClipInternal.
    playable->SetClip(NativeOrNull<AudioClip>(clip));
    playable->SetLooped(looping != 0);
    return 1;
}

// The clip is looked up through its instance ID rather than a native pointer. A refused handle
// gives null, the same answer as when no wrapper is found.
MonoObject* AudioClipPlayable_GetClipInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = Clip(handle);
    return playable != nullptr ? WrapperOfInstanceID(playable->GetClipInstanceID()) : nullptr;
}

void AudioClipPlayable_SetClipInternal(const PlayableHandle* handle, MonoObject* clip)
{
    if (AudioClipPlayable* playable = Clip(handle))
        playable->SetClip(NativeOrNull<AudioClip>(clip));
}

uint8_t AudioClipPlayable_GetLoopedInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = Clip(handle);
    // The && binds tighter than the conditional, so GetLooped runs only on a playable that passed
    // Clip. A refused handle reads as 0, just like one that does not loop; ValidateType can
    // separate the two.
    return playable != nullptr && playable->GetLooped() ? 1 : 0;
}

void AudioClipPlayable_SetLoopedInternal(const PlayableHandle* handle, uint8_t looped)
{
    if (AudioClipPlayable* playable = Clip(handle))
        playable->SetLooped(looped != 0);
}

uint8_t AudioClipPlayable_GetIsChannelPlayingInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = Clip(handle);
    return playable != nullptr && playable->IsChannelPlaying() ? 1 : 0;
}

// The neutral value 0.0 is also a possible real delay, so a zero does not prove that the handle
// was accepted.
double AudioClipPlayable_GetStartDelayInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = Clip(handle);
    return playable != nullptr ? playable->GetStartDelay() : 0.0;
}

void AudioClipPlayable_SetStartDelayInternal(const PlayableHandle* handle, double delay)
{
    // A refused handle makes the setter a silent no-op: nothing is raised or logged here, and the
    // delay is dropped.
    if (AudioClipPlayable* playable = Clip(handle))
        playable->SetStartDelay(delay);
}

double AudioClipPlayable_GetPauseDelayInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = Clip(handle);
    return playable != nullptr ? playable->GetPauseDelay() : 0.0;
}

void AudioClipPlayable_SetPauseDelayInternal(const PlayableHandle* handle, double delay)
{
    if (AudioClipPlayable* playable = Clip(handle))
        playable->SetPauseDelay(delay);
}

// Succeeds exactly when Clip does, so a 1 means the other clip accessors would accept this handle
// at this moment.
uint8_t AudioClipPlayable_ValidateType(const PlayableHandle* handle)
{
    return Clip(handle) != nullptr ? 1 : 0;
}

// Follows the same contract as the clip creator: 1 with a configured playable, or 0 with out left
// alone. The input count is handed on unchanged, with no range check at this level.
uint8_t AudioMixerPlayable_CreateAudioMixerPlayableInternal(const PlayableGraphHandle* graph, int32_t inputCount, uint8_t flag, PlayableHandle* out)
{
    if (graph == nullptr || !PlayableGraphHandle::CheckValid(*graph))
        return 0;
    AudioMixerPlayable* playable = AddNewPlayable<AudioMixerPlayable>(*graph->Resolve(), out);
    playable->SetInputCount(inputCount);
    playable->SetCreationFlag(flag != 0);
    return 1;
}

// Creates the output in the resolved graph and copies its handle to out, which must point to
// writable storage. As with the playables, out is written only when the answer is 1.
uint8_t AudioPlayableGraphExtensions_InternalCreateAudioOutput(const PlayableGraphHandle* graph, const char* name, PlayableOutputHandle* out)
{
    if (graph == nullptr || !PlayableGraphHandle::CheckValid(*graph))
        return 0;
    *out = CreateAudioPlayableOutput(*graph->Resolve(), name)->GetHandle();
    return 1;
}

MonoObject* AudioPlayableOutput_InternalGetTarget(const PlayableOutputHandle* handle)
{
    AudioPlayableOutput* output = AudioOutput(handle);
    // Two different nulls meet here, a refused handle and an output without a target, and both
    // reach managed code as null.
    AudioSource* target = output != nullptr ? output->GetTarget() : nullptr;
    return target != nullptr ? GetOrCreateScriptingWrapper(target) : nullptr;
}

void AudioPlayableOutput_InternalSetTarget(const PlayableOutputHandle* handle, MonoObject* source)
{
    // A null source is passed on as a null target, so it does not leave the previous target in
    // place by being ignored.
    if (AudioPlayableOutput* output = AudioOutput(handle))
        output->SetTarget(NativeOrNull<AudioSource>(source));
}

// The renderer calls take no handle and use GetAudioManager directly, without the existence test
// found in other bindings, so they rely on the audio manager being there.
uint8_t AudioRenderer_Start() { return GetAudioManager().StartAudioRender() ? 1 : 0; }
uint8_t AudioRenderer_Stop() { return GetAudioManager().StopAudioRender() ? 1 : 0; }
uint32_t AudioRenderer_GetSampleCountForCaptureFrame() { return GetAudioManager().GetSampleCountForCaptureFrame(); }
uint8_t AudioRenderer_AddMixerGroupSink(MonoObject* group, void* sink0, void* sink1, uint8_t flag)
{
    AudioMixerGroup* native = NativeOrNull<AudioMixerGroup>(group);
    // The group travels as an instance ID, with 0 standing for no group. The last argument is a
    // number carried in a pointer parameter: a flag of 1 becomes the pointer value 1, which must
    // not be dereferenced.
    return GetAudioManager().AddMixerGroupSink(native != nullptr ? native->GetInstanceID() : 0, sink0, sink1, reinterpret_cast<void*>(uintptr_t(flag))) ? 1 : 0;
}
uint8_t AudioRenderer_Render(float* buffer, uint32_t length) { return GetAudioManager().RenderAudio(buffer, length) ? 1 : 0; }

// Adjacent string literals are joined at compile time, so name must be a literal:
// "AudioRenderer::X" becomes "KavriEngine.AudioRenderer::X". The cast to const void* drops the
// signature, so the compiler cannot notice a function that disagrees with its managed declaration.
#define KAVRI_AUDIO_PLAYABLE_CALL(name, function) RegisterInternalCall("KavriEngine." name, reinterpret_cast<const void*>(&function))
}

// Mono finds an internal call by its full name, so each string must match the managed class and
// method exactly, and registration has to come before managed code first makes the call.
void RegisterAudioClipPlayableBindings()
{
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::InternalCreateAudioClipPlayable", AudioClipPlayable_InternalCreateAudioClipPlayable);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::GetClipInternal", AudioClipPlayable_GetClipInternal);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::SetClipInternal", AudioClipPlayable_SetClipInternal);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::GetLoopedInternal", AudioClipPlayable_GetLoopedInternal);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::SetLoopedInternal", AudioClipPlayable_SetLoopedInternal);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::GetIsChannelPlayingInternal", AudioClipPlayable_GetIsChannelPlayingInternal);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::GetStartDelayInternal", AudioClipPlayable_GetStartDelayInternal);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::SetStartDelayInternal", AudioClipPlayable_SetStartDelayInternal);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::GetPauseDelayInternal", AudioClipPlayable_GetPauseDelayInternal);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::SetPauseDelayInternal", AudioClipPlayable_SetPauseDelayInternal);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioClipPlayable::ValidateType", AudioClipPlayable_ValidateType);
}

void RegisterAudioMixerPlayableBindings()
{
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioMixerPlayable::CreateAudioMixerPlayableInternal", AudioMixerPlayable_CreateAudioMixerPlayableInternal);
}

void RegisterAudioPlayableGraphExtensionsBindings()
{
    KAVRI_AUDIO_PLAYABLE_CALL("Playables.AudioPlayableGraphExtensions::InternalCreateAudioOutput", AudioPlayableGraphExtensions_InternalCreateAudioOutput);
}

void RegisterAudioPlayableOutputBindings()
{
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioPlayableOutput::InternalGetTarget", AudioPlayableOutput_InternalGetTarget);
    KAVRI_AUDIO_PLAYABLE_CALL("Audio.AudioPlayableOutput::InternalSetTarget", AudioPlayableOutput_InternalSetTarget);
}

void RegisterAudioRendererBindings()
{
    // These names carry no "Audio." part, unlike the playables above, because the class sits
    // directly in the KavriEngine namespace.
    KAVRI_AUDIO_PLAYABLE_CALL("AudioRenderer::Internal_AudioRenderer_Start", AudioRenderer_Start);
    KAVRI_AUDIO_PLAYABLE_CALL("AudioRenderer::Internal_AudioRenderer_Stop", AudioRenderer_Stop);
    KAVRI_AUDIO_PLAYABLE_CALL("AudioRenderer::Internal_AudioRenderer_GetSampleCountForCaptureFrame", AudioRenderer_GetSampleCountForCaptureFrame);
    KAVRI_AUDIO_PLAYABLE_CALL("AudioRenderer::Internal_AudioRenderer_AddMixerGroupSink", AudioRenderer_AddMixerGroupSink);
    KAVRI_AUDIO_PLAYABLE_CALL("AudioRenderer::Internal_AudioRenderer_Render", AudioRenderer_Render);
}
