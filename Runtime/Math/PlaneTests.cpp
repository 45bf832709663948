// Tests of the plane tests against boxes, spheres, rays, segments and polygons.
#include "Runtime/Math/Plane.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
    // A point's distance to this plane is simply its y, so expected results can be read straight
    // from the coordinates.
    const Plane kUpPlane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
}

TEST(PlaneBoxTests, BoxAgainstOnePlaneFollowsProjectedExtent)
{
    struct Case { AABB box; Plane plane; bool expected; } cases[] = {
        // Signed distance plus projected extent exactly 0: touching from behind is kept.
        {AABB(Vector3f(0, -1, 0), Vector3f(1, 1, 1)), kUpPlane, true},
        {AABB(Vector3f(0, -1.5f, 0), Vector3f(1, 1, 1)), kUpPlane, false},
        {AABB(Vector3f(0, 3, 0), Vector3f(1, 1, 1)), kUpPlane, true},
        // Diagonal normal: |n.x| e.x + |n.y| e.y = 2 against a centre 2 behind.
        {AABB(Vector3f(-1, -1, 0), Vector3f(1, 1, 5)), Plane(Vector3f(1, 1, 0), 0.0f), true},
        {AABB(Vector3f(-1.5f, -1, 0), Vector3f(1, 1, 5)), Plane(Vector3f(1, 1, 0), 0.0f), false},
    };
    // Each plane is passed as a list of one. The centre is streamed out to tell which case failed,
    // as the cases have no names.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, IntersectsPlaneList(c.box, &c.plane, 1)) << c.box.m_Center.x << " " << c.box.m_Center.y;
}

