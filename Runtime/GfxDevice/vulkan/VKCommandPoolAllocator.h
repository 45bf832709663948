// VKCommandPoolAllocator: host memory for one command pool on a CPU device. That driver allocates
// each recorded command, and each array a command copies, on its own and frees them all when the
// pool is reset; from the C heap that costs about as much as the recording does. Blocks of up to
// 512 bytes come from per-size free lists carved from chunks that live as long as the allocator,
// larger ones from the engine heap. Like the pool, it is used by one thread at a time.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <cstddef>
#include <cstdint>

class VKCommandPoolAllocator
{
public:
    static constexpr size_t kGranule = 16;
    static constexpr size_t kSizeClassCount = 32;
    static constexpr size_t kLargestPooledSize = kGranule * kSizeClassCount;
    static constexpr size_t kChunkBytes = 64 * 1024;

    VKCommandPoolAllocator();
    // Frees every chunk: the pool made with these callbacks must be destroyed first.
    ~VKCommandPoolAllocator();
    VKCommandPoolAllocator(const VKCommandPoolAllocator&) = delete;
    VKCommandPoolAllocator& operator=(const VKCommandPoolAllocator&) = delete;

    // The callbacks for creating and destroying the pool (user data: this allocator).
    const VkAllocationCallbacks* GetCallbacks() const { return &m_Callbacks; }

    // As the Vulkan callbacks: null when out of memory; a reallocation to size 0 frees.
    void* Allocate(size_t size, size_t alignment);
    void* Reallocate(void* original, size_t size, size_t alignment);
    void Free(void* memory);

    size_t GetChunkCount() const { return m_Chunks.size(); }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };
    // The 16 bytes before every block.
    struct BlockHeader
    {
        // The size class, or kLargeBlock for a block from the engine heap.
        uint32_t sizeClass;
        // For a large block, the bytes from the start of its allocation to the block.
        uint32_t offset;
        uint64_t size;
    };
    static_assert(sizeof(BlockHeader) == kGranule, "the header keeps blocks on 16-byte boundaries");
    static constexpr uint32_t kLargeBlock = 0xFFFFFFFFu;

    void* AllocatePooled(size_t size);
    void* AllocateLarge(size_t size, size_t alignment);

    FreeBlock* m_FreeLists[kSizeClassCount];
    uint8_t* m_ChunkCursor;
    uint8_t* m_ChunkEnd;
    dynamic_array<void*> m_Chunks;
    VkAllocationCallbacks m_Callbacks;
};
