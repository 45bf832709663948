// Reordering a mesh's triangles for a small first-in-first-out vertex cache. The scan over the
// remaining triangles is quadratic in the triangle count: meant for tools and tests, not frames.
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>

namespace
{
constexpr int kCacheSize = 16;

template<bool kBest>
void ReorderTriangles(dynamic_array<int32_t>& triangles, uint32_t vertexCount)
{
    const size_t triangleCount = triangles.size() / 3;
    dynamic_array<int32_t> ordered(kMemTempAlloc);
    ordered.reserve(triangles.size());
    dynamic_array<uint8_t> emitted(triangleCount, 0, kMemTempAlloc);
    dynamic_array<uint8_t> inCache(vertexCount, 0, kMemTempAlloc);
    int32_t cache[kCacheSize];
    std::fill(std::begin(cache), std::end(cache), -1);
    int oldest = 0;
    const auto cached = [&](int32_t v) { return v >= 0 && uint32_t(v) < vertexCount && inCache[v] != 0; };
    for (size_t step = 0; step < triangleCount; ++step)
    {
        size_t chosen = triangleCount;
        int chosenScore = kBest ? 0 : 5;
        for (size_t t = 0; t < triangleCount; ++t)
        {
            if (emitted[t])
                continue;
            const int score = 1 + int(cached(triangles[t * 3])) + int(cached(triangles[t * 3 + 1])) + int(cached(triangles[t * 3 + 2]));
            if (kBest ? score > chosenScore : score < chosenScore)
            {
                chosen = t;
                chosenScore = score;
                if (score == (kBest ? 4 : 1))
                    break;
            }
        }
        emitted[chosen] = 1;
        for (int k = 0; k < 3; ++k)
        {
            const int32_t v = triangles[chosen * 3 + k];
            ordered.push_back(v);
            if (v < 0 || uint32_t(v) >= vertexCount || inCache[v])
                continue;
            if (cache[oldest] >= 0)
                inCache[cache[oldest]] = 0;
            cache[oldest] = v;
            inCache[v] = 1;
            oldest = (oldest + 1) % kCacheSize;
        }
    }
    triangles.swap(ordered);
}

template<bool kBest>
void ReorderMesh(Mesh& mesh)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        if (mesh.GetSharedData().subMeshes[s].topology != kPrimitiveTriangles)
            continue;
        const uint32_t baseVertex = mesh.GetSharedData().subMeshes[s].baseVertex;
        dynamic_array<int32_t> triangles(kMemTempAlloc);
        mesh.GetTriangles(triangles, s, true);
        ReorderTriangles<kBest>(triangles, vertexCount);
        for (int32_t& index : triangles)
            index -= int32_t(baseVertex);
        mesh.SetIndices(reinterpret_cast<const uint32_t*>(triangles.data()), uint32_t(triangles.size()), s, kPrimitiveTriangles, false, baseVertex);
    }
}
}

void Mesh::OptimizeTriangleOrder()
{
    ReorderMesh<true>(*this);
}

void Mesh::WorstCaseTriangleOrder()
{
    ReorderMesh<false>(*this);
}
