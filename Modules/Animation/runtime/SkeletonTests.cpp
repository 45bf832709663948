// Tests of skeleton creation, copies, id lookups, node maps, chains and masks, and of skeleton
// poses: allocation, copies, local and global conversions whole and along chains, rotations,
// matrices and the mirrored global rotation.
#include "Modules/Animation/runtime/AnimationConstantTestData.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace AnimationTestData;

namespace
{
    // A skeleton with the given parents and ids (0-based: node i has id ids[i]).
    Skeleton* MakeTree(PoisoningAllocator& allocator, const std::vector<int32_t>& parents, const std::vector<uint32_t>& ids = {})
    {
        // Callers that leave ids empty get 1000 + i for node i, so the ids differ from each other
        // and from the default 0. Given ids must be at least as many as the parents, because
        // ids[i] is read without a check. The tree has no axes.
        Skeleton* skeleton = CreateSkeleton(uint32_t(parents.size()), 0, allocator);
        for (size_t i = 0; i < parents.size(); ++i)
        {
            skeleton->m_Node[i].m_ParentId = parents[i];
            skeleton->m_ID[i] = ids.empty() ? uint32_t(1000 + i) : ids[i];
        }
        return skeleton;
    }

    void ExpectXformNear(const xform& expected, const xform& actual, float tolerance)
    {
        // Walks both transforms as 12 floats in a row from t.x: components 0 to 3 are the
        // translation, 4 to 7 the rotation, 8 to 11 the scale, so the layout must have no gaps. A
        // failing ASSERT_NEAR leaves this helper only; the calling test goes on with its next
        // statement.
        const float* a = &expected.t.x;
        const float* b = &actual.t.x;
        for (int i = 0; i < 12; ++i)
            ASSERT_NEAR(a[i], b[i], tolerance) << "component " << i;
    }

    bool SameBits(const xform& a, const xform& b)
    {
        // Stricter than comparing floats: 0.0 and -0.0 differ here, and the fourth components of
        // translation and scale count too. It suits transforms that must be copied or left alone,
        // not ones that were computed by another route.
        return memcmp(&a, &b, sizeof(xform)) == 0;
    }
}

TEST(Skeleton, CreationFillsDefaultsAndLeavesEmptyArraysNull)
{
    PoisoningAllocator allocator;
    Skeleton* empty = CreateSkeleton(0, 0, allocator);
    // The history's last entry is the block requested last. For a skeleton without nodes and axes
    // that must still be the 20 bytes of the skeleton, with no array requested after it.
    EXPECT_EQ(20u, allocator.GetHistory().back().size);
    EXPECT_EQ(0u, empty->m_Count);
    EXPECT_TRUE(empty->m_Node.IsNull() && empty->m_ID.IsNull() && empty->m_AxesArray.IsNull());
    EXPECT_EQ(0u, empty->m_AxesCount);

    Skeleton* three = CreateSkeleton(3, 0, allocator);
    for (uint32_t i = 0; i < 3; ++i)
    {
        // A new node has no parent and no axes, both marked by -1, and id 0.
        EXPECT_EQ(-1, three->m_Node[i].m_ParentId);
        EXPECT_EQ(-1, three->m_Node[i].m_AxesId);
        EXPECT_EQ(0u, three->m_ID[i]);
    }
    EXPECT_TRUE(three->m_AxesArray.IsNull());

    Skeleton* withAxes = CreateSkeleton(1, 2, allocator);
    EXPECT_EQ(16u, allocator.GetHistory().back().alignment);
    // Reads the second of the two elements, so filling in defaults for the first one alone would
    // not pass.
    const Axes& axes = withAxes->m_AxesArray[1];
    EXPECT_EQ(1.0f, axes.m_PostQ.w);
    EXPECT_EQ(1.0f, axes.m_Sgn.w);
    EXPECT_EQ(1.0f, axes.m_Limit.m_Min.y);
    EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.z);
    EXPECT_EQ(3u, axes.m_Type);
    DestroySkeleton(withAxes, allocator);
    DestroySkeleton(three, allocator);
    DestroySkeleton(empty, allocator);
    // Destroying null must do nothing: the live count below has to end at 0 and no release of an
    // unknown block may be recorded.
    DestroySkeleton(nullptr, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
}

