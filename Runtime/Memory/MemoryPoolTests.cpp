// Memory pool: block and bubble sizes, free-list order, growth, refusals and the pool registry.
#include "Runtime/Memory/MemoryPool.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // Registers its own allocator under a fresh label, so a test can count exactly what its pool
    // takes. Declare it before the pool: the pool is then destroyed first and can still free
    // through the label.
    struct CountingLabel
    {
        CountingLabel() : allocator("ALLOC_POOL_TEST"), label(GetMemoryManager().AddCustomAllocator(&allocator)) {}
        ~CountingLabel() { GetMemoryManager().RemoveCustomAllocator(label); }
        // Must stay declared before label, since members are built in that order and the label is
        // made from the allocator's address.
        MallocAllocator allocator;
        MemLabel label;
    };

    // An allocator that has no memory at all.
    class EmptyAllocator : public BaseAllocator
    {
    public:
        EmptyAllocator() : BaseAllocator("ALLOC_EMPTY_TEST") {}
        // Null here makes every bubble request fail, which drives the pool's out-of-memory path.
        void* Allocate(size_t, int) override { return nullptr; }
        void* Reallocate(void*, size_t, int) override { return nullptr; }
        void Deallocate(void*) override {}
        bool Contains(const void*) const override { return false; }
        size_t GetPtrSize(const void*) const override { return 0; }
    };
}

// Checks the constructor's arithmetic through the getters, and that building a pool allocates
// nothing.
TEST(MemoryPool, ConstructionRoundsSizesAndTakesNoMemory)
{
    struct Case
    {
        int blockSize;
        int bubbleSize;
        int expectedBlockSize;
        int expectedBubbleSize;
        int expectedBlocksPerBubble;
    };
    // In the first row 5000 rounds up to 8192, and 8192 / 24 gives 341. In the last row a 4096
    // bubble is too small for a 10000 block, so it grows to 12288 and holds just one.
    static const Case kCases[] = {
        {24, 5000, 24, 8192, 341},
        {24, 100, 24, 4096, 170},
        {2, 4096, 4, 4096, 1024},
        {4, 8192, 4, 8192, 2048},
        // A bubble always holds at least one block.
        {10000, 4096, 10000, 12288, 1},
    };
    CountingLabel counting;
    for (const Case& c : kCases)
    {
        MemoryPool pool(counting.label, false, "test", c.blockSize, c.bubbleSize);
        EXPECT_EQ(c.expectedBlockSize, pool.GetBlockSize()) << c.blockSize << " " << c.bubbleSize;
        EXPECT_EQ(c.expectedBubbleSize, pool.GetBubbleSize()) << c.blockSize << " " << c.bubbleSize;
        EXPECT_EQ(c.expectedBlocksPerBubble, pool.GetBlocksPerBubble()) << c.blockSize << " " << c.bubbleSize;
        EXPECT_EQ(0u, pool.GetBubbleCount());
        EXPECT_FALSE(pool.HasFreeBlock());
        EXPECT_EQ(counting.label, pool.GetLabel());
    }
    // Read after all the pools are gone, so it covers their destructors as well as their
    // constructors.
    EXPECT_EQ(0u, counting.allocator.GetNumberOfAllocations());
}

// Uses up one bubble of 341 blocks and steps into a second, checking addresses on the way.
TEST(MemoryPool, BlocksComeInAddressOrderAndTheNextBubbleFollowsTheLastBlock)
{
    CountingLabel counting;
    MemoryPool pool(counting.label, false, "test", 24, 5000, 64);
    std::set<void*> distinct;
    uint8_t* first = static_cast<uint8_t*>(pool.AllocateBlock());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, pool.GetBubbleCount());
    // The first block starts at the bubble's own address, so the allocator can be asked for the
    // size of the whole bubble.
    EXPECT_EQ(8192u, counting.allocator.GetPtrSize(first));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 64);
    distinct.insert(first);
    // Takes the other 340 blocks; block i lies 24 * i bytes past the first.
    for (int i = 1; i < 341; ++i)
    {
        uint8_t* block = static_cast<uint8_t*>(pool.AllocateBlock());
        ASSERT_EQ(first + 24 * i, block) << i;
        distinct.insert(block);
    }
    EXPECT_EQ(1u, pool.GetBubbleCount());
    // The 342nd block finds the free list empty, so it is the first block of a new bubble and
    // shares its address.
    void* block342 = pool.AllocateBlock();
    EXPECT_EQ(2u, pool.GetBubbleCount());
    EXPECT_EQ(pool.GetBubble(1), block342);
    EXPECT_EQ(341u, distinct.size());
    pool.DeallocateAll();
    EXPECT_EQ(0u, pool.GetBubbleCount());
    // Zero covers everything held under the label, not only the two bubbles.
    EXPECT_EQ(0u, counting.allocator.GetNumberOfAllocations());
}

// After a and then b are freed the list starts b, a, so they come back in that order and no second
// bubble is needed. The null must leave the list unchanged.
TEST(MemoryPool, LastFreedIsFirstReusedAndNullIsIgnored)
{
    MemoryPool pool(kMemPoolAlloc, false, "test", 16, 4096);
    void* a = pool.AllocateBlock();
    void* b = pool.AllocateBlock();
    pool.Deallocate(nullptr);
    pool.Deallocate(a);
    pool.Deallocate(b);
    EXPECT_EQ(b, pool.AllocateBlock());
    EXPECT_EQ(a, pool.AllocateBlock());
    EXPECT_EQ(1u, pool.GetBubbleCount());
}

