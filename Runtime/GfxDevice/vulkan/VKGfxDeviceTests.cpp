// The Vulkan device classes and frame lifecycle on the fake driver: creation refused without a
// complete context, the plug-in events around construction and destruction, frames with three in
// flight reusing their command buffers (a dynamic buffer settling on a few resources), device
// loss, the recycling rule of the in-flight lists, the back-buffer sample count, deferred
// deletion, the frame's end, the refused context copy, the job devices' refused buffers,
// random-write targets, GPU fences and the screen entry points without a device.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"
#include "Runtime/GfxDevice/vulkan/VKScreen.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/AllocationCountingForTests.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct DeviceEvent
{
    int32_t renderer;
    int32_t event;
    int fencesCreated;
    int fencesDestroyed;
    int pipelineCachesDestroyed;
};
std::vector<DeviceEvent> s_Events;

void RecordEvent(void*, int32_t renderer, int32_t event)
{
    const FakeVulkanDriver& driver = FakeVulkanDriver::Current();
    s_Events.push_back({renderer, event, driver.fencesCreated, driver.fencesDestroyed, driver.pipelineCachesDestroyed});
}

int s_QueueWaitIdleCalls = 0;
VkResult VKAPI_PTR CountQueueWaitIdle(VkQueue)
{
    ++s_QueueWaitIdleCalls;
    return VK_SUCCESS;
}

// The fake driver with what the device needs beyond it, a private cache folder, the threading
// mode and the graphics caps put back afterwards.
struct FakeDeviceScope
{
    explicit FakeDeviceScope(int32_t mode, int32_t submissionThread = 0)
        : folder("kavri-vkdevice-"), savedCaps(new GraphicsCaps(GetGraphicsCaps()))
    {
        SetVulkanSubmissionThreadOverrideForTests(submissionThread);
        samplers.Install();
        vk.vkQueueWaitIdle = CountQueueWaitIdle;
        s_QueueWaitIdleCalls = 0;
        s_Events.clear();
        savedMode = GetGfxThreadingMode();
        SetGfxThreadingMode(mode);
        SetUserCacheFolder(EngineString(folder.Path().c_str()));
        SetGraphicsDeviceEventSink(RecordEvent);
    }
    ~FakeDeviceScope()
    {
        SetGraphicsDeviceEventSink(nullptr);
        SetVulkanSubmissionThreadOverrideForTests(-1);
        SetUserCacheFolder(EngineString());
        SetGfxThreadingMode(savedMode);
        GetGraphicsCaps() = *savedCaps;
        DestroyVulkanContext();
    }

    FakeVulkanDriver driver;
    FakeSamplerRecord samplers;
    TemporaryFolder folder;
    std::unique_ptr<GraphicsCaps> savedCaps;
    int32_t savedMode = 0;
};

VulkanGfxDevice* CreateDevice()
{
    return static_cast<VulkanGfxDevice*>(CreateVulkanGfxDevice());
}

void DestroyDevice(VulkanGfxDevice* device)
{
    KAVRI_DELETE(device, kMemGfxDevice);
}

// One frame as the engine drives it; the two back-buffer uses stand for a clear and a draw.
void RunFrame(VulkanGfxDevice& device)
{
    device.BeginFrame();
    device.EnsureBackBufferAcquired();
    device.EnsureBackBufferAcquired();
    device.EndFrame();
    device.PresentFrame();
}
}

TEST(VulkanDeviceCreation, AnIncompleteContextMakesNoDeviceAndLeavesNothingCreated)
{
    struct Case
    {
        const char* name;
        VkResult instanceResult;
        VkResult deviceResult;
        bool physicalDevice;
        bool graphicsQueue;
    } cases[] = {
        {"instance fails", VK_ERROR_INITIALIZATION_FAILED, VK_SUCCESS, true, true},
        {"device fails", VK_SUCCESS, VK_ERROR_INITIALIZATION_FAILED, true, true},
        {"no physical device", VK_SUCCESS, VK_SUCCESS, false, true},
        {"no graphics queue", VK_SUCCESS, VK_SUCCESS, true, false},
    };
    for (const Case& c : cases)
    {
        FakeDeviceScope scope(kGfxThreadingModeDirect);
        scope.driver.createInstanceResult = c.instanceResult;
        scope.driver.createDeviceResult = c.deviceResult;
        if (!c.physicalDevice)
            scope.driver.physicalDevices.clear();
        if (!c.graphicsQueue)
            scope.driver.queueFamilies[0].queueFlags = VK_QUEUE_TRANSFER_BIT;
        EXPECT_EQ(nullptr, CreateVulkanGfxDevice()) << c.name;
        EXPECT_EQ(nullptr, GetVulkanGfxDevice()) << c.name;
        EXPECT_EQ(0, scope.driver.fencesCreated) << c.name;
        EXPECT_EQ(0, scope.driver.poolsCreated) << c.name;
        EXPECT_TRUE(s_Events.empty()) << c.name;
    }
}

