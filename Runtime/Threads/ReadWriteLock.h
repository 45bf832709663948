// A readers-writer lock over one atomic word and two semaphores: low 11 bits active readers, next
// 11 bits waiting readers, bits 22 and up writers. Readers never block each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore.h>

class ReadWriteLock
{
public:
    // What a wait does when its semaphore call fails (other than by an interruption, which is
    // retried): poll until the hand-over really arrives, or report and go on at once as if it had.
    enum WaitFailure
    {
        kPollAfterFailedWait,
        kContinueAfterFailedWait,
    };

    explicit ReadWriteLock(WaitFailure waitFailure = kPollAfterFailedWait);
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    uint32_t GetStatusForTests() const { return m_State.load(); }

    static constexpr uint32_t kReaderMask = 0x7FF;
    static constexpr uint32_t kWaitingReaderShift = 11;
    static constexpr uint32_t kWriterShift = 22;
    static constexpr uint32_t kWriterIncrement = 1u << kWriterShift;

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;
    private:
        ReadWriteLock& m_Lock;
    };
    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;
    private:
        ReadWriteLock& m_Lock;
    };

private:
    std::atomic<uint32_t> m_State;
    sem_t m_ReadSemaphore;
    sem_t m_WriteSemaphore;
    bool m_ReadSemaphoreOpen;
    bool m_WriteSemaphoreOpen;
    WaitFailure m_WaitFailure;
};

// Test seam: the semaphore calls behind the lock. Null restores the system functions.
struct ReadWriteLockFunctions
{
    int (*init)(sem_t* semaphore, int shared, unsigned value);
    int (*destroy)(sem_t* semaphore);
    int (*wait)(sem_t* semaphore);
    int (*tryWait)(sem_t* semaphore);
    int (*post)(sem_t* semaphore);
};
void SetReadWriteLockFunctionsForTests(const ReadWriteLockFunctions* calls);
