// The skinned mesh renderer's output: the current and previous frames' vertex buffers, the hand-over
// of prepared records to the device side, the immediate skinning of a renderer drawn before the
// skinning pass, and its render nodes drawing the skinned buffer in place of the mesh's first stream.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Meshes/SkinMeshInfo.h"

#include <new>

namespace
{
const SkinnedMeshOutputProvider* s_OutputProvider = nullptr;

void DeleteOutputBuffer(GfxBuffer*& buffer)
{
    if (buffer != nullptr && s_OutputProvider != nullptr)
        s_OutputProvider->deleteBuffer(buffer);
    buffer = nullptr;
}
}

void SetSkinnedMeshOutputProvider(const SkinnedMeshOutputProvider* provider) { s_OutputProvider = provider; }
const SkinnedMeshOutputProvider* GetSkinnedMeshOutputProvider() { return s_OutputProvider; }

void SkinnedMeshRenderer::UpdateSkinnedVertexBuffer(bool gpuOutput)
{
    // Skinning writes on the CPU only: the GPU paths need records with influence buffers.
    (void)gpuOutput;
    if (m_CachedMesh == nullptr || s_OutputProvider == nullptr)
        return;
    const uint32_t stride = m_CachedMesh->GetSharedData().vertexData.GetStream(0).stride;
    const uint32_t size = m_CachedMesh->GetVertexCount() * stride;
    if (size == 0)
        return;
    m_SkinnedVertexBuffer = s_OutputProvider->updateVertexBuffer(m_SkinnedVertexBuffer, size, stride);
}

void SkinnedMeshRenderer::DispatchSkinning(SkinMeshInfo* info, bool lastGpuJob, SkinnedCpuSkinningEntry* entries, int32_t& count)
{
    (void)lastGpuJob;
    ReleaseSkinningHandle();
    if (info == nullptr)
        return;
    if (info->skinOnGPU || m_SkinnedVertexBuffer == nullptr || m_CachedMesh == nullptr)
    {
        // Nothing on this device deforms it: the record is not drawn.
        ReleaseSkinMeshInfo(info);
        return;
    }
    // The job reads the mesh's vertices: keep them alive even if the mesh changes meanwhile.
    if (info->retainedMeshData == nullptr)
        info->retainedMeshData = m_CachedMesh->RetainSharedData();
    info->releaseAfterJob = true;
    const uint32_t size = m_CachedMesh->GetVertexCount() * uint32_t(info->destinationStride);
    entries[count++] = SkinnedCpuSkinningEntry{m_SkinningHandle, info, m_SkinnedVertexBuffer, 0, size, {0, 0, 0}};
}

bool SkinnedMeshRenderer::SkinNow()
{
    SkinMeshInfo* info = PrepareSkinning(kSkinPrepareAllowGpu, nullptr);
    if (info == nullptr)
        return false;
    if (info->destination != nullptr)
    {
        // No device buffer to draw from.
        ReleaseSkinMeshInfo(info);
        return false;
    }
    SkinnedCpuSkinningEntry entry;
    int32_t count = 0;
    DispatchSkinning(info, true, &entry, count);
    if (count == 0)
        return false;
    s_OutputProvider->skinOnCpu(&entry, count);
    return true;
}

int32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_CachedMesh == nullptr || s_OutputProvider == nullptr)
        return -1;
    // Vertex or index data not uploaded yet.
    if ((m_CachedMesh->GetDirtyFlags() & 0x3) != 0)
        m_CachedMesh->CreateMesh();
    if ((m_NeedsSkinning || m_SkinnedVertexBuffer == nullptr) && !SkinNow())
        return -1;
    ReleaseSkinningHandle();
    void* memory = request.allocator != nullptr ? request.allocator->Allocate(sizeof(MeshDrawData)) : nullptr;
    if (memory == nullptr)
        return -1;
    MeshDrawData* drawData = new (memory) MeshDrawData();
    MeshDrawData::Init(*drawData, *m_CachedMesh, nullptr, GetInstanceID(), m_SkinnedVertexBuffer,
        m_SkinnedMotionVectors ? m_PreviousSkinnedVertexBuffer : nullptr);

    GetTransformInfo();
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(request.nodeIndex));
    FillNodeFromRenderer(node, *this, request);
    node.firstSubMesh = 0;
    node.subMeshCount = static_cast<uint16_t>(m_CachedMesh->GetSubMeshCount());
    node.meshRenderID = m_CachedMesh->GetMeshID();
    node.userData = drawData;
    node.callbacks.draw = s_OutputProvider->draw;
    node.callbacks.drawMotionVectors = s_OutputProvider->drawWithMotion;
    node.callbacks.drawBatched = nullptr;
    node.callbacks.cleanup = MeshNodeCleanupCallback;
    node.motionFlags = static_cast<uint8_t>((node.motionFlags & ~0x02u) | (m_SkinnedMotionVectors ? 0x02u : 0u));
    return request.nodeIndex;
}

void SkinnedMeshRenderer::StorePreviousTransform()
{
    if (!m_SkinnedMotionVectors)
        return;
    GfxBuffer* previous = m_PreviousSkinnedVertexBuffer;
    m_PreviousSkinnedVertexBuffer = m_SkinnedVertexBuffer;
    m_SkinnedVertexBuffer = previous;
}

void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool value)
{
    if (value == m_SkinnedMotionVectors)
        return;
    if (!value)
        DeleteOutputBuffer(m_PreviousSkinnedVertexBuffer);
    m_SkinnedMotionVectors = value;
}

void SkinnedMeshRenderer::ReleaseGPUResources()
{
    ReleaseSkinningHandle();
    // A job may still write the mapped buffer.
    WaitForJobFence(m_CpuSkinningFence);
    DeleteOutputBuffer(m_SkinnedVertexBuffer);
    DeleteOutputBuffer(m_PreviousSkinnedVertexBuffer);
}
