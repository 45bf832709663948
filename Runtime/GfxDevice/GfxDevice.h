// GfxDevice: the one interface through which rendering reaches the graphics API, with the state
// every device carries (built-in shader parameters, transforms, frame statistics, back-buffer
// surfaces, buffer list), and GfxBackendDevice, the base of devices that drive an API themselves.
#pragma once

#include "Runtime/Containers/VersionedIndexPool.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceStereoState.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Threads/ThreadId.h"

#include <atomic>
#include <cstdint>

class DynamicGeometryBuffer;
class GpuProgram;
struct GpuProgramCreationData;
class SubProgram;
class PropertySheet;
class GfxDisplayList;
struct ComputeSkinMeshInfo;
struct SharedMeshData;
struct SharedTextureData;
class ImmediateMode;
struct ComputeShaderKernel;
struct ComputeShaderCB;
struct ComputeBufferCounter;
struct ComputeLooseUniform;
struct SamplerTextureBinding;
struct ScalableBufferManagerSettings;
template<typename T, size_t Alignment>
class dynamic_array;


// The run of built-in state that one device copies to another (SaveBuiltinState and
// RestoreBuiltinState): plain data, so a whole-struct copy is the copy.
struct GfxBuiltinState
{
    // Indexed by the built-in parameter indices; "glstate_matrix_projection" holds the
    // device-adjusted projection.
    BuiltinShaderParamValues params;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix; // as given, without the device adjustment
    Matrix4x4f worldViewMatrix;  // cache of view x world
    uint8_t worldMatrixDirty;    // the world-view cache is stale
    uint8_t insideFrame;
    int32_t cubemapFace;
    int32_t mipLevel;
    int32_t depthSlice;
    int32_t stereoEye;
    int32_t stereoMode;
    int32_t stereoTargetMask;
    uint8_t invertProjectionMatrix;
    uint8_t invertCulling;
    int32_t forcedCullMode;
    float globalDepthBias;
    float globalSlopeDepthBias;
    uint8_t builtinsDirty;
};

enum GfxChangedMatrixBits : uint32_t
{
    kGfxViewMatrixChanged = 1,
    kGfxProjectionMatrixChanged = 2,
};

// Frame statistics: counters of the frame being measured and the screen's memory figures.
struct GfxDeviceStats
{
    int32_t drawCalls;
    int32_t batches;
    int64_t triangles;
    int64_t vertices;
    int32_t dynamicBatchedDrawCalls;
    int32_t dynamicBatches;
    int64_t dynamicBatchedPrimitives;
    int64_t dynamicBatchedVertices;
    int64_t dynamicBatchingMicroseconds;
    // Wall time of the cameras' clears.
    int64_t clearMicroseconds;
    int64_t setPassCalls;
    int32_t renderTextureChanges;
    // Meshes and vertices skinned on the GPU.
    int32_t skinnedMeshes;
    int64_t skinnedVertices;
    int32_t limits[6];
    uint8_t capturing;
    double captureStartTime;
    double renderTime;
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t screenFrontBPP;
    int32_t screenBackBPP;
    int32_t screenDepthBPP;
    int64_t screenBytes;

    GfxDeviceStats();
    void ResetCounters();
    // Byte counts below 0 keep their value. The byte size is computed in 64 bits and saturates.
    void SetScreenStats(int32_t width, int32_t height, int32_t frontBPP, int32_t backBPP, int32_t depthBPP);
};

// A job of ExecuteRenderJobs, and the data its jobs share: reference counted, destroyed with its
// label by whoever drops the last reference.
class GfxRenderJobData
{
public:
    explicit GfxRenderJobData(MemLabel label) : m_Label(label), m_RefCount(1) {}
    virtual ~GfxRenderJobData() {}
    GfxRenderJobData(const GfxRenderJobData&) = delete;
    GfxRenderJobData& operator=(const GfxRenderJobData&) = delete;
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

private:
    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount;
};

class GfxRenderJob : public GfxRenderJobData
{
public:
    explicit GfxRenderJob(MemLabel label) : GfxRenderJobData(label) {}
    // Called once the job function has returned (the job forgets its device here).
    virtual void OnJobDone() {}
    // The device the job records through, set before the job function runs.
    GfxDevice* device = nullptr;
};

typedef void (*GfxRenderJobFunction)(GfxRenderJob* job, GfxRenderJobData* userData);
// The render loops' names: every record handed to render jobs, and the release of one reference.
typedef GfxRenderJob GraphicsJobData;
inline void ReleaseGraphicsJobData(GfxRenderJobData* data)
{
    if (data != nullptr)
        data->Release();
}

struct SparseTextureTileSize
{
    int32_t width;
    int32_t height;
};

