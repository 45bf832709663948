// BucketAllocator: per size class a lock-free free list of elements in 16 KiB pages; pages are
// handed out from large system blocks by an atomic cursor and never returned.
#include "Runtime/Memory/BucketAllocator.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Threads/ThreadHandOff.h"

#include <cstring>
#include <new>

// The first element of a chain of free elements on a bucket's shared stack, when the element is
// large enough: it carries the chain's length, its last element and the chain below it, so that a
// pop takes the whole chain in one compare-exchange without reading the rest of it.
struct FreeChainHead
{
    // The chain's own links, as in a thread's list; the last element's is null.
    LockFreeNode* next;
    FreeChainHead* below;
    LockFreeNode* tail;
    // Both at most a thread list's limit; halves of one word, so the head stays four words.
    int16_t count;
    // How many of the chain's further elements, in list order, follow the head as addresses
    // (as many as the element holds, at most kMaxChainHints). A thread that takes the chain
    // fetches them all at once instead of missing on each link in turn.
    int16_t hintCount;
};

namespace
{
constexpr int kMaxChainHints = BucketAllocator::kThreadCacheLimit - 1;
static_assert(BucketAllocator::kThreadCacheLimit < 32767, "chain lengths are kept in 16 bits");

LockFreeNode** ChainHints(FreeChainHead* chain)
{
    return reinterpret_cast<LockFreeNode**>(chain + 1);
}

int ChainHintCapacity(size_t elementSize)
{
    const size_t room = (elementSize - sizeof(FreeChainHead)) / sizeof(LockFreeNode*);
    return room < static_cast<size_t>(kMaxChainHints) ? static_cast<int>(room) : kMaxChainHints;
}

// Records the addresses of the elements after the head, walking links the caller has just
// written (its own recently freed elements, or a fresh page), so the walk stays in cache.
void WriteChainHints(FreeChainHead* chain, int capacity)
{
    LockFreeNode** hints = ChainHints(chain);
    int written = 0;
    for (LockFreeNode* node = chain->next; node != nullptr && written < capacity; node = node->next)
        hints[written++] = node;
    chain->hintCount = static_cast<int16_t>(written);
}

// Read prefetches of each element's first line, which the allocation reads for its link.
// Written as an instruction: the compiler drops a loop of nothing but prefetch built-ins once
// this is inlined.
void PrefetchChainHints(FreeChainHead* chain)
{
    LockFreeNode* const* hints = ChainHints(chain);
    for (int i = 0; i < chain->hintCount; ++i)
        asm volatile("prefetcht0 %0" : : "m"(*reinterpret_cast<const char*>(hints[i])));
}
} // namespace

struct BucketAllocator::Bucket
{
    // The nodes are the free elements themselves. For a chained bucket the head is the top chain
    // (a FreeChainHead), else the first element of one list of them all.
    LockFreeStack freeList;
    // Whether the elements hold a chain head (all but the 16-byte ones with 8-byte pointers).
    bool chained;
    std::atomic<int> usedCount;
    std::atomic<int> pageCount;
    std::atomic<int> peakUsedCount;
    std::atomic<int> canGrow;
    size_t elementSize;
    size_t stride;
    // Element addresses a chain head holds (0 for an unchained bucket).
    int hintCapacity;
    // Only one thread fills a bucket with a new page at a time.
    Mutex growthLock;

    explicit Bucket(size_t size)
        : chained(size >= sizeof(FreeChainHead))
        , usedCount(0)
        , pageCount(0)
        , peakUsedCount(0)
        , canGrow(1)
        , elementSize(size)
        , stride((size + 15) & ~size_t(15))
        , hintCapacity(size >= sizeof(FreeChainHead) ? ChainHintCapacity(size) : 0)
    {
    }
};

