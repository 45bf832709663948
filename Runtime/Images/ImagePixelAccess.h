// Reading and writing single pixels and rectangles of one image in its stored format, as colours of
// four floats or four bytes; block-compressed images are read by decoding only the blocks asked for.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

// The decoded blocks that cover a rectangle: RGBA32 bytes, or four floats per pixel for BC6H. The
// holder frees pixels with KavriFree under kMemTempAlloc.
struct DecodedImageRegion
{
    uint8_t* pixels;
    int32_t blockSize;
    int32_t rowPixels;
    bool isFloat;
};

// Single pixels: a format that cannot be written writes nothing; one that cannot be read gives
// white. Both report the format message.
void EncodeColor32Pixel(uint8_t* destination, ColorRGBA32 color, TextureFormat format);
void EncodeColorPixel(uint8_t* destination, const ColorRGBAf& color, TextureFormat format);
ColorRGBA32 DecodeColor32Pixel(const uint8_t* source, TextureFormat format);
ColorRGBAf DecodeColorPixel(const uint8_t* source, TextureFormat format);

// Wrap mode 0 repeats, any other value clamps.
int32_t WrapPixelCoordinate(int32_t x, int32_t size, int32_t wrapMode);

ColorRGBA32 GetImagePixel32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t wrapU,
    int32_t wrapV, int32_t x, int32_t y);
ColorRGBAf GetImagePixel(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t wrapU,
    int32_t wrapV, int32_t x, int32_t y);
// u and v run 0 to 1 across the image, with no half-pixel offset.
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t wrapU,
    int32_t wrapV, float u, float v);
// blockWidth x blockHeight colours, row by row from the rectangle's top.
bool GetImagePixels(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
    int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out);
bool GetImagePixels32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
    int32_t blockWidth, int32_t blockHeight, ColorRGBA32* out);
bool SetImagePixels(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
    int32_t blockWidth, int32_t blockHeight, int32_t colorCount, const ColorRGBAf* colors);
// False, with no buffer, when the format has no decoder or memory runs out.
bool DecompressImageRegion(DecodedImageRegion& region, const uint8_t* data, int32_t width, int32_t height,
    TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h);
