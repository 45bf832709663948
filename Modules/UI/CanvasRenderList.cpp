// The canvas render list: records with their defaults, the renderers' handles, and the mesh
// references the records hold.
#include "Modules/UI/CanvasRenderList.h"

#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Stores a canvas's drawing records and the handles through which renderers find them. AddRecord
// links a handle to a new record by index, while AppendRecord adds a record without a handle, so
// the two arrays can differ in length and a handle keeps an index into both. A removed record
// leaves its slot in place until Reset or Destroy empties the list. Writers wait for the batch
// jobs before they touch the arrays. SetRecordRect negates the swapped half of the box, so two
// boxes overlap when one's rectMin is at most the other's rectMax in all four entries.
void SetRecordRect(const UIBounds& b, float rectMin[4], float rectMax[4])
{
    rectMin[0] = b.min[0];
    rectMin[1] = b.min[1];
    rectMin[2] = -b.max[0];
    rectMin[3] = -b.max[1];
    rectMax[0] = b.max[0];
    rectMax[1] = b.max[1];
    rectMax[2] = -b.min[0];
    rectMax[3] = -b.min[1];
}

void CanvasRenderRecord::SetDefaults(int32_t index)
{
    // The wipe nulls mesh without releasing it, so this belongs on a record that holds no mesh, as
    // the fresh one in AppendRecord.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (SubMesh& subMesh : subMeshes)
    {
        subMesh = SubMesh();
        subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    recordIndex = index;
    transform.SetIdentity();
    localBounds = UIBounds::Empty();
    bounds = UIBounds::Empty();
    SetRecordRect(bounds, rectMin, rectMax);
    for (float& c : color)
        c = 1.0f;
    groupAlpha = 1.0f;
    isCoplanar = 1;
}

void CanvasRenderRecord::ReleaseMesh()
{
    ReleaseSharedMeshData(mesh);
    // RemoveRecord releases a record that stays in the array, and DetachAndRelease visits it
    // again; the null keeps the reference from being given back twice.
    mesh = nullptr;
}

bool IsSubMeshInsideMesh(const SharedMeshData& mesh, const SubMesh& subMesh)
{
    // Summed in 64 bits because 4294967290 + 10 would wrap to 4 in 32 bits and pass the test.
    const uint64_t vertexEnd = uint64_t(subMesh.firstVertex) + subMesh.vertexCount;
    const uint64_t indexSize = mesh.indexFormat == kMeshIndexFormat32 ? 4 : 2;
    // With 16-bit indices, firstByte 12 and 6 indices end at byte 24; with 32-bit indices they end
    // at 36.
    const uint64_t indexEnd = uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * indexSize;
    return vertexEnd <= mesh.vertexData.GetVertexCount() && indexEnd <= mesh.indexBuffer.size() && subMesh.firstByte % indexSize == 0;
}

void CanvasRenderRecord::SetMesh(SharedMeshData* data, int32_t slotCount)
{
    // The old mesh goes before the new one is retained, so the caller must hold its own reference
    // on data; CanvasRenderer does so through m_MeshData.
    ReleaseMesh();
    if (data != nullptr)
    {
        data->refCount.fetch_add(1, std::memory_order_relaxed);
        mesh = data;
        const int32_t subMeshCount = int32_t(data->subMeshes.size());
        const int32_t copied = std::min(subMeshCount, kMaxCanvasRendererSubMeshes);
        for (int32_t i = 0; i < copied; ++i)
        {
            subMeshes[i] = data->subMeshes[size_t(i)];
            if (!IsSubMeshInsideMesh(*data, subMeshes[i]))
            {
                // The submesh is emptied rather than skipped, so that submesh i still pairs with
                // material slot i.
                subMeshes[i].vertexCount = 0;
                subMeshes[i].indexCount = 0;
            }
        }
        // With 10 submeshes, 3 slots give 3 draws and 12 slots give 8; a negative slot count gives
        // 0.
        drawCount = std::max(0, std::min(std::min(slotCount, subMeshCount), kMaxCanvasRendererSubMeshes));
    }
    else
        drawCount = 0;
    changeLevel = kChangeLevelLayout;
}

void CanvasRenderRecord::UpdateBounds()
{
    // Reads localBounds and transform, so both must be up to date before the call.
    BoundsMinMax local(Vector3f(localBounds.min[0], localBounds.min[1], localBounds.min[2]),
        Vector3f(localBounds.max[0], localBounds.max[1], localBounds.max[2]));
    BoundsMinMax world;
    TransformBoundsMinMax(local, transform, world);
    bounds = UIBounds{{world.m_Min.x, world.m_Min.y, world.m_Min.z}, {world.m_Max.x, world.m_Max.y, world.m_Max.z}};
    SetRecordRect(bounds, rectMin, rectMax);
    // Coplanar means lying in the canvas plane z = 0, not merely flat: a flat box at z = 5 gives
    // 0.
    isCoplanar = std::fabs(bounds.min[2]) <= 0.001f && std::fabs(bounds.max[2]) <= 0.001f ? 1 : 0;
    changeLevel = kChangeLevelLayout;
}

CanvasRenderList::CanvasRenderList()
    : handles(kMemDynamicArray), records(kMemDynamicArray), vertexCount(0), indexCount(0), dirtyFlags(0)
{
    canvasMatrix.SetIdentity();
}

CanvasRenderList::~CanvasRenderList()
{
    // Whoever destroys the list has waited for its batch jobs already.
    JobFence none;
    // Destroy still looks through m_BatchFence, so a fence given to SetBatchFence must outlive the
    // list or be replaced by null first.
    Destroy(none);
}

CanvasRenderRecord& CanvasRenderList::AppendRecord()
{
    WaitForBatchJobs();
    const int32_t index = int32_t(records.size());
    // Growing the array may move the records, hence the wait above; for the same reason the
    // returned reference should not be kept across another append.
    CanvasRenderRecord& record = records.emplace_back();
    record.SetDefaults(index);
    return record;
}

void CanvasRenderList::WaitForBatchJobs()
{
    if (m_BatchFence != nullptr && m_BatchFence->group != nullptr)
        WaitForJobFence(*m_BatchFence);
}

void CanvasRenderList::AddRecord(CanvasRenderHandle& handle)
{
    WaitForBatchJobs();
    handle.list = this;
    // Both indices are taken before the append: with 5 records and 3 handles the new link is
    // record 5, handle 3.
    handle.recordIndex = int32_t(records.size());
    handle.handleIndex = int32_t(handles.size());
    AppendRecord();
    handles.push_back(&handle);
    dirtyFlags |= kCanvasDirty;
}

void CanvasRenderList::RemoveRecord(CanvasRenderHandle& handle)
{
    if (handle.list != nullptr)
    {
        WaitForBatchJobs();
        if (handle.list == this)
        {
            if (handle.recordIndex >= 0 && handle.recordIndex < int32_t(records.size()))
                records[size_t(handle.recordIndex)].ReleaseMesh();
            // The slot is nulled, not erased, so the indices stored in the other handles stay
            // right.
            if (handle.handleIndex >= 0 && handle.handleIndex < int32_t(handles.size()))
                handles[size_t(handle.handleIndex)] = nullptr;
        }
        handle.Detach();
    }
    dirtyFlags |= kCanvasDirty;
}

void CanvasRenderList::DetachAndRelease(JobFence& batchFence)
{
    if (batchFence.group != nullptr)
        WaitForJobFence(batchFence);
    WaitForBatchJobs();
    for (CanvasRenderHandle* handle : handles)
    {
        // A handle may have been added to another list since, which overwrites its link but not
        // this slot; such a handle must stay attached there.
        if (handle != nullptr && handle->list == this)
            handle->Detach();
    }
    handles.clear();
    // The records hold raw pointers, so clearing the array alone would leak their mesh references.
    for (CanvasRenderRecord& record : records)
        record.ReleaseMesh();
    records.clear();
}

void CanvasRenderList::Reset(JobFence& batchFence)
{
    DetachAndRelease(batchFence);
    // Zero totals match the zero contributions that AttachToRenderList gives the renderers it adds
    // again.
    vertexCount = 0;
    indexCount = 0;
    dirtyFlags = 0;
}

void CanvasRenderList::Destroy(JobFence& batchFence)
{
    DetachAndRelease(batchFence);
    handles.clear_dealloc();
    records.clear_dealloc();
    vertexCount = 0;
    indexCount = 0;
}
