// CubemapArray: a list of cubemaps of equal size with an optional CPU copy of all their faces in
// one block (cubemap 0 faces 0 to 5, then cubemap 1, ...), uploaded whole.
#pragma once

#include "Runtime/Textures/ArrayTexture.h"

// Adapts the general array texture to elements of six faces. Script-style pixel calls take a face
// and an array element and pass straight to the base, which checks them and finds the image. The
// protected overrides answer what the base needs to know while creating, uploading, streaming and
// reporting.
class CubemapArray : public ArrayTexture
{
public:
    CubemapArray(MemLabel label, ObjectCreationMode mode);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetDimension() const override { return 6; }
    int32_t GetCubemapCount() const { return m_ElementCount; }

    // Checks in order, each refusal leaving the array as it was.
    bool InitTexture(int32_t width, int32_t height, int32_t cubemapCount, int32_t format, bool mipmap);
    void SetPixels(const ColorRGBAf* colors, int32_t count, int32_t face, int32_t arrayElement, int32_t mipLevel)
    {
        SetImagePixels(colors, count, face, arrayElement, mipLevel);
    }
    void SetPixels32(const ColorRGBA32* colors, int32_t count, int32_t face, int32_t arrayElement, int32_t mipLevel)
    {
        SetImagePixels32(colors, count, face, arrayElement, mipLevel);
    }
    bool GetPixels(int32_t count, ColorRGBAf* out, int32_t face, int32_t arrayElement, int32_t mipLevel) const
    {
        return GetImagePixels(count, out, face, arrayElement, mipLevel);
    }
    bool GetPixels32(int32_t count, ColorRGBA32* out, int32_t face, int32_t arrayElement, int32_t mipLevel) const
    {
        return GetImagePixels32(count, out, face, arrayElement, mipLevel);
    }

protected:
    bool DeviceSupportsArray() const override;
    void UploadBlock(GfxDevice& device, int32_t deviceFormat) override;
    const char* GetCompressedRebuildMessage() const override
    {
        return "Rebuilding mipmaps of compressed CubemapArray textures is not supported";
    }
    void FillUploadCounts(AsyncUploadRequest& request) const override;
    const char* GetArrayClassName() const override { return "CubemapArray"; }
    // Creation errors carry this name, while face access and stored-size errors carry the class
    // name above, so the two kinds of message differ in the log.
    const char* GetScriptClassName() const override { return "TextureCubeArray"; }
    // With this the base can place a face within the block: face 5 of cubemap 1 is image 1 * 6 + 5
    // = 11.
    int32_t GetFacesPerElement() const override { return 6; }
};
