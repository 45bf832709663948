// PhysicsRaycast: rays, hit game objects and the particle operations (collision with pushes on
// rigidbodies, and the trigger module's inside test), over the scene queries and kit geometry.
#include "Modules/Physics/PhysicsRaycast.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/RaycastHit.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/BoxPacketOverlap.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Answers single rays through the shared query object and sweeps whole blocks of particles
// directly against engine geometry. Both particle paths first bound the entire system, gather
// candidate shapes with their world boxes, reject four particles at a time by box, and only then
// sweep each particle as a sphere. CollideParticles appends collisions and the pushes they cause,
// and ApplyCollisionForces delivers those pushes in a separate call. TestParticlesAgainstColliders
// writes a touched flag back into the blocks instead. The instance must be created before the
// interface is fetched and is unregistered before it is deleted.
PhysicsRaycast* s_Raycast = nullptr;
// Rays may come from job workers (lens flares); the query object is one and unlocked.
Mutex s_OffThreadQueries;

// The engine does not accept a sphere of radius zero, so point-like particles are swept with this
// radius instead.
constexpr float kSweepMinimumRadius = 0.000001f;

// The pointers are borrowed from the scene and held only while one particle call runs.
struct Candidate
{
    PxRigidActor* actor;
    PxShape* shape;
    PacketTestBox bounds;
};

// The inflation factor of 1 asks for exact bounds in place of the engine's slightly enlarged
// default. The small constant added afterwards keeps flat shapes from having a zero extent.
PacketTestBox WorldBoundsOf(PxShape& shape, PxRigidActor& actor)
{
    const PxTransform pose = actor.getGlobalPose() * shape.getLocalPose();
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), pose, 1.0f);
    const PxVec3 centre = bounds.getCenter();
    const PxVec3 extent = bounds.getExtents();
    return PacketTestBox{Vector3f(centre.x, centre.y, centre.z), Vector3f(extent.x + 0.00001f, extent.y + 0.00001f, extent.z + 0.00001f)};
}

// Touching boxes count as overlapping: with centres 1 apart and extents of 0.5 each, the test 1 >
// 1 fails and the pair is kept.
bool BoxesOverlap(const PacketTestBox& a, const PacketTestBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(a.centre[axis] - b.centre[axis]) > a.extent[axis] + b.extent[axis])
            return false;
    return true;
}

// Touching boxes count as apart here. The negated comparison also makes a NaN coordinate count as
// apart.
bool BoxesOverlapStrictly(const PacketTestBox& a, const PacketTestBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(std::fabs(a.centre[axis] - b.centre[axis]) < a.extent[axis] + b.extent[axis]))
            return false;
    return true;
}

// A block of four particles: vector k holds field k of the four.
const PacketFloat4* BlockVectors(const void* blocks, int block, int vectorsPerBlock)
{
    // Vector 0 holds the index, 1 to 3 the start, 4 to 6 the end and 7 the radius. Collision
    // blocks have 8 vectors; trigger blocks have a ninth for the result, so their block 2 begins
    // at vector 18.
    return static_cast<const PacketFloat4*>(blocks) + size_t(block) * size_t(vectorsPerBlock);
}

// Without blocks the bounds would stay at infinity, so both callers return early when blockCount
// is not positive. The largest radius found widens the whole box, which may make it larger than
// needed but never too small.
void SystemBounds(const void* blocks, int blockCount, int vectorsPerBlock, Vector3f& minimum, Vector3f& maximum)
{
    minimum = Vector3f(INFINITY, INFINITY, INFINITY);
    maximum = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    float radius = 0;
    for (int b = 0; b < blockCount; ++b)
    {
        const PacketFloat4* v = BlockVectors(blocks, b, vectorsPerBlock);
        // All four lanes count, even those that CollideParticles later skips by their index, so
        // stray values in unused lanes widen the search.
        for (int p = 0; p < 4; ++p)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                minimum[axis] = std::min(minimum[axis], std::min(v[1 + axis].v[p], v[4 + axis].v[p]));
                maximum[axis] = std::max(maximum[axis], std::max(v[1 + axis].v[p], v[4 + axis].v[p]));
            }
            radius = std::max(radius, v[7].v[p]);
        }
    }
    const float grow = radius + 0.00001f;
    minimum = minimum - Vector3f(grow, grow, grow);
    maximum = maximum + Vector3f(grow, grow, grow);
}

