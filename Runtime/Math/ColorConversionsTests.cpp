// Half-float bit patterns, sRGB to linear, channel scaling and RGBM encoding.
#include "Runtime/Math/ColorConversions.h"

#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // The value of a half pattern worked out by plain arithmetic, to check the bit-level decoder.
    float ReferenceHalfValue(uint16_t h)
    {
        const int sign = h >> 15, exponent = (h >> 10) & 31, mantissa = h & 1023;
        float value;
        if (exponent == 0)
            value = std::ldexp(static_cast<float>(mantissa), -24);
        else if (exponent == 31)
            value = mantissa ? std::nanf("") : __builtin_inff();
        else
            value = std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
        return sign ? -value : value;
    }

    uint32_t FloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    class ColorConversions : public ::testing::Test
    {
    protected:
        void SetUp() override { BuildFloatToHalfTable(); }
    };
}

TEST_F(ColorConversions, FloatToHalfGivesExactBitPatterns)
{
    struct Case { uint32_t floatBits; uint16_t half; };
    const Case cases[] = {
        {0x3F800000u, 0x3C00}, // 1.0
        {0x477FE000u, 0x7BFF}, // 65504, the largest half
        {0x477FF000u, 0x7C00}, // 65520 rounds up to infinity
        {0xC0000000u, 0xC000}, // -2.0
        {0x7F800000u, 0x7C00}, // +infinity
        {0xFF800000u, 0xFC00}, // -infinity
        {0x33800000u, 0x0001}, // 2^-24, the smallest denormal
        {0x33000000u, 0x0001}, // 2^-25: halfway rounds up
        {0x32800000u, 0x0000}, // 2^-26 underflows
        {0x7FC00000u, 0x7F00}, // quiet NaN keeps a NaN
        {0x7F800001u, 0x7D00}, // NaN with only low mantissa bits set gets bit 8 and stays a NaN
        {0x00000000u, 0x0000},
        {0x80000000u, 0x8000}, // -0
        {0x38800000u, 0x0400}, // 2^-14, the smallest normal half
        {0x38000000u, 0x0200}, // 2^-15, a denormal
        {0x3EAAAAABu, 0x3555}, // 1/3
        {0x7F7FFFFFu, 0x7C00}, // the largest float overflows
    };
    for (const Case& c : cases)
    {
        // Built in place, not returned from a function: an i386 float return value travels
        // through the x87 stack, which quiets a signalling NaN before it reaches the conversion.
        float value;
        std::memcpy(&value, &c.floatBits, sizeof(value));
        EXPECT_EQ(FloatToHalf(value), c.half) << std::hex << c.floatBits;
    }
}

TEST_F(ColorConversions, HalfToFloatIsExactForEveryPattern)
{
    for (uint32_t h = 0; h < 0x10000u; ++h)
    {
        const uint32_t valueBits = HalfToFloatBits(static_cast<uint16_t>(h));
        const bool isNaN = ((h >> 10) & 31) == 31 && (h & 1023) != 0;
        if (isNaN)
        {
            // The payload moves up by 13 bits under exponent 255, the sign stays.
            const uint32_t expected = ((h & 0x8000u) << 16) | 0x7F800000u | ((h & 1023u) << 13);
            EXPECT_EQ(valueBits, expected) << std::hex << h;
        }
        else
        {
            EXPECT_EQ(valueBits, FloatBits(ReferenceHalfValue(static_cast<uint16_t>(h)))) << std::hex << h;
            EXPECT_EQ(FloatBits(HalfToFloat(static_cast<uint16_t>(h))), valueBits) << std::hex << h;
        }
    }
    EXPECT_EQ(HalfToFloatBits(0x8000), 0x80000000u) << "negative zero keeps its sign";
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
}

