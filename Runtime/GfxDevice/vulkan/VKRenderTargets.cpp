/*
 * Keeps the description of the bound targets and turns binds, clears, resolves, copies and pixel
 * reads into work on a Vulkan command recorder. A bind stores the description and hands it to the
 * shared RenderTargetState, where the pass can stay pending until a clear or other work begins it.
 * Copies, resolves and reads call EnsureOutsideRenderPass first and fetch the recorder only after
 * it. A read copies into a buffer, submits, waits, converts the rows into the caller's image and
 * pends the targets again. The queries answer from the stored description and the state's subpass.
 * Surfaces whose images are released or made again are unbound first.
 */
#include "Runtime/GfxDevice/vulkan/VKRenderTargets.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <algorithm>
#include <cstring>

namespace
{
// Null stays null, so an attachment without a surface can go through here and be tested by the
// caller.
VKRenderSurface* AsVulkan(RenderSurfaceBase* surface)
{
    return surface != nullptr ? VKRenderSurface::FromBase(surface) : nullptr;
}

// An intermediate image is first copied into and then copied out of, so it needs both directions.
const VkImageUsageFlags kTransferUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

// A single-sampled image with the resolve of a multisampled one, ready to be read; null when none
// could be made.
VKImage* ResolvedCopy(VKCommandRecorder* recorder, VKTextureManager* manager, VKImage* source)
{
    // The copy has the full size of the source, so offsets worked out for the source hold for it
    // unchanged.
    VKImage* copy = CreateTransferCopyImage(manager->GetImageCreationContext(), source, {source->width, source->height, 1}, false);
    if (copy == nullptr)
        return nullptr;
    copy->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    ResolveImageLevel(recorder, source, copy, 0, 0);
    // The caller releases the copy while its commands are only recorded, so the last use is
    // stamped with the recorder's fence value first.
    copy->SetLastUse(recorder->GetFenceValue());
    return copy;
}

// Packed texels of ten bits a colour channel and two of alpha, rounded to RGBA8 as the GL device's
// read of such a target converts them.
void UnpackTenBitTexels(VkFormat format, const uint8_t* packed, size_t count, uint8_t* rgba)
{
    // In A2B10G10R10 red sits in the lowest ten bits, in A2R10G10B10 blue does. Green is in the
    // middle of both.
    const bool redLow = format == VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t texel;
        // Copied out with memcpy, so the packed bytes need no particular alignment.
        std::memcpy(&texel, packed + i * 4, 4);
        const uint32_t low = texel & 0x3FFu, middle = (texel >> 10) & 0x3FFu, high = (texel >> 20) & 0x3FFu;
        const uint32_t channels[3] = {redLow ? low : high, middle, redLow ? high : low};
        // Adding 511 before dividing by 1023 rounds to nearest: 512 gives (130560 + 511) / 1023 =
        // 128, and 1023 gives 255. The largest sum is far below the 32-bit limit.
        for (int c = 0; c < 3; ++c)
            rgba[i * 4 + size_t(c)] = uint8_t((channels[c] * 255u + 511u) / 1023u);
        // Two bits of alpha spread evenly over a byte: 0, 1, 2 and 3 become 0, 85, 170 and 255.
        rgba[i * 4 + 3] = uint8_t((texel >> 30) * 85u);
    }
}
// A target of one or two colour channels reads into RGBA8 with the channels it lacks at 0, as the
// GL device's read gives them (the conversion fills every channel it does not have).
void ClearMissingColorChannels(VkFormat format, ImageBuffer& destination, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Index of the first channel to be zeroed; 3 means none is missing, as alpha is never touched.
    // R16G16 gives 2, so only blue is cleared, while R16 gives 1, so green and blue are.
    int32_t first = 3;
    if (format == VK_FORMAT_R16G16_SFLOAT || format == VK_FORMAT_R32G32_SFLOAT)
        first = 2;
    else if (format == VK_FORMAT_R16_SFLOAT || format == VK_FORMAT_R32_SFLOAT)
        first = 1;
    if (first == 3)
        return;
    // The rectangle is clipped to the destination on all four sides, since the position and size
    // given may reach past it and the loops write straight into its rows.
    const int32_t right = std::min(destination.m_Width, x + width), top = std::min(destination.m_Height, y + height);
    for (int32_t row = std::max(0, y); row < top; ++row)
        for (int32_t column = std::max(0, x); column < right; ++column)
            for (int32_t c = first; c < 3; ++c)
                destination.GetRowPtr(row)[column * 4 + c] = 0;
}
// These two formats are read back packed and must be unpacked on the CPU before the blit.
bool IsTenBitFormat(VkFormat format)
{
    return format == VK_FORMAT_A2B10G10R10_UNORM_PACK32 || format == VK_FORMAT_A2R10G10B10_UNORM_PACK32;
}

