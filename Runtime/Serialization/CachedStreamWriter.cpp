// The slow paths of the write cursor: block changes, large writes and alignment.
#include "Runtime/Serialization/CachedStreamWriter.h"

#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/MemoryCacheReader.h"

// Moves a write cursor through the fixed-size blocks of a cache, splitting data where a block
// ends. Init must come first, as it takes the cache and locks block 0; CompleteWriting ends the
// run by unlocking the last block and passing on the final position. Over a memory writer the
// cursor can stand in a window spanning several blocks; a write that does not fit closes it, goes
// block by block and tries to open it again. The position is derived from m_Block, m_BlockStart
// and m_Cursor, so these must change together.
void CachedStreamWriter::Init(CacheWriterBase& cache)
{
    if (m_Windowed)
        CloseWindow();
    m_Cache = &cache;
    m_MemoryCache = cache.GetMemoryCacheWriter();
    // A cache's block size is fixed: asked once rather than at every block change.
    m_CacheSize = cache.GetCacheSize();
    m_Block = 0;
    if (m_MemoryCache != nullptr)
        m_MemoryCache->LockBlockOfCursor(0, &m_BlockStart, &m_BlockEnd);
    else
        cache.LockCacheBlock(0, &m_BlockStart, &m_BlockEnd);
    m_Cursor = m_BlockStart;
    if (m_MemoryCache != nullptr)
        OpenWindow();
}

CachedStreamWriter& CachedStreamWriter::operator=(const CachedStreamWriter& other)
{
    if (this == &other)
        return *this;
    // Closing needs the old m_MemoryCache and pointers, so it comes before they are overwritten.
    if (m_Windowed)
        CloseWindow();
    m_Cursor = other.m_Cursor;
    m_BlockStart = other.m_BlockStart;
    m_BlockEnd = other.m_BlockEnd;
    m_Block = other.m_Block;
    m_CacheSize = other.m_CacheSize;
    m_Cache = other.m_Cache;
    m_MemoryCache = other.m_MemoryCache;
    // m_Windowed is not copied. GetPosition must run while m_Block still holds the window's 0,
    // before the fields are turned back into those of a single block.
    if (other.m_Windowed)
    {
        // The block the cursor stands in, as the window's owner would lock it on leaving it.
        const uint32_t block = GetPosition() / m_CacheSize;
        m_MemoryCache->AccountForBlockOfWindow(block);
        m_Block = block;
        m_BlockStart = other.m_BlockStart + size_t(block) * m_CacheSize;
        m_BlockEnd = m_BlockStart + m_CacheSize;
    }
    return *this;
}

void CachedStreamWriter::OpenWindow()
{
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // On refusal the fields stay as they were and the cursor goes on in its single locked block.
    if (!m_MemoryCache->OpenCursorWindow(*this, m_Block, m_BlockStart, &start, &end))
        return;
    m_Windowed = true;
    // m_Cursor stays put: the new start stands for block 0, so with m_Block at 0 GetPosition gives
    // the same value as before.
    m_Block = 0;
    m_BlockStart = start;
    m_BlockEnd = end;
}

void CachedStreamWriter::CloseWindow()
{
    // Worked out while m_BlockStart is still the window's start. Position 300 in 256-byte blocks
    // gives block 1, and the start then moves on by 256.
    const uint32_t block = GetPosition() / m_CacheSize;
    m_MemoryCache->CloseCursorWindow(*this, block);
    m_Windowed = false;
    m_Block = block;
    m_BlockStart += size_t(block) * m_CacheSize;
    m_BlockEnd = m_BlockStart + m_CacheSize;
}

uint32_t CachedStreamWriter::GetPosition() const
{
    return m_Block * m_CacheSize + static_cast<uint32_t>(m_Cursor - m_BlockStart);
}

