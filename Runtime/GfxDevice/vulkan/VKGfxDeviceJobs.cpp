// Native graphics jobs on the Vulkan device: the core device hands each job of a batch an idle
// job device prepared from the state current at the batch, and queues the batch's command buffers
// for the submission thread behind the batch's semaphore. Also the end of the frame's job work
// (the back buffer acquired, the frame's job fences waited for), the dynamic geometry's frames
// tagged with the submission being recorded, where frame-end work happens, and the refusals of
// another device's context (core device) and of buffer creation and deletion (job devices).
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKDraws.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargets.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
VulkanGfxDevice& Core(void* device)
{
    return *static_cast<VulkanGfxDevice*>(device);
}

void AcquireBackBuffer(void* device)
{
    Core(device).EnsureBackBufferAcquired();
}

void WaitForFrameJobFences(void* device)
{
    Core(device).GfxDevice::WaitForPendingJobs();
}

uint64_t CurrentFenceValue(void* device)
{
    return Core(device).GetNextFenceValue();
}

// The job device recording a graphics job on this thread, if any: the shared dynamic geometry
// draws into its command buffer rather than the core device's.
thread_local VulkanGfxDeviceBase* t_RecordingJobDevice = nullptr;

void DrawDynamicRangesWhereRecorded(void* core, const VKDrawStream* streams, uint32_t streamCount, const VKDrawStream& indices,
    uint32_t indexSize, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t)
{
    VulkanGfxDeviceBase* device = t_RecordingJobDevice != nullptr ? t_RecordingJobDevice : static_cast<VulkanGfxDeviceBase*>(core);
    device->DrawRanges(streams, streamCount, indices, indexSize, ranges, rangeCount, declaration);
}

// A job device: its dynamic geometry is the core device's, which it therefore never deletes (its
// vertex declarations come from the core's layout cache through the base).
class VulkanJobGfxDevice final : public VulkanGfxDeviceBase
{
public:
    VulkanJobGfxDevice(MemLabel label, VulkanGfxDevice& core) : VulkanGfxDeviceBase(label, core.GetContext()), m_Core(core) {}
    ~VulkanJobGfxDevice() override { m_DynamicGeometryBuffer = nullptr; }

    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override { return m_Core.GetDynamicGeometryBuffer(); }

private:
    VulkanGfxDevice& m_Core;
};

// What a command buffer handed to recording is: inside the pass it continues, outside one, or
// not begun (the next use begins it).
int32_t RecordingStateOf(const VKCommandRecorder* recorder)
{
    if (recorder == nullptr || recorder->GetKind() == kVKRecordNothingBegun)
        return kVKRecordingNoCommandBuffer;
    return recorder->GetKind() == kVKRecordSecondaryInPass ? kVKRecordingInsidePass : kVKRecordingOutsidePass;
}
}

