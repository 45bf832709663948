// The device side of skinned mesh output: the skinned vertex buffers and their rules, the
// CPU-skinning service that deforms records straight into mapped buffers, the GPU skinning of
// records (compute kernels, else transform feedback), the renderers' GPU objects across device
// resets, and the skinned nodes' draws.
#include "Runtime/Graphics/Drawing/SkinnedMeshDrawing.h"

#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Device/BoneMatrixBuffer.h"
#include "Runtime/Meshes/Device/MeshGpuBuffers.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Settings/PlayerSettings.h"

#include <cstring>
#include <new>

// Works only from its arguments, so the buffer rules can be worked out for any device. Compute
// skinning needs both the skinning capability and compute shader support; streamed writes need an
// OpenGL renderer that can map a buffer range for upload.
SkinnedBufferDeviceFacts GetSkinnedBufferDeviceFacts(const GraphicsCaps& caps, GfxDeviceRenderer renderer)
{
    const bool openGL = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    return SkinnedBufferDeviceFacts{caps.hasComputeSkinning && (caps.shaderCaps & kShaderRequireCompute) != 0,
        openGL && caps.glCaps.hasMapBufferRangeForUpload};
}

// Three outcomes: GPU output with compute gives target 5, usage 0 and the existing flags; GPU
// output without it gives target 1 and usage 3; CPU output gives target 1 with usage 2 or 1,
// depending on streamed writes.
GfxBufferDesc MakeSkinnedVertexBufferDesc(const SkinnedBufferDeviceFacts& facts, uint32_t size, uint32_t stride, bool gpuOutput,
    uint32_t existingExtra)
{
    // Targets: 1 a vertex buffer, 5 one the GPU also writes. Usage modes: 0 static, 1 dynamic, 2
    // streamed, 3 filled by the GPU's transform feedback.
    GfxBufferDesc desc;
    // Clears padding bytes as well as fields, because UpdateSkinnedBuffer compares descriptions
    // with memcmp and stray padding would make equal ones look different.
    std::memset(&desc, 0, sizeof(desc));
    desc.size = size;
    desc.stride = stride;
    desc.target = 1;
    if (gpuOutput && facts.computeSkinning)
    {
        desc.target = 5;
        desc.usage = 0;
        // Carries over the ID that the current buffer was created with, so an otherwise unchanged
        // buffer still compares equal and is kept.
        desc.flags = existingExtra;
    }
    else if (gpuOutput)
        desc.usage = 3;
    else
        desc.usage = facts.streamedCpuWrites ? 2 : 1;
    return desc;
}

namespace
{
constexpr int kSkinJobsPerKick = 64;

// Returns the buffer to use from now on. When size, stride or usage changes, the old one is
// deleted and its contents are not copied, so the caller must drop the old pointer and fill the
// result again. Without a device the buffer comes back untouched.
GfxBuffer* UpdateSkinnedBuffer(GfxBuffer* buffer, uint32_t size, uint32_t stride, bool gpuOutput)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return buffer;
    const SkinnedBufferDeviceFacts facts = GetSkinnedBufferDeviceFacts(GetGraphicsCaps(), device->GetRenderer());
    GfxBufferDesc desc = MakeSkinnedVertexBufferDesc(facts, size, stride, gpuOutput, buffer != nullptr ? buffer->GetDesc().flags : 0);
    if (buffer != nullptr && std::memcmp(&buffer->GetDesc(), &desc, sizeof(desc)) == 0)
        return buffer;
    if (buffer != nullptr)
        device->DeleteBuffer(buffer);
    // The new ID is taken only after the comparison above. Asking for it earlier would make every
    // description differ and recreate the buffer on each call.
    if ((desc.target & kSkinnedBufferGpuTargetBits) != 0)
    {
        // The ID comes from the backend device where there is one, otherwise from the current
        // device.
        GfxDevice* backend = GetBackendGfxDevice();
        desc.flags = uint32_t((backend != nullptr ? backend : device)->CreateSkinningBufferID());
    }
    // Created without initial data; WriteSkinnedBuffer, the CPU jobs or the GPU fill it later.
    return device->CreateBuffer(desc, nullptr, 0);
}

