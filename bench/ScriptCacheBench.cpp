// A script-cache hit (GetOrCreateMonoScriptCache of a registered class: the manager in slot 5,
// the key, the map) against its baseline, a plain hash-map lookup of the same key in a map of the
// same size, both timed in the same run; the ratio is reported as a counter. The classes are
// never touched on a hit, so stand-in addresses serve as classes and no runtime is needed.
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <new>

namespace
{
constexpr int kClassCount = 64;
constexpr int kLookupsPerRound = 1000;

// Addresses as a runtime's classes would have them: 16-byte aligned, spread over a heap.
MonoClass* StandInClass(int index)
{
    return reinterpret_cast<MonoClass*>(uintptr_t(0x08400000) + uintptr_t(index) * 0x1A0);
}

void BM_ScriptCacheHitAgainstPlainHashMap(benchmark::State& state)
{
    MonoManager manager(kMemManager);
    ScriptCacheMap plain(kMemTempAlloc);
    for (int i = 0; i < kClassCount; ++i)
    {
        // Registered as a retained record is: the map's reference only.
        void* memory = KavriMallocAligned(sizeof(MonoScriptCache), kMemScriptManager, 16, __FILE__, __LINE__);
        MonoScriptCache* record = new (memory) MonoScriptCache{1, StandInClass(i), dynamic_array<MonoMethod*>(kMemDynamicArray),
            kScriptTypeClassNotDerived, GetScriptCacheKey(StandInClass(i)), 0, 0, 0, nullptr};
        manager.RegisterScriptCache(record);
        plain[record->m_MapKey] = record;
    }
    MonoClass* wanted = StandInClass(kClassCount / 3);
    const ScriptCacheKey key = GetScriptCacheKey(wanted);
    double cacheSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLookupsPerRound; ++i)
        {
            MonoClass* klass = wanted;
            benchmark::DoNotOptimize(klass);
            benchmark::DoNotOptimize(GetOrCreateMonoScriptCache(klass, false, nullptr, 0));
        }
        auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kLookupsPerRound; ++i)
        {
            ScriptCacheKey probe = key;
            benchmark::DoNotOptimize(probe);
            auto* slot = plain.Find(probe);
            benchmark::DoNotOptimize(slot != nullptr ? slot->value : nullptr);
        }
        auto end = std::chrono::steady_clock::now();
        cacheSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    if (GetOrCreateMonoScriptCache(wanted, false, nullptr, 0) != plain.Find(key)->value)
        state.SkipWithError("the script cache did not hit");
    const double lookups = double(state.iterations()) * kLookupsPerRound;
    state.counters["cache_hit_ns"] = cacheSeconds * 1e9 / lookups;
    state.counters["hash_map_ns"] = plainSeconds * 1e9 / lookups;
    state.counters["ratio"] = plainSeconds > 0 ? cacheSeconds / plainSeconds : 0;
    state.SetItemsProcessed(int64_t(lookups));
}
BENCHMARK(BM_ScriptCacheHitAgainstPlainHashMap);
}
