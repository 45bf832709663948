// Tile carving on tiles from our own writer: statuses, the numeric rules of welding, volumes,
// the writer and the triangle trees, and carved tiles that keep every rule of a tile.
#include "Modules/AI/Carving/CarvePolyBuilder.h"
#include "Modules/AI/Carving/CarveTestSupport.h"
#include "Modules/AI/Carving/CarveTile.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace CarveTest;

namespace
{
    // Exercises carving at two levels. Whole-tile tests go through Carve, which sorts the shapes
    // and calls CarveTile, and then inspect the returned bytes through HeaderOf and the tile
    // sections. The other tests drive single steps by hand: welding, merging and clipping in the
    // polygon builder, the obstacle volume, the triangle tree and the tile writer. Builder tests
    // follow a fixed order: Init with a tolerance, add vertices or polygons, Finish where clean-up
    // and neighbours matter, then read. Expected numbers follow from the three constants here, so
    // changing one means reworking the figures in the tests.
    constexpr float kAgentHeight = 2.0f;
    constexpr float kAgentRadius = 0.5f;
    // This is 1/64 of the agent radius, 0.0078125, which a float holds exactly. The writer tests
    // also use it as the builder's welding tolerance.
    constexpr float kQuantum = 0.5f / 64.0f;

    // Owns the bytes CarveTile returns and frees them when it goes out of scope. Pass it by
    // reference, as Carve does: a copy would free the same block twice. Use a fresh object for
    // each carve, since a second result would overwrite the pointer to the first.
    struct Carved
    {
        int status = -1;
        void* data = nullptr;
        int size = 0;
        ~Carved() { KAVRI_FREE(kMemAI, data); }
        std::vector<uint8_t> Bytes() const
        {
            const uint8_t* b = static_cast<const uint8_t*>(data);
            return b != nullptr ? std::vector<uint8_t>(b, b + size) : std::vector<uint8_t>();
        }
    };

    // Shapes come in by value because they are sorted here, as CarveTile requires. The caller's
    // order stays as it was, which the permutation test needs for stepping through its orders.
    void Carve(Carved& out, const std::vector<uint8_t>& tile, std::vector<CarveShape> shapes, const Vector3f& position = Vector3f(0, 0, 0),
        const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        std::sort(shapes.begin(), shapes.end(), CompareCarveShapes);
        out.status = CarveTile(out.data, out.size, tile.data(), int(tile.size()), shapes.data(), int(shapes.size()), kAgentHeight, kAgentRadius, kQuantum, position,
            rotation);
    }

    // A one-quad tile from our writer seen as the carving reads it (its centre at (2, 8, 2)).
    struct WriterTile
    {
        // Members are initialised in the order they are declared: s points into bytes, and view
        // points at both bytes and the sections of s. bytes must therefore stay first and must not
        // be resized, and a copied WriterTile would still point into the original's buffer.
        std::vector<uint8_t> bytes = GridTile(1, 8);
        NavMeshTileSections s = GetNavMeshTileSections(bytes.data());
        CarveTileView view{reinterpret_cast<const NavMeshTileHeader*>(bytes.data()), s.verts, s.polys, s.detailMeshes, s.detailVerts, s.detailTris};
        Vector3f centre = Vector3f(2, 8, 2);
    };

    // Needs non-null data. kCarveStatusCarved alone does not promise that, since a tile carved
    // away completely has the same status and no bytes.
    NavMeshTileHeader HeaderOf(const Carved& c)
    {
        NavMeshTileHeader h;
        std::memcpy(&h, c.data, sizeof(h));
        return h;
    }
}

