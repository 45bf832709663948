// Transform change dispatch: system registration and interest, the hierarchy queue, the pass that
// fans queued hierarchies out over job workers, and the synchronous structural event dispatcher.
#include "Runtime/Scene/TransformChangeDispatch.h"

#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/SingleBlockAllocator.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>
#include <cstddef>

namespace
{
    // Both pointers are null before the initialize callbacks run and again after cleanup, so the
    // two getters below return null outside that span.
    TransformChangeDispatch* s_ChangeDispatch = nullptr;
    TransformHierarchyChangeDispatch* s_HierarchyChangeDispatch = nullptr;

    void InitializeChangeDispatch(void*)
    {
        // Keeps an existing dispatcher if initialisation runs twice; replacing it would lose its
        // registrations and its queue.
        if (s_ChangeDispatch == nullptr)
            s_ChangeDispatch = KAVRI_NEW(TransformChangeDispatch, kMemDefault)();
    }
    void CleanupChangeDispatch(void*)
    {
        KAVRI_DELETE(s_ChangeDispatch, kMemDefault);
        // Resetting the pointer lets a later initialisation pass the null check above and build a
        // fresh dispatcher.
        s_ChangeDispatch = nullptr;
    }
    void InitializeHierarchyChangeDispatch(void*)
    {
        if (s_HierarchyChangeDispatch == nullptr)
            s_HierarchyChangeDispatch = KAVRI_NEW(TransformHierarchyChangeDispatch, kMemDefault)();
    }
    void CleanupHierarchyChangeDispatch(void*)
    {
        KAVRI_DELETE(s_HierarchyChangeDispatch, kMemDefault);
        s_HierarchyChangeDispatch = nullptr;
    }

    // Before the default order, so that classes initialised at order 0 find both dispatchers.
    RegisterRuntimeInitializeAndCleanup s_ChangeDispatchRegistration(InitializeChangeDispatch, CleanupChangeDispatch, -2);
    RegisterRuntimeInitializeAndCleanup s_HierarchyChangeDispatchRegistration(InitializeHierarchyChangeDispatch, CleanupHierarchyChangeDispatch, -2);
}

TransformChangeDispatch* GetTransformChangeDispatch() { return s_ChangeDispatch; }
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatch() { return s_HierarchyChangeDispatch; }

// ---------------------------------------------------------------------------------------------
// Registration and interest

TransformChangeDispatch::TransformChangeDispatch()
    : m_ChangedSystems(0)
    , m_QueuedHierarchies(kMemDynamicArray)
    , m_InterestKindMasks{}
    , m_UsedSystems(0)
    , m_PerClassSystems(0)
    , m_ClassMap(kMemHashMap)
    , m_ClassMasksByTypeIndex(kMemHashMap)
    , m_TransformChangedBit(0)
{
}

// Hands out the lowest free index, so the index of an unregistered system is used again. Returns
// -1 after logging an error when every index is taken.
int TransformChangeDispatch::RegisterSystem(uint32_t interestFlags)
{
    for (int index = 0; index < kMaxSystems; ++index)
    {
        uint64_t bit = SystemBit(index);
        if ((m_UsedSystems & bit) != 0)
            continue;
        m_UsedSystems |= bit;
        // Turns the flags into one mask per kind of change. With flags 5 (binary 101) and index 3,
        // bit 3 is set in masks 0 and 2, which SetSystemInterested copies out as the position and
        // scale interest.
        for (int kind = 0; kind < kInterestKindCount; ++kind)
        {
            if ((interestFlags & (1u << kind)) != 0)
                m_InterestKindMasks[kind] |= bit;
        }
        return index;
    }
    ErrorString(Format(kTooManyChangeSystemsMessage, kMaxSystems).c_str());
    return -1;
}

