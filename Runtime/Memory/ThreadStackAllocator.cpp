// One thread's TempAlloc stack: each allocation links to the one below and flags itself freed, so
// freeing the top unwinds through everything below it that was already freed; the last large
// overflow blocks freed are kept for reuse.
#include "Runtime/Memory/ThreadStackAllocator.h"

#include "Runtime/Memory/AllocationRedzone.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstring>

#if KAVRI_ALLOCATION_REDZONES
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// Sizes live in the upper 31 bits of the size word.
constexpr size_t kMaxStackAllocationSize = 0x7FFFFFFFu;

// The word sits in the four bytes before the caller's pointer: size shifted left by one, with the
// freed flag in the lowest bit. A live block of 100 bytes holds 200 and a freed one 201, and both
// give 100 again when shifted back. It is copied with memcpy, so its address need not be aligned.
inline uint32_t ReadSizeWord(const char* allocation)
{
    uint32_t word;
    memcpy(&word, allocation - sizeof(uint32_t), sizeof(word));
    return word;
}
inline uint32_t SizeOf(const char* allocation) { return ReadSizeWord(allocation) >> 1; }
inline bool IsFreed(const char* allocation) { return (ReadSizeWord(allocation) & 1u) != 0; }

// Zero and negative alignments become 1, which keeps AlignUp from dividing by zero.
inline size_t NormalizeAlignment(int alignment) { return alignment < 1 ? 1 : static_cast<size_t>(alignment); }
// Division instead of a bit mask also works for alignments that are no power of two: 100 aligned
// to 24 gives 120.
inline uintptr_t AlignUp(uintptr_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
// The overflow label's allocators expect at least 16-byte alignment.
inline int OverflowAlignment(size_t alignment) { return static_cast<int>(((alignment - 1) | 15) + 1); }
} // namespace

ThreadStackAllocator::ThreadStackAllocator(uint32_t blockSize, MemLabel overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(nullptr)
    , m_BlockSize(blockSize)
    , m_RequestedBlockSize(blockSize)
    , m_OverflowLabel(overflowLabel)
    , m_Top(nullptr)
    , m_TopEnd(nullptr)
    , m_BelowEnd(nullptr)
    , m_InlineLimit(nullptr)
    , m_HandedOut{}
    , m_Kept{}
    , m_KeptBytes(0)
{
    m_Block = static_cast<char*>(SystemMemAlign(blockSize));
    m_TopEnd = m_Block;
    // Without a block every request overflows.
    if (m_Block == nullptr)
        m_BlockSize = m_RequestedBlockSize = 0;
    m_TotalReservedBytes = m_BlockSize;
    // Runs last because it depends on the final block pointer and size, including the size of 0
    // after a failed reservation.
    SetInlineLimit();
}

ThreadStackAllocator::~ThreadStackAllocator()
{
    // Kept blocks belong to the overflow label, not to this stack's block, so they have to be
    // returned separately.
    ReleaseKeptBlocks();
    SystemFree(m_Block);
}

BaseAllocator* ThreadStackAllocator::GetOverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

bool ThreadStackAllocator::InBlock(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    return m_Block != nullptr && c >= m_Block && c < m_Block + m_BlockSize;
}

void* ThreadStackAllocator::Allocate(size_t size, int alignment)
{
    size_t align = NormalizeAlignment(alignment);
    // Above the header size a whole alignment step is reserved, so that an aligned start plus the
    // header is still aligned for the caller.
    size_t header = align > kHeaderBytes ? align : kHeaderBytes;
    uintptr_t block = reinterpret_cast<uintptr_t>(m_Block);
    uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(EndOfTop()), align);
    size_t offset = start - block;
    // The offset is checked here first, so that the subtraction from the block size below cannot
    // wrap around.
    bool fits = m_Block != nullptr && size <= kMaxStackAllocationSize && offset < m_BlockSize;
    if (fits)
    {
        // A zero-byte allocation still takes a byte, so that it never sits at the very end of
        // the block, where it would look like a pointer from outside.
        size_t need = AlignUp((size != 0 ? size : 1) + header, align);
        // The first test catches a sum that overflowed, the second compares with the room left.
        // With a 16-byte header, 100 bytes aligned to 16 need 116, rounded up to 128.
        fits = need >= size && need <= m_BlockSize - offset;
    }
    if (!fits)
    {
        if (size >= kKeptBlockMinimumSize)
            return AllocateLargeBlock(size, static_cast<size_t>(OverflowAlignment(align)));
        BaseAllocator* overflow = GetOverflowAllocator();
        void* p = overflow != nullptr ? overflow->Allocate(size, OverflowAlignment(align)) : nullptr;
        // A remembered large block freed by another thread can leave its address behind. Dropping
        // the old record keeps a later free from matching this smaller block to it.
        ForgetHandedOut(p);
        return p;
    }

    return PushAllocation(start + header, size);
}

