// Tests of muscle space on the humanoid rig: applying and reading muscles, the folding of absent
// bones' muscles, muscle ranges and the limb goals' hints.
#include "Modules/Animation/runtime/HumanMuscles.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace HumanMath;

// Checks muscle space on a generated humanoid rig. The round trip applies random poses and reads
// them back, the folding test compares sums worked out from the unfolded pose, and the last test
// covers ranges, hints and the two frame conversions. Rig options remove bones to reach the
// unmapped cases, and comparisons are bitwise where nothing may be written and within a tolerance
// where rotations are computed.
TEST(HumanMuscles, ApplyThenReadGivesTheMusclesBack)
{
    HumanoidRig rig;
    const Human& human = rig.GetHuman();
    // The fixed seed gives the same generator sequence on each run, so a failure can be
    // reproduced.
    std::mt19937 random(5);
    // One pose serves all 50 rounds, so a rotation left over from an earlier round would show up
    // as a wrong muscle.
    SkeletonPose* local = rig.NewPose();
    const SkeletonPose& reference = *human.m_SkeletonPose;
    for (int i = 0; i < 50; ++i)
    {
        HumanPose pose;
        RandomHumanPose(random, pose);
        HumanApplyMuscles(human, pose, *local);
        // The hips and the prop are never written.
        EXPECT_EQ(0, std::memcmp(&reference.m_X[rig.Node(kHips)], &local->m_X[rig.Node(kHips)], sizeof(xform)));
        EXPECT_EQ(0, std::memcmp(&reference.m_X[rig.PropNode()], &local->m_X[rig.PropNode()], sizeof(xform)));
        HumanPose back;
        HumanReadMuscles(human, *local, back);
        for (uint32_t m = 0; m < kMuscleCount; ++m)
            ASSERT_NEAR(pose.m_DoFArray[m], back.m_DoFArray[m], 1e-4f) << MuscleName(m);
    }
}

TEST(HumanMuscles, MissingBonesFoldIntoTheirNeighbours)
{
    HumanoidOptions options;
    options.chest = options.upperChest = options.neck = options.shoulders = false;
    HumanoidRig rig(options);
    HumanPose pose;
    // Each muscle gets its own non-zero value, 0.01 for muscle 0 up to 0.55 for muscle 54, so a
    // fold from or to a wrong index changes a sum.
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        pose.m_DoFArray[m] = 0.01f * float(m + 1);
    HumanPose folded = pose;
    HumanFoldMissingBoneMuscles(rig.GetHuman(), folded);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ(pose.m_DoFArray[12 + k] + pose.m_DoFArray[9 + k], folded.m_DoFArray[12 + k]) << "head";
        // Passes through both folds: for k = 0 it is 0.01 + 0.04 + 0.5 * 0.07 = 0.085.
        EXPECT_FLOAT_EQ(pose.m_DoFArray[k] + pose.m_DoFArray[3 + k] + 0.5f * pose.m_DoFArray[6 + k], folded.m_DoFArray[k]) << "spine";
        EXPECT_EQ(0.0f, folded.m_DoFArray[3 + k]);
        EXPECT_EQ(0.0f, folded.m_DoFArray[6 + k]);
        EXPECT_EQ(0.0f, folded.m_DoFArray[9 + k]);
    }
    EXPECT_FLOAT_EQ(pose.m_DoFArray[39] + 0.15f * pose.m_DoFArray[37], folded.m_DoFArray[39]);
    // Takes the second shoulder muscle on the right side, while the line above takes the first on
    // the left: 0.50 + 0.28125 * 0.48 = 0.635.
    EXPECT_FLOAT_EQ(pose.m_DoFArray[49] + 0.28125f * pose.m_DoFArray[47], folded.m_DoFArray[49]);
    EXPECT_EQ(0.0f, folded.m_DoFArray[46]);
    // A full rig folds nothing.
    HumanoidRig full;
    HumanPose unchanged = pose;
    HumanFoldMissingBoneMuscles(full.GetHuman(), unchanged);
    EXPECT_EQ(0, std::memcmp(pose.m_DoFArray, unchanged.m_DoFArray, sizeof(pose.m_DoFArray)));
}

TEST(HumanMuscles, RangesAndHints)
{
    HumanoidOptions options;
    options.eyes = false;
    HumanoidRig rig(options);
    const Human& human = rig.GetHuman();
    float min = 0, max = 0;
    HumanGetMuscleRange(human, 15, &min, &max);
    EXPECT_EQ(1.0f, min) << "an unmapped bone's muscle has the empty range";
    EXPECT_EQ(-1.0f, max);
    HumanGetMuscleRange(human, 39, &min, &max);
    // The factor turns degrees into radians, so the limits are about -1.047 and 1.745.
    EXPECT_NEAR(-60.0f * 0.017453292f, min, 1e-6f) << "Left Arm Down-Up: the z limits";
    EXPECT_NEAR(100.0f * 0.017453292f, max, 1e-6f);
    // 55 is one past the last muscle and has to take the out-of-range path.
    HumanGetMuscleRange(human, 55, &min, &max);
    EXPECT_EQ(1.0f, min);

    const SkeletonPose& global = rig.GetGlobalReference();
    const float4 hand = HumanGetGoalHintPosition(human, global, kLeftHandGoal);
    // Exact equality holds because the elbow's position is passed through without arithmetic.
    EXPECT_EQ(global.m_X[rig.Node(kLeftLowerArm)].t.x, hand.x);
    EXPECT_EQ(global.m_X[rig.Node(kLeftLowerArm)].t.z, hand.z);
    // The foot hint lies a quarter of the scale in front of the knee (the rig faces +z).
    const float4 knee = Point(global.m_X[rig.Node(kRightLowerLeg)].t);
    const float4 foot = HumanGetGoalHintPosition(human, global, kRightFootGoal);
    EXPECT_NEAR(0.25f * human.m_Scale, Length3(Sub(foot, knee)), 1e-5f);
    // With a length of 0.25 of the scale, more than 0.2 along z means the offset points mostly
    // forward.
    EXPECT_GT(foot.z - knee.z, 0.2f * human.m_Scale);
    // Rotations between the bone frame and the axes frame invert each other.
    const float4 q = Normalize(float4{0.1f, 0.5f, -0.2f, 0.8f});
    const int32_t node = rig.Node(kHead);
    const float4 back = HumanGetBoneRotation(human, node, HumanGetAxesRotation(human, node, q));
    // The absolute value is needed because q and -q are the same rotation; the dot product reaches
    // 1 only since q was normalised above.
    EXPECT_NEAR(1.0f, std::fabs(Dot4(q, back)), 1e-6f);
}
