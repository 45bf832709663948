// Tests of the ray, triangle, sphere, box and capsule overlap tests.
#include "Runtime/Math/Intersection.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Capsule.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Ray.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // A right triangle in the plane z = 0 whose hypotenuse is x + y = 3. With legs of 3, a ray
    // along z at (x, y) has u = x / 3 and v = y / 3, which makes the cases below easy to check by
    // hand.
    const Vector3f kTriA(0, 0, 0), kTriB(3, 0, 0), kTriC(0, 3, 0);
}

// Runs both ray forms over the same cases, so a change that makes them disagree shows up here.
// Edges count as hits: the hypotenuse case has u and v at 0.5 each, while (2,2) gives 4/3 in total
// and misses.
TEST(RayTriangleTests, HitsAndMissesAtTheBoundaries)
{
    // The direction of length 2 halves the result from 5 to 2.5, which pins down that t counts
    // direction lengths and not world units.
    struct Case { const char* name; Ray ray; bool hit; float t; } cases[] = {
        {"front face through centroid", Ray(Vector3f(1, 1, 5), Vector3f(0, 0, -1)), true, 5.0f},
        {"back face through centroid", Ray(Vector3f(1, 1, -2), Vector3f(0, 0, 1)), true, 2.0f},
        {"unnormalised direction", Ray(Vector3f(1, 1, 5), Vector3f(0, 0, -2)), true, 2.5f},
        {"on edge u = 0", Ray(Vector3f(0, 1, 5), Vector3f(0, 0, -1)), true, 5.0f},
        {"on the hypotenuse", Ray(Vector3f(1.5f, 1.5f, 5), Vector3f(0, 0, -1)), true, 5.0f},
        {"outside beyond u + v = 1", Ray(Vector3f(2, 2, 5), Vector3f(0, 0, -1)), false, 0},
        {"outside u < 0", Ray(Vector3f(-0.1f, 1, 5), Vector3f(0, 0, -1)), false, 0},
        {"parallel to the plane", Ray(Vector3f(-1, 1, 0), Vector3f(1, 0, 0)), false, 0},
        {"triangle behind the origin", Ray(Vector3f(1, 1, 5), Vector3f(0, 0, 1)), false, 0},
    };
    for (const Case& c : cases)
    {
        // A value no case can produce. On a miss it must still be there, which proves that the
        // output is left alone.
        float t = -123.0f;
        EXPECT_EQ(c.hit, IntersectRayTriangle(c.ray, kTriA, kTriB, kTriC)) << c.name;
        EXPECT_EQ(c.hit, IntersectRayTriangleDistance(c.ray, kTriA, kTriB, kTriC, &t)) << c.name;
        EXPECT_EQ(c.hit ? c.t : -123.0f, t) << c.name;
    }
}

