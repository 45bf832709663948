// The skinned mesh renderer's other users of its skinned vertices: the cloth module's preparation,
// first pose and hand-over, the particle shapes' records with a given root, and baking into a mesh.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <new>

namespace
{
// Baking clears the root bone so that the renderer's own transform is the root; every way out of
// the bake puts it back.
class ScopedRootBoneClear
{
public:
    explicit ScopedRootBoneClear(int32_t& rootBone) : m_RootBone(rootBone), m_Saved(rootBone) { rootBone = 0; }
    ~ScopedRootBoneClear() { m_RootBone = m_Saved; }
    // A copy would write the saved id back a second time.
    ScopedRootBoneClear(const ScopedRootBoneClear&) = delete;
    ScopedRootBoneClear& operator=(const ScopedRootBoneClear&) = delete;

private:
    // A reference to the renderer's own field, so the guard must not outlive the renderer.
    int32_t& m_RootBone;
    int32_t m_Saved;
};

// Matrices the bake's bounds need: on the stack while they stay below 2,048 bytes.
constexpr int32_t kStackBoneMatrices = 2048 / int32_t(sizeof(Matrix4x4f)) - 1;

// Deforming writes stream 0 only, so BakeMesh uses this mask to copy what lies elsewhere. A valid
// channel 3 in stream 1 sets 1u << 3, which is 8.
uint32_t ChannelsOutsideFirstStream(const VertexData& vertices)
{
    uint32_t mask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (vertices.GetChannel(c).IsValid() && vertices.GetChannel(c).stream != 0)
            mask |= 1u << c;
    return mask;
}
}

// Takes the palette and the root's pose ahead of the cloth pass. When the record still fits,
// PrepareSkinning reuses its palette and doesn't compute one again.
bool SkinnedMeshRenderer::PrepareClothSkinning()
{
    if (m_Cloth == nullptr || m_CachedMesh == nullptr)
        return false;
    ClothModuleInterface* clothModule = GetClothModule();
    if (clothModule != nullptr)
        clothModule->NotifyPrepare(m_Cloth, *this);
    // The old record and pose go first, since the pointers are overwritten below. If an allocation
    // then fails, the renderer is left with neither and with the ready flag down.
    ReleaseClothSkinning();

    const int32_t bindPoses = GetBindPoseCount();
    const int32_t shapes = GetActiveBlendShapeCount();
    Transform* root = GetActualRootBone();
    const Matrix4x4f rootWorldToLocal = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f().SetIdentity();
    // The palette indexes by the mesh's bone indices: the same guard as every other record.
    const bool withBones = HasBonesToSkin() && m_CachedMesh->CheckBoneIndices(bindPoses);
    SkinMeshInfo* info = CreateSkinMeshInfo(bindPoses, shapes);
    void* poseMemory = KAVRI_MALLOC_ALIGNED(kMemRenderer, sizeof(ClothSkinPose), 16);
    // Either allocation can fail alone, so whichever succeeded is given back.
    if (info == nullptr || poseMemory == nullptr)
    {
        if (info != nullptr)
            ReleaseSkinMeshInfo(info);
        KAVRI_FREE(kMemRenderer, poseMemory);
        return false;
    }
    // The record has room for every bind pose, but its count stays 0 until a palette is really
    // written. PrepareSkinning reads 0 as a mesh skinned without bones.
    info->boneCount = 0;
    info->blendShapeWeightCount = shapes;
    if (withBones && CalculateSkinMatrices(rootWorldToLocal, info->boneMatrices, bindPoses))
        info->boneCount = bindPoses;
    m_ClothSkinInfo = info;
    // Built in raw aligned memory, so ReleaseClothSkinning has to run the destructor and free the
    // block by hand.
    m_ClothSkinPose = new (poseMemory) ClothSkinPose();
    m_ClothSkinPose->worldToLocalNoScale = rootWorldToLocal;
    if (root != nullptr)
    {
        root->GetPositionAndRotation(m_ClothSkinPose->worldPosition, m_ClothSkinPose->worldRotation);
        m_ClothSkinPose->lossyScale = root->GetLossyScale();
        m_ClothSkinPose->worldRotationAndScale = root->GetWorldRotationAndScale();
    }
    // Raised last, when both the record and the pose are complete.
    m_ClothSkinInfoReady = true;
    if (clothModule != nullptr)
        clothModule->NotifyPrepared(m_Cloth);
    return true;
}

