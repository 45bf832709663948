// Half-space clipping, outline thinning and hulls, and the obstacle shapes within a band.
#include "Modules/AI/Geometry/NavMeshGeometryHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Positive when v lies counterclockwise of u with y pointing up: (1,0) and (0,1) give 1. The
    // wedge and side tests below depend on this sign.
    inline float Cross2D(const Vector2f& u, const Vector2f& v) { return u.x * v.y - u.y * v.x; }
    inline float Clamp01(float x) { return x < 0.0f ? 0.0f : std::min(1.0f, x); }
    inline Vector2f LerpXZ(const Vector2f& a, const Vector2f& b, float t) { return a * (1.0f - t) + b * t; }

    // The capsule quantities every capsule function starts from.
    struct CapsuleFrame
    {
        // lowY and highY are the heights of the core segment's ends, without the round caps. m is
        // the allowance for tilt: 0 for an upright capsule, r for a flat one.
        float r, h, ay, m, lowY, highY, span;
        Vector2f bottom, top;
        Vector2f Point(float t) const { return LerpXZ(bottom, top, t); }
    };

    // Expects a unit axis. With radius 0.5, half length 1, an upright axis and centre height 2,
    // lowY is 1, highY is 3, span is 2 and m is 0.
    CapsuleFrame MakeCapsuleFrame(const Vector3f& c, const Vector3f& e, const Vector3f& axis)
    {
        CapsuleFrame f;
        CapsuleRadiusAndHalfLength(f.r, f.h, e);
        // Turning the axis upward leaves the capsule's shape unchanged and guarantees that
        // "bottom" is the lower end and span is not negative.
        Vector3f a = axis.y < 0.0f ? -axis : axis;
        f.ay = a.y;
        f.bottom = Vector2f(c.x - f.h * a.x, c.z - f.h * a.z);
        f.top = Vector2f(c.x + f.h * a.x, c.z + f.h * a.z);
        f.lowY = c.y - f.h * a.y;
        f.highY = c.y + f.h * a.y;
        f.m = (1.0f - f.ay) * f.r;
        f.span = f.highY - f.lowY;
        return f;
    }

    // The span is 0 for a flat capsule or one without a core segment. The ratio then snaps to one
    // end instead of dividing by zero.
    float SafeRatio(float num, float den) { return den != 0.0f ? num / den : (num > 0.0f ? 1.0f : 0.0f); }
}

// Clips the polygon in place against one plane after another, keeping the side where Dot(normal,
// p) + d is at most 0. The result can be empty, or have fewer than three points when the polygon
// only touches a plane.
void ClipPolygonByHalfSpaces(dynamic_array<Vector3f>& points, const NavMeshHalfSpace* halfSpaces, int halfSpaceCount, dynamic_array<Vector3f>& scratch)
{
    // Distances for up to 35 vertices fit on the stack. The count is checked anew for each plane,
    // because a clip can add vertices.
    constexpr size_t kTable = 35;
    float table[kTable];
    dynamic_array<float> large(kMemTempAlloc);
    for (int h = 0; h < halfSpaceCount && !points.empty(); ++h)
    {
        const NavMeshHalfSpace& plane = halfSpaces[h];
        const size_t n = points.size();
        float* dist = table;
        if (n > kTable)
        {
            large.resize_uninitialized(n);
            dist = large.data();
        }
        float lo = 3.4028235e38f, hi = -3.4028235e38f;
        for (size_t v = 0; v < n; ++v)
        {
            dist[v] = Dot(plane.normal, points[v]) + plane.d;
            lo = std::min(lo, dist[v]);
            hi = std::max(hi, dist[v]);
        }
        // No vertex lies outside, so this plane leaves the points as they are.
        if (!(hi > 0.0f))
            continue;
        // The comparison is strict: a vertex exactly on the plane sends the polygon through the
        // clipping, and that vertex survives.
        if (lo > 0.0f)
        {
            points.clear();
            return;
        }
        scratch.clear();
        for (size_t cur = 0, prev = n - 1; cur < n; prev = cur++)
        {
            const float dc = dist[cur], dp = dist[prev];
            // Coming back inside, the crossing is added before the vertex to keep the outline's
            // order. Distances -1 and 3 give t = 0.25, a quarter of the way from the inside
            // vertex. Strict tests mean a vertex on the plane is kept once, without an extra
            // crossing.
            if (dc < 0.0f && dp > 0.0f)
            {
                const float t = -dc / (dp - dc);
                scratch.push_back(points[cur] * (1.0f - t) + points[prev] * t);
                scratch.push_back(points[cur]);
            }
            else if (dc > 0.0f && dp < 0.0f)
            {
                // Going outside adds only the crossing. It is again measured from the inside
                // vertex, so an edge walked in either direction yields the same point.
                const float t = -dp / (dc - dp);
                scratch.push_back(points[prev] * (1.0f - t) + points[cur] * t);
            }
            else if (dc <= 0.0f)
                scratch.push_back(points[cur]);
        }
        points.assign(scratch.begin(), scratch.end());
    }
}

