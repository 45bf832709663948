// The geometry-stage image set of a CPU device.
#include "Runtime/GfxDevice/vulkan/VKGeometryStageImageSet.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"

namespace
{
// Makes a one-texel storage buffer and the Vulkan objects needed to bind it as a descriptor set,
// then binds that set on request. The constructor builds the chain in order of dependence and
// stops at the first failure. The set handle is stored last, so it doubles as the ready flag that
// Record and IsReady test, and the destructor frees however much of the chain was made.
const char* const kSourceFile = "Runtime/GfxDevice/vulkan/VKGeometryStageImageSet.cpp";
// One 32-bit texel, rounded up to the sub-allocator's smallest range.
constexpr uint64_t kTexelBytes = 16;
}

// The members start out null because any step may return early, and the destructor tells by the
// null handles which steps were never reached.
VKGeometryStageImageSet::VKGeometryStageImageSet(VkDevice device, VKBufferManager& buffers)
    : m_Device(device), m_Buffer(nullptr), m_SetLayout(VK_NULL_HANDLE), m_PipelineLayout(VK_NULL_HANDLE), m_Pool(VK_NULL_HANDLE),
      m_Set(VK_NULL_HANDLE)
{
    m_Buffer = buffers.CreateBufferResource(kTexelBytes, VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT, 0);
    // A view of 0 covers both a buffer that could not be made and a buffer without a view.
    const uint64_t view = m_Buffer != nullptr ? m_Buffer->GetTexelView(VKBufferResource::kTexelViewUnsignedInt) : 0;
    if (view == 0)
        return;

    VkDescriptorSetLayoutBinding binding = {};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    binding.descriptorCount = 1;
    binding.stageFlags = kStages;
    VkDescriptorSetLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 1;
    layoutInfo.pBindings = &binding;
    if (!VK_CHECK_RESULT(vk.vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &m_SetLayout), kSourceFile))
        return;

    VkPipelineLayoutCreateInfo pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineInfo.setLayoutCount = 1;
    pipelineInfo.pSetLayouts = &m_SetLayout;
    if (!VK_CHECK_RESULT(vk.vkCreatePipelineLayout(device, &pipelineInfo, nullptr, &m_PipelineLayout), kSourceFile))
        return;

    VkDescriptorPoolSize size = {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 1};
    VkDescriptorPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    if (!VK_CHECK_RESULT(vk.vkCreateDescriptorPool(device, &poolInfo, nullptr, &m_Pool), kSourceFile))
        return;

    VkDescriptorSetAllocateInfo allocateInfo = {};
    allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocateInfo.descriptorPool = m_Pool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &m_SetLayout;
    // Kept in a local until it has been written, so m_Set never names a set without a descriptor.
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!VK_CHECK_RESULT(vk.vkAllocateDescriptorSets(device, &allocateInfo, &set), kSourceFile))
        return;
    // Written once: a set bound without ever being written is reported by the validation layer.
    const VkBufferView texelView = U64ToHandle<VkBufferView>(view);
    VkWriteDescriptorSet write = {};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    write.pTexelBufferView = &texelView;
    vk.vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    m_Set = set;
}

// Destroying the pool frees the set with it, so the set needs no call of its own. The buffer is
// released last, after the set that refers to its view is gone.
VKGeometryStageImageSet::~VKGeometryStageImageSet()
{
    if (m_Pool != VK_NULL_HANDLE)
        vk.vkDestroyDescriptorPool(m_Device, m_Pool, nullptr);
    if (m_PipelineLayout != VK_NULL_HANDLE)
        vk.vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
    if (m_SetLayout != VK_NULL_HANDLE)
        vk.vkDestroyDescriptorSetLayout(m_Device, m_SetLayout, nullptr);
    if (m_Buffer != nullptr)
        m_Buffer->Release();
}

void VKGeometryStageImageSet::Record(VkCommandBuffer commandBuffer) const
{
    if (m_Set == VK_NULL_HANDLE || commandBuffer == nullptr)
        return;
    // The first set is 0 because the pipeline layout has just this one set layout. There are no
    // dynamic offsets, as a texel buffer descriptor takes none.
    vk.vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, m_PipelineLayout, 0, 1, &m_Set, 0, nullptr);
}
