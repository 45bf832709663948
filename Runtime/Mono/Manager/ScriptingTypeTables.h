// The script manager's type tables: the managed class of every engine type (by runtime type
// index, with the nearest base's class where a type has none of its own) and the sorted pairs
// from managed class to engine type. Rebuilt after every successful assembly load.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionNames.h"

struct TypeRecord;
class TypeRegistry;

struct ClassNativeTypePair
{
    MonoClass* klass;
    const TypeRecord* type;
};

// The class in "KavriEngine.<module>Module.dll", searched in the module namespaces in order;
// null when none holds it or the assembly is not loaded.
MonoClass* FindModuleClass(const char* className, const char* moduleName);
// The module class of the nearest type from the given one towards the root (the root included)
// that derives from baseClass; null when none.
MonoClass* FindModuleClassForType(const TypeRecord* type, MonoClass* baseClass);

// Fills both tables from the registry's types (the root's descendants in runtime type index
// order) and the special associations (Collision, Collision2D, bool, int, float); the pairs end
// sorted by class address, the first pair appended for a class kept.
void BuildScriptingTypeTables(const TypeRegistry& registry, const CommonManagedClasses& common,
    dynamic_array<MonoClass*>& classesByTypeIndex, dynamic_array<ClassNativeTypePair>& classNativeTypes);

// Binary search over sorted pairs; null when the class has no pair.
const TypeRecord* FindNativeTypeOfClassInPairs(const dynamic_array<ClassNativeTypePair>& pairs, MonoClass* klass);

// --- Between managed classes and engine types, over the script manager's tables ---
// The record of double: one of its own, not entered in the type registry.
extern TypeRecord kTypeRecordScriptingDouble;
// The engine type behind a class derived from KavriEngine.Object, by class name towards its
// bases; a script class (MonoBehaviour or ScriptableObject descendant) maps to MonoBehaviour.
const TypeRecord* FindNativeTypeOfManagedClass(MonoClass* klass);
// The manager's class of an engine object type (by runtime type index), or null.
MonoClass* GetManagedClassForNativeType(const TypeRecord* type);
// Object types as above; int, bool, float and double to the core library's classes.
MonoClass* GetManagedClassForTypeRecord(const TypeRecord* type);
MonoObject* GetSystemTypeForType(const TypeRecord* type);
// Engine classes through the sorted pairs; Int32, Boolean, Single and Double to their records.
const TypeRecord* GetTypeForManagedClass(MonoClass* klass);
const TypeRecord* GetTypeForSystemType(MonoObject* systemType);
// "Dictionary`2" of the core library.
bool IsManagedDictionaryClass(MonoClass* klass);

// A native enumeration as the managed side describes it: count names, their values (null: none,
// an empty managed array), second texts per name (entries may be null) and the flags bit.
struct NativeEnumDescription
{
    int32_t count;
    const char* const* names;
    const int32_t* values;
    const char* const* secondTexts;
    bool isFlags;
};
// The managed description object made by the core module's EnumInfo.CreateEnumInfoFromNativeEnum
// from three managed arrays and the bool; null when the method is missing or threw (logged).
MonoObject* CreateManagedEnumInfo(const NativeEnumDescription& description);
