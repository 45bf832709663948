// Benchmarks of labelled allocation: malloc/free pairs through the memory manager for the default,
// temp and job temp labels, on one and on four threads, against the C library's malloc and free;
// and the same pairs of both measured side by side in one benchmark, reported as a ratio; and the
// reuse of many blocks freed in scattered order, as after unloading, against the C library.
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/MainThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Benchmark threads other than the main thread are set up as engine threads are: with their own
// temp stack (the default size of engine threads) for the time of the run.
class EngineThreadScope
{
public:
    EngineThreadScope() : m_IsEngineThread(!CurrentThreadIsMainThread())
    {
        if (m_IsEngineThread)
            GetMemoryManager().ThreadInitialize(65536);
    }
    ~EngineThreadScope()
    {
        if (m_IsEngineThread)
            GetMemoryManager().ThreadCleanup();
    }

private:
    bool m_IsEngineThread;
};

// One block held across the loop, so that the pairs do not run on an empty heap.
void KavriMallocFreePairs(benchmark::State& state, MemLabel label)
{
    EngineThreadScope scope;
    const size_t size = static_cast<size_t>(state.range(0));
    void* held = KavriMalloc(size, 16, label, kAllocateOptionNone, "", 0);
    for (auto _ : state)
    {
        void* p = KavriMalloc(size, 16, label, kAllocateOptionNone, "", 0);
        benchmark::DoNotOptimize(p);
        KavriFree(p, label);
    }
    KavriFree(held, label);
    state.SetItemsProcessed(state.iterations());
}

void CLibraryMallocFreePairs(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* held = malloc(size);
    for (auto _ : state)
    {
        void* p = malloc(size);
        benchmark::DoNotOptimize(p);
        free(p);
    }
    free(held);
    state.SetItemsProcessed(state.iterations());
}
}

static void BM_MallocFree_KavriDefault(benchmark::State& state) { KavriMallocFreePairs(state, kMemDefault); }
static void BM_MallocFree_KavriTempAlloc(benchmark::State& state) { KavriMallocFreePairs(state, kMemTempAlloc); }
static void BM_MallocFree_KavriTempJobAlloc(benchmark::State& state) { KavriMallocFreePairs(state, kMemTempJobAlloc); }
static void BM_MallocFree_CLibrary(benchmark::State& state) { CLibraryMallocFreePairs(state); }

BENCHMARK(BM_MallocFree_KavriDefault)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Arg(1024)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFree_KavriTempAlloc)->Arg(64)->Arg(1024)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFree_KavriTempJobAlloc)->Arg(64)->Arg(1024)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFree_CLibrary)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Arg(1024)->Threads(1)->Threads(4)->UseRealTime();

namespace
{
// Phases of pairs, the engine's and the C library's in turn. All threads start each phase
// together, so that threads running at once always compete inside the same allocator.
constexpr int kPairsPerPhase = 4096;
std::barrier<>* s_PhaseBarrier = nullptr;

void CreatePhaseBarrier(const benchmark::State& state)
{
    s_PhaseBarrier = new std::barrier<>(state.threads());
}

void DestroyPhaseBarrier(const benchmark::State&)
{
    delete s_PhaseBarrier;
    s_PhaseBarrier = nullptr;
}

template<typename Pairs>
double TimePhase(Pairs pairs)
{
    s_PhaseBarrier->arrive_and_wait();
    auto start = std::chrono::steady_clock::now();
    pairs();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count();
}

// Counters: nanoseconds per pair of the label and of the C library on each thread (averaged over
// the threads), and the ratio of the two; the target is a ratio at or below a bound. The function
// starts on a cache line, so that where its loops fall does not move with the code linked before
// it: the inline temp paths run in a few nanoseconds, and a loop straddling lines differently once
// moved their ratio by a tenth.
__attribute__((aligned(64))) void LabelAgainstCLibrary(benchmark::State& state, MemLabel label)
{
    EngineThreadScope scope;
    const size_t size = static_cast<size_t>(state.range(0));
    void* held = KavriMalloc(size, 16, label, kAllocateOptionNone, "", 0);
    void* heldByLibrary = malloc(size);
    double labelNanoseconds = 0;
    double libraryNanoseconds = 0;
    for (auto _ : state)
    {
        labelNanoseconds += TimePhase([&]() {
            for (int i = 0; i < kPairsPerPhase; ++i)
            {
                void* p = KavriMalloc(size, 16, label, kAllocateOptionNone, "", 0);
                benchmark::DoNotOptimize(p);
                KavriFree(p, label);
            }
        });
        libraryNanoseconds += TimePhase([&]() {
            for (int i = 0; i < kPairsPerPhase; ++i)
            {
                void* p = malloc(size);
                benchmark::DoNotOptimize(p);
                free(p);
            }
        });
    }
    free(heldByLibrary);
    KavriFree(held, label);
    const double pairs = static_cast<double>(state.iterations()) * kPairsPerPhase;
    state.counters["label_ns"] = benchmark::Counter(labelNanoseconds / pairs, benchmark::Counter::kAvgThreads);
    state.counters["clib_ns"] = benchmark::Counter(libraryNanoseconds / pairs, benchmark::Counter::kAvgThreads);
    state.counters["ratio"] = benchmark::Counter(libraryNanoseconds > 0 ? labelNanoseconds / libraryNanoseconds : 0, benchmark::Counter::kAvgThreads);
}
}

