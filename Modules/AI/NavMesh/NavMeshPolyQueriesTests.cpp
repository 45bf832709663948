// Polygon queries of the tile mesh: boxes over surfaces, tile grids and node trees, the nearest
// polygon, segments and the detail heights.
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace NavMeshTest;

namespace
{
    // Keeps what a gather hands over, so that tests can look at both the polygons found and the
    // size of each delivery. It serves any query that takes a NavMeshPolyCollector, and one
    // instance adds up results until it goes out of scope, so each query in the tests gets a new
    // one.
    class RecordingCollector : public NavMeshPolyCollector
    {
    public:
        void ProcessPolys(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys, int count) override
        {
            batches.push_back(count);
            for (int i = 0; i < count; ++i)
            {
                // The refs and the polygon pointers are parallel arrays, so the index packed into
                // a ref has to lead to the same polygon in the tile. Checking it here covers every
                // query that uses this collector.
                EXPECT_EQ(&tile->polys[DecodePolyIndex(refs[i])], polys[i]);
                seen.push_back(refs[i]);
            }
        }
        // One entry per ProcessPolys call, so an empty vector means the collector was never
        // called, which is stronger than an empty seen.
        std::vector<int> batches;
        std::vector<NavMeshPolyRef> seen;
    };

    // With 90 degrees local +z ends up along world +x and local +x along world -z, which the
    // nearest polygon test relies on.
    Quaternionf RotationY(float degrees) { return Rotation(Vector3f(0, 1, 0), degrees); }
}

TEST(NavMeshPolyQueries, BoxesOnlySearchSurfacesTheyMeet)
{
    World world;
    GridOptions o;
    // The surface is moved 100 units along x, so local (3, 0, 3) is found at world (103, 0, 3).
    const int surface = world.AddSurface(GridSettings(o), Vector3f(100, 0, 0));
    ASSERT_NE(0u, world.LoadOrZero(MakeGridMesh(o).Write(), surface));
    RecordingCollector local;
    // Agent type -1 does not restrict the search to one type: the same -1 finds the polygon below
    // once the box is in the right place, while agent type 1 finds nothing there.
    world.mesh.GatherPolysInBounds(-1, Vector3f(3, 0, 3), Vector3f(0.5f, 1, 0.5f), local);
    EXPECT_TRUE(local.batches.empty()) << "the tile's local coordinates, but not the surface's place";
    RecordingCollector placed;
    world.mesh.GatherPolysInBounds(-1, Vector3f(103, 0, 3), Vector3f(0.5f, 1, 0.5f), placed);
    // Polygons are numbered row by row with four 2-unit quads to a row, so local (3, 3) is column
    // 1, row 1, which gives 1 * 4 + 1 = 5.
    EXPECT_NE(placed.seen.end(), std::find(placed.seen.begin(), placed.seen.end(), world.mesh.MakeTileRef(world.mesh.GetTile(0)) | 5));
    RecordingCollector otherAgent;
    world.mesh.GatherPolysInBounds(1, Vector3f(103, 0, 3), Vector3f(0.5f, 1, 0.5f), otherAgent);
    EXPECT_TRUE(otherAgent.seen.empty());
}

