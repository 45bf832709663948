// The sliced path search: slices against a whole run, area costs, partial results, off-mesh
// links, running out of nodes, references going stale between slices, and copying the result.
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include <gtest/gtest.h>

using namespace NavMeshTest;

namespace
{
    // A grid of 2-unit quads in one tile; quad (i, j) is polygon j * quadsX + i when there are no holes.
    struct SearchWorld
    {
        // Members are destroyed in reverse order, so the query goes before the mesh whose address
        // it was given.
        World world;
        GridOptions grid;
        NavMeshQuery query;
        NavMeshQueryFilter filter;
        int surface = 0;
        NavMeshPolyRef tile = 0;

        explicit SearchWorld(const GridOptions& o, int maxNodes = 512) : grid(o)
        {
            // The surface has to exist before the tile is loaded, because its id says which
            // surface the tile joins.
            surface = world.AddSurface(GridSettings(o));
            tile = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
            EXPECT_TRUE(query.Init(&world.mesh, maxNodes));
        }
        // OR works as addition because the tile reference leaves the polygon bits clear. In a 3 by
        // 3 grid, quad (1, 1) is polygon 1 * 3 + 1 = 4. Holes shift the numbering, so tests with
        // holes OR in a polygon index worked out by hand.
        NavMeshPolyRef Quad(int i, int j) const { return tile | NavMeshPolyRef(j * grid.quadsX + i); }
        // Quads are 2 units wide and start at the origin, so quad (4, 1) has its centre at (9, 0,
        // 3).
        static Vector3f Center(int i, int j) { return Vector3f(i * 2.0f + 1.0f, 0.0f, j * 2.0f + 1.0f); }

        // Runs the whole sequence: init, updates until no longer in progress, finalize, copy. The
        // slice size must be positive, since an update with a budget of 0 can stay in progress and
        // this loop would not end. If the search fails, the path is left as the caller passed it.
        NavMeshStatus Search(NavMeshPolyRef from, NavMeshPolyRef to, const Vector3f& a, const Vector3f& b, std::vector<NavMeshPolyRef>& path, int sliceIterations = 100000)
        {
            NavMeshStatus status = query.InitPathSearch(from, to, a, b, filter);
            while (NavMeshStatusInProgress(status))
                status = query.UpdatePathSearch(sliceIterations, nullptr);
            if (NavMeshStatusFailed(status))
                return status;
            int count = 0;
            status = query.FinalizePathSearch(&count);
            // One more than the path: a buffer of exactly its length reports being too small.
            path.assign(size_t(count + 1), 0);
            int copied = 0;
            // The copy's status replaces the one from finalizing, so the partial and out-of-nodes
            // details that the tests look for have to come through the copy as well.
            status = query.CopyPathSearchResult(path.data(), &copied, count + 1);
            // Drops the spare slot, leaving just the polygons that were written.
            path.resize(size_t(copied));
            return status;
        }
        // Searches between quad centres. It relies on Quad, so it suits only grids without holes.
        NavMeshStatus Search(int i0, int j0, int i1, int j1, std::vector<NavMeshPolyRef>& path, int sliceIterations = 100000)
        {
            return Search(Quad(i0, j0), Quad(i1, j1), Center(i0, j0), Center(i1, j1), path, sliceIterations);
        }
    };

    GridOptions Grid(int x, int z)
    {
        GridOptions o;
        o.quadsX = x;
        o.quadsZ = z;
        return o;
    }
}

