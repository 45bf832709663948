// The Vulkan device: VulkanGfxDeviceBase records for one thread (its command buffer, recording
// state and render-target state); VulkanGfxDevice is the one core device that owns every shared
// Vulkan object, runs the frame lifecycle (command buffers and acquisition semaphores recycled by
// fence value, acquisition, submission and presentation) and is published as the device singleton.
//
// Render targets, read-back and render surfaces, the draw state, programs and dynamic-geometry
// draws, textures and buffers are answered by the pieces the devices own (VKGfxDevice*.cpp).
// Buffer, vertex-less and indirect draws go through VKDraws (VKGfxDeviceDraws.cpp), compute
// through VKComputeDispatch (VKGfxDeviceCompute.cpp), displays through VKDisplayList
// (VKFrameLifecycle.cpp). Operations whose Vulkan forms are not joined yet answer as the null
// device does: the base derives through NullGfxDevice until then.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKDeviceBuffers.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"
#include "Runtime/GfxDevice/vulkan/VKFlushBatcher.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class DescriptorSetLayoutCache;
class RenderPassCache;
class VKBufferManager;
class VKCommandRecorder;
class VKDrawState;
class VKDraws;
struct VKDrawRecording;
struct VKBoundProgram;
struct VKDrawStream;
struct VKPipelineDeviceState;
struct VKPipelineLookup;
struct VKPipelineStateRecord;
class VKVertexLayoutCache;
class VKFramebufferCache;
class VKGeometryStageImageSet;
class VKPipelineCache;
class VKRenderTargets;
class VKStateCaches;
class VKTaskExecutor;
class VKTextureOperations;
class VKDeviceBuffers;
struct VKBufferDevice;
struct VKComputeDevice;
class VKDescriptorState;
class VKDisplayList;
struct VKDisplay;
struct VKScreenDisplay;
struct VKRandomWriteTargets;
struct VKGraphicsJobState;
class VKJobSemaphorePool;
struct RenderTargetSnapshot;
class VKTextureManager;
class VKUploadRing;
class VulkanGfxDevice;
struct VKContext;
struct VKRenderSurface;

enum VKRecordingState : int32_t
{
    kVKRecordingInsidePass = 1,
    kVKRecordingOutsidePass = 2,
    kVKRecordingNoCommandBuffer = 3,
};

// The main display's acquired index when no swap-chain image is acquired for this frame.
inline constexpr int32_t kVKNoAcquiredImage = -2;
// What the swap chain answers when no image could be had.
inline constexpr uint32_t kVKNoSwapChainImage = 0xFFFFFFFFu;

// What DeleteAfterGpuUse takes: destroyed (and freed under label GfxDevice) once the GPU has
// finished the frame that was being recorded when it was handed over.
class VKDeferredObject
{
public:
    virtual ~VKDeferredObject() {}
};

class VulkanGfxDeviceBase : public NullGfxDevice
{
public:
    VulkanGfxDeviceBase(MemLabel label, VKContext* context);
    ~VulkanGfxDeviceBase() override;

    // A current command buffer, recording outside a render pass.
    void EnsureOutsideRenderPass();
    // kind: kVKRecordingInsidePass or kVKRecordingOutsidePass.
    void EnterRecordingState(int32_t kind);
    // From the core device's secondary pool (any thread).
    virtual VKCommandRecorder* AcquireSecondaryCommandBuffer();
    virtual VKCommandRecorder* GetUploadCommandBuffer() { return m_UploadCommandBuffer; }
    virtual int32_t GetAcquiredImageIndex() const { return m_AcquiredImageIndex; }
    // Job devices: the core device's acquired index, copied when a graphics job starts.
    void SetJobAcquiredImageIndex(int32_t index) { m_AcquiredImageIndex = index; }

    // The device's own render-target state over the shared caches (replaces any previous one).
    void CreateRenderTargetState(VKFramebufferCache* framebufferCache, RenderPassCache* renderPassCache, bool useSecondaryBuffers);
    // A render pass began: what was applied to the command buffer no longer holds.
    void OnRenderPassBegun();

