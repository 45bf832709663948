// HeightMeshQuery: surfaces stored only with sources, the height search with its reach and the
// best-so-far pruning through a node tree, the square clip of candidate triangles, and the lift
// of query results through the manager.
#include "Modules/AI/Manager/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"

#include <gtest/gtest.h>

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
