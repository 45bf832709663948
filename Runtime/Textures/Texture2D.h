// Texture2D: two-dimensional textures with an optional CPU copy of their pixels, a shared,
// copy-on-write pixel block of one or more images (the cube map keeps its six faces as six), the
// size, block-rounding and non-power-of-two rules of the device texture, external native textures
// and a second device id for a padded image.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

struct SharedTextureData;
struct ImageBuffer;

enum Texture2DCreationFlags : uint32_t
{
    kTexture2DMipMaps = 1,
    kTexture2DUninitializedMemory = 4,
    kTexture2DKeepDeviceTexture = 8,
    kTexture2DExternalNative = 16,
};

inline constexpr int32_t kMaxTexture2DSize = 16384;

// The size the device texture gets along one axis: rounded up to whole blocks, then to a power of
// two where the device cannot hold this size.
int32_t GetDeviceTextureDimension(int32_t size, bool hasMipMap, TextureFormat format);
bool DeviceSupportsNPOT(bool hasMipMap);
// The mip level whose size is nearest the target, not limited to the chain.
int32_t ComputeMipSkipToFit(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight);
bool IsASTCTextureFormat(TextureFormat format);
// The formats ReadPixels reads into, which are also those a camera renders a Cubemap in: 8-bit
// RGB and RGBA, float and half RGBA, and alpha 8 on the devices that read it back.
bool IsRenderableCubemapFormat(TextureFormat format, GfxDeviceRenderer renderer);

