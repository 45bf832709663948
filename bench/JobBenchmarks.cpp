// Benchmarks of the job system against a plain thread pool over a mutex and a condition
// variable: empty jobs one by one and in batches of 1,000, a parallel-for over 1M items and the
// round trip of waiting on one fence. Both sides use the same fixed number of workers. The same
// work done inline on the calling thread is the floor either can reach.
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Workers are started outside the timed loops, and an iteration typically submits work and blocks
// until it has finished. On the queue side a JobFence ties a ScheduleJob or ScheduleJobBatch call
// to the wait that follows it; on the pool side Submit raises a pending count and WaitAll blocks
// until the workers have brought it back to zero. The parallel sums all go through SumRange, so
// their variants differ in dispatch and not in arithmetic. A JobSystemScope has to be alive before
// a benchmark schedules onto the queue.
constexpr int kBenchWorkers = 3;
constexpr int kSingleJobs = 100;
constexpr int kBatchJobs = 1000;
constexpr int kParallelItems = 1 << 20;

// The comparison: one locked deque, workers sleeping on a condition variable, completion counted
// under a second condition variable.
class StdThreadPool
{
public:
    explicit StdThreadPool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_Threads.emplace_back([this] { Run(); });
    }
    // Tasks still queued are run before the join returns, because Run leaves its loop only once
    // the deque is empty.
    ~StdThreadPool()
    {
        {
            // The flag changes under the mutex so that a worker that has just tested its wait
            // condition, but is not yet asleep, cannot miss the notification.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Work.notify_all();
        for (std::thread& t : m_Threads)
            t.join();
    }
    void Submit(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Tasks.push_back(std::move(task));
            // Raised under the same lock as the push, so no worker can finish the task before it
            // is counted and WaitAll cannot see zero while a task is queued.
            ++m_Pending;
        }
        // Sent after the lock is released, so the woken worker does not at once block on a mutex
        // the submitter still holds.
        m_Work.notify_one();
    }
    // Waits for the pool as a whole, not for the caller's own tasks: with several submitters it
    // would return only when the combined count is zero. With nothing submitted it returns at
    // once.
    void WaitAll()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_Pending == 0; });
    }

private:
    void Run()
    {
        for (;;)
        {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Work.wait(lock, [this] { return m_Quit || !m_Tasks.empty(); });
                // An empty deque after the wait means that m_Quit was set; with tasks left, a
                // quitting pool carries on working.
                if (m_Tasks.empty())
                    return;
                task = std::move(m_Tasks.front());
                m_Tasks.pop_front();
            }
            // Runs without the lock, so that workers can execute tasks in parallel and a task may
            // itself call Submit. An exception leaving the task would end the process, as nothing
            // on this thread catches it.
            task();
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Decremented after the task has run, so zero means finished and not merely dequeued.
            // The closure is destroyed a little later, at the end of the loop body, so WaitAll can
            // return before its captures are gone.
            if (--m_Pending == 0)
                m_Done.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Work;
    std::condition_variable m_Done;
    std::deque<std::function<void()>> m_Tasks;
    // Tasks queued plus tasks running, guarded by m_Mutex.
    int m_Pending = 0;
    bool m_Quit = false;
    std::vector<std::thread> m_Threads;
};

struct JobSystemScope
{
    JobSystemScope() { CreateJobQueue("Bench Job System", "Bench Worker", kBenchWorkers); }
    ~JobSystemScope() { DestroyJobQueue(); }
};

void EmptyJob(void*)
{
}

void EmptyBatchJob(void*, unsigned)
{
}

struct ParallelSum
{
    const uint32_t* data;
    // Indexed by the job's batch index, so a batch may have at most 64 jobs.
    BlockRange ranges[64];
    std::atomic<uint64_t> total{0};
};

