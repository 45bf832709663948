// View-frustum corners and depth slices, spheres around slices, slices clipped to scene bounds,
// clip-space extents of polygons and spot-light pyramids and spheres.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Matrix4x4f;
struct BoundsMinMax;
struct Plane;
struct Vector4f;

// Replaces the depth terms (elements 10 and 14) of an orthographic or perspective projection.
void SetProjectionNearFar(Matrix4x4f& projection, float zNear, float zFar);

// The six planes of a world-to-clip matrix, in the order left, right, bottom, top, near, far, each
// normalised by its normal's length; normals point into the frustum.
enum FrustumPlaneIndex
{
    kFrustumPlaneLeft = 0,
    kFrustumPlaneRight = 1,
    kFrustumPlaneBottom = 2,
    kFrustumPlaneTop = 3,
    kFrustumPlaneNear = 4,
    kFrustumPlaneFar = 5,
    kFrustumPlaneCount = 6,
};
void ExtractFrustumPlanes(const Matrix4x4f& worldToClip, Plane outPlanes[6]);
// The far plane normalised by its largest component, so that far planes at infinity stay usable.
void ExtractFrustumPlanesRobust(const Matrix4x4f& worldToClip, Plane outPlanes[6]);
void ExtractNearPlane(const Matrix4x4f& worldToClip, Plane* outPlane);

// Corners: the near quad then the far quad, each in the clip-space order (-1,-1), (+1,-1), (+1,+1), (-1,+1).
void ComputeFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f outCorners[8]);
void GetFrustumSliceCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f outSlice[8]);
void ComputeFrustumSliceBoundingSphere(const Vector3f slice[8], Vector3f* center, float* radius);
// The circumscribed sphere; coplanar points give a non-finite result.
void SphereFrom4Points(const Vector3f points[4], Vector3f* center, float* radius);

// Vertices one polygon may have after each clipping stage.
inline constexpr int kClipSpaceBoundsMaxVertices = 64;
// Grows bounds (normalised device coordinates, clamped to [-1, 1]) by the visible parts of convex polygons.
void ComputeClipSpaceBounds(const Vector3f* points, const uint8_t* sizes, uint8_t polygonCount, const Matrix4x4f& m, BoundsMinMax* bounds);

void GetSpotLightPyramid(float range, float cotangent, const Matrix4x4f& light, Vector3f outPoints[5]);
// The sphere through the apex and the rim of the cone's far disc: (centre, radius).
void GetSpotLightBoundingSphere(float range, float cotangent, const Matrix4x4f& light, Vector4f* outSphere);

// Appends the parts of the slice inside box and where each of their points, swept against
// direction, leaves the box; returns the number of faces that survive.
int ClipFrustumSliceToBounds(const Vector3f slice[8], const Vector3f& direction, const BoundsMinMax& box, dynamic_array<Vector3f>& out);
// Keeps the front side; out needs room for 2 * count points. The crossing points are also appended to cutPoints.
bool ClipPolygonByPlane(uint8_t count, const Vector3f* in, const Plane& plane, uint8_t* outCount, Vector3f* out, dynamic_array<Vector3f>& cutPoints);
