// The profiler block pool: a lock-free free stack, atomic byte counters and the overflow signal.
#include "Runtime/Profiler/ProfilerBlockPool.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/LockFree.h"

// Queues move a node's whole payload from node to node, so a block must be exactly one node.
static_assert(sizeof(ProfilerBlock) == sizeof(LockFreeQueueNode), "a profiler block is one lock-free queue node");

ProfilerBlockPool::ProfilerBlockPool()
    : m_FreeStack(nullptr)
    , m_FreeBytes(0)
    , m_TotalBytes(0)
    , m_InitialBytes(0)
    , m_FreeLimit(0)
    , m_OverflowThreshold(0)
    , m_BlockSize(0)
    , m_OverflowCallback(nullptr)
    , m_OverflowUserData(nullptr)
    , m_Label(kMemProfiler)
{
}

ProfilerBlockPool::~ProfilerBlockPool()
{
    Destroy();
}

void ProfilerBlockPool::Init(MemLabel label, uint32_t blockSize, uint32_t count)
{
    m_Label = label;
    m_FreeBytes.store(0);
    m_TotalBytes.store(0);
    m_BlockSize = blockSize;
    m_InitialBytes = blockSize * count;
    m_FreeLimit = m_InitialBytes;
    m_OverflowThreshold = 10 * m_InitialBytes;
    if (m_FreeStack == nullptr)
        m_FreeStack = CreateLockFreeStack();
    MakeBlocks(count, blockSize);
    m_FreeBytes.store(m_InitialBytes);
}

void ProfilerBlockPool::SetFreeLimit(uint32_t bytes)
{
    m_FreeLimit = bytes > m_InitialBytes ? bytes : m_InitialBytes;
}

void ProfilerBlockPool::SetOverflowThreshold(uint32_t bytes)
{
    m_OverflowThreshold = bytes > m_FreeLimit ? bytes : m_FreeLimit;
}

void ProfilerBlockPool::SetOverflowCallback(OverflowCallback callback, void* userData)
{
    m_OverflowCallback = callback;
    m_OverflowUserData = userData;
}

ProfilerBlock* ProfilerBlockPool::MakeBlock(uint32_t size)
{
    uint32_t capacity = size > m_BlockSize ? size : m_BlockSize;
    uint8_t* data = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(m_Label, capacity, 16));
    if (data == nullptr)
        return nullptr;
    ProfilerBlock* block = static_cast<ProfilerBlock*>(KAVRI_MALLOC_ALIGNED(m_Label, sizeof(ProfilerBlock), 16));
    if (block == nullptr)
    {
        KAVRI_FREE(m_Label, data);
        return nullptr;
    }
    block->link = nullptr;
    block->data = data;
    block->used = 0;
    block->capacityAndCount = capacity * 256 + 1;

    uint32_t old = m_TotalBytes.fetch_add(capacity, std::memory_order_acq_rel);
    uint64_t after = uint64_t(old) + capacity;
    if (m_OverflowCallback != nullptr && old <= m_OverflowThreshold && m_OverflowThreshold < after)
        m_OverflowCallback(true, m_OverflowUserData);
    return block;
}

void ProfilerBlockPool::MakeBlocks(uint32_t count, uint32_t size)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        ProfilerBlock* block = MakeBlock(size);
        if (block == nullptr)
            return;
        m_FreeStack->Push(reinterpret_cast<LockFreeNode*>(block));
    }
}

ProfilerBlock* ProfilerBlockPool::Acquire(uint32_t size)
{
    if (size <= m_BlockSize)
    {
        ProfilerBlock* block = reinterpret_cast<ProfilerBlock*>(m_FreeStack->Pop());
        if (block != nullptr)
        {
            m_FreeBytes.fetch_sub(block->GetCapacity(), std::memory_order_acq_rel);
            return block;
        }
    }
    else if (size > kProfilerMaxBlockSize)
        return nullptr;
    return MakeBlock(size);
}

void ProfilerBlockPool::FreeBlock(ProfilerBlock* block)
{
    KAVRI_FREE(m_Label, block->data);
    KAVRI_FREE(m_Label, block);
}

void ProfilerBlockPool::Release(ProfilerBlock* block)
{
    uint32_t capacity = block->GetCapacity();
    if (m_FreeBytes.load(std::memory_order_acquire) < m_FreeLimit)
    {
        m_FreeBytes.fetch_add(capacity, std::memory_order_acq_rel);
        m_FreeStack->Push(reinterpret_cast<LockFreeNode*>(block));
        return;
    }
    FreeBlock(block);
    uint32_t old = m_TotalBytes.fetch_sub(capacity, std::memory_order_acq_rel);
    uint32_t lowMark = uint32_t((uint64_t(m_OverflowThreshold) + m_FreeLimit) / 2);
    if (m_OverflowCallback != nullptr && old - capacity <= lowMark && lowMark < old)
        m_OverflowCallback(false, m_OverflowUserData);
}

void ProfilerBlockPool::Destroy()
{
    if (m_FreeStack == nullptr)
        return;
    LockFreeNode* node = m_FreeStack->PopAll();
    while (node != nullptr)
    {
        LockFreeNode* next = node->next;
        ProfilerBlock* block = reinterpret_cast<ProfilerBlock*>(node);
        m_TotalBytes.fetch_sub(block->GetCapacity(), std::memory_order_acq_rel);
        FreeBlock(block);
        node = next;
    }
    m_FreeBytes.store(0);
    DestroyLockFreeStack(m_FreeStack);
    m_FreeStack = nullptr;
}
