// GPU progress and resource lifetime against scripted fences: retirement in submission order,
// the blocking wait, lost devices, release ordering and the 64-bit comparisons.
#include "Runtime/GfxDevice/vulkan/VKFence.h"

#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Drives the fence pool and the resource release queue against a fake driver whose fence results
// the tests script. The fence tests repeat Update then AcquireForSubmit, as a submission loop
// would, while the resource tests skip the pool and set the completed value directly. That value
// is static state shared by all the tests, so each one leaves it at 0. The driver is declared
// first in each test, so it outlives the pool or queue that calls it.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

struct FencePoolScope
{
    FencePoolScope() { fenceValue = VKFence::Initialize(kDevice, 3); }
    ~FencePoolScope()
    {
        // Shutdown adds the pool size to the completed value, so the reset has to come second; the
        // other way round the next test would start from 3.
        VKFence::Shutdown(kDevice);
        VKFence::SetCompletedValueForTests(0);
    }
    // The number the next submission will get; the latest one handed out is fenceValue - 1.
    uint64_t fenceValue;
};

// Records its own destruction in a shared log.
class LoggedResource : public VKResource
{
public:
    LoggedResource(VKReleaseQueue* queue, int id, std::vector<int>* log) : VKResource(queue), m_Id(id), m_Log(log) {}
    ~LoggedResource() override { m_Log->push_back(m_Id); }

private:
    int m_Id;
    // Not owned. It must outlive the queue, whose destructor can still destroy resources and
    // append here, so the tests declare the vector before the queue.
    std::vector<int>* m_Log;
};

// The caller gives the resource up through Release, which may destroy it on the spot, so the
// pointer must not be used after that.
LoggedResource* MakeResource(VKReleaseQueue* queue, int id, std::vector<int>* log, uint64_t lastUse)
{
    LoggedResource* resource = KAVRI_NEW(LoggedResource, kMemGfxDevice)(queue, id, log);
    resource->SetLastUse(lastUse);
    return resource;
}
}

TEST(VulkanFence, SubmissionsRetireInOrderAndTheFullPoolBlocksOnTheOldest)
{
    FakeVulkanDriver driver;
    FencePoolScope pool;
    EXPECT_EQ(1u, pool.fenceValue);
    EXPECT_EQ(3, driver.fencesCreated);
    EXPECT_EQ(0u, VKFence::GetCompletedValue());

    VkFence fences[3];
    // Update sees 0, 1 and 2 fences in flight on the three passes, below the pool size of 3, so it
    // only polls and never blocks.
    for (VkFence& fence : fences)
    {
        VKFence::Update(kDevice);
        fence = VKFence::AcquireForSubmit(kDevice, &pool.fenceValue);
    }
    EXPECT_EQ(4u, pool.fenceValue);
    EXPECT_EQ(3, driver.fenceResets);
    // The second is signalled, the oldest not: nothing retires, order is kept.
    driver.fencePollResults[reinterpret_cast<uint64_t>(fences[1]) - 0x1000] = VK_SUCCESS;
    EXPECT_EQ(3u, VKFence::GetInFlightCount());
    // All three in flight: the next update waits for the oldest, then polls past it.
    VKFence::Update(kDevice);
    EXPECT_EQ(1, driver.blockingWaits);
    // The blocking wait retires fences[0], the poll then passes the signalled fences[1] and stops
    // at fences[2], which gives 2 completed and 1 in flight.
    EXPECT_EQ(2u, VKFence::GetCompletedValue());
    EXPECT_EQ(1u, VKFence::GetInFlightCount());
    // The poll table is keyed by the fence handle less 0x1000. With one fence of three in flight,
    // the next Update retires it by polling alone, so the count of blocking waits stays at 1.
    driver.fencePollResults[reinterpret_cast<uint64_t>(fences[2]) - 0x1000] = VK_SUCCESS;
    VKFence::Update(kDevice);
    EXPECT_EQ(3u, VKFence::GetCompletedValue());
    EXPECT_EQ(0u, VKFence::GetInFlightCount());
    EXPECT_EQ(1, driver.blockingWaits);
}

TEST(VulkanFence, LostDeviceStillRetiresAndReportsOnce)
{
    FakeVulkanDriver driver;
    FencePoolScope pool;
    driver.blockingWaitResult = VK_ERROR_DEVICE_LOST;
    LogTestCapture capture;
    // Each Update retires the fence of the pass before, because a lost-device poll counts as
    // finished. At most one fence is in flight at a time, and the Update after the loop retires
    // the tenth.
    for (int i = 0; i < 10; ++i)
    {
        VKFence::Update(kDevice);
        const VkFence fence = VKFence::AcquireForSubmit(kDevice, &pool.fenceValue);
        driver.fencePollResults[reinterpret_cast<uint64_t>(fence) - 0x1000] = VK_ERROR_DEVICE_LOST;
    }
    VKFence::Update(kDevice);
    // Every submission counts as finished; the device never blocked the loop.
    EXPECT_EQ(10u, VKFence::GetCompletedValue());
    const std::string printed = capture.AllPrinted();
    const std::string line = "Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Runtime/GfxDevice/vulkan/VKFence.cpp";
    EXPECT_EQ(0u, printed.find(line));
    // Searching from position 1 skips the first report, so a match here would be a second one. The
    // expected text stops before the line number, which moves with edits to the fence code.
    EXPECT_EQ(std::string::npos, printed.find(line, 1));
}

