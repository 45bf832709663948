// The particle services of the 2D module: particles swept as circles against the collider shapes
// of one proxy query (four lanes at a time for the broad test, time of impact against the shapes
// frozen where they are, pushed out by the position correction in force), and the trigger test of
// particles against a list of colliders.
#include "Modules/Physics2D/PhysicsManager2D.h"

#include "Modules/Physics2D/Box2D/Box2DContacts.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/Physics2DParticleRecords.h"
#include "Runtime/Scene/GameObject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    // Particles with a radius at or below this are skipped.
    constexpr float kParticleMinimumRadius = 1e-4f;
    constexpr float kParticleBoundsSlack = 1e-5f;

    // One child of a fixture, as found by the proxy query, so a chain can fill several entries.
    // The list is gathered once for all blocks, while the lane mask is rewritten for each block.
    struct GatheredShape
    {
        b2AABB bounds;
        b2Fixture* fixture;
        int32_t childIndex;
        // Bit n: lane n of the current block overlaps the bounds.
        uint32_t laneMask;
    };

    bool Overlaps(const b2AABB& a, float minX, float minY, float maxX, float maxY)
    {
        // Touching bounds count as overlapping. A NaN coordinate fails every comparison and so
        // also counts, leaving the decision to the later tests.
        return !(minX > a.upperBound.x || minY > a.upperBound.y || a.lowerBound.x > maxX || a.lowerBound.y > maxY);
    }

    // The shape of a child the tests run against (a chain's child as its two-sided edge).
    const b2Shape* ChildShape(const b2Fixture* fixture, int32_t childIndex, b2EdgeShape& edge, int32_t& shapeChild)
    {
        // For a chain the result points into the caller's edge, which must therefore outlive it.
        // Other types return the fixture's own shape and leave the edge untouched.
        const b2Shape* shape = fixture->GetShape();
        shapeChild = childIndex;
        if (shape->GetType() != b2Shape::e_chain)
            return shape;
        GetTwoSidedChildEdge(*static_cast<const b2ChainShape*>(shape), childIndex, edge);
        // The edge stands alone and has a single child, so the chain's index no longer applies.
        shapeChild = 0;
        return &edge;
    }
}

