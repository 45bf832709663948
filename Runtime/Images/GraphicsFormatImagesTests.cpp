// GfxFormat sizes at the block, bits-per-pixel and mip-chain rules, and image conversion over
// the caller's memory for plain and block-compressed sources.
#include "Runtime/Images/GraphicsFormatImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(GraphicsFormatImages, ImageSizesFollowBlocksOrBitsPerPixel)
{
    struct Case
    {
        uint32_t format;
        int32_t width, height, size;
    };
    const Case cases[] = {
        {94, 0, 4, 0}, {94, 4, -1, 0}, {8, 0, 0, 0},
        {94, 1, 1, 8}, {94, 4, 4, 8}, {94, 5, 5, 32},   // DXT1: whole 4x4 blocks
        {131, 6, 6, 64},                                  // ASTC 5x5: 2 x 2 blocks of 16 bytes
        {108, 1, 1, 64}, {108, 16, 8, 64},                // PVRTC 2 bits: raised to 16x16
        {110, 1, 1, 32},                                  // PVRTC 4 bits: raised to 8x8
        {117, 2, 2, 8}, {117, 6, 6, 18},                  // ETC: bits per pixel, not whole blocks
        {8, 3, 2, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, ComputeGfxFormatImageSize(c.width, c.height, GfxFormat(c.format))) << c.format << " " << c.width << "x" << c.height;
    EXPECT_EQ(192, ComputeGfxFormatVolumeSize(4, 4, 3, GfxFormat::kRGBA8_UNorm));
    EXPECT_EQ(0, ComputeGfxFormatVolumeSize(0, 4, 3, GfxFormat::kRGBA8_UNorm));
    EXPECT_EQ(12, ComputeGfxFormatRowSize(6, GfxFormat::kDXT1_UNorm));
    EXPECT_EQ(40, ComputeGfxFormatRowSize(10, GfxFormat::kRGBA8_UNorm));
    EXPECT_EQ(0, ComputeGfxFormatRowSize(10, GfxFormat::kNone));
}

TEST(GraphicsFormatImages, TextureSizesCountLevelsFacesAndFourBytePixels)
{
    EXPECT_EQ(84, ComputeGfxFormatTextureSize(4, 4, 1, GfxFormat::kRGB8_UNorm, 3, 1, false));
    EXPECT_EQ(504, ComputeGfxFormatTextureSize(4, 4, 1, GfxFormat::kRGB8_UNorm, 3, 1, true));
    EXPECT_EQ(0, ComputeGfxFormatTextureSize(4, 4, 1, GfxFormat::kRGB8_UNorm, 0, 1, false));
    EXPECT_EQ(84, ComputeGfxFormatTextureSize(4, 4, 1, GfxFormat::kRGB8_UNorm, 10, 1, false));
    // An array of two volumes 4x4x2: (64 x 2 + 16 + 4) per element.
    EXPECT_EQ(2 * (128 + 16 + 4), ComputeGfxFormatTextureSize(4, 4, 2, GfxFormat::kRGBA8_UNorm, 10, 2, false));
    // DXT1 8x8: 32 + 8 + 8 + 8 (levels below a block still take one).
    EXPECT_EQ(56, ComputeGfxFormatTextureSize(8, 8, 1, GfxFormat::kDXT1_UNorm, 10, 1, false));
}

TEST(GraphicsFormatImages, ConvertsEveryPlainImageAndOnlyTheFirstCompressedOne)
{
    // Two 2x2 BGRA images into RGBA: both pointers advance by one image per step.
    std::vector<uint8_t> bgra(2 * 2 * 2 * 4);
    for (size_t i = 0; i < bgra.size(); ++i)
        bgra[i] = uint8_t(i);
    std::vector<uint8_t> rgba(bgra.size() + 4, 0xEE);
    ConvertGfxFormatImages(GfxFormat::kBGRA8_UNorm, bgra.data(), GfxFormat::kRGBA8_UNorm, rgba.data(), 2, 2, 2);
    for (size_t p = 0; p < bgra.size(); p += 4)
    {
        EXPECT_EQ(bgra[p + 2], rgba[p + 0]) << p;
        EXPECT_EQ(bgra[p + 1], rgba[p + 1]) << p;
        EXPECT_EQ(bgra[p + 0], rgba[p + 2]) << p;
        EXPECT_EQ(bgra[p + 3], rgba[p + 3]) << p;
    }
    EXPECT_EQ(0xEE, rgba[bgra.size()]);

    // Three DXT1 4x4 images of one solid white block: only the first is decoded.
    const uint8_t whiteBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    std::vector<uint8_t> dxt(24);
    for (int i = 0; i < 3; ++i)
        std::memcpy(&dxt[size_t(i) * 8], whiteBlock, 8);
    std::vector<uint8_t> decoded(3 * 4 * 4 * 4, 0x11);
    ConvertGfxFormatImages(GfxFormat::kDXT1_UNorm, dxt.data(), GfxFormat::kRGBA8_UNorm, decoded.data(), 4, 4, 3);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(0xFF, decoded[i]) << i;
    for (size_t i = 64; i < decoded.size(); ++i)
        ASSERT_EQ(0x11, decoded[i]) << i;

    // A destination without a texture format is left alone.
    std::vector<uint8_t> untouched(16, 0x22);
    ConvertGfxFormatImages(GfxFormat::kRGBA8_UNorm, bgra.data(), GfxFormat::kD32_SFloat, untouched.data(), 2, 2, 1);
    for (uint8_t v : untouched)
        EXPECT_EQ(0x22, v);
}
