// The managed wrappers of engine objects: at most one per object, bound under the object mutex,
// its native object pointer in the wrapper's first field, kept alive by the object's strong
// handle until the object is destroyed.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class Object;
struct ManagedHandle;
struct TypeRecord;

// The object's wrapper, made and bound when it has none. Null for a null object, for one that
// manages its own scripting object, or when no managed class applies. The bound case takes no
// lock and makes no runtime call.
MonoObject* GetOrCreateScriptingWrapper(Object* object);
// The same, always under the object mutex (the comparison the fast path is measured against).
MonoObject* GetOrCreateScriptingWrapperLocked(Object* object);
// Under the object mutex: binds managed to the object when it has no live wrapper and returns it;
// otherwise returns the existing wrapper and leaves managed untouched (its native pointer null).
MonoObject* BindScriptingWrapper(MonoObject* managed, Object* object);
// The instance id of the native object a wrapper points at; 0 for null or a cleared wrapper.
int32_t GetInstanceIDOfManagedObject(MonoObject* managed);
// The type's managed class from the script manager's table, else its nearest base's, stopping
// before the root Object type; null without a manager or a class.
MonoClass* GetManagedClassForEngineType(const TypeRecord* type);
// An unbound instance of that class (fields zeroed, no constructor run), or null.
MonoObject* CreateManagedInstanceForEngineType(const TypeRecord* type);
// A new instance of the class bound to the object, no constructor run; null when not made.
MonoObject* NewManagedObjectBound(MonoClass* klass, Object* object);
// The same, then its parameterless constructor (a thrown exception is left in exception).
MonoObject* NewManagedObjectForNative(MonoClass* klass, Object* object, MonoObject** exception);
// The native object pointer of a wrapper, or null.
Object* GetNativeObjectOfWrapper(MonoObject* managed);
// Clears a wrapper's native object pointer, so scripts see the object as destroyed.
void ClearNativeObjectOfWrapper(void* managed);

// The wrapper of a native record that is no engine object (a tracked reference): the object the
// record's handle still reaches, else a new instance of the class (no constructor run) holding
// native in its first field, kept through a weak handle so that it may be collected. Null for a
// null record or class. The record's owner clears the wrapper's pointer when the record goes.
MonoObject* GetOrCreateTrackedReferenceWrapper(ManagedHandle& handle, void* native, MonoClass* klass);
// The native record of a tracked reference wrapper, or null.
void* GetNativeOfTrackedReference(MonoObject* managed);