TEST(Skeleton, CopiesIntoADestinationWithRoomOnly)
{
    // Has to exist before the copies run, since both the silence of the good copies and the
    // messages of the refused ones are read from it.
    LogTestCapture capture;
    PoisoningAllocator allocator;
    // A fixed seed makes mt19937 give the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(3);
    Skeleton* source = MakeSkeleton(allocator, random, 4, 2);
    Skeleton* same = CreateSkeleton(4, 2, allocator);
    ASSERT_TRUE(CopySkeleton(*source, *same));
    EXPECT_EQ(source->m_ID[3], same->m_ID[3]);
    EXPECT_EQ(source->m_Node[2].m_ParentId, same->m_Node[2].m_ParentId);
    EXPECT_EQ(source->m_AxesArray[1].m_Limit.m_Max.y, same->m_AxesArray[1].m_Limit.m_Max.y);
    // Room for 6 nodes and 3 axes takes a source of 4 and 2. The destination's counts then shrink
    // to those of the source, so they tell what is in use and no longer how much was allocated.
    Skeleton* larger = CreateSkeleton(6, 3, allocator);
    ASSERT_TRUE(CopySkeleton(*source, *larger));
    EXPECT_EQ(4u, larger->m_Count);
    EXPECT_EQ(2u, larger->m_AxesCount);
    EXPECT_TRUE(capture.listened.empty());

    // Each entry falls short in one count alone: 3 nodes against 4 with enough axes, then 1 axis
    // against 2 with enough nodes. Both checks are thus tested apart.
    const struct
    {
        uint32_t nodes;
        uint32_t axes;
    } tooSmall[] = {{3, 2}, {4, 1}};
    for (const auto& size : tooSmall)
    {
        Skeleton* destination = CreateSkeleton(size.nodes, size.axes, allocator);
        EXPECT_FALSE(CopySkeleton(*source, *destination));
        // A refused copy must not write anything first: the destination keeps its own count and
        // the default id 0.
        EXPECT_EQ(size.nodes, destination->m_Count);
        EXPECT_EQ(0u, destination->m_ID[0]);
    }
    // One message for each of the two refused copies.
    EXPECT_EQ(2u, capture.listened.size());
}

