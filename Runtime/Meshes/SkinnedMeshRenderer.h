// SkinnedMeshRenderer: the renderer whose mesh is deformed every frame by bone transforms and blend
// shape weights. The skinning manager decides which renderers are skinned; the renderer prepares
// one SkinMeshInfo per frame, whose deformation runs in jobs into the renderer's output.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

struct AnimatorPoseJob;
struct BoneMatrixBuffer;
class Component;
class GfxBuffer;
class JobBatch;
class MessageHandlers;
struct SkinMeshInfo;

enum SkinPreparationFlags : uint32_t
{
    kSkinPrepareNoVertexBuffer = 1,
    kSkinPrepareCpuOutput = 2,
    kSkinPrepareAllowGpu = 8,
};

inline constexpr const char* kBlendShapeIndexOutOfBoundsMessage = "Array index (%d) is out of bounds (size=%d)";
inline constexpr const char* kBoneWeightsDoNotMatchBonesMessage = "Bone weights do not match bones.";
inline constexpr const char* kBonesDoNotMatchBindposeMessage = "Bones do not match bindpose.";

// One CPU deformation handed to the device side: the job writes the record's vertices into the
// mapped output buffer.
struct SkinnedCpuSkinningEntry
{
    uint32_t skinningHandle;
    SkinMeshInfo* info;
    GfxBuffer* outputBuffer;
    uint32_t reserved0;
    uint32_t outputSize;
    uint32_t reserved[3];
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(SkinnedCpuSkinningEntry) == 32, "eight words an entry");
#endif

// One GPU record handed to the device side with the renderer's objects: the record carries one
// reference, which the device side drops once it no longer reads the record.
struct SkinnedGpuSkinningJob
{
    SkinMeshInfo* info;
    Mesh* mesh;
    void* skinningObject;
    BoneMatrixBuffer* boneMatrices;
    GfxBuffer* output;
    bool lastOfBatch;
};

// The device side of skinned output, installed by the renderers' drawing
// (Runtime/Graphics/Drawing/SkinnedMeshDrawing.cpp). Without it, or without a device, the skinned
// vertices stay in the renderer's CPU copy and the renderer makes no render nodes.
struct SkinnedMeshOutputProvider
{
    // A vertex buffer of size bytes and stride that the CPU or, with gpuOutput, the GPU writes:
    // the given one when its description matches, else it is deleted and a new one made; the
    // given one without a device.
    GfxBuffer* (*updateVertexBuffer)(GfxBuffer* buffer, uint32_t size, uint32_t stride, bool gpuOutput);
    void (*deleteBuffer)(GfxBuffer* buffer);
    // Maps every entry's buffer into its record's outputOverride, runs the deformation jobs and
    // unmaps each buffer once its job is done; the jobs drop the records they were given.
    void (*skinOnCpu)(SkinnedCpuSkinningEntry* entries, int32_t count);
    // Copies size bytes into the buffer; false when it cannot be mapped.
    bool (*writeBuffer)(GfxBuffer* buffer, const void* data, uint32_t size);
    RenderNodeDrawFunction draw;
    RenderNodeDrawFunction drawWithMotion;
    // The device's skinning handle pool (0 when it has no handle to give).
    uint32_t (*allocateSkinningHandle)();
    void (*releaseSkinningHandle)(uint32_t handle);
    // Whether records may skin on the GPU: the "gpuSkinning" player setting and the device.
    bool (*gpuSkinningAllowed)();
    // The renderer's GPU skinning objects: made where the device has a use for them (kept when
    // present), and released with the GPU objects they own.
    void (*createGpuSkinningObjects)(void*& skinningObject, BoneMatrixBuffer*& boneMatrices);
    void (*releaseGpuSkinningObjects)(void*& skinningObject, BoneMatrixBuffer*& boneMatrices);
    // Compute skinning when the device has it, else transform-feedback skinning.
    void (*skinOnGpu)(const SkinnedGpuSkinningJob& job);
};
void SetSkinnedMeshOutputProvider(const SkinnedMeshOutputProvider* provider);
const SkinnedMeshOutputProvider* GetSkinnedMeshOutputProvider();

