// Barycentric weights of a point with respect to a triangle in space, for the light-probe
// interpolation: signed, never clamped, in corner order and summing to 1.
#pragma once

#include "Runtime/Math/Vector3.h"

// triangle points at the three corners V0, V1, V2 in turn. The point is projected along the axis
// of the normal's largest component (ties to x, then y; a NaN normal to the (x, y) plane), not
// perpendicular to the triangle; a degenerate triangle gives infinities or NaNs.
Vector3f ComputeBarycentricCoordinates(const Vector3f* triangle, const Vector3f& point);
