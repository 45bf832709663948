// A forward camera render (DoRenderLoop) of 10,000 objects whose draws cost a fixed small amount,
// on 1 and 4 job workers (the device logs nothing), against a plain loop that sorts the same objects with std::sort by
// material and depth and makes the same draws one after another.
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/RenderLoops/Forward/ForwardRenderLoop.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kObjectCount = 10000;

// The backend's cost of one draw: a short dependent chain the compiler cannot drop.
uint64_t DrawCost(uint32_t seed)
{
    uint64_t h = seed;
    for (int i = 0; i < 48; ++i)
        h = h * 6364136223846793005ull + 1442695040888963407ull;
    return h;
}
void FixedCostDraw(const RenderNodeQueue&, uint32_t nodeIndex, int32_t, int32_t)
{
    benchmark::DoNotOptimize(DrawCost(nodeIndex));
}

RenderNode MakeObject(int i)
{
    RenderNode node = MakeLoggedNode(Vector3f(float(i % 17), float(i % 5), float(i % 997) + 1.0f));
    // Drawn one by one, so both sides make exactly one call per object.
    node.flags = 0;
    node.callbacks.draw = FixedCostDraw;
    return node;
}

struct ForwardScene
{
    explicit ForwardScene(int workers)
    {
        CreateJobQueue("Bench", "Bench Worker", workers);
        SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
        GameObject* gameObject = objects.MakeGameObject("Camera");
        camera = objects.Make<Camera>();
        gameObject->AddComponentInternal(camera);
        camera->Reset();
        loop = RenderLoop::Create(*camera);
        cull.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
        // The shaders' device: its state calls cost no more than a real backend's cached ones.
        static_cast<RecordingGfxDevice*>(GetGfxDevice())->logCalls = false;
        TestShaderRecipe recipe;
        recipe.subShaderPasses = {{"ALWAYS"}};
        recipe.subShaderTags = {{}};
        for (int m = 0; m < 4; ++m)
        {
            Material* material = shaders.MakeMaterial(shaders.MakeShader("Bench/Unlit", recipe));
            materials.push_back({material->AcquireStateBlock(), material->GetInstanceID()});
        }
        std::vector<RenderNodeProvider*> list;
        for (int i = 0; i < kObjectCount; ++i)
        {
            providers.push_back(std::make_unique<TemplateNodeProvider>(MakeObject(i), std::vector<RenderNodeMaterial>{materials[size_t(i % 4)]}));
            list.push_back(providers.back().get());
        }
        AddRenderNodesImmediate(list.data(), int(list.size()), *cull.sharedSceneData->queue);
    }
    ~ForwardScene()
    {
        RenderLoop::Destroy(loop);
        for (RenderNodeMaterial& material : materials)
            material.state->Release();
        DestroyJobQueue();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }

    TestShaders shaders;
    SceneObjects objects;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
    CullResults cull;
    std::vector<RenderNodeMaterial> materials;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
};

void BM_ForwardRenderLoop_10000Objects(benchmark::State& state)
{
    ForwardScene scene(int(state.range(0)));
    for (auto _ : state)
    {
        CreateRenderLoopContext(*scene.camera, scene.cull.sharedSceneData, *scene.loop);
        DoRenderLoop(*scene.loop, 1, scene.cull, nullptr, 0);
        scene.loop->ReleaseContext();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ForwardRenderLoop_10000Objects)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same objects, keyed by material and view depth, sorted with std::sort and drawn in order.
void BM_PlainSortAndDrawLoop_10000Objects(benchmark::State& state)
{
    ForwardScene scene(0);
    const RenderNodeQueue& queue = *scene.cull.sharedSceneData->queue;
    struct Item
    {
        uint64_t key;
        uint32_t nodeIndex;
    };
    std::vector<Item> items;
    items.reserve(kObjectCount);
    for (auto _ : state)
    {
        items.clear();
        for (uint32_t i = 0; i < uint32_t(kObjectCount); ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            const float depth = node.worldAABB.GetCenter().z;
            uint32_t depthBits;
            std::memcpy(&depthBits, &depth, sizeof(depthBits));
            const uint64_t material = uint64_t(uintptr_t(node.materials[0].state)) & 0xFFFFFFFFu;
            items.push_back(Item{(material << 32) | depthBits, i});
        }
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        for (const Item& item : items)
            queue.GetNode(item.nodeIndex).callbacks.draw(queue, item.nodeIndex, 1, 0);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_PlainSortAndDrawLoop_10000Objects)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
