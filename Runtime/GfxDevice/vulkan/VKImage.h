// VKImage: the record of every Vulkan image the device uses (textures, render targets, swap-chain
// and intermediate images): creation parameters, the layout and access mask the whole image is
// believed to be in, and its views. Tracked transitions follow one access-mask rule; the creators
// make the image and its memory, the destructor takes everything down after the GPU's last use.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"

#include <cstdint>

class VKCommandRecorder;
class VKFramebufferCache;

// The destination access mask of every image barrier to the layout.
VkAccessFlags AccessMaskForLayout(VkImageLayout layout);

enum VKImageDimension : int32_t
{
    kVKImageDimensionNone = -1,
    kVKImageDimension2D = 2,
    kVKImageDimension3D = 3,
    kVKImageDimensionCube = 4,
    kVKImageDimension2DArray = 5,
    kVKImageDimensionCubeArray = 6,
};

enum VKImageViewKind : int32_t
{
    kVKImageViewAttachment = 0,
    kVKImageViewSampled = 1,
    kVKImageViewStorage = 2,
};

class VKImage : public VKResource
{
public:
    // Layout UNDEFINED, access 0, no image, views or memory yet.
    VKImage(VKReleaseQueue* queue, VkDevice device, VKFramebufferCache* framebufferCache, VKMemoryAllocator* memoryAllocator);
    // Tells the listeners and the framebuffer cache, then destroys the views, the image (unless a
    // swap chain owns it) and the memory.
    ~VKImage() override;

    // Whole-image transition, also to the current layout (it then serves as a dependency).
    void Transition(VKCommandRecorder* recorder, VkImageLayout newLayout, VkPipelineStageFlags srcStages,
        VkPipelineStageFlags dstStages);
    // One face, slice or mip (negative: all); the record's layout and access stay as they are.
    // Returns the destination access mask.
    VkAccessFlags TransitionSubresource(VKCommandRecorder* recorder, VkAccessFlags srcAccess, VkImageLayout oldLayout,
        VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages, int32_t face, int32_t slice,
        int32_t mip);
    // Whole image from a state the caller tracks; returns the destination access mask.
    VkAccessFlags TransitionFromState(VKCommandRecorder* recorder, VkAccessFlags srcAccess, VkImageLayout oldLayout,
        VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages);

    // A whole-image dependency between two transfer commands in one layout, naming only the
    // accesses those commands make (a layout's full access mask is not valid at the transfer stage).
    void TransferDependency(VKCommandRecorder* recorder, VkImageLayout layout, VkAccessFlags srcAccess, VkAccessFlags dstAccess);

    void CreateViews(VkDevice device, VkComponentSwizzle r, VkComponentSwizzle g, VkComponentSwizzle b, VkComponentSwizzle a,
        VkFormat storageFormat);
    uint64_t GetView(int32_t kind, int32_t face, int32_t slice, int32_t mip) const;
    // The layers attachment views choose among: array layers, or a volume's depth slices.
    uint32_t AttachmentLayerCount() const;
    // Whether the sub-views start with one view of all layers per mip.
    bool AttachmentViewsPerMip() const;

    // For sampling: render targets move to shader-read first. samplerObject (may be null) and the
    // image take the recorder's fence value as their last use.
    VkDescriptorImageInfo BindSampled(VKResource* samplerObject, VKCommandRecorder* recorder, VkPipelineStageFlags dstStages,
        uint64_t sampler);
    VkDescriptorImageInfo BindStorage(VKCommandRecorder* recorder, VkPipelineStageFlags dstStages);
    // Names attach nothing to Vulkan objects.
    void SetName(const char* name) { (void)name; }

    bool IsRenderTarget() const
    {
        return (usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) != 0;
    }
    // Layers a whole-image barrier covers.
    uint32_t BarrierLayerCount() const;

    uint64_t image;
    VKMemoryBlock memory;
    VkImageLayout layout;
    // Set while the image is the depth of a subpass that samples it: sampling then reads it in that
    // layout, with no barrier inside the pass.
    VkImageLayout sampledInPassLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageAspectFlags aspectMask;
    VkImageUsageFlags usage;
    VkAccessFlags accessMask;
    VkFormat format;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    VkImageTiling tiling;
    VkImageType imageType;
    uint32_t samples;
    uint32_t layerCount;
    uint32_t mipCount;
    int32_t dimension;
    uint64_t mainView;
    uint64_t storageView;
    uint64_t depthView;
    dynamic_array<uint64_t> subViews;
    VKFramebufferCache* framebufferCache;
    VKMemoryAllocator* memoryAllocator;
    // A swap chain's images belong to it: only the views are destroyed here.
    bool ownsImage;
    // A volume drawn into, made so that its slices have 2D views (needs VK_KHR_maintenance1).
    bool slicesViewable = false;

private:
    uint64_t CreateView(VkDevice device, VkImageViewType type, VkFormat viewFormat, VkImageAspectFlags aspect,
        const VkComponentMapping& swizzle, uint32_t baseMip, uint32_t mips, uint32_t baseLayer, uint32_t layers);
    void RecordBarrier(VKCommandRecorder* recorder, VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkImageLayout oldLayout,
        VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages,
        const VkImageSubresourceRange& range);
    VkDevice m_Device;
};

// What the creators need of the texture manager that owns them.
struct VKImageCreationContext
{
    VkDevice device;
    const VkPhysicalDeviceMemoryProperties* memoryProperties;
    VKMemoryAllocator* allocator;
    VKReleaseQueue* releaseQueue;
    VKFramebufferCache* framebufferCache;
};

// Each returns a record not yet used by any command buffer, or null. Extents are {width, height,
// depth}; a view format of 0 means the image's own.
VKImage* CreateImage(const VKImageCreationContext& context, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
    VkFormat format, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples, bool linearTiling, VkFormat viewFormat);
VKImage* CreateDepthImage(const VKImageCreationContext& context, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
    int32_t depthKind, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples);
VKImage* CreateSingleMipImage(const VKImageCreationContext& context, VkFormat format, int32_t dimension, uint32_t layerCount,
    VkExtent3D extent, bool linearTiling, VkImageUsageFlags usage, uint32_t samples);
// Null when the source's format cannot be a colour attachment with the tiling.
VKImage* CreateTransferCopyImage(const VKImageCreationContext& context, const VKImage* source, VkExtent3D extent, bool linearTiling);
VKImage* CreateMultisampledImage(const VKImageCreationContext& context, const VKImage* source, uint32_t samples,
    VkImageUsageFlags usage);
