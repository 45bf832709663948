// Ray, sphere, box, capsule and triangle overlap tests.
#include "Runtime/Math/Intersection.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Capsule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector4.h"

#include <cmath>
#include <limits>

// Answers whether simple shapes overlap and, for rays, at what distance, using free functions that
// keep no state between calls. The ray tests come in yes/no and distance forms that share one
// computation, so both forms agree on what counts as a hit. They write their out parameters only
// on a hit, so a caller must check the result first. Many of the volume tests find a squared
// distance and compare it with a squared radius. Whether mere touching counts differs between
// functions, so the choice of > or >= is part of each one's contract.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangleDistance(ray, a, b, c, &t);
}

// Solves origin + t * direction = a + u * e1 + v * e2 by Cramer's rule, without needing the plane
// first. For the triangle (0,0,0), (3,0,0), (0,3,0) and a ray from (1,1,5) along (0,0,-1), det is
// 9, u and v are 3/9 each and t is 45/9 = 5.
bool IntersectRayTriangleDistance(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT)
{
    const float kEpsilon = 1e-6f;
    Vector3f e1 = b - a;
    Vector3f e2 = c - a;
    Vector3f pv = Cross(ray.m_Direction, e2);
    float det = Dot(e1, pv);
    // A determinant near zero means a ray parallel to the plane or a triangle without area, and it
    // is the divisor below. Its sign only tells which face is hit, so the absolute value lets both
    // faces through.
    if (std::fabs(det) < kEpsilon)
        return false;
    float inverseDet = 1.0f / det;
    Vector3f tv = ray.m_Origin - a;
    float u = Dot(tv, pv) * inverseDet;
    if (u < 0.0f || u > 1.0f)
        return false;
    Vector3f qv = Cross(tv, e1);
    float v = Dot(ray.m_Direction, qv) * inverseDet;
    // With u already at least 0, this sum also bounds v from above. Points exactly on an edge
    // pass.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    float t = Dot(e2, qv) * inverseDet;
    if (t < 0.0f)
        return false;
    *outT = t;
    return true;
}

namespace
{
    // Returns the squared half chord, negative on a miss.
    inline bool RaySphereChord(const Ray& ray, const Sphere& sphere, float* tca, float* halfChordSqr)
    {
        // Returns false on a miss and leaves both outputs unset. On a hit, tca is the distance to
        // the point on the ray nearest the centre, and the chord reaches equally far to both sides
        // of it.
        Vector3f l = sphere.m_Center - ray.m_Origin;
        float projection = Dot(l, ray.m_Direction);
        float sqrDistance = Dot(l, l);
        float sqrRadius = sphere.m_Radius * sphere.m_Radius;
        // A centre behind the origin rules out a hit only when the origin is outside. From inside,
        // the ray must still leave the sphere.
        if (projection < 0.0f && sqrDistance > sqrRadius)
            return false;
        // Pythagoras gives the squared distance from centre to ray, which holds only for a unit
        // direction. A tangent ray with projection 10 and sqrDistance 104 has offset 104 - 100 =
        // 4, equal to the square of radius 2, and still hits.
        float sqrOffset = sqrDistance - projection * projection;
        if (sqrRadius < sqrOffset)
            return false;
        *tca = projection;
        *halfChordSqr = sqrRadius - sqrOffset;
        return true;
    }
}

bool IntersectRaySphere(const Ray& ray, const Sphere& sphere)
{
    float tca, halfChordSqr;
    return RaySphereChord(ray, sphere, &tca, &halfChordSqr);
}

bool IntersectRaySphereDistances(const Ray& ray, const Sphere& sphere, float* t0, float* t1)
{
    float tca, halfChordSqr;
    if (!RaySphereChord(ray, sphere, &tca, &halfChordSqr))
        return false;
    // The shared helper has rejected negative values, so the root is real. When the origin is
    // inside, t0 comes out negative and t1 positive.
    float halfChord = std::sqrt(halfChordSqr);
    *t0 = tca - halfChord;
    *t1 = tca + halfChord;
    return true;
}

