// The device client's rendering jobs: in mode 3 each job records through a secondary client on a
// job thread and the render thread plays the jobs' streams in job order where the call was made;
// in the other modes the jobs run in place.
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/ClientVertexLayoutCache.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
RecordingGfxDevice* s_Backend = nullptr;

GfxDevice* MakeBackend(int32_t)
{
    s_Backend = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    return s_Backend;
}

std::atomic<int32_t> s_JobsDone(0);
std::atomic<int32_t> s_JobsDestroyed(0);

class ViewportJob : public GfxRenderJob
{
public:
    ViewportJob(int32_t index) : GfxRenderJob(kMemGfxDevice), index(index) {}
    ~ViewportJob() override { s_JobsDestroyed.fetch_add(1); }
    // As render-loop jobs do, the job forgets its device when it is done.
    void OnJobDone() override
    {
        device = nullptr;
        s_JobsDone.fetch_add(1);
    }
    int32_t index;
    GfxDevice* seenDevice = nullptr;
    bool seenAsThreadDevice = false;
};

void RecordViewports(GfxRenderJob* job, GfxRenderJobData*)
{
    ViewportJob& self = *static_cast<ViewportJob*>(job);
    self.seenDevice = job->device;
    self.seenAsThreadDevice = GetGfxDevice() == job->device;
    for (int32_t i = 0; i < 50; ++i)
        job->device->SetViewport(RectInt{self.index, i, 10, 10});
}

struct ModeRun
{
    std::vector<std::string> viewports;
    std::vector<std::string> calls;
    GfxDevice* device = nullptr;
    std::vector<GfxDevice*> jobDevices;
    bool allThreadDevices = true;
};

ModeRun RunJobs(int32_t mode, int32_t jobCount)
{
    ModeRun run;
    GfxDevice* device = CreateTestDeviceWithClient(mode, MakeBackend);
    RecordingGfxDevice* backend = s_Backend;
    run.device = device;
    SetThreadGfxDevice(device);
    device->SetSRGBWrite(true);
    std::vector<ViewportJob*> jobs;
    for (int32_t i = 0; i < jobCount; ++i)
        jobs.push_back(KAVRI_NEW(ViewportJob, kMemGfxDevice)(i + 1));
    JobFence fence = device->ExecuteRenderJobs(jobCount, RecordViewports, reinterpret_cast<GfxRenderJob* const*>(jobs.data()), nullptr,
        JobFence());
    device->SetViewport(RectInt{99, 0, 1, 1});
    WaitForJobFence(fence);
    device->WaitForPendingJobs();
    device->FinishRendering();
    for (ViewportJob* job : jobs)
    {
        run.jobDevices.push_back(job->seenDevice);
        run.allThreadDevices = run.allThreadDevices && job->seenAsThreadDevice;
        EXPECT_EQ(nullptr, job->device);
        job->Release();
    }
    run.calls = backend->calls;
    for (const std::string& call : backend->calls)
        if (call.rfind("SetViewport", 0) == 0)
            run.viewports.push_back(call);
    SetThreadGfxDevice(nullptr);
    DestroyTestDeviceWithClient(device, backend);
    return run;
}
}

