// Two-level segregated fit (Masmano et al.): free blocks in 24 x 32 size-class lists indexed by
// two bitmaps, so that finding a fitting block and merging neighbours on free take constant time.
#include "Runtime/Memory/TLSF.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// Serves allocations from one stretch of caller-supplied memory. An allocation rounds the size,
// maps it to a list, takes the first block there or in a larger list, cuts off the excess and
// marks the block used; a free merges the block with free neighbours and lists the result. The
// state is the Control at the pool's start plus the block headers, and nothing takes a lock, so
// calls on one pool must not overlap. Between calls no two free blocks are adjacent, and a free
// block sits in the list its size maps to, so it must be unlisted before its size changes.
constexpr int kAlignSizeLog2 = kTlsfAlignSizeLog2;
constexpr size_t kAlignSize = kTlsfAlignSize;
constexpr int kSecondLevelCountLog2 = 5;
constexpr int kSecondLevelCount = 1 << kSecondLevelCountLog2;
constexpr int kFirstLevelMax = 30;
constexpr int kFirstLevelShift = kSecondLevelCountLog2 + kAlignSizeLog2;
// On the 32-bit target this gives 30 - 7 + 1 = 24 levels. Level 0 holds sizes below 128, level 1
// holds 128 to 255, and level 23 ends just below 2^30.
constexpr int kFirstLevelCount = kFirstLevelMax - kFirstLevelShift + 1;
static_assert(kSecondLevelCount == kTlsfSecondLevelCount && kFirstLevelCount == kTlsfFirstLevelCount, "");
// Below this size the lists are one alignment step apart (128 / 32 = 4 bytes on the 32-bit
// target), so each of them holds a single block size and a search there needs no rounding.
constexpr size_t kSmallBlockSize = size_t(1) << kFirstLevelShift;

// Block sizes are multiples of at least 4, which leaves the two lowest bits of the size word clear
// for these flags. Any code that reads a size must mask them out first.
constexpr size_t kBlockFreeBit = 1;
constexpr size_t kBlockPreviousFreeBit = 2;
constexpr size_t kBlockFlagBits = kBlockFreeBit | kBlockPreviousFreeBit;

// The previous-block link is only valid while the previous block is free, and then lies in the
// last word of that block's payload; so a used block costs only its size word.
struct BlockHeader
{
    BlockHeader* previousPhysical;
    size_t size;
    BlockHeader* nextFree;
    BlockHeader* previousFree;
};

constexpr size_t kPayloadOffset = offsetof(BlockHeader, size) + sizeof(size_t);
static_assert(kPayloadOffset - kTlsfBlockOverhead == offsetof(BlockHeader, size) && kTlsfBlockOverhead == sizeof(size_t), "");
// A free block must hold its two list links and, in its last word, the next block's previous-block
// link. That makes three words, 12 bytes on the 32-bit target.
static_assert(kTlsfBlockSizeMin == sizeof(BlockHeader) - sizeof(BlockHeader*), "");
#if KAVRI_I386_LAYOUT
static_assert(kFirstLevelCount == 24 && kSmallBlockSize == 128, "");
#endif

struct Control
{
    // Free lists end in this block instead of null, so that unlinking needs no tests.
    BlockHeader nullBlock;
    // Bit fl is set while secondLevelBitmaps[fl] has a bit set, and bit sl there while
    // blocks[fl][sl] holds a real block. Insertion and removal must update both levels together,
    // because the search trusts the bitmaps without looking at the lists.
    uint32_t firstLevelBitmap;
    uint32_t secondLevelBitmaps[kFirstLevelCount];
    BlockHeader* blocks[kFirstLevelCount][kSecondLevelCount];
};
static_assert(sizeof(Control) + 2 * kTlsfBlockOverhead == kTlsfPoolOverhead, "the pool overhead is the control structure and two block headers");
#if KAVRI_I386_LAYOUT
static_assert(kTlsfPoolOverhead == 3196 && kTlsfPoolSizeMin == 3208 && kTlsfPoolSizeReportedMax == 1073744956u, "pool overhead is 3,196 bytes on the 32-bit target");
#endif

