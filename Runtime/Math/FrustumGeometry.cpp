// Frustum corners, slices, bounding spheres, clip-space bounds and spot-light volumes.
#include "Runtime/Math/FrustumGeometry.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorUtility.h"

#include <cmath>

namespace
{
    // Row r of m plus sign times row k.
    Plane CombineRows(const Matrix4x4f& m, int r, int k, float sign)
    {
        // A clip-space point is inside when -w <= x, y, z <= w. The test x + w >= 0 is the sum of
        // rows 3 and 0 applied to the point, so the sum is itself a plane whose positive side is
        // inside.
        return Plane(Vector3f(m.Get(r, 0) + sign * m.Get(k, 0), m.Get(r, 1) + sign * m.Get(k, 1), m.Get(r, 2) + sign * m.Get(k, 2)),
            m.Get(r, 3) + sign * m.Get(k, 3));
    }

    // Scales normal and distance by the same factor, so the plane stays where it is and
    // GetDistanceToPoint gives true lengths. A zero normal is returned unchanged instead of being
    // divided by zero.
    Plane NormalizedPlane(const Plane& p)
    {
        const float length = Magnitude(p.m_Normal);
        if (length <= 0.0f)
            return p;
        const float inverse = 1.0f / length;
        return Plane(p.m_Normal * inverse, p.m_Distance * inverse);
    }

    void ExtractUnnormalised(const Matrix4x4f& m, Plane out[6])
    {
        out[kFrustumPlaneLeft] = CombineRows(m, 3, 0, 1.0f);
        out[kFrustumPlaneRight] = CombineRows(m, 3, 0, -1.0f);
        out[kFrustumPlaneBottom] = CombineRows(m, 3, 1, 1.0f);
        out[kFrustumPlaneTop] = CombineRows(m, 3, 1, -1.0f);
        // Near uses row 3 plus row 2, which means z >= -w: clip depth runs from -1 to 1, as in
        // ComputeFrustumCorners.
        out[kFrustumPlaneNear] = CombineRows(m, 3, 2, 1.0f);
        out[kFrustumPlaneFar] = CombineRows(m, 3, 2, -1.0f);
    }

    // The order runs around the quad, so neighbours share an edge. Frustum corners and spot-light
    // pyramids both use it, and the corner indices in the slice sphere and the slice face table
    // depend on it.
    const float kCornerSigns[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};

    // Elements are stored by columns, with the translation in 12 to 14. The w component is kept so
    // that callers can clip or test it before dividing.
    inline Vector4f MultiplyPoint4(const Matrix4x4f& m, const Vector3f& p)
    {
        return Vector4f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14],
            m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]);
    }
}

void ComputeFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f outCorners[8])
{
    for (int k = 0; k < 8; ++k)
    {
        // The low two bits pick the quad corner and k < 4 picks the near quad: k = 6 gives (1, 1,
        // 1), the far corner at the positive x and y end.
        Vector3f clip(kCornerSigns[k & 3][0], kCornerSigns[k & 3][1], k < 4 ? -1.0f : 1.0f);
        Vector4f p = MultiplyPoint4(clipToWorld, clip);
        // A w of about zero means that the corner lies at infinity. It becomes the zero vector so
        // that no infinity or NaN reaches the callers.
        if (std::fabs(p.w) <= 1e-7f)
            outCorners[k] = Vector3f::zero;
        else
            outCorners[k] = Vector3f(p.x, p.y, p.z) * (1.0f / p.w);
    }
}

// Moves along the four edges that join corner i to corner i + 4. The fractions are not clamped,
// and 0 and 1 return the original corners exactly.
void GetFrustumSliceCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f outSlice[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // Both corners are copied before anything is written, so outSlice may be the same array as
        // corners.
        const Vector3f nearCorner = corners[i];
        const Vector3f farCorner = corners[i + 4];
        outSlice[i] = nearCorner * (1.0f - nearFraction) + farCorner * nearFraction;
        outSlice[i + 4] = nearCorner * (1.0f - farFraction) + farCorner * farFraction;
    }
}

