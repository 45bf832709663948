// Managed handles over the installed scripting-runtime backend, with a counter stand-in until the
// runtime is loaded.
#include "Runtime/Objects/ManagedHandle.h"

#include <atomic>

// Forwards managed-handle work to an installed table of backend functions, and takes handle
// numbers from this counter while no creation function is available. A record holds a number, a
// kind and a target; number -1 means that it holds no handle. Acquire fills the record, GetTarget
// resolves it and Release frees and empties it. Other calls without a backend function do nothing
// or answer null or false.
static std::atomic<int32_t> s_NextStandInHandle{1};
static std::atomic<const ScriptingRuntimeProvider*> s_Backend{nullptr};

// Pairs with the release store below, so a thread that sees the pointer also sees the function
// table filled in before it was installed.
static const ScriptingRuntimeProvider* Backend()
{
    return s_Backend.load(std::memory_order_acquire);
}

void SetScriptingRuntimeProvider(const ScriptingRuntimeProvider* backend)
{
    s_Backend.store(backend, std::memory_order_release);
}

// The words are stored atomically, the target last: the wrapper look-up reads an object's handle
// without its owner's lock (Runtime/Mono/Manager/ScriptingWrappers.cpp).
static void StoreWords(ManagedHandle& record, int32_t handle, int32_t kind, void* target)
{
    std::atomic_ref<int32_t>(record.kind).store(kind, std::memory_order_relaxed);
    std::atomic_ref<int32_t>(record.handle).store(handle, std::memory_order_relaxed);
    // The release store makes the kind and number written above visible to a reader that acquires
    // this target.
    std::atomic_ref<void*>(record.target).store(target, std::memory_order_release);
}

// Overwrites the record without freeing a handle it already holds, so Release has to come first.
void ManagedHandle::Acquire(void* managedObject, int32_t handleKind)
{
    if (managedObject == nullptr)
    {
        StoreWords(*this, -1, handleKind, nullptr);
        return;
    }
    const ScriptingRuntimeProvider* backend = Backend();
    const bool weak = handleKind == kHandleWeak;
    int32_t (*create)(void*) = backend == nullptr ? nullptr : (weak ? backend->newWeakHandle : backend->newHandle);
    const int32_t number = create != nullptr ? create(managedObject) : s_NextStandInHandle.fetch_add(1, std::memory_order_relaxed);
    // A weak handle stores no target; GetTarget asks the backend for it by number.
    StoreWords(*this, number, handleKind, weak ? nullptr : managedObject);
}

// Leaves the number in the record; Release also resets it to -1, so a second Release frees
// nothing.
void ManagedHandle::FreeHandle() const
{
    if (handle == -1)
        return;
    const ScriptingRuntimeProvider* backend = Backend();
    if (backend != nullptr && backend->freeHandle != nullptr)
        backend->freeHandle(handle);
}

void ManagedHandle::Release()
{
    FreeHandle();
    StoreWords(*this, -1, kHandleStrong, nullptr);
}

ManagedHandle ManagedHandle::FromHandleNumber(int32_t number)
{
    ManagedHandle record;
    record.handle = number;
    return record;
}

void* GetManagedHandleTarget(int32_t handle)
{
    const ScriptingRuntimeProvider* backend = Backend();
    return backend != nullptr && backend->getTarget != nullptr ? backend->getTarget(handle) : nullptr;
}

void* ManagedHandle::GetTarget() const
{
    // A direct handle answers from the record, without needing a backend.
    if (kind == kHandleStrongDirect)
        return target;
    if (handle == -1)
        return nullptr;
    return GetManagedHandleTarget(handle);
}

bool ManagedHandle::IsInCurrentDomain() const
{
    if (handle == -1)
        return false;
    const ScriptingRuntimeProvider* backend = Backend();
    return backend != nullptr && backend->isInCurrentDomain != nullptr && backend->isInCurrentDomain(handle);
}

void* GetMonoManagerIfPresent()
{
    const ScriptingRuntimeProvider* backend = Backend();
    return (backend != nullptr && backend->getMonoManager != nullptr) ? backend->getMonoManager() : nullptr;
}

void ClearNativeObjectOfManagedWrapper(void* managedObject)
{
    const ScriptingRuntimeProvider* backend = Backend();
    if (managedObject != nullptr && backend != nullptr && backend->clearNativeObject != nullptr)
        backend->clearNativeObject(managedObject);
}

void InvokeManagedAsyncCompletion(void* managedObject)
{
    const ScriptingRuntimeProvider* backend = Backend();
    if (managedObject != nullptr && backend != nullptr && backend->invokeAsyncCompletion != nullptr)
        backend->invokeAsyncCompletion(managedObject);
}