// Covers an origin outside, at the centre and beside the sphere. From the centre both roots are
// real, -2 and 2, so the entry lies behind the origin.
TEST(RaySphereTests, HitsFromInsideAndMissesBehind)
{
    const Sphere sphere(Vector3f(0, 0, 10), 2.0f);
    // The tangent ray has an offset of exactly 2 and must hit with equal distances. At 2.01 the
    // squared offset is 4.0401 against 4, so the ray passes by.
    struct Case { const char* name; Ray ray; bool hit; float t0, t1; } cases[] = {
        {"towards the centre", Ray(Vector3f::zero, Vector3f(0, 0, 1)), true, 8.0f, 12.0f},
        {"from inside", Ray(Vector3f(0, 0, 10), Vector3f(0, 0, -1)), true, -2.0f, 2.0f},
        {"away from the sphere", Ray(Vector3f::zero, Vector3f(0, 0, -1)), false, 0, 0},
        {"tangent", Ray(Vector3f(2, 0, 0), Vector3f(0, 0, 1)), true, 10.0f, 10.0f},
        {"passing beside", Ray(Vector3f(2.01f, 0, 0), Vector3f(0, 0, 1)), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        float t0 = -1, t1 = -1;
        EXPECT_EQ(c.hit, IntersectRaySphere(c.ray, sphere)) << c.name;
        EXPECT_EQ(c.hit, IntersectRaySphereDistances(c.ray, sphere, &t0, &t1)) << c.name;
        // Distances are compared only on a hit, since a miss gives them no meaning.
        if (c.hit)
        {
            EXPECT_EQ(c.t0, t0) << c.name;
            EXPECT_EQ(c.t1, t1) << c.name;
        }
    }
}

// Uses a box reaching from -1 to 1 on each axis, so the expected distances can be read off the
// origin and direction.
TEST(RayBoxTests, SlabsGiveEntryAndExit)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // The two face plane cases put the origin exactly on y = 1 and y = -1 with no y movement.
    // There one of the two products is zero times infinity, and both signs are tried because the
    // NaN turns up in a different term each time. The diagonal ray is inside in x for t from 4 to
    // 6 but in y only from -1 to 1, so the ranges do not meet.
    struct Case { const char* name; Ray ray; bool hit; float tEnter, tExit; } cases[] = {
        {"along x", Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f},
        {"from inside: negative entry", Ray(Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0)), true, -1.5f, 0.5f},
        {"direction of length 2", Ray(Vector3f(-5, 0, 0), Vector3f(2, 0, 0)), true, 2.0f, 3.0f},
        {"in the face plane y = 1", Ray(Vector3f(-5, 1, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f},
        {"in the face plane y = -1", Ray(Vector3f(-5, -1, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f},
        {"parallel outside", Ray(Vector3f(-5, 1.5f, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {"box behind", Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {"diagonal miss", Ray(Vector3f(-5, 0, 0), Vector3f(1, 1, 0)), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        float tEnter = 77, tExit = 77;
        EXPECT_EQ(c.hit, IntersectRayAABB(c.ray, box)) << c.name;
        EXPECT_EQ(c.hit, IntersectRayAABBDistances(c.ray, box, &tEnter, &tExit)) << c.name;
        if (c.hit)
        {
            EXPECT_EQ(c.tEnter, tEnter) << c.name;
            EXPECT_EQ(c.tExit, tExit) << c.name;
            float single = 0;
            // The form with a single distance must report the same entry as the full form,
            // negative values included.
            EXPECT_TRUE(IntersectRayAABBDistance(c.ray, box, &single));
            EXPECT_EQ(c.tEnter, single);
        }
    }
}

TEST(TriangleTriangleTests, CrossingTrianglesGiveTheirSegment)
{
    // b stands upright through a along x = 1, from y = 0 up to the hypotenuse.
    const Vector3f a[3] = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 3, 0)};
    // In the plane z = 0 this triangle covers y from -1 to 3 at x = 1, while the other covers 0 to
    // 2 there. The shared part is therefore bounded at both ends by the first triangle.
    const Vector3f b[3] = {Vector3f(1, -1, -1), Vector3f(1, 5, -1), Vector3f(1, -1, 2)};
    // Starts at a value that is neither 0 nor 1, so the check below proves that the flag was
    // written.
    int coplanar = -1;
    Vector3f p0, p1;
    ASSERT_TRUE(IntersectTriangleTriangle(a[0], a[1], a[2], b[0], b[1], b[2], &coplanar, &p0, &p1));
    EXPECT_EQ(0, coplanar);
    EXPECT_NEAR(1.0f, p0.x, 1e-5f);
    EXPECT_NEAR(1.0f, p1.x, 1e-5f);
    EXPECT_NEAR(0.0f, p0.z, 1e-5f);
    EXPECT_NEAR(0.0f, p1.z, 1e-5f);
    // The order of the two ends is not part of the contract, so they are sorted before the
    // comparison.
    float lowY = std::fmin(p0.y, p1.y), highY = std::fmax(p0.y, p1.y);
    EXPECT_NEAR(0.0f, lowY, 1e-5f);
    // b's edge from (1,-1,2) to (1,5,-1) meets z = 0 at y = 3, beyond a's hypotenuse at y = 2.
    EXPECT_NEAR(2.0f, highY, 1e-5f);
}

// Both triangles contain the edge from (0,0,0) to (2,0,0) but lie in perpendicular planes. Corners
// of one triangle lie exactly in the plane of the other, and the whole edge must still come back
// as the segment.
TEST(TriangleTriangleTests, TrianglesSharingAnEdgeMeetAlongIt)
{
    const Vector3f a[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    const Vector3f b[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(1, 0, 2)};
    Vector3f start, end;
    // Set to the opposite of the expected value, so a flag that is never written fails the test.
    bool coplanar = true;
    ASSERT_TRUE(TrianglesIntersect(a, b, &start, &end, &coplanar));
    EXPECT_FALSE(coplanar);
    EXPECT_NEAR(0.0f, std::fmin(start.x, end.x), 1e-6f);
    EXPECT_NEAR(2.0f, std::fmax(start.x, end.x), 1e-6f);
    EXPECT_EQ(0.0f, start.y);
    EXPECT_EQ(0.0f, end.y);
}

// Checks that the coplanar flag is reported for misses as well as hits, and that coplanar
// triangles leave the segment untouched.
TEST(TriangleTriangleTests, SeparatedAndCoplanarCases)
{
    const Vector3f a[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    // The second case crosses the plane of a but far from the triangle itself, so a plane test
    // alone would not reject it. In the cases named inside and containing, no edges cross, so
    // comparing edges alone would miss the overlap.
    struct Case { const char* name; Vector3f b[3]; bool hit; bool coplanar; } cases[] = {
        {"above the plane", {Vector3f(0, 0, 1), Vector3f(2, 0, 1), Vector3f(0, 2, 3)}, false, false},
        {"crossing the plane outside a", {Vector3f(5, 5, -1), Vector3f(6, 5, 1), Vector3f(5, 6, 1)}, false, false},
        {"coplanar overlapping edges", {Vector3f(1, -1, 0), Vector3f(1, 3, 0), Vector3f(3, 1, 0)}, true, true},
        {"coplanar inside", {Vector3f(0.2f, 0.2f, 0), Vector3f(0.6f, 0.2f, 0), Vector3f(0.2f, 0.6f, 0)}, true, true},
        {"coplanar containing", {Vector3f(-1, -1, 0), Vector3f(6, -1, 0), Vector3f(-1, 6, 0)}, true, true},
        {"coplanar apart", {Vector3f(3, 3, 0), Vector3f(4, 3, 0), Vector3f(3, 4, 0)}, false, true},
    };
    for (const Case& c : cases)
    {
        // Arbitrary marker values, which must survive in the coplanar cases because no segment is
        // written there.
        Vector3f start(9, 9, 9), end(9, 9, 9);
        bool coplanar = !c.coplanar;
        EXPECT_EQ(c.hit, TrianglesIntersect(a, c.b, &start, &end, &coplanar)) << c.name;
        if (c.coplanar)
        {
            EXPECT_TRUE(coplanar) << c.name;
            EXPECT_EQ(Vector3f(9, 9, 9), start) << c.name;
        }
    }
}

// The point test is strict, unlike the capsule overlap tests further down, which count touching as
// a hit. Points beyond an end are measured from that end, so 4.9 is inside a capsule that ends at
// 4 with radius 1.
TEST(CapsuleTests, ContainsPointAroundTheSegment)
{
    const Capsule capsule(Vector3f(0, 0, 0), Vector3f(4, 0, 0), 1.0f);
    struct Case { Vector3f p; bool inside; } cases[] = {
        {Vector3f(2, 0.9f, 0), true},
        {Vector3f(2, 1.0f, 0), false},  // strict
        {Vector3f(4.9f, 0, 0), true},   // beyond the end by less than the radius
        {Vector3f(5.1f, 0, 0), false},
        {Vector3f(-0.5f, 0.5f, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, capsule.ContainsPoint(c.p)) << c.p.x << " " << c.p.y;

    // With equal ends the capsule must behave as a sphere and not divide by its zero length.
    // Distances of 1.9 and 2.1 lie on either side of radius 2.
    const Capsule point(Vector3f(1, 1, 1), Vector3f(1, 1, 1), 2.0f);
    EXPECT_TRUE(point.ContainsPoint(Vector3f(1, 2.9f, 1)));
    EXPECT_FALSE(point.ContainsPoint(Vector3f(1, 3.1f, 1)));
}

TEST(PointLineTests, SqrDistanceToInfiniteLineAndOriginSphere)
{
    // The nearest point of the line is behind its origin, at (-7,0,0), so a version that clamped t
    // would fail here. The direction of length 2 also checks that no unit length is needed.
    EXPECT_EQ(4.0f, SqrDistancePointLine(Ray(Vector3f(0, 0, 0), Vector3f(2, 0, 0)), Vector3f(-7, 2, 0)));
    // A zero direction leads to 0 / 0. The NaN is documented behaviour, so it is tested as such.
    EXPECT_TRUE(std::isnan(SqrDistancePointLine(Ray(Vector3f(0, 0, 0), Vector3f::zero), Vector3f(1, 0, 0))));

    const Vector3f points[3] = {Vector3f(1, 0, 0), Vector3f(0, -3, 4), Vector3f(2, 2, 0)};
    // Starts with a centre and radius that no result below equals, to show that both fields are
    // overwritten.
    Sphere sphere(Vector3f(9, 9, 9), 9);
    // The farthest point is (0,-3,4), with squared length 9 + 16 = 25 and so radius 5.
    ComputeOriginBoundingSphere(&sphere, points, 3);
    EXPECT_EQ(Vector3f::zero, sphere.m_Center);
    EXPECT_EQ(5.0f, sphere.m_Radius);
    ComputeOriginBoundingSphere(&sphere, points, 0);
    EXPECT_EQ(0.0f, sphere.m_Radius);
}

TEST(BoxSphereTests, TouchingCountsOnlyForInclusiveForm)
{
    const AABB box(Vector3f::zero, Vector3f(1, 1, 1));
    // The centre is 2 away from the face x = 1 and the radius is 2, so both sides of the
    // comparison are exactly 4. Only the inclusive form may accept it.
    const Sphere touching(Vector3f(3, 0, 0), 2.0f);
    EXPECT_FALSE(IntersectAABBSphere(box, touching));
    EXPECT_TRUE(IntersectAABBSphereInclusive(box, touching));
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(2.9f, 0, 0), 2.0f)));
    EXPECT_FALSE(IntersectAABBSphereInclusive(box, Sphere(Vector3f(3.1f, 0, 0), 2.0f)));
}

// Runs the transformed test along each of its paths: uniform scale, no scale, perpendicular axes
// with non-uniform scale, and skewed axes. The matrix and the type have to match, because the
// function trusts the type and does not inspect the matrix for scale.
TEST(BoxSphereTests, TransformedBoxUnderEachScaleKind)
{
    const AABB box(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f));
    Matrix4x4f uniform;
    uniform.SetScale(Vector3f(2, 2, 2));
    Matrix4x4f rotatedTranslated;
    rotatedTranslated.SetTRS(Vector3f(10, 0, 0), Quaternionf(0, 0, 0.70710678f, 0.70710678f), Vector3f(1, 1, 1));
    Matrix4x4f stretched;
    stretched.SetScale(Vector3f(4, 1, 1));
    // Skewed: the y axis leans towards x.
    Matrix4x4f skewed(1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

    // The first two cases name distances in box space, where scale 2 has halved both the offset
    // and the radius. The rigid hit leaves 0.9 - 0.5 = 0.4 against radius 0.5. Beside the short
    // axis, 1.1 - 0.5 = 0.6 misses. In the skewed pair the faces across y keep the normal (0,1,0),
    // so 1.2 - 0.5 = 0.7 is within 0.8, while 3 - 0.5 = 2.5 is far beyond 0.5.
    struct Case { const char* name; const Matrix4x4f* m; int type; Sphere sphere; bool hit; } cases[] = {
        {"uniform: local distance 0.95 > 0.25", &uniform, kUniformScaleTransform, Sphere(Vector3f(2.9f, 0, 0), 0.5f), false},
        {"uniform: local distance 0.2 < 0.25", &uniform, kUniformScaleTransform, Sphere(Vector3f(1.4f, 0, 0), 0.5f), true},
        {"rigid: near the moved box", &rotatedTranslated, kNoScaleTransform, Sphere(Vector3f(10, 0.9f, 0), 0.5f), true},
        {"rigid: far from the moved box", &rotatedTranslated, kNoScaleTransform, Sphere(Vector3f(0, 0, 0), 0.5f), false},
        {"non-uniform: centre inside the sphere", &stretched, kNonUniformScaleTransform, Sphere(Vector3f(0.1f, 0, 0), 0.5f), true},
        {"non-uniform: along the long axis", &stretched, kNonUniformScaleTransform, Sphere(Vector3f(2.4f, 0, 0), 0.5f), true},
        {"non-uniform: past the long axis", &stretched, kNonUniformScaleTransform, Sphere(Vector3f(2.6f, 0, 0), 0.5f), false},
        {"non-uniform: beside the short axis", &stretched, kNonUniformScaleTransform, Sphere(Vector3f(0, 1.1f, 0), 0.5f), false},
        {"skewed: touching a slanted face", &skewed, kNonUniformScaleTransform, Sphere(Vector3f(0, 1.2f, 0), 0.8f), true},
        {"skewed: clear of it", &skewed, kNonUniformScaleTransform, Sphere(Vector3f(0, 3, 0), 0.5f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hit, IntersectTransformedAABBSphere(box, *c.m, c.type, c.sphere)) << c.name;
}

TEST(BoxSphereTests, Clamp01RatioClampsBothEnds)
{
    // The pair {0, 0} is the one that matters most, since it must give 0 and not NaN. The pair {2,
    // 2} fixes the upper limit as inclusive.
    struct Case { float a, b, expected; } cases[] = {{3, 2, 1}, {-1, 2, 0}, {1, 4, 0.25f}, {0, 0, 0}, {2, 2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Clamp01Ratio(c.a, c.b)) << c.a << "/" << c.b;
}

// Walks through parallel, crossing, end to end and zero length segments, which take different
// branches of the closest point search.
TEST(CapsuleTests, CapsulePairsAtTheirClosestPoints)
{
    // The touching pair has its axes exactly 1 apart with radii summing to 1, so it checks that
    // the comparison is inclusive. The end to end pairs share a gap of 0.5 and differ only in
    // radii, 0.4 against 0.6 in total. In the crossing hit, s and t both come out as 0.5 and the
    // distance is 0.15 against 0.2.
    struct Case { const char* name; Capsule a, b; bool hit; } cases[] = {
        {"parallel, touching", Capsule(Vector3f(0, 0, 0), Vector3f(4, 0, 0), 0.5f), Capsule(Vector3f(0, 1, 0), Vector3f(4, 1, 0), 0.5f), true},
        {"parallel, apart", Capsule(Vector3f(0, 0, 0), Vector3f(4, 0, 0), 0.5f), Capsule(Vector3f(0, 1.01f, 0), Vector3f(4, 1.01f, 0), 0.5f), false},
        {"crossing at right angles", Capsule(Vector3f(-2, 0, 0), Vector3f(2, 0, 0), 0.1f), Capsule(Vector3f(0, -2, 0.15f), Vector3f(0, 2, 0.15f), 0.1f), true},
        {"crossing, gap 0.3", Capsule(Vector3f(-2, 0, 0), Vector3f(2, 0, 0), 0.1f), Capsule(Vector3f(0, -2, 0.3f), Vector3f(0, 2, 0.3f), 0.1f), false},
        {"end to end beyond", Capsule(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.2f), Capsule(Vector3f(1.5f, 0, 0), Vector3f(3, 1, 0), 0.2f), false},
        {"end near the other's start", Capsule(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.3f), Capsule(Vector3f(1.5f, 0, 0), Vector3f(3, 1, 0), 0.3f), true},
        {"skew, closest inside both", Capsule(Vector3f(0, 0, 0), Vector3f(4, 4, 0), 0.5f), Capsule(Vector3f(0, 4, 1.5f), Vector3f(4, 0, 1.5f), 0.5f), false},
        {"point capsule as a sphere", Capsule(Vector3f(2, 0.9f, 0), Vector3f(2, 0.9f, 0), 0.5f), Capsule(Vector3f(0, 0, 0), Vector3f(4, 0, 0), 0.5f), true},
        {"two point capsules", Capsule(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f), Capsule(Vector3f(1.1f, 0, 0), Vector3f(1.1f, 0, 0), 0.5f), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.hit, IntersectCapsuleCapsule(c.a, c.b)) << c.name;
        // Overlap does not depend on the order of the arguments, but the code does: swapping
        // exchanges s and t and can take other branches, so each pair is run both ways.
        EXPECT_EQ(c.hit, IntersectCapsuleCapsule(c.b, c.a)) << c.name << " (swapped)";
    }
}

// Touching counts, both beside the axis and past an end. The centre (5,0,0) is 1 away from the end
// at 4, which equals the summed radii.
TEST(CapsuleTests, CapsuleAgainstSphere)
{
    const Capsule capsule(Vector3f(0, 0, 0), Vector3f(4, 0, 0), 0.5f);
    EXPECT_TRUE(IntersectCapsuleSphere(capsule, Sphere(Vector3f(2, 1, 0), 0.5f)));
    EXPECT_FALSE(IntersectCapsuleSphere(capsule, Sphere(Vector3f(2, 1.1f, 0), 0.5f)));
    EXPECT_TRUE(IntersectCapsuleSphere(capsule, Sphere(Vector3f(5, 0, 0), 0.5f)));
    EXPECT_FALSE(IntersectCapsuleSphere(capsule, Sphere(Vector3f(-1.1f, 0, 0), 0.5f)));
    // The axis has no length, so only the distance from (1,1,1) decides: 1.9 and 2.1 against radii
    // summing to 2.
    const Capsule point(Vector3f(1, 1, 1), Vector3f(1, 1, 1), 1.0f);
    EXPECT_TRUE(IntersectCapsuleSphere(point, Sphere(Vector3f(1, 2.9f, 1), 1.0f)));
    EXPECT_FALSE(IntersectCapsuleSphere(point, Sphere(Vector3f(1, 3.1f, 1), 1.0f)));
}

// Places spheres so that the closest point falls on a corner, an edge or the face in turn, mostly
// in pairs just inside and just outside the radius.
TEST(SphereTriangleTests, RegionsOfTheTriangle)
{
    const Vector3f a(0, 0, 0), b(10, 0, 0), c(0, 10, 0);
    // Beside the hypotenuse, (5.6,5.6) is about 0.85 away and (5.8,5.8) about 1.13. The last case
    // is near corner b in both x and y but about 1.3 away, so a test of each axis on its own would
    // wrongly accept it.
    struct Case { const char* name; Sphere sphere; bool hit; } cases[] = {
        {"contains corner b", Sphere(Vector3f(10.5f, 0, 0), 1.0f), true},
        {"contains corner c", Sphere(Vector3f(0, 10, 0.9f), 1.0f), true},
        {"contains corner a", Sphere(Vector3f(-0.5f, -0.5f, 0), 1.0f), true},
        {"over the face interior", Sphere(Vector3f(3, 3, 0.9f), 1.0f), true},
        {"above the face interior", Sphere(Vector3f(3, 3, 1.1f), 1.0f), false},
        {"exactly touching the face", Sphere(Vector3f(3, 3, 1.0f), 1.0f), true},
        {"beside edge ab", Sphere(Vector3f(5, -0.9f, 0), 1.0f), true},
        {"clear of edge ab", Sphere(Vector3f(5, -1.1f, 0), 1.0f), false},
        {"beside the hypotenuse", Sphere(Vector3f(5.6f, 5.6f, 0), 1.0f), true},
        {"clear of the hypotenuse", Sphere(Vector3f(5.8f, 5.8f, 0), 1.0f), false},
        {"beside edge ac", Sphere(Vector3f(-0.9f, 5, 0), 1.0f), true},
        {"near corner b from outside", Sphere(Vector3f(11.2f, -0.5f, 0), 1.0f), false},
    };
    for (const Case& cs : cases)
        EXPECT_EQ(cs.hit, IntersectSphereTriangle(cs.sphere, a, b, c)) << cs.name;
}

// Here s, t and det all come out as exactly zero, which leads to the check that protects the
// division. No corner lies within the radius either, as the nearest ones are about 2.06 away.
TEST(SphereTriangleTests, DegenerateTriangleInteriorIsNoHit)
{
    // All three corners on one line: the interior region has a zero determinant.
    EXPECT_FALSE(IntersectSphereTriangle(Sphere(Vector3f(2, 0, 0.5f), 0.4f), Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(8, 0, 0)));
}

TEST(TriangleWeightTests, WeightOfAFacingTriangle)
{
    // Area 2, the point 2 above the centroid along the normal: cos theta = 1.
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    // The weight is measured from the centroid, so the points below are placed relative to it to
    // get round distances.
    const Vector3f centroid(2.0f / 3.0f, 2.0f / 3.0f, 0);
    // The offset is on the negative z side, where the cosine may have either sign depending on the
    // winding. Only its absolute value enters the weight.
    float weight = ComputeTriangleProjectedWeight(triangle, 60.0f, 3.0f, 0.5f, centroid + Vector3f(0, 0, -2));
    // Repeats the angle conversion so that both sides round alike. The sine is 0.5, and the weight
    // is 2 * 0.25 * 1.5 / 2 = 0.375.
    float s = std::sin(0.5f * 60.0f / 360.0f * 2.0f * 3.1415927f);
    EXPECT_FLOAT_EQ(2.0f * s * 3.0f * 0.5f * s * 1.0f / 2.0f, weight);
    // Seen from the side the weight vanishes.
    EXPECT_NEAR(0.0f, ComputeTriangleProjectedWeight(triangle, 60.0f, 1, 1, centroid + Vector3f(5, 0, 0)), 1e-6f);
}
