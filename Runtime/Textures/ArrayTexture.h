// ArrayTexture: what the cubemap array and the 2D array share below their own classes (each keeps
// its own type record with Texture as its parent): the CPU block of equal images, the whole-block
// upload, readability, unloading and reloading, the mip rebuild and the streamed request.
#pragma once

#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureArrayData.h"

class GfxDevice;

class ArrayTexture : public Texture
{
public:
    ArrayTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    ~ArrayTexture() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void PostRead() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return m_Data.dataSize; }
    bool CanReloadData() const override;
    int32_t GetWidth() const override { return m_Data.width; }
    int32_t GetHeight() const override { return m_Data.height; }
    int32_t GetImageCount() const override { return m_Data.imageCount; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromDevice(bool forceUnloadAll) override;
    void ReloadToDevice() override;
    void FillUploadCommand(AsyncUploadRequest& request, int32_t count) override;
    // The first image's top level into the destination.
    bool ExtractImage(ImageBuffer& destination, int32_t blitMode) const;

    void Apply(bool updateMipmaps);
    void RebuildMipMaps();
    void UploadTexture();
    void DiscardData();
    void DeleteDeviceTexture();
    // The scripting Apply's makeNoLongerReadable: no CPU copy after the next upload, and no
    // unloading but a forced one.
    void MakeNoLongerReadable();

    int32_t GetFormat() const { return m_Data.format; }
    const TextureArrayData& GetData() const { return m_Data; }
    bool IsUploaded() const { return m_Uploaded; }

protected:
    virtual bool DeviceSupportsArray() const = 0;
    virtual void UploadBlock(GfxDevice& device, int32_t deviceFormat) = 0;
    virtual const char* GetCompressedRebuildMessage() const = 0;
    // The counts of the class in the streamed request.
    virtual void FillUploadCounts(AsyncUploadRequest& request) const = 0;

    TextureArrayData m_Data;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_MadeUnreadable = false;
};