TEST(GfxDeviceClientRenderJobs, JobStreamsPlayInJobOrderWhereTheCallWasMadeInEveryMode)
{
    LogTestCapture capture;
    CreateJobQueue("Render Jobs Test", "Render Job Worker", 3);
    const int32_t jobCount = 6;
    const ModeRun direct = RunJobs(kGfxThreadingModeDirect, jobCount);
    ASSERT_EQ(size_t(jobCount) * 50 + 1, direct.viewports.size());
    for (int32_t mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded, kGfxThreadingModeClientWorkerJobs})
    {
        SCOPED_TRACE(mode);
        s_JobsDone.store(0);
        s_JobsDestroyed.store(0);
        const ModeRun run = RunJobs(mode, jobCount);
        EXPECT_EQ(direct.viewports, run.viewports);
        EXPECT_EQ(jobCount, s_JobsDone.load());
        EXPECT_EQ(jobCount, s_JobsDestroyed.load());
        EXPECT_TRUE(run.allThreadDevices);
        for (GfxDevice* jobDevice : run.jobDevices)
        {
            if (mode == kGfxThreadingModeClientWorkerJobs)
                EXPECT_NE(run.device, jobDevice);
            else
                EXPECT_EQ(run.device, jobDevice);
        }
        if (mode != kGfxThreadingModeClientWorkerJobs)
            continue;
        // Each job stream starts with the state its secondary copied, and the main client sends
        // its own state again after the jobs: the sRGB write set before the call.
        size_t lastJobLine = 0;
        size_t firstAfter = 0;
        for (size_t i = 0; i < run.calls.size(); ++i)
        {
            if (run.calls[i].rfind("SetViewport(6, 49", 0) == 0)
                lastJobLine = i;
            if (run.calls[i].rfind("SetViewport(99", 0) == 0)
                firstAfter = i;
        }
        ASSERT_LT(lastJobLine, firstAfter);
        bool reapplied = false;
        for (size_t i = lastJobLine; i < firstAfter; ++i)
            reapplied = reapplied || run.calls[i] == "SetSRGBWrite(1)";
        EXPECT_TRUE(reapplied);
        // Once before the call, once per job stream, once after the jobs.
        size_t sRGBWrites = 0;
        for (const std::string& call : run.calls)
            sRGBWrites += call == "SetSRGBWrite(1)" ? 1 : 0;
        EXPECT_EQ(size_t(jobCount) + 2, sRGBWrites);
    }
    // No jobs: the state is still sent again and the batch is empty.
    const ModeRun none = RunJobs(kGfxThreadingModeClientWorkerJobs, 0);
    EXPECT_EQ(1u, none.viewports.size());
    DestroyJobQueue();
}

TEST(GfxDeviceClientDeclarations, EveryClientSharesOneRecordPerLayoutUntilTheLastClientGoes)
{
    LogTestCapture capture;
    GfxDevice* device = CreateTestDeviceWithClient(kGfxThreadingModeThreaded, MakeBackend);
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
    GfxDeviceClient* secondary = GetClientDeviceRegistry().AcquireClientDevice(client.GetWorker());
    client.ExecuteClientStream(*secondary);
    uint8_t layout[32] = {1, 2, 3};
    uint8_t other[32] = {1, 2, 4};
    VertexDeclaration* first = client.GetVertexDeclaration(layout);
    EXPECT_EQ(first, secondary->GetVertexDeclaration(layout));
    EXPECT_NE(first, client.GetVertexDeclaration(other));
    ClientVertexLayoutCache* cache = ClientVertexLayoutCache::Get();
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(2, cache->GetNewDeclarationCount());
    // The end of a frame merges them (in mode 2).
    client.BeginFrame();
    client.EndFrame();
    EXPECT_EQ(0, cache->GetNewDeclarationCount());
    EXPECT_EQ(2, cache->GetDeclarationCount());
    // A draw makes the backend's declaration for the record on the render thread.
    GfxBuffer* buffer = client.CreateBuffer(GfxBufferDesc{64, 0, 0, 16, 0, 0}, nullptr, 0);
    VertexStreamSource stream{buffer, 16};
    DrawBuffersRange range{0, 0, 3, 0, 0, 3, 1, 0};
    client.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, first, 1);
    client.DeleteBuffer(buffer);
    secondary->FinishSecondaryRecording();
    client.FinishRendering();
    EXPECT_EQ(1u, s_Backend->CallsStartingWith("DrawBuffers").size());
    DestroyTestDeviceWithClient(device, s_Backend);
    EXPECT_EQ(nullptr, ClientVertexLayoutCache::Get());
}
