// Two-thread throughput of the stream ring buffer against a plain mutex + condition variable byte
// queue of the same capacity, moving the same records.
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/StreamRingBuffer.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

static const uint32_t kRingSize = 65536;
// 4 MiB for each iteration, 64 times the ring's capacity, so the writer can only finish if the
// reader keeps freeing space. That makes 65,536 records of 64 bytes or 4,096 records of 1,024
// bytes.
static const uint32_t kBytesPerIteration = 4 << 20;

// The benchmark's thread writes and a second thread reads, started and joined inside every
// iteration, so the cost of a thread is part of the time. The queue's benchmark does the same.
static void BM_RingBufferThroughput_StreamRingBuffer(benchmark::State& state)
{
    const uint32_t recordSize = static_cast<uint32_t>(state.range(0));
    const uint32_t records = kBytesPerIteration / recordSize;
    StreamRingBuffer* stream = KAVRI_NEW(StreamRingBuffer, kMemGfxThread)(StreamRingBuffer::kModeThreaded, kRingSize, kMemGfxThread);
    std::vector<uint8_t> source(recordSize, 0x5A), target(recordSize);
    for (auto _ : state)
    {
        std::thread reader([&] {
            for (uint32_t i = 0; i < records; ++i)
            {
                // The record is copied out before any ReadRelease, because the returned pointer
                // leads into the ring and the writer may reuse that space once it is released.
                memcpy(target.data(), stream->ReadAcquire(recordSize), recordSize);
                if ((i & 15) == 15 || i + 1 == records)
                    stream->ReadRelease();
            }
        });
        for (uint32_t i = 0; i < records; ++i)
        {
            memcpy(stream->WriteReserve(recordSize), source.data(), recordSize);
            // Publishing in batches of 16 shares the cost of waking the other side: 1 KiB for the
            // small records and 16 KiB for the large, both well within the 64 KiB ring. The test
            // for the last record publishes a shorter final batch, without which the reader would
            // wait forever for it. The reader releases by the same rule.
            if ((i & 15) == 15 || i + 1 == records)
                stream->WritePublish();
        }
        // The join ends the reader's use of target and of the stream before either is used again,
        // and leaves the ring drained for the next iteration.
        reader.join();
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * records * recordSize);
    KAVRI_DELETE(stream, kMemGfxThread);
}
BENCHMARK(BM_RingBufferThroughput_StreamRingBuffer)->Arg(64)->Arg(1024)->UseRealTime();

namespace
{
    // The plain alternative: every record takes the lock, and the sides sleep on condition variables.
    class LockedByteQueue
    {
    public:
        // m_Head is the index of the oldest byte and m_Size the number of bytes stored. The write
        // position is derived from the two, so a full queue and an empty one cannot be confused.
        explicit LockedByteQueue(size_t capacity) : m_Bytes(capacity), m_Head(0), m_Size(0) {}

        // Waits until the whole record fits, then copies it in. A size above the capacity would
        // never fit and the wait would not end, so records must be no larger than the queue.
        void Push(const uint8_t* data, size_t size)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_NotFull.wait(lock, [&] { return m_Bytes.size() - m_Size >= size; });
            size_t tail = (m_Head + m_Size) % m_Bytes.size();
            // The part that fits before the end of the storage; the rest goes to the front. With a
            // capacity of 65,536, a tail of 65,500 and 64 bytes to write, 36 go to the end and 28
            // to index 0. When nothing wraps, the second copy has length zero.
            size_t first = size < m_Bytes.size() - tail ? size : m_Bytes.size() - tail;
            memcpy(m_Bytes.data() + tail, data, first);
            memcpy(m_Bytes.data(), data + first, size - first);
            m_Size += size;
            // Waking one thread is enough, as the benchmark has a single reader and a single
            // writer and each side waits on its own condition variable.
            m_NotEmpty.notify_one();
        }

        // The mirror of Push: it waits for a whole record, copies it in up to two parts and then
        // moves the head on, wrapping at the capacity. The bytes are copied out under the lock, so
        // Push cannot overwrite them halfway.
        void Pop(uint8_t* data, size_t size)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_NotEmpty.wait(lock, [&] { return m_Size >= size; });
            size_t first = size < m_Bytes.size() - m_Head ? size : m_Bytes.size() - m_Head;
            memcpy(data, m_Bytes.data() + m_Head, first);
            memcpy(data + first, m_Bytes.data(), size - first);
            m_Head = (m_Head + size) % m_Bytes.size();
            m_Size -= size;
            m_NotFull.notify_one();
        }

    private:
        std::mutex m_Mutex;
        std::condition_variable m_NotFull;
        std::condition_variable m_NotEmpty;
        std::vector<uint8_t> m_Bytes;
        size_t m_Head;
        size_t m_Size;
    };
}

static void BM_RingBufferThroughput_MutexConditionQueue(benchmark::State& state)
{
    const uint32_t recordSize = static_cast<uint32_t>(state.range(0));
    const uint32_t records = kBytesPerIteration / recordSize;
    LockedByteQueue queue(kRingSize);
    std::vector<uint8_t> source(recordSize, 0x5A), target(recordSize);
    for (auto _ : state)
    {
        std::thread reader([&] {
            for (uint32_t i = 0; i < records; ++i)
                queue.Pop(target.data(), recordSize);
        });
        for (uint32_t i = 0; i < records; ++i)
            queue.Push(source.data(), recordSize);
        reader.join();
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * records * recordSize);
}
BENCHMARK(BM_RingBufferThroughput_MutexConditionQueue)->Arg(64)->Arg(1024)->UseRealTime();
