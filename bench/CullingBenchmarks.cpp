// Culling and render-node extraction of 100,000 renderers in five lists through the culling and
// extraction jobs, with 1 and 4 workers, against a plain serial loop doing the same tests and
// writing the same nodes in the same run. The job queue cannot have fewer than one worker.
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Finds the boxes of one shared scene that a camera can see and writes a render node for each,
// once through scheduled jobs and once in a single loop. In the job version data goes from bounds
// and entries to lists of visible indices, and from those to nodes, so culling has to finish
// before extraction is scheduled. Both versions report how many nodes they produced, which shows
// whether they did the same work. The job version also overwrites the scene's index arrays, so two
// runs must not use the scene at once.
constexpr int kListSizes[kRendererListCount] = {60000, 30000, 0, 9000, 1000};

class BenchRenderer : public RenderNodeProvider
{
public:
    explicit BenchRenderer(int32_t id) : RenderNodeProvider(1), m_ID(id) {}
    // The path for a single object, writing into the slot named by the request. It shares Write
    // with the batch callback, so both give the same node.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        Write(queue.GetNodes()[request.nodeIndex]);
        return request.nodeIndex;
    }
    void Write(RenderNode& node) const
    {
        // Resets the whole node first, because the arrays are reused and a slot may hold data from
        // an earlier pass.
        node = RenderNode();
        node.rendererInstanceID = m_ID;
        node.rendererType = 1;
    }

private:
    int32_t m_ID;
};

void ExtractBench(RenderNodeExtractionJob* job)
{
    // Takes a run of entries of type 1 and stops at the first other type, leaving the position on
    // it. The type test is also what makes the cast below valid.
    while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == 1)
    {
        static_cast<const BenchRenderer*>(job->CurrentEntry().provider)->Write(job->nodes[job->outputIndex++]);
        ++job->position;
    }
}

struct BenchScene
{
    // Entries keep plain pointers to these objects; holding each one separately keeps its address
    // fixed while the list grows.
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    std::vector<SceneRendererEntry> entries[kRendererListCount];
    std::vector<AABB> bounds[kRendererListCount];
    std::vector<int32_t> indices[kRendererListCount];
    SceneCullingParameters parameters = {};

    BenchScene()
    {
        // The fixed seed gives the same sequence of random numbers in every run.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> position(-200.0f, 200.0f);
        Matrix4x4f projection, view, worldToClip;
        projection.SetPerspective(60, 1.5f, 0.3f, 150);
        // The projection looks down negative z. Flipping z turns the camera towards positive z, in
        // line with the forward vector set below.
        view.SetScale(Vector3f(1, 1, -1));
        MultiplyMatrices4x4(projection, view, worldToClip);
        ExtractFrustumPlanes(worldToClip, parameters.cullingPlanes);
        parameters.cullingMask = 0xFFFFFFFFu;
        parameters.cullingPlaneCount = 6;
        parameters.sceneCullingMask = kSceneCullingMaskDefault;
        parameters.layerCullMode = kLayerCullPlanar;
        for (float& d : parameters.layerCullDistances)
            d = 150.0f;
        parameters.forward = Vector3f(0, 0, 1);
        int32_t id = 1;
        for (int list = 0; list < kRendererListCount; ++list)
        {
            for (int i = 0; i < kListSizes[list]; ++i)
            {
                renderers.push_back(std::make_unique<BenchRenderer>(id++));
                SceneRendererEntry entry = {};
                entry.sceneCullingMask = kDefaultSceneCullingMask;
                entry.provider = renderers.back().get();
                entry.flags = kSceneRendererEnabled;
                // Stays within 0 to 31, as the layer is used both as a bit position in a 32-bit
                // mask and as an index into the cull distances.
                entry.layer = static_cast<uint8_t>(random() % 32);
                entries[list].push_back(entry);
                bounds[list].push_back(AABB(Vector3f(position(random), position(random) * 0.25f, position(random)), Vector3f(1, 1, 1)));
            }
            // One slot for each renderer, so a fully visible list still fits. The empty list gets
            // one element so that its data pointer isn't null.
            indices[list].resize(std::max(kListSizes[list], 1));
            // Taken only once this list is completely filled, since another push could move the
            // arrays and leave these pointers dangling.
            parameters.renderers[list] = RendererList{bounds[list].data(), entries[list].data(), kListSizes[list]};
        }
    }
};

