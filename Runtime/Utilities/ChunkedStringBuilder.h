// ChunkedStringBuilder: collects a long text in fixed-size heap chunks so that nothing written is
// ever moved; a full chunk is followed by a new one, never enlarged.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class EngineString;

class ChunkedStringBuilder
{
public:
    struct Chunk
    {
        char* data;
        size_t used;
        size_t capacity;
    };

    // label is the chunk array's label and every chunk's.
    ChunkedStringBuilder(size_t chunkSize, MemLabel label);
    ~ChunkedStringBuilder();
    ChunkedStringBuilder(const ChunkedStringBuilder&) = delete;
    ChunkedStringBuilder& operator=(const ChunkedStringBuilder&) = delete;

    ChunkedStringBuilder& Append(const char* text, size_t length);
    ChunkedStringBuilder& Append(const char* text);
    ChunkedStringBuilder& Append(const EngineString& text);

    ChunkedStringBuilder& AppendSInt8(int8_t value);
    ChunkedStringBuilder& AppendSInt16(int16_t value);
    ChunkedStringBuilder& AppendInt(int32_t value);
    ChunkedStringBuilder& AppendSInt64(int64_t value);
    ChunkedStringBuilder& AppendUInt8(uint8_t value);
    ChunkedStringBuilder& AppendUInt16(uint16_t value);
    ChunkedStringBuilder& AppendUInt32(uint32_t value);
    ChunkedStringBuilder& AppendUInt64(uint64_t value);
    ChunkedStringBuilder& AppendFloat(float value);
    ChunkedStringBuilder& AppendDouble(double value);

    // Direct writing: commits what was written up to cursor (when not null) as the last chunk's
    // used length, then returns where writing goes on and sets cursor to the end of that room. A
    // last chunk with room left (or any last chunk when needSpace is false) is continued; otherwise
    // a new chunk is started. Null (cursor null too) when no chunk could be had.
    char* GetWriteRange(char*& cursor, bool needSpace);

    size_t GetLength() const;
    // The chunks' used bytes in order; the result has the builder's label.
    EngineString ToString() const;
    // Frees every chunk; the builder is empty afterwards.
    void Clear();

    size_t GetFullLength() const { return m_FullLength; }
    size_t GetChunkSize() const { return m_ChunkSize; }
    const dynamic_array<Chunk>& GetChunks() const { return m_Chunks; }

private:
    bool StartChunk();

    size_t m_FullLength;
    size_t m_ChunkSize;
    dynamic_array<Chunk> m_Chunks;
};
