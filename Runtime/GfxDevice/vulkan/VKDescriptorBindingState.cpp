// Descriptor binding state: per-binding records, change detection and the batched flush.
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingState.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

#include <cstring>

namespace
{
// Records what is bound to each set and binding, and turns it into Vulkan descriptor sets only
// when flushed. The binding methods build a payload, and SetDescriptor compares it with the stored
// record so that only a real change marks the set dirty. SetSetLayout and SetPipelineLayout supply
// the declared types and the number of sets. Flush then rebuilds the dirty sets in use through
// their providers, binds neighbouring sets with one call and pushes constants last. When only
// dynamic offsets moved, the cached set is bound again without asking the provider.
constexpr uint32_t kStageShift = 26;
constexpr uint32_t kStageBitCount = 5;
// Sampler 8 bytes, image view 8 and layout 4. The 4 bytes of padding at the end of the 24-byte
// struct are left out, since their content says nothing about the binding.
constexpr uint32_t kImageInfoBytes = 20;

// Indexed by stage bit, counted from bit 26 of the word: 26 vertex, 27 fragment, 28 and 29
// tessellation, 30 geometry. kShaderStages must keep the same order.
const VkPipelineStageFlags kPipelineStages[kStageBitCount] = {VK_PIPELINE_STAGE_VERTEX_SHADER_BIT,
    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT,
    VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT, VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT};
const VkShaderStageFlags kShaderStages[kStageBitCount] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
    VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT,
    VK_SHADER_STAGE_GEOMETRY_BIT};

// Maps the five stage bits of a word to flags. With bits 26 and 27 set, the shifted value is 3 and
// the result is vertex plus fragment; with none set, the word belongs to a compute shader.
template <typename Flags>
Flags StagesOfWord(uint32_t word, const Flags (&table)[kStageBitCount], Flags compute)
{
    const uint32_t bits = (word >> kStageShift) & ((1u << kStageBitCount) - 1);
    if (bits == 0)
        return compute;
    Flags flags = 0;
    for (uint32_t i = 0; i < kStageBitCount; ++i)
        if (bits & (1u << i))
            flags |= table[i];
    return flags;
}

// The bytes a bind of the kind is compared on: a uniform buffer by buffer and offset only (its
// range is not part of the comparison).
size_t ComparedBytes(VkDescriptorType kind)
{
    switch (kind)
    {
        case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
        case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
        case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT:
            return kImageInfoBytes;
        case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
        case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
            return sizeof(uint64_t);
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            return 2 * sizeof(uint64_t);
        // Storage buffers end up here, so for them a change of range counts as a change too.
        default:
            return sizeof(DescriptorPayload);
    }
}

// Cleared to the last byte because payloads are compared with memcmp: bytes a bind leaves unset
// would otherwise look like a change.
DescriptorPayload ZeroPayload()
{
    DescriptorPayload payload;
    std::memset(&payload, 0, sizeof(payload));
    return payload;
}
}

namespace
{
// A uniform buffer declared dynamic whose bind moved only its offset: the written entry has
// offset 0 and the same buffer and range, so the set the cache handed out is the same one.
bool IsDynamicOffsetChange(const VKDescriptorSetState& set, uint32_t binding, const DescriptorPayload& bound, VkDescriptorType kind,
    const DescriptorPayload& next)
{
    // declaredTypes is indexed only after the null and maxBinding checks. A different buffer or
    // range has to take the full path, since both are written into the descriptor set itself.
    return kind == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && set.offsetsOnly && set.cachedSet != 0 && set.declaredTypes != nullptr &&
        binding <= set.maxBinding && set.declaredTypes[binding] == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC &&
        bound.buffer.buffer == next.buffer.buffer && bound.buffer.range == next.buffer.range;
}
}

