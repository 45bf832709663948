// Texture2D upload: the scripting Apply, mip rebuilding, the conversion for devices that cannot
// hold the texture at its own size (a rescaled main image and a padded second image), image
// extraction, and the texture's part of a streamed upload.
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/MipMaps.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <algorithm>

namespace
{
    // Clearing the lowest set bit leaves zero only for a single bit: 64 & 63 is 0, while 96 & 95
    // is 64. Zero itself also passes, so callers must deal with empty sizes before.
    bool IsPow2(int32_t v) { return (v & (v - 1)) == 0; }

    bool HalfTexturesSupported() { return GetGraphicsCaps().supportsTextureFormat[int32_t(TextureFormat::kRGBAHalf)]; }

    // OpenGL without texture storage or a maximum-level control samples only complete chains.
    bool DeviceForcesCompleteMipChain(const GfxDevice& device)
    {
        const GfxDeviceRenderer renderer = device.GetRenderer();
        if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
            return false;
        const GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
        // Either capability is enough to sample an incomplete chain, so the device forces a
        // complete one only when both are missing.
        return !gl.hasMipMaxLevel && !gl.hasTextureStorage;
    }
}

void Texture2D::PostRead()
{
    QueueStreamedUpload(1, 0);
}

void Texture2D::OnLoaded()
{
    // With this bit set the method neither finishes a streamed upload nor starts a direct one.
    if ((GetAwakeModeInProgress() & 0x20) != 0)
        return;
    // The order matters: for a texture with a stream path, FinishStreamedUpload calls
    // ReleasePixelData even when it returns false, so m_TexData may only be tested after it. The
    // direct upload is the fallback for textures that still hold pixels.
    if (!FinishStreamedUpload() && m_TexData != nullptr)
        UploadTexture(false);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Must come before the upload. UploadTexture looks at m_IsReadable at its end and drops the
    // pixels when it is false; the mip rebuild below still finds them, since they are released
    // only after the device has them.
    if (makeNoLongerReadable)
        MakeNoLongerReadable();
    // Compressed textures take the plain path even when a mip update was asked for, because
    // RebuildMipMaps would log an error for them.
    if (IsCompressedTextureFormat(GetTextureFormat()))
        Upload();
    else if (updateMipmaps)
        RebuildMipMapsAndUpload();
    else
        Upload();
}

void Texture2D::RebuildMipMapsAndUpload()
{
    // RebuildMipMaps can return without changing anything, for example for a compressed texture.
    // The upload below happens regardless and then sends the levels as they are.
    RebuildMipMaps();
    UploadTexture(false);
}