TEST(VulkanDeviceCreation, InitializeEventComesLastAndShutdownEventFirst)
{
    FakeDeviceScope scope(kGfxThreadingModeDirect);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, GetVulkanGfxDevice());
    EXPECT_EQ(kGfxRendererVulkan, device->GetRenderer());
    EXPECT_FALSE(device->IsJobDevice());
    EXPECT_FALSE(device->UsesSubmissionThread());
    ASSERT_EQ(1u, s_Events.size());
    EXPECT_EQ(21, s_Events[0].renderer);
    EXPECT_EQ(0, s_Events[0].event);
    // By then the fence pool and the rest exist.
    EXPECT_EQ(3, s_Events[0].fencesCreated);
    EXPECT_EQ(1, scope.driver.pipelineCachesCreated);
    EXPECT_NE(0u, GetProgramPipelineCache());
    // The first frame already records, outside a pass, into the frame's primary command buffer.
    EXPECT_EQ(kVKRecordingOutsidePass, device->GetRecordingState());
    EXPECT_EQ(device->GetFramePrimaryCommandBuffer(), device->GetCurrentCommandBuffer());
    EXPECT_EQ(0u, device->CountIdleJobDevices());
    // Exactly one core device: a second creation leaves the first and its context alone.
    const int devicesCreated = scope.driver.createDeviceCalls;
    EXPECT_EQ(nullptr, CreateVulkanGfxDevice());
    EXPECT_EQ(devicesCreated, scope.driver.createDeviceCalls);
    EXPECT_EQ(device, GetVulkanGfxDevice());

    DestroyDevice(device);
    EXPECT_EQ(nullptr, GetVulkanGfxDevice());
    ASSERT_EQ(2u, s_Events.size());
    EXPECT_EQ(1, s_Events[1].event);
    EXPECT_EQ(0, s_Events[1].fencesDestroyed);
    EXPECT_EQ(0, s_Events[1].pipelineCachesDestroyed);
    // Everything went: fences, command pools, the pipeline cache (its data was asked for saving).
    EXPECT_EQ(scope.driver.fencesCreated, scope.driver.fencesDestroyed);
    EXPECT_EQ(scope.driver.poolsCreated, scope.driver.poolsDestroyed);
    EXPECT_EQ(1, scope.driver.pipelineCachesDestroyed);
    EXPECT_EQ(0u, GetProgramPipelineCache()) << "programs made later do not use the destroyed cache";
    EXPECT_GE(s_QueueWaitIdleCalls, 1);
}

TEST(VulkanDeviceCreation, TheBackendDeviceOfTheVulkanRendererIsThisDeviceOrNullForTheOpenGLFallback)
{
    {
        FakeDeviceScope scope(kGfxThreadingModeDirect);
        GfxDevice* device = CreateBackendGfxDevice(kGfxRendererVulkan);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(kGfxRendererVulkan, device->GetRenderer());
        EXPECT_EQ(device, GetVulkanGfxDevice());
        KAVRI_DELETE(device, kMemGfxDevice);
        EXPECT_EQ(nullptr, GetVulkanGfxDevice());
    }
    FakeDeviceScope scope(kGfxThreadingModeDirect);
    scope.driver.createDeviceResult = VK_ERROR_INITIALIZATION_FAILED;
    EXPECT_EQ(nullptr, CreateBackendGfxDevice(kGfxRendererVulkan));
}

TEST(VulkanDeviceCreation, NativeJobsMakeOneIdleJobDevicePerProcessorPlusOne)
{
    FakeDeviceScope scope(kGfxThreadingModeNativeJobs);
    SetProcessorCountOverride(3);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(device->UsesSubmissionThread());
    EXPECT_EQ(VKTaskExecutor::kModeThreaded, device->GetTaskExecutor()->GetMode());
    EXPECT_EQ(4u, device->CountIdleJobDevices());
    VulkanGfxDeviceBase* job = device->PopIdleJobDevice();
    ASSERT_NE(nullptr, job);
    EXPECT_TRUE(job->IsJobDevice());
    EXPECT_EQ(kGfxRendererVulkan, job->GetRenderer());
    EXPECT_EQ(-1, job->GetAcquiredImageIndex());
    // A job device records into a command buffer of the core device's secondary pool.
    job->EnsureOutsideRenderPass();
    EXPECT_NE(nullptr, job->GetCurrentCommandBuffer());
    EXPECT_NE(device->GetFramePrimaryCommandBuffer(), job->GetCurrentCommandBuffer());
    device->PushIdleJobDevice(job);
    EXPECT_EQ(4u, device->CountIdleJobDevices());
    SetProcessorCountOverride(0);
    // Job devices go with the core device, without freeing its shared objects twice.
    DestroyDevice(device);
    EXPECT_EQ(nullptr, GetVulkanGfxDevice());
    EXPECT_EQ(scope.driver.poolsCreated, scope.driver.poolsDestroyed);
}

