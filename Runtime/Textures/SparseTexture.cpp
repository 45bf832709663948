// SparseTexture: creation with its checks, tile validation, raw and colour tile uploads and the
// stored form.
#include "Runtime/Textures/SparseTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <algorithm>
#include <type_traits>

namespace
{
    // Handed to the class record just below, so that an object can be made from its type record,
    // the way the tests make theirs through ProduceObject.
    Object* ProduceSparseTexture(MemLabel label, ObjectCreationMode mode) { return KAVRI_NEW(SparseTexture, label)(label, mode); }

    // What counts is the call in the initializer: it runs during static initialization and gives
    // the record the factory together with the object size.
    const bool s_SparseTextureFunctions = SetEngineClassFunctions(kTypeRecordSparseTexture, ProduceSparseTexture, sizeof(SparseTexture));

    // The line is a number each caller chooses, not __LINE__. The tests compare it, so it has to
    // stay the same when code moves.
    void ReportError(const char* message, int32_t line, int32_t instanceID)
    {
        ReportLogEntry(message, 0, "", line, kLogModeError, instanceID);
    }

    // Read anew on each call, so a capability cleared after creation also stops later uploads.
    bool DeviceHasSparseTextures() { return GetGraphicsCaps().sparseTextures != 0; }

    constexpr const char* kNotEnoughDataError = "Not enough data passed for sparse texture tile upload";

    // Rounds up so that a partly filled last tile counts: 1000 texels in tiles of 128 give 1127 /
    // 128 = 8 tiles. A tile size of 0 gives no tiles, which makes every index invalid.
    int32_t TileCount(int32_t size, int32_t tile) { return tile > 0 ? (size + tile - 1) / tile : 0; }
}

const TypeRecord* SparseTexture::GetTypeRecord()
{
    return &kTypeRecordSparseTexture;
}

SparseTexture::SparseTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

SparseTexture::~SparseTexture()
{
    DeleteDeviceTexture();
}

void SparseTexture::CleanupBeforeDestroy()
{
    DeleteDeviceTexture();
    Texture::CleanupBeforeDestroy();
}

void SparseTexture::DeleteDeviceTexture()
{
    // The destructor, cleanup, unloading and Create all come through here; the flag lets only the
    // first call after a creation reach the device.
    if (!m_IsCreated)
        return;
    // Without a device there is nothing to call, but the flag is still cleared below.
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(m_TextureID);
    m_IsCreated = false;
}

// Every refusal returns before a member changes, so a failed call on an existing texture leaves
// its device texture and description as they were. The first failed check is the only one
// reported.
bool SparseTexture::Create(int32_t w, int32_t h, TextureFormat format, int32_t mipCount, int32_t colorSpace)
{
    if (!IsValidTextureFormat(format))
    {
        ReportError("Invalid texture format for SparseTexture", 59, 0);
        return false;
    }
    if (!DeviceHasSparseTextures())
    {
        ReportError("Sparse textures are not supported", 65, 0);
        return false;
    }
    if (w < 1 || w > 16384 || h < 1 || h > 16384)
    {
        ReportError("SparseTexture has out of range width / height", 72, 0);
        return false;
    }
    // The format is the index into this table, so the validity check at the top has to come first.
    if (!GetGraphicsCaps().supportsTextureFormat[ToInt(format)])
    {
        ReportError("SparseTexture format is not supported on this platform", 78, 0);
        return false;
    }
    // Having no device is the one failure that logs nothing.
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return false;
    const int32_t full = ComputeMipLevelCount(w, h, 1);
    // -1 asks for the full chain, larger counts are cut to it, and 0 or other negative values give
    // one level. For 256 x 256 the full chain is 9, so 100 becomes 9, 3 stays 3 and -5 becomes 1.
    const int32_t levels = mipCount == -1 ? full : mipCount > 0 ? std::min(mipCount, full) : 1;
    // A texture made again leaves its old device texture behind first.
    DeleteDeviceTexture();
    m_Format = ToInt(format);
    m_IsCreated = true;
    m_ColorSpace = colorSpace;
    m_Width = w;
    m_Height = h;
    SetMipCount(levels);
    // The column comes from the active colour space, not from the colorSpace argument.
    const int32_t column = GetActiveColorSpaceValue() == 1 ? 1 : 0;
    const SparseTextureTileSize tile = device->CreateSparseTexture(m_TextureID, w, h, TextureFormatToDeviceFormat(m_Format, column), levels);
    RegisterTextureID(m_TextureID, this);
    ApplySettings();
    // A device answer below one texel would make every tile index invalid by division.
    m_TileWidth = std::max(tile.width, 1);
    m_TileHeight = std::max(tile.height, 1);
    return true;
}

