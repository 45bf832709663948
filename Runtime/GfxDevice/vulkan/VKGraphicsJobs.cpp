/*
 * Spreads the recording of one batch of render jobs over worker threads while keeping execution
 * order fixed. ExecuteVKGraphicsJobs builds a list of command buffers and one heap record per job;
 * RunGraphicsJob turns a record into recorded commands and then frees it. The two sides share only
 * the batch's semaphore and its running count, which must be set before a job can start. The pool
 * lends that semaphore out, holds it by fence value after the batch is queued, and hands it out
 * again once Recycle is told the value has completed.
 */
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"

#include <new>

namespace
{
// One job of a batch: what it runs, the device it came from and its own copy of the state.
struct GraphicsJobRecord
{
    GfxRenderJobFunction function;
    GfxRenderJob* job;
    GfxRenderJobData* userData;
    VKGraphicsJobsDevice device;
    VKJobSemaphore* semaphore;
    VKGraphicsJobState state;
    // state.snapshot points at this member, so the pointer is good only while the record lives.
    RenderTargetSnapshot snapshot;
};

void RunGraphicsJob(void* data)
{
    GraphicsJobRecord* record = static_cast<GraphicsJobRecord*>(data);
    const VKGraphicsJobsDevice& device = record->device;
    // Put back after the job, because the thread goes on to other work with the device it had
    // before.
    GfxDevice* previous = GetGfxDevice();
    GfxDevice* jobDevice = device.beginJobDevice(device.self, record->state);
    if (jobDevice != nullptr)
    {
        SetThreadGfxDevice(jobDevice);
        // Set before the function runs, since a job function finds its device through the job.
        record->job->device = jobDevice;
        jobDevice->BeginFrame();
        record->function(record->job, record->userData);
        record->job->OnJobDone();
        jobDevice->EndFrame();
        // Ended before the signal: the submission side executes it right after.
        device.endJobDevice(device.self, jobDevice, record->state.commandBuffer);
        SetThreadGfxDevice(previous);
    }
    else
    {
        // There are more job devices than jobs can run at once; this job's buffer stays empty.
        ErrorString("vulkan: no idle job device for a graphics job");
    }
    // Read out now because the record is deleted before the count goes down.
    VKJobSemaphore* semaphore = record->semaphore;
    if (record->job != nullptr)
        record->job->Release();
    if (record->userData != nullptr)
        record->userData->Release();
    KAVRI_DELETE(record, kMemTempJobAlloc);
    // The last job to finish lets the submission side go on; nothing of the batch is touched after.
    if (semaphore->running.fetch_sub(1, std::memory_order_acq_rel) == 1)
        semaphore->semaphore.Signal();
}

void ResetJobSemaphore(VKJobSemaphore* semaphore)
{
    // Rebuilt in place so that no signal left from an earlier batch can release the next one
    // early.
    semaphore->semaphore.~Semaphore();
    new (&semaphore->semaphore) Semaphore();
    semaphore->running.store(0, std::memory_order_relaxed);
}
}

VKJobSemaphorePool::VKJobSemaphorePool() : m_Free(kMemGfxDevice), m_InFlight(kMemGfxDevice), m_Created(0)
{
}

VKJobSemaphorePool::~VKJobSemaphorePool()
{
    for (VKJobSemaphore* semaphore : m_Free)
        KAVRI_DELETE(semaphore, kMemGfxDevice);
    for (const InFlight& entry : m_InFlight)
        KAVRI_DELETE(entry.semaphore, kMemGfxDevice);
}

VKJobSemaphore* VKJobSemaphorePool::Acquire()
{
    VKJobSemaphore* semaphore = nullptr;
    if (!m_Free.empty())
    {
        semaphore = m_Free.back();
        m_Free.pop_back();
        ResetJobSemaphore(semaphore);
    }
    else
    {
        semaphore = KAVRI_NEW(VKJobSemaphore, kMemGfxDevice)();
        ++m_Created;
    }
    return semaphore;
}

void VKJobSemaphorePool::Retire(uint64_t fenceValue, VKJobSemaphore* semaphore)
{
    // Recycle stops at the first entry not yet completed, so fence values have to arrive here in
    // non-decreasing order.
    m_InFlight.push_back({fenceValue, semaphore});
}

