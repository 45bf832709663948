// The Vulkan format tables: the static facts of both descriptions, the size formula, swizzles and
// fallbacks, depth choice, the blit rule and the device adjustments.
#include "Runtime/GfxDevice/vulkan/VKFormats.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKLookupTables.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The tables are shared by the whole process, so a test that changes masks declares one of these
// first. Resetting on entry removes what earlier tests left, and resetting on exit also runs when
// a failed ASSERT returns early.
struct ScopedFormatFeatures
{
    ScopedFormatFeatures() { ResetFormatFeaturesForTests(); }
    ~ScopedFormatFeatures() { ResetFormatFeaturesForTests(); }
};

// Compares field by field because VkComponentMapping is a plain C struct without an equality
// operator.
bool SameMapping(const VkComponentMapping& a, const VkComponentMapping& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
}

// Picks formats at the edges of the runs, where a wrong first or last value would show. It needs
// no driver, because these facts are filled at static initialisation and do not depend on feature
// masks.
TEST(VulkanFormats, StaticRowsByRunWithAspectsAndCompression)
{
    // One expected row: block extent and bytes, then the three answers derived from the flags.
    struct Case
    {
        VkFormat format;
        uint32_t width, height, bytes;
        bool depth, stencil, compressed;
    };
    // The undefined row expects zeros throughout. The last three entries test the pairing of ASTC
    // extents: format 184 is index 27, and 27 / 2 = 13 selects the last extent, 12x12.
    const Case cases[] = {
        {VK_FORMAT_UNDEFINED, 0, 0, 0, false, false, false},
        {VK_FORMAT_R4G4_UNORM_PACK8, 1, 1, 1, false, false, false},
        {VK_FORMAT_A1R5G5B5_UNORM_PACK16, 1, 1, 2, false, false, false},
        {VK_FORMAT_B8G8R8_SRGB, 1, 1, 3, false, false, false},
        {VK_FORMAT_A2B10G10R10_SINT_PACK32, 1, 1, 4, false, false, false},
        {VK_FORMAT_R16G16B16_SFLOAT, 1, 1, 6, false, false, false},
        {VK_FORMAT_R64G64B64A64_SFLOAT, 1, 1, 32, false, false, false},
        {VK_FORMAT_E5B9G9R9_UFLOAT_PACK32, 1, 1, 4, false, false, false},
        {VK_FORMAT_D16_UNORM, 1, 1, 2, true, false, false},
        {VK_FORMAT_X8_D24_UNORM_PACK32, 1, 1, 4, true, false, false},
        {VK_FORMAT_S8_UINT, 1, 1, 1, false, true, false},
        {VK_FORMAT_D16_UNORM_S8_UINT, 1, 1, 3, true, true, false},
        {VK_FORMAT_D24_UNORM_S8_UINT, 1, 1, 4, true, true, false},
        {VK_FORMAT_D32_SFLOAT_S8_UINT, 1, 1, 5, true, true, false},
        {VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 4, 4, 8, false, false, true},
        {VK_FORMAT_BC3_SRGB_BLOCK, 4, 4, 16, false, false, true},
        {VK_FORMAT_BC4_SNORM_BLOCK, 4, 4, 8, false, false, true},
        {VK_FORMAT_BC7_SRGB_BLOCK, 4, 4, 16, false, false, true},
        {VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK, 4, 4, 8, false, false, true},
        {VK_FORMAT_EAC_R11G11_SNORM_BLOCK, 4, 4, 16, false, false, true},
        {VK_FORMAT_ASTC_4x4_UNORM_BLOCK, 4, 4, 16, false, false, true},
        {VK_FORMAT_ASTC_10x5_UNORM_BLOCK, 10, 5, 16, false, false, true},
        {VK_FORMAT_ASTC_12x10_SRGB_BLOCK, 12, 10, 16, false, false, true},
        {VK_FORMAT_ASTC_12x12_SRGB_BLOCK, 12, 12, 16, false, false, true},
    };
    for (const Case& c : cases)
    {
        const VkExtent2D block = GetBlockExtent(c.format);
        EXPECT_EQ(c.width, block.width) << c.format;
        EXPECT_EQ(c.height, block.height) << c.format;
        EXPECT_EQ(c.bytes, GetBytesPerBlock(c.format)) << c.format;
        EXPECT_EQ(c.depth, IsDepthFormat(c.format)) << c.format;
        EXPECT_EQ(c.stencil, HasStencil(c.format)) << c.format;
        EXPECT_EQ(c.compressed, IsCompressedVkFormat(c.format)) << c.format;
    }
}

