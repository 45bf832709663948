// Sampler keys, the sampler description of a key, and descriptor-set writes.
#include "Runtime/GfxDevice/vulkan/VKSamplerDescription.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKLookupTables.h"

// Reduces sampling settings to a small key, expands a key into a Vulkan sampler description, and
// writes descriptor sets. PackSamplerKey masks each setting to its bit width, and
// MakeSamplerCreateInfo undoes the same shifts, so the two must change together.
// WriteDescriptorSet is independent of both: it turns a binding mask with parallel type and
// payload arrays into Vulkan updates.
SamplerKey PackSamplerKey(const SamplerSettings& settings)
{
    SamplerKey key = {};
    key.anisoLevel = static_cast<uint8_t>(settings.anisoLevel & 0xFF);
    // For example, filter 1, compare 0, wrap U 1 and wrap V 2 give 1 + 0 + 16 + 128 = 0x91.
    key.filterAndWrap = static_cast<uint8_t>((settings.filterMode & 3) | (settings.shadowCompareMode & 3) << 2 |
        (settings.wrapU & 3) << 4 | (settings.wrapV & 3) << 6);
    key.wrapW = static_cast<uint8_t>(settings.wrapW & 3);
    key.zero = 0;
    // The bias is stored unrounded, so any difference in its bits makes a different key.
    key.mipBias = settings.mipBias;
    return key;
}

VkSamplerCreateInfo MakeSamplerCreateInfo(const SamplerKey& key)
{
    const int32_t filterMode = key.filterAndWrap & 3;
    const int32_t shadowCompareMode = (key.filterAndWrap >> 2) & 3;
    VkSamplerCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // Bilinear and trilinear both filter linearly within a level; only trilinear also blends
    // between mip levels.
    info.magFilter = info.minFilter = filterMode != 0 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode = filterMode == 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = GetVulkanSamplerAddressMode((key.filterAndWrap >> 4) & 3);
    info.addressModeV = GetVulkanSamplerAddressMode((key.filterAndWrap >> 6) & 3);
    info.addressModeW = GetVulkanSamplerAddressMode(key.wrapW & 3);
    info.mipLodBias = key.mipBias;
    info.minLod = 0.0f;
    // The largest finite float, so the description sets no practical upper limit on the mip level.
    info.maxLod = 3.4028235e38f;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    // Depth is reversed on this device, so "less or equal" becomes "greater".
    if (shadowCompareMode == 0)
    {
        info.compareEnable = VK_TRUE;
        info.compareOp = VK_COMPARE_OP_GREATER;
    }
    int32_t level = key.anisoLevel;
    if (level == 0)
    {
        info.anisotropyEnable = VK_FALSE;
        info.maxAnisotropy = 1.0f;
    }
    else
    {
        // The limit comes from the device caps, not from the key, so a description made before the
        // limit changes can differ from one made after. With a limit of 8, level 16 becomes 8.
        const int32_t limit = GetGraphicsCaps().maxAnisoLevel;
        if (level > limit)
            level = limit;
        info.maxAnisotropy = static_cast<float>(level);
        // Level 1 gives the same result as level 0: anisotropy off and a maximum of 1.
        info.anisotropyEnable = level > 1 ? VK_TRUE : VK_FALSE;
    }
    return info;
}

void WriteDescriptorSet(VkDescriptorSet set, uint32_t mask, const uint8_t* types, const DescriptorPayload* payloads, VkDevice device)
{
    // The loop ends once no higher bit is set: mask 0x5 writes bindings 0 and 2 and stops at 3.
    // The bound is tested first because shifting a 32-bit value by 32 is undefined.
    for (uint32_t binding = 0; binding < 32 && (mask >> binding) != 0; ++binding)
    {
        if ((mask & (1u << binding)) == 0)
            continue;
        VkWriteDescriptorSet write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = binding;
        write.dstArrayElement = 0;
        write.descriptorCount = 1;
        // Types and payloads are indexed by binding number, not by position among the set bits, so
        // both arrays must reach the highest binding in the mask.
        write.descriptorType = static_cast<VkDescriptorType>(types[binding]);
        switch (write.descriptorType)
        {
            case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT:
                // Vulkan reads only the info pointer that fits the descriptor type, so the case
                // must pick the union member that was filled in.
                write.pImageInfo = &payloads[binding].image;
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                write.pTexelBufferView = &payloads[binding].texelBufferView;
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
                write.pBufferInfo = &payloads[binding].buffer;
                break;
            default:
                // The binding state never holds other types; nothing valid to write.
                continue;
        }
        vk.vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    }
}
