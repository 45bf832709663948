// Tests of the job queue: versioned fences, the combine step, dependency lines, waiting threads
// that help or sleep, the wake counter, worker counts and the module registration.
#include "Runtime/Jobs/JobQueue.h"

#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryReportCapture.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace
{
// The wake counter test relies on this count too: with all workers asleep the counter rests at
// minus this value.
constexpr int kTestWorkers = 3;

// Gives each TEST_F its own queue with kTestWorkers workers, destroyed again in TearDown. The
// plain TEST cases do not use it because they need no queue, a queue of another size or several
// queues in a row.
class JobQueueTest : public ::testing::Test
{
protected:
    // The watchdog also covers the shutdown, which joins the workers.
    void SetUp() override
    {
        m_Watchdog = std::make_unique<JobTestWatchdog>("job queue test with shutdown", 60);
        CreateJobQueue("Test Job System", "Test Worker", kTestWorkers);
    }
    void TearDown() override
    {
        DestroyJobQueue();
        m_Watchdog.reset();
    }
    std::unique_ptr<JobTestWatchdog> m_Watchdog;
};

// Reports arrive with the line end the log adds.
std::string WithoutLineEnd(const std::string& text)
{
    // The empty check has to come first, since back() on an empty string is undefined. Only one
    // line end is removed, so "a\n\n" becomes "a\n".
    return !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
}

// The user data must be a std::atomic<int> that outlives the job, so the tests wait on the fence
// before their counter goes out of scope.
void IncrementCounter(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

// Holds a job in the middle of its run until the test lets it go. A test first waits for started,
// which proves that some thread is inside the job, then checks the state around it and opens the
// gate.
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<bool> started{false};
    // Counted only after the gate has opened, so 0 means that no held job has got past it.
    std::atomic<int> ran{0};
    // A failed assertion must not leave workers stuck behind the gate.
    ~Gate() { open.store(true); }
};

// Spins instead of blocking, so the thread that runs this job is fully occupied. The main thread
// must not pick it up while it is the one that has to open the gate.
void WaitAtGate(void* userData)
{
    Gate* gate = static_cast<Gate*>(userData);
    gate->started.store(true);
    while (!gate->open.load())
        CpuPause();
    gate->ran.fetch_add(1);
}

// Only yields and never runs queued jobs, so the calling thread cannot end up inside the very job
// whose flag it is waiting for.
void SpinUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::yield();
}

constexpr int kGatedFences = 256;

// Schedules jobs held at the gate until one of them is given the group of the old fence: its
// index, or -1 if none was.
int ScheduleGatedUntilGroupIsReused(const JobFence& old, Gate& gate, JobFence (&fences)[kGatedFences])
{
    for (int i = 0; i < kGatedFences; ++i)
    {
        // No job scheduled here can finish while the gate is closed, so its group stays in use and
        // the next round has to be given a different one. That drives the pool towards the old
        // group.
        ScheduleJob(fences[i], WaitAtGate, &gate, JobFence());
        // Compares the address alone, because the version differs on each use of a group. On a
        // match at index i, fences 0 to i are scheduled and the rest are still empty, so callers
        // wait on exactly those.
        if (fences[i].group == old.group)
            return i;
    }
    return -1;
}
}

TEST(JobQueueWorkerCount, RequestedCountsAreLimitedToOneThrough128)
{
    struct Case
    {
        int processors;
        int requested;
        uint32_t expected;
    };
    // A request of -1 means one worker fewer than there are processors, so 8 gives 7, and 1 gives
    // 0, which is raised to 1. Other negative requests are not automatic: -5 is simply limited to
    // 1. At the upper end 500 becomes 128.
    const Case cases[] = {
        {8, -1, 7}, {8, 0, 1}, {8, -5, 1}, {8, 500, 128}, {8, 128, 128}, {8, 3, 3}, {1, -1, 1}, {2, -1, 1},
    };
    for (const Case& c : cases)
    {
        SetProcessorCountOverride(c.processors);
        EXPECT_EQ(c.expected, ResolveJobWorkerCount(c.requested)) << c.processors << " processors, requested " << c.requested;
    }
    // The override outlives this test, so it is put back for those that follow. The loop uses
    // EXPECT rather than ASSERT, so a failed case still gets here.
    SetProcessorCountOverride(0);
}

TEST(JobQueueWorkerCount, AutomaticCountFollowsTheProcessorSeam)
{
    // Must be set before the queue is created, because that is where -1 is turned into a count: 4
    // processors give 3 workers.
    SetProcessorCountOverride(4);
    CreateJobQueue("Seam Job System", "Seam Worker", -1);
    EXPECT_EQ(3u, GetJobWorkerCount());
    DestroyJobQueue();
    SetProcessorCountOverride(0);
    EXPECT_FALSE(HasJobQueue());
}

