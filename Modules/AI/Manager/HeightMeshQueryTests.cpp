// HeightMeshQuery: surfaces stored only with sources, the height search with its reach and the
// best-so-far pruning through a node tree, the square clip of candidate triangles, and the lift
// of query results through the manager.
#include "Modules/AI/Manager/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

using namespace NavMeshTest;

namespace
{
    // A flat square at height y over [x0, x1] x [z0, z1]: two triangles.
    HeightMeshData FlatMesh(float y, float x0 = 0, float z0 = 0, float x1 = 8, float z1 = 8)
    {
        HeightMeshData mesh;
        const Vector3f corners[4] = {Vector3f(x0, y, z0), Vector3f(x0, y, z1), Vector3f(x1, y, z1), Vector3f(x1, y, z0)};
        for (const Vector3f& corner : corners)
            mesh.m_Vertices.push_back(corner);
        for (int32_t index : {0, 1, 2, 0, 2, 3})
            mesh.m_Indices.push_back(index);
        mesh.m_Bounds = AABB(Vector3f((x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f), Vector3f((x1 - x0) * 0.5f, 0, (z1 - z0) * 0.5f));
        return mesh;
    }
}

TEST(HeightMeshQuery, HeightsWithinReachAndBelowTheTopAreFound)
{
    dynamic_array<HeightMeshData, 16> meshes(kMemTempAlloc);
    meshes.push_back(FlatMesh(1.0f));
    const dynamic_array<HeightmapData> noHeightmaps(kMemTempAlloc);
    HeightMeshQuery query;
    query.AddSurface(1, 0.0f, 0.4f, dynamic_array<HeightMeshData, 16>(kMemTempAlloc), noHeightmaps);
    EXPECT_FALSE(query.HasSurface(1)) << "no sources: nothing stored";
    Vector3f point(4, 1.2f, 4);
    EXPECT_FALSE(query.SetPositionHeight(point));
    EXPECT_EQ(1.2f, point.y);

    query.AddSurface(2, 0.0f, 0.4f, meshes, noHeightmaps);
    ASSERT_TRUE(query.HasSurface(2));
    const struct
    {
        Vector3f point;
        bool found;
        float height;
    } cases[] = {
        {Vector3f(4, 1.2f, 4), true, 1.0f},
        {Vector3f(4, 0.5f, 4), false, 0.5f}, // the top 0.9 stays under the mesh
        {Vector3f(4, 0.8f, 4), true, 1.0f},  // 0.8 + 0.4 reaches above it
        {Vector3f(9, 1.2f, 4), false, 1.2f}, // outside the mesh
        {Vector3f(8.01f, 1.2f, 4), false, 1.2f}, // the sample square (half size 0.001) ends short of the edge
    };
    for (const auto& c : cases)
    {
        float height = -1.0f;
        EXPECT_EQ(c.found, query.SampleHeightMeshes(c.point, height)) << c.point.x << ", " << c.point.y;
        EXPECT_FLOAT_EQ(c.height, height) << c.point.x << ", " << c.point.y;
    }
    query.RemoveSurface(2);
    EXPECT_FALSE(query.HasSurface(2));
}

// The clip keeps points on a plane (distance 0 is inside), so a triangle touching the square along
// an edge keeps a degenerate part of at least three points and counts with that edge's height: the
// algorithm's own result, which these cases follow.
TEST(HeightMeshQuery, TheSquareClipKeepsInsidePartsAndRefusesMisses)
{
    const Vector3f a(0, 1, 0), b(0, 1, 2), c(2, 1, 0);
    float height = 0;
    EXPECT_TRUE(ClipTriangleToSquareTop(height, Vector3f(0.5f, 0, 0.5f), 0.25f, a, b, c));
    EXPECT_EQ(1.0f, height);
    EXPECT_TRUE(ClipTriangleToSquareTop(height, Vector3f(-0.25f, 0, 1), 0.25f, a, b, c)) << "touching along the edge x = 0";
    EXPECT_EQ(1.0f, height);
    EXPECT_FALSE(ClipTriangleToSquareTop(height, Vector3f(-0.5f, 0, 1), 0.25f, a, b, c)) << "a square short of the triangle";
    EXPECT_FALSE(ClipTriangleToSquareTop(height, Vector3f(2, 0, 2), 0.25f, a, b, c)) << "beyond the long edge";
    // A sloped triangle reports the highest point of the clipped part.
    EXPECT_TRUE(ClipTriangleToSquareTop(height, Vector3f(0.5f, 0, 0.5f), 0.25f, Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 2, 0)));
    EXPECT_NEAR(0.75f, height, 1e-5f);
}

