// Transform hierarchy storage: block layout, chain and free-list steps, building from the component
// tree, capacity changes and structural sequences checked for consistency after every step.
#include "Runtime/Scene/TransformHierarchy.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/TransformTestUtilities.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // Follows the next links until -1, so the same helper lists a used chain or the free list,
    // depending on where it starts; a start of -1 gives an empty vector. It never reads the
    // previous links, which is why the tests compare those separately.
    std::vector<int32_t> ChainOf(const TransformHierarchy& h, int32_t start)
    {
        std::vector<int32_t> chain;
        for (int32_t s = start; s != -1; s = h.m_NextIndices[s])
            chain.push_back(s);
        return chain;
    }

    // Holds its state in statics because Record is registered as a plain function and gets no
    // context pointer. A test that uses it must clear refs and calls first, or it would count what
    // an earlier test left there.
    struct EventLog
    {
        static std::vector<TransformHierarchyRef> refs;
        static int calls;
        static void Record(const TransformHierarchyRef* r, int32_t count)
        {
            ++calls;
            refs.insert(refs.end(), r, r + count);
        }
    };
    std::vector<TransformHierarchyRef> EventLog::refs;
    int EventLog::calls = 0;
}

TEST(TransformHierarchy, FreshHierarchyLinksEverySlotIntoTheFreeListInIndexOrder)
{
    EnsureTransformClasses();
    TransformHierarchy* h = CreateTransformHierarchy(4, kMemTransform);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(4u, h->m_Capacity);
    EXPECT_EQ(0, h->m_FirstFreeSlot);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), ChainOf(*h, 0));
    EXPECT_EQ((std::vector<int32_t>{-1, 0, 1, 2}), (std::vector<int32_t>{h->m_PreviousIndices[0], h->m_PreviousIndices[1], h->m_PreviousIndices[2], h->m_PreviousIndices[3]}));
    EXPECT_EQ(-1, h->m_QueueIndex);
    EXPECT_EQ(0u, h->m_ChangedSystems);
    EXPECT_EQ(kMemTransform, h->m_MemLabel);
    // TransformLocalTRS is declared with 16-byte alignment and the two mask arrays hold 64-bit
    // values, so the pieces must keep these alignments even though they share one block.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->m_LocalTransforms) % 16);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->m_ChangedMasks) % 8);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->m_InterestMasks) % 8);
    // The header comes first, every array after it inside the one block.
    EXPECT_LT(reinterpret_cast<uintptr_t>(h), reinterpret_cast<uintptr_t>(h->m_LocalTransforms));
    EXPECT_LT(reinterpret_cast<uintptr_t>(h->m_LocalTransforms), reinterpret_cast<uintptr_t>(h->m_ParentIndices));
    EXPECT_LT(reinterpret_cast<uintptr_t>(h->m_NextIndices), reinterpret_cast<uintptr_t>(h->m_PreviousIndices));
    DestroyTransformHierarchy(h);
}

