// Float and half converters: the tables, channel mapping, exhaustive half round trips through the
// converters, float-to-half rounding at ties, near infinity and for subnormals, bytes to float and
// back, and the three planners.
#include "Runtime/Images/FloatPixelConverters.h"

#include "Runtime/Math/ColorConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // Runs one converter over a row and returns its output. The buffer has one Out element more
    // than the row needs, and that element must still hold the 0xCD fill afterwards, so a
    // converter that writes too far fails the test that called it. In is only a carrier for the
    // source bytes: floats may be passed as uint32_t or uint8_t vectors.
    template<typename Out, typename In>
    std::vector<Out> RunRow(BlitRowFunc func, const std::vector<In>& src, uint32_t count, size_t outPerPixel)
    {
        // outPerPixel counts Out elements, not bytes: 4 for RGBAHalf read as uint16_t, and also 4
        // for ARGB32 read as uint8_t.
        std::vector<Out> dst(count * outPerPixel + 1);
        std::memset(dst.data(), 0xCD, dst.size() * sizeof(Out));
        BlitRowArgs args = {};
        args.dst = dst.data();
        args.src = src.data();
        args.count = count;
        func(args);
        Out guard;
        std::memset(&guard, 0xCD, sizeof(guard));
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot be
        // used in a function that returns a value.
        EXPECT_EQ(std::memcmp(&dst.back(), &guard, sizeof(Out)), 0) << "wrote past the row";
        dst.pop_back();
        return dst;
    }

    // Comparing bits tells -0.0f from 0.0f and lets equal NaNs match, neither of which a float
    // comparison does.
    uint32_t Bits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }


    // Bit patterns in, so that no NaN travels as a float value (the i386 x87 stack would quieten it).
    uint16_t ToHalfThroughConverterBits(uint32_t bits)
    {
        // The converter reads these four bytes as its one RFloat pixel.
        const std::vector<uint32_t> src = {bits};
        return RunRow<uint16_t>(GetFloatToFloatRowFunc(kFloatKindRFloat, kFloatKindRHalf), src, 1, 1)[0];
    }

    // For values that are not NaN; a NaN goes in as bits through the function above.
    uint16_t ToHalfThroughConverter(float value)
    {
        return ToHalfThroughConverterBits(Bits(value));
    }
}

TEST(FloatConverters, TablesAreCompleteOffTheDiagonal)
{
    for (int32_t s = 0; s < kFloatKindCount; ++s)
    {
        EXPECT_NE(GetFloatToARGB32RowFunc(FloatFormatKind(s)), nullptr);
        EXPECT_NE(GetARGB32ToFloatRowFunc(FloatFormatKind(s)), nullptr);
        for (int32_t d = 0; d < kFloatKindCount; ++d)
        {
            // Null is required exactly when the two kinds are equal, so of the 64 pairs 8 must be
            // null and 56 must not.
            EXPECT_EQ(GetFloatToFloatRowFunc(FloatFormatKind(s), FloatFormatKind(d)) == nullptr, s == d) << s << " " << d;
        }
    }
    EXPECT_EQ(GetFloatToFloatRowFunc(kFloatKindNone, kFloatKindRFloat), nullptr);
    // 8 is the first number past the last kind, as kFloatKindNone is the one just before the
    // first.
    EXPECT_EQ(GetFloatToARGB32RowFunc(FloatFormatKind(8)), nullptr);
    EXPECT_EQ(GetFloatFormatKind(TextureFormat::kARGBFloat), kFloatKindARGBFloat);
    EXPECT_EQ(GetFloatFormatKind(TextureFormat::kRGBA32), kFloatKindNone);
}

