// Corners of polygon paths: string pulling around a bend, off-mesh link entries and exits, the
// point limit and the ends.
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include <gtest/gtest.h>

using namespace NavMeshTest;

namespace
{
    // An L of five 2-unit quads: along x at z 0..2, then up along z at x 4..6.
    struct Bend
    {
        // Declared before query, which is given its mesh, so it is destroyed after query.
        World world;
        NavMeshQuery query;
        NavMeshQueryFilter filter;
        // Reference of the tile's polygon 0; OR-ing in an index names its other polygons.
        NavMeshPolyRef tile = 0;
        std::vector<NavMeshPolyRef> path;

        // Checks with EXPECT because the ASSERT macros return from the function, which a
        // constructor does not allow.
        Bend()
        {
            GridOptions o;
            o.quadsX = 3;
            o.quadsZ = 3;
            // Leaves the whole row j = 0 and, above it, the column i = 2: three quads plus two.
            o.hole = [](int i, int j) { return j > 0 && i < 2; };
            tile = world.LoadOrZero(MakeGridMesh(o).Write(), world.AddSurface(GridSettings(o)));
            EXPECT_TRUE(query.Init(&world.mesh, 64));
            // Polygons: (0,0) 0, (1,0) 1, (2,0) 2, (2,1) 3, (2,2) 4.
            path = {tile | 0, tile | 1, tile | 2, tile | 3, tile | 4};
        }
    };

    struct Corners
    {
        Vector3f points[8];
        uint8_t flags[8];
        NavMeshPolyRef refs[8];
        // Starts at a value no call produces, so a count that was not written shows up.
        int count = -1;
    };
}

// A path of one polygon has no portals, so the funnel is skipped and just the start and the goal
// can come out.
TEST(NavMeshCorners, PathsOfOnePolygon)
{
    Bend b;
    Corners c;
    ASSERT_EQ(kNavMeshSuccess, b.query.CalculateCorners(Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.5f), b.path.data(), 1, c.points, c.flags, c.refs, &c.count, 8));
    ASSERT_EQ(2, c.count);
    EXPECT_EQ(kStraightPathStart, c.flags[0]);
    EXPECT_EQ(kStraightPathEnd, c.flags[1]);
    EXPECT_EQ(b.tile | 0, c.refs[1]);
    EXPECT_EQ(Vector3f(1.5f, 0, 1.5f), c.points[1]);

    // The start equals the goal, so it is dropped and written again as the goal: one point, whose
    // flag is the end and not the start.
    ASSERT_EQ(kNavMeshSuccess, b.query.CalculateCorners(Vector3f(1, 0, 1), Vector3f(1, 0, 1), b.path.data(), 1, c.points, c.flags, c.refs, &c.count, 8));
    ASSERT_EQ(1, c.count) << "the end is not repeated";
    EXPECT_EQ(kStraightPathEnd, c.flags[0]);
}

// Seen from (1,0,1), the portal at z = 4 lies past the inner point (4,0,2), which becomes the one
// corner. From there the goal is in plain view.
TEST(NavMeshCorners, ABendTurnsAtItsInnerCorner)
{
    Bend b;
    Corners c;
    ASSERT_EQ(kNavMeshSuccess, b.query.CalculateCorners(Vector3f(1, 0, 1), Vector3f(5, 0, 5), b.path.data(), 5, c.points, c.flags, c.refs, &c.count, 8));
    ASSERT_EQ(3, c.count);
    EXPECT_EQ(Vector3f(1, 0, 1), c.points[0]);
    EXPECT_EQ(Vector3f(4, 0, 2), c.points[1]);
    EXPECT_EQ(Vector3f(5, 0, 5), c.points[2]);
    EXPECT_EQ(0, c.flags[1]);
    EXPECT_EQ(kStraightPathEnd, c.flags[2]);
    // The portals at x = 4 and z = 2 share the point (4,0,2). The later one takes over the funnel
    // side, so the corner belongs to polygon 3 and not to 2.
    EXPECT_EQ(b.tile | 3, c.refs[1]) << "the polygon entered at the corner";
    EXPECT_EQ(b.tile | 4, c.refs[2]);

    // A straight run has no corner between its ends.
    ASSERT_EQ(kNavMeshSuccess, b.query.CalculateCorners(Vector3f(1, 0, 1), Vector3f(5, 0, 1.5f), b.path.data(), 3, c.points, c.flags, c.refs, &c.count, 8));
    // The line to (5,0,1.5) passes the portals at x = 2 and x = 4 between their ends, so neither
    // side of the funnel is crossed.
    EXPECT_EQ(2, c.count);
}

