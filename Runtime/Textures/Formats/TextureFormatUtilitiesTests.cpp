// Per-texture-format facts: bytes per pixel (the texture sizes, not the device ones), block size,
// validity and the kind tests, bounded for any number.
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
    // Checks the format facts against literal numbers written out here, not against the tables
    // under test. Some tests walk hand-picked cases, others sweep whole number ranges so that gaps
    // and unknown numbers are covered too. TF lets them pass a number that has no enumerator,
    // which is well defined because the enum has a fixed 32-bit underlying type. A format added to
    // the utilities needs its facts added to the lists and rows here as well.
    TextureFormat TF(int32_t number)
    {
        return static_cast<TextureFormat>(number);
    }
}

TEST(TextureFormatUtilities, BytesPerPixelTable)
{
    struct Case { int32_t format; int32_t bytes; };
    // The last entries sit just outside both tables. As unsigned, -1 is 4294967295 and misses
    // both; 66 is past the first table, and 66 - 1000 wraps to a huge number that misses the
    // second.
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
    // The compressed rows tell the families apart: for DXT1 one side gives 0 and the other 8,
    // while for ARGB32 both give 4.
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
    // This 0 comes from the count, not from the overflow check.
    EXPECT_EQ(GetTextureFormatRowBytes(0, TextureFormat::kRGBA32), 0);
    EXPECT_EQ(GetTextureFormatRowBytes(0x10000000, TextureFormat::kRGBAFloat), 0) << "2^32 bytes do not fit";
    // The longest row of 16-byte pixels that fits: one pixel more would be 0x80000000 bytes, just
    // past INT32_MAX.
    EXPECT_EQ(GetTextureFormatRowBytes(0x07FFFFFF, TextureFormat::kRGBAFloat), 0x7FFFFFF0);
}

TEST(TextureFormatUtilities, BlockSizeValidityAndKinds)
{
    // Starts below zero and ends past 1002, so the gaps 37 to 40 and 66 to 999 are checked along
    // with the known numbers.
    for (int32_t code = -2; code <= 1005; ++code)
    {
        const TextureFormat f = TF(code);
        // The rule is written out again on purpose of comparison, so a change to the block formats
        // has to be made in both places.
        const bool fourByFour = (code >= 10 && code <= 12) || (code >= 24 && code <= 29) || (code >= 34 && code <= 36)
            || (code >= 41 && code <= 47) || code == 64 || code == 65;
        EXPECT_EQ(GetTextureFormatBlockSize(f), fourByFour ? 4 : 1) << code;
        const bool valid = (code >= 1 && code <= 36) || (code >= 41 && code <= 65) || (code >= 1000 && code <= 1002);
        EXPECT_EQ(IsValidTextureFormat(f), valid) << code;
        // Holds in one direction only: BC6H (24) is HDR without being float or half.
        if (IsFloatTextureFormat(f) || IsHalfFloatTextureFormat(f))
        {
            EXPECT_TRUE(IsHDRTextureFormat(f)) << code;
        }
        EXPECT_FALSE(IsFloatTextureFormat(f) && IsHalfFloatTextureFormat(f)) << code;
        // Also one-way, since 0 and unknown numbers have no bytes per pixel without being
        // compressed.
        if (IsCompressedTextureFormat(f))
        {
            EXPECT_EQ(GetTextureFormatBytesPerPixel(f), 0) << code;
        }
        if (IsCrunchedTextureFormat(f))
        {
            EXPECT_TRUE(IsCompressedTextureFormat(f)) << code;
        }
    }
    // The sweep cannot catch a missing 22 or 24, as neither is float or half, so they are named
    // here.
    EXPECT_TRUE(IsHDRTextureFormat(TextureFormat::kBC6H));
    EXPECT_TRUE(IsHDRTextureFormat(TextureFormat::kRGB9e5Float));
    // YUY2 is 21, the gap between the two HDR ranges 15 to 20 and 22 to 24.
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
    // Runs through 1002, so the image-internal formats must report no alpha.
    for (int32_t code = -1; code <= 1002; ++code)
    {
        bool listed = false;
        for (int32_t a : withAlpha)
            listed = listed || a == code;
        EXPECT_EQ(TextureFormatHasAlpha(TF(code)), listed) << code;
        count += listed ? 1 : 0;
    }
    // A number listed twice counts once, so a duplicate that displaced another entry would give 26
    // here.
    EXPECT_EQ(count, 27);
}