TEST(NavMeshPolyQueries, BoxesFindTilesByTheirGridCell)
{
    World world;
    GridOptions o;
    const int surface = world.AddSurface(GridSettings(o));
    GridOptions left = o, right = o, negative = o;
    // Tiles are four quads of 2 units wide, so tile 0 covers x from 0 to 8, tile 1 from 8 to 16
    // and tile -1 from -8 to 0.
    right.tileX = 1;
    negative.tileX = -1;
    const NavMeshPolyRef l = world.LoadOrZero(MakeGridMesh(left).Write(), surface);
    const NavMeshPolyRef r = world.LoadOrZero(MakeGridMesh(right).Write(), surface);
    const NavMeshPolyRef n = world.LoadOrZero(MakeGridMesh(negative).Write(), surface);

    // A box exactly on the border between tiles 0 and 1 searches both.
    RecordingCollector border;
    // The box runs from x = 7 to 7.5 + 0.5 = 8, so it only touches tile 1 at its edge. A cell
    // range that left out its upper end would miss that tile.
    world.mesh.GatherPolysInBounds(0, Vector3f(7.5f, 0, 1), Vector3f(0.5f, 1, 0.1f), border);
    std::set<uint32_t> tiles;
    for (NavMeshPolyRef ref : border.seen)
        tiles.insert(DecodeTileIndex(ref));
    EXPECT_EQ((std::set<uint32_t>{DecodeTileIndex(l), DecodeTileIndex(r)}), tiles);

    // Half a tile width left of the origin is column -1.
    RecordingCollector left1;
    // -4 / 8 is -0.5, which must be rounded down to -1; cutting off the fraction would give column
    // 0 and search the wrong tile.
    world.mesh.GatherPolysInBounds(0, Vector3f(-4, 0, 1), Vector3f(0.1f, 1, 0.1f), left1);
    // Without this the loop below would pass on an empty result.
    ASSERT_FALSE(left1.seen.empty());
    for (NavMeshPolyRef ref : left1.seen)
        EXPECT_EQ(DecodeTileIndex(n), DecodeTileIndex(ref));

    // A huge box walks the tiles of the surface, not every cell of the grid it spans.
    RecordingCollector huge;
    world.mesh.GatherPolysInBounds(0, Vector3f::zero, Vector3f(1e30f, 1e30f, 1e30f), huge);
    // Three tiles of 4 x 4 quads make 48, each polygon reported once.
    EXPECT_EQ(48u, huge.seen.size());
}

TEST(NavMeshPolyQueries, ResultsComeInBatchesOfThirtyTwo)
{
    World world;
    GridOptions o;
    // 8 x 5 quads are 40 polygons, one full batch of 32 and a rest of 8, so both the flush of a
    // full buffer and the final flush are exercised.
    o.quadsX = 8;
    o.quadsZ = 5;
    const int surface = world.AddSurface(GridSettings(o));
    ASSERT_NE(0u, world.LoadOrZero(MakeGridMesh(o).Write(), surface));
    RecordingCollector all;
    world.mesh.GatherPolysInBounds(0, Vector3f(8, 0, 5), Vector3f(20, 1, 20), all);
    EXPECT_EQ((std::vector<int>{32, 8}), all.batches);
    RecordingCollector none;
    // The box spans y from 9 to 11, above the whole mesh, so the tile is met along x and z but no
    // polygon passes.
    world.mesh.GatherPolysInBounds(0, Vector3f(8, 10, 5), Vector3f(1, 1, 1), none);
    EXPECT_TRUE(none.batches.empty()) << "nothing is handed over for an empty result";
}

TEST(NavMeshPolyQueries, TreeAndPlainSearchAgree)
{
    World world;
    GridOptions withTree;
    withTree.quadsX = 6;
    withTree.quadsZ = 6;
    // Sloping in both directions gives the quads different height ranges, so the boxes below are
    // told apart by y as well as by x and z.
    withTree.height = [](int x, int z) { return (x + 2 * z) / 4; };
    GridOptions plain = withTree;
    plain.buildBvTree = false;
    // Both tiles have the same shape and belong to the same surface, so the second needs its own
    // grid place. Six quads of 2 units put it 12 units further along z.
    plain.tileY = 1;
    const int surface = world.AddSurface(GridSettings(withTree));
    const NavMeshTile* a = world.mesh.GetTileFromRef(world.LoadOrZero(MakeGridMesh(withTree).Write(), surface));
    const NavMeshTile* b = world.mesh.GetTileFromRef(world.LoadOrZero(MakeGridMesh(plain).Write(), surface));
    // Makes sure the two tiles really take different search paths; otherwise the comparison would
    // prove nothing.
    ASSERT_NE(nullptr, a->bvTree);
    ASSERT_EQ(nullptr, b->bvTree);
    const struct
    {
        Vector3f center, extents;
    } boxes[] = {
        {Vector3f(3, 2, 3), Vector3f(0.5f, 4, 0.5f)},
        {Vector3f(6, 0, 1), Vector3f(6, 0.2f, 0.2f)},
        {Vector3f(11.5f, 8, 11.5f), Vector3f(0.6f, 1, 0.6f)},
        {Vector3f(11, 8, 11), Vector3f(0.5f, 0.5f, 0.5f)},
    };
    for (const auto& box : boxes)
    {
        RecordingCollector tree, scan;
        // The plain tile sits one tile further along z; both are searched in their own space.
        world.mesh.GatherTilePolys(a, box.center, box.extents, tree);
        // The shift of 12 cancels the tile offset, so both searches ask about the same spot of the
        // same shape.
        world.mesh.GatherTilePolys(b, box.center + Vector3f(0, 0, 12), box.extents, scan);
        // Refs differ between the tiles because they hold the tile index too, so only the polygon
        // indices are compared.
        std::set<uint32_t> fromTree, fromScan;
        for (NavMeshPolyRef ref : tree.seen)
            fromTree.insert(DecodePolyIndex(ref));
        for (NavMeshPolyRef ref : scan.seen)
            fromScan.insert(DecodePolyIndex(ref));
        // The tree is conservative (quantised boxes): it holds at least every polygon the scan finds.
        for (uint32_t index : fromScan)
            EXPECT_TRUE(fromTree.count(index) != 0) << index;
        // An empty scan would satisfy the subset check above without testing anything.
        EXPECT_FALSE(fromScan.empty()) << box.center.x;
    }
}