// The root bone's pose the cloth simulation starts from, captured when cloth skinning is prepared.
struct ClothSkinPose
{
    Matrix4x4f worldToLocalNoScale;
    Matrix3x3f worldRotationAndScale;
    Quaternionf worldRotation;
    Vector3f lossyScale;
    Vector3f worldPosition;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(ClothSkinPose) == 140, "the cloth module reads the pose as laid out");
#endif

class SkinnedMeshRenderer : public Renderer
{
public:
    explicit SkinnedMeshRenderer(MemLabel label);
    // Waits for the jobs that still read this renderer's bones or write its vertices.
    ~SkinnedMeshRenderer() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();
    static void RegisterMessageHandlers(MessageHandlers& table);

    Mesh* GetMesh() const;
    void SetMesh(Mesh* mesh);
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void OnMeshDeleted();

    // Instance ids of the bone transforms, index i matching bind pose i.
    const dynamic_array<int32_t>& GetBones() const { return m_Bones; }
    void SetBones(const int32_t* boneIDs, size_t count);
    Transform* GetRootBone() const;
    void SetRootBone(Transform* rootBone);
    int32_t GetRootBoneID() const { return m_RootBone; }
    // The root bone when it is loaded, otherwise the renderer's own transform; never loads.
    Transform* GetActualRootBone() const;

    int32_t GetQuality() const { return m_Quality; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    int32_t GetEffectiveQuality() const;
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool value);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    // Turning it off deletes the previous frame's buffer.
    void SetSkinnedMotionVectors(bool value);

    float GetBlendShapeWeight(uint32_t index) const;
    void SetBlendShapeWeight(uint32_t index, float weight);
    int32_t GetBlendShapeCount() const { return m_BlendShapeCount; }
    // One past the last weight above 0.0001, 0 when none is.
    int32_t GetActiveBlendShapeCount() const;

