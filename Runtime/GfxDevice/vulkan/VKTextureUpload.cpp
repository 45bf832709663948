// Texture creation and upload: format choice, CPU conversion into one staging buffer, one
// buffer-to-image copy per upload, render-texture images, reformatted copies and sub-image uploads.
#include "Runtime/GfxDevice/vulkan/VKTextureUpload.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/ImageDecompression.h"
#include "Runtime/Images/ImagePixelAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Turns engine pixels into Vulkan images, and also makes render-texture images, reinterpreted
// copies and rectangle updates. CreateTextureImage settles the format, makes the image and its
// views, then walks the layer and mip chain twice: the first pass adds up sizes, the second fills
// the staging memory and builds the copy regions. DescribeMip feeds both passes, so source and
// staging offsets must advance the same way in each. CreateTextureImage and UploadSubImage share
// the staging order: write, flush, record the copy, stamp the buffer with the recorder's fence
// value, release it. Commands are recorded here, not submitted.
bool TextureFormatHasSRGBVariant(int32_t textureFormat)
{
    switch (textureFormat)
    {
        case 1: case 9: case 15: case 16: case 17: case 18: case 19: case 20: case 23: case 24:
        case 41: case 42: case 43: case 44:
            return false;
        default:
            return true;
    }
}

// The ranges are inclusive. Codes in the gaps, such as 13 or 37 to 40, go to the blitter instead.
// Being in a range does not promise a decoder: DecompressSlice handles a refusal itself.
static bool IsDecompressedSource(int32_t textureFormat)
{
    return (textureFormat >= 10 && textureFormat <= 12) || (textureFormat >= 24 && textureFormat <= 36) ||
        (textureFormat >= 41 && textureFormat <= 59) || textureFormat == 64 || textureFormat == 65;
}

VKTextureConversion ChooseTextureConversion(int32_t sourceFormat, int32_t chosenFormat)
{
    // Equality is tested first, so a compressed format the device can sample keeps its blocks: 10
    // to 10 is a plain copy, while 10 to 4 is decompressed.
    if (sourceFormat == chosenFormat)
        return kVKTextureCopy;
    return IsDecompressedSource(sourceFormat) ? kVKTextureDecompress : kVKTextureBlit;
}

