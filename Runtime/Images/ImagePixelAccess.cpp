// Pixel access by format: the per-format encoders and decoders, wrapping, bilinear sampling and
// the rectangle reads and writes.
#include "Runtime/Images/ImagePixelAccess.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/ImageDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Converts between stored pixels and colours, for single pixels, filtered samples and rectangles.
// Single reads wrap their coordinates first, while rectangle reads and writes reject anything
// outside the image. Block formats that can be decoded in part go through DecompressImageRegion,
// which fills a temporary buffer that the reader indexes and frees; other readable formats are
// decoded straight from the data, with rows taken as tightly packed. The byte and float variants
// share templates and differ in the decoders passed in. Refused formats are reported through
// ErrorString, and the caller gets white or false.
const char kCannotWrite[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char kCannotRead[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char kCannotDecompress[] = "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";
const char kSizeNotPositive[] = "Width and height must be positive";
const float kInverse255 = 0.003921569f;

int Code(TextureFormat format)
{
    return int(format);
}

// The block formats a region can be decoded from.
bool IsRegionDecodable(int code)
{
    return (code >= 10 && code <= 12) || (code >= 24 && code <= 27);
}

// Pixel reads and writes refuse these codes, so they must be tested before any bytes-per-pixel
// addressing is attempted.
bool IsUnreadableCompressed(int code)
{
    return (code >= 28 && code <= 36) || (code >= 41 && code <= 59) || code == 64 || code == 65;
}

// Clamps to 0..1, scales to the largest value of the field and rounds to nearest: 0.5 in 5 bits is
// 15.5 + 0.5, stored as 16.
uint32_t Quantise(float c, int bits)
{
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    // NaN fails both clamp comparisons and arrives here unchanged. It becomes zero because
    // converting NaN to an integer is undefined.
    if (!(c == c))
        c = 0.0f;
    return uint32_t(c * float((1 << bits) - 1) + 0.5f);
}

// Repeats the top bits in the low ones so the full byte range is reached: 31 gives 255, 16 gives
// 132 and 0 stays 0.
uint8_t Expand5(uint32_t v)
{
    return uint8_t(v << 3 | v >> 2);
}
// Same idea with two spare bits: 63 gives 255 and 32 gives 130.
uint8_t Expand6(uint32_t v)
{
    return uint8_t(v << 2 | v >> 4);
}

// Copies through memcpy because p need not be aligned for a 16-bit access; the word is stored in
// the machine's byte order.
void Store16(uint8_t* p, uint32_t v)
{
    const uint16_t word = uint16_t(v);
    std::memcpy(p, &word, 2);
}
uint32_t Load16(const uint8_t* p)
{
    uint16_t word;
    std::memcpy(&word, p, 2);
    return word;
}
void StoreFloats(uint8_t* p, const float* values, int count)
{
    std::memcpy(p, values, sizeof(float) * size_t(count));
}
// The index counts floats, not bytes.
float LoadFloat(const uint8_t* p, int index)
{
    float f;
    std::memcpy(&f, p + 4 * index, 4);
    return f;
}
void StoreHalves(uint8_t* p, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        Store16(p + 2 * i, FloatToHalf(values[i]));
}

// The half and float formats store their channels as they are, in the format's order.
bool StoreFloatChannels(uint8_t* d, const float* f, TextureFormat format)
{
    // The case decides how many values are taken from the start of f, up to four. False means
    // nothing was written, which leaves the error report to the caller.
    switch (Code(format))
    {
    case 15: StoreHalves(d, f, 1); return true;
    case 16: StoreHalves(d, f, 2); return true;
    case 17: StoreHalves(d, f, 4); return true;
    case 18: StoreFloats(d, f, 1); return true;
    case 19: StoreFloats(d, f, 2); return true;
    case 20: StoreFloats(d, f, 4); return true;
    case 23: StoreFloats(d, f, 3); return true;
    default: return false;
    }
}

ColorRGBA32 QuantiseColor(const ColorRGBAf& c)
{
    return ColorRGBA32(uint8_t(Quantise(c.r, 8)), uint8_t(Quantise(c.g, 8)), uint8_t(Quantise(c.b, 8)), uint8_t(Quantise(c.a, 8)));
}

// DecodeColor32Pixel hands these codes to DecodeColorPixel, which in turn hands some byte formats
// back. A code must not be delegated in both directions, or the two would call each other without
// end.
bool IsFloatReadFormat(int code)
{
    return code == 6 || (code >= 15 && code <= 20) || code == 22 || code == 23;
}

const ColorRGBA32 kWhite32(255, 255, 255, 255);
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

ColorRGBAf FromBytes(ColorRGBA32 c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// The region buffer's pixel at column bx and row by, as floats or as bytes.
ColorRGBAf RegionPixel(const DecodedImageRegion& region, int32_t bx, int32_t by)
{
    // The row step is rowPixels, not the requested width, because the region is widened to whole
    // blocks.
    const size_t index = size_t(by) * size_t(region.rowPixels) + size_t(bx);
    if (region.isFloat)
    {
        const uint8_t* p = region.pixels + index * 16;
        return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3));
    }
    const uint8_t* p = region.pixels + index * 4;
    return FromBytes(ColorRGBA32(p[0], p[1], p[2], p[3]));
}

ColorRGBA32 RegionPixel32(const DecodedImageRegion& region, int32_t bx, int32_t by)
{
    // Float regions may hold values outside 0..1, so they are clamped and rounded rather than cast
    // to bytes.
    if (region.isFloat)
        return QuantiseColor(RegionPixel(region, bx, by));
    const uint8_t* p = region.pixels + (size_t(by) * size_t(region.rowPixels) + size_t(bx)) * 4;
    return ColorRGBA32(p[0], p[1], p[2], p[3]);
}

// The region starts at the block holding (x, y): the rectangle's pixels begin at (x mod n, y mod n).
template<typename Color, typename Read>
bool ReadRegionPixels(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
    int32_t blockWidth, int32_t blockHeight, Color* out, Read read)
{
    DecodedImageRegion region;
    // A failed decode leaves no buffer behind, so there is nothing to free on this path.
    if (!DecompressImageRegion(region, data, width, height, format, x, y, blockWidth, blockHeight))
        return false;
    const int32_t n = region.blockSize;
    for (int32_t j = 0; j < blockHeight; ++j)
        for (int32_t i = 0; i < blockWidth; ++i)
            out[size_t(j) * size_t(blockWidth) + size_t(i)] = read(region, x % n + i, y % n + j);
    // The buffer belongs to this function once decoding succeeds, and must be released with the
    // same memory label it was allocated with.
    KavriFree(region.pixels, kMemTempAlloc);
    return true;
}

// Reports at most one error per call. Each failing bound overwrites the message, so when several
// fail, the last one tested is reported.
bool CheckRectangle(int32_t width, int32_t height, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString(kSizeNotPositive);
        return false;
    }
    // Left uninitialised; it is read only when outside is true, and each place that sets outside
    // has written the message first.
    char message[255];
    bool outside = false;
    if (x < 0)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        outside = true;
    }
    if (y < 0)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
        outside = true;
    }
    // Widened to 64 bits because x + blockWidth can overflow: x = 2147483647 with a width of 1
    // would otherwise wrap to a negative number and could pass.
    if (int64_t(x) + blockWidth > width)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
        outside = true;
    }
    if (int64_t(y) + blockHeight > height)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
        outside = true;
    }
    if (outside)
        ErrorString(message);
    return !outside;
}

