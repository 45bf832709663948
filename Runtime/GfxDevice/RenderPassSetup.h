// Render passes as the device receives them: attachments with their load and store actions and
// the sub-passes that write and read them, plus the actions the emulation resolves per sub-pass.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

enum RenderPassLoadAction : int32_t
{
    kRenderPassLoad = 0,
    kRenderPassClear = 1,
    kRenderPassDontCare = 2,
};

enum RenderPassStoreAction : int32_t
{
    kRenderPassStore = 0,
    kRenderPassResolve = 1,
    kRenderPassStoreAndResolve = 2,
    kRenderPassStoreDontCare = 3,
};

// Where in the surface an attachment renders, packed into one word: bits 0-19 depth slice,
// 20-27 mip level, 28-31 cubemap face, each signed (-1 face means none).
struct RenderTargetPlacement
{
    uint32_t packed;

    static RenderTargetPlacement Make(int32_t depthSlice, int32_t mipLevel, int32_t cubemapFace)
    {
        RenderTargetPlacement p;
        p.packed = (uint32_t(depthSlice) & 0xFFFFFu) | ((uint32_t(mipLevel) & 0xFFu) << 20) | ((uint32_t(cubemapFace) & 0xFu) << 28);
        return p;
    }
    // Sign-extends each field from its width.
    int32_t DepthSlice() const { return int32_t(packed << 12) >> 12; }
    int32_t MipLevel() const { return int32_t(packed << 4) >> 24; }
    int32_t CubemapFace() const { return int32_t(packed) >> 28; }
};

struct RenderPassAttachment
{
    RenderSurfaceBase* surface;
    int32_t loadAction;
    int32_t storeAction;
    // Colour; for the depth attachment [0] is the clear depth and the second word the stencil value.
    float clearColor[4];
    RenderTargetPlacement placement;
};

struct SubPassDescription
{
    // Attachment indices read through framebuffer fetch, then the ones written, in target order.
    dynamic_array<int32_t> inputAttachments;
    dynamic_array<int32_t> colorAttachments;
    // 1 binds the depth read-only; 2 also lets the pass's shaders sample it while the stencil stays
    // writable (the deferred lights read the camera's depth and mark their volumes in its stencil).
    int32_t readOnlyDepth = 0;
};

struct RenderPassSetup
{
    dynamic_array<SubPassDescription> subPasses;
    dynamic_array<RenderPassAttachment> attachments;
    int32_t depthAttachmentIndex = -1;
};

// The actions one sub-pass of the emulation binds with.
struct SubPassActions
{
    dynamic_array<int32_t> colorLoadActions;
    dynamic_array<int32_t> colorStoreActions;
    int32_t depthLoadAction = kRenderPassLoad;
    int32_t depthStoreAction = kRenderPassStore;
};

// Sub-passes bind framebuffer-fetch inputs as the global textures "_KavriFBInput0" .. 7.
inline constexpr int kMaxFramebufferFetchInputs = 8;
// Render-target set-up flag: the depth target is bound read-only.
inline constexpr uint32_t kRenderTargetReadOnlyDepth = 0x40;
// Render-target set-up flag: the depth target is sampled by the pass while bound (not written by
// its depth tests; its stencil may be).
inline constexpr uint32_t kRenderTargetSampledDepth = 0x80;

// The render pass of a render-target set-up, for devices that draw in explicit passes: the colour
// attachments in order, then the depth attachment, all at the set-up's mip level, cubemap face and
// depth slice, and one sub-pass writing every colour attachment. A lone colour surface without
// storage (a depth-only target) gives no colour attachment, nor does a depth surface without
// storage; a multisampled attachment that is stored is resolved instead, unless its surface
// keeps its samples or its contents are not wanted.
void BuildRenderPassSetup(RenderPassSetup& out, const RenderTargetSetup& targets);
