// The awake-from-load queue: class groups, batch registration in the instance-id map and the two
// wake orders (by instance id after loads, by insertion and execution order otherwise).
#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <algorithm>

namespace
{
    thread_local int32_t t_AwakeModeInProgress = kDefaultAwake;

    // How far the passes over a batch read ahead of the object they are at: a batch just loaded
    // is mostly out of the cache.
    constexpr size_t kReadAhead = 8;

    bool InstanceIDLess(const AwakeFromLoadQueueEntry& a, const AwakeFromLoadQueueEntry& b)
    {
        return a.instanceID < b.instanceID;
    }

    // A group of objects loaded together holds ids handed out close together (a file's objects
    // take a run of ids). When the ids span at most a few times as many values as there are
    // entries, each entry is put straight at its id's place in a table over that span and the table
    // read in order: no comparisons, and exactly the order the sort gives (ids all differ, which is
    // checked). False, with the group untouched, when the span is wider or an id repeats.
    bool SortByDenseInstanceIDs(AwakeFromLoadQueue::Group& entries)
    {
        constexpr uint32_t kUnused = UINT32_MAX;
        const size_t count = entries.size();
        if (count < 64 || count >= kUnused)
            return false;
        int32_t lowest = entries[0].instanceID;
        int32_t highest = lowest;
        for (const AwakeFromLoadQueueEntry& entry : entries)
        {
            lowest = std::min(lowest, entry.instanceID);
            highest = std::max(highest, entry.instanceID);
        }
        const uint64_t span = uint64_t(int64_t(highest) - int64_t(lowest)) + 1;
        if (span > 4 * uint64_t(count))
            return false;
        dynamic_array<uint32_t> placeOfID(kMemTempAlloc);
        placeOfID.resize_initialized(size_t(span), kUnused);
        if (placeOfID.size() != span)
            return false;
        for (size_t i = 0; i < count; ++i)
        {
            uint32_t& place = placeOfID[size_t(int64_t(entries[i].instanceID) - int64_t(lowest))];
            if (place != kUnused)
                return false;
            place = uint32_t(i);
        }
        AwakeFromLoadQueue::Group sorted(entries.get_memory_label());
        sorted.resize_uninitialized(count);
        if (sorted.size() != count)
            return false;
        AwakeFromLoadQueueEntry* out = sorted.data();
        for (uint32_t place : placeOfID)
        {
            if (place != kUnused)
                *out++ = entries[place];
        }
        entries.swap(sorted);
        return true;
    }

    void SortGroupByInstanceID(AwakeFromLoadQueue::Group& entries)
    {
        // A lambda rather than the function, so that the comparison is inlined into the sort.
        // A group sorted already (sorted before registration, or queued in id order) is left.
        const auto byInstanceID = [](const AwakeFromLoadQueueEntry& a, const AwakeFromLoadQueueEntry& b) { return InstanceIDLess(a, b); };
        if (std::is_sorted(entries.begin(), entries.end(), byInstanceID))
            return;
        if (!SortByDenseInstanceIDs(entries))
            std::sort(entries.begin(), entries.end(), byInstanceID);
    }

    // The cached index is the one the queue sorts by; an object not yet numbered asks its class.
    // The registry is the caller's, so that a batch looks it up once.
    inline const TypeRecord* TypeOfObjectIn(const TypeRegistry* registry, const Object& object)
    {
        const TypeRecord* type = registry != nullptr ? registry->GetRuntimeType(object.GetRuntimeTypeIndex()) : nullptr;
        return type != nullptr ? type : object.GetType();
    }

    const TypeRecord* TypeOfObject(const Object& object)
    {
        return TypeOfObjectIn(GetTypeRegistry(), object);
    }

    Object* FindLiveOrLoad(int32_t instanceID)
    {
        Object* object = nullptr;
        if (InstanceIDMap* map = GetInstanceIDMap())
        {
            if (InstanceIDMap::Slot* slot = map->Find(instanceID))
                object = slot->value;
        }
        return object != nullptr ? object : LoadObjectByInstanceID(instanceID);
    }
}

// Room for the whole batch in one rehash rather than doubling as it fills, and a table whose used
// room is mostly tombstones (objects unloaded since; the same ids loaded again land right on
// theirs) rebuilt at its size first, as every insertion and lookup probes on to an empty slot
// past them.
void PrepareInstanceIDMapFor(size_t count)
{
    InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr || count == 0)
        return;
    const int64_t live = map->size();
    // When the larger slot array cannot be had, inserting grows as it goes.
    map->Reserve(live + int64_t(count));
    const int64_t room = 2 * int64_t(map->GetSlotCount()) / 3;
    const int64_t tombstones = room - int64_t(map->GetFreeBudget()) - live;
    // Rebuilt in place only (live entries under half the room, as the map's own rule has it),
    // and only when the tombstones are many against both the live entries and the batch.
    if (tombstones > live && 2 * tombstones >= int64_t(count) && 2 * live < room)
        map->MakeRoom();
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabel label) : AwakeFromLoadQueue(label, std::make_index_sequence<kGroupCount>())
{
}

