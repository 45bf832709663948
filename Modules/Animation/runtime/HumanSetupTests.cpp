// Tests of the human set-up on the humanoid rig: the reference pose is muscle zero, the spine and
// head axes without chest, upper chest and neck, feet, eyes and jaw lengths, mass points, the
// weightless human, colliders numbered without gaps and their transforms, handles, axes copies.
#include "Modules/Animation/runtime/HumanMuscles.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"

#include <gtest/gtest.h>

#include <new>

using namespace HumanMath;

namespace
{
    // Unlike the set-up's own lookup this one has no range check, so the node must be mapped in
    // the rig used.
    float4 NodePosition(const SkeletonPose& pose, int32_t node)
    {
        return Point(pose.m_X[node].t);
    }

    // Goes through node and axes index without checks; a test may ask only for bones its rig has,
    // with axes. The values are those written by SetupBoneAxes.
    const Axes& BoneAxes(HumanoidRig& rig, int32_t bone)
    {
        return rig.GetSkeleton().m_AxesArray[rig.GetSkeleton().m_Node[rig.Node(bone)].m_AxesId];
    }

    // Takes away the three optional joints between spine and head, which forces the last fallback
    // on both ends: the spine aims at the head, and the head measures back to the spine.
    HumanoidOptions NoUpperBody()
    {
        HumanoidOptions options;
        options.chest = options.upperChest = options.neck = false;
        return options;
    }
}

TEST(HumanSetup, TheReferencePoseReadsAsTheSameMusclesOnEveryRigAndSide)
{
    // The muscles of a T-pose depend on the body model alone: not on the rig's node frames, and
    // the same on both sides. Bones whose default pre-rotation is none are at zero.
    HumanPose poses[2];
    for (int turned = 0; turned < 2; ++turned)
    {
        HumanoidOptions options;
        // The second rig has the same body with differently turned node frames. m_PreQ and m_PostQ
        // are meant to absorb that difference, so the muscles must not change.
        options.turnedNodes = turned == 1;
        HumanoidRig rig(options);
        HumanReadMuscles(rig.GetHuman(), *rig.GetHuman().m_SkeletonPose, poses[turned]);
        // The root is the centre of mass with the body frame; a T-pose facing +z has no turn.
        const xform root = HumanComputeRootX(rig.GetHuman(), rig.GetGlobalReference());
        // Checks the root stored by HumanSetup against one computed afresh; the centre of mass
        // does not depend on the stored rotation as long as the bones have mass.
        EXPECT_FLOAT_EQ(rig.GetHuman().m_RootX.t.y, root.t.y);
        EXPECT_FLOAT_EQ(rig.GetHuman().m_Scale, rig.GetHuman().m_RootX.t.y);
        // The absolute value is taken because q and -q are the same rotation.
        EXPECT_NEAR(1.0f, std::fabs(rig.GetHuman().m_RootX.q.w), 1e-3f);
    }
    for (uint32_t m = 0; m < kMuscleCount; ++m)
    {
        EXPECT_NEAR(poses[0].m_DoFArray[m], poses[1].m_DoFArray[m], 1e-4f) << MuscleName(m);
        const HumanBoneAxesDefault& row = kHumanBoneAxesDefaults[BoneFromMuscle(m)];
        // With no x, y or z part the pre-rotation turns nothing, so the node and its corrected
        // frame agree in the reference pose and the muscle has to read zero.
        if (row.m_PreQ[0] == 0.0f && row.m_PreQ[1] == 0.0f && row.m_PreQ[2] == 0.0f)
        {
            EXPECT_NEAR(0.0f, poses[1].m_DoFArray[m], 1e-5f) << MuscleName(m);
        }
    }
    // Left leg muscles 21-28 against the right 29-36, left arm 37-45 against the right 46-54.
    for (uint32_t m = 21; m <= 28; ++m)
        EXPECT_NEAR(poses[1].m_DoFArray[m], poses[1].m_DoFArray[m + 8], 1e-4f) << MuscleName(m);
    for (uint32_t m = 37; m <= 45; ++m)
        EXPECT_NEAR(poses[1].m_DoFArray[m], poses[1].m_DoFArray[m + 9], 1e-4f) << MuscleName(m);
    EXPECT_NEAR(1.0f, poses[1].m_DoFArray[24], 1e-3f) << "a straight knee is fully stretched";
    for (uint32_t d = 0; d < 8; ++d)
    {
        EXPECT_NEAR(poses[0].m_LeftHandPose.m_DoFArray[d], poses[1].m_LeftHandPose.m_DoFArray[d], 1e-4f) << d;
        EXPECT_NEAR(poses[1].m_LeftHandPose.m_DoFArray[d], poses[1].m_RightHandPose.m_DoFArray[d], 1e-4f) << d;
    }
}

