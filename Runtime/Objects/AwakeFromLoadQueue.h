// The awake-from-load queue: objects that came into being together, sorted into 18 class groups
// and woken group by group (managers, game objects, transforms, textures ... script behaviours).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>
#include <utility>

class Object;
struct TypeRecord;

// The bit set handed to OnLoaded.
enum AwakeMode : int32_t
{
    kDefaultAwake = 0,
    kDidLoadFromDisk = 3,
    kInstantiateOrCreateFromCodeAwake = 4,
    kActivateAwake = 8,
    kAnimationBindingAwake = 16,
};

struct AwakeFromLoadQueueEntry
{
    Object* object;
    int32_t instanceID;
    const TypeRecord* type;
};

class AwakeFromLoadQueue
{
public:
    static constexpr int kGroupCount = 18;
    typedef dynamic_array<AwakeFromLoadQueueEntry> Group;

    explicit AwakeFromLoadQueue(MemLabel label);
    ~AwakeFromLoadQueue();
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    // Room for count entries in every group but the managers' one.
    void Reserve(size_t count);
    void Add(Object& object);
    // Add for each object in turn.
    void AddAll(Object* const* objects, size_t count);
    static int GroupOfType(const TypeRecord* type);

    // Under the object mutex: every entry's type index refreshed and the object entered in the
    // instance-id map (an id already there keeps its object).
    void RegisterAllInInstanceIDMap();
    // Every group sorted by instance id (as AwakeAllFromLoad wakes them).
    void SortByInstanceID();
    // Every group sorted by instance id and woken with mode 3.
    void AwakeAllFromLoad();
    // Groups 0 to 16 in the order added, then script behaviours in execution order.
    void AwakeInExecutionOrder(int32_t awakeMode);
    void AwakeGroup(int group, int32_t awakeMode);

    bool Contains(const Object& object) const;
    void CollectInstanceIDs(dynamic_array<int32_t>& instanceIDs) const;
    void Clear();
    bool IsEmpty() const;

    // A group handed out for changes may get entries that were never registered.
    Group& GetGroup(int group)
    {
        m_RegisteredAsQueued[group] = false;
        return m_Groups[group];
    }
    const Group& GetGroup(int group) const { return m_Groups[group]; }

private:
    // Every group made with the label in one pass (activation makes a queue per game object).
    template<size_t... Groups>
    AwakeFromLoadQueue(MemLabel label, std::index_sequence<Groups...>) : m_Groups{((void)Groups, Group(label))...}
    {
    }
    void ForgetRegistration()
    {
        for (bool& registered : m_RegisteredAsQueued)
            registered = false;
    }

    Group m_Groups[kGroupCount];
    // Set for a group by RegisterAllInInstanceIDMap when the map then held every entry's own
    // object under its id, with the map's removal count at that point: while the count stays the
    // same, each entry's object is still the live one for its id and waking needs no lookup.
    // Adding to the group, or handing it out for changes, clears it.
    bool m_RegisteredAsQueued[kGroupCount] = {};
    uint32_t m_RemovalsAtRegistration = 0;
};

// Object::CacheTypeIndexAndRegister, telling whether the map then holds this object for its id
// (inserted now, or there already); an id already there keeps the object it names. Under the
// object mutex off the main thread.
bool CacheTypeIndexAndRegisterHeld(Object* object);
// The same for every entry of a batch, with one writer check: true when afterwards the map holds
// each entry's own object under the entry's id (for an empty batch too, once the map exists).
bool CacheTypeIndexAndRegisterAllHeld(const AwakeFromLoadQueueEntry* entries, size_t count);

// Before a batch of count objects goes into the instance-id map, on the thread that registers them
// and under the object mutex (RegisterAllInInstanceIDMap calls it; a caller that looks the batch's
// ids up first may call it earlier).
void PrepareInstanceIDMapFor(size_t count);
// True while another thread waits for the object mutex: a thread holding it through a run of
// loads lets it go after the object it is at.
bool ObjectMutexHasWaiters();
// Entries without an instance id or whose object neither lives nor loads are skipped.
void AwakeObjectsOfGroup(const AwakeFromLoadQueueEntry* entries, size_t count, int32_t awakeMode);
// The same, for entries whose objects were the live ones for their ids when the instance-id map's
// removal count was removalsAtRegistration: while it still is, an entry's object is woken as it
// is; once anything left the map, every later entry is looked up by its id.
void AwakeRegisteredObjectsOfGroup(const AwakeFromLoadQueueEntry* entries, size_t count, int32_t awakeMode, uint32_t removalsAtRegistration);
// The single-object form: OnLoaded with the mode readable through GetAwakeModeInProgress.
void CallOnLoaded(Object& object, int32_t awakeMode);
// The mode of the OnLoaded running on this thread (OnLoaded itself takes no argument); 0 outside.
int32_t GetAwakeModeInProgress();
// Smaller execution order first; equal orders: larger instance id first.
bool ExecutionOrderLess(const AwakeFromLoadQueueEntry& a, const AwakeFromLoadQueueEntry& b);
