// Culling groups: one group of 100,000 spheres culled for its target camera (visibility and two
// distance bands, events sent nowhere) in jobs with 0 and 4 workers (0 resolves to the queue's
// least, one), against a plain loop making the same six plane tests and band counts per sphere
// into a state array, in the same run.
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Memory/Allocation.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int kSphereCount = 100000;
constexpr int32_t kBenchCamera = 31;

// A box of half size 40 as six inward planes, and spheres spread over twice its size.
struct SphereScene
{
    SceneCullingParameters parameters{};
    std::vector<Vector4f> spheres;
    const float distances[2] = {20.0f, 60.0f};
    Vector3f reference{0, 0, 0};

    SphereScene()
    {
        const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int i = 0; i < 6; ++i)
            parameters.cullingPlanes[i] = Plane(normals[i], 40);
        parameters.cameraInstanceID = kBenchCamera;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> position(-80, 80), radius(0.1f, 3.0f);
        spheres.reserve(kSphereCount);
        for (int i = 0; i < kSphereCount; ++i)
            spheres.push_back(Vector4f(position(random), position(random), position(random), radius(random)));
    }
};

void BM_CullingGroupJobs(benchmark::State& state)
{
    CreateJobQueue("Bench Culling Groups", "Bench Culling Group Worker", static_cast<int>(state.range(0)));
    {
        SphereScene scene;
        CullingGroup* group = KAVRI_NEW(CullingGroup, kMemCulling)(1);
        group->SetTargetCamera(kBenchCamera);
        group->SetBoundingSpheres(scene.spheres.data(), kSphereCount, 2);
        group->SetBoundingDistances(scene.distances, 2);
        group->SetDistanceReferencePoint(scene.reference);
        for (auto _ : state)
        {
            UpdateCullingGroupsForCamera(GetCullingGroupRegistry(), scene.parameters, kBenchCamera, nullptr, nullptr);
            benchmark::DoNotOptimize(group->GetStates());
        }
        KAVRI_DELETE(group, kMemCulling);
    }
    DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kSphereCount);
}
BENCHMARK(BM_CullingGroupJobs)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same states by one loop: a sphere is visible when no plane has it wholly behind, and its
// band counts the distances its nearest point lies beyond; beyond the last band it is not visible.
void BM_CullingGroupPlainLoop(benchmark::State& state)
{
    SphereScene scene;
    std::vector<uint8_t> states(kSphereCount);
    const float squared[2] = {scene.distances[0] * scene.distances[0], scene.distances[1] * scene.distances[1]};
    for (auto _ : state)
    {
        for (int i = 0; i < kSphereCount; ++i)
        {
            const Vector4f& s = scene.spheres[size_t(i)];
            const Vector3f centre(s.x, s.y, s.z);
            bool visible = true;
            for (const Plane& plane : scene.parameters.cullingPlanes)
                visible &= plane.GetDistanceToPoint(centre) >= -s.w;
            const Vector3f offset = centre - scene.reference;
            const float q = Dot(offset, offset) - s.w * s.w;
            const uint8_t band = uint8_t((squared[0] < q) + (squared[1] < q));
            states[size_t(i)] = uint8_t(band | (visible && band < 2 ? kCullingGroupVisibleBit : 0));
        }
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * kSphereCount);
}
BENCHMARK(BM_CullingGroupPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
