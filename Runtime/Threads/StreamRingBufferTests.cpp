// Stream ring buffer: wrap decisions on both sides, the one-buffer lead limit, growth, read-only
// views, large and streaming transfers, paged streams and two-thread stress near the 2^32 wrap.
#include "Runtime/Threads/PagedStreamBuffer.h"
#include "Runtime/Threads/StreamRingBuffer.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    // Fails the whole run instead of hanging when a two-thread test deadlocks.
    class Watchdog
    {
    public:
        // The thread keeps the name pointer, so pass a string literal. A watchdog declared first
        // in a test is destroyed last, and its time then covers the joins as well.
        explicit Watchdog(const char* name, int seconds = 30)
            : m_Thread([this, name, seconds] {
                std::unique_lock<std::mutex> lock(m_Mutex);
                if (!m_Condition.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_Done; }))
                {
                    fprintf(stderr, "Watchdog: %s did not finish (deadlock)\n", name);
                    // Leaves without running destructors or exit handlers, which could block on
                    // the stuck threads.
                    std::_Exit(3);
                }
            })
        {
        }
        ~Watchdog()
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // Set under the mutex, so that the change cannot fall between the watchdog's check
                // and its wait and lose the notification.
                m_Done = true;
            }
            m_Condition.notify_all();
            m_Thread.join();
        }

    private:
        std::mutex m_Mutex;
        std::condition_variable m_Condition;
        bool m_Done = false;
        // Declared last: members are constructed in this order, and the thread uses the three
        // above as soon as it starts.
        std::thread m_Thread;
    };

    // The label goes in twice, for the object and for its buffer. The caller deletes the stream
    // with KAVRI_DELETE under the same label.
    StreamRingBuffer* NewStream(StreamRingBuffer::Mode mode, uint32_t size)
    {
        return KAVRI_NEW(StreamRingBuffer, kMemGfxThread)(mode, size, kMemGfxThread);
    }

    // Record sizes both sides derive from the same seed.
    uint32_t NextSize(uint32_t& state, uint32_t maximum)
    {
        state = state * 1664525u + 1013904223u;
        // Drops the low bits, which repeat after short periods in such a generator. With a maximum
        // of 64 the remainder is 0 to 60, cut to a multiple of 4, so sizes run from 4 to 64. The
        // maximum must be above 3.
        return 4 + ((state >> 8) % (maximum - 3)) / 4 * 4;
    }
}

TEST(StreamRingBuffer, WrapSkipsTheSameTailOnBothSides)
{
    StreamRingBuffer* stream = NewStream(StreamRingBuffer::kModeThreaded, 1024);
    uint8_t* first = static_cast<uint8_t*>(stream->WriteReserve(1000));
    memset(first, 0x11, 1000);
    stream->WritePublish();
    EXPECT_EQ(first, stream->ReadAcquire(1000));
    stream->ReadRelease();

    // Only 24 bytes are left in the lap, so the 100 start the next one. The release above is
    // needed: with nothing handed back the limit would be 1024 + 0 - 1024 = 0, and this single
    // thread would wait for itself.
    uint8_t* wrapped = static_cast<uint8_t*>(stream->WriteReserve(100));
    EXPECT_EQ(stream->GetReaderBuffer(), wrapped);
    EXPECT_EQ(100u, stream->GetWriterView().position);
    EXPECT_EQ(1024u, stream->GetWriterView().lapBase);
    for (int i = 0; i < 100; ++i)
        wrapped[i] = static_cast<uint8_t>(i);
    stream->WritePublish();
    // 1000 bytes, 24 of skipped tail and 100 more.
    EXPECT_EQ(1124u, stream->GetPublishedWriteTotal());

    const uint8_t* read = static_cast<const uint8_t*>(stream->ReadAcquire(100));
    EXPECT_EQ(wrapped, read);
    EXPECT_EQ(1024u, stream->GetReaderView().lapBase);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(i, read[i]);
    stream->ReadRelease();
    EXPECT_FALSE(stream->HasData());
    KAVRI_DELETE(stream, kMemGfxThread);
}

