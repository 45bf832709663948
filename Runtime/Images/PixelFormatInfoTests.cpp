// Pixel layouts: shared records, the mirror pair, the unknown-code default and the two 32-bit
// channel operations over a rectangle with a row stride.
#include "Runtime/Images/PixelFormatInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Lets the tests pass bare numbers, including those for which the lookup has no case.
    TextureFormat TF(int32_t number)
    {
        return static_cast<TextureFormat>(number);
    }

    // Reads one channel through the masks of the record. The word holds four bytes, so only
    // integer layouts of up to four bytes may come here; it starts at zero so that a 3-byte pixel
    // leaves the top byte clear.
    uint32_t ReadChannel(const PixelFormatInfo& layout, const ChannelLayout& channel, const uint8_t* pixel)
    {
        uint32_t word = 0;
        std::memcpy(&word, pixel, static_cast<size_t>(layout.bytesPerPixel));
        return (word & channel.mask) >> channel.shift;
    }

    // Compares contents, so two separate but equal records would also match; the address
    // comparisons below are the stricter test for sharing.
    bool SameRecord(const PixelFormatInfo& a, const PixelFormatInfo& b)
    {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    }
}

// Checks the rules that code using the records relies on: exactly one kind, masks that follow from
// bits and shift, no two channels sharing bits, and no channel outside the pixel.
TEST(PixelFormatInfo, EveryRecordHasOneKindAndConsistentMasks)
{
    const int32_t codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 62, 63, 1000, 1001, 1002};
    for (int32_t code : codes)
    {
        const PixelFormatInfo& info = GetPixelFormatInfo(TF(code));
        EXPECT_EQ(int(info.isInteger) + int(info.isFloat) + int(info.isHalf), 1) << code;
        EXPECT_EQ(info.luminance.mask, 0u) << code;
        uint32_t used = 0;
        for (const ChannelLayout* c : {&info.alpha, &info.red, &info.green, &info.blue})
        {
            if (c->bits == 0)
            {
                EXPECT_EQ(c->mask, 0u) << code;
                continue;
            }
            // An integer channel of 5 bits at shift 11 must have mask 0xF800; a float or half
            // component at index 2 must have mask 4.
            const uint32_t expected = info.isInteger ? ((1u << c->bits) - 1u) << c->shift : 1u << c->shift;
            EXPECT_EQ(c->mask, expected) << code;
            EXPECT_EQ(used & c->mask, 0u) << "channels overlap in " << code;
            used |= c->mask;
        }
        if (info.isInteger)
        {
            // Four bytes are a case apart because shifting a 32-bit 1 by 32 is undefined. For two
            // bytes the limit is (1 << 16) - 1 = 0xFFFF.
            EXPECT_LE(used, info.bytesPerPixel == 4 ? 0xFFFFFFFFu : (1u << (8 * info.bytesPerPixel)) - 1u) << code;
        }
    }
}

// Compares addresses, since callers may hold on to the reference: the two codes of the 16-bit
// red-green layout share one object, and codes without a layout share the RGBA32 one.
TEST(PixelFormatInfo, SharedRecordsAndTheDefault)
{
    EXPECT_EQ(&GetPixelFormatInfo(TextureFormat::kYUY2), &GetPixelFormatInfo(TextureFormat::kRG16));
    const PixelFormatInfo& rg = GetPixelFormatInfo(TextureFormat::kRG16);
    EXPECT_EQ(rg.green.mask, 0x00FFu);
    EXPECT_EQ(rg.red.mask, 0xFF00u);
    const PixelFormatInfo& rgba = GetPixelFormatInfo(TextureFormat::kRGBA32);
    for (int32_t code : {0, 9, 10, 12, 22, 24, 28, 64, 65, 66, 999, 1003, -1, 0x7FFFFFFF})
    {
        EXPECT_EQ(&GetPixelFormatInfo(TF(code)), &rgba) << code;
    }
    EXPECT_TRUE(rgba.isInteger);
    EXPECT_EQ(rgba.bytesPerPixel, 4);
    EXPECT_EQ(rgba.alpha.bits, 8);
    EXPECT_EQ(rgba.alpha.shift, 24);
    // Float masks are component flags: alpha first is index 0 and mask 1, while alpha last, as in
    // RGBAFloat, is index 3 and mask 8.
    EXPECT_EQ(GetPixelFormatInfo(TextureFormat::kARGBFloat).alpha.mask, 1u);
    EXPECT_EQ(GetPixelFormatInfo(TextureFormat::kARGBFloat).blue.mask, 8u);
    EXPECT_EQ(GetPixelFormatInfo(TextureFormat::kRGBAFloat).alpha.mask, 8u);
    EXPECT_EQ(GetPixelFormatInfo(TextureFormat::kRGB565).green.mask, 0x07E0u);
    EXPECT_EQ(GetPixelFormatInfo(TextureFormat::kARGB1555).alpha.mask, 0x8000u);
    const PixelFormatInfo& luminance = GetPixelFormatInfo(TextureFormat::kLuminance8);
    EXPECT_TRUE(luminance.isInteger);
    EXPECT_EQ(luminance.bytesPerPixel, 1);
    // Luminance8 keeps its size and kind but names no channel, so code driven by masks finds
    // nothing in it.
    EXPECT_EQ(luminance.alpha.mask | luminance.red.mask | luminance.green.mask | luminance.blue.mask, 0u);
    EXPECT_FALSE(SameRecord(GetPixelFormatInfo(TextureFormat::kRGB24), GetPixelFormatInfo(TextureFormat::kBGR24)));
}

