// PNG and JPEG files loaded into textures, with the missing-image placeholder for a file that is
// neither.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

class Texture2D;

// 0 keeps the decoded pixels; 2 compresses them to DXT5 (the high-quality setting).
enum ImageLoadCompression : int
{
    kImageLoadUncompressed = 0,
    kImageLoadCompressHighQuality = 2,
};

// The 8 x 8 RGB24 question mark, stored bottom row first.
inline constexpr int32_t kMissingImageSize = 8;
extern const uint8_t kMissingImagePlaceholder[kMissingImageSize * kMissingImageSize * 3];

// A file that is neither a readable JPEG nor PNG leaves the placeholder and still answers true;
// false means that the texture could not even be re-initialised.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, int compression, bool makeNonReadable);
// A new texture (colour space sRGB) that nothing has uploaded, or null.
Texture2D* LoadImageIntoNewTexture(const uint8_t* data, uint32_t size, bool makeNonReadable);
bool LoadJPGIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, TextureFormat requested,
    dynamic_array<uint8_t>& scratch);
bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, TextureFormat requested,
    dynamic_array<uint8_t>& scratch);
// The compression a load asks for: DXT1, DXT3 and DXT5 textures stay compressed.
int GetImageLoadCompression(const Texture2D& texture);
