// The binding cache: custom binding registry, class and script field tables, and the binders.
#include "Modules/Animation/bindings/BindingCache.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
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
BindingCache* s_BindingCache = nullptr;

constexpr uint32_t kManagedOffsetFlag = 0x80000000u;
constexpr uint32_t kBooleanMetaFlag = 0x00000100u;
constexpr uint32_t kNotAnimatableMetaFlag = 0x00800000u;

uint32_t ContinueRegister(uint32_t parentRegister, const char* name)
{
    uint32_t reg = parentRegister;
    if (reg != CRC32Init())
        reg = CRC32Update(reg, ".", 1);
    return CRC32Update(reg, name, std::strlen(name));
}

void CollectAnimatableProperties(TypeTreeIterator node, bool managed, uint32_t parentRegister, dynamic_array<BindingPropertyEntry>& out)
{
    const uint32_t reg = ContinueRegister(parentRegister, TypeTreeFieldName(node));
    const int32_t offset = TypeTreeByteOffset(node);
    const bool inManaged = offset != -1 && (uint32_t(offset) & kManagedOffsetFlag) != 0;
    const uint32_t kind = ClassifyTypeTreeNode(node);
    if (offset != -1 && kind != 0 && inManaged == managed)
        out.push_back(BindingPropertyEntry{CRC32Finish(reg), int32_t(uint32_t(offset) & ~kManagedOffsetFlag), kind, nullptr});
    for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
        CollectAnimatableProperties(child, managed, reg, out);
}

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
    curve.targetAddress = base + entry->offset;
    curve.bindType = entry->bindType;
    curve.targetObject = &owner;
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
    if (s_BindingCache != nullptr)
        s_BindingCache->DropScriptTables();
}
}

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
    if (std::strcmp(type, "UInt8") == 0 && (stored->m_MetaFlag & kBooleanMetaFlag) != 0)
        return kBindBool;
    if (std::strcmp(type, "int") == 0)
        return kBindInt;
    return 0;
}

BindingPropertyTable* BuildBindingPropertyTable(Object& object, bool managedFields)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(object, tree, 0);
    dynamic_array<BindingPropertyEntry> entries(kMemTempAlloc);
    const TypeTreeIterator root = tree.Root();
    for (TypeTreeIterator child = TypeTreeFirstChild(root); !child.IsNull(); child = TypeTreeNextSibling(child))
        CollectAnimatableProperties(child, managedFields, CRC32Init(), entries);
    std::sort(entries.begin(), entries.end(), [](const BindingPropertyEntry& a, const BindingPropertyEntry& b) { return a.hash < b.hash; });
    const size_t bytes = sizeof(BindingPropertyTable) + entries.size() * sizeof(BindingPropertyEntry);
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAnimation, bytes, 16);
    if (memory == nullptr)
        return nullptr;
    BindingPropertyTable* table = static_cast<BindingPropertyTable*>(memory);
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
    const BindingPropertyEntry* found = std::lower_bound(begin, end, hash, [](const BindingPropertyEntry& e, uint32_t h) { return e.hash < h; });
    return found != end && found->hash == hash ? found : nullptr;
}

Object* FindBehaviourWithScript(GameObject& gameObject, int32_t scriptID)
{
    if (scriptID == 0)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(&kTypeRecordMonoBehaviour)
            && static_cast<MonoBehaviour*>(component)->GetScriptInstanceID() == scriptID)
            return component;
    }
    return nullptr;
}

BindingCache::BindingCache()
    : m_Registrations(kMemDynamicArray), m_ClassTables(kMemDynamicArray), m_ScriptTables(kMemDynamicArray), m_IsActiveHash(ComputeCRC32("m_IsActive", 10))
{
    std::fill(m_CustomBindings, m_CustomBindings + kCustomBindingTypeCount, nullptr);
    if (const TypeRegistry* registry = GetTypeRegistry())
        m_ClassTables.resize_initialized(registry->GetRuntimeTypeCount(), nullptr);
}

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
    m_Registrations.push_back(CustomBindingRegistration{type, customType});
    m_CustomBindings[customType] = binding;
}

