// The internal calls of KavriEngine.GameObject and KavriEngine.Component that send by name.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

// The registrars of the core table's GameObject and Component groups (static registration).
void RegisterGameObjectBindings();
void RegisterComponentBindings();

// The send options are accepted and not used. Each raises the null-object exception when the
// managed object has no native one.
void GameObject_SendMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void GameObject_SendMessageUpwards(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void GameObject_BroadcastMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void Component_SendMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void Component_SendMessageUpwards(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void Component_BroadcastMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
