// The block allocator of the animation assets: the compiled constants of clips, controllers and
// avatars are carved from a chain of blocks under the owner's label, never freed piece by piece
// and released all at once. Not the serialization layer's ChunkedBlobAllocator, whose contract
// differs.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>

class BlobAllocator final : public AnimationAllocator
{
public:
    explicit BlobAllocator(MemLabel label, uint32_t blockSize = 4096);
    ~BlobAllocator() { Release(); }
    BlobAllocator(const BlobAllocator&) = delete;
    BlobAllocator& operator=(const BlobAllocator&) = delete;

    // A piece from the current block at the alignment, or from a new block of at least the
    // request's size when it does not fit (the space left in the old block is not used again).
    void* Allocate(size_t size, size_t alignment) override;
    // Pieces are never freed on their own.
    void Deallocate(void*) override {}
    // One block of exactly size usable bytes, so that the next pieces (size bytes in all,
    // alignment gaps included) come from one allocation. 0 does nothing.
    void Reserve(uint32_t size);
    // The block a read of a stored constant of storedSize bytes carves its records from, at most
    // most bytes (a stored size is outside data). The stored form holds a record for every
    // pointer, where the stored size may count a null one as its 4 bytes, so a read can carve more
    // than that size; a piece past the block comes from a block of its own, which may lie beyond
    // an offset pointer's reach of the records pointing at it. Twice the size and a kilobyte leave
    // room for such records (untouched reserved bytes cost nothing); a read that still runs past
    // them reports each pointer it cannot set. 0 reserves nothing.
    void ReserveForStoredSize(uint32_t storedSize, uint32_t most);
    // Frees every block; the allocator is then as new, with the same block size and label.
    void Release();

    uint32_t GetBlockSize() const { return m_BlockSize; }
    MemLabel GetMemoryLabel() const { return m_MemLabel; }
    size_t GetBlockCount() const;

private:
    struct Block
    {
        Block* next;
        uint8_t* dataStart;
        uint32_t capacity;
    };
#if KAVRI_I386_LAYOUT
    static_assert(sizeof(Block) == 12, "a block header is next, data start and capacity");
#endif

    // Appends a block with capacity usable bytes from a data start aligned to alignment; false
    // when no memory could be had.
    bool AppendBlock(size_t capacity, size_t alignment);

    Block* m_Head;
    Block* m_Current;
    uint8_t* m_Cursor;
    uint32_t m_BlockSize;
    MemLabel m_MemLabel;
};

// Pieces carved from one buffer the caller measured and owns (it lives on the caller's stack); a
// request that does not fit gives null and leaves the cursor where it was.
class FixedBufferAllocator final : public AnimationAllocator
{
public:
    FixedBufferAllocator(void* buffer, uint32_t size)
        : m_Cursor(static_cast<uint8_t*>(buffer)), m_BufferStart(static_cast<uint8_t*>(buffer)), m_BufferSize(size) {}

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    const uint8_t* GetCursor() const { return m_Cursor; }

private:
    uint8_t* m_Cursor;
    uint8_t* m_BufferStart;
    uint32_t m_BufferSize;
};

// The name the animation runtime's owners know it by.
typedef BlobAllocator AnimationBlockAllocator;
