// The skinned mesh renderer's output: the current and previous frames' vertex buffers, the hand-over
// of prepared records to the device side, the immediate skinning of a renderer drawn before the
// skinning pass, and its render nodes drawing the skinned buffer in place of the mesh's first stream.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"

#include <new>

namespace
{
// The device side's functions. It is null until a provider is set, and only the pointer is kept,
// so the provider must stay alive while it is set.
const SkinnedMeshOutputProvider* s_OutputProvider = nullptr;

// Takes the pointer by reference so that it is cleared in every case, even with no provider to
// delete the buffer.
void DeleteOutputBuffer(GfxBuffer*& buffer)
{
    if (buffer != nullptr && s_OutputProvider != nullptr)
        s_OutputProvider->deleteBuffer(buffer);
    buffer = nullptr;
}
}

void SetSkinnedMeshOutputProvider(const SkinnedMeshOutputProvider* provider) { s_OutputProvider = provider; }
const SkinnedMeshOutputProvider* GetSkinnedMeshOutputProvider() { return s_OutputProvider; }

// The current buffer is passed in and replaced by whatever comes back, so earlier copies of the
// pointer may be stale afterwards. The size is in bytes: 100 vertices with a stride of 40 ask for
// 4,000.
void SkinnedMeshRenderer::UpdateSkinnedVertexBuffer(bool gpuOutput)
{
    if (m_CachedMesh == nullptr || s_OutputProvider == nullptr)
        return;
    const uint32_t stride = m_CachedMesh->GetSharedData().vertexData.GetStream(0).stride;
    const uint32_t size = m_CachedMesh->GetVertexCount() * stride;
    if (size == 0)
        return;
    m_SkinnedVertexBuffer = s_OutputProvider->updateVertexBuffer(m_SkinnedVertexBuffer, size, stride, gpuOutput);
}

// Cloth is excluded because its module takes the skinned vertices from CPU memory. Either one of
// the two device objects is enough.
bool SkinnedMeshRenderer::ShouldSkinOnGPU() const
{
    if (m_Cloth != nullptr || (m_GpuSkinningObject == nullptr && m_BoneMatrixBuffer == nullptr))
        return false;
    return s_OutputProvider != nullptr && s_OutputProvider->gpuSkinningAllowed();
}

// Handle 0 means none, and resetting to it keeps a second call from releasing the same handle
// twice.
void SkinnedMeshRenderer::ReleaseSkinningHandle()
{
    if (m_SkinningHandle != 0 && s_OutputProvider != nullptr)
        s_OutputProvider->releaseSkinningHandle(m_SkinningHandle);
    m_SkinningHandle = 0;
}

// Takes over the caller's reference to info on every path, so the caller must not touch the record
// afterwards. A GPU record is sent at once and leaves count unchanged; a CPU record adds one
// entry, for which entries must have room. The caller still has to submit those entries.
bool SkinnedMeshRenderer::DispatchSkinning(SkinMeshInfo* info, bool lastGpuJob, SkinnedCpuSkinningEntry* entries, int32_t& count)
{
    ReleaseSkinningHandle();
    if (info == nullptr)
        return false;
    if (m_SkinnedVertexBuffer == nullptr || m_CachedMesh == nullptr || s_OutputProvider == nullptr)
    {
        // Nothing on this device deforms it: the record is not drawn.
        ReleaseSkinMeshInfo(info);
        return false;
    }
    if (info->skinOnGPU)
    {
        // The device side gets a reference of its own; the caller's goes here.
        info->Retain();
        s_OutputProvider->skinOnGpu(
            SkinnedGpuSkinningJob{info, m_CachedMesh, m_GpuSkinningObject, m_BoneMatrixBuffer, m_SkinnedVertexBuffer, lastGpuJob});
        ReleaseSkinMeshInfo(info);
        return true;
    }
    // The job reads the mesh's vertices: keep them alive even if the mesh changes meanwhile.
    if (info->retainedMeshData == nullptr)
        info->retainedMeshData = m_CachedMesh->RetainSharedData();
    // The CPU job drops the reference when it is done, so it is not released here.
    info->releaseAfterJob = true;
    m_SkinningHandle = s_OutputProvider->allocateSkinningHandle();
    const uint32_t size = m_CachedMesh->GetVertexCount() * uint32_t(info->destinationStride);
    entries[count++] = SkinnedCpuSkinningEntry{m_SkinningHandle, info, m_SkinnedVertexBuffer, 0, size, {0, 0, 0}};
    return true;
}