// The layout planned for one capacity is kept for the next hierarchy of that capacity: blocks
// made one after another, with the capacity changing and coming back, each get their own
// arrays of their own size, inside their own block, under their own label.
TEST(TransformHierarchy, HierarchiesOfChangingCapacitiesEachGetTheirOwnWholeBlock)
{
    EnsureTransformClasses();
    // The second 1 and the second 300 repeat the capacity just planned, so they are laid out from
    // the recorded offsets. The steps 1 to 5, 5 to 1, 1 to 300 and 300 to 2 change the capacity
    // and force a new plan, because only the last one is kept.
    const uint32_t capacities[] = {1, 1, 5, 1, 300, 300, 2, 1};
    // The hierarchies stay alive until the end of the test. If each were destroyed at once, the
    // allocator could hand the same address out again and the check for distinct arrays would mean
    // nothing.
    std::vector<TransformHierarchy*> made;
    for (uint32_t capacity : capacities)
    {
        TransformHierarchy* h = CreateTransformHierarchy(capacity, capacity == 300 ? kMemDefault : kMemTransform);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(capacity, h->m_Capacity);
        EXPECT_EQ(capacity == 300 ? kMemDefault : kMemTransform, h->m_MemLabel);
        std::vector<int32_t> expected;
        for (uint32_t i = 0; i < capacity; ++i)
            expected.push_back(int32_t(i));
        EXPECT_EQ(expected, ChainOf(*h, 0));
        // Every slot of the last array is writable: the block is as large as this capacity needs.
        for (uint32_t i = 0; i < capacity; ++i)
            h->m_PreviousIndices[i] = int32_t(i) - 1;
        const uintptr_t start = reinterpret_cast<uintptr_t>(h);
        // Turns the array pointers into integers, so that offsets can be taken within each block
        // and compared between blocks. The position in this list is the array number printed on a
        // failure.
        const auto arraysOf = [](const TransformHierarchy& t) {
            return std::vector<uintptr_t>{uintptr_t(t.m_LocalTransforms), uintptr_t(t.m_ParentIndices), uintptr_t(t.m_DeepChildCounts),
                uintptr_t(t.m_Transforms), uintptr_t(t.m_ScaleKinds), uintptr_t(t.m_ChangedMasks), uintptr_t(t.m_InterestMasks),
                uintptr_t(t.m_HierarchyChangeInterest), uintptr_t(t.m_NextIndices), uintptr_t(t.m_PreviousIndices)};
        };
        const std::vector<uintptr_t> arrays = arraysOf(*h);
        for (uintptr_t array : arrays)
            EXPECT_LT(start, array);
        for (TransformHierarchy* other : made)
        {
            EXPECT_NE(other->m_NextIndices, h->m_NextIndices);
            // A block of a capacity made before lays its arrays out the same way from its start.
            if (other->m_Capacity != capacity)
                continue;
            // Compares distances from the start of each block, not addresses. For the two leading
            // hierarchies of capacity 1, this holds the layout from recorded offsets against that
            // of the block made before it.
            const std::vector<uintptr_t> earlier = arraysOf(*other);
            for (size_t a = 0; a < arrays.size(); ++a)
                EXPECT_EQ(earlier[a] - uintptr_t(other), arrays[a] - start) << capacity << " array " << a;
        }
        made.push_back(h);
    }
    for (TransformHierarchy* h : made)
        DestroyTransformHierarchy(h);
}

TEST(TransformHierarchy, CapacityThatCannotBeAllocatedIsReportedAndRefused)
{
    LogTestCapture capture;
    // 0x40000000 slots need 48 bytes each for the local values alone, about 51.5 billion bytes
    // against a limit of 0x7FFFFFFF. The size is summed in 64 bits; in 32 bits that product would
    // wrap to 0 and pass. The refusal comes before the plan or the allocator is touched.
    EXPECT_EQ(nullptr, CreateTransformHierarchy(0x40000000u, kMemTransform));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Transform hierarchy capacity 1073741824 is too large\n", capture.listened[0].text);
}

TEST(TransformHierarchy, ChainStepsRelinkRunsAndTheFreeList)
{
    EnsureTransformClasses();
    TransformHierarchy* h = CreateTransformHierarchy(6, kMemTransform);
    // Cuts the free list after slot 3: slot 4 becomes its head with a previous link of -1, and
    // slot 3 now ends a separate chain 0, 1, 2, 3.
    h->ClaimFreeSlotsThrough(3);
    EXPECT_EQ(4, h->m_FirstFreeSlot);
    EXPECT_EQ(-1, h->m_PreviousIndices[4]);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), ChainOf(*h, 0));

    // Joins the neighbours 0 and 3 and sets the outer links of the run to -1, while the link from
    // 1 to 2 stays, so the run can be inserted elsewhere as a whole. The run must have a slot
    // before it, since its previous link is used as an index.
    h->UnlinkRange(1, 2);
    EXPECT_EQ((std::vector<int32_t>{0, 3}), ChainOf(*h, 0));
    EXPECT_EQ(0, h->m_PreviousIndices[3]);
    EXPECT_EQ(-1, h->m_PreviousIndices[1]);
    EXPECT_EQ(-1, h->m_NextIndices[2]);

    // Slot 3 ends the chain here, so there is no following slot whose previous link needs an
    // update. From now on chain order differs from index order.
    h->InsertRangeAfter(3, 1, 2);
    EXPECT_EQ((std::vector<int32_t>{0, 3, 1, 2}), ChainOf(*h, 0));
    EXPECT_EQ(3, h->m_PreviousIndices[1]);

    // The run has to leave the used chain first: FreeRange rewrites only the run's outer links and
    // the old free head, so slot 3 would otherwise still lead into the free list.
    h->UnlinkRange(1, 2);
    h->FreeRange(1, 2);
    // The freed run goes in front of the old head: the next link of 2 becomes 4, the previous link
    // of 4 becomes 2, and slot 1 is the new head.
    EXPECT_EQ(1, h->m_FirstFreeSlot);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 4, 5}), ChainOf(*h, h->m_FirstFreeSlot));
    EXPECT_EQ(2, h->m_PreviousIndices[4]);
    DestroyTransformHierarchy(h);
}

