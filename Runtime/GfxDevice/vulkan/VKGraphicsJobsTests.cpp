// Native graphics jobs: a batch runs every job on its own job device and secondary command buffer
// on the job system's workers, the submission side gets the list (what came before the batch,
// then the jobs in order) and a semaphore the last job signals, and recording goes on in a fresh
// buffer; a batch without jobs returns at once; batch semaphores recycle by fence value.
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Stands in for a job device: it carries the recorder the job writes to and counts how many jobs
// hold it at the moment.
class TestJobDevice : public NullGfxDevice
{
public:
    TestJobDevice() : NullGfxDevice(kMemGfxDevice) {}
    VKCommandRecorder* recorder = nullptr;
    std::atomic<int> users{0};
};

// The flags are atomic because a worker sets them and the test thread reads them.
class TestJob : public GfxRenderJob
{
public:
    explicit TestJob(int jobIndex) : GfxRenderJob(kMemGfxDevice), index(jobIndex) {}
    void OnJobDone() override { done.store(true); }
    int index;
    std::atomic<bool> done{false};
    std::atomic<bool> ranOnItsDevice{false};
};

// What each job records: a copy whose source names the job.
void RecordJobCommand(VKCommandRecorder& recorder, int index)
{
    // The index goes into the source handle, so two jobs never produce the same stream. One is
    // added so that job 0 does not use a zero handle.
    const VkBufferCopy region = {0, 0, 4};
    recorder.CopyBuffer(uint64_t(index) + 1, 0x77, 1, &region);
}

void RunTestJob(GfxRenderJob* job, GfxRenderJobData*)
{
    TestJob* test = static_cast<TestJob*>(job);
    TestJobDevice* device = static_cast<TestJobDevice*>(job->device);
    // Checks two things while the job runs: the thread's current device is the one given to the
    // job, and no other job holds that device.
    test->ranOnItsDevice.store(GetGfxDevice() == device && device->users.load() == 1);
    RecordJobCommand(*device->recorder, test->index);
}

