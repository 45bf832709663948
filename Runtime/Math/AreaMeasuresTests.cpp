// Tests of the triangle and box area measures.
#include "Runtime/Math/AreaMeasures.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Bits 0, 1 and 2 of k become x, y and z, the corner numbering the box functions expect:
    // corner 6 is (0, 1, 1).
    void MakeUnitCube(Vector3f* corners)
    {
        for (int k = 0; k < 8; ++k)
            corners[k] = Vector3f(float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1));
    }

    // Rotates about x by ax, then about y by ay (radians).
    Vector3f RotateXY(const Vector3f& p, double ax, double ay)
    {
        double y1 = p.y * std::cos(ax) - p.z * std::sin(ax);
        double z1 = p.y * std::sin(ax) + p.z * std::cos(ax);
        double x2 = p.x * std::cos(ay) + z1 * std::sin(ay);
        double z2 = -p.x * std::sin(ay) + z1 * std::cos(ay);
        return Vector3f(float(x2), float(y1), float(z2));
    }
}

TEST(AreaMeasures, TriangleSignedArea2DIsPositiveForClockwiseOrder)
{
    struct Case { Vector2f a, b, c; float expected; };
    // Both windings, a collinear and a fully coincident triangle, and a larger one: the last has
    // edge terms 0, 8 and 0, hence 4.
    const Case cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, -0.5f},
        {{0, 0}, {0, 1}, {1, 0}, 0.5f},
        {{0, 0}, {1, 1}, {2, 2}, 0.0f},
        {{3, 3}, {3, 3}, {3, 3}, 0.0f},
        {{0, 0}, {0, 4}, {2, 0}, 4.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, TriangleSignedArea2D(c.a, c.b, c.c));
}

TEST(AreaMeasures, TriangleSignedAreaXYIgnoresZ)
{
    // The z values differ widely, so any use of them would change the result.
    const Vector3f clockwise[3] = {{0, 0, 5}, {0, 1, -7}, {1, 0, 100}};
    const Vector3f counterClockwise[3] = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}};
    EXPECT_FLOAT_EQ(0.5f, TriangleSignedAreaXY(clockwise));
    EXPECT_FLOAT_EQ(-0.5f, TriangleSignedAreaXY(counterClockwise));
}

TEST(AreaMeasures, TriangleArea3DIsUnsignedAndOrderFree)
{
    struct Case { Vector3f a, b, c; float expected; };
    // The last case is a 3 by 4 right triangle away from the origin, which shows that edges are
    // measured from the first corner.
    const Case cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, 2.0f},
        {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}, 2.0f},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0.0f},
        {{0, 0, 0}, {0, 0, 3}, {0, 4, 0}, 6.0f},
        {{1, 1, 1}, {1, 1, 4}, {1, 5, 1}, 6.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(c.expected, TriangleArea3D(c.a, c.b, c.c));
        // Swapping two corners reverses the cross product but keeps its length.
        EXPECT_FLOAT_EQ(c.expected, TriangleArea3D(c.b, c.a, c.c));
    }
}

// The two faces across z contribute 1 each; the other four project to line segments and add 0.
TEST(AreaMeasures, BoxFaceAreaSumOfUnitCubeSeenAlongZIsTwo)
{
    Vector3f corners[8];
    MakeUnitCube(corners);
    EXPECT_FLOAT_EQ(2.0f, BoxFaceAreaSumXY(corners));
}

TEST(AreaMeasures, BoxFaceAreaSumOfTurnedCubeIsTwiceItsOutline)
{
    // The outline of a turned unit cube covers the sum of |z| of its three rotated edge directions.
    struct Case { double ax, ay; };
    // A turn about x alone, one about y alone, then both together, once with a negative angle.
    const Case cases[] = {{0.5, 0.0}, {0.0, 0.7}, {0.3, 0.9}, {1.1, -0.4}};
    for (const Case& c : cases)
    {
        Vector3f corners[8];
        MakeUnitCube(corners);
        for (Vector3f& corner : corners)
            corner = RotateXY(corner, c.ax, c.ay);
        Vector3f ex = RotateXY(Vector3f(1, 0, 0), c.ax, c.ay);
        Vector3f ey = RotateXY(Vector3f(0, 1, 0), c.ax, c.ay);
        Vector3f ez = RotateXY(Vector3f(0, 0, 1), c.ax, c.ay);
        // Each edge direction is the normal of one pair of faces, and a unit face covers
        // |normal.z| when seen along z. One face of each pair makes up the outline, while the
        // measured sum counts both.
        double outline = std::fabs(ex.z) + std::fabs(ey.z) + std::fabs(ez.z);
        EXPECT_NEAR(2.0 * outline, BoxFaceAreaSumXY(corners), 1e-5);
    }
}

