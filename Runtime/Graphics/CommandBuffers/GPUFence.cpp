// The reference-counted GPU fence object.
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Device fence ids are handed out once per process; 0 stays "no fence".
std::atomic<uint32_t> s_NextDeviceFence{0};
}

GPUFence* GPUFence::Create(MemLabel label)
{
    const uint32_t id = s_NextDeviceFence.fetch_add(1, std::memory_order_relaxed) + 1;
    return KAVRI_NEW(GPUFence, label)(label, id);
}

void GPUFence::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ReleaseGPUFenceOnBackend(m_DeviceFence);
    const MemLabel label = m_Label;
    KAVRI_DELETE(this, label);
}