namespace
{
// Guards every allocator's cache list and the owner fields. Never destroyed: threads may end
// after the static destructors have run.
Mutex& ThreadCacheRegistryLock()
{
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}

// Its destructor gives the thread's elements back when the thread ends; touched once per thread,
// when the thread makes its first cache.
struct ThreadCacheReaper
{
    bool armed = false;
    ~ThreadCacheReaper() { BucketAllocator::ReleaseThreadCaches(); }
};
thread_local ThreadCacheReaper t_ThreadCacheReaper;

// The walk of a batch pop reads next pointers of nodes that another thread may have popped and be
// writing plainly at that moment; such a read only ever leads to a failing compare-exchange (the
// tag moved on), so ThreadSanitizer is kept away from it, as from the stack's own pop.
#if defined(KAVRI_TSAN) || defined(__SANITIZE_THREAD__)
__attribute__((no_sanitize("thread"), noinline))
#endif
LockFreeNode* LoadNextOfListedNode(LockFreeNode* node)
{
    return __atomic_load_n(&node->next, __ATOMIC_RELAXED);
}

// Likewise a pop reads the chain below a head that another thread may just have popped.
#if defined(KAVRI_TSAN) || defined(__SANITIZE_THREAD__)
__attribute__((no_sanitize("thread"), noinline))
#endif
FreeChainHead* LoadBelowOfListedChain(FreeChainHead* chain)
{
    return __atomic_load_n(&chain->below, __ATOMIC_RELAXED);
}

inline void AddRelaxed(std::atomic<intptr_t>& counter, intptr_t delta)
{
    counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}
} // namespace

// Pushes chains already stacked from top to bottom (their heads written, the bottom's below
// overwritten) onto a chained bucket's shared stack in one compare-exchange.
static void PushFreeChains(BucketAllocator::Bucket& bucket, FreeChainHead* top, FreeChainHead* bottom)
{
    TaggedCell& head = bucket.freeList.m_Head;
    TaggedBits current = head.LoadBits();
    for (;;)
    {
        __atomic_store_n(&bottom->below, static_cast<FreeChainHead*>(TaggedCell::ValueOf(current)), __ATOMIC_RELAXED);
        if (head.CompareExchange(current, TaggedCell::Pack(top, TaggedCell::TagOf(current) + 1)))
            return;
    }
}

// A list from first to last (whose next is null) of count elements back to the shared stack.
static void PushFreeList(BucketAllocator::Bucket& bucket, LockFreeNode* first, LockFreeNode* last, int count)
{
    if (!bucket.chained)
    {
        bucket.freeList.PushChain(first, last);
        return;
    }
    FreeChainHead* chain = reinterpret_cast<FreeChainHead*>(first);
    chain->tail = last;
    chain->count = static_cast<int16_t>(count);
    WriteChainHints(chain, bucket.hintCapacity);
    PushFreeChains(bucket, chain, chain);
}

// A chain taken from the shared stack goes back without its head element. Its next element
// becomes the head and takes over the rest of the addresses, so nothing cold is walked.
static void PushChainRest(BucketAllocator::Bucket& bucket, FreeChainHead* taken)
{
    FreeChainHead* rest = reinterpret_cast<FreeChainHead*>(taken->next);
    const int hints = taken->hintCount > 0 ? taken->hintCount - 1 : 0;
    rest->tail = taken->tail;
    rest->count = static_cast<int16_t>(taken->count - 1);
    memcpy(ChainHints(rest), ChainHints(taken) + 1, sizeof(LockFreeNode*) * static_cast<size_t>(hints));
    rest->hintCount = static_cast<int16_t>(hints);
    PushFreeChains(bucket, rest, rest);
}

// The rest of a fresh page goes to the shared stack as chains no longer than a thread's list, in
// page order from the top, in one push. The page was just written, so the walk stays in cache.
static void PushPageChains(BucketAllocator::Bucket& bucket, LockFreeNode* first, int chainLength)
{
    FreeChainHead* top = nullptr;
    FreeChainHead* bottom = nullptr;
    for (LockFreeNode* node = first; node != nullptr;)
    {
        FreeChainHead* chain = reinterpret_cast<FreeChainHead*>(node);
        int count = 1;
        while (count < chainLength && node->next != nullptr)
        {
            node = node->next;
            ++count;
        }
        LockFreeNode* rest = node->next;
        node->next = nullptr;
        chain->tail = node;
        chain->count = static_cast<int16_t>(count);
        WriteChainHints(chain, bucket.hintCapacity);
        if (bottom != nullptr)
            bottom->below = chain;
        else
            top = chain;
        bottom = chain;
        node = rest;
    }
    PushFreeChains(bucket, top, bottom);
}

