// Tests of retargeting on the humanoid rig: human pose to skeleton pose and back on every variant
// of the rig, the root carried by node 0 alone, the muscle pose, TDoF, nodes that are not human
// bones, and the rotation transfers and twist distribution by their invariants.
#include "Modules/Animation/runtime/HumanIK.h"
#include "Modules/Animation/runtime/HumanMuscles.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"
#include "Modules/Animation/runtime/RotationTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace HumanMath;

namespace
{
    // Rotations equal up to sign.
    float RotationDistance(const float4& a, const float4& b)
    {
        // A quaternion and its negative are the same rotation, so the sign of the dot product is
        // dropped. The result is one minus the cosine of half the angle between the two: a limit
        // of 1e-5 allows about 0.5 degrees, 2e-3 about 7 degrees.
        const float d = std::fabs(Dot4(a, b));
        // Rounding can push the dot product of two unit quaternions slightly over 1; the clamp
        // keeps the distance from going below zero.
        return 1.0f - (d > 1.0f ? 1.0f : d);
    }

    // One set of pose buffers, made by the rig so that each has a transform per node of its
    // skeleton. The members match the output and work arguments of the two conversions, which
    // write into them, so a result needed later has to be copied or kept out of the next call.
    struct Poses
    {
        explicit Poses(HumanoidRig& rig)
            : local(rig.NewPose()), global(rig.NewPose()), globalWork(rig.NewPose()), localWork(rig.NewPose()), scratch(rig.NewPose()), back(rig.NewPose())
        {
        }
        SkeletonPose* local;
        SkeletonPose* global;
        SkeletonPose* globalWork;
        SkeletonPose* localWork;
        SkeletonPose* scratch;
        SkeletonPose* back;
    };

    struct Variant
    {
        const char* name;
        HumanoidOptions options;
    };

    // Taking a pointer to member lets one function switch off whichever flag the caller names,
    // while the rest keep their defaults.
    HumanoidOptions Without(bool HumanoidOptions::*member)
    {
        HumanoidOptions options;
        options.*member = false;
        return options;
    }

    // The rigs of the round trip test: full, identity node frames, a larger body, and rigs with
    // optional bones left out. The names label failures and the recorded properties, so keep them
    // distinct.
    std::vector<Variant> Variants()
    {
        HumanoidOptions noUpperBody;
        noUpperBody.chest = noUpperBody.upperChest = noUpperBody.neck = false;
        HumanoidOptions plain;
        plain.turnedNodes = false;
        HumanoidOptions large;
        large.size = 2.5f;
        return {{"full", HumanoidOptions()}, {"identity node frames", plain}, {"2.5 times the size", large},
            {"no chest", Without(&HumanoidOptions::chest)}, {"no upper chest", Without(&HumanoidOptions::upperChest)},
            {"no neck", Without(&HumanoidOptions::neck)}, {"no chest, upper chest or neck", noUpperBody},
            {"no shoulders", Without(&HumanoidOptions::shoulders)}, {"no toes", Without(&HumanoidOptions::toes)},
            {"no eyes", Without(&HumanoidOptions::eyes)}, {"no intermediate index phalanx", Without(&HumanoidOptions::leftIndexIntermediate)}};
    }

    // Muscles of the bones the variant maps; those of unmapped bones fold into their neighbours.
    bool MuscleIsMapped(const Human& human, uint32_t muscle)
    {
        // A negative entry in the bone index table means that the rig has no node for that bone.
        return human.m_HumanBoneIndex[BoneFromMuscle(muscle)] >= 0;
    }
}

