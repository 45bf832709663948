// Tests of the oriented frustum's corners, edges, point distance and overlap tests.
#include "Runtime/Math/OrientedFrustum.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/MathTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
    // Apex at the origin looking down +z: extents 1 at far 2, near cap at 1 unless given.
    OrientedFrustum AxisFrustum(float nearDistance = 1.0f, const Vector3f& origin = Vector3f::zero)
    {
        return OrientedFrustum(origin, Matrix3x3f::identity, 1.0f, 1.0f, nearDistance, 2.0f);
    }
}

TEST(OrientedFrustumTests, VerticesWithAndWithoutNearCap)
{
    dynamic_array<Vector3f> vertices;
    AxisFrustum(0.0f).GetVertices(vertices);
    ASSERT_EQ(5u, vertices.size());
    EXPECT_EQ(Vector3f(-1, -1, 2), vertices[0]);
    EXPECT_EQ(Vector3f(-1, 1, 2), vertices[1]);
    EXPECT_EQ(Vector3f(1, -1, 2), vertices[2]);
    EXPECT_EQ(Vector3f(1, 1, 2), vertices[3]);
    EXPECT_EQ(Vector3f::zero, vertices[4]);
    EXPECT_EQ(8, AxisFrustum(0.0f).GetEdgeCount());

    vertices.clear();
    AxisFrustum(1.0f).GetVertices(vertices);
    ASSERT_EQ(8u, vertices.size());
    EXPECT_EQ(Vector3f(-1, -1, 2), vertices[0]);
    EXPECT_EQ(Vector3f(-0.5f, -0.5f, 1), vertices[1]);
    EXPECT_EQ(Vector3f(1, 1, 2), vertices[6]);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 1), vertices[7]);
    EXPECT_EQ(12, AxisFrustum(1.0f).GetEdgeCount());
}

TEST(OrientedFrustumTests, EdgesOfApexFarCapAndNearCap)
{
    const OrientedFrustum frustum(Vector3f(1, 0, 0), Matrix3x3f::identity, 2.0f, 1.0f, 1.0f, 4.0f);
    struct Case { int index; Vector3f point, direction; } cases[] = {
        {0, Vector3f(-1, -1, 4), Vector3f(-2, -1, 4)},
        {2, Vector3f(3, 1, 4), Vector3f(2, 1, 4)},
        {4, Vector3f(-1, -1, 4), Vector3f(2, 0, 0)},
        {5, Vector3f(3, -1, 4), Vector3f(0, 1, 0)},
        {7, Vector3f(-1, 1, 4), Vector3f(0, -1, 0)},
        {8, Vector3f(0.5f, -0.25f, 1), Vector3f(1, 0, 0)},
        {10, Vector3f(1.5f, 0.25f, 1), Vector3f(-1, 0, 0)},
        // A negative index stays on the corner tables: -1 is corner 3.
        {-1, Vector3f(-1, 1, 4), Vector3f(-2, 1, 4)},
    };
    for (const Case& c : cases)
    {
        Vector3f point, direction;
        frustum.GetEdge(c.index, &point, &direction);
        EXPECT_EQ(c.point, point) << c.index;
        EXPECT_EQ(c.direction, direction) << c.index;
    }
}

