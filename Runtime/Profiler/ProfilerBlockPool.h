// Profiler blocks (records the size of one lock-free queue node, 16 bytes on i386, that double as
// queue and stack nodes) and the pool that recycles them, counts the bytes they hold and signals
// when too many exist at once.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstdint>

struct LockFreeStack;

struct ProfilerBlock
{
    ProfilerBlock* link;
    uint8_t* data;
    // Bytes written, block header and footer included.
    uint32_t used;
    // Capacity x 256 + reference count (low 8 bits).
    uint32_t capacityAndCount;

    uint32_t GetCapacity() const { return capacityAndCount >> 8; }
    uint32_t GetReferenceCount() const { return __atomic_load_n(&capacityAndCount, __ATOMIC_ACQUIRE) & 0xFF; }
    void SetReferenceCount(uint32_t count) { capacityAndCount = (capacityAndCount & ~0xFFu) | (count & 0xFF); }
    // The count is changed by whichever thread drives an output at that moment, so atomically.
    void AddReference() { __atomic_add_fetch(&capacityAndCount, 1u, __ATOMIC_ACQ_REL); }
    // The count left afterwards.
    uint32_t RemoveReference() { return __atomic_sub_fetch(&capacityAndCount, 1u, __ATOMIC_ACQ_REL) & 0xFF; }
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(ProfilerBlock) == 16, "a profiler block is one lock-free queue node");
#endif

// No block is made larger than this.
inline constexpr uint32_t kProfilerMaxBlockSize = 8388608;

class ProfilerBlockPool
{
public:
    typedef void (*OverflowCallback)(bool over, void* userData);

    ProfilerBlockPool();
    ~ProfilerBlockPool();
    ProfilerBlockPool(const ProfilerBlockPool&) = delete;
    ProfilerBlockPool& operator=(const ProfilerBlockPool&) = delete;

    void Init(MemLabel label, uint32_t blockSize, uint32_t count);
    void SetFreeLimit(uint32_t bytes);
    void SetOverflowThreshold(uint32_t bytes);
    void SetOverflowCallback(OverflowCallback callback, void* userData);

    // Null for a request above kProfilerMaxBlockSize (or when memory runs out).
    ProfilerBlock* Acquire(uint32_t size);
    void Release(ProfilerBlock* block);
    // Frees every block on the free stack; blocks elsewhere are not tracked.
    void Destroy();

    ProfilerBlock* MakeBlock(uint32_t size);
    void MakeBlocks(uint32_t count, uint32_t size);

    uint32_t GetFreeBytes() const { return m_FreeBytes.load(std::memory_order_acquire); }
    uint32_t GetTotalBytes() const { return m_TotalBytes.load(std::memory_order_acquire); }
    uint32_t GetInitialBytes() const { return m_InitialBytes; }
    uint32_t GetFreeLimit() const { return m_FreeLimit; }
    uint32_t GetOverflowThreshold() const { return m_OverflowThreshold; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    MemLabel GetMemoryLabel() const { return m_Label; }

private:
    void FreeBlock(ProfilerBlock* block);

    LockFreeStack* m_FreeStack;
    std::atomic<uint32_t> m_FreeBytes;
    std::atomic<uint32_t> m_TotalBytes;
    uint32_t m_InitialBytes;
    uint32_t m_FreeLimit;
    uint32_t m_OverflowThreshold;
    uint32_t m_BlockSize;
    OverflowCallback m_OverflowCallback;
    void* m_OverflowUserData;
    MemLabel m_Label;
};
