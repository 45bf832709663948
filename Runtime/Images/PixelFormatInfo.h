// The pixel layout of every uncompressed texture format (kind, size, where each channel sits), and
// the two per-pixel channel operations over 32-bit images built on it.
#pragma once

#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

// For packed formats: bits, lowest bit and mask in the little-endian pixel word. For float and half
// formats: 1, the component index in memory and 1 << index. Absent: all zero.
struct ChannelLayout
{
    int32_t bits;
    int32_t shift;
    uint32_t mask;
};

struct PixelFormatInfo
{
    bool isInteger;
    bool isFloat;
    bool isHalf;
    int32_t bytesPerPixel;
    ChannelLayout luminance; // empty in every record
    ChannelLayout alpha;
    ChannelLayout red;
    ChannelLayout green;
    ChannelLayout blue;
};

// Never fails: a code without a layout of its own (block-compressed, depth, unknown, read from a
// corrupt file) gets the RGBA32 record. The reference lives as long as the process.
const PixelFormatInfo& GetPixelFormatInfo(TextureFormat format);

// Over a rectangle of 32-bit pixels of that layout, row by row with the caller's stride in bytes:
// the alpha channel set to a byte value, or the red channel copied into alpha.
void FillAlphaChannel32(const PixelFormatInfo& layout, uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, uint8_t value);
void CopyRedToAlphaChannel32(const PixelFormatInfo& layout, uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes);
