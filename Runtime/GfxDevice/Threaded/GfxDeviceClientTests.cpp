// The device client's rendering jobs: in mode 3 each job records through a secondary client on a
// job thread and the render thread plays the jobs' streams in job order where the call was made;
// in the other modes the jobs run in place. Shader programs set from a pass's set-up reach the
// backend with the values prepared on the calling thread. Geometry jobs, timer queries and sparse
// textures reach the backend as they do directly.
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/ClientVertexLayoutCache.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{
// The factory leaves the backend here because a test otherwise holds just the device it calls,
// which in the client modes is not the recording device. Each creation overwrites it, so a run
// that compares several devices copies the pointer first.
RecordingGfxDevice* s_Backend = nullptr;

GfxDevice* MakeBackend(int32_t)
{
    s_Backend = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    return s_Backend;
}

// Jobs may finish and lose their last reference on a worker or the render thread, hence the
// atomics. The test clears both counters before each client mode, so what the direct run added
// does not count.
std::atomic<int32_t> s_JobsDone(0);
std::atomic<int32_t> s_JobsDestroyed(0);

// A job that notes which device it was given. What it saw is kept in its own fields because
// OnJobDone clears the device pointer, and the test reads the job after that.
class ViewportJob : public GfxRenderJob
{
public:
    ViewportJob(int32_t index) : GfxRenderJob(kMemGfxDevice), index(index) {}
    ~ViewportJob() override { s_JobsDestroyed.fetch_add(1); }
    // As render-loop jobs do, the job forgets its device when it is done.
    void OnJobDone() override
    {
        // RunJobs checks for this null after the wait, which shows that OnJobDone ran and that
        // nothing set the device again afterwards.
        device = nullptr;
        s_JobsDone.fetch_add(1);
    }
    // Counted from 1 and written as the viewport's x, so each logged line names its job. The
    // caller's own viewport uses 99 and cannot be mistaken for one of the six jobs.
    int32_t index;
    GfxDevice* seenDevice = nullptr;
    bool seenAsThreadDevice = false;
};

// Records fifty viewports that hold the job's number and a running y. A line out of place within a
// job or between two jobs therefore changes the log, which is compared as a whole with the direct
// run's.
void RecordViewports(GfxRenderJob* job, GfxRenderJobData*)
{
    ViewportJob& self = *static_cast<ViewportJob*>(job);
    self.seenDevice = job->device;
    // Code inside a job may ask for the thread's device instead of using job->device, so the two
    // have to be the same while the job records, also on a worker thread.
    self.seenAsThreadDevice = GetGfxDevice() == job->device;
    for (int32_t i = 0; i < 50; ++i)
        job->device->SetViewport(RectInt{self.index, i, 10, 10});
}

// What one run leaves behind for comparison. The device has been destroyed by the time this is
// returned, so the device pointers here may be compared but not followed.
struct ModeRun
{
    std::vector<std::string> viewports;
    std::vector<std::string> calls;
    GfxDevice* device = nullptr;
    std::vector<GfxDevice*> jobDevices;
    bool allThreadDevices = true;
};

// Runs the same jobs in the given mode and returns what the backend logged. The caller's state
// before the jobs and a marker viewport after them show where the jobs' work lands in the stream.
ModeRun RunJobs(int32_t mode, int32_t jobCount)
{
    ModeRun run;
    GfxDevice* device = CreateTestDeviceWithClient(mode, MakeBackend);
    RecordingGfxDevice* backend = s_Backend;
    run.device = device;
    // Jobs that run in place record on this thread, and RecordViewports compares their device with
    // the thread's device, so it has to be set before the jobs are started.
    SetThreadGfxDevice(device);
    // Gives the client a state other than the viewport before the jobs, so that in mode 3 the copy
    // in each secondary and the resend after the jobs can be found in the log.
    device->SetSRGBWrite(true);
    std::vector<ViewportJob*> jobs;
    for (int32_t i = 0; i < jobCount; ++i)
        jobs.push_back(KAVRI_NEW(ViewportJob, kMemGfxDevice)(i + 1));
    // The cast reads an array of ViewportJob pointers as base pointers without adjusting them.
    // That holds while GfxRenderJob is the sole base and starts at the job's own address; a second
    // base placed before it would break it.
    JobFence fence = device->ExecuteRenderJobs(jobCount, RecordViewports, reinterpret_cast<GfxRenderJob* const*>(jobs.data()), nullptr,
        JobFence());
    // The marker is issued before any wait, while jobs may still be recording. It must still come
    // after all job viewports in the log, since its place is decided by the order of the calls.
    device->SetViewport(RectInt{99, 0, 1, 1});
    // The jobs' fields, and after FinishRendering the backend's log, are written by other threads
    // in some modes. All three waits come before the first read of either.
    WaitForJobFence(fence);
    device->WaitForPendingJobs();
    device->FinishRendering();
    for (ViewportJob* job : jobs)
    {
        run.jobDevices.push_back(job->seenDevice);
        run.allThreadDevices = run.allThreadDevices && job->seenAsThreadDevice;
        EXPECT_EQ(nullptr, job->device);
        // Drops the caller's reference. The test expects as many destroyed jobs as it made once
        // RunJobs has returned, so a reference still held by the device would show up as a missing
        // destructor call.
        job->Release();
    }
    // The log belongs to the backend, which goes with the device below, so it is copied while the
    // backend still exists.
    run.calls = backend->calls;
    for (const std::string& call : backend->calls)
        if (call.rfind("SetViewport", 0) == 0)
            run.viewports.push_back(call);
    // The thread must not keep a pointer to a device that is about to be destroyed.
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
    // Six jobs of fifty viewports and the marker make 301 lines. Checking the direct run first
    // keeps the comparisons below from passing on two empty logs.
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
            // In mode 3 a job records through a secondary client, so it must not see the device
            // the caller used. In the other modes the jobs run in place and see exactly that
            // device.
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
            // This prefix is the last viewport of the last job: job 6, y 49. It has to be changed
            // together with jobCount and the loop length in RecordViewports, or the search finds
            // nothing.
            if (run.calls[i].rfind("SetViewport(6, 49", 0) == 0)
                lastJobLine = i;
            if (run.calls[i].rfind("SetViewport(99", 0) == 0)
                firstAfter = i;
        }
        // The range searched next starts at the last job line and ends at the marker, so it holds
        // what was sent between the jobs and the caller's next call.
        ASSERT_LT(lastJobLine, firstAfter);
        bool reapplied = false;
        for (size_t i = lastJobLine; i < firstAfter; ++i)
            reapplied = reapplied || run.calls[i] == "SetSRGBWrite(1)";
        EXPECT_TRUE(reapplied);
        // Once before the call, once per job stream, once after the jobs.
        size_t sRGBWrites = 0;
        for (const std::string& call : run.calls)
            sRGBWrites += call == "SetSRGBWrite(1)" ? 1 : 0;
        // With six jobs that makes eight writes. A lower count means a stream started without its
        // state, a higher one that the state was sent more often than needed.
        EXPECT_EQ(size_t(jobCount) + 2, sRGBWrites);
    }
    // No jobs: the state is still sent again and the batch is empty.
    const ModeRun none = RunJobs(kGfxThreadingModeClientWorkerJobs, 0);
    // The one line left is the marker 99, so an empty batch neither blocks the stream nor adds a
    // viewport.
    EXPECT_EQ(1u, none.viewports.size());
    DestroyJobQueue();
}

// Layout records are compared by address, through the main client and a secondary one. The counts
// then follow them from the list of new records to the merged list at the end of a frame.
TEST(GfxDeviceClientDeclarations, EveryClientSharesOneRecordPerLayoutUntilTheLastClientGoes)
{
    LogTestCapture capture;
    GfxDevice* device = CreateTestDeviceWithClient(kGfxThreadingModeThreaded, MakeBackend);
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
    GfxDeviceClient* secondary = GetClientDeviceRegistry().AcquireClientDevice(client.GetWorker());
    // Puts the secondary's stream into the main stream at this point, while it is still open. It
    // is closed further down with FinishSecondaryRecording, before FinishRendering waits for the
    // main stream to be played.
    client.ExecuteClientStream(*secondary);
    // The two layouts differ in their third byte alone, so a lookup that compares less than the
    // whole layout would return one record for both.
    uint8_t layout[32] = {1, 2, 3};
    uint8_t other[32] = {1, 2, 4};
    VertexDeclaration* first = client.GetVertexDeclaration(layout);
    EXPECT_EQ(first, secondary->GetVertexDeclaration(layout));
    EXPECT_NE(first, client.GetVertexDeclaration(other));
    ClientVertexLayoutCache* cache = ClientVertexLayoutCache::Get();
    ASSERT_NE(nullptr, cache);
    // Three lookups have made two records: the secondary found the one the main client had just
    // added, although no frame had ended in between.
    EXPECT_EQ(2, cache->GetNewDeclarationCount());
    // The end of a frame merges them (in mode 2).
    client.BeginFrame();
    // The records move and are not made anew: the count of new ones falls from two to none while
    // the merged count becomes two.
    client.EndFrame();
    EXPECT_EQ(0, cache->GetNewDeclarationCount());
    EXPECT_EQ(2, cache->GetDeclarationCount());
    // A draw makes the backend's declaration for the record on the render thread.
    GfxBuffer* buffer = client.CreateBuffer(GfxBufferDesc{64, 0, 0, 16, 0, 0}, nullptr, 0);
    VertexStreamSource stream{buffer, 16};
    DrawBuffersRange range{0, 0, 3, 0, 0, 3, 1, 0};
    // The draw passes the client's shared record, not a declaration of the backend. The buffer is
    // deleted right after the call, which relies on the deletion being played behind the draw.
    client.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, first, 1);
    client.DeleteBuffer(buffer);
    // The stream handed over by ExecuteClientStream has to be complete before the main client
    // waits for everything to be played.
    secondary->FinishSecondaryRecording();
    client.FinishRendering();
    EXPECT_EQ(1u, s_Backend->CallsStartingWith("DrawBuffers").size());
    DestroyTestDeviceWithClient(device, s_Backend);
    // The cache is shared by all clients, so it can be gone only if neither the main client nor
    // the secondary still holds on to it.
    EXPECT_EQ(nullptr, ClientVertexLayoutCache::Get());
}

namespace
{
// A threadable backend that keeps what each program set-up handed it: the programs, parameter
// records and a copy of every stage's values, of the length the test says the stage writes.
class ShaderValuesDevice : public RecordingGfxDevice
{
public:
    // One call of SetShadersThreadable as the backend saw it. Programs and parameter records are
    // kept as addresses to compare; the values are copied, because the blocks are handed over as
    // bare pointers for the call.
    struct Setup
    {
        GpuProgram* programs[kShaderStageCount];
        const GpuProgramParameters* parameters[kShaderStageCount];
        std::vector<uint8_t> values[kShaderStageCount];
        bool onOwnerThread;
    };
    // This flag sends the client down the path that prepares the values itself and calls
    // SetShadersThreadable. Without it the backend is handed the set-up structure, as the test
    // with the plain recording backend shows.
    ShaderValuesDevice() { m_ThreadableDevice = true; }