// The four particles' swept boxes as a packet.
void SweptPacket(const PacketFloat4* v, PacketFloat4 centres[3], PacketFloat4 extents[3])
{
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int p = 0; p < 4; ++p)
        {
            const float start = v[1 + axis].v[p], end = v[4 + axis].v[p];
            centres[axis].v[p] = start + (end - start) * 0.5f;
            // Half the travel plus the radius covers the whole path: from 0 to 2 with radius 0.5,
            // the centre is 1 and the extent 1.5, which spans -0.5 to 2.5.
            extents[axis].v[p] = std::fabs(end - start) * 0.5f + v[7].v[p];
        }
    }
}

PacketTestBox ParticleBox(const PacketFloat4 centres[3], const PacketFloat4 extents[3], int p)
{
    return PacketTestBox{Vector3f(centres[0].v[p], centres[1].v[p], centres[2].v[p]), Vector3f(extents[0].v[p], extents[1].v[p], extents[2].v[p])};
}

// Records each accepted shape (height fields apart) and lets the kit keep nothing.
class CollectingOverlapFilter final : public SceneQueryFilter
{
public:
    // Triggers follow the manager's global setting here, and SweepParticle later drops the ones
    // that got through.
    CollectingOverlapFilter(uint32_t mask, int capacity, dynamic_array<Candidate>& shapes, dynamic_array<Candidate>& heightFields)
        : SceneQueryFilter(PxQueryHitType::eTOUCH, nullptr, mask, ResolveHitTriggers(kQueryTriggerUseGlobal)), m_Capacity(capacity), m_Shapes(shapes),
          m_HeightFields(heightFields)
    {
    }
    // The work is done as a side effect. Returning eNONE for accepted shapes too means that the
    // engine records no hit and goes on to the next shape. As this runs before the exact test, a
    // collected shape may lie merely near the query box.
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags) override
    {
        if (SceneQueryFilter::preFilter(data, shape, actor, flags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        // Height fields are kept apart so that CollideParticles can give them places even when
        // ordinary shapes have filled their list.
        dynamic_array<Candidate>& list = shape->getGeometryType() == PxGeometryType::eHEIGHTFIELD ? m_HeightFields : m_Shapes;
        // The limit applies to each list by itself; once a list is full, further shapes are passed
        // over. The bounds stay empty until CollideParticles computes them.
        if (int(list.size()) < m_Capacity)
            list.push_back(Candidate{const_cast<PxRigidActor*>(actor), const_cast<PxShape*>(shape), PacketTestBox{}});
        return PxQueryHitType::eNONE;
    }

private:
    int m_Capacity;
    dynamic_array<Candidate>& m_Shapes;
    dynamic_array<Candidate>& m_HeightFields;
};

// A successful sweep leaves the collider non-null. The particle index is not known here, so the
// caller fills it in.
struct ParticleSweepResult
{
    Collider* collider = nullptr;
    ParticleCollision record;
};

// Keeps the nearest hit in front of the particle, but a shape that the particle already overlaps
// ends the search at once with a position outside it. The record is overwritten whenever a nearer
// hit turns up, so it is meaningful only when this returns true.
bool SweepParticle(const Vector3f& start, const Vector3f& direction, float length, float radius, const PacketTestBox& box, const dynamic_array<Candidate>& candidates,
    ParticleSweepResult& result)
{
    // The sphere is shrunk by a skin and swept that much further. For radius 1 and a face 5 away,
    // a sphere of 0.849 stops after 4.151, and taking off the skin of 0.151 gives 4.0, the same as
    // for the full sphere.
    const float skin = 0.151f * radius;
    const float sweepRadius = radius - skin > kSweepMinimumRadius ? radius - skin : kSweepMinimumRadius;
    const float sweepDistance = length + skin;
    float best = INFINITY;
    Collider* bestCollider = nullptr;
    const PxTransform startPose(PxVec3(start.x, start.y, start.z));
    const PxVec3 unit(direction.x, direction.y, direction.z);
    for (const Candidate& candidate : candidates)
    {
        // The box test costs far less than a sweep, so shapes off this particle's path are dropped
        // first.
        if (!BoxesOverlap(candidate.bounds, box) || candidate.shape == nullptr)
            continue;
        PxSweepHit hit;
        const PxTransform pose = candidate.actor->getGlobalPose() * candidate.shape->getLocalPose();
        // With eMTD an initial overlap is reported as a negative distance and a direction to
        // separate along. Without that flag the branch for particles that start inside would have
        // no depth to use.
        if (!PxGeometryQuery::sweep(unit, sweepDistance, PxSphereGeometry(sweepRadius), startPose, candidate.shape->getGeometry().any(), pose, hit,
                PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eMTD, 0.0f))
            continue;
        // When the hit distance is below the skin this turns negative, although the particle did
        // not begin inside the shrunken sphere's contact. That is why the branches below test
        // hit.distance and not t.
        const float t = hit.distance - skin;
        if (!(t < best))
            continue;
        Collider* collider = static_cast<Collider*>(candidate.shape->userData);
        // Particles pass through triggers even when the global query setting let them into the
        // candidate list. Shapes without a collider behind them are left out as well.
        if (collider == nullptr || (collider->SupportsIsTrigger() && collider->GetIsTrigger()))
            continue;
        Rigidbody* body = collider->GetRigidbody();
        result.record.colliderInstanceID = collider->GetInstanceID();
        // A collider without a rigidbody reports its own ID in this field, so both IDs are then
        // equal.
        result.record.rigidbodyOrColliderInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
        result.record.startPosition = start;
        result.record.direction = direction;
        result.record.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
        if (hit.distance > 0)
        {
            best = t;
            bestCollider = collider;
            // This is the particle's centre at the moment of contact, not the spot on the surface.
            result.record.point = start + direction * t;
            continue;
        }
        if (hit.distance < 0)
        {
            // Started inside: pushed out along the reversed normal.
            result.record.point = start - result.record.normal * t;
            // The flip must come after the point, which uses the unflipped normal. With radius
            // 0.05 at y -0.2 under a floor at 0, the distance is about -0.24245 and t about -0.25,
            // so the point ends at y 0.05, resting on the floor.
            result.record.normal = Vector3f(-result.record.normal.x, -result.record.normal.y, -result.record.normal.z);
            result.collider = collider;
            return true;
        }
        result.collider = nullptr;
        return false;
    }
    result.collider = bestCollider;
    return bestCollider != nullptr;
}
}

