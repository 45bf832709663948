// Benchmarks of the transform storage and its change dispatch: local positions of 100,000
// transforms in 1,000 hierarchies set, then the changes collected for one interested system,
// without job workers and over three workers; the setters and the collection also alone; and
// re-parenting throughput within one hierarchy and between two, keeping the world pose.
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Times the transform storage on trees linked by hand, with no game objects. TransformWorld builds
// the trees, registers one system and discards the changes that building left, so that a round of
// SetAllPositions followed by Collect sees only its own changes. The Run functions hold the timing
// loops, and the small BM functions pick the worker count or the kind of move. Type records, the
// change dispatch and the job queue are shared by the whole process, so setup is skipped where an
// earlier benchmark did it, and each run takes down what it added.
constexpr int kHierarchies = 1000;
constexpr int kTransformsPerHierarchy = 100;

// 1,000 roots with 99 children each, one position-interested system watching every slot.
class TransformWorld
{
public:
    TransformWorld()
    {
        // The first benchmark in the process registers the classes; later ones find a valid index
        // and must not register again. It has to come before Make, which caches each object's type
        // index.
        if (!kTypeRecordTransform.HasValidRuntimeTypeIndex())
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        if (Transform::GetTransformChangedSystem() == -1)
            Transform::InitializeClass();
        m_System = GetTransformChangeDispatch()->RegisterSystem(kTransformInterestPosition);
        m_Transforms.reserve(kHierarchies * kTransformsPerHierarchy);
        for (int h = 0; h < kHierarchies; ++h)
        {
            // One root and 99 children make 100 transforms, so 1,000 rounds give the 100,000
            // entries that RunSetAndDispatch checks for.
            Transform* root = Make(nullptr);
            for (int i = 1; i < kTransformsPerHierarchy; ++i)
                Make(root);
            // Called on the root only, once all its children are linked, so that loading meets the
            // complete tree.
            root->OnLoaded();
        }
        for (Transform* t : m_Transforms)
            t->SetChangeSystemInterested(m_System, true);
        // The mask has all 64 bits set, so changes pending for whichever system are dropped and
        // the first Collect does not count the building.
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
    }
    ~TransformWorld()
    {
        GetTransformChangeDispatch()->UnregisterSystem(m_System);
        // Two passes: each transform is cleaned up while its parent and children still exist, and
        // only then is the memory of any of them freed.
        for (Transform* t : m_Transforms)
            t->CleanupBeforeDestroy();
        for (Transform* t : m_Transforms)
            KAVRI_DELETE(t, kMemBaseObject);
    }

    // Callers raise the value by 1 each round, so that consecutive rounds write different
    // positions.
    void SetAllPositions(float value)
    {
        for (Transform* t : m_Transforms)
            t->SetLocalPosition(Vector3f(value, 0.0f, 0.0f));
    }
    int Collect() { return GetTransformChangeDispatch()->GetChangedTransforms(m_System, m_Changed); }

private:
    // Links both directions by hand, the child's parent pointer and the parent's child list; the
    // two must agree before OnLoaded runs.
    Transform* Make(Transform* parent)
    {
        Transform* t = KAVRI_NEW(Transform, kMemBaseObject)(kMemBaseObject);
        Object::CacheTypeIndex(t);
        if (parent != nullptr)
        {
            t->SetParentInternal(parent);
            parent->GetChildrenInternal().push_back(t);
        }
        m_Transforms.push_back(t);
        return t;
    }

    std::vector<Transform*> m_Transforms;
    dynamic_array<TransformHierarchyRef> m_Changed{kMemTempAlloc};
    int m_System = -1;
};

void RunSetAndDispatch(benchmark::State& state, int workers)
{
    if (workers > 0)
        CreateJobQueue("Transform Bench Jobs", "Transform Bench Worker", workers);
    {
        // The inner scope destroys the world before DestroyJobQueue, so its teardown still runs
        // with the queue in place.
        TransformWorld world;
        float value = 1.0f;
        int collected = 0;
        for (auto _ : state)
        {
            world.SetAllPositions(value);
            collected = world.Collect();
            value += 1.0f;
        }
        // Checks the last round only: 1,000 * 100 = 100,000. A smaller count would mean that the
        // time covers less work than the item count claims.
        if (collected != kHierarchies * kTransformsPerHierarchy)
            state.SkipWithError("not every change was collected");
        state.SetItemsProcessed(state.iterations() * kHierarchies * kTransformsPerHierarchy);
    }
    if (workers > 0)
        DestroyJobQueue();
}

void BM_TransformSetPositionsAndDispatch_NoWorkers(benchmark::State& state) { RunSetAndDispatch(state, 0); }
void BM_TransformSetPositionsAndDispatch_ThreeWorkers(benchmark::State& state) { RunSetAndDispatch(state, 3); }

