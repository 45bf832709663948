// MeshIntermediateRenderer: one sub-mesh of a mesh drawn with one material for one frame (or one
// camera), queued by script mesh draws. Blocks come from the "MeshIntermediateRenderer" pool.
#pragma once

#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstddef>
#include <cstdint>

class IntermediateRenderers;

class MeshIntermediateRenderer : public IntermediateRenderer, public MeshListener
{
public:
    // Null when the pool is not set up; a request larger than a block is refused by the pool.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    MeshIntermediateRenderer();
    ~MeshIntermediateRenderer() override;

    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    int GetSubMeshIndexForMaterial(int) const override { return m_SubMeshIndex; }

    // The destroyed mesh is forgotten; the renderer then yields no node.
    void OnMeshDeleted(Mesh& mesh) override;
    void OnMeshBoundsChanged(Mesh&) override {}

    // Links the renderer into the mesh's listeners; an index outside the mesh's sub-meshes becomes 0.
    // Without a mesh the index is kept as given.
    void AttachMesh(Mesh* mesh, int subMeshIndex);
    Mesh* GetMesh() const { return m_Mesh; }
    int GetSubMeshIndex() const { return m_SubMeshIndex; }

private:
    MeshListenerNode m_ListNode;
    Mesh* m_Mesh;
    int32_t m_SubMeshIndex;
};

// Queues a mesh renderer on the camera's own list (camera id = the camera's instance id) or, for
// camera id 0, on the global list. Null when no block could be had.
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& worldMatrix, Mesh* mesh, int32_t materialID, int layer,
    uint8_t shadowCastingMode, bool receiveShadows, int subMeshIndex, uint64_t sceneCullingMask, int32_t cameraID);

// The list a creator appends to: the camera's own (made on first use) or the global one; null when
// neither exists (outside the runtime's lifetime).
IntermediateRenderers* GetIntermediateRendererList(int32_t cameraID);
