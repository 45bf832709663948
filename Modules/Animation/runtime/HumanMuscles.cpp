// Muscle space conversions of a humanoid's bones and hands.
#include "Modules/Animation/runtime/HumanMuscles.h"

#include "Modules/Animation/runtime/BoneDoF.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanHands.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanSetup.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"

using namespace HumanMath;

namespace
{
    // Converts between the local rotations of a skeleton pose and the muscle values of a human
    // pose, in both directions. Applying gathers up to three muscles of a bone into one triple for
    // NodeDoFToRotation; reading gets the triple from NodeRotationToDoF and scatters it again.
    // Bones are reached through the human's bone map, and one that is unmapped, or whose node lies
    // beyond the pose's count, is skipped. Folding therefore has to run before applying, which
    // would otherwise drop the muscles of absent bones.
    int32_t MappedNode(const Human& human, const SkeletonPose& pose, int32_t bone)
    {
        const int32_t node = HumanBoneNode(human, bone);
        return node >= 0 && uint32_t(node) < pose.m_Count ? node : -1;
    }

    // Falls back to the identity without a skeleton or axes, so the two frame conversions below
    // then just normalise q.
    float4 PostRotation(const Human& human, int32_t node)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        const Axes* axes = skeleton != nullptr ? NodeAxes(*skeleton, node) : nullptr;
        return axes != nullptr ? axes->m_PostQ : Identity();
    }

    // Clears the source after adding it, so its bend counts once and folding the same pose again
    // changes nothing.
    void FoldTriple(HumanPose& pose, int32_t into, int32_t from, float factor)
    {
        for (int32_t k = 0; k < 3; ++k)
        {
            pose.m_DoFArray[into + k] += factor * pose.m_DoFArray[from + k];
            pose.m_DoFArray[from + k] = 0.0f;
        }
    }

    // The two muscles carry over with different shares. A shoulder at 0.38 above an arm at 0.40
    // gives the arm 0.40 + 0.15 * 0.38 = 0.457.
    void FoldShoulder(HumanPose& pose, int32_t shoulderDownUp, int32_t armDownUp)
    {
        pose.m_DoFArray[armDownUp] += 0.15f * pose.m_DoFArray[shoulderDownUp];
        pose.m_DoFArray[armDownUp + 1] += 0.28125f * pose.m_DoFArray[shoulderDownUp + 1];
        pose.m_DoFArray[shoulderDownUp] = 0.0f;
        pose.m_DoFArray[shoulderDownUp + 1] = 0.0f;
    }
}

// The empty range is written first so that each early return leaves it in place; neither pointer
// may be null.
void HumanGetMuscleRange(const Human& human, int32_t muscle, float* min, float* max)
{
    *min = 1.0f;
    *max = -1.0f;
    if (muscle < 0 || muscle >= int32_t(kMuscleCount))
        return;
    const int32_t bone = BoneFromMuscle(uint32_t(muscle));
    const Skeleton* skeleton = human.m_Skeleton.Get();
    // The map entry goes in without a check for -1, so an unmapped bone's empty range depends on
    // NodeAxes giving null for it.
    const Axes* axes = skeleton != nullptr ? NodeAxes(*skeleton, human.m_HumanBoneIndex[bone]) : nullptr;
    if (axes == nullptr)
        return;
    // Selects x, y or z of the limits; muscle 39, for one, reads the z pair.
    const int32_t component = MuscleComponent(uint32_t(muscle));
    const float lower[3] = {axes->m_Limit.m_Min.x, axes->m_Limit.m_Min.y, axes->m_Limit.m_Min.z};
    const float upper[3] = {axes->m_Limit.m_Max.x, axes->m_Limit.m_Max.y, axes->m_Limit.m_Max.z};
    *min = lower[component];
    *max = upper[component];
}

float4 HumanGetAxesRotation(const Human& human, int32_t node, const float4& q)
{
    return Normalize(Mul(q, PostRotation(human, node)));
}

// The conjugate undoes HumanGetAxesRotation, because (q * p) * conj(p) = q for a unit p.
float4 HumanGetBoneRotation(const Human& human, int32_t node, const float4& q)
{
    return Normalize(Mul(q, Conj(PostRotation(human, node))));
}

void HumanApplyBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose, int32_t bone)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t node = MappedNode(human, localPose, bone);
    if (skeleton == nullptr || node < 0)
        return;
    float values[3];
    for (uint32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = MuscleFromBoneDoF(uint32_t(bone), axis);
        // An axis that has no muscle goes in as 0, which keeps the triple defined for such bones.
        values[axis] = muscle >= 0 ? pose.m_DoFArray[muscle] : 0.0f;
    }
    NodeDoFToRotation(*skeleton, localPose, Make(values[0], values[1], values[2], 0.0f), node);
}

void HumanApplyMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    // Starts at 1, so the node of bone 0 keeps what localPose already holds.
    for (int32_t bone = 1; bone < int32_t(kHumanBoneCount); ++bone)
        HumanApplyBoneMuscles(human, pose, localPose, bone);
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandApplyMuscles(human.m_LeftHand->m_HandBoneIndex, *skeleton, pose.m_LeftHandPose, localPose);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandApplyMuscles(human.m_RightHand->m_HandBoneIndex, *skeleton, pose.m_RightHandPose, localPose);
}

void HumanReadBoneMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose, int32_t bone)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t node = MappedNode(human, localPose, bone);
    if (skeleton == nullptr || node < 0)
        return;
    const float4 v = NodeRotationToDoF(*skeleton, localPose, node);
    const float values[3] = {v.x, v.y, v.z};
    for (uint32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = MuscleFromBoneDoF(uint32_t(bone), axis);
        // Muscles of skipped bones are not written and keep their incoming values, so a caller
        // that wants zeros there has to clear the pose first.
        if (muscle >= 0)
            pose.m_DoFArray[muscle] = values[axis];
    }
}

void HumanReadMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    for (int32_t bone = 1; bone < int32_t(kHumanBoneCount); ++bone)
        HumanReadBoneMuscles(human, localPose, pose, bone);
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandReadMuscles(human.m_LeftHand->m_HandBoneIndex, *skeleton, localPose, pose.m_LeftHandPose, 0.0f);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandReadMuscles(human.m_RightHand->m_HandBoneIndex, *skeleton, localPose, pose.m_RightHandPose, 0.0f);
}

void HumanFoldMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    const int32_t* map = human.m_HumanBoneIndex;
    if (map[kNeck] < 0)
        FoldTriple(pose, 12, 9, 1.0f);
    // Half of the upper chest's bend goes to the chest; the other half is dropped.
    if (map[kUpperChest] < 0)
        FoldTriple(pose, 3, 6, 0.5f);
    // Has to follow the upper chest: with both bones absent, the half just added to muscles 3 to 5
    // moves on to the spine here. In the other order it would stay on the absent chest.
    if (map[kChest] < 0)
        FoldTriple(pose, 0, 3, 1.0f);
    if (map[kLeftShoulder] < 0)
        FoldShoulder(pose, 37, 39);
    if (map[kRightShoulder] < 0)
        FoldShoulder(pose, 46, 48);
}

float4 HumanGetGoalHintPosition(const Human& human, const SkeletonPose& globalPose, int32_t goal)
{
    const HumanGoalChain& chain = GetGoalChain(uint32_t(goal));
    const int32_t middle = MappedNode(human, globalPose, chain.m_Middle);
    // A zero vector stands for a missing middle joint, which the caller cannot tell from a joint
    // at the origin.
    if (middle < 0)
        return Make(0.0f, 0.0f, 0.0f, 0.0f);
    // For a hand goal this is the elbow, returned as it is.
    const float4 knee = Point(globalPose.m_X[middle].t);
    if (goal == kLeftHandGoal || goal == kRightHandGoal)
        return knee;
    const int32_t end = MappedNode(human, globalPose, chain.m_End);
    if (end < 0)
        return knee;
    // y below is the second column of this rotation's matrix, the foot's y axis in its axes frame.
    // Stepping against it moves the hint forward of the knee.
    const float4 q = HumanGetAxesRotation(human, end, globalPose.m_X[end].q);
    const float4 y = Make(2.0f * (q.x * q.y - q.w * q.z), 2.0f * (q.w * q.w + q.y * q.y) - 1.0f, 2.0f * (q.y * q.z + q.w * q.x), 0.0f);
    return Sub(knee, Scale(y, 0.25f * human.m_Scale));
}
