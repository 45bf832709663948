// Device memory for buffers and images: a dedicated allocator (one vkAllocateMemory per request)
// and a pooled one that carves requests out of fixed blocks per memory type with the buddy
// allocator; memory-type choice, binding, and mapped-range flushes.
#pragma once

#include "Runtime/GfxDevice/BuddyAllocator.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>

// All zero means "no memory"; empty when memory and offset are both 0.
struct VKMemoryBlock
{
    uint64_t memory;
    uint64_t offset;
    uint64_t size;
    // The block's first byte on the host; null when the type is not host-visible.
    void* mapped;
    uint32_t propertyFlags;
    uint32_t memoryTypeIndex;
    // The buddy handle of a sub-allocation; 0 for a dedicated allocation.
    uint32_t subAllocation;

    bool IsEmpty() const { return memory == 0 && offset == 0; }
};
#if defined(__i386__)
static_assert(sizeof(VKMemoryBlock) == 40 && offsetof(VKMemoryBlock, mapped) == 24 &&
    offsetof(VKMemoryBlock, subAllocation) == 36, "ten 32-bit words");
#endif

class VKMemoryAllocator
{
public:
    virtual VKMemoryBlock Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties, uint64_t size,
        uint32_t memoryTypeIndex, uint64_t alignment) = 0;
    virtual void Free(VkDevice device, const VKMemoryBlock* block) = 0;

protected:
    ~VKMemoryAllocator() = default;
};

class VKDedicatedMemoryAllocator : public VKMemoryAllocator
{
public:
    VKMemoryBlock Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties, uint64_t size,
        uint32_t memoryTypeIndex, uint64_t alignment) override;
    void Free(VkDevice device, const VKMemoryBlock* block) override;
};

VKDedicatedMemoryAllocator* GetDedicatedMemoryAllocator();

struct MemoryTypePool;

class VKPooledMemoryAllocator : public VKMemoryAllocator
{
public:
    static constexpr uint32_t kMemoryTypeCount = 32;

    VKPooledMemoryAllocator(uint32_t minAllocation, uint32_t blockSize, uint32_t blockCount);
    virtual ~VKPooledMemoryAllocator();
    VKPooledMemoryAllocator(const VKPooledMemoryAllocator&) = delete;
    VKPooledMemoryAllocator& operator=(const VKPooledMemoryAllocator&) = delete;

    VKMemoryBlock Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties, uint64_t size,
        uint32_t memoryTypeIndex, uint64_t alignment) override;
    void Free(VkDevice device, const VKMemoryBlock* block) override;

    MemoryTypePool* GetPool(uint32_t memoryTypeIndex) const;
    // The device-memory blocks of a type's pool that exist (for tests and statistics).
    uint32_t GetAllocatedBlockCount(uint32_t memoryTypeIndex) const;
    uint32_t GetGranularity(uint32_t memoryTypeIndex) const;

private:
    MemoryTypePool* CreatePool(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties,
        uint32_t memoryTypeIndex, uint64_t alignment);
    const VKMemoryBlock* EnsureBlock(MemoryTypePool& pool, const VkPhysicalDeviceMemoryProperties* properties,
        uint32_t memoryTypeIndex, uint32_t blockIndex);

    uint32_t m_MinAllocation;
    uint32_t m_BlockSize;
    uint32_t m_BlockCount;
    std::atomic<MemoryTypePool*> m_Pools[kMemoryTypeCount];
    Mutex m_Mutex;
};

// The lowest type in memoryTypeBits with every required property; -1 for none.
int32_t FindMemoryType(const VkPhysicalDeviceMemoryProperties* properties, uint32_t memoryTypeBits, uint32_t requiredProperties);
// Allocation and binding; an empty block on any failure, also for a null handle.
VKMemoryBlock AllocateAndBindBuffer(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties,
    VKMemoryAllocator* allocator, uint64_t buffer, uint32_t requiredProperties);
VKMemoryBlock AllocateAndBindImage(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties,
    VKMemoryAllocator* allocator, uint64_t image, uint32_t requiredProperties);

VkMappedMemoryRange MakeMappedRange(const VKMemoryBlock* block, uint64_t offset, uint64_t size);
VkMappedMemoryRange MakeWholeMappedRange(const VKMemoryBlock* block);
void FlushMappedRange(VkDevice device, const VKMemoryBlock* block, uint64_t offset, uint64_t size);
void InvalidateMappedRange(VkDevice device, const VKMemoryBlock* block, uint64_t offset, uint64_t size);
bool AllocationEquals(const VKMemoryBlock& a, const VKMemoryBlock& b);