TEST(PlaneBoxTests, EmptyPlaneListsAcceptEveryBox)
{
    // This box lies far behind kUpPlane, so only an empty list can accept it. The last check, with
    // a count of 1, shows that the plane would otherwise reject it.
    AABB box(Vector3f(0, -100, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectsPlaneList(box, &kUpPlane, 0));
    EXPECT_TRUE(IntersectsPlaneList(box, &kUpPlane, -3));
    EXPECT_TRUE(IntersectsFirstPlanes(&kUpPlane, 0, box));
    EXPECT_FALSE(IntersectsFirstPlanes(&kUpPlane, 1, box));
}

TEST(PlaneBoxTests, SixPlanesRejectOnAnyOne)
{
    // With distance 10 the box gives -5 + 10 + 1 = 6 and passes every plane.
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(0, 1, 0), 10.0f);
    AABB box(Vector3f(0, -5, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectsPlanes(box, planes));
    // Now the last plane gives -5 + 0 + 1 = -4. Changing index 5 shows that the test reads right
    // to the end of the six.
    planes[5] = kUpPlane;
    EXPECT_FALSE(IntersectsPlanes(box, planes));
}

// The run form, eight (where the processor has AVX) or four at a time, gives IntersectsPlanes'
// answer for every box: random boxes, boxes whose nearest corner lies on a plane (where the sum's
// rounding decides), flat boxes, and extreme but NaN-free sizes and places.
TEST(PlaneBoxTests, BoxRunsMatchOneByOne)
{
    // A fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float kExtremes[] = {0.0f, 1e-30f, 1e-7f, 1e6f, 1e18f, 1e30f, std::numeric_limits<float>::max()};
    for (int round = 0; round < 200; ++round)
    {
        Plane planes[6];
        for (Plane& plane : planes)
        {
            Vector3f n(unit(random), unit(random), round % 5 == 0 ? 0.0f : unit(random));
            // Unit length matters for the boxes placed on a plane below, where a distance is used
            // as a step along the normal.
            n = n / Magnitude(n);
            plane.m_Normal = n;
            plane.m_Distance = 20.0f * unit(random);
        }
        // Runs of every length up to 64 and one past it, which only its first 64 boxes answer.
        const int count = round % 66;
        // round % 66 is at most 65, so this holds the longest run.
        AABB boxes[65];
        for (int k = 0; k < count; ++k)
        {
            Vector3f centre(30.0f * unit(random), 30.0f * unit(random), 30.0f * unit(random));
            Vector3f size(3.0f * std::fabs(unit(random)), 3.0f * std::fabs(unit(random)), (round + k) % 7 == 0 ? 0.0f : 3.0f * std::fabs(unit(random)));
            // Kinds 0 and 3 leave the box as drawn; 1 and 2 adjust it.
            const int kind = int(random() % 4);
            if (kind == 1)
            {
                const Plane& plane = planes[random() % 6];
                const Vector3f& n = plane.m_Normal;
                const float reach = std::fabs(n.x) * size.x + std::fabs(n.y) * size.y + std::fabs(n.z) * size.z;
                // The first step puts the centre on the plane, the second moves it back by the
                // projected extent. The front corner's sum is then zero apart from rounding, so a
                // different order of additions could flip the answer.
                centre = centre - n * plane.GetDistanceToPoint(centre) - n * reach;
            }
            else if (kind == 2)
            {
                // Only x and z of the size become extreme; y keeps its ordinary value, so large
                // and small terms meet in one sum.
                const float big = kExtremes[random() % 7];
                centre = centre * kExtremes[random() % 7];
                size = Vector3f(big, size.y, big);
            }
            boxes[k] = AABB(centre, size);
        }
        uint64_t expected = 0;
        // The bound of 64 also keeps the shift valid, as shifting a 64-bit value by 64 is
        // undefined.
        for (int k = 0; k < count && k < 64; ++k)
            expected |= IntersectsPlanes(boxes[k], planes) ? uint64_t(1) << k : 0u;
        // Whole words are compared, so a stray bit at or above count fails as well as a wrong
        // answer.
        ASSERT_EQ(expected, IntersectsPlanesOfBoxes(boxes, count, planes)) << "round " << round;
        // Without AVX both calls take the four-wide path; with it, this one checks the narrower
        // path separately.
        ASSERT_EQ(expected, IntersectsPlanesOfBoxesFourAtATime(boxes, count, planes)) << "four at a time, round " << round;
    }
}

TEST(PlaneBoxTests, MaskTestsOnlyPlanesWhoseBitIsSet)
{
    Plane planes[32];
    for (int i = 0; i < 32; ++i)
        planes[i] = Plane(Vector3f(0, 1, 0), 10.0f);
    // Only plane 3 rejects the box (-5 + 0 + 1 = -4); the others give 6. Each result below
    // therefore tells whether bit 3 was honoured.
    planes[3] = kUpPlane;
    AABB box(Vector3f(0, -5, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectsPlaneMask(box, planes, 0u));
    EXPECT_TRUE(IntersectsPlaneMask(box, planes, 0x7u));
    // 0x17 has bit 4 set but not bit 3, so the loop must step over plane 3 and carry on.
    EXPECT_TRUE(IntersectsPlaneMask(box, planes, 0x17u));
    EXPECT_FALSE(IntersectsPlaneMask(box, planes, 0x8u));
    // Bit 30 is set as well, so a high bit must not hide the rejection by plane 3.
    EXPECT_FALSE(IntersectsPlaneMask(box, planes, 0x40000008u));
}

TEST(PlaneBoxTests, MaskWithTopBitStopsAtPlaneThirtyOne)
{
    Plane planes[32];
    for (int i = 0; i < 32; ++i)
        planes[i] = Plane(Vector3f(0, 1, 0), 10.0f);
    AABB box(Vector3f(0, -5, 0), Vector3f(1, 1, 1));
    // Every plane accepts, so the loop cannot leave early and has to stop by its own bound at the
    // end of the 32-entry array.
    EXPECT_TRUE(IntersectsPlaneMask(box, planes, 0xFFFFFFFFu));
    planes[31] = kUpPlane;
    // Only plane 31 is selected, so the rejection proves that the top bit is reached.
    EXPECT_FALSE(IntersectsPlaneMask(box, planes, 0x80000000u));
}

TEST(PlaneSoATests, PrepareGroupsPadsWithTheLastPlane)
{
    Plane planes[6];
    // The components of plane i are i, i + 10, i + 20 and i + 30, so within a plane each value
    // names its component and a swap would show.
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(float(i), float(i) + 10, float(i) + 20), float(i) + 30);
    PlaneGroupSoA groups[2];
    EXPECT_EQ(8, PreparePlanesSoA(planes, 6, groups));
    for (int lane = 0; lane < 8; ++lane)
    {
        const PlaneGroupSoA& g = groups[lane / 4];
        // Lanes 6 and 7 are padding and must repeat plane 5.
        int expected = lane < 6 ? lane : 5;
        EXPECT_EQ(float(expected), g.normalX[lane % 4]);
        EXPECT_EQ(float(expected) + 10, g.normalY[lane % 4]);
        EXPECT_EQ(float(expected) + 20, g.normalZ[lane % 4]);
        EXPECT_EQ(float(expected) + 30, g.distance[lane % 4]);
    }
    // A full group needs no padding, so the lane count equals the plane count.
    EXPECT_EQ(4, PreparePlanesSoA(planes, 4, groups));
    EXPECT_EQ(0, PreparePlanesSoA(planes, 0, groups));
    EXPECT_EQ(0, PreparePlanesSoA(planes, -1, groups));
}

TEST(PlaneSoATests, BoxTestAgreesWithScalarForm)
{
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition, so the sequence is well defined. The remainder 0 to
    // 2000 becomes -1000 to 1000, then -10 to 10 in steps of 0.01.
    auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return float(int32_t(seed >> 8) % 2001 - 1000) / 100.0f; };
    for (int round = 0; round < 400; ++round)
    {
        Plane planes[7];
        // Counts run from 1 to 7, which covers a partly filled group, an exact four and a second
        // group with padding.
        int count = 1 + round % 7;
        for (int i = 0; i < count; ++i)
            planes[i] = Plane(Vector3f(next(), next(), next()), next());
        PlaneGroupSoA groups[2];
        PreparePlanesSoA(planes, count, groups);
        // Abs keeps the extents from being negative, and the factor limits them to about 3.
        AABB box(Vector3f(next(), next(), next()), Abs(Vector3f(next(), next(), next())) * 0.3f);
        // The real count is passed here, not the padded one that PreparePlanesSoA returns.
        ASSERT_EQ(IntersectsPlaneList(box, planes, count), IntersectsPlanesSoA(box, groups, count)) << round;
    }
}

