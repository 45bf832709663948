// JPEG codec: our encoder read back by our decoder and by a plain libjpeg loop, the decoder's
// output layouts, a file cut in half, bad input, an encoder error that returns false, and the one
// write of a small output.
#include "Runtime/Images/JPEGCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace
{
    // A smooth picture (JPEG keeps it well), stored bottom row first.
    std::vector<uint8_t> Smooth(uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                // The ramp runs from 0 to exactly 255: with w = 40, x = 39 gives 39 * 255 / 39.
                // Dividing by w - 1 and h - 1 means both sizes must be at least 2.
                p[0] = uint8_t(x * 255 / (w - 1));
                p[1] = uint8_t(y * 255 / (h - 1));
                // The sine stays within 28..228, so the conversion to a byte cannot wrap and put
                // hard edges into the picture.
                p[2] = uint8_t(128 + 100 * std::sin(double(x + y) * 0.1));
            }
        return rgb;
    }

    // Peak signal-to-noise ratio in decibels over count bytes: the mean squared error is set
    // against the peak of 255, so higher means closer. An error of 1 in every byte gives about
    // 48.1. Equal inputs would divide by zero, so they return a fixed 99.
    double PSNR(const uint8_t* a, const uint8_t* b, size_t count)
    {
        double sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
        if (sum == 0)
            return 99.0;
        return 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
    }

    // Passes tightly packed rows of w * 3 bytes and collects the file through the write callback.
    // A failed encode is recorded as a test failure but does not stop the caller, which still gets
    // whatever was collected.
    dynamic_array<uint8_t> Encode(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, int quality)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        EXPECT_TRUE(EncodeJPEG(rgb.data(), w, h, int32_t(w * 3), quality, &out, AppendBytesToArray));
        return out;
    }

    struct PlainError
    {
        // Must stay the first member: libjpeg hands back only a pointer to the manager, and
        // PlainErrorExit casts that pointer to the whole struct to reach the jump buffer.
        jpeg_error_mgr manager;
        jmp_buf jump;
    };

    // libjpeg requires that error_exit does not return, and its default one ends the process. This
    // one jumps back into PlainDecode instead, so the jump buffer must have been set first.
    void PlainErrorExit(j_common_ptr info)
    {
        longjmp(reinterpret_cast<PlainError*>(info->err)->jump, 1);
    }

    // libjpeg's own loop over memory, rows top first.
    std::vector<uint8_t> PlainDecode(const uint8_t* data, size_t size, uint32_t& w, uint32_t& h)
    {
        jpeg_decompress_struct info;
        PlainError error;
        info.err = jpeg_std_error(&error.manager);
        // Replaced after jpeg_std_error, which fills in all the handlers and would overwrite it.
        error.manager.error_exit = PlainErrorExit;
        std::vector<uint8_t> pixels;
        // An error raised by a libjpeg call below comes back here with 1, and the caller sees an
        // empty vector.
        if (setjmp(error.jump))
        {
            jpeg_destroy_decompress(&info);
            return {};
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data, (unsigned long)size);
        jpeg_read_header(&info, TRUE);
        // Has to sit between the header read, which chooses a default output colour space, and
        // jpeg_start_decompress, which fixes the output settings.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        w = info.output_width;
        h = info.output_height;
        pixels.resize(size_t(w) * h * 3);
        // jpeg_read_scanlines advances output_scanline itself, so the same counter ends the loop
        // and picks the destination row.
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = &pixels[size_t(info.output_scanline) * w * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return pixels;
    }

    // Opens the data first because the buffer is sized from the header's width and height. The
    // 0xCD fill lets a test recognise bytes the decoder did not write. bytesPerPixel must match
    // format, as it sets both the buffer size and the row length. The decoder belongs to the
    // caller, who checks its error state afterwards.
    std::vector<uint8_t> Decode(const uint8_t* data, size_t size, TextureFormat format, uint32_t bytesPerPixel, bool flip,
        JPEGImageDecoder& decoder)
    {
        decoder.OpenMemory(data, uint32_t(size));
        std::vector<uint8_t> pixels(size_t(decoder.GetWidth()) * decoder.GetHeight() * bytesPerPixel, 0xCD);
        decoder.Decode(pixels.data(), int32_t(decoder.GetWidth() * bytesPerPixel), flip, format);
        return pixels;
    }
}

