// Tests of the recursive mutex: recursion, trial locks from other threads, mutual exclusion.
#include "Runtime/Threads/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Probes the mutex from a second thread, because a trial lock by the holder would succeed on a
// recursive mutex and prove nothing. The probe releases what it acquired on the same thread and is
// joined before the result is read, so it leaves the mutex as it found it. The tests use it after
// each step to see whether the mutex is still held.
static bool TryLockOnOtherThread(Mutex& mutex)
{
    bool acquired = false;
    std::thread other([&] {
        acquired = mutex.TryLock();
        if (acquired)
            mutex.Unlock();
    });
    other.join();
    return acquired;
}

TEST(Mutex, OtherThreadTryLockFailsUntilEveryRecursiveLockIsReleased)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_FALSE(TryLockOnOtherThread(mutex));
    mutex.Unlock();
    // Two locks and one unlock leave one level held, so others are still shut out.
    EXPECT_FALSE(TryLockOnOtherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(TryLockOnOtherThread(mutex));
}

TEST(Mutex, TryLockByHolderCountsAsRecursiveAcquisition)
{
    Mutex mutex;
    mutex.Lock();
    ASSERT_TRUE(mutex.TryLock());
    mutex.Unlock();
    // The unlock above only undid the trial lock; the first Lock still holds.
    EXPECT_FALSE(TryLockOnOtherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(TryLockOnOtherThread(mutex));
}

TEST(Mutex, IsLockedIsFalseForHolderAndTrueForOtherThreads)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.IsLocked());
    mutex.Lock();
    EXPECT_FALSE(mutex.IsLocked());
    bool lockedSeenByOther = false;
    std::thread other([&] { lockedSeenByOther = mutex.IsLocked(); });
    other.join();
    EXPECT_TRUE(lockedSeenByOther);
    mutex.Unlock();
    // Also shows that asking IsLocked from the other thread left no lock behind.
    EXPECT_TRUE(TryLockOnOtherThread(mutex));
}

TEST(Mutex, WaitUntilUnlockedReturnsOnceHolderReleases)
{
    Mutex mutex;
    mutex.Lock();
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        mutex.WaitUntilUnlocked();
        returned = true;
    });
    // The waiter may start before or after this release; it has to return in both cases.
    mutex.Unlock();
    waiter.join();
    EXPECT_TRUE(returned);
    // Waiting must not leave the mutex held by the waiter.
    EXPECT_TRUE(TryLockOnOtherThread(mutex));
}

TEST(Mutex, AutoLockGivesMutualExclusionAcrossThreads)
{
    Mutex mutex;
    int counter = 0;
    const int kThreads = 4;
    const int kIterations = 20000;
    std::thread threads[kThreads];
    for (std::thread& thread : threads)
    {
        thread = std::thread([&] {
            for (int i = 0; i < kIterations; ++i)
            {
                Mutex::AutoLock lock(mutex);
                // A read-modify-write split in two so that a missing lock loses updates.
                int value = counter;
                counter = value + 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads times 20000 rounds give 80000; each lost update would lower the sum.
    EXPECT_EQ(kThreads * kIterations, counter);
}
