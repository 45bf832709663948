// LOD selection of 100,000 groups for one camera against the least such a pass must do: a hand
// loop computing each group's distance from the camera and comparing it with one level distance.
#include "Runtime/Effects/LODGroupManager.h"
#include "Runtime/Effects/LODSelection.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kGroups = 100000;

struct LODBenchScene
{
    std::unique_ptr<LODGroupManager> manager;
    std::vector<uint8_t> masks;
    std::vector<float> fades;
    std::vector<Vector3f> points;

    LODBenchScene() : manager(new LODGroupManager(kMemRenderer))
    {
        const LODLevelDescription levels[3] = {{0.6f, 0.1f, 1}, {0.3f, 0.1f, 1}, {0.1f, 0.0f, 1}};
        const LODGroupDescription description{nullptr, 0, kLODFadeModeCrossFade, false, false, 3, levels};
        manager->Reserve(kGroups + 1);
        for (int i = 0; i < kGroups; ++i)
        {
            const Vector3f point(float(i % 317) * 0.5f, float(i % 13), float(i / 317) * 0.5f);
            points.push_back(point);
            manager->AddLODGroup(description, point, 2.0f);
        }
        masks.assign(manager->GetRecordCount(), 0);
        fades.assign(manager->GetRecordCount(), 0.0f);
    }
};

void BM_LODSelectionOf100000Groups(benchmark::State& state)
{
    LODBenchScene scene;
    const CameraLODParameters camera{0, Vector3f(10, 5, 10), 60.0f, 5.0f, 240};
    for (auto _ : state)
    {
        CalculateLODs(*scene.manager, camera, 0.02f, scene.masks.data(), scene.fades.data());
        benchmark::DoNotOptimize(scene.masks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroups);
}
BENCHMARK(BM_LODSelectionOf100000Groups)->Unit(benchmark::kMicrosecond);

// Baseline: each group's scaled distance and one comparison.
void BM_LODSelectionBaselineDistanceLoop(benchmark::State& state)
{
    LODBenchScene scene;
    const Vector3f camera(10, 5, 10);
    const float k = 2.0f * std::tan(60.0f / 360.0f * 3.14159265f);
    for (auto _ : state)
    {
        for (int i = 0; i < kGroups; ++i)
        {
            const Vector3f d = scene.points[size_t(i)] - camera;
            const float measure = std::sqrt((d.x * d.x + d.y * d.y + d.z * d.z) * k * k);
            scene.masks[size_t(i) + 1] = measure < 3.333f ? 1 : 2;
        }
        benchmark::DoNotOptimize(scene.masks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroups);
}
BENCHMARK(BM_LODSelectionBaselineDistanceLoop)->Unit(benchmark::kMicrosecond);
}
