// Finding objects by managed type and creating scriptable objects for scripts.
#include "Runtime/Mono/Manager/ScriptObjectServices.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
    // Hidden objects are told apart by this one bit alone; other hide flags have no effect on a
    // search.
    constexpr uint32_t kHideFlagHideAndDontSaveBit = 0x4;

    // The tests run from the widest rule to the narrowest, and the order matters: the hide flag
    // decides first, so a hidden object never reaches the scene rules. Example: a persistent
    // object without the flag is kept by modes 0 and 2 and dropped by mode 1; with flag 0x4 set,
    // only mode 2 keeps it.
    bool KeptInMode(Object& object, FindMode mode)
    {
        if ((object.GetHideFlags() & kHideFlagHideAndDontSaveBit) != 0)
            return mode == kFindEverything;
        // Modes 0 and 2 end here; all the tests below describe kFindSceneObjects only.
        if (mode != kFindSceneObjects)
            return true;
        if (object.IsPersistent())
            return false;
        if (object.Is<GameObject>())
            return static_cast<GameObject&>(object).IsActive();
        // An object that is neither a game object nor a component has no active state to test, so
        // not being persistent is enough.
        if (!object.Is<Component>())
            return true;
        // A component counts as active when its game object is. Without a game object only a
        // behaviour of the scriptable object kind is kept, since that is how
        // NewScriptableBehaviour makes them; any other detached component is left out.
        GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
        if (gameObject == nullptr)
            return object.Is<MonoBehaviour>() && static_cast<MonoBehaviour&>(object).GetScriptKindForSearch() == kScriptTypeScriptableObjectDerived;
        return gameObject->IsActive();
    }

    // Lets the creation functions return the result of NewScriptableBehaviour directly: a failed
    // creation passes through as null.
    MonoObject* InstanceOf(MonoBehaviour* behaviour)
    {
        return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    }

    // A new behaviour without a game object, bound to the class (and to the given instance).
    MonoBehaviour* NewScriptableBehaviour(MonoClass* klass, MonoObject* existing, bool awake)
    {
        // The behaviour is made as a plain native object first; its script class is unknown to it
        // until SetScriptClass below.
        Object* object = ProduceObject(nullptr, MonoBehaviour::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            return nullptr;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        // The class has to be bound before ResetAfterCreation, which otherwise would run on a
        // behaviour without a script. With awake false that step is skipped and the caller
        // receives a bound behaviour that has not been through it.
        behaviour->SetScriptClass(klass, existing);
        if (awake)
            behaviour->ResetAfterCreation(true);
        return behaviour;
    }

    // The refusals of a class that cannot become a scriptable object; true when it can.
    bool CheckScriptableClass(MonoClass* klass)
    {
        // Read once up front because both refusals name the class.
        const char* name = GetManagedClassName(klass);
        MonoClass* scriptable = GetCoreScriptingClasses().scriptableObject;
        // When the core class table has no scriptable object class, nothing can be proved to
        // derive from it, so every class is refused with the same message.
        if (scriptable == nullptr || !IsManagedSubclassOf(klass, scriptable))
        {
            ErrorStringObject(Format(kCreateNotScriptableMessage, name).c_str(), 0);
            return false;
        }
        if (IsManagedClassAbstract(klass))
        {
            ErrorStringObject(Format(kCreateAbstractMessage, name).c_str(), 0);
            return false;
        }
        return true;
    }
}

