// Texture creation and upload on the fake driver: the format choice with its sRGB and swizzle
// rules, staging alignment, one copy for every layer and mip with aligned offsets, the barriers
// around it, refusals (unsupported format, short data), render-texture images with storage views,
// reformatted copies and sub-image uploads.
#include "Runtime/GfxDevice/vulkan/VKTextureUpload.h"

#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using VulkanTextureUpload = TextureManagerTest;

// Checks the upload code at three levels. The rule test calls the pure helpers directly. The
// fake-driver tests declare which formats can be sampled, run one upload function and compare the
// recorded image infos, barriers and copy regions with worked values; those records pile up, so
// table-driven tests clear the ones they index before each case. The Lavapipe tests run real
// commands and compare the bytes read back, which covers the pixel conversions that the fake
// driver cannot show.
constexpr VkFormatFeatureFlags kSampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
}

TEST(VulkanTextureUploadRules, SRGBVariantsConversionModesAndStagingAlignment)
{
    // These are all the codes the switch lists, so a code dropped from it fails here by number.
    for (int32_t code : {1, 9, 15, 16, 17, 18, 19, 20, 23, 24, 41, 42, 43, 44})
        EXPECT_FALSE(TextureFormatHasSRGBVariant(code)) << code;
    // 25 and 45 sit just past listed codes and guard the ends of those runs.
    for (int32_t code : {3, 4, 10, 12, 25, 45})
        EXPECT_TRUE(TextureFormatHasSRGBVariant(code)) << code;

    struct Case
    {
        int32_t source;
        int32_t chosen;
        VKTextureConversion expected;
    };
    // The pair 10 to 10 shows that equality wins over the decompression ranges. 24 and 65 are the
    // edges of two ranges, and 3 and 13 lie outside them, so they go to the blitter.
    const Case conversions[] = {
        {4, 4, kVKTextureCopy}, {10, 10, kVKTextureCopy}, {10, 4, kVKTextureDecompress}, {24, 20, kVKTextureDecompress},
        {34, 4, kVKTextureDecompress}, {65, 4, kVKTextureDecompress}, {3, 4, kVKTextureBlit}, {13, 4, kVKTextureBlit},
    };
    for (const Case& c : conversions)
        EXPECT_EQ(c.expected, ChooseTextureConversion(c.source, c.chosen)) << c.source << " -> " << c.chosen;

    // Block sizes of 4, 3, 2, 8, 16 and 12 bytes. The 3-byte case needs the full product 12, and
    // the 2-byte case is raised to 4.
    const std::pair<VkFormat, uint32_t> alignments[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, 4}, {VK_FORMAT_R8G8B8_UNORM, 12}, {VK_FORMAT_R16_SFLOAT, 4}, {VK_FORMAT_BC1_RGB_UNORM_BLOCK, 8},
        {VK_FORMAT_BC7_UNORM_BLOCK, 16}, {VK_FORMAT_R32G32B32_SFLOAT, 12},
    };
    for (const auto& a : alignments)
        EXPECT_EQ(a.second, StagingAlignment(a.first)) << a.first;
}

TEST_F(VulkanTextureUpload, TheFormatSearchDropsSRGBWhereThereIsNoneAndSkipsSwizzledRowsForAttachments)
{
    // Just these three formats can be sampled. BC1 and three-byte RGB are left out, so requests
    // for them have to fall back.
    Support(VK_FORMAT_R8G8B8A8_UNORM, kSampled);
    Support(VK_FORMAT_R8G8B8A8_SRGB, kSampled);
    Support(VK_FORMAT_R16_SFLOAT, kSampled);
    struct Case
    {
        const char* what;
        int32_t code;
        bool sRGB;
        VkImageUsageFlags usage;
        VkFormat expected;
    };
    // The half float row asks for sRGB and must still find the linear format, because code 15
    // loses the flag before the search. The last two rows both land on RGBA8, one from RGB and one
    // from BC1.
    const Case cases[] = {
        {"sRGB colour", 4, true, 0, VK_FORMAT_R8G8B8A8_SRGB},
        {"half float asked as sRGB", 15, true, 0, VK_FORMAT_R16_SFLOAT},
        {"RGB rows for a colour attachment", 3, false, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_FORMAT_R8G8B8A8_UNORM},
        {"BC1 without BC1 sampling", 10, false, 0, VK_FORMAT_R8G8B8A8_UNORM},
    };
    for (const Case& c : cases)
    {
        // Cleared so that entry 0 below belongs to this case.
        driver.imageInfos.clear();
        VKImage* image = CreateTextureImage(manager->GetUploadContext(), &recorder, kVKImageDimension2D, VKTextureSourceData{nullptr, 0, 1},
            {8, 8, 1}, c.code, c.sRGB, 1, c.usage, 1);
        ASSERT_NE(nullptr, image) << c.what;
        ASSERT_EQ(1u, driver.imageInfos.size()) << c.what;
        EXPECT_EQ(c.expected, driver.imageInfos[0].format) << c.what;
        // 7 is transfer source (1), transfer destination (2) and sampled (4), added on top of the
        // usage asked for.
        EXPECT_EQ(c.usage | 7u, driver.imageInfos[0].usage) << c.what;
        VKResource::DestroyResourceNow(image);
    }
}

