// Linking tiles across their borders: matching edges by their height profiles, split edges, the
// tolerance, the border line test and the limits on portals.
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace NavMeshTest;

namespace
{
    // A square tile of quads by quads polygons, each quadCells cells wide. Tiles meant to match
    // must agree on the product: Tile(1, 8) and Tile(2, 4) both span 8 cells, which is 4 world
    // units.
    GridOptions Tile(int quads, int quadCells, int tileX, int tileY)
    {
        GridOptions o;
        o.quadsX = quads;
        o.quadsZ = quads;
        o.quadCells = quadCells;
        o.tileX = tileX;
        o.tileY = tileY;
        return o;
    }

    // Keeps the world alive together with the references into it, as the tests look up links after
    // loading.
    struct Pair
    {
        World world;
        NavMeshPolyRef left = 0;
        NavMeshPolyRef right = 0;
    };

    // Two tiles side by side along x in one surface; the right one may be changed before writing.
    void LoadPair(Pair& pair, const GridOptions& left, const GridOptions& right, const std::function<void(PolyMesh&)>& changeRight = nullptr)
    {
        // Both tiles go into a surface made from the left tile's options, so the two option sets
        // need the same tile size.
        const int surface = pair.world.AddSurface(GridSettings(left));
        pair.left = pair.world.LoadOrZero(MakeGridMesh(left).Write(), surface);
        PolyMesh mesh = MakeGridMesh(right);
        if (changeRight)
            changeRight(mesh);
        pair.right = pair.world.LoadOrZero(mesh.Write(), surface);
        // A failed assertion leaves only this helper, not the calling test.
        ASSERT_NE(0u, pair.left);
        ASSERT_NE(0u, pair.right);
    }
}

// Polygons are numbered along x first, then z, so in a 2 by 2 tile 1 and 3 lie at +x and 2 and 3
// at +z. Edges 0 to 3 face -x, +z, +x and -z. The cases cover all four sides, and the full range 0
// to 255 shows that equal edges are not shortened by the slack.
TEST(NavMeshBorderLinks, NeighboursLinkBothWaysOverTheWholeEdge)
{
    World world;
    const int surface = world.AddSurface(GridSettings(Tile(2, 4, 0, 0)));
    NavMeshPolyRef tiles[2][2];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            tiles[x][y] = world.LoadOrZero(MakeGridMesh(Tile(2, 4, x, y)).Write(), surface);
    struct Case
    {
        NavMeshPolyRef from, to;
        int edge, side;
    };
    const Case cases[] = {
        {tiles[0][0] | 1, tiles[1][0] | 0, 2, kNavMeshSidePlusX},
        {tiles[1][0] | 0, tiles[0][0] | 1, 0, kNavMeshSideMinusX},
        {tiles[0][0] | 2, tiles[0][1] | 0, 1, kNavMeshSidePlusZ},
        {tiles[0][1] | 0, tiles[0][0] | 2, 3, kNavMeshSideMinusZ},
        {tiles[1][1] | 0, tiles[0][1] | 1, 0, kNavMeshSideMinusX},
        {tiles[1][1] | 1, tiles[1][0] | 3, 3, kNavMeshSideMinusZ},
    };
    for (const Case& c : cases)
    {
        const NavMeshPolyLink* link = FindLink(world.mesh, c.from, c.to);
        ASSERT_NE(nullptr, link) << c.edge << " " << c.side;
        EXPECT_EQ(c.edge, link->edge);
        EXPECT_EQ(c.side, link->side);
        EXPECT_EQ(0, link->bmin);
        EXPECT_EQ(255, link->bmax);
    }
    EXPECT_EQ(nullptr, FindLink(world.mesh, tiles[0][0] | 3, tiles[1][1] | 0)) << "diagonal tiles share no border";
}

