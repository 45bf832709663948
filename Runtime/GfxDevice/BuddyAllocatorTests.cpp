// The lock-free buddy allocator: splitting, merging, limits and several threads at once.
#include "Runtime/GfxDevice/BuddyAllocator.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

// Exercises the allocator through handles and the per-level free counts. The single-threaded tests
// follow splitting, merging, size rounding, exhaustion and the limit on the space with small pools
// whose numbers can be worked out by hand. The last test has several threads allocate and free at
// random, with a separate ownership map to detect overlapping blocks. Several tests end with
// IsEmpty, which holds only if all blocks have merged back to the top.
TEST(BuddyAllocator, FirstSmallAllocationSplitsTheTopBlockDownToLevelZero)
{
    BuddyAllocator allocator;
    ASSERT_TRUE(allocator.Initialize(kMemGfxDevice, 256, 4096, 1));
    EXPECT_EQ(5, allocator.GetLevelCount());
    const uint32_t handle = allocator.Allocate(100);
    ASSERT_NE(0u, handle);
    EXPECT_EQ(1u, handle >> BuddyAllocator::kLevelShift) << "level 0";
    EXPECT_EQ(256u, allocator.BlockSize(handle));
    EXPECT_EQ(0u, BuddyAllocator::HandleOffset(handle));
    // Splitting 4096 four times leaves one free half at each lower level: 2048, 1024, 512 and 256.
    for (int level = 0; level <= 3; ++level)
        EXPECT_EQ(1, allocator.GetFreeCount(level)) << level;
    EXPECT_EQ(0, allocator.GetFreeCount(4));
    EXPECT_FALSE(allocator.IsEmpty());
}

TEST(BuddyAllocator, FreeingBothBuddiesMergesBackToTheTop)
{
    BuddyAllocator allocator;
    ASSERT_TRUE(allocator.Initialize(kMemGfxDevice, 256, 4096, 1));
    const uint32_t a = allocator.Allocate(256);
    // Rounded up to 256, this takes the level 0 half that the first split left free, hence offset
    // 256.
    const uint32_t b = allocator.Allocate(200);
    EXPECT_EQ(256u, BuddyAllocator::HandleOffset(b));
    allocator.Free(a);
    EXPECT_FALSE(allocator.IsEmpty());
    allocator.Free(b);
    EXPECT_TRUE(allocator.IsEmpty());
    // No free halves may stay behind below the top after the merge.
    for (int level = 0; level <= 3; ++level)
        EXPECT_EQ(0, allocator.GetFreeCount(level)) << level;
}

TEST(BuddyAllocator, SizesPickTheirLevel)
{
    struct Case
    {
        uint32_t size;
        uint32_t block;
    };
    // Sizes on both sides of each boundary: 256 fits the smallest block and 257 needs 512. 4097
    // would need 8192, above the top level, so the handle is 0 and its block size is 0 too.
    const Case cases[] = {{0, 256}, {1, 256}, {256, 256}, {257, 512}, {1000, 1024}, {4096, 4096}, {4097, 0}};
    for (const Case& c : cases)
    {
        BuddyAllocator allocator;
        ASSERT_TRUE(allocator.Initialize(kMemGfxDevice, 256, 4096, 1));
        const uint32_t handle = allocator.Allocate(c.size);
        EXPECT_EQ(c.block, allocator.BlockSize(handle)) << c.size;
        if (handle != 0)
        {
            // A block's offset is a multiple of its own size, because it is the index shifted by
            // the level.
            EXPECT_EQ(0u, BuddyAllocator::HandleOffset(handle) % c.block);
        }
        allocator.Free(handle);
        EXPECT_TRUE(allocator.IsEmpty());
    }
}

TEST(BuddyAllocator, ExhaustionFailsAndFreeOfZeroDoesNothing)
{
    BuddyAllocator allocator;
    // Three is not a power of two: the space is rounded up to 4096, yet only three blocks may be
    // given out.
    ASSERT_TRUE(allocator.Initialize(kMemGfxDevice, 256, 1024, 3));
    std::vector<uint32_t> handles;
    std::set<uint32_t> offsets;
    for (int i = 0; i < 3; ++i)
    {
        handles.push_back(allocator.Allocate(1024));
        ASSERT_NE(0u, handles.back());
        offsets.insert(BuddyAllocator::HandleOffset(handles.back()));
    }
    // The set drops duplicates, so three entries prove that no offset was given twice.
    EXPECT_EQ(3u, offsets.size());
    EXPECT_EQ(0u, allocator.Allocate(256)) << "three top blocks are all in use";
    allocator.Free(0);
    for (uint32_t handle : handles)
        allocator.Free(handle);
    EXPECT_TRUE(allocator.IsEmpty());
}

