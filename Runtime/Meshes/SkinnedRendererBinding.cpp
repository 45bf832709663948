// The skinning manager's bindings: their lazy build from the renderer's bones, the key hash with
// its hierarchy-change interest, their removal when a hierarchy changes, and the bone and skin
// matrices computed through them.
#include "Runtime/Meshes/SkinnedRendererBinding.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/AnimatorPoseJob.h"
#include "Runtime/Meshes/SkinnedBoundsSupport.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <cmath>
#include <cstring>

namespace
{
// Null for id 0, for an id that yields no object, and for an object of another type. The type
// check comes before the static_cast because a stored id alone does not prove what kind of object
// it names.
Transform* ResolveTransform(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = FindOrLoadObject(id);
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordTransform) ? static_cast<Transform*>(object) : nullptr;
}

GameObject* ResolveGameObject(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = FindOrLoadObject(id);
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordGameObject) ? static_cast<GameObject*>(object) : nullptr;
}

// Does nothing when there is no dispatch, when the system id is -1 or when the ref has no
// hierarchy, so callers pass refs and ids on without checking them first.
void SetInterest(const TransformHierarchyRef& ref, int system, bool interested)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch();
    if (dispatch != nullptr && system != -1 && ref.hierarchy != nullptr)
        dispatch->SetSystemInterested(ref.hierarchy, ref.index, system, interested);
}

void SetInterest(Transform* transform, int system, bool interested)
{
    if (transform != nullptr)
        SetInterest(transform->GetTransformHierarchyRef(), system, interested);
}

// The ref's index is read straight into the hierarchy's transform table, so it must still be a
// slot of that hierarchy; a ref without a hierarchy gives null.
Transform* TransformOfSlot(const TransformHierarchyRef& ref)
{
    return ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
}
}

// The cast hashes the bit pattern, so negative ids are valid keys: -1 is hashed as 4294967295.
// Users mask the result with kBindingBucketCount - 1, which reaches each bucket only while that
// count is a power of two.
uint32_t HashInstanceID(int32_t instanceID) { return JenkinsIntegerHash(uint32_t(instanceID)); }

// Needs a bone-transform binding with a non-null hierarchy and room for transformCount matrices in
// out. An animator binding must not come here: its transformCount can be above zero although it
// has no list arrays.
void ComputeBindingMatrices(const SkinnedRendererBinding& binding, const Matrix4x4f& base, Matrix4x4f* out)
{
    const TransformHierarchy& hierarchy = *binding.rendererTransform.hierarchy;
    out[0] = base;
    // One forward pass is enough because a parent's entry stands before its children's, so
    // out[parentIndices[e]] is final when entry e reads it. Reordering the list would multiply by
    // matrices not yet written.
    for (int32_t e = 1; e < binding.transformCount; ++e)
    {
        const TransformLocalTRS& local = hierarchy.m_LocalTransforms[binding.transformSlots[e]];
        Matrix4x4f trs;
        trs.SetTRS(Vector3f(local.position.x, local.position.y, local.position.z), local.rotation,
            Vector3f(local.scale.x, local.scale.y, local.scale.z));
        MultiplyMatrices4x4Scalar(out[binding.parentIndices[e]], trs, out[e]);
    }
}

// Walks the bucket chain, which is linked by slot number through m_BindingChainNext and ends at
// -1. Different keys can share a bucket, so the key itself is compared too.
bool SkinnedMeshRendererManager::ChainHasKey(int32_t key) const
{
    for (int32_t s = m_BindingBuckets[HashInstanceID(key) & (kBindingBucketCount - 1)]; s != -1; s = m_BindingChainNext[s])
        if (m_Bindings[s] != nullptr && m_Bindings[s]->key == key)
            return true;
    return false;
}

