// The render loops' introsort against std::sort on the depth-pass entries of 100,000 objects,
// keyed like a scene's: a few materials and sub-shaders, depth buckets spread over the view.
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/RenderLoops/Common/RenderObjectSorting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Fills count entries from a fixed seed, so both sorts in this file are handed the same sequence.
// The random() calls inside the MakeRenderPassKey argument list have no defined order, so the
// exact keys may differ between compilers, but not between the two benchmarks of one build.
std::vector<DepthPassEntry> MakeEntries(size_t count)
{
    std::mt19937 random(110);
    std::uniform_real_distribution<float> depth(0.3f, 1000.0f);
    std::vector<DepthPassEntry> entries(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Yields even numbers from -40 (0 * 2 - 40) to 86 (63 * 2 - 40), so the key builder sees
        // negative as well as positive materials, 64 different ones in all.
        const int32_t material = int32_t(random() % 64) * 2 - 40;
        entries[i].passKey = MakeRenderPassKey(int32_t(random() % 3), random() % 8 == 0, random() % 16, GetDepthBucket(depth(random)), material,
            random() % 4);
        entries[i].nodeIndex = int32_t(i);
        entries[i].subShaderIndex = 0;
        entries[i].shader = nullptr;
        entries[i].materialIndex = int32_t(random() % 3);
    }
    return entries;
}
}

static void BM_PassKeySort_RenderLoopIntroSort(benchmark::State& state)
{
    const std::vector<DepthPassEntry> source = MakeEntries(size_t(state.range(0)));
    std::vector<DepthPassEntry> entries;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The last iteration left the entries sorted, so the shuffled source is copied back before
        // each sort. After the first copy the vector already has the capacity and the assignment
        // allocates nothing.
        entries = source;
        state.ResumeTiming();
        SortDepthPassEntries(entries.data(), entries.data() + entries.size(), int(entries.size()));
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PassKeySort_RenderLoopIntroSort)->Arg(100000);

static void BM_PassKeySort_StdSort(benchmark::State& state)
{
    const std::vector<DepthPassEntry> source = MakeEntries(size_t(state.range(0)));
    std::vector<DepthPassEntry> entries;
    for (auto _ : state)
    {
        state.PauseTiming();
        entries = source;
        state.ResumeTiming();
        // The lambda gives std::sort a comparator type of its own, which lets the compiler inline
        // DepthPassEntryLess instead of calling it through a function pointer.
        std::sort(entries.begin(), entries.end(), [](const DepthPassEntry& a, const DepthPassEntry& b) { return DepthPassEntryLess(a, b); });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PassKeySort_StdSort)->Arg(100000);
