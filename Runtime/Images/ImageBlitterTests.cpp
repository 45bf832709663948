// The blitter: copies of the common rectangle, conversions and their refusals, the working-format
// choice of resizes, 16.16 stepping of point and bilinear resizes, float paths, offsets and flips.
#include "Runtime/Images/ImageBlitter.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// An image over a vector the test owns.
struct TestImage
{
    std::vector<uint8_t> bytes;
    ImageBuffer image = {};

    TestImage(int32_t width, int32_t height, TextureFormat format, int32_t bytesPerPixel, uint8_t fill = 0xCD)
        : bytes(size_t(width) * height * bytesPerPixel, fill)
    {
        image.InitWithData(width, height, width * bytesPerPixel, format, bytes.data());
    }
    uint8_t* Pixel(int32_t x, int32_t y, int32_t bytesPerPixel) { return image.GetRowPtr(y) + x * bytesPerPixel; }
};

std::string Remapping(int source, int destination)
{
    return "Remapping between formats " + std::to_string(source) + " -> " + std::to_string(destination) + " is not supported";
}

bool Reported(const LogTestCapture& capture, const std::string& text)
{
    for (const CapturedListenerCall& call : capture.listened)
    {
        if (call.text.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST(ImageBlitter, CopyTakesTheCommonTopLeftRectangle)
{
    TestImage source(4, 4, TextureFormat::kRGBA32, 4);
    for (size_t i = 0; i < source.bytes.size(); ++i)
        source.bytes[i] = uint8_t(i);
    TestImage small(2, 2, TextureFormat::kRGBA32, 4);
    BlitImageBuffers(source.image, small.image, kBlitModeCopy);
    EXPECT_EQ(0, std::memcmp(small.Pixel(0, 1, 4), source.Pixel(0, 1, 4), 8));
    TestImage large(6, 6, TextureFormat::kRGBA32, 4);
    BlitImageBuffers(source.image, large.image, kBlitModeResample); // any other mode copies
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            if (x < 4 && y < 4)
                EXPECT_EQ(0, std::memcmp(large.Pixel(x, y, 4), source.Pixel(x, y, 4), 4)) << x << "," << y;
            else
                EXPECT_EQ(0xCD, large.Pixel(x, y, 4)[0]) << x << "," << y;
        }
    }
}

TEST(ImageBlitter, UnreachableFormatsAreReportedAndWriteNothing)
{
    struct Case
    {
        TextureFormat source;
        TextureFormat destination;
        int sourceSize;
        int destinationSize;
        int mode;
    };
    const Case cases[] = {
        {TextureFormat::kRGBA32, TextureFormat::kR8, 2, 2, kBlitModeCopy},
        {TextureFormat::kR8, TextureFormat::kR8, 2, 4, kBlitModeBilinear}, // falls back to ARGB32, R8 cannot reach it
        {TextureFormat::kRGBAFloat, TextureFormat::kR8, 2, 2, kBlitModeCopy},
        {TextureFormat::kRGBAFloat, TextureFormat::kR8, 2, 4, kBlitModeBilinear},
    };
    for (const Case& c : cases)
    {
        TestImage source(c.sourceSize, c.sourceSize, c.source, 16, 0x11);
        source.image.m_RowBytes = c.sourceSize * 16;
        TestImage destination(c.destinationSize, c.destinationSize, c.destination, 1);
        LogTestCapture capture;
        BlitImageBuffers(source.image, destination.image, c.mode);
        EXPECT_TRUE(Reported(capture, Remapping(int(c.source), int(c.destination)))) << int(c.source) << "->" << int(c.destination);
        EXPECT_EQ(std::vector<uint8_t>(destination.bytes.size(), 0xCD), destination.bytes);
    }
    // Point mode between two R8 images needs no conversion.
    TestImage source(2, 1, TextureFormat::kR8, 1);
    source.bytes = {10, 20};
    TestImage destination(4, 1, TextureFormat::kR8, 1);
    LogTestCapture capture;
    BlitImageBuffers(source.image, destination.image, kBlitModePoint);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ((std::vector<uint8_t>{10, 10, 20, 20}), destination.bytes);
}

TEST(ImageBlitter, BilinearStepsFollowTheFixedPointRules)
{
    // Reduction 4 -> 2: step 0x20000 from 0x8000: red 50 and 227.
    TestImage row(4, 1, TextureFormat::kARGB32, 4, 0);
    const uint8_t reds[4] = {0, 100, 200, 255};
    for (int x = 0; x < 4; ++x)
        row.Pixel(x, 0, 4)[1] = reds[x];
    TestImage half(2, 1, TextureFormat::kARGB32, 4);
    BlitImageBuffers(row.image, half.image, kBlitModeBilinear);
    EXPECT_EQ(50, half.Pixel(0, 0, 4)[1]);
    EXPECT_EQ(227, half.Pixel(1, 0, 4)[1]);
    // Enlargement 2 -> 4: step 0x10000 / 3, the last pixel at 65535/65536 gives 254.
    TestImage pair(2, 1, TextureFormat::kARGB32, 4, 0);
    pair.Pixel(1, 0, 4)[1] = 255;
    TestImage wide(4, 1, TextureFormat::kARGB32, 4);
    BlitImageBuffers(pair.image, wide.image, kBlitModeBilinear);
    EXPECT_EQ(0, wide.Pixel(0, 0, 4)[1]);
    EXPECT_EQ(254, wide.Pixel(3, 0, 4)[1]);
}

TEST(ImageBlitter, PointPicksCentresAndConvertsOnTheNarrowerSide)
{
    TestImage four(4, 1, TextureFormat::kAlpha8, 1);
    four.bytes = {1, 2, 3, 4};
    TestImage two(2, 1, TextureFormat::kAlpha8, 1);
    BlitImageBuffers(four.image, two.image, kBlitModePoint);
    EXPECT_EQ((std::vector<uint8_t>{2, 4}), two.bytes);

    // 8x8 RGBA32 -> 4x4 RGB24 and 4x4 RGBA32 -> 8x8 RGB24: the same pixels either way round.
    TestImage large(8, 8, TextureFormat::kRGBA32, 4);
    for (size_t i = 0; i < large.bytes.size(); ++i)
        large.bytes[i] = uint8_t(i * 7);
    TestImage reduced(4, 4, TextureFormat::kRGB24, 3);
    BlitImageBuffers(large.image, reduced.image, kBlitModePoint);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(0, std::memcmp(reduced.Pixel(x, y, 3), large.Pixel(2 * x + 1, 2 * y + 1, 4), 3)) << x << "," << y;
    }
    TestImage small(4, 4, TextureFormat::kRGBA32, 4);
    for (size_t i = 0; i < small.bytes.size(); ++i)
        small.bytes[i] = uint8_t(i * 5);
    TestImage enlarged(8, 8, TextureFormat::kRGB24, 3);
    BlitImageBuffers(small.image, enlarged.image, kBlitModePoint);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(0, std::memcmp(enlarged.Pixel(x, y, 3), small.Pixel(x / 2, y / 2, 4), 3)) << x << "," << y;
    }
}

