// The limit-velocity step and the collision queries on 100,000 particles: each limit kernel
// (speed and per-axis limits by constant and by random constants, the drag) against a hand loop of
// the same arithmetic; the plane query over six planes against a hand loop; the collision cache's
// answers against the same number of raw CollisionVoxelCache::Find calls.
#include "Modules/ParticleSystem/ClampVelocityModule.h"
#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Utilities/CollisionVoxelCache.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace
{
// Pairs of benchmarks time a module call and a plain loop doing comparable work over one lazily
// built particle set. The clamp pair sets a kernel number in SetUpKernel or branches on it by
// hand, and both write velocities back into the shared set, so later passes and later benchmarks
// start from what earlier ones left. The plane and cache pairs only read the particles and collect
// hits into a list, whose final size is reported as a counter for comparing the two sides.
// SixPlanes and FilledCache prepare the collision inputs outside the timed loops. The hand loops
// repeat the set-up numbers as literals, so the two must be changed together.
const size_t kCount = 100000;

// kCount particles with random positions in a 20 m cube and velocities up to 10 m/s.
struct BenchParticles
{
    // The struct owns the particle block that Create returns and gives it up with Release in the
    // destructor.
    BenchParticles() : p(ParticleSystemParticles::Create(kMemParticles))
    {
        p->Reserve(kCount);
        p->Resize(kCount);
        // A fixed seed gives the same particles in each run, so timings and hit counts can be
        // compared between runs.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (size_t i = 0; i < kCount; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                p->position[c][i] = 10.0f * unit(random);
                p->velocity[c][i] = 6.0f * unit(random);
                p->animatedVelocity[c][i] = 0.0f;
            }
            // unit spans -1 to 1, so sizes fall between 0 and 1 and the ages below between 0 and
            // 100 percent.
            p->startSize[0][i] = 0.5f + 0.5f * unit(random);
            p->agePercent[i] = 50.0f + 50.0f * unit(random);
            // The product is cut to 32 bits. The multiplier is odd, so different indices below
            // 2^32 always give different seeds, while neighbouring particles get seeds far apart.
            p->randomSeed[i] = uint32_t(i * 2654435761u);
        }
    }
    ~BenchParticles() { p->Release(); }
    ParticleSystemParticles* p;
};

BenchParticles& Particles()
{
    // Built on the first call rather than at program start, then shared by all the benchmarks here
    // until exit.
    static BenchParticles particles;
    return particles;
}

// 0 speed limit (constant), 1 speed limit (random constants), 2 per-axis limit (constant),
// 3 drag (constant, by size and speed).
void SetUpKernel(ClampVelocityModule& module, int kernel)
{
    module.SetEnabled(true);
    // Kernel 3 turns damping off and drag on, and the others do the reverse, so a run measures one
    // effect. The hand loop has these values written in: 0.5 in its factor, 3 and 1 for the speed
    // limits, 2 per axis and 0.01 for drag.
    module.dampen = kernel == 3 ? 0.0f : 0.5f;
    module.separateAxis = kernel == 2;
    module.magnitude.Reset(kernel == 1 ? kMinMaxCurveRandomBetweenScalars : kMinMaxCurveScalar, 3.0f);
    module.magnitude.minScalar = 1.0f;
    module.x.Reset(kMinMaxCurveScalar, 2.0f);
    module.y.Reset(kMinMaxCurveScalar, 2.0f);
    module.z.Reset(kMinMaxCurveScalar, 2.0f);
    module.drag.Reset(kMinMaxCurveScalar, kernel == 3 ? 0.01f : 0.0f);
}

