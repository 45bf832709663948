// The component queries walk the scene graph's filtered hierarchy walks; what is managed-specific
// is the filter (engine type range, script class, interface) and turning results into wrappers.
#include "Runtime/Mono/Manager/ComponentQueries.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/GameObject.h"

#include <cstring>

namespace
{
    // Turns a managed type into a native predicate, runs it over a GameObject and its relatives,
    // and hands back managed wrappers. GetComponentsByManagedType fills one ManagedTypeFilter per
    // query, and MatchOf pairs it with the predicate for its kind; the walks then pass the filter
    // back as the context for each component. FindSingle or CollectAll picks the walk, and the
    // results go into a new array or into the caller's list. GetComponentFastPath bypasses all
    // this for types that have an engine type record.
    struct ManagedTypeFilter
    {
        ComponentTypeMatch kind;
        // Null unless the kind is kMatchEngineType, so only MatchesEngineType may read through it.
        const TypeRecord* engineType;
        MonoClass* klass;
        // Looked up once per query, so that the predicates compare plain numbers for each
        // component.
        uint32_t monoBehaviourIndex;
    };

    bool MatchesEngineType(uint32_t runtimeTypeIndex, Component*, const void* context)
    {
        const TypeRecord* type = static_cast<const ManagedTypeFilter*>(context)->engineType;
        // A type and its descendants have consecutive indices, so one unsigned comparison tests
        // both ends of the range. With index 10 and count 4, indices 10 to 13 match, while 9 wraps
        // round to 4294967295 and fails.
        return runtimeTypeIndex - type->runtimeTypeIndex < type->descendantCount;
    }

    bool MatchesScriptClass(uint32_t runtimeTypeIndex, Component* component, const void* context)
    {
        const ManagedTypeFilter& filter = *static_cast<const ManagedTypeFilter*>(context);
        // This check is what makes the cast below valid: only a component with exactly this index
        // is treated as a MonoBehaviour.
        if (runtimeTypeIndex != filter.monoBehaviourIndex)
            return false;
        MonoClass* scriptClass = static_cast<MonoBehaviour*>(component)->GetManagedClass();
        // A script without a managed class matches nothing. Equality is tried first, then the base
        // classes, leaving interfaces aside.
        return scriptClass != nullptr && (scriptClass == filter.klass || IsManagedSubclassOfNoInterfaces(scriptClass, filter.klass));
    }

    bool MatchesInterface(uint32_t runtimeTypeIndex, Component* component, const void* context)
    {
        const ManagedTypeFilter& filter = *static_cast<const ManagedTypeFilter*>(context);
        // A script is judged by its own managed class, other components by the managed class that
        // belongs to their engine type. Built-in components can thus match an interface too.
        MonoClass* klass = runtimeTypeIndex == filter.monoBehaviourIndex ? static_cast<MonoBehaviour*>(component)->GetManagedClass()
                                                                         : GetManagedClassForTypeRecord(component->GetType());
        return klass != nullptr && IsManagedSubclassOf(klass, filter.klass);
    }

    // The result holds the filter's address, so the filter must outlive each walk that uses the
    // match. The default case serves kMatchInterface.
    ComponentMatch MatchOf(const ManagedTypeFilter& filter)
    {
        switch (filter.kind)
        {
        case kMatchEngineType:
            return ComponentMatch{MatchesEngineType, &filter};
        case kMatchScriptClass:
            return ComponentMatch{MatchesScriptClass, &filter};
        default:
            return ComponentMatch{MatchesInterface, &filter};
        }
    }

    Component* FindSingle(const ComponentQuery& query, const ComponentMatch& match)
    {
        const GameObject& gameObject = *query.gameObject;
        // An unknown direction finds nothing, even for a query that is not recursive and would not
        // use the direction.
        if (query.direction != kComponentQueryDownward && query.direction != kComponentQueryUpward)
            return nullptr;
        // Without recursion only the object's own components are looked at, and includeInactive
        // plays no part.
        if (!query.recursive)
            return FindComponentWhere(gameObject, match);
        if (query.direction == kComponentQueryDownward)
            return FindComponentInChildrenWhere(gameObject, query.includeInactive != 0, false, match);
        return FindComponentInParentsWhere(gameObject, query.includeInactive != 0, match);
    }

