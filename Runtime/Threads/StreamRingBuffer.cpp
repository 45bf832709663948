// StreamRingBuffer: private views with published running totals, bounded spins before sleeping and
// the waiting-flag handshake that keeps the two sides from sleeping at the same time.
#include "Runtime/Threads/StreamRingBuffer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

// Reservations round the position, not the address, so an alignment request holds for the returned
// pointer only as far as the base itself is aligned, here 64 bytes.
static const size_t kStreamBufferAlignment = 64;
// Requests at or above this can never be a valid size inside 32-bit running totals.
static const uint32_t kLargestRequest = 0x80000000u;

// The alignment must be a power of two for the mask to work. With 64, a value of 4 becomes (4 +
// 63) & ~63 = 64, and 64 stays 64.
static inline uint32_t AlignUpTo(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Totals are modular: a limit is a signed difference, clamped to the view.
static inline uint32_t ClampedLimit(uint32_t difference, uint32_t size)
{
    // A side that has skipped into a new lap can be ahead of the other side's total. With lap base
    // 1024 and 1000 published the difference is -24; unsigned it would look like a huge limit,
    // signed it becomes 0, nothing available yet.
    int32_t limit = static_cast<int32_t>(difference);
    if (limit < 0)
        return 0;
    return static_cast<uint32_t>(limit) > size ? size : static_cast<uint32_t>(limit);
}

// Swaps 1 for 0 and tells whether this call did it. When several threads try for one raised flag a
// single one wins, so the losers leave the semaphore alone.
static inline bool TakeBackFlag(std::atomic<uint32_t>& flag)
{
    uint32_t expected = 1;
    return flag.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
}

void StreamRingBuffer::ClearView(View& view)
{
    view.base = nullptr;
    view.position = 0;
    view.end = 0;
    view.size = 0;
    view.lapBase = 0;
    view.otherSideWaiting.store(0, std::memory_order_relaxed);
}

StreamRingBuffer::StreamRingBuffer(MemLabel label)
    : m_Mode(kModeReadOnly)
    , m_Buffer(nullptr)
    , m_Label(label)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
    , m_PublishedReadTotal(0)
    , m_PublishedWriteTotal(0)
    , m_ReaderWaitHook(nullptr)
    , m_WriterWaitHook(nullptr)
    , m_ReaderIdleCallback(nullptr)
    , m_EagerHandOver(false)
{
    ClearView(m_ReaderView);
    ClearView(m_WriterView);
}

StreamRingBuffer::StreamRingBuffer(Mode mode, uint32_t size, MemLabel label)
    : StreamRingBuffer(label)
{
    Create(mode, size);
}

// Frees m_Buffer and not a view's base: memory given to CreateReadOnly stays the caller's. Both
// sides must be done with the stream, as its semaphores go too.
StreamRingBuffer::~StreamRingBuffer()
{
    if (m_Buffer != nullptr)
        KavriFree(m_Buffer, m_Label);
    m_Buffer = nullptr;
    DestroySemaphores();
}

// Keeps the owned buffer, the semaphores and the eager setting; a later Create reallocates that
// buffer.
void StreamRingBuffer::Reset()
{
    m_Mode = kModeReadOnly;
    ClearView(m_ReaderView);
    ClearView(m_WriterView);
    m_ReaderWaitHook = nullptr;
    m_WriterWaitHook = nullptr;
    m_ReaderIdleCallback = nullptr;
}

void StreamRingBuffer::InitWithBuffer(const void* buffer, uint32_t size)
{
    Reset();
    CreateReadOnly(buffer, size);
}

void StreamRingBuffer::CreateReadOnly(const void* buffer, uint32_t size)
{
    m_Mode = kModeReadOnly;
    ClearView(m_ReaderView);
    // The view never writes: the constness is the caller's promise kept by mode 1.
    m_ReaderView.base = static_cast<uint8_t*>(const_cast<void*>(buffer));
    // Opens all bytes to the fast path of ReadAcquire. The published total set below lets
    // HandleReadOverflow refuse byte 201 of a 200-byte view instead of waiting for it.
    m_ReaderView.end = size;
    m_ReaderView.size = size;
    m_PublishedReadTotal.store(0, std::memory_order_relaxed);
    m_PublishedWriteTotal.store(size, std::memory_order_relaxed);
}

bool StreamRingBuffer::Create(Mode mode, uint32_t size)
{
    m_PublishedReadTotal.store(0, std::memory_order_relaxed);
    m_PublishedWriteTotal.store(0, std::memory_order_relaxed);
    m_Mode = mode;
    ClearView(m_ReaderView);
    ClearView(m_WriterView);
    bool ok = true;
    if (size != 0)
    {
        uint8_t* buffer = static_cast<uint8_t*>(KavriRealloc(m_Buffer, size, kStreamBufferAlignment, m_Label,
            kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer != nullptr)
        {
            m_Buffer = buffer;
            m_ReaderView.base = buffer;
            m_WriterView.base = buffer;
            m_ReaderView.size = size;
            m_WriterView.size = size;
            // The writer may fill the first lap without looking at the reader. The reader's end
            // stays 0, which sends its first read through HandleReadOverflow to fetch the
            // published total.
            m_WriterView.end = size;
        }
        else
            ok = false;
    }
    if (mode == kModeThreaded)
        CreateSemaphores();
    return ok;
}

void StreamRingBuffer::CreateSemaphores()
{
    if (m_WriterSemaphore != nullptr)
        return;
    m_WriterSemaphore = KAVRI_NEW(Semaphore, kMemThread)();
    m_ReaderSemaphore = KAVRI_NEW(Semaphore, kMemThread)();
}

void StreamRingBuffer::DestroySemaphores()
{
    KAVRI_DELETE(m_WriterSemaphore, kMemThread);
    KAVRI_DELETE(m_ReaderSemaphore, kMemThread);
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
}

void StreamRingBuffer::ResetWriter()
{
    m_WriterView.position = 0;
    m_PublishedWriteTotal.store(0, std::memory_order_relaxed);
}

// A growable stream answers with the bytes reserved so far, alignment gaps included, published or
// not; the other modes give the writer view's capacity, even when nothing is written.
uint32_t StreamRingBuffer::GetDataSize() const
{
    return m_Mode == kModeGrowable ? m_WriterView.position : m_WriterView.size;
}

bool StreamRingBuffer::HasData() const
{
    // Compares with the reader's private total, so bytes acquired but not yet released count as
    // consumed. The difference survives a wrap: 4 written against 0xFFFFFFFC read gives 8.
    uint32_t written = m_PublishedWriteTotal.load(std::memory_order_acquire);
    return static_cast<int32_t>(written - GetReaderTotal()) > 0;
}

void StreamRingBuffer::SetStartTotalForTests(uint32_t total)
{
    uint32_t size = m_WriterView.size;
    uint32_t position = size != 0 ? total % size : 0;
    m_WriterView.position = position;
    // With size 1024, a total of 0xFFFFFFFC gives position 1020 and lap base 0xFFFFFC00, so the
    // next lap's base wraps to 0.
    m_WriterView.lapBase = total - position;
    m_WriterView.end = size;
    m_ReaderView.position = position;
    m_ReaderView.lapBase = total - position;
    m_ReaderView.end = position;
    m_PublishedReadTotal.store(total, std::memory_order_relaxed);
    m_PublishedWriteTotal.store(total, std::memory_order_relaxed);
}

bool StreamRingBuffer::ReportOversizedRequest(uint32_t request, uint32_t size)
{
    // Waiting could never end: fail loudly instead of deadlocking or overrunning the other side.
    EngineString message = Format("Stream ring buffer request of %u bytes can never be served: the buffer holds %u bytes",
        request, size);
#if !defined(NDEBUG)
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeAssert);
#endif
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    return false;
}

// The usual case touches no shared variable, since the view's end holds the limit found at the
// last overflow. The reader cannot count on the bytes until they are published.
void* StreamRingBuffer::WriteReserve(uint32_t size, uint32_t alignment)
{
    // Tested before any addition: at position 100 a request of 0xFFFFFFF0 would give an end of 84
    // in 32 bits and pass the check below.
    if (size >= kLargestRequest)
    {
        ReportOversizedRequest(size, m_WriterView.size);
        return nullptr;
    }
    uint32_t pos = m_WriterView.position;
    // Default reservations are not rounded and stay on 4-byte boundaries only while callers
    // reserve multiples of 4.
    if (alignment > 4)
        pos = AlignUpTo(pos, alignment);
    uint32_t end = pos + size;
    if (end > m_WriterView.end)
    {
        if (!HandleWriteOverflow(&pos, &end))
            return nullptr;
    }
    m_WriterView.position = end;
    // The base is read after the handler, which may have moved a growable buffer; pointers from
    // earlier reservations are then stale.
    return m_WriterView.base + pos;
}

// The total is published with release (a reader that sees it sees the bytes) and, like the flag
// operations, sequentially consistent: either the sleeping side's later check sees the new total
// or this side's flag test sees the raised flag, never neither.
void StreamRingBuffer::WritePublish()
{
    m_PublishedWriteTotal.store(GetWriterTotal(), std::memory_order_seq_cst);
    if (TakeBackFlag(m_WriterView.otherSideWaiting))
        WakeReader();
}

// The stream marks no record boundaries: the reader must ask for the writer's sizes and alignments
// in the writer's order. The pointer is good until a release hands the bytes back for reuse.
void* StreamRingBuffer::ReadAcquire(uint32_t size, uint32_t alignment)
{
    if (size >= kLargestRequest)
    {
        ReportOversizedRequest(size, m_ReaderView.size);
        return nullptr;
    }
    uint32_t pos = m_ReaderView.position;
    if (alignment > 4)
        pos = AlignUpTo(pos, alignment);
    uint32_t end = pos + size;
    if (end > m_ReaderView.end)
    {
        if (!HandleReadOverflow(&pos, &end))
            return nullptr;
    }
    m_ReaderView.position = end;
    return m_ReaderView.base + pos;
}

void StreamRingBuffer::ReadRelease()
{
    m_PublishedReadTotal.store(GetReaderTotal(), std::memory_order_seq_cst);
    if (TakeBackFlag(m_ReaderView.otherSideWaiting))
        WakeWriter();
}

void StreamRingBuffer::DiscardPublishedData()
{
    View& reader = m_ReaderView;
    // With a size of 0 the loop below could add nothing and would never end.
    if (reader.size == 0)
        return;
    const uint32_t total = m_PublishedWriteTotal.load(std::memory_order_acquire);
    // Moves the lap base by whole laps: size 1024, base 0 and total 1124 give base 1024 and
    // position 100. A total of exactly 1024 stays at position 1024 of the old lap, as the writer
    // does until its next unit fails to fit.
    while (static_cast<int32_t>(total - reader.lapBase) > static_cast<int32_t>(reader.size))
        reader.lapBase += reader.size;
    reader.position = total - reader.lapBase;
    reader.end = reader.position;
    ReadRelease();
}

void StreamRingBuffer::WakeReader()
{
    if (m_ReaderSemaphore != nullptr)
        m_ReaderSemaphore->Signal();
}

void StreamRingBuffer::WakeSleepingReader()
{
    if (TakeBackFlag(m_WriterView.otherSideWaiting))
        WakeReader();
}

void StreamRingBuffer::WakeWriter()
{
    if (m_WriterSemaphore != nullptr)
        m_WriterSemaphore->Signal();
}

bool StreamRingBuffer::HandleWriteOverflow(uint32_t* pos, uint32_t* end)
{
    uint32_t need = *end - *pos;
    if (m_Mode == kModeGrowable)
    {
        // The new size is the largest of the needed end, 4096 and twice the old size: from 4096,
        // an end of 5000 gives 8192 and an end of 20000 gives 20000.
        uint32_t newSize = *end;
        if (newSize < kMinimumGrowSize)
            newSize = kMinimumGrowSize;
        if (newSize < m_WriterView.size * 2)
            newSize = m_WriterView.size * 2;
        uint8_t* buffer = static_cast<uint8_t*>(KavriRealloc(m_Buffer, newSize, kStreamBufferAlignment, m_Label,
            kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return false;
        m_Buffer = buffer;
        m_ReaderView.base = buffer;
        m_WriterView.base = buffer;
        m_ReaderView.size = newSize;
        m_WriterView.size = newSize;
        m_WriterView.end = newSize;
        return true;
    }
    // A read-only view or an idle stream has nowhere to write; a ring can never hold more than its size.
    if (m_Mode != kModeThreaded || need > m_WriterView.size)
        return ReportOversizedRequest(need, m_WriterView.size);

    View& writer = m_WriterView;
    // In a ring of 1024, a unit of 100 at position 1000 would end at 1100, so it goes to position
    // 0 of the next lap. The total jumps from 1000 to 1024: the 24 skipped bytes count as written.
    if (*end > writer.size)
    {
        // The tail of the lap is skipped; the reader makes the same decision from the same sizes.
        *end = need;
        *pos = 0;
        writer.position = 0;
        writer.lapBase += writer.size;
    }
    // Everything reserved before this unit is complete: the reader may have it while we wait.
    // Published after the skip, so that a reader can hand back the skipped tail as well; it
    // never reads there, as the unit it reads next does not fit there either.
    if (m_EagerHandOver)
        WritePublish();
    int spinCount = 0;
    for (;;)
    {
        uint32_t seenRead = m_PublishedReadTotal.load(std::memory_order_acquire);
        // The writer may lead the published read total by one buffer. With size 1024, lap base
        // 1024 and 1000 bytes released, the limit is 1024 + 1000 - 1024 = 1000: the new lap is
        // free up to where the reader stands in the old one.
        uint32_t limit = ClampedLimit(m_ReaderView.size + seenRead - writer.lapBase, writer.size);
        writer.end = limit;
        if (*end <= limit)
            return true;
        // The count is not reset after a wake, so a writer that still lacks space goes back to
        // sleep without spinning.
        if (spinCount < kSpinChecksBeforeSleep)
        {
            ++spinCount;
            continue;
        }
        // The writer's flag lives in the reader's view: the reader tests it on every release.
        m_ReaderView.otherSideWaiting.fetch_add(1, std::memory_order_seq_cst);
        // The reader may have released after the first load but before the flag was up, and so
        // have missed it. The writer then takes the flag back and signals itself, so that the wait
        // below returns. If the reader took the flag first, the signal comes from there.
        if (m_PublishedReadTotal.load(std::memory_order_seq_cst) != seenRead && TakeBackFlag(m_ReaderView.otherSideWaiting))
            m_WriterSemaphore->Signal();
        // Gives a sleeping reader another look at the published total before this side blocks.
        if (TakeBackFlag(m_WriterView.otherSideWaiting))
            m_ReaderSemaphore->Signal();
        if (m_WriterWaitHook != nullptr)
            m_WriterWaitHook(true);
        m_WriterSemaphore->WaitForSignal();
        if (m_WriterWaitHook != nullptr)
            m_WriterWaitHook(false);
    }
}

bool StreamRingBuffer::HandleReadOverflow(uint32_t* pos, uint32_t* end)
{
    uint32_t need = *end - *pos;
    View& reader = m_ReaderView;
    if (m_Mode != kModeThreaded)
    {
        // Single-threaded forms never wait: what has not been written will never come.
        uint32_t limit = ClampedLimit(m_PublishedWriteTotal.load(std::memory_order_relaxed) - reader.lapBase, reader.size);
        // A growable stream's first read arrives here with an end of 0 and opens everything
        // published so far. A refused read leaves the view unmoved.
        if (*end <= limit)
        {
            reader.end = limit;
            return true;
        }
        EngineString message = Format("Stream buffer read of %u bytes goes past the %u bytes it holds", need, limit);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    if (need > reader.size)
        return ReportOversizedRequest(need, reader.size);
    // The same test as in HandleWriteOverflow: from equal positions and sizes both sides skip the
    // same tail, which keeps their totals comparable.
    if (*end > reader.size)
    {
        *end = need;
        *pos = 0;
        reader.position = 0;
        reader.lapBase += reader.size;
        // The skipped tail is free for the writer, which may wait for exactly that space.
        if (m_EagerHandOver)
            ReadRelease();
    }
    return WaitForReadData(*end);
}

bool StreamRingBuffer::WaitForReadData(uint32_t end)
{
    View& reader = m_ReaderView;
    int spinCount = 0;
    for (;;)
    {
        uint32_t seenWrite = m_PublishedWriteTotal.load(std::memory_order_acquire);
        uint32_t limit = ClampedLimit(seenWrite - reader.lapBase, reader.size);
        reader.end = limit;
        if (end <= limit)
            return true;
        if (m_ReaderIdleCallback != nullptr)
        {
            // True means the callback did some work, so the total is read again with a fresh spin
            // budget; false counts as one spin towards sleeping.
            if (m_ReaderIdleCallback())
            {
                spinCount = 0;
                continue;
            }
            CpuPause();
        }
        if (spinCount < kSpinChecksBeforeSleep)
        {
            ++spinCount;
            continue;
        }
        // The reader's flag lives in the writer's view: the writer tests it on every publish.
        m_WriterView.otherSideWaiting.fetch_add(1, std::memory_order_seq_cst);
        if (m_PublishedWriteTotal.load(std::memory_order_seq_cst) != seenWrite && TakeBackFlag(m_WriterView.otherSideWaiting))
            m_ReaderSemaphore->Signal();
        if (TakeBackFlag(m_ReaderView.otherSideWaiting))
            m_WriterSemaphore->Signal();
        if (m_ReaderWaitHook != nullptr)
            m_ReaderWaitHook(true);
        // A wake is no proof of data, as WakeSleepingReader signals too; the loop checks the total
        // again.
        m_ReaderSemaphore->WaitForSignal();
        if (m_ReaderWaitHook != nullptr)
            m_ReaderWaitHook(false);
    }
}

// A chunk size of 0 would hold the large-data loops at the same offset forever.
static bool ReportInvalidChunkSize()
{
    ReportLogEntry("Stream buffer transfer with a chunk size of 0", 0, __FILE__, __LINE__, kLogModeError);
    return false;
}

// Writes a 4-byte length, then chunks padded to the alignment. Each is published at once, so the
// reader can free space and the data may exceed the ring. 50001 bytes in chunks of 2048 at
// alignment 16 make 24 full chunks and one of 849 that takes 864.
bool StreamRingBuffer::WriteLargeData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0)
        return ReportInvalidChunkSize();
    uint32_t* header = static_cast<uint32_t*>(WriteReserve(4));
    if (header == nullptr)
        return false;
    *header = size;
    const uint32_t align = alignment > 4 ? alignment : 4;
    const uint8_t* source = static_cast<const uint8_t*>(data);
    for (uint32_t offset = 0; offset < size; offset += chunkSize)
    {
        uint32_t n = size - offset < chunkSize ? size - offset : chunkSize;
        void* destination = WriteReserve(AlignUpTo(n, align), align);
        if (destination == nullptr)
            return false;
        memcpy(destination, source + offset, n);
        WritePublish();
        // Leaves before chunkSize is added: for sizes near 2^32 the offset could wrap and the
        // transfer start over.
        if (chunkSize > size - offset)
            break;
    }
    // Needed for a size of 0, where the loop publishes nothing and the length would stay hidden.
    WritePublish();
    return true;
}

// Needs the size, alignment and chunk size given to WriteLargeData: the length word is stepped
// over and the caller's size drives the loop. A null destination consumes the data without copying
// it.
bool StreamRingBuffer::ReadLargeData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0)
        return ReportInvalidChunkSize();
    if (ReadAcquire(4) == nullptr)
        return false;
    const uint32_t align = alignment > 4 ? alignment : 4;
    uint8_t* target = static_cast<uint8_t*>(destination);
    for (uint32_t offset = 0; offset < size; offset += chunkSize)
    {
        uint32_t n = size - offset < chunkSize ? size - offset : chunkSize;
        const void* source = ReadAcquire(AlignUpTo(n, align), align);
        if (source == nullptr)
            return false;
        if (target != nullptr)
            memcpy(target + offset, source, n);
        ReadRelease();
        if (chunkSize > size - offset)
            break;
    }
    ReadRelease();
    return true;
}

