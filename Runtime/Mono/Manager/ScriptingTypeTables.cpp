// The type tables of the script manager, built from the type registry and the loaded assemblies.
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Maps engine type records to managed classes and back. BuildScriptingTypeTables fills two
    // tables from the registry: classes by runtime type index, and class-to-type pairs sorted by
    // class address, an order the binary search over the pairs depends on. The lookups by type
    // record read the first table through the script manager and give null while there is none,
    // whereas FindNativeTypeOfManagedClass works from class names and needs no table. The core
    // number and bool classes are matched by address against the common classes.
    // CreateManagedEnumInfo stands apart and copies a native enumeration into managed arrays for a
    // managed factory call.
    const char* const kModuleNamespaces[] = {
        "KavriEngine",
        "KavriEngine.Audio",
        "KavriEngine.Playables",
        "KavriEngine.Playables.Audio",
        "KavriEngine.D2U",
        "KavriEngine.AI",
        "KavriEngine.Profiling",
        "KavriEngine.XR",
        "KavriEngine.Rendering",
        "KavriEngine.Tilemaps",
        "KavriEngine.Video",
    };
}

MonoClass* FindModuleClass(const char* className, const char* moduleName)
{
    // Module "Physics" gives "KavriEngine.PhysicsModule.dll". The namespaces are tried in list
    // order, so if an assembly held the same class name in two of them, the earlier entry would
    // win.
    const EngineString assembly = Format("KavriEngine.%sModule.dll", moduleName);
    for (const char* nameSpace : kModuleNamespaces)
        if (MonoClass* klass = FindManagedClassInAssembly(assembly.c_str(), nameSpace, className))
            return klass;
    return nullptr;
}

MonoClass* FindModuleClassForType(const TypeRecord* type, MonoClass* baseClass)
{
    for (; type != nullptr; type = type->base)
    {
        // Each step looks in the module of the type it has reached, which may differ from the
        // module of the starting type. A class that is found but does not derive from baseClass
        // does not end the walk.
        MonoClass* klass = FindModuleClass(type->className, type->module);
        if (klass != nullptr && IsManagedSubclassOf(klass, baseClass))
            return klass;
    }
    return nullptr;
}

void BuildScriptingTypeTables(const TypeRegistry& registry, const CommonManagedClasses& common,
    dynamic_array<MonoClass*>& classesByTypeIndex, dynamic_array<ClassNativeTypePair>& classNativeTypes)
{
    classNativeTypes.clear();
    classesByTypeIndex.clear();
    // Null entries from the start, so a type the loop below does not reach reads as having no
    // class.
    classesByTypeIndex.resize_initialized(registry.GetRuntimeTypeCount(), nullptr);
    // The type at index 0 is just an entry point; following its base links leads to the root
    // whatever that index holds. With no type there, both tables stay without classes.
    const TypeRecord* root = registry.GetRuntimeType(0);
    while (root != nullptr && root->base != nullptr)
        root = root->base;
    if (root == nullptr)
        return;
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    registry.FindAllDerivedTypes(root, types, 0);
    MonoClass* managedRoot = FindManagedClassInAssembly("KavriEngine.dll", "KavriEngine", "Object");
    for (const TypeRecord* type : types)
    {
        MonoClass* own = FindModuleClass(type->className, type->module);
        const bool valid = own != nullptr && IsManagedSubclassOf(own, managedRoot);
        // A type without a usable class of its own inherits the nearest base's class here but gets
        // no pair below. If B has none and its base A has class K, the index table holds K for
        // both, while the pairs hold K with A, so the way back from K is unambiguous.
        MonoClass* entry = valid ? own : (type->base == nullptr ? nullptr : FindModuleClassForType(type->base, managedRoot));
        if (type->runtimeTypeIndex < classesByTypeIndex.size())
            classesByTypeIndex[type->runtimeTypeIndex] = entry;
        if (valid)
        {
            classNativeTypes.push_back(ClassNativeTypePair{own, type});
            // Leaves the type record on the class itself as well, so the record must outlive this
            // use of the class.
            g_MonoFunctions.mono_class_set_userdata(own, const_cast<TypeRecord*>(type));
        }
    }
    // These associations go into the pairs alone: they skip the subclass test, get no user data
    // and leave the index table as it is.
    const struct
    {
        MonoClass* klass;
        const char* typeName;
    } specials[] = {
        {FindModuleClass("Collision", "Physics"), "Collision"},
        {FindModuleClass("Collision2D", "Physics2D"), "Collision2D"},
        {reinterpret_cast<MonoClass*>(common.booleanClass), "bool"},
        {reinterpret_cast<MonoClass*>(common.int32Class), "int"},
        {reinterpret_cast<MonoClass*>(common.singleClass), "float"},
    };
    for (const auto& special : specials)
        if (special.klass != nullptr)
            classNativeTypes.push_back(ClassNativeTypePair{special.klass, registry.FindTypeByName(special.typeName)});
    // Stability matters: pairs with the same class keep the order they were appended in, so a
    // registry type stays ahead of a special. The addresses are compared as integers because the
    // order of unrelated pointers is not defined by the language.
    std::stable_sort(classNativeTypes.begin(), classNativeTypes.end(), [](const ClassNativeTypePair& a, const ClassNativeTypePair& b) {
        return reinterpret_cast<uintptr_t>(a.klass) < reinterpret_cast<uintptr_t>(b.klass);
    });
    // Removes adjacent duplicates, which is why the sort has to come first, and keeps the first
    // pair of each run.
    auto last = std::unique(classNativeTypes.begin(), classNativeTypes.end(),
        [](const ClassNativeTypePair& a, const ClassNativeTypePair& b) { return a.klass == b.klass; });
    // Cuts off the leftover tail behind the unique pairs. The size never grows here, so no
    // uninitialized element appears.
    classNativeTypes.resize_uninitialized(size_t(last - classNativeTypes.begin()));
}

