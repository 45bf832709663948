// HumanPoseHandler: reads a humanoid's pose from its transforms as a human pose (body position,
// body rotation and 95 muscles: 55 body, 20 left hand, 20 right hand) and writes such a pose back
// onto them, without an Animator. The native half of the managed "HumanPoseHandler", which owns
// it; main thread only.
#pragma once

#include "Modules/Animation/animator/Animator.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Avatar;
class Transform;
struct AvatarConstant;
struct SkeletonPose;
struct SkeletonTransformBindings;

class HumanPoseHandler
{
public:
    // 55 body degrees of freedom, then 20 for each hand.
    static constexpr uint32_t kMuscleCount = 95;

    // Null for an avatar that is no valid humanoid (or without memory). Destroy frees it.
    static HumanPoseHandler* Create(Avatar& avatar, Transform& root);
    static void Destroy(HumanPoseHandler* handler);
    // Whether the pointer is a handler Create made and Destroy has not freed: the scripting side
    // holds it in managed memory, where a stale or forged value must never be followed.
    static bool IsLive(const HumanPoseHandler* handler);

    virtual ~HumanPoseHandler();

    // False, with nothing written, for a muscle array shorter than kMuscleCount, or when the
    // avatar or the root is gone or the avatar was rebuilt since the handler was made.
    bool GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles, uint32_t muscleCount);
    bool SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles, uint32_t muscleCount);

private:
    HumanPoseHandler(Avatar& avatar, Transform& root);
    bool IsComplete() const;
    // The root while the avatar and its constant are still those the handler was made for.
    Transform* ResolveRoot() const;
    // The avatar pose from its default, the bound transforms and the root's world transform.
    void ReadAvatarPose(Transform& root);

    AnimationRuntimeAllocator m_Allocator;
    const AvatarConstant* m_AvatarConstant;
    PPtr<Avatar> m_Avatar;
    PPtr<Transform> m_Root;
    SkeletonTransformBindings* m_SkeletonBinding = nullptr;
    SkeletonPose* m_AvatarPose = nullptr;
    SkeletonPose* m_AvatarGlobalPose = nullptr;
    SkeletonPose* m_HumanSkeletonPose = nullptr;
    SkeletonPose* m_WorkPoses[4] = {};
};
