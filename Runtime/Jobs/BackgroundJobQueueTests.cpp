// Tests of the background job queue: draining at shutdown, its own workers, dependencies, and
// the in-order main-thread callbacks.
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Utilities/ProcessorFeatures.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
// Runs on many workers at once against one counter, so the addition has to be atomic.
void IncrementCounter(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
}

TEST(BackgroundJobQueue, WorkersAreSixteenLowestPriorityBackgroundWorkers)
{
    BackgroundJobQueue queue;
    JobQueue* jobs = queue.GetJobQueue();
    ASSERT_EQ(16u, jobs->GetWorkerCount());
    EXPECT_STREQ("BackgroundWorker", jobs->GetQueueName());
    for (uint32_t i = 0; i < jobs->GetWorkerCount(); ++i)
    {
        EXPECT_EQ(kLowestPriority, jobs->GetWorker(i).GetPriority());
        EXPECT_EQ(32768u, jobs->GetWorker(i).GetTempAllocatorSize());
        EXPECT_STREQ("BackgroundWorker", jobs->GetWorker(i).GetName());
    }
}

TEST(BackgroundJobQueue, StoppingRunsEveryQueuedJobFirst)
{
    JobTestWatchdog watchdog("background drain");
    std::atomic<int> counter{0};
    // Declared after the counter, so it is destroyed first: the destructor joins any workers still
    // running while the counter they write to is alive.
    BackgroundJobQueue queue;
    JobFence fences[100];
    for (JobFence& fence : fences)
        queue.ScheduleJob(fence, IncrementCounter, &counter, JobFence());
    // A worker told to quit when idle leaves only once it finds both ready lists empty, and the
    // shutdown joins the threads, so the count read next is final.
    queue.StopWorkers();
    EXPECT_EQ(100, counter.load());
    // Fences stay readable because a shutdown keeps the pooled groups. A group at counter 4 gives
    // a fence of version 6; the counter is 5 while it runs and 6 once finished, and only 4 and 5
    // read as unfinished.
    for (JobFence& fence : fences)
        EXPECT_TRUE(queue.HasFenceCompleted(fence));
}

namespace
{
struct ThreadRecord
{
    std::atomic<ThreadId> thread{0};
};

void RecordThread(void* userData)
{
    static_cast<ThreadRecord*>(userData)->thread.store(Thread::GetCurrentThreadID());
}
}

TEST(BackgroundJobQueue, JobsRunOnTheBackgroundWorkers)
{
    JobTestWatchdog watchdog("background threads");
    // Gives the process a second set of workers, so the check can tell that background jobs do not
    // land on the main queue's threads.
    CreateJobQueue("Main For Background", "Main Worker", 2);
    BackgroundJobQueue queue;
    ThreadRecord records[8];
    JobFence fences[8];
    for (int i = 0; i < 8; ++i)
        queue.ScheduleJob(fences[i], RecordThread, &records[i], JobFence());
    // Polls instead of calling WaitForFence: a wait takes a group that has not started and runs
    // its job on the calling thread, which would then record this thread and fail the check below.
    for (JobFence& fence : fences)
        while (!queue.HasFenceCompleted(fence))
            Thread::Sleep(0.0);
    for (const ThreadRecord& record : records)
    {
        bool onBackgroundWorker = false;
        for (uint32_t w = 0; w < queue.GetJobQueue()->GetWorkerCount(); ++w)
            onBackgroundWorker |= queue.GetJobQueue()->GetWorker(w).GetThreadID() == record.thread.load();
        EXPECT_TRUE(onBackgroundWorker);
    }
    // Has to come after the comparison: the shutdown destroys the worker thread objects that
    // GetWorker reads.
    queue.StopWorkers();
    DestroyJobQueue();
}

namespace
{
struct OrderState
{
    std::atomic<int> firstDone{0};
    // -1 until the second job runs, then 0 if it came too early or 1 if the first had stored its
    // flag.
    std::atomic<int> secondSawFirst{-1};
};

void OrderFirst(void* userData)
{
    static_cast<OrderState*>(userData)->firstDone.store(1);
}

void OrderSecond(void* userData)
{
    OrderState* state = static_cast<OrderState*>(userData);
    state->secondSawFirst.store(state->firstDone.load());
}
}

TEST(BackgroundJobQueue, DependentJobRunsAfterItsDependency)
{
    JobTestWatchdog watchdog("background dependency");
    BackgroundJobQueue queue;
    for (int round = 0; round < 20; ++round)
    {
        OrderState state;
        JobFence first, second;
        queue.ScheduleJob(first, OrderFirst, &state, JobFence());
        queue.ScheduleJob(second, OrderSecond, &state, first);
        queue.WaitForFence(second);
        ASSERT_EQ(1, state.secondSawFirst.load()) << "round " << round;
        queue.WaitForFence(first);
    }
}

