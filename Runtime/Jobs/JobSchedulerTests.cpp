// Tests of the scheduling interface: batches handed over at their maximum, combined fences,
// fence lists, job counts and the split of index ranges.
#include "Runtime/Jobs/JobScheduler.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Threads/AtomicOps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
// Runs jobs that count into atomics or are held at a gate, and checks through fences when they are
// done. Tests on this fixture get a queue of three workers, and several of them depend on that
// number. The JobRanges tests stand apart from it: they check arithmetic, and either create and
// destroy a queue of their own or run without one. Jobs point at locals of the test, so a test
// opens its gates and waits for its fences before those locals go.
class JobSchedulerTest : public ::testing::Test
{
protected:
    // The watchdog also covers the shutdown, which joins the workers.
    void SetUp() override
    {
        m_Watchdog = std::make_unique<JobTestWatchdog>("scheduler test with shutdown", 60);
        CreateJobQueue("Scheduler Job System", "Scheduler Worker", 3);
    }
    void TearDown() override
    {
        DestroyJobQueue();
        m_Watchdog.reset();
    }
    std::unique_ptr<JobTestWatchdog> m_Watchdog;
};

void IncrementCounter(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

// Holds jobs in place until the test lets them go. arrived counts the jobs that have reached the
// gate, ran those that have passed it, so a test can tell a job that is running from one that is
// done.
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<int> arrived{0};
    std::atomic<int> ran{0};
    // A failed assertion must not leave workers stuck behind the gate.
    ~Gate() { open.store(true); }
};

// Spins rather than sleeps, so the thread stays occupied until the gate opens. arrived is raised
// before the loop, which lets a test wait until a worker is really inside.
void WaitAtGate(void* userData)
{
    Gate* gate = static_cast<Gate*>(userData);
    gate->arrived.fetch_add(1);
    while (!gate->open.load())
        CpuPause();
    gate->ran.fetch_add(1);
}

// Stays a while after its gate opens, so that its waiter is still helping when other jobs come.
void WaitAtGateThenLinger(void* userData)
{
    WaitAtGate(userData);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void CountIndexedJob(void* userData, unsigned)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
}

// Jobs stay pending in the batch until the second one arrives: after job 0 one is pending, after
// job 1 none, and so on through three pairs. No explicit kick follows, so the waits rely on those
// hand-overs.
TEST_F(JobSchedulerTest, BatchWithMaximumTwoHandsOverAfterEverySecondJob)
{
    JobTestWatchdog watchdog("batch maximum");
    std::atomic<int> counter{0};
    JobFence fences[6];
    JobBatch batch(0, 2);
    for (int i = 0; i < 6; ++i)
    {
        batch.ScheduleJob(fences[i], IncrementCounter, &counter, JobFence());
        EXPECT_EQ(i % 2 == 0 ? 1 : 0, batch.GetPendingJobs()) << "after job " << i;
        EXPECT_EQ(i % 2 == 1, batch.IsEmpty()) << "after job " << i;
    }
    for (JobFence& fence : fences)
        WaitForJobFence(fence);
    EXPECT_EQ(6, counter.load());
}

// The fixture has three workers, so two jobs stay in the batch and the third one sends them off.
TEST_F(JobSchedulerTest, BatchMaximumMinusTwoMeansTheWorkerCount)
{
    JobTestWatchdog watchdog("batch worker maximum");
    std::atomic<int> counter{0};
    JobFence fences[3];
    JobBatch batch(0, kJobBatchMaxPendingWorkerCount);
    batch.ScheduleJob(fences[0], IncrementCounter, &counter, JobFence());
    batch.ScheduleJob(fences[1], IncrementCounter, &counter, JobFence());
    EXPECT_FALSE(batch.IsEmpty());
    batch.ScheduleJob(fences[2], IncrementCounter, &counter, JobFence());
    EXPECT_TRUE(batch.IsEmpty());
    for (JobFence& fence : fences)
        WaitForJobFence(fence);
    EXPECT_EQ(3, counter.load());
}

// The batch has no maximum and is never kicked by hand, which leaves the end of its scope as the
// one thing that can hand the jobs over.
TEST_F(JobSchedulerTest, DestroyedBatchKicksItsJobs)
{
    JobTestWatchdog watchdog("batch destructor");
    std::atomic<int> counter{0};
    JobFence fences[4];
    {
        JobBatch batch(kJobBatchNoDefaultDependency, kJobBatchNeverKick);
        for (JobFence& fence : fences)
            batch.ScheduleJob(fence, IncrementCounter, &counter, JobFence());
    }
    // Wait without helping: the workers must have got the chain.
    for (JobFence& fence : fences)
        while (!HasFenceCompleted(fence))
            std::this_thread::yield();
    EXPECT_EQ(4, counter.load());
}

