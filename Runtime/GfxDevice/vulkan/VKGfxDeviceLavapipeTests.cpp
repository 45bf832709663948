// The whole Vulkan device on lavapipe, presenting to a window of an X server the test starts
// itself: the swap chain set up through the screen entry point, frames cleared, read back and
// presented with one acquisition each and bounded semaphores, a failing semaphore creation that
// leaves the frame unacquired but submitted, the swap chain following a resize, a window that grew
// under an out-of-date swap chain presented scaled, and destruction leaving no device behind.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/DeviceSceneTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKScreen.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKWindowTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Runtime/Testing/TestEnvironment.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Takes the place of vk.vkCreateSemaphore in the function table, so its signature and calling
// convention must match PFN_vkCreateSemaphore exactly. It leaves the output handle unwritten: a
// caller has only the returned error to go by.
VkResult VKAPI_PTR FailCreateSemaphore(VkDevice, const VkSemaphoreCreateInfo*, const VkAllocationCallbacks*, VkSemaphore*)
{
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

enum ClearKind
{
    kClearByTransfer,
    kClearAsBackBufferLoadAction,
    kClearInNativePass,
};

// Clears the acquired image (with a transfer, as the load action of the pending back-buffer pass,
// or in a native render pass on the back buffer) and copies it into the read-back buffer, in the
// device's current command buffer.
void ClearAndReadBack(VulkanGfxDevice& device, const float color[4], VKBufferResource* readBack, ClearKind kind)
{
    // Decides two things further down: whether the transfer clear is recorded at all, and which
    // pipeline stage the final transition waits for before the copy reads the image.
    const bool throughPass = kind != kClearByTransfer;
    if (kind == kClearAsBackBufferLoadAction)
        device.BindBackBufferAsRenderTarget();
    // A negative index means no image was acquired. ASSERT_GE leaves only this helper, which is
    // why it returns void, and it keeps the index from being cast to a huge unsigned value and
    // used to look up an image.
    const int32_t index = device.EnsureBackBufferAcquired();
    ASSERT_GE(index, 0);
    VKImage* image = device.GetSwapChain()->GetImages()[uint32_t(index)];
    if (kind == kClearAsBackBufferLoadAction)
    {
        // TakeClear must report that the pending pass took the clear as its load action. No clear
        // command is recorded on this path, so the colour reaches the image only when the pass
        // begins on the next line.
        EXPECT_TRUE(device.GetRenderTargetState()->TakeClear(kVKClearColor, color, 1.0f, 0));
        device.BeginBackBufferPassRecording();
        EXPECT_EQ(kVKRecordingInsidePass, device.GetRecordingState());
        // Vulkan allows no image copy inside a render pass, so the pass that was opened just to
        // run its load action is ended before the copy below is recorded.
        device.EnsureOutsideRenderPass();
    }
    else if (kind == kClearInNativePass)
    {
        RenderPassSetup setup;
        RenderPassAttachment attachment = {};
        attachment.surface = device.GetBackBufferColorSurface().object;
        attachment.loadAction = kRenderPassClear;
        // The copy reads the image after the pass has ended, so the attachment has to be stored;
        // with a don't-care store its contents would be undefined by then.
        attachment.storeAction = kRenderPassStore;
        for (int i = 0; i < 4; ++i)
            attachment.clearColor[i] = color[i];
        setup.attachments.push_back(attachment);
        SubPassDescription subPass;
        // The 0 is an index into setup.attachments, whose only entry was pushed just above. The
        // subpass draws nothing: naming the attachment is enough for the load action to clear it.
        subPass.colorAttachments.push_back(0);
        setup.subPasses.push_back(subPass);
        device.BeginRenderPass(setup);
        EXPECT_EQ(kVKRecordingInsidePass, device.GetRecordingState());
        device.EndRenderPass();
        EXPECT_EQ(kVKRecordingOutsidePass, device.GetRecordingState());
    }
    VKCommandRecorder* recorder = device.GetCurrentCommandBuffer();
    ASSERT_NE(nullptr, recorder);
    if (!throughPass)
    {
        // vkCmdClearColorImage needs the image in a layout that transfers may write, hence this
        // transition first and a second one below, to the layout the copy reads from.
        image->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkClearColorValue value = {};
        for (int i = 0; i < 4; ++i)
            value.float32[i] = color[i];
        const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        recorder->ClearColorImage(image->image, image->layout, &value, 1, &range);
    }
    // The source stage has to be the one that last wrote the image: colour output after either
    // kind of pass, transfer after the explicit clear. With the wrong one, the copy could run
    // before the clear had finished.
    image->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
        throughPass ? VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT : VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    // The zeroed row length and image height mean tightly packed rows. A 64 x 64 image of 4-byte
    // texels therefore fills 64 * 64 * 4 = 16384 bytes, exactly the size of the caller's buffer,
    // so this helper must run before the swap chain grows.
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {image->width, image->height, 1};
    recorder->CopyImageToBuffer(image->image, image->layout, readBack->GetBuffer(), 1, &region);
}
}

