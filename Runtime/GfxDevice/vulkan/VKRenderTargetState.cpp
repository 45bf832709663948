// The render-target state of one recording device: pending description, clears turned into load
// actions, pass begin over the compatible pass's framebuffer, subpasses, attachment clears, end.
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"

#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"

#include <algorithm>
#include <cstring>

namespace
{
// Bits of m_ClearFlags, which may be set together: BindBackBuffer adds the first without dropping
// a waiting clear, and BeginRenderPass then lets that clear override the load action of the
// attachments it covers.
constexpr uint32_t kLoadActionsChosen = 1;
constexpr uint32_t kClearWaiting = 2;
// The next two bits are tested in an attachment's samples byte, the two after them in its
// operations byte, so the depth-format bit and the don't-care bit share the value 0x10 without
// clashing.
constexpr uint8_t kResolvedSurfaceBit = 0x08;
constexpr uint8_t kDepthFormatBit = 0x10;
constexpr uint8_t kStoreDontCareBit = 0x10;
constexpr uint8_t kResolveAttachmentBit = 0x20;
// Surface flags: mipmapped, and mips regenerated after rendering.
constexpr uint32_t kSurfaceMipmapped = 0x2;
constexpr uint32_t kSurfaceRegenerateMips = 0x80;

// The operations byte holds the load op in bits 0-1, the stencil load op in bits 2-3, then the
// store and resolve bits.
uint8_t LoadOf(const RenderPassKey::Attachment& attachment)
{
    return attachment.operations & 0x3;
}
uint8_t StencilLoadOf(const RenderPassKey::Attachment& attachment)
{
    return (attachment.operations >> 2) & 0x3;
}
// Replaces both load ops and keeps the upper four bits, so store and resolve choices survive. With
// operations 0x15, load 0 and stencil load 1 the result is 0x10 | 0 | 0x4 = 0x14.
void SetLoads(RenderPassKey::Attachment& attachment, uint8_t load, uint8_t stencilLoad)
{
    attachment.operations = uint8_t((attachment.operations & ~0xF) | load | (stencilLoad << 2));
}
}

RenderTargetState::RenderTargetState(VKFramebufferCache* framebufferCache, RenderPassCache* renderPassCache,
    const VKViewportState* drawState, bool useSecondaryBuffers)
    : m_Pending(false), m_InsidePass(false), m_DrawState(drawState), m_RenderPass(VK_NULL_HANDLE), m_Subpass(0), m_PassOpen(false),
      m_MipImages(kMemGfxDevice), m_ClearFlags(0), m_Clear(), m_ConsumedClear(), m_Surfaces(kMemDynamicArray),
      m_FramebufferCache(framebufferCache), m_RenderPassCache(renderPassCache), m_BackBufferIndex(-1),
      m_UseSecondaryBuffers(useSecondaryBuffers)
{
    // Zeroed records mean no subpasses, no attachments and an empty area until the first pass
    // begins, so code that bounds its loops by these counts does nothing.
    std::memset(&m_Framebuffer, 0, sizeof(m_Framebuffer));
    std::memset(&m_Key, 0, sizeof(m_Key));
}

// Compares structure and identity only: subpass lists, depth index, and each attachment's surface,
// placement and device surface pointer. Load actions and clear colours are not compared. The sizes
// are checked first so that the indexed loops stay in range.
bool RenderTargetState::SameDescription(const RenderPassSetup& description, VKAttachmentSurface* const* surfaces) const
{
    if (description.subPasses.size() != m_Description.subPasses.size() ||
        description.attachments.size() != m_Description.attachments.size() ||
        description.depthAttachmentIndex != m_Description.depthAttachmentIndex)
        return false;
    for (size_t s = 0; s < description.subPasses.size(); ++s)
    {
        const SubPassDescription& a = description.subPasses[s];
        const SubPassDescription& b = m_Description.subPasses[s];
        if (a.readOnlyDepth != b.readOnlyDepth || a.inputAttachments.size() != b.inputAttachments.size() ||
            a.colorAttachments.size() != b.colorAttachments.size())
            return false;
        for (size_t i = 0; i < a.inputAttachments.size(); ++i)
            if (a.inputAttachments[i] != b.inputAttachments[i])
                return false;
        for (size_t i = 0; i < a.colorAttachments.size(); ++i)
            if (a.colorAttachments[i] != b.colorAttachments[i])
                return false;
    }
    // m_Surfaces was filled with one entry per attachment, so the equal attachment counts checked
    // above also bound this index.
    for (size_t i = 0; i < description.attachments.size(); ++i)
        if (description.attachments[i].surface != m_Description.attachments[i].surface ||
            description.attachments[i].placement.packed != m_Description.attachments[i].placement.packed || surfaces[i] != m_Surfaces[i])
            return false;
    return true;
}

