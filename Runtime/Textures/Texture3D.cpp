// Texture3D: creation with its limits, whole-level pixel access, mip rebuilding, the upload at once
// or streamed, unloading and reloading, and the stored form.
#include "Runtime/Textures/Texture3D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/ImagePixelAccess.h"
#include "Runtime/Images/MipMaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureArrayData.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
    Object* ProduceTexture3D(MemLabel label, ObjectCreationMode mode) { return KAVRI_NEW(Texture3D, label)(label, mode); }

    // Static initialization runs the registration; the bool only gives the call a place to run.
    const bool s_Texture3DFunctions = SetEngineClassFunctions(kTypeRecordTexture3D, ProduceTexture3D, sizeof(Texture3D));

    void ReportError(const char* message, int32_t line, int32_t instanceID)
    {
        ReportLogEntry(message, 0, "", line, kLogModeError, instanceID);
    }

    // Clears the lowest set bit, so 8 (1000 & 0111) gives 0 and 12 (1100 & 1011) gives 8. Zero
    // also passes, which lets a zero size through to the later checks in InitTexture.
    bool IsPow2(int32_t v) { return (v & (v - 1)) == 0; }

    // Axes shrink independently and stop at 1: an 8x2x1 volume is 2x1x1 at level 2. A zero size
    // counts as 1 too.
    int32_t LevelSize(int32_t size, int32_t level) { return std::max(1, size >> level); }

    // The bytes of levels 0 .. levels - 1, in 64 bits.
    uint64_t VolumeChainByteSize(int32_t w, int32_t h, int32_t d, int32_t bpp, int32_t levels)
    {
        // Works in 64 bits because a single level can exceed 32: 2048x2048x2048 texels are already
        // 2^33 before the pixel size. Small case: 4x4x4 at 4 bytes with 3 levels is 256 + 32 + 4 =
        // 292.
        uint64_t total = 0;
        for (int32_t i = 0; i < levels; ++i)
            total += uint64_t(bpp) * uint64_t(LevelSize(w, i)) * uint64_t(LevelSize(h, i)) * uint64_t(LevelSize(d, i));
        return total;
    }
}