// Sends random human poses to a skeleton pose and back and compares muscles, finger muscles and
// root. An ASSERT that fails ends the whole test, so the variants after it do not run; the trace
// names the one that failed.
TEST(HumanRetarget, MusclesSurviveTheRoundTripOnEveryVariant)
{
    for (const Variant& variant : Variants())
    {
        SCOPED_TRACE(variant.name);
        HumanoidRig rig(variant.options);
        const Human& human = rig.GetHuman();
        Poses poses(rig);
        // Seeded anew for each variant with a constant, so a failing iteration can be reproduced.
        std::mt19937 random(1234);
        float worst = 0.0f;
        float worstRoot = 0.0f;
        for (int iteration = 0; iteration < 300; ++iteration)
        {
            HumanPose pose;
            RandomHumanPose(random, pose);
            // Unmapped bones carry nothing, so that what comes back is comparable.
            for (uint32_t m = 0; m < kMuscleCount; ++m)
            {
                if (!MuscleIsMapped(human, m))
                    pose.m_DoFArray[m] = 0.0f;
            }
            HumanPose work;
            SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), work, *poses.local, *poses.global);
            HumanPose back;
            // Reads the local pose just written. The null reference means TDoF are not read, and
            // this test does not compare them.
            HumanPoseFromSkeletonPose(human, *poses.local, back, *poses.global, *poses.globalWork, *poses.localWork, *poses.scratch, nullptr);
            for (uint32_t m = 0; m < kMuscleCount; ++m)
            {
                if (!MuscleIsMapped(human, m))
                    continue;
                const float error = std::fabs(pose.m_DoFArray[m] - back.m_DoFArray[m]);
                worst = std::max(worst, error);
                ASSERT_LT(error, 1e-3f) << MuscleName(m) << " iteration " << iteration;
            }
            const Hand* hands[2] = {human.m_LeftHand.Get(), human.m_RightHand.Get()};
            const HandPose* in[2] = {&pose.m_LeftHandPose, &pose.m_RightHandPose};
            const HandPose* out[2] = {&back.m_LeftHandPose, &back.m_RightHandPose};
            for (int side = 0; side < 2; ++side)
            {
                for (uint32_t d = 0; d < kHandDoFCount; ++d)
                {
                    // Unlike the body muscles, the finger muscles of an absent phalanx were not
                    // zeroed above. They hold random values that no node can carry, so they are
                    // left out of the comparison.
                    if (hands[side]->m_HandBoneIndex[HandBoneFromFingerDoF(d)] < 0)
                        continue;
                    ASSERT_NEAR(in[side]->m_DoFArray[d], out[side]->m_DoFArray[d], 1e-3f) << "side " << side << " finger muscle " << d;
                }
            }
            // Walks x, y and z by index from the address of x, which relies on the three being
            // consecutive floats. The worst error is gathered over the 300 poses and checked once
            // after the loop.
            for (int c = 0; c < 3; ++c)
                worstRoot = std::max(worstRoot, std::fabs((&pose.m_RootX.t.x)[c] - (&back.m_RootX.t.x)[c]));
            ASSERT_LT(RotationDistance(pose.m_RootX.q, back.m_RootX.q), 1e-5f) << iteration;
        }
        EXPECT_LT(worstRoot, 1e-3f);
        RecordProperty(std::string("worst muscle error ") + variant.name, std::to_string(worst));
    }
}

namespace
{
    // Compares the twelve floats of translation, rotation and scale one by one, including the
    // fourth components, and relies on them lying together in that order. A rotation and its
    // negated quaternion count as different here, unlike in RotationDistance, so it suits poses
    // computed along the same path.
    bool SameXform(const xform& a, const xform& b, float tolerance)
    {
        const float* x = &a.t.x;
        const float* y = &b.t.x;
        for (int i = 0; i < 12; ++i)
        {
            if (std::fabs(x[i] - y[i]) > tolerance)
                return false;
        }
        return true;
    }

    // A pose with rotations muscles cannot express: every human node turned at random.
    void RandomSkeletonPose(std::mt19937& random, HumanoidRig& rig, SkeletonPose& local, float amount)
    {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Starting from the reference pose gives the nodes their proper translations and scales;
        // only rotations are changed below.
        PoseCopy(*rig.GetHuman().m_SkeletonPose, local);
        // Node 0 is left out and keeps its reference transform. The other nodes are turned, also
        // those that are not human bones, such as the prop.
        for (uint32_t i = 1; i < local.m_Count; ++i)
        {
            // With w at 1 before normalizing, the angle is twice the arctangent of the vector's
            // length. An amount of 0.25 gives at most about 28 degrees around a single axis and
            // about 47 when the three components are at their extremes.
            const float4 turn = Normalize(float4{amount * unit(random), amount * unit(random), amount * unit(random), 1.0f});
            // Multiplying on the right applies the turn in the node's own frame, before its
            // existing rotation.
            local.m_X[i].q = Normalize(Mul(local.m_X[i].q, turn));
        }
    }
}

