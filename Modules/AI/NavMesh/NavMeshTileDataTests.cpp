// The tile blob: its writer, its size rules, the loader's checks and the byte-order conversion.
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"
#include "Modules/AI/NavMesh/NavMeshTileData.h"
#include "Modules/AI/NavMesh/NavMeshTileDataSwap.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace NavMeshTest;

namespace
{
    // Two triangles sharing an edge: 4 vertices, 2 polygons, 2 synthesised detail triangles and a
    // tree of 4 nodes.
    PolyMesh TwoTriangles()
    {
        // A square of 8 by 8 cells cut along the diagonal a-c. That diagonal is the third edge of
        // polygon 0 and the first edge of polygon 1, hence the positions of the neighbour values 1
        // and 0.
        PolyMesh m;
        m.bmax[0] = 4;
        m.bmax[1] = 4;
        m.bmax[2] = 4;
        const int a = m.AddVertex(0, 0, 0), b = m.AddVertex(0, 0, 8), c = m.AddVertex(8, 0, 8), d = m.AddVertex(8, 0, 0);
        m.AddPoly({a, b, c}, {kWall, kWall, 1});
        m.AddPoly({a, c, d}, {0, kWall, kWall});
        return m;
    }

    // These helpers return views into the vector's storage, so writing through them damages the
    // blob itself, and a resize that reallocates leaves them dangling.
    NavMeshTileHeader& Header(std::vector<uint8_t>& blob) { return *reinterpret_cast<NavMeshTileHeader*>(blob.data()); }
    NavMeshTileSections Sections(std::vector<uint8_t>& blob) { return GetNavMeshTileSections(blob.data()); }
    // The sections are exposed as const; the cast is valid because the bytes belong to a non-const
    // vector.
    NavMeshPoly& Poly(std::vector<uint8_t>& blob, int i) { return const_cast<NavMeshPoly&>(Sections(blob).polys[i]); }

    // Copies the blob into 32-bit words so that alignment cannot be the cause of a refusal. The
    // word count is rounded up for sizes such as 287, while the loader is still told the exact
    // byte size.
    NavMeshStatus Check(const std::vector<uint8_t>& blob)
    {
        std::vector<uint32_t> aligned((blob.size() + 3) / 4);
        std::memcpy(aligned.data(), blob.data(), blob.size());
        return CheckNavMeshTileData(aligned.data(), int32_t(blob.size()));
    }

    // The zlib CRC-32 of all the bytes, so a change anywhere in the blob is very likely to show.
    uint32_t Checksum(const std::vector<uint8_t>& blob) { return uint32_t(crc32(0, blob.data(), uInt(blob.size()))); }
}

TEST(NavMeshTileData, SizeFollowsTheCountsExactly)
{
    const std::vector<uint8_t> blob = TwoTriangles().Write();
    // 72 for the header, 4 * 12 vertices, 2 * 32 polygons, 2 * 12 detail records, no detail
    // vertices, 2 * 8 triangles and 4 * 16 tree nodes.
    ASSERT_EQ(288u, blob.size());
    std::vector<uint8_t> copy = blob;
    const NavMeshTileHeader& h = Header(copy);
    EXPECT_EQ(2, h.polyCount);
    EXPECT_EQ(4, h.vertCount);
    EXPECT_EQ(2, h.detailMeshCount);
    EXPECT_EQ(0, h.detailVertCount);
    EXPECT_EQ(2, h.detailTriCount);
    EXPECT_EQ(4, h.bvNodeCount);
    EXPECT_EQ(288, NavMeshTileDataSize(h));
    EXPECT_EQ(kNavMeshSuccess, Check(blob));

    // The size has to match exactly: one byte too many is refused just like one byte too few.
    std::vector<uint8_t> longer = blob;
    longer.push_back(0);
    EXPECT_EQ(kNavMeshFailure, Check(longer));
    std::vector<uint8_t> shorter(blob.begin(), blob.end() - 1);
    EXPECT_EQ(kNavMeshFailure, Check(shorter));
}

