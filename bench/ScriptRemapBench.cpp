// Reference remapping of script fields against the engine's own: 10,000 references in one script
// array, each id through the functor and resolved back to its wrapper, against a native class
// holding 10,000 PPtr fields in one vector, in the same run. Host build only.
#include "KavriBuildPaths.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "bench/MonoBenchRuntime.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// Runs the same id remapping over a script instance and over a native vector of references, and
// reports the time of each and their ratio. Two small adapters give both sides a Transfer method,
// so one template can time either. Each side has its own counting functor, and the totals are
// compared after the loop to show that both visited equally many references. The script instance
// is pinned and its cache retained for as long as the adapter points at them.
constexpr int kReferenceCount = 10000;

struct NativeReferences
{
    dynamic_array<PPtr<Object>> targets{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targets, "targets");
    }
};

// Borrows its three pointers and owns none of them; the benchmark holds the pinned handle and the
// cache reference that keep them valid.
struct ScriptReferences
{
    MonoObject* instance;
    MonoClass* klass;
    MonoScriptCache* cache;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptInstance(transfer, instance, klass, cache);
    }
};

// Hands every id back unchanged, counting them.
struct SameIDFunctor : GenerateIDFunctor
{
    int64_t calls = 0;
    // Returning the same id leaves the references as they were, so each round starts from the same
    // data.
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        ++calls;
        return instanceID;
    }
};

template<class Value>
double Remap(Value& value, SameIDFunctor& functor)
{
    // The clock starts before the transfer object is made, so its construction counts equally on
    // both sides.
    const auto start = std::chrono::steady_clock::now();
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    value.Transfer(remap);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScriptRemapAgainstNativeRemap(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    MonoManager* manager = CreateFixtureScriptManager();
    CreateSerializationHandlerSets();
    MonoClass* klass = runtime->FindClass(runtime->GetFixturesImage(), "KavriTest.Serialization", "ManyReferencesScript");
    Object* objects[2];
    MonoObject* wrappers[2];
    for (int i = 0; i < 2; ++i)
    {
        objects[i] = ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
        wrappers[i] = GetOrCreateScriptingWrapper(objects[i]);
    }
    MonoObject* instance = NewManagedObject(klass);
    int32_t count = kReferenceCount;
    // References go in as they are, while the int goes in by address, as Mono's invoke expects.
    // The instance is an ordinary first argument and the call target is null, so Fill is invoked
    // as a static method.
    void* arguments[] = {instance, wrappers[0], wrappers[1], &count};
    runtime->Invoke(runtime->FindMethod(klass, "Fill", 4), nullptr, arguments, nullptr);
    // The second argument asks for a pinned handle: the adapter below keeps a raw pointer, so the
    // object must neither move nor be collected during the loop.
    const uint32_t pin = runtime->Table().mono_gchandle_new(instance, 1);
    MonoScriptCache* record = GetOrCreateMonoScriptCache(klass, false, nullptr, 0);
    RetainMonoScriptCache(record);
    ScriptReferences script = {instance, klass, record};
    NativeReferences native;
    // The lowest bit of i alternates the two objects: 0, 2, 4 pick the first and 1, 3, 5 the
    // second, 5,000 references each.
    for (int i = 0; i < kReferenceCount; ++i)
        native.targets.push_back(PPtr<Object>(objects[i & 1]->GetInstanceID()));

    SameIDFunctor scriptCalls;
    SameIDFunctor nativeCalls;
    double scriptSeconds = 0;
    double nativeSeconds = 0;
    for (auto _ : state)
    {
        scriptSeconds += Remap(script, scriptCalls);
        nativeSeconds += Remap(native, nativeCalls);
    }
    // Both counters run on over all iterations, so they match only if the two sides visited the
    // same total. Otherwise the ratio would compare unequal work, and the run is marked as failed.
    if (scriptCalls.calls != nativeCalls.calls)
        state.SkipWithError("the script and the native class visited different counts of references");
    const double rounds = double(state.iterations());
    state.counters["script_ms"] = scriptSeconds * 1e3 / rounds;
    state.counters["native_ms"] = nativeSeconds * 1e3 / rounds;
    state.counters["ratio"] = nativeSeconds > 0 ? scriptSeconds / nativeSeconds : 0;
    state.SetItemsProcessed(int64_t(rounds) * kReferenceCount);

    // The handle and the cache reference are given up only after the last timed pass, and the
    // handler sets and manager go after the objects that were made while they existed.
    runtime->Table().mono_gchandle_free(pin);
    ReleaseMonoScriptCache(record);
    for (Object* object : objects)
        DeleteObject(object);
    DestroySerializationHandlerSets();
    DestroyFixtureScriptManager(manager);
}
BENCHMARK(BM_ScriptRemapAgainstNativeRemap)->Unit(benchmark::kMillisecond);
} // namespace
