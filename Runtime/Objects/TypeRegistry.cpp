// Type registry: registration, lookups, placeholder records and the depth-first numbering of the
// class tree (children in ascending name order).
#include "Runtime/Objects/TypeRegistry.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringUtility.h"
#include "Runtime/Containers/EngineString.h"

const char* const TypeRegistry::kConflictMessage =
    "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.";

// ---- attribute queries ----

static TypeAttributeQuery* s_FirstAttributeQuery = nullptr;

void RegisterTypeAttributeQuery(TypeAttributeQuery& query)
{
    query.next = s_FirstAttributeQuery;
    s_FirstAttributeQuery = &query;
}

const TypeRecord kExcludeFromReferenceScanAttribute = [] {
    TypeRecord record;
    record.className = "ExcludeFromReferenceScan";
    return record;
}();

static TypeAttributeQuery s_ExcludeFromReferenceScanQuery = {{}, &kExcludeFromReferenceScanAttribute, nullptr};
static const bool s_ExcludeQueryRegistered = (RegisterTypeAttributeQuery(s_ExcludeFromReferenceScanQuery), true);

const TypeAttributeQuery& GetExcludeFromReferenceScanQuery()
{
    return s_ExcludeFromReferenceScanQuery;
}

// ---- registry ----

// A placeholder stands for an id no class registered; it lives as long as the registry.
static TypeRecord* CreatePlaceholderType(int32_t persistentTypeID)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemBaseObject, sizeof(TypeRecord), 16);
    // Out of memory (already reported): no record.
    if (memory == nullptr)
        return nullptr;
    TypeRecord* record = new (memory) TypeRecord();
    record->base = nullptr;
    record->factory = nullptr;
    record->className = kUnregisteredTypeName;
    record->classNamespace = "";
    record->module = "Core";
    record->persistentTypeID = persistentTypeID;
    record->size = -1;
    record->runtimeTypeIndex = kInvalidRuntimeTypeIndex;
    record->descendantCount = 0;
    record->isAbstract = 0;
    record->secondFlag = 0;
    record->thirdFlag = 0;
    record->isStripped = 0;
    record->attributes = nullptr;
    record->attributeCount = 0;
    return record;
}

static void DestroyPlaceholderType(TypeRecord* record)
{
    record->~TypeRecord();
    KAVRI_FREE(kMemBaseObject, record);
}

TypeRegistry::TypeRegistry()
    : m_RuntimeTypes(kMemBaseObject)
    , m_Callbacks(kMemBaseObject)
    , m_NameMap(kMemHashMap)
    , m_IDMap(kMemHashMap)
    , m_PlaceholderMap(kMemHashMap)
{
    m_PlaceholderLock = KAVRI_NEW(ReadWriteLock, kMemBaseObject)();
}

TypeRegistry::~TypeRegistry()
{
    for (auto it = m_PlaceholderMap.begin(); it != m_PlaceholderMap.end(); ++it)
        DestroyPlaceholderType(it->value);
    m_PlaceholderMap.clear();
    KAVRI_DELETE(m_PlaceholderLock, kMemBaseObject);
}

void TypeRegistry::CheckPersistentID(int32_t persistentTypeID, const char* name)
{
    HashMap<int32_t, TypeRecord*>::Slot* existing = m_IDMap.Find(persistentTypeID);
    if (existing == nullptr)
        return;
    EngineString text = Format(kConflictMessage, persistentTypeID, name, existing->value->className);
    ReportLogEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeManagerError);
}

TypeRecord* TypeRegistry::Register(const TypeRegistrationDesc& desc)
{
    CheckPersistentID(desc.init.persistentTypeID, desc.init.className);
    TypeRecord* record = desc.type;
    *record = desc.init;
    m_IDMap[record->persistentTypeID] = record;

    if (desc.initializeClass != nullptr || desc.postInitializeClass != nullptr || desc.cleanupClass != nullptr)
    {
        ClassCallbacks entry = {record->persistentTypeID, desc.initializeClass, desc.postInitializeClass, desc.cleanupClass};
        size_t position = 0;
        while (position < m_Callbacks.size() && m_Callbacks[position].persistentTypeID < entry.persistentTypeID)
            ++position;
        if (position < m_Callbacks.size() && m_Callbacks[position].persistentTypeID == entry.persistentTypeID)
            m_Callbacks[position] = entry;
        else
            m_Callbacks.insert(m_Callbacks.begin() + position, entry);
    }

    if (!record->isStripped)
        m_NameMap[record->className] = record;
    return record;
}

TypeRecord* TypeRegistry::RegisterPlain(int32_t persistentTypeID, TypeRecord* record, const char* name,
    const char* classNamespace, int32_t size, bool stripped)
{
    TypeRegistrationDesc desc = {};
    desc.init.className = name;
    desc.init.classNamespace = classNamespace;
    desc.init.persistentTypeID = persistentTypeID;
    desc.init.size = size;
    desc.init.isStripped = stripped ? 1 : 0;
    desc.type = record;
    return Register(desc);
}

