// The task executor and the replay of recorded streams. In threaded mode the device's thread only
// writes commands; everything below SubmitNow runs on the submission thread.
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"

#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKFlushBatcher.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/StreamRingBuffer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <new>

// Carries submission work (semaphore waits, stream replay, queue submits, presents, object
// deletion) either straight away on the caller's thread or, in threaded mode, through a ring
// buffer that ProcessCommands drains in order. Each public call writes a code and its payload,
// publishes them, and the matching case runs the same helper that the direct path calls. Replay
// turns recorded streams into Vulkan calls on the current primary command buffer, holding
// barriers, render pass begins and secondaries in members until a later command forces them out.
// SubmitNow flushes held barriers and secondaries, then hands the gathered command buffers to the
// queue. A current recorder must be set before secondary streams are replayed.
static const char kExecutorSource[] = "Runtime/GfxDevice/vulkan/VKTaskExecutor.cpp";
// Recorder lists longer than this go as several commands, so one never outgrows the stream;
// the replay carries its state from one to the next, so the split changes nothing.
static constexpr uint32_t kMaxRecordersPerCommand = 1024;

// The stream, thread and completion semaphore exist in threaded mode only and stay null otherwise,
// so code that touches them tests the mode first. The thread is built here but runs only after
// Start.
VKTaskExecutor::VKTaskExecutor(void* device, const VKContext* context, Mode mode, VKFlushBatcher* flushBatcher)
    : m_Device(device), m_Context(context), m_Mode(mode), m_FlushBatcher(flushBatcher), m_Stream(nullptr), m_Thread(nullptr),
      m_CompletionSemaphore(nullptr), m_AcquiredImageIndex(0xFFFFFFFFu), m_AcquireSemaphores(), m_AcquireSemaphoreCount(0),
      m_CurrentCommandBuffer(nullptr), m_RenderFinishedSemaphore(VK_NULL_HANDLE), m_SubmitList(kMemGfxDevice),
      m_PendingSecondaries(kMemGfxDevice), m_PendingBarriers(kMemGfxDevice), m_PendingRenderPassBegin(nullptr), m_LastFramebuffer(0)
{
    if (m_Mode == kModeThreaded)
    {
        // The ring buffer is placed in memory allocated with its own alignment, which a default
        // allocation might not honour.
        m_Stream = new (KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(StreamRingBuffer), alignof(StreamRingBuffer))) StreamRingBuffer(kMemUtility);
        m_Stream->Create(StreamRingBuffer::kModeThreaded, kStreamSize);
        m_Thread = KAVRI_NEW(Thread, kMemGfxDevice)();
        m_Thread->SetName("Vulkan Submission Thread");
        m_CompletionSemaphore = KAVRI_NEW(Semaphore, kMemGfxDevice)();
    }
    // Created in both modes, because PresentNow signals it from a submission and passes it to the
    // presenter whichever thread it runs on.
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VK_CHECK_RESULT(vk.vkCreateSemaphore(m_Context->device, &info, nullptr, &m_RenderFinishedSemaphore), kExecutorSource);
}

// Writes no quit command itself. ProcessCommands leaves its loop only on kVKTaskQuit, so Stop
// belongs before destruction. The thread is waited for before the semaphore and stream go, since
// its loop uses both.
VKTaskExecutor::~VKTaskExecutor()
{
    if (m_Mode == kModeThreaded)
    {
        m_Thread->WaitForExit(true);
        KAVRI_DELETE(m_CompletionSemaphore, kMemGfxDevice);
        KAVRI_DELETE(m_Thread, kMemGfxDevice);
        KAVRI_DELETE(m_Stream, kMemGfxDevice);
    }
    if (m_RenderFinishedSemaphore != VK_NULL_HANDLE)
        vk.vkDestroySemaphore(m_Context->device, m_RenderFinishedSemaphore, nullptr);
}

void VKTaskExecutor::Start()
{
    // The running check makes a second Start harmless; in direct mode there is no thread to start.
    if (m_Mode == kModeThreaded && !m_Thread->IsRunning())
        m_Thread->Run(SubmissionThreadMain, this, 0, -1);
}

// Quit travels through the same stream as other commands, so work published earlier is still
// carried out before the thread ends. Does nothing in direct mode or when the thread is not
// running.
void VKTaskExecutor::Stop()
{
    if (m_Mode != kModeThreaded || !m_Thread->IsRunning())
        return;
    WriteCommand(kVKTaskQuit);
    PublishCommand();
    m_Thread->WaitForExit(true);
}

void* VKTaskExecutor::SubmissionThreadMain(void* executor)
{
    static_cast<VKTaskExecutor*>(executor)->ProcessCommands();
    return nullptr;
}

// Writer side --------------------------------------------------------------------------------

