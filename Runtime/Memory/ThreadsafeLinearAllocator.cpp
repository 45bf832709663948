// Job temporary memory bumped out of blocks with atomic additions, blocks reused whole once empty,
// and a 12-byte header per allocation (origin, frame slot) for the four-frame leak check.
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstring>

namespace
{
// The location word of a header packs the block index into bits 0 to 7, the overflow flag into bit
// 8 and the distance back to the raw start from bit 9 up: block 3 at distance 16 gives 3 | 16 << 9
// = 0x2003.
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kLiveCheck = 0x0D06F00D;
constexpr uint32_t kFreedCheck = 0x0DCDCDCD;
// The low 28 bits of the check word hold the live or freed mark and the bits above hold the frame
// slot, so a live allocation of slot 2 reads 0x2D06F00D.
constexpr uint32_t kCheckMask = 0x0FFFFFFF;
constexpr int kFrameSlotShift = 28;
constexpr uint32_t kBlockIndexMask = 0xFF;
constexpr uint32_t kOverflowFlag = 0x100;
constexpr int kDistanceShift = 9;
// The distance to the underlying allocation has 23 bits.
constexpr size_t kMaxAlignment = size_t(1) << 22;

struct AllocationHeader
{
    uint32_t size;
    uint32_t location;
    uint32_t check;
};
static_assert(sizeof(AllocationHeader) == kHeaderSize, "three words precede every allocation");

// Which copy of the frame counters the calling thread counts in, handed out in turn.
std::atomic<uint32_t> s_NextFrameCounterCopy{0};
// The start value means that no copy has been chosen yet; it cannot collide with a real one, which
// is at most 7. The choice belongs to the thread and is shared by every allocator instance.
thread_local uint32_t t_FrameCounterCopy = 0xFFFFFFFFu;

inline AllocationHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<AllocationHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
}
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlockCount, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_BlockSize(blockSize)
    , m_MaxBlockCount(maxBlockCount < kMaxBlockCountLimit ? maxBlockCount : kMaxBlockCountLimit)
    , m_FrameSlot(0)
    , m_OverflowCount(0)
{
    for (FrameCounters& counters : m_FrameLiveAllocations)
    {
        for (std::atomic<int32_t>& live : counters.live)
            live.store(0, std::memory_order_relaxed);
    }

    // The table gets its final size here, so records stay in place while Allocate and Deallocate
    // index them without the lock. A limit of 0 still gets one record, but SelectNewBlock then
    // creates no block and requests overflow.
    m_Blocks = static_cast<Block*>(SystemMemAlign(sizeof(Block) * (m_MaxBlockCount != 0 ? m_MaxBlockCount : 1)));
    if (m_Blocks == nullptr)
    {
        // Without a table every request overflows.
        m_MaxBlockCount = 0;
        return;
    }
    for (uint32_t i = 0; i < m_MaxBlockCount; ++i)
    {
        m_Blocks[i].memory = nullptr;
        m_Blocks[i].usage.store(0, std::memory_order_relaxed);
    }
    Mutex::AutoLock lock(m_Lock);
    SelectNewBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    // Nothing here waits for or checks live allocations: pointers into the blocks end with them,
    // so other threads must be done with the allocator first.
    Mutex::AutoLock lock(m_Lock);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        SystemFree(m_Blocks[i].memory);
    SystemFree(m_Blocks);
    m_Blocks = nullptr;
    m_BlockCount.store(0);
    m_CurrentBlock.store(-1);
}

ThreadsafeLinearAllocator::FrameCounters& ThreadsafeLinearAllocator::ThreadFrameCounters()
{
    uint32_t copy = t_FrameCounterCopy;
    if (__builtin_expect(copy == 0xFFFFFFFFu, 0))
        t_FrameCounterCopy = copy = s_NextFrameCounterCopy.fetch_add(1, std::memory_order_relaxed) % kFrameCounterCopies;
    return m_FrameLiveAllocations[copy];
}

// Works as an unconditional exchange: a failed compare-exchange refreshes observed and the loop
// tries again, so index is stored whatever was current before. The callers hold m_Lock.
void ThreadsafeLinearAllocator::MakeCurrent(int index)
{
    int observed = m_CurrentBlock.load(std::memory_order_acquire);
    while (!m_CurrentBlock.compare_exchange_weak(observed, index, std::memory_order_acq_rel))
    {
    }
}

