/*
 * Carries a humanoid avatar through one animation step, from root motion to the final skeleton
 * pose. ComputeAvatarBodyX corrects the motion so that the feet's pivot stays put and places the
 * body; the retarget step turns the human pose into a body skeleton pose and sets foot goals; the
 * IK step bends that pose to the goals; the skeleton pose step lays it over the avatar's skeleton.
 * The steps share the workspace's body poses, while the pivot, feet and avatar transform in
 * AvatarMemory carry over to the next step. A step whose records are missing returns without doing
 * anything.
 */
#include "Modules/Animation/runtime/AvatarSteps.h"

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/HumanIK.h"
#include "Modules/Animation/runtime/HumanMuscles.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/RotationTransfer.h"
#include "Modules/Animation/runtime/SkeletonPose.h"

#include <algorithm>
#include <cmath>

using namespace HumanMath;

namespace
{
    // The smallest angular speed (radians per second) the stabilised feet follow, and the one from
    // which they may move twice as fast.
    constexpr float kFootAngularSpeedMin = 0.17453292f;
    // These are 10 and 100 degrees per second; the next two are the matching bounds for
    // translation, in length units per second.
    constexpr float kFootAngularSpeedMax = 1.7453293f;
    constexpr float kFootSpeedMin = 0.1f;
    constexpr float kFootSpeedMax = 1.0f;

    // A non-null result also means that the human has a skeleton with nodes, so callers follow
    // m_Skeleton without testing it.
    const Human* HumanOf(const AvatarConstant& constant)
    {
        return AvatarIsHuman(constant) ? constant.m_Human.Get() : nullptr;
    }

    bool HasBodyPoses(const AvatarWorkspace& workspace)
    {
        // The three are allocated separately and any one may have failed, so each is tested.
        return workspace.m_BodySkeletonPose != nullptr && workspace.m_BodySkeletonPoseWork != nullptr && workspace.m_BodySkeletonPoseScratch != nullptr;
    }

    float4 T(const xform& x) { return float4{x.t.x, x.t.y, x.t.z, x.t.w}; }
    float3 ToT(const float4& v) { return float3{v.x, v.y, v.z, v.w}; }
    float4 S(const xform& x) { return float4{x.s.x, x.s.y, x.s.z, x.s.w}; }
    float4 Lerp(const float4& a, const float4& b, float w) { return Add(a, Scale(Sub(b, a), w)); }

    xform Inverse(const xform& x)
    {
        return Relative(x, IdentityXform());
    }

    // The angle vector of a rotation: twice the arc tangents of x, y and z over w.
    float4 AngleVector(const float4& q)
    {
        // Only ratios to w count, so q and -q give the same angles. A quarter turn about y has y
        // equal to w: the arc tangent of 1 is 0.785, doubled 1.571.
        return float4{2.0f * std::atan(q.x / q.w), 2.0f * std::atan(q.y / q.w), 2.0f * std::atan(q.z / q.w), 0.0f};
    }

    // The reverse of AngleVector, used after the angles were shortened: 1.571 about y halved to
    // 0.785 gives tan(0.393) = 0.414, which normalises to y 0.383 and w 0.924, an eighth of a
    // turn.
    float4 RotationOfAngleVector(const float4& a)
    {
        return Normalize(float4{std::tan(0.5f * a.x), std::tan(0.5f * a.y), std::tan(0.5f * a.z), 1.0f});
    }

    // A measure over a step; none without time, so that a paused step never divides by zero.
    float PerSecond(float amount, float dt)
    {
        return dt > 0.0f ? amount / dt : 0.0f;
    }

    float AllowedSpeed(float speed, float minimum, float maximum)
    {
        // With the translation bounds, a speed of 0.05 gives 0, 0.5 stays 0.5 and 2 becomes 4.
        // Slow drift therefore holds the foot still, and fast motion lets it catch up.
        if (speed <= minimum)
            return 0.0f;
        return speed > maximum ? 2.0f * speed : speed;
    }

    // The share of a move of speed v that a bound allows: at most 1, none when v is unbounded and
    // the bound is not, none for a step of no time.
    float AllowedShare(float allowed, float v)
    {
        if (!(v > 0.0f))
            return 0.0f;
        if (v <= allowed)
            return 1.0f;
        const float share = allowed / v;
        // The range test also turns a NaN share into 0, as comparisons with NaN are false. An
        // allowed speed of 0.5 against a move of speed 2 gives 0.25.
        return share >= 0.0f && share <= 1.0f ? share : 0.0f;
    }
}