// The copy into the read-back buffer becomes visible to the host reads after the wait.
void MakeVisibleToHost(VKCommandRecorder* recorder, VKBufferResource* buffer)
{
    // Waiting for the GPU does not by itself make transfer writes visible to the host; Vulkan also
    // wants this dependency on host reads. It has to be recorded after the copy and before the
    // submission.
    VkBufferMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = U64ToHandle<VkBuffer>(buffer->GetBuffer());
    // The offset is left at 0, so the barrier spans the whole buffer.
    barrier.size = VK_WHOLE_SIZE;
    recorder->BufferBarriers(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 1, &barrier);
}
}

// Names the engine format of the texels as the blit gets them. sRGB formats share the entry of
// their UNORM twins, so stored bytes are passed on without decoding. A result of -1 makes
// ReadSurfacePixels return false.
int32_t ReadbackTextureFormat(VkFormat format)
{
    switch (format)
    {
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_R8G8B8A8_SRGB:
            return int32_t(TextureFormat::kRGBA32);
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_SRGB:
            return int32_t(TextureFormat::kBGRA32);
        case VK_FORMAT_R16G16B16A16_SFLOAT:
            return int32_t(TextureFormat::kRGBAHalf);
        case VK_FORMAT_R32G32B32A32_SFLOAT:
            return int32_t(TextureFormat::kRGBAFloat);
        // Single-channel float targets (a point light's distance cube among them) read into red.
        case VK_FORMAT_R16_SFLOAT:
            return int32_t(TextureFormat::kRHalf);
        case VK_FORMAT_R32_SFLOAT:
            return int32_t(TextureFormat::kRFloat);
        // Two-channel float targets (motion vectors) read into red and green.
        case VK_FORMAT_R16G16_SFLOAT:
            return int32_t(TextureFormat::kRGHalf);
        case VK_FORMAT_R32G32_SFLOAT:
            return int32_t(TextureFormat::kRGFloat);
        // Ten bits a colour channel (the G-buffer's normals and LDR lighting) are unpacked here.
        case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
        case VK_FORMAT_A2R10G10B10_UNORM_PACK32:
            // True only after UnpackTenBitTexels has run. The raw buffer still holds packed 32-bit
            // texels, and blitting those as RGBA32 would mix up the channels.
            return int32_t(TextureFormat::kRGBA32);
        default:
            return -1;
    }
}

VKRenderTargets::VKRenderTargets(const VKRenderTargetDevice& device) : m_Device(device)
{
}

// The shared last step of both ways to bind; m_Description must be complete before the call. The
// counter goes up on each call while statistics are on, even if the state finds the targets
// unchanged.
void VKRenderTargets::AdoptDescription()
{
    PendBoundTargets();
    if (m_Device.renderPassChanged != nullptr)
        m_Device.renderPassChanged(m_Device.device, m_Description);
    if (m_Device.statisticsEnabled != nullptr && *m_Device.statisticsEnabled && m_Device.renderTargetChanges != nullptr)
        ++*m_Device.renderTargetChanges;
}

// Called on a bind and again after a read has ended the pass, so the same targets get a pass once
// more. It reads only m_Description.
void VKRenderTargets::PendBoundTargets()
{
    if (m_Description.attachments.empty())
        return;
    VKAttachmentSurface* surfaces[kMaxSupportedRenderTargets + 1] = {};
    // The array has one slot for each possible colour target and one for depth; further
    // attachments are cut off instead of written past its end. Slot i belongs to attachment i and
    // is null if that has no surface.
    const size_t count = m_Description.attachments.size() < kMaxSupportedRenderTargets + 1 ? m_Description.attachments.size()
                                                                                           : kMaxSupportedRenderTargets + 1;
    for (size_t i = 0; i < count; ++i)
        surfaces[i] = AsVulkan(m_Description.attachments[i].surface);
    m_Device.renderTargets->SetRenderTargets(Recorder(), m_Description, surfaces);
}

