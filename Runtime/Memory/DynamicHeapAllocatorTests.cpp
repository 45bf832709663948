// Tests of the dynamic heap: rounding, pools made and released, the first-pool and scan rules, the
// large path with its header and probes, reallocation, the bucket in front, overflow, threads.
#include "Runtime/Memory/DynamicHeapAllocator.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/TLSF.h"
#include "Runtime/Threads/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Drives the heap through its public calls and judges it by counters, pool counts, large counts
// and block addresses. Sizes are picked around the limits that steer a request: the small
// threshold, a quarter pool, a whole pool and 31 bits. A process-wide override refuses system
// requests from a chosen size up, which brings on halving, fallback and retries without a real
// shortage. Known fill bytes reveal overlapping or badly copied blocks, in one thread and in
// several. Counters that return to zero after the last free show that nothing was left behind.
constexpr uint32_t kMiB = 1048576;

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Restores the system allocation after a test that refuses some of it.
class SystemAllocateOverride
{
public:
    explicit SystemAllocateOverride(DynamicHeapAllocator::SystemAllocateFunction function)
    {
        DynamicHeapAllocator::SetSystemAllocateFunctionForTests(function);
    }
    ~SystemAllocateOverride() { DynamicHeapAllocator::SetSystemAllocateFunctionForTests(nullptr); }
};

// The lowest size that is refused. At the initial 0 every request is, so a test sets it before the
// heap first allocates. It is global because the override is a plain function pointer and cannot
// carry state.
std::atomic<size_t> s_RefuseFrom{0};
void* RefuseLargeRequests(size_t size)
{
    return size >= s_RefuseFrom.load() ? nullptr : SystemMemAlign(size);
}
} // namespace

TEST(DynamicHeapAllocator, RequestsAreRoundedToTheirSizeClassStep)
{
    struct Case
    {
        size_t size;
        int alignment;
        size_t blockSize;
    };
    // For 70000, already a multiple of 16, the class step is 65536 / 32 = 2048, and 35 steps make
    // 71680. The 20-byte case follows the alignment alone, because sizes up to 32 have no class
    // step.
    const Case cases[] = {
        // Small alignments round to the pool's block step, the pointer size.
        {1000, 16, 1008}, {5000, 16, 5120}, {20, 16, 32}, {33, 16, 48}, {64, 16, 64},
        {100, 4, (100 + kTlsfAlignSize - 1) / kTlsfAlignSize * kTlsfAlignSize}, {130, 4, (130 + kTlsfAlignSize - 1) / kTlsfAlignSize * kTlsfAlignSize},
        {4095, 16, 4096}, {70000, 16, 71680},
    };
    for (const Case& c : cases)
    {
        // A new heap for each case, so that the allocated total equals the one block.
        DynamicHeapAllocator heap(kMiB, 0, true, nullptr, "test");
        void* p = heap.Allocate(c.size, c.alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, Address(p) % c.alignment);
        EXPECT_EQ(c.blockSize, heap.GetPtrSize(p)) << c.size;
        EXPECT_EQ(c.blockSize, heap.GetAllocatedMemorySize()) << c.size;
        heap.Deallocate(p);
    }
}

TEST(DynamicHeapAllocator, FirstAllocationCreatesAPoolAndTheLastFreeReleasesIt)
{
    DynamicHeapAllocator heap(kMiB, 0, false, nullptr, "test");
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    // Both requests fit in one pool, and a threshold of 0 sends both to the same list.
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(2000, 16);
    EXPECT_EQ(1, heap.GetPoolCount());
    EXPECT_EQ(size_t(kMiB), heap.GetReservedMemorySize());
    EXPECT_EQ(2u, heap.GetNumberOfAllocations());
    heap.Deallocate(a);
    // One block is still live, so the pool must stay.
    EXPECT_EQ(1, heap.GetPoolCount());
    heap.Deallocate(b);
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    // The address range went with the pool, so the old pointer no longer belongs to the heap.
    EXPECT_FALSE(heap.Contains(a));
}