// Plays the core device for ExecuteVKGraphicsJobs. The callbacks note what they were given, and
// the tests then take the submission side's part by waiting on the queued semaphore.
class VulkanGraphicsJobs : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A job system that already runs is used as it is; only one started here is taken down in
        // TearDown.
        if (!HasJobQueue())
        {
            InitializeJobSystem();
            m_OwnJobSystem = true;
        }
        // Two more devices than workers, so a job should always find an idle one: 4 workers give 6
        // devices.
        for (uint32_t i = 0; i < GetJobWorkerCount() + 2; ++i)
            idle.push_back(std::make_unique<TestJobDevice>());
        for (auto& device : idle)
            idleDevices.push_back(device.get());
        // A marker value: beginJobDevice looks for it in the job's context to see that the state
        // came from this device.
        core.GetBuiltinParamValues().dirty = 5;
        before = MakeRecorder();

        // The callbacks are plain function pointers, so their lambdas capture nothing and reach
        // the fixture through self.
        device.self = this;
        device.core = &core;
        device.nextFenceValue = 9;
        device.acquiredImageIndex = 2;
        device.semaphores = &semaphores;
        // Hands out the same recorder for each batch, so a test can recognize it as entry 0 of the
        // list.
        device.takeCurrentCommandBuffer = [](void* self) {
            VulkanGraphicsJobs& test = *static_cast<VulkanGraphicsJobs*>(self);
            ++test.taken;
            return test.before;
        };
        device.acquireSecondaryCommandBuffer = [](void* self) { return static_cast<VulkanGraphicsJobs*>(self)->MakeRecorder(); };
        // These two values are looked for again in each job's state and in afterBatch, which shows
        // that the snapshot reached both.
        device.saveSnapshot = [](void*, RenderTargetSnapshot& snapshot) {
            snapshot.insidePass = true;
            snapshot.subpass = 1;
        };
        device.beginJobDevice = [](void* self, const VKGraphicsJobState& state) -> GfxDevice* {
            VulkanGraphicsJobs& test = *static_cast<VulkanGraphicsJobs*>(self);
            TestJobDevice* jobDevice = nullptr;
            {
                // Jobs begin on several workers at once; the lock covers both the idle list and
                // the wrongStates counter.
                std::lock_guard<std::mutex> lock(test.mutex);
                if (test.idleDevices.empty())
                    return nullptr;
                jobDevice = test.idleDevices.back();
                test.idleDevices.pop_back();
                // Compares the copied state with the values SetUp gave the device: fence value 9,
                // image 2, subpass 1 inside a pass, and dirty 5.
                const bool stateCopied = state.nextFenceValue == 9 && state.acquiredImageIndex == 2 && state.snapshot != nullptr &&
                    state.snapshot->insidePass && state.snapshot->subpass == 1 && state.context.params.dirty == 5;
                test.wrongStates += stateCopied ? 0 : 1;
            }
            // Needs no lock, as the device has left the idle list and belongs to this job alone.
            jobDevice->users.fetch_add(1);
            jobDevice->recorder = state.commandBuffer;
            return jobDevice;
        };
        device.endJobDevice = [](void* self, GfxDevice* jobDevice, VKCommandRecorder* commandBuffer) {
            VulkanGraphicsJobs& test = *static_cast<VulkanGraphicsJobs*>(self);
            TestJobDevice* own = static_cast<TestJobDevice*>(jobDevice);
            commandBuffer->End();
            // Lowered before the device goes back on the idle list; the other way round, the next
            // job could take it and count 2 users.
            own->users.fetch_sub(1);
            std::lock_guard<std::mutex> lock(test.mutex);
            test.idleDevices.push_back(own);
        };
        device.queueBatch = [](void* self, Semaphore* semaphore, VKCommandRecorder* const* list, uint32_t count) {
            VulkanGraphicsJobs& test = *static_cast<VulkanGraphicsJobs*>(self);
            test.queuedSemaphore = semaphore;
            // Copies the entries, because the list is a temporary of ExecuteVKGraphicsJobs and is
            // gone when that returns.
            test.queued.assign(list, list + count);
        };
        device.afterBatch = [](void* self, VKCommandRecorder* const* list, uint32_t count, VKCommandRecorder* fresh,
                                const RenderTargetSnapshot& snapshot) {
            VulkanGraphicsJobs& test = *static_cast<VulkanGraphicsJobs*>(self);
            test.fresh = fresh;
            test.afterCount = count;
            test.afterList = list[0];
            test.snapshotContinued = snapshot.insidePass && snapshot.subpass == 1;
        };
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the workers stop while the devices
        // and recorders they used still exist.
        if (m_OwnJobSystem)
        {
            StopJobSystemWorkers();
            DestroyJobSystem();
        }
    }

    VKCommandRecorder* MakeRecorder()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Held by pointer so that a recorder keeps its address when the vector grows; the batch
        // list and the jobs keep raw pointers to it.
        recorders.push_back(std::make_unique<VKCommandRecorder>(FakeVulkanDriver::FakeHandle<VkDevice>(0x20), 0, false));
        recorders.back()->Reset(9);
        return recorders.back().get();
    }
    std::vector<TestJob*> MakeJobs(int count)
    {
        std::vector<TestJob*> jobs;
        // The position in the vector is also the job's index, which ties entry i + 1 of the queued
        // list to the stream expected for job i.
        for (int i = 0; i < count; ++i)
            jobs.push_back(KAVRI_NEW(TestJob, kMemGfxDevice)(i));
        return jobs;
    }
    static void ReleaseJobs(std::vector<TestJob*>& jobs)
    {
        // Gives up the test's own references; those taken for the batch are released by the jobs
        // themselves.
        for (TestJob* job : jobs)
            job->Release();
        jobs.clear();
    }
    // The submission side's part: wait for the last job, then look at the buffers.
    void WaitAsTheSubmissionSide()
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(nullptr, queuedSemaphore);
        queuedSemaphore->WaitForSignal();
    }
    std::string StreamOf(const VKCommandRecorder& recorder) const
    {
        // Built with an explicit size, because the stream is binary and may hold zero bytes.
        return std::string(reinterpret_cast<const char*>(recorder.GetStreamData()), recorder.GetStreamSize());
    }
    std::string Expected(int index)
    {
        // Made with the same arguments and Reset value as MakeRecorder, so a difference between
        // the streams comes from the recorded commands.
        VKCommandRecorder reference(FakeVulkanDriver::FakeHandle<VkDevice>(0x20), 0, false);
        reference.Reset(9);
        RecordJobCommand(reference, index);
        return StreamOf(reference);
    }

    // Declared first and so destroyed last, after the recorders and devices below it.
    FakeVulkanDriver driver;
    NullGfxDevice core{kMemGfxDevice};
    // Its destructor also deletes semaphores still in flight, so a test may end without recycling
    // them.
    VKJobSemaphorePool semaphores;
    VKGraphicsJobsDevice device = {};
    // Taken by the callbacks around idleDevices, recorders and wrongStates.
    std::mutex mutex;
    std::vector<std::unique_ptr<TestJobDevice>> idle;
    std::vector<TestJobDevice*> idleDevices;
    std::vector<std::unique_ptr<VKCommandRecorder>> recorders;
    VKCommandRecorder* before = nullptr;
    VKCommandRecorder* fresh = nullptr;
    VKCommandRecorder* afterList = nullptr;
    uint32_t afterCount = 0;
    bool snapshotContinued = false;
    int taken = 0;
    int wrongStates = 0;
    Semaphore* queuedSemaphore = nullptr;
    std::vector<VKCommandRecorder*> queued;

