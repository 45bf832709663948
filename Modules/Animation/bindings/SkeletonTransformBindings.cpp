// Skeleton nodes to transforms by path hash, the exposed children of an optimised hierarchy, pose
// reads and writes, and the forgetting of destroyed transforms.
#include "Modules/Animation/bindings/SkeletonTransformBindings.h"

#include "Modules/Animation/bindings/TransformPathHash.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cstring>

namespace
{
    constexpr float kRadiansToDegrees = 57.295776f;

    const Skeleton* AvatarSkeleton(const AvatarConstant* avatar)
    {
        return avatar != nullptr && !avatar->m_AvatarSkeleton.IsNull() ? avatar->m_AvatarSkeleton.Get() : nullptr;
    }

    // Looks the hash up in one of two id tables, the skeleton's own ids or the avatar's name ids.
    // Either way the result is an index, or -1 for a null avatar, an absent table or an unknown
    // hash.
    int32_t NodeOfPath(const AvatarConstant* avatar, uint32_t hash, bool useSkeleton)
    {
        if (avatar == nullptr)
            return -1;
        if (useSkeleton)
        {
            const Skeleton* skeleton = AvatarSkeleton(avatar);
            return skeleton != nullptr ? FindIDInOffsetArray(*skeleton, hash) : -1;
        }
        return FindSkeletonNameIndex(*avatar, hash);
    }

    // An explicit stack instead of recursion: imported hierarchies can be thousands deep.
    void WalkTransformPaths(Transform& root, uint32_t rootRegister, dynamic_array<TransformPathEntry>& out, const AvatarConstant* avatar, bool useSkeleton)
    {
        // Carries the path as a register, not as a finished hash, so a child's path continues from
        // its parent's by adding just its own name.
        struct Pending
        {
            Transform* transform;
            uint32_t pathRegister;
        };
        dynamic_array<Pending> stack(kMemTempAlloc);
        stack.push_back(Pending{&root, rootRegister});
        while (!stack.empty())
        {
            // Taken by value because the pushes below may reallocate the stack, which would leave
            // a reference into it dangling.
            const Pending at = stack.back();
            stack.pop_back();
            const uint32_t hash = PathHashOfRegister(at.pathRegister);
            out.push_back(TransformPathEntry{hash, at.transform, NodeOfPath(avatar, hash, useSkeleton)});
            const dynamic_array<Transform*>& children = at.transform->GetChildren();
            // Pushed last to first, so the first child is popped next and its whole subtree is
            // listed before its sibling. Three children go on as third, second, first and come off
            // as first, second, third. Searches that take the first match for a path depend on
            // this order.
            for (size_t i = children.size(); i-- > 0;)
            {
                if (children[i] != nullptr)
                    stack.push_back(Pending{children[i], AppendPathHash(at.pathRegister, children[i]->GetName())});
            }
        }
    }

    void RegisterCallbacks(SkeletonTransformBindings& bindings)
    {
        // The bindings' address is the callback's user data, so one transform can serve several
        // bindings, each with its own callback. The check keeps one callback per transform and
        // bindings, so a single removal is enough later.
        auto add = [&](Transform* transform) {
            if (transform != nullptr && !transform->HasEventCallback(OnSkeletonTransformEvent, &bindings))
                transform->AddEventCallback(OnSkeletonTransformEvent, &bindings);
        };
        for (uint32_t i = 0; i < bindings.nodeCount; ++i)
            add(bindings.nodeTransforms[i]);
        for (uint32_t i = 0; i < bindings.exposedCount; ++i)
            add(bindings.exposedTransforms[i].transform);
    }

    // The skinned mesh's root bone node, -1 when the object has none or the skeleton lacks it.
    int32_t SkinnedRootBoneNode(const Transform& transform, const Skeleton& skeleton)
    {
        const GameObject* gameObject = transform.GetGameObjectPtr();
        Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordSkinnedMeshRenderer) : nullptr;
        const Mesh* mesh = component != nullptr ? static_cast<SkinnedMeshRenderer*>(component)->GetMesh() : nullptr;
        return mesh != nullptr ? FindIDInOffsetArray(skeleton, mesh->GetRootBoneNameHash()) : -1;
    }
}