// Returns count when the pointer is absent, so callers compare with count before they use the
// index.
template<uint32_t kCapacity>
uint32_t ThreadStackAllocator::LargeBlockList<kCapacity>::Find(const void* p) const
{
    uint32_t i = 0;
    while (i < count && blocks[i].pointer != p)
        ++i;
    return i;
}

// Shifts the later entries down instead of swapping in the last one, so index 0 stays the oldest;
// the eviction code relies on that order. The index must be below count.
template<uint32_t kCapacity>
ThreadStackAllocator::LargeBlock ThreadStackAllocator::LargeBlockList<kCapacity>::Remove(uint32_t index)
{
    const LargeBlock removed = blocks[index];
    for (uint32_t i = index; i + 1 < count; ++i)
        blocks[i] = blocks[i + 1];
    count--;
    return removed;
}

// Serves a large request from the kept blocks when one fits well and otherwise from the overflow
// allocator, then remembers what was handed out so that TryDeallocate can keep it again.
void* ThreadStackAllocator::AllocateLargeBlock(size_t size, size_t alignment)
{
    uint32_t best = m_Kept.count;
    for (uint32_t i = 0; i < m_Kept.count; ++i)
    {
        const LargeBlock& kept = m_Kept.blocks[i];
        // Takes the smallest kept block that fits, is aligned and is less than about twice the
        // request. Scaled down, a kept size of 100 serves requests of 51 to 100 but not 50, so a
        // small request does not tie up a huge block.
        if (kept.size >= size && kept.size / 2 < size && reinterpret_cast<uintptr_t>(kept.pointer) % alignment == 0
            && (best == m_Kept.count || kept.size < m_Kept.blocks[best].size))
            best = i;
    }
    LargeBlock block{nullptr, size};
    if (best != m_Kept.count)
    {
        // Takes over the kept size, which may exceed the request, so the byte count and the later
        // size comparison use the block's full extent.
        block = m_Kept.Remove(best);
        m_KeptBytes -= block.size;
#if KAVRI_ALLOCATION_REDZONES
        // The block was poisoned when it was kept; without this the new owner's first access would
        // be reported as an error.
        ASAN_UNPOISON_MEMORY_REGION(block.pointer, block.size);
#endif
    }
    else
    {
        BaseAllocator* overflow = GetOverflowAllocator();
        block.pointer = overflow != nullptr ? overflow->Allocate(size, static_cast<int>(alignment)) : nullptr;
    }
    if (block.pointer == nullptr)
        return nullptr;
    // Records of blocks freed on other threads are never removed by a free here: the oldest
    // makes room, and one whose address comes back is replaced.
    ForgetHandedOut(block.pointer);
    // A dropped record costs no memory: its block simply goes straight back to the overflow
    // allocator when freed.
    if (m_HandedOut.count == kTrackedBlockCount)
        m_HandedOut.Remove(0);
    m_HandedOut.blocks[m_HandedOut.count++] = block;
    return block.pointer;
}

void ThreadStackAllocator::ForgetHandedOut(const void* p)
{
    const uint32_t index = m_HandedOut.Find(p);
    if (p != nullptr && index != m_HandedOut.count)
        m_HandedOut.Remove(index);
}

void ThreadStackAllocator::KeepBlock(LargeBlock block, BaseAllocator* overflow)
{
    // A block above the whole limit could never fit, and the eviction loop below would run on
    // after the list was empty.
    if (block.size > kKeptBytesLimit)
    {
        overflow->Deallocate(block.pointer);
        return;
    }
    // The newest are kept: the oldest make room.
    while (m_Kept.count == kKeptBlockCount || m_KeptBytes + block.size > kKeptBytesLimit)
        ReturnKeptBlock(0, overflow);
    m_Kept.blocks[m_Kept.count++] = block;
    m_KeptBytes += block.size;
#if KAVRI_ALLOCATION_REDZONES
    // Freed as far as its last user knows.
    ASAN_POISON_MEMORY_REGION(block.pointer, block.size);
#endif
}

