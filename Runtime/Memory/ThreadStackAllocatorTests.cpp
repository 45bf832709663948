// Tests of the per-thread stack allocator: out-of-order frees, header and alignment, the overflow
// label, reallocation, deferred resizing, releasing everything, sizes beyond the size word.
#include "Runtime/Memory/ThreadStackAllocator.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// The header before each allocation: a link and the size word, 8 bytes on the 32-bit product.
constexpr size_t kHeader = 2 * sizeof(void*);

// The overflow label is a custom label served by a heap whose pools are too small for the
// requests used here: every overflow becomes a large allocation, whose bookkeeping (alignment + 3
// bytes) tells the alignment it was asked for.
size_t AlignmentOfLargeAllocation(const DynamicHeapAllocator& heap, size_t bookkeepingBefore)
{
    // Holds only when exactly one large allocation was made since bookkeepingBefore was read: with
    // 19 bytes now and 0 before, 19 - 0 - 3 gives an alignment of 16.
    return heap.GetBookkeepingMemorySize() - bookkeepingBefore - 3;
}

// The heap is a member and its label is registered around each test body. A stack declared in a
// body is destroyed before TearDown, so the blocks it still keeps go back while the label is
// registered.
class ThreadStackAllocatorTest : public testing::Test
{
protected:
    void SetUp() override { m_OverflowLabel = GetMemoryManager().AddCustomAllocator(&m_Overflow); }
    void TearDown() override { GetMemoryManager().RemoveCustomAllocator(m_OverflowLabel); }

    DynamicHeapAllocator m_Overflow{4096, 0, true, nullptr, "overflow"};
    MemLabel m_OverflowLabel;
};
} // namespace

TEST_F(ThreadStackAllocatorTest, FreeingBelowTheTopDefersUntilTheTopIsFreed)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(100, 16);
    EXPECT_EQ(b, stack.GetTop());
    // a lies below the top, so it is only flagged: the counters drop at once, but its space stays
    // taken until b goes.
    stack.Deallocate(a);
    EXPECT_EQ(b, stack.GetTop());
    EXPECT_EQ(100u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(1u, stack.GetNumberOfAllocations());
    // Freeing b has to step over the flagged a. Making a the top again would leave the stack
    // non-empty with a count of zero.
    stack.Deallocate(b);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, stack.GetBookkeepingMemorySize());
    // An empty stack starts again at the bottom of the block.
    EXPECT_EQ(a, stack.Allocate(100, 16));
}

TEST_F(ThreadStackAllocatorTest, FreeingTheTopUnwindsThroughEveryFreedAllocationBelow)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    void* blocks[5];
    for (void*& p : blocks)
        p = stack.Allocate(40, 8);
    // Three freed neighbours in a row, so that a single free of the top must walk over more than
    // one header.
    stack.Deallocate(blocks[1]);
    stack.Deallocate(blocks[2]);
    stack.Deallocate(blocks[3]);
    EXPECT_EQ(blocks[4], stack.GetTop());
    // Unwinds past 3, 2 and 1 and stops at 0, the first allocation without the freed flag.
    stack.Deallocate(blocks[4]);
    EXPECT_EQ(blocks[0], stack.GetTop());
    // The next allocation reuses the space right above the remaining one.
    EXPECT_EQ(blocks[1], stack.Allocate(40, 8));
}

TEST_F(ThreadStackAllocatorTest, AllocationsKeepTheirAlignmentAndHeader)
{
    struct Case
    {
        int alignment;
        uintptr_t offsetOfNext;
    };
    // After a 64-byte allocation the next one (8-aligned) starts past its end plus one header.
    const Case cases[] = {{4, 64 + kHeader}, {8, 64 + kHeader}, {16, 64 + kHeader}, {32, 64 + kHeader}, {64, 64 + kHeader}, {128, 64 + kHeader}};
    for (const Case& c : cases)
    {
        // A new stack per case makes p the first allocation in its block, so no earlier end
        // affects its placement.
        ThreadStackAllocator stack(8192, m_OverflowLabel, "test");
        void* p = stack.Allocate(64, c.alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, Address(p) % c.alignment) << c.alignment;
        EXPECT_EQ(64u, stack.GetPtrSize(p));
        EXPECT_EQ(kHeader, stack.GetBookkeepingMemorySize());
        void* next = stack.Allocate(8, 8);
        // p ends at p + 64, already a multiple of 8, so only a header separates it from next: 80
        // bytes from p with a 16-byte header, 72 with an 8-byte one.
        EXPECT_EQ(Address(p) + c.offsetOfNext, Address(next)) << c.alignment;
        // The distance above means something only if both allocations lie in the block, so nothing
        // may have overflowed.
        EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
    }
}

