// BucketAllocator: per size class a lock-free free list of elements in 16 KiB pages; pages are
// handed out from large system blocks by an atomic cursor and never returned.
#include "Runtime/Memory/BucketAllocator.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/LockFree.h"

#include <cstring>
#include <new>

struct BucketAllocator::Bucket
{
    // The nodes are the free elements themselves.
    LockFreeStack freeList;
    std::atomic<int> usedCount;
    std::atomic<int> pageCount;
    std::atomic<int> peakUsedCount;
    std::atomic<int> canGrow;
    size_t elementSize;
    size_t stride;
    // Only one thread fills a bucket with a new page at a time.
    Mutex growthLock;

    explicit Bucket(size_t size)
        : usedCount(0)
        , pageCount(0)
        , peakUsedCount(0)
        , canGrow(1)
        , elementSize(size)
        , stride((size + 15) & ~size_t(15))
    {
    }
};

// floor(log2(value)) for value >= 1: halves of 16, 8 and 4 bits, then a table for the last nibble.
static int HighestBitIndex(uint32_t value)
{
    static const int kSmallLogarithms[16] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    int result = 0;
    if (value >> 16) { value >>= 16; result += 16; }
    if (value >> 8) { value >>= 8; result += 8; }
    if (value >> 4) { value >>= 4; result += 4; }
    return result + kSmallLogarithms[value];
}

static char* PageOf(const void* p)
{
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(BucketAllocator::kPageSize - 1));
}

static uint32_t ElementSizeOf(const void* p)
{
    return *reinterpret_cast<const uint32_t*>(PageOf(p));
}

BucketAllocator::BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t largeBlockSize, int maxLargeBlocks)
    : BaseAllocator(name)
    , m_Granularity(granularity)
    , m_Shift(HighestBitIndex(static_cast<uint32_t>(granularity)))
    , m_MaxBucketSize(granularity * static_cast<size_t>(bucketCount))
    , m_LargeBlockSize(largeBlockSize)
    , m_LargeBlocks(nullptr)
    , m_LargeBlockCount(0)
    , m_PageCursor(0)
    , m_MaxLargeBlocks(maxLargeBlocks)
    , m_Buckets(kMemDynamicArray)
{
    m_Buckets.resize_initialized(static_cast<size_t>(bucketCount), nullptr);
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        void* memory = KavriMalloc(sizeof(Bucket), 16, kMemDefault, kAllocateOptionNone, "", 0);
        if (memory != nullptr)
            m_Buckets[i] = new (memory) Bucket(granularity * (i + 1));
    }

    m_LargeBlocks = static_cast<LargeBlock*>(KavriMalloc(sizeof(LargeBlock) * static_cast<size_t>(maxLargeBlocks), 16, kMemDefault, kAllocateOptionNone, "", 0));
    bool reserved = false;
    if (m_LargeBlocks != nullptr && maxLargeBlocks > 0)
    {
        m_GrowthLock.Lock();
        reserved = ReserveLargeBlock();
        m_GrowthLock.Unlock();
    }
    if (!reserved)
    {
        for (size_t i = 0; i < m_Buckets.size(); ++i)
        {
            if (m_Buckets[i] != nullptr)
                m_Buckets[i]->canGrow.store(0, std::memory_order_release);
        }
    }
}

BucketAllocator::~BucketAllocator()
{
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        Bucket* bucket = m_Buckets[i];
        if (bucket == nullptr)
            continue;
        bucket->~Bucket();
        KavriFree(bucket, kMemDefault);
        m_Buckets[i] = nullptr;
    }
    int count = m_LargeBlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        SystemFree(m_LargeBlocks[i].begin);
    KavriFree(m_LargeBlocks, kMemDefault);
    m_LargeBlocks = nullptr;
}