// Skins this renderer alone, for a draw that comes before the skinning pass has reached it.
bool SkinnedMeshRenderer::SkinNow()
{
    SkinMeshInfo* info = PrepareSkinning(kSkinPrepareAllowGpu, nullptr);
    if (info == nullptr)
        return false;
    // A destination is set only when PrepareSkinning fell back to the CPU copy.
    if (info->destination != nullptr)
    {
        // No device buffer to draw from.
        ReleaseSkinMeshInfo(info);
        return false;
    }
    SkinnedCpuSkinningEntry entry;
    int32_t count = 0;
    if (!DispatchSkinning(info, true, &entry, count))
        return false;
    // Count is still 0 after a GPU dispatch, which has already been sent. The provider is known to
    // exist because DispatchSkinning succeeded.
    if (count > 0)
        s_OutputProvider->skinOnCpu(&entry, count);
    return true;
}

// Returns the node's index, or -1 when there is nothing to draw. Every failing check comes before
// the node is touched.
int32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_CachedMesh == nullptr || s_OutputProvider == nullptr)
        return -1;
    // Vertex or index data not uploaded yet.
    if ((m_CachedMesh->GetDirtyFlags() & 0x3) != 0)
        m_CachedMesh->CreateMesh();
    // The flag is set when the renderer becomes visible and cleared by PrepareSkinning, so a
    // renderer the pass has already skinned goes straight on. The buffer can also be missing after
    // StorePreviousTransform swapped in an empty one.
    if ((m_NeedsSkinning || m_SkinnedVertexBuffer == nullptr) && !SkinNow())
        return -1;
    ReleaseSkinningHandle();
    void* memory = request.allocator != nullptr ? request.allocator->Allocate(sizeof(MeshDrawData)) : nullptr;
    if (memory == nullptr)
        return -1;
    // Lives in the request's page allocator and is handed to the node as its user data.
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
    // The skinned buffer belongs to this renderer alone, so no batched draw is offered.
    node.callbacks.drawBatched = nullptr;
    node.callbacks.cleanup = MeshNodeCleanupCallback;
    // Replaces bit 0x02 and keeps the others: flags of 0x03 become 0x01 when skinned motion
    // vectors are off.
    node.motionFlags = static_cast<uint8_t>((node.motionFlags & ~0x02u) | (m_SkinnedMotionVectors ? 0x02u : 0u));
    return request.nodeIndex;
}

// Swaps the two buffers without copying. If A is current and B previous, A becomes previous and B
// is the one the next skinning writes. This has to happen before that skinning, or last frame's
// vertices would be overwritten.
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
    // Turning the setting on allocates nothing; the next StorePreviousTransform supplies the
    // previous buffer.
    if (!value)
        DeleteOutputBuffer(m_PreviousSkinnedVertexBuffer);
    m_SkinnedMotionVectors = value;
}

// Order matters: the wait for the CPU job comes before its output buffers are deleted.
void SkinnedMeshRenderer::ReleaseGPUResources()
{
    ReleaseSkinningHandle();
    // A job may still write the mapped buffer.
    WaitForJobFence(m_CpuSkinningFence);
    DeleteOutputBuffer(m_SkinnedVertexBuffer);
    DeleteOutputBuffer(m_PreviousSkinnedVertexBuffer);
    if (s_OutputProvider != nullptr)
        s_OutputProvider->releaseGpuSkinningObjects(m_GpuSkinningObject, m_BoneMatrixBuffer);
}

void SkinnedMeshRenderer::CreateGPUSkinningResources()
{
    if (s_OutputProvider != nullptr)
        s_OutputProvider->createGpuSkinningObjects(m_GpuSkinningObject, m_BoneMatrixBuffer);
}

void SkinnedMeshRenderer::OnLoaded()
{
    CreateGPUSkinningResources();
    Renderer::OnLoaded();
    UpdateCachedMesh();
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->OnRendererLoaded(*this);
    // Vertices kept from before the load would give false motion against the new ones.
    DeleteOutputBuffer(m_PreviousSkinnedVertexBuffer);
}

namespace
{
// Slots below the high water mark can be empty, so null entries are skipped. Without a manager
// nothing is called.
template<typename Function>
void ForEachManagedRenderer(Function function)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager == nullptr)
        return;
    for (int32_t slot = 0; slot < manager->GetHighWater(); ++slot)
        if (SkinnedMeshRenderer* renderer = manager->GetRenderer(slot))
            function(*renderer);
}
}

// Releases the skinning objects as well as the buffers; CreateSkinnedRenderersGPUSkinningResources
// makes the objects again, while buffers return as each renderer is next skinned.
void ReleaseSkinnedRenderersGPUResources()
{
    ForEachManagedRenderer([](SkinnedMeshRenderer& renderer) { renderer.ReleaseGPUResources(); });
}

void CreateSkinnedRenderersGPUSkinningResources()
{
    ForEachManagedRenderer([](SkinnedMeshRenderer& renderer) { renderer.CreateGPUSkinningResources(); });
}