TEST(DynamicHeapAllocator, ThresholdSeparatesSmallAndLargeRequestsIntoTheirOwnPools)
{
    struct Case
    {
        uint32_t threshold;
        int pools;
    };
    // The requests round to 112 and 2016 bytes. A threshold of 0 sends both to the second list and
    // 4096 sends both to the first, while 1024 falls between them, so each list starts a pool.
    const Case cases[] = {{0, 1}, {1024, 2}, {4096, 1}};
    for (const Case& c : cases)
    {
        DynamicHeapAllocator heap(kMiB, c.threshold, true, nullptr, "test");
        void* small = heap.Allocate(100, 16);
        void* large = heap.Allocate(2000, 16);
        EXPECT_EQ(c.pools, heap.GetPoolCount()) << c.threshold;
        heap.Deallocate(small);
        heap.Deallocate(large);
        EXPECT_EQ(0, heap.GetPoolCount());
    }
}

TEST(DynamicHeapAllocator, RequestAboveAQuarterPoolTriesOnlyTheFirstPoolThenGoesLarge)
{
    DynamicHeapAllocator heap(kMiB, 0, true, nullptr, "test");
    // No pool yet and too large to start one: a system block of its own.
    void* first = heap.Allocate(300000, 16);
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(1, heap.GetLargeAllocationCount());

    // Below the quarter of 262144 bytes, so this may start a pool. It takes 200704 bytes after
    // rounding.
    void* starter = heap.Allocate(200000, 16);
    EXPECT_EQ(1, heap.GetPoolCount());
    std::vector<void*> inPool;
    for (int i = 0; i < 2; ++i)
        inPool.push_back(heap.Allocate(300000, 16));
    EXPECT_EQ(1, heap.GetLargeAllocationCount());
    // The pool now holds 200704 + 2 * 303104 = 806912 bytes. At most 241664 are left, too few for
    // another 303104.
    void* overflowing = heap.Allocate(300000, 16);
    EXPECT_EQ(1, heap.GetPoolCount());
    EXPECT_EQ(2, heap.GetLargeAllocationCount());

    // Below a quarter of the pool a new pool is created instead.
    void* fits = heap.Allocate(200000, 16);
    EXPECT_EQ(1, heap.GetPoolCount());
    // The previous block took 200704 bytes of what was left, so the first pool fails and a second
    // is made.
    void* secondPool = heap.Allocate(200000, 16);
    EXPECT_EQ(2, heap.GetPoolCount());
    EXPECT_EQ(2, heap.GetLargeAllocationCount());
    // Two pools plus the blocks first and overflowing, which count as 300000 bytes each without
    // their header room.
    EXPECT_EQ(size_t(2 * kMiB + 600000), heap.GetReservedMemorySize());

    for (void* p : {first, starter, inPool[0], inPool[1], overflowing, fits, secondPool})
        heap.Deallocate(p);
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(0, heap.GetLargeAllocationCount());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetBookkeepingMemorySize());
}

