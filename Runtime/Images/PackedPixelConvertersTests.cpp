// Packed converters: the table's shape, exhaustive sweeps of every 16-bit pattern and every 8-bit
// channel value against the widening and narrowing rules, direct pairs against the ARGB32 hub, and
// the two-step plan's scratch row.
#include "Runtime/Images/PackedPixelConverters.h"

#include "Runtime/Images/PixelFormatInfo.h"
#include "Runtime/Images/RowScalers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
    // One format for each class from kPackedClassLuminance8 to kPackedClassRGBA32, in enum order.
    // The sweeps below loop over this list, and the expected total of 41 direct pairs counts pairs
    // drawn from it.
    const TextureFormat kPackedFormats[] = {TextureFormat::kLuminance8, TextureFormat::kAlpha8, TextureFormat::kRGB565,
        TextureFormat::kRGB24, TextureFormat::kARGB1555, TextureFormat::kARGB4444, TextureFormat::kARGB32, TextureFormat::kBGR24,
        TextureFormat::kABGR32, TextureFormat::kRGBA4444, TextureFormat::kBGRA32, TextureFormat::kRGBA32};

    // Meaningful only for formats with a layout of their own: the lookup answers the 4-byte RGBA32
    // record for the rest.
    int32_t Bytes(TextureFormat format)
    {
        return GetPixelFormatInfo(format).bytesPerPixel;
    }

    // Plans and converts a whole row. The pixel count is src.size() over the pixel size, so
    // leftover bytes of a partial pixel are dropped. Each call makes its own plan, so no scratch
    // row carries over from one conversion to the next. A failed conversion is recorded and the
    // row still returned.
    std::vector<uint8_t> Convert(TextureFormat from, TextureFormat to, const std::vector<uint8_t>& src)
    {
        const uint32_t count = static_cast<uint32_t>(src.size() / Bytes(from));
        // One guard byte stands after the row: 97 RGB24 pixels take 291 bytes, so the vector holds
        // 292 and byte 291 must still read 0xCD afterwards.
        std::vector<uint8_t> dst(count * Bytes(to) + 1, 0xCD);
        PackedConversionPlan plan = PlanPackedConversion(from, to);
        EXPECT_TRUE(plan.ConvertRow(dst.data(), src.data(), count)) << ToInt(from) << "->" << ToInt(to);
        EXPECT_EQ(dst.back(), 0xCD) << "wrote past the row " << ToInt(from) << "->" << ToInt(to);
        // Without the guard, the returned vector holds pixels only and can be compared whole or
        // fed straight into another Convert.
        dst.pop_back();
        return dst;
    }

    // The reference rule for widening a field to a byte: its top bits are repeated below it, so
    // zero stays 0 and the largest field becomes 255. The 5-bit field 16 gives 128 | 4 = 132; 31
    // gives 248 | 7 = 255.
    uint8_t Widen(uint32_t v, int32_t bits)
    {
        switch (bits)
        {
        case 1: return v ? 255 : 0;
        // Times 17 is v << 4 | v: field 8 becomes 0x88, 136.
        case 4: return static_cast<uint8_t>(v * 17);
        case 5: return static_cast<uint8_t>((v << 3) | (v >> 2));
        case 6: return static_cast<uint8_t>((v << 2) | (v >> 4));
        default: return static_cast<uint8_t>(v);
        }
    }

    // What one channel of an ARGB32 pixel becomes after the trip through a format with that channel layout.
    uint8_t ThroughChannel(uint8_t value, const ChannelLayout& channel, uint8_t absent)
    {
        // With no bits for the channel, its value is lost on the way in, and the way back supplies
        // a constant.
        if (channel.bits == 0)
            return absent;
        // Narrowing truncates: 157 through 5 bits is 157 >> 3 = 19, which widens to 152 | 4 = 156.
        // Through one bit, 127 gives 0 and 128 gives 255. Eight bits shift by 0 and come back
        // unchanged.
        return Widen(static_cast<uint32_t>(value) >> (8 - channel.bits), channel.bits);
    }
}

