// The screen capture on the Vulkan device (lavapipe, a 64 x 64 window on an X server of the test's
// own, under the validation layer when the run names it): the known picture in the back buffer is
// captured in the end-of-frame slot and the file the writer thread wrote decodes to it, in every
// recording mode.
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Modules/ScreenCapture/ScreenCaptureTestSupport.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKScreen.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKWindowTestSupport.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

TEST(ScreenCaptureVulkan, AKnownPictureIsWrittenAsEightBitRGBInEveryRecordingMode)
{
    VulkanTestWindow testWindow("Screen capture", 64, 64);
    LavapipeTestHarness harness;
    if (const char* reason = VulkanWindowTestSkipReason(testWindow, harness))
        GTEST_SKIP() << reason;
    ASSERT_EQ("", testWindow.Problem());
    VulkanDeviceTestSettings settings;
    for (const VulkanDeviceCase& c : kVulkanDeviceCases)
    {
        VulkanDeviceTestSettings::Use(c);
        VulkanGfxDevice* device = static_cast<VulkanGfxDevice*>(CreateVulkanGfxDevice());
        ASSERT_NE(nullptr, device) << c.name;
        harness.AttachCallback(GetVKContext().instance);
        int local = 0;
        ASSERT_TRUE(InitializeOrResetSwapChain(testWindow.Handle(), 0, 0, 64, 64, 0, 0, 0, 1, &local, &local, &local)) << c.name;
        SetGfxDevice(device);
        SetBackendGfxDevice(device);
        {
            ScreenCaptureFolder folder;
            SetScreenCaptureSizeForTests(64, 64);
            device->BeginFrame();
            device->BindBackBufferAsRenderTarget();
            DrawCapturePicture(*device, 64, 64, false);
            RequestScreenshot(EngineString("vulkan.png"), 1);
            UpdateCaptureScreenshot();
            device->EndFrame();
            device->PresentFrame();
            WaitForScreenshotWriter();
            const DecodedPNG png = DecodePNGFile(folder.Full("vulkan.png"));
            ASSERT_TRUE(IsRGB8PNG(png, 64, 64)) << c.name;
            EXPECT_EQ(0, CountWrongCapturePixels(png, false)) << c.name << ": " << DescribeCaptureCorners(png);
        }
        device->FinishRendering();
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        ReleaseVulkanSwapChain();
        KAVRI_DELETE(device, kMemGfxDevice);
        harness.DetachCallback();
        DestroyVulkanContext();
    }
}