    // Makes the same choices as FindSingle, so a change to the rules belongs in both. An unknown
    // direction leaves the results empty.
    void CollectAll(const ComponentQuery& query, const ComponentMatch& match, dynamic_array<Component*>& results)
    {
        const GameObject& gameObject = *query.gameObject;
        if (query.direction != kComponentQueryDownward && query.direction != kComponentQueryUpward)
            return;
        if (!query.recursive)
            CollectComponentsWhere(gameObject, match, results);
        else if (query.direction == kComponentQueryDownward)
            CollectComponentsInChildrenWhere(gameObject, query.includeInactive != 0, false, match, results);
        else
            CollectComponentsInParentsWhere(gameObject, query.includeInactive != 0, match, results);
    }

    MonoObject* NewWrapperArray(MonoClass* elementClass, const dynamic_array<Component*>& results)
    {
        // No results give an array of length zero; null comes back only when the array could not
        // be made.
        void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(elementClass), sizeof(void*), uint32_t(results.size()));
        if (array == nullptr)
            return nullptr;
        for (size_t i = 0; i < results.size(); ++i)
            StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), sizeof(void*))), GetOrCreateScriptingWrapper(results[i]));
        return static_cast<MonoObject*>(array);
    }

    // The list's item array is replaced only when it is too short; its size and version move on.
    void FillList(MonoObject* list, MonoClass* elementClass, const dynamic_array<Component*>& results)
    {
        const uint32_t count = uint32_t(results.size());
        // The list is made ready for the full count before any element is stored. Without an item
        // array nothing is written.
        void* items = PrepareManagedListItems(list, reinterpret_cast<ScriptingClass*>(elementClass), sizeof(void*), count);
        if (items == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
            StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(items, i, sizeof(void*))), GetOrCreateScriptingWrapper(results[i]));
    }
}

ComponentTypeMatch GetComponentTypeMatch(MonoClass* klass, const TypeRecord** engineType)
{
    // The class's user data is taken to be its engine type record. A null class, or a table
    // without this entry, counts as having none.
    const TypeRecord* type = klass != nullptr && g_MonoFunctions.mono_class_get_userdata != nullptr
        ? static_cast<const TypeRecord*>(g_MonoFunctions.mono_class_get_userdata(klass))
        : nullptr;
    *engineType = type;
    if (type != nullptr)
        return kMatchEngineType;
    // A null class ends up as kMatchScriptClass, since the interface test needs a class.
    return klass != nullptr && IsManagedClassInterface(klass) ? kMatchInterface : kMatchScriptClass;
}

MonoObject* GetComponentsByManagedType(const ComponentQuery& query)
{
    // Comes first because the type is read right below.
    if (query.type == nullptr)
        RaiseArgumentException("%s", kComponentQueryNullTypeMessage);
    MonoClass* klass = GetClassOfSystemType(query.type);
    ManagedTypeFilter filter = {};
    filter.klass = klass;
    // This call also fills filter.engineType through its second argument.
    filter.kind = GetComponentTypeMatch(klass, &filter.engineType);
    filter.monoBehaviourIndex = MonoBehaviour::GetTypeRecord()->runtimeTypeIndex;
    const ComponentMatch match = MatchOf(filter);
    if (query.singleResult)
    {
        // A null GameObject gives null here, but an empty array or list further down.
        Component* found = query.gameObject != nullptr ? FindSingle(query, match) : nullptr;
        return found != nullptr ? GetOrCreateScriptingWrapper(found) : nullptr;
    }
    dynamic_array<Component*> results(kMemTempAlloc);
    if (query.gameObject != nullptr)
        CollectAll(query, match, results);
    // A generic query gets an array of the requested class, any other an array of the general
    // component class.
    MonoClass* elementClass = query.genericResult ? klass : reinterpret_cast<MonoClass*>(GetCoreScriptingClasses().component);
    if (query.resultList == nullptr)
        return NewWrapperArray(elementClass, results);
    // The answer is in the caller's list, so the null returned next is no sign of failure.
    FillList(query.resultList, elementClass, results);
    return nullptr;
}

MonoObject* GetComponentFastPath(GameObject* gameObject, MonoObject* type)
{
    // Tested before the type, so a null object with a null type returns null and does not raise.
    if (gameObject == nullptr)
        return nullptr;
    // A null type goes the general way, which raises.
    const TypeRecord* engineType = type != nullptr ? static_cast<const TypeRecord*>(GetUserDataOfSystemType(type)) : nullptr;
    if (engineType != nullptr)
    {
        // The record is enough for a direct lookup, with no filter or predicate.
        Component* component = gameObject->GetComponentOfType(engineType);
        return component != nullptr ? GetOrCreateScriptingWrapper(component) : nullptr;
    }
    // The values are given by position, so reordering the fields of ComponentQuery would change
    // this query without notice.
    ComponentQuery query = {gameObject, type, nullptr, 0, 1, 1, kComponentQueryDownward, 1};
    return GetComponentsByManagedType(query);
}
