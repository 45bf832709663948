// Point-to-segment distances, triangle heights and the segment clip against a convex polygon.
#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"

#include <cmath>

// Projects points onto segments, interpolates heights over triangles and cuts segments by convex
// polygons. The functions share no state and hand extra results back through leading reference
// parameters. Both distance functions clamp the projection parameter to the segment before
// measuring, so points beyond an end are measured to that end. The height and clip routines work
// in x and z alone; the first solves for barycentric weights, the second narrows a parameter range
// one polygon edge at a time.
float SqrDistancePointSegmentXZ(float& t, const float* point, const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float wx = point[0] - a.x;
    const float wz = point[2] - a.z;
    const float len2 = dx * dx + dz * dz;
    if (len2 == 0.0f)
    {
        t = 0.0f;
        return wx * wx + wz * wz;
    }
    float s = (dx * wx + dz * wz) / len2;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    t = s;
    const float ex = dx * s - wx;
    const float ez = dz * s - wz;
    return ex * ex + ez * ez;
}

// With all three axes counted, a vertical segment has a length: point (1, 1, 0) against (0, 0,
// 0)-(0, 2, 0) gives t = 0.5 and a squared distance of 1.
float SqrDistancePointSegment(float& t, const Vector3f& point, const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = b - a;
    const Vector3f w = point - a;
    const float len2 = Dot(d, d);
    // A segment reduced to a point would divide by zero below, so the distance to a is returned.
    if (len2 == 0.0f)
    {
        t = 0.0f;
        return Dot(w, w);
    }
    float s = Dot(d, w) / len2;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    t = s;
    const Vector3f e = d * s - w;
    return e.x * e.x + e.y * e.y + e.z * e.z;
}

// Writes p - a as u * (c - a) + v * (b - a) in x and z and solves for u and v by dot products. The
// y of p plays no part.
bool ClosestHeightPointTriangle(float& height, const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const float acx = c.x - a.x, acz = c.z - a.z;
    const float abx = b.x - a.x, abz = b.z - a.z;
    const float apx = p.x - a.x, apz = p.z - a.z;
    const float dot00 = acx * acx + acz * acz;
    const float dot01 = acx * abx + acz * abz;
    const float dot02 = acx * apx + acz * apz;
    const float dot11 = abx * abx + abz * abz;
    const float dot12 = abx * apx + abz * apz;
    // For a triangle with exactly no area in x and z this is infinite, u and v become infinite or
    // NaN, and the range test below fails.
    const float inv = 1.0f / (dot00 * dot11 - dot01 * dot01);
    const float u = (dot11 * dot02 - dot01 * dot12) * inv;
    const float v = (dot00 * dot12 - dot01 * dot02) * inv;
    // Points on an edge come out a rounding step outside: the slack keeps them on the triangle.
    const float kSlack = 0.0001f;
    if (u >= -kSlack && v >= -kSlack && u + v <= 1.0f + kSlack)
    {
        // u weighs c and v weighs b. With heights 0, 2 and 4 at a, b and c, u = v = 0.5 gives 0 +
        // 2 + 1 = 3.
        height = a.y + (c.y - a.y) * u + (b.y - a.y) * v;
        return true;
    }
    return false;
}

bool IntersectSegmentPoly2D(float& tmin, float& tmax, int& segMin, int& segMax, const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int count)
{
    const float kParallel = 1e-8f;
    tmin = 0.0f;
    tmax = 1.0f;
    segMin = -1;
    segMax = -1;
    const float dirX = p1.x - p0.x;
    const float dirZ = p1.z - p0.z;
    // j trails i and starts at the last vertex, so the closing edge is tested first. With no
    // vertices the whole segment passes.
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float edgeX = verts[i].x - verts[j].x;
        const float edgeZ = verts[i].z - verts[j].z;
        const float diffX = p0.x - verts[j].x;
        const float diffZ = p0.z - verts[j].z;
        // n is positive when p0 is on the inner side of the edge. That side value changes along
        // the segment as n - t * d, so it reaches zero at t = n / d, and a negative d means the
        // segment is entering.
        const float n = edgeZ * diffX - edgeX * diffZ;
        const float d = dirZ * edgeX - dirX * edgeZ;
        if (std::fabs(d) < kParallel)
        {
            // Parallel: either wholly outside this edge's half-plane, or no constraint from it.
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / d;
        if (d < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                segMin = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else if (t < tmax)
        {
            tmax = t;
            segMax = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}
