// The buffer operations of the core device, answered by its VKDeviceBuffers: uploads go into the
// upload command buffer (outside any pass) and deletions wait for the submission being recorded.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDeviceBuffers.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Connects the device's buffer interface to one VKDeviceBuffers object. CreateBufferOperations
// fills a description with the device's managers and with plain functions that take the device as
// a void pointer, so the buffer code can ask for a recorder, a fence value or a flush without
// calling device methods itself. After that, the public calls forward to m_Buffers. Before
// creation and after DestroyBufferOperations they do nothing, or return null where a pointer is
// expected.
VulkanGfxDevice& Core(void* device)
{
    return *static_cast<VulkanGfxDevice*>(device);
}

VKCommandRecorder* CurrentRecorder(void* device)
{
    return Core(device).GetCurrentCommandBuffer();
}

VKCommandRecorder* UploadRecorder(void* device)
{
    return Core(device).GetUploadCommandBuffer();
}

void EnsureOutsidePass(void* device)
{
    Core(device).EnsureOutsideRenderPass();
}

uint64_t NextFenceValue(void* device)
{
    return Core(device).GetNextFenceValue();
}

void RegisterLiveBuffer(void* device, GfxBuffer* buffer)
{
    Core(device).RegisterBuffer(buffer);
}

void UnregisterLiveBuffer(void* device, GfxBuffer* buffer)
{
    Core(device).UnregisterBuffer(buffer);
}

void SubmitAndWaitIdle(void* device)
{
    Core(device).FinishRendering();
}
}

// The manager, executor and ring pointers are copied here, so they must hold their final values
// before this call; a pointer replaced later is not picked up until the operations are created
// again.
void VulkanGfxDevice::CreateBufferOperations()
{
    // Frees an earlier pair first, so a repeated call does not leak it.
    DestroyBufferOperations();
    m_BufferDevice = KAVRI_NEW(VKBufferDevice, kMemGfxDevice)();
    *m_BufferDevice = VKBufferDevice{this, m_TextureManager, SubmitAndWaitIdle};
    VKDeviceBuffersDevice device = {};
    // Core casts the callbacks' argument back to VulkanGfxDevice, so the pointer handed out here
    // has to be of that same type.
    device.device = this;
    device.isJobDevice = false;
    device.bufferManager = m_BufferManager;
    device.textureManager = m_TextureManager;
    device.executor = m_TaskExecutor;
    device.constantRing = m_ConstantUploadRing;
    // Passed by address, as are the statistics fields below, so the buffer code works on the
    // device's own members and sees later changes. The device must therefore outlive m_Buffers.
    device.releaseQueue = &m_ReleaseQueue;
    device.bufferDevice = m_BufferDevice;
    device.currentRecorder = CurrentRecorder;
    device.uploadRecorder = UploadRecorder;
    device.ensureOutsideRenderPass = EnsureOutsidePass;
    device.nextFenceValue = NextFenceValue;
    device.registerBuffer = RegisterLiveBuffer;
    device.unregisterBuffer = UnregisterLiveBuffer;
    device.statisticsEnabled = &m_StatisticsEnabled;
    device.uploadStats = &m_UploadStats;
    m_Buffers = KAVRI_NEW(VKDeviceBuffers, kMemGfxDevice)(device);
}

void VulkanGfxDevice::DestroyBufferOperations()
{
    // m_Buffers was given the m_BufferDevice pointer, so it goes first and never holds a pointer
    // to a deleted object.
    if (m_Buffers != nullptr)
        KAVRI_DELETE(m_Buffers, kMemGfxDevice);
    if (m_BufferDevice != nullptr)
        KAVRI_DELETE(m_BufferDevice, kMemGfxDevice);
    // Nulling both makes a second destroy harmless and turns the forwarding calls below into
    // no-ops.
    m_Buffers = nullptr;
    m_BufferDevice = nullptr;
}

GfxBuffer* VulkanGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    return m_Buffers != nullptr ? m_Buffers->CreateBuffer(desc, initialData) : nullptr;
}

void VulkanGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (m_Buffers != nullptr)
        m_Buffers->UpdateBuffer(buffer, data);
}

// A null result means there is nothing to write to, so callers must check it before filling the
// memory.
void* VulkanGfxDevice::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t)
{
    return m_Buffers != nullptr ? m_Buffers->BeginBufferWrite(buffer, offset) : nullptr;
}

void VulkanGfxDevice::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    if (m_Buffers != nullptr)
        m_Buffers->EndBufferWrite(buffer, bytesWritten);
}

void VulkanGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (m_Buffers != nullptr)
        m_Buffers->DeleteBuffer(buffer);
}

void VulkanGfxDevice::SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset)
{
    if (m_Buffers != nullptr)
        m_Buffers->SetComputeBufferData(buffer, data, size, offset);
}

void VulkanGfxDevice::GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset)
{
    if (m_Buffers != nullptr)
        m_Buffers->GetComputeBufferData(buffer, destination, size, offset);
}

void VulkanGfxDevice::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (m_Buffers != nullptr)
        m_Buffers->SetComputeBufferCounter(buffer, value);
}

void VulkanGfxDevice::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    if (m_Buffers != nullptr)
        m_Buffers->CopyComputeBufferCount(source, destination, destinationOffset);
}

void* VulkanGfxDevice::GetNativeBufferPointer(GfxBuffer* buffer)
{
    return m_Buffers != nullptr ? m_Buffers->GetNativeBufferPointer(buffer) : nullptr;
}
