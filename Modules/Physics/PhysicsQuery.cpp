// PhysicsQuery: the query kinds over the kit scene with the engine's filter, clamps, hit
// conversion and collectors; touches reach the collectors in batches of the 128-entry buffers.
#include "Modules/Physics/PhysicsQuery.h"

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
PxVec3 Kit(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
PxQuat Kit(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}

// Can return null, so each user here checks the result and falls back to a default.
PhysicsManager* Manager()
{
    return GetPhysicsManagerIfExists();
}

// Runs before a query reads the scene, so that, with auto sync on, moved transforms are seen by
// that query. Without a manager it does nothing. The two entry points that take a raw PhysX
// callback, RaycastWithCallback and OverlapWithCallback, skip this step, so their callers see the
// scene as it stands.
void SyncIfAuto()
{
    if (PhysicsManager* manager = Manager())
        manager->SyncTransformsIfAutoSync();
}

// Built anew for each query, so a change of the manager's backface setting takes effect on the
// next call. eMESH_BOTH_SIDES makes PhysX report hits on the back of mesh triangles too; without a
// manager, that flag stays off.
PxHitFlags QueryHitFlags()
{
    PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eUV;
    PhysicsManager* manager = Manager();
    if (manager != nullptr && manager->GetQueriesHitBackfaces())
        flags |= PxHitFlag::eMESH_BOTH_SIDES;
    return flags;
}

// Bounds the distance from above only: an infinite distance becomes kMaximumQueryDistance, while
// shorter values pass through unchanged.
float ClampDistance(float distance)
{
    return std::min(distance, kMaximumQueryDistance);
}

// ePOSTFILTER makes PhysX call SceneQueryFilter::postFilter, which drops hits at distance 0. A
// query with these flags therefore skips shapes it starts inside.
const PxQueryFlags kQueryBlock = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;
// eANY_HIT ends the search at the first accepted hit, which need not be the nearest, so this set
// fits yes-or-no questions and not Raycast.
const PxQueryFlags kQueryAny = kQueryBlock | PxQueryFlag::eANY_HIT;
// Leaves out ePOSTFILTER for two reasons. Overlap hits carry no distance, so the base postFilter
// must not run on them, and the sweeps that use this set keep shapes already touched at the start.
const PxQueryFlags kQueryTouch = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
// With eANY_HIT, PhysX hands the hit it found back in the block member, even though eNO_BLOCK
// turns blocking hits into touches. That is why Check can read hasBlock and needs no touch buffer.
const PxQueryFlags kQueryCheck = kQueryTouch | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK;

// Relies on a shape's userData being its Collider, as the cast is unchecked. The result is null
// for a null shape or unset userData, and the collectors store that null as it comes.
Collider* ColliderOf(const PxShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

// Gathers an unlimited number of overlaps. PhysX fills the small buffer, calls processTouches when
// it is full, and calls it again for the remainder at the end, so the list grows across calls.
class ColliderListCollector final : public PxOverlapCallback
{
public:
    ColliderListCollector(PxOverlapHit* buffer, dynamic_array<Collider*>& out) : PxOverlapCallback(buffer, kQueryTouchBufferSize), m_Out(out) {}
    bool processTouches(const PxOverlapHit* hits, PxU32 count) override
    {
        // Earlier batches are already in the list, so room is made for the sum: with 300 touches
        // and a 128-entry buffer, the calls bring 128, 128 and 44, and the reserves are 128, 256
        // and 300.
        m_Out.reserve(m_Out.size() + count);
        for (PxU32 i = 0; i < count; ++i)
            m_Out.push_back(ColliderOf(hits[i].shape));
        // True tells PhysX to go on with the query; false would end it after this batch.
        return true;
    }

private:
    dynamic_array<Collider*>& m_Out;
};

// Gathers overlaps into an array owned by the caller and stops the query once there is no room.
// Which colliders are kept depends on the order in which PhysX reports them.
class ColliderArrayCollector final : public PxOverlapCallback
{
public:
    ColliderArrayCollector(PxOverlapHit* buffer, Collider** out, int capacity) : PxOverlapCallback(buffer, kQueryTouchBufferSize), m_Out(out), m_Capacity(capacity) {}
    bool processTouches(const PxOverlapHit* hits, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            // The test comes before the write, so the array is never overrun. With capacity 2 and
            // three touches, slots 0 and 1 are filled, the third touch returns false, and Count()
            // gives 2.
            if (m_Count >= m_Capacity)
                return false;
            m_Out[m_Count++] = ColliderOf(hits[i].shape);
        }
        return true;
    }
    int Count() const { return m_Count; }

private:
    Collider** m_Out;
    int m_Capacity;
    int m_Count = 0;
};

// Shared by raycasts and sweeps: the conversion function is a template argument, so the two hit
// types differ just in the Convert they are bound to. Hits are appended in PhysX's report order,
// with no sort by distance.
template<class Hit, void (*Convert)(const Hit&, RaycastHit&)>
class HitListCollector final : public PxHitCallback<Hit>
{
public:
    HitListCollector(Hit* buffer, dynamic_array<RaycastHit>& out) : PxHitCallback<Hit>(buffer, kQueryTouchBufferSize), m_Out(out) {}
    bool processTouches(const Hit* hits, PxU32 count) override
    {
        m_Out.reserve(m_Out.size() + count);
        // emplace_back makes the slot first and Convert then fills it in place, so Convert has to
        // set the fields a reader will use.
        for (PxU32 i = 0; i < count; ++i)
            Convert(hits[i], m_Out.emplace_back());
        return true;
    }

private:
    dynamic_array<RaycastHit>& m_Out;
};

// Fixed-capacity counterpart of HitListCollector, with the same stop rule as
// ColliderArrayCollector. A full array holds the first hits reported, which need not be the
// nearest ones.
template<class Hit, void (*Convert)(const Hit&, RaycastHit&)>
class HitArrayCollector final : public PxHitCallback<Hit>
{
public:
    HitArrayCollector(Hit* buffer, RaycastHit* out, int capacity) : PxHitCallback<Hit>(buffer, kQueryTouchBufferSize), m_Out(out), m_Capacity(capacity) {}
    bool processTouches(const Hit* hits, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            if (m_Count >= m_Capacity)
                return false;
            // The index moves on only after the capacity test, so m_Count is also the number of
            // valid entries in the caller's array.
            Convert(hits[i], m_Out[m_Count++]);
        }
        return true;
    }
    int Count() const { return m_Count; }

private:
    RaycastHit* m_Out;
    int m_Capacity;
    int m_Count = 0;
};

