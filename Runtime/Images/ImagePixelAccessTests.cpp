// Pixel access by format: encoding and decoding rules per format, wrapping, bilinear samples, the
// rectangle reads and writes with their refusals, and reads of block-compressed images.
#include "Runtime/Images/ImagePixelAccess.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks pixel access against hand-made byte arrays, so the stored layout of a format is pinned
// down separately from the code that reads it back. The early tests cover one pixel at a time, and
// the later ones build on them with wrapping, bilinear blends, rectangles and compressed blocks.
// Formats are given by number through F. Refusals are checked by the returned value and by the
// logged text, which a LogTestCapture collects while it is in scope, so captures are created just
// before the calls they watch.
const std::string kCannotRead =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.\n";
const std::string kCannotWrite = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats\n";

TextureFormat F(int code)
{
    return TextureFormat(code);
}

// The memcpy reads the two bytes in the machine's own order and needs no alignment. Widening to 32
// bits lets the result be compared with unsigned literals such as 0x8000u.
uint32_t Word16(const uint8_t* p)
{
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

// Gives the text when exactly one message was logged. Otherwise it gives a count such as "(2
// messages)", so a comparison with the expected text also fails on missing or repeated reports.
std::string OnlyMessage(const LogTestCapture& capture)
{
    return capture.listened.size() == 1 ? capture.listened[0].text : std::string("(") + std::to_string(capture.listened.size()) + " messages)";
}
}

TEST(ImagePixelAccess, EncodingFromFloatsQuantisesAndClamps)
{
    // Sixteen bytes hold the largest pixel written here, the four floats of format 6.
    uint8_t p[16] = {};
    // Bytes are rounded to nearest: 0.5 x 255 = 127.5 is stored as 128, and alpha 2.0 is clamped
    // to 255.
    EncodeColorPixel(p, ColorRGBAf(1.0f, 0.5f, 0.0f, 2.0f), F(4));
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 255}), std::vector<uint8_t>(p, p + 4));
    // 0.25 x 255 = 63.75 rounds up to 64, while 0.75 x 255 = 191.25 rounds down to 191. The
    // negative red becomes 0.
    EncodeColorPixel(p, ColorRGBAf(-1.0f, 0.25f, 0.75f, 0.5f), F(4));
    EXPECT_EQ((std::vector<uint8_t>{0, 64, 191, 128}), std::vector<uint8_t>(p, p + 4));
    // Format 7 has no room for alpha, so an alpha of 0 still leaves all sixteen bits set.
    EncodeColorPixel(p, ColorRGBAf(1, 1, 1, 0), F(7));
    EXPECT_EQ(0xFFFFu, Word16(p));
    // The single alpha bit of format 1002 switches at 0.5, inclusive: 0.49 clears it and 0.5 sets
    // it.
    EncodeColorPixel(p, ColorRGBAf(0, 0, 0, 0.49f), F(1002));
    EXPECT_EQ(0x0000u, Word16(p));
    EncodeColorPixel(p, ColorRGBAf(0, 0, 0, 0.5f), F(1002));
    EXPECT_EQ(0x8000u, Word16(p));
    // Format 5 puts alpha in the first byte, and the 51 at the end is blue, 0.2 x 255.
    EncodeColorPixel(p, ColorRGBAf(1.0f, 0.0f, 0.2f, 1.0f), F(5));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 0, 51}), std::vector<uint8_t>(p, p + 4));
    EncodeColorPixel(p, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), F(6));
    float f[4];
    std::memcpy(f, p, 16);
    EXPECT_EQ(0.4f, f[0]);
    EXPECT_EQ(0.1f, f[1]);
    // Halves are not clamped.
    EncodeColorPixel(p, ColorRGBAf(2.5f, -1.0f, 0, 0), F(16));
    EXPECT_EQ(FloatToHalf(2.5f), Word16(p));
    EXPECT_EQ(FloatToHalf(-1.0f), Word16(p + 2));
    // The shared-exponent word takes red, green and blue; alpha has no place in it.
    EncodeColorPixel(p, ColorRGBAf(1.0f, 2.0f, 0.5f, 0), F(22));
    uint32_t packed;
    std::memcpy(&packed, p, 4);
    EXPECT_EQ(PackRGB9e5(1.0f, 2.0f, 0.5f), packed);
}

