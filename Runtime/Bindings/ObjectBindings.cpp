// KavriEngine.Object: Destroy (and its older name DestroyObject) and DestroyImmediate;
// KavriEngine.Resources: UnloadAsset. Nothing raises.
#include "Runtime/Bindings/ObjectBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Manager/ScriptDestruction.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Settings/ModuleStartup.h"

void Object_Destroy(MonoObject* object, float delay)
{
    DestroyFromScript(object != nullptr ? GetInstanceIDOfManagedObject(object) : 0, delay);
}

void Object_DestroyImmediate(MonoObject* object, bool allowDestroyingAssets)
{
    DestroyImmediateFromScript(object != nullptr ? GetNativeObjectOfWrapper(object) : nullptr, allowDestroyingAssets);
}

void Resources_UnloadAsset(MonoObject* assetToUnload)
{
    UnloadAssetFromScript(assetToUnload != nullptr ? GetNativeObjectOfWrapper(assetToUnload) : nullptr);
}

namespace
{
const char* const kObjectNames[] = {
    "KavriEngine.Object::Destroy",
    "KavriEngine.Object::DestroyObject",
    "KavriEngine.Object::DestroyImmediate",
    nullptr,
};
const void* const kObjectFunctions[] = {
    reinterpret_cast<const void*>(&Object_Destroy),
    reinterpret_cast<const void*>(&Object_Destroy),
    reinterpret_cast<const void*>(&Object_DestroyImmediate),
};
static_assert(sizeof(kObjectNames) / sizeof(kObjectNames[0]) == sizeof(kObjectFunctions) / sizeof(kObjectFunctions[0]) + 1);

const char* const kResourcesNames[] = {
    "KavriEngine.Resources::UnloadAsset",
    nullptr,
};
const void* const kResourcesFunctions[] = {
    reinterpret_cast<const void*>(&Resources_UnloadAsset),
};
static_assert(sizeof(kResourcesNames) / sizeof(kResourcesNames[0]) == sizeof(kResourcesFunctions) / sizeof(kResourcesFunctions[0]) + 1);

const bool s_ObjectBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsObject, RegisterObjectBindings), true);
const bool s_ResourcesBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsResources, RegisterResourcesBindings), true);
}

void RegisterObjectBindings()
{
    (void)s_ObjectBindingsInstalled;
    RegisterBindingTable(kObjectNames, kObjectFunctions);
}

void RegisterResourcesBindings()
{
    (void)s_ResourcesBindingsInstalled;
    RegisterBindingTable(kResourcesNames, kResourcesFunctions);
}