TEST(StreamRingBuffer, AlignedReservationRoundsThePositionUpOnBothSides)
{
    StreamRingBuffer* stream = NewStream(StreamRingBuffer::kModeThreaded, 1024);
    uint8_t* base = static_cast<uint8_t*>(stream->WriteReserve(4));
    uint8_t* aligned = static_cast<uint8_t*>(stream->WriteReserve(16, 64));
    EXPECT_EQ(base + 64, aligned);
    stream->WritePublish();
    // Brings the reader to position 4, where the writer stood when it rounded up to 64; from
    // elsewhere the two could round to different places.
    stream->ReadAcquire(4);
    EXPECT_EQ(aligned, stream->ReadAcquire(16, 64));
    KAVRI_DELETE(stream, kMemGfxThread);
}

// WaitHook is a plain function pointer without a context argument, so the hook finds its stream
// and leaves its results in statics.
static std::atomic<int> s_WriterSleeps{0};
static std::atomic<uint32_t> s_WriterTotalAtSleep{0};
static StreamRingBuffer* s_SleepingStream = nullptr;

static void RecordWriterSleep(bool entering)
{
    if (entering)
    {
        // The hook runs on the writer's thread, which owns this total. It is stored before the
        // count goes up, so a thread that sees the count also sees the total.
        s_WriterTotalAtSleep.store(s_SleepingStream->GetWriterTotal());
        s_WriterSleeps.fetch_add(1);
    }
}

TEST(StreamRingBuffer, WriterStopsExactlyOneBufferAheadOfAnIdleReader)
{
    Watchdog watchdog("WriterStopsExactlyOneBufferAheadOfAnIdleReader");
    StreamRingBuffer* stream = NewStream(StreamRingBuffer::kModeThreaded, 1024);
    s_SleepingStream = stream;
    s_WriterSleeps = 0;
    stream->SetWriterWaitHook(RecordWriterSleep);
    std::atomic<int> chunksWritten{0};
    std::thread writer([&] {
        // Sixteen chunks of 64 fill the 1024 bytes. The seventeenth skips to lap base 1024, where
        // the limit is 1024 + 0 - 1024 = 0, so the writer spins and then sleeps.
        for (int i = 0; i < 17; ++i)
        {
            memset(stream->WriteReserve(64), i, 64);
            stream->WritePublish();
            chunksWritten.fetch_add(1);
        }
    });
    while (s_WriterSleeps.load() == 0)
        std::this_thread::yield();
    // The writer is asleep with 16 chunks in: exactly the buffer size.
    EXPECT_EQ(16, chunksWritten.load());
    EXPECT_EQ(1024u, s_WriterTotalAtSleep.load());
    for (int i = 0; i < 17; ++i)
    {
        const uint8_t* chunk = static_cast<const uint8_t*>(stream->ReadAcquire(64));
        EXPECT_EQ(i, chunk[0]);
        EXPECT_EQ(i, chunk[63]);
        // The first release publishes a read total of 64, which frees exactly the 64 bytes the
        // last chunk needs and wakes the writer.
        stream->ReadRelease();
    }
    writer.join();
    EXPECT_EQ(17, chunksWritten.load());
    KAVRI_DELETE(stream, kMemGfxThread);
}

TEST(StreamRingBuffer, GrowableBufferGrowsToLargestOfEndMinimumAndDouble)
{
    struct Case
    {
        uint32_t initialSize;
        uint32_t firstReservation;
        uint32_t secondReservation;
        uint32_t expectedSize;
    };
    // An end of 10 gives the minimum of 4096; 4096 + 904 = 5000 gives twice the old size; 4096 +
    // 15904 = 20000 is above 8192 and is taken as it is.
    static const Case kCases[] = {
        {0, 10, 0, 4096},
        {4096, 4096, 904, 8192},
        {4096, 4096, 15904, 20000},
    };
    for (const Case& c : kCases)
    {
        StreamRingBuffer stream(StreamRingBuffer::kModeGrowable, c.initialSize, kMemGfxThread);
        EXPECT_NE(nullptr, stream.WriteReserve(c.firstReservation));
        if (c.secondReservation != 0)
        {
            EXPECT_NE(nullptr, stream.WriteReserve(c.secondReservation));
        }
        EXPECT_EQ(c.expectedSize, stream.GetWriterView().size) << c.initialSize << " " << c.secondReservation;
        EXPECT_EQ(c.expectedSize, stream.GetReaderView().size);
        // The sum is exact because default reservations leave no alignment gaps.
        EXPECT_EQ(c.firstReservation + c.secondReservation, stream.GetDataSize());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stream.GetReaderBuffer()) % 64);
    }
}