void VKTaskExecutor::WriteCommand(uint32_t code)
{
    // Writes the code word only. The caller adds the payload and then calls PublishCommand; types
    // and order must match the reads in ProcessCommands, because nothing in the stream describes
    // the payload.
    m_Stream->WriteValue<uint32_t>(code);
}

void VKTaskExecutor::PublishCommand()
{
    m_Stream->WritePublish();
}

// In threaded mode the submission thread blocks, not the caller, which returns after publishing.
// Only the pointer travels, so the semaphore must stay alive until the command has been handled.
void VKTaskExecutor::WaitOnSemaphore(Semaphore* semaphore)
{
    if (m_Mode != kModeThreaded)
    {
        WaitOn(semaphore);
        return;
    }
    WriteCommand(kVKTaskWaitOnSemaphore);
    m_Stream->WriteValue<Semaphore*>(semaphore);
    PublishCommand();
}

void VKTaskExecutor::SetAcquireSemaphore(uint32_t imageIndex, VkSemaphore semaphore)
{
    if (m_Mode != kModeThreaded)
    {
        m_AcquiredImageIndex = imageIndex;
        AddAcquireWait(semaphore);
        return;
    }
    WriteCommand(kVKTaskSetAcquireSemaphore);
    m_Stream->WriteValue<uint32_t>(imageIndex);
    // Handles travel as 64-bit values, so the payload has the same width whether the platform
    // defines Vulkan handles as pointers or as integers.
    m_Stream->WriteValue<uint64_t>(HandleToU64(semaphore));
    PublishCommand();
}

// Gathers waits until the next SubmitNow, which consumes them all and sets the count back to zero.
// A null semaphore adds no wait.
void VKTaskExecutor::AddAcquireWait(VkSemaphore semaphore)
{
    if (semaphore == VK_NULL_HANDLE)
        return;
    if (m_AcquireSemaphoreCount == kMaxAcquireWaits)
    {
        // More acquisitions than displays before one submission: the oldest wait stays, this one
        // cannot be waited on.
        ErrorString("Vulkan: too many swap-chain acquisitions before a submission");
        return;
    }
    m_AcquireSemaphores[m_AcquireSemaphoreCount++] = semaphore;
}

// Takes effect in stream order: commands published before it still see the earlier recorder, and
// later ones see this one.
void VKTaskExecutor::SetCurrentCommandBuffer(VKCommandRecorder* recorder)
{
    if (m_Mode != kModeThreaded)
    {
        m_CurrentCommandBuffer = recorder;
        return;
    }
    WriteCommand(kVKTaskSetCurrentCommandBuffer);
    m_Stream->WriteValue<VKCommandRecorder*>(recorder);
    PublishCommand();
}

void VKTaskExecutor::ClearCurrentCommandBuffer()
{
    if (m_Mode != kModeThreaded)
    {
        m_CurrentCommandBuffer = nullptr;
        return;
    }
    WriteCommand(kVKTaskClearCurrentCommandBuffer);
    PublishCommand();
}

// The fence may be null. In threaded mode the return only means the request is queued; the fence
// or Sync tells when it has been dealt with.
void VKTaskExecutor::Submit(VkFence fence)
{
    if (m_Mode != kModeThreaded)
    {
        SubmitCurrent(fence);
        return;
    }
    WriteCommand(kVKTaskSubmit);
    m_Stream->WriteValue<uint64_t>(HandleToU64(fence));
    PublishCommand();
}

void VKTaskExecutor::ExecuteCommandBuffers(VKCommandRecorder* const* recorders, uint32_t count)
{
    if (m_Mode != kModeThreaded)
    {
        ReplayCommandBuffers(recorders, count);
        return;
    }
    // The loop body runs at least once, so an empty list still sends one command with a zero
    // count, which the reader skips. A list of 2500 goes out as parts of 1024, 1024 and 452.
    do
    {
        const uint32_t part = count < kMaxRecordersPerCommand ? count : kMaxRecordersPerCommand;
        WriteCommand(kVKTaskExecuteCommandBuffers);
        m_Stream->WriteValue<uint32_t>(part);
        if (part != 0)
        {
            const uint32_t bytes = part * static_cast<uint32_t>(sizeof(VKCommandRecorder*));
            // The pointers are copied into the stream, so the caller's array may go once this
            // returns. The recorders themselves are not copied and must live until the replay has
            // used them. Reader and writer pass the same size and alignment, which keeps them at
            // the same position.
            if (void* list = m_Stream->WriteReserve(bytes, alignof(VKCommandRecorder*)))
                std::memcpy(list, recorders, bytes);
        }
        PublishCommand();
        recorders += part;
        count -= part;
    } while (count != 0);
}

// Queuing the release keeps the caller's reference until the commands published before it have
// run, so none of them loses the object early.
void VKTaskExecutor::ReleaseShared(VKSharedObject* object)
{
    if (m_Mode != kModeThreaded)
    {
        ReleaseSharedNow(object);
        return;
    }
    WriteCommand(kVKTaskReleaseShared);
    m_Stream->WriteValue<VKSharedObject*>(object);
    PublishCommand();
}