void DeleteSkinnedBuffer(GfxBuffer* buffer)
{
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteBuffer(buffer);
}

// False means that nothing was written: no device, no buffer, data larger than the buffer, or a
// mapping that failed. Data of exactly the buffer's size fits.
bool WriteSkinnedBuffer(GfxBuffer* buffer, const void* data, uint32_t size)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || buffer == nullptr || size > buffer->GetBufferSize())
        return false;
    void* memory = device->BeginBufferWrite(buffer, 0, size);
    if (memory == nullptr)
        return false;
    std::memcpy(memory, data, size);
    device->EndBufferWrite(buffer, size);
    return true;
}

void SkinJob(void* userData) { DeformSkinnedMeshJob(static_cast<SkinMeshInfo*>(userData)); }

// The jobs write mapped memory: every buffer stays mapped until all of them are done, and the jobs
// release their records themselves, so only the entries' own fields are read afterwards.
void SkinOnCpu(SkinnedCpuSkinningEntry* entries, int32_t count)
{
    GfxDevice* device = GetGfxDevice();
    dynamic_array<JobFence> fences(kMemTempAlloc);
    // Sized once before the loop, since scheduling is handed references to its elements. Entries
    // that never get a job keep a default fence.
    fences.resize_initialized(size_t(count), JobFence());
    dynamic_array<bool> mapped(kMemTempAlloc);
    mapped.resize_initialized(size_t(count), false);
    {
        JobBatch batch(0, kSkinJobsPerKick);
        for (int32_t i = 0; i < count; ++i)
        {
            SkinMeshInfo* info = entries[i].info;
            void* memory = device != nullptr ? device->BeginBufferWrite(entries[i].outputBuffer, 0, entries[i].outputSize) : nullptr;
            if (memory == nullptr)
            {
                // No job will take this record, so it is released here, and its unset mapped flag
                // keeps the second loop from ending a write that never began.
                ReleaseSkinMeshInfo(info);
                continue;
            }
            mapped[size_t(i)] = true;
            device->SetSkinningOutput(entries[i].skinningHandle, entries[i].outputBuffer);
            // The target has to be in the record before the job is scheduled, because the job may
            // run and release the record at any time after that.
            info->outputOverride = memory;
            info->outputSize = int32_t(entries[i].outputSize);
            // The record's own fence is passed along so that the deformation follows the work it
            // stands for. Without a job queue the deformation runs right here and has finished
            // before the next entry.
            if (HasJobQueue())
                batch.ScheduleJob(fences[size_t(i)], SkinJob, info, info->fence);
            else
                DeformSkinnedMeshJob(info);
        }
        // The collected jobs are sent off before the loop below starts waiting for them.
        batch.KickJobs();
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (!mapped[size_t(i)])
            continue;
        // Each entry is waited for before its write is ended, as its job writes through the mapped
        // pointer until then.
        WaitForJobFence(fences[size_t(i)]);
        device->EndBufferWrite(entries[i].outputBuffer, entries[i].outputSize);
    }
}

// Needed on the motion path, which calls DrawBuffers itself and so does not get the properties
// from the single mesh draw.
void ApplyNodeProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.customProperties != nullptr)
        device.SetShaderPropertiesShared(node.customProperties);
}

void DrawSkinnedNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    GfxDevice* device = GetGfxDevice();
    if (node.userData == nullptr || device == nullptr)
        return;
    SetDeviceWorldMatrix(&node.worldMatrix, uint32_t(node.transformType));
    // The single mesh draw applies the node's own property sheet.
    DrawMeshNodeSingle(queue, nodeIndex, channels, subMeshIndex);
}

