// VKDescriptorState: what is bound to each binding of each descriptor set of the current program,
// whether a bind changed anything, and, before a draw or dispatch, the changed sets turned into
// descriptor sets (through the program's per-set providers) and bound in as few calls as
// possible, followed by the push constants. One for graphics and one for compute per device
// object; it belongs to the thread recording for that object.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKSamplerDescription.h"

#include <cstdint>

class VKAttachmentSurface;
class VKBufferResource;
class VKCommandRecorder;
class VKDescriptorSetProvider;
class VKImage;
class VKResource;

// A resource slot's binding word (made by the program's reflection): bits 0-15 binding, 16-22
// set, 23-24 texel-view kind (0 plain storage buffer), 25 writable texel view, 26-30 shader
// stages (vertex, fragment, hull, domain, geometry; none for compute).
inline uint32_t BindingOfWord(uint32_t word)
{
    return word & 0xFFFF;
}
inline uint32_t SetOfWord(uint32_t word)
{
    return (word >> 16) & 0x7F;
}
inline uint32_t MakeBindingWord(uint32_t set, uint32_t binding, uint32_t stageBits, uint32_t texelKind = 0,
    bool writable = false)
{
    return binding | (set << 16) | (texelKind << 23) | (writable ? 1u << 25 : 0u) | (stageBits << 26);
}
// The pipeline stages a binding record keeps, and the shader stages push constants go to.
VkPipelineStageFlags PipelineStagesOfWord(uint32_t word);
VkShaderStageFlags ShaderStagesOfWord(uint32_t word);

struct VKBindingRecord
{
    // 0 nothing bound yet, else the VkDescriptorType bound.
    int32_t kind;
    VkPipelineStageFlags stages;
    DescriptorPayload payload;
};

struct VKDescriptorSetState
{
    static constexpr uint32_t kBindingCount = 32;

    VKBindingRecord bindings[kBindingCount];
    uint64_t layout;
    uint32_t maxBinding;
    // The program's 32 declared types of the set (-1 where the layout has no binding); null
    // without a program.
    const int32_t* declaredTypes;
    uint64_t cachedSet;
    uint32_t validMask;
    bool dirty;
    // The cached set still holds every binding but the offsets of dynamic uniform buffers: a
    // draw that moved only those binds it again with the new offsets, without a lookup.
    bool offsetsOnly;
};

class VKDescriptorState
{
public:
    static constexpr uint32_t kSetCount = 4;

    VKDescriptorState();
    // Value semantics: a job device copies the main device's state into its own storage.
    VKDescriptorState(const VKDescriptorState& other) = default;
    VKDescriptorState& operator=(const VKDescriptorState& other) = default;

    void Reset(VkPipelineBindPoint bindPoint);

    // The program's push-constant buffer binding word (-1 none): binds of that word only keep
    // the data to push.
    void SetPushConstantWord(int32_t word) { m_PushConstantWord = word; }
    void SetUniformBuffer(uint32_t word, const VkDescriptorBufferInfo& info, const void* data);
    void SetTexture(uint32_t word, VKImage& image, VKResource* samplerObject, uint64_t sampler,
        VKCommandRecorder* recorder);
    void SetInputAttachment(uint32_t word, VKAttachmentSurface& surface, int32_t face, int32_t slice, int32_t mip,
        int32_t surfaceIndex, VKCommandRecorder* recorder);
    void SetStorageImage(uint32_t word, VKImage& image, VKCommandRecorder* recorder);
    void SetBuffer(uint32_t word, VKBufferResource& buffer, VKCommandRecorder* recorder);
    // The common step of every setter: false when the bind changed nothing.
    bool SetDescriptor(uint32_t word, VkDescriptorType kind, const DescriptorPayload& payload);

    void SetSetLayout(uint32_t set, uint64_t layout, const int32_t* declaredTypes, uint32_t maxBinding);
    void SetPipelineLayout(uint64_t pipelineLayout, uint32_t setCount);
    void InvalidateBufferBindings();
    void InvalidateNonBufferBindings();
    void InvalidateAll();
    // The bound sets may be lost (a new command buffer): every set is rebuilt at the next flush.
    void MarkAllSetsDirty();

    // Right before a draw or dispatch; providers by set (null where the program has none).
    void Flush(VkCommandBuffer commandBuffer, VKDescriptorSetProvider* const* providers);

    const VKDescriptorSetState& GetSet(uint32_t set) const { return m_Sets[set]; }
    uint32_t GetUsedSetMask() const { return m_UsedSetMask; }
    uint32_t GetSetCount() const { return m_SetCount; }
    uint64_t GetPipelineLayout() const { return m_PipelineLayout; }
    int32_t GetPushConstantWord() const { return m_PushConstantWord; }
    const void* GetPushConstantData() const { return m_PushConstantData; }
    uint32_t GetPushConstantSize() const { return m_PushConstantSize; }

private:
    void BindPendingBatch(VkCommandBuffer commandBuffer);
    // False when the provider gave no set: it must not be bound and stays dirty.
    bool RebuildSet(uint32_t set, VKDescriptorSetProvider& provider);
    // The cached set again, with the dynamic offsets its bindings hold now.
    bool RebindWithNewOffsets(VKDescriptorSetState& set, uint32_t maxBinding);

    VKDescriptorSetState m_Sets[kSetCount];
    uint32_t m_UsedSetMask;
    uint32_t m_SetCount;
    uint64_t m_PipelineLayout;
    VkPipelineBindPoint m_BindPoint;
    int32_t m_PushConstantWord;
    const void* m_PushConstantData;
    uint32_t m_PushConstantSize;
    dynamic_array<uint32_t> m_DynamicOffsets;
    dynamic_array<uint64_t> m_BatchSets;
    dynamic_array<uint32_t> m_BatchFirstOffset;
    dynamic_array<uint32_t> m_BatchOffsetCount;
    uint32_t m_BatchFirstSet;
};