// The deletion takes its place behind earlier commands that may still use the object. After this
// call the caller no longer owns it.
void VKTaskExecutor::DeleteObject(VKResource* object)
{
    if (m_Mode != kModeThreaded)
    {
        DeleteObjectNow(object);
        return;
    }
    WriteCommand(kVKTaskDeleteObject);
    m_Stream->WriteValue<VKResource*>(object);
    PublishCommand();
}

void VKTaskExecutor::Present(VKPresenter* presenter, uint32_t imageIndex, VkFence fence)
{
    if (m_Mode != kModeThreaded)
    {
        PresentNow(presenter, imageIndex, fence);
        return;
    }
    WriteCommand(kVKTaskPresent);
    m_Stream->WriteValue<VKPresenter*>(presenter);
    m_Stream->WriteValue<uint32_t>(imageIndex);
    m_Stream->WriteValue<uint64_t>(HandleToU64(fence));
    PublishCommand();
}

// The stream is handled in order, so by the time the signal arrives all commands published earlier
// have been carried out. That covers the CPU side only; the GPU may still be working. Since the
// semaphore is rebuilt in place, only one thread may be in here at a time.
void VKTaskExecutor::Sync()
{
    if (m_Mode != kModeThreaded || !m_Thread->IsRunning())
        return;
    // A fresh count of zero: a post left over from an earlier wait can never end this one early.
    m_CompletionSemaphore->~Semaphore();
    new (m_CompletionSemaphore) Semaphore();
    WriteCommand(kVKTaskSync);
    PublishCommand();
    m_CompletionSemaphore->WaitForSignal();
}

// Submission side ----------------------------------------------------------------------------

void VKTaskExecutor::ProcessCommands()
{
    StreamRingBuffer& stream = *m_Stream;
    for (;;)
    {
        const uint32_t code = stream.ReadValue<uint32_t>();
        switch (code)
        {
            case kVKTaskWaitOnSemaphore:
            {
                Semaphore* semaphore = stream.ReadValue<Semaphore*>();
                // Space is released before the wait, so a long block here does not keep these
                // bytes from the writer. The same order is used wherever the payload has already
                // been copied into locals.
                stream.ReadRelease();
                WaitOn(semaphore);
                break;
            }
            case kVKTaskSetAcquireSemaphore:
            {
                // The two reads stand in separate statements because their order must follow the
                // writes: image index first, then the semaphore.
                m_AcquiredImageIndex = stream.ReadValue<uint32_t>();
                AddAcquireWait(U64ToHandle<VkSemaphore>(stream.ReadValue<uint64_t>()));
                stream.ReadRelease();
                break;
            }
            case kVKTaskSetCurrentCommandBuffer:
                m_CurrentCommandBuffer = stream.ReadValue<VKCommandRecorder*>();
                stream.ReadRelease();
                break;
            case kVKTaskClearCurrentCommandBuffer:
                stream.ReadRelease();
                m_CurrentCommandBuffer = nullptr;
                break;
            case kVKTaskSubmit:
            {
                const VkFence fence = U64ToHandle<VkFence>(stream.ReadValue<uint64_t>());
                stream.ReadRelease();
                SubmitCurrent(fence);
                break;
            }
            case kVKTaskExecuteCommandBuffers:
            {
                const uint32_t count = stream.ReadValue<uint32_t>();
                VKCommandRecorder* const* recorders = nullptr;
                // The count is tested first because the writer reserves no list space for zero;
                // acquiring here would put the reader out of step.
                if (count != 0)
                    recorders = static_cast<VKCommandRecorder* const*>(
                        stream.ReadAcquire(count * static_cast<uint32_t>(sizeof(VKCommandRecorder*)), alignof(VKCommandRecorder*)));
                if (recorders != nullptr)
                    ReplayCommandBuffers(recorders, count);
                // The list is read in place: its space goes back to the writer only now.
                stream.ReadRelease();
                break;
            }
            case kVKTaskReleaseShared:
            {
                VKSharedObject* object = stream.ReadValue<VKSharedObject*>();
                stream.ReadRelease();
                ReleaseSharedNow(object);
                break;
            }
            case kVKTaskDeleteObject:
            {
                VKResource* object = stream.ReadValue<VKResource*>();
                stream.ReadRelease();
                DeleteObjectNow(object);
                break;
            }
            case kVKTaskPresent:
            {
                VKPresenter* presenter = stream.ReadValue<VKPresenter*>();
                const uint32_t imageIndex = stream.ReadValue<uint32_t>();
                const VkFence fence = U64ToHandle<VkFence>(stream.ReadValue<uint64_t>());
                stream.ReadRelease();
                PresentNow(presenter, imageIndex, fence);
                break;
            }
            case kVKTaskSync:
                stream.ReadRelease();
                // Reached only after the commands ahead of it have returned, which is what Sync
                // relies on.
                m_CompletionSemaphore->Signal();
                break;
            case kVKTaskQuit:
                stream.ReadRelease();
                return;
            default:
                // Codes 9 and 10 carry no payload; unknown codes consume their word only.
                stream.ReadRelease();
                break;
        }
    }
}

