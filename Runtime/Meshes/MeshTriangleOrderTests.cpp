// Triangle reordering for the 16-entry vertex cache: on a grid mesh the optimised order misses the
// cache less often than the worst order (and than the order as built), and both keep every triangle.
// Vertices reordered by first use drop the unused ones with their weights and blend-shape deltas.
#include "Runtime/Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

namespace
{
// The cache test builds one grid twice, reorders one copy for the fewest misses and the other for
// the most, and compares both with the order as built through a separate cache simulation. The
// compaction test gives each vertex values derived from its old number, so that positions, weights
// and deltas can be traced to their source after renumbering.
constexpr int kGrid = 24;

// Fills the mesh with 25 x 25 = 625 vertices and 24 x 24 x 2 = 1152 triangles in sub-mesh 0.
void MakeGrid(Mesh& mesh)
{
    const uint32_t side = kGrid + 1;
    std::vector<Vector3f> positions;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            positions.push_back(Vector3f(float(x), float(y), 0));
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    // Built column-major with a stride, so the order as built already thrashes the cache.
    std::vector<uint32_t> triangles;
    for (uint32_t x = 0; x < kGrid; ++x)
        for (uint32_t y = 0; y < kGrid; ++y)
        {
            // The cell at x = 0, y = 0 has corners 0, 1, 25 and 26 and gives triangles (0, 25, 1)
            // and (1, 25, 26).
            const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    ASSERT_TRUE(mesh.SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, true, 0));
}

std::vector<int32_t> Triangles(const Mesh& mesh)
{
    dynamic_array<int32_t> out(kMemTempAlloc);
    mesh.GetTriangles(out, 0, true);
    return std::vector<int32_t>(out.begin(), out.end());
}

// Counts the indices not found among the last 16 that missed. A hit leaves the queue alone, the
// same replacement rule as in the reordering.
int CacheMisses(const std::vector<int32_t>& indices)
{
    std::deque<int32_t> cache;
    int misses = 0;
    for (int32_t v : indices)
    {
        if (std::find(cache.begin(), cache.end(), v) != cache.end())
            continue;
        ++misses;
        cache.push_back(v);
        // The new entry is pushed before the trim, so the queue holds at most 16 between indices.
        if (cache.size() > 16)
            cache.pop_front();
    }
    return misses;
}

// Brings triangle lists into a form that can be compared whatever order the triangles come in.
std::vector<std::array<int32_t, 3>> SortedTriangles(const std::vector<int32_t>& indices)
{
    std::vector<std::array<int32_t, 3>> out;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        std::array<int32_t, 3> t = {indices[i], indices[i + 1], indices[i + 2]};
        // Rotating the smallest index to the front keeps the winding: (5, 2, 4) becomes (2, 4, 5),
        // but (5, 4, 2) becomes (2, 5, 4), so a flipped triangle would not compare equal.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}
}

TEST(MeshTriangleOrder, TheOptimisedOrderMissesTheCacheLessThanTheWorstOrder)
{
    Mesh optimised(kMemBaseObject), worst(kMemBaseObject);
    MakeGrid(optimised);
    MakeGrid(worst);
    const std::vector<int32_t> built = Triangles(optimised);
    optimised.OptimizeTriangleOrder();
    worst.WorstCaseTriangleOrder();
    const std::vector<int32_t> best = Triangles(optimised), bad = Triangles(worst);
    // Equal triangle sets come first, since an order that lost triangles could miss less for that
    // reason alone.
    EXPECT_EQ(SortedTriangles(best), SortedTriangles(built));
    EXPECT_EQ(SortedTriangles(bad), SortedTriangles(built));
    EXPECT_LT(CacheMisses(best), CacheMisses(bad));
    EXPECT_LT(CacheMisses(best), CacheMisses(built));
}

namespace
{
BlendShapeVertex Delta(uint32_t vertex)
{
    BlendShapeVertex delta = {};
    // The offset is ten times the old vertex number, so a delta can still be recognised once its
    // index has been rewritten.
    delta.vertex = Vector3f(float(vertex) * 10, 0, 0);
    delta.index = vertex;
    return delta;
}
}

TEST(MeshTriangleOrder, ReorderingByFirstUseDropsUnusedVerticesAndShortensBlendShapeFrames)
{
    Mesh mesh(kMemBaseObject);
    std::vector<Vector3f> positions;
    std::vector<BoneWeights4> weights(6);
    for (uint32_t i = 0; i < 6; ++i)
    {
        positions.push_back(Vector3f(float(i), 0, 0));
        // The first weight equals the position's x, which lets the two be compared directly after
        // the move.
        weights[i] = BoneWeights4{{float(i), 0, 0, 0}, {int32_t(i), 0, 0, 0}};
    }
    mesh.SetVertices(positions.data(), 6);
    mesh.SetBoneWeights(weights.data(), 6);
    mesh.SetSubMeshCount(3, false);
    // Vertices 1 and 3 are used by no sub-mesh; the second sub-mesh's base vertex is 2.
    const uint32_t first[] = {4, 2, 5}, second[] = {3, 0, 0}, lines[] = {0, 5};
    ASSERT_TRUE(mesh.SetIndices(first, 3, 0, kPrimitiveTriangles, true, 0));
    ASSERT_TRUE(mesh.SetIndices(second, 3, 1, kPrimitiveTriangles, true, 2));
    ASSERT_TRUE(mesh.SetIndices(lines, 2, 2, kPrimitiveLines, true, 0));
    BlendShapeData& shapes = mesh.GetBlendShapeDataForWriting();
    // Frame 0 takes the deltas of vertices 1, 3 and 4, frame 1 those of 5, 0 and 3.
    for (uint32_t v : {1u, 3u, 4u, 5u, 0u, 3u})
        shapes.vertices.push_back(Delta(v));
    shapes.shapes.push_back(MeshBlendShape{0, 3, false, false});
    shapes.shapes.push_back(MeshBlendShape{3, 3, false, false});
    MeshBlendShapeChannel channel;
    channel.frameCount = 2;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(50);
    shapes.fullWeights.push_back(100);
    // Starting from cleared flags, the dirty bits checked at the end can only come from the
    // reordering.
    mesh.ClearDirtyFlags(0xFF);

    mesh.ReorderVerticesByFirstUse();

    // First use: 4, 2, 5, then 0 (the second sub-mesh's 3 + 2 is 5, its 0 + 2 is 2).
    ASSERT_EQ(4u, mesh.GetVertexCount());
    std::vector<Vector3f> moved(4);
    mesh.GetVertices(moved.data());
    std::vector<float> x, weight;
    for (uint32_t v = 0; v < 4; ++v)
    {
        x.push_back(moved[v].x);
        weight.push_back(mesh.GetSharedData().skin[v].weight[0]);
    }
    EXPECT_EQ((std::vector<float>{4, 2, 5, 0}), x);
    // Equal lists show that the weights moved along with their vertices.
    EXPECT_EQ(x, weight);
    const struct
    {
        uint32_t subMesh;
        std::vector<int32_t> indices;
    } expected[] = {{0, {0, 1, 2}}, {1, {2, 1, 1}}, {2, {3, 2}}};
    for (const auto& row : expected)
    {
        dynamic_array<int32_t> indices(kMemTempAlloc);
        // Read without the base vertex, so these are the stored indices; for the lines, old 0 and
        // 5 become 3 and 2.
        mesh.GetIndices(indices, row.subMesh, false);
        EXPECT_EQ(row.indices, std::vector<int32_t>(indices.begin(), indices.end())) << "sub-mesh " << row.subMesh;
        EXPECT_EQ(0u, mesh.GetSharedData().subMeshes[row.subMesh].baseVertex);
    }
    // Frame 0 keeps only vertex 4 (now 0); frame 1 keeps 5 and 0 (now 2 and 3), sorted, and moves
    // down by the two deltas frame 0 lost.
    const BlendShapeData& after = mesh.GetBlendShapeData();
    ASSERT_EQ(2u, after.shapes.size());
    EXPECT_EQ(0u, after.shapes[0].firstVertex);
    EXPECT_EQ(1u, after.shapes[0].vertexCount);
    EXPECT_EQ(1u, after.shapes[1].firstVertex);
    EXPECT_EQ(2u, after.shapes[1].vertexCount);
    ASSERT_EQ(3u, after.vertices.size());
    std::vector<std::pair<uint32_t, float>> deltas;
    for (const BlendShapeVertex& delta : after.vertices)
        deltas.push_back({delta.index, delta.vertex.x});
    // The values 40, 50 and 0 belong to old vertices 4, 5 and 0; both deltas of vertex 3 and the
    // one of vertex 1 are gone.
    EXPECT_EQ((std::vector<std::pair<uint32_t, float>>{{0, 40}, {2, 50}, {3, 0}}), deltas);
    EXPECT_STREQ(nullptr, FindBlendShapeDataError(after, mesh.GetVertexCount()));
    EXPECT_EQ(Mesh::kDirtyVertexData | Mesh::kDirtyIndexData, mesh.GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
}
