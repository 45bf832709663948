// Fill with channel selection over every integer layout, the float refusal, and the vertical flip.
#include "Runtime/Images/ImageFill.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/PixelFormatInfo.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Checks fills and flips by comparing raw pixel words and bytes with separately computed
    // expectations. PixelWord reads a pixel back as an integer, and Field builds an expected
    // channel from its bit count and shift, whereas the fill itself works from the channel mask.
    // Each test allocates its own image, prepares known contents, runs the operation through the
    // ImageBuffer method and then frees m_Data itself.
    uint32_t PixelWord(const ImageBuffer& image, int32_t x, int32_t y)
    {
        uint32_t word = 0;
        std::memcpy(&word, image.GetRowPtr(y) + x * image.GetBytesPerPixel(), static_cast<size_t>(image.GetBytesPerPixel()));
        return word;
    }

    // The expected channel field: the top bits of the colour byte.
    uint32_t Field(uint8_t byte, const ChannelLayout& channel)
    {
        if (channel.bits == 0)
            return 0;
        // With 5 bits at shift 11, byte 0xC9 gives 25 and then 0xC800; the low three bits are
        // dropped without rounding.
        return (static_cast<uint32_t>(byte) >> (8 - channel.bits)) << channel.shift;
    }
}

TEST(ImageFill, DocumentedValues)
{
    // Every pixel holds start before the fill and must hold expected after it, both written as
    // words with the first memory byte lowest.
    struct Case { TextureFormat format; ColorRGBA32 color; int32_t flags; uint32_t start; uint32_t expected; };
    // In the first row alpha 0x78 gives 7, red 0x12 gives 1, green 0x34 gives 3 and blue 0x56
    // gives 5, hence 0x7135. The one-bit alpha rows sit on either side of the threshold: 0x80 sets
    // the bit and 0x7F clears it. A colour-only fill of the alpha-only format has no bits to
    // write, so 0x55 survives.
    const Case cases[] = {
        {TextureFormat::kARGB4444, ColorRGBA32(0x12, 0x34, 0x56, 0x78), 3, 0x0000, 0x7135},
        {TextureFormat::kRGB565, ColorRGBA32(255, 128, 0, 7), 3, 0x0000, 0xFC00},
        {TextureFormat::kARGB1555, ColorRGBA32(0, 0, 0, 0x80), 2, 0x0000, 0x8000},
        {TextureFormat::kARGB1555, ColorRGBA32(0, 0, 0, 0x7F), 2, 0xFFFF, 0x7FFF},
        {TextureFormat::kRGBA32, ColorRGBA32(1, 2, 3, 4), 2, 0xDDCCBBAA, 0x04CCBBAA},
        {TextureFormat::kRGBA32, ColorRGBA32(1, 2, 3, 4), 1, 0xDDCCBBAA, 0xDD030201},
        {TextureFormat::kRGBA32, ColorRGBA32(1, 2, 3, 4), 0, 0xDDCCBBAA, 0xDDCCBBAA},
        {TextureFormat::kRGB24, ColorRGBA32(1, 2, 3, 4), 3, 0x000000, 0x030201},
        {TextureFormat::kAlpha8, ColorRGBA32(1, 2, 3, 9), 1, 0x55, 0x55},
        {TextureFormat::kRG16, ColorRGBA32(0xAA, 0xBB, 3, 4), 3, 0, 0xAABB},
    };
    for (const Case& c : cases)
    {
        ImageBuffer image;
        image.Allocate(3, 2, c.format);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                std::memcpy(image.GetRowPtr(y) + x * image.GetBytesPerPixel(), &c.start, static_cast<size_t>(image.GetBytesPerPixel()));
        image.Fill(c.color, c.flags);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
            {
                EXPECT_EQ(PixelWord(image, x, y), c.expected) << ToInt(c.format) << " flags " << c.flags;
            }
        KavriFree(image.m_Data, kMemNewDelete);
    }
}

