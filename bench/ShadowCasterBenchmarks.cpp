// Shadow-caster culling of 10,000 renderers for one shadowed directional light, through the light
// step's jobs with 1 and 4 workers, against a plain loop doing the same plane, shadow-casting and
// layer tests and the bounds, in the same run. The job figure also holds the light step itself.
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobQueue.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace LightCullingTest;

namespace
{
// Stands in the scene as a renderer's provider; it adds no node to a queue and answers -1, as
// culling is all that is measured.
class BenchCaster : public RenderNodeProvider
{
public:
    BenchCaster() : RenderNodeProvider(1) {}
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
};

// The parameters point into bounds and entries, and the entries point to the casters, so neither
// vector may grow once the constructor is done.
struct CasterBench
{
    LightScene scene;
    ShadowCullingContext context;
    SceneCullingParameters parameters;
    std::vector<std::unique_ptr<BenchCaster>> casters;
    std::vector<SceneRendererEntry> entries;
    std::vector<AABB> bounds;

    CasterBench()
    {
        MakeCameraContext(context);
        MakeFrustumParameters(context, parameters);
        // Both results are requested, the caster lists and their bounds, because the plain loop
        // produces both.
        parameters.wantShadowCasters = 1;
        parameters.wantCasterBounds = 1;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> position(-80.0f, 80.0f);
        std::uniform_real_distribution<float> depth(-130.0f, 40.0f);
        for (int i = 0; i < 10000; ++i)
        {
            casters.push_back(std::make_unique<BenchCaster>());
            SceneRendererEntry entry = {};
            entry.sceneCullingMask = kDefaultSceneCullingMask;
            entry.provider = casters.back().get();
            entry.layer = int32_t(random() % 32);
            entry.flags = kSceneRendererEnabled;
            // The shadow bits take 0 to 3, and 0 means the renderer casts none: a draw of 8 gives
            // 0 and is skipped, a draw of 7 gives 3 and casts. About a quarter drop out this way.
            entry.lodGroupWord = uint32_t(random() % 4) << kSceneRendererShadowShift;
            entries.push_back(entry);
            bounds.push_back(AABB(Vector3f(position(random), position(random) * 0.5f, depth(random)), Vector3f(1, 1, 1)));
        }
        // Taken after the loop, since push_back may move the arrays and leave earlier pointers
        // dangling.
        parameters.renderers[0] = RendererList{bounds.data(), entries.data(), int32_t(entries.size())};
        // The quaternion turns 60 degrees about x (sin 30 = 0.5, cos 30 = 0.866), so the light's z
        // axis becomes about (0, -0.866, 0.5), pointing downwards. Setting the shadow type makes
        // it a shadowed light.
        scene.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, Quaternionf(0.5f, 0.0f, 0.0f, 0.8660254f)).m_Shadows.m_Type = 1;
    }
};

void BM_ShadowCasterCullingJobs(benchmark::State& state)
{
    CreateJobQueue("Bench Casters", "Bench Casters Worker", static_cast<int>(state.range(0)));
    {
        // The inner block destroys the scene and the output before the job queue is taken down.
        CasterBench bench;
        LightCullingOutput output;
        output.context = &bench.context;
        for (auto _ : state)
        {
            CullVisibleLights(bench.parameters, output);
            // The caster lists are read only after this wait, since the jobs may still be filling
            // them when CullVisibleLights returns.
            WaitForShadowCasterCulling(output);
            benchmark::DoNotOptimize(output.shadowCasters[0].casterLists[0].size);
        }
        output.Clear();
    }
    DestroyJobQueue();
}
BENCHMARK(BM_ShadowCasterCullingJobs)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ShadowCasterCullingPlainLoop(benchmark::State& state)
{
    CasterBench bench;
    const Vector3f direction = bench.scene.GetData(0).m_LightToWorld.GetAxisZ();
    // Room for every renderer, the most that can be kept, so the loop writes by index without
    // growing the array.
    std::vector<int32_t> kept(bench.entries.size());
    for (auto _ : state)
    {
        Plane planes[kMaxShadowCasterCullingPlanes];
        // Computed anew in each iteration, so that the plane set-up counts towards the plain
        // figure too.
        const int32_t planeCount = ComputeShadowCasterCullingPlanes(false, bench.context.shadowCullingPlanes, bench.context.clipToWorld,
            bench.context.cameraPosition, 1.0f, bench.context.farRatio, kLightDirectional, direction, planes, kSkipNoPlanes);
        int32_t count = 0;
        // An empty box takes on the first box merged into it; if no caster is kept, it stays
        // empty.
        BoundsMinMax box = MakeEmptyBounds();
        for (size_t i = 0; i < bench.entries.size(); ++i)
        {
            const SceneRendererEntry& entry = bench.entries[i];
            // The shift test comes first because it is cheap and spares non-casters the plane
            // test.
            if ((entry.lodGroupWord >> kSceneRendererShadowShift) == 0 || !IntersectsPlaneList(bench.bounds[i], planes, planeCount))
                continue;
            // The count is both the write position and the result, and indices are kept in
            // ascending order.
            kept[size_t(count++)] = int32_t(i);
            MergeBounds(box, BoundsMinMax(bench.bounds[i].GetMin(), bench.bounds[i].GetMax()));
        }
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(box);
    }
}
BENCHMARK(BM_ShadowCasterCullingPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
