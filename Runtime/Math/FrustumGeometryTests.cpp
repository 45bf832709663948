// Tests of frustum corners, slices, slice spheres, clip-space bounds, slice clipping and spot-light volumes.
#include "Runtime/Math/FrustumGeometry.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // A 90-degree square frustum looking down -z, near 1 and far 10.
    void StandardCorners(Vector3f corners[8])
    {
        Matrix4x4f projection, clipToWorld;
        // At 90 degrees and aspect 1 the half size of the view equals the depth, which makes the
        // expected values in these tests easy to work out.
        projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
        // Only the projection is inverted, so the corners come out in camera space.
        Matrix4x4f::Invert(projection, clipToWorld);
        ComputeFrustumCorners(clipToWorld, corners);
    }

    // A unit cube in slice layout: the near quad at z = 0, the far quad at z = 1.
    void CubeSlice(Vector3f slice[8])
    {
        // Goes around the square in the same order as frustum corners, as the face table of
        // ClipFrustumSliceToBounds expects.
        const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i)
        {
            slice[i] = Vector3f(xy[i][0], xy[i][1], 0);
            slice[i + 4] = Vector3f(xy[i][0], xy[i][1], 1);
        }
    }

    // Seeds bounds as empty: any vertex is below +infinity and above -infinity.
    const float kInf = std::numeric_limits<float>::infinity();
}

TEST(FrustumCornerTests, PerspectiveCornersInClipOrder)
{
    Vector3f corners[8];
    StandardCorners(corners);
    const Vector3f expected[8] = {
        Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
        Vector3f(-10, -10, -10), Vector3f(10, -10, -10), Vector3f(10, 10, -10), Vector3f(-10, 10, -10)};
    // The far corners are ten times larger, and so is their allowed rounding error.
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(VectorsNear(expected[k], corners[k], k < 4 ? 1e-5f : 1e-4f)) << k;
}

TEST(FrustumCornerTests, CornerAtInfinityBecomesZero)
{
    // w = z + 1: zero for the near quad, 2 for the far one.
    Matrix4x4f m = Matrix4x4f::identity;
    // Only the bottom row changes, so x, y and z pass through and just the divisor varies with
    // depth.
    m.Get(3, 2) = 1.0f;
    m.Get(3, 3) = 1.0f;
    Vector3f corners[8];
    ComputeFrustumCorners(m, corners);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Vector3f::zero, corners[k]) << k;
    // Corner 6 is (1, 1, 1) in clip space and is divided by w = 2.
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), corners[6]);
}

TEST(FrustumSliceTests, FractionsInterpolateBetweenNearAndFar)
{
    Vector3f corners[8], slice[8];
    StandardCorners(corners);
    GetFrustumSliceCorners(corners, 0.0f, 1.0f, slice);
    // Exact equality is intended: at fractions 0 and 1 one weight is 1 and the other 0.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(corners[k], slice[k]) << k;

    const Vector3f box[8] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0),
        Vector3f(0, 0, 8), Vector3f(1, 0, 8), Vector3f(1, 1, 8), Vector3f(0, 1, 8)};
    // The box is 8 deep, so the fractions 0.25 and 0.5 fall at z = 2 and z = 4, without rounding,
    // while x and y stay put.
    GetFrustumSliceCorners(box, 0.25f, 0.5f, slice);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(2.0f, slice[i].z);
        EXPECT_EQ(4.0f, slice[i + 4].z);
        EXPECT_EQ(box[i].x, slice[i].x);
        EXPECT_EQ(box[i].y, slice[i + 4].y);
    }
}

// The far diagonal runs from (10, -10, -10) to (-10, 10, -10), giving centre (0, 0, -10) and
// squared radius 200. The near corners are at a squared distance of only 83, so the first
// candidate is accepted.
TEST(FrustumSliceTests, WideFarQuadUsesTheFarDiagonalSphere)
{
    Vector3f corners[8];
    StandardCorners(corners);
    Vector3f center;
    float radius;
    ComputeFrustumSliceBoundingSphere(corners, &center, &radius);
    EXPECT_TRUE(VectorsNear(Vector3f(0, 0, -10), center, 1e-4f));
    EXPECT_NEAR(std::sqrt(200.0f), radius, 1e-4f);
}