TEST(HumanSetup, SpineAimsAtTheHeadWithoutChestUpperChestAndNeck)
{
    HumanoidRig rig(NoUpperBody());
    const SkeletonPose& global = rig.GetGlobalReference();
    const float4 spine = NodePosition(global, rig.Node(kSpine));
    const float4 head = NodePosition(global, rig.Node(kHead));
    const float4 toHead = Vector(Sub(head, spine));
    // The global node rotation times m_PostQ gives back the bone frame, and its X axis is the
    // direction the bone was aimed in.
    const float4 axis = QuaternionXAxis(Normalize(Mul(global.m_X[rig.Node(kSpine)].q, BoneAxes(rig, kSpine).m_PostQ)));
    EXPECT_NEAR(1.0f, Dot3(axis, toHead) / Length3(toHead), 1e-5f);
    // The head's factor towards the spine is -0.25 and counts twice in the length: 0.25 * 0.25 =
    // 0.0625. The spine's own factor is 1, so it keeps the full distance.
    EXPECT_NEAR(0.0625f * Length3(toHead), BoneAxes(rig, kHead).m_Length, 1e-6f);
    EXPECT_NEAR(Length3(toHead), BoneAxes(rig, kSpine).m_Length, 1e-6f);
}

TEST(HumanSetup, FeetEyesAndJawLengths)
{
    // Two sizes separate the lengths that grow with the character from those that do not: the foot
    // height goes from 0.08 to 0.2, while the eyes and jaw stay put.
    for (float size : {1.0f, 2.5f})
    {
        HumanoidOptions options;
        options.size = size;
        HumanoidRig rig(options);
        const Human& human = rig.GetHuman();
        EXPECT_NEAR(0.08f * size, HumanGetFootBottomHeight(human, true), 1e-6f);
        EXPECT_NEAR(0.08f * size, HumanGetFootBottomHeight(human, false), 1e-6f);
        EXPECT_EQ(HumanGetFootBottomHeight(human, true), HumanGetFootBottomHeightVector(human, true).x);
        // The feet's frame is built on -y.
        const float4 footAxis = QuaternionXAxis(Normalize(Mul(rig.GetGlobalReference().m_X[rig.Node(kLeftFoot)].q, BoneAxes(rig, kLeftFoot).m_PostQ)));
        EXPECT_NEAR(-1.0f, footAxis.y, 1e-5f);
        // Eyes and jaw: 0.1 whatever the size.
        for (int32_t bone : {kLeftEye, kRightEye, kJaw})
            EXPECT_FLOAT_EQ(0.1f, BoneAxes(rig, bone).m_Length) << size;
    }
}

TEST(HumanSetup, MassPointsKeepTheLeftLowerArmsOwnRule)
{
    HumanoidRig rig;
    const Human& human = rig.GetHuman();
    const SkeletonPose& global = rig.GetGlobalReference();
    // States the midpoint rule independently of HumanGetBoneMassPosition, so that the test would
    // notice a changed pair of bones.
    auto mid = [&](int32_t a, int32_t b) { return Scale(Add(HumanBonePosition(human, global, a), HumanBonePosition(human, global, b)), 0.5f); };
    const float4 left = HumanGetBoneMassPosition(human, global, kLeftLowerArm);
    const float4 right = HumanGetBoneMassPosition(human, global, kRightLowerArm);
    // Upper arm to hand on the left but lower arm to hand on the right. On a symmetrical rig equal
    // rules would make the two x values cancel, which is why their sum is checked below.
    const float4 wantLeft = mid(kLeftUpperArm, kLeftHand);
    const float4 wantRight = mid(kRightLowerArm, kRightHand);
    EXPECT_FLOAT_EQ(wantLeft.x, left.x);
    EXPECT_FLOAT_EQ(wantLeft.z, left.z);
    EXPECT_FLOAT_EQ(wantRight.x, right.x);
    EXPECT_FLOAT_EQ(wantRight.z, right.z);
    // The rig's elbows are off the line of shoulder and hand, so the two rules differ.
    EXPECT_GT(std::fabs(left.x + right.x), 0.05f);
    EXPECT_GT(HumanComputeInertia(human, global), 0.0f);
}