TEST(ImageBlitter, BilinearWorkingFormatFollowsTheList)
{
    // RGBA4444 -> RGB565 works in RGB565: the blend happens at 5-bit weights on the 565 fields.
    TestImage source(2, 1, TextureFormat::kRGBA4444, 2, 0);
    const uint16_t pixels[2] = {0xF00F, 0x000F}; // red 15 and red 0, opaque
    std::memcpy(source.bytes.data(), pixels, 4);
    TestImage destination(1, 1, TextureFormat::kRGB565, 2);
    BlitImageBuffers(source.image, destination.image, kBlitModeBilinear);
    uint16_t out;
    std::memcpy(&out, destination.bytes.data(), 2);
    // Red widens to 5 bits as 31 and 0; the half-way blend of 565 fields is 15.
    EXPECT_EQ(15, out >> 11);

    // ARGB1555 has no scaler: the resize works in ARGB32 through two conversions.
    TestImage a(2, 2, TextureFormat::kARGB1555, 2, 0xFF);
    TestImage b(1, 1, TextureFormat::kARGB1555, 2, 0);
    LogTestCapture capture;
    BlitImageBuffers(a.image, b.image, kBlitModeBilinear);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(0xFF, b.bytes[0]);
    EXPECT_EQ(0xFF, b.bytes[1]);
}

