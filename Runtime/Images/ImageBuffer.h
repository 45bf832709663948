// ImageBuffer: the view of one two-dimensional image that every CPU pixel operation takes and
// gives, the byte sizes of images and mip chains in every texture format, mip counts, and the
// copies of block-compressed images into larger ones.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

// A plain record: copying copies the view. Pixels an operation allocated belong to the holder,
// who frees them with KavriFree under kMemNewDelete; a view frees nothing.
struct ImageBuffer
{
    TextureFormat m_Format;
    int32_t m_Width;
    int32_t m_Height;
    // Negative for an upside-down view whose m_Data points at the bottom row.
    int32_t m_RowBytes;
    uint8_t* m_Data;

    void InitWithData(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data);
    void InitWithoutData(int32_t width, int32_t height, TextureFormat format);
    // Packed pixels plus the zeroed padding, aligned to 16, under kMemNewDelete. Frees nothing the
    // record held before. A description that is not an image, or one whose bytes do not fit 32
    // bits, leaves the record without pixels.
    void Allocate(int32_t width, int32_t height, TextureFormat format);
    void Reformat(int32_t width, int32_t height, TextureFormat format, bool exact);
    ImageBuffer ClipSubImage(int32_t x, int32_t y, int32_t width, int32_t height) const;
    bool HasData() const;
    bool NeedsReformat(int32_t width, int32_t height, TextureFormat format) const;
    bool Equals(const ImageBuffer& other) const;
    void FlipVertical();
    // Colour channels with flag bit 0, alpha with bit 1; float and half images are refused.
    void Fill(ColorRGBA32 color, int32_t channelFlags);
    // Repeats the last used column and row into the rest; 1 <= used <= size is the caller's duty.
    void ExtendEdges(int32_t usedWidth, int32_t usedHeight);
    // Copies with a blit mode (ImageResampling.h); mode 0 converts over the common top-left part.
    void BlitFrom(const ImageBuffer& source, int32_t mode);
    void BlitFromColorSpace(const ImageBuffer& source, bool sRGB, int32_t mode);
    void BlitFromFlipped(const ImageBuffer& source, int32_t mode);
    void BlitFromFlippedColorSpace(const ImageBuffer& source, bool sRGB, int32_t mode);
    // The source's top-left corner at (x, y), clipped to both images.
    void BlitAt(int32_t x, int32_t y, const ImageBuffer& source);
    void BlitAtFlipped(int32_t x, int32_t y, const ImageBuffer& source);
    // A packed private copy of the caller's pixels (none copied when sourceData is null).
    void AllocateCopy(int32_t width, int32_t height, int32_t sourceRowBytes, TextureFormat format, const void* sourceData);
    // This image becomes a copy of source; its memory is replaced as Reformat replaces it.
    void CopyFrom(const ImageBuffer& source, bool exact);
    // Replaced by a converted (and by the mode, scaled) copy of the new size and format.
    void Convert(int32_t width, int32_t height, TextureFormat format, int32_t mode);
    // RGBA32 and ARGB32 only; any other format reports "Unsupported".
    void PremultiplyAlpha();
    // Wraps x and y into the image (mode 0 repeats, any other clamps) and writes one pixel.
    void SetPixel(int32_t x, int32_t y, int32_t wrapU, int32_t wrapV, const ColorRGBAf& color);

    int32_t GetBytesPerPixel() const;
    uint8_t* GetRowPtr(int32_t row) const { return m_Data + static_cast<intptr_t>(row) * m_RowBytes; }
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(ImageBuffer) == 20, "image records are passed and embedded by value");
#endif

// Formats an ImageBuffer may hold pixels in: 1 to 8, 13 to 23, 62, 63, 1000 and 1002.
bool IsImageBufferFormat(TextureFormat format);
bool IsValidImageDescription(int32_t width, int32_t height, TextureFormat format);

// Sizes are counted in 64 bits; the 32-bit forms give 0 for a size that does not fit them.
int64_t ComputeImageByteSize64(int32_t width, int32_t height, TextureFormat format);
int32_t ComputeImageByteSize(int32_t width, int32_t height, TextureFormat format);
int64_t ComputeMipChainByteSize64(int32_t width, int32_t height, TextureFormat format, int32_t mipCount);
int32_t ComputeMipChainByteSize(int32_t width, int32_t height, TextureFormat format, int32_t mipCount);
int32_t ComputeFullMipChainByteSize(int32_t width, int32_t height, TextureFormat format);
int32_t ComputeMipLevelByteSize(int32_t width, int32_t height, TextureFormat format, int32_t mipLevel);
int32_t ComputeMipLevelCount(int32_t width, int32_t height, int32_t depth);

void CopyBlockImage(TextureFormat format, const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
    int32_t dstWidth, int32_t dstHeight, bool clearRest);
void ConvertDXT1BlocksToDXT5(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, int32_t dstWidth);
