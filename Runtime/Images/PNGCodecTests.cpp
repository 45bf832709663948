// PNG codec: files written by libpng's own write API (interlaced, 16-bit, palette with
// transparency, 4-bit grey, a gamma chunk) decoded into every layout and both row orders; CRC
// handling; truncated and missing input; and the bytes our encoder writes, read back by libpng.
#include "Runtime/Images/PNGCodec.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace
{
    struct Fixture
    {
        const char* name;
        int bitDepth;
        int colorType;
        int interlace;
        bool palette;
        bool gamma;
    };

    void AppendToVector(png_structp png, png_bytep data, png_size_t length)
    {
        std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
        out->insert(out->end(), data, data + length);
    }

    // Sample of channel c at (x, y) for a fixture at its bit depth; the expected 8-bit value is
    // its top byte (16-bit) or its expansion (4-bit grey).
    uint32_t Sample(const Fixture& f, uint32_t x, uint32_t y, uint32_t c)
    {
        const uint32_t v = x * 37 + y * 71 + c * 53;
        if (f.bitDepth == 16)
            return (v * 257u + c * 3u) & 0xFFFFu;
        if (f.bitDepth == 4)
            return (x + y * 3) & 15u;
        return v & 0xFFu;
    }

    int ChannelCount(const Fixture& f)
    {
        if (f.palette)
            return 1;
        switch (f.colorType)
        {
            case PNG_COLOR_TYPE_RGB: return 3;
            case PNG_COLOR_TYPE_RGBA: return 4;
            case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
            default: return 1;
        }
    }

    // RGBA expected from the fixture definition, rows top first.
    std::vector<uint8_t> Expected(const Fixture& f, uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                if (f.palette)
                {
                    const uint32_t index = (x + y) % 4;
                    p[0] = uint8_t(index * 60);
                    p[1] = uint8_t(255 - index * 60);
                    p[2] = uint8_t(index * 20);
                    p[3] = index < 2 ? uint8_t(index * 100 + 20) : 255;
                    continue;
                }
                const int channels = ChannelCount(f);
                const uint32_t opaque = f.bitDepth == 16 ? 0xFFFFu : 0xFFu;
                for (int c = 0; c < 4; ++c)
                {
                    uint32_t s;
                    if (channels == 1)
                        s = c < 3 ? Sample(f, x, y, 0) : opaque;
                    else if (channels == 2)
                        s = Sample(f, x, y, c < 3 ? 0 : 1);
                    else
                        s = c < channels ? Sample(f, x, y, uint32_t(c)) : opaque;
                    if (f.bitDepth == 16)
                        s >>= 8;
                    else if (f.bitDepth == 4)
                        s = c < 3 ? s * 17 : 255;
                    p[c] = uint8_t(s);
                }
            }
        return rgba;
    }

    std::vector<uint8_t> WriteFixture(const Fixture& f, uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return {};
        }
        png_set_write_fn(png, &out, AppendToVector, nullptr);
        png_set_IHDR(png, info, w, h, f.bitDepth, f.palette ? PNG_COLOR_TYPE_PALETTE : f.colorType, f.interlace,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (f.palette)
        {
            png_color colors[4];
            png_byte alpha[2] = {20, 120};
            for (int i = 0; i < 4; ++i)
                colors[i] = {png_byte(i * 60), png_byte(255 - i * 60), png_byte(i * 20)};
            png_set_PLTE(png, info, colors, 4);
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
        if (f.gamma)
            png_set_gAMA(png, info, 0.5); // with the decoder's screen gamma of 2.0: unchanged values
        png_write_info(png, info);
        const int channels = ChannelCount(f);
        const size_t rowBytes = (size_t(w) * channels * f.bitDepth + 7) / 8;
        std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(rowBytes, 0));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    uint8_t* row = rows[y].data();
                    if (f.palette)
                        row[x] = uint8_t((x + y) % 4);
                    else if (f.bitDepth == 16)
                    {
                        const uint32_t s = Sample(f, x, y, uint32_t(c));
                        row[(x * channels + c) * 2] = uint8_t(s >> 8);
                        row[(x * channels + c) * 2 + 1] = uint8_t(s);
                    }
                    else if (f.bitDepth == 4)
                        row[x / 2] |= uint8_t(Sample(f, x, y, 0) << (x % 2 == 0 ? 4 : 0));
                    else
                        row[x * channels + c] = uint8_t(Sample(f, x, y, uint32_t(c)));
                }
        std::vector<png_bytep> pointers(h);
        for (uint32_t y = 0; y < h; ++y)
            pointers[y] = rows[y].data();
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }

    const Fixture kFixtures[] = {
        {"interlaced RGBA", 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, false, false},
        {"16-bit RGB", 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, false, false},
        {"palette with transparency", 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, true, false},
        {"4-bit grey", 4, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, false, false},
        {"RGB with a gamma chunk", 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, false, true},
        {"16-bit grey with alpha, interlaced", 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_ADAM7, false, false},
    };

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
    const uint32_t w = 13, h = 7;
    for (const Fixture& f : kFixtures)
    {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> file = WriteFixture(f, w, h);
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
    Decode(file, TextureFormat::kRGB24, false, wrongLayout);
    EXPECT_TRUE(wrongLayout.HasError());
    EXPECT_EQ(0u, wrongLayout.GetWidth());

    PNGImageDecoder missing;
    missing.OpenMemory(nullptr, 100);
    EXPECT_TRUE(missing.HasError());
    EXPECT_EQ(0u, missing.GetHeight());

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
    EXPECT_EQ(1, checked.m_VerifyCRC);
    Decode(file, TextureFormat::kRGBA32, false, checked);
    EXPECT_TRUE(checked.HasError());

    PNGImageDecoder tolerant;
    tolerant.m_VerifyCRC = 0;
    const std::vector<uint8_t> pixels = Decode(file, TextureFormat::kRGBA32, false, tolerant);
    EXPECT_FALSE(tolerant.HasError());
    EXPECT_EQ(Expected(f, 8, 8), pixels);
}

