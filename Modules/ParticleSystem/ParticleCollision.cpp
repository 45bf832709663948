// The collision step: the hits of a moved range from the planes or the physics world (budgeted,
// with the voxel cache answering the particles not queried), then one response per hit.
#include "Modules/ParticleSystem/CollisionModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/SubModule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Utilities/CollisionVoxelCache.h"

#include <emmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Byte limit for one scratch array of the response, 15 bytes of alignment slack included. It
// leaves room for 496 floats: 496 * 4 + 15 is exactly 1999.
constexpr size_t kStackScratchLimit = 1999;

// Effective velocity of a particle: the simulated and animated parts summed, then scaled by the
// speed modifier when there is one. ApplyCollisionResponse undoes these steps in reverse when it
// stores the bounced velocity, so the two must change together.
Vector3f Motion(const ParticleSystemParticles& particles, size_t i)
{
    Vector3f v(particles.velocity[0][i] + particles.animatedVelocity[0][i], particles.velocity[1][i] + particles.animatedVelocity[1][i],
        particles.velocity[2][i] + particles.animatedVelocity[2][i]);
    if (particles.usesSpeedModifier)
        v = v * particles.speedModifier[i];
    return v;
}

Vector3f Position(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
}

// The size the collision radius is made from: the current size when kept, else the start size;
// the largest component with 3D sizes.
float CollisionSize(const ParticleSystemParticles& particles, size_t i)
{
    // With sizes not kept per step, the start sizes stand in. The y and z arrays are read under
    // uses3DSize alone.
    const ParticleSystemParticles::FloatArray* sizes = particles.usesSize ? particles.size : particles.startSize;
    float size = sizes[0][i];
    if (particles.uses3DSize)
        size = std::max(size, std::max(sizes[1][i], sizes[2][i]));
    return size;
}

// The fast reciprocal length of the world query: the estimate refined once by Newton's method.
float RefinedReciprocalLength(float q)
{
    // The hardware estimate is infinite for zero, and the clamp to FLT_MAX keeps a zero input from
    // making zero times infinity, a NaN, in the next line. One Newton step, 0.5 * y * (3 - q * y *
    // y), then sharpens it: for q = 4 and y = 0.5 it gives 0.5 again.
    float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(q))) * 0.9999998f;
    estimate = std::min(estimate, FLT_MAX);
    return 0.5f * estimate * (3.0000002f - q * estimate * estimate);
}

void Store(float out[3], const Vector3f& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
} // namespace

// Tests the already moved particles against each plane in list order and records at most one hit
// per particle, from the first plane that is near enough and not parallel to the motion. Planes
// and particle positions are combined without a transform, so both have to be in the same space.
void CollideWithPlanes(ParticleCollisionHitList& hits, const ParticleSystemUpdateData& context, const ParticleSystemParticles& particles,
    const ParticleCollisionParameters& parameters, size_t first)
{
    const CollisionPlane* planes = static_cast<const CollisionPlane*>(context.collisionPlanes);
    const int planeCount = context.collisionPlaneCount;
    if (planes == nullptr || planeCount <= 0)
        return;
    const size_t count = particles.GetParticleCount();
    for (size_t i = first; i < count; ++i)
    {
        const Vector3f p = Position(particles, i);
        const Vector3f v = Motion(particles, i);
        const float radius = CollisionSize(particles, i) * parameters.radiusFactor[0];
        for (int k = 0; k < planeCount; ++k)
        {
            const CollisionPlane& plane = planes[k];
            const float distance = Dot(plane.normal, p) + plane.distance;
            if (distance > radius)
                continue;
            // Motion parallel to the plane has no crossing time, and the division below would be
            // by zero.
            const float vn = Dot(plane.normal, v);
            if (vn == 0.0f)
                continue;
            // Time along the velocity at which the centre is exactly one radius from the plane;
            // negative means back along the path. With radius 0.5, distance 0.25 and a normal
            // speed of -2, it is -0.125, and the distance there is 0.25 + 0.25 = 0.5.
            const float t = (radius - distance) / vn;
            ParticleCollisionHit hit;
            hit.particleIndex = int32_t(i);
            hit.startPosition = p;
            // The plain velocity is stored here, while cache hits store the travel of the whole
            // step.
            hit.direction = v;
            hit.normal = plane.normal;
            hit.point = p + v * t;
            hit.colliderInstanceID = plane.instanceID;
            hit.rigidbodyOrColliderInstanceID = plane.instanceID;
            hits.push_back(hit);
            // Later planes are not looked at, so the order of the planes decides which one wins in
            // a corner.
            break;
        }
    }
}