// Both helpers test for zero first because the builtins are undefined for it. For 40 (binary
// 101000) the last set bit is 5 and the first is 3.
inline int FindLastSet(uint32_t word) { return word ? 31 - __builtin_clz(word) : -1; }
inline int FindFirstSet(uint32_t word) { return word ? __builtin_ctz(word) : -1; }

// The mask works only for powers of two: 13 aligned to 4 is (13 + 3) & ~3 = 16.
inline size_t AlignUp(size_t x, size_t alignment) { return (x + (alignment - 1)) & ~(alignment - 1); }
inline size_t AlignDown(size_t x, size_t alignment) { return x - (x & (alignment - 1)); }
inline char* AlignPointer(char* p, size_t alignment) { return reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(p), alignment)); }

inline size_t BlockSize(const BlockHeader* block) { return block->size & ~kBlockFlagBits; }
// Keeps the flags already in the word, so a header laid over old memory must have its size word
// cleared before this is called.
inline void SetBlockSize(BlockHeader* block, size_t size) { block->size = size | (block->size & kBlockFlagBits); }
inline bool IsLast(const BlockHeader* block) { return BlockSize(block) == 0; }
inline bool IsFree(const BlockHeader* block) { return (block->size & kBlockFreeBit) != 0; }
inline void SetFree(BlockHeader* block) { block->size |= kBlockFreeBit; }
inline void SetUsed(BlockHeader* block) { block->size &= ~kBlockFreeBit; }
inline bool IsPreviousFree(const BlockHeader* block) { return (block->size & kBlockPreviousFreeBit) != 0; }
inline void SetPreviousFree(BlockHeader* block) { block->size |= kBlockPreviousFreeBit; }
inline void SetPreviousUsed(BlockHeader* block) { block->size &= ~kBlockPreviousFreeBit; }

inline BlockHeader* BlockFromPointer(const void* p) { return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kPayloadOffset); }
inline char* BlockToPointer(BlockHeader* block) { return reinterpret_cast<char*>(block) + kPayloadOffset; }
inline BlockHeader* OffsetToBlock(void* p, ptrdiff_t offset) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) + offset); }

inline BlockHeader* NextPhysical(BlockHeader* block)
{
    // The next header starts one word before the end of this payload. With 4-byte words, a block
    // at 0 of size 100 has its payload at 8 to 107, the next header at 104 and the next payload at
    // 112.
    return OffsetToBlock(BlockToPointer(block), ptrdiff_t(BlockSize(block)) - ptrdiff_t(kTlsfBlockOverhead));
}

inline BlockHeader* LinkNext(BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    next->previousPhysical = block;
    return next;
}

inline void MarkAsFree(BlockHeader* block)
{
    // The free state is stored twice, in the block and in its successor's flag, and the successor
    // also needs the back link, because MergePrevious finds the block through those two.
    BlockHeader* next = LinkNext(block);
    SetPreviousFree(next);
    SetFree(block);
}

inline void MarkAsUsed(BlockHeader* block)
{
    // The back link is not written here: from now on that word belongs to the payload of the used
    // block.
    BlockHeader* next = NextPhysical(block);
    SetPreviousUsed(next);
    SetUsed(block);
}

// Above the small sizes, the highest set bit picks the level and the five bits below it pick the
// list. On the 32-bit target 1000 has highest bit 9, so the level is 9 - 6 = 3, and 1000 >> 4 = 62
// with the leading 32 removed gives list 30, which holds 992 to 1007.
inline void MappingInsert(size_t size, int* firstLevel, int* secondLevel)
{
    if (size < kSmallBlockSize)
    {
        *firstLevel = 0;
        *secondLevel = int(size / (kSmallBlockSize / kSecondLevelCount));
    }
    else
    {
        int fl = FindLastSet(uint32_t(size));
        *secondLevel = int((size >> (fl - kSecondLevelCountLog2)) ^ (size_t(1) << kSecondLevelCountLog2));
        *firstLevel = fl - (kFirstLevelShift - 1);
    }
}

// Rounds the request up to the next list start, so that any block of the list found fits.
inline void MappingSearch(size_t size, int* firstLevel, int* secondLevel)
{
    // A list can hold blocks smaller than the request that maps to it. For 1000 the sum is 1000 +
    // 15 = 1015, which maps to list 31, where blocks start at 1008; a free block of exactly 1000
    // bytes in list 30 is passed over.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FindLastSet(uint32_t(size)) - kSecondLevelCountLog2)) - 1;
    MappingInsert(size, firstLevel, secondLevel);
}

