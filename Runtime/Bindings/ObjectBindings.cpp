// KavriEngine.Object: Destroy (and its older name DestroyObject), DestroyImmediate and the finds
// by type; KavriEngine.ScriptableObject: creation; KavriEngine.Resources: UnloadAsset and the find
// of everything. Nothing raises.
#include "Runtime/Bindings/ObjectBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/Manager/ScriptDestruction.h"
#include "Runtime/Mono/Manager/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Settings/ModuleStartup.h"

void Object_Destroy(MonoObject* object, float delay)
{
    // Works by instance ID, not by native pointer, and a null reference becomes ID 0. The delay is
    // passed on unchanged.
    DestroyFromScript(object != nullptr ? GetInstanceIDOfManagedObject(object) : 0, delay);
}

void Object_DestroyImmediate(MonoObject* object, bool allowDestroyingAssets)
{
    // Unlike Destroy, this resolves the native object at once. A null reference and a wrapper
    // whose native object is gone both arrive as null.
    DestroyImmediateFromScript(object != nullptr ? GetNativeObjectOfWrapper(object) : nullptr, allowDestroyingAssets);
}

void Resources_UnloadAsset(MonoObject* assetToUnload)
{
    UnloadAssetFromScript(assetToUnload != nullptr ? GetNativeObjectOfWrapper(assetToUnload) : nullptr);
}

MonoObject* Object_FindObjectsOfType(MonoObject* type)
{
    // The three finds share one function and differ only in the scope constant, so a change to the
    // search itself affects them all. This one has the scene scope.
    return FindAllObjectsOfType(type, kFindSceneObjects);
}

MonoObject* Object_FindObjectsOfTypeIncludingAssets(MonoObject* type)
{
    return FindAllObjectsOfType(type, kFindIncludingAssets);
}

MonoObject* Resources_FindObjectsOfTypeAll(MonoObject* type)
{
    // Uses the widest of the three scopes and is registered under Resources, not Object.
    return FindAllObjectsOfType(type, kFindEverything);
}

MonoObject* ScriptableObject_CreateInstance(ScriptingStringPtr className)
{
    // The class is given by name, as a native string; the variant below takes the managed type
    // object instead.
    return CreateScriptableObjectByName(ManagedStringToString(className));
}

MonoObject* ScriptableObject_CreateInstanceFromType(MonoObject* type)
{
    return CreateScriptableObjectFromType(type, true);
}

void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self)
{
    // Runs the other way round from the two calls above: the managed object already exists and is
    // passed in, so there is nothing to return.
    CreateScriptableObjectForManagedObject(self);
}

// The object's name (a component's is its game object's); a destroyed object raises the
// null-object exception.
ScriptingStringPtr Object_GetName(MonoObject* object)
{
    // One test covers both a null reference and a wrapper that has lost its native object. The
    // line after the raise uses the pointer directly, so this relies on the raise not returning.
    Object* native = object != nullptr ? GetNativeObjectOfWrapper(object) : nullptr;
    if (native == nullptr)
        RaiseNullObjectException(object);
    return NewManagedString(native->GetName());
}

void Object_SetName(MonoObject* object, ScriptingStringPtr name)
{
    Object* native = object != nullptr ? GetNativeObjectOfWrapper(object) : nullptr;
    if (native == nullptr)
        RaiseNullObjectException(object);
    // The converted string is a temporary that lives until the end of this statement, so the
    // character pointer is valid only during the SetName call.
    native->SetName(ManagedStringToString(name).c_str());
}

namespace
{
// Two pairs of names share a function: Destroy with DestroyObject, and FindObjectsOfType with
// FindSceneObjectsOfType.
const char* const kObjectNames[] = {
    "KavriEngine.Object::Destroy",
    "KavriEngine.Object::DestroyObject",
    "KavriEngine.Object::DestroyImmediate",
    "KavriEngine.Object::FindObjectsOfType",
    "KavriEngine.Object::FindSceneObjectsOfType",
    "KavriEngine.Object::FindObjectsOfTypeIncludingAssets",
    "KavriEngine.ScriptableObject::CreateInstance",
    "KavriEngine.ScriptableObject::CreateInstanceFromType",
    "KavriEngine.ScriptableObject::Internal_CreateScriptableObject",
    "KavriEngine.Object::GetName",
    "KavriEngine.Object::SetName",
    nullptr,
};
// The repeated entries are needed, because the tables are matched by index. Eleven names map to
// nine different functions; dropping a repeat would shift every later name to the wrong function.
const void* const kObjectFunctions[] = {
    reinterpret_cast<const void*>(&Object_Destroy),
    reinterpret_cast<const void*>(&Object_Destroy),
    reinterpret_cast<const void*>(&Object_DestroyImmediate),
    reinterpret_cast<const void*>(&Object_FindObjectsOfType),
    reinterpret_cast<const void*>(&Object_FindObjectsOfType),
    reinterpret_cast<const void*>(&Object_FindObjectsOfTypeIncludingAssets),
    reinterpret_cast<const void*>(&ScriptableObject_CreateInstance),
    reinterpret_cast<const void*>(&ScriptableObject_CreateInstanceFromType),
    reinterpret_cast<const void*>(&ScriptableObject_Internal_CreateScriptableObject),
    reinterpret_cast<const void*>(&Object_GetName),
    reinterpret_cast<const void*>(&Object_SetName),
};
// Twelve name entries with the null against eleven functions, the repeats counted.
static_assert(sizeof(kObjectNames) / sizeof(kObjectNames[0]) == sizeof(kObjectFunctions) / sizeof(kObjectFunctions[0]) + 1);

const char* const kResourcesNames[] = {
    "KavriEngine.Resources::UnloadAsset",
    "KavriEngine.Resources::FindObjectsOfTypeAll",
    nullptr,
};
const void* const kResourcesFunctions[] = {
    reinterpret_cast<const void*>(&Resources_UnloadAsset),
    reinterpret_cast<const void*>(&Resources_FindObjectsOfTypeAll),
};
static_assert(sizeof(kResourcesNames) / sizeof(kResourcesNames[0]) == sizeof(kResourcesFunctions) / sizeof(kResourcesFunctions[0]) + 1);

// Object and Resources are separate groups, so each gets its own flag and its own registrar, set
// during static initialisation.
const bool s_ObjectBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsObject, RegisterObjectBindings), true);
const bool s_ResourcesBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsResources, RegisterResourcesBindings), true);
}

void RegisterObjectBindings()
{
    (void)s_ObjectBindingsInstalled;
    RegisterBindingTable(kObjectNames, kObjectFunctions);
}

// The find of everything is bound here, although its code stands beside the Object finds above.
void RegisterResourcesBindings()
{
    (void)s_ResourcesBindingsInstalled;
    RegisterBindingTable(kResourcesNames, kResourcesFunctions);
}
