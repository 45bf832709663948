// The small XZ and 3D geometry routines the tile mesh, its queries, the crowd and carving share:
// point-to-segment distances, the height of a triangle over a point and the part of a segment
// inside a convex polygon. Stateless; any thread.
#pragma once

#include "Runtime/Math/Vector3.h"

// Squared distance in x and z from point (x, y, z floats) to segment a-b; t receives the
// projection parameter clamped to [0, 1], 0 for a segment without length in x and z.
float SqrDistancePointSegmentXZ(float& t, const float* point, const Vector3f& a, const Vector3f& b);
// The same in three dimensions.
float SqrDistancePointSegment(float& t, const Vector3f& point, const Vector3f& a, const Vector3f& b);

// True when point lies in the XZ projection of triangle abc, with 0.0001 of slack in the
// barycentric coordinates; height then receives the triangle's height there (untouched otherwise).
bool ClosestHeightPointTriangle(float& height, const Vector3f& point, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// The stretch [tmin, tmax] of segment p0-p1 inside the convex polygon verts (tile winding) seen
// from above; segMin and segMax name the edges (by their first vertex) that clip it, -1 for none.
// False when the segment misses the polygon; the outputs then hold the values reached.
bool IntersectSegmentPoly2D(float& tmin, float& tmax, int& segMin, int& segMax, const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int count);
