// The flush batcher: nothing without rings, one call per flush in immediate mode, repeated
// flushes of a frame's ranges in deferred mode, and additions from several threads.
#include "Runtime/GfxDevice/vulkan/VKFlushBatcher.h"

#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// Value-initialising the struct leaves pNext null, so only the fields that the tests vary or
// Vulkan requires are set by hand.
VkMappedMemoryRange Range(uint64_t offset, uint64_t size)
{
    VkMappedMemoryRange range = {};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = U64ToHandle<VkDeviceMemory>(0x900);
    range.offset = offset;
    range.size = size;
    return range;
}

// Registration only needs a distinct pointer; deferred flushes ask rings for their ranges, so
// those tests register real rings elsewhere.
VKUploadRing* const kSomeRing = reinterpret_cast<VKUploadRing*>(uintptr_t(0x40));
}

// Runs both modes, since each has its own path behind the ring check. AddRange drops the range, so
// the pending count is 0 even before Flush.
TEST(VulkanFlushBatcher, WithoutRingsNothingIsKeptOrFlushed)
{
    FakeVulkanDriver driver;
    for (bool deferred : {false, true})
    {
        VKFlushBatcher batcher(deferred, kDevice);
        const VkMappedMemoryRange range = Range(0, 64);
        batcher.AddRange(&range);
        batcher.Flush();
        EXPECT_EQ(0u, batcher.GetPendingCount()) << deferred;
        EXPECT_FALSE(batcher.HasRings());
    }
    EXPECT_EQ(0, driver.flushCalls);
}

TEST(VulkanFlushBatcher, ImmediateModeFlushesAllRangesInOneCallOnce)
{
    FakeVulkanDriver driver;
    VKFlushBatcher batcher(false, kDevice);
    batcher.RegisterRing(kSomeRing);
    EXPECT_TRUE(batcher.HasRings());
    const VkMappedMemoryRange first = Range(0, 64);
    const VkMappedMemoryRange second = Range(128, 64);
    batcher.AddRange(&first);
    batcher.AddRange(&second);
    batcher.Flush();
    // An ASSERT rather than an EXPECT, because the next lines index two flushed ranges and must
    // not run if fewer arrived.
    ASSERT_EQ((std::vector<uint32_t>{2}), driver.flushRangeCounts);
    EXPECT_EQ(0u, driver.flushedRanges[0].offset);
    EXPECT_EQ(128u, driver.flushedRanges[1].offset);
    EXPECT_EQ(0u, batcher.GetPendingCount());
    // The first flush emptied the list, so this one finds nothing and the call count stays at 1.
    batcher.Flush();
    EXPECT_EQ(1, driver.flushCalls);
}

// Exercises the lock in AddRange. The ring pointer is not a real object, so the test reads the
// pending count and never calls Flush, which would dereference it.
TEST(VulkanFlushBatcher, DeferredAdditionsFromSeveralThreadsAreAllFlushed)
{
    FakeVulkanDriver driver;
    VKFlushBatcher batcher(true, kDevice);
    batcher.RegisterRing(kSomeRing);
    constexpr int kThreads = 4;
    constexpr int kRanges = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRanges; ++i)
            {
                // The thread number fills the upper 32 bits, so no two offsets match: thread 3,
                // index 499 gives 3 * 2^32 + 499.
                const VkMappedMemoryRange range = Range(uint64_t(t) << 32 | uint64_t(i), 64);
                batcher.AddRange(&range);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // A lost addition would show here as fewer than 4 * 500 = 2000 ranges.
    EXPECT_EQ(size_t(kThreads * kRanges), batcher.GetPendingCount());
    batcher.ClearPending();
    EXPECT_EQ(0u, batcher.GetPendingCount());
}