void VKTaskExecutor::WaitOn(Semaphore* semaphore)
{
    // The wrapper repeats interrupted waits and reports other failures.
    if (semaphore != nullptr)
        semaphore->WaitForSignal();
}

// DropRef decides whether this was the last reference; only then is the object deleted. The label
// is read out first because it lives in the object being destroyed.
void VKTaskExecutor::ReleaseSharedNow(VKSharedObject* object)
{
    if (object == nullptr || !object->DropRef())
        return;
    const MemLabel label = object->GetLabel();
    KAVRI_DELETE(object, label);
}

void VKTaskExecutor::DeleteObjectNow(VKResource* object)
{
    KAVRI_DELETE(object, kMemGfxDevice);
}

// Submits without a semaphore to signal; PresentNow is the path that asks for one. A missing
// recorder, or one without a command buffer, adds nothing, but the submission still happens so
// that the fence gets its signal.
void VKTaskExecutor::SubmitCurrent(VkFence fence)
{
    if (m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer->GetCommandBuffer() != nullptr)
        m_SubmitList.push_back(m_CurrentCommandBuffer->End());
    SubmitNow(fence, VK_NULL_HANDLE);
}

// The submission signals the semaphore that the presenter is then given, so it has to come first.
// The result is not needed here: when the work is rejected, SubmitNow tries again with an empty
// submission that carries the same semaphore. A null presenter leaves just the submission.
void VKTaskExecutor::PresentNow(VKPresenter* presenter, uint32_t imageIndex, VkFence fence)
{
    SubmitNow(fence, m_RenderFinishedSemaphore);
    if (presenter != nullptr)
        presenter->Present(m_RenderFinishedSemaphore, imageIndex);
}

// Closes the current recording, submits everything in m_SubmitList as one batch and resets the
// per-submission state. Returns true only if the first attempt was accepted; an empty retry that
// works still returns false, because the recorded commands were dropped.
bool VKTaskExecutor::SubmitNow(VkFence fence, VkSemaphore signalSemaphore)
{
    VKCommandRecorder* current = m_CurrentCommandBuffer;
    // Barriers and secondaries left over from replay would miss this submission if they were not
    // recorded now. With no current recorder they stay held for a later one.
    if (current != nullptr && (m_PendingSecondaries.size() != 0 || m_PendingBarriers.size() != 0))
    {
        // Leftovers need a command buffer to go into, so a primary one is begun if the recorder
        // has none.
        if (current->GetCommandBuffer() == nullptr)
            current->Begin(kVKRecordPrimary, 0, 0, 0);
        // Barriers first, so that they take effect ahead of the secondaries recorded next.
        FlushPendingBarriers(current->GetCommandBuffer());
        FlushPendingSecondaries(current->GetCommandBuffer());
    }
    // The current buffer goes in last, after the primaries that replay has already put on the
    // list.
    if (current != nullptr && current->GetCommandBuffer() != nullptr)
        m_SubmitList.push_back(current->End());
    // Runs after recording has ended and before the queue receives the work. The batcher is
    // optional.
    if (m_FlushBatcher != nullptr)
        m_FlushBatcher->Flush();

    // Vulkan wants one stage mask per wait semaphore. Waiting at colour output lets earlier
    // stages, such as vertex work, start before the acquired image is ready.
    VkPipelineStageFlags waitStages[kMaxAcquireWaits];
    for (uint32_t i = 0; i < m_AcquireSemaphoreCount; ++i)
        waitStages[i] = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    if (m_AcquireSemaphoreCount != 0)
    {
        submit.waitSemaphoreCount = m_AcquireSemaphoreCount;
        submit.pWaitSemaphores = m_AcquireSemaphores;
        submit.pWaitDstStageMask = waitStages;
    }
    submit.commandBufferCount = static_cast<uint32_t>(m_SubmitList.size());
    // An empty list is still submitted: with zero command buffers the semaphores and the fence
    // keep their effect.
    submit.pCommandBuffers = m_SubmitList.size() != 0 ? m_SubmitList.data() : nullptr;
    if (signalSemaphore != VK_NULL_HANDLE)
    {
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &signalSemaphore;
    }
    const VkQueue queue = m_Context->graphicsQueue;
    VkResult result = vk.vkQueueSubmit(queue, 1, &submit, fence);
    const bool submitted = result == VK_SUCCESS;
    if (!submitted)
    {
        const bool lost = result == VK_ERROR_DEVICE_LOST;
        // Device loss is reported once and then stays quiet, since each later submission would
        // fail the same way. Other errors are reported every time.
        const bool report = !lost || !m_DeviceLossReported;
        m_DeviceLossReported = m_DeviceLossReported || lost;
        if (report)
            CheckVulkanResult(result, kExecutorSource, 800);
        // The work is dropped, but the fence, the semaphores and the acquire wait still have to
        // take their turn: whoever waits on them later would otherwise wait forever.
        submit.commandBufferCount = 0;
        submit.pCommandBuffers = nullptr;
        result = vk.vkQueueSubmit(queue, 1, &submit, fence);
        // Waits with a time limit to learn whether the empty submission really signals the fence.
        // Without a fence there is nothing to wait on, and the result of the submit stands.
        if (result == VK_SUCCESS && fence != VK_NULL_HANDLE)
            result = vk.vkWaitForFences(m_Context->device, 1, &fence, VK_TRUE, kFailedSubmitFenceTimeout);
        // Stays silent only for a device loss that was already reported earlier.
        if (result != VK_SUCCESS && (report || result != VK_ERROR_DEVICE_LOST))
            ErrorString(Format("Vulkan submission failed and its fence did not signal (%s)", VkResultToString(result)).c_str());
    }
    // Cleared on success and failure alike. A binary semaphore's signal is used up by one wait, so
    // these must not be handed to a second submission.
    m_AcquireSemaphoreCount = 0;
    m_SubmitList.resize_uninitialized(0);
    // Zero matches no real framebuffer, so the first render pass replayed after a submission takes
    // its first handle rather than its second.
    m_LastFramebuffer = 0;
    return submitted;
}