// A shorter list than the decoders accept: codes 2, 13 and 15, for example, have cases in
// DecodeColorPixel but are refused for rectangles.
bool IsRectangleReadFormat(int code)
{
    switch (code)
    {
    case 1: case 3: case 4: case 5: case 7: case 14: case 17: case 20: case 22: return true;
    default: return false;
    }
}

// Fills out row by row with no gaps, so it needs room for blockWidth * blockHeight colours. The
// rectangle is checked before the format, so a bad rectangle is the error reported when both are
// wrong.
template<typename Color, typename Decode, typename Region>
bool GetPixelsImpl(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
    int32_t blockWidth, int32_t blockHeight, Color* out, Decode decode, Region regionRead)
{
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    const int code = Code(format);
    if (IsRegionDecodable(code))
        return ReadRegionPixels(data, width, height, format, x, y, blockWidth, blockHeight, out, regionRead);
    if (IsUnreadableCompressed(code))
    {
        ErrorString(kCannotDecompress);
        return false;
    }
    if (!IsRectangleReadFormat(code))
    {
        ErrorString(kCannotRead);
        return false;
    }
    const int32_t bytesPerPixel = GetTextureFormatBytesPerPixel(format);
    // Computed in size_t so that large images do not overflow 32-bit offsets.
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    for (int32_t j = 0; j < blockHeight; ++j)
        for (int32_t i = 0; i < blockWidth; ++i)
            out[size_t(j) * size_t(blockWidth) + size_t(i)] =
                decode(data + size_t(y + j) * rowBytes + size_t(x + i) * size_t(bytesPerPixel), format);
    return true;
}
}

