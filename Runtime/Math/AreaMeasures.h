// Areas of triangles and boxes: signed 2D triangle areas, triangle areas in space, the summed face
// areas of a box seen along z, and variants that first scale points by their distance from the origin.
#pragma once

struct Vector2f;
struct Vector3f;

// Positive when a, b, c run clockwise (x to the right, y up).
float TriangleSignedArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c);
// The same on the x and y of three consecutive points; z is ignored.
float TriangleSignedAreaXY(const Vector3f* triangle);
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Corner k of the eight differs from corner 0 along edge direction i when bit i of k is set.
float BoxFaceAreaSumXY(const Vector3f* corners);
float PerspectiveBoxFaceAreaSum(const Vector3f* corners, float fieldOfViewDegrees, float nearPlane, float farPlane, float scale);
float DistanceScaledBoxFaceAreaSum(const Vector3f* corners, float a, float b, float c);
float PerspectiveTriangleArea(const Vector3f* triangle, float fieldOfViewDegrees, float nearPlane, float farPlane, float scale);
float DistanceScaledTriangleArea(const Vector3f* triangle, float a, float b, float c);
