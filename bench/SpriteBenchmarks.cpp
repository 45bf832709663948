// Sprites: 16,000-quad tiled geometry (a continuous 128 x 125 tiling of a one-unit sprite, built as
// its job) against a hand loop writing the same positions, texture coordinates and indices; and
// flattening one sorting group of 4,000 renderers against std::sort of their keys.
#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteTiledGeometry.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr float kTilesX = 128.0f;
constexpr float kTilesY = 125.0f;
constexpr int kQuads = 128 * 125;

void BM_SpriteTiledGeneration16000Quads(benchmark::State& state)
{
    const bool ownQueue = GetJobQueue() == nullptr;
    if (ownQueue)
        CreateJobQueue("Sprite Bench Jobs", "Sprite Bench Worker", int(state.range(0)));
    {
        Sprite sprite(kMemBaseObject);
        sprite.Initialize(0, Rectf(0, 0, 100, 100), Vector2f(0, 0), 100.0f, Vector4f(0, 0, 0, 0));
        for (auto _ : state)
        {
            SharedMeshData* mesh = KAVRI_NEW(SharedMeshData, kMemSprites)(kMemSprites);
            // The caller's reference; the job holds its own while it writes.
            mesh->refCount.fetch_add(1);
            JobFence fence;
            if (!GenerateSpriteTiledRenderData(fence, mesh, Vector2f(kTilesX, kTilesY), 2, false, 0.5f, sprite))
            {
                state.SkipWithError("no tiled geometry");
                ReleaseSharedMeshData(mesh);
                break;
            }
            WaitForJobFence(fence);
            benchmark::DoNotOptimize(mesh->indexBuffer.data());
            ReleaseSharedMeshData(mesh);
        }
        sprite.CleanupBeforeDestroy();
    }
    if (ownQueue)
        DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_SpriteTiledGeneration16000Quads)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// The baseline: the same vertices (position, first texture coordinate) and indices written by hand
// into buffers of the same sizes, allocated each time as the generation allocates its mesh.
void BM_SpriteTiledHandLoopBaseline(benchmark::State& state)
{
    struct Vertex
    {
        float x, y, z, u, v;
    };
    for (auto _ : state)
    {
        std::vector<Vertex> vertices(size_t(kQuads) * 4);
        std::vector<uint16_t> indices(size_t(kQuads) * 6);
        size_t v = 0, i = 0;
        for (int y = 0; y < int(kTilesY); ++y)
            for (int x = 0; x < int(kTilesX); ++x)
            {
                const uint16_t first = uint16_t(v);
                vertices[v++] = {float(x), float(y), 0, 0, 0};
                vertices[v++] = {float(x + 1), float(y), 0, 1, 0};
                vertices[v++] = {float(x + 1), float(y + 1), 0, 1, 1};
                vertices[v++] = {float(x), float(y + 1), 0, 0, 1};
                const uint16_t quad[6] = {first, uint16_t(first + 2), uint16_t(first + 1), first, uint16_t(first + 3), uint16_t(first + 2)};
                std::copy(quad, quad + 6, indices.begin() + long(i));
                i += 6;
            }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_SpriteTiledHandLoopBaseline)->Unit(benchmark::kMicrosecond);

constexpr int kGroupedRenderers = 4000;

// One live group with 4,000 mesh renderers under it in random orders; each iteration flattens it.
void BM_SortingGroupFlatten4000(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    RendererUpdateRegistry registry;
    RendererUpdateRegistry* previous = GetRendererUpdateRegistry();
    SetRendererUpdateRegistry(&registry);
    SortingGroup::InitializeClass();
    {
        SceneObjects objects;
        GameObject* root = objects.MakeGameObject("Group");
        SortingGroup* group = objects.Make<SortingGroup>();
        root->AddComponentInternal(group);
        group->OnLoaded();
        std::mt19937 random(4000);
        for (int i = 0; i < kGroupedRenderers; ++i)
        {
            MeshRenderer* renderer = objects.Make<MeshRenderer>();
            objects.MakeGameObject("Member", root)->AddComponentInternal(renderer);
            renderer->SetSortingOrder(int16_t(random() % 2000));
        }
        for (auto _ : state)
            group->Recompute();
        group->CleanupBeforeDestroy();
    }
    SortingGroup::CleanupClass();
    SetRendererUpdateRegistry(previous);
    state.SetItemsProcessed(state.iterations() * kGroupedRenderers);
}
BENCHMARK(BM_SortingGroupFlatten4000)->Unit(benchmark::kMicrosecond);

// The baseline: std::sort of the same 4,000 keys, copied each time.
void BM_SortingGroupStdSortBaseline(benchmark::State& state)
{
    std::mt19937 random(4000);
    std::vector<uint32_t> keys(kGroupedRenderers);
    for (uint32_t& key : keys)
        key = 0x80008000u + uint32_t(random() % 2000);
    for (auto _ : state)
    {
        std::vector<uint32_t> sorted(keys);
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kGroupedRenderers);
}
BENCHMARK(BM_SortingGroupStdSortBaseline)->Unit(benchmark::kMicrosecond);
}
