// Engine objects handed to scripts: every object of a managed type (Object.FindObjectsOfType and
// relatives), wrappers by instance id, and scriptable objects created by scripts.
//
// Threads: main thread only.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class EngineString;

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
// The object's wrapper, made and bound when missing; null for id 0 or no object.
MonoObject* GetScriptingWrapperForInstanceID(int32_t instanceID);

// The new instance's managed object, or null after a logged error.
MonoObject* CreateScriptableObjectByName(const EngineString& className);
MonoObject* CreateScriptableObjectFromType(MonoObject* systemType, bool awake);
// A script wrote "new": warns, then makes the managed object a working scriptable object. Off the
// main thread it is refused with an error.
void CreateScriptableObjectForManagedObject(MonoObject* managedObject);
