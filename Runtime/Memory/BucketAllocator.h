// BucketAllocator: lock-free allocator for small blocks (up to granularity x bucket count bytes)
// carved from 16 KiB pages of a few large system blocks; a block's page names its size class.
// Each thread keeps a short free list per size class of its own, so that the common allocation
// and free touch no shared cache line; what the threads give back is kept as a bit per element,
// and handed out again lowest address first.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

struct LockFreeNode;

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
    // Size classes a thread keeps free elements of, and how many it holds per class before it
    // hands all but the newest back to the pages: kThreadCacheBytes worth, within the bounds.
    static constexpr int kThreadCacheBuckets = 32;
    static constexpr int kThreadCacheLimit = 64;
    static constexpr int kThreadCacheMinimumLimit = 8;
    static constexpr size_t kThreadCacheBytes = 8192;
    // The most one refill takes for a thread that keeps using up whole refills without freeing
    // into them (a loading thread, whose objects another thread frees): a page's elements or
    // kThreadCacheRefillBytes worth, whichever is more, and never more than the limit here.
    static constexpr int kThreadCacheRefillLimit = 256;
    static constexpr size_t kThreadCacheRefillBytes = 32768;
    // The most a thread keeps of one class of elements of this size.
    static int GetThreadCacheLimit(size_t elementSize)
    {
        size_t limit = kThreadCacheBytes / (elementSize != 0 ? elementSize : 1);
        return limit > static_cast<size_t>(kThreadCacheLimit) ? kThreadCacheLimit
            : limit < static_cast<size_t>(kThreadCacheMinimumLimit) ? kThreadCacheMinimumLimit : static_cast<int>(limit);
    }
    // Thread caches one thread can hold at once (one per allocator it uses).
    static constexpr int kThreadCacheSlots = 4;
    static_assert((kThreadCacheSlots & (kThreadCacheSlots - 1)) == 0, "slots are picked by the low bits of the identifier");

    // A thread's free elements of one allocator. Only the owning thread touches the lists; the
    // counts are also read by the statistics on other threads, so they are atomics that the owner
    // updates with plain loads and stores.
    struct ThreadCache
    {
        // One size class, in one cache line with its counts.
        struct List
        {
            LockFreeNode* head;
            int count;
            int limit;
            // The most the list keeps now: its limit, or while larger the last refill's batch, so
            // that a thread freeing a few blocks into a large refill does not hand it all back.
            int hold;
            // Set when this thread's last refill found the class used up (no freed element left and
            // no page to add): the next allocator in line is asked at once until a refill succeeds.
            int usedUp;
            // Elements the last refill got, and `used` as it stood then: a refill that finds the
            // whole last one allocated (no frees past the hold since) asks for twice as many.
            int batch;
            intptr_t usedAtRefill;
            // Allocations minus frees made by this thread, and the highest value that reached.
            std::atomic<intptr_t> used;
            std::atomic<intptr_t> peakUsed;
        };

        List lists[kThreadCacheBuckets];
        // Null once the allocator is destroyed; the thread then only frees the record.
        BucketAllocator* owner;
        ThreadCache* nextOfOwner;
    };
    // Gives the calling thread's cached elements of every allocator back; run when a thread ends.
    static void ReleaseThreadCaches();

    // The paths the memory manager inlines, which make no call: a size of at most
    // GetMaxBucketSize (alignment 16) served from the calling thread's cache, or null when the
    // cache has no element of its class (Allocate then refills it); and a block of this allocator
    // freed into the cache, false when that is not possible (TryDeallocate then frees it).
    void* TryAllocateFromThreadCache(size_t size);
    bool TryDeallocateToThreadCache(void* p);
    // Whether the calling thread last found the class of this size used up (see List::usedUp).
    bool IsClassUsedUp(size_t size) const;

    // The front over the process's two bucket allocators (16-byte classes up to 128 bytes, then
    // 32-byte ones up to 1 KiB), which every label they serve shares: per request class, the
    // calling thread's own list of the bucket that serves it, reached by one thread-local load.
    // The paths answer exactly as the two allocators' thread-cache paths above would.
    static void OpenFront(BucketAllocator* small, BucketAllocator* medium);
    static BucketAllocator* GetFrontSmall() { return s_FrontSmall; }
    static constexpr int kFrontSmallClassCount = 8;
    static constexpr int kFrontClassCount = kFrontSmallClassCount + 32;
    static constexpr size_t kFrontMaxSize = 1024;
    // -1 for 0 and for sizes above 1 KiB.
    static int FrontClassOf(size_t size);
    static void* TryAllocateFromFront(size_t size);
    // A request of a small class whose list this thread last found used up, from the medium
    // bucket's list of its size, as the thread-cache paths then ask it first; null for any other
    // request or an empty list.
    static void* TryAllocateFromFrontPastUsedUp(size_t size);
    static bool TryDeallocateToFront(void* p);
    // The front's pops for a thread that takes many blocks (a load) ask for the lines of a block
    // kPrefetchDistance pops ahead, for writing: such a thread fills each block as it takes it, and
    // a store that waits for memory holds up every store after it. Prefetches never fault,
    // whatever the address.
    static constexpr uintptr_t kPrefetchDistance = 4;
    static constexpr size_t kCacheLineSize = 64;

    struct LargeBlock
    {
        char* begin;
        char* end;
        char* firstPage;
        // Per page of the block, a bit per element that is free and in no thread's list (set by
        // the threads that give elements back, taken whole words at a time).
        std::atomic<uint64_t>* freeBits;
    };