class GfxDevice
{
public:
    explicit GfxDevice(MemLabel label);
    virtual ~GfxDevice();

    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // ---- Non-virtual operations ----
    MemLabel GetMemoryLabel() const { return m_MemLabel; }
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    // Takes prepared shader parameter buffers (SetShadersThreadable) instead of SetShadersMainThread.
    bool IsThreadable() const { return m_ThreadableDevice; }
    DynamicGeometryBuffer* GetDynamicGeometryBuffer();
    void DestroyDynamicGeometryBuffer();
    // Validates the set-up (colour targets must be colour surfaces, the depth target a depth
    // surface), records its placement and binds it through SetRenderTargetsNative.
    void SetRenderTargets(const RenderTargetSetup& setup);
    void BeginRenderPass(const RenderPassSetup& setup);
    void NextSubPass();
    void EndRenderPass();
    int32_t GetCurrentSubPass() const { return m_CurrentSubPass; }
    const RenderPassSetup& GetActiveRenderPass() const { return m_ActiveRenderPass; }
    const dynamic_array<SubPassActions>& GetSubPassActions() const { return m_SubPassActions; }
    ImmediateMode& GetImmediateMode() { return *m_ImmediateMode; }
    // A versioned geometry-job handle for ScheduleGeometryJobs and EndGeometryJob.
    uint32_t AllocateGeometryJobHandle() { return m_GeometryJobIds.AllocateHandle(); }
    GeometryJobTasks& GetGeometryJobTasks() { return m_GeometryJobTasks; }
    // Fences WaitForPendingJobs waits for (jobs that still write through device memory).
    void AddPendingJobFence(const JobFence& fence);
    const DynamicBatchState& GetDynamicBatchState() const { return m_Batch; }
    void RegisterBuffer(GfxBuffer* buffer);
    void UnregisterBuffer(GfxBuffer* buffer);
    // Buffers the device created and has not yet deleted.
    int32_t GetBufferCount() const;
    void CreateDefaultVertexBuffers();
    void ReleaseDeviceObjects();
    // The two halves of a reset (ResetDevice), for backends whose rebuild runs on its own path (a
    // lost context). A device driven by a client hands both to the client: the modules' objects
    // live on the client's thread and hold the client's buffers, and the client's own objects
    // wrap this device's.
    void ReleaseResourcesBeforeDeviceReset();
    void RecreateResourcesAfterDeviceReset();
    // Reload kinds of ReloadResources (a lost GL context asks for all three).
    enum
    {
        kReloadRenderTextures = 1,
        kReloadShaders = 2,
        kReloadTextures = 4,
    };
    // Render textures let go of their surfaces, shaders are not reloaded here (reported), textures
    // are uploaded again.
    void ReloadResources(uint32_t flags);
    // The client that drives this device (null: the device runs the lists itself).
    void SetResetListsDriver(GfxDevice* driver) { m_ResetListsDriver = driver; }
    GfxDevice* GetResetListsDriver() const { return m_ResetListsDriver; }
    void FlipRectForSurface(const RenderSurfaceBase* surface, RectInt& rect) const;
    static void FlipRectForSurfaceHeight(int32_t height, RectInt& rect);
    RenderSurfaceBase* CloneRenderSurface(const RenderSurfaceBase* surface);
    // A clone of the surface that names another texture; the backend learns the old identifier.
    RenderSurfaceBase* AliasRenderSurface(TextureID textureID, const RenderSurfaceBase* surface);
    // Draws with the index buffer's index size (16-bit when there is none).
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask);
    void SetStereoEyeIndex(int32_t eye);
    void SendVRDeviceFloatEvent(int32_t eventId, float value);
    int32_t GetStereoTargetMask() const { return m_Builtins.stereoTargetMask; }
    int32_t GetStereoMode() const { return m_Builtins.stereoMode; }
    GfxDeviceStereoState& GetStereoState() { return m_StereoState; }
    const GfxDeviceStereoState& GetStereoState() const { return m_StereoState; }
    bool GetStereoApplyToBothEyes() const { return m_StereoState.GetApplyToBothEyes(); }
    void SetStereoApplyToBothEyes(bool apply) { m_StereoState.SetApplyToBothEyes(apply); }
    uint32_t GetChangedMatrices() const { return m_ChangedMatrices; }
    void ClearChangedMatrices() { m_ChangedMatrices = 0; }
    bool IsInsideFrame() const { return m_Builtins.insideFrame != 0; }
    bool GetInvertCulling() const { return m_Builtins.invertCulling != 0; }
    bool GetInvertProjectionMatrix() const { return m_Builtins.invertProjectionMatrix != 0; }
    int32_t GetMaxQueuedFrames() const { return m_MaxQueuedFrames; }
    int32_t GetStencilRefWhenDisabled() const { return m_StencilRefWhenDisabled; }
    const BuiltinShaderParamValues& GetBuiltinParams() const { return m_Builtins.params; }
    // The shader lookups and the render loops write through this.
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_Builtins.params; }
    const GfxBuiltinState& GetBuiltinState() const { return m_Builtins; }
    bool AreBuiltinsDirty() const { return m_Builtins.builtinsDirty != 0; }
    void ClearBuiltinsDirty() { m_Builtins.builtinsDirty = 0; m_Builtins.params.dirty = 0; }
    GfxDeviceStats& GetFrameStats() { return m_CurrentStats; }
    const GfxDeviceStats& GetSavedFrameStats() const { return m_SavedStats; }
    const FastPropertyName& GetFramebufferFetchName(int index) const { return m_FramebufferFetchNames[index]; }
    // The render loops' names of the render-job operations: the job count for n items is at least 1
    // (the worker count may be 0), at least the minimum item count a job.
    int32_t GetGraphicsJobCount(int32_t itemCount) const;
    int32_t GetMinGraphicsJobItems() const { return GetMinRenderJobItemCount(); }
    JobFence ExecuteGraphicsJobs(int32_t count, GfxRenderJobFunction function, GfxRenderJob* const* jobs, GfxRenderJobData* userData,
        const JobFence& dependency)
    {
        return ExecuteRenderJobs(count, function, jobs, userData, dependency);
    }
    // The instancing names of the constant-buffer updates; buffer lists are {name id, size} pairs.
    void ResizeInstancingConstantBuffers(const int32_t* oldList, const int32_t* newList, int32_t count, int32_t instanceCount)
    {
        RemapConstantBuffers(oldList, newList, count, instanceCount);
    }
    void BeginInstancingConstantBufferWrites(void** outBlocks, const ConstantBufferBinding* list, const int32_t* byteCounts, int32_t count)
    {
        (void)list;
        AllocateConstantBufferUpdates(outBlocks, 0, byteCounts, count);
    }
    void EndInstancingConstantBufferWrites(JobFence& fence, void** blocks, const ConstantBufferBinding* list, const int32_t* byteCounts, int32_t count)
    {
        UpdateConstantBuffersAfterJob(fence, blocks, list, byteCounts, count);
    }

    // ---- Lifetime and state ----
    virtual void InvalidateState();
    virtual void BeforePluginCall();
    virtual void AfterPluginCall();
    virtual int32_t GetDeviceLevel() const { return 0; }
    virtual void SetActiveTier(int32_t tier);
    virtual void SetMaxQueuedFrames(int32_t count) { m_MaxQueuedFrames = count; }
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool invert);
    virtual void RenderTargetBarrier() {}
    virtual int32_t GetRenderJobCount(int32_t itemCount) const;
    virtual int32_t GetMinRenderJobItemCount() const { return 128; }
    virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual const DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) = 0;
    virtual void SetStencilRefWhenDisabled(int32_t ref) { m_StencilRefWhenDisabled = ref; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetInvertCulling(bool invert) = 0;
    virtual void SetForcedCullMode(int32_t mode) = 0;
    virtual void SetWireframe(bool wireframe) = 0;
    virtual bool GetWireframe() const = 0;

    // ---- Transforms ----
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformFlags);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual void SetStereoTargetMask(int32_t mask);
    // Stereo transforms: forwarded to the device's stereo state (GfxDeviceStereoState.h).
    virtual void ComputeStereoMatrices(int32_t eye, bool skipUpload);
    virtual void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    virtual bool GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& out) const;
    virtual void SetStereoViewport(int32_t eye, const RectInt& rect, bool skipApply);
    virtual void SetStereoScissorRects(const RectInt rects[2]);
    virtual void SaveStereoGlobals();
    virtual void RestoreStereoGlobals();
    virtual const Matrix4x4f& GetWorldViewMatrix();
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_Builtins.worldMatrix; }
    virtual const Matrix4x4f& GetViewMatrix() const { return m_Builtins.params.matrices[kShaderMatMatrixV]; }
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_Builtins.projectionMatrix; }
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const { return m_Builtins.params.matrices[kShaderMatGlMatrixProjection]; }
    virtual void AdjustProjectionMatrixForDevice(Matrix4x4f& matrix, bool apiStyle, bool flipY);
    virtual void SetNegativeScaleWinding(bool negative, uint32_t transformFlags) = 0;

    // ---- Viewport, textures, shaders ----
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual const RectInt& GetViewport() const = 0;
    virtual RectInt GetViewportByValue() const { return GetViewport(); }
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;
    virtual void SetTextures(ShaderStage stage, int32_t count, const GfxTextureBinding* textures) = 0;
    virtual void SetSamplers(ShaderStage stage, int32_t count, const int32_t* samplers) {}
    // One stage's textures and samplers from a prepared texture or sampler section (16-byte
    // bindings, 8-byte sampler entries); only devices that read prepared values bind them.
    virtual void SetStageTextures(ShaderStage stage, int32_t count, const SamplerTextureBinding* bindings) {}
    virtual void SetStageSamplers(ShaderStage stage, int32_t count, const GpuProgramParameters::SamplerParameter* samplers) {}
    virtual void SetTextureParams(TextureID textureID, const TextureSamplerRecord& params) = 0;
    virtual void SetShaderPropertiesCopied(const PropertySheet& properties) = 0;
    virtual void SetShaderPropertiesShared(const PropertySheet* properties);
    // Display lists: a device client records the calls that follow into a list it can replay;
    // devices that drive a graphics API themselves record nothing and answer false.
    virtual bool BeginDisplayList() { return false; }
    // Stops recording, plays the recording once with the sheet's values and hands out the list
    // (one reference) when it can be kept; otherwise false with out null.
    virtual bool EndDisplayList(GfxDisplayList** out, const PropertySheet* properties)
    {
        *out = nullptr;
        return false;
    }
    // By program kind and the backend's renderer (GpuProgramCreation.h); the device may fill the
    // creation data's reflected parameters and input channel mask.
    virtual GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data);
    virtual void SetShadersMainThread(const void* programSetup) = 0;
    virtual bool IsShaderActive(ShaderStage stage) const = 0;
    virtual void DestroySubProgram(SubProgram* subProgram) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void UpdateConstantBuffer(int32_t bufferID, int32_t bindIndex, const void* data, int32_t size) {}
    // Blocks (16-byte aligned) for a job to fill; UpdateConstantBuffersAfterJob uploads and frees them.
    virtual void AllocateConstantBufferUpdates(void** outBlocks, uint32_t unused, const int32_t* sizes, int32_t count);
    virtual void UpdateConstantBuffersAfterJob(JobFence& fence, void** blocks, const ConstantBufferBinding* bindings,
        const int32_t* sizes, int32_t count);
    virtual void RemapConstantBuffers(const int32_t* oldBindings, const int32_t* newBindings, int32_t count, int32_t value) {}

    // ---- Buffers and draws ----
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t createFlags) = 0;
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags) = 0;
    virtual void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    virtual VertexDeclaration* GetVertexDeclaration(const void* channelLayout) { return nullptr; }
    virtual GfxDefaultVertexBuffer GetDefaultVertexBuffer(int32_t kind, int32_t vertexCount);
    virtual void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) {}
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        VertexDeclaration* declaration, uint32_t unused, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset) {}
    // Geometry jobs: see GeometryJobs.h. The function receives the request's output record.
    virtual void ScheduleGeometryJobs(JobFunction function, const GeometryJobRequest* requests, int32_t count);
    virtual void ScheduleDynamicGeometryJobs(JobForEachFunction function, JobFunction combine, GeometryJobsScheduledCallback done,
        DynamicGeometryJobRequest* requests, int32_t count, int32_t topology, DynamicGeometryChunk& outChunk);
    virtual void EndGeometryJob(uint32_t geometryJobHandle);
    virtual void EndGeometryJobFrame();
    virtual void WaitForPendingJobs();
    // Dynamic batching (DynamicBatching.h): small meshes transformed on the CPU into one chunk.
    virtual void BeginDynamicBatching(uint32_t channelMask, uint32_t formatChannels, int32_t vertexStride,
        VertexDeclaration* declaration, int32_t maxVertices, int32_t maxIndices, int32_t topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& toWorld, const DynamicBatchSource& source, int32_t firstVertex,
        int32_t vertexCount, const uint16_t* indices, int32_t indexCount, uint32_t transformFlags, uint32_t word);
    virtual void EndDynamicBatching(uint32_t transformType);
    virtual void AddSetPassCall();

    // ---- Mesh uploads ----
    // A fresh id for a buffer the device skins into; the second operation hears of it before
    // such a buffer is rewritten in place.
    virtual int32_t CreateSkinningBufferID();
    virtual void PrepareSkinningBufferUpdate(int32_t skinningID) {}
    // Drops the reference on a mesh's shared data that an upload gave the device, once the
    // device's queued work no longer reads it.
    virtual void ReleaseSharedMeshData(SharedMeshData* data);

    // ---- GPU skinning ----
    virtual void* CreateSkinBoneBuffer() { return nullptr; }
    virtual void DeleteSkinBoneBuffer(void* boneBuffer) {}
    // Skins one mesh with the built-in compute kernels (ComputeSkinning.h).
    virtual void SkinMeshOnGPU(ComputeSkinMeshInfo info);
    // Uploads a skinning job's bone matrices into a buffer made for at least that many; false
    // without a buffer or matrices.
    virtual bool UpdateSkinPoseBuffer(GfxBuffer* buffer, const SkinPoseUpload& pose);
    // The mode words a new buffer takes where its creator has no preference.
    virtual GfxDefaultBufferMode QueryDefaultBufferMode() { return GfxDefaultBufferMode{0, 0}; }
    // Transform-feedback skinning (the OpenGL device): poses into a bone buffer from
    // CreateSkinBoneBuffer, then one queued job; flush runs every queued one.
    virtual void UpdateSkinBonePoses(void* boneBuffer, const Matrix4x4f* matrices, uint32_t count) {}
    virtual void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinBuffer, void* boneBuffer, GfxBuffer* destination,
        int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool flush) {}

    // ---- CPU skinning handles ----
    // Names one CPU skinning output from its dispatch until the renderer lets go of it; 0 when
    // the pool has no index left.
    uint32_t AllocateSkinningHandle();
    // Frees a handle that is still valid and forgets the output kept under its index.
    void ReleaseSkinningHandle(uint32_t handle);
    bool IsValidSkinningHandle(uint32_t handle) const { return handle != 0 && m_SkinningHandles.IsValidHandle(handle); }
    // The buffer the CPU-skinning service wrote under a valid handle; null otherwise.
    void SetSkinningOutput(uint32_t handle, GfxBuffer* output);
    GfxBuffer* GetSkinningOutput(uint32_t handle) const;
    VersionedIndexPool& GetSkinningHandlePool() { return m_SkinningHandles; }

    // ---- Render surfaces ----
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID textureID, int32_t width, int32_t height, int32_t samples,
        int32_t depth, int32_t dimension, int32_t colorFormat, uint32_t createFlags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID textureID, int32_t width, int32_t height, int32_t samples,
        int32_t depth, int32_t dimension, int32_t depthFormat, uint32_t createFlags);
    virtual void DestroyRenderSurface(RenderSurfaceHandle& handle);
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) {}
    virtual void DiscardSurfaceContents(RenderSurfaceHandle surface) = 0;
    // Blits: whether a blit must bind its destination although its caller did not ask, the notice
    // before a blit draws into a target (its depth surface), and the notice around drawing into a
    // multisampled surface (flags 4 after). Nothing for the devices that need neither.
    virtual bool RequiresBlitTargetRebind() { return false; }
    virtual void DepthTargetNotification(RenderSurfaceHandle depth) {}
    virtual void NotifyMultisampledSurface(RenderSurfaceHandle surface, uint32_t flags) {}
    virtual RenderSurfaceHandle GetActiveColorSurface(int32_t index) = 0;
    virtual RenderSurfaceHandle GetActiveDepthSurface() = 0;
    virtual int32_t GetActiveRenderTargetCount() = 0;
    virtual void ResetActiveSurfacesClearState() {}
    virtual void ResetSurfaceClearState(RenderSurfaceBase* surface) {}
    // Fills at most kMaxSupportedRenderTargets colour handles and returns their count.
    virtual int32_t GetActiveRenderTargets(RenderSurfaceHandle* outColor, RenderSurfaceHandle* outDepth);
    virtual int32_t GetCurrentTargetWidth();
    virtual int32_t GetCurrentTargetHeight();
    virtual bool IsRenderingToBackBuffer();
    virtual RenderSurfaceHandle GetBackBufferColorSurface() { return m_BackBufferColor; }
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() { return m_BackBufferDepth; }
    virtual void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
    virtual int32_t GetRenderSurfaceRecordSize(bool colorSurface) const = 0;
    virtual RenderSurfaceBase* AllocRenderSurface(bool colorSurface);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t colorFormat) = 0;
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) = 0;
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void HintColorSurfaceReleased(RenderSurfaceBase* surface, bool) {}
    virtual void HintDepthSurfaceReleased(RenderSurfaceBase* surface, bool) {}
    // A pooled temporary render texture's surface is handed out again (clear values may be null).
    virtual void HintColorSurfaceAcquired(RenderSurfaceBase* surface, const float* clearValues, uint32_t flags) {}
    virtual void HintDepthSurfaceAcquired(RenderSurfaceBase* surface, const float* clearValues, uint32_t flags) {}
    virtual void SetSurfaceDynamicallyScalable(RenderSurfaceBase* surface, bool scalable) {}
    virtual void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID oldTextureID) {}
    virtual void SetSurfaceResolveHint(RenderSurfaceBase* surface, int32_t flags) {}
    // A script said the surface's contents will be kept although it is rendered into again
    // without a discard or clear (null where the texture has no such surface); a hint only.
    virtual void ExpectSurfaceRestore(RenderSurfaceBase* surface) {}
    virtual void ReleaseNativeSurfaceHint(int32_t) {}
    virtual bool IsTextureSizeSupported(int32_t width, int32_t height) const;

    // ---- Textures ----
    virtual TextureID AllocateTextureID();
    virtual void FreeTextureID(TextureID textureID) {}
    // A texture made by someone else (a plug-in, the VR runtime) answers under the id.
    virtual void RegisterNativeTexture(TextureID textureID, void* nativeTexture, int32_t dimension) {}
    virtual void UnregisterNativeTexture(TextureID textureID) {}
    // Drops the reference on a texture's pixel block that an upload gave the device, once the
    // device's queued work no longer reads it.
    virtual void ReleaseSharedTextureData(SharedTextureData* data);
    // Bytes of created render textures.
    void AddRenderTextureMemory(int64_t bytes) { m_RenderTextureMemory += bytes; }
    int64_t GetRenderTextureMemory() const { return m_RenderTextureMemory; }
    virtual void UploadTexture2D(TextureID textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTextureSubData2D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format) = 0;
    virtual void UploadTextureCube(TextureID textureID, const uint8_t* data, int32_t faceDataSize, int32_t size, int32_t format,
        int32_t mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTexture3D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID textureID) = 0;
    virtual void UploadTexture2DArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
        int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) {}
    virtual void UploadTextureCubeArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) {}
    // A texture committed tile by tile: the device chooses the tile size (1 x 1 without sparse
    // textures). Null tile data releases the tile's memory.
    virtual SparseTextureTileSize CreateSparseTexture(TextureID textureID, int32_t width, int32_t height, int32_t format,
        int32_t mipCount) { return {1, 1}; }
    virtual void UploadSparseTextureTile(TextureID textureID, int32_t tileX, int32_t tileY, int32_t mipLevel, const uint8_t* data,
        int32_t dataSize, int32_t rowBytes) {}
    virtual void GenerateMips(RenderSurfaceBase* surface) {}
    virtual void CopyTextureFull(TextureID source, TextureID destination) {}
    virtual void CopyTextureSlice(TextureID source, int32_t sourceElement, int32_t sourceMip, TextureID destination,
        int32_t destinationElement, int32_t destinationMip) {}
    // A rectangle of one element's level into another texture's level at (destinationX, destinationY).
    virtual void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
        int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
        int32_t destinationY) {}

    // ---- Frames ----
    virtual int32_t IsPresentDeferred() = 0;
    virtual void SyncGraphicsJobs() {}
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void PresentFrameWithCount(int32_t count) { PresentFrame(); }
    virtual void NewDynamicGeometryFrame(int32_t frameIndex);
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    // A device reset: modules let go of their device-side resources (the release list), the
    // device's own objects are made again, then modules make theirs again (the re-create list).
    // The device client forwards it to its backend.
    virtual void ResetDevice();
    virtual void Flush() {}
    virtual void FinishRendering() = 0;
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t fence) {}
    virtual void AcquireDeviceOnCurrentThread() {}
    virtual void ReleaseDeviceFromCurrentThread() {}
    // Immediate-mode drawing, forwarded to the device's ImmediateMode object.
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int32_t unit, float x, float y, float z);
    virtual void ImmediateBegin(int32_t primitiveKind, int32_t channelMask);
    virtual void ImmediateEnd();
    // Pixels are RGBA, 8 bits per channel, width x height of them.
    virtual bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) = 0;
    virtual bool ReadPixels(const RectInt& rect, uint8_t* destination, int32_t destinationBytes) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void DeviceDrawHook() {}
    virtual void SetActiveContext(void* context) {}

    // ---- Statistics, profiling and debugging ----
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveFrameStats();
    virtual void RestoreFrameStats();
    virtual void SynchronizeFrameStats() {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void GetGlobalDepthBias(float& bias, float& slopeBias) const;
    virtual GfxTimerQuery* CreateTimerQuery() { return nullptr; }
    virtual void DeleteTimerQuery(GfxTimerQuery* query) {}
    virtual void BeginTimerQueries() {}
    virtual void EndTimerQueries() {}
    virtual int32_t GetDefaultColorFormat() const { return 0; }
    virtual int32_t GetDefaultHDRColorFormat() const { return 2; }
    virtual void SetTextureName(TextureID textureID, const char* name) {}
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) {}
    virtual void SetBufferName(GfxBuffer* buffer, const char* name) {}
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual void* GetNativeTexturePointer(TextureID textureID) { return nullptr; }
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer) { return nullptr; }
    virtual void* GetNativeRenderSurfacePointer(RenderSurfaceBase* surface) { return surface; }

    // ---- Dynamic resolution: the scalable buffer manager's settings and surfaces (nothing here) ----
    virtual void ApplyDynamicResolutionSettings(const ScalableBufferManagerSettings& settings) {}
    virtual void ResizeDynamicRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale) {}

    // ---- Plug-in events ----
    virtual void InsertCallbackWithData(GfxPluginEventWithDataCallback callback, int32_t eventId, void* data);
    virtual void InsertCallbackKind6(GfxPluginEventWithDataCallback callback, void* data);
    virtual void IssuePluginEvent(GfxPluginEventCallback callback, int32_t eventId);
    virtual void IssuePluginCustomBlit(GfxPluginCustomBlitCallback callback, const GfxCustomBlitParams& params);
    // Empty here: only devices that update textures for plug-ins run the callback.
    virtual void IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, const GfxCustomTextureUpdateParams& params) {}
    // The queue the next commands go to (3: the graphics queue); no device here has another.
    virtual void SetComputeQueue(int32_t queueType) {}

    // ---- Compute ----
    virtual int32_t AllocateComputeBufferID();
    virtual void FreeComputeBufferID(int32_t id) {}
    virtual void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset) {}
    virtual void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset) {}
    virtual void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) {}
    virtual void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) {}
    virtual void SetRandomWriteTargetTexture(int32_t index, TextureID textureID) {}
    virtual void SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasActiveRandomWriteTarget() const { return false; }
    virtual void ComputeHint(int32_t hint) {}
    // Compute programs: a device without compute keeps the null handle and dispatches nothing.
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, int32_t size) { return ComputeProgramHandle(); }
    virtual void DestroyComputeProgram(ComputeProgramHandle& handle) { handle = ComputeProgramHandle(); }
    virtual void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, int32_t* outIDs) {}
    virtual void DestroyComputeConstantBuffers(int32_t count, const int32_t* ids) {}
    virtual void SetActiveComputeProgram(ComputeProgramHandle handle) {}
    virtual void SetComputeProgramName(ComputeProgramHandle handle, const char* label) {}
    // Completes a kernel's bindings from the created program: a device may rewrite the kernel's
    // lists, add constant buffers to the variant's list and uniforms outside them to the array.
    virtual void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel,
        dynamic_array<ComputeShaderCB, 0>& constantBuffers, dynamic_array<ComputeLooseUniform, 0>& looseUniforms, bool resourcesResolved) {}
    virtual void SetComputeUniform(ComputeProgramHandle handle, const ComputeLooseUniform& uniform, int32_t byteCount, const void* data) {}
    // Uploads the dirty buffers the kernel uses (bindPoints[i] != -1) and binds them there.
    virtual void UpdateComputeConstantBuffers(int32_t count, const int32_t* handles, uint32_t dirtyMask, int32_t dataSize,
        const uint8_t* data, const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints) {}
    // Binds a kernel's textures, samplers and buffers; an output bind point with bit 31 set holds a texture.
    virtual void UpdateComputeResources(int32_t textureCount, const TextureID* textures, const int32_t* textureDimensions,
        const int32_t* textureBindPoints, int32_t samplerCount, const uint32_t* samplers, int32_t inputCount,
        GfxBuffer* const* inputBuffers, const int32_t* inputBindPoints, const ComputeBufferCounter* inputCounters,
        int32_t outputCount, GfxBuffer* const* outputBuffers, const TextureID* outputTextures, const int32_t* outputTextureDimensions,
        const int32_t* outputBindPoints, const ComputeBufferCounter* outputCounters) {}
    virtual void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) {}
    virtual void DispatchComputeProgramIndirect(ComputeProgramHandle handle, GfxBuffer* arguments, uint32_t byteOffset) {}
    virtual void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount) {}
    virtual void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset) {}
    virtual void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
        int32_t firstIndex) {}
    virtual void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t byteOffset) {}

    // ---- Stereo output, state copies, fences ----
    virtual void SetStereoTarget(int32_t eye) {}
    virtual void DiscardDepthBuffer(int32_t) {}
    virtual void SetStereoMode(int32_t mode);
    // Forwards to the active VR device's plug-in when one exists.
    virtual void SendVRDeviceEvent(int32_t eventId, int32_t data);
    virtual int32_t GetDeviceStateKey() const { return 0; }
    virtual bool ActivateDisplay(int32_t displayIndex) { return false; }
    virtual void SetActiveDisplay(int32_t displayIndex) {}
    // One time slice of the asynchronous texture upload manager for this device, on the thread
    // that runs this device's commands (a threaded client hands it to its render thread).
    virtual void AsyncResourceUploadTimeSlice(int32_t timeSliceMs, int32_t bufferSizeMB, TextureID awaitedTextureID);
    // Time slices until the request's version moved past version (uploaded or failed).
    virtual void SyncAsyncResourceUpload(TextureID textureID, void* request, uint32_t version, int32_t bufferSizeMB);
    virtual void SaveBuiltinState(GfxBuiltinState& out) const;
    virtual void RestoreBuiltinState(const GfxBuiltinState& state);
    virtual void CopyContextDataFrom(const GfxDevice& other);
    // Runs rendering jobs: here, after the dependency, one after another with this device as
    // theirs; a device that records in parallel gives each job a device of its own.
    virtual JobFence ExecuteRenderJobs(int32_t count, GfxRenderJobFunction function, GfxRenderJob* const* jobs,
        GfxRenderJobData* userData, const JobFence& dependency);
    virtual bool UpdateDynamicBuffersAfterRendering() { return true; }
    virtual void SetBackendOwnerThread(ThreadId thread) {}
    virtual DynamicGeometryBuffer* CreateDynamicGeometryBuffer() = 0;
    virtual void SetRenderTargetsNative(const RenderTargetSetup& setup) = 0;
    virtual void* CreateGpuDataHandle() { return nullptr; }
    virtual void UpdateGpuDataHandle(void*& handle, int32_t size, void* data) { handle = data; }
    virtual void ReleaseGpuDataHandle(void*& handle) { handle = nullptr; }
    virtual void CreateGPUFence(uint32_t fence, int32_t) {}
    virtual void WaitOnGPUFence(uint32_t fence, int32_t) {}
    virtual bool HasGPUFencePassed(uint32_t fence) { return true; }
    virtual void ReleaseGPUFence(uint32_t fence) {}
    // Render passes; the defaults emulate them through SetRenderTargets and Clear.
    virtual void BeginRenderPassImpl(const RenderPassSetup& setup);
    virtual void NextSubPassImpl();
    virtual void EndRenderPassImpl() {}

