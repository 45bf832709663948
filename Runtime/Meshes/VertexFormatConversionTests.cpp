// Tests of the channel copy between vertex layouts: every format pair, the default fourth
// component, the rounding of each conversion and the half-precision cases.
#include "Runtime/Meshes/VertexFormatConversion.h"

#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// One channel in one tightly packed stream on each side.
struct OneChannel
{
    // Everything starts zeroed, so the other channels have dimension 0 and only what the
    // constructor sets can take part in a copy.
    StreamInfo streams[4] = {};
    ChannelInfo channels[8] = {};
    OneChannel(int channel, uint8_t format, uint8_t dimension)
    {
        channels[channel] = ChannelInfo{0, 0, format, dimension};
        streams[0].channelMask = 1u << channel;
        streams[0].stride = uint8_t(channels[channel].GetByteSize());
    }
};

// Runs one channel through CopyVertexChannels and returns the destination with 8 spare bytes at
// its end. The spare bytes and any byte the copy skips still hold fill, so a caller passes 0xEE
// when it needs to tell an untouched byte from a written zero.
std::vector<uint8_t> Convert(int channel, uint8_t sf, uint8_t sd, const void* source, uint8_t df, uint8_t dd, uint32_t count = 1,
    uint8_t fill = 0)
{
    OneChannel s(channel, sf, sd), d(channel, df, dd);
    std::vector<uint8_t> out(d.streams[0].stride * count + 8, fill);
    CopyVertexChannels(count, 1u << channel, s.streams, s.channels, static_cast<const uint8_t*>(source), d.streams,
        d.channels, out.data());
    return out;
}

float FloatAt(const std::vector<uint8_t>& bytes, int index)
{
    float v;
    std::memcpy(&v, bytes.data() + index * 4, 4);
    return v;
}
uint16_t HalfAt(const std::vector<uint8_t>& bytes, int index)
{
    uint16_t v;
    std::memcpy(&v, bytes.data() + index * 2, 2);
    return v;
}

// The expected conversion matrix. Integers convert among themselves; Float and Float16 convert to
// each other and to the three byte formats; a byte format widens only to Float or Float16. So
// UNorm8 to SNorm8 is unsupported, although both take one byte per component.
bool Supported(uint32_t sf, uint32_t df)
{
    // Depends on the order of the format constants: the integer formats have to be numbered from
    // kVertexFormatUInt8 upwards, with no other format after them.
    auto isInt = [](uint32_t f) { return f >= kVertexFormatUInt8; };
    auto isByteNorm = [](uint32_t f) { return f == kVertexFormatColor || f == kVertexFormatUNorm8 || f == kVertexFormatSNorm8; };
    if (sf == df)
        return true;
    if (isInt(sf) || isInt(df))
        return isInt(sf) && isInt(df);
    if (sf == kVertexFormatFloat || sf == kVertexFormatFloat16)
        return df == kVertexFormatFloat || df == kVertexFormatFloat16 || isByteNorm(df);
    if (isByteNorm(sf))
        return df == kVertexFormatFloat || df == kVertexFormatFloat16;
    return false;
}
}

TEST(VertexFormatConversion, EveryFormatPairIsConvertedOrReported)
{
    const uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (uint8_t sf = 0; sf < kVertexChannelFormatCount; ++sf)
    {
        for (uint8_t df = 0; df < kVertexChannelFormatCount; ++df)
        {
            LogTestCapture capture;
            const std::vector<uint8_t> out = Convert(kShaderChannelNormal, sf, 2, source, df, 2, 1, 0xEE);
            const uint32_t written = 2 * GetVertexComponentByteSize(df);
            if (Supported(sf, df))
                EXPECT_TRUE(ReportedTexts(capture).empty()) << int(sf) << " " << int(df);
            else
            {
                char expected[128];
                std::snprintf(expected, sizeof(expected),
                    "Unsupported conversion of vertex data (format %d to %d, dimensions 2 to 2)", sf, df);
                EXPECT_EQ(std::vector<std::string>{expected}, ReportedTexts(capture));
                for (uint32_t i = 0; i < written; ++i)
                    EXPECT_EQ(0xEE, out[i]) << "an unsupported pair leaves the destination alone";
            }
            // Nothing past the destination element is touched.
            for (size_t i = written; i < out.size(); ++i)
                EXPECT_EQ(0xEE, out[i]) << int(sf) << " " << int(df);
        }
    }
}

