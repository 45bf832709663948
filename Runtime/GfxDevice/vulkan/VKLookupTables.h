// Small process-wide lookups of the Vulkan device: the VkFormat of each engine graphics format and
// the sampler address mode of each engine wrap mode.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

inline constexpr int kVulkanGraphicsFormatCount = 146;

// VK_FORMAT_UNDEFINED for formats without a Vulkan form and for numbers outside 0..145.
VkFormat GetVulkanGraphicsFormat(int32_t graphicsFormat);

// Wrap modes 0 repeat, 1 clamp, 2 mirror, 3 mirror once; other values read as repeat.
VkSamplerAddressMode GetVulkanSamplerAddressMode(int32_t wrapMode);
// Without the mirror-clamp extension, mirror once samples like mirror.
void SetMirrorOnceSupported(bool supported);