// Registers a system whose interest follows component classes: its bit goes into the class tables,
// and a slot picks it up through AddInterestForComponent or RecomputeInterest. Slots are not
// visited here, so one filled earlier gains the bit only when one of those two runs for it.
int TransformChangeDispatch::RegisterSystemForType(const TypeRecord* type, uint32_t interestFlags)
{
    int index = RegisterSystem(interestFlags);
    if (index == -1)
        return -1;
    uint64_t bit = SystemBit(index);
    m_PerClassSystems |= bit;
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    // The class itself even when abstract; derived classes only when they can have objects.
    types.push_back(type);
    FindAllDerivedTypes(type, types, true);
    for (size_t i = 0; i < types.size(); ++i)
    {
        // The class tables are keyed by runtime type index, so a type without a valid one has no
        // entry to mark.
        if (!types[i]->HasValidRuntimeTypeIndex())
            continue;
        AddClassMaskBit(types[i]->runtimeTypeIndex, bit);
    }
    return index;
}

// Takes the index by reference and sets it to -1, which makes a second call with the same variable
// do nothing.
void TransformChangeDispatch::UnregisterSystem(int& systemIndex)
{
    if (systemIndex == -1)
        return;
    uint64_t bit = SystemBit(systemIndex);
    m_UsedSystems &= ~bit;
    systemIndex = -1;
    // Only RegisterSystemForType puts bits into the class tables, so they are swept only for such
    // systems. Map entries stay behind with the bit cleared, so the map does not become empty
    // again.
    if ((m_PerClassSystems & bit) != 0)
    {
        for (auto& entry : m_ClassMap)
            entry.value &= ~bit;
        for (uint64_t& mask : m_ClassMasksByTypeIndex)
            mask &= ~bit;
        m_PerClassSystems &= ~bit;
    }
    for (uint64_t& mask : m_InterestKindMasks)
        mask &= ~bit;
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy* hierarchy, int32_t slot, int systemIndex, bool interested)
{
    // Registration changes only the dispatcher's masks, while a hierarchy carries its own copies;
    // they are brought up to date here, before the slot starts or stops listening.
    hierarchy->m_PositionInterest = m_InterestKindMasks[0];
    hierarchy->m_RotationInterest = m_InterestKindMasks[1];
    hierarchy->m_ScaleInterest = m_InterestKindMasks[2];
    uint64_t bit = SystemBit(systemIndex);
    if (interested)
    {
        hierarchy->m_InterestMasks[slot] |= bit;
    }
    else
    {
        hierarchy->m_InterestMasks[slot] &= ~bit;
        // Drops a change still waiting for this system, so it is not reported once interest has
        // ended. The hierarchy's summary mask may keep the bit; the next pass then finds no slot
        // for it and clears it.
        hierarchy->m_ChangedMasks[slot] &= ~bit;
    }
}

bool TransformChangeDispatch::GetSystemInterested(const TransformHierarchy* hierarchy, int32_t slot, int systemIndex) const
{
    return (hierarchy->m_InterestMasks[slot] & SystemBit(systemIndex)) != 0;
}

// Merges the hierarchy's pending systems into the dispatcher's summary, which
// ForEachChangedTransform uses for its early exit, then queues the hierarchy at most once.
void TransformChangeDispatch::PushHierarchy(TransformHierarchy* hierarchy)
{
    m_ChangedSystems |= hierarchy->m_ChangedSystems;
    // An index of -1 means not queued; any other value, including the -2 set during a pass,
    // prevents a second entry. A hierarchy whose only pending bit is the transform-changed one is
    // not queued.
    if (hierarchy->m_QueueIndex != -1 || (hierarchy->m_ChangedSystems & ~m_TransformChangedBit) == 0)
        return;
    hierarchy->m_QueueIndex = static_cast<int32_t>(m_QueuedHierarchies.size());
    m_QueuedHierarchies.push_back(hierarchy);
}

