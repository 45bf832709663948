// Benchmarks of labelled allocation: malloc/free pairs through the memory manager for the default,
// temp and job temp labels, on one and on four threads, against the C library's malloc and free.
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/MainThread.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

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

BENCHMARK(BM_MallocFree_KavriDefault)->Arg(64)->Arg(1024)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFree_KavriTempAlloc)->Arg(64)->Arg(1024)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFree_KavriTempJobAlloc)->Arg(64)->Arg(1024)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFree_CLibrary)->Arg(64)->Arg(1024)->Threads(1)->Threads(4)->UseRealTime();
