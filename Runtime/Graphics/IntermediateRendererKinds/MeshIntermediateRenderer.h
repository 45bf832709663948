// The mesh-bound intermediate renderers, queued by script mesh draws for one frame (or one
// camera): MeshIntermediateRenderer (one sub-mesh with one material),
// InstancedMeshIntermediateRenderer (one sub-mesh once per instance matrix) and
// IndirectMeshIntermediateRenderer (one sub-mesh with draw arguments the GPU reads from a buffer).
// Each kind's blocks come from a pool of its own.
#pragma once

#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawData.h"

#include <cstddef>
#include <cstdint>

class GfxBuffer;
class PropertySheet;

// What the mesh-bound kinds share: the mesh (forgotten when it is destroyed, after which the
// renderer yields no node), its sub-mesh index and the link into the mesh's listeners.
class MeshBoundIntermediateRenderer : public IntermediateRenderer, public MeshListener
{
public:
    ~MeshBoundIntermediateRenderer() override;

    int GetSubMeshIndexForMaterial(int) const override { return m_SubMeshIndex; }
    void OnMeshDeleted(Mesh& mesh) override;
    void OnMeshBoundsChanged(Mesh&) override {}

    // Links the renderer into the mesh's listeners and stores the index; with clamp, an index
    // outside the mesh's sub-meshes becomes 0. Without a mesh the index is kept as given.
    void AttachMesh(Mesh* mesh, int subMeshIndex, bool clamp);
    Mesh* GetMesh() const { return m_Mesh; }
    int GetSubMeshIndex() const { return m_SubMeshIndex; }

protected:
    MeshBoundIntermediateRenderer() : m_Mesh(nullptr), m_SubMeshIndex(0) {}
    // The default fill, the mesh's render id and sub-mesh, and a draw record whose first member is
    // the mesh's draw data (recordSize bytes from the request's pages); null when there is no node.
    RenderNode* PrepareMeshNode(RenderNodeQueue& queue, const RenderNodeRequest& request, size_t recordSize);

    MeshListenerNode m_ListNode;
    Mesh* m_Mesh;
    int32_t m_SubMeshIndex;
};

class MeshIntermediateRenderer : public MeshBoundIntermediateRenderer
{
public:
    // Null when the pool is not set up; a request larger than a block is refused by the pool.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
};

class IndirectMeshIntermediateRenderer : public MeshBoundIntermediateRenderer
{
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    // Created and destroyed on the main thread, where a released arguments buffer is forgotten.
    IndirectMeshIntermediateRenderer(GfxBuffer* arguments, uint32_t argumentOffset);
    ~IndirectMeshIntermediateRenderer() override;
    // Adds no node once the arguments buffer has been forgotten.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    GfxBuffer* GetArguments() const { return m_Arguments; }
    uint32_t GetArgumentOffset() const { return m_ArgumentOffset; }

private:
    friend void ForgetIndirectMeshArguments(const GfxBuffer* arguments);

    GfxBuffer* m_Arguments;
    uint32_t m_ArgumentOffset;
};

// Drawn once per instance matrix, only through GPU instancing: the instance sheet holds the
// matrices and the per-instance values of the block.
class InstancedMeshIntermediateRenderer : public MeshBoundIntermediateRenderer
{
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    // Takes over the sheet's reference.
    explicit InstancedMeshIntermediateRenderer(PropertySheet* instanceProperties) : m_InstanceProperties(instanceProperties) {}
    ~InstancedMeshIntermediateRenderer() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    PropertySheet* GetInstanceProperties() const { return m_InstanceProperties; }

private:
    PropertySheet* m_InstanceProperties;
};

// The draw record of an instanced mesh node; the node holds one reference on the sheet.
struct InstancedMeshNodeRecord
{
    MeshDrawData drawData;
    PropertySheet* instanceProperties;
};

// The draw record of an indirect mesh node.
struct IndirectMeshNodeRecord
{
    MeshDrawData drawData;
    GfxBuffer* arguments;
    uint32_t argumentOffset;
};

// Queues a mesh renderer on the camera's own list (camera id = the camera's instance id) or, for
// camera id 0, on the global list. Null when no block could be had.
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& worldMatrix, Mesh* mesh, int32_t materialID, int layer,
    uint8_t shadowCastingMode, bool receiveShadows, int subMeshIndex, uint64_t sceneCullingMask, int32_t cameraID);
// Queues an instanced draw placed at the centre of the box around the mesh's bounds moved by every
// instance matrix. Without instances (or matrices) nothing is queued and the result is null: the
// box around no instances has no finite centre.
InstancedMeshIntermediateRenderer* AddInstancedMeshIntermediateRenderer(Mesh* mesh, int subMeshIndex, int32_t materialID,
    uint8_t shadowCastingMode, bool receiveShadows, int layer, uint64_t sceneCullingMask, int32_t cameraID, const Matrix4x4f* matrices,
    int instanceCount, const PropertySheet* block);
// Queues an indirect draw placed at the bounds' centre; nothing (null) without an arguments buffer.
// A block's hashes are brought up to date and it is copied into the renderer's own sheet.
IndirectMeshIntermediateRenderer* AddIndirectMeshIntermediateRenderer(Mesh* mesh, int subMeshIndex, int32_t materialID, const AABB& bounds,
    PropertySheet* block, uint8_t shadowCastingMode, bool receiveShadows, int layer, uint64_t sceneCullingMask, int32_t cameraID,
    GfxBuffer* arguments, uint32_t argumentOffset);

// Clears the arguments buffer of every queued indirect renderer that holds it (main thread): the
// buffer's owner is deleting it before the camera draws the queue.
void ForgetIndirectMeshArguments(const GfxBuffer* arguments);

// The callbacks of instanced mesh nodes. They draw only in batches that carry the render loop's
// instancing batch, each entry's sub-mesh once per instance of the node's sheet; a single draw
// does nothing. The cleanup drops the node's draw data and its reference on the sheet.
void IntermediateNodeNoOp(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
void IntermediateNodeDrawBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);
void IntermediateNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex);

// The callbacks of indirect mesh nodes.
void DrawIndirectMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
void DrawIndirectMeshNodesBatched(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);
