// Chunked, contiguous and streaming byte stores of memory files.
#include "Runtime/Files/MemoryFileData.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>

// Holds the bytes of a memory file in one of three forms behind a common, reference-counted base.
// The chunked form allocates fixed-size pieces on demand and reads missing ones as zeros; the
// contiguous form keeps one array, which may wrap a caller's buffer. Both guard their state with
// m_Mutex, which Lock keeps until Unlock. The streaming form passes blocks from a writer through
// m_FullBlocks to readers, and DiscardBefore returns them to m_Pool for reuse. There, two
// semaphores let the writer wait for space and readers for data, until FinishWriting or Release
// ends the waiting.
MemoryFileData::MemoryFileData(MemLabel objectLabel, MemLabel dataLabel)
    : m_ObjectLabel(objectLabel), m_RefCount(1), m_DataLabel(dataLabel)
{
}

MemoryFileData::~MemoryFileData() = default;

void MemoryFileData::Release()
{
    // fetch_sub gives the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes what other threads wrote before letting go visible to the one
    // that deletes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KAVRI_DELETE(this, m_ObjectLabel);
}

// ---------------------------------------------------------------------------------------------
// ChunkedMemoryData

ChunkedMemoryData::ChunkedMemoryData(MemLabel label, uint32_t chunkSize)
    : MemoryFileData(label, label), m_ChunkSize(chunkSize != 0 ? chunkSize : kDefaultChunkSize), m_Chunks(label), m_Size(0), m_LockCopy(nullptr)
{
    // Makes room for 64 chunk pointers, not for the chunks themselves, which are allocated when
    // first needed.
    m_Chunks.reserve(64);
}

ChunkedMemoryData::~ChunkedMemoryData()
{
    FreeChunksFrom(0);
    // Frees the copy of a Lock that was not followed by Unlock.
    if (m_LockCopy != nullptr)
        KAVRI_FREE(m_DataLabel, m_LockCopy);
}

// Clears each freed entry but keeps the table's length, so a caller that shortens the file has to
// shrink the table itself.
void ChunkedMemoryData::FreeChunksFrom(size_t first)
{
    for (size_t i = first; i < m_Chunks.size(); ++i)
    {
        if (m_Chunks[i] != nullptr)
            KAVRI_FREE(m_DataLabel, m_Chunks[i]);
        m_Chunks[i] = nullptr;
    }
}

// Gives a plain pointer to the whole contents. Up to one chunk it is the chunk itself, so writes
// through it reach the file. Beyond that it is a joined copy which Unlock frees without writing it
// back, so it serves for reading only.
bool ChunkedMemoryData::Lock(void** out)
{
    // Taken without a scope guard, because the view must stay valid after the return. Each return
    // leaves it held, the false ones too; Unlock gives it back.
    m_Mutex.Lock();
    if (m_Size == 0)
    {
        *out = nullptr;
        return true;
    }
    if (m_Size <= m_ChunkSize)
    {
        // A file that was only grown may have no chunk yet: give it one so the view reads as zeros.
        if (m_Chunks.empty())
            m_Chunks.push_back(nullptr);
        if (m_Chunks[0] == nullptr)
        {
            m_Chunks[0] = static_cast<uint8_t*>(KAVRI_MALLOC(m_DataLabel, m_ChunkSize));
            if (m_Chunks[0] != nullptr)
                memset(m_Chunks[0], 0, m_ChunkSize);
        }
        *out = m_Chunks[0];
        return m_Chunks[0] != nullptr;
    }
    m_LockCopy = static_cast<uint8_t*>(KAVRI_MALLOC(m_DataLabel, size_t(m_Size)));
    if (m_LockCopy == nullptr)
    {
        *out = nullptr;
        return false;
    }
    size_t done = 0;
    // Counts bytes and not table entries, because SetLength can grow the file without adding
    // chunks. With chunks of 4 and a size of 10 it takes 4, 4 and 2 bytes.
    for (size_t i = 0; done < m_Size; ++i)
    {
        size_t count = m_Size - done < m_ChunkSize ? size_t(m_Size - done) : m_ChunkSize;
        if (i < m_Chunks.size() && m_Chunks[i] != nullptr)
            memcpy(m_LockCopy + done, m_Chunks[i], count);
        else
            memset(m_LockCopy + done, 0, count);
        done += count;
    }
    *out = m_LockCopy;
    return true;
}