// Removes in constant time by moving the last entry into the gap, so queue order is not kept:
// removing A from A, B, C leaves C, B.
void TransformChangeDispatch::RemoveFromQueue(TransformHierarchy* hierarchy)
{
    int32_t index = hierarchy->m_QueueIndex;
    // Checks that the entry really is this hierarchy, so an index of -1, -2 or one that no longer
    // matches leaves the queue alone.
    if (index < 0 || static_cast<size_t>(index) >= m_QueuedHierarchies.size() || m_QueuedHierarchies[index] != hierarchy)
        return;
    TransformHierarchy* last = m_QueuedHierarchies.back();
    m_QueuedHierarchies[index] = last;
    last->m_QueueIndex = index;
    m_QueuedHierarchies.pop_back();
    // Must come after the write to last->m_QueueIndex: when the hierarchy is itself the last
    // entry, both writes hit the same field and -1 has to win.
    hierarchy->m_QueueIndex = -1;
}

// Reads the flat table when it reaches the index and falls back to the map for indices the table
// does not cover. A class without systems gives 0.
uint64_t TransformChangeDispatch::ClassMaskOf(uint32_t runtimeTypeIndex) const
{
    if (runtimeTypeIndex < m_ClassMasksByTypeIndex.size())
        return m_ClassMasksByTypeIndex[runtimeTypeIndex];
    auto* slot = m_ClassMap.Find(runtimeTypeIndex);
    return slot != nullptr ? slot->value : 0;
}

void TransformChangeDispatch::AddClassMaskBit(uint32_t runtimeTypeIndex, uint64_t bit)
{
    // The map is the full record and the table a faster copy of it, so the map is updated first
    // and the table filled from it.
    auto* slot = m_ClassMap.Insert(runtimeTypeIndex);
    if (slot == nullptr)
        return;
    slot->value |= bit;
    // Type indices are dense and few: the table grows to the largest one met, its new places
    // filled from the map (an earlier growth may have failed), and stays as it is if it cannot.
    constexpr uint32_t kMostTableIndices = 1u << 16;
    const size_t known = m_ClassMasksByTypeIndex.size();
    if (runtimeTypeIndex >= known && runtimeTypeIndex < kMostTableIndices)
    {
        m_ClassMasksByTypeIndex.resize_initialized(size_t(runtimeTypeIndex) + 1, 0);
        if (m_ClassMasksByTypeIndex.size() != size_t(runtimeTypeIndex) + 1)
        {
            // Growth failed: going back to the old size keeps every table place filled, and
            // ClassMaskOf finds this class in the map instead.
            m_ClassMasksByTypeIndex.resize_initialized(known, 0);
            return;
        }
        // With a table of 3 places and type index 7, the table grows to 8 and places 3 to 7 are
        // read from the map. Place 7 already includes the new bit because the map was written
        // above.
        for (size_t index = known; index < m_ClassMasksByTypeIndex.size(); ++index)
        {
            auto* entry = m_ClassMap.Find(uint32_t(index));
            m_ClassMasksByTypeIndex[index] = entry != nullptr ? entry->value : 0;
        }
        return;
    }
    if (runtimeTypeIndex < known)
        m_ClassMasksByTypeIndex[runtimeTypeIndex] |= bit;
}

uint64_t TransformChangeDispatch::GetClassMask(uint32_t runtimeTypeIndex) const
{
    return ClassMaskOf(runtimeTypeIndex);
}

void TransformChangeDispatch::AddInterestForComponent(TransformHierarchy* hierarchy, int32_t slot, const TypeRecord* componentType)
{
    if (auto* entry = m_ClassMap.Find(componentType->runtimeTypeIndex))
        hierarchy->m_InterestMasks[slot] |= entry->value;
}

// The bits cannot simply be cleared, since another component on the same game object may need the
// same system; the whole slot is gathered again. A class without a map entry contributed nothing
// and is skipped.
void TransformChangeDispatch::RemoveInterestForComponent(TransformHierarchy* hierarchy, int32_t slot, const TypeRecord* componentType)
{
    if (m_ClassMap.Find(componentType->runtimeTypeIndex) != nullptr)
        RecomputeInterest(hierarchy, slot);
}