TEST(NavMeshPathSearch, SlicesOfOneIterationFindTheSamePathAsOneRun)
{
    GridOptions o = Grid(8, 8);
    // A wall with one gap, so the path has to bend.
    o.hole = [](int i, int j) { return i == 4 && j != 6; };
    // Two separate worlds, so neither search can find nodes or state left by the other.
    SearchWorld whole(o);
    SearchWorld sliced(o);
    std::vector<NavMeshPolyRef> a, b;
    // Polygon 40 lies in row 5, which holds polygons 35 to 41. Column 4 is missing there, so
    // offset 5 is i = 6, and quad (6, 5) has its centre at (13, 0, 11).
    const NavMeshStatus sa = whole.Search(whole.tile | 0, whole.tile | 40, SearchWorld::Center(0, 0), Vector3f(13, 0, 11), a);
    const NavMeshStatus sb = sliced.Search(sliced.tile | 0, sliced.tile | 40, SearchWorld::Center(0, 0), Vector3f(13, 0, 11), b, 1);
    EXPECT_EQ(kNavMeshSuccess, sa);
    EXPECT_EQ(sa, sb);
    // The shortest way through the gap takes 10 steps to (4, 6) and 3 more to (6, 5), so 14
    // polygons. The bound also keeps two empty paths from passing as equal.
    ASSERT_GT(a.size(), 8u);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(DecodePolyIndex(a[i]), DecodePolyIndex(b[i])) << i;
    EXPECT_EQ(whole.tile | 0, a.front());
    EXPECT_EQ(whole.tile | 40, a.back());
    // Through the gap: rows 0 to 5 keep 7 quads each, so (4, 6) is polygon 42 + 4.
    bool throughGap = false;
    for (NavMeshPolyRef ref : a)
        throughGap = throughGap || DecodePolyIndex(ref) == 46;
    EXPECT_TRUE(throughGap);
}

TEST(NavMeshPathSearch, IterationBudgets)
{
    SearchWorld w(Grid(5, 1));
    int done = -1;
    ASSERT_EQ(kNavMeshInProgress, w.query.InitPathSearch(w.Quad(0, 0), w.Quad(4, 0), SearchWorld::Center(0, 0), SearchWorld::Center(4, 0), w.filter));
    // A budget of 0 does no work, and while nodes are still open the search stays in progress.
    EXPECT_EQ(kNavMeshInProgress, w.query.UpdatePathSearch(0, &done));
    EXPECT_EQ(0, done);
    // Four iterations relax the goal (heuristic 0) without popping it: finalizing already gives
    // the whole path, not a partial one.
    EXPECT_EQ(kNavMeshInProgress, w.query.UpdatePathSearch(4, &done));
    EXPECT_EQ(4, done);
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, w.query.FinalizePathSearch(&count));
    EXPECT_EQ(5, count);

    // With the open list emptied by another search of the same pools, a budget of 0 ends it.
    ASSERT_EQ(kNavMeshInProgress, w.query.InitPathSearch(w.Quad(0, 0), w.Quad(4, 0), SearchWorld::Center(0, 0), SearchWorld::Center(4, 0), w.filter));
    float distance;
    Vector3f hit, normal;
    w.query.FindClosestEdge(w.Quad(2, 0), SearchWorld::Center(2, 0), w.filter, &distance, &hit, &normal, nullptr);
    // The same budget left the search in progress above. The difference is the empty open list,
    // which ends the search before any iteration is spent.
    EXPECT_EQ(kNavMeshSuccess, w.query.UpdatePathSearch(0, &done));
    EXPECT_EQ(0, done);
}

TEST(NavMeshPathSearch, StartAndGoalInOnePolygon)
{
    SearchWorld w(Grid(3, 3));
    // Both points lie in quad (1, 1), which spans 2 to 4 on each axis. Init therefore reports
    // success at once, and the update has nothing to do, but the result is still fetched through
    // finalize and copy.
    EXPECT_EQ(kNavMeshSuccess, w.query.InitPathSearch(w.Quad(1, 1), w.Quad(1, 1), Vector3f(2.5f, 0, 2.5f), Vector3f(3.5f, 0, 3.5f), w.filter));
    int done = -1;
    EXPECT_EQ(kNavMeshSuccess, w.query.UpdatePathSearch(10, &done));
    EXPECT_EQ(0, done);
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, w.query.FinalizePathSearch(&count));
    EXPECT_EQ(1, count);
    NavMeshPolyRef path[4];
    EXPECT_EQ(kNavMeshSuccess, w.query.CopyPathSearchResult(path, &count, 4));
    EXPECT_EQ(1, count);
    EXPECT_EQ(w.Quad(1, 1), path[0]);
}

