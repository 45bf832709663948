// The device's source of buffers: VKBufferManager makes a VkBuffer with memory from its pooled
// allocator (and, for texel-buffer usage, three typed views over it), wrapped in a
// VKBufferResource whose destruction waits for the GPU through the release queue. Engine buffers,
// staging buffers and the upload rings all get their Vulkan buffers here.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class VKBufferResource : public VKResource
{
public:
    enum TexelViewKind
    {
        kTexelViewNone = 0,
        kTexelViewFloat = 1,
        kTexelViewSignedInt = 2,
        kTexelViewUnsignedInt = 3,
    };

    // Takes ownership of the buffer, its memory block and the view array (label GfxDevice, or
    // null).
    VKBufferResource(VKReleaseQueue* queue, VKMemoryAllocator* allocator, VkDevice device, uint64_t buffer,
        const VKMemoryBlock& memory, uint32_t usage, uint64_t size, uint64_t* texelViews);
    // Announces the views and the buffer to the resource listeners, destroys them and returns
    // the memory to its allocator.
    ~VKBufferResource() override;

    const VKMemoryBlock& GetMemoryBlock() const { return m_Memory; }
    uint64_t GetBuffer() const { return m_Buffer; }
    uint32_t GetUsage() const { return m_Usage; }
    uint64_t GetSize() const { return m_Size; }
    uint32_t GetMemoryFlags() const { return m_MemoryFlags; }
    bool IsHostVisible() const { return (m_MemoryFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0; }
    bool IsHostCoherent() const { return (m_MemoryFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0; }
    void* GetMappedPointer() const { return m_Memory.mapped; }
    // The view of the kind; 0 for kind 0, an unknown kind, or a buffer without views.
    uint64_t GetTexelView(int kind) const;

private:
    VKMemoryAllocator* m_Allocator;
    VkDevice m_Device;
    uint64_t m_Buffer;
    VKMemoryBlock m_Memory;
    uint32_t m_Usage;
    uint64_t m_Size;
    uint32_t m_MemoryFlags;
    uint64_t* m_TexelViews;
};

class VKBufferManager
{
public:
    // Sub-allocation: 256-byte minimum ranges out of 256 KiB device blocks, 128 per memory type.
    static constexpr uint32_t kMinAllocation = 256;
    static constexpr uint32_t kBlockSize = 262144;
    static constexpr uint32_t kBlockCount = 128;

    VKBufferManager(VkPhysicalDevice physicalDevice, VkDevice device);
    ~VKBufferManager() = default;
    VKBufferManager(const VKBufferManager&) = delete;
    VKBufferManager& operator=(const VKBufferManager&) = delete;

    // A buffer of the size and usage in the first allowed memory type with the required
    // properties (device-local or host-visible); null when none fits. Any thread.
    VKBufferResource* CreateBufferResource(uint64_t size, uint32_t usage, uint32_t requiredMemoryFlags);

    VkDevice GetDevice() const { return m_Device; }
    VKPooledMemoryAllocator& GetSubAllocator() { return m_SubAllocator; }
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const { return m_MemoryProperties; }

private:
    Mutex m_Mutex;
    VkDevice m_Device;
    VKPooledMemoryAllocator m_SubAllocator;
    VKMemoryAllocator* m_Allocator;
    VkPhysicalDeviceMemoryProperties m_MemoryProperties;
};
