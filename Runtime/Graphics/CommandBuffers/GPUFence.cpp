// The reference-counted GPU fence object and the pool of the fences scripts ask for.
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Device fence ids are handed out once per process; 0 stays "no fence".
std::atomic<uint32_t> s_NextDeviceFence{0};
std::atomic<GPUFencePool*> s_Pool{nullptr};

uint32_t NextDeviceFence()
{
    return s_NextDeviceFence.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The records of destroyed pools without references. Scripts may still read their versions, so
// they stay for the process; the next pool takes them back before it allocates.
struct RetiredFenceRecords
{
    Mutex lock;
    GPUFence* head = nullptr;
    int32_t count = 0;
};

RetiredFenceRecords& GetRetiredFenceRecords()
{
    static RetiredFenceRecords s_Records;
    return s_Records;
}
}

void GPUFencePool::Retire(GPUFence* fence)
{
    RetiredFenceRecords& retired = GetRetiredFenceRecords();
    Mutex::AutoLock lock(retired.lock);
    fence->m_DeviceFence = 0;
    fence->m_Next = retired.head;
    retired.head = fence;
    ++retired.count;
}

GPUFence* GPUFencePool::TakeRetired()
{
    RetiredFenceRecords& retired = GetRetiredFenceRecords();
    Mutex::AutoLock lock(retired.lock);
    GPUFence* fence = retired.head;
    if (fence != nullptr)
    {
        retired.head = fence->m_Next;
        fence->m_Next = nullptr;
        --retired.count;
    }
    return fence;
}

int32_t GetKeptGPUFenceRecordCount()
{
    RetiredFenceRecords& retired = GetRetiredFenceRecords();
    Mutex::AutoLock lock(retired.lock);
    return retired.count;
}

GPUFence* GPUFence::Create(MemLabel label)
{
    return KAVRI_NEW(GPUFence, label)(label, NextDeviceFence());
}

bool GPUFence::HasPassed() const
{
    return HasGPUFencePassedOnBackend(m_DeviceFence);
}

void GPUFence::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ReleaseGPUFenceOnBackend(m_DeviceFence);
    if (GPUFencePool* pool = m_Pool.load(std::memory_order_acquire))
    {
        pool->Recycle(this);
        return;
    }
    if (m_PoolRecord)
    {
        GPUFencePool::Retire(this);
        return;
    }
    const MemLabel label = m_Label;
    KAVRI_DELETE(this, label);
}

GPUFencePool::GPUFencePool()
{
    for (int i = 0; i < kInitialRecords; ++i)
    {
        GPUFence* fence = MakeRecord();
        if (fence == nullptr)
            break;
        fence->m_RefCount.store(0, std::memory_order_relaxed);
        fence->m_Next = m_Free;
        m_Free = fence;
    }
}

GPUFencePool::~GPUFencePool()
{
    GPUFence* pending = nullptr;
    {
        Mutex::AutoLock lock(m_Lock);
        // Without the device no fence is waited for any more: a script's version never matches
        // again, so its fence counts as passed.
        for (GPUFence* fence = m_Made; fence != nullptr; fence = fence->m_NextMade)
        {
            fence->m_Pool.store(nullptr, std::memory_order_release);
            fence->m_Version.fetch_add(1, std::memory_order_acq_rel);
        }
        while (GPUFence* fence = m_Free)
        {
            m_Free = fence->m_Next;
            Retire(fence);
        }
        pending = m_Pending;
        m_Pending = nullptr;
        m_Made = nullptr;
    }
    // The pending list lets go of its references; records still held by command buffers are
    // retired by their last release.
    while (GPUFence* fence = pending)
    {
        pending = fence->m_Next;
        fence->Release();
    }
}

GPUFence* GPUFencePool::MakeRecord()
{
    GPUFence* fence = TakeRetired();
    if (fence == nullptr)
        fence = KAVRI_NEW(GPUFence, kMemGfxDevice)(kMemGfxDevice, 0);
    if (fence == nullptr)
        return nullptr;
    fence->m_PoolRecord = true;
    fence->m_Pool.store(this, std::memory_order_relaxed);
    fence->m_NextMade = m_Made;
    m_Made = fence;
    return fence;
}

GPUFence* GPUFencePool::Allocate()
{
    Mutex::AutoLock lock(m_Lock);
    GPUFence* fence = m_Free;
    if (fence != nullptr)
        m_Free = fence->m_Next;
    else if ((fence = MakeRecord()) == nullptr)
        return nullptr;
    fence->m_DeviceFence = NextDeviceFence();
    fence->m_RefCount.store(1, std::memory_order_release);
    fence->m_Next = m_Pending;
    m_Pending = fence;
    return fence;
}

void GPUFencePool::Recycle(GPUFence* fence)
{
    Mutex::AutoLock lock(m_Lock);
    // A script still holding the pointer sees another version from here on.
    fence->m_Version.fetch_add(1, std::memory_order_acq_rel);
    fence->m_DeviceFence = 0;
    fence->m_Next = m_Free;
    m_Free = fence;
}

void GPUFencePool::ProcessPending()
{
    GPUFence* passed = nullptr;
    {
        Mutex::AutoLock lock(m_Lock);
        GPUFence* fence = m_Pending;
        m_Pending = nullptr;
        while (fence != nullptr)
        {
            GPUFence* next = fence->m_Next;
            GPUFence*& list = fence->HasPassed() ? passed : m_Pending;
            fence->m_Next = list;
            list = fence;
            fence = next;
        }
    }
    // Released outside the lock: the last release recycles into this pool.
    while (GPUFence* fence = passed)
    {
        passed = fence->m_Next;
        fence->m_Version.fetch_add(1, std::memory_order_acq_rel);
        fence->Release();
    }
}

int32_t GPUFencePool::GetFreeCount() const
{
    Mutex::AutoLock lock(m_Lock);
    int32_t count = 0;
    for (const GPUFence* fence = m_Free; fence != nullptr; fence = fence->m_Next)
        ++count;
    return count;
}

int32_t GPUFencePool::GetPendingCount() const
{
    Mutex::AutoLock lock(m_Lock);
    int32_t count = 0;
    for (const GPUFence* fence = m_Pending; fence != nullptr; fence = fence->m_Next)
        ++count;
    return count;
}

GPUFencePool* GetGPUFencePool()
{
    return s_Pool.load(std::memory_order_acquire);
}

void CreateGPUFencePool()
{
    if (GetGPUFencePool() != nullptr)
        return;
    s_Pool.store(KAVRI_NEW(GPUFencePool, kMemGfxDevice)(), std::memory_order_release);
}

void DestroyGPUFencePool()
{
    GPUFencePool* pool = s_Pool.exchange(nullptr, std::memory_order_acq_rel);
    if (pool != nullptr)
        KAVRI_DELETE(pool, kMemGfxDevice);
}

void ProcessPendingGPUFences()
{
    if (GPUFencePool* pool = GetGPUFencePool())
        pool->ProcessPending();
}

void InstallGPUFencePoolHooks()
{
    SetGPUFencePoolHooks({CreateGPUFencePool, DestroyGPUFencePool, ProcessPendingGPUFences});
}
