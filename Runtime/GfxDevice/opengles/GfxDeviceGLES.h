// GfxDeviceGLES: the backend device that drives OpenGL core 3.2 to 4.5 and OpenGL ES 2.0 to 3.1
// through the call layer. Which API it speaks is settled once, at Init, by the context level.
// Buffers live in the GL buffer pool (BufferGLES.h, DataBufferGLES.h); render surfaces, framebuffers
// and texture uploads in RenderSurfaceGLES.h, FramebufferGLES.h and TexturesGLES.h. Operations that
// have no GL backing yet answer as the null device does.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/SamplerCodes.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferSetGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextsGLES.h"
#include "Runtime/GfxDevice/opengles/GPUFenceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

class BufferGLES;
struct DataBufferGLES;
class GLSLProgramGLES;
class SkinningGLES;
struct GLSLProgramCreateInfo;
class GpuProgramParameters;

// GL state that contexts do not share, one entry per context.
struct ContextEntryGLES
{
    uintptr_t contextId;
    ContextBoundName defaultVertexArray;
    // Framebuffers are per context: each context has its own manager.
    FramebufferManagerGLES* framebuffers;
};

class GfxDeviceGLES;

class ContextRegistryGLES
{
public:
    explicit ContextRegistryGLES(CallLayerGLES& layer, GfxDeviceGLES* device = nullptr)
        : m_Layer(layer), m_Device(device), m_Entries(kMemGfxDevice), m_Current(-1) {}
    ~ContextRegistryGLES();
    // Makes the calling thread's current context's entry current, creating it on first use.
    ContextEntryGLES& MakeCurrent(uintptr_t contextId);
    ContextEntryGLES* GetCurrent() { return m_Current >= 0 ? &m_Entries[size_t(m_Current)] : nullptr; }
    int32_t GetEntryCount() const { return int32_t(m_Entries.size()); }
    // The context's objects are gone with it (a lost context): every entry is made anew on use.
    void ReleaseAll();
    // Deletes the objects of the entry of the current context (the others' contexts are gone or
    // not current; their names die with them).
    void DestroyCurrentObjects();
    ContextEntryGLES& GetEntry(int32_t index) { return m_Entries[size_t(index)]; }

private:
    CallLayerGLES& m_Layer;
    GfxDeviceGLES* m_Device;
    dynamic_array<ContextEntryGLES> m_Entries;
    int32_t m_Current;
};

// The record a plug-in's texture update callback reads and writes. The engine's record has a
// 32-bit word where the pixel pointer goes; here the pointer is full width on every build (the
// i386 layout is the engine's seven words).
struct PluginTextureUpdateGLES
{
    void* data;
    uint32_t userData;
    uint32_t textureID;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
};
inline constexpr int32_t kPluginTextureUpdateBegin = 7;
inline constexpr int32_t kPluginTextureUpdateEnd = 8;

class GfxDeviceGLES : public NullGfxDevice
{
public:
    explicit GfxDeviceGLES(MemLabel label);
    ~GfxDeviceGLES() override;

    bool Init(int32_t level);