TEST(JobQueueWorkerCount, ProcessorValueShiftsStayInsideTheMask)
{
    struct Case
    {
        int first;
        uint32_t index;
        int expected;
    };
    // The result is the bit at first + index: 2 + 3 gives 1 << 5 = 32, and 30 + 1 gives the top
    // bit, a negative int. A sum of 32 or more has no bit in the mask and gives -1, as does a
    // first of -1 with whatever index.
    const Case cases[] = {
        {-1, 0, -1}, {-1, 40, -1}, {0, 0, 1}, {2, 3, 32}, {30, 1, static_cast<int>(0x80000000u)}, {31, 1, -1}, {0, 32, -1}, {40, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, JobQueue::WorkerProcessorValue(c.first, c.index)) << c.first << " + " << c.index;
}

TEST(JobQueueSystem, ExecuteOneJobIfAvailableIsFalseWithoutJobSystem)
{
    // Holds only if each earlier test in the process has destroyed its queue.
    ASSERT_FALSE(HasJobQueue());
    EXPECT_EQ(nullptr, GetJobQueue());
    EXPECT_FALSE(ExecuteOneJobIfAvailable());
}

TEST_F(JobQueueTest, QueueCarriesItsNamesAndWorkerCount)
{
    JobQueue* queue = GetJobQueue();
    EXPECT_STREQ("Test Job System", queue->GetQueueName());
    EXPECT_STREQ("Test Worker", queue->GetThreadName());
    ASSERT_EQ(static_cast<uint32_t>(kTestWorkers), queue->GetWorkerCount());
    for (uint32_t i = 0; i < queue->GetWorkerCount(); ++i)
    {
        EXPECT_STREQ("Test Worker", queue->GetWorker(i).GetName());
        EXPECT_EQ(262144u, queue->GetWorker(i).GetTempAllocatorSize());
        // The queue was created without naming a processor, and -1 is also what
        // WorkerProcessorValue gives for a first of -1.
        EXPECT_EQ(-1, queue->GetWorker(i).GetProcessor());
    }
}

TEST_F(JobQueueTest, OldFenceStaysFinishedWhileRecycledGroupRuns)
{
    JobTestWatchdog watchdog("recycled group");
    std::atomic<int> counter{0};
    JobFence old;
    ScheduleJob(old, IncrementCounter, &counter, JobFence(), kJobFlagPriority);
    // WaitForJobFence clears the fence it is given, so the group and version to test later have to
    // be copied first.
    JobFence oldCopy = old;
    WaitForJobFence(old);
    ASSERT_TRUE(HasFenceCompleted(oldCopy));
    // The fence can already read as finished while the group's pending count is not yet zero.
    // Waiting for zero lets the group be handed out again to the gated jobs below.
    while (oldCopy.group->pending.load() != 0)
        std::this_thread::yield();

    Gate gate;
    JobFence fences[kGatedFences];
    const int reused = ScheduleGatedUntilGroupIsReused(oldCopy, gate, fences);
    ASSERT_GE(reused, 0) << "the pooled group was never handed out again";
    // Both fences now name the same group, and only the version tells the two uses apart. The old
    // fence is finished because its version is lower than the current one.
    EXPECT_GT(fences[reused].version, oldCopy.version);
    EXPECT_FALSE(HasFenceCompleted(fences[reused]));
    EXPECT_TRUE(HasFenceCompleted(oldCopy));
    // Waiting on the old fence must not wait for the new use.
    WaitForJobFenceNoClear(oldCopy);
    // Still 0 here, so the wait above returned although the group's new job is held at the gate.
    EXPECT_EQ(0, gate.ran.load());

    gate.open.store(true);
    // Only fences 0 to reused were scheduled, which is reused + 1 jobs: a match at index 2 means
    // three jobs have to run.
    for (int i = 0; i <= reused; ++i)
        WaitForJobFence(fences[i]);
    EXPECT_EQ(reused + 1, gate.ran.load());
    EXPECT_TRUE(HasFenceCompleted(oldCopy));
}

// A component keeps its last fence when the queue is replaced (a renderer's skinning fence, an
// animator's pose fence) and the next scheduling waits on it under the new queue. The fence must
// read as finished there, also while the new queue runs other work in the group it names: the
// group stays the pools' (with its version counting on) instead of going back to the heap, whose
// next block at that address would start its count afresh.
TEST(JobQueueReplaced, FenceKeptFromAnEarlierQueueStaysFinishedUnderTheNext)
{
    std::atomic<int> counter{0};
    // Declared outside the block so that it outlives the first queue, as a component's kept fence
    // would.
    JobFence copy;
    {
        JobTestWatchdog watchdog("first queue", 60);
        ASSERT_NE(nullptr, CreateJobQueue("First Job System", "First Worker", 1));
        JobFence kept;
        ScheduleJob(kept, IncrementCounter, &counter, JobFence(), kJobFlagPriority);
        copy = kept;
        WaitForJobFence(kept);
        while (copy.group->pending.load() != 0)
            std::this_thread::yield();
        // The first queue must be gone before the second is created, since both are the one global
        // queue.
        DestroyJobQueue();
    }
    ASSERT_EQ(1, counter.load());

    JobTestWatchdog watchdog("fence from an earlier queue", 60);
    ASSERT_NE(nullptr, CreateJobQueue("Next Job System", "Next Worker", 4));
    EXPECT_TRUE(HasFenceCompleted(copy));
    Gate gate;
    JobFence fences[kGatedFences];
    const int reused = ScheduleGatedUntilGroupIsReused(copy, gate, fences);
    ASSERT_GE(reused, 0) << "the earlier queue's group was not handed out again";
    EXPECT_GT(fences[reused].version, copy.version);
    EXPECT_TRUE(HasFenceCompleted(copy));
    // Scheduling into the kept fence waits on it first, which must not wait for the new use.
    JobFence kept = copy;
    // With four or more jobs held at the gate all four workers can be occupied, and then the main
    // thread has to run this job itself while it waits.
    ScheduleJob(kept, IncrementCounter, &counter, JobFence(), kJobFlagPriority);
    WaitForJobFence(kept);
    EXPECT_EQ(0, gate.ran.load());
    // One run under each queue.
    EXPECT_EQ(2, counter.load());

    gate.open.store(true);
    for (int i = 0; i <= reused; ++i)
        WaitForJobFence(fences[i]);
    EXPECT_EQ(reused + 1, gate.ran.load());
    EXPECT_TRUE(HasFenceCompleted(copy));
    DestroyJobQueue();
}

namespace
{
// Must outlive its batch: the jobs and the combine step write to it through a raw pointer until
// the fence is finished.
struct CombineState
{
    std::atomic<int> jobsRun{0};
    std::atomic<int> combineRuns{0};
    // Starts at -1 so that a combine step that never ran cannot be mistaken for one that ran
    // before the first job.
    std::atomic<int> jobsSeenByCombine{-1};
    std::atomic<int> indexSum{0};
};

void CountBatchJob(void* userData, unsigned index)
{
    CombineState* state = static_cast<CombineState*>(userData);
    state->indexSum.fetch_add(static_cast<int>(index));
    // Counted last, so a job that shows up in jobsRun has already added its index.
    state->jobsRun.fetch_add(1);
}

void CombineBatch(void* userData)
{
    CombineState* state = static_cast<CombineState*>(userData);
    // Takes a snapshot of the job count at the moment the combine step runs. A step that started
    // early would store less than the batch size.
    state->jobsSeenByCombine.store(state->jobsRun.load());
    state->combineRuns.fetch_add(1);
}
}

TEST_F(JobQueueTest, CombineRunsOnceAfterAllJobsOfTheBatch)
{
    JobTestWatchdog watchdog("combine");
    const int kJobs = 64;
    for (int round = 0; round < 40; ++round)
    {
        CombineState state;
        JobFence fence;
        // Even rounds schedule without flags and odd rounds with priority, so both ways through
        // the queue are covered.
        ScheduleJobBatch(fence, CountBatchJob, &state, kJobs, CombineBatch, round % 2 == 0 ? 0 : kJobFlagPriority);
        JobFence copy = fence;
        WaitForJobFence(fence);
        // The assertions come after the wait, so leaving the test early does not destroy the state
        // under running jobs.
        ASSERT_EQ(1, state.combineRuns.load()) << "round " << round;
        ASSERT_EQ(kJobs, state.jobsSeenByCombine.load()) << "round " << round;
        // The indices 0 to 63 add up to 64 * 63 / 2 = 2016. The job count alone would not notice
        // one index run twice in place of another.
        ASSERT_EQ(kJobs * (kJobs - 1) / 2, state.indexSum.load());
        ASSERT_TRUE(HasFenceCompleted(copy));
    }
}

TEST_F(JobQueueTest, ZeroJobBatchGivesTheEmptyFenceWithoutCombine)
{
    CombineState state;
    JobFence fence;
    ScheduleJobBatch(fence, CountBatchJob, &state, 0, CombineBatch);
    EXPECT_EQ(nullptr, fence.group);
    EXPECT_EQ(0u, fence.version);
    EXPECT_TRUE(HasFenceCompleted(fence));
    WaitForJobFence(fence);
    EXPECT_EQ(0, state.combineRuns.load());

    // The same rule one level lower: a group created with no jobs and then submitted also yields
    // the empty fence, so callers need no special case for zero.
    JobGroup* empty = GetJobQueue()->CreateGroupWithJobs(0, nullptr, 0);
    JobFence submitted = GetJobQueue()->SubmitGroup(empty, 0);
    EXPECT_EQ(JobFence(), submitted);
}

namespace
{
struct StageState
{
    std::atomic<int> done[3];
    std::atomic<int> outOfOrder{0};
    StageState()
    {
        // The array has no initialiser, and before C++20 a default-constructed atomic holds no
        // defined value, so each count is stored explicitly.
        for (auto& d : done)
            d.store(0);
    }
};
constexpr int kStageJobs = 6;

// Each job checks both neighbours before counting itself. A stage 1 job expects done[0] to be 6
// and done[2] to be 0, and anything else adds to outOfOrder. The tests on Stage keep the index
// inside the array, as stage 0 has no predecessor and stage 2 no successor.
template<int Stage>
void StageJob(void* userData, unsigned)
{
    StageState* state = static_cast<StageState*>(userData);
    if (Stage > 0 && state->done[Stage - 1].load() != kStageJobs)
        state->outOfOrder.fetch_add(1);
    if (Stage < 2 && state->done[Stage + 1].load() != 0)
        state->outOfOrder.fetch_add(1);
    state->done[Stage].fetch_add(1);
}
}

TEST_F(JobQueueTest, DependencyLineInOneBatchRunsInOrder)
{
    JobTestWatchdog watchdog("A->B->C");
    for (int round = 0; round < 30; ++round)
    {
        StageState state;
        JobFence a, b, c;
        {
            JobBatch batch(0, kJobBatchNeverKick);
            // Collected in reverse so that the FIFO hands C out first.
            batch.ScheduleJobBatch(a, StageJob<0>, &state, kStageJobs, nullptr, JobFence());
            // The dependency is named by a fence whose group has not been kicked yet, so the batch
            // must have filled in a as soon as it collected the first stage.
            batch.ScheduleJobBatch(b, StageJob<1>, &state, kStageJobs, nullptr, a);
            batch.ScheduleJobBatch(c, StageJob<2>, &state, kStageJobs, nullptr, b);
            EXPECT_EQ(0, state.done[0].load()) << "a batch runs nothing before it is kicked";
            batch.KickJobs();
        }
        // Waiting on the last stage is enough to know that all three have run, since c depends on
        // b and b on a. The waits on a and b below should find finished work.
        WaitForJobFence(c);
        ASSERT_EQ(0, state.outOfOrder.load()) << "round " << round;
        ASSERT_EQ(kStageJobs, state.done[2].load());
        WaitForJobFence(a);
        WaitForJobFence(b);
    }
}

TEST_F(JobQueueTest, DependantOfRunningGroupWaitsForIt)
{
    JobTestWatchdog watchdog("parked dependant");
    // Repeats the whole scene for the flag values from 0 up to kJobFlagPriority, so both plain and
    // priority groups are tried as the running group and as the dependant.
    for (int flags = 0; flags <= kJobFlagPriority; ++flags)
    {
        Gate gate;
        JobFence first;
        ScheduleJob(first, WaitAtGate, &gate, JobFence(), flags);
        SpinUntil(gate.started);
        StageState state;
        // Starts one short, at 5 of 6. A dependant that runs too early finds the previous stage
        // incomplete and is recorded in outOfOrder.
        state.done[0].store(kStageJobs - 1);
        JobFence second;
        ScheduleJobBatchWithDependency(second, StageJob<1>, &state, kStageJobs, &first, nullptr, flags);
        EXPECT_FALSE(HasFenceCompleted(second));
        EXPECT_EQ(0, state.done[1].load());
        // The dependants' check sees all of A's jobs done once the gate job has counted itself.
        state.done[0].fetch_add(1);
        // Opened only after the sixth count is in place. In the other order a dependant could
        // start rightly and still read 5.
        gate.open.store(true);
        WaitForJobFence(second);
        EXPECT_EQ(kStageJobs, state.done[1].load());
        EXPECT_EQ(0, state.outOfOrder.load());
        EXPECT_TRUE(HasFenceCompleted(first));
        WaitForJobFence(first);
    }
}

TEST_F(JobQueueTest, WaitingBeforeKickRunsTheGroupOnTheWaitingThread)
{
    JobTestWatchdog watchdog("wait before kick");
    std::atomic<int> counter{0};
    JobFence fence;
    // Nothing in this batch reaches the workers until KickJobs, so the wait below can only finish
    // if the waiting thread runs the group itself.
    JobBatch batch(0, kJobBatchNeverKick);
    batch.ScheduleJob(fence, IncrementCounter, &counter, JobFence());
    EXPECT_FALSE(HasFenceCompleted(fence));
    WaitForJobFence(fence);
    EXPECT_EQ(1, counter.load());
    // Comes after the group has already run, so the kick meets work that is finished.
    batch.KickJobs();
}

namespace
{
struct SleepProbe
{
    Gate gate;
    JobGroup* group = nullptr;
    std::atomic<bool> sawParkedWaiter{false};
    std::atomic<bool> armed{false};
    std::atomic<bool> stop{false};
};

// A thread that goes to sleep on a group adds a job record to it whose function wakes that thread.
// Finding such a record in the group's list is therefore how an outside thread can tell that
// somebody is parked.
bool HasParkedWakeRecord(JobGroup* group)
{
    for (JobRecord* job = group->GetFirstJob(); job != nullptr; job = job->next)
    {
        if (job->function == reinterpret_cast<void*>(&WakeWaitingThread))
            return true;
    }
    return false;
}
}

TEST_F(JobQueueTest, MainThreadSleepsInWaitForGroup)
{
    JobTestWatchdog watchdog("main thread sleep");
    // The sleeping wait under test belongs to the main thread, so the test is meaningless on
    // another one.
    ASSERT_TRUE(CurrentThreadIsMainThread());
    SleepProbe probe;
    JobFence fence;
    ScheduleJob(fence, WaitAtGate, &probe.gate, JobFence());
    // A worker must own the gate job before the main thread waits. Otherwise the main thread could
    // pick it up as help and spin inside it, never parking the record that the observer needs to
    // see before it opens the gate.
    SpinUntil(probe.gate.started);
    // Stored before the observer starts, because WaitForJobFence changes the fence itself and the
    // observer would otherwise read it at the same time.
    probe.group = fence.group;

    // Opens the gate only once the main thread has parked its wake-up record and gone to sleep.
    std::thread observer([&probe] {
        while (!probe.stop.load())
        {
            if (HasParkedWakeRecord(probe.group))
            {
                probe.sawParkedWaiter.store(true);
                break;
            }
            std::this_thread::yield();
        }
        probe.gate.open.store(true);
    });
    WaitForJobFence(fence);
    probe.stop.store(true);
    // The observer uses probe by reference, so it has to end before the results are read and probe
    // goes out of scope.
    observer.join();
    EXPECT_TRUE(probe.sawParkedWaiter.load());
    EXPECT_EQ(1, probe.gate.ran.load());
}

namespace
{
struct WorkerWaitState
{
    Gate gate;
    JobFence inner;
    std::atomic<bool> waited{false};
};

void WaitInsideJob(void* userData)
{
    WorkerWaitState* state = static_cast<WorkerWaitState*>(userData);
    // Waits on a private copy and does not clear it, because the test still holds the shared fence
    // and waits on it at the end.
    JobFence copy = state->inner;
    WaitForJobFenceNoClear(copy);
    // True only if the gate job had already counted itself when the wait returned. A wait that
    // returned too early leaves it false.
    state->waited.store(state->gate.ran.load() == 1);
}
}

TEST_F(JobQueueTest, WorkerWaitingOnFenceSpinsUntilItFinishes)
{
    JobTestWatchdog watchdog("worker wait");
    WorkerWaitState state;
    ScheduleJob(state.inner, WaitAtGate, &state.gate, JobFence());
    SpinUntil(state.gate.started);
    JobFence outer;
    ScheduleJob(outer, WaitInsideJob, &state, JobFence());
    // The worker may reach its wait before or after the gate opens. Both are allowed, since the
    // check inside the job only needs the inner job to have run by the time the wait returns.
    state.gate.open.store(true);
    WaitForJobFence(outer);
    EXPECT_TRUE(state.waited.load());
    // Clears the inner fence, so it must follow the wait on outer: until then the outer job may
    // still be copying it.
    WaitForJobFence(state.inner);
}

namespace
{
struct NestedState
{
    std::atomic<int> leaves{0};
};

// Waits from inside a job. With 16 parents on three workers, all workers can be in this wait at
// once, so the children only get done if waiting threads run jobs themselves.
void NestedParent(void* userData)
{
    NestedState* state = static_cast<NestedState*>(userData);
    JobFence children[4];
    for (JobFence& child : children)
        ScheduleJob(child, IncrementCounter, &state->leaves, JobFence());
    for (JobFence& child : children)
        WaitForJobFence(child);
}
}

TEST_F(JobQueueTest, JobsScheduleAndWaitOnFurtherJobs)
{
    JobTestWatchdog watchdog("nested jobs");
    NestedState state;
    JobFence parents[16];
    for (JobFence& parent : parents)
        ScheduleJob(parent, NestedParent, &state, JobFence());
    for (JobFence& parent : parents)
        WaitForJobFence(parent);
    // 16 parents with 4 children each.
    EXPECT_EQ(64, state.leaves.load());
}

namespace
{
struct RaceState
{
    std::atomic<int> counter{0};
};

void ScheduleFromThread(RaceState* state, int count)
{
    for (int i = 0; i < count; ++i)
    {
        JobFence fence;
        // The two remainders mix independently and repeat every 6 jobs: job 0 is priority with a
        // wait, 1 plain with polling, 2 plain with a wait and 3 priority with polling.
        ScheduleJob(fence, IncrementCounter, &state->counter, JobFence(), i % 3 == 0 ? kJobFlagPriority : 0);
        if (i % 2 == 0)
            WaitForJobFence(fence);
        else
            while (!HasFenceCompleted(fence))
                ExecuteOneJobIfAvailable();
    }
}
}

TEST_F(JobQueueTest, ManyThreadsScheduleAndWaitConcurrently)
{
    JobTestWatchdog watchdog("concurrent scheduling");
    RaceState state;
    const int kPerThread = 300;
    std::thread others[3];
    for (std::thread& t : others)
        t = std::thread(ScheduleFromThread, &state, kPerThread);
    // The main thread joins the three others, so four threads schedule 300 jobs each and the
    // counter must reach 1200.
    ScheduleFromThread(&state, kPerThread);
    for (std::thread& t : others)
        t.join();
    EXPECT_EQ(4 * kPerThread, state.counter.load());
}

TEST_F(JobQueueTest, SchedulingIntoUnfinishedFenceCompletesTheOldWorkFirst)
{
    JobTestWatchdog watchdog("fence reuse");
    Gate gate;
    JobFence fence;
    ScheduleJob(fence, WaitAtGate, &gate, JobFence());
    SpinUntil(gate.started);
    // Another thread has to open the gate, because the main thread is held in the next ScheduleJob
    // until the gate job is done.
    std::thread opener([&gate] { gate.open.store(true); });
    std::atomic<int> counter{0};
    ScheduleJob(fence, IncrementCounter, &counter, JobFence());
    // Checked with no wait in between: the scheduling call itself must have waited for the fence's
    // old job before reusing the fence.
    EXPECT_EQ(1, gate.ran.load());
    opener.join();
    WaitForJobFence(fence);
    EXPECT_EQ(1, counter.load());
}

TEST_F(JobQueueTest, MultipleJobsRunEachFunctionOnceUnderOneFence)
{
    JobTestWatchdog watchdog("multiple jobs");
    std::atomic<int> counters[5];
    JobFunctionAndData jobs[5];
    for (int i = 0; i < 5; ++i)
    {
        counters[i].store(0);
        jobs[i] = {IncrementCounter, &counters[i]};
    }
    JobFence fence;
    ScheduleMultipleJobs(fence, jobs, 5);
    WaitForJobFence(fence);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(1, counters[i].load()) << "job " << i;

    // An invented fence that points at no real group. With zero jobs the call must return before
    // it waits on the fence or writes to it, as following this pointer would crash.
    JobFence untouched{reinterpret_cast<JobGroup*>(0x10), 42};
    ScheduleMultipleJobs(untouched, jobs, 0);
    EXPECT_EQ(reinterpret_cast<JobGroup*>(0x10), untouched.group);
    EXPECT_EQ(42u, untouched.version);
}

TEST_F(JobQueueTest, OversizedBatchFailsLoudlyInsteadOfWrapping)
{
    CombineState state;
    LogTestCapture capture;
    // A count this large is refused as a whole: the error is logged, the empty fence comes back
    // and not one job runs.
    JobFence fence = GetJobQueue()->ScheduleJobBatch(CountBatchJob, &state, 0x40000000, nullptr, nullptr, 0, 0);
    EXPECT_EQ(JobFence(), fence);
    bool reported = false;
    // Accumulates over the captured calls, so other messages do no harm. The text and the error
    // bit must match in the same call.
    for (const CapturedListenerCall& call : capture.listened)
        reported |= WithoutLineEnd(call.text) == kJobBatchTooLargeMessage && (call.mode & kLogModeError) != 0;
    EXPECT_TRUE(reported);
    EXPECT_EQ(0, state.jobsRun.load());
}

TEST_F(JobQueueTest, WakeCounterSettlesAtMinusTheSleepersAndNeverPassesTheLimit)
{
    JobTestWatchdog watchdog("wake counter");
    JobQueue* queue = GetJobQueue();
    // Waits until all three workers sleep, when the counter reads -3, so that the wake calls below
    // start from a known state.
    while (queue->GetWakeCounter() != -kTestWorkers)
        std::this_thread::yield();
    for (int i = 0; i < 20; ++i)
    {
        // Asks for far more wake-ups than there are workers. Without a limit, twenty calls would
        // leave about 20000 tokens for the workers to use up before they could sleep again.
        queue->WakeWorkers(1000);
        EXPECT_LE(queue->GetWakeCounter(), kTestWorkers);
    }
    // Woken workers find nothing, use up the tokens and sleep again.
    while (queue->GetWakeCounter() != -kTestWorkers)
        std::this_thread::yield();
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, IncrementCounter, &counter, JobFence());
    // Polls without helping, so the job can only be run by a worker, which proves that scheduling
    // wakes a sleeping one.
    while (!HasFenceCompleted(fence))
        std::this_thread::yield();
    EXPECT_EQ(1, counter.load());
    // No waiting call has cleared the fence, so it is done by hand.
    ClearJobFence(fence);
}