    void SetShadersThreadable(const void* programSetup, const void* parameterBuffers, const void* valueBlocks) override
    {
        GpuProgram* const* programs = static_cast<GpuProgram* const*>(programSetup);
        const GpuProgramParameters* const* parameters = static_cast<const GpuProgramParameters* const*>(parameterBuffers);
        const uint8_t* const* values = static_cast<const uint8_t* const*>(valueBlocks);
        Setup setup;
        // The owner is the thread that constructed this device, so the flag tells whether the call
        // came from there or from another thread.
        setup.onOwnerThread = pthread_equal(pthread_self(), owner) != 0;
        for (int i = 0; i < kShaderStageCount; ++i)
        {
            setup.programs[i] = programs[i];
            setup.parameters[i] = parameters[i];
            // A value block arrives without a size. Its length is looked up by the address of the
            // stage's parameter record; an unknown record or a null block leaves the copy empty.
            for (size_t k = 0; k < lengths.size(); ++k)
                if (lengthOwners[k] == parameters[i] && values[i] != nullptr)
                    setup.values[i].assign(values[i], values[i] + lengths[k]);
        }
        setups.push_back(std::move(setup));
        RecordingGfxDevice::SetShadersThreadable(programSetup, parameterBuffers, valueBlocks);
    }

    pthread_t owner = pthread_self();
    // Parallel to lengths: entry k of one belongs to entry k of the other. Both are filled before
    // the first set-up and stay unchanged after that, since a render thread reads them without a
    // lock.
    std::vector<const GpuProgramParameters*> lengthOwners;
    std::vector<size_t> lengths;
    // Written by whichever thread calls the backend, so a test reads it after FinishRendering.
    std::vector<Setup> setups;
};

ShaderValuesDevice* s_ShaderBackend = nullptr;

GfxDevice* MakeShaderBackend(int32_t)
{
    s_ShaderBackend = KAVRI_NEW(ShaderValuesDevice, kMemGfxDevice)();
    return s_ShaderBackend;
}

// A vertex variant reading a colour array, a scale and a matrix; a fragment variant reading a
// long vector array (long enough to travel in pieces through a 4 KiB ring when asked for).
struct ShaderPassFixture
{
    // The tint array of three four-float vectors fills bytes 0 to 47, the scale sits at 48 and the
    // matrix starts at 64. The fragment array takes 16 bytes per element: 64 bytes for 4 elements,
    // 3040 bytes for 190.
    explicit ShaderPassFixture(int32_t fragmentArray)
    {
        GpuProgramParameters& vertexParameters = vertex.GetParameters();
        vertexParameters.AddVectorParam("_ClientTestTint", 0, 3, kShaderValueFloat, 4, -1, -1, nullptr);
        vertexParameters.AddVectorParam("_ClientTestScale", 48, 0, kShaderValueFloat, 1, -1, -1, nullptr);
        vertexParameters.AddMatrixParam("_ClientTestMatrix", 64, 0, kShaderValueFloat, 4, 4, -1, -1, nullptr);
        // The record is made ready after its last parameter has been added and before the variant
        // is used in a set-up.
        vertexParameters.MakeReady();
        GpuProgramParameters& fragmentParameters = fragment.GetParameters();
        fragmentParameters.AddVectorParam("_ClientTestLong", 0, fragmentArray, kShaderValueFloat, 4, -1, -1, nullptr);
        fragmentParameters.MakeReady();
        vertex.SetGpuProgram(&vertexProgram);
        fragment.SetGpuProgram(&fragmentProgram);
    }
    ~ShaderPassFixture()
    {
        // The programs are members of this fixture and not objects of the variants, so the
        // variants let go of them before either is destroyed.
        vertex.SetGpuProgram(nullptr);
        fragment.SetGpuProgram(nullptr);
    }
    // The full form writes every parameter whatever the sheets hold, so its length is fixed.
    static size_t WrittenLength(const GpuProgramParameters& parameters)
    {
        // Both sheets may be null here: parameters without a value in a sheet are still written,
        // so the size of the result is the size of any later block for the same record.
        dynamic_array<uint8_t> values(kMemTempAlloc);
        parameters.PrepareValues(nullptr, nullptr, values);
        return values.size();
    }
    // Tells the backend how many bytes to copy per parameter record. It has to run before the
    // first set-up is sent, because the lists are read on the render thread from then on.
    void TellLengths(ShaderValuesDevice& device)
    {
        for (SubProgram* variant : {&vertex, &fragment})
        {
            device.lengthOwners.push_back(&variant->GetParameters());
            device.lengths.push_back(WrittenLength(variant->GetParameters()));
        }
    }

    GpuProgram vertexProgram;
    GpuProgram fragmentProgram;
    SubProgram vertex;
    SubProgram fragment;
};

// Sheets filled from one number, so every set-up's values differ.
void FillSheets(PropertySheet& local, PropertySheet& global, float base)
{
    // With a base of 1 the tint is 1, 1.25, 1.5 and 1.75, the scale 2 and the matrix runs from 1
    // to 16. The steps inside the tint also show swapped components.
    const float tint[4] = {base, base + 0.25f, base + 0.5f, base + 0.75f};
    local.SetVector(PropertyNameToID("_ClientTestTint"), tint);
    // The scale and the matrix go to the global sheet, the tint and the long vector to the local
    // one. The display-list test depends on this split, since global values are read again at each
    // play.
    global.SetFloat(PropertyNameToID("_ClientTestScale"), base * 2.0f);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = base + float(i);
    global.SetMatrix(PropertyNameToID("_ClientTestMatrix"), matrix);
    const float longValue[4] = {-base, 1.0f, 2.0f, 3.0f};
    local.SetVector(PropertyNameToID("_ClientTestLong"), longValue);
}

// The expected bytes, made on the calling thread by the same PrepareValues the fixture uses for
// its lengths. Either sheet may be null.
std::vector<uint8_t> Prepared(const GpuProgramParameters& parameters, const PropertySheet* local, const PropertySheet* global)
{
    dynamic_array<uint8_t> values(kMemTempAlloc);
    parameters.PrepareValues(local, global, values);
    return std::vector<uint8_t>(values.begin(), values.end());
}
}

TEST(GfxDeviceClientShaders, BackendSeesTheValuesPreparedOnTheCallingThreadAfterTheSetUpIsGone)
{
    struct Case
    {
        int32_t mode;
        uint32_t ringSize;
        int32_t fragmentArray;
    };
    // A 4 KiB ring with a fragment block of 3 KiB makes that block travel in pieces.
    const Case cases[] = {
        {kGfxThreadingModeNonThreadedClient, 0, 4},
        {kGfxThreadingModeThreaded, 0, 4},
        {kGfxThreadingModeThreaded, 4096, 4},
        {kGfxThreadingModeThreaded, 4096, 190},
        {kGfxThreadingModeClientWorkerJobs, 0, 190},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ring " << c.ringSize << " array " << c.fragmentArray);
        LogTestCapture capture;
        ShaderPassFixture fixture(c.fragmentArray);
        GfxDevice* device = CreateTestDeviceWithClient(c.mode, MakeShaderBackend, c.ringSize);
        ShaderValuesDevice* backend = s_ShaderBackend;
        // The backend has to know the lengths before the first set-up, otherwise the copies stay
        // empty.
        fixture.TellLengths(*backend);
        // The client reports itself as not threadable even though the backend behind it is.
        EXPECT_FALSE(device->IsThreadable());
        const int32_t setupCount = 100;
        std::vector<std::vector<uint8_t>> expected[2];
        for (int32_t i = 0; i < setupCount; ++i)
        {
            // The sheets and the set-up live only for the call, as a pass's do.
            PropertySheet local(kMemTempAlloc);
            PropertySheet global(kMemTempAlloc);
            FillSheets(local, global, float(i));
            MainThreadShaderSetup setup{};
            setup.variants[kShaderVertex] = &fixture.vertex;
            // Set-ups 3, 10, 17 and so on up to 94, fourteen of the hundred, have no fragment
            // variant. The stage must then be cleared again instead of keeping the program of the
            // set-up before.
            setup.variants[kShaderFragment] = i % 7 == 3 ? nullptr : &fixture.fragment;
            setup.localProperties = &local;
            setup.globalProperties = &global;
            device->SetShadersMainThread(&setup);
            // Asked right after the call, with no wait for the render thread, so the answer has to
            // come from what the client itself remembers of the set-up.
            EXPECT_TRUE(device->IsShaderActive(kShaderVertex));
            EXPECT_EQ(setup.variants[kShaderFragment] != nullptr, device->IsShaderActive(kShaderFragment));
            EXPECT_FALSE(device->IsShaderActive(ShaderStage(2)));
            // Prepared while the sheets still hold this round's numbers; they are destroyed at the
            // end of the loop body, possibly before the render thread reaches the set-up.
            expected[0].push_back(Prepared(fixture.vertex.GetParameters(), &local, &global));
            expected[1].push_back(setup.variants[kShaderFragment] != nullptr
                    ? Prepared(fixture.fragment.GetParameters(), &local, &global) : std::vector<uint8_t>());
            // What the stack held is overwritten before the render thread may look.
            std::memset(static_cast<void*>(&setup), 0xCD, sizeof(setup));
        }
        // The backend may still be adding to its list of set-ups on the render thread until this
        // returns.
        device->FinishRendering();
        ASSERT_EQ(size_t(setupCount), backend->setups.size());
        for (int32_t i = 0; i < setupCount; ++i)
        {
            const ShaderValuesDevice::Setup& seen = backend->setups[size_t(i)];
            // A missing fragment variant was noted as an empty vector. A present one has at least
            // 64 bytes, so emptiness tells the two apart.
            const bool hasFragment = !expected[1][size_t(i)].empty();
            EXPECT_EQ(&fixture.vertexProgram, seen.programs[kShaderVertex]);
            EXPECT_EQ(&fixture.vertex.GetParameters(), seen.parameters[kShaderVertex]);
            EXPECT_EQ(hasFragment ? &fixture.fragmentProgram : nullptr, seen.programs[kShaderFragment]);
            EXPECT_EQ(hasFragment ? &fixture.fragment.GetParameters() : nullptr, seen.parameters[kShaderFragment]);
            for (int stage = 2; stage < kShaderStageCount; ++stage)
                EXPECT_EQ(nullptr, seen.programs[stage]);
            EXPECT_EQ(expected[0][size_t(i)], seen.values[kShaderVertex]) << "set-up " << i;
            EXPECT_EQ(expected[1][size_t(i)], seen.values[kShaderFragment]) << "set-up " << i;
            // Threaded, the render thread owns the backend; mode 1 calls it here.
            EXPECT_EQ(c.mode == kGfxThreadingModeNonThreadedClient, seen.onOwnerThread);
        }
        // A threadable backend must get the prepared form in all these modes; not one set-up may
        // reach it as the caller's structure.
        EXPECT_EQ(0u, backend->CallsStartingWith("SetShadersMainThread").size());
        DestroyTestDeviceWithClient(device, backend);
    }
}