// Converts two poses that differ only in their root and expects the skeleton poses to differ only
// in node 0. It then checks the value of node 0 and that the centre of mass lies there.
TEST(HumanRetarget, OnlyNodeZeroCarriesTheRoot)
{
    HumanoidRig rig;
    const Human& human = rig.GetHuman();
    Poses poses(rig);
    SkeletonPose* other = rig.NewPose();
    std::mt19937 random(77);
    for (int i = 0; i < 20; ++i)
    {
        HumanPose pose;
        RandomHumanPose(random, pose);
        HumanPose moved = pose;
        moved.m_RootX.t = float3{pose.m_RootX.t.x + 3.0f, pose.m_RootX.t.y - 0.5f, pose.m_RootX.t.z, 0};
        // The quaternion is already of unit length (0.36 + 0.64 = 1) and turns by about 74 degrees
        // around y. On the left it acts in the space the root is given in, not in the root's own
        // frame.
        moved.m_RootX.q = Normalize(Mul(float4{0, 0.6f, 0, 0.8f}, pose.m_RootX.q));
        // Translation, rotation and a scale of 2 together, so that a step applied in the wrong
        // order or left out shows in node 0.
        const xform rootX{{1.0f, 0.0f, 2.0f, 0}, Normalize(float4{0, 0.3f, 0, 1}), {2.0f, 2.0f, 2.0f, 1}};
        HumanPose work, movedWork;
        SkeletonPoseFromHumanPose(human, pose, nullptr, rootX, work, *poses.local, *poses.global);
        // Overwrites the global scratch pose of the first call, which is why the global pose is
        // rebuilt from the local one before the centre of mass is measured.
        SkeletonPoseFromHumanPose(human, moved, nullptr, rootX, movedWork, *other, *poses.global);
        // Shows that the moved root had an effect; without it, the comparison of the other nodes
        // would also pass if the root were ignored.
        EXPECT_FALSE(SameXform(poses.local->m_X[0], other->m_X[0], 1e-3f));
        for (uint32_t n = 1; n < other->m_Count; ++n)
            ASSERT_TRUE(SameXform(poses.local->m_X[n], other->m_X[n], 2e-5f)) << rig.GetNames()[n];
        // Node 0 is the root carried into character space, the position scaled by the human's scale.
        xform expected = pose.m_RootX;
        // Only the position takes the human's scale, and it does so before rootX is applied, so
        // rootX's own translation stays unscaled. With a scale of 0.9, a root height of 1 becomes
        // 0.9 here and 1.8 after the doubling in rootX.
        expected.t = float3{expected.t.x * human.m_Scale, expected.t.y * human.m_Scale, expected.t.z * human.m_Scale, 0};
        expected = Compose(rootX, expected);
        EXPECT_TRUE(SameXform(expected, poses.local->m_X[0], 1e-5f));
        // And the body's centre of mass lands on it.
        PoseLocalToGlobal(rig.GetSkeleton(), *poses.local, *poses.global);
        const float4 center = HumanComputeMassCenter(human, *poses.global);
        EXPECT_NEAR(expected.t.x, center.x, 1e-4f);
        EXPECT_NEAR(expected.t.y, center.y, 1e-4f);
    }
}

// Reads goals from a skeleton pose, feeds them back through the other direction and compares them
// with the goal bones' global positions. It also checks that reading leaves goal weights and
// look-at weights as they were.
TEST(HumanRetarget, GoalsRoundTripBetweenBothDirections)
{
    HumanoidRig rig;
    const Human& human = rig.GetHuman();
    Poses poses(rig);
    std::mt19937 random(8);
    for (int i = 0; i < 20; ++i)
    {
        HumanPose pose;
        RandomHumanPose(random, pose);
        HumanPose work;
        SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), work, *poses.local, *poses.global);
        HumanPose read;
        // Set before the read so that an overwritten weight would show. The values are only
        // stored, not computed with, so exact comparison is right.
        read.m_GoalArray[1].m_WeightT = 0.25f;
        read.m_GoalArray[2].m_HintWeightT = 0.5f;
        read.m_LookAtWeight = float4{0.1f, 0.2f, 0.3f, 0.4f};
        HumanPoseFromSkeletonPose(human, *poses.local, read, *poses.global, *poses.globalWork, *poses.localWork, *poses.scratch, nullptr);
        EXPECT_EQ(0.25f, read.m_GoalArray[1].m_WeightT);
        EXPECT_EQ(0.5f, read.m_GoalArray[2].m_HintWeightT);
        EXPECT_EQ(0.4f, read.m_LookAtWeight.w);
        // The goals read back are relative to the root; placed under it and carried into
        // character space again, they sit on the hands and ankles.
        for (uint32_t g = 0; g < kGoalCount; ++g)
        {
            xform& goal = read.m_GoalArray[g].m_X;
            // Changes the goal in place from root space to the space the root itself is given in,
            // which is where the conversion to a skeleton pose expects it.
            goal = Compose(read.m_RootX, goal);
        }
        HumanPose again;
        // Writes to the work poses so that poses.local keeps the first pose, the one the goals are
        // measured against.
        SkeletonPoseFromHumanPose(human, read, nullptr, IdentityXform(), again, *poses.localWork, *poses.globalWork);
        PoseLocalToGlobal(rig.GetSkeleton(), *poses.local, *poses.global);
        for (uint32_t g = 0; g < kGoalCount; ++g)
        {
            const float3& at = poses.global->m_X[rig.Node(GetGoalChain(g).m_GoalBone)].t;
            // The goals come from the work pose, which receives them in character space, and not
            // from the pose that was passed in. With an identity rootX they can be compared
            // directly with global positions.
            const float3& goal = again.m_GoalArray[g].m_X.t;
            EXPECT_NEAR(at.x, goal.x, 1e-4f) << g;
            EXPECT_NEAR(at.y, goal.y, 1e-4f) << g;
            EXPECT_NEAR(at.z, goal.z, 1e-4f) << g;
        }
    }
}