// Answers the particles in [from, to) from hits stored earlier instead of a physics query. A
// particle with no matching entry gets no hit this step.
void CollideWithCache(ParticleCollisionHitList& hits, const ParticleSystemUpdateData& context, const ParticleSystemParticles& particles,
    const ParticleCollisionParameters& parameters, size_t from, size_t to, const float deltaTimes[4])
{
    if (parameters.cache == nullptr)
        return;
    // Lookups are made with world-space start and travel, so local simulations convert both ends
    // first. The normal and point that come back are used as they are, because CollideWithWorld
    // stores them after converting them to simulation space.
    const bool world = LoadMainSetting(context.mainState->moveWithTransform) == kParticleSimulationSpaceWorld;
    const Matrix4x4f& localToWorld = context.runtimeState->localToWorld;
    for (size_t i = from; i < to; ++i)
    {
        const Vector3f p = Position(particles, i);
        // Positions have already been advanced, so the start of the step is found by going back
        // along the motion.
        Vector3f start = p - Motion(particles, i) * deltaTimes[(i - from) & 3];
        Vector3f end = p;
        if (!world)
        {
            start = localToWorld.MultiplyPoint3(start);
            end = localToWorld.MultiplyPoint3(end);
        }
        float startWords[3], travel[3], normal[3], point[3];
        Store(startWords, start);
        Store(travel, end - start);
        int32_t collider = 0, receiver = 0;
        if (!parameters.cache->Find(startWords, travel, normal, point, collider, receiver, parameters.voxelSize))
            continue;
        ParticleCollisionHit hit;
        hit.particleIndex = int32_t(i);
        hit.startPosition = start;
        hit.direction = end - start;
        hit.normal = Vector3f(normal[0], normal[1], normal[2]);
        hit.point = Vector3f(point[0], point[1], point[2]);
        hit.colliderInstanceID = collider;
        hit.rigidbodyOrColliderInstanceID = receiver;
        hits.push_back(hit);
    }
}