// Treats the box as three pairs of parallel planes and intersects the ranges of t in which the ray
// lies between each pair. Whatever range remains after the three axes is the part inside the box.
bool IntersectRayAABBDistances(const Ray& ray, const AABB& box, float* outEnter, float* outExit)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    float tEnter = -kInfinity;
    float tExit = kInfinity;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A zero component gives an infinity on purpose. With the origin between the faces, t1 and
        // t2 are infinities of opposite sign and set no limit. Outside they share a sign: origin y
        // = 1.5 against faces at -1 and 1 gives minus infinity twice, and the box is rejected.
        float inverse = 1.0f / ray.m_Direction[axis];
        float offset = box.m_Center[axis] - ray.m_Origin[axis];
        float t1 = (offset - box.m_Extent[axis]) * inverse;
        float t2 = (offset + box.m_Extent[axis]) * inverse;
        // A NaN comes from an origin exactly on a slab face with a zero direction component:
        // the ray then runs inside the face plane and that slab sets no limit.
        if (!std::isnan(t1) && !std::isnan(t2))
        {
            // A negative direction component reaches the far face first, so the two values must be
            // ordered.
            float lo = t1 < t2 ? t1 : t2;
            float hi = t1 < t2 ? t2 : t1;
            if (lo > tEnter)
                tEnter = lo;
            if (hi < tExit)
                tExit = hi;
        }
        // An empty range means the ray passes by, and a negative exit means the box is behind. A
        // negative entry alone is kept, as it marks an origin inside.
        if (tEnter > tExit || tExit < 0.0f)
            return false;
    }
    *outEnter = tEnter;
    *outExit = tExit;
    return true;
}

bool IntersectRayAABBDistance(const Ray& ray, const AABB& box, float* tEnter)
{
    float tExit;
    return IntersectRayAABBDistances(ray, box, tEnter, &tExit);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box)
{
    float tEnter, tExit;
    return IntersectRayAABBDistances(ray, box, &tEnter, &tExit);
}

// Adapts the array form to the corner form and turns the integer flag into a bool. The flag is
// written whether or not the triangles meet.
bool TrianglesIntersect(const Vector3f a[3], const Vector3f b[3], Vector3f* segmentStart, Vector3f* segmentEnd, bool* coplanar)
{
    int coplanarFlag = 0;
    bool result = IntersectTriangleTriangle(a[0], a[1], a[2], b[0], b[1], b[2], &coplanarFlag, segmentStart, segmentEnd);
    *coplanar = coplanarFlag != 0;
    return result;
}

float SqrDistancePointLine(const Ray& line, const Vector3f& p)
{
    // Dividing by the squared length lets the direction have any non-zero length, and t is not
    // clamped. For direction (2,0,0) and point (-7,2,0), t is -14/4 = -3.5, the foot is (-7,0,0)
    // and the result is 4.
    float t = Dot(p - line.m_Origin, line.m_Direction) / Dot(line.m_Direction, line.m_Direction);
    return SqrMagnitude(p - (line.m_Origin + line.m_Direction * t));
}

// The centre stays at the origin wherever the points lie, so this is not the smallest enclosing
// sphere. Comparing squared lengths leaves a single root for the end, and a count of zero gives
// radius 0.
void ComputeOriginBoundingSphere(Sphere* out, const Vector3f* points, int count)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        float sqrLength = SqrMagnitude(points[i]);
        if (sqrLength > largest)
            largest = sqrLength;
    }
    out->m_Center = Vector3f::zero;
    out->m_Radius = std::sqrt(largest);
}

// Strict, so touching is no overlap and a sphere of radius 0 is never reported.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return sphere.m_Radius * sphere.m_Radius > SqrDistancePointAABB(sphere.m_Center, box);
}

bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere)
{
    return sphere.m_Radius * sphere.m_Radius >= SqrDistancePointAABB(sphere.m_Center, box);
}