TEST_F(ThreadStackAllocatorTest, LargeAlignmentReservesAHeaderOfTheAlignment)
{
    ThreadStackAllocator stack(8192, m_OverflowLabel, "test");
    // A probe: the stack does not expose its block's address, so the start is worked out from
    // where the first allocation lands. Freeing it lets the next one start at the bottom again.
    void* first = stack.Allocate(1, 16);
    stack.Deallocate(first);
    // The first allocation lies one header (16) above the 16-aligned start; at 32 the header is 32.
    uintptr_t start = Address(first) - 16;
    void* p = stack.Allocate(64, 32);
    EXPECT_EQ(0u, Address(p) % 32);
    // The start is rounded up to 32 first and the 32-byte header added after. A start of 0x1010
    // gives 0x1020 and then 0x1040; a start of 0x1000 gives 0x1020.
    EXPECT_EQ(((start + 31) & ~uintptr_t(31)) + 32, Address(p));
}

TEST_F(ThreadStackAllocatorTest, RequestsThatDoNotFitGoToTheOverflowLabelAlignedToSixteen)
{
    struct Case
    {
        size_t size;
        int alignment;
        int overflowAlignment;
    };
    // The last two sizes are no larger than the block and overflow because of the header: 4089
    // plus even an 8-byte header is 4097, one byte past 4096. Alignments below 16 are raised to 16
    // for the overflow label, while 32 is passed on unchanged.
    const Case cases[] = {{5000, 4, 16}, {5000, 16, 16}, {5000, 32, 32}, {4096, 8, 16}, {4089, 8, 16}};
    for (const Case& c : cases)
    {
        // The heap is shared by the cases, and the counts of exactly 1 below rely on each case
        // giving its block back at the end.
        ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
        size_t bookkeeping = m_Overflow.GetBookkeepingMemorySize();
        void* p = stack.Allocate(c.size, c.alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(1u, m_Overflow.GetNumberOfAllocations()) << c.size;
        EXPECT_EQ(c.size, m_Overflow.GetAllocatedMemorySize());
        EXPECT_EQ(size_t(c.overflowAlignment), AlignmentOfLargeAllocation(m_Overflow, bookkeeping)) << c.alignment;
        EXPECT_TRUE(stack.IsEmpty());
        // Contains, GetPtrSize and TryDeallocate also answer for a block that went to the overflow
        // label, so a caller needs no knowledge of where its memory came from. The stack itself
        // stays empty.
        EXPECT_TRUE(stack.Contains(p));
        EXPECT_EQ(c.size, stack.GetPtrSize(p));
        EXPECT_TRUE(stack.TryDeallocate(p));
        EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
    }
}

TEST_F(ThreadStackAllocatorTest, RequestFillingTheRestOfTheBlockExactlyStaysInIt)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    void* first = stack.Allocate(8, 8);
    stack.Deallocate(first);
    uintptr_t start = Address(first) - kHeader;
    // The largest size the block can hold at alignment 8: with a 16-byte header, 4080 bytes end
    // exactly at 4096.
    size_t rest = 4096 - kHeader;
    void* p = stack.Allocate(rest, 8);
    EXPECT_EQ(start + kHeader, Address(p));
    EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
    stack.Deallocate(p);
    // One byte more than the rest, which is the smallest request that must leave the block.
    void* q = stack.Allocate(rest + 1, 8);
    EXPECT_EQ(1u, m_Overflow.GetNumberOfAllocations());
    stack.Deallocate(q);
}

TEST_F(ThreadStackAllocatorTest, ZeroByteAllocationNeverSitsAtTheEndOfTheBlock)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    void* first = stack.Allocate(8, 8);
    stack.Deallocate(first);
    uintptr_t start = Address(first) - kHeader;
    // Leaves room for exactly one header at the end: a zero-byte allocation there would point
    // one past the block.
    void* filler = stack.Allocate(4096 - kHeader - kHeader, 8);
    // With a 16-byte header the filler is 4064 bytes long and ends at offset 4080, leaving the
    // last 16 bytes free.
    EXPECT_EQ(start + kHeader, Address(filler));
    void* empty = stack.Allocate(0, 8);
    ASSERT_NE(nullptr, empty);
    EXPECT_NE(start + 4096, Address(empty));
    // A pointer to the block's end would fail the range test of the block and could not be
    // recognised when freed, so the empty allocation is placed as if it needed a byte and
    // overflows.
    EXPECT_TRUE(m_Overflow.Contains(empty));
    EXPECT_TRUE(stack.Contains(empty));
    // A zero-byte allocation must behave as an ordinary pointer afterwards: it can be reallocated,
    // and the result freed.
    void* grown = stack.Reallocate(empty, 100, 8);
    ASSERT_NE(nullptr, grown);
    stack.Deallocate(grown);
    // With room for a header and its one byte (rounded to 8) it stays in the block.
    stack.Deallocate(filler);
    // Eight bytes more room than before: with a 16-byte header the filler is 4056 bytes and ends
    // at 4072, so the empty allocation sits at 4088, still inside the block.
    filler = stack.Allocate(4096 - kHeader - (kHeader + 8), 8);
    empty = stack.Allocate(0, 8);
    EXPECT_EQ(empty, stack.GetTop());
    // The byte reserved for placement is not recorded: the size word holds the 0 that was asked
    // for.
    EXPECT_EQ(0u, stack.GetPtrSize(empty));
    stack.Deallocate(empty);
    stack.Deallocate(filler);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
}