// Pins the channel orders to real bytes in memory, which the masks alone do not show.
TEST(PixelFormatInfo, MirrorPairReadsTheSameBytesInOppositeOrder)
{
    const uint8_t pixel[3] = {0x11, 0x22, 0x33};
    const PixelFormatInfo& rgb = GetPixelFormatInfo(TextureFormat::kRGB24);
    const PixelFormatInfo& bgr = GetPixelFormatInfo(TextureFormat::kBGR24);
    EXPECT_EQ(ReadChannel(rgb, rgb.red, pixel), 0x11u);
    EXPECT_EQ(ReadChannel(rgb, rgb.blue, pixel), 0x33u);
    EXPECT_EQ(ReadChannel(bgr, bgr.red, pixel), 0x33u);
    EXPECT_EQ(ReadChannel(bgr, bgr.blue, pixel), 0x11u);
    // Green is the middle byte in both formats, so only red and blue trade places.
    EXPECT_EQ(ReadChannel(rgb, rgb.green, pixel), ReadChannel(bgr, bgr.green, pixel));
    // The four-byte orders in memory.
    const uint8_t quad[4] = {1, 2, 3, 4};
    // As the bytes of quad are 1 to 4, each expected value is also the channel's position in
    // memory: ABGR32 has alpha first and red last.
    struct Case { TextureFormat format; uint32_t a, r, g, b; };
    const Case cases[] = {
        {TextureFormat::kRGBA32, 4, 1, 2, 3}, {TextureFormat::kARGB32, 1, 2, 3, 4},
        {TextureFormat::kBGRA32, 4, 3, 2, 1}, {TextureFormat::kABGR32, 1, 4, 3, 2},
    };
    for (const Case& c : cases)
    {
        const PixelFormatInfo& info = GetPixelFormatInfo(c.format);
        EXPECT_EQ(ReadChannel(info, info.alpha, quad), c.a) << ToInt(c.format);
        EXPECT_EQ(ReadChannel(info, info.red, quad), c.r) << ToInt(c.format);
        EXPECT_EQ(ReadChannel(info, info.green, quad), c.g) << ToInt(c.format);
        EXPECT_EQ(ReadChannel(info, info.blue, quad), c.b) << ToInt(c.format);
    }
}

// Runs the fill, then the red copy, on the same image, and checks after each that the pixels right
// of and below the rectangle are unchanged.
TEST(PixelFormatInfo, ChannelOperationsStayInsideTheRectangle)
{
    // A 3 x 2 rectangle inside a 5-pixel-wide image: the stride skips the two pixels right of it.
    const int32_t stride = 5 * 4;
    // DXT5 has no layout of its own and so runs with the RGBA32 record.
    for (TextureFormat format : {TextureFormat::kRGBA32, TextureFormat::kARGB32, TextureFormat::kBGRA32, TextureFormat::kABGR32,
             TextureFormat::kDXT5})
    {
        const PixelFormatInfo& layout = GetPixelFormatInfo(format);
        // The third row lies below the rectangle and catches a loop that runs one row too far.
        std::vector<uint8_t> image(stride * 3);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + 1);
        const std::vector<uint8_t> before = image;
        FillAlphaChannel32(layout, image.data(), 3, 2, stride, 0xAB);
        for (int32_t y = 0; y < 3; ++y)
        {
            for (int32_t x = 0; x < 5; ++x)
            {
                const uint8_t* p = image.data() + y * stride + x * 4;
                const uint8_t* q = before.data() + y * stride + x * 4;
                const bool inside = x < 3 && y < 2;
                EXPECT_EQ(ReadChannel(layout, layout.alpha, p), inside ? 0xABu : ReadChannel(layout, layout.alpha, q));
                // Green is checked after the second operation instead, against the first snapshot,
                // which covers both operations at once.
                EXPECT_EQ(ReadChannel(layout, layout.red, p), ReadChannel(layout, layout.red, q));
                EXPECT_EQ(ReadChannel(layout, layout.blue, p), ReadChannel(layout, layout.blue, q));
            }
        }
        // A second snapshot is needed because the fill has already set the alphas inside to 0xAB;
        // the copy is judged against the image as it stood just before it.
        const std::vector<uint8_t> afterFill = image;
        CopyRedToAlphaChannel32(layout, image.data(), 3, 2, stride);
        for (int32_t y = 0; y < 3; ++y)
        {
            for (int32_t x = 0; x < 5; ++x)
            {
                const uint8_t* p = image.data() + y * stride + x * 4;
                const bool inside = x < 3 && y < 2;
                const uint8_t* old = afterFill.data() + y * stride + x * 4;
                // Inside, alpha must equal the red from before the copy; outside, it must keep its
                // own value.
                const uint32_t expected = inside ? ReadChannel(layout, layout.red, old) : ReadChannel(layout, layout.alpha, old);
                EXPECT_EQ(ReadChannel(layout, layout.alpha, p), expected);
                EXPECT_EQ(ReadChannel(layout, layout.green, p),
                    ReadChannel(layout, layout.green, before.data() + y * stride + x * 4));
            }
        }
    }
    // Formats 21 and 62 share one record and so behave identically.
    EXPECT_TRUE(SameRecord(GetPixelFormatInfo(TextureFormat::kYUY2), GetPixelFormatInfo(TextureFormat::kRG16)));
}
