// Walks over the surface: sliding, ray casts, the nearest wall, local polygons and boundaries.
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace NavMeshTest;

namespace
{
    // 4 x 4 quads of 2 units: x and z from 0 to 8; quad (i, j) is polygon 4 j + i.
    struct WalkWorld
    {
        // Declared ahead of the query, which takes a pointer to this world's mesh, so it is also
        // destroyed after it.
        World world;
        NavMeshQuery query;
        NavMeshQueryFilter filter;
        int surface = 0;
        NavMeshPolyRef tile = 0;

        // The surface has to exist before the tile is loaded, because the load names it by id. If
        // the load fails, tile stays 0.
        explicit WalkWorld(GridOptions o = GridOptions(), int maxNodes = 256, const Vector3f& position = Vector3f::zero, const Quaternionf& rotation = Quaternionf::identity())
        {
            surface = world.AddSurface(GridSettings(o), position, rotation);
            tile = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
            // EXPECT rather than ASSERT: the fatal macros return from the function, which a
            // constructor cannot do.
            EXPECT_TRUE(query.Init(&world.mesh, maxNodes));
        }
        // The polygon index goes into the low bits of the tile's reference: quad (1, 1) is polygon
        // 5. This holds only for grids four quads wide without holes, as MakeGridMesh leaves holes
        // out of its numbering.
        NavMeshPolyRef Quad(int i, int j) const { return tile | NavMeshPolyRef(j * 4 + i); }
    };

    void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }
}

TEST(NavMeshSurfaceWalks, SlidingStaysOnTheMesh)
{
    WalkWorld w;
    Vector3f result;
    NavMeshPolyRef visited[16];
    int count = -1;
    // Quad (1, 1) covers 2 to 4 along x and z, so the target lies inside it and the walk needs no
    // neighbour.
    ASSERT_EQ(kNavMeshSuccess, w.query.SlideAlongSurface(w.Quad(1, 1), Vector3f(3, 0, 3), Vector3f(3.5f, 0, 2.5f), w.filter, &result, visited, &count, 16));
    ExpectNear(Vector3f(3.5f, 0, 2.5f), result, "a target in the start polygon");
    ASSERT_EQ(1, count);
    EXPECT_EQ(w.Quad(1, 1), visited[0]);

    ASSERT_EQ(kNavMeshSuccess, w.query.SlideAlongSurface(w.Quad(1, 1), Vector3f(3, 0, 3), Vector3f(7, 0, 3), w.filter, &result, visited, &count, 16));
    ExpectNear(Vector3f(7, 0, 3), result, "across polygons");
    // The visited list holds the start and the end polygon as well as what lies between: quads 1,
    // 2 and 3 of row 1.
    ASSERT_EQ(3, count);
    EXPECT_EQ(w.Quad(1, 1), visited[0]);
    EXPECT_EQ(w.Quad(3, 1), visited[2]);

    // Into the +z wall: the wall point nearest the target, not where the line meets the wall.
    ASSERT_EQ(kNavMeshSuccess, w.query.SlideAlongSurface(w.Quad(2, 2), Vector3f(4, 0, 4), Vector3f(6, 0, 12), w.filter, &result, visited, &count, 16));
    // The straight line from (4, 4) to (6, 12) crosses z 8 at x 5; the expected x of 6 is the
    // target's own, so the motion along the wall is kept.
    ExpectNear(Vector3f(6, 0, 8), result, "the nearest wall point");
    // The way to x 7 passes four quads and the buffer holds two. The call still succeeds, with a
    // flag added, and the count is what was written.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, w.query.SlideAlongSurface(w.Quad(0, 0), Vector3f(1, 0, 1), Vector3f(7, 0, 1), w.filter, &result, visited, &count, 2));
    EXPECT_EQ(2, count);

    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.query.SlideAlongSurface(0, Vector3f::zero, Vector3f::zero, w.filter, &result, visited, &count, 16));
    NavMeshQueryFilter none = w.filter;
    // An empty mask refuses every area, including that of the start polygon. The reference itself
    // is valid, so the status is a plain failure without the invalid parameter flag.
    none.areaMask = 0;
    EXPECT_EQ(kNavMeshFailure, w.query.SlideAlongSurface(w.Quad(0, 0), Vector3f(1, 0, 1), Vector3f(7, 0, 1), none, &result, visited, &count, 16));
}

