// The skinning manager's bindings: their lazy build from the renderer's bones, the key hash with
// its hierarchy-change interest, their removal when a hierarchy changes, and the bone and skin
// matrices computed through them.
#include "Runtime/Meshes/SkinnedRendererBinding.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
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
// Scratch matrices up to this size stay on the stack.
constexpr size_t kStackScratchBytes = 1984;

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

Transform* TransformOfSlot(const TransformHierarchyRef& ref)
{
    return ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
}

// Matrices of a list, on the stack when small.
class ScratchMatrices
{
public:
    explicit ScratchMatrices(int32_t count)
    {
        const size_t bytes = sizeof(Matrix4x4f) * size_t(count > 0 ? count : 1);
        m_Heap = bytes > kStackScratchBytes ? static_cast<Matrix4x4f*>(KAVRI_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16)) : nullptr;
        m_Data = m_Heap != nullptr ? m_Heap : reinterpret_cast<Matrix4x4f*>(m_Stack);
        m_Valid = bytes <= kStackScratchBytes || m_Heap != nullptr;
    }
    ~ScratchMatrices() { KAVRI_FREE(kMemTempAlloc, m_Heap); }
    Matrix4x4f* Get() const { return m_Valid ? m_Data : nullptr; }

private:
    alignas(16) uint8_t m_Stack[kStackScratchBytes];
    Matrix4x4f* m_Heap;
    Matrix4x4f* m_Data;
    bool m_Valid;
};
}

uint32_t HashInstanceID(int32_t instanceID) { return JenkinsIntegerHash(uint32_t(instanceID)); }

void ComputeBindingMatrices(const SkinnedRendererBinding& binding, const Matrix4x4f& base, Matrix4x4f* out)
{
    const TransformHierarchy& hierarchy = *binding.rendererTransform.hierarchy;
    out[0] = base;
    for (int32_t e = 1; e < binding.transformCount; ++e)
    {
        const TransformLocalTRS& local = hierarchy.m_LocalTransforms[binding.transformSlots[e]];
        Matrix4x4f trs;
        trs.SetTRS(Vector3f(local.position.x, local.position.y, local.position.z), local.rotation,
            Vector3f(local.scale.x, local.scale.y, local.scale.z));
        MultiplyMatrices4x4Scalar(out[binding.parentIndices[e]], trs, out[e]);
    }
}

bool SkinnedMeshRendererManager::ChainHasKey(int32_t key) const
{
    for (int32_t s = m_BindingBuckets[HashInstanceID(key) & (kBindingBucketCount - 1)]; s != -1; s = m_BindingChainNext[s])
        if (m_Bindings[s] != nullptr && m_Bindings[s]->key == key)
            return true;
    return false;
}

void SkinnedMeshRendererManager::UnlinkFromBucket(int32_t slot, int32_t key)
{
    int32_t* link = &m_BindingBuckets[HashInstanceID(key) & (kBindingBucketCount - 1)];
    while (*link != -1 && *link != slot)
        link = &m_BindingChainNext[*link];
    if (*link == slot)
        *link = m_BindingChainNext[slot];
    m_BindingChainNext[slot] = -1;
}

void SkinnedMeshRendererManager::InstallBinding(int32_t slot, SkinnedRendererBinding* binding)
{
    m_Bindings[slot] = binding;
    const int32_t bucket = int32_t(HashInstanceID(binding->key) & (kBindingBucketCount - 1));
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

void SkinnedMeshRendererManager::RemoveBinding(int32_t slot)
{
    SkinnedRendererBinding* binding = m_Bindings[slot];
    if (binding == nullptr)
        return;
    const int32_t key = binding->key;
    UnlinkFromBucket(slot, key);
    m_Bindings[slot] = nullptr;
    if (!ChainHasKey(key))
        if (GameObject* keyObject = ResolveGameObject(key))
            SetInterest(keyObject->GetTransform(), GetSkinnedBindingKeySystem(), false);
    if (SkinnedMeshRenderer* renderer = m_Renderers[slot])
        SetInterest(renderer->GetEffectiveTransform(), GetSkinnedRendererTransformSystem(), false);
    KAVRI_FREE(kMemDefault, binding);
}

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
    SetInterest(gameObject.GetTransform(), GetSkinnedBindingKeySystem(), false);
}

