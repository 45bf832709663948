// Transform change dispatch: system registration and class interest, queueing, collection passes
// without workers and fanned out over three workers, and the structural event dispatcher.
#include "Runtime/Scene/TransformChangeDispatch.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/TransformTestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>

namespace
{
    // A test system on the global dispatch, unregistered at the end of its scope.
    struct ScopedSystem
    {
        // RegisterSystem answers -1 when all 64 indices are taken, and Bit() would then shift by a
        // negative count, so a scope needs a free index on the global dispatch.
        explicit ScopedSystem(uint32_t flags) : index(GetTransformChangeDispatch()->RegisterSystem(flags)) {}
        // UnregisterSystem takes the index by reference and sets it to -1, so Bit() must not be
        // used after this.
        ~ScopedSystem() { GetTransformChangeDispatch()->UnregisterSystem(index); }
        uint64_t Bit() const { return TransformChangeDispatch::SystemBit(index); }
        int index;
    };

    // Interest in every slot of the tree of the root.
    void SetInterestedEverywhere(Transform* root, int system)
    {
        // m_DeepChildCounts[0] counts the root along with its descendants, so slots 0 to count - 1
        // are the whole tree.
        TransformHierarchy* h = root->GetHierarchy();
        for (uint32_t s = 0; s < h->m_DeepChildCounts[0]; ++s)
            GetTransformChangeDispatch()->SetSystemInterested(h, static_cast<int32_t>(s), system, true);
    }

    // Collects what a pass delivers. Batches may arrive from several workers at once, so the
    // containers and the duplicate flag are written only under the mutex. Tests read them after
    // ForEachChangedTransform has returned, when every job has finished and no lock is needed.
    struct BatchRecord
    {
        std::mutex mutex;
        std::vector<int> sizes;
        std::map<std::pair<TransformHierarchy*, int32_t>, uint64_t> delivered;
        // Atomic because Complete counts without taking the mutex.
        std::atomic<int> completions{0};
        bool duplicate = false;

        static void Batch(void* userData, int, const TransformHierarchyRef* refs, const uint64_t* bits, int count)
        {
            BatchRecord* record = static_cast<BatchRecord*>(userData);
            std::lock_guard<std::mutex> lock(record->mutex);
            record->sizes.push_back(count);
            // emplace leaves an existing entry alone and returns false in second, so a slot
            // delivered twice keeps its first bits and sets the flag for good.
            for (int i = 0; i < count; ++i)
                record->duplicate |= !record->delivered.emplace(std::make_pair(refs[i].hierarchy, refs[i].index), bits[i]).second;
        }
        static void Complete(void* userData) { static_cast<BatchRecord*>(userData)->completions.fetch_add(1); }
    };

    // No changes of earlier tests may leak into a pass.
    void DrainQueue()
    {
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
    }
}

TEST(TransformChangeDispatch, SixtyFourSystemsFitAndTheNextIsRefused)
{
    // A local dispatch starts with no systems, so indices run from 0 and the systems of the global
    // one neither take up places nor get disturbed.
    TransformChangeDispatch dispatch;
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(i, dispatch.RegisterSystem(kTransformInterestPosition));
    // Capturing starts only now, so the single expected message must come from the 65th
    // registration.
    LogTestCapture capture;
    EXPECT_EQ(-1, dispatch.RegisterSystem(kTransformInterestPosition));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Only up to 64 systems are supported in TransformChangeDispatch\n", capture.listened[0].text);
    // The refused registration must leave the mask of used systems as it was, with all 64 bits
    // set.
    EXPECT_EQ(~uint64_t(0), dispatch.GetUsedSystems());

    // Freeing an index in the middle shows that it is handed out again: 5 is the only free one, so
    // the next registration gets it, whatever its interest flags are.
    int five = 5;
    dispatch.UnregisterSystem(five);
    EXPECT_EQ(-1, five);
    EXPECT_EQ(5, dispatch.RegisterSystem(kTransformInterestScale));
    // An index of -1 means not registered and is ignored, so unregistering twice through the same
    // variable does no harm.
    int none = -1;
    dispatch.UnregisterSystem(none);
    EXPECT_EQ(~uint64_t(0), dispatch.GetUsedSystems());
}