// Inline into the block changes: one is made every few hundred bytes.
[[gnu::always_inline]] inline void CachedStreamWriter::ChangeBlock(uint32_t block)
{
    // m_Cursor is stale afterwards, as locking may move a growing buffer; callers set it again
    // from the new m_BlockStart.
    if (m_MemoryCache != nullptr)
    {
        m_MemoryCache->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_MemoryCache->LockBlockOfCursor(block, &m_BlockStart, &m_BlockEnd);
        return;
    }
    m_Cache->UnlockCacheBlock(m_Block);
    m_Block = block;
    m_Cache->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
}

void CachedStreamWriter::MoveTo(uint32_t position)
{
    const uint32_t blockSize = m_CacheSize;
    // Writes mostly move on by at most one block: no division for those.
    const uint64_t blockBegin = uint64_t(m_Block) * blockSize;
    // With 256-byte blocks and block 1 locked, position 600 gives offset 344 and so block 2, while
    // 800 gives 544 and takes the division.
    const uint64_t offset = uint64_t(position) - blockBegin;
    uint32_t block;
    if (position < blockBegin || offset >= 2 * uint64_t(blockSize))
        block = position / blockSize;
    else
        block = offset < blockSize ? m_Block : m_Block + 1;
    if (block != m_Block)
        ChangeBlock(block);
    m_Cursor = m_BlockStart + (position - block * blockSize);
}

[[gnu::always_inline]] inline bool CachedStreamWriter::WriteIntoNextBlock(const uint8_t* source, size_t size)
{
    const uintptr_t offset = uintptr_t(m_Cursor) - uintptr_t(m_BlockStart);
    const uint64_t endInBlock = uint64_t(offset) + size;
    // Accepts a write that ends on this block's end or inside the next block. One reaching the
    // next block's end is refused, since the cursor must not rest there.
    if (uintptr_t(m_BlockEnd - m_BlockStart) != m_CacheSize || offset > m_CacheSize || endInBlock < m_CacheSize || endInBlock >= 2 * uint64_t(m_CacheSize))
        return false;
    // At offset 250 of 256, a write of 10 bytes puts 6 here and 4 in the next block. A write of 6
    // leaves no tail, and the cursor at the next block's start.
    const size_t head = m_CacheSize - offset;
    // The head goes out first, because the change unlocks this block and replaces the pointers.
    CopyBlockPiece(m_Cursor, source, head);
    ChangeBlock(m_Block + 1);
    CopyBlockPiece(m_BlockStart, source + head, size - head);
    m_Cursor = m_BlockStart + (size - head);
    return true;
}

[[gnu::always_inline]] inline bool CachedStreamWriter::WriteIntoNextMemoryBlock(const uint8_t* source, size_t size)
{
    uint8_t* const cursor = m_Cursor;
    const uintptr_t blockSize = m_CacheSize;
    const uintptr_t offset = uintptr_t(cursor) - uintptr_t(m_BlockStart);
    const uint64_t endInBlock = uint64_t(offset) + size;
    if (m_MemoryCache == nullptr || uintptr_t(m_BlockEnd - m_BlockStart) != blockSize || offset > blockSize || endInBlock < blockSize ||
        endInBlock >= 2 * uint64_t(blockSize) || !m_MemoryCache->HoldsBlock(m_Block + 1))
        return false;
    // A block the buffer holds is never the scratch block, nor is the one before it: the range
    // runs on from the cursor into the next block without a gap.
    m_MemoryCache->UnlockCacheBlock(m_Block);
    ++m_Block;
    m_MemoryCache->LockHeldBlock(m_Block, &m_BlockStart, &m_BlockEnd);
    // Carries on from the old pointer, which relies on the buffer staying in place while a held
    // block is locked.
    m_Cursor = cursor + size;
    CopyBlockPiece(cursor, source, size);
    return true;
}

void CachedStreamWriter::Write(const void* source, size_t size)
{
    if (m_MemoryCache != nullptr)
        WriteThroughWindow(source, size, &CachedStreamWriter::WriteInBlocks);
    else
        WriteInBlocks(source, size);
}

