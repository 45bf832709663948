// Tests of the hand vocabulary, hand records, the override, finger muscles to and from the rig's
// fingers (one variant without the left index finger's intermediate phalanx), the finger axes
// and lengths.
#include "Modules/Animation/runtime/HumanoidTestRig.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(HumanHands, MusclesBonesAndAxes)
{
    struct Case
    {
        uint32_t bone, axis;
        int32_t muscle;
    };
    const Case cases[] = {{4, 2, 6}, {4, 1, -1}, {0, 1, 1}, {0, 2, 0}, {0, 0, -1}, {14, 2, 19}, {13, 0, -1}, {15, 2, -1}, {3, 3, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.muscle, FingerDoFFromHandBoneAxis(c.bone, c.axis)) << c.bone << " " << c.axis;
    EXPECT_EQ(0, HandBoneFromFingerDoF(1));
    EXPECT_EQ(14, HandBoneFromFingerDoF(19));
    EXPECT_EQ(-1, HandBoneFromFingerDoF(20));
    // Every muscle drives the bone that names it on one of its axes.
    for (uint32_t d = 0; d < kHandDoFCount; ++d)
    {
        const int32_t bone = HandBoneFromFingerDoF(d);
        int found = 0;
        for (uint32_t axis = 0; axis < 3; ++axis)
            found += FingerDoFFromHandBoneAxis(uint32_t(bone), axis) == int32_t(d);
        EXPECT_EQ(1, found) << d;
    }
    EXPECT_STREQ("Little", GetFingerName(4));
    EXPECT_STREQ("Intermediate", GetPhalanxName(1));
    EXPECT_STREQ("3 Stretched", GetFingerDoFName(3));
    EXPECT_EQ(nullptr, GetFingerName(5));
    EXPECT_FLOAT_EQ(0.33f, GetHandBoneAxesDefault(14)->m_PreQ[2]);
    EXPECT_EQ(nullptr, GetHandBoneAxesDefault(15));
}

TEST(HumanHands, RecordsAndOverride)
{
    PoisoningAllocator allocator;
    Hand* hand = CreateHand(allocator);
    ASSERT_NE(nullptr, hand);
    EXPECT_EQ(60u, allocator.GetHistory().back().size);
    for (int32_t node : hand->m_HandBoneIndex)
        EXPECT_EQ(-1, node);
    DestroyHand(hand, allocator);
    DestroyHand(nullptr, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
    allocator.SetFailing(true);
    EXPECT_EQ(nullptr, CreateHand(allocator));

    HandPose source, destination;
    for (uint32_t d = 0; d < kHandDoFCount; ++d)
        source.m_DoFArray[d] = 0.1f * float(d) - 0.9f;
    source.m_Override = 1.0f;
    source.m_CloseOpen = 0.5f;
    source.m_InOut = -0.25f;
    destination.m_Grab = 7.0f;
    HandPoseApplyOverride(source, destination);
    for (uint32_t d = 0; d < kHandDoFCount; ++d)
        EXPECT_EQ(d % 4 == 1 ? -0.25f : 0.5f, destination.m_DoFArray[d]) << d;
    EXPECT_EQ(7.0f, destination.m_Grab);
    // The constant is not weighted by the override.
    source.m_Override = 0.5f;
    HandPoseApplyOverride(source, destination);
    EXPECT_FLOAT_EQ(0.5f * source.m_DoFArray[0] + 0.5f, destination.m_DoFArray[0]);
}

TEST(HumanHands, MusclesToFingersAndBack)
{
    for (bool intermediate : {true, false})
    {
        HumanoidOptions options;
        options.leftIndexIntermediate = intermediate;
        HumanoidRig rig(options);
        const Human& human = rig.GetHuman();
        const int32_t* nodes = human.m_LeftHand->m_HandBoneIndex;
        SkeletonPose* local = rig.NewPose();
        HandPose pose;
        for (uint32_t d = 0; d < 8; ++d)
            pose.m_DoFArray[d] = 0.2f * float(d) - 0.7f;
        HandApplyMuscles(nodes, rig.GetSkeleton(), pose, *local);
        HandPose back;
        for (float& value : back.m_DoFArray)
            value = 9.0f;
        HandReadMuscles(nodes, rig.GetSkeleton(), *local, back, 0.0f);
        for (uint32_t d = 0; d < kHandDoFCount; ++d)
        {
            if (nodes[HandBoneFromFingerDoF(d)] >= 0)
                EXPECT_NEAR(pose.m_DoFArray[d], back.m_DoFArray[d], 1e-4f) << d;
            else
                EXPECT_EQ(9.0f, back.m_DoFArray[d]) << "muscle " << d << " of an absent phalanx is kept";
        }
        // The index finger's "2 Stretched" (muscle 6) acts only when its phalanx is there.
        SkeletonPose* other = rig.NewPose();
        pose.m_DoFArray[6] += 0.5f;
        HandApplyMuscles(nodes, rig.GetSkeleton(), pose, *other);
        const bool same = std::memcmp(local->m_X.Get(), other->m_X.Get(), sizeof(xform) * local->m_Count) == 0;
        EXPECT_EQ(!intermediate, same);
        // An offset lands on every muscle read.
        HandReadMuscles(nodes, rig.GetSkeleton(), *local, back, 1.0f);
        EXPECT_NEAR(pose.m_DoFArray[0] + 1.0f, back.m_DoFArray[0], 1e-4f);
    }
}

TEST(HumanHands, FingerAxesWithAMissingPhalanx)
{
    HumanoidOptions options;
    options.leftIndexIntermediate = false;
    HumanoidRig rig(options);
    Skeleton& skeleton = rig.GetSkeleton();
    const int32_t* left = rig.GetHuman().m_LeftHand->m_HandBoneIndex;
    const int32_t* right = rig.GetHuman().m_RightHand->m_HandBoneIndex;
    // Proximal and distal only: neither has a reference bone, so both keep the length 1.
    EXPECT_EQ(1.0f, skeleton.m_AxesArray[left[3]].m_Length);
    EXPECT_EQ(1.0f, skeleton.m_AxesArray[left[5]].m_Length);
    // With all three: the proximal reaches the intermediate, the distal looks back by 0.75.
    const SkeletonPose& global = rig.GetGlobalReference();
    const float4 a = HumanMath::Point(global.m_X[right[3]].t), b = HumanMath::Point(global.m_X[right[4]].t), c = HumanMath::Point(global.m_X[right[5]].t);
    EXPECT_NEAR(HumanMath::Length3(HumanMath::Sub(b, a)), skeleton.m_AxesArray[right[3]].m_Length, 1e-6f);
    EXPECT_NEAR(0.5625f * HumanMath::Length3(HumanMath::Sub(c, b)), skeleton.m_AxesArray[right[5]].m_Length, 1e-6f);
    // The right hand mirrors the rows: x and z signs flipped.
    EXPECT_EQ(-kHandBoneAxesDefaults[3].m_Sgn[0], skeleton.m_AxesArray[right[3]].m_Sgn.x);
    EXPECT_EQ(kHandBoneAxesDefaults[3].m_Sgn[0], skeleton.m_AxesArray[left[3]].m_Sgn.x);

    float lengths[5];
    HandGetFingerLengths(right, skeleton, lengths);
    EXPECT_NEAR(skeleton.m_AxesArray[right[0]].m_Length + skeleton.m_AxesArray[right[1]].m_Length + skeleton.m_AxesArray[right[2]].m_Length, lengths[0], 1e-6f);
    EXPECT_EQ(0.0f, lengths[2]);
    // An index past the axes array reads the default length instead of memory beyond it.
    int32_t far[kHandBoneCount];
    for (int32_t& i : far)
        i = -1;
    far[0] = int32_t(skeleton.m_AxesCount) + 5;
    HandGetFingerLengths(far, skeleton, lengths);
    EXPECT_EQ(1.0f, lengths[0]);

    HumanoidRig full;
    CopyHandAxes(full.GetHuman().m_LeftHand->m_HandBoneIndex, full.GetSkeleton(), left, skeleton);
    EXPECT_EQ(full.GetSkeleton().m_AxesArray[full.GetHuman().m_LeftHand->m_HandBoneIndex[3]].m_Length, skeleton.m_AxesArray[left[3]].m_Length);
}
