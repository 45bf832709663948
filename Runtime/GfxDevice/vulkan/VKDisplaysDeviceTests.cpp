// The Vulkan device with a second display, on lavapipe under an X server of the test's own: the
// screen layer's displays come through VKDisplayPlatform, the second display is activated with
// its own window and swap chain, each display is drawn to after SetActiveDisplay and reads back
// its own colour, and every frame presents both with bounded semaphores; destruction gives the
// second window back; an activation that fails after its acquisition lets the frame finish first.
#include "Runtime/GfxDevice/vulkan/VKDisplays.h"

#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKScreen.h"
#include "Runtime/GfxDevice/vulkan/VKWindowTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The screen layer of two displays: the main window and a 64x48 one made on activation.
struct TwoDisplays
{
    static inline bool secondActive = false;
    static inline int windowsMade = 0;
    static inline int windowsDestroyed = 0;

    static int32_t Count() { return 2; }
    static bool Query(int32_t index, VKScreenDisplay& out)
    {
        if (index == 0)
            out = VKScreenDisplay{true, true, true, 64, 64};
        else if (index == 1)
            out = VKScreenDisplay{false, true, secondActive, 64, 48};
        return index == 0 || index == 1;
    }
    static uintptr_t Create(int32_t, int32_t width, int32_t height, uint32_t)
    {
        ++windowsMade;
        return reinterpret_cast<uintptr_t>(CreatePlayerWindow("Display 1", nullptr, 0, 0, width, height, false, false));
    }
    static void Destroy(uintptr_t window)
    {
        ++windowsDestroyed;
        DestroyWindow(reinterpret_cast<SDL_Window*>(window));
    }
    // The quality level's sync count differs from the main swap chain's: the second display takes it.
    static void Present(int32_t& vSyncCount, int32_t& antiAliasing)
    {
        vSyncCount = 2;
        antiAliasing = 0;
    }
};

const VKDisplayPlatform kTwoDisplays = {TwoDisplays::Count, TwoDisplays::Query, TwoDisplays::Create, TwoDisplays::Destroy,
    TwoDisplays::Present};

// A device in the case's mode over the two displays, its swap chain set up for the window (null
// when either fails).
VulkanGfxDevice* CreateDeviceWithTwoDisplays(const VulkanDeviceCase& c, LavapipeTestHarness& harness, const VulkanTestWindow& window)
{
    TwoDisplays::secondActive = false;
    TwoDisplays::windowsMade = TwoDisplays::windowsDestroyed = 0;
    SetVulkanDisplayPlatform(&kTwoDisplays);
    VulkanDeviceTestSettings::Use(c);
    VulkanGfxDevice* device = static_cast<VulkanGfxDevice*>(CreateVulkanGfxDevice());
    if (device == nullptr)
        return nullptr;
    harness.AttachCallback(GetVKContext().instance);
    int local = 0;
    if (InitializeOrResetSwapChain(window.Handle(), 0, 0, 64, 64, 0, 0, 0, 1, &local, &local, &local))
        return device;
    KAVRI_DELETE(device, kMemGfxDevice);
    harness.DetachCallback();
    DestroyVulkanContext();
    return nullptr;
}
}

TEST(VulkanLavapipeXvfb, ASecondDisplayIsActivatedDrawnAndPresentedWithTheMainOne)
{
    VulkanTestWindow testWindow("Vulkan device", 64, 64);
    LavapipeTestHarness harness;
    if (const char* reason = VulkanWindowTestSkipReason(testWindow, harness))
        GTEST_SKIP() << reason;
    ASSERT_EQ("", testWindow.Problem());
    VulkanDeviceTestSettings settings;

    const float green[4] = {0, 1, 0, 1};
    const float magenta[4] = {1, 0, 1, 1};
    const uint8_t greenTexel[4] = {0, 255, 0, 255};
    const uint8_t magentaTexel[4] = {255, 0, 255, 255};
    for (const VulkanDeviceCase& c : kVulkanDeviceCases)
    {
        VulkanGfxDevice* device = CreateDeviceWithTwoDisplays(c, harness, testWindow);
        ASSERT_NE(nullptr, device) << c.name;
        ASSERT_EQ(2u, device->GetDisplayList()->GetDisplayCount()) << c.name;

        {
            LogTestCapture capture;
            EXPECT_TRUE(device->ActivateDisplay(0)) << c.name;
            EXPECT_FALSE(device->ActivateDisplay(2)) << c.name << ": a display the screen layer does not know";
            EXPECT_TRUE(capture.AllPrinted().empty()) << capture.AllPrinted();
            EXPECT_TRUE(device->ActivateDisplay(1)) << c.name;
            EXPECT_EQ("Activating display 1\n", capture.AllPrinted()) << c.name;
        }
        ASSERT_NE(nullptr, device->GetDisplayList()->GetDisplay(1)->swapChain) << c.name;
        const SwapChainSettings& secondSettings = device->GetDisplayList()->GetDisplay(1)->swapChain->GetSettings();
        EXPECT_EQ(2u, secondSettings.vSyncCount) << c.name;
        EXPECT_EQ(1u, secondSettings.sampleCount) << c.name << ": no anti-aliasing is one sample";
        TwoDisplays::secondActive = true;
        EXPECT_EQ(1, TwoDisplays::windowsMade) << c.name;
        EXPECT_EQ(device->GetMainSwapChain(), device->GetSwapChain()) << c.name << ": rendering goes on to display 0";
        EXPECT_FALSE(device->ActivateDisplay(1)) << c.name << ": already active";
        const VKDisplay& second = *device->GetDisplayList()->GetDisplay(1);
        ASSERT_NE(nullptr, second.swapChain) << c.name;
        EXPECT_NE(device->GetMainSwapChain(), second.swapChain) << c.name;

        uint32_t semaphoresAfterWarmUp = 0;
        int wrongSecond = 0;
        int wrongMain = 0;
        for (int frame = 0; frame < 12; ++frame)
        {
            device->BeginFrame();
            device->SetActiveDisplay(1);
            EXPECT_EQ(second.swapChain, device->GetSwapChain()) << c.name << " frame " << frame;
            device->Clear(kGfxClearColor, green, 1.0f, 0);
            std::vector<uint8_t> pixels(64 * 48 * 4, 0x55);
            EXPECT_TRUE(device->CaptureScreenshot(0, 0, 64, 48, pixels.data())) << c.name;
            wrongSecond += CountTexelsOtherThan(pixels, greenTexel);

            device->SetActiveDisplay(0);
            EXPECT_EQ(device->GetMainSwapChain(), device->GetSwapChain()) << c.name;
            device->Clear(kGfxClearColor, magenta, 1.0f, 0);
            pixels.assign(64 * 64 * 4, 0x55);
            EXPECT_TRUE(device->CaptureScreenshot(0, 0, 64, 64, pixels.data())) << c.name;
            wrongMain += CountTexelsOtherThan(pixels, magentaTexel);
            device->EndFrame();
            device->PresentFrame();
            EXPECT_EQ(device->GetMainSwapChain(), device->GetSwapChain()) << c.name;
            if (frame == 5)
                semaphoresAfterWarmUp = device->GetPoolCounts().semaphoresCreated;
        }
        EXPECT_EQ(0, wrongSecond) << c.name;
        EXPECT_EQ(0, wrongMain) << c.name;
        device->FinishRendering();
        EXPECT_EQ(semaphoresAfterWarmUp, device->GetPoolCounts().semaphoresCreated) << c.name;

        KAVRI_DELETE(device, kMemGfxDevice);
        harness.DetachCallback();
        DestroyVulkanContext();
        EXPECT_EQ(1, TwoDisplays::windowsDestroyed) << c.name;
        SetVulkanDisplayPlatform(nullptr);
    }
}

