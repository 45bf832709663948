// Wrappers of engine objects over the script manager's type table and the object mutex.
#include "Runtime/Mono/Manager/ScriptingWrappers.h"

#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagedHandle.h"

#include <atomic>

namespace
{
    // Connects engine objects with their managed wrappers in both directions: the wrapper's first
    // field holds the native pointer, and the object's handle leads back to the wrapper. A request
    // first reads the handle; if nothing is there, an instance is made outside the object mutex
    // and BindScriptingWrapper checks again under it, so racing threads end up with the same
    // wrapper. Tracked references use the same field but a weak handle, and take no mutex here.
    Object** NativeObjectField(MonoObject* managed)
    {
        return reinterpret_cast<Object**>(reinterpret_cast<char*>(managed) + kManagedFirstFieldOffset);
    }

    // The bind writes the handle under the object mutex while other threads may read it here
    // without the lock: every word is read atomically, the target last written, first read.
    MonoObject* ReadWrapperUnlocked(const ManagedHandle& handle)
    {
        // The atomic views need non-const words, though this function just loads from them.
        ManagedHandle& words = const_cast<ManagedHandle&>(handle);
        // The acquire load keeps the two relaxed loads below from moving ahead of it. Reading the
        // target later could pair it with an older kind or number.
        void* target = std::atomic_ref<void*>(words.target).load(std::memory_order_acquire);
        const int32_t kind = std::atomic_ref<int32_t>(words.kind).load(std::memory_order_relaxed);
        // A direct strong handle carries the object itself, so this path makes no runtime call.
        // Other kinds are resolved by number, where -1 means no handle.
        if (kind == kHandleStrongDirect)
            return static_cast<MonoObject*>(target);
        const int32_t number = std::atomic_ref<int32_t>(words.handle).load(std::memory_order_relaxed);
        return number == -1 ? nullptr : static_cast<MonoObject*>(GetManagedHandleTarget(number));
    }

    // Unlocks on each way out of a scope. Copying is deleted because a second destructor would
    // unlock twice.
    struct ObjectMutexLock
    {
        ObjectMutexLock() { LockObjectMutex(); }
        ~ObjectMutexLock() { UnlockObjectMutex(); }
        ObjectMutexLock(const ObjectMutexLock&) = delete;
        ObjectMutexLock& operator=(const ObjectMutexLock&) = delete;
    };

    MonoObject* CreateAndBind(Object* object)
    {
        if (object->ManagesOwnScriptingObject())
            return nullptr;
        // Made before the mutex is taken. If another thread binds first, that thread's wrapper is
        // returned and this instance stays unbound.
        MonoObject* managed = CreateManagedInstanceForEngineType(object->GetType());
        return managed != nullptr ? BindScriptingWrapper(managed, object) : nullptr;
    }
}

MonoObject* GetOrCreateScriptingWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // Finding nothing here is not final, since another thread may be binding; the bind repeats the
    // test under the mutex.
    if (MonoObject* existing = ReadWrapperUnlocked(object->GetManagedWrapper()))
        return existing;
    return CreateAndBind(object);
}

MonoObject* GetOrCreateScriptingWrapperLocked(Object* object)
{
    if (object == nullptr)
        return nullptr;
    {
        // The lock ends with this block because CreateAndBind takes the mutex itself when it
        // binds.
        ObjectMutexLock lock;
        if (MonoObject* existing = ReadWrapperUnlocked(object->GetManagedWrapper()))
            return existing;
    }
    return CreateAndBind(object);
}

MonoObject* BindScriptingWrapper(MonoObject* managed, Object* object)
{
    ObjectMutexLock lock;
    if (MonoObject* existing = ReadWrapperUnlocked(object->GetManagedWrapper()))
        return existing;
    *NativeObjectField(managed) = object;
    // Comes after the native pointer is stored, since from here on other threads can find the
    // wrapper through the handle without the lock.
    object->SetCachedScriptingObject(managed);
    return managed;
}

int32_t GetInstanceIDOfManagedObject(MonoObject* managed)
{
    Object* native = GetNativeObjectOfWrapper(managed);
    return native != nullptr ? native->GetInstanceID() : 0;
}

Object* GetNativeObjectOfWrapper(MonoObject* managed)
{
    return managed != nullptr ? *NativeObjectField(managed) : nullptr;
}

void ClearNativeObjectOfWrapper(void* managed)
{
    // Leaves the object's own handle alone. Afterwards GetInstanceIDOfManagedObject gives 0 for
    // this wrapper.
    if (managed != nullptr)
        *NativeObjectField(static_cast<MonoObject*>(managed)) = nullptr;
}

MonoClass* GetManagedClassForEngineType(const TypeRecord* type)
{
    ScriptManagerBase* manager = GetScriptingManagerIfPresent();
    if (manager == nullptr)
        return nullptr;
    const dynamic_array<MonoClass*>& table = manager->GetTypeToManagedClassTable();
    // A type without a base ends the loop before its entry is read, so passing the root itself
    // gives null.
    for (; type != nullptr && type->base != nullptr; type = type->base)
        if (type->runtimeTypeIndex < table.size() && table[type->runtimeTypeIndex] != nullptr)
            return table[type->runtimeTypeIndex];
    return nullptr;
}

MonoObject* CreateManagedInstanceForEngineType(const TypeRecord* type)
{
    MonoClass* klass = GetManagedClassForEngineType(type);
    return klass != nullptr ? NewManagedObject(klass) : nullptr;
}

MonoObject* NewManagedObjectBound(MonoClass* klass, Object* object)
{
    MonoObject* managed = NewManagedObject(klass);
    if (managed == nullptr || object == nullptr)
        return managed;
    // If the object already has a wrapper, that one comes back, and its class need not be klass.
    return BindScriptingWrapper(managed, object);
}

MonoObject* NewManagedObjectForNative(MonoClass* klass, Object* object, MonoObject** exception)
{
    // Cleared first so that a failed allocation does not leave an old value behind.
    if (exception != nullptr)
        *exception = nullptr;
    MonoObject* managed = NewManagedObjectBound(klass, object);
    if (managed != nullptr)
    {
        MonoObject* thrown = nullptr;
        // Runs after the bind, so the constructor can already reach the native object. A throw
        // does not turn the result into null; the caller has to look at exception.
        InvokeDefaultConstructor(managed, &thrown);
        if (exception != nullptr)
            *exception = thrown;
    }
    return managed;
}

MonoObject* GetOrCreateTrackedReferenceWrapper(ManagedHandle& handle, void* native, MonoClass* klass)
{
    if (native == nullptr || klass == nullptr)
        return nullptr;
    if (handle.HasHandle())
    {
        if (MonoObject* live = static_cast<MonoObject*>(handle.GetTarget()))
            return live;
        // Collected: the record gets a new wrapper.
        handle.Release();
    }
    MonoObject* managed = NewManagedObject(klass);
    if (managed == nullptr)
        return nullptr;
    *reinterpret_cast<void**>(reinterpret_cast<char*>(managed) + kManagedFirstFieldOffset) = native;
    // Being weak, the handle does not keep the wrapper alive: once scripts drop it, a later call
    // may return a different instance, without any state kept on the old one.
    handle.AcquireWeak(managed);
    return managed;
}

void* GetNativeOfTrackedReference(MonoObject* managed)
{
    return managed != nullptr ? *reinterpret_cast<void**>(reinterpret_cast<char*>(managed) + kManagedFirstFieldOffset) : nullptr;
}