TEST_F(ColorConversions, EveryHalfRoundTripsThroughFloat)
{
    for (uint32_t h = 0; h < 0x10000u; ++h)
    {
        const bool isNaN = ((h >> 10) & 31) == 31 && (h & 1023) != 0;
        // A NaN comes back with mantissa bit 8 forced on, so it stays a NaN whatever its payload.
        const uint32_t expected = isNaN ? (h | 0x0100u) : h;
        EXPECT_EQ(FloatBitsToHalf(HalfToFloatBits(static_cast<uint16_t>(h))), expected) << std::hex << h;
    }
}

TEST_F(ColorConversions, TableHasTheDocumentedEntriesPerExponent)
{
    const FloatToHalfTableEntry* table = GetFloatToHalfTable();
    struct Case { int E; uint16_t base; uint8_t shift; };
    const Case cases[] = {
        {0, 0, 24}, {101, 0, 24}, {102, 0x0001, 23}, {112, 0x0400, 13}, {113, 0x0800, 12},
        {127, 15 << 11, 12}, {142, 30 << 11, 12}, {143, 0xF800, 24}, {254, 0xF800, 24}, {255, 0xF800, 12},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(table[c.E].base, c.base) << c.E;
        EXPECT_EQ(table[c.E].shift, c.shift) << c.E;
    }
}

TEST(FloatToHalfTable, IsBuiltAtStartUp)
{
    // No explicit build here: the runtime initialise entry has filled the table before main.
    EXPECT_EQ(GetFloatToHalfTable()[255].shift, 12);
    EXPECT_EQ(GetFloatToHalfTable()[127].base, 15 << 11);
    EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
}

TEST(GammaToLinearSpace, FollowsThePiecewiseCurve)
{
    EXPECT_EQ(GammaToLinearSpace(0.04045f), 0.04045f / 12.92f);
    EXPECT_EQ(GammaToLinearSpace(0.0f), 0.0f);
    EXPECT_EQ(GammaToLinearSpace(1.0f), 1.0f);
    EXPECT_EQ(GammaToLinearSpace(2.0f), std::pow(2.0f, 2.2f));
    EXPECT_NEAR(GammaToLinearSpace(0.5f), 0.214041f, 1e-6f);
    EXPECT_EQ(GammaToLinearSpace(0.5f), std::pow((0.5f + 0.055f) / 1.055f, 2.4f));
}

TEST(LinearToGammaSpace, FollowsThePiecewiseCurveAndInvertsGammaToLinear)
{
    EXPECT_EQ(0.0f, LinearToGammaSpace(-1.0f));
    EXPECT_EQ(0.0f, LinearToGammaSpace(0.0f));
    EXPECT_EQ(0.0031308f * 12.92f, LinearToGammaSpace(0.0031308f));
    EXPECT_EQ(1.0f, LinearToGammaSpace(1.0f));
    EXPECT_EQ(std::pow(2.0f, 0.45454547f), LinearToGammaSpace(2.0f));
    for (int i = 1; i < 100; ++i)
    {
        const float v = float(i) / 100.0f;
        EXPECT_NEAR(v, LinearToGammaSpace(GammaToLinearSpace(v)), 2e-4f) << v;
    }
}

TEST(ScaleColorChannel, ScalesByFactorOver510AndClamps)
{
    struct Case { uint32_t packed, factor, mask; uint8_t shift; uint32_t expected; };
    const Case cases[] = {
        {0x00FF0000u, 255, 0x00FF0000u, 16, 0x007F0000u},
        {0x00FF0000u, 510, 0x00FF0000u, 16, 0x00FF0000u},
        {0x00800000u, 1020, 0x00FF0000u, 16, 0x00FF0000u},
        {0x12FF3456u, 0, 0x00FF0000u, 16, 0x00000000u},
        {0xC8000000u, 2 * 128, 0xFF000000u, 24, 0x64000000u}, // premultiply by 128/255
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColorChannel(c.packed, c.factor, c.mask, c.shift), c.expected) << std::hex << c.packed;
}

