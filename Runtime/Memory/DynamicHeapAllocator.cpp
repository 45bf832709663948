// The general-purpose heap: TLSF pools taken from the system (released as soon as they are
// empty) and a system block of its own for every allocation a pool cannot take.
#include "Runtime/Memory/DynamicHeapAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/TLSF.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/Thread.h"

#include <cstring>

// Offers a request in turn to the optional bucket allocator, the front pool of the list for its
// rounded size, the rest of that list, a new pool, and at last a system block of its own. Frees
// and queries find the owner by address in the order bucket, pools, large blocks. Pools hang in
// circular lists and are released when their live count reaches zero. List changes take m_Lock
// even in a heap that is not thread-safe, because other threads may be walking the lists. A
// thread-safe heap takes that lock again while holding it, so the mutex must be recursive.
struct DynamicHeapAllocator::PoolRecord : DynamicHeapAllocator::PoolLink
{
    tlsf_t tlsf;
    char* memory;
    uint32_t size;
    // Raised by AllocateFromPool and lowered by TryDeallocate; a reallocation inside the pool
    // leaves it alone. A missed change would release a pool in use or keep an empty one.
    int liveAllocations;
};

struct DynamicHeapAllocator::LargeAllocation
{
    LargeAllocation* next;
    // The address for SystemFree. The caller holds pointer instead, which lies at least 4 bytes
    // further on.
    void* rawBlock;
    void* pointer;
    size_t rawSize;
    size_t size;
};

namespace
{
// Large allocations keep their size in the 31 upper bits of the header's size word.
constexpr size_t kMaxAllocationSize = 0x7FFFFFFFu;
constexpr int kLargeAllocationAttempts = 5;

// A plain pointer shared by every heap, so change it only while no other thread allocates. Its
// blocks are released with SystemFree, so a replacement must return memory that SystemFree
// accepts.
DynamicHeapAllocator::SystemAllocateFunction s_SystemAllocate = nullptr;

void* SystemAllocate(size_t size)
{
    return s_SystemAllocate != nullptr ? s_SystemAllocate(size) : SystemMemAlign(size);
}

// Locks only when asked: a main-thread heap changes its pools without the lock.
class OptionalLock
{
public:
    OptionalLock(Mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~OptionalLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    Mutex* m_Mutex;
};

// Header of a block served straight from the system, directly before the pointer: the size word
// (bit 0: a gap precedes it, bits 1-31: the size) and, with a gap, the gap length before it.
// Gap bytes are filled with 0xAA.
void* PlaceLargeHeader(void* rawBlock, size_t size, size_t alignment)
{
    char* raw = static_cast<char*>(rawBlock);
    // Makes raw + gap + 4 a multiple of the alignment. With raw at 0x1000 and alignment 16 the
    // remainder is 3, so the gap is 16 - 3 - 1 = 12 and the pointer is 0x1010; with alignment 4
    // the gap is 0. A raw block aligned to 4 gives a gap that is a multiple of 4, so a gap that is
    // not zero has room for its length.
    size_t gap = alignment - ((reinterpret_cast<uintptr_t>(raw) + 3) % alignment) - 1;
    uint32_t* sizeWord = reinterpret_cast<uint32_t*>(raw + gap);
    if (gap != 0)
    {
        memset(raw, 0xAA, gap);
        reinterpret_cast<uint32_t*>(sizeWord)[-1] = static_cast<uint32_t>(gap);
        *sizeWord = 1;
    }
    else
    {
        *sizeWord = 0;
    }
    *sizeWord |= static_cast<uint32_t>(size) << 1;
    return raw + gap + 4;
}

size_t LargeHeaderSize(const void* p)
{
    return static_cast<const uint32_t*>(p)[-1] >> 1;
}

// The large header is a 4-byte word right before the pointer, so 4 is the least alignment, also
// for zero and negative values. Others pass unchanged and must be powers of two, because the
// rounding masks depend on it.
inline size_t NormalizeAlignment(int alignment)
{
    return alignment < 4 ? 4 : static_cast<size_t>(alignment);
}

// The request rounded up to the alignment and then to a multiple of its TLSF class step;
// false when that does not fit in 31 bits.
bool RoundRequestSize(size_t size, size_t alignment, size_t& rounded)
{
    if (size > kMaxAllocationSize || size > kMaxAllocationSize - (alignment - 1))
        return false;
    rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded > 32)
    {
        // The step is 1/32 of the highest power of two in the size. For 5000 aligned to 16,
        // rounded starts as 5008, log2 is 12 and the step is 128, which gives 5120. The test above
        // also keeps zero away from __builtin_clz, which is undefined for it.
        int log2 = 31 - __builtin_clz(static_cast<uint32_t>(rounded));
        size_t step = size_t(1) << (log2 - 5);
        if (rounded > kMaxAllocationSize - (step - 1))
            return false;
        rounded = (rounded + step - 1) & ~(step - 1);
    }
    return true;
}

void ReportSizeOverflow()
{
    ReportLogEntry("Size overflow in allocator.", 0, __FILE__, __LINE__, kLogModeManagerError);
}
} // namespace