    void InvalidateState() override;
    void BeforePluginCall() override;
    void AfterPluginCall() override;
    int32_t GetDeviceLevel() const override { return m_Level; }
    void Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil) override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    // The request; the GL state also follows the linear-target suppression of SetRenderTargetsNative.
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetInvertCulling(bool invert) override;
    void SetForcedCullMode(int32_t mode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetNegativeScaleWinding(bool negative, uint32_t transformFlags) override;
    void SetViewport(const RectInt& rect) override;
    const RectInt& GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    int32_t IsPresentDeferred() override { return 0; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void Flush() override;
    void FinishRendering() override;
    void AcquireDeviceOnCurrentThread() override;
    void ReleaseDeviceFromCurrentThread() override;
    void ActivateContextOnCurrentThread() override;
    void SetActiveContext(void* context) override;
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadPixels(const RectInt& rect, uint8_t* destination, int32_t destinationBytes) override;
    void SetRenderTargetsNative(const RenderTargetSetup& setup) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t createFlags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    // channelLayout is a VertexChannelLayout; the result is a GLVertexDeclaration.
    VertexDeclaration* GetVertexDeclaration(const void* channelLayout) override;
    GLVertexDeclarationCache& GetVertexDeclarationCache() { return m_VertexDeclarations; }
    ConstantBufferSetGLES& GetConstantBuffers() { return m_ConstantBuffers; }
    void* GetNativeGfxDevice() override { return &m_Api; }

    CallLayerGLES& GetApi() { return m_Api; }
    ContextRegistryGLES* GetContextRegistry() { return m_Contexts; }
    ContextBoundName GetDefaultFramebuffer() const;
    ContextBoundName GetDefaultVertexArray();
    // The context was lost and made anew: GL objects of the old one are gone.
    void RecoverFromContextLoss();

    // ---- Render surfaces, framebuffers and textures ----
    int32_t GetRenderSurfaceRecordSize(bool colorSurface) const override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t colorFormat) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void DiscardSurfaceContents(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle GetActiveColorSurface(int32_t index) override;
    RenderSurfaceHandle GetActiveDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    RenderSurfaceHandle GetBackBufferColorSurface() override;
    RenderSurfaceHandle GetBackBufferDepthSurface() override;
    void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTextureID) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // Copies the bound target's depth into the depth surface (its texture), where blits exist.
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    // The mip chain of the texture under the id from its first level; unknown ids do nothing.
    void GenerateMips(TextureID textureID);
    void UploadTexture2D(TextureID textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
        int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureSubData2D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x, int32_t y,
        int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(TextureID textureID, const uint8_t* data, int32_t faceDataSize, int32_t size, int32_t format, int32_t mipCount,
        uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height, int32_t depth,
        int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
        int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID textureID) override;
    // ---- Texture operations on ids (TextureOperationsGLES.cpp) ----
    void SetTextures(ShaderStage stage, int32_t count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID textureID, const TextureSamplerRecord& params) override;
    void CopyTextureFull(TextureID source, TextureID destination) override;
    void CopyTextureSlice(TextureID source, int32_t sourceElement, int32_t sourceMip, TextureID destination, int32_t destinationElement,
        int32_t destinationMip) override;
    // One rectangle of one element and level into one element and level of the destination.
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
        int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
        int32_t destinationY);
    void RegisterNativeTexture(TextureID textureID, void* nativeTexture, int32_t dimension) override;
    void UnregisterNativeTexture(TextureID textureID) override;
    // Binds the texture's level 0, all layers, to an image unit for writing (sRGB textures through
    // a linear view, which needs texture views).
    void BindImageTexture(TextureID textureID, int32_t unit);
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width,
        int32_t height) override;
    void SetTextureName(TextureID textureID, const char* name) override;
    // The plug-in fills the texture's first level: event 7 hands it a PluginTextureUpdateGLES to
    // leave its pixels in, event 8 follows the upload. Ids without a texture call nothing.
    void IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, const GfxCustomTextureUpdateParams& params) override;
    void* GetNativeTexturePointer(TextureID textureID) override;
    SparseTextureSize QueryTextureAllocation(TextureID textureID, int32_t width, int32_t height, int32_t format, int32_t mipCount);
    void UpdateTextureData(TextureID textureID, int32_t tileX, int32_t tileY, int32_t mipLevel, const uint8_t* pixels, int32_t dataSize);
    // The current context's framebuffer manager, null before Init.
    FramebufferManagerGLES* GetFramebufferManager();
    // Binds the render target set last, with its viewport, scissor and load actions (draws, reads
    // and plug-ins call it first).
    void BindPendingRenderTarget();
    // The GL clear itself, with the write masks it needs opened.
    void ApplyClearStates(uint32_t clearFlags, const float color[4], float depth, int32_t stencil);
    // Opens the window of a further display (its record exists, it is available and not the
    // primary one); presented before the current context each frame.
    bool ActivateDisplay(int32_t displayIndex) override;
    const dynamic_array<DisplayOutputGL>& GetDisplayOutputs() const { return m_Displays; }
    void QueueMipGeneration(RenderSurfaceGLES* surface);
    void ForgetQueuedMips(RenderSurfaceGLES* surface);
    void GenerateQueuedMips();
    // ---- Programs and draws (DrawGLES.cpp) ----
    // The per-stage arrays SetShadersThreadable takes: GpuProgram*[6], const GpuProgramParameters*[6]
    // and the stages' prepared values (const uint8_t*[6], as GpuProgramParameters::PrepareValues
    // writes them, at most the parameters' prepared size). The GLSL program is the second stage's entry.
    static constexpr int kGLSLProgramStageEntry = 1;
    // Barriers an indirect draw's arguments may need (vertex, element, uniform, texture fetch,
    // image, command, framebuffer, transform feedback, atomic counter and storage writes).
    static constexpr uint32_t kGLBarriersBeforeIndirectDraw = 0x3C6F;
    // Barrier kinds by index (ComputeGLES.cpp holds their GL bits).
    static constexpr int32_t kBarrierKindTextureFetch = 3;
    static constexpr int32_t kBarrierKindImageAccess = 4;
    static constexpr int32_t kBarrierKindPixelBuffer = 6;
    static constexpr int32_t kBarrierKindTextureUpdate = 7;
    static constexpr int32_t kBarrierKindFramebuffer = 9;
    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data) override;
    GLSLProgramGLES* CreateGLSLProgram(const char* source, GLSLProgramCreateInfo& info);
    // The GLSL program of an OpenGL kind's code (text, not necessarily terminated), allocated under label.
    GpuProgram* CreateGpuProgramFromText(const dynamic_array<uint8_t>& code, GpuProgramCreationData& data, MemLabel label);
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name);
    bool IsShaderActive(ShaderStage stage) const override;
    void SetShadersThreadable(const void* programSetup, const void* parameterBuffers, const void* parameters) override;
    void SetShaderPropertiesCopied(const PropertySheet& properties) override;
    // The textures of a prepared texture section, each bound to its unit (GL has no separate
    // samplers: the prepared sampler section is read past).
    void SetStageTextures(ShaderStage stage, int32_t count, const SamplerTextureBinding* bindings) override;
    // A prepared buffer pair: the buffer made with the handle (CreateBuffer's flags word) as the
    // storage buffer at binding; an unknown handle (0 among them) leaves the binding empty.
    void BindPreparedBuffer(uint32_t handle, int32_t binding);
    GfxBuffer* FindBufferByHandle(uint32_t handle) const;
    // bindIndex carries the constant buffer's byte size on this device.
    void UpdateConstantBuffer(int32_t bufferID, int32_t size, const void* data, int32_t length) override;
    void RemapConstantBuffers(const int32_t* oldBindings, const int32_t* newBindings, int32_t count, int32_t value) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void BeforeDrawCall() override;
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    void DrawBuffersStereo(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask, bool stereo);
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        VertexDeclaration* declaration, uint32_t unused, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset) override;
    void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t firstIndex) override;
    void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t byteOffset) override;
    void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset) override;
    // ---- Compute, random-write targets and write ordering (ComputeGLES.cpp) ----
    void SetRandomWriteTargetTexture(int32_t index, TextureID textureID) override;
    void SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_HighestRandomWrite != -1; }
    // code is GLSL compute source of size bytes.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, int32_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle handle, GfxBuffer* arguments, uint32_t byteOffset) override;
    // Reflects the kernel's program: its thread-group size; its loose uniforms (name id, location,
    // array size, base type, rows, columns: a vector has one column); its uniform blocks, each the
    // kernel's constant buffer at the block's binding, added to the variant's list (with its members
    // as parameters) when new there. Unresolved kernels get their texture, buffer and image tables
    // from the program; resolved ones take the program's units and bindings for their entries.
    void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel,
        dynamic_array<ComputeShaderCB, 0>& constantBuffers, dynamic_array<ComputeLooseUniform, 0>& looseUniforms, bool resourcesResolved) override;
    // Constant buffers are pooled uniform buffers under compute-buffer ids, zero-filled when made
    // (ids 0 without compute); one GL may still read is replaced before it is written.
    void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, int32_t* outIDs) override;
    void DestroyComputeConstantBuffers(int32_t count, const int32_t* ids) override;
    void UpdateComputeConstantBuffers(int32_t count, const int32_t* handles, uint32_t dirtyMask, int32_t dataSize,
        const uint8_t* data, const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints) override;
    // Binds the kernel's textures to their units (the low 16 bits of their words), each through
    // the GL sampler object of the built-in sampler at its unit when the kernel names one (bound
    // only for the dispatch that follows), its input buffers as shader storage (written by the
    // kernel as far as GL can tell) and its outputs: images (bind point bit 31) to their image
    // units, buffers as writable storage, with their counters.
    void UpdateComputeResources(int32_t textureCount, const TextureID* textures, const int32_t* textureDimensions,
        const int32_t* textureBindPoints, int32_t samplerCount, const uint32_t* samplers, int32_t inputCount,
        GfxBuffer* const* inputBuffers, const int32_t* inputBindPoints, const ComputeBufferCounter* inputCounters,
        int32_t outputCount, GfxBuffer* const* outputBuffers, const TextureID* outputTextures, const int32_t* outputTextureDimensions,
        const int32_t* outputBindPoints, const ComputeBufferCounter* outputCounters) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset) override;
    // The counter of an append, consume or counter buffer, also where it lives while bound.
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    // The source's counter (4 bytes) into the destination at the offset.
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    // A loose uniform of the program, set without binding it (the record ResolveComputeProgramResources made).
    void SetComputeUniform(ComputeProgramHandle handle, const ComputeLooseUniform& uniform, int32_t byteCount, const void* data) override;
    // Binds the buffer's storage as a shader storage buffer; a buffer written since the last
    // storage barrier makes that barrier pending, and a writable binding counts as a write.
    // Bindings with bit 31 (a texture unit) or bit 30 (an image unit) address it through a buffer
    // texture. With a counter binding and offset both 0 or more, its counter moves into that slot
    // of the shared atomic-counter buffer, bound at the counter binding.
    void BindStorageBuffer(GfxBuffer* buffer, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool recordUse, bool writable);
    void BindStorageBuffer(GfxBuffer* buffer, int32_t binding, bool recordUse, bool writable)
    {
        BindStorageBuffer(buffer, binding, -1, -1, recordUse, writable);
    }
    // What the device keeps for a buffer about to be deleted: its counter slot, its buffer texture.
    void ForgetBufferComputeState(BufferGLES* buffer);
    // The shared atomic-counter buffer and the compute constant buffers (the device's destructor).
    void ReleaseComputeObjects();
    // Issues the pending barrier kinds the next operation needs.
    void IssuePendingBarriers();
    // Issues the barrier of one kind at once when the resource was written since that kind's last.
    void BarrierBeforeUse(uint64_t serial, int32_t kind);
    // Makes the barrier of one kind pending when the resource was written since that kind's last.
    void NeedBarrierIfWritten(uint64_t serial, int32_t kind);
    // ---- Transform-feedback skinning (SkinningGLES.cpp) ----
    // Null unless the capabilities report GPU skinning.
    void* CreateSkinBoneBuffer() override;
    void DeleteSkinBoneBuffer(void* boneBuffer) override;
    // count column-major bone matrices, ready to read.
    void UpdateSkinBonePoses(void* boneBuffer, const Matrix4x4f* matrices, uint32_t count) override;
    // Queues one skinning job; with flush, draws every queued one.
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinBuffer, void* boneBuffer, GfxBuffer* destination,
        int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool flush) override;
    SkinningGLES& GetSkinning();
    // Deletes the skinning programs (with the device, or when their context is gone).
    void ReleaseSkinning();
    void RenderTargetBarrier() override;
    int32_t GetDefaultColorFormat() const override;
    int32_t GetDefaultHDRColorFormat() const override;
    GLSLProgramGLES* GetCurrentProgram() const { return m_CurrentProgram; }
    uint32_t GetProgramStamp() const { return m_ProgramStamp; }
    uint32_t GetPendingBarriers() const { return m_PendingBarriers; }
    // ---- GPU fences (GL sync objects; none without the capability) ----
    void CreateGPUFence(uint32_t fence, int32_t stage) override;
    void WaitOnGPUFence(uint32_t fence, int32_t stage) override;
    // Any thread: one without a context reads what the device's thread last learnt (each present
    // and each FinishRendering ask GL again).
    bool HasGPUFencePassed(uint32_t fence) override;
    void ReleaseGPUFence(uint32_t fence) override;
    GPUFenceTableGLES& GetGPUFences() { return m_GPUFences; }

