// SparseTexture: a 2D texture whose device memory is committed tile by tile. The device picks the
// tile size at creation; scripts upload and release single tiles of single levels. No CPU copy.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

class SparseTexture : public Texture
{
public:
    SparseTexture(MemLabel label, ObjectCreationMode mode);
    ~SparseTexture() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return 2; }
    void UnloadFromDevice(bool forceUnloadAll) override { DeleteDeviceTexture(); }
    void ReloadToDevice() override {}
    bool ExtractImage(ImageBuffer&, int32_t) const { return false; }

    // colorSpace: 0 linear data, 1 sRGB data. A refusal creates nothing.
    bool Create(int32_t width, int32_t height, TextureFormat format, int32_t mipCount, int32_t colorSpace);
    // Bytes already in the texture's format; null data releases the tile.
    void UpdateTileRaw(int32_t tileX, int32_t tileY, int32_t mipLevel, const uint8_t* data, int32_t size);
    // RGBA32 colours, converted where the format differs; null colours release the tile.
    void UpdateTile(int32_t tileX, int32_t tileY, int32_t mipLevel, const ColorRGBA32* colors, int32_t count);
    void UnloadTile(int32_t tileX, int32_t tileY, int32_t mipLevel) { UpdateTileRaw(tileX, tileY, mipLevel, nullptr, 0); }
    bool ValidateTileUpload(int32_t tileX, int32_t tileY, int32_t mipLevel) const;
    void GetTileSizeAtMip(int32_t mipLevel, int32_t& width, int32_t& height) const;

    TextureFormat GetTextureFormat() const { return TextureFormat(m_Format); }
    int32_t GetTileWidth() const { return m_TileWidth; }
    int32_t GetTileHeight() const { return m_TileHeight; }
    bool IsCreated() const { return m_IsCreated; }

private:
    void DeleteDeviceTexture();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Format = 5;
    int32_t m_TileWidth = 1;
    int32_t m_TileHeight = 1;
    bool m_IsCreated = false;
};
