// PreloadQueue: lazy thread start, priority order, scene activation blocking, time budgets
// through a test clock, run-ahead hand-back, and stopping (pending released, bounded stop).
#include "Runtime/Assets/PreloadManager.h"

#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Microseconds of pretend time. It is atomic because Perform advances it on the loading thread
    // while slices advance it on the main thread. Nothing resets it between tests, so a test may
    // rely on differences between readings but not on the value itself.
    std::atomic<int64_t> s_FakeNow{1000000};
    int64_t FakeClock() { return s_FakeNow.load(); }
    void AdvanceClock(int64_t microseconds) { s_FakeNow.fetch_add(microseconds); }

    struct CallRecord
    {
        // Operation name, a dot and the method, such as "a.Perform". Tests match and split on this
        // form, so the operation names used here contain no dot themselves.
        std::string call;
        bool onMainThread;
    };

    // Every call of every test operation, in order, with the thread it came from.
    class CallLog
    {
    public:
        // The thread that builds the log counts as the main thread, so a log has to be created in
        // the test body and not in a helper thread.
        CallLog() : m_MainThread(std::this_thread::get_id()) {}

        void Add(const std::string& call)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // The thread is compared while the call is being made, since the caller's identity
            // cannot be recovered later from the stored record.
            m_Records.push_back({call, std::this_thread::get_id() == m_MainThread});
            m_Changed.notify_all();
        }
        // Returns a copy taken under the lock, so callers can loop over it while the loading
        // thread goes on adding records.
        std::vector<CallRecord> Records()
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_Records;
        }
        // Calls whose text starts with the prefix, in order.
        std::vector<std::string> Matching(const std::string& prefix)
        {
            std::vector<std::string> result;
            for (const CallRecord& record : Records())
                if (record.call.compare(0, prefix.size(), prefix) == 0)
                    result.push_back(record.call);
            return result;
        }
        // Also succeeds at once when the call was logged before the wait began, because the
        // predicate searches the whole history. The time limit turns a missing call into a false
        // result instead of a hung test.
        bool WaitForCall(const std::string& call, int seconds = 10)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            return m_Changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
                for (const CallRecord& record : m_Records)
                    if (record.call == call)
                        return true;
                return false;
            });
        }

    private:
        std::thread::id m_MainThread;
        std::mutex m_Mutex;
        std::condition_variable m_Changed;
        std::vector<CallRecord> m_Records;
    };

    // Holds Perform until opened; a wait that times out lets Perform go on.
    class Gate
    {
    public:
        // There is no way to close the gate again, so a Pass that arrives after Open returns
        // without waiting.
        void Open()
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Open = true;
            m_Changed.notify_all();
        }
        void Pass(int seconds)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_Open; });
        }

    private:
        std::mutex m_Mutex;
        std::condition_variable m_Changed;
        bool m_Open = false;
    };

    // An operation whose results, delays and permissions are scripted through public fields. Set
    // them before AddToQueue, as the loading thread may read them once it runs; allowActivation is
    // atomic because a test flips it while the operation is queued. The log is held by reference
    // and must outlive the operation, whose destructor still writes to it.
    class TestPreloadOperation : public PreloadOperation
    {
    public:
        TestPreloadOperation(const char* name, CallLog& log) : PreloadOperation(kMemDefault), m_Name(name), m_Log(log) {}
        ~TestPreloadOperation() override { m_Log.Add(m_Name + ".destroyed"); }

        void Perform() override
        {
            // Logged before the gate, so WaitForCall on this entry tells a test that Perform has
            // been entered, not that it has finished.
            m_Log.Add(m_Name + ".Perform");
            if (gate != nullptr)
                gate->Pass(gateSeconds);
            // Charged after the gate opens. Time spent held at the gate does not move the test
            // clock, so it would not appear in reported timings.
            AdvanceClock(performMicroseconds);
        }
        bool IntegrateTimeSliced(int budgetMilliseconds) override
        {
            m_Log.Add(m_Name + ".IntegrateTimeSliced");
            // Kept for each call, so the size of this vector tells how often the slice ran and its
            // entries tell what the frame still had to give.
            budgets.push_back(budgetMilliseconds);
            AdvanceClock(sliceMicroseconds);
            // With no scripted result left the slice succeeds, unless sliceAlwaysFails is set. For
            // example {false, true} fails once, succeeds once, and succeeds on further calls too.
            if (sliceResults.empty())
                return !sliceAlwaysFails;
            bool result = sliceResults.front();
            sliceResults.pop_front();
            return result;
        }
        void IntegrateMainThread() override
        {
            m_Log.Add(m_Name + ".IntegrateMainThread");
            AdvanceClock(mainMicroseconds);
        }
        void ReportTimings(float threadMs, float mainMs, float slicedMs, float totalMs) override
        {
            timings[0] = threadMs;
            timings[1] = mainMs;
            timings[2] = slicedMs;
            timings[3] = totalMs;
        }
        bool GetAllowSceneActivation() override { return allowActivation.load(); }
        bool MustCompleteNextFrame() override { return mustComplete; }
        bool CanThreadRunAhead() override { return runAhead; }
        EngineString GetDebugName() override { return EngineString(m_Name.c_str()); }

        Gate* gate = nullptr;
        int gateSeconds = 10;
        std::deque<bool> sliceResults;
        bool sliceAlwaysFails = false;
        std::vector<int> budgets;
        int64_t performMicroseconds = 0;
        int64_t sliceMicroseconds = 0;
        int64_t mainMicroseconds = 0;
        std::atomic<bool> allowActivation{true};
        bool mustComplete = false;
        bool runAhead = true;
        // Minus one marks a timing that was not reported, which a real zero could not show.
        float timings[4] = {-1, -1, -1, -1};

    private:
        std::string m_Name;
        CallLog& m_Log;
    };

    // The new operation carries one reference that belongs to the test. AddToQueue takes a second
    // one, so each test must call Release itself, after which the operation may be gone.
    TestPreloadOperation* MakeOperation(const char* name, CallLog& log, int priority = 0)
    {
        TestPreloadOperation* operation = KAVRI_NEW(TestPreloadOperation, kMemDefault)(name, log);
        operation->SetPriority(priority);
        return operation;
    }

    // Polls for exactly this state, measured on the real clock because the test clock moves only
    // when told to. An operation that has already gone past the state gives a timeout, so tests
    // wait for Performed before they let the main thread integrate.
    bool WaitForState(PreloadOperation* operation, int32_t state, int seconds = 10)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (operation->GetPreloadState() != state)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Passed as the user data of a completion callback. Separate counters tell a completion from a
    // mere clean-up, which also runs for operations that are dropped.
    struct CompletionRecord
    {
        int completed = 0;
        int cleanedUp = 0;
    };
    void OnCompleted(Object*, void* userData) { static_cast<CompletionRecord*>(userData)->completed++; }
    void OnCleanup(void* userData) { static_cast<CompletionRecord*>(userData)->cleanedUp++; }

    class PreloadQueueTest : public ::testing::Test
    {
    protected:
        // Installed before the test body builds its queue and removed after the body's locals are
        // destroyed, so a local queue sees the test clock for its whole life.
        void SetUp() override { SetPreloadClockFunctionForTests(FakeClock); }
        void TearDown() override { SetPreloadClockFunctionForTests(nullptr); }
    };
}