// Issues one call per batch in recorded order. The batches point into recorder streams, so those
// streams must stay unchanged until this has run. An empty list records nothing.
void VKTaskExecutor::FlushPendingBarriers(VkCommandBuffer commandBuffer)
{
    for (const BarrierBatch& batch : m_PendingBarriers)
        vk.vkCmdPipelineBarrier(commandBuffer, batch.srcStageMask, batch.dstStageMask, 0, 0, nullptr, batch.bufferBarrierCount,
            batch.bufferBarriers, batch.imageBarrierCount, batch.imageBarriers);
    m_PendingBarriers.resize_uninitialized(0);
}

void VKTaskExecutor::FlushPendingSecondaries(VkCommandBuffer commandBuffer)
{
    // vkCmdExecuteCommands requires at least one command buffer, so an empty list must not reach
    // it.
    if (m_PendingSecondaries.size() == 0)
        return;
    vk.vkCmdExecuteCommands(commandBuffer, static_cast<uint32_t>(m_PendingSecondaries.size()), m_PendingSecondaries.data());
    m_PendingSecondaries.resize_uninitialized(0);
}

// Replay --------------------------------------------------------------------------------------

namespace
{
// Reads a recorder's stream with the recorder's own alignment rules: u32 and structures at the
// next multiple of 4, u64 at the next multiple of 8, pointers at their own width.
class StreamReader
{
public:
    // Keeps a pointer to the data without copying it, so the stream must outlive the reader and
    // whatever Bytes returns.
    StreamReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size), m_Position(0) {}

    bool AtEnd() const { return m_Position >= m_Size; }
    // Failure is sticky: once a read runs past the end, later ones fail too and give zero or null.
    // Callers can therefore read a whole record and check once.
    bool Failed() const { return m_Failed; }
    uint32_t U32() { return Value<uint32_t>(4); }
    uint64_t U64() { return Value<uint64_t>(8); }
    void* Pointer() { return Value<void*>(sizeof(void*)); }
    // In place; null (and the reader failed) when the stream ends first.
    const uint8_t* Bytes(size_t size)
    {
        // Works like Value but hands out a pointer into the stream. With size zero it still
        // returns a non-null pointer while the aligned position lies within the stream, so null
        // means failure, not an empty array.
        const size_t at = Align(4);
        if (m_Failed || at + size > m_Size)
        {
            m_Failed = true;
            return nullptr;
        }
        m_Position = at + size;
        return m_Data + at;
    }

private:
    // Rounds up to a multiple of the alignment, which must be a power of two. Position 5 with
    // alignment 4 gives (5 + 3) & ~3 = 8. Offsets count from the start of the stream, not from a
    // memory address.
    size_t Align(size_t alignment) const { return (m_Position + alignment - 1) & ~(alignment - 1); }
    template <typename T>
    T Value(size_t alignment)
    {
        const size_t at = Align(alignment);
        T value = T();
        // A read that does not fit leaves the position alone and returns a zero value. For a u64
        // at position 4, the aligned offset is 8, so the stream must hold at least 16 bytes.
        if (m_Failed || at + sizeof(T) > m_Size)
        {
            m_Failed = true;
            return value;
        }
        // Copying bytes avoids a typed load from an address that may not be aligned for T.
        std::memcpy(&value, m_Data + at, sizeof(T));
        m_Position = at + sizeof(T);
        return value;
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position;
    bool m_Failed = false;
};
}