TEST(ImagePixelAccess, EncodingFromBytesByFormat)
{
    struct Case
    {
        int format;
        std::vector<uint8_t> bytes;
    };
    // The four channels have different high bits, so a swapped channel or a wrong shift changes
    // the expected bytes. For instance 0xF0, 0x80 and 0x18 shrink to 30, 32 and 3 in the 5-6-5
    // layout, giving 0xF403, stored low byte first.
    const ColorRGBA32 c(0xF0, 0x80, 0x18, 0xC4);
    const Case cases[] = {
        {1, {0xC4}},
        {2, {0x81, 0xCF}}, // a=C r=F g=8 b=1 as 0xCF81
        {3, {0xF0, 0x80, 0x18}},
        {5, {0xC4, 0xF0, 0x80, 0x18}},
        {7, {0x03, 0xF4}}, // 11110 100000 00011
        {8, {0x18, 0x80, 0xF0}},
        {13, {0x1C, 0xF8}},
        {14, {0x18, 0x80, 0xF0, 0xC4}},
        {1000, {0xC4, 0x18, 0x80, 0xF0}},
        {1001, {uint8_t(0.299f * 0xF0 + 0.587f * 0x80 + 0.114f * 0x18)}},
        {1002, {0x03, 0xFA}}, // 1 11110 10000 00011
    };
    for (const Case& k : cases)
    {
        uint8_t p[8] = {};
        EncodeColor32Pixel(p, c, F(k.format));
        // Compares just the bytes listed for the case, since pixel sizes differ; the format number
        // in the failure text tells which row broke.
        EXPECT_EQ(k.bytes, std::vector<uint8_t>(p, p + k.bytes.size())) << k.format;
    }
    uint8_t p[4];
    // The byte path has to split at the same middle as the float path: 128 sets the alpha bit and
    // 127 clears it.
    EncodeColor32Pixel(p, ColorRGBA32(0, 0, 0, 128), F(1002));
    EXPECT_EQ(0x8000u, Word16(p));
    EncodeColor32Pixel(p, ColorRGBA32(0, 0, 0, 127), F(1002));
    EXPECT_EQ(0x0000u, Word16(p));
    float f;
    EncodeColor32Pixel(reinterpret_cast<uint8_t*>(&f), ColorRGBA32(255, 0, 0, 0), F(18));
    // The comparison is exact, so the expected value repeats the scale constant instead of using
    // 1.0f.
    EXPECT_EQ(255 * 0.003921569f, f);

    LogTestCapture capture;
    // Format 6 is refused from bytes although the float encoder accepts it, so the two encoders
    // have different sets of writable formats. The marker value 9 shows that a refused write
    // leaves the destination alone.
    uint8_t untouched[4] = {9, 9, 9, 9};
    EncodeColor32Pixel(untouched, c, F(6));
    EncodeColorPixel(untouched, ColorRGBAf(0, 0, 0, 0), F(9));
    EXPECT_EQ(2u, capture.listened.size());
    EXPECT_EQ(kCannotWrite, capture.listened[0].text);
    EXPECT_EQ(9, untouched[0]);
}

TEST(ImagePixelAccess, DecodingByFormat)
{
    const uint8_t rgb565[2] = {0x00, 0xF8};
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), DecodeColor32Pixel(rgb565, F(7)));
    const uint8_t alpha[1] = {7};
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 7), DecodeColor32Pixel(alpha, F(1)));
    // The same four bytes are read under three channel orders, so an order mix-up cannot cancel
    // out.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(ColorRGBA32(2, 3, 4, 1), DecodeColor32Pixel(bytes, F(5)));
    EXPECT_EQ(ColorRGBA32(3, 2, 1, 4), DecodeColor32Pixel(bytes, F(14)));
    EXPECT_EQ(ColorRGBA32(4, 3, 2, 1), DecodeColor32Pixel(bytes, F(1000)));
    // Four-bit channels widen by repeating the digit: 0xC becomes 0xCC and 0x1 becomes 0x11, which
    // lets 0xF reach the full 0xFF.
    const uint8_t argb4444[2] = {0x81, 0xCF};
    EXPECT_EQ(ColorRGBA32(0xFF, 0x88, 0x11, 0xCC), DecodeColor32Pixel(argb4444, F(2)));
    // The word is 0x7C1F: top bit clear, red 31, green 0, blue 31. Alpha therefore reads as 0
    // while the colour survives.
    const uint8_t argb1555[2] = {0x1F, 0x7C};
    EXPECT_EQ(ColorRGBA32(255, 0, 255, 0), DecodeColor32Pixel(argb1555, F(1002)));

    // Channels that the format does not store come back as 1, in green and blue as well as alpha.
    float rfloat = 0.25f;
    EXPECT_EQ(ColorRGBAf(0.25f, 1, 1, 1), DecodeColorPixel(reinterpret_cast<uint8_t*>(&rfloat), F(18)));
    const float argbFloat[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(ColorRGBAf(0.2f, 0.3f, 0.4f, 0.1f), DecodeColorPixel(reinterpret_cast<const uint8_t*>(argbFloat), F(6)));
    const uint16_t halves[2] = {FloatToHalf(0.5f), FloatToHalf(-2.0f)};
    EXPECT_EQ(ColorRGBAf(0.5f, -2.0f, 1, 1), DecodeColorPixel(reinterpret_cast<const uint8_t*>(halves), F(16)));
    // The byte read clamps where the float read above does not: -2.0 becomes 0, and 0.5 rounds to
    // 128.
    EXPECT_EQ(ColorRGBA32(128, 0, 255, 255), DecodeColor32Pixel(reinterpret_cast<const uint8_t*>(halves), F(16)));
    // These values survive packing exactly, because 1.0 and 0.5 are whole multiples of the step
    // that the largest value, 4.0, sets for all three channels.
    const uint32_t shared = PackRGB9e5(1.0f, 0.5f, 4.0f);
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 4.0f, 1.0f), DecodeColorPixel(reinterpret_cast<const uint8_t*>(&shared), F(22)));
    EXPECT_EQ(ColorRGBAf(31 * 0.032258064f, 0, 0, 1), DecodeColorPixel(rgb565, F(7)));
}

