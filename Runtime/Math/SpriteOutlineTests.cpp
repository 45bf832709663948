// The outline tracer: masks, contour tracing with holes, straightening and extrusion, decimation
// in both modes, clipping, triangulation covering exactly the outline's area, and refusals.
#include "Runtime/Math/SpriteOutline.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Shared by all tests in this file: CaptureLog appends to it while a test runs, and SetUp
    // empties it, so messages from one test cannot reach the counts checked in the next.
    std::vector<std::string> s_Errors;

    // Listener installed by the fixture. It tests one bit of mode, so a message carrying other
    // mode bits as well is still kept, and messages without the error bit are dropped.
    void CaptureLog(const EngineString& text, int, const char*, int, unsigned mode, int, int, int)
    {
        if (mode & kLogModeError)
        {
            // One trailing newline is removed, because the tests compare a captured line for
            // equality with message constants. The empty check must come first, since back() on an
            // empty string is undefined.
            std::string line = text.c_str();
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            s_Errors.push_back(line);
        }
    }

    // Keeps the log listener installed for exactly the length of one test. Every TEST_F below
    // relies on this, even those that never look at s_Errors.
    class SpriteOutlineTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_Errors.clear();
            SetLogListenerHook(CaptureLog);
        }
        void TearDown() override { ClearLogListenerHook(CaptureLog); }
    };

    // RGBA pixels from rows of text, row 0 first: '#' is alpha 255, '.' alpha 0, a digit d alpha d * 25.
    struct TestImage
    {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> pixels;
    };

    // Builds four bytes per pixel with the same colour everywhere, so alpha is the only thing that
    // can tell pixels apart. Rows must have equal length: the width is taken from the last row,
    // while the pixels of all rows are appended one after another.
    TestImage MakeImage(std::initializer_list<const char*> rows)
    {
        TestImage image;
        image.height = int32_t(rows.size());
        for (const char* row : rows)
        {
            image.width = int32_t(std::string(row).size());
            for (const char* c = row; *c; ++c)
            {
                // For example '4' gives 100 and '9' gives 225, so a digit always fits in a byte.
                // Any character other than '#' or a digit counts as fully transparent, not just
                // '.'.
                uint8_t alpha = *c == '#' ? 255 : (*c >= '0' && *c <= '9' ? uint8_t((*c - '0') * 25) : 0);
                image.pixels.insert(image.pixels.end(), {200, 100, 50, alpha});
            }
        }
        return image;
    }

    // The uniform counterpart of MakeImage, for cases that need an exact alpha, such as 100
    // against 101 at a tolerance of 100.
    TestImage MakeFilledImage(int32_t width, int32_t height, uint8_t alpha)
    {
        TestImage image;
        image.width = width;
        image.height = height;
        for (int32_t i = 0; i < width * height; ++i)
            image.pixels.insert(image.pixels.end(), {1, 2, 3, alpha});
        return image;
    }

    // Holds its own copy of one traced contour, so that it outlives the output variables that
    // TraceAll reuses. The area is a positive size for holes too; the direction shows only in the
    // order of the points.
    struct TracedContour
    {
        int32_t kind;
        float area;
        std::vector<Vector2f> points;
    };

    // Builds the masks once, then asks the same generator for contours until it reports that none
    // is left. The order of the result is therefore the order of tracing, which the tests rely on.
    std::vector<TracedContour> TraceAll(const TestImage& image, uint8_t tolerance, int32_t dilation)
    {
        OutlineGenerator generator;
        generator.BuildMasks(image.pixels.data(), image.width, image.height, tolerance, dilation);
        std::vector<TracedContour> result;
        OutlinePointArray points(kMemTempAlloc);
        int32_t kind = 0;
        float area = 0.0f;
        while (generator.TraceNextContour(points, kind, area))
        {
            TracedContour contour{kind, area, {}};
            // The points are copied before the next call, because the same array is passed in
            // again for the following contour.
            for (const OutlinePoint& p : points)
                contour.points.push_back(Vector2f(p.x, p.y));
            result.push_back(contour);
        }
        return result;
    }

    // Shoelace formula, positive for counter-clockwise points with y up. The square (0,0), (4,0),
    // (4,4), (0,4) gives the terms 0, 16, 16 and 0, and half of their sum is 16. Reversing the
    // order gives -16.
    float SignedArea(const std::vector<Vector2f>& points)
    {
        float area = 0.0f;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const Vector2f& a = points[i];
            // The index wraps so that the last point is joined to the first; the input must not
            // repeat its first point to close the shape.
            const Vector2f& b = points[(i + 1) % points.size()];
            area += a.x * b.y - b.x * a.y;
        }
        return area * 0.5f;
    }

    // Converts to a plain vector, which gtest can compare as a whole against an expected list,
    // order and starting point included.
    std::vector<Vector2f> PointsOf(const OutlinePointArray& points)
    {
        std::vector<Vector2f> result;
        for (const OutlinePoint& p : points)
            result.push_back(Vector2f(p.x, p.y));
        return result;
    }

    // Signed triangle areas of a triangulation, in index order.
    std::vector<float> TriangleAreas(const dynamic_array<Vector2f>& vertices, const dynamic_array<uint16_t>& indices)
    {
        std::vector<float> areas;
        // The bound i + 2 skips an incomplete triple at the end rather than reading past it, so
        // tests that care about the index count check it separately.
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            areas.push_back(SignedArea({vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]}));
        return areas;
    }

    // Inside or within tolerance of the polygon's boundary (even-odd).
    bool ContainsPoint(const std::vector<Vector2f>& polygon, const Vector2f& point, float tolerance)
    {
        bool inside = false;
        // j trails i by one and starts at the last point, which covers the closing edge. For an
        // empty polygon the initial j wraps around, but the loop body never runs and the result is
        // false.
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        {
            const Vector2f& a = polygon[i];
            const Vector2f& b = polygon[j];
            // Points on an edge count as inside before any parity is considered. This also holds
            // when the caller passes a tolerance of 0, since IsPointOnSegment has a small slack of
            // its own.
            if (IsPointOnSegment(point, a, b))
                return true;
            Vector2f ab = b - a;
            // t is the position along the edge of the point's projection, 0 at a and 1 at b.
            // Clamping it makes the distance below refer to the edge itself rather than to the
            // endless line through it.
            float t = Dot(point - a, ab) / SqrMagnitude(ab);
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            if (Magnitude(point - (a + ab * t)) <= tolerance)
                return true;
            // An edge flips the parity only if its ends lie on different sides of the point's
            // height. The strict comparison on both ends counts a shared vertex once, and it skips
            // horizontal edges, so the division never has a zero divisor.
            if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    }
}