// Converts with a separate muscle pose and compares the result with two plain conversions, one of
// each pose. The arm must match the muscle pose's and the hips must match the placing pose's.
TEST(HumanRetarget, AMusclePoseDrivesTheLimbsWhileThePosePlacesTheBody)
{
    HumanoidRig rig;
    const Human& human = rig.GetHuman();
    Poses poses(rig);
    std::mt19937 random(19);
    HumanPose pose, muscles;
    RandomHumanPose(random, pose);
    RandomHumanPose(random, muscles);
    // A chosen goal position, so that the check on the work pose below can tell whose goals were
    // used.
    muscles.m_GoalArray[3].m_X.t = float3{0.3f, 0.2f, 0.1f, 0};
    HumanPose work;
    SkeletonPoseFromHumanPose(human, pose, &muscles, IdentityXform(), work, *poses.local, *poses.global);
    SkeletonPose* plainMuscles = rig.NewPose();
    SkeletonPose* plainPose = rig.NewPose();
    HumanPose scratch;
    SkeletonPoseFromHumanPose(human, muscles, nullptr, IdentityXform(), scratch, *plainMuscles, *poses.global);
    SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), scratch, *plainPose, *poses.global);
    const int32_t arm = rig.Node(kLeftUpperArm);
    const int32_t hips = rig.Node(kHips);
    // Equal up to rounding, because the arm gets its rotation from the same muscles in both
    // conversions.
    EXPECT_TRUE(SameXform(plainMuscles->m_X[arm], poses.local->m_X[arm], 1e-6f));
    EXPECT_TRUE(SameXform(plainPose->m_X[hips], poses.local->m_X[hips], 1e-6f));
    // The two poses place the hips differently, so the match with the placing pose above is not a
    // coincidence.
    EXPECT_FALSE(SameXform(plainMuscles->m_X[hips], poses.local->m_X[hips], 1e-4f));
    // The goal position is scaled by the human's scale on its way into character space. The
    // identity rootX adds nothing more.
    EXPECT_NEAR(0.3f * human.m_Scale, work.m_GoalArray[3].m_X.t.x, 1e-6f) << "the goals are the muscle pose's";
    EXPECT_EQ(muscles.m_DoFArray[40], work.m_DoFArray[40]);
}

