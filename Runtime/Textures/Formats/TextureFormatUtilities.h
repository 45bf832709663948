// Per-texture-format facts that texture, image and sprite code share: bytes per pixel and per row,
// block size, validity, the float, half, HDR and alpha tests, and the image padding.
#pragma once

#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

// Zero bytes every allocated image block carries after its pixels, so that row code may read a
// little past the last pixel.
inline constexpr int32_t kImageBufferPaddingBytes = 16;
inline constexpr int32_t GetImageBufferPaddingBytes() { return kImageBufferPaddingBytes; }

inline constexpr uint8_t kTextureFormatBytesPerPixel[kTextureFormatTableSize] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2,   // 0-9
    0, 0, 0, 2, 4, 2, 4, 8, 4, 8,    // 10-19
    16, 2, 4, 12, 0, 0, 0, 0, 0, 0,  // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // 40-49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // 50-59
    0, 0, 2, 1, 0, 0,                // 60-65
};
// 1000 ABGR32, 1001 Luminance8, 1002 ARGB1555.
inline constexpr uint8_t kImageFormatBytesPerPixel[3] = {4, 1, 2};

// Bytes of one pixel; 0 for block-compressed and crunched formats and for unknown numbers. Inline:
// image loops ask it per row and per pixel.
inline int32_t GetTextureFormatBytesPerPixel(TextureFormat format)
{
    const uint32_t code = uint32_t(ToInt(format));
    if (code < uint32_t(kTextureFormatTableSize))
        return kTextureFormatBytesPerPixel[code];
    if (code - 1000u < 3u)
        return kImageFormatBytesPerPixel[code - 1000u];
    return 0;
}
// The same, named for callers that ask about uncompressed data.
inline int32_t GetUncompressedBytesPerPixel(TextureFormat format) { return GetTextureFormatBytesPerPixel(format); }
// pixelCount x bytes per pixel, counted in 64 bits: a row that does not fit 32 bits gives 0.
int32_t GetTextureFormatRowBytes(int32_t pixelCount, TextureFormat format);
// 4 for the 4 x 4 block formats, 1 for every other format (ASTC and PVRTC included).
int32_t GetTextureFormatBlockSize(TextureFormat format);

// A mip level is never narrower or lower than these: 4 for the 4 x 4 block formats except the
// crunched DXT ones (which decrunch to whole blocks themselves), 16 x 8 and 8 x 8 for PVRTC, 8 x 8
// for the ETC formats of the handheld, 1 otherwise.
int32_t GetTextureFormatMinimumMipWidth(TextureFormat format);
int32_t GetTextureFormatMinimumMipHeight(TextureFormat format);
bool IsAlpha8TextureFormat(TextureFormat format);
// The formats the texture read-back writes; Alpha8 only from a surface of format 8, 11 or 16.
bool IsReadPixelsFormat(TextureFormat format, int32_t surfaceFormat);
// What a crunched format decrunches to; every other format unchanged.
TextureFormat GetDecrunchedTextureFormat(TextureFormat format);
// The nearest format with alpha for the formats without one that have such a partner.
TextureFormat GetTextureFormatWithAlpha(TextureFormat format);

// A number the engine knows: 1 to 36 and 41 to 65 (37 to 40 are retired), and the image-internal
// 1000 to 1002.
bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool IsCrunchedTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
bool IsHalfFloatTextureFormat(TextureFormat format);
bool IsHDRTextureFormat(TextureFormat format);
bool TextureFormatHasAlpha(TextureFormat format);

bool IsDepthRenderTextureFormat(RenderTextureFormat format);
bool IsHalfFloatRenderTextureFormat(RenderTextureFormat format);
bool IsFloatRenderTextureFormat(RenderTextureFormat format);