typedef HitListCollector<PxRaycastHit, ConvertRaycastHit> RaycastHitListCollector;
typedef HitArrayCollector<PxRaycastHit, ConvertRaycastHit> RaycastHitArrayCollector;
typedef HitListCollector<PxSweepHit, ConvertSweepHit> SweepHitListCollector;
typedef HitArrayCollector<PxSweepHit, ConvertSweepHit> SweepHitArrayCollector;

// Passes every overlapping collider to the callback and keeps nothing.
class CallbackOverlapFilter final : public SceneQueryFilter
{
public:
    CallbackOverlapFilter(uint32_t mask, bool hitTriggers, OverlapColliderCallback& callback)
        : SceneQueryFilter(PxQueryHitType::eTOUCH, nullptr, mask, hitTriggers), m_Callback(callback)
    {
    }
    // PhysX calls this after the exact overlap test, so the callback sees real overlaps and not
    // mere bounding-box candidates. It replaces the base version, which would read a distance that
    // overlap hits lack. The callback runs inside the scene query, where PhysX forbids changes to
    // the scene.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit& hit) override
    {
        if (Collider* collider = ColliderOf(hit.shape))
            m_Callback.OnCollider(*collider);
        // eNONE discards the hit after the callback has had it, so the query's own buffer never
        // fills and the search goes on.
        return PxQueryHitType::eNONE;
    }

private:
    OverlapColliderCallback& m_Callback;
};

// Builds the world pose a collider's geometry would have if its object stood at the given position
// and rotation. The object's real position and rotation are ignored, but its current scale is
// used. Types not matched below keep a zero centre and the plain rotation.
PxTransform ColliderGeometryPose(Collider& collider, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f centre(0, 0, 0);
    Quaternionf q = rotation;
    const TypeRecord* type = collider.GetType();
    if (type->IsDerivedFrom(&kTypeRecordBoxCollider))
        centre = static_cast<BoxCollider&>(collider).GetCenter();
    else if (type->IsDerivedFrom(&kTypeRecordSphereCollider))
        centre = static_cast<SphereCollider&>(collider).GetCenter();
    else if (type->IsDerivedFrom(&kTypeRecordCapsuleCollider))
    {
        centre = static_cast<CapsuleCollider&>(collider).GetCenter();
        // A PhysX capsule lies along its local X axis. The extra turn is multiplied on the right,
        // so it applies first, in the collider's own space, before the object's rotation.
        q = rotation * static_cast<CapsuleCollider&>(collider).GetDirectionRotation();
    }
    const Vector3f scale = collider.GetGameObjectPtr()->GetTransform()->GetLossyScale();
    const Vector3f scaled(centre.x * scale.x, centre.y * scale.y, centre.z * scale.z);
    // The offset turns with the object's rotation and not with q, since the centre is given in the
    // object's axes. For centre (0, 1, 0), scale 2 and position (5, 0, 0), the pose sits at (5, 2,
    // 0) unrotated and at (3, 0, 0) after a quarter turn about Z.
    return PxTransform(Kit(position) + Kit(rotation).rotate(Kit(scaled)), Kit(q));
}
}

