// DrawRenderers' preparation of 10,000 visible nodes (eight materials over two shaders, three
// render queues, spread over the view) with 1 and 4 job workers: the filter by pass name, queue
// and layer into render objects, their sort by render queue, quantized depth and state, and the
// split into ranges; against std::sort of the same render objects, in the order the filter leaves
// them, by the same comparison.
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Graphics/ScriptableRenderLoop/DrawRenderersTestSupport.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kNodeCount = 10000;
// Used both in the record and in the std::sort comparison; the two benchmarks order by the same
// criteria only while they share it.
constexpr int32_t kSortFlags = kDrawRendererSortRenderQueue | kDrawRendererSortQuantizedFrontToBack | kDrawRendererSortStateChanges;

// Holds everything one preparation needs, built outside the timed loops. Prepare can be called
// repeatedly on the same record, and each call hands back job data that the caller has to release.
struct DrawRenderersScene
{
    explicit DrawRenderersScene(int workers)
    {
        CreateJobQueue("Bench DrawRenderers", "Bench DrawRenderers Worker", workers);
        cull = std::make_unique<ScriptableCullResults>();
        cull->common.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
        TestShaderRecipe recipe;
        recipe.subShaderPasses = {{"U"}};
        Shader* shaderList[2] = {shaders.MakeShader("Bench/A", recipe), shaders.MakeShader("Bench/B", recipe)};
        const int32_t queues[3] = {2000, 2450, 3000};
        // Even materials use shader A and odd ones shader B. The queues go round by threes:
        // materials 0, 3 and 6 get 2000, 1, 4 and 7 get 2450, and 2 and 5 get 3000.
        for (int m = 0; m < 8; ++m)
        {
            Material* material = shaders.MakeMaterial(shaderList[m % 2]);
            material->SetCustomRenderQueue(queues[m % 3]);
            materials.push_back(material);
        }
        // A fixed seed, so both benchmarks and both worker counts prepare the same nodes.
        std::mt19937 random(123);
        std::uniform_real_distribution<float> across(-40.0f, 40.0f);
        std::uniform_real_distribution<float> depth(1.0f, 400.0f);
        RenderNodeQueue& queue = *cull->common.sharedSceneData->queue;
        for (int i = 0; i < kNodeCount; ++i)
        {
            Material* material = materials[random() % materials.size()];
            MaterialStateBlock* block = material->AcquireStateBlock();
            RenderNode node = MakeLoggedNode(Vector3f(across(random), across(random), depth(random)));
            providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{{block, material->GetInstanceID()}}));
            // Gives back the reference taken by AcquireStateBlock above, once the provider has
            // been made from the block.
            block->Release();
        }
        // All at once: the nodes share the queue's pages.
        std::vector<RenderNodeProvider*> list;
        for (const std::unique_ptr<TemplateNodeProvider>& provider : providers)
            list.push_back(provider.get());
        // The list of raw pointers is needed for this call only; the providers themselves stay
        // owned by the scene.
        AddRenderNodesImmediate(list.data(), int(list.size()), queue);
        record.settings = DrawRendererSettings();
        record.settings.sortCameraMatrix = Matrix4x4f::identity;
        // Set to -1 first so that the single name written to slot 0 is the one pass name left to
        // filter by.
        for (int32_t& slot : record.settings.shaderPassNames)
            slot = -1;
        record.settings.shaderPassNames[0] = int32_t(GetShaderTagID(EngineString("SRPDEFAULTUNLIT")));
        record.settings.sortFlags = kSortFlags;
        record.cullResults = cull.get();
        // The range 0 to 5000 takes in the three material queues, and ~0u sets every layer bit, so
        // neither test is meant to reject a node.
        record.filter = FilterSettings{0, 5000, ~0u};
    }
    // The cull results, with the queue the nodes were added to, go while the providers still
    // exist; the job queue goes last. The shaders and materials are members and outlive this body.
    ~DrawRenderersScene()
    {
        cull.reset();
        providers.clear();
        DestroyJobQueue();
    }

    DrawRenderersJobData* Prepare() { return PrepareDrawRenderersAndWait(record); }

    TestShaders shaders;
    std::vector<Material*> materials;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
    std::unique_ptr<ScriptableCullResults> cull;
    DrawRenderersRecord record;
};
}

static void BM_DrawRenderers_PrepareAndSort10000Nodes(benchmark::State& state)
{
    // The scene is built once per call with the worker count from Arg, so neither its setup nor
    // its teardown is timed.
    DrawRenderersScene scene(int(state.range(0)));
    for (auto _ : state)
    {
        DrawRenderersJobData* data = scene.Prepare();
        benchmark::DoNotOptimize(data->objects.data());
        // Released in each iteration, after the objects have been read, so the job data does not
        // pile up.
        data->Release();
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_DrawRenderers_PrepareAndSort10000Nodes)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_DrawRenderers_StdSortOfTheSameObjects10000Nodes(benchmark::State& state)
{
    // One worker is enough here: the preparation runs once, before timing, just to obtain the
    // objects.
    DrawRenderersScene scene(1);
    DrawRenderersJobData* data = scene.Prepare();
    // The filter's order, before its sort: node by node.
    std::vector<DrawRenderObject> source(data->objects.begin(), data->objects.end());
    // The prepared objects are already sorted by the flags, so sorting them by node index undoes
    // that; otherwise std::sort would be timed on ordered input.
    std::sort(source.begin(), source.end(), [](const DrawRenderObject& a, const DrawRenderObject& b) { return a.nodeIndex < b.nodeIndex; });
    // The comparison looks up node data through this pointer. Nothing is added to the queue during
    // the loop, so it stays good.
    const RenderNode* nodes = scene.cull->common.sharedSceneData->queue->GetNodes();
    std::vector<DrawRenderObject> objects;
    for (auto _ : state)
    {
        // Refilling is kept out of the timing but has to happen each time, or the second iteration
        // would sort an already sorted array.
        state.PauseTiming();
        objects = source;
        state.ResumeTiming();
        std::sort(objects.begin(), objects.end(),
            [nodes](const DrawRenderObject& a, const DrawRenderObject& b) { return DrawRenderers::Compare(nodes, kSortFlags, a, b); });
        benchmark::DoNotOptimize(objects.data());
    }
    // The source array is a copy, so the job data is needed no longer than this.
    data->Release();
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_DrawRenderers_StdSortOfTheSameObjects10000Nodes)->Unit(benchmark::kMicrosecond)->UseRealTime();
