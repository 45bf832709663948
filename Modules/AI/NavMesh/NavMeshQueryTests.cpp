// The navigation query's set-up and point queries: clamping, projecting, snapping, the nearest
// polygon under a filter, polygons in a box, up axes and portals.
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace NavMeshTest;

namespace
{
    // Checks a query object against small meshes built in memory, comparing its answers with fixed
    // points, references and status values. Quads or the grid builder makes the tile blob,
    // QueryWorld loads it on a surface at a chosen position and rotation and attaches a query, and
    // the tests name a polygon as the tile reference or'ed with its index. ExpectNear allows
    // 0.0001 on each axis for points that went through rotation or interpolation. Each test builds
    // its own mesh, so none depends on another.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }

    // Polygons placed by hand: each quad spans [x0, x0 + 2] x [z0, z0 + 2] at one height (cells).
    PolyMesh Quads(const std::vector<std::array<int, 3>>& quads)
    {
        PolyMesh m;
        // Bounds in cells of half a unit: 8 cells across are 4 units, so a quad has to start at 0,
        // 1 or 2 along x and z to fit.
        m.bmax[0] = m.bmax[2] = 8;
        m.bmax[1] = 16;
        for (const auto& q : quads)
        {
            // An entry gives x and z in world units but y in cells: {2, 3, 0} spans x from 4 to 8
            // cells, which is 2 to 4 in the world, at height 1.5.
            const int x0 = q[0] * 2, z0 = q[2] * 2, y = q[1];
            // The corners run towards +z first, and all four edges are walls, so quads do not link
            // to each other even where they touch.
            const int a = m.AddVertex(x0, y, z0), b = m.AddVertex(x0, y, z0 + 4), c = m.AddVertex(x0 + 4, y, z0 + 4), d = m.AddVertex(x0 + 4, y, z0);
            m.AddPoly({a, b, c, d}, {kWall, kWall, kWall, kWall});
        }
        return m;
    }

    // Members are destroyed in reverse order, so query, which points at world.mesh, is released
    // before the mesh goes.
    struct QueryWorld
    {
        World world;
        NavMeshQuery query;
        NavMeshQueryFilter filter;
        int surface = 0;
        NavMeshPolyRef tile = 0;

        QueryWorld(const std::vector<uint8_t>& blob, const Vector3f& position = Vector3f::zero, const Quaternionf& rotation = Quaternionf::identity())
        {
            GridOptions o;
            surface = world.AddSurface(GridSettings(o), position, rotation);
            tile = world.LoadOrZero(blob, surface);
            // GoogleTest does not allow its ASSERT macros in a constructor, so a failed Init is
            // recorded and the test runs on.
            EXPECT_TRUE(query.Init(&world.mesh, 256));
        }
    };
}

TEST(NavMeshQuery, InitSizesThePools)
{
    NavMesh mesh;
    struct Case
    {
        int maxNodes;
        bool accepted;
    };
    // 65535 is the last size accepted and 65536 the first refused. A refused Init must also leave
    // no mesh attached.
    const Case cases[] = {{0, true}, {1, true}, {3, true}, {4, true}, {2048, true}, {65535, true}, {65536, false}, {-1, false}};
    for (const Case& c : cases)
    {
        NavMeshQuery query;
        EXPECT_EQ(c.accepted, query.Init(&mesh, c.maxNodes)) << c.maxNodes;
        EXPECT_EQ(c.accepted ? &mesh : nullptr, query.GetAttachedNavMesh()) << c.maxNodes;
    }

    // Fewer than four nodes count as four: a corridor of five quads runs out of them.
    GridOptions o;
    // The quads are 2 units wide, so x = 1 lies in quad 0 and x = 9 in quad 4. The route needs all
    // five, one more than the pool can hold.
    o.quadsX = 5;
    o.quadsZ = 1;
    World world;
    const NavMeshPolyRef tile = world.LoadOrZero(MakeGridMesh(o).Write(), world.AddSurface(GridSettings(o)));
    NavMeshQueryFilter filter;
    NavMeshQuery tiny;
    ASSERT_TRUE(tiny.Init(&world.mesh, 1));
    ASSERT_EQ(kNavMeshInProgress, tiny.InitPathSearch(tile | 0, tile | 4, Vector3f(1, 0, 1), Vector3f(9, 0, 1), filter));
    const NavMeshStatus status = tiny.UpdatePathSearch(100, nullptr);
    // Running out of nodes is not a failure: the status succeeds, and only the detail bit tells
    // that the search was cut short.
    EXPECT_TRUE(NavMeshStatusSucceeded(status));
    EXPECT_TRUE(NavMeshStatusDetail(status, kNavMeshOutOfNodes));

    // Without a main pool the path search cannot run; a query of one polygon needs none.
    NavMeshQuery none;
    ASSERT_TRUE(none.Init(&world.mesh, 0));
    EXPECT_TRUE(NavMeshStatusFailed(none.InitPathSearch(tile | 0, tile | 4, Vector3f(1, 0, 1), Vector3f(9, 0, 1), filter)));
    EXPECT_EQ(kNavMeshSuccess, none.InitPathSearch(tile | 2, tile | 2, Vector3f(5, 0, 1), Vector3f(5, 0, 1), filter));
}