// Without non-uniform scale the sphere is moved into box space, where it is still a sphere.
// Non-uniform scale would turn it into an ellipsoid there, so that case is worked out in world
// space instead.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& m, int transformType, const Sphere& worldSphere)
{
    const Vector3f& c = localBox.m_Center;
    const Vector3f& e = localBox.m_Extent;
    const Vector3f& s = worldSphere.m_Center;
    const float r = worldSphere.m_Radius;

    if ((transformType & kNonUniformScaleTransform) != 0)
    {
        Vector3f o = s - m.MultiplyPoint3(c);
        // The box centre belongs to the box, so a sphere containing it overlaps whatever the axes
        // are.
        if (r * r > SqrMagnitude(o))
            return true;

        Vector3f columns[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
        Vector3f axes[3];
        float scales[3];
        for (int i = 0; i < 3; ++i)
        {
            scales[i] = Magnitude(columns[i]);
            // A column of zero length is kept as it is, since dividing by its length would give
            // NaN.
            axes[i] = scales[i] > 0.0f ? columns[i] / scales[i] : columns[i];
        }

        float skew = std::fabs(Dot(axes[0], axes[1]));
        skew = std::fmax(skew, std::fabs(Dot(axes[1], axes[2])));
        skew = std::fmax(skew, std::fabs(Dot(axes[0], axes[2])));
        // On perpendicular axes the excess beyond each half size is independent, so the squares
        // add up to the squared distance.
        if (skew <= 1e-4f)
        {
            float sqrDistance = 0.0f;
            for (int i = 0; i < 3; ++i)
            {
                // Scale 4 and extent 0.5 give a half size of 2. A centre 2.4 along that axis
                // leaves 0.4, within radius 0.5, while 2.6 leaves 0.6 and misses.
                float d = std::fabs(Dot(axes[i], o)) - std::fabs(scales[i] * e[i]);
                d = d > 0.0f ? d : 0.0f;
                sqrDistance += d * d;
            }
            return r * r > sqrDistance;
        }

        // Skewed axes: the face normals are the rows of the inverse axis matrix.
        Matrix4x4f axisMatrix, inverse;
        axisMatrix.SetBasis(axes[0], axes[1], axes[2]);
        Matrix4x4f::InvertAffine(axisMatrix, inverse);
        // Transposing moves the rows into the columns, where the axis getters can read them as
        // normals.
        inverse.Transpose();
        float largest = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            Vector3f n = i == 0 ? inverse.GetAxisX() : (i == 1 ? inverse.GetAxisY() : inverse.GetAxisZ());
            float length = Magnitude(n);
            n = length > 1e-5f ? n / length : Vector3f::zero;
            // Each normal is perpendicular to the other two axes, so only the box's own column
            // adds to the half thickness along it.
            float d = std::fabs(Dot(n, o)) - std::fabs(e[i] * Dot(columns[i], n));
            d = d > 0.0f ? d : 0.0f;
            // The largest distance to a pair of face planes never exceeds the true distance. A
            // rejection is therefore certain, while near an edge or corner the test can accept a
            // sphere that stays just short of the box.
            if (i == 0 || d > largest)
                largest = d;
        }
        return r > largest;
    }

    float k = transformType != 0 ? 1.0f / Magnitude(m.GetAxisX()) : 1.0f;
    Vector3f toCenter = s - m.GetPosition();
    // The dot products apply the transpose, which is the inverse rotation times the scale, so two
    // factors of k are needed to reach the inverse. With scale 2 and a centre at x = 2.9, 5.8 *
    // 0.25 gives 1.45.
    Vector3f localCenter = Vector3f(Dot(m.GetAxisX(), toCenter), Dot(m.GetAxisY(), toCenter), Dot(m.GetAxisZ(), toCenter)) * (k * k);
    float localRadius = r * k;
    return localRadius * localRadius > SqrDistancePointAABB(localCenter, localBox);
}

float Clamp01Ratio(float a, float b)
{
    // Both ends are settled before the division, so b is never zero there. A ratio of 0 to 0 gives
    // 0, which the capsule test relies on for a capsule without length.
    if (a <= 0.0f)
        return 0.0f;
    if (a >= b)
        return 1.0f;
    return a / b;
}