TEST_F(ThreadStackAllocatorTest, SizesOfTwoGigabytesOrMoreAreNeverKeptInTheStack)
{
    // The size word keeps the size shifted left by one in 32 bits, with the freed flag in bit 0.
    // 0x80000000 shifted would become 0 and read back as an empty allocation. With a 32-bit
    // size_t, 0xFFFFFFF8 plus an 8-byte header also wraps to 0 and would seem to fit.
    const size_t sizes[] = {0x80000000u, 0xFFFFFFF8u, 0xFFFFFFFFu};
    ThreadStackAllocator stack(1 << 20, m_OverflowLabel, "test");
    for (size_t size : sizes)
    {
        // The overflow label's heap refuses it with its own report.
        LogTestCapture capture;
        EXPECT_EQ(nullptr, stack.Allocate(size, 16)) << size;
        // Exactly one message shows that the request reached the overflow heap and was refused
        // there, and that the stack added no report of its own.
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Size overflow in allocator.\n", capture.listened[0].text);
        EXPECT_TRUE(stack.IsEmpty());
    }
    void* p = stack.Allocate(100, 16);
    // A failed reallocation returns null and must leave p as it was, with its size of 100, still
    // owned by the caller.
    EXPECT_EQ(nullptr, stack.Reallocate(p, 0xFFFFFFF8u, 16));
    EXPECT_EQ(100u, stack.GetPtrSize(p));
    stack.Deallocate(p);
}

TEST_F(ThreadStackAllocatorTest, GrowingTheTopInPlaceWorksWhileItFits)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    char* p = static_cast<char*>(stack.Allocate(100, 16));
    memset(p, 5, 100);
    // Nothing lies above the top, so it can grow by moving its end: the pointer stays the same and
    // only the size and the counters change.
    EXPECT_EQ(p, stack.Reallocate(p, 2000, 16));
    EXPECT_EQ(2000u, stack.GetPtrSize(p));
    EXPECT_EQ(2000u, stack.GetAllocatedMemorySize());
    // Past the block it moves to the overflow label, keeping the data.
    char* q = static_cast<char*>(stack.Reallocate(p, 8000, 16));
    ASSERT_NE(nullptr, q);
    EXPECT_NE(p, q);
    EXPECT_EQ(1u, m_Overflow.GetNumberOfAllocations());
    EXPECT_EQ(8000u, m_Overflow.GetPtrSize(q));
    // Only the first 100 bytes were written before the two reallocations, so only those have
    // defined contents to compare.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(5, q[i]);
    // The move also frees the old allocation, which was the top and the only one.
    EXPECT_TRUE(stack.IsEmpty());
    stack.Deallocate(q);
}

TEST_F(ThreadStackAllocatorTest, GrowingAnAllocationBelowTheTopMovesIt)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    void* b = stack.Allocate(100, 16);
    memset(a, 8, 100);
    // b starts right after a, so a cannot grow where it is. The data is copied to a new allocation
    // above b, and the old a is flagged as freed below it.
    char* moved = static_cast<char*>(stack.Reallocate(a, 200, 16));
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(a, moved);
    EXPECT_EQ(moved, stack.GetTop());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(8, moved[i]);
    // b's 100 plus the moved 200; the 100 bytes of the old a leave the counter at once, although
    // their space is not reusable yet.
    EXPECT_EQ(300u, stack.GetAllocatedMemorySize());
    // Shrinking below the top stays in place.
    EXPECT_EQ(b, stack.Reallocate(b, 50, 16));
    EXPECT_EQ(50u, stack.GetPtrSize(b));
    stack.Deallocate(moved);
    // Freeing b unwinds past the old a, which Reallocate flagged, so the stack empties without the
    // test freeing a itself.
    stack.Deallocate(b);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(ThreadStackAllocatorTest, ReallocateAtAStricterAlignmentMoves)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    void* pad = stack.Allocate(4, 4);
    void* p = stack.Allocate(16, 4);
    // A precondition of the test: if p happened to be 64-aligned already, Reallocate would have no
    // reason to move it.
    ASSERT_NE(0u, Address(p) % 64);
    // The size does not change, so the alignment alone forces the move.
    void* q = stack.Reallocate(p, 16, 64);
    EXPECT_NE(p, q);
    EXPECT_EQ(0u, Address(q) % 64);
    stack.Deallocate(q);
    stack.Deallocate(pad);
}

