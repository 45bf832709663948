// The positions a damaged-data sweep visits: every one in an ordinary run; under the race check,
// whose instrumented reads make a full sweep take its whole time limit on one thread, the
// environment's KAVRI_SWEEP_SAMPLE (set by Tools/test-threads.sh) names how many to visit: the
// first and last few (the header and the end, where refusals cluster) and the rest drawn from a
// seeded generator (KAVRI_SWEEP_SEED, or a fixed seed), so a failure there reproduces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

inline std::vector<size_t> SweepPositions(size_t count)
{
    std::vector<size_t> positions;
    const char* sample = std::getenv("KAVRI_SWEEP_SAMPLE");
    const size_t wanted = sample != nullptr ? size_t(std::strtoull(sample, nullptr, 10)) : 0;
    if (wanted == 0 || wanted >= count)
    {
        for (size_t i = 0; i < count; ++i)
            positions.push_back(i);
        return positions;
    }
    const char* seedText = std::getenv("KAVRI_SWEEP_SEED");
    uint64_t state = seedText != nullptr ? std::strtoull(seedText, nullptr, 10) : 0x9e3779b97f4a7c15ull;
    std::vector<bool> taken(count, false);
    const size_t edge = wanted / 8 < count / 2 ? wanted / 8 : count / 2;
    for (size_t i = 0; i < edge; ++i)
    {
        taken[i] = true;
        taken[count - 1 - i] = true;
    }
    size_t chosen = 0;
    for (bool t : taken)
        chosen += t ? 1 : 0;
    while (chosen < wanted)
    {
        // splitmix64: small, seeded, the same sequence on every machine.
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        const size_t at = size_t(z % count);
        if (!taken[at])
        {
            taken[at] = true;
            ++chosen;
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (taken[i])
            positions.push_back(i);
    }
    return positions;
}