// Counts the direct converters over all 144 ordered pairs. The eleven formats other than the hub
// need one each way, which makes 22 of the 41; the other 19 join two formats without passing
// through ARGB32.
TEST(PackedConverters, TableHoldsFortyOneDirectPairsAndEveryPairPlans)
{
    int32_t direct = 0;
    for (TextureFormat s : kPackedFormats)
    {
        // Every class converts to and from the hub directly.
        EXPECT_TRUE(GetPackedRowFunc(0, s, TextureFormat::kARGB32) != nullptr || s == TextureFormat::kARGB32) << ToInt(s);
        EXPECT_TRUE(GetPackedRowFunc(0, TextureFormat::kARGB32, s) != nullptr || s == TextureFormat::kARGB32) << ToInt(s);
        for (TextureFormat d : kPackedFormats)
        {
            if (GetPackedRowFunc(0, s, d) != nullptr)
                ++direct;
            if (s == d)
            {
                // Equal formats have no direct converter, and the loop moves on without asking for
                // a plan between them.
                EXPECT_EQ(GetPackedRowFunc(0, s, d), nullptr);
                continue;
            }
            EXPECT_TRUE(PlanPackedConversion(s, d).IsUsable()) << ToInt(s) << "->" << ToInt(d);
        }
        // The scaler depends only on the source's pixel size, so formats of equal size share one;
        // the destination plays no part in the expected value.
        EXPECT_EQ(GetPackedRowFunc(1, s, TextureFormat::kARGB32), GetNearestRowScaler(GetPixelFormatInfo(s).bytesPerPixel)) << "kind 1 is the scalers'";
        // R8 is a one-byte integer format like Alpha8, but it is outside the packed classes and so
        // gets no converter.
        EXPECT_EQ(GetPackedRowFunc(0, s, TextureFormat::kR8), nullptr);
    }
    EXPECT_EQ(direct, 41);
    EXPECT_FALSE(PlanPackedConversion(TextureFormat::kR8, TextureFormat::kARGB32).IsUsable());
    EXPECT_FALSE(PlanPackedConversion(TextureFormat::kARGB32, TextureFormat::kRGBAFloat).IsUsable());
    // The layout lookup would give DXT1 the RGBA32 record, so this holds only if the planner goes
    // by format class and not by pixel layout.
    EXPECT_FALSE(PlanPackedConversion(TextureFormat::kDXT1, TextureFormat::kRGBA32).IsUsable());
}

// Widens each of the 65536 words to ARGB32 and checks every channel against the masks and Widen,
// then narrows the result back. The round trip loses nothing because Widen leaves the original
// field in the top bits, which are the ones narrowing keeps.
TEST(PackedConverters, EverySixteenBitPatternWidensAndNarrowsBack)
{
    for (TextureFormat format : {TextureFormat::kRGB565, TextureFormat::kARGB1555, TextureFormat::kARGB4444, TextureFormat::kRGBA4444})
    {
        const PixelFormatInfo& layout = GetPixelFormatInfo(format);
        std::vector<uint8_t> src(65536 * 2);
        for (uint32_t v = 0; v < 65536; ++v)
        {
            const uint16_t w = static_cast<uint16_t>(v);
            std::memcpy(&src[v * 2], &w, 2);
        }
        const std::vector<uint8_t> argb = Convert(format, TextureFormat::kARGB32, src);
        for (uint32_t v = 0; v < 65536; ++v)
        {
            // Takes a channel's field out of the source word. In RGB565 the word 0x0841 has red 1,
            // green 2 and blue 1, which widen to 8, 8 and 8.
            auto field = [&](const ChannelLayout& c) { return (v & c.mask) >> c.shift; };
            const uint8_t* p = &argb[v * 4];
            // RGB565 has no alpha bits, so its pixels must come out opaque; the other three
            // formats widen their own field.
            ASSERT_EQ(p[0], layout.alpha.bits ? Widen(field(layout.alpha), layout.alpha.bits) : 255) << ToInt(format) << " " << v;
            ASSERT_EQ(p[1], Widen(field(layout.red), layout.red.bits)) << ToInt(format) << " " << v;
            ASSERT_EQ(p[2], Widen(field(layout.green), layout.green.bits)) << ToInt(format) << " " << v;
            ASSERT_EQ(p[3], Widen(field(layout.blue), layout.blue.bits)) << ToInt(format) << " " << v;
        }
        const std::vector<uint8_t> back = Convert(TextureFormat::kARGB32, format, argb);
        // In these four formats the channel masks together fill all sixteen bits, so the word must
        // return whole. The mask would matter for a format with spare bits, which narrowing cannot
        // restore.
        const uint32_t used = layout.alpha.mask | layout.red.mask | layout.green.mask | layout.blue.mask;
        for (uint32_t v = 0; v < 65536; ++v)
        {
            uint16_t w;
            std::memcpy(&w, &back[v * 2], 2);
            ASSERT_EQ(w, v & used) << ToInt(format) << " " << v;
        }
    }
}

