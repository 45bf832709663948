// Counting semaphore over POSIX; every failed call is reported and the caller carries on.
#include "Runtime/Threads/Semaphore.h"

#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadReport.h"
#include "Runtime/Utilities/Format.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

// Sends init, destroy, wait and post through a replaceable table, while the timed wait calls the
// system directly. Interrupted waits are retried; other failures are reported and the code goes
// on, so a wait may return without a post having arrived. Full fences before posting and after a
// successful wait order the data that threads hand over.
static const SemaphoreFunctions kSystemCalls = {sem_init, sem_destroy, sem_wait, sem_post};
static std::atomic<const SemaphoreFunctions*> s_Calls{&kSystemCalls};

static const SemaphoreFunctions& Calls()
{
    return *s_Calls.load(std::memory_order_acquire);
}

void SetSemaphoreFunctionsForTests(const SemaphoreFunctions* calls)
{
    // The release store pairs with the acquire load in Calls, so a thread that sees the new
    // pointer also sees the table's contents.
    s_Calls.store(calls != nullptr ? calls : &kSystemCalls, std::memory_order_release);
}

static void ReportSemaphoreFailure(const char* verb, int line)
{
    // Read first, because formatting the message may change errno.
    int error = errno;
    EngineString message = Format("Failed to %s a semaphore (%s)\n", verb, strerror(error));
    ReportThreadError(message.c_str(), line);
}

Semaphore::Semaphore()
{
    if (Calls().init(&m_Semaphore, 0, 0) == -1)
        ReportSemaphoreFailure("open", 40);
}

Semaphore::~Semaphore()
{
    if (Calls().destroy(&m_Semaphore) == -1)
        ReportSemaphoreFailure("destroy", 46);
}

void Semaphore::Signal(int count)
{
    AtomicFullFence();
    for (int i = 0; i < count; ++i)
    {
        // A failed post does not end the loop; the remaining posts are still made.
        if (Calls().post(&m_Semaphore) == -1)
            ReportSemaphoreFailure("post to", 62);
    }
}

void Semaphore::WaitForSignal(int count)
{
    for (int i = 0; i < count; ++i)
    {
        for (;;)
        {
            if (Calls().wait(&m_Semaphore) != -1)
                break;
            if (errno == EINTR)
                continue;
            // Reported once; the wait then counts as signalled.
            ReportSemaphoreFailure("wait on", 56);
            break;
        }
    }
    AtomicFullFence();
}

bool Semaphore::WaitForSignalWithTimeout(int milliseconds)
{
    // Measured on the monotonic clock, so that a change of the wall clock neither cuts the wait
    // short nor stretches it.
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    // Carries the overflow into seconds: 2750 ms added to a clock at 600000000 ns gives 1350000000
    // ns here, so the seconds grow by 2 + 1 and 350000000 ns remain.
    const int64_t nanoseconds = int64_t(until.tv_nsec) + int64_t(milliseconds % 1000) * 1000000;
    until.tv_sec += time_t(milliseconds / 1000 + nanoseconds / 1000000000);
    until.tv_nsec = long(nanoseconds % 1000000000);
    for (;;)
    {
        // The deadline is absolute, so a retry after an interruption does not lengthen the wait.
        if (sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &until) != -1)
            break;
        if (errno == EINTR)
            continue;
        if (errno == ETIMEDOUT)
            return false;
        ReportSemaphoreFailure("wait on", 56);
        break;
    }
    AtomicFullFence();
    return true;
}