inline size_t AdjustRequestSize(size_t size, size_t alignment)
{
    // A zero-byte request still gets a block of its own, so that every allocation is distinct.
    if (size >= kTlsfBlockSizeMax)
        return 0;
    size_t aligned = AlignUp(size, alignment);
    // Rounding can reach the limit by itself: 2^30 - 1 becomes 2^30. Callers take the 0 as a
    // request that cannot be served.
    if (aligned >= kTlsfBlockSizeMax)
        return 0;
    return aligned < kTlsfBlockSizeMin ? kTlsfBlockSizeMin : aligned;
}

// Looks for the nearest non-empty list at or above the given one, first within the level, then in
// higher levels. The indices are updated to the list found, since RemoveFreeBlock needs them to
// clear the right bits.
BlockHeader* SearchSuitableBlock(Control* control, int* firstLevel, int* secondLevel)
{
    int fl = *firstLevel;
    int sl = *secondLevel;
    uint32_t secondLevelMap = control->secondLevelBitmaps[fl] & (~0u << sl);
    if (secondLevelMap == 0)
    {
        uint32_t firstLevelMap = control->firstLevelBitmap & (~0u << (fl + 1));
        if (firstLevelMap == 0)
            return nullptr;
        fl = FindFirstSet(firstLevelMap);
        // No mask is needed here, because every block of a higher level is larger than the
        // request.
        secondLevelMap = control->secondLevelBitmaps[fl];
    }
    sl = FindFirstSet(secondLevelMap);
    *firstLevel = fl;
    *secondLevel = sl;
    return control->blocks[fl][sl];
}

void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* previous = block->previousFree;
    BlockHeader* next = block->nextFree;
    // At either end of a list the neighbour is the null block, so these writes may change its
    // links. That does no harm, as no code follows a link out of the null block.
    next->previousFree = previous;
    previous->nextFree = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        // The list has just become empty. Its bit must go, and the level's bit with the last list,
        // or a later search would be led to the null block.
        if (next == &control->nullBlock)
        {
            control->secondLevelBitmaps[fl] &= ~(1u << sl);
            if (control->secondLevelBitmaps[fl] == 0)
                control->firstLevelBitmap &= ~(1u << fl);
        }
    }
}

// Puts the block at the head of the list, so the block freed last is handed out first within its
// class.
void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* current = control->blocks[fl][sl];
    block->nextFree = current;
    block->previousFree = &control->nullBlock;
    current->previousFree = block;
    control->blocks[fl][sl] = block;
    control->firstLevelBitmap |= 1u << fl;
    control->secondLevelBitmaps[fl] |= 1u << sl;
}

