// Test and benchmark support: a render-node provider that writes one mesh node the way the mesh
// renderer does, drawn through the mesh draw path.
#pragma once

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawData.h"

#include <new>

// Puts a single mesh into a render-node queue for tests. The constructor keeps a reference to the
// mesh but copies the matrix, so the mesh has to outlive the provider. AddAsRenderNode builds the
// draw data, fills the node at the requested index and hands over the draw callbacks; the node's
// cleanup callback later releases that data.
class MeshNodeProvider : public RenderNodeProvider
{
public:
    MeshNodeProvider(Mesh& mesh, const Matrix4x4f& matrix, int32_t transformType = 0, uint16_t staticSubMeshes = 0, uint8_t type = 1)
        : RenderNodeProvider(type), m_Mesh(mesh), m_Matrix(matrix), m_TransformType(transformType), m_StaticSubMeshes(staticSubMeshes)
    {
    }
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        // Placement new puts the data in memory from the request's allocator, so it is given up
        // through MeshDrawData::Release in the cleanup callback and not with delete.
        MeshDrawData* data = new (request.allocator->Allocate(sizeof(MeshDrawData))) MeshDrawData();
        MeshDrawData::Init(*data, m_Mesh, nullptr, 0, nullptr, nullptr);
        RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
        node = RenderNode();
        node.worldMatrix = m_Matrix;
        node.transformType = m_TransformType;
        node.rendererType = GetRendererType();
        node.staticBatchSubMeshCount = m_StaticSubMeshes;
        node.meshRenderID = m_Mesh.GetMeshID();
        node.userData = data;
        node.callbacks.draw = DrawMeshNodeSingle;
        node.callbacks.drawBatched = DrawMeshNodesBatched;
        node.callbacks.cleanup = [](RenderNodeQueue& q, uint32_t index) { MeshDrawData::Release(*static_cast<MeshDrawData*>(q.GetNode(index).userData)); };
        return request.nodeIndex;
    }

private:
    Mesh& m_Mesh;
    Matrix4x4f m_Matrix;
    int32_t m_TransformType;
    uint16_t m_StaticSubMeshes;
};
