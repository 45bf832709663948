// Lighting against hand-written baselines in the same run: 1,000 light setter calls, each made
// while another holder (a frame in flight) keeps the light's record, against copying the record by
// hand, writing the value into the copy and computing its derived values; and the probe manager's per-frame rebuild of its
// arrays for 1,000 probes against a memcpy of arrays of the same size.
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Graphics/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kSetterCalls = 1000;
constexpr int kProbes = 1000;

void BM_LightSettersWithAHeldRecord(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    LightComponent light(kMemBaseObject);
    light.Reset();
    for (auto _ : state)
    {
        for (int i = 0; i < kSetterCalls; ++i)
        {
            SharedLightData* held = const_cast<SharedLightData*>(&light.GetData());
            held->AddRef();
            light.SetIntensity(float(i & 7));
            held->Release();
        }
        benchmark::DoNotOptimize(light.GetData().m_Intensity);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSetterCalls);
}
BENCHMARK(BM_LightSettersWithAHeldRecord);

// The same work by hand: a copy of the record for each write, the value stored in it and the
// record's derived values computed again, the old record let go.
void BM_LightRecordCopiedByHand(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    LightComponent light(kMemBaseObject);
    light.Reset();
    SharedLightData* record = SharedLightData::Clone(light.GetData());
    for (auto _ : state)
    {
        for (int i = 0; i < kSetterCalls; ++i)
        {
            SharedLightData* copy = SharedLightData::Clone(*record);
            copy->m_Intensity = float(i & 7);
            copy->Precalc();
            record->Release();
            record = copy;
        }
        benchmark::DoNotOptimize(record->m_Intensity);
    }
    record->Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSetterCalls);
}
BENCHMARK(BM_LightRecordCopiedByHand);

// 1,000 registered cube probes on game objects spread over a grid.
struct ProbeScene
{
    ProbeScene()
    {
        for (int i = 0; i < kProbes; ++i)
        {
            GameObject* gameObject = objects.MakeGameObject("Probe", nullptr, false);
            gameObject->GetTransform()->SetPosition(Vector3f(float(i % 32) * 4.0f, 0.0f, float(i / 32) * 4.0f));
            ReflectionProbe* probe = objects.Make<ReflectionProbe>();
            probe->Reset();
            probe->m_BakedTexture = 0;
            gameObject->AddComponentInternal(probe);
            gameObject->Activate();
        }
    }
    SceneObjects objects;
};

void BM_ProbeSceneDataRebuild(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    ProbeScene scene;
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    for (auto _ : state)
    {
        manager.RebuildSceneData();
        benchmark::DoNotOptimize(manager.GetSceneData().data.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}
BENCHMARK(BM_ProbeSceneDataRebuild);

void BM_ProbeSceneDataMemcpy(benchmark::State& state)
{
    std::vector<AABB> bounds(kProbes), boundsCopy(kProbes);
    std::vector<ReflectionProbeData> data(kProbes), dataCopy(kProbes);
    for (auto _ : state)
    {
        std::memcpy(boundsCopy.data(), bounds.data(), sizeof(AABB) * kProbes);
        std::memcpy(dataCopy.data(), data.data(), sizeof(ReflectionProbeData) * kProbes);
        benchmark::DoNotOptimize(dataCopy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}
BENCHMARK(BM_ProbeSceneDataMemcpy);
} // namespace
