// Fill and vertical flip over packed, float and half pixels, one row call at a time.
#include "Runtime/Images/ImageFill.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/PixelFormatInfo.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <cstring>

namespace
{
    // Fills an image with one colour and mirrors an image top to bottom, both by picking a row
    // function for the pixel size and running it over rows. FillImage reduces the colour to one
    // packed value and one write mask taken from the format's channel layout, so the row loop
    // needs no format knowledge. FlipImageVertically walks two row pointers towards each other and
    // exchanges what they point at. Both return without changes when the image has no data.
    typedef void (*FillRowFunc)(uint8_t* row, int32_t count, uint32_t value, uint32_t keepMask);

    // The value is ORed in, so it must have no bits inside keepMask; FillImage ensures this by
    // masking the value first.
    template<int Bytes>
    void FillRowMasked(uint8_t* row, int32_t count, uint32_t value, uint32_t keepMask)
    {
        for (int32_t i = 0; i < count; ++i, row += Bytes)
        {
            // Zeroed because pixels under four bytes fill just part of the word; memcpy also copes
            // with unaligned three-byte pixels.
            uint32_t pixel = 0;
            std::memcpy(&pixel, row, Bytes);
            pixel = value | (pixel & keepMask);
            std::memcpy(row, &pixel, Bytes);
        }
    }

    template<int Bytes>
    void SwapPixelRows(uint8_t* a, uint8_t* b, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i, a += Bytes, b += Bytes)
        {
            uint8_t t[Bytes];
            std::memcpy(t, a, Bytes);
            std::memcpy(a, b, Bytes);
            std::memcpy(b, t, Bytes);
        }
    }

    int32_t HighestSetBit(uint32_t m)
    {
        return 31 - __builtin_clz(m);
    }

    // The colour byte at bit lowBit of w moved so that its top bit lands on the top bit of the field.
    uint32_t ChannelPart(uint32_t w, int32_t lowBit, const ChannelLayout& channel)
    {
        // An absent channel adds nothing, and a zero mask must not reach __builtin_clz, whose
        // result is undefined for zero.
        if (channel.mask == 0)
            return 0;
        // For green at lowBit 8 and mask 0x07E0, s is 10 - 15 = -5, so byte 128 (0x8000) becomes
        // 0x0400.
        const int32_t s = HighestSetBit(channel.mask) - (lowBit + 7);
        uint32_t bits = w & (0xFFu << lowBit);
        if (s > 0)
            bits <<= s;
        else if (s < 0)
            bits >>= -s;
        return bits & channel.mask;
    }
}

void FillImage(ImageBuffer& image, ColorRGBA32 color, int32_t channelFlags)
{
    if (image.m_Data == nullptr)
        return;
    if (IsFloatTextureFormat(image.m_Format) || IsHalfFloatTextureFormat(image.m_Format))
    {
        ReportLogEntry(kClearingFloatImagesMessage, 0, "", __LINE__, kLogModeError);
        return;
    }
    const PixelFormatInfo& layout = GetPixelFormatInfo(image.m_Format);
    FillRowFunc fillRow;
    switch (layout.bytesPerPixel)
    {
    case 1: fillRow = FillRowMasked<1>; break;
    case 2: fillRow = FillRowMasked<2>; break;
    case 3: fillRow = FillRowMasked<3>; break;
    case 4: fillRow = FillRowMasked<4>; break;
    default: return;
    }
    const uint32_t w = static_cast<uint32_t>(color.r) | (static_cast<uint32_t>(color.g) << 8)
        | (static_cast<uint32_t>(color.b) << 16) | (static_cast<uint32_t>(color.a) << 24);
    uint32_t writeMask = 0;
    if ((channelFlags & 1) != 0)
        writeMask |= layout.red.mask | layout.green.mask | layout.blue.mask;
    if ((channelFlags & 2) != 0)
        writeMask |= layout.alpha.mask;
    // Without writeMask, unselected channels would be ORed into bits that the row function keeps.
    const uint32_t value = (ChannelPart(w, 0, layout.red) | ChannelPart(w, 8, layout.green) | ChannelPart(w, 16, layout.blue)
        | ChannelPart(w, 24, layout.alpha)) & writeMask;
    for (int32_t row = 0; row < image.m_Height; ++row)
        fillRow(image.GetRowPtr(row), image.m_Width, value, ~writeMask);
}

void FlipImageVertically(ImageBuffer& image)
{
    if (image.m_Width == 0 || image.m_Height == 0 || image.m_Data == nullptr)
        return;
    const PixelFormatInfo& layout = GetPixelFormatInfo(image.m_Format);
    void (*swapRows)(uint8_t*, uint8_t*, int32_t);
    int32_t count;
    if (layout.isHalf)
    {
        // Halves are swapped one by one, so five pixels of eight bytes give a count of 20.
        swapRows = SwapPixelRows<2>;
        count = image.m_Width * layout.bytesPerPixel / 2;
    }
    else if (layout.isFloat)
    {
        swapRows = SwapPixelRows<4>;
        count = image.m_Width * layout.bytesPerPixel / 4;
    }
    else
    {
        count = image.m_Width;
        switch (layout.bytesPerPixel)
        {
        case 1: swapRows = SwapPixelRows<1>; break;
        case 2: swapRows = SwapPixelRows<2>; break;
        case 3: swapRows = SwapPixelRows<3>; break;
        case 4: swapRows = SwapPixelRows<4>; break;
        default: return;
        }
    }
    uint8_t* upper = image.m_Data;
    uint8_t* lower = image.GetRowPtr(image.m_Height - 1);
    // With an odd height the pointers meet on the middle row, which stays. With a negative
    // m_RowBytes upper starts above lower, so nothing is swapped.
    while (upper < lower)
    {
        swapRows(upper, lower, count);
        upper += image.m_RowBytes;
        lower -= image.m_RowBytes;
    }
}
