// Row scalers: the selection tables, the truncating integer blends at each layout's weight width,
// the single-precision float and half blends, and the right-hand edge of the source row.
#include "Runtime/Images/RowScalers.h"

#include "Runtime/Images/PixelFormatInfo.h"
#include "Runtime/Math/ColorConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
BlitRowArgs RowArgs(void* dst, const void* src, const void* srcNext, uint32_t count, uint32_t x, uint32_t xStep, uint32_t yFraction)
{
    BlitRowArgs args = {};
    args.dst = dst;
    args.src = src;
    args.srcNext = srcNext;
    args.count = count;
    args.x = x;
    args.xStep = xStep;
    args.yFraction = yFraction;
    return args;
}

TEST(RowScalers, SelectionByPixelSizeClassAndKind)
{
    struct Case
    {
        TextureFormat format;
        int nearestBytes; // 0: no nearest scaler
        bool bilinear;
    };
    const Case cases[] = {
        {TextureFormat::kAlpha8, 1, true}, {TextureFormat::kLuminance8, 1, true}, {TextureFormat::kRGB565, 2, true},
        {TextureFormat::kARGB1555, 2, false}, {TextureFormat::kARGB4444, 2, true}, {TextureFormat::kRGBA4444, 2, true},
        {TextureFormat::kRGB24, 3, true}, {TextureFormat::kBGR24, 3, true}, {TextureFormat::kRGBA32, 4, true},
        {TextureFormat::kARGB32, 4, true}, {TextureFormat::kBGRA32, 4, true}, {TextureFormat::kABGR32, 4, true},
        {TextureFormat::kRFloat, 4, false}, {TextureFormat::kRGBAHalf, 0, false}, {TextureFormat::kRGBAFloat, 0, false},
        {TextureFormat::kR8, 1, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.nearestBytes != 0 ? GetNearestRowScaler(c.nearestBytes) : nullptr, GetPackedRowFunc(1, c.format, c.format)) << int(c.format);
        EXPECT_EQ(c.bilinear, GetPackedRowFunc(2, c.format, c.format) != nullptr) << int(c.format);
    }
    EXPECT_EQ(nullptr, GetNearestRowScaler(0));
    EXPECT_EQ(nullptr, GetNearestRowScaler(8));
    EXPECT_EQ(nullptr, GetPackedBilinearRowScaler(kPackedClassNone));
    EXPECT_EQ(nullptr, GetPackedBilinearRowScaler(PackedFormatClass(99)));
    for (int kind = 0; kind < kFloatKindCount; ++kind)
        EXPECT_NE(nullptr, GetFloatBilinearRowScaler(FloatFormatKind(kind))) << kind;
    EXPECT_EQ(nullptr, GetFloatBilinearRowScaler(kFloatKindNone));
    EXPECT_EQ(nullptr, GetFloatBilinearRowScaler(kFloatKindCount));
}

TEST(RowScalers, NearestPicksEveryOtherPixelForEachSize)
{
    for (int bytes = 1; bytes <= 4; ++bytes)
    {
        std::vector<uint8_t> src(16 * size_t(bytes));
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i);
        std::vector<uint8_t> dst(4 * size_t(bytes), 0);
        GetNearestRowScaler(bytes)(RowArgs(dst.data(), src.data(), nullptr, 4, 0x10000, 0x20000, 0));
        for (int i = 0; i < 4; ++i)
        {
            for (int k = 0; k < bytes; ++k)
                EXPECT_EQ(src[size_t(1 + 2 * i) * bytes + k], dst[size_t(i) * bytes + k]) << bytes << " bytes, pixel " << i;
        }
    }
}

