// PNG codec: files written by libpng's own write API (interlaced, 16-bit, palette with
// transparency, 4-bit grey, a gamma chunk) decoded into every layout and both row orders; CRC
// handling; truncated and missing input; and the bytes our encoder writes, read back by libpng.
#include "Runtime/Images/PNGCodec.h"
#include "Runtime/Images/PNGTestFixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

using namespace png_test;

namespace
{
    // Opens the file in the caller's decoder and decodes into tightly packed rows of width * 4
    // bytes. The caller keeps the decoder so that it can check the error state and size
    // afterwards. The buffer starts as 0xCD, so pixels the decoder leaves alone tend to show up in
    // a comparison. If opening gives zero dimensions, the buffer is empty.
    std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, TextureFormat format, bool flip, PNGImageDecoder& decoder)
    {
        decoder.OpenMemory(file.data(), uint32_t(file.size()));
        std::vector<uint8_t> pixels(size_t(decoder.GetWidth()) * decoder.GetHeight() * 4, 0xCD);
        decoder.Decode(pixels.data(), int32_t(decoder.GetWidth() * 4), flip, format);
        return pixels;
    }
}

TEST(PNGCodec, DecodesLibpngFixturesIntoEveryLayoutAndRowOrder)
{
    // Odd sizes reach the edge cases: 13 pixels do not fill the 8-pixel Adam7 grid evenly, and at
    // 4 bits they take 6.5 bytes, so the last byte of a row is half padding.
    const uint32_t w = 13, h = 7;
    for (const Fixture& f : kFixtures)
    {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> file = WriteFixture(f, w, h);
        // WriteFixture returns an empty vector when libpng reports an error, so stop here and do
        // not blame the decoder.
        ASSERT_FALSE(file.empty());
        const std::vector<uint8_t> expected = Expected(f, w, h);

        PNGImageDecoder rgba;
        const std::vector<uint8_t> top = Decode(file, TextureFormat::kRGBA32, false, rgba);
        ASSERT_FALSE(rgba.HasError());
        EXPECT_EQ(w, rgba.GetWidth());
        EXPECT_EQ(h, rgba.GetHeight());
        EXPECT_EQ(expected, top);

        PNGImageDecoder flipped;
        const std::vector<uint8_t> bottom = Decode(file, TextureFormat::kRGBA32, true, flipped);
        ASSERT_FALSE(flipped.HasError());
        // Flipping moves whole rows and leaves their pixels in order: picture row 0 must land in
        // memory row 6, and row 6 in memory row 0.
        for (uint32_t y = 0; y < h; ++y)
            EXPECT_EQ(0, std::memcmp(&bottom[size_t(h - 1 - y) * w * 4], &expected[size_t(y) * w * 4], w * 4)) << y;

        PNGImageDecoder argb;
        const std::vector<uint8_t> a = Decode(file, TextureFormat::kARGB32, false, argb);
        PNGImageDecoder bgra;
        const std::vector<uint8_t> b = Decode(file, TextureFormat::kBGRA32, false, bgra);
        ASSERT_FALSE(argb.HasError());
        ASSERT_FALSE(bgra.HasError());
        for (size_t i = 0; i < expected.size(); i += 4)
        {
            // The expected bytes are R, G, B, A, so each layout is checked as a reordering of the
            // same four values: a pixel 10, 20, 30, 40 must read 40, 10, 20, 30 as ARGB and 30,
            // 20, 10, 40 as BGRA.
            const uint8_t argbExpected[4] = {expected[i + 3], expected[i], expected[i + 1], expected[i + 2]};
            const uint8_t bgraExpected[4] = {expected[i + 2], expected[i + 1], expected[i], expected[i + 3]};
            ASSERT_EQ(0, std::memcmp(&a[i], argbExpected, 4)) << i;
            ASSERT_EQ(0, std::memcmp(&b[i], bgraExpected, 4)) << i;
        }
    }
}

TEST(PNGCodec, RefusesLayoutsItCannotWriteAndBadInput)
{
    const std::vector<uint8_t> file = WriteFixture(kFixtures[0], 4, 4);
    PNGImageDecoder wrongLayout;
    // The helper allocates four bytes per pixel, more than RGB24 needs, so the refusal concerns
    // the layout and not the buffer size.
    Decode(file, TextureFormat::kRGB24, false, wrongLayout);
    EXPECT_TRUE(wrongLayout.HasError());
    // A failed decoder is expected to report zero dimensions, even when the failure comes in the
    // decode call.
    EXPECT_EQ(0u, wrongLayout.GetWidth());

    PNGImageDecoder missing;
    missing.OpenMemory(nullptr, 100);
    EXPECT_TRUE(missing.HasError());
    EXPECT_EQ(0u, missing.GetHeight());

    // This is the first byte of the PNG signature, so the input is a correct prefix that is too
    // short.
    const uint8_t oneByte = 0x89;
    PNGImageDecoder tiny;
    tiny.OpenMemory(&oneByte, 1);
    EXPECT_TRUE(tiny.HasError());

    // Cut in the image data: the header reads, the decode fails on "Read Error".
    const std::vector<uint8_t> half(file.begin(), file.begin() + file.size() / 2 + 10);
    PNGImageDecoder cut;
    Decode(half, TextureFormat::kRGBA32, false, cut);
    EXPECT_TRUE(cut.HasError());
    EXPECT_EQ(0u, cut.GetWidth());
    // Once failed, a decoder does nothing more.
    uint8_t untouched[64] = {};
    // The pitch of 16 fits four RGBA pixels, and four such rows fill the 64 bytes exactly.
    cut.Decode(untouched, 16, false, TextureFormat::kRGBA32);
    EXPECT_EQ(0, untouched[0]);
}