TEST(TransformHierarchy, SingleTransformGetsAHierarchyOfCapacityOne)
{
    TransformTree tree;
    Transform* root = tree.Make();
    root->OnLoaded();
    TransformHierarchy* h = root->GetHierarchy();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1u, h->m_Capacity);
    EXPECT_EQ(0, root->GetSlot());
    // A deep child count includes the slot itself, so a leaf has 1 and not 0.
    EXPECT_EQ(1u, h->m_DeepChildCounts[0]);
    EXPECT_EQ(-1, h->m_ParentIndices[0]);
    EXPECT_EQ(-1, h->m_FirstFreeSlot);
    EXPECT_EQ("", CheckHierarchyConsistency(root));
}

TEST(TransformHierarchy, BuildingATreeOrdersSlotsDepthFirst)
{
    TransformTree tree;
    Transform* r = tree.Make();
    Transform* a = tree.Make(r);
    Transform* a1 = tree.Make(a);
    Transform* b = tree.Make(r);
    // Loading the deepest transform builds the hierarchy for the whole tree, up to the root and
    // across to the sibling b.
    a1->OnLoaded();
    TransformHierarchy* h = r->GetHierarchy();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(h, b->GetHierarchy());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), (std::vector<int32_t>{r->GetSlot(), a->GetSlot(), a1->GetSlot(), b->GetSlot()}));
    EXPECT_EQ((std::vector<uint32_t>{4, 2, 1, 1}), (std::vector<uint32_t>{h->m_DeepChildCounts[0], h->m_DeepChildCounts[1], h->m_DeepChildCounts[2], h->m_DeepChildCounts[3]}));
    EXPECT_EQ((std::vector<int32_t>{-1, 0, 1, 0}), (std::vector<int32_t>{h->m_ParentIndices[0], h->m_ParentIndices[1], h->m_ParentIndices[2], h->m_ParentIndices[3]}));
    // In a freshly built hierarchy the last descendant is slot + count - 1: 1 + 2 - 1 = 2 for a
    // and 0 + 4 - 1 = 3 for r. After moves the chain order can differ from the index order and
    // this sum no longer holds.
    EXPECT_EQ(2, Transform::GetLastDescendantSlot(a));
    EXPECT_EQ(3, Transform::GetLastDescendantSlot(r));
    EXPECT_EQ("", CheckHierarchyConsistency(r));
}

TEST(TransformHierarchy, BuildingTakesStoredValuesAndStartsSlotsAsChangedForTheTransformSystemOnly)
{
    TransformTree tree;
    Transform* root = tree.Make();
    Transform* child = tree.Make(root);
    child->SetStoredLocalValues(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1));
    Transform::RebuildHierarchy(child);
    TransformHierarchy* h = root->GetHierarchy();
    const uint64_t changedBit = GetTransformChangeDispatch()->GetTransformChangedBit();
    // With a bit of zero, the comparisons below would also pass on empty masks.
    ASSERT_NE(0u, changedBit);
    EXPECT_EQ(Vector4f(1, 2, 3, 0), h->m_LocalTransforms[1].position);
    // One negative axis gives odd-negative (4) together with non-uniform (2), hence 6.
    EXPECT_EQ(6u, h->m_ScaleKinds[1]);
    EXPECT_EQ(changedBit, h->m_ChangedMasks[1]);
    EXPECT_EQ(changedBit, h->m_InterestMasks[1]);
    EXPECT_EQ(0u, h->m_HierarchyChangeInterest[1]);
    EXPECT_EQ(changedBit, h->m_ChangedSystems);
    // Only the transform-changed bit: never queued.
    EXPECT_EQ(-1, h->m_QueueIndex);
}

