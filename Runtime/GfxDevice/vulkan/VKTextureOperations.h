// VKTextureOperations: the texture operations of the core device: uploads of every dimension,
// sub-region updates, deletion, copies, mip generation, sampler parameters, native handles and
// debug names. The texture manager resolves ids to records, the records make and fill the images;
// this unit chooses the command buffer each operation records into and has the descriptor sets
// rewritten afterwards. The device hands in what it owns through VKTextureOperationsDevice and
// forwards its operations here. Runs on the core device's owner thread.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class RenderTargetState;
class VKCommandRecorder;
class VKTexture;
class VKTextureManager;

// What the texture operations take of the core device. Each callback gets `device`.
struct VKTextureOperationsDevice
{
    void* device;
    VKTextureManager* textureManager;
    // Mip chains of targets bound in the open pass are regenerated when it ends.
    RenderTargetState* renderTargets;

    // The recorder of the current command buffer; null when none is begun.
    VKCommandRecorder* (*currentRecorder)(void* device);
    // The recorder of the upload command buffer, which runs before the frame's commands.
    VKCommandRecorder* (*uploadRecorder)(void* device);
    void (*ensureOutsideRenderPass)(void* device);
    // The descriptor sets are rewritten whole at the next draw.
    void (*invalidateDescriptorSets)(void* device);
    int32_t (*acquiredImageIndex)(void* device);
};

class VKTextureOperations
{
public:
    explicit VKTextureOperations(const VKTextureOperationsDevice& device);
    VKTextureOperations(const VKTextureOperations&) = delete;
    VKTextureOperations& operator=(const VKTextureOperations&) = delete;

    // format is the device format the engine passes (a GfxFormat); the record gets its texture
    // format and sRGB choice. Ids the manager cannot resolve do nothing; sizes that do not fit
    // the data are refused by the record.
    void UploadTexture2D(TextureID id, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height, int32_t format,
        int32_t mipCount);
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x, int32_t y,
        int32_t width, int32_t height);
    // faceDataSize: the bytes of one face with its mips.
    void UploadTextureCube(TextureID id, const uint8_t* data, int32_t faceDataSize, int32_t faceSize, int32_t format,
        int32_t mipCount);
    void UploadTexture3D(TextureID id, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height, int32_t depth,
        int32_t format, int32_t mipCount);
    // sliceSize: the bytes of one layer (one face of one cube) with its mips.
    void UploadTexture2DArray(TextureID id, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
        int32_t layerCount, int32_t format, int32_t mipCount);
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, int32_t sliceSize, int32_t faceSize, int32_t cubeCount,
        int32_t format, int32_t mipCount);
    void DeleteTexture(TextureID id);
    void SetTextureParams(TextureID id, const TextureSamplerRecord& params);
    void GenerateMips(RenderSurfaceBase* surface);
    void CopyTextureFull(TextureID source, TextureID destination);
    // width and height are taken at the source level, as the image transfers take extents.
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
        int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip,
        int32_t destinationX, int32_t destinationY);
    // The source texture's width and height (taken at the source level) at (0, 0) on both sides.
    void CopyTextureSlice(TextureID source, int32_t sourceElement, int32_t sourceMip, TextureID destination,
        int32_t destinationElement, int32_t destinationMip);
    // The VkImage as a pointer-sized value (its low 32 bits on a 32-bit build); null without one.
    void* GetNativeTexturePointer(TextureID id) const;
    void SetTextureDebugName(TextureID id, const char* name);
    void SetSurfaceDebugName(RenderSurfaceBase* surface, const char* name);

private:
    // The record for an upload and the recorder the upload goes into; null record when the id
    // cannot be resolved.
    VKTexture* BeginUpload(TextureID id, VKCommandRecorder*& recorder);
    void Upload(TextureID id, int32_t dimension, const uint8_t* data, uint64_t dataSize, uint32_t layerCount, uint32_t width,
        uint32_t height, uint32_t depth, int32_t format, int32_t mipCount, bool useSRGBFlag);
    VKCommandRecorder* Recorder() const { return m_Device.currentRecorder(m_Device.device); }
    void EnsureOutsideRenderPass() { m_Device.ensureOutsideRenderPass(m_Device.device); }
    void InvalidateDescriptorSets() { m_Device.invalidateDescriptorSets(m_Device.device); }

    VKTextureOperationsDevice m_Device;
};