// Queries physics for part of the range and, with a cache, looks up the rest. With first 100,
// count 1000, cursor 300 and budget 200, particles 300 to 499 are queried, while 100 to 299 and
// 500 to 999 go to the cache. Without a cache, everything from first on is queried whatever the
// budget.
void CollideWithWorld(ParticleCollisionHitList& hits, ParticleSystemUpdateData& context, const ParticleSystemParticles& particles,
    const ParticleCollisionParameters& parameters, size_t first, const float deltaTimes[4])
{
    ParticleSystemRuntimeState& state = *context.runtimeState;
    const size_t count = particles.GetParticleCount();
    const bool cached = parameters.cache != nullptr;
    // The queried range: a budgeted share from the cursor with a cache, everything without. The
    // cursor was restarted at the range's start when it had reached the count, so end >= start.
    size_t d = first;
    size_t e = count;
    if (cached)
    {
        // The cursor is clamped into [first, count], so a cursor past the end gives an empty query
        // range rather than an underflow in the subtraction below.
        d = std::min<size_t>(std::max<size_t>(parameters.queryCursor, first), count);
        // In 64 bits: a budget near the top of its range must not wrap the end below the start.
        e = size_t(std::min<uint64_t>(uint64_t(d) + parameters.queryBudget, count));
    }
    const size_t queried = e - d;
    // The cursor moves on by the full budget even if fewer particles were queried, so it can pass
    // the count.
    state.collisionQueryCursor = uint32_t(uint64_t(parameters.queryCursor) + parameters.queryBudget);
    // The unused budget is kept, rounded up to whole groups of four: 101 left over becomes 104. A
    // fully used budget leaves zero.
    state.collisionQueryBudget = queried < parameters.queryBudget ? uint32_t((uint64_t(parameters.queryBudget - queried) + 3) / 4 * 4) : 0u;

    // How far a cached query looks beyond the particle's current position: four voxels for a
    // positive voxel size, so 2 units for a size of 0.5.
    const float extension = std::max(4.0f * parameters.voxelSize, parameters.voxelSize);
    const bool world = LoadMainSetting(context.mainState->moveWithTransform) == kParticleSimulationSpaceWorld;
    if (e > d)
    {
        // Rounded up, so ten particles make three groups, the last with two filler lanes. Lane 0
        // of each group is therefore a real particle, which the filler copy below depends on.
        const size_t groupCount = (queried + 3) / 4;
        dynamic_array<ParticleCollisionQueryGroup, 16> groups(kMemTempAlloc);
        groups.resize_uninitialized(groupCount);
        // If the array could not grow to the wanted size, the query is skipped, but the cache
        // lookups at the end still run.
        if (groups.size() == groupCount)
        {
            for (size_t g = 0; g < groupCount; ++g)
            {
                ParticleCollisionQueryGroup& group = groups[g];
                for (size_t k = 0; k < 4; ++k)
                {
                    const size_t i = d + 4 * g + k;
                    if (i >= e)
                    {
                        // Filler lanes copy lane 0 and carry the range's end, which the query ignores.
                        group.index[k] = int32_t(e);
                        group.startX[k] = group.startX[0];
                        group.startY[k] = group.startY[0];
                        group.startZ[k] = group.startZ[0];
                        group.endX[k] = group.endX[0];
                        group.endY[k] = group.endY[0];
                        group.endZ[k] = group.endZ[0];
                        group.radius[k] = group.radius[0];
                        continue;
                    }
                    const Vector3f p = Position(particles, i);
                    Vector3f start = p - Motion(particles, i) * deltaTimes[k];
                    Vector3f end = p;
                    if (cached)
                    {
                        // Lengthens the ray along the travel so that surfaces just ahead also
                        // reach the cache. A particle that hardly moved has no usable direction
                        // and keeps its end point. Hits found beyond this step's motion are
                        // discarded later by the crossing test in ApplyCollisionResponse.
                        const Vector3f u = p - start;
                        const float q = Dot(u, u);
                        if (q > 1e-30f)
                            end = p + u * (extension * RefinedReciprocalLength(q));
                    }
                    // The query runs in world space. The extension is added before this
                    // conversion, so it is measured in simulation units.
                    if (!world)
                    {
                        start = context.runtimeState->localToWorld.MultiplyPoint3(start);
                        end = context.runtimeState->localToWorld.MultiplyPoint3(end);
                    }
                    group.index[k] = int32_t(i);
                    group.startX[k] = start.x;
                    group.startY[k] = start.y;
                    group.startZ[k] = start.z;
                    group.endX[k] = end.x;
                    group.endY[k] = end.y;
                    group.endZ[k] = end.z;
                    group.radius[k] = CollisionSize(particles, i) * parameters.radiusFactor[k];
                }
            }
            // Marks where the new hits begin, so that the conversion and the cache insertion below
            // leave earlier entries alone.
            const size_t before = hits.size();
            // The 3D world takes precedence when both are set.
            if (parameters.physics3D != nullptr)
                parameters.physics3D->CollideParticles(deltaTimes, groups.data(), int(groupCount), int(e), parameters.physics, hits, state.collisionForces);
            else if (parameters.physics2D != nullptr)
            {
                dynamic_array<ParticleCollision2D> hits2D(kMemTempAlloc);
                ParticleCollisionRequest2D request;
                request.deltaTime = deltaTimes;
                request.blocks = groups.data();
                request.blockCount = int(groupCount);
                request.indexLimit = int(e);
                request.settings.layerMask = int32_t(parameters.physics.layerMask);
                request.settings.maxShapes = parameters.physics.maxCollisionShapes;
                request.settings.colliderForce = parameters.physics.colliderForce;
                request.settings.collideWithDynamic = parameters.physics.collidesWithDynamic;
                request.settings.multiplyByArea = parameters.physics.multiplyByVolume;
                request.settings.multiplyBySpeed = parameters.physics.multiplyBySpeed;
                request.settings.multiplyByAngle = parameters.physics.multiplyByCollisionAngle;
                request.collisions = &hits2D;
                request.forces = &state.collisionForces2D;
                parameters.physics2D->CollideParticles(&request);
                // The hits are copied word for word below, so the field order of both types has to
                // match as well; this check covers the size alone.
                static_assert(sizeof(ParticleCollision2D) == sizeof(ParticleCollisionHit), "the 2D hit has the hit's fifteen words");
                for (const ParticleCollision2D& hit2D : hits2D)
                {
                    ParticleCollisionHit hit;
                    std::memcpy(&hit, &hit2D, sizeof(hit));
                    hits.push_back(hit);
                }
            }
            // Point and normal go back to simulation space, where the response works; start and
            // direction are left as they came. Scale in the matrix can change the normal's length,
            // so it is normalised again, and one that collapses to nearly zero becomes +Z instead
            // of dividing by zero.
            if (!world)
            {
                const Matrix4x4f& worldToLocal = state.worldToLocal;
                for (size_t h = before; h < hits.size(); ++h)
                {
                    ParticleCollisionHit& hit = hits[h];
                    hit.point = worldToLocal.MultiplyPoint3(hit.point);
                    const Vector3f n = worldToLocal.MultiplyVector3(hit.normal);
                    const float q = Dot(n, n);
                    hit.normal = q > 1e-30f ? n / std::sqrt(q) : Vector3f(0.0f, 0.0f, 1.0f);
                }
            }
            // Has to follow the conversion above, since CollideWithCache hands the stored point
            // and normal straight to the response.
            if (cached)
            {
                for (size_t h = before; h < hits.size(); ++h)
                {
                    const ParticleCollisionHit& hit = hits[h];
                    float start[3], travel[3], normal[3], point[3];
                    Store(start, hit.startPosition);
                    Store(travel, hit.direction);
                    Store(normal, hit.normal);
                    Store(point, hit.point);
                    parameters.cache->Insert(start, travel, normal, point, hit.colliderInstanceID, hit.rigidbodyOrColliderInstanceID, parameters.voxelSize);
                }
            }
        }
    }
    // The two parts on either side of the queried range. Running after the insertion lets these
    // particles use hits found in this same step. It also means the hit list is not in particle
    // order.
    if (cached)
    {
        if (first != d)
            CollideWithCache(hits, context, particles, parameters, first, d, deltaTimes);
        if (e != count)
            CollideWithCache(hits, context, particles, parameters, e, count, deltaTimes);
    }
}