TEST(NavMeshBorderLinks, SplitEdgesLinkOverTheirStretch)
{
    Pair pair;
    LoadPair(pair, Tile(1, 8, 0, 0), Tile(2, 4, 1, 0));
    // The left quad's +x edge runs from z 4 down to z 0; the right tile splits it at z 2.
    const NavMeshPolyLink* low = FindLink(pair.world.mesh, pair.left, pair.right | 0);
    // Polygon 2 covers z 2 to 4, the first half of the left edge, so its range is t 0 to 0.5; 0.5
    // * 255 is cut to 127.
    const NavMeshPolyLink* high = FindLink(pair.world.mesh, pair.left, pair.right | 2);
    ASSERT_NE(nullptr, low);
    ASSERT_NE(nullptr, high);
    EXPECT_EQ(127, low->bmin);
    EXPECT_EQ(255, low->bmax);
    EXPECT_EQ(0, high->bmin);
    EXPECT_EQ(127, high->bmax);
    // Seen from the right tile, the small edge lies wholly within the large one, so its link
    // covers all of it.
    const NavMeshPolyLink* back = FindLink(pair.world.mesh, pair.right | 2, pair.left);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, back->bmin);
    EXPECT_EQ(255, back->bmax);

    Vector3f verts[6];
    NavMeshPolyRef one[6];
    NavMeshPolyRef four[6 * 4];
    // Neighbours are stored in groups of maxPerEdge per edge. With 1 the +x edge is at index 2;
    // with 4 its group starts at 2 * 4, and its third entry stays 0 because only two polygons are
    // there.
    pair.world.mesh.GetPolyGeometry(pair.left, verts, one, 1);
    EXPECT_NE(0u, one[2]);
    pair.world.mesh.GetPolyGeometry(pair.left, verts, four, 4);
    EXPECT_NE(0u, four[2 * 4 + 1]) << "both neighbours with room for them";
    EXPECT_EQ(0u, four[2 * 4 + 2]);
}

// The steps are 0.5 and 1.0 world units high, so these cases hold the tolerance between the two.
// The crossing slopes differ by 8 cells at both ends but with opposite signs, and that alone links
// them. The parallel ones stay 2 units apart all along.
TEST(NavMeshBorderLinks, HeightProfilesDecide)
{
    struct Case
    {
        const char* name;
        // Heights in cells of 0.5 of the left and right tiles by tile-local z (cells).
        std::function<int(int, int)> left, right;
        bool linked;
    };
    const Case cases[] = {
        {"level", nullptr, nullptr, true},
        {"a step within the tolerance", nullptr, [](int, int) { return 1; }, true},
        {"a step beyond the tolerance", nullptr, [](int, int) { return 2; }, false},
        {"crossing slopes", [](int, int z) { return z; }, [](int, int z) { return 8 - z; }, true},
        {"parallel slopes far apart", [](int, int z) { return z; }, [](int, int z) { return z + 4; }, false},
    };
    for (const Case& c : cases)
    {
        GridOptions left = Tile(1, 8, 0, 0);
        GridOptions right = Tile(1, 8, 1, 0);
        left.height = c.left;
        right.height = c.right;
        Pair pair;
        LoadPair(pair, left, right);
        // Checked both ways, since each direction is matched separately with the roles of the two
        // profiles exchanged.
        EXPECT_EQ(c.linked, FindLink(pair.world.mesh, pair.left, pair.right) != nullptr) << c.name;
        EXPECT_EQ(c.linked, FindLink(pair.world.mesh, pair.right, pair.left) != nullptr) << c.name;
    }
}

// Straddles the 0.01 slack in both uses: the distance between border lines, and the trimming of
// overlaps, which takes 0.01 from each end and so rejects anything shorter than 0.02.
TEST(NavMeshBorderLinks, EdgesOffTheBorderLineOrBarelyOverlappingStayApart)
{
    struct Case
    {
        const char* name;
        float shiftX, shiftZ;
        bool linked;
    };
    const Case cases[] = {
        {"on the line", 0.0f, 0.0f, true},
        {"0.005 off the line", 0.005f, 0.0f, true},
        {"0.02 off the line", 0.02f, 0.0f, false},
        // The right quad moved up by 4 world units less the overlap along z.
        {"overlap 0.03", 0.0f, 3.97f, true},
        {"overlap 0.01", 0.0f, 3.99f, false},
    };
    for (const Case& c : cases)
    {
        Pair pair;
        // Moving the mesh origin shifts the geometry but leaves the tile coordinates, so the tiles
        // remain neighbours in the grid and only the edge comparison decides.
        LoadPair(pair, Tile(1, 8, 0, 0), Tile(1, 8, 1, 0), [&](PolyMesh& m) {
            m.bmin[0] += c.shiftX;
            m.bmin[2] += c.shiftZ;
        });
        EXPECT_EQ(c.linked, FindLink(pair.world.mesh, pair.left, pair.right) != nullptr) << c.name;
    }
}

