// Tests of the profiler block pool: free-stack reuse, size limits and the overflow signal.
#include "Runtime/Profiler/ProfilerBlockPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct OverflowRecorder
{
    std::vector<bool> calls;
    static void Callback(bool over, void* userData) { static_cast<OverflowRecorder*>(userData)->calls.push_back(over); }
};
}

TEST(ProfilerBlockPool, InitMakesTheBlocksAndDerivesTheLimits)
{
    ProfilerBlockPool pool;
    pool.Init(kMemProfiler, 16384, 32);
    EXPECT_EQ(524288u, pool.GetInitialBytes());
    EXPECT_EQ(524288u, pool.GetFreeBytes());
    EXPECT_EQ(524288u, pool.GetTotalBytes());
    EXPECT_EQ(524288u, pool.GetFreeLimit());
    EXPECT_EQ(5242880u, pool.GetOverflowThreshold());
    pool.SetFreeLimit(1048576);
    pool.SetOverflowThreshold(16777216);
    EXPECT_EQ(1048576u, pool.GetFreeLimit());
    EXPECT_EQ(16777216u, pool.GetOverflowThreshold());
}

TEST(ProfilerBlockPool, LimitsNeverFallBelowTheirFloors)
{
    ProfilerBlockPool pool;
    pool.Init(kMemProfiler, 1024, 4);
    pool.SetFreeLimit(100);
    EXPECT_EQ(4096u, pool.GetFreeLimit());
    pool.SetOverflowThreshold(100);
    EXPECT_EQ(4096u, pool.GetOverflowThreshold());
}

TEST(ProfilerBlockPool, ExactlyTheBlockSizeComesFromTheFreeStackOneByteMoreIsANewBlock)
{
    ProfilerBlockPool pool;
    pool.Init(kMemProfiler, 16384, 2);
    ProfilerBlock* reused = pool.Acquire(16384);
    ASSERT_NE(nullptr, reused);
    EXPECT_EQ(16384u, pool.GetFreeBytes());
    EXPECT_EQ(32768u, pool.GetTotalBytes());
    EXPECT_EQ(16384u, reused->GetCapacity());
    EXPECT_EQ(1u, reused->GetReferenceCount());

    ProfilerBlock* larger = pool.Acquire(16385);
    ASSERT_NE(nullptr, larger);
    EXPECT_EQ(16385u, larger->GetCapacity());
    EXPECT_EQ(16384u, pool.GetFreeBytes());
    EXPECT_EQ(32768u + 16385u, pool.GetTotalBytes());
    pool.Release(reused);
    pool.Release(larger);
}

TEST(ProfilerBlockPool, RequestsAboveEightMebibytesAreRefused)
{
    ProfilerBlockPool pool;
    pool.Init(kMemProfiler, 16384, 1);
    EXPECT_EQ(nullptr, pool.Acquire(8388609));
    ProfilerBlock* largest = pool.Acquire(8388608);
    ASSERT_NE(nullptr, largest);
    EXPECT_EQ(8388608u, largest->GetCapacity());
    pool.Release(largest);
}

TEST(ProfilerBlockPool, ReleasedBlocksAreKeptOnlyBelowTheFreeLimit)
{
    ProfilerBlockPool pool;
    pool.Init(kMemProfiler, 1024, 2);
    std::vector<ProfilerBlock*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(pool.Acquire(1024));
    EXPECT_EQ(0u, pool.GetFreeBytes());
    EXPECT_EQ(5120u, pool.GetTotalBytes());
    for (ProfilerBlock* block : blocks)
        pool.Release(block);
    // Two go back on the stack (free bytes reach the limit of 2048), three are freed.
    EXPECT_EQ(2048u, pool.GetFreeBytes());
    EXPECT_EQ(2048u, pool.GetTotalBytes());
}

TEST(ProfilerBlockPool, OverflowFiresOnceWhenCrossingUpAndAgainOnlyAfterFallingBelowTheLowMark)
{
    ProfilerBlockPool pool;
    OverflowRecorder recorder;
    pool.Init(kMemProfiler, 1024, 2);
    pool.SetOverflowCallback(OverflowRecorder::Callback, &recorder);
    // Threshold 20480, low mark (20480 + 2048) / 2 = 11264.
    std::vector<ProfilerBlock*> blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back(pool.Acquire(1024));
    EXPECT_EQ(20480u, pool.GetTotalBytes());
    EXPECT_TRUE(recorder.calls.empty());
    blocks.push_back(pool.Acquire(1024));
    blocks.push_back(pool.Acquire(1024));
    ASSERT_EQ(std::vector<bool>({true}), recorder.calls);

    // Down to 11264 (two releases refill the stack first, then blocks are freed).
    while (pool.GetTotalBytes() > 11264 + 1024)
    {
        pool.Release(blocks.back());
        blocks.pop_back();
    }
    EXPECT_EQ(std::vector<bool>({true}), recorder.calls);
    pool.Release(blocks.back());
    blocks.pop_back();
    EXPECT_EQ(11264u, pool.GetTotalBytes());
    ASSERT_EQ(std::vector<bool>({true, false}), recorder.calls);

    while (pool.GetTotalBytes() <= 20480)
        blocks.push_back(pool.Acquire(2048));
    EXPECT_EQ(std::vector<bool>({true, false, true}), recorder.calls);
    for (ProfilerBlock* block : blocks)
        pool.Release(block);
}

TEST(ProfilerBlockPool, TheManagerValuesSignalAboveSixteenMebibytes)
{
    ProfilerBlockPool pool;
    OverflowRecorder recorder;
    pool.Init(kMemProfiler, 16384, 32);
    pool.SetFreeLimit(1048576);
    pool.SetOverflowThreshold(16777216);
    pool.SetOverflowCallback(OverflowRecorder::Callback, &recorder);
    std::vector<ProfilerBlock*> blocks;
    blocks.push_back(pool.Acquire(8388608 - 524288));
    blocks.push_back(pool.Acquire(8388608));
    EXPECT_EQ(16777216u, pool.GetTotalBytes());
    EXPECT_TRUE(recorder.calls.empty());
    // Larger than the block size, so never from the free stack: the total crosses 16 MiB.
    blocks.push_back(pool.Acquire(16385));
    EXPECT_EQ(std::vector<bool>({true}), recorder.calls);
    for (ProfilerBlock* block : blocks)
        pool.Release(block);
    // The first large block refills the free stack; freeing the second crosses 8.5 MiB downwards.
    EXPECT_EQ(std::vector<bool>({true, false}), recorder.calls);
}
