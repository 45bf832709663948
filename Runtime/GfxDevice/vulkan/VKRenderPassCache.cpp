// Render-pass keys, their translation into render passes and the shared cache of passes.
#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"

#include <cstring>

namespace
{
    constexpr int32_t kStoreResolve = 1;
    constexpr int32_t kStoreAndResolve = 2;
    constexpr int32_t kStoreDontCare = 3;
    // BuildRenderPassKey packs these bits into an attachment's bytes. The first two belong to the
    // samples byte and the next two to the operations byte, which is why 0x10 can stand for two
    // things.
    constexpr uint8_t kResolvedSurface = 0x08;
    constexpr uint8_t kDepthFormat = 0x10;
    constexpr uint8_t kStoreDontCareBit = 0x10;
    constexpr uint8_t kResolveAttachmentBit = 0x20;

    // Counts how many doublings of 1 still fit: 4 gives 2, and 0 or 1 gives 0. The cap of 7 keeps
    // the result within three bits of the samples byte.
    uint8_t Log2(uint32_t samples)
    {
        uint8_t log = 0;
        while (log < 7 && (1u << (log + 1)) <= samples)
            ++log;
        return log;
    }

    uint8_t LoadOp(int32_t loadAction)
    {
        return loadAction == kRenderPassClear ? VK_ATTACHMENT_LOAD_OP_CLEAR
                                              : loadAction == kRenderPassDontCare ? VK_ATTACHMENT_LOAD_OP_DONT_CARE : VK_ATTACHMENT_LOAD_OP_LOAD;
    }

    bool IsDepthAttachment(const RenderPassKey::Attachment& attachment)
    {
        return (attachment.samples & kDepthFormat) != 0;
    }

    VkImageLayout AttachmentLayout(const RenderPassKey::Attachment& attachment)
    {
        return IsDepthAttachment(attachment) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }

    // An index naming no attachment, or one without a format, is unused.
    uint32_t Reference(const RenderPassKey& key, uint8_t index)
    {
        // Format 0 is VK_FORMAT_UNDEFINED. The range test comes first because kNone, like a setup
        // index of -1 narrowed to a byte, is 255 and would read past the records.
        return index < key.attachmentCount && key.attachments[index].format != 0 ? index : VK_ATTACHMENT_UNUSED;
    }
}

// The order has no meaning of its own; the sorted cache needs only one that agrees with
// operator==. Raw memory can be compared because the struct holds nothing but bytes and so has no
// padding.
bool operator<(const RenderPassKey& a, const RenderPassKey& b)
{
    return std::memcmp(&a, &b, sizeof(RenderPassKey)) < 0;
}

bool operator==(const RenderPassKey& a, const RenderPassKey& b)
{
    return std::memcmp(&a, &b, sizeof(RenderPassKey)) == 0;
}

