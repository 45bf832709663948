// The body, IK goal, hint and look-at accessors of a humanoid Animator. They read and write the
// IK pose of the avatar output: the pose the IK callbacks see between the human pose job and the
// IK job, whose goals and look-at the IK step solves. Every accessor answers neutrally on an
// unbound or non-human Animator, and ignores goal indices outside 0 to 3.
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/bindings/SkeletonTransformBindings.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/HumanPose.h"


namespace
{
// Half the square root of two, the sine and cosine of 45 degrees: a quaternion with two such
// components has length 1.
constexpr float kHalfSqrt2 = 0.70710678f;
// The goals' rotation offsets: feet, then the two hands.
const Quaternionf kGoalRotationOffsets[4] = {
    Quaternionf(0.5f, -0.5f, 0.5f, 0.5f),
    Quaternionf(0.5f, -0.5f, 0.5f, 0.5f),
    Quaternionf(kHalfSqrt2, 0.0f, kHalfSqrt2, 0.0f),
    Quaternionf(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2),
};

Vector3f ToVector(const float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The fourth lane has no counterpart in Vector3f and is set to 0.
float3 ToFloat3(const Vector3f& v)
{
    return float3{v.x, v.y, v.z, 0.0f};
}

Quaternionf ToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

float4 ToFloat4(const Quaternionf& q)
{
    return float4{q.x, q.y, q.z, q.w};
}
}

// A goal outside the table gives the identity, so a caller can multiply by the result without a
// check.
Quaternionf AnimatorGoalRotationOffset(int32_t goal)
{
    return Animator::GoalIndexValid(goal) ? kGoalRotationOffsets[goal] : Quaternionf(0, 0, 0, 1);
}

// The gate for the pose accessors below. On null, getters return their neutral value and setters
// do nothing, so callers get no sign that a write was dropped.
HumanPose* Animator::AccessibleHumanPose() const
{
    if (!IsBodyAccessible() || m_AvatarData.avatarOutput == nullptr)
        return nullptr;
    return m_AvatarData.avatarOutput->m_HumanPoseIK;
}

// The index is checked before the pose is asked for, so m_GoalArray is not reached with a bad one.
// The pointer leads into the live IK pose, and writing through it changes what the IK job reads.
HumanGoal* Animator::AccessibleGoal(int32_t goal) const
{
    HumanPose* pose = GoalIndexValid(goal) ? AccessibleHumanPose() : nullptr;
    return pose != nullptr ? &pose->m_GoalArray[goal] : nullptr;
}

Quaternionf Animator::GetTargetRotation() const
{
    if (m_AvatarData.initialized && m_AvatarData.avatarInput != nullptr)
    {
        const int32_t target = m_AvatarData.avatarInput->m_TargetIndex;
        // Targets 2 to 5 are the goals 0 to 3, so target 4 uses offset 2, the first hand. Other
        // targets have no offset and return the rotation as it is.
        if (target >= 2 && target <= 5)
            return m_TargetRotation * kGoalRotationOffsets[target - 2];
    }
    return m_TargetRotation;
}

Vector3f Animator::GetBodyPosition() const
{
    const HumanPose* pose = AccessibleHumanPose();
    return pose != nullptr ? ToVector(pose->m_RootX.t) : Vector3f(0, 0, 0);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (HumanPose* pose = AccessibleHumanPose())
        pose->m_RootX.t = ToFloat3(position);
}

Quaternionf Animator::GetBodyRotation() const
{
    const HumanPose* pose = AccessibleHumanPose();
    // Normalized on reading, because SetBodyRotation stores the quaternion as given.
    return pose != nullptr ? NormalizedRotationOrIdentity(pose->m_RootX.q) : Quaternionf(0, 0, 0, 1);
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (HumanPose* pose = AccessibleHumanPose())
        pose->m_RootX.q = ToFloat4(rotation);
}

Vector3f Animator::GetGoalPosition(int32_t goal) const
{
    const HumanGoal* entry = AccessibleGoal(goal);
    return entry != nullptr ? ToVector(entry->m_X.t) : Vector3f(0, 0, 0);
}

void Animator::SetGoalPosition(int32_t goal, const Vector3f& position)
{
    if (HumanGoal* entry = AccessibleGoal(goal))
        entry->m_X.t = ToFloat3(position);
}

Quaternionf Animator::GetGoalRotation(int32_t goal) const
{
    const HumanGoal* entry = AccessibleGoal(goal);
    // The pose holds the rotation without the goal's offset. It is multiplied on the right here,
    // and SetGoalRotation takes it off on the same side.
    return entry != nullptr ? NormalizedRotationOrIdentity(ToFloat4(ToQuaternion(entry->m_X.q) * kGoalRotationOffsets[goal])) : Quaternionf(0, 0, 0, 1);
}

// Works because (r * conj(o)) * o = r when o has length 1, as the offsets do: 4 * 0.25 = 1 for the
// feet and 2 * 0.5 = 1 for the hands. An offset of another length would break the round trip.
void Animator::SetGoalRotation(int32_t goal, const Quaternionf& rotation)
{
    // Stored without the offset, so that reading it back gives the rotation given.
    if (HumanGoal* entry = AccessibleGoal(goal))
        entry->m_X.q = ToFloat4(NormalizedRotationOrIdentity(ToFloat4(rotation * Conjugate(kGoalRotationOffsets[goal]))));
}

// The weights share this one guarded access; the member pointer says which float of the goal is
// meant.
float Animator::GetGoalScalar(int32_t goal, float HumanGoal::*field) const
{
    const HumanGoal* entry = AccessibleGoal(goal);
    return entry != nullptr ? entry->*field : 0.0f;
}

// The value is stored as given, without a clamp to 0 to 1.
void Animator::SetGoalScalar(int32_t goal, float HumanGoal::*field, float value)
{
    if (HumanGoal* entry = AccessibleGoal(goal))
        entry->*field = value;
}

float Animator::GetGoalWeightPosition(int32_t goal) const { return GetGoalScalar(goal, &HumanGoal::m_WeightT); }
void Animator::SetGoalWeightPosition(int32_t goal, float weight) { SetGoalScalar(goal, &HumanGoal::m_WeightT, weight); }
float Animator::GetGoalWeightRotation(int32_t goal) const { return GetGoalScalar(goal, &HumanGoal::m_WeightR); }
void Animator::SetGoalWeightRotation(int32_t goal, float weight) { SetGoalScalar(goal, &HumanGoal::m_WeightR, weight); }
// A hint lives in the same entry as its goal, so it uses the same index from 0 to 3.
float Animator::GetHintWeightPosition(int32_t goal) const { return GetGoalScalar(goal, &HumanGoal::m_HintWeightT); }
void Animator::SetHintWeightPosition(int32_t goal, float weight) { SetGoalScalar(goal, &HumanGoal::m_HintWeightT, weight); }

Vector3f Animator::GetHintPosition(int32_t goal) const
{
    const HumanGoal* entry = AccessibleGoal(goal);
    return entry != nullptr ? ToVector(entry->m_HintT) : Vector3f(0, 0, 0);
}

void Animator::SetHintPosition(int32_t goal, const Vector3f& position)
{
    if (HumanGoal* entry = AccessibleGoal(goal))
        entry->m_HintT = ToFloat3(position);
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = AccessibleHumanPose())
        pose->m_LookAtPosition = ToFloat3(position);
}

