// GPUFence: the native object behind a script's GPU fence: the device fence id and a reference
// count shared by the script wrapper and every command buffer that records the fence, so the
// device fence lives until the last of them lets go.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class GPUFence
{
public:
    // A fence with one reference and a fresh device fence id; null when out of memory.
    static GPUFence* Create(MemLabel label);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // At zero the device fence is released on the backend and the object freed.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    uint32_t GetDeviceFence() const { return m_DeviceFence; }

    GPUFence(MemLabel label, uint32_t deviceFence) : m_Label(label), m_DeviceFence(deviceFence) {}

private:

    MemLabel m_Label;
    uint32_t m_DeviceFence;
    std::atomic<int32_t> m_RefCount{1};
};
