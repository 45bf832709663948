// Each query is one static call of an AttributeHelperEngine method of the core class table, with
// the class's System.Type object as its one argument; an exception is logged once (instance id 0)
// and the query gives its failure value.
#include "Runtime/Mono/ManagedAttributeManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{
    // Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
    // constructed object behind it.
    std::atomic<ManagedAttributeManager*> s_Manager{nullptr};

    // A null class becomes a null type argument without asking the runtime for a type object.
    MonoObject* SystemTypeOf(MonoClass* klass)
    {
        return klass != nullptr ? GetSystemTypeOfClass(klass) : nullptr;
    }
}

MonoClass* ManagedAttributeManager::CallGetParentTypeDisallowingMultipleInclusion(MonoClass* scriptClass) const
{
    MonoObject* type = InvokeAttributeHelperEngineGetParentTypeDisallowingMultipleInclusion(SystemTypeOf(scriptClass));
    // Null covers both "no such class" and an exception, which the invoker has already logged
    // because no slot was passed.
    return type != nullptr ? GetClassOfSystemType(type) : nullptr;
}

MonoArray* ManagedAttributeManager::CallGetRequiredComponents(MonoClass* scriptClass) const
{
    return reinterpret_cast<MonoArray*>(InvokeAttributeHelperEngineGetRequiredComponents(SystemTypeOf(scriptClass)));
}

int32_t ManagedAttributeManager::CallGetDefaultExecutionOrderFor(MonoClass* scriptClass, int32_t contextInstanceID) const
{
    // Passing a slot keeps the invoker from logging. The entry can then be written below with the
    // instance id of the object that asked.
    MonoObject* exception = nullptr;
    const int32_t order = InvokeAttributeHelperEngineGetDefaultExecutionOrderFor(SystemTypeOf(scriptClass), &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, contextInstanceID, nullptr, true);
        return 0;
    }
    return order;
}

void CreateManagedAttributeManager()
{
    if (s_Manager.load(std::memory_order_acquire) != nullptr)
        return;
    // Raw memory plus placement new, so destruction has to call the destructor by hand and free
    // with the same memory label.
    void* memory = KavriMallocAligned(sizeof(ManagedAttributeManager), kMemManagedAttributeManager, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    s_Manager.store(new (memory) ManagedAttributeManager(), std::memory_order_release);
}

void DestroyManagedAttributeManager()
{
    // Taking the pointer out before destroying the object means later getters see null, and a
    // repeated call finds nothing to free.
    ManagedAttributeManager* manager = s_Manager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager == nullptr)
        return;
    manager->~ManagedAttributeManager();
    KavriFree(manager, kMemManagedAttributeManager);
}

void CreateScriptingGlobals()
{
    CreateManagedAttributeManager();
}

void DestroyScriptingGlobals()
{
    DestroyManagedAttributeManager();
}

ManagedAttributeManager* GetManagedAttributeManager()
{
    return s_Manager.load(std::memory_order_acquire);
}

// Null elements keep their place, so indices in the two arrays correspond. For three types and a
// capacity of 2, the first two classes are written, the count is 2 and the third type is dropped
// without a report.
void GetClassesOfSystemTypeArray(MonoArray* types, MonoClass** classes, uint32_t capacity, uint32_t* count)
{
    *count = 0;
    if (types == nullptr)
        return;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(types);
    uintptr_t length = 0;
    std::memcpy(&length, bytes + kManagedArrayLengthOffset, sizeof(length));
    for (uintptr_t i = 0; i < length && *count < capacity; ++i)
    {
        MonoObject* element = nullptr;
        std::memcpy(&element, bytes + kManagedArrayDataOffset + i * sizeof(void*), sizeof(element));
        classes[(*count)++] = element != nullptr ? GetClassOfSystemType(element) : nullptr;
    }
}
