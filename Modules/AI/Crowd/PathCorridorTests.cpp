// Corridor splices and operations: the merge lists, reserve sizes, corners near the agent and
// at links, moves, shortcuts and the distance helpers, on meshes from our tile writer.
#include "Modules/AI/Crowd/PathCorridor.h"

#include "Modules/AI/Crowd/CrowdTestSupport.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace CrowdTest;

namespace
{
    // The values start at 1 because 0 stands for no polygon: GetFirstPoly and GetLastPoly return
    // it for an empty path. The merge tests load no tile, so these need not be polygons of a mesh.
    enum : NavMeshPolyRef
    {
        A = 1,
        B,
        C,
        D,
        E,
        F,
        X
    };

    // Returns a copy, so one EXPECT_EQ compares length and order together and later changes to the
    // corridor don't affect it.
    std::vector<NavMeshPolyRef> PathOf(const PathCorridor& corridor) { return std::vector<NavMeshPolyRef>(corridor.GetPath(), corridor.GetPath() + corridor.GetPathCount()); }

    // A row of n quads of 2 units along x, one tile.
    struct Row
    {
        World world;
        NavMeshPolyRef tile = 0;
        // Declared after world and so destroyed before it, while the mesh it was initialised with
        // still exists.
        NavMeshQuery query;
        NavMeshQueryFilter filter;
        // The hole callback gets column and row. A quad left out takes no polygon number, so with
        // holes the numbers run on without gaps and no longer match the columns.
        explicit Row(int n, std::function<bool(int, int)> hole = nullptr, int rows = 1)
        {
            GridOptions o;
            o.quadsX = n;
            o.quadsZ = rows;
            o.hole = hole;
            tile = world.LoadOrZero(MakeGridMesh(o).Write(), world.AddSurface(GridSettings(o)));
            query.Init(&world.mesh, 512);
        }
        // Both ends are included, so Polys(2, 5) gives four references. The indices are polygon
        // numbers, ORed into the tile's base reference.
        std::vector<NavMeshPolyRef> Polys(int from, int to) const
        {
            std::vector<NavMeshPolyRef> refs;
            for (int i = from; i <= to; ++i)
                refs.push_back(tile | NavMeshPolyRef(i));
            return refs;
        }
    };
}

TEST(PathCorridorMerges, TheFurthestCommonPolygonDecides)
{
    // A move reverses its visited list and a shortcut doesn't. Moving {A, B, E, F} on path A B C
    // shares B last, so the newer part goes in front newest first, giving F E B C. The shortcut
    // {A, X, C} shares C and goes in as it stands. For a repeated polygon the later place counts:
    // {B, E, B, F} puts only F in front of B C, where the first B would have given F B E B C.
    const struct
    {
        const char* name;
        bool moved;
        std::vector<NavMeshPolyRef> path, visited, result;
        bool merged;
    } cases[] = {
        {"shortcut through X", false, {A, B, C}, {A, X, C}, {A, X, C}, true},
        {"shortcut ending inside", false, {A, B, C, D}, {A, B}, {A, B, C, D}, true},
        {"shortcut from the start only", false, {A, B, C}, {A}, {A, B, C}, true},
        {"moved through B to F", true, {A, B, C}, {A, B, E, F}, {F, E, B, C}, true},
        {"moved onto C", true, {A, B, C}, {A, B, C}, {C}, true},
        {"moved apart", true, {A, B}, {C, D}, {A, B}, false},
        {"shortcut apart", false, {A, B}, {C, D}, {A, B}, false},
        {"moved with B twice uses its later place", true, {A, B, C}, {B, E, B, F}, {F, B, C}, true},
        {"shortcut with B twice uses its later place", false, {A, B, C}, {B, E, B}, {B, E, B, C}, true},
        {"empty visited list", true, {A, B}, {}, {A, B}, false},
        {"empty visited shortcut", false, {A, B}, {}, {A, B}, false},
    };
    World world;
    for (const auto& c : cases)
    {
        PathCorridor corridor;
        corridor.SetNavMesh(&world.mesh);
        // The merges under test take no query, and these references have no polygon to clamp a
        // target onto, so the query is null.
        corridor.SetCorridor(Vector3f::zero, nullptr, c.path.data(), int(c.path.size()), false);
        const bool merged = c.moved ? corridor.MergeStartMoved(c.visited.data(), int(c.visited.size())) : corridor.MergeStartShortcut(c.visited.data(), int(c.visited.size()));
        EXPECT_EQ(c.merged, merged) << c.name;
        EXPECT_EQ(c.result, PathOf(corridor)) << c.name;
    }
}

