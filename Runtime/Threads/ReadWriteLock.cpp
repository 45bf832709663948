// Readers-writer lock: readers register in the state word, writers queue on their semaphore, the
// last reader out or the leaving writer hands the lock over.
#include "Runtime/Threads/ReadWriteLock.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Containers/EngineString.h"

#include <cerrno>
#include <cstring>
#include <sched.h>

static const ReadWriteLockFunctions kSystemCalls = {sem_init, sem_destroy, sem_wait, sem_trywait, sem_post};
static const ReadWriteLockFunctions* s_Calls = &kSystemCalls;

void SetReadWriteLockFunctionsForTests(const ReadWriteLockFunctions* calls)
{
    s_Calls = calls != nullptr ? calls : &kSystemCalls;
}

static void ReportSemaphoreFailure(const char* action, int error)
{
    EngineString text = Format("Failed to %s a semaphore (%s)\n", action, strerror(error));
    ReportLogEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeError);
}

// An interrupted wait is retried. After a failed wait the polling form returns only once the
// semaphore was really decremented, so the caller never enters its section without the hand-over;
// the continuing form goes on at once.
static void WaitForHandOver(sem_t* semaphore, ReadWriteLock::WaitFailure waitFailure)
{
    for (;;)
    {
        if (s_Calls->wait(semaphore) == 0)
            return;
        int error = errno;
        if (error == EINTR)
            continue;
        ReportSemaphoreFailure("wait on", error);
        break;
    }
    if (waitFailure == ReadWriteLock::kContinueAfterFailedWait)
        return;
    for (;;)
    {
        if (s_Calls->tryWait(semaphore) == 0)
            return;
        CpuPause();
        sched_yield();
    }
}

static void PostHandOver(sem_t* semaphore, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (s_Calls->post(semaphore) != 0)
            ReportSemaphoreFailure("post to", errno);
    }
}

ReadWriteLock::ReadWriteLock(WaitFailure waitFailure) : m_State(0), m_WaitFailure(waitFailure)
{
    m_ReadSemaphoreOpen = s_Calls->init(&m_ReadSemaphore, 0, 0) == 0;
    if (!m_ReadSemaphoreOpen)
        ReportSemaphoreFailure("open", errno);
    m_WriteSemaphoreOpen = s_Calls->init(&m_WriteSemaphore, 0, 0) == 0;
    if (!m_WriteSemaphoreOpen)
        ReportSemaphoreFailure("open", errno);
}

ReadWriteLock::~ReadWriteLock()
{
    if (m_ReadSemaphoreOpen && s_Calls->destroy(&m_ReadSemaphore) != 0)
        ReportSemaphoreFailure("destroy", errno);
    if (m_WriteSemaphoreOpen && s_Calls->destroy(&m_WriteSemaphore) != 0)
        ReportSemaphoreFailure("destroy", errno);
}

void ReadWriteLock::ReadLock()
{
    uint32_t old = m_State.load(std::memory_order_relaxed);
    uint32_t desired;
    do
    {
        desired = (old >> kWriterShift) != 0 ? old + (1u << kWaitingReaderShift) : old + 1;
    }
    while (!m_State.compare_exchange_weak(old, desired, std::memory_order_acquire, std::memory_order_relaxed));
    if ((old >> kWriterShift) != 0)
        WaitForHandOver(&m_ReadSemaphore, m_WaitFailure);
}

void ReadWriteLock::ReadUnlock()
{
    // Acquire as well: the last reader out hands the lock to a waiting writer, and every other
    // reader's section must come before the writer's through that hand-over.
    uint32_t old = m_State.fetch_sub(1, std::memory_order_acq_rel);
    if ((old & kReaderMask) == 1 && (old >> kWriterShift) != 0)
        PostHandOver(&m_WriteSemaphore, 1);
}

void ReadWriteLock::WriteLock()
{
    uint32_t old = m_State.fetch_add(kWriterIncrement, std::memory_order_acquire);
    if ((old & kReaderMask) != 0 || (old >> kWriterShift) != 0)
        WaitForHandOver(&m_WriteSemaphore, m_WaitFailure);
}

void ReadWriteLock::WriteUnlock()
{
    uint32_t old = m_State.load(std::memory_order_relaxed);
    uint32_t desired;
    uint32_t waitingReaders;
    do
    {
        desired = old - kWriterIncrement;
        waitingReaders = (old >> kWaitingReaderShift) & kReaderMask;
        if (waitingReaders != 0)
            desired = (desired & ~(kReaderMask << kWaitingReaderShift) & ~kReaderMask) | waitingReaders;
    }
    while (!m_State.compare_exchange_weak(old, desired, std::memory_order_release, std::memory_order_relaxed));
    if (waitingReaders != 0)
        PostHandOver(&m_ReadSemaphore, waitingReaders);
    else if ((old >> kWriterShift) > 1)
        PostHandOver(&m_WriteSemaphore, 1);
}