    VKContext* GetContext() const { return m_Context; }
    VKCommandRecorder* GetCurrentCommandBuffer() const { return m_CurrentCommandBuffer; }
    int32_t GetRecordingState() const { return m_RecordingState; }
    bool IsJobDevice() const { return m_IsJobDevice; }
    uint64_t GetNextFenceValue() const { return m_NextFenceValue; }
    RenderTargetState* GetRenderTargetState() const { return m_RenderTargetState; }
    VKRenderTargets* GetRenderTargets() const { return m_RenderTargets; }
    VKDrawState* GetDrawState() const { return m_DrawState; }
    // The device's draw state over the constant-buffer ring (the core device's for job devices).
    void CreateDrawState(VKUploadRing* constantRing);
    void DestroyDrawState();
    // The bound targets changed: viewport and scissor again against the new target.
    void OnRenderTargetsChanged();

    // Frame statistics are counted only between these two (render-target changes into the frame's
    // counters; the core device adds its buffer uploads and dynamic allocations).
    void BeginFrameStats() override;
    void EndFrameStats() override;
    bool AreFrameStatsEnabled() const { return m_StatisticsEnabled; }

    // Job devices record with the core device's managers and vertex ring.
    void ShareManagers(VKBufferManager* buffers, VKTextureManager* textures, VKUploadRing* vertexRing);

    // ---- Random-write targets of the pixel shaders (VKGfxDeviceCompute.cpp) ----
    // Slots of the draw state's pipeline-state record; indices outside the slots are refused.
    void SetRandomWriteTargetTexture(int32_t index, TextureID textureID) override;
    void SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;

    // ---- Graphics jobs (VKGfxDeviceJobs.cpp) ----
    // A job device made ready for one job of a batch: the job's command buffer, fence value and
    // acquired image, the core device's context, targets, viewport and scissor, the pass continued.
    void BeginGraphicsJob(const VKGraphicsJobState& state);
    // The job's command buffer ended and handed back (the batch's list owns it).
    void EndGraphicsJob();
    // A GPU fence passes once the GPU is past everything recorded before it: the device's (a job
    // device's batch's) next fence value is noted with the core device. A wait needs nothing more
    // on the one queue, whose resources carry their own barriers.
    void CreateGPUFence(uint32_t fence, int32_t stage) override;
    // Buffers are the core device's (it overrides these): a job device refuses to make or delete one.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t createFlags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;

    // ---- Programs and draws (VKGfxDeviceDraw.cpp) ----
    // The stages' programs, parameters and prepared values (six entries each); the first
    // Vulkan program among them is made current.
    void SetShadersThreadable(const void* programSetup, const void* parameterBuffers, const void* parameters) override;
    void SetShaderPropertiesCopied(const PropertySheet& properties) override;
    void SyncGraphicsJobs() override;
    // Programs come from the installed Vulkan program class (GfxDevice's creation by kind).
    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    // Whether the current program has the vertex or fragment stage.
    bool IsShaderActive(ShaderStage stage) const override;
    VertexDeclaration* GetVertexDeclaration(const void* channelLayout) override;
    // Textures of the texture manager bound by binding word (a binding's bind point or texture unit).
    void SetTextures(ShaderStage stage, int32_t count, const GfxTextureBinding* textures) override;
    void SetStageTextures(ShaderStage stage, int32_t count, const SamplerTextureBinding* bindings) override;
    // The current program's constant buffers by name id and size (pairs of the two for remaps).
    void UpdateConstantBuffer(int32_t bufferID, int32_t size, const void* data, int32_t dataSize) override;
    void RemapConstantBuffers(const int32_t* oldBindings, const int32_t* newBindings, int32_t count, int32_t value) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    // Ranges drawn with the current program and draw state, inside the pending or open pass.
    void DrawRanges(const VKDrawStream* streams, uint32_t streamCount, const VKDrawStream& indices, uint32_t indexSize,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration);