void DynamicHeapAllocator::SetSystemAllocateFunctionForTests(SystemAllocateFunction function)
{
    s_SystemAllocate = function;
}

DynamicHeapAllocator::DynamicHeapAllocator(uint32_t poolSize, uint32_t smallSizeThreshold, bool threadSafe,
    BaseAllocator* bucketAllocator, const char* name)
    : BaseAllocator(name)
    , m_BucketAllocator(bucketAllocator)
    , m_SmallSizeThreshold(smallSizeThreshold)
    , m_ThreadSafe(threadSafe)
    , m_PoolSize(poolSize)
    , m_LargeAllocations(nullptr)
{
    // An empty list is a sentinel pointing at itself, so linking and unlinking need no null
    // checks.
    m_SmallPools.previous = m_SmallPools.next = &m_SmallPools;
    m_LargePools.previous = m_LargePools.next = &m_LargePools;
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Lock);
    PoolLink* lists[] = {&m_SmallPools, &m_LargePools};
    for (PoolLink* list : lists)
    {
        PoolLink* node = list->next;
        while (node != list)
        {
            PoolRecord* pool = static_cast<PoolRecord*>(node);
            // Steps on before the record is freed, since the link lives inside it.
            node = node->next;
            tlsf_destroy(pool->tlsf);
            SystemFree(pool->memory);
            SystemFree(pool);
        }
        list->previous = list->next = list;
    }
    // Large blocks still held at destruction go back to the system as well.
    while (m_LargeAllocations != nullptr)
    {
        LargeAllocation* large = m_LargeAllocations;
        m_LargeAllocations = large->next;
        SystemFree(large->rawBlock);
        SystemFree(large);
    }
}

bool DynamicHeapAllocator::ShouldLockForQuery() const
{
    // Only the main thread changes a heap that is not thread-safe, so its own queries cannot meet
    // a half-made change; other threads must lock.
    return m_ThreadSafe || !CurrentThreadIsMainThread();
}

void DynamicHeapAllocator::LinkFront(PoolLink& list, PoolLink* node)
{
    Mutex::AutoLock lock(m_Lock);
    node->previous = &list;
    node->next = list.next;
    list.next->previous = node;
    list.next = node;
}

// Takes no lock itself, unlike LinkFront, so the caller must hold m_Lock.
void DynamicHeapAllocator::Unlink(PoolLink* node)
{
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->previous = node->next = node;
}

DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::FindPool(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    const PoolLink* lists[] = {&m_SmallPools, &m_LargePools};
    for (const PoolLink* list : lists)
    {
        for (PoolLink* node = list->next; node != list; node = node->next)
        {
            PoolRecord* pool = static_cast<PoolRecord*>(node);
            // An address anywhere in the pool counts, even one inside a block; FindLargeAllocation
            // matches the exact pointer instead.
            if (pool->memory <= c && c < pool->memory + pool->size)
                return pool;
        }
    }
    return nullptr;
}

DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLargeAllocation(const void* p) const
{
    for (LargeAllocation* large = m_LargeAllocations; large != nullptr; large = large->next)
    {
        if (large->pointer == p)
            return large;
    }
    return nullptr;
}

void* DynamicHeapAllocator::AllocateFromPool(PoolRecord* pool, size_t roundedSize, int alignment)
{
    void* p = tlsf_memalign(pool->tlsf, NormalizeAlignment(alignment), roundedSize);
    if (p == nullptr)
        return nullptr;
    pool->liveAllocations++;
    // Counts the size TLSF really gave, so that TryDeallocate can read the same value back from
    // the block and subtract it.
    m_TotalAllocatedBytes += tlsf_block_size(p);
    if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_TotalAllocatedBytes;
    m_NumAllocations++;
    return p;
}

DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::CreatePool(PoolLink& list, size_t size)
{
    // When the system refuses a full pool, smaller ones are tried down to twice the request.
    size_t poolBytes = m_PoolSize;
    void* memory = nullptr;
    // The unrounded request sets the floor. For 200000 bytes and a 1 MiB pool, 1048576 and 524288
    // are tried, but 262144 is not above 400000, so the loop ends and the caller falls back to a
    // large allocation.
    while (2 * size < poolBytes)
    {
        memory = SystemAllocate(poolBytes);
        if (memory != nullptr)
            break;
        poolBytes /= 2;
    }
    if (memory == nullptr)
        return nullptr;

    tlsf_t tlsf = tlsf_create(memory, poolBytes);
    PoolRecord* pool = tlsf != nullptr ? static_cast<PoolRecord*>(SystemAllocate(sizeof(PoolRecord))) : nullptr;
    if (pool == nullptr)
    {
        SystemFree(memory);
        return nullptr;
    }
    m_TotalReservedBytes += poolBytes;
    // The record is raw system memory with no constructor run, so its fields are set here, before
    // LinkFront makes it visible to other threads.
    pool->tlsf = tlsf;
    pool->memory = static_cast<char*>(memory);
    pool->size = static_cast<uint32_t>(poolBytes);
    pool->liveAllocations = 0;
    LinkFront(list, pool);
    return pool;
}

void DynamicHeapAllocator::ReleasePool(PoolRecord* pool)
{
    {
        // Unlinked before anything is freed, so that a query on another thread either finishes
        // with the pool first or no longer finds it.
        Mutex::AutoLock lock(m_Lock);
        Unlink(pool);
    }
    tlsf_destroy(pool->tlsf);
    SystemFree(pool->memory);
    m_TotalReservedBytes -= pool->size;
    SystemFree(pool);
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, int alignment)
{
    size_t align = NormalizeAlignment(alignment);
    if (size > kMaxAllocationSize - align - 3)
    {
        ReportSizeOverflow();
        return nullptr;
    }
    // Covers the worst case of PlaceLargeHeader: a gap of align - 1 bytes plus the 4-byte size
    // word.
    size_t rawSize = size + align + 3;
    void* raw = nullptr;
    for (int attempt = 1; attempt <= kLargeAllocationAttempts; ++attempt)
    {
        raw = SystemAllocate(rawSize);
        if (raw != nullptr)
            break;
        if (attempt == kLargeAllocationAttempts)
        {
            PrintConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                static_cast<unsigned long long>(size));
            return nullptr;
        }
        PrintConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
            attempt, static_cast<unsigned long long>(size));
        // The pause grows with each attempt. A thread-safe heap still holds m_Lock here, so other
        // threads that need it wait too.
        Thread::Sleep(attempt * 0.05);
    }

    LargeAllocation* large = static_cast<LargeAllocation*>(SystemAllocate(sizeof(LargeAllocation)));
    if (large == nullptr)
    {
        SystemFree(raw);
        return nullptr;
    }
    // Only the caller's size counts as reserved; the extra align + 3 bytes go to bookkeeping.
    // FreeLarge takes back the same two amounts.
    m_TotalReservedBytes += size;
    large->rawBlock = raw;
    large->rawSize = rawSize;
    large->size = size;
    large->pointer = PlaceLargeHeader(raw, size, align);
    {
        Mutex::AutoLock lock(m_Lock);
        large->next = m_LargeAllocations;
        m_LargeAllocations = large;
    }
    m_TotalAllocatedBytes += size;
    if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_TotalAllocatedBytes;
    m_BookKeepingMemoryUsage += rawSize - size;
    m_NumAllocations++;
    return large->pointer;
}