// The far diagonal sphere has squared radius 2, but the near corners are at 102; the near edge
// sphere misses the far points too. What remains is the sphere about (0, 0, -5) with squared
// radius 27.
TEST(FrustumSliceTests, DeepNarrowSliceUsesTheCircumscribedSphere)
{
    const Vector3f slice[8] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0),
        Vector3f(-1, -1, -10), Vector3f(1, -1, -10), Vector3f(1, 1, -10), Vector3f(-1, 1, -10)};
    Vector3f center;
    float radius;
    ComputeFrustumSliceBoundingSphere(slice, &center, &radius);
    const Vector3f used[4] = {slice[0], slice[3], slice[5], slice[7]};
    for (const Vector3f& p : used)
        EXPECT_NEAR(radius, Magnitude(p - center), 1e-4f);
    // Larger than the far diagonal's half length, which shows that the two-point sphere was not
    // used.
    EXPECT_GT(radius, std::sqrt(2.0f));
}

// Builds four points from a known centre and radius and expects both back. The points are not
// coplanar, as the determinants require.
TEST(FrustumSliceTests, SphereFromFourPointsIsCircumscribed)
{
    // The last case lies far from the origin: its squared radius of 100 is the difference of 12500
    // and 12400, so rounding weighs more there.
    struct Case { Vector3f center; float radius; } cases[] = {{Vector3f(0, 0, 0), 1.0f}, {Vector3f(2, -3, 4), 2.5f}, {Vector3f(100, 0, -50), 10.0f}};
    for (const Case& c : cases)
    {
        const Vector3f points[4] = {c.center + Vector3f(c.radius, 0, 0), c.center + Vector3f(-c.radius, 0, 0),
            c.center + Vector3f(0, c.radius, 0), c.center + Vector3f(0, 0, c.radius)};
        Vector3f center;
        float radius;
        SphereFrom4Points(points, &center, &radius);
        // The tolerance grows with the radius, so the check is a relative one.
        EXPECT_TRUE(VectorsNear(c.center, center, 1e-3f * c.radius));
        EXPECT_NEAR(c.radius, radius, 1e-3f * c.radius);
    }
}

TEST(SpotLightVolumeTests, PyramidAndSphere)
{
    Matrix4x4f light;
    light.SetTranslate(Vector3f(1, 2, 3));
    Vector3f pyramid[5];
    // The half width is 10 / 2 = 5 and the light sits at (1, 2, 3), so the first far corner is (1
    // - 5, 2 - 5, 3 + 10).
    GetSpotLightPyramid(10.0f, 2.0f, light, pyramid);
    EXPECT_EQ(Vector3f(1, 2, 3), pyramid[0]);
    EXPECT_EQ(Vector3f(-4, -3, 13), pyramid[1]);
    EXPECT_EQ(Vector3f(6, -3, 13), pyramid[2]);
    EXPECT_EQ(Vector3f(6, 7, 13), pyramid[3]);
    EXPECT_EQ(Vector3f(-4, 7, 13), pyramid[4]);

    Vector4f sphere;
    // With cotangent 1 the rim radius equals the range: d = 200 / 20 = 10, so the centre lies in
    // the far disc itself.
    GetSpotLightBoundingSphere(10.0f, 1.0f, Matrix4x4f::identity, &sphere);
    EXPECT_EQ(Vector4f(0, 0, 10, 10), sphere);
    // Narrow cone: rim radius 5, d = (100 + 25) / 20.
    GetSpotLightBoundingSphere(10.0f, 2.0f, light, &sphere);
    EXPECT_EQ(Vector4f(1, 2, 3 + 6.25f, 6.25f), sphere);
}

