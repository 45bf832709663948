// VKFramebufferCache: the device-wide framebuffers, keyed by render pass, size, layer count and
// the attachment views, made on first request and destroyed when one of their views goes (the
// image destruction erases them) or with the device. All recording devices share it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class VKCommandRecorder;
class VKImage;
struct RenderPassSetup;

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

// One attachment as a surface hands it to a framebuffer: a view given directly, or (view 0) the
// image with the face, slice and mip whose view is asked for. Empty: no view or image, layout
// GENERAL, face, slice and mip -1.
struct AttachmentView
{
    uint64_t view;
    VkImageLayout layout;
    VkAccessFlags accessMask;
    VKImage* image;
    int32_t face;
    int32_t slice;
    int32_t mip;
    uint8_t flag;
};
AttachmentView EmptyAttachmentView();
// Ends a render pass's use of the attachment: a view taken from an image goes back to the
// image's tracked layout (untracked subresource transition); the view is then empty.
void EndAttachmentUse(VKCommandRecorder* recorder, AttachmentView& view);

// What a framebuffer needs of each attachment's render surface; the Vulkan render surface
// provides it.
class VKAttachmentSurface
{
public:
    virtual ~VKAttachmentSurface() {}
    virtual AttachmentView GetAttachmentView(VKCommandRecorder* recorder, int32_t face, int32_t slice, int32_t viewIndex, int32_t mip) = 0;
    virtual AttachmentView GetResolveAttachmentView(VKCommandRecorder* recorder, int32_t face, int32_t slice, int32_t viewIndex,
        int32_t mip) = 0;
    // Multisampled and resolved through a resolve attachment.
    virtual bool NeedsResolve() const = 0;
    virtual VKImage* GetImage(int32_t viewIndex) const = 0;
    // What the render pass of the surface depends on.
    virtual VkFormat GetVkFormat() const = 0;
    virtual uint32_t GetSampleCount() const = 0;
};

// What beginning a render pass keeps of its framebuffer.
struct FramebufferRecord
{
    uint64_t framebuffer;
    uint32_t width;
    uint32_t height;
    AttachmentView attachments[FramebufferKey::kMaxAttachments];
    uint32_t attachmentCount;
};

// The key of a render-target set-up (surfaces: one per set-up attachment, in order) and the
// attachment records behind its views. An attachment whose surface gives no view is reported
// once and left out. Without the cache's lock.
void BuildFramebufferKey(VKCommandRecorder* recorder, const RenderPassSetup& setup, VKAttachmentSurface* const* surfaces,
    uint64_t renderPass, int32_t viewIndex, FramebufferKey& key, FramebufferRecord& record);
class VKFramebufferCache;
FramebufferRecord GetOrCreateFramebuffer(VKFramebufferCache* cache, VKCommandRecorder* recorder, const RenderPassSetup& setup,
    VKAttachmentSurface* const* surfaces, uint64_t renderPass, int32_t viewIndex);
// Every attachment goes back to its image's layout; the record is left empty.
void ReleaseFramebufferRecord(VKCommandRecorder* recorder, FramebufferRecord& record);
// The first non-zero attachment flag, or 0.
uint8_t HasFlaggedAttachment(const FramebufferRecord& record);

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