// Only records what to render to; the pass itself begins later. The arrays are copied, but the
// surfaces are held as plain pointers and must stay alive while these targets are in use.
void RenderTargetState::SetRenderTargets(VKCommandRecorder* recorder, const RenderPassSetup& description,
    VKAttachmentSurface* const* surfaces)
{
    // The shortcut needs a pass that is pending or open. After a pass has ended, the same targets
    // must go through the full path again to become pending.
    if ((m_Pending || m_PassOpen) && SameDescription(description, surfaces))
        return;
    // This must come before the description is overwritten, because BeginRenderPass reads the old
    // description and surfaces. The pass begun here stays open behind the new pending one until
    // BeginPendingPass or EndPassReplacedByPending ends it.
    if (HasPendingClear())
    {
        // The pass that was to clear still runs, so its clear happens.
        EndOpenPassPlainly(recorder);
        BeginRenderPass(recorder);
    }
    m_Pending = true;
    m_InsidePass = true;
    m_Description.subPasses = description.subPasses;
    m_Description.attachments = description.attachments;
    m_Description.depthAttachmentIndex = description.depthAttachmentIndex;
    m_Surfaces.assign(surfaces, surfaces + description.attachments.size());
    m_ClearFlags = 0;
    m_Clear = WaitingClear();
    // Marked already now because textures can be bound before the pass begins; BeginRenderPass
    // marks again.
    MarkSampledDepth(0);
}

void RenderTargetState::SetRenderTargets(VKCommandRecorder* recorder, const RenderTargetSetup& targets,
    VKAttachmentSurface* const* colorSurfaces, VKAttachmentSurface* depthSurface)
{
    // Builds into a member, then hands it to the other overload, which copies it into
    // m_Description.
    BuildRenderPassSetup(m_BuiltDescription, targets);
    VKAttachmentSurface* surfaces[kMaxSupportedRenderTargets + 1];
    const size_t colorCount = m_BuiltDescription.subPasses[0].colorAttachments.size();
    for (size_t i = 0; i < colorCount; ++i)
        surfaces[i] = colorSurfaces[i];
    // The depth surface goes right after the colours: with two colour attachments it lands in
    // surfaces[2]. The array has one slot more than the colour limit for it.
    if (m_BuiltDescription.depthAttachmentIndex >= 0)
        surfaces[colorCount] = depthSurface;
    SetRenderTargets(recorder, m_BuiltDescription, surfaces);
}

// Makes the current description pending again with another image index. The load action goes to
// every attachment, depth included, while subpasses and surfaces stay as they were.
void RenderTargetState::BindBackBuffer(int32_t imageIndex, int32_t loadAction)
{
    m_Pending = true;
    m_InsidePass = true;
    m_BackBufferIndex = imageIndex;
    for (RenderPassAttachment& attachment : m_Description.attachments)
        attachment.loadAction = loadAction;
    m_ClearFlags |= kLoadActionsChosen;
}

// A clear can wait in two forms: one taken by TakeClear, or a clear load action in the
// description. The second counts only once the load actions are marked as chosen. Without a
// pending pass neither counts, as the clear has then already been used.
bool RenderTargetState::HasPendingClear() const
{
    if (!m_Pending)
        return false;
    if ((m_ClearFlags & kClearWaiting) != 0)
        return true;
    if ((m_ClearFlags & kLoadActionsChosen) == 0)
        return false;
    for (const RenderPassAttachment& attachment : m_Description.attachments)
        if (attachment.loadAction == kRenderPassClear)
            return true;
    return false;
}