// The previous frame's skinned vertices ride as one more stream, in the extra stream's layout,
// when there is room for it.
void DrawSkinnedNodeWithMotion(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshDrawData* data = static_cast<const MeshDrawData*>(node.userData);
    GfxDevice* device = GetGfxDevice();
    if (data == nullptr || device == nullptr)
        return;
    // Without a previous frame's stream this becomes the plain skinned draw, which sets the world
    // matrix and properties on its own.
    if (data->extraStream == nullptr)
    {
        DrawSkinnedNode(queue, nodeIndex, channels, subMeshIndex);
        return;
    }
    MeshBuffers streams = {};
    DrawBuffersRange range;
    // Both set-ups run before any device state is touched, so a mesh without usable streams or a
    // bad sub-mesh index leaves the device as it was.
    if (!MeshDrawData::SetupVertexStreams(*data, uint32_t(channels), streams, false, true)
        || !MeshDrawData::SetupSubMeshRange(*data, subMeshIndex, range))
        return;
    VertexStreamSource sources[kMaxVertexStreams];
    // Bounds the copy to the local array, whatever count the set-up reports.
    const int32_t streamCount = streams.streamCount < kMaxVertexStreams ? streams.streamCount : kMaxVertexStreams;
    for (int32_t s = 0; s < streamCount; ++s)
        sources[s] = VertexStreamSource{streams.streams[s].buffer, streams.streams[s].stride};
    SetDeviceWorldMatrix(&node.worldMatrix, uint32_t(node.transformType));
    ApplyNodeProperties(*device, node);
    // The normal's bit is added to the mask for this draw whatever the caller asked for, while
    // SetupVertexStreams above was given the caller's mask alone.
    device->DrawBuffers(streams.indexBuffer, sources, streamCount, &range, 1, streams.vertexDeclaration,
        uint32_t(channels) | (1u << kShaderChannelNormal));
}

// Without a device the handle is 0.
uint32_t AllocateSkinningHandle()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->AllocateSkinningHandle() : 0;
}

void ReleaseSkinningHandle(uint32_t handle)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ReleaseSkinningHandle(handle);
}

// All three must agree: player settings that are loaded, their GPU skinning option and the
// device's capability. Missing settings count as a no.
bool GpuSkinningAllowed()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr && settings->gpuSkinning && GetGraphicsCaps().hasGPUSkinning;
}

// Creates only what is still null, so it can be called again, for instance after a device reset,
// without replacing live objects.
void CreateGpuSkinningObjects(void*& skinningObject, BoneMatrixBuffer*& boneMatrices)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (skinningObject == nullptr)
        skinningObject = device->CreateSkinBoneBuffer();
    // Only the DeviceSkinsOnGPU branch of SkinOnGpu reads this palette buffer, so other devices do
    // not get one.
    if (boneMatrices == nullptr && DeviceSkinsOnGPU())
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemRenderer, sizeof(BoneMatrixBuffer), 16);
        // Built in place in aligned raw memory, so plain delete must not be used on it;
        // ReleaseGpuSkinningObjects runs the destructor and frees it under the same memory label.
        // If the allocation fails the pointer stays null and SkinOnGpu skips the compute skinning.
        if (memory != nullptr)
            boneMatrices = new (memory) BoneMatrixBuffer();
    }
}

void ReleaseGpuSkinningObjects(void*& skinningObject, BoneMatrixBuffer*& boneMatrices)
{
    if (skinningObject != nullptr)
    {
        if (GfxDevice* device = GetCurrentOrMainGfxDevice())
            device->DeleteSkinBoneBuffer(skinningObject);
        // Set to null whether or not a device was found, so the next creation call makes a new
        // object.
        skinningObject = nullptr;
    }
    if (boneMatrices != nullptr)
    {
        // The order matters: what the object holds is released first, then it is destroyed, and
        // only then is its memory freed.
        BoneMatrixBuffer::Release(*boneMatrices);
        boneMatrices->~BoneMatrixBuffer();
        KAVRI_FREE(kMemRenderer, boneMatrices);
        boneMatrices = nullptr;
    }
}