TEST(PathCorridorMerges, AMergeGrowsThePathPastItsCapacity)
{
    World world;
    PathCorridor corridor;
    corridor.SetNavMesh(&world.mesh);
    const NavMeshPolyRef start[2] = {A, B};
    corridor.SetCorridor(Vector3f::zero, nullptr, start, 2, false);
    std::vector<NavMeshPolyRef> visited;
    // Sixty references, 100 to 159, and then A as the only one shared with the path. The result is
    // those sixty followed by A and B, 62 in all, well past the 32 entries that the next test
    // expects as the least room for a short path.
    for (NavMeshPolyRef r = 100; r < 160; ++r)
        visited.push_back(r);
    visited.push_back(A);
    ASSERT_TRUE(corridor.MergeStartShortcut(visited.data(), int(visited.size())));
    ASSERT_EQ(62, corridor.GetPathCount());
    EXPECT_EQ(100u, corridor.GetPath()[0]);
    // Index 60 is the seam and 61 the old tail, which has to survive both the reallocation and the
    // shift.
    EXPECT_EQ(A, corridor.GetPath()[60]);
    EXPECT_EQ(B, corridor.GetPath()[61]);
}

TEST(PathCorridor, SetCorridorReservesRoomAndClampsTheTarget)
{
    Row row(20);
    // The rows fit a count rounded up to a multiple of 16 with 16 more on top: 16 gives 32, while
    // 17 gives 32 + 16 = 48. The counts 16 and 17 sit on either side of the step.
    const struct
    {
        int count;
        size_t room;
    } cases[] = {{1, 32}, {16, 32}, {17, 48}, {20, 48}};
    for (const auto& c : cases)
    {
        PathCorridor corridor;
        corridor.SetNavMesh(&row.world.mesh);
        const std::vector<NavMeshPolyRef> path = row.Polys(0, c.count - 1);
        // The x is the centre of the last quad, but z 5 lies outside the row's 0 to 2 and y 3
        // above it, so both must be pulled back. Only the case of 17 passes partial, so that both
        // values of the flag are seen.
        EXPECT_EQ(kNavMeshSuccess, corridor.SetCorridor(Vector3f(1.0f + 2.0f * float(c.count - 1), 3.0f, 5.0f), &row.query, path.data(), c.count, c.count == 17));
        // A lower bound, since the container may allocate more than was asked for.
        EXPECT_GE(corridor.GetPathCapacity(), c.room) << c.count;
        EXPECT_EQ(c.count == 17, corridor.IsPartial());
        EXPECT_TRUE(corridor.IsValid());
        const Vector3f target = corridor.GetTarget();
        EXPECT_FLOAT_EQ(2.0f, target.z) << "clamped onto the last polygon";
        EXPECT_FLOAT_EQ(0.0f, target.y);
    }
    PathCorridor corridor;
    corridor.SetNavMesh(&row.world.mesh);
    // Index 500 is beyond the row's 20 polygons, so there is nothing to clamp onto. The call
    // reports the failure, yet still stores the target as given.
    const NavMeshPolyRef dead = row.tile | 500;
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, corridor.SetCorridor(Vector3f(1, 2, 3), &row.query, &dead, 1, false));
    EXPECT_EQ(Vector3f(1, 2, 3), corridor.GetTarget()) << "left unclamped";
}