void BuildRenderPassKey(const RenderPassSetup& setup, const RenderPassSurfaceFormat* formats, RenderPassKey& key)
{
    // The caller's key may be uninitialised and comparisons cover all 386 bytes, so the whole key
    // is cleared first. The zero attachment count is also the answer when the description does not
    // fit below.
    std::memset(&key, 0, sizeof(key));
    const size_t described = setup.attachments.size();
    // A render pass resolves colour only: a depth attachment gets no resolve attachment (nor does
    // its framebuffer get a resolve view), whatever its store action asks.
    auto resolves = [&](size_t a) {
        // Both the counting loop and the record loop ask this, so the space checked for is exactly
        // the space the resolve records take.
        const int32_t store = setup.attachments[a].storeAction;
        return formats[a].samples > 1 && formats[a].hasResolveTarget && (store == kStoreResolve || store == kStoreAndResolve) &&
            int32_t(a) != setup.depthAttachmentIndex;
    };
    // Resolve records share the array with the described ones, so they are counted before any is
    // written: five multisampled colours that all resolve would need 10 of the 9 records and are
    // turned down.
    size_t resolveCount = 0;
    for (size_t a = 0; a < described; ++a)
        resolveCount += resolves(a);
    bool fits = described + resolveCount <= RenderPassKey::kMaxAttachments && setup.subPasses.size() <= RenderPassKey::kMaxSubpasses;
    for (const SubPassDescription& subpass : setup.subPasses)
        fits = fits && subpass.colorAttachments.size() <= RenderPassKey::kMaxSubpassAttachments &&
            subpass.inputAttachments.size() <= RenderPassKey::kMaxSubpassAttachments;
    if (!fits)
        return;

    key.subpassCount = uint8_t(setup.subPasses.size());
    for (size_t s = 0; s < setup.subPasses.size(); ++s)
    {
        const SubPassDescription& description = setup.subPasses[s];
        RenderPassKey::Subpass& subpass = key.subpasses[s];
        // Zero is a valid attachment index, so slots without a resolve need kNone; the record loop
        // below fills in those that have one.
        std::memset(subpass.resolves, RenderPassKey::kNone, sizeof(subpass.resolves));
        subpass.colorCount = uint8_t(description.colorAttachments.size());
        subpass.inputCount = uint8_t(description.inputAttachments.size());
        for (size_t i = 0; i < description.colorAttachments.size(); ++i)
            subpass.colors[i] = uint8_t(description.colorAttachments[i]);
        for (size_t i = 0; i < description.inputAttachments.size(); ++i)
            subpass.inputs[i] = uint8_t(description.inputAttachments[i]);
        // Depth belongs to the whole setup, so each subpass names the same attachment. An index of
        // -1, or one past the described attachments, means no depth.
        const bool hasDepth = setup.depthAttachmentIndex >= 0 && size_t(setup.depthAttachmentIndex) < described;
        subpass.depthAndPreserveCount = hasDepth ? 0x80 : 0;
        subpass.depth = hasDepth ? uint8_t(setup.depthAttachmentIndex) : RenderPassKey::kNone;
        // Folded to 0, 1 or 2 so that other nonzero values do not split the cache.
        // CreateRenderPass gives 2 its own layout and an extra dependency.
        subpass.readOnlyDepth = uint8_t(description.readOnlyDepth == 2 ? 2 : description.readOnlyDepth != 0 ? 1 : 0);
    }

    // Described attachments keep their setup index, which the subpasses above refer to. Resolve
    // records go behind them, so the count grows inside the loop while its bound stays at
    // described.
    key.attachmentCount = uint8_t(described);
    for (size_t a = 0; a < described; ++a)
    {
        const RenderPassAttachment& description = setup.attachments[a];
        RenderPassKey::Attachment& attachment = key.attachments[a];
        const VkFormat format = formats[a].format;
        const int32_t store = description.storeAction;
        const bool resolved = resolves(a);
        attachment.format = uint8_t(format);
        // A 4-sample colour that resolves gives 2 | 0x08 = 0x0A; a single-sample depth gives 0x10.
        attachment.samples = uint8_t(Log2(formats[a].samples) | (resolved ? kResolvedSurface : 0) | (IsDepthFormat(format) ? kDepthFormat : 0));
        const uint8_t load = LoadOp(description.loadAction);
        // A multisampled colour asked to resolve but with no target in the pass would lose its
        // contents if its samples were dropped, so they are stored.
        const bool keepsSamples = store == kStoreResolve && !resolved && !formats[a].hasResolveTarget && formats[a].samples > 1 &&
            int32_t(a) != setup.depthAttachmentIndex;
        const bool discard = store == kStoreDontCare || (store == kStoreResolve && !keepsSamples);
        // Depth and stencil share one load action, so it is written twice: clear (1) with a
        // discarded store gives 1 | 4 | 0x10 = 0x15.
        attachment.operations = uint8_t(load | load << 2 | (discard ? kStoreDontCareBit : 0));
        // CreateRenderPass reads neither the selector nor the placement, but both take part in
        // comparison, so keys that differ only in these bytes get separate cache entries.
        attachment.selector = int8_t(description.placement.CubemapFace());
        attachment.placement[0] = uint8_t(description.placement.packed);
        attachment.placement[1] = uint8_t(description.placement.packed >> 8);
        if (!resolved)
            continue;
        // The single-sample copy it resolves into, named by the subpass that writes it.
        const uint8_t resolveIndex = key.attachmentCount++;
        RenderPassKey::Attachment& resolve = key.attachments[resolveIndex];
        resolve = attachment;
        // Clearing the log2 bits makes the copy single-sampled while the flags above them stay:
        // 0x0A becomes 0x08.
        resolve.samples = uint8_t(resolve.samples & ~0x07u);
        resolve.operations = uint8_t(resolve.operations | kResolveAttachmentBit);
        // The resolve index goes into the same slot as its colour, because Vulkan pairs the two by
        // position. A colour written by several subpasses gets it in each.
        for (uint32_t s = 0; s < key.subpassCount; ++s)
            for (uint32_t c = 0; c < key.subpasses[s].colorCount; ++c)
                if (key.subpasses[s].colors[c] == a)
                    key.subpasses[s].resolves[c] = resolveIndex;
    }
}