// Turns the three-way trigger choice into a yes or no. Any value other than ignore or collide
// defers to the manager's setting, and without a manager triggers are hit.
bool ResolveHitTriggers(int qti)
{
    if (qti == kQueryTriggerIgnore)
        return false;
    if (qti == kQueryTriggerCollide)
        return true;
    PhysicsManager* manager = Manager();
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

// Decides per shape, before the exact geometry test, whether a query may hit it. Each test can
// only reject; a shape that passes them all gets the hit type given at construction: eBLOCK for a
// nearest-hit query, eTOUCH for one that collects hits.
PxQueryHitType::Enum SceneQueryFilter::preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor, PxHitFlags&)
{
    // Keeps a swept body from hitting its own shapes. Queries without an ignored actor pass null,
    // and the second condition stops that null from matching.
    if (actor == m_IgnoredActor && actor != nullptr)
        return PxQueryHitType::eNONE;
    if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_HitTriggers)
        return PxQueryHitType::eNONE;
    // An actor's userData has to be a Rigidbody or null, because the cast is unchecked. Null skips
    // the test, so an actor without a Rigidbody stays hittable.
    if (const Rigidbody* body = static_cast<const Rigidbody*>(actor->userData); body != nullptr && !body->GetDetectCollisions())
        return PxQueryHitType::eNONE;
    const PxFilterData shapeData = shape->getQueryFilterData();
    // Words 1 and 3 of the filter data together identify a collider. The pair-ignore test applies
    // just when both the shape and the query carry such an identity.
    const Collider* shapeCollider = ReadFilterIdentity(shapeData.word1, shapeData.word3);
    const Collider* queryCollider = ReadFilterIdentity(filterData.word1, filterData.word3);
    if (shapeCollider != nullptr && queryCollider != nullptr && queryCollider->IgnoresCollisionWith(shapeCollider))
        return PxQueryHitType::eNONE;
    // The low byte of word 0 is the layer. The modulo keeps the shift below 32, as a larger shift
    // is undefined in C++: layer 8 tests mask bit 0x100, and a byte of 40 would test the same bit.
    if ((m_LayerMask & (1u << ((shapeData.word0 & 0xFFu) % 32u))) == 0)
        return PxQueryHitType::eNONE;
    return m_HitType;
}

// Rejects hits at distance 0, where the query began inside or touching the shape, so the search
// goes on to what lies beyond. The cast holds for raycast and sweep hits alone; never enable
// post-filtering with this version on an overlap query.
PxQueryHitType::Enum SceneQueryFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    return static_cast<const PxLocationHit&>(hit).distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

namespace
{
// A triangle-mesh hit names the triangle of the source mesh; every other kind -1.
int32_t SourceFaceIndex(const PxQueryHit& hit)
{
    // The getter fails for any other geometry type, which sends those shapes to -1.
    PxTriangleMeshGeometry geometry;
    if (hit.shape == nullptr || !hit.shape->getTriangleMeshGeometry(geometry) || geometry.triangleMesh == nullptr)
        return -1;
    // Cooking may reorder a mesh's triangles; the remap table leads from the cooked index back to
    // the source index. With a table of {2, 0, 1}, face 0 becomes 2. A null table means the index
    // is used as it is.
    const PxU32* remap = geometry.triangleMesh->getTrianglesRemap();
    // Has to come before the table is read. It also catches the all-ones index PhysX uses for an
    // unknown face.
    if (hit.faceIndex >= geometry.triangleMesh->getNbTriangles())
        return -1;
    return remap != nullptr ? int32_t(remap[hit.faceIndex]) : int32_t(hit.faceIndex);
}
}