// The key must be the one the slot was installed under, since it selects the chain to search. A
// slot that is not found leaves the chain as it was.
void SkinnedMeshRendererManager::UnlinkFromBucket(int32_t slot, int32_t key)
{
    // Pointing at the link rather than the slot treats the bucket head and a middle entry alike.
    // With head 7 followed by 3, removing 3 stops at m_BindingChainNext[7] and sets it to -1;
    // removing 7 rewrites the bucket head to 3.
    int32_t* link = &m_BindingBuckets[HashInstanceID(key) & (kBindingBucketCount - 1)];
    while (*link != -1 && *link != slot)
        link = &m_BindingChainNext[*link];
    if (*link == slot)
        *link = m_BindingChainNext[slot];
    m_BindingChainNext[slot] = -1;
}

// Hands the block over to m_Bindings[slot]; RemoveBinding or InvalidateBindingsWithKey later frees
// it. The slot must not be in a chain at this point, because overwriting its next link would break
// that chain.
void SkinnedMeshRendererManager::InstallBinding(int32_t slot, SkinnedRendererBinding* binding)
{
    m_Bindings[slot] = binding;
    const int32_t bucket = int32_t(HashInstanceID(binding->key) & (kBindingBucketCount - 1));
    // Several renderers can share one key object, so interest is set only when no other binding in
    // the chain has the key. The search runs before this slot is linked, and RemoveBinding mirrors
    // it by dropping the interest with the last such binding.
    bool keyKnown = false;
    for (int32_t s = m_BindingBuckets[bucket]; s != -1 && !keyKnown; s = m_BindingChainNext[s])
        keyKnown = s != slot && m_Bindings[s] != nullptr && m_Bindings[s]->key == binding->key;
    if (!keyKnown)
        if (GameObject* keyObject = ResolveGameObject(binding->key))
            SetInterest(keyObject->GetTransform(), GetSkinnedBindingKeySystem(), true);
    SetInterest(binding->rendererTransform, GetSkinnedRendererTransformSystem(), true);
    m_BindingChainNext[slot] = m_BindingBuckets[bucket];
    m_BindingBuckets[bucket] = slot;
}

// An empty slot is left alone. m_NeedsBinding is not touched, so removal by itself does not ask
// for a rebuild.
void SkinnedMeshRendererManager::RemoveBinding(int32_t slot)
{
    SkinnedRendererBinding* binding = m_Bindings[slot];
    if (binding == nullptr)
        return;
    const int32_t key = binding->key;
    // Unlinking comes before ChainHasKey, so the search sees just the other bindings. If this one
    // were still found, the key object's interest would never be dropped.
    UnlinkFromBucket(slot, key);
    m_Bindings[slot] = nullptr;
    if (!ChainHasKey(key))
        if (GameObject* keyObject = ResolveGameObject(key))
            SetInterest(keyObject->GetTransform(), GetSkinnedBindingKeySystem(), false);
    if (SkinnedMeshRenderer* renderer = m_Renderers[slot])
        SetInterest(renderer->GetEffectiveTransform(), GetSkinnedRendererTransformSystem(), false);
    KAVRI_FREE(kMemDefault, binding);
}

// Frees each binding built under this object and marks its slot for a rebuild. It unlinks during
// its own walk instead of calling RemoveBinding, which would search the chain again and check the
// key's interest for each slot.
void SkinnedMeshRendererManager::InvalidateBindingsWithKey(GameObject& gameObject)
{
    const int32_t key = gameObject.GetInstanceID();
    int32_t* link = &m_BindingBuckets[HashInstanceID(key) & (kBindingBucketCount - 1)];
    while (*link != -1)
    {
        const int32_t slot = *link;
        SkinnedRendererBinding* binding = m_Bindings[slot];
        if (binding == nullptr || binding->key != key)
        {
            // Only a slot that stays moves the link forward. After a removal the same link already
            // holds the next slot, so advancing there as well would skip an entry.
            link = &m_BindingChainNext[slot];
            continue;
        }
        m_NeedsBinding.Set(slot, true);
        if (SkinnedMeshRenderer* renderer = m_Renderers[slot])
            SetInterest(renderer->GetEffectiveTransform(), GetSkinnedRendererTransformSystem(), false);
        KAVRI_FREE(kMemDefault, binding);
        m_Bindings[slot] = nullptr;
        *link = m_BindingChainNext[slot];
        m_BindingChainNext[slot] = -1;
    }
    // No binding with this key is left after the walk, so the interest goes without a ChainHasKey
    // test. The next InstallBinding with the key sets it again.
    SetInterest(gameObject.GetTransform(), GetSkinnedBindingKeySystem(), false);
}