// Narrow fields take the top bits of each byte without rounding, unlike EncodeColorPixel. A red
// byte of 15 stores 0 in a 4-bit field here, while the same value as a float, 15/255, rounds to 1
// there.
void EncodeColor32Pixel(uint8_t* d, ColorRGBA32 c, TextureFormat format)
{
    switch (Code(format))
    {
    case 1: d[0] = c.a; return;
    case 2: Store16(d, uint32_t(c.a >> 4) << 12 | uint32_t(c.r >> 4) << 8 | uint32_t(c.g >> 4) << 4 | uint32_t(c.b >> 4)); return;
    case 3: d[0] = c.r; d[1] = c.g; d[2] = c.b; return;
    case 4: d[0] = c.r; d[1] = c.g; d[2] = c.b; d[3] = c.a; return;
    case 5: d[0] = c.a; d[1] = c.r; d[2] = c.g; d[3] = c.b; return;
    case 7: Store16(d, uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | uint32_t(c.b >> 3)); return;
    case 8: d[0] = c.b; d[1] = c.g; d[2] = c.r; return;
    case 13: Store16(d, uint32_t(c.r >> 4) << 12 | uint32_t(c.g >> 4) << 8 | uint32_t(c.b >> 4) << 4 | uint32_t(c.a >> 4)); return;
    case 14: d[0] = c.b; d[1] = c.g; d[2] = c.r; d[3] = c.a; return;
    case 1000: d[0] = c.a; d[1] = c.b; d[2] = c.g; d[3] = c.r; return;
    case 1001: d[0] = uint8_t(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); return;
    // Alpha keeps just its top bit, so 128 and above store 1 and 127 stores 0.
    case 1002: Store16(d, uint32_t(c.a >> 7) << 15 | uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | uint32_t(c.b >> 3)); return;
    default: break;
    }
    // Float and half formats expect 0..1, so the bytes are scaled before storing. Codes 6 and 22
    // have no case here or in StoreFloatChannels and end in the error.
    const float f[4] = {c.r * kInverse255, c.g * kInverse255, c.b * kInverse255, c.a * kInverse255};
    if (!StoreFloatChannels(d, f, format))
        ErrorString(kCannotWrite);
}

// Packed integer formats clamp and round each channel through Quantise; the float and half formats
// handled by StoreFloatChannels are passed their values without clamping.
void EncodeColorPixel(uint8_t* d, const ColorRGBAf& c, TextureFormat format)
{
    const float f[4] = {c.r, c.g, c.b, c.a};
    switch (Code(format))
    {
    case 1: d[0] = uint8_t(Quantise(c.a, 8)); return;
    case 2: Store16(d, Quantise(c.a, 4) << 12 | Quantise(c.r, 4) << 8 | Quantise(c.g, 4) << 4 | Quantise(c.b, 4)); return;
    case 13: Store16(d, Quantise(c.r, 4) << 12 | Quantise(c.g, 4) << 8 | Quantise(c.b, 4) << 4 | Quantise(c.a, 4)); return;
    // These formats hold eight bits per channel, so rounding to bytes first loses nothing more and
    // lets the byte encoder own the channel orders.
    case 3: case 4: case 5: case 8: case 14: case 1000: EncodeColor32Pixel(d, QuantiseColor(c), format); return;
    case 7: Store16(d, Quantise(c.r, 5) << 11 | Quantise(c.g, 6) << 5 | Quantise(c.b, 5)); return;
    case 1001: d[0] = uint8_t(Quantise(0.299f * c.r + 0.587f * c.g + 0.114f * c.b, 8)); return;
    // A one-bit Quantise sets alpha from 0.5 upwards: 0.5 * 1 + 0.5 is 1.
    case 1002: Store16(d, Quantise(c.a, 1) << 15 | Quantise(c.r, 5) << 10 | Quantise(c.g, 5) << 5 | Quantise(c.b, 5)); return;
    case 6:
    {
        // This format keeps alpha in front, so the channels are reordered before the copy;
        // DecodeColorPixel undoes the same order.
        const float argb[4] = {c.a, c.r, c.g, c.b};
        StoreFloats(d, argb, 4);
        return;
    }
    case 22:
    {
        // All three colour channels share one 32-bit word and alpha is not stored; it reads back
        // as 1.
        const uint32_t packed = PackRGB9e5(c.r, c.g, c.b);
        std::memcpy(d, &packed, 4);
        return;
    }
    default:
        if (!StoreFloatChannels(d, f, format))
            ErrorString(kCannotWrite);
        return;
    }
}

