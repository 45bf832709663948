// Tests of skeleton poses to and from value arrays: first node, skip map, chains with a stop
// node that is no ancestor, the matrix form, the round trip and parts without values.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Modules/Animation/runtime/SkeletonPoseValues.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // Root 0 with the chain 1 -> 2 -> 3 and a branch 4 under 1; one value group entry per node,
    // node 3 without a scale and node 4 without a position.
    struct Rig
    {
        // Fills values and defaults with different numbers, so that a result shows where it came
        // from: position x is i from the values but 100 + i from the defaults, and scale is 3
        // against 2.
        Rig()
        {
            skeleton = CreateSkeleton(5, 0, allocator);
            const int32_t parents[5] = {-1, 0, 1, 2, 1};
            for (int i = 0; i < 5; ++i)
                skeleton->m_Node[i].m_ParentId = parents[i];
            // Three types per node give each of the three groups five entries, so node i can use
            // index i in all of them.
            std::vector<uint32_t> types;
            for (int i = 0; i < 5; ++i)
            {
                types.push_back(kValueTypePosition);
                types.push_back(kValueTypeQuaternion);
                types.push_back(kValueTypeScale);
            }
            constant = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
            values = AllocateValueArray(*constant, allocator);
            defaults = AllocateSkeletonPose(*skeleton, allocator);
            pose = AllocateSkeletonPose(*skeleton, allocator);
            for (int i = 0; i < 5; ++i)
            {
                bindings[i] = TransformValueBinding{i, i, i};
                defaults->m_X[i].t = float3{100.0f + i, 0, 0, 0};
                defaults->m_X[i].s = float3{2, 2, 2, 1};
                values->m_PositionValues[i] = float4{float(i), 1, 2, 0};
                // A unit quaternion (0.36 + 0.64 = 1) that differs from the identity left in the
                // defaults.
                values->m_QuaternionValues[i] = float4{0, 0, 0.6f, 0.8f};
                values->m_ScaleValues[i] = float4{3, 3, 3, 1};
            }
            // Taken away after the loop has bound everything, so nodes 3 and 4 each lack one part
            // while their other parts still come from the values.
            bindings[3].m_ScaleIndex = -1;
            bindings[4].m_PositionIndex = -1;
        }
        PoisoningAllocator allocator;
        Skeleton* skeleton;
        ValueArrayConstant* constant;
        ValueArray* values;
        SkeletonPose* defaults;
        // Starts as identity transforms, so x translation 0 and q.w 1 mark a node that has not
        // been written.
        SkeletonPose* pose;
        TransformValueBinding bindings[5];
    };
}

TEST(SkeletonPoseValues, ValuesToPoseFromTheFirstNodeAndOutsideTheSkipMap)
{
    Rig rig;
    // A marker that neither the value (0) nor the default (100) for node 0 could produce.
    rig.pose->m_X[0].t = float3{-7, 0, 0, 0};
    ValueArrayToSkeletonPose(*rig.skeleton, *rig.defaults, *rig.values, rig.bindings, *rig.pose, nullptr, 1);
    EXPECT_EQ(-7.0f, rig.pose->m_X[0].t.x) << "the root is left to the caller";
    EXPECT_EQ(2.0f, rig.pose->m_X[2].t.x);
    EXPECT_EQ(0.6f, rig.pose->m_X[2].q.z);
    EXPECT_EQ(2.0f, rig.pose->m_X[3].s.x) << "no scale value: the default";
    EXPECT_EQ(104.0f, rig.pose->m_X[4].t.x) << "no position value: the default";
    // A skip map writes only the nodes whose entry is -1.
    Rig skipped;
    // Nodes 1 and 3 are skipped. The entry 0 shows that only -1 means write, not merely a low or
    // zero entry.
    const int32_t skip[5] = {-1, 3, -1, 0, -1};
    ValueArrayToSkeletonPose(*skipped.skeleton, *skipped.defaults, *skipped.values, skipped.bindings, *skipped.pose, skip, 0);
    // Writing node 1 would have given 1 here and 0.8 for q.w below.
    EXPECT_EQ(0.0f, skipped.pose->m_X[1].t.x);
    EXPECT_EQ(1.0f, skipped.pose->m_X[1].q.w) << "kept";
    EXPECT_EQ(2.0f, skipped.pose->m_X[2].t.x);
    EXPECT_EQ(1.0f, skipped.pose->m_X[3].q.w);
    // Indices beyond the value groups count as missing.
    Rig far;
    // The quaternion group has five entries, so 40 lies outside it and node 2 takes the default
    // identity rotation instead of 0.8 for q.w.
    far.bindings[2].m_RotationIndex = 40;
    ValueArrayToSkeletonPose(*far.skeleton, *far.defaults, *far.values, far.bindings, *far.pose, nullptr, 0);
    EXPECT_EQ(1.0f, far.pose->m_X[2].q.w);
}

