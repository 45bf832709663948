// GfxFormat sizes as closed formulas per level, and conversion over views of the caller's memory.
#include "Runtime/Images/GraphicsFormatImages.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/ImageDecompression.h"

#include <algorithm>

namespace
{
    // PVRTC, ETC, ETC2 and EAC are sized by bits per pixel rather than by whole blocks.
    bool IsSizedByBitsPerPixel(GfxFormat format)
    {
        // 115 and 116 fall between the two ranges and take the ordinary rules in ImageSize.
        const uint32_t n = ToInt(format);
        return (n >= 107 && n <= 114) || (n >= 117 && n <= 127);
    }

    // Bytes of one image, computed in 64 bits so that the products do not overflow on the way. The
    // volume and texture sizes are built from it.
    int64_t ImageSize(int32_t width, int32_t height, GfxFormat format)
    {
        if (width <= 0 || height <= 0)
            return 0;
        const GfxFormatDesc& desc = GetGfxFormatDesc(format);
        const int64_t minimum = GetGfxFormatMinimumSize(format);
        // Small images are raised to the format's minimum first: a 1x1 image in format 108 is
        // counted as 16x16 and takes 64 bytes.
        const int64_t w = std::max<int64_t>(width, minimum);
        const int64_t h = std::max<int64_t>(height, minimum);
        // A format without a block has no size, and the divisions below need both dimensions to be
        // non-zero.
        if (desc.blockWidth == 0 || desc.blockHeight == 0)
            return 0;
        if (IsSizedByBitsPerPixel(format))
        {
            const int64_t bitsPerPixel = (int64_t(desc.blockSize) * 8 / desc.blockWidth) / desc.blockHeight;
            // Rounds up to whole bytes, not whole blocks: at 4 bits per pixel, 6x6 is 144 bits or
            // 18 bytes, where four 8-byte blocks would be 32.
            return (std::max<int64_t>(w, desc.blockWidth) * bitsPerPixel * std::max<int64_t>(h, desc.blockHeight) + 7) / 8;
        }
        // Partly covered blocks count in full: DXT1 at 5x5 takes 2 x 2 blocks of 8 bytes, 32 in
        // all.
        if (IsCompressedGfxFormat(format))
            return ((w + desc.blockWidth - 1) / desc.blockWidth) * ((h + desc.blockHeight - 1) / desc.blockHeight) * desc.blockSize;
        return w * h * desc.blockSize;
    }
}

int32_t ComputeGfxFormatRowSize(int32_t width, GfxFormat format)
{
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    if (desc.blockWidth == 0)
        return 0;
    // Multiplying before dividing keeps fractions of a block: DXT1 at width 6 gives 6 * 8 / 4 =
    // 12.
    return int32_t(int64_t(width) * desc.blockSize / desc.blockWidth);
}

int32_t ComputeGfxFormatImageSize(int32_t width, int32_t height, GfxFormat format)
{
    return int32_t(ImageSize(width, height, format));
}

int32_t ComputeGfxFormatVolumeSize(int32_t width, int32_t height, int32_t depth, GfxFormat format)
{
    return int32_t(int64_t(depth) * ImageSize(width, height, format));
}

int32_t ComputeGfxFormatTextureSize(int32_t width, int32_t height, int32_t depth, GfxFormat format, int32_t mipCount,
    int32_t arraySize, bool cube)
{
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    // Three-byte pixels are held as four by the devices.
    if (desc.colorComponents == 3 && desc.alphaComponents == 0 && desc.blockSize == 3)
        format = GfxFormat::kRGBA8_UNorm;
    // Capped at the full chain: a 4x4 texture has three levels, so asking for 10 still gives 64 +
    // 16 + 4 = 84 bytes at four bytes per pixel.
    const int32_t levels = std::min(ComputeMipLevelCount(width, height, depth), mipCount);
    if (levels <= 0)
        return 0;
    const int64_t faces = cube ? 6 : 1;
    int64_t total = 0;
    int32_t w = width, h = height, d = depth;
    for (int32_t level = 0; level < levels; ++level)
    {
        // Depth halves with each level, but the faces and the array size stay the same all the way
        // down.
        total += faces * arraySize * d * ImageSize(w, h, format);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        d = std::max(d / 2, 1);
    }
    return int32_t(total);
}

void ConvertGfxFormatImages(GfxFormat sourceFormat, const uint8_t* source, GfxFormat destinationFormat, uint8_t* destination,
    int32_t destinationRowBytes, int32_t width, int32_t height, int32_t imageCount)
{
    const TextureFormat sourceTextureFormat = GetTextureFormatOfGfxFormat(sourceFormat);
    const TextureFormat destinationTextureFormat = GetTextureFormatOfGfxFormat(destinationFormat);
    // This branch decodes a single image and uses neither imageCount nor destinationRowBytes, so a
    // caller with several images has to advance the pointers itself.
    if (IsCompressedGfxFormat(sourceFormat))
    {
        DecodeCompressedImage(sourceTextureFormat, destinationTextureFormat, width, height, source, width, height, destination);
        return;
    }
    const int32_t sourceRowBytes = ComputeGfxFormatRowSize(width, sourceFormat);
    // Source images are expected back to back, each exactly this many bytes after the one before.
    const int32_t sourceStep = ComputeGfxFormatImageSize(width, height, sourceFormat);
    const int32_t destinationStep = ComputeGfxFormatImageSize(width, height, destinationFormat);
    for (int32_t image = 0; image < imageCount; ++image)
    {
        ImageBuffer from;
        // The cast only satisfies the parameter type: this buffer serves as the source of the
        // blit.
        from.InitWithData(width, height, sourceRowBytes, sourceTextureFormat, const_cast<uint8_t*>(source));
        ImageBuffer to;
        to.InitWithData(width, height, destinationRowBytes, destinationTextureFormat, destination);
        to.BlitFrom(from, 0);
        source += sourceStep;
        destination += destinationStep;
    }
}

void ConvertGfxFormatImages(GfxFormat sourceFormat, const uint8_t* source, GfxFormat destinationFormat, uint8_t* destination,
    int32_t width, int32_t height, int32_t imageCount)
{
    // Takes the destination rows as tightly packed, with no padding after the last pixel.
    ConvertGfxFormatImages(sourceFormat, source, destinationFormat, destination, ComputeGfxFormatRowSize(width, destinationFormat),
        width, height, imageCount);
}
