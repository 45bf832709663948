// Component queries by managed type: one component or all of them, on a game object, through its
// children or its parents, with inactive game objects or without. The requested type stands for
// an engine component class, a script class or an interface; the match kind is decided once.
//
// Threads: main thread only.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class GameObject;

inline constexpr const char kComponentQueryNullTypeMessage[] = "Type cannot be null.";

enum ComponentQueryDirection : int32_t
{
    kComponentQueryDownward = 0,
    kComponentQueryUpward = 1,
};

// The argument record the bindings fill.
struct ComponentQuery
{
    GameObject* gameObject;
    MonoObject* type;
    // When set (and not a single result) the results go into this List<T> instead of a new array.
    MonoObject* resultList;
    uint8_t recursive;
    uint8_t singleResult;
    uint8_t includeInactive;
    // Any other value searches nothing, even without recursion.
    int32_t direction;
    // Element class of a result array: 1 the requested class, 0 Component.
    uint8_t genericResult;
};

enum ComponentTypeMatch : int32_t
{
    kMatchEngineType = 0,
    kMatchScriptClass = 1,
    kMatchInterface = 2,
};

// A null type raises ArgumentException "Type cannot be null.". Single result: the match's wrapper
// or null. All results: a new managed array, or null with the results in the given list.
MonoObject* GetComponentsByManagedType(const ComponentQuery& query);
// The first component of the type's engine type as its wrapper; a type without one goes through
// GetComponentsByManagedType (not recursive, single, inactive included, downward, generic).
MonoObject* GetComponentFastPath(GameObject* gameObject, MonoObject* type);
// The match kind of a requested class (its engine type when it has one, in *engineType).
ComponentTypeMatch GetComponentTypeMatch(MonoClass* klass, const struct TypeRecord** engineType);
