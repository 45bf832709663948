// The detail meshes of carved polygons: carved pieces placed by hand over tiles from our own
// writer (flat quads, a sloped tile, a pyramid whose 8 triangles get a tree), rebuilt from their
// origin's triangles and checked against the ground under them.
#include "Modules/AI/Carving/CarvePolyBuilder.h"
#include "Modules/AI/Carving/CarveTestSupport.h"
#include "Modules/AI/Carving/CarveTile.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using namespace CarveTest;

namespace
{
    constexpr float kQuantum = 0.5f / 64.0f;

    // A tile decoded as the carving reads it, with a builder for carved pieces over it.
    struct DetailFixture
    {
        std::vector<uint8_t> bytes;
        NavMeshTileSections s;
        CarveTileView view;
        Vector3f centre;
        CarveWorkMesh work;
        CarvePolyBuilder builder;
        dynamic_array<CarvedDetailMesh*> meshes{kMemTempAlloc};

        explicit DetailFixture(std::vector<uint8_t> tile) : bytes(std::move(tile))
        {
            s = GetNavMeshTileSections(bytes.data());
            const NavMeshTileHeader* h = reinterpret_cast<const NavMeshTileHeader*>(bytes.data());
            view = CarveTileView{h, s.verts, s.polys, s.detailMeshes, s.detailVerts, s.detailTris};
            centre = (Vector3f(h->bmin[0], h->bmin[1], h->bmin[2]) + Vector3f(h->bmax[0], h->bmax[1], h->bmax[2])) * 0.5f;
            DecodeCarveWorkMesh(work, view, centre);
            builder.Init(kQuantum);
        }
        ~DetailFixture() { Free(); }
        void Free()
        {
            for (CarvedDetailMesh* mesh : meshes)
                if (mesh != nullptr)
                {
                    mesh->~CarvedDetailMesh();
                    KAVRI_FREE(kMemTempAlloc, mesh);
                }
            meshes.clear();
        }
        // Corners in tile coordinates (x, z on the ground), wound as the tile's polygons.
        void AddPiece(const std::vector<std::array<float, 2>>& corners, int origin, uint8_t carved)
        {
            dynamic_array<Vector3f> points(kMemTempAlloc);
            for (const auto& c : corners)
                points.push_back(Vector3f(c[0], 0, c[1]) - centre);
            builder.AddWeldedPolygon(points, origin, carved);
        }
        void Rebuild()
        {
            Free();
            RebuildCarvedDetailMeshes(meshes, builder, work, centre, kQuantum);
        }
    };

