// VKRenderTargets: the operations of a recording device that choose where drawing goes and move
// pixels between render surfaces: setting targets, clears, discards, resolves, copies of the
// current target into a texture and synchronous read-back to the CPU, plus the queries of the
// active surfaces. The device hands in what it owns through VKRenderTargetDevice and forwards its
// operations here. Runs on the thread of the recording device.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Math/AABB.h"

#include <cstdint>

class RenderTargetState;
class VKBufferManager;
class VKCommandRecorder;
class VKImage;
class VKTextureManager;
struct ImageBuffer;
struct VKRenderSurface;

// Flag of the engine surface record: the surface cannot be read back.
inline constexpr uint32_t kVKSurfaceNoReadback = 0x20;
// The contents state DiscardSurfaceContents leaves: the next pass need not load.
inline constexpr uint8_t kVKSurfaceContentsDiscarded = 2;

// GetAcquiredImageIndex answers these when no swap-chain image is held.
inline constexpr int32_t kVKNoImageAcquired = -1;
inline constexpr int32_t kVKImageAcquireFailed = -2;

// What the render-target operations take of the recording device. Each callback gets `device`.
struct VKRenderTargetDevice
{
    void* device;
    RenderTargetState* renderTargets;
    VKTextureManager* textureManager;
    VKBufferManager* bufferManager;
    // A job device records into a buffer that continues a pass of the main device.
    bool isJobDevice;

    // The recorder of the current command buffer; null when none is begun.
    VKCommandRecorder* (*currentRecorder)(void* device);
    // The recorder of the upload command buffer (initial transitions of new surfaces).
    VKCommandRecorder* (*uploadRecorder)(void* device);
    void (*ensureBackBufferAcquired)(void* device);
    void (*ensureOutsideRenderPass)(void* device);
    // Enters recording state 1 (inside a render pass).
    void (*enterPassRecording)(void* device);
    // The device's recording state (1: inside a render pass).
    int32_t (*recordingState)(void* device);
    // A pass began: the applied-state record is cleared and the descriptor sets are rewritten.
    void (*passBegun)(void* device);
    // The descriptor sets are rewritten whole at the next draw.
    void (*invalidateDescriptorSets)(void* device);
    // Submits what was recorded, waits for the submission side and for the queue to be idle.
    void (*submitAndWaitIdle)(void* device);
    int32_t (*acquiredImageIndex)(void* device);
    void (*bindBackBufferAsRenderTarget)(void* device);
    // The new render-pass description for the draw state; may be null.
    void (*renderPassChanged)(void* device, const RenderPassSetup& description);
    // Frame statistics: counted when the flag is set; either may be null.
    const bool* statisticsEnabled;
    uint32_t* renderTargetChanges;
};

// The engine format a read-back of the Vulkan format yields; -1 when it cannot be read back.
int32_t ReadbackTextureFormat(VkFormat format);

class VKRenderTargets
{
public:
    explicit VKRenderTargets(const VKRenderTargetDevice& device);
    VKRenderTargets(const VKRenderTargets&) = delete;
    VKRenderTargets& operator=(const VKRenderTargets&) = delete;

    void SetRenderTargetsNative(const RenderTargetSetup& setup);
    // A description the device built itself (the back buffer, native render passes).
    void SetRenderPass(const RenderPassSetup& description);
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil);
    void DiscardSurfaceContents(RenderSurfaceBase* surface);
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination);
    void ResolveDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* destination);
    void CopyCurrentTargetToSurface(RenderSurfaceBase* destination, int32_t x, int32_t y, int32_t width, int32_t height);
    // Rows count from the bottom of the target, as the engine's do. False when nothing was read.
    bool ReadPixels(ImageBuffer& destination, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX,
        int32_t destinationY);
    // RGBA32, width x 4 bytes a row; false when the destination is too small for the rectangle.
    bool ReadPixelsToMemory(const RectInt& rect, uint8_t* destination, int32_t destinationBytes);
    // The same from a given colour surface instead of the current target (the back buffer of a
    // screenshot, whatever target is bound).
    bool ReadSurfacePixelsToMemory(RenderSurfaceBase* surface, const RectInt& rect, uint8_t* destination, int32_t destinationBytes);

    RenderSurfaceBase* GetActiveColorSurface(int32_t index) const;
    RenderSurfaceBase* GetActiveDepthSurface() const;
    uint32_t GetActiveColorCount() const;
    int32_t GetCurrentTargetWidth() const;
    int32_t GetCurrentTargetHeight() const;

    // Before a surface is destroyed: a surface still bound gives way to the back buffer first.
    void ReleaseSurfaceImages(RenderSurfaceBase* surface);
    // False when the surface should have an image and none could be made; job devices make none.
    bool CreateColorSurfaceImages(RenderSurfaceBase* surface, int32_t renderTextureFormat);
    bool CreateDepthSurfaceImages(RenderSurfaceBase* surface, int32_t depthKind);

    const RenderPassSetup& GetDescription() const { return m_Description; }
    // The bound description's pass made pending again (no change is reported): after work that
    // had to leave the pass (a read-back, an upload, a copy), what draws or clears next begins a
    // pass over the same targets, loading what they hold. Nothing without bound targets.
    void PendBoundTargets();
    // A graphics job continues the core device's targets: the description is taken over as it
    // is, nothing pended (the pass already runs).
    void ContinueDescription(const RenderPassSetup& description)
    {
        m_Description.subPasses = description.subPasses;
        m_Description.attachments = description.attachments;
        m_Description.depthAttachmentIndex = description.depthAttachmentIndex;
    }

private:
    const SubPassDescription* CurrentSubpass() const;
    // A surface among the current attachments is left for the back buffer.
    void UnbindSurface(RenderSurfaceBase* surface);
    VKRenderSurface* FirstColorSurface() const;
    // The layer (cube face or array slice) the surface is bound at, 0 when it is not bound or the
    // placement lies outside the image.
    uint32_t BoundLayer(const VKRenderSurface* surface, uint32_t layerCount) const;
    bool ReadSurfacePixels(VKRenderSurface* surface, ImageBuffer& destination, int32_t x, int32_t y, int32_t width, int32_t height,
        int32_t destinationX, int32_t destinationY);
    VKCommandRecorder* Recorder() const { return m_Device.currentRecorder(m_Device.device); }
    int32_t AcquiredIndex() const { return m_Device.acquiredImageIndex(m_Device.device); }
    void EnsureOutsideRenderPass() { m_Device.ensureOutsideRenderPass(m_Device.device); }
    void AdoptDescription();

    VKRenderTargetDevice m_Device;
    RenderPassSetup m_Description;
};
