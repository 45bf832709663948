// Image copies in all four blit modes: the intermediate-format choice, resampling against direct
// calls of the resampler, the HDR reducing kernel by a worked answer, and the copy, convert and
// colour operations around them.
#include "Runtime/Images/ImageResampling.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>
#include <stb/stb_image_resize.h>

#include <cstring>
#include <vector>

namespace
{
// The tables below hold formats as plain numbers; the cast checks nothing, so even 99 reaches the
// code under test.
TextureFormat F(int code)
{
    return TextureFormat(code);
}

// An owned image with a deterministic pattern.
struct TestImage
{
    ImageBuffer image;
    // Every byte of a row gets a value, and equal sizes, formats and seeds give equal images. Seed
    // 1 starts with 13 and seed 5 with 65, so a destination made with another seed shows whether a
    // blit wrote to it.
    TestImage(int32_t width, int32_t height, int format, uint32_t seed = 1)
    {
        image.Allocate(width, height, F(format));
        for (int32_t y = 0; y < height; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            for (int32_t x = 0; x < image.m_RowBytes; ++x)
                row[x] = uint8_t((x * 37 + y * 91 + seed * 13 + (x * y) % 7) & 0xFF);
        }
    }
    ~TestImage() { KavriFree(image.m_Data, kMemNewDelete); }
    // Rows are gathered through GetRowPtr at their full m_RowBytes, so any bytes past the last
    // pixel take part in the comparison too.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes;
        for (int32_t y = 0; y < image.m_Height; ++y)
            bytes.insert(bytes.end(), image.GetRowPtr(y), image.GetRowPtr(y) + image.m_RowBytes);
        return bytes;
    }
};

// The reference for the blit under test. alpha is the index of the alpha channel, or -1 for none;
// the premultiplied flag stops the resampler from weighting colour by alpha, and the linear colour
// space keeps it from applying an sRGB curve.
void DirectResize(const ImageBuffer& source, ImageBuffer& destination, int channels, int alpha, stbir_filter horizontal,
    stbir_filter vertical)
{
    stbir_resize(source.m_Data, source.m_Width, source.m_Height, source.m_RowBytes, destination.m_Data, destination.m_Width,
        destination.m_Height, destination.m_RowBytes, STBIR_TYPE_UINT8, channels, alpha, STBIR_FLAG_ALPHA_PREMULTIPLIED,
        STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, horizontal, vertical, STBIR_COLORSPACE_LINEAR, nullptr);
}
}

