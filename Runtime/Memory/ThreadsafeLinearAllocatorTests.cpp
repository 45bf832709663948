// Tests of the thread-safe linear allocator: block and overflow paths, block reuse, all blocks busy,
// invalid pointers, the frame-age and cleanup warnings, reallocation, statistics, wrap, threads.
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kMiB = 1048576;

// The captured text ends with a newline that the allocator's own message strings do not have.
const char* const kFourFramesWarning = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak\n";
const char* const kRemainingWarning = "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance\n";
const char* const kInvalidPointer = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!\n";

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

bool InAnyBlock(const ThreadsafeLinearAllocator& allocator, const void* p)
{
    // With no overflow allocation live, Contains answers for the blocks alone.
    return allocator.GetOverflowCount() == 0 && allocator.Contains(p);
}
} // namespace

TEST(ThreadsafeLinearAllocator, ConstructionCreatesTheFirstBlock)
{
    ThreadsafeLinearAllocator allocator(kMiB, 64, "test");
    // The constructor selects a block itself, so one exists and is current before the first
    // request.
    EXPECT_EQ(1, allocator.GetBlockCount());
    EXPECT_EQ(0, allocator.GetCurrentBlockIndex());
    EXPECT_EQ(size_t(kMiB), allocator.GetReservedMemorySize());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(ThreadsafeLinearAllocator, MaximumBlockCountIsLimitedToWhatTheHeaderCanName)
{
    ThreadsafeLinearAllocator allocator(4096, 1000, "test");
    // Indices 0 to 255 fill the eight bits that the location word has for them; block 256 would
    // run into the overflow flag.
    EXPECT_EQ(256u, allocator.GetMaxBlockCount());
}

TEST(ThreadsafeLinearAllocator, RequestThatNeedsAWholeBlockGoesToTheOverflowLabel)
{
    struct Case
    {
        size_t size;
        bool overflow;
    };
    // At alignment 16 a request needs its size plus 27 bytes. The first case needs exactly 1048576
    // and overflows, the second needs 1048575 and is the largest that still goes into a block.
    const Case cases[] = {{kMiB - 16 - 11, true}, {kMiB - 16 - 12, false}, {kMiB, true}, {100, false}};
    for (const Case& c : cases)
    {
        // A new allocator for each case keeps the counts of block 0 and of the overflow path
        // starting from zero.
        ThreadsafeLinearAllocator allocator(kMiB, 64, "test");
        void* p = allocator.Allocate(c.size, 16);
        ASSERT_NE(nullptr, p) << c.size;
        EXPECT_EQ(0u, Address(p) % 16);
        EXPECT_EQ(c.overflow ? 1 : 0, allocator.GetOverflowCount()) << c.size;
        EXPECT_EQ(c.overflow ? 0 : 1, allocator.GetBlockLiveCount(0)) << c.size;
        EXPECT_EQ(c.size, allocator.GetPtrSize(p));
        // For an overflow pointer Contains would pass the question on to the kMemTempOverflow
        // allocator, which is not under test here.
        if (!c.overflow)
        {
            EXPECT_TRUE(allocator.Contains(p));
        }
        // Writing the full requested size touches the last byte too, where a claim that was too
        // small would show.
        memset(p, 1, c.size);
        allocator.Deallocate(p);
        EXPECT_EQ(0, allocator.GetOverflowCount());
        EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
    }
}

TEST(ThreadsafeLinearAllocator, AllocationsAreAlignedAndBumpedThroughTheBlock)
{
    const int alignments[] = {4, 8, 16, 32, 64, 256};
    // The six requests need 39, 43, 51, 67, 99 and 291 bytes, 590 together, so one block of 65536
    // serves them without a switch.
    ThreadsafeLinearAllocator allocator(65536, 4, "test");
    std::vector<void*> blocks;
    for (int alignment : alignments)
    {
        char* p = static_cast<char*>(allocator.Allocate(24, alignment));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, Address(p) % alignment) << alignment;
        EXPECT_TRUE(InAnyBlock(allocator, p));
        if (!blocks.empty())
        {
            // The comparison is strict because at least the 12-byte header of the next allocation
            // lies between the end of one and the start of the other.
            EXPECT_GT(Address(p), Address(blocks.back()) + 24);
        }
        blocks.push_back(p);
    }
    EXPECT_EQ(int(blocks.size()), allocator.GetBlockLiveCount(0));
    for (void* p : blocks)
        allocator.Deallocate(p);
}