// Turns a clear into load actions only while the pass is still pending. On false nothing has been
// changed, so the caller can clear another way.
bool RenderTargetState::TakeClear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    if (!m_Pending || m_Description.attachments.size() == 0 || m_Surfaces[0] == nullptr || m_DrawState == nullptr)
        return false;
    const VKImage* first = m_Surfaces[0]->GetImage(m_BackBufferIndex);
    if (first == nullptr)
        return false;
    // A negative mip level counts as level 0.
    const int32_t mip = m_Description.attachments[0].placement.MipLevel() > 0 ? m_Description.attachments[0].placement.MipLevel() : 0;
    const VKViewportState& viewport = *m_DrawState;
    // A load-op clear covers the whole render area, so the viewport must start at 0,0 and match
    // the mip's size exactly. For a 1024x512 image at mip 2 that is 256x128; a smaller viewport is
    // refused.
    if (viewport.x != 0 || viewport.y != 0 || uint32_t(viewport.width) != (first->width >> mip) ||
        uint32_t(viewport.height) != (first->height >> mip))
        return false;
    m_Clear.flags = flags;
    std::memcpy(m_Clear.color, color, sizeof(m_Clear.color));
    // Depth is stored reversed, so a requested far value of 1 becomes 0 and a near value of 0
    // becomes 1.
    m_Clear.depth = 1.0f - depth;
    m_Clear.stencil = stencil;
    m_Clear.fromClearCall = true;
    m_ClearFlags |= kClearWaiting;
    return true;
}

// Derives the key from the description as it stands, so a changed load action gives a different
// key. A missing surface leaves a zeroed format entry.
void RenderTargetState::BuildKey(RenderPassKey& key) const
{
    const size_t count = m_Description.attachments.size();
    RenderPassSurfaceFormat formats[RenderPassKey::kMaxAttachments + 1] = {};
    // More attachments than a key can hold give an all-zero key, which has no attachments or
    // subpasses, rather than a write past the formats array.
    if (count > RenderPassKey::kMaxAttachments)
    {
        std::memset(&key, 0, sizeof(key));
        return;
    }
    for (size_t i = 0; i < count; ++i)
        if (m_Surfaces[i] != nullptr)
            formats[i] = RenderPassSurfaceFormat{m_Surfaces[i]->GetVkFormat(), m_Surfaces[i]->GetSampleCount(), m_Surfaces[i]->NeedsResolve()};
    BuildRenderPassKey(m_Description, formats, key);
}

void RenderTargetState::EndPassReplacedByPending(VKCommandRecorder* recorder)
{
    if (m_Pending)
        EndOpenPassPlainly(recorder);
}

void RenderTargetState::BeginPendingPass(VKCommandRecorder* recorder)
{
    EndOpenPassPlainly(recorder);
    BeginRenderPass(recorder);
}

