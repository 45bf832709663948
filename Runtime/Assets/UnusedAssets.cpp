// The collection of unused assets: the table of live objects, the roots, the marking of what they
// reach (directly for the common classes, through the reference walk otherwise), the deletion of
// the rest in batches without telling the persistent store, and the console report.
#include "Runtime/Assets/UnusedAssets.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Settings/CallbackLists.h"

#include <atomic>

namespace
{
    // One 32-bit word holds the type index in bits 0 to 28 and the three flags in bits 29 to 31.
    // FindLiveObjects masks the index with this value, so that an index can never spill into the
    // flags.
    constexpr uint32_t kEntryTypeIndexMask = 0x1FFFFFFFu;
    constexpr uint32_t kEntryMarked = 1u << 29;
    constexpr uint32_t kEntryPersistent = 1u << 30;
    constexpr uint32_t kEntryKept = 1u << 31;
    // Managers of slots 24 and up belong to scenes; the scene manager's callback marks them.
    constexpr int kGlobalManagerSlotCount = 24;

    struct ObjectEntry
    {
        // Not owned. The pointer is good until DeleteObjects starts deleting.
        Object* object;
        uint32_t bits;

        uint32_t TypeIndex() const { return bits & kEntryTypeIndexMask; }
    };
}

// The state of one collection, living on the stack of UnloadUnusedAssets. Both roots and idToEntry
// hold positions in entries, so once the mapping is made entries must not grow, shrink or change
// order until the marking is over.
struct ObjectTableContext
{
    dynamic_array<ObjectEntry> entries{kMemTempAlloc};
    dynamic_array<int32_t> roots{kMemDynamicArray};
    std::atomic<int> rootCounter{0};
    HashMap<int32_t, int32_t> idToEntry{kMemTempAlloc};
    bool includeManagedObjects = false;
};

ReachabilityState::ReachabilityState(ObjectTableContext* tableContext)
    : livenessHandle(nullptr)
    , context(tableContext)
    , toScan(kMemDynamicArray)
{
}

namespace
{
    const ManagedLivenessProvider* s_Managed = nullptr;
    std::atomic<CollectKeptInstanceIDsProvider> s_CollectKept{nullptr};
    NoScanClassSet s_NoScanClassSet;
    // The one family whose objects hold no references.
    const TypeRecord* const kNoScanFamily = &kTypeRecordMesh;

    // Derived classes do not match, so they fall through to the general walk instead of the
    // shortcuts for the common classes. A class that has not been numbered matches no entry.
    bool IsExactly(const ObjectEntry& entry, const TypeRecord& type)
    {
        return type.HasValidRuntimeTypeIndex() && entry.TypeIndex() == type.runtimeTypeIndex;
    }

    // Three conditions have to hold: the caller asked for managed objects, the function table is
    // installed, and a runtime is bound. If one fails, MarkObjects leaves the liveness handle null
    // and the scan runs on engine references alone.
    bool HasManaged(bool included)
    {
        return included && s_Managed != nullptr && IsManagedRuntimeBound();
    }

    // Every reference the walk visits is marked and handed back unchanged.
    class ReachabilityPPtrFunctor : public GenerateIDFunctor
    {
    public:
        explicit ReachabilityPPtrFunctor(ReachabilityState* state) : m_State(state) {}
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            MarkInstanceIDReachable(instanceID, m_State);
            // The remap transfer writes the returned id back into the reference it came from, so
            // returning another value would change the object being scanned.
            return instanceID;
        }