TEST(HeightMeshQuery, TheNodeWalkPrunesWithTheBestHeightAndSurvivesBadSkips)
{
    // Two stacked floors in one mesh: a tree of a root and two leaves.
    HeightMeshData mesh = FlatMesh(1.0f);
    const HeightMeshData upper = FlatMesh(3.0f);
    for (const Vector3f& v : upper.m_Vertices)
        mesh.m_Vertices.push_back(v);
    for (int32_t index : upper.m_Indices)
        mesh.m_Indices.push_back(index + 4);
    mesh.m_Bounds = AABB(Vector3f(4, 2, 4), Vector3f(4, 1, 4));
    HeightMeshBVNode root, lower, top;
    root.min = Vector3f(0, 1, 0), root.max = Vector3f(8, 3, 8), root.i = -2;
    lower.min = Vector3f(0, 1, 0), lower.max = Vector3f(8, 1, 8), lower.i = 0, lower.n = 2;
    top.min = Vector3f(0, 3, 0), top.max = Vector3f(8, 3, 8), top.i = 2, top.n = 2;
    mesh.m_Nodes.push_back(root);
    mesh.m_Nodes.push_back(lower);
    mesh.m_Nodes.push_back(top);
    dynamic_array<HeightMeshData, 16> meshes(kMemTempAlloc);
    meshes.push_back(mesh);
    HeightMeshQuery query;
    query.AddSurface(1, 0.1f, 0.5f, meshes, dynamic_array<HeightmapData>(kMemTempAlloc));
    float height = 0;
    ASSERT_TRUE(query.SampleHeightMeshes(Vector3f(4, 3.2f, 4), height));
    EXPECT_EQ(3.0f, height) << "the highest ground under the top";
    ASSERT_TRUE(query.SampleHeightMeshes(Vector3f(4, 1.2f, 4), height));
    EXPECT_EQ(1.0f, height);

    // Stored leaves naming triangles past the indices, and a skip of zero, end the walk safely.
    meshes[0].m_Nodes[1].n = 1000;
    meshes[0].m_Nodes[0].i = 0;
    meshes[0].m_Nodes[0].n = 0;
    EXPECT_TRUE(query.SampleHeightMeshes(Vector3f(4, 1.2f, 4), height));
}

TEST(HeightMeshQuery, ManagerQueriesAreLiftedOntoTheHeightMesh)
{
    NavigationWorld world;
    NavMeshData* data = world.MakeGridData({{0, 0}});
    // The navigation polygons lie at 0; the exact ground is 0.3 higher.
    data->GetHeightMeshesMutable().push_back(FlatMesh(0.3f));
    ASSERT_NE(0, world.manager->AddNavMeshData(data));
    NavMeshHit hit;
    ASSERT_TRUE(world.manager->SamplePosition(hit, Vector3f(4, 0.1f, 4), NavMeshQueryFilter(), 1.0f));
    EXPECT_NEAR(0.3f, hit.position.y, 1e-5f);
    EXPECT_NEAR(0.1f, hit.distance, 1e-4f) << "the distance is measured before the lift";
}

namespace
{
    // Floors of quads of size 1 over [0, w] x [0, d] at each height: two triangles per quad.
    HeightMeshData FloorGrid(int w, int d, std::initializer_list<float> heights)
    {
        HeightMeshData mesh;
        for (float y : heights)
            for (int z = 0; z < d; ++z)
                for (int x = 0; x < w; ++x)
                {
                    const int32_t first = int32_t(mesh.m_Vertices.size());
                    mesh.m_Vertices.push_back(Vector3f(float(x), y, float(z)));
                    mesh.m_Vertices.push_back(Vector3f(float(x), y, float(z + 1)));
                    mesh.m_Vertices.push_back(Vector3f(float(x + 1), y, float(z + 1)));
                    mesh.m_Vertices.push_back(Vector3f(float(x + 1), y, float(z)));
                    for (int32_t index : {0, 1, 2, 0, 2, 3})
                        mesh.m_Indices.push_back(first + index);
                }
        // Heights are given in ascending order.
        const float low = *heights.begin(), high = *(heights.end() - 1);
        mesh.m_Bounds = AABB(Vector3f(w * 0.5f, (low + high) * 0.5f, d * 0.5f), Vector3f(w * 0.5f, (high - low) * 0.5f, d * 0.5f));
        return mesh;
    }