void SkinnedMeshRendererManager::RebuildBinding(int32_t slot)
{
    SkinnedMeshRenderer* renderer = m_Renderers[slot];
    if (renderer == nullptr || m_BindingExcluded.Test(slot) || renderer->IsAABBDirty())
        return;
    // Renderers whose bones come from an animator's skeleton build no binding without the
    // animation module: they take the main-thread path.
    if (!renderer->GetBones().empty() || renderer->GetBindPoseCount() == 0)
        BuildBoneTransformBinding(slot);
}

void SkinnedMeshRendererManager::RebuildDirtyBindings()
{
    if (m_NeedsBinding.GetCount() == 0)
        return;
    for (int32_t slot = 0; slot < GetHighWater(); ++slot)
        if (m_NeedsBinding.Test(slot))
            RebuildBinding(slot);
}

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
        if (bone == nullptr)
        {
            boneSlots[i] = -1;
            continue;
        }
        const TransformHierarchyRef ref = bone->GetTransformHierarchyRef();
        if (ref.hierarchy != hierarchy)
            return false;
        boneSlots[i] = ref.index;
        while (keyTransform != nullptr && !Transform::IsChildOf(bone, keyTransform))
            keyTransform = keyTransform->GetParent();
    }
    if (keyTransform == nullptr || keyTransform->GetGameObjectPtr() == nullptr)
        return false;

    // The list: entry 0 the world, then every bone and its ancestors, parents first.
    const uint32_t capacity = hierarchy->m_Capacity;
    dynamic_array<uint8_t> visited(kMemTempAlloc);
    visited.resize_initialized(capacity, 0);
    dynamic_array<int32_t> listIndexOfSlot(kMemTempAlloc);
    listIndexOfSlot.resize_initialized(capacity, 0);
    dynamic_array<int32_t> listSlots(kMemTempAlloc);
    listSlots.push_back(0);
    dynamic_array<int32_t> climb(kMemTempAlloc);
    for (int32_t i = 0; i < boneCount; ++i)
    {
        climb.clear();
        for (int32_t s = boneSlots[i]; s != -1 && visited[size_t(s)] == 0; s = hierarchy->m_ParentIndices[s])
        {
            visited[size_t(s)] = 1;
            climb.push_back(s);
        }
        for (size_t c = climb.size(); c-- > 0;)
        {
            listIndexOfSlot[size_t(climb[c])] = int32_t(listSlots.size());
            listSlots.push_back(climb[c]);
        }
    }

    Mesh* mesh = renderer.GetCachedMesh();
    const bool meshHasWeights = mesh != nullptr && !mesh->GetSharedData().skin.empty();
    const bool boundsFromBones = renderer.GetUpdateWhenOffscreen() && (mesh == nullptr || meshHasWeights);
    int32_t boundsCapacity = 0;
    const dynamic_array<BoundsMinMax>* boneBounds = nullptr;
    if (renderer.GetUpdateWhenOffscreen())
    {
        if (mesh == nullptr)
            return false;
        if (meshHasWeights)
        {
            if (!mesh->CheckBoneIndices(boneCount))
                return false;
            boneBounds = &mesh->GetCachedBonesBounds();
            if (int32_t(boneBounds->size()) != boneCount)
                return false;
            boundsCapacity = boneCount;
        }
    }

    const int32_t transformCount = int32_t(listSlots.size());
    const size_t header = (sizeof(SkinnedRendererBinding) + 15) & ~size_t(15);
    const size_t ints = sizeof(int32_t) * (2 * size_t(transformCount) + size_t(boneCount) + size_t(boundsCapacity));
    const size_t intsPadded = (ints + 15) & ~size_t(15);
    uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemDefault, header + intsPadded + sizeof(AABB) * size_t(boundsCapacity), 16));
    if (block == nullptr)
        return false;
    SkinnedRendererBinding* binding = new (block) SkinnedRendererBinding();
    int32_t* ints32 = reinterpret_cast<int32_t*>(block + header);
    binding->parentIndices = ints32;
    binding->transformSlots = ints32 + transformCount;
    binding->boneToTransform = ints32 + 2 * transformCount;
    binding->boundsBoneIndex = ints32 + 2 * transformCount + boneCount;
    binding->boneBounds = reinterpret_cast<AABB*>(block + header + intsPadded);
    binding->transformCount = transformCount;
    binding->boneCount = boneCount;
    binding->transformSlots[0] = 0;
    binding->parentIndices[0] = 0;
    for (int32_t e = 1; e < transformCount; ++e)
    {
        const int32_t parent = hierarchy->m_ParentIndices[listSlots[e]];
        binding->transformSlots[e] = listSlots[e];
        binding->parentIndices[e] = parent != -1 ? listIndexOfSlot[size_t(parent)] : 0;
    }

    binding->kind = kSkinnedBindingBoneTransforms;
    binding->skinned = mesh == nullptr || meshHasWeights || renderer.GetCloth() != nullptr;
    binding->multiBone = renderer.GetEffectiveQuality() != 1;
    binding->boundsFromBones = boundsFromBones;
    binding->key = keyTransform->GetGameObjectPtr()->GetInstanceID();
    binding->rendererTransform = own->GetTransformHierarchyRef();
    binding->rootSlot = root->GetTransformHierarchyRef().index;
    binding->localAABB = renderer.GetSkinnedLocalAABB();
    for (int32_t i = 0; i < boneCount; ++i)
    {
        binding->boneToTransform[i] = boneSlots[i] != -1 ? listIndexOfSlot[size_t(boneSlots[i])] : 0;
        binding->bonesResolved |= boneSlots[i] != -1;
    }
    if (boundsFromBones && boneBounds != nullptr)
        for (int32_t i = 0; i < boundsCapacity; ++i)
        {
            const BoundsMinMax& box = (*boneBounds)[size_t(i)];
            if (std::isinf(box.m_Min.x) && box.m_Min.x > 0 && box.m_Min.y == box.m_Min.x && box.m_Min.z == box.m_Min.x)
                continue;
            if (std::isinf(box.m_Max.x) && box.m_Max.x < 0 && box.m_Max.y == box.m_Max.x && box.m_Max.z == box.m_Max.x)
                continue;
            binding->boundsBoneIndex[binding->boundsCount] = binding->boneToTransform[i];
            binding->boneBounds[binding->boundsCount] = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
            ++binding->boundsCount;
        }

    InstallBinding(slot, binding);
    m_NeedsBinding.Set(slot, false);
    return true;
}

