// The skinned mesh renderer: its mesh, bones, root bone, blend shape weights and quality, its
// messages from the mesh, its manager registration, and the preparation of its skin job record.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/AnimatorPoseJob.h"
#include "Runtime/Meshes/BlendShapeWeightBinding.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <new>

namespace
{
// A weight must be above this to count as active.
constexpr float kActiveBlendShapeWeight = 0.0001f;

// The class has 16-byte aligned needs, so plain allocation isn't used. Returns null when memory
// runs out.
Object* ProduceSkinnedMeshRenderer(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SkinnedMeshRenderer), 16);
    return memory != nullptr ? new (memory) SkinnedMeshRenderer(label) : nullptr;
}

// The constant exists for its initializer, which registers the class functions during static
// initialization.
const bool s_SkinnedMeshRendererFunctions = SetEngineClassFunctions(kTypeRecordSkinnedMeshRenderer, ProduceSkinnedMeshRenderer,
    sizeof(SkinnedMeshRenderer), SkinnedMeshRenderer::InitializeClass, nullptr, SkinnedMeshRenderer::CleanupClass);

// Returns null for id 0, for an object that isn't found and for one of another type. The type
// record must belong to T, since the static_cast relies on that check. With load false, only
// objects already in memory are found.
template<class T>
T* ResolveObject(int32_t id, const TypeRecord& type, bool load)
{
    if (id == 0)
        return nullptr;
    Object* object = load ? FindOrLoadObject(id) : FindObjectByInstanceID(id);
    return object != nullptr && object->GetType()->IsDerivedFrom(&type) ? static_cast<T*>(object) : nullptr;
}

void HandleMeshDelete(Object* receiver, int, MessageData*) { static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted(); }
// The mesh's contents changed but the mesh is the same, so only the manager's binding is dropped.
void HandleMeshModified(Object* receiver, int, MessageData*)
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->InvalidateBinding(*static_cast<SkinnedMeshRenderer*>(receiver));
}

void InvalidateBindingOf(SkinnedMeshRenderer& renderer)
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->InvalidateBinding(renderer);
}

// A channel the kernels can skin: three or more floats in stream 0.
bool IsSkinnableChannel(const ChannelInfo& channel)
{
    return channel.dimension >= 3 && channel.stream == 0 && channel.format == kVertexFormatFloat;
}
}

const TypeRecord* SkinnedMeshRenderer::GetTypeRecord() { return &kTypeRecordSkinnedMeshRenderer; }

// CleanupClass undoes these two steps in reverse order.
void SkinnedMeshRenderer::InitializeClass()
{
    InitializeSkinnedMeshRendererManager();
    RegisterBlendShapeWeightBinding();
}

void SkinnedMeshRenderer::CleanupClass()
{
    UnregisterBlendShapeWeightBinding();
    CleanupSkinnedMeshRendererManager();
}

void SkinnedMeshRenderer::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordSkinnedMeshRenderer, kDidModifyMeshDelete, HandleMeshDelete, &kTypeRecordMesh);
    table.RegisterMessageHandler(&kTypeRecordSkinnedMeshRenderer, kDidModifyMesh, HandleMeshModified, nullptr);
}

