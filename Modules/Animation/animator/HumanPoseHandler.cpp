// The human pose handler.
#include "Modules/Animation/animator/HumanPoseHandler.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/bindings/SkeletonTransformBindings.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/AvatarSteps.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/HumanTables.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cmath>

// Inside the handler's members the unqualified name is the handler's 95: the body's count goes
// by its own name there.
static constexpr uint32_t kBodyMuscleCount = kMuscleCount;
static_assert(HumanPoseHandler::kMuscleCount == kBodyMuscleCount + 2 * kHandDoFCount, "the body's muscles, then each hand's");

namespace
{
// The handlers alive, for the scripting side's checks (main thread only, a handful at a time).
dynamic_array<const HumanPoseHandler*>& LiveHandlers()
{
    static dynamic_array<const HumanPoseHandler*> s_Live(kMemAnimation);
    return s_Live;
}

xform WorldTransform(const Transform& transform)
{
    const Vector3f p = transform.GetPosition();
    const Quaternionf q = transform.GetRotation();
    const Vector3f s = transform.GetLossyScale();
    xform x;
    x.t = float3{p.x, p.y, p.z, 0.0f};
    x.q = float4{q.x, q.y, q.z, q.w};
    x.s = float3{s.x, s.y, s.z, 1.0f};
    return x;
}

bool IsUsableHuman(const AvatarConstant* constant)
{
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull() || constant->m_Human.IsNull() || constant->m_HumanSkeletonIndexCount == 0
        || constant->m_HumanSkeletonIndexArray.IsNull())
        return false;
    const Human& human = *constant->m_Human;
    if (human.m_Skeleton.IsNull() || human.m_Skeleton->m_Count == 0 || constant->m_HumanSkeletonIndexCount < human.m_Skeleton->m_Count)
        return false;
    const int32_t rootNode = constant->m_HumanSkeletonIndexArray[0];
    return rootNode >= 0 && uint32_t(rootNode) < constant->m_AvatarSkeleton->m_Count;
}
} // namespace

HumanPoseHandler* HumanPoseHandler::Create(Avatar& avatar, Transform& root)
{
    if (!avatar.IsHuman() || !IsUsableHuman(avatar.GetAsset()))
        return nullptr;
    HumanPoseHandler* handler = KAVRI_NEW(HumanPoseHandler, kMemAnimation)(avatar, root);
    if (!handler->IsComplete())
    {
        KAVRI_DELETE(handler, kMemAnimation);
        return nullptr;
    }
    LiveHandlers().push_back(handler);
    return handler;
}

void HumanPoseHandler::Destroy(HumanPoseHandler* handler)
{
    if (handler == nullptr)
        return;
    dynamic_array<const HumanPoseHandler*>& live = LiveHandlers();
    live.erase(std::remove(live.begin(), live.end(), handler), live.end());
    KAVRI_DELETE(handler, kMemAnimation);
}

bool HumanPoseHandler::IsLive(const HumanPoseHandler* handler)
{
    if (handler == nullptr)
        return false;
    const dynamic_array<const HumanPoseHandler*>& live = LiveHandlers();
    return std::find(live.begin(), live.end(), handler) != live.end();
}

HumanPoseHandler::HumanPoseHandler(Avatar& avatar, Transform& root)
    : m_Allocator(kMemAnimation), m_AvatarConstant(avatar.GetAsset()), m_Avatar(avatar.GetInstanceID()), m_Root(root.GetInstanceID())
{
    const Skeleton& avatarSkeleton = *m_AvatarConstant->m_AvatarSkeleton;
    const Skeleton& humanSkeleton = *m_AvatarConstant->m_Human->m_Skeleton;
    m_SkeletonBinding = CreateSkeletonTransformBindings(root, *m_AvatarConstant, m_Allocator);
    m_AvatarPose = AllocateSkeletonPose(avatarSkeleton, m_Allocator);
    m_AvatarGlobalPose = AllocateSkeletonPose(avatarSkeleton, m_Allocator);
    m_HumanSkeletonPose = AllocateSkeletonPose(humanSkeleton, m_Allocator);
    for (SkeletonPose*& pose : m_WorkPoses)
        pose = AllocateSkeletonPose(humanSkeleton, m_Allocator);
}

HumanPoseHandler::~HumanPoseHandler()
{
    DestroySkeletonTransformBindings(m_SkeletonBinding, m_Allocator);
    FreeSkeletonPose(m_AvatarPose, m_Allocator);
    FreeSkeletonPose(m_AvatarGlobalPose, m_Allocator);
    FreeSkeletonPose(m_HumanSkeletonPose, m_Allocator);
    for (SkeletonPose* pose : m_WorkPoses)
        FreeSkeletonPose(pose, m_Allocator);
}

bool HumanPoseHandler::IsComplete() const
{
    if (m_SkeletonBinding == nullptr || m_AvatarPose == nullptr || m_AvatarGlobalPose == nullptr || m_HumanSkeletonPose == nullptr)
        return false;
    for (const SkeletonPose* pose : m_WorkPoses)
        if (pose == nullptr)
            return false;
    return true;
}