// Returning early leaves the slot's m_NeedsBinding flag set, so the build is tried again later. A
// dirty AABB has to wait because the build copies the renderer's local bounds into the binding.
void SkinnedMeshRendererManager::RebuildBinding(int32_t slot)
{
    SkinnedMeshRenderer* renderer = m_Renderers[slot];
    if (renderer == nullptr || m_BindingExcluded.Test(slot) || renderer->IsAABBDirty())
        return;
    // Without bones but with bind poses, the skeleton comes from the animator. With neither, the
    // bone-transform build still gives a valid binding whose list holds just the world entry.
    if (!renderer->GetBones().empty() || renderer->GetBindPoseCount() == 0)
        BuildBoneTransformBinding(slot);
    else
        BuildAnimatorBinding(slot);
}

// The builders clear the flag only on success, so a slot whose build fails stays counted and is
// tried again on each call.
void SkinnedMeshRendererManager::RebuildDirtyBindings()
{
    if (m_NeedsBinding.GetCount() == 0)
        return;
    for (int32_t slot = 0; slot < GetHighWater(); ++slot)
        if (m_NeedsBinding.Test(slot))
            RebuildBinding(slot);
}

namespace
{
// Rounds up to a multiple of 16 and keeps exact multiples: 40 becomes 55 & ~15 = 48, and 48
// becomes 63 & ~15 = 48.
size_t RoundUp16(size_t bytes) { return (bytes + 15) & ~size_t(15); }

// One block: the header, the list and bone arrays, the bone bounds and, for the animator kind,
// the pose request.
SkinnedRendererBinding* AllocateBinding(int32_t listCount, int32_t boneCount, int32_t boundsCapacity, bool withPose)
{
    const size_t header = RoundUp16(sizeof(SkinnedRendererBinding));
    // Four int arrays lie end to end: two of listCount entries, then boneCount, then
    // boundsCapacity. With 4 list entries, 2 bones and no bounds that is 10 ints, 40 bytes, padded
    // to 48 so that the boxes after them start on a 16-byte boundary.
    const size_t ints = RoundUp16(sizeof(int32_t) * (2 * size_t(listCount) + size_t(boneCount) + size_t(boundsCapacity)));
    const size_t bounds = RoundUp16(sizeof(AABB) * size_t(boundsCapacity));
    const size_t pose = withPose ? sizeof(AnimatorPoseJob) : 0;
    uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemDefault, header + ints + bounds + pose, 16));
    if (block == nullptr)
        return nullptr;
    // The empty parentheses zero the header's plain fields. StoreBoneBounds relies on this, as it
    // uses boundsCount as its write position from 0. The arrays behind the header are not
    // initialized, so the builders must fill them.
    SkinnedRendererBinding* binding = new (block) SkinnedRendererBinding();
    int32_t* ints32 = reinterpret_cast<int32_t*>(block + header);
    binding->parentIndices = ints32;
    binding->transformSlots = ints32 + listCount;
    binding->boneToTransform = ints32 + 2 * listCount;
    binding->boundsBoneIndex = ints32 + 2 * listCount + boneCount;
    binding->boneBounds = reinterpret_cast<AABB*>(block + header + ints);
    binding->animatorPose = withPose ? new (block + header + ints + bounds) AnimatorPoseJob() : nullptr;
    binding->boneCount = boneCount;
    return binding;
}