TEST(ThreadsafeLinearAllocator, FullBlockIsRetiredAndAnIdleOneIsPreferredOverANewOne)
{
    ThreadsafeLinearAllocator allocator(4096, 4, "test");
    std::vector<void*> first;
    // Each request needs 500 + 16 + 11 = 527 bytes, so seven fit into 4096. The eighth is refused
    // at 3689 used bytes and makes block 1 current, which ends the loop.
    while (allocator.GetCurrentBlockIndex() == 0)
        first.push_back(allocator.Allocate(500, 16));
    // The allocation that did not fit went to a new block.
    void* inSecond = first.back();
    first.pop_back();
    EXPECT_EQ(2, allocator.GetBlockCount());
    EXPECT_EQ(1, allocator.GetCurrentBlockIndex());
    EXPECT_EQ(int(first.size()), allocator.GetBlockLiveCount(0));
    for (void* p : first)
        allocator.Deallocate(p);
    // Emptying block 0 does not make it current: Deallocate switches blocks only while the current
    // index is -1.
    EXPECT_EQ(1, allocator.GetCurrentBlockIndex());

    std::vector<void*> second{inSecond};
    // Block 1 already holds one allocation, so six more fit and the next one forces a switch.
    while (allocator.GetCurrentBlockIndex() == 1)
        second.push_back(allocator.Allocate(500, 16));
    EXPECT_EQ(0, allocator.GetCurrentBlockIndex());
    // Four blocks are allowed, so a third could have been created; the count of two shows that the
    // idle block 0 was taken first.
    EXPECT_EQ(2, allocator.GetBlockCount());
    // Block 0 starts from its beginning again.
    EXPECT_EQ(first.front(), second.back());
    for (void* p : second)
        allocator.Deallocate(p);
}

TEST(ThreadsafeLinearAllocator, WithEveryBlockBusyAllocationsOverflowUntilABlockEmpties)
{
    // Each request below needs 1027 bytes, so a block holds three. Six allocations fill both
    // blocks and the seventh is the first to overflow.
    ThreadsafeLinearAllocator allocator(4096, 2, "test");
    std::vector<void*> inBlocks;
    for (;;)
    {
        void* p = allocator.Allocate(1000, 16);
        if (allocator.GetOverflowCount() > 0)
        {
            // The probing allocation is freed at once, so the overflow count is back at 0 before
            // the checks that follow.
            allocator.Deallocate(p);
            break;
        }
        inBlocks.push_back(p);
    }
    // The failed switch left no current block, and freeing an overflow allocation does not change
    // that.
    EXPECT_EQ(-1, allocator.GetCurrentBlockIndex());
    EXPECT_EQ(2, allocator.GetBlockCount());
    void* overflowed = allocator.Allocate(100, 16);
    EXPECT_EQ(1, allocator.GetOverflowCount());
    EXPECT_TRUE(allocator.Contains(overflowed));

    // Emptying block 1 brings it back as the current block.
    for (void* p : inBlocks)
    {
        // The header words lie at p[-3] to p[-1], with the location in the middle at p[-2]. Its
        // low eight bits are the block index, which the remainder by 256 extracts.
        if (reinterpret_cast<const uint32_t*>(p)[-2] % 256 == 1)
            allocator.Deallocate(p);
    }
    // The third of these frees takes the live count to 0 while the index is -1, which is the one
    // case where Deallocate itself selects a block.
    EXPECT_EQ(1, allocator.GetCurrentBlockIndex());
    void* again = allocator.Allocate(100, 16);
    EXPECT_EQ(1, allocator.GetBlockLiveCount(1));
    // The earlier overflow allocation stays where it is when a block returns, so it is still the
    // one counted.
    EXPECT_EQ(1, allocator.GetOverflowCount());
    allocator.Deallocate(again);
    allocator.Deallocate(overflowed);
    for (void* p : inBlocks)
    {
        // Pointers into block 1 were freed above and must be skipped; their location words still
        // name block 1, since the block's memory remains allocated.
        if (reinterpret_cast<const uint32_t*>(p)[-2] % 256 == 0)
            allocator.Deallocate(p);
    }
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
    EXPECT_EQ(0, allocator.GetOverflowCount());
}