TEST_F(ThreadStackAllocatorTest, ReallocateOfNullAllocatesAndOfAForeignPointerGoesToTheOverflowLabel)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    // A null pointer makes Reallocate act as Allocate, so the result is the new top.
    void* p = stack.Reallocate(nullptr, 64, 16);
    EXPECT_EQ(p, stack.GetTop());
    // Allocated straight from the heap, so the stack has never seen this pointer and must find its
    // owner through the overflow label.
    void* foreign = m_Overflow.Allocate(64, 16);
    void* grown = stack.Reallocate(foreign, 10000, 8);
    ASSERT_NE(nullptr, grown);
    EXPECT_TRUE(m_Overflow.Contains(grown));
    EXPECT_FALSE(m_Overflow.Contains(foreign));
    EXPECT_EQ(10000u, stack.GetPtrSize(grown));
    // Only grown is left in the heap, so the bookkeeping is that of one large allocation: its
    // alignment plus 3. The 16 shows that the requested 8 was raised on this path too.
    EXPECT_EQ(16u + 3, m_Overflow.GetBookkeepingMemorySize());
    stack.Deallocate(grown);
    stack.Deallocate(p);
}

TEST_F(ThreadStackAllocatorTest, ContainsIsFalseInsideAnEmptyStack)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    char* p = static_cast<char*>(stack.Allocate(100, 16));
    void* q = stack.Allocate(100, 16);
    EXPECT_TRUE(stack.Contains(p));
    // Contains is a range test, so a pointer into the middle of an allocation counts as well.
    EXPECT_TRUE(stack.Contains(p + 1));
    stack.Deallocate(q);
    stack.Deallocate(p);
    // The address still lies in the stack's block, but with no live allocation the block holds
    // nothing that could be freed.
    EXPECT_FALSE(stack.Contains(p));
    int outside = 0;
    EXPECT_FALSE(stack.Contains(&outside));
}

TEST_F(ThreadStackAllocatorTest, NewBlockSizeWaitsForAnEmptyStack)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    EXPECT_EQ(4096u, stack.GetReservedMemorySize());
    void* p = stack.Allocate(100, 16);
    stack.SetBlockSize(65536);
    EXPECT_EQ(4096u, stack.GetBlockSize());
    EXPECT_EQ(65536u, stack.GetRequestedBlockSize());
    // p is live and points into the old block, so replacing the block now would leave it dangling.
    // The request stays pending.
    stack.FrameMaintenance(false);
    EXPECT_EQ(4096u, stack.GetBlockSize());
    EXPECT_EQ(4096u, stack.GetReservedMemorySize());
    stack.Deallocate(p);
    stack.FrameMaintenance(false);
    EXPECT_EQ(65536u, stack.GetBlockSize());
    EXPECT_EQ(65536u, stack.GetReservedMemorySize());
    // 60000 bytes fit only in the new block, so landing on top proves that the block was really
    // replaced and not just its reported size.
    void* large = stack.Allocate(60000, 16);
    EXPECT_EQ(large, stack.GetTop());
    EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
    stack.Deallocate(large);
}

TEST_F(ThreadStackAllocatorTest, NewBlockSizeOnAnEmptyStackAppliesAtOnce)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    stack.SetBlockSize(16384);
    EXPECT_EQ(16384u, stack.GetBlockSize());
    EXPECT_EQ(16384u, stack.GetRequestedBlockSize());
    EXPECT_EQ(16384u, stack.GetReservedMemorySize());
    // Too large for the former 4096 bytes, so the new block must already be in use without any
    // frame maintenance.
    void* p = stack.Allocate(10000, 16);
    EXPECT_EQ(p, stack.GetTop());
    stack.Deallocate(p);
}

TEST_F(ThreadStackAllocatorTest, ReleaseAllEmptiesTheStackAndTheCounters)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    void* a = stack.Allocate(100, 16);
    stack.Allocate(200, 16);
    stack.Allocate(300, 16);
    // a is flagged and has left the counters before ReleaseAll runs: 500 bytes in 2 allocations
    // remain. Subtracting a a second time would wrap the unsigned counters below zero.
    stack.Deallocate(a);
    stack.ReleaseAll();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, stack.GetNumberOfAllocations());
    EXPECT_EQ(0u, stack.GetBookkeepingMemorySize());
    // Placement starts at the bottom of the block again, where a was first put.
    EXPECT_EQ(a, stack.Allocate(100, 16));
}