TEST(CarveTile, StatusesForNothingToCutAndForBadBytes)
{
    const std::vector<uint8_t> tile = GridTile();
    std::vector<uint8_t> wrongVersion = tile;
    // Each damaged copy differs from the good tile in one byte or in its length only, so each
    // failure has a single cause. The case names tell which header field the byte belongs to.
    wrongVersion[4] = 15;
    std::vector<uint8_t> wrongMagic = tile;
    wrongMagic[0] ^= 0xFF;
    const std::vector<uint8_t> truncated(tile.begin(), tile.end() - 8);
    std::vector<uint8_t> countsPastTheEnd = tile;
    countsPastTheEnd[20] = 200;
    // The box lies over the tile, so only its kind can be the reason that nothing is cut.
    // MakeCarveShapePoints gives no points for a kind that is neither box nor capsule.
    CarveShape unknown = Box(Vector3f(4, 0, 4), Vector3f(1, 1, 1));
    unknown.kind = 7;
    // wrongMagic is used twice on purpose. Without shapes it gives restore, with a box it fails,
    // which shows that an empty shape list is settled before the bytes are judged. The box high
    // above has its underside at y 9, and with the agent height of 2 its volume still reaches down
    // only to y 7.
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        std::vector<CarveShape> shapes;
        int status;
    } cases[] = {
        {"no shapes restore without reading", &wrongMagic, {}, kCarveStatusRestore},
        {"a shape far away cuts nothing", &tile, {Box(Vector3f(40, 0, 40), Vector3f(1, 1, 1))}, kCarveStatusRestore},
        {"a shape high above cuts nothing", &tile, {Box(Vector3f(4, 10, 4), Vector3f(1, 1, 1))}, kCarveStatusRestore},
        {"an unknown kind is ignored", &tile, {unknown}, kCarveStatusRestore},
        {"wrong version", &wrongVersion, {Box(Vector3f(4, 0, 4), Vector3f(1, 1, 1))}, kCarveStatusFailed},
        {"wrong magic", &wrongMagic, {Box(Vector3f(4, 0, 4), Vector3f(1, 1, 1))}, kCarveStatusFailed},
        {"truncated bytes", &truncated, {Box(Vector3f(4, 0, 4), Vector3f(1, 1, 1))}, kCarveStatusFailed},
        {"header counts past the bytes", &countsPastTheEnd, {Box(Vector3f(4, 0, 4), Vector3f(1, 1, 1))}, kCarveStatusFailed},
    };
    for (const Case& c : cases)
    {
        Carved out;
        Carve(out, *c.bytes, c.shapes);
        EXPECT_EQ(c.status, out.status) << c.name;
        EXPECT_EQ(nullptr, out.data) << c.name;
        EXPECT_EQ(0, out.size) << c.name;
    }
}

