// PhysicsQuery: every scene query of scripts, the raycast interface, the module interface and the
// rigidbody sweeps, against the default scene, with the engine's query filter and hit collectors.
// Touches go into three buffers of 128 made once; the list results stay valid until the next
// query that fills them.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/ModuleInterfaces.h"

// Declares the query object that turns script-style arguments (points, radii, half extents, a
// layer mask and a trigger rule) into engine queries, plus the filter and conversion helpers that
// go with it. Most queries come in three forms: a single one that fills one hit, an All form that
// returns a reference to a list owned by the object, and a NonAlloc form that writes into the
// caller's array. Private counterparts take a ready geometry and pose, so one signature fits box,
// sphere and capsule alike. Because the result lists are members, a caller has to finish reading
// or copy a list before the next query of that kind.
struct Ray;

// A result longer than this is cut without an error: a body swept through 200 boxes comes back
// with 128 hits.
inline constexpr PxU32 kQueryTouchBufferSize = 128;
// This is the largest finite float. Callers may pass INFINITY as a distance, and the clamp to this
// value gives the engine a finite number.
inline constexpr float kMaximumQueryDistance = 3.4028235e38f;
// Squared, this is about 8.5e37 and still fits in a float, whereas the square of
// kMaximumQueryDistance would overflow to infinity.
inline constexpr float kMaximumOverlapRadius = 9.2233715e18f;
inline constexpr const char kClosestPointUnsupportedMessage[] =
    "Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex MeshCollider.";

// The engine's filter of every query: ignored actor, trigger rule, detect-collisions, ignore
// lists and the layer mask; the post filter drops hits that start inside a shape.
class SceneQueryFilter : public PxQueryFilterCallback
{
public:
    // The trigger rule arrives as a plain bool, so the caller resolves the script value with
    // ResolveHitTriggers first. A null ignoredActor is accepted, as the particle overlap passes
    // one.
    SceneQueryFilter(PxQueryHitType::Enum hitType, const PxRigidActor* ignoredActor, uint32_t layerMask, bool hitTriggers)
        : m_HitType(hitType), m_IgnoredActor(ignoredActor), m_LayerMask(layerMask), m_HitTriggers(hitTriggers)
    {
    }
    // The engine calls this before the exact shape test. Overrides can call it first and treat
    // eNONE as a refusal, then add their own rule.
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& queryFlags) override;
    // The engine calls this only when the query's flags include ePOSTFILTER, so a query that sets
    // just ePREFILTER never gets here.
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override;

protected:
    // With eTOUCH the engine gathers hits and goes on, while eBLOCK limits the query to the
    // nearest such hit.
    PxQueryHitType::Enum m_HitType;
    const PxRigidActor* m_IgnoredActor;
    // Bit n stands for layer n: 1u << 8 accepts layer 8 alone, 0 accepts nothing and all bits set
    // accept every layer.
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

// The callback of OverlapBoxWithCallback (OverlapColliderCallback) is the module interface's.

bool ResolveHitTriggers(int queryTriggerInteraction);
// A kit location hit as a RaycastHit (sweep hits: no uv, and a zero point when they start inside).
void ConvertRaycastHit(const PxRaycastHit& hit, RaycastHit& out);
void ConvertSweepHit(const PxSweepHit& hit, RaycastHit& out);
// The pose that turns the kit capsule's +X onto the segment between two points (a sphere when the
// points coincide).
PxTransform CapsulePoseFromPoints(const Vector3f& point0, const Vector3f& point1, float& halfHeight);

// Results live in this one object, so references from two All calls of the same element type name
// the same list, and the second call replaces what the first one returned.
class PhysicsQuery
{
public:
    PhysicsQuery();
    PhysicsQuery(const PhysicsQuery&) = delete;
    PhysicsQuery& operator=(const PhysicsQuery&) = delete;