// The counterpart of the test above: with a backend that is not threadable and no render thread,
// the client passes the set-up on instead of preparing values.
TEST(GfxDeviceClientShaders, NonThreadableBackendWithoutThreadGetsTheSetUpItself)
{
    LogTestCapture capture;
    ShaderPassFixture fixture(4);
    GfxDevice* device = CreateTestDeviceWithClient(kGfxThreadingModeNonThreadedClient, MakeBackend);
    PropertySheet local(kMemTempAlloc);
    MainThreadShaderSetup setup{};
    setup.variants[kShaderFragment] = &fixture.fragment;
    setup.localProperties = &local;
    device->SetShadersMainThread(&setup);
    // The prefix fits both forms of the call, so comparing the whole list also proves that
    // SetShadersThreadable was not called in addition.
    EXPECT_EQ(std::vector<std::string>{"SetShadersMainThread"}, s_Backend->CallsStartingWith("SetShaders"));
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex));
    EXPECT_TRUE(device->IsShaderActive(kShaderFragment));
    DestroyTestDeviceWithClient(device, s_Backend);
}

// A recorded set-up is played twice, and the global sheet changes before the second play. The
// second value block must mix the recorded local values with the new global ones.
TEST(GfxDeviceClientShaders, RecordedProgramSetUpTakesTheSheetValuesOfEachPlay)
{
    LogTestCapture capture;
    ShaderPassFixture fixture(4);
    GfxDevice* device = CreateTestDeviceWithClient(kGfxThreadingModeThreaded, MakeShaderBackend);
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
    ShaderValuesDevice* backend = s_ShaderBackend;
    fixture.TellLengths(*backend);
    // This sheet is handed to EndRecording and CallDisplayList as well as to the set-up, and is
    // given back with Release. The local sheets are plain stack objects that the list must not
    // need later.
    PropertySheet* global = PropertySheet::CreateStandalone(kMemGfxDevice);
    PropertySheet local(kMemTempAlloc);
    FillSheets(local, *global, 1.0f);
    ASSERT_TRUE(client.BeginRecording());
    MainThreadShaderSetup setup{};
    setup.variants[kShaderVertex] = &fixture.vertex;
    setup.localProperties = &local;
    setup.globalProperties = global;
    client.SetShadersMainThread(&setup);
    ClientDisplayList* list = nullptr;
    // Ending the recording also plays the list once, so together with CallDisplayList below the
    // backend sees two set-ups.
    ASSERT_TRUE(client.EndRecording(&list, global));
    ASSERT_NE(nullptr, list);
    // The scale and the matrix came from the global sheet: each play reads them afresh; the
    // tint came from the local sheet and stays as recorded.
    EXPECT_EQ(1u, list->GetPatches().lists[kDisplayListPatchFloat].size());
    EXPECT_EQ(1u, list->GetPatches().lists[kDisplayListPatchMatrix].size());
    PropertySheet secondLocal(kMemTempAlloc);
    // Changes the global scale from 2 to 10 and starts the matrix at 5. The second local sheet is
    // filled as well but is not passed to any play, so a tint of 5 must not appear.
    FillSheets(secondLocal, *global, 5.0f);
    client.CallDisplayList(*list, global);
    client.FinishRendering();
    ASSERT_EQ(2u, backend->setups.size());
    // The length does not depend on the sheets, so the null global sheet is enough here. A wrong
    // length is thereby reported apart from wrong values.
    EXPECT_EQ(Prepared(fixture.vertex.GetParameters(), &local, nullptr).size(), backend->setups[1].values[kShaderVertex].size());
    // What the second play must see: the first local sheet's tint with the global sheet's new values.
    EXPECT_EQ(Prepared(fixture.vertex.GetParameters(), &local, global), backend->setups[1].values[kShaderVertex]);
    // Playing a list changes the active programs without a call to SetShadersMainThread, so the
    // client has to take the active stages over from the list.
    EXPECT_TRUE(client.IsShaderActive(kShaderVertex));
    list->Release();
    global->Release();
    DestroyTestDeviceWithClient(device, backend);
}

namespace
{
// Logs the compute operations with everything they were given: the backend program by its
// number, buffers by size, data by content.
class ComputeLogDevice : public RecordingGfxDevice
{
public:
    // The handle is the address of one of four numbered slots, which lets Number name a program
    // without storing anything. A fifth program would share number 1 with the first.
    ComputeProgramHandle CreateComputeProgram(const uint8_t*, int32_t) override
    {
        ComputeProgramHandle handle;
        handle.object = &m_Numbers[m_NextNumber++ % 4];
        return handle;
    }
    void DestroyComputeProgram(ComputeProgramHandle& handle) override { handle = ComputeProgramHandle(); }
    // The slot's position plus one, so the first program is 1 and a cleared handle is 0. The
    // content of the slots is not used.
    int32_t Number(ComputeProgramHandle handle) const
    {
        return handle.object != nullptr ? int32_t(static_cast<const int32_t*>(handle.object) - m_Numbers) + 1 : 0;
    }
    // Buffers are logged by size because their addresses differ from one run to the next. A test
    // must therefore give its buffers different sizes, as 64 and 128 below.
    static uint32_t SizeOf(const GfxBuffer* buffer) { return buffer != nullptr ? buffer->GetBufferSize() : 0u; }
    void SetComputeProgramName(ComputeProgramHandle handle, const char* label) override
    {
        Line("SetComputeProgramName(%d, %s)", Number(handle), label);
    }
    void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB, 0>& buffers,
        dynamic_array<ComputeLooseUniform, 0>& uniforms, bool resolved) override
    {
        // The number of textures is logged before the list is cleared, so the line shows what the
        // caller sent and the lists afterwards show what the device answered.
        Line("ResolveComputeProgramResources(%d, %zu, %d)", Number(handle), kernel.textures.size(), resolved ? 1 : 0);
        // The device rewrites the caller's lists, as a reflecting device does.
        kernel.textures.clear();
        ComputeShaderCB added;
        added.byteSize = 48;
        buffers.push_back(added);
        ComputeLooseUniform uniform;
        uniform.nameID = 77;
        uniforms.push_back(uniform);
    }
    // The name, two of the words, the byte count and the values go into one line. The byte count
    // comes before the values so that it is logged whatever their number.
    void SetComputeUniform(ComputeProgramHandle handle, const ComputeLooseUniform& uniform, int32_t bytes, const void* data) override
    {
        std::string values;
        for (int32_t i = 0; i < bytes / 4; ++i)
            values += " " + std::to_string(static_cast<const float*>(data)[i]);
        Line("SetComputeUniform(%d, %d %d %d, %d:%s)", Number(handle), uniform.nameID, uniform.words[0], uniform.words[4], bytes, values.c_str());
    }
    void UpdateComputeConstantBuffers(int32_t count, const int32_t* handles, uint32_t dirtyMask, int32_t dataSize, const uint8_t* data,
        const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints) override
    {
        std::string text = "UpdateComputeConstantBuffers(" + std::to_string(count) + ", " + std::to_string(dirtyMask) + ",";
        for (int32_t i = 0; i < count; ++i)
            text += " [" + std::to_string(handles[i]) + " " + std::to_string(sizes[i]) + " " + std::to_string(offsets[i]) + " " +
                std::to_string(bindPoints[i]) + "]";
        // A running checksum stands for the data in the log. Multiplying by 31 at each byte makes
        // the order count, and the unsigned sum may wrap without harm.
        uint32_t sum = 0;
        for (int32_t i = 0; i < dataSize; ++i)
            sum = sum * 31u + data[i];
        calls.push_back(text + " " + std::to_string(dataSize) + " bytes " + std::to_string(sum) + ")");
    }
    void UpdateComputeResources(int32_t textureCount, const TextureID* textures, const int32_t* textureDimensions,
        const int32_t* textureBindPoints, int32_t samplerCount, const uint32_t* samplers, int32_t inputCount, GfxBuffer* const* inputBuffers,
        const int32_t* inputBindPoints, const ComputeBufferCounter* inputCounters, int32_t outputCount, GfxBuffer* const* outputBuffers,
        const TextureID* outputTextures, const int32_t* outputTextureDimensions, const int32_t* outputBindPoints,
        const ComputeBufferCounter* outputCounters) override
    {
        // Each kind of entry has its own letter and carries its bind point and counter, so entries
        // moved between the lists or shifted within one list change the text.
        std::string text = "UpdateComputeResources(";
        for (int32_t i = 0; i < textureCount; ++i)
            text += "t" + std::to_string(textures[i]) + "/" + std::to_string(textureDimensions[i]) + "@" + std::to_string(textureBindPoints[i]) + " ";
        for (int32_t i = 0; i < samplerCount; ++i)
            text += "s" + std::to_string(samplers[i]) + " ";
        for (int32_t i = 0; i < inputCount; ++i)
            text += "i" + std::to_string(SizeOf(inputBuffers[i])) + "@" + std::to_string(inputBindPoints[i]) + "c" +
                std::to_string(inputCounters[i].bindpoint) + "," + std::to_string(inputCounters[i].offset) + " ";
        for (int32_t i = 0; i < outputCount; ++i)
            text += "o" + std::to_string(SizeOf(outputBuffers[i])) + "/" + std::to_string(outputTextures[i]) + "/" +
                std::to_string(outputTextureDimensions[i]) + "@" + std::to_string(outputBindPoints[i]) + "c" +
                std::to_string(outputCounters[i].bindpoint) + "," + std::to_string(outputCounters[i].offset) + " ";
        calls.push_back(text + ")");
    }
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override
    {
        Line("DispatchComputeProgram(%d, %u, %u, %u)", Number(handle), x, y, z);
    }

private:
    template<typename... Args>
    void Line(const char* format, Args... args)
    {
        // Text beyond 255 characters is cut by snprintf. The constant-buffer and resource calls,
        // whose lists have no fixed length, build a string of their own instead.
        char line[256];
        std::snprintf(line, sizeof(line), format, args...);
        calls.emplace_back(line);
    }
    int32_t m_Numbers[4] = {};
    int32_t m_NextNumber = 0;
};

ComputeLogDevice* s_ComputeBackend = nullptr;

GfxDevice* MakeComputeBackend(int32_t)
{
    s_ComputeBackend = KAVRI_NEW(ComputeLogDevice, kMemGfxDevice)();
    return s_ComputeBackend;
}

struct ComputeRun
{
    std::vector<std::string> calls;
    // Starts at a number that is neither the three textures sent nor the zero answered, so a run
    // that does not reach the resolve cannot look like a good one.
    size_t texturesAfterResolve = 99;
    size_t buffersAfterResolve = 0;
    int32_t uniformAfterResolve = 0;
};

