// Tests of the animation assets' block allocator: block sizes, alignment, reserved blocks and
// releasing.
#include "Modules/Animation/clips/BlobAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

// The default block size is 4096, so these small pieces share one block and their addresses can be
// compared with the first.
TEST(BlobAllocator, PiecesFollowEachOtherInBlocksOfTheBlockSize)
{
    BlobAllocator allocator(kMemAnimation);
    EXPECT_EQ(0u, allocator.GetBlockCount());
    uint8_t* first = static_cast<uint8_t*>(allocator.Allocate(100, 4));
    EXPECT_EQ(1u, allocator.GetBlockCount());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 16);
    uint8_t* second = static_cast<uint8_t*>(allocator.Allocate(100, 4));
    EXPECT_EQ(first + 100, second);
    uint8_t* aligned = static_cast<uint8_t*>(allocator.Allocate(8, 16));
    // The first two pieces end at offset 200; the next multiple of 16 is 208, so an 8-byte gap
    // comes before the third.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 16);
    EXPECT_EQ(first + 208, aligned);
    uint8_t* wide = static_cast<uint8_t*>(allocator.Allocate(4, 64));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 64);
    memset(first, 1, 216);
    EXPECT_EQ(1u, allocator.GetBlockCount());
}

TEST(BlobAllocator, ALargeRequestGetsABlockOfItsOwnSizeAndTheNextOpensANewBlock)
{
    BlobAllocator allocator(kMemAnimation);
    allocator.Allocate(10, 4);
    uint8_t* large = static_cast<uint8_t*>(allocator.Allocate(10000, 16));
    EXPECT_EQ(2u, allocator.GetBlockCount());
    memset(large, 2, 10000);
    // The large block is full after its 10000 bytes and the rest of the first block is not used
    // again, so a single byte opens a third.
    allocator.Allocate(1, 1);
    EXPECT_EQ(3u, allocator.GetBlockCount());
}

TEST(BlobAllocator, AReservedBlockHoldsExactlyItsSize)
{
    BlobAllocator allocator(kMemAnimation);
    allocator.Reserve(0);
    EXPECT_EQ(0u, allocator.GetBlockCount());
    // 2384 is below the default block size: a block rounded up to 4096 would still have room for
    // the one-byte request at the end.
    allocator.Reserve(2384);
    EXPECT_EQ(1u, allocator.GetBlockCount());
    // 4 + 12 padding to 16 + 2368: 2384 bytes with the alignment gap.
    allocator.Allocate(4, 4);
    allocator.Allocate(2368, 16);
    EXPECT_EQ(1u, allocator.GetBlockCount());
    allocator.Allocate(1, 1);
    EXPECT_EQ(2u, allocator.GetBlockCount());
}

// A read of a stored constant gets twice its stored size and a kilobyte in one block, bounded by
// the caller's most; a stored size of 0 reserves nothing.
TEST(BlobAllocator, AStoredSizeReservesRoomForTheRecordsAReadAdds)
{
    struct Case
    {
        uint32_t stored;
        uint32_t most;
        uint32_t usable;
    };
    // Usable is twice the stored size plus 1024, capped at most: 100 gives 1224, 3000 gives 7024
    // and is cut to 4096. For 0xFFFFFFF0 a 32-bit sum would wrap round to 992, so the expected
    // 65536 also checks that the sum does not overflow.
    const Case cases[] = {{0, 1u << 20, 0}, {100, 1u << 20, 1224}, {3000, 4096, 4096}, {0xFFFFFFF0u, 1u << 16, 1u << 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        BlobAllocator allocator(kMemAnimation, 64);
        allocator.ReserveForStoredSize(c.stored, c.most);
        EXPECT_EQ(c.usable == 0 ? 0u : 1u, allocator.GetBlockCount());
        if (c.usable == 0)
            continue;
        // If even one byte less had been reserved, this request would not fit and the count would
        // rise to 2.
        allocator.Allocate(c.usable, 16);
        EXPECT_EQ(1u, allocator.GetBlockCount()) << "the reserved bytes come from the one block";
        allocator.Allocate(1, 1);
        EXPECT_EQ(2u, allocator.GetBlockCount()) << "and no more than them";
    }
}

TEST(BlobAllocator, ReleaseEmptiesAndDeallocateChangesNothing)
{
    BlobAllocator allocator(kMemAnimation, 256);
    void* piece = allocator.Allocate(64, 4);
    allocator.Deallocate(piece);
    // Had Deallocate moved the cursor back, this piece would start at the first one's address, not
    // 64 bytes after it.
    uint8_t* next = static_cast<uint8_t*>(allocator.Allocate(4, 4));
    EXPECT_EQ(static_cast<uint8_t*>(piece) + 64, next);
    // 300 bytes exceed the block size of 256, so Release has two blocks to free.
    allocator.Allocate(300, 4);
    EXPECT_EQ(2u, allocator.GetBlockCount());
    allocator.Release();
    EXPECT_EQ(0u, allocator.GetBlockCount());
    EXPECT_EQ(256u, allocator.GetBlockSize());
    EXPECT_EQ(kMemAnimation, allocator.GetMemoryLabel());
    allocator.Allocate(8, 4);
    EXPECT_EQ(1u, allocator.GetBlockCount());
    // Through the interface the animation runtime sees.
    AnimationAllocator& asInterface = allocator;
    EXPECT_NE(nullptr, asInterface.Allocate(16, 16));
    asInterface.Deallocate(nullptr);
}