TEST_F(ThreadStackAllocatorTest, CountersFollowAllocationsAndPeak)
{
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(50, 16);
    EXPECT_EQ(150u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(2u, stack.GetNumberOfAllocations());
    // Bookkeeping is the count times the header size. The padding that brings the end of a up to
    // the next 16-byte boundary is not part of it.
    EXPECT_EQ(2 * kHeader, stack.GetBookkeepingMemorySize());
    stack.Deallocate(b);
    stack.Deallocate(a);
    // The peak keeps the 150 bytes reached while both were live; frees do not lower it.
    EXPECT_EQ(150u, stack.GetPeakAllocatedMemorySize());
}

TEST_F(ThreadStackAllocatorTest, InlinePathsKeepTheCountersOfTheFullOnes)
{
    // The labelled calls place and free the top inline; mixed with the class's own paths the
    // counters must come out as if one path had served everything.
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    void* a = stack.Allocate(100, 16);
    void* b = stack.TryAllocateAligned16(40);
    void* c = stack.TryAllocateAligned16(24);
    ASSERT_NE(nullptr, b);
    ASSERT_NE(nullptr, c);
    // 100 + 40 + 24, which is also the peak checked at the end.
    EXPECT_EQ(164u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(3u, stack.GetNumberOfAllocations());
    // b is not the top, so the inline free refuses it and must leave the counters untouched: the
    // caller then frees it through the full path, which would count it twice otherwise.
    EXPECT_FALSE(stack.TryDeallocateTop(b));
    EXPECT_EQ(3u, stack.GetNumberOfAllocations());
    // Flags b below c. The remembered end of the allocation below the top no longer belongs to a
    // live one, so the next inline free must not use it.
    stack.Deallocate(b);
    // Takes the unwinding branch of the inline free: b is flagged, so the top becomes a rather
    // than b.
    EXPECT_TRUE(stack.TryDeallocateTop(c));
    EXPECT_EQ(a, stack.GetTop());
    EXPECT_EQ(100u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(1u, stack.GetNumberOfAllocations());
    EXPECT_EQ(kHeader, stack.GetBookkeepingMemorySize());
    EXPECT_TRUE(stack.TryDeallocateTop(a));
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, stack.GetNumberOfAllocations());
    EXPECT_EQ(0u, stack.GetBookkeepingMemorySize());
    EXPECT_EQ(164u, stack.GetPeakAllocatedMemorySize());
}

namespace
{
// Steps on a stack holding allocations 0, 1 and 2 (2 on top); after them the next allocation must
// start where the allocation left on top ends, whichever path changed the stack.
enum class StackStep
{
    FreeTop,
    FreeTopInline,
    FreeMiddle,
    FreeBottom,
    ShrinkMiddleInPlace,
    GrowTopInPlace,
    ShrinkTopInPlace,
    ReleaseAll,
};

struct StackEndCase
{
    const char* name;
    std::vector<StackStep> steps;
};
} // namespace

TEST_F(ThreadStackAllocatorTest, NextAllocationStartsAtTheEndOfTheTopAfterEveryKindOfChange)
{
    // Every case starts from the same three allocations. The names tell which way the stack's
    // recorded end has to be worked out again: from the remembered end below, by walking the
    // headers, or from a changed size.
    const StackEndCase cases[] = {
        {"pop", {StackStep::FreeTop}},
        {"inline pop", {StackStep::FreeTopInline}},
        {"two pops", {StackStep::FreeTopInline, StackStep::FreeTopInline}},
        {"pop through a freed allocation", {StackStep::FreeMiddle, StackStep::FreeTopInline}},
        {"pop through every allocation", {StackStep::FreeMiddle, StackStep::FreeBottom, StackStep::FreeTop}},
        {"shrunk below, then pop", {StackStep::ShrinkMiddleInPlace, StackStep::FreeTopInline}},
        {"grown top", {StackStep::GrowTopInPlace}},
        {"shrunk top, then pop and pop", {StackStep::ShrinkTopInPlace, StackStep::FreeTopInline, StackStep::FreeTopInline}},
        {"released", {StackStep::ReleaseAll}},
    };
    for (const StackEndCase& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
        // None of the ends falls on a 16-byte boundary. From a block start S the allocations lie
        // at S + 16, S + 80 and S + 176 and end at S + 56, S + 152 and S + 200.
        void* allocations[3] = {stack.Allocate(40, 16), stack.TryAllocateAligned16(72), stack.TryAllocateAligned16(24)};
        ASSERT_NE(nullptr, allocations[1]);
        ASSERT_NE(nullptr, allocations[2]);
        for (StackStep step : testCase.steps)
        {
            switch (step)
            {
                case StackStep::FreeTop: stack.Deallocate(const_cast<void*>(stack.GetTop())); break;
                // The first pop uses the remembered end of the allocation below and leaves none
                // for the one after it, so a second pop in a row has to read the end from the
                // headers.
                case StackStep::FreeTopInline: EXPECT_TRUE(stack.TryDeallocateTop(const_cast<void*>(stack.GetTop()))); break;
                case StackStep::FreeMiddle: stack.Deallocate(allocations[1]); break;
                case StackStep::FreeBottom: stack.Deallocate(allocations[0]); break;
                // The top remembers where the middle allocation ends. Shrinking that one from 72
                // to 8 bytes must update or drop the remembered end, or the following pop would
                // restore the old one, 64 bytes too high.
                case StackStep::ShrinkMiddleInPlace: EXPECT_EQ(allocations[1], stack.Reallocate(allocations[1], 8, 16)); break;
                case StackStep::GrowTopInPlace: EXPECT_EQ(allocations[2], stack.Reallocate(allocations[2], 300, 16)); break;
                case StackStep::ShrinkTopInPlace: EXPECT_EQ(allocations[2], stack.Reallocate(allocations[2], 4, 16)); break;
                case StackStep::ReleaseAll: stack.ReleaseAll(); break;
            }
        }
        const char* top = static_cast<const char*>(stack.GetTop());
        // With the stack empty the end is the block start, which lies 16 bytes below the first
        // allocation, since at alignment 16 the header takes 16 bytes even where the words need
        // only 8.
        uintptr_t end = top != nullptr ? Address(top) + stack.GetPtrSize(top) : Address(allocations[0]) - 16;
        // After a single pop the middle allocation is the top and ends at S + 152: rounded up to S
        // + 160, plus 16 for the header, the next one is due at S + 176.
        uintptr_t expected = ((end + 15) & ~uintptr_t(15)) + 16;
        void* inlinePlaced = stack.TryAllocateAligned16(16);
        EXPECT_EQ(expected, Address(inlinePlaced));
        // Freed before the full path is tried, so that both paths start from the same end and must
        // give the same address.
        stack.Deallocate(inlinePlaced);
        void* placed = stack.Allocate(16, 16);
        EXPECT_EQ(expected, Address(placed));
        stack.Deallocate(placed);
        // The two probes must leave the stack as they found it.
        EXPECT_EQ(top, stack.GetTop());
    }
}

TEST_F(ThreadStackAllocatorTest, InlinePlacementAgreesWithAllocateAtTheEndOfTheBlock)
{
    // Block sizes with and without a tail below 16 bytes, below a first allocation that ends on
    // and off a 16-byte boundary, and every size from inside the block to past its end.
    struct Case
    {
        uint32_t blockSize;
        size_t firstSize;
        int firstAlignment;
    };
    const Case cases[] = {{4096, 16, 16}, {4104, 16, 16}, {4111, 24, 16}, {4104, 4001, 1}, {4111, 3990, 4}, {4096, 4033, 1}};
    // In the first case the first allocation ends 32 bytes into the block, leaving 4064. A request
    // needs its size plus 16, rounded up to 16, so 4048 is the last size that fits and 4049 must
    // be refused by both paths.
    for (const Case& c : cases)
    {
        for (size_t size = 1; size <= 4112; ++size)
        {
            SCOPED_TRACE(testing::Message() << c.blockSize << " " << c.firstSize << " " << size);
            // New stacks for each size, so that neither path inherits a position from the size
            // before.
            ThreadStackAllocator inlineStack(c.blockSize, m_OverflowLabel, "test");
            ThreadStackAllocator fullStack(c.blockSize, m_OverflowLabel, "test");
            const uintptr_t inlineBase = Address(inlineStack.Allocate(c.firstSize, c.firstAlignment));
            const uintptr_t fullBase = Address(fullStack.Allocate(c.firstSize, c.firstAlignment));
            void* placedInline = inlineStack.TryAllocateAligned16(size);
            void* placed = fullStack.Allocate(size, 16);
            // Allocate also succeeds by overflowing, so its result is the top only if it stayed in
            // the block. The inline path must return null in just the other cases.
            ASSERT_EQ(placed == fullStack.GetTop(), placedInline != nullptr);
            if (placedInline != nullptr)
            {
                // The two stacks have blocks at different addresses, so distances from the first
                // allocation are compared instead of pointers.
                EXPECT_EQ(Address(placed) - fullBase, Address(placedInline) - inlineBase);
                EXPECT_EQ(placedInline, inlineStack.GetTop());
                EXPECT_TRUE(inlineStack.TryDeallocateTop(placedInline));
                EXPECT_EQ(inlineBase, Address(inlineStack.GetTop()));
            }
            fullStack.Deallocate(placed);
        }
    }
}

TEST_F(ThreadStackAllocatorTest, RandomWorkloadKeepsAllocationsIntactAndEmptiesWhenAllAreFreed)
{
    ThreadStackAllocator stack(32768, m_OverflowLabel, "test");
    // A fixed seed makes the sequence of steps repeat, so that the step number in a failure
    // message can be found again.
    std::mt19937 random(42);
    struct Live
    {
        unsigned char* pointer;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 5000; ++step)
    {
        // 0 to 4 allocates, 5 to 7 frees one of the three newest, 8 frees any and 9 reallocates
        // any. An empty list always allocates, which also keeps the remainders by live.size()
        // below from dividing by zero.
        unsigned choice = random() % 10;
        if (live.empty() || choice < 5)
        {
            // One in four requests is for 2000 to 9999 bytes, the others for 0 to 199, so
            // zero-byte allocations occur and the larger ones can push the 32768-byte block into
            // overflowing.
            size_t size = random() % 4 == 0 ? 2000 + random() % 8000 : random() % 200;
            // Gives 4, 8, 16, 32 or 64.
            int alignment = 4 << (random() % 5);
            unsigned char* p = static_cast<unsigned char*>(stack.Allocate(size, alignment));
            ASSERT_NE(nullptr, p);
            ASSERT_EQ(0u, Address(p) % alignment);
            // The low byte of the step, so allocations made close together have different contents
            // and an overlap shows up as a wrong byte.
            unsigned char fill = static_cast<unsigned char>(step);
            memset(p, fill, size);
            live.push_back({p, size, fill});
            continue;
        }
        // Mostly the newest allocations go first, as scratch memory is used.
        size_t index = choice < 8 ? live.size() - 1 - random() % (live.size() < 3 ? live.size() : 3) : random() % live.size();
        Live entry = live[index];
        for (size_t i = 0; i < entry.size; ++i)
            ASSERT_EQ(entry.fill, entry.pointer[i]) << "overwritten at step " << step;
        // Blocks that overflowed report their heap block size, which may be larger.
        ASSERT_GE(stack.GetPtrSize(entry.pointer), entry.size);
        if (choice == 9)
        {
            size_t size = 1 + random() % 3000;
            unsigned char* q = static_cast<unsigned char*>(stack.Reallocate(entry.pointer, size, 16));
            ASSERT_NE(nullptr, q);
            // Only the smaller of the two sizes is preserved by a reallocation; bytes past it have
            // no defined value.
            size_t kept = size < entry.size ? size : entry.size;
            for (size_t i = 0; i < kept; ++i)
                ASSERT_EQ(entry.fill, q[i]);
            // Also fills the newly gained bytes, so that the later check can cover the whole new
            // size.
            memset(q, entry.fill, size);
            live[index] = {q, size, entry.fill};
            continue;
        }
        stack.Deallocate(entry.pointer);
        // erase keeps the order of the others, so the end of the list goes on holding the newest
        // entries.
        live.erase(live.begin() + index);
    }
    // Oldest first, the reverse of stack order, so frees below the top are deferred until the top
    // itself goes.
    for (const Live& entry : live)
        stack.Deallocate(entry.pointer);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, stack.GetNumberOfAllocations());
    // The largest request is 9999 bytes, far below the minimum for keeping a block, so no overflow
    // block may linger here.
    EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
}

TEST_F(ThreadStackAllocatorTest, LargeOverflowBlockIsKeptForTheNextRequestOfItsSize)
{
    const size_t kMiB = size_t(1) << 20;
    struct Case
    {
        size_t first, second;
        bool reused;
    };
    // Below the minimum, above the bound, larger than the kept block, or half of it or less: a
    // fresh block. Otherwise the very block again.
    const Case cases[] = {
        {2 * kMiB, 2 * kMiB, true},
        {2 * kMiB, 2 * kMiB - 16, true},
        {2 * kMiB, kMiB + 1, true},
        {2 * kMiB, kMiB, false},
        {2 * kMiB, 2 * kMiB + 1, false},
        {kMiB - 1, kMiB - 1, false},
        {ThreadStackAllocator::kKeptBytesLimit + 1, ThreadStackAllocator::kKeptBytesLimit + 1, false},
    };
    // A kept block of 2 MiB serves requests above 1 MiB and up to 2 MiB: kMiB + 1 gets it, kMiB
    // would waste half of it and does not.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
        void* first = stack.Allocate(c.first, 16);
        ASSERT_NE(nullptr, first);
        memset(first, 0x5A, c.first);
        stack.Deallocate(first);
        // Both bounds are inclusive, matching the cases one byte below the minimum and one byte
        // above the limit.
        const bool kept = c.first >= ThreadStackAllocator::kKeptBlockMinimumSize && c.first <= ThreadStackAllocator::kKeptBytesLimit;
        EXPECT_EQ(kept ? c.first : 0u, stack.GetKeptBytes());
        // A kept block stays allocated under the overflow label, where the statistics count it.
        EXPECT_EQ(kept ? 1u : 0u, m_Overflow.GetNumberOfAllocations());
        EXPECT_EQ(kept ? c.first : 0u, m_Overflow.GetAllocatedMemorySize());
        char* second = static_cast<char*>(stack.Allocate(c.second, 16));
        ASSERT_NE(nullptr, second);
        // A fresh block may come back at the address just freed: the counts tell them apart.
        if (c.reused)
            EXPECT_EQ(first, second);
        EXPECT_EQ(0u, Address(second) % 16);
        memset(second, 0x33, c.second);
        // Reuse takes the block off the kept list, leaving 0 bytes; a request that it does not
        // suit leaves it there.
        EXPECT_EQ(kept && !c.reused ? c.first : 0u, stack.GetKeptBytes());
        // Two blocks when the kept one was passed over and a fresh one made beside it, one when it
        // was reused or nothing had been kept.
        EXPECT_EQ(kept && !c.reused ? 2u : 1u, m_Overflow.GetNumberOfAllocations());
        stack.Deallocate(second);
        // Frame maintenance returns the kept blocks, here up to two, so the next case starts with
        // an empty heap.
        stack.FrameMaintenance(false);
        EXPECT_EQ(0u, stack.GetKeptBytes());
        EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
    }
}

