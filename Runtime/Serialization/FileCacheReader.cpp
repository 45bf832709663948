// The file block cache: synchronous block reads into one of two slots, read-ahead into the other,
// and without read-ahead, runs of blocks in order copied out of one larger read.
#include "Runtime/Serialization/FileCacheReader.h"

#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Files/FileUtilities.h"

#include <cstring>

FileCacheReader::FileCacheReader(MemLabel label, const EngineString& path, uint32_t cacheSize, bool readAhead)
    : m_Label(label), m_CacheSize(cacheSize), m_FileSize(0), m_Path(MakeAbsolutePath(path)), m_ReadAhead(readAhead), m_Extra(label)
{
    const uint64_t fileSize = GetFileSize(m_Path);
    // Positions in serialized files are 32-bit: a file of 4 GiB or more cannot be read correctly,
    // so it is refused and every read of it fails the range checks.
    if (fileSize > 0xFFFFFFFFu)
    {
        EngineString message("The file '");
        message += m_Path;
        message += "' is too large to be read (4 GiB or more)";
        ErrorString(message.c_str());
    }
    else
        m_FileSize = static_cast<uint32_t>(fileSize);
    for (int i = 0; i < 2; ++i)
    {
        m_Slots[i].buffer = static_cast<uint8_t*>(KavriMalloc(m_CacheSize, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        m_Slots[i].data = m_Slots[i].buffer;
        m_Slots[i].block = kNoBlock;
        m_Slots[i].locked = 0;
        m_Requests[i].path = m_Path;
    }
    m_SpanRequest.path = m_Path;
    // Out of memory (already reported): without both buffers the file reads as empty, which
    // its reader reports as a file that cannot be loaded.
    if (m_Slots[0].buffer == nullptr || m_Slots[1].buffer == nullptr)
        m_FileSize = 0;
}

FileCacheReader::~FileCacheReader()
{
    Wait(0);
    Wait(1);
    for (Slot& slot : m_Slots)
        KavriFree(slot.buffer, m_Label);
    for (ExtraSlot& extra : m_Extra)
        KavriFree(extra.buffer, m_Label);
    KavriFree(m_Span, m_Label);
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseCachedFile(m_Path);
}

void FileCacheReader::Wait(int slot)
{
    if (m_Requests[slot].GetStatus() != kAsyncReadInProgress)
        return;
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitForCompletion(m_Requests[slot]);
}

bool FileCacheReader::PrepareRequest(int slot, uint32_t block)
{
    const uint64_t offset = uint64_t(block) * m_CacheSize;
    if (offset >= m_FileSize)
        return false;
    const uint64_t left = m_FileSize - offset;
    AsyncReadRequest& request = m_Requests[slot];
    request.buffer = m_Slots[slot].buffer;
    request.offset = static_cast<uint32_t>(offset);
    request.size = static_cast<uint32_t>(left < m_CacheSize ? left : m_CacheSize);
    m_Slots[slot].data = m_Slots[slot].buffer;
    m_Slots[slot].block = block;
    return true;
}

void FileCacheReader::LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd)
{
    AsyncReadManager* manager = GetAsyncReadManager();
    int slot;
    if (m_Slots[0].block == block)
        slot = 0;
    else if (m_Slots[1].block == block)
        slot = 1;
    else
    {
        // A block an extra buffer holds is served from there: each block lives in one place, so
        // that every unlock reaches the lock it pairs with.
        slot = HoldsExtraBlock(block) ? -1 : SlotForMiss();
        if (slot < 0)
        {
            LockExtraBlock(block, blockStart, blockEnd);
            return;
        }
        if (PrepareRequest(slot, block))
        {
            if (!FillFromSpan(slot, block))
                ReadBlock(slot);
            m_LastMissedBlock = block;
            m_LastMissSucceeded = m_Requests[slot].GetStatus() == kAsyncReadComplete;
        }
        else
        {
            // Nothing to read here: hand out an empty block.
            m_Slots[slot].data = m_Slots[slot].buffer;
            m_Slots[slot].block = kNoBlock;
            m_Requests[slot].size = 0;
        }
    }
    Wait(slot);
    // An empty block holds nothing to keep: it is not counted, as its unlock finds no slot.
    if (m_Slots[slot].block != kNoBlock)
        ++m_Slots[slot].locked;
    // A failed read leaves the buffer undefined; hand out zeros rather than stale bytes.
    if (m_Requests[slot].GetStatus() == kAsyncReadFailed)
        memset(m_Slots[slot].buffer, 0, m_Requests[slot].size);
    *blockStart = m_Slots[slot].data;
    *blockEnd = m_Slots[slot].data + m_Requests[slot].size;

    const int other = 1 - slot;
    // Nor into a block an extra buffer holds: each block lives in one place.
    if (m_ReadAhead && manager != nullptr && m_Requests[other].GetStatus() != kAsyncReadInProgress && m_Slots[other].locked == 0 && block != kNoBlock &&
        m_Slots[other].block != block + 1 && !HoldsExtraBlock(block + 1))
    {
        if (PrepareRequest(other, block + 1))
            manager->Request(m_Requests[other]);
    }
}

int FileCacheReader::SlotForMiss()
{
    // Slot 1 first, unless a read-ahead is filling it; slot 0 then, once its own read is done.
    if (m_Slots[1].locked == 0 && m_Requests[1].GetStatus() != kAsyncReadInProgress)
        return 1;
    if (m_Slots[0].locked == 0)
    {
        Wait(0);
        return 0;
    }
    if (m_Slots[1].locked == 0)
    {
        // The read-ahead's block is given up for this one.
        Wait(1);
        return 1;
    }
    return -1;
}

void FileCacheReader::LockExtraBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd)
{
    ExtraSlot* chosen = nullptr;
    for (ExtraSlot& extra : m_Extra)
    {
        if (extra.block == block)
        {
            chosen = &extra;
            break;
        }
        if (extra.locked == 0 && chosen == nullptr)
            chosen = &extra;
    }
    if (chosen == nullptr || chosen->block != block)
    {
        if (chosen == nullptr)
        {
            uint8_t* buffer = static_cast<uint8_t*>(KavriMalloc(m_CacheSize, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
            if (buffer == nullptr)
            {
                // Out of memory (already reported): an empty block, which the reader reports.
                *blockStart = nullptr;
                *blockEnd = nullptr;
                return;
            }
            m_Extra.push_back(ExtraSlot{buffer, kNoBlock, 0, 0});
            chosen = &m_Extra.back();
        }
        const uint64_t offset = uint64_t(block) * m_CacheSize;
        chosen->block = kNoBlock;
        chosen->size = 0;
        if (offset < m_FileSize)
        {
            const uint64_t left = m_FileSize - offset;
            AsyncReadRequest request;
            request.path = m_Path;
            request.buffer = chosen->buffer;
            request.offset = static_cast<uint32_t>(offset);
            request.size = static_cast<uint32_t>(left < m_CacheSize ? left : m_CacheSize);
            ++m_FileReadCount;
            if (AsyncReadManager* manager = GetAsyncReadManager())
                manager->SyncRead(request);
            // As for a slot: a failed read hands out zeros rather than stale bytes.
            if (request.GetStatus() != kAsyncReadComplete)
                memset(chosen->buffer, 0, request.size);
            chosen->block = block;
            chosen->size = request.size;
        }
    }
    if (chosen->block != kNoBlock)
        ++chosen->locked;
    *blockStart = chosen->buffer;
    *blockEnd = chosen->buffer + chosen->size;
}

bool FileCacheReader::HoldsExtraBlock(uint32_t block) const
{
    for (const ExtraSlot& extra : m_Extra)
    {
        if (extra.block == block)
            return true;
    }
    return false;
}

bool FileCacheReader::UnlockExtraBlock(uint32_t block)
{
    for (ExtraSlot& extra : m_Extra)
    {
        if (extra.block == block && extra.locked != 0)
        {
            --extra.locked;
            return true;
        }
    }
    return false;
}

void FileCacheReader::ReadBlock(int slot)
{
    ++m_FileReadCount;
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->SyncRead(m_Requests[slot]);
    else
        m_Requests[slot].status.store(kAsyncReadFailed, std::memory_order_release);
}

bool FileCacheReader::IsInSpan(const Slot& slot) const
{
    return m_Span != nullptr && slot.data != slot.buffer;
}

bool FileCacheReader::ReleaseSpanSlots()
{
    for (const Slot& slot : m_Slots)
    {
        if (slot.locked != 0 && IsInSpan(slot))
            return false;
    }
    for (Slot& slot : m_Slots)
    {
        if (IsInSpan(slot))
        {
            slot.data = slot.buffer;
            slot.block = kNoBlock;
        }
    }
    return true;
}

void FileCacheReader::FreeSpan()
{
    KavriFree(m_Span, m_Label);
    m_Span = nullptr;
    m_SpanFirstBlock = kNoBlock;
    m_SpanFinished = false;
}

bool FileCacheReader::FillFromSpan(int slot, uint32_t block)
{
    if (m_ReadAhead || m_SpanDisabled || m_CacheSize == 0)
        return false;
    const uint32_t capacity = kSpanBytes / m_CacheSize;
    if (capacity < 2)
        return false;
    const bool inSpan = m_SpanFirstBlock != kNoBlock && block >= m_SpanFirstBlock && block - m_SpanFirstBlock < m_SpanBlockCount;
    if (!inSpan)
    {
        // Only a run in order pays for reading ahead; a jump, or the block after a failed read,
        // is read alone as before.
        AsyncReadManager* manager = GetAsyncReadManager();
        if (manager == nullptr || !m_LastMissSucceeded || m_LastMissedBlock == kNoBlock || block != m_LastMissedBlock + 1)
            return false;
        // A locked block that lies in the span keeps it as it is.
        if (!ReleaseSpanSlots())
            return false;
        if (m_Span == nullptr)
        {
            m_Span = static_cast<uint8_t*>(KavriMalloc(size_t(capacity) * m_CacheSize, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
            if (m_Span == nullptr)
            {
                m_SpanDisabled = true;
                return false;
            }
        }
        const uint64_t offset = uint64_t(block) * m_CacheSize;
        const uint64_t left = m_FileSize - offset;
        const uint64_t spanBytes = uint64_t(capacity) * m_CacheSize;
        m_SpanRequest.buffer = m_Span;
        m_SpanRequest.offset = static_cast<uint32_t>(offset);
        m_SpanRequest.size = static_cast<uint32_t>(left < spanBytes ? left : spanBytes);
        ++m_FileReadCount;
        manager->SyncRead(m_SpanRequest);
        if (m_SpanRequest.GetStatus() != kAsyncReadComplete)
        {
            // A file that shrank or a read error: the blocks alone fail exactly where the file does.
            m_SpanFirstBlock = kNoBlock;
            m_SpanDisabled = true;
            return false;
        }
        m_SpanFirstBlock = block;
        m_SpanBlockCount = (m_SpanRequest.size + m_CacheSize - 1) / m_CacheSize;
        m_SpanFinished = false;
    }
    // The block is handed out where the span holds it, without a copy.
    AsyncReadRequest& request = m_Requests[slot];
    m_Slots[slot].data = m_Span + size_t(block - m_SpanFirstBlock) * m_CacheSize;
    request.status.store(kAsyncReadComplete, std::memory_order_release);
    // The run has reached the end of the file: the span is not kept for the rest of the file's
    // life, once this block is unlocked.
    if ((uint64_t(block) + 1) * m_CacheSize >= m_FileSize)
        m_SpanFinished = true;
    return true;
}

void FileCacheReader::UnlockCacheBlock(uint32_t block)
{
    bool unlocked = false;
    for (Slot& slot : m_Slots)
    {
        if (slot.block == block && slot.locked != 0)
        {
            --slot.locked;
            unlocked = true;
            break;
        }
    }
    if (!unlocked && !m_Extra.empty())
        UnlockExtraBlock(block);
    if (m_SpanFinished && ReleaseSpanSlots())
        FreeSpan();
}

void FileCacheReader::DirectRead(void* destination, size_t position, size_t size)
{
    const bool inFile = uint64_t(size) <= uint64_t(m_FileSize) - position && position <= m_FileSize;
    if (!inFile)
        ErrorString("m_FileSize - position < size");
    AsyncReadRequest request;
    request.path = m_Path;
    request.buffer = destination;
    request.offset = static_cast<uint32_t>(position);
    request.size = static_cast<uint32_t>(size);
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->SyncRead(request);
    // Direct reads land in the caller's own storage, which may be uninitialised: a failed read
    // hands out zeros, as a failed block read does (a range past the end was reported above).
    if (request.GetStatus() != kAsyncReadComplete)
    {
        if (inFile)
            ErrorString("A direct read of the file failed (the file changed or cannot be read); its bytes read as zeros");
        memset(destination, 0, size);
    }
}
