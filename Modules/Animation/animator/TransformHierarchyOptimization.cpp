// Optimising an Animator's transform hierarchy away and back.
#include "Modules/Animation/animator/TransformHierarchyOptimization.h"

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/HumanDescription.h"
#include "Modules/Animation/bindings/TransformPathHash.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformPaths.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A transform without a game object gives an empty string, so callers can pass the result straight
// to strcmp.
const char* NameOf(const Transform* transform)
{
    const GameObject* gameObject = transform->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// Null when the Animator has no avatar or the avatar has no asset. The two entry points
// dereference the result unchecked, which holds because they call IsAnimatorOptimizable first.
const AvatarConstant* AvatarConstantOf(const Animator& animator)
{
    const Avatar* avatar = animator.GetAvatar();
    return avatar != nullptr ? avatar->GetAsset() : nullptr;
}

bool IsSkeletonID(const Skeleton& skeleton, uint32_t id)
{
    return FindIDInOffsetArray(skeleton, id) >= 0;
}

// The hash covers the whole path below root, for example "Hips/Spine" and not just "Spine", and is
// compared with the skeleton's ids. Re-parenting or renaming a transform changes it, so hashes
// have to be taken before the hierarchy is altered.
uint32_t PathHashBelow(Transform& root, Transform& transform)
{
    const EngineString path = BuildTransformPath(&transform, &root);
    return ComputeCRC32(path.c_str(), path.size());
}

// Pre-order, inactive transforms included.
void CollectPreOrder(Transform& transform, dynamic_array<Transform*>& out)
{
    out.push_back(&transform);
    for (Transform* child : transform.GetChildren())
        CollectPreOrder(*child, out);
}

// The transforms are listed first and their components examined afterwards. A game object with
// several skinned renderers contributes each of them, and derived types count too.
void CollectSkinnedRenderers(Transform& transform, dynamic_array<SkinnedMeshRenderer*>& out)
{
    dynamic_array<Transform*> all(kMemTempAlloc);
    CollectPreOrder(transform, all);
    for (Transform* t : all)
    {
        GameObject* gameObject = t->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(&kTypeRecordSkinnedMeshRenderer))
                out.push_back(static_cast<SkinnedMeshRenderer*>(component));
        }
    }
}

// Process-wide observer and its argument, read by KeepSet::SpreadAndDestroy. Null means nobody is
// told.
HierarchyDestroyObserver g_DestroyObserver = nullptr;
void* g_DestroyObserverUser = nullptr;

// The keep flags of every transform below the game object (pre-order): set for those whose game
// object holds more than the Transform. Then the caller marks more; keep spreads to parents from
// the last to the first, and every other game object is destroyed, last first. Destroying in
// reverse pre-order is safe because a transform that is not kept has no kept descendant.
struct KeepSet
{
    // Parallel arrays: keep[i] belongs to order[i]. The order is a snapshot of raw pointers, so
    // build the set after any re-parenting and do not use its entries once SpreadAndDestroy has
    // run.
    dynamic_array<Transform*> order{kMemTempAlloc};
    dynamic_array<uint8_t> keep{kMemTempAlloc};

    explicit KeepSet(Transform& top)
    {
        CollectPreOrder(top, order);
        keep.resize_initialized(order.size(), 0);
        for (size_t i = 0; i < order.size(); ++i)
        {
            const GameObject* gameObject = order[i]->GetGameObjectPtr();
            keep[i] = gameObject != nullptr && gameObject->GetComponentCount() > 1 ? 1 : 0;
        }
    }
    // A transform outside the snapshot is ignored. Parents are not marked here; that waits for
    // SpreadAndDestroy.
    void Mark(const Transform* transform)
    {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == transform)
                keep[i] = 1;
    }
    void SpreadAndDestroy()
    {
        Transform* top = order.empty() ? nullptr : order[0];
        // In pre-order a parent stands before its children, so one backward pass carries a flag
        // all the way up and only entries before i need searching. With Root, Hips, Spine, Hand
        // and only Hand kept, i = 3 marks Spine, i = 2 marks Hips and i = 1 marks Root.
        for (size_t i = order.size(); i-- > 1;)
        {
            if (keep[i] == 0)
                continue;
            Transform* parent = order[i]->GetParent();
            for (size_t j = 0; j < i; ++j)
                if (order[j] == parent)
                    keep[j] = 1;
        }
        // The top transform survives even when nothing marked it. The observer runs before the
        // destroy call, while the object can still be inspected.
        for (size_t i = order.size(); i-- > 0;)
        {
            if (keep[i] != 0 || order[i] == top)
                continue;
            if (GameObject* gameObject = order[i]->GetGameObjectPtr())
            {
                if (g_DestroyObserver != nullptr)
                    g_DestroyObserver(*gameObject, g_DestroyObserverUser);
                DestroyObjectImmediate(gameObject, false);
            }
        }
    }
};

