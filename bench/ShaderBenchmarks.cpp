// Shader registries and the expression language: property-name lookups of known names against a
// std::unordered_map of the same names (the registry's ordered map under its reader lock), and
// evaluations of a parsed expression per second.
#include "Runtime/Shaders/Expressions/ShaderExpression.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
    // Typical material property names, plus filler to a realistic registry size.
    const std::vector<std::string>& LookupNames()
    {
        // Built once, on the first call, and returned by reference, so both lookup benchmarks walk
        // the same strings in the same order and the pointers from c_str stay valid for as long as
        // they run.
        static std::vector<std::string> names = [] {
            std::vector<std::string> list = {"_Color", "_MainTex", "_BumpMap", "_Glossiness", "_Metallic", "_EmissionColor",
                "_Cutoff", "_DetailAlbedoMap", "_OcclusionStrength", "_Parallax", "_SrcBlend", "_DstBlend", "_ZWrite"};
            // With the 13 names above this makes 1013 entries, a prime number, which the stride of
            // 7 in the lookup loops depends on.
            for (int i = 0; i < 1000; ++i)
                list.push_back("_GeneratedProperty" + std::to_string(i));
            return list;
        }();
        return names;
    }
}

static void BM_PropertyName_RegistryLookup(benchmark::State& state)
{
    const std::vector<std::string>& names = LookupNames();
    // Every name is registered before timing starts, so the timed loop measures finding known
    // names and not adding new ones.
    for (const std::string& name : names)
        PropertyNameToID(name.c_str());
    size_t i = 0;
    for (auto _ : state)
    {
        FastPropertyName handle;
        handle.InitFromName(names[i].c_str());
        benchmark::DoNotOptimize(handle.index);
        // 7 and 1013 share no factor, so the walk reaches every name before it repeats while
        // neighbouring lookups stay seven entries apart. Index 1008 is followed by 1015 % 1013 =
        // 2, not by 0.
        i = (i + 7) % names.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PropertyName_RegistryLookup);

static void BM_PropertyName_UnorderedMapLookup(benchmark::State& state)
{
    const std::vector<std::string>& names = LookupNames();
    std::unordered_map<std::string, int> map;
    // All names go in, which is what lets the timed loop dereference the result of find without
    // comparing it to end.
    for (size_t n = 0; n < names.size(); ++n)
        map.emplace(names[n], int(n));
    size_t i = 0;
    for (auto _ : state)
    {
        // From a C string, as callers hold them.
        auto found = map.find(names[i].c_str());
        benchmark::DoNotOptimize(found->second);
        i = (i + 7) % names.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PropertyName_UnorderedMapLookup);

static void BM_ShaderKeyword_FromString(benchmark::State& state)
{
    EngineString text("_EMISSION LIGHTMAP_ON SHADOWS_SCREEN FOG_LINEAR INSTANCING_ON");
    for (auto _ : state)
    {
        // A new set each round keeps one parse from seeing the bits of the one before, and puts
        // its construction inside the measured time.
        ShaderKeywordSet set;
        ShaderKeywordSet::FromString(text, set);
        benchmark::DoNotOptimize(set.words[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ShaderKeyword_FromString);

static void BM_ShaderExpression_Evaluate(benchmark::State& state)
{
    dynamic_array<EngineString> names;
    ShaderExpression expression(EngineString("t = a.x * 2.0 + b.y; (t > 1.5 && c == 3) || !(d.xy == d.yx).x"), kMemUtility);
    if (!expression.Parse(&names, nullptr))
    {
        // The return matters as well as the error: without it the code below would go on to
        // evaluate an expression that did not parse.
        state.SkipWithError("parse failed");
        return;
    }
    ExpressionEnvironment environment;
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Name i gets the components i, i + 1, i + 2 and i + 3, so the second name holds 1, 2, 3,
        // 4 and no two names hold equal values.
        ExpressionValue value(kExpressionFloat, 4);
        for (uint32_t c = 0; c < 4; ++c)
            value.SetFloat(c, float(i + c));
        environment.values.push_back(value);
        // Values and functions grow together, so the same index in both belongs to the same entry
        // of names; null stands here because each name is given a value.
        environment.functions.push_back(nullptr);
    }
    for (auto _ : state)
    {
        ExpressionValue result = expression.Evaluate(environment);
        benchmark::DoNotOptimize(result.storage[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ShaderExpression_Evaluate);
