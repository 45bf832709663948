/*
 * Converts between the transforms under a root and a body position, body rotation and muscle
 * array, in both directions. The constructor allocates the working poses and then the bindings;
 * each pose call first goes through Resolve, which refuses an unbuilt handler or a changed avatar.
 * Reading runs from transforms to avatar pose, human skeleton pose and muscles, and writing runs
 * the same path backwards. Both directions overwrite the same member poses, so calls on one
 * handler must not overlap. The mutex guards the list of live handlers and not those poses.
 */
#include "Modules/Animation/animator/HumanPoseHandler.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/bindings/SkeletonTransformBindings.h"
#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <cstring>

namespace
{
// The handlers that exist now, linked through themselves so that the list allocates nothing and
// outlives no memory manager; scripts create few, so a walk serves.
HumanPoseHandler* s_FirstLive = nullptr;
// A script's handler may be disposed by the collector's finaliser thread while the main thread
// makes or checks others.
Mutex s_LiveMutex;

// Looks the object up by instance ID on each call and checks its type before the cast, so an
// object that is gone or of another type gives null.
template<class T>
T* Resolved(const PPtr<T>& pointer)
{
    Object* object = FindOrLoadPPtrTarget(pointer.GetInstanceID());
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// Null when the constant has no human part, which the constructor takes as a reason to stay empty.
const Human* HumanOf(const AvatarConstant& constant)
{
    return constant.m_Human.IsNull() ? nullptr : constant.m_Human.Get();
}

// The fourth components are fixed: 0 for translation, 1 for scale.
xform WorldXform(const Transform& transform)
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
}

HumanPoseHandler::HumanPoseHandler(Avatar* avatar, Transform* root)
    : m_Allocator(kMemAnimation)
{
    {
        // Linking comes before any early return because the destructor unlinks unconditionally: an
        // unlisted handler has no predecessor and would reset the list head to null. A listed
        // handler may therefore still be empty.
        Mutex::AutoLock lock(s_LiveMutex);
        m_NextLive = s_FirstLive;
        if (s_FirstLive != nullptr)
            s_FirstLive->m_PreviousLive = this;
        s_FirstLive = this;
    }
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    const Human* human = constant != nullptr ? HumanOf(*constant) : nullptr;
    // Returning here leaves the bindings null, the state Resolve refuses. The index count must not
    // be zero because the pose calls read element 0 of the index array without checking.
    if (root == nullptr || human == nullptr || human->m_Skeleton.IsNull() || constant->m_AvatarSkeleton.IsNull() || constant->m_HumanSkeletonIndexCount == 0)
        return;
    // Kept as a raw pointer for comparison with the avatar's current constant; Resolve follows it
    // only after the two match.
    m_AvatarConstant = constant;
    m_Avatar = PPtr<Avatar>(avatar->GetInstanceID());
    m_Root = PPtr<Transform>(root->GetInstanceID());
    const Skeleton& avatarSkeleton = *constant->m_AvatarSkeleton;
    m_AvatarPose = AllocateSkeletonPose(avatarSkeleton, m_Allocator);
    m_AvatarGlobalPose = AllocateSkeletonPose(avatarSkeleton, m_Allocator);
    bool complete = m_AvatarPose != nullptr && m_AvatarGlobalPose != nullptr;
    for (SkeletonPose*& pose : m_HumanPoses)
    {
        pose = AllocateSkeletonPose(*human->m_Skeleton, m_Allocator);
        complete = complete && pose != nullptr;
    }
    if (complete && !constant->m_AvatarSkeletonPose.IsNull())
        PoseCopy(*constant->m_AvatarSkeletonPose, *m_AvatarPose);
    // Built last: the bindings are what marks a handler that can work.
    if (complete)
        m_SkeletonBinding = CreateSkeletonTransformBindings(*root, *constant, m_Allocator);
}

HumanPoseHandler::~HumanPoseHandler()
{
    {
        // Unlinks before anything is freed, so IsLive stops accepting the handler while its
        // members are still whole. Without a predecessor this handler is the head, and the head
        // moves on.
        Mutex::AutoLock lock(s_LiveMutex);
        if (m_PreviousLive != nullptr)
            m_PreviousLive->m_NextLive = m_NextLive;
        else
            s_FirstLive = m_NextLive;
        if (m_NextLive != nullptr)
            m_NextLive->m_PreviousLive = m_PreviousLive;
    }
    if (m_SkeletonBinding != nullptr)
        DestroySkeletonTransformBindings(m_SkeletonBinding, m_Allocator);
    // A handler that stayed empty passes null pointers here, and one whose allocation partly
    // failed passes a mix.
    FreeSkeletonPose(m_AvatarPose, m_Allocator);
    FreeSkeletonPose(m_AvatarGlobalPose, m_Allocator);
    for (SkeletonPose* pose : m_HumanPoses)
        FreeSkeletonPose(pose, m_Allocator);
}

// Compares addresses and never follows the pointer passed in, so it may name a handler already
// destroyed. Null gives false.
bool HumanPoseHandler::IsLive(const HumanPoseHandler* handler)
{
    Mutex::AutoLock lock(s_LiveMutex);
    for (const HumanPoseHandler* live = s_FirstLive; live != nullptr; live = live->m_NextLive)
    {
        if (live == handler)
            return handler != nullptr;
    }
    return false;
}

// The output arguments are meaningful only when the result is true; root may already be
// overwritten on a false one.
bool HumanPoseHandler::Resolve(const AvatarConstant*& constant, Transform*& root) const
{
    if (m_SkeletonBinding == nullptr)
        return false;
    const Avatar* avatar = Resolved(m_Avatar);
    root = Resolved(m_Root);
    // A new constant on the avatar may have another skeleton than the poses were made for.
    if (avatar == nullptr || root == nullptr || avatar->GetAsset() != m_AvatarConstant)
        return false;
    constant = m_AvatarConstant;
    // The conversions index these poses by skeleton node, so the counts must agree. The first
    // human pose stands for all five, which were allocated from the same skeleton.
    return constant->m_AvatarSkeleton->m_Count == m_AvatarPose->m_Count && HumanOf(*constant)->m_Skeleton->m_Count == m_HumanPoses[0]->m_Count;
}

// Every failure returns before the outputs are written, so on false the caller's values are
// unchanged.
bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles)
{
    const AvatarConstant* constant = nullptr;
    Transform* root = nullptr;
    if (muscles == nullptr || !Resolve(constant, root))
        return false;
    const Human& human = *HumanOf(*constant);
    const Skeleton& avatarSkeleton = *constant->m_AvatarSkeleton;
    SkeletonPose& humanPose = *m_HumanPoses[0];
    // Entry i is the avatar node for human node i. With entries 3, 4, -1, human node 0 takes the
    // global transform of avatar node 3, node 1 the local transform of node 4, and node 2 is
    // skipped.
    const int32_t* humanNodes = constant->m_HumanSkeletonIndexArray.Get();
    const int32_t rootNode = humanNodes[0];
    if (rootNode < 0 || uint32_t(rootNode) >= m_AvatarPose->m_Count)
        return false;

    ReadSkeletonPose(*m_SkeletonBinding, *m_AvatarPose);
    // The root stands where it is in the world, as the write side takes it.
    m_AvatarPose->m_X[0] = WorldXform(*root);
    PoseCopy(*m_AvatarPose, *m_AvatarGlobalPose);
    // Only the chain from rootNode up to node 0 is converted, as rootNode is the one global value
    // read below.
    PoseLocalToGlobalChain(avatarSkeleton, *m_AvatarPose, *m_AvatarGlobalPose, rootNode, 0);
    const uint32_t humanCount = std::min(constant->m_HumanSkeletonIndexCount, humanPose.m_Count);
    for (uint32_t i = 1; i < humanCount; ++i)
    {
        if (humanNodes[i] >= 0 && uint32_t(humanNodes[i]) < m_AvatarPose->m_Count)
            humanPose.m_X[i] = m_AvatarPose->m_X[humanNodes[i]];
    }
    // The human root takes the global transform while its descendants stay local, which puts the
    // body position in world space. That is why the loop starts at 1.
    humanPose.m_X[0] = m_AvatarGlobalPose->m_X[rootNode];

    HumanPose pose;
    pose.Reset();
    HumanPoseFromSkeletonPose(human, humanPose, pose, *m_HumanPoses[1], *m_HumanPoses[2], *m_HumanPoses[3], *m_HumanPoses[4], nullptr);

    bodyPosition = Vector3f(pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z);
    const float4& q = pose.m_RootX.q;
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A quaternion of almost no length has no direction to normalise, so identity is returned
    // instead. For example 0, 0, 0, 2 has squared length 4 and becomes 0, 0, 0, 1.
    if (lengthSquared > 1e-30f)
    {
        const float4 n = QuaternionNormalize(q);
        bodyRotation = Quaternionf(n.x, n.y, n.z, n.w);
    }
    else
        bodyRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // The layout is body at 0 to 54, left hand at 55 to 74 and right hand at 75 to 94;
    // SetHumanPose reads the same order.
    std::memcpy(muscles, pose.m_DoFArray, sizeof(pose.m_DoFArray));
    std::memcpy(muscles + kMuscleCount, pose.m_LeftHandPose.m_DoFArray, sizeof(pose.m_LeftHandPose.m_DoFArray));
    std::memcpy(muscles + kMuscleCount + kHandDoFCount, pose.m_RightHandPose.m_DoFArray, sizeof(pose.m_RightHandPose.m_DoFArray));
    return true;
}

bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles)
{
    const AvatarConstant* constant = nullptr;
    Transform* root = nullptr;
    if (muscles == nullptr || !Resolve(constant, root))
        return false;
    const Human& human = *HumanOf(*constant);
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const Skeleton& avatarSkeleton = *constant->m_AvatarSkeleton;
    SkeletonPose& work = *m_HumanPoses[0];
    const int32_t rootNode = constant->m_HumanSkeletonIndexArray[0];
    // Human node 1 is re-expressed below, so the human skeleton needs at least two nodes. No
    // transform has been written at this point.
    if (rootNode < 0 || uint32_t(rootNode) >= m_AvatarPose->m_Count || work.m_Count < 2)
        return false;

    const xform reference = WorldXform(*root);
    HumanPose pose;
    pose.Reset();
    HumanPose scratch;
    scratch.Reset();
    pose.m_RootX.t = float3{bodyPosition.x, bodyPosition.y, bodyPosition.z, 0.0f};
    pose.m_RootX.q = float4{bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w};
    std::memcpy(pose.m_DoFArray, muscles, sizeof(pose.m_DoFArray));
    std::memcpy(pose.m_LeftHandPose.m_DoFArray, muscles + kMuscleCount, sizeof(pose.m_LeftHandPose.m_DoFArray));
    std::memcpy(pose.m_RightHandPose.m_DoFArray, muscles + kMuscleCount + kHandDoFCount, sizeof(pose.m_RightHandPose.m_DoFArray));
    SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), scratch, work, *m_HumanPoses[1]);

    // Back onto the avatar's skeleton as the Animator's skeleton step does: the avatar's root at
    // the reference, the body's top node re-expressed under the avatar node of the human root.
    ReadSkeletonPose(*m_SkeletonBinding, *m_AvatarPose);
    // The avatar pose now holds the current transforms, so nodes without a human counterpart go
    // into the write with the values just read.
    m_AvatarPose->m_X[0] = reference;
    // Must run before the human root is replaced, as it fixes where node 1 stands globally. With
    // plain offsets, a root at height 1.0 and node 1 at 0.2 give 1.2; under an avatar node at 0.9
    // the new local height is 0.3.
    PoseLocalToGlobalChain(humanSkeleton, work, work, 1, 1);
    PoseCopy(*m_AvatarPose, *m_AvatarGlobalPose);
    PoseLocalToGlobalChain(avatarSkeleton, *m_AvatarPose, *m_AvatarGlobalPose, rootNode, 0);
    work.m_X[0] = m_AvatarGlobalPose->m_X[rootNode];
    PoseGlobalToLocalChain(humanSkeleton, work, work, 1, 1);
    // Index 0 maps to rootNode, so the copy below hands that node its own local transform back and
    // leaves it unmoved.
    work.m_X[0] = m_AvatarPose->m_X[rootNode];
    PoseCopyToIndices(work, *m_AvatarPose, constant->m_HumanSkeletonIndexCount, constant->m_HumanSkeletonIndexArray.Get());

    WriteSkeletonPose(*m_SkeletonBinding, *m_AvatarPose, true, 0);
    root->QueueChanges();
    return true;
}
