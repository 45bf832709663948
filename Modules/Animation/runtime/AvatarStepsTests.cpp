// The avatar's per-frame steps on the test humanoid: the feet pivot and body transform, the
// step's motion added to the avatar, the stabilised foot goals (speed bounds, the turn bound, a
// paused step, the first evaluation, the spacing), the IK step's foot store, the skeleton pose
// against the body pose placed by hand, and four animators stepping on four threads over one
// shared avatar constant.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/AvatarSteps.h"
#include "Modules/Animation/runtime/EvaluationOutput.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/RotationTransfer.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace HumanMath;

namespace
{
    // Builds the quaternion as (x, y, z, w) from half the angle: 90 degrees gives y = w = 0.7071.
    // The tests expect a positive turn to carry +z onto +x and +x onto -z.
    float4 AboutY(float degrees)
    {
        const float half = 0.5f * degrees * 0.017453292f;
        return float4{0.0f, std::sin(half), 0.0f, std::cos(half)};
    }

    // Walks the transform as twelve consecutive floats from t.x, so it relies on t coming first,
    // followed directly by two more four-float members. The fourth lanes of the translation and
    // scale are checked as well.
    bool Finite(const xform& x)
    {
        const float* f = &x.t.x;
        for (int i = 0; i < 12; ++i)
        {
            if (!std::isfinite(f[i]))
                return false;
        }
        return true;
    }

    // One animator's records over a shared avatar constant.
    struct Animator
    {
        // Keeps references to the avatar constant and the allocator, so both must outlive the
        // animator. The four records are made here and belong to this animator alone; that is what
        // lets several animators step over one constant.
        Animator(const AvatarConstant& avatar, AnimationAllocator& allocator) : constant(avatar), allocator(allocator)
        {
            input = CreateAvatarInput(constant, allocator);
            memory = CreateAvatarMemory(constant, allocator);
            workspace = CreateAvatarWorkspace(constant, allocator);
            output = CreateAvatarOutput(constant, true, allocator);
            ValueArrayConstant noValues;
            BindAvatarOutputValues(*output, true, noValues, allocator);
        }
        ~Animator()
        {
            // Each record goes back to the allocator it was created from.
            DestroyAvatarInput(input, allocator);
            DestroyAvatarOutput(output, allocator);
            DestroyAvatarMemory(memory, allocator);
            DestroyAvatarWorkspace(workspace, allocator);
        }
        // The records are owned through raw pointers, so a copy would destroy them a second time.
        Animator(const Animator&) = delete;
        Animator& operator=(const Animator&) = delete;

        // One frame as the animator runs it: body motion, retarget with foot goals, a script's
        // hand goal, IK with hints, the skeleton pose, then the motion added to the avatar.
        void Frame(const HumanPose& evaluated, float dt, const float4& velocity)
        {
            // The step's time is set in two places that must agree: the foot goals take it from
            // the input, the body and avatar motion from the motion output.
            input->m_DeltaTime = dt;
            input->m_IKOnFeet = true;
            input->m_StabilizeFeet = true;
            MotionOutput& motion = *output->m_MotionOutput;
            motion.m_DeltaTime = dt;
            motion.m_Velocity = velocity;
            motion.m_AngularVelocity = float4{0.0f, 0.3f, 0.0f, 0.0f};
            motion.m_XZMotionWeight = 1.0f;
            // The feet are given different movement on purpose: the left gets a translation and a
            // translation speed, the right only a rotation speed, so the two sides of the foot
            // code work on different numbers.
            motion.m_LeftFootDeltaX.t = float3{0.02f, 0.0f, 0.01f, 0.0f};
            motion.m_LeftFootSpeedT = 0.2f;
            motion.m_RightFootSpeedQ = 0.5f;
            *output->m_HumanPoseIK = evaluated;
            // Has to run before the retargeting, because it leaves the step's body transform in
            // the workspace that the retargeting is handed.
            ComputeAvatarBodyX(constant, *input, *memory, *workspace, *output);
            AvatarRetargetStep(constant, *input, *output, *memory, *workspace, true);
            // The hand goal is edited between the retargeting and the IK: the retargeting rewrites
            // the goals and clears their weights, so a weight set earlier would be lost. The
            // offset is added to the position the retargeting left, and the IK clears the weight
            // again, so it is set anew every frame.
            HumanGoal& hand = output->m_HumanPoseIK->m_GoalArray[2];
            hand.m_WeightT = 0.5f;
            hand.m_X.t.y += 0.05f;
            AvatarIKStep(constant, *input, *output, *memory, *workspace, true);
            AvatarSkeletonPoseStep(constant, *input, *output, *memory, *workspace);
            // The motion comes after the skeleton pose, so the pose just written has the avatar
            // where it stood before this step; the new place shows in the next frame's pose.
            ApplyAvatarMotion(constant, *input, *output, *memory);
            // Left to the end so that the steps above still see the first-evaluation flag as the
            // frame found it.
            UpdateFirstEval(*memory, dt);
        }

