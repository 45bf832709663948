// Cubemap: a Texture2D whose pixel block holds six square faces (+X, -X, +Y, -Y, +Z, -Z), each
// with its own mip chain, uploaded as one cube texture that always samples clamped.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

class Cubemap : public Texture2D
{
public:
    Cubemap(MemLabel label, ObjectCreationMode mode);
    ~Cubemap() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetImageCount() const override { return 6; }
    int32_t GetDimension() const override { return 4; }

    // Square, power-of-two unless the device allows otherwise; always six images.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount, int32_t mipCount,
        void* nativeTexture, int32_t dimension) override;
    void RebuildMipMaps() override;
    void UploadTexture(bool ignored) override;
    // Blends the texels along the seams of every level (CPU pixels only; Apply uploads them).
    void SmoothEdges(int32_t width);

    // A face outside the list is reported: nothing is set and 0 is read.
    bool SetSourceTexture(int32_t face, int32_t instanceID);
    int32_t GetSourceTexture(int32_t face) const;
    size_t GetSourceTextureCount() const { return m_SourceTextures.size(); }

    // The faces streamed from the resource file: the whole chain of all six, clamped.
    void FillUploadCommand(AsyncUploadRequest& request, int32_t skip) override;

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};
