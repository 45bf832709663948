// A movie data stream over bytes that grow in memory: what tests and the players of in-memory
// downloads hand to movie textures. The lock is real, so one thread can append while the main
// thread reads.
#pragma once

#include "Modules/KavriWebRequest/media/MovieDataStream.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class MemoryMovieDataStream : public MovieDataStream
{
public:
    // expectedSize 0: unknown until Finish.
    explicit MemoryMovieDataStream(uint32_t expectedSize);
    // Starts with a count of one, held by the creator.
    static MemoryMovieDataStream* Create(uint32_t expectedSize);

    void Retain() override { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release() override;
    bool IsComplete() const override { return m_Complete.load(std::memory_order_acquire); }
    void Lock() override { m_Mutex.Lock(); }
    void Unlock() override { m_Mutex.Unlock(); }
    const uint8_t* GetData() const override { return m_Bytes.data(); }
    uint32_t GetReceivedSize() const override { return uint32_t(m_Bytes.size()); }
    float GetProgress() const override;
    float GetEstimatedSecondsLeft() const override;

    // Appends under the lock.
    void Append(const uint8_t* bytes, size_t count);
    void Finish();
    // The clock the estimate reads (tests set it).
    void SetSecondsSinceStart(double seconds) { m_Seconds = seconds; }

private:
    ~MemoryMovieDataStream() override = default;

    mutable Mutex m_Mutex;
    dynamic_array<uint8_t> m_Bytes;
    uint32_t m_Expected;
    double m_Seconds = 0.0;
    std::atomic<int> m_References{1};
    std::atomic<bool> m_Complete{false};
};