// Both tiles span 10 cells, and the left tile's single edge faces five quads of 2 cells each.
TEST(NavMeshBorderLinks, AnEdgeLinksToAtMostFourNeighbours)
{
    Pair pair;
    GridOptions left = Tile(1, 10, 0, 0);
    GridOptions right = Tile(5, 2, 1, 0);
    LoadPair(pair, left, right);
    // The right tile's first column: polygons 0, 5, 10, 15 and 20 face the left quad.
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(nullptr, FindLink(pair.world.mesh, pair.left, pair.right | NavMeshPolyRef(5 * k))) << k;
    // Polygons are searched in index order and the first four matches are kept, so the last one is
    // left out.
    EXPECT_EQ(nullptr, FindLink(pair.world.mesh, pair.left, pair.right | 20));
    EXPECT_NE(nullptr, FindLink(pair.world.mesh, pair.right | 20, pair.left)) << "the other way each edge has one neighbour";
}

// The tiles fit together exactly as in the linked cases above; only their surfaces differ.
TEST(NavMeshBorderLinks, OnlyTilesOfOneSurfaceLink)
{
    World world;
    const GridOptions left = Tile(1, 8, 0, 0);
    const GridOptions right = Tile(1, 8, 1, 0);
    const int a = world.AddSurface(GridSettings(left));
    const int b = world.AddSurface(GridSettings(right));
    const NavMeshPolyRef l = world.LoadOrZero(MakeGridMesh(left).Write(), a);
    const NavMeshPolyRef r = world.LoadOrZero(MakeGridMesh(right).Write(), b);
    EXPECT_EQ(nullptr, FindLink(world.mesh, l, r));
    // The explicit call refuses tiles of different surfaces too.
    world.mesh.LinkTilesOfSameSurface(const_cast<NavMeshTile*>(world.mesh.GetTileFromRef(l)), world.mesh.GetTileFromRef(r), kNavMeshSidePlusX, 1.0f);
    EXPECT_EQ(nullptr, FindLink(world.mesh, l, r));
    // This call does not compare surfaces, which shows that the geometry matched and only the
    // surface check kept the tiles apart. The cast is needed because linking writes to the tile's
    // list heads.
    world.mesh.LinkTilesAcrossBorder(const_cast<NavMeshTile*>(world.mesh.GetTileFromRef(l)), world.mesh.GetTileFromRef(r), -1, 1.0f);
    EXPECT_NE(nullptr, FindLink(world.mesh, l, r)) << "side -1 links every border edge";
}

TEST(NavMeshBorderLinks, PolylinesFollowDetailVerticesOnTheEdge)
{
    // One quad whose +x edge (from (4, 4) to (4, 0)) carries detail vertices at t 0.75, 0.25 and
    // 0.5, one vertex off the edge and one beyond its end.
    PolyMesh m = MakeGridMesh(Tile(1, 8, 0, 0));
    // Vertices 0 to 3 repeat the corners and must not appear twice. Then come t 0.75, 0.25 and
    // 0.5, deliberately out of order, a vertex 0.5 off the edge, and one at z -1, where t is 1.25.
    m.detailVerts = {0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0, 4, 1, 1, 4, 3, 3, 4, 0.5f, 2, 3.5f, 9, 2, 4, 7, -1};
    m.detailMeshes = {0, 9, 0, 2};
    m.detailTris = {0, 1, 2, 0, 0, 2, 3, 0};
    World world;
    const NavMeshPolyRef ref = world.LoadOrZero(m.Write(), world.AddSurface(GridSettings(Tile(1, 8, 0, 0))));
    const NavMeshTile* tile = world.mesh.GetTileFromRef(ref);
    Vector3f points[16];
    int count = 0;
    ASSERT_EQ(kNavMeshSuccess, world.mesh.BorderEdgePolyline(tile, 0, 2, points, count, 16));
    ASSERT_EQ(5, count);
    // Starts at the edge's first vertex, so z falls as t rises.
    const float z[5] = {4, 3, 2, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(z[i], points[i].z) << i;
    EXPECT_FLOAT_EQ(3.0f, points[1].y);

    // Cut to three: the point that bends the line most (height 3 at z 3) stays.
    ASSERT_EQ(kNavMeshSuccess, world.mesh.BorderEdgePolyline(tile, 0, 2, points, count, 3));
    ASSERT_EQ(3, count);
    EXPECT_FLOAT_EQ(3.0f, points[1].z);
    // One point cannot hold both ends of the edge.
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, world.mesh.BorderEdgePolyline(tile, 0, 2, points, count, 1));

    Vector2f profile[5];
    const Vector3f forward[2] = {Vector3f(4, 1, 0), Vector3f(4, 2, 4)};
    const Vector3f backward[2] = {Vector3f(4, 2, 4), Vector3f(4, 1, 0)};
    ProjectBorderPolyline(profile, forward, 2, kNavMeshSidePlusX);
    EXPECT_EQ(Vector2f(0, 1), profile[0]);
    ProjectBorderPolyline(profile, backward, 2, kNavMeshSidePlusX);
    EXPECT_EQ(Vector2f(0, 1), profile[0]) << "profiles run towards increasing u";
    ProjectBorderPolyline(profile, forward, 2, kNavMeshSidePlusZ);
    EXPECT_EQ(Vector2f(4, 2), profile[0]) << "u is x along a z border; equal ends run backwards";
    // Side 3 runs along neither axis here, so the profile is filled with zeros instead of being
    // left as it was.
    ProjectBorderPolyline(profile, forward, 2, 3);
    EXPECT_EQ(Vector2f(0, 0), profile[1]);
}