TEST_F(PreloadQueueTest, ThreadStartsOnFirstUpdateNotOnAddToQueue)
{
    CallLog log;
    PreloadQueue queue;
    TestPreloadOperation* operation = MakeOperation("a", log);
    queue.AddToQueue(operation);
    EXPECT_FALSE(queue.IsThreadRunning());
    // One reference is the test's and one the queue's; after completion the count is back to 1,
    // which shows that the queue let go of its own.
    EXPECT_EQ(2, operation->GetReferenceCount());
    queue.UpdatePreloading();
    EXPECT_TRUE(queue.IsThreadRunning());
    ASSERT_TRUE(log.WaitForCall("a.Perform"));
    queue.WaitForAll();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1, operation->GetReferenceCount());
    operation->Release();
}

TEST_F(PreloadQueueTest, TakesHighestPriorityFirstAndEqualPrioritiesInQueueOrder)
{
    struct Case
    {
        std::vector<int> priorities;
        std::vector<std::string> expectedOrder;
    };
    // Priorities are listed in the order of adding, and the expected names are indices into that
    // list. In {1, 3, 3, 2} the two threes go first as 1 and 2, then index 3 with priority 2, then
    // index 0.
    const Case cases[] = {
        {{0, 5}, {"1", "0"}},
        {{2, 2, 2}, {"0", "1", "2"}},
        {{1, 3, 3, 2}, {"1", "2", "3", "0"}},
    };
    for (const Case& c : cases)
    {
        CallLog log;
        PreloadQueue queue;
        std::vector<TestPreloadOperation*> operations;
        std::vector<std::string> names;
        for (size_t i = 0; i < c.priorities.size(); ++i)
            names.push_back(std::to_string(i));
        for (size_t i = 0; i < c.priorities.size(); ++i)
        {
            operations.push_back(MakeOperation(names[i].c_str(), log, c.priorities[i]));
            queue.AddToQueue(operations.back());
        }
        // The loading thread starts here, when all operations are already pending. Had it started
        // during the adding, it could have taken a low priority operation before a higher one
        // arrived.
        queue.WaitForAll();
        std::vector<std::string> performed, integrated;
        for (const CallRecord& record : log.Records())
        {
            size_t dot = record.call.find('.');
            std::string what = record.call.substr(dot + 1);
            if (what == "Perform")
            {
                EXPECT_FALSE(record.onMainThread);
                performed.push_back(record.call.substr(0, dot));
            }
            else if (what == "IntegrateMainThread")
            {
                EXPECT_TRUE(record.onMainThread);
                integrated.push_back(record.call.substr(0, dot));
            }
        }
        // Both orders are checked: the order in which the thread took the operations, and the
        // order in which the main thread integrated them.
        EXPECT_EQ(c.expectedOrder, performed);
        EXPECT_EQ(c.expectedOrder, integrated);
        for (TestPreloadOperation* operation : operations)
            operation->Release();
    }
}