// Every format number against its row: bytes, block, minimum mip size and memberships.
TEST(TextureFormatUtilities, EveryFormatRow)
{
    // Each kind is a bit of its own, so a row can join them: V | A | H | R is 1 + 2 + 8 + 16 = 27.
    enum : uint32_t
    {
        V = 1, // valid
        A = 2, // alpha
        F = 4, // float
        H = 8, // half
        R = 16, // HDR
    };
    // One row stands for every number from first to last, all sharing the same facts.
    struct Row { int32_t first, last, bytes, block, mipWidth, mipHeight; uint32_t kinds; };
    const Row rows[] = {
        {0, 0, 0, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, V | A}, {2, 2, 2, 1, 1, 1, V | A}, {3, 3, 3, 1, 1, 1, V},
        {4, 5, 4, 1, 1, 1, V | A}, {6, 6, 16, 1, 1, 1, V | A | F | R}, {7, 7, 2, 1, 1, 1, V}, {8, 8, 3, 1, 1, 1, V},
        {9, 9, 2, 1, 1, 1, V | A}, {10, 10, 0, 4, 4, 4, V}, {11, 12, 0, 4, 4, 4, V | A}, {13, 13, 2, 1, 1, 1, V | A},
        {14, 14, 4, 1, 1, 1, V | A}, {15, 15, 2, 1, 1, 1, V | H | R}, {16, 16, 4, 1, 1, 1, V | H | R},
        {17, 17, 8, 1, 1, 1, V | A | H | R}, {18, 18, 4, 1, 1, 1, V | F | R}, {19, 19, 8, 1, 1, 1, V | F | R},
        {20, 20, 16, 1, 1, 1, V | A | F | R}, {21, 21, 2, 1, 1, 1, V}, {22, 22, 4, 1, 1, 1, V | R}, {23, 23, 12, 1, 1, 1, V | F | R},
        {24, 24, 0, 4, 4, 4, V | R}, {25, 25, 0, 4, 4, 4, V | A}, {26, 27, 0, 4, 4, 4, V}, {28, 28, 0, 4, 1, 1, V},
        {29, 29, 0, 4, 1, 1, V | A}, {30, 30, 0, 1, 16, 8, V}, {31, 31, 0, 1, 16, 8, V | A}, {32, 32, 0, 1, 8, 8, V},
        {33, 33, 0, 1, 8, 8, V | A}, {34, 35, 0, 4, 4, 4, V}, {36, 36, 0, 4, 4, 4, V | A}, {37, 40, 0, 1, 1, 1, 0},
        {41, 45, 0, 4, 4, 4, V}, {46, 47, 0, 4, 4, 4, V | A}, {48, 53, 0, 1, 1, 1, V}, {54, 59, 0, 1, 1, 1, V | A},
        {60, 60, 0, 1, 8, 8, V}, {61, 61, 0, 1, 8, 8, V | A}, {62, 62, 2, 1, 1, 1, V}, {63, 63, 1, 1, 1, 1, V},
        {64, 64, 0, 4, 4, 4, V}, {65, 65, 0, 4, 4, 4, V | A},
    };
    int32_t covered = 0;
    for (const Row& row : rows)
    {
        for (int32_t format = row.first; format <= row.last; ++format, ++covered)
        {
            // Adds the format number to each failure message in this scope, so the checks below
            // need not print it.
            SCOPED_TRACE(format);
            // The counter moves in step with the format only while the rows join up. If the row
            // after 36 began at 38, the counter would be 37 and the check would fail.
            EXPECT_EQ(covered, format) << "rows cover 0-65 in order";
            EXPECT_EQ(GetTextureFormatBytesPerPixel(TF(format)), row.bytes);
            EXPECT_EQ(GetTextureFormatBlockSize(TF(format)), row.block);
            EXPECT_EQ(GetTextureFormatMinimumMipWidth(TF(format)), row.mipWidth);
            EXPECT_EQ(GetTextureFormatMinimumMipHeight(TF(format)), row.mipHeight);
            EXPECT_EQ(IsValidTextureFormat(TF(format)), (row.kinds & V) != 0);
            EXPECT_EQ(TextureFormatHasAlpha(TF(format)), (row.kinds & A) != 0);
            EXPECT_EQ(IsFloatTextureFormat(TF(format)), (row.kinds & F) != 0);
            EXPECT_EQ(IsHalfFloatTextureFormat(TF(format)), (row.kinds & H) != 0);
            EXPECT_EQ(IsHDRTextureFormat(TF(format)), (row.kinds & R) != 0);
            EXPECT_EQ(IsAlpha8TextureFormat(TF(format)), format == 1);
        }
    }
    // Catches rows missing at the end, which the check inside the loop cannot see.
    EXPECT_EQ(covered, 66);
    // The image formats have bytes of their own and the smallest mips.
    const int32_t imageBytes[3] = {4, 1, 2};
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(GetTextureFormatBytesPerPixel(TF(1000 + i)), imageBytes[i]);
        EXPECT_EQ(GetTextureFormatMinimumMipWidth(TF(1000 + i)), 1);
        EXPECT_EQ(GetTextureFormatBlockSize(TF(1000 + i)), 1);
    }
}

TEST(TextureFormatUtilities, ConversionsAndReadBackFormats)
{
    struct Pair { int32_t from, to; };
    // The last four pairs are not crunched and must come back unchanged, including 0 and an
    // image-internal number.
    const Pair decrunched[] = {{28, 10}, {29, 12}, {64, 34}, {65, 47}, {10, 10}, {34, 34}, {0, 0}, {1001, 1001}};
    for (const Pair& p : decrunched)
        EXPECT_EQ(ToInt(GetDecrunchedTextureFormat(TF(p.from))), p.to) << p.from;
    // The second line holds formats that must stay as they are: 5, 12 and 4 already have alpha, 26
    // and 1000 have no partner.
    const Pair withAlpha[] = {{3, 5}, {8, 5}, {7, 2}, {34, 2}, {10, 12}, {30, 31}, {32, 33}, {35, 36}, {45, 47}, {60, 61},
        {5, 5}, {12, 12}, {4, 4}, {26, 26}, {1000, 1000}};
    for (const Pair& p : withAlpha)
        EXPECT_EQ(ToInt(GetTextureFormatWithAlpha(TF(p.from))), p.to) << p.from;
    struct ReadBack { int32_t format, surface; bool readable; };
    // Alpha8 (1) appears with accepted and refused surfaces; the other formats give the same
    // answer whatever the surface.
    const ReadBack readBack[] = {{3, 0, true}, {4, 0, true}, {5, 7, true}, {6, 0, true}, {17, 0, true}, {20, 0, true},
        {1, 8, true}, {1, 11, true}, {1, 16, true}, {1, 5, false}, {1, 0, false}, {2, 0, false}, {10, 0, false}, {14, 0, false}};
    for (const ReadBack& r : readBack)
        EXPECT_EQ(IsReadPixelsFormat(TF(r.format), r.surface), r.readable) << r.format << " from " << r.surface;
}