protected:
    // Constructed first, attached to this device at the end of construction.
    GfxDeviceStereoState m_StereoState;

    // The two checks of SetRenderTargets, reported as errors; false binds nothing.
    static bool ValidateRenderTargetSetup(const RenderTargetSetup& setup);
    void BindValidatedRenderTargets(const RenderTargetSetup& setup);
    // The body shared by both surface creation operations.
    RenderSurfaceHandle CreateRenderSurface(bool colorSurface, TextureID textureID, int32_t width, int32_t height,
        int32_t samples, int32_t depth, int32_t dimension, int32_t format, uint32_t createFlags);

    void ResetBuiltinState();

    GfxBuiltinState m_Builtins;
    MemLabel m_MemLabel;
    GfxDeviceStats m_CurrentStats;
    GfxDeviceStats m_SavedStats;
    GfxBuffer* m_DefaultVertexBuffers[2];
    int32_t m_StencilRefWhenDisabled;
    uint32_t m_ChangedMatrices;
    bool m_RecordingDisplayList;
    bool m_ThreadableDevice;
    GfxDeviceRenderer m_Renderer;
    int32_t m_MaxQueuedFrames;
    int64_t m_RenderTextureMemory = 0;
    int32_t m_BackBufferSamples;
    RenderSurfaceHandle m_BackBufferColor;
    RenderSurfaceHandle m_BackBufferDepth;
    ImmediateMode* m_ImmediateMode;
    GeometryJobTasks m_GeometryJobTasks;
    VersionedIndexPool m_GeometryJobIds;
    dynamic_array<JobFence> m_PendingJobFences;
    VersionedIndexPool m_SkinningHandles;
    dynamic_array<GfxBuffer*> m_SkinningOutputs;
    int32_t m_CurrentSubPass;
    RenderPassSetup m_ActiveRenderPass;
    dynamic_array<SubPassActions> m_SubPassActions;
    DynamicGeometryBuffer* m_DynamicGeometryBuffer;
    // Head of the circular list of every buffer this device created.
    GfxBuffer m_BufferList;
    FastPropertyName m_FramebufferFetchNames[kMaxSupportedRenderTargets];
    DynamicBatchState m_Batch;
    GfxDevice* m_ResetListsDriver = nullptr;
};

// Test seam: the next AllocateTextureID answers id + 1.
void SetLastTextureIDForTests(TextureID id);

// What the two upload operations run, installed by the asynchronous upload manager (which sits
// above the device) while it exists; without it they do nothing.
struct AsyncUploadDeviceHooks
{
    void (*timeSlice)(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, TextureID awaitedTextureID);
    void (*sync)(GfxDevice& device, TextureID textureID, void* request, uint32_t version, int32_t bufferSizeMB);
};
// null removes them.
void SetAsyncUploadDeviceHooks(const AsyncUploadDeviceHooks* hooks);

// The intermediate base of devices that drive a graphics API themselves.
class GfxBackendDevice : public GfxDevice
{
public:
    explicit GfxBackendDevice(MemLabel label) : GfxDevice(label) {}

    void SetShadersMainThread(const void* programSetup) override;

    virtual void ActivateContextOnCurrentThread() {}
    virtual void SetShadersThreadable(const void* programSetup, const void* parameterBuffers, const void* parameters) {}
};