TEST(TransformChangeDispatch, InterestMasksCollectTheSystemsOfEachKind)
{
    TransformChangeDispatch dispatch;
    // The three systems get indices 0, 1 and 2, so their bits are 1, 2 and 4. Asking for position
    // or rotation gives 1 | 2 = 3: one shared kind is enough to bring a system in.
    int position = dispatch.RegisterSystem(kTransformInterestPosition);
    int both = dispatch.RegisterSystem(kTransformInterestRotation | kTransformInterestScale);
    int animated = dispatch.RegisterSystem(kTransformInterestWrittenByAnimation);
    EXPECT_EQ(TransformChangeDispatch::SystemBit(position), dispatch.GetInterestMask(kTransformInterestPosition));
    EXPECT_EQ(TransformChangeDispatch::SystemBit(both), dispatch.GetInterestMask(kTransformInterestScale));
    EXPECT_EQ(TransformChangeDispatch::SystemBit(position) | TransformChangeDispatch::SystemBit(both), dispatch.GetInterestMask(kTransformInterestPosition | kTransformInterestRotation));
    EXPECT_EQ(TransformChangeDispatch::SystemBit(animated), dispatch.GetInterestMask(kTransformInterestWrittenByAnimation));
    // The bit has to leave the mask of every kind the system had. The index is reused, and a bit
    // left behind would give the next system an interest it never asked for.
    dispatch.UnregisterSystem(both);
    EXPECT_EQ(0u, dispatch.GetInterestMask(kTransformInterestRotation | kTransformInterestScale));
}

TEST(TransformChangeDispatch, SystemsForAClassReachDerivedClassesAndLeaveWithUnregistration)
{
    EnsureTransformClasses();
    TransformChangeDispatch dispatch;
    int system = dispatch.RegisterSystemForType(&kTypeRecordTransform, kTransformInterestPosition);
    // The bit is worked out now because UnregisterSystem below overwrites the index with -1, while
    // the bit is still needed for comparison.
    const uint64_t bit = TransformChangeDispatch::SystemBit(system);
    EXPECT_EQ(bit, dispatch.GetPerClassSystems());
    EXPECT_EQ(bit, dispatch.GetClassMask(kTypeRecordTransform.runtimeTypeIndex));
    // The class mask of a derived class includes the systems registered for its base, so a
    // RectTransform counts as a Transform here. MeshFilter does not derive from it and gets
    // nothing.
    EXPECT_EQ(bit, dispatch.GetClassMask(kTypeRecordRectTransform.runtimeTypeIndex));
    EXPECT_EQ(0u, dispatch.GetClassMask(kTypeRecordMeshFilter.runtimeTypeIndex));

    TransformHierarchy* h = CreateTransformHierarchy(1, kMemTransform);
    // Zeroed by hand so that the mask afterwards shows exactly what AddInterestForComponent put
    // in.
    h->m_InterestMasks[0] = 0;
    dispatch.AddInterestForComponent(h, 0, &kTypeRecordRectTransform);
    EXPECT_EQ(bit, h->m_InterestMasks[0]);

    dispatch.UnregisterSystem(system);
    EXPECT_EQ(0u, dispatch.GetPerClassSystems());
    EXPECT_EQ(0u, dispatch.GetClassMask(kTypeRecordRectTransform.runtimeTypeIndex));
    // Zeroed again, or the bit from the first add would hide whether the second one still brings
    // it.
    h->m_InterestMasks[0] = 0;
    dispatch.AddInterestForComponent(h, 0, &kTypeRecordTransform);
    EXPECT_EQ(0u, h->m_InterestMasks[0]);
    DestroyTransformHierarchy(h);
}