    float Cross(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z); }

    // The mesh's triangles as corner positions, each starting at its smallest corner, sorted: the
    // same surface whatever order the triangles were clipped in.
    std::vector<std::array<float, 9>> TriangleSet(const CarvedDetailMesh& mesh)
    {
        std::vector<std::array<float, 9>> out;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        {
            std::array<std::array<float, 3>, 3> corners;
            for (int k = 0; k < 3; ++k)
            {
                const Vector3f& v = mesh.vertices[mesh.indices[t + k]];
                corners[k] = {v.x, v.y, v.z};
            }
            const int first = int(std::min_element(corners.begin(), corners.end()) - corners.begin());
            std::array<float, 9> triangle;
            for (int k = 0; k < 3; ++k)
                std::copy(corners[(first + k) % 3].begin(), corners[(first + k) % 3].end(), triangle.begin() + 3 * k);
            out.push_back(triangle);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    float OutlineArea(const std::vector<std::array<float, 2>>& corners)
    {
        float area = 0;
        for (size_t i = 1; i + 1 < corners.size(); ++i)
            area += 0.5f * Cross(Vector3f(corners[0][0], 0, corners[0][1]), Vector3f(corners[i][0], 0, corners[i][1]), Vector3f(corners[i + 1][0], 0, corners[i + 1][1]));
        return area;
    }

    // Every rule of a rebuilt mesh over ground of the given height; empty when it keeps them all.
    std::string CheckDetailMesh(const CarvedDetailMesh& mesh, const std::function<float(float, float)>& ground, float expectedArea)
    {
        const int n = int(mesh.vertices.size());
        for (int i = 0; i < n; ++i)
        {
            const Vector3f& v = mesh.vertices[i];
            if (std::fabs(v.y - ground(v.x, v.z)) > 1e-4f)
                return "vertex " + std::to_string(i) + " is at height " + std::to_string(v.y) + " above ground at " + std::to_string(ground(v.x, v.z));
            for (int j = i + 1; j < n; ++j)
                if (SqrMagnitude(mesh.vertices[j] - v) < kQuantum * kQuantum)
                    return "vertices " + std::to_string(i) + " and " + std::to_string(j) + " are closer than the quantum";
        }
        if (mesh.indices.size() % 3 != 0)
            return "indices not in threes";
        float area = 0;
        for (size_t t = 0; t < mesh.indices.size(); t += 3)
        {
            const int a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
            if (a >= n || b >= n || c >= n || a == b || b == c || a == c)
                return "triangle " + std::to_string(t / 3) + " repeats or misses a vertex";
            const float cross = Cross(mesh.vertices[a], mesh.vertices[b], mesh.vertices[c]);
            if (!(cross > 0.5e-4f))
                return "triangle " + std::to_string(t / 3) + " is wound backwards or thin (" + std::to_string(cross) + ")";
            area += 0.5f * cross;
        }
        if (std::fabs(area - expectedArea) > 1e-3f)
            return "the triangles cover " + std::to_string(area) + " instead of " + std::to_string(expectedArea);
        return "";
    }
}

TEST(CarvedDetailMesh, RebuiltFromTheOriginsTriangles)
{
    // The 2 x 2 grid: quad 0 spans x, z 0..2 at height 0, its two triangles meet on the diagonal
    // (0, 0)-(2, 2). The sloped tile rises as x / 4. The pyramid quad spans 0..4, its apex raised.
    const float apex = 0.4f;
    const auto flat = [](float, float) { return 0.0f; };
    const auto slope = [](float x, float) { return x / 4.0f; };
    const auto pyramid = [apex](float x, float z) { return apex * (1.0f - std::max(std::fabs(x - 2.0f), std::fabs(z - 2.0f)) / 2.0f); };
    const auto sloped = [](int x, int) { return x / 4; };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> tile;
        std::vector<std::array<float, 2>> corners;
        int origin;
        std::function<float(float, float)> ground;
        // The ground covered by the mesh: the piece's area inside its origin.
        float area;
    } cases[] = {
        {"a triangle inside one origin triangle", GridTile(2), {{0.2f, 0.6f}, {0.2f, 1.6f}, {1.2f, 1.6f}}, 0, flat, 0.5f},
        {"a pentagon across the diagonal", GridTile(2), {{0.2f, 0.2f}, {0.2f, 1.5f}, {1.0f, 1.8f}, {1.8f, 1.0f}, {1.5f, 0.2f}}, 0, flat,
            OutlineArea({{0.2f, 0.2f}, {0.2f, 1.5f}, {1.0f, 1.8f}, {1.8f, 1.0f}, {1.5f, 0.2f}})},
        {"a piece reaching past its origin keeps the origin's part", GridTile(2), {{1.5f, 0.5f}, {1.5f, 1.5f}, {2.5f, 1.5f}}, 0, flat, 0.375f},
        {"a triangle on the sloped tile", GridTile(4, 4, 0, 0, sloped), {{2.5f, 0.5f}, {2.5f, 1.5f}, {3.5f, 1.5f}}, 1, slope, 0.5f},
        {"a pentagon on the pyramid reaches four of its triangles through the tree", DetailedQuadTile(apex),
            {{1.0f, 1.0f}, {1.0f, 2.5f}, {2.0f, 3.0f}, {3.0f, 2.5f}, {3.0f, 1.0f}}, 0, pyramid,
            OutlineArea({{1.0f, 1.0f}, {1.0f, 2.5f}, {2.0f, 3.0f}, {3.0f, 2.5f}, {3.0f, 1.0f}})},
    };
    for (const Case& c : cases)
    {
        DetailFixture f(c.tile);
        f.AddPiece(c.corners, c.origin, 1);
        f.Rebuild();
        ASSERT_EQ(1u, f.meshes.size()) << c.name;
        ASSERT_NE(nullptr, f.meshes[0]) << c.name;
        EXPECT_EQ(0, f.meshes[0]->polygon) << c.name;
        EXPECT_EQ("", CheckDetailMesh(*f.meshes[0], c.ground, c.area)) << c.name;
    }
}

