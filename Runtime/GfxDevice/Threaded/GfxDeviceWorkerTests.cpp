// The render thread and the client's waits on it: sleeping and waking over a small ring with
// large writes, CPU fences across the wrap of their numbers, the one-frame present throttle,
// borrowing the device, creation in each threading mode, the client-device registry, and GPU
// fences asked about and released while their creation is still queued.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/StreamRingBuffer.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
RecordingGfxDevice* s_Backend = nullptr;
bool s_FailCreation = false;

// Keeps what the backend saw until it was destroyed, and the thread that gave it up last.
bool s_KeepLastCalls = false;
std::vector<std::string> s_CallsAtDestruction;
pthread_t s_LastReleasingThread;

class LastCallsKeepingDevice : public RecordingGfxDevice
{
public:
    ~LastCallsKeepingDevice() override { s_CallsAtDestruction = calls; }
    void ReleaseDeviceFromCurrentThread() override
    {
        RecordingGfxDevice::ReleaseDeviceFromCurrentThread();
        s_LastReleasingThread = pthread_self();
    }
};

GfxDevice* MakeRecordingDevice(int32_t)
{
    if (s_FailCreation)
        return nullptr;
    s_Backend = s_KeepLastCalls ? KAVRI_NEW(LastCallsKeepingDevice, kMemGfxDevice)() : KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    return s_Backend;
}

// Records the thread each upload ran on.
ThreadId s_UploadThread;

class ThreadedClientTest : public testing::Test
{
protected:
    GfxDeviceClient* Create(int32_t mode, uint32_t ringSize)
    {
        SetGfxThreadingMode(mode);
        SetBackendGfxDeviceFactoryForTests(MakeRecordingDevice);
        SetClientRingSizeForTests(ringSize);
        GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererNull);
        m_Client = device != s_Backend ? static_cast<GfxDeviceClient*>(device) : nullptr;
        m_Direct = device == s_Backend ? device : nullptr;
        return m_Client;
    }
    void TearDown() override
    {
        GetClientDeviceRegistry().DestroyAll(m_Client);
        if (m_Client != nullptr)
            KAVRI_DELETE(m_Client, kMemGfxDevice);
        if (m_Direct != nullptr)
            DestroyBackendGfxDevice();
        m_Client = nullptr;
        m_Direct = nullptr;
        SetBackendGfxDeviceFactoryForTests(nullptr);
        SetClientRingSizeForTests(0);
        SetBackendGfxDeviceOwnerThread(pthread_self());
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        s_FailCreation = false;
        s_KeepLastCalls = false;
    }
    GfxDeviceClient* m_Client = nullptr;
    GfxDevice* m_Direct = nullptr;
};
}

TEST_F(ThreadedClientTest, SmallRingCarriesLargeWritesWhileBothSidesSleepAndWake)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(kGfxThreadingModeThreaded, 4096);
    ASSERT_NE(nullptr, client);
    std::vector<uint8_t> pixels(50000);
    for (int round = 0; round < 20; ++round)
    {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i + size_t(round));
        // Twelve times the ring: the writer waits for space piece by piece.
        client->UploadTexture2D(TextureID(round + 1), 2, pixels.data(), int32_t(pixels.size()), 100, 125, 4, 1, 0);
        if (round % 5 == 0)
        {
            // Long enough for the render thread to run out of work and sleep; the next submit wakes it.
            Thread::Sleep(0.02);
        }
    }
    client->FinishRendering();
    EXPECT_EQ(20u, s_Backend->CallsStartingWith("UploadTexture2D(").size());
    EXPECT_GT(client->GetMainStream()->GetWriterTotal(), 20u * 50000u);
    EXPECT_GT(client->GetWorker()->GetIdleMicroseconds(), 0);
}

TEST_F(ThreadedClientTest, CpuFencesSkipZeroAcrossTheWrapAndRejectFutureOnes)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(kGfxThreadingModeThreaded, 65536);
    ASSERT_NE(nullptr, client);
    client->FinishRendering();
    client->SetCPUFenceForTests(0xFFFFFFFDu);
    client->GetWorker()->SetReachedFenceForTests(0xFFFFFFFDu);
    std::vector<uint32_t> fences;
    for (int i = 0; i < 4; ++i)
        fences.push_back(client->InsertCPUFence());
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu, 1u, 2u}), fences);
    EXPECT_EQ(3u, client->GetNextCPUFence());
    for (uint32_t fence : fences)
        client->WaitOnCPUFence(fence);
    // A fence already reached returns at once; one never issued is an error and no wait.
    client->WaitOnCPUFence(0xFFFFFFFEu);
    client->WaitOnCPUFence(3);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("CPU fence is invalid or very old!"));
}

