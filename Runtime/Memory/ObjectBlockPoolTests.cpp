// Tests of the object block pool: which requests it serves, runs handed out in the bucket's order,
// the give-back at a thread's end, the memory figures with kept blocks, failure injection past it,
// and a randomised run against the bucket's own answers.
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

// What the calling thread keeps goes back, so that each test starts from the buckets alone.
void ReleaseKept()
{
    ObjectBlockPool::ReleaseThreadLists();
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
        {0, -1}, {1, 0}, {16, 0}, {17, 1}, {32, 1}, {33, 2}, {128, 7},
        {129, ObjectBlockPool::kSmallClassCount + 4}, {160, ObjectBlockPool::kSmallClassCount + 4},
        {161, ObjectBlockPool::kSmallClassCount + 5}, {1024, ObjectBlockPool::kClassCount - 1}, {1025, -1}, {~size_t(0), -1},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.index, ObjectBlockPool::ClassOfRequest(c.size)) << c.size;
        if (c.index >= 0)
        {
            EXPECT_GE(ObjectBlockPool::ElementSizeOfClass(c.index), c.size) << c.size;
            EXPECT_EQ(ObjectBlockPool::ElementSizeOfClass(c.index), c.index < ObjectBlockPool::kSmallClassCount
                    ? GetMemoryManager().GetBucketAllocator()->GetGranularity() * static_cast<size_t>(c.index + 1)
                    : GetMemoryManager().GetMediumBucketAllocator()->GetGranularity() * static_cast<size_t>(c.index - ObjectBlockPool::kSmallClassCount + 1));
        }
    }
}

// The reference: the same sizes asked of the bucket one by one, under a label the pool does not
// serve, by a fresh thread; then by another fresh thread through the pool, from the same state of
// the pages. The runs hand out the very blocks the bucket would, in its order.
TEST(ObjectBlockPool, RunsHandOutTheBlocksTheBucketWouldInItsOrder)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ReleaseKept();
    struct Case
    {
        size_t size;
        int count;
    };
    // Sizes of classes that the threads' own start and the lists here do not use.
    const Case kCases[] = {{40, 300}, {200, 700}, {993, 50}, {129, 1000}, {450, 90}};
    for (const Case& c : kCases)
    {
        auto makeAll = [&c](MemLabel label, std::vector<void*>& made) {
            std::thread thread([&] {
                for (int i = 0; i < c.count; ++i)
                    made.push_back(KavriMallocAligned(c.size, label, 16, __FILE__, __LINE__));
            });
            thread.join();
        };
        auto freeAll = [](MemLabel label, const std::vector<void*>& made) {
            std::thread thread([&] {
                for (void* p : made)
                    KavriFree(p, label);
            });
            thread.join();
        };
        std::vector<void*> reference;
        reference.reserve(static_cast<size_t>(c.count));
        makeAll(kMemDefault, reference);
        freeAll(kMemDefault, reference);
        std::vector<void*> pooled;
        pooled.reserve(static_cast<size_t>(c.count));
        makeAll(kMemBaseObject, pooled);
        freeAll(kMemBaseObject, pooled);
        EXPECT_EQ(reference, pooled) << c.size;
        EXPECT_GE(BucketElementSize(pooled[0]), c.size);
        EXPECT_EQ(BucketElementSize(pooled[0]), ObjectBlockPool::ElementSizeOfClass(ObjectBlockPool::ClassOfRequest(c.size)));
    }
}