// With bounds from the bones the mesh must give one box per bone and use no bone beyond them;
// false stops the build. capacity is 0 without bounds from the bones.
bool GetBoneBoundsForBinding(SkinnedMeshRenderer& renderer, int32_t bones, int32_t& capacity, const dynamic_array<BoundsMinMax>*& boxes)
{
    capacity = 0;
    boxes = nullptr;
    if (!renderer.GetUpdateWhenOffscreen())
        return true;
    Mesh* mesh = renderer.GetCachedMesh();
    if (mesh == nullptr)
        return false;
    // A mesh without skin weights passes with capacity 0 and no boxes. This agrees with
    // boundsFromBones, which InitSkinnedRendererBinding leaves false for such a mesh.
    if (mesh->GetSharedData().skin.empty())
        return true;
    if (!mesh->CheckBoneIndices(bones) || int32_t(mesh->GetCachedBonesBounds().size()) != bones)
        return false;
    boxes = &mesh->GetCachedBonesBounds();
    capacity = bones;
    return true;
}

// Bone i's box, unless it is empty, placed by list entry listIndexOfBone(i).
template<typename ListIndexOfBone>
void StoreBoneBounds(SkinnedRendererBinding& binding, const dynamic_array<BoundsMinMax>& boxes, ListIndexOfBone listIndexOfBone)
{
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const BoundsMinMax& box = boxes[i];
        if (IsEmptyBoneBounds(box))
            continue;
        // Kept boxes are packed together. If box 1 of 3 is empty, the animator mapping stores
        // entries 1 and 3 and boundsCount ends at 2. The count cannot pass the capacity, which is
        // one box per bone.
        binding.boundsBoneIndex[binding.boundsCount] = listIndexOfBone(int32_t(i));
        binding.boneBounds[binding.boundsCount] = MinMaxToAABB(box);
        ++binding.boundsCount;
    }
}
}

// The effective transform and the actual root bone are used without a null check, so both builders
// test them first. It also resets bonesResolved, so it has to run before bones are recorded.
void InitSkinnedRendererBinding(SkinnedRendererBinding& binding, SkinnedMeshRenderer& renderer, Transform& keyTransform)
{
    Mesh* mesh = renderer.GetCachedMesh();
    const bool meshHasWeights = mesh != nullptr && !mesh->GetSharedData().skin.empty();
    binding.skinned = mesh == nullptr || meshHasWeights || renderer.GetCloth() != nullptr;
    binding.multiBone = renderer.GetEffectiveQuality() != 1;
    binding.bonesResolved = false;
    binding.boundsFromBones = renderer.GetUpdateWhenOffscreen() && (mesh == nullptr || meshHasWeights);
    // Key 0 stands for a key transform without a game object. ResolveGameObject gives null for it,
    // so no hierarchy interest is set for such a key.
    binding.key = keyTransform.GetGameObjectPtr() != nullptr ? keyTransform.GetGameObjectPtr()->GetInstanceID() : 0;
    binding.rendererTransform = renderer.GetEffectiveTransform()->GetTransformHierarchyRef();
    // Just the index is kept, so it has meaning only within rendererTransform's hierarchy. The
    // builders refuse a root bone from another hierarchy for that reason.
    binding.rootSlot = renderer.GetActualRootBone()->GetTransformHierarchyRef().index;
    binding.localAABB = renderer.GetSkinnedLocalAABB();
}

