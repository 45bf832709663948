// Level views of upload image chains and the blit from any stored format into an image.
#include "Runtime/Images/UploadImageDesc.h"

#include "Runtime/Images/CrunchedTextureDecompression.h"
#include "Runtime/Images/ImageDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <algorithm>

namespace
{
    // Smallest exponent whose power of two is at least value: 5 gives 3, 16 gives 4, and 1 or less
    // gives 0. The cap of 31 covers the largest int32_t.
    int32_t CeilLog2(int32_t value)
    {
        int32_t exponent = 0;
        while (exponent < 31 && (int64_t(1) << exponent) < value)
            ++exponent;
        return exponent;
    }
}

// 100 x 20 into 13 x 20 gives 7 - 4 = 3 across and 5 - 5 = 0 down, so the result is 3. A larger
// destination gives negative differences, which end as 0.
int32_t MatchMipLevelToSize(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight)
{
    const int32_t across = CeilLog2(sourceWidth) - CeilLog2(destinationWidth);
    const int32_t down = CeilLog2(sourceHeight) - CeilLog2(destinationHeight);
    return std::max(0, std::max(across, down));
}

ImageBuffer UploadImageDesc::GetImageView(int32_t imageIndex, int32_t mipLevel) const
{
    const TextureFormat textureFormat = TextureFormat(format);
    // Shifting a small side reaches 0 at deep levels, while a level is at least one pixel wide and
    // high.
    const int32_t w = std::max(1, width >> mipLevel);
    const int32_t h = std::max(1, height >> mipLevel);
    ImageBuffer view;
    view.InitWithData(w, h, GetTextureFormatRowBytes(w, textureFormat), textureFormat,
        data + int64_t(imageIndex) * imageSize + ComputeMipChainByteSize64(width, height, textureFormat, mipLevel));
    return view;
}

// Only forgets the pointer; the memory belongs to someone else and is not freed here.
void UploadImageDesc::Clear()
{
    data = nullptr;
    imageSize = 0;
    width = 0;
    height = 0;
    imageCount = 0;
    mipCount = 0;
}

bool UploadImageDesc::BlitToImage(ImageBuffer& destination, int32_t mode, bool matchMip, int32_t imageIndex,
    bool halfTexturesSupported) const
{
    return BlitTextureChainToImage(data, imageSize, width, height, imageCount, TextureFormat(format), mipCount, destination,
        mode, matchMip, imageIndex, halfTexturesSupported);
}

// Crunched input is unpacked and sent through this function again; other input has one level
// picked, decoded to a scratch image if compressed, and blitted.
bool BlitTextureChainToImage(const uint8_t* data, uint32_t imageSize, int32_t width, int32_t height, int32_t imageCount,
    TextureFormat format, int32_t mipCount, ImageBuffer& destination, int32_t mode, bool matchMip, int32_t imageIndex,
    bool halfTexturesSupported)
{
    if (data == nullptr || imageCount < 1 || imageIndex < 0 || imageIndex >= imageCount)
        return false;
    if (IsCrunchedTextureFormat(format))
    {
        // The unpacker gets copies because it changes them: size is afterwards the byte count of
        // all images together, hence the division by imageCount below.
        uint32_t size = imageSize;
        TextureFormat unpacked = format;
        void* block = DecompressCrunchedTexture(data, size, unpacked, mipCount, width, height, imageCount, kMemTempAlloc);
        if (block == nullptr)
        {
            ErrorString("Decrunching failed.");
            return false;
        }
        const bool result = BlitTextureChainToImage(static_cast<const uint8_t*>(block), size / uint32_t(imageCount), width,
            height, imageCount, unpacked, mipCount, destination, mode, matchMip, imageIndex, halfTexturesSupported);
        // The recursive blit has finished reading the block, so it can go before the result is
        // returned.
        KavriFree(block, kMemTempAlloc);
        return result;
    }

    int32_t mip = matchMip ? MatchMipLevelToSize(width, height, destination.m_Width, destination.m_Height) : 0;
    // A match beyond the chain falls back to the last level: 16 x 16 into 4 x 4 asks for level 2,
    // but with two levels gets 1. A mipCount of 0 still ends at level 0.
    mip = std::max(0, std::min(mip, mipCount - 1));
    const int32_t w = std::max(1, width >> mip);
    const int32_t h = std::max(1, height >> mip);
    const uint8_t* level = data + int64_t(imageIndex) * imageSize + ComputeMipChainByteSize64(width, height, format, mip);

    ImageBuffer source;
    // Zeroed so that m_Data stays null for plain formats; the cleanup at the end relies on it.
    ImageBuffer scratch = {};
    if (IsCompressedTextureFormat(format))
    {
        const TextureFormat decodeFormat =
            format == TextureFormat::kBC6H && halfTexturesSupported ? TextureFormat::kRGBAHalf : TextureFormat::kRGBA32;
        // Rounds up to whole 4-pixel blocks, 5 to 8 and 8 to 8, so that the decoded edge blocks
        // fit in the scratch image.
        const int32_t paddedWidth = (w + 3) & ~3;
        const int32_t paddedHeight = (h + 3) & ~3;
        scratch.Allocate(paddedWidth, paddedHeight, decodeFormat);
        if (!scratch.HasData())
            return false;
        if (!DecodeCompressedImage(format, decodeFormat, w, h, level, paddedWidth, paddedHeight, scratch.m_Data))
        {
            KavriFree(scratch.m_Data, kMemNewDelete);
            return false;
        }
        // Cuts the padding off, so it never reaches the destination. The clipped image has no
        // pixels of its own, so scratch must outlive the blit.
        source = scratch.ClipSubImage(0, 0, w, h);
    }
    else
        source.InitWithData(w, h, GetTextureFormatRowBytes(w, format), format, const_cast<uint8_t*>(level));

    destination.BlitFrom(source, mode);
    // Mode 0 does not scale, so only the overlap of the two sizes was written: 2 x 2 into 4 x 4
    // leaves the rest to be filled from the copied edge.
    if (mode == 0 && destination.m_Width > 0 && destination.m_Height > 0)
        destination.ExtendEdges(std::min(w, destination.m_Width), std::min(h, destination.m_Height));
    if (scratch.m_Data != nullptr)
        KavriFree(scratch.m_Data, kMemNewDelete);
    return true;
}