class Texture2D : public Texture
{
public:
    Texture2D(MemLabel label, ObjectCreationMode mode);
    ~Texture2D() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    // After the data was read: pixels in the resource file go to the upload manager at once.
    void PostRead() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return sizeof(Texture2D); }

    void ApplySettings() override;
    TextureID GetTextureID() const override { return m_PaddedImageUploaded ? m_SecondTextureID : m_TextureID; }
    int32_t GetDataWidth() const override { return m_DeviceWidth; }
    int32_t GetDataHeight() const override { return m_DeviceHeight; }
    void GetTexelSize(float& x, float& y) const override;
    bool DeviceSupportsTextureSize() const override;
    bool CanReloadData() const override;
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return m_TextureDimension; }
    int32_t GetMipmapCount() const override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromDevice(bool forceUnloadAll) override;
    void ReloadToDevice() override;

    // Texture2D's own operations, in this order for derived classes.
    // Uploads the CPU pixels; the device releases its reference to the block once it has read it.
    // Where the device cannot hold the texture's own size, a rescaled image goes under the texture
    // id and the image padded to the device size under the second id.
    virtual void UploadTexture(bool ignored);
    virtual int32_t GetStoredTextureFormat() const { return m_TextureFormat; }
    virtual bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount,
        int32_t mipCount, void* nativeTexture, int32_t dimension);

    // The block's format, else the recorded one, and 5 for a texture never initialised.
    TextureFormat GetTextureFormat() const;
    bool Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap);
    bool LoadRawTextureData(const uint8_t* bytes, int64_t size);
    void EnsureUniquePixelData();
    bool GetWritableImage(ImageBuffer& out, int32_t imageIndex, int32_t mipLevel);
    bool GetImageReference(ImageBuffer& out, int32_t imageIndex, int32_t mipLevel) const;
    SharedTextureData* AcquireSharedTextureData() const;
    void SetSharedTextureData(SharedTextureData* data);
    // The level of the image nearest the destination size, as whole 4 x 4 blocks, the rest zeroed.
    void CopyCompressedImage(uint8_t* destination, int32_t width, int32_t height, int32_t imageIndex) const;
    // Gives up the CPU copy for good: the device texture cannot be rebuilt afterwards.
    void MakeNoLongerReadable();
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // The CPU pixel bytes after making them unshared; null without CPU pixels.
    uint8_t* GetUniquePixelData();
    // After an atlas was written: mip maps rebuilt unless block-compressed, the CPU copy given up
    // when asked, then the upload of loading.
    void FinishPacking(bool makeNoLongerReadable);

    const SharedTextureData* GetSharedTextureData() const { return m_TexData; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    int32_t GetImageCount() const override { return m_ImageCount; }
    int32_t GetCompleteImageSize() const { return m_CompleteImageSize; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsUnreloadable() const { return m_Unreloadable; }
    TextureID GetSecondTextureID() const { return m_SecondTextureID; }
    bool IsPaddedImageUploaded() const { return m_PaddedImageUploaded; }

    // The scripting upload: compressed formats upload their stored levels as they are.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void Upload() { UploadTexture(false); }
    void RebuildMipMapsAndUpload();
    // Levels 1 and up of every image from level 0, never more levels than the block holds.
    virtual void RebuildMipMaps();
    // The main and padded blocks of an upload, each with one reference for the caller.
    void PrepareUploadData(SharedTextureData*& main, SharedTextureData*& padded);
    // A filled block of the device size in the format, with one reference; null without memory.
    SharedTextureData* CreateDeviceSizedData(TextureFormat format) const;
    // One image into the destination: blit mode 2 rescales, 0 copies to the top-left corner and
    // repeats the edges; chooseMip takes the level nearest the destination's size.
    bool ExtractImage(ImageBuffer& destination, int32_t blitMode, bool chooseMip, int32_t imageIndex) const;
    void ExtractImageForUpload(SharedTextureData& destination, int32_t imageIndex, int32_t mipLevel, bool copyCompressed, bool scaled) const;
    // The device has the pixels of the streamed upload: the texture keeps none.
    bool FinishStreamedUpload();

    // CPU pixel access. A texture without readable pixels is reported once per message and
    // texture; reads then answer white or false, writes change nothing. Out-of-range texel
    // coordinates repeat (wrap mode 0) or clamp per axis.
    void ReportInaccessibleData() const;
    void SetPixel(int32_t imageIndex, int32_t x, int32_t y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int32_t imageIndex, int32_t x, int32_t y) const;
    ColorRGBAf GetPixelBilinear(int32_t imageIndex, float u, float v) const;
    void SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t pixelCount, const ColorRGBAf* colors,
        int32_t mipLevel, int32_t imageIndex);
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBAf* out, int32_t imageIndex) const;
    bool GetPixels32Rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBA32* out, int32_t imageIndex) const;
    void SetPixels32(int32_t mipLevel, const ColorRGBA32* pixels, int32_t pixelCount);
    void SetPixels32Rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, const ColorRGBA32* pixels);
    bool GetPixels32(int32_t mipLevel, ColorRGBA32* out, int32_t capacity) const;
    // A rectangle of the active colour target into level 0, clipped against the target and the
    // texture.
    void ReadPixels(int32_t imageIndex, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY,
        bool flip, bool rebuildMipMaps);
    // Replaces an uncompressed texture by its DXT1 (no alpha) or DXT5 (alpha) compression, every
    // level from the stored level of matching size, and uploads it.
    void Compress(bool highQuality);

    // The texture's part of a streamed upload request: its file, offsets, sizes and derived images.
    void FillUploadCommand(AsyncUploadRequest& request, int32_t skip) override;

protected:
    const uint8_t* CheckedReadLevel(int32_t mipLevel, int32_t imageIndex) const;
    void InitTextureInternal(int32_t width, int32_t height, TextureFormat format, int32_t imageSize, uint32_t flags,
        int32_t imageCount, int32_t mipCount);
    void ReleaseDeviceTextures();
    void ReleasePixelData();
    // A new filled block of the given layout becomes the texture's.
    void CreatePixelBlock(int32_t imageSize, int32_t imageCount, bool fill);

    SharedTextureData* m_TexData = nullptr;
    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TextureFormat = -1;
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_DeviceWidth = 0;
    int32_t m_DeviceHeight = 0;
    uint32_t m_CreationFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_PaddedImageUploaded = false;
    bool m_IsReadable = true;
    bool m_Unreloadable = false;
    TextureID m_SecondTextureID = 0;
};
