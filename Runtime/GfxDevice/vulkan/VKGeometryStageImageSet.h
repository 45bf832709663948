// VKGeometryStageImageSet: one storage texel buffer in a descriptor set of its own, for the
// vertex, tessellation and geometry stages, bound first in every primary command buffer on a CPU
// device. That driver ends each command buffer by unbinding those stages' image slots in a way
// that leaves all 64 of them counted, and then walks every counted slot on each draw; an image
// bound there counts one again. No pipeline reads the set.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

class VKBufferManager;
class VKBufferResource;

class VKGeometryStageImageSet
{
public:
    // The set and its one texel are made at once; a failure leaves the object unready.
    VKGeometryStageImageSet(VkDevice device, VKBufferManager& buffers);
    // The GPU must be done with every command buffer the set was recorded into (the device
    // destroys it with its queue idle, so recording marks no use on the buffer).
    ~VKGeometryStageImageSet();
    VKGeometryStageImageSet(const VKGeometryStageImageSet&) = delete;
    VKGeometryStageImageSet& operator=(const VKGeometryStageImageSet&) = delete;

    // Binds the set as set 0 of its own layout; nothing when unready. Only at the start of a
    // command buffer: a later bind would disturb the sets the draws have bound.
    void Record(VkCommandBuffer commandBuffer) const;
    bool IsReady() const { return m_Set != VK_NULL_HANDLE; }

    // The stages the set's binding names.
    static constexpr VkShaderStageFlags kStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT |
        VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT | VK_SHADER_STAGE_GEOMETRY_BIT;

private:
    VkDevice m_Device;
    VKBufferResource* m_Buffer;
    VkDescriptorSetLayout m_SetLayout;
    VkPipelineLayout m_PipelineLayout;
    VkDescriptorPool m_Pool;
    VkDescriptorSet m_Set;
};
