// The slow paths of the write cursor: block changes, large writes and alignment.
#include "Runtime/Serialization/CachedStreamWriter.h"

#include "Runtime/Serialization/CacheReaderBase.h"

void CachedStreamWriter::Init(CacheWriterBase& cache)
{
    m_Cache = &cache;
    // A cache's block size is fixed: asked once rather than at every block change.
    m_CacheSize = cache.GetCacheSize();
    m_Block = 0;
    cache.LockCacheBlock(0, &m_BlockStart, &m_BlockEnd);
    m_Cursor = m_BlockStart;
}

uint32_t CachedStreamWriter::GetPosition() const
{
    return m_Block * m_CacheSize + static_cast<uint32_t>(m_Cursor - m_BlockStart);
}

void CachedStreamWriter::MoveTo(uint32_t position)
{
    const uint32_t blockSize = m_CacheSize;
    // Writes mostly move on by at most one block: no division for those.
    const uint64_t blockBegin = uint64_t(m_Block) * blockSize;
    const uint64_t offset = uint64_t(position) - blockBegin;
    uint32_t block;
    if (position < blockBegin || offset >= 2 * uint64_t(blockSize))
        block = position / blockSize;
    else
        block = offset < blockSize ? m_Block : m_Block + 1;
    if (block != m_Block)
    {
        m_Cache->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Cache->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    }
    m_Cursor = m_BlockStart + (position - block * blockSize);
}

[[gnu::always_inline]] inline bool CachedStreamWriter::WriteIntoNextBlock(const uint8_t* source, size_t size)
{
    const uintptr_t offset = uintptr_t(m_Cursor) - uintptr_t(m_BlockStart);
    const uint64_t endInBlock = uint64_t(offset) + size;
    if (uintptr_t(m_BlockEnd - m_BlockStart) != m_CacheSize || offset > m_CacheSize || endInBlock < m_CacheSize || endInBlock >= 2 * uint64_t(m_CacheSize))
        return false;
    const size_t head = m_CacheSize - offset;
    CopyBlockPiece(m_Cursor, source, head);
    m_Cache->UnlockCacheBlock(m_Block);
    ++m_Block;
    m_Cache->LockCacheBlock(m_Block, &m_BlockStart, &m_BlockEnd);
    CopyBlockPiece(m_BlockStart, source + head, size - head);
    m_Cursor = m_BlockStart + (size - head);
    return true;
}

void CachedStreamWriter::Write(const void* source, size_t size)
{
    if (WriteIntoNextBlock(static_cast<const uint8_t*>(source), size))
        return;
    if (size > m_CacheSize)
    {
        WriteBytes(source, size);
        return;
    }
    const uint32_t position = GetPosition();
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t room = m_Cursor < m_BlockEnd ? size_t(m_BlockEnd - m_Cursor) : 0;
    const size_t head = size < room ? size : room;
    memcpy(m_Cursor, in, head);
    MoveTo(position + static_cast<uint32_t>(size));
    if (head < size)
        memcpy(m_BlockStart, in + head, size - head);
}

void CachedStreamWriter::WriteBytesAcrossBlocks(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    if (WriteIntoNextBlock(in, size))
        return;
    const size_t blockSize = m_CacheSize;
    while (size > 0)
    {
        const size_t piece = size < blockSize ? size : blockSize;
        Write(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedStreamWriter::AlignAcrossBlocks(size_t pad)
{
    // One byte at a time, so that the block change happens where a single-byte write makes it.
    const uint8_t zero = 0;
    for (size_t i = 0; i < pad; ++i)
        WriteValue(zero);
}

void CachedStreamWriter::SetPosition(uint32_t position)
{
    MoveTo(position);
}

bool CachedStreamWriter::CompleteWriting()
{
    const uint32_t position = GetPosition();
    m_Cache->UnlockCacheBlock(m_Block);
    return m_Cache->CompleteWriting(position);
}