TEST(TransformHierarchy, RebuildingCarriesTheOldSlotsValuesAndMasks)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(2, 1);
    Transform* grandchild = root->GetChildren()[1]->GetChildren()[0];
    grandchild->SetLocalPosition(Vector3f(5, 6, 7));
    TransformHierarchy* old = root->GetHierarchy();
    // Sets the bit in both masks, because copying a slot keeps a changed bit only where the slot
    // is also interested. The old m_ChangedSystems is left without it, so finding the bit in the
    // new one shows that the summary is gathered from the slots.
    old->m_InterestMasks[grandchild->GetSlot()] |= uint64_t(1) << 40;
    old->m_ChangedMasks[grandchild->GetSlot()] |= uint64_t(1) << 40;
    old->m_HierarchyChangeInterest[grandchild->GetSlot()] = 0x10;

    Transform::RebuildHierarchy(root);
    TransformHierarchy* h = root->GetHierarchy();
    ASSERT_NE(nullptr, h);
    // Everything after the rebuild is read through the new hierarchy and the grandchild's current
    // slot; neither the old pointer nor an old slot index may be relied on.
    EXPECT_EQ(Vector3f(5, 6, 7), grandchild->GetLocalPosition());
    EXPECT_NE(0u, h->m_InterestMasks[grandchild->GetSlot()] & (uint64_t(1) << 40));
    EXPECT_NE(0u, h->m_ChangedSystems & (uint64_t(1) << 40));
    EXPECT_EQ(0x10u, h->m_HierarchyChangeInterest[grandchild->GetSlot()]);
    EXPECT_EQ("", CheckHierarchyConsistency(root));
    // The queue is reached through a shared dispatch, and another test expects it to be empty, so
    // the hierarchy is taken off before this test ends.
    GetTransformChangeDispatch()->RemoveFromQueue(h);
}

TEST(TransformHierarchy, ScaleKindsFollowSignsAndTolerance)
{
    struct Case { float x, y, z; uint32_t kind; };
    // A difference of 0.00005 is within the tolerance of 0.0001, so it still counts as one. Two
    // negative signs cancel, and (-1, -1, 1) is then only non-uniform, 2. Three negatives, or a
    // single -0, leave an odd number and give 6 before the axes are compared, which is why (-2,
    // -2, -2) is not uniform. Zero on all axes is equal but far from 1, so it is uniform, 1.
    const Case cases[] = {
        {1, 1, 1, 0}, {1, 1, 1.00005f, 0}, {2, 2, 2, 1}, {2, 2, 1, 2}, {1, 2, 1, 2},
        {-1, 1, 1, 6}, {-1, -1, 1, 2}, {-1, -1, -1, 6}, {-0.0f, 1, 1, 6}, {-2, -2, -2, 6},
        {1.00005f, 1.00005f, 1.00005f, 0}, {0, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, ComputeScaleKind(c.x, c.y, c.z)) << c.x << " " << c.y << " " << c.z;
}

TEST(TransformHierarchy, WorldScaleKindCancelsEvenMirrorings)
{
    struct Case { Vector3f parent, child; uint32_t world; };
    // The odd-negative bit is combined by exclusive or and the others by or. Two mirrored slots of
    // kind 6 give 4 ^ 4 = 0 and 2 | 2 = 2, so 2. Kinds 1 and 2 give 3, from which the uniform bit
    // is dropped because non-uniform wins, so 2.
    const Case cases[] = {
        {Vector3f(-1, 1, 1), Vector3f(-1, 1, 1), 2},
        {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), 6},
        {Vector3f(2, 2, 2), Vector3f(1, 1, 1), 1},
        {Vector3f(2, 2, 2), Vector3f(1, 3, 1), 2},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0},
    };
    for (const Case& c : cases)
    {
        TransformTree tree;
        Transform* root = tree.Make();
        Transform* child = tree.Make(root);
        // The scales are stored before loading, since the hierarchy takes its slot values from the
        // transforms when it is built.
        root->SetStoredLocalValues(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), c.parent);
        child->SetStoredLocalValues(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), c.child);
        root->OnLoaded();
        EXPECT_EQ(c.world, child->GetWorldScaleKind());
        GetTransformChangeDispatch()->RemoveFromQueue(root->GetHierarchy());
    }
}

