// Triangle and box area measures; every function works on stack copies and allocates nothing.
#include "Runtime/Math/AreaMeasures.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>

namespace
{
    // Corner numbers of each face in loop order. Neighbouring entries differ in one bit, so each
    // step follows a box edge; 0, 1, 2, 3 would cross the face and let its halves cancel. The rows
    // come in pairs of opposite faces: bit 2 clear then set, then bit 1, then bit 0.
    const int kBoxFaces[6][4] = {
        {0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5},
    };

    // Sum over the closed loop's edges of (x(j) - x(i)) * (y(j) + y(i)): minus twice the
    // counter-clockwise signed area.
    inline float EdgeTerm(float xi, float yi, float xj, float yj)
    {
        return (xj - xi) * (yj + yi);
    }

    // For (0,0), (0,1), (1,0) the edge terms are 0, 1 and 0, which gives 0.5: positive for
    // clockwise order.
    float SignedAreaOfPoints(float ax, float ay, float bx, float by, float cx, float cy)
    {
        return 0.5f * (EdgeTerm(ax, ay, bx, by) + EdgeTerm(bx, by, cx, cy) + EdgeTerm(cx, cy, ax, ay));
    }

    float DistanceFromOrigin(const Vector3f& p)
    {
        return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    }

    // Multiplies x and y in place by cot(half angle) * scale * 0.5 / (depthScale * r +
    // depthOffset) and leaves z alone. The planes must differ, since both depth terms divide by
    // their difference.
    void ApplyPerspectiveScaling(Vector3f* points, int count, float fieldOfViewDegrees, float nearPlane, float farPlane, float scale)
    {
        const float pi = 3.1415927f;
        float halfAngle = ((fieldOfViewDegrees * 0.5f) / 360.0f) * 2.0f * pi;
        double cotangent = std::cos(static_cast<double>(halfAngle)) / std::sin(static_cast<double>(halfAngle));
        float depthScale = (farPlane + nearPlane) / (farPlane - nearPlane);
        float depthOffset = (farPlane * 2.0f * nearPlane) / (farPlane - nearPlane);
        for (int i = 0; i < count; ++i)
        {
            // Taken before x and y are overwritten, so the factor depends on the unscaled point.
            float r = DistanceFromOrigin(points[i]);
            double d = static_cast<double>(depthScale) * r + static_cast<double>(depthOffset);
            double m = (1.0 / d) * cotangent * scale * 0.5;
            points[i].x = static_cast<float>(points[i].x * m);
            points[i].y = static_cast<float>(points[i].y * m);
        }
    }

    // With a = 0 the distance drops out and every point gets c / b. The sum r * a + b must not be
    // zero.
    void ApplyDistanceScaling(Vector3f* points, int count, float a, float b, float c)
    {
        for (int i = 0; i < count; ++i)
        {
            float r = DistanceFromOrigin(points[i]);
            float m = (1.0f / (r * a + b)) * c;
            points[i].x *= m;
            points[i].y *= m;
        }
    }
}

float TriangleSignedArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return SignedAreaOfPoints(a.x, a.y, b.x, b.y, c.x, c.y);
}

float TriangleSignedAreaXY(const Vector3f* triangle)
{
    return SignedAreaOfPoints(triangle[0].x, triangle[0].y, triangle[1].x, triangle[1].y, triangle[2].x, triangle[2].y);
}

// Half the length of the cross product of two edges. Squaring drops its sign, so corner order does
// not matter, and collinear points give 0.
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    Vector3f u = b - a;
    Vector3f v = c - a;
    float wx = u.y * v.z - u.z * v.y;
    float wy = u.z * v.x - u.x * v.z;
    float wz = u.x * v.y - u.y * v.x;
    return 0.5f * std::sqrt(wx * wx + wy * wy + wz * wz);
}

// Opposite faces of a box project to equal areas and both are counted, so an unscaled box gives
// twice its outline.
float BoxFaceAreaSumXY(const Vector3f* corners)
{
    float sum = 0.0f;
    for (const int* face : kBoxFaces)
    {
        float edgeSum = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f& from = corners[face[i]];
            // The mask wraps index 4 to 0, which closes the loop.
            const Vector3f& to = corners[face[(i + 1) & 3]];
            edgeSum += EdgeTerm(from.x, from.y, to.x, to.y);
        }
        // The rows share no outward winding, so the absolute value is taken per face; adding
        // signed sums could cancel faces against each other.
        sum += std::fabs(edgeSum);
    }
    return 0.5f * sum;
}

float PerspectiveBoxFaceAreaSum(const Vector3f* corners, float fieldOfViewDegrees, float nearPlane, float farPlane, float scale)
{
    Vector3f scaled[8];
    for (int i = 0; i < 8; ++i)
        scaled[i] = corners[i];
    ApplyPerspectiveScaling(scaled, 8, fieldOfViewDegrees, nearPlane, farPlane, scale);
    return BoxFaceAreaSumXY(scaled);
}

float DistanceScaledBoxFaceAreaSum(const Vector3f* corners, float a, float b, float c)
{
    Vector3f scaled[8];
    for (int i = 0; i < 8; ++i)
        scaled[i] = corners[i];
    ApplyDistanceScaling(scaled, 8, a, b, c);
    return BoxFaceAreaSumXY(scaled);
}

float PerspectiveTriangleArea(const Vector3f* triangle, float fieldOfViewDegrees, float nearPlane, float farPlane, float scale)
{
    Vector3f scaled[3] = {triangle[0], triangle[1], triangle[2]};
    ApplyPerspectiveScaling(scaled, 3, fieldOfViewDegrees, nearPlane, farPlane, scale);
    return std::fabs(TriangleSignedAreaXY(scaled));
}

float DistanceScaledTriangleArea(const Vector3f* triangle, float a, float b, float c)
{
    Vector3f scaled[3] = {triangle[0], triangle[1], triangle[2]};
    ApplyDistanceScaling(scaled, 3, a, b, c);
    return std::fabs(TriangleSignedAreaXY(scaled));
}