// Sends ARGB32 pixels into each format and back, one channel at a time over its 256 values, and
// predicts the result from the format's layout record.
TEST(PackedConverters, EveryChannelValueThroughEveryFormatAndBack)
{
    for (TextureFormat format : kPackedFormats)
    {
        if (format == TextureFormat::kARGB32)
            continue; // the hub itself: nothing converts a format to itself
        const PixelFormatInfo& layout = GetPixelFormatInfo(format);
        for (int32_t channel = 0; channel < 4; ++channel)
        {
            // 256 ARGB32 pixels varying one channel, the others at fixed odd values.
            std::vector<uint8_t> argb(256 * 4);
            for (uint32_t v = 0; v < 256; ++v)
            {
                uint8_t* p = &argb[v * 4];
                // The four values differ even in their top four bits (9, 3, 12, 7), so two swapped
                // channels show up after a 4444 format too.
                p[0] = 0x9D; p[1] = 0x3B; p[2] = 0xC6; p[3] = 0x71;
                // Comes after the fixed values, as it replaces one of them.
                p[channel] = static_cast<uint8_t>(v);
            }
            // The inner call narrows into the format, the outer one widens back to the hub, so
            // both results line up pixel by pixel with argb.
            const std::vector<uint8_t> back = Convert(format, TextureFormat::kARGB32, Convert(TextureFormat::kARGB32, format, argb));
            for (uint32_t v = 0; v < 256; ++v)
            {
                const uint8_t* in = &argb[v * 4];
                const uint8_t* out = &back[v * 4];
                if (format == TextureFormat::kLuminance8)
                {
                    // Byte 0 of an ARGB32 pixel is alpha, so red, green and blue are bytes 1 to 3.
                    // The alpha is dropped, and the way back gives an opaque grey.
                    const uint8_t y = ComputeLuminance(in[1], in[2], in[3]);
                    const uint8_t expected[4] = {255, y, y, y};
                    ASSERT_EQ(std::memcmp(out, expected, 4), 0) << v;
                    // The layout record of Luminance8 has no channels at all, so the prediction
                    // below cannot describe it.
                    continue;
                }
                // Alpha8 comes back with black colour, while formats without alpha come back
                // opaque. The 255 is not reached for colour, as the remaining formats hold all
                // three colour channels.
                const uint8_t colourAbsent = format == TextureFormat::kAlpha8 ? 0 : 255;
                ASSERT_EQ(out[0], ThroughChannel(in[0], layout.alpha, 255)) << ToInt(format) << " " << channel << " " << v;
                ASSERT_EQ(out[1], ThroughChannel(in[1], layout.red, colourAbsent)) << ToInt(format) << " " << channel << " " << v;
                ASSERT_EQ(out[2], ThroughChannel(in[2], layout.green, colourAbsent)) << ToInt(format) << " " << channel << " " << v;
                ASSERT_EQ(out[3], ThroughChannel(in[3], layout.blue, colourAbsent)) << ToInt(format) << " " << channel << " " << v;
            }
        }
    }
}

// Checks that a direct converter is only a shortcut: it must give the same bytes as going through
// ARGB32 in two calls, down to the rounding.
TEST(PackedConverters, DirectPairsAgreeWithTheARGB32Hub)
{
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (TextureFormat s : kPackedFormats)
    {
        // 97 is 12 x 8 + 1, so code that works on blocks of 4 or 8 pixels has a remainder to
        // finish as well.
        std::vector<uint8_t> src(97 * Bytes(s));
        for (uint8_t& b : src)
            b = static_cast<uint8_t>(random());
        for (TextureFormat d : kPackedFormats)
        {
            // Pairs that touch the hub have no second route to compare. Where no direct converter
            // exists, the plan itself goes through the hub, and the comparison would prove
            // nothing.
            if (s == d || s == TextureFormat::kARGB32 || d == TextureFormat::kARGB32 || GetPackedRowFunc(0, s, d) == nullptr)
                continue;
            const std::vector<uint8_t> direct = Convert(s, d, src);
            const std::vector<uint8_t> hub = Convert(TextureFormat::kARGB32, d, Convert(s, TextureFormat::kARGB32, src));
            EXPECT_EQ(direct, hub) << ToInt(s) << "->" << ToInt(d);
        }
    }
}

