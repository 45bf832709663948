// Script-facing creation of game objects and components over the component rules.
#include "Runtime/Mono/Manager/ScriptGameObjects.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Utilities/Format.h"

namespace
{
constexpr unsigned kScriptingWarningMode = kLogModeWarning | kLogModeScript;
constexpr unsigned kScriptingErrorMode = kLogModeError | kLogModeScript;

// The outcome of an add: the wrapper, or the rules' refusal as a plain message of the game object
// (id 0 once it no longer exists).
MonoObject* WrapperOrReport(Component* component, int32_t gameObjectID, const EngineString& error)
{
    if (component != nullptr)
        return GetOrCreateScriptingWrapper(component);
    // A null component with an empty error returns null without a log entry. The id is looked up
    // again because the game object may have gone during the add.
    if (!error.empty())
        ReportLogEntry(error.c_str(), 0, __FILE__, __LINE__, kLogModeLog, FindObjectByInstanceID(gameObjectID) != nullptr ? gameObjectID : 0);
    return nullptr;
}
}

GameObject* CreateGameObjectForScript(const char* name)
{
    // Only null gets the default name; an empty string stays as the name.
    const EngineString text(name != nullptr ? name : "New Game Object", kMemString);
    return &CreateGameObject(text, "Transform", nullptr);
}

MonoObject* AddComponentByNameForScript(GameObject& gameObject, const char* className)
{
    // Read before the add, since the reference can no longer be asked for its id if the game
    // object is destroyed meanwhile.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    EngineString error(kMemTempAlloc);
    Component* component = AddComponentByName(gameObject, className, &error);
    return WrapperOrReport(component, gameObjectID, error);
}

// Sorts the managed class into three cases: MonoBehaviour itself is refused, a class derived from
// it is added as a script component, and any other class must share its name with an engine type.
MonoObject* AddComponentWithTypeForScript(GameObject& gameObject, MonoObject* systemType)
{
    const int32_t gameObjectID = gameObject.GetInstanceID();
    // A null type and a type without a class both end in the same warning.
    MonoClass* klass = systemType != nullptr ? GetClassOfSystemType(systemType) : nullptr;
    if (klass == nullptr)
    {
        ReportLogEntry("AddComponent asking for invalid type", 0, __FILE__, __LINE__, kScriptingWarningMode, gameObjectID);
        return nullptr;
    }
    MonoClass* monoBehaviour = GetCoreScriptingClasses().monoBehaviour;
    // Compares for the exact class and comes before the subclass test, so the base class is
    // refused whatever that test would answer for it.
    if (klass == monoBehaviour)
    {
        ReportLogEntry("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
            0, __FILE__, __LINE__, kScriptingErrorMode, gameObjectID);
        return nullptr;
    }

    EngineString error(kMemTempAlloc);
    Component* component = nullptr;
    if (monoBehaviour != nullptr && IsManagedSubclassOf(klass, monoBehaviour))
    {
        // A class the project stored no script for gets one made now, so the component has a script.
        MonoManager* manager = GetMonoManagerInstanceIfPresent();
        // Has to come before AddComponent, which is to find the script in place. Without a manager
        // no script is made, and the add is still tried.
        if (manager != nullptr && FindScriptForClass(manager->GetScripts(), klass) == nullptr)
            CreateMonoScriptForClass(klass);
        // Script components share one type record, so the managed class is passed along to tell
        // which script is meant.
        component = AddComponent(gameObject, &kTypeRecordMonoBehaviour, reinterpret_cast<ScriptingClass*>(klass), &error);
    }
    else
    {
        const char* className = GetManagedClassName(klass);
        const TypeRecord* type = FindTypeByName(className);
        // A project class "Inventory" that does not derive from MonoBehaviour ends here, as long
        // as no engine type has that name. The add is then never tried, and the warning is the
        // only report.
        if (type == nullptr)
        {
            ReportLogEntry(Format("AddComponent asking for \"%s\" which is not a Kavri engine type.", className).c_str(),
                0, __FILE__, __LINE__, kScriptingWarningMode, gameObjectID);
            return nullptr;
        }
        component = AddComponent(gameObject, type, nullptr, &error);
    }
    return WrapperOrReport(component, gameObjectID, error);
}