TEST(VertexFormatConversion, DefaultFourthComponentAndDroppedComponents)
{
    const float xyz[3] = {1, 2, 3};
    // Only the position gets 1 as its missing fourth component: 0x3C00 is 1.0 as a half. The
    // normal below goes through the same conversion and expects 0.
    std::vector<uint8_t> out = Convert(kShaderChannelVertex, kVertexFormatFloat, 3, xyz, kVertexFormatFloat16, 4);
    EXPECT_EQ(0x3C00, HalfAt(out, 3));
    EXPECT_EQ(FloatToHalf(2.0f), HalfAt(out, 1));
    out = Convert(kShaderChannelNormal, kVertexFormatFloat, 3, xyz, kVertexFormatFloat16, 4);
    EXPECT_EQ(0, HalfAt(out, 3));
    // Same format: no default, even for the position.
    out = Convert(kShaderChannelVertex, kVertexFormatFloat, 3, xyz, kVertexFormatFloat, 4, 1, 0xEE);
    EXPECT_EQ(3.0f, FloatAt(out, 2));
    // The buffer was filled with 0xEE, so this zero was written by the copy and is not a leftover.
    EXPECT_EQ(0.0f, FloatAt(out, 3));
    const float xyzw[4] = {1, 2, 3, 4};
    out = Convert(kShaderChannelVertex, kVertexFormatFloat, 4, xyzw, kVertexFormatFloat, 2, 1, 0xEE);
    EXPECT_EQ(2.0f, FloatAt(out, 1));
    EXPECT_EQ(0xEE, out[8]);
    // A position widened into bytes gets 255; an absent source gives only the default.
    out = Convert(kShaderChannelVertex, kVertexFormatFloat, 3, xyz, kVertexFormatUNorm8, 4);
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), std::vector<uint8_t>(out.begin(), out.begin() + 4));
    out = Convert(kShaderChannelVertex, kVertexFormatFloat, 3, xyz, kVertexFormatSNorm8, 4);
    EXPECT_EQ(127, out[3]);
    out = Convert(kShaderChannelVertex, kVertexFormatFloat, 0, xyz, kVertexFormatFloat16, 4, 1, 0xEE);
    EXPECT_EQ((std::vector<uint16_t>{0, 0, 0, 0x3C00}), (std::vector<uint16_t>{HalfAt(out, 0), HalfAt(out, 1), HalfAt(out, 2), HalfAt(out, 3)}));
    // Integers fill every extra component with zero.
    const int16_t small[1] = {-1};
    out = Convert(kShaderChannelVertex, kVertexFormatSInt16, 1, small, kVertexFormatSInt32, 4, 1, 0xEE);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        std::vector<uint8_t>(out.begin(), out.begin() + 16));
}

TEST(VertexFormatConversion, FloatToByteRounding)
{
    // Values are clamped, scaled by 255 or 127, and ties go upwards: 0.5 x 255 = 127.5 gives 128,
    // 0.5 x 127 = 63.5 gives 64, and -63.5 gives -63, not -64. The signed range stops at -127, so
    // -7 gives -127 and not -128.
    const struct
    {
        float value;
        uint8_t format;
        uint8_t expected;
    } cases[] = {{1.5f, kVertexFormatUNorm8, 255}, {-3.0f, kVertexFormatUNorm8, 0}, {0.5f, kVertexFormatUNorm8, 128},
        {0.5f, kVertexFormatColor, 128}, {NAN, kVertexFormatColor, 0}, {-0.5f, kVertexFormatSNorm8, uint8_t(-63)},
        {-1.0f, kVertexFormatSNorm8, uint8_t(-127)}, {-7.0f, kVertexFormatSNorm8, uint8_t(-127)},
        {2.0f, kVertexFormatSNorm8, 127}, {0.5f, kVertexFormatSNorm8, 64}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, Convert(1, kVertexFormatFloat, 1, &c.value, c.format, 1)[0]) << c.value;
        // Each number in the table has an exact half, so one expected byte serves both the float
        // and the half source.
        const uint16_t half = FloatToHalf(c.value);
        EXPECT_EQ(c.expected, Convert(1, kVertexFormatFloat16, 1, &half, c.format, 1)[0]) << c.value;
    }
}

