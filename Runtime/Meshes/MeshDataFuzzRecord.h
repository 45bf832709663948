// What the mesh data fuzz target reads: the vertex data, blend shapes and compressed form of a
// mesh in their stored order, and what a load does with them afterwards.
#pragma once

#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"

struct MeshDataFuzzRecord
{
    VertexData vertexData;
    BlendShapeData shapes;
    CompressedMesh compressed;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(shapes, "m_Shapes");
        transfer.Transfer(vertexData, "m_VertexData");
        transfer.Transfer(compressed, "m_CompressedMesh");
    }

    // The checks and the decoding a mesh load runs on what was read.
    void AfterRead()
    {
        ValidateBlendShapeDataAfterLoad(shapes, vertexData.GetVertexCount(), 0);
        Mesh mesh(kMemBaseObject);
        compressed.Decode(mesh);
        mesh.RecalculateBounds();
        mesh.CleanupBeforeDestroy();
    }
};