TEST(ObjectBlockPool, OtherLabelsAndLargeOrOverAlignedRequestsAreNotKept)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ReleaseKept();
    struct Case
    {
        MemLabel label;
        size_t size;
        size_t alignment;
    };
    const Case kCases[] = {{kMemDefault, 200, 16}, {kMemBaseObject, 4000, 16}, {kMemBaseObject, 200, 64}};
    for (const Case& c : kCases)
    {
        void* p = KavriMallocAligned(c.size, c.label, c.alignment, __FILE__, __LINE__);
        ASSERT_NE(nullptr, p);
        KavriFree(p, c.label);
        EXPECT_EQ(0u, ObjectBlockPool::GetKeptMemorySize()) << c.size << " " << c.alignment;
    }
    // An over-aligned request never takes a kept block either.
    void* kept = NewObjectBlock(200);
    const size_t keptBefore = ObjectBlockPool::GetKeptMemorySize();
    void* aligned = KavriMallocAligned(200, kMemBaseObject, 64, __FILE__, __LINE__);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 64);
    EXPECT_EQ(keptBefore, ObjectBlockPool::GetKeptMemorySize());
    KavriFree(aligned, kMemBaseObject);
    KAVRI_FREE(kMemBaseObject, kept);
    ReleaseKept();
}

TEST(ObjectBlockPool, KeptBlocksAreReportedAndNotCountedAllocated)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ReleaseKept();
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
        EXPECT_EQ(0u, keptWhileMade % element) << size;
        // A freed block goes back to its bucket: only what the run has left stays kept.
        KAVRI_FREE(kMemBaseObject, p);
        EXPECT_EQ(keptWhileMade, ObjectBlockPool::GetKeptMemorySize()) << size;
        EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory()) << size;
        EXPECT_LE(reservedBefore, manager.GetTotalReservedMemory()) << size;
        ReleaseKept();
        EXPECT_EQ(0u, ObjectBlockPool::GetKeptMemorySize());
        EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory()) << size;
    }
}

TEST(ObjectBlockPool, InjectedFailuresStillFailWithKeptBlocks)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    // A fresh thread's first block brings a whole refill of the class into its lists.
    size_t kept = 0;
    void* failed = &kept;
    std::thread thread([&] {
        void* made = NewObjectBlock(200);
        kept = ObjectBlockPool::GetKeptMemorySize();
        MemoryManager::FailAllocationsForTests(kMemBaseObject, 0);
        failed = KavriMalloc(200, 16, kMemBaseObject, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        MemoryManager::FailAllocationsForTests(kMemBaseObject, -1);
        KAVRI_FREE(kMemBaseObject, made);
    });
    thread.join();
    EXPECT_NE(0u, kept);
    EXPECT_EQ(nullptr, failed);
}

TEST(ObjectBlockPool, ThreadsGiveTheirKeptBlocksBackWhenTheyEnd)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ReleaseKept();
    MemoryManager& manager = GetMemoryManager();
    const size_t sizes[] = {48, 300, 1000};
    for (size_t size : sizes)
    {
        size_t keptWhileRunning = 0;
        std::vector<void*> made;
        made.reserve(10);
        const size_t keptBefore = ObjectBlockPool::GetKeptMemorySize();
        const size_t allocatedBefore = manager.GetTotalAllocatedMemory();
        std::thread making([&] {
            for (int i = 0; i < 10; ++i)
                made.push_back(NewObjectBlock(size));
            keptWhileRunning = ObjectBlockPool::GetKeptMemorySize();
        });
        making.join();
        EXPECT_LT(keptBefore, keptWhileRunning) << size;
        EXPECT_EQ(keptBefore, ObjectBlockPool::GetKeptMemorySize()) << size;
        for (void* p : made)
            KAVRI_FREE(kMemBaseObject, p);
        EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory()) << size;
    }
}

TEST(ObjectBlockPool, ConcurrentMakingAndFreeingKeepsBlocksApart)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ReleaseKept();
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
    ReleaseKept();
}

// The same random run of makes and frees, with the pool and against the bucket's own size of each
// block: every block is large enough, no two live blocks overlap, and the figures come back.
TEST(ObjectBlockPool, RandomMakesAndFreesMatchTheBucketsAnswers)
{
    if (!PoolIsOpen())
        GTEST_SKIP() << "the pool is closed in this build";
    ReleaseKept();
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
    ReleaseKept();
    EXPECT_EQ(0u, ObjectBlockPool::GetKeptMemorySize());
    EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory());
}