TEST(TransformHierarchy, CopyIntoAFragmentedFreeListTakesSlotsInFreeListOrder)
{
    TransformTree tree;
    Transform* source = tree.MakeBuilt(1, 1);   // 3 transforms
    Transform* target = tree.MakeBuilt(3, 0);   // 4 transforms
    Transform::SetHierarchyCapacity(target, 8); // free 4..7
    // Free list 6, 4, 5, 7: make it fragmented by taking and returning slots.
    TransformHierarchy* h = target->GetHierarchy();
    h->ClaimFreeSlotsThrough(6);               // claims 4, 5, 6
    // Each freed slot becomes the new head, so the order of the calls decides the list: 5, 7, then
    // 4, 5, 7, then 6, 4, 5, 7.
    h->FreeRange(5, 5);
    h->FreeRange(4, 4);
    h->FreeRange(6, 6);
    ASSERT_EQ((std::vector<int32_t>{6, 4, 5, 7}), ChainOf(*h, h->m_FirstFreeSlot));

    int32_t first, last;
    // Source slots 0, 1 and 2 land in 6, 4 and 5, the order of the free list. The copied run is
    // left unlinked from the target's used chain, and BindTransforms is not called, so the source
    // transforms still refer to their own hierarchy.
    h->CopySubtreeInto(*source->GetHierarchy(), 0, &first, &last, 0, 0, 0, false);
    EXPECT_EQ(6, first);
    EXPECT_EQ(5, last);
    EXPECT_EQ((std::vector<int32_t>{6, 4, 5}), ChainOf(*h, first));
    EXPECT_EQ(7, h->m_FirstFreeSlot);
    EXPECT_EQ(-1, h->m_PreviousIndices[7]);
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1}), (std::vector<uint32_t>{h->m_DeepChildCounts[6], h->m_DeepChildCounts[4], h->m_DeepChildCounts[5]}));
    // Give the copied slots back so that the tree stays whole for the teardown.
    h->FreeRange(first, last);
    EXPECT_EQ("", CheckHierarchyConsistency(target));
    EXPECT_EQ("", CheckHierarchyConsistency(source));
}

TEST(TransformHierarchy, CopyWithoutRoomIsReportedAndTakesNothing)
{
    TransformTree tree;
    Transform* source = tree.MakeBuilt(2, 0);
    Transform* target = tree.MakeBuilt(0, 0);
    LogTestCapture capture;
    // Starts from a value that is neither a valid result here nor -1, so the checks show that the
    // refusal really writes both outputs.
    int32_t first = 7, last = 7;
    // The subtree needs three slots and the target has none free. The free list is probed before
    // the first slot is written, so the refusal leaves the target as it was.
    target->GetHierarchy()->CopySubtreeInto(*source->GetHierarchy(), 0, &first, &last, 0, 0, 0, false);
    EXPECT_EQ(-1, first);
    EXPECT_EQ(-1, last);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Transform hierarchy has fewer free slots than the subtree to copy\n", capture.listened[0].text);
    EXPECT_EQ("", CheckHierarchyConsistency(target));
}

TEST(TransformHierarchy, CopyMasksFollowTheFilterRule)
{
    struct Case
    {
        bool filter;
        uint64_t interest, changed, kept, extra;
        uint32_t hierarchyInterest, keptHierarchyInterest;
        uint64_t expectedInterest, expectedChanged;
        uint32_t expectedHierarchyInterest;
    };
    // Unfiltered, the interest stays and extra bits are added within it: (0110 | 1001) & 1110 =
    // 1110. Filtered, the interest is cut first, 1110 & 0110 = 0110, and the changed bits are then
    // limited to it, (0110 | 1001) & 0110 = 0110. The hierarchy change interest is cut only when
    // filtering: 5 & 1 = 1. The last row shows that an extra bit nobody is interested in is lost.
    const Case cases[] = {
        {false, 0b1110, 0b0110, 0b0010, 0b1001, 0x5, 0x1, 0b1110, 0b1110, 0x5},
        {true, 0b1110, 0b0110, 0b0110, 0b1001, 0x5, 0x1, 0b0110, 0b0110, 0x1},
        {true, 0b1110, 0b0000, 0b1100, 0b0000, 0x4, 0x0, 0b1100, 0b0000, 0x0},
        {false, 0b0001, 0b0000, 0, 0b0011, 0x0, 0x0, 0b0001, 0b0001, 0x0},
    };
    EnsureTransformClasses();
    for (const Case& c : cases)
    {
        TransformHierarchy* source = CreateTransformHierarchy(1, kMemTransform);
        // Takes slot 0 off the free list by hand. Creation fills only the link arrays among the
        // per-slot arrays, so the count, transform pointer, masks and values that the copy reads
        // must be set here.
        source->ClaimFreeSlotsThrough(0);
        source->SetLocalTRS(0, Vector4f(1, 2, 3, 0), Quaternionf(0, 0, 0, 1), Vector4f(2, 2, 2, 0));
        source->m_DeepChildCounts[0] = 1;
        // The copy moves this pointer without following it, so null will do; BindTransforms would
        // dereference it and must not be called on these hierarchies.
        source->m_Transforms[0] = nullptr;
        source->m_InterestMasks[0] = c.interest;
        source->m_ChangedMasks[0] = c.changed;
        source->m_HierarchyChangeInterest[0] = c.hierarchyInterest;
        TransformHierarchy* destination = CreateTransformHierarchy(1, kMemTransform);
        destination->CopySubtreeToNew(*source, 0, c.kept, c.extra, c.keptHierarchyInterest, c.filter);
        EXPECT_EQ(c.expectedInterest, destination->m_InterestMasks[0]);
        EXPECT_EQ(c.expectedChanged, destination->m_ChangedMasks[0]);
        // With a single slot, the summary over the hierarchy must equal that slot's changed mask.
        EXPECT_EQ(c.expectedChanged, destination->m_ChangedSystems);
        EXPECT_EQ(c.expectedHierarchyInterest, destination->m_HierarchyChangeInterest[0]);
        EXPECT_EQ(1u, destination->m_ScaleKinds[0]);
        EXPECT_EQ(-1, destination->m_FirstFreeSlot);
        DestroyTransformHierarchy(source);
        DestroyTransformHierarchy(destination);
    }
}