// The batch's way into the core device.
struct VKCoreJobCallbacks
{
    static VKCommandRecorder* TakeCurrentCommandBuffer(void* self)
    {
        VulkanGfxDevice& core = Core(self);
        VKCommandRecorder* recorder = core.m_CurrentCommandBuffer;
        if (recorder != nullptr && recorder->GetKind() != kVKRecordNothingBegun)
            recorder->End();
        core.m_CurrentCommandBuffer = nullptr;
        core.m_RecordingState = kVKRecordingNoCommandBuffer;
        return recorder;
    }
    static VKCommandRecorder* AcquireSecondary(void* self) { return Core(self).AcquireSecondaryCommandBuffer(); }
    static void SaveSnapshot(void* self, RenderTargetSnapshot& snapshot)
    {
        if (Core(self).m_RenderTargetState != nullptr)
            Core(self).m_RenderTargetState->SaveSnapshot(snapshot);
    }
    static GfxDevice* BeginJobDevice(void* self, const VKGraphicsJobState& state)
    {
        VulkanGfxDeviceBase* device = Core(self).PopIdleJobDevice();
        if (device != nullptr)
            device->BeginGraphicsJob(state);
        return device;
    }
    static void EndJobDevice(void* self, GfxDevice* jobDevice, VKCommandRecorder*)
    {
        VulkanGfxDeviceBase* device = static_cast<VulkanGfxDeviceBase*>(jobDevice);
        device->EndGraphicsJob();
        Core(self).PushIdleJobDevice(device);
    }
    static void QueueBatch(void* self, Semaphore* semaphore, VKCommandRecorder* const* list, uint32_t count)
    {
        VKTaskExecutor& executor = *Core(self).m_TaskExecutor;
        executor.WaitOnSemaphore(semaphore);
        // Nothing recorded before the batch leaves a hole at the front of the list.
        dynamic_array<VKCommandRecorder*> recorders(kMemTempAlloc);
        recorders.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            if (list[i] != nullptr)
                recorders.push_back(list[i]);
        if (!recorders.empty())
            executor.ExecuteCommandBuffers(recorders.data(), uint32_t(recorders.size()));
    }
    static void AfterBatch(void* self, VKCommandRecorder* const* list, uint32_t count, VKCommandRecorder* fresh,
        const RenderTargetSnapshot& snapshot)
    {
        VulkanGfxDevice& core = Core(self);
        {
            Mutex::AutoLock lock(core.m_SecondaryPoolMutex);
            for (uint32_t i = 0; i < count; ++i)
                if (list[i] != nullptr)
                    core.m_InFlightSecondaryCommandBuffers.push_back({core.m_NextFenceValue, list[i]});
        }
        core.m_CurrentCommandBuffer = fresh;
        if (core.m_RenderTargetState != nullptr)
            core.m_RenderTargetState->RestoreSnapshot(snapshot, fresh);
        core.m_RecordingState = RecordingStateOf(fresh);
        core.InvalidateAppliedState();
    }
};

VulkanGfxDeviceBase* VulkanGfxDevice::CreateJobDevice()
{
    return KAVRI_NEW(VulkanJobGfxDevice, kMemGfxDevice)(kMemGfxDevice, *this);
}

DynamicGeometryBuffer* VulkanGfxDevice::CreateDynamicGeometryBuffer()
{
    const VKDynamicGeometryDevice device = {DrawDynamicRangesWhereRecorded, nullptr, this, 0, &m_DynamicGeometryStats};
    return KAVRI_NEW(VKDynamicGeometryBuffer, m_MemLabel)(m_VertexUploadRing, m_NextFenceValue, device);
}

void VulkanGfxDeviceBase::BeginGraphicsJob(const VKGraphicsJobState& state)
{
    m_CurrentCommandBuffer = state.commandBuffer;
    m_UploadCommandBuffer = state.uploadCommandBuffer;
    m_AcquiredImageIndex = state.acquiredImageIndex;
    m_NextFenceValue = state.nextFenceValue;
    // The shared dynamic geometry, tagged with the batch's submission when the batch was issued,
    // draws into this device's command buffer while the job runs on this thread.
    t_RecordingJobDevice = this;
    // The core device's context as the batch was issued: its matrices and built-in values.
    m_Builtins = state.context;
    m_Builtins.builtinsDirty = 1;
    if (state.snapshot != nullptr)
    {
        if (m_RenderTargets != nullptr)
            m_RenderTargets->ContinueDescription(state.snapshot->description);
        if (m_RenderTargetState != nullptr)
            m_RenderTargetState->RestoreSnapshot(*state.snapshot, m_CurrentCommandBuffer);
    }
    m_RecordingState = RecordingStateOf(m_CurrentCommandBuffer);
    // Nothing of an earlier job is bound in this command buffer; the pipelines are for this pass.
    InvalidateAppliedState();
    // The viewport and scissor are placed against the continued target's height.
    OnRenderTargetsChanged();
    SetViewport(state.viewport);
    if (state.scissorEnabled)
        SetScissorRect(state.scissor);
    else
        DisableScissor();
}

void VulkanGfxDeviceBase::EndGraphicsJob()
{
    if (m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer->GetKind() != kVKRecordNothingBegun)
        m_CurrentCommandBuffer->End();
    m_CurrentCommandBuffer = nullptr;
    m_UploadCommandBuffer = nullptr;
    m_RecordingState = kVKRecordingNoCommandBuffer;
    if (t_RecordingJobDevice == this)
        t_RecordingJobDevice = nullptr;
}

