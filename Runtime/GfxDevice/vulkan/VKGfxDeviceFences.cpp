// GPU fences on the Vulkan device: a fence is the fence value of the submission that finishes
// the work recorded before it, and passes once the completed fence value reaches that value.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/vulkan/VKFence.h"

void VulkanGfxDeviceBase::CreateGPUFence(uint32_t fence, int32_t)
{
    // Job devices record with their batch's value, which the core device's submission signals.
    if (VulkanGfxDevice* core = GetVulkanGfxDevice())
        core->NoteGPUFence(fence, m_NextFenceValue);
}

void VulkanGfxDevice::NoteGPUFence(uint32_t fence, uint64_t fenceValue)
{
    if (fence == 0)
        return;
    Mutex::AutoLock lock(m_GPUFenceMutex);
    for (GPUFenceEntry& entry : m_GPUFences)
        if (entry.fence == fence)
        {
            // Created again (a command buffer executed once more): the later work counts.
            entry.fenceValue = fenceValue;
            return;
        }
    m_GPUFences.push_back({fence, fenceValue});
}

bool VulkanGfxDevice::HasGPUFencePassed(uint32_t fence)
{
    const uint64_t completed = VKFence::GetCompletedValue();
    Mutex::AutoLock lock(m_GPUFenceMutex);
    for (const GPUFenceEntry& entry : m_GPUFences)
        if (entry.fence == fence)
            return completed >= entry.fenceValue;
    return false;
}

void VulkanGfxDevice::ReleaseGPUFence(uint32_t fence)
{
    Mutex::AutoLock lock(m_GPUFenceMutex);
    for (size_t i = 0; i < m_GPUFences.size(); ++i)
        if (m_GPUFences[i].fence == fence)
        {
            m_GPUFences[i] = m_GPUFences.back();
            m_GPUFences.pop_back();
            return;
        }
}

size_t VulkanGfxDevice::GetGPUFenceCount()
{
    Mutex::AutoLock lock(m_GPUFenceMutex);
    return m_GPUFences.size();
}