TypeRecord* TypeRegistry::RegisterNonObjectType(int32_t persistentTypeID, TypeRecord* record, const char* name, const char* classNamespace)
{
    return RegisterPlain(persistentTypeID, record, name, classNamespace, 0, false);
}

TypeRecord* TypeRegistry::RegisterTypeWithoutFactory(int32_t persistentTypeID, TypeRecord* record, const char* name, const char* classNamespace)
{
    return RegisterPlain(persistentTypeID, record, name, classNamespace, -1, true);
}

const TypeRecord* TypeRegistry::FindTypeByName(const char* name, int matchingMode) const
{
    if (name == nullptr)
        return nullptr;
    if (matchingMode != kTypeNameCaseInsensitive)
    {
        auto* slot = m_NameMap.Find(name);
        return slot != nullptr ? slot->value : nullptr;
    }
    for (auto it = m_NameMap.begin(); it != m_NameMap.end(); ++it)
    {
        if (it->key != nullptr && StrICmp(it->key, name) == 0)
            return it->value;
    }
    return nullptr;
}

const TypeRecord* TypeRegistry::FindTypeByPersistentID(int32_t persistentTypeID) const
{
    auto* slot = m_IDMap.Find(persistentTypeID);
    return slot != nullptr ? slot->value : nullptr;
}

const TypeRecord* TypeRegistry::GetOrCreateTypeForPersistentID(int32_t persistentTypeID)
{
    m_PlaceholderLock->ReadLock();
    auto* slot = m_PlaceholderMap.Find(persistentTypeID);
    TypeRecord* found = slot != nullptr ? slot->value : nullptr;
    m_PlaceholderLock->ReadUnlock();
    if (found != nullptr)
        return found;

    m_PlaceholderLock->WriteLock();
    TypeRecord* created = CreatePlaceholderType(persistentTypeID);
    if (created == nullptr)
    {
        m_PlaceholderLock->WriteUnlock();
        return nullptr;
    }
    // Another thread may have made the record between the two locks.
    bool inserted = false;
    auto* entry = m_PlaceholderMap.Insert(persistentTypeID, &inserted);
    // A table that could not grow (already reported) still answers a record, just not a shared one.
    TypeRecord* result = created;
    if (entry != nullptr)
    {
        if (inserted)
            entry->value = created;
        result = entry->value;
    }
    m_PlaceholderLock->WriteUnlock();

    if (result != created)
        DestroyPlaceholderType(created);
    return result;
}

size_t TypeRegistry::GetPlaceholderCount() const
{
    m_PlaceholderLock->ReadLock();
    size_t count = m_PlaceholderMap.size();
    m_PlaceholderLock->ReadUnlock();
    return count;
}

void TypeRegistry::FindAllDerivedTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& result, int filter) const
{
    if (type == nullptr)
        return;
    // An unregistered class or a placeholder has count 0 and appends nothing.
    uint32_t first = type->runtimeTypeIndex;
    uint32_t count = type->descendantCount;
    if (result.capacity() < count)
        result.reserve(count);
    for (uint32_t index = first; index - first < count && index < m_RuntimeTypes.size(); ++index)
    {
        const TypeRecord* derived = m_RuntimeTypes[index];
        if (filter == kOnlyNonAbstractTypes && derived->isAbstract)
            continue;
        result.push_back(derived);
    }
}

EngineString TypeRecord::GetQualifiedName() const
{
    if (classNamespace == nullptr || classNamespace[0] == 0)
        return EngineString(className, kMemString);
    EngineString name(classNamespace, kMemString);
    name += "::";
    name += className;
    return name;
}

namespace
{
    struct ClassTreeNode
    {
        TypeRecord* record;
        int32_t firstChild;
        int32_t nextSibling;
        bool numbered;
    };

    struct ClassForest
    {
        dynamic_array<ClassTreeNode> nodes{kMemTempAlloc};

        // During building, a record's index field holds its node number.
        int32_t Add(TypeRecord* record)
        {
            if (record->runtimeTypeIndex != kInvalidRuntimeTypeIndex)
                return static_cast<int32_t>(record->runtimeTypeIndex);
            int32_t baseNode = -1;
            if (record->base != nullptr)
                baseNode = Add(const_cast<TypeRecord*>(record->base));
            int32_t node = static_cast<int32_t>(nodes.size());
            nodes.push_back(ClassTreeNode{record, -1, -1, false});
            record->runtimeTypeIndex = static_cast<uint32_t>(node);
            if (baseNode >= 0)
            {
                // Before the first sibling whose name compares greater than or equal.
                int32_t* link = &nodes[baseNode].firstChild;
                while (*link != -1 && strcmp(nodes[*link].record->className, record->className) < 0)
                    link = &nodes[*link].nextSibling;
                nodes[node].nextSibling = *link;
                *link = node;
            }
            return node;
        }