TEST(StreamRingBuffer, GrowableRecordingKeepsItsBytesAndReplaysAfterResetWriter)
{
    StreamRingBuffer stream(StreamRingBuffer::kModeGrowable, 0, kMemGfxThread);
    // 12000 bytes take the buffer from 4096 to 8192 and then 16384, so the early values must
    // survive two reallocations.
    for (uint32_t i = 0; i < 3000; ++i)
        stream.WriteValue<uint32_t>(i);
    // One publish is enough but required, as a growable stream refuses reads beyond the published
    // total.
    stream.WritePublish();
    EXPECT_EQ(12000u, stream.GetDataSize());
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(i, stream.ReadValue<uint32_t>());
    stream.ResetWriter();
    EXPECT_EQ(0u, stream.GetDataSize());
    EXPECT_EQ(0u, stream.GetPublishedWriteTotal());
}

TEST(StreamRingBuffer, MaxChunkSizeIsHalfTheBuffer)
{
    StreamRingBuffer stream(StreamRingBuffer::kModeThreaded, 65536, kMemGfxThread);
    EXPECT_EQ(32768u, stream.GetMaxChunkSize());
    EXPECT_EQ(65536u, stream.GetDataSize());
}

TEST(StreamRingBuffer, ReadOnlyViewServesExactlyItsBytesWithoutWaiting)
{
    uint8_t data[200];
    for (int i = 0; i < 200; ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    StreamRingBuffer stream(kMemGfxThread);
    stream.InitWithBuffer(data, sizeof(data));
    EXPECT_TRUE(stream.HasData());
    EXPECT_EQ(data, stream.ReadAcquire(150));
    EXPECT_EQ(data + 150, stream.ReadAcquire(50));
    EXPECT_FALSE(stream.HasData());

    LogTestCapture capture;
    // Position 200 plus 1 gives 201, past the limit of 200, so the read is refused and the view
    // stays where it was.
    EXPECT_EQ(nullptr, stream.ReadAcquire(1));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Stream buffer read of 1 bytes goes past the 200 bytes it holds\n", capture.listened[0].text);
    EXPECT_EQ(200u, stream.GetReaderView().position);
}

TEST(StreamRingBuffer, ReservationLargerThanTheRingFailsLoudly)
{
    StreamRingBuffer stream(StreamRingBuffer::kModeThreaded, 1024, kMemGfxThread);
    stream.WriteReserve(100);
    LogTestCapture capture;
    // The request is measured without the position, 1125 - 100 = 1025, which is one byte more than
    // the whole ring.
    EXPECT_EQ(nullptr, stream.WriteReserve(1025));
    EXPECT_EQ(nullptr, stream.ReadAcquire(2000));
    ASSERT_FALSE(capture.listened.empty());
    bool sawWriter = false, sawReader = false;
    // Entries are picked by mode because debug builds also log the same text in assert mode.
    for (const CapturedListenerCall& call : capture.listened)
    {
        sawWriter |= call.text == "Stream ring buffer request of 1025 bytes can never be served: the buffer holds 1024 bytes\n"
            && call.mode == kLogModeError;
        sawReader |= call.text == "Stream ring buffer request of 2000 bytes can never be served: the buffer holds 1024 bytes\n"
            && call.mode == kLogModeError;
    }
    EXPECT_TRUE(sawWriter);
    EXPECT_TRUE(sawReader);
    // Nothing moved: the stream goes on as before.
    EXPECT_EQ(100u, stream.GetWriterView().position);
    EXPECT_EQ(0u, stream.GetWriterView().lapBase);
    // 100 + 924 = 1024 ends exactly at the limit, so no wait is needed.
    EXPECT_NE(nullptr, stream.WriteReserve(924));
}

TEST(StreamRingBuffer, ReaderIdleCallbackThatWorksRestartsTheSpin)
{
    // The callback type has no context argument, and a lambda converts to it only without
    // captures, so its state is static.
    static StreamRingBuffer* s_Stream;
    static int s_Calls;
    StreamRingBuffer stream(StreamRingBuffer::kModeThreaded, 256, kMemGfxThread);
    s_Stream = &stream;
    s_Calls = 0;
    // The callback does the writer's work on its fifth call, as an owner pumping its own queue would.
    stream.SetReaderIdleCallback([]() -> bool {
        if (++s_Calls == 5)
        {
            *static_cast<uint32_t*>(s_Stream->WriteReserve(4)) = 0xC0FFEEu;
            s_Stream->WritePublish();
        }
        // True resets the spin count, so the reader does not fall asleep here; no second thread
        // exists that could wake it.
        return true;
    });
    EXPECT_EQ(0xC0FFEEu, *static_cast<const uint32_t*>(stream.ReadAcquire(4)));
    // Four calls find nothing and the fifth publishes; the loop then checks the total before it
    // would call again.
    EXPECT_EQ(5, s_Calls);
    stream.Reset();
    EXPECT_EQ(StreamRingBuffer::kModeReadOnly, stream.GetMode());
}

TEST(StreamRingBuffer, LargeDataPassesThroughWhileBothSidesRun)
{
    struct Case
    {
        uint32_t bufferSize;
        uint32_t dataSize;
        uint32_t alignment;
    };
    // Chunks are half the ring. 100000 bytes go as three chunks of 32768 and one of 1696; 7000 go
    // as thirteen of 512 and one of 344 padded to 384; a size of 0 sends the length word alone.
    static const Case kCases[] = {
        {65536, 100000, 4},
        {4096, 50001, 16},
        {4096, 0, 4},
        {1024, 7000, 64},
    };
    for (const Case& c : kCases)
    {
        Watchdog watchdog("LargeDataPassesThroughWhileBothSidesRun");
        StreamRingBuffer* stream = NewStream(StreamRingBuffer::kModeThreaded, c.bufferSize);
        // The target is one byte longer than the data: its 0xEE must survive, which shows that the
        // last chunk's padding is not copied.
        std::vector<uint8_t> source(c.dataSize), target(c.dataSize + 1, 0xEE);
        for (uint32_t i = 0; i < c.dataSize; ++i)
            source[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
        uint32_t chunk = stream->GetMaxChunkSize();
        std::thread writer([&] {
            for (int round = 0; round < 2; ++round)
            {
                EXPECT_TRUE(stream->WriteLargeData(source.data(), c.dataSize, c.alignment, chunk));
                // The marker is read back correctly only if both sides left the transfer at the
                // same position.
                stream->WriteValue<uint32_t>(0xABCD0000u + round);
                stream->WritePublish();
            }
        });
        for (int round = 0; round < 2; ++round)
        {
            // The second round passes null, so the data is consumed without a copy and the marker
            // still has to line up.
            EXPECT_TRUE(stream->ReadLargeData(round == 0 ? target.data() : nullptr, c.dataSize, c.alignment, chunk));
            EXPECT_EQ(0xABCD0000u + round, stream->ReadValue<uint32_t>()) << c.dataSize;
            stream->ReadRelease();
        }
        writer.join();
        if (c.dataSize > 0) // an empty source vector has no data pointer to compare
        {
            EXPECT_EQ(0, memcmp(source.data(), target.data(), c.dataSize)) << c.dataSize;
        }
        EXPECT_EQ(0xEE, target[c.dataSize]);
        EXPECT_EQ(stream->GetWriterTotal(), stream->GetReaderTotal());
        KAVRI_DELETE(stream, kMemGfxThread);
    }
}

namespace
{
    struct StreamingSource
    {
        uint32_t produced;
        uint32_t total;
    };

    // With a capacity of 1000 the pieces are 1000 at produced 0, 334 at 1000, 334 at 1334 and 1000
    // again at 1668, which divides by 3, so full and part-filled chunks both pass through.
    bool ProduceCounting(void* destination, uint32_t capacity, uint32_t* written, void* userData)
    {
        StreamingSource* source = static_cast<StreamingSource*>(userData);
        // Uneven pieces, never more than asked for.
        uint32_t n = (source->produced % 3 == 0) ? capacity : capacity / 3 + 1;
        if (n > source->total - source->produced)
            n = source->total - source->produced;
        for (uint32_t i = 0; i < n; ++i)
            static_cast<uint8_t*>(destination)[i] = static_cast<uint8_t>(source->produced + i);
        source->produced += n;
        *written = n;
        // False comes together with the final bytes, so no empty chunk follows them.
        return source->produced < source->total;
    }

    struct StreamingSink
    {
        uint32_t consumed;
        bool inOrder;
    };

    void ConsumeCounting(const void* data, uint32_t size, void* userData)
    {
        StreamingSink* sink = static_cast<StreamingSink*>(userData);
        // The expected value is the low byte of the position in the whole stream, so a lost or
        // repeated piece shifts what follows.
        for (uint32_t i = 0; i < size; ++i)
            sink->inOrder &= static_cast<const uint8_t*>(data)[i] == static_cast<uint8_t>(sink->consumed + i);
        sink->consumed += size;
    }
}

TEST(StreamRingBuffer, StreamingDataArrivesInOrderWithItsTotal)
{
    Watchdog watchdog("StreamingDataArrivesInOrderWithItsTotal");
    StreamRingBuffer* stream = NewStream(StreamRingBuffer::kModeThreaded, 4096);
    StreamingSource source{0, 30000};
    // A chunk takes 1008 bytes and its flag 4, and rounding puts the next one at 1024. Four fit in
    // 4096; a fifth would end at 5104, so both sides skip the last 12 bytes of the lap.
    std::thread writer([&] { EXPECT_TRUE(stream->WriteStreamingData(ProduceCounting, &source, 16, 1000)); });
    StreamingSink sink{0, true};
    EXPECT_EQ(30000u, stream->ReadStreamingData(ConsumeCounting, &sink, 16, 1000));
    writer.join();
    EXPECT_EQ(30000u, sink.consumed);
    EXPECT_TRUE(sink.inOrder);
    KAVRI_DELETE(stream, kMemGfxThread);
}

static std::atomic<int> s_StressSleeps{0};
static void CountSleep(bool entering)
{
    if (entering)
        s_StressSleeps.fetch_add(1);
}

TEST(StreamRingBuffer, TwoThreadStressKeepsRecordsIntactAcrossTheTotalWrap)
{
    // Start totals near 2^32 make the running totals wrap during the run.
    static const uint32_t kStartTotals[] = {0u, 0xFFFFF000u, 0x7FFFFF00u, 0xFFFFFFFCu};
    const int kRecords = 4000;
    for (uint32_t startTotal : kStartTotals)
    {
        Watchdog watchdog("TwoThreadStressKeepsRecordsIntactAcrossTheTotalWrap");
        // Unpublished plus unreleased records stay well below the ring, as the protocol requires.
        StreamRingBuffer* stream = NewStream(StreamRingBuffer::kModeThreaded, 1024);
        // Must come before the threads start, as it writes both views. From 0xFFFFF000 the totals
        // wrap after four laps and from 0xFFFFFFFC after 4 bytes; from 0x7FFFFF00 they soon pass
        // 2^31, where comparing them directly as signed numbers would fail.
        stream->SetStartTotalForTests(startTotal);
        s_StressSleeps = 0;
        stream->SetWriterWaitHook(CountSleep);
        stream->SetReaderWaitHook(CountSleep);
        std::thread writer([&] {
            // The same seed as the reader's: the sizes are not in the stream, so both sides have
            // to derive them alike.
            uint32_t state = 12345;
            for (int i = 0; i < kRecords; ++i)
            {
                uint32_t size = NextSize(state, 64);
                uint32_t* record = static_cast<uint32_t*>(stream->WriteReserve(size));
                for (uint32_t w = 0; w < size / 4; ++w)
                    record[w] = static_cast<uint32_t>(i) * 977u + w;
                // Publishes after records 0, 4, 8 and so on, at most 256 bytes at a time, while
                // the reader returns at most 320 with one release. Even with a skipped tail that
                // stays below 1024, so the two cannot starve each other.
                if ((i & 3) == 0)
                    stream->WritePublish();
            }
            // The loop last publishes at record 3996; without this call the reader would wait
            // forever for records 3997 to 3999.
            stream->WritePublish();
        });
        uint32_t state = 12345;
        bool intact = true;
        uint32_t bytes = 0;
        for (int i = 0; i < kRecords; ++i)
        {
            uint32_t size = NextSize(state, 64);
            const uint32_t* record = static_cast<const uint32_t*>(stream->ReadAcquire(size));
            for (uint32_t w = 0; w < size / 4; ++w)
                intact &= record[w] == static_cast<uint32_t>(i) * 977u + w;
            bytes += size;
            if ((i % 5) == 0)
                stream->ReadRelease();
        }
        stream->ReadRelease();
        writer.join();
        EXPECT_TRUE(intact) << startTotal;
        // Compared after the join, because the writer's total is made of plain fields its thread
        // was changing.
        EXPECT_EQ(stream->GetWriterTotal(), stream->GetReaderTotal());
        // Skipped lap tails count in the totals, so at least the record bytes have passed.
        EXPECT_GE(stream->GetReaderTotal() - startTotal, bytes);
        EXPECT_FALSE(stream->HasData());
        KAVRI_DELETE(stream, kMemGfxThread);
    }
}

namespace
{
    // The page functions take no context, so the lists are shared statics and the tests that use
    // them clear them first.
    std::vector<std::pair<void*, uint32_t>> s_AllocatedPages;
    std::vector<std::pair<void*, uint32_t>> s_ReleasedPages;

    void* AllocateTestPage(uint32_t size)
    {
        void* page = malloc(size);
        s_AllocatedPages.push_back({page, size});
        return page;
    }

    void ReleaseTestPage(void* page, uint32_t size)
    {
        s_ReleasedPages.push_back({page, size});
        free(page);
    }
}

TEST(PagedStreamBuffer, PagesAreMaxOfBlockSizeAndRequestAndAllReleasedOnReset)
{
    s_AllocatedPages.clear();
    s_ReleasedPages.clear();
    PagedStreamBuffer* stream = KAVRI_NEW(PagedStreamBuffer, kMemUtility)();
    EXPECT_EQ(StreamRingBuffer::kModePaged, stream->GetMode());
    stream->Setup(1024, AllocateTestPage, ReleaseTestPage);

    static const uint32_t kRequests[] = {100, 900, 5000, 16, 1020};
    // 900 still fits the first page; 5000 gets a page of its own size; 1020 no longer fits after 16.
    static const uint32_t kExpectedPages[] = {1024, 5000, 1024, 1024};
    for (uint32_t request : kRequests)
    {
        // The low bytes of the requests are 0x64, 0x84, 0x88, 0x10 and 0xFC, all different, so
        // data read from a wrong page shows up.
        memset(stream->WriteReserve(request), static_cast<int>(request & 0xFF), request);
        stream->WritePublish();
    }
    ASSERT_EQ(4u, s_AllocatedPages.size());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(kExpectedPages[i], s_AllocatedPages[i].second) << i;
    // The reader follows the same page switches and sees every byte.
    for (uint32_t request : kRequests)
    {
        const uint8_t* data = static_cast<const uint8_t*>(stream->ReadAcquire(request));
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(static_cast<uint8_t>(request & 0xFF), data[0]);
        EXPECT_EQ(static_cast<uint8_t>(request & 0xFF), data[request - 1]);
        stream->ReadRelease();
    }
    stream->Reset();
    // Equality covers addresses, sizes and order: pages must be released in the order they were
    // allocated.
    EXPECT_EQ(s_AllocatedPages, s_ReleasedPages);
    EXPECT_EQ(0u, stream->GetPageCount());
    KAVRI_DELETE(stream, kMemUtility);
    // Deleting the stream after Reset must not release a page a second time.
    EXPECT_EQ(4u, s_ReleasedPages.size());
}

TEST(PagedStreamBuffer, WriterNeverWaitsForAReaderOnAnotherThread)
{
    Watchdog watchdog("WriterNeverWaitsForAReaderOnAnotherThread");
    s_AllocatedPages.clear();
    s_ReleasedPages.clear();
    PagedStreamBuffer* stream = KAVRI_NEW(PagedStreamBuffer, kMemUtility)();
    stream->Setup(512, AllocateTestPage, ReleaseTestPage);
    const int kRecords = 3000;
    // The writer finishes everything before the reader starts: it never waits.
    uint32_t state = 99;
    // Runs to the end with no reader at all; a stream that waited for space would hang here until
    // the watchdog fires.
    for (int i = 0; i < kRecords; ++i)
    {
        uint32_t size = NextSize(state, 200);
        uint32_t* record = static_cast<uint32_t*>(stream->WriteReserve(size));
        record[0] = static_cast<uint32_t>(i);
        stream->WritePublish();
    }
    std::thread reader([&] {
        uint32_t readState = 99;
        for (int i = 0; i < kRecords; ++i)
        {
            uint32_t size = NextSize(readState, 200);
            const uint32_t* record = static_cast<const uint32_t*>(stream->ReadAcquire(size));
            EXPECT_EQ(static_cast<uint32_t>(i), record[0]);
            stream->ReadRelease();
        }
    });
    reader.join();
    EXPECT_EQ(stream->GetWriterTotal(), stream->GetReaderTotal());
    // Taken before the delete, after which the same number of pages must have been released.
    size_t pages = s_AllocatedPages.size();
    KAVRI_DELETE(stream, kMemUtility);
    EXPECT_EQ(pages, s_ReleasedPages.size());
}

static std::atomic<int> s_ReaderSleeps{0};
static std::atomic<int> s_ReaderWakes{0};
// Counts entering and leaving separately, so equal counts at the end show that no sleep was left
// without its wake.
static void RecordReaderSleep(bool entering)
{
    (entering ? s_ReaderSleeps : s_ReaderWakes).fetch_add(1);
}

TEST(StreamRingBuffer, SleepingReaderIsWokenByThePublishThatTakesBackItsFlag)
{
    Watchdog watchdog("SleepingReaderIsWokenByThePublishThatTakesBackItsFlag");
    StreamRingBuffer* stream = NewStream(StreamRingBuffer::kModeThreaded, 1024);
    s_ReaderSleeps = 0;
    s_ReaderWakes = 0;
    stream->SetReaderWaitHook(RecordReaderSleep);
    uint32_t received = 0;
    // The result is a plain variable: the reader's thread writes it, and this thread reads it only
    // after the join.
    std::thread reader([&] { received = stream->ReadValue<uint32_t>(); });
    while (s_ReaderSleeps.load() == 0)
        std::this_thread::yield();
    // The reader raised its flag (held in the writer's view) before its hook ran.
    EXPECT_EQ(1u, stream->GetWriterView().otherSideWaiting.load());
    // Reserves and stores without telling the reader. The publish after it makes the total
    // visible, takes the flag from 1 to 0 and signals the semaphore.
    stream->WriteValue<uint32_t>(0x12345678u);
    stream->WritePublish();
    reader.join();
    EXPECT_EQ(0x12345678u, received);
    EXPECT_EQ(0u, stream->GetWriterView().otherSideWaiting.load());
    EXPECT_EQ(s_ReaderSleeps.load(), s_ReaderWakes.load());
    KAVRI_DELETE(stream, kMemGfxThread);
}

TEST(StreamRingBuffer, EagerHandOverCarriesUnitsAsLargeAsTheRingWithoutPublishing)
{
    // The writer publishes only by waiting; the reader hands back only by skipping a lap's tail.
    // Without the eager hand-over both would wait for each other; with it every unit arrives.
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, 4096, kMemThread);
    // Unit 0 fills the ring. For unit 1 the writer skips to lap base 4096, publishes that total
    // and waits. The reader takes unit 0, skips as well when it asks for unit 1 and releases 4096,
    // which gives the writer a limit of 4096 + 4096 - 4096 = 4096.
    ring.SetEagerHandOver(true);
    const int kUnits = 200;
    std::atomic<int> mismatches(0);
    std::thread reader([&] {
        for (int i = 0; i < kUnits; ++i)
        {
            const uint32_t size = (i % 3 == 0) ? 4096u : 12u;
            const uint8_t* unit = static_cast<const uint8_t*>(ring.ReadAcquire(size));
            // Checked before the next acquire, which may skip a lap and hand these bytes back to
            // the writer.
            if (unit == nullptr || unit[0] != uint8_t(i) || unit[size - 1] != uint8_t(i))
                mismatches.fetch_add(1);
        }
        ring.ReadRelease();
    });
    for (int i = 0; i < kUnits; ++i)
    {
        const uint32_t size = (i % 3 == 0) ? 4096u : 12u;
        uint8_t* unit = static_cast<uint8_t*>(ring.WriteReserve(size));
        ASSERT_NE(nullptr, unit);
        // Values 0 to 199 fit in a byte, so no two units share a fill value.
        std::memset(unit, i, size);
    }
    // Unit 198 goes out when the writer has to wait for room for unit 199; the 12 bytes of unit
    // 199 need this call.
    ring.WritePublish();
    reader.join();
    EXPECT_EQ(0, mismatches.load());
}
