// BlockFifo: block sizing and growth, entries split across blocks, release of drained blocks,
// the byte limit, and one writer thread against one reader thread.
#include "Runtime/Assets/BlockFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

// Checks the queue by its total capacity, block count and byte count as well as by the data read
// back. All cases but one run on a single thread with small blocks, so that a few 4- or 12-byte
// writes fill, split, wrap or free a block at a known point. The remaining case runs a writer
// thread against the reader to exercise the hand-over between them. Expected capacities follow by
// hand from the rounded request and the growth rule.
TEST(BlockFifo, FirstBlockIsSmallestPowerOfTwoNotBelowRequest)
{
    struct Case
    {
        uint32_t requested;
        uint32_t capacity;
    };
    // Exact powers stay as they are, and a value one above a power, such as 4097, goes to the
    // next.
    const Case cases[] = {{1, 1}, {4096, 4096}, {4097, 8192}, {12288, 16384}, {3, 4}};
    for (const Case& c : cases)
    {
        BlockFifo fifo(c.requested, kMemSerialization);
        EXPECT_EQ(c.capacity, fifo.GetTotalCapacity()) << c.requested;
        EXPECT_EQ(1u, fifo.GetBlockCount());
        EXPECT_EQ(0u, fifo.GetBytesAvailable());
    }
}