TEST(TransformChangeDispatch, RecomputingInterestKeepsOtherSystemsAndRederivesClassSystems)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(0, 0);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Declared after the tree and so destroyed before it: the system is unregistered while the
    // hierarchy that carries its bit still exists.
    ScopedSystem plain(kTransformInterestPosition);
    TransformHierarchy* h = root->GetHierarchy();
    const uint64_t changedBit = dispatch->GetTransformChangedBit();
    // This drops the transform-changed bit from the slot on purpose. RecomputeInterest must bring
    // it back from the class masks, and must keep the plain system's bit, which was set directly
    // and cannot be derived from any class.
    h->m_InterestMasks[0] = plain.Bit();
    dispatch->RecomputeInterest(h, 0);
    // The transform has no game object: its own class decides, which brings the transform-changed system.
    EXPECT_EQ(plain.Bit() | changedBit, h->m_InterestMasks[0]);
    dispatch->RemoveInterestForComponent(h, 0, &kTypeRecordMeshFilter);
    EXPECT_EQ(plain.Bit() | changedBit, h->m_InterestMasks[0]);
}

TEST(TransformChangeDispatch, SetAndClearInterestOfASlot)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(0, 0);
    ScopedSystem system(kTransformInterestPosition);
    // Setting the interest on the transform also has to show in the hierarchy's
    // m_PositionInterest, because the system was registered for position changes.
    root->SetChangeSystemInterested(system.index, true);
    EXPECT_TRUE(root->GetChangeSystemInterested(system.index));
    EXPECT_EQ(system.Bit(), root->GetHierarchy()->m_PositionInterest & system.Bit());
    root->SetLocalPosition(Vector3f(1, 0, 0));
    // The checks are masked with the system's bit since other systems, such as the
    // transform-changed one, may have bits in the same slot.
    EXPECT_NE(0u, root->GetHierarchy()->m_ChangedMasks[0] & system.Bit());
    root->SetChangeSystemInterested(system.index, false);
    EXPECT_FALSE(root->GetChangeSystemInterested(system.index));
    // Dropping the interest also drops the change already pending for the system, so nothing is
    // delivered to it afterwards.
    EXPECT_EQ(0u, root->GetHierarchy()->m_ChangedMasks[0] & system.Bit());
}

TEST(TransformChangeDispatch, ConsumingWithNothingQueuedReturnsFalseAndStillCompletes)
{
    EnsureTransformClasses();
    // The first call may find changes left by earlier tests. The second one is certain to find
    // none and has to say so.
    DrainQueue();
    EXPECT_FALSE(GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0)));
    BatchRecord record;
    GetTransformChangeDispatch()->ForEachChangedTransform(~uint64_t(0), BatchRecord::Batch, &record, BatchRecord::Complete);
    // The completion callback runs once even when there is no batch at all, so a caller may rely
    // on it to end its work.
    EXPECT_EQ(1, record.completions.load());
    EXPECT_TRUE(record.sizes.empty());
}

TEST(TransformChangeDispatch, HasChangedAloneNeverQueues)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(1, 0);
    DrainQueue();
    // The hasChanged flag is a bit of the slot's changed mask, but it alone is no reason to queue
    // the hierarchy: no pass would collect it. A queue index of -1 means not queued.
    root->SetHasChanged(true);
    root->QueueChanges();
    EXPECT_EQ(-1, root->GetHierarchy()->m_QueueIndex);
    EXPECT_TRUE(root->GetHasChanged());
}