TEST(PNGCodec, EncoderWritesTheLastStoredRowFirstInTheHeadersColourType)
{
    // 2x2 RGB24, stored bottom row first: memory row 1 is the picture's top row.
    const uint8_t rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 200, 201, 202, 203, 204, 205};
    dynamic_array<uint8_t> out(kMemTempAlloc);
    ASSERT_TRUE(EncodePNG(rgb, 2, 2, 6, TextureFormat::kRGB24, &out, AppendBytesToArray));
    ASSERT_GT(out.size(), 33u);
    EXPECT_EQ(0, std::memcmp(out.data() + 12, "IHDR", 4));
    EXPECT_EQ(8, out[24]);                  // bit depth
    EXPECT_EQ(PNG_COLOR_TYPE_RGB, out[25]); // colour type 2

    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, out.data(), out.size()));
    image.format = PNG_FORMAT_RGB;
    uint8_t read[12];
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read, 6, nullptr));
    EXPECT_EQ(0, std::memcmp(read, rgb + 6, 6));
    EXPECT_EQ(0, std::memcmp(read + 6, rgb, 6));

    const uint8_t rgba[2 * 4] = {9, 8, 7, 6, 5, 4, 3, 2};
    dynamic_array<uint8_t> outRGBA(kMemTempAlloc);
    ASSERT_TRUE(EncodePNG(rgba, 2, 1, 8, TextureFormat::kRGBA32, &outRGBA, AppendBytesToArray));
    EXPECT_EQ(PNG_COLOR_TYPE_RGBA, outRGBA[25]);
    PNGImageDecoder decoder;
    decoder.OpenMemory(outRGBA.data(), uint32_t(outRGBA.size()));
    uint8_t back[8];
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
