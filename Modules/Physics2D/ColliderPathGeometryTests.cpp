// Collider path geometry, judged by properties rather than by the tessellator's piece order: areas,
// convexity and corner counts of the pieces, what they cover and leave empty; the path rules
// (non-finite points, reach, welding, collinear paths); the convex-piece test against the
// library's own polygon building; the clipper's scale and its unions.
#include "Modules/Physics2D/ColliderPathGeometry.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Checks the path geometry and the clipper calls against areas, counts and points worked out
    // by hand. The helpers build polygons from point lists, measure signed areas and tell whether
    // a piece is convex or holds a point. Pieces owns the shapes a call appends and destroys them
    // at the end of its scope; the tests that fill it declare their Physics2DWorld first, so the
    // world outlives the shapes. Clipper results are measured in integer units and scaled back to
    // world units for the comparison.
    typedef std::vector<Vector2f> PointList;

    Polygon2D MakePolygon(const std::vector<PointList>& paths)
    {
        Polygon2D polygon(kMemTempAlloc);
        polygon.SetPathCount(uint32_t(paths.size()));
        for (size_t i = 0; i < paths.size(); ++i)
            polygon.GetPath(i).assign(paths[i].data(), paths[i].data() + paths[i].size());
        return polygon;
    }

    // The shoelace sum, positive for counterclockwise corners. The unit square adds 0 + 0.5 + 0.5
    // + 0 = 1.
    float PieceArea(const b2PolygonShape& piece)
    {
        float area = 0.0f;
        for (int32 i = 0; i < piece.m_count; ++i)
        {
            const b2Vec2& a = piece.m_vertices[i];
            const b2Vec2& b = piece.m_vertices[(i + 1) % piece.m_count];
            area += 0.5f * (a.x * b.y - a.y * b.x);
        }
        return area;
    }

    // A point is outside as soon as it lies in front of one edge along that edge's outward normal.
    // Points on an edge count as inside, and the shape's radius is left out.
    bool PieceContains(const b2PolygonShape& piece, const Vector2f& p)
    {
        for (int32 i = 0; i < piece.m_count; ++i)
            if (b2Dot(piece.m_normals[i], b2Vec2(p.x, p.y) - piece.m_vertices[i]) > 0.0f)
                return false;
        return true;
    }

    // The turn at each corner must be strictly to the left, so a corner lying straight between its
    // neighbours fails as well.
    bool IsConvex(const b2PolygonShape& piece)
    {
        for (int32 i = 0; i < piece.m_count; ++i)
        {
            const b2Vec2 e1 = piece.m_vertices[(i + 1) % piece.m_count] - piece.m_vertices[i];
            const b2Vec2 e2 = piece.m_vertices[(i + 2) % piece.m_count] - piece.m_vertices[(i + 1) % piece.m_count];
            if (b2Cross(e1, e2) <= 0.0f)
                return false;
        }
        return true;
    }

    struct Pieces
    {
        explicit Pieces() : shapes(kMemTempAlloc) {}
        ~Pieces() { DestroyShapeList(shapes); }
        // The cast relies on the list being filled by CreatePolygonShapesFromPaths, which adds
        // only polygon shapes.
        const b2PolygonShape& operator[](size_t i) const { return *static_cast<const b2PolygonShape*>(shapes[i]); }
        bool Covers(const Vector2f& p) const
        {
            for (size_t i = 0; i < shapes.size(); ++i)
                if (PieceContains((*this)[i], p))
                    return true;
            return false;
        }
        // Overlaps are counted twice, so pieces covering the same ground show up as too large a
        // sum.
        float Area() const
        {
            float area = 0.0f;
            for (size_t i = 0; i < shapes.size(); ++i)
                area += PieceArea((*this)[i]);
            return area;
        }
        dynamic_array<b2Shape*> shapes;
    };

    // Counterclockwise as long as x0 < x1 and y0 < y1.
    PointList Square(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

    // The area is count / 2 · radius² · sin(2π / count): twelve corners at radius 2 give 6 · 4 ·
    // 0.5 = 12.
    PointList RegularPolygon(int count, float radius)
    {
        PointList points;
        for (int i = 0; i < count; ++i)
        {
            const float angle = 6.2831853f * float(i) / float(count);
            points.push_back(Vector2f(radius * std::cos(angle), radius * std::sin(angle)));
        }
        return points;
    }

    // Signed like PieceArea, so a hole comes out with the opposite sign to its outline.
    // Coordinates here are around 1e7 and their products around 1e14, which a double holds
    // exactly.
    double ClipperArea(const ClipperPath& path)
    {
        double area = 0.0;
        for (size_t i = 0; i < path.size(); ++i)
        {
            const ClipperIntPoint& a = path[i];
            const ClipperIntPoint& b = path[(i + 1) % path.size()];
            area += 0.5 * (double(a.X) * double(b.Y) - double(a.Y) * double(b.X));
        }
        return area;
    }

    ClipperPaths ToClipper(const std::vector<PointList>& paths)
    {
        ClipperPaths out(kMemTempAlloc);
        const Polygon2D polygon = MakePolygon(paths);
        PathsToClipperPaths(polygon, out, Matrix4x4f::identity, Vector2f(0, 0));
        return out;
    }

    // Absolute values are added, so a hole increases the sum instead of reducing it. Areas grow
    // with the square of the scale, hence the division by scale twice.
    double TotalAbsoluteArea(const ClipperPaths& paths, double scale)
    {
        double area = 0.0;
        for (const ClipperPath& path : paths)
            area += std::fabs(ClipperArea(path));
        return area / (scale * scale);
    }
}

