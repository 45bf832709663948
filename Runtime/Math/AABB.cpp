// Box queries, sphere overlaps, box transforms, point-set boxes and rectangle rounding.
#include "Runtime/Math/AABB.h"

#include "Runtime/Math/FloatToInteger.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"

#include <cmath>

namespace
{
    // On a tie or a NaN in b the comparison is false and a is returned. The loops below pass the
    // running bound as a, so a NaN coordinate leaves that bound as it was.
    inline float MinF(float a, float b) { return b < a ? b : a; }
    inline float MaxF(float a, float b) { return b > a ? b : a; }

    inline Vector3f MinV(const Vector3f& a, const Vector3f& b) { return Vector3f(MinF(a.x, b.x), MinF(a.y, b.y), MinF(a.z, b.z)); }
    inline Vector3f MaxV(const Vector3f& a, const Vector3f& b) { return Vector3f(MaxF(a.x, b.x), MaxF(a.y, b.y), MaxF(a.z, b.z)); }

    // Seeds for the min/max loops: the minimum starts at plus infinity and the maximum at minus
    // infinity, so the first finite point replaces both.
    const Vector3f kPlusInfinity(__builtin_inff(), __builtin_inff(), __builtin_inff());
    const Vector3f kMinusInfinity(-__builtin_inff(), -__builtin_inff(), -__builtin_inff());

    // Extent of a box whose axes are mapped through rot: |rot| applied to the extent.
    Vector3f AbsRotatedExtent(const Matrix3x3f& rot, const Vector3f& extent)
    {
        Vector3f result;
        for (int i = 0; i < 3; ++i)
            result[i] = std::fabs(rot.Get(i, 0)) * extent.x + std::fabs(rot.Get(i, 1)) * extent.y + std::fabs(rot.Get(i, 2)) * extent.z;
        return result;
    }

    // A true floor: subtracting the largest float below 1 before truncating rounds to the wrong
    // integer at negative integers (-1 gives -2) and just below zero (-1e-8 gives 0).
    inline int32_t FloorToInt32(float v)
    {
        // Truncation equals floor from zero upwards, so std::floor is only needed below: -2.7
        // becomes -3, where truncation alone would give -2.
        return v >= 0.0f ? TruncateToInt32(v) : TruncateToInt32(std::floor(v));
    }
}

void AABB::GetVertices(Vector3f outVertices[8]) const
{
    // Center and extent are copied first, so writes to the output array cannot change them midway.
    const Vector3f c = m_Center;
    const Vector3f e = m_Extent;
    for (int k = 0; k < 8; ++k)
    {
        outVertices[k] = Vector3f(
            (k & 1) ? c.x + e.x : c.x - e.x,
            (k & 2) ? c.y + e.y : c.y - e.y,
            (k & 4) ? c.z + e.z : c.z - e.z);
    }
}

// Faces count as inside. The limits are built as center plus or minus extent, the same sums GetMin
// and GetMax return.
bool AABB::Contains(const Vector3f& point) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (point[i] < m_Center[i] - m_Extent[i] || point[i] > m_Center[i] + m_Extent[i])
            return false;
    }
    return true;
}

bool AABB::IsInside(const AABB& container) const
{
    for (int i = 0; i < 3; ++i)
    {
        // Written as a negated comparison so that a NaN limit fails the test instead of passing as
        // inside.
        if (!(m_Center[i] - m_Extent[i] >= container.m_Center[i] - container.m_Extent[i]))
            return false;
        if (!(m_Center[i] + m_Extent[i] <= container.m_Center[i] + container.m_Extent[i]))
            return false;
    }
    return true;
}

// Two intervals overlap when their centers are closer than the sum of their half sizes. The
// comparison is strict, so touching boxes do not overlap: centers 2 apart with extents 1 and 1
// give 2 < 2, false. A box with a zero extent on some axis does not even overlap itself.
bool AABB::Overlaps(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

// Same test with the limit included, so a shared face, edge or corner is enough.
bool AABB::OverlapsInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

// The order differs from AABB::GetVertices: corner 2 is (max x, max y) here but (min x, max y)
// there, and likewise 3, 6 and 7. Code that indexes corners cannot swap one box type for the
// other.
void BoundsMinMax::GetVertices(Vector3f outVertices[8]) const
{
    const Vector3f lo = m_Min;
    const Vector3f hi = m_Max;
    outVertices[0] = Vector3f(lo.x, lo.y, lo.z);
    outVertices[1] = Vector3f(hi.x, lo.y, lo.z);
    outVertices[2] = Vector3f(hi.x, hi.y, lo.z);
    outVertices[3] = Vector3f(lo.x, hi.y, lo.z);
    outVertices[4] = Vector3f(lo.x, lo.y, hi.z);
    outVertices[5] = Vector3f(hi.x, lo.y, hi.z);
    outVertices[6] = Vector3f(hi.x, hi.y, hi.z);
    outVertices[7] = Vector3f(lo.x, hi.y, hi.z);
}

bool BoundsMinMax::Contains(const Vector3f& point) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(m_Min[i] <= point[i] && point[i] <= m_Max[i]))
            return false;
    }
    return true;
}

