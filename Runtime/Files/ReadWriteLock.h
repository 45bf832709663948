// Reader-writer lock over one status word and two semaphores: readers never block one another
// while no writer is present.
#pragma once

#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

// Admits many readers or one writer at a time, with the whole state in one atomic word and a
// semaphore for each side to sleep on. Every lock call must be paired with its own unlock, which
// the two guard classes do by scope. It is not recursive: a thread that takes a second read lock
// while a writer waits blocks for good, because the writer is waiting for its first one.
class ReadWriteLock
{
public:
    ReadWriteLock() : m_Status(0) {}
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // Status word: active readers bits 0-10, waiting readers bits 11-21, writers bits 22-31.
    static constexpr uint32_t kActiveReaderShift = 0;
    static constexpr uint32_t kWaitingReaderShift = 11;
    static constexpr uint32_t kWriterShift = 22;
    // Eleven bits, so each reader count can reach 2047 before it spills into the next field.
    static constexpr uint32_t kCountMask = 0x7FF;
    uint32_t GetStatusForTests() const { return m_Status.load(); }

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
    std::atomic<uint32_t> m_Status;
    Semaphore m_ReadSemaphore;
    Semaphore m_WriteSemaphore;
};