size_t VKJobSemaphorePool::Recycle(uint64_t completedFenceValue)
{
    size_t count = 0;
    // With 10, 11 and 12 in flight and 11 completed, the first two move to the free list and 12
    // stays.
    while (count < m_InFlight.size() && m_InFlight[count].fenceValue <= completedFenceValue)
        m_Free.push_back(m_InFlight[count++].semaphore);
    if (count != 0)
        m_InFlight.erase(m_InFlight.begin(), m_InFlight.begin() + count);
    return count;
}

JobFence ExecuteVKGraphicsJobs(const VKGraphicsJobsDevice& device, int32_t count, GfxRenderJobFunction function,
    GfxRenderJob* const* jobs, GfxRenderJobData* userData, const JobFence& dependency)
{
    // Leaves before the first callback, so the current command buffer is not taken and no
    // semaphore is acquired.
    if (count <= 0 || function == nullptr || jobs == nullptr || device.semaphores == nullptr)
        return JobFence();

    // Element 0 is what was recorded before the batch, then one buffer per job.
    dynamic_array<VKCommandRecorder*> list(kMemTempJobAlloc);
    // 64 jobs give 65 entries. The entries start uninitialized: entry 0 is filled on the next
    // line, entry i + 1 in the job loop.
    list.resize_uninitialized(size_t(count) + 1);
    list[0] = device.takeCurrentCommandBuffer(device.self);
    RenderTargetSnapshot snapshot;
    device.saveSnapshot(device.self, snapshot);

    VKJobSemaphore* semaphore = device.semaphores->Acquire();
    // Holds the full count before a job can finish; counting up while scheduling could let an
    // early job see itself as the last and signal too soon.
    semaphore->running.store(count, std::memory_order_relaxed);

    const bool haveWorkers = HasJobQueue();
    JobBatch batch(0, kJobBatchNeverKick);
    dynamic_array<GraphicsJobRecord*> runHere(kMemTempJobAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        GraphicsJobRecord* record = KAVRI_NEW(GraphicsJobRecord, kMemTempJobAlloc)();
        record->function = function;
        record->job = jobs[i];
        record->userData = userData;
        // Each record holds its own reference to the job and to the user data, released in
        // RunGraphicsJob, so the caller may drop its references as soon as this function returns.
        if (record->job != nullptr)
            record->job->AddRef();
        if (userData != nullptr)
            userData->AddRef();
        record->device = device;
        record->semaphore = semaphore;
        record->snapshot = snapshot;
        VKGraphicsJobState& state = record->state;
        // Acquired here in job order, so a buffer's place in the list does not depend on which job
        // finishes first.
        state.commandBuffer = device.acquireSecondaryCommandBuffer(device.self);
        state.uploadCommandBuffer = device.uploadCommandBuffer;
        state.nextFenceValue = device.nextFenceValue;
        state.acquiredImageIndex = device.acquiredImageIndex;
        state.snapshot = &record->snapshot;
        if (device.core != nullptr)
            state.context = device.core->GetBuiltinState();
        state.viewport = device.viewport;
        state.scissor = device.scissor;
        state.scissorEnabled = device.scissorEnabled;
        list[size_t(i) + 1] = state.commandBuffer;
        if (haveWorkers)
        {
            JobFence fence;
            batch.ScheduleJob(fence, &RunGraphicsJob, record, dependency);
        }
        else
            runHere.push_back(record);
    }
    // Handed to the workers before anyone waits: a submission side that carries commands out at
    // once would otherwise wait for jobs never started.
    batch.KickJobs();
    if (!runHere.empty())
    {
        // Without workers nothing else honours the dependency, so it is waited for here. The jobs
        // then run on this thread and the semaphore is already signalled when the batch is queued.
        WaitForJobFenceNoClear(dependency);
        for (GraphicsJobRecord* record : runHere)
            RunGraphicsJob(record);
    }

    device.queueBatch(device.self, &semaphore->semaphore, list.data(), uint32_t(list.size()));
    device.semaphores->Retire(device.nextFenceValue, semaphore);
    VKCommandRecorder* fresh = device.acquireSecondaryCommandBuffer(device.self);
    device.afterBatch(device.self, list.data(), uint32_t(list.size()), fresh, snapshot);
    return JobFence();
}

void RefuseVKCoreDeviceContextCopy()
{
    ErrorString("vulkan: CopyContextDataFrom call is invalid on core device.");
}

bool VKFrameEndAtPresent(bool isJobDevice, int32_t threadingMode)
{
    // False in just one case: not a job device, and native jobs mode.
    return isJobDevice || threadingMode != kGfxThreadingModeNativeJobs;
}
