// A four-cascade directional light over 10,000 caster nodes: the shadow map's set-up (record,
// splits, size, the casters' render nodes into the record's queue) and its projection job on a
// worker, waited for, against a plain loop that computes the same caster bounds, cascade
// matrices, atlas tiles and per-caster cascade masks one after another on the calling thread
// (checked equal to the job's before it is timed).
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Capsule.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Textures/ShadowViews.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// One frame's shadow set-up and projection job, run on a worker and waited for.
ShadowMapJobData* RunShadowSetupAndProjection(ShadowScene& scene, const ShadowCapabilities& caps)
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
    return data;
}

void RunShadowSetupAndProjectionJob(benchmark::State& state, int workers)
{
    ShadowScene scene(workers);
    const ShadowCapabilities caps = GetShadowCapabilities();
    for (auto _ : state)
    {
        ShadowMapJobData* data = RunShadowSetupAndProjection(scene, caps);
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

// What the plain loop reads: the scene's arrays and the values the job's record is set up with,
// gathered once, as a caller holding them already would.
struct PlainShadowInputs
{
    explicit PlainShadowInputs(const ShadowScene& scene) : scene(scene)
    {
        camera.cameraToWorld = scene.culling.cameraToWorld;
        camera.clipToWorld = scene.culling.clipToWorld;
        camera.projection = scene.culling.projection;
        camera.orthographic = scene.culling.orthographic != 0;
        camera.shadowDistance = scene.culling.shadowDistance;
        camera.nearPlane = scene.culling.projectionNear;
        camera.farPlane = scene.culling.projectionFar;
        camera.fieldOfView = scene.culling.fieldOfView;
        const ShadowSplits shadowSplits = ComputeShadowSplits(true, scene.quality, scene.culling.nearClip, scene.culling.shadowDistance);
        splits.splitCount = shadowSplits.cascadeCount;
        std::copy(shadowSplits.fractions, shadowSplits.fractions + kShadowSplitSlots, splits.splitFractions);
        // The job's map: its size by the same rule, four tiles of half of it.
        tileSize = ComputeShadowMapSize(scene.culling, kLightDirectional, Vector2f(1, 1), 0, 0, GetShadowCapabilities()) / 2;
        lightDirection = scene.light->m_LightToWorld.GetAxisZ();
        worldToLightRotation.SetBasisTransposed(scene.light->m_LightToWorld.GetAxisX(), scene.light->m_LightToWorld.GetAxisY(), lightDirection);
        Matrix4x4f::InvertAffine(scene.culling.cameraToWorld, worldToCamera);
    }

    const ShadowScene& scene;
    CameraShadowCullingData camera;
    ShadowCascadeSplits splits = {};
    int32_t tileSize = 0;
    Vector3f lightDirection;
    Matrix4x4f worldToLightRotation;
    Matrix4x4f worldToCamera;
};

struct PlainShadowOutputs
{
    Vector3f casterMin, casterMax;
    Matrix4x4f worldToShadow[4];
    std::vector<uint8_t> masks = std::vector<uint8_t>(size_t(kCasterCount), uint8_t(0));
};

// The caster bounds, the four cascades' fits and atlas matrices and each caster's cascade mask,
// one step after another on the calling thread.
void ComputePlainShadowMatricesAndBounds(const PlainShadowInputs& in, PlainShadowOutputs& out)
{
    const ShadowScene& scene = in.scene;
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f low(inf, inf, inf), high(-inf, -inf, -inf);
    for (const AABB& box : scene.bounds)
        if (IntersectsPlanes(box, scene.culling.cameraPlanes))
        {
            const Vector3f a = box.GetMin(), b = box.GetMax();
            low = Vector3f(std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z));
            high = Vector3f(std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z));
        }
    out.casterMin = low;
    out.casterMax = high;

    // Each cascade's sphere, slice distances and culling planes, as the masks read them.
    const float sliceFraction = ComputeShadowDistanceSliceFraction(in.camera);
    const float nearClip = scene.culling.projectionNear;
    const float range = scene.culling.projectionFar - nearClip;
    ShadowCascadeInfo cascades[4] = {};
    Vector3f lightSpaceCentres[4];
    Plane planes[4][kMaxCascadeCullingPlanes];
    int32_t planeCounts[4] = {};
    for (int32_t i = 0; i < 4; ++i)
    {
        Matrix4x4f& worldToShadow = out.worldToShadow[i];
        // A cascade without a fit casts no shadow.
        worldToShadow.SetZero();
        worldToShadow.Get(3, 3) = 1.0f;
        Matrix4x4f view, projection;
        Vector4f sphere;
        if (!(sliceFraction > 0.00001f) || !ComputeDirectionalShadowCascade(low, high, in.camera, *scene.light, i, in.tileSize, in.splits, view, projection, sphere))
            continue;
        ShadowCascadeInfo& cascade = cascades[i];
        cascade.enabled = 1;
        cascade.sphereCenter = Vector3f(sphere.x, sphere.y, sphere.z);
        cascade.sphereRadius = sphere.w;
        cascade.nearDistance = nearClip + range * (sliceFraction * in.splits.splitFractions[i]);
        const float reach = std::fabs(in.worldToCamera.MultiplyPoint3(cascade.sphereCenter).z) + sphere.w;
        cascade.farDistance = std::min(nearClip + range * (sliceFraction * in.splits.splitFractions[i + 1]), reach);
        lightSpaceCentres[i] = in.worldToLightRotation.MultiplyVector3(cascade.sphereCenter);

        // Clip space to texture space, then to the cascade's quarter of the atlas.
        Matrix4x4f viewProjection, textureSpace, textureViewProjection, tile;
        MultiplyMatrices4x4(projection, view, viewProjection);
        textureSpace.SetIdentity();
        textureSpace.Get(0, 0) = textureSpace.Get(1, 1) = textureSpace.Get(2, 2) = 0.5f;
        textureSpace.Get(0, 3) = textureSpace.Get(1, 3) = textureSpace.Get(2, 3) = 0.5f;
        MultiplyMatrices4x4(textureSpace, viewProjection, textureViewProjection);
        tile.SetIdentity();
        tile.Get(0, 0) = tile.Get(1, 1) = 0.5f;
        tile.Get(0, 3) = 0.5f * float(i % 2);
        tile.Get(1, 3) = 0.5f * float(i / 2);
        MultiplyMatrices4x4(tile, textureViewProjection, worldToShadow);
    }
    for (int32_t i = 0; i < 4; ++i)
        if (cascades[i].enabled != 0)
            planeCounts[i] = BuildCascadeCullingPlanes(scene.culling, cascades[i], i, 4, in.lightDirection, planes[i]);
    // The shadow culling planes the light meets from their front: the same for every caster's sweep.
    const Plane* metPlanes[6];
    float metDenominators[6];
    int32_t metCount = 0;
    for (const Plane& plane : scene.culling.shadowCullingPlanes)
    {
        const float denominator = Dot(plane.m_Normal, in.lightDirection);
        if (denominator < 0.0f && std::fabs(denominator) > 1e-6f)
        {
            metPlanes[metCount] = &plane;
            metDenominators[metCount++] = denominator;
        }
    }

    // Each caster's box swept along the light against the cascade spheres in light space, stopping
    // at the first sphere that holds the whole sweep; then a cascade whose planes have the box
    // wholly behind one of them loses it.
    for (size_t c = 0; c < scene.bounds.size(); ++c)
    {
        const AABB& box = scene.bounds[c];
        const Vector3f centre = box.GetCenter();
        const float t = Magnitude(box.GetExtent());
        // How far the box's sphere goes along the light before it leaves the shadow culling planes.
        float nearest = -1.0f;
        int32_t exit = -1;
        for (int32_t k = 0; k < metCount; ++k)
        {
            const float along = (-Dot(metPlanes[k]->m_Normal, centre) - metPlanes[k]->m_Distance) / metDenominators[k];
            if (along > 0.0f && (exit < 0 || along < nearest))
            {
                nearest = along;
                exit = k;
            }
        }
        float length = 0.0f;
        if (exit >= 0)
        {
            const float e = std::fabs(metPlanes[exit]->GetDistanceToPoint(centre)) / (nearest + 1e-4f);
            const float f = std::sqrt(std::max(0.0f, 1.0f - e * e));
            length = t / (e / f + 1e-4f) + nearest;
        }
        const Capsule sweep(centre, centre + in.lightDirection * length, t);
        const Vector3f p = in.worldToLightRotation.MultiplyVector3(centre);
        uint32_t mask = 0;
        for (int32_t i = 0; i < 4; ++i)
        {
            if (cascades[i].enabled == 0)
                continue;
            const Vector3f& s = lightSpaceCentres[i];
            const float h = cascades[i].sphereRadius + t;
            const float across = (p.x - s.x) * (p.x - s.x) + (p.y - s.y) * (p.y - s.y);
            if (h * h >= across && !(p.z > s.z + std::sqrt(h * h - across)))
            {
                mask |= 1u << i;
                if (SphereContainsCapsule(sweep, cascades[i].sphereCenter, cascades[i].sphereRadius))
                    break;
            }
        }
        for (int32_t i = 0; i < 4; ++i)
            if ((mask & (1u << i)) != 0 && !IntersectsPlaneList(box, planes[i], planeCounts[i]))
                mask &= ~(1u << i);
        out.masks[c] = uint8_t(mask);
    }
}