void ComputeFrustumSliceBoundingSphere(const Vector3f slice[8], Vector3f* center, float* radius)
{
    // Two neighbours of the near quad and two opposite corners of the far quad. In a slice with
    // depth these four are not coplanar, which SphereFrom4Points needs; the other four corners are
    // not examined.
    const Vector3f p[4] = {slice[0], slice[3], slice[5], slice[7]};

    Vector3f c = (p[2] + p[3]) * 0.5f;
    float sqrRadius = SqrMagnitude(p[2] - c);
    // The sphere on the far diagonal is enough when it also holds both near points. For a
    // 90-degree frustum from 1 to 10 the squared radius is 200 and the near corners are at 83, so
    // it is taken.
    if (sqrRadius >= SqrMagnitude(p[0] - c) && sqrRadius >= SqrMagnitude(p[1] - c))
    {
        *center = c;
        *radius = std::sqrt(sqrRadius);
        return;
    }

    c = (p[0] + p[1]) * 0.5f;
    sqrRadius = SqrMagnitude(p[0] - c);
    if (sqrRadius >= SqrMagnitude(p[2] - c) && sqrRadius >= SqrMagnitude(p[3] - c))
    {
        *center = c;
        *radius = std::sqrt(sqrRadius);
        return;
    }

    // Neither two-point sphere holds all four points, as in a long narrow slice, so the sphere has
    // to pass through all of them.
    SphereFrom4Points(p, center, radius);
}

// Writes the sphere equation as a linear system in the four points and solves it by determinants
// (Cramer's rule). The centre is (dx, dy, dz) / 2a and the squared radius is |centre|^2 - c / a.
void SphereFrom4Points(const Vector3f points[4], Vector3f* center, float* radius)
{
    Matrix4x4f rows[5];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& v = points[i];
        float s = SqrMagnitude(v);
        // One row for each of the five matrices: the first holds the plain coordinates, the next
        // three put the squared length s in place of x, y or z, and the last gives c. Swapping
        // columns would flip a determinant's sign.
        float row[5][4] = {{v.x, v.y, v.z, 1.0f}, {s, v.y, v.z, 1.0f}, {v.x, s, v.z, 1.0f}, {v.x, v.y, s, 1.0f}, {s, v.x, v.y, v.z}};
        for (int m = 0; m < 5; ++m)
            for (int c = 0; c < 4; ++c)
                rows[m].Get(i, c) = row[m][c];
    }
    // Proportional to the volume of the tetrahedron, hence zero for coplanar points.
    float a = rows[0].GetDeterminant();
    float dx = rows[1].GetDeterminant();
    float dy = rows[2].GetDeterminant();
    float dz = rows[3].GetDeterminant();
    float c = rows[4].GetDeterminant();

    Vector3f result(float(double(dx) * 0.5 / double(a)), float(double(dy) * 0.5 / double(a)), float(double(dz) * 0.5 / double(a)));
    *center = result;
    *radius = std::sqrt(SqrMagnitude(result) - c / a);
}

namespace
{
    // One clipping stage of one polygon into a fixed buffer. False when the buffer would overflow.
    template<typename PlaneValue>
    bool ClipHomogeneous(const Vector4f* in, int count, Vector4f* out, int* outCount, PlaneValue value)
    {
        int written = 0;
        for (int i = 0; i < count; ++i)
        {
            const Vector4f& current = in[i];
            // The last vertex pairs with the first, which closes the polygon.
            const Vector4f& next = in[i + 1 == count ? 0 : i + 1];
            float a = value(current);
            float b = value(next);
            if (a >= 0.0f)
            {
                // Tested before each write, so the buffer is never overrun. On failure outCount
                // keeps its old value.
                if (written == kClipSpaceBoundsMaxVertices)
                    return false;
                out[written++] = current;
            }
            if ((a >= 0.0f) != (b >= 0.0f))
            {
                if (written == kClipSpaceBoundsMaxVertices)
                    return false;
                // The two values lie on different sides of zero, so a - b cannot be zero: a = 6
                // and b = -4 give t = 0.6. Interpolating all four components before the divide by
                // w keeps the crossing exact in clip space.
                float t = a / (a - b);
                out[written++] = current + (next - current) * t;
            }
        }
        *outCount = written;
        return true;
    }
}

