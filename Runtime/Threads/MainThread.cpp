// The main thread's recorded id. Written once at the runtime start and then only read, so a
// relaxed atomic is enough for the readers on other threads.
#include "Runtime/Threads/MainThread.h"

#include <atomic>
#include <pthread.h>

static std::atomic<ThreadId> s_MainThreadID{0};

ThreadId GetMainThreadID()
{
    return s_MainThreadID.load(std::memory_order_relaxed);
}

void SetMainThreadID(ThreadId id)
{
    s_MainThreadID.store(id, std::memory_order_relaxed);
}

bool CurrentThreadIsMainThread()
{
    ThreadId mainThread = GetMainThreadID();
    return mainThread != 0 && pthread_equal(mainThread, pthread_self());
}
