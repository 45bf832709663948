// Reordering a mesh's triangles for a small first-in-first-out vertex cache, and its vertices by
// first use. The triangle scan is quadratic in the triangle count: meant for tools and tests, not
// frames.
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>

namespace
{
// Two separate jobs work on the mesh here. Triangle sub-meshes are reordered greedily against a
// simulated cache: ReorderMesh reads a sub-mesh, ReorderTriangles picks the next triangle by how
// many corners are already cached, and the result is written back under the same base vertex.
// Vertex compaction numbers vertices in the order the indices first reach them, then applies that
// one map to the indices, the vertex channels, the bone weights and the blend-shape deltas, so
// that they stay in step.
constexpr int kCacheSize = 16;

// Greedy choice: each step scans the triangles not yet emitted and takes the one with the most
// cached corners for kBest, or the fewest otherwise. The comparison is strict, so a tie goes to
// the lowest triangle index.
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
        // The starting scores lie just outside the possible range of 1 to 4, so the first
        // remaining triangle is accepted and chosen becomes a valid index.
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
                // 4 means all three corners are cached and 1 means none is, so no later triangle
                // could beat it.
                if (score == (kBest ? 4 : 1))
                    break;
            }
        }
        emitted[chosen] = 1;
        for (int k = 0; k < 3; ++k)
        {
            const int32_t v = triangles[chosen * 3 + k];
            ordered.push_back(v);
            // A hit does not renew its slot, which keeps the cache first-in-first-out. An index
            // outside the vertices is still emitted but never cached, because inCache has no entry
            // for it.
            if (v < 0 || uint32_t(v) >= vertexCount || inCache[v])
                continue;
            // The old occupant's flag must be cleared before its slot is overwritten; -1 marks a
            // slot not filled yet.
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
        // Scoring needs absolute vertex numbers, while SetIndices is given the base vertex
        // separately: with base 2, absolute 5 is stored as 3.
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

namespace
{
// As the largest uint32_t it also sorts behind every real vertex number, which the trimming of
// blend-shape frames relies on.
constexpr uint32_t kUnusedVertex = 0xFFFFFFFFu;

// Blend-shape deltas follow their vertices; deltas of dropped vertices leave their frame, and the
// frames after it move down by what left.
void RemapBlendShapeVertices(BlendShapeData& shapes, const dynamic_array<uint32_t>& oldToNew)
{
    dynamic_array<BlendShapeVertex> kept(kMemTempAlloc);
    kept.reserve(shapes.vertices.size());
    for (MeshBlendShape& frame : shapes.shapes)
    {
        const size_t first = kept.size();
        const uint64_t end = uint64_t(frame.firstVertex) + frame.vertexCount;
        for (uint64_t v = frame.firstVertex; v < end && v < shapes.vertices.size(); ++v)
        {
            BlendShapeVertex delta = shapes.vertices[size_t(v)];
            delta.index = delta.index < oldToNew.size() ? oldToNew[delta.index] : kUnusedVertex;
            kept.push_back(delta);
        }
        // Sorting gathers the dropped deltas at the frame's end, where the loop below cuts them
        // off, and leaves the rest in ascending order of new vertex.
        std::sort(kept.begin() + first, kept.end(), [](const BlendShapeVertex& a, const BlendShapeVertex& b) { return a.index < b.index; });
        size_t last = kept.size();
        while (last > first && kept[last - 1].index == kUnusedVertex)
            --last;
        kept.resize_uninitialized(last);
        frame.firstVertex = uint32_t(first);
        frame.vertexCount = uint32_t(last - first);
    }
    shapes.vertices.resize_uninitialized(kept.size());
    if (!kept.empty())
        std::memcpy(static_cast<void*>(shapes.vertices.data()), kept.data(), kept.size() * sizeof(BlendShapeVertex));
}
}

void Mesh::ReorderVerticesByFirstUse()
{
    const uint32_t vertexCount = GetVertexCount();
    dynamic_array<uint32_t> oldToNew(vertexCount, kUnusedVertex, kMemTempAlloc);
    dynamic_array<uint32_t> newToOld(kMemTempAlloc);
    newToOld.reserve(vertexCount);
    // Every sub-mesh is renumbered before any is written, so a mesh whose indices leave its
    // vertices is left as it was.
    // Every sub-mesh is renumbered before any is written, so a mesh whose indices leave its
    // vertices is left as it was.
    dynamic_array<int32_t> all(kMemTempAlloc), one(kMemTempAlloc);
    dynamic_array<uint32_t> starts(kMemTempAlloc);
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        // Each sub-mesh keeps its own topology; its indices come back relative to vertex 0.
        GetIndices(one, s, true);
        starts.push_back(uint32_t(all.size()));
        for (int32_t index : one)
        {
            const uint32_t old = uint32_t(index);
            if (old >= vertexCount)
                return;
            if (oldToNew[old] == kUnusedVertex)
            {
                // The next free number is the count handed out so far: indices 4, 2, 5 become 0,
                // 1, 2.
                oldToNew[old] = uint32_t(newToOld.size());
                newToOld.push_back(old);
            }
            all.push_back(int32_t(oldToNew[old]));
        }
    }
    // The closing entry lets starts[s + 1] - starts[s] give the last sub-mesh's length too.
    starts.push_back(uint32_t(all.size()));
    // The collected indices are absolute, so the base vertex becomes 0. New numbers never exceed
    // the old vertex range, so they fit before the vertices shrink as well as after.
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        SetIndices(reinterpret_cast<const uint32_t*>(all.data() + starts[s]), starts[s + 1] - starts[s], s, GetSharedData().subMeshes[s].topology,
            false, 0);
    SharedMeshData& data = GetWritableSharedData();
    RemapVertexDataChannels(newToOld.data(), uint32_t(newToOld.size()), data.vertexData);
    if (data.skin.size() == vertexCount)
    {
        dynamic_array<BoneWeights4, 16> skin(data.skin.get_memory_label());
        skin.resize_uninitialized(newToOld.size());
        for (size_t v = 0; v < newToOld.size(); ++v)
            skin[v] = data.skin[newToOld[v]];
        data.skin.swap(skin);
        ClearSkinCaches();
    }
    RemapBlendShapeVertices(GetBlendShapeDataForWriting(), oldToNew);
    MarkModified(kShaderChannelAllMask, true);
}
