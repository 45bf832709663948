/*
 * Routes engine buffer operations to VKBuffer, adding what the device supplies: a command
 * recorder, the constant ring and the fence value of the submission being recorded. Creation and
 * updates use the upload recorder or none, while compute operations first leave the render pass
 * and then use the current command buffer. Deletion happens at once or through a VKDeferredDelete
 * holder, whose destruction deletes the object. The only state is the table of pointers and
 * callbacks copied at construction, so what it points to must outlive this object.
 */
#include "Runtime/GfxDevice/vulkan/VKDeviceBuffers.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The cast is unchecked: a buffer passed to these operations must really be a VKBuffer, as those
// from CreateBuffer are.
VKBuffer* AsVK(GfxBuffer* buffer)
{
    return static_cast<VKBuffer*>(buffer);
}

// Has the signature VKDeferredDelete expects. The void pointer must have been made from a
// GfxBuffer pointer, because the cast back names exactly that type.
void DeleteEngineBuffer(void* object)
{
    KAVRI_DELETE(static_cast<GfxBuffer*>(object), kMemGfxDevice);
}
}

VKDeferredDelete::VKDeferredDelete(VKReleaseQueue* queue, void* object, void (*deleteObject)(void* object))
    : VKResource(queue), m_Object(object), m_DeleteObject(deleteObject)
{
}

VKDeferredDelete::~VKDeferredDelete()
{
    // The callback runs inside the destructor, so whatever destroys the holder decides when, and
    // on which thread, the object goes.
    if (m_Object != nullptr && m_DeleteObject != nullptr)
        m_DeleteObject(m_Object);
}

VKDeviceBuffers::VKDeviceBuffers(const VKDeviceBuffersDevice& device) : m_Device(device)
{
}

VKCommandRecorder* VKDeviceBuffers::RecorderForUploads() const
{
    // Without a separate device-local heap the buffers write through their mappings.
    if (!GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap)
        return nullptr;
    return m_Device.uploadRecorder(m_Device.device);
}

void VKDeviceBuffers::CountUpload(const GfxBuffer& buffer, uint64_t bytes)
{
    // The flag is read through its pointer on each call, so switching it takes effect at the next
    // upload.
    if (m_Device.statisticsEnabled == nullptr || !*m_Device.statisticsEnabled || m_Device.uploadStats == nullptr)
        return;
    const uint32_t target = buffer.GetDesc().target;
    if ((target & kVKBufferVertex) != 0)
    {
        ++m_Device.uploadStats->vertexUploads;
        m_Device.uploadStats->vertexBytes += bytes;
    }
    // Not an else branch: a buffer with both target bits counts in both groups, so 96 bytes add 96
    // to each byte total.
    if ((target & kVKBufferIndex) != 0)
    {
        ++m_Device.uploadStats->indexUploads;
        m_Device.uploadStats->indexBytes += bytes;
    }
}

GfxBuffer* VKDeviceBuffers::CreateBuffer(const GfxBufferDesc& desc, const void* initialData)
{
    if (m_Device.isJobDevice)
    {
        ErrorString("Can't create buffers from graphics jobs");
        return nullptr;
    }
    VKBuffer* buffer = KAVRI_NEW(VKBuffer, kMemGfxDevice)(m_Device.bufferDevice, m_Device.bufferManager, desc, initialData,
        RecorderForUploads(), m_Device.constantRing, NextFence());
    if (initialData != nullptr)
        CountUpload(*buffer, buffer->GetBufferSize());
    // Registered only once constructed; DeleteBuffer takes the buffer off the list again.
    if (m_Device.registerBuffer != nullptr)
        m_Device.registerBuffer(m_Device.device, buffer);
    return buffer;
}

void VKDeviceBuffers::UpdateBuffer(GfxBuffer* buffer, const void* data)
{
    // Job devices are ignored silently here, whereas creation and deletion log an error.
    if (m_Device.isJobDevice || buffer == nullptr)
        return;
    // The two zeros are size and offset; the statistics below count the whole buffer as uploaded.
    AsVK(buffer)->Update(data, RecorderForUploads(), m_Device.constantRing, NextFence(), 0, 0);
    if (data != nullptr)
        CountUpload(*buffer, buffer->GetBufferSize());
}

void* VKDeviceBuffers::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset)
{
    return buffer != nullptr ? AsVK(buffer)->BeginWrite(offset) : nullptr;
}

void VKDeviceBuffers::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    // The byte count goes only to the statistics; EndWrite is not told how much was written.
    AsVK(buffer)->EndWrite();
    CountUpload(*buffer, bytesWritten);
}