// Channels the format lacks are filled in: colour reads as white for the alpha-only format, and
// alpha as 255 where none is stored.
ColorRGBA32 DecodeColor32Pixel(const uint8_t* p, TextureFormat format)
{
    const int code = Code(format);
    switch (code)
    {
    case 1: return ColorRGBA32(255, 255, 255, p[0]);
    case 3: return ColorRGBA32(p[0], p[1], p[2], 255);
    case 4: return ColorRGBA32(p[0], p[1], p[2], p[3]);
    case 5: return ColorRGBA32(p[1], p[2], p[3], p[0]);
    case 8: return ColorRGBA32(p[2], p[1], p[0], 255);
    case 14: return ColorRGBA32(p[2], p[1], p[0], p[3]);
    case 1000: return ColorRGBA32(p[3], p[2], p[1], p[0]);
    case 1001: return ColorRGBA32(p[0], p[0], p[0], 255);
    case 2:
    {
        const uint32_t w = Load16(p);
        // Multiplying by 17 repeats the four bits in both halves of the byte, so 15 gives 255 and
        // 8 gives 136. The top field needs no mask because Load16 returns at most 16 bits.
        return ColorRGBA32(uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17), uint8_t((w >> 12) * 17));
    }
    case 13:
    {
        const uint32_t w = Load16(p);
        return ColorRGBA32(uint8_t((w >> 12) * 17), uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17));
    }
    case 7:
    {
        const uint32_t w = Load16(p);
        return ColorRGBA32(Expand5(w >> 11), Expand6((w >> 5) & 63), Expand5(w & 31), 255);
    }
    case 1002:
    {
        const uint32_t w = Load16(p);
        return ColorRGBA32(Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31), (w & 0x8000) != 0 ? 255 : 0);
    }
    default: break;
    }
    // Reached for codes without a byte case; the float result is clamped to 0..1 and rounded, so
    // brighter values end at 255.
    if (IsFloatReadFormat(code))
        return QuantiseColor(DecodeColorPixel(p, format));
    ErrorString(kCannotRead);
    return kWhite32;
}

