// Tests of the engine thread object: defaults, cooperative quit and join, priorities, sleeping
// requests, self-joins and creation failures.
#include "Runtime/Threads/Thread.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadReportCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <thread>

TEST(Thread, DefaultConstructedThreadHasNormalPriorityAndDefaultTempSize)
{
    Thread thread;
    EXPECT_EQ(kNormalPriority, thread.GetPriority());
    EXPECT_EQ(65536u, thread.GetTempAllocatorSize());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    // An id of zero stands for no thread. The tests below expect the same value after a join and
    // after a failed creation.
    EXPECT_EQ(0u, static_cast<unsigned>(thread.GetThreadID()));
    EXPECT_EQ(nullptr, thread.GetName());
}

namespace
{
// Holds the thread together with what its entry uses, so the entry can poll the quit flag of the
// very thread it runs on. The object must outlive the run, which is why each test joins before it
// goes out of scope.
struct QuitLoop
{
    Thread thread;
    std::atomic<int> iterations{0};
};

// Returns only once the quit flag is up, so a test that runs it has to call SignalQuit or
// WaitForExit(true), or its join blocks for good.
void* LoopUntilQuit(void* userData)
{
    QuitLoop* loop = static_cast<QuitLoop*>(userData);
    while (!loop->thread.IsQuitSignaled())
    {
        ++loop->iterations;
        CpuPause();
    }
    return nullptr;
}

// The semaphore keeps the entry from finishing until the test signals it, which makes checks on a
// running thread free of races.
struct Gate
{
    Thread thread;
    Semaphore open;
    std::atomic<bool> finished{false};
    std::atomic<bool> quitSeen{false};
};

void* WaitAtGate(void* userData)
{
    Gate* gate = static_cast<Gate*>(userData);
    gate->open.WaitForSignal();
    // The flag is sampled before finished is set, so whoever sees finished as true can also rely
    // on quitSeen.
    gate->quitSeen = gate->thread.IsQuitSignaled();
    gate->finished = true;
    return nullptr;
}
}

TEST(Thread, WaitForExitWithSignalRaisesQuitFlagAndJoins)
{
    QuitLoop loop;
    loop.thread.Run(LoopUntilQuit, &loop);
    // No race here: the entry cannot return before the flag is raised, and nothing has raised it
    // yet.
    EXPECT_TRUE(loop.thread.IsRunning());
    // A join that did not raise the flag would never return.
    loop.thread.WaitForExit(true);
    EXPECT_FALSE(loop.thread.IsRunning());
    EXPECT_TRUE(loop.thread.IsQuitSignaled());
    EXPECT_EQ(0u, static_cast<unsigned>(loop.thread.GetThreadID()));
}

TEST(Thread, WaitForExitWithoutSignalWaitsForEntryAndLeavesQuitFlagDown)
{
    Gate gate;
    gate.thread.Run(WaitAtGate, &gate);
    // The gate has to open before the join, because WaitForExit(false) sends nothing to the entry
    // and would wait on a thread that is itself waiting.
    gate.open.Signal();
    gate.thread.WaitForExit(false);
    EXPECT_TRUE(gate.finished);
    // quitSeen is what the entry read while it ran; the flag checked after it is the state left
    // behind by the join. Both must be down.
    EXPECT_FALSE(gate.quitSeen);
    EXPECT_FALSE(gate.thread.IsQuitSignaled());
    EXPECT_FALSE(gate.thread.IsRunning());
}

namespace
{
struct BlockedSignals
{
    bool interrupt = false;
    bool terminate = false;
};

void* RecordBlockedSignals(void* userData)
{
    BlockedSignals* seen = static_cast<BlockedSignals*>(userData);
    sigset_t mask;
    // With a null set the first argument is ignored and the call only reads the calling thread's
    // current mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    // sigismember returns 1 for a member, 0 for a non-member and -1 on error, so comparing with 1
    // makes an error count as not blocked.
    seen->interrupt = sigismember(&mask, SIGINT) == 1;
    seen->terminate = sigismember(&mask, SIGTERM) == 1;
    return nullptr;
}
}