TEST(BlockFifo, FullTailAppendsBlockThatDoublesTotal)
{
    BlockFifo fifo(8, kMemSerialization);
    for (uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(fifo.Write4(i));
    // Two 4-byte writes fill the block exactly. Growth waits for a write that finds no room, so
    // the capacity is still 8.
    EXPECT_EQ(8u, fifo.GetTotalCapacity());
    ASSERT_TRUE(fifo.Write4(2));
    EXPECT_EQ(16u, fifo.GetTotalCapacity());
    EXPECT_EQ(2u, fifo.GetBlockCount());
    for (uint32_t i = 3; i < 7; ++i)
        ASSERT_TRUE(fifo.Write4(i));
    // 8 + 8 full, so the third block is 16 bytes.
    EXPECT_EQ(32u, fifo.GetTotalCapacity());
    // Seven entries of 4 bytes: 8 in each of the first two blocks and 12 in the third.
    EXPECT_EQ(28u, fifo.GetBytesAvailable());
    for (uint32_t i = 0; i < 7; ++i)
    {
        uint32_t value = 0xFFFFFFFFu;
        ASSERT_TRUE(fifo.Read(&value, 4));
        EXPECT_EQ(i, value);
    }
}

TEST(BlockFifo, EntrySplitAcrossBlocksIsReassembled)
{
    BlockFifo fifo(16, kMemSerialization);
    uint8_t first[12], second[12];
    for (int i = 0; i < 12; ++i)
    {
        first[i] = uint8_t(i + 1);
        second[i] = uint8_t(0x80 + i);
    }
    ASSERT_TRUE(fifo.Write12(first));
    // The first entry leaves 4 bytes of room in the 16-byte block, so this one puts 4 bytes there
    // and 8 in a new block.
    ASSERT_TRUE(fifo.Write12(second));
    EXPECT_EQ(2u, fifo.GetBlockCount());
    uint8_t out[12];
    ASSERT_TRUE(fifo.Read(out, 12));
    EXPECT_EQ(0, std::memcmp(out, first, 12));
    ASSERT_TRUE(fifo.Read(out, 12));
    EXPECT_EQ(0, std::memcmp(out, second, 12));
}

TEST(BlockFifo, DrainedHeadBlockIsFreedAndTotalShrinks)
{
    BlockFifo fifo(8, kMemSerialization);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(fifo.Write4(i));
    ASSERT_EQ(16u, fifo.GetTotalCapacity());
    uint32_t value = 0;
    ASSERT_TRUE(fifo.Read(&value, 4));
    // The head still holds the second value, so it can't be released yet.
    EXPECT_EQ(2u, fifo.GetBlockCount());
    ASSERT_TRUE(fifo.Read(&value, 4));
    // This read empties the head, and since a successor exists the 8-byte block is freed before
    // Read returns.
    EXPECT_EQ(1u, fifo.GetBlockCount());
    EXPECT_EQ(8u, fifo.GetTotalCapacity());
    ASSERT_TRUE(fifo.Read(&value, 4));
    EXPECT_EQ(2u, value);
    // The last block stays for further writes, wrapping round inside it.
    EXPECT_EQ(1u, fifo.GetBlockCount());
    // The remaining block has its write position at 4, so 10 goes to offset 4 and 11 wraps to
    // offset 0, with no growth.
    for (uint32_t i = 10; i < 12; ++i)
        ASSERT_TRUE(fifo.Write4(i));
    EXPECT_EQ(8u, fifo.GetTotalCapacity());
    ASSERT_TRUE(fifo.Read(&value, 4));
    EXPECT_EQ(10u, value);
}

TEST(BlockFifo, ReadOfMoreThanAvailableConsumesNothing)
{
    BlockFifo fifo(16, kMemSerialization);
    ASSERT_TRUE(fifo.Write4(7));
    uint8_t out[12] = {};
    EXPECT_FALSE(fifo.Read(out, 12));
    EXPECT_EQ(4u, fifo.GetBytesAvailable());
    uint32_t value = 0;
    ASSERT_TRUE(fifo.Read(&value, 4));
    EXPECT_EQ(7u, value);
}

TEST(BlockFifo, WritePastMaximumIsRefusedWhole)
{
    // The limit is inclusive: 4 + 4 reaches 8 and is accepted, while a third entry would make 12.
    BlockFifo fifo(4, kMemSerialization, 8);
    EXPECT_TRUE(fifo.Write4(1));
    EXPECT_TRUE(fifo.Write4(2));
    EXPECT_FALSE(fifo.Write4(3));
    EXPECT_EQ(8u, fifo.GetBytesAvailable());
    uint32_t value = 0;
    ASSERT_TRUE(fifo.Read(&value, 4));
    // Reading 4 bytes lowered the queued count to 4, so the entry refused before now fits.
    EXPECT_TRUE(fifo.Write4(3));
}

TEST(BlockFifo, FreeAllBlocksThenWriteStartsNewChain)
{
    BlockFifo fifo(8, kMemSerialization);
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(fifo.Write4(i));
    // By now the chain has grown to blocks of 8, 8 and 16 bytes.
    fifo.FreeAllBlocks();
    EXPECT_EQ(0u, fifo.GetTotalCapacity());
    EXPECT_EQ(0u, fifo.GetBlockCount());
    EXPECT_EQ(0u, fifo.GetBytesAvailable());
    ASSERT_TRUE(fifo.Write4(42));
    // The new chain begins with the requested 8 bytes, not the 32 reached before.
    EXPECT_EQ(8u, fifo.GetTotalCapacity());
    uint32_t value = 0;
    ASSERT_TRUE(fifo.Read(&value, 4));
    EXPECT_EQ(42u, value);
}

TEST(BlockFifo, WriterThreadAndReaderThreadKeepOrderOfSplitEntries)
{
    // 12-byte entries in 16-byte first block: most entries straddle a block or wrap.
    BlockFifo fifo(16, kMemSerialization);
    // A constant initialised from a literal, so the lambda can read it without capturing it.
    const uint32_t kCount = 20000;
    std::thread writer([&fifo] {
        for (uint32_t i = 0; i < kCount; ++i)
        {
            // The three words depend on each other, so a torn entry or one mixed from two others
            // shows up as well as a lost one.
            uint32_t entry[3] = {i, i * 3u, ~i};
            fifo.Write12(entry);
        }
    });
    uint32_t received = 0;
    bool ordered = true;
    // The deadline turns a stalled queue into a failed count instead of a test that never ends.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received < kCount && std::chrono::steady_clock::now() < deadline)
    {
        uint32_t entry[3];
        if (!fifo.Read(entry, 12))
        {
            std::this_thread::yield();
            continue;
        }
        // A mismatch is only recorded: leaving the test before join would destroy a joinable
        // thread, which terminates the program.
        if (entry[0] != received || entry[1] != received * 3u || entry[2] != ~received)
            ordered = false;
        ++received;
    }
    writer.join();
    EXPECT_EQ(kCount, received);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(0u, fifo.GetBytesAvailable());
}

TEST(BlockFifo, PeekCopiesSplitEntryWithoutConsumingIt)
{
    BlockFifo fifo(16, kMemSerialization);
    uint8_t first[12] = {}, second[12];
    for (int i = 0; i < 12; ++i)
        second[i] = uint8_t(0x40 + i);
    ASSERT_TRUE(fifo.Write12(first));
    ASSERT_TRUE(fifo.Write12(second));
    uint8_t out[12];
    // Leaves 4 bytes of the second entry in the first block and 8 in the next, so the peek has to
    // cross over.
    ASSERT_TRUE(fifo.Read(out, 12));
    uint8_t peeked[12] = {};
    ASSERT_TRUE(fifo.Peek(peeked, 12));
    EXPECT_EQ(0, std::memcmp(peeked, second, 12));
    EXPECT_EQ(12u, fifo.GetBytesAvailable());
    // Only 12 bytes are queued, so a 16-byte peek is refused before it copies anything.
    EXPECT_FALSE(fifo.Peek(peeked, 16));
    ASSERT_TRUE(fifo.Read(out, 12));
    EXPECT_EQ(0, std::memcmp(out, second, 12));
}
