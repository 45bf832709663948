// A four-cascade directional light over 10,000 caster nodes: the shadow map's set-up (record,
// splits, size, the casters' render nodes into the record's queue) and its projection job on a
// worker, waited for, against a plain loop that computes the same caster bounds, cascade
// matrices, atlas tiles and per-caster cascade masks one after another on the calling thread.
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Textures/ShadowViews.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr int kCasterCount = 10000;

ShadowCullingContext MakeCamera()
{
    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context, false, 60.0f);
    context.pixelRectWidth = context.pixelRectHeight = 512;
    return context;
}

struct ShadowScene
{
    explicit ShadowScene(int workers = 1)
    {
        CreateJobQueue("Bench", "Bench Worker", workers);
        light = SharedLightData::Create(kMemTempAlloc);
        light->Reset();
        light->m_Type = kLightDirectional;
        light->m_Shadows.m_Type = 1;
        const Vector3f z = Normalize(Vector3f(0.3f, -1.0f, -0.4f));
        const Vector3f x = Normalize(Cross(Vector3f(0, 1, 0), z));
        light->m_LightToWorld.SetPositionAndAxes(Vector3f(0, 30, -20), x, Cross(z, x), z);
        Matrix4x4f::Invert(light->m_LightToWorld, light->m_WorldToLight);
        culling = MakeCamera();
        quality.shadowCascades = 4;
        quality.shadowProjection = 1;
        quality.shadowCascade4Split = Vector3f(0.067f, 0.2f, 0.467f);
        quality.useCascadedShadowMaps = true;
        Shader* shader = MakeRenderLoopTestShader(shaders, "Bench/Caster");
        Material* material = shaders.MakeMaterial(shader);
        block = material->AcquireStateBlock();
        for (int i = 0; i < kCasterCount; ++i)
        {
            // Spread over the first 80 units in front of the camera, some outside its frustum.
            const Vector3f position(float((i * 37) % 120) - 60.0f, float(i % 7) * 0.5f, -float((i * 13) % 80) - 1.0f);
            // The material by id only, as a renderer's fill leaves it: the extraction takes the blocks.
            providers.push_back(
                std::make_unique<TemplateNodeProvider>(MakeLoggedNode(position), std::vector<RenderNodeMaterial>{{nullptr, material->GetInstanceID()}}));
            list.push_back(providers.back().get());
            bounds.push_back(AABB(position, Vector3f(0.5f, 0.5f, 0.5f)));
        }
    }
    ~ShadowScene()
    {
        block->Release();
        light->Release();
        DestroyJobQueue();
    }

    SharedLightData* light = nullptr;
    ShadowCullingContext culling;
    ShadowQualityValues quality = {};
    TestShaders shaders;
    MaterialStateBlock* block = nullptr;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
    std::vector<RenderNodeProvider*> list;
    std::vector<AABB> bounds;
    const BoundsMinMax receivers{Vector3f(-60, -1, -80), Vector3f(60, 4, 0)};
};

void RunShadowSetupAndProjectionJob(benchmark::State& state, int workers)
{
    ShadowScene scene(workers);
    const ShadowCapabilities caps = GetShadowCapabilities();
    for (auto _ : state)
    {
        ShadowMapJobData* data = CreateShadowMapJobData(scene.light, scene.culling, &scene.receivers);
        const ShadowSplits splits = ComputeShadowSplits(true, scene.quality, scene.culling.nearClip, scene.culling.shadowDistance);
        data->cascadeCount = splits.cascadeCount;
        std::copy(splits.distances, splits.distances + kShadowSplitSlots, data->splitDistances);
        std::copy(splits.fractions, splits.fractions + kShadowSplitSlots, data->splitFractions);
        data->shadowProjection = 1;
        data->cameraProjection = scene.culling.projection;
        data->cameraToWorld = scene.culling.cameraToWorld;
        const int32_t size = ComputeShadowMapSize(scene.culling, kLightDirectional, Vector2f(1, 1), 0, 0, caps);
        data->width = data->height = size;
        data->atlasColumns = data->atlasRows = 2;
        data->tileWidth = data->tileHeight = size / 2;
        AddRenderNodesImmediate(scene.list.data(), int(scene.list.size()), *data->queue);
        ScheduleJobWithDefaultDependency(data->fence, ShadowJob, data);
        WaitForJobFence(data->fence);
        benchmark::DoNotOptimize(data->worldToShadow[3]);
        if (data->casterNodes.size() != size_t(kCasterCount) || data->cascades[3].enabled == 0)
            state.SkipWithError("the job did not take every caster into four cascades");
        data->queue->Clear();
        ReleaseShadowMapJobData(data);
    }
    state.SetItemsProcessed(state.iterations() * kCasterCount);
}

