// The installable script-component backend and its forwarders (no script classes without one).
#include "Runtime/Mono/ScriptComponentCalls.h"

// Passes questions about script components and managed classes on to a replaceable table of
// functions, so that engine code can ask them without depending on a scripting backend. A
// forwarder checks the table, then the entry it needs, then its key arguments, and calls only if
// all are present. Otherwise it gives a neutral answer such as null, false or an empty string, or
// does nothing. A backend may therefore leave entries empty.
static const ScriptComponentProvider* s_Backend = nullptr;

void SetScriptComponentProvider(const ScriptComponentProvider* backend)
{
    // Only the pointer is kept, so the table must stay alive as long as it is installed. Passing
    // null returns the forwarders to their neutral answers.
    s_Backend = backend;
}

ScriptingClass* GetComponentScriptClass(Component* component)
{
    // The checks run from left to right and stop at the first failure, so the entry is never read
    // through a null table.
    return s_Backend != nullptr && s_Backend->getComponentScriptClass != nullptr && component != nullptr ? s_Backend->getComponentScriptClass(component) : nullptr;
}

ScriptingClass* GetManagedClassForType(const TypeRecord* type)
{
    return s_Backend != nullptr && s_Backend->getManagedClassForType != nullptr && type != nullptr ? s_Backend->getManagedClassForType(type) : nullptr;
}

bool IsScriptComponentBeingDestroyed(Component* component)
{
    return s_Backend != nullptr && s_Backend->isScriptComponentBeingDestroyed != nullptr && component != nullptr && s_Backend->isScriptComponentBeingDestroyed(component);
}

Object* FindScriptForClass(ScriptingClass* scriptClass)
{
    return s_Backend != nullptr && s_Backend->findScriptForClass != nullptr && scriptClass != nullptr ? s_Backend->findScriptForClass(scriptClass) : nullptr;
}

Object* FindScriptByClassName(const char* className)
{
    return s_Backend != nullptr && s_Backend->findScriptByClassName != nullptr && className != nullptr ? s_Backend->findScriptByClassName(className) : nullptr;
}

ScriptingClass* GetScriptAssetClass(Object* script)
{
    return s_Backend != nullptr && s_Backend->getScriptAssetClass != nullptr && script != nullptr ? s_Backend->getScriptAssetClass(script) : nullptr;
}

int32_t GetScriptStatus(Object* script)
{
    // With no backend to ask, the status says that class information is missing, not that the
    // script is in order.
    return s_Backend != nullptr && s_Backend->getScriptStatus != nullptr && script != nullptr ? s_Backend->getScriptStatus(script) : kScriptStatusNoClassInformation;
}

const char* GetScriptAssetClassName(Object* script)
{
    const char* name = s_Backend != nullptr && s_Backend->getScriptAssetClassName != nullptr && script != nullptr ? s_Backend->getScriptAssetClassName(script) : nullptr;
    // A null name from the backend is also turned into an empty string, so callers can use the
    // result without a null check.
    return name != nullptr ? name : "";
}

bool IsEditorScript(Object* script)
{
    return s_Backend != nullptr && s_Backend->isEditorScript != nullptr && script != nullptr && s_Backend->isEditorScript(script);
}

ScriptingClass* GetSingleInstanceAttributeClass(ScriptingClass* scriptClass)
{
    return s_Backend != nullptr && s_Backend->getSingleInstanceAttributeClass != nullptr && scriptClass != nullptr ? s_Backend->getSingleInstanceAttributeClass(scriptClass) : nullptr;
}

void GetScriptRequiredComponentClasses(ScriptingClass* scriptClass, dynamic_array<ScriptingClass*>& result)
{
    // When the call is not made, the list keeps whatever the caller had in it; it is not cleared
    // here.
    if (s_Backend != nullptr && s_Backend->getRequiredComponentClasses != nullptr && scriptClass != nullptr)
        s_Backend->getRequiredComponentClasses(scriptClass, result);
}

bool IsManagedSubclassOf(ScriptingClass* scriptClass, ScriptingClass* baseClass)
{
    // Null and identical classes are settled before the backend is looked at. A class counts as a
    // subclass of itself even with no backend installed, while two different classes then give
    // false.
    if (scriptClass == nullptr || baseClass == nullptr)
        return false;
    if (scriptClass == baseClass)
        return true;
    return s_Backend != nullptr && s_Backend->isSubclassOf != nullptr && s_Backend->isSubclassOf(scriptClass, baseClass);
}

const char* GetManagedClassName(ScriptingClass* scriptClass)
{
    const char* name = s_Backend != nullptr && s_Backend->getClassName != nullptr && scriptClass != nullptr ? s_Backend->getClassName(scriptClass) : nullptr;
    return name != nullptr ? name : "";
}

const char* GetManagedClassNamespace(ScriptingClass* scriptClass)
{
    const char* name = s_Backend != nullptr && s_Backend->getClassNamespace != nullptr && scriptClass != nullptr ? s_Backend->getClassNamespace(scriptClass) : nullptr;
    return name != nullptr ? name : "";
}

void SetScriptOfComponent(Component* component, Object* script)
{
    // Only the component is checked. A null script is passed on, so the backend's setScript has to
    // accept one.
    if (s_Backend != nullptr && s_Backend->setScript != nullptr && component != nullptr)
        s_Backend->setScript(component, script);
}

void SetScriptClassOfComponent(Component* component, ScriptingClass* scriptClass)
{
    // As with the script above, a null class reaches the backend unchanged.
    if (s_Backend != nullptr && s_Backend->setScriptClass != nullptr && component != nullptr)
        s_Backend->setScriptClass(component, scriptClass);
}
