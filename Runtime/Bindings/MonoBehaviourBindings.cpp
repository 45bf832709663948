// KavriEngine.MonoBehaviour: Invoke and its relatives, and the useGUILayout property. Every raise is the first statement of its
// branch or the last one, with nothing owned alive.
#include "Runtime/Bindings/MonoBehaviourBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Manager/Coroutine.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/ScriptInvoke.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// Gives null in three cases: a null wrapper, a wrapper with no native object behind it, and a
// native object that is not a MonoBehaviour. The type test has to come before the static_cast,
// because the cast itself checks nothing.
MonoBehaviour* BehaviourOf(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    return object != nullptr && object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// Common entry check of the calls below, so a null or destroyed behaviour raises in one way for
// them all. The exception receives the wrapper as it was passed in, even when that is null.
MonoBehaviour* BehaviourOrRaise(MonoObject* self)
{
    MonoBehaviour* behaviour = BehaviourOf(self);
    if (behaviour == nullptr)
        RaiseNullObjectException(self);
    return behaviour;
}
}

void MonoBehaviour_Invoke(MonoObject* self, ScriptingStringPtr methodName, float time)
{
    // A repeat rate of 0 is passed for the single call. The result is dropped here, while
    // InvokeRepeating turns a false one into an exception.
    InvokeDelayed(BehaviourOrRaise(self), methodName, time, 0.0F);
}

void MonoBehaviour_InvokeRepeating(MonoObject* self, ScriptingStringPtr methodName, float time, float repeatRate)
{
    MonoBehaviour* behaviour = BehaviourOrRaise(self);
    // InvokeDelayed reports a refusal by returning false, and only this caller raises for it. The
    // message goes through "%s" so that a percent sign in it would not be read as a format.
    if (!InvokeDelayed(behaviour, methodName, time, repeatRate))
        RaiseKavriException("%s", kInvokeRepeatRateMessage);
}

void MonoBehaviour_CancelInvoke(MonoObject* self, ScriptingStringPtr methodName)
{
    CancelInvoke(BehaviourOrRaise(self), methodName);
}

void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self)
{
    CancelInvokeAll(BehaviourOrRaise(self));
}

bool MonoBehaviour_IsInvoking(MonoObject* self, ScriptingStringPtr methodName)
{
    return IsInvoking(BehaviourOrRaise(self), methodName);
}

bool MonoBehaviour_Internal_IsInvokingAll(MonoObject* self)
{
    return IsInvokingAll(BehaviourOrRaise(self));
}

bool MonoBehaviour_get_useGUILayout(MonoObject* self)
{
    MonoBehaviour* behaviour = BehaviourOrRaise(self);
    return behaviour != nullptr && behaviour->GetUseGUILayout();
}

void MonoBehaviour_set_useGUILayout(MonoObject* self, bool value)
{
    if (MonoBehaviour* behaviour = BehaviourOrRaise(self))
        behaviour->SetUseGUILayout(value);
}

namespace
{
// Names and functions are paired by position, so a new call needs its entry at the same index in
// both tables. The null ends the name list and has no partner.
const char* const kMonoBehaviourNames[] = {
    "KavriEngine.MonoBehaviour::Invoke",
    "KavriEngine.MonoBehaviour::InvokeRepeating",
    "KavriEngine.MonoBehaviour::CancelInvoke",
    "KavriEngine.MonoBehaviour::Internal_CancelInvokeAll",
    "KavriEngine.MonoBehaviour::IsInvoking",
    "KavriEngine.MonoBehaviour::Internal_IsInvokingAll",
    "KavriEngine.MonoBehaviour::get_useGUILayout",
    "KavriEngine.MonoBehaviour::set_useGUILayout",
    nullptr,
};
const void* const kMonoBehaviourFunctions[] = {
    reinterpret_cast<const void*>(&MonoBehaviour_Invoke),
    reinterpret_cast<const void*>(&MonoBehaviour_InvokeRepeating),
    reinterpret_cast<const void*>(&MonoBehaviour_CancelInvoke),
    reinterpret_cast<const void*>(&MonoBehaviour_Internal_CancelInvokeAll),
    reinterpret_cast<const void*>(&MonoBehaviour_IsInvoking),
    reinterpret_cast<const void*>(&MonoBehaviour_Internal_IsInvokingAll),
    reinterpret_cast<const void*>(&MonoBehaviour_get_useGUILayout),
    reinterpret_cast<const void*>(&MonoBehaviour_set_useGUILayout),
};
// Eight functions need nine name entries, the null included: 9 == 8 + 1. This catches a missing
// entry but not two entries in the wrong order.
static_assert(sizeof(kMonoBehaviourNames) / sizeof(kMonoBehaviourNames[0]) == sizeof(kMonoBehaviourFunctions) / sizeof(kMonoBehaviourFunctions[0]) + 1);

// The comma expression makes the call for its effect during static initialisation and then yields
// true, which is all the flag holds.
const bool s_MonoBehaviourBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsMonoBehaviour, RegisterMonoBehaviourBindings), true);
}

void RegisterMonoBehaviourBindings()
{
    (void)s_MonoBehaviourBindingsInstalled;
    RegisterBindingTable(kMonoBehaviourNames, kMonoBehaviourFunctions);
    // The coroutine calls are not in the tables above, so the size check does not cover them.
    RegisterCoroutineInternalCalls();
}
