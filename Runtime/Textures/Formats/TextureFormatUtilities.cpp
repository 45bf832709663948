// Texture format facts from fixed tables; every lookup by a (possibly loaded) number is bounded.
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <climits>

namespace
{
    // Answers questions about a format number by comparing it with fixed ranges and case lists, so
    // a number that matches none gets a plain default: false, 1, 0 bytes or the same format back.
    // Nothing here holds state. The row size builds on the per-pixel table of the header, and the
    // minimum mip sizes build on the block size. The lists use raw numbers, so a change to the
    // TextureFormat numbering must be carried into them by hand. Ranges include both ends.
    inline bool InRange(int32_t value, int32_t first, int32_t last)
    {
        return value >= first && value <= last;
    }
}

int32_t GetTextureFormatRowBytes(int32_t pixelCount, TextureFormat format)
{
    // Widened before the multiplication: 0x0C000000 pixels of 16 bytes are 0xC0000000 bytes, which
    // 32 signed bits cannot hold.
    const int64_t bytes = static_cast<int64_t>(pixelCount) * GetTextureFormatBytesPerPixel(format);
    // A result of 0 can mean overflow, no pixels or a format without whole bytes per pixel;
    // callers cannot tell these apart. A negative count gives a negative size.
    return bytes >= INT32_MIN && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
}

int32_t GetTextureFormatBlockSize(TextureFormat format)
{
    const int32_t code = ToInt(format);
    const bool fourByFour = InRange(code, 10, 12) || InRange(code, 24, 29) || InRange(code, 34, 36) || InRange(code, 41, 47)
        || code == 64 || code == 65;
    return fourByFour ? 4 : 1;
}

int32_t GetTextureFormatMinimumMipWidth(TextureFormat format)
{
    const int32_t code = ToInt(format);
    // PVRTC and the 60 and 61 formats report block size 1, so without these early returns they
    // would end at a minimum of 1.
    if (code == 30 || code == 31)
        return 16;
    if (code == 32 || code == 33 || code == 60 || code == 61)
        return 8;
    // Only 28 and 29 are exempt; the other crunched formats, 64 and 65, keep the minimum of 4.
    return GetTextureFormatBlockSize(format) == 4 && code != 28 && code != 29 ? 4 : 1;
}

int32_t GetTextureFormatMinimumMipHeight(TextureFormat format)
{
    const int32_t code = ToInt(format);
    // All four PVRTC formats share this height, so 30 and 31 are 16 wide but 8 high.
    if (InRange(code, 30, 33) || code == 60 || code == 61)
        return 8;
    return GetTextureFormatBlockSize(format) == 4 && code != 28 && code != 29 ? 4 : 1;
}

bool IsAlpha8TextureFormat(TextureFormat format)
{
    return ToInt(format) == 1;
}

bool IsReadPixelsFormat(TextureFormat format, int32_t surfaceFormat)
{
    switch (ToInt(format))
    {
    case 3: case 4: case 5: case 6: case 17: case 20:
        return true;
    case 1:
        // The surface matters for Alpha8 alone; the formats above are accepted whatever
        // surfaceFormat holds.
        return surfaceFormat == 8 || surfaceFormat == 11 || surfaceFormat == 16;
    default:
        return false;
    }
}

TextureFormat GetDecrunchedTextureFormat(TextureFormat format)
{
    switch (ToInt(format))
    {
    case 28: return TextureFormat(10);
    case 29: return TextureFormat(12);
    case 64: return TextureFormat(34);
    case 65: return TextureFormat(47);
    default: return format;
    }
}

TextureFormat GetTextureFormatWithAlpha(TextureFormat format)
{
    // The partner may be of another kind: ETC_RGB4 (34) becomes the uncompressed ARGB4444 (2). A
    // format without a partner, such as BC4 (26), comes back still without alpha.
    switch (ToInt(format))
    {
    case 3: case 8: return TextureFormat(5);
    case 7: case 34: return TextureFormat(2);
    case 10: return TextureFormat(12);
    case 30: return TextureFormat(31);
    case 32: return TextureFormat(33);
    case 35: return TextureFormat(36);
    case 45: return TextureFormat(47);
    case 60: return TextureFormat(61);
    default: return format;
    }
}

bool IsValidTextureFormat(TextureFormat format)
{
    const int32_t code = ToInt(format);
    return InRange(code, 1, 36) || InRange(code, 41, 65) || InRange(code, 1000, 1002);
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    const int32_t code = ToInt(format);
    return InRange(code, 10, 12) || InRange(code, 24, 36) || InRange(code, 41, 59) || code == 64 || code == 65;
}

bool IsCrunchedTextureFormat(TextureFormat format)
{
    const int32_t code = ToInt(format);
    return code == 28 || code == 29 || code == 64 || code == 65;
}

bool IsFloatTextureFormat(TextureFormat format)
{
    const int32_t code = ToInt(format);
    return code == 6 || InRange(code, 18, 20) || code == 23;
}

bool IsHalfFloatTextureFormat(TextureFormat format)
{
    return InRange(ToInt(format), 15, 17);
}

bool IsHDRTextureFormat(TextureFormat format)
{
    const int32_t code = ToInt(format);
    // 22 and 24 are HDR but neither float nor half, so this is wider than those two tests joined.
    return code == 6 || InRange(code, 15, 20) || InRange(code, 22, 24);
}

bool TextureFormatHasAlpha(TextureFormat format)
{
    switch (ToInt(format))
    {
    case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14: case 17: case 20:
    case 25: case 29: case 31: case 33: case 36: case 46: case 47: case 54: case 55: case 56: case 57:
    case 58: case 59: case 61: case 65:
        return true;
    default:
        return false;
    }
}

bool IsDepthRenderTextureFormat(RenderTextureFormat format)
{
    return format == RenderTextureFormat::kDepth || format == RenderTextureFormat::kShadowmap;
}

bool IsHalfFloatRenderTextureFormat(RenderTextureFormat format)
{
    return format == RenderTextureFormat::kARGBHalf || format == RenderTextureFormat::kRGHalf
        || format == RenderTextureFormat::kRHalf;
}

bool IsFloatRenderTextureFormat(RenderTextureFormat format)
{
    return format == RenderTextureFormat::kARGBFloat || format == RenderTextureFormat::kRGFloat
        || format == RenderTextureFormat::kRFloat;
}
