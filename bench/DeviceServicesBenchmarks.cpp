// Device-side lookups against their plain baselines, in the same run: the vertex layout cache's
// lock-free main map on four threads against a mutex-guarded std::map of the same layouts, and
// device object id finds against the core HashMap of the same ids.
#include "Runtime/Containers/HashMap.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/RenderLoops/VertexLayoutCache.h"

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <vector>

namespace
{
constexpr uint32_t kLayoutCount = 64;
constexpr uint32_t kIdCount = 1000;

// Words 0 and 7 tell the layouts apart and the six between are the same in each. The factor is
// odd, so products modulo 2^32 differ for different i: 0, 1 and 2 give 0, 2654435761 and
// 1013904226.
VertexLayoutKey MakeLayout(uint32_t i)
{
    VertexLayoutKey key;
    for (uint32_t w = 0; w < 8; ++w)
        key.words[w] = (w == 0 || w == 7) ? i * 2654435761u : 0x0C000300u + w;
    return key;
}

const std::vector<VertexLayoutKey>& Layouts()
{
    // Built once, on first use, and not changed afterwards. The addresses of its elements
    // therefore stay valid, which matters because both caches use them as declaration pointers.
    static const std::vector<VertexLayoutKey> layouts = [] {
        std::vector<VertexLayoutKey> all;
        for (uint32_t i = 0; i < kLayoutCount; ++i)
            all.push_back(MakeLayout(i));
        return all;
    }();
    return layouts;
}

// Declarations are the layouts' own addresses: nothing to make or free.
class BenchLayoutCache : public VertexLayoutCache
{
public:
    // Requests each layout once and merges before any timing starts, so the timed lookups ask for
    // layouts the cache already has.
    BenchLayoutCache()
    {
        for (const VertexLayoutKey& layout : Layouts())
            GetVertexDeclaration(&layout);
        MergeNewDeclarations();
    }
    // Clears here rather than leaving it to the base destructor: by then the override of
    // DeleteVertexDeclaration could no longer be reached through a virtual call.
    ~BenchLayoutCache() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override
    {
        return reinterpret_cast<VertexDeclaration*>(const_cast<void*>(layout));
    }
    void DeleteVertexDeclaration(VertexDeclaration*) override {}
};

struct MutexMap
{
    std::mutex mutex;
    std::map<VertexLayoutKey, VertexDeclaration*, VertexLayoutKeyLess> map;

    MutexMap()
    {
        for (const VertexLayoutKey& layout : Layouts())
            map[layout] = reinterpret_cast<VertexDeclaration*>(const_cast<VertexLayoutKey*>(&layout));
    }
    // The lock is held for the whole search and dropped on return. A key that is not in the map
    // gives null.
    VertexDeclaration* Find(const VertexLayoutKey& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = map.find(key);
        return found != map.end() ? found->second : nullptr;
    }
};

// Never null for the ids used, so a null from a find can only mean a miss: 0 gives 16 and 999
// gives 16,000.
void* ValueFor(uint32_t id) { return reinterpret_cast<void*>(uintptr_t(id) * 16 + 16); }
// Leaves gaps of seven between ids: 1000, 1007, up to 7993 for i = 999.
uint32_t IdAt(uint32_t i) { return 1000 + i * 7; }
}

static void BM_VertexLayoutCache_Lookup(benchmark::State& state)
{
    // One cache shared by the four threads; the language makes the first to arrive construct it
    // while the others wait.
    static BenchLayoutCache cache;
    const std::vector<VertexLayoutKey>& layouts = Layouts();
    // The threads start at entries 0, 17, 34 and 51, so they do not walk the layouts in step.
    uint32_t i = uint32_t(state.thread_index()) * 17;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.GetVertexDeclaration(&layouts[i % kLayoutCount]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VertexLayoutCache_Lookup)->Threads(4)->UseRealTime();

static void BM_VertexLayoutCache_MutexGuardedMapBaseline(benchmark::State& state)
{
    static MutexMap map;
    const std::vector<VertexLayoutKey>& layouts = Layouts();
    uint32_t i = uint32_t(state.thread_index()) * 17;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.Find(layouts[i % kLayoutCount]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VertexLayoutCache_MutexGuardedMapBaseline)->Threads(4)->UseRealTime();

static void BM_DeviceObjectIdMap_Find(benchmark::State& state)
{
    // Filled once and kept for the life of the process, because the library may call this function
    // several times with different iteration counts.
    static DeviceObjectIdMap* map = [] {
        DeviceObjectIdMap* made = CreateTextureIDMap();
        for (uint32_t i = 0; i < kIdCount; ++i)
            made->Insert(IdAt(i), ValueFor(i));
        return made;
    }();
    uint32_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map->Find(IdAt(i % kIdCount)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeviceObjectIdMap_Find);

static void BM_DeviceObjectIdMap_CoreHashMapBaseline(benchmark::State& state)
{
    static HashMap<uint32_t, void*>* map = [] {
        HashMap<uint32_t, void*>* made = new HashMap<uint32_t, void*>();
        for (uint32_t i = 0; i < kIdCount; ++i)
            made->Insert(IdAt(i))->value = ValueFor(i);
        return made;
    }();
    uint32_t i = 0;
    for (auto _ : state)
    {
        HashMap<uint32_t, void*>::Slot* slot = map->Find(IdAt(i % kIdCount));
        // Turns a missing slot into null, so the baseline yields a plain pointer as the other
        // map's find does.
        benchmark::DoNotOptimize(slot != nullptr ? slot->value : nullptr);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeviceObjectIdMap_CoreHashMapBaseline);