IAnimationBinding* BindingCache::GetCustomBinding(uint32_t customType) const
{
    return customType < kCustomBindingTypeCount ? m_CustomBindings[customType] : nullptr;
}

void BindingCache::DropScriptTables()
{
    for (BindingPropertyTable* table : m_ScriptTables)
        FreeBindingPropertyTable(table);
    m_ScriptTables.clear();
}

const TypeRecord* BindingCache::BindCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve)
{
    if (binding.customType != 0)
        return BindCustomCurve(binding, target, curve);
    const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
    if (type == &kTypeRecordGameObject)
    {
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || target.GetGameObjectPtr() == nullptr)
            return nullptr;
        curve.targetAddress = nullptr;
        curve.bindType = kBindGameObjectActive;
        curve.targetObject = target.GetGameObjectPtr();
        return &kTypeRecordBool;
    }
    if (type == &kTypeRecordAnimator)
        return &kTypeRecordFloat;
    if (type == &kTypeRecordMonoBehaviour)
        return BindScriptCurve(binding, target, curve);
    return BindComponentCurve(binding, target, curve);
}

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
    void* instance = behaviour != nullptr && behaviour->GetManagedWrapper().HasHandle() ? behaviour->GetManagedWrapper().GetTarget() : nullptr;
    if (instance == nullptr)
    {
        curve.bindType = kUnbound;
        return nullptr;
    }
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
    return BindFromTable(ClassTable(*component), binding, reinterpret_cast<uint8_t*>(component), *component, curve);
}

const BindingPropertyTable* BindingCache::ClassTable(Object& component)
{
    // Keyed by the component's own class: a table built from one derived class holds offsets
    // that may not exist in another.
    const uint32_t index = component.GetRuntimeTypeIndex();
    if (index >= m_ClassTables.size())
        m_ClassTables.resize_initialized(index + 1, nullptr);
    // A registry renumbered since (tests register classes late) gives the slot another class.
    BindingPropertyTable*& table = m_ClassTables[index];
    if (table != nullptr && table->type != component.GetType())
    {
        FreeBindingPropertyTable(table);
        table = nullptr;
    }
    if (table == nullptr)
        table = BuildBindingPropertyTable(component, false);
    return table;
}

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

void BindingCache::GenerateBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* property, bool isPPtrCurve, GenericBinding& out) const
{
    out.path = ComputeCRC32(path, std::strlen(path));
    out.attribute = ComputeCRC32(property, std::strlen(property));
    out.script = scriptID;
    out.typeID = type != nullptr ? type->persistentTypeID : -1;
    out.customType = 0;
    out.isPPtrCurve = isPPtrCurve ? 1 : 0;
    out.isIntCurve = 0;
    if (type == nullptr)
        return;
    const EngineString propertyText(property, kMemTempAlloc);
    for (const CustomBindingRegistration& registration : m_Registrations)
    {
        IAnimationBinding* custom = m_CustomBindings[registration.customType];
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
            if (!name.empty())
                return name;
        }
    }
    return EngineString(kMemString);
}

BindingCache* GetBindingCache()
{
    return s_BindingCache;
}

void InitializeBindingCache(void*)
{
    if (s_BindingCache == nullptr)
        s_BindingCache = KAVRI_NEW(BindingCache, kMemAnimation)();
    RegisterAssemblyReloadCallbacks(nullptr, DropScriptTablesOnReload);
}

void ReleaseBindingCache(void*)
{
    if (s_BindingCache != nullptr)
        KAVRI_DELETE(s_BindingCache, kMemAnimation);
    s_BindingCache = nullptr;
}

namespace
{
RegisterRuntimeInitializeAndCleanup s_BindingCacheRegistration(InitializeBindingCache, ReleaseBindingCache, 0);
}