// Keeps the bits set for single slots and rebuilds those that come from classes. With interest
// 0111 and per-class systems 0110, only 0001 survives before the classes are added back. A
// component still listed on the game object at this moment counts.
void TransformChangeDispatch::RecomputeInterest(TransformHierarchy* hierarchy, int32_t slot)
{
    uint64_t interest = hierarchy->m_InterestMasks[slot] & ~m_PerClassSystems;
    // No class has systems: nothing to gather, and the game object need not be touched.
    if (m_ClassMap.empty())
    {
        hierarchy->m_InterestMasks[slot] = interest;
        return;
    }
    const Transform* transform = hierarchy->m_Transforms[slot];
    const GameObject* gameObject = transform->GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        const dynamic_array<GameObject::ComponentPair>& components = gameObject->GetComponents();
        for (size_t i = 0; i < components.size(); ++i)
            interest |= ClassMaskOf(components[i].runtimeTypeIndex);
    }
    else
    {
        // Without a game object there is no component list, so the transform's own class is the
        // only source of interest.
        interest |= ClassMaskOf(transform->GetRuntimeTypeIndex());
    }
    hierarchy->m_InterestMasks[slot] = interest;
}

// ---------------------------------------------------------------------------------------------
// The collection pass

struct TransformChangeDispatch::JobData
{
    // Shared by all jobs of one pass. Each job writes only its own entry in ranges and its own
    // stretch of the queue, so the jobs need no lock between them.
    uint64_t systems;
    TransformHierarchy** queue;
    TransformChangeBatchCallback callback;
    void* userData;
    TransformChangeCompletionCallback completion;
    uint64_t transformChangedBit;
    int32_t jobCount;
    BlockRange* ranges;
};

namespace
{
    // A job receives a single pointer, so each gets its own argument that pairs the shared data
    // with its index.
    struct DispatchJobArgument
    {
        TransformChangeDispatch::JobData* data;
        int32_t jobIndex;
    };

    void DispatchJob(void* userData)
    {
        DispatchJobArgument* argument = static_cast<DispatchJobArgument*>(userData);
        TransformChangeDispatch::ProcessQueueRange(argument->data, argument->jobIndex);
    }
}

// Delivers the pending changes of one stretch of the queue in batches, which may mix several
// hierarchies, and packs the hierarchies that still have work for other systems at the front of
// that stretch.
void TransformChangeDispatch::ProcessQueueRange(JobData* data, int jobIndex)
{
    BlockRange& range = data->ranges[jobIndex];
    const uint64_t systems = data->systems;
    TransformHierarchyRef refs[kBatchSize];
    uint64_t bits[kBatchSize];
    int batchCount = 0;
    int kept = 0;
    for (int32_t i = range.startIndex, end = range.startIndex + range.rangeSize; i < end; ++i)
    {
        TransformHierarchy* hierarchy = data->queue[i];
        // The transform-changed bit alone neither starts a walk here nor keeps a hierarchy in the
        // queue.
        uint64_t remaining = hierarchy->m_ChangedSystems & ~data->transformChangedBit;
        if ((remaining & systems) != 0)
        {
            uint64_t* changedMasks = hierarchy->m_ChangedMasks;
            const int32_t* next = hierarchy->m_NextIndices;
            int32_t slot = 0;
            // Follows the next links from slot 0, the root; the root's count, which includes the
            // root itself, ends the walk.
            for (uint32_t k = 0, n = hierarchy->m_DeepChildCounts[0]; k < n; ++k, slot = next[slot])
            {
                uint64_t changed = changedMasks[slot] & systems;
                if (changed == 0)
                    continue;
                // Clears the requested bits before reporting, so each change is delivered once;
                // bits of systems not asked for stay for their own pass.
                changedMasks[slot] &= ~systems;
                refs[batchCount] = TransformHierarchyRef{hierarchy, slot};
                bits[batchCount] = changed;
                if (++batchCount == kBatchSize)
                {
                    // The batch arrays are on this job's stack and are filled again after the
                    // call, so the callback must use or copy them before it returns.
                    data->callback(data->userData, jobIndex, refs, bits, batchCount);
                    batchCount = 0;
                }
            }
            remaining &= ~systems;
            hierarchy->m_ChangedSystems = remaining;
        }
        if (remaining != 0)
        {
            // The final place is not known until all jobs are done, so -2 marks the hierarchy as
            // queued without a usable index.
            hierarchy->m_QueueIndex = -2;
            // Writing never overtakes reading, because kept grows by at most one per entry read.
            // For a range starting at 4 with 3 entries, where the first and third stay, they end
            // at places 4 and 5.
            data->queue[range.startIndex + kept++] = hierarchy;
        }
        else
        {
            hierarchy->m_QueueIndex = -1;
        }
    }
    if (batchCount != 0)
        data->callback(data->userData, jobIndex, refs, bits, batchCount);
    // From here on the range size means how many hierarchies were kept, which the gap closing in
    // ForEachChangedTransform relies on.
    range.rangeSize = kept;
}