TEST_F(ThreadStackAllocatorTest, OnlyTheNewestLargeBlocksWithinTheBoundAreKept)
{
    const size_t kMiB = size_t(1) << 20;
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    // Three live at once, freed in order: the third displaces the first (two slots), and a block
    // that would pass the byte bound displaces the older ones until it fits.
    void* blocks[3];
    const size_t sizes[3] = {3 * kMiB, 4 * kMiB, 5 * kMiB};
    for (int i = 0; i < 3; ++i)
        blocks[i] = stack.Allocate(sizes[i], 16);
    for (int i = 0; i < 3; ++i)
        stack.Deallocate(blocks[i]);
    // 3 and 4 MiB fill the two slots, then freeing the 5 MiB block pushes out the 3 MiB one as the
    // oldest, leaving 4 + 5 = 9 MiB.
    EXPECT_EQ(2u, stack.GetKeptBlockCount());
    EXPECT_EQ(9 * kMiB, stack.GetKeptBytes());
    EXPECT_EQ(2u, m_Overflow.GetNumberOfAllocations());
    // The kept 4 MiB block would waste more than half of a 1.5 MiB request; the 5 MiB one too.
    void* small = stack.Allocate(kMiB + kMiB / 2, 16);
    EXPECT_NE(blocks[1], small);
    EXPECT_NE(blocks[2], small);
    void* large = stack.Allocate(8 * kMiB, 16);
    // With 4 and 5 MiB kept, 8 more would make 17. Dropping the 4 leaves 13, still above 12, so
    // the 5 goes too.
    stack.Deallocate(large);
    EXPECT_EQ(1u, stack.GetKeptBlockCount()) << "8 MiB and either of the others pass 12 MiB";
    EXPECT_EQ(8 * kMiB, stack.GetKeptBytes());
    EXPECT_EQ(large, stack.Allocate(6 * kMiB, 16)) << "6 MiB wastes less than half of it";
    stack.Deallocate(large);
    stack.Deallocate(small);
    // The 8 MiB block and the 1.5 MiB one make 9.5 MiB, within the limit, so both stay.
    EXPECT_EQ(2u, stack.GetKeptBlockCount());
    EXPECT_EQ(2u, m_Overflow.GetNumberOfAllocations());
}