void VKRenderTargets::SetRenderTargetsNative(const RenderTargetSetup& setup)
{
    // A clear still waiting on the old targets must be recorded when they change, and that takes a
    // recorder. With none current, this call comes first, before the description is overwritten.
    if (Recorder() == nullptr && m_Device.renderTargets->HasPendingClear())
        EnsureOutsideRenderPass();
    BuildRenderPassSetup(m_Description, setup);
    AdoptDescription();
}

void VKRenderTargets::SetRenderPass(const RenderPassSetup& description)
{
    // The caller may pass the stored description itself, for instance to bind it again. The copy
    // is then skipped, but the rest of the bind still happens.
    if (&description != &m_Description)
    {
        m_Description.subPasses = description.subPasses;
        m_Description.attachments = description.attachments;
        m_Description.depthAttachmentIndex = description.depthAttachmentIndex;
    }
    AdoptDescription();
}

void VKRenderTargets::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    m_Device.ensureBackBufferAcquired(m_Device.device);
    RenderTargetState& state = *m_Device.renderTargets;
    // This has to come before the pending pass begins, because load actions are fixed from then
    // on. The result says whether the state took the clear or it must be recorded as a command.
    const bool taken = state.TakeClear(clearFlags, color, depth, stencil);
    m_Device.ensureBackBufferAcquired(m_Device.device);
    m_Device.enterPassRecording(m_Device.device);
    VKCommandRecorder* recorder = Recorder();
    if (recorder == nullptr)
        return;
    // The pass is begun even when the clear was taken, since the load action takes effect only
    // through a begun pass.
    if (state.IsPending())
    {
        state.BeginPendingPass(recorder);
        if (m_Device.passBegun != nullptr)
            m_Device.passBegun(m_Device.device);
    }
    // A clear that was not taken, such as one over part of the target, needs an open pass to be
    // recorded in, so this comes last.
    if (!taken)
        state.ClearAttachments(recorder, clearFlags, color, depth, stencil);
}

void VKRenderTargets::DiscardSurfaceContents(RenderSurfaceBase* surface)
{
    // Nothing is recorded: the discard is only a mark left on the surface.
    if (surface != nullptr)
        surface->loadAction = kVKSurfaceContentsDiscarded;
}

void VKRenderTargets::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    // A zero colorSurface marks a depth surface here, so both sides have to be colour.
    if (source == nullptr || destination == nullptr || source->colorSurface == 0 || destination->colorSurface == 0)
        return;
    // Vulkan allows no copies or resolves inside a render pass. The recorder is fetched
    // afterwards, because leaving the pass can change which one is current.
    EnsureOutsideRenderPass();
    VKCommandRecorder* recorder = Recorder();
    const int32_t index = AcquiredIndex();
    VKImage* from = AsVulkan(source)->GetImage(index);
    VKImage* to = AsVulkan(destination)->GetImage(index);
    if (recorder == nullptr || from == nullptr || to == nullptr || from == to)
        return;
    // vkCmdResolveImage needs a multisampled source, so a single-sampled one is copied instead.
    if (from->samples < 2)
    {
        CopyWholeImage(recorder, from, to);
        return;
    }
    ResolveImageLevel(recorder, from, to, -1, 0);
    // Both flags are required: a mipmapped surface without the regenerate flag keeps the lower
    // levels it has.
    const uint32_t wantsMips = kVKSurfaceMipmapped | kVKSurfaceRegenerateMips;
    if ((destination->flags & wantsMips) == wantsMips)
        GenerateMips(recorder, to, -1);
}

