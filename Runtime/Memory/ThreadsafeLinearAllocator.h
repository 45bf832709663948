// Short-lived memory that many threads allocate and free at once (job temporary memory), bumped out
// of large blocks that are reused whole once empty; allocations must be freed within four frames.
#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class ThreadsafeLinearAllocator final : public BaseAllocator
{
public:
    // Block indices are kept in 8 bits: at most 256 blocks.
    static constexpr uint32_t kMaxBlockCountLimit = 256;
    static constexpr int kFrameSlotCount = 4;

    ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlockCount, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    // Advances the frame slot and warns about allocations older than four frames; with cleanup
    // also warns about every allocation still live.
    void FrameMaintenance(bool cleanup) override;

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetMaxBlockCount() const { return m_MaxBlockCount; }
    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    // -1 while no block can serve allocations.
    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    int GetFrameSlot() const { return m_FrameSlot.load(std::memory_order_relaxed); }
    // Allocations made while the slot was current and not yet freed.
    int GetFrameSlotLiveCount(int slot) const;
    // Live allocations of a block, or 0 for an index without a block.
    int GetBlockLiveCount(int index) const;

    // One record per block. The used bytes (low 32 bits) and the live allocations (signed, high
    // 32 bits) share one word, so that one atomic addition counts an allocation and claims its
    // bytes together. Records are a cache line apart: threads bumping the current block do not
    // disturb the others.
    struct Block
    {
        char* memory;
        std::atomic<uint64_t> usage;
        char padding[48];
    };
    static_assert(sizeof(Block) == 64, "a block record fills a cache line");
    static constexpr uint64_t kLiveAllocationUnit = uint64_t(1) << 32;
    static uint32_t UsedBytesOf(uint64_t usage) { return static_cast<uint32_t>(usage); }
    static int32_t LiveAllocationsOf(uint64_t usage) { return static_cast<int32_t>(static_cast<uint32_t>(usage >> 32)); }

    // The live counters of the frame slots, kept in several copies on lines of their own: each
    // thread counts its allocations and frees in one copy, and the slot's count is the sum.
    static constexpr int kFrameCounterCopies = 8;
    struct FrameCounters
    {
        std::atomic<int32_t> live[kFrameSlotCount];
        char padding[64 - kFrameSlotCount * sizeof(std::atomic<int32_t>)];
    };

private:
    bool SelectNewBlock();
    void MakeCurrent(int index);
    // Used bytes back to 0, the live count kept.
    static void ResetUsedBytes(Block& block) { block.usage.fetch_and(~uint64_t(0xFFFFFFFFu), std::memory_order_acq_rel); }
    FrameCounters& ThreadFrameCounters();

    // Read by every allocation and changed only when blocks change, kept off the lines that the
    // counters change on.
    Block* m_Blocks;
    std::atomic<int32_t> m_CurrentBlock;
    std::atomic<int32_t> m_BlockCount;
    uint32_t m_BlockSize;
    uint32_t m_MaxBlockCount;
    // Advanced by the main thread, read by every allocating thread.
    std::atomic<int32_t> m_FrameSlot;
    char m_ReadMostlyEnd[64];
    std::atomic<int32_t> m_OverflowCount;
    Mutex m_Lock;
    char m_LockEnd[64];
    FrameCounters m_FrameLiveAllocations[kFrameCounterCopies];
};