TEST(VulkanLavapipeXvfb, DeviceFramesAreClearedAndPresentedWithOneAcquisitionEach)
{
    VulkanTestWindow testWindow("Vulkan device", 64, 64);
    LavapipeTestHarness harness;
    if (const char* reason = VulkanWindowTestSkipReason(testWindow, harness))
        GTEST_SKIP() << reason;
    ASSERT_EQ("", testWindow.Problem());
    SDL_Window* window = testWindow.Window();
    TemporaryFolder cache("kavri-vkdevice-");
    // The folder setting is process-wide. It is withdrawn on the test's last line, before the
    // local TemporaryFolder goes out of scope.
    SetUserCacheFolder(EngineString(cache.Path().c_str()));
    // A full copy taken before the first device exists. It is assigned back over the global caps
    // after the loop, so that later tests in the process start from the values they had before.
    std::unique_ptr<GraphicsCaps> savedCaps(new GraphicsCaps(GetGraphicsCaps()));

    struct Case
    {
        const char* name;
        int32_t mode;
        int32_t submissionThread;
        ClearKind clear;
        // Rows that leave this out get 1 and go through the InitializeOrResetSwapChain overload
        // without a sample count; the rows with 8 use the overload that takes one.
        int32_t samples = 1;
    } cases[] = {{"direct", kGfxThreadingModeDirect, 0, kClearByTransfer},
        {"secondary pool", kGfxThreadingModeDirect, 1, kClearByTransfer},
        {"submission thread", kGfxThreadingModeNativeJobs, 1, kClearByTransfer},
        {"direct, back-buffer pass", kGfxThreadingModeDirect, 0, kClearAsBackBufferLoadAction},
        {"secondary pool, back-buffer pass", kGfxThreadingModeDirect, 1, kClearAsBackBufferLoadAction},
        {"submission thread, back-buffer pass", kGfxThreadingModeNativeJobs, 1, kClearAsBackBufferLoadAction},
        {"direct, native pass", kGfxThreadingModeDirect, 0, kClearInNativePass},
        {"secondary pool, native pass", kGfxThreadingModeDirect, 1, kClearInNativePass},
        {"submission thread, native pass", kGfxThreadingModeNativeJobs, 1, kClearInNativePass},
        {"direct, native pass, multisampled", kGfxThreadingModeDirect, 0, kClearInNativePass, 8},
        {"submission thread, native pass, multisampled", kGfxThreadingModeNativeJobs, 1, kClearInNativePass, 8}};
    const int32_t savedMode = GetGfxThreadingMode();
    for (const Case& c : cases)
    {
        SetGfxThreadingMode(c.mode);
        SetVulkanSubmissionThreadOverrideForTests(c.submissionThread);
        VulkanGfxDevice* device = static_cast<VulkanGfxDevice*>(CreateVulkanGfxDevice());
        ASSERT_NE(nullptr, device) << c.name;
        // The instance exists only once the device has been created, and each case ends by
        // destroying the context, so the callback is attached anew for each device and detached
        // before its instance goes.
        harness.AttachCallback(GetVKContext().instance);
        {
            // A semaphore that cannot be made is reported; the frame is submitted unacquired.
            const PFN_vkCreateSemaphore createSemaphore = vk.vkCreateSemaphore;
            // Every semaphore creation through the table fails from here until the saved pointer
            // is put back. Setting up the swap chain must still succeed, and the failure must show
            // up in the captured log.
            vk.vkCreateSemaphore = FailCreateSemaphore;
            int local = 0;
            LogTestCapture capture;
            if (c.samples == 1)
                EXPECT_TRUE(InitializeOrResetSwapChain(reinterpret_cast<uintptr_t>(window), 0, 0, 64, 64, 0, 0, 0, 1, &local, &local,
                    &local))
                    << c.name;
            else
                EXPECT_TRUE(InitializeOrResetSwapChain(reinterpret_cast<uintptr_t>(window), 0, 0, 64, 64, 0, 0, 0, 1, c.samples,
                    &local, &local, &local))
                    << c.name;
            // Both overloads must log the same line. The one without a sample count has to report
            // samples=1, which checks the default it fills in.
            const std::string line = "InitializeOrResetSwapChain 64x64 samples=" + std::to_string(c.samples) + "\n";
            EXPECT_NE(std::string::npos, capture.AllPrinted().find(line)) << c.name;
            EXPECT_NE(std::string::npos, capture.AllPrinted().find("Vulkan error VK_ERROR_OUT_OF_DEVICE_MEMORY")) << c.name;
            vk.vkCreateSemaphore = createSemaphore;
            // Asking for 8 samples does not mean getting 8. The expected count is computed by the
            // device's own chooser from what the driver supports for this format. If the query
            // failed, the zeroed structure would offer no sample counts.
            VkImageFormatProperties properties = {};
            vk.vkGetPhysicalDeviceImageFormatProperties(GetVKContext().physicalDevice, device->GetSwapChain()->GetFormat(),
                VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &properties);
            EXPECT_EQ(ChooseBackBufferSampleCount(c.samples, properties.sampleCounts,
                          GetGraphicsCaps().vulkanCaps.forbidMultisampledBackBuffer),
                device->GetBackBufferSampleCount())
                << c.name;
            // With no semaphore to signal, no image may have been acquired and none may be counted
            // as in flight. The present that follows submits this frame, with semaphore creation
            // working again.
            EXPECT_EQ(int32_t(kVKNoSwapChainImage), device->GetAcquiredImageIndex()) << c.name;
            EXPECT_EQ(0u, device->GetPoolCounts().inFlightSemaphores) << c.name;
            device->PresentFrame();
        }
        {
        // This block closes before the device is deleted, so the manager, built on the context's
        // VkDevice, is gone before that device is torn down.
        VKBufferManager manager(GetVKContext().physicalDevice, GetVKContext().device);
        // Host-visible memory lets the test read through the mapped pointer, and host-coherent
        // memory makes the GPU's writes visible there without an explicit invalidate.
        VKBufferResource* readBack = manager.CreateBufferResource(64 * 64 * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        ASSERT_NE(nullptr, readBack) << c.name;

        const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
        // Read after the frame that could not acquire has been presented, so that only the
        // acquisitions of the loop below, and what its presents bring about, enter the difference.
        const uint32_t acquisitionsBefore = device->GetPoolCounts().acquisitions;
        uint32_t semaphoresAfterWarmUp = 0;
        for (int frame = 0; frame < 30; ++frame)
        {
            device->BeginFrame();
            ClearAndReadBack(*device, color, readBack, c.clear);
            // The frame already holds its image from ClearAndReadBack, so this second call must
            // not acquire another. If it did, the 30 frames would take about 60 acquisitions and
            // the count below would fail.
            device->EnsureBackBufferAcquired();
            device->EndFrame();
            device->PresentFrame();
            // Ten frames are given to fill the semaphore pool. The total must then stand still
            // over the remaining twenty, which shows that semaphores are reused and not created
            // for each frame.
            if (frame == 9)
                semaphoresAfterWarmUp = device->GetPoolCounts().semaphoresCreated;
        }
        // The last frame's copy has to be complete before the mapped pixels are compared.
        device->FinishRendering();
        const VulkanGfxDevice::PoolCounts counts = device->GetPoolCounts();
        // Direct recording rotates into the next frame at present, which acquires once more.
        EXPECT_EQ(acquisitionsBefore + 30 + (c.submissionThread == 0 ? 0u : 1u), counts.acquisitions) << c.name;
        EXPECT_EQ(semaphoresAfterWarmUp, counts.semaphoresCreated) << c.name;
        EXPECT_LE(counts.semaphoresCreated, 5u) << c.name;

        VKSwapChain& swapChain = *device->GetSwapChain();
        const bool bgra = swapChain.GetFormat() == VK_FORMAT_B8G8R8A8_UNORM || swapChain.GetFormat() == VK_FORMAT_B8G8R8A8_SRGB;
        const bool srgb = swapChain.GetFormat() == VK_FORMAT_B8G8R8A8_SRGB || swapChain.GetFormat() == VK_FORMAT_R8G8B8A8_SRGB;
        // The clear colour 0, 0.5, 1, 1 gives bytes 0, 128, 255, 255 in RGBA order, as 0.5 * 255 =
        // 127.5 rounds to 128. An sRGB format encodes 0.5 as about 0.735, which is 188. BGRA
        // formats swap the outer channels, giving 255, 128, 0, 255.
        const uint8_t half = srgb ? 188 : 128;
        const uint8_t expected[4] = {uint8_t(bgra ? 255 : 0), half, uint8_t(bgra ? 0 : 255), 255};
        const uint8_t* pixels = static_cast<const uint8_t*>(readBack->GetMappedPointer());
        EXPECT_EQ(0, CountBytesOtherThanTexel(pixels, 64 * 64, expected)) << c.name << " first pixel " << int(pixels[0]) << " "
                                                                           << int(pixels[1]) << " " << int(pixels[2]);

        // The screen manager's resize, with a pass open on the back buffer: the pass ends before
        // the swap chain is rebuilt and the new back buffer is bound afterwards.
        if (c.clear == kClearAsBackBufferLoadAction)
        {
            device->BindBackBufferAsRenderTarget();
            device->BeginBackBufferPassRecording();
            EXPECT_TRUE(device->GetRenderTargetState()->IsPassOpen()) << c.name;
        }
        SetWindowSize(window, 96, 80);
        EXPECT_TRUE(ResizeVulkanSwapChain(96, 80)) << c.name;
        // The reference was taken before the resize, so these reads rely on the swap chain being
        // rebuilt inside the same VKSwapChain object.
        EXPECT_EQ(96u, swapChain.GetImages()[0]->width) << c.name;
        EXPECT_EQ(80u, swapChain.GetImages()[0]->height) << c.name;
        if (c.clear == kClearAsBackBufferLoadAction)
            EXPECT_TRUE(device->GetRenderTargetState()->IsPending()) << c.name;
        for (int frame = 0; frame < 3; ++frame)
            device->PresentFrame();
        device->FinishRendering();
        ReleaseVulkanSwapChain();
        // The next case sets up a 64 x 64 swap chain on this same window and sizes its read-back
        // buffer for that, so the window has to shrink back first.
        SetWindowSize(window, 64, 64);

        // Destroyed only after FinishRendering, when no submitted frame can still be copying into
        // the buffer, and while its manager is still alive.
        VKResource::DestroyResourceNow(readBack);
        }
        KAVRI_DELETE(device, kMemGfxDevice);
        EXPECT_EQ(nullptr, GetVulkanGfxDevice()) << c.name;
        harness.DetachCallback();
        DestroyVulkanContext();
    }
    SetVulkanSubmissionThreadOverrideForTests(-1);
    SetGfxThreadingMode(savedMode);
    GetGraphicsCaps() = *savedCaps;
    SetUserCacheFolder(EngineString());
}

namespace
{
// The next acquisition finds the swap chain out of date, as after the window changed under it.
struct OutOfDateOnce
{
    static inline PFN_vkAcquireNextImageKHR s_Acquire = nullptr;
    static VkResult VKAPI_PTR Acquire(VkDevice device, VkSwapchainKHR swapChain, uint64_t timeout, VkSemaphore semaphore, VkFence fence,
        uint32_t* index)
    {
        // Putting the driver's function back before returning makes the failure happen once: the
        // retry on the rebuilt swap chain reaches the real acquisition. It also lets the test see,
        // by comparing pointers, that the hook was used.
        vk.vkAcquireNextImageKHR = s_Acquire;
        return VK_ERROR_OUT_OF_DATE_KHR;
    }
    // Must not be called again while a previous arming is still waiting. It would save the hook
    // itself as the real function, and every later acquisition would then report an out-of-date
    // swap chain.
    static void Arm()
    {
        s_Acquire = vk.vkAcquireNextImageKHR;
        vk.vkAcquireNextImageKHR = Acquire;
    }
};
}

// What reaches the window, read as the presentation engine gets it: the window grows and the
// next acquisition finds the swap chain out of date; the swap chain is made again at the
// surface's new size while the engine goes on rendering at its own, and every presented image
// is the frame scaled onto the surface. Once the screen manager resizes the swap chain, the
// back buffer (depth included) takes the window's size and nothing is scaled.
TEST(VulkanLavapipeXvfb, AWindowThatGrewIsPresentedScaledUntilTheSwapChainTakesItsSize)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "under qemu-i386 lavapipe crashes in the queue wait the present capture makes";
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
        // The previous case leaves the window at 96 x 80, while each case starts from a 64 x 64
        // swap chain.
        SetWindowSize(testWindow.Window(), 64, 64);
        VulkanDeviceTestSettings::Use(c);
        VulkanGfxDevice* device = static_cast<VulkanGfxDevice*>(CreateVulkanGfxDevice());
        ASSERT_NE(nullptr, device) << c.name;
        harness.AttachCallback(GetVKContext().instance);
        {
            VKBufferManager buffers(GetVKContext().physicalDevice, GetVKContext().device);
            PresentedImageCapture capture(GetVKContext(), buffers, 128, 128);
            int local = 0;
            ASSERT_TRUE(InitializeOrResetSwapChain(testWindow.Handle(), 0, 0, 64, 64, 0, 0, 0, 1, &local, &local, &local)) << c.name;
            capture.Watch(device->GetMainSwapChain());
            // Presents three frames of one colour and waits for the GPU, so that the capture's
            // last image belongs to the final frame of this call and not to an earlier one.
            auto frames = [&](const float color[4]) {
                for (int frame = 0; frame < 3; ++frame)
                {
                    device->BeginFrame();
                    device->BindBackBufferAsRenderTarget();
                    device->Clear(kGfxClearAll, color, 1.0f, 0);
                    device->EndFrame();
                    device->PresentFrame();
                }
                device->FinishRendering();
            };
            std::vector<uint8_t> pixels;
            uint32_t width = 0, height = 0;
            frames(magenta);
            ASSERT_TRUE(capture.Last(pixels, width, height)) << c.name;
            EXPECT_EQ(64u, width) << c.name;
            EXPECT_EQ(0, CountTexelsOtherThan(pixels, magentaTexel)) << c.name;

            SetWindowSize(testWindow.Window(), 96, 80);
            OutOfDateOnce::Arm();
            // Counted before the out-of-date frame. All three green frames must still be
            // presented, which shows that the frame whose acquisition failed is retried and not
            // dropped.
            const int presented = capture.Presents();
            frames(green);
            EXPECT_EQ(OutOfDateOnce::s_Acquire, vk.vkAcquireNextImageKHR) << c.name << ": the swap chain was found out of date";
            // Restored even when the expectation above fails, so that an unused hook cannot carry
            // over into the remaining cases.
            vk.vkAcquireNextImageKHR = OutOfDateOnce::s_Acquire;
            EXPECT_EQ(presented + 3, capture.Presents()) << c.name;
            ASSERT_TRUE(capture.Last(pixels, width, height)) << c.name;
            // A presented width of 64 means the surface did not follow the window's new size.
            // There is then nothing to scale, so the run is marked with a property and not failed.
            // At any other width the frame must have gone through the intermediate image.
            if (width == 64)
                RecordProperty("SurfaceFollowedTheWindow", "no");
            else
                EXPECT_TRUE(device->GetSwapChain()->UsesIntermediate()) << c.name;
            EXPECT_EQ(0, CountTexelsOtherThan(pixels, greenTexel)) << c.name << " at " << width << "x" << height;
            EXPECT_EQ(64, device->GetBackBufferColorSurface().object->width) << c.name << ": the engine keeps its size";

            // The engine's own size changes only here. Back buffer and surface then agree again at
            // 96 x 80, so the intermediate image is no longer needed and the depth surface has to
            // grow along with the colour one.
            EXPECT_TRUE(ResizeVulkanSwapChain(96, 80)) << c.name;
            EXPECT_FALSE(device->GetSwapChain()->UsesIntermediate()) << c.name;
            EXPECT_EQ(96, device->GetBackBufferColorSurface().object->width) << c.name;
            EXPECT_EQ(96, device->GetBackBufferDepthSurface().object->width) << c.name;
            EXPECT_EQ(80, device->GetBackBufferDepthSurface().object->height) << c.name;
            frames(magenta);
            ASSERT_TRUE(capture.Last(pixels, width, height)) << c.name;
            EXPECT_EQ(96u, width) << c.name;
            EXPECT_EQ(80u, height) << c.name;
            EXPECT_EQ(0, CountTexelsOtherThan(pixels, magentaTexel)) << c.name;
            ReleaseVulkanSwapChain();
        }
        KAVRI_DELETE(device, kMemGfxDevice);
        harness.DetachCallback();
        DestroyVulkanContext();
    }
}