// Walks the closed outline once and drops points closer than the tolerance to the segment between
// their current neighbours. It never goes below two points.
void SimplifyPolygon2D(dynamic_array<Vector2f>& outline, float tolerance)
{
    if (outline.size() <= 2)
        return;
    const float tol2 = tolerance * tolerance;
    size_t i = 0;
    for (;;)
    {
        const size_t n = outline.size();
        const Vector2f prev = outline[i == 0 ? n - 1 : i - 1];
        const Vector2f next = outline[i + 1 >= n ? 0 : i + 1];
        const Vector2f p = outline[i];
        const Vector2f d = next - prev;
        const float len2 = SqrMagnitude(d);
        float d2;
        // Both neighbours coincide, so there is no direction to project on and the distance to
        // that one position is used.
        if (len2 == 0.0f)
            d2 = SqrMagnitude(p - prev);
        else
        {
            const float t = std::clamp(Dot(p - prev, d) / len2, 0.0f, 1.0f);
            d2 = SqrMagnitude(prev + d * t - p);
        }
        // With neighbours (0,0) and (2,0), point (1,0.1) and tolerance 0.2, 0.01 is below 0.04 and
        // the point goes. The index then stays put, as the following point has moved into it. A
        // tolerance of 0 removes nothing.
        if (d2 < tol2)
        {
            outline.erase(outline.begin() + i);
            if (outline.size() <= 2 || i >= outline.size())
                return;
        }
        else
        {
            if (i + 1 >= outline.size())
                return;
            ++i;
        }
    }
}

