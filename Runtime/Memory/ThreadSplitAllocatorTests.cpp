// Tests of the thread split allocator: heaps per thread, deferred frees, the bucket in front, moves
// between the heaps, blocks the main heap does not own, statistics, and a multi-thread run.
#include "Runtime/Memory/ThreadSplitAllocator.h"

#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Threads/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
// The heaps of one split label as the memory manager builds them, without the bucket allocator
// unless a test attaches one.
class ThreadSplitAllocatorTest : public testing::Test
{
protected:
    // The expectations rely on the test body running as the main thread, because the allocator
    // picks its heap by that check.
    void SetUp() override { ASSERT_TRUE(CurrentThreadIsMainThread()); }

    // Joins before returning, so the worker's effects are visible to the next line and the locals
    // it captured by reference stay alive. Tests built on this helper are sequential.
    template<typename Function>
    static void OnWorker(Function function)
    {
        std::thread worker(function);
        worker.join();
    }

    // Fresh heaps for each test, so allocation counts start at zero. As fixture members they also
    // outlive the split allocator each test creates on its stack.
    DynamicHeapAllocator m_Main{262144, 0, false, nullptr, "main"};
    DynamicHeapAllocator m_Thread{262144, 0, true, nullptr, "thread"};
};
} // namespace

TEST_F(ThreadSplitAllocatorTest, EachThreadAllocatesFromItsOwnHeap)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    void* onMain = split.Allocate(1000, 16);
    EXPECT_TRUE(m_Main.Contains(onMain));
    void* onWorker = nullptr;
    OnWorker([&] { onWorker = split.Allocate(1000, 16); });
    EXPECT_TRUE(m_Thread.Contains(onWorker));
    EXPECT_TRUE(split.Contains(onMain));
    EXPECT_TRUE(split.Contains(onWorker));
    // The heap reports the size of its block rather than of the request: 1000 bytes come back as
    // 1008, the next multiple of 16.
    EXPECT_EQ(1008u, split.GetPtrSize(onWorker));
    split.Deallocate(onMain);
    // The main thread finds this block in the second heap it tries and frees it there directly.
    split.Deallocate(onWorker);
    EXPECT_EQ(0u, split.GetAllocatedMemorySize());
}

TEST_F(ThreadSplitAllocatorTest, MainHeapBlockFreedOnAWorkerWaitsForTheMainThreadsNextAllocation)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    void* block = split.Allocate(1000, 16);
    bool freed = false;
    OnWorker([&] { freed = split.TryDeallocate(block); });
    EXPECT_TRUE(freed);
    // Queued is not freed: the main heap still owns and counts the block, although TryDeallocate
    // reported success.
    EXPECT_TRUE(m_Main.Contains(block));
    EXPECT_EQ(1u, m_Main.GetNumberOfAllocations());
    EXPECT_EQ(1, split.GetDeferredFreeCount());
    void* next = split.Allocate(100, 16);
    // The drain comes before the new allocation, so the count goes from 1 to 0 and back to 1. A
    // count of 2 would mean the queue was left standing.
    EXPECT_EQ(1u, m_Main.GetNumberOfAllocations());
    EXPECT_EQ(0, split.GetDeferredFreeCount());
    split.Deallocate(next);
    // The allocator's destructor does nothing, so the tests that queue a block end with this call
    // to release the list and its array.
    split.FrameMaintenance(true);
}

TEST_F(ThreadSplitAllocatorTest, FrameMaintenanceFreesTheQueuedBlocks)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    std::vector<void*> blocks;
    // 300 blocks outgrow the first capacity of 128 and the next of 256, so this also covers
    // growing the array to 512 with its contents kept.
    for (int i = 0; i < 300; ++i)
        blocks.push_back(split.Allocate(64 + i, 16));
    OnWorker([&] {
        for (void* p : blocks)
            split.Deallocate(p);
    });
    EXPECT_EQ(300, split.GetDeferredFreeCount());
    EXPECT_EQ(300u, m_Main.GetNumberOfAllocations());
    // The queue's array lives in the other-threads heap.
    EXPECT_EQ(1u, m_Thread.GetNumberOfAllocations());
    split.FrameMaintenance(false);
    EXPECT_EQ(0u, m_Main.GetNumberOfAllocations());
    EXPECT_EQ(0, split.GetDeferredFreeCount());
    // Without cleanup the emptied array stays for the next burst; the call with cleanup below
    // gives it back.
    EXPECT_EQ(1u, m_Thread.GetNumberOfAllocations());
    split.FrameMaintenance(true);
    EXPECT_EQ(0u, m_Thread.GetNumberOfAllocations());
}

TEST_F(ThreadSplitAllocatorTest, FrameMaintenanceOffTheMainThreadLeavesTheQueue)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    void* block = split.Allocate(1000, 16);
    // Both maintenance calls must return at once on a worker. Had either drained the list, the
    // main heap would have been changed from the wrong thread and the count below would be 0.
    OnWorker([&] {
        split.Deallocate(block);
        split.FrameMaintenance(false);
        split.ThreadCleanup();
    });
    EXPECT_EQ(1, split.GetDeferredFreeCount());
    split.FrameMaintenance(true);
    EXPECT_EQ(0u, m_Main.GetNumberOfAllocations());
    // Zero here shows that the queue's array went back to the other-threads heap as well.
    EXPECT_EQ(0u, m_Thread.GetNumberOfAllocations());
}