TEST(NavMeshPolyQueries, NearestPolygonOnTheDetailSurface)
{
    World world;
    GridOptions o;
    // The callback works in half units both ways: x >= 8 starts at 4 world units and a height of 4
    // means 2. The quad searched below lies wholly in the flat part.
    o.height = [](int x, int) { return x >= 8 ? 4 : 0; };
    const int surface = world.AddSurface(GridSettings(o), Vector3f(10, 0, 0), RotationY(90));
    const NavMeshPolyRef tile = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    // World (13, 1, -1) is local (1, 1, 3): over quad (0, 1) at height 0.
    Vector3f nearest(-9, -9, -9);
    const NavMeshPolyRef ref = world.mesh.FindNearestPoly(0, Vector3f(13, 1, -1), Vector3f(0.5f, 2, 0.5f), &nearest);
    // Column 0, row 1 is 1 * 4 + 0 = 4. The point is straight above it, so only its height changes
    // in the result, from 1 to 0.
    EXPECT_EQ(tile | 4, ref);
    EXPECT_NEAR(13.0f, nearest.x, 1e-4f);
    EXPECT_NEAR(0.0f, nearest.y, 1e-4f);
    EXPECT_NEAR(-1.0f, nearest.z, 1e-4f);

    // Nothing in the box: 0, and the point is left alone.
    nearest = Vector3f(-9, -9, -9);
    // The box reaches down to y = 8, while the mesh ends at 2.
    EXPECT_EQ(0u, world.mesh.FindNearestPoly(0, Vector3f(12, 9, -1), Vector3f(0.5f, 1, 0.5f), &nearest));
    EXPECT_EQ(Vector3f(-9, -9, -9), nearest);
}

TEST(NavMeshPolyQueries, PolygonsWithoutDetailTrianglesAreMeasuredOnTheirOwn)
{
    // Two quads with a gap between them; the second stands 2 units higher and loses its detail
    // triangles.
    GridOptions o;
    o.quadsX = 3;
    o.quadsZ = 1;
    // The hole removes the middle quad, so the polygons are 0 at x 0 to 2 and 1 at x 4 to 6.
    o.hole = [](int i, int) { return i == 1; };
    o.height = [](int x, int) { return x >= 8 ? 4 : 0; };
    std::vector<uint8_t> blob = MakeGridMesh(o).Write();
    NavMeshTileSections s = GetNavMeshTileSections(blob.data());
    // The sections point into the blob, so the edit has to come before the blob is loaded.
    const_cast<NavMeshDetailMesh&>(s.detailMeshes[1]).triCount = 0;
    World world;
    const NavMeshPolyRef tile = world.LoadOrZero(blob, world.AddSurface(GridSettings(o)));
    ASSERT_NE(0u, tile);
    Vector3f nearest;
    // Searched from above the second quad, with the first in the box too.
    EXPECT_EQ(tile | 1, world.mesh.FindNearestPoly(0, Vector3f(5, 2.2f, 1), Vector3f(3.5f, 3, 1), &nearest));
    EXPECT_NEAR(2.0f, nearest.y, 1e-5f);
    EXPECT_NEAR(5.0f, nearest.x, 1e-5f);
}