TEST(SkeletonPoseValues, MatricesAndRoundTrips)
{
    Rig rig;
    MatrixPose* matrices = AllocateMatrixPose(*rig.skeleton, rig.allocator);
    ValueArrayToMatrixPose(*rig.skeleton, *rig.defaults, *rig.values, rig.bindings, *matrices, nullptr, 0);
    ValueArrayToSkeletonPose(*rig.skeleton, *rig.defaults, *rig.values, rig.bindings, *rig.pose, nullptr, 0);
    for (int i = 0; i < 5; ++i)
    {
        const AffineMatrix expected = XformToMatrix(rig.pose->m_X[i]);
        // Bitwise equality can be asked for because both sides select the same parts and expand
        // them through XformToMatrix.
        EXPECT_EQ(0, std::memcmp(&expected, &matrices->m_X[i], sizeof(AffineMatrix))) << i;
    }
    // Pose to values and back with the same bindings gives every bound part back.
    Rig other;
    for (int i = 0; i < 5; ++i)
        other.pose->m_X[i] = xform{{float(i) * 0.5f, -1, 4, 0}, {0.6f, 0, 0, 0.8f}, {1.5f, 1.5f, 1.5f, 1}};
    SkeletonPoseToValueArray(*other.skeleton, *other.pose, other.bindings, *other.values);
    // A fresh pose, so that a part that failed to come back cannot be hidden by the original
    // contents.
    SkeletonPose* back = AllocateSkeletonPose(*other.skeleton, other.allocator);
    ValueArrayToSkeletonPose(*other.skeleton, *other.defaults, *other.values, other.bindings, *back, nullptr, 0);
    for (int i = 0; i < 5; ++i)
    {
        // Node 4 has no position binding, so its x was not stored and comes back as the default
        // 104.
        EXPECT_EQ(i == 4 ? 104.0f : other.pose->m_X[i].t.x, back->m_X[i].t.x) << i;
        EXPECT_EQ(other.pose->m_X[i].q.x, back->m_X[i].q.x) << i;
        // Likewise node 3's scale was not stored and returns as the default 2 instead of 1.5.
        EXPECT_EQ(i == 3 ? 2.0f : 1.5f, back->m_X[i].s.x) << i;
    }
}

TEST(SkeletonPoseValues, ChainsRunFromBelowTheStopNode)
{
    struct Case
    {
        const char* name;
        int32_t node, stop;
        // The nodes the chain should touch; the others must keep their initial contents.
        std::vector<int> written;
    };
    // Covers a stop node on the chain, which is left out, one on another branch, which does not
    // stop the walk, and two chains that are empty from the start.
    const Case cases[] = {
        {"below node 1", 3, 1, {2, 3}},
        {"stop node no ancestor: up to the root", 3, 4, {0, 1, 2, 3}},
        {"the stop node itself", 2, 2, {}},
        {"no node", -1, 0, {}},
    };
    for (const Case& c : cases)
    {
        // Built anew for each case, so that writes from an earlier one cannot pass for this one's.
        Rig rig;
        // Node n takes binding 4 - n.
        const int32_t map[5] = {4, 3, 2, 1, 0};
        // The reversed map makes node and binding numbers differ except at node 2, so using one in
        // place of the other shows up: node 3 must get position 1, not 3.
        ValueArrayToSkeletonPoseChain(*rig.skeleton, *rig.defaults, *rig.values, rig.bindings, map, *rig.pose, c.node, c.stop);
        for (int n = 0; n < 5; ++n)
        {
            const bool written = std::find(c.written.begin(), c.written.end(), n) != c.written.end();
            // Binding 0 (node 4's) has a position; binding 4 has none, so node 0 takes default 4.
            const float expected = !written ? 0.0f : (n == 0 ? 104.0f : float(4 - n));
            EXPECT_EQ(expected, rig.pose->m_X[n].t.x) << c.name << " node " << n;
        }
        Rig out;
        // The defaults serve as the source pose, since their x of 100 + n cannot be mistaken for
        // the initial values 0 to 4.
        SkeletonPoseToValueArrayChain(*out.skeleton, *out.defaults, out.bindings, map, *out.values, c.node, c.stop);
        for (int n = 0; n < 5; ++n)
        {
            const bool written = std::find(c.written.begin(), c.written.end(), n) != c.written.end();
            const int32_t binding = map[n];
            // Binding 4, which node 0 uses, has no position to look at. Elsewhere a written node 1
            // leaves 101 in entry 3, while an untouched entry 3 still holds 3.
            if (out.bindings[binding].m_PositionIndex >= 0)
                EXPECT_EQ(written ? 100.0f + n : float(binding), out.values->m_PositionValues[binding].x) << c.name << " node " << n;
        }
    }
}
