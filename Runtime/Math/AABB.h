// Axis-aligned bounds (AABB as center/extent, BoundsMinMax, BoundsInt), RectInt, Sphere and the
// box queries and transforms every renderer, collider and culling pass exchanges.
#pragma once

#include "Runtime/Math/IntVector.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Matrix4x4f;
struct Quaternionf;
struct Rectf;

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent) { m_Center = center; m_Extent = extent; }

    // Corner k takes +extent on x/y/z when bit 0/1/2 of k is set.
    void GetVertices(Vector3f outVertices[8]) const;
    bool Contains(const Vector3f& point) const;
    bool IsInside(const AABB& container) const;

    static bool Overlaps(const AABB& a, const AABB& b);
    static bool OverlapsInclusive(const AABB& a, const AABB& b);

    constexpr bool operator==(const AABB& o) const { return m_Center == o.m_Center && m_Extent == o.m_Extent; }

    static const AABB zero;
};

inline constexpr AABB AABB::zero{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};

struct BoundsMinMax
{
    Vector3f m_Min;
    Vector3f m_Max;

    BoundsMinMax() = default;
    constexpr BoundsMinMax(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }

    // Ring order: the four corners at min.z (min, +x, +x+y, +y), then the same at max.z.
    void GetVertices(Vector3f outVertices[8]) const;
    bool Contains(const Vector3f& point) const;
    bool Intersects(const BoundsMinMax& other) const;
    // Grows to hold other: per axis the smaller minimum and the larger maximum.
    void Union(const BoundsMinMax& other)
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Min[i] = other.m_Min[i] < m_Min[i] ? other.m_Min[i] : m_Min[i];
            m_Max[i] = other.m_Max[i] > m_Max[i] ? other.m_Max[i] : m_Max[i];
        }
    }

    constexpr bool operator==(const BoundsMinMax& o) const { return m_Min == o.m_Min && m_Max == o.m_Max; }
};

struct BoundsInt
{
    int3_storage m_Position;
    int3_storage m_Size;

    // Position plus (0,0,0), (sx,0,0), (0,sy,0), (sx,sy,0), (0,0,sz), ... ; fourth component 0.
    void GetCorners(int4_storage outCorners[8]) const;
    // Both ends inclusive: position + size itself is inside.
    bool Contains(const int3_storage& point) const;
    bool IsInside(const BoundsInt& container) const;
};

struct RectInt
{
    int32_t x, y, width, height;
    constexpr bool operator==(const RectInt& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

struct Sphere
{
    Vector3f m_Center;
    float m_Radius;

    Sphere() = default;
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}
    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
};

static_assert(sizeof(AABB) == 24, "AABB is center then extent");
static_assert(sizeof(BoundsMinMax) == 24, "BoundsMinMax is min then max");
static_assert(sizeof(BoundsInt) == 24, "BoundsInt is position then size");
static_assert(sizeof(RectInt) == 16, "RectInt is x, y, width, height");
static_assert(sizeof(Sphere) == 16, "Sphere is center then radius");

// Inside (exact zero excess) the closest point is the point itself and the distance 0.
void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f* closest, float* sqrDistance);
float SqrDistancePointAABB(const Vector3f& point, const AABB& box);
bool IntersectBoundsMinMax(const BoundsMinMax& a, const BoundsMinMax& b, BoundsMinMax* out);
bool SpheresOverlap(const Sphere& a, const Sphere& b);
bool SpheresOverlapInclusive(const Sphere& a, const Sphere& b);

// Every transform reads all inputs before writing, so out may be the same object as in.
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out);
void TransformAABBByCorners(const AABB& in, const Matrix4x4f& m, AABB& out);
BoundsMinMax& TransformBoundsMinMax(const BoundsMinMax& in, const Matrix4x4f& m, BoundsMinMax& out);
void TransformAABBByTranslationRotation(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out);
void InverseTransformAABBByTranslationRotation(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out);

// No points: center 0 and infinite extent (not the zero box).
AABB ComputePointsAABB(const Matrix4x4f& m, const Vector3f* points, uint32_t count);
RectInt RectfToRectIntRounded(const Rectf& r);