TEST(DynamicHeapAllocator, LaterPoolThatServesARequestMovesToTheFront)
{
    DynamicHeapAllocator heap(65536, 0, true, nullptr, "test");
    // Three pools of seven 8,000-byte blocks each, the newest (third) at the front.
    std::vector<void*> pools[3];
    // A request of 8000 rounds to 8064 bytes. Eight would take 64512 of 65536 and leave too little
    // for TLSF's own control data, so a pool holds seven and the next group starts another.
    for (std::vector<void*>& blocks : pools)
    {
        int before = heap.GetPoolCount();
        for (int i = 0; i < 7; ++i)
            blocks.push_back(heap.Allocate(8000, 16));
        EXPECT_EQ(before + 1, heap.GetPoolCount());
    }
    // Compares addresses without reading through them, so the freed front block can still mark
    // where the pool begins.
    auto inFirstPool = [&](const void* p) {
        return Address(p) >= Address(pools[0].front()) - 4096 && Address(p) < Address(pools[0].back()) + 8192;
    };
    // A hole in the first pool takes a request the front pools cannot: that pool moves up front.
    heap.Deallocate(pools[0][0]);
    heap.Deallocate(pools[0][1]);
    void* refill = heap.Allocate(8000, 16);
    EXPECT_TRUE(inFirstPool(refill));
    EXPECT_EQ(3, heap.GetPoolCount());
    // A small request that every pool could serve now comes from it.
    void* small = heap.Allocate(1000, 16);
    EXPECT_TRUE(inFirstPool(small));

    heap.Deallocate(refill);
    heap.Deallocate(small);
    for (int pool = 0; pool < 3; ++pool)
    {
        // The first two blocks of pool 0 were freed earlier, so its loop starts at the third.
        for (size_t i = pool == 0 ? 2 : 0; i < pools[pool].size(); ++i)
            heap.Deallocate(pools[pool][i]);
    }
    EXPECT_EQ(0, heap.GetPoolCount());
}

TEST(DynamicHeapAllocator, LargeAllocationCarriesTheSystemHeader)
{
    const int alignments[] = {4, 8, 16, 64, 256, 4096};
    for (int alignment : alignments)
    {
        DynamicHeapAllocator heap(65536, 0, true, nullptr, "test");
        // More than the whole 65536-byte pool, so the request goes to the large path at each
        // alignment.
        const size_t size = 100000;
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(size, alignment));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, Address(p) % alignment);
        // Bit 0 is the gap flag: the word is 200000 without a gap and 200001 with one.
        uint32_t sizeWord = reinterpret_cast<uint32_t*>(p)[-1];
        EXPECT_EQ(size, sizeWord >> 1);
        if (sizeWord & 1)
        {
            uint32_t gap = reinterpret_cast<uint32_t*>(p)[-2];
            EXPECT_GE(gap, 4u);
            EXPECT_LT(gap, uint32_t(alignment));
            unsigned char* raw = p - 4 - gap;
            // The last 4 bytes of the gap hold its length instead of the filler, so the check
            // stops before them.
            for (uint32_t i = 0; i + 4 < gap; ++i)
                EXPECT_EQ(0xAA, raw[i]) << alignment;
        }
        EXPECT_EQ(size, heap.GetPtrSize(p));
        EXPECT_EQ(size, heap.GetAllocatedMemorySize());
        EXPECT_EQ(size, heap.GetReservedMemorySize());
        // The room added for the header and the alignment, for example 16 + 3 = 19 bytes at
        // alignment 16.
        EXPECT_EQ(size_t(alignment < 4 ? 4 : alignment) + 3, heap.GetBookkeepingMemorySize());
        EXPECT_TRUE(heap.Contains(p));
        // A large block is known by its exact pointer, so an address inside it is not recognised,
        // as it would be in a pool.
        EXPECT_FALSE(heap.Contains(p + 16));
        EXPECT_TRUE(heap.TryDeallocate(p));
        EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
        EXPECT_EQ(0u, heap.GetReservedMemorySize());
        EXPECT_EQ(0u, heap.GetBookkeepingMemorySize());
        EXPECT_FALSE(heap.Contains(p));
    }
}

TEST(DynamicHeapAllocator, UnknownPointerIsNotFreed)
{
    DynamicHeapAllocator heap(65536, 0, true, nullptr, "test");
    void* p = heap.Allocate(100, 16);
    int outside = 0;
    EXPECT_FALSE(heap.TryDeallocate(&outside));
    // Null counts as handled and leaves the counters alone, so one allocation remains.
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
    EXPECT_EQ(1u, heap.GetNumberOfAllocations());
    heap.Deallocate(p);
}

