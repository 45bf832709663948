// LOD selection of 100,000 groups for one camera against the least such a pass must do: a hand
// loop computing each group's distance from the camera and comparing it with one level distance.
#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Effects/BillboardDrawing.h"
#include "Runtime/Effects/LODGroupManager.h"
#include "Runtime/Effects/LODSelection.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Two pairs of benchmarks each set an engine pass against a simple loop over data of the same
// size. The LOD pair builds the same scene of groups and writes one mask per group, the engine
// through CalculateLODs and the baseline through a distance test. The billboard pair plans batches
// and writes their geometry into preallocated buffers, or copies as many bytes. Scenes are built
// before timing starts, and the outputs are passed to DoNotOptimize so that the writes are not
// removed.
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
        // One record more than there are groups; the baseline loop likewise stores group i at
        // index i + 1.
        manager->Reserve(kGroups + 1);
        for (int i = 0; i < kGroups; ++i)
        {
            // Lays the groups out on a grid 317 wide with 13 repeating heights. Group 1000, for
            // example, has 1000 % 317 = 49, 1000 % 13 = 12 and 1000 / 317 = 3, and so stands at
            // (24.5, 12, 1.5).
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
    // Twice the tangent of half the 60 degree field of view: 60 / 360 * pi is 30 degrees in
    // radians, which gives k of about 1.155.
    const float k = 2.0f * std::tan(60.0f / 360.0f * 3.14159265f);
    for (auto _ : state)
    {
        for (int i = 0; i < kGroups; ++i)
        {
            const Vector3f d = scene.points[size_t(i)] - camera;
            const float measure = std::sqrt((d.x * d.x + d.y * d.y + d.z * d.z) * k * k);
            // The limit is the group size 2.0 over the first level's 0.6. Group 6360 at (10, 3,
            // 10) is 2 units from the camera and measures 2.31, so it gets mask 1; group 1000 is
            // 18.2 units away, measures 21.0 and gets mask 2.
            scene.masks[size_t(i) + 1] = measure < 3.333f ? 1 : 2;
        }
        benchmark::DoNotOptimize(scene.masks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroups);
}
BENCHMARK(BM_LODSelectionBaselineDistanceLoop)->Unit(benchmark::kMicrosecond);

// Billboard batch geometry of 10,000 instances of a quad card: the batch plan and every instance's
// indices and vertices as the batch jobs write them, against a memcpy of the same bytes.
constexpr int kBillboards = 10000;

struct BillboardBenchScene
{
    // Owned by the scene and given back through Release in the destructor; the instances hold the
    // bare pointer and must not be used after that.
    BillboardData* data = BillboardData::Create(kMemRenderer);
    std::vector<BillboardInstance> instances;
    std::vector<BillboardVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> source;
    std::vector<uint8_t> target;

    BillboardBenchScene()
    {
        const Vector2f card[4] = {Vector2f(-0.5f, 0), Vector2f(0.5f, 0), Vector2f(0.5f, 1), Vector2f(-0.5f, 1)};
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        data->vertices.assign(card, card + 4);
        data->indices.assign(quad, quad + 6);
        data->Validate();
        for (int i = 0; i < kBillboards; ++i)
            instances.push_back(BillboardInstance{data, Vector3f(float(i % 100), 0, float(i / 100)), 1.0f, 2.0f, 0.5f, 0.0f});
        // Four vertices and six indices per card. The 40,000 vertices in total stay within the
        // range of a 16-bit index.
        vertices.resize(size_t(kBillboards) * 4);
        indices.resize(size_t(kBillboards) * 6);
        const size_t bytes = vertices.size() * sizeof(BillboardVertex) + indices.size() * sizeof(uint16_t);
        source.assign(bytes, 0x5A);
        target.assign(bytes, 0);
    }
    ~BillboardBenchScene() { data->Release(); }
};

void BM_BillboardBatchGeometryOf10000Instances(benchmark::State& state)
{
    BillboardBenchScene scene;
    // Kept outside the loop, so that storage grown in the first iteration can serve the later
    // ones.
    dynamic_array<BillboardInstance> ordered(kMemTempAlloc);
    dynamic_array<BillboardBatchRange> batches(kMemTempAlloc);
    for (auto _ : state)
    {
        PlanBillboardBatches(scene.instances.data(), scene.instances.size(), ordered, batches);
        // The range end is exclusive, and the output pointers move with the batch's first
        // instance: a batch starting at instance 100 writes from index 600 and vertex 400. Batches
        // therefore fill separate parts of the shared buffers.
        for (const BillboardBatchRange& batch : batches)
            WriteBillboardRange(*batch.data, ordered.data(), batch.first, batch.first + batch.count, 0, scene.indices.data() + 6 * batch.first,
                scene.vertices.data() + 4 * batch.first);
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::DoNotOptimize(scene.indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBillboards);
}
BENCHMARK(BM_BillboardBatchGeometryOf10000Instances)->Unit(benchmark::kMicrosecond);

// Baseline: the same number of bytes copied.
void BM_BillboardBatchGeometryBaselineMemcpy(benchmark::State& state)
{
    BillboardBenchScene scene;
    for (auto _ : state)
    {
        std::memcpy(scene.target.data(), scene.source.data(), scene.source.size());
        benchmark::DoNotOptimize(scene.target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBillboards);
}
BENCHMARK(BM_BillboardBatchGeometryBaselineMemcpy)->Unit(benchmark::kMicrosecond);
}