TEST(ImagePixelAccess, RefusedFormatsReadAsWhite)
{
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int format : {9, 21, 62, 63, 28, 34})
    {
        // A fresh capture per format keeps the count at two, one report from each reader. White is
        // also a legal pixel value, so the messages are what prove the refusal.
        LogTestCapture capture;
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), GetImagePixel32(bytes, 1, 1, F(format), 0, 0, 0, 0)) << format;
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixel(bytes, 1, 1, F(format), 0, 0, 0, 0)) << format;
        ASSERT_EQ(2u, capture.listened.size()) << format;
        EXPECT_EQ(kCannotRead, capture.listened[0].text);
    }
}

TEST(ImagePixelAccess, WrappingRepeatsOnlyForModeZero)
{
    struct Case
    {
        int32_t x, size, mode, expected;
    };
    // Repeating must give a result in 0 to size - 1 for negative input too: -5 in 4 leaves a C++
    // remainder of -1, which has to become 3, while -4 must give 0 and not 4. Size 0 has to give 0
    // without dividing.
    const Case cases[] = {
        {-1, 4, 0, 3}, {-1, 4, 1, 0}, {4, 4, 0, 0}, {4, 4, 2, 3}, {-4, 4, 0, 0}, {-5, 4, 0, 3}, {9, 4, 0, 1},
        {2, 0, 0, 0}, {2, 0, 1, 0}, {-7, 3, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, WrapPixelCoordinate(c.x, c.size, c.mode)) << c.x << " in " << c.size << " mode " << c.mode;

    // At x = -1, repeating lands on the last byte, 40, and clamping lands on the first, 10.
    const uint8_t row[4] = {10, 20, 30, 40};
    EXPECT_EQ(40, GetImagePixel32(row, 4, 1, F(1), 0, 0, -1, 0).a);
    EXPECT_EQ(10, GetImagePixel32(row, 4, 1, F(1), 1, 0, -1, 0).a);

    ImageBuffer image;
    uint8_t pixels[4] = {};
    image.InitWithData(4, 1, 4, F(1), pixels);
    // The third argument is the wrap mode for x: -1 repeats to pixel 3, while -2 with mode 1
    // clamps to pixel 0. The buffer works directly on the local array, which is why the results
    // can be read from it.
    image.SetPixel(-1, 0, 0, 0, ColorRGBAf(0, 0, 0, 1));
    image.SetPixel(-2, 0, 1, 0, ColorRGBAf(0, 0, 0, 0.5f));
    EXPECT_EQ(255, pixels[3]);
    EXPECT_EQ(128, pixels[0]);
}

TEST(ImagePixelAccess, BilinearSamplesWithoutHalfPixelOffset)
{
    // 2 x 2 RGBA32: (0,0) black, (1,0) white, (0,1) red, (1,1) blue.
    const uint8_t image[16] = {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), GetImagePixelBilinear(image, 2, 2, F(4), 1, 1, 0.0f, 0.0f));
    // 0.25 x 2 = 0.5 lies midway between columns 0 and 1, hence grey; with a half-pixel offset it
    // would sit on the centre of column 0 and be black. At (0.25, 0.25) all four pixels weigh a
    // quarter, so green, present in white alone, is 0.25.
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 1), GetImagePixelBilinear(image, 2, 2, F(4), 1, 1, 0.25f, 0.0f));
    // Between the four, clamped and repeated at the far edge.
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0.5f, 1), GetImagePixelBilinear(image, 2, 2, F(4), 1, 1, 0.25f, 0.25f));
    // 0.75 x 2 = 1.5 lies between column 1 and column 2, and column 2 repeats to column 0: half
    // white, half black.
    const ColorRGBAf repeated = GetImagePixelBilinear(image, 2, 2, F(4), 0, 0, 0.75f, 0.0f);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 1), repeated);
    LogTestCapture capture;
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixelBilinear(image, 2, 2, F(29), 0, 0, 0.5f, 0.5f));
    // One sample blends four pixels but has to report a refused format once.
    EXPECT_EQ(kCannotRead, OnlyMessage(capture));
}