void BM_ClampVelocityUpdate(benchmark::State& state)
{
    ClampVelocityModule module(kMemParticles);
    SetUpKernel(module, int(state.range(0)));
    ParticleSystemMainState main(kMemParticles);
    main.moveWithTransform = kParticleSimulationSpaceWorld;
    ParticleSystemRuntimeState runtime(kMemParticles);
    ParticleSystemParticles& particles = *Particles().p;
    // All four steps are the 0.02 s that the hand loop uses.
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (auto _ : state)
    {
        module.Update(main, runtime, particles, 0, kCount, steps);
        benchmark::DoNotOptimize(particles.velocity[0].data());
    }
    // Counting particles rather than passes makes the reported rate particles per second,
    // comparable with the hand loop.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
// Both ends of the range are included, so this registers four runs, kernels 0 to 3.
BENCHMARK(BM_ClampVelocityUpdate)->DenseRange(0, 3);

// The one per-particle random value of the speed kernel, by the scalar rule.
inline float FirstRandom(uint32_t seed)
{
    // The seed is stretched into four state words by a multiply-and-add chain, and one xorshift
    // step then mixes the first and last. y and z are needed only to reach w. The low 23 bits of
    // the result are scaled so that the largest, 8388607, lands at about 1.
    uint32_t x = seed + kParticleRandomClampVelocityLimit;
    const uint32_t y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    (void)y;
    (void)z;
    const uint32_t t = x ^ (x << 11);
    const uint32_t n = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(n & 0x7FFFFFu) * 1.19209304e-7f;
}

// The same arithmetic written out per particle: the factor, the limit, the speed, the direction.
void BM_ClampVelocityHandLoop(benchmark::State& state)
{
    const int kernel = int(state.range(0));
    ParticleSystemParticles& particles = *Particles().p;
    // Damping is scaled to the step length: 30 * 0.02 is 0.6, and 1 - 0.5^0.6 is about 0.34. A
    // speed of 5 over a limit of 3 therefore becomes 5 - 2 * 0.34 = 4.32 in one step, not 3.
    const float factor = 1.0f - std::pow(0.5f, 30.0f * 0.02f);
    float* vx = particles.velocity[0].data();
    float* vy = particles.velocity[1].data();
    float* vz = particles.velocity[2].data();
    const float* size = particles.startSize[0].data();
    const uint32_t* seeds = particles.randomSeed.data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float x = vx[i], y = vy[i], z = vz[i];
            if (kernel == 2)
            {
                const float limited[3] = {x, y, z};
                float out[3];
                for (int c = 0; c < 3; ++c)
                {
                    const float m = std::fabs(limited[c]);
                    // Works on the magnitude so that one limit serves both directions; the next
                    // line puts the sign back. A component of -6 gives 6 - 4 * 0.34 = 4.64 and is
                    // stored as -4.64, while one within 2 is kept.
                    const float n = 2.0f < m ? m + (2.0f - m) * factor : m;
                    out[c] = limited[c] < 0.0f ? -n : (limited[c] > 0.0f ? n : 0.0f);
                }
                vx[i] = out[0];
                vy[i] = out[1];
                vz[i] = out[2];
                continue;
            }
            const float q = x * x + y * y + z * z;
            const float s = std::sqrt(q);
            float scale;
            if (kernel == 3)
            {
                // The speed lost grows with the disc area of a particle of this diameter (pi/4 *
                // size^2) and with the speed squared. Size 1 at speed 10 loses 0.01 * 0.785 * 100
                // * 0.02, about 0.016.
                const float loss = 0.01f * 0.78539819f * size[i] * size[i] * q * 0.02f;
                // Held at zero so that a large loss stops the particle instead of reversing it.
                const float remaining = s - loss > 0.0f ? s - loss : 0.0f;
                // A particle almost at rest gets scale 0, which avoids dividing by zero.
                scale = s > 1e-15f ? remaining / s : 0.0f;
            }
            else
            {
                // The random limit runs from 1 to 3, matching minScalar and the scalar given to
                // magnitude in SetUpKernel.
                const float limit = kernel == 1 ? 1.0f + 2.0f * FirstRandom(seeds[i]) : 3.0f;
                const float next = limit < s ? s + (limit - s) * factor : s;
                // The test is on the squared speed, so 1e-30 here is the same threshold as 1e-15
                // on the speed in the drag branch.
                scale = q > 1e-30f ? next / s : 0.0f;
            }
            vx[i] = x * scale;
            vy[i] = y * scale;
            vz[i] = z * scale;
        }
        benchmark::DoNotOptimize(vx);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ClampVelocityHandLoop)->DenseRange(0, 3);

