// Texture2D: creation and re-initialisation with their checks, the copy-on-write pixel block, the
// device sizes under each non-power-of-two level, external textures and the two device ids.
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Called by the object system to create an instance. The class record holds this function
    // together with the object size, so creation by type needs no knowledge of Texture2D.
    Object* ProduceTexture2D(MemLabel label, ObjectCreationMode mode) { return KAVRI_NEW(Texture2D, label)(label, mode); }

    // The constant exists only for its initialiser: the call runs during static initialisation and
    // ties the producer to the type record.
    const bool s_Texture2DFunctions = SetEngineClassFunctions(kTypeRecordTexture2D, ProduceTexture2D, sizeof(Texture2D));

    // Clearing the lowest set bit leaves 0 for a power of two: 64 & 63 is 0, 96 & 95 is 64. Zero
    // also counts as one.
    bool IsPow2(int32_t v) { return (v & (v - 1)) == 0; }

    // Smears the highest bit of v - 1 into every lower bit, then adds 1. For 5: 4 (100b) becomes 7
    // (111b), giving 8. Subtracting first keeps an exact power unchanged, so 8 stays 8. Zero wraps
    // around and comes back as 0.
    int32_t NextPowerOfTwo(int32_t v)
    {
        uint32_t x = uint32_t(v) - 1;
        x |= x >> 1;
        x |= x >> 2;
        x |= x >> 4;
        x |= x >> 8;
        x |= x >> 16;
        return int32_t(x + 1);
    }

    // The exponent of the next power of two.
    int32_t CeilLog2(int32_t v)
    {
        // For 300 the power is 512 and the loop counts 9 halvings. Sizes 0 and 1 skip the loop and
        // give 0.
        int32_t p = NextPowerOfTwo(v);
        int32_t n = 0;
        while (p > 1)
        {
            p >>= 1;
            ++n;
        }
        return n;
    }

    void ReportError(const char* message, int32_t instanceID) { ReportLogEntry(message, 0, "", 0, kLogModeError, instanceID); }
}

// Both ends of the range belong to it; the test relies on these format numbers staying contiguous.
bool IsASTCTextureFormat(TextureFormat format)
{
    return ToInt(format) >= 48 && ToInt(format) <= 59;
}

// Support comes in levels: 0 takes no such size, 1 takes them only without mipmaps, 2 takes them
// with mipmaps too.
bool DeviceSupportsNPOT(bool hasMipMap)
{
    const int32_t level = GetGraphicsCaps().npotSupport;
    return hasMipMap ? level == 2 : level > 0;
}

// The size a dimension takes on the device: first rounded up to whole blocks, then to a power of
// two where the device needs it. With a block of 4, 130 becomes 132, and 256 if powers of two are
// required.
int32_t GetDeviceTextureDimension(int32_t size, bool hasMipMap, TextureFormat format)
{
    const int32_t block = GetTextureFormatBlockSize(format);
    int32_t d = (size + block - 1) / block * block;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // At the restricted level a texture without mipmaps would pass the test below, so compressed
    // formats are rounded here first when the device excludes them. Rounding twice does no harm,
    // as a power of two stays as it is.
    if (IsCompressedTextureFormat(format) && caps.npotSupport < 2 && caps.npotRestrictedExcludesCompressed)
        d = NextPowerOfTwo(d);
    return DeviceSupportsNPOT(hasMipMap) ? d : NextPowerOfTwo(d);
}

// How many mips to skip, comparing sizes by their rounded-up exponents; the larger need of the two
// axes wins. From 1024x512 to 256x256 the axes need 10 - 8 = 2 and 9 - 8 = 1, so 2. A target
// larger than the source gives 0, never a negative count.
int32_t ComputeMipSkipToFit(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight)
{
    return std::max({0, CeilLog2(width) - CeilLog2(targetWidth), CeilLog2(height) - CeilLog2(targetHeight)});
}

const TypeRecord* Texture2D::GetTypeRecord()
{
    return &kTypeRecordTexture2D;
}