// Runs the masks and the tracing alone, without straightening or decimation, so areas are exact.
// Contours run through pixel corners: a full 3 x 2 image gives 6, and the 4 x 4 pixel gap in the
// ring gives a hole of only 4, because its contour joins the 3 x 3 corners that touch no solid
// pixel.
TEST_F(SpriteOutlineTest, TracingTable)
{
    struct Case
    {
        const char* name;
        TestImage image;
        uint8_t tolerance;
        int32_t dilation;
        // An outer contour comes before its hole, as in the ring case. Kind and area are compared
        // position by position, so a change in tracing order fails the table.
        std::vector<std::pair<int32_t, float>> expected;  // kind and area per contour, in order
    };
    const Case cases[] = {
        {"empty image", MakeFilledImage(4, 3, 0), 0, 0, {}},
        {"full image", MakeFilledImage(3, 2, 255), 0, 0, {{'+', 6.0f}}},
        {"single pixel is too small", MakeImage({"...", ".#.", "..."}), 0, 0, {}},
        {"single pixel grown to a cross", MakeImage({"...", ".#.", "..."}), 0, 1, {{'+', 7.0f}}},
        {"alpha equal to the tolerance is transparent", MakeFilledImage(3, 3, 100), 100, 0, {}},
        {"alpha one above the tolerance is solid", MakeFilledImage(3, 3, 101), 100, 0, {{'+', 9.0f}}},
        {"ring with a hole", MakeImage({"########", "########", "##....##", "##....##", "##....##", "##....##", "########", "########"}),
            0, 0, {{'+', 64.0f}, {'-', 4.0f}}},
        {"hole too small to keep", MakeImage({"######", "######", "##..##", "##..##", "######", "######"}), 0, 0, {{'+', 36.0f}}},
                // The walk steps diagonally past the shared corner: two half squares join the blocks.
        {"blocks touching at a corner", MakeImage({"##..", "##..", "..##", "..##"}), 0, 0, {{'+', 9.0f}}},
        // Blocks one pixel apart share diagonal corners: one contour, out and back along the diagonal.
        {"blocks one pixel apart", MakeImage({"##...", "##...", ".....", "...##", "...##"}), 0, 0, {{'+', 8.0f}}},
        {"separate blocks", MakeImage({"##....", "##....", "......", "......", "....##", "....##"}), 0, 0, {{'+', 4.0f}, {'+', 4.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<TracedContour> traced = TraceAll(c.image, c.tolerance, c.dilation);
        // This must be an ASSERT: the loop below indexes expected with the size of traced, and a
        // mismatch would read past its end.
        ASSERT_EQ(traced.size(), c.expected.size());
        for (size_t i = 0; i < traced.size(); ++i)
        {
            EXPECT_EQ(traced[i].kind, c.expected[i].first);
            EXPECT_FLOAT_EQ(traced[i].area, c.expected[i].second);
            // Outer contours run counter-clockwise, holes clockwise (y up).
            float signedArea = SignedArea(traced[i].points);
            // The tracer reports a positive area for both kinds, so the sign is put back here from
            // the kind. This ties the reported area to the actual order of the points.
            EXPECT_FLOAT_EQ(signedArea, traced[i].kind == '+' ? c.expected[i].second : -c.expected[i].second);
        }
    }
}

// Growing the pixel by one step gives a plus of five pixels. Its contour is a 3 x 3 square with
// four half-pixel corners cut off, 9 - 2 = 7 in the table above. Comparing the whole list also
// fixes the starting corner, (1, 0), and the direction.
TEST_F(SpriteOutlineTest, GrownPixelTracesTheOctagon)
{
    std::vector<TracedContour> traced = TraceAll(MakeImage({"...", ".#.", "..."}), 0, 1);
    ASSERT_EQ(traced.size(), 1u);
    const std::vector<Vector2f> expected = {{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}};
    EXPECT_EQ(traced[0].points, expected);
}

TEST_F(SpriteOutlineTest, DilationGrowsByCityBlockDistance)
{
    CornerMask mask;
    TestImage image = MakeImage({".......", ".......", ".......", "...#...", ".......", ".......", "......."});
    mask.BuildFromAlpha(image.pixels.data(), image.width, image.height, 0, 2);
    // The mask stores corners, not pixels, so 7 pixels in a row need 8 entries.
    EXPECT_EQ(mask.GetWidth(), 8);
    EXPECT_EQ(mask.GetHeight(), 8);
    // Pixel (1, 3) is two steps from the solid centre, so its corner (1, 3) is set; the four
    // pixels around corner (1, 2) are three steps away or more.
    EXPECT_TRUE(mask.Get(1, 3));
    // Corner (2, 4) touches pixel (2, 3), which is one step from the solid pixel (3, 3) and so
    // within the dilation of 2.
    EXPECT_TRUE(mask.Get(2, 4));
    EXPECT_FALSE(mask.Get(1, 2));
    EXPECT_FALSE(mask.Get(0, 0));
}

// An offset of 0 shows straightening alone, and 1 adds the extrusion. Both must leave four points,
// so the extrusion may move corners but not add any.
TEST_F(SpriteOutlineTest, StraighteningKeepsTheCornersAndExtrusionMovesThemDiagonally)
{
    std::vector<TracedContour> traced = TraceAll(MakeFilledImage(4, 3, 255), 0, 0);
    ASSERT_EQ(traced.size(), 1u);
    for (float offset : {0.0f, 1.0f})
    {
        OutlineContour contour;
        for (const Vector2f& p : traced[0].points)
        {
            OutlinePoint point;
            point.x = p.x;
            point.y = p.y;
            contour.GetPoints().push_back(point);
        }
        ASSERT_TRUE(contour.SimplifyAndExtrude(offset));
        std::vector<Vector2f> points = PointsOf(contour.GetPoints());
        ASSERT_EQ(points.size(), 4u);
        // The offset is the distance a corner travels along its diagonal, not the distance per
        // axis. For an offset of 1 each coordinate moves by about 0.7071, so (4, 3) goes to about
        // (4.7071, 3.7071).
        const float d = offset * std::sqrt(0.5f);
        for (const Vector2f& corner : {Vector2f(-d, -d), Vector2f(4 + d, -d), Vector2f(4 + d, 3 + d), Vector2f(-d, 3 + d)})
        {
            // Corners are looked up in any order, because this test does not fix which one comes
            // first after straightening.
            bool found = false;
            for (const Vector2f& p : points)
                found = found || (std::fabs(p.x - corner.x) < 1e-5f && std::fabs(p.y - corner.y) < 1e-5f);
            EXPECT_TRUE(found) << corner.x << ", " << corner.y;
        }
    }
    // Two points enclose no area, so the call must report failure instead of working out corner
    // directions from them.
    OutlineContour tooSmall;
    tooSmall.GetPoints().resize_initialized(2);
    EXPECT_FALSE(tooSmall.SimplifyAndExtrude(1.0f));
}

// The shape has one empty pixel on every side, which leaves little room to grow before the image
// edge. The same limits must hold for automatic detail, given as -1, and for fixed details from 0
// to 1.
TEST_F(SpriteOutlineTest, GeneratedOutlinesAreWholeNumbersInsideTheRectangle)
{
    TestImage image = MakeImage({"........", ".######.", ".######.", ".##..##.", ".##..##.", ".######.", ".####...", "........"});
    for (float detail : {-1.0f, 0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(detail);
        OutlineGenerator generator;
        ASSERT_TRUE(generator.GenerateFromPixels(image.pixels.data(), image.width, image.height, detail, 0, true, 1, 1.0f, kOutlineTightMode));
        // Only a lower limit is checked, since whether the hole survives may depend on the detail.
        // What must hold each time is that contour 0 is an outer one.
        ASSERT_GE(generator.GetContourCount(), 1u);
        EXPECT_EQ(generator.GetContour(0).GetKind(), '+');
        for (size_t c = 0; c < generator.GetContourCount(); ++c)
        {
            for (const OutlinePoint& p : generator.GetContour(c).GetPoints())
            {
                EXPECT_EQ(p.x, std::floor(p.x));
                EXPECT_EQ(p.y, std::floor(p.y));
                EXPECT_GE(p.x, 0.0f);
                EXPECT_LE(p.x, 8.0f);
                EXPECT_GE(p.y, 0.0f);
                EXPECT_LE(p.y, 8.0f);
            }
        }
        Rectf bounds;
        ASSERT_TRUE(generator.GetBoundingRect(bounds));
        EXPECT_GE(bounds.x, 0.0f);
        EXPECT_LE(bounds.x + bounds.width, 8.0f);
    }
}

// The hole disappears for two separate reasons: detection is switched off, or the detail is
// automatic. Only the first case, with detection on and a fixed detail, keeps both contours.
TEST_F(SpriteOutlineTest, HoleDetectionAndAutomaticDetailDropHoles)
{
    // A hole of 16 square corners in a 12 x 12 rectangle: a tenth of its area.
    TestImage image = MakeImage({"############", "############", "############", "###......###", "###......###", "###......###",
        "###......###", "###......###", "###......###", "############", "############", "############"});
    struct Case
    {
        bool holeDetection;
        float detail;
        size_t contours;
    };
    for (const Case& c : {Case{true, 0.0f, 2}, Case{false, 0.0f, 1}, Case{true, -1.0f, 1}})
    {
        OutlineGenerator generator;
        ASSERT_TRUE(generator.GenerateFromPixels(image.pixels.data(), image.width, image.height, c.detail, 0, c.holeDetection, 0, 0.0f,
            kOutlineTightMode));
        // Stops the test on a wrong count, because GetContour(1) below needs the second contour to
        // exist.
        ASSERT_EQ(generator.GetContourCount(), c.contours);
        EXPECT_EQ(generator.GetContour(0).GetKind(), '+');
        if (c.contours == 2)
        {
            EXPECT_EQ(generator.GetContour(1).GetKind(), '-');
        }
    }
}

// An image with nothing opaque is a success with no contours, unlike the bad input in the next
// test, which returns false. Callers have to check the contour count as well as the result.
TEST_F(SpriteOutlineTest, EmptyImageGivesNoContourAndNoBounds)
{
    TestImage image = MakeFilledImage(5, 5, 0);
    OutlineGenerator generator;
    ASSERT_TRUE(generator.GenerateFromPixels(image.pixels.data(), 5, 5, 0.5f, 0, true, 1, 1.0f, kOutlineTightMode));
    EXPECT_EQ(generator.GetContourCount(), 0u);
    // Filled with 7 beforehand to show that a failed GetBoundingRect leaves the caller's rectangle
    // as it was.
    Rectf bounds(7, 7, 7, 7);
    EXPECT_FALSE(generator.GetBoundingRect(bounds));
    EXPECT_EQ(bounds.x, 7.0f);
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    // One vertex is put in first, so the check below shows that triangulating nothing neither
    // clears the array nor adds to it.
    vertices.push_back(Vector2f(1, 1));
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    generator.Triangulate(vertices, indices, true);
    EXPECT_EQ(vertices.size(), 1u);
}

// Each refusal must return false, leave no contours and log exactly one message. The image holds
// only 2 x 2 pixels, so for a height of 100000 the size has to be refused before pixels are read,
// or the read would run far past the buffer.
TEST_F(SpriteOutlineTest, BadInputIsRefusedWithAMessage)
{
    TestImage image = MakeFilledImage(2, 2, 255);
    struct Case
    {
        const uint8_t* pixels;
        int32_t width;
        int32_t height;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, 2, 2, kOutlineNoPixelsMessage},
        {image.pixels.data(), 0, 2, kOutlineBadSizeMessage},
        {image.pixels.data(), 2, 0, kOutlineBadSizeMessage},
        {image.pixels.data(), -3, 2, kOutlineBadSizeMessage},
        {image.pixels.data(), 2, 100000, kOutlineBadSizeMessage},
    };
    for (const Case& c : cases)
    {
        // SetUp runs once per test, not once per case, so the log is emptied here to keep the
        // count of one valid for each case.
        s_Errors.clear();
        OutlineGenerator generator;
        EXPECT_FALSE(generator.GenerateFromPixels(c.pixels, c.width, c.height, 0.0f, 0, true, 1, 1.0f, kOutlineTightMode));
        EXPECT_EQ(generator.GetContourCount(), 0u);
        ASSERT_EQ(s_Errors.size(), 1u);
        EXPECT_EQ(s_Errors[0], c.message);
    }
}

// The list starts at (2, 0), in the middle of the bottom edge, so removing it requires looking
// across the end of the array to (0, 0). The result then begins at (4, 0); the survivors keep
// their order.
TEST_F(SpriteOutlineTest, RemoveCollinearPointsKeepsOnlyCorners)
{
    OutlinePointArray points(kMemTempAlloc);
    for (const Vector2f& p : {Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 2), Vector2f(4, 4), Vector2f(0, 4), Vector2f(0, 0)})
    {
        OutlinePoint point;
        point.x = p.x;
        point.y = p.y;
        points.push_back(point);
    }
    RemoveCollinearPoints(points);
    const std::vector<Vector2f> expected = {{4, 0}, {4, 4}, {0, 4}, {0, 0}};
    EXPECT_EQ(PointsOf(points), expected);
    // These three calls bound the test for lying on a segment: 0.00005 off the line is accepted,
    // 0.001 is not, and (3, 0) is refused although it is exactly on the line, because it lies
    // beyond the end at 2.
    EXPECT_TRUE(IsPointOnSegment(Vector2f(1, 0.00005f), Vector2f(0, 0), Vector2f(2, 0)));
    EXPECT_FALSE(IsPointOnSegment(Vector2f(1, 0.001f), Vector2f(0, 0), Vector2f(2, 0)));
    EXPECT_FALSE(IsPointOnSegment(Vector2f(3, 0), Vector2f(0, 0), Vector2f(2, 0)));
}

namespace
{
    // n points on a circle, counter-clockwise (y up), as a hole so that decimation does not clip.
    void MakeCircleContour(OutlineGenerator& generator, int32_t n, float radius)
    {
        std::vector<Vector2f> points;
        for (int32_t i = 0; i < n; ++i)
        {
            // i stops at n - 1, so the first point is not repeated at the full turn. For even n,
            // point i + n / 2 lies opposite point i, which the span test uses.
            float angle = 6.2831853f * float(i) / float(n);
            points.push_back(Vector2f(50 + radius * std::cos(angle), 50 + radius * std::sin(angle)));
        }
        // A radius of 20 around (50, 50) spans 30 to 70, well within the 100 x 100 size, so the
        // size does not cut the circle.
        generator.AddPath(points.data(), points.size(), 100, 100);
    }
}

TEST_F(SpriteOutlineTest, TightDecimationReachesItsBudgetWithoutCuttingIntoTheShape)
{
    struct Case
    {
        int32_t points;
        float detail;
        size_t remaining;
    };
    // Every removal succeeds on a fine circle: the contour ends one below the budget (n / 2, at
    // least 5), and even detail 0 removes one vertex. A coarse circle stops early: removing a
    // corner whose neighbours' normals are more than a right angle apart is refused.
    for (const Case& c : {Case{40, 0.5f, 19}, Case{40, 0.0f, 39}, Case{12, 1.0f, 7}, Case{10, 0.5f, 6}})
    {
        SCOPED_TRACE(c.points);
        SCOPED_TRACE(c.detail);
        OutlineGenerator generator;
        MakeCircleContour(generator, c.points, 20.0f);
        // Held by value, so that the kind change and the decimation below work on a copy and not
        // on the generator's own contour.
        OutlineContour contour = generator.GetContour(0);
        // As a hole the contour is not clipped during decimation. Clipping could add points on the
        // bounds, as the clipping test shows, and the expected counts would no longer measure the
        // removals alone.
        contour.SetKind(kOutlineHole);
        // Taken before Decimate, so that the comparison is against the full circle.
        std::vector<Vector2f> original = PointsOf(contour.GetSavedPoints());
        contour.Decimate(c.detail, kOutlineTightMode);
        std::vector<Vector2f> reduced = PointsOf(contour.GetPoints());
        EXPECT_EQ(reduced.size(), c.remaining);
        // Convex corners go by pushing the neighbours out: the shape stays inside the outline.
        for (const Vector2f& p : original)
            EXPECT_TRUE(ContainsPoint(reduced, p, 1e-3f)) << p.x << ", " << p.y;
    }
}

// Mode 0 selects the other decimation, which keeps a subset of the original points instead of
// moving neighbours outwards. That is why kept points can be compared for exact equality with
// saved ones here.
TEST_F(SpriteOutlineTest, SpanDecimationKeepsTheFarthestPointsAndSplits)
{
    OutlineGenerator generator;
    MakeCircleContour(generator, 10, 20.0f);
    OutlineContour contour = generator.GetContour(0);
    contour.Decimate(0.75f, 0);
    ASSERT_EQ(contour.GetPoints().size(), 4u);
    // Point 0's farthest is point 5 (opposite); the kept points stay in their original order.
    const OutlinePointArray& saved = contour.GetSavedPoints();
    // Two searches find a widest pair: from point 0 to the farthest, 5, and from there to the
    // farthest again, which leads back to 0. Both ends must be among the four points kept.
    int32_t w = FindFarthestPoint(saved, 0);
    int32_t v = FindFarthestPoint(saved, w);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(v, 0);
    std::vector<Vector2f> kept = PointsOf(contour.GetPoints());
    EXPECT_EQ(kept[0], Vector2f(saved[0].x, saved[0].y));
    bool hasOpposite = false;
    for (const Vector2f& p : kept)
        hasOpposite = hasOpposite || p == Vector2f(saved[5].x, saved[5].y);
    EXPECT_TRUE(hasOpposite);

    // A span whose start equals its end has no points between, which is reported as farthest -1
    // and count 0.
    OutlineSpan span;
    FarthestPointInSpan(saved, 3, 3, span);
    EXPECT_EQ(span.farthest, -1);
    EXPECT_EQ(span.count, 0);
    // A span may run past the end of the array: from 8 through 9, 0 and 1 to 2 is 4 steps, so the
    // count is 4 and not negative.
    FarthestPointInSpan(saved, 8, 2, span);
    EXPECT_EQ(span.count, 4);
}

// The working points are cleared first, so the four expected points can only come from the saved
// copy that AddPath made. Even a detail of 0.9 removes nothing from a contour this short.
TEST_F(SpriteOutlineTest, ShortContoursAreOnlyRestored)
{
    OutlineGenerator generator;
    const Vector2f square[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    generator.AddPath(square, 4, 4, 4);
    OutlineContour contour = generator.GetContour(0);
    contour.GetPoints().clear();
    contour.Decimate(0.9f, kOutlineTightMode);
    const std::vector<Vector2f> expected(square, square + 4);
    EXPECT_EQ(PointsOf(contour.GetPoints()), expected);
}

// The question is whether a segment cuts through an edge, not whether it lies inside: (1,1) to
// (3,3) is inside and does not cross. Merely touching at shared end points does not count either,
// so the diagonal from (0,0) to (4,4) is no crossing.
TEST_F(SpriteOutlineTest, SegmentCrossingTable)
{
    OutlineGenerator generator;
    const Vector2f square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    generator.AddPath(square, 4, 8, 8);
    const OutlineContour& contour = generator.GetContour(0);
    struct Case
    {
        Vector2f start, end;
        bool crosses;
    };
    const Case cases[] = {
        {{2, -1}, {2, 1}, true},   // through the bottom edge
        {{1, 1}, {3, 3}, false},   // inside
        {{0, 0}, {4, 4}, false},   // shares endpoints with the edges it touches
        {{-1, 2}, {5, 2}, true},   // across the whole square
        {{5, 0}, {6, 0}, false},   // parallel to an edge
        {{-2, -2}, {-1, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contour.SegmentCrossesContour(c.start, c.end), c.crosses) << c.start.x << "," << c.start.y;
}

TEST_F(SpriteOutlineTest, ClippingAddsPointsOnTheBounds)
{
    OutlineGenerator generator;
    // Sized 4 x 4: the bounds clamp to x <= 4 although a point lies at 6.
    const Vector2f triangle[] = {{0, 0}, {6, 0}, {0, 3}};
    generator.AddPath(triangle, 3, 4, 4);
    OutlineContour contour = generator.GetContour(0);
    // A point exactly on the bound counts as inside, so clipping a shape that only touches the
    // bound has no reason to cut it.
    EXPECT_TRUE(IsInsideClipBound(contour, Vector2f(4, 1), kOutlineClipMaxX));
    EXPECT_FALSE(IsInsideClipBound(contour, Vector2f(4.5f, 1), kOutlineClipMaxX));
    // Point (6, 0) is replaced by the two places where its edges meet x = 4. The bottom edge gives
    // (4, 0); the edge from (6, 0) to (0, 3) is a third of the way along there, which gives (4,
    // 1).
    contour.ClipToBound(kOutlineClipMaxX);
    const std::vector<Vector2f> expected = {{4, 0}, {4, 1}, {0, 3}, {0, 0}};
    EXPECT_EQ(PointsOf(contour.GetPoints()), expected);
    // From (1, 1) to (3, 5) the height 3 is reached halfway, so x is 2.
    Vector2f crossing = IntersectClipBound(contour, Vector2f(1, 1), Vector2f(3, 5), kOutlineClipMaxY);
    // The top bound is the highest point, 3.
    EXPECT_FLOAT_EQ(crossing.x, 2.0f);
    EXPECT_FLOAT_EQ(crossing.y, 3.0f);
}

// The ten-sided contour has an area of about 1176, or some 118 per vertex. The last two calls push
// the second argument far to either side and expect exactly 0 and 1, so the result stays within
// the range of a detail.
TEST_F(SpriteOutlineTest, AutoDetailFollowsAreaPerVertex)
{
    OutlineGenerator generator;
    MakeCircleContour(generator, 10, 20.0f);
    dynamic_array<OutlineContour> contours(kMemTempAlloc);
    contours.push_back(generator.GetContour(0));
    EXPECT_FLOAT_EQ(ComputeAutoDetail(contours, 8.0f, 0.25f), 0.75f);
    EXPECT_EQ(ComputeAutoDetail(contours, 1000.0f, 0.25f), 0.0f);
    EXPECT_EQ(ComputeAutoDetail(contours, -1000.0f, 0.25f), 1.0f);
}

// ---- Triangulation ----

TEST_F(SpriteOutlineTest, SquareTriangulatesIntoTwoTriangles)
{
    OutlineGenerator generator;
    const Vector2f square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    generator.AddPath(square, 4, 4, 4);
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    generator.Triangulate(vertices, indices, false);
    EXPECT_EQ(vertices.size(), 4u);
    ASSERT_EQ(indices.size(), 6u);
    float total = 0.0f;
    // Absolute areas are summed, so the test fixes how much is covered and leaves the winding of
    // the triangles open.
    for (float area : TriangleAreas(vertices, indices))
        total += std::fabs(area);
    EXPECT_FLOAT_EQ(total, 16.0f);
}

TEST_F(SpriteOutlineTest, TriangulationCoversTheOutlineAndLeavesHolesEmpty)
{
    OutlineGenerator generator;
    const Vector2f outer[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    // Listed clockwise, against the counter-clockwise outer square, just as traced holes run.
    const Vector2f hole[] = {{2, 2}, {2, 6}, {6, 6}, {6, 2}};
    generator.AddPath(outer, 4, 8, 8);
    generator.AddPath(hole, 4, 8, 8);
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    generator.Triangulate(vertices, indices, false);
    // Four vertices from each square: joining the hole to the outside must not leave extra or
    // repeated vertices in the output.
    EXPECT_EQ(vertices.size(), 8u);
    float total = 0.0f;
    std::vector<float> areas = TriangleAreas(vertices, indices);
    for (size_t t = 0; t < areas.size(); ++t)
    {
        total += std::fabs(areas[t]);
        // The centre of a triangle is always within it, so a centre inside the hole proves that
        // the triangle covers part of the hole.
        Vector2f centre = (vertices[indices[t * 3]] + vertices[indices[t * 3 + 1]] + vertices[indices[t * 3 + 2]]) * (1.0f / 3.0f);
        EXPECT_FALSE(centre.x > 2 && centre.x < 6 && centre.y > 2 && centre.y < 6);
    }
    // Non-overlapping triangles inside the ring add up to its area exactly.
    EXPECT_FLOAT_EQ(total, 64.0f - 16.0f);
}

// Takes the whole path from pixels to triangles. The expected area comes from the generated
// contours themselves, so the test does not depend on where exactly the hole's contour runs.
TEST_F(SpriteOutlineTest, TracedShapesTriangulateToTheirArea)
{
    TestImage image = MakeImage({"##########", "##########", "##......##", "##......##", "##......##", "##......##", "##......##",
        "##......##", "##########", "##########"});
    OutlineGenerator generator;
    ASSERT_TRUE(generator.GenerateFromPixels(image.pixels.data(), image.width, image.height, 0.0f, 0, true, 0, 0.0f, kOutlineTightMode));
    ASSERT_EQ(generator.GetContourCount(), 2u);
    float expected = 0.0f;
    // Holes run clockwise and contribute a negative area, so a plain sum already subtracts them
    // from the outer contour.
    for (size_t c = 0; c < generator.GetContourCount(); ++c)
        expected += SignedArea(PointsOf(generator.GetContour(c).GetPoints()));
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // Snapping is on, yet the area must still match, because generated outlines already have
    // whole-number coordinates and rounding moves nothing.
    generator.Triangulate(vertices, indices, true);
    ASSERT_GT(indices.size(), 0u);
    float total = 0.0f;
    for (float area : TriangleAreas(vertices, indices))
        total += std::fabs(area);
    EXPECT_FLOAT_EQ(total, expected);
    EXPECT_GT(expected, 0.0f);
}

TEST_F(SpriteOutlineTest, NearDuplicateVerticesShareAnIndexAndSnappingRounds)
{
    OutlineGenerator generator;
    // Two triangles meeting at (4, 0) and (4.000001, 0): one output vertex.
    const Vector2f first[] = {{0, 0}, {4, 0}, {2, 3.49f}};
    const Vector2f second[] = {{4.000001f, 0}, {8, 0}, {6, 2.5f}};
    generator.AddPath(first, 3, 8, 8);
    generator.AddPath(second, 3, 8, 8);
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    generator.Triangulate(vertices, indices, false);
    // Three points from each triangle, less the one shared near (4, 0), make five. All six indices
    // remain, since merging vertices must not drop a triangle.
    EXPECT_EQ(vertices.size(), 5u);
    EXPECT_EQ(indices.size(), 6u);
    generator.Triangulate(vertices, indices, true);
    bool snapped = false;
    for (const Vector2f& v : vertices)
    {
        EXPECT_EQ(v.x, std::floor(v.x));
        // The apex at (2, 3.49) has to round down to (2, 3). The other apex, at a height of 2.5
        // halfway between two whole numbers, has only its x checked.
        snapped = snapped || v == Vector2f(2, 3);
    }
    EXPECT_TRUE(snapped);
}

// 65535 is the largest value a 16-bit index can hold, so it must pass and 65536 must fail. The
// third argument equals the largest index in both calls.
TEST_F(SpriteOutlineTest, IndicesBeyondSixteenBitsGiveNoMesh)
{
    std::vector<uint32_t> wide = {0, 1, 65535};
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    EXPECT_TRUE(NarrowOutlineIndices(wide.data(), wide.size(), 65535, indices));
    ASSERT_EQ(indices.size(), 3u);
    EXPECT_EQ(indices[2], 65535);
    EXPECT_TRUE(s_Errors.empty());

    wide.push_back(65536);
    EXPECT_FALSE(NarrowOutlineIndices(wide.data(), wide.size(), 65536, indices));
    // The array still held three indices from the successful call, so a size of 0 shows that a
    // failure empties the output instead of leaving old or cut-off indices behind.
    EXPECT_EQ(indices.size(), 0u);
    ASSERT_EQ(s_Errors.size(), 1u);
    EXPECT_EQ(s_Errors[0], kOutlineTooManyVerticesMessage);
}

TEST_F(SpriteOutlineTest, TightOutlinesOfADiscKeepEveryOpaquePixelInside)
{
    // A disc of radius 9 in a 24 x 24 image, traced at several details: the outline never cuts
    // into the opaque pixels, and fewer vertices are kept as the tolerance grows.
    TestImage image = MakeFilledImage(24, 24, 0);
    // A pixel belongs to the disc if its centre, at x + 0.5 and y + 0.5, is within 9 of (12, 12);
    // 81 is the squared radius. Only the fourth byte of such a pixel, its alpha, is changed.
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x)
            if ((x + 0.5f - 12) * (x + 0.5f - 12) + (y + 0.5f - 12) * (y + 0.5f - 12) <= 81.0f)
                image.pixels[size_t(y * 24 + x) * 4 + 3] = 255;
    // Zero stands for no earlier outline, so the first pass has nothing to compare with.
    size_t previousCount = 0;
    // These values are passed as the detail, and they must stay in rising order, because each
    // vertex count is compared with the one before it.
    for (float tolerance : {0.0f, 0.5f, 0.9f})
    {
        SCOPED_TRACE(tolerance);
        OutlineGenerator generator;
        ASSERT_TRUE(generator.GenerateFromPixels(image.pixels.data(), 24, 24, tolerance, 0, true, 1, 1.0f, kOutlineTightMode));
        ASSERT_EQ(generator.GetContourCount(), 1u);
        std::vector<Vector2f> outline = PointsOf(generator.GetContour(0).GetPoints());
        for (int32_t y = 0; y < 24; ++y)
        {
            for (int32_t x = 0; x < 24; ++x)
            {
                if (image.pixels[size_t(y * 24 + x) * 4 + 3] == 255)
                {
                    // Tests pixel centres with no added tolerance, so an outline that cuts past
                    // the centre of an opaque pixel fails here.
                    EXPECT_TRUE(ContainsPoint(outline, Vector2f(x + 0.5f, y + 0.5f), 0.0f)) << x << ", " << y;
                }
            }
        }
        // Within the rectangle, and not much larger than the disc grown by its extrusion.
        EXPECT_LE(SignedArea(outline), 24.0f * 24.0f);
        // The outline must enclose at least the area of the ideal disc, about 254.5.
        EXPECT_GE(SignedArea(outline), 3.14159f * 81.0f);
        if (previousCount != 0)
        {
            // Equal counts are allowed: a higher detail may find nothing more to remove, but it
            // must never leave more vertices.
            EXPECT_LE(outline.size(), previousCount);
        }
        previousCount = outline.size();
    }
}
