// The internal calls of KavriEngine.Object that destroy and find objects, of
// KavriEngine.ScriptableObject that create them, and KavriEngine.Resources' UnloadAsset and
// FindObjectsOfTypeAll.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

// The registrars of the core table's Object (with ScriptableObject) and Resources groups (static
// registration).
void RegisterObjectBindings();
void RegisterResourcesBindings();

// A managed object whose native object is gone is ignored (its id names nothing).
void Object_Destroy(MonoObject* object, float delay);
void Object_DestroyImmediate(MonoObject* object, bool allowDestroyingAssets);
void Resources_UnloadAsset(MonoObject* assetToUnload);
// FindObjectsOfType and FindSceneObjectsOfType: scene objects; the other two find modes.
MonoObject* Object_FindObjectsOfType(MonoObject* type);
MonoObject* Object_FindObjectsOfTypeIncludingAssets(MonoObject* type);
MonoObject* Resources_FindObjectsOfTypeAll(MonoObject* type);
MonoObject* ScriptableObject_CreateInstance(ScriptingStringPtr className);
MonoObject* ScriptableObject_CreateInstanceFromType(MonoObject* type);
void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self);
ScriptingStringPtr Object_GetName(MonoObject* object);
void Object_SetName(MonoObject* object, ScriptingStringPtr name);