void PhysicsManager2D::CollideParticles(void* arguments)
{
    // The argument must point to a ParticleCollisionRequest2D, as the cast checks nothing. The
    // forces array and the time step are optional; without either, collisions are still recorded.
    ParticleCollisionRequest2D* request = static_cast<ParticleCollisionRequest2D*>(arguments);
    if (request == nullptr || request->blocks == nullptr || request->collisions == nullptr || m_World == nullptr || IsWorldEmpty2D() ||
        request->settings.maxShapes <= 0)
        return;
    const ParticleCollisionSettings2D& settings = request->settings;
    Physics2DSettings* physicsSettings = GetPhysics2DSettingsOrNull();
    // Missing settings count as triggers being hit.
    const bool hitTriggers = physicsSettings == nullptr || physicsSettings->m_QueriesHitTriggers;

    // One query around every particle's sweep.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX, largestRadius = 0.0f;
    for (int b = 0; b < request->blockCount; ++b)
    {
        const ParticleBlock4& block = request->blocks[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            minX = std::min({minX, block.startX[lane], block.endX[lane]});
            minY = std::min({minY, block.startY[lane], block.endY[lane]});
            maxX = std::max({maxX, block.startX[lane], block.endX[lane]});
            maxY = std::max({maxY, block.startY[lane], block.endY[lane]});
            largestRadius = std::max(largestRadius, block.radius[lane]);
        }
    }
    // The limits start inverted, so with no blocks, or with no usable coordinate on an axis, they
    // are still inverted here and there is nothing to query.
    if (!(minX <= maxX) || !(minY <= maxY))
        return;
    // The largest radius of all the particles widens the box, so no particle's circle reaches
    // outside it.
    const float widen = largestRadius + kParticleBoundsSlack;
    b2AABB bounds;
    bounds.lowerBound.Set(minX - widen, minY - widen);
    bounds.upperBound.Set(maxX + widen, maxY + widen);
    dynamic_array<GatheredShape> shapes(kMemTempAlloc);
    m_World->QueryProxies(bounds, [&](const Box2DFixtureProxy& proxy) {
        b2Fixture* fixture = proxy.fixture;
        if (fixture->GetBody()->GetType() == b2_dynamicBody && settings.collideWithDynamic == 0)
            return true;
        if (fixture->IsSensor() && !hitTriggers)
            return true;
        Collider2D* collider = GetFixtureCollider(fixture);
        GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
        // The layer is checked against 32 before the shift, because shifting a 32-bit value by 32
        // or more is undefined.
        if (gameObject == nullptr || gameObject->GetLayer() >= 32 || (uint32_t(settings.layerMask) & (1u << gameObject->GetLayer())) == 0)
            return true;
        shapes.push_back(GatheredShape{proxy.aabb, fixture, proxy.childIndex, 0u});
        // False ends the query once the list is full. The limit is tested after the push, which is
        // why a limit of zero or less has to be refused at the start. It counts accepted children,
        // so a long chain can use up several places.
        return int(shapes.size()) < settings.maxShapes;
    });
    if (shapes.empty())
        return;

    const float baumgarte = b2_baumgarte;
    const float maxCorrection = b2_maxLinearCorrection;
    // Only the first step value is read; 0.02 gives 50. Zero stands for "no usable step" and
    // switches the forces off further down.
    const float inverseStep = request->deltaTime != nullptr && request->deltaTime[0] > 0.0f ? 1.0f / request->deltaTime[0] : 0.0f;
    for (int b = 0; b < request->blockCount; ++b)
    {
        const ParticleBlock4& block = request->blocks[b];
        // The block's largest radius widens all four lanes. That can let through a shape a smaller
        // particle misses, but it cannot lose one; the sweep below uses the lane's own radius.
        const float r = std::max({block.radius[0], block.radius[1], block.radius[2], block.radius[3]});
        float laneMinX[4], laneMinY[4], laneMaxX[4], laneMaxY[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            laneMinX[lane] = std::min(block.startX[lane], block.endX[lane]) - r;
            laneMinY[lane] = std::min(block.startY[lane], block.endY[lane]) - r;
            laneMaxX[lane] = std::max(block.startX[lane], block.endX[lane]) + r;
            laneMaxY[lane] = std::max(block.startY[lane], block.endY[lane]) + r;
        }
        uint32_t anyLane = 0;
        for (GatheredShape& shape : shapes)
        {
            uint32_t mask = 0;
            // Lanes 0 and 2 overlapping give the mask 5.
            for (int lane = 0; lane < 4; ++lane)
                mask |= Overlaps(shape.bounds, laneMinX[lane], laneMinY[lane], laneMaxX[lane], laneMaxY[lane]) ? (1u << lane) : 0u;
            shape.laneMask = mask;
            anyLane |= mask;
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            const float radius = block.radius[lane];
            // Lanes that meet no bounds are dropped before any sweep is built. The comparison is
            // negated so that a NaN radius is skipped as well.
            if ((anyLane & (1u << lane)) == 0 || block.index[lane] >= request->indexLimit || !(radius > kParticleMinimumRadius))
                continue;
            const b2Vec2 start(block.startX[lane], block.startY[lane]);
            const b2Vec2 end(block.endX[lane], block.endY[lane]);
            b2CircleShape particle;
            particle.m_radius = radius;
            b2TOIInput input;
            // The particle's side of the input is set once per lane; the loop over the shapes
            // replaces just the other side and the time limit.
            input.proxyA.Set(&particle, 0);
            input.sweepA.localCenter.SetZero();
            input.sweepA.c0 = start;
            input.sweepA.c = end;
            input.sweepA.a0 = input.sweepA.a = 0.0f;
            input.sweepA.alpha0 = 0.0f;
            // The fraction of the travel at the earliest hit so far, where 1 is the full move.
            float best = 1.0f;
            const GatheredShape* hit = nullptr;
            for (const GatheredShape& shape : shapes)
            {
                if ((shape.laneMask & (1u << lane)) == 0)
                    continue;
                const b2Body* body = shape.fixture->GetBody();
                input.proxyB.Set(shape.fixture->GetShape(), shape.childIndex);
                // Frozen where the shape lies now.
                input.sweepB.localCenter = body->GetLocalCenter();
                // Equal start and end values hold the body still during the sweep. A sweep
                // describes the centre of mass, so the local centre has to go with it to put the
                // shape in its right place.
                input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
                input.sweepB.a0 = input.sweepB.a = body->GetAngle();
                input.sweepB.alpha0 = 0.0f;
                // Searching no further than the best hit lets later shapes only match it or come
                // earlier.
                input.tMax = best;
                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);
                // Shapes overlapped from the start count as hits too. On equal times the shape
                // gathered later wins.
                if ((output.state == b2TOIOutput::e_touching || output.state == b2TOIOutput::e_overlapped) && output.t <= best)
                {
                    best = output.t;
                    hit = &shape;
                }
            }
            if (hit == nullptr)
                continue;
            // The circle's centre at the hit: from y 2 to y 0 with a fraction of 0.45 it is 1.1.
            b2Vec2 centre = (1.0f - best) * start + best * end;
            b2Transform particleTransform(centre, b2Rot(0.0f));
            b2EdgeShape edge;
            int32_t shapeChild = 0;
            const b2Shape* colliderShape = ChildShape(hit->fixture, hit->childIndex, edge, shapeChild);
            b2Manifold manifold;
            bool swapped = false;
            const b2Transform& colliderTransform = hit->fixture->GetBody()->GetTransform();
            // The time of impact gives no normal, so a manifold is built at the hit position. The
            // swapped flag tells that the particle became the manifold's first shape.
            if (!Box2DCollideShapes(manifold, *colliderShape, shapeChild, colliderTransform, particle, 0, particleTransform, swapped) ||
                manifold.pointCount == 0)
                continue;
            b2WorldManifold world;
            if (!swapped)
                world.Initialize(&manifold, colliderTransform, colliderShape->m_radius, particleTransform, radius);
            else
                world.Initialize(&manifold, particleTransform, radius, colliderTransform, colliderShape->m_radius);
            // A world manifold's normal points from its first shape to its second. Turning it
            // round after a swap makes it point from the collider to the particle in both cases.
            const b2Vec2 normal = swapped ? -world.normal : world.normal;
            // Kept from before the push-out, because the force acts where the contact was.
            const b2Vec2 contactCentre = centre;
            const float separation = world.separations[0];
            if (separation < 1.1920929e-6f)
                centre += std::min(maxCorrection, std::max(0.0f, -baumgarte * (separation + b2_linearSlop))) * normal;

            Collider2D* collider = GetFixtureCollider(hit->fixture);
            // The collider needs no null test: a fixture without one was refused during the
            // gathering.
            Rigidbody2D* rigidbody = collider->GetAttachedRigidbody(false);
            b2Vec2 move = end - start;
            const float moved = move.Length();
            // A particle that hardly moves gets a zero direction instead of a division by a tiny
            // length.
            const b2Vec2 direction = moved > 1e-5f ? (1.0f / moved) * move : b2Vec2(0.0f, 0.0f);
            ParticleCollision2D record;
            record.particleIndex = block.index[lane];
            record.start[0] = start.x;
            record.start[1] = start.y;
            record.start[2] = block.startZ[lane];
            record.direction[0] = direction.x;
            record.direction[1] = direction.y;
            record.direction[2] = 0.0f;
            record.normal[0] = normal.x;
            record.normal[1] = normal.y;
            record.normal[2] = 0.0f;
            record.position[0] = centre.x;
            record.position[1] = centre.y;
            record.position[2] = block.startZ[lane];
            record.colliderInstanceID = collider->GetInstanceID();
            // Without a rigidbody the collider's own id stands in.
            record.rigidbodyInstanceID = rigidbody != nullptr ? rigidbody->GetInstanceID() : collider->GetInstanceID();
            request->collisions->push_back(record);

            // A paused or reversed step has no velocity: no force, rather than a non-finite one that
            // would send the body to the origin through the non-finite reset.
            if (request->forces == nullptr || rigidbody == nullptr || rigidbody->m_BodyType != kRigidbodyDynamic || !(settings.colliderForce > 0.0f) ||
                inverseStep == 0.0f)
                continue;
            // A move of (0, -2) in a step of 0.02 gives (0, -100), a speed of 100.
            const b2Vec2 velocity = inverseStep * move;
            const float speed = velocity.Length();
            const b2Vec2 unit = speed > 0.0f ? (1.0f / speed) * velocity : b2Vec2(0.0f, 0.0f);
            float force = settings.colliderForce;
            // Full force for a head-on hit, fading to none for a grazing one; travel away from the
            // surface is clamped to zero.
            if (settings.multiplyByAngle != 0)
                force *= std::max(0.0f, -b2Dot(normal, unit));
            if (settings.multiplyBySpeed != 0)
                force *= speed;
            if (settings.multiplyByArea != 0)
                force *= 3.1415927f * radius * radius;
            // The push follows the travel, not the surface normal.
            const b2Vec2 push = force * unit;
            // The point on the particle's rim that faces the collider: a centre at y 1.1 with a
            // radius of 0.1 and an upward normal gives y 1.
            const b2Vec2 point = contactCentre - radius * normal;
            if (!std::isfinite(push.x) || !std::isfinite(push.y) || !std::isfinite(point.x) || !std::isfinite(point.y))
                continue;
            Physics2DForceRecord out;
            out.force[0] = push.x;
            out.force[1] = push.y;
            out.force[2] = 0.0f;
            out.position[0] = point.x;
            out.position[1] = point.y;
            out.position[2] = 0.0f;
            // The force is only recorded here, with a plain pointer to the body, so the body must
            // still exist when the record is used.
            out.rigidbody = rigidbody;
            request->forces->push_back(out);
        }
    }
}