TEST(PathCorridor, CornersSkipThePointUnderTheAgentAndStopAtALink)
{
    // Quads 0-1 | gap 2-3 | 4-5, the link from x 3 to 9; then a bend upwards at the far end.
    Row row(6, [](int i, int j) { return (i == 2 || i == 3) && j == 0; }, 2);
    const NavMeshPolyRef link = row.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(3, 0, 1), Vector3f(9, 0, 1)), 0.5f, 0.4f);
    ASSERT_NE(0u, link);
    // Polygons of row 0: 0, 1, 2 (x 8-10), 3 (x 10-12); row 1: 4 .. 9.
    const NavMeshPolyRef path[5] = {row.tile | 0, row.tile | 1, link, row.tile | 2, row.tile | 3};
    PathCorridor corridor;
    corridor.SetNavMesh(&row.world.mesh);
    // Reset comes first because it sets the agent's position, which SetCorridor has no parameter
    // for. SetCorridor then replaces the one-polygon path and the target.
    corridor.Reset(path[0], Vector3f(1, 0, 1));
    corridor.SetCorridor(Vector3f(11, 0, 1), &row.query, path, 5, false);
    Vector3f verts[4];
    uint8_t flags[4];
    NavMeshPolyRef polys[4];
    int count = 0;
    // There is room for four corners and the target lies at x 11, yet the list ends where the link
    // begins: the agent has to cross it before any later corner matters.
    EXPECT_EQ(kNavMeshSuccess, corridor.FindCorners(verts, flags, polys, &count, 4, &row.query));
    ASSERT_EQ(1, count) << "kept up to the link corner";
    EXPECT_EQ(kStraightPathOffMeshLink, flags[0]);
    EXPECT_EQ(link, polys[0]);

    // Standing on the link corner: it stays.
    corridor.SetPosition(Vector3f(3.005f, 0, 1));
    // The corner is now 0.005 units away. A plain corner this near is of no use for steering, but
    // this one carries the link's reference, which the caller needs to start the crossing.
    corridor.FindCorners(verts, flags, polys, &count, 4, &row.query);
    ASSERT_EQ(1, count);
    EXPECT_EQ(link, polys[0]);

    // Beyond the link: the start corner at the agent's feet is dropped, the end remains.
    PathCorridor after;
    after.SetNavMesh(&row.world.mesh);
    after.Reset(row.tile | 2, Vector3f(9, 0, 1));
    const NavMeshPolyRef rest[2] = {row.tile | 2, row.tile | 3};
    after.SetCorridor(Vector3f(11, 0, 1), &row.query, rest, 2, false);
    // The straight path runs from (9, 0, 1) to (11, 0, 1). Its first point is the agent's own
    // position, so one corner comes back, with the end flag.
    after.FindCorners(verts, flags, polys, &count, 4, &row.query);
    ASSERT_EQ(1, count);
    EXPECT_EQ(kStraightPathEnd, flags[0]);
    EXPECT_EQ(Vector3f(11, 0, 1), verts[0]);
}

TEST(PathCorridor, MovesFollowTheAgentAcrossPolygons)
{
    Row row(6);
    PathCorridor corridor;
    corridor.SetNavMesh(&row.world.mesh);
    const std::vector<NavMeshPolyRef> path = row.Polys(0, 5);
    corridor.Reset(path[0], Vector3f(1, 0, 1));
    corridor.SetCorridor(Vector3f(11, 0, 1), &row.query, path.data(), 6, false);

    // A change of height alone does not search.
    corridor.MovePosition(Vector3f(1, 5, 1), &row.query, &row.filter);
    // The requested height of 5 is not taken over either: the position keeps its y of 0.
    EXPECT_EQ(Vector3f(1, 0, 1), corridor.GetPosition());
    // x 5 lies in polygon 2 (x 4 to 6). The walk visits 0, 1 and 2, the furthest one shared with
    // the path is 2, and so the path now starts there.
    corridor.MovePosition(Vector3f(5, 0, 1.5f), &row.query, &row.filter);
    EXPECT_EQ(Vector3f(5, 0, 1.5f), corridor.GetPosition());
    EXPECT_EQ(row.Polys(2, 5), PathOf(corridor)) << "the visited polygons leave the start";
    // Off the mesh's side: stops at the edge on the polygon reached.
    corridor.MovePosition(Vector3f(7, 0, -3), &row.query, &row.filter);
    EXPECT_FLOAT_EQ(0.0f, corridor.GetPosition().z);
    // x 7 belongs to polygon 3, so the path is trimmed to it although the requested point itself
    // was never reached.
    EXPECT_EQ(row.Polys(3, 5), PathOf(corridor));
    // Backwards leaves visited polygons in front, newest first.
    corridor.MovePosition(Vector3f(1, 0, 1), &row.query, &row.filter);
    EXPECT_EQ(row.Polys(0, 5).front(), PathOf(corridor).front());
    // The walk from polygon 3 back to x 1 visits 3, 2, 1, 0. Only 3 is still on the path, so the
    // other three are put in front of it in reverse and the full row is restored.
    EXPECT_EQ((std::vector<NavMeshPolyRef>{path[0], path[1], path[2], path[3], path[4], path[5]}), PathOf(corridor));
}

