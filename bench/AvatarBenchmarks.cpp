// The humanoid channel lookup over every channel id against std::lower_bound on a sorted array of
// the same ids, in the same run.
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/HumanoidChannels.h"
#include "Runtime/Utilities/CRC32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
    std::vector<uint32_t> ChannelIds()
    {
        static const bool initialised = (InitializeAvatarRuntime(), true);
        (void)initialised;
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < kHumanoidChannelCount; ++i)
        {
            const EngineString& name = GetHumanoidChannelName(i);
            ids.push_back(ComputeCRC32(name.c_str(), name.size()));
        }
        return ids;
    }

    void BM_FindHumanoidChannel(benchmark::State& state)
    {
        const std::vector<uint32_t> ids = ChannelIds();
        for (auto _ : state)
        {
            for (uint32_t id : ids)
                benchmark::DoNotOptimize(FindHumanoidChannel(id));
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
    }
    BENCHMARK(BM_FindHumanoidChannel);

    void BM_FindHumanoidChannelBaselineLowerBound(benchmark::State& state)
    {
        const std::vector<uint32_t> ids = ChannelIds();
        std::vector<uint32_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        for (auto _ : state)
        {
            for (uint32_t id : ids)
                benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), id) - sorted.begin());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
    }
    BENCHMARK(BM_FindHumanoidChannelBaselineLowerBound);
}
