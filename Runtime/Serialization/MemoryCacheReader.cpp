// Block caches over a byte vector in memory and over a list of memory blocks.
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <cstring>

void MemoryCacheReader::DirectRead(void* destination, size_t position, size_t size)
{
    memcpy(destination, m_Bytes->data() + position, size);
}

void MemoryCacheReader::LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd)
{
    const uint64_t offset = uint64_t(block) * kCacheSize;
    const size_t length = m_Bytes->size();
    if (offset < length)
    {
        const uint64_t left = length - offset;
        *blockStart = m_Bytes->data() + offset;
        *blockEnd = *blockStart + (left < kCacheSize ? left : kCacheSize);
    }
    else
    {
        // An empty block: nothing lies here, so no byte of it may be read.
        *blockStart = nullptr;
        *blockEnd = nullptr;
    }
    ++m_LockCount;
}

void MemoryCacheWriter::LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd)
{
    const size_t needed = (size_t(block) + 1) * kCacheSize;
    const size_t size = m_Bytes->size();
    const size_t wanted = size > needed ? size : needed;
    if (m_Bytes->capacity() < wanted)
    {
        const size_t doubled = m_Bytes->capacity() * 2;
        m_Bytes->reserve(needed > doubled ? needed : doubled);
    }
    m_Bytes->resize_uninitialized(wanted);
    *blockStart = m_Bytes->data() + size_t(block) * kCacheSize;
    *blockEnd = *blockStart + kCacheSize;
    ++m_LockCount;
}

bool MemoryCacheWriter::CompleteWriting(size_t finalSize)
{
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
