// The cost of crossing between native and managed code on the real runtime, each against its
// plain counterpart measured in the same run: an empty static managed method invoked through the
// runtime against a plain C call through a function pointer, and a C# internal call against an
// empty C# static call. Each pair reports its ratio as a counter. Host build only: under the
// emulator every crossing costs some twenty times the native figure.
#include "KavriBuildPaths.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "bench/MonoBenchRuntime.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int kCallsPerRound = 1000;

__attribute__((noinline)) void EmptyNativeFunction()
{
    benchmark::ClobberMemory();
}

double SecondsOf(void (*round)(void*), void* context)
{
    const auto start = std::chrono::steady_clock::now();
    round(context);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct InvokeContext
{
    const MonoFunctionTable* table;
    MonoMethod* method;
    void** arguments;
};

void InvokeRound(void* context)
{
    InvokeContext& invoke = *static_cast<InvokeContext*>(context);
    for (int i = 0; i < kCallsPerRound; ++i)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(invoke.table->mono_runtime_invoke(invoke.method, nullptr, invoke.arguments, &exception));
    }
}

void PointerRound(void* context)
{
    void (*volatile function)() = &EmptyNativeFunction;
    for (int i = 0; i < kCallsPerRound; ++i)
        function();
}

void OneInvoke(void* context)
{
    InvokeContext& invoke = *static_cast<InvokeContext*>(context);
    MonoObject* exception = nullptr;
    benchmark::DoNotOptimize(invoke.table->mono_runtime_invoke(invoke.method, nullptr, invoke.arguments, &exception));
}

// Runtime invoke of an empty static method against a function-pointer call.
void BM_RuntimeInvokeAgainstFunctionPointer(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    InvokeContext invoke{&runtime->Table(), runtime->FindFixtureMethod("CallCostFixture", "Empty", 0), nullptr};
    if (invoke.method == nullptr)
    {
        state.SkipWithError("CallCostFixture.Empty is missing");
        return;
    }
    double invokeSeconds = 0;
    double pointerSeconds = 0;
    for (auto _ : state)
    {
        invokeSeconds += SecondsOf(InvokeRound, &invoke);
        pointerSeconds += SecondsOf(PointerRound, nullptr);
    }
    const double calls = double(state.iterations()) * kCallsPerRound;
    state.counters["invoke_ns"] = invokeSeconds * 1e9 / calls;
    state.counters["pointer_ns"] = pointerSeconds * 1e9 / calls;
    state.counters["ratio"] = pointerSeconds > 0 ? invokeSeconds / pointerSeconds : 0;
    state.SetItemsProcessed(int64_t(calls));
}
BENCHMARK(BM_RuntimeInvokeAgainstFunctionPointer);

// Inside managed code: a loop of internal calls into an empty C function against a loop of calls
// of an empty C# static method; one runtime invoke per loop of kCallsPerRound calls.
void BM_InternalCallAgainstManagedStaticCall(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    int32_t count = kCallsPerRound;
    void* arguments[] = {&count};
    InvokeContext internalCalls{&runtime->Table(), runtime->FindFixtureMethod("CallCostFixture", "CallInternal", 1), arguments};
    InvokeContext staticCalls{&runtime->Table(), runtime->FindFixtureMethod("CallCostFixture", "CallStatic", 1), arguments};
    if (internalCalls.method == nullptr || staticCalls.method == nullptr)
    {
        state.SkipWithError("CallCostFixture.CallInternal or CallStatic is missing");
        return;
    }
    double internalSeconds = 0;
    double staticSeconds = 0;
    for (auto _ : state)
    {
        internalSeconds += SecondsOf(OneInvoke, &internalCalls);
        staticSeconds += SecondsOf(OneInvoke, &staticCalls);
    }
    const double calls = double(state.iterations()) * kCallsPerRound;
    state.counters["internal_call_ns"] = internalSeconds * 1e9 / calls;
    state.counters["static_call_ns"] = staticSeconds * 1e9 / calls;
    state.counters["ratio"] = staticSeconds > 0 ? internalSeconds / staticSeconds : 0;
    state.SetItemsProcessed(int64_t(calls));
}
BENCHMARK(BM_InternalCallAgainstManagedStaticCall);
} // namespace
