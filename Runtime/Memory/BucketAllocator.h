// BucketAllocator: lock-free allocator for small blocks (up to granularity x bucket count bytes)
// carved from 16 KiB pages of a few large system blocks; a block's page names its size class.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class BucketAllocator : public BaseAllocator
{
public:
    static constexpr size_t kPageSize = 16384;
    // Elements start this far into their page; the first word of the page holds the element size.
    static constexpr size_t kPageHeaderSize = 16;

    BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t largeBlockSize, int maxLargeBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override { return 0; }

    size_t GetMaxBucketSize() const { return m_MaxBucketSize; }
    size_t GetGranularity() const { return m_Granularity; }
    int GetShift() const { return m_Shift; }
    int GetLargeBlockCount() const { return m_LargeBlockCount.load(std::memory_order_acquire); }
    // The size class a request of this size is served from.
    int GetBucketIndex(size_t size) const { return size == 0 ? 0 : static_cast<int>((size - 1) >> m_Shift); }
    // Whether the bucket may still add pages (cleared for good once the large blocks are used up).
    bool CanBucketGrow(int bucketIndex) const;

    struct Bucket;
    struct LargeBlock
    {
        char* begin;
        char* end;
        char* firstPage;
    };

private:
    bool AddPage(Bucket& bucket);
    // Under the growth lock: reserves a further large block and points the page cursor at it.
    bool ReserveLargeBlock();
    bool IsInLargeBlocks(const void* p) const;

    size_t m_Granularity;
    int m_Shift;
    size_t m_MaxBucketSize;
    size_t m_LargeBlockSize;
    LargeBlock* m_LargeBlocks;
    std::atomic<int> m_LargeBlockCount;
    // Low 8 bits: index of the large block pages come from; the rest: byte offset of the next page.
    std::atomic<uint32_t> m_PageCursor;
    int m_MaxLargeBlocks;
    dynamic_array<Bucket*> m_Buckets;
    Mutex m_GrowthLock;
};

// Reallocates a block the bucket allocator owns for an allocator that puts the buckets in front of
// itself: in place when the block's bucket still fits, else moved into a block of `owner`.
void* ReallocateBucketBlock(BaseAllocator& bucket, BaseAllocator& owner, void* p, size_t size, int alignment);
