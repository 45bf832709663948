// Image records: the access-mask rule, tracked and untracked transitions, views and their
// lookup, binding for sampling and storage, the creators and the destructor.
#include "Runtime/GfxDevice/vulkan/VKImage.h"

#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListeners.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <new>

// Creates Vulkan images with their memory, makes views on them, records their layout barriers and
// destroys them again. The creators fill an ImageRequest for BuildImage, whose record has an
// image, memory and an aspect mask but no views; CreateViews adds those, called by the creator or
// later by the caller. Transition, BindSampled and BindStorage take a barrier's old state from the
// record's layout and accessMask and store the new one as they record, so they must be called in
// the order the GPU will run the commands. The other barrier methods take the old state from the
// caller and leave the record alone.
static const char kSourceFile[] = "Runtime/GfxDevice/vulkan/VKImage";

// The mask serves twice: as the destination of the barrier into the layout and, once Transition
// has stored it, as the source of the next barrier out of it. A layout without a case gives 0, so
// a barrier to it makes nothing visible to later accesses; a layout that commands will read or
// write in needs its own case.
VkAccessFlags AccessMaskForLayout(VkImageLayout layout)
{
    switch (layout)
    {
        case VK_IMAGE_LAYOUT_GENERAL: return 0x19E0;
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL: return 0x180;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL: return 0x600;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL: return 0x200;
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL: return 0x20;
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL: return 0x800;
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return 0x1000;
        case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR: return 0x8000;
        default: return 0;
    }
}

// A volume counts as layered here although its slices are no array layers. GetView relies on that
// to take the slice as its index, while TransitionSubresource has to exclude the volume again.
static bool IsLayered(int32_t dimension)
{
    return dimension == kVKImageDimension3D || dimension == kVKImageDimensionCube || dimension == kVKImageDimension2DArray ||
        dimension == kVKImageDimensionCubeArray;
}

// With the image, the views and the memory all zero, the destructor makes no Vulkan call, which
// BuildImage relies on when image creation fails. The cache and the allocator are kept as plain
// pointers and are used again by the destructor, so they must outlive the record.
VKImage::VKImage(VKReleaseQueue* queue, VkDevice device, VKFramebufferCache* cache, VKMemoryAllocator* allocator)
    : VKResource(queue), image(0), memory(), layout(VK_IMAGE_LAYOUT_UNDEFINED), aspectMask(0), usage(0), accessMask(0),
      format(VK_FORMAT_UNDEFINED), width(0), height(0), depth(0), tiling(VK_IMAGE_TILING_OPTIMAL), imageType(VK_IMAGE_TYPE_2D),
      samples(1), layerCount(1), mipCount(1), dimension(kVKImageDimensionNone), mainView(0), storageView(0), depthView(0),
      subViews(kMemGfxDevice), framebufferCache(cache), memoryAllocator(allocator), ownsImage(true), m_Device(device)
{
}

