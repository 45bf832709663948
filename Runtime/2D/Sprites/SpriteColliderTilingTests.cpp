// Tiled collider shapes: a centre-cell outline scaled into a sliced layout, continuous tiling cut
// at 2.5 tiles with points on the cut, collapsed cells, the minimum path length of polygons and
// boxes, boxes sliced and tiled, and the same answers with one and with four workers.
#include "Runtime/2D/Sprites/SpriteColliderTiling.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Polygon2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Checks tiled collider shapes end to end on a 1x1 sprite with a centred pivot. Each fixture test
// starts a job queue with UseQueue, builds a tiling and a source outline, runs the jobs through
// TilePolygon or TileBox, and compares the finished paths by count and bounds. The queue is global
// state, so it must exist before a helper schedules work and is torn down after each test. The
// cell classification test needs no queue and stands outside the fixture.
struct QueueFixture : ::testing::Test
{
    void UseQueue(int workers)
    {
        // Replacing a live queue lets one test call this repeatedly, as the worker comparison does
        // with one and then four workers.
        if (GetJobQueue() != nullptr)
            DestroyJobQueue();
        CreateJobQueue("Collider Tiling Jobs", "Collider Tiling Worker", workers);
    }
    void TearDown() override
    {
        if (GetJobQueue() != nullptr)
            DestroyJobQueue();
    }
};

// The sprite spans -0.5 to 0.5 on both axes. In these tests drawMode 1 stands for sliced and 2 for
// tiled.
SpriteTilingProperty Tiling(float border, const Vector2f& newSize, int32_t drawMode)
{
    SpriteTilingProperty t;
    t.border = Vector4f(border, border, border, border);
    t.pivot = Vector2f(0.5f, 0.5f);
    t.oldSize = Vector2f(1, 1);
    t.newSize = newSize;
    t.drawMode = drawMode;
    return t;
}

Polygon2D Square(float lo, float hi)
{
    Polygon2D p(kMemTempAlloc);
    const Vector2f points[4] = {Vector2f(lo, lo), Vector2f(hi, lo), Vector2f(hi, hi), Vector2f(lo, hi)};
    p.SetPoints(points, 4);
    return p;
}

// The output avoids the temp label so that the jobs fill it, not the calling thread. Waiting
// before the return also keeps the source and the output alive for as long as the jobs use them.
Polygon2D TilePolygon(const SpriteTilingProperty& t, const Polygon2D& source, uint32_t minimum, float merge = 0.0025f)
{
    Polygon2D out(kMemDynamicArray);
    JobFence fence;
    GenerateTiledPolygonColliderShapeJobs(fence, t, merge, minimum, source, &out);
    WaitForJobFence(fence);
    return out;
}

Polygon2D TileBox(const SpriteTilingProperty& t, const Vector2f& lowerLeft, const Vector2f& upperRight)
{
    Polygon2D out(kMemDynamicArray);
    JobFence fence;
    GenerateTiledBoxColliderShapeJob(fence, t, 0.0025f, lowerLeft, upperRight, &out);
    WaitForJobFence(fence);
    return out;
}

void ExpectBounds(const Polygon2D::Path& path, float x0, float y0, float x1, float y1)
{
    // The limits start inverted so that the first point replaces them; an empty path keeps them
    // and fails the checks.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const Vector2f& p : path)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minX, x0, 1e-4f);
    EXPECT_NEAR(minY, y0, 1e-4f);
    EXPECT_NEAR(maxX, x1, 1e-4f);
    EXPECT_NEAR(maxY, y1, 1e-4f);
}
}

TEST_F(QueueFixture, ACentreCellOutlineScalesIntoTheSlicedCentre)
{
    UseQueue(1);
    const Polygon2D out = TilePolygon(Tiling(0.25f, Vector2f(2, 2), 1), Square(-0.1f, 0.1f), 3);
    ASSERT_EQ(out.GetPathCount(), 1u);
    EXPECT_EQ(out.GetPath(0).size(), 4u);
    // The centre cell's 0.5 becomes 1.5: scaled by 3 about the centre.
    ExpectBounds(out.GetPath(0), -0.3f, -0.3f, 0.3f, 0.3f);
}

