// The seed corpus of the tile blob fuzzer, written by our own tile writer: every seed loads with
// the status it is meant to have. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also
// writes them to FuzzCorpus/NavMeshTile/ there.
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"
#include "Modules/AI/NavMesh/NavMeshTileDataSwap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace NavMeshTest;

namespace
{
    // One corpus entry. The name doubles as the file name when the seeds are written out, and the
    // status is the exact word the load must return.
    struct Seed
    {
        const char* name;
        std::vector<uint8_t> bytes;
        NavMeshStatus status;
    };

    std::vector<Seed> Seeds()
    {
        std::vector<Seed> seeds;
        GridOptions grid;
        seeds.push_back({"grid-tree", MakeGridMesh(grid).Write(), kNavMeshSuccess});

        // Leaves out the portals and the tree, and lets the areas cycle through 0, 1 and 2 along
        // the quads.
        GridOptions plain;
        plain.quadsX = 3;
        plain.quadsZ = 2;
        plain.portals = false;
        plain.buildBvTree = false;
        plain.area = [](int i, int j) { return uint8_t((i + j) % 3); };
        seeds.push_back({"grid-plain", MakeGridMesh(plain).Write(), kNavMeshSuccess});

        GridOptions stepped;
        stepped.quadsX = 5;
        stepped.quadsZ = 5;
        stepped.tileX = -1;
        stepped.tileY = 2;
        // Integer division makes terraces four steps wide that wrap after three levels: x = 7, z =
        // 4 gives 1 + 1 = 2, while x = 8, z = 4 gives 3 % 3 = 0.
        stepped.height = [](int x, int z) { return (x / 4 + z / 4) % 3; };
        // Cuts column 2 everywhere but at j = 1, so one quad joins the two sides.
        stepped.hole = [](int i, int j) { return i == 2 && j != 1; };
        seeds.push_back({"stepped", MakeGridMesh(stepped).Write(), kNavMeshSuccess});

        GridOptions one;
        one.quadsX = one.quadsZ = 1;
        one.quadCells = 8;
        PolyMesh detail = MakeGridMesh(one);
        // 24 floats make 8 vertices, matching the 8 in detailMeshes. The 4 triangles below fan
        // around vertex 7, the raised middle point (2, 0.25, 2), and each takes four entries, the
        // first three being vertex indices.
        detail.detailVerts = {0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0, 4, 1, 1, 4, 3, 3, 4, 0.5f, 2, 2, 0.25f, 2};
        detail.detailMeshes = {0, 8, 0, 4};
        detail.detailTris = {0, 1, 7, 1, 1, 2, 7, 2, 2, 3, 7, 3, 3, 0, 7, 4};
        seeds.push_back({"detail", detail.Write(), kNavMeshSuccess});

        PolyMesh triangles;
        triangles.bmax[0] = triangles.bmax[1] = triangles.bmax[2] = 4;
        const int a = triangles.AddVertex(0, 0, 0), b = triangles.AddVertex(0, 0, 8), c = triangles.AddVertex(8, 0, 8), d = triangles.AddVertex(8, 0, 0);
        // Entry k of the second list belongs to the edge from vertex k to the next one. Edge c-a
        // therefore names polygon 1, and a-c in the other triangle names polygon 0; the two must
        // agree. The outer edges carry the portal of the side they lie on.
        triangles.AddPoly({a, b, c}, {kPortalMinusX, kPortalPlusZ, 1});
        triangles.AddPoly({a, c, d}, {0, kPortalPlusX, kPortalMinusZ});
        seeds.push_back({"two-triangles", triangles.Write(), kNavMeshSuccess});

        std::vector<uint8_t> swapped = MakeGridMesh(grid).Write();
        // Data goes first, while the header is still in native order, as in the fuzz entry.
        NavMeshDataSwapEndian(swapped.data(), swapped.size());
        NavMeshHeaderSwapEndian(swapped.data(), swapped.size());
        seeds.push_back({"other-byte-order", swapped, kNavMeshFailure | kNavMeshWrongMagic});

        std::vector<uint8_t> cut = MakeGridMesh(stepped).Write();
        // Only the tail is lost, so magic and version still match and the expected failure carries
        // no detail bit.
        cut.resize(cut.size() - 5);
        seeds.push_back({"cut", cut, kNavMeshFailure});
        return seeds;
    }
}

TEST(NavMeshTileFuzzSeeds, SeedsLoadAsMeant)
{
    for (const Seed& seed : Seeds())
    {
        // A fresh world for each seed keeps tiles loaded earlier from affecting the result.
        World world;
        EXPECT_EQ(seed.status, world.Load(seed.bytes, world.AddSurface(NavMeshBuildSettings()))) << seed.name;
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const Seed& seed : Seeds())
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/NavMeshTile/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            // fopen creates no directories, so the corpus folder must already exist; the first
            // seed that cannot be opened ends the test.
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
