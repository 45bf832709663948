// Tests of the labelled calls' small-block path through the threads' bucket caches: which bucket
// serves a size under the object label and the default one, the same blocks in the same order
// under either, the figures while a thread caches elements, injected failures, the give-back at a
// thread's end, and blocks made on some threads and freed on others.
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
#include <thread>
#include <vector>

namespace
{
// The buckets serve the labels only in the process manager's bucket mode; the sanitizer build
// pads every block with its redzone, which moves sizes across classes.
bool BucketsServeLabels()
{
    return GetMemoryManager().GetMediumBucketAllocator() != nullptr && !kAllocationRedzones;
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

// Up to the small bucket's largest element the small one, then the medium one up to 1 KiB, then
// neither; under the object label as under the default one.
TEST(SmallBlockPath, SizesComeFromTheBucketThatServesThem)
{
    if (!BucketsServeLabels())
        GTEST_SKIP() << "the buckets do not serve the labels in this build";
    MemoryManager& manager = GetMemoryManager();
    const BucketAllocator* small = manager.GetBucketAllocator();
    const BucketAllocator* medium = manager.GetMediumBucketAllocator();
    struct Case
    {
        size_t size;
        const BucketAllocator* owner;
        size_t elementSize;
    };
    const Case kCases[] = {
        {1, small, 16}, {16, small, 16}, {17, small, 32}, {128, small, 128}, {129, medium, 160}, {160, medium, 160},
        {161, medium, 192}, {1024, medium, 1024}, {1025, nullptr, 0},
    };
    const MemLabel kLabels[] = {kMemBaseObject, kMemDefault};
    for (MemLabel label : kLabels)
    {
        for (const Case& c : kCases)
        {
            void* p = KavriMallocAligned(c.size, label, 16, __FILE__, __LINE__);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(c.owner == small, small->Contains(p)) << c.size;
            EXPECT_EQ(c.owner == medium, medium->Contains(p)) << c.size;
            if (c.owner != nullptr)
            {
                EXPECT_EQ(c.elementSize, c.owner->GetPtrSize(p)) << c.size;
            }
            KavriFree(p, label);
        }
    }
}

// The reference: the same sizes asked under the default label one by one by a fresh thread; then
// by another fresh thread under the object label, from the same state of the pages. Both hand
// out the very same blocks in the bucket's order.
TEST(SmallBlockPath, ObjectLabelGetsTheBlocksOtherLabelsWouldInTheBucketsOrder)
{
    if (!BucketsServeLabels())
        GTEST_SKIP() << "the buckets do not serve the labels in this build";
    struct Case
    {
        size_t size;
        int count;
    };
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
        std::vector<void*> objects;
        objects.reserve(static_cast<size_t>(c.count));
        makeAll(kMemBaseObject, objects);
        freeAll(kMemBaseObject, objects);
        EXPECT_EQ(reference, objects) << c.size;
        EXPECT_GE(BucketElementSize(objects[0]), c.size);
    }
}

TEST(SmallBlockPath, OverAlignedRequestsAreAlignedOutsideTheBuckets)
{
    if (!BucketsServeLabels())
        GTEST_SKIP() << "the buckets do not serve the labels in this build";
    const size_t kAlignments[] = {32, 64, 256};
    for (size_t alignment : kAlignments)
    {
        void* p = KavriMallocAligned(200, kMemBaseObject, alignment, __FILE__, __LINE__);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment) << alignment;
        EXPECT_EQ(0u, BucketElementSize(p)) << alignment;
        KavriFree(p, kMemBaseObject);
    }
}

// A thread's cache holds a refill's worth of elements; only the handed-out one counts allocated.
TEST(SmallBlockPath, CachedElementsAreReservedButNotCountedAllocated)
{
    if (!BucketsServeLabels())
        GTEST_SKIP() << "the buckets do not serve the labels in this build";
    MemoryManager& manager = GetMemoryManager();
    const size_t sizes[] = {40, 128, 150, 500, 1024};
    for (size_t size : sizes)
    {
        const size_t allocatedBefore = manager.GetTotalAllocatedMemory();
        const size_t reservedBefore = manager.GetTotalReservedMemory();
        void* p = NewObjectBlock(size);
        ASSERT_NE(nullptr, p);
        const size_t element = BucketElementSize(p);
        EXPECT_EQ(allocatedBefore + element, manager.GetTotalAllocatedMemory()) << size;
        KAVRI_FREE(kMemBaseObject, p);
        EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory()) << size;
        EXPECT_LE(reservedBefore, manager.GetTotalReservedMemory()) << size;
    }
}

