// Tests of the counting semaphore: counts, cross-thread hand-over and the failure reports.
#include "Runtime/Threads/Semaphore.h"

#include "Runtime/Threads/ThreadReportCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace
{
// Fake system calls: each counts its calls and reports failure while its budget lasts (a
// failing wait does not wait).
struct FakeCalls
{
    // Count calls, not successes: a call that is made to fail is counted too.
    static inline std::atomic<int> initCalls, destroyCalls, waitCalls, postCalls;
    // How many of the next calls of each kind are to report failure; Fail takes one off each time.
    static inline int initFailures, destroyFailures, waitFailures, postFailures;
    static inline int failureErrno;
    // Makes a wait on an empty semaphore fail at once instead of hanging the test.
    static inline bool waitWithoutBlocking;

    // The fakes keep their state in statics shared by all the tests, so it has to be cleared
    // before each use.
    static void Reset()
    {
        initCalls = destroyCalls = waitCalls = postCalls = 0;
        initFailures = destroyFailures = waitFailures = postFailures = 0;
        failureErrno = EINVAL;
        waitWithoutBlocking = false;
    }
    // Passes the real result through once the budget is spent: with a budget of 2, two calls
    // return -1 with the chosen errno and the third returns its own result.
    static int Fail(int& budget, int result)
    {
        if (budget > 0)
        {
            --budget;
            errno = failureErrno;
            return -1;
        }
        return result;
    }
    static int Init(sem_t* s, int shared, unsigned value)
    {
        ++initCalls;
        // The real call still happens so that the object stays usable.
        int result = sem_init(s, shared, value);
        return Fail(initFailures, result);
    }
    static int Destroy(sem_t* s)
    {
        ++destroyCalls;
        // The real call still happens so that the object stays usable.
        int result = sem_destroy(s);
        return Fail(destroyFailures, result);
    }
    static int Wait(sem_t* s)
    {
        ++waitCalls;
        // Checked before the real wait, so a failing wait takes nothing from the count and a post
        // made earlier stays available.
        if (waitFailures > 0)
            return Fail(waitFailures, 0);
        return waitWithoutBlocking ? sem_trywait(s) : sem_wait(s);
    }
    static int Post(sem_t* s)
    {
        ++postCalls;
        // The real call still happens so that the object stays usable.
        int result = sem_post(s);
        // The count has already gone up, so even a post reported as failed can satisfy a later
        // wait.
        return Fail(postFailures, result);
    }
};

// The entries follow the field order of SemaphoreFunctions: init, destroy, wait, post.
const SemaphoreFunctions kFakeCalls = {FakeCalls::Init, FakeCalls::Destroy, FakeCalls::Wait, FakeCalls::Post};

// Puts the fakes behind every Semaphore for the length of one test and restores the system
// functions afterwards. A semaphore made in a test must be gone before TearDown if its destroy
// call is to reach the fake.
class SemaphoreWithFakeCalls : public testing::Test
{
protected:
    void SetUp() override
    {
        FakeCalls::Reset();
        SetSemaphoreFunctionsForTests(&kFakeCalls);
    }
    void TearDown() override { SetSemaphoreFunctionsForTests(nullptr); }
};
}

TEST_F(SemaphoreWithFakeCalls, SignalWithCountSatisfiesExactlyThatManyWaits)
{
    ThreadReportCapture capture;
    FakeCalls::waitWithoutBlocking = true;
    {
        // The inner scope ends the semaphore before the reports are read, so a failure in its
        // destructor would be counted as well.
        Semaphore semaphore;
        semaphore.Signal(3);
        semaphore.WaitForSignal();
        semaphore.WaitForSignal();
        semaphore.WaitForSignal();
        EXPECT_TRUE(capture.Get().empty());
        // With a count of 0 a real wait would block; the non-blocking wait reports instead.
        semaphore.WaitForSignal();
    }
    std::vector<CapturedThreadReport> reports = capture.Get();
    ASSERT_EQ(1u, reports.size());
    // This is the text for EAGAIN, which sem_trywait sets when the count is 0.
    EXPECT_EQ("Failed to wait on a semaphore (Resource temporarily unavailable)\n", reports[0].message);
}

// Of 5 posts, the first wait takes 4 and the second takes the last one; the third finds the count
// at 0 and gives the single report.
TEST_F(SemaphoreWithFakeCalls, CountedWaitConsumesCountSignals)
{
    ThreadReportCapture capture;
    FakeCalls::waitWithoutBlocking = true;
    {
        Semaphore semaphore;
        semaphore.Signal(5);
        semaphore.WaitForSignal(4);
        // A counted wait makes one system call for each unit, so 4 units need 4 calls.
        EXPECT_EQ(4, FakeCalls::waitCalls.load());
        semaphore.WaitForSignal(1);
        EXPECT_TRUE(capture.Get().empty());
        semaphore.WaitForSignal(1);
    }
    EXPECT_EQ(1u, capture.Get().size());
}

TEST_F(SemaphoreWithFakeCalls, EachFailedCallIsReportedWithItsVerbAndLine)
{
    struct Case
    {
        // Points at the budget to be set, so one loop can drive all four kinds of call.
        int* failures;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {&FakeCalls::initFailures, "Failed to open a semaphore (Invalid argument)\n", 40},
        {&FakeCalls::destroyFailures, "Failed to destroy a semaphore (Invalid argument)\n", 46},
        {&FakeCalls::waitFailures, "Failed to wait on a semaphore (Invalid argument)\n", 56},
        {&FakeCalls::postFailures, "Failed to post to a semaphore (Invalid argument)\n", 62},
    };
    for (const Case& c : cases)
    {
        // Clears the budgets and errno of the previous case, so that only the chosen call fails.
        FakeCalls::Reset();
        *c.failures = 1;
        ThreadReportCapture capture;
        {
            // Each of the four calls is made once here, and exactly one has a budget. The fakes
            // still do the real init and post, so the wait finds its post and does not block in
            // any of the cases.
            Semaphore semaphore;
            semaphore.Signal();
            semaphore.WaitForSignal();
        }
        std::vector<CapturedThreadReport> reports = capture.Get();
        // Guards the reads of the first report below and names the case that went wrong.
        ASSERT_EQ(1u, reports.size()) << c.message;
        EXPECT_EQ(c.message, reports[0].message);
        EXPECT_EQ("", reports[0].file);
        EXPECT_EQ(c.line, reports[0].line);
        EXPECT_EQ(0x1u, reports[0].mode);
    }
}