TEST(FloatConverters, EveryHalfRoundTripsThroughTheConverters)
{
    // All 65536 bit patterns, used once as single R pixels and once as 16384 pixels of four
    // channels.
    std::vector<uint16_t> halves(65536);
    for (uint32_t h = 0; h < 65536; ++h)
        halves[h] = static_cast<uint16_t>(h);
    const std::vector<float> floats = RunRow<float>(GetFloatToFloatRowFunc(kFloatKindRHalf, kFloatKindRFloat), halves, 65536, 1);
    const std::vector<uint16_t> back = RunRow<uint16_t>(GetFloatToFloatRowFunc(kFloatKindRFloat, kFloatKindRHalf), floats, 65536, 1);
    // Four halves per RGBAHalf pixel through RGBAFloat, the widest pair.
    const std::vector<float> wide = RunRow<float>(GetFloatToFloatRowFunc(kFloatKindRGBAHalf, kFloatKindRGBAFloat), halves, 16384, 4);
    const std::vector<uint16_t> wideBack = RunRow<uint16_t>(GetFloatToFloatRowFunc(kFloatKindRGBAFloat, kFloatKindRGBAHalf), wide, 16384, 4);
    for (uint32_t h = 0; h < 65536; ++h)
    {
        // An exponent of all ones with a non-zero mantissa is a NaN. 0x7C00 and 0xFC00 are the
        // infinities and must come back unchanged.
        const bool isNaN = (h & 0x7C00u) == 0x7C00u && (h & 0x3FFu) != 0;
        // The way back to half sets bit 8 of a NaN, so 0x7C01 returns as 0x7D01, while 0x7D01
        // itself is stable.
        const uint16_t expected = static_cast<uint16_t>(isNaN ? (h | 0x100u) : h);
        // Checks the widening leg alone, so that two errors cancelling each other over the round
        // trip still show. Bits are compared because a NaN never equals itself.
        ASSERT_EQ(Bits(floats[h]), HalfToFloatBits(static_cast<uint16_t>(h))) << std::hex << h;
        ASSERT_EQ(back[h], expected) << std::hex << h;
        ASSERT_EQ(wideBack[h], expected) << std::hex << h;
    }
    // Half to half copies the bits: a NaN payload survives untouched.
    const std::vector<uint16_t> nan = {0x7C01, 0xFC02};
    // One RG pixel in, one RGBA pixel out: the missing blue and alpha are filled with 0x3C00,
    // which is 1.0. A detour through float would have turned 0x7C01 into 0x7D01.
    const std::vector<uint16_t> copied = RunRow<uint16_t>(GetFloatToFloatRowFunc(kFloatKindRGHalf, kFloatKindRGBAHalf), nan, 1, 4);
    EXPECT_EQ(copied, (std::vector<uint16_t>{0x7C01, 0xFC02, 0x3C00, 0x3C00}));
}

TEST(FloatConverters, FloatToHalfRoundsTiesToTheLargerMagnitude)
{
    // Between every pair of neighbouring finite halves, the midpoint goes up and the float just
    // below it goes down.
    for (uint32_t h = 0; h < 0x7BFF; ++h)
    {
        const float low = HalfToFloat(static_cast<uint16_t>(h));
        const float high = HalfToFloat(static_cast<uint16_t>(h + 1));
        // Exact, with no rounding of its own: a half has 11 significant bits, the midpoint needs
        // one more, and a float holds 24.
        const float midpoint = (low + high) * 0.5f;
        // Ties do not go to even: for 0x3C00 the midpoint is 1 + 2^-11 and must give 0x3C01, where
        // ties-to-even would stay at 0x3C00.
        ASSERT_EQ(ToHalfThroughConverter(midpoint), h + 1) << std::hex << h;
        ASSERT_EQ(ToHalfThroughConverter(std::nextafter(midpoint, 0.0f)), h) << std::hex << h;
        // The negative tie also moves away from zero, so rounding depends on the magnitude and the
        // sign bit is simply carried over.
        ASSERT_EQ(ToHalfThroughConverter(-midpoint), (h + 1) | 0x8000u) << std::hex << h;
    }
    struct Case { float value; uint16_t half; };
    // The edges of the range. 65520 lies midway between 65504 and 65536, so it is the first float
    // to become infinity. 2^-25 is half the smallest subnormal and rounds up to 0x0001, while the
    // float just below it gives zero. 2^-14 - 2^-25 is the tie between the largest subnormal
    // 0x03FF and the smallest normal 0x0400, so its rounding has to carry into the exponent.
    const Case cases[] = {
        {1.0f + std::ldexp(1.0f, -11), 0x3C01}, {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},
        {65504.0f, 0x7BFF}, {65519.0f, 0x7BFF}, {std::nextafter(65520.0f, 0.0f), 0x7BFF}, {65520.0f, 0x7C00},
        {1.0e9f, 0x7C00}, {-65520.0f, 0xFC00}, {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00}, {std::numeric_limits<float>::max(), 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -25), 0x0001}, {std::nextafter(std::ldexp(1.0f, -25), 0.0f), 0x0000},
        {3 * std::ldexp(1.0f, -25), 0x0002}, {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -14) - std::ldexp(1.0f, -25), 0x0400}, {std::ldexp(1.0f, -14) - std::ldexp(1.0f, -24), 0x03FF},
        {std::numeric_limits<float>::denorm_min(), 0x0000}, {-0.0f, 0x8000},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToHalfThroughConverter(c.value), c.half) << std::hex << Bits(c.value);
    }
    // NaNs keep their top mantissa bits with half bit 8 forced on.
    EXPECT_EQ(ToHalfThroughConverterBits(0x7FC00000u), 0x7F00);
    // The top ten mantissa bits are all zero here, so without the forced bit the result would be
    // 0x7C00, an infinity instead of a NaN.
    EXPECT_EQ(ToHalfThroughConverterBits(0x7F800001u), 0x7D00);
    EXPECT_EQ(ToHalfThroughConverterBits(0xFFFFFFFFu), 0xFFFF);
}