TEST(PlaneSoATests, SphereRejectedOnlyWhenEntirelyBehind)
{
    Plane planes[1] = {kUpPlane};
    PlaneGroupSoA groups[1];
    PreparePlanesSoA(planes, 1, groups);
    // The radius is 1, so the centre may lie up to 1 behind the plane: -0.5 passes, -1.5 fails and
    // the touching case of -1 passes.
    EXPECT_TRUE(PointInsidePlanesSoA(Vector4f(0, -0.5f, 0, 1), groups, 1));
    EXPECT_FALSE(PointInsidePlanesSoA(Vector4f(0, -1.5f, 0, 1), groups, 1));
    EXPECT_TRUE(PointInsidePlanesSoA(Vector4f(0, -1.0f, 0, 1), groups, 1));
    // With no radius, even a tiny distance behind rejects. The next check passes no planes, which
    // accepts any position.
    EXPECT_FALSE(PointInsidePlanesSoA(Vector4f(0, -0.001f, 0, 0), groups, 1));
    EXPECT_TRUE(PointInsidePlanesSoA(Vector4f(0, -100, 0, 0), groups, 0));
}

TEST(PlaneDistanceTests, DistanceBehindNearestPlaneTakesTheClosestBehind)
{
    Plane planes[3] = {Plane(Vector3f(1, 0, 0), -2.0f), Plane(Vector3f(0, 1, 0), -5.0f), Plane(Vector3f(0, 0, 1), 7.0f)};
    // The origin is at -2, -5 and 7 from the planes, so the nearest one it is behind is 2 away. At
    // (10,10,10) the distances are 8, 5 and 17, all in front, which gives 0.
    EXPECT_EQ(2.0f, DistanceBehindNearestPlane(Vector3f::zero, planes, 3));
    EXPECT_EQ(0.0f, DistanceBehindNearestPlane(Vector3f(10, 10, 10), planes, 3));
    EXPECT_EQ(0.0f, DistanceBehindNearestPlane(Vector3f::zero, planes, 0));
}