// The first recorder's kind decides for the whole list, so primaries and secondaries must not be
// mixed. Primaries are put on m_SubmitList as finished buffers; the others are replayed into the
// current primary.
void VKTaskExecutor::ReplayCommandBuffers(VKCommandRecorder* const* recorders, uint32_t count)
{
    if (count == 0)
        return;
    if (recorders[0]->GetKind() == kVKRecordPrimary)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            VKCommandRecorder* recorder = recorders[i];
            // A recorder that still has a command buffer is ended before its stream is read.
            if (recorder->GetCommandBuffer() != nullptr)
                recorder->End();
            StreamReader reader(recorder->GetStreamData(), recorder->GetStreamSize());
            while (!reader.AtEnd())
            {
                // A primary's stream is expected to hold only command buffer handles; any other
                // code ends the reading of that recorder, and the next one follows.
                if (reader.U32() != kVKStreamExecuteCommandBuffer)
                    break;
                VkCommandBuffer handle = static_cast<VkCommandBuffer>(reader.Pointer());
                if (reader.Failed())
                    break;
                m_SubmitList.push_back(handle);
            }
        }
        return;
    }

    // The recorder must have been set beforehand, because it is used here without a null test.
    VKCommandRecorder* current = m_CurrentCommandBuffer;
    if (current->GetCommandBuffer() == nullptr)
        current->Begin(kVKRecordPrimary, 0, 0, 0);
    const VkCommandBuffer primary = current->GetCommandBuffer();
    for (uint32_t i = 0; i < count; ++i)
        if (recorders[i]->GetStreamSize() != 0)
            ReplayStream(primary, recorders[i]->GetStreamData(), recorders[i]->GetStreamSize());
}

