// Device memory allocation: the dedicated and the pooled allocator, memory-type choice, binding
// and mapped ranges.
#include "Runtime/GfxDevice/vulkan/VKMemory.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"

#include <new>

// Turns the memory needs of buffers and images into VKMemoryBlock values, either as a device
// allocation of their own or as a range cut from a shared block. Each memory type gets a pool on
// its first request; the pool's buddy allocator picks a position, and the block under it gets
// device memory only then. Requests a pool can't take fall to the dedicated allocator, and
// subAllocation tells Free which way a block came. AllocateAndBind chooses the type, allocates and
// binds, and the range helpers turn block-relative offsets into offsets in the device memory.
struct MemoryTypePool
{
    // Guards the creation of device blocks in EnsureBlock; the buddy allocator is called without
    // it.
    Mutex mutex;
    // Kept because the destructor gets no device argument but must free the blocks.
    VkDevice device;
    // Its positions run across all blocks as one range: position / block size is the index in
    // blocks, the remainder is the offset inside that block.
    BuddyAllocator buddy;
    // A power of two, and also the largest alignment this pool serves.
    uint32_t granularity;
    // Sized once in CreatePool and not resized later, because blockPointers holds the addresses of
    // its elements.
    dynamic_array<VKMemoryBlock> blocks;
    // Null until the block's memory exists; read without the lock once set.
    dynamic_array<std::atomic<const VKMemoryBlock*>> blockPointers;

    MemoryTypePool() : blocks(kMemGfxDevice), blockPointers(kMemGfxDevice) {}
};

// Holds no state, so one instance serves every pool and caller.
static VKDedicatedMemoryAllocator s_DedicatedAllocator;

VKDedicatedMemoryAllocator* GetDedicatedMemoryAllocator()
{
    return &s_DedicatedAllocator;
}

// Makes one device allocation of exactly size bytes. A refused allocation gives an empty block,
// but a failed map does not: the block is then returned with mapped null.
VKMemoryBlock VKDedicatedMemoryAllocator::Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties,
    uint64_t size, uint32_t memoryTypeIndex, uint64_t alignment)
{
    // A new allocation starts at offset 0, which satisfies any alignment.
    (void)alignment;
    VKMemoryBlock block = {};
    // The index is used on memoryTypes below, so it is held to both the reported count and the
    // array's bound.
    if (properties == nullptr || memoryTypeIndex >= properties->memoryTypeCount || memoryTypeIndex >= VK_MAX_MEMORY_TYPES)
        return block;
    VkMemoryAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = size;
    info.memoryTypeIndex = memoryTypeIndex;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vk.vkAllocateMemory(device, &info, nullptr, &memory) != VK_SUCCESS || memory == VK_NULL_HANDLE)
        return VKMemoryBlock{};
    block.memory = HandleToU64(memory);
    block.offset = 0;
    block.size = size;
    block.propertyFlags = properties->memoryTypes[memoryTypeIndex].propertyFlags;
    block.memoryTypeIndex = memoryTypeIndex;
    // Zero marks the block as dedicated, which sends it back here from the pooled allocator's
    // Free.
    block.subAllocation = 0;
    if (block.propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)
    {
        // Mapped whole and kept mapped until Free. Vulkan forbids mapping a memory object that is
        // already mapped, so the ranges of a pool block share this one pointer.
        void* mapped = nullptr;
        if (vk.vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS)
            block.mapped = mapped;
    }
    return block;
}

// Releases the whole memory object, so the block must be one this allocator returned. A pool range
// passed here would take its neighbours' memory with it.
void VKDedicatedMemoryAllocator::Free(VkDevice device, const VKMemoryBlock* block)
{
    if (block == nullptr)
        return;
    const VkDeviceMemory memory = U64ToHandle<VkDeviceMemory>(block->memory);
    if (block->mapped != nullptr)
        vk.vkUnmapMemory(device, memory);
    if (!block->IsEmpty())
        vk.vkFreeMemory(device, memory, nullptr);
}