// Takes things down from the outside in: framebuffers before the views they were built on, views
// before the image, and the image before the memory bound to it. Listeners hear of a handle while
// it still exists, so they can drop what they keep under it before the driver may reuse the value.
VKImage::~VKImage()
{
    // A record made without a release queue, as the tests make them, falls back on the device
    // given to the constructor.
    VkDevice device = GetQueue() != nullptr ? GetQueue()->GetDevice() : m_Device;
    const bool attachment = IsRenderTarget();
    VKResourceListeners& listeners = GetResourceListeners();
    if (mainView != 0)
    {
        if (attachment && framebufferCache != nullptr)
            framebufferCache->EraseFramebuffersUsingView(mainView);
        listeners.NotifyImageViewDestroyed(mainView);
        vk.vkDestroyImageView(device, U64ToHandle<VkImageView>(mainView), nullptr);
    }
    // These two views are not looked up in the framebuffer cache, since GetView never returns them
    // for an attachment.
    for (uint64_t view : {storageView, depthView})
        if (view != 0)
        {
            listeners.NotifyImageViewDestroyed(view);
            vk.vkDestroyImageView(device, U64ToHandle<VkImageView>(view), nullptr);
        }
    for (uint64_t view : subViews)
    {
        listeners.NotifyImageViewDestroyed(view);
        if (attachment && framebufferCache != nullptr)
            framebufferCache->EraseFramebuffersUsingView(view);
        // A volume's sub-views hold 0 where a mip level has fewer slices than level 0, so there
        // may be no view to destroy.
        if (view != 0)
            vk.vkDestroyImageView(device, U64ToHandle<VkImageView>(view), nullptr);
    }
    subViews.clear_dealloc();
    if (image != 0 && ownsImage)
    {
        listeners.NotifyImageDestroyed(image);
        vk.vkDestroyImage(device, U64ToHandle<VkImage>(image), nullptr);
    }
    // A block equal to a value-initialized one means that no memory was allocated, as for a record
    // whose image came from elsewhere.
    if (!AllocationEquals(memory, VKMemoryBlock{}) && memoryAllocator != nullptr)
        memoryAllocator->Free(device, &memory);
}

// A dimension that is not layered gets one layer whatever layerCount says: a 2D record with
// layerCount 4 still gives 1, a cube with 6 gives 6.
uint32_t VKImage::BarrierLayerCount() const
{
    return IsLayered(dimension) ? layerCount : 1;
}

// The one place where a barrier is built; the callers differ in where the old state comes from and
// in the range. It neither reads nor changes the tracked layout and access mask.
void VKImage::RecordBarrier(VKCommandRecorder* recorder, VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkImageLayout oldLayout,
    VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages, const VkImageSubresourceRange& range)
{
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    // Both families are ignored because the barrier changes layout and access only and hands no
    // ownership from one queue family to another.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = U64ToHandle<VkImage>(image);
    barrier.subresourceRange = range;
    recorder->ImageBarriers(srcStages, dstStages, 1, &barrier);
}

// The old state comes from the record, so the first call on a new image starts from UNDEFINED with
// access 0, which lets the driver discard the contents. The state changes when the barrier is
// recorded, not when it runs: command buffers submitted in another order than they were recorded
// would name a wrong old layout.
void VKImage::Transition(VKCommandRecorder* recorder, VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages)
{
    const VkAccessFlags dstAccess = AccessMaskForLayout(newLayout);
    const VkImageSubresourceRange range = {aspectMask, 0, mipCount, 0, BarrierLayerCount()};
    RecordBarrier(recorder, accessMask, dstAccess, layout, newLayout, srcStages, dstStages, range);
    layout = newLayout;
    accessMask = dstAccess;
}

// Neither layout nor accessMask is updated, so a caller that mixes this with Transition has to
// bring the record up to date itself, or the next tracked barrier starts from a stale state.
VkAccessFlags VKImage::TransitionFromState(VKCommandRecorder* recorder, VkAccessFlags srcAccess, VkImageLayout oldLayout,
    VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages)
{
    const VkAccessFlags dstAccess = AccessMaskForLayout(newLayout);
    const VkImageSubresourceRange range = {aspectMask, 0, mipCount, 0, BarrierLayerCount()};
    RecordBarrier(recorder, srcAccess, dstAccess, oldLayout, newLayout, srcStages, dstStages, range);
    return dstAccess;
}

// The layout parameter hides the member of the same name: the barrier uses the caller's layout as
// both old and new, so the contents stay and only the order of the two transfers is enforced.
void VKImage::TransferDependency(VKCommandRecorder* recorder, VkImageLayout layout, VkAccessFlags srcAccess, VkAccessFlags dstAccess)
{
    const VkImageSubresourceRange range = {aspectMask, 0, mipCount, 0, BarrierLayerCount()};
    RecordBarrier(recorder, srcAccess, dstAccess, layout, layout, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, range);
}