TEST(NavMeshPathSearch, BadStartsAreRefused)
{
    GridOptions o = Grid(3, 1);
    o.area = [](int i, int) { return uint8_t(i == 0 ? 5 : 0); };
    SearchWorld w(o);
    // Clears the bit of area 5, which takes quad (0, 0) out of the filter and leaves the other two
    // quads in.
    w.filter.areaMask = ~(1u << 5);
    struct Case
    {
        const char* name;
        NavMeshPolyRef start, end;
        NavMeshStatus expected;
    };
    // The whole status is compared, so a missing or stale reference must add the invalid-parameter
    // detail, while a start rejected by the filter is a bare failure. The filter is not applied to
    // the end here: such a goal may just prove unreachable later. The stale end keeps its tile and
    // polygon bits and differs only in the high ones.
    const Case cases[] = {
        {"no start", 0, w.Quad(2, 0), kNavMeshFailure | kNavMeshInvalidParam},
        {"no end", w.Quad(1, 0), 0, kNavMeshFailure | kNavMeshInvalidParam},
        {"stale end", w.Quad(1, 0), w.Quad(2, 0) + (NavMeshPolyRef(9) << 48), kNavMeshFailure | kNavMeshInvalidParam},
        {"start outside the filter", w.Quad(0, 0), w.Quad(2, 0), kNavMeshFailure},
        {"end outside the filter is searched for", w.Quad(2, 0), w.Quad(0, 0), kNavMeshInProgress},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, w.query.InitPathSearch(c.start, c.end, Vector3f::zero, Vector3f::zero, w.filter)) << c.name;
        int count = -1;
        if (NavMeshStatusFailed(c.expected))
        {
            // A refused init must leave nothing behind that could be finalized. The cases share
            // one query, so this also covers a refusal that follows another refusal.
            EXPECT_EQ(kNavMeshFailure, w.query.FinalizePathSearch(&count)) << c.name;
        }
    }
}

TEST(NavMeshPathSearch, AreaCostsSteerTheSearch)
{
    // Row 1 is area 1; it costs 1 or 10 per unit.
    GridOptions o = Grid(5, 3);
    o.area = [](int, int j) { return uint8_t(j == 1 ? 1 : 0); };
    for (const float cost : {1.0f, 10.0f})
    {
        SearchWorld w(o);
        w.filter.areaCost[1] = cost;
        std::vector<NavMeshPolyRef> path;
        // From the left end of row 1 to its right end.
        ASSERT_EQ(kNavMeshSuccess, w.Search(0, 1, 4, 1, path));
        // Each row has 5 polygons, so dividing the index by 5 gives the row: 5 to 9 are row 1. At
        // cost 10 the path leaves the row straight away and returns only for the goal, which
        // counts 2.
        int inRow1 = 0;
        for (NavMeshPolyRef ref : path)
            inRow1 += DecodePolyIndex(ref) / 5 == 1;
        EXPECT_EQ(cost == 1.0f ? 5 : 2, inRow1) << (cost == 1.0f ? "straight along the row" : "around it: only the two ends are in the row");
    }
}

TEST(NavMeshPathSearch, UnreachableGoalsGiveAPartialPath)
{
    GridOptions o = Grid(6, 3);
    // Removing column 3 leaves columns 0 to 2 and 4 to 5 with no shared edge, so the goal cannot
    // be reached.
    o.hole = [](int i, int) { return i == 3; };
    SearchWorld w(o);
    // Polygons: 5 per row (i 0, 1, 2, 4, 5).
    std::vector<NavMeshPolyRef> path;
    // With 5 polygons per row, 5 is quad (0, 1) and 9 is quad (5, 1). The status is a success that
    // carries the partial detail.
    const NavMeshStatus status = w.Search(w.tile | 5, w.tile | 9, SearchWorld::Center(0, 1), SearchWorld::Center(5, 1), path);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshPartialResult, status);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(w.tile | 7, path.back()) << "ends at the polygon nearest the goal: (2, 1)";
}