TEST(Thread, EngineThreadsStartWithTheCloseSignalsBlockedAndTheCallerKeepsItsMask)
{
    BlockedSignals seen;
    Thread thread;
    thread.Run(RecordBlockedSignals, &seen);
    thread.WaitForExit(false);
    EXPECT_TRUE(seen.interrupt);
    EXPECT_TRUE(seen.terminate);
    // A new thread inherits the mask of its creator, so blocking done for the thread's sake could
    // remain on the caller. Reading the mask here, after Run, shows that SIGTERM is open again.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

TEST(Thread, RunningFlagIsClearedByThreadWhenEntryReturns)
{
    Gate gate;
    gate.thread.Run(WaitAtGate, &gate);
    // The entry is still held at the gate, so the flag cannot have dropped yet.
    EXPECT_TRUE(gate.thread.IsRunning());
    gate.open.Signal();
    // Polls instead of joining, since a join could be what clears the flag. The loop ends only if
    // the finishing thread lowers it itself, and by then the entry has already set finished.
    while (gate.thread.IsRunning())
        CpuPause();
    EXPECT_TRUE(gate.finished);
    // A lowered running flag is not a join; this call makes sure the thread is done with the gate
    // before the gate is destroyed.
    gate.thread.WaitForExit(false);
}

TEST(Thread, SignalQuitDoesNotWait)
{
    QuitLoop loop;
    loop.thread.Run(LoopUntilQuit, &loop);
    loop.thread.SignalQuit();
    EXPECT_TRUE(loop.thread.IsQuitSignaled());
    // No signal is needed here: the flag raised by SignalQuit is enough to end the loop.
    loop.thread.WaitForExit(false);
}

TEST(Thread, ThreadCanRunAgainAfterJoinWithQuitFlagCleared)
{
    QuitLoop loop;
    // Each join leaves the quit flag raised, so the second and third rounds start from a used
    // object and not from a fresh one.
    for (int round = 0; round < 3; ++round)
    {
        loop.thread.Run(LoopUntilQuit, &loop);
        loop.thread.WaitForExit(true);
        EXPECT_FALSE(loop.thread.IsRunning());
    }
}

TEST(Thread, WaitForExitOnThreadThatNeverRanReturnsAtOnce)
{
    // Created before the thread is touched, so that a report made by the join would be caught. The
    // join is asked to signal, yet with no thread to stop it must neither raise the flag nor
    // report anything.
    ThreadReportCapture capture;
    Thread thread;
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_TRUE(capture.Get().empty());
}

namespace
{
struct StackProbe
{
    Thread thread;
    size_t stackSize = 0;
    ThreadId seenId = 0;
};

void* ProbeStack(void* userData)
{
    StackProbe* probe = static_cast<StackProbe*>(userData);
    pthread_attr_t attributes;
    // pthread_getattr_np describes the running thread as it really is, including its actual stack
    // size. If it fails, stackSize stays 0 and the lower bound in the test fails. On success the
    // attributes must be destroyed again.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0)
    {
        pthread_attr_getstacksize(&attributes, &probe->stackSize);
        pthread_attr_destroy(&attributes);
    }
    probe->seenId = Thread::GetCurrentThreadID();
    return nullptr;
}
}

TEST(Thread, RunUsesGivenStackSizeAndStoresProcessor)
{
    StackProbe probe;
    const uint32_t kStackSize = 512 * 1024;
    probe.thread.Run(ProbeStack, &probe, kStackSize, 3);
    // Read before the join, because joining sets the stored id back to zero.
    ThreadId id = probe.thread.GetThreadID();
    EXPECT_EQ(3, probe.thread.GetProcessor());
    probe.thread.WaitForExit(false);
    EXPECT_GE(probe.stackSize, kStackSize);
    // The size may be rounded up, so anything from 512 KiB to just under 1 MiB passes, while a
    // default stack of several megabytes does not.
    EXPECT_LT(probe.stackSize, 2 * kStackSize);
    EXPECT_TRUE(pthread_equal(id, probe.seenId));
}

TEST(Thread, PriorityMapsOntoPolicyRange)
{
    struct Case
    {
        // Kept as int and cast at the call, so the table can also hold values that name no
        // priority, such as 3, -1 and 9.
        int priority;
        int minimum;
        int maximum;
        int platformDefault;
        int expected;
    };
    // Lowest gives the minimum, normal the platform default, and high and highest the maximum.
    // Below normal lies halfway from minimum to default: 1 + (50 - 1) / 2 = 25. Values that name
    // no priority fall back to the minimum. A default outside the range is passed through
    // unclamped, as in the row with range 1..99 and default 0.
    const Case cases[] = {
        {kLowestPriority, 1, 99, 50, 1},
        {kBelowNormalPriority, 1, 99, 50, 25},
        {kNormalPriority, 1, 99, 50, 50},
        {3, 1, 99, 50, 1},
        {kHighPriority, 1, 99, 50, 99},
        {kHighestPriority, 1, 99, 50, 99},
        {-1, 1, 99, 50, 1},
        {9, 1, 99, 50, 1},
        // Division truncates toward zero: 5 + (0 - 5) / 2 = 3.
        {kBelowNormalPriority, 5, 10, 0, 3},
        {kNormalPriority, 1, 99, 0, 0},
        {kLowestPriority, 0, 0, 0, 0},
        {kBelowNormalPriority, 0, 0, 0, 0},
        {kHighestPriority, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, MapThreadPriority(static_cast<ThreadPriority>(c.priority), c.minimum, c.maximum, c.platformDefault))
            << "priority " << c.priority << " range " << c.minimum << ".." << c.maximum << " default " << c.platformDefault;
    }
}

TEST(Thread, SetPriorityOnStoppedThreadOnlyStoresIt)
{
    Thread thread;
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(kHighPriority, thread.GetPriority());
    // Setting the value it already has must leave it in place.
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(kHighPriority, thread.GetPriority());
    EXPECT_FALSE(thread.IsRunning());
}

namespace
{
struct PriorityProbe
{
    Thread thread;
    Semaphore release;
};

void* HoldUntilReleased(void* userData)
{
    static_cast<PriorityProbe*>(userData)->release.WaitForSignal();
    return nullptr;
}
}

TEST(Thread, UnderDefaultPolicyEveryPriorityLeavesThreadAtZero)
{
    // Neighbouring entries differ, and the first differs from the priority set before Run, so each
    // SetPriority call in the loop is a real change.
    const ThreadPriority priorities[] = {kLowestPriority, kBelowNormalPriority, kHighPriority, kHighestPriority, kNormalPriority};
    PriorityProbe probe;
    probe.thread.SetPriority(kHighestPriority);
    probe.thread.Run(HoldUntilReleased, &probe);
    for (ThreadPriority priority : priorities)
    {
        probe.thread.SetPriority(priority);
        int policy = -1;
        sched_param parameters = {};
        // The entry is still parked on the semaphore, so the id names a live thread while its
        // parameters are read.
        ASSERT_EQ(0, pthread_getschedparam(probe.thread.GetThreadID(), &policy, &parameters));
        EXPECT_EQ(SCHED_OTHER, policy);
        // On Linux SCHED_OTHER allows only the static priority 0, so its range is 0..0 and each
        // engine priority maps to 0. The engine's own value is still kept, as the next check
        // shows.
        EXPECT_EQ(0, parameters.sched_priority) << "priority " << priority;
        EXPECT_EQ(priority, probe.thread.GetPriority());
    }
    // Released only after the last read; from here on the thread may end at any moment.
    probe.release.Signal();
    probe.thread.WaitForExit(false);
}

TEST(Thread, SleepRequestUsesWholeSecondsAndMicrosecondResolution)
{
    struct Case
    {
        double seconds;
        long wholeSeconds;
        long nanoseconds;
    };
    // Fractions are cut to whole microseconds, not rounded: 3.0000019 has 1.9 microseconds left
    // over and gives 1000 ns, and the 0.4 microseconds of 1.0000004 give 0.
    const Case cases[] = {
        {0.25, 0, 250000000},
        {1.0000004, 1, 0},
        {0.000001, 0, 1000},
        {2.5, 2, 500000000},
        {0.0, 0, 0},
        {3.0000019, 3, 1000},
    };
    for (const Case& c : cases)
    {
        // Starting from -1, an output that was not written cannot pass for an expected 0.
        long wholeSeconds = -1;
        long nanoseconds = -1;
        Thread::GetSleepRequest(c.seconds, wholeSeconds, nanoseconds);
        EXPECT_EQ(c.wholeSeconds, wholeSeconds) << c.seconds;
        EXPECT_EQ(c.nanoseconds, nanoseconds) << c.seconds;
    }
}

TEST(Thread, SleepRequestNeverHasNegativeNanosecondsWhenSinglePrecisionRoundsUp)
{
    // 99.999997 becomes 100.0f: without borrowing a second the request would be {100, -3000},
    // which nanosleep refuses, so the thread would not sleep at all.
    long wholeSeconds = -1;
    long nanoseconds = -1;
    Thread::GetSleepRequest(99.999997, wholeSeconds, nanoseconds);
    EXPECT_EQ(99, wholeSeconds);
    // Borrowing one second turns {100, -3000} into {99, 999997000}. The lower bound leaves one
    // microsecond of slack below that.
    EXPECT_GE(nanoseconds, 999996000);
    // nanosleep accepts at most 999999999 nanoseconds, so a full second here would be refused just
    // like a negative value.
    EXPECT_LT(nanoseconds, 1000000000);
}

TEST(Thread, ShortSleepReturns)
{
    Thread::Sleep(0.000001);
    Thread::Sleep(0.0);
}

namespace
{
struct SelfJoiner
{
    Thread thread;
};

// The thread joins itself from its own entry. That join has to come back with an error, or the
// entry never returns and the owner's join hangs too.
void* JoinSelf(void* userData)
{
    static_cast<SelfJoiner*>(userData)->thread.WaitForExit(false);
    return nullptr;
}
}

TEST(Thread, SelfJoinReportsBothMessagesAndDoesNotHang)
{
    ThreadReportCapture capture;
    SelfJoiner joiner;
    joiner.thread.SetName("Worker");
    joiner.thread.Run(JoinSelf, &joiner);
    // The owner's own join still waits for the thread, which is alive after its self-join.
    joiner.thread.WaitForExit(false);
    EXPECT_EQ(0u, static_cast<unsigned>(joiner.thread.GetThreadID()));

    std::vector<CapturedThreadReport> reports = capture.Get();
    // Both reports stem from the self-join, so the owner's join must add none. The assert stops
    // the test before the indexing below could run past the end.
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("***Thread 'Worker' tried to join itself!***", reports[0].message);
    EXPECT_EQ("", reports[0].file);
    // The line numbers in these reports are fixed literals, so they must change together with the
    // values the thread code passes.
    EXPECT_EQ(128, reports[0].line);
    EXPECT_EQ(0x1u, reports[0].mode);
    char expected[64];
    // The error code is formatted from the macro, so the text follows the platform's value for
    // EDEADLK.
    snprintf(expected, sizeof(expected), "Error joining threads: %d", EDEADLK);
    EXPECT_EQ(expected, reports[1].message);
    EXPECT_EQ("", reports[1].file);
    EXPECT_EQ(135, reports[1].line);
}

namespace
{
// Has the signature of pthread_create, but starts nothing and leaves the id untouched, as if the
// system had run out of threads.
int FailToCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    return EAGAIN;
}

// Shared by the whole file because CountEntry is run with null user data. A test that counts with
// it must reset it first.
std::atomic<int> s_EntryCalls{0};

void* CountEntry(void*)
{
    ++s_EntryCalls;
    return nullptr;
}
}