void Animator::SetLookAtWeightComponent(int32_t component, float weight)
{
    HumanPose* pose = AccessibleHumanPose();
    if (pose == nullptr)
        return;
    // The four weights share one vector: clamp in x, body in y, head in z, eyes in w.
    // GetLookAtWeights returns them in that order, so both must change together. An unknown
    // component is ignored.
    switch (component)
    {
        case kLookAtClamp: pose->m_LookAtWeight.x = weight; break;
        case kLookAtBody: pose->m_LookAtWeight.y = weight; break;
        case kLookAtHead: pose->m_LookAtWeight.z = weight; break;
        case kLookAtEyes: pose->m_LookAtWeight.w = weight; break;
        default: break;
    }
}

Vector4f Animator::GetLookAtWeights() const
{
    const HumanPose* pose = AccessibleHumanPose();
    return pose != nullptr ? Vector4f(pose->m_LookAtWeight.x, pose->m_LookAtWeight.y, pose->m_LookAtWeight.z, pose->m_LookAtWeight.w) : Vector4f(0, 0, 0, 0);
}

// Asks only for a bound Animator, not for a human one; an unbound one answers false.
bool Animator::GetLayersAffectMassCenter() const
{
    return m_AvatarData.initialized && m_AvatarData.avatarInput->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool affect)
{
    if (m_AvatarData.initialized)
        m_AvatarData.avatarInput->m_LayersAffectMassCenter = affect;
}