// Runs the callback over every queued hierarchy with changes for the given systems and returns
// only when all jobs have finished. The callback may run on several workers at once, and the
// completion, if given, is called on every way out.
void TransformChangeDispatch::ForEachChangedTransform(uint64_t systems, TransformChangeBatchCallback callback, void* userData, TransformChangeCompletionCallback completion)
{
    const int queued = static_cast<int>(m_QueuedHierarchies.size());
    if ((m_ChangedSystems & systems) == 0 || queued == 0)
    {
        if (completion != nullptr)
            completion(userData);
        return;
    }

    BlockRange planned[kMaxJobs];
    const int jobCount = SplitIntoJobRanges(planned, queued, 1);

    JobData* data = nullptr;
    JobFence* fences = nullptr;
    DispatchJobArgument* arguments = nullptr;
    // All working data sits in one block that starts with data, so the single free at the end also
    // releases the ranges, fences and arguments.
    SingleBlockAllocator plan;
    plan.Reserve(&data, 1);
    plan.Reserve(offsetof(JobData, ranges), 0, sizeof(BlockRange), jobCount, alignof(BlockRange));
    plan.Reserve(&fences, jobCount);
    plan.Reserve(&arguments, jobCount);
    // Without memory nothing is delivered, but no mask has been touched yet, so the changes stay
    // queued for a later pass.
    if (!plan.Commit(kMemTempJobAlloc))
    {
        if (completion != nullptr)
            completion(userData);
        return;
    }
    data->systems = systems;
    data->queue = m_QueuedHierarchies.data();
    data->callback = callback;
    data->userData = userData;
    data->completion = completion;
    data->transformChangedBit = m_TransformChangedBit;
    data->jobCount = jobCount;
    for (int i = 0; i < jobCount; ++i)
    {
        data->ranges[i] = planned[i];
        ClearJobFence(fences[i]);
        arguments[i].data = data;
        arguments[i].jobIndex = i;
    }

    // Changes and structural steps are refused while the jobs own the queued hierarchies.
    TransformChecks::g_DispatchPassInProgress.store(true, std::memory_order_relaxed);
    if (HasJobQueue())
    {
        JobBatch batch(kJobBatchNoDefaultDependency, kJobBatchNeverKick);
        for (int i = 0; i < jobCount; ++i)
            batch.ScheduleJob(fences[i], DispatchJob, &arguments[i], JobFence());
        batch.KickJobs();
        // The bits can go while the jobs run, because ProcessQueueRange changes the masks of the
        // hierarchies and not this summary.
        m_ChangedSystems &= ~systems;
        // Every fence must be passed before going on: the jobs read their arguments from the
        // block, and the code below reads the sizes they write.
        for (int i = jobCount - 1; i >= 0; --i)
            WaitForJobFence(fences[i]);
    }
    else
    {
        // Without workers the single job runs here.
        for (int i = 0; i < jobCount; ++i)
            ProcessQueueRange(data, i);
        m_ChangedSystems &= ~systems;
    }
    TransformChecks::g_DispatchPassInProgress.store(false, std::memory_order_relaxed);

    // Close the gaps the jobs left: hierarchies from the ends of later ranges move forward.
    TransformHierarchy** queue = m_QueuedHierarchies.data();
    BlockRange* ranges = data->ranges;
    // Example with ranges starting at 0 and 4: the first keeps 2 of 4 and the second keeps places
    // 4 to 6. Places 2 and 3 are filled from 6 and 5, leaving five entries in a row. Queue order
    // is not preserved.
    for (int i = 0; i < jobCount - 1; ++i)
    {
        while (ranges[i].startIndex + ranges[i].rangeSize < ranges[i + 1].startIndex)
        {
            int stolen = StealIndexFromBlockRanges(ranges, jobCount, i);
            if (stolen == -1)
                break;
            queue[ranges[i].startIndex + ranges[i].rangeSize] = queue[stolen];
            ++ranges[i].rangeSize;
        }
    }
    const int end = GetBlockRangesEnd(ranges, jobCount);
    m_QueuedHierarchies.resize_uninitialized(static_cast<size_t>(end));
    // Replaces the -2 marks with real places, so PushHierarchy and RemoveFromQueue work on these
    // hierarchies again.
    for (int i = 0; i < end; ++i)
        m_QueuedHierarchies[i]->m_QueueIndex = i;

    // Called after the queue is whole and the pass flag is down, so the completion does not see
    // the half-packed state.
    if (completion != nullptr)
        completion(userData);
    KAVRI_FREE(kMemTempJobAlloc, data);
}