TEST(HumanSetup, AWeightlessHumanKeepsItsReferenceRoot)
{
    HumanoidRig rig;
    Human& human = rig.GetHuman();
    // Clears the masses after the rig is set up, so m_RootX still holds the root computed with
    // them. That root is what the fallback has to return, unchanged, hence the exact comparison.
    for (float& mass : human.m_HumanBoneMass)
        mass = 0.0f;
    const float4 center = HumanComputeMassCenter(human, rig.GetGlobalReference());
    EXPECT_EQ(human.m_RootX.t.x, center.x);
    EXPECT_EQ(human.m_RootX.t.y, center.y);
    SkeletonPose* local = rig.NewPose();
    SkeletonPose* global = rig.NewPose();
    HumanPose pose, work;
    pose.m_RootX.t = float3{0.5f, 1, 0, 0};
    // Goes from muscles to a skeleton and back with no mass at all. A division by the zero total
    // anywhere on the way would show up as a value that is not finite.
    SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), work, *local, *global);
    for (uint32_t i = 0; i < local->m_Count; ++i)
        ASSERT_TRUE(std::isfinite(local->m_X[i].t.x) && std::isfinite(local->m_X[i].q.w)) << i;
    SkeletonPose* a = rig.NewPose();
    SkeletonPose* b = rig.NewPose();
    SkeletonPose* c = rig.NewPose();
    HumanPose back;
    HumanPoseFromSkeletonPose(human, *local, back, *global, *a, *b, *c, nullptr);
    EXPECT_TRUE(std::isfinite(back.m_RootX.t.x) && std::isfinite(back.m_RootX.t.y));
}

TEST(HumanSetup, CollidersAreNumberedWithoutGaps)
{
    HumanoidOptions options;
    options.upperChest = options.jaw = false;
    HumanoidRig rig(options);
    Human& human = rig.GetHuman();
    // Marker values no numbering would produce here. They must survive, since the set-up writes an
    // index only for bones that are mapped.
    human.m_ColliderIndex[kUpperChest] = 77;
    human.m_ColliderIndex[kJaw] = 78;
    HumanSetupColliders(human, rig.GetGlobalReference());
    int32_t expected = 0;
    for (uint32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        // The expected number goes up only for mapped bones, so a gap left for a missing bone
        // would shift the comparisons after it.
        if (human.m_HumanBoneIndex[bone] < 0)
            continue;
        EXPECT_EQ(expected, human.m_ColliderIndex[bone]) << HumanBoneName(bone);
        ++expected;
    }
    // 25 body bones less the upper chest and the jaw.
    EXPECT_EQ(23, expected);
    EXPECT_EQ(77, human.m_ColliderIndex[kUpperChest]);
    EXPECT_EQ(78, human.m_ColliderIndex[kJaw]);
    const HumanCollider& leftLowerArm = human.m_ColliderArray[human.m_ColliderIndex[kLeftLowerArm]];
    EXPECT_EQ(4u, leftLowerArm.m_Type);
    EXPECT_EQ(1u, leftLowerArm.m_YMotionType);
    EXPECT_EQ(-130.0f, leftLowerArm.m_MinLimitX);
    // The rig's arm has no position change in its settings, so the centre stays at half the bone
    // length.
    EXPECT_FLOAT_EQ(0.5f * BoneAxes(rig, kLeftLowerArm).m_Length, leftLowerArm.m_X.t.x);
    const HumanCollider& hips = human.m_ColliderArray[human.m_ColliderIndex[kHips]];
    EXPECT_EQ(0.0f, hips.m_X.t.x);
    // The hips scale y by 1.0 times the hip width, so this is the distance between the upper legs.
    EXPECT_NEAR(0.2f, hips.m_X.s.y, 1e-6f);
    // A collider array that does not match the axes count is left alone.
    human.m_ColliderCount -= 1;
    // The count no longer equals the axes count, so the call must return before numbering
    // anything; the hips would otherwise go back to 0.
    human.m_ColliderIndex[kHips] = 99;
    HumanSetupColliders(human, rig.GetGlobalReference());
    EXPECT_EQ(99, human.m_ColliderIndex[kHips]);
}