TEST(PlaneRayTests, RayPlaneWritesDistanceAndNeedsPositiveT)
{
    // The plane is y = 2.
    const Plane plane(Vector3f(0, 1, 0), -2.0f);
    float t = 99.0f;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f::zero, Vector3f(0, 1, 0)), plane, &t));
    EXPECT_EQ(2.0f, t);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f::zero, Vector3f(0, -1, 0)), plane, &t));
    // The plane lies behind this ray, yet t is still written: a false result does not mean that t
    // is unchanged.
    EXPECT_EQ(-2.0f, t);
    // Reset so that the final check can show that parallel rays leave t alone.
    t = 99.0f;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f::zero, Vector3f(1, 0, 0)), plane, &t));
    // The product with the normal sits at the 1e-6 limit, which counts as parallel.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f::zero, Vector3f(1, 1e-6f, 0)), plane, &t));
    EXPECT_EQ(99.0f, t);
}

TEST(PlaneRayTests, FacingFormRefusesRaysFromBehind)
{
    const Plane plane(Vector3f(0, 1, 0), -2.0f);
    float t = 99.0f;
    // The plain form accepts this ray, but it meets y = 2 from behind and is refused before t is
    // written.
    EXPECT_FALSE(IntersectRayPlaneFacing(Ray(Vector3f::zero, Vector3f(0, 1, 0)), plane, &t));
    EXPECT_EQ(99.0f, t);
    EXPECT_TRUE(IntersectRayPlaneFacing(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), plane, &t));
    // From y = 5 down to y = 2 is (-5 + 2) / -1 = 3.
    EXPECT_EQ(3.0f, t);
}

TEST(PlaneRayTests, NearestPlaneCountsOnlyFrontHits)
{
    Plane planes[4] = {
        Plane(Vector3f(0, 0, 1), -3.0f),  // met from behind: ignored
        Plane(Vector3f(0, 0, -1), 8.0f),  // front hit at 8
        Plane(Vector3f(0, 0, -1), 5.0f),  // front hit at 5
        Plane(Vector3f(0, 0, -1), 5.0f),  // equally near: the first wins
    };
    // A start value other than -1 shows that the function itself resets the index.
    int index = 7;
    EXPECT_EQ(5.0f, IntersectRayPlanesNearest(Ray(Vector3f::zero, Vector3f(0, 0, 1)), planes, 4, &index));
    EXPECT_EQ(2, index);
    // With a count of 1 only the plane met from behind is looked at.
    EXPECT_EQ(-1.0f, IntersectRayPlanesNearest(Ray(Vector3f::zero, Vector3f(0, 0, 1)), planes, 1, &index));
    EXPECT_EQ(-1, index);
    // Starting at z = 10, the three facing planes give t = -2, -5 and -5, so none lies ahead.
    EXPECT_EQ(-1.0f, IntersectRayPlanesNearest(Ray(Vector3f(0, 0, 10), Vector3f(0, 0, 1)), planes, 4, &index));
    EXPECT_EQ(-1, index);
}

TEST(PlaneSegmentTests, SegmentPlaneCrossing)
{
    // The plane is y = 1. The cases are a crossing each way, a start on the plane (t = 0, a hit),
    // a segment wholly in front (t = -1) and a parallel one.
    const Plane plane(Vector3f(0, 1, 0), -1.0f);
    struct Case { Vector3f p0, p1; bool hit; Vector3f point; } cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 4, 0), true, Vector3f(0, 1, 0)},
        {Vector3f(2, 3, 0), Vector3f(2, -1, 0), true, Vector3f(2, 1, 0)},
        {Vector3f(0, 1, 0), Vector3f(0, 3, 0), true, Vector3f(0, 1, 0)},
        {Vector3f(0, 2, 0), Vector3f(0, 3, 0), false, Vector3f::zero},
        {Vector3f(0, 0, 0), Vector3f(5, 0, 0), false, Vector3f::zero},
    };
    for (const Case& c : cases)
    {
        // The marker value shows that a miss leaves the output point untouched.
        Vector3f point(-7, -7, -7);
        EXPECT_EQ(c.hit, IntersectSegmentPlane(c.p0, c.p1, plane, &point));
        EXPECT_EQ(c.hit ? c.point : Vector3f(-7, -7, -7), point);
    }
}