// Takes no device memory yet. With 256, 262144 and 128, each pool spans 32 MiB in blocks of 256
// KiB.
VKPooledMemoryAllocator::VKPooledMemoryAllocator(uint32_t minAllocation, uint32_t blockSize, uint32_t blockCount)
    : m_MinAllocation(minAllocation), m_BlockSize(blockSize), m_BlockCount(blockCount)
{
    for (std::atomic<MemoryTypePool*>& pool : m_Pools)
        pool.store(nullptr, std::memory_order_relaxed);
}

// Frees the pools' blocks even if ranges in them are still handed out, so their users must be
// done. Dedicated fallbacks are not tracked here and must be freed by their holders.
VKPooledMemoryAllocator::~VKPooledMemoryAllocator()
{
    for (std::atomic<MemoryTypePool*>& slot : m_Pools)
    {
        MemoryTypePool* pool = slot.load(std::memory_order_acquire);
        if (pool == nullptr)
            continue;
        // Entries that never got memory are all zero, and Free passes over them.
        for (const VKMemoryBlock& block : pool->blocks)
            GetDedicatedMemoryAllocator()->Free(pool->device, &block);
        // The pool was built with placement new, so its destructor is called by hand before the
        // memory goes back.
        pool->~MemoryTypePool();
        KAVRI_FREE(kMemGfxDevice, pool);
        slot.store(nullptr, std::memory_order_relaxed);
    }
}

MemoryTypePool* VKPooledMemoryAllocator::GetPool(uint32_t memoryTypeIndex) const
{
    return memoryTypeIndex < kMemoryTypeCount ? m_Pools[memoryTypeIndex].load(std::memory_order_acquire) : nullptr;
}

uint32_t VKPooledMemoryAllocator::GetAllocatedBlockCount(uint32_t memoryTypeIndex) const
{
    MemoryTypePool* pool = GetPool(memoryTypeIndex);
    if (pool == nullptr)
        return 0;
    uint32_t count = 0;
    for (const std::atomic<const VKMemoryBlock*>& pointer : pool->blockPointers)
        count += pointer.load(std::memory_order_acquire) != nullptr;
    return count;
}

// 0 means that the type has no pool yet.
uint32_t VKPooledMemoryAllocator::GetGranularity(uint32_t memoryTypeIndex) const
{
    MemoryTypePool* pool = GetPool(memoryTypeIndex);
    return pool != nullptr ? pool->granularity : 0;
}

// Finds or creates a block by double-checked locking: only a missing block costs the mutex. On
// failure nothing is stored, so a later request tries again.
const VKMemoryBlock* VKPooledMemoryAllocator::EnsureBlock(MemoryTypePool& pool,
    const VkPhysicalDeviceMemoryProperties* properties, uint32_t memoryTypeIndex, uint32_t blockIndex)
{
    const VKMemoryBlock* existing = pool.blockPointers[blockIndex].load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    Mutex::AutoLock lock(pool.mutex);
    // Another thread may have made the block during the wait for the mutex; without this second
    // look it would be allocated twice.
    existing = pool.blockPointers[blockIndex].load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    VKMemoryBlock block = GetDedicatedMemoryAllocator()->Allocate(pool.device, properties, m_BlockSize, memoryTypeIndex, 0);
    if (block.IsEmpty())
        return nullptr;
    pool.blocks[blockIndex] = block;
    // Published with release after the block is filled, so a thread that sees the pointer also
    // sees the fields behind it.
    pool.blockPointers[blockIndex].store(&pool.blocks[blockIndex], std::memory_order_release);
    return &pool.blocks[blockIndex];
}

