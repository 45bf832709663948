// The binding cache: custom binding registry, class and script field tables, and the binders.
#include "Modules/Animation/bindings/BindingCache.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Turns hashed animation bindings into places in live objects that a curve can write to, and turns
// names into such bindings. Type trees are flattened into tables of field hashes and offsets,
// sorted by hash. BindCurve picks a route by custom type and class: a registered custom binding,
// the active flag, a script field or a component field. GenerateBinding works the other way and
// must hash names just as the tables do, or lookups miss. Class tables stay with the single cache
// behind this pointer, while script tables are also dropped when assemblies reload.
BindingCache* s_BindingCache = nullptr;

// Marks a type-tree offset as counted from the managed instance instead of the native object:
// 0x80000010 means byte 16 of the instance. An offset of -1 has this bit set too, so -1 has to be
// ruled out before the bit is tested.
constexpr uint32_t kManagedOffsetFlag = 0x80000000u;
constexpr uint32_t kBooleanMetaFlag = 0x00000100u;
constexpr uint32_t kNotAnimatableMetaFlag = 0x00800000u;

// Extends an unfinished CRC by one path part, so a nested field hashes as its whole dotted path
// without building the string. "m_Color" followed by "r" gives the register of "m_Color.r", which
// once finished matches the hash GenerateBinding takes of that text. At the top level the register
// is still the initial one and no dot is added.
uint32_t ContinueRegister(uint32_t parentRegister, const char* name)
{
    uint32_t reg = parentRegister;
    if (reg != CRC32Init())
        reg = CRC32Update(reg, ".", 1);
    return CRC32Update(reg, name, std::strlen(name));
}

// Script tables ask the instance's class: an int field may be an enum, and a reference field
// counts only when its class stands for an engine class scripts may hold.
uint32_t ManagedFieldKind(MonoClass* klass, const char* name, uint32_t kind, bool topLevel, int32_t& offset, const TypeRecord*& referenced)
{
    // With no class, or no field of that name, the answer is 0 and the field is left out of the
    // table.
    MonoClassField* field = klass != nullptr ? FindManagedField(klass, name) : nullptr;
    if (field == nullptr)
        return 0;
    MonoType* type = GetManagedFieldType(field);
    MonoClass* fieldClass = type != nullptr ? GetManagedClassFromType(type) : nullptr;
    if (kind == kBindInt)
        return fieldClass != nullptr && IsManagedValueType(fieldClass) && IsManagedClassEnum(fieldClass) ? kBindEnum : kBindInt;
    // References are taken from top-level fields only, because the offset found below counts from
    // the script class itself and not from a nested value.
    if (!topLevel || fieldClass == nullptr || IsManagedValueType(fieldClass))
        return 0;
    const TypeRecord* native = FindNativeTypeOfManagedClass(fieldClass);
    const int32_t fieldOffset = GetManagedFieldOffset(field);
    // Fields typed as the bare Object or MonoBehaviour are refused, as are fields without a known
    // offset.
    if (native == nullptr || native == &kTypeRecordObject || native == &kTypeRecordMonoBehaviour || fieldOffset == -1)
        return 0;
    offset = fieldOffset;
    referenced = native;
    return kBindObjectReference;
}

// Walks the type tree depth first and adds an entry for each node that has an offset on the wanted
// side and an animatable kind. One call gathers either native or managed fields, never both, so
// all offsets in a table share one base address.
void CollectAnimatableProperties(TypeTreeIterator node, MonoClass* managedClass, bool managed, bool topLevel, uint32_t parentRegister,
    dynamic_array<BindingPropertyEntry>& out)
{
    const uint32_t reg = ContinueRegister(parentRegister, TypeTreeFieldName(node));
    const int32_t offset = TypeTreeByteOffset(node);
    const bool inManaged = offset != -1 && (uint32_t(offset) & kManagedOffsetFlag) != 0;
    uint32_t kind = ClassifyTypeTreeNode(node);
    if (offset != -1 && inManaged == managed)
    {
        // The flag is stripped here, so table entries hold plain byte offsets.
        int32_t entryOffset = int32_t(uint32_t(offset) & ~kManagedOffsetFlag);
        const TypeRecord* referenced = nullptr;
        // Floats and bools are settled by the tree alone. An int may prove to be an enum, and an
        // unclassified node may be an object reference, so these two need the managed class.
        if (managed && (kind == kBindInt || kind == 0))
            kind = ManagedFieldKind(managedClass, TypeTreeFieldName(node), kind, topLevel, entryOffset, referenced);
        if (kind != 0)
            out.push_back(BindingPropertyEntry{CRC32Finish(reg), entryOffset, kind, referenced});
    }
    // Children are visited even when the node itself gave no entry, since a struct has no kind of
    // its own but its members may. They get the unfinished register, because a finished CRC could
    // not be continued.
    for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
        CollectAnimatableProperties(child, managedClass, managed, false, reg, out);
}