Transform* HumanPoseHandler::ResolveRoot() const
{
    const Avatar* avatar = m_Avatar.Get();
    if (avatar == nullptr || avatar->GetAsset() != m_AvatarConstant)
        return nullptr;
    return m_Root.Get();
}

void HumanPoseHandler::ReadAvatarPose(Transform& root)
{
    if (!m_AvatarConstant->m_AvatarSkeletonPose.IsNull())
        PoseCopy(*m_AvatarConstant->m_AvatarSkeletonPose, *m_AvatarPose);
    ReadSkeletonPose(*m_SkeletonBinding, *m_AvatarPose);
    // The body is placed in world space, whatever lies above the root.
    m_AvatarPose->m_X[0] = WorldTransform(root);
}

bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles, uint32_t muscleCount)
{
    Transform* root = ResolveRoot();
    if (muscles == nullptr || muscleCount < kMuscleCount || root == nullptr)
        return false;
    const AvatarConstant& constant = *m_AvatarConstant;
    const Human& human = *constant.m_Human;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    const uint32_t humanNodes = human.m_Skeleton->m_Count;
    const int32_t* humanToAvatar = constant.m_HumanSkeletonIndexArray.Get();
    const int32_t rootNode = humanToAvatar[0];

    ReadAvatarPose(*root);
    PoseLocalToGlobalChain(avatarSkeleton, *m_AvatarPose, *m_AvatarGlobalPose, rootNode, 0);
    // The human skeleton's nodes take their avatar nodes' local transforms; its first node carries
    // the global transform of the avatar node above the hips.
    SkeletonPose& humanPose = *m_HumanSkeletonPose;
    for (uint32_t i = 0; i < humanNodes && i < humanPose.m_Count; ++i)
    {
        const int32_t node = humanToAvatar[i];
        if (node >= 0 && uint32_t(node) < m_AvatarPose->m_Count)
            humanPose.m_X[i] = m_AvatarPose->m_X[node];
    }
    humanPose.m_X[0] = m_AvatarGlobalPose->m_X[rootNode];

    HumanPose pose;
    pose.Reset();
    HumanPoseFromSkeletonPose(human, humanPose, pose, *m_WorkPoses[0], *m_WorkPoses[1], *m_WorkPoses[2], *m_WorkPoses[3], nullptr);
    const xform& body = pose.m_RootX;
    bodyPosition = Vector3f(body.t.x, body.t.y, body.t.z);
    const float lengthSquared = body.q.x * body.q.x + body.q.y * body.q.y + body.q.z * body.q.z + body.q.w * body.q.w;
    if (lengthSquared > 1e-30f)
    {
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        bodyRotation = Quaternionf(body.q.x * inverse, body.q.y * inverse, body.q.z * inverse, body.q.w * inverse);
    }
    else
        bodyRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    std::copy(pose.m_DoFArray, pose.m_DoFArray + kBodyMuscleCount, muscles);
    std::copy(pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + kHandDoFCount, muscles + kBodyMuscleCount);
    std::copy(pose.m_RightHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray + kHandDoFCount, muscles + kBodyMuscleCount + kHandDoFCount);
    return true;
}

bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles, uint32_t muscleCount)
{
    Transform* root = ResolveRoot();
    if (muscles == nullptr || muscleCount < kMuscleCount || root == nullptr)
        return false;
    const AvatarConstant& constant = *m_AvatarConstant;
    const Human& human = *constant.m_Human;
    const int32_t rootNode = constant.m_HumanSkeletonIndexArray[0];
    const xform reference = WorldTransform(*root);

    HumanPose pose, work;
    pose.Reset();
    work.Reset();
    pose.m_RootX.t = float3{bodyPosition.x, bodyPosition.y, bodyPosition.z, 0.0f};
    pose.m_RootX.q = float4{bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w};
    std::copy(muscles, muscles + kBodyMuscleCount, pose.m_DoFArray);
    std::copy(muscles + kBodyMuscleCount, muscles + kBodyMuscleCount + kHandDoFCount, pose.m_LeftHandPose.m_DoFArray);
    std::copy(muscles + kBodyMuscleCount + kHandDoFCount, muscles + kMuscleCount, pose.m_RightHandPose.m_DoFArray);
    SkeletonPoseFromHumanPose(human, pose, nullptr, reference, work, *m_HumanSkeletonPose, *m_WorkPoses[0]);

    // Back onto the avatar skeleton, the avatar's root at the reference, as the Animator's pose
    // step places the body.
    ReadAvatarPose(*root);
    SkeletonPose& body = *m_WorkPoses[1];
    PoseCopy(*m_HumanSkeletonPose, body);
    PlaceBodyOnAvatarPose(constant, rootNode, body, *m_AvatarPose);
    WriteSkeletonPose(*m_SkeletonBinding, *m_AvatarPose, true, 0);
    root->QueueChanges();
    return true;
}
