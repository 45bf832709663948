// ResourceManager: the path container, the dependency records and their walks, and the stored
// form ("m_Container", "m_DependentAssets").
#include "Runtime/Assets/ResourceManager.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <algorithm>

namespace
{
    // Factory for the manager. Allocates with 16-byte alignment under the caller's label, then
    // constructs in place with the same label.
    Object* ProduceResourceManager(MemLabel label, ObjectCreationMode)
    {
        void* memory = KavriMallocAligned(sizeof(ResourceManager), label, 16, __FILE__, __LINE__);
        // A failed allocation gives null instead of constructing on a null address.
        return memory != nullptr ? new (memory) ResourceManager(label) : nullptr;
    }

    // The bool exists only so that its initializer runs during static initialization and ties the
    // factory and the object size to the type record.
    const bool s_ResourceManagerFunctions = SetEngineClassFunctions(kTypeRecordResourceManager, ProduceResourceManager, sizeof(ResourceManager));

    // Only ASCII letters change: stored keys are compared byte for byte.
    EngineString LowerCaseASCII(const EngineString& path)
    {
        // Works on a temporary copy, so the caller's string keeps its case.
        EngineString lowered(path, kMemTempAlloc);
        for (size_t i = 0; i < lowered.size(); ++i)
        {
            // Bytes of multi-byte characters fall outside A-Z whether char is signed or not, so
            // they pass through unchanged.
            const char c = lowered[i];
            if (c >= 'A' && c <= 'Z')
                lowered[i] = char(c - 'A' + 'a');
        }
        return lowered;
    }

    // Dependency walks keep their own stack: record chains come from data and may be long.
    struct WalkFrame
    {
        // Index into m_DependentAssets, not an instance id.
        int32_t record;
        // Position of the next dependency to look at; the frame resumes here once a nested record
        // has been walked.
        size_t next;
    };

    typedef HashMap<int32_t, bool> VisitedSet;

    // True the first time an id is seen.
    bool Visit(VisitedSet& visited, int32_t instanceID)
    {
        bool inserted = false;
        visited.Insert(instanceID, &inserted);
        return inserted;
    }

    // Linear scan, used where the output array itself serves as the set of ids already seen.
    bool Contains(const dynamic_array<int32_t>& ids, int32_t instanceID)
    {
        for (int32_t id : ids)
        {
            if (id == instanceID)
                return true;
        }
        return false;
    }

    // The object when it is in memory; never loads (FindObjectByInstanceID would).
    Object* FindInInstanceIDMap(int32_t instanceID)
    {
        InstanceIDMap* map = GetInstanceIDMap();
        // Id 0 and a missing map both count as "not in memory".
        InstanceIDMap::Slot* slot = map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
        return slot != nullptr ? slot->value : nullptr;
    }

    // The class of an object, asked of the store without loading it when it is not in memory.
    const TypeRecord* TypeOfInstanceID(int32_t instanceID)
    {
        // A loaded object answers for itself; the store is asked only for the others.
        if (Object* object = FindInInstanceIDMap(instanceID))
            return object->GetType();
        return GetPersistentStore().GetTypeOfInstanceID(instanceID);
    }
}

// The returned reference points into the entry array, so it holds only until the next insertion.
PPtr<Object>& ResourceContainer::Insert(const EngineString& path, PPtr<Object> value)
{
    // The upper bound lies behind all equal paths. With "a/b" -> 10 and "a/c" -> 13 stored, a
    // second "a/b" -> 12 lands between them, which keeps insertion order among equals.
    ResourceContainerEntry* position = std::upper_bound(m_Entries.begin(), m_Entries.end(), path,
        [](const EngineString& key, const ResourceContainerEntry& entry) { return key < entry.key; });
    ResourceContainerEntry entry;
    // The key is copied under the container's own label, since the path passed in may be a
    // temporary string.
    entry.key = EngineString(path, kMemResource);
    entry.value = value;
    // Input that is already in path order takes this branch every time and never shifts existing
    // entries.
    if (position == m_Entries.end())
        return m_Entries.push_back(entry).value;
    return m_Entries.insert(position, entry)->value;
}

ResourceContainer::Range ResourceContainer::EqualRange(const EngineString& path) const
{
    // For an absent path both searches stop at the same insertion point, which gives an empty
    // range.
    const ResourceContainerEntry* first = std::lower_bound(m_Entries.begin(), m_Entries.end(), path,
        [](const ResourceContainerEntry& entry, const EngineString& key) { return entry.key < key; });
    const ResourceContainerEntry* last = std::upper_bound(first, m_Entries.end(), path,
        [](const EngineString& key, const ResourceContainerEntry& entry) { return key < entry.key; });
    return Range{first, last};
}

const TypeRecord* ResourceManager::GetTypeRecord()
{
    return &kTypeRecordResourceManager;
}

// Requires the manager to be in its slot, because the pointer is dereferenced unchecked. Callers
// that may run without it use GetResourceManagerIfPresent.
ResourceManager& GetResourceManager()
{
    return *static_cast<ResourceManager*>(GetManagerByIndex(kManagerResourceManager));
}

ResourceManager* GetResourceManagerIfPresent()
{
    return GetManagerAs<ResourceManager>(kManagerResourceManager);
}

ResourceManager::ResourceManager(MemLabel label)
    : GlobalGameManager(label)
    , m_DependentAssets(kMemResource)
    , m_ContentsChanged(1)
{
}

