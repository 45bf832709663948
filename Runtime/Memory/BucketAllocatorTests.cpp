// Tests of the bucket allocator: size classes, page layout, reallocation in place, exhaustion of
// the large blocks, ownership and statistics, concurrent use of the lock-free free lists, and the
// threads' own caches of free elements and their refills.
#include "Runtime/Memory/BucketAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kFourMiB = 4194304;
constexpr size_t kPage = BucketAllocator::kPageSize;

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}
}

TEST(BucketAllocator, ShiftAndMaximumFollowGranularity)
{
    struct Case
    {
        size_t granularity;
        int bucketCount;
        int shift;
        size_t maximum;
    };
    const Case cases[] = {{16, 8, 4, 128}, {8, 4, 3, 32}, {32, 4, 5, 128}, {4, 16, 2, 64}};
    for (const Case& c : cases)
    {
        BucketAllocator allocator("test", c.granularity, c.bucketCount, 65536, 1);
        EXPECT_EQ(c.shift, allocator.GetShift()) << c.granularity;
        EXPECT_EQ(c.maximum, allocator.GetMaxBucketSize()) << c.granularity;
    }
}

TEST(BucketAllocator, SizesMapToTheirBuckets)
{
    struct Case
    {
        size_t size;
        size_t elementSize;
    };
    const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {100, 112}, {113, 128}, {128, 128}};
    BucketAllocator allocator("test", 16, 8, kFourMiB, 1);
    for (const Case& c : cases)
    {
        void* p = allocator.Allocate(c.size, 16);
        ASSERT_NE(nullptr, p) << c.size;
        EXPECT_EQ(c.elementSize, allocator.GetPtrSize(p)) << c.size;
        EXPECT_EQ(static_cast<int>(c.elementSize / 16 - 1), allocator.GetBucketIndex(c.size)) << c.size;
        allocator.Deallocate(p);
    }
}

TEST(BucketAllocator, RefusesLargeSizesAndLargeAlignments)
{
    BucketAllocator allocator("test", 16, 8, kFourMiB, 1);
    EXPECT_EQ(nullptr, allocator.Allocate(129, 16));
    EXPECT_EQ(nullptr, allocator.Allocate(16, 32));
    EXPECT_NE(nullptr, allocator.Allocate(16, 8));
}

TEST(BucketAllocator, ElementsStartSixteenBytesIntoTheirPageAtTheStride)
{
    BucketAllocator allocator("test", 16, 8, kFourMiB, 1);
    char* first = static_cast<char*>(allocator.Allocate(40, 16));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(BucketAllocator::kPageHeaderSize, Address(first) & (kPage - 1));
    uint32_t pageWord;
    memcpy(&pageWord, first - BucketAllocator::kPageHeaderSize, 4);
    EXPECT_EQ(48u, pageWord);
    char* second = static_cast<char*>(allocator.Allocate(40, 16));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0u, Address(second) & 15);
    EXPECT_EQ(48u, second > first ? size_t(second - first) : size_t(first - second));
}