uint8_t* AllocateTexture3DData(uint32_t size, TextureFormat format, bool fill)
{
    // Both operands are widened before the addition, so the spare pixel is not added in 32-bit
    // arithmetic. The spare is not part of m_DataSize, which holds the size without it.
    const size_t bytes = size_t(size) + size_t(GetTextureFormatBytesPerPixel(format));
    uint8_t* data = static_cast<uint8_t*>(KavriMalloc(bytes, 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (data != nullptr && fill)
        std::memset(data, 0xCD, bytes);
    return data;
}

const TypeRecord* Texture3D::GetTypeRecord()
{
    return &kTypeRecordTexture3D;
}

Texture3D::Texture3D(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    // Both calls tolerate having nothing to release: FreeData checks the pointer and
    // DeleteGPUTexture checks m_Uploaded, so an earlier CleanupBeforeDestroy does no harm.
    FreeData();
    DeleteGPUTexture();
}

void Texture3D::CleanupBeforeDestroy()
{
    DeleteGPUTexture();
    Texture::CleanupBeforeDestroy();
}

void Texture3D::OnLoaded()
{
    const int32_t mode = GetAwakeModeInProgress();
    // In these two modes, a texture without a CPU block has nothing to hand to UploadTexture, so
    // its GPU state is left alone.
    if ((mode == 0 || mode == 4) && m_Data == nullptr)
        return;
    // The direct upload is the fallback for when no streamed upload was finished; running both
    // would upload the texture twice.
    if (!FinishStreamedUpload())
        UploadTexture();
}

void Texture3D::PostRead()
{
    QueueStreamedUpload(0, GetMipmapCount());
}

void Texture3D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

bool Texture3D::CanReloadData() const
{
    // Without the CPU block, only a persistent object counts as reloadable.
    return m_Data != nullptr || IsPersistent();
}

void Texture3D::UnloadFromDevice(bool forceUnloadAll)
{
    if (!m_Unreloadable || forceUnloadAll)
        DeleteGPUTexture();
}

void Texture3D::ReloadToDevice()
{
    // MakeNoLongerReadable sets this flag, and the upload after it drops the CPU copy, so such a
    // texture is not uploaded again from here.
    if (m_Unreloadable)
        return;
    if (!ReloadFromDiskIfDataMissing(m_Data, m_IsReadable))
        UploadTexture();
}

uint64_t Texture3D::GetLevelOffset(int32_t mipLevel) const
{
    // The offset of a level is the size of all levels before it, so level 0 gives 0 and passing
    // the mip count gives the size of the whole chain. CheckedLevel and RebuildMipMaps use that to
    // find where data ends.
    return VolumeChainByteSize(m_Width, m_Height, m_Depth, GetTextureFormatBytesPerPixel(TextureFormat(m_Format)), mipLevel);
}

int64_t Texture3D::GetLevelTexelCount(int32_t mipLevel) const
{
    // The first factor is widened so the whole product is 64-bit; 2048x2048x2048 would not fit in
    // 32 bits.
    return int64_t(LevelSize(m_Width, mipLevel)) * LevelSize(m_Height, mipLevel) * LevelSize(m_Depth, mipLevel);
}

// All checks and the allocation come before the first member is written, which is what keeps the
// old texels and GPU texture intact on a refusal. On success the new block holds only the fill
// pattern, and nothing is uploaded until Apply or UploadTexture.
bool Texture3D::InitTexture(int32_t w, int32_t h, int32_t d, TextureFormat format, bool mipMaps)
{
    const int32_t id = GetInstanceID();
    const int32_t number = ToInt(format);
    if ((!IsPow2(w) || !IsPow2(h) || !IsPow2(d)) && !DeviceSupportsNPOT(mipMaps))
    {
        ReportError(Format("NPOT Texture3D is not supported (%dx%dx%d)", w, h, d).c_str(), 109, id);
        return false;
    }
    // The format must be known to be valid and uncompressed before its bytes per pixel are used
    // for the size below.
    if (!IsValidTextureFormat(format))
    {
        ReportError(Format("Invalid texture format (%d) for Texture3D", number).c_str(), 114, id);
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ReportError(Format("Texture3D does not support compressed formats (format %d)", number).c_str(), 119, id);
        return false;
    }
    // The unsigned casts fold the negative check into the upper limit: -1 becomes 4294967295 and
    // is refused. Zero passes.
    if (uint32_t(w) > uint32_t(kMaxTexture3DSize) || uint32_t(h) > uint32_t(kMaxTexture3DSize) || uint32_t(d) > uint32_t(kMaxTexture3DSize))
    {
        ReportError(Format("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", w, h, d, kMaxTexture3DSize).c_str(),
            126, id);
        return false;
    }
    const int32_t mipCount = mipMaps ? ComputeMipLevelCount(w, h, d) : 1;
    const uint64_t size = VolumeChainByteSize(w, h, d, GetTextureFormatBytesPerPixel(format), mipCount);
    // UploadTexture passes the size as int32_t, hence the limit of 2^31 - 1. A 1024x1024x512
    // volume at 4 bytes per pixel is exactly 2^31 bytes and is refused by one byte, even without
    // mips.
    if (size > 0x7fffffffu)
    {
        ReportError(Format("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", w, h, d).c_str(), 140, id);
        return false;
    }
    uint8_t* data = AllocateTexture3DData(uint32_t(size), format, true);
    if (data == nullptr)
        return false;
    m_Width = w;
    m_Height = h;
    m_Depth = d;
    m_Format = number;
    SetMipCount(mipCount);
    // The old block must go before m_Data is overwritten; afterwards FreeData would release the
    // new block and the old one would leak.
    FreeData();
    DeleteGPUTexture();
    m_Data = data;
    m_DataSize = uint32_t(size);
    // The max guards the division, since a zero size gets this far. Only width and height have a
    // texel size.
    SetTexelSize(1.0f / float(std::max(w, 1)), 1.0f / float(std::max(h, 1)));
    return true;
}

// The two line arguments become the line numbers in the log entries, so reads and writes can be
// told apart there. Callers must treat null as a refusal.
uint8_t* Texture3D::CheckedLevel(int32_t mipLevel, int32_t noDataLine, int32_t badMipLine) const
{
    const int32_t id = GetInstanceID();
    if (m_Data == nullptr)
    {
        ReportError("Texture has no data", noDataLine, id);
        return nullptr;
    }
    if (mipLevel < 0 || mipLevel >= GetMipmapCount())
    {
        ReportError("Invalid mip level", badMipLine, id);
        return nullptr;
    }
    // A level outside the block (a stored form that does not describe it) is never touched.
    if (GetLevelOffset(mipLevel + 1) > m_DataSize)
        return nullptr;
    // The test above compared the end of this level, which is the offset of the next one, so the
    // whole level lies inside the block. Unlike the first two refusals, that one returns null
    // without a log entry.
    return m_Data + GetLevelOffset(mipLevel);
}

void Texture3D::GetPixels(ColorRGBAf* out, int32_t mipLevel) const
{
    ReadLevel(out, mipLevel, GetImagePixels);
}

void Texture3D::GetPixels32(ColorRGBA32* out, int32_t mipLevel) const
{
    ReadLevel(out, mipLevel, GetImagePixels32);
}

// Shared body of GetPixels and GetPixels32; the reader decides the color type. The caller's array
// must hold GetLevelTexelCount(mipLevel) colors, as no count is passed to check against.
template<class Color, class Reader>
void Texture3D::ReadLevel(Color* out, int32_t mipLevel, Reader reader) const
{
    if (out == nullptr)
        return;
    if (uint8_t* level = CheckedLevel(mipLevel, 344, 351))
    {
        // Slices lie one after another, so a level reads as one tall 2D image. Level 1 of a 16x8x4
        // volume is 8x4x2, read as 8 wide and 4 * 2 = 8 rows, 64 texels.
        const int32_t w = LevelSize(m_Width, mipLevel), rows = LevelSize(m_Height, mipLevel) * LevelSize(m_Depth, mipLevel);
        reader(level, w, rows, TextureFormat(m_Format), 0, 0, w, rows, out);
    }
}

bool Texture3D::SetPixels(int32_t count, const ColorRGBAf* colors, int32_t mipLevel)
{
    if (colors == nullptr || count == 0)
        return false;
    uint8_t* level = CheckedLevel(mipLevel, 289, 296);
    if (level == nullptr)
        return false;
    const int32_t w = LevelSize(m_Width, mipLevel), rows = LevelSize(m_Height, mipLevel) * LevelSize(m_Depth, mipLevel);
    // The count goes on to SetImagePixels instead of being compared here, unlike in SetPixels32.
    // Only the CPU block changes; the GPU copy follows with the next upload.
    return SetImagePixels(level, w, rows, TextureFormat(m_Format), 0, 0, w, rows, count, colors);
}

bool Texture3D::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t mipLevel)
{
    if (colors == nullptr || count == 0)
        return false;
    uint8_t* level = CheckedLevel(mipLevel, 289, 296);
    if (level == nullptr)
        return false;
    // The blit below takes its extent from the image sizes and not from count, so a shorter array
    // would be read past its end. An 8x4x2 level needs exactly 64 colors.
    if (int64_t(count) != GetLevelTexelCount(mipLevel))
    {
        ReportError("SetPixels32 called with invalid number of pixels in the array", 328, GetInstanceID());
        return false;
    }
    const int32_t w = LevelSize(m_Width, mipLevel), rows = LevelSize(m_Height, mipLevel) * LevelSize(m_Depth, mipLevel);
    ImageBuffer source;
    source.m_Format = TextureFormat::kRGBA32;
    source.m_Width = w;
    source.m_Height = rows;
    source.m_RowBytes = 4 * w;
    // ImageBuffer holds a mutable pointer, so the const is cast away; this buffer serves only as
    // the source of the blit.
    source.m_Data = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(colors));
    ImageBuffer destination;
    destination.m_Format = TextureFormat(m_Format);
    destination.m_Width = w;
    destination.m_Height = rows;
    destination.m_RowBytes = w * GetTextureFormatBytesPerPixel(TextureFormat(m_Format));
    destination.m_Data = level;
    destination.BlitFrom(source, 0);
    return true;
}