// Under the lock: an idle block is preferred over a new one.
bool ThreadsafeLinearAllocator::SelectNewBlock()
{
    int count = m_BlockCount.load(std::memory_order_acquire);
    int current = m_CurrentBlock.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (i == current)
            continue;
        if (LiveAllocationsOf(m_Blocks[i].usage.load(std::memory_order_acquire)) == 0)
        {
            // The used bytes of a retired block are still at or past its end; without the reset
            // its first claim would be refused again.
            ResetUsedBytes(m_Blocks[i]);
            MakeCurrent(i);
            return true;
        }
    }
    if (static_cast<uint32_t>(count) >= m_MaxBlockCount)
        return false;
    char* memory = static_cast<char*>(SystemMemAlign(m_BlockSize));
    if (memory == nullptr)
        return false;
    m_Blocks[count].memory = memory;
    m_Blocks[count].usage.store(0, std::memory_order_relaxed);
    // The count is published after the record is filled in, so that a reader without the lock,
    // such as Contains, that sees the new count also sees the block's memory pointer.
    m_BlockCount.store(count + 1, std::memory_order_release);
    MakeCurrent(count);
    return true;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int alignment)
{
    // Alignments below 4, zero and negative ones included, become 4 because the header words in
    // front of the result need it. Larger ones must be powers of two, as the rounding below uses a
    // mask.
    size_t align = alignment < 4 ? 4 : static_cast<size_t>(alignment);
    // Sizes that wrap the request, or alignments whose distance cannot be recorded, fail here.
    if (align > kMaxAlignment || size > 0xFFFFFFFFu - align - (kHeaderSize - 1))
        return nullptr;
    uint32_t need = static_cast<uint32_t>(size + align + (kHeaderSize - 1));

    char* raw = nullptr;
    int blockIndex = -1;
    // A request must be smaller than a block, so it fits any freshly reset one and a retry after a
    // block switch can succeed. Equal or larger requests go straight to the overflow path.
    if (need < m_BlockSize)
    {
        for (;;)
        {
            int current = m_CurrentBlock.load(std::memory_order_acquire);
            if (current == -1)
                break;
            Block& block = m_Blocks[current];
            // Counting the allocation as its bytes are claimed keeps the block from being recycled
            // under it.
            uint32_t previous = UsedBytesOf(block.usage.fetch_add(kLiveAllocationUnit + need, std::memory_order_acq_rel));
            // With 4096-byte blocks and a need of 527, seven claims start at 0 to 3162; the eighth
            // sees 3689, above the limit of 3569, and is refused before any memory is touched.
            if (previous <= m_BlockSize - need)
            {
                raw = block.memory + previous;
                blockIndex = current;
                break;
            }
            // The used bytes stay raised: the block is full.
            block.usage.fetch_sub(kLiveAllocationUnit, std::memory_order_acq_rel);

            Mutex::AutoLock lock(m_Lock);
            // Several threads can be refused by the same block. The first to get the lock replaces
            // it; the others find another index here and retry instead of retiring the new block
            // too.
            if (m_CurrentBlock.load(std::memory_order_acquire) != current)
                continue;
            if (SelectNewBlock())
                continue;
            int expected = current;
            // From here on requests read -1 and go to overflow without taking the lock, until
            // Deallocate brings an emptied block back.
            if (!m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel))
                continue;
            break;
        }
    }

    if (raw == nullptr)
    {
        // Raised before the memory exists and lowered only after it is freed, so Contains does not
        // skip the overflow allocator while such a pointer is in use.
        m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
        raw = static_cast<char*>(KavriMalloc(need, 16, kMemTempOverflow, kAllocateOptionNone, __FILE__, __LINE__));
        if (raw == nullptr)
        {
            m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
            return nullptr;
        }
    }

    // The rounding leaves at least 12 bytes for the header and moves at most align + 11, which
    // need has reserved. With raw at 1000 and an alignment of 16, 1027 rounds down to 1024: the
    // header lies at 1012 and the distance is 24.
    char* user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kHeaderSize + align - 1) & ~uintptr_t(align - 1));
    // Read once, so that the header and the counter raised below name the same slot even if
    // FrameMaintenance advances it in between.
    int slot = m_FrameSlot.load(std::memory_order_relaxed);
    AllocationHeader* header = HeaderOf(user);
    header->size = static_cast<uint32_t>(size);
    header->location = (blockIndex >= 0 ? static_cast<uint32_t>(blockIndex) : kOverflowFlag) |
        (static_cast<uint32_t>(user - raw) << kDistanceShift);
    // Stored last and with release order: a thread that sees the live mark in Deallocate also sees
    // the size and location written above.
    std::atomic_ref<uint32_t>(header->check).store(kLiveCheck | (static_cast<uint32_t>(slot) << kFrameSlotShift), std::memory_order_release);
    ThreadFrameCounters().live[slot].fetch_add(1, std::memory_order_acq_rel);
    return user;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    // The 12 bytes in front of p are read before anything is known about it, so they must be
    // readable even for a pointer that turns out to be foreign.
    AllocationHeader* header = HeaderOf(p);
    // One compare-exchange marks the block freed, so that of two racing frees only one counts.
    std::atomic_ref<uint32_t> check(header->check);
    uint32_t observed = check.load(std::memory_order_acquire);
    for (;;)
    {
        if ((observed & kCheckMask) != kLiveCheck)
        {
            ReportLogEntry("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, __FILE__, __LINE__, kLogModeError);
            return;
        }
        if (check.compare_exchange_weak(observed, (observed & ~kCheckMask) | kFreedCheck, std::memory_order_acq_rel))
            break;
    }
    // A successful exchange leaves the old word in observed, so its top bits still give the slot
    // of the allocation. This thread's copy may go negative when another thread allocated; only
    // the sum counts.
    ThreadFrameCounters().live[(observed >> kFrameSlotShift) & (kFrameSlotCount - 1)].fetch_sub(1, std::memory_order_acq_rel);

    // Read before the live count drops, because an emptied block can be reused at once and its
    // headers overwritten.
    uint32_t location = header->location;
    if ((location & kOverflowFlag) != 0)
    {
        KavriFree(static_cast<char*>(p) - (location >> kDistanceShift), kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }

    int index = static_cast<int>(location & kBlockIndexMask);
    // The subtraction returns the old count, so 1 means that this free emptied the block. While
    // another block is current nothing more is done, and SelectNewBlock finds the idle one later.
    if (LiveAllocationsOf(m_Blocks[index].usage.fetch_sub(kLiveAllocationUnit, std::memory_order_acq_rel)) == 1 &&
        m_CurrentBlock.load(std::memory_order_acquire) == -1)
    {
        // Every block was busy; the first one to empty serves again. The block may have been
        // reused and filled again before the lock was had, so it must still be empty.
        Mutex::AutoLock lock(m_Lock);
        if (m_CurrentBlock.load(std::memory_order_acquire) == -1 &&
            LiveAllocationsOf(m_Blocks[index].usage.load(std::memory_order_acquire)) == 0)
        {
            ResetUsedBytes(m_Blocks[index]);
            MakeCurrent(index);
        }
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    size_t align = alignment < 4 ? 4 : static_cast<size_t>(alignment);
    // The header is trusted without looking at its mark, so p must be a live allocation of this
    // allocator.
    uint32_t storedSize = HeaderOf(p)->size;
    // Shrinking in place leaves the stored size alone, so a later growth up to the original size
    // stays in place too. The allocation also keeps its old frame slot; its age does not start
    // over.
    if (storedSize >= size && (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0)
        return p;
    void* moved = Allocate(size, alignment);
    // On failure p stays live and unchanged, and the caller still has to free it.
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, p, size < storedSize ? size : storedSize);
    Deallocate(p);
    return moved;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        // Tests the whole range of the block, so freed or not yet claimed bytes count as contained
        // as well.
        if (m_Blocks[i].memory <= c && c < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load(std::memory_order_acquire) > 0)
    {
        BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
        return overflow != nullptr && overflow->Contains(p);
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return HeaderOf(p)->size;
}

int ThreadsafeLinearAllocator::GetBlockLiveCount(int index) const
{
    if (index < 0 || index >= m_BlockCount.load(std::memory_order_acquire))
        return 0;
    return LiveAllocationsOf(m_Blocks[index].usage.load(std::memory_order_acquire));
}

int ThreadsafeLinearAllocator::GetFrameSlotLiveCount(int slot) const
{
    // The copies are read one after another, so the sum is exact only while no other thread
    // allocates or frees. slot must be 0 to 3.
    int total = 0;
    for (const FrameCounters& counters : m_FrameLiveAllocations)
        total += counters.live[slot].load(std::memory_order_acquire);
    return total;
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        uint64_t usage = m_Blocks[i].usage.load(std::memory_order_acquire);
        if (LiveAllocationsOf(usage) > 0)
        {
            // A full block's counter also holds the failed claims that retired it.
            uint32_t used = UsedBytesOf(usage);
            // The used bytes include headers, alignment slack and allocations already freed in a
            // block that still has live ones. Overflow memory is not part of the sum.
            total += used < m_BlockSize ? used : m_BlockSize;
        }
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_BlockCount.load(std::memory_order_acquire)) * m_BlockSize;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    // The slot about to be reused was last current four calls ago, so whatever is still counted in
    // it has outlived its four frames.
    int next = (m_FrameSlot.load(std::memory_order_relaxed) + 1) % kFrameSlotCount;
    // An allocation and its free may be counted in different copies: the slot's count is the sum.
    int live = 0;
    for (FrameCounters& counters : m_FrameLiveAllocations)
        live += counters.live[next].exchange(0, std::memory_order_acq_rel);
    if (live > 0)
        ReportLogEntry("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak", 0, __FILE__, __LINE__, kLogModeWarning);
    // Switched only after the counters were zeroed, so that allocations of the new frame are not
    // wiped or reported as old.
    m_FrameSlot.store(next, std::memory_order_relaxed);

    if (!cleanup)
        return;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (LiveAllocationsOf(m_Blocks[i].usage.load(std::memory_order_acquire)) > 0)
        {
            ReportLogEntry("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", 0, __FILE__, __LINE__, kLogModeWarning);
            break;
        }
    }
}
