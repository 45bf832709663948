// The renderers' frame work over 100,000 renderers with 10% moved each frame: the update registry
// (jobs over the moved transforms) and CullScene (culling and callback jobs) with 1 and 4 workers,
// against a serial loop doing the same matrix, bounds and plane work in the same run. The job queue
// cannot have fewer than one worker. And the scene renderer table's churn (swap-remove with handle
// updates) against a plain vector with swap-remove.
#include "Runtime/Graphics/Culling/SceneCullingDriver.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererTestTypes.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kRendererCount = 100000;
// Stride between moved renderers: 100,000 / 10 gives 10,000 moves a frame. The serial loop steps
// by the same stride to find them again.
constexpr int kMovedEvery = 10;

// The one static record is handed to RegisterTestRendererClass on each call, and GetType calls
// here too. The world's constructor makes the first call before it creates a renderer.
TypeRecord& BenchRendererType()
{
    static TypeRecord record;
    return RegisterTestRendererClass(record, "BenchRenderer", 931402);
}

// A renderer that takes part in updating and culling but adds no render node: AddAsRenderNode
// answers -1 without touching the queue.
class BenchRenderer : public Renderer
{
public:
    explicit BenchRenderer(MemLabel label) : Renderer(label, kRendererTypeMesh) {}
    const TypeRecord* GetType() const override { return &BenchRendererType(); }
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
};

void SetCameraPlanes(SceneCullingParameters& parameters)
{
    Matrix4x4f projection, view, worldToClip;
    projection.SetPerspective(70, 1.3f, 0.3f, 200);
    // The perspective projection looks down negative z, so the view flips z and the camera at the
    // origin looks along positive z. This must agree with the forward vector set at the end of the
    // function.
    view.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(projection, view, worldToClip);
    ExtractFrustumPlanes(worldToClip, parameters.cullingPlanes);
    parameters.cullingMask = ~0u;
    parameters.cullingPlaneCount = 6;
    parameters.sceneCullingMask = kSceneCullingMaskDefault;
    parameters.layerCullMode = kLayerCullPlanar;
    // 250 lies beyond the far plane at 200, so with the planar mode the layer distances cut off
    // nothing that the six frustum planes keep.
    for (float& d : parameters.layerCullDistances)
        d = 250.0f;
    parameters.forward = Vector3f(0, 0, 1);
}

// 100,000 renderers scattered around the camera, registered in a table of their own.
struct RendererWorld
{
    // Held by pointer so that the destructor can destroy the objects first. As a plain member
    // declared ahead of the table and the registry it would be destroyed after them, since members
    // go in reverse order.
    std::unique_ptr<SceneObjects> objects = std::make_unique<SceneObjects>();
    SceneRendererTable table;
    RendererUpdateRegistry registry;
    SceneRendererTable* previousTable;
    RendererUpdateRegistry* previousRegistry;
    std::vector<BenchRenderer*> renderers;
    std::vector<Vector3f> positions;
    SceneCullingParameters parameters = {};
    int frame = 0;

    // The world's own table and registry are installed, and the mesh type's callbacks registered,
    // before the first object is made, so that renderers activated in the loop meet them rather
    // than the previous ones. The previous pointers are kept for the destructor.
    RendererWorld()
    {
        BenchRendererType();
        previousTable = GetSceneRendererTable();
        previousRegistry = GetRendererUpdateRegistry();
        SetSceneRendererTable(&table);
        SetRendererUpdateRegistry(&registry);
        registry.RegisterRendererType(kRendererTypeMesh, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor, DestroyRendererUpdateData);
        std::mt19937 random(77);
        std::uniform_real_distribution<float> coordinate(-150.0f, 150.0f);
        for (int i = 0; i < kRendererCount; ++i)
        {
            GameObject* gameObject = objects->MakeGameObject("r", nullptr, false);
            BenchRenderer* renderer = objects->Make<BenchRenderer>();
            gameObject->AddComponentInternal(renderer);
            renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
            // The position is remembered here as well as set on the transform, so that
            // MoveTenPercent can add its offset without reading the transform back.
            positions.push_back(Vector3f(coordinate(random), coordinate(random), coordinate(random)));
            gameObject->GetTransform()->SetPosition(positions.back());
            gameObject->Activate();
            renderers.push_back(renderer);
        }
        // One update before any timing handles the changes queued while the scene was built. The
        // serial loop copies the table's bounds right after construction and relies on them being
        // filled in by then.
        registry.UpdateAllRenderers(table);
        SetCameraPlanes(parameters);
    }
    // The objects go while this world's table and registry are still installed, and only then do
    // the previous ones return. Consuming with all 64 bits set drops the transform changes still
    // queued for any system, so that the next benchmark does not inherit them.
    ~RendererWorld()
    {
        objects.reset();
        SetSceneRendererTable(previousTable);
        SetRendererUpdateRegistry(previousRegistry);
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
    }