TEST(VulkanFrameLifecycle, TwoHundredFramesWithThreeInFlightReuseTheirCommandBuffers)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        int32_t submissionThread;
    } cases[] = {{"direct", kGfxThreadingModeDirect, 0}, {"secondary pool, immediate executor", kGfxThreadingModeDirect, 1},
        {"submission thread", kGfxThreadingModeNativeJobs, 1}};
    for (const Case& c : cases)
    {
        FakeDeviceScope scope(c.mode, c.submissionThread);
        // Every poll finds the GPU busy: the pool fills and the oldest frame is waited for.
        scope.driver.fencePollResults.assign(3, VK_NOT_READY);
        VulkanGfxDevice* device = CreateDevice();
        ASSERT_NE(nullptr, device) << c.name;
        // A dynamic buffer written and drawn from every frame, as immediate geometry is.
        GfxBufferDesc desc = {};
        desc.size = 256;
        desc.target = kVKBufferVertex;
        desc.usage = 1;
        VKBuffer* dynamicBuffer = static_cast<VKBuffer*>(device->CreateBuffer(desc, nullptr, 0));
        ASSERT_NE(nullptr, dynamicBuffer) << c.name;
        const std::vector<uint8_t> bytes(256, 0x3C);
        std::vector<const VKBufferResource*> lateResources;
        VulkanGfxDevice::PoolCounts warm = {};
        int commandBuffersAfterWarmUp = 0;
        int buffersAfterWarmUp = 0;
        for (int frame = 0; frame < 200; ++frame)
        {
            device->BeginFrame();
            device->EnsureBackBufferAcquired();
            device->UpdateBuffer(dynamicBuffer, bytes.data(), 0);
            dynamicBuffer->UseForDraw(device->GetCurrentCommandBuffer());
            if (frame >= 100 &&
                std::find(lateResources.begin(), lateResources.end(), dynamicBuffer->GetResource()) == lateResources.end())
                lateResources.push_back(dynamicBuffer->GetResource());
            device->EnsureBackBufferAcquired();
            device->EndFrame();
            device->PresentFrame();
            EXPECT_LE(VKFence::GetInFlightCount(), 3u) << c.name;
            const VulkanGfxDevice::PoolCounts counts = device->GetPoolCounts();
            EXPECT_LE(counts.inFlightPrimary, 5u) << c.name << " frame " << frame;
            EXPECT_LE(counts.inFlightSecondary, 8u) << c.name << " frame " << frame;
            if (frame == 19)
            {
                warm = counts;
                commandBuffersAfterWarmUp = scope.driver.commandBuffersAllocated;
                buffersAfterWarmUp = scope.driver.buffersCreated;
            }
        }
        const VulkanGfxDevice::PoolCounts counts = device->GetPoolCounts();
        EXPECT_EQ(warm.recordersCreated, counts.recordersCreated) << c.name;
        EXPECT_EQ(commandBuffersAfterWarmUp, scope.driver.commandBuffersAllocated) << c.name;
        // The dynamic buffer cycles through a few resources, one per frame the GPU may still read.
        EXPECT_EQ(buffersAfterWarmUp, scope.driver.buffersCreated) << c.name;
        EXPECT_GE(lateResources.size(), 2u) << c.name << ": a frame in flight keeps its resource";
        EXPECT_LE(lateResources.size(), 4u) << c.name;
        device->DeleteBuffer(dynamicBuffer);
        EXPECT_EQ(0u, counts.semaphoresCreated) << c.name;
        // One acquisition per frame; direct mode has already rotated into the next frame.
        EXPECT_EQ(c.submissionThread == 0 ? 201u : 200u, counts.acquisitions) << c.name;
        EXPECT_GE(VKFence::GetCompletedValue(), uint64_t(197)) << c.name;
        DestroyDevice(device);
    }
}

