// The instancing batch's property-name map against a std::unordered_map of the same name ids (and
// the plain binary search of the sorted list): single lookups (half of them misses, in a shuffled
// order), and the whole check of a renderer's property sheet that the batched draws make per node,
// done once through the batch and once through the map.
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// A lit shader's pass: a few dozen names, per-instance and shared.
constexpr int kBatchProperties = 40;
constexpr int kQueries = 256;

struct IdMapSetup
{
    IdMapSetup() : sheet(kMemTempAlloc)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < 2 * kBatchProperties; ++i)
            ids.push_back(PropertyNameToID(("_InstancingBenchProperty" + std::to_string(i)).c_str()));
        std::mt19937 random(78);
        std::shuffle(ids.begin(), ids.end(), random);
        // The first half is listed by the batch, the second half only asked for.
        for (int i = 0; i < kBatchProperties; ++i)
        {
            const InstancedProperty property{ids[size_t(i)], int32_t(i % 4)};
            batch.properties.push_back(property);
            byName[property.nameID] = property.kind;
        }
        std::sort(batch.properties.begin(), batch.properties.end(),
            [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID < b.nameID; });
        // As the layout build leaves it.
        batch.IndexProperties();
        std::uniform_int_distribution<size_t> pick(0, ids.size() - 1);
        for (int q = 0; q < kQueries; ++q)
            queries.push_back(ids[pick(random)]);
        // A renderer's block: colours and factors the shader instances, none shared.
        for (int i = 0; i < kBatchProperties; ++i)
        {
            const InstancedProperty& property = batch.properties[size_t(i)];
            const float value[4] = {1, 2, 3, 4};
            if (property.kind == kInstancedPropertyFloat)
                sheet.SetFloat(property.nameID, 1.0f);
            else if (property.kind == kInstancedPropertyVector)
                sheet.SetVector(property.nameID, value);
        }
    }

    InstancedDrawBatch batch;
    std::unordered_map<int32_t, int32_t> byName;
    std::vector<int32_t> queries;
    PropertySheet sheet;
};

IdMapSetup& Setup()
{
    static IdMapSetup* s_Setup = new IdMapSetup();
    return *s_Setup;
}
}

static void BM_InstancingIdMap_Find(benchmark::State& state)
{
    IdMapSetup& setup = Setup();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int32_t id : setup.queries)
        {
            const InstancedProperty* found = setup.batch.FindProperty(id);
            sum += found != nullptr ? found->kind : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_InstancingIdMap_Find);

static void BM_InstancingIdMap_UnorderedMapFind(benchmark::State& state)
{
    IdMapSetup& setup = Setup();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int32_t id : setup.queries)
        {
            const auto found = setup.byName.find(id);
            sum += found != setup.byName.end() ? found->second : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_InstancingIdMap_UnorderedMapFind);

// The binary search of the sorted list that the batch used before it had an index.
static void BM_InstancingIdMap_SortedSearch(benchmark::State& state)
{
    IdMapSetup& setup = Setup();
    const dynamic_array<InstancedProperty>& properties = setup.batch.properties;
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int32_t id : setup.queries)
        {
            const InstancedProperty* found = std::lower_bound(properties.begin(), properties.end(), id,
                [](const InstancedProperty& p, int32_t wanted) { return p.nameID < wanted; });
            sum += found != properties.end() && found->nameID == id ? found->kind : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_InstancingIdMap_SortedSearch);

static void BM_InstancingIdMap_CanUsePropertySheet(benchmark::State& state)
{
    IdMapSetup& setup = Setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.batch.CanUsePropertySheet(setup.sheet));
    state.SetItemsProcessed(state.iterations() * setup.sheet.GetEntryCount());
}
BENCHMARK(BM_InstancingIdMap_CanUsePropertySheet);

// The same check with the names looked up in the unordered map.
static void BM_InstancingIdMap_UnorderedMapSheetCheck(benchmark::State& state)
{
    IdMapSetup& setup = Setup();
    const PropertySheet& sheet = setup.sheet;
    for (auto _ : state)
    {
        bool usable = sheet.GetSectionBegin(kPropertyKindTexture) == sheet.GetEntryCount();
        for (int kind = kPropertyKindFloat; usable && kind <= kPropertyKindMatrix; ++kind)
        {
            for (int32_t entry = sheet.GetSectionBegin(PropertyKind(kind)); entry < sheet.GetSectionEnd(PropertyKind(kind)); ++entry)
            {
                if (PropertySheet::GetElementCount(sheet.GetDescriptionAt(entry)) != 1)
                {
                    usable = false;
                    break;
                }
                const auto found = setup.byName.find(sheet.GetNameAt(entry));
                if (found != setup.byName.end() && (found->second == kInstancedPropertyUnusable || found->second != kind))
                {
                    usable = false;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(usable);
    }
    state.SetItemsProcessed(state.iterations() * setup.sheet.GetEntryCount());
}
BENCHMARK(BM_InstancingIdMap_UnorderedMapSheetCheck);