// A thread's list past its limit goes back but for its newest element, which the next allocation
// takes again: a thread freeing and allocating by turns at the limit does not pass whole lists to
// and fro. The only walk is the one recording addresses, over links this thread just wrote.
static void ReturnAllButNewest(BucketAllocator::Bucket& bucket, BucketAllocator::ThreadCache::List& list)
{
    LockFreeNode* newest = list.head;
    PushFreeList(bucket, newest->next, list.tail, list.count - 1);
    SetNodeNext(newest, nullptr);
    list.tail = newest;
    list.count = 1;
}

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
    , m_ThreadCaches(nullptr)
    , m_FirstBlockBegin(nullptr)
    , m_FirstBlockEnd(nullptr)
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
    {
        Mutex::AutoLock lock(ThreadCacheRegistryLock());
        BucketThreadCacheSlots& slots = t_BucketThreadCacheSlots;
        for (ThreadCache* cache = m_ThreadCaches; cache != nullptr;)
        {
            ThreadCache* next = cache->nextOfOwner;
            cache->owner = nullptr;
            cache->nextOfOwner = nullptr;
            // This thread's own cache goes at once; other threads free theirs when they end.
            for (int i = 0; i < kThreadCacheSlots; ++i)
            {
                if (slots.caches[i] == cache)
                {
                    slots.caches[i] = nullptr;
                    slots.identifiers[i] = 0;
                    SystemFree(cache);
                    break;
                }
            }
            cache = next;
        }
        m_ThreadCaches = nullptr;
    }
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

BucketAllocator::ThreadCache* BucketAllocator::GetThreadCache()
{
    ThreadCache* cache = FindThreadCache();
    return cache != nullptr ? cache : CreateThreadCache();
}

BucketAllocator::ThreadCache* BucketAllocator::CreateThreadCache()
{
    BucketThreadCacheSlots& slots = t_BucketThreadCacheSlots;
    Mutex::AutoLock lock(ThreadCacheRegistryLock());
    int free = -1;
    const int preferred = m_AllocatorIdentifier & (kThreadCacheSlots - 1);
    for (int k = 0; k < kThreadCacheSlots && free < 0; ++k)
    {
        const int i = (preferred + k) & (kThreadCacheSlots - 1);
        if (slots.caches[i] == nullptr)
            free = i;
        else if (slots.caches[i]->owner == nullptr)
        {
            // The slot's allocator is gone: the record is this thread's to free.
            SystemFree(slots.caches[i]);
            slots.caches[i] = nullptr;
            slots.identifiers[i] = 0;
            free = i;
        }
    }
    // A thread that uses more allocators than it has slots serves the others from the shared lists.
    if (free < 0)
        return nullptr;
    void* memory = SystemMemAlign(sizeof(ThreadCache));
    if (memory == nullptr)
        return nullptr;
    ThreadCache* cache = new (memory) ThreadCache();
    cache->owner = this;
    for (int i = 0; i < kThreadCacheBuckets; ++i)
    {
        cache->lists[i].head = nullptr;
        cache->lists[i].tail = nullptr;
        cache->lists[i].count = 0;
        cache->lists[i].limit = GetThreadCacheLimit(m_Granularity * static_cast<size_t>(i + 1));
        cache->lists[i].used.store(0, std::memory_order_relaxed);
        cache->lists[i].peakUsed.store(0, std::memory_order_relaxed);
    }
    cache->nextOfOwner = m_ThreadCaches;
    m_ThreadCaches = cache;
    slots.caches[free] = cache;
    slots.identifiers[free] = m_AllocatorIdentifier;
    t_ThreadCacheReaper.armed = true;
    return cache;
}

void BucketAllocator::ReleaseThreadCaches()
{
    BucketThreadCacheSlots& slots = t_BucketThreadCacheSlots;
    Mutex::AutoLock lock(ThreadCacheRegistryLock());
    for (int i = 0; i < kThreadCacheSlots; ++i)
    {
        ThreadCache* cache = slots.caches[i];
        if (cache == nullptr)
            continue;
        if (cache->owner != nullptr)
            cache->owner->RetireThreadCache(*cache);
        SystemFree(cache);
        slots.caches[i] = nullptr;
        slots.identifiers[i] = 0;
    }
}