// Can be called repeatedly, as both pointers are cleared. It drops only this renderer's reference
// to the record; a PrepareSkinning that reused it holds its own.
void SkinnedMeshRenderer::ReleaseClothSkinning()
{
    m_ClothSkinInfoReady = false;
    if (m_ClothSkinInfo != nullptr)
        ReleaseSkinMeshInfo(m_ClothSkinInfo);
    m_ClothSkinInfo = nullptr;
    if (m_ClothSkinPose != nullptr)
    {
        m_ClothSkinPose->~ClothSkinPose();
        KAVRI_FREE(kMemRenderer, m_ClothSkinPose);
    }
    m_ClothSkinPose = nullptr;
}

// Gives the cloth a first pose at once when the mesh is set, by skinning on the calling thread.
void SkinnedMeshRenderer::RefreshClothVertices()
{
    // These flags leave the device buffer alone and point the record's destination at
    // m_CpuSkinnedVertices, which the hand-over reads.
    SkinMeshInfo* info = PrepareSkinning(kSkinPrepareNoVertexBuffer | kSkinPrepareCpuOutput, nullptr);
    if (info == nullptr)
        return;
    if (ClothModuleInterface* clothModule = GetClothModule())
        clothModule->NotifyPrepare(m_Cloth, *this);
    DeformSkinnedMesh(*info);
    GiveSkinnedVerticesToCloth(info, true);
    ReleaseSkinMeshInfo(info);
}

// The module gets pointers into interleaved vertices, all stepped by one stride. With a normal
// offset of 12 and a stride of 40, the normal of vertex 2 is at byte 2 * 40 + 12 = 92. A null
// pointer stands for normals or tangents that were not skinned.
void SkinnedMeshRenderer::GiveSkinnedVerticesToCloth(const SkinMeshInfo* info, bool first)
{
    ClothModuleInterface* clothModule = GetClothModule();
    if (clothModule == nullptr || m_Cloth == nullptr || info == nullptr || info->destination == nullptr)
        return;
    const uint8_t* vertices = info->destination;
    clothModule->ReceiveSkinnedVertices(m_Cloth, vertices, info->skinNormals ? vertices + info->normalOffset : nullptr,
        info->skinTangents ? vertices + info->tangentOffset : nullptr, info->destinationStride, first);
}

void SkinnedMeshRenderer::UploadClothVertices()
{
    if (m_CpuSkinnedVertices.empty() || m_CachedMesh == nullptr)
        return;
    UpdateSkinnedVertexBuffer(false);
    const SkinnedMeshOutputProvider* output = GetSkinnedMeshOutputProvider();
    if (m_SkinnedVertexBuffer != nullptr && output != nullptr)
        output->writeBuffer(m_SkinnedVertexBuffer, m_CpuSkinnedVertices.data(), uint32_t(m_CpuSkinnedVertices.size()));
    ClothModuleInterface* clothModule = GetClothModule();
    Transform* root = GetActualRootBone();
    if (clothModule == nullptr || m_Cloth == nullptr || root == nullptr)
        return;
    // The first three floats are the centre and the last three the half-size, in world space.
    float bounds[6];
    clothModule->GetWorldBounds(m_Cloth, bounds);
    AABB local;
    // The inverse includes scale because UpdateTransformInfo applies the root's full matrix to
    // m_AABB again.
    TransformAABB(AABB(Vector3f(bounds[0], bounds[1], bounds[2]), Vector3f(bounds[3], bounds[4], bounds[5])), root->GetWorldToLocalMatrix(), local);
    SetLocalAABB(local);
    // The world box still comes from the old local box until this update runs.
    QueueBoundsUpdate();
}

void UploadClothVertices(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->UploadClothVertices();
}

void SkinnedMeshRenderer::Deactivate(int deactivationMode)
{
    if (m_Cloth != nullptr)
        if (ClothModuleInterface* clothModule = GetClothModule())
            clothModule->OnRendererDeactivated(m_Cloth);
    Renderer::Deactivate(deactivationMode);
    ClearAnimatorBoneMap();
}