TEST(Skeleton, LookupsByIdAndNodeMaps)
{
    PoisoningAllocator allocator;
    //     0
    //    / \       ids: 10, 20, 30, 20, 50
    //   1   2
    //   |   |
    //   3   4
    Skeleton* skeleton = MakeTree(allocator, {-1, 0, 0, 1, 2}, {10, 20, 30, 20, 50});
    // Nodes 1 and 3 share id 20; the lowest index wins.
    EXPECT_EQ(1, FindIDInOffsetArray(*skeleton, 20));
    EXPECT_EQ(-1, FindIDInOffsetArray(*skeleton, 99));
    EXPECT_EQ(-1, FindIDInOffsetArray(*CreateSkeleton(0, 0, allocator), 10));
    // The search begins at the node itself: node 3 already has id 20, so the result is 3 and not
    // its parent 1, which has the same id.
    EXPECT_EQ(3, FindAncestorWithID(*skeleton, 3, 20));
    EXPECT_EQ(0, FindAncestorWithID(*skeleton, 4, 10));
    EXPECT_EQ(2, FindAncestorWithID(*skeleton, 4, 30));
    // The walk from node 4 passes 4, 2 and 0. Id 20 sits on the other branch, so it is not found
    // although the skeleton contains it.
    EXPECT_EQ(-1, FindAncestorWithID(*skeleton, 4, 20));
    // Id 50 belongs to node 4, below the root, and the search goes upwards only.
    EXPECT_EQ(-1, FindAncestorWithID(*skeleton, 0, 50));
    // Node 9 lies beyond the five nodes and gives -1 as well.
    EXPECT_EQ(-1, FindAncestorWithID(*skeleton, 9, 10));

    Skeleton* other = MakeTree(allocator, {-1, 0, 0}, {50, 20, 10});
    int32_t map[5];
    // map[i] is the node of other that has the id of node i. Id 10 is other's node 2, both nodes
    // with id 20 give 1, id 30 is absent and gives -1, and id 50 is node 0.
    BuildNodeIndexMap(map, *skeleton, *other);
    const int32_t expectedMap[5] = {2, 1, -1, 1, 0};
    EXPECT_EQ(0, memcmp(expectedMap, map, sizeof(map)));
    // One entry for each node of other, hence 3 and not 5. The -1 in the map for node 2 must be
    // skipped, not used as an index.
    int32_t inverse[3];
    InvertNodeIndexMap(inverse, map, *skeleton, *other);
    // Two source nodes point at destination node 1: the later one stays.
    const int32_t expectedInverse[3] = {4, 3, 0};
    EXPECT_EQ(0, memcmp(expectedInverse, inverse, sizeof(inverse)));
}

TEST(Skeleton, NodeChainsAreFlaggedUpToTheStopNodeOrTheRoot)
{
    PoisoningAllocator allocator;
    // A chain 0 - 1 - 2 - 3 with a side branch 0 - 4.
    Skeleton* skeleton = MakeTree(allocator, {-1, 0, 1, 2, 0});
    struct Case
    {
        int32_t node;
        int32_t stop;
        std::vector<int32_t> flags;
    };
    // The stop node is flagged too: from 3 with stop 1 the walk marks 3, 2 and 1 and leaves 0.
    // With node and stop equal, just that node is marked. A stop of -1 matches no node, so 4 and
    // the root 0 are marked.
    const Case cases[] = {
        {3, 1, {0, 4, 4, 4, 0}},
        {3, 3, {0, 0, 0, 4, 0}},
        // A stop node that is no ancestor: up to and including the root.
        {3, 4, {4, 4, 4, 4, 0}},
        {4, -1, {4, 0, 0, 0, 4}},
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> flags(5, 0);
        FlagNodeChain(*skeleton, flags.data(), c.node, c.stop, 4);
        EXPECT_EQ(c.flags, flags) << c.node << " " << c.stop;
    }
    // Starts from 1 in each entry to show that a flag is combined with what is there: nodes 0 to 2
    // go from 1 to 3, nodes 3 and 4 keep their 1.
    std::vector<int32_t> combined(5, 1);
    FlagNodeChain(*skeleton, combined.data(), 2, 0, 2);
    EXPECT_EQ(std::vector<int32_t>({3, 3, 3, 1, 1}), combined);
}