// The plain loop counts only as the same work as the job: its bounds, matrices and masks are held
// bit for bit to the job's on this scene before anything is timed.
const char* FindPlainShadowMismatch(ShadowScene& scene, const PlainShadowOutputs& plain)
{
    ShadowMapJobData* data = RunShadowSetupAndProjection(scene, GetShadowCapabilities());
    const char* mismatch = nullptr;
    if (std::memcmp(&data->casterBounds.m_Min, &plain.casterMin, sizeof(Vector3f)) != 0 ||
        std::memcmp(&data->casterBounds.m_Max, &plain.casterMax, sizeof(Vector3f)) != 0)
        mismatch = "the plain loop's caster bounds differ from the job's";
    else if (std::memcmp(data->worldToShadow, plain.worldToShadow, sizeof(plain.worldToShadow)) != 0)
        mismatch = "the plain loop's world-to-shadow matrices differ from the job's";
    else if (data->casterNodes.size() != plain.masks.size())
        mismatch = "the job did not take every caster";
    else
        for (const ShadowCasterNode& node : data->casterNodes)
            if (node.cascadeMask != plain.masks[size_t(node.nodeIndex)])
            {
                mismatch = "the plain loop's cascade masks differ from the job's";
                break;
            }
    data->queue->Clear();
    ReleaseShadowMapJobData(data);
    return mismatch;
}

// The same results from the caster bounds alone, without records, queues or jobs.
void BM_PlainShadowMatricesAndBounds_4Cascades_10000Casters(benchmark::State& state)
{
    ShadowScene scene;
    const PlainShadowInputs inputs(scene);
    PlainShadowOutputs outputs;
    ComputePlainShadowMatricesAndBounds(inputs, outputs);
    if (const char* mismatch = FindPlainShadowMismatch(scene, outputs))
    {
        state.SkipWithError(mismatch);
        return;
    }
    for (auto _ : state)
    {
        ComputePlainShadowMatricesAndBounds(inputs, outputs);
        benchmark::DoNotOptimize(outputs.worldToShadow[3]);
        benchmark::DoNotOptimize(outputs.masks.data());
    }
    state.SetItemsProcessed(state.iterations() * kCasterCount);
}
BENCHMARK(BM_PlainShadowMatricesAndBounds_4Cascades_10000Casters)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
