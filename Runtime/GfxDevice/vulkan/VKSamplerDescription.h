// The packed 8-byte sampler key every sampling setting of the device reduces to, the sampler
// description derived from it alone, and the write of a fresh descriptor set from the binding
// payloads of one set.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <cstdint>

// The texture sampling settings a key is packed from.
struct SamplerSettings
{
    // 0 point, 1 bilinear, 2 trilinear.
    int32_t filterMode;
    // 0 repeat, 1 clamp, 2 mirror, 3 mirror once.
    int32_t wrapU;
    int32_t wrapV;
    int32_t wrapW;
    int32_t anisoLevel;
    float mipBias;
    // 0 means the sampler compares depth.
    int32_t shadowCompareMode;
};

// Byte 0 anisotropy; byte 1 filter (bits 0-1), shadow compare (2-3), wrap U (4-5), wrap V (6-7);
// byte 2 wrap W; byte 3 zero; bytes 4-7 the mip bias. Compared and hashed as bytes.
struct SamplerKey
{
    uint8_t anisoLevel;
    uint8_t filterAndWrap;
    uint8_t wrapW;
    uint8_t zero;
    float mipBias;
};
static_assert(sizeof(SamplerKey) == 8, "eight bytes");

SamplerKey PackSamplerKey(const SamplerSettings& settings);
VkSamplerCreateInfo MakeSamplerCreateInfo(const SamplerKey& key);

// One binding's descriptor: an image, a texel buffer view or a buffer range, 24 bytes.
union DescriptorPayload
{
    VkDescriptorImageInfo image;
    VkBufferView texelBufferView;
    VkDescriptorBufferInfo buffer;
    uint8_t bytes[24];
};
static_assert(sizeof(DescriptorPayload) == 24, "24-byte payload records");

// One vkUpdateDescriptorSets per binding set in the mask, in binding order.
void WriteDescriptorSet(VkDescriptorSet set, uint32_t mask, const uint8_t* types, const DescriptorPayload* payloads, VkDevice device);
