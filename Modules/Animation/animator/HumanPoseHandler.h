// A humanoid's pose read from and written to its transforms without an Animator: the body position,
// body rotation and 95 muscles (55 body, 20 left hand, 20 right hand) of a human avatar, over the
// hierarchy under a root transform. Scripts own one through their HumanPoseHandler object.
//
// The avatar and the root are held by reference and looked up on every call: a handler whose
// avatar or root is gone, or whose avatar was given another constant, answers false and touches
// nothing. Live handlers are listed, so that a pointer a script hands back is used only while it
// names one.
#pragma once

#include "Modules/Animation/runtime/HumanTables.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstdint>

class Avatar;
class Transform;
struct AvatarConstant;
struct SkeletonPose;
struct SkeletonTransformBindings;

inline constexpr uint32_t kHumanPoseMuscleCount = kMuscleCount + 2 * kHandDoFCount;
static_assert(kHumanPoseMuscleCount == 95, "55 body and 2 x 20 finger muscles");

class HumanPoseHandler
{
public:
    // Builds the bindings and poses when the avatar is human and both are given; otherwise the
    // handler stays empty and its pose calls answer false.
    HumanPoseHandler(Avatar* avatar, Transform* root);
    virtual ~HumanPoseHandler();
    HumanPoseHandler(const HumanPoseHandler&) = delete;
    HumanPoseHandler& operator=(const HumanPoseHandler&) = delete;

    // muscles holds kHumanPoseMuscleCount floats. False when the avatar or the root is gone.
    bool GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles);
    bool SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles);

    bool IsBuilt() const { return m_SkeletonBinding != nullptr; }

    // Whether the pointer names a handler that exists now.
    static bool IsLive(const HumanPoseHandler* handler);

private:
    // The avatar's constant and root while they are the ones the handler was built for.
    bool Resolve(const AvatarConstant*& constant, Transform*& root) const;

    MemLabelAllocatorAdapter m_Allocator;
    const AvatarConstant* m_AvatarConstant = nullptr;
    PPtr<Avatar> m_Avatar;
    PPtr<Transform> m_Root;
    SkeletonTransformBindings* m_SkeletonBinding = nullptr;
    SkeletonPose* m_AvatarPose = nullptr;
    SkeletonPose* m_AvatarGlobalPose = nullptr;
    // The human skeleton pose and the four work poses of the conversions.
    SkeletonPose* m_HumanPoses[5] = {};
    HumanPoseHandler* m_PreviousLive = nullptr;
    HumanPoseHandler* m_NextLive = nullptr;
};
