// Texture: the abstract base of every texture class. It owns the sampler settings and the rules by
// which they reach the device, the device texture id and the registry that maps ids back to
// textures, and the process-wide policies (anisotropic filtering mode and limits, the master
// texture limit, reloading every texture); plus the 2D chain upload with mip skipping and the
// table from texture formats to device formats.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Textures/AsyncUploadFence.h"
#include "Runtime/Textures/TextureSettings.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
class ImageBuffer;

inline constexpr const char* kNoStreamedTextureDataError =
    "No texture data available. Please mark the texture readable or don't instantiate it.";
inline constexpr const char* kCrunchDecompressFailedError = "Failed to decompress Crunch texture data (size %dx%d format %d mips %d)";

// The device format of a texture format for the linear (0) or sRGB (1) column; the sRGB column
// falls back to the linear one where it has no entry. 0 for formats outside the table.
int32_t TextureFormatToDeviceFormat(int32_t textureFormat, int32_t colorSpaceColumn);

// What Texture::UploadTexture2DWithLimits takes.
struct TextureUploadRecord
{
    TextureID textureID = 0;
    const uint8_t* data = nullptr;
    int64_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    int32_t format = 0;
    int32_t forcedFallbackFormat = 4;
    uint32_t uploadFlags = 0;
    int32_t extra = 0;
    int32_t colorSpaceColumn = 0;
    int32_t masterTextureLimit = 0;
    GfxDevice* device = nullptr;
    // The stored image is already smaller than the texture's full size.
    bool alreadyReduced = false;
    bool downscaleFallback = false;
};

// Who hears that textures were unloaded and reloaded (a new master texture limit, the device's
// reload of every texture): the procedural materials regenerate their outputs. Installed by them;
// null restores nobody. The sprites are flagged for rebuilding afterwards (FlagAllSpritesDirty).
struct TextureReloadListeners
{
    void (*notifyProceduralMaterials)(bool unloaded, bool reloaded);
};
void SetTextureReloadListeners(const TextureReloadListeners* listeners);

// The usage counts of up to three textures by instance id (0 is skipped): raised, or lowered
// (destroying a texture whose count reaches 0).
void RetainTextureTriple(int32_t first, int32_t second, int32_t third);
void ReleaseTextureTriple(int32_t first, int32_t second, int32_t third);

class Texture : public NamedObject
{
public:
    Texture(MemLabel label, ObjectCreationMode mode);
    ~Texture() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    void CleanupBeforeDestroy() override;
    void CheckConsistency() override { m_TextureSettings.CheckConsistency(); }
    void Reset() override;
    void SetName(const char* name) override;

    // Texture's own virtual operations, in this order for every texture class.
    virtual void ApplySettings();
    virtual TextureID GetTextureID() const { return m_TextureID; }
    // The id the texture object holds, whatever GetTextureID answers.
    TextureID GetOwnTextureID() const { return m_TextureID; }
    virtual int32_t GetDataWidth() const { return GetWidth(); }
    virtual int32_t GetDataHeight() const { return GetHeight(); }
    virtual void GetTexelSize(float& x, float& y) const
    {
        x = m_TexelSizeX;
        y = m_TexelSizeY;
    }
    // A negative texel height makes shaders sample the texture upside down; on a device with
    // bottom-left texture coordinates nothing changes.
    void SetTexelHeightSign(bool positive);
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int32_t GetMipmapCount() const { return m_MipCount; }
    virtual int32_t GetSamplerKind() const { return kTexCompareUnchanged; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool DeviceSupportsTextureSize() const { return false; }
    virtual bool CanReloadData() const { return true; }
    virtual bool IsColorBufferMemoryless() const { return false; }
    virtual bool IsBoundMultisampled() const { return false; }
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetImageCount() const { return 1; }
    virtual int32_t GetDimension() const = 0;
    virtual int32_t GetVRUsage() const { return 0; }
    virtual bool IsReadable() const { return true; }
    virtual void UnloadFromDevice(bool forceUnloadAll) = 0;
    virtual void ReloadToDevice() = 0;

    // Setters apply only a real change (a NaN bias always counts as one).
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetMipMapBias(float bias);
    void SetWrapModeU(int32_t mode);
    void SetWrapModeV(int32_t mode);
    void SetWrapModeW(int32_t mode);
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_TextureSettings.m_WrapU; }
    void SetLightmapFormat(int32_t format);
    void SetColorSpace(int32_t colorSpace);
    // Before the texture exists on the device: store only.
    void SetStoredLightmapFormat(int32_t format) { m_LightmapFormat = format; }
    void SetStoredColorSpace(int32_t colorSpace) { m_ColorSpace = colorSpace; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettingsForWriting() { return m_TextureSettings; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }
    void* GetNativeHandle() const;

    // Holders that keep the texture alive; the last release destroys it at once.
    void AddUsage() { ++m_UsageCount; }
    void ReleaseUsage();
    int32_t GetUsageCount() const { return m_UsageCount; }

    // Process-wide policies (main thread).
    static void SetAnisotropicFilteringMode(int32_t mode, bool force = false);
    static int32_t GetAnisotropicFilteringMode();
    static void SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t globalMax);
    static void SetMasterTextureLimit(int32_t limit, bool reloadTextures);
    static int32_t GetMasterTextureLimit();
    static void ReloadAllTextures(bool unload, bool reload, bool forceUnloadAll);

    static Texture* FindTextureByID(TextureID textureID);
    // Erases every entry keyed by the id.
    static void UnregisterTextureID(TextureID textureID);
    // Keeps an existing entry of the same id.
    static void RegisterTextureID(TextureID textureID, Texture* texture);
    static size_t GetRegisteredTextureCount();

    // Where the bulk pixels lie in a resource file (an empty path: inside the object).
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamDataForWriting() { return m_StreamData; }
    // The fence of the last queued streamed upload, {null, 0} when none was queued.
    AsyncUploadFence GetUploadFence() const { return m_UploadFence; }
    // After the object's data was read: hands the streamed pixels to the upload manager.
    void QueueStreamedUpload(int32_t uploadFlags, int32_t count);
    // When loaded: true when the streamed upload took care of the device data (waiting for it
    // when it has not finished yet), false when the class must upload its CPU data itself.
    bool FinishStreamedUpload();
    // A texture without CPU pixels is read again from its file (its settings kept); false when
    // it has CPU pixels or is readable, so the caller uploads them.
    bool ReloadFromDiskIfDataMissing(const void* cpuData, bool readable);

    // The 2D chain upload: master-limit mip skipping, the device size limit, crunched data.
    static bool UploadTexture2DWithLimits(const TextureUploadRecord& record);

    static void InitializeClass();
    static void CleanupClass();

    // The level every texture class's stored form begins with (after the name).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Whether this transfer may leave the pixels in the resource file.
    template<class TransferFunction>
    bool CanStreamImageData(const TransferFunction& transfer) const
    {
        return !IsReadable() && (transfer.GetFlags() & (1u << 24)) == 0;
    }

protected:
    // The class's part of a streamed upload request: file, offsets and image sizes.
    virtual void FillUploadCommand(AsyncUploadRequest& request, int32_t count) {}

    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    void SetMipCount(int32_t count) { m_MipCount = count; }
    // The colour-space value the device gets: the data's colour space in linear rendering, else 0.
    int32_t GetActiveColorSpaceValue() const;

    GLTextureSettings m_TextureSettings;
    TextureID m_TextureID = 0;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_UsageCount = 0;
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadFence m_UploadFence;
};