    // ---- Buffer, vertex-less and indirect draws (VKGfxDeviceDraws.cpp) ----
    // Skipped without a drawable program; each runs the draw preparation first.
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        VertexDeclaration* declaration, uint32_t unused, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset) override;
    void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset) override;
    void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
        int32_t firstIndex) override;
    void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments,
        uint32_t byteOffset) override;
    // What a draw records with: the current command buffer, draw state and program.
    VKDrawRecording CurrentDrawRecording();
    // The back buffer acquired (the core device), a command buffer current, the pending or open
    // pass entered.
    void EnterDrawPass();
    // EnterDrawPass for the draw about to be recorded (once per draw): it counts toward the
    // command buffer's share of the frame's draws.
    void EnterPassForNextDraw();
    // The current program's framebuffer inputs from the current subpass's input attachments.
    void BindFramebufferInputs();

    // ---- Fixed-function state, viewport and scissor (the draw state) ----
    // State objects from the core device's caches: one object per distinct description.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetInvertCulling(bool invert) override;
    // -1: the raster state's own cull mode.
    void SetForcedCullMode(int32_t mode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override;
    void SetNegativeScaleWinding(bool negative, uint32_t transformFlags) override;
    // Kept by the base and in the pipeline key, whose pipelines take it added to the raster state's.
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    // The engine's projections put clip y up, the framebuffer's rows run down: y is negated once
    // more than the base adjusts it, so the back buffer comes out upright and fronts wind clockwise.
    void AdjustProjectionMatrixForDevice(Matrix4x4f& matrix, bool apiStyle, bool flipY) override;
    // The base's inversion (not the null device's nothing): a threaded client inverts its own copy
    // of the matrices and hands them over in the parameter values, so both must agree.
    void SetInvertProjectionMatrix(bool invert) override;
    void SetViewport(const RectInt& rect) override;
    const RectInt& GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectInt GetScissorRect() const override;

    // ---- Render targets, clears, resolves and read-back (forwarded to VKRenderTargets) ----
    void SetRenderTargetsNative(const RenderTargetSetup& setup) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardSurfaceContents(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle GetActiveColorSurface(int32_t index) override;
    RenderSurfaceHandle GetActiveDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    int32_t GetCurrentTargetWidth() override;
    int32_t GetCurrentTargetHeight() override;
    bool ReadPixels(const RectInt& rect, uint8_t* destination, int32_t destinationBytes) override;
    // The back buffer's pixels, rows from the bottom, whatever target is bound.
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width,
        int32_t height) override;
    // Render surfaces are VKRenderSurface records, made and freed whole (they carry a vtable).
    int32_t GetRenderSurfaceRecordSize(bool colorSurface) const override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t colorFormat) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;

protected:

    // Recording left or re-entered a render pass: what was applied to the command buffer no
    // longer holds. The draw state's applied record and descriptor sets hook in here.
    virtual void InvalidateAppliedState();
    // The core device submits the draws recorded so far when a command buffer holds its share
    // (SetDrawsPerSubmission); other devices record on.
    virtual void SubmitDrawsAndContinuePass() {}
    // The core device submits what was recorded so far when a pending pass is about to begin over
    // other targets (SetDrawsBeforePassEndSubmission); other devices record on.
    virtual void SubmitDrawsBeforePendingPass() {}
    void CreateDrawUnits();
    void DestroyDrawUnits();
    void CreateDrawCalls();
    void DestroyDrawCalls();
    bool CanDraw() const;
    void EnsureDrawCommandBuffer();
    // A drawable program and the pass entered.
    bool BeginDrawInPass();
    // A drawable program and a command buffer (the pass is entered after the argument barrier).
    bool BeginIndirectDraw();
    // This device's state caches, else the core device's (job devices).
    VKStateCaches* StateCaches() const;
    void DestroyRandomWriteTargets();
    // The render-target operations over the render-target state and this device's managers.
    void CreateRenderTargetUnit();
    void DestroyRenderTargetUnit();

    VKContext* m_Context;
    // The viewport the render-target state reads.
    VKViewportState m_Viewport;
    VKCommandRecorder* m_CurrentCommandBuffer;
    int32_t m_RecordingState;
    VKBufferManager* m_BufferManager;
    VKTextureManager* m_TextureManager;
    VKStateCaches* m_StateCaches;
    VKUploadRing* m_VertexUploadRing;
    RenderTargetState* m_RenderTargetState;
    // Made with the render-target state, over this device's managers.
    VKRenderTargets* m_RenderTargets;
    VKDrawState* m_DrawState;
    // What the last draw applied to the command buffer, the current program's draw description,
    // the pipeline inputs of this device (and its lookup of them) and its vertex declarations.
    VKPipelineStateRecord* m_AppliedState;
    // Draws skip binding vertex streams the command buffer has (VulkanKeepsBoundVertexStreams).
    bool m_KeepsBoundStreams = false;
    VKBoundProgram* m_BoundProgram;
    VKPipelineDeviceState* m_PipelineDevice;
    VKPipelineLookup* m_PipelineLookup;
    VKVertexLayoutCache* m_VertexLayouts;
    VKDraws* m_Draws;
    RenderPassCache* m_RenderPassCache;
    bool m_IsJobDevice;
    uint64_t m_NextFenceValue;
    VKCommandRecorder* m_UploadCommandBuffer;
    int32_t m_AcquiredImageIndex;
    // Made at the first random-write target.
    VKRandomWriteTargets* m_RandomWriteTargets;
    // Set between BeginFrameStats and EndFrameStats.
    bool m_StatisticsEnabled;
    // Draws the frame's first command buffer holds before it is submitted (0: no limit), the draws
    // the current one holds, and the draws entered since the last submission.
    uint32_t m_DrawsPerSubmission;
    uint32_t m_DrawsBeforeNextSubmission;
    uint32_t m_DrawsSinceSubmission;
    // Draws a command buffer holds before a pass boundary submits it (0: boundaries never do), and
    // the draws entered since the last submission while that is on.
    uint32_t m_DrawsBeforePassEndSubmission = 0;
    uint32_t m_DrawsInCommandBuffer = 0;
};