TEST(VertexFormatConversion, ByteFormatsToFloatAndHalf)
{
    uint8_t bytes[256];
    for (int i = 0; i < 256; ++i)
        bytes[i] = uint8_t(i);
    const std::vector<uint8_t> unorm = Convert(1, kVertexFormatUNorm8, 1, bytes, kVertexFormatFloat, 1, 1);
    EXPECT_EQ(0.0f, FloatAt(unorm, 0));
    for (uint8_t format : {kVertexFormatUNorm8, kVertexFormatColor, kVertexFormatSNorm8})
    {
        for (int i = 0; i < 256; ++i)
        {
            const double exact = format == kVertexFormatSNorm8 ? double(int8_t(bytes[i])) / 127.0 : double(i) / 255.0;
            const std::vector<uint8_t> f = Convert(1, format, 1, bytes + i, kVertexFormatFloat, 1);
            // Floats are compared exactly, so the arithmetic matters: SNorm8 multiplies by the
            // rounded reciprocal of 127, while UNorm8 and Color divide by 255. Swapping the forms
            // can change the last bit.
            if (format == kVertexFormatSNorm8)
                EXPECT_EQ(float(int8_t(bytes[i])) * (1.0f / 127.0f), FloatAt(f, 0));
            else
                EXPECT_EQ(float(i) / 255.0f, FloatAt(f, 0));
            // The nearest half: no neighbour is closer.
            const uint16_t h = HalfAt(Convert(1, format, 1, bytes + i, kVertexFormatFloat16, 1), 0);
            const double error = std::fabs(double(HalfToFloat(h)) - exact);
            for (int delta : {-1, 1})
            {
                // Half bit patterns without the sign grow with the magnitude, so a step of 1 gives
                // the adjacent half even across an exponent change, as from 0x3BFF to 0x3C00.
                const uint16_t neighbour = uint16_t((h & 0x8000) | ((h & 0x7FFF) + delta));
                // Zero has no smaller magnitude; 0 - 1 would wrap to 0xFFFF, a NaN pattern, and
                // spoil the comparison.
                if ((h & 0x7FFF) == 0 && delta < 0)
                    continue;
                EXPECT_LE(error, std::fabs(double(HalfToFloat(neighbour)) - exact)) << i;
            }
        }
    }
    const int8_t minus128 = -128;
    // -128 is not clamped on the way to float: -128 / 127 is about -1.00787, slightly below the
    // nominal range.
    EXPECT_NEAR(-1.00787, FloatAt(Convert(1, kVertexFormatSNorm8, 1, &minus128, kVertexFormatFloat, 1), 0), 1e-5);
}

TEST(VertexFormatConversion, HalfRoundingCases)
{
    // Raw float bits put each input exactly on a boundary or one step beside it. Narrowing drops
    // 13 mantissa bits, so 0x1000 is the tie: 0x3F801000 goes to 0x3C01, where rounding to even
    // would give 0x3C00. Without bit 8, the NaN 0x7F800001 would lose its whole mantissa and turn
    // into 0x7C00, infinity.
    const struct
    {
        uint32_t bits;
        uint16_t half;
        const char* what;
    } cases[] = {
        {0x3F801000u, 0x3C01, "tie between 1 and the next half rounds away from zero"},
        {0xBF801000u, 0xBC01, "negative tie rounds away from zero"},
        {0x3F800FFFu, 0x3C00, "just below the tie rounds down"},
        {0x477FF000u, 0x7C00, "65520 becomes infinity"},
        {0x477FEFFFu, 0x7BFF, "just below 65520 stays the largest half"},
        {0x33000000u, 0x0001, "2^-25 rounds up to the smallest denormal"},
        {0x32FFFFFFu, 0x0000, "below 2^-25 becomes zero"},
        {0xB2FFFFFFu, 0x8000, "a negative value below the threshold keeps its sign"},
        {0x33C00000u, 0x0002, "denormal tie 1.5 x 2^-24 rounds away from zero"},
        {0x38800000u, 0x0400, "the smallest normal half"},
        {0x7F800000u, 0x7C00, "infinity stays infinity"},
        {0x7F800001u, 0x7D00, "a NaN keeps its leading bits and gets bit 8"},
        {0xFFC00000u, 0xFF00, "a quiet negative NaN"},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> out = Convert(1, kVertexFormatFloat, 1, &c.bits, kVertexFormatFloat16, 1);
        EXPECT_EQ(c.half, HalfAt(out, 0)) << c.what;
    }
    // Widening is exact for every half and rebuilds the bits the narrowing started from.
    std::vector<uint16_t> halves(65536);
    for (uint32_t i = 0; i < 65536; ++i)
        halves[i] = uint16_t(i);
    const std::vector<uint8_t> floats = Convert(1, kVertexFormatFloat16, 1, halves.data(), kVertexFormatFloat, 1, 65536);
    const std::vector<uint8_t> back = Convert(1, kVertexFormatFloat, 1, floats.data(), kVertexFormatFloat16, 1, 65536);
    for (uint32_t i = 0; i < 65536; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, floats.data() + i * 4, 4);
        ASSERT_EQ(HalfToFloatBits(uint16_t(i)), bits) << i;
        // NaNs are left out of the round trip: narrowing sets bit 8, so a NaN such as 0x7C01
        // cannot come back unchanged. Both zeros stay in, and 0x8000 must keep its sign.
        const bool nan = (i & 0x7C00) == 0x7C00 && (i & 0x3FF) != 0;
        if (!nan)
        {
            ASSERT_EQ(i, HalfAt(back, int(i))) << i;
        }
    }
}