// Each polygon is tessellated under the odd rule; the pieces are convex, have at most 8 vertices,
// add up to the polygon's area, cover the points inside it and none of the points outside or in
// its holes, whatever order the tessellator gives them in.
TEST(ColliderPathGeometry, TessellationCoversExactlyThePolygonInConvexPiecesOfAtMostEight)
{
    // The expected areas follow the odd rule: the L is 4 - 1 = 3, the square with a hole 16 - 4 =
    // 12, and the overlapping squares lose their common unit twice, 4 + 4 - 2 = 6.
    struct Case
    {
        const char* name;
        std::vector<PointList> paths;
        float area;
        std::vector<Vector2f> inside;
        std::vector<Vector2f> outside;
        size_t exactPieces; // 0: any number
    } cases[] = {
        {"unit square", {Square(0, 0, 1, 1)}, 1.0f, {{0.5f, 0.5f}}, {{1.5f, 0.5f}}, 1},
        {"twelve-gon", {RegularPolygon(12, 2.0f)}, 12.0f, {{0, 0}, {1.8f, 0}, {0, -1.8f}}, {{2.1f, 0}}, 0},
        {"concave L", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, 3.0f, {{0.5f, 1.5f}, {1.5f, 0.5f}, {0.5f, 0.5f}}, {{1.5f, 1.5f}, {1.1f, 1.1f}}, 0},
        {"square with a hole", {Square(0, 0, 4, 4), Square(1, 1, 3, 3)}, 12.0f, {{0.5f, 2}, {3.5f, 2}, {2, 0.5f}}, {{2, 2}, {1.5f, 2.5f}}, 0},
        {"two overlapping squares", {Square(0, 0, 2, 2), Square(1, 1, 3, 3)}, 6.0f, {{0.5f, 0.5f}, {2.5f, 2.5f}}, {{1.5f, 1.5f}}, 0},
    };
    Physics2DWorld world;
    for (const Case& c : cases)
    {
        Pieces pieces;
        // The function writes the status only when it drops a piece, so it has to start as built
        // for the check below to mean anything.
        int status = kShapeStatusBuilt;
        const Polygon2D polygon = MakePolygon(c.paths);
        ASSERT_TRUE(CreatePolygonShapesFromPaths(pieces.shapes, polygon, Matrix4x4f::identity, Vector2f(0, 0), 0.0025f, &status)) << c.name;
        EXPECT_EQ(kShapeStatusBuilt, status) << c.name;
        // Only the unit square has a certain piece count; elsewhere the tessellator is free in how
        // it cuts.
        if (c.exactPieces != 0)
        {
            EXPECT_EQ(c.exactPieces, pieces.shapes.size()) << c.name;
        }
        for (size_t i = 0; i < pieces.shapes.size(); ++i)
        {
            EXPECT_LE(pieces[i].m_count, 8) << c.name;
            EXPECT_TRUE(IsConvex(pieces[i])) << c.name;
            EXPECT_FLOAT_EQ(b2_polygonRadius, pieces[i].m_radius) << c.name;
        }
        // The tolerance grows with the area: 0.012 for the area of 12.
        EXPECT_NEAR(c.area, pieces.Area(), 1e-3f * c.area) << c.name;
        for (const Vector2f& p : c.inside)
            EXPECT_TRUE(pieces.Covers(p)) << c.name << " leaves " << p.x << "," << p.y << " empty";
        // These include points in the hole and, for the overlapping squares, (1.5, 1.5), which is
        // covered twice and so is empty under the odd rule.
        for (const Vector2f& p : c.outside)
            EXPECT_FALSE(pieces.Covers(p)) << c.name << " covers " << p.x << "," << p.y;
    }
}