TEST(ThreadsafeLinearAllocator, FreeingTwiceReportsTheInvalidPointer)
{
    ThreadsafeLinearAllocator allocator(65536, 4, "test");
    void* p = allocator.Allocate(100, 16);
    // The second allocation keeps the live counts at 1, so a repeated free that was wrongly
    // counted would show as 0 instead of being hidden.
    void* q = allocator.Allocate(100, 16);
    allocator.Deallocate(p);
    // The capture starts after the valid free, so the single entry expected below can only come
    // from the repeated one.
    LogTestCapture capture;
    allocator.Deallocate(p);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(kInvalidPointer, capture.listened[0].text);
    EXPECT_EQ(1u, capture.listened[0].mode);
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0));
    EXPECT_EQ(1, allocator.GetFrameSlotLiveCount(0));
    allocator.Deallocate(q);
}

TEST(ThreadsafeLinearAllocator, PointerWithoutTheLiveMarkIsReportedAndIgnored)
{
    ThreadsafeLinearAllocator allocator(65536, 4, "test");
    // Laid out like a header of size, location and check word, followed by the place the pointer
    // refers to. Without its top four bits the check word is 0x02345678, which is not the live
    // mark.
    uint32_t fake[4] = {16, 0, 0x12345678, 0};
    LogTestCapture capture;
    allocator.Deallocate(&fake[3]);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(kInvalidPointer, capture.listened[0].text);
    // Deallocate returns before the exchange, so a word it does not recognize is left as it was.
    EXPECT_EQ(0x12345678u, fake[2]);
}

TEST(ThreadsafeLinearAllocator, AllocationKeptForFourFramesIsReportedOnTheFourth)
{
    ThreadsafeLinearAllocator allocator(65536, 4, "test");
    // Counted in slot 0. Three calls of FrameMaintenance move on to slots 1, 2 and 3; the fourth
    // comes back to slot 0 and finds the count still at 1.
    void* old = allocator.Allocate(100, 16);
    LogTestCapture capture;
    for (int frame = 1; frame <= 3; ++frame)
    {
        allocator.FrameMaintenance(false);
        // Fresh allocations each frame are freed in time and never reported.
        allocator.Deallocate(allocator.Allocate(50, 16));
        EXPECT_TRUE(capture.listened.empty()) << frame;
    }
    allocator.FrameMaintenance(false);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(kFourFramesWarning, capture.listened[0].text);
    EXPECT_EQ(0x200u, capture.listened[0].mode);
    EXPECT_EQ(0, allocator.GetFrameSlot());
    EXPECT_EQ(0, allocator.GetFrameSlotLiveCount(0));
    // Reported once: the slot counter starts over.
    for (int frame = 0; frame < 4; ++frame)
        allocator.FrameMaintenance(false);
    // The second round passes slot 0 again, but its count was taken to zero by the first report
    // although the allocation is still live.
    EXPECT_EQ(1u, capture.listened.size());
    // The pointer remains valid after the warning, which only reports and frees nothing.
    allocator.Deallocate(old);
}

TEST(ThreadsafeLinearAllocator, AllocationsFreedOnAnotherThreadAreCountedOnceAcrossThreads)
{
    // Threads count in different copies of the frame counters; a slot's count is their sum.
    struct Case
    {
        bool freeOnMainThread;
        size_t warnings;
    };
    const Case cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases)
    {
        ThreadsafeLinearAllocator allocator(65536, 4, "test");
        // More threads than the eight counter copies, so that some threads share a copy while
        // others use different ones.
        constexpr int kThreads = 12;
        // Sized in advance: each thread writes only its own element, so the vector is not resized
        // while they run and needs no lock.
        std::vector<void*> made(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { made[static_cast<size_t>(i)] = allocator.Allocate(40, 16); });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(kThreads, allocator.GetFrameSlotLiveCount(0));
        EXPECT_EQ(kThreads, allocator.GetBlockLiveCount(0));
        if (c.freeOnMainThread)
        {
            for (void* p : made)
                allocator.Deallocate(p);
            // The frees of this thread all land in one copy, which goes down by 12 while the
            // allocations were spread over several; only the sum returns to zero.
            EXPECT_EQ(0, allocator.GetFrameSlotLiveCount(0));
            EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
        }
        LogTestCapture capture;
        for (int frame = 0; frame < 4; ++frame)
            allocator.FrameMaintenance(false);
        // Twelve allocations left in the slot give one warning, because the report is made per
        // slot and not per allocation.
        ASSERT_EQ(c.warnings, capture.listened.size());
        if (c.warnings != 0)
            EXPECT_EQ(kFourFramesWarning, capture.listened[0].text);
        EXPECT_EQ(0, allocator.GetFrameSlotLiveCount(0));
        if (!c.freeOnMainThread)
        {
            for (void* p : made)
                allocator.Deallocate(p);
            // The headers still name slot 0, whose counters were zeroed by the fourth call, so the
            // late frees take the sum from 0 to -12. The live counts of the blocks are separate
            // and end at 0.
            EXPECT_EQ(-kThreads, allocator.GetFrameSlotLiveCount(0));
            EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
        }
    }
}

