// The read cursor of the binary streams: reads through one locked block of a CacheReaderBase,
// with inline in-block fast paths and a once-reported, zero-yielding out-of-range state. Over the
// memory cache the cursor reads through a window over all the bytes it may read.
#pragma once

#include "Runtime/Serialization/CacheReaderBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class MemoryCacheReader;
struct ResourceImage;

enum ResourceImageKind
{
    kResourceImageGPU = 0, // "resG"
    kResourceImageDefault = 1, // "res"
    kResourceImageStreamed = 2, // "resS"
    kResourceImageKindCount = 3
};

struct ResourceImageGroup
{
    ResourceImage* resourceImages[kResourceImageKindCount] = {nullptr, nullptr, nullptr};
};

class CachedStreamReader
{
public:
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    CachedStreamReader() {}

    // A block left locked between the ranges one owner reads of a cache other than the memory
    // cache (a file's objects, one after another): a range that starts in it takes it over without
    // a round trip to the cache.
    struct KeptBlock
    {
        CacheReaderBase* cache = nullptr;
        uint32_t block = kNoBlock;
        uint8_t* start = nullptr;
        // The end the cache handed out, before any range's clamp.
        uint8_t* end = nullptr;
    };

    void Init(CacheReaderBase& cache, uint32_t startPosition, uint32_t size);
    // Init with the binding already asked for; fileLength is the cache's length now.
    void Init(const CacheReaderBinding& binding, uint32_t fileLength, uint32_t startPosition, uint32_t size);
    // Init that takes over a kept block (kept is empty afterwards): the same cursor, checks and
    // messages as Init, the kept block released first when the range starts elsewhere. A file's
    // objects mostly start in the block the last one ended in: that take-over is inline, without
    // a division, and the rest is out of line.
    void Init(KeptBlock& kept, const CacheReaderBinding& binding, uint32_t fileLength, uint32_t startPosition, uint32_t size)
    {
        const uint64_t blockBegin = uint64_t(kept.block) * binding.cacheSize;
        const uint64_t offset = uint64_t(startPosition) - blockBegin;
        if (__builtin_expect(kept.block == kNoBlock || kept.cache != binding.cache || binding.memoryCache != nullptr || startPosition < blockBegin ||
                offset >= binding.cacheSize || m_Block != kNoBlock || m_OutOfBoundsRead || m_Windowed, 0))
        {
            InitReleasingKept(kept, binding, fileLength, startPosition, size);
            return;
        }
        TakeOverKeptBlock(kept, binding, fileLength, startPosition, size, size_t(offset));
    }
    // Must be called: releases the locked block. Returns the absolute position reached.
    uint32_t End();
    // End that leaves the locked block in kept, still locked, unless the range failed a check or
    // the cache is the memory cache (then it is released as End releases it). A range read
    // cleanly to a cursor inside its locked block is handed over inline.
    uint32_t End(KeptBlock& kept)
    {
        if (__builtin_expect(kept.block != kNoBlock || m_Windowed || m_MemoryCache != nullptr || m_OutOfBoundsRead || m_Block == kNoBlock || !CursorInLockedBlock(), 0))
            return EndKeepingSlow(kept);
        const uint32_t position = GetAbsolutePosition();
        if (__builtin_expect(position < m_MinimumPosition, 0))
            return EndKeepingSlow(kept);
        kept = KeptBlock{m_Cache, m_Block, m_BlockStart, m_LockedBlockEnd};
        m_Block = kNoBlock;
        return position;
    }
    static void ReleaseKeptBlock(KeptBlock& kept);

    // The out-of-line path of a read of at most one block.
    void Read(void* destination, size_t size);
    // A read of any length; only one that leaves the block, or is longer than a block, calls out.
    void ReadBytes(void* destination, size_t size)
    {
        uint8_t* const cursor = m_Cursor;
        if (size <= m_CacheSize && cursor <= m_BlockEnd && size <= size_t(m_BlockEnd - cursor))
        {
            memcpy(destination, cursor, size);
            m_Cursor = cursor + size;
            return;
        }
        ReadBytesAcrossBlocks(destination, size);
    }