TEST_F(JobSchedulerTest, CombinedFencesOfOneFenceOrEqualFencesAreThatFence)
{
    JobFence none;
    // A count of 0 is answered before the array is looked at, so null is fine here.
    CombineJobFences(none, nullptr, nullptr, 0);
    EXPECT_EQ(JobFence(), none);

    Gate gate;
    JobFence fence;
    // Held at the gate so that the fence is still pending while it is combined; the result has to
    // equal it without waiting.
    ScheduleJob(fence, WaitAtGate, &gate, JobFence());
    JobFence copies[3] = {fence, fence, fence};
    JobFence combined;
    CombineJobFences(combined, nullptr, copies, 3);
    EXPECT_EQ(fence, combined);
    // With a count of 1 there is nothing to compare, and the fence is passed through just the
    // same.
    CombineJobFences(combined, nullptr, copies, 1);
    EXPECT_EQ(fence, combined);
    // Opened before the wait, which would otherwise never return. combined is the same fence, so
    // one wait covers both.
    gate.open.store(true);
    WaitForJobFence(fence);
}

TEST_F(JobSchedulerTest, CombinedFenceFinishesAfterEveryFence)
{
    JobTestWatchdog watchdog("combined fence");
    // Runs once with the combining job going straight to the queue and once through a batch. In
    // the first round the batch stays empty and its kick has nothing to send.
    for (int withBatch = 0; withBatch < 2; ++withBatch)
    {
        Gate gates[3];
        JobFence fences[3];
        for (int i = 0; i < 3; ++i)
            ScheduleJob(fences[i], WaitAtGate, &gates[i], JobFence());
        JobBatch batch(0, kJobBatchNeverKick);
        JobFence combined;
        CombineJobFences(combined, withBatch ? &batch : nullptr, fences, 3);
        batch.KickJobs();
        // Three different fences need a job of their own, so the result cannot be the first fence.
        EXPECT_NE(fences[0], combined);
        gates[0].open.store(true);
        gates[1].open.store(true);
        WaitForJobFence(fences[0]);
        WaitForJobFence(fences[1]);
        // No race: fence 2 cannot finish while its gate is closed, however far the combining job
        // has got. Fence 0 was the dependency of that job and fence 1 is one it waits for inside,
        // so both ways of waiting have been passed by now.
        EXPECT_FALSE(HasFenceCompleted(combined));
        gates[2].open.store(true);
        WaitForJobFence(combined);
        EXPECT_EQ(1, gates[2].ran.load());
        WaitForJobFence(fences[2]);
    }
}

// The fence's job is running on a worker and another job, on top of the stack, waits for what the
// main thread does after its wait: a waiter that took that job while it helps would never return.
TEST_F(JobSchedulerTest, WaitRunsOnlyJobsItsFenceNeeds)
{
    JobTestWatchdog watchdog("wait with an unrelated job on top");
    Gate busy;
    Gate neededGate;
    // Two busy jobs and the needed one occupy all three workers of the fixture.
    JobFence busyFences[2];
    for (JobFence& fence : busyFences)
        ScheduleJob(fence, WaitAtGate, &busy, JobFence());
    JobFence needed;
    ScheduleJob(needed, WaitAtGateThenLinger, &neededGate, JobFence());
    // Every worker is inside a job, so the job below stays on the stack until someone is free.
    while (busy.arrived.load() != 2 || neededGate.arrived.load() != 1)
        std::this_thread::yield();
    // Declared after the other gate and opened only once the wait has returned, so a waiter that
    // picked up the unrelated job would spin on a gate nobody opens.
    Gate later;
    JobFence unrelated;
    // A priority job goes straight to the stack the helpers take from.
    ScheduleJob(unrelated, WaitAtGate, &later, JobFence(), kJobFlagPriority);
    neededGate.open.store(true);
    WaitForJobFence(needed);
    // Returning at all is the check (the watchdog ends a waiter stuck in the other job).
    EXPECT_EQ(1, neededGate.ran.load());
    later.open.store(true);
    busy.open.store(true);
    WaitForJobFence(unrelated);
    for (JobFence& fence : busyFences)
        WaitForJobFence(fence);
    EXPECT_EQ(1, later.ran.load());
    EXPECT_EQ(2, busy.ran.load());
}