TEST(Skeleton, MasksCopyTheirElements)
{
    PoisoningAllocator allocator;
    SkeletonMask* empty = CreateSkeletonMask(0, nullptr, allocator);
    EXPECT_TRUE(empty->m_Data.IsNull());
    // Taken while the empty mask is alive. Destroying it must lower the count by exactly one,
    // since a mask without elements has no second block to release.
    const size_t before = allocator.GetLiveCount();
    DestroySkeletonMask(empty, allocator);
    EXPECT_EQ(before - 1, allocator.GetLiveCount());
    const SkeletonMaskElement elements[2] = {{7, 0.5f}, {9, 1.0f}};
    SkeletonMask* mask = CreateSkeletonMask(2, elements, allocator);
    EXPECT_EQ(2u, mask->m_Count);
    EXPECT_EQ(9u, mask->m_Data[1].m_PathHash);
    EXPECT_EQ(0.5f, mask->m_Data[0].m_Weight);
    // Equal contents at a different address: the mask holds its own copy, and the caller's array
    // may go away.
    EXPECT_NE(static_cast<const void*>(elements), static_cast<const void*>(mask->m_Data.Get()));
    DestroySkeletonMask(mask, allocator);
    DestroySkeletonMask(nullptr, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
}

TEST(SkeletonPose, AllocationAndCopies)
{
    PoisoningAllocator allocator;
    Skeleton* skeleton = MakeTree(allocator, {-1, 0, 1});
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
    ASSERT_EQ(3u, pose->m_Count);
    EXPECT_EQ(16u, allocator.GetHistory().back().alignment);
    // A newly allocated pose is filled with identity transforms. Later checks rely on this to tell
    // untouched nodes from written ones.
    EXPECT_TRUE(SameBits(IdentityXform(), pose->m_X[2]));
    SkeletonPose* empty = AllocateSkeletonPose(*CreateSkeleton(0, 0, allocator), allocator);
    EXPECT_TRUE(empty->m_X.IsNull());

    std::mt19937 random(9);
    SkeletonPose* source = MakePose(allocator, random, *skeleton);
    PoseCopy(*source, *pose);
    EXPECT_TRUE(SameBits(source->m_X[2], pose->m_X[2]));

    // Scattered copies write destinations in order; a repeated index keeps the last write and
    // an index outside the destination is skipped.
    SkeletonPose* scattered = AllocateSkeletonPose(*skeleton, allocator);
    // Entry k names the destination of source transform k. Sources 0 and 1 both go to node 2,
    // where source 1 stays as the later write; source 2 aims at 7, beyond the three nodes.
    const int32_t indices[3] = {2, 2, 7};
    PoseCopyToIndices(*source, *scattered, 3, indices);
    EXPECT_TRUE(SameBits(source->m_X[1], scattered->m_X[2]));
    // No index names node 0, so it must still be the identity.
    EXPECT_TRUE(SameBits(IdentityXform(), scattered->m_X[0]));

    // Copies by id into a skeleton whose ids are a subset leave the other transforms.
    Skeleton* subset = MakeTree(allocator, {-1, 0}, {1002, 1000});
    SkeletonPose* subsetPose = AllocateSkeletonPose(*subset, allocator);
    // A value the source cannot leave by chance: node 1 has id 1000, which matches source node 0,
    // so the copy must overwrite the 99.
    subsetPose->m_X[1].t.x = 99.0f;
    PoseCopyByID(*skeleton, *source, *subset, *subsetPose);
    EXPECT_TRUE(SameBits(source->m_X[2], subsetPose->m_X[0]));
    EXPECT_TRUE(SameBits(source->m_X[0], subsetPose->m_X[1]));
    // Ids 5 and 6 do not occur among the source's 1000 to 1002, so nothing is copied and the pose
    // stays as allocated.
    Skeleton* disjoint = MakeTree(allocator, {-1, 0}, {5, 6});
    SkeletonPose* disjointPose = AllocateSkeletonPose(*disjoint, allocator);
    PoseCopyByID(*skeleton, *source, *disjoint, *disjointPose);
    EXPECT_TRUE(SameBits(IdentityXform(), disjointPose->m_X[1]));

    FreeSkeletonPose(disjointPose, allocator);
    FreeSkeletonPose(nullptr, allocator);
    MatrixPose* matrices = AllocateMatrixPose(*skeleton, allocator);
    ASSERT_EQ(3u, matrices->m_Count);
    // A fresh matrix has ones on the diagonal of its first three columns, but c3.w is 0 and not
    // the usual 1.
    EXPECT_EQ(1.0f, matrices->m_X[2].c2.z);
    EXPECT_EQ(0.0f, matrices->m_X[2].c3.w);
    FreeMatrixPose(matrices, allocator);
}

TEST(SkeletonPose, LocalToGlobalToLocalReturnsTheLocalPose)
{
    PoisoningAllocator allocator;
    std::mt19937 random(21);
    for (int round = 0; round < 30; ++round)
    {
        // Between 1 and 40 nodes, so the rounds may include a lone root as well as deep trees.
        Skeleton* skeleton = MakeSkeleton(allocator, random, 1 + random() % 40, 0);
        SkeletonPose* local = MakePose(allocator, random, *skeleton);
        // Scales away from zero: the round trip divides by them.
        std::uniform_real_distribution<float> scale(0.5f, 2.0f);
        for (uint32_t i = 0; i < local->m_Count; ++i)
            local->m_X[i].s = float3{scale(random), scale(random), scale(random), 1.0f};
        SkeletonPose* global = AllocateSkeletonPose(*skeleton, allocator);
        SkeletonPose* back = AllocateSkeletonPose(*skeleton, allocator);
        PoseLocalToGlobal(*skeleton, *local, *global);
        PoseGlobalToLocal(*skeleton, *global, *back);
        // The root is copied both ways.
        EXPECT_TRUE(SameBits(local->m_X[0], global->m_X[0]));
        EXPECT_TRUE(SameBits(local->m_X[0], back->m_X[0]));
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        {
            // Errors grow with the depth and the scales of the chain above a node.
            const xform& expected = local->m_X[i];
            const xform& actual = back->m_X[i];
            // The tolerance has a fixed and a relative part: an expected value of 9 may be off by
            // 0.02, a value of 0 by 0.002.
            for (int c = 0; c < 3; ++c)
            {
                ASSERT_NEAR((&expected.t.x)[c], (&actual.t.x)[c], 2e-3f * (1.0f + std::fabs((&expected.t.x)[c])));
                ASSERT_NEAR((&expected.s.x)[c], (&actual.s.x)[c], 2e-3f * (1.0f + std::fabs((&expected.s.x)[c])));
            }
            // Compares w with its sign. A quaternion and its negation describe the same rotation,
            // but the round trip has to return the same one of the two.
            ASSERT_NEAR(expected.q.w, actual.q.w, 2e-3f);
        }
        // The same pose as input and output of the local-to-global pass.
        SkeletonPose* inPlace = AllocateSkeletonPose(*skeleton, allocator);
        // In place, a node's parent has to be global already while the node itself is still local
        // when it is computed. Any other order would give other bits than the separate output
        // above.
        PoseCopy(*local, *inPlace);
        PoseLocalToGlobal(*skeleton, *inPlace, *inPlace);
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            ASSERT_TRUE(SameBits(global->m_X[i], inPlace->m_X[i])) << i;
    }
}

TEST(SkeletonPose, AZeroParentScaleGivesZeroLocalComponents)
{
    PoisoningAllocator allocator;
    Skeleton* skeleton = MakeTree(allocator, {-1, 0});
    SkeletonPose* global = AllocateSkeletonPose(*skeleton, allocator);
    // The parent has no rotation and no translation, so only its scale acts. Node 1 then becomes
    // t.x = 2 / 2 = 1, t.z = 3 / 1 = 3 and s.x = 4 / 2 = 2.
    global->m_X[0].s = float3{2.0f, 0.0f, 1.0f, 1.0f};
    global->m_X[1].t = float3{2.0f, 5.0f, 3.0f, 0.0f};
    global->m_X[1].s = float3{4.0f, 7.0f, 1.0f, 1.0f};
    SkeletonPose* local = AllocateSkeletonPose(*skeleton, allocator);
    PoseGlobalToLocal(*skeleton, *global, *local);
    EXPECT_FLOAT_EQ(1.0f, local->m_X[1].t.x);
    // Here 5 would be divided by the parent's 0. The result must be exactly 0, not infinity; the
    // same holds for the scale's 7 / 0 below.
    EXPECT_EQ(0.0f, local->m_X[1].t.y);
    EXPECT_FLOAT_EQ(3.0f, local->m_X[1].t.z);
    EXPECT_FLOAT_EQ(2.0f, local->m_X[1].s.x);
    EXPECT_EQ(0.0f, local->m_X[1].s.y);
}

TEST(SkeletonPose, GlobalToLocalRefusesOnePoseAsInputAndOutput)
{
    LogTestCapture capture;
    PoisoningAllocator allocator;
    Skeleton* skeleton = MakeTree(allocator, {-1, 0});
    std::mt19937 random(2);
    SkeletonPose* pose = MakePose(allocator, random, *skeleton);
    // A copy, because the call below gets the same pose as both arguments and must leave it bit
    // for bit unchanged.
    const xform before = pose->m_X[1];
    PoseGlobalToLocal(*skeleton, *pose, *pose);
    EXPECT_TRUE(SameBits(before, pose->m_X[1]));
    ASSERT_EQ(1u, capture.listened.size());
    // Masks out the assert bit, as the mode may carry other bits beside it.
    EXPECT_EQ(unsigned(kLogModeAssert), capture.listened[0].mode & unsigned(kLogModeAssert));
}

TEST(SkeletonPose, ChainsRecomputeFromTheStopNodeOrTheRoot)
{
    PoisoningAllocator allocator;
    std::mt19937 random(17);
    // 0 - 1 - 2 - 3 and a side branch 0 - 4.
    Skeleton* skeleton = MakeTree(allocator, {-1, 0, 1, 2, 0});
    SkeletonPose* local = MakePose(allocator, random, *skeleton);
    SkeletonPose* global = AllocateSkeletonPose(*skeleton, allocator);
    PoseLocalToGlobal(*skeleton, *local, *global);
    const SkeletonPose* reference = global;

    struct Case
    {
        int32_t node;
        int32_t stop;
        // True for each node that the walk from node up to stop has to write.
        std::vector<bool> recomputed;
    };
    // With stop 1 the walk covers 3, 2 and 1 and takes node 0's global transform as its start.
    // Stop 4 is not above node 3, so the walk goes on through the root.
    const Case cases[] = {
        {3, 3, {false, false, false, true, false}},
        {3, 1, {false, true, true, true, false}},
        {3, 4, {true, true, true, true, false}},
        {0, 0, {true, false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        // Poison the global pose except where the chain reads its starting parent.
        SkeletonPose* chain = AllocateSkeletonPose(*skeleton, allocator);
        PoseCopy(*reference, *chain);
        for (uint32_t i = 0; i < 5; ++i)
        {
            // An offset of a million in a node that the chain fails to rewrite breaks the
            // tolerance below. The other nodes keep the reference values, which the walk may need
            // as its starting parent.
            if (c.recomputed[i])
                chain->m_X[i].t.x = 1e6f;
        }
        PoseLocalToGlobalChain(*skeleton, *local, *chain, c.node, c.stop);
        for (uint32_t i = 0; i < 5; ++i)
            ExpectXformNear(reference->m_X[i], chain->m_X[i], 1e-4f);

        // Starts as identity, so a write outside the chain shows up in the bitwise check.
        SkeletonPose* back = AllocateSkeletonPose(*skeleton, allocator);
        PoseGlobalToLocalChain(*skeleton, *reference, *back, c.node, c.stop);
        for (uint32_t i = 0; i < 5; ++i)
        {
            if (c.recomputed[i])
                ExpectXformNear(local->m_X[i], back->m_X[i], 1e-3f);
            else
                EXPECT_TRUE(SameBits(IdentityXform(), back->m_X[i])) << i;
        }
    }
    // A chain deeper than the walk's gathering piece.
    std::vector<int32_t> parents(300);
    // Each node hangs below the one before it; node 0 gets -1 and is the root.
    for (size_t i = 0; i < parents.size(); ++i)
        parents[i] = int32_t(i) - 1;
    Skeleton* deep = MakeTree(allocator, parents);
    SkeletonPose* deepLocal = AllocateSkeletonPose(*deep, allocator);
    // With a step of 1 per node, node i ends at i + 1: 300 for the last and 131 for node 130. Such
    // whole numbers are exact in a float, so a node skipped or applied twice changes the sum.
    for (uint32_t i = 0; i < deep->m_Count; ++i)
        deepLocal->m_X[i].t.x = 1.0f;
    SkeletonPose* deepGlobal = AllocateSkeletonPose(*deep, allocator);
    PoseLocalToGlobalChain(*deep, *deepLocal, *deepGlobal, 299, -1);
    EXPECT_EQ(300.0f, deepGlobal->m_X[299].t.x);
    EXPECT_EQ(131.0f, deepGlobal->m_X[130].t.x);
}

TEST(SkeletonPose, RotationFormsAndMatrices)
{
    PoisoningAllocator allocator;
    std::mt19937 random(31);
    Skeleton* skeleton = MakeSkeleton(allocator, random, 12, 0);
    SkeletonPose* local = MakePose(allocator, random, *skeleton);
    // Uniform scales: then composing transforms and multiplying their matrices agree.
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    for (uint32_t i = 0; i < local->m_Count; ++i)
    {
        const float s = scale(random);
        local->m_X[i].s = float3{s, s, s, 1.0f};
    }
    SkeletonPose* global = AllocateSkeletonPose(*skeleton, allocator);
    PoseLocalToGlobal(*skeleton, *local, *global);

    SkeletonPose* rotations = AllocateSkeletonPose(*skeleton, allocator);
    PoseLocalToGlobalRotations(*skeleton, *local, *rotations);
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        // Normalised first, so a length that drifted in the full conversion does not count as a
        // difference.
        const float4 q = QuaternionNormalize(global->m_X[i].q);
        EXPECT_NEAR(q.x, rotations->m_X[i].q.x, 1e-5f);
        EXPECT_NEAR(q.w, rotations->m_X[i].q.w, 1e-5f);
        // Translations and scales of the output are left alone.
        EXPECT_TRUE(SameBits(IdentityXform(), xform{rotations->m_X[i].t, IdentityXform().q, rotations->m_X[i].s}));
    }
    // Global to local rotations in place (children first).
    PoseGlobalToLocalRotations(*skeleton, *rotations, *rotations);
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        // The pass began with the global rotations and wrote over them, so these are the local
        // rotations recovered from them.
        EXPECT_NEAR(local->m_X[i].q.y, rotations->m_X[i].q.y, 1e-4f);
        EXPECT_NEAR(local->m_X[i].q.w, rotations->m_X[i].q.w, 1e-4f);
    }

    // The matrices of the global pose equal the product of the local matrices.
    MatrixPose* localMatrices = AllocateMatrixPose(*skeleton, allocator);
    MatrixPose* globalMatrices = AllocateMatrixPose(*skeleton, allocator);
    PoseToMatrices(*local, *localMatrices);
    MatrixPoseLocalToGlobal(*skeleton, *localMatrices, *globalMatrices);
    // The same matrices by the other route: first compose the transforms, then convert, instead of
    // converting first and multiplying afterwards.
    MatrixPose* direct = AllocateMatrixPose(*skeleton, allocator);
    PoseToMatrices(*global, *direct);
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        const float* a = &direct->m_X[i].c0.x;
        const float* b = &globalMatrices->m_X[i].c0.x;
        for (int c = 0; c < 16; ++c)
            ASSERT_NEAR(a[c], b[c], 2e-3f * (1.0f + std::fabs(a[c]))) << i << " " << c;
    }
    MatrixPose* chain = AllocateMatrixPose(*skeleton, allocator);
    // Starts at the last node with stop -1, so it goes up to the root. Nodes on other branches are
    // not computed, which is why only the last node is compared.
    MatrixPoseLocalToGlobalChain(*skeleton, *localMatrices, *chain, int32_t(skeleton->m_Count - 1), -1);
    EXPECT_EQ(0, memcmp(&globalMatrices->m_X[skeleton->m_Count - 1], &chain->m_X[skeleton->m_Count - 1], sizeof(AffineMatrix)));

    // The identity transform gives the identity matrix, fourth column all zero.
    const AffineMatrix identity = XformToMatrix(IdentityXform());
    const AffineMatrix expected = IdentityAffineMatrix();
    EXPECT_EQ(0, memcmp(&expected, &identity, sizeof(AffineMatrix)));
    EXPECT_EQ(0.0f, expected.c3.w);
}