void BucketAllocator::RetireThreadCache(ThreadCache& cache)
{
    for (int i = 0; i < kThreadCacheBuckets && static_cast<size_t>(i) < m_Buckets.size(); ++i)
    {
        Bucket* bucket = m_Buckets[static_cast<size_t>(i)];
        if (bucket == nullptr)
            continue;
        {
            // A finaliser frees what the main thread made through a hand-over the race checker
            // does not see (ThreadHandOff.h), so its list may hold elements whose last seen
            // writes are another thread's: the walk that gives them back is kept out of view
            // as those frees were.
            UnseenHandOffScope unseen;
            FlushThreadCache(cache, i);
        }
        // The peak as the statistics see it now is kept before the thread's own peak goes.
        int peak = static_cast<int>(CachedPeakCount(*bucket, i));
        intptr_t used = cache.lists[i].used.load(std::memory_order_relaxed);
        bucket->usedCount.fetch_add(static_cast<int>(used), std::memory_order_relaxed);
        int current = bucket->peakUsedCount.load(std::memory_order_relaxed);
        while (peak > current && !bucket->peakUsedCount.compare_exchange_weak(current, peak, std::memory_order_relaxed))
        {
        }
    }
    ThreadCache** link = &m_ThreadCaches;
    while (*link != nullptr && *link != &cache)
        link = &(*link)->nextOfOwner;
    if (*link != nullptr)
        *link = cache.nextOfOwner;
    cache.owner = nullptr;
    cache.nextOfOwner = nullptr;
}

LockFreeNode* BucketAllocator::PopShared(Bucket& bucket)
{
    for (;;)
    {
        LockFreeNode* last = nullptr;
        int count = 0;
        LockFreeNode* node = PopSharedChain(bucket, 1, last, count);
        if (node != nullptr)
        {
            // A whole chain came: all but its first element go back.
            if (count > 1)
            {
                if (bucket.chained)
                    PushChainRest(bucket, reinterpret_cast<FreeChainHead*>(node));
                else
                    PushFreeList(bucket, node->next, last, count - 1);
            }
            return node;
        }
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;

        int pages = bucket.pageCount.load(std::memory_order_acquire);
        bucket.growthLock.Lock();
        bool retry = bucket.pageCount.load(std::memory_order_acquire) != pages || AddPage(bucket);
        bucket.growthLock.Unlock();
        if (!retry)
            return nullptr;
    }
}

bool BucketAllocator::IsElementAddress(const void* p) const
{
    if ((reinterpret_cast<uintptr_t>(p) & 15) != 0)
        return false;
    const char* address = static_cast<const char*>(p);
    return (address >= m_FirstBlockBegin && address < m_FirstBlockEnd) || IsInLargeBlocks(p);
}

// Takes the top chain of a chained bucket, or up to maxCount elements of another, from the shared
// list with one compare-exchange. The tag changes with every push and pop, so when the exchange
// succeeds no node of the walked part left the list meanwhile and the walk read their true links.
// A walk (or a chain's below link) that raced with a pop may read anything: only addresses inside
// this allocator's large blocks, which stay mapped, are followed, and the exchange then fails.
LockFreeNode* BucketAllocator::PopSharedChain(Bucket& bucket, int maxCount, LockFreeNode*& last, int& count)
{
    TaggedCell& head = bucket.freeList.m_Head;
    TaggedBits current = head.LoadBits();
    while (bucket.chained)
    {
        FreeChainHead* chain = static_cast<FreeChainHead*>(TaggedCell::ValueOf(current));
        if (chain == nullptr)
            return nullptr;
        FreeChainHead* below = LoadBelowOfListedChain(chain);
        if (below != nullptr && !IsElementAddress(below))
        {
            current = head.LoadBits();
            continue;
        }
        if (head.CompareExchange(current, TaggedCell::Pack(below, TaggedCell::TagOf(current) + 1)))
        {
            // The chain is this thread's now: its head was written before it was pushed.
            last = chain->tail;
            count = chain->count;
            return reinterpret_cast<LockFreeNode*>(chain);
        }
    }
    for (;;)
    {
        LockFreeNode* first = static_cast<LockFreeNode*>(TaggedCell::ValueOf(current));
        if (first == nullptr)
            return nullptr;
        LockFreeNode* end = first;
        LockFreeNode* rest = LoadNextOfListedNode(end);
        int taken = 1;
        while (taken < maxCount && rest != nullptr && IsElementAddress(rest))
        {
            end = rest;
            rest = LoadNextOfListedNode(end);
            ++taken;
        }
        if (rest != nullptr && taken < maxCount && !IsElementAddress(rest))
        {
            // Only a raced walk sees a foreign link: start again from the head as it is now.
            current = head.LoadBits();
            continue;
        }
        if (head.CompareExchange(current, TaggedCell::Pack(rest, TaggedCell::TagOf(current) + 1)))
        {
            SetNodeNext(end, nullptr);
            last = end;
            count = taken;
            return first;
        }
    }
}