TEST(DynamicHeapAllocator, RefusedPoolIsRetriedAtHalfTheSize)
{
    SystemAllocateOverride refuse(RefuseLargeRequests);
    // The full 1048576 bytes are refused and 524288 are granted. The pool record goes through the
    // same function but is far below the limit.
    s_RefuseFrom = 600000;
    DynamicHeapAllocator heap(kMiB, 0, true, nullptr, "test");
    void* p = heap.Allocate(1000, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, heap.GetPoolCount());
    EXPECT_EQ(size_t(kMiB / 2), heap.GetReservedMemorySize());
    heap.Deallocate(p);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}

TEST(DynamicHeapAllocator, PoolsAreNotHalvedBelowTwiceTheRequest)
{
    SystemAllocateOverride refuse(RefuseLargeRequests);
    // The fallback asks for 200000 + 16 + 3 = 200019 bytes, which is under this limit and so is
    // granted.
    s_RefuseFrom = 300000;
    DynamicHeapAllocator heap(kMiB, 0, true, nullptr, "test");
    // 1 MiB and 512 KiB are refused; 256 KiB would be below twice the request.
    void* p = heap.Allocate(200000, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(1, heap.GetLargeAllocationCount());
    heap.Deallocate(p);
}

TEST(DynamicHeapAllocator, LargeAllocationProbesFourTimesThenReportsOutOfMemory)
{
    SystemAllocateOverride refuse(RefuseLargeRequests);
    // Refuses every request of one byte or more. The 2000000 bytes below exceed the pool size, so
    // no pool is attempted and the messages come from the large path alone.
    s_RefuseFrom = 1;
    DynamicHeapAllocator heap(65536, 0, true, nullptr, "test");
    LogTestCapture capture;
    EXPECT_EQ(nullptr, heap.Allocate(2000000, 16));
    std::vector<std::string> expected;
    for (int attempt = 1; attempt <= 4; ++attempt)
        expected.push_back("DynamicHeapAllocator allocation probe " + std::to_string(attempt) +
            " failed - Could not get memory for large allocation 2000000.\n");
    // The fifth failure prints this line in place of another probe line.
    expected.push_back("DynamicHeapAllocator out of memory - Could not get memory for large allocation 2000000!\n");
    ASSERT_EQ(expected.size(), capture.printed.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], capture.printed[i].text);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
}

TEST(DynamicHeapAllocator, SizesThatDoNotFitInThirtyOneBitsFailWithTheOverflowReport)
{
    // The last size fits in 31 bits and is a multiple of 16, but its class step is 2^25, and
    // rounding up to that passes the limit. Reallocate lets it through its own alignment check,
    // and the nested Allocate then makes the report, so there is still one for each call.
    const size_t sizes[] = {0x80000000u, 0x80000001u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0x7FFFFFF0u};
    DynamicHeapAllocator heap(kMiB, 0, true, nullptr, "test");
    void* existing = heap.Allocate(100, 16);
    for (size_t size : sizes)
    {
        LogTestCapture capture;
        EXPECT_EQ(nullptr, heap.Allocate(size, 16)) << size;
        EXPECT_EQ(nullptr, heap.Reallocate(existing, size, 16)) << size;
        ASSERT_EQ(2u, capture.listened.size()) << size;
        for (const CapturedListenerCall& call : capture.listened)
        {
            EXPECT_EQ("Size overflow in allocator.\n", call.text);
            EXPECT_EQ(0x11u, call.mode);
        }
    }
    EXPECT_EQ(1u, heap.GetNumberOfAllocations());
    // A failed Reallocate must leave the old block in place.
    EXPECT_TRUE(heap.Contains(existing));
    EXPECT_EQ(0, heap.GetLargeAllocationCount());
    heap.Deallocate(existing);
}

TEST(DynamicHeapAllocator, ReallocateShrinkingAPoolBlockKeepsThePointer)
{
    DynamicHeapAllocator heap(kMiB, 0, true, nullptr, "test");
    char* p = static_cast<char*>(heap.Allocate(4000, 16));
    memset(p, 1, 4000);
    void* q = heap.Reallocate(p, 1000, 16);
    EXPECT_EQ(p, q);
    EXPECT_EQ(1008u, heap.GetPtrSize(q));
    EXPECT_EQ(1008u, heap.GetAllocatedMemorySize());
    // The original block alone accounts for this much; the peak does not fall when the block
    // shrinks.
    EXPECT_GE(heap.GetPeakAllocatedMemorySize(), 4000u);
    heap.Deallocate(q);
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
}