private:
    bool m_OwnJobSystem = false;
};
}

TEST_F(VulkanGraphicsJobs, EachJobRecordsIntoItsOwnBufferAtItsPlaceInTheList)
{
    GfxDevice* mainThreadDevice = GetGfxDevice();
    // With 1 job the first to finish is also the last. With 64 and fewer than 62 workers there are
    // fewer devices than jobs, so devices have to be reused within the batch.
    for (int count : {1, 64})
    {
        queued.clear();
        std::vector<TestJob*> jobs = MakeJobs(count);
        ExecuteVKGraphicsJobs(device, count, &RunTestJob, reinterpret_cast<GfxRenderJob* const*>(jobs.data()), nullptr, JobFence());
        // The streams and flags may be read only after this, since until the signal the workers
        // can still be writing them.
        WaitAsTheSubmissionSide();
        ASSERT_EQ(size_t(count) + 1, queued.size());
        EXPECT_EQ(before, queued[0]);
        int wrong = 0;
        for (int i = 0; i < count; ++i)
        {
            // Failures are added up, so a broken batch gives one message with a count and not one
            // for each job.
            wrong += StreamOf(*queued[size_t(i) + 1]) == Expected(i) ? 0 : 1;
            wrong += jobs[i]->done.load() && jobs[i]->ranOnItsDevice.load() ? 0 : 1;
        }
        EXPECT_EQ(0, wrong) << count << " jobs";
        EXPECT_EQ(0, wrongStates);
        // Recording goes on in a buffer of its own, continuing the pass.
        ASSERT_NE(nullptr, fresh);
        // If the fresh buffer were also in the list, later recording would land in a buffer
        // already queued for execution.
        for (VKCommandRecorder* listed : queued)
            EXPECT_NE(fresh, listed);
        EXPECT_EQ(uint32_t(count) + 1, afterCount);
        EXPECT_TRUE(snapshotContinued);
        ReleaseJobs(jobs);
    }
    // A job sets the device of the thread it runs on; the calling thread must end with the one it
    // started with.
    EXPECT_EQ(mainThreadDevice, GetGfxDevice());
    std::lock_guard<std::mutex> lock(mutex);
    // Each device taken for a job has to be back, or later batches would run out of idle ones.
    EXPECT_EQ(idle.size(), idleDevices.size());
}

TEST_F(VulkanGraphicsJobs, ABatchWithoutJobsReturnsAtOnce)
{
    // The null job array is fine because the count is tested first. The zero counters below show
    // that the return came before the current buffer was taken and before a semaphore was
    // acquired.
    ExecuteVKGraphicsJobs(device, 0, &RunTestJob, nullptr, nullptr, JobFence());
    EXPECT_EQ(0, taken);
    EXPECT_EQ(nullptr, queuedSemaphore);
    EXPECT_EQ(0u, semaphores.GetCreatedCount());
    EXPECT_EQ(0u, semaphores.GetInFlightCount());
}

