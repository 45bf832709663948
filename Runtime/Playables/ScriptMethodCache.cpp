// The script playable method cache.
#include "Runtime/Playables/ScriptMethodCache.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>

// The order is binding: FillTable stores the method found for entry i in the i-th pointer of
// ScriptMethodTable, so the names, the parameter counts and the struct members must change
// together.
const char* const kScriptMethodNames[kScriptMethodCount] = {
    "PrepareData",
    "PrepareFrame",
    "ProcessFrame",
    "OnPlayableDestroy",
    "OnPlayableCreate",
    "OnBehaviourDelay",
    "OnBehaviourPlay",
    "OnBehaviourPause",
    "OnGraphStart",
    "OnGraphStop",
};

// What each method receives after the playable: frame data, and the player data for ProcessFrame.
static const int kScriptMethodParameterCounts[kScriptMethodCount] = {2, 2, 3, 1, 1, 2, 2, 2, 1, 1};

ScriptMethodCache::ScriptMethodCache()
    : m_Tables(kMemDynamicArray), m_EmptyTable{}, m_Generation(0), m_ClearCount(0)
{
}

ScriptMethodCache::~ScriptMethodCache() = default;

namespace
{
// The playable struct and the frame data struct of the core module, by which the parameters of a
// candidate method are told apart from a script's own overloads of the same name.
struct ScriptMethodParameterClasses
{
    MonoClass* playable;
    MonoClass* frameData;
};

// FrameData is looked up in the image that holds the playable class. If the playable class is
// unknown both stay null, and then every candidate fails on its first parameter, because a null
// parameter class is rejected before the comparison.
ScriptMethodParameterClasses GetParameterClasses()
{
    ScriptMethodParameterClasses classes{GetCoreScriptingClasses().playable, nullptr};
    if (classes.playable != nullptr)
        classes.frameData = FindManagedClassInImage(GetManagedClassImage(classes.playable), "KavriEngine.Playables", "FrameData");
    return classes;
}

// Matches by exact class, not by convertibility. ProcessFrame with count 3 must take the playable
// struct, the frame data struct and a reference type; an overload with the same count but an int
// in third place is refused.
bool TakesEngineArguments(MonoMethod* method, int parameterCount, const ScriptMethodParameterClasses& classes)
{
    if (!IsManagedMethodInstance(method) || GetManagedMethodParameterCount(method) != parameterCount)
        return false;
    for (int i = 0; i < parameterCount; ++i)
    {
        MonoType* type = GetManagedMethodParameterType(method, i);
        MonoClass* parameterClass = type != nullptr ? GetManagedClassFromType(type) : nullptr;
        if (parameterClass == nullptr)
            return false;
        if (i == 0 && parameterClass != classes.playable)
            return false;
        if (i == 1 && parameterClass != classes.frameData)
            return false;
        // The player data is any object: a reference, never a value.
        if (i == 2 && IsManagedValueType(parameterClass))
            return false;
    }
    return true;
}

MonoMethod* FindInClass(MonoClass* klass, const char* name, int parameterCount, const ScriptMethodParameterClasses& classes)
{
    dynamic_array<MonoMethod*> methods(kMemTempAlloc);
    GetManagedClassMethods(klass, methods);
    for (MonoMethod* method : methods)
    {
        const char* methodName = GetManagedMethodName(method);
        if (methodName != nullptr && std::strcmp(methodName, name) == 0 && TakesEngineArguments(method, parameterCount, classes))
            return method;
    }
    return nullptr;
}

// Walks from the key class towards the root and returns the first match, so an override in a
// derived class wins over its base. The stop class ends the walk unsearched, unless it is the key
// class itself, which is searched once before the second test ends the walk.
MonoMethod* FindWithClasses(const char* name, int parameterCount, MonoClass* keyClass, MonoClass* stopClass, const ScriptMethodParameterClasses& classes)
{
    for (MonoClass* klass = keyClass; klass != nullptr; klass = GetManagedParentClass(klass))
    {
        if (klass == stopClass && klass != keyClass)
            return nullptr;
        if (MonoMethod* method = FindInClass(klass, name, parameterCount, classes))
            return method;
        if (klass == stopClass)
            return nullptr;
    }
    return nullptr;
}
}

MonoMethod* FindScriptPlayableMethod(const char* name, int parameterCount, MonoClass* keyClass, MonoClass* stopClass)
{
    return keyClass != nullptr ? FindWithClasses(name, parameterCount, keyClass, stopClass, GetParameterClasses()) : nullptr;
}