namespace
{
    // Counts batches, not transforms, which is enough for ConsumeChanges to tell whether there
    // were any. The counter is atomic because several jobs may call this at once.
    void CountBatch(void* userData, int, const TransformHierarchyRef*, const uint64_t*, int)
    {
        static_cast<std::atomic<int>*>(userData)->fetch_add(1, std::memory_order_relaxed);
    }

    struct ChangedCollector
    {
        // The next free place in refs and masks, shared by all jobs.
        std::atomic<int> count;
        TransformHierarchyRef* refs;
        uint64_t* masks;
    };

    void CollectBatch(void* userData, int, const TransformHierarchyRef* refs, const uint64_t* bits, int count)
    {
        ChangedCollector* collector = static_cast<ChangedCollector*>(userData);
        // Reserves a stretch for this batch alone, so jobs write side by side without a lock.
        // Batches of 5 and 3 get places 0 to 4 and 5 to 7 if the larger comes first; the order
        // between jobs can differ from run to run.
        int start = collector->count.fetch_add(count, std::memory_order_relaxed);
        for (int i = 0; i < count; ++i)
        {
            collector->refs[start + i] = refs[i];
            if (collector->masks != nullptr)
                collector->masks[start + i] = bits[i];
        }
    }
}

// Discards the pending changes of the given systems and tells whether any transform had one.
bool TransformChangeDispatch::ConsumeChanges(uint64_t systems)
{
    std::atomic<int> batches{0};
    ForEachChangedTransform(systems, CountBatch, &batches, nullptr);
    return batches.load(std::memory_order_relaxed) > 0;
}

int TransformChangeDispatch::GetChangedTransforms(int systemIndex, dynamic_array<TransformHierarchyRef>& out)
{
    return CollectChanged(SystemBit(systemIndex), out, nullptr);
}

int TransformChangeDispatch::GetChangedTransformsAndMasks(uint64_t systems, dynamic_array<TransformHierarchyRef>& outRefs, dynamic_array<uint64_t>& outMasks)
{
    return CollectChanged(systems, outRefs, &outMasks);
}

