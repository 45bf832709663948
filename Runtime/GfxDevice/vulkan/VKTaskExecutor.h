// VKTaskExecutor: the one place where finished work reaches the graphics queue. It gathers a
// frame's command buffers, replays the streams graphics jobs recorded, submits with the acquire
// and render-finished semaphores, presents, and destroys objects whose last user is the
// submission side. Immediate mode does all of it on the caller's thread; threaded mode writes
// each operation into a stream that the "Vulkan Submission Thread" carries out in order, so that
// thread alone submits and presents.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class Semaphore;
class StreamRingBuffer;
class Thread;
class VKCommandRecorder;
class VKFlushBatcher;
class VKResource;
struct VKContext;

// A run of barriers the replay collected, recorded as one vkCmdPipelineBarrier; the arrays lie
// in a recorder's stream, which stays alive until the next submission.
struct BarrierBatch
{
    uint32_t srcStageMask;
    uint32_t dstStageMask;
    uint32_t bufferBarrierCount;
    const VkBufferMemoryBarrier* bufferBarriers;
    uint32_t imageBarrierCount;
    const VkImageMemoryBarrier* imageBarriers;
};

// What ReleaseShared accepts: destroyed and freed under its own label when the last reference goes.
class VKSharedObject
{
public:
    explicit VKSharedObject(MemLabel label) : m_Label(label), m_RefCount(1) {}
    virtual ~VKSharedObject() {}
    VKSharedObject(const VKSharedObject&) = delete;
    VKSharedObject& operator=(const VKSharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference (the caller then destroys the object).
    bool DropRef() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabel GetLabel() const { return m_Label; }

private:
    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount;
};

// The swap chain's presentation, as the executor needs it (the swap chain installs itself).
class VKPresenter
{
public:
    virtual ~VKPresenter() {}
    virtual void Present(VkSemaphore waitSemaphore, uint32_t imageIndex) = 0;
};

enum VKTaskExecutorCommand : uint32_t
{
    kVKTaskWaitOnSemaphore = 0,
    kVKTaskSetAcquireSemaphore = 1,
    kVKTaskSetCurrentCommandBuffer = 2,
    kVKTaskClearCurrentCommandBuffer = 3,
    kVKTaskSubmit = 4,
    kVKTaskExecuteCommandBuffers = 5,
    kVKTaskReleaseShared = 6,
    kVKTaskDeleteObject = 7,
    kVKTaskPresent = 8,
    kVKTaskSync = 11,
    kVKTaskQuit = 12,
};

class VKTaskExecutor
{
public:
    enum Mode : int32_t
    {
        kModeImmediate = 0,
        kModeThreaded = 2,
    };
    static constexpr uint32_t kStreamSize = 65536;
    // A failed submission's fence is waited for at most this long (nanoseconds).
    static constexpr uint64_t kFailedSubmitFenceTimeout = uint64_t(2) * 1000000000;

    // device is the owning device, kept for the callers that reach it through the executor.
    VKTaskExecutor(void* device, const VKContext* context, Mode mode, VKFlushBatcher* flushBatcher);
    ~VKTaskExecutor();
    VKTaskExecutor(const VKTaskExecutor&) = delete;
    VKTaskExecutor& operator=(const VKTaskExecutor&) = delete;

    void Start();
    // Writes the quit command and joins the thread.
    void Stop();
    Thread* GetThread() const { return m_Thread; }
    Mode GetMode() const { return m_Mode; }
    void* GetDevice() const { return m_Device; }