// At depth 5 w is 5, so x and y of 1 become 0.2 after the divide.
TEST(ClipSpaceBoundsTests, VisibleQuadGrowsBounds)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    const Vector3f quad[4] = {Vector3f(-1, -1, -5), Vector3f(1, -1, -5), Vector3f(1, 1, -5), Vector3f(-1, 1, -5)};
    const uint8_t sizes[1] = {4};
    BoundsMinMax bounds(Vector3f(kInf, kInf, kInf), Vector3f(-kInf, -kInf, -kInf));
    ComputeClipSpaceBounds(quad, sizes, 1, projection, &bounds);
    EXPECT_NEAR(-0.2f, bounds.m_Min.x, 1e-6f);
    EXPECT_NEAR(0.2f, bounds.m_Max.x, 1e-6f);
    EXPECT_NEAR(-0.2f, bounds.m_Min.y, 1e-6f);
    EXPECT_NEAR(0.2f, bounds.m_Max.y, 1e-6f);
    // All four corners share one depth, so the z range is a single value, and exact equality holds
    // whatever that value is.
    EXPECT_EQ(bounds.m_Min.z, bounds.m_Max.z);
}

// Here w is -5 at each corner and the first clipping stage removes the whole quad. The bounds
// change only by the final clamp, which cuts x from 3 to 1 and leaves y and z alone.
TEST(ClipSpaceBoundsTests, PolygonBehindTheCameraOnlyClamps)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    const Vector3f quad[4] = {Vector3f(-1, -1, 5), Vector3f(1, -1, 5), Vector3f(1, 1, 5), Vector3f(-1, 1, 5)};
    const uint8_t sizes[1] = {4};
    BoundsMinMax bounds(Vector3f(-3, 0.1f, 0.1f), Vector3f(3, 0.2f, 0.2f));
    ComputeClipSpaceBounds(quad, sizes, 1, projection, &bounds);
    EXPECT_EQ(BoundsMinMax(Vector3f(-1, 0.1f, 0.1f), Vector3f(1, 0.2f, 0.2f)), bounds);
}

TEST(ClipSpaceBoundsTests, PolygonCrossingTheCameraPlaneIsClipped)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    // A floor strip from behind the camera to z = -5: the visible part reaches the near plane.
    const Vector3f quad[4] = {Vector3f(-1, -1, 5), Vector3f(1, -1, 5), Vector3f(1, -1, -5), Vector3f(-1, -1, -5)};
    const uint8_t sizes[1] = {4};
    BoundsMinMax bounds(Vector3f(kInf, kInf, kInf), Vector3f(-kInf, -kInf, -kInf));
    ComputeClipSpaceBounds(quad, sizes, 1, projection, &bounds);
    // The strip is cut at the near plane, depth 1, where x = 1 and y = -1 stay as they are after
    // the divide. At its far end, depth 5, y is -0.2, which gives the maximum.
    EXPECT_NEAR(-1.0f, bounds.m_Min.x, 1e-5f);
    EXPECT_NEAR(1.0f, bounds.m_Max.x, 1e-5f);
    EXPECT_NEAR(-1.0f, bounds.m_Min.y, 1e-5f);
    EXPECT_NEAR(-0.2f, bounds.m_Max.y, 1e-6f);
    EXPECT_NEAR(-1.0f, bounds.m_Min.z, 1e-5f);
}

// Twelve separate triangles show that the point pointer moves on by each polygon's size and that
// the bounds gather over all of them.
TEST(ClipSpaceBoundsTests, ManyPolygonsAreAllCounted)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    const int kPolygons = 12;
    Vector3f points[kPolygons * 3];
    uint8_t sizes[kPolygons];
    for (int p = 0; p < kPolygons; ++p)
    {
        float x = -0.5f + float(p) * 0.1f;
        points[p * 3 + 0] = Vector3f(x, 0, -5);
        points[p * 3 + 1] = Vector3f(x + 0.05f, 0, -5);
        points[p * 3 + 2] = Vector3f(x, 0.05f, -5);
        sizes[p] = 3;
    }
    BoundsMinMax bounds(Vector3f(kInf, kInf, kInf), Vector3f(-kInf, -kInf, -kInf));
    ComputeClipSpaceBounds(points, sizes, kPolygons, projection, &bounds);
    // The first triangle starts at x = -0.5, which is -0.1 after the divide by 5.
    EXPECT_NEAR(-0.1f, bounds.m_Min.x, 1e-6f);
    // The last polygon (index 11) reaches x = 0.65, ndc 0.13.
    EXPECT_NEAR(0.13f, bounds.m_Max.x, 1e-6f);
}