// Each group frees its own buffer: activation makes and drops a queue per game object, so the
// groups are not walked a second time here.
AwakeFromLoadQueue::~AwakeFromLoadQueue() = default;

void AwakeFromLoadQueue::Reserve(size_t count)
{
    // Managers are few; they grow as they arrive.
    for (int group = 1; group < kGroupCount; ++group)
        m_Groups[group].reserve(count);
}

int AwakeFromLoadQueue::GroupOfType(const TypeRecord* type)
{
    const ExecutionOrderTable* table = GetExecutionOrderTable();
    int32_t placed = table != nullptr ? table->GetAwakeQueue(type) : kNoOwnAwakeGroup;
    if (placed >= 0 && placed < kGroupCount)
        return placed;
    if (type == nullptr)
        return 7;
    if (type->IsDerivedFrom(&kTypeRecordTransform))
        return 2;
    if (type == &kTypeRecordMonoBehaviour)
        return 17;
    if (type == &kTypeRecordGameObject)
        return 1;
    if (type == &kTypeRecordTerrainData)
        return 6;
    if (type == &kTypeRecordAnimator)
        return 15;
    if (type == &kTypeRecordRigidbody || type == &kTypeRecordRigidbody2D)
        return 11;
    if (type == &kTypeRecordCompositeCollider2D)
        return 12;
    if (type->IsDerivedFrom(&kTypeRecordCollider2D))
        return 13;
    if (type == &kTypeRecordCanvas)
        return 8;
    if (type == &kTypeRecordSortingGroup)
        return 16;
    if (type == &kTypeRecordGrid)
        return 9;
    if (type == &kTypeRecordTilemap)
        return 10;
    if (type->IsDerivedFrom(&kTypeRecordComponent))
        return 14;
    if (type->IsDerivedFrom(&kTypeRecordGameManager))
        return 0;
    if (type == &kTypeRecordMaterial)
        return 5;
    if (type == &kTypeRecordShader)
        return 4;
    if (type->IsDerivedFrom(&kTypeRecordTexture))
        return 3;
    return 7;
}

void AwakeFromLoadQueue::Add(Object& object)
{
    const TypeRecord* type = TypeOfObject(object);
    const int group = GroupOfType(type);
    m_RegisteredAsQueued[group] = false;
    m_Groups[group].push_back(AwakeFromLoadQueueEntry{&object, object.GetInstanceID(), type});
}

void AwakeFromLoadQueue::AddAll(Object* const* objects, size_t count)
{
    ForgetRegistration();
    // The objects a few places ahead are fetched while the current one is placed. A batch holds
    // few classes, interleaved (a game object, its transform, its components, the next game
    // object): the class and group of the last few cached type indices met are kept, and a class
    // is looked up and placed once. An object whose index names no class of the registry asks its
    // class itself, every time.
    constexpr int kRememberedTypes = 8;
    uint32_t rememberedIndices[kRememberedTypes] = {};
    const TypeRecord* rememberedTypes[kRememberedTypes] = {};
    int rememberedGroups[kRememberedTypes] = {};
    int remembered = 0;
    int nextToReplace = 0;
    const TypeRegistry* registry = GetTypeRegistry();
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kReadAhead < count)
            __builtin_prefetch(objects[i + kReadAhead]);
        Object& object = *objects[i];
        const uint32_t typeIndex = object.GetRuntimeTypeIndex();
        int known = 0;
        while (known < remembered && rememberedIndices[known] != typeIndex)
            ++known;
        if (known == remembered)
        {
            const TypeRecord* registered = registry != nullptr ? registry->GetRuntimeType(typeIndex) : nullptr;
            if (registered == nullptr)
            {
                const TypeRecord* type = object.GetType();
                m_Groups[GroupOfType(type)].push_back(AwakeFromLoadQueueEntry{&object, object.GetInstanceID(), type});
                continue;
            }
            known = remembered < kRememberedTypes ? remembered++ : nextToReplace++ % kRememberedTypes;
            rememberedIndices[known] = typeIndex;
            rememberedTypes[known] = registered;
            rememberedGroups[known] = GroupOfType(registered);
        }
        m_Groups[rememberedGroups[known]].push_back(AwakeFromLoadQueueEntry{&object, object.GetInstanceID(), rememberedTypes[known]});
    }
}

void AwakeFromLoadQueue::RegisterAllInInstanceIDMap()
{
    size_t total = 0;
    for (const Group& group : m_Groups)
        total += group.size();
    LockObjectMutex();
    PrepareInstanceIDMapFor(total);
    for (int g = 0; g < kGroupCount; ++g)
        m_RegisteredAsQueued[g] = CacheTypeIndexAndRegisterAllHeld(m_Groups[g].data(), m_Groups[g].size());
    m_RemovalsAtRegistration = GetInstanceIDMapRemovalCount();
    UnlockObjectMutex();
}