// Only Allocate knows the requested size, so only it can refuse; AllocateBlock hands out a block
// without being asked for a size.
TEST(MemoryPool, OversizedRequestIsReportedAndRefusedWhileAllocateBlockServes)
{
    MemoryPool pool(kMemPoolAlloc, false, "test", 24, 4096);
    LogTestCapture capture;
    EXPECT_EQ(nullptr, pool.Allocate(25));
    ASSERT_EQ(1u, capture.listened.size());
    // The pool's own message has no line end; the expected text includes the one it carries when
    // it reaches the listener.
    EXPECT_EQ("requested larger amount than block size! requested: 25, blocksize: 24\n", capture.listened[0].text);
    EXPECT_EQ(1u, capture.listened[0].mode);
    // The size test comes before any growth, so the refused request left the pool without a
    // bubble.
    EXPECT_EQ(0u, pool.GetBubbleCount());
    EXPECT_NE(nullptr, pool.Allocate(24));
    EXPECT_NE(nullptr, pool.AllocateBlock());
}

// With growing off, an empty pool answers null and takes nothing. Reserve still adds memory and
// must leave the setting off.
TEST(MemoryPool, PoolThatMayNotGrowAnswersNullUntilReserved)
{
    CountingLabel counting;
    MemoryPool pool(counting.label, false, "test", 32, 4096);
    pool.SetAllowGrowing(false);
    EXPECT_EQ(nullptr, pool.AllocateBlock());
    EXPECT_EQ(0u, pool.GetBubbleCount());
    // 4096 / (32 x 128) + 1 = 2 bubbles, even though growing is off.
    pool.Reserve(4096);
    EXPECT_EQ(2u, pool.GetBubbleCount());
    // Two bubbles of 4096 / 32 = 128 blocks each give 256 blocks.
    for (int i = 0; i < 256; ++i)
        ASSERT_NE(nullptr, pool.AllocateBlock()) << i;
    // The 257th request shows that Reserve put the growing flag back to off.
    EXPECT_EQ(nullptr, pool.AllocateBlock());
    EXPECT_EQ(2u, pool.GetBubbleCount());
}

// Runs a pool on an allocator that has nothing to give, and expects a report and a null rather
// than a crash.
TEST(MemoryPool, FailedBubbleIsReportedAndLeavesTheFreeListAsItWas)
{
    EmptyAllocator empty;
    // The inner scope below ends the pool before the label is removed, because the pool's
    // destructor still uses that label.
    MemLabel label = GetMemoryManager().AddCustomAllocator(&empty);
    {
        MemoryPool pool(label, false, "test", 16, 4096);
        LogTestCapture capture;
        EXPECT_EQ(nullptr, pool.AllocateBlock());
        bool reported = false;
        // Searches all captured calls instead of expecting exactly one, so other entries logged
        // during the failure do no harm.
        for (const CapturedListenerCall& call : capture.listened)
            reported |= call.text == "out of memory!\n" && call.mode == 1u;
        EXPECT_TRUE(reported);
        EXPECT_EQ(0u, pool.GetBubbleCount());
        EXPECT_FALSE(pool.HasFreeBlock());
    }
    GetMemoryManager().RemoveCustomAllocator(label);
}

// Compares the two ways of emptying a pool: DeallocateAll returns the bubbles, while ResetFreeList
// only forgets the free blocks.
TEST(MemoryPool, DeallocateAllOnAnUnusedPoolFreesNothingAndResetFreeListKeepsBubbles)
{
    CountingLabel counting;
    MemoryPool pool(counting.label, false, "test", 8, 4096);
    pool.DeallocateAll();
    EXPECT_EQ(0u, pool.GetBubbleCount());
    EXPECT_EQ(0u, counting.allocator.GetNumberOfAllocations());
    pool.AllocateBlock();
    // The bubble had 4096 / 8 = 512 blocks, so 511 free ones drop off the list here. They stay in
    // the kept bubble, out of reach until DeallocateAll.
    pool.ResetFreeList();
    EXPECT_FALSE(pool.HasFreeBlock());
    EXPECT_EQ(1u, pool.GetBubbleCount());
    pool.AllocateBlock();
    // With the list forgotten, the next request has to take a second bubble although the first was
    // hardly used.
    EXPECT_EQ(2u, pool.GetBubbleCount());
    pool.DeallocateAll();
    // Both bubbles are freed, since DeallocateAll goes by the bubble array and not by the free
    // list.
    EXPECT_EQ(0u, counting.allocator.GetNumberOfAllocations());
}

// Counts are compared with the number at the start, as other pools in the process may already be
// registered.
TEST(MemoryPool, RegistryDoublesItsCapacityAndForgetsDestroyedPools)
{
    int before = GetRegisteredMemoryPoolCount();
    {
        MemoryPool a(kMemPoolAlloc, false, "a", 8, 4096);
        MemoryPool b(kMemPoolAlloc, false, "b", 8, 4096);
        MemoryPool c(kMemPoolAlloc, false, "c", 8, 4096);
        RegisterMemoryPool(&a);
        RegisterMemoryPool(&b);
        RegisterMemoryPool(&c);
        ASSERT_EQ(before + 3, GetRegisteredMemoryPoolCount());
        // New pools go to the end, so the third one sits at before + 2.
        EXPECT_EQ(&c, GetRegisteredMemoryPool(before + 2));
        int capacity = GetRegisteredMemoryPoolCapacity();
        EXPECT_GE(capacity, before + 3);
        // Powers of two only: 1, 2, 4 ...
        EXPECT_EQ(0, capacity & (capacity - 1));
    }
    // No test code unregisters the pools; their destructors did it at the end of the scope.
    EXPECT_EQ(before, GetRegisteredMemoryPoolCount());
}