TEST(VertexFormatConversion, IntegerConversionsExtendAndTruncate)
{
    // Widening follows the signedness of the source, not of the destination: the UInt16 value
    // 65535 stays 65535 in SInt32, while the SInt8 value -1 becomes 0xFFFFFFFF even in UInt32.
    // Narrowing keeps the low bits without clamping, so 0x12345678 becomes 0x5678.
    const int16_t minusOne16 = -1;
    const uint16_t max16 = 65535;
    const int8_t minusOne8 = -1;
    const uint32_t big = 0x12345678u;
    uint32_t out32;
    EXPECT_EQ(255, Convert(1, kVertexFormatSInt16, 1, &minusOne16, kVertexFormatUInt8, 1)[0]);
    // The vector returned by Convert lives until the end of this statement, so the bytes have to
    // be copied out within it.
    std::memcpy(&out32, Convert(1, kVertexFormatUInt16, 1, &max16, kVertexFormatSInt32, 1).data(), 4);
    EXPECT_EQ(65535u, out32);
    std::memcpy(&out32, Convert(1, kVertexFormatSInt8, 1, &minusOne8, kVertexFormatUInt32, 1).data(), 4);
    EXPECT_EQ(0xFFFFFFFFu, out32);
    EXPECT_EQ(0x5678, HalfAt(Convert(1, kVertexFormatUInt32, 1, &big, kVertexFormatSInt16, 1), 0));
}

TEST(VertexFormatConversion, SameFormatCopiesLeadingBytesAcrossStrides)
{
    // Two vertices in a 16-byte stream to a tight 6-byte stream: Float16 x 4 to Float16 x 3.
    StreamInfo ss[4] = {}, ds[4] = {};
    ChannelInfo sc[8] = {}, dc[8] = {};
    // Source elements start at byte 4 of each 16-byte vertex, which is index 2 and then index 10
    // of the array, so the values copied are 102 to 104 and 110 to 112.
    sc[3] = ChannelInfo{0, 4, kVertexFormatFloat16, 4};
    ss[0].stride = 16;
    dc[3] = ChannelInfo{1, 0, kVertexFormatFloat16, 3};
    // The destination starts 4 bytes into the buffer and takes 2 x 6 bytes, covering indexes 2 to
    // 7 of out. The two values on each side must keep 0xEEEE.
    ds[1].offset = 4;
    ds[1].stride = 6;
    uint16_t source[16] = {};
    for (int i = 0; i < 16; ++i)
        source[i] = uint16_t(100 + i);
    uint16_t out[10];
    std::memset(out, 0xEE, sizeof(out));
    CopyVertexChannels(2, 1u << 3, ss, sc, reinterpret_cast<const uint8_t*>(source), ds, dc, reinterpret_cast<uint8_t*>(out));
    const uint16_t expected[10] = {0xEEEE, 0xEEEE, 102, 103, 104, 110, 111, 112, 0xEEEE, 0xEEEE};
    EXPECT_EQ(0, std::memcmp(expected, out, sizeof(out)));
}