TEST(TransformHierarchy, FlaggingSetsOnlyInterestedBitsOverTheSubtreeOrTheAncestors)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(2, 2); // slots: 0, 1 (2, 3), 4 (5, 6)
    TransformHierarchy* h = root->GetHierarchy();
    for (int s = 0; s < 7; ++s)
    {
        // Even slots are interested in 0x30 and odd ones in 0x10 only, so the bit 0x20 has to skip
        // slot 5 in the subtree below.
        h->m_InterestMasks[s] = s % 2 == 0 ? 0x30 : 0x10;
        h->m_ChangedMasks[s] = 0;
    }
    // Building the tree has already flagged changes, so the summary is reset along with the slot
    // masks.
    h->m_ChangedSystems = 0;
    h->SetSubtreeChanged(4, 0x20);
    EXPECT_EQ((std::vector<uint64_t>{0, 0, 0, 0, 0x20, 0, 0x20}),
        (std::vector<uint64_t>{h->m_ChangedMasks[0], h->m_ChangedMasks[1], h->m_ChangedMasks[2], h->m_ChangedMasks[3], h->m_ChangedMasks[4], h->m_ChangedMasks[5], h->m_ChangedMasks[6]}));
    EXPECT_EQ(0x20u, h->m_ChangedSystems);
    // The walk starts at the given slot and follows parents, 3, 1, 0, so slot 3 is flagged too
    // while its sibling 2 is not. The summary adds up to 0x20 | 0x10 = 0x30.
    h->SetAncestorsChanged(3, 0x10);
    EXPECT_EQ((std::vector<uint64_t>{0x10, 0x10, 0, 0x10}), (std::vector<uint64_t>{h->m_ChangedMasks[0], h->m_ChangedMasks[1], h->m_ChangedMasks[2], h->m_ChangedMasks[3]}));
    EXPECT_EQ(0x30u, h->m_ChangedSystems);
}

TEST(TransformHierarchy, CapacityChangeToTheCurrentCapacityChangesNothingAndSendsNoEvent)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(2, 0);
    EventLog::refs.clear();
    EventLog::calls = 0;
    int system = GetTransformHierarchyChangeDispatch()->RegisterSystem(kHierarchyChangeSlotsReassigned, EventLog::Record);
    root->SetHierarchyChangeSystemInterested(system, true);
    TransformHierarchy* before = root->GetHierarchy();
    Transform::SetHierarchyCapacity(root, 3);
    EXPECT_EQ(before, root->GetHierarchy());
    EXPECT_EQ(0, EventLog::calls);

    Transform::SetHierarchyCapacity(root, 6);
    EXPECT_NE(before, root->GetHierarchy());
    EXPECT_EQ(6u, root->GetHierarchyCapacity());
    EXPECT_EQ(3u, root->GetHierarchyCount());
    // Only the root was marked as interested, so the move of three transforms is reported in one
    // call with one entry, naming the new hierarchy.
    EXPECT_EQ(1, EventLog::calls);
    ASSERT_EQ(1u, EventLog::refs.size());
    EXPECT_EQ((TransformHierarchyRef{root->GetHierarchy(), 0}), EventLog::refs[0]);
    // The shift binds tighter than the mask, so this reads the system's own bit: the interest must
    // survive the move to the new block.
    EXPECT_EQ(1u, root->GetHierarchy()->m_HierarchyChangeInterest[0] >> system & 1u);
    EXPECT_EQ("", CheckHierarchyConsistency(root));
    GetTransformHierarchyChangeDispatch()->UnregisterSystem(system);
}