    // A collider that contains the ray's origin is not reported, so the ray goes on to the next
    // one along its path.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t mask, int qti);
    bool RaycastTest(const Ray& ray, float maxDistance, uint32_t mask, int qti);
    const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, uint32_t mask, int qti);
    // Returns the number of hits written, which never exceeds capacity. With a capacity of 0 it
    // returns 0.
    int RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int capacity, float maxDistance, uint32_t mask, int qti);
    // Coinciding points sweep a sphere: radius 0.5 from the origin towards a face at z 4.5 gives a
    // distance of 4.0.
    bool CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, float maxDistance, RaycastHit& hit,
        uint32_t mask, int qti);
    const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction,
        float maxDistance, uint32_t mask, int qti);
    int CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit* hits, int capacity,
        float maxDistance, uint32_t mask, int qti);
    // Misses a box that it already overlaps at the start, unlike BoxCastAll, which reports it with
    // distance 0 and a zero point.
    bool BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction, const Quaternionf& orientation, float maxDistance,
        RaycastHit& hit, uint32_t mask, int qti);
    const dynamic_array<RaycastHit>& BoxCastAll(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
        const Quaternionf& orientation, float maxDistance, uint32_t mask, int qti);
    // Mind the argument order: here the hit array and its capacity come before the orientation,
    // while in the other two forms the orientation follows the direction.
    int BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* hits, int capacity,
        const Quaternionf& orientation, float maxDistance, uint32_t mask, int qti);
    const dynamic_array<Collider*>& OverlapSphere(const Vector3f& center, float radius, uint32_t mask, int qti);
    int OverlapSphereNonAlloc(const Vector3f& center, float radius, Collider** results, int capacity, uint32_t mask, int qti);
    const dynamic_array<Collider*>& OverlapCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t mask, int qti);
    int OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, Collider** results, int capacity, uint32_t mask, int qti);
    const dynamic_array<Collider*>& OverlapBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t mask, int qti);
    int OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, Collider** results, int capacity,
        uint32_t mask, int qti);
    bool CheckSphere(const Vector3f& center, float radius, uint32_t mask, int qti);
    bool CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t mask, int qti);
    bool CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t mask, int qti);
    bool OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t mask, int qti,
        OverlapColliderCallback& callback);
    // Takes the engine's body rather than the Rigidbody component, so callers pass the result of
    // GetActor().
    bool SweepRigidbody(PxRigidDynamic* body, const Vector3f& direction, float maxDistance, RaycastHit& hit, uint32_t mask, int qti);
    const dynamic_array<RaycastHit>& SweepRigidbodyAll(PxRigidDynamic* body, const Vector3f& direction, float maxDistance, uint32_t mask, int qti);
    // The poses are arguments, so a pair can be tested at places where the colliders are not. The
    // direction moves A out of B: unit boxes at z 5 and 5.8 give distance 0.2 and direction z -1.
    bool ComputePenetration(Collider& colliderA, const Vector3f& positionA, const Quaternionf& rotationA, Collider& colliderB,
        const Vector3f& positionB, const Quaternionf& rotationB, Vector3f& direction, float& distance);
    // A point inside the collider comes back unchanged. For a unit box at x 0, a point at x 3
    // gives x 0.5.
    Vector3f ClosestPoint(const Vector3f& point, Collider& collider, const Vector3f& position, const Quaternionf& rotation);

    // The forms with the caller's own kit callback: same geometry, filter, flags and clamps,
    // without the transform synchronisation.
    bool RaycastWithCallback(const Ray& ray, float maxDistance, PxRaycastCallback& callback, uint32_t mask, int qti, PxQueryHitType::Enum hitType);
    bool OverlapWithCallback(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& callback, uint32_t mask, int qti,
        PxQueryHitType::Enum hitType);

    // These accessors hand out the working storage itself, not a copy, so whatever a caller writes
    // there is lost or mixed up once a query uses the same buffer.
    dynamic_array<PxSweepHit>& SweepTouches() { return m_SweepTouches; }
    dynamic_array<PxRaycastHit>& RaycastTouches() { return m_RaycastTouches; }
    dynamic_array<PxOverlapHit>& OverlapTouches() { return m_OverlapTouches; }
    dynamic_array<Collider*>& ColliderResults() { return m_ColliderResults; }
    dynamic_array<RaycastHit>& HitResults() { return m_HitResults; }

private:
    bool SweepSingle(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance, RaycastHit& hit, uint32_t mask, int qti);
    const dynamic_array<RaycastHit>& SweepAll(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance,
        uint32_t mask, int qti);
    int SweepNonAlloc(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, RaycastHit* hits, int capacity,
        float maxDistance, uint32_t mask, int qti);
    const dynamic_array<Collider*>& OverlapAll(const PxGeometry& geometry, const PxTransform& pose, uint32_t mask, int qti);
    int OverlapNonAlloc(const PxGeometry& geometry, const PxTransform& pose, Collider** results, int capacity, uint32_t mask, int qti);
    bool Check(const PxGeometry& geometry, const PxTransform& pose, uint32_t mask, int qti);

    dynamic_array<PxSweepHit> m_SweepTouches;
    dynamic_array<PxRaycastHit> m_RaycastTouches;
    dynamic_array<PxOverlapHit> m_OverlapTouches;
    dynamic_array<Collider*> m_ColliderResults;
    dynamic_array<RaycastHit> m_HitResults;
};
