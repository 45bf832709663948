// Plane tests against boxes, spheres, rays, segments and polygons.
#include "Runtime/Math/Plane.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BoxLanes.h"
#include "Runtime/Math/BoxLanes8.h"
#include "Runtime/Math/Ray.h"
#if KAVRI_AVX_BOX_LANES
#include "Runtime/Utilities/ProcessorFeatures.h"
#endif

#include <cmath>
#include <emmintrin.h>

namespace
{
    // Signed distance of the box's nearest-to-front corner: below zero means entirely behind.
    inline bool BoxBehindPlane(const AABB& box, const Plane& plane)
    {
        const Vector3f& n = plane.m_Normal;
        const Vector3f& c = box.m_Center;
        const Vector3f& e = box.m_Extent;
        // Adding |n|·e moves from the centre to the corner farthest along the normal. With centre
        // y -1.5, extent 1 and an upward plane through the origin the sum is -1.5 + 1 = -0.5, so
        // the box is behind. The normal need not be unit length, as only the sign matters.
        float s = Dot(n, c) + plane.m_Distance + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
        // A NaN sum compares false, so such a box counts as not behind and is kept.
        return s < 0.0f;
    }

    inline __m128 AbsLanes(__m128 v)
    {
        // -0.0f has only its sign bit set, so and-not clears the sign of each lane and leaves the
        // magnitude bits alone.
        return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    }
}

