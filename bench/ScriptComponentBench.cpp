// Per-frame cost of script components on the real runtime, each against its native counterpart
// in the same run: one Update pass over 10,000 script components against 10,000 native behaviours
// in the same manager kind, and 10,000 coroutines that yield null, resumed by one update pass of
// the delayed calls, against the Update calls of the same scripts. Per-call costs and ratios are
// reported as counters. Host build only: under the emulator every managed call costs some twenty
// times the native figure.
#include "KavriBuildPaths.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "bench/MonoBenchRuntime.h"
#include "bench/ScriptBenchWorld.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int kBehaviourCount = 10000;

// A native behaviour whose Update does as little as a script's empty one.
class NativeUpdater : public Behaviour
{
public:
    explicit NativeUpdater(MemLabel label) : Behaviour(label), node(this) {}
    const TypeRecord* GetType() const override { return &kTypeRecordBehaviour; }
    void Update() override { benchmark::ClobberMemory(); }
    // The benchmark links the node itself.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    BehaviourListNode node;
};

// One Update pass of 10,000 script components against one of 10,000 native behaviours.
void BM_ScriptUpdateAgainstNativeBehaviours(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    ScriptWorld world(*runtime);
    if (!world.AddScripts("BenchUpdater", kBehaviourCount))
    {
        state.SkipWithError("the benchmark scripts could not be made");
        return;
    }
    BehaviourManager* scripts = GetUpdateBehaviourManager();
    // The native behaviours run in a manager of the same kind, on their own.
    BehaviourManager natives;
    std::vector<std::unique_ptr<NativeUpdater>> nativeObjects;
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        nativeObjects.emplace_back(new NativeUpdater(kMemBaseObject));
        natives.AddBehaviour(nativeObjects.back()->node, 0);
    }
    double scriptSeconds = 0, nativeSeconds = 0;
    for (auto _ : state)
    {
        scriptSeconds += Seconds([&] { scripts->Update(); });
        nativeSeconds += Seconds([&] { natives.Update(); });
    }
    const double calls = double(state.iterations()) * kBehaviourCount;
    state.counters["script_update_ns"] = scriptSeconds * 1e9 / calls;
    state.counters["native_update_ns"] = nativeSeconds * 1e9 / calls;
    state.counters["ratio"] = nativeSeconds > 0 ? scriptSeconds / nativeSeconds : 0;
    state.SetItemsProcessed(int64_t(calls));
    for (auto& native : nativeObjects)
        native->node.Unlink();
}
BENCHMARK(BM_ScriptUpdateAgainstNativeBehaviours)->Unit(benchmark::kMillisecond);

// 10,000 coroutines yielding null, resumed by one update pass, against the same scripts' Update.
void BM_CoroutineYieldNullAgainstUpdate(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    ScriptWorld world(*runtime);
    if (!world.AddScripts("BenchSpinner", kBehaviourCount))
    {
        state.SkipWithError("the benchmark scripts could not be made");
        return;
    }
    BehaviourManager* scripts = GetUpdateBehaviourManager();
    double coroutineSeconds = 0, updateSeconds = 0;
    for (auto _ : state)
    {
        world.NextFrame();
        coroutineSeconds += Seconds([&] { world.Delayed().Update(DelayedCallManager::kRunDynamicFrameRate); });
        updateSeconds += Seconds([&] { scripts->Update(); });
    }
    if (world.Delayed().GetCallCount() != kBehaviourCount)
        state.SkipWithError("the coroutines did not all keep running");
    const double calls = double(state.iterations()) * kBehaviourCount;
    state.counters["coroutine_step_ns"] = coroutineSeconds * 1e9 / calls;
    state.counters["update_ns"] = updateSeconds * 1e9 / calls;
    state.counters["ratio"] = updateSeconds > 0 ? coroutineSeconds / updateSeconds : 0;
    state.SetItemsProcessed(int64_t(calls));
    for (MonoBehaviour* behaviour : world.Scripts())
        StopAllCoroutinesOfBehaviour(behaviour);
}
BENCHMARK(BM_CoroutineYieldNullAgainstUpdate)->Unit(benchmark::kMillisecond);
}