// Goes from the human bone to a node of the human skeleton, and from there through the index array
// to a node of the avatar's skeleton. Returns -1 when a step has no answer. Callers must also
// expect a negative entry from the array itself, and they test for node < 0.
int32_t Animator::HumanBoneAvatarNode(int32_t humanBone) const
{
    const AnimatorAvatarData& data = m_AvatarData;
    Avatar* avatar = GetAvatar();
    if (!data.initialized || avatar == nullptr || !avatar->IsHuman() || data.avatarConstant == nullptr)
        return -1;
    const int32_t humanNode = avatar->HumanBoneToSkeletonNode(humanBone);
    const AvatarConstant& constant = *data.avatarConstant;
    // The sign is tested before the cast, since a negative node would turn into a huge unsigned
    // number.
    if (humanNode < 0 || constant.m_HumanSkeletonIndexArray.IsNull() || uint32_t(humanNode) >= constant.m_HumanSkeletonIndexCount)
        return -1;
    return constant.m_HumanSkeletonIndexArray.Get()[humanNode];
}

Transform* Animator::GetBoneTransform(int32_t humanBone) const
{
    const int32_t node = HumanBoneAvatarNode(humanBone);
    const SkeletonTransformBindings* bindings = m_AvatarData.skeletonBindings;
    if (node < 0 || bindings == nullptr)
        return nullptr;
    // With a transform hierarchy the node is a direct index into nodeTransforms. Without one only
    // the exposed transforms exist, so they are searched for the node, and a bone that was not
    // exposed gives null.
    if (m_HasTransformHierarchy)
        return uint32_t(node) < bindings->nodeCount ? bindings->nodeTransforms[node] : nullptr;
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposedTransforms[i].skeletonNode == node)
            return bindings->exposedTransforms[i].transform;
    return nullptr;
}

// Writes into the avatar workspace and not to a Transform, so GetBoneTransform's object does not
// change through this call itself.
void Animator::SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation)
{
    const int32_t node = HumanBoneAvatarNode(humanBone);
    if (node < 0 || m_AvatarData.avatarWorkspace == nullptr)
        return;
    SetAvatarBoneRotation(*m_AvatarData.avatarWorkspace, uint32_t(humanBone), node, float4{rotation.x, rotation.y, rotation.z, rotation.w});
}

bool Animator::IsBoneTransform(const Transform* transform) const
{
    const SkeletonTransformBindings* bindings = m_AvatarData.skeletonBindings;
    if (!m_AvatarData.initialized || transform == nullptr || bindings == nullptr)
        return false;
    if (!m_HasTransformHierarchy)
    {
        // An exposed transform counts only if it stands for a skeleton node; entries with a
        // negative node do not.
        for (uint32_t i = 0; i < bindings->exposedCount; ++i)
            if (bindings->exposedTransforms[i].transform == transform && bindings->exposedTransforms[i].skeletonNode >= 0)
                return true;
        return false;
    }
    // Any node of the skeleton is accepted here, not just those a human bone maps to.
    for (uint32_t i = 0; i < bindings->nodeCount; ++i)
        if (bindings->nodeTransforms[i] == transform)
            return true;
    return false;
}