TEST_F(JobQueueTest, ShutdownActsOnlyOnce)
{
    JobQueue* queue = GetJobQueue();
    queue->Shutdown(kJobQueueQuitImmediately);
    EXPECT_TRUE(queue->IsShutDown());
    // The second call asks for a different quit mode and must change nothing. TearDown then
    // destroys a queue that is already shut down.
    queue->Shutdown(kJobQueueQuitWhenIdle);
    EXPECT_TRUE(queue->IsShutDown());
}

namespace
{
void DummyModuleCallback(void*)
{
}

// The module lists live as long as the process: the test puts back what it found, also after a
// failed expectation, so that a repeated run starts from the same lists.
class ModuleListsRestorer
{
public:
    // Taking the array by reference lets the compiler check that there are exactly three lists.
    explicit ModuleListsRestorer(FixedCallbackList<>* const (&lists)[3])
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Lists[i] = lists[i];
            // Copies the whole list by value, so restoring also undoes entries that the test never
            // unregisters.
            m_Saved[i] = *lists[i];
        }
    }
    ~ModuleListsRestorer()
    {
        for (int i = 0; i < 3; ++i)
            *m_Lists[i] = m_Saved[i];
    }

private:
    FixedCallbackList<>* m_Lists[3];
    FixedCallbackList<> m_Saved[3];
};
}