// A kernel's life as the compute shader drives it: name, resolve, uniforms, buffers, resources,
// dispatch. Every argument lives only for its call.
ComputeRun RunCompute(int32_t mode, uint32_t ringSize, int32_t uniformFloats)
{
    ComputeRun run;
    GfxDevice* device = CreateTestDeviceWithClient(mode, MakeComputeBackend, ringSize);
    ComputeLogDevice* backend = s_ComputeBackend;
    const uint8_t code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ComputeProgramHandle first = device->CreateComputeProgram(code, 8);
    ComputeProgramHandle second = device->CreateComputeProgram(code, 8);
    // The second program is named before the first, so a log with the numbers in creation order
    // would mean the handles were mixed up.
    device->SetComputeProgramName(second, "Kernels.CSOther");
    device->SetComputeProgramName(first, "Kernels.CSMain");
    {
        ComputeShaderKernel kernel;
        kernel.textures.resize_initialized(3);
        dynamic_array<ComputeShaderCB, 0> buffers(kMemTempAlloc);
        dynamic_array<ComputeLooseUniform, 0> uniforms(kMemTempAlloc);
        device->ResolveComputeProgramResources(second, kernel, buffers, uniforms, true);
        // Answer-back: the lists are the backend's answer once the call returns.
        run.texturesAfterResolve = kernel.textures.size();
        // A list with anything but one entry is folded to 0, which fails the comparison with 48
        // just as a wrong size would.
        run.buffersAfterResolve = buffers.size() == 1 ? size_t(buffers[0].byteSize) : 0;
        run.uniformAfterResolve = uniforms.size() == 1 ? uniforms[0].nameID : 0;
    }
    GfxBuffer* input = device->CreateBuffer(GfxBufferDesc{64, 0, 0, 16, 0, 0}, nullptr, 0);
    GfxBuffer* output = device->CreateBuffer(GfxBufferDesc{128, 0, 0, 16, 0, 0}, nullptr, 0);
    for (int32_t round = 0; round < 20; ++round)
    {
        {
            // In round 2 the values are 200, 201 and so on, different from those of the other
            // rounds for the first hundred floats, so data of another round is noticed.
            std::vector<float> values(static_cast<size_t>(uniformFloats));
            for (int32_t i = 0; i < uniformFloats; ++i)
                values[size_t(i)] = float(round * 100 + i);
            ComputeLooseUniform uniform;
            uniform.nameID = 5 + round;
            uniform.words[0] = round;
            uniform.words[4] = -round;
            device->SetComputeUniform(first, uniform, uniformFloats * 4, values.data());
            // The array is overwritten as soon as the call returns. A client that kept the pointer
            // would let the backend log -1 in place of the values.
            std::fill(values.begin(), values.end(), -1.0f);
        }
        {
            // The block grows by 300 bytes a round: 80 bytes in round 0, 3980 in round 13 and 4280
            // in round 14. From there on to 5780 bytes it is larger than the 4096-byte ring.
            std::vector<uint8_t> data(static_cast<size_t>(80 + round * 300));
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = uint8_t(i * 7 + size_t(round));
            // The two parts cover bytes 0 to 63 and 64 to 79, which is all of the smallest block.
            // One handle and one bind point change with the round, and the bind point is -1 in
            // even rounds.
            const int32_t handles[2] = {11, 12 + round};
            const int32_t sizes[2] = {64, 16};
            const int32_t offsets[2] = {0, 64};
            const int32_t bindPoints[2] = {3, round % 2 == 0 ? -1 : 1};
            device->UpdateComputeConstantBuffers(2, handles, uint32_t(round), int32_t(data.size()), data.data(), sizes, offsets, bindPoints);
            std::fill(data.begin(), data.end(), 0);
        }
        {
            const TextureID textures[2] = {TextureID(40 + round), 41};
            const int32_t dimensions[2] = {2, 3};
            const int32_t textureBindPoints[2] = {0, 1};
            const uint32_t samplers[1] = {uint32_t(0x100 + round)};
            GfxBuffer* inputs[1] = {input};
            const int32_t inputBindPoints[1] = {4};
            ComputeBufferCounter inputCounters[1];
            inputCounters[0].bindpoint = 2;
            inputCounters[0].offset = round;
            // One output is a buffer and the other a texture, so each entry leaves its counterpart
            // empty. A null buffer in the middle of the list has to arrive as null.
            GfxBuffer* outputs[2] = {output, nullptr};
            const TextureID outputTextures[2] = {0, TextureID(60 + round)};
            const int32_t outputDimensions[2] = {0, 2};
            // The top bit makes this bind point negative as a signed number. It must reach the
            // backend with all its bits.
            const int32_t outputBindPoints[2] = {5, int32_t(0x80000006u)};
            ComputeBufferCounter outputCounters[2];
            device->UpdateComputeResources(2, textures, dimensions, textureBindPoints, 1, samplers, 1, inputs, inputBindPoints, inputCounters, 2,
                outputs, outputTextures, outputDimensions, outputBindPoints, outputCounters);
        }
        // Rounds 0, 3, 6 and on to 18 dispatch the second program, the other thirteen the first,
        // so both handles stay in use side by side.
        device->DispatchComputeProgram(round % 3 == 0 ? second : first, uint32_t(round + 1), 2, 1);
    }
    // Buffers and programs are deleted while the render thread may still have dispatches to play.
    // The deletions are commands too and take effect behind them.
    device->DeleteBuffer(input);
    device->DeleteBuffer(output);
    device->DestroyComputeProgram(first);
    device->DestroyComputeProgram(second);
    device->FinishRendering();
    for (const std::string& call : backend->calls)
        if (call.find("Compute") != std::string::npos)
            run.calls.push_back(call);
    DestroyTestDeviceWithClient(device, backend);
    return run;
}
}

TEST(GfxDeviceClientCompute, KernelOperationsReachTheBackendAsDirectInEveryMode)
{
    LogTestCapture capture;
    // 4 floats travel inline; 1000 floats in pieces through a 4 KiB ring, as do the larger
    // constant-buffer blocks.
    for (int32_t floats : {4, 1000})
    {
        SCOPED_TRACE(floats);
        const ComputeRun direct = RunCompute(kGfxThreadingModeDirect, 4096, floats);
        // Two names, one resolve and four calls in each of the twenty rounds: 83 lines. Creating
        // and destroying programs is not logged by this backend.
        ASSERT_EQ(2u + 1u + 20u * 4u, direct.calls.size());
        EXPECT_EQ("SetComputeProgramName(2, Kernels.CSOther)", direct.calls[0]);
        EXPECT_EQ("ResolveComputeProgramResources(2, 3, 1)", direct.calls[2]);
        for (int32_t mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded, kGfxThreadingModeClientWorkerJobs})
        {
            SCOPED_TRACE(mode);
            const ComputeRun run = RunCompute(mode, 4096, floats);
            EXPECT_EQ(direct.calls, run.calls);
            EXPECT_EQ(0u, run.texturesAfterResolve);
            EXPECT_EQ(48u, run.buffersAfterResolve);
            EXPECT_EQ(77, run.uniformAfterResolve);
        }
    }
}

// Two limits of the compute calls: an operation that answers into the caller's lists is refused
// while recording, and an overlong sampler list is cut without disturbing the commands behind it.
TEST(GfxDeviceClientCompute, ResolveCannotBeRecordedAndListsCarryAtMostSixteenEntries)
{
    LogTestCapture capture;
    GfxDevice* device = CreateTestDeviceWithClient(kGfxThreadingModeThreaded, MakeComputeBackend);
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
    ComputeLogDevice* backend = s_ComputeBackend;
    const uint8_t code[4] = {1, 2, 3, 4};
    ComputeProgramHandle program = client.CreateComputeProgram(code, 4);
    ASSERT_TRUE(client.BeginRecording());
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB, 0> buffers(kMemTempAlloc);
    dynamic_array<ComputeLooseUniform, 0> uniforms(kMemTempAlloc);
    // The backend would add a constant buffer to the list, so the list staying empty shows that
    // the call did not get through to it.
    client.ResolveComputeProgramResources(program, kernel, buffers, uniforms, false);
    EXPECT_TRUE(buffers.empty());
    ClientDisplayList* list = nullptr;
    // The result is left unchecked, since this part of the test is about the message. The list may
    // be null and is released only if there is one.
    client.EndRecording(&list);
    if (list != nullptr)
        list->Release();
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("ResolveComputeProgramResources cannot be recorded into a display list or a job stream"));
    // Twenty samplers: the kernel's sixteen arrive, the stream stays in step behind them.
    uint32_t samplers[20];
    for (uint32_t i = 0; i < 20; ++i)
        samplers[i] = i;
    // The client is no longer recording here, so the call goes into the normal stream. The
    // samplers carry their own index as value, which makes the cut visible in the log.
    client.UpdateComputeResources(0, nullptr, nullptr, nullptr, 20, samplers, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
        nullptr, nullptr);
    client.DispatchComputeProgram(program, 1, 1, 1);
    client.DestroyComputeProgram(program);
    client.FinishRendering();
    const std::vector<std::string> resources = backend->CallsStartingWith("UpdateComputeResources");
    ASSERT_EQ(1u, resources.size());
    // Sampler 15 is the sixteenth and last to arrive. The dispatch checked after it would be read
    // from the wrong place if the four extra samplers were still in the stream.
    EXPECT_EQ(std::string::npos, resources[0].find("s16 "));
    EXPECT_NE(std::string::npos, resources[0].find("s15 "));
    EXPECT_EQ(1u, backend->CallsStartingWith("DispatchComputeProgram(1, 1, 1, 1)").size());
    DestroyTestDeviceWithClient(device, backend);
}

namespace
{
// A mesh in two streams: position and normal (24 bytes), colour and one texture coordinate
// (12 bytes), filled from a seed so that every call of a case can refill it.
struct BatchMesh
{
    static constexpr int32_t kVertices = 600;
    // Both streams lie behind each other in one block: 600 vertices of 24 bytes take 14400 bytes,
    // then 600 of 12 bytes take 7200.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kVertices) * 36);
    std::vector<uint16_t> indices;

