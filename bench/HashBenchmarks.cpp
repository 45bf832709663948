// Throughput of the engine's CityHash64 and SpookyHash128 against XXH64 over the same buffers.
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdint>
#include <vector>

namespace
{
    // Built once, on the first call, and shared by all three hashes. The buffer is 64 bytes longer
    // than the largest length registered below, and a new Arg must not exceed its 65,600 bytes.
    const std::vector<uint8_t>& HashInput()
    {
        static std::vector<uint8_t> bytes = [] {
            std::vector<uint8_t> data(64 * 1024 + 64);
            // Xorshift state, which must not start at zero: shifts and xors of zero stay zero and
            // would fill the buffer with one value.
            uint32_t x = 2463534242u;
            for (uint8_t& b : data)
            {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = static_cast<uint8_t>(x);
            }
            return data;
        }();
        return bytes;
    }
}

static void BM_Hash_CityHash64(benchmark::State& state)
{
    // The length comes from the registered Arg values: 16 bytes shows mostly the cost per call, 64
    // KiB mostly the bulk speed.
    const size_t length = static_cast<size_t>(state.range(0));
    const uint8_t* data = HashInput().data();
    for (auto _ : state)
    {
        uint64_t h = CityHash64(data, length);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}
BENCHMARK(BM_Hash_CityHash64)->Arg(16)->Arg(256)->Arg(64 * 1024);

static void BM_Hash_SpookyHash128(benchmark::State& state)
{
    const size_t length = static_cast<size_t>(state.range(0));
    const uint8_t* data = HashInput().data();
    for (auto _ : state)
    {
        // Reset in each iteration, so that no call is handed the result of the one before.
        uint64_t h1 = 0, h2 = 0;
        SpookyHash128(data, length, &h1, &h2);
        benchmark::DoNotOptimize(h1);
        benchmark::DoNotOptimize(h2);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}
BENCHMARK(BM_Hash_SpookyHash128)->Arg(16)->Arg(256)->Arg(64 * 1024);

static void BM_Hash_XXH64(benchmark::State& state)
{
    const size_t length = static_cast<size_t>(state.range(0));
    const uint8_t* data = HashInput().data();
    for (auto _ : state)
    {
        // The seed is the constant 0, so every iteration hashes identical input.
        XXH64_hash_t h = XXH64(data, length, 0);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}
BENCHMARK(BM_Hash_XXH64)->Arg(16)->Arg(256)->Arg(64 * 1024);