// Finds the closest points of the two core segments, at s on the first and t on the second, and
// compares their distance with the summed radii. The unbounded solution is s = sn / den and t = tn
// / den; numerators are compared with denominators first, so a division happens only once its
// result is known to lie in range.
bool IntersectCapsuleCapsule(const Capsule& capsuleA, const Capsule& capsuleB)
{
    const Vector3f& p0 = capsuleA.m_Start;
    const Vector3f& q0 = capsuleB.m_Start;
    Vector3f d1 = capsuleA.m_End - p0;
    Vector3f d2 = capsuleB.m_End - q0;
    Vector3f r = p0 - q0;
    float a = Dot(d1, d1);
    float e = Dot(d2, d2);
    float b = Dot(d1, d2);
    float c = Dot(d1, r);
    float f = Dot(d2, r);
    // Equals the squared length of the cross product of d1 and d2, so it vanishes for parallel
    // segments and for a segment without length.
    float den = a * e - b * b;

    float s = 0.0f, t = 0.0f;
    // 1: t at 1, s clamped; 0: t at 0, s clamped; -1: both known.
    int clampedEnd = -1;
    float sn = b * f - e * c;
    // Parallel segments have no single closest pair, so they share the branch for s = 0 and start
    // from capsuleA.m_Start. If t then has to be clamped, s is solved again below.
    if (den > 1e-5f && sn > 0.0f)
    {
        if (den <= sn)
        {
            if (f + b > 0.0f)
            {
                if (e > f + b) { s = 1.0f; t = (f + b) / e; }
                else clampedEnd = 1;
            }
            else
                clampedEnd = 0;
        }
        else
        {
            float tn = f * a - b * c;
            if (tn > 0.0f)
            {
                if (den > tn) { s = sn / den; t = tn / den; }
                else clampedEnd = 1;
            }
            else
                clampedEnd = 0;
        }
    }
    else
    {
        if (f > 0.0f)
        {
            if (e > f) { s = 0.0f; t = f / e; }
            else clampedEnd = 1;
        }
        else
            clampedEnd = 0;
    }

    // Fixing t at an end moves the best s, so it is recomputed as the clamped projection of that
    // end onto the first segment. Keeping the old s would overstate the distance.
    if (clampedEnd == 1)
    {
        t = 1.0f;
        s = Clamp01Ratio(b - c, a);
    }
    else if (clampedEnd == 0)
    {
        t = 0.0f;
        s = Clamp01Ratio(-c, a);
    }

    Vector3f closestA = p0 * (1.0f - s) + capsuleA.m_End * s;
    Vector3f closestB = q0 * (1.0f - t) + capsuleB.m_End * t;
    float radii = capsuleA.m_Radius + capsuleB.m_Radius;
    return radii * radii >= SqrMagnitude(closestA - closestB);
}