void SumRange(const uint32_t* data, const BlockRange& range, std::atomic<uint64_t>& total)
{
    // Summing locally and publishing once costs one atomic operation per range instead of one per
    // item, which would make the workers contend for the same cache line.
    uint64_t sum = 0;
    for (int i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        sum += data[i];
    // Relaxed order is enough, as the additions commute and the total is read only after the wait
    // for all the ranges.
    total.fetch_add(sum, std::memory_order_relaxed);
}

void SumRangeJob(void* userData, unsigned index)
{
    ParallelSum* sum = static_cast<ParallelSum*>(userData);
    SumRange(sum->data, sum->ranges[index], sum->total);
}

std::vector<uint32_t> MakeItems()
{
    std::vector<uint32_t> items(kParallelItems);
    // The values cycle through 0 to 255, so the full sum is 4096 * 32640 = 133,693,440.
    for (int i = 0; i < kParallelItems; ++i)
        items[i] = static_cast<uint32_t>(i & 0xFF);
    return items;
}
}

static void BM_Jobs_SingleEmptyJobs_JobQueue(benchmark::State& state)
{
    JobSystemScope scope;
    JobFence fences[kSingleJobs];
    for (auto _ : state)
    {
        // All 100 jobs are scheduled before the first wait, so workers can overlap with the
        // scheduling; waiting inside this loop would measure round trips instead.
        for (JobFence& fence : fences)
            ScheduleJob(fence, EmptyJob, nullptr, JobFence());
        for (JobFence& fence : fences)
            WaitForJobFence(fence);
    }
    state.SetItemsProcessed(state.iterations() * kSingleJobs);
}
// Wall-clock time is used because the work runs on other threads, which the calling thread's CPU
// time would leave out.
BENCHMARK(BM_Jobs_SingleEmptyJobs_JobQueue)->UseRealTime();

static void BM_Jobs_SingleEmptyJobs_StdThreadPool(benchmark::State& state)
{
    StdThreadPool pool(kBenchWorkers);
    for (auto _ : state)
    {
        for (int i = 0; i < kSingleJobs; ++i)
            pool.Submit([] {});
        pool.WaitAll();
    }
    state.SetItemsProcessed(state.iterations() * kSingleJobs);
}
BENCHMARK(BM_Jobs_SingleEmptyJobs_StdThreadPool)->UseRealTime();

// The same empty jobs called in a loop through the job's function pointer, without any queue.
static void BM_Jobs_SingleEmptyJobs_InlineLoop(benchmark::State& state)
{
    // The pointer is volatile, so it is reloaded for each call and the compiler can neither inline
    // the empty function nor drop the loop.
    void (*volatile job)(void*) = EmptyJob;
    for (auto _ : state)
    {
        for (int i = 0; i < kSingleJobs; ++i)
            job(nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSingleJobs);
}
BENCHMARK(BM_Jobs_SingleEmptyJobs_InlineLoop)->UseRealTime();

static void BM_Jobs_Batch1000_JobQueue(benchmark::State& state)
{
    JobSystemScope scope;
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobBatch(fence, EmptyBatchJob, nullptr, kBatchJobs, nullptr);
        WaitForJobFence(fence);
    }
    state.SetItemsProcessed(state.iterations() * kBatchJobs);
}
BENCHMARK(BM_Jobs_Batch1000_JobQueue)->UseRealTime();

static void BM_Jobs_Batch1000_StdThreadPool(benchmark::State& state)
{
    StdThreadPool pool(kBenchWorkers);
    for (auto _ : state)
    {
        // The pool has no batch entry point, so a batch costs it 1,000 separate locks and
        // notifications.
        for (int i = 0; i < kBatchJobs; ++i)
            pool.Submit([] {});
        pool.WaitAll();
    }
    state.SetItemsProcessed(state.iterations() * kBatchJobs);
}
BENCHMARK(BM_Jobs_Batch1000_StdThreadPool)->UseRealTime();

