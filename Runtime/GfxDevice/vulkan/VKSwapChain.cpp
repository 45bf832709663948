// The swap chain: surface, swap chain and image records made at each reset, acquisition with
// recreation when out of date, presentation on the device's queue, and the intermediate images
// of an engine size other than the surface's.
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"

#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKWindowSurface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <atomic>

// Turns an engine window into a surface, a swap chain and image records, and hands its images out
// frame by frame. Reset stores the settings and runs Create, which queries the surface, makes its
// choices and builds the records; a failure on the way goes through Destroy, so the object ends
// either complete or empty. A frame then calls AcquireNextImage, GetPresentImage and Present with
// the same index. AcquireNextImage and Present share m_Mutex, because acquisition may replace the
// handles and lists that presentation reads. The settings stay stored so that acquisition can
// rebuild an out-of-date swap chain without the caller.
static const char kSwapChainSource[] = "Runtime/GfxDevice/vulkan/VKSwapChain.cpp";
// An acquisition waits at most this long: a driver or compositor that never hands an image back
// fails the frame with a clear report instead of hanging the device thread.
static const uint64_t kAcquireTimeoutNanoseconds = 10000000000ull;
// Null until the window layer installs a provider. CreateSurface reads it anew at each creation,
// so a change takes effect at the next reset or recreation.
static std::atomic<VKNativeWindowProvider> s_NativeWindowProvider{nullptr};

void SetVulkanNativeWindowProvider(VKNativeWindowProvider provider)
{
    // Pairs with the acquire load in CreateSurface: whatever the window layer wrote before
    // installing the provider is visible to the thread that calls it.
    s_NativeWindowProvider.store(provider, std::memory_order_release);
}

// Count, then the list; a failed query leaves the list empty.
template <typename T, typename Query>
static void EnumerateInto(dynamic_array<T>& items, Query query)
{
    uint32_t count = 0;
    if (query(&count, nullptr) != VK_SUCCESS)
        count = 0;
    items.resize_uninitialized(count);
    // Only negative results count as failure. VK_INCOMPLETE is positive and means that the list
    // grew between the two calls; the entries that did fit are kept.
    if (count != 0 && query(&count, items.data()) < 0)
        count = 0;
    // Cuts the list to what the second call really wrote: if 5 were announced and 4 written, the
    // uninitialized fifth entry goes.
    items.resize_uninitialized(count);
}

// True only for the listed sRGB formats with eight bits per channel. UNORM, ten-bit and float
// formats give false and so count as a match when the colour space is not linear.
static bool IsEightBitSrgb(VkFormat format)
{
    switch (format)
    {
        case VK_FORMAT_R8_SRGB:
        case VK_FORMAT_R8G8_SRGB:
        case VK_FORMAT_R8G8B8_SRGB:
        case VK_FORMAT_B8G8R8_SRGB:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_SRGB:
        case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
            return true;
        default:
            return false;
    }
}

