// BucketAllocator: per size class the threads' own free lists over a bit per free element in each
// 16 KiB page; pages are handed out from large system blocks by an atomic cursor and never returned.
#include "Runtime/Memory/BucketAllocator.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/LockFree.h"

#include <cstring>
#include <new>

namespace
{
constexpr int kBitsPerWord = 64;

inline int LowestBit(uint64_t bits)
{
    return __builtin_ctzll(bits);
}

inline int WordsFor(size_t bits)
{
    return static_cast<int>((bits + kBitsPerWord - 1) / kBitsPerWord);
}

// Elements of this size at this stride that fit entirely in a page after its header.
uint32_t ElementsPerPage(size_t elementSize, size_t stride)
{
    const size_t room = BucketAllocator::kPageSize - BucketAllocator::kPageHeaderSize;
    return elementSize > room ? 0u : static_cast<uint32_t>((room - elementSize) / stride + 1);
}

// Sets bits that may already be set: only touches the shared line when one is missing.
inline void SetBits(std::atomic<uint64_t>& word, uint64_t bits)
{
    if ((word.load(std::memory_order_seq_cst) & bits) != bits)
        word.fetch_or(bits, std::memory_order_seq_cst);
}
} // namespace

// The shared store of free elements is a bit per element in a table beside each large block,
// so that elements are handed out again in address order: the lowest page that holds free
// elements first, and its elements from the lowest up. A load that fills memory freed in scattered
// order then writes it front to back, as it would fresh memory.
struct BucketAllocator::Bucket
{
    std::atomic<int> usedCount;
    std::atomic<int> pageCount;
    std::atomic<int> peakUsedCount;
    std::atomic<int> canGrow;
    size_t elementSize;
    size_t stride;
    uint32_t elementsPerPage;
    // ceil(2^32 / stride): an element's offset in its page times this, shifted down by 32, is its
    // index (offsets are exact multiples of the stride, far below 2^32 / stride).
    uint32_t strideReciprocal;
    // Only one thread fills a bucket with a new page at a time.
    Mutex growthLock;
    // Hints, never missing a page that has free elements: a bit per page of each large block
    // (pageWordsPerBlock words per block) set once the page may hold free elements of this bucket,
    // and a bit per large block set once any of its pages may.
    std::atomic<uint64_t>* partialPages;
    std::atomic<uint64_t>* partialBlocks;

