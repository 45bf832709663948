// The framebuffer cache: a key-ordered array of entries under one mutex.
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"

#include <cstring>

bool FramebufferKeyLess(const FramebufferKey& a, const FramebufferKey& b)
{
    if (a.attachmentCount != b.attachmentCount)
        return a.attachmentCount < b.attachmentCount;
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    if (a.renderPass != b.renderPass)
        return a.renderPass < b.renderPass;
    const uint32_t count = a.attachmentCount < FramebufferKey::kMaxAttachments ? a.attachmentCount : FramebufferKey::kMaxAttachments;
    for (uint32_t i = 0; i < count; ++i)
        if (a.views[i] != b.views[i])
            return a.views[i] < b.views[i];
    return a.layers < b.layers;
}

static bool KeysEqual(const FramebufferKey& a, const FramebufferKey& b)
{
    return !FramebufferKeyLess(a, b) && !FramebufferKeyLess(b, a);
}

VKFramebufferCache::VKFramebufferCache(VkDevice device) : m_Framebuffers(kMemGfxDevice), m_Device(device)
{
}

VKFramebufferCache::~VKFramebufferCache()
{
    for (const Entry& entry : m_Framebuffers)
        if (entry.framebuffer != 0)
            vk.vkDestroyFramebuffer(m_Device, U64ToHandle<VkFramebuffer>(entry.framebuffer), nullptr);
}

uint64_t VKFramebufferCache::GetOrCreateFramebuffer(const FramebufferKey& key)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t low = 0;
    size_t high = m_Framebuffers.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (FramebufferKeyLess(m_Framebuffers[middle].key, key))
            low = middle + 1;
        else
            high = middle;
    }
    if (low == m_Framebuffers.size() || !KeysEqual(m_Framebuffers[low].key, key))
    {
        Entry entry;
        std::memset(&entry, 0, sizeof(entry));
        entry.key = key;
        m_Framebuffers.insert(m_Framebuffers.begin() + low, entry);
    }
    Entry& entry = m_Framebuffers[low];
    if (entry.framebuffer == 0)
    {
        const uint32_t count = key.attachmentCount < FramebufferKey::kMaxAttachments ? key.attachmentCount : FramebufferKey::kMaxAttachments;
        VkImageView views[FramebufferKey::kMaxAttachments];
        for (uint32_t i = 0; i < count; ++i)
            views[i] = U64ToHandle<VkImageView>(key.views[i]);
        VkFramebufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = U64ToHandle<VkRenderPass>(key.renderPass);
        info.attachmentCount = count;
        info.pAttachments = views;
        info.width = key.width;
        info.height = key.height;
        info.layers = key.layers;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        if (vk.vkCreateFramebuffer(m_Device, &info, nullptr, &framebuffer) == VK_SUCCESS)
            entry.framebuffer = HandleToU64(framebuffer);
    }
    return entry.framebuffer;
}

void VKFramebufferCache::EraseFramebuffersUsingView(uint64_t view)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t kept = 0;
    for (size_t i = 0; i < m_Framebuffers.size(); ++i)
    {
        const Entry& entry = m_Framebuffers[i];
        bool uses = false;
        for (uint32_t a = 0; a < entry.key.attachmentCount && a < FramebufferKey::kMaxAttachments; ++a)
            uses = uses || entry.key.views[a] == view;
        if (uses)
        {
            if (entry.framebuffer != 0)
                vk.vkDestroyFramebuffer(m_Device, U64ToHandle<VkFramebuffer>(entry.framebuffer), nullptr);
            continue;
        }
        m_Framebuffers[kept++] = entry;
    }
    m_Framebuffers.resize_uninitialized(kept);
}

size_t VKFramebufferCache::GetFramebufferCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Framebuffers.size();
}