TEST(JobSystemModule, RegistersOneCallbackInEachModuleListAndRefusesFullLists)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    FixedCallbackList<>* lists[] = {&callbacks.registerInternalCalls, &callbacks.initialize, &callbacks.cleanup};
    // Created before the first registration, so the saved lists do not contain the test's own
    // entries.
    ModuleListsRestorer restorer(lists);
    uint32_t before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = lists[i]->GetCount();
    RegisterJobSystemModule();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(before[i] + 1, lists[i]->GetCount()) << "list " << i;

    static int fillers[FixedCallbackListCore::kMaxCallback];
    int added = 0;
    // Each filler has its own address as user data, so the Unregister calls below can name each
    // entry separately. The index stays in range because the loop ends as soon as the list is
    // full.
    while (callbacks.initialize.GetCount() < FixedCallbackListCore::kMaxCallback)
        callbacks.initialize.Register(DummyModuleCallback, &fillers[added++]);
    uint32_t full = callbacks.initialize.GetCount();
    {
        LogTestCapture capture;
        RegisterJobSystemModule();
        // Only the initialize list was filled up, so the second registration should be refused
        // there and nowhere else.
        int refusals = 0;
        for (const CapturedListenerCall& call : capture.listened)
            refusals += WithoutLineEnd(call.text) == "Callback registration failed. Increase kMaxCallback." && call.mode == 0x11;
        EXPECT_EQ(1, refusals);
    }
    EXPECT_EQ(full, callbacks.initialize.GetCount());
    for (int i = 0; i < added; ++i)
        callbacks.initialize.Unregister(DummyModuleCallback, &fillers[i]);
}