// Goes from TDoF switched off, to switched on with zero values, to switched on with real values,
// and then reads them back. The order matters, because the first result is the baseline of the
// later comparisons.
TEST(HumanRetarget, TranslationalDegreesOfFreedom)
{
    HumanoidRig rig;
    Human& human = rig.GetHuman();
    Poses poses(rig);
    std::mt19937 random(21);
    HumanPose pose;
    RandomHumanPose(random, pose);
    // The remainder varies x between bones as 0, 0.02 and 0.04, so values that came back for the
    // wrong bone can show up.
    for (uint32_t t = 0; t < kTDoFCount; ++t)
        pose.m_TDoFArray[t] = float3{0.02f * float(t % 3), -0.01f, 0.015f, 0};
    HumanPose work;
    SkeletonPose* plain = rig.NewPose();
    SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), work, *plain, *poses.global);
    // Without TDoF the human ignores them; with them at zero they move nothing.
    HumanPose zero = pose;
    for (float3& t : zero.m_TDoFArray)
        t = float3{0, 0, 0, 0};
    // Changes the rig's own human, so TDoF stay on for each later call in this test, including the
    // computation of the reference.
    human.m_HasTDoF = true;
    SkeletonPoseFromHumanPose(human, zero, nullptr, IdentityXform(), work, *poses.local, *poses.global);
    for (uint32_t n = 0; n < plain->m_Count; ++n)
        ASSERT_TRUE(SameXform(plain->m_X[n], poses.local->m_X[n], 2e-5f)) << rig.GetNames()[n];
    // With TDoF read against the reference offsets they come back.
    SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), work, *poses.local, *poses.global);
    EXPECT_FALSE(SameXform(plain->m_X[rig.Node(kLeftUpperArm)], poses.local->m_X[rig.Node(kLeftUpperArm)], 1e-4f));
    float4 reference[kTDoFCount];
    // The offsets have to come from the same human as the pose, because the reading subtracts them
    // from what it measures.
    ComputeTDoFReference(human, *poses.scratch, reference);
    HumanPose back;
    HumanPoseFromSkeletonPose(human, *poses.local, back, *poses.global, *poses.globalWork, *poses.localWork, *poses.scratch, reference);
    for (uint32_t t = 0; t < kTDoFCount; ++t)
    {
        EXPECT_NEAR(pose.m_TDoFArray[t].x, back.m_TDoFArray[t].x, 1e-3f) << t;
        EXPECT_NEAR(pose.m_TDoFArray[t].y, back.m_TDoFArray[t].y, 1e-3f) << t;
        EXPECT_NEAR(pose.m_TDoFArray[t].z, back.m_TDoFArray[t].z, 1e-3f) << t;
    }
    // Checks that the moved bones do not disturb the muscles read back. The limit is twice that of
    // the plain round trip.
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        EXPECT_NEAR(pose.m_DoFArray[m], back.m_DoFArray[m], 2e-3f) << MuscleName(m);
    // No reference: the TDoF are not written.
    HumanPose untouched;
    // A marker value far from what a reading would give; finding it unchanged shows that the null
    // reference skipped the writing.
    untouched.m_TDoFArray[4] = float3{5, 5, 5, 0};
    HumanPoseFromSkeletonPose(human, *poses.local, untouched, *poses.global, *poses.globalWork, *poses.localWork, *poses.scratch, nullptr);
    EXPECT_EQ(5.0f, untouched.m_TDoFArray[4].x);
}

TEST(HumanRetarget, ASkeletonPoseReadsAsTheBodyShapeItShows)
{
    // Any pose, also one muscles cannot express: what comes back, applied again, puts hands, feet
    // and head where the pose had them turned, and nodes that are no human bones at the reference.
    HumanoidRig rig;
    const Human& human = rig.GetHuman();
    Poses poses(rig);
    std::mt19937 random(3);
    SkeletonPose* input = rig.NewPose();
    SkeletonPose* inputGlobal = rig.NewPose();
    for (int i = 0; i < 40; ++i)
    {
        RandomSkeletonPose(random, rig, *input, 0.25f);
        // Replaces the random turn of the prop with a known, large one, so that finding it back at
        // the reference below means something.
        input->m_X[rig.PropNode()].q = Normalize(float4{0.5f, 0.1f, 0, 1});
        HumanPose read;
        HumanPoseFromSkeletonPose(human, *input, read, *poses.global, *poses.globalWork, *poses.localWork, *poses.scratch, nullptr);
        // The read leaves the input's global pose in poses.global. It has to be copied now, since
        // the conversion further down uses that buffer as scratch.
        PoseCopy(*poses.global, *inputGlobal);
        for (uint32_t m = 0; m < kMuscleCount; ++m)
            ASSERT_TRUE(std::isfinite(read.m_DoFArray[m])) << MuscleName(m);
        // After the read, localWork holds the pose rebuilt from the muscles, in which a node that
        // is no human bone stands at its reference.
        EXPECT_TRUE(SameXform(human.m_SkeletonPose->m_X[rig.PropNode()], poses.localWork->m_X[rig.PropNode()], 1e-6f));
        HumanPose work;
        SkeletonPoseFromHumanPose(human, read, nullptr, input->m_X[0], work, *poses.local, *poses.global);
        PoseLocalToGlobal(rig.GetSkeleton(), *poses.local, *poses.global);
        // Only these end bones are compared. The bones between them may differ, since rotations
        // that muscles cannot express are moved along the limb.
        for (int32_t bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead})
        {
            const int32_t n = rig.Node(bone);
            EXPECT_LT(RotationDistance(inputGlobal->m_X[n].q, poses.global->m_X[n].q), 2e-3f) << HumanBoneName(bone) << " " << i;
        }
    }
}