TEST(PathCorridor, ShortcutsAndTopology)
{
    // An L of quads: the corridor goes round the corner through polygon 3 although 0 sees 4.
    Row row(3, [](int i, int j) { return j == 1 && i < 2; }, 2);
    // Row 0: 0, 1, 2 (x 0-6); row 1: 3 (x 4-6).
    PathCorridor corridor;
    corridor.SetNavMesh(&row.world.mesh);
    const NavMeshPolyRef path[4] = {row.tile | 0, row.tile | 1, row.tile | 2, row.tile | 3};
    corridor.Reset(path[0], Vector3f(1, 0, 1));
    corridor.SetCorridor(Vector3f(5, 0, 3), &row.query, path, 4, false);
    // The ray runs along z 1 from polygon 0 to polygon 2. Merging 0, 1, 2 into the path at 2 gives
    // the same four polygons, so a correct splice leaves the count at 4.
    corridor.OptimizePathVisibility(Vector3f(5, 0, 1), &row.query, &row.filter);
    EXPECT_EQ(4, corridor.GetPathCount()) << "the ray crossed the corridor's own polygons";
    EXPECT_TRUE(corridor.OptimizePathTopology(&row.query, &row.filter));

    PathCorridor two;
    two.SetNavMesh(&row.world.mesh);
    two.Reset(path[0], Vector3f(1, 0, 1));
    // Only the first two entries of path are passed, with the target moved to x 3 so that it lies
    // on polygon 1.
    two.SetCorridor(Vector3f(3, 0, 1), &row.query, path, 2, false);
    EXPECT_FALSE(two.OptimizePathTopology(&row.query, &row.filter)) << "two polygons: nothing to optimise";
}

TEST(PathCorridor, MovingOverALink)
{
    // The hole ignores the row and leaves quads 0, 1, 4 and 5, which become polygons 0 to 3. The
    // link spans the gap between polygons 1 and 2.
    Row row(6, [](int i, int) { return i == 2 || i == 3; });
    const NavMeshPolyRef link = row.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(3, 0, 1), Vector3f(9, 0, 1)), 0.5f, 0.4f);
    const NavMeshPolyRef path[5] = {row.tile | 0, row.tile | 1, link, row.tile | 2, row.tile | 3};
    PathCorridor corridor;
    corridor.SetNavMesh(&row.world.mesh);
    corridor.Reset(path[0], Vector3f(1, 0, 1));
    // A count of 3 cuts the path right after the link, so there is no polygon to land on.
    corridor.SetCorridor(Vector3f(11, 0, 1), &row.query, path, 3, false);
    Vector3f start, end;
    EXPECT_FALSE(corridor.MoveOverOffMeshConnection(link, Vector3f(3, 0, 1), &start, &end, &row.query)) << "the link is the last polygon";
    EXPECT_EQ(3, corridor.GetPathCount());
    corridor.SetCorridor(Vector3f(11, 0, 1), &row.query, path, 5, false);
    // The refused call must leave the corridor usable: the next one crosses the link on the same
    // path.
    EXPECT_FALSE(corridor.MoveOverOffMeshConnection(row.tile | 5, Vector3f(3, 0, 1), &start, &end, &row.query)) << "not on the path";
    ASSERT_TRUE(corridor.MoveOverOffMeshConnection(link, Vector3f(3, 0, 1), &start, &end, &row.query));
    EXPECT_EQ(Vector3f(3, 0, 1), start);
    EXPECT_EQ(Vector3f(9, 0, 1), end);
    // The position jumps to the far end, and the link leaves the path together with all that came
    // before it, so the path again starts under the agent.
    EXPECT_EQ(end, corridor.GetPosition());
    EXPECT_EQ((std::vector<NavMeshPolyRef>{row.tile | 2, row.tile | 3}), PathOf(corridor));
}

