// Managed calls over the installed scripting-runtime backend.
#include "Runtime/Mono/ManagedCall.h"

#include <atomic>

namespace
{
const ManagedCallProvider kStandIn = {};
std::atomic<const ManagedCallProvider*> s_Backend{&kStandIn};

const ManagedCallProvider& Backend()
{
    return *s_Backend.load(std::memory_order_acquire);
}
}

void SetManagedCallProvider(const ManagedCallProvider* backend)
{
    s_Backend.store(backend != nullptr ? backend : &kStandIn, std::memory_order_release);
}

ManagedCall ManagedCall::Prepare(ScriptingMethod* method)
{
    ManagedCall call;
    call.m_Method = method;
    return call;
}

void ManagedCall::Add(ManagedArgumentKind kind, int64_t integer, void* pointer)
{
    // A call of more arguments than any core method takes is a programming error: drop the rest.
    if (m_Count == kMaxArguments)
        return;
    m_Arguments[m_Count++] = ManagedArgument{kind, integer, pointer};
}

void* ManagedCall::Invoke(void** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (m_Method == nullptr || Backend().invoke == nullptr)
        return nullptr;
    return Backend().invoke(*this, exception);
}

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    return Backend().coreClasses;
}

const CommonManagedClasses& GetCommonManagedClasses()
{
    return Backend().commonClasses;
}

void* NewManagedArray(ScriptingClass* elementClass, int elementSize, uint32_t count)
{
    return Backend().newArray != nullptr ? Backend().newArray(elementClass, elementSize, count) : nullptr;
}

void* GetManagedArrayElementAddress(void* array, uint32_t index, int elementSize)
{
    return Backend().arrayElementAddress != nullptr && array != nullptr ? Backend().arrayElementAddress(array, index, elementSize) : nullptr;
}

void AttachThreadToScriptingRuntime(void* argument)
{
    if (Backend().attachThread != nullptr)
        Backend().attachThread(argument);
}

void DetachThreadFromScriptingRuntime(void* argument)
{
    if (Backend().detachThread != nullptr)
        Backend().detachThread(argument);
}

void LogManagedException(void* exception, int32_t instanceID, const char* prefix, bool fromNative)
{
    if (Backend().logException != nullptr)
        Backend().logException(exception, instanceID, prefix, fromNative);
}