TEST(CarveTile, CarvedTilesKeepEveryTileRule)
{
    const auto sloped = [](int x, int) { return x / 4; };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> tile;
        std::vector<CarveShape> shapes;
    } cases[] = {
        {"a box in the middle", GridTile(), {Box(Vector3f(4, 0.5f, 4), Vector3f(0.5f, 0.5f, 0.5f))}},
        {"a box off the quad corners", GridTile(), {Box(Vector3f(3.3f, 0.5f, 2.7f), Vector3f(0.4f, 0.5f, 0.7f))}},
        {"a box rotated about y", GridTile(), {Box(Vector3f(4, 0.5f, 4), Vector3f(1, 0.5f, 0.3f), Vector3f(0.70710677f, 0, 0.70710677f), Vector3f(0, 1, 0),
                                                  Vector3f(-0.70710677f, 0, 0.70710677f))}},
        {"a capsule", GridTile(), {Capsule(Vector3f(5, 1, 3), 0.5f, 1.0f)}},
        {"a box over the tile border", GridTile(), {Box(Vector3f(8, 0.5f, 4), Vector3f(0.5f, 0.5f, 1.0f))}},
        {"four obstacles", GridTile(), {Box(Vector3f(2, 0.5f, 2), Vector3f(0.4f, 0.5f, 0.4f)), Box(Vector3f(6, 0.5f, 2), Vector3f(0.4f, 0.5f, 0.4f)),
                                           Capsule(Vector3f(2, 1, 6), 0.4f, 1.0f), Box(Vector3f(6, 0.5f, 6), Vector3f(0.6f, 0.5f, 0.3f))}},
        {"two overlapping boxes", GridTile(), {Box(Vector3f(4, 0.5f, 4), Vector3f(0.5f, 0.5f, 0.5f)), Box(Vector3f(4.6f, 0.5f, 4.4f), Vector3f(0.5f, 0.5f, 0.5f))}},
        {"a sloped tile", GridTile(4, 4, 0, 0, sloped), {Box(Vector3f(4, 1.5f, 4), Vector3f(0.5f, 1.0f, 0.5f))}},
        {"a detailed polygon with its tree", DetailedQuadTile(0.2f), {Box(Vector3f(2.5f, 0.5f, 2.5f), Vector3f(0.3f, 0.5f, 0.3f))}},
    };
    for (const Case& c : cases)
    {
        Carved out;
        Carve(out, c.tile, c.shapes);
        ASSERT_EQ(kCarveStatusCarved, out.status) << c.name;
        EXPECT_EQ("", CheckCarvedTile(out.data, out.size, c.shapes.data(), int(c.shapes.size()), kAgentHeight, kAgentRadius)) << c.name;
        NavMeshTileHeader baked;
        std::memcpy(&baked, c.tile.data(), sizeof(baked));
        const NavMeshTileHeader h = HeaderOf(out);
        // Twice the size of bmin runs on into the array stored behind it, so this one comparison
        // covers both bounds only while the two stay adjacent in the header.
        EXPECT_EQ(0, std::memcmp(baked.bmin, h.bmin, sizeof(h.bmin) * 2)) << c.name << ": bounds kept";
        // A hole inside a convex polygon leaves a ring that has to be split into several convex
        // pieces. The count could fall if an obstacle swallowed whole polygons, so the shapes in
        // this table are kept small.
        EXPECT_GT(h.polyCount, baked.polyCount) << c.name << ": the cut adds pieces";
    }
}

TEST(CarveTile, AShapeCoveringTheTileLeavesNothing)
{
    Carved out;
    // The box spans -2 to 10 in x and z, and the agent radius widens that to -2.5 to 10.5, past
    // every side of the tile. The result is carved with null data, which a caller must tell apart
    // from restore: one means an empty tile, the other the baked one.
    Carve(out, GridTile(), {Box(Vector3f(4, 0.5f, 4), Vector3f(6, 1, 6))});
    EXPECT_EQ(kCarveStatusCarved, out.status);
    EXPECT_EQ(nullptr, out.data);
    EXPECT_EQ(0, out.size);
}

TEST(CarveTile, NewVerticesLieOnTheDetailSurface)
{
    // The detailed quad's centre is raised: a hole around it puts new vertices on its slopes.
    const float raise = 0.4f;
    Carved out;
    // Half size 0.3 plus radius 0.5 puts the sides of the hole at 1.2 and 2.8. On the side x = 1.2
    // the pyramid's height is 0.4 * (1 - 0.8 / 2) = 0.24, while the flat polygon through the
    // border corners would give 0, far outside the 0.05 allowed below.
    const std::vector<CarveShape> shapes = {Box(Vector3f(2, 0.5f, 2), Vector3f(0.3f, 0.5f, 0.3f))};
    Carve(out, DetailedQuadTile(raise), shapes);
    ASSERT_EQ(kCarveStatusCarved, out.status);
    const NavMeshTileHeader h = HeaderOf(out);
    const NavMeshTileSections s = GetNavMeshTileSections(static_cast<const uint8_t*>(out.data));
    int raised = 0;
    for (int v = 0; v < h.vertCount; ++v)
    {
        const float x = s.verts[v * 3], y = s.verts[v * 3 + 1], z = s.verts[v * 3 + 2];
        // The pyramid's height under (x, z): raise at the centre, 0 at the border.
        const float expected = raise * (1.0f - std::max(std::fabs(x - 2.0f), std::fabs(z - 2.0f)) / 2.0f);
        // Vertices on the border are the quad's own corners or lie on its outer edges, so they say
        // nothing about heights taken from the slopes.
        if (x > 0.01f && x < 3.99f && z > 0.01f && z < 3.99f)
        {
            ++raised;
            EXPECT_NEAR(std::min(expected, raise), y, 0.05f) << "vertex " << v << " at " << x << ", " << z;
        }
    }
    // The square hole has four corners, all away from the border, so fewer than four checked
    // vertices would mean the hole is missing.
    EXPECT_GT(raised, 3);
}