BenchScene& Scene()
{
    static BenchScene s_Scene;
    return s_Scene;
}

void BM_CullAndExtractJobs(benchmark::State& state)
{
    CreateJobQueue("Bench Culling", "Bench Culling Worker", static_cast<int>(state.range(0)));
    RegisterRenderNodeExtraction(1, ExtractBench, ExtractBench, nullptr, nullptr);
    BenchScene& scene = Scene();
    int64_t nodes = 0;
    for (auto _ : state)
    {
        SceneCullingOutput output = {};
        for (int list = 0; list < kRendererListCount; ++list)
            output.visible[list] = VisibleList{scene.indices[list].data(), 0, 0};
        JobFence none;
        JobFenceList fences;
        ScheduleSceneCullingJobs(fences, none, scene.parameters, output);
        // Extraction reads the visible lists that the culling jobs fill, so it can't be scheduled
        // before they are done.
        WaitForJobFence(fences.GetFence());
        RenderNodeQueue queue(kMemRenderer);
        RenderNodeExtractionContext* context = ScheduleRenderNodeExtraction(queue, scene.parameters.renderers, output.visible, nullptr, 0, nullptr);
        // Must come before the node count and the nodes are read, because the extraction jobs may
        // still be writing until then.
        FinishRenderNodeExtraction(context);
        nodes = queue.GetRendererNodeCount();
        benchmark::DoNotOptimize(queue.GetNodes());
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    // Removes the callbacks for type 1 again, once no extraction is left that could call them.
    RegisterRenderNodeExtraction(1, nullptr, nullptr, nullptr, nullptr);
    DestroyJobQueue();
}
BENCHMARK(BM_CullAndExtractJobs)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same tests in one loop on this thread, writing the nodes into one array.
void BM_CullAndExtractSerialLoop(benchmark::State& state)
{
    BenchScene& scene = Scene();
    const SceneCullingParameters& p = scene.parameters;
    // Sized for the case where all 60000 + 30000 + 9000 + 1000 renderers pass, as the loop writes
    // without a bounds check. Larger lists need a larger array.
    std::vector<RenderNode> nodes(100000);
    int64_t produced = 0;
    for (auto _ : state)
    {
        size_t count = 0;
        for (int list = 0; list < kRendererListCount; ++list)
        {
            for (int i = 0; i < p.renderers[list].count; ++i)
            {
                const SceneRendererEntry& entry = p.renderers[list].entries[i];
                const AABB& box = p.renderers[list].bounds[i];
                if ((entry.flags & kSceneRendererEnabled) == 0 || (p.cullingMask & (1u << entry.layer)) == 0)
                    continue;
                if (!IntersectsPlanes(box, p.cullingPlanes))
                    continue;
                const Vector3f offset = box.m_Center - p.position;
                // How far the box extends along the view direction, so the test uses its nearest
                // point. Here that is 1: a centre 150.5 ahead gives 149.5 and stays, one 152 ahead
                // gives 151 and is dropped at the limit of 150.
                const float reach = std::fabs(p.forward.x) * box.m_Extent.x + std::fabs(p.forward.y) * box.m_Extent.y + std::fabs(p.forward.z) * box.m_Extent.z;
                if (Dot(offset, p.forward) - reach > p.layerCullDistances[entry.layer])
                    continue;
                static_cast<const BenchRenderer*>(entry.provider)->Write(nodes[count++]);
            }
        }
        produced = static_cast<int64_t>(count);
        benchmark::DoNotOptimize(nodes.data());
    }
    state.counters["nodes"] = static_cast<double>(produced);
}
BENCHMARK(BM_CullAndExtractSerialLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