TEST(NavMeshQuery, NearestPolygonPrefersTheOneUnderTheCenter)
{
    // Quad 0 at height 0, quad 1 at height 2 over it, quad 2 beside them at height 1.5.
    QueryWorld w(Quads({{0, 0, 0}, {0, 4, 0}, {2, 3, 0}}).Write());
    ASSERT_NE(0u, w.tile);
    struct Case
    {
        const char* name;
        Vector3f center, extents;
        NavMeshPolyRef expected;
        Vector3f point;
    };
    // In the first case heights 2 and 0 are 0.8 and 1.2 from the center, so quad 1 wins although
    // quad 2 is only about 0.32 away in 3D. In the fourth the nearest point is (4, 1.5, 1), below
    // the box's range of 2.2 to 2.8, so nothing is found.
    const Case cases[] = {
        {"stacked: the nearer height wins over a side polygon nearer in 3D", Vector3f(1.9f, 1.2f, 1), Vector3f(1, 2, 1), w.tile | 1, Vector3f(1.9f, 2, 1)},
        {"stacked: lower", Vector3f(1, 0.7f, 1), Vector3f(1, 2, 1), w.tile | 0, Vector3f(1, 0, 1)},
        {"on an edge counts as under", Vector3f(2, 2.9f, 1), Vector3f(2.5f, 3.5f, 1), w.tile | 1, Vector3f(2, 2, 1)},
        {"the polygon's point must lie in the box", Vector3f(5, 2.5f, 1), Vector3f(1, 0.3f, 1), 0, Vector3f::zero},
        {"beside the mesh", Vector3f(5, 1.5f, 1), Vector3f(2, 1, 1), w.tile | 2, Vector3f(4, 1.5f, 1)},
    };
    for (const Case& c : cases)
    {
        // An empty search still succeeds: it must overwrite the reference with 0 and leave the
        // point as it was.
        NavMeshPolyRef ref = 99;
        Vector3f point(-9, -9, -9);
        EXPECT_EQ(kNavMeshSuccess, w.query.FindNearestPoly(c.center, c.extents, w.filter, &ref, &point)) << c.name;
        EXPECT_EQ(c.expected, ref) << c.name;
        if (c.expected != 0)
        {
            ExpectNear(c.point, point, c.name);
        }
        else
        {
            EXPECT_EQ(Vector3f(-9, -9, -9), point) << c.name;
        }
    }

    // Quads outside the area mask are not candidates.
    NavMeshQueryFilter none = w.filter;
    none.areaMask = 0x2;
    NavMeshPolyRef ref = 99;
    w.query.FindNearestPoly(Vector3f(1, 0, 1), Vector3f(2, 2, 2), none, &ref, nullptr);
    EXPECT_EQ(0u, ref);
}

