// The handle through which a native object or operation refers to its managed wrapper, and the
// few scripting-runtime services the object model calls; the scripting runtime installs the backend.
#pragma once

#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

struct ManagedHandle
{
    // Kind of a handle that keeps the managed object alive, so the cached pointer stays valid.
    static constexpr int32_t kStrong = 2;

    int32_t handle = -1;
    int32_t kind = 0;
    void* cachedPointer = nullptr;

    bool HasHandle() const { return handle != -1; }
    void Acquire(void* managedObject);
    void AcquireStrong(void* managedObject);
    void Release();
    // The managed object: the cached pointer for a strong handle, else the backend's resolution.
    void* GetTarget() const;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(ManagedHandle) == 12, "embedded in Object and AsyncOperation");
#endif

// Operations of the scripting runtime behind the handles. Any member may be null.
struct ScriptingRuntimeProvider
{
    int32_t (*acquire)(void* managedObject, bool strong);
    void (*release)(int32_t handle);
    void* (*getTarget)(int32_t handle);
    // Clears the native-object pointer stored inside a managed wrapper.
    void (*clearNativeObject)(void* managedObject);
    // Calls the completion method of the core asynchronous-operation class on a managed object.
    void (*invokeAsyncCompletion)(void* managedObject);
    // The scripting manager, or null while the runtime is not loaded.
    void* (*getMonoManager)();
};

// Null restores the built-in stand-in (handles are plain counters, no manager).
void SetScriptingRuntimeProvider(const ScriptingRuntimeProvider* backend);

void* GetMonoManagerIfPresent();
void ClearNativeObjectOfManagedWrapper(void* managedObject);
void InvokeManagedAsyncCompletion(void* managedObject);
