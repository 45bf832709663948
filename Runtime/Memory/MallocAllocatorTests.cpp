// Tests of the malloc allocator: header and alignment, the ownership map and its nodes, the
// statistics, reallocation and the 31-bit size limit.
#include "Runtime/Memory/MallocAllocator.h"

#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// One map path from the root down to a leaf: four nodes with 32-bit addresses, eight with 64-bit.
const size_t kOnePathNodeBytes = MallocAllocator::kMapPathBytes;

bool IsAligned(const void* p, size_t alignment)
{
    return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
}
}

TEST(MallocAllocator, ZeroByteBlockIsRegisteredWithSizeZeroAndFreedCleanly)
{
    MallocAllocator allocator("test");
    void* p = allocator.Allocate(0, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(0u, allocator.GetPtrSize(p));
    EXPECT_EQ(1u, allocator.GetNumberOfAllocations());
    allocator.Deallocate(p);
    EXPECT_FALSE(allocator.Contains(p));
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
}

TEST(MallocAllocator, BlocksHaveRequestedAlignmentSizeAndGapFill)
{
    struct Case
    {
        size_t size;
        int alignment;
    };
    const Case cases[] = {{1, 4}, {7, 8}, {100, 16}, {33, 32}, {1000, 64}, {5, 256}, {4096, 4096}};
    MallocAllocator allocator("test");
    for (const Case& c : cases)
    {
        unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(c.size, c.alignment));
        ASSERT_NE(nullptr, p) << c.alignment;
        EXPECT_TRUE(IsAligned(p, static_cast<size_t>(c.alignment))) << c.alignment;
        EXPECT_EQ(c.size, allocator.GetPtrSize(p)) << c.alignment;
        uint32_t sizeWord;
        memcpy(&sizeWord, p - 4, 4);
        EXPECT_EQ(c.size, sizeWord >> 1);
        if ((sizeWord & 1) != 0)
        {
            uint32_t gap;
            memcpy(&gap, p - 8, 4);
            ASSERT_GE(gap, 4u);
            // The gap bytes before the gap word are the fill pattern.
            for (uint32_t i = 0; i + 4 < gap; ++i)
                EXPECT_EQ(0xAA, p[-8 - 1 - static_cast<int>(i)]) << c.alignment;
        }
        memset(p, 0x5C, c.size);
        allocator.Deallocate(p);
    }
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
}

TEST(MallocAllocator, ContainsOnlyTheStartOfLiveBlocks)
{
    MallocAllocator allocator("test");
    char* p = static_cast<char*>(allocator.Allocate(256, 16));
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_FALSE(allocator.Contains(p + 16));
    EXPECT_FALSE(allocator.Contains(p + 128));
    int onStack = 0;
    EXPECT_FALSE(allocator.Contains(&onStack));
    allocator.Deallocate(p);
    EXPECT_FALSE(allocator.Contains(p));
}

TEST(MallocAllocator, AddressesDifferingOnlyAbove4GiBAreNotTheBlock)
{
#if KAVRI_I386_LAYOUT
    GTEST_SKIP() << "addresses have 32 bits on the i386 build";
#else
    MallocAllocator allocator("test");
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    ASSERT_NE(nullptr, p);
    // Never dereferenced: Contains consults only the map.
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const int highBits[] = {32, 39, 40, 47, 48, 56, 63};
    for (int bit : highBits)
    {
        const void* alias = reinterpret_cast<const void*>(address ^ (uintptr_t(1) << bit));
        EXPECT_FALSE(allocator.Contains(alias)) << bit;
    }
    EXPECT_TRUE(allocator.Contains(p));
    allocator.Deallocate(p);
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
#endif
}