// A rejected path (a non-finite point, or a point beyond the reach) drops that path alone;
// consecutive points within the weld distance count once; a polygon with nothing to build leaves
// the status alone and answers false.
TEST(ColliderPathGeometry, PathRulesRejectWeldAndDropWithoutTouchingTheOthers)
{
    Physics2DWorld world;
    const float nan = std::nanf("");
    {
        Pieces pieces;
        int status = kShapeStatusBuilt;
        // The NaN point rejects the whole first path although its other three points would make a
        // triangle.
        const Polygon2D polygon = MakePolygon({{{0, 0}, {1, 0}, {nan, 1}, {0, 1}}, Square(5, 5, 6, 6)});
        ASSERT_TRUE(CreatePolygonShapesFromPaths(pieces.shapes, polygon, Matrix4x4f::identity, Vector2f(0, 0), 0.0025f, &status));
        EXPECT_NEAR(1.0f, pieces.Area(), 1e-4f) << "only the second square";
        EXPECT_TRUE(pieces.Covers(Vector2f(5.5f, 5.5f)));
    }
    {
        Pieces pieces;
        // The point at 2e6 has a squared distance of 4e12, above the limit of 1e12.
        const Polygon2D polygon = MakePolygon({{{0, 0}, {2e6f, 0}, {0, 1}}, Square(5, 5, 6, 6)});
        // The status pointer is optional; this call passes none.
        ASSERT_TRUE(CreatePolygonShapesFromPaths(pieces.shapes, polygon, Matrix4x4f::identity, Vector2f(0, 0), 0.0025f, nullptr));
        EXPECT_NEAR(1.0f, pieces.Area(), 1e-4f) << "the far point rejects its path";
    }
    {
        Vector2f out[4];
        const Polygon2D polygon = MakePolygon({{{0, 0}, {0.001f, 0}, {1, 0}, {0, 1}}});
        // The weld is given squared, 6.25e-6. The second point is 1e-6 away in the same measure,
        // so it is dropped and (1, 0) moves up to index 1.
        EXPECT_EQ(3, TransformColliderPath(polygon.GetPath(0), Matrix4x4f::identity, Vector2f(0, 0), 0.0025f * 0.0025f, out));
        EXPECT_EQ(Vector2f(1, 0), out[1]) << "the point 0.001 on welds into the first";
        // A tiny coordinate snaps to zero; the offset is added before the matrix.
        const Polygon2D tiny = MakePolygon({{{1e-7f, 2}, {1, 2}}});
        // The offset takes y from 2 to 0, and x = 1e-7 is under the snap limit of about 1.2e-6.
        // With a weld distance of zero only exact repeats are dropped, so both points stay.
        EXPECT_EQ(2, TransformColliderPath(tiny.GetPath(0), Matrix4x4f::identity, Vector2f(0, -2), 0.0f, out));
        EXPECT_EQ(Vector2f(0, 0), out[0]);
    }
    {
        Pieces pieces;
        // A value the function does not write, so any write to the status would show.
        int status = 7;
        // Three points survive the welding, so this path does reach the tessellator, unlike the
        // two-point path below, which is skipped for its size.
        const Polygon2D collinear = MakePolygon({{{0, 0}, {1, 0}, {2, 0}}});
        EXPECT_FALSE(CreatePolygonShapesFromPaths(pieces.shapes, collinear, Matrix4x4f::identity, Vector2f(0, 0), 0.0025f, &status));
        // A failed call must not leave null slots behind in the list.
        EXPECT_TRUE(pieces.shapes.empty());
        const Polygon2D nothing = MakePolygon({{{0, 0}, {1, 0}}});
        EXPECT_FALSE(CreatePolygonShapesFromPaths(pieces.shapes, nothing, Matrix4x4f::identity, Vector2f(0, 0), 0.0025f, &status));
        EXPECT_EQ(7, status) << "nothing to build leaves the status as it was";
    }
}