// Fixed byte patterns with results worked out by hand, independent of Widen and the layout
// records.
TEST(PackedConverters, DocumentedValues)
{
    struct Case { TextureFormat from; std::vector<uint8_t> src; TextureFormat to; std::vector<uint8_t> expected; };
    // Sixteen-bit pixels are listed low byte first: {0x41, 0x08} is the word 0x0841. Luminance
    // 0x9C to RGB565 narrows 156 to 19, 39 and 19, which make 0x9CF3, stored as 0xF3, 0x9C.
    const Case cases[] = {
        {TextureFormat::kRGB24, {255, 255, 255}, TextureFormat::kLuminance8, {254}},
        {TextureFormat::kRGB565, {0xFF, 0xFF}, TextureFormat::kARGB32, {255, 255, 255, 255}},
        {TextureFormat::kRGB565, {0x41, 0x08}, TextureFormat::kRGB24, {8, 8, 8}},
        {TextureFormat::kARGB4444, {0x00, 0x8F}, TextureFormat::kARGB32, {136, 255, 0, 0}},
        {TextureFormat::kARGB1555, {0xFF, 0x7F}, TextureFormat::kARGB32, {0, 255, 255, 255}},
        {TextureFormat::kARGB1555, {0x00, 0x80}, TextureFormat::kRGBA32, {0, 0, 0, 255}},
        {TextureFormat::kAlpha8, {200}, TextureFormat::kARGB32, {200, 0, 0, 0}},
        {TextureFormat::kARGB32, {1, 2, 3, 4}, TextureFormat::kBGRA32, {4, 3, 2, 1}},
        {TextureFormat::kARGB32, {1, 2, 3, 4}, TextureFormat::kRGBA32, {2, 3, 4, 1}},
        {TextureFormat::kRGBA32, {1, 2, 3, 4}, TextureFormat::kABGR32, {4, 3, 2, 1}},
        {TextureFormat::kARGB32, {1, 2, 3, 4}, TextureFormat::kBGR24, {4, 3, 2}},
        {TextureFormat::kLuminance8, {0x9C}, TextureFormat::kRGB565, {0xF3, 0x9C}},
        {TextureFormat::kLuminance8, {0x9C}, TextureFormat::kARGB4444, {0x99, 0xF9}},
        {TextureFormat::kRGBA4444, {0x4A, 0x21}, TextureFormat::kABGR32, {0xAA, 0x44, 0x11, 0x22}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Convert(c.from, c.to, c.src), c.expected) << ToInt(c.from) << "->" << ToInt(c.to);
    }
}

// Follows one two-step plan through its life: no scratch row at first, one allocated by the first
// conversion, the same one used for a shorter row, then handed over by a move.
TEST(PackedConverters, TwoStepPlanKeepsOneScratchRowWithAZeroSpare)
{
    PackedConversionPlan plan = PlanPackedConversion(TextureFormat::kRGBA32, TextureFormat::kARGB4444);
    EXPECT_TRUE(plan.twoStep);
    EXPECT_EQ(plan.scratchElementSize, 4);
    EXPECT_EQ(plan.scratch, nullptr);
    // Opaque white narrows to 0xFFFF per pixel while dst starts as zeros, so every 0xFF found at
    // the end was written by a conversion.
    std::vector<uint8_t> src(8 * 4, 0xFF), dst(8 * 2);
    ASSERT_TRUE(plan.ConvertRow(dst.data(), src.data(), 8));
    EXPECT_EQ(plan.scratchCapacity, 8u);
    const uint8_t zero[4] = {};
    // Reads one pixel beyond scratchCapacity, which relies on the allocation holding capacity + 1
    // pixels.
    EXPECT_EQ(std::memcmp(plan.scratch + 8 * 4, zero, 4), 0) << "the spare pixel after the row is zero";
    uint8_t* scratch = plan.scratch;
    ASSERT_TRUE(plan.ConvertRow(dst.data(), src.data(), 3));
    EXPECT_EQ(plan.scratch, scratch) << "capacity never shrinks";
    EXPECT_EQ(plan.scratchCapacity, 8u);
    for (uint8_t b : dst)
    {
        EXPECT_EQ(b, 0xFF);
    }

    PackedConversionPlan moved = std::move(plan);
    EXPECT_EQ(moved.scratch, scratch);
    // The source must let go of the row, or both destructors would release it.
    EXPECT_EQ(plan.scratch, nullptr);

    PackedConversionPlan unusable = PlanPackedConversion(TextureFormat::kR8, TextureFormat::kARGB32);
    EXPECT_FALSE(unusable.ConvertRow(dst.data(), src.data(), 1));
}

// Recomputes each entry in float, since another precision could truncate to a different integer.
TEST(PackedConverters, LuminanceTableIsTruncatedSinglePrecision)
{
    const LuminanceTableEntry* table = GetLuminanceTable();
    for (int32_t i = 0; i < 256; ++i)
    {
        EXPECT_EQ(table[i].red, static_cast<uint8_t>(static_cast<float>(i) * 0.299f)) << i;
        EXPECT_EQ(table[i].green, static_cast<uint8_t>(static_cast<float>(i) * 0.587f)) << i;
        EXPECT_EQ(table[i].blue, static_cast<uint8_t>(static_cast<float>(i) * 0.114f)) << i;
    }
    // 76.245, 149.685 and 29.07 truncate to 76, 149 and 29, so the weights of white add up to 254,
    // not 255.
    EXPECT_EQ(table[255].red + table[255].green + table[255].blue, 254);
}
