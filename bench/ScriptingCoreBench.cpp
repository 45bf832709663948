// The scripting core on the real runtime: a ManagedCall of an empty instance method with 0 and 4
// arguments against the runtime's own invoke of the same method, and the wrapper look-up of a
// bound object without a lock against the same look-up under the object mutex. Host build only.
#include "KavriBuildPaths.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "bench/MonoBenchRuntime.h"

#include <benchmark/benchmark.h>

namespace
{
// Measures two costs of the scripting layer against a barer form of the same work: a wrapped
// managed call against the runtime's raw invoke, and the unlocked wrapper look-up against the
// locked one. The call benchmarks share a preparation step that finds the method, makes an
// instance and pins it; they free the handle after their loop. The look-up benchmarks share one
// bound engine object, made on first use and kept for later runs.
struct CallTarget
{
    MonoObject* fixture = nullptr;
    MonoMethod* method = nullptr;
    uint32_t handle = 0;
};

// The benchmark argument picks the method and its parameter count together: 0 looks for Empty with
// none, 4 for Empty4 with four. A handle is taken only on success, so a caller that gets false has
// none to free.
bool Prepare(benchmark::State& state, MonoTestRuntime& runtime, CallTarget& target)
{
    MonoClass* klass = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest", "CallFixture");
    target.method = runtime.FindMethod(klass, state.range(0) == 0 ? "Empty" : "Empty4", int(state.range(0)));
    target.fixture = klass != nullptr ? NewManagedObject(klass) : nullptr;
    if (target.method == nullptr || target.fixture == nullptr)
    {
        state.SkipWithError("the call fixture is missing");
        return false;
    }
    target.handle = g_MonoFunctions.mono_gchandle_new(target.fixture, 1);
    return true;
}

void BM_ManagedCallEmptyMethod(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    CallTarget target;
    // The null test has to come first, because the second operand dereferences runtime.
    if (runtime == nullptr || !Prepare(state, *runtime, target))
        return;
    for (auto _ : state)
    {
        // The call is prepared and its arguments added inside the loop, so the figure covers the
        // whole cost of a call. With argument 4 the values are 0, 1, 2, 3, as in the raw version.
        ManagedCall call = ManagedCall::PrepareOnObject(target.fixture, target.method);
        for (int i = 0; i < state.range(0); ++i)
            call.AddInt(i);
        benchmark::DoNotOptimize(call.Invoke(nullptr));
    }
    g_MonoFunctions.mono_gchandle_free(target.handle);
}
BENCHMARK(BM_ManagedCallEmptyMethod)->Arg(0)->Arg(4);

void BM_RawRuntimeInvokeEmptyMethod(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    CallTarget target;
    if (runtime == nullptr || !Prepare(state, *runtime, target))
        return;
    for (auto _ : state)
    {
        int32_t values[4] = {0, 1, 2, 3};
        // Mono's invoke takes value-type arguments by address. The array is built for the run
        // without arguments too, where the method has no parameters to read from it.
        void* arguments[4] = {&values[0], &values[1], &values[2], &values[3]};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_MonoFunctions.mono_runtime_invoke(target.method, target.fixture, arguments, &exception));
    }
    g_MonoFunctions.mono_gchandle_free(target.handle);
}
BENCHMARK(BM_RawRuntimeInvokeEmptyMethod)->Arg(0)->Arg(4);

// A bound GameObject; its wrapper is made directly from the core module's class.
Object* BoundObject(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return nullptr;
    // Registers the core classes only if no earlier code in the process has already given the type
    // its index.
    if (!kTypeRecordGameObject.HasValidRuntimeTypeIndex())
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    // Kept across calls, so both look-up benchmarks use the same object. A failed attempt leaves
    // it null, and the next call tries again.
    static Object* object = nullptr;
    if (object == nullptr)
    {
        object = ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
        MonoClass* klass = runtime->FindClass(runtime->GetCoreModuleImage(), "KavriEngine", "GameObject");
        if (object == nullptr || klass == nullptr || NewManagedObjectBound(klass, object) == nullptr)
            object = nullptr;
    }
    if (object == nullptr)
        state.SkipWithError("no bound engine object");
    return object;
}

void BM_WrapperLookupUnlocked(benchmark::State& state)
{
    Object* object = BoundObject(state);
    if (object == nullptr)
        return;
    // The object was bound to a wrapper beforehand, so the loop is meant to time finding a
    // wrapper, not making one.
    for (auto _ : state)
        benchmark::DoNotOptimize(GetOrCreateScriptingWrapper(object));
}
BENCHMARK(BM_WrapperLookupUnlocked);

void BM_WrapperLookupLocked(benchmark::State& state)
{
    Object* object = BoundObject(state);
    if (object == nullptr)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetOrCreateScriptingWrapperLocked(object));
}
BENCHMARK(BM_WrapperLookupLocked);
}
