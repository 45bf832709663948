// Benchmarks of the engine's string and hash map against the standard library's counterparts.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>

// Times appending, inserting and finding in pairs, where both sides use the same loop, data and
// argument sizes, so results compare at equal arguments. The append and insert runs build and
// destroy their container inside the timed loop, so growth and release are part of the result. The
// find runs fill the map once beforehand and time lookups alone.
static const char kPiece[] = "piece-8!";

// The length of 8 is passed explicitly, which leaves out the terminator of the piece. Nothing is
// reserved up front; an argument of 1024 ends at 8,192 characters.
static void BM_StringAppend_EngineString(benchmark::State& state)
{
    const int64_t count = state.range(0);
    for (auto _ : state)
    {
        EngineString s;
        for (int64_t i = 0; i < count; ++i)
            s.Append(kPiece, 8);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StringAppend_EngineString)->Arg(1)->Arg(16)->Arg(1024);

static void BM_StringAppend_StdString(benchmark::State& state)
{
    const int64_t count = state.range(0);
    for (auto _ : state)
    {
        std::string s;
        for (int64_t i = 0; i < count; ++i)
            s.append(kPiece, 8);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StringAppend_StdString)->Arg(1)->Arg(16)->Arg(1024);

// Keys spread like instance ids: negative, moving by 2.
static int32_t KeyAt(int64_t i)
{
    // Gives -2, -4, -6 and so on for i = 0, 1, 2. Every key is even, so a key plus one is odd and
    // never in the map; the find benchmarks build their misses from that.
    return static_cast<int32_t>(-2 * i - 2);
}

static void BM_HashMapInsert_HashMap(benchmark::State& state)
{
    const int64_t count = state.range(0);
    for (auto _ : state)
    {
        IntPointerHashMap map;
        for (int64_t i = 0; i < count; ++i)
            map.Insert(KeyAt(i))->value = &map;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HashMapInsert_HashMap)->Arg(64)->Arg(4096);

static void BM_HashMapInsert_StdUnorderedMap(benchmark::State& state)
{
    const int64_t count = state.range(0);
    for (auto _ : state)
    {
        std::unordered_map<int32_t, void*> map;
        for (int64_t i = 0; i < count; ++i)
            map[KeyAt(i)] = &map;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HashMapInsert_StdUnorderedMap)->Arg(64)->Arg(4096);

static void BM_HashMapFind_HashMap(benchmark::State& state)
{
    const int64_t count = state.range(0);
    IntPointerHashMap map;
    for (int64_t i = 0; i < count; ++i)
        map.Insert(KeyAt(i))->value = &map;
    // Parity picks the outcome: i = 0 looks for -2 + 1 = -1 and misses, i = 1 looks for -4 and
    // hits. The remainder by count keeps the index within the inserted keys.
    int64_t i = 0;
    for (auto _ : state)
    {
        // Every other lookup misses.
        benchmark::DoNotOptimize(map.Find((i & 1) ? KeyAt(i % count) : KeyAt(i % count) + 1));
        ++i;
    }
    // One lookup per iteration, so unlike the insert runs this isn't multiplied by count.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashMapFind_HashMap)->Arg(64)->Arg(4096);

static void BM_HashMapFind_StdUnorderedMap(benchmark::State& state)
{
    const int64_t count = state.range(0);
    std::unordered_map<int32_t, void*> map;
    for (int64_t i = 0; i < count; ++i)
        map[KeyAt(i)] = &map;
    int64_t i = 0;
    for (auto _ : state)
    {
        auto it = map.find((i & 1) ? KeyAt(i % count) : KeyAt(i % count) + 1);
        benchmark::DoNotOptimize(it);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashMapFind_StdUnorderedMap)->Arg(64)->Arg(4096);