// Near-degenerate pieces: whatever the test accepts, the library builds into a proper polygon with
// the hull the test expects (its weld at 0.0025 and its gift wrapping are the same rules); what it
// refuses would have met the library's degenerate fallback.
TEST(ColliderPathGeometry, TheConvexPieceTestAgreesWithTheLibrarysOwnPolygonBuilding)
{
    // The doubled corners sit on either side of the weld: 0.0024² + 0.0001² is 5.77e-6, below
    // 6.25e-6, while 0.0026² + 0.0001² is 6.77e-6 and makes a fifth corner. The hull count is
    // compared for accepted cases only.
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        bool valid;
        int hullCount;
    } cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, 4},
        {"a corner doubled just inside the weld", {{0, 0}, {0.0024f, -0.0001f}, {1, 0}, {1, 1}, {0, 1}}, true, 4},
        {"a corner doubled just outside the weld", {{0, 0}, {0.0026f, -0.0001f}, {1, 0}, {1, 1}, {0, 1}}, true, 5},
        {"a point on an edge", {{0, 0}, {0.5f, 0}, {1, 0}, {0, 1}}, true, 3},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false, 0},
        {"all welded", {{0, 0}, {0.001f, 0}, {0, 0.001f}}, false, 0},
        {"a sliver below the area floor", {{0, 0}, {1, 0}, {0.5f, 1e-7f}}, false, 0},
        {"a thin but real triangle", {{0, 0}, {1, 0}, {0.5f, 0.01f}}, true, 3},
        {"two points", {{0, 0}, {1, 0}}, false, 0},
        {"nine points", RegularPolygon(9, 1.0f), false, 0},
        {"eight points", RegularPolygon(8, 1.0f), true, 8},
        {"a non-finite point", {{0, 0}, {1, 0}, {std::nanf(""), 1}}, false, 0},
    };
    for (const Case& c : cases)
    {
        // The squared weld distance, 0.0025² = 6.25e-6.
        const bool valid = IsValidPolygonShape(c.points.data(), int(c.points.size()), 6.25e-6f);
        EXPECT_EQ(c.valid, valid) << c.name;
        // Refused points are not given to the library, whose fallback would build some other
        // polygon from them.
        if (!valid)
            continue;
        std::vector<b2Vec2> vertices;
        for (const Vector2f& p : c.points)
            vertices.push_back(b2Vec2(p.x, p.y));
        b2PolygonShape shape;
        shape.Set(vertices.data(), int32(vertices.size()));
        // Set welds and wraps the points by itself, so an equal corner count shows that both sides
        // follow the same rules. The point on an edge goes in as four points and comes out as
        // three corners.
        EXPECT_EQ(c.hullCount, shape.m_count) << c.name;
        EXPECT_GT(PieceArea(shape), 0.0f) << c.name;
    }
}

TEST(ColliderPathGeometry, ClipperPathsScaleBy1e7AndTruncateTowardZero)
{
    // The second point scales to 0.1 and the third to about -1.23. Truncation gives 0 and -1,
    // where rounding down would turn the third into -2.
    const ClipperPaths paths = ToClipper({{{0.5f, -0.25f}, {1e-8f, 0}, {-1.23456789e-7f, 0}}});
    ASSERT_EQ(1u, paths.size());
    EXPECT_EQ((ClipperIntPoint{5000000, -2500000}), paths[0][0]);
    EXPECT_EQ((ClipperIntPoint{0, 0}), paths[0][1]);
    EXPECT_EQ((ClipperIntPoint{-1, 0}), paths[0][2]);
    Polygon2D back(kMemTempAlloc);
    ClipperPathsToPolygon(paths, kClipperInverseScale, back);
    ASSERT_EQ(1u, back.GetPathCount());
    // The way back can be off by the cut fraction and the float rounding, so the comparison allows
    // one integer unit.
    EXPECT_NEAR(0.5f, back.GetPath(0)[0].x, 1e-7f);
    EXPECT_NEAR(-0.25f, back.GetPath(0)[0].y, 1e-7f);

    // The offset and the matrix apply before the scaling.
    Matrix4x4f scale = Matrix4x4f::identity;
    // Doubles x only. The point (1, 1) with offset 0.5 gives (1 + 0.5) · 2 = 3, thus 30000000;
    // with the offset added after the matrix it would be 25000000.
    scale.Get(0, 0) = 2.0f;
    ClipperPaths scaled(kMemTempAlloc);
    PathsToClipperPaths(MakePolygon({{{1, 1}}}), scaled, scale, Vector2f(0.5f, 0));
    EXPECT_EQ((ClipperIntPoint{30000000, 10000000}), scaled[0][0]);
}