void ChunkedMemoryData::Unlock(void* pointer)
{
    // Only the joined copy is freed; a pointer to the first chunk still belongs to the file.
    if (m_LockCopy != nullptr && pointer == m_LockCopy)
    {
        KAVRI_FREE(m_DataLabel, m_LockCopy);
        m_LockCopy = nullptr;
    }
    m_Mutex.Unlock();
}

uint64_t ChunkedMemoryData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    // Compared as a difference, so that a huge size cannot overflow the sum of position and size.
    if (size > m_Size - position)
        size = m_Size - position;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < size)
    {
        // With chunks of 4, a read of 5 bytes at position 6 first takes 2 bytes from chunk 1 at
        // offset 2, then 3 bytes from the start of chunk 2.
        uint64_t at = position + done;
        size_t chunk = size_t(at / m_ChunkSize);
        uint32_t inChunk = uint32_t(at % m_ChunkSize);
        uint64_t count = m_ChunkSize - inChunk;
        if (count > size - done)
            count = size - done;
        // A missing chunk is a hole, left by a write further on or by a longer length, and reads
        // as zeros without being allocated.
        if (chunk < m_Chunks.size() && m_Chunks[chunk] != nullptr)
            memcpy(out + done, m_Chunks[chunk] + inChunk, size_t(count));
        else
            memset(out + done, 0, size_t(count));
        done += count;
    }
    return done;
}

// Answers how many bytes were stored. That is less than asked when a chunk or the table cannot be
// allocated; what was written before stays and counts.
uint64_t ChunkedMemoryData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t at = position + done;
        size_t chunk = size_t(at / m_ChunkSize);
        uint32_t inChunk = uint32_t(at % m_ChunkSize);
        if (chunk >= m_Chunks.size())
        {
            // Entries skipped by a write far past the end stay null and become holes.
            m_Chunks.resize_initialized(chunk + 1, nullptr);
            if (chunk >= m_Chunks.size())
                break;
        }
        if (m_Chunks[chunk] == nullptr)
        {
            // New chunks read as zeros where they are not written.
            m_Chunks[chunk] = static_cast<uint8_t*>(KAVRI_MALLOC(m_DataLabel, m_ChunkSize));
            if (m_Chunks[chunk] == nullptr)
                break;
            memset(m_Chunks[chunk], 0, m_ChunkSize);
        }
        uint64_t count = m_ChunkSize - inChunk;
        if (count > size - done)
            count = size - done;
        memcpy(m_Chunks[chunk] + inChunk, in + done, size_t(count));
        done += count;
    }
    // Only bytes really written extend the file, so an empty write past the end leaves the size
    // alone.
    if (done != 0 && position + done > m_Size)
        m_Size = position + done;
    return done;
}

void ChunkedMemoryData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    // One more than the full chunks, which covers a partly used last one. With chunks of 4, length
    // 5 keeps 2; length 8 keeps 3, the third being empty and cleared below.
    size_t keep = size_t(length / m_ChunkSize) + 1;
    if (keep < m_Chunks.size())
    {
        FreeChunksFrom(keep);
        m_Chunks.resize_initialized(keep, nullptr);
    }
    // Bytes past the new end in the last kept chunk must read as zeros if the file grows again.
    size_t lastChunk = size_t(length / m_ChunkSize);
    // Needed only when the file gets shorter. Chunks start out zeroed, so growing needs no work
    // beyond the new size: the missing part is a hole.
    if (length < m_Size && lastChunk < m_Chunks.size() && m_Chunks[lastChunk] != nullptr)
    {
        uint32_t inChunk = uint32_t(length % m_ChunkSize);
        memset(m_Chunks[lastChunk] + inChunk, 0, m_ChunkSize - inChunk);
    }
    m_Size = length;
}