// The source argument is ignored: the depth comes from the depth surface bound at the moment.
// Nothing happens if the destination is a colour surface or no depth is bound.
void VKRenderTargets::ResolveDepthSurface(RenderSurfaceBase*, RenderSurfaceBase* destination)
{
    if (destination == nullptr || destination->colorSurface != 0)
        return;
    RenderSurfaceBase* depth = GetActiveDepthSurface();
    if (depth == nullptr || depth->colorSurface != 0)
        return;
    EnsureOutsideRenderPass();
    VKCommandRecorder* recorder = Recorder();
    const int32_t index = AcquiredIndex();
    VKImage* from = AsVulkan(depth)->GetImage(index);
    VKImage* to = AsVulkan(destination)->GetImage(index);
    if (recorder != nullptr && from != nullptr && to != nullptr && from != to)
        CopyWholeImage(recorder, from, to);
}

void VKRenderTargets::CopyCurrentTargetToSurface(RenderSurfaceBase* destination, int32_t x, int32_t y, int32_t width, int32_t height)
{
    VKRenderSurface* target = AsVulkan(destination);
    const int32_t index = AcquiredIndex();
    // The destination is left as it was if it belongs to the swap chain, is marked against
    // readback, or no swap-chain image is held.
    if (target == nullptr || target->swapChainBacked || (destination->flags & kVKSurfaceNoReadback) != 0 ||
        index == kVKNoImageAcquired || index == kVKImageAcquireFailed)
        return;
    VKRenderSurface* sourceSurface = FirstColorSurface();
    if (sourceSurface == nullptr)
        return;
    // Read before EnsureOutsideRenderPass can change it; the end of the method compares it to
    // decide whether a job device goes back to recording in a pass.
    const int32_t remembered = m_Device.recordingState(m_Device.device);
    EnsureOutsideRenderPass();
    VKCommandRecorder* recorder = Recorder();
    VKImage* source = sourceSurface->GetImage(index);
    VKImage* to = target->GetImage(index);
    // A region outside either image would make the copy read or write past its bounds.
    if (recorder != nullptr && source != nullptr && to != nullptr && width > 0 && height > 0 && x >= 0 && y >= 0 &&
        int64_t(x) + width <= source->width && int64_t(y) + height <= source->height && uint32_t(width) <= to->width &&
        uint32_t(height) <= to->height)
    {
        // The caller counts y from the bottom, the image's rows run from the top. With a height of
        // 100, y = 10 and 20 rows, the copy starts at 100 - 10 - 20 = 70. The bounds check above
        // keeps this from going negative.
        const VkOffset3D offset = {x, int32_t(source->height) - y - height, 0};
        const VkExtent3D extent = {uint32_t(width), uint32_t(height), 1};
        if (source->samples < 2)
        {
            // The region lands at the destination's origin, so the destination only has to be as
            // large as the region.
            CopyImageRegionConverting(recorder, source, 0, 0, offset, extent, to, 0, 0, {0, 0, 0});
        }
        else if (VKImage* resolved = CreateTransferCopyImage(m_Device.textureManager->GetImageCreationContext(), source,
                     {source->width, source->height, 1}, false))
        {
            resolved->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT);
            // Only the wanted region is resolved, to the same offset in the temporary image, so
            // the copy that follows can use that offset again.
            ResolveImageRegion(recorder, source, 0, 0, offset, extent, resolved, 0, 0, offset);
            CopyImageRegionConverting(recorder, resolved, 0, 0, offset, extent, to, 0, 0, {0, 0, 0});
            // The temporary is let go while its commands are still waiting to run, so its last use
            // is stamped before the release.
            resolved->SetLastUse(recorder->GetFenceValue());
            resolved->Release();
        }
    }
    if (m_Device.isJobDevice && remembered == 1)
        m_Device.enterPassRecording(m_Device.device);
}

bool VKRenderTargets::ReadPixels(ImageBuffer& destination, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX,
    int32_t destinationY)
{
    // With no colour target bound the surface is null, and the read returns false.
    return ReadSurfacePixels(FirstColorSurface(), destination, x, y, width, height, destinationX, destinationY);
}

