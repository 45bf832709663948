// Stateless overlap tests: rays against triangles, spheres and boxes; triangles against
// triangles; spheres, boxes, capsules and triangles against each other; the triangle weight.
#pragma once

#include "Runtime/Math/Vector3.h"

struct AABB;
struct Capsule;
struct Ray;
struct Sphere;
struct Vector4f;
class Matrix4x4f;

// Both faces count; t is in units of the ray direction.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool IntersectRayTriangleDistance(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* t);

// The ray direction must be of unit length.
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere);
bool IntersectRaySphereDistances(const Ray& ray, const Sphere& sphere, float* t0, float* t1);

bool IntersectRayAABB(const Ray& ray, const AABB& box);
// tEnter is negative when the origin lies inside the box.
bool IntersectRayAABBDistance(const Ray& ray, const AABB& box, float* tEnter);
bool IntersectRayAABBDistances(const Ray& ray, const AABB& box, float* tEnter, float* tExit);

// coplanar receives 1 for coplanar triangles (then no segment is written), else 0; p0 and p1
// receive the ends of the intersection segment.
bool IntersectTriangleTriangle(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2,
    const Vector3f& b0, const Vector3f& b1, const Vector3f& b2, int* coplanar, Vector3f* p0, Vector3f* p1);
bool TrianglesIntersect(const Vector3f a[3], const Vector3f b[3], Vector3f* segmentStart, Vector3f* segmentEnd, bool* coplanar);

// Infinite line through origin along direction; a zero direction gives NaN.
float SqrDistancePointLine(const Ray& line, const Vector3f& p);
void ComputeOriginBoundingSphere(Sphere* out, const Vector3f* points, int count);

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere);
// transformType: bit 0 uniform scale, bit 1 non-uniform scale, 0 rotation and translation only.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& boxToWorld, int transformType, const Sphere& worldSphere);
float Clamp01Ratio(float a, float b);
bool IntersectCapsuleCapsule(const Capsule& a, const Capsule& b);
bool IntersectCapsuleSphere(const Capsule& capsule, const Sphere& sphere);
bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& a, const Vector3f& b, const Vector3f& c);
float ComputeTriangleProjectedWeight(const Vector3f triangle[3], float angleDegrees, float factor1, float factor2, const Vector3f& point);