TEST_F(ThreadedClientTest, NonThreadedClientHasNoFencesAndNoRing)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(kGfxThreadingModeNonThreadedClient, 65536);
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(nullptr, client->GetMainStream());
    EXPECT_FALSE(client->GetWorker()->IsThreaded());
    EXPECT_EQ(0u, client->InsertCPUFence());
    client->WaitOnCPUFence(0);
    client->SetViewport(RectInt{4, 3, 2, 1});
    EXPECT_EQ("SetViewport(4, 3, 2, 1)", s_Backend->calls.back());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("GfxDevice: creating device client; threaded=0\n"));
}

TEST_F(ThreadedClientTest, PresentThrottleWaitsOnceForTheFramePresentedBefore)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(kGfxThreadingModeThreaded, 65536);
    ASSERT_NE(nullptr, client);
    GfxDeviceWorker* worker = client->GetWorker();
    client->BeginFrame();
    EXPECT_EQ(0u, worker->GetPresentWaitCount());
    client->EndFrame();
    // Two presents in a row: only the first asks for the signal.
    client->PresentFrame();
    client->PresentFrame();
    client->BeginFrame();
    EXPECT_EQ(1u, worker->GetPresentWaitCount());
    client->EndFrame();
    // No present since: no wait.
    client->BeginFrame();
    EXPECT_EQ(1u, worker->GetPresentWaitCount());
    client->EndFrame();
    client->PresentFrameWithCount(2);
    client->BeginFrame();
    EXPECT_EQ(2u, worker->GetPresentWaitCount());
    client->EndFrame();
    client->FinishRendering();
    EXPECT_EQ(1u, s_Backend->CallsStartingWith("PresentFrameWithCount(2)").size());
    EXPECT_EQ(4u, s_Backend->CallsStartingWith("PresentFrame").size());
}

TEST_F(ThreadedClientTest, BorrowingNestsAndRunsOnTheCallingThread)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(kGfxThreadingModeThreaded, 65536);
    ASSERT_NE(nullptr, client);
    client->FinishRendering();
    s_Backend->ClearLog();
    client->AcquireDeviceOnCurrentThread();
    EXPECT_TRUE(IsBackendGfxDeviceOwnerThread());
    client->AcquireDeviceOnCurrentThread();
    EXPECT_FALSE(client->IsWritingCommands());
    client->SetViewport(RectInt{9, 9, 9, 9});
    client->ReleaseDeviceFromCurrentThread();
    EXPECT_FALSE(client->IsWritingCommands());
    client->ReleaseDeviceFromCurrentThread();
    EXPECT_TRUE(client->IsWritingCommands());
    EXPECT_FALSE(IsBackendGfxDeviceOwnerThread());
    client->SetViewport(RectInt{8, 8, 8, 8});
    client->FinishRendering();
    const std::vector<std::string> expected = {"ReleaseDeviceFromCurrentThread", "AcquireDeviceOnCurrentThread", "SetBackendOwnerThread",
        "SetViewport(9, 9, 9, 9)", "ReleaseDeviceFromCurrentThread", "AcquireDeviceOnCurrentThread", "SetBackendOwnerThread",
        "SetViewport(8, 8, 8, 8)", "FinishRendering"};
    EXPECT_EQ(expected, s_Backend->calls);
}

// The destroying thread frees the device's objects and its context: the render thread must have
// let go of the context when it left, or the driver keeps it (and its own drawing threads) alive
// past the window system's shutdown.
TEST_F(ThreadedClientTest, RenderThreadHandsTheDeviceBackWhenItEnds)
{
    LogTestCapture capture;
    s_KeepLastCalls = true;
    GfxDeviceClient* client = Create(kGfxThreadingModeThreaded, 65536);
    ASSERT_NE(nullptr, client);
    client->FinishRendering();
    s_Backend->ClearLog();
    client->SetViewport(RectInt{7, 7, 7, 7});
    client->FinishRendering();
    const pthread_t destroying = pthread_self();
    TearDown();
    const std::vector<std::string> expected = {"SetViewport(7, 7, 7, 7)", "FinishRendering", "ReleaseDeviceFromCurrentThread"};
    ASSERT_GE(s_CallsAtDestruction.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(s_CallsAtDestruction.begin(), s_CallsAtDestruction.begin() + 3));
    EXPECT_FALSE(pthread_equal(destroying, s_LastReleasingThread));
}