// Records the copy, submits, waits, then converts on the CPU, so the call blocks until the GPU is
// idle. It returns true only once pixels have been blitted; a bad region, a missing image or a
// failed allocation ends it with false before anything is submitted.
bool VKRenderTargets::ReadSurfacePixels(VKRenderSurface* surface, ImageBuffer& destination, int32_t x, int32_t y, int32_t width,
    int32_t height, int32_t destinationX, int32_t destinationY)
{
    if (surface == nullptr || (surface->flags & kVKSurfaceNoReadback) != 0)
        return false;
    EnsureOutsideRenderPass();
    VKCommandRecorder* recorder = Recorder();
    VKImage* image = surface->GetImage(AcquiredIndex());
    if (recorder == nullptr || image == nullptr)
        return false;
    // A region outside the image would read past its bounds.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || int64_t(x) + width > image->width || int64_t(y) + height > image->height)
        return false;
    image->SetLastUse(recorder->GetFenceValue());

    VKImage* resolved = nullptr;
    VKImage* readFrom = image;
    // A multisampled image cannot be copied to a buffer, so its resolve is read instead.
    if (image->samples >= 2)
    {
        resolved = ResolvedCopy(recorder, m_Device.textureManager, image);
        if (resolved == nullptr)
            return false;
        readFrom = resolved;
    }

    // The same flip from bottom-up to top-down as in the copy to a surface: height 32, y = 4 and 8
    // rows start at row 20.
    const VkOffset3D offset = {x, int32_t(readFrom->height) - y - height, 0};
    const VkExtent3D extent = {uint32_t(width), uint32_t(height), 1};
    // The face or slice the surface is bound at; a multisampled copy holds only that one.
    const uint32_t layer = resolved == nullptr ? BoundLayer(surface, readFrom->layerCount) : 0;
    VKBufferResource* readback = nullptr;
    // Where the capability asks for it, a region away from the origin or from layer 0 is first
    // copied into an image of just its size, then read from that image's origin. If that image
    // cannot be made, readback stays null and the read fails below.
    if (GetGraphicsCaps().vulkanCaps.readbackNeedsIntermediateCopy && (offset.x != 0 || offset.y != 0 || layer != 0))
    {
        VKImage* region = CreateSingleMipImage(m_Device.textureManager->GetImageCreationContext(), readFrom->format,
            kVKImageDimension2D, 1, extent, false, kTransferUsage, 1);
        if (region != nullptr)
        {
            region->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT);
            CopyImageRegion(recorder, readFrom, int32_t(layer), 0, offset, extent, region, 0, 0, {0, 0, 0});
            readback = ReadbackImageRegion(recorder, region, m_Device.bufferManager, {0, 0, 0}, extent);
            region->SetLastUse(recorder->GetFenceValue());
            region->Release();
        }
    }
    else
    {
        // A region already at the origin of layer 0, or a device without that need, is read
        // directly.
        readback = ReadbackImageRegion(recorder, readFrom, m_Device.bufferManager, offset, extent, layer);
    }
    if (resolved != nullptr)
        resolved->Release();
    if (readback == nullptr)
        return false;
    // The last command before the submission: it orders the copy above before the host's reads.
    MakeVisibleToHost(recorder, readback);

    // Nothing below may touch the buffer's memory before this returns, as until then the copy is
    // only recorded.
    m_Device.submitAndWaitIdle(m_Device.device);
    // The read ended the pass: the targets stay bound, so later clears and draws begin a pass
    // over them again.
    PendBoundTargets();
    const int32_t format = ReadbackTextureFormat(readFrom->format);
    if (!readback->IsHostCoherent())
        InvalidateMappedRange(m_Device.textureManager->GetDevice(), &readback->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
    bool read = false;
    // An unmapped buffer or an unsupported format leaves read false, but the buffer is still
    // released at the end.
    if (readback->GetMappedPointer() != nullptr && format >= 0)
    {
        const uint8_t* texels = static_cast<const uint8_t*>(readback->GetMappedPointer());
        dynamic_array<uint8_t> unpacked(kMemTempAlloc);
        if (IsTenBitFormat(readFrom->format))
        {
            // Left uninitialised because the unpacking writes all four bytes of every texel.
            unpacked.resize_uninitialized(size_t(width) * size_t(height) * 4);
            UnpackTenBitTexels(readFrom->format, texels, size_t(width) * size_t(height), unpacked.data());
            texels = unpacked.data();
        }
        ImageBuffer rows = {};
        // Wraps the texels without row padding. The const_cast is needed only for the parameter
        // type, as rows serves as the source of the blit.
        rows.InitWithData(width, height, GetTextureFormatRowBytes(width, TextureFormat(format)), TextureFormat(format),
            const_cast<uint8_t*>(texels));
        // Vulkan's rows run top-down, the engine's bottom-up.
        destination.BlitAtFlipped(destinationX, destinationY, rows);
        // Runs after the blit, which would otherwise fill the missing channels again, and only for
        // RGBA32, since it writes texels of four bytes.
        if (destination.m_Format == TextureFormat::kRGBA32)
            ClearMissingColorChannels(readFrom->format, destination, destinationX, destinationY, width, height);
        read = true;
    }
    // The texels can point straight into the mapped buffer, so the release has to wait until the
    // blit is done.
    readback->Release();
    return read;
}

