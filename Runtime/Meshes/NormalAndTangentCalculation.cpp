#include "Runtime/Meshes/NormalAndTangentCalculation.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TangentFrames.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"

#include <cmath>
#include <cstring>

namespace
{
template<typename T>
T Load(StridedView view, uint32_t i)
{
    T v;
    std::memcpy(&v, view.data + size_t(i) * view.stride, sizeof(T));
    return v;
}

template<typename T>
void Store(StridedView view, uint32_t i, const T& v)
{
    std::memcpy(view.data + size_t(i) * view.stride, &v, sizeof(T));
}
}

void CalculateVertexNormals(StridedView positions, const uint32_t* triangles, uint32_t vertexCount, uint32_t triangleCount,
    StridedView normals)
{
    for (uint32_t v = 0; v < vertexCount; ++v)
        Store(normals, v, Vector3f(0, 0, 0));
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t i0 = triangles[t * 3], i1 = triangles[t * 3 + 1], i2 = triangles[t * 3 + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f p0 = Load<Vector3f>(positions, i0);
        const Vector3f n = Cross(Load<Vector3f>(positions, i1) - p0, Load<Vector3f>(positions, i2) - p0);
        Store(normals, i0, Load<Vector3f>(normals, i0) + n);
        Store(normals, i1, Load<Vector3f>(normals, i1) + n);
        Store(normals, i2, Load<Vector3f>(normals, i2) + n);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f n = Load<Vector3f>(normals, v);
        const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
        if (squared != 0.0f)
            Store(normals, v, n * (1.0f / std::sqrt(squared)));
    }
}

void CalculateVertexTangents(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents)
{
    for (uint32_t v = 0; v < vertexCount; ++v)
        Store(tangents, v, Vector4f(0, 0, 0, 0));
    dynamic_array<TangentAccumulator> sums(kMemTempAlloc);
    sums.resize_initialized(vertexCount, TangentAccumulator{});
    if (sums.size() != vertexCount)
        return;
    for (uint32_t i = 0; i + 3 <= indexCount; i += 3)
    {
        const uint32_t corner[3] = {indices[i], indices[i + 1], indices[i + 2]};
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        Vector3f p[3];
        Vector2f uv[3];
        for (int k = 0; k < 3; ++k)
        {
            p[k] = Load<Vector3f>(positions, corner[k]);
            uv[k] = Load<Vector2f>(uvs, corner[k]);
        }
        TangentAccumulator contribution[3];
        ComputeTriangleTangentContributions(p, uv, contribution);
        for (int k = 0; k < 3; ++k)
        {
            TangentAccumulator& sum = sums[corner[k]];
            for (int c = 0; c < 3; ++c)
            {
                sum.tangent[c] += contribution[k].tangent[c];
                sum.bitangent[c] += contribution[k].bitangent[c];
            }
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        Vector4f tangent;
        FinalizeVertexTangent(sums[v], Load<Vector3f>(normals, v), &tangent);
        Store(tangents, v, tangent);
    }
}

float CalculateMeshSurfaceArea(const Matrix4x4f& matrix, const Mesh& mesh)
{
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh.GetAllTriangles(triangles);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(mesh.GetVertexCount());
    if (positions.size() != mesh.GetVertexCount())
        return 0;
    mesh.GetVertices(positions.data());
    for (Vector3f& p : positions)
        p = matrix.MultiplyPoint3(p);
    double area = 0;
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
    {
        const uint32_t a = uint32_t(triangles[t]), b = uint32_t(triangles[t + 1]), c = uint32_t(triangles[t + 2]);
        if (a >= positions.size() || b >= positions.size() || c >= positions.size())
            continue;
        const Vector3f n = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        area += 0.5 * std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    }
    return float(area);
}