// Three batches of ten indexed jobs must add up to 30 by the time the list's fence is done. Finish
// gives the record away, which is why HasRecord turns false before the jobs need to have run.
TEST_F(JobSchedulerTest, FenceListFinishesAfterAllCollectedBatches)
{
    JobTestWatchdog watchdog("fence list");
    std::atomic<int> counter{0};
    JobFenceList list;
    list.Begin(3);
    ASSERT_TRUE(list.HasRecord());
    for (int i = 0; i < 3; ++i)
        list.AddJobBatch(CountIndexedJob, &counter, 10, nullptr, nullptr);
    EXPECT_EQ(3, list.GetCount());
    list.Finish();
    EXPECT_FALSE(list.HasRecord());
    WaitForJobFence(list.GetFence());
    EXPECT_EQ(30, counter.load());

    JobFenceList empty;
    // A capacity of 0 makes no record, so Finish has nothing to close and the fence stays empty.
    empty.Begin(0);
    EXPECT_FALSE(empty.HasRecord());
    empty.Finish();
    EXPECT_EQ(JobFence(), empty.GetFence());
}

namespace
{
void WaitAtGateIndexed(void* userData, unsigned)
{
    WaitAtGate(userData);
}
}

// With one batch or several, the list's fence is not done while a job of any batch is held
// back, and is done once they all ran (one batch finishes the list without a closing job).
TEST_F(JobSchedulerTest, FenceListOfOneOrMoreBatchesWaitsForEveryJob)
{
    JobTestWatchdog watchdog("fence list batches");
    // 1 takes the path where the batch's own fence becomes the list's fence; 2 and 4 go through
    // the closing job.
    const int kBatchCounts[] = {1, 2, 4};
    for (int batches : kBatchCounts)
    {
        SCOPED_TRACE(batches);
        Gate gate;
        std::atomic<int> counter{0};
        JobFenceList list;
        list.Begin(batches);
        for (int i = 0; i + 1 < batches; ++i)
            list.AddJobBatch(CountIndexedJob, &counter, 5, nullptr, nullptr);
        // The gated batch is added last, so with several batches its fence is not the closing
        // job's dependency but one it has to wait for while running. That is the part that would
        // go unnoticed if only the first fence were respected.
        list.AddJobBatch(WaitAtGateIndexed, &gate, 3, nullptr, nullptr);
        list.Finish();
        ASSERT_NE(nullptr, list.GetFence().group);
        while (gate.arrived.load() == 0)
            CpuPause();
        // At least one gated job is known to be running and cannot end yet, so the list's fence
        // must still be open.
        EXPECT_FALSE(HasFenceCompleted(list.GetFence()));
        gate.open.store(true);
        WaitForJobFence(list.GetFence());
        EXPECT_EQ(3, gate.ran.load());
        // The other batches have 5 jobs each: none for 1 batch, 5 for 2 and 15 for 4.
        EXPECT_EQ(5 * (batches - 1), counter.load());
    }
}

// The flag is used up while the dependency is chosen. The group must show flags of 0 and no
// dependency, while the same job scheduled without the flag must hang on the queue's default
// group.
TEST_F(JobSchedulerTest, NoDefaultDependencyFlagIsRemovedBeforeTheQueue)
{
    JobTestWatchdog watchdog("no default dependency");
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, IncrementCounter, &counter, JobFence(), kJobFlagNoDefaultDependency);
    ASSERT_NE(nullptr, fence.group);
    EXPECT_EQ(0, fence.group->submissionFlags);
    EXPECT_EQ(nullptr, fence.group->dependencyGroup);
    WaitForJobFence(fence);
    ScheduleJobWithDefaultDependency(fence, IncrementCounter, &counter);
    EXPECT_EQ(GetJobQueue()->GetDefaultGroup(), fence.group->dependencyGroup);
    WaitForJobFence(fence);
    EXPECT_EQ(2, counter.load());
}