TEST(TransformHierarchy, EnsureCapacityDoublesTheNeededSize)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(2, 0);
    // No extra slots fit the present 3. Two extra need 3 + 2 = 5, which is doubled to 10, and
    // seven extra need exactly 10, so the last call changes nothing.
    Transform::EnsureHierarchyCapacity(root, 0);
    EXPECT_EQ(3u, root->GetHierarchyCapacity());
    Transform::EnsureHierarchyCapacity(root, 2);
    EXPECT_EQ(10u, root->GetHierarchyCapacity());
    Transform::EnsureHierarchyCapacity(root, 7);
    EXPECT_EQ(10u, root->GetHierarchyCapacity());
    EXPECT_EQ("", CheckHierarchyConsistency(root));
}

TEST(TransformHierarchy, ReleasingKeepsTheSlotValuesInTheTransforms)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(1, 0);
    Transform* child = root->GetChildren()[0];
    child->SetLocalPosition(Vector3f(4, 5, 6));
    child->SetLocalScale(Vector3f(2, 2, 2));
    Transform::ReleaseHierarchyKeepingValues(root);
    EXPECT_EQ(nullptr, root->GetHierarchy());
    EXPECT_EQ(nullptr, child->GetHierarchy());
    EXPECT_EQ(Vector3f(4, 5, 6), child->GetStoredLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), child->GetStoredLocalScale());
    // Changing the position and scale may have queued the hierarchy; once released it must not
    // remain there as a dangling entry.
    EXPECT_TRUE(GetTransformChangeDispatch()->GetQueuedHierarchies().empty());
    root->OnLoaded();
    EXPECT_EQ(Vector3f(4, 5, 6), child->GetLocalPosition());
    EXPECT_EQ("", CheckHierarchyConsistency(root));
    GetTransformChangeDispatch()->RemoveFromQueue(root->GetHierarchy());
}

namespace
{
    enum StepKind { kMove, kDetach, kAttach, kCapacity, kEnsure };
    // a is an index into the tree's list of transforms. b depends on the kind: the new parent's
    // index for a move or attach, the spare slots beyond the current count for kCapacity, the
    // extra slots to make room for with kEnsure, and unused for kDetach.
    struct Step
    {
        StepKind kind;
        int a, b;
    };

    // Transforms 0 .. 6: root 0 with children 1 (3, 4) and 2 (5, 6); a second root 7 with child 8.
    void BuildTwoTrees(TransformTree& tree)
    {
        Transform* r = tree.Make();
        Transform* c1 = tree.Make(r);
        Transform* c2 = tree.Make(r);
        tree.Make(c1);
        tree.Make(c1);
        tree.Make(c2);
        tree.Make(c2);
        Transform* r2 = tree.Make();
        tree.Make(r2);
        r->OnLoaded();
        r2->OnLoaded();
    }

    void RunStep(TransformTree& tree, const Step& step)
    {
        Transform* a = tree.All()[step.a];
        switch (step.kind)
        {
            case kMove: TestMoveSubtree(a, tree.All()[step.b]); break;
            case kDetach: TestMoveSubtree(a, nullptr); break;
            case kAttach: TestMoveSubtree(a, tree.All()[step.b]); break;
            case kCapacity: Transform::SetHierarchyCapacity(a, a->GetHierarchyCount() + step.b); break;
            case kEnsure: Transform::EnsureHierarchyCapacity(a, step.b); break;
        }
    }

    // Checks one hierarchy per root and returns the first error, or an empty string. Roots are
    // looked up afresh on each call, because a detach creates one and an attach removes one.
    std::string CheckAllTrees(TransformTree& tree)
    {
        for (Transform* transform : tree.All())
        {
            if (transform->GetParent() != nullptr)
                continue;
            std::string error = CheckHierarchyConsistency(transform);
            if (!error.empty())
                return error;
        }
        return std::string();
    }
}