TEST(NavMeshPolyQueries, SegmentsReportTheStretchInsideEachPolygon)
{
    World world;
    GridOptions o;
    const int surface = world.AddSurface(GridSettings(o));
    const NavMeshPolyRef tile = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    NavMeshPolyRef refs[8];
    // Two floats per ref, the start and end of its stretch as fractions of the segment.
    float ranges[16];
    int count = 0;
    world.mesh.GatherPolysAlongSegment(0, Vector3f(1, 0, 1), Vector3f(5, 0, 1), 0.5f, refs, ranges, &count, 8);
    // The segment is 4 long and the quads 2 wide: x 1 to 2 is a quarter, 2 to 4 a half and 4 to 5
    // a quarter.
    ASSERT_EQ(3, count);
    std::vector<std::pair<NavMeshPolyRef, float>> found;
    for (int i = 0; i < count; ++i)
        found.push_back({refs[i], ranges[i * 2 + 1] - ranges[i * 2]});
    // Sorting by ref keeps the checks independent of the order in which polygons are gathered.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(tile | 0, found[0].first);
    EXPECT_FLOAT_EQ(0.25f, found[0].second);
    EXPECT_FLOAT_EQ(0.5f, found[1].second);
    EXPECT_FLOAT_EQ(0.25f, found[2].second);

    // Ending exactly on a polygon's edge crosses no stretch of it.
    world.mesh.GatherPolysAlongSegment(0, Vector3f(0.5f, 0, 1), Vector3f(2, 0, 1), 0.5f, refs, ranges, &count, 8);
    ASSERT_EQ(1, count);
    EXPECT_EQ(tile | 0, refs[0]);
    // From x = 1 to 7 the segment crosses four quads, twice the capacity given.
    world.mesh.GatherPolysAlongSegment(0, Vector3f(1, 0, 1), Vector3f(7, 0, 1), 0.5f, refs, ranges, &count, 2);
    EXPECT_EQ(2, count) << "capped at the capacity";
    world.mesh.GatherPolysAlongSegment(0, Vector3f(1, 5, 1), Vector3f(7, 5, 1), 0.5f, refs, ranges, &count, 8);
    EXPECT_EQ(0, count) << "out of the height range";
}

TEST(NavMeshPolyQueries, DetailHeights)
{
    // One quad sloping along x from height 0 to 2.
    GridOptions o;
    o.quadsX = 1;
    o.quadsZ = 1;
    // Heights and x are both in half units, so the surface is y = x: at x = 2 the callback gets 4
    // and the height is 2.
    o.height = [](int x, int) { return x; };
    World world;
    const NavMeshTile* tile = world.mesh.GetTileFromRef(world.LoadOrZero(MakeGridMesh(o).Write(), world.AddSurface(GridSettings(o))));
    const NavMeshPoly* poly = &tile->polys[0];
    float h = -1;
    // The point's own y of 7 has no effect; only x and z choose the triangle.
    ASSERT_TRUE(DetailMeshHeightAt(tile, poly, Vector3f(0.5f, 7, 1.5f), &h));
    EXPECT_NEAR(0.5f, h, 1e-5f);
    // x = 3 lies outside the quad, so there is no height here and the nearest edge is asked
    // instead.
    EXPECT_FALSE(DetailMeshHeightAt(tile, poly, Vector3f(3, 0, 1), &h));
    EXPECT_NEAR(2.0f, DetailMeshNearestEdgeHeight(tile, poly, Vector3f(3, 0, 1)), 1e-5f) << "the +x edge at height 2";
    EXPECT_NEAR(0.0f, DetailMeshNearestEdgeHeight(tile, poly, Vector3f(-1, 0, 1)), 1e-5f);

    Vector3f closest;
    // The foot on y = x is the mean of both coordinates: (1 + 1.2) / 2 = 1.1. Dropping the point
    // straight down would give 1 instead.
    world.mesh.ClosestPointOnDetailMesh(tile, poly, Vector3f(1, 1.2f, 1), &closest);
    EXPECT_NEAR(1.1f, closest.x, 1e-5f) << "the foot of the point on the slope y = x";
    EXPECT_NEAR(1.1f, closest.y, 1e-5f);
    world.mesh.ClosestPointOnDetailMesh(tile, poly, Vector3f(-3, 0, -3), &closest);
    EXPECT_EQ(Vector3f(0, 0, 0), closest) << "a corner's region";
}