TEST(AreaMeasures, DistanceScaledBoxFaceAreaSumScalesBothAxesByTheFactor)
{
    Vector3f corners[8];
    MakeUnitCube(corners);
    // Moving the cube off the origin gives its corners different distances, so the checks below
    // hold only if a = 0 really removes r from the factor.
    for (Vector3f& corner : corners)
        corner += Vector3f(2, -1, 3);
    float plain = BoxFaceAreaSumXY(corners);
    EXPECT_FLOAT_EQ(plain, DistanceScaledBoxFaceAreaSum(corners, 0, 1, 1));
    // The factor 2 / 1 applies to x and to y, so areas grow by 2 * 2 = 4.
    EXPECT_FLOAT_EQ(4.0f * plain, DistanceScaledBoxFaceAreaSum(corners, 0, 1, 2));
    // The caller's points are left as they were.
    EXPECT_EQ(Vector3f(2, -1, 3), corners[0]);
}

TEST(AreaMeasures, PerspectiveRuleScalesByTheInverseDepthOfTheDistance)
{
    // theta 90, near 1, far 3, scale 2: x and y are multiplied by 1 / (2r + 3).
    const Vector3f triangle[3] = {{3, 0, 4}, {0, 0, 5}, {0, 5, 0}}; // every point at r = 5
    float plain = std::fabs(TriangleSignedAreaXY(triangle));
    // At r = 5 the divisor is 2 * 5 + 3 = 13. Both axes shrink by m, so the areas below shrink by
    // m * m.
    float m = 1.0f / 13.0f;
    EXPECT_NEAR(plain * m * m, PerspectiveTriangleArea(triangle, 90, 1, 3, 2), 1e-6);

    Vector3f corners[8];
    // A box flattened to z = 0, so that all corners lie at sqrt(9 + 16) = 5. Its two 6 by 8 faces
    // give 96 before scaling and the side faces give 0.
    for (int k = 0; k < 8; ++k)
        corners[k] = Vector3f((k & 1) ? 3.0f : -3.0f, (k & 2) ? 4.0f : -4.0f, 0.0f); // r = 5
    float boxPlain = BoxFaceAreaSumXY(corners);
    EXPECT_NEAR(boxPlain * m * m, PerspectiveBoxFaceAreaSum(corners, 90, 1, 3, 2), 1e-5);
}

TEST(AreaMeasures, DistanceScaledRuleUsesTheDistanceFromTheOrigin)
{
    // m = c / (r a + b) = 2 / (5 * 1 + 5) for every point at r = 5.
    const Vector3f triangle[3] = {{3, 0, 4}, {0, 0, 5}, {0, 5, 0}};
    float plain = std::fabs(TriangleSignedAreaXY(triangle));
    // The factor is 0.2 and areas take its square, 0.04: the plain area of 7.5 becomes 0.3.
    EXPECT_NEAR(plain * 0.04f, DistanceScaledTriangleArea(triangle, 1, 5, 2), 1e-6);
}

TEST(AreaMeasures, ScaledTriangleAreasAreNeverNegative)
{
    // Both triangles hold the same points with the last two swapped. Each point therefore gets the
    // same factor in either order, and only the sign of the signed area could differ.
    const Vector3f clockwise[3] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
    const Vector3f counterClockwise[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    EXPECT_GT(PerspectiveTriangleArea(clockwise, 60, 0.3f, 100, 1), 0.0f);
    EXPECT_GT(PerspectiveTriangleArea(counterClockwise, 60, 0.3f, 100, 1), 0.0f);
    EXPECT_FLOAT_EQ(PerspectiveTriangleArea(clockwise, 60, 0.3f, 100, 1), PerspectiveTriangleArea(counterClockwise, 60, 0.3f, 100, 1));
    EXPECT_GT(DistanceScaledTriangleArea(clockwise, 1, 1, 1), 0.0f);
    EXPECT_GT(DistanceScaledTriangleArea(counterClockwise, 1, 1, 1), 0.0f);
}
