// What every binding file of this folder shares: its registrar hands one table of managed names
// and native functions to the runtime; object references cross as instance ids.
#pragma once

#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

// The names end with a null entry, the functions stand in the same order. Nothing happens
// without a bound runtime: the registration pass also runs in programs that have none.
void RegisterBindingTable(const char* const* names, const void* const* functions);

// The instance id of a managed object's native object; 0 for null or a destroyed one.
int32_t InstanceIDOfManaged(MonoObject* managed);
// The same for an object of the type or one derived from it; 0 also for an object of another type.
int32_t InstanceIDOfManaged(MonoObject* managed, const TypeRecord& type);
// A stored reference as its managed object, loading the target on demand; null for none.
MonoObject* WrapperOfInstanceID(int32_t instanceID);

// The native object of type T behind a managed one; raises the null-object exception (and does not
// return) for a null managed object, one without a native object, or one of another type.
template<class T>
T* NativeOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->Is<T>())
        RaiseNullObjectException(self);
    return static_cast<T*>(object);
}

// The native object of type T behind a managed one, or null for a null managed object, one without
// a native object or one of another type: for calls that take null and report it themselves.
template<class T>
T* NativeOrNull(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}