TEST_F(PreloadQueueTest, CompletionCallbackRunsOnceWhenDone)
{
    CallLog log;
    PreloadQueue queue;
    CompletionRecord record;
    TestPreloadOperation* operation = MakeOperation("a", log);
    // With no object the callback is skipped but the clean-up still runs.
    operation->SetCompletionCallback(OnCompleted, nullptr, &record, OnCleanup);
    queue.AddToQueue(operation);
    EXPECT_EQ(kPreloadOperationQueued, operation->GetPreloadState());
    EXPECT_FALSE(operation->IsDone());
    queue.WaitForAll();
    EXPECT_EQ(kPreloadOperationDone, operation->GetPreloadState());
    EXPECT_EQ(1, record.cleanedUp);
    // The callback is cleared once it has been dealt with, so the clean-up cannot run a second
    // time for the same operation.
    EXPECT_FALSE(operation->HasCompletionCallback());
    operation->Release();
}

TEST_F(PreloadQueueTest, DisallowedActivationBlocksLaterOperationsUntilAllowed)
{
    CallLog log;
    PreloadQueue queue;
    TestPreloadOperation* first = MakeOperation("first", log);
    TestPreloadOperation* second = MakeOperation("second", log);
    first->allowActivation = false;
    queue.AddToQueue(first);
    queue.AddToQueue(second);
    queue.StartThreadIfNeeded();
    ASSERT_TRUE(WaitForState(first, kPreloadOperationPerformed));
    // The second operation is performed although the first is held, since both may run ahead. Only
    // integration is blocked by the head of the queue, not loading.
    ASSERT_TRUE(WaitForState(second, kPreloadOperationPerformed));
    for (int frame = 0; frame < 3; ++frame)
        queue.UpdatePreloading();
    EXPECT_FALSE(first->IsDone());
    EXPECT_FALSE(second->IsDone());
    EXPECT_TRUE(queue.IsLoading());
    // The later operation does not even get a slice, so holding back one scene keeps everything
    // behind it untouched.
    EXPECT_TRUE(log.Matching("second.IntegrateTimeSliced").empty());
    first->allowActivation = true;
    // One update finishes both. The slices take no time on the test clock, so the first operation
    // leaves the budget whole for the second.
    queue.UpdatePreloading();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(second->IsDone());
    EXPECT_FALSE(queue.IsLoading());
    first->Release();
    second->Release();
}