TEST(SmallBlockPath, InjectedFailuresFailWhileTheThreadCachesTheClass)
{
    if (!BucketsServeLabels())
        GTEST_SKIP() << "the buckets do not serve the labels in this build";
    const MemLabel kLabels[] = {kMemBaseObject, kMemDefault};
    for (MemLabel label : kLabels)
    {
        void* failed = &failed;
        void* servedAfter = nullptr;
        std::thread thread([&] {
            // The first block brings a refill of the class into the thread's cache.
            void* made = KAVRI_MALLOC(label, 200);
            MemoryManager::FailAllocationsForTests(label, 0);
            failed = KavriMalloc(200, 16, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
            MemoryManager::FailAllocationsForTests(label, -1);
            servedAfter = KAVRI_MALLOC(label, 200);
            KAVRI_FREE(label, servedAfter);
            KAVRI_FREE(label, made);
        });
        thread.join();
        EXPECT_EQ(nullptr, failed) << label.identifier;
        EXPECT_NE(nullptr, servedAfter) << label.identifier;
    }
}

// A thread that ends holding a refill gives it back: the next thread is served the element the
// ended one freed last, the lowest free one of the class, and the figures come back.
TEST(SmallBlockPath, ThreadsGiveTheirCachedElementsBackWhenTheyEnd)
{
    if (!BucketsServeLabels())
        GTEST_SKIP() << "the buckets do not serve the labels in this build";
    MemoryManager& manager = GetMemoryManager();
    // Classes the main thread and the other tests here do not use.
    const size_t sizes[] = {56, 330, 970};
    for (size_t size : sizes)
    {
        std::vector<void*> made;
        made.reserve(11);
        const size_t allocatedBefore = manager.GetTotalAllocatedMemory();
        std::thread making([&] {
            for (int i = 0; i < 11; ++i)
                made.push_back(NewObjectBlock(size));
            KAVRI_FREE(kMemBaseObject, made.back());
        });
        making.join();
        void* next = nullptr;
        std::thread following([&] {
            next = NewObjectBlock(size);
            KAVRI_FREE(kMemBaseObject, next);
        });
        following.join();
        EXPECT_EQ(made.back(), next) << size;
        made.pop_back();
        for (void* p : made)
            KAVRI_FREE(kMemBaseObject, p);
        EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory()) << size;
    }
}

