// The internal calls of KavriEngine.GameObject and KavriEngine.Component that ask for components
// by type and send by name.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

// The registrars of the core table's GameObject and Component groups (static registration).
void RegisterGameObjectBindings();
void RegisterComponentBindings();

// The component queries fill the query record (Runtime/Mono/Manager/ComponentQueries.h); a null
// type raises ArgumentException.
MonoObject* GameObject_GetComponent(MonoObject* self, MonoObject* type);
MonoObject* GameObject_GetComponentInChildren(MonoObject* self, MonoObject* type, bool includeInactive);
MonoObject* GameObject_GetComponentInParent(MonoObject* self, MonoObject* type);
MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoObject* type, bool useSearchTypeAsArrayReturnType, bool recursive,
    bool includeInactive, bool reverse, MonoObject* resultList);
MonoObject* GameObject_GetComponentFastPath(MonoObject* self, MonoObject* type);
MonoObject* Component_GetComponentFastPath(MonoObject* self, MonoObject* type);
// The wrapper of the game object's transform; a component without a game object raises the
// engine exception "The component is not attached to any game object!".
MonoObject* Component_get_transform(MonoObject* self);
void Component_GetComponentsForListInternal(MonoObject* self, MonoObject* type, MonoObject* resultList);
// GetComponent by type or script class name (Runtime/Mono/Manager/ScriptObjectServices.h); a
// component without a game object answers null.
MonoObject* GameObject_GetComponentByName(MonoObject* self, ScriptingStringPtr type);
MonoObject* Component_GetComponent(MonoObject* self, ScriptingStringPtr type);

// The send options are accepted and not used. Each raises the null-object exception when the
// managed object has no native one.
void GameObject_SendMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void GameObject_SendMessageUpwards(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void GameObject_BroadcastMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void Component_SendMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void Component_SendMessageUpwards(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
void Component_BroadcastMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t options);
