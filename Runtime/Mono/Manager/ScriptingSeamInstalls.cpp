// The scene graph's scripting seams answered by the runtime.
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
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
}

void InstallScriptingRuntimeSeams()
{
    SetRaiseTagExceptionProviders(RaiseTagArgumentException, RaiseTagEngineException);
    SetScriptClassProvider(&kScriptClassQueries);
    InstallScriptingRuntimeProvider();
}

void RemoveScriptingRuntimeSeams()
{
    SetRaiseTagExceptionProviders(nullptr, nullptr);
    SetScriptClassProvider(nullptr);
    RemoveScriptingRuntimeProvider();
}