namespace
{
// The shared scene's programs on Vulkan: a flat colour from the constant buffer's "_Color" and
// the texel fetch of "_MainTex", both over the viewport's triangle from the vertex index. They are
// a pass's variants, set as a pass sets them: prepared here for a device that records for this
// thread, handed to the threaded client with the sheet otherwise.
struct VulkanScenePrograms
{
    SubProgram flat;
    SubProgram fetched;
    // The destructor destroys both programs through this reference, so the device must outlive the
    // object. The scene test keeps the object in an inner block that closes before the device is
    // destroyed.
    GfxDevice& device;

    explicit VulkanScenePrograms(GfxDevice& owner) : device(owner)
    {
        GpuProgramParameters& flatParameters = flat.GetParameters();
        flatParameters.GetConstantBuffers().emplace_back();
        GpuProgramParameters::ConstantBuffer& block = flatParameters.GetConstantBuffers()[0];
        block.nameId = PropertyNameToID("PerDraw");
        // Sixteen bytes hold the four floats of "_Color", which starts at offset 0.
        block.size = 16;
        block.bindIndex = BindingWord(0, 0, 2);
        flatParameters.AddVectorParam("_Color", 0, 0, kShaderValueFloat, 4, 0, -1, nullptr);
        // DrawFetched binds its texture with the same binding word. The two must change together,
        // or the program would fetch from a slot that nothing was bound to.
        fetched.GetParameters().AddTextureParam("_MainTex", BindingWord(0, 1, 2), 0, 0, 2, nullptr);
        Make(flat, "Flat_frag_plain");
        Make(fetched, "Fetched_frag_plain");
    }
    ~VulkanScenePrograms()
    {
        for (SubProgram* variant : {&flat, &fetched})
        {
            device.DestroyGpuProgram(variant->GetGpuProgram());
            // Clears the variant's pointer, so that the SubProgram does not go on to its own
            // destruction still holding a program the device has already destroyed.
            variant->SetGpuProgram(nullptr);
        }
    }
    bool Supported() const
    {
        return flat.GetGpuProgram() != nullptr && flat.GetGpuProgram()->IsSupported() && fetched.GetGpuProgram() != nullptr &&
            fetched.GetGpuProgram()->IsSupported();
    }
    // As a variant makes its program: the parameters ready, then the record the program reflected.
    void Make(SubProgram& variant, const char* fragment)
    {
        // The parameters are made ready before they are copied into the creation data, so the
        // factory gets the finished record. If it hands back a reflected one, that replaces the
        // variant's; otherwise the declared record stays in use.
        variant.GetParameters().MakeReady();
        GpuProgramCreationData data;
        data.parameters = variant.GetParameters();
        variant.SetGpuProgram(
            device.CreateGpuProgram(kShaderGpuProgramSPIRV, MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, fragment}}), data));
        if (data.reflectedParameters != nullptr)
            variant.GetParameters() = *data.reflectedParameters;
    }
    void Set(SubProgram& variant, const PropertySheet& sheet)
    {
        if (device.IsThreadable())
        {
            const GpuProgramStageEntry entry = {variant.GetGpuProgram(), &variant.GetParameters()};
            // Only the first stage slot is filled; the other entries are null. The entry, the
            // array and the sheet live on the stack or with the caller, so they last only for this
            // call.
            const GpuProgramStageEntry* stages[kShaderStageEntryCount] = {&entry};
            SetShadersThreadableFromStages(static_cast<GfxBackendDevice&>(device), stages, &sheet, nullptr);
            return;
        }
        MainThreadShaderSetup setup = {};
        setup.variants[0] = &variant;
        setup.localProperties = &sheet;
        device.SetShadersMainThread(&setup);
    }
    static void DrawFlat(void* context, GfxDevice& device, const float color[4])
    {
        // The drawing functions are static with an untyped context, so that they fit the function
        // pointers of DeviceScenePrograms. The context must be the VulkanScenePrograms object
        // passed along with them.
        VulkanScenePrograms& self = *static_cast<VulkanScenePrograms*>(context);
        PropertySheet sheet(kMemTempAlloc);
        sheet.SetVector(PropertyNameToID("_Color"), color);
        self.Set(self.flat, sheet);
        device.DrawProcedural(kPrimitiveTriangles, 3, 1);
    }
    static void DrawFetched(void* context, GfxDevice& device, TextureID texture)
    {
        VulkanScenePrograms& self = *static_cast<VulkanScenePrograms*>(context);
        // The empty temporary sheet lives until the end of this statement. It carries no texture,
        // so the one to fetch is bound separately, after the program has been set.
        self.Set(self.fetched, PropertySheet(kMemTempAlloc));
        const GfxTextureBinding binding = {texture, BindingWord(0, 1, 2), 0, 2};
        device.SetTextures(kShaderFragment, 1, &binding);
        device.DrawProcedural(kPrimitiveTriangles, 3, 1);
    }
};
}