TEST(CarveTile, SameShapesInAnySlotOrderGiveTheSameBytes)
{
    std::vector<CarveShape> shapes = {Box(Vector3f(2, 0.5f, 2), Vector3f(0.4f, 0.5f, 0.4f)), Box(Vector3f(6, 0.5f, 2.5f), Vector3f(0.4f, 0.5f, 0.4f)),
        Capsule(Vector3f(2.5f, 1, 6), 0.4f, 1.0f), Box(Vector3f(5.5f, 0.5f, 6), Vector3f(0.6f, 0.5f, 0.3f))};
    const std::vector<uint8_t> tile = GridTile();
    Carved first;
    Carve(first, tile, shapes);
    ASSERT_EQ(kCarveStatusCarved, first.status);
    // next_permutation visits every order only when it starts from the lowest one under the same
    // comparison. The keys y + x are 2.5, 3.5, 6.0 and 6.5; they must stay distinct, because
    // shapes with equal keys would count as the same and the loop would try fewer than 24 orders.
    std::sort(shapes.begin(), shapes.end(), [](const CarveShape& a, const CarveShape& b) { return a.center.y + a.center.x < b.center.y + b.center.x; });
    do
    {
        Carved again;
        Carve(again, tile, shapes);
        ASSERT_EQ(first.Bytes(), again.Bytes());
    } while (std::next_permutation(shapes.begin(), shapes.end(), [](const CarveShape& a, const CarveShape& b) { return a.center.y + a.center.x < b.center.y + b.center.x; }));
}

TEST(CarveTile, SurfaceTransformBringsShapesIntoTheTile)
{
    // The surface moved by (100, 0, 0) and turned 90 degrees: the world obstacle over local (4, 4).
    const Quaternionf turn = NavMeshTest::Rotation(Vector3f(0, 1, 0), 90.0f);
    Carved moved;
    // The turn takes local (4, 0.5, 4) to (4, 0.5, -4), and the move adds 100 to x. The box has
    // equal half sizes, so a quarter turn leaves its outline the same.
    Carve(moved, GridTile(), {Box(Vector3f(104, 0.5f, -4), Vector3f(0.5f, 0.5f, 0.5f))}, Vector3f(100, 0, 0), turn);
    Carved local;
    Carve(local, GridTile(), {Box(Vector3f(4, 0.5f, 4), Vector3f(0.5f, 0.5f, 0.5f))});
    ASSERT_EQ(kCarveStatusCarved, moved.status);
    ASSERT_EQ(kCarveStatusCarved, local.status);
    // Only the counts are compared, not the bytes, because bringing the shape back through the
    // rotation can round its coordinates differently.
    EXPECT_EQ(HeaderOf(local).polyCount, HeaderOf(moved).polyCount);
}

