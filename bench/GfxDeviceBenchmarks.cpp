// Benchmarks of the buddy allocator of device-memory offsets: allocate/free pairs on one and four
// threads against a mutex-guarded free-list allocator serving the same block sizes.
#include "Runtime/GfxDevice/BuddyAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace
{
constexpr uint32_t kMinBlock = 256;
constexpr uint32_t kMaxBlock = 1u << 20;
constexpr uint32_t kTopBlocks = 16;
constexpr int kLevels = 13; // 256 B .. 1 MiB

// The same power-of-two blocks from one free list per size, each list under one mutex; blocks are
// carved from the top-level space on demand and never merged back.
class MutexFreeListAllocator
{
public:
    MutexFreeListAllocator()
    {
        for (uint32_t i = 0; i < kTopBlocks; ++i)
            m_Free[kLevels - 1].push_back(i * kMaxBlock);
    }

    uint32_t Allocate(uint32_t size)
    {
        int level = 0;
        while ((kMinBlock << level) < size)
            ++level;
        std::lock_guard<std::mutex> lock(m_Mutex);
        int from = level;
        while (from < kLevels && m_Free[from].empty())
            ++from;
        if (from == kLevels)
            return 0;
        uint32_t offset = m_Free[from].back();
        m_Free[from].pop_back();
        while (from > level)
        {
            --from;
            m_Free[from].push_back(offset + (kMinBlock << from));
        }
        return (uint32_t(level + 1) << 26) | offset;
    }

    void Free(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Free[(handle >> 26) - 1].push_back(handle & ((1u << 26) - 1));
    }

private:
    std::mutex m_Mutex;
    std::vector<uint32_t> m_Free[kLevels];
};

// One allocator of each kind for the whole program, made on first use (thread-safe), so that
// every benchmark thread may hold blocks before the timed loop starts.
BuddyAllocator& SharedBuddy()
{
    static BuddyAllocator* allocator = [] {
        BuddyAllocator* a = new BuddyAllocator();
        a->Initialize(kMemGfxDevice, kMinBlock, kMaxBlock, kTopBlocks);
        return a;
    }();
    return *allocator;
}

MutexFreeListAllocator& SharedFreeList()
{
    static MutexFreeListAllocator* allocator = new MutexFreeListAllocator();
    return *allocator;
}

// Sizes cycle over the small block sizes the device memory code asks for most.
constexpr uint32_t kSizeKinds = 5;
inline uint32_t PairSize(uint32_t i)
{
    return kMinBlock << (i % kSizeKinds);
}

// Each thread holds one block of every size across the loop, as a device-memory block in use
// does, so that the pairs run in a steady state rather than splitting the whole space each time.
template<typename Allocator>
void AllocateFreePairs(benchmark::State& state, Allocator& allocator)
{
    uint32_t held[kSizeKinds];
    for (uint32_t k = 0; k < kSizeKinds; ++k)
        held[k] = allocator.Allocate(PairSize(k));
    uint32_t i = uint32_t(state.thread_index());
    for (auto _ : state)
    {
        const uint32_t handle = allocator.Allocate(PairSize(i++));
        benchmark::DoNotOptimize(handle);
        allocator.Free(handle);
    }
    for (uint32_t k = 0; k < kSizeKinds; ++k)
        allocator.Free(held[k]);
    state.SetItemsProcessed(state.iterations());
}

void BM_BuddyAllocateFreePairs(benchmark::State& state)
{
    AllocateFreePairs(state, SharedBuddy());
}
BENCHMARK(BM_BuddyAllocateFreePairs)->Threads(1)->Threads(4)->UseRealTime();

void BM_MutexFreeListAllocateFreePairs(benchmark::State& state)
{
    AllocateFreePairs(state, SharedFreeList());
}
BENCHMARK(BM_MutexFreeListAllocateFreePairs)->Threads(1)->Threads(4)->UseRealTime();
}
