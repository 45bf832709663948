// The interval-overlap test of two triangles, which also returns the segment where they cross.
#include "Runtime/Math/Intersection.h"

#include <cmath>

namespace
{
    // Tests two triangles for contact by comparing where each one cuts the line shared by their
    // planes. Signed distances of each triangle's vertices to the other's plane first reject pairs
    // lying wholly on one side. ComputeIntervals then turns the distances into an interval along
    // the line plus the two matching 3D points, and overlapping intervals give the crossing
    // segment. When the first triangle lies in the second's plane there is no such line, and a 2D
    // overlap test decides instead.
    const float kPlaneEpsilon = 1e-6f;

    // The distances come from unnormalised normals, so they are scaled by twice the triangle's
    // area and the threshold is not a length in world units. Snapping makes nearly touching
    // vertices count as lying in the plane, so the sign tests treat them consistently.
    inline float SnapToZero(float d) { return std::fabs(d) < kPlaneEpsilon ? 0.0f : d; }

    // Where the edges from v0 cross the other triangle's plane: the interval ends on the line
    // (projected coordinate) and the points themselves.
    void CrossingInterval(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, float p0, float p1, float p2,
        float d0, float d1, float d2, float* isect0, float* isect1, Vector3f* point0, Vector3f* point1)
    {
        // The distance changes linearly along an edge, so with d0 = 2 and d1 = -1 the plane is met
        // at t = 2/3. The caller must pass v0 such that d0 differs from both d1 and d2, or this
        // divides by zero.
        float t = d0 / (d0 - d1);
        *isect0 = p0 + (p1 - p0) * t;
        *point0 = v0 + (v1 - v0) * t;
        t = d0 / (d0 - d2);
        *isect1 = p0 + (p2 - p0) * t;
        *point1 = v0 + (v2 - v0) * t;
    }

    // Picks the vertex alone on its side of the plane; false when all three lie in it.
    bool ComputeIntervals(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, float p0, float p1, float p2,
        float d0, float d1, float d2, float d0d1, float d0d2, float* isect0, float* isect1, Vector3f* point0, Vector3f* point1)
    {
        // A positive product means two vertices share a side, so the third goes first: distances
        // 1, 2, -3 select v2, and its edge to v0 crosses at t = 0.75. The later branches handle
        // zeros, and always put first a vertex whose distance differs from the other two. The
        // callers have already rejected three distances of the same sign. The interval ends may
        // come out in either order.
        if (d0d1 > 0.0f)
            CrossingInterval(v2, v0, v1, p2, p0, p1, d2, d0, d1, isect0, isect1, point0, point1);
        else if (d0d2 > 0.0f)
            CrossingInterval(v1, v0, v2, p1, p0, p2, d1, d0, d2, isect0, isect1, point0, point1);
        else if (d1 * d2 > 0.0f || d0 != 0.0f)
            CrossingInterval(v0, v1, v2, p0, p1, p2, d0, d1, d2, isect0, isect1, point0, point1);
        else if (d1 != 0.0f)
            CrossingInterval(v1, v0, v2, p1, p0, p2, d1, d0, d2, isect0, isect1, point0, point1);
        else if (d2 != 0.0f)
            CrossingInterval(v2, v0, v1, p2, p0, p1, d2, d0, d1, isect0, isect1, point0, point1);
        else
            return false;
        return true;
    }

    bool EdgeCrossesEdge(float ax, float ay, const Vector3f& v0, const Vector3f& u0, const Vector3f& u1, int i0, int i1)
    {
        float bx = u0[i0] - u1[i0];
        float by = u0[i1] - u1[i1];
        float cx = v0[i0] - u0[i0];
        float cy = v0[i1] - u0[i1];
        // f is the determinant of the two edge directions, d / f the position along the v edge and
        // e / f that along the u edge. Both must lie in 0 to 1, which is checked against f by sign
        // without dividing. For (0,0)-(2,2) and (0,2)-(2,0), f = -8 and d = e = -4, so they cross
        // at the midpoints.
        float f = ay * bx - ax * by;
        float d = by * cx - bx * cy;
        if ((f > 0.0f && d >= 0.0f && d <= f) || (f < 0.0f && d <= 0.0f && d >= f))
        {
            float e = ax * cy - ay * cx;
            if (f > 0.0f)
                return e >= 0.0f && e <= f;
            return e <= 0.0f && e >= f;
        }
        // Parallel edges have f = 0 and land here, even when they overlap.
        return false;
    }

    bool EdgeCrossesTriangleEdges(const Vector3f& v0, const Vector3f& v1, const Vector3f& u0, const Vector3f& u1, const Vector3f& u2, int i0, int i1)
    {
        float ax = v1[i0] - v0[i0];
        float ay = v1[i1] - v0[i1];
        return EdgeCrossesEdge(ax, ay, v0, u0, u1, i0, i1) || EdgeCrossesEdge(ax, ay, v0, u1, u2, i0, i1)
            || EdgeCrossesEdge(ax, ay, v0, u2, u0, i0, i1);
    }

    bool PointInTriangle2D(const Vector3f& p, const Vector3f& u0, const Vector3f& u1, const Vector3f& u2, int i0, int i1)
    {
        auto side = [&](const Vector3f& from, const Vector3f& to)
        {
            float a = to[i1] - from[i1];
            float b = -(to[i0] - from[i0]);
            float c = -a * from[i0] - b * from[i1];
            return a * p[i0] + b * p[i1] + c;
        };
        float d0 = side(u0, u1);
        float d1 = side(u1, u2);
        float d2 = side(u2, u0);
        // Inside means the same sign for all three edges, which works for either winding. A point
        // exactly on an edge line gives zero and does not count as inside.
        return d0 * d1 > 0.0f && d0 * d2 > 0.0f;
    }

