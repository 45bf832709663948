// RenderTargetState: one recording device's current render targets. It holds the engine's
// description until its pass must begin, turns a clear of the whole target into load actions,
// begins the pass with a framebuffer made for the compatible pass (so one framebuffer serves every
// load and store variant), and records next-subpass, attachment clears and the end.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"

#include <cstdint>

class VKCommandRecorder;
class VKImage;

// The part of the draw state the render targets read.
struct VKViewportState
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

enum VKClearFlags : uint32_t
{
    kVKClearColor = 1,
    kVKClearDepth = 2,
    kVKClearStencil = 4,
};

// What a graphics job needs to continue the pass that was open when its batch was issued.
struct RenderTargetSnapshot
{
    RenderTargetSnapshot();
    bool pending;
    bool insidePass;
    FramebufferRecord framebuffer;
    VkRenderPass renderPass;
    uint32_t subpass;
    RenderPassKey key;
    bool passOpen;
    dynamic_array<VKImage*> mipImages;
    RenderPassSetup description;
    dynamic_array<VKAttachmentSurface*> surfaces;
};

class RenderTargetState
{
public:
    RenderTargetState(VKFramebufferCache* framebufferCache, RenderPassCache* renderPassCache, const VKViewportState* drawState,
        bool useSecondaryBuffers);
    RenderTargetState(const RenderTargetState&) = delete;
    RenderTargetState& operator=(const RenderTargetState&) = delete;

    // surfaces: one per description attachment. Setting the same targets again records nothing.
    void SetRenderTargets(VKCommandRecorder* recorder, const RenderPassSetup& description, VKAttachmentSurface* const* surfaces);
    // The pass BuildRenderPassSetup makes of a render-target set-up. colorSurfaces: the device's
    // surface of each of the set-up's colour surfaces, in the same order; depthSurface that of
    // its depth surface.
    void SetRenderTargets(VKCommandRecorder* recorder, const RenderTargetSetup& targets, VKAttachmentSurface* const* colorSurfaces,
        VKAttachmentSurface* depthSurface);
    void BindBackBuffer(int32_t imageIndex, int32_t loadAction);
    // The swap-chain image back-buffer surfaces stand for from now on, the targets otherwise kept.
    void SetBackBufferIndex(int32_t imageIndex) { m_BackBufferIndex = imageIndex; }
    int32_t GetBackBufferIndex() const { return m_BackBufferIndex; }
    bool HasPendingClear() const;
    // True when the clear covers the whole first attachment and becomes the pass's load actions;
    // otherwise the caller clears inside the pass.
    bool TakeClear(uint32_t flags, const float color[4], float depth, uint32_t stencil);
    void BeginPendingPass(VKCommandRecorder* recorder);
    // Ends the open pass a pending one replaces, which BeginPendingPass would end first: what was
    // recorded up to the pass boundary (the attachments back in their resting layouts) can then
    // be submitted before the pending pass begins in another command buffer.
    void EndPassReplacedByPending(VKCommandRecorder* recorder);
    void BeginRenderPass(VKCommandRecorder* recorder);
    // depthStore: -1 for no request, else 0 store, 1 don't care.
    void EndRenderPass(VKCommandRecorder* recorder, bool changeStore, int32_t depthStore, int32_t storeKind);
    void NextSubpass(VKCommandRecorder* recorder, uint32_t index);
    void ClearAttachments(VKCommandRecorder* recorder, uint32_t flags, const float color[4], float depth, uint32_t stencil);
    void EndForBackBuffer(VKCommandRecorder* recorder);
    // Whether the open pass can be ended and begun again in another command buffer with the same
    // image: one subpass, single-sampled attachments that all store, no mips regenerated at its end.
    bool CanContinueInAnotherCommandBuffer() const;
    // Ends the open pass for ContinuePass; the description and surfaces stay.
    void EndForContinuation(VKCommandRecorder* recorder);
    // Begins the pass ended by EndForContinuation again in recorder, every attachment loaded. The
    // pass keeps its key, so draws go on with the pipelines made for it (the continued pass differs
    // only in its loads, and is compatible).
    void ContinuePass(VKCommandRecorder* recorder);
    void EndPass(VKCommandRecorder* recorder, bool changeStore, int32_t depthStore, int32_t storeKind);
    void SaveSnapshot(RenderTargetSnapshot& snapshot) const;
    // Continues the saved pass in recorder (a secondary command buffer at the saved subpass when
    // the pass is open); every attachment then loads, as the pass is already running.
    void RestoreSnapshot(const RenderTargetSnapshot& snapshot, VKCommandRecorder* recorder);

    // The image's mip chain is regenerated, by successive blits, when the open pass ends.
    void RegenerateMipsAtPassEnd(VKImage* image) { m_MipImages.push_back(image); }
    bool IsPending() const { return m_Pending; }
    bool IsPassOpen() const { return m_PassOpen; }
    bool IsInsidePass() const { return m_InsidePass; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    uint32_t GetSubpass() const { return m_Subpass; }
    const RenderPassKey& GetKey() const { return m_Key; }
    const FramebufferRecord& GetFramebuffer() const { return m_Framebuffer; }
    // The description being rendered and the surface of each of its attachments.
    const RenderPassSetup& GetDescription() const { return m_Description; }
    VKAttachmentSurface* const* GetSurfaces() const { return m_Surfaces.data(); }

private:
    struct WaitingClear
    {
        uint32_t flags;
        float color[4];
        float depth;
        uint32_t stencil;
        bool fromClearCall;
    };
    bool IsDepthIndex(size_t index) const { return int32_t(index) == m_Description.depthAttachmentIndex; }
    bool SameDescription(const RenderPassSetup& description, VKAttachmentSurface* const* surfaces) const;
    void BuildKey(RenderPassKey& key) const;
    void EndOpenPassPlainly(VKCommandRecorder* recorder);
    bool MustEndWithoutStoreChanges(int32_t storeKind) const;
    // The depth image of the described subpass when that subpass samples it, marked with the layout
    // it is sampled in (textures are bound before a pending pass begins); the mark of the one before
    // is taken off. Without a subpass (a pass ended) only the mark goes.
    void MarkSampledDepth(int32_t subpass);

    bool m_Pending;
    bool m_InsidePass;
    const VKViewportState* m_DrawState;
    FramebufferRecord m_Framebuffer;
    VkRenderPass m_RenderPass;
    uint32_t m_Subpass;
    RenderPassKey m_Key;
    bool m_PassOpen;
    dynamic_array<VKImage*> m_MipImages;
    VKImage* m_SampledDepth = nullptr;
    // Bit 0 load actions already chosen, bit 1 a clear is waiting.
    uint32_t m_ClearFlags;
    WaitingClear m_Clear;
    WaitingClear m_ConsumedClear;
    RenderPassSetup m_Description;
    // Scratch for the pass of a render-target set-up, kept to reuse its arrays.
    RenderPassSetup m_BuiltDescription;
    dynamic_array<VKAttachmentSurface*> m_Surfaces;
    VKFramebufferCache* m_FramebufferCache;
    RenderPassCache* m_RenderPassCache;
    int32_t m_BackBufferIndex;
    bool m_UseSecondaryBuffers;
};