TEST(TransformChangeDispatch, CollectingOneSystemLeavesTheOtherQueued)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(1, 0);
    DrainQueue();
    ScopedSystem a(kTransformInterestPosition);
    ScopedSystem b(kTransformInterestPosition);
    SetInterestedEverywhere(root, a.index);
    SetInterestedEverywhere(root, b.index);
    Transform* child = root->GetChildren()[0];
    // Only the child moves, so one slot is marked, with the bits of both systems. The queue was
    // drained before, so the hierarchy lands at index 0.
    child->SetLocalPosition(Vector3f(0, 1, 0));
    TransformHierarchy* h = root->GetHierarchy();
    ASSERT_EQ(0, h->m_QueueIndex);

    dynamic_array<TransformHierarchyRef> changed(kMemTempAlloc);
    EXPECT_EQ(1, GetTransformChangeDispatch()->GetChangedTransforms(a.index, changed));
    EXPECT_EQ((TransformHierarchyRef{h, child->GetSlot()}), changed[0]);
    // Collecting for one system clears only that system's bit. The other bit is still pending,
    // which is why the hierarchy has to stay in the queue.
    EXPECT_EQ(b.Bit(), h->m_ChangedMasks[child->GetSlot()] & (a.Bit() | b.Bit()));
    EXPECT_EQ(0, h->m_QueueIndex);
    // The bit was cleared by the first call, so the same change is not reported twice.
    EXPECT_EQ(0, GetTransformChangeDispatch()->GetChangedTransforms(a.index, changed));

    dynamic_array<uint64_t> masks(kMemTempAlloc);
    // Both systems are asked for, but the mask holds only what was still pending, which is b's
    // bit. With that gone no system waits for the hierarchy, and it leaves the queue.
    EXPECT_EQ(1, GetTransformChangeDispatch()->GetChangedTransformsAndMasks(a.Bit() | b.Bit(), changed, masks));
    EXPECT_EQ(b.Bit(), masks[0]);
    EXPECT_EQ(-1, h->m_QueueIndex);
    EXPECT_TRUE(GetTransformChangeDispatch()->GetQueuedHierarchies().empty());
    // The transform-changed bit stays in the slot for hasChanged.
    EXPECT_TRUE(child->GetHasChanged());
}

TEST(TransformChangeDispatch, ThirtyThreeChangesArriveAsBatchesOfThirtyTwoAndOne)
{
    TransformTree tree;
    // One root and 32 children make 33 slots. Moving the root changes the world position of every
    // child, so all 33 are delivered: one full batch of kBatchSize and a remainder of 1.
    Transform* root = tree.MakeBuilt(32, 0);
    DrainQueue();
    ScopedSystem system(kTransformInterestPosition);
    SetInterestedEverywhere(root, system.index);
    root->SetLocalPosition(Vector3f(3, 0, 0));
    BatchRecord record;
    GetTransformChangeDispatch()->ForEachChangedTransform(system.Bit(), BatchRecord::Batch, &record, BatchRecord::Complete);
    EXPECT_EQ((std::vector<int>{32, 1}), record.sizes);
    EXPECT_EQ(33u, record.delivered.size());
    EXPECT_EQ(1, record.completions.load());
}

TEST(TransformChangeDispatch, ChangesDuringAPassAreReportedAndRefused)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(0, 0);
    DrainQueue();
    ScopedSystem system(kTransformInterestPosition);
    SetInterestedEverywhere(root, system.index);
    root->SetLocalPosition(Vector3f(1, 0, 0));
    LogTestCapture capture;
    // A callback that marks a change in the very hierarchy being delivered. A local struct cannot
    // capture the test's variables, so the system bit comes in through userData.
    struct Meddler
    {
        static void Batch(void* userData, int, const TransformHierarchyRef* refs, const uint64_t*, int)
        {
            refs[0].hierarchy->SetSubtreeChanged(refs[0].index, *static_cast<uint64_t*>(userData));
        }
    };
    uint64_t bit = system.Bit();
    GetTransformChangeDispatch()->ForEachChangedTransform(bit, Meddler::Batch, &bit, nullptr);
    // One changed transform makes one batch and so one attempt, hence a single message.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Assertion failed: Transform hierarchy changed while a transform change dispatch pass is in progress\n", capture.listened[0].text);
    // Had the change been accepted, the bit would be set again here after the pass had already
    // collected it.
    EXPECT_EQ(0u, root->GetHierarchy()->m_ChangedMasks[0] & bit);
    EXPECT_FALSE(GetTransformChangeDispatch()->IsPassInProgress());
}

