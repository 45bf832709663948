// The texture operations of the core device, answered by its VKTextureOperations over the
// texture manager; the descriptor sets of the draw state are rewritten after a texture changes.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKTextureOperations.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The cast is right only because CreateTextureOperations stores this, a VulkanGfxDevice pointer,
// in the record's device field. Passing a pointer of some other type through the void pointer
// would still compile and give a wrong address or object here.
VulkanGfxDevice& Core(void* device)
{
    return *static_cast<VulkanGfxDevice*>(device);
}

// The recorder is looked up on each call rather than stored in the record, so the unit gets the
// one that is current when it asks.
VKCommandRecorder* CurrentRecorder(void* device)
{
    return Core(device).GetCurrentCommandBuffer();
}

VKCommandRecorder* UploadRecorder(void* device)
{
    return Core(device).GetUploadCommandBuffer();
}

// Vulkan forbids copy and blit commands inside a render pass, so the unit needs a way to have the
// device leave it first.
void EnsureOutsidePass(void* device)
{
    Core(device).EnsureOutsideRenderPass();
}

void InvalidateDescriptorSets(void* device)
{
    // Without a draw state there are no sets to mark. The callback receives no texture ID, so it
    // marks all sets, not just those that use the changed texture.
    if (VKDrawState* draw = Core(device).GetDrawState())
        draw->GetDescriptors().MarkAllSetsDirty();
}

int32_t AcquiredImageIndex(void* device)
{
    return Core(device).GetAcquiredImageIndex();
}
}

// The texture manager and render target state are read once here, so both must be set before this
// call. Assigning those members later does not change the record already handed over; calling this
// again builds a new unit from the current values.
void VulkanGfxDevice::CreateTextureOperations()
{
    // Frees the unit of an earlier call, which would leak when the member is overwritten below.
    DestroyTextureOperations();
    VKTextureOperationsDevice device = {};
    // This pointer comes back as the void pointer argument of the callbacks set below.
    device.device = this;
    device.textureManager = m_TextureManager;
    device.renderTargets = m_RenderTargetState;
    device.currentRecorder = CurrentRecorder;
    device.uploadRecorder = UploadRecorder;
    device.ensureOutsideRenderPass = EnsureOutsidePass;
    device.invalidateDescriptorSets = InvalidateDescriptorSets;
    device.acquiredImageIndex = AcquiredImageIndex;
    m_TextureOperations = KAVRI_NEW(VKTextureOperations, kMemGfxDevice)(device);
}

// After this the forwarding methods below must not be called until CreateTextureOperations runs
// again, since they use the pointer without a null check.
void VulkanGfxDevice::DestroyTextureOperations()
{
    // The memory label has to match the one given to KAVRI_NEW.
    if (m_TextureOperations != nullptr)
        KAVRI_DELETE(m_TextureOperations, kMemGfxDevice);
    // Clearing the pointer makes a second call do nothing instead of deleting twice.
    m_TextureOperations = nullptr;
}

// The engine passes the 2D dimension here; the unit makes 2D images.
void VulkanGfxDevice::UploadTexture2D(TextureID textureID, int32_t, const uint8_t* data, int32_t dataSize, int32_t width,
    int32_t height, int32_t format, int32_t mipCount, uint32_t)
{
    m_TextureOperations->UploadTexture2D(textureID, data, dataSize, width, height, format, mipCount);
}

// The last argument is not passed on, so the unit works from the texture ID, mip level and
// rectangle alone.
void VulkanGfxDevice::UploadTextureSubData2D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t)
{
    m_TextureOperations->UploadTextureSubData2D(textureID, data, dataSize, mipLevel, x, y, width, height);
}

void VulkanGfxDevice::UploadTextureCube(TextureID textureID, const uint8_t* data, int32_t faceDataSize, int32_t size, int32_t format,
    int32_t mipCount, uint32_t)
{
    m_TextureOperations->UploadTextureCube(textureID, data, faceDataSize, size, format, mipCount);
}

void VulkanGfxDevice::UploadTexture3D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
    int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    m_TextureOperations->UploadTexture3D(textureID, data, dataSize, width, height, depth, format, mipCount);
}

void VulkanGfxDevice::UploadTexture2DArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
    int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t)
{
    m_TextureOperations->UploadTexture2DArray(textureID, data, sliceSize, width, height, sliceCount, format, mipCount);
}

// Cube faces are square: the width is the face size.
void VulkanGfxDevice::UploadTextureCubeArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t,
    int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t)
{
    // The height is dropped without a check: 256 by 128 reaches the unit as a face size of 256.
    m_TextureOperations->UploadTextureCubeArray(textureID, data, sliceSize, width, cubeCount, format, mipCount);
}

void VulkanGfxDevice::DeleteTexture(TextureID textureID)
{
    m_TextureOperations->DeleteTexture(textureID);
}

void VulkanGfxDevice::SetTextureParams(TextureID textureID, const TextureSamplerRecord& params)
{
    m_TextureOperations->SetTextureParams(textureID, params);
}

void VulkanGfxDevice::GenerateMips(RenderSurfaceBase* surface)
{
    m_TextureOperations->GenerateMips(surface);
}

void VulkanGfxDevice::CopyTextureFull(TextureID source, TextureID destination)
{
    m_TextureOperations->CopyTextureFull(source, destination);
}

// Each side is given as texture, element, mip, source first. Elements and mips are all int32_t, so
// swapping them compiles silently.
void VulkanGfxDevice::CopyTextureSlice(TextureID source, int32_t sourceElement, int32_t sourceMip, TextureID destination,
    int32_t destinationElement, int32_t destinationMip)
{
    m_TextureOperations->CopyTextureSlice(source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
}

// One width and height serve both sides, so the copy cannot scale: a 64 by 64 region sent to
// destination x 128 covers columns 128 to 191.
void VulkanGfxDevice::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
    int32_t destinationY)
{
    m_TextureOperations->CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
        destinationElement, destinationMip, destinationX, destinationY);
}

void* VulkanGfxDevice::GetNativeTexturePointer(TextureID textureID)
{
    return m_TextureOperations->GetNativeTexturePointer(textureID);
}

void VulkanGfxDevice::SetTextureName(TextureID textureID, const char* name)
{
    m_TextureOperations->SetTextureDebugName(textureID, name);
}

// Surfaces are named by pointer and textures by ID, hence the two separate calls into the unit.
void VulkanGfxDevice::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    m_TextureOperations->SetSurfaceDebugName(surface, name);
}