TEST(NavMeshSurfaceWalks, RaysThatReachTheirEnd)
{
    GridOptions o;
    // Column 1, x from 2 to 4, gets area 1, so a ray along x changes area twice.
    o.area = [](int i, int) { return uint8_t(i == 1 ? 1 : 0); };
    WalkWorld w(o);
    w.filter.areaCost[1] = 3.0f;
    NavMeshRaycastHit hit;
    NavMeshPolyRef path[8];
    int count = -1;
    ASSERT_EQ(kNavMeshSuccess, w.query.Raycast(w.Quad(0, 0), Vector3f(1, 0, 1), Vector3f(5, 0, 1), w.filter, &hit, path, &count, 8));
    // A ray that reaches its end reports exactly 1, a zero normal, and the end polygon as both
    // last and hit polygon. A hit reference alone therefore does not mean that the ray was
    // stopped.
    EXPECT_EQ(1.0f, hit.t);
    EXPECT_EQ(Vector3f::zero, hit.normal);
    EXPECT_EQ(w.Quad(2, 0), hit.lastRef);
    EXPECT_EQ(w.Quad(2, 0), hit.hitRef);
    ASSERT_EQ(3, count);
    EXPECT_EQ(w.Quad(1, 0), path[1]);
    // A quarter in area 0, half in area 1 at cost 3, a quarter in area 0: 4 * (0.25 + 1.5 + 0.25).
    EXPECT_NEAR(8.0f, hit.pathCost, 1e-4f);

    // A full path buffer still walks to the end.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, w.query.Raycast(w.Quad(0, 0), Vector3f(1, 0, 1), Vector3f(7, 0, 1), w.filter, &hit, path, &count, 2));
    // The short buffer cuts only the list of polygons, not the ray: four quads are crossed and two
    // are stored.
    EXPECT_EQ(1.0f, hit.t);
    EXPECT_EQ(2, count);
    EXPECT_EQ(kNavMeshSuccess, w.query.Raycast(w.Quad(0, 0), Vector3f(1, 0, 1), Vector3f(7, 0, 1), w.filter, &hit, nullptr, nullptr, 0)) << "the path is optional";
}

TEST(NavMeshSurfaceWalks, RaysStoppedByWallsAndFilters)
{
    GridOptions o;
    o.area = [](int i, int) { return uint8_t(i == 2 ? 1 : 0); };
    WalkWorld w(o);
    NavMeshRaycastHit hit;
    int count = 0;
    NavMeshPolyRef path[8];
    // One bit per area: with only bit 0 set, column 2 of area 1 refuses the ray.
    w.filter.areaMask = 1u << 0;
    ASSERT_EQ(kNavMeshSuccess, w.query.Raycast(w.Quad(0, 0), Vector3f(1, 0, 1), Vector3f(7, 0, 1), w.filter, &hit, path, &count, 8));
    // The ray runs 6 units from x 1, and the refused column begins at x 4: 3 / 6.
    EXPECT_FLOAT_EQ(0.5f, hit.t);
    EXPECT_EQ(w.Quad(1, 0), hit.lastRef);
    EXPECT_EQ(w.Quad(2, 0), hit.hitRef) << "the refused neighbour";
    ExpectNear(Vector3f(-1, 0, 0), hit.normal, "the shared edge, facing the ray");

    // With all areas allowed again, only the border can stop the next ray.
    w.filter.areaMask = 0xFFFFFFFFu;
    ASSERT_EQ(kNavMeshSuccess, w.query.Raycast(w.Quad(1, 1), Vector3f(3, 0, 3), Vector3f(3, 0, 11), w.filter, &hit, path, &count, 8));
    // The wall at z 8 is 5 units from the start at z 3, on a ray 8 units long.
    EXPECT_FLOAT_EQ(5.0f / 8.0f, hit.t);
    EXPECT_EQ(0u, hit.hitRef) << "the border of the mesh";
    EXPECT_EQ(w.Quad(1, 3), hit.lastRef);
    ExpectNear(Vector3f(0, 0, -1), hit.normal, "the +z wall");

    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.query.Raycast(0, Vector3f::zero, Vector3f::zero, w.filter, &hit, path, &count, 8));
}