int TransformChangeDispatch::CollectChanged(uint64_t systems, dynamic_array<TransformHierarchyRef>& outRefs, dynamic_array<uint64_t>* outMasks)
{
    // Room for every used slot of every hierarchy that may deliver, so the jobs never grow it.
    size_t room = 0;
    // An upper bound rather than the real count: two matching hierarchies of 10 and 4 slots
    // reserve 14 places even if only 3 slots changed, and the lists are cut to 3 afterwards.
    for (size_t i = 0; i < m_QueuedHierarchies.size(); ++i)
    {
        if ((m_QueuedHierarchies[i]->m_ChangedSystems & systems) != 0)
            room += m_QueuedHierarchies[i]->m_DeepChildCounts[0];
    }
    outRefs.resize_uninitialized(room);
    if (outMasks != nullptr)
        outMasks->resize_uninitialized(room);
    ChangedCollector collector;
    collector.count.store(0, std::memory_order_relaxed);
    collector.refs = outRefs.data();
    collector.masks = outMasks != nullptr ? outMasks->data() : nullptr;
    ForEachChangedTransform(systems, CollectBatch, &collector, nullptr);
    // The pass has waited for its jobs, so the count is final here. If it delivered nothing, the
    // count is 0 and the output lists end up empty.
    int count = collector.count.load(std::memory_order_relaxed);
    outRefs.resize_uninitialized(static_cast<size_t>(count));
    if (outMasks != nullptr)
        outMasks->resize_uninitialized(static_cast<size_t>(count));
    return count;
}

// ---------------------------------------------------------------------------------------------
// Structural events

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch()
    : m_UsedSystems(0)
    , m_Systems{}
{
}

// Finds the lowest registered index above the given one, or kMaxSystems when there is none. With
// systems 1 and 3 in use, starting from -1 gives 1, then 3, then kMaxSystems.
int TransformHierarchyChangeDispatch::NextUsedSystem(int after) const
{
    // Read afresh at every step: a callback may register or unregister systems, and the walk then
    // sees the table as a plain walk over every index would.
    const uint32_t later = after + 1 < kMaxSystems ? m_UsedSystems & ~((1u << (after + 1)) - 1u) : 0;
    // The zero test is needed because __builtin_ctz has no defined result for 0.
    return later != 0 ? __builtin_ctz(later) : kMaxSystems;
}

// A non-null callback is what marks an entry as taken, so the callback passed in must not be null;
// m_UsedSystems repeats the same fact as bits for the walk.
int TransformHierarchyChangeDispatch::RegisterSystem(uint32_t interestFlags, TransformHierarchyChangeCallback callback)
{
    for (int index = 0; index < kMaxSystems; ++index)
    {
        if (m_Systems[index].callback != nullptr)
            continue;
        m_Systems[index].interestFlags = interestFlags;
        m_Systems[index].callback = callback;
        m_UsedSystems |= 1u << index;
        return index;
    }
    ErrorString(kTooManyHierarchyChangeSystemsMessage);
    return -1;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int& index)
{
    if (index == -1)
        return;
    if (index >= 0 && index < kMaxSystems)
    {
        m_UsedSystems &= ~(1u << index);
        m_Systems[index].interestFlags = 0;
        m_Systems[index].callback = nullptr;
    }
    index = -1;
}

bool TransformHierarchyChangeDispatch::IsRegistered(int index) const
{
    if (index < 0 || index >= kMaxSystems)
        return false;
    return m_Systems[index].callback != nullptr;
}

// The index is shifted without a check, so it must be one that RegisterSystem returned, not the -1
// of a failed or ended registration.
void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy* hierarchy, int32_t slot, int index, bool interested)
{
    if (interested)
        hierarchy->m_HierarchyChangeInterest[slot] |= 1u << index;
    else
        hierarchy->m_HierarchyChangeInterest[slot] &= ~(1u << index);
}

bool TransformHierarchyChangeDispatch::GetSystemInterested(const TransformHierarchy* hierarchy, int32_t slot, int index) const
{
    return (hierarchy->m_HierarchyChangeInterest[slot] & (1u << index)) != 0;
}