// Held barriers, secondaries and the render pass begin live in members, so a pass begun in one
// stream can be ended in the next. Each record is read completely before anything is recorded from
// it, so a cut-off record leaves no half-made Vulkan call.
void VKTaskExecutor::ReplayStream(VkCommandBuffer primary, const uint8_t* stream, size_t size)
{
    StreamReader in(stream, size);
    while (!in.AtEnd())
    {
        const uint32_t code = in.U32();
        // Records carry no length, so an unknown code cannot be skipped and ends the stream. The
        // failure test is needed as well, because a failed read returns 0, which passes the range
        // test.
        if (in.Failed() || code > kVKStreamCopyQueryResults)
            return;
        switch (code)
        {
            case kVKStreamExecuteCommandBuffer:
            {
                VkCommandBuffer secondary = static_cast<VkCommandBuffer>(in.Pointer());
                if (in.Failed())
                    return;
                // If a render pass is held back, its begin has not been recorded yet, so these
                // barriers land in front of the pass rather than inside it.
                FlushPendingBarriers(primary);
                // Secondaries of a held pass wait until its begin is recorded. Without a held
                // pass, including after a NextSubpass has begun it, they are executed at once.
                if (m_PendingRenderPassBegin != nullptr)
                    m_PendingSecondaries.push_back(secondary);
                else
                    vk.vkCmdExecuteCommands(primary, 1, &secondary);
                break;
            }
            case kVKStreamBeginRenderPass:
            {
                // The constness is removed because the begin structure is patched inside the
                // stream: its clear value pointer below, and its render pass when the pass ends.
                uint8_t* begin = const_cast<uint8_t*>(in.Bytes(sizeof(VkRenderPassBeginInfo)));
                if (begin == nullptr)
                    return;
                VkRenderPassBeginInfo* info = reinterpret_cast<VkRenderPassBeginInfo*>(begin);
                const uint8_t* clears = in.Bytes(sizeof(VkClearValue) * info->clearValueCount);
                if (clears == nullptr)
                    return;
                FlushPendingBarriers(primary);
                // The structure is followed by its clear values, so the pointer is set to where
                // they now lie. Two clears take 2 * 16 = 32 bytes after the structure.
                info->pClearValues = info->clearValueCount != 0 ? reinterpret_cast<const VkClearValue*>(clears) : nullptr;
                // Nothing is recorded yet. Holding the begin lets later barriers go ahead of it
                // and leaves the choice of render pass open until the end record. The pointer
                // refers to the stream, which must stay in place until then.
                m_PendingRenderPassBegin = info;
                break;
            }
            case kVKStreamEndRenderPass:
            case kVKStreamNextSubpass:
            {
                uint64_t first = 0;
                uint64_t second = 0;
                // Only the end record carries the two render pass handles; a NextSubpass record is
                // just its code.
                if (code == kVKStreamEndRenderPass)
                {
                    first = in.U64();
                    second = in.U64();
                    if (in.Failed())
                        return;
                }
                FlushPendingBarriers(primary);
                if (m_PendingRenderPassBegin != nullptr)
                {
                    VkRenderPassBeginInfo* pending = m_PendingRenderPassBegin;
                    // Picks the second handle when the previous pass used the same framebuffer,
                    // otherwise the first. For passes on framebuffers A, A, B the choice is first,
                    // second, first. If either handle is zero, or the pass is begun by
                    // NextSubpass, the recorded render pass stays.
                    if (code == kVKStreamEndRenderPass && first != 0 && second != 0)
                        pending->renderPass =
                            U64ToHandle<VkRenderPass>(HandleToU64(pending->framebuffer) == m_LastFramebuffer ? second : first);
                    m_LastFramebuffer = HandleToU64(pending->framebuffer);
                    // The contents flag says that the subpass is filled from secondary command
                    // buffers, which is how the held ones are executed just below.
                    vk.vkCmdBeginRenderPass(primary, pending, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
                    m_PendingRenderPassBegin = nullptr;
                }
                else
                {
                    // The pass was already begun by an earlier NextSubpass. Forgetting the
                    // framebuffer makes the next pass take its first handle, even on the same
                    // target.
                    m_LastFramebuffer = 0;
                }
                // The held secondaries belong to the subpass being closed, so they go after the
                // begin and before the end or next call.
                FlushPendingSecondaries(primary);
                if (code == kVKStreamEndRenderPass)
                    vk.vkCmdEndRenderPass(primary);
                else
                    vk.vkCmdNextSubpass(primary, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
                break;
            }
            case kVKStreamImageBarriers:
            case kVKStreamBufferBarriers:
            {
                BarrierBatch batch = {};
                batch.srcStageMask = in.U32();
                batch.dstStageMask = in.U32();
                const uint32_t barrierCount = in.U32();
                const size_t each = code == kVKStreamImageBarriers ? sizeof(VkImageMemoryBarrier) : sizeof(VkBufferMemoryBarrier);
                // Bytes scales with the barrier type, so the code has to be known before the array
                // can be stepped over.
                const uint8_t* barriers = in.Bytes(each * barrierCount);
                if (in.Failed())
                    return;
                if (code == kVKStreamImageBarriers)
                {
                    batch.imageBarrierCount = barrierCount;
                    batch.imageBarriers = reinterpret_cast<const VkImageMemoryBarrier*>(barriers);
                }
                else
                {
                    batch.bufferBarrierCount = barrierCount;
                    batch.bufferBarriers = reinterpret_cast<const VkBufferMemoryBarrier*>(barriers);
                }
                // Barriers are only collected here; the next command that flushes, or SubmitNow,
                // records them. The batch points into the stream instead of copying the array.
                m_PendingBarriers.push_back(batch);
                break;
            }
            case kVKStreamClearDepthStencilImage:
            case kVKStreamClearColorImage:
            {
                const uint64_t image = in.U64();
                const VkImageLayout layout = static_cast<VkImageLayout>(in.U32());
                const bool depth = code == kVKStreamClearDepthStencilImage;
                // The clear value's size depends on the code: 8 bytes for depth and stencil, 16
                // for colour. The range count follows it, so a wrong size would misread the rest
                // of the record.
                const uint8_t* value = in.Bytes(depth ? sizeof(VkClearDepthStencilValue) : sizeof(VkClearColorValue));
                const uint32_t rangeCount = in.U32();
                const VkImageSubresourceRange* ranges =
                    reinterpret_cast<const VkImageSubresourceRange*>(in.Bytes(sizeof(VkImageSubresourceRange) * rangeCount));
                if (in.Failed())
                    return;
                FlushPendingBarriers(primary);
                if (depth)
                    vk.vkCmdClearDepthStencilImage(primary, U64ToHandle<VkImage>(image), layout,
                        reinterpret_cast<const VkClearDepthStencilValue*>(value), rangeCount, ranges);
                else
                    vk.vkCmdClearColorImage(primary, U64ToHandle<VkImage>(image), layout, reinterpret_cast<const VkClearColorValue*>(value),
                        rangeCount, ranges);
                break;
            }
            case kVKStreamCopyBuffer:
            {
                const uint64_t source = in.U64();
                const uint64_t destination = in.U64();
                // For a record starting at offset 0, the code is at 0, the buffers at 8 and 16,
                // the count at 24 and the regions from 28 on.
                const uint32_t regionCount = in.U32();
                const VkBufferCopy* regions = reinterpret_cast<const VkBufferCopy*>(in.Bytes(sizeof(VkBufferCopy) * regionCount));
                if (in.Failed())
                    return;
                FlushPendingBarriers(primary);
                vk.vkCmdCopyBuffer(primary, U64ToHandle<VkBuffer>(source), U64ToHandle<VkBuffer>(destination), regionCount, regions);
                break;
            }
            case kVKStreamCopyImage:
            case kVKStreamBlitImage:
            case kVKStreamResolveImage:
            {
                // The mixed widths leave padding: with the code at 0, the source is at 8, its
                // layout at 16, the destination at 24 (not 20), its layout at 32, the count at 36
                // and the regions at 40.
                const uint64_t source = in.U64();
                const VkImageLayout sourceLayout = static_cast<VkImageLayout>(in.U32());
                const uint64_t destination = in.U64();
                const VkImageLayout destinationLayout = static_cast<VkImageLayout>(in.U32());
                const uint32_t regionCount = in.U32();
                const size_t each = code == kVKStreamCopyImage ? sizeof(VkImageCopy)
                    : code == kVKStreamBlitImage               ? sizeof(VkImageBlit)
                                                               : sizeof(VkImageResolve);
                const uint8_t* regions = in.Bytes(each * regionCount);
                // Only a blit record has a filter word, stored after the regions. Reading it for a
                // copy or resolve would swallow the next record's code.
                const VkFilter filter = code == kVKStreamBlitImage ? static_cast<VkFilter>(in.U32()) : VK_FILTER_NEAREST;
                if (in.Failed())
                    return;
                FlushPendingBarriers(primary);
                const VkImage from = U64ToHandle<VkImage>(source);
                const VkImage to = U64ToHandle<VkImage>(destination);
                if (code == kVKStreamCopyImage)
                    vk.vkCmdCopyImage(primary, from, sourceLayout, to, destinationLayout, regionCount,
                        reinterpret_cast<const VkImageCopy*>(regions));
                else if (code == kVKStreamBlitImage)
                    vk.vkCmdBlitImage(primary, from, sourceLayout, to, destinationLayout, regionCount,
                        reinterpret_cast<const VkImageBlit*>(regions), filter);
                else
                    vk.vkCmdResolveImage(primary, from, sourceLayout, to, destinationLayout, regionCount,
                        reinterpret_cast<const VkImageResolve*>(regions));
                break;
            }
            case kVKStreamCopyBufferToImage:
            {
                const uint64_t buffer = in.U64();
                const uint64_t image = in.U64();
                // The layout follows the image handle, so the field order here differs from the
                // opposite copy below, which starts with the image.
                const VkImageLayout layout = static_cast<VkImageLayout>(in.U32());
                const uint32_t regionCount = in.U32();
                const VkBufferImageCopy* regions =
                    reinterpret_cast<const VkBufferImageCopy*>(in.Bytes(sizeof(VkBufferImageCopy) * regionCount));
                if (in.Failed())
                    return;
                FlushPendingBarriers(primary);
                vk.vkCmdCopyBufferToImage(primary, U64ToHandle<VkBuffer>(buffer), U64ToHandle<VkImage>(image), layout, regionCount, regions);
                break;
            }
            case kVKStreamCopyImageToBuffer:
            {
                const uint64_t image = in.U64();
                const VkImageLayout layout = static_cast<VkImageLayout>(in.U32());
                const uint64_t buffer = in.U64();
                const uint32_t regionCount = in.U32();
                const VkBufferImageCopy* regions =
                    reinterpret_cast<const VkBufferImageCopy*>(in.Bytes(sizeof(VkBufferImageCopy) * regionCount));
                if (in.Failed())
                    return;
                FlushPendingBarriers(primary);
                vk.vkCmdCopyImageToBuffer(primary, U64ToHandle<VkImage>(image), layout, U64ToHandle<VkBuffer>(buffer), regionCount, regions);
                break;
            }
            case kVKStreamReserved14:
                // Nothing is recorded for this code, but its payload must be stepped over so that
                // the next read finds a code.
                if (in.Bytes(sizeof(VKReserved14Record)) == nullptr)
                    return;
                break;
            case kVKStreamReserved15:
                break;
            case kVKStreamWriteTimestamp:
            {
                const VkPipelineStageFlagBits stage = static_cast<VkPipelineStageFlagBits>(in.U32());
                const uint64_t pool = in.U64();
                const uint32_t query = in.U32();
                if (in.Failed())
                    return;
                // Held barriers and a held render pass begin are not flushed here, so the
                // timestamp is recorded ahead of them.
                vk.vkCmdWriteTimestamp(primary, stage, U64ToHandle<VkQueryPool>(pool), query);
                break;
            }
            case kVKStreamCopyQueryResults:
            {
                const VkQueryPool pool = U64ToHandle<VkQueryPool>(in.U64());
                const uint32_t queryCount = in.U32();
                const uint64_t buffer = in.U64();
                if (in.Failed())
                    return;
                // Results start at offset 0 with a stride of 16 bytes, so query 3 lands at byte
                // 48. The wait flag makes the copy hold until the results are available, so the
                // queries in range must have been written.
                vk.vkCmdCopyQueryPoolResults(primary, pool, 0, queryCount, U64ToHandle<VkBuffer>(buffer), 0, 16,
                    VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
                // Resets after the copy, since resetting first would discard the results. A query
                // has to be reset before it can be written again.
                vk.vkCmdResetQueryPool(primary, pool, 0, queryCount);
                break;
            }
        }
    }
}