namespace
{
// Depth images cannot be made while it is armed: a further display's activation then fails after
// its swap chain is made and an image of it acquired (the colour surface needs no image of its own).
struct NoDepthImages
{
    static inline PFN_vkCreateImage s_CreateImage = nullptr;
    static VkResult VKAPI_PTR CreateImage(VkDevice device, const VkImageCreateInfo* info, const VkAllocationCallbacks* allocator,
        VkImage* image)
    {
        if ((info->usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        return s_CreateImage(device, info, allocator, image);
    }
};
}

// An activation that fails after it acquired an image of the display's new swap chain: the frame's
// commands already changed that image's layout and the next submission waits on its acquisition,
// so the swap chain goes only once that work is done. The display stays inactive with its window
// given back, and the main display goes on drawing and presenting.
TEST(VulkanLavapipeXvfb, AnActivationThatFailsAfterItsAcquisitionLetsTheFrameFinishFirst)
{
    VulkanTestWindow testWindow("Vulkan device", 64, 64);
    LavapipeTestHarness harness;
    if (const char* reason = VulkanWindowTestSkipReason(testWindow, harness))
        GTEST_SKIP() << reason;
    ASSERT_EQ("", testWindow.Problem());
    VulkanDeviceTestSettings settings;
    const float green[4] = {0, 1, 0, 1};
    const uint8_t greenTexel[4] = {0, 255, 0, 255};
    for (const VulkanDeviceCase& c : kVulkanDeviceCases)
    {
        VulkanGfxDevice* device = CreateDeviceWithTwoDisplays(c, harness, testWindow);
        ASSERT_NE(nullptr, device) << c.name;

        device->BeginFrame();
        device->BindBackBufferAsRenderTarget();
        device->Clear(kGfxClearColor, green, 1.0f, 0);
        const uint32_t acquisitions = device->GetPoolCounts().acquisitions;
        NoDepthImages::s_CreateImage = vk.vkCreateImage;
        vk.vkCreateImage = NoDepthImages::CreateImage;
        {
            LogTestCapture capture;
            EXPECT_FALSE(device->ActivateDisplay(1)) << c.name;
        }
        vk.vkCreateImage = NoDepthImages::s_CreateImage;
        EXPECT_EQ(acquisitions + 1, device->GetPoolCounts().acquisitions) << c.name << ": the new swap chain's image was acquired";
        EXPECT_EQ(1, TwoDisplays::windowsMade) << c.name;
        EXPECT_EQ(1, TwoDisplays::windowsDestroyed) << c.name;
        EXPECT_EQ(nullptr, device->GetDisplayList()->GetDisplay(1)->swapChain) << c.name;
        EXPECT_EQ(device->GetMainSwapChain(), device->GetSwapChain()) << c.name;

        // The frame goes on where it was, and the frames after it too.
        for (int frame = 0; frame < 3; ++frame)
        {
            if (frame > 0)
            {
                device->BeginFrame();
                device->BindBackBufferAsRenderTarget();
                device->Clear(kGfxClearColor, green, 1.0f, 0);
            }
            std::vector<uint8_t> pixels(64 * 64 * 4, 0x55);
            EXPECT_TRUE(device->CaptureScreenshot(0, 0, 64, 64, pixels.data())) << c.name;
            EXPECT_EQ(0, CountTexelsOtherThan(pixels, greenTexel)) << c.name << " frame " << frame;
            device->EndFrame();
            device->PresentFrame();
        }
        device->FinishRendering();
        KAVRI_DELETE(device, kMemGfxDevice);
        harness.DetachCallback();
        DestroyVulkanContext();
        SetVulkanDisplayPlatform(nullptr);
    }
}