// The script asset's class; null when the id names no script or the script has no class.
MonoClass* ScriptClassOf(int32_t scriptID)
{
    // May load the script asset; id 0 means no script and is not looked up.
    Object* object = scriptID != 0 ? FindOrLoadPPtrTarget(scriptID) : nullptr;
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object)->GetManagedClass() : nullptr;
}

// The type of value a curve must deliver for a kind. Enums are driven as ints and the active flag
// as a bool. Object references give null here because their type is stored per field in the table
// entry.
const TypeRecord* ValueTypeOf(uint32_t kind)
{
    switch (kind)
    {
        case kBindFloat:
            return &kTypeRecordFloat;
        case kBindBool:
        case kBindGameObjectActive:
            return &kTypeRecordBool;
        case kBindInt:
        case kBindEnum:
            return &kTypeRecordInt;
        default:
            return nullptr;
    }
}

// Fills the curve from a table entry; null when the kind does not fit the curve.
const TypeRecord* BindFromTable(const BindingPropertyTable* table, const GenericBinding& binding, uint8_t* base, Object& owner, BoundCurve& curve)
{
    const BindingPropertyEntry* entry = table != nullptr ? FindBindingProperty(*table, binding.attribute) : nullptr;
    if (entry == nullptr)
    {
        curve.bindType = kUnbound;
        return nullptr;
    }
    // The base is the native component or the managed instance, whichever the table's offsets were
    // collected for.
    curve.targetAddress = base + entry->offset;
    curve.bindType = entry->bindType;
    curve.targetObject = &owner;
    // The curve's sort and the field's kind must agree: an object curve on a float field, or a
    // value curve on a reference field, gives null. The curve is then cleared again so no
    // half-bound address is left behind.
    const TypeRecord* type = binding.isPPtrCurve != 0 ? (entry->bindType == kBindObjectReference ? entry->referencedType : nullptr) : ValueTypeOf(entry->bindType);
    if (type == nullptr)
    {
        curve.targetAddress = nullptr;
        curve.bindType = kUnbound;
        curve.targetObject = nullptr;
    }
    return type;
}

void DropScriptTablesOnReload()
{
    // The callback is not unregistered when the cache is released, so it may run with no cache.
    if (s_BindingCache != nullptr)
        s_BindingCache->DropScriptTables();
}
}

// Compares the stored type name exactly, so integer types other than "int" give 0. The
// not-animatable flag is tested first and overrules the type name.
uint32_t ClassifyTypeTreeNode(TypeTreeIterator node)
{
    const TypeTreeNode* stored = TypeTreeNodeAt(node);
    if ((stored->m_MetaFlag & kNotAnimatableMetaFlag) != 0)
        return 0;
    const char* type = TypeTreeTypeName(node);
    if (std::strcmp(type, "float") == 0)
        return kBindFloat;
    if (std::strcmp(type, "bool") == 0)
        return kBindBool;
    // A UInt8 is accepted only with the boolean flag; without it the node is a plain byte and
    // gives 0.
    if (std::strcmp(type, "UInt8") == 0 && (stored->m_MetaFlag & kBooleanMetaFlag) != 0)
        return kBindBool;
    if (std::strcmp(type, "int") == 0)
        return kBindInt;
    return 0;
}