TEST(ImageResampling, IntermediateFormatChoice)
{
    struct Case
    {
        int source, destination, expected;
    };
    // Equal formats on both sides need not be the intermediate (7 to 7 goes through 3), and the
    // order matters: 4 to 3 works in 4, while 3 to 4 works in 3. The rows expecting 0 have no
    // intermediate.
    const Case cases[] = {
        {4, 4, 4}, {7, 7, 3}, {17, 17, 0}, {4, 3, 4}, {1, 3, 1}, {3, 4, 3}, {14, 20, 14}, {2, 7, 5}, {7, 13, 4},
        {20, 3, 20}, {6, 6, 6}, {23, 8, 8}, {12, 12, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, int32_t(SelectResampleFormat(F(c.source), F(c.destination)))) << c.source << " -> " << c.destination;
}

TEST(ImageResampling, ResampleModeMatchesTheResamplerDirectly)
{
    struct Case
    {
        const char* name;
        int sourceFormat, destinationFormat;
        int32_t sw, sh, dw, dh;
        int channels, alpha; // of the intermediate format
        int intermediate;
    };
    // The fourth case grows in width (32 to 64) and shrinks in height (32 to 16), so each axis
    // needs its own filter. The last one reduces by ratios that aren't whole numbers, 12 to 5 and
    // 12 to 7.
    const Case cases[] = {
        {"RGBA32 reduced", 4, 4, 64, 64, 32, 32, 4, 3, 4},
        {"RGB565 through RGB24", 7, 7, 64, 64, 32, 32, 3, -1, 3},
        {"RGBA32 into RGB24 keeps alpha", 4, 3, 16, 16, 8, 8, 4, 3, 4},
        {"wider and lower", 4, 4, 32, 32, 64, 16, 4, 3, 4},
        {"Alpha8", 1, 1, 12, 12, 5, 7, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestImage source(c.sw, c.sh, c.sourceFormat);
        TestImage destination(c.dw, c.dh, c.destinationFormat, 5);
        destination.image.BlitFrom(source.image, kBlitModeResample);

        // The same steps by hand: into the intermediate format, the resampler, out again.
        TestImage a(c.sw, c.sh, c.intermediate), b(c.dw, c.dh, c.intermediate);
        // When the source already has the intermediate format, as in the RGBA32 cases, this step
        // changes no format.
        BlitImageBuffers(source.image, a.image, kBlitModeCopy);
        // The filter is chosen for each axis alone: Mitchell when it shrinks, cubic B-spline
        // otherwise. For 32x32 to 64x16 that gives B-spline across and Mitchell down.
        DirectResize(a.image, b.image, c.channels, c.alpha, c.dw < c.sw ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE,
            c.dh < c.sh ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE);
        // It has the same seed as destination, so bytes that neither path writes still compare
        // equal.
        TestImage expected(c.dw, c.dh, c.destinationFormat, 5);
        BlitImageBuffers(b.image, expected.image, kBlitModeCopy);
        EXPECT_EQ(expected.Bytes(), destination.Bytes());
    }
}

TEST(ImageResampling, ResampleModeSpecialCases)
{
    // Same size: a plain copy.
    TestImage source(8, 8, 4), copy(8, 8, 4, 3);
    // A cubic B-spline at scale 1 would mix neighbours with weights 1/6, 2/3 and 1/6 and blur the
    // pattern, so equal bytes mean that the filter was not applied.
    copy.image.BlitFrom(source.image, kBlitModeResample);
    EXPECT_EQ(source.Bytes(), copy.Bytes());

    // No intermediate format for RGBAHalf: nothing is written.
    TestImage half(16, 16, 17), smaller(8, 8, 17, 9);
    // The sizes differ here, so the plain copy for equal sizes can't apply and the missing
    // intermediate format decides.
    const std::vector<uint8_t> before = smaller.Bytes();
    smaller.image.BlitFrom(half.image, kBlitModeResample);
    EXPECT_EQ(before, smaller.Bytes());

    // Modes outside 0 to 3 do nothing.
    TestImage other(8, 8, 4, 4);
    // Size and format match the source, so a mode mistaken for a copy would overwrite this
    // pattern. 4 and -1 lie just outside either end of the valid range.
    const std::vector<uint8_t> untouched = other.Bytes();
    other.image.BlitFrom(source.image, 4);
    other.image.BlitFrom(source.image, -1);
    EXPECT_EQ(untouched, other.Bytes());
}

TEST(ImageResampling, FlippedBlitsAreUpsideDown)
{
    for (int32_t mode : {int32_t(kBlitModeCopy), int32_t(kBlitModeResample)})
    {
        // flipped and straight start with the same bytes, and the sizes are equal, so the only
        // difference left between them is the order of rows.
        TestImage source(6, 4, 4), flipped(6, 4, 4, 2), straight(6, 4, 4, 2);
        flipped.image.BlitFromFlipped(source.image, mode);
        straight.image.BlitFrom(source.image, mode);
        for (int32_t y = 0; y < 4; ++y)
            EXPECT_EQ(0, std::memcmp(flipped.image.GetRowPtr(y), straight.image.GetRowPtr(3 - y), 24)) << mode << " row " << y;
    }
    TestImage source(6, 4, 4), at(6, 4, 4, 2), from(6, 4, 4, 3);
    // At the origin with equal sizes the whole image is covered. The two destinations begin with
    // different seeds, so they agree only once both have been overwritten.
    at.image.BlitAt(0, 0, source.image);
    from.image.BlitFrom(source.image, kBlitModeCopy);
    EXPECT_EQ(from.Bytes(), at.Bytes());
    TestImage offset(6, 4, 4, 2);
    // Source pixel (0, 0) lands in column 2 of row 1, 2 x 4 = 8 bytes in. Only 6 - 2 = 4 pixels,
    // or 16 bytes, of the source row fit before the right edge.
    offset.image.BlitAt(2, 1, source.image);
    EXPECT_EQ(0, std::memcmp(offset.image.GetRowPtr(1) + 8, source.image.GetRowPtr(0), 16));
}

TEST(ImageResampling, HDRReducingKernelByHand)
{
    // K(0.25) = (27 M(0.25) + 2) / 35 with M(0.25) = (16 - 0.0625 x 30.75) / 18 = 0.7821181.
    EXPECT_NEAR(0.6604911f, HDRReducingKernel(0.25f), 1e-6f);
    // The kernel is even: M(0.75) = 4.609375 / 18, and (27 M + 2) / 35 = 8.9140625 / 35 =
    // 0.2546875.
    EXPECT_NEAR(0.2546875f, HDRReducingKernel(-0.75f), 1e-6f);
    // M(1.25) = -0.421875 / 18 is negative, but the added 2 keeps the weight positive: 1.3671875 /
    // 35.
    EXPECT_NEAR(0.0390625f, HDRReducingKernel(1.25f), 1e-6f);
    EXPECT_NEAR(0.0457589f, HDRReducingKernel(1.75f), 1e-6f);
    // M is 0 at 2, so the formula alone would give 2 / 35; the expected 0 pins down the strict
    // bound |x| < 2.
    EXPECT_EQ(0.0f, HDRReducingKernel(2.0f));
    // Halving 8 samples with an impulse at 3: output o is centred on input 2o + 1, the taps lie
    // at distances 0.25, 0.75, 1.25, 1.75 on both sides and sum to 2, so each output is the weight
    // of the impulse's distance over 2.
    const float in[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    float out[4];
    // Sample 3 has its centre at 3.5 and output 0 at 1, which is (3.5 - 1) / 2 = 1.25 output
    // steps. Taps clamped at the edges repeat samples 0 and 7, both zero, so they don't disturb
    // the answer.
    ReduceSamplesHDR(in, 8, 1, out, 4, 1);
    EXPECT_NEAR(0.0390625f / 2, out[0], 1e-6f);
    EXPECT_NEAR(0.6604911f / 2, out[1], 1e-6f);
    EXPECT_NEAR(0.2546875f / 2, out[2], 1e-6f);
    EXPECT_NEAR(0.0457589f / 2, out[3], 1e-6f);

    // Through a blit: an RGBAFloat column with that impulse in red reduces to the same answer.
    ImageBuffer column, reduced;
    column.Allocate(1, 8, F(20));
    reduced.Allocate(1, 4, F(20));
    for (int32_t y = 0; y < 8; ++y)
    {
        // Green and blue are constant down the column, so normalised weights must return them
        // unchanged; -2 also shows that negative values aren't clamped.
        const float pixel[4] = {in[y], 0.5f, -2.0f, 1.0f};
        std::memcpy(column.GetRowPtr(y), pixel, 16);
    }
    // The width stays 1 and only the height is halved, so the vertical pass alone must reproduce
    // out.
    reduced.BlitFrom(column, kBlitModeResample);
    for (int32_t y = 0; y < 4; ++y)
    {
        float pixel[4];
        std::memcpy(pixel, reduced.GetRowPtr(y), 16);
        EXPECT_NEAR(out[y], pixel[0], 1e-6f) << y;
        EXPECT_NEAR(0.5f, pixel[1], 1e-6f);
        EXPECT_NEAR(-2.0f, pixel[2], 1e-6f);
    }
    KavriFree(column.m_Data, kMemNewDelete);
    KavriFree(reduced.m_Data, kMemNewDelete);
}

TEST(ImageResampling, CopyAndConvert)
{
    TestImage source(5, 3, 4);
    ImageBuffer copy;
    copy.AllocateCopy(5, 3, source.image.m_RowBytes, F(4), source.image.m_Data);
    ASSERT_TRUE(copy.HasData());
    // 60 bytes are 3 rows of 5 pixels at 4 bytes, without padding.
    EXPECT_EQ(0, std::memcmp(copy.m_Data, source.image.m_Data, 60));

    // The address is kept to show that copying an image onto itself, or converting it to the size
    // and format it already has, leaves the same block in place.
    uint8_t* const pointer = copy.m_Data;
    copy.CopyFrom(copy, true);
    EXPECT_EQ(pointer, copy.m_Data);
    copy.Convert(5, 3, F(4), kBlitModeCopy);
    EXPECT_EQ(pointer, copy.m_Data);
    copy.Convert(5, 3, F(3), kBlitModeCopy);
    ASSERT_TRUE(copy.HasData());
    EXPECT_EQ(15, copy.m_RowBytes);
    // Byte 4 is the red of the second RGBA32 pixel; in RGB24 that pixel starts at byte 3.
    EXPECT_EQ(source.image.m_Data[4], copy.m_Data[3]);
    // A conversion that can't be done leaves the image without data, so HasData has to be asked
    // after Convert.
    copy.Convert(5, 3, F(99), kBlitModeCopy);
    EXPECT_FALSE(copy.HasData());

    ImageBuffer target;
    target.Allocate(2, 2, F(1));
    // Size and format come from the source: the 2x2 target ends up 5x3.
    target.CopyFrom(source.image, false);
    EXPECT_EQ(5, target.m_Width);
    EXPECT_EQ(F(4), target.m_Format);
    EXPECT_EQ(0, std::memcmp(target.m_Data, source.image.m_Data, 60));
    KavriFree(target.m_Data, kMemNewDelete);

    // Rows: the same format is copied, others converted.
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    uint8_t rgba[8] = {};
    ConvertPixelRow(rgb, F(3), rgba, F(4), 2);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}), std::vector<uint8_t>(rgba, rgba + 8));
    uint8_t same[6] = {};
    ConvertPixelRow(rgb, F(3), same, F(3), 2);
    EXPECT_EQ(0, std::memcmp(rgb, same, 6));

    // R16 gives its high byte as grey.
    const uint16_t r16[2] = {0x1234, 0xFF00};
    ColorRGBA32 colors[4];
    // One pixel per row with 8 destination bytes per row leaves a colour unused between rows, so
    // the second row is colors[2].
    ConvertImageToColor32(reinterpret_cast<const uint8_t*>(r16), F(9), colors, 1, 2, 8);
    EXPECT_EQ(ColorRGBA32(0x12, 0x12, 0x12, 255), colors[0]);
    EXPECT_EQ(ColorRGBA32(0xFF, 0xFF, 0xFF, 255), colors[2]);
}

