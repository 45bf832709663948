// The handle through which a native object or operation refers to a managed object (a GC handle
// of the scripting runtime), and the few scripting-runtime services the object model calls; the
// scripting runtime installs the backend.
#pragma once

#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

// How a handle was taken and how its target is read.
enum ManagedHandleKind : int32_t
{
    kHandleStrong = 0,       // strong, pinned; target read through the runtime
    kHandleWeak = 1,         // weak, tracks resurrection; null once the object was collected
    kHandleStrongDirect = 2, // strong, pinned; the recorded target is read, no runtime call
};

// Three words embedded by value in their owner. handle is -1 exactly when the record holds none;
// a weak record never records a target. The owner frees the handle (Release, or FreeHandle when
// the record is discarded); Acquire does not free a handle already held.
struct ManagedHandle
{
    int32_t handle = -1;
    int32_t kind = kHandleStrong;
    void* target = nullptr;

    bool HasHandle() const { return handle != -1; }
    void Acquire(void* managedObject, int32_t handleKind);
    void AcquireWeak(void* managedObject) { Acquire(managedObject, kHandleWeak); }
    void AcquireStrong(void* managedObject) { Acquire(managedObject, kHandleStrongDirect); }
    // Frees the handle and leaves {-1, kHandleStrong, null}; harmless on an empty record.
    void Release();
    // Frees the handle and leaves the record as it is.
    void FreeHandle() const;
    // A handle taken elsewhere, read through the runtime.
    static ManagedHandle FromHandleNumber(int32_t number);
    // Kind 2: the recorded target; handle -1: null; otherwise the runtime's answer. The runtime is
    // never asked about -1 nor about a kind-2 record.
    void* GetTarget() const;
    bool IsInCurrentDomain() const;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(ManagedHandle) == 12, "embedded in Object and AsyncOperation");
#endif

void* GetManagedHandleTarget(int32_t handle);

// Operations of the scripting runtime behind the handles. Any member may be null.
struct ScriptingRuntimeProvider
{
    // mono_gchandle_new(object, pinned) / mono_gchandle_new_weakref(object, true).
    int32_t (*newHandle)(void* managedObject);
    int32_t (*newWeakHandle)(void* managedObject);
    void (*freeHandle)(int32_t handle);
    void* (*getTarget)(int32_t handle);
    bool (*isInCurrentDomain)(int32_t handle);
    // Clears the native-object pointer stored inside a managed wrapper.
    void (*clearNativeObject)(void* managedObject);
    // Calls the completion method of the core asynchronous-operation class on a managed object.
    void (*invokeAsyncCompletion)(void* managedObject);
    // The scripting manager, or null while the runtime is not loaded.
    void* (*getMonoManager)();
};

// Null restores the built-in stand-in used before the runtime is loaded: handle numbers come
// from a counter, no target is known beyond the recorded one, nothing is in a domain.
void SetScriptingRuntimeProvider(const ScriptingRuntimeProvider* backend);

void* GetMonoManagerIfPresent();
void ClearNativeObjectOfManagedWrapper(void* managedObject);
void InvokeManagedAsyncCompletion(void* managedObject);
