// OrientedFrustum: a truncated pyramid placed by an apex and three axes (spot-light and view
// volumes of the realtime GI glue), with its corners, edges, point distance and overlap tests.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"

struct Sphere;

class OrientedFrustum
{
public:
    OrientedFrustum() = default;
    // axes: columns right, up, forward (expected orthonormal); near <= 0 means the volume reaches the apex.
    OrientedFrustum(const Vector3f& origin, const Matrix3x3f& axes, float rightExtent, float upExtent, float nearDistance, float farDistance);

    // Appends the far corners (each followed by its near corner, or the apex last without a near cap).
    void GetVertices(dynamic_array<Vector3f>& out) const;
    int GetEdgeCount() const { return m_Near > 0.0f ? 12 : 8; }
    void GetEdge(int index, Vector3f* point, Vector3f* direction) const;
    float SqrDistanceToPoint(const Vector3f& p) const;
    bool IntersectsSphere(const Sphere& sphere) const;
    // Separating-axis test; touching volumes do not intersect.
    bool Intersects(const OrientedFrustum& other) const;

    Vector3f m_Origin;
    Matrix3x3f m_Axes;
    float m_RightExtent;
    float m_UpExtent;
    float m_Near;
    float m_Far;
};

static_assert(sizeof(OrientedFrustum) == 64, "origin, axes, right and up extents, near, far");
