// Decoding PNG and JPEG bytes into a texture's pixels, directly or through an RGBA32 scratch
// image that is then compressed to DXT5.
#include "Modules/ImageConversion/ImageLoading.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/DXTCompression.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/JPEGCodec.h"
#include "Runtime/Images/MipMaps.h"
#include "Runtime/Images/PNGCodec.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Three-byte pixels in RGB24 layout, spelled out by the P macro when it builds the placeholder
    // table.
    constexpr uint8_t W[3] = {255, 255, 255};
    constexpr uint8_t R[3] = {255, 0, 0};

    // Decides both whether a load compresses its pixels again and which kind of upload follows it.
    bool IsDXTFormat(TextureFormat format)
    {
        return format == TextureFormat::kDXT1 || format == TextureFormat::kDXT3 || format == TextureFormat::kDXT5;
    }

    // The RGBA32 scratch size with every product and sum checked against 32 bits, so that the
    // limits hold on the host build too.
    bool ScratchByteSize(uint32_t width, uint32_t height, bool mips, uint32_t& bytes)
    {
        if (width >= 4294967293u || height >= 4294967293u)
            return false;
        // Widening before the multiplication keeps the product exact: 65536 by 65536 gives
        // 4294967296 and is refused instead of wrapping to 0.
        const uint64_t pixels = uint64_t(width) * height;
        if (pixels > UINT32_MAX)
            return false;
        uint64_t sum = 0;
        uint32_t w = width, h = height;
        for (;;)
        {
            // Adds one RGBA32 level per pass. With mips, 8 by 2 runs through 4 by 1, 2 by 1 and 1
            // by 1, for 64 + 16 + 8 + 4 = 92 bytes; without mips it stops at 64.
            sum += uint64_t(w) * h * 4;
            if (sum > UINT32_MAX)
                return false;
            if (!mips || (w == 1 && h == 1))
                break;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        bytes = uint32_t(sum);
        return true;
    }

    // Decodes into the texture's own first level, or, when compressing, into scratch, leaving the
    // DXT5 step to LoadWithoutUpload. The decoder supplies the size first, because the destination
    // must exist before Decode can write to it.
    template<class Decoder>
    bool LoadIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, TextureFormat requested,
        dynamic_array<uint8_t>& scratch)
    {
        Decoder decoder;
        decoder.OpenMemory(data, size);
        const uint32_t width = decoder.GetWidth();
        const uint32_t height = decoder.GetHeight();
        const TextureFormat target = compress ? TextureFormat::kDXT5 : requested;
        // Keeps mip levels if the texture has them or was created to have them; the same choice
        // sizes the scratch buffer.
        const bool mips = (texture.GetCreationFlags() & kTexture2DMipMaps) != 0 || texture.HasMipMap();
        const uint32_t flags = kTexture2DUninitializedMemory | (mips ? uint32_t(kTexture2DMipMaps) : 0u);
        // Storage that already has the right size and format is reused, and InitTexture is
        // skipped.
        const bool unchanged = texture.GetSharedTextureData() != nullptr && uint32_t(texture.GetWidth()) == width
            && uint32_t(texture.GetHeight()) == height && texture.GetTextureFormat() == target;
        // The range tests come first so that the casts to int32_t in the InitTexture call cannot
        // change the size.
        if (!unchanged && (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)
            || !texture.InitTexture(int32_t(width), int32_t(height), target, flags, 1, -1, nullptr, 2)))
            return false;
        ImageBuffer view;
        if (compress)
        {
            uint32_t bytes = 0;
            if (!ScratchByteSize(width, height, mips, bytes))
                return false;
            // Room for the whole mip chain, though Decode fills just the first level;
            // CreateMipMaps later writes the rest into the same buffer.
            scratch.resize_uninitialized(bytes);
            view.InitWithData(int32_t(width), int32_t(height), int32_t(width * 4), TextureFormat::kRGBA32, scratch.data());
        }
        else if (!texture.GetWritableImage(view, 0, 0))
            return false;
        if (view.m_Data == nullptr)
            return false;
        decoder.Decode(view.m_Data, view.m_RowBytes, true, view.m_Format);
        if (!decoder.HasError())
            return true;
        // Decode may have left partial pixels behind, so the caller gets an empty scratch along
        // with the failure.
        scratch.clear_dealloc();
        return false;
    }

    // Steps up to the upload, shared by the two loads.
    bool LoadWithoutUpload(Texture2D& texture, const uint8_t* data, uint32_t size, int compression, bool makeNonReadable)
    {
        // Without DXT5 support on the device, a request to compress becomes an uncompressed load.
        if (!GetGraphicsCaps().supportsTextureFormat[int32_t(TextureFormat::kDXT5)])
            compression = kImageLoadUncompressed;
        // Must come before the pixel writes below, which go straight into the texture's data.
        texture.EnsureUniquePixelData();
        const bool compress = compression != kImageLoadUncompressed;
        dynamic_array<uint8_t> scratch(kMemTempAlloc);
        bool loaded = false;
        if (data != nullptr && size != 0)
        {
            // The first byte picks the decoder: JPEG streams start with 0xFF and the PNG signature
            // with 0x89. Other data, or none, falls through to the placeholder.
            if (data[0] == 0xFF)
                loaded = LoadJPGIntoTexture(texture, data, size, compress, TextureFormat::kRGB24, scratch);
            if (!loaded && data[0] == 0x89)
                loaded = LoadPNGIntoTexture(texture, data, size, compress, TextureFormat::kARGB32, scratch);
        }
        // Undecodable input is not a failure for the caller: the texture becomes the small RGB24
        // placeholder without mips, and the function still returns true unless InitTexture fails.
        if (!loaded)
        {
            if (!texture.InitTexture(kMissingImageSize, kMissingImageSize, TextureFormat::kRGB24, 0, 1, -1, nullptr, 2))
                return false;
            ImageBuffer view;
            // Copied row by row, since the view's row stride may differ from the tightly packed
            // table.
            if (texture.GetWritableImage(view, 0, 0) && view.m_Data != nullptr)
                for (int32_t y = 0; y < kMissingImageSize; ++y)
                    std::memcpy(view.GetRowPtr(y), kMissingImagePlaceholder + y * kMissingImageSize * 3, kMissingImageSize * 3);
        }
        const TextureFormat format = texture.GetTextureFormat();
        // Pixels in scratch mark a compressed load; the placeholder and uncompressed loads skip
        // this block.
        if (loaded && IsDXTFormat(format) && !scratch.empty() && texture.GetSharedTextureData() != nullptr)
        {
            const int32_t width = texture.GetWidth();
            const int32_t height = texture.GetHeight();
            const bool alpha = format == TextureFormat::kDXT5;
            const bool highQuality = compression == kImageLoadCompressHighQuality;
            uint8_t* pixels = const_cast<uint8_t*>(texture.GetSharedTextureData()->GetData());
            CompressImageDXT(width, height, scratch.data(), pixels, alpha, highQuality);
            if (texture.HasMipMap())
            {
                CreateMipMaps(scratch.data(), width, height, 1, TextureFormat::kRGBA32);
                for (int32_t level = 1; level < texture.GetMipmapCount(); ++level)
                {
                    // The clamp keeps narrow images valid: 256 by 64 at level 7 gives 2 by 1, as
                    // 64 >> 7 is 0.
                    const int32_t w = std::max(1, width >> level);
                    const int32_t h = std::max(1, height >> level);
                    // Source and destination offsets are computed per format, because the chains
                    // differ in size: for 8 by 8, level 1 starts at byte 256 in RGBA32 but at byte
                    // 64 in DXT5.
                    CompressImageDXT(w, h, scratch.data() + ComputeMipChainByteSize(width, height, TextureFormat::kRGBA32, level),
                        pixels + ComputeMipChainByteSize(width, height, format, level), alpha, highQuality);
                }
            }
        }
        scratch.clear_dealloc();
        if (makeNonReadable)
            texture.MakeNoLongerReadable();
        return true;
    }
}

