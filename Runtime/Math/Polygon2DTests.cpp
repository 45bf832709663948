// Polygon2D path editing, shape builders, non-finite cleaning and nearest-feature queries.
#include "Runtime/Math/Polygon2D.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Collects the error texts logged during one test. CaptureLog appends to it through the log
    // hook and the fixture empties it before each test, so a test can check both that a rejected
    // call reported and that a valid one stayed silent.
    std::vector<std::string> s_Errors;

    void CaptureLog(const EngineString& text, int, const char*, int, unsigned mode, int, int, int)
    {
        // The mode is a bit mask, so an entry counts as an error when the error bit is set,
        // whatever other bits come with it.
        if (mode & kLogModeError)
            s_Errors.push_back(text.c_str());
    }

    class Polygon2DTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Cleared before the hook is installed, so an error from an earlier test cannot be
            // counted in this one.
            s_Errors.clear();
            SetLogListenerHook(CaptureLog);
        }
        // Pairs with SetUp: removes the same function, so log output after the test no longer
        // reaches s_Errors.
        void TearDown() override { ClearLogListenerHook(CaptureLog); }
    };

    // Builds a path by repeated push_back under a temporary label. Neither its label nor its spare
    // capacity is what a polygon should end up with, so the label and capacity checks below tell a
    // fresh copy from an adopted buffer.
    Polygon2D::Path MakePath(std::initializer_list<Vector2f> points, MemLabel label = kMemTempAlloc)
    {
        Polygon2D::Path path(label);
        for (const Vector2f& p : points)
            path.push_back(p);
        return path;
    }
}

TEST_F(Polygon2DTest, SetPathZeroOnEmptyPolygonCreatesOnePath)
{
    // A label other than the constructor's default and MakePath's own, so the label check below
    // can pass only if the path took the polygon's label.
    Polygon2D polygon(kMemGeometry);
    polygon.SetPath(0, MakePath({{1, 2}, {3, 4}, {5, 6}}));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0).size(), 3u);
    EXPECT_EQ(polygon.GetPath(0).capacity(), 3u);
    EXPECT_EQ(polygon.GetPath(0).get_memory_label().identifier, kMemGeometry.identifier);
    EXPECT_EQ(polygon.GetPath(0)[2], Vector2f(5, 6));
    EXPECT_TRUE(s_Errors.empty());

    // With one path, index 1 is just past the end and -1 is below the start. Both must report once
    // and leave the path count and the stored points alone.
    polygon.SetPath(1, MakePath({{0, 0}}));
    EXPECT_EQ(polygon.GetPathCount(), 1u);
    polygon.SetPath(-1, MakePath({{0, 0}}));
    ASSERT_EQ(s_Errors.size(), 2u);
    // The report carries the message exactly; the log adds the line end.
    EXPECT_EQ(s_Errors[0], "Failed setting path. Index is out of bounds.\n");
    EXPECT_EQ(s_Errors[1], s_Errors[0]);
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(1, 2));
}

TEST_F(Polygon2DTest, SetPathCountGrowsExactlyAndShrinkKeepsCapacity)
{
    Polygon2D polygon(kMemGeometry);
    // The temporary path lives until the end of the full expression, so its data pointer stays
    // valid for the whole SetPoints call.
    polygon.SetPoints(MakePath({{1, 1}, {2, 2}}).data(), 2);
    polygon.SetPathCount(3);
    ASSERT_EQ(polygon.GetPathCount(), 3u);
    EXPECT_EQ(polygon.GetPathCapacity(), 3u);
    EXPECT_EQ(polygon.GetPath(0).size(), 2u);
    EXPECT_EQ(polygon.GetPath(1).size(), 0u);
    EXPECT_EQ(polygon.GetPath(2).get_memory_label().identifier, kMemGeometry.identifier);

    // Shrinking to zero drops the paths but keeps the array's room for three, so growing again
    // needs no new path array.
    polygon.SetPathCount(0);
    EXPECT_EQ(polygon.GetPathCount(), 0u);
    EXPECT_EQ(polygon.GetPathCapacity(), 3u);

    Polygon2D empty;
    // Assigning a polygon without paths differs from SetPathCount(0): the capacity falls to 0 as
    // well.
    polygon = empty;
    EXPECT_EQ(polygon.GetPathCapacity(), 0u);
}

TEST_F(Polygon2DTest, SetPointsReplacesAllPathsWithOne)
{
    Polygon2D polygon;
    polygon.SetPathCount(4);
    polygon.SetPath(2, MakePath({{9, 9}}));
    const Vector2f points[] = {{1, 0}, {0, 1}, {-1, 0}};
    polygon.SetPoints(points, 3);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0).size(), 3u);
    EXPECT_EQ(polygon.GetPath(0).capacity(), 3u);
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(0, 1));
}

