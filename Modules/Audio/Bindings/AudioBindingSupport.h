// What every internal call of the audio module shares: the core bindings' object checks, and
// engine references handed back as their wrappers.
#pragma once

#include "Runtime/Bindings/BindingRegistration.h"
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
}

// The tables, registered in this order by the module's registration.
void RegisterAudioSourceBindings();
void RegisterAudioMixerBindings();
// The playable, playable-output and renderer calls, registered after the tables; empty until the
// classes they serve exist (AudioGeneratedBindings.cpp).
void RegisterAudioClipPlayableBindings();
void RegisterAudioMixerPlayableBindings();
void RegisterAudioPlayableGraphExtensionsBindings();
void RegisterAudioPlayableOutputBindings();
void RegisterAudioRendererBindings();