TEST(JobRanges, JobCountsFollowTheWorkerCount)
{
    struct Case
    {
        // Index count, minimum per job and worker count, in the order the function takes them.
        int n, m, w;
        int expected;
    };
    // Each case is decided by a different limit. 1000 with 7 workers meets 2 * 7 + 2 = 16, 2
    // workers allow 6, and 10 at 3 per job needs just 4. No workers give 1, no indices give 0, and
    // 17 indices with 100 workers stop at the cap of 16.
    const Case cases[] = {
        {1000, 1, 7, 16}, {1000, 1, 0, 1}, {10, 3, 3, 4}, {1000, 1, 2, 6}, {0, 4, 3, 0}, {17, 1, 100, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CalculateJobCountForWorkers(c.n, c.m, c.w)) << c.n << "/" << c.m << " w=" << c.w;
}

// Shows the two counts side by side: for 1000 indices one stops at the 7 workers, the other goes
// on to 16. 10 at 5 per job needs 2, and 0 indices are raised to 1.
TEST(JobRanges, CountsWithSevenWorkers)
{
    CreateJobQueue("Seven", "Seven Worker", 7);
    EXPECT_EQ(7, CalculateJobCount(1000, 1));
    EXPECT_EQ(16, CalculateJobCountNoMinimum(1000, 1));
    EXPECT_EQ(2, CalculateJobCount(10, 5));
    EXPECT_EQ(1, CalculateJobCount(0, 5));
    DestroyJobQueue();
}

TEST(JobRanges, SplitWithoutWorkersGivesOneRange)
{
    // Relies on the tests before it having destroyed their queues. Without one the worker count is
    // 0, which gives one job and so a single range over all 100 indices.
    ASSERT_FALSE(HasJobQueue());
    BlockRange ranges[16];
    EXPECT_EQ(1, SplitIntoJobRanges(ranges, 100, 3));
    EXPECT_EQ(0, ranges[0].startIndex);
    EXPECT_EQ(100, ranges[0].rangeSize);
    EXPECT_EQ(1, ranges[0].rangesTotal);
}

TEST(JobRanges, SplitIntoJobRangesWithThreeWorkers)
{
    CreateJobQueue("Three", "Three Worker", 3);
    struct Case
    {
        // n is the index count and m the minimum per job.
        int n, m;
        int expectedJobs;
        BlockRange expected[4];
    };
    // For 10 at a minimum of 3, four jobs are wanted and 2 * 3 + 2 = 8 allowed, so each range gets
    // 10 / 4 rounded up, 3, and the last the remaining 1. 9 divides evenly into three ranges, and
    // a single index makes one.
    const Case cases[] = {
        {10, 3, 4, {{0, 3, 4}, {3, 3, 4}, {6, 3, 4}, {9, 1, 4}}},
        {9, 3, 3, {{0, 3, 3}, {3, 3, 3}, {6, 3, 3}}},
        {1, 1, 1, {{0, 1, 1}}},
    };
    for (const Case& c : cases)
    {
        // 16 entries hold any result, as the job count is capped there.
        BlockRange ranges[16];
        int jobs = SplitIntoJobRanges(ranges, c.n, c.m);
        ASSERT_EQ(c.expectedJobs, jobs) << "n=" << c.n;
        for (int i = 0; i < jobs; ++i)
        {
            EXPECT_EQ(c.expected[i].startIndex, ranges[i].startIndex) << "n=" << c.n << " range " << i;
            EXPECT_EQ(c.expected[i].rangeSize, ranges[i].rangeSize) << "n=" << c.n << " range " << i;
            EXPECT_EQ(c.expected[i].rangesTotal, ranges[i].rangesTotal) << "n=" << c.n << " range " << i;
        }
    }
    DestroyJobQueue();
}

// Needs no queue, since the number of wanted ranges is given and the worker count is not asked
// for.
TEST(JobRanges, FixedRangesCoverTheIndicesWithoutEmptyRanges)
{
    BlockRange ranges[16];
    // 10 over 4 wanted: 3 per range, so only 4 ranges with the last one short.
    ASSERT_EQ(4, SplitIntoFixedJobRanges(ranges, 10, 4));
    EXPECT_EQ(9, ranges[3].startIndex);
    EXPECT_EQ(1, ranges[3].rangeSize);
    // 9 over 4 wanted: 3 per range leaves 3 ranges.
    ASSERT_EQ(3, SplitIntoFixedJobRanges(ranges, 9, 4));
    EXPECT_EQ(6, ranges[2].startIndex);
    EXPECT_EQ(3, ranges[2].rangeSize);
    EXPECT_EQ(3, ranges[2].rangesTotal);
}

TEST(JobRanges, StealingTakesFromTheLastNonEmptyRangeAfterTheOwnOne)
{
    BlockRange ranges[3] = {{0, 3, 3}, {3, 3, 3}, {6, 2, 3}};
    // Range 2 is the last one, so there is nothing behind it to take from, although it still holds
    // two indices itself.
    EXPECT_EQ(-1, StealIndexFromBlockRanges(ranges, 3, 2));
    // Range 2 shrinks from 2 to 1 and gives 6 + 1 = 7, then from 1 to 0 and gives 6. Now it is
    // empty, so the next call goes on to range 1 and gets 3 + 2 = 5.
    EXPECT_EQ(7, StealIndexFromBlockRanges(ranges, 3, 0));
    EXPECT_EQ(6, StealIndexFromBlockRanges(ranges, 3, 0));
    EXPECT_EQ(5, StealIndexFromBlockRanges(ranges, 3, 0));
    EXPECT_EQ(2, ranges[1].rangeSize);
    // Range 2 is used up and range 1 keeps two indices, so the end is 3 + 2 = 5.
    EXPECT_EQ(5, GetBlockRangesEnd(ranges, 3));
    BlockRange empty[2] = {{0, 0, 2}, {4, 0, 2}};
    EXPECT_EQ(0, GetBlockRangesEnd(empty, 2));
    EXPECT_EQ(-1, StealIndexFromBlockRanges(empty, 2, 0));
}

// Off the workers (here the test's thread) the ranges of the last share come first, then the
// others in order; with no job queue the one share is everyone's.
TEST(JobRanges, ThreadOffTheWorkersTakesTheLastShareFirst)
{
    struct Case
    {
        int workers;
        int rangeCount;
        int expected[10];
    };
    // With 1 worker there are two shares and this thread has the second: 1 and 3, then 0 and 2.
    // With 3 workers its share is 3 and 7. For only 2 ranges that share starts past the end, so
    // both come from the second pass.
    const Case cases[] = {
        {0, 3, {0, 1, 2, -1}},
        {1, 4, {1, 3, 0, 2, -1}},
        {3, 10, {3, 7, 0, 1, 2, 4, 5, 6, 8, 9}},
        {3, 2, {0, 1, -1}},
    };
    for (const Case& c : cases)
    {
        if (c.workers > 0)
            CreateJobQueue("Taking", "Taking Worker", c.workers);
        std::atomic<uint32_t> taken{0};
        // One take more than there are ranges must give -1. The case of 10 ranges fills the
        // expected array, so it leaves that extra take out.
        for (int i = 0; i < c.rangeCount + (c.rangeCount < 10 ? 1 : 0); ++i)
            EXPECT_EQ(c.expected[i], TakeJobRangeForThisThread(taken, c.rangeCount)) << c.workers << " workers, take " << i;
        if (c.workers > 0)
            DestroyJobQueue();
    }
}

// Shared by the jobs of one batch. timesTaken has 16 slots, which matches the largest range count
// the test uses.
struct TakenRangeBatch
{
    std::atomic<uint32_t> taken{0};
    std::atomic<int> timesTaken[16] = {};
    int rangeCount = 0;
};

// Counts a take per range instead of working on it. A job that gets -1 returns without counting,
// so a range missed through a race shows up as a 0 in timesTaken.
void TakeRangeJob(void* userData, unsigned)
{
    TakenRangeBatch& batch = *static_cast<TakenRangeBatch*>(userData);
    const int range = TakeJobRangeForThisThread(batch.taken, batch.rangeCount);
    if (range < 0)
        return;
    batch.timesTaken[range].fetch_add(1);
}

// Jobs racing for the ranges of their batch (the main thread helping in the wait) take every
// range exactly once, whichever thread runs which job.
TEST_F(JobSchedulerTest, RacingJobsTakeEveryRangeOnce)
{
    JobTestWatchdog watchdog("taken ranges");
    for (int round = 0; round < 300; ++round)
    {
        TakenRangeBatch batch;
        // Cycles through 1 to 16 ranges, with one job per range, over 300 rounds to give the races
        // many chances.
        batch.rangeCount = 1 + round % 16;
        JobFence fence;
        ScheduleJobBatch(fence, TakeRangeJob, &batch, batch.rangeCount, nullptr);
        WaitForJobFence(fence);
        // Slots beyond rangeCount are checked too and must stay 0, so a range outside the split
        // would be noticed.
        for (int r = 0; r < 16; ++r)
            ASSERT_EQ(r < batch.rangeCount ? 1 : 0, batch.timesTaken[r].load()) << "round " << round << ", range " << r;
        EXPECT_EQ(-1, TakeJobRangeForThisThread(batch.taken, batch.rangeCount));
    }
}

// Each job writes the slot of its own index, so no two jobs of the batch share one.
void RecordWorkerIndex(void* userData, unsigned job)
{
    static_cast<std::atomic<int>*>(userData)[job].store(JobQueue::GetCurrentWorkerIndex());
}

// Workers number themselves 0, 1, 2 in the order they start; every other thread is -1.
TEST_F(JobSchedulerTest, WorkerIndicesCountTheQueuesWorkers)
{
    JobTestWatchdog watchdog("worker indices");
    EXPECT_EQ(-1, JobQueue::GetCurrentWorkerIndex());
    // Starts at 0, a valid worker index, so the -1 expected below must come from the thread
    // itself.
    int outside = 0;
    std::thread other([&outside] { outside = JobQueue::GetCurrentWorkerIndex(); });
    other.join();
    EXPECT_EQ(-1, outside);
    constexpr int kJobs = 200;
    std::atomic<int> indices[kJobs];
    // -2 is outside the accepted values, so a job that never ran fails the check at the end.
    for (std::atomic<int>& index : indices)
        index.store(-2);
    JobFence fence;
    ScheduleJobBatch(fence, RecordWorkerIndex, indices, kJobs, nullptr);
    WaitForJobFence(fence);
    for (int i = 0; i < kJobs; ++i)
    {
        const int index = indices[i].load();
        // -1 is accepted because the main thread may run some of the jobs while it waits.
        EXPECT_TRUE(index >= -1 && index < 3) << "job " << i << " ran with index " << index;
    }
}

TEST(JobRanges, CompactingMovesRangeOutputsBehindEachOther)
{
    // The -1 entries are the unused places behind each range's outputs. The first range keeps 1
    // and 2, then 4 moves from index 3 to 2, and 7, 8, 9 move from index 6 to 3, which makes 6 in
    // total.
    int data[9] = {1, 2, -1, 4, -1, -1, 7, 8, 9};
    BlockRange ranges[3] = {{0, 3, 3}, {3, 3, 3}, {6, 3, 3}};
    int outputs[3] = {2, 1, 3};
    EXPECT_EQ(6u, CompactJobRangeOutputs(data, sizeof(int), ranges, outputs, 3));
    const int expected[6] = {1, 2, 4, 7, 8, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], data[i]) << i;
}