// No format is declared as supported, so the search finds no fallback either.
TEST_F(VulkanTextureUpload, AnUnsupportedFormatWarnsAndMakesNothing)
{
    LogTestCapture log;
    EXPECT_EQ(nullptr, CreateTextureImage(manager->GetUploadContext(), &recorder, kVKImageDimension2D, VKTextureSourceData{nullptr, 0, 1},
                           {8, 8, 1}, 10, true, 1, 0, 1));
    // The two numbers are the format code and the sRGB flag. Code 10 has an sRGB variant, so the
    // flag is still 1 when the warning is printed.
    EXPECT_NE(std::string::npos, log.AllPrinted().find("Warning: Unsupported format 10 1, will likely crash!"));
    // The refusal comes before image creation, so there is nothing to release.
    EXPECT_TRUE(driver.imageInfos.empty());
}

TEST_F(VulkanTextureUpload, WithoutPixelsTheImageGetsItsViewsButNoCopy)
{
    Support(VK_FORMAT_R8G8B8A8_UNORM, kSampled);
    VKImage* image = CreateTextureImage(manager->GetUploadContext(), &recorder, kVKImageDimension2D, VKTextureSourceData{nullptr, 0, 1},
        {8, 8, 1}, 4, false, 4, 0, 1);
    ASSERT_NE(nullptr, image);
    // No barrier was recorded, so the image is still in the layout it was created with.
    EXPECT_EQ(VK_IMAGE_LAYOUT_UNDEFINED, image->layout);
    EXPECT_NE(0u, image->mainView);
    EXPECT_TRUE(samplers.bufferToImageCopies.empty());
    EXPECT_TRUE(driver.imageBarriers.empty());
    VKResource::DestroyResourceNow(image);
}