// With neither physics world present there are no hits, and the query cursor and budget in the
// runtime state stay as they were.
void CollideDispatch(ParticleCollisionHitList& hits, ParticleSystemUpdateData& context, const ParticleCollisionParameters& parameters,
    const ParticleSystemParticles& particles, size_t first, const float deltaTimes[4])
{
    if (parameters.physics3D != nullptr || parameters.physics2D != nullptr)
        CollideWithWorld(hits, context, particles, parameters, first, deltaTimes);
}

// Has to agree with the size of the stack arrays in ApplyCollisionResponse. 496 hits still fit;
// 497 round up to 500, need 2015 bytes and go to the heap.
bool CollisionResponseUsesHeapScratch(size_t hitCount)
{
    const size_t rounded = (hitCount + 3) & ~size_t(3);
    return rounded * sizeof(float) + 15 > kStackScratchLimit;
}

// Turns each hit into a bounce, an age change and, where enabled, sub-emissions and events. The
// curve values are worked out for all hits first, four at a time, then the hits are applied one by
// one. Normals are expected to have unit length, as the reflection does not normalise them.
void ApplyCollisionResponse(const ParticleCollisionHitList& hits, ParticleSystemUpdateData& context, ParticleSystemParticles& particles,
    const ParticleCollisionParameters& parameters, RandomSimd4& random, float deltaTime)
{
    const size_t n = hits.size();
    if (n == 0)
        return;
    const size_t rounded = (n + 3) & ~size_t(3);
    const bool heap = CollisionResponseUsesHeapScratch(n);
    alignas(16) float stackScratch[3][kStackScratchLimit / sizeof(float) / 4 * 4];
    float* keep = stackScratch[0];
    float* loss = stackScratch[1];
    float* damp = stackScratch[2];
    if (heap)
    {
        keep = static_cast<float*>(KavriMallocAligned(rounded * sizeof(float), kMemTempAlloc, 16, __FILE__, __LINE__));
        loss = static_cast<float*>(KavriMallocAligned(rounded * sizeof(float), kMemTempAlloc, 16, __FILE__, __LINE__));
        damp = static_cast<float*>(KavriMallocAligned(rounded * sizeof(float), kMemTempAlloc, 16, __FILE__, __LINE__));
        // If one of the three allocations fails, the whole response is dropped: particles keep
        // their moved state and the random stream does not advance.
        if (keep == nullptr || loss == nullptr || damp == nullptr)
        {
            KavriFree(keep, kMemTempAlloc);
            KavriFree(loss, kMemTempAlloc);
            KavriFree(damp, kMemTempAlloc);
            return;
        }
    }
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    for (size_t g = 0; g < rounded; g += 4)
    {
        // Each group of four draws for bounce, lifetime loss and dampen in this order. Reordering
        // the calls, or drawing for single hits, would change the results for a given seed. Bounce
        // and dampen are stored as one minus their value, the form the response uses.
        const __m128 bounce = EvaluateMinMaxCurve4(*parameters.bounce, zero, random.NextFloat4());
        const __m128 lost = EvaluateMinMaxCurve4(*parameters.lifetimeLoss, zero, random.NextFloat4());
        const __m128 dampen = EvaluateMinMaxCurve4(*parameters.dampen, zero, random.NextFloat4());
        _mm_store_ps(keep + g, _mm_sub_ps(one, bounce));
        _mm_store_ps(loss + g, lost);
        _mm_store_ps(damp + g, _mm_sub_ps(one, dampen));
    }

    const ParticleSystemMainState& main = *context.mainState;
    const ParticleSystemRuntimeState& state = *context.runtimeState;
    const bool world = LoadMainSetting(main.moveWithTransform) == kParticleSimulationSpaceWorld;
    const size_t startCount = particles.GetParticleCount();
    // Runs from the last hit to the first. The scratch arrays are indexed by hit, not by particle,
    // so skipped hits do not shift the values of the others.
    for (size_t h = n; h-- > 0;)
    {
        const ParticleCollisionHit& hit = hits[h];
        // The unsigned conversion turns a negative index into a huge one, so the single comparison
        // below rejects both kinds of bad index.
        const size_t p = size_t(uint32_t(hit.particleIndex));
        if (p >= particles.GetParticleCount())
            continue;
        const Vector3f P = Position(particles, p);
        const Vector3f V = Motion(particles, p);
        const Vector3f N = hit.normal;
        Vector3f C = hit.point;
        if (parameters.cache != nullptr)
        {
            // A cached or extended hit counts only where this step's motion crosses its plane.
            const Vector3f D = V * deltaTime;
            // Skips motion that is parallel to the surface or leaving it, which also keeps the
            // division below away from zero.
            const float s = Dot(D, N);
            if (std::fabs(s) < 1.1920929e-7f || s >= 0.0f)
                continue;
            const Vector3f S = P - D;
            // Fraction of the step at which the path meets the plane. Starting 1 above it and
            // moving 2 down gives (0 - 1) / -2 = 0.5, a hit; a plane 3 below zero gives 2 and is
            // skipped. The stored point serves just to place the plane, and the contact becomes
            // this particle's own crossing point.
            const float t = (Dot(C, N) - Dot(S, N)) / s;
            if (t < 0.0f || t > 1.0f)
                continue;
            C = S + D * t;
        }
        const float age = particles.agePercent[p];
        // The loss is a fraction of the lifetime while age is in percent, so a loss of 0.2 adds
        // 20.
        float newAge = age + 100.0f * loss[h];
        const float speedSquared = Dot(V, V);
        // The speed limits are compared with the incoming speed, before bounce and dampen. A
        // particle killed here still goes through the rest of the response.
        if (newAge > 100.0f || speedSquared < parameters.minKillSpeedSquared || speedSquared > parameters.maxKillSpeedSquared)
            newAge = kParticleKilledAgePercent;
        particles.agePercent[p] = newAge;
        const float ageFraction = std::min(1.0f, std::max(0.0f, newAge * 0.01f));

        // The overshoot past the contact and the velocity are both mirrored at the plane and
        // scaled by one minus dampen; then their normal part is reduced to the bounce fraction.
        // For velocity (3, -4, 0), normal (0, 1, 0), dampen 0.5 and bounce 0.5, the mirror gives
        // (1.5, 2, 0) and the result is (1.5, 1, 0).
        const Vector3f offset = P - C;
        const Vector3f R = (offset - N * (2.0f * Dot(offset, N))) * damp[h];
        const Vector3f W = (V - N * (2.0f * Dot(V, N))) * damp[h];
        const Vector3f R2 = R - N * (Dot(R, N) * keep[h]);
        Vector3f W2 = W - N * (Dot(W, N) * keep[h]);
        const Vector3f position = C + R2;
        // Reverses Motion: divide by the modifier, then subtract the animated part. For a result
        // of 6 with modifier 2 and animated velocity 1, the stored value is 2, and Motion gives (2
        // + 1) * 2 = 6 again.
        if (particles.usesSpeedModifier)
            W2 = W2 / particles.speedModifier[p];
        for (int c = 0; c < 3; ++c)
        {
            particles.position[c][p] = (&position.x)[c];
            particles.velocity[c][p] = (&W2.x)[c] - particles.animatedVelocity[c][p];
        }
        // Tests the age from before this hit, so a particle killed by this collision still
        // triggers sub-emitters and events, while one already past its lifetime does not.
        if (age > 100.0f)
            continue;
        for (int i = 0; i < context.collisionSubEmitterCount; ++i)
        {
            // The generator is seeded anew for each sub-emitter, so the draws of one do not shift
            // those of the next.
            SubEmitterRandom emission;
            ParticleSystem::SeedSubEmitterRandom(emission, context, particles, p);
            ParticleSystem::TriggerSubEmitters(emission, context.collisionSubEmitters[i], context, particles, kSubEmitterCollision, i, p, 0.0f, 0.0f,
                ageFraction, 0.0f);
        }
        // A collider ID of zero produces no event. Events are given in world space and carry the
        // incoming velocity, not the bounced one.
        if (particles.usesCollisionEvents && hit.colliderInstanceID != 0)
        {
            Vector3f intersection = C, normal = N, velocity = V;
            if (!world)
            {
                intersection = state.localToWorld.MultiplyPoint3(C);
                normal = state.localToWorld.MultiplyVector3(N);
                velocity = state.localToWorld.MultiplyVector3(V);
            }
            ParticleCollisionEvent event;
            event.Set(intersection, normal, velocity, hit.colliderInstanceID, hit.rigidbodyOrColliderInstanceID);
            particles.collisionEvents.push_back(event);
        }
    }
    // Restores the count from before the loop, so a change made while sub-emitters were triggered
    // does not outlast the response.
    particles.Resize(startCount);
    if (heap)
    {
        KavriFree(keep, kMemTempAlloc);
        KavriFree(loss, kMemTempAlloc);
        KavriFree(damp, kMemTempAlloc);
    }
}