TEST_F(PreloadQueueTest, WaitForAllForcesActivationAndRestoresPriority)
{
    CallLog log;
    PreloadQueue queue;
    TestPreloadOperation* operation = MakeOperation("a", log);
    operation->allowActivation = false;
    queue.AddToQueue(operation);
    // Read before and after the wait, so that a priority changed for the duration of the blocking
    // wait does not stay in force afterwards.
    EXPECT_EQ(kBelowNormalPriority, queue.GetThreadPriority());
    queue.WaitForAll();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(kBelowNormalPriority, queue.GetThreadPriority());
    operation->Release();
}

TEST_F(PreloadQueueTest, MustCompleteNextFrameTurnsUpdateIntoWaitForAll)
{
    CallLog log;
    PreloadQueue queue;
    TestPreloadOperation* operation = MakeOperation("a", log);
    // Each of the next two settings would keep a normal update from finishing: activation is
    // refused and two slices fail. The single UpdatePreloading below still has to complete the
    // operation, and to start the thread first.
    operation->mustComplete = true;
    operation->allowActivation = false;
    operation->sliceResults = {false, false, true};
    queue.AddToQueue(operation);
    queue.UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

TEST_F(PreloadQueueTest, IntegrationBudgetFollowsThreadPriority)
{
    struct Case
    {
        int priority;
        int budget;
    };
    // Pairs of priority and budget in milliseconds. Priorities 3 and 5 have no budget of their own
    // and get 4, the same as a new queue.
    const Case cases[] = {{0, 2}, {1, 4}, {2, 10}, {4, 50}, {5, 4}, {3, 4}};
    PreloadQueue queue;
    EXPECT_EQ(4, queue.GetIntegrationTimeBudget());
    for (const Case& c : cases)
    {
        queue.SetThreadPriority(c.priority);
        EXPECT_EQ(c.priority, queue.GetThreadPriority());
        EXPECT_EQ(c.budget, queue.GetIntegrationTimeBudget()) << c.priority;
    }
}

TEST_F(PreloadQueueTest, EachOperationInAFrameGetsTheBudgetLeft)
{
    CallLog log;
    PreloadQueue queue;
    // This priority gives 10 milliseconds per frame, the figure that the expected budgets start
    // from.
    queue.SetThreadPriority(kNormalPriority);
    std::vector<TestPreloadOperation*> operations;
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (const char* name : names)
    {
        operations.push_back(MakeOperation(name, log));
        operations.back()->sliceMicroseconds = 3000;
        queue.AddToQueue(operations.back());
    }
    queue.StartThreadIfNeeded();
    // Waiting until all five are performed leaves the clock as the one thing that limits the
    // frame. Otherwise an operation still in Perform could end the update early.
    for (TestPreloadOperation* operation : operations)
        ASSERT_TRUE(WaitForState(operation, kPreloadOperationPerformed));

    queue.UpdatePreloading();
    // 10 ms, then 10 - 3, 10 - 6, 10 - 9; after 12 ms nothing is left.
    const int expected[] = {10, 7, 4, 1};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(1u, operations[i]->budgets.size()) << i;
        EXPECT_EQ(expected[i], operations[i]->budgets[0]) << i;
        EXPECT_TRUE(operations[i]->IsDone());
    }
    // The fourth slice began with 1 ms left and ran for 3, so a slice may overrun. The overrun
    // only stops the fifth from starting in this frame.
    EXPECT_TRUE(operations[4]->budgets.empty());
    EXPECT_FALSE(operations[4]->IsDone());

    queue.UpdatePreloading();
    ASSERT_EQ(1u, operations[4]->budgets.size());
    // The next frame starts from the full 10 ms; the 2 ms overrun is not carried over.
    EXPECT_EQ(10, operations[4]->budgets[0]);
    EXPECT_TRUE(operations[4]->IsDone());
    for (TestPreloadOperation* operation : operations)
        operation->Release();
}