// Does not end a pass that is already open; callers with one open must end it first, as
// BeginPendingPass does. Uses up the waiting clear, fetches framebuffer and render pass, and
// leaves the state open at subpass 0.
void RenderTargetState::BeginRenderPass(VKCommandRecorder* recorder)
{
    const bool clearCall = (m_ClearFlags & kClearWaiting) != 0;
    // Kept for the whole pass, because EndRenderPass needs to know which aspects the clear covered
    // when it builds the continued variant.
    m_ConsumedClear = clearCall ? m_Clear : WaitingClear();
    if (clearCall)
    {
        // The clear is written into the description before any key is built, so the render pass
        // fetched below carries the clear load ops.
        for (size_t i = 0; i < m_Description.attachments.size(); ++i)
        {
            const bool depth = IsDepthIndex(i);
            if ((!depth && (m_Clear.flags & kVKClearColor) != 0) || (depth && (m_Clear.flags & kVKClearDepth) != 0))
                m_Description.attachments[i].loadAction = kRenderPassClear;
        }
        m_ClearFlags &= ~kClearWaiting;
        m_Clear = WaitingClear();
    }

    RenderPassKey compatible;
    BuildKey(compatible);
    compatible = MakeCompatibleRenderPassKey(compatible);
    // Vulkan accepts a framebuffer with any render pass compatible with the one it was created
    // for, and load and store ops do not affect compatibility.
    const VkRenderPass framebufferPass = m_RenderPassCache->GetRenderPass(compatible);
    m_Framebuffer = GetOrCreateFramebuffer(m_FramebufferCache, recorder, m_Description, m_Surfaces.data(), HandleToU64(framebufferPass),
        m_BackBufferIndex);

    // The list starts afresh with each pass, so an image added through RegenerateMipsAtPassEnd has
    // to be added after the pass begins or it is dropped here.
    m_MipImages.resize_uninitialized(0);
    for (size_t i = 0; i < m_Description.attachments.size(); ++i)
    {
        const RenderSurfaceBase* surface = m_Description.attachments[i].surface;
        if (IsDepthIndex(i) || surface == nullptr || m_Surfaces[i] == nullptr)
            continue;
        // Both flags are needed: a surface with 0x80 but not 0x2 has no mip chain to fill and is
        // left out.
        if ((surface->flags & (kSurfaceRegenerateMips | kSurfaceMipmapped)) == (kSurfaceRegenerateMips | kSurfaceMipmapped))
            if (VKImage* image = m_Surfaces[i]->GetImage(m_BackBufferIndex))
                m_MipImages.push_back(image);
    }

    // This key keeps the real load and store ops. It is the one later used for attachment clears
    // and for the store variants at the end.
    BuildKey(m_Key);
    m_RenderPass = m_RenderPassCache->GetRenderPass(m_Key);
    m_Subpass = 0;

    VkClearValue clears[RenderPassKey::kMaxAttachments] = {};
    uint32_t clearCount = 0;
    // Vulkan indexes clear values by attachment number, so the count reaches up to the last
    // cleared attachment. If only attachment 2 of three clears, the count is 3 and entries 0 and 1
    // are ignored.
    for (uint32_t a = 0; a < m_Key.attachmentCount; ++a)
        if (LoadOf(m_Key.attachments[a]) == VK_ATTACHMENT_LOAD_OP_CLEAR || StencilLoadOf(m_Key.attachments[a]) == VK_ATTACHMENT_LOAD_OP_CLEAR)
            clearCount = a + 1;
    for (uint32_t a = 0; a < clearCount && a < m_Description.attachments.size(); ++a)
    {
        const RenderPassAttachment& attachment = m_Description.attachments[a];
        if (IsDepthIndex(a))
        {
            if (clearCall)
                clears[a].depthStencil = {m_ConsumedClear.depth, m_ConsumedClear.stencil};
            else
            {
                // For a depth attachment the clear colour doubles as storage: element 0 is the
                // depth, still to be reversed, and element 1 holds the stencil as raw integer
                // bits. Copying the bytes keeps the value; a float conversion would change it.
                uint32_t stencil = 0;
                std::memcpy(&stencil, &attachment.clearColor[1], sizeof(stencil));
                clears[a].depthStencil = {1.0f - attachment.clearColor[0], stencil};
            }
        }
        else
            std::memcpy(clears[a].color.float32, clearCall ? m_ConsumedClear.color : attachment.clearColor, sizeof(float) * 4);
    }

    VkRenderPassBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = m_RenderPass;
    info.framebuffer = U64ToHandle<VkFramebuffer>(m_Framebuffer.framebuffer);
    // The offset stays 0,0, so the pass covers the whole framebuffer; ClearAttachments clips
    // against the same size.
    info.renderArea.extent = {m_Framebuffer.width, m_Framebuffer.height};
    info.clearValueCount = clearCount;
    info.pClearValues = clearCount != 0 ? clears : nullptr;
    recorder->BeginRenderPass(&info, m_UseSecondaryBuffers ? VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS : VK_SUBPASS_CONTENTS_INLINE);
    // With secondary contents the primary buffer may not take draws inside the pass, so recording
    // moves to a secondary buffer that is given this pass, framebuffer and subpass 0.
    if (m_UseSecondaryBuffers)
        recorder->Begin(kVKRecordSecondaryInPass, HandleToU64(m_RenderPass), m_Framebuffer.framebuffer, 0);
    m_Pending = false;
    m_PassOpen = true;
    m_InsidePass = true;
    // Needed again here: ending the previous pass, as BeginPendingPass does, takes off the mark
    // that SetRenderTargets made.
    MarkSampledDepth(0);
}

