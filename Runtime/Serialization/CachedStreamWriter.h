// The write cursor of the binary streams: writes through one locked block of a CacheWriterBase,
// with inline in-block fast paths; writing always starts at position 0. Over the memory writer the
// cursor writes through a window over every block the buffer already holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheWriterBase;
class MemoryCacheWriter;

class CachedStreamWriter
{
public:
    CachedStreamWriter() {}
    // A copy writes through the blocks: only one cursor holds a cache's window.
    CachedStreamWriter(const CachedStreamWriter& other) { *this = other; }
    CachedStreamWriter& operator=(const CachedStreamWriter& other);
    // A writing left unfinished still accounts for the blocks its window reached.
    ~CachedStreamWriter()
    {
        if (m_Windowed)
            CloseWindow();
    }

    // Locks block 0 and sets the cursor to its start.
    void Init(CacheWriterBase& cache);
    // The out-of-line path of a write of at most one block.
    void Write(const void* source, size_t size);
    // The bytes a caller may fill in place at the cursor (TakeInBlock) without a block change:
    // those of the block, also inside a window.
    size_t GetRoomInBlock() const
    {
        if (m_Windowed)
            return m_CacheSize - 1 - GetPosition() % m_CacheSize;
        return m_Cursor < m_BlockEnd ? size_t(m_BlockEnd - m_Cursor) - 1 : 0;
    }
    // The next size bytes, for the caller to fill, when they fit the room in the locked block; the
    // cursor then stands after them. Null, the cursor unmoved, for any other.
    uint8_t* TakeInBlock(size_t size)
    {
        uint8_t* const cursor = m_Cursor;
        if (cursor < m_BlockEnd && size < size_t(m_BlockEnd - cursor))
        {
            m_Cursor = cursor + size;
            return cursor;
        }
        return nullptr;
    }
    void WriteBytes(const void* source, size_t size)
    {
        uint8_t* const cursor = m_Cursor;
        if (cursor < m_BlockEnd && size < size_t(m_BlockEnd - cursor))
        {
            memcpy(cursor, source, size);
            m_Cursor = cursor + size;
            return;
        }
        WriteBytesAcrossBlocks(source, size);
    }

    // Strictly less: the cursor never rests on a block end, so a write ending there moves on.
    template<class T>
    void WriteValue(const T& value)
    {
        // The cursor is stored after the bytes, which may alias it: the next write then needs
        // no reload of it.
        uint8_t* const cursor = m_Cursor;
        if (cursor + sizeof(T) < m_BlockEnd)
        {
            memcpy(cursor, &value, sizeof(T));
            m_Cursor = cursor + sizeof(T);
        }
        else
            Write(&value, sizeof(T));
    }
    void WriteInt32(const int32_t* value) { WriteValue(*value); }
    void WriteFloat(const float* value) { WriteValue(*value); }

    // Zero bytes up to the next multiple of 4, as single-byte writes would put them.
    void Align()
    {
        uint8_t* const cursor = m_Cursor;
        const size_t pad = (4 - uint32_t(cursor - m_BlockStart) % 4) % 4;
        if (cursor + pad < m_BlockEnd)
        {
            // Only the padding is written: after SetPosition the bytes beyond it may be data.
            if (pad & 1)
                cursor[0] = 0;
            if (pad & 2)
                memset(cursor + (pad & 1), 0, 2);
            m_Cursor = cursor + pad;
        }
        else
            AlignAcrossBlocks(pad);
    }
    uint32_t GetPosition() const;
    void SetPosition(uint32_t position);
    bool CompleteWriting();

    CacheWriterBase* GetCacheWriter() const { return m_Cache; }
    // The cursor never rests on a block end, so in a window its block is the one its position
    // lies in, as the block it would have locked.
    uint32_t GetBlockIndex() const { return m_Windowed ? GetPosition() / m_CacheSize : m_Block; }

    // Back to the block the cursor stands in, the memory writer told how far the window reached.
    // Called by the memory writer when it goes before the cursor.
    void CloseWindow();

private:
    // The window over the memory writer's held blocks, when the block the cursor stands in is one
    // of them; the blocks' start stands for block 0 and their end for the locked block's end, so
    // that the in-block paths write across held blocks without a change.
    void OpenWindow();
    // The slow path of a memory writer's cursor: the bytes that fit the window, else through the
    // blocks, then the window again.
    [[gnu::noinline]] void WriteThroughWindow(const void* source, size_t size, void (CachedStreamWriter::*writeInBlocks)(const void*, size_t));
    void WriteInBlocks(const void* source, size_t size);
    void WriteBytesInBlocks(const void* source, size_t size);
    void WriteBytesAcrossBlocks(const void* source, size_t size);
    // The common block change: a write of at most one block that fills the rest of a whole
    // locked block and goes on in the next one. False, having done nothing, for any other.
    bool WriteIntoNextBlock(const uint8_t* source, size_t size);
    // The same change into a block the memory cache's buffer already holds, right after this one:
    // the range in one copy, the next block taken by direct calls. Inline into Write and
    // WriteBytesAcrossBlocks with no call but the copy, so that it costs no register saves.
    bool WriteIntoNextMemoryBlock(const uint8_t* source, size_t size);
    [[gnu::noinline]] void WriteOutsideMemoryBlock(const void* source, size_t size);
    [[gnu::noinline]] void WriteBytesOutsideMemoryBlock(const void* source, size_t size);
    void AlignAcrossBlocks(size_t pad);
    void MoveTo(uint32_t position);
    // Unlocks the locked block and locks another; by direct calls when the cache is the memory
    // cache.
    void ChangeBlock(uint32_t block);

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    uint32_t m_Block = 0;
    uint32_t m_CacheSize = 0;
    CacheWriterBase* m_Cache = nullptr;
    // m_Cache when it is the memory cache, else null.
    MemoryCacheWriter* m_MemoryCache = nullptr;
    // Set while the cursor writes through the window; m_Block is then 0.
    bool m_Windowed = false;
};
