// Block chain growth and collapsing of BlockList.
#include "Runtime/Math/BlockList.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>

BlockList::~BlockList()
{
    Block* block = m_First;
    while (block != nullptr)
    {
        // Read before the block is freed, as the link lives inside it.
        Block* next = block->next;
        KavriFree(block->buffer, kMemNewDelete);
        KavriFree(block, kMemNewDelete);
        block = next;
    }
    if (m_Collapsed != nullptr)
        KavriFree(m_Collapsed, kMemNewDelete);
}

// The first block holds 4096 / 4 = 1024 values, the next 2048, and so on. Existing blocks are
// never moved or resized.
BlockList& BlockList::Append(uint32_t value)
{
    if (m_Last == nullptr || m_Last->used + sizeof(uint32_t) > m_Last->capacity)
    {
        const uint32_t capacity = m_Last == nullptr ? kFirstBlockBytes : m_Last->capacity * 2;
        Block* block = static_cast<Block*>(KavriMalloc(sizeof(Block), alignof(Block), kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        uint8_t* buffer = block != nullptr ? static_cast<uint8_t*>(KavriMalloc(capacity, 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)) : nullptr;
        // Covers failure of either allocation. The chain is still untouched here, so earlier
        // values survive and a later append may succeed, but m_Failed stays set.
        if (buffer == nullptr)
        {
            if (block != nullptr)
                KavriFree(block, kMemNewDelete);
            m_Failed = true;
            return *this;
        }
        block->next = nullptr;
        block->buffer = buffer;
        block->used = 0;
        block->capacity = capacity;
        if (m_Last != nullptr)
            m_Last->next = block;
        else
            m_First = block;
        m_Last = block;
    }
    std::memcpy(m_Last->buffer + m_Last->used, &value, sizeof(value));
    m_Last->used += sizeof(uint32_t);
    m_TotalBytes += sizeof(uint32_t);
    return *this;
}

// The blocks are kept, so appending can go on and a later call copies everything again. Each call,
// even one that returns null, invalidates the pointer returned before; the destructor frees the
// last one.
uint32_t* BlockList::Collapse()
{
    if (m_Collapsed != nullptr)
    {
        KavriFree(m_Collapsed, kMemNewDelete);
        m_Collapsed = nullptr;
    }
    if (m_TotalBytes == 0)
        return nullptr;
    m_Collapsed = static_cast<uint32_t*>(KavriMalloc(m_TotalBytes, 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Collapsed == nullptr)
        return nullptr;
    uint8_t* destination = reinterpret_cast<uint8_t*>(m_Collapsed);
    for (Block* block = m_First; block != nullptr; block = block->next)
    {
        std::memcpy(destination, block->buffer, block->used);
        destination += block->used;
    }
    return m_Collapsed;
}