TEST_F(PreloadQueueTest, ReportsThreadMainSlicedAndTotalMilliseconds)
{
    CallLog log;
    PreloadQueue queue;
    TestPreloadOperation* operation = MakeOperation("a", log);
    operation->performMicroseconds = 5000;
    operation->sliceMicroseconds = 2000;
    operation->mainMicroseconds = 1000;
    // The failed slice ends the first frame and the second frame completes the operation. Sliced
    // time adds up over both frames, 2 + 2 = 4, and with 5 for Perform and 1 for the main thread
    // the total is 10.
    operation->sliceResults = {false, true};
    queue.AddToQueue(operation);
    queue.StartThreadIfNeeded();
    ASSERT_TRUE(WaitForState(operation, kPreloadOperationPerformed));
    queue.UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    queue.UpdatePreloading();
    ASSERT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(5.0f, operation->timings[0]);
    EXPECT_FLOAT_EQ(1.0f, operation->timings[1]);
    EXPECT_FLOAT_EQ(4.0f, operation->timings[2]);
    EXPECT_FLOAT_EQ(10.0f, operation->timings[3]);
    operation->Release();
}

TEST_F(PreloadQueueTest, OperationThatCannotRunAheadHoldsThreadUntilIntegrated)
{
    CallLog log;
    PreloadQueue queue;
    TestPreloadOperation* unload = MakeOperation("unload", log);
    // The thread must wait after this Perform until the main thread has integrated it, so
    // "load.Perform" may not appear before "unload.IntegrateMainThread".
    unload->runAhead = false;
    TestPreloadOperation* load = MakeOperation("load", log);
    queue.AddToQueue(unload);
    queue.AddToQueue(load);
    queue.WaitForAll();
    std::vector<std::string> order;
    // Slices are left out of the comparison because their number depends on timing: the main
    // thread may run one while the loading thread is still inside Perform.
    for (const CallRecord& record : log.Records())
        if (record.call != "unload.IntegrateTimeSliced" && record.call != "load.IntegrateTimeSliced")
            order.push_back(record.call);
    const std::vector<std::string> expected = {"unload.Perform", "unload.IntegrateMainThread", "load.Perform", "load.IntegrateMainThread"};
    EXPECT_EQ(expected, order);
    unload->Release();
    load->Release();
}

TEST_F(PreloadQueueTest, StateOnlyCountsWhenThreadFinishedBeforeTheStep)
{
    CallLog log;
    PreloadQueue queue;
    Gate gate;
    TestPreloadOperation* operation = MakeOperation("a", log);
    operation->gate = &gate;
    queue.AddToQueue(operation);
    queue.StartThreadIfNeeded();
    ASSERT_TRUE(log.WaitForCall("a.Perform"));
    // The thread is still inside Perform: the slice runs but nothing completes.
    EXPECT_FALSE(queue.UpdatePreloadingSingleStep(0, 4));
    EXPECT_EQ(1u, operation->budgets.size());
    gate.Open();
    ASSERT_TRUE(WaitForState(operation, kPreloadOperationPerformed));
    // Returns true because the operation was completed in this step. The earlier step returned
    // false even though its slice had succeeded.
    EXPECT_TRUE(queue.UpdatePreloadingSingleStep(0, 4));
    operation->Release();
}

TEST_F(PreloadQueueTest, StopCompletesTakenOperationsAndReleasesPendingWithoutCompletion)
{
    CallLog log;
    PreloadQueue queue;
    CompletionRecord takenRecord, pendingRecord;
    TestPreloadOperation* taken = MakeOperation("taken", log);
    // Parks the thread after the first operation. Without this it could run ahead and take the
    // second one too, and nothing would be left pending for the stop to release.
    taken->runAhead = false;
    TestPreloadOperation* pending = MakeOperation("pending", log);
    pending->SetCompletionCallback(OnCompleted, nullptr, &pendingRecord, OnCleanup);
    taken->SetCompletionCallback(OnCompleted, nullptr, &takenRecord, OnCleanup);
    queue.AddToQueue(taken);
    queue.AddToQueue(pending);
    queue.StartThreadIfNeeded();
    // The thread now waits for the main thread to integrate the first operation.
    ASSERT_TRUE(WaitForState(taken, kPreloadOperationPerformed));
    queue.StopThread();
    EXPECT_FALSE(queue.IsThreadRunning());
    EXPECT_TRUE(taken->IsDone());
    EXPECT_EQ(1, takenRecord.cleanedUp);
    EXPECT_FALSE(pending->IsDone());
    // A released operation keeps its queued state and is not marked done, so its owner can tell
    // that it was dropped. Its clean-up still runs, so user data is not leaked.
    EXPECT_EQ(kPreloadOperationQueued, pending->GetPreloadState());
    EXPECT_EQ(1, pendingRecord.cleanedUp);
    EXPECT_EQ(0, pendingRecord.completed);
    EXPECT_EQ(1, pending->GetReferenceCount());
    EXPECT_TRUE(log.Matching("pending.Perform").empty());
    EXPECT_FALSE(queue.IsLoading());
    taken->Release();
    pending->Release();
}