// Transforms each polygon, clips it against w >= 0 and then the near plane, divides by w and
// widens bounds. The caller must seed bounds, for example with +infinity as minimum and -infinity
// as maximum; if nothing is visible, they are only clamped.
void ComputeClipSpaceBounds(const Vector3f* points, const uint8_t* sizes, uint8_t polygonCount, const Matrix4x4f& m, BoundsMinMax* bounds)
{
    // Polygons go through the fixed buffers one at a time, so that any number of polygons fits;
    // a polygon that would not fit makes the bounds the whole clip box, which is never too small.
    Vector4f transformed[kClipSpaceBoundsMaxVertices];
    Vector4f inFront[kClipSpaceBoundsMaxVertices];
    Vector4f visible[kClipSpaceBoundsMaxVertices];
    bool overflow = false;
    const Vector3f* polygon = points;
    // The comma steps the pointer by sizes[p] before p itself moves on, so the order of the two
    // matters.
    for (int p = 0; p < polygonCount && !overflow; polygon += sizes[p], ++p)
    {
        int size = sizes[p];
        if (size > kClipSpaceBoundsMaxVertices)
        {
            overflow = true;
            break;
        }
        for (int i = 0; i < size; ++i)
            transformed[i] = MultiplyPoint4(m, polygon[i]);

        // Points with negative w must go before the divide, which would mirror them to the
        // opposite side of the screen. The sides and the far plane are not clipped here; the clamp
        // at the end handles them.
        int inFrontCount = 0, visibleCount = 0;
        if (!ClipHomogeneous(transformed, size, inFront, &inFrontCount, [](const Vector4f& v) { return v.w; })
            || !ClipHomogeneous(inFront, inFrontCount, visible, &visibleCount, [](const Vector4f& v) { return v.z + v.w; }))
        {
            overflow = true;
            break;
        }

        for (int i = 0; i < visibleCount; ++i)
        {
            const Vector4f& v = visible[i];
            Vector3f ndc(v.x / v.w, v.y / v.w, v.z / v.w);
            for (int axis = 0; axis < 3; ++axis)
            {
                if (ndc[axis] < bounds->m_Min[axis])
                    bounds->m_Min[axis] = ndc[axis];
                // Not an else branch: with infinite seeds the first vertex has to set both the
                // minimum and the maximum.
                if (ndc[axis] > bounds->m_Max[axis])
                    bounds->m_Max[axis] = ndc[axis];
            }
        }
    }

    for (int axis = 0; axis < 3; ++axis)
    {
        // After an overflow everything gathered so far is replaced, because the remaining polygons
        // were skipped.
        if (overflow)
        {
            bounds->m_Min[axis] = -1.0f;
            bounds->m_Max[axis] = 1.0f;
            continue;
        }
        if (bounds->m_Min[axis] < -1.0f)
            bounds->m_Min[axis] = -1.0f;
        if (bounds->m_Max[axis] > 1.0f)
            bounds->m_Max[axis] = 1.0f;
    }
}

// The light shines along its local +z. The cotangent is that of the half angle, so range 10 and
// cotangent 2 give a half width of 5; zero is not allowed. The apex comes first, then the far
// corners.
void GetSpotLightPyramid(float range, float cotangent, const Matrix4x4f& light, Vector3f outPoints[5])
{
    float s = range / cotangent;
    outPoints[0] = light.GetPosition();
    for (int k = 0; k < 4; ++k)
        outPoints[k + 1] = light.MultiplyPoint3(Vector3f(kCornerSigns[k][0] * s, kCornerSigns[k][1] * s, range));
}

