// Tests of the recorded main thread id.
#include "Runtime/Threads/MainThread.h"

#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>

// Checks the process-wide main thread id both from the thread that runs the tests, which start-up
// must already have recorded, and from a second thread.
TEST(MainThread, MainThreadIsRecordedAtStartUp)
{
    EXPECT_TRUE(pthread_equal(GetMainThreadID(), Thread::GetCurrentThreadID()));
    EXPECT_TRUE(CurrentThreadIsMainThread());
}

TEST(MainThread, OtherThreadsAreNotTheMainThread)
{
    // Starts as true so that the check below fails unless the other thread really stores false.
    bool isMain = true;
    ThreadId seenMain = 0;
    std::thread other([&] {
        isMain = CurrentThreadIsMainThread();
        seenMain = GetMainThreadID();
    });
    other.join();
    EXPECT_FALSE(isMain);
    EXPECT_TRUE(pthread_equal(seenMain, Thread::GetCurrentThreadID()));
}

TEST(MainThread, NoThreadIsMainWhileNoneIsRecorded)
{
    // Kept so that it can be put back below, since the other tests read the same global id.
    ThreadId recorded = GetMainThreadID();
    SetMainThreadID(0);
    EXPECT_EQ(0u, static_cast<unsigned>(GetMainThreadID()));
    EXPECT_FALSE(CurrentThreadIsMainThread());
    SetMainThreadID(recorded);
    EXPECT_TRUE(CurrentThreadIsMainThread());
}