TEST(MallocAllocator, StatisticsCountOverheadAndMapNodes)
{
    MallocAllocator allocator("test");
    void* p = allocator.Allocate(100, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(100u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(100u + MallocAllocator::kAllocationOverhead, allocator.GetReservedMemorySize());
#if KAVRI_I386_LAYOUT
    EXPECT_EQ(516u + 516 + 132 + 68, kOnePathNodeBytes);
#endif
    EXPECT_EQ(MallocAllocator::kAllocationOverhead + kOnePathNodeBytes, allocator.GetBookkeepingMemorySize());
    void* q = allocator.Allocate(50, 16);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(150u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(150u, allocator.GetPeakAllocatedMemorySize());
    allocator.Deallocate(p);
    EXPECT_EQ(50u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(150u, allocator.GetPeakAllocatedMemorySize());
    allocator.Deallocate(q);
}

TEST(MallocAllocator, FreeingLastBlockReleasesEveryMapNode)
{
    MallocAllocator allocator("test");
    size_t bookkeepingBefore = allocator.GetBookkeepingMemorySize();
    size_t reservedBefore = allocator.GetReservedMemorySize();
    void* p = allocator.Allocate(64, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_GT(allocator.GetBookkeepingMemorySize(), bookkeepingBefore);
    allocator.Deallocate(p);
    EXPECT_EQ(bookkeepingBefore, allocator.GetBookkeepingMemorySize());
    EXPECT_EQ(reservedBefore, allocator.GetReservedMemorySize());
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
}

TEST(MallocAllocator, ReallocateKeepsBytesThroughGrowthAndShrink)
{
    const int alignments[] = {4, 16, 64, 512};
    MallocAllocator allocator("test");
    for (int alignment : alignments)
    {
        unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(8, alignment));
        ASSERT_NE(nullptr, p);
        for (int i = 0; i < 8; ++i)
            p[i] = static_cast<unsigned char>(i);
        size_t size = 8;
        // Growth through many sizes makes realloc move the block to addresses with other gaps.
        const size_t sizes[] = {24, 200, 3000, 70000, 150000, 100, 5};
        for (size_t newSize : sizes)
        {
            unsigned char* q = static_cast<unsigned char*>(allocator.Reallocate(p, newSize, alignment));
            ASSERT_NE(nullptr, q);
            EXPECT_TRUE(IsAligned(q, static_cast<size_t>(alignment)));
            EXPECT_EQ(newSize, allocator.GetPtrSize(q));
            size_t kept = size < newSize ? size : newSize;
            for (size_t i = 0; i < kept; ++i)
                ASSERT_EQ(static_cast<unsigned char>(i), q[i]) << alignment << " " << newSize;
            for (size_t i = kept; i < newSize; ++i)
                q[i] = static_cast<unsigned char>(i);
            if (q != p)
            {
                EXPECT_FALSE(allocator.Contains(p));
            }
            EXPECT_TRUE(allocator.Contains(q));
            EXPECT_EQ(1u, allocator.GetNumberOfAllocations());
            EXPECT_EQ(newSize, allocator.GetAllocatedMemorySize());
            p = q;
            size = newSize;
        }
        allocator.Deallocate(p);
    }
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
}

TEST(MallocAllocator, ReallocateWithNullAllocates)
{
    MallocAllocator allocator("test");
    void* p = allocator.Reallocate(nullptr, 40, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(40u, allocator.GetPtrSize(p));
    allocator.Deallocate(p);
}

TEST(MallocAllocator, SizesBeyondThirtyOneBitsFailWithoutTouchingState)
{
    const size_t sizes[] = {0x80000000u, 0xC0000000u, 0xFFFFFFF0u};
    MallocAllocator allocator("test");
    void* kept = allocator.Allocate(32, 16);
    ASSERT_NE(nullptr, kept);
    memset(kept, 0x11, 32);
    size_t allocated = allocator.GetAllocatedMemorySize();
    size_t bookkeeping = allocator.GetBookkeepingMemorySize();
    for (size_t size : sizes)
    {
        EXPECT_EQ(nullptr, allocator.Allocate(size, 16)) << size;
        EXPECT_EQ(nullptr, allocator.Reallocate(kept, size, 16)) << size;
        EXPECT_TRUE(allocator.Contains(kept));
        EXPECT_EQ(32u, allocator.GetPtrSize(kept));
    }
    EXPECT_EQ(allocated, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(bookkeeping, allocator.GetBookkeepingMemorySize());
    EXPECT_EQ(0x11, static_cast<unsigned char*>(kept)[31]);
    allocator.Deallocate(kept);
}

TEST(MallocAllocator, ConcurrentAllocateFreeKeepsCountsAndMapExact)
{
    MallocAllocator allocator("test");
    const int kThreads = 4;
    const int kIterations = 3000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&allocator, &failures, t]() {
            void* live[8] = {};
            for (int i = 0; i < kIterations; ++i)
            {
                int slot = i & 7;
                if (live[slot] != nullptr)
                {
                    if (!allocator.Contains(live[slot]) || *static_cast<int*>(live[slot]) != t * 100000 + slot)
                        failures++;
                    allocator.Deallocate(live[slot]);
                    live[slot] = nullptr;
                }
                else
                {
                    live[slot] = allocator.Allocate(static_cast<size_t>(16 + (i % 13) * 24), 16);
                    if (live[slot] == nullptr)
                        failures++;
                    else
                        *static_cast<int*>(live[slot]) = t * 100000 + slot;
                }
            }
            for (void* p : live)
                allocator.Deallocate(p);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
}