ColorRGBAf DecodeColorPixel(const uint8_t* p, TextureFormat format)
{
    const int code = Code(format);
    switch (code)
    {
    case 1: case 3: case 4: case 5: case 8: case 14: case 1000: case 1001: return FromBytes(DecodeColor32Pixel(p, format));
    case 2:
    {
        const uint32_t w = Load16(p);
        // One fifteenth, which maps the largest 4-bit value to 1.
        const float k = 0.06666667f;
        return ColorRGBAf(((w >> 8) & 15) * k, ((w >> 4) & 15) * k, (w & 15) * k, (w >> 12) * k);
    }
    case 13:
    {
        const uint32_t w = Load16(p);
        const float k = 0.06666667f;
        return ColorRGBAf((w >> 12) * k, ((w >> 8) & 15) * k, ((w >> 4) & 15) * k, (w & 15) * k);
    }
    case 7:
    {
        const uint32_t w = Load16(p);
        // The fields are divided by 31 and 63 directly instead of going through bytes, so results
        // differ slightly from DecodeColor32Pixel: 16 gives about 0.516 here, against 132/255,
        // about 0.518.
        return ColorRGBAf((w >> 11) * 0.032258064f, ((w >> 5) & 63) * 0.015873017f, (w & 31) * 0.032258064f, 1.0f);
    }
    case 1002:
    {
        const uint32_t w = Load16(p);
        return ColorRGBAf(((w >> 10) & 31) * 0.032258064f, ((w >> 5) & 31) * 0.032258064f, (w & 31) * 0.032258064f,
            (w & 0x8000) != 0 ? 1.0f : 0.0f);
    }
    case 6: return ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0));
    // Channels that are not stored read as 1, here and in the other one-, two- and three-channel
    // cases.
    case 15: return ColorRGBAf(HalfToFloat(uint16_t(Load16(p))), 1.0f, 1.0f, 1.0f);
    case 16: return ColorRGBAf(HalfToFloat(uint16_t(Load16(p))), HalfToFloat(uint16_t(Load16(p + 2))), 1.0f, 1.0f);
    case 17:
        return ColorRGBAf(HalfToFloat(uint16_t(Load16(p))), HalfToFloat(uint16_t(Load16(p + 2))),
            HalfToFloat(uint16_t(Load16(p + 4))), HalfToFloat(uint16_t(Load16(p + 6))));
    case 18: return ColorRGBAf(LoadFloat(p, 0), 1.0f, 1.0f, 1.0f);
    case 19: return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), 1.0f, 1.0f);
    case 20: return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3));
    case 23: return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1.0f);
    case 22:
    {
        uint32_t w;
        std::memcpy(&w, p, 4);
        // The top five bits are a shared exponent, and 24 combines its bias of 15 with the nine
        // mantissa bits. Exponent 16 gives a scale of 1/256, so a mantissa of 256 decodes to 1.0.
        const float scale = std::ldexp(1.0f, int(w >> 27) - 24);
        return ColorRGBAf((w & 511) * scale, ((w >> 9) & 511) * scale, ((w >> 18) & 511) * scale, 1.0f);
    }
    default: ErrorString(kCannotRead); return kWhite;
    }
}

// Mode 0 repeats the image and any other mode clamps to its edge. For a positive size the result
// lies in 0..size - 1; for an empty one it is 0.
int32_t WrapPixelCoordinate(int32_t x, int32_t size, int32_t wrapMode)
{
    if (x >= 0 && x < size)
        return x;
    if (wrapMode != 0)
        return size < 1 || x < 0 ? 0 : size - 1;
    // Guards the division and remainder below against a zero size.
    if (size <= 0)
        return 0;
    // Lifts x to zero or above first, because the remainder of a negative number is negative in
    // C++. With size 4, -1 becomes 3, while -4 becomes 4 and then 0.
    if (x < 0)
        x += (1 - x / size) * size;
    return x % size;
}

