// Image transfers: barriers in and out of the transfer layouts around one recorded command.
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

namespace
{
    // Builds the subresource for one mip. A negative layer selects the whole array, starting at
    // layer 0 with the image's full layer count; zero or above selects just that layer. With 6
    // layers, -1 gives base 0 count 6, and 2 gives base 2 count 1. The index is not clamped, so it
    // has to be below the image's layer count.
    VkImageSubresourceLayers Layers(const VKImage& image, uint32_t mip, int32_t layer)
    {
        VkImageSubresourceLayers layers = {};
        layers.aspectMask = image.aspectMask;
        layers.mipLevel = mip;
        layers.baseArrayLayer = layer < 0 ? 0 : uint32_t(layer);
        layers.layerCount = layer < 0 ? image.layerCount : 1;
        return layers;
    }

    // Far corner of a box, exclusive, as blit regions expect: they take two corners instead of an
    // offset and a size. Offset (16, 8, 0) with extent (32, 32, 1) gives (48, 40, 1). The depth of
    // 1 matters for 2D images, because Vulkan wants their z range to run from 0 to 1.
    VkOffset3D Corner(VkOffset3D offset, VkExtent3D extent)
    {
        return {offset.x + int32_t(extent.width), offset.y + int32_t(extent.height), offset.z + int32_t(extent.depth)};
    }

    // Size of mip 0. Callers pass it through ComputeMipExtent to get the size of a smaller level.
    VkExtent3D ImageExtent(const VKImage& image)
    {
        return {image.width, image.height, image.depth};
    }

    bool HasDepthOrStencil(VkFormat format)
    {
        return IsDepthFormat(format) || HasStencil(format);
    }

    // Into a transfer layout from the tracked one, and back.
    void EnterTransfer(VKCommandRecorder* recorder, VKImage* image, VkImageLayout transferLayout)
    {
        image->TransitionFromState(recorder, image->accessMask, image->layout, transferLayout, TransferStageForLayout(image->layout),
            VK_PIPELINE_STAGE_TRANSFER_BIT);
    }

    // Returns the image to image->layout, the same field EnterTransfer used as its starting point.
    // The pair therefore relies on that field still holding the resting layout while the command
    // is recorded; if it were changed in between, the image would end up in a different layout
    // from the one it came from. The source access is derived from the transfer layout, since that
    // is all the command in between did with the image.
    void LeaveTransfer(VKCommandRecorder* recorder, VKImage* image, VkImageLayout transferLayout)
    {
        image->TransitionFromState(recorder, AccessMaskForLayout(transferLayout), transferLayout, image->layout,
            VK_PIPELINE_STAGE_TRANSFER_BIT, TransferStageForLayout(image->layout));
    }