// Builds the hull as two monotone chains, clockwise with y up, and sorts the caller's points on
// the way. Repeated points and points along an edge drop out; input on a single line leaves fewer
// than three, so callers check the count.
void ConvexHull2D(dynamic_array<Vector2f>& hull, dynamic_array<Vector2f>& points)
{
    hull.clear();
    if (points.empty())
        return;
    // One extra place, because the starting point is pushed again at the end of the second chain.
    hull.reserve(points.size() + 1);
    std::sort(points.begin(), points.end(), [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto turn = [](const Vector2f& o, const Vector2f& a, const Vector2f& p) { return (a.y - o.y) * (p.x - o.x) - (a.x - o.x) * (p.y - o.y); };
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (hull.size() >= 2 && turn(hull[hull.size() - 2], hull[hull.size() - 1], points[i]) <= 0.0f)
            hull.pop_back();
        hull.push_back(points[i]);
    }
    // Lower limit for the second pass, so that its popping can't eat into the finished first
    // chain.
    const size_t k = hull.size() + 1;
    for (size_t i = points.size() - 1; i-- > 0;)
    {
        while (hull.size() >= k && turn(hull[hull.size() - 2], hull[hull.size() - 1], points[i]) <= 0.0f)
            hull.pop_back();
        hull.push_back(points[i]);
    }
    // The second chain ends on the starting point, which is already the first entry.
    hull.pop_back();
}

// Extents (0.5, 1, 0.3) give radius 0.5 and half length 0.5. When e.y is no larger than the
// radius, the half length is 0 and the capsule becomes a sphere.
void CapsuleRadiusAndHalfLength(float& radius, float& halfLength, const Vector3f& e)
{
    radius = e.z > e.x ? e.z : e.x;
    halfLength = e.y - radius > 0.0f ? e.y - radius : 0.0f;
}

// Projects the core segment on each world axis and adds the radius, which is the same in every
// direction.
void CapsuleBoundsExtents(Vector3f& out, const Vector3f& e, const Vector3f&, const Vector3f& a)
{
    float r, h;
    CapsuleRadiusAndHalfLength(r, h, e);
    out = Vector3f(std::fabs(a.x) * h + r, std::fabs(a.y) * h + r, std::fabs(a.z) * h + r);
}

void BoxBoundsExtents(Vector3f& out, const Vector3f& e, const Vector3f& a0, const Vector3f& a1, const Vector3f& a2)
{
    out.x = std::fabs(a0.x) * e.x + std::fabs(a1.x) * e.y + std::fabs(a2.x) * e.z;
    out.y = std::fabs(a0.y) * e.x + std::fabs(a1.y) * e.y + std::fabs(a2.y) * e.z;
    out.z = std::fabs(a0.z) * e.x + std::fabs(a1.z) * e.y + std::fabs(a2.z) * e.z;
}

// Bits 0, 1 and 2 of the index choose the sign along a0, a1 and a2, so corner 5 is +a0, -a1, +a2.
// The edge table in SliceBoxByBand relies on this numbering.
void GetBoxCorners(Vector3f out[8], const Vector3f& c, const Vector3f& e, const Vector3f& a0, const Vector3f& a1, const Vector3f& a2)
{
    for (int i = 0; i < 8; ++i)
        out[i] = c + a0 * ((i & 1) ? e.x : -e.x) + a1 * ((i & 2) ? e.y : -e.y) + a2 * ((i & 4) ? e.z : -e.z);
}

// Gives the capsule's footprint within heights b0 to b1: 0 means no overlap, 1 a disc at ends[0],
// 2 a disc swept between both ends. ends[1] is written only for 2, and the radius only when the
// result is not 0.
int SliceCapsuleByBand(Vector2f ends[2], float& radius, const Vector3f& c, const Vector3f& e, const Vector3f& axis, float b0, float b1)
{
    const CapsuleFrame f = MakeCapsuleFrame(c, e, axis);
    if (b1 < f.lowY)
    {
        const float d = f.lowY - b1;
        if (d > f.r)
            return 0;
        ends[0] = f.bottom;
        // Only the lower cap reaches the band, so the radius is that of the cap's circle at
        // distance d: r 0.5 and d 0.3 give 0.4.
        radius = std::sqrt(f.r * f.r - d * d);
        // A nearly upright capsule projects to almost one spot, so a single disc will do.
        if (f.ay > 0.99f)
            return 1;
        ends[1] = f.r > f.highY - b1 ? f.top : f.Point(Clamp01(SafeRatio(f.m + d, f.span)));
        return 2;
    }
    if (b0 > f.highY)
    {
        const float d = b0 - f.highY;
        if (d > f.r)
            return 0;
        ends[0] = f.top;
        radius = std::sqrt(f.r * f.r - d * d);
        if (f.ay > 0.99f)
            return 1;
        ends[1] = f.r > b0 - f.lowY ? f.bottom : f.Point(Clamp01(SafeRatio(b0 - f.lowY - f.m, f.span)));
        return 2;
    }
    // The band meets the core segment's height range, so the full radius applies and m widens the
    // cut both ways. With lowY 0, span 2, m 0.25 and a band from 0.75 to 1.25, the ends lie at t =
    // 0.25 and 0.75.
    ends[0] = b0 <= f.lowY ? f.bottom : f.Point(Clamp01(SafeRatio(b0 - f.lowY - f.m, f.span)));
    ends[1] = b1 >= f.highY ? f.top : f.Point(Clamp01(SafeRatio(b1 - f.lowY + f.m, f.span)));
    radius = f.r;
    return 2;
}

// Tests a circle of radius rho around the point, seen from above, against the footprint from
// SliceCapsuleByBand. Distance 1, slice radius 0.5 and rho 0.75 give depth 0.25. Mere touching
// counts as a hit with depth 0.
bool CapsuleBandPenetration(float& depth, const Vector3f& c, const Vector3f& e, const Vector3f& axis, const Vector3f& point, float rho, float b0, float b1)
{
    depth = 0.0f;
    Vector2f ends[2];
    float sliceRadius = 0.0f;
    const int kind = SliceCapsuleByBand(ends, sliceRadius, c, e, axis, b0, b1);
    if (kind == 0)
        return false;
    const Vector2f p(point.x, point.z);
    float dist;
    if (kind == 1)
        dist = Magnitude(p - ends[0]);
    else
    {
        Vector2f d = ends[1] - ends[0];
        const float len = Magnitude(d);
        // A very short segment is not normalised, which avoids dividing by almost nothing; q stays
        // within its tiny length anyway.
        if (len > 0.00001f)
            d = d * (1.0f / len);
        const float q = std::clamp(Dot(p - ends[0], d), 0.0f, len);
        dist = Magnitude(ends[0] + d * q - p);
    }
    const float s = dist - sliceRadius;
    if (s - rho > 0.0f)
        return false;
    depth = rho - s;
    return true;
}

// Collects corners inside the band and the points where edges cross its two planes, in no useful
// order; ConvexHull2D makes the outline. An upright box from 0 to 3 with band 1 to 2 gives 8
// points at 4 distinct positions.
void SliceBoxByBand(dynamic_array<Vector2f>& out, const Vector3f corners[8], float b0, float b1)
{
    // Each pair differs in exactly one index bit, matching the numbering of GetBoxCorners.
    static const int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    out.clear();
    out.reserve(12);
    for (int i = 0; i < 8; ++i)
        if (b0 < corners[i].y && corners[i].y < b1)
            out.push_back(Vector2f(corners[i].x, corners[i].z));
    for (const auto& edge : kEdges)
    {
        const Vector3f& p = corners[edge[0]];
        const Vector3f& q = corners[edge[1]];
        // Sorting the ends by height lets one test serve both edge directions. A level edge can't
        // pass it, so the division below never sees 0.
        const Vector3f& u = p.y > q.y ? p : q;
        const Vector3f& w = p.y > q.y ? q : p;
        for (const float b : {b1, b0})
            if (w.y < b && b < u.y)
            {
                const float t = (b - w.y) / (u.y - w.y);
                const Vector3f x = w * (1.0f - t) + u * t;
                out.push_back(Vector2f(x.x, x.z));
            }
    }
}

// Splits the hull into wedges around the mean of its points and measures against the edge of the
// wedge that holds p. The hull must run clockwise, as ConvexHull2D delivers it, or the wedge and
// inside tests fail.
bool ConvexPolygonCirclePenetration(float& depth, const dynamic_array<Vector2f>& hull, const Vector2f& p, float rho)
{
    depth = 0.0f;
    const size_t n = hull.size();
    if (n == 0)
        return false;
    Vector2f g(0.0f, 0.0f);
    for (size_t i = 0; i < n; ++i)
        g += hull[i];
    g = g * (1.0f / float(n));
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f a = hull[i == 0 ? n - 1 : i - 1];
        const Vector2f b = hull[i];
        if (!(Cross2D(a - g, p - g) <= 0.0f && Cross2D(b - g, p - g) >= 0.0f))
            continue;
        const Vector2f d = b - a;
        const float len2 = SqrMagnitude(d);
        float d2;
        const float t = len2 == 0.0f ? 0.0f : Dot(p - a, d) / len2;
        if (len2 == 0.0f || t <= 0.0f)
            d2 = SqrMagnitude(a - p);
        else if (t >= 1.0f)
            d2 = SqrMagnitude(b - p);
        else
            d2 = SqrMagnitude(a * (1.0f - t) + b * t - p);
        const float dist = std::sqrt(d2);
        // On the inner side of the edge, the distance adds to the radius: 0.5 inside with rho 0.25
        // gives depth 0.75. Outside it is subtracted, and exact touching is no hit.
        if (Cross2D(d, p - a) < 0.0f)
        {
            depth = dist + rho;
            return true;
        }
        if (d2 >= rho * rho)
            return false;
        depth = rho - dist;
        return true;
    }
    return false;
}