// Returns false without installing anything and leaves m_NeedsBinding set. Each check that can
// fail comes before the block is allocated, so no failure path has to free it.
bool SkinnedMeshRendererManager::BuildBoneTransformBinding(int32_t slot)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[slot];
    Transform* own = renderer.GetEffectiveTransform();
    Transform* root = renderer.GetActualRootBone();
    if (own == nullptr || root == nullptr)
        return false;
    TransformHierarchy* hierarchy = own->GetTransformHierarchyRef().hierarchy;
    if (hierarchy == nullptr || root->GetTransformHierarchyRef().hierarchy != hierarchy)
        return false;

    const dynamic_array<int32_t>& boneIDs = renderer.GetBones();
    const int32_t boneCount = int32_t(boneIDs.size());
    dynamic_array<int32_t> boneSlots(kMemTempAlloc);
    boneSlots.resize_uninitialized(size_t(boneCount));
    Transform* keyTransform = root;
    for (int32_t i = 0; i < boneCount; ++i)
    {
        Transform* bone = ResolveTransform(boneIDs[i]);
        // A bone that does not resolve is tolerated: its slot of -1 later maps to list entry 0, so
        // it takes the base matrix and the indices of the other bones do not shift.
        if (bone == nullptr)
        {
            boneSlots[i] = -1;
            continue;
        }
        const TransformHierarchyRef ref = bone->GetTransformHierarchyRef();
        // The binding stores bare slot indices into one hierarchy's arrays, so a single bone from
        // another hierarchy makes the whole build fail.
        if (ref.hierarchy != hierarchy)
            return false;
        boneSlots[i] = ref.index;
        // The key starts at the root bone and climbs until it covers this bone. It never moves
        // back down, so bones handled earlier stay covered.
        while (keyTransform != nullptr && !Transform::IsChildOf(bone, keyTransform))
            keyTransform = keyTransform->GetParent();
    }
    if (keyTransform == nullptr || keyTransform->GetGameObjectPtr() == nullptr)
        return false;

    // The list: entry 0 the world, then every bone and its ancestors, parents first.
    const uint32_t capacity = hierarchy->m_Capacity;
    dynamic_array<uint8_t> visited(kMemTempAlloc);
    // Both tables are indexed by hierarchy slot, so they are sized by the hierarchy's capacity
    // rather than by the number of bones.
    visited.resize_initialized(capacity, 0);
    dynamic_array<int32_t> listIndexOfSlot(kMemTempAlloc);
    listIndexOfSlot.resize_initialized(capacity, 0);
    dynamic_array<int32_t> listSlots(kMemTempAlloc);
    listSlots.push_back(0);
    dynamic_array<int32_t> climb(kMemTempAlloc);
    for (int32_t i = 0; i < boneCount; ++i)
    {
        climb.clear();
        // Climbing stops at the top or at a slot already listed, whose ancestors are then listed
        // too. This keeps shared ancestors from appearing twice.
        for (int32_t s = boneSlots[i]; s != -1 && visited[size_t(s)] == 0; s = hierarchy->m_ParentIndices[s])
        {
            visited[size_t(s)] = 1;
            climb.push_back(s);
        }
        // The climb ran from child to parent, so it is appended backwards. Take slots 0, 1 under
        // 0, and 2 and 3 under 1, with bones at 2 and 3. The first bone appends 0, 1, 2 as entries
        // 1 to 3, the second appends 3 as entry 4, and parentIndices becomes 0, 0, 1, 2, 2.
        for (size_t c = climb.size(); c-- > 0;)
        {
            listIndexOfSlot[size_t(climb[c])] = int32_t(listSlots.size());
            listSlots.push_back(climb[c]);
        }
    }

    int32_t boundsCapacity = 0;
    const dynamic_array<BoundsMinMax>* boneBounds = nullptr;
    if (!GetBoneBoundsForBinding(renderer, boneCount, boundsCapacity, boneBounds))
        return false;

    const int32_t transformCount = int32_t(listSlots.size());
    SkinnedRendererBinding* binding = AllocateBinding(transformCount, boneCount, boundsCapacity, false);
    if (binding == nullptr)
        return false;
    binding->transformCount = transformCount;
    // Entry 0 is the world, not slot 0. The matrix pass starts at entry 1 and never reads these
    // two values.
    binding->transformSlots[0] = 0;
    binding->parentIndices[0] = 0;
    for (int32_t e = 1; e < transformCount; ++e)
    {
        const int32_t parent = hierarchy->m_ParentIndices[listSlots[e]];
        binding->transformSlots[e] = listSlots[e];
        // A slot without a parent hangs under entry 0 and so takes the base matrix as its parent.
        binding->parentIndices[e] = parent != -1 ? listIndexOfSlot[size_t(parent)] : 0;
    }

    // Has to come before the bone loop below, which ORs into the bonesResolved flag that this call
    // clears.
    InitSkinnedRendererBinding(*binding, renderer, *keyTransform);
    binding->kind = kSkinnedBindingBoneTransforms;
    for (int32_t i = 0; i < boneCount; ++i)
    {
        binding->boneToTransform[i] = boneSlots[i] != -1 ? listIndexOfSlot[size_t(boneSlots[i])] : 0;
        binding->bonesResolved |= boneSlots[i] != -1;
    }
    if (binding->boundsFromBones && boneBounds != nullptr)
        StoreBoneBounds(*binding, *boneBounds, [binding](int32_t bone) { return binding->boneToTransform[bone]; });

    InstallBinding(slot, binding);
    m_NeedsBinding.Set(slot, false);
    return true;
}