// An entry of an in-flight list: the fence value of the submission that last used the object.
template <typename T>
struct VKInFlightEntry
{
    uint64_t fenceValue;
    T object;
};

// Moves the completed front run of inFlight to freeList (unsigned comparison); an entry that is
// not complete stops the run, even when later entries are.
template <typename T>
size_t RecycleCompletedFront(dynamic_array<VKInFlightEntry<T>>& inFlight, dynamic_array<T>& freeList, uint64_t completed)
{
    size_t count = 0;
    while (count < inFlight.size() && inFlight[count].fenceValue <= completed)
    {
        freeList.push_back(inFlight[count].object);
        ++count;
    }
    if (count != 0)
        inFlight.erase(inFlight.begin(), inFlight.begin() + count);
    return count;
}

// The back-buffer sample count for a request: 1 below 2 or when multisampled back buffers are
// forbidden; the request when supported; 2 becomes 4 when only 4 is; else halved until supported.
int32_t ChooseBackBufferSampleCount(int32_t requested, VkSampleCountFlags supported, bool forbidMultisampled);

class VulkanGfxDevice : public VulkanGfxDeviceBase
{
public:
    VulkanGfxDevice(MemLabel label, VKContext* context);
    ~VulkanGfxDevice() override;

    // Frame lifecycle.
    VKCommandRecorder* AcquirePrimaryCommandBuffer();
    VKCommandRecorder* AcquireSecondaryCommandBuffer() override;
    VKCommandRecorder* GetUploadCommandBuffer() override;
    int32_t GetAcquiredImageIndex() const override { return m_MainDisplayImage; }
    void BeginDirectRecording();
    void SubmitCurrentCommandBuffer();
    // 0 (the default): no pass is split; the frame's draws reach the queue at present, flush or
    // read-back, and at pass boundaries (SetDrawsBeforePassEndSubmission). N: recording directly,
    // a command buffer that holds N draws inside a pass that can go on in another
    // (VKRenderTargetState) is submitted before the next draw, and the pass
    // continues over the same images in a fresh command buffer, so the queue works on the frame
    // while the rest is recorded. Each further command buffer of the frame holds twice the draws
    // of the one before: the queue gets work early, and a frame of D draws is split only about
    // log2(D / N) times, since each split ends and begins the pass again.
    void SetDrawsPerSubmission(uint32_t draws) { m_DrawsPerSubmission = m_DrawsBeforeNextSubmission = draws; }
    uint32_t GetDrawsPerSubmission() const { return m_DrawsPerSubmission; }
    // N (64 by default): recording directly, when a pass over other targets is about to begin (a
    // draw or clear after the shadow map's pass) and the command buffer holds at least N draws,
    // the work up to the boundary is submitted and the new pass begins in a fresh command buffer:
    // the queue draws one pass while the next is recorded, and nothing is split inside a pass (no
    // pass is ended and begun again for it). 0: pass boundaries do not submit.
    void SetDrawsBeforePassEndSubmission(uint32_t draws) { m_DrawsBeforePassEndSubmission = draws; }
    uint32_t GetDrawsBeforePassEndSubmission() const { return m_DrawsBeforePassEndSubmission; }
    // kVKNoSwapChainImage when nothing was acquired (then no semaphore is left waiting).
    uint32_t AcquireNextImage();
    int32_t EnsureBackBufferAcquired();
    void RecycleCompletedObjects();
    void PresentImage(uint32_t imageIndex, bool signalFence);
    // The early submissions SetDrawsPerSubmission and SetDrawsBeforePassEndSubmission made since
    // the device was made.
    uint32_t GetEarlySubmissionCount() const { return m_EarlySubmissions; }
    void SetAcquiredImage(int32_t index);
    // The back buffer as the render target, without recording anything.
    void BindBackBufferAsRenderTarget();
    // Replaces the back-buffer surfaces (another display, the window glue); the device's own stay owned.
    void SetBackBufferSurfaces(VKRenderSurface* color, VKRenderSurface* depth);
    void BeginBackBufferPassRecording();
    void SavePipelineCacheIfChanged();
    // Always the main display's swap chain (another display current is left first).
    bool ResetSwapChain(const SwapChainSettings& settings);
    bool ResizeSwapChain(int32_t width, int32_t height);
    // Null is ignored; never destroys the object during the call.
    void DeleteAfterGpuUse(VKDeferredObject* object);

