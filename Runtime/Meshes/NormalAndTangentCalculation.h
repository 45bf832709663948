// The kernels behind mesh normal and tangent recalculation, working in place on strided channel
// views of interleaved vertex data, and the surface area of a transformed mesh.
#pragma once

#include <cstdint>

class Matrix4x4f;
class Mesh;

struct StridedView
{
    uint8_t* data;
    uint32_t stride;
};

// Area-weighted face normals summed per vertex and normalised; unused vertices get (0, 0, 0).
// Triangles with an index outside the vertices are skipped.
void CalculateVertexNormals(StridedView positions, const uint32_t* triangles, uint32_t vertexCount, uint32_t triangleCount,
    StridedView normals);
// The plain per-triangle loop the vector path must match bit for bit.
void CalculateVertexNormalsScalar(StridedView positions, const uint32_t* triangles, uint32_t vertexCount, uint32_t triangleCount,
    StridedView normals);
// Tangents with handedness in w, from positions, normals and the first texture coordinates.
void CalculateVertexTangents(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents);
// The vector path held to two lanes where the processor has four, so that both widths are tested.
void CalculateVertexTangentsTwoLanes(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents);
// The plain per-triangle loop the vector path must match bit for bit.
void CalculateVertexTangentsScalar(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents);
float CalculateMeshSurfaceArea(const Matrix4x4f& matrix, const Mesh& mesh);