// Keeps the animator's pose request instead of a transform list. As in the bone-transform build, a
// failure installs nothing and leaves the slot marked.
bool SkinnedMeshRendererManager::BuildAnimatorBinding(int32_t slot)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[slot];
    const int32_t bindPoses = renderer.GetBindPoseCount();
    AnimatorPoseJob* request = renderer.CreateAnimatorPoseJob(nullptr, bindPoses, false, true);
    if (request == nullptr)
        return false;
    // A world-matrix request holds no reference: the binding keeps a plain copy.
    const AnimatorPoseJob pose = *request;
    DestroyAnimatorPoseJob(request);

    Component* animator = renderer.GetCurrentMappedAnimator();
    GameObject* animatorObject = animator != nullptr ? animator->GetGameObjectPtr() : nullptr;
    Transform* animatorTransform = animatorObject != nullptr ? animatorObject->GetTransform() : nullptr;
    Transform* own = renderer.GetEffectiveTransform();
    Transform* root = renderer.GetActualRootBone();
    if (animatorTransform == nullptr || own == nullptr || root == nullptr)
        return false;
    TransformHierarchy* hierarchy = own->GetTransformHierarchyRef().hierarchy;
    // The animator's object becomes the key, and it must share one hierarchy with the renderer and
    // the root bone. Otherwise rootSlot would index the wrong hierarchy.
    if (hierarchy == nullptr || animatorTransform->GetTransformHierarchyRef().hierarchy != hierarchy
        || root->GetTransformHierarchyRef().hierarchy != hierarchy)
        return false;

    int32_t boundsCapacity = 0;
    const dynamic_array<BoundsMinMax>* boneBounds = nullptr;
    if (!GetBoneBoundsForBinding(renderer, bindPoses, boundsCapacity, boneBounds))
        return false;
    SkinnedRendererBinding* binding = AllocateBinding(0, 0, boundsCapacity, true);
    if (binding == nullptr)
        return false;
    InitSkinnedRendererBinding(*binding, renderer, *animatorTransform);
    binding->kind = kSkinnedBindingAnimatorPose;
    // With bounds from the bones, 20 bind poses give 21 entries: 0 for the world and 1 to 20 for
    // the bones. The bone + 1 mapping below follows the same numbering.
    binding->transformCount = binding->boundsFromBones ? bindPoses + 1 : 0;
    *binding->animatorPose = pose;
    if (binding->boundsFromBones && boneBounds != nullptr)
        StoreBoneBounds(*binding, *boneBounds, [](int32_t bone) { return bone + 1; });

    InstallBinding(slot, binding);
    m_NeedsBinding.Set(slot, false);
    return true;
}

