/*
 * Carries out texture calls made by engine texture id: it checks the arguments, finds the record
 * in the texture manager and records the work on it. Whole-texture uploads of every dimension meet
 * in one shared function, which picks the recorder through the same helper as partial updates.
 * Signed sizes are checked before they are made unsigned, and a call with bad arguments returns
 * without recording anything. Uploads, copies and immediate mip generation leave the render pass
 * before they take a recorder. Uploads and deletions then invalidate the descriptor sets, which
 * may still refer to an image the record no longer has.
 */
#include "Runtime/GfxDevice/vulkan/VKTextureOperations.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <limits>

namespace
{
constexpr uint32_t kCubeFaces = 6;

// Used ahead of the casts to unsigned, where -1 would turn into 4294967295.
bool Positive(int32_t value)
{
    return value > 0;
}

// The images of the record for the current command buffer; null when there is none.
VKImage* ImageOf(VKTexture* texture, VKCommandRecorder* recorder)
{
    return texture != nullptr && texture->image != nullptr ? texture->GetImageForUse(recorder) : nullptr;
}
}

VKTextureOperations::VKTextureOperations(const VKTextureOperationsDevice& device) : m_Device(device)
{
}

// Returns the record with the recorder set, or null when the id gets no record (0 or reserved) or
// no recorder is available. Callers must stop on null, as the recorder may then be unset.
VKTexture* VKTextureOperations::BeginUpload(TextureID id, VKCommandRecorder*& recorder)
{
    VKTexture* texture = m_Device.textureManager->GetOrCreateTexture(id);
    if (texture == nullptr)
        return nullptr;
    // Vulkan does not allow copies into an image inside a render pass, so the pass has to end
    // before any upload command is recorded.
    EnsureOutsideRenderPass();
    // A texture that already has an image is rewritten after the draws that read its old
    // contents; a new one is filled before the frame's commands run.
    recorder = texture->image != nullptr ? Recorder() : m_Device.uploadRecorder(m_Device.device);
    // Without a recorder the upload is dropped, but a record just made for the id stays
    // registered.
    return recorder != nullptr ? texture : nullptr;
}

// The size arrives in 64 bits because callers multiply it by faces or layers. Null data is passed
// on to the record rather than refused here.
void VKTextureOperations::Upload(TextureID id, int32_t dimension, const uint8_t* data, uint64_t dataSize, uint32_t layerCount,
    uint32_t width, uint32_t height, uint32_t depth, int32_t format, int32_t mipCount, bool useSRGBFlag)
{
    // The source description holds a 32-bit size. Six faces of 1073741824 bytes make 6442450944,
    // which the cast below would cut to 2147483648.
    if (dataSize > std::numeric_limits<uint32_t>::max())
        return;
    const GfxFormat deviceFormat = static_cast<GfxFormat>(uint32_t(format));
    // The negative test comes first because the cast above accepts any value. Checking the format
    // before the record is looked up means a bad format creates no record and ends no pass.
    if (format < 0 || !IsValidGfxFormat(deviceFormat) || !GfxFormatHasTextureFormat(deviceFormat))
        return;
    VKCommandRecorder* recorder = nullptr;
    VKTexture* texture = BeginUpload(id, recorder);
    if (texture == nullptr)
        return;
    const VKTextureSourceData source = {data, uint32_t(dataSize), layerCount};
    // The flag needs both the caller's consent and an sRGB format, so a linear format gives 0
    // whatever the caller passes.
    const uint32_t formatFlags = useSRGBFlag && IsSRGBGfxFormat(deviceFormat) ? 1u : 0u;
    texture->UploadTexture(recorder, source, dimension, VkExtent3D{width, height, depth},
        int32_t(GetTextureFormatOfGfxFormat(deviceFormat)), formatFlags, uint32_t(mipCount));
    // The upload may have given the record another image, and sets written with the previous one
    // must not be bound again.
    InvalidateDescriptorSets();
}

void VKTextureOperations::UploadTexture2D(TextureID id, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
    int32_t format, int32_t mipCount)
{
    // Only a negative size is refused; an empty upload goes on and still reaches the record.
    if (dataSize < 0 || !Positive(width) || !Positive(height) || !Positive(mipCount))
        return;
    Upload(id, kVKImageDimension2D, data, uint64_t(dataSize), 1, uint32_t(width), uint32_t(height), 1, format, mipCount, true);
}