void* BucketAllocator::RefillThreadCache(ThreadCache& cache, Bucket& bucket, int index)
{
    // Refilled only when empty; kept in the order of the shared list, so that a thread is served
    // the elements of a fresh page one after another. A chained bucket's chains are never longer
    // than the list's limit, so a whole one fits.
    ThreadCache::List& list = cache.lists[index];
    for (;;)
    {
        LockFreeNode* last = nullptr;
        int count = 0;
        LockFreeNode* node = PopSharedChain(bucket, list.limit / 2 + 1, last, count);
        if (node != nullptr)
        {
            if (bucket.chained)
                PrefetchChainHints(reinterpret_cast<FreeChainHead*>(node));
            list.head = node->next;
            list.tail = last;
            list.count = count - 1;
            return node;
        }
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;

        int pages = bucket.pageCount.load(std::memory_order_acquire);
        bucket.growthLock.Lock();
        bool retry = bucket.pageCount.load(std::memory_order_acquire) != pages || AddPage(bucket, &list);
        bucket.growthLock.Unlock();
        if (!retry)
            return nullptr;
        if (list.head != nullptr)
        {
            node = list.head;
            list.head = node->next;
            --list.count;
            return node;
        }
    }
}

// The whole list goes back to the shared one, as one chain (a retiring thread's lists).
void BucketAllocator::FlushThreadCache(ThreadCache& cache, int index)
{
    ThreadCache::List& list = cache.lists[index];
    if (list.head == nullptr)
        return;
    PushFreeList(*m_Buckets[static_cast<size_t>(index)], list.head, list.tail, list.count);
    list.head = nullptr;
    list.tail = nullptr;
    list.count = 0;
}

void* BucketAllocator::Allocate(size_t size, int alignment)
{
    if (size > m_MaxBucketSize || alignment > 16)
        return nullptr;
    const int index = GetBucketIndex(size);
    Bucket* bucket = m_Buckets[static_cast<size_t>(index)];
    if (bucket == nullptr)
        return nullptr;

    ThreadCache* cache = index < kThreadCacheBuckets ? GetThreadCache() : nullptr;
    if (cache != nullptr)
    {
        ThreadCache::List& list = cache->lists[index];
        void* p = list.head;
        if (p != nullptr)
        {
            list.head = list.head->next;
            --list.count;
        }
        else
        {
            p = RefillThreadCache(*cache, *bucket, index);
            if (p == nullptr)
                return nullptr;
        }
        ThreadCache::List& counted = cache->lists[index];
        intptr_t used = counted.used.load(std::memory_order_relaxed) + 1;
        counted.used.store(used, std::memory_order_relaxed);
        if (used > counted.peakUsed.load(std::memory_order_relaxed))
            counted.peakUsed.store(used, std::memory_order_relaxed);
        return p;
    }

    LockFreeNode* node = PopShared(*bucket);
    if (node == nullptr)
        return nullptr;
    int used = bucket->usedCount.fetch_add(1, std::memory_order_relaxed) + 1;
    int peak = bucket->peakUsedCount.load(std::memory_order_relaxed);
    while (used > peak && !bucket->peakUsedCount.compare_exchange_weak(peak, used, std::memory_order_relaxed))
    {
    }
    return node;
}