// Checks that lookups stay within the table for an extension format, for 185 as the first value
// past the end, and for -1, which turns into a huge unsigned index. Each helper must answer from
// the null row without reading through it.
TEST(VulkanFormats, ExtensionFormatsBeyondTheTableAnswerNothing)
{
    const VkFormat extension = VK_FORMAT_G8B8G8R8_422_UNORM;
    EXPECT_EQ(nullptr, GetVkFormatInfo(extension));
    EXPECT_EQ(nullptr, GetVkFormatInfo(static_cast<VkFormat>(185)));
    EXPECT_EQ(nullptr, GetVkFormatInfo(static_cast<VkFormat>(-1)));
    EXPECT_EQ(0u, GetBytesPerBlock(extension));
    EXPECT_FALSE(IsDepthFormat(extension));
    EXPECT_FALSE(HasFormatFeatures(extension, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
    // Source and destination are equal here, so the refusal comes from the missing row and not
    // from the depth rule.
    EXPECT_FALSE(CanBlit(extension, extension));
    // A size of 0 is the answer for a format without a block, even though the extent itself is not
    // empty.
    EXPECT_EQ(0u, ComputeRegionByteSize(extension, {4, 4, 1}));
}

// Covers rounding up to blocks, depth slices, 64-bit sizes and the lower limits of mip extents.
TEST(VulkanFormats, RegionByteSizeAndMipExtent)
{
    struct Case
    {
        VkFormat format;
        VkExtent3D extent;
        uint64_t bytes;
    };
    // By hand: 6x6 in BC1 is 2 x 2 blocks of 8 bytes, so 32; 20x20 in ASTC 10x5 is 2 x 4 blocks of
    // 16, so 128; 3x2x2 texels of 8 bytes give 96. The last size needs more than 32 bits, so its
    // expected value is computed as uint64_t.
    const Case cases[] = {
        {VK_FORMAT_BC1_RGB_UNORM_BLOCK, {5, 3, 1}, 16},
        {VK_FORMAT_BC1_RGB_UNORM_BLOCK, {6, 6, 1}, 32},
        {VK_FORMAT_ASTC_10x5_UNORM_BLOCK, {20, 20, 1}, 128},
        {VK_FORMAT_R16G16B16A16_SFLOAT, {3, 2, 2}, 96},
        {VK_FORMAT_D32_SFLOAT_S8_UINT, {2, 2, 1}, 20},
        {VK_FORMAT_R8G8B8A8_UNORM, {65536, 65536, 2}, uint64_t(65536) * 65536 * 4 * 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, ComputeRegionByteSize(c.format, c.extent)) << c.format;

    // 256 >> 6 is 4, less than the block, so both sides come back as 8. Depth shifts to 0 and is
    // raised to 1.
    const VkExtent3D astc = ComputeMipExtent({256, 256, 1}, VK_FORMAT_ASTC_8x8_UNORM_BLOCK, 6);
    EXPECT_EQ(8u, astc.width);
    EXPECT_EQ(8u, astc.height);
    EXPECT_EQ(1u, astc.depth);
    // The shift by 5 gives 2, 0 and 0; the zeros are raised to 1, since this format's block is a
    // single texel.
    const VkExtent3D volume = ComputeMipExtent({64, 16, 8}, VK_FORMAT_R8_UNORM, 5);
    EXPECT_EQ(2u, volume.width);
    EXPECT_EQ(1u, volume.height);
    EXPECT_EQ(1u, volume.depth);
}

// Checks both lookups on each code, so that a swizzled row gives a format from one and undefined
// from the other.
TEST(VulkanFormats, TextureFormatColumnsAndSwizzles)
{
    // Zero is VK_COMPONENT_SWIZZLE_IDENTITY, so an empty mapping stands for no reordering.
    const VkComponentMapping identity = {};
    const VkComponentMapping gbar = {VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A, VK_COMPONENT_SWIZZLE_R};
    const VkComponentMapping rgb1 = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_ONE};
    struct Case
    {
        int32_t code;
        bool sRGB;
        VkFormat format;
        VkComponentMapping swizzle;
        VkFormat unswizzled;
    };
    // Code 9 with sRGB shows that a missing format also drops the row's swizzle. Codes 66 and -3
    // lie just past the table and below it, and behave like a code without any format.
    const Case cases[] = {
        {5, false, VK_FORMAT_R8G8B8A8_UNORM, gbar, VK_FORMAT_UNDEFINED},
        {3, true, VK_FORMAT_R8G8B8_SRGB, rgb1, VK_FORMAT_UNDEFINED},
        {10, true, VK_FORMAT_BC1_RGB_SRGB_BLOCK, identity, VK_FORMAT_BC1_RGB_SRGB_BLOCK},
        {9, true, VK_FORMAT_UNDEFINED, identity, VK_FORMAT_UNDEFINED},
        {4, false, VK_FORMAT_R8G8B8A8_UNORM, identity, VK_FORMAT_R8G8B8A8_UNORM},
        {66, false, VK_FORMAT_UNDEFINED, identity, VK_FORMAT_UNDEFINED},
        {-3, false, VK_FORMAT_UNDEFINED, identity, VK_FORMAT_UNDEFINED},
    };
    for (const Case& c : cases)
    {
        const VulkanFormatAndSwizzle result = GetVkFormatAndSwizzle(c.code, c.sRGB);
        EXPECT_EQ(c.format, result.format) << c.code;
        EXPECT_TRUE(SameMapping(c.swizzle, result.swizzle)) << c.code;
        EXPECT_EQ(c.unswizzled, GetUnswizzledVkFormat(c.code, c.sRGB)) << c.code;
    }
}

// Builds a small set of supported formats and follows the chains over it. The expected values are
// texture codes, and 0 means that the chain ended without a match.
TEST(VulkanFormats, SupportedFormatSearchFollowsTheFallbackChains)
{
    ScopedFormatFeatures features;
    // Every mask is still zero, so the search passes 18, 15, 16 and 17 before it ends at 0.
    EXPECT_EQ(0, FindSupportedTextureFormat(18, false, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, false));
    // With optimal tiling only three formats can be sampled. R16G16_SFLOAT is left out on purpose,
    // so chains through code 16 have to go on to 17.
    SetFormatFeaturesForTests(VK_FORMAT_R16_SFLOAT, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0);
    SetFormatFeaturesForTests(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0);
    SetFormatFeaturesForTests(VK_FORMAT_R16G16B16A16_SFLOAT, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0);
    struct Case
    {
        int32_t code;
        VkImageTiling tiling;
        bool allowSwizzled;
        int32_t expected;
    };
    // Code 9 gives 15 with or without swizzles, because its own format has no feature bits. Code 3
    // moves on to 4, whereas code 5 is accepted itself once swizzles are allowed. Code 23 passes
    // 20 and code 24 passes 16, and both end at 17.
    const Case cases[] = {
        {18, VK_IMAGE_TILING_OPTIMAL, false, 15},
        {9, VK_IMAGE_TILING_OPTIMAL, false, 15},
        {9, VK_IMAGE_TILING_OPTIMAL, true, 15},
        {3, VK_IMAGE_TILING_OPTIMAL, false, 4},
        {5, VK_IMAGE_TILING_OPTIMAL, true, 5},
        {23, VK_IMAGE_TILING_OPTIMAL, false, 17},
        {24, VK_IMAGE_TILING_OPTIMAL, false, 17},
        {0, VK_IMAGE_TILING_OPTIMAL, false, 0},
        // Linear tiling reads the linear word: R16_SFLOAT has none there, the chain ends at 17's 0.
        {18, VK_IMAGE_TILING_LINEAR, false, 0},
        {12, VK_IMAGE_TILING_LINEAR, false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FindSupportedTextureFormat(c.code, false, c.tiling, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, c.allowSwizzled))
            << c.code;
}

// Gives the formats blit bits directly, so that each refusal has a single cause: a missing
// direction bit or unequal depth formats.
TEST(VulkanFormats, BlitNeedsTheFeaturesAndEqualDepthFormats)
{
    ScopedFormatFeatures features;
    const VkFormatFeatureFlags blit = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
    for (VkFormat format : {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT})
        SetFormatFeaturesForTests(format, 0, blit, 0);
    // Source bit only, which makes the two directions between this format and R8G8B8A8 give
    // different answers below.
    SetFormatFeaturesForTests(VK_FORMAT_R16G16B16A16_SFLOAT, 0, VK_FORMAT_FEATURE_BLIT_SRC_BIT, 0);
    EXPECT_TRUE(CanBlit(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_TRUE(CanBlit(VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT));
    // Both formats have both blit bits, so only the rule about unequal depth formats can refuse
    // this pair.
    EXPECT_FALSE(CanBlit(VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT));
    EXPECT_FALSE(CanBlit(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D24_UNORM_S8_UINT));
    EXPECT_TRUE(CanBlit(VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_FALSE(CanBlit(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT));
    // Before the device fills the masks nothing is supported.
    ResetFormatFeaturesForTests();
    EXPECT_FALSE(HasFormatFeatures(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
    // An empty request is met by any mask, including the zero mask of the undefined row.
    EXPECT_TRUE(HasFormatFeatures(VK_FORMAT_UNDEFINED, VK_IMAGE_TILING_OPTIMAL, 0));
    EXPECT_FALSE(CanBlit(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM));
}

// Runs the real device query against the fake driver and checks the two adjustments made after it,
// then that a second call does not query again.
TEST(VulkanFormats, DeviceFeaturesFillOnceWithTheVendorAndTenBitAdjustments)
{
    ScopedFormatFeatures features;
    FakeVulkanDriver driver;
    // Selects the vendor branch, which adds the blend bit to B10G11R11 after the query.
    driver.properties.vendorID = 0x13B5;
    VkFormatProperties a2b10 = {};
    a2b10.optimalTilingFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    VkFormatProperties a2r10 = {};
    // Sampling without rendering: one of the two required bits is missing, which is enough to
    // trigger the substitute because the other layout has both.
    a2r10.optimalTilingFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    driver.formats = {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, a2b10}, {VK_FORMAT_A2R10G10B10_UNORM_PACK32, a2r10}};
    // Read before the query to show that the starting table holds the other layout, so the later
    // change must come from InitFormatFeatures.
    EXPECT_EQ(VK_FORMAT_A2R10G10B10_UNORM_PACK32, GetRenderTextureVkFormat(8, false));
    InitFormatFeatures(nullptr);
    EXPECT_EQ(VK_FORMAT_A2B10G10R10_UNORM_PACK32, GetRenderTextureVkFormat(8, false));
    EXPECT_EQ(VK_FORMAT_A2B10G10R10_UNORM_PACK32, GetRenderTextureVkFormat(8, true));
    EXPECT_TRUE(HasFormatFeatures(VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_IMAGE_TILING_OPTIMAL,
        VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT));
    // The query loop starts at 1, so the undefined row must still have no features.
    EXPECT_EQ(0u, GetVkFormatInfo(VK_FORMAT_UNDEFINED)->optimalTilingFeatures);
    // A second context in the same process reuses what the first learnt.
    driver.formats.clear();
    // The driver's format list is now empty, so a repeated query could not report the sampling bit
    // again. The check below passes only because the call returns at the initialised flag.
    InitFormatFeatures(nullptr);
    EXPECT_TRUE(HasFormatFeatures(VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
}

// Sets the caps by hand, as the depth choices read them on every call. No format reset is needed,
// since device adjustments touch only render-texture code 8, which is not used here.
TEST(VulkanFormats, RenderTextureAndDepthFormatsFollowTheDevice)
{
    GraphicsCapsVulkan& caps = GetGraphicsCaps().vulkanCaps;
    // The caps are shared through a reference, so a copy is kept and written back at the end. The
    // checks in between are all EXPECTs, which do not return early, so the restore is reached.
    const GraphicsCapsVulkan saved = caps;
    caps.depthStencilFormat = VK_FORMAT_D32_SFLOAT_S8_UINT;
    caps.supportsReadableDepthStencil = false;
    EXPECT_EQ(VK_FORMAT_D32_SFLOAT_S8_UINT, GetRenderTextureVkFormat(1, false));
    EXPECT_EQ(VK_FORMAT_R8G8B8A8_SRGB, GetRenderTextureVkFormat(0, true));
    EXPECT_EQ(VK_FORMAT_B8G8R8A8_SRGB, GetRenderTextureVkFormat(20, true));
    // A code without an sRGB variant returns its normal format even when sRGB is requested.
    EXPECT_EQ(VK_FORMAT_R16G16B16A16_SFLOAT, GetRenderTextureVkFormat(2, true));
    // Code 7 has a table entry that is undefined, while 40 lies past the 32 entries; callers see
    // the same result for both.
    EXPECT_EQ(VK_FORMAT_UNDEFINED, GetRenderTextureVkFormat(7, false));
    EXPECT_EQ(VK_FORMAT_UNDEFINED, GetRenderTextureVkFormat(40, false));
    EXPECT_EQ(VK_FORMAT_UNDEFINED, GetDepthVkFormat(0, false));
    EXPECT_EQ(VK_FORMAT_D16_UNORM, GetDepthVkFormat(1, false));
    EXPECT_EQ(VK_FORMAT_D32_SFLOAT_S8_UINT, GetDepthVkFormat(2, false));
    // The only case where the sampled flag matters: the device's format cannot be read, so 16-bit
    // depth replaces it. The same request gives the device's format once the cap is set.
    EXPECT_EQ(VK_FORMAT_D16_UNORM, GetDepthVkFormat(2, true));
    caps.supportsReadableDepthStencil = true;
    EXPECT_EQ(VK_FORMAT_D32_SFLOAT_S8_UINT, GetDepthVkFormat(2, true));
    caps = saved;
}

// Tests the separate lookup tables for graphics formats and sampler wrap modes. The codes in the
// first loop include 0 and -1 and must all give the undefined format.
TEST(VulkanLookupTables, GraphicsFormatsAndWrapModes)
{
    for (int32_t none : {0, 78, 83, 107, 116, 140, 145, 146, -1})
        EXPECT_EQ(VK_FORMAT_UNDEFINED, GetVulkanGraphicsFormat(none)) << none;
    // Different codes may share one Vulkan format, as 89 and 91 do here and 117 and 119 below, so
    // the mapping cannot be inverted.
    EXPECT_EQ(VK_FORMAT_D32_SFLOAT_S8_UINT, GetVulkanGraphicsFormat(89));
    EXPECT_EQ(VK_FORMAT_D32_SFLOAT_S8_UINT, GetVulkanGraphicsFormat(91));
    EXPECT_EQ(VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK, GetVulkanGraphicsFormat(117));
    EXPECT_EQ(VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK, GetVulkanGraphicsFormat(119));
    EXPECT_EQ(VK_FORMAT_A2R10G10B10_UNORM_PACK32, GetVulkanGraphicsFormat(56));
    EXPECT_EQ(VK_FORMAT_A2R10G10B10_UNORM_PACK32, GetVulkanGraphicsFormat(76));
    EXPECT_EQ(VK_FORMAT_X8_D24_UNORM_PACK32, GetVulkanGraphicsFormat(144));

    EXPECT_EQ(VK_SAMPLER_ADDRESS_MODE_REPEAT, GetVulkanSamplerAddressMode(0));
    EXPECT_EQ(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, GetVulkanSamplerAddressMode(1));
    EXPECT_EQ(VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT, GetVulkanSamplerAddressMode(2));
    EXPECT_EQ(VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE, GetVulkanSamplerAddressMode(3));
    // Without support, mode 3 falls back to the plain mirrored repeat that mode 2 uses.
    SetMirrorOnceSupported(false);
    EXPECT_EQ(VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT, GetVulkanSamplerAddressMode(3));
    // The setting persists between calls, so it is switched back on for whatever runs next, and
    // the check confirms that the first answer returns.
    SetMirrorOnceSupported(true);
    EXPECT_EQ(VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE, GetVulkanSamplerAddressMode(3));
}
