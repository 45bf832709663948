// The framebuffer cache: a key-ordered array of entries under one mutex.
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Containers/EngineString.h"

#include <algorithm>
#include <cstring>

// Turns a render-target set-up into a Vulkan framebuffer and hands its images back afterwards.
// BuildFramebufferKey asks the surfaces for their attachments and fills a key and a record in
// step; the cache finds the key by binary search, using the order defined here, and creates the
// framebuffer if needed. The record keeps the attachments until ReleaseFramebufferRecord returns
// their images to the tracked layouts, while the framebuffer itself stays with the cache. Handle 0
// means not created. Each value that goes into VkFramebufferCreateInfo must take part in the
// order, or different set-ups would share a framebuffer.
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
    // The count is capped at the array size so that the loop cannot read past views.
    const uint32_t count = a.attachmentCount < FramebufferKey::kMaxAttachments ? a.attachmentCount : FramebufferKey::kMaxAttachments;
    for (uint32_t i = 0; i < count; ++i)
        if (a.views[i] != b.views[i])
            return a.views[i] < b.views[i];
    return a.layers < b.layers;
}

static bool KeysEqual(const FramebufferKey& a, const FramebufferKey& b)
{
    // Equality comes from the sort order itself, so search and match cannot disagree, and neither
    // padding nor unused views count.
    return !FramebufferKeyLess(a, b) && !FramebufferKeyLess(b, a);
}

VKFramebufferCache::VKFramebufferCache(VkDevice device) : m_Framebuffers(kMemGfxDevice), m_Device(device)
{
}

VKFramebufferCache::~VKFramebufferCache()
{
    // Entries whose creation failed hold 0 and have nothing to destroy.
    for (const Entry& entry : m_Framebuffers)
        if (entry.framebuffer != 0)
            vk.vkDestroyFramebuffer(m_Device, U64ToHandle<VkFramebuffer>(entry.framebuffer), nullptr);
}

uint64_t VKFramebufferCache::GetOrCreateFramebuffer(const FramebufferKey& key)
{
    // Held through creation as well, so two threads asking for the same key cannot both create a
    // framebuffer.
    Mutex::AutoLock lock(m_Mutex);
    size_t low = 0;
    size_t high = m_Framebuffers.size();
    // Finds the first entry not less than the key. With three entries and a match at index 1:
    // middle 1 sets high to 1, middle 0 sets low to 1, and the loop ends with low at 1.
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (FramebufferKeyLess(m_Framebuffers[middle].key, key))
            low = middle + 1;
        else
            high = middle;
    }
    // The end test comes first because low may be one past the last entry.
    if (low == m_Framebuffers.size() || !KeysEqual(m_Framebuffers[low].key, key))
    {
        Entry entry;
        std::memset(&entry, 0, sizeof(entry));
        entry.key = key;
        // Inserting at low keeps the array sorted, which the next search relies on.
        m_Framebuffers.insert(m_Framebuffers.begin() + low, entry);
    }
    // Taken only after the insert, which may move the storage.
    Entry& entry = m_Framebuffers[low];
    // True for a new entry and for one whose earlier creation failed.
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
    // Compacts in place: kept never passes i, so no unread entry is overwritten and the key order
    // survives. With A, B, C and the view in B, A stays at 0, B is destroyed, C moves to 1 and the
    // size becomes 2.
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
    // The count includes entries whose creation failed.
    Mutex::AutoLock lock(m_Mutex);
    return m_Framebuffers.size();
}

AttachmentView EmptyAttachmentView()
{
    AttachmentView view = {};
    view.layout = VK_IMAGE_LAYOUT_GENERAL;
    view.face = view.slice = view.mip = -1;
    return view;
}

// Fragment shading, plus the stages that make the accesses of the layout the image returns to: a
// depth texture goes back to its attachment layout, whose accesses no shader stage makes.
static VkPipelineStageFlags EndUseDestinationStages(VkImageLayout layout)
{
    VkPipelineStageFlags stages = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    switch (layout)
    {
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL: stages |= VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT; break;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
            stages |= VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
            break;
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: stages |= VK_PIPELINE_STAGE_TRANSFER_BIT; break;
        case VK_IMAGE_LAYOUT_GENERAL: stages |= VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT; break;
        default: break;
    }
    return stages;
}

void EndAttachmentUse(VKCommandRecorder* recorder, AttachmentView& view)
{
    // Only an attachment taken from an image is transitioned; one with a view of its own is just
    // emptied.
    if (view.view == 0 && view.image != nullptr)
        view.image->TransitionSubresource(recorder, view.accessMask, view.layout, view.image->layout,
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
            EndUseDestinationStages(view.image->layout), view.face, view.slice, view.mip);
    // Emptying the record makes a second call do nothing.
    view = EmptyAttachmentView();
}

// The view an attachment record names: its own, else its image's for the face, slice and mip.
static uint64_t ViewOf(const AttachmentView& attachment)
{
    if (attachment.view != 0)
        return attachment.view;
    return attachment.image != nullptr ? attachment.image->GetView(kVKImageViewAttachment, attachment.face, attachment.slice, attachment.mip) : 0;
}