TEST(NavMeshTileData, LoaderRefusesDamagedBlobs)
{
    struct Case
    {
        const char* name;
        // Edits a valid blob in place, so each case differs from an accepted blob by its own
        // damage.
        std::function<void(std::vector<uint8_t>&)> damage;
        NavMeshStatus expected;
    };
    // The index cases sit just past a limit. With 2 polygons, neighbour code 3 names polygon 2 and
    // leaf 2 does not exist; with 4 nodes, an escape of 4 from node 1 leads to node 5. Vertex code
    // 3 fails because a triangle without extras has codes 0 to 2. INT32_MIN has its own case
    // because negating it overflows. A count that disagrees with the size gives a bare failure,
    // while a negative count adds the invalid parameter bit.
    const Case cases[] = {
        {"magic", [](std::vector<uint8_t>& b) { Header(b).magic = 0x12345678; }, kNavMeshFailure | kNavMeshWrongMagic},
        {"other byte order", [](std::vector<uint8_t>& b) { NavMeshDataSwapEndian(b.data(), b.size()); NavMeshHeaderSwapEndian(b.data(), b.size()); }, kNavMeshFailure | kNavMeshWrongMagic},
        {"version", [](std::vector<uint8_t>& b) { Header(b).version = 15; }, kNavMeshFailure | kNavMeshWrongVersion},
        {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(40); }, kNavMeshFailure},
        {"only the magic", [](std::vector<uint8_t>& b) { b.resize(4); }, kNavMeshFailure},
        {"count against size", [](std::vector<uint8_t>& b) { Header(b).detailVertCount = 1; }, kNavMeshFailure},
        {"negative count", [](std::vector<uint8_t>& b) { Header(b).vertCount = -1; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"vertex index", [](std::vector<uint8_t>& b) { Poly(b, 1).verts[2] = 4; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"neighbour index", [](std::vector<uint8_t>& b) { Poly(b, 0).neis[2] = 3; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"vertex count", [](std::vector<uint8_t>& b) { Poly(b, 0).vertCount = 7; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"area", [](std::vector<uint8_t>& b) { Poly(b, 0).area = 32; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"detail triangle base", [](std::vector<uint8_t>& b) { const_cast<NavMeshDetailMesh&>(Sections(b).detailMeshes[1]).triBase = 2; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"detail vertex base", [](std::vector<uint8_t>& b) { const_cast<NavMeshDetailMesh&>(Sections(b).detailMeshes[0]).vertCount = 1; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"detail vertex code", [](std::vector<uint8_t>& b) { const_cast<NavMeshDetailTriangle&>(Sections(b).detailTris[0]).verts[1] = 3; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"tree leaf", [](std::vector<uint8_t>& b) { const_cast<NavMeshBVNode&>(Sections(b).bvTree[1]).i = 2; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"tree escape", [](std::vector<uint8_t>& b) { const_cast<NavMeshBVNode&>(Sections(b).bvTree[1]).i = -4; }, kNavMeshFailure | kNavMeshInvalidParam},
        {"tree escape of INT_MIN", [](std::vector<uint8_t>& b) { const_cast<NavMeshBVNode&>(Sections(b).bvTree[0]).i = INT32_MIN; }, kNavMeshFailure | kNavMeshInvalidParam},
    };
    for (const Case& c : cases)
    {
        // Written afresh for every case, so damage does not carry over.
        std::vector<uint8_t> blob = TwoTriangles().Write();
        c.damage(blob);
        EXPECT_EQ(c.expected, Check(blob)) << c.name;
    }
}

TEST(NavMeshTileData, DetailRecordsMustCoverEveryPolygon)
{
    // A blob whose detail section is shorter than its polygon list (sizes consistent).
    std::vector<uint8_t> blob = TwoTriangles().Write();
    NavMeshTileHeader& h = Header(blob);
    // One detail record for two polygons. The tree is dropped as well, so that no tree node can be
    // the reason for the refusal.
    h.detailMeshCount = 1;
    h.bvNodeCount = 0;
    // Cuts the blob to 72 + 48 + 64 + 12 + 16 = 212 bytes. The size check then passes, and the
    // refusal has to come from the later pass, which the invalid parameter bit confirms.
    blob.resize(size_t(NavMeshTileDataSize(h)));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, Check(blob));
}

TEST(NavMeshTileData, LoaderRefusesUnalignedAndMissingBlobs)
{
    const std::vector<uint8_t> blob = TwoTriangles().Write();
    // One spare byte in front puts an otherwise valid blob at an odd address.
    std::vector<uint8_t> shifted(blob.size() + 1);
    std::memcpy(shifted.data() + 1, blob.data(), blob.size());
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, CheckNavMeshTileData(shifted.data() + 1, int32_t(blob.size())));
    // The size is the right one for this tile, so the null pointer alone causes the refusal.
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, CheckNavMeshTileData(nullptr, 288));
}

TEST(NavMeshTileDataCreation, RefusesInputThatCannotMakeATile)
{
    struct Case
    {
        const char* name;
        // Gets the mesh and the parameters made from it. The parameters point into the mesh's
        // arrays, so a case may edit either one and the writer sees the change.
        std::function<void(PolyMesh&, NavMeshTileBuildParams&)> change;
        bool accepted;
    };
    // Static, so that the lambdas can use it without a capture and its storage is still alive when
    // the writer reads it through p.verts.
    static std::vector<uint16_t> manyVerts;
    // Limits are tested from both sides where possible: 6 and 7 vertices per polygon, 65534 and
    // 65535 vertices. The mesh stores 6 corners and then 6 neighbours per polygon, so polys[2] is
    // the third corner of polygon 0, and polys[6 + 2] is its third neighbour, where 2 is one past
    // the last polygon.
    const Case cases[] = {
        {"unchanged", [](PolyMesh&, NavMeshTileBuildParams&) {}, true},
        {"six vertices per polygon", [](PolyMesh&, NavMeshTileBuildParams& p) { p.nvp = 6; }, true},
        {"seven vertices per polygon", [](PolyMesh&, NavMeshTileBuildParams& p) { p.nvp = 7; }, false},
        {"65534 vertices", [](PolyMesh&, NavMeshTileBuildParams& p) { manyVerts.assign(65534 * 3, 0); p.verts = manyVerts.data(); p.vertCount = 65534; }, true},
        {"65535 vertices", [](PolyMesh&, NavMeshTileBuildParams& p) { manyVerts.assign(65535 * 3, 0); p.verts = manyVerts.data(); p.vertCount = 65535; }, false},
        {"no vertices", [](PolyMesh&, NavMeshTileBuildParams& p) { p.vertCount = 0; }, false},
        {"no polygons", [](PolyMesh&, NavMeshTileBuildParams& p) { p.polyCount = 0; }, false},
        {"no flags", [](PolyMesh&, NavMeshTileBuildParams& p) { p.polyFlags = nullptr; }, false},
        {"two-vertex polygon", [](PolyMesh& m, NavMeshTileBuildParams&) { m.polys[2] = 0xFFFF; }, false},
        {"vertex index past the vertices", [](PolyMesh& m, NavMeshTileBuildParams&) { m.polys[1] = 4; }, false},
        {"neighbour past the polygons", [](PolyMesh& m, NavMeshTileBuildParams&) { m.polys[6 + 2] = 2; }, false},
    };
    for (const Case& c : cases)
    {
        PolyMesh m = TwoTriangles();
        NavMeshTileBuildParams p = m.Params();
        c.change(m, p);
        dynamic_array<uint8_t> out(kMemTempAlloc);
        // A marker byte that shows whether a refused call has touched out.
        out.push_back(0xAB);
        EXPECT_EQ(c.accepted, CreateNavMeshTileData(p, out)) << c.name;
        if (!c.accepted)
        {
            ASSERT_EQ(1u, out.size()) << c.name << ": out is untouched on refusal";
            EXPECT_EQ(0xAB, out[0]);
        }
    }
}

TEST(NavMeshTileDataCreation, RefusesDetailVertexBasesBeyondSixteenBits)
{
    // Three triangles with e0, e1 and e2 extra detail vertices: the third one's base is e0 + e1.
    struct Case
    {
        // Extra detail vertices of the three polygons, beyond the three corner copies each one
        // carries.
        uint32_t e0, e1, e2;
        bool accepted;
    };
    // The first row needs base 70000 for a stored vertex and fails; the second has the same base
    // but stores nothing there. The third row reaches base 65535, the highest that fits. The last
    // two rows test the limit on the count of a single polygon.
    const Case cases[] = {
        {40000, 30000, 1, false},
        {40000, 30000, 0, true},
        {40000, 25535, 1, true},
        {65535, 0, 0, true},
        {65536, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        PolyMesh m = TwoTriangles();
        m.AddPoly({0, 1, 3}, {kWall, kWall, kWall});
        // Start of the second and third polygon's detail vertices in the input array, where the
        // corner copies count too. They differ from the bases in the blob, which count extras
        // alone.
        const uint32_t v1 = 3 + c.e0, v2 = v1 + 3 + c.e1;
        m.detailVerts.assign(size_t(v2 + 3 + c.e2) * 3, 0.0f);
        // Four values per polygon: first vertex, vertex count, first triangle, triangle count.
        m.detailMeshes = {0, 3 + c.e0, 0, 1, v1, 3 + c.e1, 1, 1, v2, 3 + c.e2, 2, 1};
        m.detailTris = {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0};
        // An empty result from Write stands for a refusal.
        EXPECT_EQ(c.accepted, !m.Write().empty()) << c.e0 << " " << c.e1 << " " << c.e2;
    }
}

TEST(NavMeshTileDataCreation, WritesVerticesPolygonsAndBorderCodes)
{
    PolyMesh m;
    // Different values for cs and ch, and a non-zero bmin, so that a mixed-up scale or a forgotten
    // offset changes the expected positions.
    m.cs = 0.25f;
    m.ch = 0.5f;
    m.bmin[0] = 10;
    m.bmin[1] = 1;
    m.bmin[2] = -4;
    m.bmax[0] = 12;
    m.bmax[1] = 5;
    m.bmax[2] = -2;
    const int a = m.AddVertex(0, 2, 0), b = m.AddVertex(0, 2, 8), c = m.AddVertex(8, 2, 8), d = m.AddVertex(8, 2, 0), e = m.AddVertex(4, 2, 4), f = m.AddVertex(2, 2, 2);
    // The six edges cover each kind of neighbour once: a polygon, the four border sides and a
    // wall.
    m.AddPoly({a, b, c, d, e, f}, {1, kPortalMinusX, kPortalPlusZ, kPortalPlusX, kPortalMinusZ, kWall}, 3);
    // Direction 5 with the portal bit set is none of the four sides. Its next edge names polygon
    // 0, which must be stored as 1 and not be taken for a wall.
    m.AddPoly({a, b, c}, {0x8005, 0, kWall}, 31);
    std::vector<uint8_t> blob = m.Write();
    ASSERT_FALSE(blob.empty());
    const NavMeshTileHeader& h = Header(blob);
    EXPECT_EQ(kNavMeshMagic, h.magic);
    EXPECT_EQ(kNavMeshVersion, h.version);
    EXPECT_FLOAT_EQ(4.0f, h.bvQuantFactor);
    const NavMeshTileSections s = Sections(blob);
    // Vertex c at cells (8, 2, 8): 8 * 0.25 = 2 along x and z, and 2 * 0.5 = 1 in height, each
    // added to bmin.
    EXPECT_FLOAT_EQ(10.0f + 2.0f, s.verts[3 * 2 + 0]);
    EXPECT_FLOAT_EQ(1.0f + 1.0f, s.verts[3 * 2 + 1]);
    EXPECT_FLOAT_EQ(-4.0f + 2.0f, s.verts[3 * 2 + 2]);
    // Polygon 1 is stored as 2, then -x, +z, +x and -z as sides 4, 2, 0 and 6 with the border bit,
    // and the wall as 0.
    const uint16_t expected[6] = {2, 0x8004, 0x8002, 0x8000, 0x8006, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(expected[k], s.polys[0].neis[k]) << k;
    EXPECT_EQ(0, s.polys[1].neis[0]) << "an unknown portal direction is a wall";
    EXPECT_EQ(1, s.polys[1].neis[1]);
    EXPECT_EQ(6, s.polys[0].vertCount);
    EXPECT_EQ(3, s.polys[0].area);
    EXPECT_EQ(1u << 3, s.polys[0].flags);
    EXPECT_EQ(0, s.polys[1].verts[3]) << "unused vertex slots stay 0";
    EXPECT_EQ(0, s.polys[1].reserved[0]);
}

TEST(NavMeshTileDataCreation, SynthesisesFanTrianglesWithoutDetailMeshes)
{
    PolyMesh m;
    m.bmax[0] = m.bmax[1] = m.bmax[2] = 8;
    const int a = m.AddVertex(0, 0, 0), b = m.AddVertex(0, 0, 8), c = m.AddVertex(8, 0, 8), d = m.AddVertex(8, 0, 0);
    m.AddPoly({a, b, c}, {kWall, kWall, kWall});
    // The quad comes second so that its triangle base is not zero: the triangle before it takes
    // one.
    m.AddPoly({a, b, c, d}, {kWall, kWall, kWall, kWall});
    std::vector<uint8_t> blob = m.Write();
    const NavMeshTileSections s = Sections(blob);
    EXPECT_EQ(0u, s.detailMeshes[1].vertBase);
    EXPECT_EQ(1u, s.detailMeshes[1].triBase);
    EXPECT_EQ(2, s.detailMeshes[1].triCount);
    // The lone triangle has all three edges on the outline (0x15). The quad's diagonal is the edge
    // without a bit: its first triangle lacks the last edge (0x05), its second the first edge
    // (0x14).
    const uint16_t expected[3][4] = {{0, 1, 2, 0x15}, {0, 1, 2, 0x05}, {0, 2, 3, 0x14}};
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(expected[t][k], k < 3 ? s.detailTris[t].verts[k] : s.detailTris[t].flags) << t << "," << k;
}

TEST(NavMeshTileDataCreation, CopiesDetailMeshesAndTheirExtraVertices)
{
    PolyMesh m = TwoTriangles();
    // Polygon 0: its 3 vertices and 2 extra; polygon 1: its 3 and 1 extra.
    m.detailVerts = {0, 0, 0, 0, 0, 4, 4, 0, 4, 1, 0.5f, 2, 1.5f, 0.25f, 3, 0, 0, 0, 4, 0, 4, 4, 0, 0, 3, 0.75f, 1};
    // Polygon 0 has detail vertices 0 to 4, polygon 1 has 5 to 8. Without the three corner copies
    // each, the extras are vertices 3, 4 and 8.
    m.detailMeshes = {0, 5, 0, 2, 5, 4, 2, 1};
    // Codes 3 and 4 refer to a polygon's extras, counted after its three corners. The flags 7, 9
    // and 11 are distinct so that a misplaced triangle would show.
    m.detailTris = {0, 1, 3, 7, 3, 1, 4, 9, 0, 1, 3, 11};
    std::vector<uint8_t> blob = m.Write();
    const NavMeshTileHeader& h = Header(blob);
    EXPECT_EQ(3, h.detailVertCount);
    EXPECT_EQ(3, h.detailTriCount);
    const NavMeshTileSections s = Sections(blob);
    EXPECT_EQ(0u, s.detailMeshes[0].vertBase);
    EXPECT_EQ(2, s.detailMeshes[0].vertCount);
    // The base counts stored extras, so it is 2 after polygon 0 and not the 5 of the input.
    EXPECT_EQ(2u, s.detailMeshes[1].vertBase);
    EXPECT_EQ(1, s.detailMeshes[1].vertCount);
    EXPECT_EQ(2u, s.detailMeshes[1].triBase);
    // Heights of the three extras, packed one after the other: elements 1, 4 and 7 are the y
    // values of input vertices 3, 4 and 8.
    EXPECT_FLOAT_EQ(0.5f, s.detailVerts[1]);
    EXPECT_FLOAT_EQ(0.25f, s.detailVerts[4]);
    EXPECT_FLOAT_EQ(0.75f, s.detailVerts[7]);
    EXPECT_EQ(9, s.detailTris[1].flags) << "triangles are copied with their flags";
    // The extra vertices lift the tree's height range: 0.75 rounds up to 1 world unit, / cs 0.5 = 2.
    EXPECT_EQ(2, s.bvTree[0].bmax[1]);
}

TEST(NavMeshTileDataCreation, TreeHeightsRoundToWholeUnitsBeforeTheCellSize)
{
    PolyMesh m;
    // With these cell sizes the order of rounding shows. Dividing first would give 0.3 / 0.25 =
    // 1.2, rounded up to 2; rounding to 1 unit first gives 4.
    m.cs = 0.25f;
    m.ch = 0.05f;
    m.bmax[0] = m.bmax[2] = 2;
    m.bmax[1] = 1;
    // Heights 0.2 and 0.3 above bmin.
    const int a = m.AddVertex(0, 4, 0), b = m.AddVertex(0, 6, 8), c = m.AddVertex(8, 4, 8);
    m.AddPoly({a, b, c}, {kWall, kWall, kWall});
    std::vector<uint8_t> blob = m.Write();
    const NavMeshTileSections s = Sections(blob);
    // One polygon needs one node, but two are reserved.
    ASSERT_EQ(2, Header(blob).bvNodeCount);
    EXPECT_EQ(0, s.bvTree[0].bmin[1]);
    EXPECT_EQ(4, s.bvTree[0].bmax[1]);
    EXPECT_EQ(0, s.bvTree[0].i) << "a single polygon gives one leaf";
    // The spare node stays all zero. It reads as a leaf of polygon 0 with an empty extent, so it
    // does not name a polygon outside the tile.
    const NavMeshBVNode& zero = s.bvTree[1];
    EXPECT_EQ(0, zero.i);
    EXPECT_EQ(0, zero.bmax[0] | zero.bmax[1] | zero.bmax[2] | zero.bmin[0]);
}

TEST(NavMeshTileDataCreation, TreeIsDepthFirstWithEscapeOffsets)
{
    GridOptions o;
    o.quadsX = 5;
    o.quadsZ = 3;
    std::vector<uint8_t> blob = MakeGridMesh(o).Write();
    const NavMeshTileHeader& h = Header(blob);
    const NavMeshTileSections s = Sections(blob);
    // 15 polygons, two nodes reserved for each.
    ASSERT_EQ(30, h.bvNodeCount);
    // Counts how often each polygon turns up as a leaf; a tree that loses or repeats one fails at
    // the end.
    std::vector<int> seen(size_t(h.polyCount), 0);
    // Walk recursively: an inner node's subtree holds -i nodes and every child box lies inside.
    std::function<int(int)> walk = [&](int n) -> int {
        const NavMeshBVNode& node = s.bvTree[n];
        if (node.i >= 0)
        {
            ++seen[size_t(node.i)];
            return 1;
        }
        int size = 1;
        // The first child follows its parent directly, and the second starts after the whole
        // subtree of the first.
        int child = n + 1;
        for (int k = 0; k < 2; ++k)
        {
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_LE(node.bmin[a], s.bvTree[child].bmin[a]);
                EXPECT_GE(node.bmax[a], s.bvTree[child].bmax[a]);
            }
            const int childSize = walk(child);
            // Sizes are counted from the leaves up, independently of the stored escape values they
            // are compared with below.
            size += childSize;
            child += childSize;
        }
        EXPECT_EQ(-node.i, size);
        return size;
    };
    // 2 * 15 - 1 nodes are reachable from the root; the thirtieth is the spare one.
    EXPECT_EQ(29, walk(0));
    for (int i = 0; i < h.polyCount; ++i)
        EXPECT_EQ(1, seen[size_t(i)]) << i;
}

TEST(NavMeshTileDataCreation, BlobsAreTheSameOnEveryBuild)
{
    // Equal keys on every split axis: the order the C library's qsort leaves them in is part of
    // the bytes. The figures are pinned so that both builds (and a different C library) show it.
    GridOptions o;
    o.quadsX = 8;
    o.quadsZ = 8;
    // Integer division makes the height step every four quads, so many boxes share the same range
    // and tie when sorted.
    o.height = [](int x, int z) { return (x / 4 + z / 4) % 3; };
    // Any change to the written bytes changes this figure, including an intended one to the
    // layout, the split rule or the tie order.
    EXPECT_EQ(1875231296u, Checksum(MakeGridMesh(o).Write()));
    o.quadsX = 3;
    // 21 polygons split into uneven halves, and without portals the outer edges take another path
    // through the neighbour codes.
    o.quadsZ = 7;
    o.portals = false;
    EXPECT_EQ(3465949651u, Checksum(MakeGridMesh(o).Write()));
}

TEST(NavMeshTileDataSwap, RoundTripsThroughBothConversions)
{
    PolyMesh m = TwoTriangles();
    // Polygon 0 has one extra vertex, so that no section is empty and each conversion loop has
    // something to do.
    m.detailVerts = {0, 0, 0, 0, 0, 4, 4, 0, 4, 1, 0.5f, 2, 0, 0, 0, 4, 0, 4, 4, 0, 0};
    m.detailMeshes = {0, 4, 0, 1, 4, 3, 1, 1};
    m.detailTris = {0, 1, 3, 7, 0, 1, 2, 5};
    const std::vector<uint8_t> original = m.Write();
    std::vector<uint8_t> blob = original;

    // Leaving native order: the body first (it needs native counts), then the header.
    ASSERT_TRUE(NavMeshDataSwapEndian(blob.data(), blob.size()));
    ASSERT_TRUE(NavMeshHeaderSwapEndian(blob.data(), blob.size()));
    EXPECT_EQ(0x44, blob[0]) << "the magic's bytes read 44 4E 41 56 in the other order";
    // A fully converted blob is refused at the first check, before any of its counts are used.
    EXPECT_EQ(kNavMeshFailure | kNavMeshWrongMagic, Check(blob));
    // Offset 120, after the header and four vertices of 12 bytes.
    const size_t polys = sizeof(NavMeshTileHeader) + 4 * 12;
    // A value that changes order has its first byte moved to its last place: one further on for
    // 2-byte fields, three for 4-byte fields. Swapping a record with the wrong width would break
    // one of the checks below.
    EXPECT_EQ(original[polys + 0], blob[polys + 1]) << "vertex index as a 2-byte value";
    EXPECT_EQ(original[polys + 24], blob[polys + 27]) << "flags as a 4-byte value";
    EXPECT_EQ(original[polys + 28], blob[polys + 28]) << "vertex count stays a byte";
    EXPECT_EQ(original[polys + 29], blob[polys + 29]) << "area stays a byte";
    const size_t details = polys + 2 * 32;
    EXPECT_EQ(original[details + 8], blob[details + 9]) << "detail vertex count as a 2-byte value";
    EXPECT_EQ(original[details + 12 + 4], blob[details + 12 + 7]) << "triangle base as a 4-byte value";
    // Makes sure the byte compared above is not zero, since equal zeros would prove nothing.
    EXPECT_EQ(1, original[details + 12 + 4]);

    // The body refuses a header in the other order and changes nothing.
    std::vector<uint8_t> before = blob;
    EXPECT_FALSE(NavMeshDataSwapEndian(blob.data(), blob.size()));
    EXPECT_EQ(before, blob);

    // Arriving: the header first, then the body.
    ASSERT_TRUE(NavMeshHeaderSwapEndian(blob.data(), blob.size()));
    ASSERT_TRUE(NavMeshDataSwapEndian(blob.data(), blob.size()));
    // Each swap undoes itself, so the two conversions in opposite order must restore every byte.
    EXPECT_EQ(original, blob);
    EXPECT_EQ(kNavMeshSuccess, Check(blob));
}

TEST(NavMeshTileDataSwap, RefusesWhatItCannotConvertSafely)
{
    const std::vector<uint8_t> original = TwoTriangles().Write();

    std::vector<uint8_t> trailing = original;
    // 296 bytes given for 288 of sections. The filler value shows whether the conversion runs past
    // the last section.
    trailing.resize(trailing.size() + 8, 0x5A);
    EXPECT_FALSE(NavMeshDataSwapEndian(trailing.data(), trailing.size())) << "trailing bytes are reported";
    EXPECT_EQ(0x5A, trailing.back()) << "and left alone";
    // The 48 bytes after the header are the four vertices, whose non-zero coordinates change when
    // swapped. False therefore does not mean that nothing was done.
    EXPECT_NE(0, std::memcmp(trailing.data() + 72, original.data() + 72, 48)) << "the sections were converted";

    // One tree node is missing: the header calls for 288 bytes and 272 are given. This is refused
    // before the first write, unlike the trailing bytes above.
    std::vector<uint8_t> cut(original.begin(), original.end() - 16);
    std::vector<uint8_t> cutBefore = cut;
    EXPECT_FALSE(NavMeshDataSwapEndian(cut.data(), cut.size())) << "counts past the given bytes";
    EXPECT_EQ(cutBefore, cut);

    // One byte short of a header, the nearest size that both functions must refuse.
    std::vector<uint8_t> header(original.begin(), original.begin() + 71);
    EXPECT_FALSE(NavMeshHeaderSwapEndian(header.data(), header.size()));
    EXPECT_FALSE(NavMeshDataSwapEndian(header.data(), header.size()));

    std::vector<uint8_t> wrong = original;
    // The magic is still right, but version 15 matches neither byte order.
    Header(wrong).version = 15;
    EXPECT_FALSE(NavMeshHeaderSwapEndian(wrong.data(), wrong.size()));
}
