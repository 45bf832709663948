// The scene graph's scripting seams answered by the runtime.
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"

#include "Runtime/Assets/UnusedAssets.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Scene/FindObjects.h"

namespace
{
// The text is an argument, never the format.
void RaiseTagArgumentException(const char* message)
{
    RaiseArgumentException("%s", message);
}

void RaiseTagEngineException(const char* message)
{
    RaiseKavriException("%s", message);
}

void* ScriptClassOf(const Object* script)
{
    // The caller hands a script asset; any other object has no class.
    if (script == nullptr || !script->IsDerivedFrom(MonoScript::GetTypeRecord()))
        return nullptr;
    return static_cast<const MonoScript*>(script)->GetManagedClass();
}

void* ObjectClassOf(void* managedObject)
{
    return managedObject != nullptr ? GetManagedObjectClass(static_cast<MonoObject*>(managedObject)) : nullptr;
}

bool ClassIsSubclassOf(void* managedClass, void* baseClass)
{
    if (managedClass == nullptr || baseClass == nullptr)
        return false;
    return managedClass == baseClass || IsManagedSubclassOf(static_cast<MonoClass*>(managedClass), static_cast<MonoClass*>(baseClass));
}

// The script component is not here yet: no class name for it.
EngineString NoScriptFullClassName(const Object*)
{
    return EngineString();
}

const ScriptClassProvider kScriptClassQueries = {ScriptClassOf, ObjectClassOf, ClassIsSubclassOf, NoScriptFullClassName};

// What the component rules ask that the scripting core answers: the type tables and the script
// list. The members of the script component itself come with it.
ScriptingClass* ManagedClassOfType(const TypeRecord* type)
{
    return reinterpret_cast<ScriptingClass*>(GetManagedClassForTypeRecord(type));
}

Object* ScriptOfClass(ScriptingClass* scriptClass)
{
    MonoManager* manager = GetMonoManagerInstanceIfPresent();
    return manager != nullptr ? FindScriptForClass(manager->GetScripts(), reinterpret_cast<MonoClass*>(scriptClass)) : nullptr;
}

Object* ScriptOfClassName(const char* className)
{
    MonoManager* manager = GetMonoManagerInstanceIfPresent();
    return manager != nullptr ? FindScriptByClassName(manager->GetScripts(), EngineString(className, kMemTempAlloc)) : nullptr;
}

ScriptComponentProvider MakeScriptComponentQueries()
{
    ScriptComponentProvider provider = {};
    provider.getManagedClassForType = ManagedClassOfType;
    provider.findScriptForClass = ScriptOfClass;
    provider.findScriptByClassName = ScriptOfClassName;
    return provider;
}

const ScriptComponentProvider kScriptComponentQueries = MakeScriptComponentQueries();

// The unused-asset walk's managed side: the wrappers of engine objects.
void* EngineObjectClass()
{
    return GetCoreScriptingClasses().object;
}

int32_t InstanceIDOfWrapper(void* managedObject)
{
    return GetInstanceIDOfManagedObject(static_cast<MonoObject*>(managedObject));
}

void* WrapperOfObject(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}

ManagedLivenessProvider MakeLivenessQueries()
{
    ManagedLivenessProvider provider = {};
    provider.GetObjectClass = EngineObjectClass;
    provider.GetInstanceIDOfManagedObject = InstanceIDOfWrapper;
    provider.GetOrCreateScriptingWrapper = WrapperOfObject;
    return provider;
}

const ManagedLivenessProvider kLivenessQueries = MakeLivenessQueries();
}

void InstallScriptingRuntimeSeams()
{
    SetRaiseTagExceptionProviders(RaiseTagArgumentException, RaiseTagEngineException);
    SetScriptClassProvider(&kScriptClassQueries);
    SetScriptComponentProvider(&kScriptComponentQueries);
    SetManagedLivenessProvider(&kLivenessQueries);
    InstallScriptingRuntimeProvider();
}

void RemoveScriptingRuntimeSeams()
{
    SetRaiseTagExceptionProviders(nullptr, nullptr);
    SetScriptClassProvider(nullptr);
    SetScriptComponentProvider(nullptr);
    SetManagedLivenessProvider(nullptr);
    RemoveScriptingRuntimeProvider();
}