    template<class T>
    void ReadValue(T& value)
    {
        // Compared as addresses: an empty range has null pointers, which admit no offsetting, and
        // no block ends within a value's width of the top of the address space. The cursor is
        // stored after the copy, which may alias it: the next read then needs no reload of it.
        uint8_t* const cursor = m_Cursor;
        if (uintptr_t(cursor) + sizeof(T) <= uintptr_t(m_BlockEnd))
        {
            memcpy(&value, cursor, sizeof(T));
            m_Cursor = cursor + sizeof(T);
        }
        else
            Read(&value, sizeof(T));
    }
    // ReadValue into a value handed back: a count or length read this way stays in a register, as
    // only the out-of-line path copies through memory.
    template<class T>
    T ReadValueCopy()
    {
        uint8_t* const cursor = m_Cursor;
        if (uintptr_t(cursor) + sizeof(T) <= uintptr_t(m_BlockEnd))
        {
            T value;
            memcpy(&value, cursor, sizeof(T));
            m_Cursor = cursor + sizeof(T);
            return value;
        }
        return ReadValueOutsideBlock<T>();
    }
    void ReadInt32(int32_t* value) { ReadValue(*value); }
    // The next size bytes, at most a block's, where they lie wholly inside the locked block or
    // the window, else null; the cursor stays where it is.
    const uint8_t* PeekInBlock(size_t size) const
    {
        const uint8_t* const cursor = m_Cursor;
        return size <= m_CacheSize && cursor <= m_BlockEnd && size <= size_t(m_BlockEnd - cursor) ? cursor : nullptr;
    }

    // The bytes left in the locked block at the cursor (none after an error), also in a window.
    size_t GetBytesLeftInBlock() const { return m_Windowed ? BytesLeftInWindowBlock() : BytesLeftInBlock(); }
    // The most bytes PeekInBlock hands out at the cursor.
    size_t GetBytesInPlace() const
    {
        const size_t left = BytesLeftInBlock();
        return left < m_CacheSize ? left : m_CacheSize;
    }
    // Skip of bytes that PeekInBlock or GetBytesInPlace found in place.
    void SkipInBlock(size_t size) { m_Cursor += size; }

    // In a window a skip calls out: it may leave the block it starts in.
    void Skip(size_t size)
    {
        if (!m_Windowed && m_Cursor <= m_BlockEnd && size <= size_t(m_BlockEnd - m_Cursor))
        {
            m_Cursor += size;
            return;
        }
        SkipOutsideBlock(size);
    }
    void SetAbsolutePosition(uint32_t position)
    {
        // A position inside the locked block passes every check: the block's end never passes
        // the end position nor the data.
        if (!m_OutOfBoundsRead && m_Block != kNoBlock && position >= m_MinimumPosition)
        {
            const uint64_t offset = uint64_t(position) - uint64_t(m_Block) * m_CacheSize;
            if (offset < m_CacheSize && offset <= uint64_t(m_BlockEnd - m_BlockStart))
            {
                m_Cursor = m_BlockStart + offset;
                m_WindowMove = position;
                return;
            }
        }
        SetAbsolutePositionOutsideBlock(position);
    }
    // A pointer round-up: blocks start at multiples of the block size, itself a multiple of 4,
    // so this aligns the absolute position. The cursor may pass the block end; the next read then
    // takes the slow path.
    void Align()
    {
        const uintptr_t offset = uintptr_t(m_Cursor) - uintptr_t(m_BlockStart);
        m_Cursor = m_BlockStart + ((offset + 3) & ~uintptr_t(3));
    }
    uint32_t GetAbsolutePosition() const { return static_cast<uint32_t>(m_Block * m_CacheSize + uint32_t(uintptr_t(m_Cursor) - uintptr_t(m_BlockStart))); }