static void AppendAttachment(const AttachmentView& attachment, const char* missing, FramebufferKey& key, FramebufferRecord& record)
{
    const uint64_t view = ViewOf(attachment);
    if (view == 0)
    {
        LogOnce(EngineString(missing), kLogModeScriptingError, 0);
        return;
    }
    // Attachments beyond the array's capacity are dropped without a message.
    if (key.attachmentCount >= FramebufferKey::kMaxAttachments)
        return;
    // Key and record use the same index, so record.attachments[i] is the source of views[i].
    key.views[key.attachmentCount] = view;
    record.attachments[key.attachmentCount] = attachment;
    ++key.attachmentCount;
}

void BuildFramebufferKey(VKCommandRecorder* recorder, const RenderPassSetup& setup, VKAttachmentSurface* const* surfaces,
    uint64_t renderPass, int32_t viewIndex, FramebufferKey& key, FramebufferRecord& record)
{
    std::memset(&key, 0, sizeof(key));
    record.framebuffer = 0;
    record.width = record.height = 0;
    record.attachmentCount = 0;
    key.renderPass = renderPass;
    const size_t count = setup.attachments.size();
    if (count == 0)
        return;
    const RenderTargetPlacement first = setup.attachments[0].placement;
    // A negative mip level counts as level 0.
    const int32_t firstMip = first.MipLevel() > 0 ? first.MipLevel() : 0;
    const VKImage* firstImage = surfaces[0] != nullptr ? surfaces[0]->GetImage(viewIndex) : nullptr;
    if (firstImage != nullptr)
    {
        // The size comes from the first attachment alone: 1024 x 512 at mip 2 gives 256 x 128.
        key.width = firstImage->width >> firstMip;
        key.height = firstImage->height >> firstMip;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const RenderTargetPlacement placement = setup.attachments[i].placement;
        const AttachmentView attachment = surfaces[i] != nullptr
            ? surfaces[i]->GetAttachmentView(recorder, placement.CubemapFace(), placement.DepthSlice(), viewIndex, placement.MipLevel())
            : EmptyAttachmentView();
        AppendAttachment(attachment, "Missing Vulkan framebuffer attachment image?", key, record);
    }
    // Resolve targets follow all main attachments, for the store actions that include a resolve
    // (colour only, as in the render pass).
    for (size_t i = 0; i < count; ++i)
    {
        const RenderPassAttachment& entry = setup.attachments[i];
        // Two colour attachments and a depth one, with only the first colour resolved, give views
        // 0 to 2 for the main attachments and view 3 for the resolve target.
        if (surfaces[i] == nullptr || !surfaces[i]->NeedsResolve() || (entry.storeAction != 1 && entry.storeAction != 2) ||
            int32_t(i) == setup.depthAttachmentIndex)
            continue;
        const AttachmentView attachment = surfaces[i]->GetResolveAttachmentView(recorder, entry.placement.CubemapFace(),
            entry.placement.DepthSlice(), viewIndex, entry.placement.MipLevel());
        AppendAttachment(attachment, "Missing Vulkan framebuffer attachment resolve image?", key, record);
    }
    // All 20 slice bits set binds every layer.
    if (first.DepthSlice() == -1 && firstImage != nullptr)
    {
        // A volume's level has depth >> mip slices.
        const uint32_t layers = firstImage->AttachmentLayerCount();
        // A volume with 16 layers gives 4 at mip 2, and at mip 5 the shift gives 0, which is
        // raised to 1. The cap of 31 keeps the shift below the width of the type, where it would
        // be undefined.
        key.layers = firstImage->dimension == kVKImageDimension3D ? std::max(1u, layers >> std::min(uint32_t(firstMip), 31u)) : layers;
    }
    else
        key.layers = 1;
    record.width = key.width;
    record.height = key.height;
    record.attachmentCount = key.attachmentCount;
}

FramebufferRecord GetOrCreateFramebuffer(VKFramebufferCache* cache, VKCommandRecorder* recorder, const RenderPassSetup& setup,
    VKAttachmentSurface* const* surfaces, uint64_t renderPass, int32_t viewIndex)
{
    FramebufferKey key;
    FramebufferRecord record;
    BuildFramebufferKey(recorder, setup, surfaces, renderPass, viewIndex, key, record);
    // If creation fails this is 0, but the attachments are still recorded, so releasing the record
    // still returns their images.
    record.framebuffer = cache->GetOrCreateFramebuffer(key);
    return record;
}

void ReleaseFramebufferRecord(VKCommandRecorder* recorder, FramebufferRecord& record)
{
    // The framebuffer is not destroyed here, since the cache owns it and may hand it out again.
    for (uint32_t i = 0; i < record.attachmentCount; ++i)
        EndAttachmentUse(recorder, record.attachments[i]);
    record.framebuffer = 0;
    record.width = record.height = 0;
    record.attachmentCount = 0;
}

uint8_t HasFlaggedAttachment(const FramebufferRecord& record)
{
    // Returns the flag's own value, not just 1: flags 0, 4, 2 give 4.
    for (uint32_t i = 0; i < record.attachmentCount; ++i)
        if (record.attachments[i].flag != 0)
            return record.attachments[i].flag;
    return 0;
}