// The first attachment that uses the surface decides. A surface that is not bound reads from layer
// 0.
uint32_t VKRenderTargets::BoundLayer(const VKRenderSurface* surface, uint32_t layerCount) const
{
    for (const RenderPassAttachment& attachment : m_Description.attachments)
    {
        if (AsVulkan(attachment.surface) != surface)
            continue;
        const int32_t face = attachment.placement.CubemapFace();
        const int32_t slice = attachment.placement.DepthSlice();
        // A cube face wins over a slice, and a negative slice counts as 0: face 3 gives layer 3,
        // face -1 with slice 5 gives layer 5.
        const int32_t layer = face >= 0 ? face : (slice > 0 ? slice : 0);
        // A layer the image does not have falls back to 0, for example face 3 on an image of one
        // layer.
        return uint32_t(layer) < layerCount ? uint32_t(layer) : 0;
    }
    return 0;
}

bool VKRenderTargets::ReadPixelsToMemory(const RectInt& rect, uint8_t* destination, int32_t destinationBytes)
{
    return ReadSurfacePixelsToMemory(GetActiveColorSurface(0), rect, destination, destinationBytes);
}

bool VKRenderTargets::ReadSurfacePixelsToMemory(RenderSurfaceBase* surface, const RectInt& rect, uint8_t* destination,
    int32_t destinationBytes)
{
    // The product is taken in 64 bits so that a large rectangle cannot overflow and slip past the
    // check. At four bytes a pixel, 16 x 8 needs 512 bytes.
    if (destination == nullptr || rect.width <= 0 || rect.height <= 0 || int64_t(rect.width) * rect.height * 4 > destinationBytes)
        return false;
    ImageBuffer wrapped = {};
    // Wraps the caller's memory instead of allocating, so the read writes into it directly, in
    // tightly packed RGBA32 rows.
    wrapped.InitWithData(rect.width, rect.height, rect.width * 4, TextureFormat::kRGBA32, destination);
    return ReadSurfacePixels(AsVulkan(surface), wrapped, rect.x, rect.y, rect.width, rect.height, 0, 0);
}

const SubPassDescription* VKRenderTargets::CurrentSubpass() const
{
    // Targets set after a pass of several subpasses wait for their own pass, which starts at its
    // first subpass; the subpass index still names the last pass's until then.
    const RenderTargetState& targets = *m_Device.renderTargets;
    const uint32_t subpass = targets.IsPending() ? 0 : targets.GetSubpass();
    // Covers a description without subpasses too; callers have to handle the null.
    if (subpass >= m_Description.subPasses.size())
        return nullptr;
    return &m_Description.subPasses[subpass];
}

VKRenderSurface* VKRenderTargets::FirstColorSurface() const
{
    return AsVulkan(GetActiveColorSurface(0));
}

RenderSurfaceBase* VKRenderTargets::GetActiveColorSurface(int32_t index) const
{
    const SubPassDescription* subpass = CurrentSubpass();
    if (subpass == nullptr || index < 0 || size_t(index) >= subpass->colorAttachments.size())
        return nullptr;
    // The subpass stores indices into the attachment list. A negative one marks an unused colour
    // slot and gives null, as does one past the list.
    const int32_t attachment = subpass->colorAttachments[index];
    if (attachment < 0 || size_t(attachment) >= m_Description.attachments.size())
        return nullptr;
    return m_Description.attachments[attachment].surface;
}

