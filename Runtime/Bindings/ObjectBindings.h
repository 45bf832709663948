// The internal calls of KavriEngine.Object that destroy objects and KavriEngine.Resources'
// UnloadAsset.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

// The registrars of the core table's Object and Resources groups (static registration).
void RegisterObjectBindings();
void RegisterResourcesBindings();

// A managed object whose native object is gone is ignored (its id names nothing).
void Object_Destroy(MonoObject* object, float delay);
void Object_DestroyImmediate(MonoObject* object, bool allowDestroyingAssets);
void Resources_UnloadAsset(MonoObject* assetToUnload);