// Like PrepareSkinning, but relative to the caller's matrix and without source or destination,
// which are left for the caller to fill. The caller owns the returned reference.
SkinMeshInfo* SkinnedMeshRenderer::CreateSkinMeshInfoWithRoot(const Matrix4x4f& rootMatrix)
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    const int32_t bindPoses = GetBindPoseCount();
    if (bindPoses > 0 && !m_CachedMesh->CheckBoneIndices(bindPoses))
    {
        ErrorStringObject(kBoneWeightsDoNotMatchBonesMessage, GetInstanceID());
        return nullptr;
    }
    const bool withBones = HasBonesToSkin();
    // With bones, trailing inactive shapes are cut off; without them all stored weights are kept,
    // up to the mesh's shape count. Weights of 0.5, 0, 0 on three shapes give 1 with bones and 3
    // without.
    const int32_t shapes = withBones ? GetActiveBlendShapeCount() : std::min(int32_t(m_BlendShapeWeights.size()), m_BlendShapeCount);
    SkinMeshInfo* info = CreateSkinMeshInfo(bindPoses, shapes);
    if (info == nullptr)
        return nullptr;
    info->boneCount = bindPoses;
    info->blendShapeWeightCount = shapes;
    info->vertexCount = int32_t(m_CachedMesh->GetVertexCount());
    info->skinOnGPU = false;
    if (withBones)
    {
        info->bonesPerVertex = GetBonesPerVertex();
        info->influences = m_CachedMesh->GetBoneWeights(info->bonesPerVertex);
        if (info->influences == nullptr || !CalculateSkinMatrices(rootMatrix, info->boneMatrices, bindPoses))
        {
            ReleaseSkinMeshInfo(info);
            return nullptr;
        }
    }
    else
    {
        // No palette to apply: the caller's deformation only adds the blend shapes.
        info->boneCount = 0;
        info->boneMatrices = nullptr;
    }
    if (shapes > 0)
    {
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + shapes, info->blendShapeWeights);
        info->blendShapeData = &m_CachedMesh->GetBlendShapeData();
    }
    return info;
}

// Bakes the current pose into target, in the space of the renderer's own transform without its
// scale.
void SkinnedMeshRenderer::BakeMesh(Mesh* target)
{
    Mesh* source = m_CachedMesh;
    // Baking into the source would overwrite the vertices being read.
    if (source == nullptr || target == nullptr || target == source)
        return;
    ScopedRootBoneClear rootBoneCleared(m_RootBone);
    // Without the CPU output flag the record's destination stays unset, so it can be pointed into
    // the target below. Without the GPU flag the work stays on the CPU.
    SkinMeshInfo* info = PrepareSkinning(kSkinPrepareNoVertexBuffer, nullptr);
    if (info == nullptr)
        return;

    // Data shared with another mesh must be split off before it is written. The weights go too, as
    // the result is already posed.
    target->UnshareSharedData();
    target->SetBoneWeights(nullptr, 0);
    const VertexData& sourceVertices = source->GetSharedData().vertexData;
    SharedMeshData& targetData = target->GetWritableSharedData();
    VertexData& targetVertices = targetData.vertexData;
    // The source's stream layout and formats are kept so that the target's stream 0 has the stride
    // the record was prepared with.
    if (!targetVertices.Resize(sourceVertices.GetVertexCount(), m_SkinnedChannelMask, ~m_SkinnedChannelMask, sourceVertices.GetStreamLayout(),
            sourceVertices.GetChannelFormats()))
    {
        ReleaseSkinMeshInfo(info);
        return;
    }
    info->destination = targetVertices.GetDataPtr() + targetVertices.GetStream(0).offset;
    DeformSkinnedMesh(*info);
    // Stream 0 now holds the deformed vertices; the channels in other streams are copied
    // unchanged.
    CopyVertexDataChannels(sourceVertices.GetVertexCount(), ChannelsOutsideFirstStream(sourceVertices) & m_SkinnedChannelMask,
        sourceVertices, targetVertices);
    ReleaseSkinMeshInfo(info);

    const SharedMeshData& sourceData = source->GetSharedData();
    if (&targetData != &sourceData)
    {
        targetData.indexFormat = sourceData.indexFormat;
        targetData.indexBuffer.assign(sourceData.indexBuffer.begin(), sourceData.indexBuffer.end());
        targetData.subMeshes.assign(sourceData.subMeshes.begin(), sourceData.subMeshes.end());
    }
    target->MarkModified(m_SkinnedChannelMask, true);

    const int32_t bindPoses = GetBindPoseCount();
    if (bindPoses <= 0)
        return;
    Transform* root = GetActualRootBone();
    // The same unscaled root space as the palette, so the box fits the baked vertices.
    const Matrix4x4f rootWorldToLocal = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f().SetIdentity();
    // 16-byte aligned: an animator's pose function writes them.
    alignas(16) Matrix4x4f stackMatrices[kStackBoneMatrices];
    dynamic_array<Matrix4x4f, 16> heapMatrices(kMemTempAlloc);
    Matrix4x4f* matrices = stackMatrices;
    // With 64-byte matrices, 2048 / 64 - 1 gives 31 on the stack; a mesh with 32 bind poses uses
    // the heap.
    if (bindPoses > kStackBoneMatrices)
    {
        heapMatrices.resize_uninitialized(size_t(bindPoses));
        matrices = heapMatrices.data();
    }
    BoundsMinMax bounds;
    // Turns minimum and maximum into centre and half-size: -1 and 3 on an axis become 1 and 2.
    if (GetBoneMatricesRelativeTo(rootWorldToLocal, matrices, bindPoses) && CalculateBoneBounds(matrices, bindPoses, bounds))
        target->SetLocalAABB(AABB((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f));
}