TEST(NavMeshSurfaceWalks, RayNormalsAreTurnedIntoTheWorld)
{
    // Sine and cosine of 45 degrees, half the angle, which makes the rotation a quarter turn about
    // y.
    const float s = std::sqrt(0.5f);
    WalkWorld w(GridOptions(), 256, Vector3f(20, 0, 0), Quaternionf(0, s, 0, s));
    // Local +z is world +x; the ray runs along local +z into the local +z wall.
    NavMeshRaycastHit hit;
    // Local (x, z) lands on world (20 + z, -x), so this is the local ray from (3, 3) to (3, 11)
    // and the wall at local z 8 stands at world x 28. Positions go in as world coordinates, while
    // the polygon reference is the same as without a rotation.
    ASSERT_EQ(kNavMeshSuccess, w.query.Raycast(w.Quad(1, 1), Vector3f(23, 0, -3), Vector3f(31, 0, -3), w.filter, &hit, nullptr, nullptr, 0));
    EXPECT_FLOAT_EQ(5.0f / 8.0f, hit.t);
    ExpectNear(Vector3f(-1, 0, 0), hit.normal, "facing back along the ray in the world");
}

TEST(NavMeshSurfaceWalks, ClosestEdge)
{
    WalkWorld w;
    float distance = -1;
    Vector3f hit, normal;
    uint32_t flags = 0;
    ASSERT_EQ(kNavMeshSuccess, w.query.FindClosestEdge(w.Quad(1, 0), Vector3f(3, 0, 1.5f), w.filter, &distance, &hit, &normal, &flags));
    // The portal to the next row is only 0.5 away and the side portals 1, but edges that lead on
    // do not count as walls.
    EXPECT_FLOAT_EQ(1.5f, distance);
    ExpectNear(Vector3f(3, 0, 0), hit, "on the -z wall");
    ExpectNear(Vector3f(0, 0, 1), normal, "from the wall to the center");
    // The flag word that PolyMesh writes for area 0, 1u << 0.
    EXPECT_EQ(1u, flags);

    // Deeper inside, the search crosses polygons to the nearest wall.
    ASSERT_EQ(kNavMeshSuccess, w.query.FindClosestEdge(w.Quad(1, 1), Vector3f(2.5f, 0, 5), w.filter, &distance, &hit, &normal, nullptr));
    // The -x wall is 2.5 away, against 3 for the +z wall and 5 for the -z wall.
    EXPECT_FLOAT_EQ(2.5f, distance);
    ExpectNear(Vector3f(0, 0, 5), hit, "on the -x wall");
    ExpectNear(Vector3f(1, 0, 0), normal, "");

    // Polygons refused by the filter are walls too.
    NavMeshQueryFilter mask = w.filter;
    GridOptions o;
    o.area = [](int i, int) { return uint8_t(i == 2 ? 4 : 0); };
    WalkWorld walled(o);
    // Only area 0 passes, so column 2 with area 4 becomes a wall at x 4, half a unit from the
    // point at x 3.5.
    mask.areaMask = 1;
    ASSERT_EQ(kNavMeshSuccess, walled.query.FindClosestEdge(walled.Quad(1, 1), Vector3f(3.5f, 0, 3), mask, &distance, &hit, &normal, nullptr));
    EXPECT_FLOAT_EQ(0.5f, distance);
    ExpectNear(Vector3f(-1, 0, 0), normal, "");

    // Quad (1, 1) and its four neighbours, each one unit from the point, are already more than a
    // pool of 4 nodes can hold. The search then reports success with a flag instead of failing.
    WalkWorld tiny(GridOptions(), 4);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshOutOfNodes, tiny.query.FindClosestEdge(tiny.Quad(1, 1), Vector3f(3, 0, 3), tiny.filter, &distance, &hit, &normal, nullptr));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.query.FindClosestEdge(0, Vector3f::zero, w.filter, &distance, &hit, &normal, nullptr));
}

