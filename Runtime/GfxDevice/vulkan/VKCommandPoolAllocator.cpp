// The command-pool allocator: size-class free lists over chunks, the engine heap past them.
#include "Runtime/GfxDevice/vulkan/VKCommandPoolAllocator.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
// Serves Vulkan host-memory requests for a command pool. The three callbacks recover the allocator
// from the user data and forward to its methods. Small requests are carved from chunks and, once
// freed, wait on a list for their size class; larger or more strictly aligned ones go to the
// engine heap one by one. The header in front of a block records which way it came, so Free and
// Reallocate need just the pointer. The lists and chunk cursor are shared without a lock.
VKAPI_ATTR void* VKAPI_CALL AllocateCallback(void* userData, size_t size, size_t alignment, VkSystemAllocationScope)
{
    return static_cast<VKCommandPoolAllocator*>(userData)->Allocate(size, alignment);
}

VKAPI_ATTR void* VKAPI_CALL ReallocateCallback(void* userData, void* original, size_t size, size_t alignment, VkSystemAllocationScope)
{
    return static_cast<VKCommandPoolAllocator*>(userData)->Reallocate(original, size, alignment);
}

VKAPI_ATTR void VKAPI_CALL FreeCallback(void* userData, void* memory)
{
    static_cast<VKCommandPoolAllocator*>(userData)->Free(memory);
}
}

VKCommandPoolAllocator::VKCommandPoolAllocator() : m_ChunkCursor(nullptr), m_ChunkEnd(nullptr), m_Chunks(kMemGfxDevice)
{
    std::memset(m_FreeLists, 0, sizeof(m_FreeLists));
    // The internal-allocation notification pointers stay null, which Vulkan permits. The user data
    // is this object's own address, so the object must stay in place while a pool uses the
    // callbacks.
    m_Callbacks = {};
    m_Callbacks.pUserData = this;
    m_Callbacks.pfnAllocation = AllocateCallback;
    m_Callbacks.pfnReallocation = ReallocateCallback;
    m_Callbacks.pfnFree = FreeCallback;
}

VKCommandPoolAllocator::~VKCommandPoolAllocator()
{
    // Large blocks are not listed in m_Chunks; they go back to the heap through Free alone.
    for (void* chunk : m_Chunks)
        KAVRI_FREE(kMemGfxDevice, chunk);
}

void* VKCommandPoolAllocator::Allocate(size_t size, size_t alignment)
{
    if (size <= kLargestPooledSize && alignment <= kGranule)
        return AllocatePooled(size);
    return AllocateLarge(size, alignment);
}

void* VKCommandPoolAllocator::AllocatePooled(size_t size)
{
    // Rounds up to whole granules, counting from zero: 1 to 16 bytes give class 0, 17 gives class
    // 1 (32 bytes), 512 gives class 31, the last list. Size 0 is taken apart because size - 1
    // would wrap.
    const uint32_t sizeClass = size == 0 ? 0u : uint32_t((size - 1) / kGranule);
    uint8_t* block;
    if (FreeBlock* reused = m_FreeLists[sizeClass])
    {
        m_FreeLists[sizeClass] = reused->next;
        block = reinterpret_cast<uint8_t*>(reused);
    }
    else
    {
        // The block gets the full size of its class, not the requested size, so that any later
        // request of the class can reuse it. For 17 bytes this is 16 + 32 = 48.
        const size_t bytes = sizeof(BlockHeader) + (size_t(sizeClass) + 1) * kGranule;
        if (m_ChunkCursor == nullptr || size_t(m_ChunkEnd - m_ChunkCursor) < bytes)
        {
            // What is left of the old chunk stays unused: its blocks are handed out already.
            void* chunk = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, kChunkBytes, kGranule);
            if (chunk == nullptr)
                return nullptr;
            m_Chunks.push_back(chunk);
            m_ChunkCursor = static_cast<uint8_t*>(chunk);
            m_ChunkEnd = m_ChunkCursor + kChunkBytes;
        }
        // Chunks start on a granule and every step is a multiple of 16, so the block is 16-byte
        // aligned without further rounding.
        block = m_ChunkCursor + sizeof(BlockHeader);
        m_ChunkCursor += bytes;
    }
    BlockHeader& header = reinterpret_cast<BlockHeader*>(block)[-1];
    header.sizeClass = sizeClass;
    header.offset = 0;
    header.size = size;
    return block;
}

void* VKCommandPoolAllocator::AllocateLarge(size_t size, size_t alignment)
{
    // A smaller alignment could put the block, and the header before it, off a 16-byte boundary.
    if (alignment < kGranule)
        alignment = kGranule;
    // The block is aligned within the allocation, with room for its header before it.
    uint8_t* raw = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemGfxDevice, size + alignment + sizeof(BlockHeader), kGranule));
    if (raw == nullptr)
        return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader);
    // Rounds up to the alignment, which must be a power of two. With raw at 0x1000 and alignment
    // 64, first is 0x1010, the block lands at 0x1040 and the offset becomes 64.
    uint8_t* block = reinterpret_cast<uint8_t*>((first + alignment - 1) & ~uintptr_t(alignment - 1));
    BlockHeader& header = reinterpret_cast<BlockHeader*>(block)[-1];
    header.sizeClass = kLargeBlock;
    header.offset = uint32_t(block - raw);
    header.size = size;
    return block;
}

void* VKCommandPoolAllocator::Reallocate(void* original, size_t size, size_t alignment)
{
    if (original == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Free(original);
        return nullptr;
    }
    BlockHeader& header = static_cast<BlockHeader*>(original)[-1];
    // A pooled block keeps any size of its own class.
    if (header.sizeClass != kLargeBlock && alignment <= kGranule && size <= (size_t(header.sizeClass) + 1) * kGranule)
    {
        // The size must follow the request: a later move copies this many bytes, so a block grown
        // in place from 20 to 30 would otherwise lose its last 10.
        header.size = size;
        return original;
    }
    // A large block moves even when it shrinks. The original is released after the copy, so a
    // failed allocation leaves it valid for the caller, as Vulkan requires.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, original, size < header.size ? size : size_t(header.size));
    Free(original);
    return moved;
}

void VKCommandPoolAllocator::Free(void* memory)
{
    if (memory == nullptr)
        return;
    const BlockHeader& header = static_cast<BlockHeader*>(memory)[-1];
    if (header.sizeClass == kLargeBlock)
    {
        KAVRI_FREE(kMemGfxDevice, static_cast<uint8_t*>(memory) - header.offset);
        return;
    }
    // The link overwrites the first bytes of the freed block, while the header before it keeps the
    // size class. The list is last in, first out.
    FreeBlock* block = static_cast<FreeBlock*>(memory);
    block->next = m_FreeLists[header.sizeClass];
    m_FreeLists[header.sizeClass] = block;
}
