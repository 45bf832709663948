// The engine's own type registry: classes by name and by persistent id, placeholder records for
// ids that files mention but no class registered, and the numbering of the class tree.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Objects/TypeRecord.h"

#include <cstring>

class ReadWriteLock;

struct TypeNameHash
{
    // 32-bit FNV-1a over the bytes of the name.
    uint32_t operator()(const char* name) const
    {
        uint32_t hash = 0x811c9dc5u;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
            hash = (hash ^ *p) * 16777619u;
        return hash;
    }
};

struct TypeNameEqual
{
    bool operator()(const char* a, const char* b) const { return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0); }
};

// A set of classes (bit = runtime type index) whose records list one attribute type.
struct TypeAttributeQuery
{
    static constexpr uint32_t kBitCount = 1024;
    uint32_t bits[kBitCount / 32];
    const TypeRecord* attributeType;
    TypeAttributeQuery* next;

    bool Contains(uint32_t runtimeTypeIndex) const
    {
        return runtimeTypeIndex < kBitCount && (bits[runtimeTypeIndex / 32] >> (runtimeTypeIndex % 32) & 1u) != 0;
    }
};
// Called by static initialisers; the query is filled when indices are assigned.
void RegisterTypeAttributeQuery(TypeAttributeQuery& query);

// The one attribute type of this program and the set it selects: classes whose objects the
// collection of unused assets does not scan for references.
extern const TypeRecord kExcludeFromReferenceScanAttribute;
const TypeAttributeQuery& GetExcludeFromReferenceScanQuery();

enum TypeNameMatchingMode : int
{
    kTypeNameExact = 0,
    kTypeNameCaseInsensitive = 1,
};

enum DerivedTypesFilter : int
{
    kAllDerivedTypes = 0,
    kOnlyNonAbstractTypes = 1,
};

class TypeRegistry
{
public:
    struct ClassCallbacks
    {
        int32_t persistentTypeID;
        TypeCallbackFunction initialize;
        TypeCallbackFunction postInitialize;
        TypeCallbackFunction cleanup;
    };

    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    TypeRecord* Register(const TypeRegistrationDesc& desc);
    TypeRecord* RegisterNonObjectType(int32_t persistentTypeID, TypeRecord* record, const char* name, const char* classNamespace);
    TypeRecord* RegisterTypeWithoutFactory(int32_t persistentTypeID, TypeRecord* record, const char* name, const char* classNamespace);

    // Matching mode 1 ignores ASCII case (a walk of the whole table); any other mode is exact.
    // Classes registered for their id alone and placeholders are never found by name.
    const TypeRecord* FindTypeByName(const char* name, int matchingMode = kTypeNameExact) const;
    // Registered classes only, never a placeholder.
    const TypeRecord* FindTypeByPersistentID(int32_t persistentTypeID) const;
    // The placeholder of an id, made on the first request; never null. Readers of stored ids ask
    // FindTypeByPersistentID first: this does not look at the registered classes. Safe on any
    // thread: the placeholder map is under the reader-writer lock.
    const TypeRecord* GetOrCreateTypeForPersistentID(int32_t persistentTypeID);
    // Appends the class and its descendants in numbering order; filter 1 leaves abstract ones out.
    void FindAllDerivedTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& result, int filter) const;
    size_t GetPlaceholderCount() const;

    void AssignRuntimeTypeIndices();
    void InitializeClasses();
    void PostInitializeClasses();
    void CleanupClasses();

    uint32_t GetRuntimeTypeCount() const { return static_cast<uint32_t>(m_RuntimeTypes.size()); }
    const TypeRecord* GetRuntimeType(uint32_t runtimeTypeIndex) const
    {
        return runtimeTypeIndex < m_RuntimeTypes.size() ? m_RuntimeTypes[runtimeTypeIndex] : nullptr;
    }
    const dynamic_array<ClassCallbacks>& GetClassCallbacks() const { return m_Callbacks; }

    static const char* const kConflictMessage;

private:
    void CheckPersistentID(int32_t persistentTypeID, const char* name);
    TypeRecord* RegisterPlain(int32_t persistentTypeID, TypeRecord* record, const char* name, const char* classNamespace, int32_t size, bool stripped);

    dynamic_array<const TypeRecord*> m_RuntimeTypes;
    // Sorted ascending by persistent id.
    dynamic_array<ClassCallbacks> m_Callbacks;
    HashMap<const char*, TypeRecord*, TypeNameHash, TypeNameEqual> m_NameMap;
    HashMap<int32_t, TypeRecord*> m_IDMap;
    HashMap<int32_t, TypeRecord*> m_PlaceholderMap;
    ReadWriteLock* m_PlaceholderLock;
};

void CreateTypeRegistry();
void DestroyTypeRegistry();
// Null before the object model starts.
TypeRegistry* GetTypeRegistry();

// Forwarders to the one registry.
TypeRecord* RegisterType(const TypeRegistrationDesc& desc);
const TypeRecord* FindTypeByName(const char* name, int matchingMode = kTypeNameExact);
const TypeRecord* FindTypeByPersistentID(int32_t persistentTypeID);
const TypeRecord* GetOrCreateTypeForPersistentID(int32_t persistentTypeID);
void FindAllDerivedTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& result, int filter);