    // ---- GPU fences (any thread: the threaded client polls and releases from its own) ----
    // The fence passes once the completed fence value reaches fenceValue.
    void NoteGPUFence(uint32_t fence, uint64_t fenceValue);
    // False for a fence not noted yet (a threaded client's creation may still be on its way).
    bool HasGPUFencePassed(uint32_t fence) override;
    void ReleaseGPUFence(uint32_t fence) override;
    size_t GetGPUFenceCount();

    // ---- Texture operations (the core device's owner thread; VKGfxDeviceTextures.cpp) ----
    void UploadTexture2D(TextureID textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureSubData2D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(TextureID textureID, const uint8_t* data, int32_t faceDataSize, int32_t size, int32_t format,
        int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
        int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID textureID) override;
    void SetTextureParams(TextureID textureID, const TextureSamplerRecord& params) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void CopyTextureFull(TextureID source, TextureID destination) override;
    void CopyTextureSlice(TextureID source, int32_t sourceElement, int32_t sourceMip, TextureID destination,
        int32_t destinationElement, int32_t destinationMip) override;
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
        int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
        int32_t destinationY) override;
    void* GetNativeTexturePointer(TextureID textureID) override;
    void SetTextureName(TextureID textureID, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;

    // ---- Buffer operations (the core device's owner thread; VKGfxDeviceBuffers.cpp) ----
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t createFlags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;

    // ---- Compute (the core device's owner thread; VKGfxDeviceCompute.cpp) ----
    // code is a SPIR-V module of size bytes.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, int32_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    // Handles 1 ... count: the constants are allocated at each dispatch, nothing is kept for them.
    void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, int32_t* outIDs) override;
    // The bind points are binding words; blocks reaching outside the data are left unbound.
    void UpdateComputeConstantBuffers(int32_t count, const int32_t* handles, uint32_t dirtyMask, int32_t dataSize,
        const uint8_t* data, const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints) override;
    // Buffers by their compute buffer id, outputs with bit 31 set as storage images.
    void UpdateComputeResources(int32_t textureCount, const TextureID* textures, const int32_t* textureDimensions,
        const int32_t* textureBindPoints, int32_t samplerCount, const uint32_t* samplers, int32_t inputCount,
        GfxBuffer* const* inputBuffers, const int32_t* inputBindPoints, const ComputeBufferCounter* inputCounters,
        int32_t outputCount, GfxBuffer* const* outputBuffers, const TextureID* outputTextures, const int32_t* outputTextureDimensions,
        const int32_t* outputBindPoints, const ComputeBufferCounter* outputCounters) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle handle, GfxBuffer* arguments, uint32_t byteOffset) override;

    // ---- The frame's job work and context copies (VKGfxDeviceJobs.cpp) ----
    // The end of the frame's job work: the back buffer acquired, then the frame's job fences.
    void WaitForPendingJobs() override;
    // The dynamic geometry's chunks from now on are tagged with the current fence value.
    void NewDynamicGeometryFrame(int32_t frameIndex) override;
    // Frame-end work happens at present, except in threading mode 4.
    bool UpdateDynamicBuffersAfterRendering() override;
    // Refused: the core device is where every job's context comes from.
    void CopyContextDataFrom(const GfxDevice& other) override;
    // Shared with the job devices, whose chunks are drawn into the command buffer of the job
    // drawing them (this device's own outside jobs).
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    // Threading mode 4: each job on an idle job device and its own secondary command buffer, the
    // list executed by the submission thread once the last job is done; otherwise run in turn here.
    JobFence ExecuteRenderJobs(int32_t count, GfxRenderJobFunction function, GfxRenderJob* const* jobs, GfxRenderJobData* userData,
        const JobFence& dependency) override;

    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    // The VkInstance.
    void* GetNativeGfxDevice() override;
    int32_t GetDefaultHDRColorFormat() const override;
    void Flush() override;
    void FinishRendering() override;
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;

    bool UsesSubmissionThread() const { return m_UseSubmissionThread; }
    VKTaskExecutor* GetTaskExecutor() const { return m_TaskExecutor; }
    VKSwapChain* GetSwapChain() const { return m_SwapChain; }
    VKReleaseQueue& GetReleaseQueue() { return m_ReleaseQueue; }
    VKCommandRecorder* GetFramePrimaryCommandBuffer() const { return m_FramePrimaryCommandBuffer; }
    int32_t GetBackBufferSampleCount() const { return m_BackBufferSamples; }
    // A job device of this core device (VKGfxDeviceJobs.cpp): it records with the core's shared
    // objects and takes its vertex declarations and dynamic geometry from the core device.
    VulkanGfxDeviceBase* CreateJobDevice();
    VulkanGfxDeviceBase* PopIdleJobDevice();
    void PushIdleJobDevice(VulkanGfxDeviceBase* device);
    size_t CountIdleJobDevices();

    // ---- Displays (VKFrameLifecycle.cpp): display 0 is the main window and its swap chain;
    // further displays come from the screen layer's VKDisplayPlatform. The frame's own image is
    // acquired before another display becomes current, and PresentFrame presents every active
    // display, display 0 last, which is current again afterwards.
    bool ActivateDisplay(int32_t displayIndex) override;
    void SetActiveDisplay(int32_t displayIndex) override;
    VKDisplayList* GetDisplayList() const { return m_DisplayList; }
    VKSwapChain* GetMainSwapChain() const { return m_MainSwapChain; }

    void BeginFrameStats() override;
    void EndFrameStats() override;
    // The frame's counters, the buffer uploads and dynamic allocations with them.
    void ResetFrameStats() override;
    const VKBufferUploadStats& GetUploadStats() const { return m_UploadStats; }
    const VKDynamicGeometryStats& GetDynamicGeometryStats() const { return m_DynamicGeometryStats; }

    // What the frame lifecycle made and holds (tests).
    struct PoolCounts
    {
        size_t freePrimary, inFlightPrimary, freeSecondary, inFlightSecondary, freeSemaphores, inFlightSemaphores;
        uint32_t recordersCreated, semaphoresCreated, acquisitions;
    };
    PoolCounts GetPoolCounts() const;