    // Bounds in the root bone's space (SkinnedMeshBounds.cpp).
    void SetLocalAABB(const AABB& box);
    // After bringing the transform information up to date: its local bounds when updated off
    // screen, else m_AABB.
    void GetLocalAABB(AABB& out);
    // The mesh's non-empty bone boxes placed by the bone matrices; false when the weights use more
    // bones than given or the mesh has fewer boxes.
    bool CalculateBoneBounds(const Matrix4x4f* boneMatrices, int32_t count, BoundsMinMax& out);
    bool GetBoneMatricesRelativeTo(const Matrix4x4f& matrix, Matrix4x4f* out, int32_t count);
    bool CalculateRootLocalBounds(BoundsMinMax& out);
    // The world matrix, transform type and bounds culling and drawing use, from the root bone.
    void UpdateTransformInfo(RendererTransformInfo& info);
    // The renderer's own record rebuilt as above, then the previous-matrix step for the counter.
    void UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds = nullptr) override;
    // The previous-matrix step once the record was written: the first update's previous matrix is
    // the new one, a later counter's the world matrix from before (previousWorld).
    void FinishTransformInfoUpdate(const Matrix4x4f& previousWorld, int32_t updateCounter);
    const AABB& GetSkinnedLocalAABB() const { return m_AABB; }
    void SetSkinnedLocalAABB(const AABB& box) { m_AABB = box; }
    bool IsAABBDirty() const { return m_DirtyAABB; }
    void SetAABBDirty(bool dirty) { m_DirtyAABB = dirty; }

    // The simulation object of a cloth component that drives this renderer, or null.
    void* GetCloth() const { return m_Cloth; }
    void SetCloth(void* cloth);

    // Cloth, particles and baking (SkinnedMeshClothAndBaking.cpp).
    // The record and root pose the cloth pass completes; false without cloth or mesh.
    bool PrepareClothSkinning();
    // Skins the current mesh at once and hands the vertices to the cloth as its first pose.
    void RefreshClothVertices();
    void GiveSkinnedVerticesToCloth(const SkinMeshInfo* info, bool first);
    // Drops the prepared cloth record and pose once the cloth pass has used them.
    void ReleaseClothSkinning();
    // The cloth's simulated vertices (written into the CPU copy) into the drawn buffer, and the
    // cloth's world bounds as the renderer's local bounds.
    void UploadClothVertices();
    SkinMeshInfo* GetClothSkinInfo() const { return m_ClothSkinInfoReady ? m_ClothSkinInfo : nullptr; }
    const ClothSkinPose* GetClothSkinPose() const { return m_ClothSkinPose; }
    // A CPU record with its palette relative to the given root matrix, sources left to the
    // caller; null without mesh or with bone indices past the bind poses.
    SkinMeshInfo* CreateSkinMeshInfoWithRoot(const Matrix4x4f& rootMatrix);
    // Writes the current deformed mesh, in the renderer's own space, into target.
    void BakeMesh(Mesh* target);
    // Tells the cloth, leaves the scene, then drops the animator bone mapping.
    void Deactivate(int deactivationMode) override;
    // Makes the GPU skinning objects, then drops the previous frame's vertices, which belonged to
    // the state before the load.
    void OnLoaded() override;

    // Output buffers and render nodes (SkinnedMeshOutput.cpp).
    // Keeps the skinned vertex buffer fitting the mesh's vertex count and first-stream stride.
    void UpdateSkinnedVertexBuffer(bool gpuOutput);
    // Hands a prepared record over: GPU records go to the device at once, CPU records become an
    // entry at entries[count] (count grows); false when the record was dropped.
    bool DispatchSkinning(SkinMeshInfo* info, bool lastGpuJob, SkinnedCpuSkinningEntry* entries, int32_t& count);
    // Gives the device's skinning handle back.
    void ReleaseSkinningHandle();
    uint32_t GetSkinningHandle() const { return m_SkinningHandle; }
    // The device skins this renderer's records: not with cloth, not without GPU skinning
    // objects, not when the player setting or the device says no.
    bool ShouldSkinOnGPU() const;
    // Skins at once a renderer that is drawn before the skinning pass reached it.
    bool SkinNow();
    // Skins first when needed, then a node drawing the skinned buffer in place of the first stream.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    // The previous frame's vertices become the motion-vector stream; the next skinning writes the other buffer.
    void StorePreviousTransform();
    // Device reset: the handle, the buffers and the GPU skinning objects go; the buffers are made
    // again by the next skinning, the objects by CreateGPUSkinningResources.
    void ReleaseGPUResources();
    void CreateGPUSkinningResources();
    void* GetGpuSkinningObject() const { return m_GpuSkinningObject; }
    BoneMatrixBuffer* GetBoneMatrixBuffer() const { return m_BoneMatrixBuffer; }
    GfxBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    GfxBuffer* GetPreviousSkinnedVertexBuffer() const { return m_PreviousSkinnedVertexBuffer; }

    void BecameVisible() override;
    void BecameInvisible() override;
    // The renderer's slot in the skinning manager, taken when it enters the scene's renderer table
    // and given back when it leaves it.
    void AddedToScene();
    void RemovedFromScene();
    void OnAddedToScene() override { AddedToScene(); }
    void OnRemovedFromScene() override { RemovedFromScene(); }

    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }
    bool NeedsSkinning() const { return m_NeedsSkinning; }

    // A filled record with one reference, or null when there is nothing to skin. A prepared cloth
    // record is reused with its palette.
    SkinMeshInfo* PrepareSkinning(uint32_t flags, JobBatch* batch);
    // Skin matrices of the bones: root x bone world x bind pose; false when a bone is missing from
    // the list or none was found.
    bool CalculateSkinMatrices(const Matrix4x4f& rootWorldToLocal, Matrix4x4f* out, int32_t count);
    int32_t GetBindPoseCount() const;
    // Bind poses, bone weights, and bone transforms or an animator bone mapping (built when
    // missing) to take the palette from.
    bool HasBonesToSkin();
    // 1, 2 or 4 from the quality.
    int32_t GetBonesPerVertex() const;

    // Vertices skinned on the CPU, valid once the skinning fence has passed.
    const dynamic_array<uint8_t>& GetCpuSkinnedVertices() const { return m_CpuSkinnedVertices; }
    // The cloth module writes its simulated vertices here.
    dynamic_array<uint8_t>& GetWritableCpuSkinnedVertices() { return m_CpuSkinnedVertices; }
    JobFence& GetSkinningFence() { return m_CpuSkinningFence; }
    void WaitForSkinning();

    // Animator-driven skinning (SkinnedMeshAnimator.cpp): without bone transforms, the bones of a
    // mesh with bind poses are the skeleton of the first Animator on the renderer's game object or
    // its parents, matched by the mesh's bone name hashes; their matrices come from the animation
    // module's skin-pose function, in jobs chained through the animator's pose-job fence.
    void BuildAnimatorBoneMap();
    // Waits for the last pose job before the indices go.
    void ClearAnimatorBoneMap();
    bool HasAnimatorBoneMap() const { return m_MappedAnimator != nullptr && !m_AnimatorBoneIndices.empty(); }
    // Build the mapping first when there is none.
    const dynamic_array<uint16_t>& GetAnimatorBoneIndices();
    Component* GetMappedAnimator();
    // The mapped animator without building; null when unmapped.
    Component* GetCurrentMappedAnimator() const { return m_MappedAnimator; }
    uint16_t GetAnimatorRootBoneIndex() const { return m_AnimatorRootBoneIndex; }
    // A request for count matrices into out (16-byte aligned), with the mesh's shared data (one
    // reference) when its bind poses are wanted; null without a mapping or a skin-pose function.
    AnimatorPoseJob* CreateAnimatorPoseJob(Matrix4x4f* out, int32_t count, bool withMeshData, bool worldMatricesOnly);
    // The fence of the last scheduled pose job.
    const JobFence& GetSkinJobFence() const { return m_SkinJobFence; }