// Starts from all mips of layer 0 and narrows or widens that range by the indices. On a cube, face
// 3 with mip 1 gives base layer 3, one layer, base mip 1 and one level; face -1 with mip -1 gives
// all layers and all levels. The indices are not checked against the image's counts.
VkAccessFlags VKImage::TransitionSubresource(VKCommandRecorder* recorder, VkAccessFlags srcAccess, VkImageLayout oldLayout,
    VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages, int32_t face, int32_t slice, int32_t mip)
{
    const VkAccessFlags dstAccess = AccessMaskForLayout(newLayout);
    VkImageSubresourceRange range = {aspectMask, 0, mipCount, 0, 1};
    if (mip >= 0)
    {
        range.baseMipLevel = static_cast<uint32_t>(mip);
        range.levelCount = 1;
    }
    // A volume's slices are no array layers: its barriers cover the whole image.
    if (dimension == kVKImageDimensionCube || (IsLayered(dimension) && dimension != kVKImageDimension3D))
    {
        // A cube is indexed by face and ignores the slice; the array kinds use the slice and
        // ignore the face, so for a cube array the slice is the plain layer number, faces
        // included.
        const int32_t layer = dimension == kVKImageDimensionCube ? face : slice;
        if (layer >= 0)
            range.baseArrayLayer = static_cast<uint32_t>(layer);
        else
            range.layerCount = layerCount;
    }
    RecordBarrier(recorder, srcAccess, dstAccess, oldLayout, newLayout, srcStages, dstStages, range);
    return dstAccess;
}

static VkImageViewType ViewTypeForDimension(int32_t dimension)
{
    switch (dimension)
    {
        case kVKImageDimension3D: return VK_IMAGE_VIEW_TYPE_3D;
        case kVKImageDimensionCube: return VK_IMAGE_VIEW_TYPE_CUBE;
        case kVKImageDimension2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        case kVKImageDimensionCubeArray: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
        default: return VK_IMAGE_VIEW_TYPE_2D;
    }
}

// The view is made on the record's image, which must already exist. Nothing is stored here: the
// caller has to keep the returned handle in one of the fields the destructor goes through.
uint64_t VKImage::CreateView(VkDevice device, VkImageViewType type, VkFormat viewFormat, VkImageAspectFlags aspect,
    const VkComponentMapping& swizzle, uint32_t baseMip, uint32_t mips, uint32_t baseLayer, uint32_t layers)
{
    VkImageViewCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = U64ToHandle<VkImage>(image);
    info.viewType = type;
    info.format = viewFormat;
    info.components = swizzle;
    info.subresourceRange = {aspect, baseMip, mips, baseLayer, layers};
    VkImageView view = VK_NULL_HANDLE;
    // A failure is reported and the handle kept as it came back; creation goes on.
    CheckVulkanResult(vk.vkCreateImageView(device, &info, nullptr, &view), kSourceFile, __LINE__);
    return HandleToU64(view);
}