namespace
{
    // Many hierarchies with a seeded pattern of changes for two systems: one pass collects one
    // system; everything is delivered once and the queue keeps exactly the hierarchies with work left.
    void RunFanOutPass()
    {
        // Widths of 0 to 4 children with 0 to 2 grandchildren each give trees of 1 to 13 slots,
        // 300 in all. Sixty hierarchies are also more than kMaxJobs, so with workers a job can get
        // several of them.
        TransformTree tree;
        std::vector<Transform*> roots;
        for (int i = 0; i < 60; ++i)
            roots.push_back(tree.MakeBuilt(i % 5, i % 3));
        DrainQueue();
        ScopedSystem a(kTransformInterestPosition);
        ScopedSystem b(kTransformInterestPosition);
        // A constant seed gives the same pattern on every call, so a failure can be repeated and
        // the rounds with workers differ only in their scheduling.
        std::mt19937 random(7);
        std::map<std::pair<TransformHierarchy*, int32_t>, uint64_t> expected;
        std::set<TransformHierarchy*> withB;
        for (Transform* root : roots)
        {
            SetInterestedEverywhere(root, a.index);
            TransformHierarchy* h = root->GetHierarchy();
            for (uint32_t s = 0; s < h->m_DeepChildCounts[0]; ++s)
            {
                Transform* t = h->m_Transforms[s];
                // System b gets about a third of the slots, so some hierarchies have work left
                // after the pass for a and others have none.
                if (random() % 3 == 0)
                {
                    t->SetChangeSystemInterested(b.index, true);
                    withB.insert(h);
                }
            }
            // About half of the trees are moved at the root, which changes every slot in them. The
            // expected bits are a's alone, even where b is interested too, because a pass delivers
            // only the systems it was asked for.
            if (random() % 2 == 0)
            {
                root->SetLocalPosition(Vector3f(1, 2, 3));
                for (uint32_t s = 0; s < h->m_DeepChildCounts[0]; ++s)
                    expected[std::make_pair(h, static_cast<int32_t>(s))] = a.Bit();
            }
            else
            {
                // An unmoved tree was never queued, so it cannot remain in the queue for b,
                // whatever interest was set above.
                withB.erase(h);
            }
        }
        BatchRecord record;
        GetTransformChangeDispatch()->ForEachChangedTransform(a.Bit(), BatchRecord::Batch, &record, BatchRecord::Complete);
        EXPECT_FALSE(record.duplicate);
        // Comparing the whole maps finds missing slots, extra slots and wrong bits alike.
        // Duplicates need the separate flag, as a map cannot hold them.
        EXPECT_EQ(expected, record.delivered);
        EXPECT_EQ(1, record.completions.load());

        const dynamic_array<TransformHierarchy*>& queue = GetTransformChangeDispatch()->GetQueuedHierarchies();
        std::set<TransformHierarchy*> queued;
        for (size_t i = 0; i < queue.size(); ++i)
        {
            // Each queued hierarchy knows its own place. Taking hierarchies out moves later ones
            // forward, so their index has to be rewritten along with the queue.
            EXPECT_EQ(static_cast<int32_t>(i), queue[i]->m_QueueIndex);
            queued.insert(queue[i]);
        }
        EXPECT_EQ(withB, queued);
        for (Transform* root : roots)
        {
            if (withB.count(root->GetHierarchy()) == 0)
            {
                // Hierarchies that left the queue, or never entered it, must not keep an old
                // place.
                EXPECT_EQ(-1, root->GetHierarchy()->m_QueueIndex);
            }
        }
        // Consuming b's bits removes the last reason to be queued. The transform-changed bits that
        // remain in the slots do not hold a hierarchy there.
        EXPECT_TRUE(GetTransformChangeDispatch()->ConsumeChanges(b.Bit()) == !withB.empty());
        EXPECT_TRUE(GetTransformChangeDispatch()->GetQueuedHierarchies().empty());
    }
}

TEST(TransformChangeDispatch, PassWithoutWorkersDeliversEveryChangeOnceAndCompactsTheQueue)
{
    EnsureTransformClasses();
    // Stops the test if a job queue is left over from elsewhere, since the pass would then not run
    // without workers.
    ASSERT_FALSE(HasJobQueue());
    RunFanOutPass();
}