VkPipelineStageFlags PipelineStagesOfWord(uint32_t word)
{
    return StagesOfWord<VkPipelineStageFlags>(word, kPipelineStages, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

VkShaderStageFlags ShaderStagesOfWord(uint32_t word)
{
    return StagesOfWord<VkShaderStageFlags>(word, kShaderStages, VK_SHADER_STAGE_COMPUTE_BIT);
}

VKDescriptorState::VKDescriptorState()
    : m_DynamicOffsets(kMemGfxDevice), m_BatchSets(kMemGfxDevice), m_BatchFirstOffset(kMemGfxDevice),
      m_BatchOffsetCount(kMemGfxDevice)
{
    Reset(VK_PIPELINE_BIND_POINT_GRAPHICS);
}

// Returns to the state of a new object for the given bind point. The reserved sizes keep common
// flushes from allocating.
void VKDescriptorState::Reset(VkPipelineBindPoint bindPoint)
{
    std::memset(static_cast<void*>(m_Sets), 0, sizeof(m_Sets));
    m_BindPoint = bindPoint;
    m_PushConstantData = nullptr;
    m_PushConstantSize = 0;
    m_DynamicOffsets.clear();
    m_BatchSets.clear();
    m_BatchFirstOffset.clear();
    m_BatchOffsetCount.clear();
    m_DynamicOffsets.reserve(48);
    m_BatchSets.reserve(4);
    m_BatchFirstOffset.reserve(4);
    m_BatchOffsetCount.reserve(4);
    m_BatchFirstSet = 0;
    // Has to follow the memset, which would wipe the dirty flags set here.
    InvalidateAll();
}

// Returns true when the record changed. An identical bind leaves the set alone, a moved dynamic
// offset marks it dirty but keeps the cached set, and any other change also drops the cached set.
bool VKDescriptorState::SetDescriptor(uint32_t word, VkDescriptorType kind, const DescriptorPayload& payload)
{
    const uint32_t setIndex = SetOfWord(word);
    const uint32_t binding = BindingOfWord(word);
    // Words beyond the record are a reflection fault; they are dropped rather than written past it.
    if (setIndex >= kSetCount || binding >= VKDescriptorSetState::kBindingCount)
        return false;
    // Marked even when the bind turns out to be unchanged, because Flush skips sets that are not
    // in this mask.
    m_UsedSetMask |= 1u << setIndex;
    VKDescriptorSetState& set = m_Sets[setIndex];
    VKBindingRecord& record = set.bindings[binding];
    const uint32_t bit = 1u << binding;
    // The invalidate methods clear only the valid bit and leave kind and payload behind, so an old
    // record must not count as a match.
    if ((set.validMask & bit) != 0 && record.kind == int32_t(kind))
    {
        if (std::memcmp(&record.payload, &payload, ComparedBytes(kind)) == 0)
            return false;
        if (IsDynamicOffsetChange(set, binding, record.payload, kind, payload))
        {
            record.stages = PipelineStagesOfWord(word);
            record.payload.buffer.offset = payload.buffer.offset;
            // Dirty with cachedSet still in place is what sends RebuildSet to
            // RebindWithNewOffsets.
            set.dirty = true;
            return true;
        }
    }
    set.validMask |= bit;
    record.kind = int32_t(kind);
    record.stages = PipelineStagesOfWord(word);
    record.payload = payload;
    set.dirty = true;
    // With 0 here the next flush has to ask the provider for a set.
    set.cachedSet = 0;
    return true;
}

void VKDescriptorState::SetUniformBuffer(uint32_t word, const VkDescriptorBufferInfo& info, const void* data)
{
    if (SetOfWord(word) < kSetCount)
        m_UsedSetMask |= 1u << SetOfWord(word);
    if (int32_t(word) == m_PushConstantWord)
    {
        // Only the pointer is kept, so the data must stay alive until Flush pushes it. No
        // descriptor is written for this word.
        m_PushConstantData = data;
        m_PushConstantSize = uint32_t(info.range);
        return;
    }
    DescriptorPayload payload = ZeroPayload();
    payload.buffer = info;
    SetDescriptor(word, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, payload);
}

void VKDescriptorState::SetTexture(uint32_t word, VKImage& image, VKResource* samplerObject, uint64_t sampler,
    VKCommandRecorder* recorder)
{
    DescriptorPayload payload = ZeroPayload();
    payload.image = image.BindSampled(samplerObject, recorder, PipelineStagesOfWord(word), sampler);
    SetDescriptor(word, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, payload);
}

void VKDescriptorState::SetInputAttachment(uint32_t word, VKAttachmentSurface& surface, int32_t face, int32_t slice,
    int32_t mip, int32_t surfaceIndex, VKCommandRecorder* recorder)
{
    (void)recorder;
    VKImage* image = surface.GetImage(surfaceIndex);
    // Without an image at that index, the earlier record of the binding stays as it was.
    if (image == nullptr)
        return;
    DescriptorPayload payload = ZeroPayload();
    payload.image.sampler = VK_NULL_HANDLE;
    payload.image.imageView = U64ToHandle<VkImageView>(image->GetView(1, face, slice, mip));
    // The layout the subpass reads its inputs in (the render pass's reference), not the layout the
    // image record tracks outside the pass.
    payload.image.imageLayout = (image->aspectMask & (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)) != 0
        ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
        : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    SetDescriptor(word, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, payload);
}

void VKDescriptorState::SetStorageImage(uint32_t word, VKImage& image, VKCommandRecorder* recorder)
{
    DescriptorPayload payload = ZeroPayload();
    payload.image = image.BindStorage(recorder, PipelineStagesOfWord(word));
    SetDescriptor(word, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, payload);
}

void VKDescriptorState::SetBuffer(uint32_t word, VKBufferResource& buffer, VKCommandRecorder* recorder)
{
    // Stamps the buffer with the fence value of the commands being recorded; without a recorder
    // the previous stamp stays.
    if (recorder != nullptr)
        buffer.SetLastUse(recorder->GetFenceValue());
    DescriptorPayload payload = ZeroPayload();
    // Bits 23 and 24 hold the texel kind, 0 meaning a plain storage buffer. Bit 25 makes a texel
    // buffer writable: with bits 23 and 25 set, kind 1 is bound as a storage texel buffer.
    const int texelKind = int((word >> 23) & 3);
    if (texelKind != 0)
    {
        payload.texelBufferView = U64ToHandle<VkBufferView>(buffer.GetTexelView(texelKind));
        const bool writable = (word & (1u << 25)) != 0;
        SetDescriptor(word, writable ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
            payload);
        return;
    }
    payload.buffer.buffer = U64ToHandle<VkBuffer>(buffer.GetBuffer());
    payload.buffer.offset = 0;
    payload.buffer.range = buffer.GetSize();
    SetDescriptor(word, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, payload);
}

void VKDescriptorState::SetSetLayout(uint32_t set, uint64_t layout, const int32_t* declaredTypes, uint32_t maxBinding)
{
    if (set >= kSetCount)
        return;
    VKDescriptorSetState& state = m_Sets[set];
    // A descriptor set is allocated for one layout, so a cached one cannot serve another.
    if (state.layout != layout)
    {
        state.dirty = true;
        state.cachedSet = 0;
    }
    state.layout = layout;
    // The array is borrowed, not copied; it must outlive its use in later binds and flushes.
    state.declaredTypes = declaredTypes;
    state.maxBinding = maxBinding;
}

void VKDescriptorState::SetPipelineLayout(uint64_t pipelineLayout, uint32_t setCount)
{
    // The same layout returns early and ignores setCount, so the count is taken to belong to the
    // layout.
    if (pipelineLayout == m_PipelineLayout)
        return;
    m_PipelineLayout = pipelineLayout;
    m_SetCount = setCount;
    // Sets bound under a different pipeline layout may not be compatible with the new one, so they
    // are all bound again.
    MarkAllSetsDirty();
}

void VKDescriptorState::MarkAllSetsDirty()
{
    for (VKDescriptorSetState& set : m_Sets)
    {
        set.dirty = true;
        set.cachedSet = 0;
    }
}

void VKDescriptorState::InvalidateBufferBindings()
{
    // A binding no longer valid may leave the cached set naming what it held: only a full
    // rebuild may reuse that set again.
    for (VKDescriptorSetState& set : m_Sets)
    {
        // The dirty flag is not touched here. The next SetDescriptor on such a binding finds its
        // valid bit missing, takes the full path and marks the set.
        for (uint32_t j = 0; j < VKDescriptorSetState::kBindingCount; ++j)
            if (set.bindings[j].kind == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ||
                set.bindings[j].kind == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
                set.validMask &= ~(1u << j);
        set.offsetsOnly = false;
    }
}

// Covers every kind except uniform buffers, so storage and texel buffers lose their valid bits
// here too.
void VKDescriptorState::InvalidateNonBufferBindings()
{
    for (VKDescriptorSetState& set : m_Sets)
    {
        for (uint32_t j = 0; j < VKDescriptorSetState::kBindingCount; ++j)
            if (set.bindings[j].kind != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER &&
                set.bindings[j].kind != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
                set.validMask &= ~(1u << j);
        set.offsetsOnly = false;
    }
}

// With the pipeline layout at 0 and no sets counted, Flush binds no descriptor sets until
// SetPipelineLayout runs again. offsetsOnly may stay set, because a cachedSet of 0 already rules
// out the shortcut.
void VKDescriptorState::InvalidateAll()
{
    m_SetCount = 0;
    m_UsedSetMask = 0;
    m_PipelineLayout = 0;
    m_PushConstantWord = -1;
    for (VKDescriptorSetState& set : m_Sets)
    {
        set.cachedSet = 0;
        set.validMask = 0;
        set.dirty = true;
    }
}

// Binds the gathered sets as one consecutive run starting at m_BatchFirstSet, then empties the
// lists for the next run. Vulkan takes the dynamic offsets by set and then by binding, the order
// in which they were added.
void VKDescriptorState::BindPendingBatch(VkCommandBuffer commandBuffer)
{
    if (!m_BatchSets.empty())
    {
        static_assert(sizeof(VkDescriptorSet) == sizeof(uint64_t), "handles kept as 64-bit words");
        vk.vkCmdBindDescriptorSets(commandBuffer, m_BindPoint, U64ToHandle<VkPipelineLayout>(m_PipelineLayout),
            m_BatchFirstSet, uint32_t(m_BatchSets.size()), reinterpret_cast<const VkDescriptorSet*>(m_BatchSets.data()),
            uint32_t(m_DynamicOffsets.size()), m_DynamicOffsets.empty() ? nullptr : m_DynamicOffsets.data());
    }
    m_DynamicOffsets.clear();
    m_BatchSets.clear();
    m_BatchFirstOffset.clear();
    m_BatchOffsetCount.clear();
}

bool VKDescriptorState::RebindWithNewOffsets(VKDescriptorSetState& set, uint32_t maxBinding)
{
    // The offsets in the order the rebuild would collect them.
    const uint32_t firstOffset = uint32_t(m_DynamicOffsets.size());
    // The shift ends the loop after the highest valid bit: a mask of 101 in binary visits bindings
    // 0, 1 and 2 and stops at 3, so a gap below the top is still visited.
    for (uint32_t j = 0; j <= maxBinding && (set.validMask >> j) != 0; ++j)
        if (set.declaredTypes[j] == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
            m_DynamicOffsets.push_back(uint32_t(set.bindings[j].payload.buffer.offset));
    set.dirty = false;
    m_BatchSets.push_back(set.cachedSet);
    m_BatchFirstOffset.push_back(firstOffset);
    m_BatchOffsetCount.push_back(uint32_t(m_DynamicOffsets.size()) - firstOffset);
    return true;
}

// Adds one set to the pending batch, either the cached one with new offsets or one obtained from
// the provider. Returns false, with nothing added, when the provider has none to give.
bool VKDescriptorState::RebuildSet(uint32_t setIndex, VKDescriptorSetProvider& provider)
{
    VKDescriptorSetState& set = m_Sets[setIndex];
    // Keeps the loops inside the fixed arrays even if the layout declares more bindings than a
    // record holds.
    const uint32_t maxBinding =
        set.maxBinding < VKDescriptorSetState::kBindingCount ? set.maxBinding : VKDescriptorSetState::kBindingCount - 1;
    if (set.offsetsOnly && set.cachedSet != 0 && set.declaredTypes != nullptr)
        return RebindWithNewOffsets(set, maxBinding);
    DescriptorWriteDescription description;
    // Zeroed so that skipped bindings and unused bytes are the same for equal sets of bindings.
    std::memset(&description, 0, sizeof(description));
    description.layout = set.layout;
    // Covers payloads 0 to maxBinding: a maxBinding of 2 gives three payloads.
    description.length = uint16_t((maxBinding + 1) * sizeof(DescriptorPayload));

    const uint32_t firstOffset = uint32_t(m_DynamicOffsets.size());
    // Declared bindings up to the highest valid one; the declared type decides what is written.
    for (uint32_t j = 0; j <= maxBinding && (set.validMask >> j) != 0; ++j)
    {
        const int32_t type = set.declaredTypes != nullptr ? set.declaredTypes[j] : -1;
        // -1 marks a binding the shader does not declare, so whatever is bound there is left out.
        if (type == -1)
            continue;
        description.mask |= 1u << j;
        description.types[j] = uint8_t(type);
        const DescriptorPayload& payload = set.bindings[j].payload;
        DescriptorPayload& entry = description.payloads[j];
        switch (type)
        {
            case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT:
                std::memcpy(entry.bytes, payload.bytes, kImageInfoBytes);
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                entry.texelBufferView = payload.texelBufferView;
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
                entry.buffer = payload.buffer;
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
                // Sets differing only in this offset share one cached descriptor set.
                entry.buffer = payload.buffer;
                m_DynamicOffsets.push_back(uint32_t(payload.buffer.offset));
                entry.buffer.offset = 0;
                break;
            default:
                break;
        }
    }
    const VkDescriptorSet descriptorSet = provider.GetDescriptorSet(description);
    if (descriptorSet == VK_NULL_HANDLE)
    {
        // Takes back the offsets of the failed set. The sets already in the batch are bound next,
        // and their offset count has to match exactly.
        m_DynamicOffsets.resize_uninitialized(firstOffset);
        // The set stays dirty, so the next flush tries it again.
        return false;
    }
    set.cachedSet = HandleToU64(descriptorSet);
    set.dirty = false;
    // From here the cached set matches the records in all but dynamic offsets, until an invalidate
    // method clears the flag.
    set.offsetsOnly = true;
    m_BatchSets.push_back(set.cachedSet);
    m_BatchFirstOffset.push_back(firstOffset);
    m_BatchOffsetCount.push_back(uint32_t(m_DynamicOffsets.size()) - firstOffset);
    return true;
}

void VKDescriptorState::Flush(VkCommandBuffer commandBuffer, VKDescriptorSetProvider* const* providers)
{
    m_DynamicOffsets.clear();
    m_BatchSets.clear();
    m_BatchFirstOffset.clear();
    m_BatchOffsetCount.clear();
    m_BatchFirstSet = 0;
    // m_SetCount comes from the caller and may exceed the sets tracked here.
    const uint32_t setCount = m_SetCount < kSetCount ? m_SetCount : kSetCount;
    for (uint32_t s = 0; s < setCount; ++s)
    {
        const VKDescriptorSetState& set = m_Sets[s];
        VKDescriptorSetProvider* provider = providers != nullptr ? providers[s] : nullptr;
        // Nothing to do for a set that was never used, or for one that is clean and has a cached
        // set from an earlier flush.
        const bool keep = (m_UsedSetMask & (1u << s)) == 0 || (!set.dirty && set.cachedSet != 0);
        // A set the provider could not allocate is not bound: it splits the batch like a kept one.
        if (keep || provider == nullptr || !RebuildSet(s, *provider))
        {
            // One bind call covers only consecutive sets, so a skipped set ends the run. If sets 0
            // and 2 are rebuilt and set 1 is kept, set 0 is bound alone and the next run starts at
            // 2.
            BindPendingBatch(commandBuffer);
            m_BatchFirstSet = s + 1;
        }
    }
    // Binds the run that reaches the last set, which no skipped set has ended.
    BindPendingBatch(commandBuffer);
    // Nothing to push without data (a push of zero bytes is not a valid command).
    if (m_PushConstantWord != -1 && m_PushConstantData != nullptr && m_PushConstantSize != 0)
        vk.vkCmdPushConstants(commandBuffer, U64ToHandle<VkPipelineLayout>(m_PipelineLayout),
            ShaderStagesOfWord(uint32_t(m_PushConstantWord)), 0, m_PushConstantSize, m_PushConstantData);
}
