// StreamRingBuffer: the byte stream through which one thread hands variable-sized records to one
// other thread (threaded ring), plus its single-threaded forms (growable buffer, read-only view).
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class Semaphore;

class StreamRingBuffer
{
public:
    enum Mode : int32_t
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
        kModePaged = 3,
    };

    // A side's private view of the buffer; lap base + position is the side's running byte total.
    struct View
    {
        uint8_t* base;
        uint32_t position;
        uint32_t end;
        uint32_t size;
        uint32_t lapBase;
        // Raised by the other side just before it sleeps (the reader's view holds the writer's flag).
        std::atomic<uint32_t> otherSideWaiting;
    };

    typedef void (*WaitHook)(bool entering);
    typedef bool (*IdleCallback)();
    // Fills at most capacity bytes at destination, stores the count in *written; returns whether more follows.
    typedef bool (*StreamingProducer)(void* destination, uint32_t capacity, uint32_t* written, void* userData);
    typedef void (*StreamingConsumer)(const void* data, uint32_t size, void* userData);

    // Spins before a side sleeps on its semaphore.
    static constexpr int kSpinChecksBeforeSleep = 10000;
    static constexpr uint32_t kMinimumGrowSize = 4096;

    explicit StreamRingBuffer(MemLabel label);
    StreamRingBuffer(Mode mode, uint32_t size, MemLabel label);
    virtual ~StreamRingBuffer();
    StreamRingBuffer(const StreamRingBuffer&) = delete;
    StreamRingBuffer& operator=(const StreamRingBuffer&) = delete;

    virtual void Reset();

    void InitWithBuffer(const void* buffer, uint32_t size);
    void CreateReadOnly(const void* buffer, uint32_t size);
    // False when the buffer could not be had (the stream is then empty).
    bool Create(Mode mode, uint32_t size);
    void CreateSemaphores();
    void DestroySemaphores();
    void ResetWriter();

    uint32_t GetDataSize() const;
    const uint8_t* GetReaderBuffer() const { return m_ReaderView.base; }
    uint32_t GetMaxChunkSize() const { return m_WriterView.size / 2; }
    bool HasData() const;
    Mode GetMode() const { return m_Mode; }

    // Alignments above 4 first round the position up; null when the request can never be served.
    void* WriteReserve(uint32_t size, uint32_t alignment = 4);
    void WritePublish();
    void* ReadAcquire(uint32_t size, uint32_t alignment = 4);
    void ReadRelease();

    template<typename T>
    void WriteValue(const T& value)
    {
        void* p = WriteReserve(sizeof(T), alignof(T) > 4 ? alignof(T) : 4);
        if (p != nullptr)
            *static_cast<T*>(p) = value;
    }
    template<typename T>
    T ReadValue()
    {
        const void* p = ReadAcquire(sizeof(T), alignof(T) > 4 ? alignof(T) : 4);
        return p != nullptr ? *static_cast<const T*>(p) : T();
    }

    // Reader side: takes everything published so far as consumed without reading it (a reader
    // that can no longer parse the stream keeps its writer from waiting for space).
    void DiscardPublishedData();

    bool WriteLargeData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    bool ReadLargeData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    bool WriteStreamingData(StreamingProducer producer, void* userData, uint32_t alignment, uint32_t chunkSize);
    uint32_t ReadStreamingData(StreamingConsumer consumer, void* userData, uint32_t alignment, uint32_t chunkSize);

    void WakeReader();
    void WakeWriter();
    // From any thread: wakes the reader only when it sleeps (taking its flag back, as a publish
    // does), so its idle callback runs again.
    void WakeSleepingReader();

    void SetReaderWaitHook(WaitHook hook) { m_ReaderWaitHook = hook; }
    void SetWriterWaitHook(WaitHook hook) { m_WriterWaitHook = hook; }
    void SetReaderIdleCallback(IdleCallback callback) { m_ReaderIdleCallback = callback; }
    // Eager hand-over for streams whose writer does not publish after every unit: a writer that
    // must wait for space first publishes what it has written, and a reader that skips the tail of
    // a lap publishes that it is past it. Then any unit up to the ring's size gets through even
    // when neither side has published. The reader must hold no pointer into the previous lap when
    // it acquires a unit (units are taken in place only as the last of a record).
    void SetEagerHandOver(bool eager) { m_EagerHandOver = eager; }

    // Running byte totals of the two sides (modular 32-bit).
    uint32_t GetWriterTotal() const { return m_WriterView.lapBase + m_WriterView.position; }
    uint32_t GetReaderTotal() const { return m_ReaderView.lapBase + m_ReaderView.position; }
    uint32_t GetPublishedWriteTotal() const { return m_PublishedWriteTotal.load(std::memory_order_relaxed); }
    uint32_t GetPublishedReadTotal() const { return m_PublishedReadTotal.load(std::memory_order_relaxed); }
    const View& GetWriterView() const { return m_WriterView; }
    const View& GetReaderView() const { return m_ReaderView; }
    // Test seam: starts both sides of an empty ring at the given running total, as if that many
    // bytes had already passed (the position inside the lap becomes total mod size).
    void SetStartTotalForTests(uint32_t total);

protected:
    // Both may change pos and end; false means the request cannot be served (reported).
    virtual bool HandleReadOverflow(uint32_t* pos, uint32_t* end);
    virtual bool HandleWriteOverflow(uint32_t* pos, uint32_t* end);
    // The reader's wait until the published write total covers [.., end) of the current lap.
    bool WaitForReadData(uint32_t end);
    bool ReportOversizedRequest(uint32_t request, uint32_t size);
    static void ClearView(View& view);

    Mode m_Mode;
    uint8_t* m_Buffer;
    MemLabel m_Label;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    // Each lies on a cache line of its own so that the two sides never share a written line.
    alignas(64) std::atomic<uint32_t> m_PublishedReadTotal;
    alignas(64) std::atomic<uint32_t> m_PublishedWriteTotal;
    alignas(64) View m_ReaderView;
    alignas(64) View m_WriterView;
    alignas(64) WaitHook m_ReaderWaitHook;
    WaitHook m_WriterWaitHook;
    IdleCallback m_ReaderIdleCallback;
    bool m_EagerHandOver;
};
