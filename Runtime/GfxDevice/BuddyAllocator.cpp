// The buddy allocator: one bitmap of free blocks per level, updated only by compare-exchange and
// atomic adds.
#include "Runtime/GfxDevice/BuddyAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <new>

// Hands out power-of-two blocks of an offset space, with a bitmap per level in which a set bit is
// a free block. Allocate picks a level from the size; if nothing is free there, AllocateAtLevel
// climbs to a larger block and splits it on the way back. Free climbs as well, merging for as long
// as the buddy is free. The bitmaps decide who gets a block, while counts and hints follow them
// and may lag. Initialize and Destroy touch plain members, so they must not overlap with other
// calls.
static uint64_t RoundUpToPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// The hint is only a starting point for the next scan; writing it only when it moves keeps the
// cache line shared between threads that free into the same word.
static void SetHint(std::atomic<int32_t>& hint, int32_t word)
{
    if (hint.load(std::memory_order_relaxed) != word)
        hint.store(word, std::memory_order_relaxed);
}

// Rounds up for other values, which Allocate relies on: 257 gives 9, since 256 is still too small.
static uint8_t Log2(uint64_t powerOfTwo)
{
    uint8_t shift = 0;
    while ((uint64_t(1) << shift) < powerOfTwo)
        ++shift;
    return shift;
}

bool BuddyAllocator::Initialize(MemLabel label, uint32_t minSize, uint32_t maxSize, uint32_t topBlockCount)
{
    Destroy();
    const uint64_t minimum = RoundUpToPowerOfTwo(minSize == 0 ? 1 : minSize);
    const uint64_t maximum = RoundUpToPowerOfTwo(maxSize > minimum ? maxSize : minimum);
    const uint64_t count = topBlockCount == 0 ? 1 : topBlockCount;
    // Rounding the whole space can enlarge it: 100 blocks of 1 MiB need a 128 MiB range.
    const uint64_t space = RoundUpToPowerOfTwo(maximum * count);
    // Every offset, and the block size at the top, must fit the handle's 26-bit offset field.
    if (space >= kMaxSpaceSize)
    {
        ErrorString(Format("BuddyAllocator: a space of %llu bytes does not fit the 64 MiB that allocation handles address",
            static_cast<unsigned long long>(space)).c_str());
        return false;
    }

    m_Label = label;
    m_MinSize = uint32_t(minimum);
    m_MaxSize = uint32_t(maximum);
    m_TopBlockCount = uint32_t(count);
    m_MinShift = Log2(minimum);
    m_MaxShift = Log2(maximum);
    m_HighestLevel = uint8_t(m_MaxShift - m_MinShift);

    const uint32_t levelCount = uint32_t(m_HighestLevel) + 1;
    void* levelMemory = KAVRI_MALLOC(label, sizeof(Level) * levelCount);
    if (levelMemory == nullptr)
        return false;
    m_Levels = static_cast<Level*>(levelMemory);
    const uint64_t blocksAtLevel0 = space / minimum;
    bool ok = true;
    for (uint32_t k = 0; k < levelCount; ++k)
    {
        // The loop goes on after a failed bitmap allocation, because Destroy visits every level
        // and needs each one constructed.
        Level* level = new (&m_Levels[k]) Level();
        const uint64_t blocks = blocksAtLevel0 >> k;
        level->wordCount = int32_t((blocks + 31) / 32);
        level->freeCount.store(0, std::memory_order_relaxed);
        level->hint.store(0, std::memory_order_relaxed);
        level->bitmap = static_cast<std::atomic<uint32_t>*>(KAVRI_CALLOC(label, size_t(level->wordCount), sizeof(std::atomic<uint32_t>)));
        if (level->bitmap == nullptr)
            ok = false;
    }
    if (!ok)
    {
        Destroy();
        return false;
    }
    Level& top = m_Levels[m_HighestLevel];
    // Only the requested blocks start free. Three blocks of 1024 give a space of 4096, but the
    // fourth bit stays clear and is not handed out.
    for (uint32_t i = 0; i < m_TopBlockCount; ++i)
        top.bitmap[i / 32].fetch_or(1u << (i % 32), std::memory_order_relaxed);
    top.freeCount.store(int32_t(m_TopBlockCount), std::memory_order_relaxed);
    top.hint.store(int32_t((m_TopBlockCount - 1) / 32), std::memory_order_relaxed);
    return true;
}

void BuddyAllocator::Destroy()
{
    if (m_Levels == nullptr)
        return;
    for (uint32_t k = 0; k <= m_HighestLevel; ++k)
    {
        KAVRI_FREE(m_Label, m_Levels[k].bitmap);
        m_Levels[k].~Level();
    }
    KAVRI_FREE(m_Label, m_Levels);
    m_Levels = nullptr;
}

bool BuddyAllocator::TakeFromWord(Level& level, int32_t word, uint32_t& outIndex)
{
    std::atomic<uint32_t>& cell = level.bitmap[word];
    uint32_t bits = cell.load(std::memory_order_acquire);
    while (bits != 0)
    {
        const uint32_t bit = uint32_t(__builtin_ctz(bits));
        // A failed exchange reloads bits, so the next pass chooses from the word as it is now,
        // until a bit is won or the word is empty.
        if (cell.compare_exchange_weak(bits, bits & ~(1u << bit), std::memory_order_acq_rel, std::memory_order_acquire))
        {
            level.freeCount.fetch_sub(1, std::memory_order_relaxed);
            outIndex = bit + 32u * uint32_t(word);
            return true;
        }
    }
    return false;
}

