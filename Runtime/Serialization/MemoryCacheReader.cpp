// Block caches over a byte vector in memory and over a list of memory blocks.
#include "Runtime/Serialization/MemoryCacheReader.h"

#include "Runtime/Serialization/CachedStreamWriter.h"

#include <cstdint>
#include <cstring>

void MemoryCacheReader::DirectRead(void* destination, size_t position, size_t size)
{
    memcpy(destination, m_Bytes->data() + position, size);
}

// False when the capacity could not be had. byBlock: grow by the block only, not by doubling.
static bool GrowForBlock(dynamic_array<uint8_t>& bytes, uint64_t needed, bool byBlock)
{
    // 64-bit sums: on i386 a block near 4 GiB must not wrap to a small request; one the address
    // space cannot hold asks for the most, which the allocator reports.
    const uint64_t doubled = uint64_t(bytes.capacity()) * 2;
    const uint64_t wanted = byBlock || needed > doubled ? needed : doubled;
    bytes.reserve(wanted > SIZE_MAX ? SIZE_MAX : size_t(wanted));
    return bytes.capacity() >= needed;
}

bool MemoryCacheWriter::LockBlockPastCapacity(uint64_t needed, uint8_t** blockStart, uint8_t** blockEnd)
{
    // A buffer that came with room of its own was most likely sized by an earlier writing of about
    // as many bytes (the trim leaves it so): the first block past that room takes the block only,
    // which the allocator mostly adds in place, where doubling moves the bytes and the trim then
    // moves them back. Later blocks double.
    if (GrowForBlock(*m_Bytes, needed, m_GivenCapacity != 0 && m_Bytes->capacity() == m_GivenCapacity))
        return true;
    // No memory for the block: its bytes go to the scratch block and the writing fails, instead
    // of landing past the end of the buffer.
    m_OutOfMemory = true;
    *blockStart = m_ScratchBlock;
    *blockEnd = m_ScratchBlock + m_BlockSize;
    return false;
}

MemoryCacheWriter::~MemoryCacheWriter()
{
    // The window's blocks are accounted for before the tail may grow the buffer, which keeps only
    // the bytes it holds.
    if (m_WindowWriter != nullptr)
        m_WindowWriter->CloseWindow();
    if (m_TailBlock != kNoTailBlock)
        MoveTailIntoBuffer();
}

void MemoryCacheWriter::LockBlockOfCursorPastCapacity(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd)
{
    // The block that runs past the room's end, or starts at it: a writing that ends on a block
    // end has the next block locked.
    const uint64_t blockBegin = uint64_t(block) * m_BlockSize;
    const bool endsRoom = m_TailBlock == kNoTailBlock && !m_OutOfMemory && m_GivenCapacity != 0 && m_Bytes->capacity() == m_GivenCapacity && blockBegin <= m_GivenCapacity;
    if (block == m_TailBlock || endsRoom)
    {
        ++m_LockCount;
        m_TailBlock = block;
        *blockStart = m_ScratchBlock;
        *blockEnd = m_ScratchBlock + m_BlockSize;
        return;
    }
    // A block past the tail needs the room: the tail goes first, growing the buffer as locking it
    // would have.
    if (m_TailBlock != kNoTailBlock && !MoveTailIntoBuffer())
    {
        ++m_LockCount;
        *blockStart = m_ScratchBlock;
        *blockEnd = m_ScratchBlock + m_BlockSize;
        return;
    }
    LockCacheBlock(block, blockStart, blockEnd);
}

bool MemoryCacheWriter::MoveTailIntoBuffer()
{
    const uint64_t needed = (uint64_t(m_TailBlock) + 1) * m_BlockSize;
    const size_t tailBegin = size_t(m_TailBlock) * m_BlockSize;
    m_TailBlock = kNoTailBlock;
    if (!GrowForBlock(*m_Bytes, needed, m_Bytes->capacity() == m_GivenCapacity))
    {
        m_OutOfMemory = true;
        return false;
    }
    if (needed > m_Bytes->size())
        m_Bytes->resize_uninitialized(size_t(needed));
    memcpy(m_Bytes->data() + tailBegin, m_ScratchBlock, m_BlockSize);
    return true;
}

bool MemoryCacheWriter::CompleteWriting(size_t finalSize)
{
    if (m_WindowWriter != nullptr)
        m_WindowWriter->CloseWindow();
    // The bytes of a block that could not be had are lost: what the vector holds is not the data.
    if (m_OutOfMemory)
        return false;
    if (m_TailBlock != kNoTailBlock)
    {
        // The buffer takes exactly the bytes written (in place, mostly, as it came with room), so
        // that the trim below finds nothing to move.
        const size_t tailBegin = size_t(m_TailBlock) * m_BlockSize;
        m_TailBlock = kNoTailBlock;
        if (finalSize > tailBegin)
        {
            m_Bytes->reserve(finalSize);
            if (m_Bytes->capacity() < finalSize)
                return false;
            m_Bytes->resize_uninitialized(finalSize);
            const size_t tail = finalSize - tailBegin;
            memcpy(m_Bytes->data() + tailBegin, m_ScratchBlock, tail < m_BlockSize ? tail : m_BlockSize);
        }
    }
    m_Bytes->reserve(finalSize);
    m_Bytes->resize_uninitialized(finalSize);
    if (m_Bytes->owns_data() && m_Bytes->capacity() != m_Bytes->size())
    {
        // One block copy: the bytes are plain, and a byte-wise copy costs more than the writing.
        dynamic_array<uint8_t> trimmed(m_Bytes->get_memory_label());
        trimmed.resize_uninitialized(finalSize);
        if (trimmed.size() != finalSize)
            return true;
        if (finalSize != 0)
            memcpy(trimmed.data(), m_Bytes->data(), finalSize);
        m_Bytes->swap(trimmed);
    }
    return true;
}

void BlockListCacheReader::LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd)
{
    const uint64_t offset = uint64_t(block) * m_BlockSize;
    if (offset >= m_DataLength)
    {
        // Past the list: there is no block pointer to hand out.
        *blockStart = nullptr;
        *blockEnd = nullptr;
        return;
    }
    const uint64_t left = m_DataLength - offset;
    *blockStart = m_Blocks[block];
    *blockEnd = *blockStart + (left < m_BlockSize ? left : m_BlockSize);
}
