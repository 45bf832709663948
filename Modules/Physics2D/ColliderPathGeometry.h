// The geometry the path colliders share: a path moved into its body's space and welded, the test of
// a convex piece the library can take, paths tessellated into convex polygon shapes, and paths into
// and out of the clipper's integer space.
#pragma once

#include "Modules/Physics2D/Box2D/Box2DWorld.h"
#include "Modules/Physics2D/ColliderClipper.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Math/Vector2.h"

// A path point beyond this squared distance of the body's origin rejects its path.
inline constexpr float kColliderPathReachSquared = 1e12f;
// Coordinates this close to zero become zero.
inline constexpr float kColliderPathZeroSnap = 1.1920929e-6f;

// The path's points mapped by M × (p + offset, 0, 1), each dropped when it lies within the weld
// distance of the last one written; 0 (the path rejected) for a non-finite point or one beyond the
// reach. out has room for the path's point count.
int TransformColliderPath(const Polygon2D::Path& path, const Matrix4x4f& colliderToBody, const Vector2f& offset, float weldDistanceSquared, Vector2f* out);

// Exactly the convex pieces of 3 to 8 points from which the library builds a proper polygon.
bool IsValidPolygonShape(const Vector2f* points, int count, float weldDistanceSquared);

// Appends convex polygon shapes (at most 8 vertices each) tessellating the paths under the odd
// winding rule. A piece that cannot be built sets *shapeStatus to 2. False when none was made.
bool CreatePolygonShapesFromPaths(dynamic_array<b2Shape*>& shapes, const Polygon2D& paths, const Matrix4x4f& colliderToBody, const Vector2f& offset,
    float weldDistance, int* shapeStatus);

// One clipper path per input path, point (trunc(x·1e7), trunc(y·1e7)) of M × (p + offset, 0, 1). A
// path with a non-finite point or one beyond the clipper's reach becomes an empty path.
void PathsToClipperPaths(const Polygon2D& polygon, ClipperPaths& out, const Matrix4x4f& colliderToBody, const Vector2f& offset);
// The non-zero union of the paths, cleaned at 1.415 integer units.
void MergeClipperPaths(const ClipperPaths& in, ClipperPaths& out);
// Replaces every path of out by the clipper paths scaled back.
void ClipperPathsToPolygon(const ClipperPaths& in, float scale, Polygon2D& out);

// The other names the tilemap collider knows these by.
inline void ConvertPathsToClipper(const Polygon2D& polygon, ClipperPaths& out, const Matrix4x4f& colliderToBody, const Vector2f& offset)
{
    PathsToClipperPaths(polygon, out, colliderToBody, offset);
}
