// The render pass built from a render-target set-up.
#include "Runtime/GfxDevice/RenderPassSetup.h"

namespace
{
// A set flag means no storage, so a surface with zeroed flags counts as having it. The pointer is
// dereferenced unchecked; callers test for null first.
bool HasStorage(const RenderSurfaceBase* surface) { return (surface->flags & kSurfaceNoStorage) == 0; }

RenderPassAttachment MakeAttachment(RenderSurfaceBase* surface, uint8_t load, uint8_t store, RenderTargetPlacement placement)
{
    // Zeroing the whole record leaves clearColor at zeros, since the set-up's values copied here
    // include no clear colour.
    RenderPassAttachment attachment = {};
    attachment.surface = surface;
    attachment.loadAction = load;
    attachment.storeAction = store;
    attachment.placement = placement;
    return attachment;
}
}

void BuildRenderPassSetup(RenderPassSetup& out, const RenderTargetSetup& targets)
{
    out.subPasses.clear();
    out.attachments.clear();
    out.attachments.set_memory_label(kMemDynamicArray);
    // This is the only sub-pass added, so the reference stays valid while the attachments are
    // filled in below.
    SubPassDescription& subPass = out.subPasses.emplace_back();

    int32_t colorCount = targets.colorCount;
    if (colorCount < 0)
        colorCount = 0;
    if (colorCount > kMaxSupportedRenderTargets)
        colorCount = kMaxSupportedRenderTargets;
    // The drop applies to a single target only. With two or more, a null or storage-less entry
    // keeps its place, so attachment indices still equal target slots.
    if (colorCount == 1 && (targets.color[0] == nullptr || !HasStorage(targets.color[0])))
        colorCount = 0;
    const bool hasDepth = targets.depth != nullptr && HasStorage(targets.depth);
    // Colours take indices 0 to colorCount - 1 and depth is pushed after them: two colours and a
    // depth give index 2.
    out.depthAttachmentIndex = hasDepth ? colorCount : -1;
    subPass.readOnlyDepth = !hasDepth ? 0 : (targets.flags & kRenderTargetSampledDepth) != 0 ? 2 : (targets.flags & kRenderTargetReadOnlyDepth) != 0 ? 1 : 0;

    const RenderTargetPlacement placement = RenderTargetPlacement::Make(targets.depthSlice, targets.mipLevel, targets.cubemapFace);
    out.attachments.reserve(size_t(colorCount) + (hasDepth ? 1 : 0));
    // The new elements hold no defined value until the loop below writes each one.
    subPass.colorAttachments.resize_uninitialized(size_t(colorCount));
    for (int32_t i = 0; i < colorCount; ++i)
    {
        subPass.colorAttachments[size_t(i)] = i;
        out.attachments.push_back(MakeAttachment(targets.color[i], targets.colorLoadAction[i], targets.colorStoreAction[i], placement));
    }
    if (hasDepth)
        out.attachments.push_back(MakeAttachment(targets.depth, targets.depthLoadAction, targets.depthStoreAction, placement));

    // Null surfaces can get this far from a set-up with several colours, hence the check.
    // Store-and-resolve also becomes a plain resolve here.
    for (RenderPassAttachment& attachment : out.attachments)
    {
        const RenderSurfaceBase* surface = attachment.surface;
        if (surface != nullptr && surface->samples > 1 && attachment.storeAction != kRenderPassStoreDontCare &&
            (surface->flags & kSurfaceKeepsSamples) == 0)
            attachment.storeAction = kRenderPassResolve;
    }
}