// The same three-point route under four limits. A limit of 3 holds all the points but still
// reports a small buffer and leaves the goal without its end flag; 4 is the first limit that
// succeeds.
TEST(NavMeshCorners, ThePointLimit)
{
    struct Case
    {
        int maxPoints;
        NavMeshStatus status;
        int count;
        // Flag of the last point written: the start's own at limit 1, and 0 for the corner at 2
        // and for the unmarked goal at 3.
        uint8_t lastFlag;
    };
    const Case cases[] = {
        {1, kNavMeshSuccess | kNavMeshBufferTooSmall, 1, kStraightPathStart},
        {2, kNavMeshSuccess | kNavMeshBufferTooSmall, 2, 0},
        {3, kNavMeshSuccess | kNavMeshBufferTooSmall, 3, 0},
        {4, kNavMeshSuccess, 3, kStraightPathEnd},
    };
    for (const Case& k : cases)
    {
        Bend b;
        Corners c;
        EXPECT_EQ(k.status, b.query.CalculateCorners(Vector3f(1, 0, 1), Vector3f(5, 0, 5), b.path.data(), 5, c.points, c.flags, c.refs, &c.count, k.maxPoints)) << k.maxPoints;
        EXPECT_EQ(k.count, c.count) << k.maxPoints;
        EXPECT_EQ(k.lastFlag, c.flags[c.count - 1]) << k.maxPoints;
    }
}

TEST(NavMeshCorners, LinksAreEnteredAndLeftAtMarkedPoints)
{
    // Two islands in a row joined by a straight link: the route does not turn, yet the link's
    // entry and exit are corners.
    GridOptions o;
    o.quadsX = 6;
    o.quadsZ = 1;
    // Quads 0, 1, 4 and 5 remain and are numbered 0 to 3, so the islands span x 0..4 and 8..12.
    o.hole = [](int i, int) { return i == 2 || i == 3; };
    World world;
    const NavMeshPolyRef tile = world.LoadOrZero(MakeGridMesh(o).Write(), world.AddSurface(GridSettings(o)));
    const NavMeshOffMeshLinkDesc desc = LinkDesc(Vector3f(3, 0, 1), Vector3f(9, 0, 1));
    // Both ends lie inside a quad, at x = 3 and x = 9, so each attaches to the ground directly
    // below it.
    const NavMeshPolyRef link = world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
    NavMeshQuery query;
    ASSERT_TRUE(query.Init(&world.mesh, 64));
    // The link stands in the path as a polygon of its own between the two it joins.
    const NavMeshPolyRef path[5] = {tile | 0, tile | 1, link, tile | 2, tile | 3};
    Corners c;
    ASSERT_EQ(kNavMeshSuccess, query.CalculateCorners(Vector3f(1, 0, 1), Vector3f(11, 0, 1), path, 5, c.points, c.flags, c.refs, &c.count, 8));
    // Start, link entry, link exit and goal. The funnel finds no corner here; the two middle
    // points come from the change of polygon kind along the last stretch.
    ASSERT_EQ(4, c.count);
    EXPECT_EQ(Vector3f(3, 0, 1), c.points[1]);
    EXPECT_EQ(kStraightPathOffMeshLink, c.flags[1]);
    EXPECT_EQ(link, c.refs[1]);
    EXPECT_EQ(Vector3f(9, 0, 1), c.points[2]);
    // The exit carries no flag because the polygon entered there is ground.
    EXPECT_EQ(0, c.flags[2]);
    EXPECT_EQ(tile | 2, c.refs[2]);
    EXPECT_EQ(kStraightPathEnd, c.flags[3]);
}

TEST(NavMeshCorners, BadPathsAndGoalsOffTheLastPolygon)
{
    Bend b;
    Corners c;
    // Raises the salt bits, which start at bit 48, by 3: tile and polygon stay the same but the
    // reference no longer matches, and the check of the first polygon refuses it.
    const NavMeshPolyRef stale[1] = {b.tile + (NavMeshPolyRef(3) << 48)};
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, b.query.CalculateCorners(Vector3f::zero, Vector3f::zero, stale, 1, c.points, c.flags, c.refs, &c.count, 8));
    EXPECT_EQ(0, c.count);
    // Polygons 0 and 4 share no edge. Both references are good, so the failure comes from the
    // portal lookup inside the loop.
    const NavMeshPolyRef apart[2] = {b.tile | 0, b.tile | 4};
    // Reset, so that the 0 expected below must have been written by the next call.
    c.count = -1;
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, b.query.CalculateCorners(Vector3f(1, 0, 1), Vector3f(5, 0, 5), apart, 2, c.points, c.flags, c.refs, &c.count, 8));
    EXPECT_EQ(0, c.count) << "no portal between them";
    // Without room for one point the call is refused before the start is written.
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, b.query.CalculateCorners(Vector3f(1, 0, 1), Vector3f(5, 0, 5), b.path.data(), 5, c.points, c.flags, c.refs, &c.count, 0));

    // A goal beyond the path's last polygon cannot be reached along it.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshPartialResult, b.query.CalculateCorners(Vector3f(1, 0, 1), Vector3f(9, 0, 1), b.path.data(), 2, c.points, c.flags, c.refs, &c.count, 8));
    // x = 4 is the far side of polygon 1, so the goal's distance to the outline is 0 and the
    // result is not partial.
    EXPECT_EQ(kNavMeshSuccess, b.query.CalculateCorners(Vector3f(1, 0, 1), Vector3f(4, 0, 1), b.path.data(), 2, c.points, c.flags, c.refs, &c.count, 8)) << "on its edge";
}