void ConvertRaycastHit(const PxRaycastHit& hit, RaycastHit& out)
{
    out.collider = ColliderOf(hit.shape);
    out.point = Vector3f(hit.position.x, hit.position.y, hit.position.z);
    out.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
    out.distance = hit.distance;
    out.faceID = SourceFaceIndex(hit);
    out.uv = Vector2fHit{hit.u, hit.v};
}

void ConvertSweepHit(const PxSweepHit& hit, RaycastHit& out)
{
    out.collider = ColliderOf(hit.shape);
    // PhysX gives no contact position for a shape already overlapped at the start, so the point is
    // set to the origin. Callers should check for distance 0 before using the point.
    out.point = hit.distance > 0.0f ? Vector3f(hit.position.x, hit.position.y, hit.position.z) : Vector3f(0, 0, 0);
    out.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
    out.distance = hit.distance;
    out.faceID = SourceFaceIndex(hit);
    // A sweep hit has no barycentric coordinates, so they are zeroed to keep an old value in a
    // reused RaycastHit from showing through.
    out.uv = Vector2fHit{0, 0};
}

// Turns the two end-sphere centres of a capsule into a PhysX pose and half height. The half height
// leaves out the round caps, so the full length is twice the sum of half height and radius.
PxTransform CapsulePoseFromPoints(const Vector3f& point0, const Vector3f& point1, float& halfHeight)
{
    const PxVec3 a = Kit(point0), b = Kit(point1);
    const PxVec3 d = b - a;
    const float length = d.magnitude();
    halfHeight = length * 0.5f;
    // A half turn about Z, kept when the segment points along negative X, where the formula below
    // shrinks to a zero quaternion. It also serves two equal points, which have no direction.
    PxQuat rotation(0, 0, 1, 0);
    if (length + d.x >= 0.0001f)
    {
        // The shortest turn from X to d: the vector part is X cross d, and w is the length plus X
        // dot d. For points (0, 0, 0) and (0, 2, 0) this is (0, 0, 2, 2), normalized to (0, 0,
        // 0.707, 0.707), a quarter turn about Z. The half height is 1 and the centre (0, 1, 0).
        PxQuat q(0, -d.z, d.y, length + d.x);
        const float norm = std::sqrt(q.magnitudeSquared());
        rotation = norm != 0 ? PxQuat(q.x / norm, q.y / norm, q.z / norm, q.w / norm) : q;
    }
    return PxTransform((a + b) * 0.5f, rotation);
}

PhysicsQuery::PhysicsQuery()
    : m_SweepTouches(kMemPhysics), m_RaycastTouches(kMemPhysics), m_OverlapTouches(kMemPhysics), m_ColliderResults(kMemPhysics), m_HitResults(kMemPhysics)
{
    // The touch buffers get their full size, as PhysX writes to them through a raw pointer. The
    // two result lists are merely reserved, because they grow by appending. All are reused between
    // calls, so one object can serve just one query at a time.
    m_SweepTouches.resize_initialized(kQueryTouchBufferSize, PxSweepHit());
    m_RaycastTouches.resize_initialized(kQueryTouchBufferSize, PxRaycastHit());
    m_OverlapTouches.resize_initialized(kQueryTouchBufferSize, PxOverlapHit());
    m_ColliderResults.reserve(kQueryTouchBufferSize);
    m_HitResults.reserve(kQueryTouchBufferSize);
}

// ---- rays ------------------------------------------------------------------------------------

bool PhysicsQuery::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t mask, int qti)
{
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return false;
    SceneQueryFilter filter(PxQueryHitType::eBLOCK, nullptr, mask, ResolveHitTriggers(qti));
    PxRaycastBuffer buffer;
    // With eBLOCK hits PhysX keeps the nearest one. On failure the caller's hit is left untouched.
    if (!scene->raycast(Kit(ray.GetOrigin()), Kit(ray.GetDirection()), ClampDistance(maxDistance), buffer, QueryHitFlags(), PxQueryFilterData(PxFilterData(), kQueryBlock),
            &filter) ||
        !buffer.hasBlock)
        return false;
    ConvertRaycastHit(buffer.block, hit);
    return true;
}

bool PhysicsQuery::RaycastTest(const Ray& ray, float maxDistance, uint32_t mask, int qti)
{
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return false;
    SceneQueryFilter filter(PxQueryHitType::eBLOCK, nullptr, mask, ResolveHitTriggers(qti));
    PxRaycastBuffer buffer;
    // No hit details are requested, since only the presence of a hit is returned.
    scene->raycast(Kit(ray.GetOrigin()), Kit(ray.GetDirection()), ClampDistance(maxDistance), buffer, 0, PxQueryFilterData(PxFilterData(), kQueryAny), &filter);
    return buffer.hasBlock;
}

