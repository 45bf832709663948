/*
 * Moves JSON between files and the parser or writer through one block-sized buffer per stream, at
 * file offsets the streams count themselves. The read stream loads its first block when
 * constructed and the next one when the last character of a block is taken; a short block marks
 * the end. The write stream collects characters and writes them out when a further one finds the
 * buffer full, on Flush, or on destruction.
 */
#include "Modules/JSONSerialize/JsonFileStreams.h"

#include "Runtime/Memory/Allocation.h"

namespace
{
// Read without locking; the write flags create or truncate the file.
const uint32_t kJsonReadOpenFlags = 1;
const uint32_t kJsonWriteOpenFlags = 0x60001;
}

JsonFileReadStream::JsonFileReadStream(const char* path, MemLabel label)
    : m_Label(label)
    , m_Buffer(nullptr)
    , m_Last(nullptr)
    , m_Current(nullptr)
    , m_ReadCount(0)
    , m_Count(0)
    , m_EndOfFile(false)
    , m_Open(false)
{
    // One byte past the block holds the terminating 0 of a short last block.
    m_Buffer = static_cast<Ch*>(KavriMallocAligned(kBlockSize + 1, label, 16, __FILE__, __LINE__));
    if (m_Buffer == nullptr || path == nullptr)
        return;
    m_Open = m_Handle.Open(path, kFileOpenRead, kJsonReadOpenFlags);
    if (m_Open)
        ReadBlock();
}

JsonFileReadStream::~JsonFileReadStream()
{
    if (m_Open)
        m_Handle.Close();
    KavriFree(m_Buffer, m_Label);
}

void JsonFileReadStream::ReadBlock()
{
    uint64_t read = 0;
    // A failed read counts as an empty block and so ends the stream. The size check keeps the
    // terminator below inside the buffer's one extra byte.
    if (!m_Handle.ReadAt(m_Count, kBlockSize, m_Buffer, &read) || read > kBlockSize)
        read = 0;
    m_ReadCount = read;
    m_Current = m_Buffer;
    if (read < kBlockSize)
    {
        // The terminating 0 after a short block is the last readable character.
        m_Buffer[read] = '\0';
        m_Last = m_Buffer + read;
        m_EndOfFile = true;
    }
    else
        m_Last = m_Buffer + read - 1;
}

void JsonFileReadStream::Advance()
{
    // At the end m_Current rests on the terminator, so further calls keep giving 0.
    if (m_Current < m_Last)
        ++m_Current;
    else if (!m_EndOfFile)
    {
        // The offset moves first, because ReadBlock reads at m_Count and overwrites m_ReadCount.
        m_Count += m_ReadCount;
        ReadBlock();
    }
}

JsonFileWriteStream::JsonFileWriteStream(const char* path, MemLabel label)
    : m_Label(label)
    , m_Buffer(nullptr)
    , m_End(nullptr)
    , m_Next(nullptr)
    , m_Total(0)
    , m_Open(false)
{
    m_Buffer = static_cast<Ch*>(KavriMallocAligned(kBlockSize, label, 16, __FILE__, __LINE__));
    if (m_Buffer == nullptr || path == nullptr)
        return;
    m_End = m_Buffer + kBlockSize;
    m_Next = m_Buffer;
    m_Open = m_Handle.Open(path, kFileOpenWrite, kJsonWriteOpenFlags);
}

JsonFileWriteStream::~JsonFileWriteStream()
{
    if (m_Open)
    {
        // The rest must be written while the handle is still open.
        Flush();
        m_Handle.Close();
    }
    KavriFree(m_Buffer, m_Label);
}

void JsonFileWriteStream::Flush()
{
    if (!m_Open || m_Next == m_Buffer)
        return;
    uint64_t count = static_cast<uint64_t>(m_Next - m_Buffer);
    uint64_t written = 0;
    m_Handle.WriteAt(m_Total, count, m_Buffer, &written);
    m_Total += count;
    m_Next = m_Buffer;
}
