// Small geometric functions shared by carving, the crowd's obstacles and the obstacle component:
// half-space clipping, outline thinning and hulls, and the capsule and box shapes within an
// agent's vertical band (footprints, cross-sections, penetration depths). 2D points carry the
// world z in their y.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// The points p with Dot(normal, p) + d <= 0.
struct NavMeshHalfSpace
{
    Vector3f normal;
    float d;
};

struct NavMeshEdge2D
{
    Vector2f from;
    Vector2f to;
};

// Clips a convex point list by each half-space in turn; the list may empty. The distances live
// in a table on the stack for up to 35 points and in scratch memory beyond, so no input overruns it.
void ClipPolygonByHalfSpaces(dynamic_array<Vector3f>& points, const NavMeshHalfSpace* halfSpaces, int halfSpaceCount, dynamic_array<Vector3f>& scratch);
void SimplifyPolygon2D(dynamic_array<Vector2f>& outline, float tolerance);
// Clockwise hull; collinear and repeated points dropped. Sorts points in place.
void ConvexHull2D(dynamic_array<Vector2f>& hull, dynamic_array<Vector2f>& points);

void CapsuleRadiusAndHalfLength(float& radius, float& halfLength, const Vector3f& extents);
void CapsuleBoundsExtents(Vector3f& out, const Vector3f& extents, const Vector3f& axis0, const Vector3f& axis);
void BoxBoundsExtents(Vector3f& out, const Vector3f& extents, const Vector3f& axis0, const Vector3f& axis1, const Vector3f& axis2);
void GetBoxCorners(Vector3f out[8], const Vector3f& centre, const Vector3f& extents, const Vector3f& axis0, const Vector3f& axis1, const Vector3f& axis2);

// 0: nothing in the band; 1: a circle at ends[0]; 2: a segment swept by a circle.
int SliceCapsuleByBand(Vector2f ends[2], float& radius, const Vector3f& centre, const Vector3f& extents, const Vector3f& axis, float bandBottom, float bandTop);
bool CapsuleBandPenetration(float& depth, const Vector3f& centre, const Vector3f& extents, const Vector3f& axis, const Vector3f& point, float radius, float bandBottom,
    float bandTop);
void SliceBoxByBand(dynamic_array<Vector2f>& out, const Vector3f corners[8], float bandBottom, float bandTop);
bool ConvexPolygonCirclePenetration(float& depth, const dynamic_array<Vector2f>& hull, const Vector2f& point, float radius);
// A box cut by a band has at most 20 outline points (8 corners, 12 edge crossings); the
// caller's arrays hold kBoxBandMaxPoints entries and the count never exceeds it.
inline constexpr int kBoxBandMaxPoints = 24;
int BoxBandOffsetEdges(NavMeshEdge2D* edges, Vector2f* points, const Vector3f corners[8], float bandBottom, float bandTop, float offset);
bool BoxBandPenetration(float& depth, const Vector3f corners[8], const Vector3f& point, float radius, float bandBottom, float bandTop);