    // The start index moves on by one each frame, so another tenth of the renderers moves each
    // time. The first call has frame 1 and touches 1, 11, 21 up to 99,991. The frame counter stays
    // at the value just used, which is how the serial loop knows which renderers moved.
    void MoveTenPercent()
    {
        ++frame;
        const float offset = (frame & 1) != 0 ? 0.25f : -0.25f;
        for (int i = frame % kMovedEvery; i < kRendererCount; i += kMovedEvery)
        {
            positions[i].y += offset;
            renderers[i]->GetGameObjectPtr()->GetTransform()->SetPosition(positions[i]);
        }
    }
};

// Shared body of the two job benchmarks; the benchmark argument is the worker count. The inner
// scope matters: the world and the culling results are destroyed at its end, while the job queue
// that their updates and culls ran on still exists.
void RunUpdateAllRenderersAndCullScene(benchmark::State& state, bool timeMoves)
{
    CreateJobQueue("Bench Renderers", "Bench Renderer Worker", static_cast<int>(state.range(0)));
    {
        RendererWorld world;
        int64_t visible = 0;
        SceneCullingResults results;
        for (auto _ : state)
        {
            if (!timeMoves)
                state.PauseTiming();
            world.MoveTenPercent();
            if (!timeMoves)
                state.ResumeTiming();
            // The steps depend on each other in this order. The registry brings the moved
            // renderers up to date, the table then applies its pending changes, the node lists are
            // filled from the settled table, and the cull reads those lists. The visibility states
            // come last because they follow from the cull.
            world.registry.UpdateAllRenderers(world.table);
            world.table.ApplyPendingChangesAndRebuild();
            FillSceneRendererNodeLists(world.parameters, world.table);
            CullScene(world.parameters, nullptr, nullptr, false, results);
            visible = results.output.visible[1].count;
            world.table.UpdateVisibilityStates();
            benchmark::DoNotOptimize(visible);
        }
        // The count of the last frame only, since each iteration overwrites it. The serial loop
        // reports a counter of the same name, so the two can be compared to see that they cull a
        // like scene.
        state.counters["visible"] = static_cast<double>(visible);
    }
    DestroyJobQueue();
}
void BM_UpdateAllRenderersAndCullScene(benchmark::State& state) { RunUpdateAllRenderersAndCullScene(state, true); }
BENCHMARK(BM_UpdateAllRenderersAndCullScene)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same frames with the scene's moves (10,000 SetPosition calls on this thread, the game's own
// work) outside the timing: the update and the cull alone, for the workers' gain on them.
void BM_UpdateAllRenderersAndCullSceneOnly(benchmark::State& state) { RunUpdateAllRenderersAndCullScene(state, false); }
BENCHMARK(BM_UpdateAllRenderersAndCullSceneOnly)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same work in one loop on the main thread over the same scene: the moved transforms, their
// renderers' world matrices and bounds, then the plane test of every renderer's bounds.
void BM_UpdateAndCullSerialLoop(benchmark::State& state)
{
    RendererWorld world;
    // The loop works on its own copy of the bounds, laid out in the table's order, and so leaves
    // the table as it was.
    std::vector<AABB> bounds(world.table.GetBounds(), world.table.GetBounds() + world.table.GetEntryCount());
    std::vector<int32_t> visible(kRendererCount);
    int64_t count = 0;
    for (auto _ : state)
    {
        world.MoveTenPercent();
        // MoveTenPercent has already advanced the frame, so this start index and stride visit
        // exactly the renderers it has just moved.
        for (int i = world.frame % kMovedEvery; i < kRendererCount; i += kMovedEvery)
        {
            BenchRenderer& renderer = *world.renderers[i];
            Matrix4x4f matrix;
            renderer.GetGameObjectPtr()->GetTransform()->GetLocalToWorldMatrix(matrix);
            // Indexed by scene handle and not by i, because the copied bounds follow the order of
            // the table's entries, not the order in which the renderers were created.
            TransformAABB(renderer.GetLocalAABB(), matrix, bounds[renderer.GetSceneHandle()]);
        }
        for (int i = 0; i < kRendererCount; ++i)
            visible[i] = i;
        // The index list is refilled with 0 to 99,999 and wrapped anew each frame, because the
        // cull takes it as its in and out list and leaves the number of survivors in its count.
        VisibleList list = {visible.data(), kRendererCount, 0};
        CullRenderersByFrustum(world.parameters, bounds.data(), list);
        count = list.count;
        benchmark::DoNotOptimize(count);
    }
    // This benchmark never runs the registry after the world is built, so the changes of all its
    // moves are still queued. They are dropped here, while the transforms they belong to are
    // alive.
    GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
    state.counters["visible"] = static_cast<double>(count);
}
BENCHMARK(BM_UpdateAndCullSerialLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

class ChurnProvider : public RenderNodeProvider
{
public:
    ChurnProvider() : RenderNodeProvider(kRendererTypeMesh) {}
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
};

constexpr int kChurnSize = 10000;
constexpr int kChurnOperations = 10000;

// Remove a random entry and append one, kChurnOperations times, on a table of kChurnSize.
void BM_SceneRendererTableChurn(benchmark::State& state)
{
    // Sized once and never grown, because the table keeps pointers to these elements and a
    // reallocation would leave them dangling. Declared ahead of the table, the providers also
    // outlive it.
    std::vector<ChurnProvider> providers(kChurnSize);
    SceneRendererTable table;
    for (ChurnProvider& provider : providers)
        table.AppendEntry(&provider, 0);
    std::mt19937 random(5);
    for (auto _ : state)
    {
        for (int i = 0; i < kChurnOperations; ++i)
        {
            // Each removal is followed by an append, so the count is 10,000 at every draw: the
            // divisor is never zero and the handle lies between 0 and 9,999.
            const int32_t handle = static_cast<int32_t>(random() % static_cast<uint32_t>(table.GetEntryCount()));
            RenderNodeProvider* provider = table.RemoveRenderer(handle);
            table.AppendEntry(provider, 0);
        }
        benchmark::DoNotOptimize(table.GetEntries());
    }
}
BENCHMARK(BM_SceneRendererTableChurn)->Unit(benchmark::kMicrosecond);

// The same churn on three parallel vectors that must stay equal in length and order. No provider
// is told its new index after a swap, which is the work the scene renderer table does on top.
void BM_VectorSwapRemoveChurn(benchmark::State& state)
{
    std::vector<ChurnProvider> providers(kChurnSize);
    std::vector<SceneRendererEntry> entries;
    std::vector<AABB> bounds;
    std::vector<uint8_t> visibility;
    for (ChurnProvider& provider : providers)
    {
        SceneRendererEntry entry = {};
        entry.provider = &provider;
        entries.push_back(entry);
        bounds.push_back(AABB());
        visibility.push_back(0);
    }
    std::mt19937 random(5);
    for (auto _ : state)
    {
        for (int i = 0; i < kChurnOperations; ++i)
        {
            // The same seed and a constant size of 10,000 give the same sequence of indices as the
            // table's benchmark.
            const size_t handle = random() % entries.size();
            // Copied out before the last entry overwrites its slot, since it is appended again
            // below. If the drawn index is already the last one, the three assignments copy an
            // element onto itself and the pops still remove the right one.
            const SceneRendererEntry removed = entries[handle];
            entries[handle] = entries.back();
            bounds[handle] = bounds.back();
            visibility[handle] = visibility.back();
            entries.pop_back();
            bounds.pop_back();
            visibility.pop_back();
            entries.push_back(removed);
            bounds.push_back(AABB());
            visibility.push_back(0);
        }
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_VectorSwapRemoveChurn)->Unit(benchmark::kMicrosecond);
}
