// Buffer resources and the device's buffer manager.
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"

#include "Runtime/GfxDevice/vulkan/VKResourceListeners.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Either of these bits makes CreateBufferResource build the typed views.
constexpr uint32_t kTexelBufferUsage = VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
// A buffer with one of these usages can sit in a shader descriptor, so its destruction is
// announced a second time, as a shader buffer.
constexpr uint32_t kShaderVisibleUsage = kTexelBufferUsage | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
constexpr int kTexelViewCount = 3;
// The order is tied to TexelViewKind: entry i is the view of kind i + 1. Reordering one without
// the other would return views of the wrong type.
const VkFormat kTexelViewFormats[kTexelViewCount] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32_SINT, VK_FORMAT_R32_UINT};
}

VKBufferResource::VKBufferResource(VKReleaseQueue* queue, VKMemoryAllocator* allocator, VkDevice device, uint64_t buffer,
    const VKMemoryBlock& memory, uint32_t usage, uint64_t size, uint64_t* texelViews)
    : VKResource(queue), m_Allocator(allocator), m_Device(device), m_Buffer(buffer), m_Memory(memory), m_Usage(usage),
      m_Size(size), m_MemoryFlags(memory.propertyFlags), m_TexelViews(texelViews)
{
}

// Listeners hear of a handle while it is still valid. Views go before the buffer they look into,
// and the memory is freed last, when no buffer is bound to it any more.
VKBufferResource::~VKBufferResource()
{
    VKResourceListeners& listeners = GetResourceListeners();
    if (m_TexelViews != nullptr)
    {
        for (int i = 0; i < kTexelViewCount; ++i)
        {
            // A view that could not be created was stored as 0.
            if (m_TexelViews[i] == 0)
                continue;
            listeners.NotifyBufferViewDestroyed(m_TexelViews[i]);
            vk.vkDestroyBufferView(m_Device, U64ToHandle<VkBufferView>(m_TexelViews[i]), nullptr);
        }
        KAVRI_FREE(kMemGfxDevice, m_TexelViews);
    }
    if (m_Buffer != 0)
    {
        listeners.NotifyBufferDestroyed(m_Buffer);
        if ((m_Usage & kShaderVisibleUsage) != 0)
            listeners.NotifyShaderBufferDestroyed(m_Buffer);
        vk.vkDestroyBuffer(m_Device, U64ToHandle<VkBuffer>(m_Buffer), nullptr);
    }
    if (m_Allocator != nullptr && !m_Memory.IsEmpty())
        m_Allocator->Free(m_Device, &m_Memory);
}

uint64_t VKBufferResource::GetTexelView(int kind) const
{
    // The range check comes before the index: kinds 1 to 3 map to entries 0 to 2, so kind 0 would
    // otherwise read entry -1.
    if (m_TexelViews == nullptr || kind < kTexelViewFloat || kind > kTexelViewUnsignedInt)
        return 0;
    return m_TexelViews[kind - 1];
}

VKBufferManager::VKBufferManager(VkPhysicalDevice physicalDevice, VkDevice device)
    : m_Device(device), m_SubAllocator(kMinAllocation, kBlockSize, kBlockCount), m_Allocator(&m_SubAllocator),
      m_MemoryProperties()
{
    vk.vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_MemoryProperties);
}

// The lock is held for the whole creation, so threads take turns at the shared sub-allocator.
VKBufferResource* VKBufferManager::CreateBufferResource(uint64_t size, uint32_t usage, uint32_t requiredMemoryFlags)
{
    Mutex::AutoLock lock(m_Mutex);
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    // A failed creation leaves the handle null, and no memory is then bound to it.
    vk.vkCreateBuffer(m_Device, &info, nullptr, &buffer);
    const uint64_t handle = HandleToU64(buffer);
    const VKMemoryBlock memory = AllocateAndBindBuffer(m_Device, &m_MemoryProperties, m_Allocator, handle, requiredMemoryFlags);
    // An empty block stands for both failures: no buffer was created, or no memory suited it. Just
    // the second leaves a handle to destroy.
    if (memory.IsEmpty())
    {
        if (handle != 0)
            vk.vkDestroyBuffer(m_Device, buffer, nullptr);
        return nullptr;
    }
    uint64_t* views = nullptr;
    if ((usage & kTexelBufferUsage) != 0)
    {
        // The resource takes over this array and frees it under the same label.
        views = static_cast<uint64_t*>(KAVRI_MALLOC(kMemGfxDevice, sizeof(uint64_t) * kTexelViewCount));
        for (int i = 0; i < kTexelViewCount; ++i)
        {
            VkBufferViewCreateInfo viewInfo = {};
            viewInfo.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
            viewInfo.buffer = buffer;
            viewInfo.format = kTexelViewFormats[i];
            viewInfo.offset = 0;
            // Each view spans the whole buffer as 4-byte texels, so 4000 bytes give 1000 texels.
            viewInfo.range = VK_WHOLE_SIZE;
            VkBufferView view = VK_NULL_HANDLE;
            vk.vkCreateBufferView(m_Device, &viewInfo, nullptr, &view);
            views[i] = HandleToU64(view);
        }
    }
    // The release queue current at this moment is the one the resource keeps, so it has to be set
    // before buffers are made.
    return KAVRI_NEW(VKBufferResource, kMemGfxDevice)(GetCurrentReleaseQueue(), m_Allocator, m_Device, handle, memory, usage, size, views);
}