void BlockRemove(Control* control, BlockHeader* block)
{
    int fl, sl;
    // The list is derived from the current size, so this has to run before a merge changes that
    // size; otherwise the wrong list head and bits would be updated.
    MappingInsert(BlockSize(block), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

void BlockInsert(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

inline bool CanSplit(const BlockHeader* block, size_t size)
{
    // The tail must be able to stand as a minimal block after paying for its own size word. On the
    // 32-bit target, cutting at 88 needs at least 16 + 88 = 104 bytes.
    return BlockSize(block) >= sizeof(BlockHeader) + size;
}

// Cuts the block after size bytes; the tail becomes a free block (not yet in a list).
BlockHeader* Split(BlockHeader* block, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(BlockToPointer(block), ptrdiff_t(size) - ptrdiff_t(kTlsfBlockOverhead));
    // The tail's size word comes out of the old payload: 200 bytes cut at 100 leave 200 - 104 = 96
    // on the 32-bit target.
    size_t remainingSize = BlockSize(block) - (size + kTlsfBlockOverhead);
    // This word was payload until now, and SetBlockSize would take its low bits for flags.
    remaining->size = 0;
    SetBlockSize(remaining, remainingSize);
    SetBlockSize(block, size);
    MarkAsFree(remaining);
    return remaining;
}

BlockHeader* Absorb(BlockHeader* previous, BlockHeader* block)
{
    // Adding to the whole word keeps the flags of the surviving block, since both addends are
    // multiples of the alignment. The absorbed header's size word becomes payload: 96 + 100 + 4 =
    // 200 on the 32-bit target.
    previous->size += BlockSize(block) + kTlsfBlockOverhead;
    LinkNext(previous);
    return previous;
}

BlockHeader* MergePrevious(Control* control, BlockHeader* block)
{
    if (IsPreviousFree(block))
    {
        BlockHeader* previous = block->previousPhysical;
        BlockRemove(control, previous);
        block = Absorb(previous, block);
    }
    return block;
}

BlockHeader* MergeNext(Control* control, BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    // The sentinel at the pool's end is flagged used, so a merge stops there without a bounds
    // test.
    if (IsFree(next))
    {
        BlockRemove(control, next);
        block = Absorb(block, next);
    }
    return block;
}

// The block was just taken from its list and is still flagged free.
void TrimFree(Control* control, BlockHeader* block, size_t size)
{
    if (CanSplit(block, size))
    {
        BlockHeader* remaining = Split(block, size);
        // The block is still free at this point, so the tail gets a link and flag to match;
        // MarkAsUsed clears the flag afterwards. The tail needs no merge, because the block after
        // a free block is in use.
        LinkNext(block);
        SetPreviousFree(remaining);
        BlockInsert(control, remaining);
    }
}

void TrimUsed(Control* control, BlockHeader* block, size_t size)
{
    if (CanSplit(block, size))
    {
        BlockHeader* remaining = Split(block, size);
        SetPreviousUsed(remaining);
        // Unlike in TrimFree, the block being cut was in use, so a free block may follow the tail,
        // and the two must be joined before the tail is listed.
        remaining = MergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

// Gives the leading gap back to the free lists and answers the block that starts after it.
BlockHeader* TrimFreeLeading(Control* control, BlockHeader* block, size_t gap)
{
    BlockHeader* remaining = block;
    if (CanSplit(block, gap - kTlsfBlockOverhead))
    {
        // The leading block keeps gap less one word, which puts the payload of the returned block
        // exactly gap bytes after the old one: a gap of 16 leaves a 12-byte block on the 32-bit
        // target.
        remaining = Split(block, gap - kTlsfBlockOverhead);
        SetPreviousFree(remaining);
        LinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

BlockHeader* LocateFree(Control* control, size_t size)
{
    int fl = 0, sl = 0;
    MappingSearch(size, &fl, &sl);
    // Rounding up in MappingSearch can carry past the last level: 2^30 - 4 is rounded beyond 2^30
    // and maps to level 24 on the 32-bit target, outside the arrays.
    if (fl >= kFirstLevelCount)
        return nullptr;
    BlockHeader* block = SearchSuitableBlock(control, &fl, &sl);
    if (block == nullptr || block == &control->nullBlock)
        return nullptr;
    RemoveFreeBlock(control, block, fl, sl);
    return block;
}

void* PrepareUsed(Control* control, BlockHeader* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    TrimFree(control, block, size);
    MarkAsUsed(block);
    return BlockToPointer(block);
}

BlockHeader* FirstBlock(Control* control)
{
    // Starts one word before the end of Control, so that the size word is the first word after it.
    // On the 32-bit target the header is at 3184 and the payload at 3192.
    return OffsetToBlock(reinterpret_cast<char*>(control) + sizeof(Control), -ptrdiff_t(kTlsfBlockOverhead));
}
} // namespace

tlsf_t tlsf_create(void* memory, size_t bytes)
{
    size_t poolBytes = AlignDown(bytes - kTlsfPoolOverhead, kAlignSize);
    // For bytes below the overhead the subtraction above has wrapped, which the first test
    // catches. The second checks both bounds at once: a poolBytes of 8 less the minimum of 12
    // wraps to a huge value and fails too.
    if (bytes < kTlsfPoolOverhead || poolBytes - kTlsfBlockSizeMin > kTlsfBlockSizeMax - kTlsfBlockSizeMin)
    {
        // The upper figure is the one this message has always reported, 64 bytes below the
        // limit the test above applies.
        printf("tlsf_create: Pool size must be between %zu and %zu bytes.\n", kTlsfPoolSizeMin, kTlsfPoolSizeReportedMax);
        return nullptr;
    }
    // A block of exactly 2^30 bytes would fall outside the last size class.
    if (poolBytes >= kTlsfBlockSizeMax)
        poolBytes = kTlsfBlockSizeMax - kAlignSize;

    Control* control = static_cast<Control*>(memory);
    control->nullBlock.previousPhysical = nullptr;
    control->nullBlock.size = 0;
    control->nullBlock.nextFree = &control->nullBlock;
    control->nullBlock.previousFree = &control->nullBlock;
    control->firstLevelBitmap = 0;
    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        control->secondLevelBitmaps[i] = 0;
        for (int j = 0; j < kSecondLevelCount; ++j)
            control->blocks[i][j] = &control->nullBlock;
    }

    // The first block's previous-block word overlaps the end of the control structure; it is
    // never written because nothing lies before that block.
    BlockHeader* block = FirstBlock(control);
    // Assigns the whole word instead of using SetBlockSize, because the memory may hold anything
    // and old flag bits must not survive.
    block->size = poolBytes;
    SetFree(block);
    SetPreviousUsed(block);
    BlockInsert(control, block);

    BlockHeader* sentinel = LinkNext(block);
    // The sentinel's size word is the last word of the pool's layout, and its list links would lie
    // beyond it. Size 0 ends a walk, and the used flag keeps the sentinel out of merges and
    // therefore out of the lists.
    sentinel->size = 0;
    SetUsed(sentinel);
    SetPreviousFree(sentinel);
    return control;
}

void tlsf_destroy(tlsf_t)
{
}

void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t size)
{
    Control* control = static_cast<Control*>(tlsf);
    if (alignment < kAlignSize)
        alignment = kAlignSize;
    size_t adjusted = AdjustRequestSize(size, kAlignSize);
    if (adjusted == 0)
        return nullptr;

    // With a stricter alignment, ask for enough to cut a leading gap that can stand as a free
    // block of its own.
    const size_t gapMinimum = sizeof(BlockHeader);
    size_t searchSize = adjusted;
    if (alignment > kAlignSize)
    {
        if (adjusted > kTlsfBlockSizeMax - alignment - gapMinimum)
            return nullptr;
        // The extra bytes cover the worst gap, which stays below alignment + gapMinimum.
        // PrepareUsed later trims to adjusted, so what the gap does not use goes back to the
        // lists.
        searchSize = AdjustRequestSize(adjusted + alignment + gapMinimum, alignment);
        if (searchSize == 0)
            return nullptr;
    }

    BlockHeader* block = LocateFree(control, searchSize);
    if (block != nullptr && alignment > kAlignSize)
    {
        char* p = BlockToPointer(block);
        char* aligned = AlignPointer(p, alignment);
        size_t gap = size_t(aligned - p);
        // A gap this small cannot hold a free block, so the address moves on to a later boundary.
        // On the 32-bit target with alignment 8 and a gap of 4, the offset is 12, which rounds up
        // to 16 more bytes and makes the gap 20.
        if (gap != 0 && gap < gapMinimum)
        {
            size_t remain = gapMinimum - gap;
            size_t offset = remain > alignment ? remain : alignment;
            aligned = AlignPointer(aligned + offset, alignment);
            gap = size_t(aligned - p);
        }
        if (gap != 0)
            block = TrimFreeLeading(control, block, gap);
    }
    return PrepareUsed(control, block, adjusted);
}

void* tlsf_malloc(tlsf_t tlsf, size_t size)
{
    return tlsf_memalign(tlsf, kAlignSize, size);
}

void tlsf_free(tlsf_t tlsf, void* pointer)
{
    if (pointer == nullptr)
        return;
    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* block = BlockFromPointer(pointer);
    // A second free of the same block would link it twice.
    if (IsFree(block))
        return;
    // The flag and the link in the next block are set first, then both neighbours are merged, and
    // only the final block is listed, because its list depends on the merged size.
    MarkAsFree(block);
    block = MergePrevious(control, block);
    block = MergeNext(control, block);
    BlockInsert(control, block);
}

void* tlsf_realloc_aligned(tlsf_t tlsf, void* pointer, size_t alignment, size_t size)
{
    Control* control = static_cast<Control*>(tlsf);
    if (pointer != nullptr && size == 0)
    {
        tlsf_free(tlsf, pointer);
        return nullptr;
    }
    if (pointer == nullptr)
        return tlsf_memalign(tlsf, alignment, size);
    if (alignment < kAlignSize)
        alignment = kAlignSize;

    BlockHeader* block = BlockFromPointer(pointer);
    BlockHeader* next = NextPhysical(block);
    size_t currentSize = BlockSize(block);
    // Merging also gains the neighbour's size word. The sum is only used when the neighbour is
    // free.
    size_t combinedSize = currentSize + BlockSize(next) + kTlsfBlockOverhead;
    size_t adjusted = AdjustRequestSize(size, kAlignSize);
    if (adjusted == 0)
        return nullptr;

    bool aligned = (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
    // A misaligned block moves even if it is large enough. Growth in place looks only at the
    // following block; a free block in front is not used.
    if (!aligned || (adjusted > currentSize && (!IsFree(next) || adjusted > combinedSize)))
    {
        void* moved = tlsf_memalign(tlsf, alignment, size);
        if (moved != nullptr)
        {
            // The new block is allocated while the old one still exists, so the two cannot
            // overlap. The smaller size bounds the copy for both growing and shrinking.
            memcpy(moved, pointer, currentSize < size ? currentSize : size);
            tlsf_free(tlsf, pointer);
        }
        return moved;
    }

    if (adjusted > currentSize)
    {
        MergeNext(control, block);
        // The absorbed block had marked its successor as following a free block. That flag must be
        // cleared, or freeing the successor would merge it into this used block.
        MarkAsUsed(block);
    }
    // Runs after growth as well, since MergeNext takes the whole neighbour and not just the bytes
    // needed.
    TrimUsed(control, block, adjusted);
    return pointer;
}

size_t tlsf_block_size(const void* pointer)
{
    if (pointer == nullptr)
        return 0;
    return BlockSize(BlockFromPointer(pointer));
}

int tlsf_check(tlsf_t tlsf)
{
    Control* control = static_cast<Control*>(tlsf);
    int status = 0;
    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        for (int j = 0; j < kSecondLevelCount; ++j)
        {
            bool firstLevelBit = (control->firstLevelBitmap & (1u << i)) != 0;
            uint32_t secondLevelMap = control->secondLevelBitmaps[i];
            bool secondLevelBit = (secondLevelMap & (1u << j)) != 0;
            BlockHeader* block = control->blocks[i][j];

            if (!firstLevelBit && secondLevelMap != 0)
                --status;
            if (!secondLevelBit && block != &control->nullBlock)
                --status;
            if (secondLevelBit && block == &control->nullBlock)
                --status;

            for (; block != &control->nullBlock; block = block->nextFree)
            {
                if (!IsFree(block))
                    --status;
                if (IsPreviousFree(block))
                    --status; // neighbours should have been merged
                BlockHeader* nextPhysical = NextPhysical(block);
                // A free block must be followed by a used one that carries the previous-free flag;
                // anything else means a missed merge or a stale flag.
                if (IsFree(nextPhysical) || !IsPreviousFree(nextPhysical))
                    --status;
                if (BlockSize(block) < kTlsfBlockSizeMin)
                    --status;
                int fl, sl;
                MappingInsert(BlockSize(block), &fl, &sl);
                if (fl != i || sl != j)
                    --status;
            }
        }
    }
    return status;
}

int tlsf_walk_pool(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    Control* control = static_cast<Control*>(tlsf);
    int status = 0;
    bool previousFree = false;
    BlockHeader* previous = nullptr;
    for (BlockHeader* block = FirstBlock(control);; block = NextPhysical(block))
    {
        // Compares the stored flag with the state of the block just visited. The sentinel is
        // checked too, as the loop ends only after these tests.
        if (IsPreviousFree(block) != previousFree)
            --status;
        // The link is read only after a free block, because otherwise the word is payload of the
        // block before.
        if (previousFree && block->previousPhysical != previous)
            --status;
        if (IsLast(block))
            break;
        // The step to the next block reads this header after the walker returns, so a walker must
        // not allocate from or free to the pool.
        if (walker != nullptr)
            walker(BlockToPointer(block), BlockSize(block), IsFree(block) ? 0 : 1, user);
        previousFree = IsFree(block);
        previous = block;
    }
    return status;
}