TEST(NavMeshQuery, PointsMoveOntoPolygonsInWorldCoordinates)
{
    // A quad sloping from height 0 to 2 along local x, placed turned 90 degrees about y and moved.
    GridOptions o;
    o.quadsX = 1;
    o.quadsZ = 1;
    o.height = [](int x, int) { return x; };
    // On this surface local y equals local x, and world z is -x, so an expected height on it can
    // be read off as -z.
    QueryWorld w(MakeGridMesh(o).Write(), Vector3f(10, 0, 0), Rotation(Vector3f(0, 1, 0), 90));
    const NavMeshPolyRef poly = w.tile;
    // World (10 + z, y, -x) for local (x, y, z).
    Vector3f out;
    // Local (0.5, 5, 1) is inside the outline, so even its height of 5 comes back: clamping does
    // not drop an inside point onto the surface.
    ASSERT_EQ(kNavMeshSuccess, w.query.ClampToPoly(poly, Vector3f(11, 5, -0.5f), &out));
    ExpectNear(Vector3f(11, 5, -0.5f), out, "inside: the point itself");
    ASSERT_EQ(kNavMeshSuccess, w.query.ClampToPoly(poly, Vector3f(11, 5, -3), &out));
    ExpectNear(Vector3f(11, 2, -2), out, "outside: the edge point with the edge's height");
    ASSERT_EQ(kNavMeshSuccess, w.query.ProjectToPoly(poly, Vector3f(11, 5, -0.5f), &out));
    ExpectNear(Vector3f(11, 0.5f, -0.5f), out, "projected onto the slope");
    // Local (1, 5, 3) is one unit past the edge at z = 2. Projecting moves it there, world x = 12,
    // before taking height 1; the snap below takes the same height but leaves x at 13.
    ASSERT_EQ(kNavMeshSuccess, w.query.ProjectToPoly(poly, Vector3f(13, 5, -1), &out));
    ExpectNear(Vector3f(12, 1, -1), out, "clamped, then onto the slope");
    ASSERT_EQ(kNavMeshSuccess, w.query.SnapToPolySurface(&out, poly, Vector3f(13, 5, -1)));
    ExpectNear(Vector3f(13, 1, -1), out, "snapping keeps x and z");
    float height = 0;
    ASSERT_EQ(kNavMeshSuccess, w.query.SampleHeight(poly, Vector3f(1.5f, 9, 1), &height)) << "tile frame";
    EXPECT_NEAR(1.5f, height, 1e-5f);

    Vector3f up;
    // The quad slopes, yet the answer is the tile's y axis turned into the world, not the
    // polygon's normal.
    ASSERT_EQ(kNavMeshSuccess, w.query.GetUpAxis(poly, &up));
    ExpectNear(Vector3f(0, 1, 0), up, "turning about y keeps up");
    QueryWorld tilted(MakeGridMesh(o).Write(), Vector3f::zero, Rotation(Vector3f(1, 0, 0), 90));
    ASSERT_EQ(kNavMeshSuccess, tilted.query.GetUpAxis(tilted.tile, &up));
    ExpectNear(Vector3f(0, 0, 1), up, "tilted about x");
}

TEST(NavMeshQuery, PointQueriesOnOffMeshLinks)
{
    GridOptions o;
    QueryWorld w(MakeGridMesh(o).Write());
    // The start hangs 0.3 above the floor, while the checks below expect the attached end at (1,
    // 0, 1).
    NavMeshOffMeshLinkDesc desc = LinkDesc(Vector3f(1, 0.3f, 1), Vector3f(7, 0, 7));
    desc.up = Vector3f(0, 0.6f, 0.8f);
    const NavMeshPolyRef link = w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
    Vector3f out;
    ASSERT_EQ(kNavMeshSuccess, w.query.ClampToPoly(link, Vector3f(6, 0, 6), &out));
    EXPECT_EQ(Vector3f(7, 0, 7), out) << "the nearer attached end";
    float height = -1;
    ASSERT_EQ(kNavMeshSuccess, w.query.SampleHeight(link, Vector3f(1, 0, 1), &height));
    EXPECT_EQ(0.0f, height) << "exactly the height at end 0";
    ASSERT_EQ(kNavMeshSuccess, w.query.SnapToPolySurface(&out, link, Vector3f(4, 3, 4)));
    ExpectNear(Vector3f(4, 0, 4), out, "between the ends' midpoints");
    Vector3f up;
    ASSERT_EQ(kNavMeshSuccess, w.query.GetUpAxis(link, &up));
    EXPECT_EQ(desc.up, up);

    // A link with a detached end cannot be clamped onto.
    desc.end = Vector3f(7, 0, 30);
    // z = 30 is far off the 8 by 8 grid, so that end attaches to nothing. The reference itself
    // resolves, hence a failure without the invalid-parameter bit.
    const NavMeshPolyRef dangling = w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
    EXPECT_EQ(kNavMeshFailure, w.query.ClampToPoly(dangling, Vector3f(1, 0, 1), &out));
    EXPECT_EQ(kNavMeshFailure, w.query.ProjectToPoly(dangling, Vector3f(1, 0, 1), &out));

    // Between a ground polygon and a point link the portal is the snapped end, twice.
    Vector3f left, right;
    ASSERT_EQ(kNavMeshSuccess, w.query.GetPortal(w.tile | 0, link, &left, &right));
    EXPECT_EQ(Vector3f(1, 0, 1), left);
    EXPECT_EQ(Vector3f(1, 0, 1), right);
    ASSERT_EQ(kNavMeshSuccess, w.query.GetPortal(link, w.tile | 15, &left, &right));
    EXPECT_EQ(Vector3f(7, 0, 7), left);
    EXPECT_EQ(kNavMeshFailure, w.query.GetPortal(w.tile | 15, link, &left, &right)) << "one way: no link back";
}