const TypeRecord* FindNativeTypeOfClassInPairs(const dynamic_array<ClassNativeTypePair>& pairs, MonoClass* klass)
{
    auto found = std::lower_bound(pairs.begin(), pairs.end(), klass, [](const ClassNativeTypePair& pair, MonoClass* key) {
        return reinterpret_cast<uintptr_t>(pair.klass) < reinterpret_cast<uintptr_t>(key);
    });
    // The search stops at the first pair not below the key, which may belong to another class.
    // With pairs at 0x10 and 0x30, the key 0x20 lands on 0x30 and the result is null.
    return found != pairs.end() && found->klass == klass ? found->type : nullptr;
}

// --- Between managed classes and engine types ---

TypeRecord kTypeRecordScriptingDouble = []() {
    // The lookups below recognize this record by its address, so a copy of it would not be taken
    // for double.
    TypeRecord record;
    record.className = "double";
    return record;
}();

namespace
{
    MonoClass* ManagedEngineClass(const char* name)
    {
        return FindManagedClassInAssembly("KavriEngine.dll", "KavriEngine", name);
    }

    bool IsObjectType(const TypeRecord* type)
    {
        // Relies on Object and its descendants having consecutive indices. With Object at 5 and a
        // count of 3, index 7 gives 2 and passes, while 8 gives 3 and fails.
        return type->runtimeTypeIndex - kTypeRecordObject.runtimeTypeIndex < kTypeRecordObject.descendantCount;
    }
}

const TypeRecord* FindNativeTypeOfManagedClass(MonoClass* klass)
{
    MonoClass* root = ManagedEngineClass("Object");
    if (klass == nullptr || root == nullptr || !IsManagedSubclassOf(klass, root))
        return nullptr;
    MonoClass* behaviour = ManagedEngineClass("MonoBehaviour");
    MonoClass* scriptable = ManagedEngineClass("ScriptableObject");
    // Decides which kind of record the walk may accept. Without it a script class that happens to
    // be named like an engine type would be mapped to that type instead of continuing to
    // MonoBehaviour.
    const bool isScript = (behaviour != nullptr && IsManagedSubclassOf(klass, behaviour)) || (scriptable != nullptr && IsManagedSubclassOf(klass, scriptable));
    for (MonoClass* current = klass; current != nullptr; current = GetManagedParentClass(current))
    {
        const char* name = GetManagedClassName(current);
        // Lets the walk of a ScriptableObject descendant end at the MonoBehaviour record. The
        // namespace test keeps a class of the same name elsewhere from being renamed.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(GetManagedClassNamespace(current), "KavriEngine") == 0)
            name = "MonoBehaviour";
        const TypeRecord* record = FindTypeByName(name);
        if (record != nullptr && record->IsDerivedFrom(&kTypeRecordMonoBehaviour) == isScript)
            return record;
    }
    return nullptr;
}

MonoClass* GetManagedClassForNativeType(const TypeRecord* type)
{
    ScriptManagerBase* manager = GetScriptingManagerIfPresent();
    if (manager == nullptr || type == nullptr)
        return nullptr;
    const dynamic_array<MonoClass*>& table = manager->GetTypeToManagedClassTable();
    // The bounds test also covers a table that is still empty. No walk to the bases is needed,
    // since the table already holds inherited classes.
    return type->runtimeTypeIndex < table.size() ? table[type->runtimeTypeIndex] : nullptr;
}