// Each plane is judged alone, so the answer is conservative: a box outside the volume near an edge
// where two planes meet can still pass. A count of zero or less accepts the box.
bool IntersectsPlaneList(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (BoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

// The array parameter is really a pointer, so the compiler does not check that six planes are
// there.
bool IntersectsPlanes(const AABB& box, const Plane planes[6])
{
    return IntersectsPlaneList(box, planes, 6);
}

namespace
{
#if KAVRI_AVX_BOX_LANES
    // The leading whole eights of the boxes; gives how many boxes it answered.
    KAVRI_AVX int IntersectsPlanesOfEights(const AABB* boxes, int count, const PlaneLanes* lanes, uint64_t& inside)
    {
        int k = 0;
        for (; k + 8 <= count; k += 8)
        {
            const BoxLanes8 eight(BoxLanes(boxes + k), BoxLanes(boxes + k + 4));
            // A lane that falls behind one plane stays marked through the remaining planes, since
            // the results are only ORed together.
            __m256 behind = _mm256_setzero_ps();
            for (int i = 0; i < 6; ++i)
                behind = _mm256_or_ps(behind, BehindPlaneOfEight(lanes[i], eight));
            // Inverting sets the 24 unused high bits too, so they are masked off before the shift.
            // A movemask of 0x05 (boxes 0 and 2 behind) becomes 0xFA. The caller's cap of 64 boxes
            // keeps k at 56 or less.
            inside |= uint64_t(uint32_t(~_mm256_movemask_ps(behind)) & 255u) << k;
        }
        // For 13 boxes this is 8; the caller then takes boxes 8 to 11 as a four and box 12 by
        // itself.
        return k;
    }
#endif

    uint64_t IntersectsPlanesOfBoxesInSteps(const AABB* boxes, int count, const Plane planes[6], bool eightAtATime)
    {
        // The planes are spread into lanes once here, so the loops over boxes reuse them.
        PlaneLanes lanes[6];
        for (int i = 0; i < 6; ++i)
            lanes[i].Set(planes[i]);
        // The result has one bit per box, so boxes past the 64th are ignored. A negative count
        // passes through, runs no loop and gives 0.
        count = count < 64 ? count : 64;
        uint64_t inside = 0;
        int k = 0;
#if KAVRI_AVX_BOX_LANES
        // The check must happen at run time, because an AVX instruction faults on a processor
        // without it.
        if (eightAtATime && GetProcessorFeatures().hasAVX != 0)
            k = IntersectsPlanesOfEights(boxes, count, lanes, inside);
#endif
        for (; k + 4 <= count; k += 4)
        {
            const BoxLanes four(boxes + k);
            __m128 behind = _mm_setzero_ps();
            for (int i = 0; i < 6; ++i)
                behind = _mm_or_ps(behind, lanes[i].Behind(four));
            inside |= uint64_t(uint32_t(~_mm_movemask_ps(behind)) & 15u) << k;
        }
        // At most three boxes are left here. The 1 is widened before shifting because k can exceed
        // the width of an int.
        for (; k < count; ++k)
            if (IntersectsPlanes(boxes[k], planes))
                inside |= uint64_t(1) << k;
        return inside;
    }
}

uint64_t IntersectsPlanesOfBoxes(const AABB* boxes, int count, const Plane planes[6])
{
    return IntersectsPlanesOfBoxesInSteps(boxes, count, planes, true);
}

uint64_t IntersectsPlanesOfBoxesFourAtATime(const AABB* boxes, int count, const Plane planes[6])
{
    return IntersectsPlanesOfBoxesInSteps(boxes, count, planes, false);
}

bool IntersectsPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bounded by the word size, so that a mask with the top bit set cannot walk past plane 31.
    uint32_t bit = 1;
    // The loop ends once bit passes the highest set bit, so planes above that one are not read.
    // Mask 0x17 tests planes 0, 1, 2 and 4 and stops at i = 5, where 32 > 23. An empty mask
    // accepts the box.
    for (int i = 0; i < 32 && bit <= mask; ++i, bit <<= 1)
        if ((mask & bit) != 0 && BoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectsFirstPlanes(const Plane* planes, int count, const AABB& box)
{
    return IntersectsPlaneList(box, planes, count);
}

int PreparePlanesSoA(const Plane* planes, int count, PlaneGroupSoA* outGroups)
{
    if (count <= 0)
        return 0;
    int groupCount = (count + 3) / 4;
    for (int g = 0; g < groupCount; ++g)
    {
        for (int k = 0; k < 4; ++k)
        {
            int index = 4 * g + k;
            // Six planes fill two groups, with lanes 6 and 7 repeating plane 5. A repeated plane
            // cannot change the result, because a box must pass them all anyway, whereas unset
            // lanes could reject it.
            const Plane& plane = planes[index < count ? index : count - 1];
            outGroups[g].normalX[k] = plane.m_Normal.x;
            outGroups[g].normalY[k] = plane.m_Normal.y;
            outGroups[g].normalZ[k] = plane.m_Normal.z;
            outGroups[g].distance[k] = plane.m_Distance;
        }
    }
    return groupCount * 4;
}

// The lanes follow the scalar formula's order of operations so that both give the same bits.
bool IntersectsPlanesSoA(const AABB& box, const PlaneGroupSoA* groups, int planeCount)
{
    const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
    const __m128 zero = _mm_setzero_ps();
    // Both the real plane count and the padded one from PreparePlanesSoA work: 6 and 8 each visit
    // two groups.
    for (int g = 0; 4 * g < planeCount; ++g)
    {
        // An aligned load needs a 16-byte boundary, which PlaneGroupSoA's alignas gives; storage
        // that ignores it can fault.
        const __m128 nx = _mm_load_ps(groups[g].normalX);
        const __m128 ny = _mm_load_ps(groups[g].normalY);
        const __m128 nz = _mm_load_ps(groups[g].normalZ);
        const __m128 d = _mm_load_ps(groups[g].distance);
        __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz));
        s = _mm_add_ps(s, d);
        s = _mm_add_ps(s, _mm_mul_ps(AbsLanes(nx), ex));
        s = _mm_add_ps(s, _mm_mul_ps(AbsLanes(ny), ey));
        s = _mm_add_ps(s, _mm_mul_ps(AbsLanes(nz), ez));
        if (_mm_movemask_ps(_mm_cmplt_ps(s, zero)) != 0)
            return false;
    }
    return true;
}

// A radius of 0 makes this a point test. The normals must be unit length, or the distance and the
// radius are on different scales.
bool PointInsidePlanesSoA(const Vector4f& sphere, const PlaneGroupSoA* groups, int planeCount)
{
    const __m128 cx = _mm_set1_ps(sphere.x), cy = _mm_set1_ps(sphere.y), cz = _mm_set1_ps(sphere.z);
    const __m128 negativeRadius = _mm_set1_ps(-sphere.w);
    for (int g = 0; 4 * g < planeCount; ++g)
    {
        const __m128 nx = _mm_load_ps(groups[g].normalX);
        const __m128 ny = _mm_load_ps(groups[g].normalY);
        const __m128 nz = _mm_load_ps(groups[g].normalZ);
        const __m128 d = _mm_load_ps(groups[g].distance);
        __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz));
        s = _mm_add_ps(s, d);
        // With radius 1, a centre at -1.5 is rejected, while one at exactly -1 touches the plane
        // and is kept.
        if (_mm_movemask_ps(_mm_cmplt_ps(s, negativeRadius)) != 0)
            return false;
    }
    return true;
}

float DistanceBehindNearestPlane(const Vector3f& point, const Plane* planes, int count)
{
    bool behindAny = false;
    float nearest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        float s = Dot(planes[i].m_Normal, point) + planes[i].m_Distance;
        // Distances of -2, -5 and 7 give nearest = -2 and a result of 2. The flag lets the first
        // negative value in, as none is greater than the initial 0.
        if (s < 0.0f && (!behindAny || s > nearest))
        {
            nearest = s;
            behindAny = true;
        }
    }
    return behindAny ? -nearest : 0.0f;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t)
{
    float den = Dot(plane.m_Normal, ray.m_Direction);
    // A nearly parallel ray leaves *t unwritten.
    if (std::fabs(den) <= 1e-6f)
        return false;
    *t = (-Dot(plane.m_Normal, ray.m_Origin) - plane.m_Distance) / den;
    // *t has been written even when this is false, as for a plane behind the origin. It counts in
    // lengths of the ray direction, and an origin on the plane (0) is no hit.
    return *t > 0.0f;
}

