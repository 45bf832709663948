// The lights module's update of 10,000 chosen particles (pooled records placed, tinted and sized,
// their derived values recomputed) against copying the same number of light records byte for byte
// in the same run: what driving a record costs over merely moving its bytes.
#include "Modules/ParticleSystem/LightsModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Graphics/Lighting/LightManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// Both the number of particles and the number of lights asked for, as every particle gets its
// light bit set below.
const size_t kChosen = 10000;

// A system whose particles all carry a light, warmed up by one update so that both benchmarks
// start from a filled list of active lights.
struct LitSystem
{
    LitSystem()
    {
        // The manager is global and outlives this fixture, so the second benchmark finds the one
        // made by the first and must not create another.
        if (GetLightManager() == nullptr)
            CreateLightManager();
        system = world.MakeSystem("sparks");
        ParticleTest::UseOnlyMainModule(*system);
        GameObject* lightObject = world.MakeObject("template", nullptr, false);
        LightComponent* light = world.objects.Make<LightComponent>();
        lightObject->AddComponentInternal(light);
        light->MakeDataWritable().m_Type = kLightPoint;
        // The type was changed directly in the light's data, so the values derived from it are
        // recomputed before the light serves as a template.
        light->RefreshDerivedData();
        LightsModule& lights = system->GetModules().lights;
        lights.SetEnabled(true);
        lights.light = PPtr<LightComponent>(light->GetInstanceID());
        ParticleSystemParticles& p = system->GetParticles();
        // Enabled before the container is sized, and needed for the SetLightBit calls in the loop.
        p.EnableLightBits();
        p.Reserve(kChosen);
        p.Resize(kChosen);
        // The fixed seed gives both benchmarks the same particles.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < kChosen; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                // Maps a value from 0 to 1 onto -10 to 10; 0.25 becomes -5.
                p.position[c][i] = 20.0f * unit(random) - 10.0f;
                p.velocity[c][i] = p.animatedVelocity[c][i] = 0.0f;
            }
            p.startSize[0][i] = 0.5f + unit(random);
            p.color[i] = ColorRGBA32(255, 200, 100, 255);
            p.randomSeed[i] = uint32_t(i * 2654435761u);
            p.agePercent[i] = 100.0f * unit(random);
            p.invStartLifetime[i] = 0.5f;
            p.SetLightBit(i, true);
        }
        // The module is given only an instance ID, so the template has to be resolved before the
        // first update uses it.
        lights.ResolveTemplateLight();
        // The pool is full after the first update: the steady state allocates nothing.
        lights.Update(*system, p);
    }

    ParticleTest::World world;
    ParticleSystem* system = nullptr;
};

void BM_ParticleLightsUpdate(benchmark::State& state)
{
    LitSystem bench;
    LightsModule& lights = bench.system->GetModules().lights;
    for (auto _ : state)
    {
        lights.Update(*bench.system, bench.system->GetParticles());
        // Forces the records' writes to count as visible, since nothing here reads them back.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kChosen));
}
BENCHMARK(BM_ParticleLightsUpdate)->Unit(benchmark::kMicrosecond);

// Baseline: the same records' bytes copied into a second set.
void BM_ParticleLightsCopyRecordsBaseline(benchmark::State& state)
{
    LitSystem bench;
    std::vector<const SharedLightData*> records;
    // The list is walked once, outside the timed loop, so following its links is not part of the
    // copying cost. The pointers stay valid because no update runs afterwards.
    for (const SharedLightData* r = bench.system->GetModules().lights.GetActiveLights().GetFirst(); r != nullptr; r = ParticleLightList::GetNext(*r))
        records.push_back(r);
    std::vector<unsigned char> copies(records.size() * sizeof(SharedLightData));
    for (auto _ : state)
    {
        unsigned char* out = copies.data();
        for (const SharedLightData* r : records)
        {
            // Only raw bytes are moved; the copies are never used as light records.
            std::memcpy(out, static_cast<const void*>(r), sizeof(SharedLightData));
            out += sizeof(SharedLightData);
        }
        benchmark::DoNotOptimize(copies.data());
        benchmark::ClobberMemory();
    }
    // Counts the records actually found, so the rate stays right even if their number differs from
    // the number of particles.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(records.size()));
}
BENCHMARK(BM_ParticleLightsCopyRecordsBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
