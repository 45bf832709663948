// The camera's own entry points against what they stand on, in the same run:
// - Camera::Cull of 10,000 renderers in the scene renderer table (about three in five in front of
//   the camera) with 1 and 4 job workers (the job queue cannot have fewer than one), against one
//   plain loop making the same admission, frustum and layer-distance tests of each renderer's
//   bounds. The cull also extracts the visible renderers' nodes and culls lights, which the loop
//   does not: the gap is the price of the whole cull over its tests.
// - Camera::Render of an empty scene against DoRenderLoop called directly with the camera's render
//   loop, on the recording device with its log off (a backend whose calls cost a fixed small
//   amount): the gap is the render's own stages around the loop.
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kRendererCount = 10000;

void ExtractBenchLineNodes(RenderNodeExtractionJob* job)
{
    while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == kRendererTypeLine)
    {
        const Renderer* renderer = static_cast<const Renderer*>(job->CurrentEntry().provider);
        RenderNode& node = job->nodes[job->outputIndex++];
        ClearRenderNode(node);
        node.rendererInstanceID = renderer->GetInstanceID();
        node.rendererType = kRendererTypeLine;
        ++job->position;
    }
}

// A camera at (0, 0, -10) looking down +z, far plane 200, over 10,000 small renderers spread in
// front of and behind it, the table rebuilt once.
struct CullScene
{
    explicit CullScene(int workers)
    {
        TestRendererType();
        CreateJobQueue("Bench Camera", "Bench Camera Worker", workers);
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        previousRegistry = GetRendererUpdateRegistry();
        registry = std::make_unique<RendererUpdateRegistry>();
        SetRendererUpdateRegistry(registry.get());
        registry->RegisterRendererType(kRendererTypeLine, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor,
            DestroyRendererUpdateData);
        RegisterRenderNodeExtraction(kRendererTypeLine, ExtractBenchLineNodes, ExtractBenchLineNodes, nullptr, nullptr);
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 640, *h = 480; });

        camera = MakeTestCamera(*objects, Vector3f(0, 0, -10));
        camera->SetFarClipPlane(200.0f);
        std::mt19937 random(60);
        std::uniform_real_distribution<float> across(-60.0f, 60.0f);
        std::uniform_real_distribution<float> depth(-60.0f, 190.0f);
        for (int i = 0; i < kRendererCount; ++i)
        {
            GameObject* gameObject = objects->MakeGameObject("r", nullptr, false);
            TestRenderer* renderer = objects->Make<TestLineRenderer>();
            gameObject->AddComponentInternal(renderer);
            renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
            gameObject->GetTransform()->SetPosition(Vector3f(across(random), across(random) * 0.5f, depth(random)));
            gameObject->Activate();
        }
        registry->UpdateAllRenderers(table.table);
        table.table.ApplyPendingChangesAndRebuild();
    }
    ~CullScene()
    {
        camera->CleanupBeforeDestroy();
        objects.reset();
        RegisterRenderNodeExtraction(kRendererTypeLine, nullptr, nullptr, nullptr, nullptr);
        SetCameraScreenSizeQuery(nullptr);
        registry.reset();
        SetRendererUpdateRegistry(previousRegistry);
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        DestroyJobQueue();
    }

    std::unique_ptr<SceneObjects> objects = std::make_unique<SceneObjects>();
    ScopedSceneRendererTable table;
    std::unique_ptr<RendererUpdateRegistry> registry;
    RendererUpdateRegistry* previousRegistry = nullptr;
    Camera* camera = nullptr;
};

void BM_CameraCull_10000Renderers(benchmark::State& state)
{
    CullScene scene(static_cast<int>(state.range(0)));
    uint32_t visible = 0;
    for (auto _ : state)
    {
        CullResults results;
        scene.camera->Cull(results, 0);
        RenderNodeQueue& queue = *results.sharedSceneData->queue;
        queue.WaitForJobs();
        visible = queue.GetSize();
        benchmark::DoNotOptimize(queue.GetNodes());
    }
    state.counters["visible"] = static_cast<double>(visible);
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_CameraCull_10000Renderers)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same renderers' admission, frustum and layer-distance tests in one loop on this thread,
// with the camera's own scene culling parameters, keeping the visible indices.
void BM_PlainFrustumLoop_10000Renderers(benchmark::State& state)
{
    CullScene scene(1);
    SceneCullingParameters parameters = {};
    scene.camera->CalculateSceneCullingParameters(parameters);
    const SceneRendererTable& table = scene.table.table;
    const SceneRendererEntry* entries = table.GetEntries();
    const AABB* bounds = table.GetBounds();
    const int count = table.GetEntryCount();
    std::vector<int32_t> kept(static_cast<size_t>(count));
    int32_t visible = 0;
    for (auto _ : state)
    {
        int32_t n = 0;
        for (int i = 0; i < count; ++i)
        {
            if (IsRendererAdmitted(entries[i], parameters) && IntersectsPlanes(bounds[i], parameters.cullingPlanes) &&
                IsRendererVisibleByDistance(entries[i], bounds[i], parameters))
                kept[static_cast<size_t>(n++)] = i;
        }
        visible = n;
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["visible"] = static_cast<double>(visible);
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_PlainFrustumLoop_10000Renderers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A camera over the 640 x 480 test screen of the recording device, nothing in the scene, culled
// once: the renders reuse its results.
struct EmptyRenderScene
{
    EmptyRenderScene()
    {
        CreateJobQueue("Bench Camera", "Bench Camera Worker", 2);
        savedDevice = GetGfxDevice();
        savedBackend = GetBackendGfxDevice();
        device.logCalls = false;
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 640, *h = 480; });
        SetCameraSurfaceQueries(&CameraRenderTestSurfaces());
        camera = MakeTestCamera(objects, Vector3f(0, 0, -5));
        camera->Cull(*results, 0);
    }
    ~EmptyRenderScene()
    {
        results.reset();
        SetCameraScreenSizeQuery(nullptr);
        SetCameraSurfaceQueries(nullptr);
        GetCameraRegistry().SetCurrentCamera(nullptr);
        camera->CleanupBeforeDestroy();
        SetThreadGfxDevice(savedDevice);
        SetBackendGfxDevice(savedBackend);
        DestroyJobQueue();
    }

    RecordingGfxDevice device;
    SceneObjects objects;
    Camera* camera = nullptr;
    std::unique_ptr<CullResults> results = std::make_unique<CullResults>();
    GfxDevice* savedDevice = nullptr;
    GfxDevice* savedBackend = nullptr;
};

void BM_CameraRender_EmptyScene(benchmark::State& state)
{
    EmptyRenderScene scene;
    for (auto _ : state)
        scene.camera->RenderDefault(*scene.results, GetDefaultPassContext(), 0, nullptr);
}
BENCHMARK(BM_CameraRender_EmptyScene)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The render loop alone, set up and released around the call as the camera's render does.
void BM_DoRenderLoop_EmptyScene(benchmark::State& state)
{
    EmptyRenderScene scene;
    Camera& camera = *scene.camera;
    CullResults& results = *scene.results;
    RenderLoop& loop = *camera.GetRenderLoop();
    for (auto _ : state)
    {
        CreateRenderLoopContext(camera, results.GetSharedSceneRenderData(), loop);
        DoRenderLoop(loop, results.renderingPath, results, camera.GetShadowMapCache(), 0);
        loop.ReleaseContext();
    }
}
BENCHMARK(BM_DoRenderLoop_EmptyScene)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