void PhysicsManager2D::TestParticlesInColliders(void* arguments)
{
    // Results are set to 1 on a hit and left alone otherwise, so the caller has to clear them
    // beforehand.
    ParticleTriggerRequest2D* request = static_cast<ParticleTriggerRequest2D*>(arguments);
    if (request == nullptr || request->blocks == nullptr || request->colliders == nullptr || m_World == nullptr || IsWorldEmpty2D())
        return;
    for (int b = 0; b < request->blockCount; ++b)
    {
        ParticleTriggerBlock4& block = request->blocks[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            b2RayCastInput ray;
            // The particle is tested as the segment from its start to its end; its radius plays no
            // part.
            ray.p1.Set(block.particles.startX[lane], block.particles.startY[lane]);
            ray.p2.Set(block.particles.endX[lane], block.particles.endY[lane]);
            ray.maxFraction = 1.0f;
            bool found = false;
            for (int c = 0; c < request->colliderCount && !found; ++c)
            {
                Component* component = request->colliders[c];
                // Null entries and components of other types are passed over, so the list may hold
                // them.
                if (component == nullptr || !component->Is<Collider2D>())
                    continue;
                for (b2Fixture* fixture : static_cast<Collider2D*>(component)->GetFixtures())
                {
                    const b2Transform& transform = fixture->GetBody()->GetTransform();
                    const b2Shape* shape = fixture->GetShape();
                    // Every child: a chain's later edges trigger as its first does.
                    for (int32_t child = 0; child < shape->GetChildCount() && !found; ++child)
                    {
                        b2EdgeShape edge;
                        int32_t shapeChild = 0;
                        const b2Shape* tested = ChildShape(fixture, child, edge, shapeChild);
                        b2RayCastOutput output;
                        // The point test finds particles that begin inside a solid shape, where a
                        // ray cast may report no hit; the ray finds those that cross its outline
                        // on the way.
                        found = tested->TestPoint(transform, ray.p1) || tested->RayCast(&output, ray, transform, shapeChild);
                    }
                    if (found)
                        break;
                }
            }
            if (found)
                block.result[lane] = 1;
        }
    }
}