TEST(PNGCodec, KeepsCRCChecksUnlessTheOptionIsCleared)
{
    const Fixture f = {"rgb", 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, false, false};
    std::vector<uint8_t> file = WriteFixture(f, 8, 8);
    // The image data chunk's CRC: the four bytes before the end chunk (12 bytes long).
    file[file.size() - 13] ^= 0x5A;

    PNGImageDecoder checked;
    // Checking is the default; a caller has to opt out.
    EXPECT_EQ(1, checked.m_VerifyCRC);
    Decode(file, TextureFormat::kRGBA32, false, checked);
    EXPECT_TRUE(checked.HasError());

    PNGImageDecoder tolerant;
    // Set before the helper opens the file, so the option holds for the header as well as the
    // image data.
    tolerant.m_VerifyCRC = 0;
    const std::vector<uint8_t> pixels = Decode(file, TextureFormat::kRGBA32, false, tolerant);
    EXPECT_FALSE(tolerant.HasError());
    // Just the stored checksum was changed, not the compressed data, so the pixels must still
    // match exactly.
    EXPECT_EQ(Expected(f, 8, 8), pixels);
}

TEST(PNGCodec, EncoderWritesTheLastStoredRowFirstInTheHeadersColourType)
{
    // 2x2 RGB24, stored bottom row first: memory row 1 is the picture's top row.
    const uint8_t rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 200, 201, 202, 203, 204, 205};
    dynamic_array<uint8_t> out(kMemTempAlloc);
    ASSERT_TRUE(EncodePNG(rgb, 2, 2, 6, TextureFormat::kRGB24, &out, AppendBytesToArray));
    // 33 bytes are the 8-byte signature plus the whole header chunk: 4 for the length, 4 for the
    // type, 13 of data and 4 for the CRC.
    ASSERT_GT(out.size(), 33u);
    EXPECT_EQ(0, std::memcmp(out.data() + 12, "IHDR", 4));
    // Header data starts at byte 16; width and height take four bytes each, which puts the bit
    // depth at 24 and the colour type at 25.
    EXPECT_EQ(8, out[24]);                  // bit depth
    EXPECT_EQ(PNG_COLOR_TYPE_RGB, out[25]); // colour type 2

    png_image image;
    std::memset(&image, 0, sizeof(image));
    // libpng's simplified read API wants a zeroed structure with the version filled in before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, out.data(), out.size()));
    // Set after the begin call, which fills in the format found in the file; this one asks for
    // plain 8-bit RGB output.
    image.format = PNG_FORMAT_RGB;
    uint8_t read[12];
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read, 6, nullptr));
    // The picture's top row, 200 to 205, is the second row in memory, which starts at byte 6.
    EXPECT_EQ(0, std::memcmp(read, rgb + 6, 6));
    EXPECT_EQ(0, std::memcmp(read + 6, rgb, 6));

    const uint8_t rgba[2 * 4] = {9, 8, 7, 6, 5, 4, 3, 2};
    dynamic_array<uint8_t> outRGBA(kMemTempAlloc);
    ASSERT_TRUE(EncodePNG(rgba, 2, 1, 8, TextureFormat::kRGBA32, &outRGBA, AppendBytesToArray));
    EXPECT_EQ(PNG_COLOR_TYPE_RGBA, outRGBA[25]);
    PNGImageDecoder decoder;
    decoder.OpenMemory(outRGBA.data(), uint32_t(outRGBA.size()));
    uint8_t back[8];
    // The image has a single row, so flipping cannot change the result and the bytes must come
    // back as they went in.
    decoder.Decode(back, 8, true, TextureFormat::kRGBA32);
    ASSERT_FALSE(decoder.HasError());
    EXPECT_EQ(0, std::memcmp(back, rgba, 8));
}

TEST(PNGCodec, EncoderFailureReturnsFalse)
{
    // libpng refuses a zero width inside the header write and long-jumps back.
    const uint8_t pixel[4] = {};
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EXPECT_FALSE(EncodePNG(pixel, 0, 1, 4, TextureFormat::kRGBA32, &out, AppendBytesToArray));
}