GfxBuffer* VulkanGfxDeviceBase::CreateBuffer(const GfxBufferDesc&, const void*, uint32_t)
{
    ErrorString("Can't create buffers from graphics jobs");
    return nullptr;
}

void VulkanGfxDeviceBase::DeleteBuffer(GfxBuffer*)
{
    ErrorString("Can't delete buffers from graphics jobs");
}

JobFence VulkanGfxDevice::ExecuteRenderJobs(int32_t count, GfxRenderJobFunction function, GfxRenderJob* const* jobs,
    GfxRenderJobData* userData, const JobFence& dependency)
{
    if (GetGfxThreadingMode() != kGfxThreadingModeNativeJobs || !m_UseSubmissionThread || m_JobSemaphores == nullptr)
        return GfxDevice::ExecuteRenderJobs(count, function, jobs, userData, dependency);
    if (count <= 0)
        return JobFence();
    // The jobs share the dynamic geometry: made here, on the owner thread, and tagged with the
    // submission the batch goes into, so its chunks outlive the batch on the GPU.
    static_cast<VKDynamicGeometryBuffer*>(GetDynamicGeometryBuffer())->SetFenceValue(m_NextFenceValue);
    // A pending pass begins now: the jobs continue it in their secondary command buffers.
    if (m_RenderTargetState != nullptr && m_RenderTargetState->IsPending())
        EnterDrawPass();
    VKGraphicsJobsDevice device = {};
    device.self = this;
    device.core = this;
    device.nextFenceValue = m_NextFenceValue;
    device.acquiredImageIndex = GetAcquiredImageIndex();
    device.uploadCommandBuffer = GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap ? GetUploadCommandBuffer() : nullptr;
    device.semaphores = m_JobSemaphores;
    device.viewport = GetViewport();
    device.scissor = GetScissorRect();
    device.scissorEnabled = IsScissorEnabled();
    device.takeCurrentCommandBuffer = VKCoreJobCallbacks::TakeCurrentCommandBuffer;
    device.acquireSecondaryCommandBuffer = VKCoreJobCallbacks::AcquireSecondary;
    device.saveSnapshot = VKCoreJobCallbacks::SaveSnapshot;
    device.beginJobDevice = VKCoreJobCallbacks::BeginJobDevice;
    device.endJobDevice = VKCoreJobCallbacks::EndJobDevice;
    device.queueBatch = VKCoreJobCallbacks::QueueBatch;
    device.afterBatch = VKCoreJobCallbacks::AfterBatch;
    return ExecuteVKGraphicsJobs(device, count, function, jobs, userData, dependency);
}

void VulkanGfxDevice::WaitForPendingJobs()
{
    VKEndFrameJobsDevice device = {};
    device.device = this;
    device.ensureBackBufferAcquired = AcquireBackBuffer;
    device.waitForFrameJobs = WaitForFrameJobFences;
    device.currentFenceValue = CurrentFenceValue;
    device.threadingMode = GetGfxThreadingMode();
    // The engine starts the dynamic geometry's next frame itself (NewDynamicGeometryFrame) once
    // the jobs are waited for; starting it here as well would skip a frame.
    device.dynamicGeometry = nullptr;
    VKEndFrameJobs(device);
}

void VulkanGfxDevice::NewDynamicGeometryFrame(int32_t frameIndex)
{
    // The new frame's chunks come from the vertex ring tagged with the submission now recorded,
    // so the ring hands their memory out again only once the GPU has passed it.
    if (m_DynamicGeometryBuffer != nullptr)
        static_cast<VKDynamicGeometryBuffer*>(m_DynamicGeometryBuffer)->SetFenceValue(m_NextFenceValue);
    GfxDevice::NewDynamicGeometryFrame(frameIndex);
}

bool VulkanGfxDevice::UpdateDynamicBuffersAfterRendering()
{
    return VKFrameEndAtPresent(false, GetGfxThreadingMode());
}

void VulkanGfxDevice::CopyContextDataFrom(const GfxDevice&)
{
    RefuseVKCoreDeviceContextCopy();
}
