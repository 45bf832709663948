// The segment and triangle routines as tables of cases.
#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"

#include <gtest/gtest.h>

// Checks the routines against tables of inputs with hand-worked results, one test for the
// distances, one for triangle heights and one for the segment clip. Each loop runs its table and
// streams the row's name into the checks. Outputs of the distance and height routines start from
// values that a correct call would overwrite or, for a rejected height, leave alone.
TEST(SegmentTriangleRoutines, PointToSegmentDistances)
{
    struct Case
    {
        const char* name;
        Vector3f point, a, b;
        // The first pair holds the squared distance and parameter in x and z, the second pair
        // those in three dimensions. They differ when height matters: 5 above the middle gives 0
        // against 25.
        float xz, tXZ, full, tFull;
    };
    const Case cases[] = {
        {"5 above the middle", Vector3f(1, 5, 0), Vector3f(0, 0, 0), Vector3f(2, 0, 0), 0.0f, 0.5f, 25.0f, 0.5f},
        {"beside the middle", Vector3f(1, 0, 3), Vector3f(0, 0, 0), Vector3f(2, 0, 0), 9.0f, 0.5f, 9.0f, 0.5f},
        {"before the start", Vector3f(-3, 0, 4), Vector3f(0, 0, 0), Vector3f(2, 0, 0), 25.0f, 0.0f, 25.0f, 0.0f},
        {"past the end", Vector3f(4, 0, 0), Vector3f(0, 0, 0), Vector3f(2, 0, 0), 4.0f, 1.0f, 4.0f, 1.0f},
        {"segment of no length", Vector3f(3, 1, 4), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 25.0f, 0.0f, 26.0f, 0.0f},
        {"vertical segment: no length in XZ", Vector3f(1, 1, 0), Vector3f(0, 0, 0), Vector3f(0, 2, 0), 1.0f, 0.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        float t = -1.0f;
        EXPECT_FLOAT_EQ(c.xz, SqrDistancePointSegmentXZ(t, c.point.GetPtr(), c.a, c.b)) << c.name;
        EXPECT_FLOAT_EQ(c.tXZ, t) << c.name;
        // Reset so that the value written by the first function cannot pass for a result of the
        // second.
        t = -1.0f;
        EXPECT_FLOAT_EQ(c.full, SqrDistancePointSegment(t, c.point, c.a, c.b)) << c.name;
        EXPECT_FLOAT_EQ(c.tFull, t) << c.name;
    }
}

TEST(SegmentTriangleRoutines, TriangleHeightsWithBarycentricSlack)
{
    // Heights 0 at a, 2 at b, 4 at c: a plane y = x + 2 z over the unit right triangle.
    const Vector3f a(0, 0, 0), b(2, 2, 0), c(0, 4, 2);
    struct Case
    {
        const char* name;
        Vector3f point;
        bool inside;
        float height;
    };
    const Case cases[] = {
        {"inside", Vector3f(0.5f, 9, 0.5f), true, 1.5f},
        {"on the long edge", Vector3f(1, 9, 1), true, 3.0f},
        {"a rounding step outside an edge", Vector3f(1, 9, -0.00005f), true, 0.9999f},
        {"0.001 outside", Vector3f(1, 9, -0.002f), false, 0.0f},
        {"past a corner", Vector3f(3, 9, 0), false, 0.0f},
    };
    for (const Case& k : cases)
    {
        float h = -7.0f;
        // The points sit at y = 9 to show that their own height is ignored. The legs are 2 long,
        // so z = -0.00005 is a weight of -0.000025, within the slack of 0.0001, while z = -0.002
        // is -0.001 and falls outside.
        EXPECT_EQ(k.inside, ClosestHeightPointTriangle(h, k.point, a, b, c)) << k.name;
        if (k.inside)
        {
            EXPECT_NEAR(k.height, h, 1e-4f) << k.name;
        }
        else
        {
            EXPECT_EQ(-7.0f, h) << k.name << ": the height is left alone";
        }
    }
}

TEST(SegmentTriangleRoutines, SegmentsClippedAgainstConvexPolygons)
{
    // The square of the tile winding: (0,0), (0,2), (2,2), (2,0); edge k starts at vertex k and
    // edge 2 is the +x side.
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 0, 2), Vector3f(2, 0, 0)};
    struct Case
    {
        const char* name;
        Vector3f p0, p1;
        bool hit;
        float tmin, tmax;
        // Edges named by their first vertex. Crossing from x = -1 to 3 covers 4 units, so entering
        // at x = 0 gives 0.25 on edge 0 and leaving at x = 2 gives 0.75 on edge 2.
        int segMin, segMax;
    };
    const Case cases[] = {
        {"leaves through +x", Vector3f(1, 0, 1), Vector3f(3, 0, 1), true, 0.0f, 0.5f, -1, 2},
        {"crosses from -x to +x", Vector3f(-1, 0, 1), Vector3f(3, 0, 1), true, 0.25f, 0.75f, 0, 2},
        {"ends inside", Vector3f(-2, 0, 1), Vector3f(1, 0, 1), true, 2.0f / 3.0f, 1.0f, 0, -1},
        {"wholly inside", Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.5f), true, 0.0f, 1.0f, -1, -1},
        {"parallel and outside", Vector3f(3, 0, 0), Vector3f(3, 0, 2), false, 0.0f, 1.0f, -1, -1},
        {"misses", Vector3f(3, 0, 3), Vector3f(4, 0, 1), false, 0.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        float tmin, tmax;
        int segMin, segMax;
        const bool hit = IntersectSegmentPoly2D(tmin, tmax, segMin, segMax, c.p0, c.p1, square, 4);
        EXPECT_EQ(c.hit, hit) << c.name;
        // An expected tmax of 0 marks a miss whose outputs are not compared. The parallel miss is
        // compared, since no edge has narrowed the range before it is rejected.
        if (!c.hit && c.tmax == 0.0f)
            continue;
        EXPECT_NEAR(c.tmin, tmin, 1e-6f) << c.name;
        EXPECT_NEAR(c.tmax, tmax, 1e-6f) << c.name;
        EXPECT_EQ(c.segMin, segMin) << c.name;
        EXPECT_EQ(c.segMax, segMax) << c.name;
    }
    // Starts at 5 to prove that the outputs are set even when there is no edge to loop over.
    float tmin = 5, tmax = 5;
    int segMin = 5, segMax = 5;
    EXPECT_TRUE(IntersectSegmentPoly2D(tmin, tmax, segMin, segMax, square[0], square[2], square, 0)) << "no vertices";
    EXPECT_EQ(0.0f, tmin);
    EXPECT_EQ(1.0f, tmax);
    EXPECT_EQ(-1, segMin + segMax + 1);
}
