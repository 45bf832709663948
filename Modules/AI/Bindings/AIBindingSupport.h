// What the navigation binding files share: the native path behind a managed path, the object of an
// instance id as its wrapper when it is of the named class, and managed arrays of plain records.
#pragma once

#include "Modules/AI/Bindings/AIBindings.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ManagedObjectLayout.h"

#include <cstring>

// The native path of a managed path (its first field); raises "(null)" for a null path and the
// null-object exception for a path without native path.
NavMeshPathRecord& NativePathOrRaise(MonoObject* path);
// Instance id to managed wrapper when the object exists and is of the type (else null).
MonoObject* WrapperOfInstanceIDIfType(int32_t instanceID, const TypeRecord& type);
// A new managed array of count elements of elementSize bytes copied from data.
MonoArray* NewManagedArrayCopy(MonoClass* elementClass, int elementSize, const void* data, uint32_t count);
MonoClass* Vector3ManagedClass();
MonoClass* Int32ManagedClass();

inline NavMeshManager* Manager() { return GetNavMeshManager(); }