TEST_F(ThreadedClientTest, CreationInEachModeAndFailureLeavesNothing)
{
    {
        LogTestCapture capture;
        ASSERT_NE(nullptr, Create(kGfxThreadingModeThreaded, 65536));
        EXPECT_TRUE(m_Client->GetWorker()->IsThreaded());
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("GfxDevice: creating device client; threaded=1\n"));
        // The render thread owns the backend device; the creating thread borrowed it once.
        m_Client->FinishRendering();
        EXPECT_FALSE(IsBackendGfxDeviceOwnerThread());
        EXPECT_EQ(1u, s_Backend->CallsStartingWith("ActivateContextOnCurrentThread").size() - 1u);
        TearDown();
    }
    {
        LogTestCapture capture;
        EXPECT_EQ(nullptr, Create(kGfxThreadingModeNativeJobs, 65536));
        EXPECT_NE(nullptr, m_Direct);
        EXPECT_EQ(std::string::npos, capture.AllPrinted().find("creating device client"));
        EXPECT_EQ(m_Direct, GetBackendGfxDevice());
        TearDown();
    }
    {
        LogTestCapture capture;
        s_FailCreation = true;
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        SetBackendGfxDeviceFactoryForTests(MakeRecordingDevice);
        EXPECT_EQ(nullptr, CreateGfxDeviceWithClient(kGfxRendererNull));
        TearDown();
    }
}

TEST_F(ThreadedClientTest, EqualStateDescriptionsShareOneRecordAndOneCreation)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(kGfxThreadingModeThreaded, 65536);
    ASSERT_NE(nullptr, client);
    GfxBlendState blend{};
    blend.renderTarget[0].writeMask = 15;
    const DeviceBlendState* first = client->CreateBlendState(blend);
    EXPECT_EQ(first, client->CreateBlendState(blend));
    // Depth descriptions differing in the second byte are different keys.
    EXPECT_NE(client->CreateDepthState(GfxDepthState{1, 2}), client->CreateDepthState(GfxDepthState{1, 3}));
    client->SetBlendState(first);
    client->FinishRendering();
    EXPECT_EQ(1u, s_Backend->CallsStartingWith("CreateBlendState").size());
    EXPECT_EQ(2u, s_Backend->CallsStartingWith("CreateDepthState").size());
    EXPECT_EQ(1u, s_Backend->CallsStartingWith("SetBlendState").size());
}

TEST_F(ThreadedClientTest, UnknownCommandOnTheRenderThreadNeverBlocksTheClient)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(kGfxThreadingModeThreaded, 4096);
    ASSERT_NE(nullptr, client);
    WriteGfxUnit<uint32_t>(*client->GetMainStream(), 10178);
    client->SubmitCommands();
    // Answer-back, present throttle and a ring's worth of writes all go on after the stop.
    client->FinishRendering();
    std::vector<uint8_t> pixels(20000, 1);
    client->UploadTexture2D(1, 2, pixels.data(), int32_t(pixels.size()), 1, 1, 1, 1, 0);
    client->PresentFrame();
    client->BeginFrame();
    EXPECT_TRUE(client->GetWorker()->IsStopped());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Gfx command not handled: 10178"));
}

TEST_F(ThreadedClientTest, SecondaryClientsAreRecycledAndUnknownReleasesReported)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(kGfxThreadingModeClientWorkerJobs, 65536);
    ASSERT_NE(nullptr, client);
    ClientDeviceRegistry& registry = GetClientDeviceRegistry();
    GfxDeviceClient* secondary = registry.AcquireClientDevice(client->GetWorker());
    EXPECT_EQ(client->GetBackendDevice(), secondary->GetBackendDevice());
    client->ExecuteClientStream(*secondary);
    secondary->SetViewport(RectInt{5, 5, 5, 5});
    secondary->FinishSecondaryRecording();
    client->SetViewport(RectInt{6, 6, 6, 6});
    client->FinishRendering();
    EXPECT_EQ(1u, registry.GetFreeCount());
    // The last freed is the first reused.
    EXPECT_EQ(secondary, registry.AcquireClientDevice(client->GetWorker()));
    const std::vector<std::string> viewports = s_Backend->CallsStartingWith("SetViewport");
    ASSERT_EQ(2u, viewports.size());
    EXPECT_EQ("SetViewport(5, 5, 5, 5)", viewports[0]);
    EXPECT_EQ("SetViewport(6, 6, 6, 6)", viewports[1]);
    // A client the registry does not hold.
    std::thread([&registry]() { registry.ReleaseClientDevice(reinterpret_cast<GfxDeviceClient*>(&registry)); }).join();
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Didn't find device in ReleaseClientDevice()"));
}