void ScriptMethodCache::FillTable(ScriptMethodTable& table, MonoClass* keyClass, MonoClass* stopClass) const
{
    const ScriptMethodParameterClasses classes = GetParameterClasses();
    // The table is filled as a plain array of ten pointers; the static_assert in the header guards
    // the size this relies on.
    MonoMethod** members = reinterpret_cast<MonoMethod**>(&table);
    for (int i = 0; i < kScriptMethodCount; ++i)
        members[i] = FindWithClasses(kScriptMethodNames[i], kScriptMethodParameterCounts[i], keyClass, stopClass, classes);
}

int16_t ScriptMethodCache::ResolveMethodIndex(MonoClass* klass)
{
    if (klass == nullptr)
        return kScriptMethodIndexUnresolved;
    // Indices are stored under the key class, so a class whose key class differs misses here each
    // time and is answered by the second lookup.
    ClassMap::const_iterator found = m_ClassMap.find(klass);
    if (found != m_ClassMap.end())
        return found->second;

    // The stop class: PlayableBehaviour when the class derives from it, else the hierarchy's root.
    MonoClass* behaviour = GetCoreScriptingClasses().playableBehaviour;
    // A class without a parent is its own stop class. PlayableBehaviour itself passed as klass
    // walks on to the root, since only parents are compared.
    MonoClass* stopClass = klass;
    while (MonoClass* parent = GetManagedParentClass(stopClass))
    {
        stopClass = parent;
        if (parent == behaviour)
            break;
    }

    // Classes with type parameters share the table of their nearest base without any.
    MonoClass* keyClass = klass;
    if (IsManagedClassGeneric(klass) || IsManagedClassInflated(klass))
        keyClass = FindNonGenericBaseClass(klass, stopClass);
    // Without a base free of type parameters the stop class becomes the key, and is then the one
    // class searched.
    if (keyClass == nullptr)
        keyClass = stopClass;
    found = m_ClassMap.find(keyClass);
    if (found != m_ClassMap.end())
        return found->second;

    ScriptMethodTable table{};
    FillTable(table, keyClass, stopClass);
    const MonoMethod* const* members = reinterpret_cast<const MonoMethod* const*>(&table);
    bool any = false;
    for (int i = 0; i < kScriptMethodCount && !any; ++i)
        any = members[i] != nullptr;
    if (!any)
    {
        // The negative answer is stored too, so the hierarchy is not searched again for the same
        // key.
        m_ClassMap.emplace(keyClass, kScriptMethodIndexNone);
        return kScriptMethodIndexNone;
    }
    m_Tables.push_back(table);
    // Taken after the push, so numbers start at 1 and a valid index is never 0. Table 5 in
    // generation 2 gives (5 << 2) | 2 = 22; the largest, 8191 in generation 3, gives 32767.
    const size_t number = m_Tables.size();
    // Sixteen bits hold 8191 table numbers; later tables answer a negative index.
    const int16_t index = number <= 8191 ? int16_t((number << 2) | m_Generation) : kScriptMethodIndexOverflow;
    m_ClassMap.emplace(keyClass, index);
    return index;
}

const ScriptMethodTable& ScriptMethodCache::GetMethodTable(int16_t index) const
{
    if (index <= 0 || (index & 3) != m_Generation)
        return m_EmptyTable;
    // Undoes the packing: 22 >> 2 is 5, position 4. An index of 1 to 3 has table number 0, wraps
    // to a huge position and fails the bounds test.
    const size_t position = size_t(index >> 2) - 1;
    return position < m_Tables.size() ? m_Tables[position] : m_EmptyTable;
}

// The generation has two bits and repeats after four clears. An index resolved at clear count 0
// would match again at count 4, but the full counts still differ.
const ScriptMethodTable& ScriptMethodCache::GetMethodTable(int16_t index, uint32_t clearCount) const
{
    return clearCount == m_ClearCount ? GetMethodTable(index) : m_EmptyTable;
}

// References handed out by GetMethodTable may point into m_Tables, so they must not be held across
// this call.
void ScriptMethodCache::ClearMethodCache()
{
    m_ClassMap.clear();
    m_Tables.clear_dealloc();
    m_Generation = uint8_t((m_Generation + 1) & 3);
    ++m_ClearCount;
}
