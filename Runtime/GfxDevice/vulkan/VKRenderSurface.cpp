// Texture records and render surfaces: image replacement on upload and render-texture creation,
// sampler refresh, surface images by kind, and the attachment views the framebuffer cache takes.
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cstring>

// Gives textures and render surfaces their Vulkan images and hands those images out for sampling,
// storage, drawing and resolving. A texture record owns one image and swaps it as a whole,
// stamping the outgoing one with the recording fence before letting it go. A surface draws into
// its own image if it has one, else into a swap-chain image, else into the image of its texture
// record, and the lookups further down test in that order. Creation has to come before the
// attachment calls, which move images to attachment layouts and report layout and access mask for
// the pass. Copied surfaces share their images through a holder count, and the last holder to
// release frees them.
static constexpr VkPipelineStageFlags kAllGraphics = VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
// Depth and stencil are read and written in either the early or the late test stage, depending on
// the shader, so a barrier for a depth attachment has to name both.
static constexpr VkPipelineStageFlags kFragmentTests =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;

// Starts with the manager's default sampler and copies its key, so a RefreshSampler before
// SetTextureParams compares equal and keeps that sampler unless the image's format forces a
// change. A format code of -1 means there is no uploaded format, which makes UpdateSubImage
// refuse.
VKTexture::VKTexture(VKTextureManager* textureManager)
    : manager(textureManager), sampler(textureManager->GetDefaultSampler()), samplerKey(), image(nullptr), formatCode(-1),
      formatFlags(0)
{
    if (sampler != nullptr)
        samplerKey = sampler->key;
}

VKTexture::~VKTexture()
{
    Release();
}

void VKTexture::Release()
{
    formatCode = -1;
    formatFlags = 0;
    ReplaceImage(nullptr);
}

// Takes over newImage without adding a reference and drops the reference on the old image.
// newImage must not be the image already held, since that one is released before the pointer is
// stored. Null just empties the record.
void VKTexture::ReplaceImage(VKImage* newImage)
{
    if (image != nullptr)
    {
        // The stamp holds only the uses that stamped it (a recording made under an older fence
        // value leaves it behind); commands recorded but not yet submitted may name the image too.
        const uint64_t recording = manager->GetRecordingFence();
        // Raises the stamp and leaves a later one alone: with recording fence 9, an image last
        // used at 7 becomes 9, while one stamped 9 stays as it is.
        if (image->GetLastUse() < recording)
            image->SetLastUse(recording);
        image->Release();
    }
    image = newImage;
}

// Lets the old image go before the new one is made, so a failed upload leaves the texture empty
// rather than showing old contents. Callers that need values from the old image have to read them
// first, as UpdateSubImage does.
bool VKTexture::UploadTexture(VKCommandRecorder* recorder, const VKTextureSourceData& source, int32_t dimension, VkExtent3D extent,
    int32_t textureFormat, uint32_t textureFormatFlags, uint32_t mipCount)
{
    ReplaceImage(nullptr);
    VKImage* created = manager->CreateTextureImage(recorder, dimension, source, extent, textureFormat, textureFormatFlags != 0, mipCount,
        0, 1);
    ReplaceImage(created);
    // Without an image there is nothing a later sub-image update could write into.
    formatCode = created != nullptr ? textureFormat : -1;
    formatFlags = created != nullptr ? textureFormatFlags : 0;
    // Runs after the image is in place, because the sampler choice depends on the format of the
    // current image.
    RefreshSampler();
    return created != nullptr;
}

// Makes an image for drawing and sampling. The format code stays at -1 even on success, so
// UpdateSubImage turns down render textures; their contents come from passes and clears.
bool VKTexture::CreateRenderTextureImage(VKCommandRecorder* recorder, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
    int32_t renderTextureFormat, bool sRGB, uint32_t mipCount, bool randomWrite, uint32_t samples)
{
    formatCode = -1;
    formatFlags = 0;
    ReplaceImage(nullptr);
    // Storage usage is added just for random write, since a format may support sampling and
    // drawing but not storage access. Transfer destination lets CreateColor clear the new image.
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
        (randomWrite ? VkImageUsageFlags(VK_IMAGE_USAGE_STORAGE_BIT) : 0u);
    VKImage* created =
        manager->CreateRenderTextureImage(dimension, layerCount, extent, renderTextureFormat, sRGB, mipCount, usage, samples);
    ReplaceImage(created);
    // A new Vulkan image starts in an undefined or preinitialized layout, which shaders may not
    // read, so it is moved to the sampled layout before a bind can meet it.
    if (created != nullptr)
        created->Transition(recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kAllGraphics, kAllGraphics);
    RefreshSampler();
    return created != nullptr;
}

