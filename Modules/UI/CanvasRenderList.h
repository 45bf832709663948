// A canvas's flat list of render records, one per attached canvas renderer and one per nested
// canvas, in hierarchy order: each record is a renderer's whole drawing state in canvas space, so
// that the batch jobs read it without touching components, transforms or objects.
#pragma once

#include "Modules/UI/UIBatchTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

class CanvasRenderList;
class CanvasRenderer;
struct JobFence;
struct SharedMeshData;

inline constexpr int kMaxCanvasRendererSubMeshes = 8;

enum CanvasRenderListDirtyFlags : uint16_t
{
    kCanvasBatchesDirty = 2,
    kCanvasHierarchyDirty = 4,
    kCanvasDirty = kCanvasBatchesDirty | kCanvasHierarchyDirty,
};

enum CanvasRecordChangeLevel : uint16_t
{
    kChangeLevelLayout = 2,
    kChangeLevelColor = 4,
};

// A renderer's link to its record; detached is {null, -1, -1, -1}.
struct CanvasRenderHandle
{
    CanvasRenderList* list = nullptr;
    int32_t recordIndex = -1;
    int32_t handleIndex = -1;
    int32_t absoluteDepth = -1;
    // The renderer the handle belongs to (for the totals check), set once.
    CanvasRenderer* owner = nullptr;

    bool IsAttached() const { return list != nullptr; }
    void Detach()
    {
        list = nullptr;
        recordIndex = -1;
        handleIndex = -1;
        absoluteDepth = -1;
    }
};

struct CanvasRenderRecord
{
    int32_t materialIDs[kMaxCanvasRendererSubMeshes];
    SubMesh subMeshes[kMaxCanvasRendererSubMeshes];
    int32_t drawCount;
    int32_t textureID;
    int32_t alphaTextureID;
    float texelSize[4];
    // The record holds one reference.
    SharedMeshData* mesh;
    int32_t recordIndex;
    Matrix4x4f transform;
    UIBounds localBounds;
    UIBounds bounds;
    float rectMin[4];
    float rectMax[4];
    float color[4];
    float groupAlpha;
    float clipRect[4];
    uint16_t changeLevel;
    uint8_t isAlphaOnlyTexture;
    uint8_t hasRectClipping;
    uint8_t isNestedCanvas;
    uint8_t isCoplanar;
    uint8_t cull;

    void SetDefaults(int32_t index);
    // Drops the held mesh reference (the last one destroys the shared data).
    void ReleaseMesh();
    // Takes a reference on the mesh data and copies its first submesh descriptors; a submesh whose
    // vertices or indices lie outside the mesh's data is copied with no vertices and no indices,
    // so that it is never drawn. drawCount is min(slot count, submesh count, 8).
    void SetMesh(SharedMeshData* mesh, int32_t slotCount);
    // bounds, rectMin, rectMax and isCoplanar from localBounds through transform.
    void UpdateBounds();
};

// Whether the list's totals are the sums of its attached renderers' contributions.
bool CheckRenderListTotals(const CanvasRenderList& list);
// Whether a submesh's vertex range lies inside the mesh's vertices and its indices inside the
// index data.
bool IsSubMeshInsideMesh(const SharedMeshData& mesh, const SubMesh& subMesh);
// The rectangle pair of a canvas-space box.
void SetRecordRect(const UIBounds& bounds, float rectMin[4], float rectMax[4]);

class CanvasRenderList
{
public:
    CanvasRenderList();
    ~CanvasRenderList();
    CanvasRenderList(const CanvasRenderList&) = delete;
    CanvasRenderList& operator=(const CanvasRenderList&) = delete;

    void AddRecord(CanvasRenderHandle& handle);
    void RemoveRecord(CanvasRenderHandle& handle);
    // Detaches every handle of this list and empties it, keeping the arrays' memory; waits for
    // the batch fence first (the batch jobs may still read the records).
    void Reset(JobFence& batchFence);
    // Reset, then frees the arrays.
    void Destroy(JobFence& batchFence);
    // A placeholder record for a nested canvas (the caller fills its transform and bounds).
    CanvasRenderRecord& AppendRecord();

    int32_t GetRecordCount() const { return int32_t(records.size()); }
    CanvasRenderRecord* GetRecords() { return records.data(); }
    const CanvasRenderRecord* GetRecords() const { return records.data(); }
    bool IsHierarchyDirty() const { return (dirtyFlags & kCanvasHierarchyDirty) != 0; }
    bool IsBatchesDirty() const { return (dirtyFlags & kCanvasBatchesDirty) != 0; }
    void MarkHierarchyDirty() { dirtyFlags |= kCanvasHierarchyDirty; }
    void MarkBatchesDirty() { dirtyFlags |= kCanvasBatchesDirty; }
    void MarkDirty() { dirtyFlags |= kCanvasDirty; }
    // The fence of the batch jobs that read the records (the owning canvas's); every writer of
    // the records waits for it first.
    void SetBatchFence(JobFence* fence) { m_BatchFence = fence; }
    void WaitForBatchJobs();

    Matrix4x4f canvasMatrix;
    dynamic_array<CanvasRenderHandle*> handles;
    dynamic_array<CanvasRenderRecord> records;
    int32_t vertexCount;
    int32_t indexCount;
    uint16_t dirtyFlags;

private:
    void DetachAndRelease(JobFence& batchFence);
    JobFence* m_BatchFence = nullptr;
};