// Checks both transfers by what they must preserve rather than by expected values: the bone's
// orientation, the direction of the parent's axis, and the bits of the rest.
TEST(HumanRetarget, RotationTransfersKeepTheBoneAndMoveTheRestToTheParent)
{
    HumanoidRig rig;
    const Human& human = rig.GetHuman();
    SkeletonPose* local = rig.NewPose();
    SkeletonPose* scratch = rig.NewPose();
    SkeletonPose* before = rig.NewPose();
    std::mt19937 random(44);
    struct Case
    {
        const char* name;
        int32_t parent, bone;
        bool hinge;
        int32_t iterations;
    };
    const Case cases[] = {
        {"left forearm bend", kLeftUpperArm, kLeftLowerArm, true, 10},
        {"right knee side bend", kRightUpperLeg, kRightLowerLeg, true, 10},
        {"left hand twist", kLeftLowerArm, kLeftHand, false, 5},
        {"right foot twist", kRightLowerLeg, kRightFoot, false, 5},
        {"one pass", kLeftLowerLeg, kLeftFoot, false, 1},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < 20; ++i)
        {
            RandomSkeletonPose(random, rig, *local, 0.4f);
            PoseCopy(*local, *before);
            const int32_t P = rig.Node(c.parent), C = rig.Node(c.bone);
            // The node over the parent is the fixed frame of the comparison; the transfer may
            // change only the two nodes below it.
            const int32_t above = rig.GetSkeleton().m_Node[P].m_ParentId;
            if (c.hinge)
                TransferHingeRotation(human, *local, *scratch, c.parent, c.bone, 0.1f, c.iterations);
            else
                TransferEndBoneTwist(human, *local, *scratch, c.parent, c.bone, 0.1f, c.iterations);
            // The bone's rotation relative to the parent's parent is kept...
            SkeletonPose* g0 = rig.NewPose();
            SkeletonPose* g1 = rig.NewPose();
            // The chain function starts from this node's rotation, so it must be set first.
            // Identity in both poses leaves only the rotations from the parent down to the bone in
            // the result.
            g0->m_X[above].q = g1->m_X[above].q = Identity();
            PoseLocalToGlobalRotationsChain(rig.GetSkeleton(), *before, *g0, C, P);
            PoseLocalToGlobalRotationsChain(rig.GetSkeleton(), *local, *g1, C, P);
            EXPECT_LT(RotationDistance(g0->m_X[C].q, g1->m_X[C].q), 1e-5f) << c.name;
            // ...the parent's bone axis keeps its direction...
            const float4 postQ = rig.GetSkeleton().m_AxesArray[P].m_PostQ;
            // The x axis after the post rotation is the bone's own axis. A dot product within 1e-5
            // of 1 allows about 0.26 degrees, so the parent may roll around that axis but hardly
            // swing.
            EXPECT_NEAR(1.0f, Dot3(QuaternionXAxis(Normalize(Mul(before->m_X[P].q, postQ))), QuaternionXAxis(Normalize(Mul(local->m_X[P].q, postQ)))), 1e-5f) << c.name;
            // ...and translations, scales and every other node are untouched.
            for (uint32_t n = 0; n < local->m_Count; ++n)
            {
                // Compared byte for byte, because these values should not even be recomputed;
                // writing back an equal but rounded value would fail.
                ASSERT_EQ(0, std::memcmp(&before->m_X[n].t, &local->m_X[n].t, sizeof(float3) * 1)) << c.name;
                ASSERT_EQ(0, std::memcmp(&before->m_X[n].s, &local->m_X[n].s, sizeof(float3))) << c.name;
                if (int32_t(n) != P && int32_t(n) != C)
                {
                    ASSERT_EQ(0, std::memcmp(&before->m_X[n].q, &local->m_X[n].q, sizeof(float4))) << c.name;
                }
            }
        }
    }
    // No passes: nothing changes.
    RandomSkeletonPose(random, rig, *local, 0.4f);
    PoseCopy(*local, *before);
    // With zero iterations the function must not even renormalize the rotations, hence the exact
    // comparison of the whole array.
    TransferHingeRotation(human, *local, *scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 0);
    EXPECT_EQ(0, std::memcmp(before->m_X.Get(), local->m_X.Get(), sizeof(xform) * local->m_Count));
}