    bool CoplanarTrianglesOverlap(const Vector3f& n, const Vector3f& v0, const Vector3f& v1, const Vector3f& v2,
        const Vector3f& u0, const Vector3f& u1, const Vector3f& u2)
    {
        // Project onto the axis plane where the triangles have the largest area.
        Vector3f a = Abs(n);
        // The axis dropped is that of the normal's largest component: a normal of (0, 0, 5) keeps
        // x and y.
        int i0, i1;
        if (a.x > a.y)
        {
            if (a.x > a.z) { i0 = 1; i1 = 2; }
            else { i0 = 0; i1 = 1; }
        }
        else
        {
            if (a.z > a.y) { i0 = 0; i1 = 1; }
            else { i0 = 0; i1 = 2; }
        }

        if (EdgeCrossesTriangleEdges(v0, v1, u0, u1, u2, i0, i1) || EdgeCrossesTriangleEdges(v1, v2, u0, u1, u2, i0, i1)
            || EdgeCrossesTriangleEdges(v2, v0, u0, u1, u2, i0, i1))
            return true;
        // With no crossing edges the triangles are either apart or one contains the other, so one
        // vertex of each is enough to tell.
        return PointInTriangle2D(v0, u0, u1, u2, i0, i1) || PointInTriangle2D(u0, v0, v1, v2, i0, i1);
    }
}

bool IntersectTriangleTriangle(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2,
    const Vector3f& u0, const Vector3f& u1, const Vector3f& u2, int* coplanar, Vector3f* outPoint0, Vector3f* outPoint1)
{
    // The out points are written only when the result is true and coplanar is 0. The two early
    // rejections below return without writing coplanar either.
    Vector3f n1 = Cross(v1 - v0, v2 - v0);
    float planeOffset1 = -Dot(n1, v0);
    float du0 = SnapToZero(Dot(n1, u0) + planeOffset1);
    float du1 = SnapToZero(Dot(n1, u1) + planeOffset1);
    float du2 = SnapToZero(Dot(n1, u2) + planeOffset1);
    float du0du1 = du0 * du1;
    float du0du2 = du0 * du2;
    // The comparisons are strict, so a vertex lying in the plane never causes a rejection by
    // itself.
    if (du0du1 > 0.0f && du0du2 > 0.0f)
        return false;

    Vector3f n2 = Cross(u1 - u0, u2 - u0);
    float planeOffset2 = -Dot(n2, u0);
    float dv0 = SnapToZero(Dot(n2, v0) + planeOffset2);
    float dv1 = SnapToZero(Dot(n2, v1) + planeOffset2);
    float dv2 = SnapToZero(Dot(n2, v2) + planeOffset2);
    float dv0dv1 = dv0 * dv1;
    float dv0dv2 = dv0 * dv2;
    if (dv0dv1 > 0.0f && dv0dv2 > 0.0f)
        return false;

    // Project onto the largest component of the direction of the planes' line.
    Vector3f lineDirection = Cross(n1, n2);
    // Points on the line keep their order along any axis on which it moves, and the largest
    // component spreads them furthest, so one coordinate can stand in for the distance along the
    // line.
    int index = 0;
    float largest = std::fabs(lineDirection.x);
    if (std::fabs(lineDirection.y) > largest) { largest = std::fabs(lineDirection.y); index = 1; }
    if (std::fabs(lineDirection.z) > largest) index = 2;

    float isect1[2], isect2[2];
    Vector3f pointA0, pointA1, pointB0, pointB1;
    if (!ComputeIntervals(v0, v1, v2, v0[index], v1[index], v2[index], dv0, dv1, dv2, dv0dv1, dv0dv2,
            &isect1[0], &isect1[1], &pointA0, &pointA1))
    {
        *coplanar = 1;
        return CoplanarTrianglesOverlap(n1, v0, v1, v2, u0, u1, u2);
    }
    *coplanar = 0;
    ComputeIntervals(u0, u1, u2, u0[index], u1[index], u2[index], du0, du1, du2, du0du1, du0du2,
        &isect2[0], &isect2[1], &pointB0, &pointB1);

    // Records whether the ends were swapped, so that the 3D points can be matched to the sorted
    // ends below.
    int smallest1 = 0, smallest2 = 0;
    if (isect1[0] > isect1[1]) { float t = isect1[0]; isect1[0] = isect1[1]; isect1[1] = t; smallest1 = 1; }
    if (isect2[0] > isect2[1]) { float t = isect2[0]; isect2[0] = isect2[1]; isect2[1] = t; smallest2 = 1; }
    // Intervals that only touch at one value pass, and count as an intersection.
    if (isect1[1] < isect2[0] || isect2[1] < isect1[0])
        return false;

    // The overlap starts at the later of the two interval starts and ends at the earlier end.
    const Vector3f& startA = smallest1 == 0 ? pointA0 : pointA1;
    const Vector3f& endA = smallest1 == 0 ? pointA1 : pointA0;
    const Vector3f& startB = smallest2 == 0 ? pointB0 : pointB1;
    const Vector3f& endB = smallest2 == 0 ? pointB1 : pointB0;
    // With A covering 1 to 4 and B covering 2 to 6, the segment runs from B's start at 2 to A's
    // end at 4.
    if (isect2[0] < isect1[0])
    {
        *outPoint0 = startA;
        *outPoint1 = isect2[1] < isect1[1] ? endB : endA;
    }
    else
    {
        *outPoint0 = startB;
        *outPoint1 = isect2[1] > isect1[1] ? endA : endB;
    }
    return true;
}