TEST(FloatConverters, ChannelMappingAndDocumentedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The source is R, G, B, A and the bytes come out as A, R, G, B: NaN alpha gives 0, 0.5 gives
    // 127.5 rounded up to 128, and -1 and 2 are clamped to 0 and 255.
    EXPECT_EQ(RunRow<uint8_t>(GetFloatToARGB32RowFunc(kFloatKindRGBAFloat), std::vector<float>{0.5f, -1.0f, 2.0f, nan}, 1, 4),
        (std::vector<uint8_t>{0, 128, 0, 255}));
    // Byte 128 is 128 / 255 = 0.50196, about four half steps of 2^-11 above 0.5 (0x3800), hence
    // 0x3804.
    EXPECT_EQ(RunRow<uint16_t>(GetARGB32ToFloatRowFunc(kFloatKindRGBAHalf), std::vector<uint8_t>{255, 0, 128, 255}, 1, 4),
        (std::vector<uint16_t>{0x0000, 0x3804, 0x3C00, 0x3C00}));
    const std::vector<float> inf = RunRow<float>(GetFloatToFloatRowFunc(kFloatKindRGBAHalf, kFloatKindRGBAFloat),
        std::vector<uint16_t>{0x7C00, 0x0001, 0x8000, 0x3C00}, 1, 4);
    EXPECT_EQ(inf[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(inf[1], std::ldexp(1.0f, -24));
    // Bits again, since a lost sign on the zero would pass a float comparison.
    EXPECT_EQ(Bits(inf[2]), 0x80000000u);
    EXPECT_EQ(RunRow<uint16_t>(GetFloatToFloatRowFunc(kFloatKindRGFloat, kFloatKindRGBAHalf), std::vector<float>{0.5f, 2.0f}, 1, 4),
        (std::vector<uint16_t>{0x3800, 0x4000, 0x3C00, 0x3C00}));
    // Narrowing keeps red and drops the other three channels.
    EXPECT_EQ(RunRow<float>(GetFloatToFloatRowFunc(kFloatKindRGBAHalf, kFloatKindRFloat),
                  std::vector<uint16_t>{0x3800, 0x4000, 0x4200, 0x4400}, 1, 1),
        (std::vector<float>{0.5f}));
    // 0.25 * 255 = 63.75 rounds to 64; channels the source lacks become 255, alpha included.
    EXPECT_EQ(RunRow<uint8_t>(GetFloatToARGB32RowFunc(kFloatKindRFloat), std::vector<float>{0.25f}, 1, 4),
        (std::vector<uint8_t>{255, 64, 255, 255}));
    EXPECT_EQ(RunRow<float>(GetFloatToFloatRowFunc(kFloatKindRHalf, kFloatKindRGBAFloat), std::vector<uint16_t>{0x3400}, 1, 4),
        (std::vector<float>{0.25f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(RunRow<float>(GetFloatToFloatRowFunc(kFloatKindRGBAFloat, kFloatKindARGBFloat), std::vector<float>{1, 2, 3, 4}, 1, 4),
        (std::vector<float>{4, 1, 2, 3}));
    // The first value of an ARGB source is alpha, so 1 is dropped and 2, 3, 4 are the colour.
    EXPECT_EQ(RunRow<float>(GetFloatToFloatRowFunc(kFloatKindARGBFloat, kFloatKindRGBFloat), std::vector<float>{1, 2, 3, 4}, 1, 3),
        (std::vector<float>{2, 3, 4}));
    EXPECT_EQ(RunRow<float>(GetARGB32ToFloatRowFunc(kFloatKindRGBFloat), std::vector<uint8_t>{0, 255, 0, 255}, 1, 3),
        (std::vector<float>{1.0f, 0.0f, 1.0f}));
    // A float NaN copied to float keeps its bits.
    const std::vector<uint32_t> kept = RunRow<uint32_t>(GetFloatToFloatRowFunc(kFloatKindRFloat, kFloatKindRGFloat),
        std::vector<uint32_t>{0x7FA00001u}, 1, 2);
    // This is a signalling NaN; loading it into a register that quietens NaNs would give
    // 0x7FE00001.
    EXPECT_EQ(kept[0], 0x7FA00001u);
    EXPECT_EQ(kept[1], 0x3F800000u);
}

TEST(FloatConverters, EveryByteSurvivesTheTripThroughEachKind)
{
    for (int32_t kind = 0; kind < kFloatKindCount; ++kind)
    {
        std::vector<uint8_t> argb(256 * 4);
        for (uint32_t v = 0; v < 256; ++v)
        {
            // Each channel takes all 256 values once, since 7 and 13 are odd and so permute the
            // bytes modulo 256. The channels follow different sequences, so a swap is noticed: v =
            // 1 gives 254, 1, 7, 13.
            argb[v * 4 + 0] = static_cast<uint8_t>(255 - v);
            argb[v * 4 + 1] = static_cast<uint8_t>(v);
            argb[v * 4 + 2] = static_cast<uint8_t>(v * 7);
            argb[v * 4 + 3] = static_cast<uint8_t>(v * 13);
        }
        // The planner takes texture formats, so the kind is mapped back to one here; ARGBFloat is
        // what remains after the other seven.
        PackedConversionPlan to = PlanPackedToFloatConversion(TextureFormat::kARGB32, kind == kFloatKindRHalf ? TextureFormat::kRHalf
            : kind == kFloatKindRGHalf ? TextureFormat::kRGHalf : kind == kFloatKindRGBAHalf ? TextureFormat::kRGBAHalf
            : kind == kFloatKindRFloat ? TextureFormat::kRFloat : kind == kFloatKindRGFloat ? TextureFormat::kRGFloat
            : kind == kFloatKindRGBFloat ? TextureFormat::kRGBFloat : kind == kFloatKindRGBAFloat ? TextureFormat::kRGBAFloat
            : TextureFormat::kARGBFloat);
        ASSERT_TRUE(to.IsUsable());
        // Sixteen bytes per pixel fit the widest kinds, RGBAFloat and ARGBFloat; narrower ones
        // fill only the front of the buffer.
        std::vector<uint8_t> middle(256 * 16);
        ASSERT_TRUE(to.ConvertRow(middle.data(), argb.data(), 256));
        const std::vector<uint8_t> back = RunRow<uint8_t>(GetFloatToARGB32RowFunc(FloatFormatKind(kind)), middle, 256, 4);
        // Channels the kind can store must return their byte exactly; those it cannot store must
        // return 255.
        const bool hasG = kind != kFloatKindRFloat && kind != kFloatKindRHalf;
        const bool hasB = hasG && kind != kFloatKindRGFloat && kind != kFloatKindRGHalf;
        const bool hasA = kind == kFloatKindRGBAFloat || kind == kFloatKindARGBFloat || kind == kFloatKindRGBAHalf;
        for (uint32_t v = 0; v < 256; ++v)
        {
            const uint8_t* in = &argb[v * 4];
            const uint8_t* out = &back[v * 4];
            ASSERT_EQ(out[0], hasA ? in[0] : 255) << kind << " " << v;
            ASSERT_EQ(out[1], in[1]) << kind << " " << v;
            ASSERT_EQ(out[2], hasG ? in[2] : 255) << kind << " " << v;
            ASSERT_EQ(out[3], hasB ? in[3] : 255) << kind << " " << v;
        }
    }
    EXPECT_EQ(ByteChannelToFloat(255), 1.0f);
    EXPECT_EQ(FloatChannelToByte(std::numeric_limits<float>::quiet_NaN()), 0);
    // Rounding to nearest: 0.999 * 255 = 254.745 gives 255, 0.998 * 255 = 254.49 gives 254.
    EXPECT_EQ(FloatChannelToByte(0.999f), 255);
    EXPECT_EQ(FloatChannelToByte(0.998f), 254);
    EXPECT_EQ(FloatChannelToByte(0.001f), 0);
}

TEST(FloatConverters, Planners)
{
    PackedConversionPlan direct = PlanFloatConversion(TextureFormat::kRFloat, TextureFormat::kRHalf);
    EXPECT_FALSE(direct.twoStep);
    EXPECT_TRUE(direct.IsUsable());
    // Equal formats have no direct converter, as the table is null on its diagonal, so the plan
    // takes two steps over a scratch pixel of four floats.
    PackedConversionPlan same = PlanFloatConversion(TextureFormat::kRGHalf, TextureFormat::kRGHalf);
    EXPECT_TRUE(same.twoStep);
    EXPECT_EQ(same.scratchElementSize, 16);
    EXPECT_TRUE(same.IsUsable());
    const std::vector<uint16_t> src = {0x3C00, 0x4000, 0x7C01, 0x0001};
    std::vector<uint16_t> dst(4);
    ASSERT_TRUE(same.ConvertRow(dst.data(), src.data(), 2));
    // 0x7C01 becomes 0x7D01 here, the trace of the trip through float; the other halves are
    // unchanged.
    EXPECT_EQ(dst, (std::vector<uint16_t>{0x3C00, 0x4000, 0x7D01, 0x0001})) << "through RGBAFloat";
    // Both ends have to be float or half formats for this planner.
    EXPECT_FALSE(PlanFloatConversion(TextureFormat::kRGBA32, TextureFormat::kRHalf).IsUsable());

    PackedConversionPlan toPacked = PlanFloatToPackedConversion(TextureFormat::kRGBAHalf, TextureFormat::kRGB565);
    EXPECT_TRUE(toPacked.twoStep);
    // Four bytes, the size of an ARGB32 pixel, between the float source and the packed
    // destination.
    EXPECT_EQ(toPacked.scratchElementSize, 4);
    const std::vector<uint16_t> white = {0x3C00, 0x3C00, 0x3C00, 0x3C00};
    std::vector<uint16_t> rgb565(1);
    ASSERT_TRUE(toPacked.ConvertRow(rgb565.data(), white.data(), 1));
    EXPECT_EQ(rgb565[0], 0xFFFF);
    EXPECT_FALSE(PlanFloatToPackedConversion(TextureFormat::kRGBAHalf, TextureFormat::kR8).IsUsable());
    EXPECT_FALSE(PlanFloatToPackedConversion(TextureFormat::kRGBA32, TextureFormat::kARGB32).IsUsable());
    // With ARGB32 as the destination the first step is already the whole conversion.
    EXPECT_FALSE(PlanFloatToPackedConversion(TextureFormat::kRGBAHalf, TextureFormat::kARGB32).twoStep);

    PackedConversionPlan fromPacked = PlanPackedToFloatConversion(TextureFormat::kRGB24, TextureFormat::kRGBAFloat);
    EXPECT_TRUE(fromPacked.twoStep);
    const std::vector<uint8_t> rgb = {255, 0, 255};
    std::vector<float> rgba(4);
    ASSERT_TRUE(fromPacked.ConvertRow(rgba.data(), rgb.data(), 1));
    EXPECT_EQ(rgba, (std::vector<float>{1.0f, 0.0f, 1.0f, 1.0f}));
    // The packed side is limited as well: R8 is refused as a source here and as a destination
    // above.
    EXPECT_FALSE(PlanPackedToFloatConversion(TextureFormat::kR8, TextureFormat::kRGBAFloat).IsUsable());
    EXPECT_FALSE(PlanPackedToFloatConversion(TextureFormat::kARGB32, TextureFormat::kRGBA32).IsUsable());
}
