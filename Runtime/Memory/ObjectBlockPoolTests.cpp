// Tests of the object block pool: which requests it serves, reuse of freed object-label blocks on
// the same and on other threads, the hand-on at a thread's end, the memory figures with kept
// blocks, failure injection past it, and a randomised run against the bucket's own answers.
#include "Runtime/Memory/ObjectBlockPool.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/AllocationRedzone.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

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
// The pool is open only in the process manager's bucket mode without redzones.
bool PoolIsOpen()
{
    return ObjectBlockPool::IsEnabled() && !kAllocationRedzones;
}

size_t BucketElementSize(const void* p)
{
    MemoryManager& manager = GetMemoryManager();
    size_t size = manager.GetMediumBucketAllocator()->GetPtrSize(p);
    return size != 0 ? size : manager.GetBucketAllocator()->GetPtrSize(p);
}

void* NewObjectBlock(size_t size)
{
    return KAVRI_MALLOC_ALIGNED(kMemBaseObject, size, 16);
}
}

TEST(ObjectBlockPool, ClassesFollowTheBucketThatServesTheSize)
{
    struct Case
    {
        size_t size;
        int index;
    };
    const Case kCases[] = {
        {0, -1}, {1, -1}, {16, -1}, {17, 1}, {32, 1}, {33, 2}, {128, 7},
        {129, ObjectBlockPool::kSmallClassCount + 4}, {160, ObjectBlockPool::kSmallClassCount + 4},
        {161, ObjectBlockPool::kSmallClassCount + 5}, {1024, ObjectBlockPool::kClassCount - 1}, {1025, -1}, {~size_t(0), -1},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.index, ObjectBlockPool::ClassOfRequest(c.size)) << c.size;
        if (c.index >= 0)
        {
            EXPECT_GE(ObjectBlockPool::ElementSizeOfClass(c.index), c.size) << c.size;
        }
    }
}

TEST(ObjectBlockPool, FreedObjectBlockIsHandedOutAgainForItsClass)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ObjectBlockPool::ReleaseAllForTests();
    struct Case
    {
        size_t size;
        size_t again;
    };
    // A block comes back for any size of its class, and is at least as large as asked.
    const Case kCases[] = {{200, 200}, {200, 193}, {48, 33}, {1000, 993}, {100, 97}, {129, 160}};
    for (const Case& c : kCases)
    {
        void* first = NewObjectBlock(c.size);
        ASSERT_NE(nullptr, first);
        memset(first, 0x5A, c.size);
        KAVRI_FREE(kMemBaseObject, first);
        void* second = NewObjectBlock(c.again);
        EXPECT_EQ(first, second) << c.size << " " << c.again;
        EXPECT_GE(BucketElementSize(second), c.again);
        KAVRI_FREE(kMemBaseObject, second);
    }
    ObjectBlockPool::ReleaseAllForTests();
    EXPECT_EQ(0u, ObjectBlockPool::GetKeptMemorySize());
}

TEST(ObjectBlockPool, OtherLabelsAndLargeOrOverAlignedRequestsAreNotKept)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ObjectBlockPool::ReleaseAllForTests();
    struct Case
    {
        MemLabel label;
        size_t size;
        size_t alignment;
    };
    const Case kCases[] = {{kMemDefault, 200, 16}, {kMemBaseObject, 4000, 16}, {kMemBaseObject, 16, 16}, {kMemBaseObject, 200, 64}};
    for (const Case& c : kCases)
    {
        void* p = KavriMallocAligned(c.size, c.label, c.alignment, __FILE__, __LINE__);
        ASSERT_NE(nullptr, p);
        KavriFree(p, c.label);
        EXPECT_EQ(0u, ObjectBlockPool::GetKeptMemorySize()) << c.size << " " << c.alignment;
    }
    // An over-aligned request never takes a kept block either.
    void* kept = NewObjectBlock(200);
    KAVRI_FREE(kMemBaseObject, kept);
    void* aligned = KavriMallocAligned(200, kMemBaseObject, 64, __FILE__, __LINE__);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 64);
    KavriFree(aligned, kMemBaseObject);
    ObjectBlockPool::ReleaseAllForTests();
}

TEST(ObjectBlockPool, KeptBlocksAreReportedAndNotCountedAllocated)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ObjectBlockPool::ReleaseAllForTests();
    MemoryManager& manager = GetMemoryManager();
    const size_t sizes[] = {40, 128, 150, 500, 1024};
    for (size_t size : sizes)
    {
        const size_t allocatedBefore = manager.GetTotalAllocatedMemory();
        const size_t reservedBefore = manager.GetTotalReservedMemory();
        void* p = NewObjectBlock(size);
        ASSERT_NE(nullptr, p);
        const size_t element = BucketElementSize(p);
        // The first block of a class brings the rest of the bucket's run into the pool.
        const size_t keptWhileMade = ObjectBlockPool::GetKeptMemorySize();
        EXPECT_EQ(allocatedBefore + element, manager.GetTotalAllocatedMemory()) << size;
        KAVRI_FREE(kMemBaseObject, p);
        EXPECT_EQ(keptWhileMade + element, ObjectBlockPool::GetKeptMemorySize()) << size;
        EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory()) << size;
        EXPECT_LE(reservedBefore, manager.GetTotalReservedMemory()) << size;
        ObjectBlockPool::ReleaseAllForTests();
        EXPECT_EQ(0u, ObjectBlockPool::GetKeptMemorySize());
        EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory()) << size;
    }
}

