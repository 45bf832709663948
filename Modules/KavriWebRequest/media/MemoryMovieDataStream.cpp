// The in-memory movie stream and the download estimate every movie stream shares.
#include "Modules/KavriWebRequest/media/MemoryMovieDataStream.h"

#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Keeps a download's bytes in one growing array and derives progress and remaining time from its
// size. Append adds chunks under the mutex, and Finish marks the end, after which progress is 1
// and the time left 0. The last Release destroys the stream.
float EstimateDownloadSecondsLeft(uint64_t expected, uint64_t received, double secondsSinceStart)
{
    if (received == 0)
        return std::numeric_limits<float>::infinity();
    const double missing = expected > received ? double(expected - received) : 0.0;
    // With 1000 expected and 250 received after 2 seconds, the rate is 125 and 6 seconds remain.
    const double rate = double(received) / std::max(0.1, secondsSinceStart);
    return float(missing / rate);
}

MemoryMovieDataStream::MemoryMovieDataStream(uint32_t expectedSize) : m_Bytes(kMemVideo), m_Expected(expectedSize) {}

MemoryMovieDataStream* MemoryMovieDataStream::Create(uint32_t expectedSize)
{
    return KAVRI_NEW(MemoryMovieDataStream, kMemVideo)(expectedSize);
}

void MemoryMovieDataStream::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Destructor and free are separate steps, matching the kMemVideo allocation in Create.
        this->~MemoryMovieDataStream();
        KavriFree(this, kMemVideo);
    }
}

float MemoryMovieDataStream::GetProgress() const
{
    if (IsComplete())
        return 1.0f;
    if (m_Expected == 0)
        return 0.0f;
    return std::min(1.0f, float(double(m_Bytes.size()) / double(m_Expected)));
}

float MemoryMovieDataStream::GetEstimatedSecondsLeft() const
{
    if (IsComplete())
        return 0.0f;
    return EstimateDownloadSecondsLeft(m_Expected, m_Bytes.size(), m_Seconds);
}

void MemoryMovieDataStream::Append(const uint8_t* bytes, size_t count)
{
    // Nothing to add (an empty chunk may come with a null pointer, which memcpy must not see).
    if (count == 0 || bytes == nullptr)
        return;
    m_Mutex.Lock();
    const size_t at = m_Bytes.size();
    // Growing may move the bytes, so readers must hold the lock while using GetData.
    m_Bytes.resize_uninitialized(at + count);
    std::memcpy(m_Bytes.data() + at, bytes, count);
    m_Mutex.Unlock();
}

void MemoryMovieDataStream::Finish()
{
    // Pairs with the acquire load in IsComplete; call it after the last Append.
    m_Complete.store(true, std::memory_order_release);
}
