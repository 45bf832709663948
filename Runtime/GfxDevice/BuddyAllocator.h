// BuddyAllocator: hands out power-of-two ranges of an offset space without a lock, so several
// threads may allocate and free at once. It manages offsets only; the caller owns the memory.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class BuddyAllocator
{
public:
    // Handle bits 26..31 hold level + 1, bits 0..25 the block's byte offset; 0 is no allocation.
    static constexpr uint32_t kLevelShift = 26;
    static constexpr uint32_t kOffsetMask = (1u << kLevelShift) - 1;
    static constexpr uint64_t kMaxSpaceSize = uint64_t(1) << kLevelShift;

    BuddyAllocator() = default;
    ~BuddyAllocator() { Destroy(); }
    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

    // False, with an error, when the space does not fit the handle's offset field (64 MiB or more)
    // or its bitmaps cannot be allocated; the allocator then stays empty and refuses allocations.
    bool Initialize(MemLabel label, uint32_t minSize, uint32_t maxSize, uint32_t topBlockCount);
    void Destroy();

    uint32_t Allocate(uint32_t size);
    void Free(uint32_t handle);
    uint32_t BlockSize(uint32_t handle) const;
    bool IsEmpty() const;

    static uint32_t HandleOffset(uint32_t handle) { return handle & kOffsetMask; }
    int32_t GetLevelCount() const { return m_Levels != nullptr ? int32_t(m_HighestLevel) + 1 : 0; }
    int32_t GetFreeCount(int32_t level) const { return m_Levels[level].freeCount.load(std::memory_order_relaxed); }

private:
    struct Level
    {
        std::atomic<uint32_t>* bitmap;
        std::atomic<int32_t> freeCount;
        int32_t wordCount;
        std::atomic<int32_t> hint;
    };

    bool AllocateAtLevel(uint32_t level, uint32_t& outIndex);
    bool TakeFromWord(Level& level, int32_t word, uint32_t& outIndex);
    void MakeFree(uint32_t level, uint32_t index);

    MemLabel m_Label = kMemDefault;
    Level* m_Levels = nullptr;
    uint32_t m_MinSize = 0;
    uint32_t m_MaxSize = 0;
    uint32_t m_TopBlockCount = 0;
    uint8_t m_MinShift = 0;
    uint8_t m_MaxShift = 0;
    uint8_t m_HighestLevel = 0;
};