TEST(ImagePixelAccess, RectanglesCheckTheirArguments)
{
    std::vector<uint8_t> image(4 * 4 * 4, 0);
    ColorRGBAf out[16];
    struct Case
    {
        const char* name;
        int format, x, y, w, h;
        std::string message;
    };
    // Where x = -2 and the rows 3 + 2 > 4 are both wrong, the single message names the rows.
    // Formats 28 and 34 get their own text because they cannot be decoded in part.
    const Case cases[] = {
        {"empty", 4, 0, 0, 0, 1, "Width and height must be positive\n"},
        {"past the right", 4, 3, 0, 2, 1, "Texture rectangle is out of bounds (3 + 2 > 4)\n"},
        {"x and y negative", 4, -1, -1, 1, 1, "Texture rectangle is out of bounds (-1 < 0)\n"},
        {"past the bottom after x", 4, -2, 3, 1, 2, "Texture rectangle is out of bounds (3 + 2 > 4)\n"},
        {"RHalf", 15, 0, 0, 1, 1, kCannotRead},
        {"BGR24", 8, 0, 0, 1, 1, kCannotRead},
        {"crunched", 28, 0, 0, 1, 1, "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).\n"},
        {"ETC", 34, 0, 0, 1, 1, "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).\n"},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        EXPECT_FALSE(GetImagePixels(image.data(), 4, 4, F(c.format), c.x, c.y, c.w, c.h, out)) << c.name;
        EXPECT_EQ(c.message, OnlyMessage(capture)) << c.name;
    }

    const ColorRGBAf colors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    // Apart from the fault named, a row's arguments are valid, so the message identifies the
    // check. 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would pass as fitting four
    // colours, so the product needs a wider type. Format 14 is refused here although the
    // single-pixel encoder writes it.
    const struct
    {
        const char* name;
        int format, x, y, w, h, count;
        std::string message;
    } writes[] = {
        {"DXT1", 10, 0, 0, 1, 1, 4, kCannotWrite},
        {"empty", 4, 0, 0, 1, 0, 4, "Width and height must be positive\n"},
        {"too few colours", 4, 0, 0, 2, 3, 4, "Array size must be at least width*height\n"},
        {"overflowing size", 4, 0, 0, 65536, 65536, 4, "Array size must be at least width*height\n"},
        {"outside", 4, 3, 0, 2, 1, 4, "Texture rectangle is out of bounds\n"},
        {"BGRA32", 14, 0, 0, 1, 1, 4, kCannotWrite},
        {"RGBFloat", 23, 0, 0, 1, 1, 4, kCannotWrite},
    };
    for (const auto& c : writes)
    {
        LogTestCapture capture;
        EXPECT_FALSE(SetImagePixels(image.data(), 4, 4, F(c.format), c.x, c.y, c.w, c.h, c.count, colors)) << c.name;
        EXPECT_EQ(c.message, OnlyMessage(capture)) << c.name;
    }
}