// The scene of the OpenGL device's golden image (DeviceSceneTestSupport.h) drawn by the whole
// Vulkan device into the swap chain's back buffer, in threading modes 0 (direct), 2 (through the
// threaded client) and 4 (native jobs): the same picture within 2 per channel, and the pixels
// the scene computes.
TEST(VulkanLavapipeXvfb, TheDevicesSharedSceneMatchesTheOpenGLGoldenImageInThreadingModesZeroTwoAndFour)
{
    VulkanTestWindow testWindow("Vulkan device", 64, 64);
    LavapipeTestHarness harness;
    if (const char* reason = VulkanWindowTestSkipReason(testWindow, harness))
        GTEST_SKIP() << reason;
    ASSERT_EQ("", testWindow.Problem());
    VulkanDeviceTestSettings settings;
    const struct
    {
        const char* name;
        int32_t mode;
    } modes[] = {{"direct", kGfxThreadingModeDirect}, {"threaded client", kGfxThreadingModeThreaded},
        {"native jobs", kGfxThreadingModeNativeJobs}};
    for (const auto& m : modes)
    {
        // The mode is set before the device is created, because CreateGfxDeviceWithClient takes no
        // mode argument of its own.
        SetGfxThreadingMode(m.mode);
        GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererVulkan);
        ASSERT_NE(nullptr, device) << m.name;
        SetGfxDevice(device);
        harness.AttachCallback(GetVKContext().instance);
        int local = 0;
        // With a threaded client, another thread normally drives the device. The swap chain entry
        // point is called directly from this thread, so ownership is taken for the call and handed
        // back before any drawing.
        device->AcquireDeviceOnCurrentThread();
        EXPECT_TRUE(InitializeOrResetSwapChain(testWindow.Handle(), 0, 0, 64, 64, 0, 0, 0, 1, &local, &local, &local)) << m.name;
        device->ReleaseDeviceFromCurrentThread();
        {
            VulkanScenePrograms programs(*device);
            ASSERT_TRUE(programs.Supported()) << m.name;
            const std::vector<uint8_t> pixels = DrawDeviceScene(
                *device, DeviceScenePrograms{&programs, VulkanScenePrograms::DrawFlat, VulkanScenePrograms::DrawFetched});
            ASSERT_FALSE(pixels.empty()) << m.name;
            // Two separate checks with the same tolerance of 2 per channel: one against pixels
            // computed from the scene, one against the stored image. A golden image that was
            // itself wrong would still be caught by the first.
            EXPECT_EQ(0, CountDeviceScenePixelsOtherThanComputed(pixels, 2)) << m.name;
            EXPECT_EQ("", CompareWithGoldenImage(kDeviceSceneGoldenImage, pixels, kDeviceSceneSize, kDeviceSceneSize, 2)) << m.name;
            device->PresentFrame();
            device->FinishRendering();
        }
        DestroyGfxDevice();
        // The backend device pointer and its owner thread are global and outlast the device. They
        // are reset to none and to this thread, so that the next mode does not start with what the
        // threaded one left behind.
        SetBackendGfxDevice(nullptr);
        SetBackendGfxDeviceOwnerThread(pthread_self());
        EXPECT_EQ(nullptr, GetVulkanGfxDevice()) << m.name;
        harness.DetachCallback();
        DestroyVulkanContext();
    }
}