        uint32_t Number(int32_t node, uint32_t& nextIndex)
        {
            ClassTreeNode& entry = nodes[node];
            entry.numbered = true;
            entry.record->runtimeTypeIndex = nextIndex++;
            uint32_t count = 1;
            for (int32_t child = entry.firstChild; child != -1; child = nodes[child].nextSibling)
                count += Number(child, nextIndex);
            nodes[node].record->descendantCount = count;
            return count;
        }
    };

    void ClearIndexOfChain(TypeRecord* record)
    {
        for (; record != nullptr; record = const_cast<TypeRecord*>(record->base))
            record->runtimeTypeIndex = kInvalidRuntimeTypeIndex;
    }
}

void TypeRegistry::AssignRuntimeTypeIndices()
{
    // Indices from an earlier numbering must not read as node numbers.
    for (auto it = m_IDMap.begin(); it != m_IDMap.end(); ++it)
        ClearIndexOfChain(it->value);

    ClassForest forest;
    auto* objectSlot = m_IDMap.Find(0);
    if (objectSlot != nullptr && !objectSlot->value->isStripped)
        forest.Add(objectSlot->value);
    for (auto it = m_IDMap.begin(); it != m_IDMap.end(); ++it)
    {
        if (!it->value->isStripped)
            forest.Add(it->value);
    }

    for (size_t i = 0; i < forest.nodes.size(); ++i)
        forest.nodes[i].record->runtimeTypeIndex = kInvalidRuntimeTypeIndex;

    uint32_t nextIndex = 0;
    for (size_t i = 0; i < forest.nodes.size(); ++i)
    {
        if (forest.nodes[i].record->base == nullptr && !forest.nodes[i].numbered)
            forest.Number(static_cast<int32_t>(i), nextIndex);
    }

    m_RuntimeTypes.clear();
    m_RuntimeTypes.resize_initialized(nextIndex, nullptr);
    for (size_t i = 0; i < forest.nodes.size(); ++i)
    {
        TypeRecord* record = forest.nodes[i].record;
        m_RuntimeTypes[record->runtimeTypeIndex] = record;
    }

    for (TypeAttributeQuery* query = s_FirstAttributeQuery; query != nullptr; query = query->next)
    {
        memset(query->bits, 0, sizeof(query->bits));
        for (uint32_t index = 0; index < m_RuntimeTypes.size() && index < TypeAttributeQuery::kBitCount; ++index)
        {
            const TypeRecord* record = m_RuntimeTypes[index];
            for (uint32_t a = 0; a < record->attributeCount; ++a)
            {
                if (record->attributes[a].attributeType == query->attributeType)
                    query->bits[index / 32] |= 1u << (index % 32);
            }
        }
    }
}

void TypeRegistry::InitializeClasses()
{
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
    {
        if (m_Callbacks[i].initialize != nullptr)
            m_Callbacks[i].initialize();
    }
}

void TypeRegistry::PostInitializeClasses()
{
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
    {
        if (m_Callbacks[i].postInitialize != nullptr)
            m_Callbacks[i].postInitialize();
    }
}

void TypeRegistry::CleanupClasses()
{
    for (size_t i = m_Callbacks.size(); i-- > 0;)
    {
        if (m_Callbacks[i].cleanup != nullptr)
            m_Callbacks[i].cleanup();
    }
}

// ---- the one registry ----

static TypeRegistry* s_TypeRegistry = nullptr;

void CreateTypeRegistry()
{
    if (s_TypeRegistry == nullptr)
        s_TypeRegistry = KAVRI_NEW(TypeRegistry, kMemBaseObject)();
}

void DestroyTypeRegistry()
{
    KAVRI_DELETE(s_TypeRegistry, kMemBaseObject);
    s_TypeRegistry = nullptr;
}

TypeRegistry* GetTypeRegistry()
{
    return s_TypeRegistry;
}

TypeRecord* RegisterType(const TypeRegistrationDesc& desc)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->Register(desc) : nullptr;
}

const TypeRecord* FindTypeByName(const char* name, int matchingMode)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->FindTypeByName(name, matchingMode) : nullptr;
}

const TypeRecord* FindTypeByPersistentID(int32_t persistentTypeID)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->FindTypeByPersistentID(persistentTypeID) : nullptr;
}

const TypeRecord* GetOrCreateTypeForPersistentID(int32_t persistentTypeID)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->GetOrCreateTypeForPersistentID(persistentTypeID) : nullptr;
}

void FindAllDerivedTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& result, int filter)
{
    if (s_TypeRegistry != nullptr)
        s_TypeRegistry->FindAllDerivedTypes(type, result, filter);
}