TEST(NavMeshSurfaceWalks, LocalPolygonsSkipThoseOverlappingEarlierOnes)
{
    // A chain A, B, C, D around a square, and E above A reached from D.
    PolyMesh m;
    m.bmax[0] = m.bmax[2] = 8;
    m.bmax[1] = 16;
    // Each quad gets four vertices of its own, so what joins two quads is the neighbour indices
    // passed to AddPoly, given in edge order -x, +z, +x, -z.
    auto quad = [&](int x0, int z0, int y) {
        return std::vector<int>{m.AddVertex(x0, y, z0), m.AddVertex(x0, y, z0 + 4), m.AddVertex(x0 + 4, y, z0 + 4), m.AddVertex(x0 + 4, y, z0)};
    };
    // A's +z edge is a wall although D lies behind it, so D can be reached only by way of B and C.
    m.AddPoly(quad(0, 0, 0), {kWall, kWall, 1, kWall});
    m.AddPoly(quad(4, 0, 0), {0, 2, kWall, kWall});
    m.AddPoly(quad(4, 4, 0), {3, kWall, kWall, 1});
    // D's -z edge leads to E, 4 cells of 0.5 above A, and not to A itself.
    m.AddPoly(quad(0, 4, 0), {kWall, kWall, 2, 4});
    m.AddPoly(quad(0, 0, 4), {kWall, 3, kWall, kWall});
    World world;
    const NavMeshPolyRef tile = world.LoadOrZero(m.Write(), world.AddSurface(NavMeshBuildSettings()));
    NavMeshQuery query;
    ASSERT_TRUE(query.Init(&world.mesh, 64));
    NavMeshQueryFilter filter;
    NavMeshPolyRef refs[8], parents[8];
    int count = -1;
    ASSERT_EQ(kNavMeshSuccess, query.CollectLocalPolys(tile | 0, Vector3f(1, 0, 1), 10.0f, filter, refs, parents, &count, 8));
    // The radius reaches all five quads. E is left out because it covers the same ground as A,
    // despite being 2 units higher.
    ASSERT_EQ(4, count) << "E lies over A";
    EXPECT_EQ(tile | 0, refs[0]);
    // The start polygon has no parent, which is written as 0.
    EXPECT_EQ(0u, parents[0]);
    EXPECT_EQ(tile | 1, refs[1]);
    EXPECT_EQ(tile | 0, parents[1]) << "A and B touch along an edge without overlapping";
    EXPECT_EQ(tile | 3, refs[3]);
    EXPECT_EQ(tile | 2, parents[3]);

    // A small radius keeps to the portals within reach.
    ASSERT_EQ(kNavMeshSuccess, query.CollectLocalPolys(tile | 0, Vector3f(1, 0, 1), 1.2f, filter, refs, nullptr, &count, 8));
    // From (1, 1) the portal between A and B is 1 away. The one between B and C is nearest at (2,
    // 2), about 1.41 away and beyond 1.2, so C is not reached.
    EXPECT_EQ(2, count);
    // A capacity of zero is accepted: nothing is written and the count is 0.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, query.CollectLocalPolys(tile | 0, Vector3f(1, 0, 1), 10.0f, filter, refs, nullptr, &count, 0));
    EXPECT_EQ(0, count);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, query.CollectLocalPolys(tile | 0, Vector3f(1, 0, 1), 10.0f, filter, refs, nullptr, &count, 2));
    EXPECT_EQ(2, count);
}