    // Each is a command in threaded mode, carried out at once in immediate mode.
    void WaitOnSemaphore(Semaphore* semaphore);
    // Only the next submission waits on the semaphore, and on every other one set since the last
    // submission (each display acquires its own image).
    void SetAcquireSemaphore(uint32_t imageIndex, VkSemaphore semaphore);
    void SetCurrentCommandBuffer(VKCommandRecorder* recorder);
    void ClearCurrentCommandBuffer();
    // Ends the current recorder's command buffer (if begun) and submits everything gathered.
    void Submit(VkFence fence);
    // The recorders stay untouched until the submission that follows.
    void ExecuteCommandBuffers(VKCommandRecorder* const* recorders, uint32_t count);
    void ReleaseShared(VKSharedObject* object);
    // Destroys and frees (label GfxDevice) a resource the submission side may still name.
    void DeleteObject(VKResource* object);
    // Submits with the render-finished semaphore, then presents the image waiting on it.
    void Present(VKPresenter* presenter, uint32_t imageIndex, VkFence fence);
    // Returns once every command written before it has been carried out.
    void Sync();

    // Submission-side state, for tests in immediate mode or after Sync.
    uint32_t GetAcquiredImageIndex() const { return m_AcquiredImageIndex; }
    // The last one set, null when the next submission waits on none.
    VkSemaphore GetAcquireSemaphore() const
    {
        return m_AcquireSemaphoreCount != 0 ? m_AcquireSemaphores[m_AcquireSemaphoreCount - 1] : VK_NULL_HANDLE;
    }
    uint32_t GetAcquireSemaphoreCount() const { return m_AcquireSemaphoreCount; }
    VkSemaphore GetRenderFinishedSemaphore() const { return m_RenderFinishedSemaphore; }
    VKCommandRecorder* GetCurrentCommandBuffer() const { return m_CurrentCommandBuffer; }
    size_t GetSubmitListSize() const { return m_SubmitList.size(); }
    size_t GetPendingBarrierCount() const { return m_PendingBarriers.size(); }
    size_t GetPendingSecondaryCount() const { return m_PendingSecondaries.size(); }
    bool HasPendingRenderPassBegin() const { return m_PendingRenderPassBegin != nullptr; }
    uint64_t GetLastFramebuffer() const { return m_LastFramebuffer; }

private:
    static void* SubmissionThreadMain(void* executor);
    void ProcessCommands();
    // Appends the command's payload to the stream (writer side, threaded mode).
    void WriteCommand(uint32_t code);
    void PublishCommand();

    bool SubmitNow(VkFence fence, VkSemaphore signalSemaphore);
    void SubmitCurrent(VkFence fence);
    void PresentNow(VKPresenter* presenter, uint32_t imageIndex, VkFence fence);
    void ReplayCommandBuffers(VKCommandRecorder* const* recorders, uint32_t count);
    void ReplayStream(VkCommandBuffer primary, const uint8_t* stream, size_t size);
    void FlushPendingBarriers(VkCommandBuffer commandBuffer);
    void FlushPendingSecondaries(VkCommandBuffer commandBuffer);
    static void WaitOn(Semaphore* semaphore);
    static void ReleaseSharedNow(VKSharedObject* object);
    static void DeleteObjectNow(VKResource* object);

    void* m_Device;
    const VKContext* m_Context;
    Mode m_Mode;
    VKFlushBatcher* m_FlushBatcher;
    StreamRingBuffer* m_Stream;
    Thread* m_Thread;
    Semaphore* m_CompletionSemaphore;

    void AddAcquireWait(VkSemaphore semaphore);

    // The submission side: only the submission thread (threaded) or the caller (immediate).
    uint32_t m_AcquiredImageIndex;
    // One acquisition per display between two submissions at most.
    static constexpr uint32_t kMaxAcquireWaits = 9;
    VkSemaphore m_AcquireSemaphores[kMaxAcquireWaits];
    uint32_t m_AcquireSemaphoreCount;
    VKCommandRecorder* m_CurrentCommandBuffer;
    VkSemaphore m_RenderFinishedSemaphore;
    dynamic_array<VkCommandBuffer> m_SubmitList;
    dynamic_array<VkCommandBuffer> m_PendingSecondaries;
    dynamic_array<BarrierBatch> m_PendingBarriers;
    VkRenderPassBeginInfo* m_PendingRenderPassBegin;
    uint64_t m_LastFramebuffer;
    // A lost device fails every submission from then on: the first loss is reported, the rest
    // would only flood the log. Submitting thread only.
    bool m_DeviceLossReported = false;
};
