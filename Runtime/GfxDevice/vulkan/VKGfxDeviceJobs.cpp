// The core Vulkan device at the end of the frame's job work (the back buffer acquired, the frame's
// job fences waited for), the dynamic geometry's frames tagged with the submission being recorded,
// where frame-end work happens, and the refusal of another device's context.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/vulkan/VKDraws.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"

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