TEST_F(JobQueueTest, ChainedGroupsCountTheirJobsAndRunWhenKicked)
{
    JobQueue* queue = GetJobQueue();
    CombineState state;
    std::atomic<int> counter{0};
    JobGroup* first = queue->CreateBatchGroupChained(CountBatchJob, &state, 5, CombineBatch, nullptr, 0, nullptr);
    // Passing first links the new group behind it, which makes a chain of two that can be kicked
    // in one call.
    JobGroup* second = queue->CreateSingleJobGroupChained(IncrementCounter, &counter, nullptr, 0, first);
    EXPECT_EQ(5, first->GetJobCount());
    // The combine step counts as a job here, giving 5 + 1 = 6, while GetJobCount leaves it out.
    EXPECT_EQ(6, first->CountJobs());
    EXPECT_EQ(1, second->GetJobCount());
    EXPECT_NE(0u, first->pending.load() & kPendingReferenced);
    EXPECT_NE(0u, second->pending.load() & kPendingReferenced);
    EXPECT_EQ(2, CountGroupsInChain(first, second));
    // The fences are taken before the kick, while both groups still carry the versions they were
    // created with. Afterwards a group may finish and be reused at any moment.
    JobFence fences[2] = {MakeJobFence(first), MakeJobFence(second)};
    EXPECT_FALSE(HasFenceCompleted(fences[0]));
    queue->KickGroupChain(first, second);
    for (JobFence& fence : fences)
        WaitForJobFence(fence);
    EXPECT_EQ(5, state.jobsRun.load());
    EXPECT_EQ(1, state.combineRuns.load());
    EXPECT_EQ(1, counter.load());
}