TEST(CarvePolyBuilder, CellRuleAndWeldingTolerance)
{
    // Negative values do not follow a plain floor. They behave as if 0.99999994 were subtracted
    // before truncating: -1 lands in cell -2, while -2.0e-8 is too small to change the rounded sum
    // and stays in cell 0. -0x1p-25f is the halfway case that rounds to -1.
    struct CellCase
    {
        float q;
        int cell;
    } cells[] = {{0.0f, 0}, {0.5f, 0}, {1.0f, 1}, {-0.5f, -1}, {-2.0e-8f, 0}, {-0x1p-25f, -1}, {-1.0f, -2}, {-1.5f, -2}};
    // In single precision -1 - 0.99999994 rounds to -2: the search box still covers the cell.
    for (const CellCase& c : cells)
        EXPECT_EQ(c.cell, CarveWeldCell(c.q, 1.0f)) << c.q;

    const float tolerance = 0.25f;
    struct WeldCase
    {
        const char* name;
        Vector3f offset;
        bool welds;
    } welds[] = {
        {"same position", Vector3f(0, 0, 0), true},
        {"just inside", Vector3f(0.2499f, 0, 0), true},
        {"exactly at the tolerance", Vector3f(0.25f, 0, 0), false},
        {"diagonal inside", Vector3f(0.1f, 0.1f, 0.1f), true},
        {"across a negative cell", Vector3f(-0.2f, 0, -0.1f), true},
    };
    for (const WeldCase& c : welds)
    {
        CarvePolyBuilder builder;
        builder.Init(tolerance);
        // The base and the tolerance are exact in binary, so the offset of 0.25 gives a distance
        // of exactly 0.25 and shows that the limit itself does not weld. The diagonal case is
        // about 0.173 away. The last one is about 0.224 away and falls into lower cells in x and
        // z, so the search has to look beyond the base's own cell.
        const Vector3f base(1.25f, 0.0f, 1.0f);
        builder.AddVertex(base);
        EXPECT_EQ(c.welds ? 0 : 1, builder.FindOrAddVertex(base + c.offset)) << c.name;
    }

    // Two tile vertices at one place stay two; a piece vertex takes the one added last.
    CarvePolyBuilder builder;
    builder.Init(tolerance);
    EXPECT_EQ(0, builder.AddVertex(Vector3f(-3, 0, 2)));
    EXPECT_EQ(1, builder.AddVertex(Vector3f(-3, 0, 2)));
    EXPECT_EQ(1, builder.FindOrAddVertex(Vector3f(-3, 0, 2)));
}

TEST(CarvePolyBuilder, CleanUpCollapsesThinPiecesAndLinksNeighbours)
{
    // Two quads sharing an edge and a sliver triangle along it.
    CarvePolyBuilder builder;
    builder.Init(0.01f);
    const Vector3f points[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 1}, {2, 0, 0}, {1.00001f, 0, 0.5f}};
    for (const Vector3f& p : points)
        builder.AddVertex(p);
    // The sliver's third corner is 0.00001 off the edge between points 3 and 2, and the sliver
    // runs along that edge in the same direction as right does. It has to go before linking, or
    // three polygons would claim one edge.
    const uint16_t left[] = {0, 1, 2, 3}, right[] = {3, 2, 4, 5}, sliver[] = {3, 2, 6};
    builder.AddPolygon(left, 0, 4);
    builder.AddPolygon(right, 1, 4);
    builder.AddPolygon(sliver, 1, 3);
    builder.Finish();
    ASSERT_EQ(2, builder.GetPolygonCount());
    EXPECT_EQ(6, builder.GetVertexCount()) << "the sliver's own vertex is dropped";
    const CarvePolygon& a = builder.GetPolygon(0);
    const CarvePolygon& b = builder.GetPolygon(1);
    // A neighbour is stored as the polygon index plus one, so that 0 can mean an open edge. Left's
    // edge 2 runs from point 2 to 3 and right's edge 0 from 3 to 2: a shared edge is walked in
    // opposite directions.
    EXPECT_EQ(2, a.neighbours[2]) << "left's edge 2 meets right";
    EXPECT_EQ(1, b.neighbours[0]) << "right's edge 0 meets left";
    EXPECT_EQ(0, a.neighbours[0]);
}