TEST(DynamicHeapAllocator, ReallocateOfALargeAllocationAlwaysCopies)
{
    // The first two exceed the pool size, and 50000 is above a quarter pool with no pool to try,
    // so all three become large blocks again; 100 starts a pool. The unchanged size is copied as
    // well, because a large block has no path that resizes it in place.
    const size_t newSizes[] = {200000, 100000, 50000, 100};
    for (size_t newSize : newSizes)
    {
        DynamicHeapAllocator heap(65536, 0, true, nullptr, "test");
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(100000, 16));
        for (size_t i = 0; i < 100000; ++i)
            p[i] = static_cast<unsigned char>(i * 7);
        unsigned char* q = static_cast<unsigned char*>(heap.Reallocate(p, newSize, 16));
        ASSERT_NE(nullptr, q);
        // The new block is allocated before the old one is freed, so the two addresses must
        // differ.
        EXPECT_NE(p, q) << newSize;
        size_t kept = newSize < 100000 ? newSize : 100000;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(static_cast<unsigned char>(i * 7), q[i]);
        EXPECT_FALSE(heap.Contains(p));
        EXPECT_EQ(1u, heap.GetNumberOfAllocations());
        heap.Deallocate(q);
        EXPECT_EQ(0u, heap.GetReservedMemorySize());
    }
}

TEST(DynamicHeapAllocator, ReallocateGrowingPastThePoolMovesToALargeAllocation)
{
    DynamicHeapAllocator heap(65536, 0, true, nullptr, "test");
    char* p = static_cast<char*>(heap.Allocate(1000, 16));
    memset(p, 4, 1000);
    char* q = static_cast<char*>(heap.Reallocate(p, 100000, 16));
    ASSERT_NE(nullptr, q);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(4, q[i]);
    EXPECT_EQ(1, heap.GetLargeAllocationCount());
    // Moving its only block out empties the pool, which is then released.
    EXPECT_EQ(0, heap.GetPoolCount());
    // A large block reports the exact request, without class rounding.
    EXPECT_EQ(100000u, heap.GetPtrSize(q));
    heap.Deallocate(q);
}

TEST(DynamicHeapAllocator, ReallocateOfNullAllocatesAndOfSizeZeroFrees)
{
    DynamicHeapAllocator heap(65536, 0, true, nullptr, "test");
    void* p = heap.Reallocate(nullptr, 100, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(heap.Contains(p));
    // Null is the normal result of the freeing path here, not a failure.
    EXPECT_EQ(nullptr, heap.Reallocate(p, 0, 16));
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0, heap.GetPoolCount());
}

TEST(DynamicHeapAllocator, BucketAllocatorServesSmallBlocksAlignedToSixteenAtMost)
{
    BucketAllocator bucket("test bucket", 16, 8, 4194304, 1);
    DynamicHeapAllocator heap(kMiB, 0, true, &bucket, "test");
    struct Case
    {
        size_t size;
        int alignment;
        bool fromBucket;
    };
    // The bucket serves 128 bytes but not 129. The last case has a size it would take, but an
    // alignment above 16 means it is not asked.
    const Case cases[] = {{64, 16, true}, {1, 4, true}, {128, 16, true}, {129, 16, false}, {64, 32, false}};
    for (const Case& c : cases)
    {
        void* p = heap.Allocate(c.size, c.alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.fromBucket, bucket.Contains(p)) << c.size << " " << c.alignment;
        EXPECT_TRUE(heap.Contains(p));
        EXPECT_GE(heap.GetPtrSize(p), c.size);
        EXPECT_TRUE(heap.TryDeallocate(p));
    }
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, bucket.GetAllocatedMemorySize());
}