bool SkinnedMeshRendererManager::GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count)
{
    const dynamic_array<int32_t>& bones = renderer.GetBones();
    // Bones from an animator's skeleton need the animation module.
    if (bones.empty() && renderer.GetBindPoseCount() > 0)
        return false;
    const int32_t slot = renderer.GetManagerIndex();
    if (slot != -1 && m_NeedsBinding.Test(slot))
        RebuildBinding(slot);
    const SkinnedRendererBinding* binding = slot != -1 && !m_NeedsBinding.Test(slot) ? m_Bindings[slot] : nullptr;
    if (binding == nullptr)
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
    if (binding->boneCount < count)
        return false;
    ScratchMatrices list(binding->transformCount);
    if (list.Get() == nullptr)
        return false;
    Matrix4x4f identity;
    identity.SetIdentity();
    ComputeBindingMatrices(*binding, identity, list.Get());
    for (int32_t i = 0; i < count; ++i)
        out[i] = list.Get()[binding->boneToTransform[i]];
    return binding->bonesResolved;
}

bool SkinnedMeshRendererManager::CalculateSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& rootWorldToLocal,
    const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot != -1 && m_NeedsBinding.Test(slot))
        RebuildBinding(slot);
    const SkinnedRendererBinding* binding = slot != -1 && !m_NeedsBinding.Test(slot) ? m_Bindings[slot] : nullptr;
    const bool boneTransforms = !renderer.GetBones().empty() || bindPoses == nullptr;
    if (binding != nullptr && boneTransforms)
    {
        if (binding->boneCount < count)
            return false;
        ScratchMatrices list(binding->transformCount);
        if (list.Get() == nullptr)
            return false;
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
        Matrix4x4f rootBone;
        MultiplyMatrices4x4Scalar(rootWorldToLocal, out[i], rootBone);
        if (bindPoses != nullptr)
            MultiplyMatrices4x4Scalar(rootBone, bindPoses[i], out[i]);
        else
            out[i] = rootBone;
    }
    return true;
}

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