    Bucket(size_t size, std::atomic<uint64_t>* pages, int pageWords, std::atomic<uint64_t>* blocks, int blockWords)
        : usedCount(0)
        , pageCount(0)
        , peakUsedCount(0)
        , canGrow(1)
        , elementSize(size)
        , stride((size + 15) & ~size_t(15))
        , elementsPerPage(ElementsPerPage(size, (size + 15) & ~size_t(15)))
        , strideReciprocal(static_cast<uint32_t>((uint64_t(1) << 32) / ((size + 15) & ~size_t(15)) + 1))
        , partialPages(pages)
        , partialBlocks(blocks)
    {
        for (int i = 0; i < pageWords; ++i)
            new (&pages[i]) std::atomic<uint64_t>(0);
        for (int i = 0; i < blockWords; ++i)
            new (&blocks[i]) std::atomic<uint64_t>(0);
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

inline void AddRelaxed(std::atomic<intptr_t>& counter, intptr_t delta)
{
    counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}
} // namespace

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

// The page header's second word: the index of the large block the page lies in.
static uint32_t BlockIndexOf(const char* page)
{
    return reinterpret_cast<const uint32_t*>(page)[1];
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
    , m_PagesPerBlock(static_cast<uint32_t>((largeBlockSize + kPageSize - 1) / kPageSize))
    , m_PageBitWords(WordsFor(ElementsPerPage(granularity, (granularity + 15) & ~size_t(15))))
    , m_PartialPageWords(WordsFor((largeBlockSize + kPageSize - 1) / kPageSize))
    , m_PartialBlockWords(WordsFor(static_cast<size_t>(maxLargeBlocks > 0 ? maxLargeBlocks : 0)))
    , m_Buckets(kMemDynamicArray)
    , m_ThreadCaches(nullptr)
    , m_FirstBlockBegin(nullptr)
    , m_FirstBlockEnd(nullptr)
{
    m_Buckets.resize_initialized(static_cast<size_t>(bucketCount), nullptr);
    // Each bucket's hints of pages with free elements follow its record.
    const int pageWords = (maxLargeBlocks > 0 ? maxLargeBlocks : 0) * m_PartialPageWords;
    const size_t recordBytes = (sizeof(Bucket) + 15) & ~size_t(15);
    const size_t bytes = recordBytes + sizeof(std::atomic<uint64_t>) * static_cast<size_t>(pageWords + m_PartialBlockWords);
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        char* memory = static_cast<char*>(KavriMalloc(bytes, 16, kMemDefault, kAllocateOptionNone, "", 0));
        if (memory == nullptr)
            continue;
        auto* words = reinterpret_cast<std::atomic<uint64_t>*>(memory + recordBytes);
        m_Buckets[i] = new (memory) Bucket(granularity * (i + 1), words, pageWords, words + pageWords, m_PartialBlockWords);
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
                    RemoveFromFront(*cache);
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
            RemoveFromFront(*slots.caches[i]);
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
        cache->lists[i].count = 0;
        cache->lists[i].limit = GetThreadCacheLimit(m_Granularity * static_cast<size_t>(i + 1));
        cache->lists[i].hold = cache->lists[i].limit;
        cache->lists[i].usedUp = 0;
        cache->lists[i].batch = 0;
        cache->lists[i].usedAtRefill = 0;
        cache->lists[i].used.store(0, std::memory_order_relaxed);
        cache->lists[i].peakUsed.store(0, std::memory_order_relaxed);
    }
    cache->nextOfOwner = m_ThreadCaches;
    m_ThreadCaches = cache;
    slots.caches[free] = cache;
    slots.identifiers[free] = m_AllocatorIdentifier;
    t_ThreadCacheReaper.armed = true;
    AddToFront(*cache);
    return cache;
}

void BucketAllocator::OpenFront(BucketAllocator* small, BucketAllocator* medium)
{
    if (small == nullptr || medium == nullptr)
        return;
    s_FrontSmall = small;
    s_FrontMedium = medium;
    s_FrontSmallBegin = small->m_FirstBlockBegin;
    s_FrontSmallEnd = small->m_FirstBlockEnd;
    s_FrontMediumBegin = medium->m_FirstBlockBegin;
    s_FrontMediumEnd = medium->m_FirstBlockEnd;
    // The opening thread may hold caches of both already.
    Mutex::AutoLock lock(ThreadCacheRegistryLock());
    if (ThreadCache* cache = small->FindThreadCache())
        small->AddToFront(*cache);
    if (ThreadCache* cache = medium->FindThreadCache())
        medium->AddToFront(*cache);
}

void BucketAllocator::AddToFront(ThreadCache& cache) const
{
    BucketFrontLists& front = t_BucketFrontLists;
    if (this == s_FrontSmall)
    {
        for (int i = 0; i < kFrontSmallClassCount; ++i)
            front.lists[i] = &cache.lists[i];
    }
    else if (this == s_FrontMedium)
    {
        for (int i = kFrontSmallClassCount; i < kFrontClassCount; ++i)
            front.lists[i] = &cache.lists[i - kFrontSmallClassCount];
    }
}

void BucketAllocator::RemoveFromFront(const ThreadCache& cache)
{
    BucketFrontLists& front = t_BucketFrontLists;
    for (int i = 0; i < kFrontClassCount; ++i)
    {
        if (front.lists[i] >= &cache.lists[0] && front.lists[i] < &cache.lists[kThreadCacheBuckets])
            front.lists[i] = &g_EmptyBucketFrontList;
    }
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
        RemoveFromFront(*cache);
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
        // A finaliser's list holds elements another thread wrote; the hand-over that gave them
        // to it orders those writes before this walk.
        FlushThreadCache(cache, i);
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

std::atomic<uint64_t>* BucketAllocator::PageFreeBits(uint32_t block, uint32_t page) const
{
    return m_LargeBlocks[block].freeBits + size_t(page) * static_cast<size_t>(m_PageBitWords);
}

void BucketAllocator::MarkPagePartial(Bucket& bucket, uint32_t block, uint32_t page)
{
    SetBits(bucket.partialPages[block * static_cast<uint32_t>(m_PartialPageWords) + page / kBitsPerWord], uint64_t(1) << (page % kBitsPerWord));
    SetBits(bucket.partialBlocks[block / kBitsPerWord], uint64_t(1) << (block % kBitsPerWord));
}

// A page found without free elements loses its hint. A free that set bits meanwhile may have seen
// the hint still set and left it, so the page is looked at once more after the hint is cleared.
void BucketAllocator::ClearPagePartial(Bucket& bucket, uint32_t block, uint32_t page)
{
    std::atomic<uint64_t>& hint = bucket.partialPages[block * static_cast<uint32_t>(m_PartialPageWords) + page / kBitsPerWord];
    hint.fetch_and(~(uint64_t(1) << (page % kBitsPerWord)), std::memory_order_seq_cst);
    const std::atomic<uint64_t>* bits = PageFreeBits(block, page);
    const int words = WordsFor(bucket.elementsPerPage);
    for (int w = 0; w < words; ++w)
    {
        if (bits[w].load(std::memory_order_seq_cst) != 0)
        {
            MarkPagePartial(bucket, block, page);
            return;
        }
    }
}

// Likewise for a large block none of whose pages is hinted any more.
void BucketAllocator::ClearBlockPartial(Bucket& bucket, uint32_t block)
{
    std::atomic<uint64_t>& hint = bucket.partialBlocks[block / kBitsPerWord];
    const uint64_t bit = uint64_t(1) << (block % kBitsPerWord);
    hint.fetch_and(~bit, std::memory_order_seq_cst);
    const std::atomic<uint64_t>* pages = bucket.partialPages + block * static_cast<uint32_t>(m_PartialPageWords);
    for (int w = 0; w < m_PartialPageWords; ++w)
    {
        if (pages[w].load(std::memory_order_seq_cst) != 0)
        {
            SetBits(hint, bit);
            return;
        }
    }
}

// Takes free elements of one page, from the lowest up, until count reaches maxCount, appending
// them to the list from first to last. True when the page may still hold free elements.
bool BucketAllocator::TakeFromPage(Bucket& bucket, uint32_t block, uint32_t page, int maxCount, LockFreeNode*& firstOut, LockFreeNode*& lastOut, int& countOut)
{
    // The list is built in locals: written through references, every link stored below could be
    // taken to alias them, and all three would be stored and reloaded for each element.
    LockFreeNode* first = firstOut;
    LockFreeNode* last = lastOut;
    int count = countOut;
    bool mayHoldMore = false;
    std::atomic<uint64_t>* bits = PageFreeBits(block, page);
    char* elements = m_LargeBlocks[block].firstPage + size_t(page) * kPageSize + kPageHeaderSize;
    const size_t stride = bucket.stride;
    const int words = WordsFor(bucket.elementsPerPage);
    for (int w = 0; w < words; ++w)
    {
        if (count >= maxCount)
        {
            mayHoldMore = true;
            break;
        }
        if (bits[w].load(std::memory_order_relaxed) == 0)
            continue;
        uint64_t taken = bits[w].exchange(0, std::memory_order_acquire);
        const int wanted = maxCount - count;
        bool partlyTaken = false;
        if (wanted < kBitsPerWord && __builtin_popcountll(taken) > wanted)
        {
            // The lowest ones are kept, the rest go back.
            uint64_t rest = taken;
            uint64_t mine = 0;
            for (int k = 0; k < wanted; ++k)
            {
                const uint64_t lowest = rest & (~rest + 1);
                mine |= lowest;
                rest ^= lowest;
            }
            bits[w].fetch_or(rest, std::memory_order_seq_cst);
            MarkPagePartial(bucket, block, page);
            taken = mine;
            partlyTaken = true;
        }
        char* wordElements = elements + size_t(w) * kBitsPerWord * stride;
        const int low = taken != 0 ? LowestBit(taken) : 0;
        const uint64_t run = taken >> low;
        if (taken != 0 && (run & (run + 1)) == 0)
        {
            // One run of neighbours (a page freed whole, or fresh): linked by the stride.
            const int runLength = kBitsPerWord - __builtin_clzll(run);
            char* element = wordElements + size_t(low) * stride;
            LockFreeNode* node = reinterpret_cast<LockFreeNode*>(element);
            if (last != nullptr)
                last->next = node;
            else
                first = node;
            for (int k = 1; k < runLength; ++k)
            {
                char* next = element + stride;
                reinterpret_cast<LockFreeNode*>(element)->next = reinterpret_cast<LockFreeNode*>(next);
                element = next;
            }
            last = reinterpret_cast<LockFreeNode*>(element);
            count += runLength;
            taken = 0;
        }
        while (taken != 0)
        {
            LockFreeNode* node = reinterpret_cast<LockFreeNode*>(wordElements + size_t(LowestBit(taken)) * stride);
            taken &= taken - 1;
            if (last != nullptr)
                last->next = node;
            else
                first = node;
            last = node;
            ++count;
        }
        if (partlyTaken)
        {
            mayHoldMore = true;
            break;
        }
    }
    firstOut = first;
    lastOut = last;
    countOut = count;
    return mayHoldMore;
}

LockFreeNode* BucketAllocator::TakeFreeElements(Bucket& bucket, int maxCount, LockFreeNode*& last, int& count)
{
    LockFreeNode* first = nullptr;
    last = nullptr;
    count = 0;
    for (int bw = 0; bw < m_PartialBlockWords && count < maxCount; ++bw)
    {
        uint64_t blocks = bucket.partialBlocks[bw].load(std::memory_order_seq_cst);
        while (blocks != 0 && count < maxCount)
        {
            const uint32_t block = static_cast<uint32_t>(bw * kBitsPerWord + LowestBit(blocks));
            blocks &= blocks - 1;
            bool blockHoldsMore = false;
            std::atomic<uint64_t>* hints = bucket.partialPages + block * static_cast<uint32_t>(m_PartialPageWords);
            for (int pw = 0; pw < m_PartialPageWords && !blockHoldsMore; ++pw)
            {
                uint64_t pages = hints[pw].load(std::memory_order_seq_cst);
                while (pages != 0)
                {
                    if (count >= maxCount)
                    {
                        blockHoldsMore = true;
                        break;
                    }
                    const uint32_t page = static_cast<uint32_t>(pw * kBitsPerWord + LowestBit(pages));
                    pages &= pages - 1;
                    if (TakeFromPage(bucket, block, page, maxCount, first, last, count))
                    {
                        blockHoldsMore = true;
                        break;
                    }
                    ClearPagePartial(bucket, block, page);
                }
            }
            if (!blockHoldsMore)
                ClearBlockPartial(bucket, block);
        }
    }
    if (last != nullptr)
        last->next = nullptr;
    return first;
}

// Marks a null-terminated list of elements free in their pages. Neighbours in one word of one
// page's bits are set together, and an element's link is read before it is published.
void BucketAllocator::ReturnFreeElements(Bucket& bucket, LockFreeNode* first)
{
    char* runPage = nullptr;
    uint32_t runWord = 0;
    uint64_t runBits = 0;
    for (LockFreeNode* node = first; node != nullptr;)
    {
        LockFreeNode* next = node->next;
        char* page = PageOf(node);
        const uint64_t offset = uint64_t(reinterpret_cast<char*>(node) - page - kPageHeaderSize);
        const uint32_t index = static_cast<uint32_t>((offset * bucket.strideReciprocal) >> 32);
        const uint32_t word = index / kBitsPerWord;
        if (page != runPage || word != runWord)
        {
            if (runBits != 0)
                SetFreeBits(bucket, runPage, runWord, runBits);
            runPage = page;
            runWord = word;
            runBits = 0;
        }
        runBits |= uint64_t(1) << (index % kBitsPerWord);
        node = next;
    }
    if (runBits != 0)
        SetFreeBits(bucket, runPage, runWord, runBits);
}

void BucketAllocator::SetFreeBits(Bucket& bucket, char* page, uint32_t word, uint64_t bits)
{
    const uint32_t block = BlockIndexOf(page);
    const uint32_t pageIndex = static_cast<uint32_t>((page - m_LargeBlocks[block].firstPage) / kPageSize);
    // Release: whoever takes the elements sees what was written to them before they were freed.
    PageFreeBits(block, pageIndex)[word].fetch_or(bits, std::memory_order_seq_cst);
    MarkPagePartial(bucket, block, pageIndex);
}

// A thread's list past its limit goes back but for its newest element, which the next allocation
// takes again: a thread freeing and allocating by turns at the limit does not pass whole lists to
// and fro. The walk is over links this thread just wrote.
void BucketAllocator::ReturnAllButNewest(Bucket& bucket, ThreadCache::List& list)
{
    LockFreeNode* newest = list.head;
    LockFreeNode* rest = newest->next;
    newest->next = nullptr;
    list.count = 1;
    list.hold = list.limit;
    ReturnFreeElements(bucket, rest);
}

LockFreeNode* BucketAllocator::PopShared(Bucket& bucket)
{
    for (;;)
    {
        LockFreeNode* last = nullptr;
        int count = 0;
        LockFreeNode* node = TakeFreeElements(bucket, 1, last, count);
        if (node != nullptr)
            return node;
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

int BucketAllocator::NextRefillCount(const Bucket& bucket, ThreadCache::List& list) const
{
    // A thread whose blocks are freed elsewhere finds its list empty after every refill; taking
    // more at a time pays the refill once per page or more instead of once per limit's worth.
    // A refill that finds less than the whole last one allocated (frees past the list's hold in
    // between) starts over from the limit. `batch` is set again to what the refill got.
    const intptr_t used = list.used.load(std::memory_order_relaxed);
    int batch = list.limit;
    if (list.batch > 0 && used - list.usedAtRefill >= list.batch)
    {
        const size_t bytesWorth = kThreadCacheRefillBytes / bucket.elementSize;
        int most = bytesWorth > bucket.elementsPerPage ? static_cast<int>(bytesWorth) : static_cast<int>(bucket.elementsPerPage);
        most = most < kThreadCacheRefillLimit ? most : kThreadCacheRefillLimit;
        batch = list.batch * 2 < most ? list.batch * 2 : most;
        batch = batch > list.limit ? batch : list.limit;
    }
    list.batch = batch;
    list.usedAtRefill = used;
    list.hold = batch;
    return batch;
}

void* BucketAllocator::RefillThreadCache(ThreadCache& cache, Bucket& bucket, int index)
{
    // Refilled only when empty, from the lowest free elements up, so that a thread fills memory in
    // address order.
    ThreadCache::List& list = cache.lists[index];
    const int batch = NextRefillCount(bucket, list);
    for (;;)
    {
        LockFreeNode* last = nullptr;
        int count = 0;
        LockFreeNode* node = TakeFreeElements(bucket, batch, last, count);
        if (node != nullptr)
        {
            list.head = node->next;
            list.count = count - 1;
            list.batch = count;
            return node;
        }
        bool retry = bucket.canGrow.load(std::memory_order_acquire) != 0;
        if (retry)
        {
            int pages = bucket.pageCount.load(std::memory_order_acquire);
            bucket.growthLock.Lock();
            retry = bucket.pageCount.load(std::memory_order_acquire) != pages || AddPage(bucket, &list, batch);
            bucket.growthLock.Unlock();
        }
        if (!retry)
        {
            // Used up: what is freed from now on is kept as for any thread.
            list.hold = list.limit;
            return nullptr;
        }
        if (list.head != nullptr)
        {
            list.batch = list.count;
            node = list.head;
            list.head = node->next;
            --list.count;
            return node;
        }
    }
}

// The whole list goes back to the pages (a retiring thread's lists).
void BucketAllocator::FlushThreadCache(ThreadCache& cache, int index)
{
    ThreadCache::List& list = cache.lists[index];
    if (list.head == nullptr)
        return;
    ReturnFreeElements(*m_Buckets[static_cast<size_t>(index)], list.head);
    list.head = nullptr;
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
            list.usedUp = p == nullptr ? 1 : 0;
            if (p == nullptr)
                return nullptr;
        }
        intptr_t used = list.used.load(std::memory_order_relaxed) + 1;
        list.used.store(used, std::memory_order_relaxed);
        if (used > list.peakUsed.load(std::memory_order_relaxed))
            list.peakUsed.store(used, std::memory_order_relaxed);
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

bool BucketAllocator::AddPage(Bucket& bucket, ThreadCache::List* into, int keep)
{
    uint32_t cursor = m_PageCursor.fetch_add(static_cast<uint32_t>(kPageSize), std::memory_order_acq_rel);
    uint32_t offset = cursor & ~uint32_t(255);
    if (offset + kPageSize < m_LargeBlockSize)
    {
        const uint32_t block = cursor & 255;
        const uint32_t pageIndex = offset / static_cast<uint32_t>(kPageSize);
        char* page = m_LargeBlocks[block].firstPage + offset;
        bucket.pageCount.fetch_add(1, std::memory_order_acq_rel);
        reinterpret_cast<uint32_t*>(page)[0] = static_cast<uint32_t>(bucket.elementSize);
        reinterpret_cast<uint32_t*>(page)[1] = block;

        // The first elements (up to `keep`) go to the thread's empty list in page order, the rest
        // are marked free.
        const uint32_t elements = bucket.elementsPerPage;
        uint32_t kept = 0;
        if (into != nullptr && elements > 0)
        {
            kept = keep > 0 && static_cast<uint32_t>(keep) < elements ? static_cast<uint32_t>(keep) : elements;
            char* element = page + kPageHeaderSize;
            LockFreeNode* first = reinterpret_cast<LockFreeNode*>(element);
            LockFreeNode* node = first;
            for (uint32_t i = 1; i < kept; ++i)
            {
                LockFreeNode* next = reinterpret_cast<LockFreeNode*>(element + size_t(i) * bucket.stride);
                node->next = next;
                node = next;
            }
            node->next = nullptr;
            into->head = first;
            into->count = static_cast<int>(kept);
        }
        if (kept < elements)
        {
            std::atomic<uint64_t>* bits = PageFreeBits(block, pageIndex);
            for (uint32_t i = kept; i < elements;)
            {
                const uint32_t word = i / kBitsPerWord;
                const uint32_t end = (word + 1) * kBitsPerWord < elements ? (word + 1) * kBitsPerWord : elements;
                const uint32_t low = i % kBitsPerWord;
                const uint32_t span = end - i;
                const uint64_t mask = (span == kBitsPerWord ? ~uint64_t(0) : ((uint64_t(1) << span) - 1)) << low;
                bits[word].fetch_or(mask, std::memory_order_seq_cst);
                i = end;
            }
            MarkPagePartial(bucket, block, pageIndex);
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
    // The free bits of the block's pages follow it, outside the range its elements lie in.
    const size_t bitWords = size_t(m_PagesPerBlock) * static_cast<size_t>(m_PageBitWords);
    char* begin = static_cast<char*>(SystemMemAlign(m_LargeBlockSize + bitWords * sizeof(std::atomic<uint64_t>)));
    if (begin == nullptr)
        return false;
    LargeBlock& block = m_LargeBlocks[index];
    block.begin = begin;
    block.end = begin + m_LargeBlockSize;
    block.firstPage = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(begin) + kPageSize - 1) & ~uintptr_t(kPageSize - 1));
    block.freeBits = reinterpret_cast<std::atomic<uint64_t>*>(begin + m_LargeBlockSize);
    for (size_t i = 0; i < bitWords; ++i)
        new (&block.freeBits[i]) std::atomic<uint64_t>(0);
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
        node->next = list.head;
        list.head = node;
        if (++list.count > list.hold)
            ReturnAllButNewest(*m_Buckets[static_cast<size_t>(index)], list);
        AddRelaxed(list.used, -1);
        return;
    }
    Bucket* bucket = m_Buckets[static_cast<size_t>(index)];
    node->next = nullptr;
    ReturnFreeElements(*bucket, node);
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