Texture2D::Texture2D(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The second id is reserved up front for the padded image, which is kept beside the one under
    // m_TextureID. Without a backend device nothing is reserved.
    if (GfxDevice* device = GetBackendGfxDevice())
        m_SecondTextureID = device->AllocateTextureID();
}

Texture2D::~Texture2D()
{
    ReleasePixelData();
    ReleaseDeviceTextures();
}

void Texture2D::CleanupBeforeDestroy()
{
    // The device textures go first because deleting them still needs the ids; only then is the
    // second id unregistered and returned to the device. The base class cleans up last.
    ReleaseDeviceTextures();
    UnregisterTextureID(m_SecondTextureID);
    if (m_SecondTextureID != 0)
    {
        if (GfxDevice* device = GetBackendGfxDevice())
            device->FreeTextureID(m_SecondTextureID);
        m_SecondTextureID = 0;
    }
    Texture::CleanupBeforeDestroy();
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

void Texture2D::GetTexelSize(float& x, float& y) const
{
    // With a padded image uploaded, the texel size follows the image's own width and height
    // instead of the device size stored by SetTexelSize. The size checks keep the divisions away
    // from zero.
    if (m_PaddedImageUploaded && m_Width > 0 && m_Height > 0)
    {
        x = 1.0f / float(m_Width);
        y = 1.0f / float(m_Height);
        return;
    }
    Texture::GetTexelSize(x, y);
}

// Answers for this texture's format and mipmaps: the restricted level can exclude compressed
// formats even when they have no mipmaps.
bool Texture2D::DeviceSupportsTextureSize() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.npotRestrictedExcludesCompressed && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return DeviceSupportsNPOT(HasMipMap());
}

bool Texture2D::CanReloadData() const
{
    if (m_Unreloadable || (m_CreationFlags & kTexture2DExternalNative) != 0)
        return false;
    // CPU pixels or a readable texture can be uploaded again directly. Otherwise the pixels must
    // come from the file, which only a persistent object has.
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return IsPersistent();
}

int32_t Texture2D::GetMipmapCount() const
{
    // Counted from the image's own size, whereas m_MipCount is checked against the device size.
    return HasMipMap() ? ComputeMipLevelCount(m_Width, m_Height, 1) : 1;
}

TextureFormat Texture2D::GetTextureFormat() const
{
    // The pixel block's format wins over the stored number, since it describes the bytes actually
    // held. Without a block, -1 stands for no format chosen and reads as ARGB32.
    if (m_TexData != nullptr)
        return m_TexData->m_Format;
    return m_TextureFormat == -1 ? TextureFormat::kARGB32 : TextureFormat(m_TextureFormat);
}