    void SetResourceImageGroup(const ResourceImageGroup& group) { m_ResourceImageGroup = group; }
    const ResourceImageGroup& GetResourceImageGroup() const { return m_ResourceImageGroup; }
    void* GetResourceImageData(int kind, uint32_t offset);

    // Locks the current block again after a caller released it.
    void LockCurrentBlock();
    // Reports and sets the error flag for each failing check; true when the flag is still clear.
    bool ValidateRange(uint64_t position, uint64_t size);
    // ValidateRange of the next size bytes, false at once when the flag is set. Bytes inside the
    // locked block pass without a call: its end never passes the end position nor the data.
    bool ValidateNextBytes(uint64_t size)
    {
        if (m_OutOfBoundsRead)
            return false;
        if (m_Cursor <= m_BlockEnd && size <= uint64_t(m_BlockEnd - m_Cursor))
            return true;
        // ValidateRange's own first test, here so that a range that runs on into later blocks
        // of the data passes without a call.
        const uint64_t position = GetAbsolutePosition();
        if (position + size <= m_ReadableEnd && position >= m_MinimumPosition)
            return true;
        return ValidateRange(position, size);
    }

    bool HasReadOutOfBounds() const { return m_OutOfBoundsRead; }
    CacheReaderBase* GetCacheReader() const { return m_Cache; }
    uint32_t GetBlockIndex() const { return m_Windowed ? WindowBlock() : m_Block; }
    uint32_t GetStartPosition() const { return m_MinimumPosition; }
    uint32_t GetEndPosition() const { return m_MaximumPosition; }

private:
    // The kept block taken over: Init's block-wise set-up with the block the cache would hand out
    // again, offset bytes into it.
    void TakeOverKeptBlock(KeptBlock& kept, const CacheReaderBinding& binding, uint32_t fileLength, uint32_t startPosition, uint32_t size, size_t offset)
    {
        m_Cache = binding.cache;
        m_MemoryCache = nullptr;
        m_CacheSize = binding.cacheSize;
        m_MinimumPosition = startPosition;
        const uint64_t end = uint64_t(startPosition) + size;
        m_MaximumPosition = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
        m_ReadableEnd = fileLength < m_MaximumPosition ? fileLength : m_MaximumPosition;
        m_Block = kept.block;
        m_BlockStart = kept.start;
        m_LockedBlockEnd = kept.end;
        kept.block = kNoBlock;
        // As ClampBlockEnd, with the block's start in the file known (no error is set here).
        m_BlockEnd = kept.end;
        HoldBlockEndTo(uint64_t(startPosition) - offset);
        m_Cursor = m_BlockStart + offset;
        if (__builtin_expect(!CursorInLockedBlock(), 0))
            ValidateRange(startPosition, 0);
    }
    // The locked block's readable end held to the end position; blockBegin is the block's start in
    // the file.
    void HoldBlockEndTo(uint64_t blockBegin)
    {
        const uint64_t limit = m_MaximumPosition > blockBegin ? m_MaximumPosition - blockBegin : 0;
        if (uint64_t(m_BlockEnd - m_BlockStart) > limit)
            m_BlockEnd = m_BlockStart + limit;
    }
    [[gnu::noinline]] void InitReleasingKept(KeptBlock& kept, const CacheReaderBinding& binding, uint32_t fileLength, uint32_t startPosition, uint32_t size);
    [[gnu::noinline]] uint32_t EndKeepingSlow(KeptBlock& kept);
    template<class T>
    [[gnu::noinline]] T ReadValueOutsideBlock()
    {
        T value;
        Read(&value, sizeof(T));
        return value;
    }
    void ReadBytesAcrossBlocks(void* destination, size_t size);
    void ReadInBlocks(void* destination, size_t size);
    void ReadBytesInBlocks(void* destination, size_t size);
    // A read of the memory cache's cursor that the window does not take: through the blocks, then
    // the window again.
    [[gnu::noinline]] void ReadThroughWindow(void* destination, size_t size, void (CachedStreamReader::*readInBlocks)(void*, size_t));
    // The window over the memory cache's bytes from its start to the readable end, when the cursor
    // stands inside its locked block (its end included), no error was reported and the blocks hold
    // the widest value; m_Block is then 0, as the window's start stands for block 0. Every value,
    // every run of up to a block's bytes and every move inside the readable range leaves the
    // cursor where the block-wise path leaves it; anything else closes the window first.
    void OpenWindow();
    // Back to the locked block the cursor stands in, as the block-wise path would hold it.
    void CloseWindow();
    // The block the block-wise path would hold: the one that holds the last byte read since the
    // last move, else the one the move went to.
    uint32_t WindowBlock() const
    {
        const uint32_t position = GetAbsolutePosition();
        return position > m_WindowMove ? (position - 1) / m_CacheSize : m_WindowMove / m_CacheSize;
    }
    // The end of that block, as a position, and the bytes left in it.
    uint64_t WindowBlockEnd() const;
    size_t BytesLeftInWindowBlock() const;
    // The common block change over the memory cache, whose blocks are one buffer: the checks of
    // ReadIntoNextBlock, the range copied in one piece and the next block taken without asking the
    // cache. Inline into Read and ReadBytesAcrossBlocks, with no call but the copy, so that the
    // change costs no register saves. False, having done nothing, for any other range.
    bool ReadIntoNextMemoryBlock(uint8_t* destination, size_t size);
    [[gnu::noinline]] void ReadOutsideMemoryBlock(void* destination, size_t size);
    [[gnu::noinline]] void ReadBytesOutsideMemoryBlock(void* destination, size_t size);
    [[gnu::cold, gnu::noinline]] void ReportOutOfBounds(bool pastFile, bool pastEnd, bool beforeStart);
    void SetAbsolutePositionOutsideBlock(uint32_t position);
    void SkipOutsideBlock(size_t size);
    // The common block change, checked here: a range that starts in a whole locked block (or at
    // its end) and ends in the next one, inside the bound range and the data. False, having done
    // nothing, for any other, which the general path then reads and reports.
    bool ReadIntoNextBlock(uint8_t* destination, size_t size);
    void LockBlock(uint32_t block);
    // The locked block's end held to the end position (empty after an error).
    void ClampBlockEnd();
    // Unlocks the locked block; by a direct call when the cache is the memory cache.
    void UnlockBlock();
    void MoveTo(uint32_t position);
    void CloseFastPaths();
    size_t BytesLeftInBlock() const { return m_Cursor <= m_BlockEnd ? size_t(m_BlockEnd - m_Cursor) : 0; }
    // A position the cursor reaches inside a locked block that holds data (its end included)
    // passes the range checks but the one against the start: such a block lies in the file, and its
    // end never passes the end position nor the data. An empty block may lie past the file's end,
    // so a cursor there is checked.
    bool CursorInLockedBlock() const { return m_BlockStart < m_BlockEnd && m_Cursor >= m_BlockStart && m_Cursor <= m_BlockEnd; }

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    // The locked block's end as the cache handed it out, before the clamp to the end position.
    uint8_t* m_LockedBlockEnd = nullptr;
    CacheReaderBase* m_Cache = nullptr;
    // m_Cache when it is the memory cache, else null.
    MemoryCacheReader* m_MemoryCache = nullptr;
    uint32_t m_Block = kNoBlock;
    uint32_t m_CacheSize = 0;
    uint32_t m_MinimumPosition = 0;
    uint32_t m_MaximumPosition = 0;
    // The least of the end position and the data's length when bound: a cache's length does not
    // change while a cursor reads it. Lets block changes and range checks that stay inside it skip
    // asking the cache.
    uint32_t m_ReadableEnd = 0;
    // In a window: the position of the last move, or the start of the block the window opened in.
    uint32_t m_WindowMove = 0;
    bool m_OutOfBoundsRead = false;
    bool m_Windowed = false;
    ResourceImageGroup m_ResourceImageGroup;
};