    // The source and destination of a two-image transfer, in and out in the specified order.
    void EnterPair(VKCommandRecorder* recorder, VKImage* source, VKImage* destination)
    {
        EnterTransfer(recorder, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        EnterTransfer(recorder, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    }

    // Undoes EnterPair in reverse, destination first. Each image must be left with the same
    // transfer layout it was entered with, as that layout is the old layout of the closing
    // barrier.
    void LeavePair(VKCommandRecorder* recorder, VKImage* source, VKImage* destination)
    {
        LeaveTransfer(recorder, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        LeaveTransfer(recorder, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    }

    // Decides whether a blit may stand in for a copy between different formats. Depth and stencil
    // formats are refused on either side because Vulkan only blits them between identical formats,
    // and callers reach this test only when the formats differ.
    bool CanConvert(const VKImage& source, const VKImage& destination)
    {
        return CanBlit(source.format, destination.format) && !HasDepthOrStencil(source.format) && !HasDepthOrStencil(destination.format);
    }
}

// Pipeline stage to synchronise with for an image resting in the given layout. Only the two
// transfer layouts map to the transfer stage; all others, VK_IMAGE_LAYOUT_GENERAL included, map to
// all graphics stages, which do not contain transfer. Code that runs a transfer in GENERAL must
// add the transfer bit itself, as LayoutGuard does.
VkPipelineStageFlags TransferStageForLayout(VkImageLayout layout)
{
    return layout == VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL || layout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL ? VK_PIPELINE_STAGE_TRANSFER_BIT
                                                                                                             : VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
}

// Moves the image to a temporary layout and remembers how to get back. Unlike EnterTransfer and
// LeaveTransfer, the guard keeps its own copy of the layout and access mask, so End does not
// depend on the image's fields staying the same. A guard holds one image at a time: a second Begin
// before End would overwrite the saved state of the first.
void LayoutGuard::Begin(VKCommandRecorder* recorder, VKImage* image, VkImageLayout temporaryLayout)
{
    m_Recorder = recorder;
    m_Image = image;
    m_SavedLayout = image->layout;
    m_SavedAccess = image->accessMask;
    m_TemporaryLayout = temporaryLayout;
    // The guarded command is a transfer: a temporary layout outside the transfer layouts still has
    // to order the transfer stage, or the command could run before the layout change.
    m_TemporaryAccess = image->TransitionFromState(recorder, m_SavedAccess, m_SavedLayout, temporaryLayout,
        TransferStageForLayout(m_SavedLayout), TransferStageForLayout(temporaryLayout) | VK_PIPELINE_STAGE_TRANSFER_BIT);
}

// Restores the layout saved by Begin, waiting on the access mask that the opening transition
// returned. The recorder and image given to Begin must still be alive here.
void LayoutGuard::End()
{
    if (m_Image == nullptr)
        return;
    m_Image->TransitionFromState(m_Recorder, m_TemporaryAccess, m_TemporaryLayout, m_SavedLayout,
        TransferStageForLayout(m_TemporaryLayout) | VK_PIPELINE_STAGE_TRANSFER_BIT, TransferStageForLayout(m_SavedLayout));
    // Clearing the pointer makes a second End do nothing, so the closing barrier is recorded once
    // per Begin.
    m_Image = nullptr;
}

// Clears every mip and layer to one colour. The four values are raw bits, not numbers to convert:
// Vulkan reads the union according to the image's format. For a float or normalised format the
// caller passes float bit patterns, so 1.0 is 0x3F800000, while an integer format takes the
// integers themselves.
void ClearImageColor(VKCommandRecorder* recorder, VKImage* image, const uint32_t color[4])
{
    EnterTransfer(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue value = {};
    for (int i = 0; i < 4; ++i)
        value.uint32[i] = color[i];
    const VkImageSubresourceRange range = {image->aspectMask, 0, image->mipCount, 0, image->layerCount};
    recorder->ClearColorImage(image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
    LeaveTransfer(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
}

void ClearImageDepthStencil(VKCommandRecorder* recorder, VKImage* image, float depth, uint32_t stencil)
{
    EnterTransfer(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearDepthStencilValue value = {depth, stencil};
    // The aspect mask comes from the image, so an image with only a depth aspect is cleared by
    // depth and the stencil value has no effect.
    const VkImageSubresourceRange range = {image->aspectMask, 0, image->mipCount, 0, image->layerCount};
    recorder->ClearDepthStencilImage(image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
    LeaveTransfer(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
}

// Copies texels without converting them, so the two formats must be size-compatible under Vulkan's
// copy rules. A negative layer on either side means all of that image's layers, and both sides
// have to come out with the same layer count.
void CopyImageRegion(VKCommandRecorder* recorder, VKImage* source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceOffset,
    VkExtent3D extent, VKImage* destination, int32_t destinationLayer, uint32_t destinationMip, VkOffset3D destinationOffset)
{
    VkImageCopy region = {};
    region.srcSubresource = Layers(*source, sourceMip, sourceLayer);
    region.srcOffset = sourceOffset;
    region.dstSubresource = Layers(*destination, destinationMip, destinationLayer);
    region.dstOffset = destinationOffset;
    region.extent = ComputeMipExtent(extent, source->format, sourceMip);
    EnterPair(recorder, source, destination);
    recorder->CopyImage(source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
        &region);
    LeavePair(recorder, source, destination);
}

// Copies directly when the formats match and otherwise lets a blit do the conversion. False means
// the formats cannot be converted this way; nothing has been recorded then, neither barrier nor
// command, so the caller is free to take another route.
bool CopyImageRegionConverting(VKCommandRecorder* recorder, VKImage* source, int32_t sourceLayer, uint32_t sourceMip,
    VkOffset3D sourceOffset, VkExtent3D extent, VKImage* destination, int32_t destinationLayer, uint32_t destinationMip,
    VkOffset3D destinationOffset)
{
    if (source->format == destination->format)
    {
        CopyImageRegion(recorder, source, sourceLayer, sourceMip, sourceOffset, extent, destination, destinationLayer, destinationMip,
            destinationOffset);
        return true;
    }
    if (!CanConvert(*source, *destination))
        return false;
    VkImageBlit region = {};
    region.srcSubresource = Layers(*source, sourceMip, sourceLayer);
    region.srcOffsets[0] = sourceOffset;
    region.srcOffsets[1] = Corner(sourceOffset, extent);
    region.dstSubresource = Layers(*destination, destinationMip, destinationLayer);
    region.dstOffsets[0] = destinationOffset;
    // Both boxes are built from the same extent, so the blit converts the format without scaling.
    // Nearest filtering then takes each texel from its exact counterpart instead of mixing
    // neighbours.
    region.dstOffsets[1] = Corner(destinationOffset, extent);
    EnterPair(recorder, source, destination);
    recorder->BlitImage(source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
        &region, VK_FILTER_NEAREST);
    LeavePair(recorder, source, destination);
    return true;
}

// Blits between two boxes given by their corners, which may differ in size, so the image can be
// scaled. Swapping the corners along an axis on one side mirrors the result. The filter is linear,
// so the formats must support linear blits; Vulkan accepts only nearest filtering for depth and
// stencil formats.
void BlitImageRegion(VKCommandRecorder* recorder, VKImage* source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceCorner0,
    VkOffset3D sourceCorner1, VKImage* destination, int32_t destinationLayer, uint32_t destinationMip, VkOffset3D destinationCorner0,
    VkOffset3D destinationCorner1)
{
    VkImageBlit region = {};
    region.srcSubresource = Layers(*source, sourceMip, sourceLayer);
    region.srcOffsets[0] = sourceCorner0;
    region.srcOffsets[1] = sourceCorner1;
    region.dstSubresource = Layers(*destination, destinationMip, destinationLayer);
    region.dstOffsets[0] = destinationCorner0;
    region.dstOffsets[1] = destinationCorner1;
    EnterPair(recorder, source, destination);
    recorder->BlitImage(source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
        &region, VK_FILTER_LINEAR);
    LeavePair(recorder, source, destination);
}

// Resolves a box of a multisampled source into a single-sampled destination. The extent is used as
// given, in texels of the chosen mip, and applies to both sides because a resolve cannot scale.
void ResolveImageRegion(VKCommandRecorder* recorder, VKImage* source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceOffset,
    VkExtent3D extent, VKImage* destination, int32_t destinationLayer, uint32_t destinationMip, VkOffset3D destinationOffset)
{
    VkImageResolve region = {};
    region.srcSubresource = Layers(*source, sourceMip, sourceLayer);
    region.srcOffset = sourceOffset;
    region.dstSubresource = Layers(*destination, destinationMip, destinationLayer);
    region.dstOffset = destinationOffset;
    region.extent = extent;
    EnterPair(recorder, source, destination);
    recorder->ResolveImage(source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        1, &region);
    LeavePair(recorder, source, destination);
}

// Resolves one complete mip into the same mip and layer of the destination. A negative layer
// resolves all layers, counted from the source, so the destination needs at least as many.
void ResolveImageLevel(VKCommandRecorder* recorder, VKImage* source, VKImage* destination, int32_t layer, uint32_t mip)
{
    VkImageResolve region = {};
    region.srcSubresource = Layers(*source, mip, layer);
    // The source's aspect on both sides.
    region.dstSubresource = region.srcSubresource;
    region.extent = ComputeMipExtent(ImageExtent(*source), source->format, mip);
    EnterPair(recorder, source, destination);
    recorder->ResolveImage(source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        1, &region);
    LeavePair(recorder, source, destination);
}

// Records a copy of a box from mip 0 of one layer into a new host-visible buffer and returns that
// buffer. The copy is only recorded at this point: the contents are not there to read until the
// GPU has executed it. Here layer is unsigned, so there is no value that means all layers.
VKBufferResource* ReadbackImageRegion(VKCommandRecorder* recorder, VKImage* image, VKBufferManager* bufferManager, VkOffset3D offset,
    VkExtent3D extent, uint32_t layer)
{
    const uint64_t size = ComputeRegionByteSize(image->format, extent);
    VKBufferResource* buffer = size != 0 ? bufferManager->CreateBufferResource(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) : nullptr;
    // Reached for an empty region, whose size is 0, as well as for a failed allocation. Testing
    // before the first barrier means a null return leaves the recorder untouched.
    if (buffer == nullptr)
        return nullptr;
    EnterTransfer(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The zeroed buffer offset, row length and image height mean the texels start at byte 0 and
    // are tightly packed to the extent, with no row padding.
    VkBufferImageCopy region = {};
    region.imageSubresource = {image->aspectMask, 0, layer, 1};
    region.imageOffset = offset;
    region.imageExtent = extent;
    recorder->CopyImageToBuffer(image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetBuffer(), 1, &region);
    // Ties the buffer to the fence value of this recording, since the GPU writes to it when the
    // recording executes.
    buffer->SetLastUse(recorder->GetFenceValue());
    LeaveTransfer(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    return buffer;
}

// Fills mips 1 and up by halving blits, each level read from the one above it. An image with 4
// mips gets three blits: 0 to 1, 1 to 2, 2 to 3. Mip 0 must already hold its final contents. A
// negative layer processes all layers together, and an image with a single mip records nothing.
void GenerateMips(VKCommandRecorder* recorder, VKImage* image, int32_t layer)
{
    if (image->mipCount < 2)
        return;
    LayoutGuard guard;
    // The whole image sits in GENERAL because it is source and destination of the same blit, and
    // that layout is valid for both. It also spares a layout change per level, leaving only a
    // memory dependency between blits.
    guard.Begin(recorder, image, VK_IMAGE_LAYOUT_GENERAL);
    const VkExtent3D full = ImageExtent(*image);
    for (uint32_t mip = 1; mip < image->mipCount; ++mip)
    {
        const VkExtent3D from = ComputeMipExtent(full, image->format, mip - 1);
        const VkExtent3D to = ComputeMipExtent(full, image->format, mip);
        VkImageBlit region = {};
        region.srcSubresource = Layers(*image, mip - 1, layer);
        // Corner 0 stays at the origin from the zero initialisation, so each box covers its full
        // level.
        region.srcOffsets[1] = Corner({0, 0, 0}, from);
        region.dstSubresource = Layers(*image, mip, layer);
        region.dstOffsets[1] = Corner({0, 0, 0}, to);
        recorder->BlitImage(image->image, VK_IMAGE_LAYOUT_GENERAL, image->image, VK_IMAGE_LAYOUT_GENERAL, 1, &region, VK_FILTER_LINEAR);
        // Mip m is written before it is read as the next source.
        image->TransferDependency(recorder, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    }
    guard.End();
}

namespace
{
    // Every mip of the source onto the destination, copied or blitted.
    void TransferWholeImage(VKCommandRecorder* recorder, VKImage* source, VKImage* destination, bool blit)
    {
        // A destination with fewer levels takes the ones it has.
        const uint32_t mips = source->mipCount < destination->mipCount ? source->mipCount : destination->mipCount;
        // The source's size drives both sides, so every level taken from it has to fit inside the
        // same level of the destination.
        const VkExtent3D full = ImageExtent(*source);
        // Only one of the two arrays is filled, depending on blit. Gathering a region per mip lets
        // a single command, with one barrier pair around it, transfer all levels.
        dynamic_array<VkImageCopy> copies(kMemTempAlloc);
        dynamic_array<VkImageBlit> blits(kMemTempAlloc);
        for (uint32_t mip = 0; mip < mips; ++mip)
        {
            // Each side uses its own aspect and layer count, so the two images need matching layer
            // counts for the regions to be valid.
            const VkImageSubresourceLayers from = {source->aspectMask, mip, 0, source->layerCount};
            const VkImageSubresourceLayers to = {destination->aspectMask, mip, 0, destination->layerCount};
            const VkExtent3D extent = ComputeMipExtent(full, source->format, mip);
            if (blit)
            {
                VkImageBlit region = {};
                region.srcSubresource = from;
                region.srcOffsets[1] = Corner({0, 0, 0}, extent);
                region.dstSubresource = to;
                // Equal corners on both sides keep the blit at one-to-one scale; it is there to
                // convert the format, not to resize.
                region.dstOffsets[1] = region.srcOffsets[1];
                blits.push_back(region);
            }
            else
            {
                VkImageCopy region = {};
                region.srcSubresource = from;
                region.dstSubresource = to;
                region.extent = extent;
                copies.push_back(region);
            }
        }
        LayoutGuard sourceGuard;
        LayoutGuard destinationGuard;
        sourceGuard.Begin(recorder, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        destinationGuard.Begin(recorder, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        if (blit)
            recorder->BlitImage(source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                uint32_t(blits.size()), blits.data(), VK_FILTER_NEAREST);
        else
            recorder->CopyImage(source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                uint32_t(copies.size()), copies.data());
        destinationGuard.End();
        sourceGuard.End();
    }
}

void CopyWholeImage(VKCommandRecorder* recorder, VKImage* source, VKImage* destination)
{
    TransferWholeImage(recorder, source, destination, false);
}

// Whole-image counterpart of CopyImageRegionConverting: a plain copy for equal formats, a nearest
// blit for convertible ones. On false nothing has been recorded and the destination is unchanged.
bool CopyWholeImageConverting(VKCommandRecorder* recorder, VKImage* source, VKImage* destination)
{
    if (source->format == destination->format)
    {
        CopyWholeImage(recorder, source, destination);
        return true;
    }
    if (!CanConvert(*source, *destination))
        return false;
    TransferWholeImage(recorder, source, destination, true);
    return true;
}