TEST(ImageFill, EveryIntegerLayoutReceivesTheTopBitsOfEachByte)
{
    const TextureFormat formats[] = {TextureFormat::kAlpha8, TextureFormat::kARGB4444, TextureFormat::kRGB24,
        TextureFormat::kRGBA32, TextureFormat::kARGB32, TextureFormat::kRGB565, TextureFormat::kBGR24, TextureFormat::kRGBA4444,
        TextureFormat::kBGRA32, TextureFormat::kYUY2, TextureFormat::kRG16, TextureFormat::kR8, TextureFormat::kABGR32,
        TextureFormat::kARGB1555};
    const ColorRGBA32 color(0xC9, 0x5A, 0x37, 0xE4);
    for (TextureFormat format : formats)
    {
        const PixelFormatInfo& layout = GetPixelFormatInfo(format);
        // The four values cover neither group, colour alone, alpha alone and both together.
        for (int32_t flags = 0; flags < 4; ++flags)
        {
            ImageBuffer image;
            image.Allocate(4, 3, format);
            // 0xA5 mixes ones and zeros, so bits that are wrongly cleared or wrongly set can both
            // show up. As all bytes are equal, the first pixel's word stands for every pixel.
            std::memset(image.m_Data, 0xA5, static_cast<size_t>(image.m_RowBytes * image.m_Height));
            const uint32_t original = PixelWord(image, 0, 0);
            image.Fill(color, flags);
            uint32_t expected = original;
            // Each selected group is cleared before its fields are added; bits outside the
            // selected masks keep the original pattern.
            if (flags & 1)
            {
                const uint32_t colourMask = layout.red.mask | layout.green.mask | layout.blue.mask;
                expected = (expected & ~colourMask) | Field(color.r, layout.red) | Field(color.g, layout.green) | Field(color.b, layout.blue);
            }
            if (flags & 2)
                expected = (expected & ~layout.alpha.mask) | Field(color.a, layout.alpha);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 4; ++x)
                {
                    ASSERT_EQ(PixelWord(image, x, y), expected) << ToInt(format) << " flags " << flags;
                }
            KavriFree(image.m_Data, kMemNewDelete);
        }
    }
}

TEST(ImageFill, FloatAndHalfImagesAreRefused)
{
    for (TextureFormat format : {TextureFormat::kRGBAHalf, TextureFormat::kRHalf, TextureFormat::kRGBAFloat, TextureFormat::kRGBFloat})
    {
        // A fresh capture for each format lets the test demand exactly one log entry per refused
        // fill.
        LogTestCapture capture;
        ImageBuffer image;
        image.Allocate(2, 2, format);
        std::memset(image.m_Data, 0x3C, static_cast<size_t>(image.m_RowBytes * 2));
        image.Fill(ColorRGBA32(1, 2, 3, 4), 3);
        ASSERT_EQ(capture.listened.size(), 1u) << ToInt(format);
        EXPECT_EQ(capture.listened[0].text, std::string(kClearingFloatImagesMessage) + "\n");
        // The literal is compared as well as the constant, so a change to the shared message text
        // fails here.
        EXPECT_EQ(capture.listened[0].text, "Clearing float images not supported in player\n");
        EXPECT_EQ(image.m_Data[0], 0x3C);
        KavriFree(image.m_Data, kMemNewDelete);
    }
    // No expectation follows these calls: the check is that fill and flip both return when the
    // image was set up without pixel data.
    ImageBuffer none;
    none.InitWithoutData(2, 2, TextureFormat::kRGBA32);
    none.Fill(ColorRGBA32(1, 2, 3, 4), 3);
    none.FlipVertical();
}

TEST(ImageFlip, SwapsRowsOfEveryLayout)
{
    const TextureFormat formats[] = {TextureFormat::kRGB24, TextureFormat::kRGBAFloat, TextureFormat::kRGBAHalf,
        TextureFormat::kAlpha8, TextureFormat::kRGB565, TextureFormat::kARGB32, TextureFormat::kRGBFloat};
    for (TextureFormat format : formats)
    {
        // One row has nothing to exchange, two and four pair up completely, and three leaves a
        // middle row that must stay in place.
        for (int32_t height : {1, 2, 3, 4})
        {
            ImageBuffer image;
            image.Allocate(5, height, format);
            const int32_t rowBytes = image.m_RowBytes;
            // 13 is odd, so the byte pattern repeats only after 256 bytes, which makes a misplaced
            // row visible.
            for (int32_t i = 0; i < rowBytes * height; ++i)
                image.m_Data[i] = static_cast<uint8_t>(i * 13 + 7);
            std::vector<uint8_t> before(image.m_Data, image.m_Data + rowBytes * height);
            image.FlipVertical();
            // Row y must now equal the old row height - 1 - y; with height 3, row 0 is compared
            // with old row 2.
            for (int32_t y = 0; y < height; ++y)
                EXPECT_EQ(std::memcmp(image.GetRowPtr(y), before.data() + (height - 1 - y) * rowBytes, static_cast<size_t>(rowBytes)), 0)
                    << ToInt(format) << " row " << y << " of " << height;
            KavriFree(image.m_Data, kMemNewDelete);
        }
    }
}

TEST(ImageFlip, UpsideDownViewIsLeftAlone)
{
    uint8_t bytes[3 * 6];
    for (int i = 0; i < 18; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    ImageBuffer view;
    // The first row starts at offset 12 and the stride of -6 leads to offsets 6 and 0. The flip
    // then begins with its upper pointer above its lower one, so its loop does not run and the
    // bytes keep their order.
    view.InitWithData(2, 3, -6, TextureFormat::kRGB24, bytes + 12);
    view.FlipVertical();
    for (int i = 0; i < 18; ++i)
    {
        EXPECT_EQ(bytes[i], i);
    }
}