// The same short edge is used twice: without detail vertices its two corners are enough, with them
// its squared length of 0.000025 is below the limit of 0.0001.
TEST(NavMeshBorderLinks, PolylinesOfShortEdgesAndBrokenVertices)
{
    // An edge 0.005 long: no polyline when detail vertices would have to be sorted along it.
    PolyMesh m;
    m.cs = 0.005f;
    m.bmax[0] = m.bmax[1] = m.bmax[2] = 1;
    const int a = m.AddVertex(0, 0, 0), b = m.AddVertex(0, 0, 1), c = m.AddVertex(100, 0, 0);
    m.AddPoly({a, b, c}, {kPortalMinusX, kWall, kWall});
    World world;
    const int surface = world.AddSurface(NavMeshBuildSettings());
    const NavMeshTile* plain = world.mesh.GetTileFromRef(world.LoadOrZero(m.Write(), surface));
    Vector3f points[16];
    // Starts at a value the call never produces, so the later check proves that count was written.
    int count = -1;
    EXPECT_EQ(kNavMeshSuccess, world.mesh.BorderEdgePolyline(plain, 0, 0, points, count, 16));
    EXPECT_EQ(2, count);
    m.detailVerts = {0, 0, 0, 0, 0, 0.005f, 0.5f, 0, 0, 0.2f, 0, 0.2f};
    m.detailMeshes = {0, 4, 0, 1};
    m.detailTris = {0, 1, 2, 0};
    // A different tile slot, so this mesh can be loaded next to the plain one in the same surface.
    m.tileX = 1;
    const NavMeshTile* detailed = world.mesh.GetTileFromRef(world.LoadOrZero(m.Write(), surface));
    EXPECT_EQ(kNavMeshFailure, world.mesh.BorderEdgePolyline(detailed, 0, 0, points, count, 16));
    // The count of 2 from the earlier call must not survive a failure.
    EXPECT_EQ(0, count);

    // Detail vertices on the edge without a height: no error compares, the cut still ends.
    PolyMesh n = MakeGridMesh(Tile(1, 8, 2, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The last four vertices lie on the +x edge at x 12. Only XZ decides whether a vertex is on
    // the edge, so they are accepted despite their heights, making six points with the corners.
    // Cutting to three then takes three rounds, each dropping the first interior point.
    n.detailVerts = {8, 0, 0, 8, 0, 4, 12, 0, 4, 12, 0, 0, 12, nan, 3.5f, 12, nan, 3, 12, nan, 2.5f, 12, nan, 2};
    n.detailMeshes = {0, 8, 0, 1};
    n.detailTris = {0, 1, 2, 0};
    const NavMeshTile* broken = world.mesh.GetTileFromRef(world.LoadOrZero(n.Write(), surface));
    ASSERT_NE(nullptr, broken);
    EXPECT_EQ(kNavMeshSuccess, world.mesh.BorderEdgePolyline(broken, 0, 2, points, count, 3));
    EXPECT_EQ(3, count);
}