TEST(ImageBlitter, FloatResizes)
{
    // Different float formats are refused.
    TestImage floats(2, 2, TextureFormat::kRGBAFloat, 16, 0);
    TestImage halves(4, 4, TextureFormat::kRGBAHalf, 8);
    {
        LogTestCapture capture;
        BlitImageBuffers(floats.image, halves.image, kBlitModeBilinear);
        EXPECT_TRUE(Reported(capture, "Bilinear floating-point blitter is not supported for different pixel formats"));
        EXPECT_EQ(std::vector<uint8_t>(halves.bytes.size(), 0xCD), halves.bytes);
    }
    // Point mode between two float images blends bilinearly.
    float values[4][4] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};
    std::memcpy(floats.bytes.data(), values, sizeof(values));
    TestImage single(1, 1, TextureFormat::kRGBAFloat, 16);
    BlitImageBuffers(floats.image, single.image, kBlitModePoint);
    float result[4];
    std::memcpy(result, single.bytes.data(), 16);
    EXPECT_EQ(0.5f, result[0]);
    // Float into packed goes through a temporary float image of the destination size.
    TestImage packed(1, 1, TextureFormat::kARGB32, 4);
    BlitImageBuffers(floats.image, packed.image, kBlitModeBilinear);
    EXPECT_EQ(255, packed.bytes[0]);
    EXPECT_NEAR(128, packed.bytes[1], 1);
}

TEST(ImageBlitter, OffsetsClipAndFlipsReverseRows)
{
    TestImage source(4, 1, TextureFormat::kAlpha8, 1);
    source.bytes = {1, 2, 3, 4};
    TestImage destination(4, 1, TextureFormat::kAlpha8, 1, 0);
    BlitImageAtOffset(source.image, destination.image, -2, 0);
    EXPECT_EQ((std::vector<uint8_t>{3, 4, 0, 0}), destination.bytes);
    BlitImageAtOffset(source.image, destination.image, 3, 0);
    EXPECT_EQ((std::vector<uint8_t>{3, 4, 0, 1}), destination.bytes);
    BlitImageAtOffset(source.image, destination.image, 4, 0);
    BlitImageAtOffset(source.image, destination.image, 0, 1);
    EXPECT_EQ((std::vector<uint8_t>{3, 4, 0, 1}), destination.bytes);

    TestImage column(1, 3, TextureFormat::kAlpha8, 1);
    column.bytes = {'a', 'b', 'c'};
    TestImage flipped(1, 3, TextureFormat::kAlpha8, 1);
    BlitImageFlipped(column.image, flipped.image, kBlitModeCopy);
    EXPECT_EQ((std::vector<uint8_t>{'c', 'b', 'a'}), flipped.bytes);
    // An offset of one row skips the bottom source row of the upside-down view.
    TestImage shifted(1, 3, TextureFormat::kAlpha8, 1, 0);
    BlitImageFlippedAtOffset(column.image, shifted.image, 0, -1);
    EXPECT_EQ((std::vector<uint8_t>{'b', 'a', 0}), shifted.bytes);
}

TEST(ImageBlitter, ResizesBeyondTheFixedPointRangeAreRefused)
{
    // Views with no pixel storage behind them are enough: the refusal happens before any row is touched.
    uint8_t pixel[4] = {1, 2, 3, 4};
    ImageBuffer huge = {};
    huge.InitWithData(32768, 1, 0, TextureFormat::kRGBA32, pixel);
    TestImage destination(2, 1, TextureFormat::kRGBA32, 4);
    LogTestCapture capture;
    BlitImageBuffers(huge, destination.image, kBlitModeBilinear);
    EXPECT_TRUE(Reported(capture, "sizes must stay below 32768 pixels"));
    EXPECT_EQ(std::vector<uint8_t>(destination.bytes.size(), 0xCD), destination.bytes);
}
}