bool StreamRingBuffer::WriteStreamingData(StreamingProducer producer, void* userData, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0)
        return ReportInvalidChunkSize();
    const uint32_t align = alignment > 4 ? alignment : 4;
    bool more = true;
    while (more)
    {
        // Reserves the full chunk however little the producer delivers, because the reader must
        // acquire it before it can see the count. For 1000 bytes at alignment 16 that is
        // AlignUpTo(1004, 16) = 1008.
        uint8_t* chunk = static_cast<uint8_t*>(WriteReserve(AlignUpTo(chunkSize + 4, align), align));
        if (chunk == nullptr)
            return false;
        uint32_t written = 0;
        more = producer(chunk + 4, chunkSize, &written, userData);
        if (written > chunkSize)
            written = chunkSize;
        // The count goes in before the flag is reserved: that reservation may publish the chunk
        // while it waits, under eager hand-over, or move a growable buffer, so the chunk must be
        // complete by then.
        memcpy(chunk, &written, 4);
        uint8_t* flag = static_cast<uint8_t*>(WriteReserve(4));
        if (flag == nullptr)
            return false;
        flag[0] = more ? 1 : 0;
        WritePublish();
    }
    return true;
}

uint32_t StreamRingBuffer::ReadStreamingData(StreamingConsumer consumer, void* userData, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0)
    {
        ReportInvalidChunkSize();
        return 0;
    }
    const uint32_t align = alignment > 4 ? alignment : 4;
    uint32_t total = 0;
    for (;;)
    {
        const uint8_t* chunk = static_cast<const uint8_t*>(ReadAcquire(AlignUpTo(chunkSize + 4, align), align));
        if (chunk == nullptr)
            return total;
        uint32_t written;
        memcpy(&written, chunk, 4);
        // Runs before the release, on bytes still in the ring, so the consumer must copy what it
        // wants to keep.
        consumer(chunk + 4, written, userData);
        total += written;
        const uint8_t* flag = static_cast<const uint8_t*>(ReadAcquire(4));
        if (flag == nullptr)
            return total;
        bool more = flag[0] != 0;
        ReadRelease();
        if (!more)
            return total;
    }
}