void Texture2D::RebuildMipMaps()
{
    if (((m_CreationFlags & kTexture2DMipMaps) == 0 && !HasMipMap()) || m_TexData == nullptr)
        return;
    if (IsCompressedTextureFormat(m_TexData->m_Format))
    {
        ReportLogEntry("Rebuilding mipmaps of compressed textures is not supported", 0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    // The block is reference-counted and may be shared, so writing levels into it could change
    // another owner's pixels. The reference below is taken only afterwards, because this call may
    // replace m_TexData.
    EnsureUniquePixelData();
    SharedTextureData& block = *m_TexData;
    // The loop below walks ImageCount images spaced ImageSize apart, so their sum has to lie
    // within the data. The 64-bit product keeps large values from wrapping round and passing the
    // test.
    if (block.m_ImageSize < 0 || int64_t(block.m_ImageSize) * block.m_ImageCount > int64_t(block.GetDataSize()))
        return;
    // The level count is the block's own, not that of a complete chain. An 8 x 8 RGBA32 block with
    // two levels holds 256 + 64 bytes; building all four levels would write past them.
    for (int32_t i = 0; i < block.m_ImageCount; ++i)
        CreateMipMaps(block.GetData() + int64_t(i) * block.m_ImageSize, block.m_Width, block.m_Height, 1, block.m_Format,
            std::max(block.m_MipCount, 1));
}

// Allocates a block of the size the device can hold and leaves its pixels to the caller, who owns
// the one reference. On a device limited to powers of two, 100 x 60 with mips becomes 128 x 64
// with eight levels, one more than the texture has. Returns null when allocation fails.
SharedTextureData* Texture2D::CreateDeviceSizedData(TextureFormat format) const
{
    const bool mips = HasMipMap();
    const int32_t w = GetDeviceTextureDimension(m_Width, mips, format);
    const int32_t h = GetDeviceTextureDimension(m_Height, mips, format);
    const int32_t mipCount = mips ? ComputeMipLevelCount(w, h, 1) : 1;
    const int32_t imageSize = mips ? ComputeFullMipChainByteSize(w, h, format) : ComputeImageByteSize(w, h, format);
    SharedTextureData* block = NewSharedTextureData(kMemTexture);
    if (block == nullptr)
        return nullptr;
    if (!block->Allocate(kMemTexture, w, h, format, imageSize, m_TexData != nullptr ? m_TexData->m_ImageCount : 0, mipCount, true, true))
    {
        ReleaseSharedTextureData(block);
        return nullptr;
    }
    return block;
}

// Leaves either both outputs null or both set, each carrying one reference that the caller must
// release. Both may point to the texture's own block. Otherwise main is the texture rescaled to
// the device size and padded is the texture at its own scale with its edges extended.
void Texture2D::PrepareUploadData(SharedTextureData*& main, SharedTextureData*& padded)
{
    main = padded = nullptr;
    if (m_TexData == nullptr)
        return;
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    const TextureFormat f = GetTextureFormat();
    const int32_t b = GetTextureFormatBlockSize(f);
    // Sizes off the block grid need conversion even on a device that takes any size: 30 x 30 in
    // DXT1 leaves 30 % 4 = 2 texels over.
    if (m_Width % b == 0 && m_Height % b == 0 && (m_PowerOfTwo || DeviceSupportsTextureSize()))
    {
        // One reference for each output, so the caller can release the two without checking
        // whether they are the same block.
        RetainSharedTextureData(m_TexData);
        RetainSharedTextureData(m_TexData);
        main = padded = m_TexData;
        SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
        return;
    }
    const bool lightmap6 = m_LightmapFormat == 6;
    const bool compressed = IsCompressedTextureFormat(f);
    // Rescaling produces new texels and so needs plain pixels; a compressed texture gets an RGBA32
    // main image. The padded image keeps the original format because its blocks are copied
    // unchanged.
    if (!lightmap6)
        main = CreateDeviceSizedData(compressed ? TextureFormat::kRGBA32 : f);
    padded = CreateDeviceSizedData(f);
    if ((!lightmap6 && main == nullptr) || padded == nullptr)
    {
        ReleaseSharedTextureData(main);
        ReleaseSharedTextureData(padded);
        main = padded = nullptr;
        return;
    }
    const SharedTextureData& own = *m_TexData;
    const bool halfSupported = HalfTexturesSupported();
    if (own.m_Width != 0 && own.m_Height != 0)
    {
        // The device-sized blocks hold a full chain; a texture with fewer levels fills fewer.
        const int32_t levels = std::min(m_MipCount, padded->m_MipCount);
        for (int32_t i = 0; i < own.m_ImageCount; ++i)
        {
            for (int32_t m = 0; m < levels; ++m)
            {
                // main is null for lightmap6, so that test has to come first. Its level count is
                // checked on its own because its format, and with it its device size, can differ
                // from that of padded.
                if (!lightmap6 && m < main->m_MipCount)
                {
                    ImageBuffer view = main->GetImageView(i, m);
                    own.BlitToImage(view, 2, true, i, halfSupported);
                }
                if (compressed)
                {
                    // The level's address is the start of image i plus the bytes of the m levels
                    // before it. In a 32 x 32 DXT1 image, level 1 starts at byte 512.
                    uint8_t* level = padded->GetData() + int64_t(i) * padded->m_ImageSize +
                        ComputeMipChainByteSize64(padded->m_Width, padded->m_Height, f, m);
                    CopyCompressedImage(level, std::max(1, padded->m_Width >> m), std::max(1, padded->m_Height >> m), i);
                }
                else
                {
                    ImageBuffer view = padded->GetImageView(i, m);
                    own.BlitToImage(view, 0, true, i, halfSupported);
                }
            }
        }
    }
    if (lightmap6)
    {
        // The padded block is what the device samples; the texture's own block goes along.
        main = padded;
        RetainSharedTextureData(m_TexData);
        padded = m_TexData;
    }
}

// Prepares the two blocks, sends main under m_TextureID and, where the device size differs, padded
// under m_SecondTextureID, then gives both references back. The bool parameter is ignored. Early
// returns leave m_Uploaded untouched.
void Texture2D::UploadTexture(bool)
{
    const int32_t id = GetInstanceID();
    if (m_TexData == nullptr)
    {
        if ((m_CreationFlags & kTexture2DExternalNative) != 0)
            ReportLogEntry("You are trying to upload data for texture created with external texture pointer", 0, "", 0, kLogModeWarning, id);
        else
            ReportLogEntry("No texture data available to upload", 0, "", 0, kLogModeError, id);
        return;
    }
    if (m_TexData->m_Width == 0 || m_TexData->m_Height == 0)
        return;
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    SharedTextureData* main = nullptr;
    SharedTextureData* padded = nullptr;
    PrepareUploadData(main, padded);
    if (main == nullptr || padded == nullptr)
        return;

    const bool lightmap6 = m_LightmapFormat == 6;
    int32_t mipCount = m_MipCount;
    if (lightmap6)
    {
        // In this mode main is the padded block, so coordinates refer to the enlarged image. For
        // 100 x 60 padded to 128 x 64 the texel size becomes 1/128 by 1/64 and replaces any value
        // set earlier.
        m_DeviceWidth = main->m_Width;
        m_DeviceHeight = main->m_Height;
        SetTexelSize(1.0f / float(m_DeviceWidth), 1.0f / float(m_DeviceHeight));
    }
    if (DeviceForcesCompleteMipChain(*device))
        mipCount = HasMipMap() ? ComputeMipLevelCount(m_DeviceWidth, m_DeviceHeight, 1) : 1;
    // A complete chain asked for where the block holds fewer levels would read past its bytes.
    mipCount = std::max(1, std::min(mipCount, main->m_MipCount));

    // Still read after main is released below, although main may be this very block. The texture's
    // own reference keeps it alive until ReleasePixelData at the end of the method.
    const SharedTextureData& own = *m_TexData;
    const int32_t colorSpace = GetActiveColorSpaceValue();
    TextureUploadRecord record;
    record.textureID = m_TextureID;
    record.data = main->GetData();
    record.dataSize = int64_t(main->m_ImageSize);
    record.width = main->m_Width;
    record.height = main->m_Height;
    record.mipCount = mipCount;
    record.format = ToInt(main->m_Format);
    record.forcedFallbackFormat = m_ForcedFallbackFormat;
    record.uploadFlags = m_IsReadable ? 3u : 1u;
    record.extra = m_LightmapFormat;
    record.colorSpaceColumn = colorSpace;
    record.masterTextureLimit = GetMasterTextureLimit();
    record.device = device;
    // Only in the lightmap6 case can main be a padded image, so only there is the texture's own
    // size compared with it: 100 x 60 inside 128 x 64 gives true.
    record.alreadyReduced = lightmap6 && (own.m_Width < main->m_Width || own.m_Height < main->m_Height);
    record.downscaleFallback = m_DownscaleFallback;
    UploadTexture2DWithLimits(record);
    RegisterTextureID(m_TextureID, this);
    const TextureDimension dimension = TextureDimension(GetDimension());
    const TextureComparisonMode comparison = TextureComparisonMode(GetSamplerKind());
    m_TextureSettings.Apply(m_TextureID, dimension, main->m_MipCount > 1, colorSpace, comparison,
        !IsPow2(main->m_Width) || !IsPow2(main->m_Height));
    m_Uploaded = true;
    device->ReleaseSharedTextureData(main);

    // No second image is needed here: padded is then either another reference to the same block
    // or, for lightmap6, the reference taken on the texture's own block.
    if ((own.m_Width == m_DeviceWidth && own.m_Height == m_DeviceHeight) || lightmap6)
        ReleaseSharedTextureData(padded);
    else
    {
        m_PaddedImageUploaded = true;
        // The copy still points at main's data, whose reference has just been given back. Pointer,
        // size, dimensions, format and level count must all be replaced before use; the color
        // space, limits and device carry over.
        TextureUploadRecord second = record;
        second.textureID = m_SecondTextureID;
        second.data = padded->GetData();
        second.dataSize = int64_t(padded->m_ImageSize);
        second.width = padded->m_Width;
        second.height = padded->m_Height;
        second.mipCount = std::max(1, std::min(mipCount, padded->m_MipCount));
        second.format = ToInt(padded->m_Format);
        second.uploadFlags = 1;
        second.alreadyReduced = own.m_Width < padded->m_Width || own.m_Height < padded->m_Height;
        UploadTexture2DWithLimits(second);
        RegisterTextureID(m_SecondTextureID, this);
        m_TextureSettings.Apply(m_SecondTextureID, dimension, padded->m_MipCount > 1, colorSpace, comparison,
            !IsPow2(padded->m_Width) || !IsPow2(padded->m_Height));
        device->ReleaseSharedTextureData(padded);
    }
    device->SetTextureName(m_TextureID, GetName());
    // Has to stay last, since own refers to the block that may be released here.
    if (!m_IsReadable)
        ReleasePixelData();
}

bool Texture2D::ExtractImage(ImageBuffer& destination, int32_t blitMode, bool chooseMip, int32_t imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ReportLogEntry("Texture is not accessible.", 0, "", 0, kLogModeError, GetInstanceID());
        return false;
    }
    return m_TexData->BlitToImage(destination, blitMode, chooseMip, imageIndex, HalfTexturesSupported());
}

void Texture2D::ExtractImageForUpload(SharedTextureData& destination, int32_t imageIndex, int32_t mipLevel, bool copyCompressed, bool scaled) const
{
    if (m_TexData == nullptr || m_TexData->m_Width == 0 || m_TexData->m_Height == 0)
        return;
    if (imageIndex < 0 || imageIndex >= destination.m_ImageCount || mipLevel < 0 || mipLevel >= destination.m_MipCount)
        return;
    // Copying the blocks keeps the compressed data as it is. Without copyCompressed, the same
    // destination goes through the general conversion below.
    if (IsCompressedTextureFormat(destination.m_Format) && copyCompressed)
    {
        uint8_t* level = destination.GetData() + int64_t(imageIndex) * destination.m_ImageSize +
            ComputeMipChainByteSize64(destination.m_Width, destination.m_Height, destination.m_Format, mipLevel);
        CopyCompressedImage(level, std::max(1, destination.m_Width >> mipLevel), std::max(1, destination.m_Height >> mipLevel), imageIndex);
        return;
    }
    ImageBuffer view = destination.GetImageView(imageIndex, mipLevel);
    // The same modes as in PrepareUploadData: 2 rescales to the whole destination, 0 keeps the
    // scale and pads.
    m_TexData->BlitToImage(view, scaled ? 2 : 0, true, imageIndex, HalfTexturesSupported());
}

void Texture2D::FillUploadCommand(AsyncUploadRequest& request, int32_t skip)
{
    int32_t mips = GetMipmapCount();
    int32_t w = m_Width, h = m_Height;
    uint32_t offset = m_StreamData.offset;
    const TextureFormat f = TextureFormat(m_TextureFormat);
    // Returns before the request or the texture has been changed, so m_Uploaded does not become
    // true for an unknown format.
    if (!IsValidTextureFormat(f))
        return;
    const bool hasMips = HasMipMap();
    int32_t stepped = 0;
    // Moves past one whole level of the stored chain. Starting at 64 x 64 RGBA32, three steps add
    // 16384, 4096 and 1024 bytes and leave 8 x 8. The sides are halved only after the size has
    // been added.
    auto stepOver = [&]() {
        offset += uint32_t(ComputeImageByteSize(w, h, f));
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        ++stepped;
    };
    if (skip > 0 && GetDimension() != 4)
    {
        // Lowers the skip until both sides keep at least 8 texels. For 64 x 64 a skip of 5 gives
        // 2, 4 gives 4 and 3 gives 8, so 3 remains.
        while (skip > 0 && ((w >> skip) < 8 || (h >> skip) < 8))
            --skip;
        // At least one level is always left to load, both here and in the loop that goes on
        // dropping levels above the device's maximum size.
        const int32_t count = std::min(skip, mips - 1);
        for (int32_t i = 0; i < count; ++i)
            stepOver();
        const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
        while (stepped < mips - 1 && (w > maxSize || h > maxSize))
            stepOver();
    }
    mips -= stepped;

    request.format = m_TextureFormat;
    request.paddedImage.format = m_TextureFormat;
    request.path = m_StreamData.path;
    request.width = w;
    request.height = h;
    request.fileOffset = offset;
    // The length of crunched data depends on its content and cannot be computed from the
    // dimensions, so the stored size is used.
    if (IsCrunchedTextureFormat(f))
        request.dataSize = m_StreamData.size;
    else
        request.dataSize = uint32_t(hasMips ? ComputeFullMipChainByteSize(w, h, f) : ComputeImageByteSize(w, h, f));
    request.imageCount = m_ImageCount;
    if (hasMips)
        request.flags |= kUploadHasMipMaps;

    const int32_t block = GetTextureFormatBlockSize(f);
    // The same decision as in PrepareUploadData, but made on the size left after skipping levels.
    const bool needsConversion = w % block != 0 || h % block != 0 || (!m_PowerOfTwo && !DeviceSupportsTextureSize());
    if (!needsConversion)
        SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
    else
    {
        const TextureFormat d = IsCompressedTextureFormat(f) ? TextureFormat::kRGBA32 : f;
        auto describe = [&](UploadImageDesc& image, TextureFormat format) {
            image.data = nullptr;
            image.width = GetDeviceTextureDimension(w, hasMips, format);
            image.height = GetDeviceTextureDimension(h, hasMips, format);
            image.imageSize = uint32_t(hasMips ? ComputeFullMipChainByteSize(image.width, image.height, format)
                                               : ComputeImageByteSize(image.width, image.height, format));
            image.imageCount = m_ImageCount;
            image.format = ToInt(format);
            // The level count comes from the file and not from the device size. A 100 x 60 texture
            // delivers seven levels although imageSize has room for the eight of 128 x 64.
            image.mipCount = mips;
        };
        request.flags |= kUploadProcessImages;
        describe(request.convertedImage, d);
        describe(request.paddedImage, f);
        if (m_LightmapFormat == 6)
        {
            m_DeviceWidth = request.convertedImage.width;
            m_DeviceHeight = request.convertedImage.height;
        }
    }
    // The low byte of packed holds the level count; the other bits belong to other values and are
    // kept.
    request.packed = (request.packed & ~0xFFu) | uint32_t(mips & 0xFF);
    request.convertedImage.mipCount = mips;
    request.paddedImage.mipCount = mips;

    const bool padded = (w != GetDeviceTextureDimension(w, hasMips, f) || h != GetDeviceTextureDimension(h, hasMips, f)) && m_LightmapFormat != 6;
    if (padded)
    {
        // Must be set before GetTextureID is called below, since that method returns the second
        // texture's ID only once the padded image is marked as present.
        m_PaddedImageUploaded = true;
        request.flags |= kUploadSecondTexture;
        request.secondTextureID = GetTextureID();
    }
    if (m_LightmapFormat == 6)
        SetTexelSize(1.0f / float(std::max(m_DeviceWidth, 1)), 1.0f / float(std::max(m_DeviceHeight, 1)));
    m_Uploaded = true;
}

bool Texture2D::FinishStreamedUpload()
{
    if (m_StreamData.path.empty())
        return false;
    // When the sizes differ, GetTextureID can be the second texture's ID, which then needs its own
    // entry to lead back to this object.
    if ((m_Width != m_DeviceWidth || m_Height != m_DeviceHeight) && m_LightmapFormat != 6)
        RegisterTextureID(GetTextureID(), this);
    const bool done = Texture::FinishStreamedUpload();
    // The pixels are dropped whether or not the base class succeeded, so the result is saved first
    // and returned unchanged.
    ReleasePixelData();
    return done;
}