TEST_F(ThreadStackAllocatorTest, KeptBlocksGoBackWhenTheThreadsAllocatorIsDestroyed)
{
    const size_t kMiB = size_t(1) << 20;
    // As at a thread's exit: its allocator is destroyed with blocks still kept.
    std::thread thread([this] {
        ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
        // The same two sizes are asked for in each round, so the kept total must settle at 2 + 3 =
        // 5 MiB and not grow with the rounds.
        for (int round = 0; round < 3; ++round)
        {
            void* a = stack.Allocate(2 * kMiB, 16);
            void* b = stack.Allocate(3 * kMiB, 16);
            stack.Deallocate(b);
            stack.Deallocate(a);
        }
        EXPECT_EQ(5 * kMiB, stack.GetKeptBytes());
    });
    // The stack is destroyed when the thread's function ends, so the heap may be checked only
    // after the join.
    thread.join();
    // Kept blocks count as allocated in the heap, so zero shows that the destructor gave them
    // back.
    EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_Overflow.GetAllocatedMemorySize());
}

TEST_F(ThreadStackAllocatorTest, LargeBlockFreedElsewhereOrReallocatedIsNotKept)
{
    const size_t kMiB = size_t(1) << 20;
    ThreadStackAllocator stack(4096, m_OverflowLabel, "test");
    // Freed through another allocator of the same label (as another thread's stack frees it).
    void* freedElsewhere = stack.Allocate(2 * kMiB, 16);
    {
        ThreadStackAllocator other(4096, m_OverflowLabel, "other");
        // other did not hand this block out and has no record of it, so despite its size it goes
        // straight back to the heap.
        other.Deallocate(freedElsewhere);
        EXPECT_EQ(0u, other.GetKeptBytes());
    }
    EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
    // Grown by the overflow allocator: no longer the block handed out.
    void* grown = stack.Reallocate(stack.Allocate(2 * kMiB, 16), 3 * kMiB, 16);
    ASSERT_NE(nullptr, grown);
    // 3 MiB is within the bounds for keeping, but the block came from the heap's own reallocation
    // and not from a request the stack remembered, so it is freed at once.
    stack.Deallocate(grown);
    EXPECT_EQ(0u, stack.GetKeptBytes());
    EXPECT_EQ(0u, m_Overflow.GetNumberOfAllocations());
}
