// The internal calls of KavriEngine.MonoBehaviour: delayed invocation by name, and the group's
// coroutine calls, which the script component registers itself.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

// The registrar of the core table's MonoBehaviour group (installed by static registration).
void RegisterMonoBehaviourBindings();

// Each raises the null-object exception when the behaviour has no native object; Invoke and
// InvokeRepeating raise the engine exception for a bad repeat rate.
void MonoBehaviour_Invoke(MonoObject* self, ScriptingStringPtr methodName, float time);
void MonoBehaviour_InvokeRepeating(MonoObject* self, ScriptingStringPtr methodName, float time, float repeatRate);
void MonoBehaviour_CancelInvoke(MonoObject* self, ScriptingStringPtr methodName);
void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self);
bool MonoBehaviour_IsInvoking(MonoObject* self, ScriptingStringPtr methodName);
bool MonoBehaviour_Internal_IsInvokingAll(MonoObject* self);
bool MonoBehaviour_get_useGUILayout(MonoObject* self);
void MonoBehaviour_set_useGUILayout(MonoObject* self, bool value);