// Meant to be called once on a record: handles are overwritten and sub-views appended without
// destroying earlier ones. The swizzle goes into every view, including those used as attachments,
// and Vulkan accepts only the identity mapping there, so render targets must pass identity.
// storageFormat is read only when the usage has the storage bit.
void VKImage::CreateViews(VkDevice device, VkComponentSwizzle r, VkComponentSwizzle g, VkComponentSwizzle b, VkComponentSwizzle a,
    VkFormat storageFormat)
{
    const VkComponentMapping swizzle = {r, g, b, a};
    const VkImageViewType type = ViewTypeForDimension(dimension);
    mainView = CreateView(device, type, format, aspectMask, swizzle, 0, mipCount, 0, layerCount);
    if ((usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0)
        storageView = CreateView(device, type, storageFormat, aspectMask, swizzle, 0, mipCount, 0, layerCount);
    // With both aspects in one image, Vulkan lets a sampled view name just one of them. The main
    // view keeps both for use as an attachment, and this one gives the shader the depth.
    if (format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT)
        depthView = CreateView(device, type, format, VK_IMAGE_ASPECT_DEPTH_BIT, swizzle, 0, mipCount, 0, layerCount);
    const uint32_t layers = AttachmentLayerCount();
    // Sub-views exist to pick a mip or layer to draw into. An image that is no render target needs
    // none, and with a single mip and layer the main view does the job.
    if (!IsRenderTarget() || (mipCount <= 1 && layers <= 1))
        return;
    const bool volume = slicesViewable;
    const bool perMip = AttachmentViewsPerMip();
    // A cube with 3 mips and 6 faces takes 3 + 6 * 3 = 21 entries. A drawable volume of depth 8
    // with 4 mips takes 4 + 8 * 4 = 36, of which the slices missing at smaller levels are stored
    // as 0.
    subViews.reserve((perMip ? mipCount : 0) + layers * mipCount);
    // A volume's slices of level m are the 2D array layers of its level-m views (depth >> m of them).
    auto levelLayers = [&](uint32_t m) { return volume ? std::max(1u, layers >> m) : layers; };
    if (perMip)
        for (uint32_t m = 0; m < mipCount; ++m)
            subViews.push_back(CreateView(device, volume ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : type, format, aspectMask, swizzle, m, 1, 0, levelLayers(m)));
    // Layers run outside and mips inside, and GetView computes its index from exactly this order.
    // The zeros keep the stride at mipCount: at depth 8, level 2 has 8 >> 2 = 2 slices, so layers
    // 2 to 7 get 0 there.
    for (uint32_t l = 0; l < layers; ++l)
        for (uint32_t m = 0; m < mipCount; ++m)
            subViews.push_back(l < levelLayers(m) ? CreateView(device, VK_IMAGE_VIEW_TYPE_2D, format, aspectMask, swizzle, m, 1, l, 1) : 0);
}

// The depth is that of level 0; smaller levels have fewer slices, which CreateViews allows for
// when it fills the table.
uint32_t VKImage::AttachmentLayerCount() const
{
    return dimension == kVKImageDimension3D && slicesViewable ? depth : layerCount;
}

bool VKImage::AttachmentViewsPerMip() const
{
    // A volume's own view is 3D, which no framebuffer takes: all its slices get views per mip.
    const uint32_t layers = AttachmentLayerCount();
    // With several layers but one mip, the main view already covers all layers of that mip, so an
    // extra view is needed only for a volume, whose main view has the wrong type.
    return layers > 1 && (mipCount > 1 || slicesViewable);
}

// Finds the view by computing its place in the table CreateViews built. For a cube with 3 mips,
// face 2 at mip 1 is entry 3 + 2 * 3 + 1 = 10. For attachments the record must be a render target
// whose views exist, and mip must be below mipCount, since a larger one would reach into the next
// layer's entries. A negative mip counts as level 0.
uint64_t VKImage::GetView(int32_t kind, int32_t face, int32_t slice, int32_t mip) const
{
    if (kind == kVKImageViewSampled)
        return depthView != 0 ? depthView : mainView;
    if (kind == kVKImageViewStorage)
        return storageView;
    if (mipCount <= 1 && AttachmentLayerCount() <= 1)
        return mainView;
    // A plain 2D image keeps layer 0 whatever face and slice say, so a caller passing -1 for both
    // still gets the view of the requested mip.
    int32_t layer = 0;
    if (dimension == kVKImageDimensionCube)
        layer = face;
    else if (IsLayered(dimension))
        layer = slice;
    const bool perMip = AttachmentViewsPerMip();
    const uint32_t level = mip > 0 ? static_cast<uint32_t>(mip) : 0;
    // A negative layer asks for all layers at once, which is the per-mip block at the front of the
    // table when there is one.
    if (layer < 0)
        return perMip ? subViews[level] : mainView;
    const size_t index = (perMip ? mipCount : 0) + static_cast<size_t>(layer) * mipCount + level;
    // The result is 0 when the layer lies past the table, and also when the slice does not exist
    // at this level of a volume.
    return index < subViews.size() ? subViews[index] : 0;
}

VkDescriptorImageInfo VKImage::BindSampled(VKResource* samplerObject, VKCommandRecorder* recorder, VkPipelineStageFlags dstStages,
    uint64_t sampler)
{
    // The depth of the running subpass that samples it stays as the pass holds it.
    const bool inPass = sampledInPassLayout != VK_IMAGE_LAYOUT_UNDEFINED;
    // Once the image is in the shader-read layout, another bind for the fragment shader alone
    // records nothing. A bind for any other stage records a barrier each time, because the earlier
    // one may not have covered that stage. An image that is no render target is never moved here
    // and must already be in a layout that can be sampled. Vulkan allows no layout change inside a
    // render pass, so a target must be bound before the pass begins.
    if (!inPass && IsRenderTarget() && (layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL || (dstStages & ~VkPipelineStageFlags(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT)) != 0))
    {
        // A depth target (a shadow map, a camera's depth) is written by the fragment tests: the
        // barrier waits for them too, or the receivers could read the depth before it is drawn.
        VkPipelineStageFlags srcStages = 0x1C00;
        if ((usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
            srcStages |= VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        Transition(recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, srcStages, dstStages);
    }
    VkDescriptorImageInfo info = {};
    info.sampler = U64ToHandle<VkSampler>(sampler);
    info.imageView = U64ToHandle<VkImageView>(GetView(kVKImageViewSampled, -1, -1, 0));
    info.imageLayout = inPass ? sampledInPassLayout : layout;
    // The fence value marks the submission that reads the image, and the release queue compares it
    // to know when the image may be destroyed.
    SetLastUse(recorder->GetFenceValue());
    if (samplerObject != nullptr)
        samplerObject->SetLastUse(recorder->GetFenceValue());
    return info;
}

// Records a barrier even when the image is already in the general layout, since one dispatch's
// writes must be finished and visible before the next shader reads them. The view is 0 unless
// CreateViews ran with storage usage.
VkDescriptorImageInfo VKImage::BindStorage(VKCommandRecorder* recorder, VkPipelineStageFlags dstStages)
{
    // The shader reads and writes the image: the barrier waits with the shader's access, which
    // the shader stages support (the general layout's full mask has attachment and transfer bits).
    const VkAccessFlags shaderAccess = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    const VkImageSubresourceRange range = {aspectMask, 0, mipCount, 0, BarrierLayerCount()};
    RecordBarrier(recorder, accessMask, shaderAccess, layout, VK_IMAGE_LAYOUT_GENERAL, 0x8800, dstStages, range);
    layout = VK_IMAGE_LAYOUT_GENERAL;
    // Narrower than what AccessMaskForLayout gives for the general layout, so the next tracked
    // barrier waits for shader accesses only.
    accessMask = shaderAccess;
    VkDescriptorImageInfo info = {};
    info.imageView = U64ToHandle<VkImageView>(storageView);
    info.imageLayout = layout;
    SetLastUse(recorder->GetFenceValue());
    return info;
}

namespace
{
// Everything BuildImage needs, gathered so that the creators differ only in how they fill it. The
// values are in declaration order at each creator, so a new field has to be added in all of them.
struct ImageRequest
{
    int32_t dimension;
    uint32_t layerCount;
    VkExtent3D extent;
    VkFormat format;
    // The record's format; differs from format only for a mutable-format image.
    VkFormat recordFormat;
    uint32_t mipCount;
    VkImageUsageFlags usage;
    uint32_t samples;
    VkImageTiling tiling;
    VkImageCreateFlags extraFlags;
    uint32_t memoryFlags;
};
}

// Returns null when the record cannot be allocated or Vulkan refuses the image. The caller makes
// the views.
static VKImage* BuildImage(const VKImageCreationContext& context, const ImageRequest& request)
{
    void* storage = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VKImage), 16);
    if (storage == nullptr)
        return nullptr;
    VKImage* record = new (storage) VKImage(context.releaseQueue, context.device, context.framebufferCache, context.allocator);

    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = request.dimension == kVKImageDimension3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    if (request.dimension == kVKImageDimensionCube || request.dimension == kVKImageDimensionCubeArray)
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    // A framebuffer takes no 3D view: a volume drawn into has 2D views of its slices, where the
    // device offers them.
    const bool slicesViewable = request.dimension == kVKImageDimension3D &&
        (request.usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) != 0 &&
        IsDeviceExtensionEnabled(GetVKContext(), "VK_KHR_maintenance1");
    if (slicesViewable)
        info.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
    info.flags |= request.extraFlags;
    info.format = request.format;
    info.extent = request.extent;
    info.mipLevels = request.mipCount;
    info.arrayLayers = request.layerCount;
    info.samples = static_cast<VkSampleCountFlagBits>(request.samples);
    info.tiling = request.tiling;
    info.usage = request.usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage handle = VK_NULL_HANDLE;
    // Nothing can be made of a failed image: the record is dropped and the caller gets null.
    if (!VK_CHECK_RESULT(vk.vkCreateImage(context.device, &info, nullptr, &handle), kSourceFile) || handle == VK_NULL_HANDLE)
    {
        // The record was built by placement new, so its destructor is run by hand before the
        // storage goes back under the same memory label. Its handles are still 0, so nothing is
        // destroyed in Vulkan.
        record->~VKImage();
        KAVRI_FREE(kMemGfxDevice, record);
        return nullptr;
    }
    record->image = HandleToU64(handle);
    record->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    record->accessMask = 0;
    record->tiling = request.tiling;
    record->imageType = info.imageType;
    record->samples = request.samples;
    record->dimension = request.dimension;
    record->slicesViewable = slicesViewable;

    record->memory = AllocateAndBindImage(context.device, context.memoryProperties, context.allocator, record->image, request.memoryFlags);
    // If no device-local memory can be had, a second attempt drops that one flag and keeps the
    // others, trading speed for getting the image at all.
    if (AllocationEquals(record->memory, VKMemoryBlock{}) && (request.memoryFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0)
        record->memory = AllocateAndBindImage(context.device, context.memoryProperties, context.allocator, record->image,
            request.memoryFlags & ~uint32_t(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));

    record->usage = request.usage;
    record->layerCount = request.layerCount;
    record->mipCount = request.mipCount;
    record->width = request.extent.width;
    record->height = request.extent.height;
    record->depth = request.extent.depth;
    // Views are made in the record's format, so a mutable-format image created as UNORM with an
    // SRGB view format is seen as SRGB from here on.
    record->format = request.recordFormat;
    const bool hasDepth = IsDepthFormat(request.recordFormat);
    const bool hasStencil = HasStencil(request.recordFormat);
    // Barriers take this mask as it is. For a format with both depth and stencil it must name
    // both, as Vulkan by default moves the two aspects together.
    if (!hasDepth && !hasStencil)
        record->aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    else
        record->aspectMask = (hasDepth ? VK_IMAGE_ASPECT_DEPTH_BIT : 0) | (hasStencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    return record;
}

// Linear images are meant for the CPU to map, so they ask for visible and coherent memory; the
// others ask for device-local memory. A transient attachment asks for lazily allocated memory on
// top.
static uint32_t MemoryFlagsFor(VkImageTiling tiling, VkImageUsageFlags usage)
{
    uint32_t flags = tiling == VK_IMAGE_TILING_LINEAR
        ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
        : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) != 0)
        flags |= VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
    return flags;
}

// Passes no storage format, so it suits images without storage usage.
static void CreateIdentityViews(VKImage* image, VkDevice device)
{
    image->CreateViews(device, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
        VK_COMPONENT_SWIZZLE_IDENTITY, VK_FORMAT_UNDEFINED);
}

// Makes no views, so the caller has to run CreateViews before binding or attaching the image. The
// mutable flag is set only when the view format really differs, because it can cost the driver its
// compression.
VKImage* CreateImage(const VKImageCreationContext& context, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
    VkFormat format, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples, bool linearTiling, VkFormat viewFormat)
{
    const VkImageTiling tiling = linearTiling ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    const bool mutableFormat = viewFormat != VK_FORMAT_UNDEFINED && viewFormat != format;
    const ImageRequest request = {dimension, layerCount, extent, format, viewFormat != VK_FORMAT_UNDEFINED ? viewFormat : format,
        mipCount, usage, samples, tiling, mutableFormat ? VkImageCreateFlags(VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT) : 0u,
        MemoryFlagsFor(tiling, usage)};
    return BuildImage(context, request);
}

VKImage* CreateDepthImage(const VKImageCreationContext& context, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
    int32_t depthKind, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples)
{
    const VkFormat format = GetDepthVkFormat(depthKind, (usage & VK_IMAGE_USAGE_SAMPLED_BIT) != 0);
    // The two masks differ by 0x3, the transfer source and destination bits. Vulkan forbids those
    // together with transient usage, so a transient depth image goes without them.
    const VkImageUsageFlags added = (usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) != 0 ? 0xA0 : 0xA3;
    const ImageRequest request = {dimension, layerCount, extent, format, format, mipCount, usage | added, samples,
        VK_IMAGE_TILING_OPTIMAL, 0, MemoryFlagsFor(VK_IMAGE_TILING_OPTIMAL, usage)};
    VKImage* image = BuildImage(context, request);
    if (image != nullptr)
        CreateIdentityViews(image, context.device);
    return image;
}

// Fixed at one mip level, and like CreateImage it leaves the views to the caller.
VKImage* CreateSingleMipImage(const VKImageCreationContext& context, VkFormat format, int32_t dimension, uint32_t layerCount,
    VkExtent3D extent, bool linearTiling, VkImageUsageFlags usage, uint32_t samples)
{
    const VkImageTiling tiling = linearTiling ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    const ImageRequest request = {dimension, layerCount, extent, format, format, 1, usage, samples, tiling, 0, MemoryFlagsFor(tiling, usage)};
    return BuildImage(context, request);
}

VKImage* CreateTransferCopyImage(const VKImageCreationContext& context, const VKImage* source, VkExtent3D extent, bool linearTiling)
{
    const VkImageTiling tiling = linearTiling ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    if (!HasFormatFeatures(source->format, tiling, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
        return nullptr;
    // Only three zeros stand for the source's size; an extent with any non-zero part is taken as
    // given.
    if (extent.width == 0 && extent.height == 0 && extent.depth == 0)
        extent = {source->width, source->height, source->depth};
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    const ImageRequest request = {source->dimension, source->layerCount, extent, source->format, source->format, source->mipCount,
        usage, 1, tiling, 0, MemoryFlagsFor(tiling, 0)};
    return BuildImage(context, request);
}

// The source only supplies size, format and counts; none of its contents are copied. The caller's
// usage is widened, so passing 0 still gives an image that can be drawn into and copied, with its
// views made.
VKImage* CreateMultisampledImage(const VKImageCreationContext& context, const VKImage* source, uint32_t samples, VkImageUsageFlags usage)
{
    const VkExtent3D extent = {source->width, source->height, source->depth};
    const VkImageUsageFlags all = usage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    const ImageRequest request = {kVKImageDimension2D, source->layerCount, extent, source->format, source->format, source->mipCount,
        all, samples, VK_IMAGE_TILING_OPTIMAL, 0, MemoryFlagsFor(VK_IMAGE_TILING_OPTIMAL, usage)};
    VKImage* image = BuildImage(context, request);
    if (image != nullptr)
        CreateIdentityViews(image, context.device);
    return image;
}
