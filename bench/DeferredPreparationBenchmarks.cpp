// The deferred shading path's sort job and preparation job over 10,000 opaque objects (a quarter
// of them with no deferred pass, half of them shadow receivers), run on a worker one after the
// other as the path schedules them, against std::sort by the same order plus a linear split into
// deferred and forward objects with the same receiver bounds.
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/RenderLoops/Common/RenderObjectSorting.h"
#include "Runtime/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Divisible by four, so the share of forward objects is exactly 2,500, which the job benchmark
// checks in each iteration.
constexpr int kObjectCount = 10000;

// Both benchmarks build their own scene before timing starts and then read the same kind of input
// from it: the context's opaque objects and its node queue. The objects are copied before each
// sort, so the scene's list keeps its first order.
struct DeferredScene
{
    DeferredScene()
    {
        GetGraphicsCaps().hasDeferredShading = true;
        CreateJobQueue("Bench", "Bench Worker", 1);
        GameObject* gameObject = objects.MakeGameObject("Camera");
        camera = objects.Make<Camera>();
        gameObject->AddComponentInternal(camera);
        camera->Reset();
        loop = RenderLoop::Create(*camera);
        cull.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
        Shader* deferred = MakeLightModePassShader(shaders, "Bench/Deferred", "DEFERRED");
        Shader* forward = MakeLightModePassShader(shaders, "Bench/ForwardOnly", "FORWARDBASE");
        // Three deferred entries and one forward entry, so objects with i % 4 == 3 get the
        // material without a deferred pass.
        for (Shader* shader : {deferred, deferred, deferred, forward})
        {
            Material* material = shaders.MakeMaterial(shader);
            // The acquired state block is a reference this scene holds; the destructor gives it
            // back with Release.
            materials.push_back({material->AcquireStateBlock(), material->GetInstanceID()});
        }
        std::vector<RenderNodeProvider*> list;
        for (int i = 0; i < kObjectCount; ++i)
        {
            // The depth scrambles the order so that the sort has work to do: i = 0, 1, 2 give 1,
            // 8, 15, and after i = 142 gives 995, i = 143 falls back to 5. Depths run from 1 to
            // 997.
            RenderNode node = MakeLoggedNode(Vector3f(float(i % 17) - 8.0f, float(i % 5), float((i * 7) % 997) + 1.0f));
            // Even objects receive shadows. The forward objects have odd indices (3, 7, 11 and so
            // on), so the 5,000 receivers all use the deferred material.
            node.flagByte = (i % 2) == 0 ? kProviderReceiveShadowsBit : 0;
            node.layer = uint8_t(i % 8);
            // The providers are held by pointer, so growth of the vector does not move them and
            // the raw pointers gathered in the list stay valid.
            providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{materials[size_t(i % 4)]}));
            list.push_back(providers.back().get());
        }
        AddRenderNodesImmediate(list.data(), int(list.size()), *cull.sharedSceneData->queue);
        context = CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
        context->SetupCameraData(0, false);
        // Comes last, once the nodes are in the shared queue and the context has its camera data.
        BuildRenderObjectLists(*context, cull);
    }
    // The loop releases its context before it is destroyed itself. The members, such as the
    // providers and shaders, are destroyed after this body, so they outlive the job queue.
    ~DeferredScene()
    {
        loop->ReleaseContext();
        RenderLoop::Destroy(loop);
        for (RenderNodeMaterial& material : materials)
            material.state->Release();
        DestroyJobQueue();
    }

    TestShaders shaders;
    SceneObjects objects;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
    RenderLoopContext* context = nullptr;
    CullResults cull;
    std::vector<RenderNodeMaterial> materials;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
};

// Lives on the stack of the scheduling loop and is passed to the job by pointer, so the loop must
// not leave the iteration before the job has finished.
struct SortJob
{
    DeferredShadingData* data;
    const RenderNodeQueue* queue;
};
// As the path's sort job: the objects front to back by the deferred order.
void SortDeferredObjects(void* userData)
{
    SortJob& job = *static_cast<SortJob*>(userData);
    const DeferredSortContext order = {1, job.queue->GetNodes()};
    dynamic_array<RenderObjectData>& objects = job.data->objects;
    // Sorts in place in the shading data, which the preparation job then takes as its input.
    RenderLoopIntroSort(objects.data(), objects.data() + objects.size(), int32_t(objects.size()),
        [&order](const RenderObjectData& a, const RenderObjectData& b) { return CompareDeferredRenderObjects(order, a, b); });
}