TEST(OrientedFrustumTests, SqrDistanceAtTheNamedPoints)
{
    const OrientedFrustum frustum = AxisFrustum(1.0f);
    struct Case { const char* name; Vector3f p; float expected; } cases[] = {
        {"far corner", Vector3f(1, -1, 2), 0.0f},
        {"near cap centre", Vector3f(0, 0, 1), 0.0f},
        {"inside", Vector3f(0.2f, 0.3f, 1.5f), 0.0f},
        {"apex", Vector3f(0, 0, 0), 1.0f},
        {"one beyond the far cap", Vector3f(0, 0, 3), 1.0f},
        {"beyond a far corner", Vector3f(2, -2, 3), 3.0f},
        // Mid range, beside the top face: the far edge is nearest (Euclidean 1.25).
        {"beside the side face", Vector3f(0, 2, 1.5f), 1.25f},
        // At the near cap's depth, far out along y: the measure gives 1.25 where the true
        // distance to the solid is 5 (the projection is scaled, not clamped to the caps).
        {"level with the near cap", Vector3f(0, 3, 1), 1.25f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, frustum.SqrDistanceToPoint(c.p)) << c.name;
}

TEST(OrientedFrustumTests, DistanceUsesTheAxesAndOrigin)
{
    Matrix3x3f axes;
    axes.SetAxes(Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0));
    const OrientedFrustum frustum(Vector3f(10, 0, 0), axes, 1.0f, 1.0f, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(0.0f, frustum.SqrDistanceToPoint(Vector3f(11.5f, 0.1f, 0.1f)));
    EXPECT_FLOAT_EQ(1.0f, frustum.SqrDistanceToPoint(Vector3f(13, 0, 0)));
    EXPECT_FLOAT_EQ(1.0f, frustum.SqrDistanceToPoint(Vector3f(10, 0, 0)));
}

TEST(OrientedFrustumTests, SphereTouchingTheFarCapDoesNotIntersect)
{
    const OrientedFrustum frustum = AxisFrustum(1.0f);
    EXPECT_FALSE(frustum.IntersectsSphere(Sphere(Vector3f(0, 0, 3), 1.0f)));
    EXPECT_TRUE(frustum.IntersectsSphere(Sphere(Vector3f(0, 0, 2.99f), 1.0f)));
    EXPECT_TRUE(frustum.IntersectsSphere(Sphere(Vector3f(0, 0, 1.5f), 0.01f)));
    EXPECT_FALSE(frustum.IntersectsSphere(Sphere(Vector3f(0, 0, 1.5f), 0.0f)));
}

TEST(OrientedFrustumTests, OverlapOfTwoVolumes)
{
    Matrix3x3f backwards;
    backwards.SetAxes(Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1));
    Matrix3x3f sideways;
    sideways.SetAxes(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
    struct Case { const char* name; OrientedFrustum a, b; bool expected; } cases[] = {
        {"identical", AxisFrustum(1.0f), AxisFrustum(1.0f), true},
        {"identical without caps", AxisFrustum(0.0f), AxisFrustum(0.0f), true},
        // Apex at z = 4 looking back: the far caps share the plane z = 2 only.
        {"back to back on the far cap", AxisFrustum(1.0f), OrientedFrustum(Vector3f(0, 0, 4), backwards, 1.0f, 1.0f, 1.0f, 2.0f), false},
        {"far caps overlapping", AxisFrustum(1.0f), OrientedFrustum(Vector3f(0, 0, 3.5f), backwards, 1.0f, 1.0f, 1.0f, 2.0f), true},
        {"side by side apart", AxisFrustum(1.0f), AxisFrustum(1.0f, Vector3f(5, 0, 0)), false},
        {"shifted, overlapping", AxisFrustum(1.0f), AxisFrustum(1.0f, Vector3f(1, 0, 0)), true},
        {"crossing at right angles", AxisFrustum(0.0f), OrientedFrustum(Vector3f(2, 0, 1.5f), sideways, 0.5f, 0.5f, 0.0f, 3.0f), true},
        {"crossing volume beside the side face", AxisFrustum(1.0f), OrientedFrustum(Vector3f(2.6f, 0, 1.5f), sideways, 0.5f, 0.5f, 0.5f, 1.0f), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, c.a.Intersects(c.b)) << c.name;
        EXPECT_EQ(c.expected, c.b.Intersects(c.a)) << c.name << " (swapped)";
    }
}

TEST(OrientedFrustumTests, CrossedSticksAreSeparatedByAnEdgePairAxis)
{
    // Two long thin volumes, each turned 45 degrees about its own axis, crossing like an X: no
    // face plane of either separates them (their face normals are diagonals), only the axis
    // across both lengths (y) does.
    const float c = 0.70710678f;
    Matrix3x3f alongZ, alongX;
    alongZ.SetAxes(Vector3f(c, c, 0), Vector3f(-c, c, 0), Vector3f(0, 0, 1));
    alongX.SetAxes(Vector3f(0, c, c), Vector3f(0, -c, c), Vector3f(1, 0, 0));
    const OrientedFrustum a(Vector3f(0, 0, 0), alongZ, 0.1f, 0.1f, 5.0f, 10.0f);
    struct Case { float height; bool expected; } cases[] = {{0.5f, false}, {-0.5f, false}, {0.1f, true}, {0.0f, true}};
    for (const Case& cs : cases)
    {
        const OrientedFrustum b(Vector3f(-10, cs.height, 7.5f), alongX, 0.1f, 0.1f, 5.0f, 15.0f);
        EXPECT_EQ(cs.expected, a.Intersects(b)) << cs.height;
        EXPECT_EQ(cs.expected, b.Intersects(a)) << cs.height;
    }
}
