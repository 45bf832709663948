// Light culling of 2,000 local lights (and of fewer) and per-object light lists of 10,000 nodes
// and 16 lights (jobs with 1 and 4 workers), against plain loops doing the same sphere, plane and
// rect tests, and the same scoring with std::sort, in the same run.
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Culling/PerObjectLightCulling.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace LightCullingTest;

namespace
{
// Holds the lights, the context and the parameters that the jobs and the plain loop both cull. The
// fixed seed makes a given count produce the same scene for both.
struct LightBench
{
    LightScene scene;
    ShadowCullingContext context;
    SceneCullingParameters parameters;

    explicit LightBench(int count = 2000)
    {
        MakeCameraContext(context);
        MakeFrustumParameters(context, parameters);
        std::mt19937 random(42);
        std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
        std::uniform_real_distribution<float> depth(-150.0f, 20.0f);
        std::uniform_real_distribution<float> radius(0.5f, 6.0f);
        // Each third light is a spot and the facing alternates, so spots 0 and 3 face differently.
        // The draws are function arguments, whose order the language leaves open: the scene may
        // differ between compilers, but not between runs of one build.
        for (int i = 0; i < count; ++i)
            scene.Add(i % 3 == 0 ? kLightSpot : kLightPoint, Vector3f(coordinate(random), coordinate(random), depth(random)), radius(random),
                i % 2 == 0 ? kFacingMinusZ : Quaternionf(0, 0, 0, 1));
    }
};

// The queue outlives the inner block, so the scene and the output are gone before it is destroyed.
// The output points at the context inside bench, which is why bench is declared first.
void RunLightCullingJobs(benchmark::State& state, int count, int workers)
{
    CreateJobQueue("Bench Lights", "Bench Lights Worker", workers);
    {
        LightBench bench(count);
        LightCullingOutput output;
        output.context = &bench.context;
        for (auto _ : state)
        {
            CullAndWait(bench.parameters, output);
            benchmark::DoNotOptimize(output.visibleLights.GetCount());
        }
        output.Clear();
    }
    DestroyJobQueue();
}

void BM_LightCullingJobs(benchmark::State& state) { RunLightCullingJobs(state, 2000, static_cast<int>(state.range(0))); }
// The argument is the worker count. Wall time is used because the work runs on worker threads,
// which the calling thread's CPU time would miss.
BENCHMARK(BM_LightCullingJobs)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void RunPlainLightLoop(benchmark::State& state, int count)
{
    LightBench bench(count);
    std::vector<int32_t> visible, offScreen;
    // Indexed by light, not by place in the visible list, so it is sized once for the whole scene
    // and entries of culled lights stay unwritten.
    std::vector<Rectf> rects(bench.scene.GetCount());
    for (auto _ : state)
    {
        visible.clear();
        offScreen.clear();
        for (size_t i = 0; i < bench.scene.GetCount(); ++i)
        {
            const SharedLightData& light = bench.scene.GetData(i);
            // A light that shares no mask bit with the context, or is dimmer than 0.001, goes into
            // neither list.
            if ((light.m_CullingMask & bench.context.cullingMask) == 0 || light.m_Intensity < 0.001f)
                continue;
            // A spot is tested with a stretched radius: a range of 4 with an inverse cosine of
            // 1.25 counts as 5.
            const float r = light.m_Type == kLightSpot ? light.m_Range * light.m_SpotInverseCosine : light.m_Range;
            const float d = DistanceBehindNearestPlane(light.m_LightToWorld.GetPosition(), bench.parameters.cullingPlanes, 6);
            // Two bands around the frustum. With r = 3, a light at d = 2 is visible, one at d = 5
            // is kept as off screen because 6 > 5, and one at d = 7 is dropped. The rect is
            // computed for visible lights alone.
            if (r > d)
            {
                uint32_t valid = 0;
                ComputeLightScreenRect(bench.context, light, &rects[i], &valid);
                visible.push_back(int32_t(i));
            }
            else if (2.0f * r > d)
                offScreen.push_back(int32_t(i));
        }
        benchmark::DoNotOptimize(visible.data());
        benchmark::DoNotOptimize(offScreen.data());
    }
}

void BM_LightCullingPlainLoop(benchmark::State& state) { RunPlainLightLoop(state, 2000); }
BENCHMARK(BM_LightCullingPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The first lights of the same scene at smaller counts (first argument; the jobs with 1 and 4
// workers, the second): where culling on the calling thread gives way to the jobs.
void BM_LightCullingJobsByCount(benchmark::State& state)
{
    RunLightCullingJobs(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
// The product gives twelve runs, six counts by two worker counts; the plain loop below repeats the
// same six counts so that each has its baseline.
BENCHMARK(BM_LightCullingJobsByCount)
    ->ArgsProduct({{32, 128, 256, 512, 1024, 4096}, {1, 4}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_LightCullingPlainLoopByCount(benchmark::State& state) { RunPlainLightLoop(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_LightCullingPlainLoopByCount)->Arg(32)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct ObjectLightBench
{
    std::vector<SharedLightData*> data;
    VisibleLightList lights;
    std::vector<RenderNode> nodes;

    ObjectLightBench()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        std::uniform_real_distribution<float> size(0.2f, 2.0f);
        for (int i = 0; i < 16; ++i)
        {
            SharedLightData* light = SharedLightData::Create(kMemTempAlloc);
            light->Reset();
            light->m_Type = i < 2 ? kLightDirectional : kLightPoint;
            light->m_Range = 20.0f;
            data.push_back(light);
            // A second reference, for the raw pointer stored in the list entry. The one from
            // Create belongs to data and is dropped by the destructor's loop, after the list has
            // been cleared.
            light->AddRef();
            VisibleLightEntry& entry = lights.Grow();
            // Fields not set below stay zero; the cast tells the compiler that clearing a class
            // type is intended.
            std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
            entry.lightData = light;
            entry.lightType = light->m_Type;
            entry.cullingMask = ~0u;
            entry.position = Vector3f(coordinate(random), coordinate(random), coordinate(random));
            entry.range = light->m_Range;
            entry.importance = 1.0f + float(i);
            // Lights 0, 5, 10 and 15 get mode 1, which the plain loop ranks above the rest.
            entry.renderMode = i % 5 == 0 ? 1 : 0;
        }
        // Must agree with the loop above, which puts the two directional lights first and fourteen
        // point lights after them.
        lights.directionalCount = 2;
        lights.onScreenPointCount = 14;
        for (int n = 0; n < 10000; ++n)
        {
            RenderNode node;
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.worldMatrix = Matrix4x4f::identity;
            node.worldAABB = AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(size(random), size(random), size(random)));
            node.lightmapIndex = kNoStaticLightmap;
            nodes.push_back(node);
        }
    }
    ~ObjectLightBench()
    {
        lights.Clear();
        for (SharedLightData* light : data)
            light->Release();
    }
};

void BM_PerObjectLightsJobs(benchmark::State& state)
{
    CreateJobQueue("Bench Object Lights", "Bench Object Lights Worker", static_cast<int>(state.range(0)));
    {
        ObjectLightBench bench;
        PerObjectLightLists lists;
        for (auto _ : state)
        {
            // The nodes are passed by pointer and the lights by reference, so both stay alive and
            // unchanged until Wait returns; the pairs are read after that.
            ScheduleObjectLightSelection(0, bench.nodes.data(), int32_t(bench.nodes.size()), bench.lights, lists);
            lists.Wait();
            benchmark::DoNotOptimize(lists.pairs.data());
        }
    }
    DestroyJobQueue();
}
BENCHMARK(BM_PerObjectLightsJobs)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same scores by a plain loop and std::sort per node.
void BM_PerObjectLightsPlainLoop(benchmark::State& state)
{
    ObjectLightBench bench;
    std::vector<ObjectLightPair> pairs;
    // One more than the nodes: node n owns the pairs from offsets[n] up to offsets[n + 1], and the
    // last entry closes the final range.
    std::vector<uint32_t> offsets(bench.nodes.size() + 1);
    for (auto _ : state)
    {
        pairs.clear();
        for (size_t n = 0; n < bench.nodes.size(); ++n)
        {
            const RenderNode& node = bench.nodes[n];
            offsets[n] = uint32_t(pairs.size());
            const size_t first = pairs.size();
            for (int32_t i = 0; i < bench.lights.GetCount(); ++i)
            {
                const VisibleLightEntry& entry = bench.lights.entries[i];
                float factor = 1.0f;
                if (entry.lightType != kLightDirectional)
                {
                    // The point of the box nearest to the light. A light inside the box is its own
                    // closest point, so its distance is zero and it is kept.
                    const Vector3f closest(std::clamp(entry.position.x, node.worldAABB.GetMin().x, node.worldAABB.GetMax().x),
                        std::clamp(entry.position.y, node.worldAABB.GetMin().y, node.worldAABB.GetMax().y),
                        std::clamp(entry.position.z, node.worldAABB.GetMin().z, node.worldAABB.GetMax().z));
                    if (SqrMagnitude(closest - entry.position) > entry.range * entry.range)
                        continue;
                    // Falloff uses the box centre, unlike the range test. With a range of 20, a
                    // distance of 4 gives 25 * 16 / 400 = 1 and so a factor of 0.5.
                    const float d2 = SqrMagnitude(node.worldAABB.GetCenter() - entry.position);
                    factor = 1.0f / (1.0f + 25.0f * d2 / (entry.range * entry.range));
                }
                // Importance here is at most 16, so the extra 1000 puts a mode 1 light ahead of
                // any other.
                pairs.push_back(ObjectLightPair{i, entry.importance * factor + (entry.renderMode == 1 ? 1000.0f : 0.0f)});
            }
            // Sorts this node's pairs alone, strongest first. The start is kept as an index
            // because push_back may move the storage.
            std::sort(pairs.begin() + std::ptrdiff_t(first), pairs.end(),
                [](const ObjectLightPair& a, const ObjectLightPair& b) { return a.importance > b.importance; });
        }
        offsets.back() = uint32_t(pairs.size());
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_PerObjectLightsPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