// Builds the table from a type tree generated for this one object, yet keeps only hashes, offsets
// and kinds, so it serves other instances of the same class. Returns null when memory runs out.
BindingPropertyTable* BuildBindingPropertyTable(Object& object, bool managedFields)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(object, tree, 0);
    dynamic_array<BindingPropertyEntry> entries(kMemTempAlloc);
    const TypeTreeIterator root = tree.Root();
    MonoClass* managedClass = nullptr;
    if (managedFields && object.IsDerivedFrom(&kTypeRecordMonoBehaviour))
        managedClass = static_cast<MonoBehaviour&>(object).GetManagedClass();
    // Starts at the root's children, so the class's own name is not part of the hashed paths.
    for (TypeTreeIterator child = TypeTreeFirstChild(root); !child.IsNull(); child = TypeTreeNextSibling(child))
        CollectAnimatableProperties(child, managedClass, managedFields, true, CRC32Init(), entries);
    // FindBindingProperty searches by halves and relies on this order.
    std::sort(entries.begin(), entries.end(), [](const BindingPropertyEntry& a, const BindingPropertyEntry& b) { return a.hash < b.hash; });
    // Header and entries share one allocation, with the entries right behind the header, so a
    // single free releases both.
    const size_t bytes = sizeof(BindingPropertyTable) + entries.size() * sizeof(BindingPropertyEntry);
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAnimation, bytes, 16);
    if (memory == nullptr)
        return nullptr;
    BindingPropertyTable* table = static_cast<BindingPropertyTable*>(memory);
    // Stays null for native tables; ScriptTable fills it in, as it is the key for finding script
    // tables again.
    table->managedClass = nullptr;
    table->type = object.GetType();
    table->count = uint32_t(entries.size());
    table->entries = reinterpret_cast<BindingPropertyEntry*>(table + 1);
    if (!entries.empty())
        std::memcpy(table->entries, entries.data(), entries.size() * sizeof(BindingPropertyEntry));
    return table;
}

void FreeBindingPropertyTable(BindingPropertyTable* table)
{
    if (table != nullptr)
        KAVRI_FREE(kMemAnimation, table);
}

const BindingPropertyEntry* FindBindingProperty(const BindingPropertyTable& table, uint32_t hash)
{
    const BindingPropertyEntry* begin = table.entries;
    const BindingPropertyEntry* end = begin + table.count;
    // Finds the first entry not below the hash, which need not be equal. With hashes 10, 20 and
    // 30, a search for 25 stops at 30, and the equality test below turns that into null.
    const BindingPropertyEntry* found = std::lower_bound(begin, end, hash, [](const BindingPropertyEntry& e, uint32_t h) { return e.hash < h; });
    return found != end && found->hash == hash ? found : nullptr;
}

Object* FindBehaviourWithScript(GameObject& gameObject, int32_t scriptID)
{
    // By class, not by asset: a behaviour of a class derived from the script's counts too, and two
    // assets of one class find the same behaviour.
    MonoClass* scriptClass = ScriptClassOf(scriptID);
    if (scriptClass == nullptr)
        return nullptr;
    // Components are tried in their order on the game object, so with several matching behaviours
    // the first one is bound.
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(&kTypeRecordMonoBehaviour))
            continue;
        MonoClass* klass = static_cast<MonoBehaviour*>(component)->GetManagedClass();
        if (klass != nullptr && (klass == scriptClass || IsManagedSubclassOf(klass, scriptClass)))
            return component;
    }
    return nullptr;
}

// Reads the field from the script's class alone, so it works without any instance in the scene.
bool IsScriptEnumField(int32_t scriptID, const char* fieldName, const TypeRecord* type)
{
    if (scriptID == 0 || type == nullptr || !type->IsDerivedFrom(&kTypeRecordMonoBehaviour))
        return false;
    MonoClass* klass = ScriptClassOf(scriptID);
    MonoClassField* field = klass != nullptr ? FindManagedField(klass, fieldName) : nullptr;
    MonoType* fieldType = field != nullptr ? GetManagedFieldType(field) : nullptr;
    MonoClass* fieldClass = fieldType != nullptr ? GetManagedClassFromType(fieldType) : nullptr;
    return fieldClass != nullptr && IsManagedValueType(fieldClass) && IsManagedClassEnum(fieldClass);
}

namespace
{
Transform* FindDescribedTransform(GameObject& root, const CurveBindingDescription& description)
{
    Transform* transform = root.GetTransform();
    return transform != nullptr ? Transform::FindRelativeAny(transform, description.path.c_str()) : nullptr;
}
}

// A plain MonoBehaviour type says nothing about which script is meant, so that case is looked up
// by script id; other types are found by component type.
Object* FindAnimatedObject(GameObject& root, const CurveBindingDescription& description)
{
    Transform* transform = FindDescribedTransform(root, description);
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr || description.type == nullptr)
        return nullptr;
    if (description.type == &kTypeRecordGameObject)
        return gameObject;
    if (description.type == &kTypeRecordMonoBehaviour)
        return FindBehaviourWithScript(*gameObject, description.scriptID);
    return gameObject->GetComponentOfType(description.type);
}