void RenderTargetState::MarkSampledDepth(int32_t subpass)
{
    // The old mark goes first, so at most one depth image is marked by this object, whatever the
    // checks below decide.
    if (m_SampledDepth != nullptr)
        m_SampledDepth->sampledInPassLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    m_SampledDepth = nullptr;
    const int32_t depth = m_Description.depthAttachmentIndex;
    // Only a readOnlyDepth of 2 leads to a mark. A subpass of -1 stops at the first test, which is
    // how EndRenderPass removes the mark.
    if (subpass < 0 || size_t(subpass) >= m_Description.subPasses.size() || m_Description.subPasses[size_t(subpass)].readOnlyDepth != 2 || depth < 0 ||
        size_t(depth) >= m_Surfaces.size() || m_Surfaces[size_t(depth)] == nullptr)
        return;
    m_SampledDepth = m_Surfaces[size_t(depth)]->GetImage(m_BackBufferIndex);
    if (m_SampledDepth != nullptr)
        m_SampledDepth->sampledInPassLayout = VK_IMAGE_LAYOUT_GENERAL;
}

// The index must be the subpass that the recorder's step leads to, since the recorder itself is
// not given a number. The secondary buffer is closed before the step and a new one opened after
// it, because each belongs to a single subpass.
void RenderTargetState::NextSubpass(VKCommandRecorder* recorder, uint32_t index)
{
    if (m_UseSecondaryBuffers)
        recorder->End();
    recorder->NextSubpass();
    m_Subpass = index;
    MarkSampledDepth(int32_t(index));
    if (m_UseSecondaryBuffers)
        recorder->Begin(kVKRecordSecondaryInPass, HandleToU64(m_RenderPass), m_Framebuffer.framebuffer, index);
}

void RenderTargetState::ClearAttachments(VKCommandRecorder* recorder, uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    // A clear of attachments is a command inside a pass.
    if (!m_InsidePass || !m_PassOpen || m_DrawState == nullptr || recorder->GetCommandBuffer() == nullptr)
        return;
    // The viewport may reach past the target (one set for a larger target): the clear covers
    // only what lies inside the pass's area, and nothing when that is empty.
    const int64_t x0 = std::max<int64_t>(m_DrawState->x, 0), y0 = std::max<int64_t>(m_DrawState->y, 0);
    // Added in 64 bits so that a large offset plus width cannot overflow. With x = -10, width 100
    // and a framebuffer 64 wide, the clear runs from 0 to min(90, 64) = 64.
    const int64_t x1 = std::min<int64_t>(int64_t(m_DrawState->x) + m_DrawState->width, m_Framebuffer.width);
    const int64_t y1 = std::min<int64_t>(int64_t(m_DrawState->y) + m_DrawState->height, m_Framebuffer.height);
    if (x1 <= x0 || y1 <= y0)
        return;
    VkClearRect rect = {};
    rect.rect.offset = {int32_t(x0), int32_t(y0)};
    rect.rect.extent = {uint32_t(x1 - x0), uint32_t(y1 - y0)};
    rect.baseArrayLayer = 0;
    rect.layerCount = 1;
    VkClearAttachment clears[RenderPassKey::kMaxSubpassAttachments + 1] = {};
    uint32_t count = 0;
    // Clears follow the current subpass; an index outside the key gives null and nothing is
    // cleared.
    const RenderPassKey::Subpass* subpass = m_Subpass < m_Key.subpassCount ? &m_Key.subpasses[m_Subpass] : nullptr;
    if (subpass != nullptr && (flags & kVKClearColor) != 0)
        for (uint32_t c = 0; c < subpass->colorCount; ++c)
        {
            clears[count].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            // This is the position in the subpass's colour list, not the attachment's number in
            // the pass.
            clears[count].colorAttachment = c;
            std::memcpy(clears[count].clearValue.color.float32, color, sizeof(float) * 4);
            ++count;
        }
    // Bit 0x80 tells that the subpass has a depth attachment; without it the depth index is not
    // read.
    if (subpass != nullptr && (flags & (kVKClearDepth | kVKClearStencil)) != 0 && (subpass->depthAndPreserveCount & 0x80) != 0 &&
        subpass->depth < m_Key.attachmentCount)
    {
        const VkFormat format = static_cast<VkFormat>(m_Key.attachments[subpass->depth].format);
        VkImageAspectFlags aspect = 0;
        // Only aspects that the format really has may be named, so a stencil clear on a depth-only
        // format adds nothing.
        if ((flags & kVKClearDepth) != 0 && IsDepthFormat(format))
            aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
        if ((flags & kVKClearStencil) != 0 && HasStencil(format))
            aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
        if (aspect != 0)
        {
            clears[count].aspectMask = aspect;
            clears[count].clearValue.depthStencil = {1.0f - depth, stencil};
            ++count;
        }
    }
    if (count != 0)
        vk.vkCmdClearAttachments(recorder->GetCommandBuffer(), count, clears, 1, &rect);
}