// Fills one shifted edge and one unshifted hull point for each side and returns their number, or 0
// if the slice has no area. Both arrays need room for kBoxBandMaxPoints entries.
int BoxBandOffsetEdges(NavMeshEdge2D* edges, Vector2f* points, const Vector3f corners[8], float b0, float b1, float offset)
{
    dynamic_array<Vector2f> slice(kMemTempAlloc);
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    SliceBoxByBand(slice, corners, b0, b1);
    ConvexHull2D(hull, slice);
    const int n = std::min(int(hull.size()), kBoxBandMaxPoints);
    if (n < 3)
        return 0;
    for (int k = 0; k < n; ++k)
    {
        const Vector2f a = hull[k];
        const Vector2f b = hull[(k + 1) % n];
        const float len = Magnitude(b - a);
        // The left-hand normal points outward on a clockwise hull, so a positive offset enlarges
        // the shape. An edge from (-1,-1) to (-1,1) gets (-1,0); one too short for a direction is
        // not moved.
        const Vector2f normal = len > 0.00001f ? Vector2f(-(b.y - a.y), b.x - a.x) * (1.0f / len) : Vector2f(0.0f, 0.0f);
        edges[k].from = a + normal * offset;
        edges[k].to = b + normal * offset;
        points[k] = a;
    }
    return n;
}

// The box counterpart of CapsuleBandPenetration. A slice with fewer than three hull points
// encloses no area and counts as no hit, with depth 0.
bool BoxBandPenetration(float& depth, const Vector3f corners[8], const Vector3f& point, float rho, float b0, float b1)
{
    dynamic_array<Vector2f> slice(kMemTempAlloc);
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    SliceBoxByBand(slice, corners, b0, b1);
    ConvexHull2D(hull, slice);
    if (hull.size() > 2)
        return ConvexPolygonCirclePenetration(depth, hull, Vector2f(point.x, point.z), rho);
    depth = 0.0f;
    return false;
}