TEST(NavMeshPathSearch, RunningOutOfNodesRidesAlongInTheStatus)
{
    // Corner to corner needs 15 polygons, so a pool of 8 nodes cannot hold the route.
    SearchWorld w(Grid(8, 8), 8);
    std::vector<NavMeshPolyRef> path;
    const NavMeshStatus status = w.Search(0, 0, 7, 7, path);
    EXPECT_TRUE(NavMeshStatusSucceeded(status));
    EXPECT_TRUE(NavMeshStatusDetail(status, kNavMeshOutOfNodes));
    EXPECT_TRUE(NavMeshStatusDetail(status, kNavMeshPartialResult));
}

TEST(NavMeshPathSearch, OffMeshLinksJoinIslandsAtTheirCost)
{
    // Two islands of one row; a short link over area 2 and a longer link with its own cost.
    GridOptions o = Grid(6, 2);
    o.hole = [](int i, int) { return i == 2 || i == 3; };
    struct Case
    {
        float areaCost;
        bool viaShort;
    };
    for (const Case c : {Case{1.0f, true}, Case{50.0f, false}})
    {
        // A fresh world for each case, so the links of the first are not present in the second.
        SearchWorld w(o);
        NavMeshOffMeshLinkDesc desc = LinkDesc(Vector3f(3, 0, 1), Vector3f(9, 0, 1));
        desc.area = 2;
        desc.flags = 1u << 2;
        const NavMeshPolyRef shortLink = w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
        // The descriptor is reused, so the second link keeps area 2 and its flags and differs in
        // its ends and cost modifier.
        desc.start = Vector3f(3, 0, 3);
        desc.end = Vector3f(9, 0, 3.9f);
        // The modifier has to stand in for the area cost for the second case to hold. At area cost
        // 50 the short link costs 6 * 50 = 300 and the long one about 6.07 * 1.5 = 9.1. At area
        // cost 1 the short link wins with 6.
        desc.costModifier = 1.5f;
        const NavMeshPolyRef longLink = w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
        w.filter.areaCost[2] = c.areaCost;
        std::vector<NavMeshPolyRef> path;
        // Polygons: 4 per row (i 0, 1, 4, 5).
        ASSERT_EQ(kNavMeshSuccess, w.Search(w.tile | 0, w.tile | 3, SearchWorld::Center(0, 0), SearchWorld::Center(5, 0), path));
        // A link taken by the path appears in it as an element of its own, under the reference
        // AddOffMeshLink returned.
        bool usedShort = false, usedLong = false;
        for (NavMeshPolyRef ref : path)
        {
            usedShort = usedShort || ref == shortLink;
            usedLong = usedLong || ref == longLink;
        }
        EXPECT_EQ(c.viaShort, usedShort) << c.areaCost;
        EXPECT_EQ(!c.viaShort, usedLong) << c.areaCost;
    }
}

TEST(NavMeshPathSearch, CopyingIntoABufferOfThePathsLength)
{
    SearchWorld w(Grid(4, 1));
    ASSERT_EQ(kNavMeshInProgress, w.query.InitPathSearch(w.Quad(0, 0), w.Quad(3, 0), SearchWorld::Center(0, 0), SearchWorld::Center(3, 0), w.filter));
    ASSERT_EQ(kNavMeshSuccess, w.query.UpdatePathSearch(100, nullptr));
    int count = 0;
    ASSERT_EQ(kNavMeshSuccess, w.query.FinalizePathSearch(&count));
    ASSERT_EQ(4, count);
    NavMeshPolyRef path[4];
    // The buffer-too-small detail is set although all four polygons fit and are copied, which is
    // why Search allocates one extra slot.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, w.query.CopyPathSearchResult(path, &count, 4));
    EXPECT_EQ(4, count);
    EXPECT_EQ(w.Quad(3, 0), path[3]);
    EXPECT_EQ(kNavMeshFailure, w.query.CopyPathSearchResult(path, &count, 4)) << "the result is handed over once";

    // The copy gave the result away, so the search has to run again before the shorter buffer can
    // be tried.
    ASSERT_EQ(kNavMeshInProgress, w.query.InitPathSearch(w.Quad(0, 0), w.Quad(3, 0), SearchWorld::Center(0, 0), SearchWorld::Center(3, 0), w.filter));
    w.query.UpdatePathSearch(100, nullptr);
    w.query.FinalizePathSearch(&count);
    // A buffer that is really too short keeps the beginning of the path: quads 0 and 1.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, w.query.CopyPathSearchResult(path, &count, 2));
    EXPECT_EQ(2, count);
    EXPECT_EQ(w.Quad(1, 0), path[1]);
}