TEST(ThreadsafeLinearAllocator, CleanupReportsAllocationsStillLive)
{
    struct Case
    {
        bool keepOne;
        size_t reports;
    };
    const Case cases[] = {{true, 1}, {false, 0}};
    for (const Case& c : cases)
    {
        ThreadsafeLinearAllocator allocator(65536, 4, "test");
        void* p = allocator.Allocate(100, 16);
        if (!c.keepOne)
            allocator.Deallocate(p);
        LogTestCapture capture;
        // This call advances to slot 1, which was never used, so the four-frame warning stays
        // silent and any entry comes from the cleanup check.
        allocator.FrameMaintenance(true);
        ASSERT_EQ(c.reports, capture.listened.size());
        if (c.reports != 0)
        {
            EXPECT_EQ(kRemainingWarning, capture.listened[0].text);
            EXPECT_EQ(0x200u, capture.listened[0].mode);
            allocator.Deallocate(p);
        }
    }
}

TEST(ThreadsafeLinearAllocator, ReallocateKeepsTheBlockWhenItIsLargeEnoughAndAligned)
{
    ThreadsafeLinearAllocator allocator(65536, 4, "test");
    char* p = static_cast<char*>(allocator.Allocate(200, 16));
    for (int i = 0; i < 200; ++i)
        p[i] = char(i);
    // The stored size stays at 200 after this shrink, which is why the next call can go back to
    // 200 bytes without moving.
    EXPECT_EQ(p, allocator.Reallocate(p, 100, 16));
    EXPECT_EQ(p, allocator.Reallocate(p, 200, 16));
    char* grown = static_cast<char*>(allocator.Reallocate(p, 400, 16));
    ASSERT_NE(p, grown);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(char(i), grown[i]);
    EXPECT_EQ(400u, allocator.GetPtrSize(grown));
    // Ten bytes would fit into the old allocation; it is the alignment of 4096 that can force a
    // move here, and then only the smaller size of 10 bytes is copied.
    char* realigned = static_cast<char*>(allocator.Reallocate(grown, 10, 4096));
    EXPECT_EQ(0u, Address(realigned) % 4096);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(char(i), realigned[i]);
    // Each move frees the allocation it copied from, so one live allocation remains after the
    // whole chain.
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0));
    allocator.Deallocate(realigned);
    void* fresh = allocator.Reallocate(nullptr, 32, 16);
    EXPECT_NE(nullptr, fresh);
    allocator.Deallocate(fresh);
}

TEST(ThreadsafeLinearAllocator, StatisticsCountOnlyBlocksWithLiveAllocations)
{
    ThreadsafeLinearAllocator allocator(4096, 4, "test");
    void* a = allocator.Allocate(100, 16);
    // The sum counts claimed bytes, not requested ones: 100 bytes at alignment 16 take 127.
    EXPECT_EQ(100u + 16 + 11, allocator.GetAllocatedMemorySize());
    std::vector<void*> fill;
    // After the first 127 bytes three requests of 1027 fit, up to 3208. The fourth is refused and
    // creates block 1, so only the last element of fill lies there.
    while (allocator.GetBlockCount() < 2)
        fill.push_back(allocator.Allocate(1000, 16));
    EXPECT_EQ(size_t(2 * 4096), allocator.GetReservedMemorySize());
    // The refused claim raised the counter of block 0 to 4235. It must be counted as 4096 at most,
    // next to the 1027 bytes used in block 1.
    EXPECT_LE(allocator.GetAllocatedMemorySize(), size_t(4096 + 1027));
    allocator.Deallocate(a);
    for (size_t i = 0; i + 1 < fill.size(); ++i)
        allocator.Deallocate(fill[i]);
    // Block 0 has no live allocation left and drops out of the sum, even though its used bytes
    // stay raised until it is selected again.
    EXPECT_EQ(1000u + 16 + 11, allocator.GetAllocatedMemorySize());
    allocator.Deallocate(fill.back());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(ThreadsafeLinearAllocator, SizesThatWouldWrapTheRequestFail)
{
    // The last size is the smallest that fails at alignment 16: adding 27 gives exactly 2 to the
    // power of 32, which would wrap to a need of 0.
    const size_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFFFu - 26};
    ThreadsafeLinearAllocator allocator(65536, 4, "test");
    for (size_t size : sizes)
    {
        EXPECT_EQ(nullptr, allocator.Allocate(size, 16)) << size;
        // The refusal comes before any counter is touched, so a failed request leaves nothing to
        // undo.
        EXPECT_EQ(0, allocator.GetOverflowCount());
        EXPECT_EQ(0, allocator.GetFrameSlotLiveCount(0));
    }
}