TEST_F(VulkanGraphicsJobs, BatchSemaphoresAreReusedOnceTheGpuHasPassedTheirBatch)
{
    for (int batch = 0; batch < 3; ++batch)
    {
        std::vector<TestJob*> jobs = MakeJobs(4);
        // The fence values run 10, 11, 12. SetUp's beginJobDevice expects 9, so wrongStates goes
        // up here and says nothing in this test.
        device.nextFenceValue = 10 + uint64_t(batch);
        ExecuteVKGraphicsJobs(device, 4, &RunTestJob, reinterpret_cast<GfxRenderJob* const*>(jobs.data()), nullptr, JobFence());
        WaitAsTheSubmissionSide();
        ReleaseJobs(jobs);
        // Only the batches the GPU has passed give their semaphore back.
        EXPECT_EQ(batch == 0 ? 0u : 1u, semaphores.Recycle(device.nextFenceValue - 1)) << batch;
    }
    // Batch 1 finds the free list empty and creates the second semaphore; batch 2 reuses the one
    // from batch 0, so no third is made.
    EXPECT_EQ(2u, semaphores.GetCreatedCount());
    EXPECT_EQ(1u, semaphores.GetInFlightCount());
    // The largest value counts as past every fence, so the one left from batch 2 comes back.
    EXPECT_EQ(1u, semaphores.Recycle(~uint64_t(0)));
}

TEST(VulkanCoreDevice, RefusesAContextCopyAndEndsFramesAtPresentOutsideNativeJobs)
{
    {
        LogTestCapture capture;
        RefuseVKCoreDeviceContextCopy();
        // Searches for the text within the output, so whatever else the log prints around it does
        // not matter.
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("vulkan: CopyContextDataFrom call is invalid on core device."));
    }
    struct Case
    {
        bool jobDevice;
        int32_t mode;
        bool atPresent;
    };
    // The two native jobs rows differ only in the job device flag, which shows that the flag alone
    // turns the answer to true.
    const Case cases[] = {
        {false, kGfxThreadingModeDirect, true},
        {false, kGfxThreadingModeThreaded, true},
        {false, kGfxThreadingModeNativeJobs, false},
        {true, kGfxThreadingModeNativeJobs, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.atPresent, VKFrameEndAtPresent(c.jobDevice, c.mode)) << c.jobDevice << " " << c.mode;
}