TEST(TransformChangeDispatch, PassOverThreeWorkersDeliversEveryChangeOnceAndCompactsTheQueue)
{
    EnsureTransformClasses();
    // Declared before the job queue is created and destroyed after DestroyJobQueue, so it spans
    // the shutdown of the workers as well as the passes.
    JobTestWatchdog watchdog("transform change dispatch over three workers", 60);
    CreateJobQueue("Transform Dispatch Jobs", "Transform Worker", 3);
    for (int round = 0; round < 5; ++round)
        RunFanOutPass();
    // The queue is global, and the test without workers insists that there is none.
    DestroyJobQueue();
}

// ---------------------------------------------------------------------------------------------

namespace
{
    // The structural callback has no userData parameter, so the calls are recorded in a static,
    // which each test clears before notifying. Every call adds its own list of slots, which keeps
    // the number of calls and their order visible.
    struct HierarchyEvents
    {
        static std::vector<std::vector<int32_t>> calls;
        static void Record(const TransformHierarchyRef* refs, int32_t count)
        {
            std::vector<int32_t> slots;
            for (int32_t i = 0; i < count; ++i)
                slots.push_back(refs[i].index);
            calls.push_back(slots);
        }
    };
    std::vector<std::vector<int32_t>> HierarchyEvents::calls;
}

TEST(TransformHierarchyChangeDispatch, ThirtyOneSystemsFitAndTheNextIsRefused)
{
    TransformHierarchyChangeDispatch dispatch;
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(i, dispatch.RegisterSystem(1, HierarchyEvents::Record));
    LogTestCapture capture;
    EXPECT_EQ(-1, dispatch.RegisterSystem(1, HierarchyEvents::Record));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("TransformHierarchyChangeDispatch only supports up to 31 systems\n", capture.listened[0].text);
    // Index 31 is one past the end of the system table and has to be answered with false, while 30
    // is the last valid one.
    EXPECT_FALSE(dispatch.IsRegistered(31));
    EXPECT_TRUE(dispatch.IsRegistered(30));
    int seven = 7;
    dispatch.UnregisterSystem(seven);
    EXPECT_EQ(-1, seven);
    EXPECT_FALSE(dispatch.IsRegistered(7));
    EXPECT_EQ(7, dispatch.RegisterSystem(2, HierarchyEvents::Record));
}

TEST(TransformHierarchyChangeDispatch, KindsReachSystemsWhoseFlagsShareABit)
{
    struct Case { uint32_t flags, kind; bool heard; };
    // Kind 5 is 4 | 1, so it reaches a system listening for 4 and also one listening for 1: 4 & 5
    // = 4 and 1 & 5 = 1. For flags 4 and kind 2 the AND is 0 and the system is not called.
    const Case cases[] = {{4, 5, true}, {4, 4, true}, {4, 2, false}, {1, 5, true}, {8, 1, false}, {8, 8, true}};
    TransformTree tree;
    Transform* root = tree.MakeBuilt(1, 0);
    for (const Case& c : cases)
    {
        // A new dispatcher for each case, so the system gets index 0 every time and no system of
        // an earlier case can answer.
        TransformHierarchyChangeDispatch dispatch;
        int index = dispatch.RegisterSystem(c.flags, HierarchyEvents::Record);
        dispatch.SetSystemInterested(root->GetHierarchy(), 0, index, true);
        HierarchyEvents::calls.clear();
        dispatch.NotifySubtree(root->GetHierarchy(), 0, c.kind);
        EXPECT_EQ(c.heard ? 1u : 0u, HierarchyEvents::calls.size()) << c.flags << " " << c.kind;
    }
}