// Validates everything, then hands over to InitTextureInternal. A refused call returns false
// before anything is changed, so the texture keeps its previous size, pixels and device data.
bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount,
    int32_t mipCount, void* nativeTexture, int32_t dimension)
{
    const int32_t id = GetInstanceID();
    if (width > kMaxTexture2DSize || height > kMaxTexture2DSize)
    {
        ReportError("Texture has out of range width / height", id);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportError("TextureFormat is invalid!", id);
        return false;
    }
    const int32_t number = ToInt(format);
    // Only formats 15 to 22 are looked up in the device's support table here; the others pass
    // without this test.
    if (number >= 15 && number <= 22 && !GetGraphicsCaps().supportsTextureFormat[number])
    {
        ReportError(Format("TextureFormat %d is not supported on this platform", number).c_str(), id);
        return false;
    }
    // Sizes the device cannot describe are refused before any arithmetic on them.
    if (width < 0 || height < 0 || imageCount < 0)
        return false;
    const bool mips = (flags & kTexture2DMipMaps) != 0;
    // A count of -1 asks for the full chain, measured on the device size because that may be
    // rounded up from the requested one.
    if (mipCount == -1)
        mipCount = mips ? ComputeMipLevelCount(GetDeviceTextureDimension(width, true, format), GetDeviceTextureDimension(height, true, format), 1) : 1;
    int64_t imageSize = 0;
    // A crunched image's size can't be computed from its dimensions, so it stays 0 here;
    // LoadRawTextureData sets it once the bytes are known.
    if (!IsCrunchedTextureFormat(format))
        imageSize = mips ? ComputeMipChainByteSize64(width, height, format, mipCount) : ComputeImageByteSize64(width, height, format);
    // Multiplied in 64 bits so that the limit is tested on the true total: two images of 1.5 GiB
    // each fit the per-image limit but are refused together.
    const int64_t total = imageSize * imageCount;
    if (imageSize > INT32_MAX || total > INT32_MAX)
        return false;
    if (!IsCompressedTextureFormat(format) && uint64_t(total) + uint64_t(GetTextureFormatBytesPerPixel(format)) > UINT32_MAX)
        return false;
    if (nativeTexture != nullptr)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->RegisterNativeTexture(m_TextureID, nativeTexture, dimension);
        flags |= kTexture2DExternalNative;
    }
    InitTextureInternal(width, height, format, int32_t(imageSize), flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int32_t width, int32_t height, TextureFormat format, int32_t imageSize, uint32_t flags,
    int32_t imageCount, int32_t mipCount)
{
    // The old state is released before any field is overwritten: ReleaseDeviceTextures reads the
    // previous m_CreationFlags to know whether a native texture was registered.
    ReleasePixelData();
    if ((flags & kTexture2DKeepDeviceTexture) == 0)
        ReleaseDeviceTextures();
    m_TextureDimension = 2;
    m_CreationFlags = flags;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = ToInt(format);
    m_CompleteImageSize = imageSize;
    m_ImageCount = imageCount;
    const bool mips = (flags & kTexture2DMipMaps) != 0;
    m_DeviceWidth = GetDeviceTextureDimension(width, mips, format);
    m_DeviceHeight = GetDeviceTextureDimension(height, mips, format);
    const int32_t possible = ComputeMipLevelCount(m_DeviceWidth, m_DeviceHeight, 1);
    // A count outside 1 to the longest chain the device size allows falls back to a single mip. It
    // must be set before CreatePixelBlock, which reads m_MipCount.
    SetMipCount(mipCount > 0 && mipCount <= possible ? mipCount : 1);
    // An external texture's pixels live in the native object, so it gets no CPU block.
    if ((flags & kTexture2DExternalNative) == 0)
        CreatePixelBlock(imageSize, imageCount, (flags & kTexture2DUninitializedMemory) == 0);
    // A zero device size would divide by zero, so it gets a texel size of 1.
    SetTexelSize(m_DeviceWidth > 0 ? 1.0f / float(m_DeviceWidth) : 1.0f, m_DeviceHeight > 0 ? 1.0f / float(m_DeviceHeight) : 1.0f);
    // Judged on the requested size, not the rounded device size; ApplySettings passes the inverse
    // on to the sampler settings.
    m_PowerOfTwo = IsPow2(m_Width) && IsPow2(m_Height);
}

// Takes the size, format and mip count from the members, so those must be set first. The caller
// must also have released the old block, as m_TexData is simply overwritten; if no block can be
// made it stays as it was.
void Texture2D::CreatePixelBlock(int32_t imageSize, int32_t imageCount, bool fill)
{
    const MemLabel label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
    SharedTextureData* block = NewSharedTextureData(label);
    if (block == nullptr)
        return;
    block->Allocate(label, m_Width, m_Height, TextureFormat(m_TextureFormat), imageSize, imageCount, m_MipCount, fill, true);
    m_TexData = block;
}

void Texture2D::ReleasePixelData()
{
    // Gives up only this texture's reference; other holders of a shared block keep theirs.
    ReleaseSharedTextureData(m_TexData);
    m_TexData = nullptr;
}