// Decodes the whole blocks that cover the rectangle into a newly allocated buffer. On true the
// caller owns region.pixels and frees it with kMemTempAlloc; on false the pointer is null. The
// rectangle is not checked here, so callers must pass one that lies inside the image.
bool DecompressImageRegion(DecodedImageRegion& region, const uint8_t* data, int32_t width, int32_t height,
    TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Reset first, so that the early returns hand back a null pointer instead of whatever the
    // caller's struct held.
    region = DecodedImageRegion{nullptr, 4, 0, false};
    const int code = Code(format);
    // Code 24 is decoded to four floats per pixel and all other codes to four bytes, which is what
    // isFloat tells the pixel readers.
    const TextureFormat outputFormat = TextureFormat(code == 24 ? 20 : 4);
    region.isFloat = code == 24;
    int32_t x0, y0, regionWidth, regionHeight, n;
    // For these codes the region is the whole image, with the width as its block size, so it
    // starts at the origin. The pixel readers in this file refuse the codes before getting here.
    if (code >= 30 && code <= 33)
    {
        n = width;
        x0 = y0 = 0;
        regionWidth = width;
        regionHeight = height;
    }
    else
    {
        n = GetTextureFormatBlockSize(format);
        x0 = x - x % n;
        y0 = y - y % n;
        // Adds the distance from the block start, then rounds up to whole blocks. With x = 3, w =
        // 2 and n = 4, x0 is 0 and the width is (2 + 3 + 3) / 4 * 4 = 8, since the two pixels
        // straddle two blocks.
        regionWidth = (w + (x - x0) + n - 1) / n * n;
        regionHeight = (h + (y - y0) + n - 1) / n * n;
    }
    const int32_t bytes = ComputeImageByteSize(regionWidth, regionHeight, outputFormat);
    if (n < 1 || bytes <= 0)
        return false;
    region.blockSize = n;
    region.rowPixels = regionWidth;
    region.pixels = static_cast<uint8_t*>(KavriMalloc(size_t(bytes), 1, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (region.pixels == nullptr)
        return false;
    const size_t pixelBytes = region.isFloat ? 16 : 4;
    // An image narrower than a block is still stored as whole blocks, so the strip is at least n
    // wide.
    const int32_t stripWidth = width > n ? width : n;
    for (int32_t row = 0; row < regionHeight; row += n)
    {
        // Skips the full block rows above, then the blocks to the left within this one. For a
        // 16-pixel-wide image with n = 4, x0 = 4 and y0 = 8, that is eight blocks plus one.
        const uint8_t* source = data + ComputeImageByteSize(x0, n, format) + ComputeImageByteSize(stripWidth, y0 + row, format);
        uint8_t* destination = region.pixels + size_t(row) * size_t(regionWidth) * pixelBytes;
        // One row of blocks is decoded per call because the region's blocks are contiguous in the
        // source only within a row. If any row fails, the whole region is dropped, including rows
        // already decoded.
        if (!DecodeCompressedImage(format, outputFormat, regionWidth, n, source, regionWidth, n, destination))
        {
            KavriFree(region.pixels, kMemTempAlloc);
            region.pixels = nullptr;
            return false;
        }
    }
    return true;
}

namespace
{
template<typename Color, typename Decode, typename Region>
Color GetPixelImpl(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t wrapU, int32_t wrapV,
    int32_t x, int32_t y, Color white, Decode decode, Region regionRead)
{
    // Wrapping comes first, since the region decode and the direct addressing below both rely on
    // coordinates inside the image.
    x = WrapPixelCoordinate(x, width, wrapU);
    y = WrapPixelCoordinate(y, height, wrapV);
    const int code = Code(format);
    if (IsRegionDecodable(code))
    {
        DecodedImageRegion region;
        // Returns white without a message of its own, as DecompressImageRegion reports through its
        // result alone.
        if (!DecompressImageRegion(region, data, width, height, format, x, y, 1, 1))
            return white;
        // A single pixel still costs an allocation and a block decode on every call; reading a
        // rectangle shares that work between its pixels.
        const Color result = regionRead(region, x % region.blockSize, y % region.blockSize);
        KavriFree(region.pixels, kMemTempAlloc);
        return result;
    }
    const int32_t bytesPerPixel = GetTextureFormatBytesPerPixel(format);
    // A format with no whole number of bytes per pixel cannot be addressed by the multiplication
    // below.
    if (IsUnreadableCompressed(code) || bytesPerPixel <= 0)
    {
        ErrorString(kCannotRead);
        return white;
    }
    return decode(data + (size_t(y) * size_t(width) + size_t(x)) * size_t(bytesPerPixel), format);
}
}

ColorRGBA32 GetImagePixel32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t wrapU,
    int32_t wrapV, int32_t x, int32_t y)
{
    return GetPixelImpl(data, width, height, format, wrapU, wrapV, x, y, kWhite32, DecodeColor32Pixel, RegionPixel32);
}

ColorRGBAf GetImagePixel(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t wrapU,
    int32_t wrapV, int32_t x, int32_t y)
{
    return GetPixelImpl(data, width, height, format, wrapU, wrapV, x, y, kWhite, DecodeColorPixel, RegionPixel);
}

// Blends the four pixels around (width * u, height * v). There is no half-pixel shift, so u = 0
// falls exactly on column 0, and px = 1.25 mixes columns 1 and 2 with weights 0.75 and 0.25.
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t wrapU,
    int32_t wrapV, float u, float v)
{
    const float px = float(width) * u, py = float(height) * v;
    // The cast truncates towards zero, so negative values are moved down by almost one to round
    // downwards. For px = -0.25 this gives x0 = -1 and fx = 0.75, which keeps the weight in range.
    const int32_t x0 = int32_t(px < 0.0f ? px - 0.99999994f : px);
    const int32_t y0 = int32_t(py < 0.0f ? py - 0.99999994f : py);
    const float fx = px - float(x0), fy = py - float(y0);
    const int code = Code(format);
    // Bit 0 of the index selects the column and bit 1 the row, so s[1] is to the right of s[0] and
    // s[2] is one row further on.
    ColorRGBAf s[4];
    if (IsUnreadableCompressed(code))
    {
        ErrorString(kCannotRead);
        return kWhite;
    }
    if (IsRegionDecodable(code))
    {
        // When all four pixels lie inside the image, one region decode serves them. At an edge, or
        // if that read fails, each pixel is fetched separately so that its coordinates can wrap.
        if (!(x0 >= 0 && x0 + 1 < width && y0 >= 0 && y0 + 1 < height && GetImagePixels(data, width, height, format, x0, y0, 2, 2, s)))
            for (int i = 0; i < 4; ++i)
                s[i] = GetImagePixel(data, width, height, format, wrapU, wrapV, x0 + (i & 1), y0 + (i >> 1));
    }
    else
    {
        const int32_t bytesPerPixel = GetTextureFormatBytesPerPixel(format);
        if (bytesPerPixel <= 0)
        {
            ErrorString(kCannotRead);
            return kWhite;
        }
        for (int i = 0; i < 4; ++i)
        {
            // Each neighbour wraps separately: in repeat mode, the column after width - 1 is
            // column 0.
            const int32_t sx = WrapPixelCoordinate(x0 + (i & 1), width, wrapU);
            const int32_t sy = WrapPixelCoordinate(y0 + (i >> 1), height, wrapV);
            s[i] = DecodeColorPixel(data + (size_t(sy) * size_t(width) + size_t(sx)) * size_t(bytesPerPixel), format);
        }
    }
    ColorRGBAf result;
    // The weights add up to 1. With fx = 0.25 and fy = 0.5 they are 0.375, 0.125, 0.375 and 0.125
    // for s[0] to s[3].
    for (int c = 0; c < 4; ++c)
        result[c] = (s[3][c] * fx + s[2][c] * (1.0f - fx)) * fy + (s[1][c] * fx + s[0][c] * (1.0f - fx)) * (1.0f - fy);
    return result;
}