VkPresentModeKHR ChooseSwapChainPresentMode(const VkPresentModeKHR* available, uint32_t count, bool noVSync)
{
    // In order of preference. The last two entries double as the whole list for vertical sync, so
    // a mode that may tear must stay in front of them.
    static const VkPresentModeKHR kWithoutVSync[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR,
        VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    // With vertical sync the search starts at mailbox and has two entries left, so a listed
    // immediate mode is passed over.
    const VkPresentModeKHR* preferences = noVSync ? kWithoutVSync : kWithoutVSync + 2;
    const uint32_t preferenceCount = noVSync ? 4 : 2;
    // The preference is the outer loop, so the order in which the driver lists its modes does not
    // matter: fifo, relaxed without vertical sync gives relaxed.
    for (uint32_t p = 0; p < preferenceCount; ++p)
        for (uint32_t i = 0; i < count; ++i)
            if (available[i] == preferences[p])
                return preferences[p];
    // Reached when nothing preferred is listed, as after a failed query. Vulkan requires every
    // presentable surface to support FIFO.
    return VK_PRESENT_MODE_FIFO_KHR;
}

uint32_t ChooseSwapChainImageCount(const VkSurfaceCapabilitiesKHR& capabilities)
{
    uint32_t count = 3;
    // A maximum of 0 means that the surface sets no upper limit, so it must not be used as a cap.
    if (capabilities.maxImageCount != 0 && count > capabilities.maxImageCount)
        count = capabilities.maxImageCount;
    // Applied last so that the minimum wins: limits 4 to 8 raise 3 to 4, while limits 2 to 2 first
    // lower it to 2 and leave it there.
    if (count < capabilities.minImageCount)
        count = capabilities.minImageCount;
    return count;
}

bool ChooseSwapChainFormat(const VkSurfaceFormatKHR* formats, uint32_t count, bool linear, VkSurfaceFormatKHR& chosen)
{
    // Leaves chosen untouched, so the caller must not read it after false.
    if (count == 0)
        return false;
    // Comparing the two flags covers both wishes: linear looks for the first sRGB entry, otherwise
    // for the first entry that is not sRGB.
    for (uint32_t i = 0; i < count; ++i)
        if (IsEightBitSrgb(formats[i].format) == linear)
        {
            chosen = formats[i];
            return true;
        }
    chosen = formats[0];
    return true;
}

VkExtent2D ChooseSwapChainExtent(const VkSurfaceCapabilitiesKHR& capabilities, uint32_t width, uint32_t height)
{
    // A width of 0xFFFFFFFF is Vulkan's mark for a surface that takes its size from the swap
    // chain. With any other value the surface's own size is used and the request is ignored here.
    if (capabilities.currentExtent.width != 0xFFFFFFFFu)
        return capabilities.currentExtent;
    auto clamp = [](uint32_t value, uint32_t low, uint32_t high) { return value < low ? low : value > high ? high : value; };
    // Each side is limited on its own: a request of 2000 by 8 within 16 to 1024 and 16 to 512
    // becomes 1024 by 16, so the proportions may change.
    return VkExtent2D{clamp(width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
        clamp(height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

// Copies the handles out of the context, so the context is needed only during this call. The
// allocator, the framebuffer cache and the release queue are kept as pointers and not deleted
// here. No Vulkan object exists until Reset or Create.
VKSwapChain::VKSwapChain(const VKContext* context, VKMemoryAllocator* memoryAllocator, VKFramebufferCache* framebufferCache,
    VKReleaseQueue* releaseQueue)
    : m_Width(0), m_Height(0), m_Swapchain(VK_NULL_HANDLE), m_Surface(VK_NULL_HANDLE), m_Images(kMemDynamicArray),
      m_IntermediateImages(kMemDynamicArray), m_Format(VK_FORMAT_UNDEFINED), m_Device(context->device), m_Queue(context->graphicsQueue),
      m_QueueFamilyIndex(context->queueFamilyIndex), m_Instance(context->instance), m_PhysicalDevice(context->physicalDevice),
      m_MemoryAllocator(memoryAllocator), m_FramebufferCache(framebufferCache), m_ReleaseQueue(releaseQueue), m_Settings(),
      m_UseIntermediate(false)
{
}

VKSwapChain::~VKSwapChain()
{
    // Does nothing after an earlier Destroy, since that leaves null handles and empty lists.
    Destroy();
}

bool VKSwapChain::Reset(const SwapChainSettings& settings, VKCommandRecorder* recorder)
{
    if (m_Swapchain != VK_NULL_HANDLE || m_Surface != VK_NULL_HANDLE)
        Destroy();
    // Stored before Create, which takes no settings of its own and is also called by
    // AcquireNextImage long after this call.
    m_Settings = settings;
    return Create(recorder);
}

bool VKSwapChain::CreateSurface()
{
    VKNativeWindowProvider provider = s_NativeWindowProvider.load(std::memory_order_acquire);
    // Without a provider the kind is 0, which the check below refuses, so a missing provider ends
    // in the same report as an unknown window system.
    const VKNativeWindow native = provider != nullptr ? provider(m_Settings.window) : VKNativeWindow{0, nullptr, 0};
    if (native.kind != kVulkanWindowSystemX11 && native.kind != kVulkanWindowSystemWayland)
    {
        ErrorString(Format("Unsupported windowing backend %d", native.kind).c_str());
        return false;
    }
    m_Surface = CreateVulkanWindowSurface(m_Instance, native.kind, native.display, native.window);
    return m_Surface != VK_NULL_HANDLE;
}

// Builds from m_Settings and expects the object to be empty: it overwrites the handles and appends
// to the lists without looking at what they hold.
bool VKSwapChain::Create(VKCommandRecorder* recorder)
{
    // Every way out below that leaves no swap chain leaves no surface or records either.
    if (!CreateSurface())
        return false;

    VkSurfaceCapabilitiesKHR capabilities = {};
    vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_PhysicalDevice, m_Surface, &capabilities);
    VkBool32 supported = VK_FALSE;
    // Presentation support depends on the queue family and the surface together, so it can be
    // asked only once the surface exists. Present later uses a queue of this family.
    if (vk.vkGetPhysicalDeviceSurfaceSupportKHR(m_PhysicalDevice, m_QueueFamilyIndex, m_Surface, &supported) != VK_SUCCESS ||
        supported != VK_TRUE)
    {
        ErrorString("Vulkan swap chain: the device's queue cannot present to the window's surface");
        Destroy();
        return false;
    }

    const VkExtent2D extent = ChooseSwapChainExtent(capabilities, m_Settings.width, m_Settings.height);
    // The surface has the last word on the extent. A 32 by 16 request on a 64 by 64 surface
    // therefore turns intermediates on, and a request equal to the surface's size leaves them out.
    m_UseIntermediate = extent.width != m_Settings.width || extent.height != m_Settings.height;
    // The engine's size, not the surface's: the intermediates are made with it, while the
    // swap-chain records carry the extent.
    m_Width = m_Settings.width;
    m_Height = m_Settings.height;

    dynamic_array<VkSurfaceFormatKHR> formats(kMemTempAlloc);
    EnumerateInto(formats, [this](uint32_t* count, VkSurfaceFormatKHR* out) {
        return vk.vkGetPhysicalDeviceSurfaceFormatsKHR(m_PhysicalDevice, m_Surface, count, out);
    });
    VkSurfaceFormatKHR surfaceFormat = {};
    // In linear colour space the attachment itself has to encode to sRGB on write, hence the wish
    // for an sRGB format there.
    if (!ChooseSwapChainFormat(formats.data(), uint32_t(formats.size()), GetActiveColorSpace() == kLinearColorSpace, surfaceFormat))
    {
        ErrorString("Vulkan swap chain: the window's surface lists no format");
        Destroy();
        return false;
    }
    m_Format = surfaceFormat.format;

    dynamic_array<VkPresentModeKHR> modes(kMemTempAlloc);
    EnumerateInto(modes, [this](uint32_t* count, VkPresentModeKHR* out) {
        return vk.vkGetPhysicalDeviceSurfacePresentModesKHR(m_PhysicalDevice, m_Surface, count, out);
    });
    // No XR device here asks for presentation without vertical sync.
    const VkPresentModeKHR presentMode = ChooseSwapChainPresentMode(modes.data(), uint32_t(modes.size()), m_Settings.vSyncCount == 0);

    // The image count and the transform come from this second reading; the extent, the optional
    // transfer usage and the composite alpha stay with the first.
    VkSurfaceCapabilitiesKHR again = {};
    vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_PhysicalDevice, m_Surface, &again);

    VkSwapchainCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = m_Surface;
    info.minImageCount = ChooseSwapChainImageCount(again);
    info.imageFormat = surfaceFormat.format;
    info.imageColorSpace = surfaceFormat.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // Transfer destination serves the clears and the scaling blit, colour attachment the rendering
    // straight into the image.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    // Reading the image back is optional for a surface, so the bit is added only where the surface
    // lists it.
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0)
        info.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    // One queue family both renders and presents, so the images need no sharing between families
    // and no list of them.
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Identity spares the renderer from rotating its output. A surface that does not offer it gets
    // its current transform.
    info.preTransform = (again.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0 ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                                                                                                 : again.currentTransform;
    info.compositeAlpha = (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
        ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
        : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    info.presentMode = presentMode;
    // Lets the driver skip pixels hidden behind other windows, so the content of covered areas is
    // not defined.
    info.clipped = VK_TRUE;
    // Reset and AcquireNextImage have already destroyed the previous swap chain, so there is none
    // to hand over.
    info.oldSwapchain = VK_NULL_HANDLE;
    m_Swapchain = VK_NULL_HANDLE;
    const VkResult result = vk.vkCreateSwapchainKHR(m_Device, &info, nullptr, &m_Swapchain);
    if (result != VK_SUCCESS || m_Swapchain == VK_NULL_HANDLE)
    {
        // Success with a null handle also counts as failure, and is reported as
        // VK_ERROR_INITIALIZATION_FAILED because the result itself names no error.
        CheckVulkanResult(result != VK_SUCCESS ? result : VK_ERROR_INITIALIZATION_FAILED, kSwapChainSource, __LINE__);
        // Discards whatever the failed call left in the handle, so that Destroy takes down only
        // the surface.
        m_Swapchain = VK_NULL_HANDLE;
        Destroy();
        return false;
    }
    if (!CreateImageRecords(extent))
    {
        // The records made before the failure are already in the lists, so Destroy reaches them
        // too.
        Destroy();
        return false;
    }
    // Without a recorder nothing is cleared and the records stay in the undefined layout.
    if (recorder != nullptr)
        ClearImages(recorder);
    return true;
}

bool VKSwapChain::CreateImageRecords(VkExtent2D extent)
{
    uint32_t count = 0;
    VkResult result = vk.vkGetSwapchainImagesKHR(m_Device, m_Swapchain, &count, nullptr);
    dynamic_array<VkImage> handles(kMemTempAlloc);
    handles.resize_uninitialized(count);
    if (result == VK_SUCCESS && count != 0)
        result = vk.vkGetSwapchainImagesKHR(m_Device, m_Swapchain, &count, handles.data());
    // The driver may make more images than the minimum asked for, so its count decides the number
    // of records. Zero images would leave nothing to acquire and is treated as a failure.
    if (result != VK_SUCCESS || count == 0)
    {
        CheckVulkanResult(result != VK_SUCCESS ? result : VK_ERROR_INITIALIZATION_FAILED, kSwapChainSource, __LINE__);
        return false;
    }

    VkPhysicalDeviceMemoryProperties memoryProperties = {};
    if (m_UseIntermediate)
        vk.vkGetPhysicalDeviceMemoryProperties(m_PhysicalDevice, &memoryProperties);
    // Holds the address of memoryProperties, which are filled in only when intermediates will be
    // created from them.
    const VKImageCreationContext creation = {m_Device, &memoryProperties, m_MemoryAllocator, m_ReleaseQueue, m_FramebufferCache};
    const VkComponentSwizzle identity = VK_COMPONENT_SWIZZLE_IDENTITY;
    for (uint32_t i = 0; i < count; ++i)
    {
        VKImage* image = KAVRI_NEW(VKImage, kMemGfxDevice)(m_ReleaseQueue, m_Device, m_FramebufferCache, nullptr);
        image->image = HandleToU64(handles[i]);
        // The image belongs to the swap chain and goes with it; the record must not destroy it.
        image->ownsImage = false;
        image->aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        // New swap-chain images start out undefined. The record tracks the layout from here, and
        // Transition depends on it being true.
        image->layout = VK_IMAGE_LAYOUT_UNDEFINED;
        image->accessMask = 0;
        image->format = m_Format;
        image->usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
            VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        image->width = extent.width;
        image->height = extent.height;
        image->depth = 1;
        image->mipCount = 1;
        image->layerCount = 1;
        image->samples = 1;
        image->imageType = VK_IMAGE_TYPE_2D;
        image->tiling = VK_IMAGE_TILING_OPTIMAL;
        image->dimension = kVKImageDimension2D;
        image->CreateViews(m_Device, identity, identity, identity, identity, VK_FORMAT_UNDEFINED);
        // Added before the intermediate is tried, so that Destroy also finds this record when the
        // next step fails.
        m_Images.push_back(image);
        if (!m_UseIntermediate)
            continue;
        // Uses the same format as the swap chain but the engine's size. Transfer source is needed
        // for the blit in GetPresentImage, colour attachment for rendering into it.
        VKImage* intermediate = CreateImage(creation, kVKImageDimension2D, 1, VkExtent3D{m_Width, m_Height, 1}, m_Format, 1,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
            1, false, VK_FORMAT_UNDEFINED);
        if (intermediate == nullptr)
        {
            ErrorString("Vulkan swap chain: no intermediate image at the requested size");
            // The image list is now one longer than the list of intermediates; Destroy walks each
            // list by its own length.
            return false;
        }
        intermediate->CreateViews(m_Device, identity, identity, identity, identity, VK_FORMAT_UNDEFINED);
        // Pushed in step with m_Images, because GetPresentImage uses one index for both lists.
        m_IntermediateImages.push_back(intermediate);
    }
    return true;
}

void VKSwapChain::ClearImages(VKCommandRecorder* recorder)
{
    const VkClearColorValue black = {};
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    for (VKImage* image : m_Images)
    {
        image->Transition(recorder, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
        recorder->ClearColorImage(image->image, VK_IMAGE_LAYOUT_GENERAL, &black, 1, &range);
        image->Transition(recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    }
}

// Takes the parts down from the inside out: views, intermediates, swap chain, surface. Vulkan
// requires the swap chain to go before its surface. Each step accepts a missing part, so this also
// cleans up after a creation that stopped halfway.
void VKSwapChain::Destroy()
{
    for (size_t i = 0; i < m_Images.size(); ++i)
    {
        // The swap chain owns the image itself; the record takes its views down.
        m_Images[i]->image = 0;
        KAVRI_DELETE(m_Images[i], kMemGfxDevice);
        m_Images[i] = nullptr;
    }
    // A submitted frame may still use them.
    for (VKImage* intermediate : m_IntermediateImages)
        intermediate->Release();
    // With a length of 0, each index an earlier acquisition gave out is out of range for Present
    // and GetPresentImage.
    m_Images.resize_uninitialized(0);
    m_IntermediateImages.resize_uninitialized(0);
    if (m_Swapchain != VK_NULL_HANDLE)
        vk.vkDestroySwapchainKHR(m_Device, m_Swapchain, nullptr);
    m_Swapchain = VK_NULL_HANDLE;
    if (m_Surface != VK_NULL_HANDLE)
        vk.vkDestroySurfaceKHR(m_Instance, m_Surface, nullptr);
    m_Surface = VK_NULL_HANDLE;
}

VkResult VKSwapChain::Acquire(VkSemaphore semaphore, uint32_t* imageIndex)
{
    // Reports an absent swap chain as out of date, so AcquireNextImage tries to create it again. A
    // creation that failed once is thereby retried at the next acquisition.
    if (m_Swapchain == VK_NULL_HANDLE)
        return VK_ERROR_OUT_OF_DATE_KHR;
    return vk.vkAcquireNextImageKHR(m_Device, m_Swapchain, kAcquireTimeoutNanoseconds, semaphore, VK_NULL_HANDLE, imageIndex);
}

void VKSwapChain::AcquireNextImage(VkSemaphore semaphore, uint32_t* imageIndex, VKCommandRecorder* recorder)
{
    // Held over the recreation as well, so Present sees either the old swap chain or the finished
    // new one.
    Mutex::AutoLock lock(m_Mutex);
    *imageIndex = 0xFFFFFFFFu;
    VkResult result = Acquire(semaphore, imageIndex);
    // Only this result recreates. VK_SUBOPTIMAL_KHR is positive and matches no branch here: its
    // image is valid and is used without a report.
    if (result == VK_ERROR_OUT_OF_DATE_KHR)
    {
        // Earlier frames may still use the old images and their views; the device must finish them
        // before Destroy.
        vk.vkDeviceWaitIdle(m_Device);
        if (m_Swapchain != VK_NULL_HANDLE || m_Surface != VK_NULL_HANDLE)
            Destroy();
        // None of the new images is acquired yet: nothing may be recorded on them (the acquired
        // one leaves its undefined layout when the device prepares it).
        Create(nullptr);
        *imageIndex = 0xFFFFFFFFu;
        // A second and last attempt, so a window that keeps changing cannot hold the thread in a
        // loop. If the creation failed, this gives out of date again and that is what gets
        // reported.
        result = Acquire(semaphore, imageIndex);
        // Stricter than the first attempt: even VK_SUBOPTIMAL_KHR is reported for a brand-new swap
        // chain, though its index is kept.
        if (result != VK_SUCCESS)
            CheckVulkanResult(result, kSwapChainSource, 501);
    }
    else if (result < 0)
    {
        CheckVulkanResult(result, kSwapChainSource, 505);
    }
    else if (result == VK_TIMEOUT || result == VK_NOT_READY)
    {
        // The seconds come from the constant, 10000000000 ns giving 10, so the text follows a
        // changed timeout.
        ErrorString(Format("Vulkan swap chain: no image became available within %u s; the frame is not presented",
            unsigned(kAcquireTimeoutNanoseconds / 1000000000ull)).c_str());
    }
    // Whatever went wrong, the caller never gets an index beyond the images there are.
    if (result < 0 || result == VK_TIMEOUT || result == VK_NOT_READY || *imageIndex >= m_Images.size())
        *imageIndex = 0xFFFFFFFFu;
}

void VKSwapChain::Present(VkSemaphore waitSemaphore, uint32_t imageIndex)
{
    Mutex::AutoLock lock(m_Mutex);
    // Also stops the 0xFFFFFFFF of a failed acquisition, which exceeds any image count. The
    // semaphore is not waited on in that case.
    if (m_Swapchain == VK_NULL_HANDLE || imageIndex >= m_Images.size())
        return;
    VkPresentInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    // This pointer and the two below refer to a parameter and a member that outlast the call,
    // which is as long as Vulkan needs them.
    info.pWaitSemaphores = &waitSemaphore;
    info.swapchainCount = 1;
    info.pSwapchains = &m_Swapchain;
    info.pImageIndices = &imageIndex;
    const VkResult result = vk.vkQueuePresentKHR(m_Queue, &info);
    // Out of date and suboptimal are only reported: the next acquisition recreates.
    if (result != VK_SUCCESS)
        CheckVulkanResult(result, kSwapChainSource, 477);
}

VKImage* VKSwapChain::GetPresentImage(VKCommandRecorder* recorder, uint32_t imageIndex)
{
    if (imageIndex >= m_Images.size())
        return nullptr;
    VKImage* image = m_Images[imageIndex];
    // The engine rendered straight into the swap-chain image, so nothing has to be recorded.
    if (!m_UseIntermediate)
        return image;
    VKImage* intermediate = m_IntermediateImages[imageIndex];
    // Waits for the graphics stages and moves the image into the layout for blit writes. It starts
    // here because only the intermediate has been rendered to.
    image->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    // The corners span both images in full, for example 32 by 16 onto 64 by 64, so the picture is
    // stretched to fill the surface whatever its proportions.
    BlitImageRegion(recorder, intermediate, 0, 0, VkOffset3D{0, 0, 0},
        VkOffset3D{int32_t(intermediate->width), int32_t(intermediate->height), 1}, image, 0, 0, VkOffset3D{0, 0, 0},
        VkOffset3D{int32_t(image->width), int32_t(image->height), 1});
    return image;
}