// Looks one level down only; the first of several children with the same name wins.
Transform* FindDirectChild(Transform& parent, const char* name)
{
    for (Transform* child : parent.GetChildren())
        if (std::strcmp(NameOf(child), name) == 0)
            return child;
    return nullptr;
}

// "Hips/Spine" gives "Spine", and a path without a slash gives itself. The result points into the
// argument and lives no longer than it does.
const char* LastComponent(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
}

bool IsAnimatorOptimizable(const Animator& animator)
{
    const AvatarConstant* constant = AvatarConstantOf(animator);
    return constant != nullptr && !constant->m_AvatarSkeleton.IsNull() && constant->m_AvatarSkeleton->m_Count > 0;
}

// Null only when the Animator has no game object or that has no transform. Missing skeleton data
// or a failed search falls back to the Animator's own transform.
Transform* GetAnimatorAvatarRoot(Animator& animator)
{
    GameObject* gameObject = animator.GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const AvatarConstant* constant = AvatarConstantOf(animator);
    if (own == nullptr || constant == nullptr || constant->m_AvatarSkeleton.IsNull() || constant->m_SkeletonNameIDArray.IsNull())
        return own;
    Transform* found = FindAvatarRoot(*constant->m_AvatarSkeleton, constant->m_SkeletonNameIDArray.Get(), *own, animator.GetHasTransformHierarchy());
    return found != nullptr ? found : own;
}

// The walk stops at the first transform the skeleton does not know, so a weapon under a hand is
// listed but its children are not visited. The starting transform is tested as well: if its own
// hash is unknown, it becomes the sole entry.
void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& avatarRoot, Transform& transform, dynamic_array<Transform*>& list)
{
    if (!IsSkeletonID(skeleton, PathHashBelow(avatarRoot, transform)))
    {
        list.push_back(&transform);
        return;
    }
    for (Transform* child : transform.GetChildren())
        CollectNonSkeletonTransforms(skeleton, avatarRoot, *child, list);
}

// The child list is read afresh on each turn because SetParent alters it. newParent must not be
// transform itself, since the loop relies on a moved child leaving this list. A child that cannot
// be moved is stepped over together with its subtree. Hips > Spine > Hand under Root ends as the
// siblings Hips, Spine, Hand.
void MoveUnlistedDescendantsUnder(const dynamic_array<Transform*>& listed, Transform& newParent, Transform& transform)
{
    size_t index = 0;
    while (index < transform.GetChildren().size())
    {
        Transform* child = transform.GetChildren()[index];
        if (std::find(listed.begin(), listed.end(), child) != listed.end())
        {
            ++index;
            continue;
        }
        // Re-parenting takes the child out of this list, so the index stays.
        if (!Transform::SetParent(child, &newParent, Transform::kWorldPositionStays))
        {
            ++index;
            continue;
        }
        MoveUnlistedDescendantsUnder(listed, newParent, *child);
    }
}

// The excluded list must be sorted by pointer for the binary search. An excluded transform is not
// returned, but its children are still searched.
Transform* FindTransformByNameExcluding(const dynamic_array<Transform*>& sortedExcluded, Transform& transform, const char* name)
{
    if (std::strcmp(NameOf(&transform), name) == 0 && !std::binary_search(sortedExcluded.begin(), sortedExcluded.end(), &transform))
        return &transform;
    for (Transform* child : transform.GetChildren())
        if (Transform* found = FindTransformByNameExcluding(sortedExcluded, *child, name))
            return found;
    return nullptr;
}