TEST_F(ThreadSplitAllocatorTest, WorkerBlockFreedOnTheMainThreadIsFreedAtOnce)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    void* block = nullptr;
    OnWorker([&] { block = split.Allocate(1000, 16); });
    // No queue is involved in this direction, so the block is gone from its heap as soon as the
    // call returns.
    EXPECT_TRUE(split.TryDeallocate(block));
    EXPECT_EQ(0u, m_Thread.GetNumberOfAllocations());
    EXPECT_EQ(0, split.GetDeferredFreeCount());
}

TEST_F(ThreadSplitAllocatorTest, WorkerDoesNotQueueABlockTheMainHeapDoesNotOwn)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    DynamicHeapAllocator elsewhere(65536, 0, true, nullptr, "elsewhere");
    void* foreign = elsewhere.Allocate(100, 16);
    bool owned = true;
    // The worker's own heap refuses the block and the main heap does not contain it, so the result
    // is false. Queueing it would later hand the main heap a pointer it never gave out.
    OnWorker([&] { owned = split.TryDeallocate(foreign); });
    EXPECT_FALSE(owned);
    EXPECT_EQ(0, split.GetDeferredFreeCount());
    EXPECT_TRUE(elsewhere.Contains(foreign));
    // The main thread takes a different path, trying both heaps, and must refuse the block as
    // well.
    EXPECT_FALSE(split.TryDeallocate(foreign));
    elsewhere.Deallocate(foreign);
}

TEST_F(ThreadSplitAllocatorTest, BucketAllocatorServesSmallBlocksAlignedToSixteenAtMost)
{
    BucketAllocator bucket("test bucket", 16, 8, 4194304, 1);
    ThreadSplitAllocator split("test", &bucket, &m_Main, &m_Thread);
    void* small = split.Allocate(64, 16);
    // Same size as the block above, but an alignment of 32 fails the limit of 16, so the bucket is
    // not even asked.
    void* aligned = split.Allocate(64, 32);
    EXPECT_TRUE(bucket.Contains(small));
    EXPECT_FALSE(bucket.Contains(aligned));
    EXPECT_TRUE(m_Main.Contains(aligned));
    EXPECT_EQ(64u, split.GetPtrSize(small));
    // Bucket blocks go straight back to the bucket, from any thread.
    OnWorker([&] { EXPECT_TRUE(split.TryDeallocate(small)); });
    EXPECT_EQ(0u, bucket.GetAllocatedMemorySize());
    EXPECT_EQ(0, split.GetDeferredFreeCount());
    split.Deallocate(aligned);
}

TEST_F(ThreadSplitAllocatorTest, ReallocateMovesABucketBlockIntoTheHeap)
{
    BucketAllocator bucket("test bucket", 16, 8, 4194304, 1);
    ThreadSplitAllocator split("test", &bucket, &m_Main, &m_Thread);
    char* p = static_cast<char*>(split.Allocate(100, 16));
    memset(p, 2, 100);
    // The same address is expected, so the bucket block must already have room for 110 bytes.
    EXPECT_EQ(p, split.Reallocate(p, 110, 16));
    // 5000 bytes no longer fit the bucket, so the data moves to the main heap and the bucket block
    // is released.
    char* q = static_cast<char*>(split.Reallocate(p, 5000, 16));
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(m_Main.Contains(q));
    // Just the first 100 bytes were written before the move; the rest of the larger block has no
    // defined content.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(2, q[i]);
    EXPECT_EQ(0u, bucket.GetAllocatedMemorySize());
    split.Deallocate(q);
}

TEST_F(ThreadSplitAllocatorTest, GrowingAWorkersBlockOnTheMainThreadMovesItAndQueuesNothing)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    char* block = nullptr;
    OnWorker([&] {
        block = static_cast<char*>(split.Allocate(1000, 16));
        memset(block, 3, 1000);
    });
    // The block belongs to the other heap, so the main thread allocates from its own, copies, and
    // frees the original directly. Its count below is therefore 0 without any maintenance call.
    char* grown = static_cast<char*>(split.Reallocate(block, 3000, 16));
    ASSERT_NE(nullptr, grown);
    EXPECT_TRUE(m_Main.Contains(grown));
    EXPECT_EQ(0u, m_Thread.GetNumberOfAllocations());
    EXPECT_EQ(0, split.GetDeferredFreeCount());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(3, grown[i]);
    split.Deallocate(grown);
}