namespace
{
// Adds index + 1 rather than the index, so that job 0 leaves a trace as well: four jobs give 1 + 2
// + 3 + 4 = 10.
void AddIndexPlusOne(void* userData, unsigned index)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(static_cast<int>(index) + 1);
}
}

// A queue without workers whose group, group node or job record cannot be allocated: the
// failure is reported and the work runs on the scheduling thread, which gets the finished fence.
TEST(JobQueueOutOfMemory, WorkThatCannotBeQueuedRunsOnTheSchedulingThread)
{
    JobTestWatchdog watchdog("out of memory");
    // The pools start empty, so every group and record below is allocated.
    DestroyJobPools();
    // A local queue separate from the global one. With no workers, only the calling thread can run
    // its jobs.
    JobQueue queue(0, 0, -1, 0, "Out Of Memory Queue", "Out Of Memory Worker");
    struct Case
    {
        const char* name;
        int successes; // allocations under the label served before every later one fails
        bool batch;
    };
    // Group then node then record; a failed record gives its group back to the pool, where the
    // batch takes it from.
    const Case kCases[] = {
        {"group", 0, false},
        {"group node", 1, false},
        {"job record", 2, false},
        {"batch record", 0, true},
    };
    // The order of the cases matters: the last one relies on the group that the failed record
    // before it left in the pool, so moving a case changes which allocation fails.
    for (const Case& c : kCases)
    {
        std::atomic<int> counter{0};
        MemoryReportCapture reports;
        MemoryManager::FailAllocationsForTests(kMemThread, c.successes);
        JobFence fence = c.batch ? queue.ScheduleJobBatch(AddIndexPlusOne, &counter, 4, nullptr, nullptr, 0, 0)
                                 : queue.ScheduleJob(IncrementCounter, &counter, nullptr, 0, 0);
        MemoryManager::FailAllocationsForTests(kMemThread, -1);
        // No wait stands between scheduling and these checks. An empty fence together with a full
        // counter means that the work was done inside the call.
        EXPECT_EQ(JobFence(), fence) << c.name;
        EXPECT_EQ(c.batch ? 1 + 2 + 3 + 4 : 1, counter.load()) << c.name;
        int outOfMemory = 0;
        for (const CapturedMemoryReport& report : reports.GetReports())
            outOfMemory += report.mode == kLogModeOutOfMemoryError ? 1 : 0;
        // One failed allocation must give exactly one report, even for the batch with its four
        // jobs.
        EXPECT_EQ(1, outOfMemory) << c.name;
    }
    // With memory again the queue takes jobs as before (from the ready stack, which the waiting
    // thread empties: this queue has no workers).
    std::atomic<int> counter{0};
    JobFence fence = queue.ScheduleJob(IncrementCounter, &counter, nullptr, 0, kJobQueueFlagPriority);
    EXPECT_NE(nullptr, fence.group);
    // Without workers this returns only if the waiting thread takes the job from the ready stack
    // and runs it.
    queue.WaitForGroup(fence.group, fence.version);
    EXPECT_EQ(1, counter.load());
    queue.Shutdown(kJobQueueQuitImmediately);
}