void GetSpotLightBoundingSphere(float range, float cotangent, const Matrix4x4f& light, Vector4f* outSphere)
{
    float rimRadius = range / cotangent;
    // A centre at depth d is equally far from apex and rim when d^2 = (range - d)^2 + rimRadius^2,
    // which solves to this. The same d serves as the radius and is not scaled by the matrix, so
    // light should carry no scale.
    float d = (range * range + rimRadius * rimRadius) / (2.0f * range);
    Vector3f center = light.MultiplyPoint3(Vector3f(0.0f, 0.0f, d));
    *outSphere = Vector4f(center.x, center.y, center.z, d);
}

// Walks the edges and emits each crossing, then the edge's end point if it is in front, so the
// winding is kept but the start may shift. An edge adds at most two points. Points on the plane
// count as inside.
bool ClipPolygonByPlane(uint8_t count, const Vector3f* in, const Plane& plane, uint8_t* outCount, Vector3f* out, dynamic_array<Vector3f>& cutPoints)
{
    *outCount = 0;
    if (count < 3)
        return false;
    // The count is one byte: stop at 255 points rather than wrap.
    int written = 0;
    auto emit = [&](const Vector3f& v) { if (written < 255) out[written++] = v; };
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& current = in[i];
        const Vector3f& next = in[i + 1 == count ? 0 : i + 1];
        bool currentOutside = plane.GetDistanceToPoint(current) < 0.0f;
        bool nextOutside = plane.GetDistanceToPoint(next) < 0.0f;
        if (currentOutside && nextOutside)
            continue;
        if (currentOutside != nextOutside)
        {
            Vector3f crossing;
            if (IntersectSegmentPlane(current, next, plane, &crossing))
            {
                // The crossing goes out before the end point, in perimeter order. It is also
                // collected so that the caller can close the hole with a cap.
                emit(crossing);
                cutPoints.push_back(crossing);
            }
        }
        if (!nextOutside)
            emit(next);
    }
    *outCount = uint8_t(written);
    return written > 0;
}

namespace
{
    // Where the ray from v along -direction leaves the box (slab method); false when it misses.
    bool SweepLeavesBox(const Vector3f& v, const Vector3f& direction, const BoundsMinMax& box, Vector3f* exitPoint)
    {
        // The ray starts at v, so the entry cannot be negative, and a box wholly behind the start
        // is rejected.
        float tMin = 0.0f;
        float tMax = 1e30f;
        for (int axis = 0; axis < 3; ++axis)
        {
            float d = -direction[axis];
            if (std::fabs(d) <= 1e-10f)
            {
                // A ray parallel to this slab never crosses its sides, so it misses unless v
                // already lies between them. This also avoids dividing by almost zero.
                if (v[axis] < box.m_Min[axis] || v[axis] > box.m_Max[axis])
                    return false;
                continue;
            }
            float inverse = 1.0f / d;
            float t1 = (box.m_Min[axis] - v[axis]) * inverse;
            float t2 = (box.m_Max[axis] - v[axis]) * inverse;
            // A negative component meets the maximum side first; the swap makes t1 the entry and
            // t2 the exit again.
            if (t1 > t2)
            {
                float swap = t1;
                t1 = t2;
                t2 = swap;
            }
            if (t1 > tMin)
                tMin = t1;
            if (t2 < tMax)
                tMax = t2;
            if (tMin > tMax)
                return false;
        }
        *exitPoint = v - direction * tMax;
        return true;
    }

    // Six slice faces plus one cap per cutting plane (at most five) can survive.
    const int kMaxSliceFaces = 11;
}