TEST(RowScalers, PackedBlendsTruncateAtTheirWeightWidth)
{
    // Four-byte: a = 0, b = 255 at half weight gives 127, not 128.
    {
        const uint8_t upper[8] = {0, 10, 20, 30, 255, 11, 21, 31};
        const uint8_t lower[8] = {100, 100, 100, 100, 200, 200, 200, 200};
        uint8_t out[4] = {};
        GetPackedBilinearRowScaler(kPackedClassRGBA32)(RowArgs(out, upper, lower, 1, 0x8000, 0x10000, 0));
        EXPECT_EQ(127, out[0]);
        EXPECT_EQ(10, out[1]);
        EXPECT_EQ(20, out[2]);
        EXPECT_EQ(30, out[3]);
        // yFraction 0x8000: upper 127 and lower 150 give (127 x 128 + 150 x 128) >> 8 = 138.
        GetPackedBilinearRowScaler(kPackedClassRGBA32)(RowArgs(out, upper, lower, 1, 0x8000, 0x10000, 0x8000));
        EXPECT_EQ(138, out[0]);
    }
    // 5-6-5: red 31 and 0 at half weight give 15, green 63 and 0 give 31, fields not widened.
    {
        const uint16_t upper[2] = {uint16_t((31 << 11) | (63 << 5) | 31), 0};
        const uint16_t lower[2] = {0, 0};
        uint16_t out = 0;
        GetPackedBilinearRowScaler(kPackedClassRGB565)(RowArgs(&out, upper, lower, 1, 0x8000, 0x10000, 0));
        EXPECT_EQ(15, out >> 11);
        EXPECT_EQ(31, (out >> 5) & 63);
        EXPECT_EQ(15, out & 31);
    }
    // 4-4-4-4: fractions below one weight step are weight 0: the upper-left pixel exactly.
    {
        const uint16_t upper[2] = {0x1234, 0xFEDC};
        const uint16_t lower[2] = {0xABCD, 0x9876};
        uint16_t out = 0;
        GetPackedBilinearRowScaler(kPackedClassRGBA4444)(RowArgs(&out, upper, lower, 1, 0x0FFF, 0x10000, 0x0FFF));
        EXPECT_EQ(0x1234, out);
        // Full nibble weights: x fraction 0x8000 (8/16), y 0: (1 x 8 + 15 x 8) >> 4 = 8 in the low nibble.
        GetPackedBilinearRowScaler(kPackedClassARGB4444)(RowArgs(&out, upper, lower, 1, 0x8000, 0x10000, 0));
        EXPECT_EQ(((0x4 + 0xC) * 8) >> 4, out & 15);
    }
    // Three-byte and one-byte use every byte with 8-bit weights; yFraction 0 ignores the lower row.
    {
        const uint8_t upper[6] = {0, 64, 128, 255, 0, 0};
        const uint8_t lower[6] = {255, 255, 255, 255, 255, 255};
        uint8_t out[3] = {};
        GetPackedBilinearRowScaler(kPackedClassRGB24)(RowArgs(out, upper, lower, 1, 0x4000, 0x10000, 0));
        EXPECT_EQ((0 * 192 + 255 * 64) >> 8, out[0]);
        EXPECT_EQ((64 * 192 + 0 * 64) >> 8, out[1]);
        EXPECT_EQ((128 * 192 + 0 * 64) >> 8, out[2]);
        uint8_t one = 0;
        GetPackedBilinearRowScaler(kPackedClassAlpha8)(RowArgs(&one, upper, lower, 1, 0x10000 + 0xC000, 0x10000, 0xFFFF));
        const int top = (64 * 64 + 128 * 192) >> 8;
        EXPECT_EQ((top * 1 + 255 * 255) >> 8, one);
    }
}