TEST(NavMeshPathSearch, ReferencesGoingStaleBetweenSlicesFailTheSearch)
{
    SearchWorld w(Grid(6, 1));
    ASSERT_EQ(kNavMeshInProgress, w.query.InitPathSearch(w.Quad(0, 0), w.Quad(5, 0), SearchWorld::Center(0, 0), SearchWorld::Center(5, 0), w.filter));
    // One iteration leaves the search unfinished, holding references into the tile that is
    // unloaded next.
    EXPECT_EQ(kNavMeshInProgress, w.query.UpdatePathSearch(1, nullptr));
    ASSERT_EQ(kNavMeshSuccess, w.world.mesh.UnloadTile(w.tile, w.surface, nullptr, nullptr));
    int done = -1;
    // The stale references are noticed before any iteration is spent, so the count is 0.
    EXPECT_EQ(kNavMeshFailure, w.query.UpdatePathSearch(10, &done));
    EXPECT_EQ(0, done);
    EXPECT_EQ(kNavMeshFailure, w.query.UpdatePathSearch(10, &done)) << "and stays failed";
    int count = -1;
    EXPECT_EQ(kNavMeshFailure, w.query.FinalizePathSearch(&count));
    // The count is written on failure too: it goes from -1 to 0.
    EXPECT_EQ(0, count);
    NavMeshPolyRef path[2];
    EXPECT_EQ(kNavMeshFailure, w.query.CopyPathSearchResult(path, &count, 2));
}

TEST(NavMeshPathSearch, ContinuingAnOlderPath)
{
    SearchWorld w(Grid(6, 1));
    // Only quad 2 can be matched: quad 5 is beyond what three iterations reach, and the last entry
    // has different high bits from the loaded tile.
    const NavMeshPolyRef existing[3] = {w.Quad(5, 0), w.Quad(2, 0), w.tile + (NavMeshPolyRef(7) << 48)};
    int count = -1;
    ASSERT_EQ(kNavMeshInProgress, w.query.InitPathSearch(w.Quad(0, 0), w.Quad(5, 0), SearchWorld::Center(0, 0), SearchWorld::Center(5, 0), w.filter));
    // An empty existing path is refused, but the search survives the refusal and can be updated
    // further.
    EXPECT_EQ(kNavMeshFailure, w.query.FinalizePartialPathSearch(&count, existing, 0));
    // Three iterations reach quad 3; the existing path's last known polygon is quad 2.
    w.query.UpdatePathSearch(3, nullptr);
    ASSERT_EQ(kNavMeshSuccess, w.query.FinalizePartialPathSearch(&count, existing, 3));
    // The path runs from the start to the matched polygon: quads 0, 1 and 2, without quad 3.
    EXPECT_EQ(3, count);
    NavMeshPolyRef path[8];
    ASSERT_EQ(kNavMeshSuccess, w.query.CopyPathSearchResult(path, &count, 8));
    EXPECT_EQ(w.Quad(2, 0), path[2]);
    EXPECT_TRUE(w.query.WasVisited(w.Quad(1, 0)));
    EXPECT_FALSE(w.query.WasVisited(w.Quad(5, 0)));
}