uint64_t ChunkedMemoryData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* ChunkedMemoryData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    ChunkedMemoryData* copy = KAVRI_NEW(ChunkedMemoryData, m_ObjectLabel)(m_ObjectLabel, m_ChunkSize);
    if (copy == nullptr)
        return nullptr;
    // Holes stay null in the copy too, so a sparse file does not grow in memory by being cloned.
    copy->m_Chunks.resize_initialized(m_Chunks.size(), nullptr);
    for (size_t i = 0; i < m_Chunks.size() && i < copy->m_Chunks.size(); ++i)
    {
        if (m_Chunks[i] == nullptr)
            continue;
        copy->m_Chunks[i] = static_cast<uint8_t*>(KAVRI_MALLOC(m_DataLabel, m_ChunkSize));
        if (copy->m_Chunks[i] != nullptr)
            memcpy(copy->m_Chunks[i], m_Chunks[i], m_ChunkSize);
    }
    copy->m_Size = m_Size;
    return copy;
}

// ---------------------------------------------------------------------------------------------
// ContiguousMemoryData

ContiguousMemoryData::ContiguousMemoryData(MemLabel label)
    : MemoryFileData(label, label), m_Bytes(label), m_AdoptedBuffer(nullptr)
{
}

// Wraps the buffer without copying, with its size as the capacity. A null buffer gives an empty
// file. Ownership may be handed over only for memory allocated with the same label, because the
// destructor frees it with m_DataLabel; otherwise the caller must keep the buffer alive.
ContiguousMemoryData::ContiguousMemoryData(MemLabel label, void* buffer, uint64_t size, bool takeOwnership)
    : MemoryFileData(label, label), m_Bytes(label), m_AdoptedBuffer(nullptr)
{
    if (buffer == nullptr)
        return;
    m_Bytes.assign_external(static_cast<uint8_t*>(buffer), size_t(size), size_t(size));
    // An adopted buffer is still wrapped (no copy) but may grow; the first growth copies it
    // out and it is freed with the object.
    if (takeOwnership)
        m_AdoptedBuffer = buffer;
}

ContiguousMemoryData::~ContiguousMemoryData()
{
    // The array lets go of the memory first, since it may still be pointing into the adopted
    // buffer freed next.
    m_Bytes.clear_dealloc();
    if (m_AdoptedBuffer != nullptr)
        KAVRI_FREE(m_DataLabel, m_AdoptedBuffer);
}

// True only for a wrapped buffer that the caller still owns. Write then stays within its capacity,
// whereas an adopted buffer may be left behind for a larger array.
bool ContiguousMemoryData::IsBorrowed() const
{
    return !m_Bytes.owns_data() && m_AdoptedBuffer == nullptr;
}


bool ContiguousMemoryData::Lock(void** out)
{
    // Held until Unlock, because a growing write could move the array from under the pointer given
    // out. This is the real storage, so changes through it are changes to the file.
    m_Mutex.Lock();
    *out = m_Bytes.empty() ? nullptr : m_Bytes.data();
    return true;
}

void ContiguousMemoryData::Unlock(void* pointer)
{
    m_Mutex.Unlock();
}

uint64_t ContiguousMemoryData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position > 0xFFFFFFFFull || position >= m_Bytes.size())
        return 0;
    uint64_t available = m_Bytes.size() - position;
    if (size > available)
        size = available;
    memcpy(destination, m_Bytes.data() + size_t(position), size_t(size));
    return size;
}

