// VKFramebufferCache: the device-wide framebuffers, keyed by render pass, size, layer count and
// the attachment views, made on first request and destroyed when one of their views goes (the
// image destruction erases them) or with the device. All recording devices share it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

// Zeroed before it is filled; views beyond attachmentCount stay 0 and never take part.
struct FramebufferKey
{
    static constexpr uint32_t kMaxAttachments = 17;

    uint32_t attachmentCount;
    uint32_t width;
    uint32_t height;
    uint64_t renderPass;
    uint64_t views[kMaxAttachments];
    uint32_t layers;
};

// attachmentCount, width, height, render pass, the used views in order, then layers.
bool FramebufferKeyLess(const FramebufferKey& a, const FramebufferKey& b);

class VKFramebufferCache
{
public:
    explicit VKFramebufferCache(VkDevice device);
    // Destroys every cached framebuffer.
    ~VKFramebufferCache();
    VKFramebufferCache(const VKFramebufferCache&) = delete;
    VKFramebufferCache& operator=(const VKFramebufferCache&) = delete;

    // The key's framebuffer, made on first request. A failed creation leaves the entry empty
    // (0 is returned) and the next request tries again. Any thread.
    uint64_t GetOrCreateFramebuffer(const FramebufferKey& key);
    // Destroys and forgets every framebuffer built on the view. Any thread.
    void EraseFramebuffersUsingView(uint64_t view);
    size_t GetFramebufferCount();

private:
    struct Entry
    {
        FramebufferKey key;
        uint64_t framebuffer;
    };
    // Kept in key order.
    Mutex m_Mutex;
    dynamic_array<Entry> m_Framebuffers;
    VkDevice m_Device;
};
