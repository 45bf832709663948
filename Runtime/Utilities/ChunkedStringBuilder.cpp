// ChunkedStringBuilder: the append step, number appends and read-out.
#include "Runtime/Utilities/ChunkedStringBuilder.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

// Collects text by filling the last chunk of m_Chunks and starting another once it is full; the
// first chunk is allocated only when something needs room. Text and number appends end in the
// Append that takes a length, while GetWriteRange lets a caller write into the chunk directly and
// learns the written length from the cursor of the next call. m_FullLength counts only the chunks
// before the last, so the total length needs the last chunk's used bytes added.
ChunkedStringBuilder::ChunkedStringBuilder(size_t chunkSize, MemLabel label)
    : m_FullLength(0), m_ChunkSize(chunkSize), m_Chunks(label)
{
}

ChunkedStringBuilder::~ChunkedStringBuilder()
{
    Clear();
}

void ChunkedStringBuilder::Clear()
{
    // The array holds plain pointers, so each chunk's storage is freed here, under the label it
    // was allocated with, before the array lets go of its records.
    for (size_t i = 0; i < m_Chunks.size(); ++i)
        KavriFree(m_Chunks[i].data, m_Chunks.get_memory_label());
    m_Chunks.clear_dealloc();
    m_FullLength = 0;
}

bool ChunkedStringBuilder::StartChunk()
{
    if (m_ChunkSize == 0)
        return false;
    char* storage = static_cast<char*>(KavriMalloc(m_ChunkSize, 16, m_Chunks.get_memory_label(), kAllocateOptionNone, __FILE__, __LINE__));
    if (storage == nullptr)
        return false;
    // The old last chunk is counted only once the new storage exists, so a failed allocation
    // leaves both the list and the count as they were. With chunks of 4, "12" then "345" adds 4
    // here and leaves 1 byte in the new chunk.
    if (!m_Chunks.empty())
        m_FullLength += m_Chunks.back().used;
    Chunk chunk = {storage, 0, m_ChunkSize};
    m_Chunks.push_back(chunk);
    return true;
}

ChunkedStringBuilder& ChunkedStringBuilder::Append(const char* text, size_t length)
{
    if (length == 0)
        return *this;
    if (m_Chunks.empty() || m_Chunks.back().capacity == 0 || m_Chunks.back().used >= m_Chunks.back().capacity)
    {
        if (!StartChunk())
            return *this;
    }
    for (;;)
    {
        // Looked up again on each pass, because StartChunk pushes into the array and may move the
        // records, though not the text they point to.
        Chunk& chunk = m_Chunks.back();
        size_t room = chunk.capacity - chunk.used;
        size_t n = length < room ? length : room;
        memcpy(chunk.data + chunk.used, text, n);
        chunk.used += n;
        text += n;
        // The remaining length is tested before StartChunk, so a text that exactly fills a chunk
        // leaves no empty one behind it. If no chunk can be had, the bytes copied so far stay and
        // the rest is left out.
        length -= n;
        // The text may be split anywhere, even inside a UTF-8 sequence.
        if (length == 0 || !StartChunk())
            break;
    }
    return *this;
}

ChunkedStringBuilder& ChunkedStringBuilder::Append(const char* text)
{
    return Append(text, strlen(text));
}

ChunkedStringBuilder& ChunkedStringBuilder::Append(const EngineString& text)
{
    return Append(text.c_str(), text.size());
}

ChunkedStringBuilder& ChunkedStringBuilder::AppendSInt8(int8_t value) { return Append(IntToString(value)); }
ChunkedStringBuilder& ChunkedStringBuilder::AppendSInt16(int16_t value) { return Append(IntToString(value)); }
ChunkedStringBuilder& ChunkedStringBuilder::AppendInt(int32_t value) { return Append(IntToString(value)); }
ChunkedStringBuilder& ChunkedStringBuilder::AppendSInt64(int64_t value) { return Append(Int64ToString(value)); }
ChunkedStringBuilder& ChunkedStringBuilder::AppendUInt8(uint8_t value) { return Append(UnsignedIntToString(value)); }
ChunkedStringBuilder& ChunkedStringBuilder::AppendUInt16(uint16_t value) { return Append(UnsignedIntToString(value)); }
ChunkedStringBuilder& ChunkedStringBuilder::AppendUInt32(uint32_t value) { return Append(UnsignedIntToString(value)); }
ChunkedStringBuilder& ChunkedStringBuilder::AppendUInt64(uint64_t value) { return Append(UInt64ToString(value)); }
ChunkedStringBuilder& ChunkedStringBuilder::AppendFloat(float value) { return Append(DoubleToString(static_cast<double>(value))); }
ChunkedStringBuilder& ChunkedStringBuilder::AppendDouble(double value) { return Append(DoubleToString(value)); }

char* ChunkedStringBuilder::GetWriteRange(char*& cursor, bool needSpace)
{
    if (!m_Chunks.empty())
    {
        Chunk& last = m_Chunks.back();
        // The cursor must point into the last chunk or to its end. Handed back unchanged from the
        // previous call it is that end, which commits the whole capacity as written; null leaves
        // the used length alone.
        if (cursor != nullptr)
            last.used = size_t(cursor - last.data);
        if (!needSpace || (last.capacity != 0 && last.used < last.capacity))
        {
            cursor = last.data + last.capacity;
            return last.data + last.used;
        }
    }
    if (!StartChunk())
    {
        cursor = nullptr;
        return nullptr;
    }
    Chunk& chunk = m_Chunks.back();
    cursor = chunk.data + chunk.capacity;
    return chunk.data;
}

size_t ChunkedStringBuilder::GetLength() const
{
    return m_Chunks.empty() ? 0 : m_FullLength + m_Chunks.back().used;
}

EngineString ChunkedStringBuilder::ToString() const
{
    EngineString result(m_Chunks.get_memory_label());
    result.reserve(GetLength());
    for (size_t i = 0; i < m_Chunks.size(); ++i)
        result.Append(m_Chunks[i].data, m_Chunks[i].used);
    return result;
}
