// The least any loader must do with a data file, measured beside the loads so that each load is
// one ratio in one run: read(2) of the whole file through a reused buffer, and every object given
// its own block and a copy of its stored bytes as they arrive.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// Where each object's bytes lie in the file, in file order.
struct LoadBaselineFile
{
    std::string path;
    uint64_t bytes = 0;
    std::vector<uint32_t> objectStarts;
    std::vector<uint32_t> objectSizes;
};

// One pass: false when the file could not be read. The blocks stay for the caller to free.
inline bool ReadAllocateAndCopyOnce(const LoadBaselineFile& file, std::vector<uint8_t>& buffer, std::vector<void*>& blocks)
{
    const size_t bufferBytes = buffer.size();
    const int fd = open(file.path.c_str(), O_RDONLY);
    // The buffer holds the file's bytes [windowStart, windowEnd).
    uint64_t windowStart = 0;
    uint64_t windowEnd = 0;
    bool failed = fd < 0;
    for (size_t i = 0; i < file.objectStarts.size() && !failed; ++i)
    {
        const uint64_t start = file.objectStarts[i];
        const uint32_t size = file.objectSizes[i];
        if (size > bufferBytes)
        {
            failed = true;
            break;
        }
        while (start + size > windowEnd)
        {
            // Keep what is still ahead, fill the rest.
            const uint64_t keepFrom = std::min(start, windowEnd);
            const size_t kept = size_t(windowEnd - keepFrom);
            memmove(buffer.data(), buffer.data() + (keepFrom - windowStart), kept);
            windowStart = keepFrom;
            const ssize_t got = read(fd, buffer.data() + kept, bufferBytes - kept);
            if (got <= 0)
            {
                failed = true;
                break;
            }
            windowEnd = windowStart + kept + uint64_t(got);
        }
        if (failed)
            break;
        blocks[i] = malloc(size != 0 ? size : 1);
        memcpy(blocks[i], buffer.data() + (start - windowStart), size);
    }
    // The rest of the file is read too, as a loader reads all of it.
    while (!failed && read(fd, buffer.data(), bufferBytes) > 0)
    {
    }
    if (fd >= 0)
        close(fd);
    return !failed;
}

inline void FreeBaselineBlocks(std::vector<void*>& blocks)
{
    for (void*& block : blocks)
    {
        free(block);
        block = nullptr;
    }
}

// One timed pass for the benchmarks that set a load against the baseline in the same run:
// nanoseconds, or a negative value when the file could not be read. The blocks are freed after
// the clock stops, as the loaded objects are.
inline double TimeReadAllocateAndCopyOnce(const LoadBaselineFile& file, std::vector<uint8_t>& buffer, std::vector<void*>& blocks)
{
    blocks.assign(file.objectStarts.size(), nullptr);
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const bool read = ReadAllocateAndCopyOnce(file, buffer, blocks);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
    const std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now();
    FreeBaselineBlocks(blocks);
    return read ? std::chrono::duration<double, std::nano>(end - start).count() : -1.0;
}

// The blocks are freed outside the timing, as the loaded objects are. With warmUp, one pass runs
// untimed first, as the loads it is set against warm their own heaps.
inline void RunLoadBaseline(benchmark::State& state, const LoadBaselineFile& file, bool warmUp = false)
{
    if (file.path.empty() || file.objectStarts.size() != file.objectSizes.size())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    constexpr size_t kBufferBytes = 1 << 20;
    std::vector<uint8_t> buffer(kBufferBytes);
    std::vector<void*> blocks(file.objectStarts.size(), nullptr);
    if (warmUp)
    {
        ReadAllocateAndCopyOnce(file, buffer, blocks);
        FreeBaselineBlocks(blocks);
    }
    for (auto _ : state)
    {
        if (!ReadAllocateAndCopyOnce(file, buffer, blocks))
            state.SkipWithError("the benchmark file could not be read");
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
        state.PauseTiming();
        FreeBaselineBlocks(blocks);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(file.objectStarts.size()));
}