// A second call does nothing, so the registered instance stays the same.
void CreatePhysicsRaycastInterface()
{
    if (s_Raycast != nullptr)
        return;
    s_Raycast = KAVRI_NEW(PhysicsRaycast, kMemPhysics)();
    SetPhysicsRaycastModule(s_Raycast);
}

void DestroyPhysicsRaycastInterface()
{
    if (s_Raycast == nullptr)
        return;
    // Unregistering comes before the delete, so that the module getter does not hand out a pointer
    // to freed memory.
    SetPhysicsRaycastModule(nullptr);
    KAVRI_DELETE(s_Raycast, kMemPhysics);
    // Clearing the pointer lets a second call return early and a later create build a new
    // instance.
    s_Raycast = nullptr;
}

bool PhysicsRaycast::Raycast(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, RaycastHit* hit)
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (manager == nullptr)
        return false;
    const bool onMainThread = CurrentThreadIsMainThread();
    if (!onMainThread)
        s_OffThreadQueries.Lock();
    RaycastHit local;
    // The query needs somewhere to write its hit, so a caller who only wants yes or no may pass
    // null and a local takes its place.
    const bool found = manager->GetPhysicsQuery().Raycast(ray, length, hit != nullptr ? *hit : local, layerMask, queryTriggerInteraction);
    if (!onMainThread)
        s_OffThreadQueries.Unlock();
    return found;
}