namespace
{
// A job that waits from inside the queue (the outer job) and, laid out above the jobs it needs,
// a waiting job (the stolen one) whose fence depends on the outer job. A waiting thread that ran
// the stolen job beneath the outer job could never return to the outer job: the stolen job would
// wait for good on a dependant of a job lower on its own thread's stack.
struct NestedWaitScene
{
    static constexpr int kNeededJobs = 4;
    Gate hold;
    // Set once all fences of the scene are filled in. The stolen job may start on a free worker
    // before the dependant has been scheduled.
    std::atomic<bool> laidOut{false};
    JobFence needed;
    JobFence outer;
    JobFence stolen;
    JobFence dependant;
    std::atomic<int> neededRuns{0};
    std::atomic<int> dependantRuns{0};
    std::atomic<bool> outerSawNeeded{false};
    std::atomic<bool> stolenSawDependant{false};
};

void RunNeededJob(void* userData, unsigned)
{
    static_cast<NestedWaitScene*>(userData)->neededRuns.fetch_add(1);
}

void WaitForNeededJobs(void* userData)
{
    NestedWaitScene* scene = static_cast<NestedWaitScene*>(userData);
    // The wait under test. The waiting thread may run the needed jobs here but must leave the
    // stolen job alone.
    WaitForJobFenceNoClear(scene->needed);
    scene->outerSawNeeded.store(scene->neededRuns.load() == NestedWaitScene::kNeededJobs);
}

void RunDependantJob(void* userData)
{
    static_cast<NestedWaitScene*>(userData)->dependantRuns.fetch_add(1);
}

void WaitForDependantJob(void* userData)
{
    NestedWaitScene* scene = static_cast<NestedWaitScene*>(userData);
    // Before laidOut is set the dependant's fence may still be empty. An empty fence reads as
    // finished, so the wait below would return at once and the check would fail.
    SpinUntil(scene->laidOut);
    WaitForJobFenceNoClear(scene->dependant);
    scene->stolenSawDependant.store(scene->dependantRuns.load() == 1);
}
}