// On success, out holds count world matrices. False can also follow a full write: when no bone
// resolves, the matrices are written as identity and the result is still false.
bool SkinnedMeshRendererManager::GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count)
{
    const dynamic_array<int32_t>& bones = renderer.GetBones();
    // Bones from an animator's skeleton: the animation module's pose, at once.
    if (bones.empty() && renderer.GetBindPoseCount() > 0)
    {
        AnimatorPoseJob* request = renderer.CreateAnimatorPoseJob(out, count, false, true);
        if (request == nullptr)
            return false;
        RunAnimatorPose(*request);
        DestroyAnimatorPoseJob(request);
        return true;
    }
    const int32_t slot = renderer.GetManagerIndex();
    if (slot != -1 && m_NeedsBinding.Test(slot))
        RebuildBinding(slot);
    // A flag still set after the rebuild attempt means the build did not succeed, so whatever
    // m_Bindings holds is not used.
    const SkinnedRendererBinding* binding = slot != -1 && !m_NeedsBinding.Test(slot) ? m_Bindings[slot] : nullptr;
    // Without a usable list, each bone is resolved by id and asked for its own matrix. Missing
    // bones become identity, which matches the list path, where they map to entry 0 with an
    // identity base.
    if (binding == nullptr || binding->kind != kSkinnedBindingBoneTransforms)
    {
        if (int32_t(bones.size()) < count)
            return false;
        bool found = false;
        for (int32_t i = 0; i < count; ++i)
        {
            if (Transform* bone = ResolveTransform(bones[i]))
            {
                bone->GetLocalToWorldMatrix(out[i]);
                found = true;
            }
            else
                out[i].SetIdentity();
        }
        return found;
    }
    // boneToTransform has boneCount entries, so a larger request is refused before anything is
    // written.
    if (binding->boneCount < count)
        return false;
    SkinnedMatrixScratch list(binding->transformCount);
    if (list.Get() == nullptr)
        return false;
    Matrix4x4f identity;
    identity.SetIdentity();
    ComputeBindingMatrices(*binding, identity, list.Get());
    for (int32_t i = 0; i < count; ++i)
        out[i] = list.Get()[binding->boneToTransform[i]];
    return binding->bonesResolved;
}

// Each result is rootWorldToLocal times the bone's world matrix, times the bind pose when
// bindPoses is given. Both paths below compute this product.
bool SkinnedMeshRendererManager::CalculateSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& rootWorldToLocal,
    const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot != -1 && m_NeedsBinding.Test(slot))
        RebuildBinding(slot);
    const SkinnedRendererBinding* binding = slot != -1 && !m_NeedsBinding.Test(slot) ? m_Bindings[slot] : nullptr;
    const bool boneTransforms = !renderer.GetBones().empty() || bindPoses == nullptr;
    if (binding != nullptr && boneTransforms && binding->kind == kSkinnedBindingBoneTransforms)
    {
        if (binding->boneCount < count)
            return false;
        SkinnedMatrixScratch list(binding->transformCount);
        if (list.Get() == nullptr)
            return false;
        // Using rootWorldToLocal as the base puts it at the front of each chain, so the bones come
        // out in root space without a separate multiplication per bone. An unresolved bone gets
        // rootWorldToLocal itself, as it does in the fallback below.
        ComputeBindingMatrices(*binding, rootWorldToLocal, list.Get());
        for (int32_t i = 0; i < count; ++i)
        {
            if (bindPoses != nullptr)
                MultiplyMatrices4x4Scalar(list.Get()[binding->boneToTransform[i]], bindPoses[i], out[i]);
            else
                out[i] = list.Get()[binding->boneToTransform[i]];
        }
        return binding->bonesResolved;
    }
    if (!GetBoneWorldMatrices(renderer, out, count))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        // out[i] is both the input world matrix and the destination, so the intermediate product
        // is kept in a local.
        Matrix4x4f rootBone;
        MultiplyMatrices4x4Scalar(rootWorldToLocal, out[i], rootBone);
        if (bindPoses != nullptr)
            MultiplyMatrices4x4Scalar(rootBone, bindPoses[i], out[i]);
        else
            out[i] = rootBone;
    }
    return true;
}

// Goes from the changed slot through its game object to the renderer, and skips refs for which any
// step is missing. Only the binding of the renderer found there is invalidated.
void OnSkinnedRendererTransformHierarchyChanged(const TransformHierarchyRef* refs, int32_t count)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfSlot(refs[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordSkinnedMeshRenderer) : nullptr;
        if (component != nullptr)
            manager->InvalidateBinding(*static_cast<SkinnedMeshRenderer*>(component));
    }
}

// Here the changed object is a key, so one ref can drop the bindings of many renderers.
// InvalidateBindingsWithKey finds them by the object's instance id, and they are rebuilt when next
// needed.
void OnSkinnedBindingKeyHierarchyChanged(const TransformHierarchyRef* refs, int32_t count)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfSlot(refs[i]);
        if (GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr)
            manager->InvalidateBindingsWithKey(*gameObject);
    }
}