// Six planes at the faces of a 16 m cube, normals inward.
struct SixPlanes
{
    SixPlanes() : system(kMemParticles)
    {
        const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int i = 0; i < 6; ++i)
            planes[i] = CollisionPlane{normals[i], 8.0f, i + 1};
        // A point's signed distance is normal . p + 8, so the first plane lies at x = -8.
        // Positions reach 10 on each axis, so some particles start beyond a face and have a
        // negative distance.
        context.Init(system);
        // The context points into this object's own array, so a SixPlanes must not be copied or
        // moved while in use.
        context.collisionPlanes = planes;
        context.collisionPlaneCount = 6;
        // Half the size is the radius, as in the hand loop's size * 0.5.
        for (float& lane : parameters.radiusFactor)
            lane = 0.5f;
    }
    ~SixPlanes()
    {
        // The array belongs to this struct, so the context lets go of it before it is released.
        context.collisionPlanes = nullptr;
        context.collisionPlaneCount = 0;
        context.Release();
    }
    // Declared before the context so that it is built first and destroyed last.
    ParticleSystem system;
    ParticleSystemUpdateData context;
    CollisionPlane planes[6];
    ParticleCollisionParameters parameters = {};
};

void BM_ParticlePlaneCollision(benchmark::State& state)
{
    SixPlanes six;
    const ParticleSystemParticles& particles = *Particles().p;
    ParticleCollisionHitList hits(kMemTempAlloc);
    for (auto _ : state)
    {
        // Emptied on each pass, so the hits counter shows the hits of one pass and not a running
        // total.
        hits.resize_uninitialized(0);
        CollideWithPlanes(hits, six.context, particles, six.parameters, 0);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ParticlePlaneCollision);

void BM_ParticlePlaneCollisionHandLoop(benchmark::State& state)
{
    SixPlanes six;
    const ParticleSystemParticles& particles = *Particles().p;
    ParticleCollisionHitList hits(kMemTempAlloc);
    const float* px = particles.position[0].data();
    const float* py = particles.position[1].data();
    const float* pz = particles.position[2].data();
    const float* vx = particles.velocity[0].data();
    const float* vy = particles.velocity[1].data();
    const float* vz = particles.velocity[2].data();
    const float* size = particles.startSize[0].data();
    for (auto _ : state)
    {
        hits.resize_uninitialized(0);
        for (size_t i = 0; i < kCount; ++i)
        {
            const float r = size[i] * 0.5f;
            for (const CollisionPlane& plane : six.planes)
            {
                const float distance = plane.normal.x * px[i] + plane.normal.y * py[i] + plane.normal.z * pz[i] + plane.distance;
                // Only planes farther away than the radius are passed over; a centre already
                // behind the plane counts as touching.
                if (distance > r)
                    continue;
                const float vn = plane.normal.x * vx[i] + plane.normal.y * vy[i] + plane.normal.z * vz[i];
                // Motion parallel to the plane has no time of contact, and the division below
                // would be by zero.
                if (vn == 0.0f)
                    continue;
                // Solves distance + vn * t = r for the moment of contact. With distance 0.1, r 0.5
                // and vn -2, t is -0.2: the particle touched 0.2 s ago, and hit.point is where its
                // centre was then.
                const float t = (r - distance) / vn;
                ParticleCollisionHit hit;
                hit.particleIndex = int32_t(i);
                hit.startPosition = Vector3f(px[i], py[i], pz[i]);
                hit.direction = Vector3f(vx[i], vy[i], vz[i]);
                hit.normal = plane.normal;
                hit.point = hit.startPosition + hit.direction * t;
                hit.colliderInstanceID = hit.rigidbodyOrColliderInstanceID = plane.instanceID;
                hits.push_back(hit);
                // The first plane in array order that qualifies wins, so a particle gives at most
                // one hit even in a corner.
                break;
            }
        }
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ParticlePlaneCollisionHandLoop);

// A cache that knows the cells of every particle falling, half of them.
struct FilledCache
{
    FilledCache() : system(kMemParticles)
    {
        system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        context.Init(system);
        // The parameters point at this object's own cache, so a FilledCache must stay where it was
        // built.
        parameters.cache = &cache;
        parameters.voxelSize = 0.5f;
        const ParticleSystemParticles& particles = *Particles().p;
        // Only even-numbered particles are inserted; the odd ones are looked up later without an
        // entry of their own.
        for (size_t i = 0; i < kCount; i += 2)
        {
            float start[3], travel[3];
            StartAndTravel(particles, i, start, travel);
            const float normal[3] = {0.0f, 1.0f, 0.0f};
            // The 0.5 is the same cell size as parameters.voxelSize and the raw Find call, so all
            // three must change together.
            cache.Insert(start, travel, normal, start, 1, 2, 0.5f);
        }
    }
    ~FilledCache() { context.Release(); }
    static void StartAndTravel(const ParticleSystemParticles& particles, size_t i, float start[3], float travel[3])
    {
        for (int c = 0; c < 3; ++c)
        {
            // Rebuilds the last step from its end: with position 1 and velocity 5, travel is 0.1
            // and start is 0.9. The raw baseline calls this too, so its lookups use the same
            // inputs as the inserts.
            travel[c] = particles.velocity[c][i] * 0.02f;
            start[c] = particles.position[c][i] - travel[c];
        }
    }
    ParticleSystem system;
    ParticleSystemUpdateData context;
    CollisionVoxelCache cache;
    ParticleCollisionParameters parameters = {};
};

void BM_ParticleCacheAnswers(benchmark::State& state)
{
    // Filling the cache happens before the timed loop, so the inserts are not measured.
    FilledCache filled;
    const ParticleSystemParticles& particles = *Particles().p;
    ParticleCollisionHitList hits(kMemTempAlloc);
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (auto _ : state)
    {
        hits.resize_uninitialized(0);
        CollideWithCache(hits, filled.context, particles, filled.parameters, 0, kCount, steps);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ParticleCacheAnswers);

void BM_ParticleCacheRawFindBaseline(benchmark::State& state)
{
    FilledCache filled;
    const ParticleSystemParticles& particles = *Particles().p;
    ParticleCollisionHitList hits(kMemTempAlloc);
    for (auto _ : state)
    {
        hits.resize_uninitialized(0);
        for (size_t i = 0; i < kCount; ++i)
        {
            float start[3], travel[3], normal[3], point[3];
            FilledCache::StartAndTravel(particles, i, start, travel);
            int32_t collider = 0, receiver = 0;
            // A lookup without an answer adds nothing, so the list holds only the particles that
            // were found.
            if (!filled.cache.Find(start, travel, normal, point, collider, receiver, 0.5f))
                continue;
            ParticleCollisionHit hit;
            hit.particleIndex = int32_t(i);
            hit.startPosition = Vector3f(start[0], start[1], start[2]);
            // The direction here is the travel over one step, not the velocity as in the plane
            // hand loop.
            hit.direction = Vector3f(travel[0], travel[1], travel[2]);
            hit.normal = Vector3f(normal[0], normal[1], normal[2]);
            hit.point = Vector3f(point[0], point[1], point[2]);
            hit.colliderInstanceID = collider;
            hit.rigidbodyOrColliderInstanceID = receiver;
            hits.push_back(hit);
        }
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ParticleCacheRawFindBaseline);
} // namespace