private:
    // With a thread's empty list, the page's first elements (up to `keep`) go to that list; the
    // rest are marked free.
    bool AddPage(Bucket& bucket, ThreadCache::List* into = nullptr, int keep = 0);
    // One free element, adding a page when there is none; null when the bucket can no longer grow.
    LockFreeNode* PopShared(Bucket& bucket);
    ThreadCache* GetThreadCache();
    ThreadCache* FindThreadCache() const;
    ThreadCache* CreateThreadCache();
    void* RefillThreadCache(ThreadCache& cache, Bucket& bucket, int index);
    // Elements the next refill of this list takes (see List::batch).
    int NextRefillCount(const Bucket& bucket, ThreadCache::List& list) const;
    // Up to maxCount free elements, from the lowest page that holds any and within it from the
    // lowest up, as a list from the result to last; null when the pages hold none.
    LockFreeNode* TakeFreeElements(Bucket& bucket, int maxCount, LockFreeNode*& last, int& count);
    bool TakeFromPage(Bucket& bucket, uint32_t block, uint32_t page, int maxCount, LockFreeNode*& first, LockFreeNode*& last, int& count);
    // Marks every element of a null-terminated list free in its page.
    void ReturnFreeElements(Bucket& bucket, LockFreeNode* first);
    void ReturnAllButNewest(Bucket& bucket, ThreadCache::List& list);
    void SetFreeBits(Bucket& bucket, char* page, uint32_t word, uint64_t bits);
    std::atomic<uint64_t>* PageFreeBits(uint32_t block, uint32_t page) const;
    void MarkPagePartial(Bucket& bucket, uint32_t block, uint32_t page);
    void ClearPagePartial(Bucket& bucket, uint32_t block, uint32_t page);
    void ClearBlockPartial(Bucket& bucket, uint32_t block);
    void FlushThreadCache(ThreadCache& cache, int index);
    // Under the registry lock: the cache's elements go back to the pages and its counts into the
    // shared ones.
    void RetireThreadCache(ThreadCache& cache);
    intptr_t CachedPeakCount(const Bucket& bucket, int index) const;
    // Under the growth lock: reserves a further large block and points the page cursor at it.
    bool ReserveLargeBlock();
    bool IsInLargeBlocks(const void* p) const;

    // Pops and pushes one element of a thread's list, with its counts.
    static void* PopFromList(ThreadCache::List& list);
    static void PrefetchAhead(const ThreadCache::List& list, const void* p, size_t size);
    static void PushToList(ThreadCache::List& list, void* p);
    // Points the calling thread's front at a new cache of a front allocator, or away from one
    // about to be freed.
    void AddToFront(ThreadCache& cache) const;
    static void RemoveFromFront(const ThreadCache& cache);

    static inline BucketAllocator* s_FrontSmall = nullptr;
    static inline BucketAllocator* s_FrontMedium = nullptr;
    // The first large blocks of the two (empty while the front is closed).
    static inline const char* s_FrontSmallBegin = nullptr;
    static inline const char* s_FrontSmallEnd = nullptr;
    static inline const char* s_FrontMediumBegin = nullptr;
    static inline const char* s_FrontMediumEnd = nullptr;

    size_t m_Granularity;
    int m_Shift;
    size_t m_MaxBucketSize;
    size_t m_LargeBlockSize;
    LargeBlock* m_LargeBlocks;
    std::atomic<int> m_LargeBlockCount;
    // Low 8 bits: index of the large block pages come from; the rest: byte offset of the next page.
    std::atomic<uint32_t> m_PageCursor;
    int m_MaxLargeBlocks;
    // Pages a large block has room for, 64-bit words of free bits per page (enough for the
    // smallest class), and words of page and block hints per bucket.
    uint32_t m_PagesPerBlock;
    int m_PageBitWords;
    int m_PartialPageWords;
    int m_PartialBlockWords;
    dynamic_array<Bucket*> m_Buckets;
    Mutex m_GrowthLock;
    // The threads' caches of this allocator (under the process-wide registry lock).
    ThreadCache* m_ThreadCaches;
    // The range of the first large block, set once before any block is handed out (empty until).
    const char* m_FirstBlockBegin;
    const char* m_FirstBlockEnd;
};

