// The noise module's update of 100,000 particles at each quality on 1 and 4 workers against the
// same number of direct noise-gradient calls (three per group of four), and the external forces
// step with 8 wind zones against a hand loop of the same pushes.
#include "Modules/ParticleSystem/CurlNoise.h"
#include "Modules/ParticleSystem/ExternalForcesModule.h"
#include "Modules/ParticleSystem/NoiseModule.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Jobs/JobQueue.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Times the noise and external forces modules over 100,000 particles, next to loops that make the
// bare noise calls or write out the wind pushes. MakeParticles gives every benchmark the same
// scattered particles, and WindBench gives both wind benchmarks the same zones. The noise module's
// benchmark also makes sure a job queue exists for as long as the module runs. Velocities are not
// reset between iterations, so they carry the sum of all pushes so far.
const size_t kNoiseParticles = 100000;

// The caller owns the returned buffer and must call Release on it.
ParticleSystemParticles* MakeParticles(size_t count)
{
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    // Rounds the capacity up to a multiple of 32: 100,000 already is one, while 100,001 would give
    // 100,032.
    p->Reserve((count + 31) & ~size_t(31));
    p->Resize(count);
    // A fixed seed gives each benchmark the same positions, so the timings differ by the code and
    // not by the data.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-10.0f, 10.0f);
    // Fills the last group of four completely, so a count of 5 writes 8 slots. Those slots can lie
    // past the live count, hence the access through data(), and the rounded reservation above has
    // room for them.
    for (size_t i = 0; i < ((count + 3) & ~size_t(3)); ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            p->position[c].data()[i] = unit(random);
            p->velocity[c].data()[i] = 0.0f;
            p->animatedVelocity[c].data()[i] = 0.0f;
        }
        p->agePercent.data()[i] = 50.0f;
        p->randomSeed.data()[i] = uint32_t(i);
    }
    return p;
}

