// Reader-writer lock: hand-over between readers and writers, and the semaphore failure paths.
#include "Runtime/Threads/ReadWriteLock.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Number of waits still to be interrupted. It may fall below zero, which the test for a
    // positive old value tolerates: from 3, the calls see 3, 2 and 1 and fail, then 0 and really
    // wait.
    std::atomic<int> s_InterruptionsLeft{0};
    std::atomic<int> s_FailedWaits{0};

    int WaitInterruptedFirst(sem_t* semaphore)
    {
        if (s_InterruptionsLeft.fetch_sub(1) > 0)
        {
            errno = EINTR;
            return -1;
        }
        return sem_wait(semaphore);
    }

    // Never touches the semaphore, so a hand-over posted meanwhile stays there for the lock's
    // polling with the real sem_trywait.
    int WaitAlwaysFailing(sem_t*)
    {
        s_FailedWaits.fetch_add(1);
        errno = EINVAL;
        return -1;
    }

    uint32_t WaitingReaders(const ReadWriteLock& lock)
    {
        // The shift binds tighter than the mask. One writer and one waiting reader give 4194304 +
        // 2048; shifted by 11 that is 2049, and the mask drops the writer bit and leaves 1.
        return lock.GetStatusForTests() >> ReadWriteLock::kWaitingReaderShift & ReadWriteLock::kReaderMask;
    }
}

TEST(ReadWriteLock, InterruptedWaitIsRetriedWithoutReport)
{
    ReadWriteLockFunctions calls = {sem_init, sem_destroy, WaitInterruptedFirst, sem_trywait, sem_post};
    SetReadWriteLockFunctionsForTests(&calls);
    {
        LogTestCapture capture;
        ReadWriteLock lock;
        std::atomic<bool> readerInside{false};
        s_InterruptionsLeft.store(3);
        // Uncontended, so it makes no wait call and all three interruptions are left for the
        // reader.
        lock.WriteLock();
        std::thread reader([&] {
            lock.ReadLock();
            readerInside.store(true);
            lock.ReadUnlock();
        });
        // The reader must be registered as waiting before the writer leaves; otherwise it could
        // find the lock free and never call the wait under test.
        while (WaitingReaders(lock) == 0)
            std::this_thread::yield();
        EXPECT_FALSE(readerInside.load());
        lock.WriteUnlock();
        reader.join();
        EXPECT_TRUE(readerInside.load());
        EXPECT_TRUE(capture.listened.empty());
    }
    // Restored only after the lock's scope has ended, because its destructor still calls through
    // the local table.
    SetReadWriteLockFunctionsForTests(nullptr);
}

// Covers the default polling mode: a reader whose wait fails has to stay outside until the writer
// posts the hand-over.
TEST(ReadWriteLock, FailedWaitIsReportedAndNeverEntersBeforeHandOver)
{
    ReadWriteLockFunctions calls = {sem_init, sem_destroy, WaitAlwaysFailing, sem_trywait, sem_post};
    SetReadWriteLockFunctionsForTests(&calls);
    {
        LogTestCapture capture;
        ReadWriteLock lock;
        std::atomic<bool> readerInside{false};
        std::atomic<bool> writerLeft{false};
        std::atomic<bool> enteredEarly{false};
        s_FailedWaits.store(0);
        lock.WriteLock();
        std::thread reader([&] {
            lock.ReadLock();
            if (!writerLeft.load())
                enteredEarly.store(true);
            readerInside.store(true);
            lock.ReadUnlock();
        });
        // Once a failure is counted, the reader has registered and its blocking wait has returned
        // without a hand-over.
        while (s_FailedWaits.load() == 0)
            std::this_thread::yield();
        // Give the failed reader many chances to slip in while the writer still holds the lock.
        for (int i = 0; i < 2000; ++i)
            std::this_thread::yield();
        EXPECT_FALSE(readerInside.load());
        // Set before the unlock, so a reader let in by the hand-over is bound to see true, and
        // false can only mean that it entered early.
        writerLeft.store(true);
        lock.WriteUnlock();
        reader.join();
        EXPECT_FALSE(enteredEarly.load());
        EXPECT_TRUE(readerInside.load());
        // Stops the test here if nothing was logged, as the next check reads the first entry.
        ASSERT_FALSE(capture.listened.empty());
        // The lock's own message ends in one newline; the captured text carries a second.
        EXPECT_EQ(std::string("Failed to wait on a semaphore (") + strerror(EINVAL) + ")\n\n", capture.listened[0].text);
    }
    SetReadWriteLockFunctionsForTests(nullptr);
}

TEST(ReadWriteLock, WritersExcludeReadersAndEachOtherInTurns)
{
    ReadWriteLock lock;
    int shared = 0;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
    {
        // The index is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
            {
                // Threads 0, 2 and 4 write, and 1, 3 and 5 read.
                if (t % 2 == 0)
                {
                    lock.WriteLock();
                    // Two separate steps make the value odd for a moment, which a reader can see
                    // only if it overlaps a writer.
                    shared += 1;
                    shared += 1;
                    lock.WriteUnlock();
                }
                else
                {
                    lock.ReadLock();
                    if (shared % 2 != 0)
                        torn.store(true);
                    lock.ReadUnlock();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(torn.load());
    EXPECT_EQ(3 * 2000 * 2, shared);
    // Zero means that no active reader, waiting reader or writer is left in the state word.
    EXPECT_EQ(0u, lock.GetStatusForTests());
}

TEST(ReadWriteLock, WritersExcludeReadersAndOneAnother)
{
    ReadWriteLock lock;
    int shared = 0;
    std::atomic<int> readersInside{0};
    std::atomic<bool> violation{false};
    constexpr int kIterations = 2000;
    auto writer = [&] {
        for (int i = 0; i < kIterations; ++i)
        {
            lock.WriteLock();
            // Readers count themselves only while they hold the lock, so a writer that sees a
            // count other than 0 shares the lock with one.
            if (readersInside.load() != 0)
                violation = true;
            // Read and write are kept apart so that two overlapping writers lose an update and
            // miss the final 2 * 2000 = 4000.
            int seen = shared;
            shared = seen + 1;
            lock.WriteUnlock();
        }
    };
    auto reader = [&] {
        for (int i = 0; i < kIterations; ++i)
        {
            lock.ReadLock();
            readersInside.fetch_add(1);
            // Two reads under one read lock must agree, as no writer may come between them.
            int a = shared;
            int b = shared;
            if (a != b)
                violation = true;
            readersInside.fetch_sub(1);
            lock.ReadUnlock();
        }
    };
    std::thread threads[] = {std::thread(writer), std::thread(reader), std::thread(writer), std::thread(reader), std::thread(reader)};
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(violation.load());
    EXPECT_EQ(2 * kIterations, shared);
    EXPECT_EQ(0u, lock.GetStatusForTests());
}

TEST(ReadWriteLock, ReadersShareTheLock)
{
    ReadWriteLock lock;
    lock.ReadLock();
    // Taken on the same thread: if one reader blocked another, the test would hang here. With no
    // writer about, the state word is simply the number of active readers, 2.
    lock.ReadLock();
    EXPECT_EQ(2u, lock.GetStatusForTests());
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(0u, lock.GetStatusForTests());
}