TEST(NavMeshSurfaceWalks, BoundarySegmentsOfPolygons)
{
    WalkWorld w;
    // Two points per segment, so twice the capacity passed to the query.
    Vector3f segments[32];
    NavMeshPolyRef refs[16];
    int count = -1;
    // The corner quad: -x and -z are the mesh's border (no neighbour tile), +z and +x lead on.
    ASSERT_EQ(kNavMeshSuccess, w.query.GetPolyBoundarySegments(w.Quad(0, 0), w.filter, segments, nullptr, &count, 16));
    // Without a reference buffer only walls are returned; with one, as in the next call, portals
    // are listed too.
    ASSERT_EQ(2, count);
    ASSERT_EQ(kNavMeshSuccess, w.query.GetPolyBoundarySegments(w.Quad(0, 0), w.filter, segments, refs, &count, 16));
    ASSERT_EQ(4, count);
    // Edges from the last vertex: -z wall, then -x wall, +z portal, +x portal.
    EXPECT_EQ(0u, refs[0]);
    // The closing edge, from the last vertex (2, 0) back to the first (0, 0).
    EXPECT_EQ(Vector3f(2, 0, 0), segments[0]);
    EXPECT_EQ(Vector3f(0, 0, 0), segments[1]);
    EXPECT_EQ(w.Quad(0, 1), refs[2]);
    EXPECT_EQ(w.Quad(1, 0), refs[3]);
    // The capacity counts segments, not points.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, w.query.GetPolyBoundarySegments(w.Quad(0, 0), w.filter, segments, refs, &count, 3));
    EXPECT_EQ(3, count);

    // A neighbour refused by the filter is a wall.
    NavMeshQueryFilter mask = w.filter;
    GridOptions o;
    o.area = [](int i, int) { return uint8_t(i == 1 ? 6 : 0); };
    WalkWorld walled(o);
    mask.areaMask = 1;
    ASSERT_EQ(kNavMeshSuccess, walled.query.GetPolyBoundarySegments(walled.Quad(0, 0), mask, segments, nullptr, &count, 16));
    // The +x edge now counts as a wall beside the -x and -z ones. The +z portal stays out because
    // no reference buffer is passed.
    EXPECT_EQ(3, count);
    // An off-mesh link has no polygon edges, so its reference is refused as a parameter.
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.query.GetPolyBoundarySegments(EncodeOffMeshLinkRef(1, 0), w.filter, segments, refs, &count, 16));
}

TEST(NavMeshSurfaceWalks, BoundarySegmentsAlongPartlyLinkedBorders)
{
    // The left quad's +x edge meets only the lower of two right quads (the upper one is a hole).
    World world;
    // The hole test drops both quads of the upper row, which leaves the lower quad at the border
    // as polygon 0 of the right tile.
    const SplitBorder pair = LoadSplitBorder(world, [](int, int j) { return j == 1; });
    const NavMeshPolyRef l = pair.left, r = pair.right;
    NavMeshQuery query;
    ASSERT_TRUE(query.Init(&world.mesh, 64));
    NavMeshQueryFilter filter;
    Vector3f segments[32];
    NavMeshPolyRef refs[16];
    int count = -1;
    ASSERT_EQ(kNavMeshSuccess, query.GetPolyBoundarySegments(l, filter, segments, refs, &count, 16));
    // Walls -x, +z and -z, and on +x (running from z 4 to z 0) a wall to the stretch's start and the portal.
    ASSERT_EQ(5, count);
    int portal = -1, borderWall = -1;
    for (int i = 0; i < count; ++i)
    {
        // The portal is known by its neighbour. The border wall is the other segment with both
        // ends at x 4, since the +z and -z walls touch that line with one end only.
        if (refs[i] == (r | 0))
            portal = i;
        else if (segments[i * 2].x == 4.0f && segments[i * 2 + 1].x == 4.0f)
            borderWall = i;
    }
    // Fatal checks, because an index left at -1 would read in front of the array below.
    ASSERT_GE(portal, 0);
    ASSERT_GE(borderWall, 0);
    // The portal is checked without regard to its direction, but the wall must run from z 4 down
    // to z 2.
    EXPECT_NEAR(2.0f, std::fmax(segments[portal * 2].z, segments[portal * 2 + 1].z), 0.01f);
    EXPECT_NEAR(0.0f, std::fmin(segments[portal * 2].z, segments[portal * 2 + 1].z), 1e-5f);
    EXPECT_NEAR(4.0f, segments[borderWall * 2].z, 1e-5f);
    EXPECT_NEAR(2.0f, segments[borderWall * 2 + 1].z, 0.01f);
}