RenderSurfaceBase* VKRenderTargets::GetActiveDepthSurface() const
{
    // The description has a single depth index for all its subpasses, so the current subpass plays
    // no part here.
    const int32_t attachment = m_Description.depthAttachmentIndex;
    if (attachment < 0 || size_t(attachment) >= m_Description.attachments.size())
        return nullptr;
    return m_Description.attachments[attachment].surface;
}

uint32_t VKRenderTargets::GetActiveColorCount() const
{
    if (m_Description.subPasses.size() == 0)
        return 0;
    const SubPassDescription* subpass = CurrentSubpass();
    const uint32_t count = subpass != nullptr ? uint32_t(subpass->colorAttachments.size()) : 0;
    // Only a description without subpasses reports 0. A pass with depth alone still reports one
    // colour target, so GetActiveColorSurface(0) can be null although the count is 1.
    return count != 0 ? count : 1;
}

int32_t VKRenderTargets::GetCurrentTargetWidth() const
{
    if (m_Description.attachments.size() == 0 || m_Description.attachments[0].surface == nullptr)
        return 0;
    // The size is that of the bound mip of attachment 0, never below 1: a width of 64 at mip 3 is
    // 8, and a width of 4 at mip 3 would shift to 0 and becomes 1.
    const int32_t mip = m_Description.attachments[0].placement.MipLevel();
    const int32_t width = m_Description.attachments[0].surface->width >> (mip > 0 ? mip : 0);
    return width > 0 ? width : 1;
}

int32_t VKRenderTargets::GetCurrentTargetHeight() const
{
    if (m_Description.attachments.size() == 0 || m_Description.attachments[0].surface == nullptr)
        return 0;
    // The width's rule again: a height of 32 at mip 2 is 8.
    const int32_t mip = m_Description.attachments[0].placement.MipLevel();
    const int32_t height = m_Description.attachments[0].surface->height >> (mip > 0 ? mip : 0);
    return height > 0 ? height : 1;
}

void VKRenderTargets::UnbindSurface(RenderSurfaceBase* surface)
{
    for (const RenderPassAttachment& attachment : m_Description.attachments)
        if (attachment.surface == surface)
        {
            // Binding the back buffer can replace the attachment list being walked, so the loop
            // must stop right after it.
            m_Device.bindBackBufferAsRenderTarget(m_Device.device);
            break;
        }
}

void VKRenderTargets::ReleaseSurfaceImages(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // Unbound first, while the images still exist, so the stored description no longer names the
    // surface when its views go. Descriptor sets are invalidated last, as they may still refer to
    // those views.
    UnbindSurface(surface);
    AsVulkan(surface)->ReleaseVulkanData(m_Device.textureManager);
    if (m_Device.invalidateDescriptorSets != nullptr)
        m_Device.invalidateDescriptorSets(m_Device.device);
}

bool VKRenderTargets::CreateColorSurfaceImages(RenderSurfaceBase* surface, int32_t renderTextureFormat)
{
    // Job devices do not create images; the refusal comes before the unbinding, so a bound surface
    // stays bound.
    if (m_Device.isJobDevice || surface == nullptr)
        return false;
    // A bound surface made again: the pass built on its old views must not go on as its target.
    UnbindSurface(surface);
    // Creation gets the upload recorder, not the one the current pass is recorded on.
    return AsVulkan(surface)->CreateColor(m_Device.uploadRecorder(m_Device.device), m_Device.textureManager, renderTextureFormat);
}

bool VKRenderTargets::CreateDepthSurfaceImages(RenderSurfaceBase* surface, int32_t depthKind)
{
    // A depth surface of no depth format has no storage (the surface creation marks it so): bound
    // as the depth of a target it then adds no attachment, as on the other devices.
    if (m_Device.isJobDevice || surface == nullptr || depthKind == 0)
        return false;
    // As for colour, the surface leaves the bound targets before its images are replaced. A
    // refused call returns before this and changes no binding.
    UnbindSurface(surface);
    return AsVulkan(surface)->CreateDepth(m_Device.uploadRecorder(m_Device.device), m_Device.textureManager, depthKind);
}