TEST(JPEGCodec, QualityHundredRoundTripsThroughOursAndPlainLibjpeg)
{
    const uint32_t w = 40, h = 24;
    const std::vector<uint8_t> rgb = Smooth(w, h);
    const dynamic_array<uint8_t> file = Encode(rgb, w, h, 100);
    ASSERT_GT(file.size(), 2u);
    // 0xFF 0xD8 is the marker that starts every JPEG file. The size assertion above keeps both
    // reads in range.
    EXPECT_EQ(0xFF, file[0]);
    EXPECT_EQ(0xD8, file[1]);

    JPEGImageDecoder ours;
    // Flipping stores the file's top row last, which is the bottom-first order of Smooth, so the
    // two buffers can be compared byte for byte.
    const std::vector<uint8_t> back = Decode(file.data(), file.size(), TextureFormat::kRGB24, 3, true, ours);
    ASSERT_FALSE(ours.HasError());
    EXPECT_EQ(w, ours.GetWidth());
    EXPECT_EQ(h, ours.GetHeight());
    EXPECT_GT(PSNR(back.data(), rgb.data(), rgb.size()), 38.0);

    // The file holds the top row (the last stored row) first.
    uint32_t pw = 0, ph = 0;
    const std::vector<uint8_t> plain = PlainDecode(file.data(), file.size(), pw, ph);
    ASSERT_EQ(w, pw);
    ASSERT_EQ(h, ph);
    // Plain rows come in file order and ours are flipped, so plain row 0 pairs with our row 23.
    // The match is exact, not a PSNR limit, because the loss happened in encoding and both
    // decoders read the same file.
    for (uint32_t y = 0; y < h; ++y)
        EXPECT_EQ(0, std::memcmp(&plain[size_t(y) * w * 3], &back[size_t(h - 1 - y) * w * 3], w * 3)) << y;

    // A low quality still decodes, to a smaller file.
    const dynamic_array<uint8_t> small = Encode(rgb, w, h, 0);
    EXPECT_LT(small.size(), file.size());
    JPEGImageDecoder low;
    Decode(small.data(), small.size(), TextureFormat::kRGB24, 3, false, low);
    EXPECT_FALSE(low.HasError());
}

TEST(JPEGCodec, DecodesIntoEveryExtendedLayout)
{
    const uint32_t w = 16, h = 8;
    const dynamic_array<uint8_t> file = Encode(Smooth(w, h), w, h, 90);
    JPEGImageDecoder rgbDecoder;
    // The RGB24 decode of the same file is the reference, so the other layouts can be held to
    // exact equality without regard to JPEG loss.
    const std::vector<uint8_t> rgb = Decode(file.data(), file.size(), TextureFormat::kRGB24, 3, false, rgbDecoder);
    ASSERT_FALSE(rgbDecoder.HasError());

    struct Layout
    {
        TextureFormat format;
        uint32_t bytes;
        // Byte offsets of the channels inside one pixel; a is -1 for a layout without alpha.
        int r, g, b, a;
    };
    const Layout layouts[] = {
        {TextureFormat::kRGBA32, 4, 0, 1, 2, 3},
        {TextureFormat::kARGB32, 4, 1, 2, 3, 0},
        {TextureFormat::kBGR24, 3, 2, 1, 0, -1},
        {TextureFormat::kBGRA32, 4, 2, 1, 0, 3},
    };
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(int(layout.format));
        JPEGImageDecoder decoder;
        const std::vector<uint8_t> pixels = Decode(file.data(), file.size(), layout.format, layout.bytes, false, decoder);
        ASSERT_FALSE(decoder.HasError());
        for (size_t i = 0; i < size_t(w) * h; ++i)
        {
            const uint8_t* p = &pixels[i * layout.bytes];
            ASSERT_EQ(rgb[i * 3 + 0], p[layout.r]);
            ASSERT_EQ(rgb[i * 3 + 1], p[layout.g]);
            ASSERT_EQ(rgb[i * 3 + 2], p[layout.b]);
            // JPEG stores no alpha, so the decoder has to fill it in as opaque.
            if (layout.a >= 0)
            {
                ASSERT_EQ(255, p[layout.a]);
            }
        }
    }

    JPEGImageDecoder unsupported;
    // The same file decoded without error above, so the failure comes from the destination format
    // alone. It must also clear the size that the header had set.
    Decode(file.data(), file.size(), TextureFormat::kRGBAFloat, 16, false, unsupported);
    EXPECT_TRUE(unsupported.HasError());
    EXPECT_EQ(0u, unsupported.GetWidth());
}

