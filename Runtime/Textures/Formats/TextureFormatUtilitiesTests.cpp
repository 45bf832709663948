// Per-texture-format facts: bytes per pixel (the texture sizes, not the device ones), block size,
// validity and the kind tests, bounded for any number.
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
    TextureFormat TF(int32_t number)
    {
        return static_cast<TextureFormat>(number);
    }
}

TEST(TextureFormatUtilities, BytesPerPixelTable)
{
    struct Case { int32_t format; int32_t bytes; };
    const Case cases[] = {
        {1, 1}, {63, 1}, {2, 2}, {7, 2}, {9, 2}, {13, 2}, {15, 2}, {21, 2}, {62, 2}, {3, 3}, {8, 3}, {4, 4}, {5, 4}, {14, 4},
        {16, 4}, {18, 4}, {22, 4}, {17, 8}, {19, 8}, {23, 12}, {6, 16}, {20, 16}, {1000, 4}, {1001, 1}, {1002, 2},
        {0, 0}, {10, 0}, {12, 0}, {28, 0}, {29, 0}, {34, 0}, {48, 0}, {64, 0}, {65, 0}, {66, 0}, {999, 0}, {1003, 0}, {-1, 0},
        {INT_MIN, 0}, {INT_MAX, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetTextureFormatBytesPerPixel(TF(c.format)), c.bytes) << c.format;
    }
}

TEST(TextureFormatUtilities, TextureSizesAreTheirOwnFamily)
{
    // The image family counts bytes per pixel (RGB24 is 3, block formats 0); the device family
    // counts bytes per block. Neither is read from the other.
    struct Case { TextureFormat format; int32_t pixelBytes; uint32_t deviceBlockBytes; };
    const Case cases[] = {
        {TextureFormat::kRGB24, 3, 3}, {TextureFormat::kARGB32, 4, 4}, {TextureFormat::kDXT1, 0, 8},
        {TextureFormat::kDXT5, 0, 16}, {TextureFormat::kPVRTC_RGB2, 0, 32}, {TextureFormat::kASTC_RGB_12x12, 0, 16},
        {TextureFormat::kARGBFloat, 16, 16},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetTextureFormatBytesPerPixel(c.format), c.pixelBytes) << ToInt(c.format);
        EXPECT_EQ(GetGfxFormatBlockSize(GetGfxFormatOfTextureFormat(c.format, false)), c.deviceBlockBytes) << ToInt(c.format);
    }
}

TEST(TextureFormatUtilities, RowBytesCountInSixtyFourBits)
{
    EXPECT_EQ(GetTextureFormatRowBytes(10, TextureFormat::kRGB24), 30);
    EXPECT_EQ(GetTextureFormatRowBytes(0, TextureFormat::kRGBA32), 0);
    EXPECT_EQ(GetTextureFormatRowBytes(0x10000000, TextureFormat::kRGBAFloat), 0) << "2^32 bytes do not fit";
    EXPECT_EQ(GetTextureFormatRowBytes(0x07FFFFFF, TextureFormat::kRGBAFloat), 0x7FFFFFF0);
}

TEST(TextureFormatUtilities, BlockSizeValidityAndKinds)
{
    for (int32_t code = -2; code <= 1005; ++code)
    {
        const TextureFormat f = TF(code);
        const bool fourByFour = (code >= 10 && code <= 12) || (code >= 24 && code <= 29) || (code >= 34 && code <= 36)
            || (code >= 41 && code <= 47) || code == 64 || code == 65;
        EXPECT_EQ(GetTextureFormatBlockSize(f), fourByFour ? 4 : 1) << code;
        const bool valid = (code >= 1 && code <= 36) || (code >= 41 && code <= 65) || (code >= 1000 && code <= 1002);
        EXPECT_EQ(IsValidTextureFormat(f), valid) << code;
        if (IsFloatTextureFormat(f) || IsHalfFloatTextureFormat(f))
        {
            EXPECT_TRUE(IsHDRTextureFormat(f)) << code;
        }
        EXPECT_FALSE(IsFloatTextureFormat(f) && IsHalfFloatTextureFormat(f)) << code;
        if (IsCompressedTextureFormat(f))
        {
            EXPECT_EQ(GetTextureFormatBytesPerPixel(f), 0) << code;
        }
        if (IsCrunchedTextureFormat(f))
        {
            EXPECT_TRUE(IsCompressedTextureFormat(f)) << code;
        }
    }
    EXPECT_TRUE(IsHDRTextureFormat(TextureFormat::kBC6H));
    EXPECT_TRUE(IsHDRTextureFormat(TextureFormat::kRGB9e5Float));
    EXPECT_FALSE(IsHDRTextureFormat(TextureFormat::kYUY2));
    EXPECT_TRUE(IsFloatTextureFormat(TextureFormat::kRGBFloat));
    EXPECT_TRUE(IsHalfFloatTextureFormat(TextureFormat::kRGBAHalf));
    EXPECT_TRUE(IsDepthRenderTextureFormat(RenderTextureFormat::kDepth));
    EXPECT_TRUE(IsDepthRenderTextureFormat(RenderTextureFormat::kShadowmap));
    EXPECT_FALSE(IsDepthRenderTextureFormat(RenderTextureFormat::kARGB32));
    EXPECT_EQ(GetImageBufferPaddingBytes(), 16);
}

TEST(TextureFormatUtilities, AlphaFormats)
{
    const int32_t withAlpha[] = {1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 25, 29, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59, 61, 65};
    int32_t count = 0;
    for (int32_t code = -1; code <= 1002; ++code)
    {
        bool listed = false;
        for (int32_t a : withAlpha)
            listed = listed || a == code;
        EXPECT_EQ(TextureFormatHasAlpha(TF(code)), listed) << code;
        count += listed ? 1 : 0;
    }
    EXPECT_EQ(count, 27);
}
