// The file block cache: synchronous block reads into one of two slots, read-ahead into the other.
#include "Runtime/Serialization/FileCacheReader.h"

#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Files/FileUtilities.h"

#include <cstring>

FileCacheReader::FileCacheReader(MemLabel label, const EngineString& path, uint32_t cacheSize, bool readAhead)
    : m_Label(label), m_CacheSize(cacheSize), m_FileSize(0), m_Path(MakeAbsolutePath(path)), m_ReadAhead(readAhead)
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
        m_Slots[i].block = kNoBlock;
        m_Slots[i].locked = 0;
        m_Requests[i].path = m_Path;
    }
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
        slot = 1;
        if (m_Requests[1].GetStatus() == kAsyncReadInProgress)
        {
            Wait(0);
            slot = 0;
        }
        if (PrepareRequest(slot, block))
        {
            if (manager != nullptr)
                manager->SyncRead(m_Requests[slot]);
            else
                m_Requests[slot].status.store(kAsyncReadFailed, std::memory_order_release);
        }
        else
        {
            // Nothing to read here: hand out an empty block.
            m_Slots[slot].block = kNoBlock;
            m_Requests[slot].size = 0;
        }
    }
    Wait(slot);
    m_Slots[slot].locked = 1;
    // A failed read leaves the buffer undefined; hand out zeros rather than stale bytes.
    if (m_Requests[slot].GetStatus() == kAsyncReadFailed)
        memset(m_Slots[slot].buffer, 0, m_Requests[slot].size);
    *blockStart = m_Slots[slot].buffer;
    *blockEnd = m_Slots[slot].buffer + m_Requests[slot].size;

    const int other = 1 - slot;
    if (m_ReadAhead && manager != nullptr && m_Requests[other].GetStatus() != kAsyncReadInProgress && block != kNoBlock && m_Slots[other].block != block + 1)
    {
        if (PrepareRequest(other, block + 1))
            manager->Request(m_Requests[other]);
    }
}

void FileCacheReader::UnlockCacheBlock(uint32_t block)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.block == block)
            slot.locked = 0;
    }
}

void FileCacheReader::DirectRead(void* destination, size_t position, size_t size)
{
    if (uint64_t(size) > uint64_t(m_FileSize) - position || position > m_FileSize)
        ErrorString("m_FileSize - position < size");
    AsyncReadRequest request;
    request.path = m_Path;
    request.buffer = destination;
    request.offset = static_cast<uint32_t>(position);
    request.size = static_cast<uint32_t>(size);
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->SyncRead(request);
}