TEST(BucketAllocator, ReallocateStaysInPlaceWithinTheBucket)
{
    BucketAllocator allocator("test", 16, 8, kFourMiB, 1);
    char* p = static_cast<char*>(allocator.Allocate(20, 16));
    ASSERT_NE(nullptr, p);
    memset(p, 0x3C, 20);
    EXPECT_EQ(p, allocator.Reallocate(p, 30, 16));
    char* moved = static_cast<char*>(allocator.Reallocate(p, 40, 16));
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(p, moved);
    EXPECT_EQ(48u, allocator.GetPtrSize(moved));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0x3C, moved[i]);
    EXPECT_EQ(48u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(nullptr, allocator.Reallocate(moved, 0, 16));
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(BucketAllocator, ReallocateBeyondTheBucketsFailsAndKeepsTheBlock)
{
    BucketAllocator allocator("test", 16, 8, kFourMiB, 1);
    void* p = allocator.Allocate(64, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(nullptr, allocator.Reallocate(p, 200, 16));
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(64u, allocator.GetAllocatedMemorySize());
}

TEST(BucketAllocator, ExhaustedBucketStopsGrowingWhileOthersServe)
{
    // 64 KiB: pages at offsets 1 and 2 from the first page boundary only.
    BucketAllocator allocator("test", 16, 8, 65536, 1);
    void* large = allocator.Allocate(128, 16);
    ASSERT_NE(nullptr, large);

    const size_t perPage = (kPage - BucketAllocator::kPageHeaderSize) / 16;
    std::vector<void*> blocks;
    for (;;)
    {
        void* p = allocator.Allocate(16, 16);
        if (p == nullptr)
            break;
        blocks.push_back(p);
        ASSERT_LE(blocks.size(), perPage);
    }
    EXPECT_EQ(perPage, blocks.size());
    EXPECT_FALSE(allocator.CanBucketGrow(0));
    EXPECT_EQ(nullptr, allocator.Allocate(1, 16));
    EXPECT_FALSE(allocator.CanBucketGrow(0));
    EXPECT_TRUE(allocator.CanBucketGrow(7));
    EXPECT_NE(nullptr, allocator.Allocate(120, 16));
    EXPECT_EQ(1, allocator.GetLargeBlockCount());

    // A freed element is served again although the bucket cannot grow.
    allocator.Deallocate(blocks.back());
    EXPECT_EQ(blocks.back(), allocator.Allocate(16, 16));
}

TEST(BucketAllocator, FurtherLargeBlocksAreReservedUpToTheMaximum)
{
    BucketAllocator allocator("test", 16, 8, 65536, 3);
    const size_t perPage = (kPage - BucketAllocator::kPageHeaderSize) / 16;
    size_t served = 0;
    while (allocator.Allocate(16, 16) != nullptr)
        ++served;
    // Two pages in each of three blocks.
    EXPECT_EQ(6 * perPage, served);
    EXPECT_EQ(3, allocator.GetLargeBlockCount());
    EXPECT_EQ(3u * 65536u, allocator.GetReservedMemorySize());
}

TEST(BucketAllocator, WithoutLargeBlocksEveryRequestFails)
{
    BucketAllocator allocator("test", 16, 8, 65536, 0);
    EXPECT_EQ(nullptr, allocator.Allocate(16, 16));
    EXPECT_FALSE(allocator.CanBucketGrow(0));
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
}

TEST(BucketAllocator, ForeignPointersAreNotOwned)
{
    BucketAllocator allocator("test", 16, 8, kFourMiB, 1);
    int onStack = 0;
    EXPECT_FALSE(allocator.Contains(&onStack));
    EXPECT_EQ(0u, allocator.GetPtrSize(&onStack));
    EXPECT_FALSE(allocator.TryDeallocate(&onStack));
    void* p = allocator.Allocate(10, 16);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_TRUE(allocator.TryDeallocate(p));
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(BucketAllocator, StatisticsSumElementSizes)
{
    BucketAllocator allocator("test", 16, 8, kFourMiB, 1);
    EXPECT_EQ(kFourMiB, allocator.GetReservedMemorySize());
    void* a = allocator.Allocate(10, 16);
    void* b = allocator.Allocate(70, 16);
    void* c = allocator.Allocate(128, 16);
    EXPECT_EQ(16u + 80u + 128u, allocator.GetAllocatedMemorySize());
    allocator.Deallocate(b);
    EXPECT_EQ(16u + 128u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(16u + 80u + 128u, allocator.GetPeakAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
    allocator.Deallocate(a);
    allocator.Deallocate(c);
}

TEST(BucketAllocator, ConcurrentThreadsNeverShareABlock)
{
    BucketAllocator allocator("test", 16, 8, kFourMiB, 1);
    const int kThreads = 4;
    const int kIterations = 20000;
    std::atomic<int> corrupted{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t]() {
            uint32_t* live[16] = {};
            for (int i = 0; i < kIterations; ++i)
            {
                int slot = (i * 7 + t) & 15;
                uint32_t stamp = static_cast<uint32_t>(t << 24 | slot);
                if (live[slot] != nullptr)
                {
                    if (live[slot][0] != stamp || live[slot][1] != ~stamp)
                        corrupted++;
                    allocator.Deallocate(live[slot]);
                    live[slot] = nullptr;
                    continue;
                }
                size_t size = static_cast<size_t>(8 + ((i + t) % 8) * 16);
                live[slot] = static_cast<uint32_t*>(allocator.Allocate(size, 16));
                if (live[slot] == nullptr)
                {
                    failed++;
                    continue;
                }
                live[slot][0] = stamp;
                live[slot][1] = ~stamp;
            }
            for (uint32_t* p : live)
            {
                if (p != nullptr)
                    allocator.Deallocate(p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, corrupted.load());
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(BucketAllocator, ElementsCachedByAnEndedThreadServeOtherThreads)
{
    // One block of 64 KiB: two pages, so the bucket is soon used up and cannot grow.
    BucketAllocator allocator("test", 16, 8, 65536, 1);
    const size_t capacity = 2 * ((kPage - BucketAllocator::kPageHeaderSize) / 16);
    std::vector<void*> blocks;
    std::thread worker([&]() {
        void* p;
        while ((p = allocator.Allocate(16, 16)) != nullptr)
            blocks.push_back(p);
        for (void* block : blocks)
            allocator.Deallocate(block);
    });
    worker.join();
    ASSERT_EQ(capacity, blocks.size());
    EXPECT_FALSE(allocator.CanBucketGrow(0));
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());

    // Everything the worker freed is back in the shared list once it ended.
    std::set<void*> served;
    for (size_t i = 0; i < capacity; ++i)
    {
        void* p = allocator.Allocate(16, 16);
        ASSERT_NE(nullptr, p) << i;
        served.insert(p);
    }
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()), served);
    EXPECT_EQ(nullptr, allocator.Allocate(16, 16));
    EXPECT_EQ(16u * capacity, allocator.GetAllocatedMemorySize());
    for (void* p : served)
        allocator.Deallocate(p);
}

// As a finaliser thread does: blocks another thread wrote reach this one through a hand-over (a
// release and an acquire) and are freed here; the thread then ends with them in its cache, and
// giving them all back must leave the bucket whole.
TEST(BucketAllocator, BlocksAFinaliserFreedGoBackWhenItsThreadEnds)
{
    // One block of 64 KiB (two pages): every element of the bucket is handed over.
    BucketAllocator allocator("test", 16, 8, 65536, 1);
    const size_t capacity = 2 * ((kPage - BucketAllocator::kPageHeaderSize) / 64);
    std::atomic<bool> handedOver{false};
    std::vector<void*> blocks;
    std::thread finaliser([&]() {
        while (!handedOver.load(std::memory_order_acquire))
            std::this_thread::yield();
        for (void* block : blocks)
            allocator.Deallocate(block);
    });
    // Written after the thread started: only the hand-over orders them before the frees.
    void* p;
    while ((p = allocator.Allocate(64, 16)) != nullptr)
    {
        // Plain stores, as an object's constructor makes.
        for (int word = 0; word < 8; ++word)
            static_cast<uint64_t*>(p)[word] = 0x5a5a5a5a5a5a5a5aull;
        blocks.push_back(p);
    }
    handedOver.store(true, std::memory_order_release);
    finaliser.join();
    ASSERT_EQ(capacity, blocks.size());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());

    // What the thread still held when it ended is back in the shared list with the rest.
    std::set<void*> served;
    for (size_t i = 0; i < capacity; ++i)
    {
        void* q = allocator.Allocate(64, 16);
        ASSERT_NE(nullptr, q) << i;
        served.insert(q);
    }
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()), served);
    for (void* q : served)
        allocator.Deallocate(q);
}

TEST(BucketAllocator, StatisticsCountBlocksFreedOnAnotherThread)
{
    BucketAllocator allocator("test", 16, 8, kFourMiB, 1);
    const size_t sizes[] = {16, 48, 128};
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i)
        blocks.push_back(allocator.Allocate(sizes[i % 3], 16));
    const size_t allocated = 100u * (16 + 48 + 128);
    EXPECT_EQ(allocated, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(allocated, allocator.GetPeakAllocatedMemorySize());

    // The freeing thread keeps some of them in its cache while it runs: they are free all the same.
    std::atomic<bool> freed{false};
    std::atomic<bool> done{false};
    std::thread worker([&]() {
        for (size_t i = 0; i < blocks.size(); i += 2)
            allocator.Deallocate(blocks[i]);
        freed = true;
        while (!done)
            std::this_thread::yield();
    });
    while (!freed)
        std::this_thread::yield();
    size_t remaining = 0;
    for (size_t i = 1; i < blocks.size(); i += 2)
        remaining += sizes[i % 3];
    EXPECT_EQ(remaining, allocator.GetAllocatedMemorySize());
    done = true;
    worker.join();
    EXPECT_EQ(remaining, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(allocated, allocator.GetPeakAllocatedMemorySize());
    for (size_t i = 1; i < blocks.size(); i += 2)
        allocator.Deallocate(blocks[i]);
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(BucketAllocator, ThreadMayEndAfterTheAllocatorItCachedIsDestroyed)
{
    std::atomic<int> stage{0};
    BucketAllocator* allocator = new BucketAllocator("test", 16, 8, kFourMiB, 1);
    std::thread worker([&]() {
        for (int i = 0; i < 100; ++i)
            allocator->Deallocate(allocator->Allocate(static_cast<size_t>(16 + i % 100), 16));
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        // A new allocator, maybe at the same address, is not served from the old cache.
        BucketAllocator second("second", 16, 8, kFourMiB, 1);
        void* p = second.Allocate(16, 16);
        EXPECT_TRUE(second.Contains(p));
        second.Deallocate(p);
    });
    while (stage != 1)
        std::this_thread::yield();
    delete allocator;
    stage = 2;
    worker.join();
}

TEST(BucketAllocator, ManyFreesOnOneThreadReturnToTheSharedList)
{
    // More frees than a thread keeps: the rest must be reachable by other threads.
    BucketAllocator allocator("test", 16, 8, 65536, 1);
    // Two pages in the 64 KiB block.
    const size_t capacity = 2 * ((kPage - BucketAllocator::kPageHeaderSize) / 32);
    std::vector<void*> blocks;
    void* p;
    while ((p = allocator.Allocate(32, 16)) != nullptr)
        blocks.push_back(p);
    ASSERT_EQ(capacity, blocks.size());
    for (void* block : blocks)
        allocator.Deallocate(block);
    size_t servedElsewhere = 0;
    std::thread other([&]() {
        std::vector<void*> taken;
        while ((p = allocator.Allocate(32, 16)) != nullptr)
            taken.push_back(p);
        servedElsewhere = taken.size();
        for (void* block : taken)
            allocator.Deallocate(block);
    });
    other.join();
    EXPECT_GE(servedElsewhere, capacity - static_cast<size_t>(BucketAllocator::kThreadCacheLimit));
    EXPECT_LT(servedElsewhere, capacity);
}

namespace
{
struct SharedListCase
{
    size_t granularity;
    int bucketCount;
    size_t size;
};
// The smallest class (the most elements per page), a larger one, the largest class of a medium
// set, and a class beyond the threads' caches that only the shared store serves.
const SharedListCase kSharedListCases[] = {
    {16, 8, 16},
    {16, 8, 48},
    {32, 32, 1024},
    {16, 40, 600},
};
}

TEST(BucketAllocator, FreesPastTheLimitReachAnotherThreadExactlyOnce)
{
    for (const SharedListCase& c : kSharedListCases)
    {
        SCOPED_TRACE(c.size);
        // Two pages, so the bucket is soon used up and cannot grow.
        BucketAllocator allocator("test", c.granularity, c.bucketCount, 65536, 1);
        const size_t stride = (c.size + 15) & ~size_t(15);
        const size_t capacity = 2 * ((kPage - BucketAllocator::kPageHeaderSize) / stride);
        std::vector<void*> blocks;
        void* p;
        while ((p = allocator.Allocate(c.size, 16)) != nullptr)
            blocks.push_back(p);
        ASSERT_EQ(capacity, blocks.size());
        for (void* block : blocks)
            allocator.Deallocate(block);

        // A thread keeps at most its limit, and past it only the newest block it freed.
        const bool cached = allocator.GetBucketIndex(c.size) < BucketAllocator::kThreadCacheBuckets;
        const size_t limit = static_cast<size_t>(BucketAllocator::GetThreadCacheLimit(c.size));
        const size_t kept = cached ? (capacity - 1) % limit + 1 : 0;
        std::vector<void*> taken;
        std::thread other([&]() {
            void* q;
            while ((q = allocator.Allocate(c.size, 16)) != nullptr)
                taken.push_back(q);
        });
        other.join();
        EXPECT_EQ(capacity - kept, taken.size());
        std::set<void*> distinct(taken.begin(), taken.end());
        EXPECT_EQ(taken.size(), distinct.size());

        std::vector<void*> mine;
        while ((p = allocator.Allocate(c.size, 16)) != nullptr)
            mine.push_back(p);
        ASSERT_EQ(kept, mine.size());
        if (cached)
        {
            EXPECT_EQ(blocks.back(), mine.front());
        }
        distinct.insert(mine.begin(), mine.end());
        EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()), distinct);
        for (void* block : taken)
            allocator.Deallocate(block);
        for (void* block : mine)
            allocator.Deallocate(block);
        EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    }
}

TEST(BucketAllocator, ElementsFreedInScatteredOrderAreServedAgainFromTheLowestUp)
{
    // Memory freed in any order is filled again front to back, as a load fills fresh memory.
    for (const SharedListCase& c : kSharedListCases)
    {
        SCOPED_TRACE(c.size);
        BucketAllocator allocator("test", c.granularity, c.bucketCount, kFourMiB, 1);
        const size_t stride = (c.size + 15) & ~size_t(15);
        // Several pages' worth, freed on a thread that then ends, so that none stays in a cache.
        const size_t count = 5 * ((kPage - BucketAllocator::kPageHeaderSize) / stride) + 7;
        std::vector<void*> blocks(count, nullptr);
        for (void*& block : blocks)
        {
            block = allocator.Allocate(c.size, 16);
            ASSERT_NE(nullptr, block);
        }
        std::vector<void*> shuffled = blocks;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(24));
        std::thread freeing([&]() {
            for (void* block : shuffled)
                allocator.Deallocate(block);
        });
        freeing.join();

        std::vector<void*> again;
        std::thread allocating([&]() {
            for (size_t i = 0; i < count; ++i)
                again.push_back(allocator.Allocate(c.size, 16));
            for (void* block : again)
                allocator.Deallocate(block);
        });
        allocating.join();
        std::vector<void*> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, again);
        EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    }
}