TEST(PathCorridor, TargetMovesStaleStampsAndDistances)
{
    Row row(3);
    PathCorridor corridor;
    corridor.SetNavMesh(&row.world.mesh);
    const std::vector<NavMeshPolyRef> path = row.Polys(0, 2);
    corridor.Reset(path[0], Vector3f(1, 0, 1));
    corridor.SetCorridor(Vector3f(5, 0, 1), &row.query, path.data(), 3, false);
    EXPECT_FALSE(corridor.TryMoveTarget(path[1], Vector3f(3, 0, 1))) << "not the last polygon";
    // The point is inside polygon 2 (x 4 to 6), so the polygons stay right and only the target
    // changes.
    EXPECT_TRUE(corridor.TryMoveTarget(path[2], Vector3f(5.5f, 0, 1.5f)));
    EXPECT_EQ(Vector3f(5.5f, 0, 1.5f), corridor.GetTarget());
    corridor.SetStale(true);
    EXPECT_TRUE(corridor.IsStale());
    EXPECT_FALSE(corridor.TryMoveTarget(path[2], Vector3f(5, 0, 1))) << "a stale corridor needs a search";
    corridor.SetStale(false);
    EXPECT_FALSE(corridor.IsStale());
    // No call is made on the corridor here. Its stored stamp simply no longer matches the mesh, so
    // it turns stale by itself.
    row.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(1, 0, 1), Vector3f(5, 0, 1)), 0.5f, 0.4f);
    EXPECT_TRUE(corridor.IsStale()) << "the mesh changed";

    const Vector3f verts[2] = {Vector3f(3, 0, 1), Vector3f(3, 0, 4)};
    const uint8_t open[2] = {0, 0};
    const uint8_t ending[2] = {0, kStraightPathEnd};
    // The target is still (5.5, 0, 1.5): the refused move to x 5 has not altered it. From (1, 0,
    // 1) that is 4.5 along x and 0.5 along z.
    EXPECT_FLOAT_EQ(std::hypot(4.5f, 0.5f), GetRemainingDistance(Vector3f(1, 0, 1), 0, open, verts, corridor)) << "no corner: straight to the target";
    // 2 units to the first corner and 3 from there to the second, which is flagged as the end.
    EXPECT_FLOAT_EQ(5.0f, GetRemainingDistance(Vector3f(1, 0, 1), 2, ending, verts, corridor));
    // The same corners without the end flag: the path goes on past them for an unknown length, so
    // no finite distance would be right.
    EXPECT_TRUE(std::isinf(GetRemainingDistance(Vector3f(1, 0, 1), 2, open, verts, corridor)));

    corridor.Reset(0, Vector3f(9, 9, 9));
    // The path holds a single zero reference and is not empty, so GetPathCount is 1 here. Code
    // that needs a usable path must check IsValid, not the count.
    EXPECT_EQ((std::vector<NavMeshPolyRef>{0}), PathOf(corridor));
    EXPECT_FALSE(corridor.IsValid());
    EXPECT_EQ(Vector3f(1, 0, 1), corridor.GetPosition()) << "a zero polygon keeps the points";
}