// Rewrites a rectangle of one mip level of an existing image. Unlike a full upload it needs data
// and a size above zero, since there is nothing to create.
void VKTextureOperations::UploadTextureSubData2D(TextureID id, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
    int32_t y, int32_t width, int32_t height)
{
    if (data == nullptr || dataSize <= 0 || mipLevel < 0 || x < 0 || y < 0 || !Positive(width) || !Positive(height))
        return;
    VKCommandRecorder* recorder = nullptr;
    VKTexture* texture = BeginUpload(id, recorder);
    if (texture == nullptr)
        return;
    // A rectangle outside the level would be an invalid copy; the record bounds the data reads.
    const VKImage* image = texture->image;
    // An id seen for the first time has just been given a record without an image, so it stops
    // here.
    if (image == nullptr || uint32_t(mipLevel) >= image->mipCount)
        return;
    // For an uncompressed 256 by 128 image, level 2 is 64 by 32. A rectangle at x 48 with width 16
    // ends at 64 and fits; at x 52 it would end at 68 and is refused.
    const VkExtent3D level = ComputeMipExtent(VkExtent3D{image->width, image->height, 1}, image->format, uint32_t(mipLevel));
    if (uint64_t(x) + uint64_t(width) > level.width || uint64_t(y) + uint64_t(height) > level.height)
        return;
    // Block-compressed images are written in whole blocks.
    const VkExtent2D block = GetBlockExtent(image->format);
    // With 4 by 4 blocks, x 8 is accepted and x 6 is refused, as 6 % 4 leaves 2.
    if (uint32_t(x) % block.width != 0 || uint32_t(y) % block.height != 0)
        return;
    const uint32_t rows = uint32_t(height);
    // The row size is derived from the total: 16384 bytes over 64 rows give 256 bytes each. Fewer
    // bytes than rows give 0, and the update is then skipped.
    const VKSubImageData source = {data, uint32_t(dataSize) / rows, rows};
    if (source.rowBytes != 0)
        texture->UpdateSubImage(recorder, source, kVKImageDimension2D, uint32_t(mipLevel), VkOffset2D{x, y},
            VkExtent3D{uint32_t(width), uint32_t(height), 1});
    InvalidateDescriptorSets();
}

void VKTextureOperations::UploadTextureCube(TextureID id, const uint8_t* data, int32_t faceDataSize, int32_t faceSize,
    int32_t format, int32_t mipCount)
{
    // One edge length serves as width and height, so a cube face is always square.
    if (faceDataSize < 0 || !Positive(faceSize) || !Positive(mipCount))
        return;
    // The size is per face: 65536 bytes a face make 393216 bytes in 6 layers. Widening before the
    // multiplication keeps the product from overflowing 32 bits.
    Upload(id, kVKImageDimensionCube, data, uint64_t(faceDataSize) * kCubeFaces, kCubeFaces, uint32_t(faceSize), uint32_t(faceSize), 1,
        format, mipCount, true);
}

void VKTextureOperations::UploadTexture3D(TextureID id, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
    int32_t depth, int32_t format, int32_t mipCount)
{
    if (dataSize < 0 || !Positive(width) || !Positive(height) || !Positive(depth) || !Positive(mipCount))
        return;
    // Depth belongs to the extent here and the layer count stays 1, so the size is already the
    // total. The last argument keeps the sRGB flag at 0 even for an sRGB format.
    Upload(id, kVKImageDimension3D, data, uint64_t(dataSize), 1, uint32_t(width), uint32_t(height), uint32_t(depth), format, mipCount,
        false);
}

void VKTextureOperations::UploadTexture2DArray(TextureID id, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
    int32_t layerCount, int32_t format, int32_t mipCount)
{
    if (sliceSize < 0 || !Positive(width) || !Positive(height) || !Positive(layerCount) || !Positive(mipCount))
        return;
    // Slices are layers, not depth: the total is slice size times layer count, and the extent
    // keeps a depth of 1.
    Upload(id, kVKImageDimension2DArray, data, uint64_t(sliceSize) * uint64_t(layerCount), uint32_t(layerCount), uint32_t(width),
        uint32_t(height), 1, format, mipCount, true);
}