    // Writes all 600 vertices whatever range the case uses, with x as the vertex number and y as
    // the seed, so a misplaced vertex can be recognised. The indices stay within firstVertex and
    // the vertexCount vertices after it.
    void Fill(uint32_t seed, int32_t firstVertex, int32_t indexCount, int32_t vertexCount)
    {
        for (int32_t v = 0; v < kVertices; ++v)
        {
            const float p[6] = {float(v), float(seed), float(v % 7), 0.0f, 1.0f, 0.0f};
            std::memcpy(bytes.data() + size_t(v) * 24, p, sizeof(p));
            uint8_t* second = bytes.data() + size_t(kVertices) * 24 + size_t(v) * 12;
            const uint8_t colour[4] = {uint8_t(v), uint8_t(seed), 7, 255};
            const float uv[2] = {float(v) / 8.0f, float(seed)};
            std::memcpy(second, colour, 4);
            std::memcpy(second + 4, uv, 8);
        }
        indices.resize(size_t(indexCount));
        // With no indices the loop body is not entered, so the remainder is not taken by the zero
        // vertexCount of the empty case.
        for (int32_t i = 0; i < indexCount; ++i)
            indices[size_t(i)] = uint16_t(firstVertex + (i * 5 + int32_t(seed)) % vertexCount);
    }
    // The source points into this mesh's bytes, so it describes the mesh as it is at the time of
    // the call and holds nothing of its own.
    DynamicBatchSource Source() const
    {
        DynamicBatchVertexData data = {};
        data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        data.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kVertexFormatFloat, 3};
        data.channels[kShaderChannelColor] = ChannelInfo{1, 0, kVertexFormatUNorm8, 4};
        data.channels[kShaderChannelTexCoord0] = ChannelInfo{1, 4, kVertexFormatFloat, 2};
        data.streams[0] = StreamInfo{0x3, 0, 0, 24, 0};
        // The second stream starts at byte 14400, the place where Fill writes colours and texture
        // coordinates.
        data.streams[1] = StreamInfo{0xC, uint32_t(kVertices) * 24, 0, 12, 0};
        data.data = bytes.data();
        return MakeDynamicBatchSource(data, 0);
    }
};

struct BatchCase
{
    int32_t topology;
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t indexCount;
    int32_t meshes;
};

// Batches every case through the device, the mesh, its indices and the matrix scribbled over
// right after each call; returns the backend's geometry calls and released chunks.
struct BatchRun
{
    std::vector<std::string> calls;
    std::vector<RecordingDynamicGeometryBuffer::ReleasedChunk> released;
};

// One batch per case. A single mesh object is refilled for every call, so its memory is reused at
// once and data read late would belong to a later mesh or be the fill pattern.
void BatchCases(GfxDevice& device, const BatchCase* cases, size_t count)
{
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                          (1u << kShaderChannelTexCoord0);
    BatchMesh mesh;
    for (size_t c = 0; c < count; ++c)
    {
        const BatchCase& k = cases[c];
        device.BeginDynamicBatching(mask, mask, 36, nullptr, 2000, 6000, k.topology);
        for (int32_t m = 0; m < k.meshes; ++m)
        {
            // The seed is ten times the case plus the mesh, for example 21 for the second mesh of
            // the third case. With at most three meshes a case, no two meshes share one.
            mesh.Fill(uint32_t(c * 10 + size_t(m)), k.firstVertex, k.indexCount, k.vertexCount);
            Matrix4x4f toWorld = Matrix4x4f::identity;
            // The meshes are moved along x by 0, 10 and 20, and the second is also stretched by 2.
            // Its vertex 100 thus lands at 2 * 100 + 10 = 210.
            toWorld.m_Data[12] = float(m) * 10.0f;
            toWorld.m_Data[0] = m == 1 ? 2.0f : 1.0f;
            DynamicBatchSource source = mesh.Source();
            device.DynamicBatchMesh(toWorld, source, k.firstVertex, k.vertexCount, mesh.indices.data(), k.indexCount, m == 1 ? 0x30u : 0u, 0);
            // From here on the data may come from nowhere but a copy: vertices, indices, the
            // source description and the matrix are all spoilt before the next call.
            std::memset(mesh.bytes.data(), 0xCD, mesh.bytes.size());
            std::memset(mesh.indices.data(), 0xCD, mesh.indices.size() * 2);
            std::memset(static_cast<void*>(&source), 0xCD, sizeof(source));
            toWorld.m_Data[12] = -1.0f;
        }
        device.EndDynamicBatching(0);
    }
}

RecordingGfxDevice* s_BatchBackend = nullptr;
GfxDevice* MakeBatchBackend(int32_t)
{
    s_BatchBackend = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    return s_BatchBackend;
}

// Runs the cases and keeps the backend's geometry log. The display-list form casts the device to
// the client, so it must not be asked for in direct mode.
BatchRun RunBatches(int32_t mode, const BatchCase* cases, size_t count, bool displayList)
{
    BatchRun run;
    GfxDevice* device = CreateTestDeviceWithClient(mode, MakeBatchBackend, 4096);
    RecordingGfxDevice* backend = s_BatchBackend;
    if (displayList)
    {
        GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
        EXPECT_TRUE(client.BeginRecording());
        BatchCases(*device, cases, count);
        ClientDisplayList* list = nullptr;
        // The end of the recording plays the batches once and the call below a second time. The
        // test that uses this form therefore expects the direct log twice.
        EXPECT_TRUE(client.EndRecording(&list));
        if (list != nullptr)
        {
            client.CallDisplayList(*list, nullptr);
            list->Release();
        }
    }
    else
        BatchCases(*device, cases, count);
    device->FinishRendering();
    for (const std::string& call : backend->calls)
        if (call.rfind("GetChunk", 0) == 0 || call.rfind("ReleaseChunk", 0) == 0 || call.rfind("DrawChunk", 0) == 0 ||
            call.rfind("SetNegativeScaleWinding", 0) == 0)
            run.calls.push_back(call);
    // Copied before the device is destroyed, since the geometry buffer belongs to the backend.
    run.released = backend->GetRecordingGeometryBuffer().released;
    DestroyTestDeviceWithClient(device, backend);
    return run;
}

// Compares the chunks' bytes in the order they were released, where the call log alone would not
// show wrong contents.
bool SameChunks(const BatchRun& a, const BatchRun& b)
{
    if (a.released.size() != b.released.size())
        return false;
    for (size_t i = 0; i < a.released.size(); ++i)
        if (a.released[i].vertices != b.released[i].vertices || a.released[i].indices != b.released[i].indices)
            return false;
    return true;
}

// Each entry gives the topology, the first vertex, the number of vertices and of indices, and how
// many meshes go into the batch. Four topologies and first vertices other than zero are covered.
const BatchCase kBatchCases[] = {
    // Mesh data beyond the 4 KiB ring (300 vertices: 7200 and 3600 bytes), sent in pieces.
    {kPrimitiveTriangles, 100, 300, 900, 3},
    {kPrimitiveTriangleStrip, 5, 20, 21, 3},
    {kPrimitiveQuads, 40, 16, 16, 2},
    // Indices only within the first vertices; a mesh without vertices or indices.
    {kPrimitiveTriangles, 0, 3, 3, 1},
    {kPrimitiveLines, 7, 0, 0, 2},
};
}

TEST(GfxDeviceClientBatching, BatchesGiveTheDirectChunksInEveryModeWhileTheCallerReusesItsMeshAtOnce)
{
    LogTestCapture capture;
    const size_t n = sizeof(kBatchCases) / sizeof(kBatchCases[0]);
    const BatchRun direct = RunBatches(kGfxThreadingModeDirect, kBatchCases, n, false);
    // One chunk per case, the last one included: a batch of meshes without vertices still asks for
    // a chunk and releases it.
    ASSERT_EQ(n, direct.released.size());
    // The first case really batched three meshes: 900 vertices, the world offsets applied.
    ASSERT_EQ(size_t(900) * 36, direct.released[0].vertices.size());
    // The third mesh starts at vertex 600 of the chunk, after two meshes of 300. Its first source
    // vertex is number 100 with x = 100, and the matrix adds 20.
    float x = 0;
    std::memcpy(&x, direct.released[0].vertices.data() + size_t(600) * 36, 4);
    EXPECT_FLOAT_EQ(120.0f, x) << "third mesh, vertex 100 moved by 20";
    for (int32_t mode : {int32_t(kGfxThreadingModeNonThreadedClient), int32_t(kGfxThreadingModeThreaded),
             int32_t(kGfxThreadingModeClientWorkerJobs)})
    {
        const BatchRun run = RunBatches(mode, kBatchCases, n, false);
        EXPECT_EQ(direct.calls, run.calls) << mode;
        EXPECT_TRUE(SameChunks(direct, run)) << mode;
    }
}

TEST(GfxDeviceClientBatching, RecordedBatchesCarryTheirMeshesAndPlayAgainAfterTheMeshIsGone)
{
    LogTestCapture capture;
    const size_t n = sizeof(kBatchCases) / sizeof(kBatchCases[0]);
    BatchRun direct = RunBatches(kGfxThreadingModeDirect, kBatchCases, n, false);
    // Two plays: the one at the end of the recording and the call.
    BatchRun twice = direct;
    // The expected result of two plays is the direct result behind itself, calls and chunks alike.
    twice.calls.insert(twice.calls.end(), direct.calls.begin(), direct.calls.end());
    twice.released.insert(twice.released.end(), direct.released.begin(), direct.released.end());
    for (int32_t mode : {int32_t(kGfxThreadingModeNonThreadedClient), int32_t(kGfxThreadingModeThreaded)})
    {
        const BatchRun run = RunBatches(mode, kBatchCases, n, true);
        EXPECT_EQ(twice.calls, run.calls) << mode;
        EXPECT_TRUE(SameChunks(twice, run)) << mode;
    }
}