TEST_F(QueueFixture, ContinuousTilingCutsTheLastTileWithPointsOnTheCut)
{
    UseQueue(1);
    const Polygon2D out = TilePolygon(Tiling(0, Vector2f(2.5f, 1), 2), Square(-0.4f, 0.4f), 3);
    ASSERT_EQ(out.GetPathCount(), 3u);
    // The layout spans -1.25 to 1.25 and tiles start at its left edge, so their centres lie at
    // -0.75, 0.25 and 1.25. The first copy is therefore -0.75 plus or minus 0.4.
    ExpectBounds(out.GetPath(0), -1.15f, -0.4f, -0.35f, 0.4f);
    ExpectBounds(out.GetPath(1), -0.15f, -0.4f, 0.65f, 0.4f);
    // The third copy is cut at half the tile: x = 0.75 + 0.5.
    ExpectBounds(out.GetPath(2), 0.85f, -0.4f, 1.25f, 0.4f);
    int onCut = 0;
    for (const Vector2f& p : out.GetPath(2))
        onCut += std::fabs(p.x - 1.25f) < 1e-4f ? 1 : 0;
    // The cut crosses the square's lower and upper sides, which gives at least two points at x =
    // 1.25; extra points on the cut are accepted.
    EXPECT_GE(onCut, 2);
}

TEST_F(QueueFixture, ShortAndCollapsedPaths)
{
    UseQueue(1);
    // Every point on one spot: the cell holds no path of two points and is emptied.
    Polygon2D collapsed(kMemTempAlloc);
    const Vector2f same[3] = {Vector2f(0.1f, 0.1f), Vector2f(0.1f, 0.1f), Vector2f(0.1f, 0.1f)};
    collapsed.SetPoints(same, 3);
    // A minimum of one would let a single point through, so the count of zero comes from emptying
    // the cell and not from the minimum.
    EXPECT_EQ(TilePolygon(Tiling(0.25f, Vector2f(2, 2), 1), collapsed, 1).GetPathCount(), 0u);

    // A merge distance wider than the shape leaves one point per tile: dropped under a minimum of
    // three (polygons), kept under one (boxes).
    const SpriteTilingProperty tiled = Tiling(0, Vector2f(3, 1), 2);
    EXPECT_EQ(TilePolygon(tiled, Square(-0.1f, 0.1f), 3, 10.0f).GetPathCount(), 0u);
    EXPECT_EQ(TilePolygon(tiled, Square(-0.1f, 0.1f), 1, 10.0f).GetPathCount(), 3u);
}

TEST_F(QueueFixture, BoxesSlicedAndTiled)
{
    UseQueue(1);
    const Polygon2D sliced = TileBox(Tiling(0.25f, Vector2f(2, 1), 1), Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f));
    ASSERT_EQ(sliced.GetPathCount(), 1u);
    ASSERT_EQ(sliced.GetPath(0).size(), 4u);
    // The outer columns keep their width of 0.25 while the centre stretches, so the sprite's edges
    // at -0.5 and 0.5 land on -1 and 1.
    ExpectBounds(sliced.GetPath(0), -1.0f, -0.5f, 1.0f, 0.5f);

    // The whole sprite tiled three wide: one box over the three tiles.
    const Polygon2D whole = TileBox(Tiling(0, Vector2f(3, 1), 2), Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f));
    ASSERT_EQ(whole.GetPathCount(), 1u);
    ExpectBounds(whole.GetPath(0), -1.5f, -0.5f, 1.5f, 0.5f);

    // A box inside the sprite: one rectangle per tile.
    const Polygon2D inner = TileBox(Tiling(0, Vector2f(3, 1), 2), Vector2f(-0.25f, -0.5f), Vector2f(0.25f, 0.25f));
    ASSERT_EQ(inner.GetPathCount(), 3u);
    // Tile centres lie at -1, 0 and 1. A box reaching 0.25 to either side leaves gaps of 0.5
    // between tiles, so the rectangles stay separate.
    ExpectBounds(inner.GetPath(0), -1.25f, -0.5f, -0.75f, 0.25f);
    ExpectBounds(inner.GetPath(2), 0.75f, -0.5f, 1.25f, 0.25f);

    // The output is appended to.
    Polygon2D out(kMemDynamicArray);
    // Seeds one path, so the sliced box must bring the count to two. The temporary square lives
    // until the end of this statement, which covers the use of its data pointer.
    out.SetPoints(Square(0, 1).GetPath(0).data(), 4);
    JobFence fence;
    GenerateTiledBoxColliderShapeJob(fence, Tiling(0.25f, Vector2f(2, 1), 1), 0.0025f, Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f), &out);
    WaitForJobFence(fence);
    EXPECT_EQ(out.GetPathCount(), 2u);
}