void Texture3D::Apply(bool updateMipMaps)
{
    // The rebuild has to come first: for a texture that is not readable, UploadTexture frees
    // m_Data, and the rebuild would then find nothing to work on.
    if (updateMipMaps)
        RebuildMipMaps();
    UploadTexture();
}

void Texture3D::RebuildMipMaps()
{
    if (GetMipmapCount() == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(TextureFormat(m_Format)))
    {
        ReportError("Rebuilding mipmaps of compressed textures is not supported", 235, GetInstanceID());
        return;
    }
    // The full chain must fit in the block, because the lower levels are written into it behind
    // level 0.
    if (GetLevelOffset(GetMipmapCount()) > m_DataSize)
        return;
    CreateMipMaps(m_Data, m_Width, m_Height, m_Depth, TextureFormat(m_Format));
}

void Texture3D::UploadTexture()
{
    if (!GetGraphicsCaps().has3DTextures || m_Data == nullptr)
        return;
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    device->UploadTexture3D(m_TextureID, m_Data, int32_t(m_DataSize), m_Width, m_Height, m_Depth, TextureFormatToDeviceFormat(m_Format, 0),
        GetMipmapCount(), 0);
    // Registration, settings and name all refer to m_TextureID, so they follow the upload that
    // fills it.
    RegisterTextureID(m_TextureID, this);
    ApplySettings();
    device->SetTextureName(m_TextureID, GetName());
    // DeleteGPUTexture acts only while this is set.
    m_Uploaded = true;
    // Once the device has the texels, a texture that is not readable gives up its CPU copy. Later
    // pixel access then reports missing data, and another UploadTexture returns early, leaving the
    // GPU texture as it is.
    if (!m_IsReadable)
    {
        FreeData();
        m_DataSize = 0;
    }
}

