// Reader-writer lock: counters packed in one atomic word, waiting sides parked on semaphores.
#include "Runtime/Files/ReadWriteLock.h"

// Each lock call changes the packed counters in one atomic step and decides from the value it
// replaced whether to go on or park on a semaphore. The unlock calls decide the same way whom to
// wake, so no separate mutex is needed.
static constexpr uint32_t kOneReader = 1u << ReadWriteLock::kActiveReaderShift;
static constexpr uint32_t kOneWaitingReader = 1u << ReadWriteLock::kWaitingReaderShift;
static constexpr uint32_t kOneWriter = 1u << ReadWriteLock::kWriterShift;

static uint32_t ActiveReaders(uint32_t status) { return (status >> ReadWriteLock::kActiveReaderShift) & ReadWriteLock::kCountMask; }
static uint32_t WaitingReaders(uint32_t status) { return (status >> ReadWriteLock::kWaitingReaderShift) & ReadWriteLock::kCountMask; }
// The writer count fills the top bits, so the shift alone isolates it.
static uint32_t Writers(uint32_t status) { return status >> ReadWriteLock::kWriterShift; }

void ReadWriteLock::ReadLock()
{
    uint32_t old = m_Status.load(std::memory_order_relaxed);
    uint32_t next;
    do
    {
        // Writers still waiting count too, so new readers queue behind them and cannot starve
        // them.
        next = Writers(old) == 0 ? old + kOneReader : old + kOneWaitingReader;
    }
    while (!m_Status.compare_exchange_weak(old, next, std::memory_order_acquire, std::memory_order_relaxed));
    if (Writers(old) != 0)
        m_ReadSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    uint32_t old = m_Status.fetch_sub(kOneReader, std::memory_order_release);
    // Only the last active reader wakes a writer, and just one.
    if (ActiveReaders(old) == 1 && Writers(old) != 0)
        m_WriteSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint32_t old = m_Status.fetch_add(kOneWriter, std::memory_order_acquire);
    if (ActiveReaders(old) != 0 || Writers(old) != 0)
        m_WriteSemaphore.WaitForSignal();
}

// Waiting readers go before waiting writers, so the sides alternate under load. With one writer
// and 3 waiting readers, the word becomes 3 active readers and the semaphore is signalled 3 times.
void ReadWriteLock::WriteUnlock()
{
    uint32_t old = m_Status.load(std::memory_order_relaxed);
    uint32_t next;
    uint32_t waiting;
    do
    {
        next = old - kOneWriter;
        waiting = WaitingReaders(old);
        if (waiting != 0)
        {
            // The waiting readers become the active ones in the same update.
            next &= ~(kCountMask << kWaitingReaderShift);
            next += waiting * kOneReader;
        }
    }
    while (!m_Status.compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed));
    if (waiting != 0)
        m_ReadSemaphore.Signal(static_cast<int>(waiting));
    else if (Writers(next) != 0)
        m_WriteSemaphore.Signal();
}