// Stops at the first failure, so one bad call logs one error. Tile indices are counted on level 0
// whatever the level: a 1000 texel side with tiles of 128 accepts 0 to 7 even on level 9.
bool SparseTexture::ValidateTileUpload(int32_t x, int32_t y, int32_t mipLevel) const
{
    const int32_t id = GetInstanceID();
    if (!m_IsCreated)
    {
        ReportError("Uploading sparse texture tile before the texture is initialized!", 122, id);
        return false;
    }
    if (mipLevel < 0 || mipLevel >= GetMipmapCount())
    {
        ReportError("Invalid mip level for sparse texture tile upload", 128, id);
        return false;
    }
    if (x < 0 || x >= TileCount(m_Width, m_TileWidth))
    {
        ReportError("Invalid tile X index for sparse texture tile upload", 134, id);
        return false;
    }
    if (y < 0 || y >= TileCount(m_Height, m_TileHeight))
    {
        ReportError("Invalid tile Y index for sparse texture tile upload", 140, id);
        return false;
    }
    return true;
}

// Callers validate the level first, since it is used as a shift count. A 1000 texel side with
// tiles of 128 gives 128 on level 0 and 1000 >> 5 = 31 on level 5. The tile index plays no part,
// so an edge tile needs as much data as an inner one.
void SparseTexture::GetTileSizeAtMip(int32_t mipLevel, int32_t& width, int32_t& height) const
{
    width = std::min(std::max(1, m_Width >> mipLevel), m_TileWidth);
    height = std::min(std::max(1, m_Height >> mipLevel), m_TileHeight);
}

void SparseTexture::UpdateTileRaw(int32_t x, int32_t y, int32_t mipLevel, const uint8_t* data, int32_t size)
{
    // The capability is tested first, so a device without sparse textures ignores even invalid
    // indices without an error.
    if (!DeviceHasSparseTextures() || !ValidateTileUpload(x, y, mipLevel))
        return;
    int32_t tw, th;
    GetTileSizeAtMip(mipLevel, tw, th);
    const int32_t need = ComputeImageByteSize(tw, th, TextureFormat(m_Format));
    // Null data skips the size check and goes on to the device as a release.
    if (data != nullptr && size < need)
    {
        ReportError(kNotEnoughDataError, 208, GetInstanceID());
        return;
    }
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->UploadSparseTextureTile(m_TextureID, x, y, mipLevel, data, size, need / th);
}

void SparseTexture::UpdateTile(int32_t x, int32_t y, int32_t mipLevel, const ColorRGBA32* colors, int32_t count)
{
    // UpdateTileRaw checks all this again, but the level must be known to be valid before
    // GetTileSizeAtMip is used here.
    if (!DeviceHasSparseTextures() || !ValidateTileUpload(x, y, mipLevel))
        return;
    const TextureFormat format = TextureFormat(m_Format);
    // Comes before the null test, so null colours are refused here too for compressed formats;
    // UnloadTile calls UpdateTileRaw directly and does not pass this check.
    if (IsCompressedTextureFormat(format))
    {
        ReportError("Can't upload color data into a compressed sparse texture", 154, GetInstanceID());
        return;
    }
    if (colors == nullptr)
    {
        UpdateTileRaw(x, y, mipLevel, nullptr, 0);
        return;
    }
    int32_t tw, th;
    GetTileSizeAtMip(mipLevel, tw, th);
    // Colours beyond the tile's own are accepted; the conversion below reads only tw * th of them.
    if (count < tw * th)
    {
        ReportError(kNotEnoughDataError, 165, GetInstanceID());
        return;
    }
    // The colours already have the stored layout of four bytes per texel, so they go on without a
    // copy.
    if (format == TextureFormat::kRGBA32)
    {
        UpdateTileRaw(x, y, mipLevel, reinterpret_cast<const uint8_t*>(colors), count * 4);
        return;
    }
    const int32_t rowBytes = GetTextureFormatRowBytes(tw, format);
    // Sized for exactly one converted tile: 2 x 2 in RGB24 has rows of 6 bytes and takes 12.
    uint8_t* buffer = static_cast<uint8_t*>(KavriMalloc(size_t(th) * size_t(rowBytes), 1, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    ImageBuffer source;
    source.m_Format = TextureFormat::kRGBA32;
    source.m_Width = tw;
    source.m_Height = th;
    source.m_RowBytes = 4 * tw;
    // The cast only satisfies the buffer's non-const pointer; this image is the source of the
    // blit.
    source.m_Data = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(colors));
    ImageBuffer destination;
    destination.m_Format = format;
    destination.m_Width = tw;
    destination.m_Height = th;
    destination.m_RowBytes = rowBytes;
    destination.m_Data = buffer;
    destination.BlitFrom(source, 0);
    UpdateTileRaw(x, y, mipLevel, buffer, th * rowBytes);
    // Freed as soon as UpdateTileRaw returns, so the pointer must not be needed after that call.
    KAVRI_FREE(kMemTempAlloc, buffer);
}

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order in the stored form, so reordering them changes the
    // layout. The created flag and the tile size are left out: a loaded texture counts as not
    // created, with tiles of 1 x 1, until Create runs.
    Texture::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_MipCount, "m_MipCount");
        transfer.Transfer(m_Format, "m_Format");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(SparseTexture)
