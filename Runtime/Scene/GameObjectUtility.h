// Adding and removing components with their rules (requirements first, conflicts, single
// instances, script attributes), and creating game objects from code.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdarg>
#include <cstdint>

class Component;
class EngineString;
class GameObject;
class Object;
class Transform;
struct ScriptingClass;
struct TypeRecord;

inline constexpr const char kAddToDestroyedGameObjectMessage[] = "Can't add component to object that is being destroyed.";
inline constexpr const char kNotDerivedFromComponentMessage[] = "Can't add component because '%s' is not derived from Component.";
inline constexpr const char kConflictsWithExistingMessage[] = "Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!";
inline constexpr const char kConflictsWithPendingMessage[] = "Can't add component '%s' to %s because it conflicts with the '%s' derived component!";
inline constexpr const char kAlreadyAddedMessage[] = "Can't add component '%s' to %s because such a component is already added to the game object!";
inline constexpr const char kGeneratedPrefabMessage[] = "Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.";
inline constexpr const char kAbstractComponentMessage[] = "Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.";
inline constexpr const char kScriptAlreadyAddedMessage[] = "Can't add '%s' to %s because a '%s' is already added to the game object!";
inline constexpr const char kScriptBaseAlreadyAddedMessage[] = "Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component.";
inline constexpr const char kAbstractRequirementMessage[] = "Adding component failed. Add required component of type %s to the game object '%s' first.";
inline constexpr const char kClassDoesNotExistMessage[] = "Can't add component because class '%s' doesn't exist!";
inline constexpr const char kTransformAlreadyAddedMessage[] = "Can't add a %s component because one is already added.";
inline constexpr const char kComponentCreationFailedMessage[] = "Failure to create component of type '%s' (0x%08X)";
inline constexpr const char kScriptNotFoundMessage[] = "Can't add script behaviour because the script couldn't be found.";
inline constexpr const char kScriptNameMismatchMessage[] = "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
inline constexpr const char kEditorScriptMessage[] = "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.";
inline constexpr const char kScriptNotCompiledMessage[] = "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
inline constexpr const char kAbstractScriptMessage[] = "Can't add script behaviour %s. The script class can't be abstract!";
inline constexpr const char kInterfaceScriptMessage[] = "Can't add script behaviour %s. The script can't be an interface!";
inline constexpr const char kGenericScriptMessage[] = "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
inline constexpr const char kNotMonoBehaviourScriptMessage[] = "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
inline constexpr const char kRemoveTransformMessage[] = "Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.";
inline constexpr const char kRemoveDependedOnMessage[] = "Can't remove %s because %s depends on it";

// One component a request implies: an engine class, and for a script component (class
// MonoBehaviour) its script class.
struct AddComponentRequest
{
    const TypeRecord* type;
    ScriptingClass* scriptClass;
};
typedef dynamic_array<AddComponentRequest> AddComponentList;

// --- Adding (main thread) ---
// Every check runs on all the components the request implies before any is created. A refusal
// writes its message into error (owned by the caller) when given.
Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass, EngineString* error);
// An engine class name (with or without the "KavriEngine." prefix) or a script class name.
Component* AddComponentByName(GameObject& gameObject, const char* className, EngineString* error);
// The further names end with a null; each failure is logged and the next name still added.
void AddComponentsByNames(GameObject& gameObject, const char* firstClassName, ...);
void AddComponents(GameObject& gameObject, const char* firstClassName, va_list furtherClassNames);
// Appends the requests in creation order to addList (each after those it requires); pending holds
// every request accepted so far.
bool CanAddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass, AddComponentList& addList,
    AddComponentList& pending, EngineString* error);
// Creates and attaches one component without the add rules beyond the transform duplicate.
Component* CreateAndAttachComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass, Object* script, EngineString* error);
Component* CreateAndAttachComponentFromScript(GameObject& gameObject, const TypeRecord* type, Object* script, EngineString* error);
Component* CreateAndAttachComponentForClass(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass, EngineString* error);
// No checks and no messages; for repairs.
Component* CreateAndAttachComponentUnchecked(GameObject& gameObject, const TypeRecord* type);
Transform* ReplaceTransformWithNewComponent(GameObject& gameObject, const TypeRecord* transformType);

// --- Supporting checks ---
bool CanAddWithoutDuplicateOrConflict(GameObject& gameObject, const TypeRecord* type);
Component* FindConflictingComponent(GameObject& gameObject, const TypeRecord* type);
int CountComponentsOfType(const GameObject& gameObject, const TypeRecord* type);
bool ComponentSatisfiesManagedClass(Component& component, ScriptingClass* managedClass);
bool CheckRequiredClassNotAbstract(GameObject& gameObject, const TypeRecord* type, EngineString* error);
bool ReportAbstractRequirement(GameObject& gameObject, const TypeRecord* abstractType, EngineString* error);
bool ValidateScriptForAdding(Object* script, EngineString* error);
bool CheckScriptSingleInstance(GameObject& gameObject, ScriptingClass* scriptClass, ScriptingClass*& attributeClass, ScriptingClass*& existingClass);
// False when the component no longer exists afterwards (script code destroyed it).
bool SetupScriptComponent(Component* component, ScriptingClass* scriptClass, Object* script);
bool AddingComponentWouldAddTransform(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass);

// --- Removing ---
// Never changes anything; a refusal writes its message into error when given.
bool CanRemoveComponent(Component& component, EngineString* error);

// --- Creating from code (label BaseObject, a new run-time id) ---
// The component names end with a null.
GameObject& CreateGameObject(const EngineString& name, const char* firstComponentName, ...);
GameObject& CreateGameObjectV(const EngineString& name, const char* firstComponentName, va_list furtherComponentNames);
GameObject& CreateGameObjectWithHideFlags(const EngineString& name, bool activate, uint32_t hideFlags, const char* firstComponentName, ...);
// Reset, name, OnLoaded (awake mode 4), then activation.
void InitGameObjectFromCode(GameObject& gameObject, const EngineString& name);
// Reset, name, OnLoaded (awake mode 4).
void InitObjectFromCode(Object& object, const EngineString& name);
// Reset, ScriptReset, OnLoaded (awake mode 0).
void ResetAndOnLoaded(Object& object);