bool GetImagePixels(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
    int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out)
{
    return GetPixelsImpl(data, width, height, format, x, y, blockWidth, blockHeight, out, DecodeColorPixel, RegionPixel);
}

bool GetImagePixels32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
    int32_t blockWidth, int32_t blockHeight, ColorRGBA32* out)
{
    return GetPixelsImpl(data, width, height, format, x, y, blockWidth, blockHeight, out, DecodeColor32Pixel, RegionPixel32);
}

// All checks come before the first write, so a false result means the image is unchanged. Colours
// are read row by row with no gaps, and any beyond blockWidth * blockHeight are ignored.
bool SetImagePixels(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
    int32_t blockWidth, int32_t blockHeight, int32_t colorCount, const ColorRGBAf* colors)
{
    const int code = Code(format);
    if (IsRegionDecodable(code) || IsUnreadableCompressed(code))
    {
        ErrorString(kCannotWrite);
        return false;
    }
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString(kSizeNotPositive);
        return false;
    }
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the size check.
    const int64_t count = int64_t(blockWidth) * blockHeight;
    if (count > 0x7FFFFFFF || colorCount < count)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > width || int64_t(y) + blockHeight > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    // Narrower than what EncodeColorPixel can store: codes 2, 13 and 14, for instance, have cases
    // there but are refused here. Each accepted code has an encoder, so the loop below does not
    // hit the unsupported-format error.
    switch (code)
    {
    case 1: case 3: case 4: case 5: case 7: case 15: case 16: case 17: case 18: case 19: case 20: case 22: break;
    default: ErrorString(kCannotWrite); return false;
    }
    const int32_t bytesPerPixel = GetTextureFormatBytesPerPixel(format);
    // Rows are taken as packed with no padding, matching how the readers address the same data.
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    for (int32_t j = 0; j < blockHeight; ++j)
        for (int32_t i = 0; i < blockWidth; ++i)
            EncodeColorPixel(data + size_t(y + j) * rowBytes + size_t(x + i) * size_t(bytesPerPixel),
                colors[size_t(j) * size_t(blockWidth) + size_t(i)], format);
    return true;
}