// A size of 100 is over the limit of 64 and is refused before any point is transformed. The real
// extent would be about 0.02, so the full box can only come from the overflow path.
TEST(ClipSpaceBoundsTests, PolygonTooLargeForTheBuffersGivesTheWholeClipBox)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    Vector3f points[100];
    for (int i = 0; i < 100; ++i)
    {
        float angle = float(i) * 6.2831853f / 100.0f;
        points[i] = Vector3f(0.1f * std::cos(angle), 0.1f * std::sin(angle), -5);
    }
    const uint8_t sizes[1] = {100};
    BoundsMinMax bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ComputeClipSpaceBounds(points, sizes, 1, projection, &bounds);
    EXPECT_EQ(BoundsMinMax(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)), bounds);
}

TEST(ClipSpaceBoundsTests, ClippingThatWouldOverflowGivesTheWholeClipBox)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    // A zigzag across the camera plane: every visible point brings two crossings, 96 in all.
    Vector3f points[64];
    // Exactly 64 points pass the size check, so the overflow has to be found inside the clipping
    // stage. Even points have w = 5 and odd ones w = -5, so each edge crosses.
    for (int i = 0; i < 64; ++i)
        points[i] = Vector3f(float(i) * 0.01f, 0, (i & 1) != 0 ? 5.0f : -5.0f);
    const uint8_t sizes[1] = {64};
    BoundsMinMax bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ComputeClipSpaceBounds(points, sizes, 1, projection, &bounds);
    EXPECT_EQ(BoundsMinMax(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)), bounds);

    // The same count on a convex polygon fits.
    for (int i = 0; i < 64; ++i)
    {
        float angle = float(i) * 6.2831853f / 64.0f;
        points[i] = Vector3f(0.1f * std::cos(angle), 0.1f * std::sin(angle), -5);
    }
    bounds = BoundsMinMax(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ComputeClipSpaceBounds(points, sizes, 1, projection, &bounds);
    // All points are in front of the near plane, so both stages keep 64 vertices. The circle's
    // radius of 0.1 at depth 5 gives 0.02.
    EXPECT_NEAR(0.02f, bounds.m_Max.x, 1e-6f);
}

TEST(ClipPolygonTests, TriangleHalvedByPlane)
{
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    struct Case { Plane plane; uint8_t count; } cases[] = {
        {Plane(Vector3f(1, 0, 0), -1.0f), 3},  // keeps the corner at x = 2
        {Plane(Vector3f(-1, 0, 0), 1.0f), 4},  // keeps two corners
    };
    for (const Case& c : cases)
    {
        dynamic_array<Vector3f> cuts;
        // Two output points per input point, the room that ClipPolygonByPlane asks for.
        Vector3f out[6];
        uint8_t outCount = 0;
        EXPECT_TRUE(ClipPolygonByPlane(3, triangle, c.plane, &outCount, out, cuts));
        // Keeping x >= 1 gives both crossings and the corner (2, 0, 0). Keeping x <= 1 gives both
        // crossings and the two corners on x = 0.
        ASSERT_EQ(c.count, outCount);
        ASSERT_EQ(2u, cuts.size());
        // The walk starts with the edge from (0, 0, 0) to (2, 0, 0), so the crossings come in this
        // order whichever side is kept.
        EXPECT_EQ(Vector3f(1, 0, 0), cuts[0]);
        EXPECT_EQ(Vector3f(1, 1, 0), cuts[1]);
        for (int i = 0; i < outCount; ++i)
            EXPECT_GE(c.plane.GetDistanceToPoint(out[i]), 0.0f);
    }
}