// Vulkan wants a copy's buffer offset at a multiple of the texel block size, and in some cases of
// 4; a common multiple meets both. Three-byte texels give 12 and eight-byte blocks give 8.
uint32_t StagingAlignment(VkFormat format)
{
    uint32_t a = GetBytesPerBlock(format);
    // A block size of 0 would make the result 0, and AlignUp would then divide by zero.
    if (a == 0)
        a = 1;
    uint32_t b = 4;
    const uint32_t product = a * b;
    // Euclid's algorithm leaves the greatest common divisor in a. For a block of 3 bytes the pair
    // (a, b) goes (3, 4), (4, 3), (3, 1), (1, 0), so the result is 12 / 1 = 12.
    while (b != 0)
    {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return product / a;
}

static uint64_t AlignUp(uint64_t value, uint32_t alignment)
{
    // Division rather than a bit mask, because alignments such as 12 are not powers of two: 100
    // becomes 111 / 12 * 12 = 108. The alignment must not be 0.
    return (value + alignment - 1) / alignment * alignment;
}

static TextureFormat AsTextureFormat(int32_t code)
{
    return static_cast<TextureFormat>(code);
}

namespace
{
// One mip of one layer as CreateTextureImage walks the chain.
struct MipStep
{
    // Size of the copy region in texels, raised to at least one block of the Vulkan format, so it
    // can exceed the mip's own size.
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    // Both byte sizes cover all depth slices of the mip. Either is 0 when MipSliceBytes got no
    // usable size.
    uint64_t sourceSize;
    uint64_t destinationSize;
};

// One 2D image of the mip in the engine format (0 for a size beyond 32 bits).
uint64_t MipSliceBytes(VkExtent3D extent, int32_t format, uint32_t mip)
{
    // Takes the size of mip 0 and the mip index, not the size of the mip itself. The result is
    // signed, so zero and negative values are folded into 0, which CreateTextureImage treats as a
    // refusal.
    const int32_t bytes =
        ComputeMipLevelByteSize(int32_t(extent.width), int32_t(extent.height), AsTextureFormat(format), int32_t(mip));
    return bytes > 0 ? uint64_t(bytes) : 0;
}

// Sizes one mip in both formats. The extents follow the block of the Vulkan format, while the byte
// counts come from the engine's size rules for the source and the chosen format.
MipStep DescribeMip(VkExtent3D extent, VkFormat vkFormat, int32_t sourceFormat, int32_t chosenFormat, uint32_t mip)
{
    const VkExtent2D block = GetBlockExtent(vkFormat);
    MipStep step;
    // An 8 texel wide BC1 chain gives 8, 4, 4, 4: the last two mips are 2 and 1 texels wide but
    // still occupy a whole block. The inner max covers a block extent of 0.
    step.width = std::max(extent.width >> mip, std::max(block.width, 1u));
    step.height = std::max(extent.height >> mip, std::max(block.height, 1u));
    step.depth = std::max(extent.depth >> mip, 1u);
    // Depth halves with each mip, so a 3D texture of depth 4 has 4 slices in mip 0 and 2 in mip 1.
    step.sourceSize = MipSliceBytes(extent, sourceFormat, mip) * step.depth;
    step.destinationSize = MipSliceBytes(extent, chosenFormat, mip) * step.depth;
    return step;
}

// Pixels an image buffer can describe; anything else cannot go through the blitter.
bool Blittable(int32_t format)
{
    return IsImageBufferFormat(AsTextureFormat(format));
}

// Both sides have the same pixel size and differ in format and row pitch, each pitch being the one
// the engine computes for that format. Callers check both formats with Blittable first.
void BlitSlice(const uint8_t* source, int32_t sourceFormat, uint8_t* destination, int32_t destinationFormat, uint32_t width,
    uint32_t height)
{
    ImageBuffer from;
    // The cast is there because InitWithData takes a mutable pointer; this buffer serves solely as
    // the origin of the blit.
    from.InitWithData(int32_t(width), int32_t(height), GetTextureFormatRowBytes(int32_t(width), AsTextureFormat(sourceFormat)),
        AsTextureFormat(sourceFormat), const_cast<uint8_t*>(source));
    ImageBuffer to;
    to.InitWithData(int32_t(width), int32_t(height), GetTextureFormatRowBytes(int32_t(width), AsTextureFormat(destinationFormat)),
        AsTextureFormat(destinationFormat), destination);
    to.BlitFrom(from, 0);
}

// Decodes whole blocks into a temporary image and takes its top-left width x height pixels in the
// chosen format; a format without a decoder leaves the slice black.
void DecompressSlice(const uint8_t* source, int32_t sourceFormat, uint32_t sourceWidth, uint32_t sourceHeight, uint8_t* destination,
    int32_t destinationFormat, uint32_t width, uint32_t height, uint64_t destinationSize)
{
    DecodedImageRegion region;
    if (!DecompressImageRegion(region, source, int32_t(sourceWidth), int32_t(sourceHeight), AsTextureFormat(sourceFormat), 0, 0,
            int32_t(sourceWidth), int32_t(sourceHeight)))
    {
        // Staging memory starts with undefined contents, so a slice that cannot be decoded is
        // cleared before the copy command reads it.
        std::memset(destination, 0, size_t(destinationSize));
        return;
    }
    // The decoder delivers four channels, either as floats (4 x 4 = 16 bytes a pixel) or as bytes
    // (4 bytes a pixel).
    const int32_t decodedFormat = region.isFloat ? int32_t(TextureFormat::kRGBAFloat) : int32_t(TextureFormat::kRGBA32);
    const uint32_t pixelBytes = region.isFloat ? 16 : 4;
    // The target can be larger than the source mip when the chosen format has blocks, so the
    // smaller size bounds what is taken from the decoded image.
    const uint32_t copyWidth = std::min(width, sourceWidth);
    const uint32_t copyHeight = std::min(height, sourceHeight);
    // When the decoded layout is already the chosen one, rows are copied without the blitter. They
    // go one at a time because the two pitches can differ: for a 2 pixel wide mip with rowPixels
    // 4, row 1 is read at byte 16 and written at byte 8.
    if (decodedFormat == destinationFormat)
    {
        const size_t rowBytes = size_t(width) * pixelBytes;
        // Clears first, so pixels beyond copyWidth and copyHeight end up zero.
        std::memset(destination, 0, size_t(destinationSize));
        for (uint32_t y = 0; y < copyHeight; ++y)
            std::memcpy(destination + y * rowBytes, region.pixels + size_t(y) * size_t(region.rowPixels) * pixelBytes,
                size_t(copyWidth) * pixelBytes);
    }
    else if (Blittable(destinationFormat))
    {
        ImageBuffer from;
        // The pitch is the decoder's own row length, not copyWidth, since decoded rows can run
        // past the visible pixels.
        from.InitWithData(int32_t(copyWidth), int32_t(copyHeight), region.rowPixels * int32_t(pixelBytes), AsTextureFormat(decodedFormat),
            region.pixels);
        ImageBuffer to;
        to.InitWithData(int32_t(width), int32_t(height), GetTextureFormatRowBytes(int32_t(width), AsTextureFormat(destinationFormat)),
            AsTextureFormat(destinationFormat), destination);
        to.BlitFrom(from, 0);
    }
    else
        std::memset(destination, 0, size_t(destinationSize));
    // The paths that got past a successful decode meet here, so a new early return above must free
    // the pixels too.
    KAVRI_FREE(kMemTempAlloc, region.pixels);
}

VkBufferImageCopy MakeRegion(uint64_t offset, VkImageAspectFlags aspect, uint32_t mip, uint32_t layer, VkOffset3D imageOffset,
    VkExtent3D extent)
{
    VkBufferImageCopy region = {};
    region.bufferOffset = offset;
    // A row length and image height of 0 tell Vulkan that the buffer is tightly packed to the
    // region's extent. Rows with padding between them would be read as skewed pixels.
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    // One layer per region, which lets each layer of a mip have its own buffer offset.
    region.imageSubresource = {aspect, mip, layer, 1};
    region.imageOffset = imageOffset;
    region.imageExtent = extent;
    return region;
}

// Host-visible staging with a mapping; null when none could be made.
VKBufferResource* CreateStaging(VKBufferManager* bufferManager, uint64_t size)
{
    if (bufferManager == nullptr)
        return nullptr;
    VKBufferResource* staging =
        bufferManager->CreateBufferResource(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (staging != nullptr && staging->GetMappedPointer() == nullptr)
    {
        // Nothing recorded refers to this buffer yet, so it can be destroyed at once instead of
        // waiting on a fence value.
        VKResource::DestroyResourceNow(staging);
        return nullptr;
    }
    return staging;
}

// Must run after the last CPU write: in memory that is not host-coherent, the device is not
// guaranteed to see mapped writes until they are flushed.
void FlushStaging(VkDevice device, VKBufferResource* staging)
{
    if (!staging->IsHostCoherent())
        FlushMappedRange(device, &staging->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
}
}

VKImage* CreateTextureImage(const VKTextureUploadContext& context, VKCommandRecorder* recorder, int32_t dimension,
    const VKTextureSourceData& source, VkExtent3D extent, int32_t textureFormat, bool sRGB, uint32_t mipCount,
    VkImageUsageFlags usage, uint32_t samples)
{
    if (!TextureFormatHasSRGBVariant(textureFormat))
        sRGB = false;
    // Vulkan lets a transient attachment image carry attachment usages alone, so the transfer and
    // sampled bits are added just to the others.
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // An attachment view must use the identity swizzle, so formats that depend on reordering
    // channels in the view are ruled out for attachments.
    const bool allowSwizzled = (usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT)) == 0;
    const int32_t chosen =
        FindSupportedTextureFormat(textureFormat, sRGB, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, allowSwizzled);
    const VulkanFormatAndSwizzle vkFormat = chosen != 0 ? GetVkFormatAndSwizzle(chosen, sRGB) : VulkanFormatAndSwizzle{};
    if (chosen == 0 || vkFormat.format == VK_FORMAT_UNDEFINED)
    {
        PrintConsole("Warning: Unsupported format %d %d, will likely crash!\n", textureFormat, int(sRGB));
        return nullptr;
    }
    // Zero counts as one, for mips here and for layers below. The loops and the region count need
    // at least one of each.
    if (mipCount == 0)
        mipCount = 1;
    const uint32_t layerCount = source.layerCount != 0 ? source.layerCount : 1;
    // The image exists before the pixel data is checked, so each failure from here on has to
    // release it.
    VKImage* image = CreateImage(context.image, dimension, layerCount, extent, vkFormat.format, mipCount, usage, samples, false,
        VK_FORMAT_UNDEFINED);
    if (image == nullptr)
        return nullptr;
    image->CreateViews(context.image.device, vkFormat.swizzle.r, vkFormat.swizzle.g, vkFormat.swizzle.b, vkFormat.swizzle.a,
        VK_FORMAT_UNDEFINED);
    // Creation without pixels ends here, after the views are made and before any command is
    // recorded.
    if (source.data == nullptr)
        return image;

    const VKTextureConversion conversion = ChooseTextureConversion(textureFormat, chosen);
    const uint32_t alignment = StagingAlignment(vkFormat.format);
    uint64_t stagingSize = 0;
    uint64_t sourceNeeded = 0;
    bool sizesKnown = true;
    for (uint32_t layer = 0; layer < layerCount; ++layer)
        for (uint32_t mip = 0; mip < mipCount; ++mip)
        {
            const MipStep step = DescribeMip(extent, vkFormat.format, textureFormat, chosen, mip);
            const VkExtent3D mipExtent = ComputeMipExtent(extent, vkFormat.format, mip);
            // Aligns before adding, so there is no padding after the last mip. Two layers of 8x8
            // RGBA32 with three mips end at 256, 320, 336, 592, 656 and 672, and 672 is the buffer
            // size.
            stagingSize = AlignUp(stagingSize, alignment) +
                uint64_t(uint32_t(ComputeImageByteSize(int32_t(mipExtent.width), int32_t(mipExtent.height), AsTextureFormat(chosen)))) *
                    mipExtent.depth;
            sourceNeeded += step.sourceSize;
            // An unknown size adds 0 to sourceNeeded, which could let short data pass the length
            // check, so it is remembered and refused before that check.
            if (step.sourceSize == 0 || step.destinationSize == 0)
                sizesKnown = false;
        }
    // The pixel record says how many bytes it holds; a chain longer than that is never read.
    if (!sizesKnown)
    {
        ErrorString("Texture data size does not fit 32 bits");
        image->Release();
        return nullptr;
    }
    // The sum is 64 bits wide and so does not wrap for a long chain. Surplus source bytes are
    // accepted and ignored.
    if (sourceNeeded > source.dataSize)
    {
        char message[160];
        snprintf(message, sizeof(message), "Texture data is too short for its size and format (%u bytes, %llu needed)", source.dataSize,
            static_cast<unsigned long long>(sourceNeeded));
        ErrorString(message);
        image->Release();
        return nullptr;
    }
    VKBufferResource* staging = CreateStaging(context.bufferManager, stagingSize);
    if (staging == nullptr)
    {
        ErrorString("Could not create the staging buffer of a texture upload");
        image->Release();
        return nullptr;
    }
    if (conversion == kVKTextureDecompress)
        PrintDecompressionWarning(AsTextureFormat(textureFormat));

    uint8_t* const mapped = static_cast<uint8_t*>(staging->GetMappedPointer());
    const uint32_t regionCount = layerCount * mipCount;
    // One region per layer and mip, kept until the copy command has been recorded.
    VkBufferImageCopy* regions =
        static_cast<VkBufferImageCopy*>(KAVRI_MALLOC(kMemTempAlloc, sizeof(VkBufferImageCopy) * regionCount));
    uint64_t destinationOffset = 0;
    uint64_t sourceOffset = 0;
    for (uint32_t layer = 0; layer < layerCount; ++layer)
        for (uint32_t mip = 0; mip < mipCount; ++mip)
        {
            const MipStep step = DescribeMip(extent, vkFormat.format, textureFormat, chosen, mip);
            regions[layer * mipCount + mip] = MakeRegion(destinationOffset, VK_IMAGE_ASPECT_COLOR_BIT, mip, layer, VkOffset3D{0, 0, 0},
                VkExtent3D{step.width, step.height, step.depth});
            const uint8_t* from = source.data + sourceOffset;
            uint8_t* to = mapped + destinationOffset;
            // Equal formats have equal slice sizes, so all depth slices of the mip move in one
            // block. The smaller size keeps the copy inside both buffers.
            if (conversion == kVKTextureCopy)
                std::memcpy(to, from, size_t(std::min(step.sourceSize, step.destinationSize)));
            else
            {
                // DescribeMip multiplied one slice by the depth, so this division is exact.
                const uint64_t sourceSlice = step.sourceSize / step.depth;
                const uint64_t destinationSlice = step.destinationSize / step.depth;
                // The decoder gets the mip's real size, at least 1, not the size raised to the
                // chosen format's block.
                const uint32_t sourceWidth = std::max(extent.width >> mip, 1u);
                const uint32_t sourceHeight = std::max(extent.height >> mip, 1u);
                for (uint32_t slice = 0; slice < step.depth; ++slice)
                {
                    const uint8_t* sliceFrom = from + slice * sourceSlice;
                    uint8_t* sliceTo = to + slice * destinationSlice;
                    if (conversion == kVKTextureDecompress)
                        DecompressSlice(sliceFrom, textureFormat, sourceWidth, sourceHeight, sliceTo, chosen, step.width, step.height,
                            destinationSlice);
                    else if (Blittable(textureFormat) && Blittable(chosen))
                        BlitSlice(sliceFrom, textureFormat, sliceTo, chosen, step.width, step.height);
                    else
                        std::memset(sliceTo, 0, size_t(destinationSlice));
                }
            }
            // The source chain has no padding between mips, while the staging offset is rounded up
            // for the next region. The two offsets therefore drift apart for formats with padding.
            sourceOffset += step.sourceSize;
            destinationOffset = AlignUp(destinationOffset + step.destinationSize, alignment);
        }
    FlushStaging(context.image.device, staging);

    // The image has to be a transfer destination during the copy and readable by shaders after it,
    // so the copy sits between the two transitions. Old contents do not matter: the regions cover
    // each mip of each layer.
    image->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    recorder->CopyBufferToImage(staging->GetBuffer(), image->image, image->layout, regionCount, regions);
    image->Transition(recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
        VK_PIPELINE_STAGE_VERTEX_SHADER_BIT);
    // The copy runs after this function returns, so the staging buffer is stamped with the fence
    // value before its reference is given up.
    staging->SetLastUse(recorder->GetFenceValue());
    image->SetLastUse(recorder->GetFenceValue());
    staging->Release();
    KAVRI_FREE(kMemTempAlloc, regions);
    return image;
}

VKImage* CreateRenderTextureImage(const VKTextureUploadContext& context, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
    int32_t renderTextureFormat, bool sRGB, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples)
{
    // Transient images stay without transfer usage, as in CreateTextureImage. Both kinds can serve
    // as colour and input attachments.
    usage |= (usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) != 0
        ? VkImageUsageFlags(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT)
        : VkImageUsageFlags(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
              VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT);
    const VkFormat format = GetRenderTextureVkFormat(renderTextureFormat, sRGB);
    VkFormat imageFormat = format;
    VkFormat storageFormat = format;
    // Storage views cannot be sRGB: the image is linear and only its main views read it as sRGB.
    if ((usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0 && sRGB)
    {
        imageFormat = GetRenderTextureVkFormat(renderTextureFormat, false);
        storageFormat = imageFormat;
    }
    // The requested format goes along as the view format. It differs from the image format just
    // for sRGB with storage, where the image must allow views in a second format.
    VKImage* image = CreateImage(context.image, dimension, layerCount != 0 ? layerCount : 1, extent, imageFormat, mipCount != 0 ? mipCount : 1,
        usage, samples, false, format);
    if (image != nullptr)
        image->CreateViews(context.image.device, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
            VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, storageFormat);
    return image;
}

// Copies texel bits without converting them, so both formats need the same block size. The new
// image takes over the source's usage, which must already hold both transfer bits, and it has one
// sample, so the source must be single-sampled too.
VKImage* CreateReformattedCopy(const VKTextureUploadContext& context, VKCommandRecorder* recorder, VKImage* source, int32_t dimension,
    int32_t textureFormat, bool sRGB)
{
    if (source == nullptr)
        return nullptr;
    const VulkanFormatAndSwizzle vkFormat = GetVkFormatAndSwizzle(textureFormat, sRGB);
    if (vkFormat.format == VK_FORMAT_UNDEFINED)
        return nullptr;
    const VkExtent3D extent = {source->width, source->height, source->depth};
    VKImage* copy = CreateImage(context.image, dimension, source->layerCount, extent, vkFormat.format, source->mipCount, source->usage, 1,
        false, VK_FORMAT_UNDEFINED);
    if (copy == nullptr)
        return nullptr;
    copy->CreateViews(context.image.device, vkFormat.swizzle.r, vkFormat.swizzle.g, vkFormat.swizzle.b, vkFormat.swizzle.a,
        VK_FORMAT_UNDEFINED);
    LayoutGuard guard;
    // The guard moves the source to the copy layout and puts its former layout back at End, which
    // has to come after the copy is recorded.
    guard.Begin(recorder, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    copy->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkFormat unswizzled = GetUnswizzledVkFormat(textureFormat, false);
    VkImageCopy* regions = static_cast<VkImageCopy*>(KAVRI_MALLOC(kMemTempAlloc, sizeof(VkImageCopy) * source->mipCount));
    for (uint32_t mip = 0; mip < source->mipCount; ++mip)
    {
        VkImageCopy& region = regions[mip];
        region = {};
        // One region spans all layers of a mip, so three layers with three mips need three
        // regions, not nine.
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, source->layerCount};
        region.dstSubresource = region.srcSubresource;
        region.extent = ComputeMipExtent(extent, unswizzled, mip);
    }
    recorder->CopyImage(source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, copy->image, copy->layout, source->mipCount, regions);
    // The copy stays a transfer destination: the next writer (a sub-image upload) waits for it. A
    // barrier to the top of the pipe cannot name the transfer write it has to wait for.
    copy->TransferDependency(recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
        VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
    KAVRI_FREE(kMemTempAlloc, regions);
    guard.End();
    return copy;
}

bool UploadSubImage(const VKTextureUploadContext& context, VKCommandRecorder* recorder, VKImage* image, const VKSubImageData& data,
    uint32_t mip, VkOffset2D offset, VkExtent3D extent)
{
    // Widened before multiplying, so large row sizes and counts do not wrap at 32 bits.
    const uint64_t size = uint64_t(data.rowBytes) * data.rows;
    if (image == nullptr || data.data == nullptr || size == 0)
        return false;
    // The copy reads the extent in the image's format from the staging buffer: never past its end.
    const uint64_t needed = ComputeRegionByteSize(image->format, extent);
    if (size < needed)
    {
        char message[160];
        snprintf(message, sizeof(message), "Texture region data is too short for the image's format (%llu bytes, %llu needed)",
            static_cast<unsigned long long>(size), static_cast<unsigned long long>(needed));
        ErrorString(message);
        return false;
    }
    // Sized for all the given bytes, not just the needed ones, because the memcpy below writes all
    // of them.
    VKBufferResource* staging = CreateStaging(context.bufferManager, size);
    if (staging == nullptr)
        return false;
    std::memcpy(staging->GetMappedPointer(), data.data, size_t(size));
    FlushStaging(context.image.device, staging);
    // Writes into layer 0 at depth 0. The aspect is taken from the image rather than assumed to be
    // colour.
    const VkBufferImageCopy region = MakeRegion(0, image->aspectMask, mip, 0, VkOffset3D{offset.x, offset.y, 0}, extent);
    LayoutGuard guard;
    guard.Begin(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    recorder->CopyBufferToImage(staging->GetBuffer(), image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    staging->SetLastUse(recorder->GetFenceValue());
    staging->Release();
    guard.End();
    return true;
}