TEST(TransformHierarchyChangeDispatch, NotificationsCollectInterestedSlotsInOrder)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(2, 2); // 0, 1 (2, 3), 4 (5, 6)
    TransformHierarchy* h = root->GetHierarchy();
    TransformHierarchyChangeDispatch dispatch;
    int first = dispatch.RegisterSystem(kHierarchyChangeChildrenChanged, HierarchyEvents::Record);
    int second = dispatch.RegisterSystem(kHierarchyChangeChildrenChanged, HierarchyEvents::Record);
    for (int s : {0, 4, 6})
        dispatch.SetSystemInterested(h, s, first, true);
    dispatch.SetSystemInterested(h, 3, second, true);
    EXPECT_TRUE(dispatch.GetSystemInterested(h, 4, first));
    EXPECT_FALSE(dispatch.GetSystemInterested(h, 4, second));

    HierarchyEvents::calls.clear();
    dispatch.NotifySubtree(h, 4, kHierarchyChangeChildrenChanged);
    // The subtree of slot 4 is 4, 5 and 6. The first system hears of its two interested slots in
    // one call. The second has none in that range and is not called with an empty list.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{4, 6}}), HierarchyEvents::calls);

    HierarchyEvents::calls.clear();
    dispatch.NotifyAncestors(h, 6, kHierarchyChangeChildrenChanged);
    // The walk starts at the given slot itself and goes up to the root, so the order is the
    // reverse of the subtree's.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{6, 4, 0}}), HierarchyEvents::calls);

    HierarchyEvents::calls.clear();
    dispatch.NotifySubtree(h, 0, kHierarchyChangeChildrenChanged);
    // Each system gets one call of its own, in index order, with only the slots it is interested
    // in.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0, 4, 6}, {3}}), HierarchyEvents::calls);
}

TEST(TransformHierarchyChangeDispatch, LargeSubtreesAreCollectedWhole)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(20, 20); // 421 slots: beyond the stack buffer
    TransformHierarchy* h = root->GetHierarchy();
    TransformHierarchyChangeDispatch dispatch;
    int index = dispatch.RegisterSystem(kHierarchyChangeWillDestroy, HierarchyEvents::Record);
    for (uint32_t s = 0; s < h->m_DeepChildCounts[0]; ++s)
        dispatch.SetSystemInterested(h, static_cast<int32_t>(s), index, true);
    HierarchyEvents::calls.clear();
    dispatch.NotifySubtree(h, 0, kHierarchyChangeWillDestroy);
    // A large subtree must still arrive in a single call with ascending slots, not in pieces of
    // the buffer's size.
    ASSERT_EQ(1u, HierarchyEvents::calls.size());
    ASSERT_EQ(421u, HierarchyEvents::calls[0].size());
    for (int32_t i = 0; i < 421; ++i)
        EXPECT_EQ(i, HierarchyEvents::calls[0][i]);
}

namespace
{
    // A system that, when told, unregisters another: the walk over registered systems must see
    // the change at once, as a walk over every index does.
    struct UnregisteringSystem
    {
        static TransformHierarchyChangeDispatch* dispatch;
        static int victim;
        static std::vector<int> heard;
        // Records itself first, then unregisters the victim from inside the notification. With a
        // victim of -1 the call does nothing, so the same callback serves both cases.
        static void First(const TransformHierarchyRef*, int32_t) { heard.push_back(0); dispatch->UnregisterSystem(victim); }
        static void Middle(const TransformHierarchyRef*, int32_t) { heard.push_back(1); }
        static void Last(const TransformHierarchyRef*, int32_t) { heard.push_back(2); }
    };
    TransformHierarchyChangeDispatch* UnregisteringSystem::dispatch = nullptr;
    int UnregisteringSystem::victim = -1;
    std::vector<int> UnregisteringSystem::heard;
}

