// Shader name map lookups over 1,000 shaders (resolving each hit to its live shader) against a
// std::unordered_map from name to shader.
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
    // Times three look-ups by name over one shared set of shaders: the name map, a hash map that
    // yields a pointer, and the same hash map followed by resolving the shader's id. The fixture
    // is built on first use and shared by the benchmarks, each of which walks the names in
    // insertion order and wraps at the end.
    const int kShaderCount = 1000;

    // Both name lists hold the same names in the same order, each in the string type its map
    // takes, so no conversion falls inside a timed loop.
    struct NameMapFixture
    {
        NameMapFixture() : mapper(kMemManager)
        {
            // Registers the classes only when they are not there yet, since another benchmark in
            // the process may have done so.
            if (FindTypeByName("GameObject") == nullptr)
                RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
            for (int i = 0; i < kShaderCount; ++i)
            {
                Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
                // Scatters the numbers so that names are not added in counting order: i = 0, 1, 2
                // give 0, 7919, 5831. As 10007 is prime and i stays below it, no number repeats.
                const std::string name = "Bench/Shader " + std::to_string(i * 7919 % 10007);
                mapper.AddNamedShader(EngineString(name.c_str(), kMemTempAlloc), shader->GetInstanceID());
                byName[name] = shader;
                names.push_back(EngineString(name.c_str(), kMemManager));
                plainNames.push_back(name);
            }
        }
        ScriptMapper mapper;
        std::unordered_map<std::string, Shader*> byName;
        std::vector<EngineString> names;
        std::vector<std::string> plainNames;
    };

    NameMapFixture& Fixture()
    {
        // Built once, on the first call, and never deleted, so the map and its shaders last until
        // the process ends.
        static NameMapFixture* s_Fixture = new NameMapFixture();
        return *s_Fixture;
    }
}

static void BM_ScriptMapper_LookUpShader(benchmark::State& state)
{
    NameMapFixture& fixture = Fixture();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fixture.mapper.LookUpShader(fixture.names[i]));
        i = (i + 1) % fixture.names.size();
    }
}
BENCHMARK(BM_ScriptMapper_LookUpShader);

static void BM_ScriptMapper_UnorderedMapLookup(benchmark::State& state)
{
    NameMapFixture& fixture = Fixture();
    size_t i = 0;
    for (auto _ : state)
    {
        // The result of find is used without a check because each name in plainNames was also put
        // in byName.
        benchmark::DoNotOptimize(fixture.byName.find(fixture.plainNames[i])->second);
        i = (i + 1) % fixture.plainNames.size();
    }
}
BENCHMARK(BM_ScriptMapper_UnorderedMapLookup);

// The map above holds the live shader; the name map holds ids and resolves each hit, as this does.
static void BM_ScriptMapper_UnorderedMapLookupAndResolve(benchmark::State& state)
{
    NameMapFixture& fixture = Fixture();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ResolveShader(fixture.byName.find(fixture.plainNames[i])->second->GetInstanceID()));
        i = (i + 1) % fixture.plainNames.size();
    }
}
BENCHMARK(BM_ScriptMapper_UnorderedMapLookupAndResolve);
