// Texture2DArray: a list of 2D slices of equal size with an optional CPU copy of all of them in one
// block, uploaded whole.
#pragma once

#include "Runtime/Textures/ArrayTexture.h"

// Presents an array texture whose elements are single 2D images. The pixel accessors forward to
// the image access of ArrayTexture, and the protected overrides supply the parts that differ by
// kind of array: the capability test, the device upload, the streamed counts and the names used in
// messages. InitTexture has to succeed before slices can be addressed, since it creates the block
// and sets the element count.
class Texture2DArray : public ArrayTexture
{
public:
    Texture2DArray(MemLabel label, ObjectCreationMode mode);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetDimension() const override { return 5; }
    int32_t GetDepth() const { return m_ElementCount; }

    // Checks in order, each refusal leaving the array as it was.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap);
    // The count is in pixels, not bytes: level 0 of an 8 x 4 slice takes 32. The fixed 0 goes in
    // front of the element index because an element has just one image.
    void SetPixels(const ColorRGBAf* colors, int32_t count, int32_t arrayElement, int32_t mipLevel)
    {
        SetImagePixels(colors, count, 0, arrayElement, mipLevel);
    }
    void SetPixels32(const ColorRGBA32* colors, int32_t count, int32_t arrayElement, int32_t mipLevel)
    {
        SetImagePixels32(colors, count, 0, arrayElement, mipLevel);
    }
    bool GetPixels(int32_t count, ColorRGBAf* out, int32_t arrayElement, int32_t mipLevel) const
    {
        return GetImagePixels(count, out, 0, arrayElement, mipLevel);
    }
    bool GetPixels32(int32_t count, ColorRGBA32* out, int32_t arrayElement, int32_t mipLevel) const
    {
        return GetImagePixels32(count, out, 0, arrayElement, mipLevel);
    }

protected:
    bool DeviceSupportsArray() const override;
    void UploadBlock(GfxDevice& device, int32_t deviceFormat) override;
    const char* GetCompressedRebuildMessage() const override
    {
        return "Rebuilding mipmaps of compressed 2DArray textures is not supported";
    }
    void FillUploadCounts(AsyncUploadRequest& request) const override;
    const char* GetArrayClassName() const override { return "Texture2DArray"; }
    const char* GetScriptClassName() const override { return "Texture2DArray"; }
    // With one image per element, the image count equals the depth: 3 slices are 3 images.
    int32_t GetFacesPerElement() const override { return 1; }
};