TEST(CarvePolyBuilder, MergesOnlyConvexPiecesOfAtMostSixVertices)
{
    CarvePolyBuilder builder;
    builder.Init(0.01f);
    auto piece = [](std::initializer_list<Vector3f> p) {
        dynamic_array<Vector3f> a(kMemTempAlloc);
        for (const Vector3f& v : p)
            a.push_back(v);
        return a;
    };
    dynamic_array<Vector3f> merged(kMemTempAlloc);
    // Two triangles of a square, sharing its diagonal in opposite directions.
    EXPECT_TRUE(TryMergeConvexPieces(builder, merged, piece({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}}), piece({{0, 0, 0}, {1, 0, 1}, {1, 0, 0}})));
    // Merging along an edge drops two duplicate corners, so 3 + 3 - 2 = 4 here. In the last case
    // below 5 + 4 - 2 = 7, one more than a polygon may have.
    EXPECT_EQ(4u, merged.size());
    // A concave union is refused.
    EXPECT_FALSE(TryMergeConvexPieces(builder, merged, piece({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}}), piece({{0, 0, 0}, {1, 0, 1}, {0.2f, 0, 0.5f}})));
    // Seven vertices are refused.
    EXPECT_FALSE(TryMergeConvexPieces(builder, merged, piece({{0, 0, 0}, {0, 0, 1}, {0.5f, 0, 1.5f}, {1, 0, 1}, {1.2f, 0, 0.5f}}),
        piece({{0, 0, 0}, {1.2f, 0, 0.5f}, {1, 0, 0}, {0.5f, 0, -0.3f}})));
}

TEST(CarvePolyBuilder, OutlinesOfManyPlanesClipWithoutOverrun)
{
    // A 40-sided outline inside one quad: the labels grow with the clipped polygon.
    CarvePolyBuilder builder;
    builder.Init(0.01f);
    const Vector3f quad[] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
    for (const Vector3f& p : quad)
        builder.AddVertex(p);
    const uint16_t indices[] = {0, 1, 2, 3};
    builder.AddPolygon(indices, 0, 4);
    CarveOutline outline;
    outline.polygons.push_back(0);
    dynamic_array<Vector2f> circle(kMemTempAlloc);
    for (int k = 0; k < 40; ++k)
    {
        // The angle runs backwards so that the normal (-ez, ex) built from each edge below points
        // out of the circle. Counting upwards would turn all 40 planes round.
        const float a = -float(k) * 2.0f * 3.14159265f / 40.0f;
        circle.push_back(Vector2f(0.8f * std::cos(a), 0.8f * std::sin(a)));
    }
    for (int k = 0; k < 40; ++k)
    {
        const Vector2f& p = circle[k];
        const Vector2f& q = circle[(k + 1) % 40];
        const float ex = q.x - p.x, ez = q.y - p.y, len = std::sqrt(ex * ex + ez * ez);
        const Vector3f n(-ez / len, 0, ex / len);
        // A point is inside where the plane value is negative: at the origin each plane gives
        // about -0.8 * cos(4.5 degrees) = -0.798. The radius of 0.8 keeps the circle within the
        // quad, so all 40 planes cut it.
        outline.planes.push_back(NavMeshHalfSpace{n, -(n.x * p.x + n.z * p.y)});
    }
    dynamic_array<Vector3f> points(kMemTempAlloc), scratch(kMemTempAlloc);
    dynamic_array<uint16_t> labels(kMemTempAlloc);
    builder.GetPolygonPoints(points, builder.GetPolygon(0));
    ClipPolygonToOutline(builder, points, outline, scratch, labels);
    EXPECT_GT(points.size(), 32u);
    EXPECT_EQ(points.size(), labels.size());
    dynamic_array<CarveOutline*> outlines(kMemTempAlloc);
    // The list holds a plain pointer to the local outline, which has to outlive the Carve call.
    outlines.push_back(&outline);
    EXPECT_TRUE(builder.Carve(outlines));
    builder.Finish();
    for (int p = 0; p < builder.GetPolygonCount(); ++p)
        EXPECT_LE(builder.GetPolygon(p).vertexCount, 6);
}