    private:
        ReachabilityState* m_State;
    };

    // The general way to find references: the object's own transfer code runs with a functor that
    // marks instead of remapping. The marked objects are queued on state->toScan and not scanned
    // here, so the walk does not recurse from object to object.
    void WalkReferences(Object& object, ReachabilityState* state)
    {
        ReachabilityPPtrFunctor functor(state);
        PPtrRemapTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(&functor);
        object.VirtualTransfer(transfer);
    }

    inline int32_t IDOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

    // A persistent component reports its game object.
    void MarkComponentReferences(const ObjectEntry& entry, ReachabilityState* state)
    {
        if ((entry.bits & kEntryPersistent) != 0)
            MarkInstanceIDReachable(IDOf(static_cast<Component*>(entry.object)->GetGameObjectPtr()), state);
    }

    // The script's fields are read through the runtime's read-only pass: the remap transfer
    // would write every reference back, turning wrappers of unloaded objects into null and
    // making objects for null fields in the middle of the collection. The references held in
    // native values behind managed objects (a style's textures and font) are seen only there.
    void ScanScriptComponent(const ObjectEntry& entry, ReachabilityState* state)
    {
        Object* behaviour = entry.object;
        MarkComponentReferences(entry, state);
        // The script asset is marked separately, because it is not among the field references
        // collected below.
        if (s_Managed->GetScriptInstanceID != nullptr)
            MarkInstanceIDReachable(s_Managed->GetScriptInstanceID(behaviour), state);
        if (s_Managed->CollectManagedReferences != nullptr)
        {
            ReachabilityPPtrFunctor functor(state);
            s_Managed->CollectManagedReferences(behaviour, functor);
        }
        // Without a liveness calculation the component is finished here. Going on would create a
        // managed object for it, with nothing to hand that object to.
        if (state->livenessHandle == nullptr)
            return;
        // The managed object is the starting point for the runtime's own walk. What that walk
        // reaches comes back through ReportReachableManagedObjects and ends up on toScan like any
        // other mark.
        void* wrapper = s_Managed->GetOrCreateScriptingWrapper != nullptr ? s_Managed->GetOrCreateScriptingWrapper(behaviour) : nullptr;
        if (wrapper != nullptr)
            LivenessCalculationFromRoot(static_cast<MonoObject*>(wrapper), state->livenessHandle);
    }

    void DrainToScan(ReachabilityState* state)
    {
        // Scanning an entry may push more entries, so the index is copied and popped before the
        // scan. The loop ends because an entry is pushed only when its mark bit changes from clear
        // to set, which happens at most once in a collection.
        while (!state->toScan.empty())
        {
            const int32_t entry = state->toScan.back();
            state->toScan.pop_back();
            ScanObjectReferences(state, entry);
        }
    }

    // Markers elsewhere reach the collection through the store's report seam.
    void MarkThroughSeam(int32_t instanceID, void* state)
    {
        MarkInstanceIDReachable(instanceID, static_cast<ReachabilityState*>(state));
    }

    // Used during classification, before idToEntry exists, so it works on the position directly. A
    // root of a no-scan class is marked, which saves it from deletion, but stays out of the root
    // list because there is nothing to follow from it.
    void MakeRoot(ObjectTableContext& context, int32_t index)
    {
        ObjectEntry& entry = context.entries[index];
        entry.bits |= kEntryMarked;
        if (!GetNoScanClassSet().Contains(entry.TypeIndex()))
            context.roots.push_back(index);
    }

    enum Classification
    {
        kRemoveEntry,
        kRootEntry,
        kCandidateEntry,
    };

    Classification Classify(const ObjectEntry& entry)
    {
        const bool persistent = (entry.bits & kEntryPersistent) != 0;
        Object& object = *entry.object;
        // Removed entries are neither marked nor deleted. Scene game objects and transforms
        // therefore survive without being roots, and a reference to one of them finds no entry and
        // stops there.
        if (!persistent && (IsExactly(entry, kTypeRecordGameObject) || IsExactly(entry, kTypeRecordTransform)))
            return kRemoveEntry;
        const bool scriptComponent = object.IsDerivedFrom(&kTypeRecordMonoBehaviour);
        // A script component in a scene is a root through its game object. One without a game
        // object is not: it goes on to the hide-flag test and is otherwise a candidate, so
        // something must refer to it.
        if (!persistent && scriptComponent && static_cast<Component&>(object).GetGameObjectPtr() != nullptr)
            return kRootEntry;
        // Other scene components, such as renderers, are roots whether attached or not. Persistent
        // components get past this test and have to be reached like assets.
        if (!persistent && !scriptComponent && object.IsDerivedFrom(&kTypeRecordComponent))
            return kRootEntry;
        const bool unattachedScriptComponent = !persistent && scriptComponent;
        // Bundles leave the table whether persistent or not, so a collection never deletes them.
        // The objects they keep are reported separately by the provider that MarkObjects calls.
        if (!unattachedScriptComponent && object.IsDerivedFrom(&kTypeRecordAssetBundle))
            return kRemoveEntry;
        if ((entry.bits & kEntryKept) != 0)
            return kRootEntry;
        return kCandidateEntry;
    }

    double Milliseconds(int64_t fromMicroseconds, int64_t toMicroseconds)
    {
        return double(toMicroseconds - fromMicroseconds) / 1000.0;
    }

    // The liveness calculation takes two world callbacks. This empty function is passed for both,
    // so the calculation stops and starts nothing through them.
    void StopOrStartWorld() {}

    void ReportReachableManagedObjects(MonoObject** managedObjects, int count, void* state)
    {
        MarkManagedObjectsReachable(reinterpret_cast<void**>(managedObjects), count, state);
    }

    // Resolves the ids without loading and deletes what is still there, one batch under the
    // object mutex at a time. Each id is resolved right before its deletion, so that an object
    // whose clean-up deletes another of the batch leaves no stale pointer behind.
    void UnloadObjectsInBatches(const dynamic_array<int32_t>& instanceIDs)
    {
        InstanceIDMap* map = GetInstanceIDMap();
        if (map == nullptr)
            return;
        // With a batch size of 256, 600 ids are handled as 0 to 255, 256 to 511 and 512 to 599.
        // The mutex is released between batches, so other threads wait for one batch at most and
        // not for the whole deletion.
        for (size_t first = 0; first < instanceIDs.size(); first += kUnloadBatchSize)
        {
            const size_t last = first + kUnloadBatchSize < instanceIDs.size() ? first + kUnloadBatchSize : instanceIDs.size();
            LockObjectMutex();
            for (size_t i = first; i < last; ++i)
            {
                InstanceIDMap::Slot* slot = map->Find(instanceIDs[i]);
                if (slot != nullptr && slot->value != nullptr)
                    DeleteObjectUnlocked(slot->value);
            }
            UnlockObjectMutex();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The no-scan set

void NoScanClassSet::Fill(const TypeRecord* family)
{
    if (family == nullptr || !family->HasValidRuntimeTypeIndex())
        return;
    // The sum is made in 64 bits so that it cannot wrap. The count includes the class itself:
    // index 1020 with a count of 10 gives an end of 1030, and the second loop condition clips the
    // fill to 1020 through 1023.
    const uint64_t first = family->runtimeTypeIndex;
    const uint64_t end = first + family->descendantCount;
    for (uint64_t index = first; index < end && index < kBitCount; ++index)
        m_Bits[index / 32] |= 1u << (index % 32);
}

void NoScanClassSet::Clear()
{
    for (uint32_t& word : m_Bits)
        word = 0;
}

bool NoScanClassSet::Contains(uint32_t runtimeTypeIndex) const
{
    if (runtimeTypeIndex >= kBitCount)
        return false;
    // Index 33 is bit 1 of word 1. The shift binds tighter than the mask, so the wanted bit is
    // moved down first and then isolated.
    return (m_Bits[runtimeTypeIndex / 32] >> (runtimeTypeIndex % 32) & 1u) != 0;
}

NoScanClassSet& GetNoScanClassSet()
{
    return s_NoScanClassSet;
}

void RefreshNoScanClassSet()
{
    s_NoScanClassSet.Clear();
    s_NoScanClassSet.Fill(kNoScanFamily);
}

// ---------------------------------------------------------------------------------------------
// Seams

void SetCollectKeptInstanceIDsProvider(CollectKeptInstanceIDsProvider function)
{
    // The release store pairs with the acquire load in MarkObjects, so a collection that sees the
    // function also sees what was written before it was installed.
    s_CollectKept.store(function, std::memory_order_release);
}

void SetManagedLivenessProvider(const ManagedLivenessProvider* functions)
{
    // The pointer is kept, not a copy of the table, so the table must stay alive until another one
    // or null is installed.
    s_Managed = functions;
}

void MarkManagedObjectsReachable(void** managedObjects, int count, void* state)
{
    if (s_Managed == nullptr || s_Managed->GetInstanceIDOfManagedObject == nullptr || managedObjects == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        // A managed object without an engine object may yield id 0, which MarkInstanceIDReachable
        // ignores.
        if (managedObjects[i] != nullptr)
            MarkInstanceIDReachable(s_Managed->GetInstanceIDOfManagedObject(managedObjects[i]), static_cast<ReachabilityState*>(state));
    }
}

// ---------------------------------------------------------------------------------------------
// Marking

void MarkInstanceIDReachable(int32_t instanceID, ReachabilityState* state)
{
    if (instanceID == 0 || state == nullptr || state->context == nullptr)
        return;
    ObjectTableContext& context = *state->context;
    HashMap<int32_t, int32_t>::Slot* slot = context.idToEntry.Find(instanceID);
    // No entry means that the object was a root from the start, was dropped by Classify, or
    // appeared after the table was built. None of these needs a mark.
    if (slot == nullptr)
        return;
    ObjectEntry& entry = context.entries[slot->value];
    if ((entry.bits & kEntryMarked) != 0)
        return;
    // The bit is set before the entry is queued. In a cycle of two materials the second one's
    // reference back to the first finds the bit set and returns, so the marking terminates.
    entry.bits |= kEntryMarked;
    if (!GetNoScanClassSet().Contains(entry.TypeIndex()))
        state->toScan.push_back(slot->value);
}

// Differs from MarkInstanceIDReachable in where the entry goes: the root list, not toScan. It is
// meant for the time before MarkObjects copies the number of roots into rootCounter.
void MarkRootInstanceID(int32_t instanceID, ObjectTableContext* context)
{
    if (instanceID == 0 || context == nullptr)
        return;
    HashMap<int32_t, int32_t>::Slot* slot = context->idToEntry.Find(instanceID);
    if (slot == nullptr)
        return;
    ObjectEntry& entry = context->entries[slot->value];
    if ((entry.bits & kEntryMarked) != 0)
        return;
    entry.bits |= kEntryMarked;
    if (!GetNoScanClassSet().Contains(entry.TypeIndex()))
        context->roots.push_back(slot->value);
}

void ScanObjectReferences(ReachabilityState* state, int32_t entryIndex)
{
    // A copy of the entry, holding the type and flags that choose the route below. The exact-type
    // tests also make the static casts valid.
    const ObjectEntry entry = state->context->entries[entryIndex];
    Object& object = *entry.object;
    if (IsExactly(entry, kTypeRecordGameObject))
    {
        if ((entry.bits & kEntryPersistent) == 0)
            return;
        // The game object keeps its components; each of them keeps the game object in turn.
        static_cast<GameObject&>(object).AddReachableReferences(state);
        return;
    }
    if (IsExactly(entry, kTypeRecordTransform))
    {
        const Transform& transform = static_cast<Transform&>(object);
        MarkComponentReferences(entry, state);
        const dynamic_array<Transform*>& children = transform.GetChildren();
        for (size_t i = 0; i < children.size(); ++i)
            MarkInstanceIDReachable(IDOf(children[i]), state);
        // Marking the parent as well as the children means that reaching one transform of a
        // persistent hierarchy keeps all of it, upwards and downwards.
        MarkInstanceIDReachable(IDOf(transform.GetParent()), state);
        return;
    }
    // The managed route needs a liveness handle or the read-only pass. With neither, a script
    // component falls through to the walk of its stored form, since otherwise its references would
    // go unseen. ScanScriptComponent relies on the null check of s_Managed made here.
    if (IsExactly(entry, kTypeRecordMonoBehaviour) && s_Managed != nullptr && (state->livenessHandle != nullptr || s_Managed->CollectManagedReferences != nullptr))
    {
        ScanScriptComponent(entry, state);
        return;
    }
    WalkReferences(object, state);
}

void CalculateAllObjectReferences()
{
    ErrorString(kCalculateAllObjectReferencesMessage);
}

// ---------------------------------------------------------------------------------------------
// The collection

namespace
{
    // Every live object but the two reserved ids, classified: dropped, a root, or a candidate.
    void FindLiveObjects(InstanceIDMap* map, int startCount, ObjectTableContext& context)
    {
        if (map != nullptr)
        {
            context.entries.reserve(size_t(startCount));
            for (InstanceIDMap::iterator it = map->begin(); it != map->end(); ++it)
            {
                Object* object = it->value;
                // Objects under the two reserved ids never enter the table, so they are neither
                // scanned nor deleted.
                if (object == nullptr || it->key == -1 || it->key == -2)
                    continue;
                uint32_t bits = object->GetRuntimeTypeIndex() & kEntryTypeIndexMask;
                if (object->IsPersistent())
                    bits |= kEntryPersistent;
                if ((object->GetHideFlags() & kHideFlagDontUnloadUnusedAsset) != 0)
                    bits |= kEntryKept;
                context.entries.push_back(ObjectEntry{object, bits});
            }
        }
        for (size_t i = 0; i < context.entries.size();)
        {
            switch (Classify(context.entries[i]))
            {
                // With entries A, B, C and A removed, the table becomes C, B and the index stays
                // at 0. Positions below the index never change, which keeps the root positions
                // recorded by MakeRoot valid.
                case kRemoveEntry:
                    // The last entry takes this place and is classified in turn.
                    context.entries[i] = context.entries.back();
                    context.entries.pop_back();
                    continue;
                case kRootEntry:
                    MakeRoot(context, int32_t(i));
                    break;
                case kCandidateEntry:
                    break;
            }
            ++i;
        }
    }

    // Instance id to entry, for the candidates only: marked entries stay out, so marking them
    // again does nothing.
    void CreateObjectMapping(ObjectTableContext& context)
    {
        for (size_t i = 0; i < context.entries.size(); ++i)
        {
            if ((context.entries[i].bits & kEntryMarked) == 0)
                context.idToEntry.Insert(context.entries[i].object->GetInstanceID())->value = int32_t(i);
        }
    }

    // Marks everything the roots reach: the global managers, the ids kept by their owners, the
    // roots of the table, what the engine event callbacks and the scripting runtime add.
    void MarkObjects(InstanceIDMap* map, int startCount, ObjectTableContext& context)
    {
        // Global managers are ordinary candidates in the table and survive because their slots are
        // marked here. An empty slot is skipped.
        for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
        {
            if (GameManager* manager = GetManagerByIndexOrNull(slot))
                MarkRootInstanceID(manager->GetInstanceID(), &context);
        }
        if (CollectKeptInstanceIDsProvider collectKept = s_CollectKept.load(std::memory_order_acquire))
        {
            dynamic_array<int32_t> kept(kMemTempAlloc);
            collectKept(kept);
            for (size_t i = 0; i < kept.size(); ++i)
                MarkRootInstanceID(kept[i], &context);
        }
        ReachabilityState state(&context);
        state.toScan.reserve(context.entries.size());
        const bool managed = HasManaged(context.includeManagedObjects);
        if (managed)
        {
            void* objectClass = s_Managed->GetObjectClass != nullptr ? s_Managed->GetObjectClass() : nullptr;
            // The number of entries is passed as the maximum count. The address of state goes
            // along as user data, so state must not move or go out of scope before
            // LivenessCalculationEnd.
            state.livenessHandle = LivenessCalculationBegin(static_cast<MonoClass*>(objectClass), int(context.entries.size()),
                ReportReachableManagedObjects, &state, StopOrStartWorld, StopOrStartWorld);
        }
        // The root list is complete at this point. Marks made by the callbacks, the statics and
        // the scans below go to toScan, so the count stays right.
        context.rootCounter.store(int(context.roots.size()), std::memory_order_relaxed);
        // Installed before the callbacks run, because they mark through the seam, and removed
        // after the last drain so that no later call reaches the state on this stack frame.
        SetMarkInstanceIDReachableProvider(MarkThroughSeam);
        GetEngineEventCallbacks().unloadingUnusedAssets.Invoke(static_cast<void*>(&state));
        if (managed && state.livenessHandle != nullptr)
            LivenessCalculationFromStatics(state.livenessHandle);
        // fetch_sub returns the old value, so three roots are visited as 2, 1, 0 and the next call
        // yields -1 and ends the loop. Draining after each root keeps toScan short.
        for (int index = context.rootCounter.fetch_sub(1) - 1; index >= 0; index = context.rootCounter.fetch_sub(1) - 1)
        {
            ScanObjectReferences(&state, context.roots[index]);
            DrainToScan(&state);
        }
        // Needed when there are no roots: the loop body never runs then, yet the callbacks and the
        // managed statics may have queued entries.
        DrainToScan(&state);
        SetMarkInstanceIDReachableProvider(nullptr);
        // Comes after the last drain, since scanning a script component still uses the handle.
        if (managed && state.livenessHandle != nullptr)
            LivenessCalculationEnd(state.livenessHandle);
        state.livenessHandle = nullptr;
        // Marking must not create objects. Those created meanwhile have no entry, so they are not
        // deleted, but the changed size of the map is reported as an error.
        if (map != nullptr && map->size() != startCount)
            ErrorString(kUnloadCausedLoadingMessage);
    }

    // Deletes every entry left unmarked, telling the scripting runtime first about its script
    // components.
    void DeleteObjects(InstanceIDMap* map, const ObjectTableContext& context)
    {
        // Ids are gathered instead of pointers, because a teardown method or a deletion may
        // destroy other objects of the list. Each id is looked up again just before use.
        dynamic_array<int32_t> unused(kMemTempAlloc);
        dynamic_array<int32_t> scriptComponents(kMemTempAlloc);
        for (size_t i = 0; i < context.entries.size(); ++i)
        {
            const ObjectEntry& entry = context.entries[i];
            if ((entry.bits & kEntryMarked) != 0)
                continue;
            unused.push_back(entry.object->GetInstanceID());
            if (IsExactly(entry, kTypeRecordMonoBehaviour))
                scriptComponents.push_back(entry.object->GetInstanceID());
        }
        // All script components are told before the first deletion, so their teardown methods run
        // while the other unused objects still exist.
        if (s_Managed != nullptr && s_Managed->NotifyBeforeUnload != nullptr && map != nullptr)
        {
            for (size_t i = 0; i < scriptComponents.size(); ++i)
            {
                InstanceIDMap::Slot* slot = map->Find(scriptComponents[i]);
                if (slot != nullptr && slot->value != nullptr)
                    s_Managed->NotifyBeforeUnload(slot->value);
            }
        }
        // The entries point at the objects about to go: nothing reads them after this.
        UnloadObjectsInBatches(unused);
    }
}

void UnloadUnusedAssets(bool includeManagedObjects)
{
    const int64_t start = GetPreloadTimeMicroseconds();
    InstanceIDMap* map = GetInstanceIDMap();
    const int startCount = map != nullptr ? map->size() : 0;
    // Must come before FindLiveObjects, since MakeRoot already consults the set.
    RefreshNoScanClassSet();

    ObjectTableContext context;
    context.includeManagedObjects = includeManagedObjects;

    // The four steps depend on this order: classification sets the marks that the mapping leaves
    // out, marking looks ids up in the mapping, and deletion takes what is still unmarked.
    FindLiveObjects(map, startCount, context);
    const int64_t foundLive = GetPreloadTimeMicroseconds();
    CreateObjectMapping(context);
    const int64_t mapped = GetPreloadTimeMicroseconds();
    MarkObjects(map, startCount, context);
    const int64_t marked = GetPreloadTimeMicroseconds();
    DeleteObjects(map, context);
    const int64_t deleted = GetPreloadTimeMicroseconds();

    const int nowCount = map != nullptr ? map->size() : 0;
    // The first number is the change in the size of the map, not a count of deletion calls, so
    // objects that went along with others are included.
    PrintConsole(kUnloadReportFormat, startCount - nowCount, nowCount);
    PrintConsole(kUnloadTimingFormat, Milliseconds(start, deleted), Milliseconds(start, foundLive), Milliseconds(foundLive, mapped),
        Milliseconds(mapped, marked), Milliseconds(marked, deleted));
}
