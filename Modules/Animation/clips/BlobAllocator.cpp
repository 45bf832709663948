// The chained-block allocator of the animation assets.
#include "Modules/Animation/clips/BlobAllocator.h"

#include "Runtime/Memory/Allocation.h"

namespace
{
    inline uintptr_t AlignUp(uintptr_t value, uintptr_t alignment)
    {
        // Valid only for a power of two. With an alignment of 16, 0x1005 becomes 0x1010 and 0x1010
        // stays as it is.
        return (value + alignment - 1) & ~(alignment - 1);
    }
}

BlobAllocator::BlobAllocator(MemLabel label, uint32_t blockSize)
    : m_Head(nullptr)
    , m_Current(nullptr)
    , m_Cursor(nullptr)
    , m_BlockSize(blockSize)
    , m_MemLabel(label)
{
}

// Makes the new block current, so bytes left in the previous one are not used again. On failure
// the chain and cursor are unchanged.
bool BlobAllocator::AppendBlock(size_t capacity, size_t alignment)
{
    if (capacity > UINT32_MAX)
        return false;
    const size_t blockAlignment = alignment > 16 ? alignment : 16;
    // Rounding the header up to the block's alignment makes dataStart aligned too, which Allocate
    // relies on.
    const size_t header = AlignUp(sizeof(Block), blockAlignment);
    const size_t total = header + AlignUp(capacity, 16);
    // Catches a sum that wrapped where size_t is 32 bits wide.
    if (total < capacity)
        return false;
    void* memory = KavriMalloc(total, blockAlignment, m_MemLabel, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->dataStart = static_cast<uint8_t*>(memory) + header;
    block->capacity = uint32_t(capacity);
    if (m_Current != nullptr)
        m_Current->next = block;
    else
        m_Head = block;
    m_Current = block;
    m_Cursor = block->dataStart;
    return true;
}

void* BlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Current != nullptr)
    {
        const uintptr_t aligned = AlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_Current->dataStart) + m_Current->capacity;
        // Comparing size with the space left, not adding it to the address, avoids overflow; the
        // first test catches wrapping in AlignUp.
        if (aligned >= reinterpret_cast<uintptr_t>(m_Cursor) && aligned <= end && size <= end - aligned)
        {
            m_Cursor = reinterpret_cast<uint8_t*>(aligned + size);
            return reinterpret_cast<void*>(aligned);
        }
    }
    // A request larger than m_BlockSize gets a block of exactly its own size.
    if (!AppendBlock(size > m_BlockSize ? size : m_BlockSize, alignment))
        return nullptr;
    void* piece = m_Cursor;
    m_Cursor += size;
    return piece;
}

// Appends a block even if the current one has room. A failure goes unreported, and a later
// Allocate tries again.
void BlobAllocator::Reserve(uint32_t size)
{
    if (size != 0)
        AppendBlock(size, 16);
}

void BlobAllocator::ReserveForStoredSize(uint32_t storedSize, uint32_t most)
{
    if (storedSize == 0)
        return;
    // Computed in 64 bits so that doubling cannot wrap. A stored size of 1000 asks for 3024 bytes.
    const uint64_t wanted = 2ull * storedSize + 1024u;
    Reserve(wanted < most ? uint32_t(wanted) : most);
}

// Frees the blocks without running destructors. All pieces handed out become invalid, but the
// allocator can be used again.
void BlobAllocator::Release()
{
    for (Block* block = m_Head; block != nullptr;)
    {
        // Read before the free, since the link lives inside the block.
        Block* next = block->next;
        KavriFree(block, m_MemLabel);
        block = next;
    }
    m_Head = nullptr;
    m_Current = nullptr;
    m_Cursor = nullptr;
}

size_t BlobAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}

// There is no growth here: a piece that does not fit gives null and leaves the cursor where it
// was, so a smaller request may still succeed.
void* FixedBufferAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    const uintptr_t aligned = AlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_BufferStart) + m_BufferSize;
    if (aligned < reinterpret_cast<uintptr_t>(m_Cursor) || aligned > end || size > end - aligned)
        return nullptr;
    m_Cursor = reinterpret_cast<uint8_t*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}