// Returns a reference to a list that SweepAll and SweepRigidbodyAll also use; the next call to any
// of the three overwrites it, so copy what must last.
const dynamic_array<RaycastHit>& PhysicsQuery::RaycastAll(const Ray& ray, float maxDistance, uint32_t mask, int qti)
{
    // Cleared before the scene check, so a missing scene yields an empty list and not the previous
    // query's hits.
    m_HitResults.clear();
    SyncIfAuto();
    if (PxScene* scene = GetDefaultPxScene())
    {
        // Reporting shapes as touches lets the ray pass through them; with eBLOCK it would end at
        // the nearest.
        SceneQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, mask, ResolveHitTriggers(qti));
        RaycastHitListCollector collector(m_RaycastTouches.data(), m_HitResults);
        scene->raycast(Kit(ray.GetOrigin()), Kit(ray.GetDirection()), ClampDistance(maxDistance), collector, QueryHitFlags(),
            PxQueryFilterData(PxFilterData(), kQueryBlock), &filter);
    }
    return m_HitResults;
}

int PhysicsQuery::RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int capacity, float maxDistance, uint32_t mask, int qti)
{
    // Leaves before any sync or scene access. Past this point the collector can count on at least
    // one free slot.
    if (capacity <= 0)
        return 0;
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return 0;
    SceneQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, mask, ResolveHitTriggers(qti));
    RaycastHitArrayCollector collector(m_RaycastTouches.data(), hits, capacity);
    scene->raycast(Kit(ray.GetOrigin()), Kit(ray.GetDirection()), ClampDistance(maxDistance), collector, QueryHitFlags(), PxQueryFilterData(PxFilterData(), kQueryBlock),
        &filter);
    return collector.Count();
}

// Leaves the hit type and the handling of hits to the caller. Layer, trigger and distance-0 rules
// still apply, and the result is PhysX's own.
bool PhysicsQuery::RaycastWithCallback(const Ray& ray, float maxDistance, PxRaycastCallback& callback, uint32_t mask, int qti, PxQueryHitType::Enum hitType)
{
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return false;
    SceneQueryFilter filter(hitType, nullptr, mask, ResolveHitTriggers(qti));
    return scene->raycast(Kit(ray.GetOrigin()), Kit(ray.GetDirection()), ClampDistance(maxDistance), callback, QueryHitFlags(),
        PxQueryFilterData(PxFilterData(), kQueryBlock), &filter);
}

// ---- sweeps ----------------------------------------------------------------------------------

bool PhysicsQuery::SweepSingle(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance, RaycastHit& hit, uint32_t mask, int qti)
{
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return false;
    SceneQueryFilter filter(PxQueryHitType::eBLOCK, nullptr, mask, ResolveHitTriggers(qti));
    PxSweepBuffer buffer;
    // kQueryBlock brings in the post filter, so a shape that already overlaps at the start is
    // passed over and the nearest one further along is returned.
    if (!scene->sweep(geometry, pose, Kit(direction), maxDistance, buffer, QueryHitFlags(), PxQueryFilterData(PxFilterData(), kQueryBlock), &filter, nullptr, 0.0f) ||
        !buffer.hasBlock)
        return false;
    ConvertSweepHit(buffer.block, hit);
    return true;
}

// Unlike SweepSingle, this keeps shapes overlapped at the start: they arrive with distance 0 and a
// point at the origin. The list is in report order.
const dynamic_array<RaycastHit>& PhysicsQuery::SweepAll(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance,
    uint32_t mask, int qti)
{
    m_HitResults.clear();
    SyncIfAuto();
    if (PxScene* scene = GetDefaultPxScene())
    {
        SceneQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, mask, ResolveHitTriggers(qti));
        SweepHitListCollector collector(m_SweepTouches.data(), m_HitResults);
        scene->sweep(geometry, pose, Kit(direction), maxDistance, collector, QueryHitFlags(), PxQueryFilterData(PxFilterData(), kQueryTouch), &filter, nullptr, 0.0f);
    }
    return m_HitResults;
}