namespace
{
// One ScheduleDynamicGeometryJobs call: its requests (request r has r more vertices, and three
// more indices when it has any; the second has a stride of 16, the others 12) and whether a
// combine function owns them. A plain geometry job follows each call.
struct GeometryJobCase
{
    int32_t requestCount;
    uint32_t vertexCount;
    uint32_t indexCount;
    bool owned;
};

// The owned form lays the requests out behind a header, as the draw path does: the jobs find
// their seed through the requests' address and the combine function frees the block.
struct OwnedJobBlock
{
    // Found by a job through the address of its requests. The seed and the padding make a 16-byte
    // header in front of them.
    uint32_t seed;
    uint32_t pad[3];
    DynamicGeometryJobRequest requests[4];
};

std::atomic<int32_t> s_ScheduledCallbacks(0);

// Steps back from the requests to the block around them. This works only if the device hands the
// jobs the caller's own array and not a copy, which is what a call with a combine function
// promises.
OwnedJobBlock& BlockOfRequests(void* requests)
{
    return *reinterpret_cast<OwnedJobBlock*>(static_cast<uint8_t*>(requests) - offsetof(OwnedJobBlock, requests));
}

// Writes bytes from the seed into the places the device chose. A null pointer means that the
// request has no room for that part, and it is then skipped.
void FillDynamicRequest(const DynamicGeometryJobRequest& r, uint32_t seed)
{
    for (uint32_t i = 0; r.vertexWrite != nullptr && i < r.vertexCount * r.vertexStride; ++i)
        static_cast<uint8_t*>(r.vertexWrite)[i] = uint8_t(i * 7 + seed);
    for (uint32_t i = 0; r.indexWrite != nullptr && i < r.indexCount; ++i)
        static_cast<uint16_t*>(r.indexWrite)[i] = uint16_t(i * 3 + seed);
}

void FillOwnedRequest(void* requests, unsigned index)
{
    OwnedJobBlock& block = BlockOfRequests(requests);
    // The seeds are 16 apart and a call has at most four requests, so the sums differ between all
    // requests of all cases.
    FillDynamicRequest(block.requests[index], block.seed + index);
}

// The combine function ends the life of the block, so neither the jobs nor the caller may touch
// the requests after it has run.
void FreeOwnedRequests(void* requests)
{
    KAVRI_DELETE(&BlockOfRequests(requests), kMemGfxDevice);
}

// For requests the device may copy, where there is no header to reach. The seed comes from the
// request itself: request 2 of the case with 3 vertices has 5, which gives 2 * 11 + 5 = 27.
void FillCopiedRequest(void* requests, unsigned index)
{
    const DynamicGeometryJobRequest& r = static_cast<const DynamicGeometryJobRequest*>(requests)[index];
    FillDynamicRequest(r, index * 11 + r.vertexCount);
}

void CountScheduled(const JobFence&)
{
    s_ScheduledCallbacks.fetch_add(1);
}

// A plain geometry job. Its pattern depends on the sizes in the output record, so the record has
// to stay valid until the job has ended; either pointer may be null.
void FillJobOutput(void* data)
{
    const GeometryJobOutput& output = *static_cast<const GeometryJobOutput*>(data);
    for (uint32_t i = 0; output.vertices != nullptr && i < output.vertexSize; ++i)
        static_cast<uint8_t*>(output.vertices)[i] = uint8_t(i * 3 + output.vertexSize);
    for (uint32_t i = 0; output.indices != nullptr && i < output.indexSize; ++i)
        static_cast<uint8_t*>(output.indices)[i] = uint8_t(i * 5 + output.indexSize);
}

// Runs the cases as the draw path does (schedule, finish, draw the chunk when there is one), the
// job requests scribbled over right after each call. A device that runs the jobs itself reads
// the dynamic requests until the jobs end; a client writing commands does not, so they are
// scribbled over too. The output records (one per case) are the jobs' user data on every device:
// the caller keeps them until the device has finished rendering, since a render thread ends the
// jobs after the calls return.
void RunGeometryJobCases(GfxDevice& device, const GeometryJobCase* cases, size_t count, GfxBuffer* vertices, GfxBuffer* indices,
    bool writing, std::vector<GeometryJobOutput>& outputs)
{
    const uint32_t mask = 1u << kShaderChannelVertex;
    // The records are sized once before the loop. Later jobs and the render thread hold their
    // addresses, so the vector must not grow after this.
    outputs.assign(count, GeometryJobOutput{});
    for (size_t c = 0; c < count; ++c)
    {
        const GeometryJobCase& k = cases[c];
        // Room for four requests, the largest count in the case tables; the owned block has the
        // same limit.
        DynamicGeometryJobRequest local[4];
        DynamicGeometryJobRequest* requests = local;
        if (k.owned)
        {
            // The block is given to FreeOwnedRequests through the call below and is not deleted
            // here.
            OwnedJobBlock* block = KAVRI_NEW(OwnedJobBlock, kMemGfxDevice)();
            block->seed = uint32_t(c) * 16;
            requests = block->requests;
        }
        // The case of four requests with 3 vertices and 3 indices gives 3, 4, 5 and 6 vertices and
        // 3, 6, 9 and 12 indices. The second request's stride of 16 forces the device to pack
        // unlike vertices together.
        for (int32_t r = 0; r < k.requestCount; ++r)
            requests[r] = DynamicGeometryJobRequest{nullptr, nullptr, k.vertexCount + uint32_t(r),
                k.indexCount != 0 ? k.indexCount + uint32_t(r) * 3 : 0u, r == 1 ? 16u : 12u, 2};
        DynamicGeometryChunk chunk{nullptr, nullptr, -1, 0};
        // The combine function decides who owns the requests: with one the device passes the
        // caller's array on, without one a writing client takes its own copy. The chunk is filled
        // in by the call and keeps id -1 if nothing is packed.
        device.ScheduleDynamicGeometryJobs(k.owned ? FillOwnedRequest : FillCopiedRequest, k.owned ? FreeOwnedRequests : nullptr,
            CountScheduled, requests, k.requestCount, kPrimitiveTriangles, chunk);
        // Owned requests are left alone, because the combine function may already have freed them
        // on another thread.
        if (!k.owned && writing)
            std::memset(static_cast<void*>(local), 0xCD, sizeof(local));

        GeometryJobOutput& output = outputs[c];
        // Ranges of their own: a job left running may overlap the next.
        GeometryJobRequest plain{device.AllocateGeometryJobHandle(), &output, vertices, uint32_t(c) * 80, 64 + uint32_t(c),
            c % 2 != 0 ? indices : nullptr, uint32_t(c) * 40, 32};
        // Vertex ranges start 80 bytes apart and are at most 69 long; index ranges start 40 apart
        // and are 32 long. With six cases both stay inside the buffers of 1024 and 256 bytes.
        device.ScheduleGeometryJobs(FillJobOutput, &plain, 1);
        // The handle is needed to end the job and is saved before the request is overwritten.
        const uint32_t handle = plain.jobHandle;
        std::memset(static_cast<void*>(&plain), 0xCD, sizeof(plain));
        // Every third job is left to the frame's end.
        if (c % 3 != 2)
            device.EndGeometryJob(handle);

        device.GetGeometryJobTasks().FinishDynamicGeometryJob(device);
        // A case with nothing to pack got no chunk, so there is nothing to draw.
        if (chunk.id < 0)
            continue;
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        device.GetDynamicGeometryBuffer()->DrawChunk(chunk, mask, mask, nullptr, nullptr, 0);
    }
    // Ends the jobs that were not ended one by one, which are those of the third and the sixth
    // case.
    device.EndGeometryJobFrame();
}

struct GeometryJobRun
{
    std::vector<std::string> calls;
    std::vector<RecordingDynamicGeometryBuffer::ReleasedChunk> released;
    std::vector<uint8_t> vertexBytes;
    std::vector<uint8_t> indexBytes;
    int32_t callbacks = 0;
    // Whether EndRecording kept the list for further plays; it stays false when no display list is
    // used.
    bool kept = false;
};

RecordingGfxDevice* s_GeometryBackend = nullptr;
GfxDevice* MakeMappingBackend(int32_t)
{
    s_GeometryBackend = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    // Geometry jobs write into mapped buffer memory. With this switch the backend keeps that
    // memory, and the runs read it back for comparison.
    s_GeometryBackend->mapBuffers = true;
    return s_GeometryBackend;
}

// Runs the cases in one mode and collects calls, chunks, buffer contents and callbacks. As the
// display-list form casts to the client, it is for the client modes only.
GeometryJobRun RunGeometryJobs(int32_t mode, const GeometryJobCase* cases, size_t count, bool displayList)
{
    GeometryJobRun run;
    s_ScheduledCallbacks.store(0);
    GfxDevice* device = CreateTestDeviceWithClient(mode, MakeMappingBackend, 4096);
    RecordingGfxDevice* backend = s_GeometryBackend;
    GfxBufferDesc desc{};
    desc.size = 1024;
    GfxBuffer* vertices = device->CreateBuffer(desc, nullptr, 0);
    desc.size = 256;
    GfxBuffer* indices = device->CreateBuffer(desc, nullptr, 0);
    // Declared here and not in RunGeometryJobCases because the jobs use the records until
    // FinishRendering, and a display list uses them again at its second play.
    std::vector<GeometryJobOutput> outputs;
    if (displayList)
    {
        GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
        EXPECT_TRUE(client.BeginRecording());
        RunGeometryJobCases(*device, cases, count, vertices, indices, true, outputs);
        ClientDisplayList* list = nullptr;
        // The list can be null when the recording is not kept, so the call and the release depend
        // on it. The play at the end of the recording has happened either way.
        run.kept = client.EndRecording(&list);
        if (list != nullptr)
        {
            client.CallDisplayList(*list, nullptr);
            list->Release();
        }
    }
    else
        RunGeometryJobCases(*device, cases, count, vertices, indices,
            mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeClientWorkerJobs, outputs);
    device->FinishRendering();
    for (const std::string& call : backend->calls)
        for (const char* name : {"GetChunk", "ReleaseChunk", "DrawChunk", "BeginBufferWrite", "EndBufferWrite"})
            if (call.rfind(name, 0) == 0)
                run.calls.push_back(call);
    run.released = backend->GetRecordingGeometryBuffer().released;
    // In direct mode the caller holds the backend's own buffers. A client hands out wrappers, and
    // the mapped memory is filed under the buffer behind them.
    GfxBuffer* backendVertices = device == backend ? vertices : GetBackendBuffer(vertices);
    GfxBuffer* backendIndices = device == backend ? indices : GetBackendBuffer(indices);
    run.vertexBytes = backend->mappedMemory[backendVertices];
    run.indexBytes = backend->mappedMemory[backendIndices];
    run.callbacks = s_ScheduledCallbacks.load();
    DestroyTestDeviceWithClient(device, backend);
    return run;
}

// The call log does not show the contents, so the bytes of the chunks and of both plain buffers
// are compared here.
bool SameGeometry(const GeometryJobRun& a, const GeometryJobRun& b)
{
    if (a.released.size() != b.released.size() || a.vertexBytes != b.vertexBytes || a.indexBytes != b.indexBytes)
        return false;
    for (size_t i = 0; i < a.released.size(); ++i)
        if (a.released[i].vertices != b.released[i].vertices || a.released[i].indices != b.released[i].indices)
            return false;
    return true;
}

// The third case needs 400 * 12 = 4800 vertex bytes, more than the ring. The owned and the copied
// forms and calls without work are mixed in one run to see that they do not disturb each other.
const GeometryJobCase kGeometryJobCases[] = {
    // Strides 12 and 16 share a chunk stride of 48; indices in both.
    {2, 5, 6, true},
    {3, 40, 0, false},
    // More vertex bytes than the 4 KiB ring holds: the jobs write them on the render side.
    {1, 400, 900, true},
    // Nothing to pack: no chunk is asked for and nothing is drawn.
    {1, 0, 0, false},
    {0, 0, 0, false},
    {4, 3, 3, false},
};

// No case here has a combine function, which is what allows the recording to be played more than
// once.
const GeometryJobCase kCopiedGeometryJobCases[] = {
    {3, 40, 0, false},
    {4, 3, 3, false},
    {1, 0, 0, false},
};
}