TEST(ThreadsafeLinearAllocator, ManyThreadsAllocateAndFreeAtOnce)
{
    // Small blocks and few of them, so that block switches, reuse, the state with every block
    // busy and overflow all happen often.
    struct Case
    {
        uint32_t blockSize;
        uint32_t maxBlocks;
    };
    const Case cases[] = {{16384, 6}, {4096, 3}};
    for (const Case& c : cases)
    {
        ThreadsafeLinearAllocator allocator(c.blockSize, c.maxBlocks, "test");
        constexpr int kThreads = 6;
        constexpr int kIterations = 4000;
        std::atomic<int> corrupted{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&, t] {
                std::mt19937 random(t + 3);
                std::vector<std::pair<unsigned char*, size_t>> live;
                // The threads wait for a common start, so that the first ones do not finish much
                // of their work before the last is created.
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < kIterations; ++i)
                {
                    if (live.size() < 24 && random() % 2 == 0)
                    {
                        // About one request in sixteen asks for 20000 bytes, more than a block in
                        // either case, and goes directly to overflow. The others take up to a
                        // tenth of a block.
                        size_t size = random() % 16 == 0 ? 20000 : 1 + random() % (c.blockSize / 10);
                        int alignment = 4 << (random() % 4);
                        unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(size, alignment));
                        if (p == nullptr || Address(p) % alignment != 0)
                        {
                            ++corrupted;
                            continue;
                        }
                        // The fill byte varies with thread and iteration, so two allocations that
                        // overlap are likely to leave differing bytes for the check before the
                        // free.
                        memset(p, static_cast<unsigned char>(t * 31 + i), size);
                        live.push_back({p, size});
                    }
                    else if (!live.empty())
                    {
                        size_t index = random() % live.size();
                        auto [p, size] = live[index];
                        unsigned char fill = p[0];
                        // Sampling every 61st byte against the first keeps the check short while
                        // still reaching through large allocations.
                        for (size_t b = 0; b < size; b += 61)
                            corrupted += p[b] != fill;
                        corrupted += allocator.GetPtrSize(p) != size;
                        allocator.Deallocate(p);
                        live.erase(live.begin() + index);
                    }
                }
                // Each thread frees what it still holds, so the counts checked after the joins
                // must be exactly zero.
                for (auto& entry : live)
                    allocator.Deallocate(entry.first);
            });
        }
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, corrupted.load()) << c.blockSize;
        EXPECT_EQ(0, allocator.GetOverflowCount());
        for (int i = 0; i < allocator.GetBlockCount(); ++i)
            EXPECT_EQ(0, allocator.GetBlockLiveCount(i)) << i;
        // No frame is advanced in this test, so every allocation and free was counted in slot 0.
        EXPECT_EQ(0, allocator.GetFrameSlotLiveCount(0));
        EXPECT_GE(allocator.GetBlockCount(), 2);
    }
}

TEST(ThreadsafeLinearAllocator, FramesAdvanceWhileOtherThreadsAllocate)
{
    ThreadsafeLinearAllocator allocator(65536, 8, "test");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Each allocation is freed right away, but the main thread can advance the slot or zero
        // its counters between the two steps.
        while (!done.load())
            allocator.Deallocate(allocator.Allocate(64, 16));
    });
    LogTestCapture capture;
    for (int frame = 0; frame < 2000; ++frame)
        allocator.FrameMaintenance(false);
    // The worker is stopped and joined before the counters are read, so the sum is not taken while
    // they change.
    done = true;
    worker.join();
    int total = 0;
    for (int slot = 0; slot < ThreadsafeLinearAllocator::kFrameSlotCount; ++slot)
        total += allocator.GetFrameSlotLiveCount(slot);
    // A free that lands after its slot was reset leaves that slot negative; nothing stays live.
    EXPECT_LE(total, 0);
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
}