// Answers the number of bytes stored: cut short at the end of a borrowed buffer, and 0 when growth
// is refused or fails. With a borrowed capacity of 8, writing 5 bytes at position 6 stores 2.
uint64_t ContiguousMemoryData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    uint64_t end = position + size;
    if (IsBorrowed())
    {
        // A borrowed buffer is never grown: nothing goes at or beyond its capacity.
        uint64_t capacity = m_Bytes.capacity();
        if (position >= capacity)
            return 0;
        if (end > capacity)
            end = capacity;
    }
    else if (end > m_Bytes.capacity())
    {
        // At least doubles the capacity, so that many small appends do not copy the array each
        // time. With capacity 8 and an end of 13 it reserves 16.
        uint64_t grown = uint64_t(m_Bytes.capacity()) * 2;
        uint64_t wanted = end > grown ? end : grown;
        if (wanted > 0x7FFFFFFFull)
            return 0;
        m_Bytes.reserve(size_t(wanted));
        // A reserve that failed leaves the old capacity, and the file is then unchanged.
        if (m_Bytes.capacity() < end)
            return 0;
    }
    if (end > m_Bytes.size())
    {
        size_t oldSize = m_Bytes.size();
        m_Bytes.resize_uninitialized(size_t(end));
        // The resize leaves new bytes unset. Those between the old end and the write position are
        // cleared here; the rest are overwritten next. Size 8 and position 10 clears bytes 8 and
        // 9.
        if (position > oldSize)
            memset(m_Bytes.data() + oldSize, 0, size_t(position - oldSize));
    }
    memcpy(m_Bytes.data() + size_t(position), source, size_t(end - position));
    return end - position;
}

void ContiguousMemoryData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    // A length above this limit changes nothing and is not reported; GetSize shows whether a new
    // length took effect.
    if (length > 0x7FFFFFFFull)
        return;
    // Growing a foreign buffer first copies it into one of our own.
    if (length > m_Bytes.capacity())
        m_Bytes.reserve(size_t(length));
    // Checked again because the reserve may have failed, in which case the old size stays.
    if (length <= m_Bytes.capacity())
        m_Bytes.resize_uninitialized(size_t(length));
}

uint64_t ContiguousMemoryData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Bytes.size();
}

MemoryFileData* ContiguousMemoryData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    ContiguousMemoryData* copy = KAVRI_NEW(ContiguousMemoryData, m_ObjectLabel)(m_ObjectLabel);
    if (copy == nullptr)
        return nullptr;
    // The clone gets its own bytes even if this object wraps a foreign buffer, so it does not
    // depend on that buffer's lifetime.
    copy->m_Bytes.assign(m_Bytes.begin(), m_Bytes.end());
    return copy;
}

// ---------------------------------------------------------------------------------------------
// StreamingMemoryData

StreamingMemoryData::StreamingMemoryData(MemLabel label)
    : MemoryFileData(label, label), m_BlockSize(kDefaultBlockSize), m_AllowedBlocks(kDefaultAllowedBlocks), m_WriteBlock(nullptr), m_WriteFill(0),
      m_FullBlocks(label), m_Pool(label), m_AllocatedBlocks(0), m_FirstKeptPosition(0), m_BytesHeld(0),
      m_SpaceSemaphore(KAVRI_NEW(Semaphore, label)()), m_DataSemaphore(KAVRI_NEW(Semaphore, label)()),
      m_Unlimited(true), m_WritingFinished(false), m_WritersReleased(false), m_ReadersReleased(false)
{
}

StreamingMemoryData::~StreamingMemoryData()
{
    FreeAllBlocks();
    KAVRI_DELETE(m_SpaceSemaphore, m_ObjectLabel);
    KAVRI_DELETE(m_DataSemaphore, m_ObjectLabel);
}

// Takes no mutex, so no reader or writer may be active. A block is in the full list, in the pool
// or being written, in just one of them, so none is freed twice.
void StreamingMemoryData::FreeAllBlocks()
{
    for (uint8_t* block : m_FullBlocks)
        KAVRI_FREE(m_DataLabel, block);
    for (uint8_t* block : m_Pool)
        KAVRI_FREE(m_DataLabel, block);
    if (m_WriteBlock != nullptr)
        KAVRI_FREE(m_DataLabel, m_WriteBlock);
    m_FullBlocks.clear_dealloc();
    m_Pool.clear_dealloc();
    m_WriteBlock = nullptr;
}