void ComputeAvatarBodyX(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput& output)
{
    const Human* human = HumanOf(constant);
    if (human == nullptr || output.m_MotionOutput == nullptr)
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    // This is a copy, so its rotation and scale stay as they were when SetVelocity changes the
    // motion below.
    const xform delta = GetDeltaX(motion);
    const xform& left = motion.m_LeftFootMotionX;
    const xform& right = motion.m_RightFootMotionX;
    // Where the feet stood before the step, in the previous motion frame.
    const float4 previousLeft = T(Compose(Compose(delta, left), Inverse(motion.m_LeftFootDeltaX)));
    const float4 previousRight = T(Compose(Compose(delta, right), Inverse(motion.m_RightFootDeltaX)));
    const float dt = motion.m_DeltaTime;
    const float leftSpeed = PerSecond(Length3(T(motion.m_LeftFootDeltaX)), dt);
    const float rightSpeed = PerSecond(Length3(T(motion.m_RightFootDeltaX)), dt);

    float4 translation = T(delta);
    // On a first evaluation no earlier step has stored a pivot to hold on to.
    if (!memory.m_FirstEval)
    {
        const float g = input.m_FeetPivotActive * motion.m_XZMotionWeight;
        // Pivot and weight are still those of the last step, so this must come before both are
        // overwritten below. The error is how far the pivot would slip between the two motion
        // frames.
        float4 error = Sub(Point(memory.m_Pivot), Lerp(previousLeft, previousRight, memory.m_PivotWeight));
        // Height is left alone. An error of 0.02 along x with a gain g of 0.5 moves the body by
        // 0.01.
        error = float4{error.x * g, 0.0f, error.z * g, 0.0f};
        translation = Add(translation, Rotate(delta.q, MulComponents(S(delta), error)));
        // The corrected translation goes back into the motion output, where ApplyAvatarMotion
        // reads its delta.
        SetVelocity(motion, translation);
    }

    const float speeds = leftSpeed + rightSpeed;
    // The pivot leans towards the slower foot, the one more likely planted: speeds 1 left and 3
    // right give 0.25, a quarter of the way from left to right. An XZ weight of 0.5 pulls that
    // back to 0.375, and feet at rest give the middle.
    const float leftShare = speeds > 0.0f ? std::min(leftSpeed / speeds, 1.0f) : 0.5f;
    memory.m_PivotWeight = (leftShare - 0.5f) * motion.m_XZMotionWeight + 0.5f;
    memory.m_Pivot = ToT(Lerp(T(left), T(right), memory.m_PivotWeight));

    const xform& avatar = memory.m_AvatarX;
    const float k = human->m_Scale;
    // The human's scale brings the motion to this avatar's size before its own scale and rotation
    // apply. m_AvatarX itself is not changed here.
    const float4 scaled = MulComponents(float4{k * translation.x, k * translation.y, k * translation.z, 0.0f}, S(avatar));
    workspace.m_BodyX.t = ToT(Add(T(avatar), Rotate(avatar.q, scaled)));
    workspace.m_BodyX.q = Mul(avatar.q, delta.q);
    workspace.m_BodyX.s = ToT(MulComponents(S(delta), S(avatar)));
}

void ApplyAvatarMotion(const AvatarConstant& constant, const AvatarInput&, const AvatarOutput& output, AvatarMemory& memory)
{
    if (output.m_MotionOutput == nullptr)
        return;
    // Scaling works on a copy, so the motion output keeps its values. A generic avatar takes the
    // delta unscaled.
    xform delta = GetDeltaX(*output.m_MotionOutput);
    if (const Human* human = HumanOf(constant))
    {
        delta.t.x *= human->m_Scale;
        delta.t.y *= human->m_Scale;
        delta.t.z *= human->m_Scale;
    }
    xform& avatar = memory.m_AvatarX;
    // The translation needs the rotation and scale from before the step, so it comes first. With
    // human scale 0.5 and avatar scale 2, a delta of 1 along z moves the avatar 1 unit along its
    // own z.
    avatar.t = ToT(Add(T(avatar), Rotate(avatar.q, MulComponents(T(delta), S(avatar)))));
    avatar.q = Mul(avatar.q, delta.q);
    avatar.s = ToT(MulComponents(S(delta), S(avatar)));
}