bool BucketAllocator::AddPage(Bucket& bucket, ThreadCache::List* into)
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
        LockFreeNode* cut = nullptr;
        const int kept = into != nullptr ? into->limit : 0;
        int count = 0;
        for (char* element = page + kPageHeaderSize; element + bucket.elementSize <= pageEnd; element += bucket.stride)
        {
            LockFreeNode* node = reinterpret_cast<LockFreeNode*>(element);
            node->next = nullptr;
            if (last != nullptr)
                last->next = node;
            else
                first = node;
            last = node;
            if (++count == kept)
                cut = node;
        }
        if (into != nullptr && first != nullptr)
        {
            // Handed over without passing through the shared list, in page order.
            LockFreeNode* tail = cut != nullptr ? cut : last;
            LockFreeNode* rest = tail->next;
            tail->next = nullptr;
            into->head = first;
            into->tail = tail;
            into->count = count < kept ? count : kept;
            first = rest;
        }
        if (first != nullptr)
        {
            if (bucket.chained)
                PushPageChains(bucket, first, GetThreadCacheLimit(bucket.elementSize));
            else
                bucket.freeList.PushChain(first, last);
        }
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
    if (index == 0)
    {
        m_FirstBlockBegin = block.begin;
        m_FirstBlockEnd = block.end;
    }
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
    const int index = GetBucketIndex(elementSize);
    LockFreeNode* node = static_cast<LockFreeNode*>(p);
    ThreadCache* cache = index < kThreadCacheBuckets ? GetThreadCache() : nullptr;
    if (cache != nullptr)
    {
        ThreadCache::List& list = cache->lists[index];
        SetNodeNext(node, list.head);
        if (list.head == nullptr)
            list.tail = node;
        list.head = node;
        if (++list.count > list.limit)
            ReturnAllButNewest(*m_Buckets[static_cast<size_t>(index)], list);
        AddRelaxed(list.used, -1);
        return;
    }
    Bucket* bucket = m_Buckets[static_cast<size_t>(index)];
    SetNodeNext(node, nullptr);
    PushFreeList(*bucket, node, node, 1);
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

// Live elements of the shared counts plus every thread's own count. A thread's count goes below
// zero when it frees blocks of other threads; only the sum means something.
size_t BucketAllocator::GetAllocatedMemorySize() const
{
    Mutex::AutoLock lock(ThreadCacheRegistryLock());
    size_t total = 0;
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        const Bucket* bucket = m_Buckets[i];
        if (bucket == nullptr)
            continue;
        intptr_t used = bucket->usedCount.load(std::memory_order_relaxed);
        if (i < static_cast<size_t>(kThreadCacheBuckets))
        {
            for (const ThreadCache* cache = m_ThreadCaches; cache != nullptr; cache = cache->nextOfOwner)
                used += cache->lists[i].used.load(std::memory_order_relaxed);
        }
        if (used > 0)
            total += bucket->elementSize * static_cast<size_t>(used);
    }
    return total;
}

// Under the registry lock: the shared live count (when positive) plus every live thread's peak.
intptr_t BucketAllocator::CachedPeakCount(const Bucket& bucket, int index) const
{
    intptr_t shared = bucket.usedCount.load(std::memory_order_relaxed);
    intptr_t total = shared > 0 ? shared : 0;
    for (const ThreadCache* cache = m_ThreadCaches; cache != nullptr; cache = cache->nextOfOwner)
        total += cache->lists[index].peakUsed.load(std::memory_order_relaxed);
    return total;
}

// Exact while one thread allocates; with several, the threads' own peaks are summed, which may
// overstate the peak of the whole.
size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    Mutex::AutoLock lock(ThreadCacheRegistryLock());
    size_t total = 0;
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        const Bucket* bucket = m_Buckets[i];
        if (bucket == nullptr)
            continue;
        intptr_t peak = bucket->peakUsedCount.load(std::memory_order_relaxed);
        if (i < static_cast<size_t>(kThreadCacheBuckets))
        {
            intptr_t cached = CachedPeakCount(*bucket, static_cast<int>(i));
            if (cached > peak)
                peak = cached;
        }
        if (peak > 0)
            total += bucket->elementSize * static_cast<size_t>(peak);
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