// The calling thread's caches, by allocator identifier (0: free slot). Trivially destructible and
// constant-initialised, so that reading it needs no initialisation guard.
struct BucketThreadCacheSlots
{
    int identifiers[BucketAllocator::kThreadCacheSlots];
    BucketAllocator::ThreadCache* caches[BucketAllocator::kThreadCacheSlots];
};
inline thread_local BucketThreadCacheSlots t_BucketThreadCacheSlots = {};

// Where a thread's front points while it has no cache of the class's bucket: empty and holding
// nothing, so that the paths fail on it without writing it.
inline BucketAllocator::ThreadCache::List g_EmptyBucketFrontList = {};

// The calling thread's front lists by request class (see BucketAllocator::OpenFront). Constant-
// initialised, so that reading it needs no initialisation guard.
struct BucketFrontLists
{
    BucketAllocator::ThreadCache::List* lists[BucketAllocator::kFrontClassCount];
    constexpr BucketFrontLists() : lists()
    {
        for (BucketAllocator::ThreadCache::List*& list : lists)
            list = &g_EmptyBucketFrontList;
    }
};
inline thread_local BucketFrontLists t_BucketFrontLists;

// The front's class of a request by its 16-byte step: the step itself in the small bucket's range,
// then the medium bucket's 32-byte class after the small ones.
struct BucketFrontClassTable
{
    uint8_t classOfStep[BucketAllocator::kFrontMaxSize / 16];
    constexpr BucketFrontClassTable() : classOfStep()
    {
        for (int step = 0; step < static_cast<int>(BucketAllocator::kFrontMaxSize / 16); ++step)
            classOfStep[step] = static_cast<uint8_t>(step < BucketAllocator::kFrontSmallClassCount ? step : BucketAllocator::kFrontSmallClassCount + step / 2);
    }
};
inline constexpr BucketFrontClassTable kBucketFrontClasses = BucketFrontClassTable();

__attribute__((always_inline)) inline int BucketAllocator::FrontClassOf(size_t size)
{
    const size_t last = size - 1;
    return last < kFrontMaxSize ? kBucketFrontClasses.classOfStep[last >> 4] : -1;
}

__attribute__((always_inline)) inline void* BucketAllocator::PopFromList(ThreadCache::List& list)
{
    LockFreeNode* node = list.head;
    if (__builtin_expect(node == nullptr, 0))
        return nullptr;
    list.head = *reinterpret_cast<LockFreeNode* const*>(node);
    --list.count;
    intptr_t used = list.used.load(std::memory_order_relaxed) + 1;
    list.used.store(used, std::memory_order_relaxed);
    if (used > list.peakUsed.load(std::memory_order_relaxed))
        list.peakUsed.store(used, std::memory_order_relaxed);
    return node;
}