// The first request's alignment fixes the granularity for the pool's life. With a minimum of 256,
// a first alignment of 1024 gives 1024, while a first alignment of 64 keeps 256 and later requests
// for 1024 go to dedicated memory.
MemoryTypePool* VKPooledMemoryAllocator::CreatePool(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties,
    uint32_t memoryTypeIndex, uint64_t alignment)
{
    Mutex::AutoLock lock(m_Mutex);
    // Two threads can both find no pool and come here; the second takes the first one's.
    MemoryTypePool* pool = m_Pools[memoryTypeIndex].load(std::memory_order_acquire);
    if (pool != nullptr)
        return pool;
    (void)properties;
    pool = new (KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(MemoryTypePool), 16)) MemoryTypePool();
    pool->device = device;
    uint64_t granularity = m_MinAllocation;
    if (alignment > granularity && alignment <= m_BlockSize)
        granularity = alignment;
    // Rounds up to a power of two: 300 becomes 512.
    pool->granularity = 1;
    while (pool->granularity < granularity)
        pool->granularity <<= 1;
    pool->buddy.Initialize(kMemGfxDevice, pool->granularity, m_BlockSize, m_BlockCount);
    pool->blocks.resize_initialized(m_BlockCount, VKMemoryBlock{});
    // The storage is raw, so each atomic is constructed in place.
    pool->blockPointers.resize_uninitialized(m_BlockCount);
    for (std::atomic<const VKMemoryBlock*>& pointer : pool->blockPointers)
        new (&pointer) std::atomic<const VKMemoryBlock*>(nullptr);
    // Blocks get their memory when the buddy allocator first hands out a range in them (it need
    // not start with block 0), so a pool never holds a block nothing uses.
    m_Pools[memoryTypeIndex].store(pool, std::memory_order_release);
    return pool;
}

// Serves from the pool if it can. Callers can't count on a range: the result is dedicated when
// alignment or size is too large, no range is free, or the block's memory is refused.
VKMemoryBlock VKPooledMemoryAllocator::Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties,
    uint64_t size, uint32_t memoryTypeIndex, uint64_t alignment)
{
    if (memoryTypeIndex >= kMemoryTypeCount)
        return VKMemoryBlock{};
    MemoryTypePool* pool = m_Pools[memoryTypeIndex].load(std::memory_order_acquire);
    if (pool == nullptr)
        pool = CreatePool(device, properties, memoryTypeIndex, alignment);

    uint32_t handle = 0;
    // The size test also keeps the cast lossless, as m_BlockSize has 32 bits.
    if (alignment <= pool->granularity && size <= m_BlockSize)
        handle = pool->buddy.Allocate(static_cast<uint32_t>(size));
    if (handle == 0)
        return GetDedicatedMemoryAllocator()->Allocate(device, properties, size, memoryTypeIndex, alignment);

    // With blocks of 262144 bytes, position 263168 is offset 1024 in block 1.
    const uint32_t position = BuddyAllocator::HandleOffset(handle);
    const uint32_t blockIndex = position / m_BlockSize;
    const uint32_t offsetInBlock = position % m_BlockSize;
    const VKMemoryBlock* block =
        blockIndex < m_BlockCount ? EnsureBlock(*pool, properties, memoryTypeIndex, blockIndex) : nullptr;
    if (block == nullptr)
    {
        // Given back before the fallback, or the range would stay taken with no holder to free it.
        pool->buddy.Free(handle);
        return GetDedicatedMemoryAllocator()->Allocate(device, properties, size, memoryTypeIndex, alignment);
    }
    VKMemoryBlock result = {};
    result.memory = block->memory;
    result.offset = offsetInBlock;
    // The range's rounded size, not the request: 100 bytes at granularity 256 report 256.
    result.size = pool->buddy.BlockSize(handle);
    result.mapped = block->mapped != nullptr ? static_cast<uint8_t*>(block->mapped) + offsetInBlock : nullptr;
    result.propertyFlags = block->propertyFlags;
    result.memoryTypeIndex = memoryTypeIndex;
    result.subAllocation = handle;
    return result;
}

// Needs memoryTypeIndex and subAllocation as Allocate set them. A pool range returns only to the
// buddy allocator; its device block lives on until the destructor.
void VKPooledMemoryAllocator::Free(VkDevice device, const VKMemoryBlock* block)
{
    if (block == nullptr)
        return;
    if (block->subAllocation == 0)
    {
        GetDedicatedMemoryAllocator()->Free(device, block);
        return;
    }
    MemoryTypePool* pool = GetPool(block->memoryTypeIndex);
    if (pool != nullptr)
        pool->buddy.Free(block->subAllocation);
}