void* BucketAllocator::Allocate(size_t size, int alignment)
{
    if (size > m_MaxBucketSize || alignment > 16)
        return nullptr;
    Bucket* bucket = m_Buckets[static_cast<size_t>(GetBucketIndex(size))];
    if (bucket == nullptr)
        return nullptr;

    for (;;)
    {
        LockFreeNode* node = bucket->freeList.Pop();
        if (node != nullptr)
        {
            int used = bucket->usedCount.fetch_add(1, std::memory_order_relaxed) + 1;
            int peak = bucket->peakUsedCount.load(std::memory_order_relaxed);
            while (used > peak && !bucket->peakUsedCount.compare_exchange_weak(peak, used, std::memory_order_relaxed))
            {
            }
            return node;
        }
        if (bucket->canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;

        int pages = bucket->pageCount.load(std::memory_order_acquire);
        bucket->growthLock.Lock();
        bool retry = bucket->pageCount.load(std::memory_order_acquire) != pages || AddPage(*bucket);
        bucket->growthLock.Unlock();
        if (!retry)
            return nullptr;
    }
}

bool BucketAllocator::AddPage(Bucket& bucket)
{
    uint32_t cursor = m_PageCursor.fetch_add(static_cast<uint32_t>(kPageSize), std::memory_order_acq_rel);
    uint32_t offset = cursor & ~uint32_t(255);
    if (offset + kPageSize < m_LargeBlockSize)
    {
        char* page = m_LargeBlocks[cursor & 255].firstPage + offset;
        bucket.pageCount.fetch_add(1, std::memory_order_acq_rel);
        *reinterpret_cast<uint32_t*>(page) = static_cast<uint32_t>(bucket.elementSize);

        char* pageEnd = page + kPageSize;
        LockFreeNode* first = nullptr;
        LockFreeNode* last = nullptr;
        for (char* element = page + kPageHeaderSize; element + bucket.elementSize <= pageEnd; element += bucket.stride)
        {
            LockFreeNode* node = reinterpret_cast<LockFreeNode*>(element);
            node->next = nullptr;
            if (last != nullptr)
                last->next = node;
            else
                first = node;
            last = node;
        }
        if (first != nullptr)
            bucket.freeList.PushChain(first, last);
        return true;
    }

    Mutex::AutoLock lock(m_GrowthLock);
    // Another thread has started a new block since: the caller retries from it.
    if ((m_PageCursor.load(std::memory_order_acquire) & 255) != (cursor & 255))
        return true;
    if (m_LargeBlockCount.load(std::memory_order_acquire) < m_MaxLargeBlocks)
        return ReserveLargeBlock();

    int expected = 1;
    bucket.canGrow.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    return false;
}

bool BucketAllocator::ReserveLargeBlock()
{
    int index = m_LargeBlockCount.load(std::memory_order_acquire);
    char* begin = static_cast<char*>(SystemMemAlign(m_LargeBlockSize));
    if (begin == nullptr)
        return false;
    LargeBlock& block = m_LargeBlocks[index];
    block.begin = begin;
    block.end = begin + m_LargeBlockSize;
    block.firstPage = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(begin) + kPageSize - 1) & ~uintptr_t(kPageSize - 1));
    // Counted before the cursor points into it, so that the range tests know the block as soon
    // as any page of it is handed out.
    m_LargeBlockCount.store(index + 1, std::memory_order_release);

    // The page at the block's first boundary is never handed out: the cursor starts one page in.
    uint32_t desired = static_cast<uint32_t>(index) | static_cast<uint32_t>(kPageSize);
    uint32_t current = m_PageCursor.load(std::memory_order_acquire);
    while (!m_PageCursor.compare_exchange_weak(current, desired, std::memory_order_acq_rel))
    {
    }
    return true;
}

void BucketAllocator::Deallocate(void* p)
{
    uint32_t elementSize = ElementSizeOf(p);
    Bucket* bucket = m_Buckets[static_cast<size_t>(GetBucketIndex(elementSize))];
    bucket->freeList.Push(static_cast<LockFreeNode*>(p));
    bucket->usedCount.fetch_sub(1, std::memory_order_relaxed);
}

bool BucketAllocator::TryDeallocate(void* p)
{
    if (!IsInLargeBlocks(p))
        return false;
    Deallocate(p);
    return true;
}

void* BucketAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t oldSize = ElementSizeOf(p);
    if (oldSize >= size)
        return p;
    void* result = Allocate(size, alignment);
    if (result == nullptr)
        return nullptr;
    memcpy(result, p, oldSize);
    Deallocate(p);
    return result;
}

bool BucketAllocator::IsInLargeBlocks(const void* p) const
{
    int count = m_LargeBlockCount.load(std::memory_order_acquire);
    const char* address = static_cast<const char*>(p);
    for (int i = 0; i < count; ++i)
    {
        if (address >= m_LargeBlocks[i].begin && address < m_LargeBlocks[i].end)
            return true;
    }
    return false;
}

bool BucketAllocator::Contains(const void* p) const
{
    return IsInLargeBlocks(p);
}

size_t BucketAllocator::GetPtrSize(const void* p) const
{
    return IsInLargeBlocks(p) ? ElementSizeOf(p) : 0;
}

bool BucketAllocator::CanBucketGrow(int bucketIndex) const
{
    const Bucket* bucket = m_Buckets[static_cast<size_t>(bucketIndex)];
    return bucket != nullptr && bucket->canGrow.load(std::memory_order_acquire) != 0;
}

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        const Bucket* bucket = m_Buckets[i];
        if (bucket != nullptr)
            total += bucket->elementSize * static_cast<size_t>(bucket->usedCount.load(std::memory_order_relaxed));
    }
    return total;
}

size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = 0;
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        const Bucket* bucket = m_Buckets[i];
        if (bucket != nullptr)
            total += bucket->elementSize * static_cast<size_t>(bucket->peakUsedCount.load(std::memory_order_relaxed));
    }
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const
{
    return m_LargeBlockSize * static_cast<size_t>(m_LargeBlockCount.load(std::memory_order_relaxed));
}

void* ReallocateBucketBlock(BaseAllocator& bucket, BaseAllocator& owner, void* p, size_t size, int alignment)
{
    if (alignment <= 16)
    {
        void* q = bucket.Reallocate(p, size, alignment);
        if (q != nullptr)
            return q;
    }
    size_t oldSize = bucket.GetPtrSize(p);
    void* q = owner.Allocate(size, alignment);
    if (q == nullptr)
        return nullptr;
    memcpy(q, p, oldSize < size ? oldSize : size);
    bucket.Deallocate(p);
    return q;
}
