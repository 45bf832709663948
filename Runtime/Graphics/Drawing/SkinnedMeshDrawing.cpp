// The device side of skinned mesh output: the CPU-written vertex buffers, the CPU-skinning service
// that deforms records straight into mapped buffers, and the skinned nodes' draws.
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include <cstring>

namespace
{
constexpr uint32_t kSkinnedBufferTarget = 1;
constexpr uint32_t kSkinnedBufferUsage = 1;
constexpr int kSkinJobsPerKick = 64;

GfxBufferDesc SkinnedBufferDesc(uint32_t size, uint32_t stride)
{
    GfxBufferDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.size = size;
    desc.target = kSkinnedBufferTarget;
    desc.usage = kSkinnedBufferUsage;
    desc.stride = stride;
    return desc;
}

GfxBuffer* UpdateSkinnedBuffer(GfxBuffer* buffer, uint32_t size, uint32_t stride)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return buffer;
    const GfxBufferDesc desc = SkinnedBufferDesc(size, stride);
    if (buffer != nullptr && std::memcmp(&buffer->GetDesc(), &desc, sizeof(desc)) == 0)
        return buffer;
    if (buffer != nullptr)
        device->DeleteBuffer(buffer);
    return device->CreateBuffer(desc, nullptr, 0);
}

void DeleteSkinnedBuffer(GfxBuffer* buffer)
{
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteBuffer(buffer);
}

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
                ReleaseSkinMeshInfo(info);
                continue;
            }
            mapped[size_t(i)] = true;
            info->outputOverride = memory;
            info->outputSize = int32_t(entries[i].outputSize);
            if (HasJobQueue())
                batch.ScheduleJob(fences[size_t(i)], SkinJob, info, info->fence);
            else
                DeformSkinnedMeshJob(info);
        }
        batch.KickJobs();
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (!mapped[size_t(i)])
            continue;
        WaitForJobFence(fences[size_t(i)]);
        device->EndBufferWrite(entries[i].outputBuffer, entries[i].outputSize);
    }
}

void DrawSkinnedNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    if (node.userData == nullptr)
        return;
    SetDeviceWorldMatrix(&node.worldMatrix, uint32_t(node.transformType));
    DrawMeshNodeSingle(queue, nodeIndex, channels, subMeshIndex);
}

// The previous frame's skinned vertices ride as one more stream when there is room for it.
void DrawSkinnedNodeWithMotion(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshDrawData* data = static_cast<const MeshDrawData*>(node.userData);
    GfxDevice* device = GetGfxDevice();
    if (data == nullptr || device == nullptr)
        return;
    if (data->extraStream == nullptr)
    {
        DrawSkinnedNode(queue, nodeIndex, channels, subMeshIndex);
        return;
    }
    MeshBuffers streams = {};
    DrawBuffersRange range;
    if (!MeshDrawData::SetupDraw(*data, uint32_t(channels), subMeshIndex, streams, range, false))
        return;
    VertexStreamSource sources[kMaxVertexStreams];
    int32_t streamCount = 0;
    for (; streamCount < streams.streamCount && streamCount < kMaxVertexStreams; ++streamCount)
        sources[streamCount] = VertexStreamSource{streams.streams[streamCount].buffer, streams.streams[streamCount].stride};
    if (streamCount < kMaxVertexStreams)
    {
        sources[streamCount] = VertexStreamSource{data->extraStream, streams.streams[0].stride};
        ++streamCount;
    }
    SetDeviceWorldMatrix(&node.worldMatrix, uint32_t(node.transformType));
    device->DrawBuffers(streams.indexBuffer, sources, streamCount, &range, 1, streams.vertexDeclaration, uint32_t(channels));
}

const SkinnedMeshOutputProvider kSkinnedOutputProvider = {UpdateSkinnedBuffer, DeleteSkinnedBuffer, SkinOnCpu, WriteSkinnedBuffer, DrawSkinnedNode,
    DrawSkinnedNodeWithMotion};
const bool s_SkinnedOutputInstalled = [] {
    SetSkinnedMeshOutputProvider(&kSkinnedOutputProvider);
    return true;
}();
}
