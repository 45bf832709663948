// The skinned mesh renderer's bounds and transform: its local bounds in the root bone's space,
// bounds from the bones' boxes, and the world matrix and bounds culling and drawing use.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <cmath>
#include <limits>

namespace
{
constexpr size_t kStackMatrixBytes = 1984;

bool IsEmptyBox(const BoundsMinMax& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) || (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}

BoundsMinMax EmptyBox()
{
    const float inf = std::numeric_limits<float>::infinity();
    return BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

AABB MinMaxToAABB(const BoundsMinMax& box)
{
    return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

void Enclose(BoundsMinMax& box, const AABB& add)
{
    const Vector3f lo = add.m_Center - add.m_Extent;
    const Vector3f hi = add.m_Center + add.m_Extent;
    box.m_Min = Vector3f(std::fmin(box.m_Min.x, lo.x), std::fmin(box.m_Min.y, lo.y), std::fmin(box.m_Min.z, lo.z));
    box.m_Max = Vector3f(std::fmax(box.m_Max.x, hi.x), std::fmax(box.m_Max.y, hi.y), std::fmax(box.m_Max.z, hi.z));
}

uint32_t WorldScaleKind(const Transform& transform)
{
    const TransformHierarchyRef ref = transform.GetTransformHierarchyRef();
    return ref.hierarchy != nullptr ? ref.hierarchy->GetWorldScaleKind(ref.index) : 0;
}

// Bone matrices of one computation, on the stack when small.
class BoneMatrixScratch
{
public:
    explicit BoneMatrixScratch(int32_t count)
    {
        const size_t bytes = sizeof(Matrix4x4f) * size_t(count > 0 ? count : 1);
        m_Heap = bytes > kStackMatrixBytes ? static_cast<Matrix4x4f*>(KAVRI_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16)) : nullptr;
        m_Data = bytes > kStackMatrixBytes ? m_Heap : reinterpret_cast<Matrix4x4f*>(m_Stack);
    }
    ~BoneMatrixScratch() { KAVRI_FREE(kMemTempAlloc, m_Heap); }
    Matrix4x4f* Get() const { return m_Data; }

private:
    alignas(16) uint8_t m_Stack[kStackMatrixBytes];
    Matrix4x4f* m_Heap;
    Matrix4x4f* m_Data;
};
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& box)
{
    m_AABB = box;
    m_DirtyAABB = false;
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SetLocalAABB(*this, box);
}

void SkinnedMeshRenderer::GetLocalAABB(AABB& out) const
{
    out = m_UpdateWhenOffscreen ? m_LastComputedLocalAABB : m_AABB;
}

bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* boneMatrices, int32_t count, BoundsMinMax& out)
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->CheckBoneIndices(count))
        return false;
    const dynamic_array<BoundsMinMax>& boxes = m_CachedMesh->GetCachedBonesBounds();
    if (int32_t(boxes.size()) < count)
        return false;
    out = EmptyBox();
    for (int32_t i = 0; i < count; ++i)
    {
        if (IsEmptyBox(boxes[size_t(i)]))
            continue;
        AABB placed;
        TransformAABB(MinMaxToAABB(boxes[size_t(i)]), boneMatrices[i], placed);
        Enclose(out, placed);
    }
    return true;
}

bool SkinnedMeshRenderer::GetBoneMatricesRelativeTo(const Matrix4x4f& matrix, Matrix4x4f* out, int32_t count)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager == nullptr || !manager->GetBoneWorldMatrices(*this, out, count))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const Matrix4x4f world = out[i];
        MultiplyMatrices4x4Scalar(matrix, world, out[i]);
    }
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalBounds(BoundsMinMax& out)
{
    const int32_t count = GetBindPoseCount();
    Transform* root = GetActualRootBone();
    if (root == nullptr)
        return false;
    BoneMatrixScratch scratch(count);
    if (scratch.Get() == nullptr || !GetBoneMatricesRelativeTo(root->GetWorldToLocalMatrix(), scratch.Get(), count))
        return false;
    return CalculateBoneBounds(scratch.Get(), count, out);
}

void SkinnedMeshRenderer::UpdateTransformInfo(RendererTransformInfo& info)
{
    Transform* root = GetActualRootBone();
    if (root == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    root->GetPositionAndRotation(position, rotation);
    const uint32_t scaleKind = WorldScaleKind(*root);
    const bool meshHasWeights = m_CachedMesh != nullptr && !m_CachedMesh->GetSharedData().skin.empty();

    bool fromBones = false;
    bool scaled = false;
    if (m_CachedMesh == nullptr || meshHasWeights)
    {
        info.transformType = int32_t(scaleKind & kTransformScaleOddNegative);
        info.worldMatrix.SetTranslationRotation(position, rotation);
        fromBones = true;
        scaled = scaleKind != 0;
        if (m_UpdateWhenOffscreen)
        {
            const int32_t count = GetBindPoseCount();
            BoneMatrixScratch scratch(count);
            BoundsMinMax box;
            SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
            if (scratch.Get() != nullptr && manager != nullptr && manager->GetBoneWorldMatrices(*this, scratch.Get(), count)
                && CalculateBoneBounds(scratch.Get(), count, box))
            {
                info.worldAABB = MinMaxToAABB(box);
                InverseTransformAABBByTranslationRotation(info.worldAABB, position, rotation, info.localAABB);
                m_LastComputedLocalAABB = info.localAABB;
                return;
            }
        }
    }
    else if (m_Cloth != nullptr || scaleKind == 0)
    {
        info.transformType = int32_t(scaleKind & kTransformScaleOddNegative);
        info.worldMatrix.SetTranslationRotation(position, rotation);
        scaled = scaleKind != 0;
    }
    else
    {
        info.worldMatrix = root->GetLocalToWorldMatrix();
        info.transformType = int32_t(scaleKind);
    }

    if (m_DirtyAABB)
    {
        BoundsMinMax box;
        if (!fromBones && m_CachedMesh != nullptr)
            SetLocalAABB(m_CachedMesh->GetLocalAABB());
        else if (CalculateRootLocalBounds(box))
            SetLocalAABB(MinMaxToAABB(box));
        else
            m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    info.localAABB = m_AABB;
    if (scaleKind != 0)
    {
        const Matrix4x4f full = root->GetLocalToWorldMatrix();
        TransformAABB(info.localAABB, full, info.worldAABB);
        if (scaled)
        {
            Matrix4x4f inverseRender, relative;
            inverseRender.SetInverseTranslationRotation(position, rotation);
            MultiplyMatrices4x4Scalar(inverseRender, full, relative);
            TransformAABB(m_AABB, relative, info.localAABB);
        }
    }
    else
        TransformAABBByTranslationRotation(info.localAABB, position, rotation, info.worldAABB);
    m_LastComputedLocalAABB = info.localAABB;
}