namespace
{
// Kept outside the cache object, so an installed lookup outlasts the release and re-creation of
// the cache.
BindingCache::MuscleIndexFunction s_MuscleIndex = nullptr;
}

void BindingCache::SetMuscleIndexFunction(MuscleIndexFunction function)
{
    s_MuscleIndex = function;
}

// The hash of "m_IsActive" (10 characters) is taken once, so BindCurve can compare numbers.
// Without a type registry the class table array starts empty and ClassTable grows it on demand.
BindingCache::BindingCache()
    : m_Registrations(kMemDynamicArray), m_ClassTables(kMemDynamicArray), m_ScriptTables(kMemDynamicArray), m_IsActiveHash(ComputeCRC32("m_IsActive", 10))
{
    std::fill(m_CustomBindings, m_CustomBindings + kCustomBindingTypeCount, nullptr);
    if (const TypeRegistry* registry = GetTypeRegistry())
        m_ClassTables.resize_initialized(registry->GetRuntimeTypeCount(), nullptr);
}

// Frees the tables but not the custom bindings; those remain the property of whoever registered
// them.
BindingCache::~BindingCache()
{
    for (BindingPropertyTable* table : m_ClassTables)
        FreeBindingPropertyTable(table);
    DropScriptTables();
}

void BindingCache::RegisterCustomBinding(const TypeRecord* type, uint32_t customType, IAnimationBinding* binding)
{
    if (customType >= kCustomBindingTypeCount)
    {
        ReportLogEntry(Format("Custom binding type %u is out of range", customType).c_str(), 0, __FILE__, __LINE__, kLogModeAssert);
        return;
    }
    // Registrations are searched in the order they were added, so an earlier one wins when several
    // would accept a property. The binding itself sits in one slot per custom type: registering a
    // type again replaces it for the earlier registrations too.
    m_Registrations.push_back(CustomBindingRegistration{type, customType});
    m_CustomBindings[customType] = binding;
}

IAnimationBinding* BindingCache::GetCustomBinding(uint32_t customType) const
{
    return customType < kCustomBindingTypeCount ? m_CustomBindings[customType] : nullptr;
}

// Runs on reload and on destruction. The tables are keyed by class pointers, so one kept past a
// reload could be matched against an unrelated class.
void BindingCache::DropScriptTables()
{
    for (BindingPropertyTable* table : m_ScriptTables)
        FreeBindingPropertyTable(table);
    m_ScriptTables.clear();
}

const TypeRecord* BindingCache::BindCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve)
{
    // Tested before the class, since a custom binding may be registered for a class that would
    // otherwise go through the tables.
    if (binding.customType != 0)
        return BindCustomCurve(binding, target, curve);
    const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
    if (type == &kTypeRecordGameObject)
    {
        // The active flag is the one game object property that binds here, and path 0, the root
        // itself, is refused.
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || target.GetGameObjectPtr() == nullptr)
            return nullptr;
        // There is no address to write through; the kind and the game object are enough for the
        // writer to act on.
        curve.targetAddress = nullptr;
        curve.bindType = kBindGameObjectActive;
        curve.targetObject = target.GetGameObjectPtr();
        return &kTypeRecordBool;
    }
    // Reports a float value but leaves the curve as the caller cleared it, so no target object is
    // attached.
    if (type == &kTypeRecordAnimator)
        return &kTypeRecordFloat;
    if (type == &kTypeRecordMonoBehaviour)
        return BindScriptCurve(binding, target, curve);
    return BindComponentCurve(binding, target, curve);
}

// The same first choice as BindCurve, but game object, Animator and ordinary component bindings
// all give null.
const TypeRecord* BindingCache::BindCustomOrScriptCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve)
{
    if (binding.customType != 0)
        return BindCustomCurve(binding, target, curve);
    if (FindTypeByPersistentID(binding.typeID) == &kTypeRecordMonoBehaviour)
        return BindScriptCurve(binding, target, curve);
    return nullptr;
}