// The channels the GPU rewrites, as far as the mesh has them.
uint32_t GpuSkinnedChannels(const Mesh& mesh)
{
    // A mesh with positions and normals but no tangents gives kSkinChannelPosition and
    // kSkinChannelNormal together.
    const uint32_t mask = mesh.GetSharedData().vertexData.GetChannelMask();
    uint32_t channels = 0;
    if ((mask & (1u << kShaderChannelVertex)) != 0)
        channels |= kSkinChannelPosition;
    if ((mask & (1u << kShaderChannelNormal)) != 0)
        channels |= kSkinChannelNormal;
    if ((mask & (1u << kShaderChannelTangent)) != 0)
        channels |= kSkinChannelTangent;
    return channels;
}

// Takes over the job's record: each path runs on to the release at the end, even when nothing
// could be skinned.
void SkinOnGpu(const SkinnedGpuSkinningJob& job)
{
    SkinMeshInfo* info = job.info;
    // An animator's pose job may still be writing the palette the device reads.
    WaitForJobFenceNoClear(info->fence);
    GfxDevice* device = GetGfxDevice();
    MeshBuffers buffers;
    std::memset(&buffers, 0, sizeof(buffers));
    // The tests run left to right, so the mesh is used only once it is known to exist, and stream
    // 0 is read only after the stream count shows that there is one. That stream is the source of
    // the skinning.
    if (device != nullptr && job.mesh != nullptr && job.output != nullptr
        && job.mesh->GetMeshBuffers(buffers, job.mesh->GetSharedData().vertexData.GetChannelMask(), nullptr, false)
        && buffers.streamCount > 0 && buffers.streams[0].buffer != nullptr)
    {
        GfxBuffer* source = buffers.streams[0].buffer;
        const uint32_t channels = GpuSkinnedChannels(*job.mesh);
        if (DeviceSkinsOnGPU())
        {
            // The palette has to be brought up to date before the kernels are started; if that
            // fails, this record is not skinned.
            if (job.boneMatrices != nullptr && BoneMatrixBuffer::Update(*job.boneMatrices, *info))
            {
                SkinBoneBuffer bones{job.boneMatrices, job.boneMatrices->buffer};
                device->SkinMeshOnGPU(ComputeSkinMeshInfo{
                    source, info->gpuInfluenceBuffer, &bones, job.output, info->vertexCount, info->bonesPerVertex, channels});
            }
        }
        else if (job.skinningObject != nullptr)
        {
            // The poses go into the skinning object first, because the call after it skins from
            // that object.
            device->UpdateSkinBonePoses(job.skinningObject, info->boneMatrices, uint32_t(info->boneCount));
            device->SkinOnGPU(VertexStreamSource{source, buffers.streams[0].stride}, info->gpuInfluenceBuffer, job.skinningObject,
                job.output, info->vertexCount, info->bonesPerVertex, channels, job.lastOfBatch);
        }
        GfxDeviceStats& stats = device->GetFrameStats();
        if (stats.capturing)
        {
            ++stats.skinnedMeshes;
            stats.skinnedVertices += info->vertexCount;
        }
    }
    // Comes last because the device calls above read the matrices, influences and counts from the
    // record.
    ReleaseSkinMeshInfo(info);
}

// The entries are matched by position, so they must stay in the order of
// SkinnedMeshOutputProvider's members. The table has static lifetime because only its address is
// handed over.
const SkinnedMeshOutputProvider kSkinnedOutputProvider = {UpdateSkinnedBuffer, DeleteSkinnedBuffer, SkinOnCpu, WriteSkinnedBuffer,
    DrawSkinnedNode, DrawSkinnedNodeWithMotion, AllocateSkinningHandle, ReleaseSkinningHandle, GpuSkinningAllowed,
    CreateGpuSkinningObjects, ReleaseGpuSkinningObjects, SkinOnGpu};
// The value itself carries nothing; initialising it runs the registration along with this file's
// other statics, with no explicit call needed.
const bool s_SkinnedOutputInstalled = [] {
    SetSkinnedMeshOutputProvider(&kSkinnedOutputProvider);
    // A device reset takes every renderer's GPU objects; the skinning objects come back after it.
    GetGfxDeviceReleaseResourceCallbacks().Register(ReleaseSkinnedRenderersGPUResources);
    GetGfxDeviceResourceCallbacks().Register(CreateSkinnedRenderersGPUSkinningResources);
    return true;
}();
}
