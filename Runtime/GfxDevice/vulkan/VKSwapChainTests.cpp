// The swap chain on the fake driver: the present-mode, image-count, format and extent choices as
// tables, creation with and without intermediate images, the refusals that leave it empty, and
// the recreation when acquisition finds it out of date.
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"

#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKWindowSurface.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorSpace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the swap chain against a fake driver and checks what it asks for, what it keeps and what it
// reports. The first two tests call the choice functions directly with tables. The others use a
// fixture that points the window-system entries of the vk table at FakeSurface, whose fields
// script the answers and record the calls. Those entries are plain functions, so they find the
// fixture's surface through FakeSurface::Current(), which must be set as long as a swap chain can
// still call them.
TEST(VulkanSwapChainChoices, PresentModesFollowTheVerticalSyncPreference)
{
    const VkPresentModeKHR fifo = VK_PRESENT_MODE_FIFO_KHR;
    const VkPresentModeKHR mailbox = VK_PRESENT_MODE_MAILBOX_KHR;
    const VkPresentModeKHR immediate = VK_PRESENT_MODE_IMMEDIATE_KHR;
    const VkPresentModeKHR relaxed = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    struct Case
    {
        std::vector<VkPresentModeKHR> listed;
        bool noVSync;
        VkPresentModeKHR chosen;
    };
    // Driver's list, no vertical sync, expected mode. The third row lists immediate but wants
    // vertical sync, so mailbox wins; the fourth has the same wish turned round and takes
    // immediate although it is listed last. The empty list falls back to fifo.
    const Case cases[] = {
        {{fifo, mailbox}, true, mailbox},
        {{fifo}, false, fifo},
        {{fifo, mailbox, immediate}, false, mailbox},
        {{fifo, relaxed, immediate}, true, immediate},
        {{fifo, relaxed}, true, relaxed},
        {{}, false, fifo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chosen, ChooseSwapChainPresentMode(c.listed.data(), uint32_t(c.listed.size()), c.noVSync)) << c.listed.size();
}

TEST(VulkanSwapChainChoices, ImageCountsExtentsAndFormats)
{
    // Minimum, maximum, expected count, starting from a wish for 3. A maximum of 0 sets no limit,
    // 2 to 2 lowers the wish to 2, 4 to 8 raises it to 4, and 1 to 3 just allows it.
    const uint32_t counts[][3] = {{2, 0, 3}, {2, 2, 2}, {4, 8, 4}, {1, 3, 3}};
    for (const auto& c : counts)
    {
        VkSurfaceCapabilitiesKHR capabilities = {};
        capabilities.minImageCount = c[0];
        capabilities.maxImageCount = c[1];
        EXPECT_EQ(c[2], ChooseSwapChainImageCount(capabilities)) << c[0] << " " << c[1];
    }

    VkSurfaceCapabilitiesKHR capabilities = {};
    capabilities.currentExtent = {640, 480};
    capabilities.minImageExtent = {16, 16};
    capabilities.maxImageExtent = {1024, 512};
    // The surface states its own width, so the requested 100 is ignored although it lies within
    // the limits.
    EXPECT_EQ(640u, ChooseSwapChainExtent(capabilities, 100, 100).width);
    // The surface lets the swap chain decide: the requested size within the surface's limits.
    capabilities.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // One side too large and one too small, so both ends of the clamp are used: 2000 drops to 1024
    // and 8 rises to 16.
    const VkExtent2D decided = ChooseSwapChainExtent(capabilities, 2000, 8);
    EXPECT_EQ(1024u, decided.width);
    EXPECT_EQ(16u, decided.height);

    const VkSurfaceFormatKHR unorm = {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR srgb = {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    // The sRGB entry is second, so the linear case passes only if the search goes beyond the first
    // entry.
    const VkSurfaceFormatKHR both[] = {unorm, srgb};
    VkSurfaceFormatKHR chosen = {};
    ASSERT_TRUE(ChooseSwapChainFormat(both, 2, true, chosen));
    EXPECT_EQ(VK_FORMAT_B8G8R8A8_SRGB, chosen.format);
    ASSERT_TRUE(ChooseSwapChainFormat(both, 2, false, chosen));
    EXPECT_EQ(VK_FORMAT_B8G8R8A8_UNORM, chosen.format);
    // Nothing of the wanted kind: the first listed; nothing at all: no choice.
    ASSERT_TRUE(ChooseSwapChainFormat(&srgb, 1, false, chosen));
    EXPECT_EQ(VK_FORMAT_B8G8R8A8_SRGB, chosen.format);
    // A null list is allowed with a count of 0, because the count is tested before the list is
    // read.
    EXPECT_FALSE(ChooseSwapChainFormat(nullptr, 0, true, chosen));
}

namespace
{
// The window-system half of the fake driver: one surface whose answers come from these fields.
struct FakeSurface
{
    VkSurfaceCapabilitiesKHR capabilities = {};
    VkBool32 supported = VK_TRUE;
    std::vector<VkSurfaceFormatKHR> formats = {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    std::vector<VkPresentModeKHR> modes = {VK_PRESENT_MODE_FIFO_KHR};
    uint32_t imageCount = 3;
    VkResult createResult = VK_SUCCESS;
    VkResult imagesResult = VK_SUCCESS;
    // Answers of successive acquisitions; VK_SUCCESS once they run out.
    std::vector<VkResult> acquireResults;
    // Kept so that a test can check that the wait is bounded.
    uint64_t lastAcquireTimeout = 0;
    // A copy of each creation request, refused ones included, so the size counts attempts and not
    // live swap chains.
    std::vector<VkSwapchainCreateInfoKHR> created;
    // Also numbers the handles, the first surface being 0x5101. Comparing it with
    // surfacesDestroyed shows whether a surface was left behind.
    int surfacesCreated = 0;
    int surfacesDestroyed = 0;
    int swapchainsDestroyed = 0;
    // Runs on across swap chains and is reduced by imageCount when used.
    uint32_t nextImage = 0;

    // Returns a reference to the pointer, so the fixture can both set and clear it. The driver
    // functions have no object of their own and reach the fields through it.
    static FakeSurface*& Current()
    {
        static FakeSurface* current = nullptr;
        return current;
    }
    static VkResult VKAPI_PTR CreateXlib(VkInstance, const void*, const VkAllocationCallbacks*, VkSurfaceKHR* out)
    {
        *out = U64ToHandle<VkSurfaceKHR>(uint64_t(0x5100 + ++Current()->surfacesCreated));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroySurface(VkInstance, VkSurfaceKHR, const VkAllocationCallbacks*) { ++Current()->surfacesDestroyed; }
    static VkResult VKAPI_PTR Capabilities(VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR* out)
    {
        *out = Current()->capabilities;
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR Support(VkPhysicalDevice, uint32_t, VkSurfaceKHR, VkBool32* out)
    {
        *out = Current()->supported;
        return VK_SUCCESS;
    }
    // Follows Vulkan's two-call pattern: a null out asks for the count only, otherwise at most the
    // caller's count is copied.
    template <typename T>
    static VkResult List(const std::vector<T>& items, uint32_t* count, T* out)
    {
        if (out != nullptr)
            for (uint32_t i = 0; i < *count && i < items.size(); ++i)
                out[i] = items[i];
        *count = uint32_t(items.size());
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR Formats(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkSurfaceFormatKHR* out)
    {
        return List(Current()->formats, count, out);
    }
    static VkResult VKAPI_PTR Modes(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkPresentModeKHR* out)
    {
        return List(Current()->modes, count, out);
    }
    static VkResult VKAPI_PTR CreateSwapchain(VkDevice, const VkSwapchainCreateInfoKHR* info, const VkAllocationCallbacks*,
        VkSwapchainKHR* out)
    {
        FakeSurface& s = *Current();
        // Recorded before the result is decided, so a refused creation can be inspected too.
        s.created.push_back(*info);
        *out = s.createResult == VK_SUCCESS ? U64ToHandle<VkSwapchainKHR>(uint64_t(0x5200 + s.created.size())) : VK_NULL_HANDLE;
        return s.createResult;
    }
    static void VKAPI_PTR DestroySwapchain(VkDevice, VkSwapchainKHR, const VkAllocationCallbacks*) { ++Current()->swapchainsDestroyed; }
    static VkResult VKAPI_PTR Images(VkDevice, VkSwapchainKHR, uint32_t* count, VkImage* out)
    {
        FakeSurface& s = *Current();
        // Returns before writing the count, so the caller's initial 0 stands.
        if (s.imagesResult != VK_SUCCESS)
            return s.imagesResult;
        if (out != nullptr)
            for (uint32_t i = 0; i < *count && i < s.imageCount; ++i)
                out[i] = U64ToHandle<VkImage>(uint64_t(0x5300 + i));
        *count = s.imageCount;
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR Acquire(VkDevice, VkSwapchainKHR, uint64_t timeout, VkSemaphore, VkFence, uint32_t* index)
    {
        // The index is written and moved on even when the scripted answer is an error. The swap
        // chain has to discard it by itself, which the timeout test relies on.
        FakeSurface& s = *Current();
        s.lastAcquireTimeout = timeout;
        *index = s.nextImage++ % s.imageCount;
        if (s.acquireResults.empty())
            return VK_SUCCESS;
        const VkResult result = s.acquireResults.front();
        s.acquireResults.erase(s.acquireResults.begin());
        return result;
    }
    static VKNativeWindow Window(uintptr_t window)
    {
        // Window 0 stands for an unsupported window system, kind 3. Other values pass as X11
        // windows with a display pointer that is not null.
        return window == 0 ? VKNativeWindow{3, nullptr, 0} : VKNativeWindow{kVulkanWindowSystemX11, &Current()->display, window};
    }

    // Only its address is used, as the display pointer.
    int display = 0;
};

class VulkanSwapChain : public ::testing::Test
{
protected:
    // Static because it runs as the initializer of a member, before the fixture is complete.
    static VKContext Context()
    {
        VKContext context;
        context.instance = FakeVulkanDriver::FakeHandle<VkInstance>(0x10);
        context.physicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
        context.device = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
        context.graphicsQueue = FakeVulkanDriver::FakeHandle<VkQueue>(0x30);
        context.queueFamilyIndex = 0;
        return context;
    }
    VulkanSwapChain()
    {
        // The members are already built here. That works because the VKSwapChain constructor only
        // copies handles and calls no driver function.
        FakeSurface::Current() = &surface;
        vk.vkCreateXlibSurfaceKHR = FakeSurface::CreateXlib;
        vk.vkDestroySurfaceKHR = FakeSurface::DestroySurface;
        vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR = FakeSurface::Capabilities;
        vk.vkGetPhysicalDeviceSurfaceSupportKHR = FakeSurface::Support;
        vk.vkGetPhysicalDeviceSurfaceFormatsKHR = FakeSurface::Formats;
        vk.vkGetPhysicalDeviceSurfacePresentModesKHR = FakeSurface::Modes;
        vk.vkCreateSwapchainKHR = FakeSurface::CreateSwapchain;
        vk.vkDestroySwapchainKHR = FakeSurface::DestroySwapchain;
        vk.vkGetSwapchainImagesKHR = FakeSurface::Images;
        vk.vkAcquireNextImageKHR = FakeSurface::Acquire;
        SetVulkanNativeWindowProvider(FakeSurface::Window);
        // Equal to the requested size below, so the fixture's swap chain needs no intermediates
        // unless a test changes one of the two.
        surface.capabilities.currentExtent = {64, 64};
        // The maximum stays 0, meaning no limit, so the usual wish for 3 images is met.
        surface.capabilities.minImageCount = 2;
        // Contains the transfer-source bit 0x1, which decides whether the swap chain asks for that
        // usage.
        surface.capabilities.supportedUsageFlags = 0x9F;
        surface.capabilities.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
        surface.capabilities.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        // Any value but 0 makes the fake provider answer with an X11 window.
        settings.window = 0x4A00007;
        settings.width = settings.height = 64;
        settings.vSyncCount = 1;
    }
    ~VulkanSwapChain() override
    {
        // Must come before Current() is cleared, because the fake destroy functions count through
        // it. The member's own destructor runs later and then finds nothing left to destroy.
        swapChain.Destroy();
        SetVulkanNativeWindowProvider(nullptr);
        FakeSurface::Current() = nullptr;
    }

    FakeVulkanDriver driver;
    FakeSurface surface;
    // Made before the swap chain, which copies its handles.
    VKContext context = Context();
    VKFramebufferCache framebuffers{FakeVulkanDriver::FakeHandle<VkDevice>(0x20)};
    // The allocator is null because this swap chain stays at the surface's size and allocates no
    // image. The test with intermediates makes its own swap chain.
    VKSwapChain swapChain{&context, nullptr, &framebuffers, nullptr};
    SwapChainSettings settings = {};
};
}

TEST_F(VulkanSwapChain, CreationAtTheSurfaceExtentMakesOneRecordPerImageAndClearsThem)
{
    VKCommandRecorder recorder(context.device, 0, true);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    ASSERT_TRUE(swapChain.Reset(settings, &recorder));
    ASSERT_EQ(1u, surface.created.size());
    const VkSwapchainCreateInfoKHR& info = surface.created[0];
    EXPECT_EQ(3u, info.minImageCount);
    // Colour attachment 0x10, transfer destination 0x2, input attachment 0x80 and, as the surface
    // supports it, transfer source 0x1.
    EXPECT_EQ(0x93u, info.imageUsage);
    EXPECT_EQ(VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, info.compositeAlpha);
    EXPECT_EQ(VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, info.preTransform);
    EXPECT_EQ(VK_PRESENT_MODE_FIFO_KHR, info.presentMode);
    EXPECT_EQ(64u, info.imageExtent.width);
    EXPECT_FALSE(swapChain.UsesIntermediate());
    ASSERT_EQ(3u, swapChain.GetImageCount());
    EXPECT_TRUE(swapChain.GetIntermediateImages().empty());
    for (VKImage* image : swapChain.GetImages())
    {
        // The clears leave each image in this layout, and the record must say so for the next
        // transition to start from the right one.
        EXPECT_EQ(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, image->layout);
        EXPECT_NE(0u, image->mainView);
        EXPECT_FALSE(image->ownsImage);
    }
    int clears = 0;
    for (const std::string& command : driver.commands)
        clears += command == "ClearColorImage";
    EXPECT_EQ(3, clears);
    // At the surface's own size the hand-over records nothing.
    driver.commands.clear();
    EXPECT_EQ(swapChain.GetImages()[1], swapChain.GetPresentImage(&recorder, 1));
    EXPECT_TRUE(driver.commands.empty());
    // There are three images, so 3 is the first index out of range.
    EXPECT_EQ(nullptr, swapChain.GetPresentImage(&recorder, 3));

    // A reset goes through empty: new surface, new swap chain, views of the old records gone.
    const size_t views = driver.destroyedImageViews.size();
    // Drops the transfer-source bit, so the second request must be 0x93 without 0x1, which is
    // 0x92.
    surface.capabilities.supportedUsageFlags = 0x12;
    surface.capabilities.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    ASSERT_TRUE(swapChain.Reset(settings, nullptr));
    EXPECT_EQ(1, surface.swapchainsDestroyed);
    EXPECT_EQ(1, surface.surfacesDestroyed);
    // The old records own their views even though they do not own their images, so a reset has to
    // destroy more views.
    EXPECT_LT(views, driver.destroyedImageViews.size());
    EXPECT_EQ(0x92u, surface.created[1].imageUsage);
    EXPECT_EQ(VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, surface.created[1].compositeAlpha);
}

TEST_F(VulkanSwapChain, AnotherRequestedSizeRendersIntoIntermediatesScaledWithOneBlit)
{
    // Optimal tiling offers just rendering and blitting from, the features given to the
    // intermediate's format here.
    driver.formats = {{VK_FORMAT_B8G8R8A8_UNORM, {0, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT, 0}}};
    // Needs a real allocator, unlike the fixture's swap chain, because the intermediates take
    // memory of their own.
    VKSwapChain scaled(&context, GetDedicatedMemoryAllocator(), &framebuffers, nullptr);
    settings.width = 32;
    settings.height = 16;
    ASSERT_TRUE(scaled.Reset(settings, nullptr));
    EXPECT_TRUE(scaled.UsesIntermediate());
    // The swap chain keeps the surface's 64 while GetWidth gives the engine's 32.
    EXPECT_EQ(64u, surface.created[0].imageExtent.width);
    EXPECT_EQ(32u, scaled.GetWidth());
    ASSERT_EQ(3u, scaled.GetIntermediateImages().size());
    EXPECT_EQ(32u, scaled.GetIntermediateImages()[0]->width);
    // Transfer source 0x1, transfer destination 0x2, sampled 0x4 and colour attachment 0x10.
    // Swap-chain images are not created by the engine, so the last recorded image is an
    // intermediate.
    EXPECT_EQ(0x17u, driver.imageInfos.back().usage);

    VKCommandRecorder recorder(context.device, 0, true);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    driver.commands.clear();
    VKImage* presented = scaled.GetPresentImage(&recorder, 2);
    // What comes back is the swap-chain image with the scaled picture, since an intermediate
    // cannot be presented.
    EXPECT_EQ(scaled.GetImages()[2], presented);
    int blits = 0;
    for (const std::string& command : driver.commands)
        blits += command == "BlitImage";
    EXPECT_EQ(1, blits);
    ASSERT_EQ(1u, driver.blitRegions.size());
    EXPECT_EQ(VK_FILTER_LINEAR, driver.blitFilters[0]);
    // The far corners show the scaling: 32 wide at the source, 64 wide at the destination, in a
    // single region.
    EXPECT_EQ(32, driver.blitRegions[0].srcOffsets[1].x);
    EXPECT_EQ(64, driver.blitRegions[0].dstOffsets[1].x);
    scaled.Destroy();
}

// Each refusal leaves the swap chain empty, reported, with nothing left to index.
TEST_F(VulkanSwapChain, RefusalsLeaveItEmptyAndAcquisitionGivesNoIndex)
{
    struct Case
    {
        const char* what;
        uintptr_t window;
        VkBool32 supported;
        bool formats;
        VkResult createResult;
        VkResult imagesResult;
        const char* message;
    };
    // Ordered as Create meets them: window system, queue support, formats, creation, images. Each
    // row fails at one stage and lets the earlier ones pass, so later rows have more to undo.
    const Case cases[] = {
        {"unsupported window system", 0, VK_TRUE, true, VK_SUCCESS, VK_SUCCESS, "Unsupported windowing backend 3"},
        {"queue cannot present", 1, VK_FALSE, true, VK_SUCCESS, VK_SUCCESS, "cannot present"},
        {"no format", 1, VK_TRUE, false, VK_SUCCESS, VK_SUCCESS, "lists no format"},
        {"creation refused", 1, VK_TRUE, true, VK_ERROR_INITIALIZATION_FAILED, VK_SUCCESS, "VK_ERROR_INITIALIZATION_FAILED"},
        {"no images", 1, VK_TRUE, true, VK_SUCCESS, VK_ERROR_OUT_OF_HOST_MEMORY, "VK_ERROR_OUT_OF_HOST_MEMORY"},
    };
    // One swap chain goes through all rows, so each reset also starts from the empty state the row
    // before it left.
    for (const Case& c : cases)
    {
        // New for each row, so a message from an earlier refusal cannot satisfy this one.
        LogTestCapture capture;
        capture.passThrough = false;
        settings.window = c.window;
        surface.supported = c.supported;
        surface.formats = c.formats ? std::vector<VkSurfaceFormatKHR>{{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}}
                                    : std::vector<VkSurfaceFormatKHR>{};
        surface.createResult = c.createResult;
        surface.imagesResult = c.imagesResult;
        EXPECT_FALSE(swapChain.Reset(settings, nullptr)) << c.what;
        EXPECT_EQ(VK_NULL_HANDLE, swapChain.GetHandle()) << c.what;
        EXPECT_EQ(VK_NULL_HANDLE, swapChain.GetSurface()) << c.what;
        EXPECT_EQ(0u, swapChain.GetImageCount()) << c.what;
        // Both counts run on over the rows. The first row makes no surface at all; the others must
        // destroy each one they made.
        EXPECT_EQ(surface.surfacesCreated, surface.surfacesDestroyed) << c.what;
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(c.message)) << c.what << ": " << capture.AllPrinted();
        uint32_t index = 0;
        // Acquiring on an empty swap chain tries to create it again; with this answer that attempt
        // cannot yield images either.
        surface.imagesResult = VK_ERROR_OUT_OF_HOST_MEMORY;
        swapChain.AcquireNextImage(VK_NULL_HANDLE, &index, nullptr);
        EXPECT_EQ(0xFFFFFFFFu, index) << c.what;
        // Index 0 is out of range without images, so the call has to return before it reaches the
        // driver.
        swapChain.Present(VK_NULL_HANDLE, 0);
        EXPECT_TRUE(driver.presentations.empty()) << c.what;
    }
}

TEST_F(VulkanSwapChain, AnOutOfDateAcquisitionRecreatesOnceAndReportsOnlyTheSecondAttempt)
{
    ASSERT_TRUE(swapChain.Reset(settings, nullptr));
    uint32_t index = 0xFFFFFFFFu;
    struct Case
    {
        std::vector<VkResult> results;
        // A running total, as the rows share one swap chain: the first reset makes 1, and each row
        // that starts with out of date adds one.
        size_t swapChainsAfter;
        bool reported;
    };
    // Suboptimal passes silently on the first attempt but is reported on the second, where only
    // VK_SUCCESS is accepted. A row with a single out of date succeeds on its retry because the
    // script has run out. A lost device is reported without a recreation, so the total stays at 4.
    const Case cases[] = {
        {{VK_SUBOPTIMAL_KHR}, 1, false},
        {{VK_ERROR_OUT_OF_DATE_KHR}, 2, false},
        {{VK_ERROR_OUT_OF_DATE_KHR, VK_SUBOPTIMAL_KHR}, 3, true},
        {{VK_ERROR_OUT_OF_DATE_KHR, VK_ERROR_OUT_OF_DATE_KHR}, 4, true},
        {{VK_ERROR_DEVICE_LOST}, 4, true},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        capture.passThrough = false;
        surface.acquireResults = c.results;
        const int idleWaits = driver.deviceWaitIdleCalls;
        swapChain.AcquireNextImage(U64ToHandle<VkSemaphore>(0x77), &index, nullptr);
        EXPECT_EQ(c.swapChainsAfter, surface.created.size()) << c.results.size();
        EXPECT_EQ(c.reported, capture.AllPrinted().find("Vulkan error") != std::string::npos) << capture.AllPrinted();
        // The device is waited for exactly once when the swap chain is rebuilt and not at all
        // otherwise.
        EXPECT_EQ(c.results[0] == VK_ERROR_OUT_OF_DATE_KHR ? idleWaits + 1 : idleWaits, driver.deviceWaitIdleCalls);
        // The whole script was used, so the second attempt really took place where a row lists two
        // answers.
        EXPECT_TRUE(surface.acquireResults.empty());
    }
    surface.acquireResults.clear();
    // After two failing rows the swap chain must still give out a valid index.
    swapChain.AcquireNextImage(VK_NULL_HANDLE, &index, nullptr);
    EXPECT_LT(index, swapChain.GetImageCount());
}

// An image that does not become available in time fails the frame with a report; the wait is
// bounded, never forever.
TEST_F(VulkanSwapChain, AnAcquisitionThatTimesOutGivesNoImageAndSaysSo)
{
    ASSERT_TRUE(swapChain.Reset(settings, nullptr));
    // Both codes are positive, so a check for negative results alone would let them through with
    // the index the fake has written.
    for (VkResult answer : {VK_TIMEOUT, VK_NOT_READY})
    {
        LogTestCapture capture;
        capture.passThrough = false;
        surface.acquireResults = {answer};
        uint32_t index = 0;
        swapChain.AcquireNextImage(VK_NULL_HANDLE, &index, nullptr);
        EXPECT_EQ(0xFFFFFFFFu, index) << answer;
        // The 10 is worked out from the timeout constant, so changing the constant means changing
        // this text.
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("no image became available within 10 s")) << capture.AllPrinted();
        // In Vulkan UINT64_MAX means waiting without end and 0 means not waiting at all; the
        // timeout must lie between them.
        EXPECT_LT(surface.lastAcquireTimeout, UINT64_MAX);
        EXPECT_GT(surface.lastAcquireTimeout, 0u);
        EXPECT_EQ(1u, surface.created.size()) << "a timeout does not recreate the swap chain";
    }
}

// The images of a swap chain recreated on acquisition are not acquired yet: nothing is recorded
// on them, whatever recorder the acquisition is given.
TEST_F(VulkanSwapChain, AnOutOfDateRecreationRecordsNothingOnTheUnacquiredImages)
{
    // Reset without a recorder, so no clear of the first images is mixed up with what the
    // acquisition does.
    ASSERT_TRUE(swapChain.Reset(settings, nullptr));
    VKCommandRecorder recorder(context.device, 0, true);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    driver.commands.clear();
    surface.acquireResults = {VK_ERROR_OUT_OF_DATE_KHR};
    uint32_t index = 0xFFFFFFFFu;
    // Passes a recorder that is ready for use, so an empty result shows that the recreation leaves
    // it alone and not that it had none.
    swapChain.AcquireNextImage(U64ToHandle<VkSemaphore>(0x77), &index, &recorder);
    EXPECT_EQ(2u, surface.created.size());
    EXPECT_LT(index, swapChain.GetImageCount());
    // The fake driver logs destroyed views among its commands, so these entries are expected from
    // taking down the old records.
    for (const std::string& command : driver.commands)
        EXPECT_TRUE(command == "DestroyImageView") << command << ": only the old records' views go";
    // The undefined layout confirms that the new images were neither cleared nor moved.
    for (VKImage* image : swapChain.GetImages())
        EXPECT_EQ(VK_IMAGE_LAYOUT_UNDEFINED, image->layout);
}

TEST_F(VulkanSwapChain, PresentationReportsAnOutOfDateSwapChainAndLeavesRecreationToTheNextAcquisition)
{
    ASSERT_TRUE(swapChain.Reset(settings, nullptr));
    LogTestCapture capture;
    capture.passThrough = false;
    driver.presentResult = VK_ERROR_OUT_OF_DATE_KHR;
    // Index 2 is the last of the three images and passes the range check, so the failure comes
    // from the driver's answer.
    swapChain.Present(U64ToHandle<VkSemaphore>(0x88), 2);
    // The fake notes the request even though it answers with an error, which lets the arguments be
    // checked.
    ASSERT_EQ(1u, driver.presentations.size());
    EXPECT_EQ(0x88u, driver.presentations[0].waitSemaphore);
    EXPECT_EQ(2u, driver.presentations[0].imageIndex);
    EXPECT_EQ(HandleToU64(swapChain.GetHandle()), driver.presentations[0].swapchain);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("VK_ERROR_OUT_OF_DATE_KHR"));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("line: 477"));
    // Still the one swap chain from the reset: Present reports the error and rebuilds nothing.
    EXPECT_EQ(1u, surface.created.size());
}
