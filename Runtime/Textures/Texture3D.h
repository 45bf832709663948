// Texture3D: a volume of uncompressed texels with an optional mip chain in one CPU block it owns
// (level after level, each level its slices after one another), uploaded as a 3D texture.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

struct ImageBuffer;

inline constexpr int32_t kMaxTexture3DSize = 2048;

// size + one spare pixel under the texture label, aligned to 32; null when memory runs out. With
// fill, every byte is 0xCD.
uint8_t* AllocateTexture3DData(uint32_t size, TextureFormat format, bool fill);

class Texture3D : public Texture
{
public:
    Texture3D(MemLabel label, ObjectCreationMode mode);
    ~Texture3D() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    // After the data was read: texels in the resource file go to the upload manager at once.
    void PostRead() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return m_DataSize; }
    bool CanReloadData() const override;
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    // The depth doubles as the image count.
    int32_t GetImageCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return 3; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromDevice(bool forceUnloadAll) override;
    void ReloadToDevice() override;
    void FillUploadCommand(AsyncUploadRequest& request, int32_t count) override;

    // Checks in order; a refusal leaves the texture as it was.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipMaps);
    // Whole levels, seen as one image of width x (height x depth) texels.
    void GetPixels(ColorRGBAf* out, int32_t mipLevel) const;
    void GetPixels32(ColorRGBA32* out, int32_t mipLevel) const;
    bool SetPixels(int32_t count, const ColorRGBAf* colors, int32_t mipLevel);
    bool SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t mipLevel);
    void Apply(bool updateMipMaps);
    void RebuildMipMaps();
    void UploadTexture();
    // The scripting Apply's makeNoLongerReadable: no CPU copy after the next upload, and no
    // unloading but a forced one.
    void MakeNoLongerReadable();
    void ReleaseData();
    void DeleteGPUTexture();
    // The first slice of level 0 into the destination.
    bool ExtractImage(ImageBuffer& destination, int32_t blitMode) const;

    int32_t GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return TextureFormat(m_Format); }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetImageData() const { return m_Data; }
    bool IsUploaded() const { return m_Uploaded; }
    // The byte offset of a level, and its texel count.
    uint64_t GetLevelOffset(int32_t mipLevel) const;
    int64_t GetLevelTexelCount(int32_t mipLevel) const;

private:
    // The level's image view, or null after reporting why there is none.
    uint8_t* CheckedLevel(int32_t mipLevel, int32_t noDataLine, int32_t badMipLine) const;
    template<class Color, class Reader>
    void ReadLevel(Color* out, int32_t mipLevel, Reader reader) const;
    void FreeData();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    int32_t m_Format = 5;
    uint32_t m_DataSize = 0;
    uint8_t* m_Data = nullptr;
    bool m_IsReadable = true;
    bool m_Uploaded = false;
    bool m_Unreloadable = false;
};