TEST(DynamicHeapAllocator, ReallocateMovesABucketBlockIntoTheHeapWhenItOutgrowsTheBucket)
{
    BucketAllocator bucket("test bucket", 16, 8, 4194304, 1);
    DynamicHeapAllocator heap(kMiB, 0, true, &bucket, "test");
    char* p = static_cast<char*>(heap.Allocate(20, 16));
    ASSERT_TRUE(bucket.Contains(p));
    memset(p, 6, 20);
    EXPECT_EQ(p, heap.Reallocate(p, 30, 16));
    char* q = static_cast<char*>(heap.Reallocate(p, 1000, 16));
    ASSERT_NE(nullptr, q);
    EXPECT_FALSE(bucket.Contains(q));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(6, q[i]);
    EXPECT_EQ(0u, bucket.GetAllocatedMemorySize());
    // A bucket block asked for a stricter alignment is moved too, copying only what fits.
    char* r = static_cast<char*>(heap.Allocate(100, 16));
    ASSERT_TRUE(bucket.Contains(r));
    // Alignment 64 rules the bucket out, so the block has to leave it even though it shrinks.
    char* s = static_cast<char*>(heap.Reallocate(r, 50, 64));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0u, Address(s) % 64);
    heap.Deallocate(q);
    heap.Deallocate(s);
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, bucket.GetAllocatedMemorySize());
}

TEST(DynamicHeapAllocator, CheckIntegrityIsTrue)
{
    // With this threshold the two blocks land in different lists, so the check visits a pool in
    // each.
    DynamicHeapAllocator heap(65536, 1024, true, nullptr, "test");
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(5000, 16);
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(a);
    heap.Deallocate(b);
}

TEST(DynamicHeapAllocator, DestructorReleasesWhatIsStillAllocated)
{
    DynamicHeapAllocator* heap = new DynamicHeapAllocator(65536, 0, true, nullptr, "test");
    heap->Allocate(100, 16);
    // Larger than a pool, so the destructor finds a system block as well as a pool to give back.
    heap->Allocate(200000, 16);
    EXPECT_EQ(1, heap->GetPoolCount());
    EXPECT_EQ(1, heap->GetLargeAllocationCount());
    delete heap;
}

TEST(DynamicHeapAllocator, ThreadSafeHeapSurvivesConcurrentUse)
{
    DynamicHeapAllocator heap(262144, 1024, true, nullptr, "test");
    constexpr int kThreads = 4;
    constexpr int kIterations = 3000;
    std::atomic<int> corrupted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&heap, &corrupted, t] {
            std::mt19937 random(t + 1);
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int i = 0; i < kIterations; ++i)
            {
                if (live.size() < 32 && random() % 2 == 0)
                {
                    // About one request in eight is 70000 bytes or more. That is above the quarter
                    // pool of 65536, so the threads mix front-pool tries and system blocks with
                    // small pool blocks.
                    size_t size = random() % 8 == 0 ? 70000 + random() % 30000 : random() % 3000;
                    unsigned char* p = static_cast<unsigned char*>(heap.Allocate(size, 16));
                    if (p == nullptr)
                        continue;
                    // Each thread writes its own value, so a block shared by mistake shows up as a
                    // wrong byte when it is sampled before the free.
                    memset(p, t + 1, size);
                    live.push_back({p, size});
                }
                else if (!live.empty())
                {
                    size_t index = random() % live.size();
                    auto [p, size] = live[index];
                    for (size_t b = 0; b < size; b += 97)
                        corrupted += p[b] != t + 1;
                    heap.Deallocate(p);
                    live.erase(live.begin() + index);
                }
            }
            for (auto& entry : live)
                heap.Deallocate(entry.first);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, corrupted.load());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}