void ThreadStackAllocator::ReleaseKeptBlocks()
{
    // The memory manager is consulted only if something is kept, so an empty list can be released
    // without it.
    BaseAllocator* overflow = m_Kept.count != 0 ? GetOverflowAllocator() : nullptr;
    // Going from the end means Remove has nothing to shift.
    while (m_Kept.count != 0)
        ReturnKeptBlock(m_Kept.count - 1, overflow);
}

void ThreadStackAllocator::ReturnKeptBlock(uint32_t index, BaseAllocator* overflow)
{
    const LargeBlock released = m_Kept.Remove(index);
    m_KeptBytes -= released.size;
#if KAVRI_ALLOCATION_REDZONES
    // Lifted before the block goes back, because the overflow allocator may write into the memory
    // it receives.
    ASAN_UNPOISON_MEMORY_REGION(released.pointer, released.size);
#endif
    if (overflow != nullptr)
        overflow->Deallocate(released.pointer);
}

// Must run again whenever the block or its size changes. The end is rounded down to 16 bytes, so a
// size of 1000 gives a limit at 992. If the block is missing or too big for the inline path, the
// limit equals the block's start and leaves no room below it.
void ThreadStackAllocator::SetInlineLimit()
{
    const bool servable = m_Block != nullptr && m_BlockSize <= kMaxInlineBlockSize;
    m_InlineLimit = servable ? m_Block + (m_BlockSize & ~uint32_t(15)) : m_Block;
}

// Marks a block freed and updates the counters without moving the top. Call it once per block, or
// the counters are reduced twice.
void ThreadStackAllocator::ReleaseAllocation(char* allocation)
{
    // The allocation below the top may be this one: its end no longer stands for the stack's.
    m_BelowEnd = nullptr;
    m_NumAllocations--;
    m_TotalAllocatedBytes -= SizeOf(allocation);
    // The size bits stay intact, so the header can still be read while the block waits to be
    // unwound.
    SetSizeWord(allocation, GetSizeWord(allocation) | kFreedFlag);
}

// Follows the links below the given block past those already freed. With A, B and C stacked and B
// freed earlier, freeing C skips B and makes A the top, so the space of both returns at once.
void ThreadStackAllocator::UnwindFrom(char* allocation)
{
    char* top = GetLink(allocation);
    while (top != nullptr && IsFreed(top))
        top = GetLink(top);
    m_Top = top;
    m_TopEnd = EndOf(top);
}

bool ThreadStackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    char* allocation = static_cast<char*>(p);
    if (TryDeallocateTop(allocation))
        return true;
    // Not the top, so it is just flagged; its space comes back when the blocks above it are freed
    // and the top unwinds through it.
    if (InBlock(allocation))
    {
        ReleaseAllocation(allocation);
        return true;
    }
    if (BaseAllocator* overflow = GetOverflowAllocator())
    {
        // Kept only when remembered at its size: an address that another thread's allocator
        // handed out since is freed as before.
        const uint32_t handedOut = m_HandedOut.Find(p);
        if (handedOut == m_HandedOut.count)
            overflow->Deallocate(p);
        else if (m_HandedOut.blocks[handedOut].size == overflow->GetPtrSize(p))
            KeepBlock(m_HandedOut.Remove(handedOut), overflow);
        else
        {
            // The sizes differ, so the record describes an earlier block at this address and is
            // dropped with it.
            m_HandedOut.Remove(handedOut);
            overflow->Deallocate(p);
        }
    }
    return true;
}

void ThreadStackAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* ThreadStackAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    size_t align = NormalizeAlignment(alignment);
    char* allocation = static_cast<char*>(p);
    if (!InBlock(allocation))
    {
        // Moved or resized, the block is no longer the one remembered.
        ForgetHandedOut(p);
        BaseAllocator* overflow = GetOverflowAllocator();
        void* moved = overflow != nullptr ? overflow->Reallocate(p, size, OverflowAlignment(align)) : nullptr;
        ForgetHandedOut(moved);
        return moved;
    }

    size_t used = AlignUp(reinterpret_cast<uintptr_t>(EndOfTop()), align) - reinterpret_cast<uintptr_t>(m_Block);
    // Aligning the end can carry it past the block, so the subtraction is guarded against
    // wrapping.
    size_t freeBytes = used < m_BlockSize ? m_BlockSize - used : 0;
    size_t oldSize = SizeOf(allocation);
    bool aligned = reinterpret_cast<uintptr_t>(allocation) % align == 0;
    // Only the top can grow in place, as other blocks have a neighbour above; those may shrink.
    // With a 1000-byte block and a 100-byte top ending at offset 400, 600 bytes are free and the
    // top can be resized to at most 699.
    if (aligned && size <= kMaxStackAllocationSize && size < freeBytes + oldSize && (allocation == m_Top || size <= oldSize))
    {
        SetSizeWord(allocation, (static_cast<uint32_t>(size) << 1) | (GetSizeWord(allocation) & kFreedFlag));
        // The cached ends must follow the new size: the top's is updated, while for a lower block
        // the cached end below the top is cleared, since it may be this block's.
        if (allocation == m_Top)
            m_TopEnd = allocation + size;
        else
            m_BelowEnd = nullptr;
        // When shrinking, the unsigned difference wraps and the addition wraps back: a total of
        // 500 with a block going from 100 to 40 ends at 440.
        m_TotalAllocatedBytes += size - oldSize;
        if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = m_TotalAllocatedBytes;
        return allocation;
    }

    void* moved = Allocate(size, alignment);
    // The original is still intact and owned by the caller at this point.
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, allocation, size < oldSize ? size : oldSize);
    // If the copy was pushed on the stack, the old block now lies below it and is merely flagged,
    // so its space returns with a later unwind.
    Deallocate(allocation);
    return moved;
}

bool ThreadStackAllocator::Contains(const void* p) const
{
    if (p != nullptr && p == m_Top)
        return true;
    // While the stack holds anything, an address anywhere in the block counts as contained, even
    // inside an allocation or in one already freed.
    if (m_Top != nullptr && InBlock(p))
        return true;
    BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr && overflow->Contains(p);
}

size_t ThreadStackAllocator::GetPtrSize(const void* p) const
{
    // The size is read from just before the pointer, so it must be the start of an allocation and
    // not an address within one.
    if (InBlock(p))
        return SizeOf(static_cast<const char*>(p));
    BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr ? overflow->GetPtrSize(p) : 0;
}

void ThreadStackAllocator::FrameMaintenance(bool cleanup)
{
    ReleaseKeptBlocks();
    // Resizing may move the block, which would leave every live pointer into it dangling, so it
    // waits until the stack is empty.
    if (m_RequestedBlockSize == m_BlockSize || m_Top != nullptr)
        return;
    void* resized = SystemRealloc(m_Block, m_RequestedBlockSize);
    // A refused resize keeps the old block; it is tried again at the next frame.
    if (resized == nullptr && m_RequestedBlockSize != 0)
        return;
    // The end of the empty stack and the inline limit are derived from the block and are reset
    // together with it.
    m_Block = static_cast<char*>(resized);
    m_TopEnd = m_Block;
    m_BlockSize = m_RequestedBlockSize;
    m_TotalReservedBytes = m_BlockSize;
    SetInlineLimit();
}

// Takes effect at once on an empty stack; otherwise the request is stored until FrameMaintenance
// finds the stack empty.
void ThreadStackAllocator::SetBlockSize(uint32_t size)
{
    m_RequestedBlockSize = size;
    if (m_Top != nullptr)
        return;
    FrameMaintenance(false);
}

void ThreadStackAllocator::ReleaseAll()
{
    // Walks from the top through the links, which stay readable because releasing just sets a
    // flag. Blocks freed earlier are skipped, as they have already left the counters. Overflow
    // blocks are not linked here and stay allocated.
    for (char* allocation = m_Top; allocation != nullptr; allocation = GetLink(allocation))
    {
        if (!IsFreed(allocation))
            ReleaseAllocation(allocation);
    }
    m_Top = nullptr;
    m_TopEnd = m_Block;
    m_BelowEnd = nullptr;
}