// Rows from the top of the picture in the table; stored bottom row first.
const uint8_t kMissingImagePlaceholder[kMissingImageSize * kMissingImageSize * 3] = {
#define P(a, b, c, d, e, f, g, h) a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2], d[0], d[1], d[2], \
    e[0], e[1], e[2], f[0], f[1], f[2], g[0], g[1], g[2], h[0], h[1], h[2]
    P(W, W, W, R, R, W, W, W), // 8
    P(W, W, W, R, R, W, W, W), // 7
    P(W, W, W, W, W, W, W, W), // 6
    P(W, W, W, R, R, W, W, W), // 5
    P(W, W, W, W, R, R, W, W), // 4
    P(W, R, R, W, W, R, R, W), // 3
    P(W, R, R, W, W, R, R, W), // 2
    P(W, W, R, R, R, R, W, W), // 1
#undef P
};

// A texture already in a DXT format stays compressed on reload, though as DXT5 whichever of the
// three it had; others load uncompressed.
int GetImageLoadCompression(const Texture2D& texture)
{
    return IsDXTFormat(texture.GetTextureFormat()) ? kImageLoadCompressHighQuality : kImageLoadUncompressed;
}

bool LoadJPGIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, TextureFormat requested,
    dynamic_array<uint8_t>& scratch)
{
    return LoadIntoTexture<JPEGImageDecoder>(texture, data, size, compress, requested, scratch);
}

bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, TextureFormat requested,
    dynamic_array<uint8_t>& scratch)
{
    return LoadIntoTexture<PNGImageDecoder>(texture, data, size, compress, requested, scratch);
}

// A true result can also mean that the placeholder was loaded, so it does not prove that the data
// was a valid image.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, int compression, bool makeNonReadable)
{
    if (!LoadWithoutUpload(texture, data, size, compression, makeNonReadable))
        return false;
    // DXT levels were already compressed one by one during the load. Other formats, the
    // placeholder included, have just their first level filled and need the rest built from it.
    if (IsDXTFormat(texture.GetTextureFormat()))
        texture.Upload();
    else
        texture.RebuildMipMapsAndUpload();
    return true;
}

// Returns a new texture, or null if it could not be created or initialised. Unlike
// LoadImageIntoTexture, this stops before the upload step.
Texture2D* LoadImageIntoNewTexture(const uint8_t* data, uint32_t size, bool makeNonReadable)
{
    Texture2D* texture = static_cast<Texture2D*>(
        ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetStoredColorSpace(1);
    if (!LoadWithoutUpload(*texture, data, size, GetImageLoadCompression(*texture), makeNonReadable))
    {
        // The texture has not been handed to anyone yet, so it must be destroyed here or it would
        // leak.
        DeleteObject(texture);
        return nullptr;
    }
    return texture;
}