// After warm-up a frame (a dynamic buffer written and drawn from, the back buffer acquired and
// presented) takes no heap block under the device's labels: 200 frames counted through each label
// on the thread that records and submits them.
TEST(VulkanFrameLifecycle, TwoHundredFramesAfterWarmUpAllocateNothingUnderTheDevicesLabels)
{
    struct Case
    {
        const char* name;
        int32_t submissionThread;
    } cases[] = {{"direct", 0}, {"secondary pool, immediate executor", 1}};
    const MemLabel labels[] = {kMemGfxDevice, kMemGfxThread, kMemDynamicGeometry, kMemVertexData, kMemDefault};
    constexpr int kArmed = 1 << 30;
    for (const Case& c : cases)
        for (MemLabel label : labels)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", " << MemoryManager::GetMemLabelName(label));
            FakeDeviceScope scope(kGfxThreadingModeDirect, c.submissionThread);
            VulkanGfxDevice* device = CreateDevice();
            ASSERT_NE(nullptr, device);
            GfxBufferDesc desc = {};
            desc.size = 256;
            desc.target = kVKBufferVertex;
            desc.usage = 1;
            VKBuffer* dynamicBuffer = static_cast<VKBuffer*>(device->CreateBuffer(desc, nullptr, 0));
            ASSERT_NE(nullptr, dynamicBuffer);
            const std::vector<uint8_t> bytes(256, 0x5A);
            const auto frame = [&] {
                device->BeginFrame();
                device->EnsureBackBufferAcquired();
                device->UpdateBuffer(dynamicBuffer, bytes.data(), 0);
                dynamicBuffer->UseForDraw(device->GetCurrentCommandBuffer());
                device->EndFrame();
                device->PresentFrame();
            };
            // The counter counts: the device's first frame makes its frame records.
            MemoryManager::FailAllocationsForTests(label, kArmed);
            frame();
            const int warmUp = kArmed - GetAllocationSuccessesLeftForTests();
            MemoryManager::FailAllocationsForTests(label, -1);
            if (label == kMemGfxDevice)
                EXPECT_GT(warmUp, 0);
            for (int i = 0; i < 20; ++i)
                frame();
            MemoryManager::FailAllocationsForTests(label, kArmed);
            for (int i = 0; i < 200; ++i)
                frame();
            const int taken = kArmed - GetAllocationSuccessesLeftForTests();
            MemoryManager::FailAllocationsForTests(label, -1);
            EXPECT_EQ(0, taken) << "blocks taken in 200 frames";
            device->DeleteBuffer(dynamicBuffer);
            DestroyDevice(device);
        }
}

TEST(VulkanFrameLifecycle, DeviceLossKeepsTheCompletedValueAdvancing)
{
    struct Case
    {
        const char* name;
        bool lostAtPoll;
        bool lostAtSubmit;
    } cases[] = {{"fence poll", true, false}, {"queue submit", false, true}, {"both", true, true}};
    for (const Case& c : cases)
    {
        FakeDeviceScope scope(kGfxThreadingModeDirect);
        if (c.lostAtPoll)
        {
            scope.driver.fencePollResults.assign(3, VK_ERROR_DEVICE_LOST);
            scope.driver.blockingWaitResult = VK_ERROR_DEVICE_LOST;
        }
        if (c.lostAtSubmit)
            scope.driver.submitResults.assign(64, VK_ERROR_DEVICE_LOST);
        VulkanGfxDevice* device = CreateDevice();
        ASSERT_NE(nullptr, device) << c.name;
        uint64_t previous = VKFence::GetCompletedValue();
        LogTestCapture capture;
        for (int frame = 0; frame < 12; ++frame)
            RunFrame(*device);
        // Each place that sees the loss reports it once, not once a frame.
        const std::string printed = capture.AllPrinted();
        const auto count = [&printed](const std::string& text) {
            size_t found = 0;
            for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1))
                ++found;
            return found;
        };
        EXPECT_EQ(c.lostAtPoll ? 1u : 0u, count("VK_ERROR_DEVICE_LOST (-4) file: Runtime/GfxDevice/vulkan/VKFence.cpp")) << c.name;
        EXPECT_EQ(c.lostAtSubmit ? 1u : 0u, count("VK_ERROR_DEVICE_LOST (-4) file: Runtime/GfxDevice/vulkan/VKTaskExecutor.cpp")) << c.name;
        EXPECT_EQ(c.lostAtSubmit ? 1u : 0u, count("Vulkan submission failed and its fence did not signal")) << c.name;
        EXPECT_GT(VKFence::GetCompletedValue(), previous + 8) << c.name;
        previous = VKFence::GetCompletedValue();
        device->FinishRendering();
        EXPECT_GE(VKFence::GetCompletedValue(), previous) << c.name;
        // Finishing leaves the device recording, with the frame's acquisition made.
        EXPECT_EQ(kVKRecordingOutsidePass, device->GetRecordingState()) << c.name;
        EXPECT_NE(kVKNoAcquiredImage, device->GetAcquiredImageIndex()) << c.name;
        DestroyDevice(device);
    }
}

TEST(VulkanFrameLifecycle, FlushSubmitsTheSecondaryAndGoesOnRecordingOnlyWithSecondaries)
{
    struct Case
    {
        const char* name;
        int32_t submissionThread;
        size_t submittedByFlush;
    } cases[] = {{"direct", 0, 0}, {"secondary pool", 1, 1}};
    for (const Case& c : cases)
    {
        FakeDeviceScope scope(kGfxThreadingModeDirect, c.submissionThread);
        VulkanGfxDevice* device = CreateDevice();
        ASSERT_NE(nullptr, device) << c.name;
        device->EnsureBackBufferAcquired();
        VKCommandRecorder* before = device->GetCurrentCommandBuffer();
        const size_t inFlight = device->GetPoolCounts().inFlightSecondary;
        const size_t submissions = scope.driver.submissions.size();
        device->Flush();
        EXPECT_EQ(inFlight + c.submittedByFlush, device->GetPoolCounts().inFlightSecondary) << c.name;
        EXPECT_EQ(submissions + c.submittedByFlush, scope.driver.submissions.size()) << c.name;
        EXPECT_EQ(kVKRecordingOutsidePass, device->GetRecordingState()) << c.name;
        ASSERT_NE(nullptr, device->GetCurrentCommandBuffer()) << c.name;
        if (c.submittedByFlush == 0)
            EXPECT_EQ(before, device->GetCurrentCommandBuffer()) << c.name;
        DestroyDevice(device);
    }
}