bool IntersectCapsuleSphere(const Capsule& capsule, const Sphere& sphere)
{
    Vector3f axis = capsule.m_End - capsule.m_Start;
    float g = SqrMagnitude(axis);
    float t = 0.0f;
    // A very short axis is treated as a point at m_Start, which also keeps the division away from
    // zero.
    if (g >= 1e-5f)
    {
        t = Dot(sphere.m_Center - capsule.m_Start, axis) / g;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    Vector3f closest = capsule.m_Start * (1.0f - t) + capsule.m_End * t;
    float radii = capsule.m_Radius + sphere.m_Radius;
    return radii * radii >= SqrMagnitude(sphere.m_Center - closest);
}

namespace
{
    // Region method for the squared distance from a point to triangle base + s e0 + t e1.
    float SqrDistancePointTriangleRegions(const Vector3f& diff, const Vector3f& edge0, const Vector3f& edge1, float c)
    {
        // The squared distance is a quadratic in s and t, with diff running from the point to the
        // base corner and c its squared length. The s and t below are still multiplied by det, so
        // regions can be chosen before any division.
        float a00 = Dot(edge0, edge0);
        float a01 = Dot(edge0, edge1);
        float a11 = Dot(edge1, edge1);
        float b0 = Dot(diff, edge0);
        float b1 = Dot(diff, edge1);
        float det = std::fabs(a00 * a11 - a01 * a01);
        float s = a01 * b1 - a11 * b0;
        float t = a01 * b0 - a00 * b1;

        auto interior = [&](float u, float v) { return u * (a00 * u + a01 * v + 2.0f * b0) + v * (a01 * u + a11 * v + 2.0f * b1) + c; };
        // Closest point on edge s = 0 (t in [0, 1]) or on edge t = 0 (s in [0, 1]).
        auto onEdge1 = [&]() { if (b1 >= 0.0f) return c; if (-b1 >= a11) return a11 + 2.0f * b1 + c; float v = -b1 / a11; return b1 * v + c; };
        auto onEdge0 = [&]() { if (b0 >= 0.0f) return c; if (-b0 >= a00) return a00 + 2.0f * b0 + c; float u = -b0 / a00; return b0 * u + c; };

        if (s + t <= det)
        {
            if (s < 0.0f)
            {
                // Beyond the base corner, the sign of b0 tells whether going along edge0 gets
                // closer. If not, edge1 is tried, which falls back to the corner itself.
                if (t < 0.0f)
                    return b0 < 0.0f ? onEdge0() : onEdge1();
                return onEdge1();
            }
            if (t < 0.0f)
                return onEdge0();
            // Corners on one line end here when s and t are both zero. The huge result makes the
            // caller report no hit.
            if (det == 0.0f)
                return std::numeric_limits<float>::max();
            float inverseDet = 1.0f / det;
            return interior(s * inverseDet, t * inverseDet);
        }

        // The squared length of the third edge, which joins the ends of edge0 and edge1.
        float denom = a00 - 2.0f * a01 + a11;
        if (s < 0.0f)
        {
            float tmp0 = a01 + b0;
            float tmp1 = a11 + b1;
            // This region borders both the third edge and edge1. The comparison asks whether
            // moving from the end of edge1 along the third edge reduces the distance; if not, the
            // answer lies on edge1. The branch for negative t mirrors this with the edges swapped.
            if (tmp1 > tmp0)
            {
                float numer = tmp1 - tmp0;
                if (numer >= denom)
                    return a00 + 2.0f * b0 + c;
                float u = numer / denom;
                return interior(u, 1.0f - u);
            }
            if (tmp1 <= 0.0f)
                return a11 + 2.0f * b1 + c;
            if (b1 >= 0.0f)
                return c;
            float v = -b1 / a11;
            return b1 * v + c;
        }
        if (t < 0.0f)
        {
            float tmp0 = a01 + b1;
            float tmp1 = a00 + b0;
            if (tmp1 > tmp0)
            {
                float numer = tmp1 - tmp0;
                if (numer >= denom)
                    return a11 + 2.0f * b1 + c;
                float v = numer / denom;
                return interior(1.0f - v, v);
            }
            if (tmp1 <= 0.0f)
                return a00 + 2.0f * b0 + c;
            if (b0 >= 0.0f)
                return c;
            float u = -b0 / a00;
            return b0 * u + c;
        }
        // Minimises along the third edge, with u as the share of edge0. For legs of 10 and the
        // point (5.6,5.6,0), numer is 100 and denom 200, so u is 0.5 and the squared distance
        // 0.72.
        float numer = a11 + b1 - a01 - b0;
        if (numer <= 0.0f)
            return a11 + 2.0f * b1 + c;
        if (numer >= denom)
            return a00 + 2.0f * b0 + c;
        float u = numer / denom;
        return interior(u, 1.0f - u);
    }
}

bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f& center = sphere.m_Center;
    float sqrRadius = sphere.m_Radius * sphere.m_Radius;
    // Testing the corners first accepts simple hits early, and it also finds a corner hit on a
    // triangle without area.
    if (SqrMagnitude(b - center) <= sqrRadius || SqrMagnitude(c - center) <= sqrRadius)
        return true;
    Vector3f diff = a - center;
    float sqrToBase = SqrMagnitude(diff);
    if (sqrToBase <= sqrRadius)
        return true;
    float sqrDistance = SqrDistancePointTriangleRegions(diff, b - a, c - a, sqrToBase);
    // Rounding can take the expanded form slightly below zero.
    return sqrRadius >= std::fabs(sqrDistance);
}

// Multiplies area, both factors, the squared sine of half the angle and the absolute cosine to the
// normal, then divides by the distance. The point must differ from the centroid, because the
// distance is a divisor.
float ComputeTriangleProjectedWeight(const Vector3f triangle[3], float angleDegrees, float factor1, float factor2, const Vector3f& point)
{
    const Vector3f& p0 = triangle[0];
    const Vector3f& p1 = triangle[1];
    const Vector3f& p2 = triangle[2];
    float area = 0.5f * Magnitude(Cross(p1 - p0, p2 - p0));
    Vector3f normal = Normalize(Cross(p0 - p1, p1 - p2));
    Vector3f toPoint = point - (p0 + p1 + p2) / 3.0f;
    float distance = Magnitude(toPoint);
    float cosTheta = Dot(toPoint / distance, normal);
    // Halves the angle and converts it to radians, so 60 degrees gives sin 30 = 0.5.
    float s = std::sin(0.5f * angleDegrees / 360.0f * 2.0f * 3.1415927f);
    return area * s * factor1 * factor2 * s * std::fabs(cosTheta) / distance;
}