// The bounds start dirty, so the first transform update works them out, and a manager index of -1
// means not registered.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabel label)
    : Renderer(label, kRendererTypeSkinnedMesh)
    , m_Mesh(0)
    , m_CachedMesh(nullptr)
    , m_Bones(kMemRenderer)
    , m_RootBone(0)
    , m_AnimatorBoneIndices(kMemRenderer)
    , m_AnimatorRootBoneIndex(0)
    , m_MappedAnimator(nullptr)
    , m_BlendShapeCount(0)
    , m_BlendShapeWeights(kMemRenderer)
    , m_AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_Quality(0)
    , m_UpdateWhenOffscreen(false)
    , m_SkinnedMotionVectors(true)
    , m_DirtyAABB(true)
    , m_NeedsSkinning(false)
    , m_CpuSkinnedVertices(kMemRenderer)
    , m_SkinnedChannelMask(0)
    , m_Cloth(nullptr)
    , m_SkinnedVertexBuffer(nullptr)
    , m_PreviousSkinnedVertexBuffer(nullptr)
    , m_SkinningHandle(0)
    , m_GpuSkinningObject(nullptr)
    , m_BoneMatrixBuffer(nullptr)
    , m_ClothSkinInfo(nullptr)
    , m_ClothSkinPose(nullptr)
    , m_ClothSkinInfoReady(false)
    , m_ManagerIndex(-1)
{
    // Lets code walking a mesh's user list get back to the renderer from its node.
    m_MeshUserNode.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // Both fences come first because running jobs may still use memory that the rest of the
    // destructor releases.
    WaitForJobFence(m_SkinJobFence);
    WaitForJobFence(m_CpuSkinningFence);
    // A renderer destroyed without deactivation still leaves the animator's callback list.
    ReleaseAnimatorBoneMap();
    if (m_Cloth != nullptr)
        if (ClothModuleInterface* clothModule = GetClothModule())
            clothModule->OnRendererDeactivated(m_Cloth);
    ReleaseClothSkinning();
    ReleaseGPUResources();
    // Still registered, so the manager must forget the renderer before its memory goes.
    if (m_ManagerIndex != -1)
        RemovedFromScene();
    m_MeshUserNode.Unlink();
}

void SkinnedMeshRenderer::WaitForSkinning()
{
    WaitForJobFence(m_CpuSkinningFence);
}

Mesh* SkinnedMeshRenderer::GetMesh() const { return ResolveObject<Mesh>(m_Mesh, kTypeRecordMesh, true); }

// Only the id is stored; UpdateCachedMesh turns it into the pointer the other methods use.
void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    InvalidateBindingOf(*this);
    m_Mesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
    UpdateCachedMesh();
}

// Resolves the stored id, loading the mesh if needed, and rebuilds what depends on it. The shape
// count, the cloth's vertices and the animator mapping are refreshed even when the pointer is the
// same, as the mesh's contents may differ.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh != m_CachedMesh)
    {
        // A job of the old mesh may still read through this renderer's output.
        WaitForJobFence(m_CpuSkinningFence);
        m_CachedMesh = mesh;
        QueueBoundsUpdate();
        // The single node must leave the old mesh's user list before it joins the new one's.
        m_MeshUserNode.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUserNode, this);
    }
    m_BlendShapeCount = mesh != nullptr ? int32_t(mesh->GetBlendShapeData().channels.size()) : 0;
    if (m_Cloth != nullptr)
        RefreshClothVertices();
    // The mapping matched the previous mesh's bone names.
    ClearAnimatorBoneMap();
}

// Drops the pointer before the mesh is gone, after waiting for a job that may read it. The id in
// m_Mesh stays, so a later UpdateCachedMesh can resolve it again.
void SkinnedMeshRenderer::OnMeshDeleted()
{
    InvalidateBindingOf(*this);
    WaitForJobFence(m_CpuSkinningFence);
    m_MeshUserNode.Unlink();
    m_CachedMesh = nullptr;
    m_BlendShapeCount = 0;
}

void SkinnedMeshRenderer::SetBones(const int32_t* boneIDs, size_t count)
{
    InvalidateBindingOf(*this);
    // When the caller passes m_Bones itself, assigning would read from the storage being replaced,
    // so the array is left as it is.
    if (boneIDs != m_Bones.data())
        m_Bones.assign(boneIDs, boneIDs + count);
    // HasBonesToSkin prefers explicit bones, so an animator mapping has no more use.
    if (count > 0)
        ClearAnimatorBoneMap();
}

Transform* SkinnedMeshRenderer::GetRootBone() const { return ResolveObject<Transform>(m_RootBone, kTypeRecordTransform, true); }

void SkinnedMeshRenderer::SetRootBone(Transform* rootBone)
{
    m_RootBone = rootBone != nullptr ? rootBone->GetInstanceID() : 0;
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->OnRootBoneChanged(*this);
}