bool IntersectRayPlaneFacing(const Ray& ray, const Plane& plane, float* t)
{
    // A positive product means the ray runs towards the front side, so it would meet the plane
    // from behind. *t is untouched then.
    if (Dot(plane.m_Normal, ray.m_Direction) > 0.0f)
        return false;
    return IntersectRayPlane(ray, plane, t);
}

float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int count, int* index)
{
    float best = -1.0f;
    *index = -1;
    for (int i = 0; i < count; ++i)
    {
        float den = Dot(planes[i].m_Normal, ray.m_Direction);
        if (!(den < 0.0f) || std::fabs(den) <= 1e-6f)
            continue;
        float t = (-Dot(planes[i].m_Normal, ray.m_Origin) - planes[i].m_Distance) / den;
        // A negative *index marks that nothing is found yet, since no positive t is below the
        // initial -1. The strict comparison keeps the earlier of two equally near planes.
        if (t > 0.0f && (*index < 0 || t < best))
        {
            best = t;
            *index = i;
        }
    }
    return best;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f* point)
{
    Vector3f delta = p1 - p0;
    // delta is not normalised, so t runs from 0 at p0 to 1 at p1, and a very short segment can
    // fall under the parallel limit.
    float den = Dot(plane.m_Normal, delta);
    if (std::fabs(den) <= 1e-6f)
        return false;
    float t = (-Dot(plane.m_Normal, p0) - plane.m_Distance) / den;
    if (t < 0.0f || t > 1.0f)
        return false;
    *point = p0 + delta * t;
    return true;
}

int ClipPolygonByPlaneWithTolerance(int count, const Vector3f* points, const Plane& plane, int8_t* classes, Vector3f* out)
{
    const float kOnPlaneTolerance = 0.001f;
    bool anyFront = false, anyBehind = false;
    for (int i = 0; i < count; ++i)
    {
        float s = plane.GetDistanceToPoint(points[i]);
        classes[i] = s > kOnPlaneTolerance ? 1 : (s < -kOnPlaneTolerance ? -1 : 0);
        anyFront |= classes[i] > 0;
        anyBehind |= classes[i] < 0;
    }
    // Tested before anyFront, so a polygon lying wholly within the tolerance is kept rather than
    // dropped.
    if (!anyBehind)
    {
        for (int i = 0; i < count; ++i)
            out[i] = points[i];
        return count;
    }
    if (!anyFront)
        return 0;

    // The crossing of edge A-B lies on the plane.
    auto crossing = [&plane](const Vector3f& a, const Vector3f& b)
    {
        float sa = plane.GetDistanceToPoint(a);
        float sb = plane.GetDistanceToPoint(b);
        // The ends lie more than the tolerance away on opposite sides, so the divisor is not zero.
        // Distances -1 and 1 give t = -1 / -2 = 0.5.
        float t = sa / (sa - sb);
        return a - (a - b) * t;
    };

    int outCount = 0;
    // Each step handles the edge from prev to k, beginning with the closing edge, and writes at
    // most two points. out must not be the input array, or vertices would be overwritten before
    // they are read.
    for (int k = 0; k < count; ++k)
    {
        int prev = k == 0 ? count - 1 : k - 1;
        if (classes[k] >= 0)
        {
            // A previous vertex of class 0 already serves as the crossing, so none is added. Both
            // calls pass the behind vertex first, so an edge walked either way gives the same
            // point.
            if (classes[k] > 0 && classes[prev] < 0)
                out[outCount++] = crossing(points[prev], points[k]);
            out[outCount++] = points[k];
        }
        else if (classes[prev] > 0)
        {
            out[outCount++] = crossing(points[k], points[prev]);
        }
    }
    return outCount;
}

bool IntersectLineSegments2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1, Vector2f* point)
{
    auto cross = [](const Vector2f& u, const Vector2f& v) { return u.x * v.y - u.y * v.x; };
    Vector2f da = a1 - a0;
    Vector2f db = b1 - b0;
    float den = cross(da, db);
    if (std::fabs(den) <= 1e-6f)
        return false;
    // Crossing with db cancels the second line's parameter. For (0,0)-(1,0) against a line through
    // (0.5,5) with direction (0,1), t = 0.5 / 1.
    float t = cross(b0 - a0, db) / den;
    // The small slack accepts hits at the ends despite rounding; t is not clamped, so the point
    // may lie slightly outside the segment.
    if (t < -1e-5f || t > 1.00001f)
        return false;
    *point = a0 + da * t;
    return true;
}