protected:
    void SubmitDrawsAndContinuePass() override;
    void SubmitDrawsBeforePendingPass() override;
    // Recording directly into the frame's primary, with render-target state: the case in which
    // the frame's command buffer may go to the queue before the frame ends.
    bool RecordsFramePrimaryDirectly() const;
    // Submits the frame's primary so far (after the uploads) and goes on recording in a fresh one.
    void SubmitEarlyAndRecordOn();

private:
    friend struct VKCoreJobCallbacks;
    friend struct VKCoreDisplayCallbacks;
    void CreateDisplayList();
    void DestroyDisplayList();
    // The record of a further display gets its window, swap chain and back-buffer surfaces.
    bool ActivateDisplayRecordOnDevice(VKDisplay& display, const VKScreenDisplay& screen, int32_t index);
    // Another display's swap chain becomes current (display 0's acquired image kept meanwhile).
    void SwitchSwapChain(VKSwapChain* swapChain);
    void ReturnToMainDisplay();
    struct JobDeviceNode : LockFreeNode
    {
        VulkanGfxDeviceBase* device;
    };
    VkSemaphore TakeAcquireSemaphore();
    void CreateJobDevices();
    void DestroyJobDevices();
    void CreateTextureOperations();
    void DestroyTextureOperations();
    void CreateBufferOperations();
    void DestroyBufferOperations();
    void CreateComputeUnit();
    void DestroyComputeUnit();
    // What compute records with now (the fence value changes at each submission).
    VKComputeDevice ComputeDevice();

    bool m_UseSubmissionThread;
    VKFlushBatcher m_FlushBatcher;
    VKTaskExecutor* m_TaskExecutor;
    VKCommandRecorder* m_FramePrimaryCommandBuffer;
    VKSwapChain* m_SwapChain;
    LockFreeStack* m_JobNodePool;
    LockFreeStack* m_IdleJobDevices;
    dynamic_array<VKCommandRecorder*> m_FreePrimaryCommandBuffers;
    dynamic_array<VKInFlightEntry<VKCommandRecorder*>> m_InFlightPrimaryCommandBuffers;
    dynamic_array<VKCommandRecorder*> m_FreeSecondaryCommandBuffers;
    dynamic_array<VKInFlightEntry<VKCommandRecorder*>> m_InFlightSecondaryCommandBuffers;
    dynamic_array<VkSemaphore> m_FreeSemaphores;
    dynamic_array<VKInFlightEntry<VkSemaphore>> m_InFlightSemaphores;
    Mutex m_SecondaryPoolMutex;
    VKUploadRing* m_ConstantUploadRing;
    VKFramebufferCache* m_FramebufferCache;
    VKReleaseQueue m_ReleaseQueue;
    VKPipelineCache* m_PipelineCache;
    // Entry 0 of the display list: the main window's acquired image.
    int32_t m_MainDisplayImage;
    DescriptorSetLayoutCache* m_DescriptorSetLayoutCache;
    // Bound first in each primary command buffer on a CPU device; null elsewhere.
    VKGeometryStageImageSet* m_GeometryStageImageSet;
    // Where the command pools of the device's recorders take their host memory.
    int32_t m_CommandHostMemory;
    // The main window's back-buffer surfaces, owned; the base's handles name the current ones.
    VKRenderSurface* m_BackBufferColorSurface;
    VKRenderSurface* m_BackBufferDepthSurface;
    VKReleaseQueue* m_PreviousReleaseQueue;
    uint32_t m_RecordersCreated;
    uint32_t m_SemaphoresCreated;
    uint32_t m_Acquisitions;
    uint32_t m_EarlySubmissions;
    VKTextureOperations* m_TextureOperations;
    VKBufferDevice* m_BufferDevice;
    VKDeviceBuffers* m_Buffers;
    // Compute resources, apart from the graphics bindings of the draw state.
    VKDescriptorState* m_ComputeBindings;
    // The graphics-job batches' semaphores, in flight until the GPU passed their submission.
    VKJobSemaphorePool* m_JobSemaphores;
    VKDisplayList* m_DisplayList;
    // The device's own swap chain (display 0), whichever is current in m_SwapChain.
    VKSwapChain* m_MainSwapChain;
    // Display 0's acquired image while another display is current.
    int32_t m_SavedMainImage;
    // Noted GPU fences: {fence id, fence value}, under their mutex.
    struct GPUFenceEntry
    {
        uint32_t fence;
        uint64_t fenceValue;
    };
    Mutex m_GPUFenceMutex;
    dynamic_array<GPUFenceEntry> m_GPUFences;
    // Frame statistics the engine's counters have no place for.
    VKBufferUploadStats m_UploadStats;
    VKDynamicGeometryStats m_DynamicGeometryStats;
};

// Null when the Vulkan context cannot be completed (nothing is left created then).
GfxDevice* CreateVulkanGfxDevice();
// Test seam: the next core device records directly (false) or through the secondary pool (true)
// whatever the caps say; -1 restores the caps' choice.
void SetVulkanSubmissionThreadOverrideForTests(int32_t useSubmissionThread);
// The core device while it lives, else null.
VulkanGfxDevice* GetVulkanGfxDevice();
// The device that records for the calling thread.
GfxDevice* GetVulkanRecordingDevice();