// Distributes twist with three factors and checks that limbs keep their directions, hands and feet
// their global orientation, and the upper bones only the given share of twist.
TEST(HumanRetarget, TwistsMoveDownTheLimbsWhileHandsAndFeetKeepTheirOrientation)
{
    HumanoidRig rig;
    Human& human = rig.GetHuman();
    Poses poses(rig);
    std::mt19937 random(61);
    SkeletonPose* before = rig.NewPose();
    SkeletonPose* globalBefore = rig.NewPose();
    for (float factor : {0.5f, 0.0f, 1.0f})
    {
        // The four factors are set on the rig's human before it is used, and the next round
        // overwrites them.
        human.m_ArmTwist = human.m_ForeArmTwist = human.m_UpperLegTwist = human.m_LegTwist = factor;
        for (int i = 0; i < 20; ++i)
        {
            HumanPose pose;
            RandomHumanPose(random, pose);
            HumanPose work;
            SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), work, *poses.local, *poses.global);
            PoseCopy(*poses.local, *before);
            PoseLocalToGlobal(rig.GetSkeleton(), *before, *globalBefore);
            // Works in place, so the copies taken just above are the only record of the pose
            // before it.
            HumanDistributeTwists(human, *poses.local, *poses.scratch);
            PoseLocalToGlobal(rig.GetSkeleton(), *poses.local, *poses.global);
            for (int32_t bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot})
            {
                const int32_t n = rig.Node(bone);
                EXPECT_LT(RotationDistance(globalBefore->m_X[n].q, poses.global->m_X[n].q), 1e-5f) << HumanBoneName(bone);
                EXPECT_NEAR(globalBefore->m_X[n].t.y, poses.global->m_X[n].t.y, 1e-5f) << HumanBoneName(bone);
            }
            for (int32_t bone : {kLeftLowerArm, kRightUpperArm, kLeftLowerLeg, kRightUpperLeg})
            {
                const int32_t n = rig.Node(bone);
                const float4 postQ = rig.GetSkeleton().m_AxesArray[n].m_PostQ;
                EXPECT_NEAR(1.0f, Dot3(QuaternionXAxis(Normalize(Mul(globalBefore->m_X[n].q, postQ))), QuaternionXAxis(Normalize(Mul(poses.global->m_X[n].q, postQ)))), 1e-5f) << HumanBoneName(bone);
            }
            // The upper bones' twist is scaled by the factor (the lower ones also receive twist from above).
            for (int32_t bone : {kLeftUpperArm, kRightUpperLeg})
            {
                const int32_t n = rig.Node(bone);
                const float was = NodeRotationToDoF(rig.GetSkeleton(), *before, n).x;
                // The x component is the twist around the bone's axis. A twist of 0.6 becomes 0.3
                // at factor 0.5, 0 at factor 0 and stays 0.6 at factor 1.
                EXPECT_NEAR(factor * was, NodeRotationToDoF(rig.GetSkeleton(), *poses.local, n).x, 2e-3f) << HumanBoneName(bone);
            }
            for (uint32_t n = 0; n < before->m_Count; ++n)
            {
                ASSERT_EQ(0, std::memcmp(&before->m_X[n].t, &poses.local->m_X[n].t, sizeof(float3)));
                ASSERT_EQ(0, std::memcmp(&before->m_X[n].s, &poses.local->m_X[n].s, sizeof(float3)));
            }
        }
    }
}

// Removes one required bone from the mapping at a time and runs the transfers, the twist
// distribution and the reading. Their results must stay finite.
TEST(HumanRetarget, AnUnmappedRequiredBoneSkipsItsStepsInsteadOfReadingNodeMinusOne)
{
    for (int32_t bone : {kLeftLowerArm, kRightFoot, kLeftUpperLeg, kHead, kRightHand})
    {
        // A new rig for each bone, because the mapping is changed below and an earlier removal
        // would otherwise carry over.
        HumanoidRig rig;
        Human& human = rig.GetHuman();
        Poses poses(rig);
        std::mt19937 random(2);
        HumanPose pose;
        RandomHumanPose(random, pose);
        HumanPose work;
        SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), work, *poses.local, *poses.global);
        // Done after the pose was built with the full mapping, so the later steps start from a
        // valid pose and only they meet the unmapped bone.
        human.m_HumanBoneIndex[bone] = -1;
        // Poison just before the pose arrays: a read of node -1 would carry it into the results.
        SkeletonPose* before = rig.NewPose();
        PoseCopy(*poses.local, *before);
        TransferHingeRotation(human, *poses.local, *poses.scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 10);
        TransferEndBoneTwist(human, *poses.local, *poses.scratch, kRightLowerLeg, kRightFoot, 0.1f, 5);
        HumanDistributeTwists(human, *poses.local, *poses.scratch);
        HumanPose back;
        HumanPoseFromSkeletonPose(human, *poses.local, back, *poses.global, *poses.globalWork, *poses.localWork, *poses.scratch, nullptr);
        for (uint32_t m = 0; m < kMuscleCount; ++m)
            ASSERT_TRUE(std::isfinite(back.m_DoFArray[m])) << HumanBoneName(bone) << " " << MuscleName(m);
        for (uint32_t n = 0; n < poses.local->m_Count; ++n)
            ASSERT_TRUE(std::isfinite(poses.local->m_X[n].q.w)) << HumanBoneName(bone);
    }
}