private:
    void ApplyPreparedValues(const uint8_t* prepared, size_t size);
    void BindTextureToUnit(TextureID textureID, int32_t unit);
    // ---- Read-back and grabs (TextureOperationsGLES.cpp) ----
    // The colour the bound set-up reads from: its first colour, else the back buffer's.
    RenderSurfaceGLES& GetReadSourceSurface(FramebufferManagerGLES& manager);
    // A single-sampled copy of the source in the format surface's format, made when the source is
    // multisampled or (with blits) exactly one of the two holds floats, and bound for reading;
    // null when none is needed or none can be made. It goes with DestroyTemporaryColorSurface.
    RenderSurfaceGLES* ResolveToTemporary(FramebufferManagerGLES& manager, RenderSurfaceGLES& source, const RenderSurfaceGLES& formatSurface);
    // A single-sampled 2D colour surface of renderbuffer storage, and its removal.
    RenderSurfaceGLES* CreateTemporaryColorSurface(int32_t width, int32_t height, int32_t format);
    void DestroyTemporaryColorSurface(FramebufferManagerGLES& manager, RenderSurfaceGLES* surface);
    void SendBuiltinMatrices();
    void CheckTopology(int32_t topology);
    void DrawRanges(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, const GLVertexDeclaration& declaration, uint32_t channelMask, bool stereo,
        const VertexStreamSource* dynamicStream);
    GLSLProgramGLES* m_CurrentProgram = nullptr;
    const GpuProgramParameters* m_CurrentParameters = nullptr;
    uint32_t m_ProgramStamp = 0;
    int32_t m_RemapWord = 0;
    uint32_t m_BuiltinMatricesToSend = 0x3F;
    uint32_t m_PendingBarriers = 0;
    static constexpr int kBarrierKindCount = 13;
    static constexpr int kRandomWriteSlotCount = 8;
    uint64_t m_LastBarrierSerials[kBarrierKindCount] = {};
    uint64_t m_BarrierSerial = 1;
    uint32_t m_NeededBarriers = 0x3C2F;
    struct RandomWriteSlot
    {
        TextureID texture;
        GfxBuffer* buffer;
    };
    RandomWriteSlot m_RandomWrite[kRandomWriteSlotCount] = {};
    int32_t m_HighestRandomWrite = -1;
    void BindRandomWriteTargets();
    // Counter emulation: 256 four-byte slots, each with the buffer whose counter lives there.
    static constexpr int kCounterSlotCount = 256;
    DataBufferGLES* m_AtomicCounters = nullptr;
    BufferGLES* m_CounterSlotOwners[kCounterSlotCount] = {};
    // Compute constant buffers by their compute-buffer id.
    HashMap<int32_t, DataBufferGLES*> m_ComputeConstantBuffers{kMemGfxDevice};
    void BindCounter(BufferGLES& buffer, int32_t counterBinding, int32_t counterOffset);
    // GL sampler objects of the built-in sampler codes, made on first use (shared by the contexts).
    GLuint m_CodeSamplers[kSamplerCodeCount] = {};
    // Units a kernel's built-in samplers are bound to until its dispatch has been issued: later
    // draws and blits sample with their textures' own settings.
    uint32_t m_ComputeSamplerUnits = 0;
    GLuint GetCodeSampler(uint32_t code);
    void UnbindComputeSamplers();
    // Deletes the sampler objects, or (their context lost) forgets them.
    void ReleaseCodeSamplers(bool deleteGLObjects);
    void ReleaseCounterSlots();
    void BindBufferTexture(BufferGLES& buffer, int32_t binding);
    SkinningGLES* m_Skinning = nullptr;
    dynamic_array<uint8_t> m_ScratchParameters{kMemGfxDevice};
    // Buffers by the handle they were made with (the compute buffer ids of prepared values).
    HashMap<uint32_t, BufferGLES*> m_BuffersByHandle{kMemGfxDevice};