TEST_F(Polygon2DTest, SetPathAcceptsPointsFromTheSamePolygon)
{
    Polygon2D polygon;
    polygon.SetPathCount(2);
    polygon.SetPath(0, MakePath({{1, 2}, {3, 4}}));
    // The source lies in the polygon being edited, and in the next call source and destination are
    // the same path. Releasing the old buffer before copying would read freed memory.
    polygon.SetPath(1, polygon.GetPath(0));
    polygon.SetPath(0, polygon.GetPath(0));
    EXPECT_EQ(polygon.GetPath(1)[1], Vector2f(3, 4));
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(1, 2));
    // The points belong to path 1, which this call removes, so they have to be copied before the
    // path count drops to one.
    polygon.SetPoints(polygon.GetPath(1).data(), 2);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(3, 4));
}

TEST_F(Polygon2DTest, AssignmentCopiesPathsAndNeverShrinksCapacity)
{
    Polygon2D source;
    source.SetPathCount(2);
    source.SetPath(0, MakePath({{1, 1}, {2, 2}, {3, 3}}));
    source.SetPath(1, MakePath({{4, 4}}));
    Polygon2D target(kMemGeometry);
    // Gives path 0 room for five points. The three assigned points fit, so the capacity stays 5,
    // while path 1 is new to the target and gets exactly 1.
    target.SetPoints(MakePath({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}).data(), 5);
    target = source;
    ASSERT_EQ(target.GetPathCount(), 2u);
    EXPECT_EQ(target.GetPath(0).size(), 3u);
    EXPECT_EQ(target.GetPath(0).capacity(), 5u);
    EXPECT_EQ(target.GetPath(1).capacity(), 1u);
    EXPECT_EQ(target.GetPath(1)[0], Vector2f(4, 4));
    // Assignment copies points, not labels: the source was built with the default label, the
    // target keeps its own.
    EXPECT_EQ(target.GetPath(1).get_memory_label().identifier, kMemGeometry.identifier);
    target = target;
    EXPECT_EQ(target.GetPath(0)[2], Vector2f(3, 3));
}

TEST_F(Polygon2DTest, AssignmentNeverWritesIntoAForeignBuffer)
{
    Vector2f foreign[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    Polygon2D target;
    target.SetPathCount(1);
    // One point in use and room for four in a borrowed array. Two points would fit by capacity
    // alone, so the assignment must also look at ownership, or foreign[1] would be overwritten.
    target.GetPath(0).assign_external(foreign, 1, 4);
    Polygon2D source;
    source.SetPoints(MakePath({{1, 1}, {2, 2}}).data(), 2);
    target = source;
    EXPECT_TRUE(target.GetPath(0).owns_data());
    EXPECT_EQ(target.GetPath(0)[1], Vector2f(2, 2));
    EXPECT_EQ(foreign[1], Vector2f(7, 7));
}

TEST_F(Polygon2DTest, EllipseAccumulatesTheAngle)
{
    Polygon2D polygon;
    polygon.SetEllipse(4, Vector2f(1, 2), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPathCapacity(), 1u);
    const Polygon2D::Path& path = polygon.GetPath(0);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path.capacity(), 4u);
    // A quarter turn in radians. The loop adds it up in float as the expected angle, which allows
    // an exact comparison; the rounded corner values need a tolerance, since the cosine of a float
    // quarter turn is not exactly 0.
    const float step = 6.2831855f / 4.0f;
    float angle = 0.0f;
    const Vector2f approx[4] = {{0, 2}, {-1, 0}, {0, -2}, {1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(path[i], Vector2f(0.0f - std::sin(angle) * 1.0f, 0.0f + std::cos(angle) * 2.0f)) << i;
        EXPECT_NEAR(path[i].x, approx[i].x, 1e-6f);
        EXPECT_NEAR(path[i].y, approx[i].y, 1e-6f);
        angle += step;
    }

    // Zero points still leave one path, an empty one, rather than no path.
    polygon.SetEllipse(0, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0).size(), 0u);
}