TEST(ClipPolygonTests, TooFewPointsOrAllOutside)
{
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    dynamic_array<Vector3f> cuts;
    Vector3f out[6];
    // A value that no call here would return, so the zero below must have been written by the
    // function.
    uint8_t outCount = 9;
    // Both points are in front of the plane; the call fails only because two points do not make a
    // polygon.
    EXPECT_FALSE(ClipPolygonByPlane(2, triangle, Plane(Vector3f(1, 0, 0), 5.0f), &outCount, out, cuts));
    EXPECT_EQ(0, outCount);
    EXPECT_FALSE(ClipPolygonByPlane(3, triangle, Plane(Vector3f(1, 0, 0), -5.0f), &outCount, out, cuts));
    EXPECT_EQ(0, outCount);
    EXPECT_TRUE(cuts.empty());
    // Nothing is cut, so all three points come back.
    EXPECT_TRUE(ClipPolygonByPlane(3, triangle, Plane(Vector3f(1, 0, 0), 5.0f), &outCount, out, cuts));
    EXPECT_EQ(3, outCount);
}

TEST(ClipSliceTests, SliceInsideTheBoxKeepsEveryFaceAndSweepsToTheFloor)
{
    Vector3f slice[8];
    CubeSlice(slice);
    dynamic_array<Vector3f> out;
    const BoundsMinMax box(Vector3f(-1, -1, -1), Vector3f(2, 2, 2));
    EXPECT_EQ(6, ClipFrustumSliceToBounds(slice, Vector3f(0, 0, 1), box, out));
    // Six faces of four corners make 24 points, each followed by its exit point.
    ASSERT_EQ(48u, out.size());
    for (size_t i = 0; i < out.size(); i += 2)
    {
        EXPECT_EQ(out[i].x, out[i + 1].x);
        EXPECT_EQ(out[i].y, out[i + 1].y);
        // The sweep goes against the direction, so +z moves the points down to the box's minimum
        // z, and x and y do not change.
        EXPECT_EQ(-1.0f, out[i + 1].z);
    }
}

// The first plane, the box's minimum y of 5, already drops each face of the cube. No edge crosses
// it, so there is no cap either.
TEST(ClipSliceTests, SliceOutsideTheBoxLeavesOutUnchanged)
{
    Vector3f slice[8];
    CubeSlice(slice);
    dynamic_array<Vector3f> out;
    // A point placed beforehand shows that the function appends to the array and leaves it alone
    // when nothing survives.
    out.push_back(Vector3f(7, 7, 7));
    const BoundsMinMax box(Vector3f(5, 5, 5), Vector3f(6, 6, 6));
    EXPECT_EQ(0, ClipFrustumSliceToBounds(slice, Vector3f(0, 0, 1), box, out));
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(Vector3f(7, 7, 7), out[0]);
}

TEST(ClipSliceTests, CutSliceGainsACapFace)
{
    Vector3f slice[8];
    CubeSlice(slice);
    dynamic_array<Vector3f> out;
    const BoundsMinMax box(Vector3f(0.5f, -1, -1), Vector3f(2, 2, 2));
    // x = 0 face dropped, five faces clipped or kept, one cap where x = 0.5 cut them.
    EXPECT_EQ(6, ClipFrustumSliceToBounds(slice, Vector3f(1, 0, 0), box, out));
    ASSERT_FALSE(out.empty());
    bool sawCap = false;
    for (const Vector3f& v : out)
    {
        // Exact comparison works because 0.5 is halfway along the cut edges and has an exact float
        // value.
        EXPECT_GE(v.x, 0.5f);
        sawCap |= v.x == 0.5f;
    }
    EXPECT_TRUE(sawCap);
}

TEST(ClipSliceTests, SweepParallelToAnAxisNeedsThePointInsideThatSlab)
{
    Vector3f slice[8];
    CubeSlice(slice);
    dynamic_array<Vector3f> out;
    const BoundsMinMax box(Vector3f(-1, -1, -1), Vector3f(2, 2, 2));
    // x and z have no sweep component, so for them the point only has to lie within the box's
    // range. The points move up to the maximum y of 2.
    ClipFrustumSliceToBounds(slice, Vector3f(0, -1, 0), box, out);
    ASSERT_EQ(48u, out.size());
    for (size_t i = 0; i < out.size(); i += 2)
        EXPECT_EQ(Vector3f(out[i].x, 2, out[i].z), out[i + 1]);
}