void DynamicHeapAllocator::FreeLarge(LargeAllocation* large)
{
    m_TotalAllocatedBytes -= large->size;
    m_NumAllocations--;
    m_BookKeepingMemoryUsage -= large->rawSize - large->size;
    {
        Mutex::AutoLock lock(m_Lock);
        // Following the addresses of the next fields spares a special case for the head. The walk
        // stops at large, which must therefore be in the list.
        LargeAllocation** link = &m_LargeAllocations;
        while (*link != large)
            link = &(*link)->next;
        *link = large->next;
    }
    m_TotalReservedBytes -= large->size;
    SystemFree(large->rawBlock);
    SystemFree(large);
}

void* DynamicHeapAllocator::Allocate(size_t size, int alignment)
{
    // Blocks served here do not enter this heap's own counters, and the call is made outside
    // m_Lock.
    if (m_BucketAllocator != nullptr && alignment <= 16)
    {
        void* p = m_BucketAllocator->Allocate(size, alignment);
        if (p != nullptr)
            return p;
    }

    OptionalLock lock(m_Lock, m_ThreadSafe);
    size_t rounded = 0;
    if (!RoundRequestSize(size, NormalizeAlignment(alignment), rounded))
    {
        ReportSizeOverflow();
        return nullptr;
    }

    PoolLink& list = GetPoolList(rounded);
    bool triedFirst = false;
    // Any request smaller than a pool gets a try in the front pool; scanning on or starting a pool
    // is kept for those below a quarter. With 1 MiB pools, 300000 bytes go from the front pool
    // straight to a system block.
    if (size < m_PoolSize && list.next != &list)
    {
        void* p = AllocateFromPool(static_cast<PoolRecord*>(list.next), rounded, alignment);
        if (p != nullptr)
            return p;
        triedFirst = true;
    }

    if (size < m_PoolSize / 4)
    {
        PoolLink* node = triedFirst ? list.next->next : list.next;
        for (; node != &list; node = node->next)
        {
            PoolRecord* pool = static_cast<PoolRecord*>(node);
            void* p = AllocateFromPool(pool, rounded, alignment);
            if (p != nullptr)
            {
                // One lock hold, so that other threads' ownership queries never miss the pool.
                Mutex::AutoLock listLock(m_Lock);
                Unlink(pool);
                LinkFront(list, pool);
                return p;
            }
        }

        if (PoolRecord* pool = CreatePool(list, size))
        {
            void* p = AllocateFromPool(pool, rounded, alignment);
            if (p != nullptr)
                return p;
            // Nothing lives in it: an empty pool is never kept.
            ReleasePool(pool);
        }
    }

    return AllocateLarge(size, alignment);
}

