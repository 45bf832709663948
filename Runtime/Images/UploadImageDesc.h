// UploadImageDesc: a chain of images (each a full mip chain) in memory owned elsewhere, as the
// asynchronous upload reads and derives them, with its level views and the blit that fills an
// image from it in any stored format.
#pragma once

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

struct UploadImageDesc
{
    uint8_t* data;
    uint32_t imageSize;
    int32_t width;
    int32_t height;
    int32_t imageCount;
    int32_t format;
    int32_t mipCount;

    // Level mip of image imageIndex; no checks, the descriptor is trusted.
    ImageBuffer GetImageView(int32_t imageIndex, int32_t mipLevel) const;
    // Everything but the format.
    void Clear();
    // Fills destination from image imageIndex: crunched data is unpacked, block-compressed data
    // decoded (BC6H to RGBAHalf when the device samples it), plain pixels converted and scaled by
    // the blit mode; mode 0 also repeats the copied edge into the rest. False when unpacking or
    // decoding fails.
    bool BlitToImage(ImageBuffer& destination, int32_t mode, bool matchMip, int32_t imageIndex,
        bool halfTexturesSupported = false) const;
};

// The number of top levels to step over so that a source of the first size matches the second:
// the largest of 0 and the differences of the power-of-two exponents (sizes rounded up).
int32_t MatchMipLevelToSize(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight);

// The blit of UploadImageDesc::BlitToImage over any chain: the texture pixel block uses it too.
bool BlitTextureChainToImage(const uint8_t* data, uint32_t imageSize, int32_t width, int32_t height, int32_t imageCount,
    TextureFormat format, int32_t mipCount, ImageBuffer& destination, int32_t mode, bool matchMip, int32_t imageIndex,
    bool halfTexturesSupported);