TEST(RowScalers, LastColumnDoesNotReadPastTheRow)
{
    // The pixel after the row is a sentinel: a zero weight at the last column must not pick it up,
    // for each kind of scaler (the sentinel is Inf for floats, where 0 x Inf would give NaN).
    const uint8_t upper[3] = {10, 20, 0xEE};
    const uint8_t lower[3] = {30, 40, 0xEE};
    uint8_t out[2] = {};
    GetPackedBilinearRowScaler(kPackedClassAlpha8)(RowArgs(out, upper, lower, 2, 0, 0x10000, 0x8000));
    EXPECT_EQ(20, out[0]);
    EXPECT_EQ(30, out[1]);
    const float inf = __builtin_inff();
    const float upperF[3] = {1.0f, 2.0f, inf};
    const float lowerF[3] = {3.0f, 4.0f, inf};
    float outF[2] = {};
    BlitRowArgs args = RowArgs(outF, upperF, lowerF, 2, 0, 0x10000, 0);
    args.yFractionFloat = 0.5f;
    GetFloatBilinearRowScaler(kFloatKindRFloat)(args);
    EXPECT_EQ(2.0f, outF[0]);
    EXPECT_EQ(3.0f, outF[1]);
}

TEST(RowScalers, FloatAndHalfBlendInSinglePrecision)
{
    const float upper[4] = {0.0f, 10.0f, 1.0f, 20.0f};
    const float lower[4] = {2.0f, 30.0f, 3.0f, 40.0f};
    float out[2] = {};
    BlitRowArgs args = RowArgs(out, upper, lower, 1, 0x4000, 0x10000, 0);
    args.yFractionFloat = 0.5f;
    GetFloatBilinearRowScaler(kFloatKindRGFloat)(args);
    EXPECT_EQ((0.0f * 0.75f + 1.0f * 0.25f) * 0.5f + (2.0f * 0.75f + 3.0f * 0.25f) * 0.5f, out[0]);
    EXPECT_EQ(1.25f, out[0]);
    EXPECT_EQ(22.5f, out[1]); // 12.5 above, 32.5 below

    // RHalf 1.0 and 0.0 at fx 0.5, fy 0 give 0.5 (0x3800).
    const uint16_t upperH[2] = {0x3C00, 0x0000};
    const uint16_t lowerH[2] = {0x4000, 0x4000};
    uint16_t outH = 0;
    BlitRowArgs halfArgs = RowArgs(&outH, upperH, lowerH, 1, 0x8000, 0x10000, 0);
    halfArgs.yFractionFloat = 0.0f;
    GetFloatBilinearRowScaler(kFloatKindRHalf)(halfArgs);
    EXPECT_EQ(0x3800, outH);

    // Four half components each blend on their own.
    const uint16_t upper4[8] = {0x3C00, 0x4000, 0x4200, 0x4400, 0x0000, 0x0000, 0x0000, 0x0000};
    const uint16_t lower4[8] = {};
    uint16_t out4[4] = {};
    BlitRowArgs args4 = RowArgs(out4, upper4, lower4, 1, 0x8000, 0x10000, 0);
    args4.yFractionFloat = 0.0f;
    GetFloatBilinearRowScaler(kFloatKindRGBAHalf)(args4);
    EXPECT_EQ(FloatToHalf(0.5f), out4[0]);
    EXPECT_EQ(FloatToHalf(1.0f), out4[1]);
    EXPECT_EQ(FloatToHalf(1.5f), out4[2]);
    EXPECT_EQ(FloatToHalf(2.0f), out4[3]);
}

TEST(RowScalers, StepsAccumulateInUnsigned32Bits)
{
    // 1.5 source pixels per destination pixel: positions 0, 1.5, 3, 4.5.
    const uint8_t upper[7] = {0, 100, 200, 40, 80, 160, 0};
    const uint8_t lower[7] = {};
    uint8_t out[4] = {};
    GetPackedBilinearRowScaler(kPackedClassAlpha8)(RowArgs(out, upper, lower, 4, 0, 0x18000, 0));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ((100 * 128 + 200 * 128) >> 8, out[1]);
    EXPECT_EQ(40, out[2]);
    EXPECT_EQ((80 * 128 + 160 * 128) >> 8, out[3]);
}
}