// Appends to out without clearing it, so entries already there stay in front and win the
// first-match searches.
void CollectTransformPaths(Transform& transform, uint32_t pathRegister, dynamic_array<TransformPathEntry>& out, const AvatarConstant* avatar, bool useSkeleton)
{
    WalkTransformPaths(transform, pathRegister, out, avatar, useSkeleton);
}

void CollectTransformPathsWithSkeleton(Transform& transform, uint32_t pathRegister, dynamic_array<TransformPathEntry>& out, const AvatarConstant* avatar)
{
    WalkTransformPaths(transform, pathRegister, out, avatar, true);
}

int32_t FindSkeletonNameIndex(const AvatarConstant& avatar, uint32_t hash)
{
    if (avatar.m_SkeletonNameIDArray.IsNull())
        return -1;
    const uint32_t* ids = avatar.m_SkeletonNameIDArray.Get();
    for (uint32_t i = 0; i < avatar.m_SkeletonNameIDCount; ++i)
    {
        if (ids[i] == hash)
            return int32_t(i);
    }
    return -1;
}

int32_t FindTransformPathEntry(const dynamic_array<TransformPathEntry>& entries, uint32_t hash)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].pathHash == hash)
            return int32_t(i);
    }
    return -1;
}

// Several entries can share a node when siblings have the same name; the earliest in walk order is
// returned. Entries outside the skeleton carry -1, so asking for -1 yields the first of those.
int32_t FindTransformPathEntryByNode(const dynamic_array<TransformPathEntry>& entries, int32_t node)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].node == node)
            return int32_t(i);
    }
    return -1;
}

SkeletonTransformBindings* CreateSkeletonTransformBindings(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPathsWithSkeleton(root, kPathHashInitialRegister, entries, &avatar);

    SkeletonTransformBindings* bindings = NewAnimationRecord<SkeletonTransformBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    const GameObject* rootObject = root.GetGameObjectPtr();
    bindings->rootObjectID = rootObject != nullptr ? rootObject->GetInstanceID() : 0;
    const Skeleton* skeleton = AvatarSkeleton(&avatar);
    const uint32_t nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
    // An avatar without skeleton nodes still gets a record, with no slots, no default pose and no
    // callbacks, so a null result is left to mean a failed allocation.
    if (nodeCount == 0)
        return bindings;
    bindings->nodeTransforms = AllocateZeroedElements<Transform*>(nodeCount, allocator);
    bindings->defaultPose = AllocateSkeletonPose(*skeleton, allocator);
    // nodeCount is still 0 here, so the destroy walks no slots, which matters when the slot array
    // is the allocation that failed.
    if (bindings->nodeTransforms == nullptr || bindings->defaultPose == nullptr)
    {
        DestroySkeletonTransformBindings(bindings, allocator);
        return nullptr;
    }
    bindings->nodeCount = nodeCount;

    // Needed nodes: the hips with every ancestor, then each human bone. The marks are the
    // transform slots themselves until a transform claims them.
    dynamic_array<uint8_t> needed(kMemTempAlloc);
    // One byte per node, apart from the transform slots, which stay null until the entries are
    // matched below. Without human bones nothing is marked and no slot gets filled.
    needed.resize_initialized(nodeCount, 0);
    const int32_t* humanNodes = avatar.m_HumanSkeletonIndexArray.IsNull() ? nullptr : avatar.m_HumanSkeletonIndexArray.Get();
    const uint32_t humanCount = humanNodes != nullptr ? avatar.m_HumanSkeletonIndexCount : 0;
    if (humanCount > 0)
    {
        // Parents precede children, so a walk up ends; the bound guards a corrupted parent list.
        uint32_t steps = 0;
        // Follows the parent ids from the hips upward until -1 or an index outside the skeleton.
        // With the hips at node 3 in a chain 3, 2, 1, 0 it marks those four and stops at the
        // root's parent, -1. If the ids formed a loop, steps would end it after nodeCount + 1
        // rounds.
        for (int32_t node = humanNodes[0]; node >= 0 && uint32_t(node) < nodeCount && steps <= nodeCount; node = skeleton->m_Node[node].m_ParentId, ++steps)
            needed[node] = 1;
        for (uint32_t i = 0; i < humanCount; ++i)
        {
            if (humanNodes[i] >= 0 && uint32_t(humanNodes[i]) < nodeCount)
                needed[humanNodes[i]] = 1;
        }
    }
    for (const TransformPathEntry& entry : entries)
    {
        // A filled slot is not replaced, so of two transforms with the same path the one walked
        // earlier drives the node. entry.node can index needed because it was searched in this
        // same skeleton.
        if (entry.node >= 0 && needed[entry.node] != 0 && bindings->nodeTransforms[entry.node] == nullptr)
            bindings->nodeTransforms[entry.node] = entry.transform;
    }
    // Must follow the claiming of the slots, as it copies from the transforms found there. A node
    // left null keeps the values the pose was allocated with.
    ReadSkeletonPose(*bindings, *bindings->defaultPose);
    RegisterCallbacks(*bindings);
    return bindings;
}

SkeletonTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kPathHashInitialRegister, entries, &avatar, false);

    const Skeleton* skeleton = AvatarSkeleton(&avatar);
    dynamic_array<ExposedTransform> exposed(kMemTempAlloc);
    for (const TransformPathEntry& entry : entries)
    {
        // The walk covers the whole hierarchy, but only direct children pass; the root fails the
        // test too, not being its own parent.
        if (entry.transform->GetParent() != &root)
            continue;
        ExposedTransform candidate{entry.transform, entry.node, entry.node};
        if (skeleton != nullptr)
        {
            const int32_t rootBone = SkinnedRootBoneNode(*entry.transform, *skeleton);
            // The root bone takes precedence over the child's own node. A child with node -1 whose
            // mesh hangs on node 3 becomes {-1, 3} and is kept by the test below; with neither it
            // stays at -1 and is dropped.
            if (rootBone != -1)
                candidate.referenceNode = rootBone;
        }
        if (candidate.referenceNode != -1)
            exposed.push_back(candidate);
    }

    SkeletonTransformBindings* bindings = NewAnimationRecord<SkeletonTransformBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    if (!exposed.empty())
    {
        bindings->exposedTransforms = AllocateZeroedElements<ExposedTransform>(uint32_t(exposed.size()), allocator);
        if (bindings->exposedTransforms == nullptr)
        {
            // No callback is registered yet and the record holds no arrays, so freeing the record
            // alone is enough.
            allocator.Deallocate(bindings);
            return nullptr;
        }
        std::memcpy(bindings->exposedTransforms, exposed.data(), exposed.size() * sizeof(ExposedTransform));
        bindings->exposedCount = uint32_t(exposed.size());
    }
    RegisterCallbacks(*bindings);
    return bindings;
}

void DestroySkeletonTransformBindings(SkeletonTransformBindings* bindings, AnimationAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Comes first because it reads the slots freed next, and because the callbacks hold the
    // address of this record. Transforms destroyed earlier were nulled by their event, so they are
    // not touched.
    UnregisterSkeletonTransformCallbacks(*bindings);
    allocator.Deallocate(bindings->nodeTransforms);
    allocator.Deallocate(bindings->exposedTransforms);
    FreeSkeletonPose(bindings->defaultPose, allocator);
    allocator.Deallocate(bindings);
}

void ReadSkeletonPose(const SkeletonTransformBindings& bindings, SkeletonPose& pose)
{
    // The smaller count keeps the loop inside both arrays when bindings and pose differ in size.
    const uint32_t count = bindings.nodeCount < pose.m_Count ? bindings.nodeCount : pose.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = bindings.nodeTransforms[i];
        if (transform == nullptr)
            continue;
        const Vector3f p = transform->GetLocalPosition();
        const Quaternionf q = transform->GetLocalRotation();
        pose.m_X[i].t = float3{p.x, p.y, p.z, 0.0f};
        pose.m_X[i].q = float4{q.x, q.y, q.z, q.w};
    }
}