TEST(HumanSetup, ColliderTransformsInvertEachOther)
{
    HumanoidRig rig;
    const Human& human = rig.GetHuman();
    // Position, rotation and scale all differ from the identity, so a step left out of either
    // direction shows. The scale is the same on the three axes, and checking y alone is enough for
    // it.
    const xform boneX{{0.3f, 1.2f, -0.4f, 0}, Normalize(float4{0.2f, -0.4f, 0.1f, 0.9f}), {1.5f, 1.5f, 1.5f, 1}};
    for (int32_t bone = 0; bone < int32_t(kHumanBoneCount); ++bone)
    {
        const xform collider = HumanGetColliderX(human, boneX, bone);
        // Also shows that the bones have colliders in this rig: without one both calls return the
        // identity, and the position would not come back.
        const xform back = HumanGetBoneXFromColliderX(human, collider, bone);
        EXPECT_NEAR(boneX.t.x, back.t.x, 1e-5f) << HumanBoneName(bone);
        EXPECT_NEAR(boneX.t.y, back.t.y, 1e-5f) << HumanBoneName(bone);
        EXPECT_NEAR(boneX.t.z, back.t.z, 1e-5f) << HumanBoneName(bone);
        // The two rotations may differ in sign and still be equal, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(1.0f, std::fabs(Dot4(boneX.q, back.q)), 1e-5f) << HumanBoneName(bone);
        EXPECT_NEAR(boneX.s.y, back.s.y, 1e-5f) << HumanBoneName(bone);
    }
    HumanoidOptions options;
    options.jaw = false;
    HumanoidRig noJaw(options);
    const xform identity = HumanGetColliderX(noJaw.GetHuman(), boneX, kJaw);
    EXPECT_EQ(0.0f, identity.t.x);
    EXPECT_EQ(1.0f, identity.q.w);
}

TEST(HumanSetup, HandlesAreMeasuredInTheirBonesAxesFrame)
{
    HumanoidRig rig;
    Human& human = rig.GetHuman();
    // Constructed in the rig's own allocator, because the human refers to the array by pointer and
    // does not receive a copy of the local variable.
    Handle* handles = new (rig.GetAllocator().Allocate(sizeof(Handle), alignof(Handle))) Handle();
    handles[0].m_ParentHumanIndex = kRightHand;
    handles[0].m_X.t = float3{0.1f, 0.0f, 0.0f, 0};
    ASSERT_TRUE(human.m_Handles.Set(handles));
    human.m_HandlesCount = 1;
    const xform x = HumanGetHandleX(human, 0);
    // The handle's offset, seen from the bone's axes frame, keeps its length.
    EXPECT_NEAR(0.1f, Length3(Point(x.t)), 1e-6f);
    const int32_t node = rig.Node(kRightHand);
    const float4 axes = Normalize(Mul(human.m_SkeletonPose->m_X[node].q, BoneAxes(rig, kRightHand).m_PostQ));
    // Follows the rule step by step: the offset is turned by the node's reference rotation, then
    // seen from the axes frame. The node's position does not enter.
    const float4 expected = Rotate(Conj(axes), Rotate(human.m_SkeletonPose->m_X[node].q, float4{0.1f, 0, 0, 0}));
    EXPECT_NEAR(expected.x, x.t.x, 1e-6f);
    EXPECT_NEAR(expected.y, x.t.y, 1e-6f);
    // With one handle, index 1 is the first one out of range and has to give the identity.
    const xform none = HumanGetHandleX(human, 1);
    EXPECT_EQ(1.0f, none.q.w);
}

TEST(HumanSetup, AxesCopyBetweenHumansOfDifferentSize)
{
    HumanoidRig small;
    HumanoidOptions options;
    options.size = 2.0f;
    // Removing the chest makes one bone present only in the source, so the copy has to skip it on
    // account of the destination alone.
    options.chest = false;
    HumanoidRig large(options);
    HumanCopyAxes(small.GetHuman(), large.GetHuman());
    // The large rig's own bones differ in length from the small one's; exact equality shows that
    // the records were copied and not rescaled.
    for (int32_t bone : {kHips, kLeftUpperArm, kHead})
        EXPECT_EQ(BoneAxes(small, bone).m_Length, BoneAxes(large, bone).m_Length) << HumanBoneName(bone);
    // The chest of the large rig is absent: nothing written for it, and nothing read past it.
    EXPECT_EQ(-1, large.Node(kChest));
}

TEST(HumanSetup, AnAvatarWithoutLimbsGetsAFiniteRoot)
{
    HumanoidRig rig;
    Human& human = rig.GetHuman();
    // With these four gone, their positions all read as the origin. The up and right vectors then
    // have no length, and the body rotation has to take its degenerate path.
    for (int32_t bone : {kLeftUpperLeg, kRightUpperLeg, kLeftUpperArm, kRightUpperArm})
        human.m_HumanBoneIndex[bone] = -1;
    const xform root = HumanComputeRootX(human, rig.GetGlobalReference());
    EXPECT_TRUE(std::isfinite(root.q.x) && std::isfinite(root.q.w) && std::isfinite(root.t.y));
    // Repeats the whole set-up on the same human, so that the missing bones also pass through the
    // axes loop, as skipped bones and as reference bones of others.
    HumanSetup(human, rig.GetGlobalReference());
    EXPECT_TRUE(std::isfinite(human.m_RootX.q.w));
}