TEST(Thread, FailedCreationIsReportedAndLaterJoinReturns)
{
    ThreadReportCapture capture;
    s_EntryCalls = 0;
    Thread thread;
    // The replacement is set on the class, not on one object, so it has to be taken out again
    // before any thread is meant to start.
    Thread::SetCreateFunctionForTests(FailToCreate);
    thread.Run(CountEntry, nullptr, 64 * 1024);
    Thread::SetCreateFunctionForTests(nullptr);

    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(0u, static_cast<unsigned>(thread.GetThreadID()));
    // With no thread behind the object the join returns at once. The single report expected below
    // shows that it adds none of its own.
    thread.WaitForExit(true);
    EXPECT_EQ(0, s_EntryCalls.load());

    std::vector<CapturedThreadReport> reports = capture.Get();
    ASSERT_EQ(1u, reports.size());
    char expected[64];
    snprintf(expected, sizeof(expected), "Error creating thread: %d", EAGAIN);
    EXPECT_EQ(expected, reports[0].message);
    EXPECT_EQ(0x1u, reports[0].mode);

    // The object stays usable.
    thread.Run(CountEntry, nullptr);
    thread.WaitForExit(false);
    // One call in total: the failed Run never reached the entry and the second Run reached it
    // once.
    EXPECT_EQ(1, s_EntryCalls.load());
}