bool DynamicHeapAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->TryDeallocate(p))
        return true;

    OptionalLock lock(m_Lock, m_ThreadSafe);
    if (PoolRecord* pool = FindPool(p))
    {
        // Must be read before tlsf_free, which may merge the block with its neighbours.
        m_TotalAllocatedBytes -= tlsf_block_size(p);
        m_NumAllocations--;
        pool->liveAllocations--;
        tlsf_free(pool->tlsf, p);
        if (pool->liveAllocations == 0)
            ReleasePool(pool);
        return true;
    }
    if (LargeAllocation* large = FindLargeAllocation(p))
    {
        FreeLarge(large);
        return true;
    }
    return false;
}

void DynamicHeapAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* DynamicHeapAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }

    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return ReallocateBucketBlock(*m_BucketAllocator, *this, p, size, alignment);

    OptionalLock lock(m_Lock, m_ThreadSafe);
    size_t align = NormalizeAlignment(alignment);
    if (size > kMaxAllocationSize - (align - 1))
    {
        ReportSizeOverflow();
        return nullptr;
    }

    size_t oldSize = 0;
    if (PoolRecord* pool = FindPool(p))
    {
        oldSize = tlsf_block_size(p);
        void* q = tlsf_realloc_aligned(pool->tlsf, p, align, (size + align - 1) & ~(align - 1));
        if (q != nullptr)
        {
            size_t newSize = tlsf_block_size(q);
            // The peak counts the old and new blocks as held together, while the total swaps one
            // for the other. Shrinking a lone block from 4032 to 1008 bytes raises the peak to
            // 5040.
            if (m_TotalAllocatedBytes + newSize > m_PeakAllocatedBytes)
                m_PeakAllocatedBytes = m_TotalAllocatedBytes + newSize;
            m_TotalAllocatedBytes = m_TotalAllocatedBytes - oldSize + newSize;
            return q;
        }
    }
    else if (LargeAllocation* large = FindLargeAllocation(p))
    {
        oldSize = large->size;
    }
    else
    {
        // Not a block of this heap: nothing to move.
        return nullptr;
    }

    // Allocates before freeing, so a failure leaves p valid with its contents. The new block may
    // come from the bucket, a pool or the system, whichever suits the new size.
    void* q = Allocate(size, alignment);
    if (q == nullptr)
        return nullptr;
    memcpy(q, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return q;
}

bool DynamicHeapAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return true;
    OptionalLock lock(m_Lock, ShouldLockForQuery());
    return FindPool(p) != nullptr || FindLargeAllocation(p) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator != nullptr)
    {
        size_t size = m_BucketAllocator->GetPtrSize(p);
        if (size != 0)
            return size;
    }
    OptionalLock lock(m_Lock, ShouldLockForQuery());
    if (FindPool(p) != nullptr)
        return tlsf_block_size(p);
    // Takes the size from the header rather than the list, so p must be a block of this heap.
    return LargeHeaderSize(p);
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    Mutex::AutoLock lock(m_Lock);
    const PoolLink* lists[] = {&m_SmallPools, &m_LargePools};
    for (const PoolLink* list : lists)
    {
        for (PoolLink* node = list->next; node != list; node = node->next)
        {
            PoolRecord* pool = static_cast<PoolRecord*>(node);
            tlsf_check(pool->tlsf);
            tlsf_walk_pool(pool->tlsf, nullptr, nullptr);
        }
    }
    return true;
}

int DynamicHeapAllocator::GetPoolCount() const
{
    // Locks whatever the heap's mode, so that the count can be taken from any thread.
    Mutex::AutoLock lock(m_Lock);
    int count = 0;
    const PoolLink* lists[] = {&m_SmallPools, &m_LargePools};
    for (const PoolLink* list : lists)
    {
        for (PoolLink* node = list->next; node != list; node = node->next)
            ++count;
    }
    return count;
}

int DynamicHeapAllocator::GetLargeAllocationCount() const
{
    Mutex::AutoLock lock(m_Lock);
    int count = 0;
    for (LargeAllocation* large = m_LargeAllocations; large != nullptr; large = large->next)
        ++count;
    return count;
}