int PhysicsQuery::SweepNonAlloc(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, RaycastHit* hits, int capacity, float maxDistance,
    uint32_t mask, int qti)
{
    if (capacity <= 0)
        return 0;
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return 0;
    SceneQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, mask, ResolveHitTriggers(qti));
    SweepHitArrayCollector collector(m_SweepTouches.data(), hits, capacity);
    // Uses the same flags as SweepAll, so initial overlaps take up slots of the caller's array
    // too.
    scene->sweep(geometry, pose, Kit(direction), maxDistance, collector, QueryHitFlags(), PxQueryFilterData(PxFilterData(), kQueryTouch), &filter, nullptr, 0.0f);
    return collector.Count();
}

bool PhysicsQuery::CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, float maxDistance, RaycastHit& hit, uint32_t mask,
    int qti)
{
    float halfHeight = 0;
    const PxTransform pose = CapsulePoseFromPoints(point0, point1, halfHeight);
    return SweepSingle(PxCapsuleGeometry(radius, halfHeight), pose, direction, maxDistance, hit, mask, qti);
}

const dynamic_array<RaycastHit>& PhysicsQuery::CapsuleCastAll(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, float maxDistance,
    uint32_t mask, int qti)
{
    float halfHeight = 0;
    const PxTransform pose = CapsulePoseFromPoints(point0, point1, halfHeight);
    return SweepAll(PxCapsuleGeometry(radius, halfHeight), pose, direction, maxDistance, mask, qti);
}

int PhysicsQuery::CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit* hits, int capacity,
    float maxDistance, uint32_t mask, int qti)
{
    float halfHeight = 0;
    const PxTransform pose = CapsulePoseFromPoints(point0, point1, halfHeight);
    return SweepNonAlloc(PxCapsuleGeometry(radius, halfHeight), pose, direction, hits, capacity, maxDistance, mask, qti);
}

bool PhysicsQuery::BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction, const Quaternionf& orientation, float maxDistance,
    RaycastHit& hit, uint32_t mask, int qti)
{
    return SweepSingle(PxBoxGeometry(Kit(halfExtents)), PxTransform(Kit(center), Kit(orientation)), direction, maxDistance, hit, mask, qti);
}

const dynamic_array<RaycastHit>& PhysicsQuery::BoxCastAll(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction, const Quaternionf& orientation,
    float maxDistance, uint32_t mask, int qti)
{
    return SweepAll(PxBoxGeometry(Kit(halfExtents)), PxTransform(Kit(center), Kit(orientation)), direction, maxDistance, mask, qti);
}

int PhysicsQuery::BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* hits, int capacity,
    const Quaternionf& orientation, float maxDistance, uint32_t mask, int qti)
{
    return SweepNonAlloc(PxBoxGeometry(Kit(halfExtents)), PxTransform(Kit(center), Kit(orientation)), direction, hits, capacity, maxDistance, mask, qti);
}

// ---- overlaps --------------------------------------------------------------------------------

const dynamic_array<Collider*>& PhysicsQuery::OverlapAll(const PxGeometry& geometry, const PxTransform& pose, uint32_t mask, int qti)
{
    // This list is shared by the overlap calls that return a reference, so the next such call
    // replaces its contents. A collider is listed once for each of its shapes that PhysX reports.
    m_ColliderResults.clear();
    SyncIfAuto();
    if (PxScene* scene = GetDefaultPxScene())
    {
        SceneQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, mask, ResolveHitTriggers(qti));
        ColliderListCollector collector(m_OverlapTouches.data(), m_ColliderResults);
        scene->overlap(geometry, pose, collector, PxQueryFilterData(PxFilterData(), kQueryTouch), &filter);
    }
    return m_ColliderResults;
}

int PhysicsQuery::OverlapNonAlloc(const PxGeometry& geometry, const PxTransform& pose, Collider** results, int capacity, uint32_t mask, int qti)
{
    if (capacity <= 0)
        return 0;
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return 0;
    SceneQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, mask, ResolveHitTriggers(qti));
    ColliderArrayCollector collector(m_OverlapTouches.data(), results, capacity);
    scene->overlap(geometry, pose, collector, PxQueryFilterData(PxFilterData(), kQueryTouch), &filter);
    return collector.Count();
}

bool PhysicsQuery::Check(const PxGeometry& geometry, const PxTransform& pose, uint32_t mask, int qti)
{
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return false;
    SceneQueryFilter filter(PxQueryHitType::eBLOCK, nullptr, mask, ResolveHitTriggers(qti));
    PxOverlapBuffer buffer;
    scene->overlap(geometry, pose, buffer, PxQueryFilterData(PxFilterData(), kQueryCheck), &filter);
    return buffer.hasBlock;
}