// Prefers a used block from the pool, then allocates while the limit allows, and otherwise waits
// for DiscardBefore. With 2 allowed blocks, a third request waits until one comes back. Null means
// a failed allocation or released writers.
uint8_t* StreamingMemoryData::GetWriteBlock()
{
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_PoolMutex);
            if (!m_Pool.empty())
            {
                uint8_t* block = m_Pool.back();
                m_Pool.pop_back();
                return block;
            }
            if (m_Unlimited.load() || m_AllocatedBlocks < m_AllowedBlocks)
            {
                uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC(m_DataLabel, m_BlockSize));
                if (block != nullptr)
                    ++m_AllocatedBlocks;
                return block;
            }
        }
        if (m_WritersReleased.load())
            return nullptr;
        // Waits with m_PoolMutex free, since DiscardBefore needs it to hand a block back. A wake
        // does not promise a block, so the loop looks again.
        m_SpaceSemaphore->WaitForSignal();
        if (m_WritersReleased.load())
            return nullptr;
    }
}

// Appends and ignores the position. With blocks of 4, writing 6 bytes publishes one block and
// leaves 2 bytes that readers cannot see until the block fills or FinishWriting runs. m_WriteBlock
// and m_WriteFill change here without a mutex, so writing and finishing belong to one thread at a
// time.
uint64_t StreamingMemoryData::Write(uint64_t position, uint64_t size, const void* source)
{
    if (m_WritingFinished.load())
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        if (m_WriteBlock == nullptr)
        {
            m_WriteBlock = GetWriteBlock();
            m_WriteFill = 0;
            if (m_WriteBlock == nullptr)
                break;
        }
        uint64_t count = m_BlockSize - m_WriteFill;
        if (count > size - done)
            count = size - done;
        memcpy(m_WriteBlock + m_WriteFill, in + done, size_t(count));
        m_WriteFill += uint32_t(count);
        done += count;
        if (m_WriteFill == m_BlockSize)
        {
            {
                // The list and the byte count change together, because Read works out from the
                // count which blocks it may touch.
                Mutex::AutoLock lock(m_BlocksMutex);
                m_FullBlocks.push_back(m_WriteBlock);
                m_BytesHeld += m_BlockSize;
            }
            m_WriteBlock = nullptr;
            m_WriteFill = 0;
            if (!m_ReadersReleased.load())
                m_DataSemaphore->Signal();
        }
    }
    return done;
}

void StreamingMemoryData::FinishWriting()
{
    {
        Mutex::AutoLock lock(m_BlocksMutex);
        // Publishes the partly filled block. Only the last block may be short, since Read finds a
        // block by dividing by m_BlockSize; that is why writes after this are refused.
        if (m_WriteBlock != nullptr && m_WriteFill != 0)
        {
            m_FullBlocks.push_back(m_WriteBlock);
            m_BytesHeld += m_WriteFill;
            m_WriteBlock = nullptr;
            m_WriteFill = 0;
        }
        // Set under the same mutex as the last block, so a reader that sees the end has also been
        // able to see all the data.
        m_WritingFinished.store(true);
    }
    if (!m_ReadersReleased.load())
        m_DataSemaphore->Signal();
}

// Copies from an absolute stream position and waits until the whole size is there. It answers
// fewer bytes once writing has finished or readers are released, or when the position has already
// been discarded. Reading does not use up the data; DiscardBefore does.
uint64_t StreamingMemoryData::Read(uint64_t position, uint64_t size, void* destination)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < size)
    {
        // Read before the data is looked at: a release that comes after this look is seen on the
        // next pass (it signals), so data written just before the release is never missed.
        const bool released = m_ReadersReleased.load();
        bool finished;
        {
            Mutex::AutoLock lock(m_BlocksMutex);
            uint64_t at = position + done;
            if (at < m_FirstKeptPosition)
                return done;
            uint64_t end = m_FirstKeptPosition + m_BytesHeld;
            if (at < end)
            {
                // Blocks are counted from the first one kept. With blocks of 4 and 8 bytes
                // discarded, position 13 lies in block 1 at offset 1, with at most 3 bytes to
                // take.
                size_t block = size_t((at - m_FirstKeptPosition) / m_BlockSize);
                uint32_t inBlock = uint32_t((at - m_FirstKeptPosition) % m_BlockSize);
                uint64_t count = m_BlockSize - inBlock;
                if (count > end - at)
                    count = end - at;
                if (count > size - done)
                    count = size - done;
                memcpy(out + done, m_FullBlocks[block] + inBlock, size_t(count));
                done += count;
                continue;
            }
            finished = m_WritingFinished.load();
        }
        // Nothing more will ever arrive once writing has finished: waiting would never end.
        if (finished || released)
            break;
        // Reached only after the mutex is given up, so the writer can add the block this waits
        // for.
        m_DataSemaphore->WaitForSignal();
        if (m_WritingFinished.load())
        {
            // Pass the wake on so that every other waiting reader sees the end too.
            m_DataSemaphore->Signal();
        }
    }
    return done;
}

