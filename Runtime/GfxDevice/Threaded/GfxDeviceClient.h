// GfxDeviceClient: the device the engine talks to when rendering goes through a client (threading
// modes 1, 2 and 3). Threaded, every operation is recorded as a command into the stream that the
// render thread executes; not threaded, the operation calls the backend device at once. In both
// modes the client hands out its own records (surfaces, buffers, states) and answers queries from
// state it mirrors, so the calling thread never waits for them.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"

#include <cstdint>

class GfxDeviceWorker;
class GpuProgramParameters;
class StreamRingBuffer;
struct ValuePatchList;

// One recording level of a client: index 0 the stream to the worker, index 1 the recording.
struct ClientStreamContext
{
    StreamRingBuffer* stream;
    // A resource-creating or uploading command was recorded here (the recording is then not kept).
    bool resourceOpRecorded;
    bool shadersSet;
    uint8_t stageFlags[kShaderStageCount];
    int32_t stencilRefWhenDisabled;
    // Where a recording's values stand for shader properties (the recording stream only).
    DisplayListPatches patches;
};

enum GfxDeviceClientFlags : uint32_t
{
    // A secondary client: it shares the worker and backend device of an existing client.
    kGfxClientSharesWorker = 1,
};

class GfxDeviceClient : public GfxDevice
{
public:
    static constexpr uint32_t kDefaultRingSize = 8388608;

    // Threaded unless the threading mode is 1; the ring size is the main stream's (ignored when a
    // secondary client takes its stream from the block pool).
    GfxDeviceClient(MemLabel label, uint32_t flags, uint32_t ringSize);
    ~GfxDeviceClient() override;