void AwakeFromLoadQueue::SortByInstanceID()
{
    for (Group& entries : m_Groups)
        SortGroupByInstanceID(entries);
}

void AwakeFromLoadQueue::AwakeGroup(int group, int32_t awakeMode)
{
    Group& entries = m_Groups[group];
    SortGroupByInstanceID(entries);
    // Game objects refresh their active state while woken; messages sent then would reach
    // components that are not awake yet.
    bool refuseMessages = group == 1;
    uint32_t previousFlags = refuseMessages ? SetDisallowedCallFlags(kDisallowSendMessage) : 0;
    if (m_RegisteredAsQueued[group])
        AwakeRegisteredObjectsOfGroup(entries.data(), entries.size(), awakeMode, m_RemovalsAtRegistration);
    else
        AwakeObjectsOfGroup(entries.data(), entries.size(), awakeMode);
    if (refuseMessages)
        SetDisallowedCallFlags(previousFlags);
}

void AwakeFromLoadQueue::AwakeAllFromLoad()
{
    for (int group = 0; group < kGroupCount; ++group)
        AwakeGroup(group, kDidLoadFromDisk);
}

void AwakeFromLoadQueue::AwakeInExecutionOrder(int32_t awakeMode)
{
    // An activation queue holds a game object's few components: most groups are empty.
    for (int group = 0; group < kGroupCount - 1; ++group)
    {
        if (!m_Groups[group].empty())
            AwakeObjectsOfGroup(m_Groups[group].data(), m_Groups[group].size(), awakeMode);
    }
    Group& scripts = m_Groups[kGroupCount - 1];
    std::sort(scripts.begin(), scripts.end(), ExecutionOrderLess);
    AwakeObjectsOfGroup(scripts.data(), scripts.size(), awakeMode);
}

bool AwakeFromLoadQueue::Contains(const Object& object) const
{
    int32_t instanceID = object.GetInstanceID();
    const Group& group = m_Groups[GroupOfType(TypeOfObject(object))];
    for (const AwakeFromLoadQueueEntry& entry : group)
    {
        if (entry.instanceID == instanceID)
            return true;
    }
    return false;
}

void AwakeFromLoadQueue::CollectInstanceIDs(dynamic_array<int32_t>& instanceIDs) const
{
    size_t total = instanceIDs.size();
    for (const Group& group : m_Groups)
        total += group.size();
    instanceIDs.reserve(total);
    for (const Group& group : m_Groups)
    {
        for (const AwakeFromLoadQueueEntry& entry : group)
            instanceIDs.push_back(entry.instanceID);
    }
}

void AwakeFromLoadQueue::Clear()
{
    ForgetRegistration();
    for (Group& group : m_Groups)
        group.clear_dealloc();
}

bool AwakeFromLoadQueue::IsEmpty() const
{
    for (const Group& group : m_Groups)
    {
        if (!group.empty())
            return false;
    }
    return true;
}

void AwakeObjectsOfGroup(const AwakeFromLoadQueueEntry* entries, size_t count, int32_t awakeMode)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Fetching ahead an object destroyed meanwhile is harmless.
        if (i + kReadAhead < count)
            __builtin_prefetch(entries[i + kReadAhead].object);
        if (entries[i].instanceID == 0)
            continue;
        // The object may have been destroyed since it was added: only the id is trusted.
        Object* object = FindLiveOrLoad(entries[i].instanceID);
        if (object != nullptr)
            CallOnLoaded(*object, awakeMode);
    }
}

void AwakeRegisteredObjectsOfGroup(const AwakeFromLoadQueueEntry* entries, size_t count, int32_t awakeMode, uint32_t removalsAtRegistration)
{
    size_t i = 0;
    for (; i < count && GetInstanceIDMapRemovalCount() == removalsAtRegistration; ++i)
    {
        if (i + kReadAhead < count)
            __builtin_prefetch(entries[i + kReadAhead].object);
        if (entries[i].instanceID != 0)
            CallOnLoaded(*entries[i].object, awakeMode);
    }
    // Something was destroyed meanwhile: only the ids are trusted from here on.
    AwakeObjectsOfGroup(entries + i, count - i, awakeMode);
}

void CallOnLoaded(Object& object, int32_t awakeMode)
{
    int32_t outer = t_AwakeModeInProgress;
    t_AwakeModeInProgress = awakeMode;
    object.OnLoaded();
    t_AwakeModeInProgress = outer;
}

int32_t GetAwakeModeInProgress()
{
    return t_AwakeModeInProgress;
}

bool ExecutionOrderLess(const AwakeFromLoadQueueEntry& a, const AwakeFromLoadQueueEntry& b)
{
    int32_t orderA = GetExecutionOrderOfObjectOrType(a.instanceID, a.type);
    int32_t orderB = GetExecutionOrderOfObjectOrType(b.instanceID, b.type);
    if (orderA != orderB)
        return orderA < orderB;
    return a.instanceID > b.instanceID;
}