// Ends the pass, optionally with store actions chosen late. In that case it fetches two variants
// of the pass for the recorder: one with the changed stores, and one that continues it. Without
// changeStore both handles stay 0.
void RenderTargetState::EndRenderPass(VKCommandRecorder* recorder, bool changeStore, int32_t depthStore, int32_t storeKind)
{
    m_PassOpen = false;
    MarkSampledDepth(-1);
    if (m_UseSecondaryBuffers)
        recorder->End();
    uint64_t first = 0;
    uint64_t second = 0;
    if (changeStore)
    {
        RenderPassKey changed = m_Key;
        if (storeKind != 0)
            for (uint32_t a = 0; a < changed.attachmentCount; ++a)
            {
                RenderPassKey::Attachment& attachment = changed.attachments[a];
                // Only multisampled attachments of a resolved surface are changed; the low three
                // bits of samples are 0 for single-sampled ones.
                if ((attachment.samples & kResolvedSurfaceBit) == 0 || (attachment.samples & 0x7) == 0)
                    continue;
                // Kind 1 stores without resolving, 2 does neither, and 3 stores and resolves.
                // Operations 0x21 become 0x01, 0x11 and 0x21 respectively.
                const bool dontCare = storeKind == 0 || storeKind == 2;
                const bool resolveBit = storeKind != 1 && storeKind != 2;
                attachment.operations = uint8_t((attachment.operations & ~(kStoreDontCareBit | kResolveAttachmentBit)) |
                    (dontCare ? kStoreDontCareBit : 0) | (resolveBit ? kResolveAttachmentBit : 0));
            }
        // Runs after the loop above, so an explicit depth request wins over storeKind for the
        // current subpass's depth attachment. A value of -1 leaves it alone.
        if (depthStore >= 0 && m_Subpass < changed.subpassCount)
        {
            const RenderPassKey::Subpass& subpass = changed.subpasses[m_Subpass];
            if ((subpass.depthAndPreserveCount & 0x80) != 0 && subpass.depth < changed.attachmentCount)
            {
                RenderPassKey::Attachment& attachment = changed.attachments[subpass.depth];
                attachment.operations = uint8_t((attachment.operations & ~kStoreDontCareBit) | (depthStore != 0 ? kStoreDontCareBit : 0));
            }
        }
        first = HandleToU64(m_RenderPassCache->GetRenderPass(changed));
        // The same pass continued: what the consumed clear did not cover is loaded again.
        RenderPassKey continued = changed;
        for (uint32_t a = 0; a < continued.attachmentCount; ++a)
        {
            RenderPassKey::Attachment& attachment = continued.attachments[a];
            if ((attachment.samples & kDepthFormatBit) == 0)
            {
                // After a clear of depth only, colour attachments are loaded, depth keeps its
                // clear and stencil is loaded. A pass begun without a clear call has no flags
                // here, so everything is loaded.
                if ((m_ConsumedClear.flags & kVKClearColor) == 0)
                    SetLoads(attachment, VK_ATTACHMENT_LOAD_OP_LOAD, StencilLoadOf(attachment));
            }
            else
            {
                const uint8_t load = (m_ConsumedClear.flags & kVKClearDepth) != 0 ? LoadOf(attachment) : uint8_t(VK_ATTACHMENT_LOAD_OP_LOAD);
                const uint8_t stencilLoad =
                    (m_ConsumedClear.flags & kVKClearStencil) != 0 ? StencilLoadOf(attachment) : uint8_t(VK_ATTACHMENT_LOAD_OP_LOAD);
                SetLoads(attachment, load, stencilLoad);
            }
        }
        second = HandleToU64(m_RenderPassCache->GetRenderPass(continued));
    }
    recorder->EndRenderPass(first, second);
    ReleaseFramebufferRecord(recorder, m_Framebuffer);
    // Blits are not allowed inside a render pass, so mips are generated only after it has ended.
    // Emptying the list afterwards keeps a later end from doing them twice.
    for (VKImage* image : m_MipImages)
        GenerateMips(recorder, image, -1);
    m_MipImages.resize_uninitialized(0);
}

