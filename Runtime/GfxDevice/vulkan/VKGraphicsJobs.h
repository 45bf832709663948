// Native graphics jobs (threading mode 4): the core device ends what it recorded so far, hands each
// job of a batch an idle job device with its own secondary command buffer and a copy of the state
// current at the batch, and queues the whole list for the submission side, which waits on the
// batch's semaphore (signalled by the last job to finish) before executing the buffers in list
// order: first what came before the batch, then job 0, job 1 ... Recording after the batch goes on
// in a fresh command buffer.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class VKCommandRecorder;

// A batch's semaphore and its count of jobs still running.
struct VKJobSemaphore
{
    Semaphore semaphore;
    std::atomic<int32_t> running{0};
};

// The core device's batch semaphores: taken free (the last freed first, or new), in flight until
// the GPU has passed the submission that executed their batch. Core device thread only.
class VKJobSemaphorePool
{
public:
    VKJobSemaphorePool();
    ~VKJobSemaphorePool();
    VKJobSemaphorePool(const VKJobSemaphorePool&) = delete;
    VKJobSemaphorePool& operator=(const VKJobSemaphorePool&) = delete;

    // Reset: a fresh semaphore, nothing running.
    VKJobSemaphore* Acquire();
    void Retire(uint64_t fenceValue, VKJobSemaphore* semaphore);
    // Frees the completed front run of the in-flight list.
    size_t Recycle(uint64_t completedFenceValue);
    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetInFlightCount() const { return m_InFlight.size(); }
    uint32_t GetCreatedCount() const { return m_Created; }

private:
    struct InFlight
    {
        uint64_t fenceValue;
        VKJobSemaphore* semaphore;
    };
    dynamic_array<VKJobSemaphore*> m_Free;
    dynamic_array<InFlight> m_InFlight;
    uint32_t m_Created;
};

// What a job device is prepared from: a copy of the core device's state when the batch was issued.
struct VKGraphicsJobState
{
    VKCommandRecorder* commandBuffer;
    // Only when some heap is not device-local.
    VKCommandRecorder* uploadCommandBuffer;
    uint64_t nextFenceValue;
    int32_t acquiredImageIndex;
    // The pass the job continues (at its subpass); shared by the batch's jobs, read only.
    const RenderTargetSnapshot* snapshot;
    // The core device's context, loaded by the job device.
    GfxBuiltinState context;
    // The engine's viewport and scissor when the batch was issued.
    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled;
};

// The core device's pieces a batch works with.
struct VKGraphicsJobsDevice
{
    void* self;
    // The device whose context the jobs start from.
    const GfxDevice* core;
    uint64_t nextFenceValue;
    int32_t acquiredImageIndex;
    VKCommandRecorder* uploadCommandBuffer;
    VKJobSemaphorePool* semaphores;
    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled;
    // Begins a pending pass, ends the current command buffer if begun and hands it over (null when
    // there is none); the device has no current command buffer afterwards.
    VKCommandRecorder* (*takeCurrentCommandBuffer)(void* self);
    // From the core device's secondary pool; any thread.
    VKCommandRecorder* (*acquireSecondaryCommandBuffer)(void* self);
    void (*saveSnapshot)(void* self, RenderTargetSnapshot& snapshot);
    // On a worker: an idle job device made ready from the state (command buffer, context, pass
    // continued), or null when none is idle.
    GfxDevice* (*beginJobDevice)(void* self, const VKGraphicsJobState& state);
    // On a worker, after the job: its command buffer ended and the device idle again.
    void (*endJobDevice)(void* self, GfxDevice* jobDevice, VKCommandRecorder* commandBuffer);
    // The submission side waits on the semaphore, then executes the list in order.
    void (*queueBatch)(void* self, Semaphore* semaphore, VKCommandRecorder* const* list, uint32_t count);
    // The list goes in flight with the fence value; recording continues in the fresh command
    // buffer, the snapshot's pass continued in it and the applied and bound state forgotten.
    void (*afterBatch)(void* self, VKCommandRecorder* const* list, uint32_t count, VKCommandRecorder* fresh,
        const RenderTargetSnapshot& snapshot);
};

// Runs a batch of count jobs as described above; returns at once for a batch without jobs (nothing
// would signal its semaphore). The returned fence is empty: the submission side, not the caller,
// waits for the jobs.
JobFence ExecuteVKGraphicsJobs(const VKGraphicsJobsDevice& device, int32_t count, GfxRenderJobFunction function,
    GfxRenderJob* const* jobs, GfxRenderJobData* userData, const JobFence& dependency);

// The core device refuses to take another device's context (it is the source of every job's).
void RefuseVKCoreDeviceContextCopy();
// Frame-end work happens at present, except on the core device in threading mode 4.
bool VKFrameEndAtPresent(bool isJobDevice, int32_t threadingMode);