TEST(TransformHierarchy, StructuralSequencesKeepEveryInvariant)
{
    struct Sequence
    {
        const char* name;
        std::vector<Step> steps;
    };
    // In the last sequence the capacity grows to 7 + 9 = 16, detaching 1 takes its children 3 and
    // 4 along and leaves four transforms, and the capacity is cut to exactly those. Attaching the
    // three again then finds no free slot, so room has to be made during the move.
    const Sequence sequences[] = {
        {"move leaf to sibling subtree", {{kMove, 3, 2}, {kMove, 4, 5}, {kMove, 5, 1}}},
        {"move subtree up and down", {{kMove, 2, 3}, {kMove, 2, 0}, {kMove, 1, 6}}},
        {"detach and reattach", {{kDetach, 1, 0}, {kAttach, 1, 2}, {kDetach, 2, 0}, {kAttach, 2, 7}}},
        {"grow then move", {{kCapacity, 0, 5}, {kMove, 6, 3}, {kEnsure, 0, 20}, {kMove, 2, 4}}},
        {"join whole tree", {{kAttach, 7, 6}, {kDetach, 8, 0}, {kAttach, 8, 0}}},
        {"shrink to exact", {{kCapacity, 0, 9}, {kDetach, 1, 0}, {kCapacity, 0, 0}, {kAttach, 1, 0}}},
    };
    for (const Sequence& sequence : sequences)
    {
        TransformTree tree;
        BuildTwoTrees(tree);
        // Checks the starting state too, so that a fault in building is not blamed on the first
        // step.
        ASSERT_EQ("", CheckAllTrees(tree)) << sequence.name;
        for (size_t i = 0; i < sequence.steps.size(); ++i)
        {
            RunStep(tree, sequence.steps[i]);
            ASSERT_EQ("", CheckAllTrees(tree)) << sequence.name << ", step " << i;
        }
        for (Transform* transform : tree.All())
        {
            if (transform->GetParent() == nullptr)
                GetTransformChangeDispatch()->RemoveFromQueue(transform->GetHierarchy());
        }
    }
}

TEST(TransformHierarchy, SeededRandomStructuralSequenceKeepsEveryInvariant)
{
    TransformTree tree;
    for (int i = 0; i < 4; ++i)
        tree.MakeBuilt(2, 2);
    // A fixed seed and the generator's standardised output make each run repeat the same steps, so
    // a failing step number can be reproduced.
    std::mt19937 random(20171201u);
    const int count = static_cast<int>(tree.All().size());
    for (int step = 0; step < 300; ++step)
    {
        Transform* a = tree.All()[random() % count];
        Transform* b = tree.All()[random() % count];
        switch (random() % 4)
        {
            case 0:
            case 1:
            {
                // Re-parent under b unless that would make a cycle.
                bool cycle = false;
                // The walk starts at b itself, so choosing the same transform twice also counts as
                // a cycle.
                for (Transform* t = b; t != nullptr; t = t->GetParent())
                    cycle |= t == a;
                if (!cycle && b != a->GetParent())
                    TestMoveSubtree(a, b);
                break;
            }
            case 2:
                if (a->GetParent() != nullptr)
                    TestMoveSubtree(a, nullptr);
                break;
            case 3:
                // Between 0 and 4 spare slots keeps the capacity tight, so later moves meet full
                // hierarchies as well as ones with room.
                Transform::SetHierarchyCapacity(a, a->GetHierarchyCount() + random() % 5);
                break;
        }
        ASSERT_EQ("", CheckAllTrees(tree)) << "step " << step;
    }
    for (Transform* transform : tree.All())
    {
        if (transform->GetParent() == nullptr)
            GetTransformChangeDispatch()->RemoveFromQueue(transform->GetHierarchy());
    }
}

TEST(TransformHierarchy, CapacityBelowTheTransformCountIsRefused)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(3, 0);
    TransformHierarchy* before = root->GetHierarchy();
    LogTestCapture capture;
    // The tree holds four transforms, the root and three children, so 3 is one too few and the old
    // hierarchy stays in place.
    Transform::SetHierarchyCapacity(root, 3);
    EXPECT_EQ(before, root->GetHierarchy());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Transform hierarchy capacity cannot be less than the number of transforms in it\n", capture.listened[0].text);
}

TEST(TransformHierarchy, CopyToNewRefusesADestinationThatIsTooSmall)
{
    TransformTree tree;
    Transform* source = tree.MakeBuilt(2, 0);
    TransformHierarchy* small = CreateTransformHierarchy(2, kMemTransform);
    LogTestCapture capture;
    // The source needs three slots and the destination has two. The check runs before any slot is
    // claimed, so the free list still starts at slot 0 afterwards.
    small->CopySubtreeToNew(*source->GetHierarchy(), 0, 0, 0, 0, false);
    EXPECT_EQ(0, small->m_FirstFreeSlot);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Transform hierarchy is too small or not fresh for the subtree to copy\n", capture.listened[0].text);
    DestroyTransformHierarchy(small);
}