// Nothing collects between rounds, so from the second round on the setters meet transforms whose
// earlier change is still uncollected.
void BM_TransformSetPositionsOnly(benchmark::State& state)
{
    TransformWorld world;
    float value = 1.0f;
    for (auto _ : state)
    {
        world.SetAllPositions(value);
        value += 1.0f;
    }
    state.SetItemsProcessed(state.iterations() * kHierarchies * kTransformsPerHierarchy);
}

void RunDispatchOnly(benchmark::State& state, int workers)
{
    if (workers > 0)
        CreateJobQueue("Transform Bench Jobs", "Transform Bench Worker", workers);
    {
        TransformWorld world;
        float value = 1.0f;
        for (auto _ : state)
        {
            // The positions must be set again each round, or Collect would have nothing new to
            // find; the pause keeps that cost out of the result.
            state.PauseTiming();
            world.SetAllPositions(value);
            value += 1.0f;
            state.ResumeTiming();
            benchmark::DoNotOptimize(world.Collect());
        }
        state.SetItemsProcessed(state.iterations() * kHierarchies * kTransformsPerHierarchy);
    }
    if (workers > 0)
        DestroyJobQueue();
}

// Two roots, the first with two holders and 64 three-transform subtrees under the first holder;
// each step moves one subtree to the other holder of the same tree, or across to the other root
// (and back next time round).
void RunReparenting(benchmark::State& state, bool acrossHierarchies)
{
    constexpr int kSubtrees = 64;
    if (!kTypeRecordTransform.HasValidRuntimeTypeIndex())
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    if (Transform::GetTransformChangedSystem() == -1)
        Transform::InitializeClass();
    // Holds every transform for the teardown: 2 roots, 2 holders and 64 * 3 in the subtrees, 196
    // in all.
    std::vector<Transform*> all;
    auto make = [&all](Transform* parent)
    {
        Transform* t = KAVRI_NEW(Transform, kMemBaseObject)(kMemBaseObject);
        Object::CacheTypeIndex(t);
        if (parent != nullptr)
        {
            t->SetParentInternal(parent);
            parent->GetChildrenInternal().push_back(t);
        }
        all.push_back(t);
        return t;
    };
    Transform* first = make(nullptr);
    Transform* second = make(nullptr);
    Transform* holderA = make(first);
    Transform* holderB = make(first);
    std::vector<Transform*> subtrees;
    for (int i = 0; i < kSubtrees; ++i)
    {
        Transform* top = make(holderA);
        top->SetStoredLocalValues(Vector3f(float(i), 1.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 2.0f, 1.0f));
        // The inner call makes a child of the top and the outer one a grandchild, a chain of three
        // transforms.
        make(make(top));
        subtrees.push_back(top);
    }
    first->OnLoaded();
    second->OnLoaded();
    size_t index = 0;
    int64_t moves = 0;
    for (auto _ : state)
    {
        Transform* moved = subtrees[index];
        // The target always differs from the current parent, so no step is a move to the same
        // place. Across trees, subtree 0 goes from holderA to the second root at step 0 and
        // returns at step 64, when the index has wrapped round.
        Transform* target = acrossHierarchies ? (moved->GetParent() == second ? holderA : second)
                                              : (moved->GetParent() == holderA ? holderB : holderA);
        benchmark::DoNotOptimize(Transform::SetParent(moved, target, Transform::kWorldPositionStays));
        index = (index + 1) % subtrees.size();
        ++moves;
    }
    // Drops the changes that the moves left in the shared dispatch while the transforms still
    // exist.
    GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
    // An item is one SetParent call, not one transform, though each call carries three of them.
    state.SetItemsProcessed(moves);
    for (Transform* t : all)
        t->CleanupBeforeDestroy();
    for (Transform* t : all)
        KAVRI_DELETE(t, kMemBaseObject);
}

void BM_TransformReparentWithinHierarchy(benchmark::State& state) { RunReparenting(state, false); }
void BM_TransformReparentAcrossHierarchies(benchmark::State& state) { RunReparenting(state, true); }

void BM_TransformDispatchOnly_NoWorkers(benchmark::State& state) { RunDispatchOnly(state, 0); }
void BM_TransformDispatchOnly_ThreeWorkers(benchmark::State& state) { RunDispatchOnly(state, 3); }
}

BENCHMARK(BM_TransformSetPositionsAndDispatch_NoWorkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformSetPositionsAndDispatch_ThreeWorkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformSetPositionsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformDispatchOnly_NoWorkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformDispatchOnly_ThreeWorkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformReparentWithinHierarchy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformReparentAcrossHierarchies)->Unit(benchmark::kMicrosecond);