TEST(ImagePixelAccess, RectanglesRoundTrip)
{
    for (int format : {1, 3, 4, 5, 7, 17, 20, 22})
    {
        // The rectangle covers columns 2 to 4 and rows 1 to 2 of a five-pixel-wide image, so
        // stepping rows by the rectangle's width instead of the image's would hit the wrong
        // pixels.
        std::vector<uint8_t> image(size_t(ComputeImageByteSize(5, 4, F(format))), 0);
        const ColorRGBAf colors[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 0, 1, 1}};
        ASSERT_TRUE(SetImagePixels(image.data(), 5, 4, F(format), 2, 1, 3, 2, 6, colors)) << format;
        ColorRGBA32 out[6];
        ASSERT_TRUE(GetImagePixels32(image.data(), 5, 4, F(format), 2, 1, 3, 2, out)) << format;
        for (int i = 0; i < 6; ++i)
        {
            // Decodes straight from the stored bytes, independently of the rectangle reader. For i
            // = 4 the pixel is column 3 of row 2, index 2 x 5 + 3 = 13, multiplied by the bytes of
            // one pixel.
            const ColorRGBA32 expected = DecodeColor32Pixel(
                image.data() + size_t((1 + i / 3) * 5 + 2 + i % 3) * size_t(ComputeImageByteSize(1, 1, F(format))), F(format));
            EXPECT_EQ(expected, out[i]) << format << " pixel " << i;
        }
        // Format 1 stores alpha alone and reads as white, so its green would be 255 rather than 0.
        if (format != 1)
        {
            EXPECT_EQ(0, out[0].g) << format;
            EXPECT_EQ(255, out[2].b) << format;
        }
    }
    // RHalf can be written as a rectangle, though not read as one.
    uint16_t half[4] = {};
    const ColorRGBAf one[1] = {{0.5f, 0, 0, 0}};
    EXPECT_TRUE(SetImagePixels(reinterpret_cast<uint8_t*>(half), 2, 2, F(15), 1, 1, 1, 1, 1, one));
    // Pixel (1, 1) of a two-pixel-wide image is element 1 x 2 + 1 = 3.
    EXPECT_EQ(FloatToHalf(0.5f), half[3]);
}

TEST(ImagePixelAccess, BlockImagesDecodeOnlyTheCoveringBlocks)
{
    // 8 x 8 DXT1: four blocks, each solid in its own colour 0 with all indices 0, except block
    // (1, 1), whose pixel (1, 2) has index 1.
    uint8_t blocks[4][8] = {};
    // Red, green, blue and white in 5-6-5 bits, stored low byte first as each block's colour 0.
    // Colour 1 stays 0, which makes index 1 black.
    const uint16_t colors[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int b = 0; b < 4; ++b)
    {
        blocks[b][0] = uint8_t(colors[b]);
        blocks[b][1] = uint8_t(colors[b] >> 8);
    }
    blocks[3][4 + 2] = uint8_t(1 << 2); // pixel (1, 2): row 2, bits 2-3
    const uint8_t* data = &blocks[0][0];
    // Pixel (5, 6) is pixel (1, 2) of block (1, 1), the one with index 1.
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), GetImagePixel32(data, 8, 8, F(10), 0, 0, 5, 6));
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), GetImagePixel32(data, 8, 8, F(10), 0, 0, 4, 4));
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), GetImagePixel32(data, 8, 8, F(10), 0, 0, 7, 1));
    // Repeat: (-1, -1) is (7, 7).
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), GetImagePixel32(data, 8, 8, F(10), 0, 0, -1, -1));

    DecodedImageRegion region;
    // One pixel still yields its whole 4 x 4 block, so a row is 4 pixels and not the image's 8. A
    // reader has to offset by 5 % 4 = 1 and 6 % 4 = 2 inside it.
    ASSERT_TRUE(DecompressImageRegion(region, data, 8, 8, F(10), 5, 6, 1, 1));
    EXPECT_EQ(4, region.rowPixels);
    EXPECT_EQ(4, region.blockSize);
    EXPECT_FALSE(region.isFloat);
    KavriFree(region.pixels, kMemTempAlloc);

    ColorRGBAf rectangle[4];
    // The 2 x 2 rectangle at (3, 3) takes one pixel from each of the four blocks, so mistakes in
    // block order or in the offset show up.
    ASSERT_TRUE(GetImagePixels(data, 8, 8, F(10), 3, 3, 2, 2, rectangle));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), rectangle[0]);
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), rectangle[1]);
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), rectangle[2]);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), rectangle[3]);
    // Bilinear across the four blocks' corner.
    const ColorRGBAf middle = GetImagePixelBilinear(data, 8, 8, F(10), 1, 1, 3.5f / 8, 3.5f / 8);
    // 3.5 is midway between pixels 3 and 4 on both axes. Each channel is full in its own block and
    // in the white one, giving 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, middle.r);
    EXPECT_FLOAT_EQ(0.5f, middle.g);
    EXPECT_FLOAT_EQ(0.5f, middle.b);
}