TEST(VulkanFrameLifecycle, InFlightListsRecycleOnlyTheirCompletedFrontRun)
{
    struct Case
    {
        const char* name;
        std::vector<uint64_t> stamps;
        uint64_t completed;
        size_t recycled;
    } cases[] = {
        {"none complete", {5, 6, 7}, 4, 0},
        {"front run", {3, 4, 7, 8}, 5, 2},
        {"a later value in front blocks", {9, 2, 3}, 5, 0},
        {"all", {1, 1, 2}, 2, 3},
        {"unsigned comparison", {~uint64_t(0), 1}, 5, 0},
    };
    for (const Case& c : cases)
    {
        dynamic_array<VKInFlightEntry<int>> inFlight(kMemDynamicArray);
        dynamic_array<int> freeList(kMemDynamicArray);
        for (size_t i = 0; i < c.stamps.size(); ++i)
            inFlight.push_back({c.stamps[i], int(i)});
        EXPECT_EQ(c.recycled, RecycleCompletedFront(inFlight, freeList, c.completed)) << c.name;
        ASSERT_EQ(c.recycled, freeList.size()) << c.name;
        EXPECT_EQ(c.stamps.size() - c.recycled, inFlight.size()) << c.name;
        for (size_t i = 0; i < freeList.size(); ++i)
            EXPECT_EQ(int(i), freeList[i]) << c.name;
    }
}

TEST(VulkanFrameLifecycle, BackBufferSampleCountFollowsWhatTheFormatSupports)
{
    const VkSampleCountFlags oneTwoFour = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT;
    const VkSampleCountFlags oneFour = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    struct Case
    {
        int32_t requested;
        VkSampleCountFlags supported;
        bool forbidden;
        int32_t expected;
    } cases[] = {
        {1, oneTwoFour, false, 1}, {0, oneTwoFour, false, 1}, {8, oneTwoFour, false, 4}, {2, oneFour, false, 4},
        {4, oneTwoFour, false, 4}, {8, oneFour, false, 4}, {2, VK_SAMPLE_COUNT_1_BIT, false, 1}, {4, oneTwoFour, true, 1},
        {16, VK_SAMPLE_COUNT_1_BIT, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ChooseBackBufferSampleCount(c.requested, c.supported, c.forbidden))
            << c.requested << " of " << c.supported << (c.forbidden ? " forbidden" : "");
}

namespace
{
struct Watched : VKDeferredObject
{
    explicit Watched(bool* deleted) : flag(deleted) {}
    ~Watched() override { *flag = true; }
    bool* flag;
};
}

TEST(VulkanFrameLifecycle, DeleteAfterGpuUseWaitsForTheRecordedFrame)
{
    FakeDeviceScope scope(kGfxThreadingModeDirect);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    device->DeleteAfterGpuUse(nullptr);
    // Even with the GPU apparently past everything, the call itself never deletes.
    VKFence::SetCompletedValueForTests(device->GetNextFenceValue() + 10);
    bool deleted = false;
    device->DeleteAfterGpuUse(KAVRI_NEW(Watched, kMemGfxDevice)(&deleted));
    EXPECT_FALSE(deleted);
    for (int frame = 0; frame < 4 && !deleted; ++frame)
        RunFrame(*device);
    EXPECT_TRUE(deleted);
    bool deletedAtShutdown = false;
    device->DeleteAfterGpuUse(KAVRI_NEW(Watched, kMemGfxDevice)(&deletedAtShutdown));
    DestroyDevice(device);
    EXPECT_TRUE(deletedAtShutdown);
}

TEST(VulkanScreen, EntryPointsDoNothingWithoutADeviceAndBuildTheSettingsInOrder)
{
    ASSERT_EQ(nullptr, GetVulkanGfxDevice());
    int local = 0;
    EXPECT_FALSE(InitializeOrResetSwapChain(0x1234, 1, 2, 1280, 720, 5, 7, 0, 1, &local, &local, &local));
    EXPECT_FALSE(InitializeOrResetSwapChain(0x1234, 1, 2, 1280, 720, 5, 7, 0, 1, 8, &local, &local, &local));
    EXPECT_FALSE(ResizeVulkanSwapChain(64, 64));
    ReleaseVulkanSwapChain();
    EXPECT_EQ(0, local);

    const SwapChainSettings settings = MakeSwapChainSettings(0x1234, 11, 22, 1280, 720, 55, 7, 3, 2, 8);
    EXPECT_EQ(uintptr_t(0x1234), settings.window);
    EXPECT_EQ(11u, settings.reserved1);
    EXPECT_EQ(22u, settings.reserved2);
    EXPECT_EQ(1280u, settings.width);
    EXPECT_EQ(720u, settings.height);
    EXPECT_EQ(55u, settings.reserved5);
    EXPECT_EQ(7u | (3u << 8), settings.reserved6);
    EXPECT_EQ(2u, settings.vSyncCount);
    EXPECT_EQ(8u, settings.sampleCount);
}

// The end of each frame as the player loop drives it: the frame's job work (twice, as a surface
// destruction may also ask), then the dynamic geometry's next frame. The back buffer of the next
// frame is acquired once, and the dynamic geometry's chunks follow the submission being recorded
// instead of the one current when the buffer was made.
TEST(VulkanFrameLifecycle, TheFrameEndAcquiresOnceAndTagsTheDynamicGeometryWithTheRecordedSubmission)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        int32_t submissionThread;
    } cases[] = {{"direct", kGfxThreadingModeDirect, 0}, {"secondary pool", kGfxThreadingModeDirect, 1},
        {"native jobs", kGfxThreadingModeNativeJobs, 1}};
    for (const Case& c : cases)
    {
        FakeDeviceScope scope(c.mode, c.submissionThread);
        VulkanGfxDevice* device = CreateDevice();
        ASSERT_NE(nullptr, device) << c.name;
        EXPECT_EQ(c.mode != kGfxThreadingModeNativeJobs, device->UpdateDynamicBuffersAfterRendering()) << c.name;
        VKDynamicGeometryBuffer* geometry = static_cast<VKDynamicGeometryBuffer*>(device->GetDynamicGeometryBuffer());
        ASSERT_NE(nullptr, geometry) << c.name;
        const uint64_t first = geometry->GetFenceValue();
        for (int32_t frame = 0; frame < 10; ++frame)
        {
            RunFrame(*device);
            device->WaitForPendingJobs();
            device->WaitForPendingJobs();
            device->NewDynamicGeometryFrame(frame + 1);
            EXPECT_EQ(device->GetNextFenceValue(), geometry->GetFenceValue()) << c.name << " frame " << frame;
        }
        EXPECT_GE(geometry->GetFenceValue(), first + 10) << c.name;
        EXPECT_EQ(11u, device->GetPoolCounts().acquisitions) << c.name;
        DestroyDevice(device);
    }
}