        const AvatarConstant& constant;
        AnimationAllocator& allocator;
        AvatarInput* input;
        AvatarMemory* memory;
        AvatarWorkspace* workspace;
        AvatarOutput* output;
    };

    struct AvatarFixture
    {
        AvatarFixture()
        {
            // One rig pose serves as both pose arguments of the constant.
            pose = rig.NewPose();
            // The constant refers to the rig's human rather than keeping a copy: tests change
            // m_Scale and m_FeetSpacing after this call and expect the steps to follow.
            constant = CreateAvatarConstant(&rig.GetSkeleton(), pose, pose, &rig.GetHuman(), nullptr, -1, IdentityXform(), rig.GetAllocator());
        }
        ~AvatarFixture() { DestroyAvatarConstant(constant, rig.GetAllocator()); }
        // The destructor still needs the rig's allocator; its body runs before the members go, so
        // the rig is alive at that point.
        HumanoidRig rig;
        SkeletonPose* pose;
        AvatarConstant* constant;
    };
}

TEST(AvatarBodyMotion, FeetPivotWeightsAndCorrection)
{
    AvatarFixture fixture;
    // Foot positions at the end of the step. They differ in both x and z, so a wrong pivot weight
    // shows on either axis.
    const float3 left{-0.1f, 0.0f, 0.0f, 0.0f};
    const float3 right{0.1f, 0.0f, 0.2f, 0.0f};
    // The expected weight runs from 0 at the left foot to 1 at the right. With the left foot
    // moving, the pivot sits wholly on the planted right one. With the right moving and half the
    // xz weight, it ends at 0.25, halfway between the neutral 0.5 and the left foot's 0.
    const struct
    {
        const char* name;
        float leftDelta, rightDelta, xz, pivotActive;
        bool first;
        float weight;
        bool corrected;
    } cases[] = {
        {"both feet still", 0.0f, 0.0f, 1.0f, 1.0f, false, 0.5f, true},
        {"both feet still, no xz", 0.0f, 0.0f, 0.0f, 1.0f, false, 0.5f, false},
        {"left moving, right planted", 0.05f, 0.0f, 1.0f, 1.0f, false, 1.0f, true},
        {"right moving, xz half", 0.0f, 0.05f, 0.5f, 1.0f, false, 0.25f, true},
        {"pivot off: weights still follow", 0.05f, 0.0f, 1.0f, 0.0f, false, 1.0f, false},
        {"first evaluation", 0.05f, 0.0f, 1.0f, 1.0f, true, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        // Each case gets fresh records, since the step writes the pivot and its weight back into
        // the memory.
        Animator animator(*fixture.constant, fixture.rig.GetAllocator());
        MotionOutput& motion = *animator.output->m_MotionOutput;
        motion.m_DeltaTime = 0.1f;
        motion.m_XZMotionWeight = c.xz;
        motion.m_LeftFootMotionX.t = left;
        motion.m_RightFootMotionX.t = right;
        motion.m_LeftFootDeltaX.t = float3{c.leftDelta, 0.0f, 0.0f, 0.0f};
        motion.m_RightFootDeltaX.t = float3{0.0f, 0.0f, c.rightDelta, 0.0f};
        animator.input->m_FeetPivotActive = c.pivotActive;
        animator.memory->m_FirstEval = c.first;
        // The stored pivot lies off the feet's weighted point by (0.2, 0.5, 0.3).
        animator.memory->m_PivotWeight = 0.5f;
        // Where the feet stood before the step: the final position less the step's delta. A left
        // delta of 0.05 puts the left foot at x = -0.15.
        const float4 previousLeft = Sub(Point(left), float4{c.leftDelta, 0.0f, 0.0f, 0.0f});
        const float4 previousRight = Sub(Point(right), float4{0.0f, 0.0f, c.rightDelta, 0.0f});
        // The stored weight is 0.5, so the previous pivot is compared with the midpoint of the
        // previous feet. For still feet that is (0, 0, 0.1), which puts the stored pivot at (0.2,
        // 0.5, 0.4).
        const float4 middle = Scale(Add(previousLeft, previousRight), 0.5f);
        animator.memory->m_Pivot = ToFloat3(Add(middle, float4{0.2f, 0.5f, 0.3f, 0.0f}));

        ComputeAvatarBodyX(*fixture.constant, *animator.input, *animator.memory, *animator.workspace, *animator.output);
        EXPECT_FLOAT_EQ(animator.memory->m_PivotWeight, c.weight) << c.name;
        // The new pivot is taken between the feet's final positions with the new weight: 0.25
        // gives x = -0.1 + 0.2 * 0.25 = -0.05 and z = 0.05.
        const float4 pivot = Add(Point(left), Scale(Sub(Point(right), Point(left)), c.weight));
        EXPECT_NEAR(animator.memory->m_Pivot.x, pivot.x, 1e-6f) << c.name;
        EXPECT_NEAR(animator.memory->m_Pivot.z, pivot.z, 1e-6f) << c.name;
        // The correction moves the step by the horizontal error (times g), as a velocity over dt.
        const float g = c.corrected ? c.pivotActive * c.xz : 0.0f;
        // An error of 0.2 over 0.1 seconds is a velocity of 2, and 0.3 gives 3 along z. The
        // half-weight case has g = 0.5 and so expects 1 and 1.5.
        EXPECT_NEAR(motion.m_Velocity.x, 2.0f * g, 1e-4f) << c.name;
        // The stored pivot was also 0.5 too high; that part must not reach the velocity, or the
        // correction would lift the body.
        EXPECT_NEAR(motion.m_Velocity.y, 0.0f, 1e-6f) << c.name;
        EXPECT_NEAR(motion.m_Velocity.z, 3.0f * g, 1e-4f) << c.name;
        const float scale = fixture.rig.GetHuman().m_Scale;
        // The motion had no velocity of its own, so the body transform holds the correction alone,
        // as a distance and in the human's scale.
        EXPECT_NEAR(animator.workspace->m_BodyX.t.x, scale * 0.2f * g, 1e-5f) << c.name;
    }

    // A non-humanoid animator's body is not touched.
    AvatarConstant* plain = CreateAvatarConstant(&fixture.rig.GetSkeleton(), fixture.pose, fixture.pose, nullptr, nullptr, -1, IdentityXform(), fixture.rig.GetAllocator());
    Animator animator(*plain, fixture.rig.GetAllocator());
    AvatarOutput output;
    MotionOutput motion;
    ResetMotionOutput(motion);
    motion.m_DeltaTime = 0.1f;
    // A large left delta and a cleared first-evaluation flag would move the pivot weight on a
    // humanoid, so the untouched values below can only come from the avatar having no human.
    motion.m_LeftFootDeltaX.t.x = 1.0f;
    output.m_MotionOutput = &motion;
    animator.memory->m_FirstEval = false;
    ComputeAvatarBodyX(*plain, *animator.input, *animator.memory, *animator.workspace, output);
    // 0.5 is the weight the fresh memory starts with; nothing in this block sets it.
    EXPECT_EQ(animator.memory->m_PivotWeight, 0.5f);
    EXPECT_EQ(animator.workspace->m_BodyX.t.x, 0.0f);
    DestroyAvatarConstant(plain, fixture.rig.GetAllocator());
}

TEST(AvatarBodyMotion, MotionAddedToTheAvatar)
{
    AvatarFixture fixture;
    // The scale applies to the humanoid pass alone; the second constant is created without a human
    // and must ignore it.
    fixture.rig.GetHuman().m_Scale = 2.0f;
    AvatarConstant* plain = CreateAvatarConstant(&fixture.rig.GetSkeleton(), fixture.pose, fixture.pose, nullptr, nullptr, -1, IdentityXform(), fixture.rig.GetAllocator());
    for (const AvatarConstant* constant : {static_cast<const AvatarConstant*>(fixture.constant), static_cast<const AvatarConstant*>(plain)})
    {
        const bool human = constant == fixture.constant;
        // The input keeps its defaults: the step's length comes from the motion output's delta
        // time.
        AvatarInput input;
        AvatarMemory memory;
        memory.m_AvatarX.q = AboutY(90.0f);
        memory.m_AvatarX.s = float3{3.0f, 3.0f, 3.0f, 1.0f};
        MotionOutput motion;
        ResetMotionOutput(motion);
        // Half a second at 2 units per second gives the one unit of travel expected below.
        motion.m_DeltaTime = 0.5f;
        motion.m_Velocity = float4{2.0f, 0.0f, 0.0f, 0.0f};
        motion.m_AngularVelocity = float4{0.0f, 0.34906584f, 0.0f, 0.0f}; // 10 degrees in the step
        AvatarOutput output;
        output.m_MotionOutput = &motion;
        ApplyAvatarMotion(*constant, input, output, memory);
        // One unit along x, scaled by the human's scale for a humanoid, turned 90 degrees about y
        // onto -z and scaled by the avatar's scale.
        const float k = human ? 2.0f : 1.0f;
        EXPECT_NEAR(memory.m_AvatarX.t.x, 0.0f, 1e-5f);
        // The expected z is -6 for the humanoid and -3 for the plain avatar.
        EXPECT_NEAR(memory.m_AvatarX.t.z, -3.0f * k, 1e-5f) << human;
        // The turn adds to the avatar's own, 90 + 10 degrees, and the human's scale does not touch
        // it: both passes expect the same rotation.
        const float4 expected = AboutY(100.0f);
        EXPECT_NEAR(memory.m_AvatarX.q.y, expected.y, 1e-6f);
        EXPECT_NEAR(memory.m_AvatarX.q.w, expected.w, 1e-6f);
        // The avatar's scale multiplies the movement but is not changed by it.
        EXPECT_EQ(memory.m_AvatarX.s.x, 3.0f);
    }
    DestroyAvatarConstant(plain, fixture.rig.GetAllocator());
}

TEST(AvatarFeetGoal, StabilisedFootMovesWithinTheSpeedsAllowed)
{
    AvatarFixture fixture;
    Human& human = fixture.rig.GetHuman();
    // No spacing, so any sideways offset of the goal comes from the stabilisation.
    human.m_FeetSpacing = 0.0f;
    const float dt = 0.1f;
    // The stored foot starts at the origin with the goal 0.5 away, over 0.1 seconds. Speed 0.5
    // allows 0.5 * 0.1 = 0.05; speed 2 is let go twice as fast, 2 * 2 * 0.1 = 0.4; speed 10 would
    // allow 2, so the foot stops at the goal. A turn speed of 0.17 radians per second is about 9.7
    // degrees, just under the threshold. Translation and turn are bounded separately: the turning
    // foot stays at x = 0.
    const struct
    {
        const char* name;
        float dt;
        float footSpeedT, footSpeedQ;
        // In degrees, unlike the expected footTurn below, which is in radians.
        float goalTurn;
        bool first, stabilize;
        // footX and footTurn are the foot stored in the memory, goalX the goal in the pose. They
        // part in the last two cases, where the goal stays at 0.5 and this step leaves the stored
        // foot alone.
        float footX, footTurn, goalX;
    } cases[] = {
        {"foot speed 0: no move", dt, 0.0f, 0.0f, 0.0f, false, true, 0.0f, 0.0f, 0.0f},
        {"foot speed 0.1: at the bound, no move", dt, 0.1f, 0.0f, 0.0f, false, true, 0.0f, 0.0f, 0.0f},
        {"foot speed 0.5: as fast", dt, 0.5f, 0.0f, 0.0f, false, true, 0.05f, 0.0f, 0.05f},
        {"foot speed 2: twice as fast", dt, 2.0f, 0.0f, 0.0f, false, true, 0.4f, 0.0f, 0.4f},
        {"foot speed 10: reaches the goal", dt, 10.0f, 0.0f, 0.0f, false, true, 0.5f, 0.0f, 0.5f},
        {"turn under 10 degrees per second: kept", dt, 0.0f, 0.17f, 60.0f, false, true, 0.0f, 0.0f, 0.0f},
        {"turn at 1 radian per second", dt, 0.0f, 1.0f, 30.0f, false, true, 0.0f, 0.1f, 0.0f},
        // A paused animator (not the first evaluation) allows no motion: the stored foot stays.
        {"paused step", 0.0f, 2.0f, 1.0f, 30.0f, false, true, 0.0f, 0.0f, 0.0f},
        {"first evaluation keeps the retargeted goal", dt, 2.0f, 0.0f, 0.0f, true, true, 0.0f, 0.0f, 0.5f},
        {"not stabilised keeps the retargeted goal", dt, 2.0f, 0.0f, 0.0f, false, false, 0.0f, 0.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        Animator animator(*fixture.constant, fixture.rig.GetAllocator());
        animator.input->m_DeltaTime = c.dt;
        animator.input->m_StabilizeFeet = c.stabilize;
        animator.memory->m_FirstEval = c.first;
        animator.output->m_MotionOutput->m_LeftFootSpeedT = c.footSpeedT;
        animator.output->m_MotionOutput->m_LeftFootSpeedQ = c.footSpeedQ;
        // Goal 0 is the left foot, matching the left flag passed to the step.
        HumanGoal& goal = animator.output->m_HumanPoseIK->m_GoalArray[0];
        goal.m_X.t = float3{0.5f, 0.0f, 0.0f, 0.0f};
        goal.m_X.q = AboutY(c.goalTurn);
        AvatarFeetGoalStep(true, *fixture.constant, *animator.input, *animator.memory, *animator.workspace, *animator.output);
        const xform& foot = animator.memory->m_LeftFootX;
        // Checked before the values because the paused case has a delta time of 0, where any
        // division by time would give infinity or NaN.
        ASSERT_TRUE(Finite(foot)) << c.name;
        ASSERT_TRUE(Finite(goal.m_X)) << c.name;
        EXPECT_NEAR(foot.t.x, c.footX, 1e-5f) << c.name;
        // Converts the expected radians to the degrees AboutY takes: 0.1 becomes about 5.73.
        const float4 turn = AboutY(c.footTurn / 0.017453292f);
        EXPECT_NEAR(foot.q.y, turn.y, 1e-5f) << c.name;
        EXPECT_NEAR(goal.m_X.t.x, c.goalX, 1e-5f) << c.name;
        // The goal gets its full weights in every case, even when the foot is paused or not
        // stabilised.
        EXPECT_EQ(goal.m_WeightT, 1.0f);
        EXPECT_EQ(goal.m_WeightR, 1.0f);
    }
}

TEST(AvatarFeetGoal, SpacingSidewaysOnTheGroundScaledByTheAvatar)
{
    AvatarFixture fixture;
    Human& human = fixture.rig.GetHuman();
    human.m_FeetSpacing = 0.1f;
    human.m_Scale = 2.0f;
    // Both sides run with the same numbers; only the sign of the offset may differ.
    for (bool left : {true, false})
    {
        Animator animator(*fixture.constant, fixture.rig.GetAllocator());
        animator.memory->m_AvatarX.s = float3{1.5f, 1.5f, 1.5f, 1.0f};
        HumanGoal& goal = animator.output->m_HumanPoseIK->m_GoalArray[left ? 0 : 1];
        // Turned 90 degrees about y the goal's z axis is world x; tilted about x it would lift.
        goal.m_X.q = AboutY(90.0f);
        AvatarFeetGoalStep(left, *fixture.constant, *animator.input, *animator.memory, *animator.workspace, *animator.output);
        // 0.1 of spacing times the human's scale 2 and the avatar's 1.5 is 0.3, toward -x for the
        // left foot and +x for the right.
        EXPECT_NEAR(goal.m_X.t.x, (left ? -1.0f : 1.0f) * 0.1f * 2.0f * 1.5f, 1e-5f) << left;
        EXPECT_NEAR(goal.m_X.t.y, 0.0f, 1e-6f);
        EXPECT_NEAR(goal.m_X.t.z, 0.0f, 1e-5f);
    }
}

TEST(AvatarIKStep, StoresTheFeetAndClearsOnlyTheWeights)
{
    AvatarFixture fixture;
    Animator animator(*fixture.constant, fixture.rig.GetAllocator());
    // A fixed seed keeps the random pose the same on every run.
    std::mt19937 random(3);
    RandomHumanPose(random, *animator.output->m_HumanPoseIK, 0.3f);
    HumanPose& pose = *animator.output->m_HumanPoseIK;
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        // 7 is a marker: a hint still holding it was not computed.
        goal.m_HintT = float3{7.0f, 7.0f, 7.0f, 0.0f};
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4{};
    // Different positions for the two feet, so that storing them the wrong way round would show.
    pose.m_GoalArray[0].m_X.t = float3{1.0f, 0.0f, 0.0f, 0.0f};
    pose.m_GoalArray[1].m_X.t = float3{2.0f, 0.0f, 0.0f, 0.0f};
    // Copied after all the edits above, so a later difference can only come from the step.
    const HumanPose before = pose;
    SkeletonPose& work = *animator.workspace->m_BodySkeletonPoseWork;
    // Another marker, in the scratch pose, to show whether the solver or the hint pass has used
    // it.
    work.m_X[3].t.x = 42.0f;

    AvatarIKStep(*fixture.constant, *animator.input, *animator.output, *animator.memory, *animator.workspace, false);
    // The feet are stored although their goals have no weight; the next stabilised step starts
    // from these stored feet.
    EXPECT_EQ(animator.memory->m_LeftFootX.t.x, 1.0f);
    EXPECT_EQ(animator.memory->m_RightFootX.t.x, 2.0f);
    EXPECT_EQ(std::memcmp(pose.m_DoFArray, before.m_DoFArray, sizeof(pose.m_DoFArray)), 0) << "nothing but the weights";
    EXPECT_EQ(std::memcmp(&pose.m_RootX, &before.m_RootX, sizeof(xform)), 0);
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        EXPECT_EQ(std::memcmp(&pose.m_GoalArray[g].m_X, &before.m_GoalArray[g].m_X, sizeof(xform)), 0) << g;
        EXPECT_EQ(pose.m_GoalArray[g].m_HintT.x, 7.0f) << "no hints asked for";
    }
    EXPECT_EQ(work.m_X[3].t.x, 42.0f) << "no IK, no hints: the work pose untouched";
    EXPECT_EQ(animator.workspace->m_BodySkeletonPose->m_X[0].t.x, pose.m_RootX.t.x) << "the root always placed";

    // With hints the goals' hint positions come from the body pose; with a weight the IK runs and
    // every weight is cleared afterwards.
    pose.m_GoalArray[3].m_WeightT = 1.0f;
    // A goal that is not a foot and the look-at both get a weight, so the two kinds of solving run
    // in one call.
    pose.m_LookAtWeight = float4{0.5f, 0.0f, 0.0f, 0.0f};
    AvatarIKStep(*fixture.constant, *animator.input, *animator.output, *animator.memory, *animator.workspace, true);
    for (const HumanGoal& goal : pose.m_GoalArray)
    {
        // Hints are computed for all goals, including those without a weight.
        EXPECT_NE(goal.m_HintT.x, 7.0f);
        EXPECT_TRUE(std::isfinite(goal.m_HintT.x) && std::isfinite(goal.m_HintT.y));
        EXPECT_EQ(goal.m_WeightT + goal.m_WeightR + goal.m_HintWeightT, 0.0f);
    }
    EXPECT_EQ(pose.m_LookAtWeight.x, 0.0f);
}

// The skeleton pose step against the body pose placed by hand: with identity maps every human
// node keeps the global transform the retargeted (and twist-distributed) body pose gives it, and
// the avatar's node 0 takes the avatar transform.
TEST(AvatarSkeletonPoseStep, PlacesTheBodyAsTheBodyPoseDoes)
{
    AvatarFixture fixture;
    const Skeleton& skeleton = fixture.rig.GetSkeleton();
    Animator animator(*fixture.constant, fixture.rig.GetAllocator());
    // The avatar is moved and turned away from the origin; with an identity transform, a body
    // placed in the wrong space could still match.
    animator.memory->m_AvatarX.t = float3{1.0f, 0.0f, -2.0f, 0.0f};
    animator.memory->m_AvatarX.q = AboutY(40.0f);
    std::mt19937 random(11);
    RandomHumanPose(random, *animator.output->m_HumanPoseIK, 0.4f);
    AvatarRetargetStep(*fixture.constant, *animator.input, *animator.output, *animator.memory, *animator.workspace, true);
    AvatarIKStep(*fixture.constant, *animator.input, *animator.output, *animator.memory, *animator.workspace, false);

    // The reference: the body pose with its twists distributed, as a generic skeleton's pose.
    SkeletonPose* reference = fixture.rig.NewPose();
    SkeletonPose* scratch = fixture.rig.NewPose();
    // Works on a copy because the step under test distributes the twists itself: doing it on the
    // workspace's pose would apply them twice.
    PoseCopy(*animator.workspace->m_BodySkeletonPose, *reference);
    HumanDistributeTwists(fixture.rig.GetHuman(), *reference, *scratch);
    PoseLocalToGlobal(skeleton, *reference, *reference);

    AvatarSkeletonPoseStep(*fixture.constant, *animator.input, *animator.output, *animator.memory, *animator.workspace);
    SkeletonPose& result = *animator.output->m_SkeletonPose;
    // Compared byte for byte: node 0 takes the avatar transform as it is, with no arithmetic in
    // between.
    EXPECT_EQ(std::memcmp(&result.m_X[0], &animator.memory->m_AvatarX, sizeof(xform)), 0);
    SkeletonPose* global = fixture.rig.NewPose();
    PoseLocalToGlobal(skeleton, result, *global);
    // Starts at 1 because node 0 means different things in the two poses: the avatar in the
    // result, the body's own top node in the reference.
    for (uint32_t node = 1; node < skeleton.m_Count; ++node)
    {
        const xform& a = global->m_X[node];
        const xform& b = reference->m_X[node];
        EXPECT_NEAR(a.t.x, b.t.x, 1e-4f) << node;
        EXPECT_NEAR(a.t.y, b.t.y, 1e-4f) << node;
        EXPECT_NEAR(a.t.z, b.t.z, 1e-4f) << node;
        // A quaternion and its negative are the same rotation, hence the absolute value of the dot
        // product.
        EXPECT_NEAR(std::fabs(Dot4(a.q, b.q)), 1.0f, 1e-4f) << node;
    }

    // An avatar whose skeleton has no node for the human's root leaves the pose as it was.
    AvatarConstant* unplaced = CreateAvatarConstant(&fixture.rig.GetSkeleton(), fixture.pose, fixture.pose, &fixture.rig.GetHuman(), nullptr, -1, IdentityXform(), fixture.rig.GetAllocator());
    // -1 marks the human's root as having no avatar node. The body then has nowhere to go, and the
    // step must return before it writes anything.
    unplaced->m_HumanSkeletonIndexArray[0] = -1;
    // A marker over the earlier result, so that even a rewrite of the same avatar transform would
    // be noticed.
    result.m_X[0].t.x = 9.0f;
    AvatarSkeletonPoseStep(*unplaced, *animator.input, *animator.output, *animator.memory, *animator.workspace);
    EXPECT_EQ(result.m_X[0].t.x, 9.0f);
    DestroyAvatarConstant(unplaced, fixture.rig.GetAllocator());
}

// Four animators on four threads over one shared avatar constant and human, each with its own
// records: every thread's result is the one the same frames give on this thread.
TEST(AvatarStepsThreads, FourAnimatorsOverOneConstant)
{
    AvatarFixture fixture;
    constexpr int kAnimators = 4;
    constexpr int kFrames = 60;
    std::vector<HumanPose> poses(kAnimators);
    for (int a = 0; a < kAnimators; ++a)
    {
        // Seeds 100 to 103 give each animator its own pose, so records mixed up between threads
        // would change a result.
        std::mt19937 random(100 + a);
        RandomHumanPose(random, poses[a], 0.5f);
    }
    auto run = [&](int a, Animator& animator) {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // The shared pose is copied each frame, so the muscle offset does not build up and
            // every round starts from the same data. Threads only read poses.
            HumanPose pose = poses[a];
            pose.m_DoFArray[frame % kMuscleCount] += 0.01f * float(frame);
            // Frame 0 is a step of no time. After it, the animators run at 0.02 to 0.023 seconds
            // with x velocities from 0 to 1.5, so no two follow the same path.
            animator.Frame(pose, frame == 0 ? 0.0f : 0.02f + 0.001f * float(a), float4{0.5f * float(a), 0.0f, 1.0f, 0.0f});
        }
    };
    std::vector<std::vector<uint8_t>> expected(kAnimators);
    // The memory record's raw bytes followed by the skeleton pose's transforms. Comparing bytes
    // asks for exact equality, which holds only while AvatarMemory contains no pointers or other
    // bytes that differ between equal animators.
    auto snapshot = [](const Animator& animator) {
        std::vector<uint8_t> bytes(sizeof(AvatarMemory) + animator.output->m_SkeletonPose->m_Count * sizeof(xform));
        std::memcpy(bytes.data(), animator.memory, sizeof(AvatarMemory));
        std::memcpy(bytes.data() + sizeof(AvatarMemory), animator.output->m_SkeletonPose->m_X.Get(), bytes.size() - sizeof(AvatarMemory));
        return bytes;
    };
    for (int a = 0; a < kAnimators; ++a)
    {
        Animator animator(*fixture.constant, fixture.rig.GetAllocator());
        run(a, animator);
        expected[a] = snapshot(animator);
        // Needed besides the byte comparison: a NaN produced identically on both sides would
        // compare as equal.
        ASSERT_TRUE(Finite(animator.memory->m_LeftFootX) && Finite(animator.memory->m_AvatarX));
    }
    // Repeated with fresh records to give the threads several chances to interleave differently.
    for (int round = 0; round < 4; ++round)
    {
        // The records are made on this thread (the allocator is not shared between threads).
        std::vector<std::unique_ptr<Animator>> animators;
        for (int a = 0; a < kAnimators; ++a)
            animators.push_back(std::make_unique<Animator>(*fixture.constant, fixture.rig.GetAllocator()));
        std::vector<std::thread> threads;
        // The index is captured by value because the loop changes it while threads are already
        // running. Everything else is captured by reference and outlives the threads, which are
        // joined within the round.
        for (int a = 0; a < kAnimators; ++a)
            threads.emplace_back([&, a] { run(a, *animators[a]); });
        // All threads are joined before any record is read, and before the animators are destroyed
        // at the end of the round.
        for (std::thread& thread : threads)
            thread.join();
        for (int a = 0; a < kAnimators; ++a)
            EXPECT_TRUE(snapshot(*animators[a]) == expected[a]) << "animator " << a << " round " << round;
    }
}