    // Checks the depth-first layout below node at: returns the index past its subtree.
    size_t CheckSubtree(const HeightMeshData& mesh, size_t at, std::vector<int>& leafOrder)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[at];
        if (node.i >= 0)
        {
            for (int t = node.i; t < node.i + node.n; ++t)
            {
                leafOrder.push_back(t);
                for (int v = 0; v < 3; ++v)
                {
                    const Vector3f& p = mesh.m_Vertices[mesh.m_Indices[t * 3 + v]];
                    for (int k = 0; k < 3; ++k)
                        EXPECT_TRUE(p[k] >= node.min[k] && p[k] <= node.max[k]) << "leaf " << at << " holds its triangles";
                }
            }
            return at + 1;
        }
        const size_t end = CheckSubtree(mesh, CheckSubtree(mesh, at + 1, leafOrder), leafOrder);
        EXPECT_EQ(size_t(-node.i), end - at - 1) << "node " << at << " counts the nodes below it";
        return end;
    }
}

TEST(HeightMeshQuery, TheBuiltTreeHasTheWalkedLayoutAndAnswersLikeTheFlatSearch)
{
    struct Case
    {
        const char* name;
        HeightMeshData mesh;
        int leafSize;
    };
    std::vector<Case> cases;
    cases.push_back({"one floor, leaves of four", FloorGrid(4, 4, {1.0f}), 4});
    cases.push_back({"two floors, leaves of one", FloorGrid(3, 5, {1.0f, 2.5f}), 1});
    cases.push_back({"one leaf holds everything", FloorGrid(2, 2, {0.5f}), 64});
    cases.push_back({"long in z", FloorGrid(1, 16, {0.0f}), 2});
    for (Case& c : cases)
    {
        HeightMeshData flat = c.mesh;
        const size_t triangles = c.mesh.m_Indices.size() / 3;
        ASSERT_TRUE(BuildHeightMeshBVTree(c.mesh.m_Vertices, c.mesh.m_Indices, c.mesh.m_Nodes, c.leafSize)) << c.name;
        ASSERT_EQ(triangles * 3, c.mesh.m_Indices.size()) << c.name;
        std::vector<int> leafOrder;
        EXPECT_EQ(c.mesh.m_Nodes.size(), CheckSubtree(c.mesh, 0, leafOrder)) << c.name;
        ASSERT_EQ(triangles, leafOrder.size()) << c.name;
        for (size_t t = 0; t < leafOrder.size(); ++t)
            EXPECT_EQ(int(t), leafOrder[t]) << c.name << ": leaves name the rewritten triangles in order";
        for (const HeightMeshBVNode& node : c.mesh.m_Nodes)
            if (node.i >= 0)
                EXPECT_LE(node.n, c.leafSize) << c.name;

        dynamic_array<HeightMeshData, 16> withTree(kMemTempAlloc), withoutTree(kMemTempAlloc);
        withTree.push_back(c.mesh);
        withoutTree.push_back(flat);
        HeightMeshQuery tree, plain;
        tree.AddSurface(1, 0.05f, 0.5f, withTree, dynamic_array<HeightmapData>(kMemTempAlloc));
        plain.AddSurface(1, 0.05f, 0.5f, withoutTree, dynamic_array<HeightmapData>(kMemTempAlloc));
        for (float x = -0.5f; x < 5.0f; x += 0.37f)
            for (float z = -0.5f; z < 17.0f; z += 0.41f)
                for (float y : {0.2f, 1.1f, 2.7f})
                {
                    float a = 0, b = 0;
                    const bool foundA = tree.SampleHeightMeshes(Vector3f(x, y, z), a);
                    const bool foundB = plain.SampleHeightMeshes(Vector3f(x, y, z), b);
                    ASSERT_EQ(foundB, foundA) << c.name << " at " << x << ", " << y << ", " << z;
                    EXPECT_EQ(b, a) << c.name << " at " << x << ", " << y << ", " << z;
                }
    }

    // Long in z: the first split is on z, so the first leaf holds the nearest quad.
    const HeightMeshData& longMesh = cases[3].mesh;
    EXPECT_LT(longMesh.m_Vertices[longMesh.m_Indices[0]].z, 1.5f);

    HeightMeshData bad = FloorGrid(1, 1, {0.0f});
    bad.m_Indices[4] = 99;
    EXPECT_FALSE(BuildHeightMeshBVTree(bad.m_Vertices, bad.m_Indices, bad.m_Nodes, 4)) << "an index naming no vertex";
    EXPECT_TRUE(bad.m_Nodes.empty());
    EXPECT_EQ(99, bad.m_Indices[4]) << "nothing changed";
    bad.m_Indices.pop_back();
    EXPECT_FALSE(BuildHeightMeshBVTree(bad.m_Vertices, bad.m_Indices, bad.m_Nodes, 4)) << "no whole triangles";
}