// Looks for a separating axis, where one box starts after the other ends. Touching boxes intersect
// here, unlike in AABB::Overlaps.
bool BoundsMinMax::Intersects(const BoundsMinMax& other) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (m_Min[i] > other.m_Max[i] || other.m_Min[i] > m_Max[i])
            return false;
    }
    return true;
}

void BoundsInt::GetCorners(int4_storage outCorners[8]) const
{
    const int3_storage p = m_Position;
    const int3_storage s = m_Size;
    for (int k = 0; k < 8; ++k)
    {
        // Integer boxes near the range limits wrap rather than overflow.
        outCorners[k].x = static_cast<int32_t>(static_cast<uint32_t>(p.x) + ((k & 1) ? static_cast<uint32_t>(s.x) : 0u));
        outCorners[k].y = static_cast<int32_t>(static_cast<uint32_t>(p.y) + ((k & 2) ? static_cast<uint32_t>(s.y) : 0u));
        outCorners[k].z = static_cast<int32_t>(static_cast<uint32_t>(p.z) + ((k & 4) ? static_cast<uint32_t>(s.z) : 0u));
        outCorners[k].w = 0;
    }
}

namespace
{
    // Summed in 64 bits so that the end of a box near the int32 limit stays larger than its start:
    // 2147483647 + 1 gives 2147483648 rather than a negative number.
    inline int64_t EndOf(int32_t position, int32_t size) { return static_cast<int64_t>(position) + size; }
}

bool BoundsInt::Contains(const int3_storage& point) const
{
    // The loop indexes from x, which depends on x, y and z lying next to each other in
    // int3_storage.
    const int32_t* p = &m_Position.x;
    const int32_t* s = &m_Size.x;
    const int32_t* q = &point.x;
    for (int i = 0; i < 3; ++i)
    {
        if (q[i] < p[i] || q[i] > EndOf(p[i], s[i]))
            return false;
    }
    return true;
}

bool BoundsInt::IsInside(const BoundsInt& container) const
{
    const int32_t* p = &m_Position.x;
    const int32_t* s = &m_Size.x;
    const int32_t* cp = &container.m_Position.x;
    const int32_t* cs = &container.m_Size.x;
    for (int i = 0; i < 3; ++i)
    {
        // Ends are compared, not sizes: position 1 with size 2 ends at 3 and so leaves a container
        // spanning 0 to 2.
        if (p[i] < cp[i] || EndOf(p[i], s[i]) > EndOf(cp[i], cs[i]))
            return false;
    }
    return true;
}

// Works relative to the box center: each offset is clamped to the extent, and what the clamp cuts
// off adds to the squared distance. For extent (1, 2, 3) at the origin and point (4, -5, 1) the
// clamped offset is (1, -2, 1), the excess (3, -3, 0) and the result 18.
void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f* closest, float* sqrDistance)
{
    Vector3f clamped;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        float offset = point[i] - box.m_Center[i];
        float extent = box.m_Extent[i];
        float c = offset;
        if (offset < -extent)
            c = -extent;
        else if (offset > extent)
            c = extent;
        float excess = offset - c;
        sum += excess * excess;
        clamped[i] = c;
    }
    // Returns the point itself, because subtracting the center and adding it back could change its
    // last bits.
    if (sum == 0.0f)
    {
        *closest = point;
        *sqrDistance = 0.0f;
    }
    else
    {
        *closest = box.m_Center + clamped;
        *sqrDistance = sum;
    }
}

float SqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Negative while the point lies between the two faces of this axis, and such an axis adds
        // nothing.
        float outside = std::fabs(point[i] - box.m_Center[i]) - box.m_Extent[i];
        if (outside > 0.0f)
            sum += outside * outside;
    }
    return sum;
}

bool IntersectBoundsMinMax(const BoundsMinMax& a, const BoundsMinMax& b, BoundsMinMax* out)
{
    for (int i = 0; i < 3; ++i)
    {
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    }
    // Built in a local before the write, so out may be one of the inputs. Boxes that only touch
    // give a result of zero thickness on that axis.
    BoundsMinMax result(MaxV(a.m_Min, b.m_Min), MinV(a.m_Max, b.m_Max));
    *out = result;
    return true;
}

// Compares squares to avoid a square root. Radii 1 and 2 with centers 3 apart give 9 > 9, so
// touching spheres do not overlap here.
bool SpheresOverlap(const Sphere& a, const Sphere& b)
{
    float radii = a.m_Radius + b.m_Radius;
    return radii * radii > SqrMagnitude(a.m_Center - b.m_Center);
}

bool SpheresOverlapInclusive(const Sphere& a, const Sphere& b)
{
    float radii = a.m_Radius + b.m_Radius;
    return radii * radii >= SqrMagnitude(a.m_Center - b.m_Center);
}