const TypeRecord* BindingCache::BindCustomCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
    if (gameObject == nullptr || type == nullptr)
        return nullptr;
    Object* owner = type == &kTypeRecordMonoBehaviour ? FindBehaviourWithScript(*gameObject, binding.script) : gameObject->GetComponentOfType(type);
    IAnimationBinding* custom = GetCustomBinding(binding.customType);
    if (owner == nullptr || custom == nullptr)
        return nullptr;
    // Binds into a temporary, so a custom binding that refuses leaves the caller's curve
    // untouched.
    BoundCurve temporary{nullptr, binding.customType, custom, owner};
    const TypeRecord* result = custom->GetBoundType(owner, binding, temporary);
    if (result != nullptr)
        curve = temporary;
    return result;
}

const TypeRecord* BindingCache::BindScriptCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    Object* behaviour = gameObject != nullptr ? FindBehaviourWithScript(*gameObject, binding.script) : nullptr;
    // A behaviour without a live managed instance has no memory for the field to live in, so the
    // curve stays unbound.
    void* instance = behaviour != nullptr && behaviour->GetManagedWrapper().HasHandle() ? behaviour->GetManagedWrapper().GetTarget() : nullptr;
    if (instance == nullptr)
    {
        curve.bindType = kUnbound;
        return nullptr;
    }
    // The behaviour's own class, not the script's, picks the table: the behaviour may be of a
    // derived class with further fields.
    const void* managedClass = static_cast<MonoBehaviour*>(behaviour)->GetManagedClass();
    return BindFromTable(ScriptTable(*behaviour, managedClass), binding, static_cast<uint8_t*>(instance), *behaviour, curve);
}

const TypeRecord* BindingCache::BindComponentCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
    Component* component = gameObject != nullptr && type != nullptr ? gameObject->GetComponentOfType(type) : nullptr;
    if (component == nullptr)
    {
        curve.bindType = kUnbound;
        return nullptr;
    }
    // The offsets of a native table count from the start of the component object.
    return BindFromTable(ClassTable(*component), binding, reinterpret_cast<uint8_t*>(component), *component, curve);
}

const BindingPropertyTable* BindingCache::ClassTable(Object& component)
{
    // Keyed by the component's own class: a table built from one derived class holds offsets
    // that may not exist in another.
    const uint32_t index = component.GetRuntimeTypeIndex();
    // Classes numbered after the cache was made fall past the end, so the array grows up to their
    // index with empty slots.
    if (index >= m_ClassTables.size())
        m_ClassTables.resize_initialized(index + 1, nullptr);
    // A registry renumbered since (tests register classes late) gives the slot another class.
    BindingPropertyTable*& table = m_ClassTables[index];
    if (table != nullptr && table->type != component.GetType())
    {
        FreeBindingPropertyTable(table);
        table = nullptr;
    }
    // If building fails the slot stays null and the next call tries again.
    if (table == nullptr)
        table = BuildBindingPropertyTable(component, false);
    return table;
}

// Searches the tables by class pointer and builds one from the first behaviour met of that class;
// later behaviours of the class share it. A failed build is not stored.
const BindingPropertyTable* BindingCache::ScriptTable(Object& behaviour, const void* managedClass)
{
    for (BindingPropertyTable* table : m_ScriptTables)
        if (table->managedClass == managedClass)
            return table;
    BindingPropertyTable* table = BuildBindingPropertyTable(behaviour, true);
    if (table == nullptr)
        return nullptr;
    table->managedClass = managedClass;
    m_ScriptTables.push_back(table);
    return table;
}

// Fills the binding from names, then looks for a special handler: first the muscle lookup, then
// the registered custom bindings. If none accepts, customType stays 0 and BindCurve later finds
// the property by class and attribute hash.
void BindingCache::GenerateBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* property, bool isPPtrCurve, GenericBinding& out) const
{
    out.path = ComputeCRC32(path, std::strlen(path));
    out.attribute = ComputeCRC32(property, std::strlen(property));
    out.script = scriptID;
    out.typeID = type != nullptr ? type->persistentTypeID : -1;
    out.customType = 0;
    out.isPPtrCurve = isPPtrCurve ? 1 : 0;
    // Marks value curves on enum fields, which hold whole numbers.
    out.isIntCurve = !isPPtrCurve && IsScriptEnumField(scriptID, property, type) ? 1 : 0;
    if (type == nullptr)
        return;
    if (!isPPtrCurve && type == &kTypeRecordAnimator && s_MuscleIndex != nullptr)
    {
        const int32_t muscle = s_MuscleIndex(out.attribute);
        if (muscle >= 0)
        {
            // The property hash is replaced by the muscle index, so from here on the attribute has
            // to be read together with customType.
            out.attribute = uint32_t(muscle);
            out.customType = kBindAnimatorMuscle;
            return;
        }
    }
    const EngineString propertyText(property, kMemTempAlloc);
    for (const CustomBindingRegistration& registration : m_Registrations)
    {
        IAnimationBinding* custom = m_CustomBindings[registration.customType];
        // The registered class may be a base of the described one; BindPath then decides whether
        // it knows this property.
        if (custom != nullptr && type->IsDerivedFrom(registration.type) && custom->BindPath(out, propertyText, isPPtrCurve))
        {
            out.customType = uint8_t(registration.customType);
            return;
        }
    }
}