void VKTextureOperations::UploadTextureCubeArray(TextureID id, const uint8_t* data, int32_t sliceSize, int32_t faceSize,
    int32_t cubeCount, int32_t format, int32_t mipCount)
{
    if (sliceSize < 0 || !Positive(faceSize) || !Positive(cubeCount) || !Positive(mipCount))
        return;
    // Layers are counted in faces, so 4 cubes become 24 layers, and the slice size is the size of
    // one face.
    const uint64_t faces = uint64_t(cubeCount) * kCubeFaces;
    // 2147483647 cubes would need 12884901882 faces, too many for the 32-bit layer count. The
    // limit also keeps the size product below within 64 bits.
    if (faces > std::numeric_limits<uint32_t>::max())
        return;
    Upload(id, kVKImageDimensionCubeArray, data, uint64_t(sliceSize) * faces, uint32_t(faces), uint32_t(faceSize), uint32_t(faceSize), 1,
        format, mipCount, true);
}

void VKTextureOperations::DeleteTexture(TextureID id)
{
    m_Device.textureManager->DeleteTexture(id);
    // Sets written earlier may still name the deleted texture's image, so they must be rebuilt
    // before the next use.
    InvalidateDescriptorSets();
}

// Creates the record when the id is new, so sampling settings may arrive before the first upload.
// No commands are recorded, so an open render pass can stay open.
void VKTextureOperations::SetTextureParams(TextureID id, const TextureSamplerRecord& params)
{
    VKTexture* texture = m_Device.textureManager->GetOrCreateTexture(id);
    if (texture == nullptr)
        return;
    SamplerSettings settings = {};
    settings.filterMode = params.filterMode;
    settings.wrapU = params.wrapU;
    settings.wrapV = params.wrapV;
    settings.wrapW = params.wrapW;
    settings.anisoLevel = params.anisoLevel;
    settings.mipBias = params.mipBias;
    settings.shadowCompareMode = params.comparisonMode;
    texture->SetTextureParams(settings);
}

void VKTextureOperations::GenerateMips(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The lookup takes the acquired image index because a surface can stand for a different image
    // from frame to frame.
    VKImage* image = VKRenderSurface::FromBase(surface)->GetImage(m_Device.acquiredImageIndex(m_Device.device));
    // With a single level there is nothing below it to fill.
    if (image == nullptr || image->mipCount < 2)
        return;
    // Inside a pass the chain cannot be blitted; the pass regenerates it as it ends.
    if (m_Device.renderTargets != nullptr && m_Device.renderTargets->IsPassOpen())
    {
        m_Device.renderTargets->RegenerateMipsAtPassEnd(image);
        return;
    }
    EnsureOutsideRenderPass();
    if (VKCommandRecorder* recorder = Recorder())
    {
        // The image comes straight from the surface, not through a texture record, so its last use
        // is stamped here with the fence of the commands about to use it. The call below needs its
        // leading colons, since this method hides the free function of the same name.
        image->SetLastUse(recorder->GetFenceValue());
        ::GenerateMips(recorder, image, -1);
    }
}

// Looks both ids up without creating records, so copying to or from an unknown id leaves no trace.
void VKTextureOperations::CopyTextureFull(TextureID source, TextureID destination)
{
    VKTexture* from = m_Device.textureManager->FindTexture(source);
    VKTexture* to = m_Device.textureManager->FindTexture(destination);
    if (from == nullptr || to == nullptr || from->image == nullptr || to->image == nullptr)
        return;
    // Ending the pass waits until both images are known to exist, so a refused copy does not
    // interrupt it.
    EnsureOutsideRenderPass();
    VKCommandRecorder* recorder = Recorder();
    if (recorder == nullptr)
        return;
    CopyWholeImageConverting(recorder, ImageOf(from, recorder), ImageOf(to, recorder));
}