TEST(SkeletonPose, MirroredGlobalRotationReflectsBelowNegativeScales)
{
    PoisoningAllocator allocator;
    std::mt19937 random(41);
    Skeleton* skeleton = MakeTree(allocator, {-1, 0, 1});
    SkeletonPose* local = MakePose(allocator, random, *skeleton);
    for (uint32_t i = 0; i < 3; ++i)
        local->m_X[i].s = float3{1.0f, 2.0f, 0.5f, 1.0f};
    // Root first: a node's global rotation is its parent's global rotation times its own.
    const float4 product = QuaternionMultiply(QuaternionMultiply(local->m_X[0].q, local->m_X[1].q), local->m_X[2].q);
    // While the scales are positive, the mirrored rotation must equal the plain product, even
    // though they are not uniform.
    const float4 plain = NodeGlobalRotationMirrored(*skeleton, *local, 2);
    EXPECT_NEAR(product.x, plain.x, 1e-6f);
    EXPECT_NEAR(product.w, plain.w, 1e-6f);

    // A parent scale of (-1, 1, 1) negates y and z of what lies below before the parent applies.
    local->m_X[1].s = float3{-1.0f, 1.0f, 1.0f, 1.0f};
    const float4 q2 = local->m_X[2].q;
    // Only node 2 lies below the mirrored node 1, so its rotation alone is reflected. The
    // rotations of node 1 and of the root enter unchanged.
    const float4 reflected = QuaternionMultiply(local->m_X[0].q, QuaternionMultiply(local->m_X[1].q, float4{q2.x, -q2.y, -q2.z, q2.w}));
    const float4 mirrored = NodeGlobalRotationMirrored(*skeleton, *local, 2);
    EXPECT_NEAR(reflected.y, mirrored.y, 1e-6f);
    EXPECT_NEAR(reflected.w, mirrored.w, 1e-6f);
    // The node's own scale plays no part.
    local->m_X[2].s = float3{-1.0f, -1.0f, 1.0f, 1.0f};
    const float4 same = NodeGlobalRotationMirrored(*skeleton, *local, 2);
    // Bit for bit the same after node 2 got negative scales, so a node's scale affects only what
    // hangs below it.
    EXPECT_EQ(0, memcmp(&mirrored, &same, sizeof(float4)));
}

TEST(SkeletonPose, OneNodeSkeletonsCopyTheRoot)
{
    PoisoningAllocator allocator;
    std::mt19937 random(1);
    Skeleton* skeleton = MakeTree(allocator, {-1});
    SkeletonPose* local = MakePose(allocator, random, *skeleton);
    SkeletonPose* global = AllocateSkeletonPose(*skeleton, allocator);
    PoseLocalToGlobal(*skeleton, *local, *global);
    EXPECT_TRUE(SameBits(local->m_X[0], global->m_X[0]));
    SkeletonPose* back = AllocateSkeletonPose(*skeleton, allocator);
    PoseGlobalToLocal(*skeleton, *global, *back);
    EXPECT_TRUE(SameBits(local->m_X[0], back->m_X[0]));
}