TEST(NavMeshQuery, PortalsOfGroundPolygons)
{
    // Two tiles whose border is split differently: the left quad's +x edge meets two right quads.
    World world;
    const SplitBorder pair = LoadSplitBorder(world);
    const NavMeshPolyRef l = pair.left, r = pair.right;
    NavMeshQuery query;
    ASSERT_TRUE(query.Init(&world.mesh, 64));
    Vector3f a, b;
    ASSERT_EQ(kNavMeshSuccess, query.GetPortal(l, r | 0, &a, &b));
    EXPECT_NEAR(0.0f, std::fmin(a.z, b.z), 1e-5f) << "narrowed to the neighbour's stretch";
    // A border link stores its stretch in steps of 1/255. On a 4-unit edge the steps next to the
    // middle give 1.992 and 2.008, so the tolerance is wider here.
    EXPECT_NEAR(2.0f, std::fmax(a.z, b.z), 0.01f);
    EXPECT_FLOAT_EQ(4.0f, a.x);
    ASSERT_EQ(kNavMeshSuccess, query.GetPortal(r | 0, r | 1, &a, &b));
    // Walking towards +x, left is the end at z = 2, so this also fixes the order of the two
    // points.
    EXPECT_EQ(Vector3f(6, 0, 2), a) << "an internal portal is the whole shared edge";
    EXPECT_EQ(Vector3f(6, 0, 0), b);

    struct Case
    {
        const char* name;
        NavMeshPolyRef from, to;
    };
    const Case cases[] = {
        {"not adjacent", r | 0, r | 3},
        {"stale from", l + (NavMeshPolyRef(1) << 48), r | 0},
        {"no such polygon", r | 0, r | 9},
        {"none", 0, r | 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, query.GetPortal(c.from, c.to, &a, &b)) << c.name;
}

TEST(NavMeshQuery, ReferencesThatDoNotResolveAreInvalidParameters)
{
    GridOptions o;
    QueryWorld w(MakeGridMesh(o).Write());
    // Adding at bit 48 keeps the polygon index in the low bits, but the mesh no longer answers to
    // the reference.
    const NavMeshPolyRef stale = w.tile + (NavMeshPolyRef(5) << 48);
    // No off-mesh link is added in this test, so this names nothing; index 99 below lies past the
    // grid's 16 polygons.
    const NavMeshPolyRef deadLink = EncodeOffMeshLinkRef(1, 0);
    Vector3f out;
    float height;
    for (NavMeshPolyRef ref : {NavMeshPolyRef(0), stale, deadLink, w.tile | 99})
    {
        EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.query.ClampToPoly(ref, Vector3f::zero, &out)) << ref;
        EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.query.ProjectToPoly(ref, Vector3f::zero, &out)) << ref;
        EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.query.SnapToPolySurface(&out, ref, Vector3f::zero)) << ref;
        EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.query.SampleHeight(ref, Vector3f::zero, &height)) << ref;
        EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.query.GetUpAxis(ref, &out)) << ref;
    }
}

TEST(NavMeshQuery, QueryPolygonsFiltersAndDropsBeyondTheCapacity)
{
    GridOptions o;
    // Column 0 of four gets area 3, so 4 of the 16 quads match the mask 1u << 3 used below.
    o.area = [](int i, int) { return uint8_t(i == 0 ? 3 : 0); };
    QueryWorld w(MakeGridMesh(o).Write());
    NavMeshPolyRef refs[32];
    int count = -1;
    ASSERT_EQ(kNavMeshSuccess, w.query.QueryPolygons(Vector3f(4, 0, 4), Vector3f(10, 1, 10), w.filter, &count, refs, 32));
    EXPECT_EQ(16, count);
    NavMeshQueryFilter area3 = w.filter;
    area3.areaMask = 1u << 3;
    w.query.QueryPolygons(Vector3f(4, 0, 4), Vector3f(10, 1, 10), area3, &count, refs, 32);
    EXPECT_EQ(4, count);
    // The count is what was stored, not what was found: 16 polygons match and five fit.
    w.query.QueryPolygons(Vector3f(4, 0, 4), Vector3f(10, 1, 10), w.filter, &count, refs, 5);
    EXPECT_EQ(5, count);
}
