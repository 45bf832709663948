// Buffered file streams through the engine's file system that the JSON reader and writer parse
// from and write into, in blocks of 64 KiB.
#pragma once

#include "Runtime/Files/File.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class JsonFileReadStream
{
public:
    typedef char Ch;
    static constexpr size_t kBlockSize = 65536;

    // Stays closed when the buffer cannot be had or the file cannot be opened.
    JsonFileReadStream(const char* path, MemLabel label);
    virtual ~JsonFileReadStream();
    JsonFileReadStream(const JsonFileReadStream&) = delete;
    JsonFileReadStream& operator=(const JsonFileReadStream&) = delete;

    bool IsOpen() const { return m_Open; }
    static size_t GetBlockSize() { return kBlockSize; }

    Ch Peek() const { return m_Open ? *m_Current : '\0'; }
    Ch Take()
    {
        if (!m_Open)
            return '\0';
        Ch c = *m_Current;
        Advance();
        return c;
    }
    size_t Tell() const { return m_Open ? static_cast<size_t>(m_Count + static_cast<uint64_t>(m_Current - m_Buffer)) : 0; }

    // The writing half of the stream concept, which a read stream never serves.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    void Advance();
    void ReadBlock();

    MemLabel m_Label;
    FileHandle m_Handle;
    Ch* m_Buffer;
    Ch* m_Last;
    Ch* m_Current;
    uint64_t m_ReadCount;
    uint64_t m_Count;
    bool m_EndOfFile;
    bool m_Open;
};

class JsonFileWriteStream
{
public:
    typedef char Ch;
    static constexpr size_t kBlockSize = 65536;

    JsonFileWriteStream(const char* path, MemLabel label);
    // Flushes what is buffered.
    virtual ~JsonFileWriteStream();
    JsonFileWriteStream(const JsonFileWriteStream&) = delete;
    JsonFileWriteStream& operator=(const JsonFileWriteStream&) = delete;

    bool IsOpen() const { return m_Open; }
    static size_t GetBlockSize() { return kBlockSize; }
    uint64_t GetBytesWritten() const { return m_Total; }

    void Put(Ch c)
    {
        if (!m_Open)
            return;
        if (m_Next == m_End)
            Flush();
        *m_Next++ = c;
    }
    void Flush();

    // The reading half of the stream concept, which a write stream never serves.
    Ch Peek() const { return '\0'; }
    Ch Take() { return '\0'; }
    size_t Tell() const { return 0; }
    Ch* PutBegin() { return nullptr; }
    size_t PutEnd(Ch*) { return 0; }

private:
    MemLabel m_Label;
    FileHandle m_Handle;
    Ch* m_Buffer;
    Ch* m_End;
    Ch* m_Next;
    uint64_t m_Total;
    bool m_Open;
};