// Does no transform sync and hands each batch straight to the caller's callback. A hitType of
// eTOUCH reports all overlaps; kQueryTouch has no post filter, which overlap hits require here.
bool PhysicsQuery::OverlapWithCallback(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& callback, uint32_t mask, int qti,
    PxQueryHitType::Enum hitType)
{
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return false;
    SceneQueryFilter filter(hitType, nullptr, mask, ResolveHitTriggers(qti));
    return scene->overlap(geometry, pose, callback, PxQueryFilterData(PxFilterData(), kQueryTouch), &filter);
}

const dynamic_array<Collider*>& PhysicsQuery::OverlapSphere(const Vector3f& center, float radius, uint32_t mask, int qti)
{
    // An oversized radius is cut to kMaximumOverlapRadius, as in the other two sphere queries.
    return OverlapAll(PxSphereGeometry(std::min(radius, kMaximumOverlapRadius)), PxTransform(Kit(center)), mask, qti);
}

int PhysicsQuery::OverlapSphereNonAlloc(const Vector3f& center, float radius, Collider** results, int capacity, uint32_t mask, int qti)
{
    return OverlapNonAlloc(PxSphereGeometry(std::min(radius, kMaximumOverlapRadius)), PxTransform(Kit(center)), results, capacity, mask, qti);
}

const dynamic_array<Collider*>& PhysicsQuery::OverlapCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t mask, int qti)
{
    float halfHeight = 0;
    const PxTransform pose = CapsulePoseFromPoints(point0, point1, halfHeight);
    return OverlapAll(PxCapsuleGeometry(radius, halfHeight), pose, mask, qti);
}

int PhysicsQuery::OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, Collider** results, int capacity, uint32_t mask, int qti)
{
    float halfHeight = 0;
    const PxTransform pose = CapsulePoseFromPoints(point0, point1, halfHeight);
    return OverlapNonAlloc(PxCapsuleGeometry(radius, halfHeight), pose, results, capacity, mask, qti);
}

const dynamic_array<Collider*>& PhysicsQuery::OverlapBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t mask, int qti)
{
    return OverlapAll(PxBoxGeometry(Kit(halfExtents)), PxTransform(Kit(center), Kit(orientation)), mask, qti);
}

int PhysicsQuery::OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, Collider** results, int capacity,
    uint32_t mask, int qti)
{
    return OverlapNonAlloc(PxBoxGeometry(Kit(halfExtents)), PxTransform(Kit(center), Kit(orientation)), results, capacity, mask, qti);
}

bool PhysicsQuery::CheckSphere(const Vector3f& center, float radius, uint32_t mask, int qti)
{
    return Check(PxSphereGeometry(std::min(radius, kMaximumOverlapRadius)), PxTransform(Kit(center)), mask, qti);
}

bool PhysicsQuery::CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t mask, int qti)
{
    float halfHeight = 0;
    const PxTransform pose = CapsulePoseFromPoints(point0, point1, halfHeight);
    return Check(PxCapsuleGeometry(radius, halfHeight), pose, mask, qti);
}

bool PhysicsQuery::CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t mask, int qti)
{
    return Check(PxBoxGeometry(Kit(halfExtents)), PxTransform(Kit(center), Kit(orientation)), mask, qti);
}

bool PhysicsQuery::OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t mask, int qti,
    OverlapColliderCallback& callback)
{
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return false;
    CallbackOverlapFilter filter(mask, ResolveHitTriggers(qti), callback);
    // The filter rejects each hit once the callback has received it, so this one-entry buffer
    // stays empty.
    PxOverlapHit touch;
    PxOverlapBuffer buffer(&touch, 1);
    return scene->overlap(PxBoxGeometry(Kit(halfExtents)), PxTransform(Kit(center), Kit(orientation)), buffer,
        PxQueryFilterData(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePOSTFILTER), &filter);
}

// ---- rigidbody sweeps, penetration and closest points ----------------------------------------