TEST(JobRanges, AppendingOwnersFillsChunksOfAtMostNItems)
{
    dynamic_array<BlockRange> chunks;
    dynamic_array<BlockRange> ranges;
    dynamic_array<int> owners;
    JobRangeChunkState state;
    state.chunks = &chunks;
    state.maxItemsPerChunk = 4;

    // Three items fit the first chunk of four, so owner 0 gets one range and leaves room for one
    // more item.
    JobRangeAppendResult first = AppendToJobRangeChunks(state, 3, ranges, owners);
    EXPECT_EQ(0, first.firstRange);
    EXPECT_EQ(1, first.rangeCount);
    JobRangeAppendResult second = AppendToJobRangeChunks(state, 6, ranges, owners);
    EXPECT_EQ(1, second.firstRange);
    EXPECT_EQ(3, second.rangeCount);

    // Owner 0: {0,3}; owner 1: {0,1} fills chunk 0, {1,4} is chunk 1, {5,1} starts chunk 2.
    const BlockRange expectedRanges[4] = {{0, 3, 0}, {0, 1, 0}, {1, 4, 0}, {5, 1, 0}};
    const int expectedOwners[4] = {0, 1, 1, 1};
    ASSERT_EQ(4u, ranges.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedRanges[i].startIndex, ranges[i].startIndex) << i;
        EXPECT_EQ(expectedRanges[i].rangeSize, ranges[i].rangeSize) << i;
        EXPECT_EQ(expectedOwners[i], owners[i]) << i;
    }
    // Chunk 0 covers ranges 0 and 1 with 3 + 1 items, so it mixes two owners; chunks 1 and 2 have
    // one range each, starting at ranges 2 and 3.
    const BlockRange expectedChunks[3] = {{0, 2, 0}, {2, 1, 0}, {3, 1, 0}};
    ASSERT_EQ(3u, chunks.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expectedChunks[i].startIndex, chunks[i].startIndex) << i;
        EXPECT_EQ(expectedChunks[i].rangeSize, chunks[i].rangeSize) << i;
    }
    // Two calls have used owners 0 and 1, so the next would be 2. The open chunk holds the one
    // item left over, and a further call would go on filling it.
    EXPECT_EQ(2, state.currentOwner);
    EXPECT_EQ(1, state.itemsInChunk);
}