// Depth counterpart of CreateRenderTextureImage, again leaving the format code at -1. A mip count
// of 0 is taken as 1, because Vulkan rejects an image without mips. Without the sampled flag the
// image gets no sampled usage and rests in the attachment layout instead.
bool VKTexture::CreateDepthTextureImage(VKCommandRecorder* recorder, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
    int32_t depthKind, bool sampled, uint32_t mipCount, uint32_t samples)
{
    formatCode = -1;
    formatFlags = 0;
    ReplaceImage(nullptr);
    VKImage* created = CreateDepthImage(manager->GetImageCreationContext(), dimension, layerCount, extent, depthKind,
        mipCount != 0 ? mipCount : 1, sampled ? VkImageUsageFlags(VK_IMAGE_USAGE_SAMPLED_BIT) : 0u, samples);
    ReplaceImage(created);
    // A sampled depth texture rests where the shaders read it, as colour render textures do: each
    // pass drawing into it moves it to the attachment layout and back when the pass ends, so binding
    // it for a draw never needs a barrier inside another pass.
    if (created != nullptr)
        created->Transition(recorder, sampled ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
            kAllGraphics, kAllGraphics);
    RefreshSampler();
    return created != nullptr;
}

// Writes a region of one mip in one of three ways: straight into an idle image, through a full
// re-upload when a busy image is wholly replaced, or into a copy when a busy image is partly
// changed. Returns false for a texture without an image or an uploaded format.
bool VKTexture::UpdateSubImage(VKCommandRecorder* recorder, const VKSubImageData& data, int32_t dimension, uint32_t mip,
    VkOffset2D offset, VkExtent3D extent)
{
    if (image == nullptr || formatCode < 0)
        return false;
    if (image->IsInUse())
    {
        // The shortcut needs a single mip, because the re-upload makes an image with one mip and
        // would lose the others. A 256x256 update at offset 0,0 of a 256x256 one-mip image
        // qualifies; the same update at offset 0,1, or with two mips, goes through the copy.
        const bool whole = image->mipCount == 1 && mip == 0 && offset.x == 0 && offset.y == 0 && extent.width == image->width &&
            extent.height == image->height;
        if (whole)
        {
            // The size is bytes per row times rows: 1024 bytes and 256 rows give 262144. The layer
            // count is read here because UploadTexture lets go of the current image before it
            // creates the next.
            const VKTextureSourceData source = {data.data, data.rowBytes * data.rows, image->layerCount};
            return UploadTexture(recorder, source, dimension, extent, formatCode, formatFlags, 1);
        }
        VKImage* copy = manager->CreateReformattedCopy(recorder, image, dimension, formatCode, formatFlags != 0);
        // Writing into the image the GPU still reads would change pending draws: keep it as it is.
        if (copy == nullptr)
            return false;
        // From here on the write lands in the copy, while pending draws keep the old image, which
        // ReplaceImage stamps before releasing.
        ReplaceImage(copy);
    }
    const bool written = manager->UploadSubImage(recorder, image, data, mip, offset, extent);
    image->Transition(recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
        VK_PIPELINE_STAGE_VERTEX_SHADER_BIT);
    // The copy may have replaced the image, so the sampler is checked against the one now held.
    RefreshSampler();
    return written;
}

// Stores the requested key unchanged and leaves it to RefreshSampler to fit it to the image, so
// settings may be given before an image exists.
void VKTexture::SetTextureParams(const SamplerSettings& settings)
{
    samplerKey = PackSamplerKey(settings);
    RefreshSampler();
}