bool PhysicsQuery::SweepRigidbody(PxRigidDynamic* body, const Vector3f& direction, float maxDistance, RaycastHit& hit, uint32_t mask, int qti)
{
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (body == nullptr || scene == nullptr)
        return false;
    // Passing the body as the ignored actor matters here: the sweep starts where the body's own
    // shapes are.
    SceneQueryFilter filter(PxQueryHitType::eBLOCK, body, mask, ResolveHitTriggers(qti));
    PxSweepHit closest;
    PxU32 shapeIndex = 0;
    // PhysX sweeps the body's shapes in turn and gives back the closest hit among them. The call
    // demands shapeIndex, but it is not used.
    if (!PxRigidBodyExt::linearSweepSingle(*body, *scene, Kit(direction), ClampDistance(maxDistance), QueryHitFlags(), closest, shapeIndex,
            PxQueryFilterData(PxFilterData(), kQueryBlock), &filter))
        return false;
    ConvertSweepHit(closest, hit);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsQuery::SweepRigidbodyAll(PxRigidDynamic* body, const Vector3f& direction, float maxDistance, uint32_t mask, int qti)
{
    // Comes before the null checks, so the early return hands back an empty list.
    m_HitResults.clear();
    SyncIfAuto();
    PxScene* scene = GetDefaultPxScene();
    if (body == nullptr || scene == nullptr)
        return m_HitResults;
    SceneQueryFilter filter(PxQueryHitType::eTOUCH, body, mask, ResolveHitTriggers(qti));
    PxSweepHit block;
    PxI32 blockIndex = -1;
    bool overflow = false;
    // The filter yields touches and no blocks, so block and blockIndex carry nothing of use. As
    // each shape of the body is swept separately, one collider can show up several times.
    const PxI32 count = PxRigidBodyExt::linearSweepMultiple(*body, *scene, Kit(direction), ClampDistance(maxDistance), QueryHitFlags(), m_SweepTouches.data(),
        nullptr, kQueryTouchBufferSize, block, blockIndex, overflow, PxQueryFilterData(PxFilterData(), kQueryBlock), &filter);
    // An overflow (-1) keeps the hits the buffer holds: at most its 128.
    const PxU32 filled = count < 0 ? kQueryTouchBufferSize : PxU32(count);
    for (PxU32 i = 0; i < filled; ++i)
        ConvertSweepHit(m_SweepTouches[i], m_HitResults.emplace_back());
    return m_HitResults;
}

// Tests the two colliders at the poses given, not where they stand in the scene. On a true return,
// moving A by direction times distance separates it from B; do not use either value after a false
// return.
bool PhysicsQuery::ComputePenetration(Collider& colliderA, const Vector3f& positionA, const Quaternionf& rotationA, Collider& colliderB, const Vector3f& positionB,
    const Quaternionf& rotationB, Vector3f& direction, float& distance)
{
    if (colliderA.GetShape() == nullptr || colliderB.GetShape() == nullptr)
        return false;
    SyncIfAuto();
    PxVec3 kitDirection;
    PxReal depth = 0;
    const bool overlapping = PxGeometryQuery::computePenetration(kitDirection, depth, colliderA.GetShape()->getGeometry().any(),
        ColliderGeometryPose(colliderA, positionA, rotationA), colliderB.GetShape()->getGeometry().any(), ColliderGeometryPose(colliderB, positionB, rotationB));
    direction = Vector3f(kitDirection.x, kitDirection.y, kitDirection.z);
    distance = depth;
    return overlapping;
}

// Gives the nearest point on the collider as placed at the given pose. The input point comes back
// unchanged for an unsupported type, a missing shape or a point inside the collider.
Vector3f PhysicsQuery::ClosestPoint(const Vector3f& point, Collider& collider, const Vector3f& position, const Quaternionf& rotation)
{
    const TypeRecord* type = collider.GetType();
    const bool supported = type->IsDerivedFrom(&kTypeRecordBoxCollider) || type->IsDerivedFrom(&kTypeRecordSphereCollider) ||
                           type->IsDerivedFrom(&kTypeRecordCapsuleCollider) || type->IsDerivedFrom(&kTypeRecordCharacterController);
    if (!supported)
    {
        WarningString(kClosestPointUnsupportedMessage);
        return point;
    }
    if (collider.GetShape() == nullptr)
        return point;
    SyncIfAuto();
    PxVec3 closest;
    // pointDistance returns the squared distance, so only its sign is used. It gives 0 for a point
    // inside and a negative value on failure, and in both cases closest is not to be read.
    const PxReal distance = PxGeometryQuery::pointDistance(Kit(point), collider.GetShape()->getGeometry().any(), ColliderGeometryPose(collider, position, rotation), &closest);
    return distance > 0.0f ? Vector3f(closest.x, closest.y, closest.z) : point;
}