// Vulkan ignores load and store operations when matching a framebuffer to a pass, so only those
// are normalised. Operations 0x15 becomes 0x0A: DONT_CARE (2) in both load fields, store bit
// clear. The resolve attachment bit stays.
RenderPassKey MakeCompatibleRenderPassKey(const RenderPassKey& key)
{
    RenderPassKey compatible = key;
    const uint32_t dontCare = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    for (uint32_t a = 0; a < compatible.attachmentCount && a < RenderPassKey::kMaxAttachments; ++a)
    {
        RenderPassKey::Attachment& attachment = compatible.attachments[a];
        attachment.operations = uint8_t((attachment.operations & ~(0x0Fu | kStoreDontCareBit)) | dontCare | dontCare << 2);
    }
    return compatible;
}

VkRenderPass CreateRenderPass(VkDevice device, const RenderPassKey& key)
{
    VkAttachmentDescription attachments[RenderPassKey::kMaxAttachments] = {};
    for (uint32_t a = 0; a < key.attachmentCount; ++a)
    {
        const RenderPassKey::Attachment& source = key.attachments[a];
        VkAttachmentDescription& attachment = attachments[a];
        attachment.format = VkFormat(source.format);
        attachment.samples = VkSampleCountFlagBits(1u << (source.samples & 0x07u));
        attachment.loadOp = VkAttachmentLoadOp(source.operations & 0x03u);
        attachment.storeOp = (source.operations & kStoreDontCareBit) != 0 ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VkAttachmentLoadOp((source.operations >> 2) & 0x03u);
        attachment.stencilStoreOp = attachment.storeOp;
        // With equal layouts at both ends the pass hands the image back as it found it, so the
        // image must already be in this layout when the pass begins.
        attachment.initialLayout = attachment.finalLayout = AttachmentLayout(source);
    }

    // The subpass descriptions point into these arrays until vkCreateRenderPass returns, so they
    // live outside the loop with one row per subpass.
    VkAttachmentReference colors[RenderPassKey::kMaxSubpasses][RenderPassKey::kMaxSubpassAttachments];
    VkAttachmentReference inputs[RenderPassKey::kMaxSubpasses][RenderPassKey::kMaxSubpassAttachments];
    VkAttachmentReference resolves[RenderPassKey::kMaxSubpasses][RenderPassKey::kMaxSubpassAttachments];
    VkAttachmentReference depths[RenderPassKey::kMaxSubpasses];
    uint32_t preserves[RenderPassKey::kMaxSubpasses][RenderPassKey::kMaxSubpassAttachments];
    VkSubpassDescription subpasses[RenderPassKey::kMaxSubpasses] = {};
    VkSubpassDependency dependencies[RenderPassKey::kMaxSubpasses + 1] = {};
    uint32_t dependencyCount = 0;
    const uint32_t subpassCount = key.subpassCount < RenderPassKey::kMaxSubpasses ? key.subpassCount : RenderPassKey::kMaxSubpasses;
    for (uint32_t s = 0; s < subpassCount; ++s)
    {
        const RenderPassKey::Subpass& source = key.subpasses[s];
        const uint32_t colorCount = source.colorCount < RenderPassKey::kMaxSubpassAttachments ? source.colorCount : RenderPassKey::kMaxSubpassAttachments;
        const uint32_t inputCount = source.inputCount < RenderPassKey::kMaxSubpassAttachments ? source.inputCount : RenderPassKey::kMaxSubpassAttachments;
        const uint32_t preserveCount = (source.depthAndPreserveCount & 0x7Fu) < RenderPassKey::kMaxSubpassAttachments
            ? source.depthAndPreserveCount & 0x7Fu : RenderPassKey::kMaxSubpassAttachments;
        bool anyResolve = false;
        for (uint32_t c = 0; c < colorCount; ++c)
        {
            colors[s][c] = {Reference(key, source.colors[c]), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
            const uint32_t resolve = source.resolves[c] == RenderPassKey::kNone ? VK_ATTACHMENT_UNUSED : Reference(key, source.resolves[c]);
            // Unused slots still get an entry, since Vulkan expects one resolve reference per
            // colour as soon as the array is passed at all.
            resolves[s][c] = {resolve, resolve != VK_ATTACHMENT_UNUSED ? AttachmentLayout(key.attachments[resolve]) : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
            anyResolve = anyResolve || resolve != VK_ATTACHMENT_UNUSED;
        }
        for (uint32_t i = 0; i < inputCount; ++i)
        {
            const uint32_t input = Reference(key, source.inputs[i]);
            const bool depth = input != VK_ATTACHMENT_UNUSED && IsDepthAttachment(key.attachments[input]);
            inputs[s][i] = {input, depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        }
        const bool hasDepth = (source.depthAndPreserveCount & 0x80u) != 0 && source.depth != RenderPassKey::kNone;
        // A depth the subpass samples while its stencil is written is in the general layout, the one
        // both uses share.
        const VkImageLayout depthLayout = source.readOnlyDepth == 2 ? VK_IMAGE_LAYOUT_GENERAL
            : source.readOnlyDepth != 0                            ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                                   : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depths[s] = {hasDepth ? Reference(key, source.depth) : VK_ATTACHMENT_UNUSED, depthLayout};
        for (uint32_t p = 0; p < preserveCount; ++p)
            preserves[s][p] = source.preserves[p];

        VkSubpassDescription& subpass = subpasses[s];
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.inputAttachmentCount = inputCount;
        subpass.pInputAttachments = inputCount != 0 ? inputs[s] : nullptr;
        subpass.colorAttachmentCount = colorCount;
        subpass.pColorAttachments = colorCount != 0 ? colors[s] : nullptr;
        subpass.pResolveAttachments = anyResolve ? resolves[s] : nullptr;
        subpass.pDepthStencilAttachment = &depths[s];
        subpass.preserveAttachmentCount = preserveCount;
        subpass.pPreserveAttachments = preserveCount != 0 ? preserves[s] : nullptr;
        if (hasDepth && source.readOnlyDepth == 2)
        {
            // The depth drawn before the pass is read by its fragment shaders.
            VkSubpassDependency& external = dependencies[dependencyCount++];
            external.srcSubpass = VK_SUBPASS_EXTERNAL;
            external.dstSubpass = s;
            external.srcStageMask = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
            external.dstStageMask = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
            external.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            external.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
        }
        if (s == 0)
            continue;
        // Each subpass after the first waits for the one right before it, so that its input reads
        // and depth tests see the earlier writes. By-region is enough because input attachments
        // are read at the same pixel.
        VkSubpassDependency& dependency = dependencies[dependencyCount++];
        dependency.srcSubpass = s - 1;
        dependency.dstSubpass = s;
        dependency.srcStageMask = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        dependency.dstStageMask = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
        dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        dependency.dstAccessMask = VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
        dependency.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    }

    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = key.attachmentCount < RenderPassKey::kMaxAttachments ? key.attachmentCount : RenderPassKey::kMaxAttachments;
    info.pAttachments = attachments;
    info.subpassCount = subpassCount;
    info.pSubpasses = subpasses;
    info.dependencyCount = dependencyCount;
    info.pDependencies = info.dependencyCount != 0 ? dependencies : nullptr;
    VkRenderPass pass = VK_NULL_HANDLE;
    vk.vkCreateRenderPass(device, &info, nullptr, &pass);
    return pass;
}

// Entries whose creation failed hold no handle and are skipped. No lock is taken, so no thread may
// still be requesting a pass, and handles given out earlier are dead afterwards.
RenderPassCache::~RenderPassCache()
{
    for (const Entry& entry : m_Passes)
        if (entry.pass != VK_NULL_HANDLE)
            vk.vkDestroyRenderPass(m_Device, entry.pass, nullptr);
}

// Finds or inserts the key's entry and creates the pass only if the entry has no handle yet. The
// cache keeps ownership of the returned pass.
VkRenderPass RenderPassCache::GetRenderPass(const RenderPassKey& key)
{
    if (key.attachmentCount == 0)
        return VK_NULL_HANDLE;
    // Held through creation as well, so two threads asking for the same new key get one pass and
    // no insertion moves the entries during a search.
    Mutex::AutoLock lock(m_Mutex);
    // The search ends with low at the first entry not less than the key, which is either the match
    // or the insertion point that keeps the order.
    size_t low = 0;
    size_t high = m_Passes.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (m_Passes[middle].key < key)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == m_Passes.size() || !(m_Passes[low].key == key))
    {
        Entry entry;
        entry.key = key;
        entry.pass = VK_NULL_HANDLE;
        m_Passes.insert(m_Passes.begin() + low, entry);
    }
    // Taken after the insertion, which may move the storage. A failed creation leaves the handle
    // null, so the next request tries again in the same entry.
    Entry& entry = m_Passes[low];
    if (entry.pass == VK_NULL_HANDLE)
        entry.pass = CreateRenderPass(m_Device, key);
    return entry.pass;
}

size_t RenderPassCache::GetPassCountForTests()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Passes.size();
}