// Gets the box without visiting corners: the center goes through the whole matrix, the extent only
// through the absolute values of its 3x3 part, since translation cannot change a size. Taking
// absolute values adds up the furthest reach of each axis: a 45 degree turn about z makes extent
// (1, 1, 1) about (1.414, 1.414, 1).
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    const Vector3f extent = in.m_Extent;
    const Vector3f center = m.MultiplyPoint3(in.m_Center);
    Vector3f newExtent;
    for (int i = 0; i < 3; ++i)
        newExtent[i] = std::fabs(m.Get(i, 0)) * extent.x + std::fabs(m.Get(i, 1)) * extent.y + std::fabs(m.Get(i, 2)) * extent.z;
    out.m_Center = center;
    out.m_Extent = newExtent;
}

// Transforms all eight corners and fits a box around them, then turns the minimum and maximum back
// into center and half size.
void TransformAABBByCorners(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    in.GetVertices(corners);
    Vector3f lo = kPlusInfinity;
    Vector3f hi = kMinusInfinity;
    for (int k = 0; k < 8; ++k)
    {
        Vector3f p = m.MultiplyPoint3(corners[k]);
        lo = MinV(lo, p);
        hi = MaxV(hi, p);
    }
    out.m_Center = (lo + hi) * 0.5f;
    out.m_Extent = (hi - lo) * 0.5f;
}

// The min/max counterpart of TransformAABBByCorners. The limits are stored as found, with no
// detour through center and extent, and out is returned so calls can be nested.
BoundsMinMax& TransformBoundsMinMax(const BoundsMinMax& in, const Matrix4x4f& m, BoundsMinMax& out)
{
    Vector3f corners[8];
    in.GetVertices(corners);
    Vector3f lo = kPlusInfinity;
    Vector3f hi = kMinusInfinity;
    for (int k = 0; k < 8; ++k)
    {
        Vector3f p = m.MultiplyPoint3(corners[k]);
        lo = MinV(lo, p);
        hi = MaxV(hi, p);
    }
    out.m_Min = lo;
    out.m_Max = hi;
    return out;
}

void TransformAABBByTranslationRotation(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f rot;
    QuaternionToMatrix3x3(rotation, rot);
    // Rotation comes first, then translation; the inverse below has to undo them in the opposite
    // order.
    const Vector3f center = rot.MultiplyVector3(in.m_Center) + position;
    const Vector3f extent = AbsRotatedExtent(rot, in.m_Extent);
    out.m_Center = center;
    out.m_Extent = extent;
}

void InverseTransformAABBByTranslationRotation(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f rot;
    // The conjugate is the inverse rotation only for a unit quaternion, so rotation must be
    // normalized.
    QuaternionToMatrix3x3(Conjugate(rotation), rot);
    const Vector3f center = rot.MultiplyVector3(in.m_Center - position);
    // The extent is enlarged again to enclose the rotated box, so a round trip restores the center
    // but not always the size.
    const Vector3f extent = AbsRotatedExtent(rot, in.m_Extent);
    out.m_Center = center;
    out.m_Extent = extent;
}

AABB ComputePointsAABB(const Matrix4x4f& m, const Vector3f* points, uint32_t count)
{
    // Without this exit the untouched seeds would reach the last line, giving a NaN center and an
    // extent of minus infinity.
    if (points == nullptr || count == 0)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), kPlusInfinity);

    // Decided once for the whole set. A matrix that passes this tolerance is skipped entirely, so
    // its tiny offsets are dropped.
    const bool identity = m.IsIdentity(1e-5f);
    Vector3f lo = kPlusInfinity;
    Vector3f hi = kMinusInfinity;
    for (uint32_t i = 0; i < count; ++i)
    {
        Vector3f p = identity ? points[i] : m.MultiplyPoint3(points[i]);
        lo = MinV(lo, p);
        hi = MaxV(hi, p);
    }
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// Rounds the edges rather than the size, and takes width and height as differences of rounded
// edges. For x 0.4 and width 10.2 the edges become 0 and 11, so the width is 11.
RectInt RectfToRectIntRounded(const Rectf& r)
{
    const int32_t x0 = FloorToInt32(r.x + 0.5f);
    const int32_t y0 = FloorToInt32(r.y + 0.5f);
    // The far edge truncates towards zero where the near edge floors, so they differ below zero: x
    // -3.2 with width 1 gives a near edge of -3 and a far edge of -1, hence width 2.
    const int32_t x1 = TruncateThroughUInt32(r.x + r.width + 0.5f);
    const int32_t y1 = TruncateThroughUInt32(r.y + r.height + 0.5f);
    // Differences wrap in 32 bits, as the far edges do.
    RectInt result;
    result.x = x0;
    result.y = y0;
    result.width = static_cast<int32_t>(static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0));
    result.height = static_cast<int32_t>(static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0));
    return result;
}
