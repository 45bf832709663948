// Managed calls over the installed scripting-runtime backend.
#include "Runtime/Mono/ManagedCall.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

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

namespace
{
    CommonManagedClassesProvider s_CommonClassesProvider = nullptr;
}

void SetCommonManagedClassesProvider(CommonManagedClassesProvider provider)
{
    s_CommonClassesProvider = provider;
}

const CommonManagedClasses& GetCommonManagedClasses()
{
    if (s_CommonClassesProvider != nullptr)
        if (const CommonManagedClasses* table = s_CommonClassesProvider())
            return *table;
    return Backend().commonClasses;
}

void* NewManagedArray(ScriptingClass* elementClass, int elementSize, uint32_t count)
{
    if (Backend().newArray != nullptr)
        return Backend().newArray(elementClass, elementSize, count);
    // The runtime's own array in the current domain; the element size is the class's business.
    if (elementClass == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    return g_MonoFunctions.mono_array_new(g_MonoFunctions.mono_domain_get(), reinterpret_cast<MonoClass*>(elementClass), count);
}

void* GetManagedArrayElementAddress(void* array, uint32_t index, int elementSize)
{
    if (array == nullptr)
        return nullptr;
    if (Backend().arrayElementAddress != nullptr)
        return Backend().arrayElementAddress(array, index, elementSize);
    // Packed elements after the header, bounds pointer and length; no bounds check.
    return static_cast<char*>(array) + kManagedArrayDataOffset + size_t(index) * size_t(elementSize);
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
    {
        Backend().logException(exception, instanceID, prefix, fromNative);
        return;
    }
    if (exception == nullptr || !IsManagedRuntimeBound())
        return;
    // One exception entry carrying the exception's own traces and source position.
    ManagedExceptionInfo info;
    ExtractManagedExceptionInfo(static_cast<MonoObject*>(exception), info);
    EngineString message(kMemString);
    if (prefix != nullptr)
        message += prefix;
    message += info.message;
    LogEntry entry = {};
    entry.message = message.c_str();
    entry.stackTraceForListeners = info.stackTrace.c_str();
    entry.stackTraceForLog = info.rawStackTrace.c_str();
    entry.errorNum = info.errorNumber;
    entry.file = info.file.c_str();
    entry.line = info.line;
    entry.mode = kLogModeScriptingException;
    entry.instanceID = instanceID;
    entry.notifyListeners = true;
    FormatAndDispatchLogEntry(entry);
}
