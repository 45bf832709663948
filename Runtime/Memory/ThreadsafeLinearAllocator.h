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
    int GetFrameSlotLiveCount(int slot) const { return m_FrameLiveAllocations[slot].load(std::memory_order_acquire); }
    // Live allocations of a block, or 0 for an index without a block.
    int GetBlockLiveCount(int index) const;

    struct Block
    {
        char* memory;
        std::atomic<uint32_t> usedBytes;
        std::atomic<int32_t> liveAllocations;
    };

private:
    bool SelectNewBlock();
    void MakeCurrent(int index);

    Block* m_Blocks;
    std::atomic<int32_t> m_CurrentBlock;
    std::atomic<int32_t> m_BlockCount;
    std::atomic<int32_t> m_OverflowCount;
    uint32_t m_BlockSize;
    uint32_t m_MaxBlockCount;
    Mutex m_Lock;
    // Advanced by the main thread, read by every allocating thread.
    std::atomic<int32_t> m_FrameSlot;
    std::atomic<int32_t> m_FrameLiveAllocations[kFrameSlotCount];
};