TEST(ObjectBlockPool, InjectedFailuresStillFailWithKeptBlocks)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ObjectBlockPool::ReleaseAllForTests();
    void* kept = NewObjectBlock(200);
    KAVRI_FREE(kMemBaseObject, kept);
    ASSERT_NE(0u, ObjectBlockPool::GetKeptMemorySize());
    MemoryManager::FailAllocationsForTests(kMemBaseObject, 0);
    void* failed = KavriMalloc(200, 16, kMemBaseObject, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    MemoryManager::FailAllocationsForTests(kMemBaseObject, -1);
    EXPECT_EQ(nullptr, failed);
    ObjectBlockPool::ReleaseAllForTests();
}

TEST(ObjectBlockPool, BlocksFreedOnOneThreadServeAnother)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ObjectBlockPool::ReleaseAllForTests();
    // Whole batches, and a partial list handed on when the freeing thread ends.
    const int kCounts[] = {ObjectBlockPool::kBatchSize * 4, ObjectBlockPool::kBatchSize + 5, 3};
    for (int count : kCounts)
    {
        std::vector<void*> blocks;
        for (int i = 0; i < count; ++i)
            blocks.push_back(NewObjectBlock(300));
        std::thread freeing([&blocks] {
            for (void* p : blocks)
                KAVRI_FREE(kMemBaseObject, p);
        });
        freeing.join();
        std::set<void*> freed(blocks.begin(), blocks.end());
        std::vector<void*> again;
        std::thread making([&again, count] {
            for (int i = 0; i < count; ++i)
                again.push_back(NewObjectBlock(300));
        });
        making.join();
        int reused = 0;
        for (void* p : again)
            reused += freed.count(p) != 0 ? 1 : 0;
        EXPECT_EQ(count, reused) << count;
        for (void* p : again)
            KAVRI_FREE(kMemBaseObject, p);
        ObjectBlockPool::ReleaseAllForTests();
    }
}

TEST(ObjectBlockPool, ConcurrentMakingAndFreeingKeepsBlocksApart)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ObjectBlockPool::ReleaseAllForTests();
    // One thread makes blocks and hands them over, another frees them: the loading thread and the
    // main thread. Every live block keeps its own pattern.
    constexpr int kRounds = 200;
    constexpr int kPerRound = 100;
    std::vector<std::vector<void*>> handed(kRounds);
    std::atomic<int> ready{0};
    bool intact = true;
    std::thread making([&] {
        for (int r = 0; r < kRounds; ++r)
        {
            for (int i = 0; i < kPerRound; ++i)
            {
                void* p = NewObjectBlock(64 + static_cast<size_t>(i % 5) * 100);
                memset(p, r & 0xFF, 64);
                handed[static_cast<size_t>(r)].push_back(p);
            }
            ready.store(r + 1, std::memory_order_release);
        }
    });
    std::thread freeing([&] {
        for (int r = 0; r < kRounds; ++r)
        {
            while (ready.load(std::memory_order_acquire) <= r)
                std::this_thread::yield();
            for (void* p : handed[static_cast<size_t>(r)])
            {
                const unsigned char* bytes = static_cast<const unsigned char*>(p);
                for (int k = 0; k < 64; ++k)
                    intact = intact && bytes[k] == static_cast<unsigned char>(r & 0xFF);
                KAVRI_FREE(kMemBaseObject, p);
            }
        }
    });
    making.join();
    freeing.join();
    EXPECT_TRUE(intact);
    ObjectBlockPool::ReleaseAllForTests();
}

// The same random run of makes and frees, with the pool and against the bucket's own size of each
// block: every block is large enough, no two live blocks overlap, and the figures come back.
TEST(ObjectBlockPool, RandomMakesAndFreesMatchTheBucketsAnswers)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ObjectBlockPool::ReleaseAllForTests();
    MemoryManager& manager = GetMemoryManager();
    std::mt19937 random(20270101u);
    struct Live
    {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    constexpr int kSteps = 20000;
    // The list's own buffer is made before the figures are read.
    live.reserve(kSteps);
    const size_t allocatedBefore = manager.GetTotalAllocatedMemory();
    for (int step = 0; step < kSteps; ++step)
    {
        if (live.empty() || random() % 3 != 0)
        {
            const size_t size = 1 + random() % 1100;
            unsigned char* p = static_cast<unsigned char*>(NewObjectBlock(size));
            ASSERT_NE(nullptr, p);
            const size_t element = BucketElementSize(p);
            if (element != 0)
            {
                ASSERT_GE(element, size);
            }
            const unsigned char fill = static_cast<unsigned char>(random());
            memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            const size_t at = random() % live.size();
            const Live block = live[at];
            for (size_t k = 0; k < block.size; ++k)
                ASSERT_EQ(block.fill, block.p[k]) << step;
            KAVRI_FREE(kMemBaseObject, block.p);
            live[at] = live.back();
            live.pop_back();
        }
    }
    std::sort(live.begin(), live.end(), [](const Live& a, const Live& b) { return a.p < b.p; });
    for (size_t i = 1; i < live.size(); ++i)
        EXPECT_LE(live[i - 1].p + live[i - 1].size, live[i].p);
    for (const Live& block : live)
        KAVRI_FREE(kMemBaseObject, block.p);
    EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory());
    ObjectBlockPool::ReleaseAllForTests();
    EXPECT_EQ(0u, ObjectBlockPool::GetKeptMemorySize());
    EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory());
}