void CachedStreamWriter::WriteThroughWindow(const void* source, size_t size, void (CachedStreamWriter::*writeInBlocks)(const void*, size_t))
{
    if (m_Windowed)
    {
        if (m_Cursor < m_BlockEnd && size < size_t(m_BlockEnd - m_Cursor))
        {
            CopyBlockPiece(m_Cursor, static_cast<const uint8_t*>(source), size);
            m_Cursor += size;
            return;
        }
        // The block paths need m_Block and the range to describe one locked block, not the window.
        CloseWindow();
    }
    (this->*writeInBlocks)(source, size);
    // The write may have added blocks, so the new window can reach further than the closed one.
    OpenWindow();
}

void CachedStreamWriter::WriteInBlocks(const void* source, size_t size)
{
    if (!WriteIntoNextMemoryBlock(static_cast<const uint8_t*>(source), size))
        WriteOutsideMemoryBlock(source, size);
}

void CachedStreamWriter::WriteOutsideMemoryBlock(const void* source, size_t size)
{
    if (WriteIntoNextBlock(static_cast<const uint8_t*>(source), size))
        return;
    // Pieces come back here through WriteInBlocks, but none is larger than a block, so the calls
    // end.
    if (size > m_CacheSize)
    {
        // More than the room a block has: never inside the locked one.
        WriteBytesInBlocks(source, size);
        return;
    }
    const uint32_t position = GetPosition();
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t room = m_Cursor < m_BlockEnd ? size_t(m_BlockEnd - m_Cursor) : 0;
    const size_t head = size < room ? size : room;
    memcpy(m_Cursor, in, head);
    // Needed even when everything fitted: a write ending on the block end must leave the cursor in
    // the next block.
    MoveTo(position + static_cast<uint32_t>(size));
    if (head < size)
        memcpy(m_BlockStart, in + head, size - head);
}

void CachedStreamWriter::WriteBytesAcrossBlocks(const void* source, size_t size)
{
    if (m_MemoryCache != nullptr)
        WriteThroughWindow(source, size, &CachedStreamWriter::WriteBytesInBlocks);
    else
        WriteBytesInBlocks(source, size);
}

void CachedStreamWriter::WriteBytesInBlocks(const void* source, size_t size)
{
    if (!WriteIntoNextMemoryBlock(static_cast<const uint8_t*>(source), size))
        WriteBytesOutsideMemoryBlock(source, size);
}

void CachedStreamWriter::WriteBytesOutsideMemoryBlock(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    if (WriteIntoNextBlock(in, size))
        return;
    const size_t blockSize = m_CacheSize;
    while (size > 0)
    {
        // With 256-byte blocks, 1500 bytes at offset 1 go as five pieces of 256, each crossing a
        // block end, and one of 220.
        const size_t piece = size < blockSize ? size : blockSize;
        WriteInBlocks(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedStreamWriter::AlignAcrossBlocks(size_t pad)
{
    // One byte at a time, so that the block change happens where a single-byte write makes it.
    const uint8_t zero = 0;
    // Outside a window, a pad of 2 at position 254 of 256 writes one byte in place; the second
    // fails WriteValue's strict test and goes through Write, which locks block 1.
    for (size_t i = 0; i < pad; ++i)
        WriteValue(zero);
}

void CachedStreamWriter::SetPosition(uint32_t position)
{
    // A move leaves the window: going back, the blocks the window reached are accounted for first.
    if (m_Windowed)
        CloseWindow();
    MoveTo(position);
    if (m_MemoryCache != nullptr)
        OpenWindow();
}

bool CachedStreamWriter::CompleteWriting()
{
    // Inside a window m_Block is 0, so without this the wrong block would be unlocked below.
    if (m_Windowed)
        CloseWindow();
    // Passed on as the final size, whatever was written beyond it: a caller that moved back must
    // return to the end first.
    const uint32_t position = GetPosition();
    m_Cache->UnlockCacheBlock(m_Block);
    return m_Cache->CompleteWriting(position);
}
