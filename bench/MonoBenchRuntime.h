// The managed runtime the benchmarks that call managed code share: started on first use, one per
// process, up until the program ends. Null, with the benchmark skipped and the reason given, under
// the emulator or when the runtime does not start.
#pragma once

#include "Runtime/Testing/MonoTestRuntime.h"

#include <benchmark/benchmark.h>

inline MonoTestRuntime* BenchManagedRuntime(benchmark::State& state)
{
    if (KAVRI_UNDER_EMULATOR)
    {
        state.SkipWithError("not measured under the emulator");
        return nullptr;
    }
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    static bool started = runtime.IsRunning() || runtime.Start(MonoTestScenario{"Mono", "libmono.so", "v2.0.50727", true});
    if (!started || runtime.GetFixturesImage() == nullptr)
    {
        state.SkipWithError(("the managed runtime did not start: " + runtime.GetStartError()).c_str());
        return nullptr;
    }
    return &runtime;
}
