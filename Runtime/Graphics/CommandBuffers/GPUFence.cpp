// The reference-counted GPU fence object and the pool of the fences scripts ask for.
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Device fence ids are handed out once per process; 0 stays "no fence".
std::atomic<uint32_t> s_NextDeviceFence{0};
std::atomic<GpuFencePool*> s_Pool{nullptr};

constexpr uint32_t kDeviceFenceIdBlock = 64;

uint32_t NextDeviceFence()
{
    return s_NextDeviceFence.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The records of destroyed pools without references. Scripts may still read their versions, so
// they stay for the process; the next pool takes them back before it allocates.
// Only a pool's creation of a record and a release after the pool went touch it.
struct RetiredFenceRecords
{
    Mutex lock;
    GpuFence* head = nullptr;
    int32_t count = 0;
};

RetiredFenceRecords& GetRetiredFenceRecords()
{
    static RetiredFenceRecords s_Records;
    return s_Records;
}
}

void GpuFencePool::Retire(GpuFence* fence)
{
    RetiredFenceRecords& retired = GetRetiredFenceRecords();
    Mutex::AutoLock lock(retired.lock);
    fence->m_DeviceFence = 0;
    fence->next = retired.head;
    retired.head = fence;
    ++retired.count;
}

GpuFence* GpuFencePool::TakeRetired()
{
    RetiredFenceRecords& retired = GetRetiredFenceRecords();
    Mutex::AutoLock lock(retired.lock);
    GpuFence* fence = retired.head;
    if (fence != nullptr)
    {
        retired.head = static_cast<GpuFence*>(fence->next);
        fence->next = nullptr;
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

GpuFence* GpuFence::Create(MemLabel label)
{
    return KAVRI_NEW(GpuFence, label)(label, NextDeviceFence());
}

bool GpuFence::HasPassed() const
{
    return HasGPUFencePassedOnBackend(m_DeviceFence);
}

void GpuFence::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ReleaseGPUFenceOnBackend(m_DeviceFence);
    if (GpuFencePool* pool = m_Pool.load(std::memory_order_acquire))
    {
        pool->Recycle(this);
        return;
    }
    if (m_PoolRecord)
    {
        GpuFencePool::Retire(this);
        return;
    }
    const MemLabel label = m_Label;
    KAVRI_DELETE(this, label);
}

void ReleaseGpuFence(GpuFence* fence)
{
    if (fence != nullptr)
        fence->Release();
}

GpuFencePool::GpuFencePool() : m_CurrentPending(&m_PendingA)
{
    for (int i = 0; i < kInitialRecords; ++i)
    {
        GpuFence* fence = MakeRecord();
        if (fence == nullptr)
            break;
        fence->m_RefCount.store(0, std::memory_order_relaxed);
        m_Free.PushChain(fence, fence);
    }
}

GpuFencePool::~GpuFencePool()
{
    // Without the device no fence is waited for any more: a script's version never matches
    // again, so its fence counts as passed.
    for (GpuFence* fence = m_Made.exchange(nullptr, std::memory_order_acq_rel); fence != nullptr; fence = fence->m_NextMade)
    {
        fence->m_Pool.store(nullptr, std::memory_order_release);
        fence->m_Version.fetch_add(1, std::memory_order_acq_rel);
    }
    for (LockFreeNode* chain : {m_Allocating, m_Free.TakeAll()})
        for (LockFreeNode* node = chain; node != nullptr;)
        {
            GpuFence* fence = static_cast<GpuFence*>(node);
            node = node->next;
            Retire(fence);
        }
    m_Allocating = nullptr;
    // The pending lists let go of their references; records still held by command buffers are
    // retired by their last release.
    for (RecordList* pending : {&m_PendingA, &m_PendingB})
        for (LockFreeNode* node = pending->TakeAll(); node != nullptr;)
        {
            GpuFence* fence = static_cast<GpuFence*>(node);
            node = node->next;
            for (int32_t i = fence->m_PendingEntries.exchange(0, std::memory_order_acq_rel); i > 0; --i)
                fence->Release();
        }
}

GpuFence* GpuFencePool::MakeRecord()
{
    GpuFence* fence = TakeRetired();
    if (fence == nullptr)
        fence = KAVRI_NEW(GpuFence, kMemGfxDevice)(kMemGfxDevice, 0);
    if (fence == nullptr)
        return nullptr;
    fence->m_PoolRecord = true;
    fence->m_Pool.store(this, std::memory_order_relaxed);
    GpuFence* head = m_Made.load(std::memory_order_relaxed);
    do
        fence->m_NextMade = head;
    while (!m_Made.compare_exchange_weak(head, fence, std::memory_order_acq_rel, std::memory_order_relaxed));
    return fence;
}

GpuFence* GpuFencePool::TakeFreeRecord(uint32_t& deviceFence)
{
    deviceFence = 0;
    // A few tries while another allocation holds the flag (it holds it for a few reads), then a
    // new record rather than a wait.
    for (int tries = 0; m_AllocatingTaken.exchange(true, std::memory_order_acquire); ++tries)
    {
        if (tries == 64)
            return nullptr;
        CpuPause();
    }
    LockFreeNode* node = m_Allocating != nullptr ? m_Allocating : m_Free.TakeAll();
    if (node != nullptr)
        m_Allocating = __atomic_load_n(&node->next, __ATOMIC_RELAXED);
    if (m_NextId == m_IdBlockEnd)
    {
        m_NextId = s_NextDeviceFence.fetch_add(kDeviceFenceIdBlock, std::memory_order_relaxed) + 1;
        m_IdBlockEnd = m_NextId + kDeviceFenceIdBlock;
    }
    deviceFence = m_NextId++;
    m_AllocatingTaken.store(false, std::memory_order_release);
    return static_cast<GpuFence*>(node);
}

GpuFence* GpuFencePool::Allocate()
{
    uint32_t deviceFence = 0;
    GpuFence* fence = TakeFreeRecord(deviceFence);
    if (fence == nullptr && (fence = MakeRecord()) == nullptr)
        return nullptr;
    fence->m_DeviceFence = deviceFence != 0 ? deviceFence : NextDeviceFence();
    fence->m_RefCount.store(1, std::memory_order_release);
    fence->m_PendingEntries.store(1, std::memory_order_release);
    m_CurrentPending.load(std::memory_order_acquire)->PushChain(fence, fence);
    return fence;
}

void GpuFencePool::AddPending(GpuFence* fence)
{
    if (fence == nullptr)
        return;
    // The reference first: a poll that sees the fence passed in between cannot drop it to zero.
    fence->AddRef();
    if (fence->m_PendingEntries.fetch_add(1, std::memory_order_acq_rel) == 0)
        m_CurrentPending.load(std::memory_order_acquire)->PushChain(fence, fence);
}

void GpuFencePool::Recycle(GpuFence* fence)
{
    // A script still holding the pointer sees another version from here on. Only the holder of the
    // last reference gets here, and the poll's own version step came before its release, so the
    // version has no other writer now.
    fence->m_Version.store(fence->m_Version.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    fence->m_DeviceFence = 0;
    m_Free.PushChain(fence, fence);
}

void GpuFencePool::RecordList::PushChain(LockFreeNode* first, LockFreeNode* last)
{
    LockFreeNode* current = head.load(std::memory_order_relaxed);
    do
        __atomic_store_n(&last->next, current, __ATOMIC_RELAXED);
    while (!head.compare_exchange_weak(current, first, std::memory_order_release, std::memory_order_relaxed));
}

void GpuFencePool::ProcessPending()
{
    RecordList* current = m_CurrentPending.load(std::memory_order_acquire);
    RecordList* other = current == &m_PendingA ? &m_PendingB : &m_PendingA;
    // Fences pushed while this runs land on the list being drained and are polled in this pass.
    // The list is taken a whole chain at a time: one exchange per chain, not per fence, and none
    // once a plain read sees it empty.
    while (current->head.load(std::memory_order_relaxed) != nullptr)
    {
        LockFreeNode* node = current->TakeAll();
        while (node != nullptr)
        {
            GpuFence* fence = static_cast<GpuFence*>(node);
            node = __atomic_load_n(&node->next, __ATOMIC_RELAXED);
            if (fence->HasPassed())
            {
                const int32_t entries = fence->m_PendingEntries.exchange(0, std::memory_order_acq_rel);
                // The poll is the counter's only writer, and the pending references it still holds
                // keep the version from being recycled meanwhile.
                fence->m_PassCount.store(fence->m_PassCount.load(std::memory_order_relaxed) + entries, std::memory_order_release);
                fence->m_Version.store(fence->m_Version.load(std::memory_order_relaxed) + 1, std::memory_order_release);
                for (int32_t i = 0; i < entries; ++i)
                    fence->Release();
            }
            else
                other->PushChain(fence, fence);
        }
    }
    m_CurrentPending.store(other, std::memory_order_release);
}

int32_t GpuFencePool::GetFreeCount() const
{
    GpuFencePool& writable = const_cast<GpuFencePool&>(*this);
    while (writable.m_AllocatingTaken.exchange(true, std::memory_order_acquire))
        CpuPause();
    int32_t count = 0;
    for (const LockFreeNode* node = m_Allocating; node != nullptr; node = node->next)
        ++count;
    writable.m_AllocatingTaken.store(false, std::memory_order_release);
    return count + CountList(m_Free);
}

int32_t GpuFencePool::CountList(const RecordList& list)
{
    RecordList& writable = const_cast<RecordList&>(list);
    LockFreeNode* first = writable.TakeAll();
    if (first == nullptr)
        return 0;
    int32_t count = 1;
    LockFreeNode* last = first;
    while (last->next != nullptr)
    {
        last = last->next;
        ++count;
    }
    writable.PushChain(first, last);
    return count;
}

int32_t GpuFencePool::GetPendingCount() const
{
    return CountList(m_PendingA) + CountList(m_PendingB);
}

GpuFencePool* GetGPUFencePool()
{
    return s_Pool.load(std::memory_order_acquire);
}

void CreateGPUFencePool()
{
    if (GetGPUFencePool() != nullptr)
        return;
    s_Pool.store(KAVRI_NEW(GpuFencePool, kMemGfxDevice)(), std::memory_order_release);
}

void DestroyGPUFencePool()
{
    GpuFencePool* pool = s_Pool.exchange(nullptr, std::memory_order_acq_rel);
    if (pool != nullptr)
        KAVRI_DELETE(pool, kMemGfxDevice);
}

void ProcessPendingGPUFences()
{
    if (GpuFencePool* pool = GetGPUFencePool())
        pool->ProcessPending();
}

void InstallGPUFencePoolHooks()
{
    SetGPUFencePoolHooks({CreateGPUFencePool, DestroyGPUFencePool, ProcessPendingGPUFences});
}