EngineString BindingCache::GetAttributeName(Object& target, uint32_t attribute) const
{
    for (const CustomBindingRegistration& registration : m_Registrations)
    {
        IAnimationBinding* custom = m_CustomBindings[registration.customType];
        if (custom != nullptr && target.IsDerivedFrom(registration.type))
        {
            EngineString name = custom->GetAttributeName(&target, attribute);
            // An empty name means this binding does not know the attribute, so the search goes on
            // with the next registration.
            if (!name.empty())
                return name;
        }
    }
    return EngineString(kMemString);
}

// Builds the binding from names and binds it at once to the described transform, because the
// custom binding needs a bound curve to name the property. Properties that no custom binding
// handles give an empty string.
EngineString BindingCache::GetBoundPropertyName(GameObject& root, const CurveBindingDescription& description)
{
    Transform* transform = FindDescribedTransform(root, description);
    if (transform == nullptr)
        return EngineString(kMemString);
    GenericBinding binding;
    GenerateBinding(description.path.c_str(), description.type, description.scriptID, description.property.c_str(), description.isPPtrCurve, binding);
    if (binding.customType == 0)
        return EngineString(kMemString);
    BoundCurve curve{};
    if (BindCustomCurve(binding, *transform, curve) == nullptr || curve.customBinding == nullptr)
        return EngineString(kMemString);
    return curve.customBinding->GetBoundPropertyName(curve);
}

// The curve does not carry the referenced class, so it is found again from the address. With the
// instance at 0x1000 and the target at 0x1018, the offset is 24, and the reference entry with that
// offset in the class's table has the answer. Null once the script tables have been dropped.
const TypeRecord* BindingCache::GetReferencedType(const BoundCurve& curve) const
{
    if (curve.bindType != kBindObjectReference || curve.targetObject == nullptr || !curve.targetObject->IsDerivedFrom(&kTypeRecordMonoBehaviour))
        return nullptr;
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(curve.targetObject);
    const uint8_t* instance = behaviour.GetManagedWrapper().HasHandle() ? static_cast<const uint8_t*>(behaviour.GetManagedWrapper().GetTarget()) : nullptr;
    if (instance == nullptr)
        return nullptr;
    const int32_t offset = int32_t(static_cast<const uint8_t*>(curve.targetAddress) - instance);
    MonoClass* klass = behaviour.GetManagedClass();
    for (const BindingPropertyTable* table : m_ScriptTables)
    {
        if (table->managedClass != klass)
            continue;
        for (uint32_t i = 0; i < table->count; ++i)
            if (table->entries[i].bindType == kBindObjectReference && table->entries[i].offset == offset)
                return table->entries[i].referencedType;
    }
    return nullptr;
}

BindingCache* GetBindingCache()
{
    return s_BindingCache;
}

void InitializeBindingCache(void*)
{
    // A second call keeps the existing cache along with its registrations and tables.
    if (s_BindingCache == nullptr)
        s_BindingCache = KAVRI_NEW(BindingCache, kMemAnimation)();
    RegisterAssemblyReloadCallbacks(nullptr, DropScriptTablesOnReload);
}

void ReleaseBindingCache(void*)
{
    if (s_BindingCache != nullptr)
        KAVRI_DELETE(s_BindingCache, kMemAnimation);
    // Clearing the pointer makes GetBindingCache return null, turns the reload callback into a
    // no-op and lets a later initialization build a new cache.
    s_BindingCache = nullptr;
}

namespace
{
// Constructing this static object hands over the two functions, so no other code here has to call
// them.
RegisterRuntimeInitializeAndCleanup s_BindingCacheRegistration(InitializeBindingCache, ReleaseBindingCache, 0);
}