// Narrows in three steps: native type, then mode, then managed class. The native type alone is too
// coarse for scripts. Example: if five live behaviours share the native type and two are of the
// wanted class or derive from it, all five are collected and two are returned.
MonoObject* FindAllObjectsOfType(MonoObject* systemType, FindMode mode)
{
    MonoClass* klass = systemType != nullptr ? GetClassOfSystemType(systemType) : nullptr;
    if (klass == nullptr)
    {
        ErrorStringObject(kFindInvalidTypeMessage, 0);
        return nullptr;
    }
    // Only a class that maps to a native type can be searched for, as the collection below goes by
    // native type.
    const TypeRecord* type = FindNativeTypeOfManagedClass(klass);
    if (type == nullptr)
    {
        ErrorStringObject(Format("%s%s.", kFindNotAnObjectTypeMessage, GetManagedClassName(klass)).c_str(), 0);
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    CollectObjectsOfType(type, objects, true);
    dynamic_array<MonoObject*> kept(kMemTempAlloc);
    // The candidate count is the upper limit of what can be kept, so the loop never has to grow
    // the array.
    kept.reserve(objects.size());
    for (Object* object : objects)
    {
        // The mode is tested before the wrapper is requested, so that a search does not create
        // managed objects for candidates it then drops.
        if (!KeptInMode(*object, mode))
            continue;
        // A wrapper may have to be made here, because an object that no script has touched yet can
        // still be a match. One that cannot be made leaves its object out instead of putting a
        // null in the result.
        MonoObject* wrapper = GetOrCreateScriptingWrapper(object);
        MonoClass* wrapperClass = wrapper != nullptr ? GetManagedObjectClass(wrapper) : nullptr;
        // Scripts that share the native type are told apart by their class.
        if (wrapperClass != nullptr && (wrapperClass == klass || IsManagedSubclassOf(wrapperClass, klass)))
            kept.push_back(wrapper);
    }
    // With nothing kept this asks for an array of length 0, so scripts can loop over the result
    // without a null test.
    return NewManagedArrayFromPointers(kept.data(), uint32_t(kept.size()), klass);
}

MonoObject* NewManagedArrayFromPointers(MonoObject* const* objects, uint32_t count, MonoClass* elementClass)
{
    // Elements are references, hence the pointer size. The same size must be used for the element
    // address below: with 8-byte pointers, element 3 lies 24 bytes into the data.
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(elementClass), sizeof(void*), count);
    if (array == nullptr)
        return nullptr;
    // References go in one by one through StoreManagedReference, not as a block copy of pointers;
    // a garbage collector can depend on seeing such stores.
    for (uint32_t i = 0; i < count; ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, i, sizeof(void*))), objects[i]);
    return static_cast<MonoObject*>(array);
}

MonoObject* GetScriptingWrapperForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(instanceID);
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// Resolves the name to a type first and only then looks for a component. The sources are tried in
// a fixed order, and the first that knows the name settles the answer, even when that answer is
// null.
MonoObject* GetComponentByName(GameObject* gameObject, const EngineString& name)
{
    if (gameObject == nullptr)
        return nullptr;
    const TypeRecord* type = FindTypeByName(name.c_str());
    // A native type that is no component does not claim the name; the search then goes on with
    // script classes.
    if (type != nullptr && type->IsDerivedFrom(&kTypeRecordComponent))
    {
        Component* component = gameObject->GetComponentOfType(type);
        return component != nullptr ? GetOrCreateScriptingWrapper(component) : nullptr;
    }
    MonoClass* wanted = nullptr;
    if (Object* script = FindScriptByClassName(name.c_str()))
    {
        // A script asset that has no class ends the search here; attached behaviours are not
        // consulted for its name.
        wanted = reinterpret_cast<MonoClass*>(GetScriptAssetClass(script));
        if (wanted == nullptr)
            return nullptr;
    }
    else if (!name.empty())
    {
        // No script asset of that name: a behaviour attached by class alone may still carry it.
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component == nullptr || !component->Is<MonoBehaviour>())
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            const EngineString fullName = behaviour->GetScriptFullClassName();
            // Sizes are compared first, so memcmp stays within both strings and a prefix does not
            // match: "Foo" (3) against "FooBar" (6) fails at once. The loop does not stop at a
            // match, so the class of the last matching behaviour is the one used.
            if (fullName.size() == name.size() && std::memcmp(fullName.c_str(), name.c_str(), name.size()) == 0)
                wanted = behaviour->GetManagedClass();
        }
    }
    // Also the way out for an empty name, for which the scan above is skipped.
    if (wanted == nullptr)
        return nullptr;
    // A second pass is needed because the answer may be a behaviour of a derived class, whose own
    // full name differs from the one asked for. Component order decides between several.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !component->Is<MonoBehaviour>())
            continue;
        // A behaviour without a managed instance is passed over, as there is nothing to return to
        // the script.
        MonoObject* instance = static_cast<MonoBehaviour*>(component)->GetInstance();
        MonoClass* klass = instance != nullptr ? GetManagedObjectClass(instance) : nullptr;
        if (klass != nullptr && (klass == wanted || IsManagedSubclassOf(klass, wanted)))
            return instance;
    }
    return nullptr;
}