TEST(JPEGCodec, AFileCutInHalfStillDecodesItsFirstRows)
{
    const uint32_t w = 64, h = 64;
    const std::vector<uint8_t> rgb = Smooth(w, h);
    const dynamic_array<uint8_t> file = Encode(rgb, w, h, 95);
    JPEGImageDecoder whole;
    const std::vector<uint8_t> full = Decode(file.data(), file.size(), TextureFormat::kRGB24, 3, false, whole);
    ASSERT_FALSE(whole.HasError());

    JPEGImageDecoder cut;
    // Only the size is halved; the decoder must treat the missing rest as a short picture and not
    // as an error.
    const std::vector<uint8_t> half = Decode(file.data(), file.size() / 2, TextureFormat::kRGB24, 3, false, cut);
    EXPECT_FALSE(cut.HasError());
    EXPECT_EQ(w, cut.GetWidth());
    EXPECT_EQ(h, cut.GetHeight());
    // Every row was written; the first block lies before the cut (its last rows are smoothed with
    // the rows below it).
    const uint8_t unwritten[3] = {0xCD, 0xCD, 0xCD};
    for (uint32_t y = 0; y < h; ++y)
        EXPECT_NE(0, std::memcmp(&half[size_t(y) * w * 3], unwritten, 3)) << y;
    // Compares the first 16 pixels of each row with the whole file's decode, not with the source,
    // so encoder loss does not count against the limit.
    for (uint32_t y = 0; y < 12; ++y)
        EXPECT_GT(PSNR(&half[size_t(y) * w * 3], &full[size_t(y) * w * 3], 16 * 3), 35.0) << y;
}

TEST(JPEGCodec, BadInputFailsWithoutEndingTheProcess)
{
    JPEGImageDecoder missing;
    missing.OpenMemory(nullptr, 10);
    EXPECT_TRUE(missing.HasError());

    // The array starts with a proper start marker, so the first two bytes alone do not give it
    // away; the bytes not listed are zero.
    const uint8_t garbage[32] = {0xFF, 0xD8, 0xFF, 0x12, 0x34, 0x56};
    JPEGImageDecoder bad;
    bad.OpenMemory(garbage, sizeof(garbage));
    EXPECT_TRUE(bad.HasError());
    EXPECT_EQ(0u, bad.GetWidth());
    EXPECT_EQ(0u, bad.GetHeight());

    JPEGImageDecoder empty;
    // A valid pointer with size 0 is the opposite case to the null pointer with size 10 above.
    empty.OpenMemory(garbage, 0);
    EXPECT_TRUE(empty.HasError());
}