// Does nothing when no pass is open, so callers need not check first.
void RenderTargetState::EndOpenPassPlainly(VKCommandRecorder* recorder)
{
    if (m_PassOpen)
        EndRenderPass(recorder, false, -1, 0);
}

// Unlike EndPass, this does not run a pending clear; a pending pass stays pending.
void RenderTargetState::EndForBackBuffer(VKCommandRecorder* recorder)
{
    EndOpenPassPlainly(recorder);
    m_InsidePass = false;
}

bool RenderTargetState::CanContinueInAnotherCommandBuffer() const
{
    // A new begin starts at subpass 0, and ending the first half would already generate the listed
    // mips, so either case rules out a split.
    if (!m_PassOpen || m_Pending || !m_InsidePass || m_Key.subpassCount != 1 || m_Subpass != 0 || !m_MipImages.empty())
        return false;
    for (uint32_t a = 0; a < m_Key.attachmentCount; ++a)
    {
        const RenderPassKey::Attachment& attachment = m_Key.attachments[a];
        // An attachment that does not store loses its contents at the first end, leaving nothing
        // for the second half to load.
        if ((attachment.samples & 0x7) != 0 || (attachment.operations & (kStoreDontCareBit | kResolveAttachmentBit)) != 0)
            return false;
    }
    return true;
}

// Leaves m_InsidePass set and m_Key untouched, and ContinuePass relies on that key.
void RenderTargetState::EndForContinuation(VKCommandRecorder* recorder)
{
    EndRenderPass(recorder, false, -1, 0);
}

void RenderTargetState::ContinuePass(VKCommandRecorder* recorder)
{
    // BeginRenderPass rebuilds m_Key with the load actions set below, so the original key is saved
    // here and put back afterwards. m_RenderPass stays the loading variant.
    const RenderPassKey key = m_Key;
    for (RenderPassAttachment& attachment : m_Description.attachments)
        attachment.loadAction = kRenderPassLoad;
    // Drops any waiting clear; otherwise BeginRenderPass would turn it into clear loads and wipe
    // what the first half drew.
    m_ClearFlags = kLoadActionsChosen;
    m_Clear = WaitingClear();
    BeginRenderPass(recorder);
    m_Key = key;
}