TEST_F(Polygon2DTest, UnitSquareKeepsOnlyTheFirstPath)
{
    Polygon2D polygon;
    polygon.SetUnitSquare();
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    const Vector2f expected[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    ASSERT_EQ(polygon.GetPath(0).size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(polygon.GetPath(0)[i], expected[i]);
    polygon.SetPathCount(3);
    polygon.GetPath(0).clear();
    polygon.SetUnitSquare();
    EXPECT_EQ(polygon.GetPathCount(), 1u);
}

TEST_F(Polygon2DTest, ZeroNonFinitePointsReplacesOnlyNonFinite)
{
    Polygon2D polygon;
    // The first two points each have one bad component, and the whole point becomes zero,
    // including the finite 3 and 2. Negative zero is finite and must survive; signbit is needed
    // because -0 compares equal to 0.
    const Vector2f points[] = {{std::nanf(""), 3}, {2, __builtin_inff()}, {-0.0f, 5}, {1, 1}};
    polygon.SetPoints(points, 4);
    polygon.ZeroNonFinitePoints();
    const Polygon2D::Path& path = polygon.GetPath(0);
    EXPECT_EQ(path[0], Vector2f(0, 0));
    EXPECT_EQ(path[1], Vector2f(0, 0));
    EXPECT_TRUE(std::signbit(path[2].x));
    EXPECT_EQ(path[2].y, 5.0f);
    EXPECT_EQ(path[3], Vector2f(1, 1));
}

TEST_F(Polygon2DTest, FindNearestVertexPrefersTheFirstOfEquals)
{
    Polygon2D polygon;
    polygon.SetPathCount(2);
    // Distances from the origin are 5 and 5 here, then 5 and the square root of 2 in the second
    // path, so the last point wins.
    polygon.SetPath(0, MakePath({{5, 0}, {3, 4}}));
    polygon.SetPath(1, MakePath({{0, 5}, {1, 1}}));
    int path = -1, point = -1;
    float distance = -1;
    ASSERT_TRUE(polygon.FindNearestVertex(Vector2f(0, 0), &path, &point, &distance));
    EXPECT_EQ(path, 1);
    EXPECT_EQ(point, 1);
    EXPECT_EQ(distance, std::sqrt(2.0f));

    // Now all three points are 5 away; a later equal distance must not replace the first one
    // found.
    polygon.SetPath(1, MakePath({{0, 5}}));
    ASSERT_TRUE(polygon.FindNearestVertex(Vector2f(0, 0), &path, &point, &distance));
    EXPECT_EQ(path, 0);
    EXPECT_EQ(point, 0);
    EXPECT_EQ(distance, 5.0f);

    Polygon2D empties;
    empties.SetPathCount(2);
    // A marker value: when there is no point to find, the outputs stay as the caller left them.
    path = 42;
    EXPECT_FALSE(empties.FindNearestVertex(Vector2f(0, 0), &path, &point, &distance));
    EXPECT_EQ(path, 42);
}

TEST_F(Polygon2DTest, FindNearestEdgeClosedAndOpen)
{
    Polygon2D polygon;
    polygon.SetPoints(MakePath({{0, 0}, {4, 0}, {4, 4}, {0, 4}}).data(), 4);
    int path = -1, start = -1, end = -1;
    float distance = -1;
    // The point is 1 left of the edge from (0, 4) back to (0, 0), which exists only when the path
    // is treated as closed; hence start 3 and end 0.
    ASSERT_TRUE(polygon.FindNearestEdge(Vector2f(-1, 2), &path, &start, &end, &distance, true));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(distance, 1.0f);
    ASSERT_TRUE(polygon.FindNearestEdge(Vector2f(-1, 2), &path, &start, &end, &distance, false));
    EXPECT_EQ(start, 0); // the closing edge is skipped; edge 0 and 2 are equally near, the first wins
    EXPECT_EQ(end, 1);
    EXPECT_EQ(distance, std::sqrt(5.0f));
    // Beyond the end of the edge the end point is the closest point.
    ASSERT_TRUE(polygon.FindNearestEdge(Vector2f(7, -4), &path, &start, &end, &distance, true));
    // The nearest point is the corner (4, 0): offsets 3 and 4 give 5.
    EXPECT_EQ(distance, 5.0f);

    Polygon2D two;
    two.SetPoints(MakePath({{0, 0}, {2, 0}}).data(), 2);
    ASSERT_TRUE(two.FindNearestEdge(Vector2f(1, 1), &path, &start, &end, &distance, false));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(distance, 1.0f);

    Polygon2D one;
    // One point forms no edge in an open path, so the query fails and start keeps its marker.
    one.SetPoints(MakePath({{3, 3}}).data(), 1);
    start = 42;
    EXPECT_FALSE(one.FindNearestEdge(Vector2f(0, 0), &path, &start, &end, &distance, false));
    EXPECT_EQ(start, 42);
}