TEST(CarvedDetailMesh, PiecesThatKeepNoMesh)
{
    DetailFixture f(GridTile(2));
    // A baked quad of the grid has no detail vertices of its own: its record counts 4.
    ASSERT_EQ(4, f.work.records[0].vertexCount);
    struct Case
    {
        const char* name;
        std::vector<std::array<float, 2>> corners;
        uint8_t carved;
    } cases[] = {
        {"a piece the carve did not make", {{0.2f, 0.6f}, {0.2f, 1.6f}, {1.2f, 1.6f}}, 0},
        {"as many corners as its origin's record: written as a fan", {{0.2f, 0.2f}, {0.2f, 1.6f}, {1.6f, 1.6f}, {1.6f, 0.2f}}, 1},
        {"no origin triangle reaches it", {{2.5f, 2.5f}, {2.5f, 3.5f}, {3.5f, 3.5f}}, 1},
        {"only an edge of the origin touches it", {{2.0f, 0.5f}, {2.0f, 1.5f}, {3.0f, 1.5f}}, 1},
    };
    for (const Case& c : cases)
    {
        DetailFixture one(GridTile(2));
        one.AddPiece(c.corners, 0, c.carved);
        one.Rebuild();
        ASSERT_EQ(1u, one.meshes.size()) << c.name;
        EXPECT_EQ(nullptr, one.meshes[0]) << c.name;
    }
}

TEST(CarvedDetailMesh, CloseClippedPointsWeldToOneVertex)
{
    // The corner sits 0.3 quantum above the diagonal: each origin triangle clips a point within
    // the quantum of it, and the sliver between them collapses. One vertex stands for all.
    const float z = 1.0f + 0.3f * kQuantum;
    const std::vector<std::array<float, 2>> corners = {{0.2f, 0.6f}, {1.0f, z}, {1.8f, 0.4f}, {1.0f, 0.1f}, {0.5f, 0.2f}};
    DetailFixture f(GridTile(2));
    f.AddPiece(corners, 0, 1);
    f.Rebuild();
    ASSERT_NE(nullptr, f.meshes[0]);
    EXPECT_EQ("", CheckDetailMesh(*f.meshes[0], [](float, float) { return 0.0f; }, OutlineArea(corners)));
    int near = 0;
    for (const Vector3f& v : f.meshes[0]->vertices)
        near += SqrMagnitude(v - Vector3f(1.0f, 0.0f, z)) < 4.0f * kQuantum * kQuantum ? 1 : 0;
    EXPECT_EQ(1, near);
}

TEST(CarvedDetailMesh, TheTreeReachesWhatAllTrianglesReach)
{
    // The pyramid's 8 triangles get a tree; without it every triangle is clipped. Pieces in
    // different parts of the quad get the same mesh either way.
    const std::vector<std::vector<std::array<float, 2>>> pieces = {
        {{0.1f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.9f}},
        {{1.0f, 1.0f}, {1.0f, 2.5f}, {2.0f, 3.0f}, {3.0f, 2.5f}, {3.0f, 1.0f}},
        {{2.9f, 3.1f}, {3.5f, 3.9f}, {3.9f, 3.5f}},
        {{0.2f, 1.9f}, {0.2f, 2.1f}, {3.8f, 2.1f}, {3.8f, 1.9f}, {2.0f, 1.8f}},
    };
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        DetailFixture tree(DetailedQuadTile(0.4f));
        ASSERT_GT(tree.work.records[0].bvCount, 0) << "more than 6 triangles make a tree";
        DetailFixture plain(DetailedQuadTile(0.4f));
        plain.work.records[0].bvCount = 0;
        tree.AddPiece(pieces[i], 0, 1);
        plain.AddPiece(pieces[i], 0, 1);
        tree.Rebuild();
        plain.Rebuild();
        ASSERT_NE(nullptr, tree.meshes[0]) << "piece " << i;
        ASSERT_NE(nullptr, plain.meshes[0]) << "piece " << i;
        // The tree hands the triangles over in its own order, so the meshes are compared as surfaces.
        EXPECT_EQ(plain.meshes[0]->vertices.size(), tree.meshes[0]->vertices.size()) << "piece " << i;
        EXPECT_TRUE(TriangleSet(*plain.meshes[0]) == TriangleSet(*tree.meshes[0])) << "piece " << i;
    }
}