    void AttachBackendDevice(GfxDevice* device);
    GfxDevice* GetBackendDevice() const { return m_BackendDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    void SetWorker(GfxDeviceWorker* worker) { m_Worker = worker; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsWritingCommands() const { return m_WriteCommands; }
    StreamRingBuffer* GetCurrentStream() const { return m_CurrentStream; }
    StreamRingBuffer* GetMainStream() const { return m_Contexts[0].stream; }
    // Makes everything written so far visible to the reader.
    void SubmitCommands();

    // Parallel recording: the main client places a secondary client's stream at this point of its
    // own; the render thread executes it here, however the secondary's recording is timed. The
    // secondary ends its recording with FinishSecondaryRecording, after which the render thread
    // returns it to the client-device registry.
    void ExecuteClientStream(GfxDeviceClient& secondary);
    void FinishSecondaryRecording();

    // Display lists: what is recorded between the two becomes a list that can be replayed.
    bool BeginRecording();
    // Ends the recording and plays it once here with the sheet's values. A recording that holds a
    // resource command (texture uploads and copies, names, program creation and destruction) is
    // not kept: the answer is then false and out is null, although its commands have run once.
    // So is a recording that calls another list.
    bool EndRecording(ClientDisplayList** out, const PropertySheet* properties = nullptr);
    // The device interface's names of the two.
    bool BeginDisplayList() override { return BeginRecording(); }
    bool EndDisplayList(GfxDisplayList** out, const PropertySheet* properties) override;
    // Plays a list with the current values of its patches: recorded as one command that carries
    // them, or patched and executed at once when not writing commands. The list's stage flags
    // (when it set shaders) and stencil reference then become the client's.
    void CallDisplayList(ClientDisplayList& list, const PropertySheet* properties);
    // While recording: bytes of the data block written last (from patch.offset on) stand for a
    // shader property or built-in value, which every play writes afresh. Data blocks of
    // UpdateConstantBuffer, SetShaderPropertiesCopied and the bindings of SetTextures qualify.
    // False, and nothing noted, outside a recording or without such a block.
    bool AddDisplayListPatch(DisplayListPatchKind kind, const DisplayListPatch& patch);
    // Replaces the current context's stage flags (a played list gives back its own).
    void SetStageFlags(const uint8_t flags[kShaderStageCount]);

    // ---- Lifetime and state ----
    void InvalidateState() override;
    void BeforePluginCall() override {}
    void AfterPluginCall() override {}
    int32_t GetDeviceLevel() const override;
    void SetMaxQueuedFrames(int32_t count) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void RenderTargetBarrier() override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetStencilRefWhenDisabled(int32_t ref) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetInvertCulling(bool invert) override;
    void SetForcedCullMode(int32_t mode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_Wireframe; }

    // ---- Transforms ----
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetNegativeScaleWinding(bool negative, uint32_t transformFlags) override;

    // ---- Viewport, textures, shaders ----
    void SetViewport(const RectInt& rect) override;
    const RectInt& GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    RectInt GetScissorRect() const override { return m_ScissorRect; }
    void SetTextures(ShaderStage stage, int32_t count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID textureID, const TextureSamplerRecord& params) override;
    void SetSamplers(ShaderStage stage, int32_t count, const int32_t* samplers) override;
    // An empty sheet is neither recorded nor passed on. Recorded, the sheet travels as its flat
    // copy; a shared sheet travels by address with one reference the render thread drops.
    void SetShaderPropertiesCopied(const PropertySheet& properties) override;
    void SetShaderPropertiesShared(const PropertySheet* properties) override;
    void UpdateConstantBuffer(int32_t bufferID, int32_t bindIndex, const void* data, int32_t size) override;
    void RemapConstantBuffers(const int32_t* oldBindings, const int32_t* newBindings, int32_t count, int32_t value) override;
    // Recording, the blocks come from the job label and the render thread frees them after the
    // upload; the caller's block pointers are cleared when the update is recorded.
    void AllocateConstantBufferUpdates(void** outBlocks, uint32_t kind, const int32_t* sizes, int32_t count) override;
    void UpdateConstantBuffersAfterJob(JobFence& fence, void** blocks, const ConstantBufferBinding* bindings,
        const int32_t* sizes, int32_t count) override;
    // Takes a MainThreadShaderSetup: the stages' programs and parameter records are recorded with
    // their values prepared from the set-up's sheets here, on the calling thread.
    void SetShadersMainThread(const void* programSetup) override;
    bool IsShaderActive(ShaderStage stage) const override;
    void DestroySubProgram(SubProgram* subProgram) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data) override;
    void DestroyGpuProgram(GpuProgram* program) override;

    // ---- Buffers and draws ----
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t createFlags) override;
    // Bit 0 of the flags passes the data by address: the caller keeps it unchanged and alive until
    // the render thread has executed the update (a CPU fence inserted after the call says when).
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // From the cache all clients share: one record per distinct layout.
    VertexDeclaration* GetVertexDeclaration(const void* channelLayout) override;
    // Merges the shared cache's new declarations (EndFrame does, unless jobs record in parallel).
    void SyncGraphicsJobs() override;
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    using GfxDevice::DrawBuffers;
    // Dynamic batching: threaded, the batched mesh's matrix and source record travel by value and
    // the vertex range and indices it reads as copies, so the caller may change or free the mesh
    // as soon as DynamicBatchMesh returns.
    void BeginDynamicBatching(uint32_t channelMask, uint32_t formatChannels, int32_t vertexStride, VertexDeclaration* declaration,
        int32_t maxVertices, int32_t maxIndices, int32_t topology) override;
    void DynamicBatchMesh(const Matrix4x4f& toWorld, const DynamicBatchSource& source, int32_t firstVertex, int32_t vertexCount,
        const uint16_t* indices, int32_t indexCount, uint32_t transformFlags, uint32_t word) override;
    void EndDynamicBatching(uint32_t transformType) override;
    void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        VertexDeclaration* declaration, uint32_t unused, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset) override;
    void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset) override;
    void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
        int32_t firstIndex) override;
    void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t byteOffset) override;
    // Geometry jobs: writing commands, the render thread maps the backend's buffers and runs the
    // jobs in stream order, so everything recorded after the call sees their data. The requests
    // travel by value and each job receives an output record of the render thread's, not the
    // caller's (whose record gets null pointers and the sizes): a job reaches its data through
    // the pointers it is given only. Not writing commands, the device's own behaviour runs.
    void ScheduleGeometryJobs(JobFunction function, const GeometryJobRequest* requests, int32_t count) override;
    // Writing commands, the chunk is packed and filled on the render thread and finished there
    // before the draw of it that follows. The caller's chunk handle says whether a chunk was
    // asked for (the render thread skips the draw when the backend had no memory). With a
    // combine function the requests belong to the jobs, as on every device: the render thread
    // reads them by address and the combine function releases them (a recording that holds such
    // a call is then played once and not kept). Without one they are copied. The completion
    // callback runs on the render thread.
    void ScheduleDynamicGeometryJobs(JobForEachFunction function, JobFunction combine, GeometryJobsScheduledCallback done,
        DynamicGeometryJobRequest* requests, int32_t count, int32_t topology, DynamicGeometryChunk& outChunk) override;
    void EndGeometryJob(uint32_t geometryJobHandle) override;
    void EndGeometryJobFrame() override;

    // ---- Render surfaces ----
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardSurfaceContents(RenderSurfaceHandle surface) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void HintColorSurfaceReleased(RenderSurfaceBase* surface, bool flag) override;
    void HintColorSurfaceAcquired(RenderSurfaceBase* surface, const float* clearValues, uint32_t flags) override;
    void HintDepthSurfaceAcquired(RenderSurfaceBase* surface, const float* clearValues, uint32_t flags) override;
    void ResetActiveSurfacesClearState() override {}
    void ResetSurfaceClearState(RenderSurfaceBase*) override {}
    // The back-buffer records take the descriptions and keep following the backend's surfaces.
    void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
    // Answer-back: the back-buffer records follow the context once the call returns.
    void SetActiveContext(void* context) override;
    void SetActiveDisplay(int32_t displayIndex) override;
    void AsyncResourceUploadTimeSlice(int32_t timeSliceMs, int32_t bufferSizeMB, TextureID awaitedTextureID) override;
    void SyncAsyncResourceUpload(TextureID textureID, void* request, uint32_t version, int32_t bufferSizeMB) override;
    // GPU data handles are records shaped like a client surface; nothing is recorded.
    void* CreateGpuDataHandle() override;
    void UpdateGpuDataHandle(void*& handle, int32_t value, void* data) override;
    void ReleaseGpuDataHandle(void*& handle) override;
    void HintDepthSurfaceReleased(RenderSurfaceBase* surface, bool flag) override;
    void SetSurfaceDynamicallyScalable(RenderSurfaceBase* surface, bool scalable) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID oldTextureID) override;
    void SetSurfaceResolveHint(RenderSurfaceBase* surface, int32_t flags) override;
    void ReleaseNativeSurfaceHint(int32_t value) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    RenderSurfaceHandle GetActiveColorSurface(int32_t index) override;
    RenderSurfaceHandle GetActiveDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    bool IsRenderingToBackBuffer() override;
    int32_t GetCurrentTargetWidth() override;
    int32_t GetCurrentTargetHeight() override;
    int32_t GetRenderSurfaceRecordSize(bool colorSurface) const override { return int32_t(sizeof(ClientRenderSurface)); }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t colorFormat) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void SetRenderTargetsNative(const RenderTargetSetup& setup) override;
    void* GetNativeRenderSurfacePointer(RenderSurfaceBase* surface) override { return GetBackendSurface(surface); }
    bool IsTextureSizeSupported(int32_t width, int32_t height) const override;

    // ---- Textures ----
    // Bit 0 of the upload flags passes the pixels by address, under the rule of UpdateBuffer.
    void UploadTexture2D(TextureID textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureSubData2D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(TextureID textureID, const uint8_t* data, int32_t faceDataSize, int32_t size, int32_t format,
        int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID textureID) override;
    void CopyTextureFull(TextureID source, TextureID destination) override;
    void CopyTextureSlice(TextureID source, int32_t sourceElement, int32_t sourceMip, TextureID destination,
        int32_t destinationElement, int32_t destinationMip) override;
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
        int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
        int32_t destinationY) override;
    void RegisterNativeTexture(TextureID textureID, void* nativeTexture, int32_t dimension) override;
    void UnregisterNativeTexture(TextureID textureID) override;
    // Array uploads pass the pixels by address under bit 0 of the flags, as UploadTexture2D does.
    void UploadTexture2DArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
        int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    // Faces are square: the backend receives the width as the height too. The data is six faces
    // of sliceSize bytes per cube.
    void UploadTextureCubeArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void SetTextureName(TextureID textureID, const char* name) override;
    // Answer-back: the tile size is the backend's, so the caller waits for it; refused (1 x 1)
    // inside display lists and job streams.
    SparseTextureTileSize CreateSparseTexture(TextureID textureID, int32_t width, int32_t height, int32_t format,
        int32_t mipCount) override;
    // The tile's bytes are copied into the stream; null data (the tile released) travels as such.
    void UploadSparseTextureTile(TextureID textureID, int32_t tileX, int32_t tileY, int32_t mipLevel, const uint8_t* data,
        int32_t dataSize, int32_t rowBytes) override;

    // ---- Frames ----
    int32_t IsPresentDeferred() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void PresentFrameWithCount(int32_t count) override;
    void NewDynamicGeometryFrame(int32_t frameIndex) override;
    bool IsValidState() override;
    void Flush() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    // The render thread reads uploaded mesh bytes by address: the reference goes after a fence.
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireDeviceOnCurrentThread() override;
    void ReleaseDeviceFromCurrentThread() override;
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadPixels(const RectInt& rect, uint8_t* destination, int32_t destinationBytes) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Immediate mode: every vertex, the begin and the end are submitted, so the render thread
    // follows immediate drawing closely; the drawing itself is the backend device's.
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override;
    void ImmediateBegin(int32_t primitiveKind, int32_t channelMask) override;
    void ImmediateEnd() override;
    void BeforeDrawCall() override {}

    // ---- Statistics ----
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeFrameStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    // Timer queries are client records (ClientTimerQuery): threaded, a record is handed out at
    // once and the render thread makes the backend's query; where the device has none the record
    // stays empty (not threaded, the answer is null as the device's). Reading a result answers
    // back, and is refused inside display lists and job streams.
    GfxTimerQuery* CreateTimerQuery() override;
    void DeleteTimerQuery(GfxTimerQuery* query) override;
    void BeginTimerQueries() override;
    void EndTimerQueries() override;
    void MeasureTimerQuery(ClientTimerQuery& query);
    uint64_t GetTimerQueryElapsed(ClientTimerQuery& query, uint32_t flags);
    int32_t GetDefaultColorFormat() const override;
    int32_t GetDefaultHDRColorFormat() const override;
    void* GetNativeGfxDevice() override;

    // ---- Dynamic resolution (recorded as commands) ----
    void ApplyDynamicResolutionSettings(const ScalableBufferManagerSettings& settings) override;
    void ResizeDynamicRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale) override;

    // ---- Plug-in events ----
    void InsertCallbackWithData(GfxPluginEventWithDataCallback callback, int32_t eventId, void* data) override;
    void IssuePluginEvent(GfxPluginEventCallback callback, int32_t eventId) override;
    void InsertCallbackKind6(GfxPluginEventWithDataCallback callback, void* data) override;
    void IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, const GfxCustomTextureUpdateParams& params) override;
    void IssuePluginCustomBlit(GfxPluginCustomBlitCallback callback, const GfxCustomBlitParams& params) override;

    // ---- Render passes: emulated by the client when the device has no native ones ----
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;

    // ---- Compute programs and constant buffers ----
    static constexpr int32_t kMaxComputeConstantBuffers = 16;
    // The handle names a client cell that receives the backend's program on the render thread.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, int32_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void SetActiveComputeProgram(ComputeProgramHandle handle) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle handle, GfxBuffer* arguments, uint32_t byteOffset) override;
    // At most 16 per call. The ids are the backend's, so creation answers back.
    void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, int32_t* outIDs) override;
    void DestroyComputeConstantBuffers(int32_t count, const int32_t* ids) override;
    void SetComputeProgramName(ComputeProgramHandle handle, const char* label) override;
    // Answer-back: the kernel and the two lists are the render thread's until the call returns.
    void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel,
        dynamic_array<ComputeShaderCB, 0>& constantBuffers, dynamic_array<ComputeLooseUniform, 0>& looseUniforms,
        bool resourcesResolved) override;
    // The data is copied into the stream.
    void SetComputeUniform(ComputeProgramHandle handle, const ComputeLooseUniform& uniform, int32_t byteCount, const void* data) override;
    // At most 16 buffers; the data is copied into the stream.
    void UpdateComputeConstantBuffers(int32_t count, const int32_t* handles, uint32_t dirtyMask, int32_t dataSize, const uint8_t* data,
        const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints) override;
    // At most 16 entries per list; the buffers are client records, sent as such.
    void UpdateComputeResources(int32_t textureCount, const TextureID* textures, const int32_t* textureDimensions,
        const int32_t* textureBindPoints, int32_t samplerCount, const uint32_t* samplers, int32_t inputCount,
        GfxBuffer* const* inputBuffers, const int32_t* inputBindPoints, const ComputeBufferCounter* inputCounters,
        int32_t outputCount, GfxBuffer* const* outputBuffers, const TextureID* outputTextures, const int32_t* outputTextureDimensions,
        const int32_t* outputBindPoints, const ComputeBufferCounter* outputCounters) override;

    // ---- Skinning buffers, set-pass counts, native objects, render jobs ----
    void* CreateSkinBoneBuffer() override;
    void DeleteSkinBoneBuffer(void* boneBuffer) override;
    void AddSetPassCall() override;
    void* GetNativeTexturePointer(TextureID textureID) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    int32_t GetRenderJobCount(int32_t itemCount) const override;
    int32_t GetMinRenderJobItemCount() const override;
    bool HandleInvalidState() override;
    void ResetDevice() override;
    bool UpdateDynamicBuffersAfterRendering() override;
    // The device state of the other device, without its bound targets; the sRGB write mirror too.
    void CopyContextDataFrom(const GfxDevice& other) override;
    // In mode 3 each job records on a job thread through a secondary client whose stream the
    // render thread plays at this point of this client's stream; in the other modes, and while
    // not writing commands, the jobs run here one after another. The fence covers every job.
    JobFence ExecuteRenderJobs(int32_t count, GfxRenderJobFunction function, GfxRenderJob* const* jobs, GfxRenderJobData* userData,
        const JobFence& dependency) override;

    // ---- Compute, stereo, names and GPU fences ----
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset) override;
    // Answer-back: waits until the render thread has filled the destination.
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID textureID) override;
    void SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;
    void ComputeHint(int32_t hint) override;
    void SetStereoTarget(int32_t eye) override;
    void DiscardDepthBuffer(int32_t value) override;
    // The same mode again records nothing.
    void SetStereoMode(int32_t mode) override;
    void SendVRDeviceEvent(int32_t eventId, int32_t data) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void CreateGPUFence(uint32_t fence, int32_t stage) override;
    void WaitOnGPUFence(uint32_t fence, int32_t stage) override;
    // Any thread: a fence whose creation is still queued for the render thread has not passed,
    // and its release waits for the creation.
    bool HasGPUFencePassed(uint32_t fence) override;
    void ReleaseGPUFence(uint32_t fence) override;

    int32_t GetDeviceStateKey() const override { return m_DeviceStateKey; }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    // The client dynamic geometry buffer's traffic: a released chunk's bytes (always in pieces)
    // and the draw of it; not recording, the draw goes to the backend's buffer at once.
    void RecordDynamicGeometryChunk(uint32_t vertexStride, uint32_t indexStride, uint32_t vertexCount, uint32_t indexCount,
        int32_t topology, const DynamicGeometryChunk& chunk, const void* vertices, const void* indices);
    void RecordDynamicGeometryDraw(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
        VertexDeclaration* declaration, const DynamicChunkRange* ranges, int32_t rangeCount);
    void DrawDynamicGeometryDirect(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
        VertexDeclaration* declaration, const DynamicChunkRange* ranges, int32_t rangeCount);

    // Test seam: the last CPU fence issued (the worker's counter is set to match).
    void SetCPUFenceForTests(uint32_t fence) { m_CPUFence = fence; }

    // The main thread's time waiting for space in the ring (microseconds, process-wide).
    static int64_t GetWriterWaitMicroseconds();