TEST(PlaneClipTests, VertexWithinToleranceCountsAsOnThePlane)
{
    // The first vertex is 0.0005 behind, inside the 0.001 tolerance, so nothing is cut and the
    // vertex is returned as given, not moved onto the plane.
    const Vector3f triangle[3] = {Vector3f(0, -0.0005f, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    int8_t classes[3];
    Vector3f out[6];
    ASSERT_EQ(3, ClipPolygonByPlaneWithTolerance(3, triangle, kUpPlane, classes, out));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(triangle[i], out[i]);
}

TEST(PlaneClipTests, ClippingKeepsTheFrontPart)
{
    const Vector3f triangle[3] = {Vector3f(0, 1, 0), Vector3f(1, -1, 0), Vector3f(-1, -1, 0)};
    int8_t classes[3];
    Vector3f out[6];
    ASSERT_EQ(3, ClipPolygonByPlaneWithTolerance(3, triangle, kUpPlane, classes, out));
    // The output begins on the closing edge, from (-1,-1) to (0,1), whose midpoint lies on the
    // plane.
    EXPECT_EQ(Vector3f(-0.5f, 0, 0), out[0]);
    EXPECT_EQ(Vector3f(0, 1, 0), out[1]);
    EXPECT_EQ(Vector3f(0.5f, 0, 0), out[2]);

    // The flipped plane keeps the lower part: the apex is replaced by two crossings, turning three
    // vertices into four.
    const Plane down(Vector3f(0, -1, 0), 0.0f);
    ASSERT_EQ(4, ClipPolygonByPlaneWithTolerance(3, triangle, down, classes, out));
    EXPECT_EQ(Vector3f(-0.5f, 0, 0), out[0]);
    EXPECT_EQ(Vector3f(0.5f, 0, 0), out[1]);
    EXPECT_EQ(Vector3f(1, -1, 0), out[2]);
    EXPECT_EQ(Vector3f(-1, -1, 0), out[3]);

    const Vector3f behind[3] = {Vector3f(0, -1, 0), Vector3f(1, -2, 0), Vector3f(-1, -2, 0)};
    EXPECT_EQ(0, ClipPolygonByPlaneWithTolerance(3, behind, kUpPlane, classes, out));
}

TEST(PlaneSegmentTests, SegmentAgainstInfiniteLine2D)
{
    // In turn: a hit at t = 0.5, parallel lines, a crossing at t = 2 beyond the first segment, one
    // exactly at its end (t = 1), and two diagonals meeting halfway.
    struct Case { Vector2f a0, a1, b0, b1; bool hit; Vector2f point; } cases[] = {
        // The second segment does not reach the first: only its line counts.
        {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 5), Vector2f(0.5f, 6), true, Vector2f(0.5f, 0)},
        {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1), false, Vector2f(0, 0)},
        {Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, -1), Vector2f(2, 1), false, Vector2f(0, 0)},
        {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, -1), Vector2f(1, 1), true, Vector2f(1, 0)},
        {Vector2f(0, 0), Vector2f(2, 2), Vector2f(0, 2), Vector2f(2, 0), true, Vector2f(1, 1)},
    };
    for (const Case& c : cases)
    {
        Vector2f point(-9, -9);
        EXPECT_EQ(c.hit, IntersectLineSegments2D(c.a0, c.a1, c.b0, c.b1, &point));
        EXPECT_EQ(c.hit ? c.point : Vector2f(-9, -9), point);
    }
}