ResourceManager::~ResourceManager()
{
}

const char* ResourceManager::GetName() const
{
    return GetType()->className;
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // The order of these two calls is the order in the stream: all path entries first, then the
    // dependency records.
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // FindDependencyRecord searches by bisection, so records must be sorted after a read, whatever
    // order the data had.
    if constexpr (TransferFunction::IsReading())
        SortDependentAssets();
}

IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

void ResourceManager::SortDependentAssets()
{
    // Signed comparison, so negative ids come first. The sort is not stable: records sharing an id
    // end up in no particular order.
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(),
        [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
            return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
        });
}

ResourceManager::range ResourceManager::GetPathRange(const EngineString& path) const
{
    // The lowered string may die at the end of this statement, since the range points into the
    // container. Stored keys are not lowered, so a key containing A-Z can never be found through
    // here.
    return m_Container.EqualRange(LowerCaseASCII(path));
}

ResourceManager::range ResourceManager::GetContainerRange() const
{
    return range{m_Container.begin(), m_Container.end()};
}

int32_t ResourceManager::FindDependencyRecord(int32_t instanceID) const
{
    // Valid only while the records are sorted by id; code that edits them through
    // GetDependentAssets must call SortDependentAssets before any lookup.
    const ResourceManager_Dependency* found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
        [](const ResourceManager_Dependency& record, int32_t id) { return record.m_Object.GetInstanceID() < id; });
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != instanceID)
        return -1;
    return int32_t(found - m_DependentAssets.begin());
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    // Scripts first, so that the behaviours loaded in the second pass find their scripts.
    PreloadDependenciesPass(instanceID, true);
    // Walks the same records again; scripts from the first pass are in memory by now and are not
    // loaded twice.
    PreloadDependenciesPass(instanceID, false);
}

void ResourceManager::PreloadDependenciesPass(int32_t instanceID, bool scriptsOnly)
{
    // Holds only ids that have a record. That is enough to end cycles, since ids without a record
    // never push a frame.
    VisitedSet visited(kMemTempAlloc);
    dynamic_array<WalkFrame> stack(kMemTempAlloc);

    auto enter = [&](int32_t id) {
        if (visited.Find(id) != nullptr)
            return;
        const int32_t record = FindDependencyRecord(id);
        if (record < 0)
            return;
        Visit(visited, id);
        stack.push_back(WalkFrame{record, 0});
    };

    // The starting resource only has its record entered. It is loaded here only if the walk meets
    // it again as a dependency.
    enter(instanceID);
    while (!stack.empty())
    {
        WalkFrame& frame = stack.back();
        const dynamic_array<PPtr<Object>>& dependencies = m_DependentAssets[size_t(frame.record)].m_Dependencies;
        if (frame.next >= dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // Advance before enter(): its push_back may move the stack's storage, after which the
        // frame reference must not be used.
        const int32_t dependency = dependencies[frame.next++].GetInstanceID();
        const bool load = !scriptsOnly || TypeOfInstanceID(dependency) == &kTypeRecordMonoScript;
        // A dependency that cannot be loaded is passed over; its own record is still walked.
        if (load && FindInInstanceIDMap(dependency) == nullptr)
            LoadObjectByInstanceID(dependency);
        enter(dependency);
    }
}

// The output array doubles as the visited set, so ids the caller put there beforehand are neither
// added again nor walked.
void ResourceManager::CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& dependencies) const
{
    dynamic_array<WalkFrame> stack(kMemTempAlloc);

    auto enter = [&](int32_t id) {
        if (Contains(dependencies, id))
            return;
        // Added before its dependencies are walked, which gives the pre-order and also stops a
        // cycle from coming back to this id.
        dependencies.push_back(id);
        const int32_t record = FindDependencyRecord(id);
        if (record >= 0)
            stack.push_back(WalkFrame{record, 0});
    };

    enter(instanceID);
    while (!stack.empty())
    {
        WalkFrame& frame = stack.back();
        const dynamic_array<PPtr<Object>>& records = m_DependentAssets[size_t(frame.record)].m_Dependencies;
        if (frame.next >= records.size())
        {
            stack.pop_back();
            continue;
        }
        // As in the preload walk, next is advanced before enter() can move the stack.
        enter(records[frame.next++].GetInstanceID());
    }
}

void ResourceManager::ClearDependentAssets()
{
    m_DependentAssets.clear_dealloc();
}

Object* LoadResourceAtPath(ResourceManager& manager, const EngineString& path, const TypeRecord* type)
{
    EngineString slashed(path, kMemTempAlloc);
    for (size_t i = 0; i < slashed.size(); ++i)
    {
        if (slashed[i] == '\\')
            slashed[i] = '/';
    }
    // The range points straight into the container, so the container must not be changed while
    // this loop loads objects.
    for (const ResourceContainerEntry& entry : manager.GetPathRange(slashed))
    {
        const int32_t instanceID = entry.value.GetInstanceID();
        Object* object = FindInInstanceIDMap(instanceID);
        if (object == nullptr)
            object = LoadObjectByInstanceID(instanceID);
        // An entry whose object cannot be loaded does not end the search; a later entry with the
        // same path may still fit.
        if (object == nullptr)
            continue;
        // Runs before the type check, so an entry of the wrong type brings in its dependencies
        // too.
        manager.PreloadDependencies(instanceID);
        if (type == nullptr || object->IsDerivedFrom(type))
            return object;
    }
    return nullptr;
}
