// The swap chain presenting to a window of an X server the test starts itself (Xvfb on a free
// display), driven by the stand-in device on lavapipe with the submission thread, natively and
// under the emulator: frames acquired, cleared through a render pass and presented, the
// swap-chain image read back before present, and the swap chain following the resized window.
#include "Runtime/GfxDevice/vulkan/VKStandInDeviceTestSupport.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKWindowSurface.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>


#include <cstring>
#include <string>

namespace
{
// Copies the cleared swap-chain image into a host buffer before it is presented (the server's
// own presentation cannot be read back).
struct ReadBack
{
    VKBufferResource* buffer = nullptr;
    int frames = 0;

    static void Record(void* data, VKCommandRecorder& recorder, VKImage* image)
    {
        ReadBack& self = *static_cast<ReadBack*>(data);
        ++self.frames;
        image->Transition(&recorder, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {image->width, image->height, 1};
        recorder.CopyImageToBuffer(image->image, image->layout, self.buffer->GetBuffer(), 1, &region);
    }
};
}

TEST(VulkanLavapipeXvfb, SwapChainFramesAreAcquiredClearedAndPresentedAndFollowTheResizedWindow)
{
    StandInXServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "no Xvfb could be started here";
    ScopedEnvironment display("DISPLAY", server.Display().c_str());
    ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    ASSERT_TRUE(StartPlatform()) << GetPlatformError();
    SDL_Window* window = CreatePlayerWindow("Vulkan swap chain", nullptr, 0, 0, 64, 64, false, true);
    ASSERT_NE(nullptr, window) << GetPlatformError();
    SetVulkanNativeWindowProvider(StandInNativeWindow);
    VKContext* vulkan = InitializeVulkanContext();
    ASSERT_NE(nullptr, vulkan);
    harness.AttachCallback(vulkan->instance);
    {
        VKBufferManager manager(vulkan->physicalDevice, vulkan->device);
        VKStandInDevice device(vulkan, VKTaskExecutor::kModeThreaded, &manager.GetSubAllocator());
        SwapChainSettings settings = {};
        settings.window = reinterpret_cast<uintptr_t>(window);
        settings.width = settings.height = 64;
        settings.vSyncCount = 1;
        ASSERT_TRUE(device.ResetSwapChain(settings));
        VKSwapChain& swapChain = device.GetSwapChain();
        ASSERT_GE(swapChain.GetImageCount(), 1u);
        EXPECT_FALSE(swapChain.UsesIntermediate());

        ReadBack readBack;
        readBack.buffer = manager.CreateBufferResource(64 * 64 * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        ASSERT_NE(nullptr, readBack.buffer);
        device.SetBeforePresent(ReadBack::Record, &readBack);
        const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
        for (int frame = 0; frame < 60; ++frame)
            ASSERT_LT(device.RunFrame(color), swapChain.GetImageCount()) << frame;
        device.Finish();
        EXPECT_EQ(60, readBack.frames);
        // Whatever the surface's channel order, the clear comes back in every pixel.
        const bool bgra = swapChain.GetFormat() == VK_FORMAT_B8G8R8A8_UNORM || swapChain.GetFormat() == VK_FORMAT_B8G8R8A8_SRGB;
        const bool srgb = swapChain.GetFormat() == VK_FORMAT_B8G8R8A8_SRGB || swapChain.GetFormat() == VK_FORMAT_R8G8B8A8_SRGB;
        const uint8_t half = srgb ? 188 : 128;
        const uint8_t expected[4] = {uint8_t(bgra ? 255 : 0), half, uint8_t(bgra ? 0 : 255), 255};
        const uint8_t* pixels = static_cast<const uint8_t*>(readBack.buffer->GetMappedPointer());
        const int wrong = CountBytesOtherThanTexel(pixels, 64 * 64, expected);
        EXPECT_EQ(0, wrong) << "format " << swapChain.GetFormat() << " first pixel " << int(pixels[0]) << " " << int(pixels[1]) << " "
                            << int(pixels[2]) << " " << int(pixels[3]);
        device.SetBeforePresent(nullptr, nullptr);

        // The window grows: the next acquisition finds the swap chain out of date (or the next
        // reset picks the new size up) and the images follow the window.
        SetWindowSize(window, 96, 80);
        for (int frame = 0; frame < 10 && swapChain.GetImages()[0]->width != 96; ++frame)
        {
            device.RunFrame(color);
            Thread::Sleep(0.01);
        }
        // lavapipe on Xvfb may go on presenting the old size (suboptimal is no error); a reset
        // then picks the new size up, as the screen manager's resize does.
        RecordProperty("RecreatedByAcquisition", swapChain.GetImages()[0]->width == 96 ? "yes" : "no");
        if (swapChain.GetImages()[0]->width != 96)
        {
            settings.width = 96;
            settings.height = 80;
            ASSERT_TRUE(device.ResetSwapChain(settings));
        }
        EXPECT_EQ(96u, swapChain.GetImages()[0]->width);
        EXPECT_EQ(80u, swapChain.GetImages()[0]->height);
        for (int frame = 0; frame < 5; ++frame)
            EXPECT_LT(device.RunFrame(color), swapChain.GetImageCount());
        device.Finish();
        VKResource::DestroyResourceNow(readBack.buffer);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
    SetVulkanNativeWindowProvider(nullptr);
    DestroyWindow(window);
    StopPlatform();
}