void BuddyAllocator::MakeFree(uint32_t levelIndex, uint32_t index)
{
    Level& level = m_Levels[levelIndex];
    level.bitmap[index / 32].fetch_or(1u << (index % 32), std::memory_order_acq_rel);
    level.freeCount.fetch_add(1, std::memory_order_relaxed);
    SetHint(level.hint, int32_t(index / 32));
}

bool BuddyAllocator::AllocateAtLevel(uint32_t levelIndex, uint32_t& outIndex)
{
    // Ends the recursion: there is no larger block left to split.
    if (levelIndex > m_HighestLevel)
        return false;
    Level& level = m_Levels[levelIndex];
    // Compared with zero, not tested for being positive: a taker may subtract before the freeing
    // thread has added, which leaves the count briefly at -1.
    if (level.freeCount.load(std::memory_order_relaxed) != 0)
    {
        if (TakeFromWord(level, level.hint.load(std::memory_order_relaxed), outIndex))
            return true;
        for (int32_t word = 0; word < level.wordCount; ++word)
            if (TakeFromWord(level, word, outIndex))
                return true;
    }
    uint32_t parent = 0;
    if (!AllocateAtLevel(levelIndex + 1, parent))
        return false;
    // Split the parent: keep its first half, its buddy becomes free here.
    outIndex = parent * 2;
    // The parent's bit was cleared before this, so nobody else can hold this range. Parent 3 gives
    // the caller block 6 and frees block 7.
    MakeFree(levelIndex, parent * 2 + 1);
    return true;
}

uint32_t BuddyAllocator::Allocate(uint32_t size)
{
    if (m_Levels == nullptr)
        return 0;
    uint32_t level = 0;
    if (size > m_MinSize)
    {
        const uint8_t shift = Log2(size);
        // With a minimum of 256, a size of 1000 has shift 10 and so level 2, whose blocks are 1024
        // bytes.
        level = uint32_t(shift) - m_MinShift;
    }
    if (level > m_HighestLevel)
        return 0;
    uint32_t index = 0;
    if (!AllocateAtLevel(level, index))
        return 0;
    // Storing level + 1 keeps the level 0 block at offset 0 apart from the failure value 0. At
    // level 2 with that minimum, index 3 becomes offset 3072.
    return ((level + 1) << kLevelShift) | (index << (level + m_MinShift));
}

void BuddyAllocator::Free(uint32_t handle)
{
    if (handle < (1u << kLevelShift) || m_Levels == nullptr)
        return;
    uint32_t levelIndex = (handle >> kLevelShift) - 1;
    if (levelIndex > m_HighestLevel)
        return;
    uint32_t index = (handle & kOffsetMask) >> (levelIndex + m_MinShift);
    for (;;)
    {
        Level& level = m_Levels[levelIndex];
        // Top blocks are not merged, so the climb ends here.
        if (levelIndex == m_HighestLevel)
        {
            MakeFree(levelIndex, index);
            return;
        }
        // Buddies differ only in the lowest index bit and therefore share a bitmap word, so a
        // single exchange can act on both.
        const uint32_t buddy = index ^ 1u;
        std::atomic<uint32_t>& cell = level.bitmap[index / 32];
        const uint32_t ownBit = 1u << (index % 32);
        const uint32_t buddyBit = 1u << (buddy % 32);
        uint32_t bits = cell.load(std::memory_order_acquire);
        bool merged = false;
        for (;;)
        {
            // Looking at the buddy and publishing this block must be one atomic step. If two
            // threads free both halves together, the later exchange sees the earlier one's bit and
            // merges, so the pair is not left unmerged.
            merged = (bits & buddyBit) != 0;
            const uint32_t next = merged ? (bits & ~buddyBit) : (bits | ownBit);
            if (cell.compare_exchange_weak(bits, next, std::memory_order_acq_rel, std::memory_order_acquire))
                break;
        }
        if (!merged)
        {
            level.freeCount.fetch_add(1, std::memory_order_relaxed);
            SetHint(level.hint, int32_t(index / 32));
            return;
        }
        level.freeCount.fetch_sub(1, std::memory_order_relaxed);
        SetHint(level.hint, int32_t(index / 32));
        // Indices 6 and 7 both become parent 3. This block's own bit was not set on a merge, so no
        // other thread can take it during the climb.
        index >>= 1;
        ++levelIndex;
    }
}

uint32_t BuddyAllocator::BlockSize(uint32_t handle) const
{
    if (handle < (1u << kLevelShift))
        return 0;
    return 1u << ((handle >> kLevelShift) - 1 + m_MinShift);
}

bool BuddyAllocator::IsEmpty() const
{
    if (m_Levels == nullptr)
        return true;
    // A block in use at any level keeps its top block's bit clear, so a full top count means that
    // everything has merged back.
    return m_Levels[m_HighestLevel].freeCount.load(std::memory_order_acquire) == int32_t(m_TopBlockCount);
}