private:
    StreamRingBuffer& Stream() { return *m_CurrentStream; }
    void WriteCommand(uint32_t id);
    void WritePointer(const void* pointer);
    void WriteWord(uint32_t word);
    // One unit holding a copy of the bytes (padded to whole words); none for 0 bytes.
    void* WriteBytes(const void* data, uint32_t size);
    // A command whose payload is its one argument: recorded, or called on the backend at once.
    void RecordOrCallWord(uint32_t id, int32_t value, void (GfxDevice::*direct)(int32_t));
    // Data that travels with a command: by address, inline, or in pieces (see the worker).
    void WriteBufferData(const void* data, uint32_t size, bool byPointer);
    // A name after its fixed units: the length (with the NUL) ends the fixed unit, then the text.
    void WriteName(const char* name);
    void WriteSurfaceCommand(uint32_t id, const RenderSurfaceBase* surface, uint32_t word, bool publish);
    void NoteRecordedBlock(const void* destination);
    // A stage's prepared values: the size word, then the values as a data block of that size.
    void WritePreparedValues(const GpuProgramParameters& parameters, const PropertySheet* local, const PropertySheet* global);
    // While recording: where the prepared values stand for sheet or built-in values.
    void AddPreparedValuePatches(const ValuePatchList& patches);
    // Sends the culling, depth-bias, sRGB and invert-projection state again through this client.
    void ReapplyRenderState();
    static void RunParallelRecordingJob(void* data, unsigned index);
    void WriteSurfaceAcquired(uint32_t id, RenderSurfaceBase* surface, const float* clearValues, uint32_t flags);
    static void CopyBackBufferDescription(RenderSurfaceBase* record, const RenderSurfaceBase* source);
    void RelinkBackBufferRecords();
    // The setup with every attachment's record replaced by its backend surface.
    static void TranslateRenderPassSetup(const RenderPassSetup& setup, RenderPassSetup& out);
    // The backend declaration of a client declaration record, made on first use.
    VertexDeclaration* GetBackendDeclaration(VertexDeclaration* declaration);
    void MarkResourceOp() { m_CurrentContext->resourceOpRecorded = true; }
    RenderSurfaceBase* BackendSurfaceOrBackBuffer(RenderSurfaceBase* surface, bool color) const;
    void ResetTransformState();
    // The client's back-buffer records name the backend's current back-buffer surfaces.
    void TakeBackendBackBuffers();
    static void WriterWaitHook(bool entering);

    GfxDeviceWorker* m_Worker;
    GfxDevice* m_BackendDevice;
    bool m_Threaded;
    bool m_WriteCommands;
    bool m_SharedWorker;
    int32_t m_RecordingDepth;
    // Whether the batch begun last takes meshes (as far as the client can tell).
    bool m_ClientBatchOpen = false;
    // Offset in the recording of the last data block written, or -1.
    int32_t m_LastBlockOffset = -1;
    StreamRingBuffer* m_CurrentStream;
    ClientStreamContext m_Contexts[2];
    ClientStreamContext* m_CurrentContext;
    dynamic_array<ClientBlendState*> m_BlendStates;
    dynamic_array<ClientDepthState*> m_DepthStates;
    dynamic_array<ClientStencilState*> m_StencilStates;
    dynamic_array<ClientRasterState*> m_RasterStates;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    int32_t m_ScissorEnabled;
    RenderSurfaceBase* m_ActiveColorSurfaces[kMaxSupportedRenderTargets];
    RenderSurfaceBase* m_ActiveDepthSurface;
    int32_t m_ActiveColorCount;
    int32_t m_AcquireCount;
    uint32_t m_CPUFence;
    int32_t m_DeviceStateKey;
    int32_t m_PresentCount;
    bool m_PresentPending;
    bool m_Wireframe;
    bool m_SRGBWrite;
    bool m_ApplyingBaseState;
    bool m_RandomWriteTargetsSet;
    bool m_Destroying = false;
    // The thread that records into the streams.
    ThreadId m_OwnerThread;
#if !defined(NDEBUG)
    struct AddressedBlock
    {
        const void* data;
        uint32_t size;
        uint32_t checksum;
        uint32_t fence;
    };
    void CheckAddressedBlocks();
    dynamic_array<AddressedBlock> m_AddressedBlocks;
#endif
};