TEST(BuddyAllocator, RefusesASpaceBeyondTheHandleOffsetField)
{
    struct Case
    {
        uint32_t minSize, maxSize, count;
        bool accepted;
    };
    const Case cases[] = {
        {256, 32u << 20, 1, true},   // 32 MiB
        {256, 32u << 20, 2, false},  // 64 MiB: the top offset no longer fits 26 bits
        {256, 64u << 20, 1, false},
        {256, 1u << 20, 100, false}, // rounds up to 128 MiB
    };
    for (const Case& c : cases)
    {
        // Declared before the allocator is initialized, so that it is in place when the error is
        // printed.
        LogTestCapture capture;
        BuddyAllocator allocator;
        EXPECT_EQ(c.accepted, allocator.Initialize(kMemGfxDevice, c.minSize, c.maxSize, c.count)) << c.maxSize << " x " << c.count;
        if (!c.accepted)
        {
            // The message tells a refused space from a failed bitmap allocation, which also
            // returns false.
            EXPECT_NE(std::string::npos, capture.AllPrinted().find("does not fit"));
            EXPECT_EQ(0u, allocator.Allocate(256));
        }
    }
}

TEST(BuddyAllocator, ThreadsAllocatingAndFreeingAtOnceLeaveItEmpty)
{
    BuddyAllocator allocator;
    // Four top blocks of 1 MiB, which must match kSpace for the ownership map to cover each
    // offset.
    ASSERT_TRUE(allocator.Initialize(kMemGfxDevice, 256, 1u << 20, 4));
    constexpr int kThreads = 4;
    constexpr int kIterations = 20000;
    constexpr uint32_t kSpace = 4u << 20;
    // One byte per 256-byte unit of the space: a block handed to two holders at once is caught.
    std::vector<std::atomic<uint8_t>> owner(kSpace / 256);
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            // Each thread has its own fixed seed, so its random numbers repeat from run to run
            // although the interleaving does not.
            std::mt19937 random(1234u + uint32_t(t));
            std::vector<uint32_t> held;
            for (int i = 0; i < kIterations; ++i)
            {
                // An empty list forces an allocation, which keeps the modulo below from dividing
                // by zero; 64 held blocks force a free.
                if (held.size() < 64 && (held.empty() || (random() & 1) != 0))
                {
                    const uint32_t size = 1u + random() % 65536u;
                    const uint32_t handle = allocator.Allocate(size);
                    // Failure is expected at times: four threads holding 64 blocks of up to 64 KiB
                    // could want 16 MiB from a 4 MiB space.
                    if (handle == 0)
                        continue;
                    const uint32_t first = BuddyAllocator::HandleOffset(handle) / 256;
                    const uint32_t units = allocator.BlockSize(handle) / 256;
                    for (uint32_t u = 0; u < units; ++u)
                        if (owner[first + u].exchange(uint8_t(t + 1)) != 0)
                            overlaps.fetch_add(1);
                    held.push_back(handle);
                }
                else
                {
                    const size_t pick = random() % held.size();
                    const uint32_t handle = held[pick];
                    held[pick] = held.back();
                    held.pop_back();
                    const uint32_t first = BuddyAllocator::HandleOffset(handle) / 256;
                    const uint32_t units = allocator.BlockSize(handle) / 256;
                    // The marks must be cleared before Free. Afterwards another thread may already
                    // own the block, and its fresh marks would be wiped or a false overlap
                    // counted.
                    for (uint32_t u = 0; u < units; ++u)
                        owner[first + u].store(0);
                    allocator.Free(handle);
                }
            }
            // Whatever is still held goes back, or the final IsEmpty could not be true.
            for (uint32_t handle : held)
            {
                const uint32_t first = BuddyAllocator::HandleOffset(handle) / 256;
                for (uint32_t u = 0; u < allocator.BlockSize(handle) / 256; ++u)
                    owner[first + u].store(0);
                allocator.Free(handle);
            }
        });
    }
    // The joins must come before the checks, which need all frees to be complete.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, overlaps.load());
    EXPECT_TRUE(allocator.IsEmpty());
}