// On a miss the contact is left as the caller had it.
bool PhysicsRaycast::RaycastContactPoint(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, RaycastContact& contact)
{
    RaycastHit hit;
    if (!Raycast(ray, length, layerMask, queryTriggerInteraction, &hit))
        return false;
    contact.point = hit.point;
    contact.normal = hit.normal;
    contact.collider = hit.collider;
    return true;
}

int PhysicsRaycast::RaycastAll(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, dynamic_array<RaycastHit, 0>& hits)
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (manager == nullptr)
        return 0;
    // The reference names the query object's own list, which the next such query overwrites, so
    // the hits are copied out.
    const dynamic_array<RaycastHit>& found = manager->GetPhysicsQuery().RaycastAll(ray, length, layerMask, queryTriggerInteraction);
    hits.reserve(std::max(hits.capacity(), found.size()));
    for (const RaycastHit& hit : found)
        hits.push_back(hit);
    // This counts the hits of this call, not the length of the caller's list, which may have held
    // entries before.
    return int(found.size());
}

GameObject* PhysicsRaycast::GetHitGameObject(const RaycastHit& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // Colliders of one body can sit on several child objects; the object that holds the rigidbody
    // answers for all of them.
    if (Rigidbody* body = hit.collider->GetRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

void PhysicsRaycast::ApplyCollisionForces(const dynamic_array<CollisionForce, 0>& forces)
{
    // CollideParticles only records these pushes. The rigidbody pointers are raw, so the bodies
    // have to stay alive until this has run.
    for (const CollisionForce& force : forces)
        if (force.rigidbody != nullptr)
            force.rigidbody->AddForceAtPosition(force.force, force.point, kForceModeForce);
}

// Appends to both lists and never clears them, so the caller does that between frames. With no
// manager, no blocks or a shape limit of zero or less, they stay untouched.
void PhysicsRaycast::CollideParticles(const float timeVector[4], const void* particleBlocks, int blockCount, int particleCount, const CollisionQuerySettings& settings,
    dynamic_array<ParticleCollision, 0>& collisions, dynamic_array<CollisionForce, 0>& forces)
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (settings.maxCollisionShapes <= 0 || manager == nullptr || blockCount <= 0)
        return;
    Vector3f minimum, maximum;
    SystemBounds(particleBlocks, blockCount, 8, minimum, maximum);
    dynamic_array<Candidate> candidates(kMemTempAlloc);
    dynamic_array<Candidate> heightFields(kMemTempAlloc);
    candidates.reserve(size_t(settings.maxCollisionShapes));
    CollectingOverlapFilter filter(settings.layerMask, settings.maxCollisionShapes, candidates, heightFields);
    // The filter turns every shape down after noting it, so this one slot only satisfies the call
    // and is never read.
    PxOverlapHit unused;
    PxOverlapBuffer buffer(&unused, 1);
    const Vector3f centre = (minimum + maximum) * 0.5f, extent = (maximum - minimum) * 0.5f;
    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER;
    // Without this flag the overlap visits static actors only, so moving bodies are neither hit
    // nor pushed.
    if (settings.collidesWithDynamic != 0)
        flags |= PxQueryFlag::eDYNAMIC;
    if (PxScene* scene = GetDefaultPxScene())
        scene->overlap(PxBoxGeometry(extent.x, extent.y, extent.z), PxTransform(PxVec3(centre.x, centre.y, centre.z)), buffer, PxQueryFilterData(PxFilterData(), flags),
            &filter);
    // Height fields go over the end of the list, the first found last, so terrain survives a full list.
    const size_t total = std::min(candidates.size() + heightFields.size(), size_t(settings.maxCollisionShapes));
    // Slots gained here hold garbage until the loop below fills them, which it does because the
    // list grows by at most the number of height fields. With a limit of 4, three shapes and two
    // height fields, the total is 4: slot 3 takes the first height field and slot 2 the second,
    // replacing a shape.
    candidates.resize_uninitialized(total);
    for (size_t i = 0; i < heightFields.size() && i < total; ++i)
        candidates[total - 1 - i] = heightFields[i];
    dynamic_array<PacketTestBox> boxes(kMemTempAlloc);
    for (Candidate& candidate : candidates)
    {
        candidate.bounds = WorldBoundsOf(*candidate.shape, *candidate.actor);
        // The packet test wants the boxes in one plain array, so they are kept a second time
        // beside the candidates.
        boxes.push_back(candidate.bounds);
    }
    if (candidates.empty())
        return;
    const float timeScale = timeVector[0];
    for (int b = 0; b < blockCount; ++b)
    {
        const PacketFloat4* v = BlockVectors(particleBlocks, b, 8);
        PacketFloat4 centres[3], extents[3];
        SweptPacket(v, centres, extents);
        // One test clears a block of four when no box is near, which spares the sweeps for
        // particles in open space.
        if (!AnyBoxOverlapsPacket(centres, extents, boxes.data(), int(boxes.size())))
            continue;
        for (int p = 0; p < 4; ++p)
        {
            int32_t particleIndex;
            std::memcpy(&particleIndex, &v[0].v[p], sizeof(particleIndex));
            // Spare lanes of the last block carry an index at or beyond the count and are not real
            // particles.
            if (particleIndex >= particleCount)
                continue;
            const Vector3f start(v[1].v[p], v[2].v[p], v[3].v[p]);
            const Vector3f end(v[4].v[p], v[5].v[p], v[6].v[p]);
            const Vector3f d = end - start;
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A particle that barely moves gets a zero direction, which avoids a division by
            // almost nothing. It can still be found inside a shape and pushed out.
            const Vector3f direction = length > 0.000001f ? d * (1.0f / length) : Vector3f(0, 0, 0);
            ParticleSweepResult result;
            if (!SweepParticle(start, direction, length, v[7].v[p], ParticleBox(centres, extents, p), candidates, result))
                continue;
            result.record.particleIndex = particleIndex;
            collisions.push_back(result.record);
            // SweepParticle returned true, so the collider is not null.
            Rigidbody* body = result.collider->GetRigidbody();
            // Static colliders and kinematic bodies record a collision but take no push. The
            // negated comparison also shuts out a negative or NaN force.
            if (body == nullptr || body->GetIsKinematic() || !(settings.colliderForce > 0))
                continue;
            // With a time step of zero there is no velocity, so the push below becomes a zero
            // vector rather than infinite.
            const Vector3f velocity = timeScale != 0 ? d * (1.0f / timeScale) : Vector3f(0, 0, 0);
            const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
            const Vector3f unit = speed > 0 ? velocity * (1.0f / speed) : Vector3f(0, 0, 0);
            float force = settings.colliderForce;
            // The factor is the cosine of the impact angle. A direction of (1, 0, 0) against a
            // normal of (-1, 0, 0) gives 1, a grazing path gives 0, and the clamp stops a particle
            // that moves away from pulling the body.
            if (settings.multiplyByCollisionAngle != 0)
                force *= std::max(0.0f, -(unit.x * result.record.normal.x + unit.y * result.record.normal.y + unit.z * result.record.normal.z));
            if (settings.multiplyBySpeed != 0)
                force *= speed;
            // This is the volume of a sphere, 4/3 pi r cubed: a radius of 0.5 scales the force by
            // about 0.52.
            if (settings.multiplyByVolume != 0)
                force *= 4.1887903f * v[7].v[p] * v[7].v[p] * v[7].v[p];
            forces.push_back(CollisionForce{unit * force, result.record.point, body});
        }
    }
}

// Sets vector 8 of each tested lane to 1 or 0. Early returns and blocks rejected by the box test
// leave that vector as it was, so the caller has to clear it beforehand.
void PhysicsRaycast::TestParticlesAgainstColliders(void* particleBlocks, int blockCount, Collider* const* colliders, int colliderCount)
{
    if (blockCount <= 0)
        return;
    Vector3f minimum, maximum;
    SystemBounds(particleBlocks, blockCount, 9, minimum, maximum);
    const PacketTestBox system{(minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f};
    dynamic_array<Candidate> candidates(kMemTempAlloc);
    dynamic_array<PacketTestBox> boxes(kMemTempAlloc);
    for (int i = 0; i < colliderCount; ++i)
    {
        Collider* collider = colliders[i];
        // Colliders that have no shape or sit on an inactive object cannot be touched. Whether a
        // collider is a trigger is not asked, as the caller chose the list.
        if (collider == nullptr || collider->GetShape() == nullptr || collider->GetGameObjectPtr() == nullptr || !collider->GetGameObjectPtr()->IsActive())
            continue;
        PxShape* shape = collider->GetShape();
        // The shape must be attached to an actor, since its pose is needed to place the bounds.
        const PacketTestBox bounds = WorldBoundsOf(*shape, *shape->getActor());
        if (!BoxesOverlapStrictly(bounds, system))
            continue;
        candidates.push_back(Candidate{shape->getActor(), shape, bounds});
        boxes.push_back(bounds);
    }
    if (candidates.empty())
        return;
    for (int b = 0; b < blockCount; ++b)
    {
        // The ninth vector receives the result, so this path needs a writable pointer and its own
        // stride of 9.
        PacketFloat4* v = static_cast<PacketFloat4*>(particleBlocks) + size_t(b) * 9;
        PacketFloat4 centres[3], extents[3];
        SweptPacket(v, centres, extents);
        if (!AnyBoxOverlapsPacket(centres, extents, boxes.data(), int(boxes.size())))
            continue;
        for (int p = 0; p < 4; ++p)
        {
            const Vector3f start(v[1].v[p], v[2].v[p], v[3].v[p]);
            const Vector3f d = Vector3f(v[4].v[p], v[5].v[p], v[6].v[p]) - start;
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A still particle gets an arbitrary unit direction, because the sweep needs one. With
            // a length near zero the sweep then amounts to an overlap test at the start position.
            const Vector3f direction = length > 1e-15f ? d * (1.0f / length) : Vector3f(0, 1, 0);
            const PacketTestBox particleBox = ParticleBox(centres, extents, p);
            int32_t touched = 0;
            for (const Candidate& candidate : candidates)
            {
                if (!BoxesOverlap(candidate.bounds, particleBox))
                    continue;
                PxSweepHit hit;
                const PxTransform pose = candidate.actor->getGlobalPose() * candidate.shape->getLocalPose();
                // No hit details are requested, as only the yes or no matters. The full radius is
                // used without a skin, unlike in SweepParticle.
                if (PxGeometryQuery::sweep(PxVec3(direction.x, direction.y, direction.z), length, PxSphereGeometry(std::max(v[7].v[p], kSweepMinimumRadius)),
                        PxTransform(PxVec3(start.x, start.y, start.z)), candidate.shape->getGeometry().any(), pose, hit, 0, 0.0f))
                {
                    touched = 1;
                    // One touch settles the answer, so the remaining candidates need no sweep.
                    break;
                }
            }
            // The flag is written as integer bits into a float lane, so a reader must copy it out
            // as an integer; read as a float, a 1 would look like a tiny number close to zero.
            std::memcpy(&v[8].v[p], &touched, sizeof(touched));
        }
    }
}