MonoClass* GetManagedClassForTypeRecord(const TypeRecord* type)
{
    if (type == nullptr)
        return nullptr;
    // Object types are settled by the table, even when it has no class for them; the comparisons
    // below are for the value types.
    if (IsObjectType(type))
        return GetManagedClassForNativeType(type);
    const CommonManagedClasses& common = GetCommonManagedClasses();
    if (type == &kTypeRecordInt)
        return reinterpret_cast<MonoClass*>(common.int32Class);
    if (type == &kTypeRecordBool)
        return reinterpret_cast<MonoClass*>(common.booleanClass);
    if (type == &kTypeRecordFloat)
        return reinterpret_cast<MonoClass*>(common.singleClass);
    if (type == &kTypeRecordScriptingDouble)
        return reinterpret_cast<MonoClass*>(common.doubleClass);
    return nullptr;
}

MonoObject* GetSystemTypeForType(const TypeRecord* type)
{
    MonoClass* klass = GetManagedClassForTypeRecord(type);
    return klass != nullptr ? GetSystemTypeOfClass(klass) : nullptr;
}

const TypeRecord* GetTypeForManagedClass(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoClass* root = ManagedEngineClass("Object");
    if (root != nullptr && (klass == root || IsManagedSubclassOfNoInterfaces(klass, root)))
    {
        ScriptManagerBase* manager = GetScriptingManagerIfPresent();
        // For a class under the managed root the manager's answer is final, null included. The
        // number and bool classes below are answered without a manager.
        return manager != nullptr ? manager->FindNativeTypeOfClass(klass) : nullptr;
    }
    const CommonManagedClasses& common = GetCommonManagedClasses();
    if (klass == reinterpret_cast<MonoClass*>(common.int32Class))
        return &kTypeRecordInt;
    if (klass == reinterpret_cast<MonoClass*>(common.booleanClass))
        return &kTypeRecordBool;
    if (klass == reinterpret_cast<MonoClass*>(common.singleClass))
        return &kTypeRecordFloat;
    if (klass == reinterpret_cast<MonoClass*>(common.doubleClass))
        return &kTypeRecordScriptingDouble;
    return nullptr;
}

const TypeRecord* GetTypeForSystemType(MonoObject* systemType)
{
    return systemType != nullptr ? GetTypeForManagedClass(GetClassOfSystemType(systemType)) : nullptr;
}

bool IsManagedDictionaryClass(MonoClass* klass)
{
    // The "`2" is the metadata suffix for two generic parameters. Comparing the image keeps out a
    // class of the same name from another assembly.
    return klass != nullptr && std::strcmp(GetManagedClassName(klass), "Dictionary`2") == 0 && GetManagedClassImage(klass) == GetCorlibImage();
}

namespace
{
    // A System.String[] of the texts; a null text stays a null element.
    MonoArray* NewManagedStringArray(const char* const* texts, int32_t count)
    {
        ScriptingClass* stringClass = GetCommonManagedClasses().stringClass;
        void* array = NewManagedArray(stringClass, int(sizeof(void*)), uint32_t(count));
        if (array == nullptr)
            return nullptr;
        // With no texts at all the array still has count elements, each null.
        for (int32_t i = 0; texts != nullptr && i < count; ++i)
            if (texts[i] != nullptr)
            {
                void* element = GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*)));
                // A reference stored into a managed array goes through the write barrier so that
                // the collector learns of it; a plain store could hide it.
                g_MonoFunctions.mono_gc_wbarrier_generic_store(element, reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_string_new_wrapper(texts[i])));
            }
        return static_cast<MonoArray*>(array);
    }
}

MonoObject* CreateManagedEnumInfo(const NativeEnumDescription& description)
{
    MonoMethod* method = GetCoreScriptingClasses().enumInfoCreateEnumInfoFromNativeEnum;
    if (method == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    // A negative count is treated as zero and yields empty arrays.
    const int32_t count = description.count > 0 ? description.count : 0;
    MonoArray* names = NewManagedStringArray(description.names, count);
    // Missing values give an array of length 0 even when there are names, so the two lengths can
    // differ.
    const uint32_t valueCount = description.values != nullptr ? uint32_t(count) : 0u;
    void* values = NewManagedArray(GetCommonManagedClasses().int32Class, int(sizeof(int32_t)), valueCount);
    // Integers are not references, so they are stored directly without a write barrier.
    for (uint32_t i = 0; values != nullptr && i < valueCount; ++i)
        *static_cast<int32_t*>(GetManagedArrayElementAddress(values, i, int(sizeof(int32_t)))) = description.values[i];
    MonoArray* secondTexts = NewManagedStringArray(description.secondTexts, count);
    ManagedCall call = ManagedCall::Prepare(method);
    // The arguments are positional: names, values, second texts, then the flags bit. Changing this
    // order would break the match with the managed method.
    call.AddArray(names);
    call.AddArray(static_cast<MonoArray*>(values));
    call.AddArray(secondTexts);
    call.AddBool(description.isFlags);
    return call.Invoke(nullptr);
}