TEST(GfxDeviceClientGeometryJobs, JobsFillTheDirectChunksAndBuffersInEveryModeWhileTheCallerReusesItsRequests)
{
    LogTestCapture capture;
    CreateJobQueue("Geometry Jobs Test", "Geometry Job Worker", 3);
    const size_t n = sizeof(kGeometryJobCases) / sizeof(kGeometryJobCases[0]);
    const GeometryJobRun direct = RunGeometryJobs(kGfxThreadingModeDirect, kGeometryJobCases, n, false);
    // Four calls had something to pack; the first packed 5 vertices of 12 and 6 of 16 bytes
    // into 48-byte vertices (60 bytes, then 96 from byte 64: 4 vertices).
    ASSERT_EQ(4u, direct.released.size());
    // Bytes 64 to 159 end the data, and 160 bytes need four vertices of 48. The second request
    // starts at 64 because 60 is not a multiple of its stride of 16.
    EXPECT_EQ(size_t(4) * 48, direct.released[0].vertices.size());
    // The first case has seed 0, so byte 1 of request 0 is 1 * 7 + 0 = 7. Byte 64 is the first of
    // request 1 and holds just its seed, 0 + 1.
    EXPECT_EQ(uint8_t(7), direct.released[0].vertices[1]) << "the owned job's seed reached through the requests";
    EXPECT_EQ(uint8_t(1), direct.released[0].vertices[64]);
    // The callback comes once per call and not per request, also for the two calls that had
    // nothing to pack.
    EXPECT_EQ(int32_t(n), direct.callbacks);
    EXPECT_FALSE(direct.vertexBytes.empty());
    EXPECT_FALSE(direct.indexBytes.empty());
    for (int32_t mode : {int32_t(kGfxThreadingModeNonThreadedClient), int32_t(kGfxThreadingModeThreaded),
             int32_t(kGfxThreadingModeClientWorkerJobs)})
    {
        const GeometryJobRun run = RunGeometryJobs(mode, kGeometryJobCases, n, false);
        EXPECT_EQ(direct.calls, run.calls) << mode;
        EXPECT_TRUE(SameGeometry(direct, run)) << mode;
        EXPECT_EQ(direct.callbacks, run.callbacks) << mode;
    }
    DestroyJobQueue();
}

TEST(GfxDeviceClientGeometryJobs, RecordedJobsPlayOnceWhenTheyOwnTheirRequestsAndAgainWhenCopied)
{
    LogTestCapture capture;
    CreateJobQueue("Geometry Jobs Test", "Geometry Job Worker", 3);
    const size_t n = sizeof(kGeometryJobCases) / sizeof(kGeometryJobCases[0]);
    const GeometryJobRun direct = RunGeometryJobs(kGfxThreadingModeDirect, kGeometryJobCases, n, false);
    const size_t copied = sizeof(kCopiedGeometryJobCases) / sizeof(kCopiedGeometryJobCases[0]);
    const GeometryJobRun directCopied = RunGeometryJobs(kGfxThreadingModeDirect, kCopiedGeometryJobCases, copied, false);
    // Calls and chunks are doubled, but the buffer bytes are not: the second play writes the same
    // bytes to the same ranges.
    GeometryJobRun twice = directCopied;
    twice.calls.insert(twice.calls.end(), directCopied.calls.begin(), directCopied.calls.end());
    twice.released.insert(twice.released.end(), directCopied.released.begin(), directCopied.released.end());
    for (int32_t mode : {int32_t(kGfxThreadingModeNonThreadedClient), int32_t(kGfxThreadingModeThreaded)})
    {
        // Requests a combine function frees can be read once only: the recording is not kept.
        const GeometryJobRun once = RunGeometryJobs(mode, kGeometryJobCases, n, true);
        EXPECT_FALSE(once.kept) << mode;
        EXPECT_EQ(direct.calls, once.calls) << mode;
        EXPECT_TRUE(SameGeometry(direct, once)) << mode;
        // The callbacks of the jobs that were played once match the direct run, so ending an
        // unkept recording does not run them a second time.
        EXPECT_EQ(direct.callbacks, once.callbacks) << mode;
        // Copied requests are the recording's own: played at its end and at the call.
        const GeometryJobRun run = RunGeometryJobs(mode, kCopiedGeometryJobCases, copied, true);
        EXPECT_TRUE(run.kept) << mode;
        EXPECT_EQ(twice.calls, run.calls) << mode;
        EXPECT_TRUE(SameGeometry(twice, run)) << mode;
        EXPECT_EQ(directCopied.callbacks * 2, run.callbacks) << mode;
    }
    DestroyJobQueue();
}

namespace
{
// A backend with timer queries: each logs what is asked of it and answers a value of its own.
class TimedBackend : public RecordingGfxDevice
{
public:
    class Query : public GfxTimerQuery
    {
    public:
        Query(TimedBackend& device, int32_t number) : device(&device), number(number) {}
        void Measure() override { device->calls.push_back("Measure(" + std::to_string(number) + ")"); }
        uint64_t GetElapsed(uint32_t flags) override
        {
            device->calls.push_back("GetElapsed(" + std::to_string(number) + ", " + std::to_string(flags) + ")");
            // The first query asked with flag 1 answers 1001 and the second with flag 0 answers
            // 2000, so an answer shows both which query gave it and which flags arrived.
            return uint64_t(number) * 1000 + flags;
        }
        TimedBackend* device;
        int32_t number;
    };
    GfxTimerQuery* CreateTimerQuery() override
    {
        calls.push_back("CreateTimerQuery");
        // Numbered from 1 in order of creation, so the log names queries without their addresses.
        return KAVRI_NEW(Query, kMemGfxDevice)(*this, ++m_QueryCount);
    }
    void DeleteTimerQuery(GfxTimerQuery* query) override
    {
        // The number is read before the query is deleted on the next line.
        calls.push_back("DeleteTimerQuery(" + std::to_string(static_cast<Query*>(query)->number) + ")");
        KAVRI_DELETE(query, kMemGfxDevice);
    }

private:
    int32_t m_QueryCount = 0;
};

TimedBackend* s_TimedBackend = nullptr;
GfxDevice* MakeTimedBackend(int32_t)
{
    s_TimedBackend = KAVRI_NEW(TimedBackend, kMemGfxDevice)();
    // A tile that is not square, so width and height cannot be swapped unnoticed on the way back.
    s_TimedBackend->sparseTileSize = SparseTextureTileSize{64, 32};
    return s_TimedBackend;
}

struct TimerAndSparseRun
{
    std::vector<std::string> calls;
    std::vector<uint64_t> elapsed;
    SparseTextureTileSize tile{0, 0};
    std::vector<uint8_t> lastTile;
};

// Makes the calls that answer at once, GetElapsed and CreateSparseTexture, next to calls that only
// carry data, so a threaded client has to wait for the first kind and still keep the order of all.
TimerAndSparseRun RunTimersAndSparseTiles(int32_t mode)
{
    TimerAndSparseRun run;
    GfxDevice* device = CreateTestDeviceWithClient(mode, MakeTimedBackend, 4096);
    TimedBackend* backend = s_TimedBackend;
    GfxTimerQuery* first = device->CreateTimerQuery();
    GfxTimerQuery* second = device->CreateTimerQuery();
    device->BeginTimerQueries();
    first->Measure();
    second->Measure();
    device->EndTimerQueries();
    run.elapsed.push_back(first->GetElapsed(1));
    run.elapsed.push_back(second->GetElapsed(0));
    device->DeleteTimerQuery(first);
    device->DeleteTimerQuery(second);
    run.tile = device->CreateSparseTexture(7, 256, 128, 4, 3);
    // A released tile, a small one and one larger than the ring, each overwritten after the call.
    device->UploadSparseTextureTile(7, 0, 1, 1, nullptr, 0, 0);
    for (int32_t size : {10, 6000})
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(size), uint8_t(0));
        // The pattern starts at the size, so the 10-byte and the 6000-byte tile differ from their
        // first byte.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 13 + size_t(size));
        device->UploadSparseTextureTile(7, 1, 2, 0, pixels.data(), size, 256);
        std::fill(pixels.begin(), pixels.end(), uint8_t(0xCD));
    }
    device->FinishRendering();
    for (const std::string& call : backend->calls)
        for (const char* name : {"CreateTimerQuery", "DeleteTimerQuery", "BeginTimerQueries", "EndTimerQueries", "Measure", "GetElapsed",
                 "CreateSparseTexture", "UploadSparseTextureTile"})
            if (call.rfind(name, 0) == 0)
                run.calls.push_back(call);
    // Holds the last tile uploaded, the one of 6000 bytes, which cannot pass through the 4096-byte
    // ring in one piece.
    run.lastTile = backend->lastSparseTile;
    DestroyTestDeviceWithClient(device, backend);
    return run;
}
}

TEST(GfxDeviceClientTimersAndSparseTextures, ReachTheBackendAsDirectInEveryModeWithAnswersFromTheRenderThread)
{
    LogTestCapture capture;
    const TimerAndSparseRun direct = RunTimersAndSparseTiles(kGfxThreadingModeDirect);
    ASSERT_EQ((std::vector<uint64_t>{1001, 2000}), direct.elapsed);
    EXPECT_EQ(64, direct.tile.width);
    EXPECT_EQ(32, direct.tile.height);
    ASSERT_EQ(6000u, direct.lastTile.size());
    // 6000 leaves 112 when divided by 256, and byte 1 adds 13, so the expected value is 125.
    EXPECT_EQ(uint8_t(6000 % 256 + 13), direct.lastTile[1]);
    for (int32_t mode : {int32_t(kGfxThreadingModeNonThreadedClient), int32_t(kGfxThreadingModeThreaded),
             int32_t(kGfxThreadingModeClientWorkerJobs)})
    {
        const TimerAndSparseRun run = RunTimersAndSparseTiles(mode);
        EXPECT_EQ(direct.calls, run.calls) << mode;
        EXPECT_EQ(direct.elapsed, run.elapsed) << mode;
        EXPECT_EQ(direct.tile.width, run.tile.width) << mode;
        EXPECT_EQ(direct.tile.height, run.tile.height) << mode;
        EXPECT_EQ(direct.lastTile, run.lastTile) << mode;
    }
}

TEST(GfxDeviceClientTimersAndSparseTextures, AnswersCannotBeRecordedIntoDisplayLists)
{
    LogTestCapture capture;
    GfxDevice* device = CreateTestDeviceWithClient(kGfxThreadingModeThreaded, MakeTimedBackend, 4096);
    TimedBackend* backend = s_TimedBackend;
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
    GfxTimerQuery* query = device->CreateTimerQuery();
    ASSERT_TRUE(client.BeginRecording());
    // All bits set is what the caller gets when no answer can be given; the refused sparse texture
    // gives a tile of 1 by 1 instead.
    EXPECT_EQ(~uint64_t(0), query->GetElapsed(0));
    const SparseTextureTileSize tile = device->CreateSparseTexture(3, 64, 64, 4, 1);
    ClientDisplayList* list = nullptr;
    client.EndRecording(&list);
    if (list != nullptr)
        list->Release();
    EXPECT_EQ(1, tile.width);
    EXPECT_EQ(1, tile.height);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("GetElapsed of a timer query cannot be recorded into a display list or a job stream"));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("CreateSparseTexture cannot be recorded into a display list or a job stream"));
    // Outside the recording the answer comes back.
    EXPECT_EQ(1000u, query->GetElapsed(0));
    device->DeleteTimerQuery(query);
    device->FinishRendering();
    // The refused creation reached the backend neither at once nor through the play at the end of
    // the recording.
    EXPECT_TRUE(backend->CallsStartingWith("CreateSparseTexture").empty());
    DestroyTestDeviceWithClient(device, backend);
}

namespace
{
std::atomic<int32_t> s_SlowJobsDone(0);

// Waits before it counts, so a fence that passes without waiting for the jobs would find the
// counter below four.
void SlowOwnedJob(void*, unsigned)
{
    Thread::Sleep(0.01);
    s_SlowJobsDone.fetch_add(1);
}
}

