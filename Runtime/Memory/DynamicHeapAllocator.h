// The general-purpose heap: large pools from the system, each managed with TLSF, plus a system
// block of its own for every allocation too large for a pool.
#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class DynamicHeapAllocator : public BaseAllocator
{
public:
    // bucketAllocator (may be null) is tried first for blocks aligned to at most 16 and answers
    // null for sizes it does not serve. Requests whose rounded size is below smallSizeThreshold
    // use the first pool list, the others the second. A heap that is not thread-safe must only be
    // used by the main thread (its lists still lock for other threads' ownership queries).
    DynamicHeapAllocator(uint32_t poolSize, uint32_t smallSizeThreshold, bool threadSafe,
        BaseAllocator* bucketAllocator, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;

    uint32_t GetPoolSize() const { return m_PoolSize; }
    bool IsThreadSafe() const { return m_ThreadSafe; }
    // Pools currently held in both lists.
    int GetPoolCount() const;
    int GetLargeAllocationCount() const;

    // Test seam: replaces the system allocation behind pools and large blocks (null restores
    // SystemMemAlign). Process-wide.
    typedef void* (*SystemAllocateFunction)(size_t size);
    static void SetSystemAllocateFunctionForTests(SystemAllocateFunction function);

    struct PoolLink
    {
        PoolLink* previous;
        PoolLink* next;
    };
    struct PoolRecord;
    struct LargeAllocation;

private:
    PoolLink& GetPoolList(size_t roundedSize) { return roundedSize < m_SmallSizeThreshold ? m_SmallPools : m_LargePools; }
    bool ShouldLockForQuery() const;
    PoolRecord* FindPool(const void* p) const;
    LargeAllocation* FindLargeAllocation(const void* p) const;
    void* AllocateFromPool(PoolRecord* pool, size_t roundedSize, int alignment);
    PoolRecord* CreatePool(PoolLink& list, size_t size);
    void ReleasePool(PoolRecord* pool);
    void* AllocateLarge(size_t size, int alignment);
    void FreeLarge(LargeAllocation* large);
    void LinkFront(PoolLink& list, PoolLink* node);
    static void Unlink(PoolLink* node);

    BaseAllocator* m_BucketAllocator;
    uint32_t m_SmallSizeThreshold;
    PoolLink m_SmallPools;
    PoolLink m_LargePools;
    mutable Mutex m_Lock;
    bool m_ThreadSafe;
    uint32_t m_PoolSize;
    LargeAllocation* m_LargeAllocations;
};
