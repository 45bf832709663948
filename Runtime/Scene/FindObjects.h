// Read-only queries over game objects, components and transform trees: by tag, the main camera,
// components up and down a hierarchy, text descriptions of objects, and the broadcast of a message.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Behaviour;
class Component;
class EngineString;
class GameObject;
class Object;
class Transform;
struct MessageData;
struct MessageIdentifier;
struct ScriptingStringObject;
struct TypeRecord;

inline constexpr int32_t kMainCameraTag = 5;

inline constexpr const char kTagNullOrEmptyMessage[] = "Tag: tag name is null or empty.";
inline constexpr const char kTagNotDefinedMessage[] = "Tag: %s is not defined.";
inline constexpr const char kSceneHierarchyPathPrefix[] = "Scene hierarchy path \"";

// --- By tag ---
// The most recently linked active game object with the tag; inactive ones are never found.
GameObject* FindGameObjectWithTag(int32_t tag);
// The enabled camera of the first active game object tagged "MainCamera" that has one; never cached.
Behaviour* FindMainCamera();
// The active game object at a slash-separated name path (a leading "/" looks at roots only).
GameObject* FindGameObjectByPath(const char* path);

// Null or empty name, and names the tag manager does not know, raise a managed exception (through
// the installable raisers below) and answer -1.
int32_t TagNameToTagOrThrow(ScriptingStringObject* name);
// The same refusals logged as errors attributed to the context object (0 without one); -1.
int32_t TagNameToTagOrLog(ScriptingStringObject* name, const Object* context);

typedef void (*RaiseTagExceptionProvider)(const char* message);
// The scripting runtime installs its ArgumentException and engine-exception raisers; null puts back
// the built-in ones of a process without a runtime, which log the message as an error.
void SetRaiseTagExceptionProviders(RaiseTagExceptionProvider argumentException, RaiseTagExceptionProvider engineException);

// --- Components ---
Component* FindComponentInSelfOrParents(const GameObject* gameObject, const TypeRecord* type);
Component* FindComponentOfExactTypeInSelfOrParents(const GameObject* gameObject, const TypeRecord* type);
// For exactly MonoBehaviour: the first script component whose live managed object is of the
// script's class or a class derived from it.
Component* FindComponentOfTypeOrScript(const GameObject* gameObject, const TypeRecord* type, const Object* script);
Transform* GetTransformOfObject(const Object* object);
// Depth first, a game object before its children, children in transform order.
void CollectComponentsInChildren(const GameObject* gameObject, bool includeInactive, const TypeRecord* type,
    dynamic_array<Component*>& result);
void CollectComponentsInHierarchy(const GameObject* gameObject, const TypeRecord* type, dynamic_array<Component*>& result);
void CollectComponentsOfExactTypeInHierarchy(const GameObject* gameObject, const TypeRecord* type,
    dynamic_array<Component*>& result);
// The component walks with any filter (the type forms above and the scripting runtime's queries
// by managed type use them). A filter sees the component list's pair {runtime type index,
// component} and answers whether it matches.
typedef bool (*ComponentFilter)(uint32_t runtimeTypeIndex, Component* component, const void* context);
struct ComponentMatch
{
    ComponentFilter filter;
    const void* context;
    bool Matches(uint32_t runtimeTypeIndex, Component* component) const { return filter(runtimeTypeIndex, component, context); }
};
// The first match among the game object's own components (no activity test).
Component* FindComponentWhere(const GameObject& gameObject, const ComponentMatch& match);
// Appends every match among the game object's own components in order; true when it appended any.
bool CollectComponentsWhere(const GameObject& gameObject, const ComponentMatch& match, dynamic_array<Component*>& result);
// Downward, depth first, a game object before its children in order: the start game object's
// components (tested for activity in the hierarchy only with testStart), then each child entered
// when includeInactive is set or it is active itself; a child not entered takes its subtree along.
Component* FindComponentInChildrenWhere(const GameObject& gameObject, bool includeInactive, bool testStart, const ComponentMatch& match);
void CollectComponentsInChildrenWhere(const GameObject& gameObject, bool includeInactive, bool testStart, const ComponentMatch& match,
    dynamic_array<Component*>& result);
// Upward from the game object to the root, nearest first: a level is searched when
// includeInactive is set or its game object is active in the hierarchy; other levels are passed over.
Component* FindComponentInParentsWhere(const GameObject& gameObject, bool includeInactive, const ComponentMatch& match);
void CollectComponentsInParentsWhere(const GameObject& gameObject, bool includeInactive, const ComponentMatch& match,
    dynamic_array<Component*>& result);
// Skips every object (and the subtree below a game object or transform) whose hide flags meet the mask.
void CollectHierarchyObjects(const GameObject* gameObject, uint32_t hideFlagMask, dynamic_array<Object*>& result);

// Managed class queries the scripting runtime answers; without a runtime no script has a class.
struct ScriptClassProvider
{
    // The script asset's managed class, or null.
    void* (*getScriptClass)(const Object* script);
    // The managed class of a managed object.
    void* (*getObjectClass)(void* managedObject);
    // Whether a class equals or derives from another.
    bool (*isSubclassOf)(void* managedClass, void* baseClass);
    // The namespace-qualified class name of a script component's script (empty when none).
    EngineString (*getScriptFullClassName)(const Object* scriptComponent);
};
// Null puts back the table of a process without a runtime.
void SetScriptClassProvider(const ScriptClassProvider* queries);

// --- Descriptions ---
// "null", or "<name> (<class description>)".
EngineString ObjectToString(const Object* object);
// Root-to-object game object names joined by "/"; empty for objects that are not in a hierarchy.
EngineString GetHierarchyPath(const Object* object);
// Scene hierarchy path "<path>", or empty.
EngineString GetSceneHierarchyPathDescription(const Object* object);

// --- Broadcast ---
// Every live game object that is active when its turn comes, in the order of the collected ids;
// objects destroyed by an earlier recipient are skipped, objects created meanwhile are not visited.
void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, MessageData* data);
