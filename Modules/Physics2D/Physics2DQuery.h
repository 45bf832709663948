// The 2D queries: ray and line casts with the 3D-ray intersection, overlaps, shape casts, collider
// casts and the collider distance, over one filter record and one hit record. Every query answers
// nothing on an empty world, brings moved transforms in first while automatic syncing is on, and
// then only reads the world: the ray, line and point queries may run on several threads at once
// while nothing changes the world (their scratch is on the stack or the caller's temporary heap).
#pragma once

#include "Modules/Physics2D/Physics2DQueryTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Collider2D;
class Rigidbody2D;

// What an unbounded cast travels, and what its fractions are scaled by.
inline constexpr float kUnboundedCastLength = 100000.0f;
// The largest normal angle a filter keeps (the float nearest to it).
inline constexpr float kMaxNormalAngle = 359.9999f;

// includeTriggers from the settings, every layer, every depth, angles 0..360.
QueryFilter2D GetDefaultQueryFilter2D();
// Depth bounds to the float range and ordered; angle bounds to [0, 359.9999] and ordered.
void NormalizeQueryFilter(QueryFilter2D& filter);
// atan2 in degrees, wrapped into [0, 359.9999).
float GetNormalAngle2D(const Vector2f& normal);
// The z of the world position of the collider's game object.
float GetColliderDepth(const Collider2D& collider);

// The scripts' NonAlloc overlap forms: the first colliders of an All form, at most count.
int CopyFirstColliders(const dynamic_array<Collider2D*>& found, Collider2D** results, int count);

class PhysicsQuery2D
{
public:
    // Rays and lines: hits sorted by fraction, one per collider.
    int Raycast2D(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter, Collider2D* ignoredCollider,
        bool forceStartCheck, RaycastHit2D* hits, int count);
    int RaycastAll2D(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter, Collider2D* ignoredCollider,
        bool forceStartCheck, dynamic_array<RaycastHit2D>& hits);
    int Linecast2D(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, Collider2D* ignoredCollider, bool forceStartCheck,
        RaycastHit2D* hits, int count);
    int LinecastAll2D(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, Collider2D* ignoredCollider, bool forceStartCheck,
        dynamic_array<RaycastHit2D>& hits);
    // A 3D ray against the colliders where it crosses each one's depth plane.
    int GetRayIntersectionAll2D(const Vector3f& rayOrigin, const Vector3f& rayDirection, float distance, int layerMask, Collider2D* ignoredCollider,
        dynamic_array<RaycastHit2D>& hits);
    int GetRayIntersection2D(const Vector3f& rayOrigin, const Vector3f& rayDirection, float distance, int layerMask, Collider2D* ignoredCollider,
        RaycastHit2D* hits, int count);

    // Overlaps: colliders sorted by depth, one per collider; the single forms the lowest.
    Collider2D* OverlapPoint2D(const Vector2f& point, const QueryFilter2D& filter, Collider2D* ignoredCollider);
    int OverlapPointAll2D(const Vector2f& point, const QueryFilter2D& filter, Collider2D* ignoredCollider, dynamic_array<Collider2D*>& results);
    Collider2D* OverlapCircle2D(const Vector2f& centre, float radius, const QueryFilter2D& filter, Collider2D* ignoredCollider);
    int OverlapCircleAll2D(const Vector2f& centre, float radius, const QueryFilter2D& filter, Collider2D* ignoredCollider,
        dynamic_array<Collider2D*>& results);
    Collider2D* OverlapBox2D(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter, Collider2D* ignoredCollider);
    int OverlapBoxAll2D(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter, Collider2D* ignoredCollider,
        dynamic_array<Collider2D*>& results);
    // The area between two corners, as the box query.
    Collider2D* OverlapArea2D(const Vector2f& pointA, const Vector2f& pointB, const QueryFilter2D& filter, Collider2D* ignoredCollider);
    int OverlapAreaAll2D(const Vector2f& pointA, const Vector2f& pointB, const QueryFilter2D& filter, Collider2D* ignoredCollider,
        dynamic_array<Collider2D*>& results);
    Collider2D* OverlapCapsule2D(const Vector2f& centre, const Vector2f& size, int capsuleDirection, float angle, const QueryFilter2D& filter,
        Collider2D* ignoredCollider);
    int OverlapCapsuleAll2D(const Vector2f& centre, const Vector2f& size, int capsuleDirection, float angle, const QueryFilter2D& filter,
        Collider2D* ignoredCollider, dynamic_array<Collider2D*>& results);
    // Appends the colliders overlapping the collider (never itself, none of the rigid body's).
    int OverlapCollider2D(Collider2D* collider, Rigidbody2D* rigidbody, const QueryFilter2D& filter, dynamic_array<Collider2D*>& results);

    // Shape casts: hits sorted by fraction, one per collider.
    int CircleCast2D(const Vector2f& origin, float radius, const Vector2f& direction, float distance, const QueryFilter2D& filter,
        Collider2D* ignoredCollider, bool ignoreOwnBody, RaycastHit2D* hits, int count);
    int CircleCastAll2D(const Vector2f& origin, float radius, const Vector2f& direction, float distance, const QueryFilter2D& filter,
        Collider2D* ignoredCollider, bool ignoreOwnBody, dynamic_array<RaycastHit2D>& hits);
    int BoxCast2D(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance, const QueryFilter2D& filter,
        Collider2D* ignoredCollider, bool ignoreOwnBody, RaycastHit2D* hits, int count);
    int BoxCastAll2D(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance, const QueryFilter2D& filter,
        Collider2D* ignoredCollider, bool ignoreOwnBody, dynamic_array<RaycastHit2D>& hits);
    int CapsuleCast2D(const Vector2f& origin, const Vector2f& size, int capsuleDirection, float angle, const Vector2f& direction, float distance,
        const QueryFilter2D& filter, Collider2D* ignoredCollider, bool ignoreOwnBody, RaycastHit2D* hits, int count);
    int CapsuleCastAll2D(const Vector2f& origin, const Vector2f& size, int capsuleDirection, float angle, const Vector2f& direction, float distance,
        const QueryFilter2D& filter, Collider2D* ignoredCollider, bool ignoreOwnBody, dynamic_array<RaycastHit2D>& hits);

    // The collider's shapes swept from where they lie; appends (All) or copies (single) the hits.
    int ColliderCast2D(Collider2D* collider, const Vector2f& direction, float distance, const QueryFilter2D& filter, bool ignoreOwnBody,
        RaycastHit2D* hits, int count);
    int ColliderCastAll2D(Collider2D* collider, const Vector2f& direction, float distance, const QueryFilter2D& filter, bool ignoreOwnBody,
        dynamic_array<RaycastHit2D>& hits);
    // The closest points of two colliders, or their deepest overlap.
    ColliderDistanceInfo2D ColliderDistance2D(Collider2D* colliderA, Collider2D* colliderB);
};
