// One thread's scratch memory for TempAlloc: a single block used as a stack, whose allocations
// may be freed in any order; what does not fit goes to an overflow label, whose last large blocks
// freed here are kept for the next request of their size.
#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ThreadStackAllocator : public BaseAllocator
{
public:
    ThreadStackAllocator(uint32_t blockSize, MemLabel overflowLabel, const char* name);
    ~ThreadStackAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    // Always true: blocks outside the stack are handed to the overflow label's allocator.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // One header per live allocation.
    size_t GetBookkeepingMemorySize() const override { return m_NumAllocations * kHeaderBytes; }
    // Returns the kept overflow blocks and applies a pending block size once the stack is empty.
    void FrameMaintenance(bool cleanup) override;

    // Resizes at once when the stack is empty, otherwise at the next frame maintenance that
    // finds it empty.
    void SetBlockSize(uint32_t size);
    // Flags every allocation on the stack as freed and empties it.
    void ReleaseAll();

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetRequestedBlockSize() const { return m_RequestedBlockSize; }
    MemLabel GetOverflowLabel() const { return m_OverflowLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }
    // The most recent allocation not yet freed, null when the stack is empty.
    const void* GetTop() const { return m_Top; }

    // The paths the memory manager inlines. A request of 1 to kMaxFastSize bytes at alignment 16
    // placed as Allocate places it, or null when it does not fit (Allocate then overflows it).
    static constexpr size_t kMaxFastSize = 0x10000000;
    // Larger blocks are served by Allocate alone: the inline check compares signed distances.
    static constexpr uint32_t kMaxInlineBlockSize = 0x40000000;
    void* TryAllocateAligned16(size_t size);
    // Frees the top allocation as TryDeallocate does; false for any other pointer.
    bool TryDeallocateTop(void* p);

    // A large scratch buffer asked for again and again (a mesh's per-call sums) would otherwise be
    // mapped and faulted in afresh by the system each call: overflow blocks of at least
    // kKeptBlockMinimumSize that this allocator handed out and that are freed on its thread stay
    // allocated under the overflow label (whose statistics count them), the newest
    // kKeptBlockCount within kKeptBytesLimit bytes, and serve a later request they fit without
    // wasting half; they go back at frame maintenance and when the allocator is destroyed with
    // its thread. The minimum is above the job temporary label's block, so that only blocks it
    // overflows itself are kept, never one of its pages.
    static constexpr size_t kKeptBlockMinimumSize = size_t(1) << 20;
    static constexpr size_t kKeptBytesLimit = size_t(12) << 20;
    static constexpr uint32_t kKeptBlockCount = 2;
    // The large overflow blocks handed out and not yet freed that are remembered for keeping.
    static constexpr uint32_t kTrackedBlockCount = 4;
    size_t GetKeptBytes() const { return m_KeptBytes; }
    uint32_t GetKeptBlockCount() const { return m_Kept.count; }
    void ReleaseKeptBlocks();

private:
    static constexpr uint32_t kFreedFlag = 1;
    // {link to the allocation below, size word} before every allocation: 8 bytes on the 32-bit
    // product, 16 with 8-byte links (the link stays aligned, the size word ends the header).
    static constexpr size_t kHeaderBytes = 2 * sizeof(char*);
    // Copied rather than dereferenced: with alignments below 8 the words are not aligned.
    static char* GetLink(const char* allocation)
    {
        char* link;
        __builtin_memcpy(&link, allocation - 2 * sizeof(char*), sizeof(link));
        return link;
    }
    static void SetLink(char* allocation, char* link) { __builtin_memcpy(allocation - 2 * sizeof(char*), &link, sizeof(link)); }
    static uint32_t GetSizeWord(const char* allocation)
    {
        uint32_t word;
        __builtin_memcpy(&word, allocation - sizeof(uint32_t), sizeof(word));
        return word;
    }
    static void SetSizeWord(char* allocation, uint32_t word) { __builtin_memcpy(allocation - sizeof(uint32_t), &word, sizeof(word)); }

    bool InBlock(const void* p) const;
    // Where the allocation ends, or the block start for null.
    char* EndOf(char* allocation) const { return allocation != nullptr ? allocation + (GetSizeWord(allocation) >> 1) : m_Block; }
    char* EndOfTop() const { return m_TopEnd; }
    // Links a new allocation at `address` on top of the stack and counts it.
    char* PushAllocation(uintptr_t address, size_t size);
    void ReleaseAllocation(char* allocation);
    void SetInlineLimit();
    // After the top was freed without a known end below: the first allocation below it that is
    // not flagged as freed becomes the top.
    void UnwindFrom(char* allocation);
    BaseAllocator* GetOverflowAllocator() const;
    struct LargeBlock
    {
        void* pointer;
        size_t size;
    };
    // A few blocks, oldest first.
    template<uint32_t kCapacity>
    struct LargeBlockList
    {
        LargeBlock blocks[kCapacity];
        uint32_t count;
        uint32_t Find(const void* p) const;
        LargeBlock Remove(uint32_t index);
    };
    // A large overflow block of size bytes, a kept one where one fits, otherwise the overflow
    // allocator's; remembered for keeping.
    void* AllocateLargeBlock(size_t size, size_t alignment);
    // Keeps (or frees) a remembered block freed on this thread.
    void KeepBlock(LargeBlock block, BaseAllocator* overflow);
    void ReturnKeptBlock(uint32_t index, BaseAllocator* overflow);
    // Drops the record of a handed-out block at p, if any.
    void ForgetHandedOut(const void* p);

    char* m_Block;
    uint32_t m_BlockSize;
    uint32_t m_RequestedBlockSize;
    MemLabel m_OverflowLabel;
    char* m_Top;
    // The end of the top, and the end of the allocation below it while that is known and the
    // allocation below is live (null otherwise): a push and the pop that follows it then read no
    // header to find the stack's end.
    char* m_TopEnd;
    char* m_BelowEnd;
    // The end of the block rounded down to 16 bytes, or the block start when the inline path must
    // not place anything (no block, or one too large for a signed distance).
    char* m_InlineLimit;
    LargeBlockList<kTrackedBlockCount> m_HandedOut;
    LargeBlockList<kKeptBlockCount> m_Kept;
    size_t m_KeptBytes;
};