void BM_ShadowSetupAndProjectionJob_4Cascades_10000Casters(benchmark::State& state) { RunShadowSetupAndProjectionJob(state, 1); }
BENCHMARK(BM_ShadowSetupAndProjectionJob_4Cascades_10000Casters)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same on a queue of four workers, as the frame benchmarks also run.
void BM_ShadowSetupAndProjectionJob_4Cascades_10000Casters_4Workers(benchmark::State& state) { RunShadowSetupAndProjectionJob(state, 4); }
BENCHMARK(BM_ShadowSetupAndProjectionJob_4Cascades_10000Casters_4Workers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same results from the caster bounds alone, without records, queues or jobs.
void BM_PlainShadowMatricesAndBounds_4Cascades_10000Casters(benchmark::State& state)
{
    ShadowScene scene;
    CameraShadowCullingData camera;
    camera.cameraToWorld = scene.culling.cameraToWorld;
    camera.clipToWorld = scene.culling.clipToWorld;
    camera.projection = scene.culling.projection;
    camera.orthographic = false;
    camera.shadowDistance = scene.culling.shadowDistance;
    camera.nearPlane = scene.culling.projectionNear;
    camera.farPlane = scene.culling.projectionFar;
    camera.fieldOfView = scene.culling.fieldOfView;
    const ShadowSplits shadowSplits = ComputeShadowSplits(true, scene.quality, scene.culling.nearClip, scene.culling.shadowDistance);
    ShadowCascadeSplits splits = {};
    splits.splitCount = 4;
    std::copy(shadowSplits.fractions, shadowSplits.fractions + kShadowSplitSlots, splits.splitFractions);
    std::vector<uint8_t> masks(static_cast<size_t>(kCasterCount), uint8_t(0));
    const float inf = std::numeric_limits<float>::infinity();
    for (auto _ : state)
    {
        Vector3f low(inf, inf, inf), high(-inf, -inf, -inf);
        for (const AABB& box : scene.bounds)
            if (IntersectsPlanes(box, scene.culling.cameraPlanes))
            {
                const Vector3f a = box.GetMin(), b = box.GetMax();
                low = Vector3f(std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z));
                high = Vector3f(std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z));
            }
        Matrix4x4f worldToShadow[4];
        Sphere spheres[4];
        for (int32_t i = 0; i < 4; ++i)
        {
            Matrix4x4f view, projection, viewProjection, tile;
            Vector4f sphere;
            ComputeDirectionalShadowCascade(low, high, camera, *scene.light, i, 512, splits, view, projection, sphere);
            spheres[i] = Sphere(Vector3f(sphere.x, sphere.y, sphere.z), sphere.w);
            MultiplyMatrices4x4(projection, view, viewProjection);
            tile.SetIdentity();
            tile.Get(0, 0) = tile.Get(1, 1) = tile.Get(2, 2) = 0.25f;
            tile.Get(0, 3) = 0.25f + 0.5f * float(i % 2);
            tile.Get(1, 3) = 0.25f + 0.5f * float(i / 2);
            tile.Get(2, 3) = 0.5f;
            MultiplyMatrices4x4(tile, viewProjection, worldToShadow[i]);
        }
        for (size_t c = 0; c < scene.bounds.size(); ++c)
        {
            uint8_t mask = 0;
            for (int32_t i = 0; i < 4; ++i)
                if (IntersectAABBSphere(scene.bounds[c], spheres[i]))
                    mask |= uint8_t(1u << i);
            masks[c] = mask;
        }
        benchmark::DoNotOptimize(worldToShadow[3]);
        benchmark::DoNotOptimize(masks.data());
    }
    state.SetItemsProcessed(state.iterations() * kCasterCount);
}
BENCHMARK(BM_PlainShadowMatricesAndBounds_4Cascades_10000Casters)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