TEST(VulkanDeviceCreation, TheCoreDeviceRefusesToCopyAnotherDevicesContext)
{
    FakeDeviceScope scope(kGfxThreadingModeDirect);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    {
        LogTestCapture capture;
        device->CopyContextDataFrom(*device);
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("vulkan: CopyContextDataFrom call is invalid on core device."));
    }
    DestroyDevice(device);
}

TEST(VulkanDeviceCreation, AJobDeviceRefusesToMakeOrDeleteBuffers)
{
    FakeDeviceScope scope(kGfxThreadingModeNativeJobs);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    VulkanGfxDeviceBase* job = device->PopIdleJobDevice();
    ASSERT_NE(nullptr, job);
    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = 0x1;
    {
        LogTestCapture capture;
        EXPECT_EQ(nullptr, job->CreateBuffer(desc, nullptr, 0));
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Can't create buffers from graphics jobs"));
    }
    GfxBuffer* buffer = device->CreateBuffer(desc, nullptr, 0);
    ASSERT_NE(nullptr, buffer);
    {
        LogTestCapture capture;
        job->DeleteBuffer(buffer);
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Can't delete buffers from graphics jobs"));
    }
    // Still the core device's to delete.
    device->DeleteBuffer(buffer);
    device->PushIdleJobDevice(job);
    DestroyDevice(device);
}

// The pixel shaders' random-write targets through the device: the draw state's record holds the
// buffer in its slot, indices outside the slots are refused, and a clear leaves none active.
TEST(VulkanDeviceCreation, RandomWriteTargetsFillTheDrawStatesSlots)
{
    FakeDeviceScope scope(kGfxThreadingModeDirect);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());
    device->ClearRandomWriteTargets();
    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = kVKBufferStructured;
    desc.stride = 4;
    desc.flags = uint32_t(device->AllocateComputeBufferID());
    GfxBuffer* buffer = device->CreateBuffer(desc, nullptr, 0);
    ASSERT_NE(nullptr, buffer);
    device->SetRandomWriteTargetBuffer(1, buffer);
    EXPECT_TRUE(device->HasActiveRandomWriteTarget());
    const VKPipelineStateRecord& record = device->GetDrawState()->GetPipelineState();
    EXPECT_EQ(uint8_t(kRandomWriteBuffer), record.randomWrites[1].kind);
    {
        LogTestCapture capture;
        device->SetRandomWriteTargetTexture(VKPipelineStateRecord::kRandomWriteSlotCount, TextureID(5));
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Random write target index out of bounds"));
    }
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());
    EXPECT_EQ(nullptr, record.randomWrites[1].target);
    device->DeleteBuffer(buffer);
    DestroyDevice(device);
}