TEST(VulkanFence, ShutdownPassesEveryHandedOutValue)
{
    FakeVulkanDriver driver;
    uint64_t fenceValue = VKFence::Initialize(kDevice, 3);
    for (int i = 0; i < 2; ++i)
    {
        VKFence::Update(kDevice);
        VKFence::AcquireForSubmit(kDevice, &fenceValue);
    }
    VKFence::Shutdown(kDevice);
    // Two submissions took the values 1 and 2, leaving fenceValue at 3. Shutdown adds the whole
    // pool size, not the number in flight, so the completed value may overshoot, hence the
    // comparison with at least 2.
    EXPECT_GE(VKFence::GetCompletedValue(), fenceValue - 1);
    EXPECT_EQ(3, driver.fencesDestroyed);
    EXPECT_EQ(0u, VKFence::GetPoolSize());
    VKFence::SetCompletedValueForTests(0);
}

TEST(VulkanResource, ReleaseDestroysAtOnceOnlyWhenTheGPUHasPassed)
{
    FakeVulkanDriver driver;
    std::vector<int> destroyed;
    {
        VKReleaseQueue queue(kDevice);
        struct Case
        {
            uint64_t completed;
            uint64_t lastUse;
            bool destroyedAtOnce;
        };
        // A resource is free once completed reaches lastUse. The last three rows straddle a 32-bit
        // boundary, where comparing only the low halves would give the opposite answer: 0xFFFFFFFF
        // against 0 would look finished in the first of them.
        const Case cases[] = {
            {0, 0, true},
            {100, 0, true},
            {7, 7, true},
            {7, 8, false},
            {(uint64_t(1) << 32) - 1, uint64_t(1) << 32, false},
            {uint64_t(1) << 32, (uint64_t(1) << 32) - 1, true},
            {uint64_t(5) << 32, (uint64_t(4) << 32) + 0xFFFFFFFFu, true},
        };
        int id = 0;
        for (const Case& c : cases)
        {
            VKFence::SetCompletedValueForTests(c.completed);
            LoggedResource* resource = MakeResource(&queue, id, &destroyed, c.lastUse);
            // Asked before Release, since the resource may no longer exist afterwards.
            EXPECT_EQ(!c.destroyedAtOnce, resource->IsInUse()) << id;
            const size_t before = destroyed.size();
            resource->Release();
            EXPECT_EQ(c.destroyedAtOnce ? before + 1 : before, destroyed.size()) << id;
            ++id;
        }
        // The two rows expected to wait: last use 8 against 7, and 2^32 against 2^32 - 1.
        EXPECT_EQ(2u, queue.GetQueuedCount());
        // With the completed value back at 0 both queued resources still count as in use, so their
        // destruction at the end of this scope cannot come from fence progress.
        VKFence::SetCompletedValueForTests(0);
    }
    // The queue's destructor waited for the device and destroyed what was left.
    EXPECT_EQ(7u, destroyed.size());
    EXPECT_EQ(1, driver.deviceWaitIdleCalls);
}

TEST(VulkanResource, CollectStopsAtTheFirstResourceStillInUse)
{
    FakeVulkanDriver driver;
    std::vector<int> destroyed;
    VKReleaseQueue queue(kDevice);
    VKFence::SetCompletedValueForTests(0);
    MakeResource(&queue, 1, &destroyed, 5)->Release();
    MakeResource(&queue, 2, &destroyed, 9)->Release();
    MakeResource(&queue, 3, &destroyed, 6)->Release();
    VKFence::SetCompletedValueForTests(7);
    queue.Collect();
    // At 7 the first resource (5) goes, but the second (9) holds up the third, although 6 has
    // already been passed.
    EXPECT_EQ((std::vector<int>{1}), destroyed);
    VKFence::SetCompletedValueForTests(9);
    queue.Collect();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), destroyed);
    EXPECT_EQ(0u, queue.GetQueuedCount());
    queue.DrainAll();
    // DrainAll waits for the device even with nothing queued; the queue's own destructor has not
    // run yet.
    EXPECT_EQ(1, driver.deviceWaitIdleCalls);
    VKFence::SetCompletedValueForTests(0);
}

TEST(VulkanResource, ReleasesRaceCollectionWithoutLosingAnEntry)
{
    FakeVulkanDriver driver;
    class CountedResource : public VKResource
    {
    public:
        CountedResource(VKReleaseQueue* queue, std::atomic<int>* count) : VKResource(queue), m_Count(count) {}
        ~CountedResource() override { m_Count->fetch_add(1); }

    private:
        std::atomic<int>* m_Count;
    };
    // Atomic because destructors run on whichever thread releases or collects; declared outside
    // the queue's scope so the final destructions can still count.
    std::atomic<int> count{0};
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    {
        VKReleaseQueue queue(kDevice);
        VKFence::SetCompletedValueForTests(10);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&queue, &count, t]() {
                for (int i = 0; i < kPerThread; ++i)
                {
                    CountedResource* resource = KAVRI_NEW(CountedResource, kMemGfxDevice)(&queue, &count);
                    // Last uses cycle through 5 to 14 against a completed value of 10: 5 to 10 are
                    // destroyed inside Release, 11 to 14 are queued. Adding t shifts the cycle, so
                    // the threads mix both paths at the same time.
                    resource->SetLastUse(uint64_t(5 + (i + t) % 10));
                    resource->Release();
                }
            });
        std::thread collector([&queue]() {
            for (int i = 0; i < 200; ++i)
                queue.Collect();
        });
        for (std::thread& thread : threads)
            thread.join();
        // All threads hold a reference to the queue, so they must be joined before it leaves
        // scope. Its destructor then destroys the entries still queued, and only after that is the
        // total of 2000 due.
        collector.join();
    }
    EXPECT_EQ(kThreads * kPerThread, count.load());
    VKFence::SetCompletedValueForTests(0);
}