TEST_F(SemaphoreWithFakeCalls, FailedWaitIsReportedOnceAndCountsAsSignalled)
{
    ThreadReportCapture capture;
    // The errno stays at the EINVAL set by Reset, which unlike EINTR is not retried.
    FakeCalls::waitFailures = 1;
    {
        Semaphore semaphore;
        // Nothing was posted: a wait that retried after the failure would block for ever.
        semaphore.WaitForSignal();
    }
    EXPECT_EQ(1, FakeCalls::waitCalls.load());
    EXPECT_EQ(1u, capture.Get().size());
}

TEST_F(SemaphoreWithFakeCalls, InterruptedWaitIsRetriedWithoutReport)
{
    ThreadReportCapture capture;
    FakeCalls::waitFailures = 2;
    FakeCalls::failureErrno = EINTR;
    {
        Semaphore semaphore;
        semaphore.Signal();
        semaphore.WaitForSignal();
    }
    // Two interrupted calls and the one that takes the post make 3.
    EXPECT_EQ(3, FakeCalls::waitCalls.load());
    EXPECT_TRUE(capture.Get().empty());
}

// The first of three posts reports failure, yet all three calls are made. The fake really posts
// each time, so the wait for 2 succeeds and the failed post remains the only report.
TEST_F(SemaphoreWithFakeCalls, FailedPostInCountedSignalGoesOnWithTheNextPost)
{
    ThreadReportCapture capture;
    FakeCalls::postFailures = 1;
    FakeCalls::waitWithoutBlocking = true;
    {
        Semaphore semaphore;
        semaphore.Signal(3);
        EXPECT_EQ(3, FakeCalls::postCalls.load());
        semaphore.WaitForSignal(2);
    }
    EXPECT_EQ(1u, capture.Get().size());
}

TEST_F(SemaphoreWithFakeCalls, FailedInitialisationIsReportedAndObjectStillUsed)
{
    ThreadReportCapture capture;
    FakeCalls::initFailures = 1;
    FakeCalls::waitWithoutBlocking = true;
    {
        Semaphore semaphore;
        semaphore.Signal();
        semaphore.WaitForSignal();
    }
    // The failed init does not switch the object off: post and wait still reach the system calls.
    EXPECT_EQ(1, FakeCalls::postCalls.load());
    EXPECT_EQ(1, FakeCalls::waitCalls.load());
    ASSERT_FALSE(capture.Get().empty());
    EXPECT_EQ("Failed to open a semaphore (Invalid argument)\n", capture.Get()[0].message);
}

// Uses the real system calls: both posts come before the waiter starts, so they must be kept in
// the count or the join would hang.
TEST(Semaphore, PostsMadeBeforeWaitingAreRemembered)
{
    ThreadReportCapture capture;
    Semaphore semaphore;
    semaphore.Signal(2);
    std::thread waiter([&] { semaphore.WaitForSignal(2); });
    waiter.join();
    EXPECT_TRUE(capture.Get().empty());
}

TEST(Semaphore, PingPongHandsDataOverBetweenThreads)
{
    Semaphore toWorker;
    Semaphore toMain;
    const int kRounds = 2000;
    // Plain variables on purpose: only the semaphores keep the two threads from touching them at
    // once and make each write visible to the other side.
    int shared = 0;
    bool ordered = true;
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            toWorker.WaitForSignal();
            // Main writes odd numbers and the worker answers with even ones: in round 0 the worker
            // expects 1 and writes 2, in round 1 it expects 3 and writes 4. Any other value means
            // that a turn was skipped or a write was not seen.
            if (shared != 2 * i + 1)
                ordered = false;
            shared = 2 * i + 2;
            toMain.Signal();
        }
    });
    for (int i = 0; i < kRounds; ++i)
    {
        shared = 2 * i + 1;
        toWorker.Signal();
        toMain.WaitForSignal();
        if (shared != 2 * i + 2)
            ordered = false;
    }
    worker.join();
    EXPECT_TRUE(ordered);
}

TEST(Semaphore, TimedWaitTakesAPostOrRunsOutAfterItsTime)
{
    typedef std::chrono::steady_clock Clock;
    ThreadReportCapture capture;
    Semaphore semaphore;
    // Without a post the wait lasts its whole time and reports that nothing came.
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(semaphore.WaitForSignalWithTimeout(20));
    // Only a lower bound is checked, as a busy machine may wake the thread later.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    // A post made before is taken at once, and only once.
    semaphore.Signal();
    // The long limit costs no time when the post is found; it only bounds the wait if the post is
    // lost.
    EXPECT_TRUE(semaphore.WaitForSignalWithTimeout(10000));
    EXPECT_FALSE(semaphore.WaitForSignalWithTimeout(1));
    // A post from another thread ends a long wait.
    std::thread poster([&] { semaphore.Signal(); });
    // The post may come before or during this wait, and both must give true.
    EXPECT_TRUE(semaphore.WaitForSignalWithTimeout(10000));
    poster.join();
    EXPECT_TRUE(capture.Get().empty());
}
