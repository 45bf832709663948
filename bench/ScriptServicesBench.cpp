// Script-facing services on the real runtime, each against its baseline in the same run:
// GetComponent by script class against by engine type on a game object of 10 components,
// SendMessage to 1,000 game objects against direct managed calls of the same method, and
// FindObjectsOfType over 10,000 script components against the native CollectObjectsOfType of the
// same type. Per-call costs and ratios are reported as counters. Host build only.
#include "KavriBuildPaths.h"
#include "Runtime/Mono/Manager/ComponentQueries.h"
#include "Runtime/Mono/Manager/ScriptMessages.h"
#include "Runtime/Mono/Manager/ScriptObjectServices.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "bench/MonoBenchRuntime.h"
#include "bench/ScriptBenchWorld.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
MonoClass* FixtureClass(MonoTestRuntime& runtime, const char* nameSpace, const char* name)
{
    return runtime.FindClass(runtime.GetFixturesImage(), nameSpace, name);
}

// One game object of 10 components: its transform, 8 of one script class, 1 of another last.
// The script query walks to the last one; the engine-type query finds the transform first, and a
// script class found second is the like-for-like position.
void BM_GetComponentByScriptClassAgainstEngineType(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    ScriptWorld world(*runtime);
    MonoClass* many = FixtureClass(*runtime, "KavriTest.Queries", "QueriedA");
    MonoClass* last = FixtureClass(*runtime, "KavriTest.Queries", "QueriedC");
    GameObject* gameObject = world.MakeGameObject();
    bool made = many != nullptr && last != nullptr;
    for (int i = 0; made && i < 8; ++i)
        made = world.AddScript(gameObject, many) != nullptr;
    made = made && world.AddScript(gameObject, last) != nullptr;
    MonoObject* transformWrapper = made ? GetOrCreateScriptingWrapper(gameObject->GetTransform()) : nullptr;
    if (!made || transformWrapper == nullptr || gameObject->GetComponentCount() != 10)
    {
        state.SkipWithError("the benchmark game object could not be made");
        return;
    }
    MonoObject* lastType = GetSystemTypeOfClass(last);
    MonoObject* secondType = GetSystemTypeOfClass(many);
    MonoObject* engineType = GetSystemTypeOfClass(GetManagedObjectClass(transformWrapper));
    constexpr int kCalls = 1000;
    double lastSeconds = 0, secondSeconds = 0, engineSeconds = 0;
    for (auto _ : state)
    {
        lastSeconds += Seconds([&] {
            for (int i = 0; i < kCalls; ++i)
                benchmark::DoNotOptimize(GetComponentFastPath(gameObject, lastType));
        });
        secondSeconds += Seconds([&] {
            for (int i = 0; i < kCalls; ++i)
                benchmark::DoNotOptimize(GetComponentFastPath(gameObject, secondType));
        });
        engineSeconds += Seconds([&] {
            for (int i = 0; i < kCalls; ++i)
                benchmark::DoNotOptimize(GetComponentFastPath(gameObject, engineType));
        });
    }
    if (GetComponentFastPath(gameObject, lastType) != world.Scripts().back()->GetInstance()
        || GetComponentFastPath(gameObject, engineType) != transformWrapper)
        state.SkipWithError("the queries found the wrong components");
    const double calls = double(state.iterations()) * kCalls;
    state.counters["script_class_last_ns"] = lastSeconds * 1e9 / calls;
    state.counters["script_class_second_ns"] = secondSeconds * 1e9 / calls;
    state.counters["engine_type_first_ns"] = engineSeconds * 1e9 / calls;
    state.counters["ratio_second_to_engine"] = engineSeconds > 0 ? secondSeconds / engineSeconds : 0;
    state.SetItemsProcessed(int64_t(calls));
}
BENCHMARK(BM_GetComponentByScriptClassAgainstEngineType)->Unit(benchmark::kMillisecond);

// SendMessage("Update") to 1,000 game objects of one script each against calling the same method
// of the same 1,000 instances directly.
void BM_SendMessageAgainstDirectManagedCalls(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    constexpr int kObjects = 1000;
    ScriptWorld world(*runtime);
    if (!world.AddScripts("BenchUpdater", kObjects, "KavriTest.Lifecycle", 1))
    {
        state.SkipWithError("the benchmark scripts could not be made");
        return;
    }
    std::vector<GameObject*> gameObjects;
    for (MonoBehaviour* behaviour : world.Scripts())
        gameObjects.push_back(behaviour->GetGameObjectPtr());
    MonoMethod* update = FindManagedMethodByName(world.Scripts().front()->GetManagedClass(), "Update", 0);
    if (update == nullptr)
    {
        state.SkipWithError("the benchmark script has no Update");
        return;
    }
    const EngineString name("Update");
    double sendSeconds = 0, directSeconds = 0;
    for (auto _ : state)
    {
        sendSeconds += Seconds([&] {
            for (GameObject* gameObject : gameObjects)
                SendScriptMessage(gameObject, name, nullptr);
        });
        directSeconds += Seconds([&] {
            for (MonoBehaviour* behaviour : world.Scripts())
            {
                ManagedCall call = ManagedCall::PrepareOnObject(behaviour->GetInstance(), update);
                call.InvokeVoid(nullptr);
            }
        });
    }
    const double calls = double(state.iterations()) * kObjects;
    state.counters["send_message_ns"] = sendSeconds * 1e9 / calls;
    state.counters["direct_call_ns"] = directSeconds * 1e9 / calls;
    state.counters["ratio"] = directSeconds > 0 ? sendSeconds / directSeconds : 0;
    state.SetItemsProcessed(int64_t(calls));
}
BENCHMARK(BM_SendMessageAgainstDirectManagedCalls)->Unit(benchmark::kMillisecond);

// FindObjectsOfType over 10,000 script components (wrappers made beforehand, as a running game
// has them) against collecting the same native objects sorted by instance id.
void BM_FindObjectsOfTypeAgainstNativeCollect(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    constexpr int kObjects = 10000;
    ScriptWorld world(*runtime);
    if (!world.AddScripts("QueriedC", kObjects, "KavriTest.Queries", 100))
    {
        state.SkipWithError("the benchmark scripts could not be made");
        return;
    }
    MonoObject* type = GetSystemTypeOfClass(world.Scripts().front()->GetManagedClass());
    dynamic_array<Object*> objects(kMemTempAlloc);
    double findSeconds = 0, collectSeconds = 0;
    uint32_t found = 0;
    for (auto _ : state)
    {
        findSeconds += Seconds([&] {
            MonoObject* array = FindAllObjectsOfType(type, kFindSceneObjects);
            found = GetManagedArrayLength(array);
        });
        collectSeconds += Seconds([&] {
            objects.clear();
            CollectObjectsOfType(&kTypeRecordMonoBehaviour, objects, true);
            benchmark::DoNotOptimize(objects.data());
        });
    }
    if (found != uint32_t(kObjects) || objects.size() < size_t(kObjects))
        state.SkipWithError("the searches did not find every script component");
    state.counters["find_objects_ms"] = findSeconds * 1e3 / double(state.iterations());
    state.counters["native_collect_ms"] = collectSeconds * 1e3 / double(state.iterations());
    state.counters["ratio"] = collectSeconds > 0 ? findSeconds / collectSeconds : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_FindObjectsOfTypeAgainstNativeCollect)->Unit(benchmark::kMillisecond);
}