void BM_NoiseModuleUpdate(benchmark::State& state)
{
    const int quality = int(state.range(0));
    const int workers = int(state.range(1));
    // A queue that already exists is used as it is and left running, in which case the worker
    // argument changes nothing. Only a queue made here is destroyed here.
    const bool ownQueue = !HasJobQueue();
    if (ownQueue)
        CreateJobQueue("Noise Bench Jobs", "Noise Bench Worker", workers);
    {
        // The inner block ends the lives of the module and main state before the queue is
        // destroyed.
        ParticleSystemParticles* particles = MakeParticles(kNoiseParticles);
        NoiseModule module(kMemParticles);
        module.SetEnabled(true);
        module.quality = quality;
        ParticleSystemMainState main(kMemParticles);
        alignas(16) const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        for (auto _ : state)
            module.Update(main, *particles, 0, kNoiseParticles, 0.0f, steps, true);
        benchmark::DoNotOptimize(particles->animatedVelocity[0][7]);
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseParticles));
        particles->Release();
    }
    if (ownQueue)
        DestroyJobQueue();
}
// Six runs, three qualities on two worker counts. Wall-clock time is used because the calling
// thread's CPU time would leave out the work done on the workers.
BENCHMARK(BM_NoiseModuleUpdate)->ArgsProduct({{0, 1, 2}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the three gradient calls of the curl per group, on one thread.
void BM_NoiseGradientBaseline(benchmark::State& state)
{
    const int quality = int(state.range(0));
    ParticleSystemParticles* particles = MakeParticles(kNoiseParticles);
    const NoiseLanes f{{0.5f, 0.5f, 0.5f, 0.5f}};
    float sink = 0.0f;
    for (auto _ : state)
    {
        for (size_t g = 0; g < kNoiseParticles; g += 4)
        {
            NoiseCoordinates at;
            // Loads four neighbouring particles, one axis at a time, which relies on the array
            // being filled to a multiple of four.
            for (int c = 0; c < 3; ++c)
                std::memcpy(at.c[c].v, particles->position[c].data() + g, sizeof(at.c[c].v));
            // All three calls take the same coordinates, since only their cost matters here:
            // 25,000 groups make 75,000 calls per iteration.
            for (int sample = 0; sample < 3; ++sample)
            {
                NoiseGradientResult out;
                if (quality == 0)
                    NoiseGradient1D(out, at, f);
                else if (quality == 1)
                    NoiseGradient2D(out, at, f);
                else
                    NoiseGradient3D(out, at, f);
                // Summing one lane of each result keeps the calls from being optimised away.
                sink += out.d[0].v[0];
            }
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseParticles));
    particles->Release();
}
BENCHMARK(BM_NoiseGradientBaseline)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Holds everything one wind benchmark needs. The update data points at the main state, runtime
// state and zones inside this same object, so it must stay where it was built.
struct WindBench
{
    WindBench() : module(kMemParticles), main(kMemParticles), state(kMemParticles), particles(MakeParticles(kNoiseParticles))
    {
        // Clears every field not set below, so it has to come before the assignments.
        std::memset(static_cast<void*>(&data), 0, sizeof(data));
        data.mainState = &main;
        data.runtimeState = &state;
        main.moveWithTransform = kParticleSimulationSpaceWorld;
        // The bounds match the range MakeParticles draws positions from, -10 to 10 on each axis.
        state.boundsMin = Vector3f(-10, -10, -10);
        state.boundsMax = Vector3f(10, 10, 10);
        for (int i = 0; i < 8; ++i)
        {
            const float a = float(i);
            // Odd and even zones alternate between the two modes, so both branches of the hand
            // loop get four zones each.
            zones[i] = WindZoneSnapshot{{a - 4.0f, 0.5f * a, 1.0f - a}, {0.0f, 0.0f, 1.0f}, i % 2, 6.0f, 1.0f + 0.1f * a};
        }
        data.windZones = zones;
        data.windZoneCount = 8;
        module.SetEnabled(true);
    }
    ~WindBench() { particles->Release(); }
    ExternalForcesModule module;
    ParticleSystemMainState main;
    ParticleSystemRuntimeState state;
    ParticleSystemUpdateData data;
    ParticleSystemParticles* particles;
    WindZoneSnapshot zones[8];
};

void BM_ExternalForces8Zones(benchmark::State& s)
{
    WindBench b;
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (auto _ : s)
        b.module.Update(b.data, *b.particles, 0, kNoiseParticles, steps);
    benchmark::DoNotOptimize(b.particles->velocity[0][7]);
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kNoiseParticles));
}
BENCHMARK(BM_ExternalForces8Zones)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pushes written out per particle with a plain square root.
void BM_ExternalForcesHandLoop(benchmark::State& s)
{
    WindBench b;
    const float dt = 0.02f;
    ParticleSystemParticles& p = *b.particles;
    for (auto _ : s)
    {
        for (const WindZoneSnapshot& zone : b.zones)
        {
            const float k = zone.strength * dt;
            for (size_t i = 0; i < kNoiseParticles; ++i)
            {
                if (zone.mode == 0)
                {
                    for (int c = 0; c < 3; ++c)
                        p.velocity[c].data()[i] += zone.direction[c] * k;
                    continue;
                }
                const float dx = zone.position[0] - p.position[0].data()[i];
                const float dy = zone.position[1] - p.position[1].data()[i];
                const float dz = zone.position[2] - p.position[2].data()[i];
                const float q = dx * dx + dy * dy + dz * dz;
                // A particle on the zone's centre has no direction to be pushed in, and going on
                // would divide by zero.
                if (q <= 1e-30f)
                    continue;
                const float d = std::sqrt(q);
                float u = d / zone.radius;
                // Beyond the radius u is held at 1, which makes the push zero instead of turning
                // it around.
                u = u < 1.0f ? u : 1.0f;
                // Dividing by d turns the offset into a unit direction towards the zone. With
                // radius 6 and d = 3, u is 0.5 and the push is 0.75 of k.
                const float f = k * (1.0f - u * u) / d;
                p.velocity[0].data()[i] += dx * f;
                p.velocity[1].data()[i] += dy * f;
                p.velocity[2].data()[i] += dz * f;
            }
        }
    }
    benchmark::DoNotOptimize(p.velocity[0][7]);
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kNoiseParticles));
}
BENCHMARK(BM_ExternalForcesHandLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
