// The Vulkan format tables: one row of facts per core VkFormat (block extent and size, aspects,
// the physical device's features), the texture-format and render-texture-format mappings with
// their swizzles and fallbacks, and the lookups over them.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

// One row per core format 0..184, filled before main; the feature words are the physical device's
// VkFormatProperties, written once when the context is created.
struct VkFormatInfo
{
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t bytesPerBlock;
    // Bit 0 depth, bit 1 stencil, bit 2 block-compressed.
    uint8_t flags;
    VkFormatFeatureFlags linearTilingFeatures;
    VkFormatFeatureFlags optimalTilingFeatures;
    VkFormatFeatureFlags bufferFeatures;
};
static_assert(sizeof(VkFormatInfo) == 16, "four bytes, then the three masks of VkFormatProperties");

enum VkFormatInfoFlags : uint8_t
{
    kVkFormatDepth = 1,
    kVkFormatStencil = 2,
    kVkFormatCompressed = 4,
};

inline constexpr int kVkFormatInfoCount = 185;
inline constexpr int kVulkanTextureFormatCount = 66;
inline constexpr int kVulkanRenderTextureFormatCount = 32;

// The row of a format, or null for values without one (extension formats lie far beyond 184).
const VkFormatInfo* GetVkFormatInfo(VkFormat format);

// Fills the feature words once per process (later calls return at once) and applies the two
// device adjustments (ARM's blendable B10G11R11, the A2B10G10R10 substitute for render-texture 8).
void InitFormatFeatures(VkPhysicalDevice physicalDevice);
// Test support: zero feature words, the original render-texture tables, not yet initialised.
void ResetFormatFeaturesForTests();
// Test support: a row's feature words set directly.
void SetFormatFeaturesForTests(VkFormat format, VkFormatFeatureFlags linear, VkFormatFeatureFlags optimal,
    VkFormatFeatureFlags buffer);

struct VulkanFormatAndSwizzle
{
    VkFormat format;
    VkComponentMapping swizzle;
};
VulkanFormatAndSwizzle GetVkFormatAndSwizzle(int32_t textureFormat, bool sRGB);
VkFormat GetUnswizzledVkFormat(int32_t textureFormat, bool sRGB);
// The first format of the code's fallback chain with every feature bit for the tiling; 0 for none.
int32_t FindSupportedTextureFormat(int32_t textureFormat, bool sRGB, VkImageTiling tiling, VkFormatFeatureFlags features,
    bool allowSwizzled);
// The fallback code of a texture format (0 ends a chain).
int32_t GetTextureFormatFallback(int32_t textureFormat);
VkFormat GetRenderTextureVkFormat(int32_t renderTextureFormat, bool sRGB);
// Kind 0 none, 1 16-bit depth, anything else the device's depth-stencil format (16-bit depth
// when it must be sampled and the device cannot read depth-stencil).
VkFormat GetDepthVkFormat(int32_t depthKind, bool sampled);

bool IsDepthFormat(VkFormat format);
bool HasStencil(VkFormat format);
bool IsCompressedVkFormat(VkFormat format);
uint32_t GetBytesPerBlock(VkFormat format);
VkExtent2D GetBlockExtent(VkFormat format);
bool HasFormatFeatures(VkFormat format, VkImageTiling tiling, VkFormatFeatureFlags features);
// bytesPerBlock x depth x ceil(width / blockWidth) x ceil(height / blockHeight); 0 for formats
// without a block (undefined or beyond the table).
uint64_t ComputeRegionByteSize(VkFormat format, VkExtent3D extent);
VkExtent3D ComputeMipExtent(VkExtent3D extent, VkFormat format, uint32_t mip);
bool CanBlit(VkFormat source, VkFormat destination);