void Texture2D::ReleaseDeviceTextures()
{
    GfxDevice* device = GetGfxDevice();
    if ((m_CreationFlags & kTexture2DExternalNative) != 0 && m_TextureID != 0 && device != nullptr)
        device->UnregisterNativeTexture(m_TextureID);
    // Each flag is cleared even when there is no device, so a later call doesn't delete the same
    // texture twice.
    if (m_Uploaded)
    {
        if (device != nullptr)
            device->DeleteTexture(m_TextureID);
        m_Uploaded = false;
    }
    if (m_PaddedImageUploaded)
    {
        if (device != nullptr)
            device->DeleteTexture(GetTextureID());
        m_PaddedImageUploaded = false;
    }
}

// Re-initialises the texture rather than scaling it: the old pixels are dropped, and the creation
// flags are replaced by the mipmap choice alone.
bool Texture2D::Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap)
{
    if (!m_IsReadable)
    {
        ReportError("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ReportError("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, hasMipMap ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, nullptr, 2);
}

bool Texture2D::LoadRawTextureData(const uint8_t* bytes, int64_t size)
{
    if (m_TexData == nullptr)
        return true;
    if (IsCrunchedTextureFormat(m_TexData->m_Format))
    {
        // Only the data knows a crunched image's size: one image of exactly these bytes.
        if (size < 0 || size > INT32_MAX)
            return false;
        // Read before the release below, because the count is held in the block being dropped.
        const int32_t oldMips = m_TexData->m_MipCount;
        ReleasePixelData();
        ReleaseDeviceTextures();
        m_TextureDimension = 2;
        m_CreationFlags = 0;
        m_CompleteImageSize = int32_t(size);
        m_ImageCount = 1;
        // The block is gone by now, so the format comes from the member.
        const TextureFormat format = TextureFormat(m_TextureFormat);
        m_DeviceWidth = GetDeviceTextureDimension(m_Width, false, format);
        m_DeviceHeight = GetDeviceTextureDimension(m_Height, false, format);
        const int32_t possible = ComputeMipLevelCount(m_DeviceWidth, m_DeviceHeight, 1);
        SetMipCount(oldMips > 0 && oldMips <= possible ? oldMips : 1);
        CreatePixelBlock(int32_t(size), 1, true);
        SetTexelSize(m_DeviceWidth > 0 ? 1.0f / float(m_DeviceWidth) : 1.0f, m_DeviceHeight > 0 ? 1.0f / float(m_DeviceHeight) : 1.0f);
        m_PowerOfTwo = IsPow2(m_Width) && IsPow2(m_Height);
        if (m_TexData == nullptr)
            return false;
    }
    // Too few bytes are refused, surplus ones ignored: for an image size of 1024, 1000 bytes fail
    // and 2000 copy the first 1024. Only the first image is filled.
    if (size < m_TexData->m_ImageSize || bytes == nullptr)
        return false;
    EnsureUniquePixelData();
    if (m_TexData->GetDataSize() < size_t(m_TexData->m_ImageSize))
        return false;
    std::memcpy(m_TexData->GetData(), bytes, size_t(m_TexData->m_ImageSize));
    return true;
}

// The copy-on-write step: a count of 1 means this texture is the sole holder and may write in
// place. Otherwise it moves to its own copy, leaving the other holders' pixels untouched. The copy
// is made before the old reference is released, so a failed copy still leaves the texture with its
// pixels.
void Texture2D::EnsureUniquePixelData()
{
    if (m_TexData == nullptr || m_TexData->m_RefCount.load(std::memory_order_acquire) == 1)
        return;
    SharedTextureData* copy = CloneSharedTextureData(*m_TexData);
    if (copy == nullptr)
        return;
    ReleaseSharedTextureData(m_TexData);
    m_TexData = copy;
}

bool Texture2D::GetWritableImage(ImageBuffer& out, int32_t imageIndex, int32_t mipLevel)
{
    if (m_TexData == nullptr)
        return false;
    EnsureUniquePixelData();
    return m_TexData->GetImage(out, imageIndex, mipLevel);
}

uint8_t* Texture2D::GetUniquePixelData()
{
    EnsureUniquePixelData();
    // A copy that could not be made leaves the block shared: it must not be written then.
    if (m_TexData == nullptr || m_TexData->m_RefCount.load(std::memory_order_acquire) != 1)
        return nullptr;
    return m_TexData->GetData();
}

// Does not separate a shared block, so the image may show pixels other holders see too. Use it for
// reading; GetWritableImage is the way to write.
bool Texture2D::GetImageReference(ImageBuffer& out, int32_t imageIndex, int32_t mipLevel) const
{
    return m_TexData != nullptr && m_TexData->GetImage(out, imageIndex, mipLevel);
}

// The caller receives a reference of its own and must release it.
SharedTextureData* Texture2D::AcquireSharedTextureData() const
{
    RetainSharedTextureData(m_TexData);
    return m_TexData;
}

void Texture2D::SetSharedTextureData(SharedTextureData* data)
{
    // When both blocks exist, a new one with a different layout is ignored, because the size and
    // mip fields are not updated here.
    if (m_TexData != nullptr && data != nullptr && !m_TexData->HasSameLayout(*data))
        return;
    // Retaining first matters when data is the block already held: releasing first could free it.
    RetainSharedTextureData(data);
    ReleaseSharedTextureData(m_TexData);
    m_TexData = data;
}

void Texture2D::CopyCompressedImage(uint8_t* destination, int32_t width, int32_t height, int32_t imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ReportError("Texture data can not be accessed", GetInstanceID());
        return;
    }
    const SharedTextureData& block = *m_TexData;
    if (imageIndex < 0 || imageIndex >= block.m_ImageCount || destination == nullptr)
        return;
    // Starts from the mip nearest the target, limited to the last one stored. From 1024x1024 with
    // 5 mips to 100x100 the exponents are 10 and 7, so mip 3, 128x128, is the source.
    const int32_t mip = std::min(ComputeMipSkipToFit(block.m_Width, block.m_Height, width, height), std::max(block.m_MipCount - 1, 0));
    const int32_t w = std::max(1, block.m_Width >> mip);
    const int32_t h = std::max(1, block.m_Height >> mip);
    // Whole images are skipped first, then the mips ahead of the chosen one within this image.
    const int64_t offset = int64_t(imageIndex) * block.m_ImageSize + ComputeMipChainByteSize64(block.m_Width, block.m_Height, block.m_Format, mip);
    if (offset + ComputeImageByteSize64(w, h, block.m_Format) > int64_t(block.GetDataSize()))
        return;
    CopyBlockImage(block.m_Format, block.GetData() + offset, w, h, destination, width, height, true);
}