// Targets: Default at most 1.0 on one thread and 1.5 on four; the temp labels at most 0.3.
static void BM_LabelVsCLibrary_Default(benchmark::State& state) { LabelAgainstCLibrary(state, kMemDefault); }
static void BM_LabelVsCLibrary_TempAlloc(benchmark::State& state) { LabelAgainstCLibrary(state, kMemTempAlloc); }
static void BM_LabelVsCLibrary_TempJobAlloc(benchmark::State& state) { LabelAgainstCLibrary(state, kMemTempJobAlloc); }

BENCHMARK(BM_LabelVsCLibrary_Default)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Arg(1024)->Threads(1)->Threads(4)
    ->Setup(CreatePhaseBarrier)->Teardown(DestroyPhaseBarrier)->UseRealTime();
BENCHMARK(BM_LabelVsCLibrary_TempAlloc)->Arg(64)->Arg(1024)->Threads(1)->Threads(4)
    ->Setup(CreatePhaseBarrier)->Teardown(DestroyPhaseBarrier)->UseRealTime();
BENCHMARK(BM_LabelVsCLibrary_TempJobAlloc)->Arg(64)->Arg(1024)->Threads(1)->Threads(4)
    ->Setup(CreatePhaseBarrier)->Teardown(DestroyPhaseBarrier)->UseRealTime();

namespace
{
// A loaded file's worth of blocks (100,000 of an object's stored bytes, far beyond the caches) is
// freed in scattered order, as unloading frees them; the timed pass then allocates and fills them
// all again, as the next load does. The free lists hand out blocks all over the memory freed,
// where the C library's merged free space is handed out in address order.
constexpr int kScatteredBlocks = 100000;
constexpr size_t kScatteredBlockBytes = 492;

template<typename Allocate, typename Free>
double TimeReuseAfterScatteredFrees(std::vector<void*>& blocks, const std::vector<int>& freeOrder, Allocate allocate, Free release)
{
    static const char s_Source[kScatteredBlockBytes] = {1};
    auto start = std::chrono::steady_clock::now();
    for (void*& block : blocks)
    {
        block = allocate(kScatteredBlockBytes);
        memcpy(block, s_Source, kScatteredBlockBytes);
    }
    auto end = std::chrono::steady_clock::now();
    for (int i : freeOrder)
        release(blocks[static_cast<size_t>(i)]);
    return std::chrono::duration<double, std::nano>(end - start).count();
}
}

static void BM_ReuseAfterScatteredFrees(benchmark::State& state)
{
    std::vector<int> freeOrder(kScatteredBlocks);
    for (int i = 0; i < kScatteredBlocks; ++i)
        freeOrder[static_cast<size_t>(i)] = i;
    std::shuffle(freeOrder.begin(), freeOrder.end(), std::mt19937(24));
    std::vector<void*> blocks(kScatteredBlocks, nullptr);
    auto labelAllocate = [](size_t size) { return KavriMalloc(size, 16, kMemDefault, kAllocateOptionNone, "", 0); };
    auto labelFree = [](void* p) { KavriFree(p, kMemDefault); };
    auto libraryAllocate = [](size_t size) { return malloc(size); };
    auto libraryFree = [](void* p) { free(p); };
    // A first round of each, so that every timed one reuses memory freed in scattered order.
    TimeReuseAfterScatteredFrees(blocks, freeOrder, labelAllocate, labelFree);
    TimeReuseAfterScatteredFrees(blocks, freeOrder, libraryAllocate, libraryFree);
    double labelNanoseconds = 0;
    double libraryNanoseconds = 0;
    for (auto _ : state)
    {
        labelNanoseconds += TimeReuseAfterScatteredFrees(blocks, freeOrder, labelAllocate, labelFree);
        libraryNanoseconds += TimeReuseAfterScatteredFrees(blocks, freeOrder, libraryAllocate, libraryFree);
    }
    const double count = static_cast<double>(state.iterations()) * kScatteredBlocks;
    state.counters["label_ns"] = labelNanoseconds / count;
    state.counters["clib_ns"] = libraryNanoseconds / count;
    state.counters["ratio"] = libraryNanoseconds > 0 ? labelNanoseconds / libraryNanoseconds : 0;
}
BENCHMARK(BM_ReuseAfterScatteredFrees)->Iterations(10)->Unit(benchmark::kMillisecond);