// Width and height are given at the size of level 0 and scaled down to the source mip, while the
// offsets are already in texels of their own levels.
void VKTextureOperations::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
    int32_t sourceY, int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationX, int32_t destinationY)
{
    VKTexture* from = m_Device.textureManager->FindTexture(source);
    VKTexture* to = m_Device.textureManager->FindTexture(destination);
    if (from == nullptr || to == nullptr || from->image == nullptr || to->image == nullptr)
        return;
    // These references serve only the bounds checks; the images to copy are fetched again once the
    // recorder is known, so that they suit its command buffer.
    const VKImage& a = *from->image;
    const VKImage& b = *to->image;
    // A region outside either image would be an invalid copy: refuse it here.
    if (sourceElement < 0 || destinationElement < 0 || sourceMip < 0 || destinationMip < 0 || sourceX < 0 || sourceY < 0 ||
        destinationX < 0 || destinationY < 0 || !Positive(width) || !Positive(height) || uint32_t(sourceElement) >= a.layerCount ||
        uint32_t(destinationElement) >= b.layerCount || uint32_t(sourceMip) >= a.mipCount || uint32_t(destinationMip) >= b.mipCount)
        return;
    const VkExtent3D sourceLevel = ComputeMipExtent(VkExtent3D{a.width, a.height, a.depth}, a.format, uint32_t(sourceMip));
    const VkExtent3D destinationLevel = ComputeMipExtent(VkExtent3D{b.width, b.height, b.depth}, b.format, uint32_t(destinationMip));
    // The transfer takes the extent at the source level.
    const VkExtent3D copied = ComputeMipExtent(VkExtent3D{uint32_t(width), uint32_t(height), 1}, a.format, uint32_t(sourceMip));
    // The same scaled extent must fit both levels, because the copy does not resize to the
    // destination mip.
    if (uint64_t(sourceX) + copied.width > sourceLevel.width || uint64_t(sourceY) + copied.height > sourceLevel.height ||
        uint64_t(destinationX) + copied.width > destinationLevel.width || uint64_t(destinationY) + copied.height > destinationLevel.height)
        return;
    EnsureOutsideRenderPass();
    VKCommandRecorder* recorder = Recorder();
    if (recorder == nullptr)
        return;
    // Width and height go in unscaled: handing over the scaled extent would shrink the region
    // twice.
    CopyImageRegionConverting(recorder, ImageOf(from, recorder), sourceElement, uint32_t(sourceMip), VkOffset3D{sourceX, sourceY, 0},
        VkExtent3D{uint32_t(width), uint32_t(height), 1}, ImageOf(to, recorder), destinationElement, uint32_t(destinationMip),
        VkOffset3D{destinationX, destinationY, 0});
}

// Copies one whole mip level of one element to the corner of another. The destination and the
// indices are checked by the region copy it calls.
void VKTextureOperations::CopyTextureSlice(TextureID source, int32_t sourceElement, int32_t sourceMip, TextureID destination,
    int32_t destinationElement, int32_t destinationMip)
{
    VKTexture* from = m_Device.textureManager->FindTexture(source);
    if (from == nullptr || from->image == nullptr)
        return;
    // The transfer scales the extent to the source level, so the texture's own size covers it.
    CopyTextureRegion(source, sourceElement, sourceMip, 0, 0, int32_t(from->image->width), int32_t(from->image->height), destination,
        destinationElement, destinationMip, 0, 0);
}

void* VKTextureOperations::GetNativeTexturePointer(TextureID id) const
{
    VKTexture* texture = m_Device.textureManager->FindTexture(id);
    if (texture == nullptr || texture->image == nullptr)
        return nullptr;
    // The pointer carries the value of the Vulkan image handle itself, not the address of one, so
    // it must not be dereferenced. It goes stale when the record gets another image or is deleted.
    return reinterpret_cast<void*>(uintptr_t(texture->image->image));
}

void VKTextureOperations::SetTextureDebugName(TextureID id, const char* name)
{
    // Without debug name support the call ends before the lookup; with it, an unknown id is
    // ignored rather than given a record.
    if (!GetGraphicsCaps().vulkanCaps.supportsObjectDebugNames)
        return;
    if (VKTexture* texture = m_Device.textureManager->FindTexture(id))
        texture->SetName(name);
}

void VKTextureOperations::SetSurfaceDebugName(RenderSurfaceBase* surface, const char* name)
{
    // The null test has to precede the conversion to the Vulkan surface, whose method is called
    // directly on the result.
    if (surface == nullptr || !GetGraphicsCaps().vulkanCaps.supportsObjectDebugNames)
        return;
    VKRenderSurface::FromBase(surface)->SetName(name);
}