TEST_F(ThreadSplitAllocatorTest, GrowingAMainBlockOnAWorkerQueuesTheOldBlock)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    char* block = static_cast<char*>(split.Allocate(1000, 16));
    memset(block, 4, 1000);
    char* grown = nullptr;
    // The mirror case: the new block comes from the other-threads heap, and the old one has to
    // wait in the queue because a worker may not free it.
    OnWorker([&] { grown = static_cast<char*>(split.Reallocate(block, 3000, 16)); });
    ASSERT_NE(nullptr, grown);
    EXPECT_TRUE(m_Thread.Contains(grown));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(4, grown[i]);
    EXPECT_EQ(1, split.GetDeferredFreeCount());
    split.FrameMaintenance(false);
    EXPECT_EQ(0u, m_Main.GetNumberOfAllocations());
    // Frees the grown block from the main thread; the final maintenance call then releases the
    // queue's array, which shares that heap.
    split.Deallocate(grown);
    split.FrameMaintenance(true);
}

TEST_F(ThreadSplitAllocatorTest, ReallocateWithinTheCurrentHeapStaysThere)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    // Covers the special arguments too: a null pointer allocates, and a size of 0 frees the block
    // and returns null.
    void* p = split.Reallocate(nullptr, 4000, 16);
    ASSERT_TRUE(m_Main.Contains(p));
    EXPECT_EQ(p, split.Reallocate(p, 1000, 16));
    EXPECT_EQ(nullptr, split.Reallocate(p, 0, 16));
    EXPECT_EQ(0u, m_Main.GetNumberOfAllocations());
}

TEST_F(ThreadSplitAllocatorTest, StatisticsAndIntegrityCombineBothHeaps)
{
    ThreadSplitAllocator split("test", nullptr, &m_Main, &m_Thread);
    void* a = split.Allocate(100000, 16);
    void* b = nullptr;
    // One block in each heap, so a total that left out either heap would differ from the sums
    // below.
    OnWorker([&] { b = split.Allocate(300000, 16); });
    EXPECT_EQ(m_Main.GetAllocatedMemorySize() + m_Thread.GetAllocatedMemorySize(), split.GetAllocatedMemorySize());
    EXPECT_EQ(m_Main.GetReservedMemorySize() + m_Thread.GetReservedMemorySize(), split.GetReservedMemorySize());
    EXPECT_EQ(m_Main.GetBookkeepingMemorySize() + m_Thread.GetBookkeepingMemorySize(), split.GetBookkeepingMemorySize());
    EXPECT_EQ(2u * (16 + 3), split.GetBookkeepingMemorySize());
    EXPECT_TRUE(split.CheckIntegrity());
    split.Deallocate(a);
    split.Deallocate(b);
}

TEST_F(ThreadSplitAllocatorTest, WorkersAndTheMainThreadFreeEachOthersBlocksConcurrently)
{
    BucketAllocator bucket("test bucket", 16, 8, 4194304, 1);
    ThreadSplitAllocator split("test", &bucket, &m_Main, &m_Thread);
    constexpr int kWorkers = 4;
    constexpr int kHandOvers = 2000;

    // Blocks the main thread allocates are freed by the workers; the main thread keeps allocating
    // (and so draining the queue) at the same time.
    std::vector<std::atomic<void*>> handOver(kWorkers * kHandOvers);
    // Null means not handed over yet, so the cells are cleared before any worker starts to poll
    // them.
    for (auto& cell : handOver)
        cell.store(nullptr);
    std::atomic<int> corrupted{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
    {
        workers.emplace_back([&, w] {
            std::mt19937 random(w + 7);
            for (int i = 0; i < kHandOvers; ++i)
            {
                // Each worker owns a run of 2000 cells, for example 4000 to 5999 for worker 2, so
                // a cell has one writer and one reader and no block is freed twice.
                std::atomic<void*>& cell = handOver[w * kHandOvers + i];
                void* p;
                // The acquire load pairs with the main thread's release store, which makes the
                // filled bytes visible together with the pointer.
                while ((p = cell.load(std::memory_order_acquire)) == nullptr)
                    std::this_thread::yield();
                // The fill byte is the index cut to 8 bits on both sides, so index 300 is written
                // and expected as 44. A mismatch means the block was reused or overwritten while
                // handed over.
                corrupted += static_cast<unsigned char*>(p)[0] != static_cast<unsigned char>(i);
                split.Deallocate(p);
                // Can be 0, so zero-byte allocations are exercised as well; the main thread adds 1
                // to its sizes because the workers read the first byte.
                size_t size = random() % 2000;
                void* own = split.Allocate(size, 16);
                memset(own, w, size);
                split.Deallocate(own);
            }
        });
    }
    std::mt19937 random(99);
    for (int i = 0; i < kHandOvers; ++i)
    {
        for (int w = 0; w < kWorkers; ++w)
        {
            size_t size = 1 + random() % 3000;
            unsigned char* p = static_cast<unsigned char*>(split.Allocate(size, 16));
            memset(p, static_cast<unsigned char>(i), size);
            handOver[w * kHandOvers + i].store(p, std::memory_order_release);
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    // After the joins no worker can queue another block, so this drain is final and the counts
    // below must be zero.
    split.FrameMaintenance(true);
    EXPECT_EQ(0, corrupted.load());
    EXPECT_EQ(0u, m_Main.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_Thread.GetNumberOfAllocations());
    EXPECT_EQ(0u, bucket.GetAllocatedMemorySize());
    EXPECT_EQ(0, split.GetDeferredFreeCount());
}