TEST(ImageResampling, ColourOperations)
{
    uint8_t rgba[8] = {200, 100, 50, 128, 10, 20, 30, 255};
    ImageBuffer image;
    // The image works on the caller's array: the results below are read straight from rgba.
    image.InitWithData(2, 1, 8, F(4), rgba);
    image.PremultiplyAlpha();
    EXPECT_EQ((std::vector<uint8_t>{100, 50, 25, 128, 10, 20, 30, 255}), std::vector<uint8_t>(rgba, rgba + 8));
    uint8_t argb[4] = {128, 200, 100, 50};
    image.InitWithData(1, 1, 4, F(5), argb);
    image.PremultiplyAlpha();
    EXPECT_EQ((std::vector<uint8_t>{128, 100, 50, 25}), std::vector<uint8_t>(argb, argb + 4));

    EXPECT_EQ(0, GetColor32ChannelOrder(F(4)));
    EXPECT_EQ(1, GetColor32ChannelOrder(F(5)));
    {
        LogTestCapture capture;
        image.InitWithData(1, 1, 3, F(3), argb);
        image.PremultiplyAlpha();
        GetColor32ChannelOrder(F(3));
        // One report comes from PremultiplyAlpha and one from GetColor32ChannelOrder.
        ASSERT_EQ(2u, capture.listened.size());
        EXPECT_EQ("Unsupported\n", capture.listened[0].text);
    }

    // Factor 2 premultiplies and sets alpha to 255.
    uint8_t pixel[4] = {200, 100, 51, 128};
    // 51 x 128 / 255 is 25.6 and the expected value is 25, so the product is rounded down.
    MultiplyColorByAlpha(1, 1, pixel, 4, F(4), 2);
    EXPECT_EQ((std::vector<uint8_t>{100, 50, 25, 255}), std::vector<uint8_t>(pixel, pixel + 4));
    SetAlphaChannel(1, 1, pixel, 4, F(4), 7);
    EXPECT_EQ(7, pixel[3]);
    // This works on the pixel left by the two calls before it, whose red is 100 by now.
    CopyRedToAlpha(1, 1, pixel, 4, F(4));
    EXPECT_EQ(100, pixel[3]);
}