// Several threads make blocks and hand each batch to another, which checks and frees them; some
// threads end and are replaced while their blocks are still live elsewhere. Every live block
// keeps its own pattern, and the figures come back once all are freed.
TEST(SmallBlockPath, BlocksFreedOnOtherThreadsStayApartAndAreCountedBack)
{
    constexpr int kPairs = 4;
    constexpr int kRounds = 60;
    constexpr int kPerRound = 150;
    constexpr int kGenerations = 2;
    MemoryManager& manager = GetMemoryManager();
    const size_t allocatedBefore = manager.GetTotalAllocatedMemory();
    std::atomic<bool> intact{true};
    for (int generation = 0; generation < kGenerations; ++generation)
    {
        std::vector<std::vector<void*>> handed(static_cast<size_t>(kPairs * kRounds));
        std::vector<std::atomic<int>> ready(kPairs);
        for (std::atomic<int>& r : ready)
            r.store(0, std::memory_order_relaxed);
        std::vector<std::thread> threads;
        for (int pair = 0; pair < kPairs; ++pair)
        {
            const MemLabel label = pair % 2 == 0 ? kMemBaseObject : kMemDefault;
            threads.emplace_back([&, pair, label] {
                for (int r = 0; r < kRounds; ++r)
                {
                    std::vector<void*>& batch = handed[static_cast<size_t>(pair * kRounds + r)];
                    batch.reserve(kPerRound);
                    for (int i = 0; i < kPerRound; ++i)
                    {
                        const size_t size = 8 + static_cast<size_t>((i * 37 + r + pair) % 1000);
                        unsigned char* p = static_cast<unsigned char*>(KAVRI_MALLOC(label, size));
                        if (p == nullptr)
                        {
                            intact.store(false, std::memory_order_relaxed);
                            continue;
                        }
                        memset(p, (pair * kRounds + r) & 0xFF, 8);
                        batch.push_back(p);
                    }
                    ready[static_cast<size_t>(pair)].store(r + 1, std::memory_order_release);
                }
            });
            // The blocks of one pair are freed by the thread of the next, under the other label.
            threads.emplace_back([&, pair, label] {
                const int from = (pair + 1) % kPairs;
                const MemLabel freeLabel = label.identifier == kMemBaseObject.identifier ? kMemDefault : kMemBaseObject;
                for (int r = 0; r < kRounds; ++r)
                {
                    while (ready[static_cast<size_t>(from)].load(std::memory_order_acquire) <= r)
                        std::this_thread::yield();
                    for (void* p : handed[static_cast<size_t>(from * kRounds + r)])
                    {
                        const unsigned char* bytes = static_cast<const unsigned char*>(p);
                        for (int k = 0; k < 8; ++k)
                        {
                            if (bytes[k] != static_cast<unsigned char>((from * kRounds + r) & 0xFF))
                                intact.store(false, std::memory_order_relaxed);
                        }
                        KAVRI_FREE(freeLabel, p);
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_TRUE(intact.load());
    if (BucketsServeLabels())
    {
        EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory());
    }
}

// The same random run of makes and frees under the object label, against the bucket's own size of
// each block: every block is large enough, no two live blocks overlap, and the figures come back.
TEST(SmallBlockPath, RandomMakesAndFreesMatchTheBucketsAnswers)
{
    if (!BucketsServeLabels())
        GTEST_SKIP() << "the buckets do not serve the labels in this build";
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
}

// A class the small bucket has run out of is served by the medium bucket's class of its size,
// every block counted as allocated; once the blocks are back, the small bucket serves it again.
TEST(SmallBlockPath, OutgrownSmallClassIsServedByTheMediumBucketUntilItHasRoomAgain)
{
    if (!BucketsServeLabels())
        GTEST_SKIP() << "the buckets do not serve the labels in this build";
    MemoryManager& manager = GetMemoryManager();
    const BucketAllocator* small = manager.GetBucketAllocator();
    const BucketAllocator* medium = manager.GetMediumBucketAllocator();
    // One thread for all: the medium lists the first size leaves stocked must not serve the next.
    const size_t kSizes[] = {96, 40};
    std::thread thread([&] {
        for (size_t size : kSizes)
        {
            // The small bucket holds a few MiB: bounded well above what it can hand out. The lists
            // are made first, so that the figures count the blocks alone.
            const size_t bound = 64 * 1024 * 1024 / size;
            std::vector<void*> made;
            made.reserve(bound + 1000);
            std::vector<void*> again;
            again.reserve(4096);
            const size_t allocatedBefore = manager.GetTotalAllocatedMemory();
            size_t elementBytes = 0;
            while (made.size() < bound && (made.empty() || !medium->Contains(made.back())))
            {
                made.push_back(NewObjectBlock(size));
                ASSERT_NE(nullptr, made.back());
                elementBytes += BucketElementSize(made.back());
            }
            ASSERT_TRUE(medium->Contains(made.back())) << size;
            for (int i = 0; i < 1000; ++i)
            {
                void* p = NewObjectBlock(size);
                ASSERT_NE(nullptr, p);
                EXPECT_TRUE(medium->Contains(p)) << size;
                EXPECT_EQ((size + 31) / 32 * 32, medium->GetPtrSize(p)) << size;
                elementBytes += BucketElementSize(p);
                made.push_back(p);
            }
            EXPECT_EQ(allocatedBefore + elementBytes, manager.GetTotalAllocatedMemory()) << size;
            for (void* p : made)
                KAVRI_FREE(kMemBaseObject, p);
            EXPECT_EQ(allocatedBefore, manager.GetTotalAllocatedMemory()) << size;
            // The medium bucket's list runs dry within a refill's worth; then the small one serves.
            while (again.size() < 4096 && (again.empty() || !small->Contains(again.back())))
                again.push_back(NewObjectBlock(size));
            EXPECT_TRUE(small->Contains(again.back())) << size;
            for (void* p : again)
                KAVRI_FREE(kMemBaseObject, p);
        }
    });
    thread.join();
}
