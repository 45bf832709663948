// What every internal call of the audio module shares: the object check that raises the null-object
// exception for a null or dead managed object, and engine objects handed back as their wrappers.
#pragma once

#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"

namespace AudioBindings
{
// Raising leaves the frame without destructors: callers raise before they own anything.
template<class T>
T* NativeOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->Is<T>())
        RaiseNullObjectException(self);
    return static_cast<T*>(object);
}

// Null for a null, dead or foreign object; no exception.
template<class T>
T* NativeOrNull(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

inline int32_t InstanceIDOf(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    return object != nullptr ? object->GetInstanceID() : 0;
}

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