// Clips the six faces against one box plane after another, closing each cut with a cap face that
// later planes clip in turn. Points are appended to out, and what it already holds stays.
int ClipFrustumSliceToBounds(const Vector3f slice[8], const Vector3f& direction, const BoundsMinMax& box, dynamic_array<Vector3f>& out)
{
    // Near, far, then the four sides. Each row goes around its face, because the clipper treats
    // consecutive points as edges.
    static const int kFaceCorners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    const Plane planes[6] = {
        Plane(Vector3f(0.0f, 1.0f, 0.0f), -box.m_Min.y), Plane(Vector3f(0.0f, -1.0f, 0.0f), box.m_Max.y),
        Plane(Vector3f(1.0f, 0.0f, 0.0f), -box.m_Min.x), Plane(Vector3f(-1.0f, 0.0f, 0.0f), box.m_Max.x),
        Plane(Vector3f(0.0f, 0.0f, 1.0f), -box.m_Min.z), Plane(Vector3f(0.0f, 0.0f, -1.0f), box.m_Max.z)};

    dynamic_array<Vector3f> faces[kMaxSliceFaces];
    for (int f = 0; f < kMaxSliceFaces; ++f)
        faces[f].set_memory_label(kMemTempAlloc);
    int faceCount = 6;
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
            faces[f].push_back(slice[kFaceCorners[f][k]]);

    dynamic_array<Vector3f> cutPoints(kMemTempAlloc);
    dynamic_array<Vector3f> clipped(kMemTempAlloc);
    for (int p = 0; p < 6; ++p)
    {
        cutPoints.clear();
        // Surviving faces are packed to the front. kept never passes f, so no face is overwritten
        // before it has been read.
        int kept = 0;
        for (int f = 0; f < faceCount; ++f)
        {
            // A face never holds more than 255 points here: clip at most that many.
            uint8_t count = uint8_t(faces[f].size() > 255 ? 255 : faces[f].size());
            clipped.resize_uninitialized(size_t(count) * 2 + 2);
            uint8_t clippedCount = 0;
            if (!ClipPolygonByPlane(count, faces[f].data(), planes[p], &clippedCount, clipped.data(), cutPoints))
                continue;
            faces[kept].assign(clipped.data(), clipped.data() + clippedCount);
            ++kept;
        }
        faceCount = kept;
        // The last plane needs no cap: no later plane would cut it, and its points are already in
        // the clipped faces. Cap points keep the order in which the faces gave them, so out is a
        // set of points and not a list of ordered polygons.
        if (p < 5 && !cutPoints.empty() && faceCount < kMaxSliceFaces)
        {
            faces[faceCount].assign(cutPoints.begin(), cutPoints.end());
            ++faceCount;
        }
    }

    if (faceCount == 0)
        return 0;

    size_t vertexCount = 0;
    for (int f = 0; f < faceCount; ++f)
        vertexCount += faces[f].size();
    // Room for two points per vertex is the upper limit, since a sweep that misses the box adds no
    // second point.
    out.reserve(out.size() + vertexCount * 2);
    for (int f = 0; f < faceCount; ++f)
    {
        for (const Vector3f& v : faces[f])
        {
            out.push_back(v);
            Vector3f exitPoint;
            if (SweepLeavesBox(v, direction, box, &exitPoint))
                out.push_back(exitPoint);
        }
    }
    return faceCount;
}

void SetProjectionNearFar(Matrix4x4f& projection, float zNear, float zFar) { projection.AdjustDepthRange(zNear, zFar); }

void ExtractFrustumPlanes(const Matrix4x4f& worldToClip, Plane outPlanes[6])
{
    ExtractUnnormalised(worldToClip, outPlanes);
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        outPlanes[i] = NormalizedPlane(outPlanes[i]);
}

void ExtractFrustumPlanesRobust(const Matrix4x4f& worldToClip, Plane outPlanes[6])
{
    ExtractUnnormalised(worldToClip, outPlanes);
    // Relies on far being the last index: the five planes before it are normalised in the usual
    // way.
    for (int i = 0; i < kFrustumPlaneFar; ++i)
        outPlanes[i] = NormalizedPlane(outPlanes[i]);
    float inverseLength = 0.0f;
    // An infinite far clip leaves a zero normal here, which plain normalising would return as it
    // is. The distance takes the same scale as the normal so that the two stay consistent.
    const Vector3f normal = NormalizeByLargestComponent(outPlanes[kFrustumPlaneFar].m_Normal, inverseLength, 1e-16f);
    outPlanes[kFrustumPlaneFar] = Plane(normal, outPlanes[kFrustumPlaneFar].m_Distance * inverseLength);
}

void ExtractNearPlane(const Matrix4x4f& worldToClip, Plane* outPlane)
{
    *outPlane = NormalizedPlane(CombineRows(worldToClip, 3, 2, 1.0f));
}