// A point the clipper could not take (non-finite, or beyond its range once scaled) empties its path
// before any conversion; the other paths stay, and a union of them still works.
TEST(ColliderPathGeometry, PathsBeyondTheClippersReachAreRejectedWhole)
{
    const float infinity = __builtin_inff();
    // The far points straddle the reach of 4.6e11: 5e11 is refused, while 4e11 scales to 4e18 and
    // still fits.
    const ClipperPaths paths =
        ToClipper({{{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {5e11f, 0}, {0, 1}}, {{0, 0}, {infinity, 0}, {0, 1}}, {{0, 0}, {4e11f, 0}, {0, 1}}});
    ASSERT_EQ(4u, paths.size()) << "one path per input path";
    EXPECT_EQ(3u, paths[0].size());
    EXPECT_TRUE(paths[1].empty()) << "beyond 4.6e11";
    EXPECT_TRUE(paths[2].empty()) << "infinite";
    EXPECT_EQ(3u, paths[3].size()) << "4e11 is within reach";
    ClipperPaths merged(kMemTempAlloc);
    MergeClipperPaths(paths, merged);
    // The two emptied paths add nothing to the union and do not make it fail.
    EXPECT_FALSE(merged.empty());

    // Handed straight to the clipper, an out-of-range point is caught and answers empty.
    ClipperPaths far(kMemTempAlloc);
    // Built by hand to get past the reach test in PathsToClipperPaths, which would have emptied
    // this path.
    far.emplace_back(kMemTempAlloc);
    far[0].push_back(ClipperIntPoint{0, 0});
    // One unit past the limit is enough to make the clipper throw, which UniteClipperPaths turns
    // into false.
    far[0].push_back(ClipperIntPoint{kClipperRange + 1, 0});
    far[0].push_back(ClipperIntPoint{0, 1000});
    const ClipperUnionInput input{&far, false};
    ClipperPaths out(kMemTempAlloc);
    EXPECT_FALSE(UniteClipperPaths(&input, 1, kClipperFillNonZero, out));
    EXPECT_TRUE(out.empty());
}

TEST(ColliderPathGeometry, UnionsByPathCountAndArea)
{
    const double scale = kClipperScale;
    // Absolute areas are expected: the overlapping squares give 4 + 4 - 1 = 7, and the even-odd
    // hole counts its outline and its hole, 16 + 4. With opposite windings the common unit has
    // winding 1 - 1 = 0 and drops out, leaving two L shapes of area 3.
    struct Case
    {
        const char* name;
        std::vector<PointList> paths;
        ClipperFillRule fill;
        size_t pathCount;
        double area;
    } cases[] = {
        {"overlapping squares", {Square(0, 0, 2, 2), Square(1, 1, 3, 3)}, kClipperFillNonZero, 1, 7.0},
        {"squares sharing an edge", {Square(0, 0, 1, 1), Square(1, 0, 2, 1)}, kClipperFillNonZero, 1, 2.0},
        {"an even-odd hole", {Square(0, 0, 4, 4), Square(1, 1, 3, 3)}, kClipperFillEvenOdd, 2, 16.0 + 4.0},
        {"opposite windings cancel", {Square(0, 0, 2, 2), {{1, 1}, {1, 3}, {3, 3}, {3, 1}}}, kClipperFillNonZero, 2, 6.0},
        {"apart", {Square(0, 0, 1, 1), Square(5, 5, 6, 6)}, kClipperFillNonZero, 2, 2.0},
    };
    for (const Case& c : cases)
    {
        const ClipperPaths input = ToClipper(c.paths);
        const ClipperUnionInput in{&input, false};
        ClipperPaths out(kMemTempAlloc);
        ASSERT_TRUE(UniteClipperPaths(&in, 1, c.fill, out)) << c.name;
        EXPECT_EQ(c.pathCount, out.size()) << c.name;
        EXPECT_NEAR(c.area, TotalAbsoluteArea(out, scale), 1e-6) << c.name;
    }
    // The merge cleans points closer than 1.415 integer units off a straight run.
    ClipperPaths noisy(kMemTempAlloc);
    // A square of side 1e7 with one extra point beside its second corner.
    noisy.emplace_back(kMemTempAlloc);
    for (ClipperIntPoint p : {ClipperIntPoint{0, 0}, ClipperIntPoint{10000000, 0}, ClipperIntPoint{10000001, 1}, ClipperIntPoint{10000000, 10000000},
             ClipperIntPoint{0, 10000000}})
        noisy[0].push_back(p);
    ClipperPaths merged(kMemTempAlloc);
    MergeClipperPaths(noisy, merged);
    ASSERT_EQ(1u, merged.size());
    // The extra point is √2, about 1.4142 units, from the corner, just under the clean distance of
    // 1.415, so five points become four.
    EXPECT_EQ(4u, merged[0].size());
}