namespace
{
struct Counter
{
    Thread thread;
    std::atomic<int>* total;
};

void* AddMany(void* userData)
{
    Counter* counter = static_cast<Counter*>(userData);
    // Relaxed order is enough, because only the sum matters and the joins make every addition
    // visible before the total is read.
    for (int i = 0; i < 1000; ++i)
        counter->total->fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}
}

TEST(Thread, ManyThreadsRunAndJoin)
{
    const int kThreads = 8;
    std::atomic<int> total{0};
    Counter counters[kThreads];
    for (int round = 0; round < 4; ++round)
    {
        // All threads are started before the first join, so their additions can overlap. The same
        // eight objects are run again in each round.
        for (Counter& counter : counters)
        {
            counter.total = &total;
            counter.thread.Run(AddMany, &counter);
        }
        for (Counter& counter : counters)
            counter.thread.WaitForExit(false);
    }
    EXPECT_EQ(4 * kThreads * 1000, total.load());
}

namespace
{
struct TempSizeProbe
{
    Thread thread;
    uint32_t tempSize = 0;
};

void* ReadTempSize(void* userData)
{
    TempSizeProbe* probe = static_cast<TempSizeProbe*>(userData);
    // Asked from inside the entry, since the answer belongs to the calling thread.
    probe->tempSize = GetMemoryManager().GetThreadTempAllocatorSize();
    return nullptr;
}
}

TEST(Thread, EntryRunsWithOwnTempAllocatorOfConfiguredSize)
{
    const uint32_t sizes[] = {Thread::kDefaultTempAllocatorSize, 256 * 1024};
    for (uint32_t size : sizes)
    {
        TempSizeProbe probe;
        // Has to come before Run, which starts the entry that reads the size.
        probe.thread.SetTempAllocatorSize(size);
        probe.thread.Run(ReadTempSize, &probe);
        probe.thread.WaitForExit(false);
        EXPECT_EQ(size, probe.tempSize);
    }
    // Each thread released its own: a thread that never ran through Thread has none.
    uint32_t plainThreadSize = 1;
    // std::thread bypasses the engine's Thread, so no temp allocator is set up for it. The
    // variable starts at 1 so that the 0 must come from the call.
    std::thread plain([&] { plainThreadSize = GetMemoryManager().GetThreadTempAllocatorSize(); });
    plain.join();
    EXPECT_EQ(0u, plainThreadSize);
}
