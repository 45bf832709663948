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

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int kBehaviourCount = 10000;
constexpr int kPerGameObject = 100;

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

// The script component's world: script manager, behaviour managers, delayed calls, game objects.
class ScriptWorld
{
public:
    explicit ScriptWorld(MonoTestRuntime& runtime) : m_Runtime(runtime)
    {
        InstallScriptingRuntimeProvider();
        InstallFixtureImageTable(runtime.GetCoreModuleImage());
        m_Manager = new MonoManager(kMemManager);
        FillCommonManagedClasses(m_Manager->GetCommonManagedClassTable());
        m_Manager->RebuildTypeTables();
        BuildCoreScriptingClasses();
        RegisterCoroutineInternalCalls();
        BehaviourCleanupClass();
        BehaviourInitializeClass();
        m_Delayed = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, m_Delayed);
        m_Objects.reset(new SceneObjects());
        TimeManagerClocks& clocks = GetTimeManagerClocks();
        clocks.fixedTime = clocks.frameTime = clocks.currentTime = 1.0;
        clocks.frameCount = 1;
    }
    ~ScriptWorld()
    {
        for (MonoBehaviour* behaviour : m_Scripts)
        {
            GameObject* gameObject = behaviour->GetGameObjectPtr();
            gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(behaviour)));
            DeleteObject(behaviour);
        }
        m_Objects.reset();
        DeleteObject(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, nullptr);
        BehaviourCleanupClass();
        delete m_Manager;
        SetScriptingImageTableProvider(nullptr);
        RemoveScriptingRuntimeProvider();
    }
    bool AddScripts(const char* className, int count)
    {
        MonoClass* klass = m_Runtime.FindClass(m_Runtime.GetFixturesImage(), "KavriTest.Lifecycle", className);
        if (klass == nullptr)
            return false;
        GameObject* gameObject = nullptr;
        for (int i = 0; i < count; ++i)
        {
            if (i % kPerGameObject == 0)
                gameObject = m_Objects->MakeGameObject("B");
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
            behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
            if (!behaviour->CreateManagedInstance(true))
                return false;
            gameObject->AddComponentInternal(behaviour);
            m_Scripts.push_back(behaviour);
        }
        // Start runs now, not inside the timed passes.
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
        return true;
    }
    void NextFrame()
    {
        TimeManagerClocks& clocks = GetTimeManagerClocks();
        ++clocks.frameCount;
        clocks.frameTime += 0.02;
        clocks.currentTime = clocks.fixedTime = clocks.frameTime;
    }
    DelayedCallManager& Delayed() { return *m_Delayed; }
    const std::vector<MonoBehaviour*>& Scripts() const { return m_Scripts; }

private:
    MonoTestRuntime& m_Runtime;
    MonoManager* m_Manager = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    std::unique_ptr<SceneObjects> m_Objects;
    std::vector<MonoBehaviour*> m_Scripts;
};

template<class F>
double Seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
