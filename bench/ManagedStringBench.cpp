// Managed strings to engine text on the real runtime: ManagedStringToString (the stack path for
// ASCII strings of up to 256 units, the runtime's conversion beyond) against the runtime's own
// mono_string_to_utf8 and release, for 16, 256 and 4,096 ASCII units, both in the same run, with
// their ratio as a counter. Host build only.
#include "KavriBuildPaths.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "bench/MonoBenchRuntime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace
{
constexpr int kConversionsPerRound = 200;

void BM_ManagedStringToStringAgainstRuntimeConversion(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    const std::string text(size_t(state.range(0)), 'k');
    MonoString* managed = runtime->NewString(text.c_str());
    const uint32_t handle = g_MonoFunctions.mono_gchandle_new(reinterpret_cast<MonoObject*>(managed), 1);
    ScriptingStringPtr string = reinterpret_cast<ScriptingStringPtr>(managed);
    double engineSeconds = 0;
    double runtimeSeconds = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kConversionsPerRound; ++i)
        {
            EngineString converted = ManagedStringToString(string);
            benchmark::DoNotOptimize(converted.c_str());
        }
        auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kConversionsPerRound; ++i)
        {
            char* utf8 = g_MonoFunctions.mono_string_to_utf8(managed);
            benchmark::DoNotOptimize(utf8);
            g_MonoFunctions.mono_kavri_g_free(utf8);
        }
        auto end = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        runtimeSeconds += std::chrono::duration<double>(end - middle).count();
    }
    g_MonoFunctions.mono_gchandle_free(handle);
    const double conversions = double(state.iterations()) * kConversionsPerRound;
    state.counters["engine_ns"] = engineSeconds * 1e9 / conversions;
    state.counters["runtime_ns"] = runtimeSeconds * 1e9 / conversions;
    state.counters["ratio"] = runtimeSeconds > 0 ? engineSeconds / runtimeSeconds : 0;
    state.SetItemsProcessed(int64_t(conversions));
}
BENCHMARK(BM_ManagedStringToStringAgainstRuntimeConversion)->Arg(16)->Arg(256)->Arg(4096);
}