namespace
{
// On lavapipe: each job fills its own region of one buffer from its own secondary command buffer.
struct LavapipeJobs
{
    VKContext* context = nullptr;
    std::mutex mutex;
    std::vector<std::unique_ptr<TestJobDevice>> devices;
    std::vector<TestJobDevice*> idleDevices;
    std::vector<std::unique_ptr<VKCommandRecorder>> recorders;
    Semaphore* queuedSemaphore = nullptr;
    std::vector<VKCommandRecorder*> queued;
};
// Vulkan wants fill offsets and sizes in multiples of 4, which whole regions of this size satisfy.
constexpr uint32_t kRegionBytes = 256;

// One object serves the whole batch; the jobs only read the buffer handle from it.
class FillTarget : public GfxRenderJobData
{
public:
    explicit FillTarget(uint64_t target) : GfxRenderJobData(kMemGfxDevice), buffer(target) {}
    uint64_t buffer;
};

void FillRegion(GfxRenderJob* job, GfxRenderJobData* userData)
{
    const TestJob* test = static_cast<TestJob*>(job);
    const TestJobDevice* device = static_cast<TestJobDevice*>(job->device);
    const uint64_t buffer = static_cast<FillTarget*>(userData)->buffer;
    // Job 2 fills bytes 512 to 767 with the value 7. The values differ from job to job and are
    // never 0, so a region left zeroed or filled by the wrong job shows up.
    vk.vkCmdFillBuffer(device->recorder->GetCommandBuffer(), U64ToHandle<VkBuffer>(buffer), uint64_t(test->index) * kRegionBytes,
        kRegionBytes, uint32_t(test->index) * 3u + 1u);
}

VKGraphicsJobsDevice LavapipeJobsDevice(LavapipeJobs& jobs)
{
    // Zeroed, so core is null and no context is copied into the job states. The caller still has
    // to set semaphores and nextFenceValue before using the result.
    VKGraphicsJobsDevice device = {};
    device.self = &jobs;
    // Nothing is recorded before the batch, so entry 0 of the list is null and the reader of the
    // list must skip it.
    device.takeCurrentCommandBuffer = [](void*) -> VKCommandRecorder* { return nullptr; };
    device.acquireSecondaryCommandBuffer = [](void* self) {
        LavapipeJobs& jobs = *static_cast<LavapipeJobs*>(self);
        std::lock_guard<std::mutex> lock(jobs.mutex);
        jobs.recorders.push_back(std::make_unique<VKCommandRecorder>(jobs.context->device, jobs.context->queueFamilyIndex, false));
        jobs.recorders.back()->Reset(1);
        return jobs.recorders.back().get();
    };
    device.saveSnapshot = [](void*, RenderTargetSnapshot&) {};
    device.beginJobDevice = [](void* self, const VKGraphicsJobState& state) -> GfxDevice* {
        LavapipeJobs& jobs = *static_cast<LavapipeJobs*>(self);
        TestJobDevice* jobDevice = nullptr;
        {
            std::lock_guard<std::mutex> lock(jobs.mutex);
            if (jobs.idleDevices.empty())
                return nullptr;
            jobDevice = jobs.idleDevices.back();
            jobs.idleDevices.pop_back();
        }
        jobDevice->users.fetch_add(1);
        jobDevice->recorder = state.commandBuffer;
        // Begun outside a render pass, because Vulkan does not allow vkCmdFillBuffer inside one.
        state.commandBuffer->Begin(kVKRecordSecondaryOutsidePass, 0, 0, 0);
        return jobDevice;
    };
    device.endJobDevice = [](void* self, GfxDevice* jobDevice, VKCommandRecorder* commandBuffer) {
        LavapipeJobs& jobs = *static_cast<LavapipeJobs*>(self);
        TestJobDevice* own = static_cast<TestJobDevice*>(jobDevice);
        // Ended while the job still owns it: the test reads the command buffer's handle from the
        // end of the recorder's stream.
        commandBuffer->End();
        own->users.fetch_sub(1);
        std::lock_guard<std::mutex> lock(jobs.mutex);
        jobs.idleDevices.push_back(own);
    };
    device.queueBatch = [](void* self, Semaphore* semaphore, VKCommandRecorder* const* list, uint32_t count) {
        LavapipeJobs& jobs = *static_cast<LavapipeJobs*>(self);
        jobs.queuedSemaphore = semaphore;
        jobs.queued.assign(list, list + count);
    };
    // The test records nothing after the batch, so there is no state to carry over into the fresh
    // buffer.
    device.afterBatch = [](void*, VKCommandRecorder* const*, uint32_t, VKCommandRecorder*, const RenderTargetSnapshot&) {};
    return device;
}

// The command buffer an ended recorder names in its stream.
VkCommandBuffer EndedCommandBuffer(const VKCommandRecorder& recorder)
{
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    // The handle is the last thing in the stream. It is copied out bytewise, as its position need
    // not be aligned, and a stream too short to hold it gives the null handle.
    if (recorder.GetStreamSize() >= 4 + sizeof(VkCommandBuffer))
        std::memcpy(&commandBuffer, recorder.GetStreamData() + recorder.GetStreamSize() - sizeof(VkCommandBuffer), sizeof(VkCommandBuffer));
    return commandBuffer;
}
}