// Looks the root bone up without loading it, so one that is unset or not in memory gives way to
// the renderer's own transform. BakeMesh relies on this by setting the id to 0.
Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    if (Transform* root = ResolveObject<Transform>(m_RootBone, kTypeRecordTransform, false))
        return root;
    return GetEffectiveTransform();
}

// A quality of 0 means the renderer follows the global quality settings.
int32_t SkinnedMeshRenderer::GetEffectiveQuality() const
{
    return m_Quality != 0 ? m_Quality : QualitySettings::GetBlendWeights();
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool value)
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SetUpdateWhenOffscreen(*this, value);
    m_UpdateWhenOffscreen = value;
}

// The weight array grows only when a weight is set and can outlast a mesh with more shapes, so
// both lengths limit the index. With two stored weights and five shapes, index 3 reads as 0.
float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    const uint32_t count = std::min(uint32_t(m_BlendShapeWeights.size()), uint32_t(m_BlendShapeCount));
    return index < count ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    if (index >= uint32_t(m_BlendShapeCount))
    {
        ErrorStringObject(Format(kBlendShapeIndexOutOfBoundsMessage, int(index), int(m_BlendShapeCount)).c_str(), GetInstanceID());
        return;
    }
    // Grown to the full shape count with zeros, so setting one weight leaves the others inactive.
    if (m_BlendShapeWeights.size() < size_t(m_BlendShapeCount))
        m_BlendShapeWeights.resize_initialized(size_t(m_BlendShapeCount), 0.0f);
    m_BlendShapeWeights[index] = weight;
}

// Returns the index of the last active shape plus one, not the number of active shapes. Weights of
// 0, 30, 0, 50, 0 give 4: the zeros in between are kept so that the copied weights still line up
// with the mesh's channels.
int32_t SkinnedMeshRenderer::GetActiveBlendShapeCount() const
{
    const int32_t count = std::min(int32_t(m_BlendShapeWeights.size()), m_BlendShapeCount);
    for (int32_t k = count - 1; k >= 0; --k)
        if (m_BlendShapeWeights[k] > kActiveBlendShapeWeight)
            return k + 1;
    return 0;
}

void SkinnedMeshRenderer::SetCloth(void* cloth)
{
    InvalidateBindingOf(*this);
    m_Cloth = cloth;
}

void SkinnedMeshRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    // Makes AddAsRenderNode skin at once if the skinning pass doesn't get there first.
    m_NeedsSkinning = true;
    // Bounds that follow the bones are refreshed at the next renderer update.
    if (m_UpdateWhenOffscreen || m_RootBone != 0)
        QueueBoundsUpdate();
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SetVisible(*this, true);
}

void SkinnedMeshRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SetVisible(*this, false);
}

void SkinnedMeshRenderer::AddedToScene()
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->AddRenderer(*this);
}

void SkinnedMeshRenderer::RemovedFromScene()
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->RemoveRenderer(*this);
}

// Not const, because the first call without explicit bones may build the animator mapping.
bool SkinnedMeshRenderer::HasBonesToSkin()
{
    // A bind pose count of 0 also covers a missing mesh, so this test must stay ahead of the use
    // of m_CachedMesh.
    if (GetBindPoseCount() == 0 || m_CachedMesh->GetSharedData().skin.empty())
        return false;
    if (!m_Bones.empty())
        return true;
    // Without bone transforms the bones come from an animator; without one (or without the
    // animation module) the mesh is skinned as if it had no bones.
    if (!HasAnimatorBoneMap())
        BuildAnimatorBoneMap();
    return HasAnimatorBoneMap();
}

// Rounds down to a supported count: 3 becomes 2, anything above 4 becomes 4, and anything below 2
// becomes 1.
int32_t SkinnedMeshRenderer::GetBonesPerVertex() const
{
    const int32_t bones = GetEffectiveQuality();
    return bones >= 4 ? 4 : bones >= 2 ? 2 : 1;
}