void BM_DeferredSortAndPreparationJobs_10000Objects(benchmark::State& state)
{
    DeferredScene scene;
    ShaderPassState passState;
    // Declared outside the loop, so one list serves all iterations.
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    const dynamic_array<RenderObjectData>& opaque = scene.context->opaqueObjects;
    for (auto _ : state)
    {
        DeferredShadingData* data = KAVRI_NEW(DeferredShadingData, kMemTempJobAlloc)(*scene.context);
        // A fresh copy in the scene's order. Without it, later iterations would sort objects that
        // are already in order; the baseline copies inside its timed loop as well.
        data->objects = opaque;
        // Starts as the identity, 0 to size - 1; the resize leaves the elements unset, so the loop
        // has to write each one.
        data->order.resize_uninitialized(opaque.size());
        for (size_t i = 0; i < opaque.size(); ++i)
            data->order[i] = int32_t(i);
        // The same limit as the 50.0f depth test in the baseline, so both gather bounds from
        // receivers at the same distances.
        data->shadowDistance = 50.0f;
        // Emptied so that the size check below counts the objects of this iteration alone.
        forward.clear();
        data->forwardList = &forward;
        SortJob sort = {data, scene.context->queue};
        JobFence sortFence;
        // The empty fence means the sort waits for nothing.
        ScheduleJob(sortFence, SortDeferredObjects, &sort, JobFence());
        GBufferJobData* preparation = KAVRI_NEW(GBufferJobData, kMemTempJobAlloc)(passState, nullptr);
        DeferredPreparationInput* input = static_cast<DeferredPreparationInput*>(KAVRI_MALLOC(kMemTempJobAlloc, sizeof(DeferredPreparationInput)));
        *input = DeferredPreparationInput{preparation, data, 0x30u};
        JobFence preparationFence;
        // Depends on the sort's fence, so preparation sees sorted objects. This also lets one wait
        // cover both jobs, which keeps the stack-held sort input alive for as long as it is used.
        ScheduleJob(preparationFence, PrepareDeferredObjectsJob, input, sortFence);
        WaitForJobFence(preparationFence);
        // 10,000 / 4 = 2,500, the objects with i % 4 == 3. Another count means the split did
        // different work from the one being measured.
        if (forward.size() != size_t(kObjectCount / 4))
            state.SkipWithError("a quarter of the objects goes forward");
        benchmark::DoNotOptimize(data->receiverBounds);
        // Released after the wait and after the last read of the bounds; releasing earlier would
        // pull the data from under a running job.
        ReleaseGraphicsJobData(preparation);
        ReleaseGraphicsJobData(data);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
// Real time, because the work runs on a worker thread and the CPU time of this thread would leave
// it out.
BENCHMARK(BM_DeferredSortAndPreparationJobs_10000Objects)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StdSortAndLinearSplit_10000Objects(benchmark::State& state)
{
    DeferredScene scene;
    const RenderNodeQueue& queue = *scene.context->queue;
    const DeferredSortContext order = {1, queue.GetNodes()};
    // Kept across iterations so their capacity is reused; past the first iteration the loop times
    // sorting and splitting rather than allocation.
    std::vector<RenderObjectData> objects, deferred, forward;
    deferred.reserve(kObjectCount);
    forward.reserve(kObjectCount);
    const dynamic_array<RenderObjectData>& opaque = scene.context->opaqueObjects;
    for (auto _ : state)
    {
        // Puts the unsorted order back, as the job benchmark does with its own copy.
        objects.assign(opaque.begin(), opaque.end());
        std::sort(objects.begin(), objects.end(),
            [&order](const RenderObjectData& a, const RenderObjectData& b) { return CompareDeferredRenderObjects(order, a, b); });
        deferred.clear();
        forward.clear();
        // Starts from empty bounds in each iteration, then grows by the box of each object that
        // both receives shadows and lies no deeper than 50.
        DeferredReceiverBounds receivers = DeferredReceiverBounds::Empty();
        for (const RenderObjectData& object : objects)
        {
            const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
            if ((node.flagByte & kProviderReceiveShadowsBit) != 0 && object.cameraDepth <= 50.0f)
                receivers.Encapsulate(node.worldAABB.GetCenter(), node.worldAABB.GetExtent());
            (GetDeferredSubShader(object) == -1 ? forward : deferred).push_back(object);
        }
        benchmark::DoNotOptimize(receivers);
        benchmark::DoNotOptimize(deferred.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_StdSortAndLinearSplit_10000Objects)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