TEST(VulkanLavapipe, GraphicsJobsEachFillTheirRegionFromTheirOwnSecondaryBuffer)
{
    LavapipeTestHarness harness;
    // Skips only when validation was asked for and the library loads but has no such layer;
    // without the request the test runs without it.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    const bool ownJobSystem = !HasJobQueue();
    if (ownJobSystem)
        InitializeJobSystem();
    LavapipeJobs jobs;
    jobs.context = InitializeVulkanContext();
    ASSERT_NE(nullptr, jobs.context);
    harness.AttachCallback(jobs.context->instance);
    constexpr int kJobs = 64;
    {
        VKBufferManager manager(jobs.context->physicalDevice, jobs.context->device);
        // 64 regions of 256 bytes make 16384 bytes. The buffer is a transfer destination for the
        // fills and host visible so that the test can read the result directly.
        VKBufferResource* target =
            manager.CreateBufferResource(kJobs * kRegionBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_NE(nullptr, target);
        for (uint32_t i = 0; i < GetJobWorkerCount() + 2; ++i)
            jobs.devices.push_back(std::make_unique<TestJobDevice>());
        for (auto& device : jobs.devices)
            jobs.idleDevices.push_back(device.get());
        VKJobSemaphorePool semaphores;
        VKGraphicsJobsDevice device = LavapipeJobsDevice(jobs);
        device.semaphores = &semaphores;
        device.nextFenceValue = 1;

        std::vector<TestJob*> items;
        for (int i = 0; i < kJobs; ++i)
            items.push_back(KAVRI_NEW(TestJob, kMemGfxDevice)(i));
        FillTarget* fill = KAVRI_NEW(FillTarget, kMemGfxDevice)(target->GetBuffer());
        ExecuteVKGraphicsJobs(device, kJobs, &FillRegion, reinterpret_cast<GfxRenderJob* const*>(items.data()), fill, JobFence());
        // Dropped while jobs may still be running; each of them holds its own reference until it
        // is done.
        fill->Release();
        ASSERT_NE(nullptr, jobs.queuedSemaphore);
        // After this the job buffers are ended and may be read and executed.
        jobs.queuedSemaphore->WaitForSignal();
        ASSERT_EQ(size_t(kJobs) + 1, jobs.queued.size());
        EXPECT_EQ(nullptr, jobs.queued[0]);

        // The submission side's part: the job buffers executed in list order.
        VKCommandRecorder primary(jobs.context->device, jobs.context->queueFamilyIndex, true);
        primary.Reset(1);
        primary.Begin(kVKRecordPrimary, 0, 0, 0);
        std::vector<VkCommandBuffer> secondaries;
        // Starts at 1 to pass over the null entry for what came before the batch.
        for (size_t i = 1; i < jobs.queued.size(); ++i)
            secondaries.push_back(EndedCommandBuffer(*jobs.queued[i]));
        // Stops here if a job left no ended buffer, since a null handle must not reach
        // vkCmdExecuteCommands.
        ASSERT_EQ(0, int(std::count(secondaries.begin(), secondaries.end(), VkCommandBuffer(VK_NULL_HANDLE))));
        vk.vkCmdExecuteCommands(primary.GetCommandBuffer(), uint32_t(secondaries.size()), secondaries.data());
        // Waiting for the submission does not by itself make the fills visible to the CPU; the
        // transfer writes need this barrier to the host stage.
        VkMemoryBarrier toHost = {};
        toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vk.vkCmdPipelineBarrier(primary.GetCommandBuffer(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
            nullptr, 0, nullptr);
        SubmitAndWait(*jobs.context, primary.End());

        // Memory that is not host coherent needs its mapped range invalidated, or the CPU may read
        // stale data.
        if (!target->IsHostCoherent())
            InvalidateMappedRange(jobs.context->device, &target->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
        const uint32_t* words = static_cast<const uint32_t*>(target->GetMappedPointer());
        int wrongRegions = 0;
        for (int i = 0; i < kJobs; ++i)
        {
            bool right = true;
            // A region is 256 / 4 = 64 words, so region 2 covers words 128 to 191 and each of them
            // should hold 7.
            for (uint32_t w = 0; w < kRegionBytes / 4; ++w)
                right = right && words[size_t(i) * (kRegionBytes / 4) + w] == uint32_t(i) * 3u + 1u;
            wrongRegions += right ? 0 : 1;
        }
        EXPECT_EQ(0, wrongRegions);
        for (TestJob* item : items)
            item->Release();
        // The recorders belong to a struct declared outside this block, so they are cleared by
        // hand while the Vulkan device still exists.
        jobs.recorders.clear();
        VKResource::DestroyResourceNow(target);
    }
    // Detached first, because the instance it is attached to goes away with the context.
    harness.DetachCallback();
    DestroyVulkanContext();
    if (ownJobSystem)
    {
        // The workers are stopped before the job system they belong to is destroyed.
        StopJobSystemWorkers();
        DestroyJobSystem();
    }
}