static void BM_Jobs_ParallelFor1M_JobQueue(benchmark::State& state)
{
    JobSystemScope scope;
    std::vector<uint32_t> items = MakeItems();
    ParallelSum sum;
    sum.data = items.data();
    // Split once outside the timing, as the ranges depend on the item count and not on the
    // iteration. The returned count sets the batch size below.
    int jobs = SplitIntoJobRanges(sum.ranges, kParallelItems, 1024);
    for (auto _ : state)
    {
        // The reset cannot race with a job, since the previous iteration waited for its whole
        // batch.
        sum.total.store(0);
        JobFence fence;
        ScheduleJobBatch(fence, SumRangeJob, &sum, jobs, nullptr);
        WaitForJobFence(fence);
        benchmark::DoNotOptimize(sum.total.load());
    }
    state.SetItemsProcessed(state.iterations() * kParallelItems);
    // Reported on both sides, to show whether the two variants cut the work into the same number
    // of pieces.
    state.counters["jobs"] = jobs;
}
BENCHMARK(BM_Jobs_ParallelFor1M_JobQueue)->UseRealTime();

static void BM_Jobs_ParallelFor1M_StdThreadPool(benchmark::State& state)
{
    StdThreadPool pool(kBenchWorkers);
    std::vector<uint32_t> items = MakeItems();
    BlockRange ranges[64];
    int jobs = CalculateJobCountForWorkers(kParallelItems, 1024, kBenchWorkers);
    SplitIntoFixedJobRanges(ranges, kParallelItems, jobs);
    std::atomic<uint64_t> total{0};
    for (auto _ : state)
    {
        total.store(0);
        for (int i = 0; i < jobs; ++i)
        {
            // Copied so that the closure owns its range; items and total are captured by
            // reference, which holds because WaitAll returns before either goes out of scope.
            const BlockRange range = ranges[i];
            pool.Submit([&items, range, &total] { SumRange(items.data(), range, total); });
        }
        pool.WaitAll();
        benchmark::DoNotOptimize(total.load());
    }
    state.SetItemsProcessed(state.iterations() * kParallelItems);
    state.counters["jobs"] = jobs;
}
BENCHMARK(BM_Jobs_ParallelFor1M_StdThreadPool)->UseRealTime();

// The same sum on the calling thread alone.
static void BM_Jobs_ParallelFor1M_InlineLoop(benchmark::State& state)
{
    std::vector<uint32_t> items = MakeItems();
    const BlockRange all = {0, kParallelItems, 1};
    std::atomic<uint64_t> total{0};
    for (auto _ : state)
    {
        total.store(0);
        SumRange(items.data(), all, total);
        benchmark::DoNotOptimize(total.load());
    }
    state.SetItemsProcessed(state.iterations() * kParallelItems);
}
BENCHMARK(BM_Jobs_ParallelFor1M_InlineLoop)->UseRealTime();

// One job handed to a worker and waited for: the submit-to-return round trip of a fence.
static void BM_Jobs_FenceWaitLatency_JobQueue(benchmark::State& state)
{
    JobSystemScope scope;
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJob(fence, EmptyJob, nullptr, JobFence());
        WaitForJobFence(fence);
    }
}
BENCHMARK(BM_Jobs_FenceWaitLatency_JobQueue)->UseRealTime();

static void BM_Jobs_FenceWaitLatency_StdThreadPool(benchmark::State& state)
{
    StdThreadPool pool(kBenchWorkers);
    for (auto _ : state)
    {
        pool.Submit([] {});
        pool.WaitAll();
    }
}
BENCHMARK(BM_Jobs_FenceWaitLatency_StdThreadPool)->UseRealTime();

// Waiting on a fence that has already finished.
static void BM_Jobs_FinishedFenceWait_JobQueue(benchmark::State& state)
{
    JobSystemScope scope;
    JobFence done;
    ScheduleJob(done, EmptyJob, nullptr, JobFence());
    // Taken before the wait, so the copy still refers to the finished job whatever the wait does
    // to the original.
    JobFence copy = done;
    WaitForJobFence(done);
    for (auto _ : state)
    {
        WaitForJobFenceNoClear(copy);
        benchmark::DoNotOptimize(HasFenceCompleted(copy));
    }
}
// Plain CPU time suffices here: the only job has finished before the timed loop starts.
BENCHMARK(BM_Jobs_FinishedFenceWait_JobQueue);