TEST(DynamicHeapAllocator, MainThreadHeapAnswersOwnershipQueriesFromOtherThreadsWhileItChanges)
{
    ASSERT_TRUE(CurrentThreadIsMainThread());
    DynamicHeapAllocator heap(65536, 0, false, nullptr, "test");
    // Stays allocated during the whole loop, which keeps its pool alive and the reader's expected
    // answers constant.
    void* fixed = heap.Allocate(64, 16);
    int outside = 0;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load())
        {
            wrong += !heap.Contains(fixed);
            // An address that belongs to nothing makes the query walk the pool lists and the large
            // list to their ends.
            wrong += heap.Contains(&outside);
            wrong += heap.GetPtrSize(fixed) != 64;
        }
    });
    // Pools come and go on the main thread while the reader walks the lists.
    for (int i = 0; i < 2000; ++i)
    {
        // At 30000 bytes a request is above the quarter pool of 16384, so it goes to the front
        // pool if it fits and otherwise to a system block, which changes the large list under the
        // reader.
        void* a = heap.Allocate(30000, 16);
        void* b = heap.Allocate(30000, 16);
        heap.Deallocate(a);
        heap.Deallocate(b);
    }
    // Has to come before the join, since the reader loops until it sees this.
    done = true;
    reader.join();
    EXPECT_EQ(0, wrong.load());
    heap.Deallocate(fixed);
    EXPECT_EQ(0, heap.GetPoolCount());
}

TEST(DynamicHeapAllocator, RandomWorkloadWithReallocationKeepsBlocksIntact)
{
    DynamicHeapAllocator heap(131072, 1024, false, nullptr, "test");
    std::mt19937 random(5);
    struct Live
    {
        unsigned char* pointer;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step)
    {
        // Values 0 to 4 allocate, 5 to 7 free, and 8 and 9 reallocate; an empty list forces an
        // allocation.
        unsigned choice = random() % 10;
        if (live.empty() || choice < 5)
        {
            // About one size in ten lies between 20000 and 119999, on both sides of the 32768-byte
            // quarter pool. Alignments run from 4 to 128.
            size_t size = random() % 10 == 0 ? 20000 + random() % 100000 : random() % 2000;
            int alignment = 4 << (random() % 6);
            unsigned char* p = static_cast<unsigned char*>(heap.Allocate(size, alignment));
            ASSERT_NE(nullptr, p);
            ASSERT_EQ(0u, Address(p) % alignment);
            ASSERT_GE(heap.GetPtrSize(p), size);
            unsigned char fill = static_cast<unsigned char>(step);
            memset(p, fill, size);
            live.push_back({p, size, fill});
            continue;
        }
        size_t index = random() % live.size();
        Live entry = live[index];
        for (size_t i = 0; i < entry.size; i += 13)
            ASSERT_EQ(entry.fill, entry.pointer[i]) << "overwritten at step " << step;
        if (choice >= 8)
        {
            // Starts at 1, because size 0 would free the block and return null. The upper end of
            // 150000 exceeds a whole pool, so blocks move between pools and the system in both
            // directions.
            size_t size = 1 + random() % (random() % 8 == 0 ? 150000 : 3000);
            unsigned char* q = static_cast<unsigned char*>(heap.Reallocate(entry.pointer, size, 16));
            ASSERT_NE(nullptr, q);
            size_t kept = size < entry.size ? size : entry.size;
            for (size_t i = 0; i < kept; ++i)
                ASSERT_EQ(entry.fill, q[i]);
            // Growth adds bytes with no set value, so the whole block is filled again before later
            // steps check it at its new size.
            memset(q, entry.fill, size);
            live[index] = {q, size, entry.fill};
            continue;
        }
        heap.Deallocate(entry.pointer);
        live.erase(live.begin() + index);
    }
    for (const Live& entry : live)
        heap.Deallocate(entry.pointer);
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    // Reaches zero only if each large block takes back the same extra bytes it added.
    EXPECT_EQ(0u, heap.GetBookkeepingMemorySize());
    EXPECT_EQ(0, heap.GetPoolCount());
}