// Frees nothing itself; the block stays until UploadTexture sees the cleared flag. To drop the
// copy with a given Apply, call this before it.
void Texture3D::MakeNoLongerReadable()
{
    m_IsReadable = false;
    m_Unreloadable = true;
}

// Leaves m_DataSize as it was, so a caller that keeps the object must set it to 0 or to the size
// of the new block.
void Texture3D::FreeData()
{
    if (m_Data != nullptr)
        KAVRI_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void Texture3D::ReleaseData()
{
    FreeData();
    m_DataSize = 0;
    DeleteGPUTexture();
}

void Texture3D::DeleteGPUTexture()
{
    if (!m_Uploaded)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(m_TextureID);
    // Cleared even when there is no device, so a later call does not try the deletion again.
    m_Uploaded = false;
}

bool Texture3D::ExtractImage(ImageBuffer& destination, int32_t blitMode) const
{
    if (m_Data == nullptr)
        return false;
    ImageBuffer source;
    source.m_Format = TextureFormat(m_Format);
    source.m_Width = m_Width;
    // Giving m_Height rather than height times depth limits the blit to the first slice, which
    // starts at m_Data.
    source.m_Height = m_Height;
    source.m_RowBytes = m_Width * GetTextureFormatBytesPerPixel(source.m_Format);
    source.m_Data = m_Data;
    destination.BlitFrom(source, blitMode);
    return true;
}

void Texture3D::FillUploadCommand(AsyncUploadRequest& request, int32_t)
{
    const TextureFormat f = TextureFormat(m_Format);
    request.format = m_Format;
    request.path = m_StreamData.path;
    request.fileOffset = m_StreamData.offset;
    request.depth = GetImageCount();
    request.width = m_Width;
    request.height = m_Height;
    // The size of crunched data does not follow from the texel count, so the stored stream size is
    // used. Otherwise it is computed from the request's own mip count: 64x64x64 at 4 bytes with
    // one level is 1048576 bytes.
    if (IsCrunchedTextureFormat(f))
        request.dataSize = m_StreamData.size;
    else
        request.dataSize = uint32_t(VolumeChainByteSize(request.width, request.height, request.depth, GetTextureFormatBytesPerPixel(f),
            request.GetMipCount()));
    if (HasMipMap())
        request.flags |= kUploadHasMipMaps;
    // Set while the request is being filled, so DeleteGPUTexture also covers textures that arrive
    // through the upload manager.
    m_Uploaded = true;
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.SetVersion(2);
    // The remaining fields hold no object references, so remapping ends with the base class.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        int32_t mipCount = GetMipmapCount();
        // FreeData can leave an old size behind, so without a block the stored size is 0.
        uint32_t dataSize = m_Data != nullptr ? m_DataSize : 0;
        transfer.Transfer(m_Width, "m_Width", kNotEditableMask);
        transfer.Transfer(m_Height, "m_Height", kNotEditableMask);
        transfer.Transfer(m_Depth, "m_Depth", kNotEditableMask);
        transfer.Transfer(m_Format, "m_Format");
        bool mipCountRead = false;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Version 1 stored a mip flag in place of the count, so the count is derived from the
            // sizes, and only when all three are positive. Otherwise it is 1.
            if (transfer.IsStoredVersionAtMost(1))
            {
                bool mipMap = false;
                transfer.Transfer(mipMap, "m_MipMap");
                const bool sane = m_Width > 0 && m_Height > 0 && m_Depth > 0;
                mipCount = mipMap && sane ? ComputeMipLevelCount(m_Width, m_Height, m_Depth) : 1;
                mipCountRead = true;
            }
        }
        if (!mipCountRead)
            transfer.Transfer(mipCount, "m_MipCount", kNotEditableMask);
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize", kNotEditableMask);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        if constexpr (!TransferFunction::IsReading())
        {
            transfer.TransferTypelessData(&dataSize, "image data", kHideInEditorMask);
            transfer.TransferTypelessDataBytes(dataSize, m_Data, kHideInEditorMask);
        }
        else
        {
            // When reading, this count stored with the bytes decides the block size; the
            // m_DataSize field read above is not used further.
            uint32_t count = 0;
            transfer.TransferTypelessData(&count, "image data", kHideInEditorMask);
            FreeData();
            DeleteGPUTexture();
            // Must precede the check below, where GetLevelOffset takes the chain length from
            // GetMipmapCount.
            SetMipCount(std::max(mipCount, 1));
            m_DataSize = count;
            // Sizes that do not describe the bytes would send pixel access and the upload past them.
            const TextureFormat f = TextureFormat(m_Format);
            // The order matters: the sizes are bounded before ComputeMipLevelCount sees them, and
            // GetLevelOffset runs only once sizes and format are valid. The mip count is tested as
            // stored, so a 0 is refused although SetMipCount received 1.
            const bool sizesValid = m_Width >= 0 && m_Height >= 0 && m_Depth >= 0 && m_Width <= kMaxTexture3DSize &&
                m_Height <= kMaxTexture3DSize && m_Depth <= kMaxTexture3DSize && IsValidTextureFormat(f) &&
                !IsCompressedTextureFormat(f) && mipCount >= 1 && mipCount <= std::max(1, ComputeMipLevelCount(m_Width, m_Height, m_Depth));
            const bool sound = sizesValid && (count == 0 || GetLevelOffset(GetMipmapCount()) <= count);
            uint8_t* destination = nullptr;
            if (!sound)
            {
                ReportRefusedTextureArrayData("Texture3D", GetInstanceID());
                // Back to the member defaults for sizes and format, with one level and no data, so
                // later calls see an empty texture.
                m_Width = m_Height = m_Depth = 0;
                m_Format = 5;
                m_DataSize = 0;
                SetMipCount(1);
            }
            else if (count != 0 || !CanStreamImageData(transfer))
            {
                destination = AllocateTexture3DData(count, f, false);
                if (destination == nullptr)
                    m_DataSize = 0;
            }
            // Made with the stored count whether or not there is a destination, because
            // m_StreamData follows these bytes in the stored form.
            transfer.TransferTypelessDataBytes(count, destination, kHideInEditorMask);
            m_Data = destination;
            SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
        }
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