// Two layers of three RGBA32 mips: one copy, offsets raised to the staging alignment after each
// mip, and the image ends where shaders read it.
TEST_F(VulkanTextureUpload, OneCopyCoversEveryLayerAndMipAtAlignedOffsets)
{
    Support(VK_FORMAT_R8G8B8A8_UNORM, kSampled);
    Support(VK_FORMAT_BC1_RGB_UNORM_BLOCK, kSampled);
    struct Case
    {
        const char* what;
        int32_t code;
        uint32_t layers;
        uint32_t mips;
        std::vector<uint64_t> offsets;
        std::vector<uint32_t> widths;
        uint64_t stagingSize;
    };
    // RGBA32 mips of 8x8, 4x4 and 2x2 take 256, 64 and 16 bytes, so layer 1 starts at 336 and the
    // total is 672. BC1 needs four 8-byte blocks for mip 0 and one for each later mip: 32 + 8 + 8
    // + 8 = 56. Its last two widths stay 4, although those mips are 2 and 1 texels wide.
    const Case cases[] = {
        {"RGBA32", 4, 2, 3, {0, 256, 320, 336, 592, 656}, {8, 4, 2, 8, 4, 2}, 672},
        {"BC1 mips stay whole blocks", 10, 1, 4, {0, 32, 40, 48}, {8, 4, 4, 4}, 56},
    };
    for (const Case& c : cases)
    {
        samplers.bufferToImageCopies.clear();
        driver.imageBarriers.clear();
        driver.imageBarrierStages.clear();
        // In both cases the sizes are multiples of the alignment, so there is no padding and the
        // source chain is exactly as long as the staging buffer.
        std::vector<uint8_t> pixels(size_t(c.stagingSize), 7);
        VKImage* image = CreateTextureImage(manager->GetUploadContext(), &recorder, kVKImageDimension2DArray,
            VKTextureSourceData{pixels.data(), uint32_t(pixels.size()), c.layers}, {8, 8, 1}, c.code, false, c.mips, 0, 1);
        ASSERT_NE(nullptr, image) << c.what;
        // The staging buffer is the last buffer created, so its size is the last one recorded.
        EXPECT_EQ(c.stagingSize, driver.bufferSizes.back().second) << c.what;
        ASSERT_EQ(1u, samplers.bufferToImageCopies.size()) << c.what;
        const FakeSamplerRecord::Copy& copy = samplers.bufferToImageCopies[0];
        EXPECT_EQ(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, copy.layout) << c.what;
        ASSERT_EQ(c.offsets.size(), copy.regions.size()) << c.what;
        for (size_t i = 0; i < copy.regions.size(); ++i)
        {
            EXPECT_EQ(c.offsets[i], copy.regions[i].bufferOffset) << c.what << " region " << i;
            EXPECT_EQ(c.widths[i], copy.regions[i].imageExtent.width) << c.what << " region " << i;
            // Regions are ordered by layer, then mip. With three mips, region 4 is layer 1, mip 1,
            // at offset 592.
            EXPECT_EQ(uint32_t(i / c.mips), copy.regions[i].imageSubresource.baseArrayLayer) << c.what;
            EXPECT_EQ(uint32_t(i % c.mips), copy.regions[i].imageSubresource.mipLevel) << c.what;
        }
        EXPECT_EQ((std::vector<VkImageLayout>{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}),
            NewLayouts()) << c.what;
        // Two barriers: one into the transfer stage before the copy and one out to the shaders
        // after it.
        ASSERT_EQ(2u, driver.imageBarrierStages.size());
        EXPECT_EQ(uint32_t(VK_PIPELINE_STAGE_TRANSFER_BIT), driver.imageBarrierStages[0].second);
        EXPECT_EQ(uint32_t(VK_PIPELINE_STAGE_VERTEX_SHADER_BIT), driver.imageBarrierStages[1].second);
        // The image must carry the recorder's fence value, since the recorded copy still has to
        // write to it.
        EXPECT_EQ(recorder.GetFenceValue(), image->GetLastUse());
        VKResource::DestroyResourceNow(image);
    }
}

TEST_F(VulkanTextureUpload, DataShorterThanTheChainIsRefusedUnread)
{
    Support(VK_FORMAT_R8G8B8A8_UNORM, kSampled);
    LogTestCapture log;
    // An 8x8 RGBA32 mip needs 256 bytes, so this is one byte short, the closest length that must
    // be refused.
    std::vector<uint8_t> pixels(255);
    EXPECT_EQ(nullptr, CreateTextureImage(manager->GetUploadContext(), &recorder, kVKImageDimension2D,
                           VKTextureSourceData{pixels.data(), uint32_t(pixels.size()), 1}, {8, 8, 1}, 4, false, 1, 0, 1));
    EXPECT_NE(std::string::npos, log.AllPrinted().find("Texture data is too short"));
    // The length check comes before staging and recording, so no copy may appear.
    EXPECT_TRUE(samplers.bufferToImageCopies.empty());
}