TEST_F(PreloadQueueTest, QueueRunsAgainAfterStop)
{
    CallLog log;
    PreloadQueue queue;
    // Stopping a queue whose thread was never started is allowed and does not prevent a later
    // start.
    queue.StopThread();
    TestPreloadOperation* operation = MakeOperation("a", log);
    queue.AddToQueue(operation);
    queue.WaitForAll();
    EXPECT_TRUE(operation->IsDone());
    queue.StopThread();
    EXPECT_FALSE(queue.IsThreadRunning());
    operation->Release();
}

TEST_F(PreloadQueueTest, StopAbandonsIntegrationThatNeverCompletes)
{
    CallLog log;
    PreloadQueue queue;
    // The stop keeps integrating for this many milliseconds before it gives up, which keeps the
    // test short compared with the default of 30000.
    queue.SetStopTimeLimit(50);
    CompletionRecord record;
    TestPreloadOperation* operation = MakeOperation("stuck", log);
    operation->sliceAlwaysFails = true;
    operation->SetCompletionCallback(OnCompleted, nullptr, &record, OnCleanup);
    queue.AddToQueue(operation);
    queue.StartThreadIfNeeded();
    ASSERT_TRUE(WaitForState(operation, kPreloadOperationPerformed));
    // Created just before the stop, so the count of exactly one message covers the stop alone.
    LogTestCapture capture;
    queue.StopThread();
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Loading operation stuck could not finish before the loading thread stopped and was abandoned\n", capture.listened[0].text);
    EXPECT_FALSE(queue.IsThreadRunning());
    EXPECT_FALSE(queue.IsThreadLeftRunning());
    // An abandoned operation is not reported as done, yet its callback is cleaned up, the queue's
    // reference is dropped and the queue is empty again.
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(1, record.cleanedUp);
    EXPECT_EQ(1, operation->GetReferenceCount());
    EXPECT_FALSE(queue.IsLoading());
    operation->Release();
}