// Decides for EndPass whether the requested store changes must be left out. That takes a flagged
// framebuffer attachment, and then either a subpass whose depth attachment is flagged, or a
// resolving subpass together with a storeKind that stores.
bool RenderTargetState::MustEndWithoutStoreChanges(int32_t storeKind) const
{
    if (!m_PassOpen || m_Pending || HasFlaggedAttachment(m_Framebuffer) == 0)
        return false;
    for (uint32_t s = 0; s < m_Key.subpassCount; ++s)
    {
        const RenderPassKey::Subpass& subpass = m_Key.subpasses[s];
        if ((subpass.depthAndPreserveCount & 0x80) != 0 && subpass.depth < m_Framebuffer.attachmentCount &&
            m_Framebuffer.attachments[subpass.depth].flag != 0)
            return true;
        if (storeKind == 1 || storeKind == 3)
            for (uint32_t c = 0; c < subpass.colorCount; ++c)
                if (subpass.resolves[c] != RenderPassKey::kNone)
                    return true;
    }
    return false;
}

void RenderTargetState::EndPass(VKCommandRecorder* recorder, bool changeStore, int32_t depthStore, int32_t storeKind)
{
    if (MustEndWithoutStoreChanges(storeKind))
    {
        EndRenderPass(recorder, false, -1, 0);
    }
    else
    {
        // A clear with no draws after it still has to happen, so its pass is begun just to be
        // ended. Any pass still open before it is ended first, without store changes.
        if (HasPendingClear())
            BeginPendingPass(recorder);
        if (m_PassOpen)
            EndRenderPass(recorder, changeStore, depthStore, storeKind);
    }
    m_InsidePass = false;
}

RenderTargetSnapshot::RenderTargetSnapshot()
    : pending(false), insidePass(false), renderPass(VK_NULL_HANDLE), subpass(0), passOpen(false), mipImages(kMemGfxDevice),
      surfaces(kMemDynamicArray)
{
    std::memset(&framebuffer, 0, sizeof(framebuffer));
    std::memset(&key, 0, sizeof(key));
}

// Copies the state of the pass but not the waiting or consumed clear, which RestoreSnapshot
// resets. Images and surfaces are copied as pointers, so they must outlive the snapshot's use.
void RenderTargetState::SaveSnapshot(RenderTargetSnapshot& snapshot) const
{
    snapshot.pending = m_Pending;
    snapshot.insidePass = m_InsidePass;
    snapshot.framebuffer = m_Framebuffer;
    snapshot.renderPass = m_RenderPass;
    snapshot.subpass = m_Subpass;
    snapshot.key = m_Key;
    snapshot.passOpen = m_PassOpen;
    snapshot.mipImages = m_MipImages;
    snapshot.description.subPasses = m_Description.subPasses;
    snapshot.description.attachments = m_Description.attachments;
    snapshot.description.depthAttachmentIndex = m_Description.depthAttachmentIndex;
    snapshot.surfaces = m_Surfaces;
}

void RenderTargetState::RestoreSnapshot(const RenderTargetSnapshot& snapshot, VKCommandRecorder* recorder)
{
    m_Pending = snapshot.pending;
    m_InsidePass = snapshot.insidePass;
    m_Framebuffer = snapshot.framebuffer;
    m_RenderPass = snapshot.renderPass;
    m_Subpass = snapshot.subpass;
    m_Key = snapshot.key;
    m_PassOpen = snapshot.passOpen;
    m_MipImages = snapshot.mipImages;
    m_Description.subPasses = snapshot.description.subPasses;
    m_Description.attachments = snapshot.description.attachments;
    m_Description.depthAttachmentIndex = snapshot.description.depthAttachmentIndex;
    m_Surfaces = snapshot.surfaces;
    // Nothing restored clears again: a clear already waiting or consumed belonged to the pass's start.
    m_ClearFlags = 0;
    m_Clear = WaitingClear();
    m_ConsumedClear = WaitingClear();
    // Only the description changes to loading; m_Key keeps the saved operations, so it still
    // matches the restored render pass.
    for (RenderPassAttachment& attachment : m_Description.attachments)
        attachment.loadAction = kRenderPassLoad;
    // With a null recorder the state is restored but nothing is begun. Otherwise recording resumes
    // at the saved subpass, not at 0.
    if (m_PassOpen && recorder != nullptr)
        recorder->Begin(kVKRecordSecondaryInPass, HandleToU64(m_RenderPass), m_Framebuffer.framebuffer, m_Subpass);
}