uint64_t StreamingMemoryData::GetSize()
{
    Mutex::AutoLock lock(m_BlocksMutex);
    // Counts from the start of the stream, discarded bytes included, but leaves out those in a
    // block still being filled.
    return m_FirstKeptPosition + m_BytesHeld;
}

// Gives back whole blocks that end at or before the position. With blocks of 4, discarding before
// 10 drops bytes 0 to 7 and keeps the block from 8 on.
void StreamingMemoryData::DiscardBefore(uint64_t position)
{
    {
        Mutex::AutoLock lock(m_BlocksMutex);
        // The last condition leaves a short final block in place; subtracting a full block for it
        // would wrap m_BytesHeld below zero.
        while (!m_FullBlocks.empty() && m_FirstKeptPosition + m_BlockSize <= position && m_BytesHeld >= m_BlockSize)
        {
            uint8_t* block = m_FullBlocks[0];
            m_FullBlocks.erase(m_FullBlocks.begin());
            {
                // The pool mutex is taken inside the blocks mutex. Code that needs both has to
                // keep this order, or two threads could block each other.
                Mutex::AutoLock poolLock(m_PoolMutex);
                m_Pool.push_back(block);
            }
            m_FirstKeptPosition += m_BlockSize;
            m_BytesHeld -= m_BlockSize;
        }
    }
    if (!m_WritersReleased.load())
        m_SpaceSemaphore->Signal();
}

// Ends waiting on both sides and leaves the reference count alone. Data already held can still be
// read, and writes still succeed while a block can be had without waiting.
void StreamingMemoryData::Release()
{
    // The flags are set before the signals, so a woken thread finds them when it looks.
    m_WritersReleased.store(true);
    m_ReadersReleased.store(true);
    m_SpaceSemaphore->Signal();
    m_DataSemaphore->Signal();
}

// No thread may be waiting, because the semaphores are deleted. New ones also drop signals left
// over from Release. Blocks, positions and the finished mark stay as they are.
void StreamingMemoryData::Reset()
{
    KAVRI_DELETE(m_SpaceSemaphore, m_ObjectLabel);
    KAVRI_DELETE(m_DataSemaphore, m_ObjectLabel);
    m_SpaceSemaphore = KAVRI_NEW(Semaphore, m_ObjectLabel)();
    m_DataSemaphore = KAVRI_NEW(Semaphore, m_ObjectLabel)();
    m_WritersReleased.store(false);
    m_ReadersReleased.store(false);
}

// Changed under the mutex under which GetWriteBlock decides. Setting a limit frees nothing: it
// only holds back new allocations.
void StreamingMemoryData::SetUnlimited(bool unlimited)
{
    Mutex::AutoLock lock(m_PoolMutex);
    m_Unlimited.store(unlimited);
}

bool StreamingMemoryData::SetBlockSize(uint32_t blockSize)
{
    Mutex::AutoLock lock(m_PoolMutex);
    // One size must hold for every block, both for reuse from the pool and for finding positions,
    // so it is fixed once a block exists. Zero would be a divisor in Read.
    if (m_AllocatedBlocks != 0 || blockSize == 0)
        return false;
    m_BlockSize = blockSize;
    return true;
}

void StreamingMemoryData::EnsureAllowedBlocks(uint32_t count)
{
    Mutex::AutoLock lock(m_PoolMutex);
    // Only raises the limit, so several callers can each ask for their minimum.
    if (m_AllowedBlocks < count)
        m_AllowedBlocks = count;
}

// Counts blocks ever allocated, including those resting in the pool; discarding does not lower it.
size_t StreamingMemoryData::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_PoolMutex);
    return m_AllocatedBlocks;
}
