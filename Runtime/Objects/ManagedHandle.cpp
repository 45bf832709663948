// Managed handles over the installed scripting-runtime backend, with a counter stand-in until the
// runtime is loaded.
#include "Runtime/Objects/ManagedHandle.h"

#include <atomic>

static std::atomic<int32_t> s_NextStandInHandle{1};
static const ScriptingRuntimeProvider* s_Backend = nullptr;

void SetScriptingRuntimeProvider(const ScriptingRuntimeProvider* backend)
{
    s_Backend = backend;
}

static void AcquireWith(ManagedHandle& handle, void* managedObject, bool strong)
{
    if (handle.handle != -1)
        handle.Release();
    if (managedObject == nullptr)
        return;
    handle.handle = (s_Backend != nullptr && s_Backend->acquire != nullptr) ? s_Backend->acquire(managedObject, strong)
                                                                           : s_NextStandInHandle.fetch_add(1);
    handle.kind = strong ? ManagedHandle::kStrong : 1;
    handle.cachedPointer = managedObject;
}

void ManagedHandle::Acquire(void* managedObject)
{
    AcquireWith(*this, managedObject, false);
}

void ManagedHandle::AcquireStrong(void* managedObject)
{
    AcquireWith(*this, managedObject, true);
}

void ManagedHandle::Release()
{
    if (handle == -1)
        return;
    if (s_Backend != nullptr && s_Backend->release != nullptr)
        s_Backend->release(handle);
    handle = -1;
    kind = 0;
    cachedPointer = nullptr;
}

void* ManagedHandle::GetTarget() const
{
    if (handle == -1)
        return nullptr;
    if (kind == kStrong)
        return cachedPointer;
    if (s_Backend != nullptr && s_Backend->getTarget != nullptr)
        return s_Backend->getTarget(handle);
    return cachedPointer;
}

void* GetMonoManagerIfPresent()
{
    return (s_Backend != nullptr && s_Backend->getMonoManager != nullptr) ? s_Backend->getMonoManager() : nullptr;
}

void ClearNativeObjectOfManagedWrapper(void* managedObject)
{
    if (managedObject != nullptr && s_Backend != nullptr && s_Backend->clearNativeObject != nullptr)
        s_Backend->clearNativeObject(managedObject);
}

void InvokeManagedAsyncCompletion(void* managedObject)
{
    if (managedObject != nullptr && s_Backend != nullptr && s_Backend->invokeAsyncCompletion != nullptr)
        s_Backend->invokeAsyncCompletion(managedObject);
}
