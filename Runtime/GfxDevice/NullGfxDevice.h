// NullGfxDevice: the device of renderer kind 4, which accepts every operation and draws nothing,
// and its default render-state records.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

// The vendor the null device reports: the maker of this player.
inline constexpr const char* kNullDeviceVendor = "Kavri Technologies";

// The records every state-creation request of the null device answers with, filled before main.
extern const DeviceBlendState kNullDeviceBlendState;
extern const DeviceDepthState kNullDeviceDepthState;
extern const DeviceStencilState kNullDeviceStencilState;
extern const DeviceRasterState kNullDeviceRasterState;

// Answers the device interface without a graphics API behind it. Most setters drop their arguments
// and the matching getters return constants. A small part is real: render targets, buffer
// registration, culling inversion and the frame flag are tracked, so code that reads those back
// sees what it set.
class NullGfxDevice : public GfxBackendDevice
{
public:
    explicit NullGfxDevice(MemLabel label);
    ~NullGfxDevice() override;

    void Clear(uint32_t, const float[4], float, int32_t) override {}
    // Drops the request, so no projection row is negated for this device.
    void SetInvertProjectionMatrix(bool) override {}
    // Returns the address of one shared constant whatever is asked for. Two different requests
    // therefore get equal pointers, and the caller must not free or change the record; the depth,
    // stencil and raster versions work the same way.
    const DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return &kNullDeviceBlendState; }
    const DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return &kNullDeviceDepthState; }
    const DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return &kNullDeviceStencilState; }
    const DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return &kNullDeviceRasterState; }
    // With a single record per state kind there is nothing to switch between, so binding one does
    // nothing.
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int32_t) override {}
    void SetSRGBWrite(bool) override {}
    // Stays false even after SetSRGBWrite(true), because that setter stores nothing.
    bool GetSRGBWrite() override { return false; }
    // Stored and readable again, in contrast to the forced cull mode below.
    void SetInvertCulling(bool invert) override;
    // Not stored, so a state saved afterwards still holds -1 as its forced cull mode.
    void SetForcedCullMode(int32_t) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetNegativeScaleWinding(bool, uint32_t) override {}
    void SetViewport(const RectInt&) override {}
    // Gives the unit rectangle whatever SetViewport received. Its width and height are 1 rather
    // than 0, so code that divides by them still works.
    const RectInt& GetViewport() const override;
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return RectInt{0, 0, 1, 1}; }
    void SetTextures(ShaderStage, int32_t, const GfxTextureBinding*) override {}
    void SetTextureParams(TextureID, const TextureSamplerRecord&) override {}
    void SetShaderPropertiesCopied(const PropertySheet&) override {}
    // Returns a new object on each call, to be handed back to DestroyGpuProgram or released
    // through its owner.
    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data) override;
    void SetShadersMainThread(const void*) override {}
    // Stays false for each stage, since setting shaders leaves no trace here.
    bool IsShaderActive(ShaderStage) const override { return false; }
    void DestroySubProgram(SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t createFlags) override;
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    // There is no memory behind a buffer, so the answer is null; code that fills a buffer has to
    // check the pointer before writing through it.
    void* BeginBufferWrite(GfxBuffer*, uint32_t, uint32_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, uint32_t) override {}
    // Accepts null and does nothing then. Otherwise the buffer must have come from CreateBuffer,
    // which registered it.
    void DeleteBuffer(GfxBuffer* buffer) override;
    // Null for every input, as no vertex layout is ever built.
    VertexDeclaration* GetVertexDeclaration(const void*) override { return nullptr; }
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardSurfaceContents(RenderSurfaceHandle) override {}
    // Never returns an empty slot: the back buffer stands in for it, so callers cannot tell an
    // unbound index from the back buffer by the handle's value.
    RenderSurfaceHandle GetActiveColorSurface(int32_t index) override;
    RenderSurfaceHandle GetActiveDepthSurface() override;
    // The color count of the last setup, or 1 before any setup. It counts what was asked for, so
    // it can be 1 while the slot itself is null.
    int32_t GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    // The same size for color and depth, because this device adds no fields of its own to the base
    // record.
    int32_t GetRenderSurfaceRecordSize(bool) const override { return int32_t(sizeof(RenderSurfaceBase)); }
    // Reports success without creating anything, so the surface consists of its base record alone
    // and DestroyRenderSurfacePlatform has nothing to release.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, int32_t) override { return true; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int32_t) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    // Pixel data is discarded in all the upload functions, so textures take no memory here and
    // DeleteTexture has nothing to undo.
    void UploadTexture2D(TextureID, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    int32_t IsPresentDeferred() override { return 0; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override {}
    void FinishRendering() override {}
    // Fills the buffer with width * height * 4 zero bytes, so the caller must provide at least
    // that much room.
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadPixels(const RectInt& rect, uint8_t* destination, int32_t destinationBytes) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t, int32_t, int32_t, int32_t) override {}
    void BeforeDrawCall() override {}
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    // Stores the surface pointers of the setup as they are; a surface should be unbound before it
    // is destroyed, or the getters would hand out a dangling pointer.
    void SetRenderTargetsNative(const RenderTargetSetup& setup) override;

private:
    // A null entry means nothing is bound there, which the getter turns into the back buffer.
    // Entries past the current color count are kept null.
    RenderSurfaceBase* m_ActiveColorSurfaces[kMaxSupportedRenderTargets];
    RenderSurfaceBase* m_ActiveDepthSurface;
    int32_t m_ActiveColorCount;
};

// Fills GraphicsCaps with the null capabilities, prints them and makes a null device.
GfxDevice* CreateNullGfxDevice();
// Can be called without making a device; it changes only the global capabilities and the log.
void InitializeNullCaps();