TEST_F(ThreadedClientTest, GpuProgramsAreCreatedOnTheRenderThreadThroughRequests)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(kGfxThreadingModeThreaded, 65536);
    ASSERT_NE(nullptr, client);
    // Requests from two threads at once, each woken by its own semaphore.
    GpuProgram* fromOther = nullptr;
    dynamic_array<uint8_t> code(kMemTempAlloc);
    code.push_back(1);
    GpuProgramCreationData otherData, mainData;
    std::thread other([&] { fromOther = client->CreateGpuProgram(3, code, otherData); });
    GpuProgram* program = client->CreateGpuProgram(2, code, mainData);
    other.join();
    EXPECT_NE(nullptr, program);
    EXPECT_NE(nullptr, fromOther);
    client->DestroyGpuProgram(program);
    client->DestroyGpuProgram(fromOther);
    client->FinishRendering();
    EXPECT_EQ(1u, s_Backend->CallsStartingWith("CreateGpuProgram(2)").size());
    EXPECT_EQ(1u, s_Backend->CallsStartingWith("CreateGpuProgram(3)").size());
    EXPECT_EQ(2u, s_Backend->CallsStartingWith("DestroyGpuProgram").size());
    // Between acquire and release this thread owns the device and creates directly.
    client->AcquireDeviceOnCurrentThread();
    GpuProgramCreationData directData;
    GpuProgram* direct = client->CreateGpuProgram(4, code, directData);
    client->DestroyGpuProgram(direct);
    client->ReleaseDeviceFromCurrentThread();
    client->FinishRendering();
    EXPECT_EQ(1u, s_Backend->CallsStartingWith("CreateGpuProgram(4)").size());
}

TEST(StreamBlockPool, BlocksOfTheBlockSizeAreCachedAndFilled)
{
    StreamBlockPool pool;
    pool.Init(true, true, 65536);
    uint8_t* block = static_cast<uint8_t*>(pool.Allocate(65536));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0xA9, block[0]);
    EXPECT_EQ(0xA9, block[65535]);
    pool.Free(block, 65536);
    EXPECT_EQ(0xDE, block[100]);
    // The cached block comes back; other sizes never touch the cache.
    uint8_t* odd = static_cast<uint8_t*>(pool.Allocate(1000));
    EXPECT_NE(block, odd);
    pool.Free(odd, 1000);
    EXPECT_EQ(block, pool.Allocate(65536));
    pool.Free(block, 65536);
    pool.Trim();
}

namespace
{
struct UploadHookCall
{
    const char* kind;
    GfxDevice* device;
    ThreadId thread;
    uint32_t values[4];
    void* request;
};
std::vector<UploadHookCall> s_UploadHookCalls;

void RecordTimeSlice(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, TextureID awaited)
{
    s_UploadHookCalls.push_back({"slice", &device, Thread::GetCurrentThreadID(), {uint32_t(timeSliceMs), uint32_t(bufferSizeMB), awaited, 0}, nullptr});
}
void RecordSync(GfxDevice& device, TextureID textureID, void* request, uint32_t version, int32_t bufferSizeMB)
{
    s_UploadHookCalls.push_back({"sync", &device, Thread::GetCurrentThreadID(), {textureID, version, uint32_t(bufferSizeMB), 0}, request});
}
const AsyncUploadDeviceHooks kRecordingUploadHooks = {RecordTimeSlice, RecordSync};
}