private:
    // On drivers that need it, the frame's first texture upload waits for the GPU.
    void SyncBeforeTextureUpload();
    void ApplySRGBWrite();
    // Positive while sRGB writes are held off for a linear render target (drivers that need it).
    int32_t m_SRGBWriteSuppression = 0;
    void UploadTexture(TextureID textureID, int32_t dimension, const uint8_t* data, int32_t faceStride, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount);
    void SizeBackBufferSurfaces(FramebufferManagerGLES& manager);
    dynamic_array<RenderSurfaceGLES*> m_QueuedMips;
    dynamic_array<DisplayOutputGL> m_Displays;

    template <typename Record, typename Description>
    const Record* Intern(dynamic_array<Record*>& records, const Description& description);
    void ApplyBlend(const GfxBlendState& state);
    void ApplyDepth(const GfxDepthState& state);
    void ApplyRaster(const GfxRasterState& state);
    void ApplyFrontFace();
    void ResetDeviceStateCache();

    CallLayerGLES m_Api;
    GPUFenceTableGLES m_GPUFences{m_Api};
    ContextRegistryGLES* m_Contexts;
    GLVertexDeclarationCache m_VertexDeclarations;
    ConstantBufferSetGLES m_ConstantBuffers;
    int32_t m_Level;
    dynamic_array<DeviceBlendState*> m_BlendStates;
    dynamic_array<DeviceDepthState*> m_DepthStates;
    dynamic_array<DeviceStencilState*> m_StencilStates;
    dynamic_array<DeviceRasterState*> m_RasterStates;
    const DeviceBlendState* m_CurrentBlend;
    const DeviceDepthState* m_CurrentDepth;
    const DeviceStencilState* m_CurrentStencil;
    int32_t m_CurrentStencilRef;
    const DeviceRasterState* m_CurrentRaster;
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled;
    bool m_NegativeScaleWinding;
    bool m_SRGBWrite;
    bool m_Wireframe;
    int32_t m_ForcedCullMode;
};

// Renderer 8 asks for ES 2.0, 11 for ES 3.1 AEP, 17 for core 4.5, unless device selection forced a
// level; null when no context of the level can be made or the driver lacks what it needs.
GfxDevice* CreateGfxDeviceGLES(int32_t renderer);
// Installs the GLSL program class as the program creation of the OpenGL kinds (each Init does).
void InstallGLSLProgramProvider();
// Whether a master context can be made for the OpenGL renderers.
bool CreateGraphicsContextGLES(int32_t level);