int32_t SkinnedMeshRenderer::GetBindPoseCount() const
{
    return m_CachedMesh != nullptr ? int32_t(m_CachedMesh->GetSharedData().bindPoses.size()) : 0;
}

// A count beyond the mesh's bind poses is refused, as the manager would read past their end. A
// mesh with none passes null instead.
bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& rootWorldToLocal, Matrix4x4f* out, int32_t count)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager == nullptr || m_CachedMesh == nullptr)
        return false;
    const dynamic_array<Matrix4x4f, 16>& bindPoses = m_CachedMesh->GetSharedData().bindPoses;
    if (!bindPoses.empty() && int32_t(bindPoses.size()) < count)
        return false;
    return manager->CalculateSkinMatrices(*this, rootWorldToLocal, bindPoses.empty() ? nullptr : bindPoses.data(), out, count);
}

// Builds the record that says what to deform, with which palette and into which memory; the
// deforming itself happens later. The caller owns the returned reference and must release it or
// give it to DispatchSkinning. Null means there is nothing to skin or that some part could not be
// had.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinning(uint32_t flags, JobBatch* batch)
{
    // Cleared even if preparation fails below, so a failure is not retried merely because of this
    // flag.
    m_NeedsSkinning = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetVertexCount() == 0)
        return nullptr;
    const SharedMeshData& data = mesh->GetSharedData();
    const int32_t bindPoses = int32_t(data.bindPoses.size());
    const int32_t activeShapes = GetActiveBlendShapeCount();
    // The cloth pass completes the record prepared on the main thread, whose bones were decided
    // and palette taken then.
    SkinMeshInfo* clothInfo = GetClothSkinInfo();

    int32_t boneCount = 0;
    if (bindPoses > 0)
    {
        // Every record is built behind this check: the kernels index the palette unchecked.
        if (!mesh->CheckBoneIndices(bindPoses))
        {
            ErrorStringObject(kBoneWeightsDoNotMatchBonesMessage, GetInstanceID());
            return nullptr;
        }
        // For cloth the earlier decision stands. Asking again could build an animator mapping
        // during the cloth pass.
        if (clothInfo != nullptr ? clothInfo->boneCount > 0 : HasBonesToSkin())
            boneCount = bindPoses;
    }
    const bool animatorDriven = boneCount > 0 && m_Bones.empty();
    // Kept for BakeMesh, which gives its target exactly these channels.
    m_SkinnedChannelMask = data.vertexData.GetChannelMask();

    // The previous frame's job may still write the output this record will name.
    WaitForJobFence(m_CpuSkinningFence);
    SkinMeshInfo* info = clothInfo;
    // The prepared record fits only with the same bone count and room for the weights active now.
    // Prepared for three shapes, it serves two but not four; then a new record is made and its
    // palette computed afresh.
    const bool reuseCloth = info != nullptr && info->boneCount == boneCount && info->blendShapeWeightCount >= activeShapes;
    if (reuseCloth)
        info->Retain();
    else
        info = CreateSkinMeshInfo(boneCount, activeShapes);
    if (info == nullptr)
        return nullptr;
    info->boneCount = boneCount;
    info->blendShapeWeightCount = activeShapes;
    info->vertexCount = int32_t(mesh->GetVertexCount());
    info->skinOnGPU = false;
    // Reset together with the GPU flag because a reused record may hold values from its earlier
    // use.
    info->gpuInfluenceBuffer = nullptr;

    if (boneCount > 0)
    {
        info->bonesPerVertex = GetBonesPerVertex();
        info->influences = mesh->GetBoneWeights(info->bonesPerVertex);
        // Blend shapes are applied on the CPU only, so their records never go to the device.
        if (activeShapes == 0 && !reuseCloth && (flags & kSkinPrepareAllowGpu) != 0 && ShouldSkinOnGPU())
        {
            // Without an influence buffer the record falls back to the CPU path.
            info->gpuInfluenceBuffer = mesh->GetBoneWeightBuffer(info->bonesPerVertex);
            info->skinOnGPU = info->gpuInfluenceBuffer != nullptr;
        }
        // A reused record already holds the palette taken on the main thread.
        bool palette = reuseCloth;
        AnimatorPoseJob* pose = nullptr;
        if (!palette && animatorDriven)
            palette = (pose = CreateAnimatorPoseJob(info->boneMatrices, boneCount, true, false)) != nullptr;
        else if (!palette)
        {
            Transform* root = GetActualRootBone();
            // Scale is left out of the inverse so that it ends up in the skinned vertices,
            // matching the unscaled world matrix UpdateTransformInfo sets.
            const Matrix4x4f rootWorldToLocal = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f().SetIdentity();
            palette = CalculateSkinMatrices(rootWorldToLocal, info->boneMatrices, boneCount);
        }
        if (info->influences == nullptr || !palette)
        {
            // The pose job has not been scheduled at this point, so it can be destroyed without
            // waiting for anything.
            DestroyAnimatorPoseJob(pose);
            ReleaseSkinMeshInfo(info);
            return nullptr;
        }
        // The palette is written by the job: the deformation, the device and the record's
        // release wait for its fence.
        if (pose != nullptr)
            ScheduleAnimatorPoseJob(pose, batch, info->fence);
    }
    else
        info->boneMatrices = nullptr;

    if (activeShapes > 0)
    {
        // Copied so that a weight set after this point doesn't change a record already in flight.
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + activeShapes, info->blendShapeWeights);
        info->blendShapeData = &mesh->GetBlendShapeData();
    }

    const VertexData& vertices = data.vertexData;
    const StreamInfo& stream = vertices.GetStream(0);
    info->source = vertices.GetDataPtr() + stream.offset;
    // Output has the same layout as stream 0 of the mesh, so it can take that stream's place when
    // drawn.
    info->sourceStride = info->destinationStride = int32_t(stream.stride);
    // The device path needs neither the channel offsets nor a CPU destination, so it ends here.
    if (info->skinOnGPU)
    {
        if ((flags & kSkinPrepareNoVertexBuffer) == 0)
            UpdateSkinnedVertexBuffer(true);
        return info;
    }
    const ChannelInfo& normal = vertices.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = vertices.GetChannel(kShaderChannelTangent);
    info->skinNormals = IsSkinnableChannel(normal);
    info->normalOffset = info->skinNormals ? normal.offset : 0;
    // Tangents are skinned only along with normals and only with four components; a three-float
    // tangent is not.
    info->skinTangents = info->skinNormals && IsSkinnableChannel(tangent) && tangent.dimension == 4;
    info->tangentOffset = info->skinTangents ? tangent.offset : 0;
    // Drawn output goes into the device buffer the CPU-skinning service maps; without one it
    // stays in the CPU copy.
    if ((flags & (kSkinPrepareNoVertexBuffer | kSkinPrepareCpuOutput)) == 0)
        UpdateSkinnedVertexBuffer(false);
    // Two cases write to the CPU copy: the caller asked for it, or a device buffer was wanted and
    // none exists. With only the no-buffer flag the destination stays unset, and BakeMesh supplies
    // its own.
    if ((flags & kSkinPrepareCpuOutput) != 0 || ((flags & kSkinPrepareNoVertexBuffer) == 0 && m_SkinnedVertexBuffer == nullptr))
    {
        // Resizing can move the storage, which is why the earlier job's fence was waited for
        // above. The deformation fills the bytes, so they aren't cleared: a stride of 40 and 100
        // vertices take 4,000.
        m_CpuSkinnedVertices.resize_uninitialized(size_t(info->sourceStride) * size_t(info->vertexCount));
        info->destination = m_CpuSkinnedVertices.data();
    }
    return info;
}

// Without a manager no renderer is registered, so the count is 0.
int32_t GetVisibleSkinnedRendererCount()
{
    const SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    return manager != nullptr ? manager->GetVisibleCount() : 0;
}