TEST_F(ThreadedClientTest, UploadTimeSlicesRunOnTheRenderThreadWithTheBackend)
{
    SetAsyncUploadDeviceHooks(&kRecordingUploadHooks);
    int marker = 0;
    for (int32_t mode : {kGfxThreadingModeThreaded, kGfxThreadingModeDirect})
    {
        SCOPED_TRACE(mode);
        s_UploadHookCalls.clear();
        TearDown();
        GfxDevice* device = Create(mode, 65536);
        if (device == nullptr)
            device = m_Direct;
        ASSERT_NE(nullptr, device);
        device->AsyncResourceUploadTimeSlice(3, 16, 7);
        device->SyncAsyncResourceUpload(9, &marker, 5, 32);
        device->FinishRendering();
        ASSERT_EQ(2u, s_UploadHookCalls.size());
        for (const UploadHookCall& call : s_UploadHookCalls)
        {
            EXPECT_EQ(static_cast<GfxDevice*>(s_Backend), call.device);
            const bool onRenderThread = call.thread != Thread::GetCurrentThreadID();
            EXPECT_EQ(mode == kGfxThreadingModeThreaded, onRenderThread);
        }
        EXPECT_STREQ("slice", s_UploadHookCalls[0].kind);
        EXPECT_EQ((std::vector<uint32_t>{3, 16, 7}), std::vector<uint32_t>(s_UploadHookCalls[0].values, s_UploadHookCalls[0].values + 3));
        EXPECT_STREQ("sync", s_UploadHookCalls[1].kind);
        EXPECT_EQ((std::vector<uint32_t>{9, 5, 32}), std::vector<uint32_t>(s_UploadHookCalls[1].values, s_UploadHookCalls[1].values + 3));
        EXPECT_EQ(&marker, s_UploadHookCalls[1].request);
    }
    SetAsyncUploadDeviceHooks(nullptr);
}

namespace
{
Semaphore s_RenderThreadHeld;
Semaphore s_RenderThreadGo;

// Holds the render thread inside a plugin event until the test lets it go.
void HoldRenderThread(int32_t)
{
    s_RenderThreadHeld.Signal();
    s_RenderThreadGo.WaitForSignal();
}

std::vector<std::string> FenceCalls(const RecordingGfxDevice& backend)
{
    std::vector<std::string> result;
    for (const std::string& call : backend.calls)
        if (call.find("GPUFence(") != std::string::npos)
            result.push_back(call);
    return result;
}
}

// Scripts ask and release fences from the main thread through the registry, while the fence's
// creation may still wait in the ring: the backend's answer would be for an earlier fence of the
// same number, and its release would come before the creation.
TEST_F(ThreadedClientTest, GpuFenceAskedAndReleasedWhileItsCreationIsQueuedWaitsForIt)
{
    GfxDeviceClient* client = Create(kGfxThreadingModeThreaded, 65536);
    ASSERT_NE(nullptr, client);
    client->FinishRendering();
    // The backend answers "passed" for any number, as for an earlier fence of the same number.
    s_Backend->gpuFencesPass = true;
    s_Backend->ClearLog();

    client->IssuePluginEvent(HoldRenderThread, 1);
    client->SubmitCommands();
    s_RenderThreadHeld.WaitForSignal();
    client->CreateGPUFence(21, 1);
    client->CreateGPUFence(22, 0);
    EXPECT_FALSE(HasGPUFencePassedOnBackend(21)) << "its creation has not run";
    EXPECT_FALSE(HasGPUFencePassedOnBackend(22));
    ReleaseGPUFenceOnBackend(21);
    s_RenderThreadGo.Signal();
    client->WaitOnCPUFence(client->InsertCPUFence());

    EXPECT_EQ((std::vector<std::string>{"CreateGPUFence(21, 1)", "ReleaseGPUFence(21)", "CreateGPUFence(22, 0)"}), FenceCalls(*s_Backend));
    // Created: the backend answers, and a release goes straight to it, once.
    EXPECT_TRUE(HasGPUFencePassedOnBackend(22));
    ReleaseGPUFenceOnBackend(22);
    client->WaitOnCPUFence(client->InsertCPUFence());
    EXPECT_EQ((std::vector<std::string>{"CreateGPUFence(21, 1)", "ReleaseGPUFence(21)", "CreateGPUFence(22, 0)", "ReleaseGPUFence(22)"}),
        FenceCalls(*s_Backend));
    // A number created again after its release is a new fence: asked while queued, not passed.
    client->IssuePluginEvent(HoldRenderThread, 2);
    client->SubmitCommands();
    s_RenderThreadHeld.WaitForSignal();
    client->CreateGPUFence(21, 0);
    EXPECT_FALSE(HasGPUFencePassedOnBackend(21));
    s_RenderThreadGo.Signal();
    client->WaitOnCPUFence(client->InsertCPUFence());
    EXPECT_TRUE(HasGPUFencePassedOnBackend(21));
}