TEST_F(PreloadQueueTest, StopLeavesThreadStuckInPerformRunningAndReports)
{
    CallLog log;
    PreloadQueue queue;
    queue.SetStopTimeLimit(30);
    Gate gate;
    TestPreloadOperation* operation = MakeOperation("slow", log);
    operation->gate = &gate;
    queue.AddToQueue(operation);
    queue.StartThreadIfNeeded();
    // The stop must find the thread inside Perform. If it came earlier, the operation would still
    // be pending and would simply be released.
    ASSERT_TRUE(log.WaitForCall("slow.Perform"));
    {
        LogTestCapture capture;
        queue.StopThread();
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("The loading thread KavriPreload did not finish its operation in time and was left running\n", capture.listened[0].text);
    }
    EXPECT_TRUE(queue.IsThreadLeftRunning());
    EXPECT_FALSE(operation->IsDone());
    gate.Open();
    queue.SetStopTimeLimit(5000);
    // A second stop picks up where the first gave up: with the gate open the thread can finish,
    // and the operation is integrated. The thread must end before this body returns, because
    // Perform waits on the local gate.
    queue.StopThread();
    EXPECT_FALSE(queue.IsThreadLeftRunning());
    EXPECT_FALSE(queue.IsThreadRunning());
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

TEST_F(PreloadQueueTest, AbandonedStopSkipsIntegrationButReleasesWaitingThread)
{
    CallLog log;
    PreloadQueue queue;
    TestPreloadOperation* operation = MakeOperation("unload", log);
    // Puts the thread into its wait for integration, which will not come in an abandoned stop. The
    // stop therefore has to wake the thread by itself, or it could not end.
    operation->runAhead = false;
    queue.AddToQueue(operation);
    queue.StartThreadIfNeeded();
    ASSERT_TRUE(WaitForState(operation, kPreloadOperationPerformed));
    queue.SetAbandon();
    queue.StopThread();
    EXPECT_FALSE(queue.IsThreadRunning());
    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(log.Matching("unload.IntegrateTimeSliced").empty());
    // What was taken stays queued for integration.
    EXPECT_TRUE(queue.IsLoading());
    // The operation survives the abandoned stop with its Performed state, so one step can still
    // complete it. The flag keeps that step from starting the thread again.
    EXPECT_TRUE(queue.UpdatePreloadingSingleStep(kPreloadStepNoThreadStart, 16));
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

namespace
{
    // Atomic because the wake-up event is raised on the loading thread while the test reads the
    // counts. The flags vector below has no lock, which relies on the integrated event coming from
    // the main thread.
    std::atomic<int> s_WakeUps{0};
    std::atomic<int> s_WakeUpsOnMain{0};
    std::thread::id s_TestThread;
    void OnPreloadWakeUp()
    {
        s_WakeUps++;
        if (std::this_thread::get_id() == s_TestThread)
            s_WakeUpsOnMain++;
    }
    std::vector<bool> s_LoadingFlags;
    void OnLoadingIntegrated(bool stillLoading) { s_LoadingFlags.push_back(stillLoading); }
}

TEST_F(PreloadQueueTest, WakeUpEventOnLoadingThreadAndIntegratedEventAfterEachFrame)
{
    // These counters outlive the test, so they are reset for repeated runs before the callbacks
    // are registered.
    s_WakeUps = 0;
    s_WakeUpsOnMain = 0;
    s_TestThread = std::this_thread::get_id();
    s_LoadingFlags.clear();
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.preloadThreadWakeUp.Register(OnPreloadWakeUp);
    events.loadingIntegrated.Register(OnLoadingIntegrated);
    {
        // The inner block destroys the queue before the callbacks are unregistered, so its thread
        // cannot raise an event while the lists are being changed.
        CallLog log;
        PreloadQueue queue;
        TestPreloadOperation* first = MakeOperation("a", log);
        TestPreloadOperation* second = MakeOperation("b", log);
        queue.AddToQueue(first);
        queue.AddToQueue(second);
        queue.StartThreadIfNeeded();
        ASSERT_TRUE(WaitForState(first, kPreloadOperationPerformed));
        ASSERT_TRUE(WaitForState(second, kPreloadOperationPerformed));
        queue.UpdatePreloading();
        // One event for the frame and not one per operation: both were integrated, and false says
        // that nothing was left to load.
        EXPECT_EQ(std::vector<bool>{false}, s_LoadingFlags);
        queue.StopThread();
        // One wake per queued operation and one for the stop.
        EXPECT_EQ(3, s_WakeUps.load());
        EXPECT_EQ(0, s_WakeUpsOnMain.load());
        first->Release();
        second->Release();
    }
    events.preloadThreadWakeUp.Unregister(OnPreloadWakeUp);
    events.loadingIntegrated.Unregister(OnLoadingIntegrated);
}

TEST_F(PreloadQueueTest, IsLoadingFromAddUntilLastCompletion)
{
    CallLog log;
    PreloadQueue queue;
    EXPECT_FALSE(queue.IsLoading());
    TestPreloadOperation* operation = MakeOperation("a", log);
    // The first update uses up the failing result, and the second finds the list empty and
    // succeeds. That gives one frame in which the thread is finished but the queue still counts as
    // loading.
    operation->sliceResults = {false};
    queue.AddToQueue(operation);
    EXPECT_TRUE(queue.IsLoading());
    queue.StartThreadIfNeeded();
    ASSERT_TRUE(WaitForState(operation, kPreloadOperationPerformed));
    queue.UpdatePreloading();
    EXPECT_TRUE(queue.IsLoading());
    queue.UpdatePreloading();
    EXPECT_FALSE(queue.IsLoading());
    operation->Release();
}

TEST_F(PreloadQueueTest, GlobalQueueIsBuiltOnFirstUseAndDestroyedAtShutdown)
{
    // Removes a global queue that an earlier test may have created, so that the null check and the
    // creation on first use hold in whatever order the tests run.
    DestroyPreloadQueue();
    EXPECT_EQ(nullptr, GetCreatedPreloadQueue());
    PreloadQueue& queue = GetPreloadQueue();
    EXPECT_EQ(&queue, GetCreatedPreloadQueue());
    CallLog log;
    TestPreloadOperation* operation = MakeOperation("a", log);
    queue.AddToQueue(operation);
    queue.WaitForAll();
    StopPreloadQueue();
    EXPECT_FALSE(queue.IsThreadRunning());
    DestroyPreloadQueue();
    EXPECT_EQ(nullptr, GetCreatedPreloadQueue());
    // The operation can still be read after the queue is destroyed because the test holds its own
    // reference. The local queue reference, however, must not be used from here on.
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

// The blocking wait goes on at once, waits for the thread, or waits out its poll interval by why
// a step did not finish: whichever way, every operation completes, in order, on the main thread.
TEST_F(PreloadQueueTest, WaitForAllCompletesWhateverHeldItsSteps)
{
    struct Case
    {
        const char* name;
        std::deque<bool> sliceResults;
        bool gated;
        bool runAhead;
    };
    // The fields are the slice script of the first operation, whether its Perform is held at the
    // gate, and whether the thread may run ahead of it. The last case combines them: the thread is
    // held in Perform and then has to wait for a slice that fails once.
    const Case cases[] = {
        {"plain", {}, false, true},
        {"slice waits once", {false}, false, true},
        {"slice waits repeatedly", {false, false, false, false}, false, true},
        {"thread still performing", {}, true, true},
        {"thread performing and slice waiting", {false, false}, true, true},
        {"thread waits for integration", {false}, true, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        CallLog log;
        PreloadQueue queue;
        Gate gate;
        TestPreloadOperation* first = MakeOperation("a", log);
        first->sliceResults = test.sliceResults;
        first->runAhead = test.runAhead;
        if (test.gated)
            first->gate = &gate;
        TestPreloadOperation* second = MakeOperation("b", log);
        queue.AddToQueue(first);
        queue.AddToQueue(second);
        std::thread opener;
        // A helper thread opens the gate, since the main thread is blocked inside WaitForAll. It
        // waits for Perform to begin, so the blocking wait can meet a thread that is still
        // performing.
        if (test.gated)
            opener = std::thread([&] {
                log.WaitForCall("a.Perform");
                gate.Open();
            });
        queue.WaitForAll();
        // The helper uses the log and the gate, so it is joined before either goes out of scope.
        // Cases without a gate leave the thread object empty, and joining that would throw.
        if (opener.joinable())
            opener.join();
        EXPECT_TRUE(first->IsDone());
        EXPECT_TRUE(second->IsDone());
        // Each integrated once, in queue order, on the main thread and after its Perform.
        std::vector<std::string> integrated;
        bool performed = false;
        for (const CallRecord& record : log.Records())
        {
            if (record.call == "a.Perform")
                performed = true;
            // Names have one letter, so the method starts at index 2. The size check comes first
            // because compare throws when its start lies beyond the end of the string.
            if (record.call.size() > 2 && record.call.compare(2, std::string::npos, "IntegrateMainThread") == 0)
            {
                integrated.push_back(record.call);
                EXPECT_TRUE(record.onMainThread);
                EXPECT_TRUE(performed);
            }
        }
        EXPECT_EQ((std::vector<std::string>{"a.IntegrateMainThread", "b.IntegrateMainThread"}), integrated);
        // Shows that the scripted failures were really used up, so the wait did go through the
        // steps that its case describes.
        EXPECT_TRUE(first->sliceResults.empty());
        queue.StopThread();
        first->Release();
        second->Release();
    }
}