namespace
{
    // Up to 1,996 bytes of references live on the stack; larger collections use TempAlloc.
    constexpr int kStackRefCount = 1996 / sizeof(TransformHierarchyRef);

    // Must not be copied, since m_Refs may point into the object's own m_Stack.
    class RefScratch
    {
    public:
        explicit RefScratch(uint32_t count)
            : m_Refs(m_Stack), m_Heap(false)
        {
            if (count > static_cast<uint32_t>(kStackRefCount))
            {
                m_Refs = static_cast<TransformHierarchyRef*>(KAVRI_MALLOC(kMemTempAlloc, count * sizeof(TransformHierarchyRef)));
                // If the allocation fails, Get returns null and the destructor has nothing to
                // free, so callers test the pointer before writing.
                m_Heap = m_Refs != nullptr;
            }
        }
        ~RefScratch()
        {
            if (m_Heap)
                KAVRI_FREE(kMemTempAlloc, m_Refs);
        }
        TransformHierarchyRef* Get() const { return m_Refs; }

    private:
        TransformHierarchyRef m_Stack[kStackRefCount];
        TransformHierarchyRef* m_Refs;
        bool m_Heap;
    };
}

// Tells each system that listens for this kind of event about the interested slots among the given
// slot and its descendants, in one synchronous call per system. The references live in scratch
// memory and are valid only during that call.
void TransformHierarchyChangeDispatch::NotifySubtree(TransformHierarchy* hierarchy, int32_t slot, uint32_t kind)
{
    // Read once before the first callback, so the walks below depend on callbacks leaving the
    // links and size of this subtree unchanged.
    const uint32_t count = hierarchy->m_DeepChildCounts[slot];
    for (int index = NextUsedSystem(-1); index < kMaxSystems; index = NextUsedSystem(index))
    {
        const SystemEntry& entry = m_Systems[index];
        if (entry.callback == nullptr || (entry.interestFlags & kind) == 0)
            continue;
        RefScratch scratch(count);
        TransformHierarchyRef* refs = scratch.Get();
        if (refs == nullptr)
            return;
        const uint32_t bit = 1u << index;
        int32_t collected = 0;
        int32_t s = slot;
        for (uint32_t i = 0; i < count; ++i, s = hierarchy->m_NextIndices[s])
        {
            if ((hierarchy->m_HierarchyChangeInterest[s] & bit) != 0)
                refs[collected++] = TransformHierarchyRef{hierarchy, s};
        }
        // A system with no interested slot in the subtree is not called, so a callback can count
        // on at least one reference.
        if (collected != 0)
            entry.callback(refs, collected);
    }
}

// The upward counterpart of NotifySubtree: references run from the slot itself to the root,
// nearest first.
void TransformHierarchyChangeDispatch::NotifyAncestors(TransformHierarchy* hierarchy, int32_t slot, uint32_t kind)
{
    // Sizes the scratch memory for the worst case, where every slot on the way up is interested.
    // Slot 5 under slot 2 under root 0 gives 3.
    uint32_t depth = 0;
    for (int32_t s = slot; s != -1; s = hierarchy->m_ParentIndices[s])
        ++depth;
    for (int index = NextUsedSystem(-1); index < kMaxSystems; index = NextUsedSystem(index))
    {
        const SystemEntry& entry = m_Systems[index];
        if (entry.callback == nullptr || (entry.interestFlags & kind) == 0)
            continue;
        RefScratch scratch(depth);
        TransformHierarchyRef* refs = scratch.Get();
        if (refs == nullptr)
            return;
        const uint32_t bit = 1u << index;
        int32_t collected = 0;
        for (int32_t s = slot; s != -1; s = hierarchy->m_ParentIndices[s])
        {
            if ((hierarchy->m_HierarchyChangeInterest[s] & bit) != 0)
                refs[collected++] = TransformHierarchyRef{hierarchy, s};
        }
        if (collected != 0)
            entry.callback(refs, collected);
    }
}