// A job device prepared for a job of a later batch records with that batch's fence value and the
// acquired image the batch copied, not the core device's.
TEST(VulkanDeviceCreation, AJobDeviceTakesTheBatchsFenceValueAndAcquiredImage)
{
    FakeDeviceScope scope(kGfxThreadingModeNativeJobs);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    VulkanGfxDeviceBase* job = device->PopIdleJobDevice();
    ASSERT_NE(nullptr, job);
    VKGraphicsJobState state = {};
    state.nextFenceValue = device->GetNextFenceValue() + 5;
    state.acquiredImageIndex = 2;
    state.viewport = RectInt{0, 0, 16, 16};
    job->BeginGraphicsJob(state);
    EXPECT_EQ(state.nextFenceValue, job->GetNextFenceValue());
    EXPECT_EQ(2, job->GetAcquiredImageIndex());
    EXPECT_NE(device->GetAcquiredImageIndex(), job->GetAcquiredImageIndex());
    job->EndGraphicsJob();
    EXPECT_EQ(nullptr, job->GetCurrentCommandBuffer());
    device->PushIdleJobDevice(job);
    DestroyDevice(device);
}

// Job devices ask the core device's layout cache: a layout has one declaration whichever device
// asks first, and it stays the same after the frame's end merges the new ones.
TEST(VulkanDeviceDraws, JobDevicesShareTheCoreDevicesVertexDeclarations)
{
    FakeDeviceScope scope(kGfxThreadingModeNativeJobs);
    SetProcessorCountOverride(1);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    VulkanGfxDeviceBase* job = device->PopIdleJobDevice();
    ASSERT_NE(nullptr, job);
    ChannelInfo position[kShaderChannelCount] = {};
    position[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    ChannelInfo colored[kShaderChannelCount] = {};
    colored[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    colored[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    VertexDeclaration* fromJob = job->GetVertexDeclaration(position);
    ASSERT_NE(nullptr, fromJob);
    EXPECT_EQ(fromJob, device->GetVertexDeclaration(position));
    VertexDeclaration* fromCore = device->GetVertexDeclaration(colored);
    EXPECT_NE(fromJob, fromCore);
    EXPECT_EQ(fromCore, job->GetVertexDeclaration(colored));
    device->SyncGraphicsJobs();
    EXPECT_EQ(fromJob, job->GetVertexDeclaration(position));
    EXPECT_EQ(fromCore, device->GetVertexDeclaration(colored));
    device->PushIdleJobDevice(job);
    SetProcessorCountOverride(0);
    DestroyDevice(device);
}

// The device's projection runs clip y down, the framebuffer's way, one negation beyond the base's
// adjustment; projection inversion (render textures) takes it back, as a threaded client's copy
// of the matrices does, and the flag is kept for the draws' winding.
TEST(VulkanDeviceDraws, TheProjectionIsNegatedInYUnlessInverted)
{
    FakeDeviceScope scope(kGfxThreadingModeDirect);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    device->SetProjectionMatrix(Matrix4x4f::identity);
    EXPECT_FLOAT_EQ(-1.0f, device->GetDeviceProjectionMatrix().m_Data[5]);
    EXPECT_FLOAT_EQ(1.0f, device->GetDeviceProjectionMatrix().m_Data[0]);
    device->SetInvertProjectionMatrix(true);
    EXPECT_TRUE(device->GetInvertProjectionMatrix());
    EXPECT_FLOAT_EQ(1.0f, device->GetDeviceProjectionMatrix().m_Data[5]);
    device->SetProjectionMatrix(Matrix4x4f::identity);
    EXPECT_FLOAT_EQ(1.0f, device->GetDeviceProjectionMatrix().m_Data[5]);
    device->SetInvertProjectionMatrix(false);
    EXPECT_FLOAT_EQ(-1.0f, device->GetDeviceProjectionMatrix().m_Data[5]);
    DestroyDevice(device);
}

// A job device answers vertex declarations and dynamic geometry with the core device's (one
// declaration per layout keys one set of pipelines); destroying the device after a job device
// took the shared geometry frees it once.
TEST(VulkanDeviceCreation, AJobDevicesDeclarationsAndDynamicGeometryAreTheCoreDevices)
{
    FakeDeviceScope scope(kGfxThreadingModeNativeJobs);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    VulkanGfxDeviceBase* job = device->PopIdleJobDevice();
    ASSERT_NE(nullptr, job);
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    channels[kShaderChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
    VertexDeclaration* declaration = job->GetVertexDeclaration(channels);
    ASSERT_NE(nullptr, declaration);
    EXPECT_EQ(device->GetVertexDeclaration(channels), declaration);
    DynamicGeometryBuffer* geometry = job->GetDynamicGeometryBuffer();
    ASSERT_NE(nullptr, geometry);
    EXPECT_EQ(device->GetDynamicGeometryBuffer(), geometry);
    device->PushIdleJobDevice(job);
    DestroyDevice(device);
}

// What the device answers of its own instead of the base's defaults: the global depth bias reaches
// the pipeline key (on job devices too) as well as the base, the default HDR format is the one the
// capabilities chose, and the native device is the instance.
TEST(VulkanDeviceCreation, DepthBiasHDRFormatAndNativeDeviceAreTheDevicesOwn)
{
    FakeDeviceScope scope(kGfxThreadingModeNativeJobs);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    VulkanGfxDeviceBase* job = device->PopIdleJobDevice();
    ASSERT_NE(nullptr, job);
    for (VulkanGfxDeviceBase* recording : {static_cast<VulkanGfxDeviceBase*>(device), job})
    {
        recording->SetGlobalDepthBias(2.0f, 3.5f);
        EXPECT_FLOAT_EQ(2.0f, recording->GetDrawState()->GetKey().depthBias);
        EXPECT_FLOAT_EQ(3.5f, recording->GetDrawState()->GetKey().slopeDepthBias);
        float bias = 0.0f, slope = 0.0f;
        recording->GetGlobalDepthBias(bias, slope);
        EXPECT_FLOAT_EQ(2.0f, bias);
        EXPECT_FLOAT_EQ(3.5f, slope);
    }
    device->PushIdleJobDevice(job);
    for (int32_t chosen : {11, 8})
    {
        GetGraphicsCaps().vulkanCaps.defaultHDRRenderTextureFormat = chosen;
        EXPECT_EQ(chosen, device->GetDefaultHDRColorFormat());
    }
    GetGraphicsCaps().vulkanCaps.defaultHDRRenderTextureFormat = 0;
    EXPECT_EQ(2, device->GetDefaultHDRColorFormat()) << "no choice made: the base's default";
    EXPECT_EQ(static_cast<void*>(GetVKContext().instance), device->GetNativeGfxDevice());
    EXPECT_NE(nullptr, device->GetNativeGfxDevice());
    DestroyDevice(device);
}

// GPU fences by fence value: a fence noted while a frame records passes once the completed value
// reaches that frame's submission (one noted by a job device with its batch's value), a fence not
// noted yet has not passed, a fence noted again counts from its later work, and a released one is
// forgotten. The device says it supports them.
TEST(VulkanFrameLifecycle, GPUFencesPassWithTheSubmissionOfTheWorkBeforeThem)
{
    FakeDeviceScope scope(kGfxThreadingModeNativeJobs);
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(GetGraphicsCaps().supportsGPUFence);
    const uint64_t savedCompleted = VKFence::GetCompletedValue();
    const uint64_t frame = device->GetNextFenceValue();
    VKFence::SetCompletedValueForTests(frame - 1);
    device->CreateGPUFence(11, 0);
    VulkanGfxDeviceBase* job = device->PopIdleJobDevice();
    ASSERT_NE(nullptr, job);
    VKGraphicsJobState state = {};
    state.nextFenceValue = frame + 1;
    job->BeginGraphicsJob(state);
    job->CreateGPUFence(12, 0);
    job->EndGraphicsJob();
    device->PushIdleJobDevice(job);
    EXPECT_FALSE(device->HasGPUFencePassed(11));
    EXPECT_FALSE(device->HasGPUFencePassed(12));
    EXPECT_FALSE(device->HasGPUFencePassed(13)) << "not noted yet";
    VKFence::SetCompletedValueForTests(frame);
    EXPECT_TRUE(device->HasGPUFencePassed(11));
    EXPECT_FALSE(device->HasGPUFencePassed(12));
    device->NoteGPUFence(11, frame + 2);
    EXPECT_FALSE(device->HasGPUFencePassed(11)) << "noted again for later work";
    VKFence::SetCompletedValueForTests(frame + 2);
    EXPECT_TRUE(device->HasGPUFencePassed(11));
    EXPECT_TRUE(device->HasGPUFencePassed(12));
    EXPECT_EQ(2u, device->GetGPUFenceCount());
    device->ReleaseGPUFence(11);
    device->ReleaseGPUFence(99);
    EXPECT_EQ(1u, device->GetGPUFenceCount());
    EXPECT_FALSE(device->HasGPUFencePassed(11));
    device->NoteGPUFence(0, frame);
    EXPECT_EQ(1u, device->GetGPUFenceCount()) << "0 is no fence";
    VKFence::SetCompletedValueForTests(savedCompleted);
    DestroyDevice(device);
}