TEST(TransformHierarchyChangeDispatch, OnlyRegisteredSystemsAreToldInIndexOrderAsTheyStandAtTheirTurn)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(1, 0);
    TransformHierarchy* h = root->GetHierarchy();
    struct Case
    {
        const char* name;
        bool unregisterMiddle;
        std::vector<int> heard;
    };
    const Case cases[] = {{"gaps and the top index", false, {0, 1, 2}}, {"a later system leaves during an earlier call", true, {0, 2}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TransformHierarchyChangeDispatch dispatch;
        // Registration takes the lowest free index: fill the table, then free all but 0, 5 and 30
        // (the last), so that the walk has gaps and reaches the top.
        int all[TransformHierarchyChangeDispatch::kMaxSystems];
        for (int i = 0; i < TransformHierarchyChangeDispatch::kMaxSystems; ++i)
        {
            // Index 30 shares the callback of the indices that are freed again. One entry of 2 in
            // the result therefore also shows that none of the freed systems was called.
            TransformHierarchyChangeCallback callback = i == 0 ? UnregisteringSystem::First : i == 5 ? UnregisteringSystem::Middle : UnregisteringSystem::Last;
            all[i] = dispatch.RegisterSystem(kHierarchyChangeChildrenChanged, callback);
            ASSERT_EQ(i, all[i]);
        }
        for (int i = 0; i < TransformHierarchyChangeDispatch::kMaxSystems; ++i)
        {
            if (i != 0 && i != 5 && i != 30)
                dispatch.UnregisterSystem(all[i]);
        }
        for (int index : {0, 5, 30})
            dispatch.SetSystemInterested(h, 0, index, true);
        UnregisteringSystem::dispatch = &dispatch;
        // Set anew for each case, because UnregisterSystem resets it to -1 when the first callback
        // runs.
        UnregisteringSystem::victim = c.unregisterMiddle ? 5 : -1;
        UnregisteringSystem::heard.clear();
        // The walk goes 0, 5, 30, or 0, 30 when system 5 is gone by its turn. A copy of the used
        // systems taken at the start would still call system 5 after its removal.
        dispatch.NotifySubtree(h, 0, kHierarchyChangeChildrenChanged);
        EXPECT_EQ(c.heard, UnregisteringSystem::heard);
        EXPECT_EQ(!c.unregisterMiddle, dispatch.IsRegistered(5));
    }
}

TEST(TransformChangeDispatch, ClassMasksStayExactWhateverOrderTheClassesAreRegisteredIn)
{
    EnsureTransformClasses();
    // The derived class first, then its base: the masks of both, and of a class of neither.
    for (bool baseFirst : {false, true})
    {
        TransformChangeDispatch dispatch;
        int derived = -1;
        int base = -1;
        if (baseFirst)
            base = dispatch.RegisterSystemForType(&kTypeRecordTransform, kTransformInterestPosition);
        derived = dispatch.RegisterSystemForType(&kTypeRecordRectTransform, kTransformInterestRotation);
        if (!baseFirst)
            base = dispatch.RegisterSystemForType(&kTypeRecordTransform, kTransformInterestPosition);
        // In the first round derived is 0 and base is 1, so Transform has mask 2 and RectTransform
        // 3. In the second round the indices swap: Transform has 1 and RectTransform still 3.
        const uint64_t derivedBit = TransformChangeDispatch::SystemBit(derived);
        const uint64_t baseBit = TransformChangeDispatch::SystemBit(base);
        EXPECT_EQ(baseBit, dispatch.GetClassMask(kTypeRecordTransform.runtimeTypeIndex)) << baseFirst;
        EXPECT_EQ(baseBit | derivedBit, dispatch.GetClassMask(kTypeRecordRectTransform.runtimeTypeIndex)) << baseFirst;
        EXPECT_EQ(0u, dispatch.GetClassMask(kTypeRecordMeshFilter.runtimeTypeIndex)) << baseFirst;

        dispatch.UnregisterSystem(base);
        EXPECT_EQ(0u, dispatch.GetClassMask(kTypeRecordTransform.runtimeTypeIndex)) << baseFirst;
        // Removing the base's system takes its bit out of the derived class too, but must leave
        // the derived class's own bit in place.
        EXPECT_EQ(derivedBit, dispatch.GetClassMask(kTypeRecordRectTransform.runtimeTypeIndex)) << baseFirst;
        dispatch.UnregisterSystem(derived);
        EXPECT_EQ(0u, dispatch.GetClassMask(kTypeRecordRectTransform.runtimeTypeIndex)) << baseFirst;
    }
}