TEST_F(QueueFixture, OneAndFourWorkersGiveTheSameShapes)
{
    Polygon2D star(kMemTempAlloc);
    std::vector<Vector2f> points;
    for (int i = 0; i < 10; ++i)
    {
        // Ten points a tenth of a turn apart alternate between two radii. With the border of 0.2
        // the centre cell ends 0.3 from the middle, so the tips fall in border cells and the inner
        // points in the centre, spreading the outline over several section jobs.
        const float r = i % 2 == 0 ? 0.48f : 0.2f;
        const float a = float(i) * 0.6283185f;
        points.push_back(Vector2f(r * std::cos(a), r * std::sin(a)));
    }
    star.SetPoints(points.data(), points.size());
    // The centre becomes 2.9 by 2.2 against a tile of 0.6, about 4.8 by 3.7 tiles, so both axes
    // end in a cut tile.
    const SpriteTilingProperty tiling = Tiling(0.2f, Vector2f(3.3f, 2.6f), 2);
    std::vector<std::vector<Vector2f>> results[2];
    const int workers[2] = {1, 4};
    for (int w = 0; w < 2; ++w)
    {
        UseQueue(workers[w]);
        const Polygon2D out = TilePolygon(tiling, star, 3);
        for (size_t p = 0; p < out.GetPathCount(); ++p)
            results[w].emplace_back(out.GetPath(p).begin(), out.GetPath(p).end());
    }
    // Two empty results would compare equal, so the test first requires some output.
    ASSERT_FALSE(results[0].empty());
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t p = 0; p < results[0].size(); ++p)
    {
        ASSERT_EQ(results[0][p].size(), results[1][p].size()) << p;
        for (size_t k = 0; k < results[0][p].size(); ++k)
        {
            // Equality is exact, without a tolerance: the worker count must change neither the
            // order of the points nor a coordinate.
            EXPECT_EQ(results[0][p][k].x, results[1][p][k].x);
            EXPECT_EQ(results[0][p][k].y, results[1][p][k].y);
        }
    }
}

TEST(SpriteColliderTiling, CellsSkipRowsAndColumnsOfNoExtent)
{
    struct Case
    {
        float border;
        Vector2f point;
        int cell;
    };
    // Cells count row * 3 + column from the lower left, so (0.4, 0.4) gives 2 * 3 + 2 = 8. A point
    // on the right border line, x = 0.25, belongs to the right column. Without borders the outer
    // rows and columns have no extent, and even the sprite's corners fall in cell 4.
    const Case cases[] = {
        {0.25f, Vector2f(0, 0), 4}, {0.25f, Vector2f(-0.4f, -0.4f), 0}, {0.25f, Vector2f(0.4f, 0.4f), 8},
        {0.25f, Vector2f(0.25f, 0), 5}, {0, Vector2f(0.5f, 0.5f), 4}, {0, Vector2f(-0.5f, -0.5f), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyNineSliceCell(Tiling(c.border, Vector2f(1, 1), 1), c.point), c.cell) << c.point.x << "," << c.point.y;
}
