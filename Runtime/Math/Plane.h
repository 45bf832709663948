// Plane {normal, distance} with its box, sphere, ray, segment and polygon tests, including the
// four-planes-at-a-time form that culling passes prepare once and reuse for every box.
#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct AABB;
struct Ray;

// The positive side of the plane is in front (inside a frustum).
struct Plane
{
    Vector3f m_Normal;
    float m_Distance;

    Plane() = default;
    constexpr Plane(const Vector3f& normal, float distance) : m_Normal(normal), m_Distance(distance) {}

    const Vector3f& GetNormal() const { return m_Normal; }
    float GetDistance() const { return m_Distance; }
    // Metric only for a unit normal.
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(m_Normal, p) + m_Distance; }
};

static_assert(sizeof(Plane) == 16, "Plane is normal then distance");

// Four planes, lane i holding plane i of the group.
struct alignas(16) PlaneGroupSoA
{
    float normalX[4];
    float normalY[4];
    float normalZ[4];
    float distance[4];
};

static_assert(sizeof(PlaneGroupSoA) == 64, "a plane group is 16 floats");

// Box against planes: false as soon as the box lies entirely behind one plane (touching is not behind).
bool IntersectsPlanes(const AABB& box, const Plane planes[6]);
bool IntersectsPlaneList(const AABB& box, const Plane* planes, int count);
// IntersectsPlanes for count boxes in a row (at most 64), eight at a time where the processor has
// AVX (x86-64 builds), else four, with the same sums: bit k set when boxes[k] meets all six planes.
uint64_t IntersectsPlanesOfBoxes(const AABB* boxes, int count, const Plane planes[6]);
// The same four at a time whatever the processor, for the tests that hold both widths to the one-box test.
uint64_t IntersectsPlanesOfBoxesFourAtATime(const AABB* boxes, int count, const Plane planes[6]);
// Plane i belongs to bit i.
bool IntersectsPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);
bool IntersectsFirstPlanes(const Plane* planes, int count, const AABB& box);

// Writes ceil(count / 4) groups, the last one padded with the last plane; returns the lanes written.
int PreparePlanesSoA(const Plane* planes, int count, PlaneGroupSoA* outGroups);
bool IntersectsPlanesSoA(const AABB& box, const PlaneGroupSoA* groups, int planeCount);
// sphere: centre in xyz, radius in w.
bool PointInsidePlanesSoA(const Vector4f& sphere, const PlaneGroupSoA* groups, int planeCount);

float DistanceBehindNearestPlane(const Vector3f& point, const Plane* planes, int count);

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t);
bool IntersectRayPlaneFacing(const Ray& ray, const Plane& plane, float* t);
// -1 (and index -1) when no plane is met from its front.
float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int count, int* index);
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f* point);

// classes: scratch for count bytes; out: room for 2 * count points. Returns the output count.
int ClipPolygonByPlaneWithTolerance(int count, const Vector3f* points, const Plane& plane, int8_t* classes, Vector3f* out);
// b0 and b1 define an infinite line; only the parameter along a0-a1 is tested.
bool IntersectLineSegments2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1, Vector2f* point);