TEST(GfxDeviceClientGeometryJobs, APassedCpuFenceMeansTheJobsRecordedBeforeItAreDone)
{
    LogTestCapture capture;
    CreateJobQueue("Geometry Jobs Test", "Geometry Job Worker", 3);
    GfxDevice* device = CreateTestDeviceWithClient(kGfxThreadingModeThreaded, MakeMappingBackend, 4096);
    RecordingGfxDevice* backend = s_GeometryBackend;
    s_SlowJobsDone.store(0);
    // Jobs that read the caller's data until they are done, their chunk not drawn yet: a caller
    // frees the data once a fence after them has passed (as ReleaseSharedMeshData does).
    OwnedJobBlock* block = KAVRI_NEW(OwnedJobBlock, kMemGfxDevice)();
    for (DynamicGeometryJobRequest& request : block->requests)
        request = DynamicGeometryJobRequest{nullptr, nullptr, 4, 6, 12, 2};
    DynamicGeometryChunk chunk{nullptr, nullptr, -1, 0};
    // Four jobs, one per request, with no callback after scheduling. The block belongs to
    // FreeOwnedRequests from here on, and the chunk is deliberately left undrawn.
    device->ScheduleDynamicGeometryJobs(SlowOwnedJob, FreeOwnedRequests, nullptr, block->requests, 4, kPrimitiveTriangles, chunk);
    // No other wait stands between the fence and the check below, so the count of four can come
    // from the fence alone.
    device->WaitOnCPUFence(device->InsertCPUFence());
    EXPECT_EQ(4, s_SlowJobsDone.load());
    device->FinishRendering();
    DestroyTestDeviceWithClient(device, backend);
    DestroyJobQueue();
}

namespace
{
// A backend whose context is lost once: its rebuild runs the two halves of a reset around its own
// objects and comes with new back-buffer surfaces, as the GL device's does.
class LosingRecordingDevice : public RecordingGfxDevice
{
public:
    bool IsValidState() override { return !lost.load(); }
    bool HandleInvalidState() override
    {
        // The exchange lets one caller do the rebuild and clears the mark in the same step, so
        // later calls return true without another reset.
        if (lost.exchange(false))
        {
            ReleaseResourcesBeforeDeviceReset();
            ReleaseDeviceObjects();
            // The new surfaces are in place before the re-create half runs, so anything made again
            // there already sees the new back buffers.
            generation.store(1);
            RecreateResourcesAfterDeviceReset();
        }
        return true;
    }
    RenderSurfaceHandle GetBackBufferColorSurface() override { return RenderSurfaceHandle(&surfaces[generation.load()][0]); }
    RenderSurfaceHandle GetBackBufferDepthSurface() override { return RenderSurfaceHandle(&surfaces[generation.load()][1]); }
    void ResetDevice() override
    {
        resets.fetch_add(1);
        RecordingGfxDevice::ResetDevice();
    }
    std::atomic<bool> lost{false};
    // Counts full resets, so the test can tell a ResetDevice call from the rebuild after a lost
    // context.
    std::atomic<int32_t> resets{0};
    std::atomic<int32_t> generation{0};
    // First index the generation, second colour or depth. The old and the new pair have different
    // addresses, which is how the test sees whether a client still uses the old one.
    RenderSurfaceBase surfaces[2][2] = {};
};

LosingRecordingDevice* s_LosingBackend = nullptr;

GfxDevice* MakeLosingBackend(int32_t)
{
    s_LosingBackend = KAVRI_NEW(LosingRecordingDevice, kMemGfxDevice)();
    return s_LosingBackend;
}

// A module with one buffer: it lets it go on the release list and makes it again on the re-create
// list, through the device of the thread the list runs on.
struct ResetModule
{
    GfxDevice* expected = nullptr;
    pthread_t owner = pthread_self();
    GfxBuffer* buffer = nullptr;
    std::vector<std::string> seen;

    void Note(const char* what)
    {
        // Both conditions matter: the list has to run on the thread that made the module, and that
        // thread's device has to be the one the test uses.
        const bool here = pthread_equal(pthread_self(), owner) != 0 && GetGfxDevice() == expected;
        seen.push_back(std::string(what) + (here ? " here" : " elsewhere"));
    }
    static void Release(void* self)
    {
        ResetModule& module = *static_cast<ResetModule*>(self);
        module.Note("release");
        // Lists may run on a thread without a device. The note is then the sole trace, and the
        // pointer is cleared all the same.
        if (GetGfxDevice() != nullptr)
            GetGfxDevice()->DeleteBuffer(module.buffer);
        module.buffer = nullptr;
    }
    static void Recreate(void* self)
    {
        ResetModule& module = *static_cast<ResetModule*>(self);
        module.Note("recreate");
        if (GetGfxDevice() != nullptr)
            module.buffer = GetGfxDevice()->CreateBuffer(GfxBufferDesc{48, 1, 0, 16, 0, 0}, nullptr, 0);
    }
};
}

// Through the client the lists run once, on the thread that holds the client, with the client as
// its device; the backend's objects (and the client's default buffers, which wrap them) are made
// again in between. A lost context on the backend reaches the lists the same way, and the client
// takes the rebuilt context's back buffers.
TEST(GfxDeviceClientReset, ListsRunOnTheClientThreadThroughTheClientInEveryMode)
{
    LogTestCapture capture;
    for (int32_t mode : {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded,
             kGfxThreadingModeClientWorkerJobs})
    {
        SCOPED_TRACE(mode);
        GfxDevice* device = CreateTestDeviceWithClient(mode, MakeLosingBackend);
        LosingRecordingDevice* backend = s_LosingBackend;
        SetThreadGfxDevice(device);
        ResetModule module;
        module.expected = device;
        module.buffer = device->CreateBuffer(GfxBufferDesc{48, 1, 0, 16, 0, 0}, nullptr, 0);
        // Asks for a default buffer so that one exists before the context is lost; the buffer
        // count after the rebuild can then show that it was let go.
        ASSERT_NE(nullptr, device->GetDefaultVertexBuffer(0, 1).buffer);
        GetGfxDeviceReleaseResourceCallbacks().Register(ResetModule::Release, &module);
        GetGfxDeviceResourceCallbacks().Register(ResetModule::Recreate, &module);

        // Set on the backend directly, behind the client's back, as a context is lost without any
        // call by the application.
        backend->lost.store(true);
        EXPECT_TRUE(device->HandleInvalidState());
        // One entry for each list in this order. An entry too many means that both the client and
        // the backend ran the lists, and "elsewhere" that the render thread did.
        EXPECT_EQ(std::vector<std::string>({"release here", "recreate here"}), module.seen);
        device->FinishRendering();
        // The module's new buffer only: no default buffer survives the lost context.
        EXPECT_EQ(1, backend->GetBufferCount());
        // The client draws to the rebuilt context's back buffer, not to the surfaces that went.
        if (device != backend)
        {
            EXPECT_EQ(backend->GetBackBufferColorSurface().object,
                static_cast<ClientRenderSurface*>(device->GetBackBufferColorSurface().object)->backend);
            EXPECT_EQ(backend->GetBackBufferDepthSurface().object,
                static_cast<ClientRenderSurface*>(device->GetBackBufferDepthSurface().object)->backend);
        }

        // Cleared so that the check after ResetDevice sees that reset alone.
        module.seen.clear();
        device->ResetDevice();
        // Exactly one, so the rebuild above did not go through ResetDevice and the client passed
        // this call on once.
        EXPECT_EQ(1, backend->resets.load());
        EXPECT_EQ(std::vector<std::string>({"release here", "recreate here"}), module.seen);
        device->FinishRendering();
        // The module's buffer and the backend's two default streams.
        EXPECT_EQ(3, backend->GetBufferCount());
        // The release list set the pointer to null, so a buffer here was made by the re-create
        // list, and its size is the one asked for there.
        ASSERT_NE(nullptr, module.buffer);
        EXPECT_EQ(48u, module.buffer->GetBufferSize());

        // The lists are global and hold the address of a local object, so both entries are removed
        // before the module leaves its scope, in every round of the loop.
        GetGfxDeviceReleaseResourceCallbacks().Unregister(ResetModule::Release, &module);
        GetGfxDeviceResourceCallbacks().Unregister(ResetModule::Recreate, &module);
        device->DeleteBuffer(module.buffer);
        device->FinishRendering();
        SetThreadGfxDevice(nullptr);
        DestroyTestDeviceWithClient(device, backend);
    }
    EXPECT_TRUE(capture.listened.empty());
}

// Two job batches scheduled before either is drawn (a frame's particle geometry, then its trails):
// each draw reaches the backend chunk of its own batch, directly and through the render thread.
TEST(GfxDeviceClientGeometryJobs, BatchesScheduledBeforeTheirDrawsEachDrawTheirOwnChunk)
{
    const uint32_t mask = 1u << kShaderChannelVertex;
    for (int32_t mode : {kGfxThreadingModeDirect, kGfxThreadingModeThreaded})
    {
        GfxDevice* device = CreateTestDeviceWithClient(mode, MakeMappingBackend, 4096);
        RecordingGfxDevice* backend = s_GeometryBackend;
        // Four vertices of 12 bytes and six of 16 bytes, without indices. The arrays are not
        // touched until FinishRendering, so the direct device can read them as long as its jobs
        // need.
        DynamicGeometryJobRequest first[1] = {{nullptr, nullptr, 4, 0, 12, 2}};
        DynamicGeometryJobRequest second[1] = {{nullptr, nullptr, 6, 0, 16, 2}};
        DynamicGeometryChunk a{nullptr, nullptr, -1, 0};
        DynamicGeometryChunk b{nullptr, nullptr, -1, 0};
        // Each call fills its own chunk variable. The second is made before the first is drawn, so
        // a device that remembers just the latest batch would draw the wrong one.
        device->ScheduleDynamicGeometryJobs(FillCopiedRequest, nullptr, nullptr, first, 1, kPrimitiveTriangles, a);
        device->ScheduleDynamicGeometryJobs(FillCopiedRequest, nullptr, nullptr, second, 1, kPrimitiveTriangleStrip, b);
        device->GetDynamicGeometryBuffer()->DrawChunk(a, mask, mask, nullptr, nullptr, 0);
        device->GetDynamicGeometryBuffer()->DrawChunk(b, mask, mask, nullptr, nullptr, 0);
        device->FinishRendering();
        const auto& drawn = backend->GetRecordingGeometryBuffer().drawnChunks;
        ASSERT_EQ(2u, drawn.size()) << "mode " << mode;
        // Chunks are numbered in the order they are handed out, so the second draw's id must be
        // one higher. Equal ids would mean that one chunk was drawn twice.
        EXPECT_EQ(drawn[0].id + 1, drawn[1].id) << "mode " << mode << ": the first draw took the second batch's chunk";
        DestroyTestDeviceWithClient(device, backend);
    }
}