TEST(RGBM, DecodeScalesByAlphaAndRange)
{
    ColorRGBAf c = DecodeRGBM(ColorRGBA32(255, 255, 255, 255), 5);
    EXPECT_EQ(c, ColorRGBAf(5.0f, 5.0f, 5.0f, 1.0f));
    ColorRGBAf half = DecodeRGBM(ColorRGBA32(255, 0, 51, 51), 5);
    const float m = (51.0f * 5.0f) / 65025.0f;
    EXPECT_EQ(half, ColorRGBAf(255 * m, 0.0f, 51 * m, 1.0f));
}

TEST(RGBM, EncodeKeepsAMinimumMultiplier)
{
    struct Case { Vector3f rgb; int range; ColorRGBA32 expected; };
    const Case cases[] = {
        {Vector3f(0, 0, 0), 5, ColorRGBA32(0, 0, 0, 6)},
        {Vector3f(5, 5, 5), 5, ColorRGBA32(255, 255, 255, 255)},
        {Vector3f(10, 1, 0), 5, ColorRGBA32(255, 26, 0, 255)},
        {Vector3f(1, 0.5f, 0.25f), 5, ColorRGBA32(255, 128, 64, 51)},
        {Vector3f(-1, 0, 0), 5, ColorRGBA32(0, 0, 0, 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeRGBM(c.rgb, c.range), c.expected) << c.rgb.x;
}

// Decoding with the shared exponent rule: each 9-bit field times 2^(e - 24).
static float UnpackRGB9e5Channel(uint32_t packed, int channel)
{
    return float(std::ldexp(double((packed >> (9 * channel)) & 511u), int(packed >> 27) - 24));
}

TEST(PackRGB9e5, SharedExponentWithRoundingAndClamping)
{
    struct Case
    {
        float r, g, b;
        uint32_t expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0u},
        {1.0f, 1.0f, 1.0f, 256u | (256u << 9) | (256u << 18) | (16u << 27)},
        // The largest value fills every bit; larger ones clamp to it.
        {65408.0f, 65408.0f, 65408.0f, 0xFFFFFFFFu},
        {1e9f, 70000.0f, 65409.0f, 0xFFFFFFFFu},
        // Negative and NaN channels are 0; the others keep their own precision below the largest.
        {-5.0f, __builtin_nanf(""), 2.0f, 0u | (0u << 9) | (256u << 18) | (17u << 27)},
        {0.5f, 0.25f, 1.0f, 128u | (64u << 9) | (256u << 18) | (16u << 27)},
        // 0.99999 rounds its mantissa up to 512: the exponent goes one up instead.
        {0.99999f, 0.0f, 0.0f, 256u | (16u << 27)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PackRGB9e5(c.r, c.g, c.b)) << c.r << " " << c.g << " " << c.b;
    const uint32_t packed = PackRGB9e5(3.0f, 0.25f, 100.0f);
    EXPECT_EQ(3.0f, UnpackRGB9e5Channel(packed, 0));
    EXPECT_EQ(0.25f, UnpackRGB9e5Channel(packed, 1));
    EXPECT_EQ(100.0f, UnpackRGB9e5Channel(packed, 2));
}

TEST(PackRGB9e5, ChannelClampTable)
{
    const float inf = __builtin_inff();
    const struct
    {
        float in, out;
    } cases[] = {
        {0.0f, 0.0f}, {-0.0f, 0.0f}, {-1.0f, 0.0f}, {__builtin_nanf(""), 0.0f}, {-inf, 0.0f},
        {1e-30f, 1e-30f}, {2.5f, 2.5f}, {65407.0f, 65407.0f}, {65408.0f, 65408.0f}, {65409.0f, 65408.0f}, {inf, 65408.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, ClampRGB9E5Channel(c.in)) << c.in;
    // Tiny channels all fall under the smallest exponent; the word form matches the returning one.
    uint32_t pixel = 1;
    PackRGB9E5(1e-30f, 0.0f, inf, pixel);
    EXPECT_EQ(pixel, PackRGB9e5(1e-30f, 0.0f, inf));
    EXPECT_EQ(pixel, 0u | (511u << 18) | (31u << 27));
    PackRGB9E5(1e-30f, 1e-30f, 1e-30f, pixel);
    EXPECT_EQ(pixel, 0u);
}