// The record keeps the managed object alive through a strong handle, and the managed object holds
// the record's raw address. The record must therefore stay at its address for as long as scripts
// can use the object.
MonoObject* GetOrCreateHandleWrapper(ManagedHandle* record, MonoClass* klass)
{
    if (record == nullptr)
        return nullptr;
    if (record->HasHandle())
    {
        // While the target lives it is returned as it is and klass is ignored, so repeated calls
        // give the same managed object.
        if (void* target = record->GetTarget())
            return static_cast<MonoObject*>(target);
        // The stale handle has to go before AcquireStrong below puts a new one in its place.
        record->Release();
    }
    MonoObject* managed = klass != nullptr ? NewManagedObject(klass) : nullptr;
    if (managed == nullptr)
        return nullptr;
    record->AcquireStrong(managed);
    // The managed object's calls reach the native record through its first field.
    void* native = record;
    std::memcpy(reinterpret_cast<uint8_t*>(managed) + kManagedFirstFieldOffset, &native, sizeof(native));
    return managed;
}

// Each check relies on the one before: the status is read from a script that was found, and the
// class from one of the right kind. That gives each failure its own message.
MonoObject* CreateScriptableObjectByName(const EngineString& className)
{
    Object* script = FindScriptByClassName(className.c_str());
    if (script == nullptr)
    {
        ErrorStringObject(Format(kCreateNoScriptMessage, className.c_str()).c_str(), 0);
        return nullptr;
    }
    if (GetScriptStatus(script) != kScriptTypeScriptableObjectDerived)
    {
        ErrorStringObject(Format(kCreateNotScriptableMessage, className.c_str()).c_str(), 0);
        return nullptr;
    }
    MonoClass* klass = reinterpret_cast<MonoClass*>(GetScriptAssetClass(script));
    if (klass == nullptr)
    {
        ErrorStringObject(Format(kCreateNotCompiledMessage, className.c_str()).c_str(), 0);
        return nullptr;
    }
    return InstanceOf(NewScriptableBehaviour(klass, nullptr, true));
}

// Unlike creation by name, this starts from a class already in hand, so no script asset is needed;
// CheckScriptableClass reports why a class is refused.
MonoObject* CreateScriptableObjectFromType(MonoObject* systemType, bool awake)
{
    MonoClass* klass = systemType != nullptr ? GetClassOfSystemType(systemType) : nullptr;
    if (klass == nullptr || !CheckScriptableClass(klass))
        return nullptr;
    return InstanceOf(NewScriptableBehaviour(klass, nullptr, awake));
}

void CreateScriptableObjectForManagedObject(MonoObject* managedObject)
{
    // An object that already has a native side needs nothing more; without this test a second
    // behaviour would be made for the same managed object.
    if (managedObject == nullptr || GetNativeObjectOfWrapper(managedObject) != nullptr)
        return;
    // Creating the native object registers it with the object model, which is main-thread state.
    if (!CurrentThreadIsMainThread())
    {
        ErrorStringObject(kCreateOffMainThreadMessage, 0);
        return;
    }
    MonoClass* klass = GetManagedObjectClass(managedObject);
    const char* nameSpace = GetManagedClassNamespace(klass);
    const char* name = GetManagedClassName(klass);
    // A class outside any namespace must not get a leading dot. "Game" and "Config" give
    // "Game.Config must be instantiated ... instead of new Config."; without a namespace the text
    // begins with "Config must be".
    const bool hasNamespace = nameSpace != nullptr && nameSpace[0] != 0;
    ReportLogEntry(Format(kCreateWithNewMessage, hasNamespace ? nameSpace : "", hasNamespace ? "." : "", name, name).c_str(), 0, __FILE__,
        __LINE__, kLogModeWarning, 0);
    // The existing managed object is passed along, so the reference the script got from "new" is
    // the one bound to the native behaviour.
    NewScriptableBehaviour(klass, managedObject, true);
}
