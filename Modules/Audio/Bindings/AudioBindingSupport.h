// What every internal call of the audio module shares: the core bindings' object checks, and
// engine references handed back as their wrappers.
#pragma once

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Objects/PPtr.h"

namespace AudioBindings
{
// The object checks are the core bindings' (NativeOrRaise, NativeOrNull, InstanceIDOfManaged).
template<class T>
MonoObject* WrapperOf(PPtr<T> reference)
{
    Object* object = reference.Get();
    return object != nullptr && object->Is<T>() ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// A new managed AnimationCurve holding the keys of `copy`, which it frees (a copy made under the
// label "DynamicArray"); null for a null copy or when the runtime cannot make the object.
MonoObject* NewManagedCurve(AnimationCurve* copy);
// The elements of a managed float[] and their count (null for null or an empty array).
float* ManagedFloats(void* array, int* count);
// The native curve behind a managed AnimationCurve (null for null or a curve without one).
const AnimationCurve* NativeCurveOf(MonoObject* curve);
}

// The tables, registered in this order by the module's registration.
void RegisterAudioSourceBindings();
void RegisterAudioMixerBindings();
void RegisterAudioFilterBindings();
void RegisterAudioListenerBindings();
void RegisterAudioMicrophoneBindings();
void RegisterAudioSettingsBindings();
// The MovieTexture (9) and WebCamTexture (20) calls.
void RegisterAudioVideoTextureBindings();
// The playable, playable-output and renderer calls, registered after the tables; empty until the
// classes they serve exist (AudioGeneratedBindings.cpp).
void RegisterAudioClipPlayableBindings();
void RegisterAudioMixerPlayableBindings();
void RegisterAudioPlayableGraphExtensionsBindings();
void RegisterAudioPlayableOutputBindings();
void RegisterAudioRendererBindings();