private:
    // Schedules the request into the batch (or the job queue) after the animator's pose-job fence;
    // its fence becomes the renderer's, the animator's and the record's.
    void ScheduleAnimatorPoseJob(AnimatorPoseJob* job, JobBatch* batch, JobFence& recordFence);
    void ReleaseAnimatorBoneMap();

    JobFence m_SkinJobFence;
    JobFence m_CpuSkinningFence;
    int32_t m_Mesh;
    Mesh* m_CachedMesh;
    dynamic_array<int32_t> m_Bones;
    int32_t m_RootBone;
    dynamic_array<uint16_t> m_AnimatorBoneIndices;
    uint16_t m_AnimatorRootBoneIndex;
    Component* m_MappedAnimator;
    int32_t m_BlendShapeCount;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality;
    bool m_UpdateWhenOffscreen;
    bool m_SkinnedMotionVectors;
    bool m_DirtyAABB;
    bool m_NeedsSkinning;
    dynamic_array<uint8_t> m_CpuSkinnedVertices;
    uint32_t m_SkinnedChannelMask;
    void* m_Cloth;
    GfxBuffer* m_SkinnedVertexBuffer;
    GfxBuffer* m_PreviousSkinnedVertexBuffer;
    uint32_t m_SkinningHandle;
    void* m_GpuSkinningObject;
    BoneMatrixBuffer* m_BoneMatrixBuffer;
    SkinMeshInfo* m_ClothSkinInfo;
    ClothSkinPose* m_ClothSkinPose;
    bool m_ClothSkinInfoReady;
    MeshUserNode m_MeshUserNode;
    int32_t m_ManagerIndex;
};

int32_t GetVisibleSkinnedRendererCount();

// The cloth module's upload of its simulated vertices for each renderer of the list.
void UploadClothVertices(const dynamic_array<SkinnedMeshRenderer*>& renderers);

// Device reset, for every renderer the skinning manager knows: the GPU objects go before the
// reset and the skinning objects come back after it.
void ReleaseSkinnedRenderersGPUResources();
void CreateSkinnedRenderersGPUSkinningResources();
