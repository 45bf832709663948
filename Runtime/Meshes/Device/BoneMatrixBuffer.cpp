/*
 * Keeps one matrix buffer sized to the job's bone count: an update reuses it while the count
 * matches, replaces it otherwise, and then hands the matrices to the device. An update needs the
 * calling thread's own device, while deletion takes the current or main one.
 */
#include "Runtime/Meshes/Device/BoneMatrixBuffer.h"

#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Meshes/SkinMeshInfo.h"

namespace
{
// Bone buffers are storage buffers of whole matrices.
constexpr uint32_t kBoneBufferTarget = 4;
constexpr uint32_t kMatrixBytes = 64;

void DeleteBuffer(BoneMatrixBuffer& holder)
{
    if (holder.buffer == nullptr)
        return;
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->DeleteBuffer(holder.buffer);
    holder.buffer = nullptr;
}
}

bool BoneMatrixBuffer::Update(BoneMatrixBuffer& holder, const SkinMeshInfo& job)
{
    const int32_t count = job.boneCount;
    GfxDevice* device = GetGfxDevice();
    // The size is computed in 64 bits, so a huge count is refused instead of wrapping; 67108863
    // bones still fit. A refused job leaves the old buffer alone.
    if (device == nullptr || count <= 0 || uint64_t(count) * kMatrixBytes > UINT32_MAX)
        return false;
    if (holder.buffer == nullptr || holder.boneCount != count)
    {
        DeleteBuffer(holder);
        GfxBufferDesc desc = {};
        desc.size = uint32_t(count) * kMatrixBytes;
        desc.target = kBoneBufferTarget;
        desc.stride = kMatrixBytes;
        GfxDevice* backend = GetBackendGfxDevice();
        desc.mode = (backend != nullptr ? backend : device)->QueryDefaultBufferMode().mode;
        holder.buffer = device->CreateBuffer(desc, nullptr, 0);
        // Stored even if creation failed: the null buffer alone makes the next update try again.
        holder.boneCount = count;
        if (holder.buffer == nullptr)
            return false;
    }
    return device->UpdateSkinPoseBuffer(holder.buffer, SkinPoseUpload{count, job.boneMatrices});
}

void BoneMatrixBuffer::Release(BoneMatrixBuffer& holder)
{
    DeleteBuffer(holder);
}