TEST(JobQueueNestedWait, AWaitInsideAJobNeverRunsAJobThatWaitsForIt)
{
    struct Case
    {
        const char* name;
        int workers;
        bool mainRunsOuter; // else a worker runs it
        bool mainHelps;     // else the main thread only looks at the fences
        int iterations;
    };
    // With one worker held at the gate while the ready stack is laid out (outer job on top, the
    // stolen job, the needed jobs), the thread that runs the outer job meets the stolen job first
    // every time; the main thread that only looks leaves everything to the one worker.
    const Case kCases[] = {
        {"one worker runs the outer job, the main thread only looks", 1, false, false, 20},
        {"the main thread runs the outer job, one worker", 1, true, true, 20},
        {"three workers and a helping main thread", 3, false, true, 300},
    };
    for (const Case& c : kCases)
    {
        JobTestWatchdog watchdog(c.name, 60);
        ASSERT_NE(nullptr, CreateJobQueue("Nested Wait Job System", "Nested Wait Worker", c.workers));
        for (int i = 0; i < c.iterations; ++i)
        {
            NestedWaitScene scene;
            JobFence hold;
            // Occupies one worker during the layout. In the cases with a single worker nothing can
            // then be taken from the stack too soon.
            ScheduleJob(hold, WaitAtGate, &scene.hold, JobFence(), kJobFlagPriority);
            SpinUntil(scene.hold.started);
            ScheduleJobBatch(scene.needed, RunNeededJob, &scene, NestedWaitScene::kNeededJobs, nullptr, kJobFlagPriority);
            ScheduleJob(scene.stolen, WaitForDependantJob, &scene, JobFence(), kJobFlagPriority);
            // Scheduled after the stolen and needed jobs so that it lies on top of the stack and
            // is taken first.
            ScheduleJob(scene.outer, WaitForNeededJobs, &scene, JobFence(), kJobFlagPriority);
            // Depends on the outer job, which closes the circle: stolen waits for dependant,
            // dependant for outer, and outer would wait for stolen if that ran beneath it.
            ScheduleJob(scene.dependant, RunDependantJob, &scene, scene.outer, kJobFlagPriority);
            scene.laidOut.store(true);
            if (c.mainRunsOuter)
            {
                // The only worker is still at the gate, so the main thread gets the outer job and
                // has to find the four needed jobs beneath the stolen one by itself.
                ASSERT_TRUE(ExecuteOneJobIfAvailable()) << c.name;
            }
            scene.hold.open.store(true);
            if (c.mainHelps)
            {
                WaitForJobFenceNoClear(scene.stolen);
                WaitForJobFenceNoClear(scene.dependant);
            }
            else
            {
                // Looks without helping, so the single worker must get through the whole scene
                // alone.
                while (!HasFenceCompleted(scene.stolen) || !HasFenceCompleted(scene.dependant))
                    std::this_thread::yield();
            }
            EXPECT_TRUE(scene.outerSawNeeded.load()) << c.name << ", iteration " << i;
            EXPECT_TRUE(scene.stolenSawDependant.load()) << c.name << ", iteration " << i;
            // The jobs hold pointers into scene, so all five fences are waited on before it goes
            // out of scope at the end of the iteration.
            WaitForJobFence(hold);
            WaitForJobFence(scene.outer);
            WaitForJobFence(scene.needed);
            WaitForJobFence(scene.stolen);
            WaitForJobFence(scene.dependant);
        }
        DestroyJobQueue();
    }
}