// Types with more properties than required also match, and a requirement of 0 accepts the first
// type allowed by the bits.
int32_t FindMemoryType(const VkPhysicalDeviceMemoryProperties* properties, uint32_t memoryTypeBits, uint32_t requiredProperties)
{
    if (properties == nullptr)
        return -1;
    // The mask has 32 bits, and a shift by 32 or more would be undefined.
    const uint32_t count = properties->memoryTypeCount < 32 ? properties->memoryTypeCount : 32;
    for (uint32_t i = 0; i < count; ++i)
        if ((memoryTypeBits & (1u << i)) != 0 &&
            (properties->memoryTypes[i].propertyFlags & requiredProperties) == requiredProperties)
            return static_cast<int32_t>(i);
    return -1;
}

namespace
{
// Buffers and images differ only in how their requirements are asked for and memory is bound.
template<class Handle, class GetRequirements, class Bind>
VKMemoryBlock AllocateAndBind(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties,
    VKMemoryAllocator* allocator, uint64_t object, uint32_t requiredProperties, GetRequirements getRequirements, Bind bind)
{
    if (object == 0 || allocator == nullptr)
        return VKMemoryBlock{};
    const Handle handle = U64ToHandle<Handle>(object);
    VkMemoryRequirements requirements = {};
    getRequirements(device, handle, &requirements);
    const int32_t type = FindMemoryType(properties, requirements.memoryTypeBits, requiredProperties);
    if (type < 0)
        return VKMemoryBlock{};
    VKMemoryBlock block = allocator->Allocate(device, properties, requirements.size, static_cast<uint32_t>(type), requirements.alignment);
    if (block.IsEmpty())
        return block;
    // Other objects may share this memory, so the bind needs the range's offset; for a dedicated
    // block it is 0.
    bind(device, handle, U64ToHandle<VkDeviceMemory>(block.memory), block.offset);
    return block;
}
}

VKMemoryBlock AllocateAndBindBuffer(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties,
    VKMemoryAllocator* allocator, uint64_t buffer, uint32_t requiredProperties)
{
    return AllocateAndBind<VkBuffer>(device, properties, allocator, buffer, requiredProperties,
        vk.vkGetBufferMemoryRequirements, vk.vkBindBufferMemory);
}

VKMemoryBlock AllocateAndBindImage(VkDevice device, const VkPhysicalDeviceMemoryProperties* properties,
    VKMemoryAllocator* allocator, uint64_t image, uint32_t requiredProperties)
{
    return AllocateAndBind<VkImage>(device, properties, allocator, image, requiredProperties,
        vk.vkGetImageMemoryRequirements, vk.vkBindImageMemory);
}

// Vulkan counts from the start of the memory object, so the block's own offset is added. For a
// block of 256 bytes at 512, offset 64 with VK_WHOLE_SIZE gives offset 576 and size 192.
VkMappedMemoryRange MakeMappedRange(const VKMemoryBlock* block, uint64_t offset, uint64_t size)
{
    VkMappedMemoryRange range = {};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = U64ToHandle<VkDeviceMemory>(block->memory);
    range.offset = block->offset + offset;
    // Passed on unchanged, VK_WHOLE_SIZE would reach past this block over its neighbours. offset
    // must not exceed the block's size, or the subtraction wraps.
    range.size = size == VK_WHOLE_SIZE ? block->size - offset : size;
    return range;
}

VkMappedMemoryRange MakeWholeMappedRange(const VKMemoryBlock* block)
{
    return MakeMappedRange(block, 0, VK_WHOLE_SIZE);
}

// Makes host writes available to the device; needed for mapped memory that is not host-coherent.
void FlushMappedRange(VkDevice device, const VKMemoryBlock* block, uint64_t offset, uint64_t size)
{
    const VkMappedMemoryRange range = MakeMappedRange(block, offset, size);
    vk.vkFlushMappedMemoryRanges(device, 1, &range);
}

// The opposite direction: makes device writes visible to later host reads.
void InvalidateMappedRange(VkDevice device, const VKMemoryBlock* block, uint64_t offset, uint64_t size)
{
    const VkMappedMemoryRange range = MakeMappedRange(block, offset, size);
    vk.vkInvalidateMappedMemoryRanges(device, 1, &range);
}

// Compares the place only, so blocks that differ just in size are equal. Pool ranges share memory,
// hence the offset.
bool AllocationEquals(const VKMemoryBlock& a, const VKMemoryBlock& b)
{
    return a.memory == b.memory && a.offset == b.offset;
}