// Runs collision for the particles from first to the end: gather the hits, then respond to them.
// An empty range returns before anything is touched, the event setting included.
void CollisionModule::Update(ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t first, float deltaTime)
{
    const size_t count = particles.GetParticleCount();
    if (first >= count)
        return;
    // Comes before the response, which tests usesCollisionEvents for each hit.
    particles.SetCollisionEventsEnabled(collisionMessages);
    ParticleCollisionParameters parameters;
    FillParameters(parameters, context, first, count);
    ParticleCollisionHitList hits(kMemTempAlloc);
    hits.reserve(std::min<size_t>(count, 32));
    // The groups hold four particles, each lane with its own time step; here all four are equal.
    const float deltaTimes[4] = {deltaTime, deltaTime, deltaTime, deltaTime};
    if (type == kParticleCollisionWorld)
        CollideDispatch(hits, context, parameters, particles, first, deltaTimes);
    else
        CollideWithPlanes(hits, context, particles, parameters, first);
    // Without hits no random numbers are drawn, so collisionRandom advances just on steps with a
    // collision.
    if (hits.empty())
        return;
    ApplyCollisionResponse(hits, context, particles, parameters, collisionRandom, deltaTime);
    // Events were added in reverse hit order, and the hits themselves may be out of particle
    // order, hence the sort once all are in.
    if (particles.usesCollisionEvents)
        SortCollisionEvents(particles.collisionEvents);
}