TEST(JPEGCodec, EncoderErrorReturnsFalse)
{
    // libjpeg raises "Empty JPEG image" for a zero width: the encoder recovers and frees its buffer.
    const uint8_t pixel[3] = {};
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EXPECT_FALSE(EncodeJPEG(pixel, 0, 1, 3, 75, &out, AppendBytesToArray));
    EXPECT_TRUE(out.empty());
    // And the next encode works.
    EXPECT_TRUE(EncodeJPEG(pixel, 1, 1, 3, 75, &out, AppendBytesToArray));
}

namespace
{
    // Keeps the size of each write call and their sum, so a test can see how the encoder splits
    // its output as well as how much it produces.
    struct CountingOutput
    {
        std::vector<uint32_t> writes;
        size_t bytes = 0;
    };

    // Gets the opaque output pointer that was given to EncodeJPEG, which therefore must be the
    // address of a CountingOutput. The data itself is dropped.
    void CountWrites(void* output, const void*, uint32_t count)
    {
        CountingOutput* counting = static_cast<CountingOutput*>(output);
        counting->writes.push_back(count);
        counting->bytes += count;
    }
}

TEST(JPEGCodec, OutputBelowOneBufferIsWrittenOnceAndLargerOutputInBufferSizedPieces)
{
    const std::vector<uint8_t> rgb = Smooth(16, 16);
    CountingOutput small;
    ASSERT_TRUE(EncodeJPEG(rgb.data(), 16, 16, 48, 80, &small, CountWrites));
    EXPECT_EQ(1u, small.writes.size());

    // Noise at full quality outgrows one 65,535-byte buffer.
    std::vector<uint8_t> noise(size_t(256) * 256 * 3);
    uint32_t state = 12345;
    for (uint8_t& v : noise)
    {
        // A fixed seed gives the same noise on every run. The pixel takes the top byte because the
        // low bits of a generator modulo 2^32 repeat after short periods.
        state = state * 1664525u + 1013904223u;
        v = uint8_t(state >> 24);
    }
    CountingOutput large;
    dynamic_array<uint8_t> file(kMemTempAlloc);
    ASSERT_TRUE(EncodeJPEG(noise.data(), 256, 256, 256 * 3, 100, &large, CountWrites));
    // Encodes the same pixels again into an array, giving an independent total to hold the counted
    // bytes against.
    ASSERT_TRUE(EncodeJPEG(noise.data(), 256, 256, 256 * 3, 100, &file, AppendBytesToArray));
    ASSERT_GT(large.writes.size(), 1u);
    EXPECT_EQ(file.size(), large.bytes);
    // Leaves out the last write, which may be shorter than a full buffer and is checked on its own
    // below.
    for (size_t i = 0; i + 1 < large.writes.size(); ++i)
        EXPECT_EQ(kJPEGDestinationBufferSize, large.writes[i]) << i;
    EXPECT_LE(large.writes.back(), kJPEGDestinationBufferSize);
}

TEST(JPEGCodec, AReadOneByteShortOfTheBufferStillEndsWithTheMarkerInsideIt)
{
    // A file cut at 65,535 bytes: the source's first fill is one byte short, and the end marker it
    // appends takes the last buffer byte and one beyond the read size.
    std::vector<uint8_t> noise(size_t(256) * 256 * 3);
    uint32_t state = 777;
    for (uint8_t& v : noise)
    {
        state = state * 1664525u + 1013904223u;
        v = uint8_t(state >> 24);
    }
    dynamic_array<uint8_t> file(kMemTempAlloc);
    ASSERT_TRUE(EncodeJPEG(noise.data(), 256, 256, 256 * 3, 100, &file, AppendBytesToArray));
    // Without a file larger than the source buffer, the size passed below would reach past the
    // file's end.
    ASSERT_GT(file.size(), size_t(kJPEGSourceBufferSize));
    JPEGImageDecoder decoder;
    const std::vector<uint8_t> pixels = Decode(file.data(), kJPEGSourceBufferSize - 1, TextureFormat::kRGB24, 3, false, decoder);
    EXPECT_FALSE(decoder.HasError());
    EXPECT_EQ(256u, decoder.GetWidth());
}
