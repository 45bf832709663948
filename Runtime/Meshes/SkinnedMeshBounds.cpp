// The skinned mesh renderer's bounds and transform: its local bounds in the root bone's space,
// bounds from the bones' boxes, and the world matrix and bounds culling and drawing use.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/SkinnedBoundsSupport.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformHierarchy.h"

namespace
{
// Returns 0 when the transform has no hierarchy, which callers read as no scale and so place the
// box by translation and rotation alone.
uint32_t WorldScaleKind(const Transform& transform)
{
    const TransformHierarchyRef ref = transform.GetTransformHierarchyRef();
    return ref.hierarchy != nullptr ? ref.hierarchy->GetWorldScaleKind(ref.index) : 0;
}
}

// Clears the dirty flag, so a box set here is kept by later transform updates until something
// marks the bounds dirty again.
void SkinnedMeshRenderer::SetLocalAABB(const AABB& box)
{
    m_AABB = box;
    m_DirtyAABB = false;
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SetLocalAABB(*this, box);
}

void SkinnedMeshRenderer::GetLocalAABB(AABB& out)
{
    const RendererTransformInfo& info = GetTransformInfo();
    out = m_UpdateWhenOffscreen ? info.localAABB : m_AABB;
}

// Places each bone's box by its matrix and encloses the results. The answer is in whatever space
// the matrices lead to: world matrices give a world box, root-relative ones a box in the root's
// space. Bones with an empty box add nothing.
bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* boneMatrices, int32_t count, BoundsMinMax& out)
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->CheckBoneIndices(count))
        return false;
    const dynamic_array<BoundsMinMax>& boxes = m_CachedMesh->GetCachedBonesBounds();
    if (int32_t(boxes.size()) < count)
        return false;
    out = EmptyBoundsMinMax();
    for (int32_t i = 0; i < count; ++i)
    {
        if (IsEmptyBoneBounds(boxes[size_t(i)]))
            continue;
        AABB placed;
        TransformAABB(MinMaxToAABB(boxes[size_t(i)]), boneMatrices[i], placed);
        EncloseAABB(out, placed);
    }
    return true;
}

// Fills out with the bones' world matrices, then multiplies each in place by the given matrix, so
// out[i] becomes matrix * world.
bool SkinnedMeshRenderer::GetBoneMatricesRelativeTo(const Matrix4x4f& matrix, Matrix4x4f* out, int32_t count)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager == nullptr || !manager->GetBoneWorldMatrices(*this, out, count))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        // Copied first because out[i] is both an operand and the destination of the product.
        const Matrix4x4f world = out[i];
        MultiplyMatrices4x4Scalar(matrix, world, out[i]);
    }
    return true;
}

// Uses the root's full inverse, scale included, so the box is in the same space as m_AABB.
bool SkinnedMeshRenderer::CalculateRootLocalBounds(BoundsMinMax& out)
{
    const int32_t count = GetBindPoseCount();
    Transform* root = GetActualRootBone();
    if (root == nullptr)
        return false;
    SkinnedMatrixScratch scratch(count);
    if (scratch.Get() == nullptr || !GetBoneMatricesRelativeTo(root->GetWorldToLocalMatrix(), scratch.Get(), count))
        return false;
    return CalculateBoneBounds(scratch.Get(), count, out);
}

// Skinned vertices already carry the root's scale, because their palette is built with an inverse
// that leaves scale out. For them the world matrix is translation and rotation only. A scaled mesh
// with neither weights nor cloth needs the full matrix instead.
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
        // The bones' world box is taken back into the unscaled render space, and the return leaves
        // m_AABB and its dirty flag alone. If matrices or boxes can't be had, the stored box below
        // is used.
        if (m_UpdateWhenOffscreen)
        {
            const int32_t count = GetBindPoseCount();
            SkinnedMatrixScratch scratch(count);
            BoundsMinMax box;
            SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
            if (scratch.Get() != nullptr && manager != nullptr && manager->GetBoneWorldMatrices(*this, scratch.Get(), count)
                && CalculateBoneBounds(scratch.Get(), count, box))
            {
                info.worldAABB = MinMaxToAABB(box);
                InverseTransformAABBByTranslationRotation(info.worldAABB, position, rotation, info.localAABB);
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

    // The fallback zero box is written straight to m_AABB, which leaves the flag set, so the next
    // update that gets here tries again.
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
        // m_AABB is in the root's scaled space while the world matrix has no scale, so the scale
        // has to move into the local box. With a uniform scale of 2, a half-size of 1 becomes 2.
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
}

void SkinnedMeshRenderer::UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds)
{
    RendererTransformInfo& info = GetTransformInfoForUpdate();
    // Saved before the update overwrites it, as it may become the previous frame's matrix.
    const Matrix4x4f previousWorld = info.worldMatrix;
    UpdateTransformInfo(info);
    FinishTransformInfoUpdate(previousWorld, updateFrame);
    if (tableBounds != nullptr)
        *tableBounds = info.worldAABB;
}

void SkinnedMeshRenderer::FinishTransformInfoUpdate(const Matrix4x4f& previousWorld, int32_t updateCounter)
{
    RendererTransformInfo& info = GetTransformInfoForUpdate();
    // Only the first update for a counter value moves the previous matrix. A second update with
    // the same counter keeps it, so motion is still measured from the last frame. A counter of -1
    // means no earlier update, and the current matrix is used to give no motion.
    if (info.lastUpdateCounter != updateCounter)
    {
        info.previousWorldMatrix = info.lastUpdateCounter == -1 ? info.worldMatrix : previousWorld;
        info.lastUpdateCounter = updateCounter;
    }
    MarkTransformInfoUpdated();
}