TEST_F(VulkanTextureUpload, RenderTexturesWithStorageAndSRGBAreLinearWithSRGBMainViews)
{
    struct Case
    {
        const char* what;
        VkImageUsageFlags usage;
        bool sRGB;
        VkFormat imageFormat;
        VkImageUsageFlags expectedUsage;
        bool mutableFormat;
    };
    // 0x93 is both transfer bits (1 and 2), colour attachment (0x10) and input attachment (0x80).
    // Storage adds 8, giving 0x9B. Transient (0x40) drops the transfer bits, giving 0xD0.
    const Case cases[] = {
        {"plain", 0, false, VK_FORMAT_R8G8B8A8_UNORM, 0x93, false},
        {"transient", VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, false, VK_FORMAT_R8G8B8A8_UNORM, 0xD0, false},
        {"storage sRGB", VK_IMAGE_USAGE_STORAGE_BIT, true, VK_FORMAT_R8G8B8A8_UNORM, 0x9B, true},
        {"sRGB", 0, true, VK_FORMAT_R8G8B8A8_SRGB, 0x93, false},
    };
    for (const Case& c : cases)
    {
        driver.imageInfos.clear();
        driver.viewInfos.clear();
        VKImage* image = CreateRenderTextureImage(manager->GetUploadContext(), kVKImageDimension2D, 1, {16, 16, 1}, 0, c.sRGB, 1, c.usage, 1);
        ASSERT_NE(nullptr, image) << c.what;
        EXPECT_EQ(c.imageFormat, driver.imageInfos[0].format) << c.what;
        EXPECT_EQ(c.expectedUsage, driver.imageInfos[0].usage) << c.what;
        // The mutable flag is expected just where the image format and the main view format
        // differ, which is storage combined with sRGB.
        EXPECT_EQ(c.mutableFormat, (driver.imageInfos[0].flags & VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT) != 0) << c.what;
        ASSERT_FALSE(driver.viewInfos.empty()) << c.what;
        // The first view is the main one and follows the sRGB request even when the image itself
        // is linear.
        EXPECT_EQ(c.sRGB ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM, driver.viewInfos[0].format) << c.what;
        // With storage a second view is made, and it must be linear.
        if ((c.usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0)
        {
            ASSERT_EQ(2u, driver.viewInfos.size()) << c.what;
            EXPECT_EQ(VK_FORMAT_R8G8B8A8_UNORM, driver.viewInfos[1].format) << c.what;
        }
        VKResource::DestroyResourceNow(image);
    }
}

TEST_F(VulkanTextureUpload, AReformattedCopyCopiesEachMipOnceOverAllLayers)
{
    VKImage* source = CreateRenderTextureImage(manager->GetUploadContext(), kVKImageDimension2DArray, 3, {16, 16, 1}, 0, false, 3, 0, 1);
    ASSERT_NE(nullptr, source);
    // Gives the source a layout to come back to, which the check after the copy relies on.
    source->Transition(&recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    driver.copyRegions.clear();
    VKImage* copy = CreateReformattedCopy(manager->GetUploadContext(), &recorder, source, kVKImageDimension2DArray, 4, false);
    ASSERT_NE(nullptr, copy);
    // Three regions for three mips, each spanning the three layers, rather than one for each layer
    // and mip.
    ASSERT_EQ(3u, driver.copyRegions.size());
    for (uint32_t mip = 0; mip < 3; ++mip)
    {
        EXPECT_EQ(mip, driver.copyRegions[mip].srcSubresource.mipLevel);
        EXPECT_EQ(3u, driver.copyRegions[mip].dstSubresource.layerCount);
        // The extents halve from 16 to 8 to 4.
        EXPECT_EQ(16u >> mip, driver.copyRegions[mip].extent.width);
    }
    EXPECT_EQ(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, copy->layout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, source->layout);
    // The format is looked up before an image is made, so this refusal leaves nothing to destroy.
    EXPECT_EQ(nullptr, CreateReformattedCopy(manager->GetUploadContext(), &recorder, source, kVKImageDimension2DArray, 0, false))
        << "a format without a Vulkan format";
    VKResource::DestroyResourceNow(copy);
    VKResource::DestroyResourceNow(source);
}

TEST_F(VulkanTextureUpload, ASubImageIsCopiedAtItsOffsetAndTheImageReturnsToItsLayout)
{
    Support(VK_FORMAT_R8G8B8A8_UNORM, kSampled);
    VKImage* image = CreateTextureImage(manager->GetUploadContext(), &recorder, kVKImageDimension2D, VKTextureSourceData{nullptr, 0, 1},
        {16, 16, 1}, 4, false, 2, 0, 1);
    ASSERT_NE(nullptr, image);
    // The image was made without pixels and is still UNDEFINED. Vulkan cannot transition an image
    // back to that layout, so it gets a real one before the upload has to restore it.
    image->Transition(&recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    // Two rows of three RGBA pixels: 12 bytes a row, 24 in all, exactly what a 3x2 region needs.
    std::vector<uint8_t> bytes(4 * 3 * 2, 9);
    // Mip 1 is 8x8, so the rectangle from (2, 5) to (5, 7) lies inside it.
    ASSERT_TRUE(UploadSubImage(manager->GetUploadContext(), &recorder, image, VKSubImageData{bytes.data(), 12, 2}, 1, {2, 5}, {3, 2, 1}));
    ASSERT_EQ(1u, samplers.bufferToImageCopies.size());
    const VkBufferImageCopy& region = samplers.bufferToImageCopies[0].regions[0];
    EXPECT_EQ(1u, region.imageSubresource.mipLevel);
    EXPECT_EQ(2, region.imageOffset.x);
    EXPECT_EQ(5, region.imageOffset.y);
    EXPECT_EQ(3u, region.imageExtent.width);
    EXPECT_EQ(uint32_t(VK_IMAGE_ASPECT_COLOR_BIT), region.imageSubresource.aspectMask);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, image->layout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, NewLayouts().back());

    // The copy reads the extent in the image's format: fewer bytes would be read past their end.
    LogTestCapture log;
    // A 4x4 region needs 64 bytes and 24 are given.
    EXPECT_FALSE(UploadSubImage(manager->GetUploadContext(), &recorder, image, VKSubImageData{bytes.data(), 12, 2}, 0, {0, 0}, {4, 4, 1}));
    // Still the one copy from the successful upload above.
    EXPECT_EQ(1u, samplers.bufferToImageCopies.size());
    EXPECT_NE(std::string::npos, log.AllPrinted().find("Texture region data is too short"));
    VKResource::DestroyResourceNow(image);
}

namespace
{
using VulkanLavapipeTextures = LavapipeTextureTest;

// Widens a channel to 8 bits by repeating its top bits below it, so that full intensity stays
// full: with 5 bits, 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. It holds for 4 to 8
// bits; fewer would make the right shift negative.
uint32_t Expand(uint32_t value, int bits)
{
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}
}

// Every layer, mip and depth slice lands where its bytes were in the source chain.
TEST_F(VulkanLavapipeTextures, EveryDimensionUploadsItsWholeChain)
{
    struct Case
    {
        const char* what;
        int32_t dimension;
        VkExtent3D extent;
        uint32_t layers;
        uint32_t mips;
    };
    // A cube counts as six layers, so the cube array of 12 holds two cubes. The 3D case has one
    // layer and four slices instead.
    const Case cases[] = {
        {"2D", kVKImageDimension2D, {16, 8, 1}, 1, 3},
        {"3D", kVKImageDimension3D, {8, 8, 4}, 1, 2},
        {"cube", kVKImageDimensionCube, {8, 8, 1}, 6, 2},
        {"2D array", kVKImageDimension2DArray, {8, 4, 1}, 3, 2},
        {"cube array", kVKImageDimensionCubeArray, {4, 4, 1}, 12, 1},
    };
    for (const Case& c : cases)
    {
        // Bytes of one layer at 4 bytes a pixel. Depth shrinks with the mips but the layer count
        // does not: the 3D case is 8x8x4x4 = 1024 plus 4x4x2x4 = 128, so 1152.
        uint64_t chain = 0;
        for (uint32_t mip = 0; mip < c.mips; ++mip)
            chain += uint64_t(std::max(c.extent.width >> mip, 1u)) * std::max(c.extent.height >> mip, 1u) * std::max(c.extent.depth >> mip, 1u) * 4;
        const std::vector<uint8_t> pixels = Pattern(size_t(chain * c.layers), uint32_t(c.dimension));
        recorder->Reset(1);
        recorder->Begin(kVKRecordPrimary, 0, 0, 0);
        VKImage* image = Upload(c.dimension, c.extent, c.layers, c.mips, 4, pixels);
        ASSERT_NE(nullptr, image) << c.what;
        EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, image->layout) << c.what;
        uint64_t size = 0;
        VKBufferResource* back = ReadBackChain(image, size);
        ASSERT_NE(nullptr, back) << c.what;
        const std::vector<uint8_t> read = SubmitAndRead(back, size);
        // RGBA32 is uploaded without conversion, so the bytes read back must equal the source
        // chain exactly.
        EXPECT_EQ(std::string::npos, FirstDifference(pixels, read)) << c.what << " differs at byte " << FirstDifference(pixels, read);
    }
}

// BC1 without sampling support is decoded on the CPU into RGBA8, the 2x2 mip included; RGB rows
// asked for as a colour attachment go through the blitter into RGBA8.
TEST_F(VulkanLavapipeTextures, ConvertedFormatsReadBackAsTheCpuConversion)
{
    // Takes all features away from BC1, so the format search has to pass it over even if the
    // driver supports it.
    SetFormatFeaturesForTests(VK_FORMAT_BC1_RGB_UNORM_BLOCK, 0, 0, 0);
    // Four blocks for the 8x8 mip, then one for the 4x4 mip and one for the 2x2 mip.
    const uint16_t blocks[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x8410, 0x001F};
    std::vector<uint8_t> bc1;
    for (uint16_t color : blocks)
    {
        // Both endpoints hold the same colour, low byte first, and all indices are 0, so the whole
        // block decodes to one flat colour.
        const uint8_t block[8] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color), uint8_t(color >> 8), 0, 0, 0, 0};
        bc1.insert(bc1.end(), block, block + 8);
    }
    VKImage* decoded = Upload(kVKImageDimension2D, {8, 8, 1}, 1, 3, 10, bc1);
    ASSERT_NE(nullptr, decoded);
    EXPECT_EQ(VK_FORMAT_R8G8B8A8_UNORM, decoded->format);
    uint64_t size = 0;
    VKBufferResource* back = ReadBackChain(decoded, size);
    ASSERT_NE(nullptr, back);
    // The size counts decoded RGBA8 pixels: 8x8, 4x4 and 2x2 at 4 bytes each.
    ASSERT_EQ(uint64_t(256 + 64 + 16), size);

    std::vector<uint8_t> expected;
    // Splits 5-6-5 bits into channels. 0x8410 holds 16, 32 and 16, which expand to 132, 130 and
    // 132; alpha is opaque.
    auto texel = [&expected](uint16_t color) {
        expected.push_back(uint8_t(Expand(color >> 11, 5)));
        expected.push_back(uint8_t(Expand((color >> 5) & 63, 6)));
        expected.push_back(uint8_t(Expand(color & 31, 5)));
        expected.push_back(255);
    };
    // Blocks run row by row, two to a row: pixel (5, 2) falls in block 0 * 2 + 1 = 1.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            texel(blocks[(y / 4) * 2 + x / 4]);
    for (int i = 0; i < 16; ++i)
        texel(blocks[4]);
    // The last block describes 16 texels, but the 2x2 mip keeps four of them.
    for (int i = 0; i < 4; ++i)
        texel(blocks[5]);
    std::vector<uint8_t> read = SubmitAndRead(back, size);
    EXPECT_EQ(std::string::npos, FirstDifference(expected, read)) << "decompressed, byte " << FirstDifference(expected, read);

    recorder->Reset(2);
    recorder->Begin(kVKRecordPrimary, 0, 0, 0);
    const std::vector<uint8_t> rgb = Pattern(6 * 4 * 3, 5);
    // The attachment usage rules out swizzled formats, and code 3 is not in the decompression
    // ranges, so these pixels take the blitter path.
    VKImage* widened = Upload(kVKImageDimension2D, {6, 4, 1}, 1, 1, 3, rgb, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    ASSERT_NE(nullptr, widened);
    EXPECT_EQ(VK_FORMAT_R8G8B8A8_UNORM, widened->format);
    back = ReadBackChain(widened, size);
    ASSERT_NE(nullptr, back);
    expected.clear();
    // Each RGB triple keeps its channel order and gains an opaque alpha.
    for (size_t i = 0; i < rgb.size(); i += 3)
        expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    read = SubmitAndRead(back, size);
    EXPECT_EQ(std::string::npos, FirstDifference(expected, read)) << "blitted, byte " << FirstDifference(expected, read);
}