namespace
{
struct CallbackLog
{
    std::vector<int> order;
    BackgroundJobQueue* queue = nullptr;
};

struct CallbackItem
{
    CallbackLog* log;
    int value;
    CallbackItem* follower;
};

void RecordCallback(void* userData)
{
    CallbackItem* item = static_cast<CallbackItem*>(userData);
    item->log->order.push_back(item->value);
    // Queued from inside the drain: the follower goes behind the callbacks already waiting, and
    // the same ExecuteMainThreadJobs call still reaches it, since that loop runs until the queue
    // is empty.
    if (item->follower != nullptr)
        item->log->queue->ScheduleMainThreadJob(RecordCallback, item->follower);
}
}

TEST(BackgroundJobQueue, MainThreadCallbacksRunInOrderIncludingOnesQueuedMeanwhile)
{
    BackgroundJobQueue queue;
    CallbackLog log;
    log.queue = &queue;
    queue.ExecuteMainThreadJobs();
    EXPECT_TRUE(log.order.empty());

    CallbackItem late{&log, 99, nullptr};
    // Item 1 queues late while 2 and 3 still wait, so 99 lands behind them.
    CallbackItem items[4] = {{&log, 0, nullptr}, {&log, 1, &late}, {&log, 2, nullptr}, {&log, 3, nullptr}};
    for (CallbackItem& item : items)
        queue.ScheduleMainThreadJob(RecordCallback, &item);
    queue.ExecuteMainThreadJobs();
    const std::vector<int> expected = {0, 1, 2, 3, 99};
    EXPECT_EQ(expected, log.order);

    // Nodes are reused: a second round runs the same way.
    log.order.clear();
    for (CallbackItem& item : items)
        queue.ScheduleMainThreadJob(RecordCallback, &item);
    queue.ExecuteMainThreadJobs();
    EXPECT_EQ(expected, log.order);
}

namespace
{
struct ProducerState
{
    BackgroundJobQueue* queue;
    std::atomic<int> executed{0};
};

void CountOnMainThread(void* userData)
{
    static_cast<ProducerState*>(userData)->executed.fetch_add(1);
}

void QueueCallbackFromWorker(void* userData)
{
    ProducerState* state = static_cast<ProducerState*>(userData);
    state->queue->ScheduleMainThreadJob(CountOnMainThread, state);
}
}

TEST(BackgroundJobQueue, CallbacksQueuedFromWorkersReachTheMainThread)
{
    JobTestWatchdog watchdog("callbacks from workers");
    BackgroundJobQueue queue;
    ProducerState state{&queue};
    JobFence fences[50];
    for (JobFence& fence : fences)
        queue.ScheduleJob(fence, QueueCallbackFromWorker, &state, JobFence());
    // Joining the workers first guarantees that all 50 callbacks are queued, so a single drain is
    // enough. The callback queue itself lives until the destructor.
    queue.StopWorkers();
    queue.ExecuteMainThreadJobs();
    EXPECT_EQ(50, state.executed.load());
}

TEST(BackgroundJobQueue, GlobalQueueExistsOnlyBetweenCreateAndDestroy)
{
    EXPECT_EQ(nullptr, GetBackgroundJobQueue());
    CreateBackgroundJobQueue();
    EXPECT_NE(nullptr, GetBackgroundJobQueue());
    std::atomic<int> counter{0};
    GetBackgroundJobQueue()->ScheduleMainThreadJob(IncrementCounter, &counter);
    // Nothing drained the callback, so the destructor drops it with its node, without calling it
    // or touching its user data.
    DestroyBackgroundJobQueue();
    EXPECT_EQ(nullptr, GetBackgroundJobQueue());
    EXPECT_EQ(0, counter.load());
}

TEST(JobSystem, InitializeAndDestroyBringUpAndTearDownEveryPart)
{
    JobTestWatchdog watchdog("job system lifecycle");
    // The default worker count is one less than the processors, here 3 - 1 = 2, and is fixed once
    // the main queue is built.
    SetProcessorCountOverride(3);
    InitializeJobSystem();
    SetProcessorCountOverride(0);
    ASSERT_TRUE(HasJobQueue());
    EXPECT_EQ(2u, GetJobWorkerCount());
    EXPECT_STREQ("Kavri Job System", GetJobQueue()->GetQueueName());
    EXPECT_STREQ("Worker Thread", GetJobQueue()->GetThreadName());
    EXPECT_NE(nullptr, GetBackgroundJobQueue());
    EXPECT_NE(nullptr, GetGlobalJobBatch());
    StopJobSystemWorkers();
    // The global batch collected nothing, so its closing kick returns before it reaches the
    // already stopped main queue.
    DestroyJobSystem();
    EXPECT_FALSE(HasJobQueue());
    EXPECT_EQ(nullptr, GetBackgroundJobQueue());
    EXPECT_EQ(nullptr, GetGlobalJobBatch());
}