TEST(CarveVolume, HalfSpacesOfUprightAndTiltedShapes)
{
    const Vector3f centre(0, 0, 0);
    struct Case
    {
        const char* name;
        CarveShape shape;
        int planes;
    } cases[] = {
        {"upright unit box", Box(Vector3f(0, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f)), 6},
        {"cube turned 45 degrees about x", Box(Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 0, 0), Vector3f(0, 0.70710677f, 0.70710677f),
                                               Vector3f(0, -0.70710677f, 0.70710677f)),
            6},
        {"bar turned 45 degrees about z", Box(Vector3f(0, 1, 0), Vector3f(2, 0.1f, 0.1f), Vector3f(0.70710677f, 0.70710677f, 0), Vector3f(-0.70710677f, 0.70710677f, 0),
                                              Vector3f(0, 0, 1)),
            8},
        {"a box of zero size", Box(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 0},
    };
    for (const Case& c : cases)
    {
        // Room for the largest shape: a capsule has 34 points and a box 8.
        Vector3f points[34];
        const int count = MakeCarveShapePoints(points, c.shape, centre);
        dynamic_array<NavMeshHalfSpace> volume(kMemTempAlloc);
        const bool built = BuildObstacleVolume(volume, c.shape, centre, points, count, kAgentHeight, kAgentRadius);
        // A plane count of 0 in the table also means that building must report failure, as it does
        // for the box without extent.
        EXPECT_EQ(c.planes != 0, built) << c.name;
        EXPECT_EQ(size_t(c.planes), volume.size()) << c.name;
    }
    // The upright box: sides at 1.0 from the centre, bottom agentHeight under it, top at its top.
    Vector3f points[34];
    const CarveShape box = Box(Vector3f(0, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const int count = MakeCarveShapePoints(points, box, centre);
    dynamic_array<NavMeshHalfSpace> volume(kMemTempAlloc);
    ASSERT_TRUE(BuildObstacleVolume(volume, box, centre, points, count, kAgentHeight, kAgentRadius));
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(0.0f, volume[k].normal.y, 1e-6f);
        // Half size 0.5 plus agent radius 0.5 puts each side 1.0 from the centre, and d is the
        // negated distance along the outward normal.
        EXPECT_NEAR(-1.0f, volume[k].d, 1e-5f) << "side " << k;
    }
    EXPECT_NEAR(-2.0f, volume[4].d, 1e-5f) << "bottom: -(0 - agentHeight) along -up";
    EXPECT_NEAR(-1.0f, volume[5].d, 1e-5f) << "top at y 1";
    // The point is 1.5 below the box, yet inside, because an agent 2 high standing there would
    // touch it. At (0.9, 0.9) it is also about 0.57 from the box's corner, more than the radius:
    // the widened corners stay square.
    EXPECT_TRUE(InsideVolume(volume, Vector3f(0.9f, -1.5f, 0.9f), 0.0f));
    EXPECT_FALSE(InsideVolume(volume, Vector3f(1.1f, 0.5f, 0), 0.0f));
}

TEST(CarveTile, TriangleTreeOnlyAboveSixTriangles)
{
    for (int count : {6, 7, 8})
    {
        dynamic_array<TriangleBVNode> nodes(kMemTempAlloc);
        std::vector<TriangleBVNode> items(static_cast<size_t>(count), TriangleBVNode{});
        for (int i = 0; i < count; ++i)
            items[i] = TriangleBVNode{Vector3f(float(i), 0, 0), Vector3f(float(i) + 1, 0, 1), i};
        BuildTriangleBVTree(nodes, items.data(), 0, count);
        // A binary tree with one item per leaf has 2n - 1 nodes, so 11 for 6 items. The root
        // stores the number of nodes below it, negated: -10. The build function has no threshold
        // of its own, as the run with 6 shows.
        EXPECT_EQ(size_t(2 * count - 1), nodes.size()) << count;
        EXPECT_EQ(-(2 * count - 1) + 1, nodes[0].i) << count;
    }
}

TEST(CarvedTileWriter, FansAndBorderCodes)
{
    // A builder holding a carved quad and a carved triangle on the tile's +x border.
    const WriterTile tile;
    const Vector3f& centre = tile.centre;
    CarvePolyBuilder builder;
    builder.Init(kQuantum);
    auto pts = [&](std::initializer_list<Vector3f> p) {
        dynamic_array<Vector3f> a(kMemTempAlloc);
        for (const Vector3f& v : p)
            a.push_back(v - centre);
        // Builder positions are relative to the tile centre, while the corners below are written
        // in tile coordinates from 0 to 4.
        return a;
    };
    // Quad edges: -x side, +z side (z = 4 running +x), +x side (x = 4 running -z), -z side.
    builder.AddWeldedPolygon(pts({{3, 0, 0}, {3, 0, 4}, {4, 0, 4}, {4, 0, 0}}), 0, 1);
    // A thin triangle on the -x border, its long edge 0.02 from the -z border.
    builder.AddWeldedPolygon(pts({{0, 0, 0}, {0, 0, 0.02f}, {1, 0, 0.02f}}), 0, 1);
    // One entry per builder polygon. A null entry makes the writer cover that polygon with a fan
    // of corners minus two triangles.
    CarvedDetailMesh* none[2] = {nullptr, nullptr};
    int size = 0;
    void* data = WriteCarvedTile(size, builder, none, tile.view, centre);
    ASSERT_NE(nullptr, data);
    const NavMeshTileSections out = GetNavMeshTileSections(static_cast<const uint8_t*>(data));
    // Seven vertices, two polygons and 2 + 1 fan triangles make 72 + 84 + 88 + 24 = 268 bytes.
    EXPECT_EQ(72 + 12 * 7 + 44 * 2 + 8 * 3, size) << "no detail vertices: 72 + 12V + 44P + 8DT";
    // 0x8000 marks an edge on the tile border and the low bits name the side: 0 for +x, 2 for +z,
    // 4 for -x, 6 for -z. The first edge, at x = 3, is inside the tile and has no neighbour, so it
    // gets 0.
    const uint16_t quadCodes[] = {0, 0x8002, 0x8000, 0x8006};
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(quadCodes[e], out.polys[0].neis[e]) << "quad edge " << e;
    EXPECT_EQ(0x8004, out.polys[1].neis[0]) << "x = bmin running +z";
    EXPECT_EQ(0, out.polys[1].neis[1]) << "0.02 from the border";
    // Each triangle edge has two bits, and 1 marks an edge on the polygon's outline. 5 = 1 + 4
    // leaves the third edge as the diagonal, 20 = 4 + 16 leaves the first, and 21 = 1 + 4 + 16 is
    // a lone triangle with all three edges outside.
    const uint16_t fanFlags[] = {5, 20, 21};
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(fanFlags[t], out.detailTris[t].flags) << "triangle " << t;
    KAVRI_FREE(kMemAI, data);
}

TEST(CarvedTileWriter, AnUncutPolygonThatLostACornerGetsAFan)
{
    // A collapse elsewhere welded two corners of an uncut quad: its baked triangles name corner
    // slots that no longer exist, so it is written as a fan over its three corners.
    const WriterTile tile;
    CarvePolyBuilder builder;
    builder.Init(kQuantum);
    // Only three of the baked quad's corners are added, moved to the centre-relative positions
    // that the builder holds.
    for (int v = 0; v < 3; ++v)
        builder.AddVertex(Vector3f(tile.s.verts[v * 3], tile.s.verts[v * 3 + 1], tile.s.verts[v * 3 + 2]) - tile.centre);
    const uint16_t corners[] = {0, 1, 2};
    builder.AddPolygon(corners, 0, 3);
    CarvedDetailMesh* none[1] = {nullptr};
    int size = 0;
    void* data = WriteCarvedTile(size, builder, none, tile.view, tile.centre);
    ASSERT_NE(nullptr, data);
    EXPECT_TRUE(NavMeshStatusSucceeded(CheckNavMeshTileData(data, size)));
    const NavMeshTileSections out = GetNavMeshTileSections(static_cast<const uint8_t*>(data));
    EXPECT_EQ(1, out.detailMeshes[0].triCount);
    EXPECT_EQ(21, out.detailTris[0].flags);
    KAVRI_FREE(kMemAI, data);
}