inline void* ThreadStackAllocator::TryAllocateAligned16(size_t size)
{
    const size_t header = kHeaderBytes > 16 ? kHeaderBytes : 16;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(m_TopEnd) + 15) & ~uintptr_t(15);
    const size_t need = (size + header + 15) & ~size_t(15);
    // Signed: the rounded start may lie up to 15 bytes past the limit.
    if (__builtin_expect(static_cast<intptr_t>(reinterpret_cast<uintptr_t>(m_InlineLimit) - start) < static_cast<intptr_t>(need), 0))
        return nullptr;
    return PushAllocation(start + header, size);
}

inline char* ThreadStackAllocator::PushAllocation(uintptr_t address, size_t size)
{
    char* allocation = reinterpret_cast<char*>(address);
    char* below = m_Top;
    char* belowEnd = m_TopEnd;
    SetSizeWord(allocation, static_cast<uint32_t>(size) << 1);
    SetLink(allocation, below);
    m_Top = allocation;
    m_TopEnd = allocation + size;
    m_BelowEnd = belowEnd;
    m_TotalAllocatedBytes += size;
    if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_TotalAllocatedBytes;
    m_NumAllocations++;
    return allocation;
}

inline bool ThreadStackAllocator::TryDeallocateTop(void* p)
{
    char* allocation = static_cast<char*>(p);
    if (__builtin_expect(allocation != m_Top || allocation == nullptr, 0))
        return false;
    char* belowEnd = m_BelowEnd;
    m_NumAllocations--;
    // Keeps the compiler from merging the two counter updates into one vector access: its wide
    // load would wait for the narrow stores of the allocation made just before.
    __asm__ __volatile__("" ::: "memory");
    m_TotalAllocatedBytes -= GetSizeWord(allocation) >> 1;
    // The freed flag is not set: nothing links to an allocation above the top, and the next one
    // placed there writes a new header.
    if (__builtin_expect(belowEnd == nullptr, 0))
    {
        UnwindFrom(allocation);
        return true;
    }
    // A known end below means the allocation below is live: the new top, ending there. Stored
    // apart, as the next push reads them: one wide store would not forward to its two loads.
    m_Top = GetLink(allocation);
    __asm__ __volatile__("" ::: "memory");
    m_TopEnd = belowEnd;
    m_BelowEnd = nullptr;
    return true;
}