TEST(BucketAllocator, ThreadsPassingBlocksThroughTheSharedListNeverShareOne)
{
    // Each thread holds more blocks than it keeps, so every round pushes chains to the shared list
    // and pops them again, racing with the others; a block two threads hold loses its stamp.
    for (const SharedListCase& c : kSharedListCases)
    {
        SCOPED_TRACE(c.size);
        BucketAllocator allocator("test", c.granularity, c.bucketCount, kFourMiB, 1);
        const int kThreads = 4;
        const int kRounds = 200;
        const size_t kHeld = 150;
        std::atomic<int> corrupted{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&, t]() {
                std::vector<uint32_t*> held(kHeld, nullptr);
                const size_t words = c.size / sizeof(uint32_t);
                for (int round = 0; round < kRounds; ++round)
                {
                    const uint32_t stamp = static_cast<uint32_t>(t << 24 | round);
                    for (uint32_t*& block : held)
                    {
                        block = static_cast<uint32_t*>(allocator.Allocate(c.size, 16));
                        if (block == nullptr)
                        {
                            failed++;
                            continue;
                        }
                        for (size_t w = 0; w < words; ++w)
                            block[w] = stamp;
                    }
                    for (uint32_t*& block : held)
                    {
                        if (block == nullptr)
                            continue;
                        for (size_t w = 0; w < words; ++w)
                        {
                            if (block[w] != stamp)
                            {
                                corrupted++;
                                break;
                            }
                        }
                        allocator.Deallocate(block);
                        block = nullptr;
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, corrupted.load());
        EXPECT_EQ(0, failed.load());
        EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    }
}

TEST(BucketAllocator, AThreadThatNeverFreesIsServedInPageOrder)
{
    // Its refills grow while it keeps using them up; the blocks it gets must still be each page's
    // elements from the lowest up, page after page, none twice and none skipped. (Memory taken
    // again after a teardown: ElementsFreedInScatteredOrderAreServedAgainFromTheLowestUp.)
    for (const SharedListCase& c : kSharedListCases)
    {
        SCOPED_TRACE(c.size);
        BucketAllocator allocator("test", c.granularity, c.bucketCount, kFourMiB, 1);
        const size_t stride = (c.size + 15) & ~size_t(15);
        const size_t perPage = (kPage - BucketAllocator::kPageHeaderSize - c.size) / stride + 1;
        const size_t count = 9 * perPage + 3;
        std::vector<void*> blocks;
        for (size_t i = 0; i < count; ++i)
        {
            void* p = allocator.Allocate(c.size, 16);
            ASSERT_NE(nullptr, p) << i;
            blocks.push_back(p);
        }
        for (size_t i = 0; i < count; ++i)
        {
            const uintptr_t page = Address(blocks[i]) & ~uintptr_t(kPage - 1);
            const uintptr_t firstPage = Address(blocks[i - i % perPage]) & ~uintptr_t(kPage - 1);
            ASSERT_EQ(firstPage, page) << i;
            ASSERT_EQ(page + BucketAllocator::kPageHeaderSize + (i % perPage) * stride, Address(blocks[i])) << i;
            if (i >= perPage && i % perPage == 0)
            {
                ASSERT_LT(Address(blocks[i - 1]), Address(blocks[i])) << i;
            }
        }
        EXPECT_EQ(count * allocator.GetPtrSize(blocks[0]), allocator.GetAllocatedMemorySize());
        for (void* block : blocks)
            allocator.Deallocate(block);
        EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    }
}

TEST(BucketAllocator, BlocksMadeOnSomeThreadsAndFreedOnOthersKeepTheCountsExact)
{
    // Loading threads allocate and other threads free, round after round, with now and then a
    // block freed where it was made: no block is handed out twice, every one keeps what its maker
    // wrote, and the live size is exact whenever the threads are at rest.
    const size_t kSizes[] = {16, 40, 48, 100, 128, 200, 256, 600, 1024};
    BucketAllocator allocator("test", 32, 32, kFourMiB, 16);
    const int kMakers = 3;
    const int kFreers = 2;
    const int kRounds = 12;
    std::mt19937 random(20251231);
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<std::vector<uint32_t*>> made(kMakers);
        std::vector<std::vector<size_t>> sizes(kMakers);
        for (int t = 0; t < kMakers; ++t)
        {
            const size_t n = 500 + random() % 3000;
            for (size_t i = 0; i < n; ++i)
                sizes[t].push_back(kSizes[random() % (sizeof(kSizes) / sizeof(kSizes[0]))]);
        }
        std::atomic<int> failed{0};
        std::vector<std::thread> makers;
        for (int t = 0; t < kMakers; ++t)
        {
            makers.emplace_back([&, t]() {
                const uint32_t stamp = static_cast<uint32_t>(t << 24 | round << 16);
                size_t i = 0;
                for (size_t size : sizes[t])
                {
                    uint32_t* block = static_cast<uint32_t*>(allocator.Allocate(size, 16));
                    if (block == nullptr)
                    {
                        failed++;
                        continue;
                    }
                    for (size_t w = 0; w < size / sizeof(uint32_t); ++w)
                        block[w] = stamp | static_cast<uint32_t>(i & 0xFFFF);
                    // Every seventh block is freed at once by its maker, as a load frees its scratch.
                    if (i % 7 == 3)
                        allocator.Deallocate(block);
                    else
                        made[t].push_back(block);
                    ++i;
                }
            });
        }
        for (std::thread& thread : makers)
            thread.join();
        ASSERT_EQ(0, failed.load());

        size_t live = 0;
        std::set<uintptr_t> distinct;
        for (int t = 0; t < kMakers; ++t)
        {
            for (uint32_t* block : made[t])
            {
                live += allocator.GetPtrSize(block);
                distinct.insert(Address(block));
            }
        }
        size_t madeCount = 0;
        for (int t = 0; t < kMakers; ++t)
            madeCount += made[t].size();
        ASSERT_EQ(madeCount, distinct.size());
        EXPECT_EQ(live, allocator.GetAllocatedMemorySize());
        EXPECT_GE(allocator.GetPeakAllocatedMemorySize(), live);

        // Freed on other threads; each freer checks the stamps of its share first.
        std::atomic<int> corrupted{0};
        std::vector<std::thread> freers;
        for (int f = 0; f < kFreers; ++f)
        {
            freers.emplace_back([&, f]() {
                for (int t = f; t < kMakers; t += kFreers)
                {
                    const uint32_t stamp = static_cast<uint32_t>(t << 24 | round << 16);
                    for (uint32_t* block : made[t])
                    {
                        if ((block[0] & 0xFFFF0000u) != stamp)
                            corrupted++;
                        allocator.Deallocate(block);
                    }
                }
            });
        }
        for (std::thread& thread : freers)
            thread.join();
        EXPECT_EQ(0, corrupted.load());
        EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    }
}