// Does nothing unless the Animator is optimizable and still has its hierarchy. The order matters:
// renderers let go of their bones while the bones still stand in place, props are found while
// paths still match the skeleton, then the bones are flattened and the bare ones destroyed.
// exposedPaths may be null when count is 0.
void OptimizeTransformHierarchy(GameObject& gameObject, const char* const* exposedPaths, uint32_t count)
{
    Animator* animator = static_cast<Animator*>(gameObject.GetComponentOfType(&kTypeRecordAnimator));
    if (animator == nullptr || !IsAnimatorOptimizable(*animator) || !animator->GetHasTransformHierarchy())
        return;
    Transform* avatarRoot = GetAnimatorAvatarRoot(*animator);
    Transform* own = gameObject.GetTransform();
    if (avatarRoot == nullptr || own == nullptr)
        return;
    const Skeleton& skeleton = *AvatarConstantOf(*animator)->m_AvatarSkeleton;

    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    CollectSkinnedRenderers(*avatarRoot, renderers);
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        Transform* rendererTransform = renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObjectPtr()->GetTransform() : nullptr;
        // The renderer takes over the root bone's world pose, because that bone may be destroyed
        // below. A renderer sitting on its own root bone already has it.
        if (Transform* rootBone = renderer->GetRootBone(); rootBone != nullptr && rendererTransform != nullptr && rootBone != rendererTransform)
        {
            rendererTransform->SetPositionAndRotation(rootBone->GetPosition(), rootBone->GetRotation());
            // Local scale is the bone's world scale divided by the parent's, per axis: bone 2
            // under parent 4 gives 0.5. A zero parent axis takes the bone's value undivided.
            const Vector3f parentScale = rendererTransform->GetParent() != nullptr ? rendererTransform->GetParent()->GetLossyScale() : Vector3f(1, 1, 1);
            const Vector3f boneScale = rootBone->GetLossyScale();
            rendererTransform->SetLocalScale(Vector3f(parentScale.x != 0 ? boneScale.x / parentScale.x : boneScale.x,
                parentScale.y != 0 ? boneScale.y / parentScale.y : boneScale.y, parentScale.z != 0 ? boneScale.z / parentScale.z : boneScale.z));
        }
        renderer->SetRootBone(nullptr);
        renderer->SetBones(nullptr, 0);
    }

    // Must come before the moves, which change the paths being hashed.
    dynamic_array<Transform*> props(kMemTempAlloc);
    CollectNonSkeletonTransforms(skeleton, *avatarRoot, *avatarRoot, props);
    // A copy, because the moves append to the avatar root's own child list while this loop runs.
    const dynamic_array<Transform*> children(avatarRoot->GetChildren());
    for (Transform* child : children)
        MoveUnlistedDescendantsUnder(props, *avatarRoot, *child);

    KeepSet keep(*own);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (exposedPaths[i] == nullptr)
            continue;
        // Flattening has shortened the paths, so "Hips/Spine" is looked up as "Spine" among the
        // direct children. A path without a match is skipped.
        if (Transform* exposed = FindDirectChild(*own, LastComponent(exposedPaths[i])))
            keep.Mark(exposed);
    }
    keep.SpreadAndDestroy();
    animator->SetHasTransformHierarchy(false);
}

void SetHierarchyDestroyObserverForTests(HierarchyDestroyObserver observer, void* user)
{
    g_DestroyObserver = observer;
    g_DestroyObserverUser = user;
}