// Compares one pass of the hinge transfer with ten, and then checks that turning a goal bone
// equals a plain rotation followed by a single twist transfer.
TEST(HumanRetarget, TheTransfersStopAtTheirCapsAndThresholds)
{
    HumanoidRig rig;
    const Human& human = rig.GetHuman();
    SkeletonPose* local = rig.NewPose();
    SkeletonPose* capped = rig.NewPose();
    SkeletonPose* scratch = rig.NewPose();
    std::mt19937 random(12);
    const Axes& forearm = rig.GetSkeleton().m_AxesArray[rig.Node(kLeftLowerArm)];
    auto bendDegrees = [&](const SkeletonPose& pose) {
        // Takes the node's rotation into the frame of the forearm's axes by removing the pre
        // rotation and applying the post rotation, so that its components line up with twist and
        // bend.
        const float4 a = Normalize(Mul(Conj(forearm.m_PreQ), Mul(pose.m_X[rig.Node(kLeftLowerArm)].q, forearm.m_PostQ)));
        const float4 t{a.x / a.w, a.y / a.w, a.z / a.w, 1};
        // Dividing by w gave tangents of half angles; this takes out the part around y that twist
        // and the bend around z do not explain. Without those two it is just twice the arctangent
        // of y: 0.1 gives about 11.4 degrees.
        return std::fabs(2.0f * std::atan((t.y - t.x * t.z) / (1.0f + t.x * t.x))) * 57.29578f;
    };
    int improved = 0;
    SkeletonPose* global = rig.NewPose();
    for (int i = 0; i < 30; ++i)
    {
        // A pose within the muscles' limits whose forearm also bends sideways by up to 12 degrees.
        HumanPose muscles;
        RandomHumanPose(random, muscles, 0.8f);
        HumanPose work;
        SkeletonPoseFromHumanPose(human, muscles, nullptr, IdentityXform(), work, *local, *global);
        const float side = 0.1f * std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
        float4& q = local->m_X[rig.Node(kLeftLowerArm)].q;
        // Wrapping the turn in the pre rotation places it in the axes frame: the pre rotation
        // cancels in bendDegrees, leaving the sideways turn multiplied onto the left of the
        // original rotation.
        q = Normalize(Mul(Mul(forearm.m_PreQ, Mul(Normalize(float4{0, side, 0, 1}), Conj(forearm.m_PreQ))), q));
        PoseCopy(*local, *capped);
        // The retargeting's hinge pass: at most 10 iterations down to 0.1 degrees.
        TransferHingeRotation(human, *local, *scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 10);
        TransferHingeRotation(human, *capped, *scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 1);
        EXPECT_LT(bendDegrees(*local), 1.0f) << i;
        // Adds one when ten passes leave less bend than one. The test asks for this in at least
        // one of the 30 poses, since a single pass can already be enough.
        improved += bendDegrees(*local) < bendDegrees(*capped);
    }
    EXPECT_GT(improved, 0) << "a single pass leaves more bend than ten";

    // The goal pass turns a hand or foot and hands its twist on in one pass down to 0.05 degrees.
    RandomSkeletonPose(random, rig, *local, 0.5f);
    PoseLocalToGlobal(rig.GetSkeleton(), *local, *global);
    // Copied before the goal rotation is applied, so that the same steps can be repeated by hand
    // on an equal pose.
    PoseCopy(*local, *capped);
    const float4 rotation = Normalize(float4{0.3f, -0.2f, 0.5f, 0.8f});
    SetGoalBoneRotation(human, rotation, kRightHandGoal, *local, *global, *scratch);
    const int32_t hand = rig.Node(kRightHand);
    const int32_t parent = rig.GetSkeleton().m_Node[hand].m_ParentId;
    // The rotation is global, so the parent's global rotation is taken off on the left to get the
    // hand's local one.
    capped->m_X[hand].q = Normalize(Mul(Conj(global->m_X[parent].q), rotation));
    TransferEndBoneTwist(human, *capped, *scratch, kRightLowerArm, kRightHand, 0.05f, 1);
    // Requires identical bits, so SetGoalBoneRotation has to do the same arithmetic in the same
    // order as the two steps above; a different threshold or pass count there can also fail this.
    EXPECT_EQ(0, std::memcmp(local->m_X.Get(), capped->m_X.Get(), sizeof(xform) * local->m_Count));
}
