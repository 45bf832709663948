// Engine objects handed to scripts: every object of a managed type (Object.FindObjectsOfType and
// relatives), wrappers by instance id, and scriptable objects created by scripts.
//
// Threads: main thread only.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class EngineString;
class GameObject;
struct ManagedHandle;

enum FindMode : int32_t
{
    // Every live object of the type, assets included, but those with hide flag 0x4.
    kFindIncludingAssets = 0,
    // As 0, but only objects that belong to no loaded file and are active.
    kFindSceneObjects = 1,
    // Every live object of the type, whatever its hide flags.
    kFindEverything = 2,
};

inline constexpr const char kFindInvalidTypeMessage[] = "FindAllObjectsOfType: Invalid Type";
inline constexpr const char kFindNotAnObjectTypeMessage[] = "FindAllObjectsOfType: The type has to be derived from KavriEngine.Object. Type is ";
inline constexpr const char kCreateNoScriptMessage[] = "Instance of %s couldn't be created because there is no script with that name.";
inline constexpr const char kCreateNotScriptableMessage[] = "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.";
inline constexpr const char kCreateNotCompiledMessage[] = "Instance of %s couldn't be created. All script needs to successfully compile first!";
inline constexpr const char kCreateAbstractMessage[] = "Can not create instance of abstract class '%s'.";
inline constexpr const char kCreateWithNewMessage[] = "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.";
inline constexpr const char kCreateOffMainThreadMessage[] = "A scriptable object can only be created on the main thread.";

// A managed array of the requested class with the kept objects in instance-id order (empty, not
// null, when none); null after an error.
MonoObject* FindAllObjectsOfType(MonoObject* systemType, FindMode mode);
// A new managed array of the element class holding the count objects in order; null without a
// runtime or a class.
MonoObject* NewManagedArrayFromPointers(MonoObject* const* objects, uint32_t count, MonoClass* elementClass);
// The object's wrapper, made and bound when missing; null for id 0 or no object.
MonoObject* GetScriptingWrapperForInstanceID(int32_t instanceID);

// GetComponent by name: an engine component type of that name wins (its first component, or
// null); otherwise the script class of that name (a script asset, else an attached behaviour's
// full class name), whose first behaviour with an instance of it or of a derived class answers.
MonoObject* GetComponentByName(GameObject* gameObject, const EngineString& name);
// The managed object held by a native record's handle, made on first use (no constructor run, its
// native pointer set to the record, held strongly); a handle whose target is gone is let go
// first. Null for a null record or when the object cannot be made.
MonoObject* GetOrCreateHandleWrapper(ManagedHandle* record, MonoClass* klass);

// The new instance's managed object, or null after a logged error.
MonoObject* CreateScriptableObjectByName(const EngineString& className);
MonoObject* CreateScriptableObjectFromType(MonoObject* systemType, bool awake);
// A script wrote "new": warns, then makes the managed object a working scriptable object. Off the
// main thread it is refused with an error.
void CreateScriptableObjectForManagedObject(MonoObject* managedObject);