// Does nothing unless the Animator is optimizable and currently optimised. Bones are placed first
// and renderers bound second, since binding looks the bones up by path.
void DeoptimizeTransformHierarchy(GameObject& gameObject)
{
    Animator* animator = static_cast<Animator*>(gameObject.GetComponentOfType(&kTypeRecordAnimator));
    if (animator == nullptr || !IsAnimatorOptimizable(*animator) || animator->GetHasTransformHierarchy())
        return;
    Transform* avatarRoot = GetAnimatorAvatarRoot(*animator);
    if (avatarRoot == nullptr)
        return;
    const Avatar& avatar = *animator->GetAvatar();
    const AvatarConstant& constant = *avatar.GetAsset();
    const Skeleton& skeleton = *constant.m_AvatarSkeleton;
    const SkeletonPose* pose = constant.m_AvatarSkeletonPose.Get();
    dynamic_array<EngineString> paths(kMemTempAlloc);
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        paths.push_back(LookupTOS(avatar.GetTOS(), skeleton.m_ID[i]));

    // Transforms already claimed by a node, sorted by pointer. With "Left/Hand" and "Right/Hand",
    // the second node cannot take the first one's transform. Node 0 is the avatar root itself, so
    // the loop starts at 1.
    dynamic_array<Transform*> used(kMemTempAlloc);
    for (uint32_t node = 1; node < skeleton.m_Count; ++node)
    {
        const EngineString& path = paths[node];
        if (path.empty())
            continue;
        const char* name = LastComponent(path.c_str());
        Transform* transform = nullptr;
        // A surviving transform is reused wherever it now hangs, so its components and attached
        // props stay with it. Only when no unclaimed one has the name is a new object created.
        for (Transform* child : avatarRoot->GetChildren())
            if ((transform = FindTransformByNameExcluding(used, *child, name)) != nullptr)
                break;
        if (transform == nullptr)
            transform = CreateGameObject(EngineString(name, kMemString), "Transform", nullptr).GetTransform();
        // For "Hips/Spine/RightArm" the parent is looked up as "Hips/Spine", so a parent node has
        // to come before its children in the skeleton. A path without a slash hangs on the avatar
        // root.
        Transform* parent = avatarRoot;
        if (const char* slash = std::strrchr(path.c_str(), '/'))
        {
            const EngineString parentPath(path.c_str(), size_t(slash - path.c_str()), kMemString);
            parent = Transform::FindRelativeAny(avatarRoot, parentPath.c_str());
        }
        if (parent != transform)
            Transform::SetParent(transform, parent, Transform::kWorldPositionStays);
        // The avatar's pose overwrites the local values left by re-parenting; a node without a
        // pose entry keeps its world pose.
        if (pose != nullptr && node < pose->m_Count)
        {
            const xform& x = pose->m_X[node];
            transform->SetLocalPosition(Vector3f(x.t.x, x.t.y, x.t.z));
            // The rotation is normalised, so (0, 0, 0, 2) becomes (0, 0, 0, 1). A length of 1e-6
            // or less becomes identity instead of being divided by.
            const float length = std::sqrt(x.q.x * x.q.x + x.q.y * x.q.y + x.q.z * x.q.z + x.q.w * x.q.w);
            transform->SetLocalRotation(length > 1e-6f ? Quaternionf(x.q.x / length, x.q.y / length, x.q.z / length, x.q.w / length) : Quaternionf(0, 0, 0, 1));
            transform->SetLocalScale(Vector3f(x.s.x, x.s.y, x.s.z));
        }
        // Inserting at the lower bound keeps the list sorted for the next search.
        used.insert(std::lower_bound(used.begin(), used.end(), transform), transform);
    }

    // Null when the node has no path or nothing stands at it.
    auto transformOfNode = [&](int32_t node) -> Transform* {
        if (node == 0)
            return avatarRoot;
        return paths[size_t(node)].empty() ? nullptr : Transform::FindRelativeAny(avatarRoot, paths[size_t(node)].c_str());
    };
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    CollectSkinnedRenderers(*avatarRoot, renderers);
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        Mesh* mesh = renderer->GetMesh();
        Transform* rendererTransform = renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObjectPtr()->GetTransform() : nullptr;
        if (mesh == nullptr)
        {
            renderer->SetRootBone(nullptr);
            continue;
        }
        const uint32_t rootHash = mesh->GetRootBoneNameHash();
        // A zero hash clears the root bone, while a hash the skeleton lacks leaves it as it was.
        if (rootHash == 0)
            renderer->SetRootBone(nullptr);
        else if (const int32_t node = FindIDInOffsetArray(skeleton, rootHash); node >= 0)
        {
            Transform* rootBone = transformOfNode(node);
            if (rootBone != rendererTransform)
                renderer->SetRootBone(rootBone);
        }
        const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
        dynamic_array<int32_t> bones(kMemTempAlloc);
        // All or nothing: one hash unknown to the skeleton leaves the renderer's bones untouched.
        // A known node without a transform adds id 0, so that each bone keeps the index of its
        // hash in the mesh.
        bool all = true;
        for (uint32_t hash : hashes)
        {
            const int32_t node = FindIDInOffsetArray(skeleton, hash);
            if (node < 0)
            {
                all = false;
                break;
            }
            Transform* bone = transformOfNode(node);
            bones.push_back(bone != nullptr ? bone->GetInstanceID() : 0);
        }
        if (all)
            renderer->SetBones(bones.data(), bones.size());
    }
    animator->SetHasTransformHierarchy(true);
}

// Strips in place: nothing is re-parented and no Animator is needed. Whatever is marked keeps its
// chain of parents through SpreadAndDestroy.
void RemoveUnneededTransforms(GameObject& gameObject, const HumanDescription& description, const char* const* exposedPaths, uint32_t count, bool keepSkinBones)
{
    Transform* own = gameObject.GetTransform();
    if (own == nullptr)
        return;
    KeepSet keep(*own);
    // Bones are matched by name alone, so transforms sharing a mapped name are all kept.
    for (size_t i = 0; i < keep.order.size(); ++i)
    {
        const char* name = NameOf(keep.order[i]);
        for (const HumanBoneMapping& bone : description.m_Human)
            if (std::strcmp(bone.m_BoneName.c_str(), name) == 0)
                keep.keep[i] = 1;
        if (!description.m_RootMotionBoneName.empty() && std::strcmp(description.m_RootMotionBoneName.c_str(), name) == 0)
            keep.keep[i] = 1;
    }
    // The hierarchy is intact here, so the full path is followed, unlike in
    // OptimizeTransformHierarchy.
    for (uint32_t i = 0; i < count; ++i)
        if (exposedPaths[i] != nullptr)
            if (Transform* exposed = Transform::FindRelativeAny(own, exposedPaths[i]))
                keep.Mark(exposed);
    if (keepSkinBones)
    {
        dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
        CollectSkinnedRenderers(*own, renderers);
        // Renderers hold bones as instance ids. An id that resolves to nothing or to something
        // other than a Transform is passed over, and Mark ignores bones outside this hierarchy.
        for (SkinnedMeshRenderer* renderer : renderers)
            for (int32_t id : renderer->GetBones())
                if (Object* bone = FindObjectByInstanceID(id); bone != nullptr && bone->IsDerivedFrom(&kTypeRecordTransform))
                    keep.Mark(static_cast<const Transform*>(bone));
    }
    keep.SpreadAndDestroy();
}