TEST(FrustumPlaneTests, OrthographicBoxGivesItsSixFaces)
{
    // x in [-2, 4], y in [-1, 3], looking down -z from 1 to 11: each plane is a face of that box.
    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 4, -1, 3, 1, 11);
    Plane planes[6];
    ExtractFrustumPlanes(ortho, planes);
    const struct
    {
        Vector3f normal;
        float distance;
    } expected[6] = {
        {Vector3f(1, 0, 0), 2}, {Vector3f(-1, 0, 0), 4}, {Vector3f(0, 1, 0), 1}, {Vector3f(0, -1, 0), 3},
        {Vector3f(0, 0, -1), -1}, {Vector3f(0, 0, 1), 11},
    };
    for (int i = 0; i < 6; ++i)
    {
        // Normalising matters here: across a width of 6 the raw left plane is x / 3 + 2 / 3 and
        // only becomes x + 2 after scaling.
        EXPECT_TRUE(VectorsNear(planes[i].m_Normal, expected[i].normal, 1e-5f)) << "plane " << i;
        EXPECT_NEAR(planes[i].m_Distance, expected[i].distance, 1e-4f) << "plane " << i;
    }
}

TEST(FrustumPlaneTests, PerspectivePlanesAreUnitAndKeepInsidePointsInFront)
{
    Matrix4x4f projection;
    projection.SetPerspective(60, 1.5f, 0.3f, 100);
    Plane planes[6];
    ExtractFrustumPlanes(projection, planes);
    for (const Plane& p : planes)
        EXPECT_NEAR(Magnitude(p.m_Normal), 1.0f, 1e-5f);
    EXPECT_GT(planes[kFrustumPlaneNear].GetDistanceToPoint(Vector3f(0, 0, -1)), 0.0f);
    EXPECT_NEAR(planes[kFrustumPlaneNear].GetDistanceToPoint(Vector3f(0, 0, -0.3f)), 0.0f, 1e-4f);
    // The far normal is the small difference of two nearly equal rows, about 0.006 in z, so
    // scaling it to unit length enlarges the rounding error and needs a wider tolerance.
    EXPECT_NEAR(planes[kFrustumPlaneFar].GetDistanceToPoint(Vector3f(0, 0, -100)), 0.0f, 1e-2f);
    // At depth 1 a point 100 units to the left is far outside the left plane and must give a
    // negative distance.
    EXPECT_LT(planes[kFrustumPlaneLeft].GetDistanceToPoint(Vector3f(-100, 0, -1)), 0.0f);
    Plane nearOnly;
    // The single-plane version has to agree with the near plane taken from the full set.
    ExtractNearPlane(projection, &nearOnly);
    EXPECT_TRUE(VectorsNear(nearOnly.m_Normal, planes[kFrustumPlaneNear].m_Normal, 1e-6f));
    EXPECT_FLOAT_EQ(nearOnly.m_Distance, planes[kFrustumPlaneNear].m_Distance);
}

TEST(FrustumPlaneTests, RobustFarPlaneSurvivesAnInfiniteFarClip)
{
    // The infinite projection's third and fourth rows are equal: the far plane has a zero normal.
    Matrix4x4f infinite;
    infinite.SetPerspective(60, 1, 0.3f, 100);
    // As the far distance grows, element 10 tends to -1 and element 14 to minus twice the near
    // distance, here -0.6.
    infinite[10] = -1.0f;
    infinite[14] = -0.6f;
    Plane plain[6], robust[6];
    ExtractFrustumPlanes(infinite, plain);
    ExtractFrustumPlanesRobust(infinite, robust);
    // Far is left out, since that is the plane on which the two functions differ.
    for (int i = 0; i < kFrustumPlaneFar; ++i)
        EXPECT_TRUE(VectorsNear(plain[i].m_Normal, robust[i].m_Normal, 1e-6f));
    EXPECT_TRUE(std::isfinite(robust[kFrustumPlaneFar].m_Distance));
    // A zero normal has no direction of its own, so the helper's fallback (0, 1, 0) is expected,
    // together with a finite distance.
    EXPECT_TRUE(VectorsNear(robust[kFrustumPlaneFar].m_Normal, Vector3f(0, 1, 0), 1e-6f));
}