__attribute__((always_inline)) inline void BucketAllocator::PushToList(ThreadCache::List& list, void* p)
{
    *reinterpret_cast<LockFreeNode**>(p) = list.head;
    list.head = static_cast<LockFreeNode*>(p);
    ++list.count;
    list.used.store(list.used.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

__attribute__((always_inline)) inline void BucketAllocator::PrefetchAhead(const ThreadCache::List& list, const void* p, size_t size)
{
    // Only for a thread that takes whole refills without freeing into them (its hold raised past
    // the limit): one that frees what it takes finds its blocks in the cache already. A list
    // refilled from a page runs through neighbours a stride apart: the block that many pops from
    // now lies as far on. Any other list's next block is the one asked for.
    const LockFreeNode* const next = list.head;
    if (__builtin_expect(list.hold <= list.limit, 1) || next == nullptr)
        return;
    const uintptr_t step = uintptr_t(next) - uintptr_t(p);
    const char* const ahead = step <= kFrontMaxSize ? static_cast<const char*>(p) + kPrefetchDistance * step : reinterpret_cast<const char*>(next);
    for (size_t offset = 0; offset < size; offset += kCacheLineSize)
        __builtin_prefetch(ahead + offset, 1);
}

__attribute__((always_inline)) inline void* BucketAllocator::TryAllocateFromFront(size_t size)
{
    const int index = FrontClassOf(size);
    if (__builtin_expect(index < 0, 0))
        return nullptr;
    ThreadCache::List& list = *t_BucketFrontLists.lists[index];
    void* p = PopFromList(list);
    if (__builtin_expect(p != nullptr, 1))
        PrefetchAhead(list, p, size);
    return p;
}

__attribute__((always_inline)) inline void* BucketAllocator::TryAllocateFromFrontPastUsedUp(size_t size)
{
    const int index = FrontClassOf(size);
    if (index < 0 || index >= kFrontSmallClassCount || t_BucketFrontLists.lists[index]->usedUp == 0)
        return nullptr;
    // The medium bucket's 32-byte classes follow the small ones.
    ThreadCache::List& list = *t_BucketFrontLists.lists[kFrontSmallClassCount + static_cast<int>((size - 1) >> 5)];
    void* p = PopFromList(list);
    if (__builtin_expect(p != nullptr, 1))
        PrefetchAhead(list, p, size);
    return p;
}

__attribute__((always_inline)) inline bool BucketAllocator::TryDeallocateToFront(void* p)
{
    // Only the first large blocks, as the thread-cache path.
    const char* address = static_cast<const char*>(p);
    int shift = 4;
    int first = 0;
    if (address < s_FrontSmallBegin || address >= s_FrontSmallEnd)
    {
        if (address < s_FrontMediumBegin || address >= s_FrontMediumEnd)
            return false;
        shift = 5;
        first = kFrontSmallClassCount;
    }
    const uint32_t elementSize = *reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kPageSize - 1));
    const int index = first + static_cast<int>((elementSize - 1) >> shift);
    ThreadCache::List& list = *t_BucketFrontLists.lists[index];
    if (__builtin_expect(list.count >= list.hold, 0))
        return false;
    PushToList(list, p);
    return true;
}

inline BucketAllocator::ThreadCache* BucketAllocator::FindThreadCache() const
{
    // Each allocator's cache sits in the slot its identifier picks, unless that was taken.
    const BucketThreadCacheSlots& slots = t_BucketThreadCacheSlots;
    const int preferred = m_AllocatorIdentifier & (kThreadCacheSlots - 1);
    if (__builtin_expect(slots.identifiers[preferred] == m_AllocatorIdentifier, 1))
        return slots.caches[preferred];
    for (int i = 0; i < kThreadCacheSlots; ++i)
    {
        if (slots.identifiers[i] == m_AllocatorIdentifier)
            return slots.caches[i];
    }
    return nullptr;
}

__attribute__((always_inline)) inline void* BucketAllocator::TryAllocateFromThreadCache(size_t size)
{
    const int index = GetBucketIndex(size);
    ThreadCache* cache = index < kThreadCacheBuckets ? FindThreadCache() : nullptr;
    return __builtin_expect(cache != nullptr, 1) ? PopFromList(cache->lists[index]) : nullptr;
}

__attribute__((always_inline)) inline bool BucketAllocator::IsClassUsedUp(size_t size) const
{
    const int index = GetBucketIndex(size);
    const ThreadCache* cache = index < kThreadCacheBuckets ? FindThreadCache() : nullptr;
    return cache != nullptr && cache->lists[index].usedUp != 0;
}

__attribute__((always_inline)) inline bool BucketAllocator::TryDeallocateToThreadCache(void* p)
{
    // Only the first large block: the usual set never has another.
    const char* address = static_cast<const char*>(p);
    if (address < m_FirstBlockBegin || address >= m_FirstBlockEnd)
        return false;
    const uint32_t elementSize = *reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kPageSize - 1));
    const int index = GetBucketIndex(elementSize);
    ThreadCache* cache = index < kThreadCacheBuckets ? FindThreadCache() : nullptr;
    if (__builtin_expect(cache != nullptr, 1))
    {
        ThreadCache::List& list = cache->lists[index];
        if (__builtin_expect(list.count < list.hold, 1))
        {
            PushToList(list, p);
            return true;
        }
    }
    return false;
}

// Reallocates a block the bucket allocator owns for an allocator that puts the buckets in front of
// itself: in place when the block's bucket still fits, else moved into a block of `owner`.
void* ReallocateBucketBlock(BaseAllocator& bucket, BaseAllocator& owner, void* p, size_t size, int alignment);