void AvatarRetargetStep(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace, bool singleBodyPose)
{
    const Human* human = HumanOf(constant);
    if (human == nullptr || output.m_HumanPose == nullptr || output.m_HumanPoseIK == nullptr || !HasBodyPoses(workspace))
        return;
    const xform avatar = memory.m_AvatarX;
    HumanPose previous;
    previous.Reset();
    const HumanPose* musclePose = nullptr;
    // HumanPoseCopy takes its destination first, the opposite of PoseCopy: here the IK pose
    // overwrites the human pose, and in the other branch it is saved to a local copy that supplies
    // the muscles.
    if (singleBodyPose)
        HumanPoseCopy(*output.m_HumanPose, *output.m_HumanPoseIK, false);
    else
    {
        HumanPoseCopy(previous, *output.m_HumanPoseIK, false);
        musclePose = &previous;
    }
    SkeletonPoseFromHumanPose(*human, *output.m_HumanPose, musclePose, avatar, *output.m_HumanPoseIK, *workspace.m_BodySkeletonPose, *workspace.m_BodySkeletonPoseWork);
    HumanPose& ik = *output.m_HumanPoseIK;
    // Cleared before the feet are handled, because AvatarFeetGoalStep raises the weights of its
    // own goals to 1.
    for (HumanGoal& goal : ik.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    ik.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
    if (input.m_IKOnFeet)
    {
        AvatarFeetGoalStep(true, constant, input, memory, workspace, output);
        AvatarFeetGoalStep(false, constant, input, memory, workspace, output);
    }
}

void AvatarFeetGoalStep(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput& output)
{
    const Human* human = HumanOf(constant);
    if (human == nullptr || output.m_HumanPoseIK == nullptr)
        return;
    HumanGoal& goal = output.m_HumanPoseIK->m_GoalArray[left ? 0 : 1];
    xform& foot = left ? memory.m_LeftFootX : memory.m_RightFootX;
    const float dt = input.m_DeltaTime;
    const xform& avatar = memory.m_AvatarX;
    const xform& body = workspace.m_BodyX;

    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    if (input.m_StabilizeFeet && !memory.m_FirstEval)
    {
        // The body's travel is the gap between m_BodyX and m_AvatarX, a gap that ApplyAvatarMotion
        // closes when it moves the avatar by the same delta.
        float speed = PerSecond(Length3(Sub(T(body), T(avatar))), dt);
        float angularSpeed = PerSecond(Length3(AngleVector(Mul(Conj(avatar.q), body.q))), dt);
        if (const MotionOutput* motion = output.m_MotionOutput)
        {
            speed += left ? motion->m_LeftFootSpeedT : motion->m_RightFootSpeedT;
            angularSpeed += left ? motion->m_LeftFootSpeedQ : motion->m_RightFootSpeedQ;
        }

        // The goal seen from the stored foot, shortened to what the speeds allow over the step.
        float4 move = Rotate(Conj(foot.q), Sub(T(goal.m_X), T(foot)));
        move.w = 0.0f;
        const float distance = Length3(move);
        // A goal 0.04 away with dt 0.02 needs speed 2; if the body and foot speeds add up to 0.5,
        // a quarter is allowed and the foot moves 0.01. At a total of 0.05 it does not move.
        if (distance > 0.0f)
            move = Scale(move, AllowedShare(AllowedSpeed(speed, kFootSpeedMin, kFootSpeedMax), PerSecond(distance, dt)));

        float4 turn = Mul(Conj(foot.q), goal.m_X.q);
        // At a half turn w reaches 0, and the division below would give infinities or NaN.
        const float w = std::fabs(turn.w) < 1e-6f ? 1e-6f : turn.w;
        turn = float4{turn.x / w, turn.y / w, turn.z / w, 1.0f};
        float4 angles = AngleVector(turn);
        const float angle = Length3(angles);
        if (angle > 0.0f)
            angles = Scale(angles, AllowedShare(AllowedSpeed(angularSpeed, kFootAngularSpeedMin, kFootAngularSpeedMax), PerSecond(angle, dt)));
        const float4 rotation = RotationOfAngleVector(angles);

        // Rotation and translation are both worked out from the old foot before either is stored,
        // since the move is expressed in the old foot's frame.
        const float4 q = Mul(foot.q, rotation);
        const float4 t = Add(T(foot), Rotate(foot.q, MulComponents(move, S(foot))));
        foot.t = ToT(t);
        foot.q = q;
        goal.m_X = foot;
    }

    // The feet stand apart by the human's spacing, sideways in the goal's frame, on the ground.
    const float k = left ? -1.0f : 1.0f;
    // With scale 1 and spacing 0.1 the left goal moves by -0.1 and the right by 0.1 along the
    // goal's z. Height is cleared after the rotation, so a tilted foot is not lifted.
    float4 offset = Rotate(goal.m_X.q, float4{0.0f, 0.0f, k * human->m_Scale * human->m_FeetSpacing, 0.0f});
    offset.y = 0.0f;
    offset.w = 0.0f;
    goal.m_X.t = ToT(Add(T(goal.m_X), MulComponents(offset, S(avatar))));
}

void AvatarIKStep(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace, bool computeHints)
{
    const Human* human = HumanOf(constant);
    if (human == nullptr || output.m_HumanPoseIK == nullptr || !HasBodyPoses(workspace))
        return;
    HumanPose& pose = *output.m_HumanPoseIK;
    bool needed = pose.m_LookAtWeight.x > 0.0f || pose.m_LookAtWeight.y > 0.0f || pose.m_LookAtWeight.z > 0.0f || pose.m_LookAtWeight.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        needed = needed || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;

    SkeletonPose& local = *workspace.m_BodySkeletonPose;
    SkeletonPose& global = *workspace.m_BodySkeletonPoseWork;
    // The root is set even when nothing is solved, because AvatarSkeletonPoseStep takes its body
    // from this pose.
    if (local.m_Count != 0)
        local.m_X[0] = pose.m_RootX;
    if (needed || computeHints)
    {
        PoseLocalToGlobal(*human->m_Skeleton, local, global);
        if (computeHints)
        {
            // Hints are read before the solve, from limbs that IK has not yet bent.
            for (int32_t g = 0; g < int32_t(kGoalCount); ++g)
                pose.m_GoalArray[g].m_HintT = ToT(HumanGetGoalHintPosition(*human, global, g));
        }
        if (needed)
            HumanSolveIK(*human, pose, local, global, *workspace.m_BodySkeletonPoseScratch);
    }

    // The goals become the feet that AvatarFeetGoalStep starts from in the next step.
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    // With the weights spent, another call solves nothing until new ones are set.
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
}

void AvatarSkeletonPoseStep(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace)
{
    const Human* human = HumanOf(constant);
    if (human == nullptr || output.m_SkeletonPose == nullptr || !HasBodyPoses(workspace) || constant.m_AvatarSkeleton.IsNull() || constant.m_HumanSkeletonIndexCount == 0)
        return;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    SkeletonPose& pose = *output.m_SkeletonPose;
    SkeletonPose& work = *workspace.m_BodySkeletonPoseWork;
    // The avatar node that carries the human skeleton's root: without one the body has no place.
    const int32_t rootNode = constant.m_HumanSkeletonIndexArray[0];
    if (rootNode < 0 || uint32_t(rootNode) >= pose.m_Count || uint32_t(rootNode) >= avatarSkeleton.m_Count || work.m_Count == 0 || pose.m_Count == 0)
        return;

    // Twists are distributed in a copy, so the body pose itself stays as the IK step left it.
    PoseCopy(*workspace.m_BodySkeletonPose, work);
    HumanDistributeTwists(*human, work, *workspace.m_BodySkeletonPoseScratch);
    // This gives avatar nodes without a human counterpart their pose. Node 0 is written
    // afterwards, as the copy would overwrite it.
    if (!constant.m_AvatarSkeletonPose.IsNull())
        PoseCopy(*constant.m_AvatarSkeletonPose, pose);
    pose.m_X[0] = memory.m_AvatarX;

    PlaceBodyOnAvatarPose(constant, rootNode, work, pose);
    // Comes last, so that a script's rotation replaces the one just placed.
    ApplyAvatarBoneRotations(workspace, pose);
}

// Swaps the human root for the avatar node that carries it without moving human node 1. Along one
// axis: avatar root 10 and carrier 2 put the carrier at 12; human root 10 and node 1 at 1 put node
// 1 at 11. With the root set to 12, node 1 becomes -1 and still stands at 11. Pointers and
// rootNode are not tested here; the caller does that.
void PlaceBodyOnAvatarPose(const AvatarConstant& constant, int32_t rootNode, SkeletonPose& work, SkeletonPose& pose)
{
    const Skeleton& humanSkeleton = *constant.m_Human->m_Skeleton;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    PoseLocalToGlobalChain(humanSkeleton, work, work, 1, 1);
    PoseLocalToGlobalChain(avatarSkeleton, pose, pose, rootNode, 0);
    // Needs the carrier's global transform, so it sits between the two conversions of the avatar
    // chain.
    work.m_X[0] = pose.m_X[rootNode];
    PoseGlobalToLocalChain(avatarSkeleton, pose, pose, rootNode, 0);
    PoseGlobalToLocalChain(humanSkeleton, work, work, 1, 1);
    // The root now takes the carrier's local transform, so the copy below writes back to that node
    // the value it already has.
    work.m_X[0] = pose.m_X[rootNode];
    PoseCopyToIndices(work, pose, constant.m_HumanSkeletonIndexCount, constant.m_HumanSkeletonIndexArray.Get());
}
