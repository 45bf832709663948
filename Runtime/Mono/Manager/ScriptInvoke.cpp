// Invoke, InvokeRepeating, CancelInvoke and IsInvoking over the delayed-call manager.
#include "Runtime/Mono/Manager/ScriptInvoke.h"

#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"

#include <cstring>

namespace
{
    // Invokes fire in every frame phase but the start-up frame: fixed and dynamic passes.
    constexpr int32_t kInvokeMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate;

    // The runtime's UTF-8 copy (freed with the runtime's free); null for a null string.
    char* NameToUTF8(ScriptingStringPtr name)
    {
        if (name == nullptr || g_MonoFunctions.mono_string_to_utf8 == nullptr)
            return nullptr;
        return g_MonoFunctions.mono_string_to_utf8(reinterpret_cast<MonoString*>(name));
    }

    // The copy comes from the runtime's allocator, so it must go back through the runtime's own
    // free and not through free or delete.
    void FreeUTF8(char* text)
    {
        if (text != nullptr && g_MonoFunctions.mono_kavri_g_free != nullptr)
            g_MonoFunctions.mono_kavri_g_free(text);
    }

    int32_t InstanceIDOf(MonoBehaviour* behaviour)
    {
        // A null behaviour maps to id 0 in scheduling, cancelling and querying alike, so the three
        // agree on the key.
        return behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    }
}

bool IsValidInvokeRepeatRate(float repeatRate)
{
    // A rate of 0 passes by the first comparison and 0.5 by the second. The limit 0.00001 itself
    // fails, as do -1 and NaN, for which both comparisons are false.
    return repeatRate == 0.0F || repeatRate > kMinimumInvokeRepeatRate;
}

bool InvokeDelayed(MonoBehaviour* behaviour, ScriptingStringPtr methodName, float delay, float repeatRate)
{
    if (!IsValidInvokeRepeatRate(repeatRate))
        return false;
    DelayedCallManager* manager = GetDelayedCallManager();
    // True means that the rate was accepted, not that a call was scheduled: a missing manager or
    // name also returns true, so the caller raises no rate error.
    if (manager == nullptr || methodName == nullptr)
        return true;
    char* name = NameToUTF8(methodName);
    if (name == nullptr)
        return true;
    // The name now belongs to the entry and is released through FreeInvokeName. It must not be
    // freed here, unlike the temporary copies in CancelInvoke and IsInvoking.
    manager->CallDelayed(InvokeCallback, InstanceIDOf(behaviour), delay, name, repeatRate, FreeInvokeName, kInvokeMode);
    return true;
}

void CancelInvoke(MonoBehaviour* behaviour, ScriptingStringPtr methodName)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    // The string is converted only when there is a manager, so the single null test below covers a
    // missing manager as well as a missing name, and no copy is left over.
    char* name = manager != nullptr ? NameToUTF8(methodName) : nullptr;
    if (name == nullptr)
        return;
    manager->CancelCallDelayed(InstanceIDOf(behaviour), InvokeCallback, InvokeNameEquals, name);
    FreeUTF8(name);
}

void CancelInvokeAll(MonoBehaviour* behaviour)
{
    // Without a comparison function the name does not count; the behaviour's id and InvokeCallback
    // still limit the match to this behaviour's invokes.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(InstanceIDOf(behaviour), InvokeCallback, nullptr, nullptr);
}

bool IsInvoking(MonoBehaviour* behaviour, ScriptingStringPtr methodName)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    char* name = manager != nullptr ? NameToUTF8(methodName) : nullptr;
    if (name == nullptr)
        return false;
    // The answer is kept in a local so that the name copy can be freed before returning.
    const bool pending = manager->HasDelayedCall(InstanceIDOf(behaviour), InvokeCallback, InvokeNameEquals, name);
    FreeUTF8(name);
    return pending;
}

bool IsInvokingAll(MonoBehaviour* behaviour)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    return manager != nullptr && manager->HasDelayedCall(InstanceIDOf(behaviour), InvokeCallback, nullptr, nullptr);
}

// Returns 1 on every path, including those where nothing is called. The name in userData still
// belongs to the entry, so it is only read here.
int32_t InvokeCallback(Object* target, void* userData)
{
    if (target == nullptr || userData == nullptr || !target->Is<MonoBehaviour>())
        return 1;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(target);
    // A behaviour whose script instance is gone counts as done without a call.
    if (behaviour->GetInstance() != nullptr)
        CallMethodByName(behaviour, static_cast<const char*>(userData));
    return 1;
}

void FreeInvokeName(void* userData)
{
    FreeUTF8(static_cast<char*>(userData));
}

bool InvokeNameEquals(void* storedName, void* givenName)
{
    if (storedName == nullptr || givenName == nullptr)
        return false;
    // The comparison is case-sensitive: "Fire" does not match "fire". The null test above also
    // means that two null names do not match.
    return std::strcmp(static_cast<const char*>(storedName), static_cast<const char*>(givenName)) == 0;
}

void CallMethodByName(MonoBehaviour* behaviour, const char* methodName)
{
    MonoObject* instance = behaviour->GetInstance();
    if (instance == nullptr || methodName == nullptr)
        return;
    // Looked up at each firing, not when the invoke is scheduled, so a name without a matching
    // method goes unnoticed until then and is skipped silently here.
    MonoMethod* method = FindManagedMethodWithFlags(behaviour->GetManagedClass(), methodName, kManagedMethodWithoutParameters);
    if (method == nullptr)
        return;
    ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
    // The id is copied before the call, and behaviour is not touched afterwards, because the
    // script method may destroy its own component.
    call.contextInstanceID = behaviour->GetInstanceID();
    call.InvokeChecked();
}
