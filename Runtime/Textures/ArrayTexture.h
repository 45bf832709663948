// ArrayTexture: what the cubemap array and the 2D array share below their own classes (each keeps
// its own type record with Texture as its parent): the CPU block of equal images, the whole-block
// upload, readability, unloading and reloading, the mip rebuild, the streamed request, the creation
// checks they have in common and the pixel access by image.
#pragma once

#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureArrayData.h"

#include <type_traits>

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

    // One image's level as float or byte colours, the image given by its face (cubemaps only; 0
    // otherwise) and array element. A refused index is reported; nothing is read or written.
    void SetImagePixels(const ColorRGBAf* colors, int32_t count, int32_t face, int32_t arrayElement, int32_t mipLevel);
    void SetImagePixels32(const ColorRGBA32* colors, int32_t count, int32_t face, int32_t arrayElement, int32_t mipLevel);
    bool GetImagePixels(int32_t count, ColorRGBAf* out, int32_t face, int32_t arrayElement, int32_t mipLevel) const;
    bool GetImagePixels32(int32_t count, ColorRGBA32* out, int32_t face, int32_t arrayElement, int32_t mipLevel) const;

    int32_t GetFormat() const { return m_Data.format; }
    const TextureArrayData& GetData() const { return m_Data; }
    bool IsUploaded() const { return m_Uploaded; }

protected:
    virtual bool DeviceSupportsArray() const = 0;
    virtual void UploadBlock(GfxDevice& device, int32_t deviceFormat) = 0;
    virtual const char* GetCompressedRebuildMessage() const = 0;
    // The counts of the class in the streamed request.
    virtual void FillUploadCounts(AsyncUploadRequest& request) const = 0;
    // The class's name in the pixel access messages, and the one scripts create it by, which the
    // creation messages use.
    virtual const char* GetArrayClassName() const = 0;
    virtual const char* GetScriptClassName() const = 0;
    // Images per array element (6 for cubemaps).
    virtual int32_t GetFacesPerElement() const = 0;

    // The creation checks both classes make first, in order: device support, format, width and
    // height. False after reporting the first refusal.
    bool CheckCreation(int32_t width, int32_t height, int32_t format) const;
    // A new block of imageCount images in place of the old one and its device texture, with the
    // texel size; a refusal (reported) leaves the old array whole.
    bool ReplaceBlock(int32_t width, int32_t height, int32_t imageCount, int32_t format, int32_t mipCount);
    // The stored form around the class's own geometry fields, which transferGeometry(width, height,
    // imageCount) transfers after m_Width, giving the height and image count the block must have.
    template<class TransferFunction, class GeometryFunction>
    void TransferArray(TransferFunction& transfer, GeometryFunction transferGeometry);

    TextureArrayData m_Data;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_MadeUnreadable = false;
    // Cubemaps or slices.
    int32_t m_ElementCount = 0;

private:
    // The image index, or -1 after reporting why it is refused.
    int32_t CheckedImage(int32_t face, int32_t arrayElement, int32_t mipLevel) const;
};

template<class TransferFunction, class GeometryFunction>
void ArrayTexture::TransferArray(TransferFunction& transfer, GeometryFunction transferGeometry)
{
    Texture::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        int32_t width = m_Data.width, height = m_Data.height, format = m_Data.format, mipCount = m_Data.mipCount;
        int64_t imageCount = m_Data.imageCount;
        uint32_t dataSize = m_Data.data != nullptr ? m_Data.dataSize : 0;
        transfer.Transfer(width, "m_Width", kNotEditableMask);
        transferGeometry(width, height, imageCount);
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipCount, "m_MipCount", kNotEditableMask);
        transfer.Transfer(dataSize, "m_DataSize", kNotEditableMask);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            DeleteDeviceTexture();
        TransferTextureArrayImageData(transfer, m_Data, width, height, imageCount, format, mipCount, dataSize, CanStreamImageData(transfer),
            GetArrayClassName(), GetInstanceID());
        if constexpr (TransferFunction::IsReading())
        {
            m_ElementCount = m_Data.imageCount / GetFacesPerElement();
            SetMipCount(m_Data.mipCount);
            SetTexelSize(m_Data.width > 0 ? 1.0f / float(m_Data.width) : 1.0f, m_Data.height > 0 ? 1.0f / float(m_Data.height) : 1.0f);
        }
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
}
