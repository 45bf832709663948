// The awake-from-load queue: objects that came into being together, sorted into 18 class groups
// and woken group by group (managers, game objects, transforms, textures ... script behaviours).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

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

    Group& GetGroup(int group) { return m_Groups[group]; }
    const Group& GetGroup(int group) const { return m_Groups[group]; }

private:
    Group m_Groups[kGroupCount];
};

// Before a batch of count objects goes into the instance-id map, on the thread that registers them
// and under the object mutex (RegisterAllInInstanceIDMap calls it; a caller that looks the batch's
// ids up first may call it earlier).
void PrepareInstanceIDMapFor(size_t count);
// Entries without an instance id or whose object neither lives nor loads are skipped.
void AwakeObjectsOfGroup(const AwakeFromLoadQueueEntry* entries, size_t count, int32_t awakeMode);
// The single-object form: OnLoaded with the mode readable through GetAwakeModeInProgress.
void CallOnLoaded(Object& object, int32_t awakeMode);
// The mode of the OnLoaded running on this thread (OnLoaded itself takes no argument); 0 outside.
int32_t GetAwakeModeInProgress();
// Smaller execution order first; equal orders: larger instance id first.
bool ExecutionOrderLess(const AwakeFromLoadQueueEntry& a, const AwakeFromLoadQueueEntry& b);