void VKDeviceBuffers::DeleteBuffer(GfxBuffer* buffer)
{
    if (m_Device.isJobDevice)
    {
        ErrorString("Can't delete buffers from graphics jobs");
        return;
    }
    if (buffer == nullptr)
        return;
    // Unregistering comes before either way of deleting, so the device's list does not keep a
    // pointer to a buffer that is going away.
    if (m_Device.unregisterBuffer != nullptr)
        m_Device.unregisterBuffer(m_Device.device, buffer);
    // With the submission thread the buffer goes after everything queued before it; its Vulkan
    // resources wait for the GPU through their own release either way.
    if (m_Device.executor == nullptr)
    {
        DeleteEngineBuffer(buffer);
        return;
    }
    VKDeferredDelete* holder = KAVRI_NEW(VKDeferredDelete, kMemGfxDevice)(m_Device.releaseQueue, buffer, DeleteEngineBuffer);
    m_Device.executor->DeleteObject(holder);
}

void VKDeviceBuffers::SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset)
{
    // Returning before the next step matters: a call with nothing to write must not end the render
    // pass.
    if (buffer == nullptr || data == nullptr || size == 0)
        return;
    // Vulkan forbids buffer copies inside a render pass, so the pass is left before the recorder
    // is fetched.
    m_Device.ensureOutsideRenderPass(m_Device.device);
    VKCommandRecorder* recorder = m_Device.currentRecorder(m_Device.device);
    if (recorder == nullptr)
        return;
    // Uses the current recorder, not the upload one: uploads run before the frame's commands, so
    // dispatches recorded earlier would see the new data too soon.
    AsVK(buffer)->Update(data, recorder, m_Device.constantRing, NextFence(), size, offset);
}

void VKDeviceBuffers::GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset)
{
    if (buffer == nullptr || destination == nullptr || size == 0)
        return;
    m_Device.ensureOutsideRenderPass(m_Device.device);
    VKCommandRecorder* recorder = m_Device.currentRecorder(m_Device.device);
    // Without a begun command buffer the destination keeps its old contents.
    if (recorder != nullptr)
        AsVK(buffer)->GetData(destination, size, offset, recorder);
}

void VKDeviceBuffers::SetComputeBufferCounter(GfxBuffer* buffer, uint32_t value)
{
    if (buffer == nullptr)
        return;
    m_Device.ensureOutsideRenderPass(m_Device.device);
    // With no current recorder the new counter value is dropped.
    if (VKCommandRecorder* recorder = m_Device.currentRecorder(m_Device.device))
        AsVK(buffer)->SetCounterValue(value, recorder, m_Device.constantRing, NextFence());
}

void VKDeviceBuffers::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr)
        return;
    m_Device.ensureOutsideRenderPass(m_Device.device);
    if (VKCommandRecorder* recorder = m_Device.currentRecorder(m_Device.device))
        AsVK(source)->CopyCounterTo(AsVK(destination), destinationOffset, recorder);
}

void* VKDeviceBuffers::GetNativeBufferPointer(GfxBuffer* buffer) const
{
    if (buffer == nullptr)
        return nullptr;
    // A buffer can exist without a resource, for example one created without data in device-local
    // memory.
    const VKBufferResource* resource = AsVK(buffer)->GetResource();
    return resource != nullptr ? reinterpret_cast<void*>(uintptr_t(resource->GetBuffer())) : nullptr;
}

void VKDeviceBuffers::DeleteAfterGpuUse(void* object, void (*deleteObject)(void* object))
{
    if (object == nullptr || deleteObject == nullptr)
        return;
    // A holder without a queue would be destroyed at once.
    VKReleaseQueue* queue = m_Device.releaseQueue != nullptr ? m_Device.releaseQueue : GetCurrentReleaseQueue();
    // On this path the object is not deleted and no holder is created.
    if (queue == nullptr)
    {
        ErrorString("Vulkan: no release queue to delete an object after GPU use");
        return;
    }
    VKDeferredDelete* holder = KAVRI_NEW(VKDeferredDelete, kMemGfxDevice)(queue, object, deleteObject);
    // The stamp names the submission being recorded: the holder waits in the queue until the GPU
    // has passed it, even when nothing was recorded yet.
    holder->SetLastUse(NextFence());
    // Gives up the creator's reference, so the stamp must already be set. With stamp 8 and
    // completed value 7 the object stays; at 8 the queue can delete it.
    holder->Release(false);
}
