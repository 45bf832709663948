// The trail module's per-particle recording: one step over 10,000 particles that each moved past
// the minimum distance (expiry, the per-particle choice, the distance test, the append) against a
// plain append of the same points into rings of the same layout.
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/TrailModule.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const int kParticles = 10000;
// Rings large enough that no step of the run grows them.
const uint32_t kRing = 64;

struct TrailBench
{
    TrailBench() : system(kMemParticles), particles(ParticleSystemParticles::Create(kMemParticles)), module(kMemParticles)
    {
        EnsureEngineClassesNumbered();
        context.Init(system);
        system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        particles->Reserve(kParticles);
        particles->Resize(kParticles);
        for (int i = 0; i < kParticles; ++i)
        {
            for (int c = 0; c < 3; ++c)
                particles->position[c][i] = float(i) * 0.001f;
            particles->randomSeed[i] = uint32_t(i) * 2654435761u;
            particles->agePercent[i] = 10.0f;
            particles->invStartLifetime[i] = 0.2f;
            particles->startSize[0][i] = 1.0f;
        }
        particles->EnableTrailHistory();
        particles->LayOutTrailHistory(particles->GetCapacity(), kRing);
        module.SetEnabled(true);
        module.minVertexDistance = 0.01f;
        module.lifetime.Reset(kMinMaxCurveScalar, 0.1f);
    }
    ~TrailBench()
    {
        context.Release();
        particles->Release();
    }
    void Move()
    {
        for (int i = 0; i < kParticles; ++i)
            particles->position[0][i] += 0.05f;
    }

    ParticleSystem system;
    ParticleSystemUpdateData context;
    ParticleSystemParticles* particles;
    TrailModule module;
};

void BM_ParticleTrailRecording(benchmark::State& state)
{
    TrailBench bench;
    for (auto _ : state)
    {
        bench.Move();
        bench.module.Update(bench.context, *bench.particles, 0, 0.02f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleTrailRecording);

// Baseline: the same rings, the point appended with no choice, no distance test and no expiry
// beyond dropping the oldest when full.
void BM_ParticleTrailRingAppendBaseline(benchmark::State& state)
{
    TrailBench bench;
    ParticleSystemParticles& p = *bench.particles;
    float clock = 0.0f;
    for (auto _ : state)
    {
        bench.Move();
        clock += 0.02f;
        const uint32_t ring = p.trailEntriesPerParticle;
        for (int i = 0; i < kParticles; ++i)
        {
            if (p.trailCounts[i] == ring)
            {
                p.trailStarts[i] = (p.trailStarts[i] + 1) % ring;
                --p.trailCounts[i];
            }
            const uint32_t head = (p.trailHeads[i] + 1) % ring;
            p.trailHeads[i] = head;
            p.trailEntries[size_t(i) * ring + head] = ParticleSystemParticles::TrailEntry{{p.position[0][i], p.position[1][i], p.position[2][i], clock}};
            ++p.trailCounts[i];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleTrailRingAppendBaseline);
} // namespace