// Picks the sampler for the requested key and the current image. The adjustment is made on a local
// copy, so samplerKey keeps the request and filtering comes back once an image whose format
// supports it is put in place.
void VKTexture::RefreshSampler()
{
    SamplerKey key = samplerKey;
    // Bits 0-1 hold the filter and bits 2-3 the shadow field. For 0x16 the filter is 2 and the
    // shadow field is 1; if the format lacks linear filtering, clearing the low two bits gives
    // 0x14 and the rest of the key is untouched.
    const uint8_t filter = key.filterAndWrap & 3;
    const uint8_t shadow = (key.filterAndWrap >> 2) & 3;
    if (image != nullptr && filter != 0 && shadow != 0 &&
        !HasFormatFeatures(image->format, image->tiling, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
        key.filterAndWrap = uint8_t(key.filterAndWrap & ~3u);
    // Asks the manager for a sampler just when the key differs from that of the sampler held, so
    // repeated refreshes with unchanged settings skip the lookup.
    if (sampler == nullptr || std::memcmp(&key, &sampler->key, sizeof(key)) != 0)
        sampler = manager->GetSampler(key);
}

// Stamps the image with the recorder's fence value, which marks it as used by the commands being
// recorded. Code that records a use should fetch the image here instead of reading the field; null
// comes back when there is no image.
VKImage* VKTexture::GetImageForUse(VKCommandRecorder* recorder)
{
    if (image != nullptr)
        image->SetLastUse(recorder->GetFenceValue());
    return image;
}

// Without an image the descriptor info is zeroed, so a caller has to be ready for null handles. A
// missing sampler is passed on as handle 0.
VkDescriptorImageInfo VKTexture::BindSampled(VKCommandRecorder* recorder, VkPipelineStageFlags dstStages)
{
    if (image == nullptr)
        return VkDescriptorImageInfo{};
    return image->BindSampled(sampler, recorder, dstStages, sampler != nullptr ? sampler->sampler : 0);
}

VkDescriptorImageInfo VKTexture::BindStorage(VKCommandRecorder* recorder, VkPipelineStageFlags dstStages)
{
    if (image == nullptr)
        return VkDescriptorImageInfo{};
    return image->BindStorage(recorder, dstStages);
}

void VKTexture::SetName(const char* name)
{
    if (image != nullptr)
        image->SetName(name);
}

// Rounds up to a power of two between 1 and 64, the range of Vulkan's sample count bits: 5 gives
// 8, 100 gives 64, and 0 or a negative count gives 1.
uint32_t RoundSampleCount(int32_t samples)
{
    uint32_t count = 1;
    // Both sides are widened to signed 64 bits. Comparing the unsigned count with a negative int
    // directly would turn -1 into 4294967295 and run the loop up to 64.
    while (count < 64 && int64_t(count) < int64_t(samples))
        count *= 2;
    return count;
}

// The count the surface's images are made with; the surface records it, so its passes and
// resolves agree with its images.
static uint32_t ServedSampleCount(int32_t& samples)
{
    const uint32_t served = VulkanSurfaceSampleCount(samples);
    if (served > 1)
        samples = int32_t(served);
    return served;
}

// Turns the surface's size and dimension into Vulkan's extent and layer count. Sizes below 1
// become 1, as Vulkan refuses zero extents. The surface's depth means slices for 3D, layers for a
// 2D array and cubes for a cube array, so a cube array of depth 3 has 18 layers; other kinds
// ignore it.
VKSurfaceImageShape ComputeSurfaceImageShape(const RenderSurfaceBase& surface)
{
    VKSurfaceImageShape shape = {{uint32_t(std::max(surface.width, 1)), uint32_t(std::max(surface.height, 1)), 1}, 1, 1};
    const uint32_t depth = uint32_t(std::max(surface.depth, 1));
    switch (surface.dimension)
    {
        case kVKImageDimension3D: shape.extent.depth = depth; break;
        case kVKImageDimensionCube: shape.layerCount = 6; break;
        case kVKImageDimension2DArray: shape.layerCount = depth; break;
        case kVKImageDimensionCubeArray: shape.layerCount = 6 * depth; break;
        default: break;
    }
    // Comes after the switch because the extent's depth must be final: a 3D image counts its depth
    // towards the mip chain, whereas array layers stay out of it.
    if ((surface.flags & kVKSurfaceMipmapped) != 0)
        shape.mipCount = uint32_t(ComputeMipLevelCount(int32_t(shape.extent.width), int32_t(shape.extent.height), int32_t(shape.extent.depth)));
    return shape;
}

VKRenderSurface::VKRenderSurface() : RenderSurfaceBase(), texture(nullptr), ownImage(nullptr), swapChain(nullptr), swapChainBacked(false),
      share(nullptr)
{
    samples = 1;
    dimension = kVKImageDimension2D;
}

// Keeps a plain pointer to the chain, which this class does not delete, so the chain has to
// outlive its use here.
void VKRenderSurface::BindToSwapChain(VKSwapChain* chain)
{
    backBuffer = 1;
    swapChainBacked = true;
    swapChain = chain;
}

// The surface still counts as a back buffer and keeps its chain pointer, but lookups that test
// swapChainBacked now pass over the chain and fall through to the texture.
void VKRenderSurface::DetachFromSwapChain()
{
    backBuffer = 1;
    swapChainBacked = false;
}

void VKRenderSurface::ReleaseOwnImage()
{
    if (ownImage != nullptr)
        ownImage->Release(true);
    ownImage = nullptr;
}

static const GraphicsCapsVulkan& VulkanCaps()
{
    return GetGraphicsCaps().vulkanCaps;
}

// Builds the colour images from the size, flags, samples and textureID already set on the surface.
// Depth formats and surfaces flagged as having no image succeed without doing anything. On failure
// it returns false with whatever was made so far still attached, for ReleaseVulkanData to free.
bool VKRenderSurface::CreateColor(VKCommandRecorder* recorder, VKTextureManager* manager, int32_t renderTextureFormat)
{
    if (IsDepthRenderTextureFormat(RenderTextureFormat(renderTextureFormat)) || (flags & kVKSurfaceNoImage) != 0)
        return true;
    // A surface made again replaces what it had.
    ReleaseOwnImage();
    const VKSurfaceImageShape shape = ComputeSurfaceImageShape(*this);
    const uint32_t sampleCount = ServedSampleCount(samples);
    const bool memoryless = (flags & kVKSurfaceMemoryless) != 0;
    const bool randomWrite = (flags & kVKSurfaceRandomWrite) != 0;
    // Random write wins over sRGB, since sRGB formats generally cannot be used as storage images.
    const bool sRGB = (flags & kVKSurfaceSRGB) != 0 && !randomWrite;
    // An own image is needed in three cases: no texture id, a memoryless single-sampled surface,
    // or a multisampled surface whose texture is single-sampled. With 4 samples and a plain
    // texture, passes draw into the 4-sample own image and the texture is the resolve target; if
    // the texture itself is multisampled, it is the one drawn into.
    bool needOwnImage = textureID == 0;
    if (textureID != 0)
    {
        if (memoryless && sampleCount == 1)
        {
            // Nothing can be sampled from a memoryless surface afterwards, so the id is reserved
            // and no texture image is created for it.
            manager->ReserveTextureId(textureID);
            needOwnImage = true;
        }
        else
        {
            texture = manager->GetOrCreateTexture(textureID);
            const bool textureMultisampled = (flags & kVKSurfaceTextureMultisampled) != 0;
            if (texture == nullptr || !texture->CreateRenderTextureImage(recorder, dimension, shape.layerCount, shape.extent,
                                          renderTextureFormat, sRGB, shape.mipCount, randomWrite, textureMultisampled ? sampleCount : 1))
                return false;
            // The VR device is given the texture's image, not the multisampled own image that may
            // be made below.
            if ((flags & kVKSurfaceReportToVR) != 0)
                if (VRDeviceInterface* vr = GetVRDevice())
                    vr->OnSurfaceImageCreated(manager->GetDevice(), this, texture->image);
            needOwnImage = sampleCount > 1 && !textureMultisampled;
        }
    }
    VKImage* made = texture != nullptr ? texture->image : nullptr;
    if (needOwnImage)
    {
        VkImageUsageFlags usage = randomWrite ? VkImageUsageFlags(VK_IMAGE_USAGE_STORAGE_BIT) : 0u;
        // Transient usage is requested just where the device has lazily allocated memory;
        // elsewhere a memoryless surface gets an ordinary image.
        const bool transient = memoryless && VulkanCaps().hasLazilyAllocatedMemory;
        if (transient)
            usage |= VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
        // Multisampled images have one mip.
        ownImage = manager->CreateRenderTextureImage(dimension, shape.layerCount, shape.extent, renderTextureFormat, sRGB,
            sampleCount > 1 ? 1 : shape.mipCount, usage, sampleCount);
        if (ownImage == nullptr)
            return false;
        ownImage->Transition(recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kAllGraphics, kAllGraphics);
        // The transition just recorded already uses the image, so it is stamped at once; freeing
        // the surface before submission must not look like freeing an idle image.
        ownImage->SetLastUse(recorder->GetFenceValue());
        made = ownImage;
    }
    // Transient images cannot be transfer destinations; their contents start undefined by design.
    if (made != nullptr && (made->usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) != 0)
    {
        const uint32_t black[4] = {0, 0, 0, 0};
        ClearImageColor(recorder, made, black);
    }
    return true;
}

// Depth counterpart of CreateColor, with a single image: either the texture's, carrying the full
// sample count itself, or an own one. No separate resolve target is made. Kind 0 means no depth
// buffer and counts as success.
bool VKRenderSurface::CreateDepth(VKCommandRecorder* recorder, VKTextureManager* manager, int32_t depthKind)
{
    if ((flags & kVKSurfaceNoImage) != 0 || depthKind == 0)
        return true;
    ReleaseOwnImage();
    const VKSurfaceImageShape shape = ComputeSurfaceImageShape(*this);
    const uint32_t sampleCount = ServedSampleCount(samples);
    const bool memoryless = (flags & kVKSurfaceMemoryless) != 0;
    VKImage* made = nullptr;
    if (textureID != 0 && !memoryless)
    {
        // A depth surface with a texture id is sampled. Flag 0x8 is no exception: render textures set
        // it on the depth of a shadow map, which the receivers read through a comparing sampler.
        texture = manager->GetOrCreateTexture(textureID);
        if (texture == nullptr ||
            !texture->CreateDepthTextureImage(recorder, dimension, shape.layerCount, shape.extent, depthKind, true, 1, sampleCount))
            return false;
        made = texture->image;
    }
    else
    {
        // A memoryless depth buffer is gone once its pass ends, so there is nothing to sample and
        // the id is reserved without an image.
        if (memoryless)
            manager->ReserveTextureId(textureID);
        const VkImageUsageFlags usage = memoryless && VulkanCaps().hasLazilyAllocatedMemory
            ? VkImageUsageFlags(VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT)
            : 0u;
        ownImage = CreateDepthImage(manager->GetImageCreationContext(), dimension, shape.layerCount, shape.extent, depthKind, 1, usage,
            sampleCount);
        if (ownImage == nullptr)
            return false;
        ownImage->Transition(recorder, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, kAllGraphics, kAllGraphics);
        ownImage->SetLastUse(recorder->GetFenceValue());
        made = ownImage;
    }
    // Depth 0 is the far end of the reversed depth range.
    if ((made->usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) != 0)
        ClearImageDepthStencil(recorder, made, 0.0f, 0);
    return true;
}

// Takes its size from the chain so that depth matches the colour images it is paired with in a
// framebuffer. With a null chain the surface keeps the width and height it already had.
bool VKRenderSurface::CreateBackBufferDepth(VKCommandRecorder* recorder, VKTextureManager* manager, VKSwapChain* chain, int32_t depthKind,
    int32_t sampleCount)
{
    if (chain != nullptr)
    {
        width = int32_t(chain->GetWidth());
        height = int32_t(chain->GetHeight());
    }
    samples = sampleCount;
    return CreateDepth(recorder, manager, depthKind);
}

// Needs BindToSwapChain first, because the image is looked up through the chain; a missing chain
// or an index out of range returns false. With more than one sample, an own image modelled on the
// presented one is drawn into, and the presented image becomes the resolve target.
bool VKRenderSurface::CreateBackBufferColor(VKCommandRecorder* recorder, VKTextureManager* manager, uint32_t imageIndex, int32_t sampleCount)
{
    ReleaseOwnImage();
    samples = sampleCount;
    VKImage* presented = SwapChainImage(int32_t(imageIndex));
    if (presented == nullptr)
        return false;
    if (sampleCount > 1)
    {
        ownImage = CreateMultisampledImage(manager->GetImageCreationContext(), presented, RoundSampleCount(sampleCount), 0);
        if (ownImage == nullptr)
            return false;
        ownImage->SetLastUse(recorder->GetFenceValue());
    }
    // The swap-chain branches of the attachment views record no barrier and report the image's
    // layout as it stands, so the image is moved to the attachment layout here.
    presented->Transition(recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kAllGraphics, kAllGraphics);
    return true;
}

// Gives up the surface's images. A surface without a share owns them outright; with one, it drops
// its hold and frees them just as the last holder. The pointers are cleared either way, so a
// surface that is not the last holder cannot reach images it no longer holds.
void VKRenderSurface::ReleaseVulkanData(VKTextureManager* manager)
{
    if (share != nullptr)
    {
        VKSurfaceShare* held = share;
        share = nullptr;
        // Read before the count drops: after that, another holder may become the last one and
        // delete the share.
        const TextureID imagesID = held->textureID;
        // fetch_sub returns the value before the subtraction, so 1 means this was the last holder.
        // The acquire-release order makes what other holders did before letting go visible before
        // the share is deleted.
        const bool last = held->holders.fetch_sub(1, std::memory_order_acq_rel) == 1;
        if (last)
            KAVRI_DELETE(held, kMemGfxDevice);
        // An alias's own id is its own; the id the images were made under goes with the last holder.
        if (manager != nullptr && textureID != 0 && textureID != imagesID)
            manager->DeleteTexture(textureID);
        if (last && manager != nullptr && imagesID != 0)
            manager->DeleteTexture(imagesID);
        if (last)
            ReleaseOwnImage();
        texture = nullptr;
        ownImage = nullptr;
        swapChain = nullptr;
        return;
    }
    if (textureID != 0)
        manager->DeleteTexture(textureID);
    texture = nullptr;
    ReleaseOwnImage();
    swapChain = nullptr;
}

// Keeps the surface's texture image and own image marked as in use until the given fence. Stamps
// are raised and not lowered: with fence 10, an image at 7 moves to 10 and one at 12 stays.
// Swap-chain images are left out.
void VKRenderSurface::RetainUntil(uint64_t fenceValue)
{
    VKImage* const held[] = {texture != nullptr ? texture->image : nullptr, ownImage};
    for (VKImage* image : held)
        if (image != nullptr && image->GetLastUse() < fenceValue)
            image->SetLastUse(fenceValue);
}

// Makes this surface an alias of source: the fields are copied and both then hold the same images
// through one share. Copying a surface onto itself does nothing, which matters because the release
// below would otherwise drop the images about to be copied.
void VKRenderSurface::CopyFrom(const VKRenderSurface& source, VKTextureManager* manager)
{
    if (&source == this)
        return;
    // Has to come before the fields are overwritten, since the release works from the old
    // textureID and image pointers. If source is in the same share, its own hold keeps the images
    // alive meanwhile.
    if (share != nullptr)
        ReleaseVulkanData(manager);
    static_cast<RenderSurfaceBase&>(*this) = source;
    texture = source.texture;
    ownImage = source.ownImage;
    swapChain = source.swapChain;
    swapChainBacked = source.swapChainBacked;
    share = nullptr;
    // Swap-chain images belong to the chain: only texture records and own images are held.
    if (source.texture == nullptr && source.ownImage == nullptr)
        return;
    // The first copy creates the share with a count of 1 for source itself, and the increment
    // below adds this surface, giving 2. A second copy from the same source raises it to 3.
    if (source.share == nullptr)
    {
        source.share = KAVRI_NEW(VKSurfaceShare, kMemGfxDevice)();
        source.share->holders.store(1, std::memory_order_relaxed);
        source.share->textureID = source.textureID;
    }
    source.share->holders.fetch_add(1, std::memory_order_acq_rel);
    share = source.share;
}

// Gives the intermediate image when the chain renders through intermediates, else the presentable
// one. The index is checked against the chain's image count and again against the chosen list, so
// a list that is shorter or still empty yields null.
VKImage* VKRenderSurface::SwapChainImage(int32_t imageIndex) const
{
    if (swapChain == nullptr || imageIndex < 0 || uint32_t(imageIndex) >= swapChain->GetImageCount())
        return nullptr;
    const dynamic_array<VKImage*>& images = swapChain->UsesIntermediate() ? swapChain->GetIntermediateImages() : swapChain->GetImages();
    return uint32_t(imageIndex) < images.size() ? images[imageIndex] : nullptr;
}

// Describes the image that passes draw into, hence own image first, then chain, then texture. A
// surface with no image gives VK_FORMAT_UNDEFINED. The layer, mip and extent getters follow the
// same order and fall back to 1, 1 and a zero extent.
VkFormat VKRenderSurface::GetVkFormat() const
{
    if (ownImage != nullptr)
        return ownImage->format;
    if (swapChainBacked && swapChain != nullptr)
        return swapChain->GetFormat();
    return texture != nullptr && texture->image != nullptr ? texture->image->format : VK_FORMAT_UNDEFINED;
}

uint32_t VKRenderSurface::GetLayerCount() const
{
    if (ownImage != nullptr)
        return ownImage->layerCount;
    if (swapChainBacked && swapChain != nullptr)
        return 1;
    return texture != nullptr && texture->image != nullptr ? texture->image->layerCount : 1;
}

uint32_t VKRenderSurface::GetMipCount() const
{
    if (ownImage != nullptr)
        return ownImage->mipCount;
    if (swapChainBacked && swapChain != nullptr)
        return 1;
    return texture != nullptr && texture->image != nullptr ? texture->image->mipCount : 1;
}

VkExtent3D VKRenderSurface::GetExtent() const
{
    if (ownImage != nullptr)
        return {ownImage->width, ownImage->height, ownImage->depth};
    if (swapChainBacked && swapChain != nullptr)
        return {swapChain->GetWidth(), swapChain->GetHeight(), 1};
    if (texture != nullptr && texture->image != nullptr)
        return {texture->image->width, texture->image->height, texture->image->depth};
    return {0, 0, 0};
}

VKImage* VKRenderSurface::GetImage(int32_t imageIndex) const
{
    if (ownImage != nullptr)
        return ownImage;
    if (swapChainBacked)
        return SwapChainImage(imageIndex);
    return texture != nullptr ? texture->image : nullptr;
}

// Like GetImage, but stamps an own or texture image with the recorder's fence value. Swap-chain
// images are returned unstamped.
VKImage* VKRenderSurface::GetImageForUse(VKCommandRecorder* recorder, int32_t imageIndex)
{
    if (ownImage != nullptr)
    {
        ownImage->SetLastUse(recorder->GetFenceValue());
        return ownImage;
    }
    if (swapChainBacked)
        return SwapChainImage(imageIndex);
    return texture != nullptr ? texture->GetImageForUse(recorder) : nullptr;
}

// True when passes can resolve by themselves and there is a target to resolve into, a swap-chain
// image or a texture. A multisampled surface with just its own image has nowhere to resolve to.
bool VKRenderSurface::NeedsResolve() const
{
    return samples >= 2 && VulkanCaps().hasMultiSampleAutoResolve && (swapChainBacked || texture != nullptr);
}

// Skips the own image, since that is the multisampled source; the target is the swap-chain image
// or the texture's. Unlike NeedsResolve, it does not ask whether the device resolves within
// passes.
VKImage* VKRenderSurface::GetResolveImage(int32_t imageIndex) const
{
    if (samples < 2)
        return nullptr;
    if (swapChainBacked)
        return SwapChainImage(imageIndex);
    return texture != nullptr ? texture->image : nullptr;
}

VKImage* VKRenderSurface::GetResolveImageForUse(VKCommandRecorder* recorder, int32_t imageIndex)
{
    if (samples < 2)
        return nullptr;
    if (swapChainBacked)
        return SwapChainImage(imageIndex);
    return texture != nullptr ? texture->GetImageForUse(recorder) : nullptr;
}

// Describes one face, slice and mip of the texture's image and records the barrier that makes it
// ready as an attachment. The view handle stays as EmptyAttachmentView gives it; the image and
// subresource fields say what to view.
AttachmentView VKRenderSurface::TextureAttachmentView(VKCommandRecorder* recorder, int32_t face, int32_t slice, int32_t mip)
{
    VKImage* image = texture != nullptr ? texture->GetImageForUse(recorder) : nullptr;
    if (image == nullptr)
        return EmptyAttachmentView();
    // Clamps to the mips that exist: with 4 mips, a request for 6 becomes 3 and -1 becomes 0.
    mip = std::max(0, std::min(mip, int32_t(image->mipCount) - 1));
    AttachmentView view = EmptyAttachmentView();
    // The general layout is a fallback for an image with neither colour nor depth attachment
    // usage, for which no barrier is recorded.
    view.layout = VK_IMAGE_LAYOUT_GENERAL;
    view.accessMask = 0;
    view.image = image;
    view.face = face;
    view.slice = slice;
    view.mip = mip;
    if ((image->usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0)
    {
        view.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Moves just the chosen subresource, so other mips and faces can stay readable while this
        // one is drawn into. The returned access mask goes into the view to describe the state
        // after the barrier.
        view.accessMask = image->TransitionSubresource(recorder, image->accessMask, image->layout, view.layout, kAllGraphics,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, face, slice, mip);
    }
    else if ((image->usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
    {
        view.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        view.accessMask = image->TransitionSubresource(recorder, image->accessMask, image->layout, view.layout, kAllGraphics,
            kFragmentTests, face, slice, mip);
    }
    return view;
}

// Prepares whichever image the surface draws into. It may record barriers, so it has to be called
// before the render pass that uses the view begins.
AttachmentView VKRenderSurface::GetAttachmentView(VKCommandRecorder* recorder, int32_t face, int32_t slice, int32_t imageIndex, int32_t mip)
{
    if (ownImage != nullptr)
    {
        ownImage->SetLastUse(recorder->GetFenceValue());
        if (colorSurface != 0)
            ownImage->Transition(recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kAllGraphics, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        else
            ownImage->Transition(recorder, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, kAllGraphics, kFragmentTests);
        AttachmentView view = EmptyAttachmentView();
        // Mip 0 is used whatever mip was asked for. The transition comes first so that the layout
        // and access mask copied below are those the pass will find.
        view.view = ownImage->GetView(kVKImageViewAttachment, face, slice, 0);
        view.layout = ownImage->layout;
        view.accessMask = ownImage->accessMask;
        view.image = ownImage;
        view.face = face;
        view.slice = slice;
        view.mip = 0;
        // Passes on bit 13 of the flags as 0 or 1: flags of 0x2000 give 1.
        view.flag = uint8_t((flags >> 13) & 1);
        return view;
    }
    if (swapChainBacked)
    {
        VKImage* image = SwapChainImage(imageIndex);
        AttachmentView view = EmptyAttachmentView();
        if (image == nullptr)
            return view;
        view.view = image->mainView;
        view.layout = image->layout;
        view.accessMask = image->accessMask;
        view.image = image;
        return view;
    }
    if (texture != nullptr)
        return TextureAttachmentView(recorder, face, slice, mip);
    return EmptyAttachmentView();
}

// Gives the second attachment that a multisampled pass resolves into. It is empty for a
// single-sampled surface or a device without resolve in the pass, so callers can take an empty
// view as no resolve.
AttachmentView VKRenderSurface::GetResolveAttachmentView(VKCommandRecorder* recorder, int32_t face, int32_t slice, int32_t imageIndex,
    int32_t mip)
{
    if (samples <= 1 || !VulkanCaps().hasMultiSampleAutoResolve)
        return EmptyAttachmentView();
    if (swapChainBacked)
    {
        VKImage* image = SwapChainImage(imageIndex);
        AttachmentView view = EmptyAttachmentView();
        if (image == nullptr)
            return view;
        view.view = image->mainView;
        view.layout = image->layout;
        view.accessMask = image->accessMask;
        view.image = image;
        return view;
    }
    if (texture != nullptr)
        return TextureAttachmentView(recorder, face, slice, mip);
    return EmptyAttachmentView();
}

// Names the image drawn into, in the same order as the getters. For a chain, just image 0 gets the
// name, and if the chain has no image yet, the name goes to the texture if there is one.
void VKRenderSurface::SetName(const char* name)
{
    if (ownImage != nullptr)
        ownImage->SetName(name);
    else if (swapChainBacked && SwapChainImage(0) != nullptr)
        SwapChainImage(0)->SetName(name);
    else if (texture != nullptr)
        texture->SetName(name);
}