void WriteSkeletonPose(const SkeletonTransformBindings& bindings, const SkeletonPose& pose, bool skipRoot, uint64_t mask)
{
    const uint32_t count = bindings.nodeCount < pose.m_Count ? bindings.nodeCount : pose.m_Count;
    for (uint32_t i = skipRoot ? 1 : 0; i < count; ++i)
    {
        Transform* transform = bindings.nodeTransforms[i];
        if (transform == nullptr)
            continue;
        const xform& x = pose.m_X[i];
        transform->SetLocalPositionNoQueue(Vector3f(x.t.x, x.t.y, x.t.z), mask);
        transform->SetLocalRotationNoQueue(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), mask);
    }
}

// Separate from WriteSkeletonPose so that several writes can share a single call.
void QueueTransformChanges(Transform& transform)
{
    transform.QueueChanges();
}

namespace
{
    // Goes through both lists in full, as the object can be named in either. It compares addresses
    // only, so it also works on an object that is being destroyed.
    void ClearSlotsOf(SkeletonTransformBindings& bindings, const Object* object)
    {
        for (uint32_t i = 0; i < bindings.nodeCount; ++i)
        {
            if (bindings.nodeTransforms[i] == object)
                bindings.nodeTransforms[i] = nullptr;
        }
        for (uint32_t i = 0; i < bindings.exposedCount; ++i)
        {
            if (bindings.exposedTransforms[i].transform == object)
                bindings.exposedTransforms[i].transform = nullptr;
        }
    }
}

void ClearSkeletonTransform(SkeletonTransformBindings& bindings, Object* object)
{
    if (object == nullptr)
        return;
    ClearSlotsOf(bindings, object);
    // A living object keeps no callback into bindings that no longer know it: the callback would
    // outlive them and fire into freed memory.
    if (object->HasEventCallback(OnSkeletonTransformEvent, &bindings))
        object->RemoveEventCallback(OnSkeletonTransformEvent, &bindings);
}

// The slots keep their pointers, but from here on a destroyed transform is no longer cleared from
// them, so the bindings should be freed or left unused afterwards. A second call finds no
// callbacks and changes nothing while the transforms live.
void UnregisterSkeletonTransformCallbacks(SkeletonTransformBindings& bindings)
{
    auto remove = [&](Transform* transform) {
        if (transform != nullptr && transform->HasEventCallback(OnSkeletonTransformEvent, &bindings))
            transform->RemoveEventCallback(OnSkeletonTransformEvent, &bindings);
    };
    for (uint32_t i = 0; i < bindings.nodeCount; ++i)
        remove(bindings.nodeTransforms[i]);
    for (uint32_t i = 0; i < bindings.exposedCount; ++i)
        remove(bindings.exposedTransforms[i].transform);
}

void OnSkeletonTransformEvent(void* bindings, Object* object, int eventKind)
{
    if (eventKind == Object::kWillDestroyEvent && object != nullptr)
        ClearSlotsOf(*static_cast<SkeletonTransformBindings*>(bindings), object);
}

// out needs room for four floats when the code may be the rotation; an unknown code returns 0 and
// leaves it untouched.
int ReadTransformValue(const Transform& transform, uint32_t attribute, float* out)
{
    switch (attribute)
    {
        case kBindTransformPosition:
        {
            const Vector3f p = transform.GetLocalPosition();
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            return 3;
        }
        case kBindTransformRotation:
        {
            const Quaternionf q = transform.GetLocalRotation();
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
            return 4;
        }
        case kBindTransformScale:
        {
            const Vector3f s = transform.GetLocalScale();
            out[0] = s.x, out[1] = s.y, out[2] = s.z;
            return 3;
        }
        case kBindTransformEuler:
        {
            // Derived from the stored quaternion, so the angles are one equivalent set and can
            // differ from those once assigned. They arrive in radians: 0.5236 becomes 30 degrees.
            const Vector3f e = QuaternionToEuler(transform.GetLocalRotation(), kOrderZXY);
            out[0] = e.x * kRadiansToDegrees, out[1] = e.y * kRadiansToDegrees, out[2] = e.z * kRadiansToDegrees;
            return 3;
        }
        default:
            return 0;
    }
}