// Only sets the flags, the pixel block stays. From here on Resize refuses, CanReloadData answers
// false, ReloadToDevice does nothing and UnloadFromDevice acts only when forced.
void Texture2D::MakeNoLongerReadable()
{
    m_IsReadable = false;
    m_Unreloadable = true;
}

void Texture2D::ApplySettings()
{
    // Clamping changes the stored settings, so it must come before they are applied and holds for
    // both ids.
    ClampFilterForTextureFormat(m_TextureSettings, GetTextureFormat());
    m_TextureSettings.Apply(m_TextureID, TextureDimension(GetDimension()), HasMipMap(), GetActiveColorSpaceValue(),
        TextureComparisonMode(GetSamplerKind()), !m_PowerOfTwo);
    if (m_PaddedImageUploaded)
        m_TextureSettings.Apply(GetTextureID(), TextureDimension(GetDimension()), HasMipMap(), GetActiveColorSpaceValue(),
            TextureComparisonMode(GetSamplerKind()), !m_PowerOfTwo);
}

void Texture2D::UnloadFromDevice(bool forceUnloadAll)
{
    // ReloadToDevice could not bring such a texture back, so an ordinary unload leaves it on the
    // device.
    if (m_Unreloadable && !forceUnloadAll)
        return;
    ReleaseDeviceTextures();
}

void Texture2D::ReloadToDevice()
{
    if (m_Unreloadable)
        return;
    UploadTexture(false);
}
