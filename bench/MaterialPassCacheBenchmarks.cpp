// The material pass state cache on the recording device (display lists on, call log off):
// Material::SetPass replaying its recording against the same call with the cache not allowed,
// and the invalidation path, SetFloat and the next SetPass (which records again), against the
// same pair without the cache. Then SetPass through the threaded client of the OpenGL device on
// llvmpipe, hit against not allowed, the render thread executing what the main thread sends.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/GLTestContext.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace
{
    // A typical material's shader: four keyword variants per stage reading two vectors and two
    // floats of the material, and a culling state read from one of its floats.
    SerializedShader BenchShaderForm()
    {
        TestShaderRecipe recipe;
        recipe.floats = {{"_BenchAmount", 0.5f}, {"_BenchScale", 2.0f}, {"_BenchCull", 2.0f}};
        recipe.vectors = {{"_BenchColor", {1, 0.5f, 0.25f, 1}}, {"_BenchTint", {1, 1, 1, 1}}};
        recipe.stateProperties = {"_BenchCull"};
        SerializedShader parsed = ParsedFormOf("Bench/Cached", recipe);
        SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
        for (int slot = 1; slot <= 2; ++slot)
        {
            pass.m_Programs[slot].m_SubPrograms.clear();
            for (const ShaderKeywordSet& keywords : {ShaderKeywordSet(), TestKeywords({20}), TestKeywords({21}), TestKeywords({20, 21})})
            {
                SerializedSubProgram variant = TestVariant(keywords);
                variant.AddVectorParam("_BenchColor", 0, 0, kShaderValueFloat, 4);
                variant.AddVectorParam("_BenchTint", 16, 0, kShaderValueFloat, 4);
                variant.AddVectorParam("_BenchAmount", 32, 0, kShaderValueFloat, 1);
                variant.AddVectorParam("_BenchScale", 36, 0, kShaderValueFloat, 1);
                pass.m_Programs[slot].m_SubPrograms.push_back(variant);
            }
        }
        return parsed;
    }

    struct BenchMaterial
    {
        BenchMaterial()
        {
            scope.Device().recordDisplayLists = true;
            scope.Device().logCalls = false;
            scope.Device().GetRecordingGeometryBuffer().keepReleased = false;
            material = scope.MakeMaterial(scope.MakeShaderFromParsedForm("Bench/Cached", BenchShaderForm()), "Bench");
            context.keywords = TestKeywords({20});
        }

        TestShaders scope;
        Material* material = nullptr;
        ShaderPassContext context;
    };

    void SetPassLoop(benchmark::State& state, bool allowCache)
    {
        BenchMaterial bench;
        // Warm: variants chosen, programs and device states made, and (with the cache) recorded.
        bench.material->SetPass(0, &bench.context, 0, allowCache);
        for (auto _ : state)
            benchmark::DoNotOptimize(bench.material->SetPass(0, &bench.context, 0, allowCache));
        state.SetItemsProcessed(state.iterations());
    }

    void SetFloatThenSetPassLoop(benchmark::State& state, bool allowCache)
    {
        BenchMaterial bench;
        const int32_t name = PropertyID("_BenchAmount");
        bench.material->SetPass(0, &bench.context, 0, allowCache);
        float value = 0.0f;
        for (auto _ : state)
        {
            value += 1.0f;
            bench.material->SetFloat(name, value);
            benchmark::DoNotOptimize(bench.material->SetPass(0, &bench.context, 0, allowCache));
        }
        state.SetItemsProcessed(state.iterations());
    }
}

static void BM_MaterialSetPass_CacheHit_RecordingDevice(benchmark::State& state)
{
    SetPassLoop(state, true);
}
BENCHMARK(BM_MaterialSetPass_CacheHit_RecordingDevice);

// The baseline: the same call applying the pass every time.
static void BM_MaterialSetPass_CacheDisabled_RecordingDevice(benchmark::State& state)
{
    SetPassLoop(state, false);
}
BENCHMARK(BM_MaterialSetPass_CacheDisabled_RecordingDevice);

static void BM_MaterialSetFloatThenSetPass_Cache_RecordingDevice(benchmark::State& state)
{
    SetFloatThenSetPassLoop(state, true);
}
BENCHMARK(BM_MaterialSetFloatThenSetPass_Cache_RecordingDevice);

static void BM_MaterialSetFloatThenSetPass_CacheDisabled_RecordingDevice(benchmark::State& state)
{
    SetFloatThenSetPassLoop(state, false);
}
BENCHMARK(BM_MaterialSetFloatThenSetPass_CacheDisabled_RecordingDevice);

namespace
{
    const char* const kBenchVertex = "in vec4 in_POSITION0;\nuniform vec4 _BenchOffset;\n"
                                     "void main() { gl_Position = vec4(in_POSITION0.xy + _BenchOffset.xy, 0.0, 1.0); }\n";
    const char* const kBenchFragment = "out vec4 SV_Target0;\nuniform vec4 _BenchColor;\nuniform vec4 _BenchTint;\nuniform float _BenchAmount;\n"
                                       "void main() { SV_Target0 = _BenchColor * _BenchTint * _BenchAmount; }\n";

    void LlvmpipeSetPassLoop(benchmark::State& state, bool allowCache)
    {
        GLTestContext context;
        EnsureMaterialClassesRegistered();
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererOpenGLCore);
        if (device == nullptr)
        {
            SetGfxThreadingMode(kGfxThreadingModeDirect);
            state.SkipWithError("no OpenGL device");
            return;
        }
        SetGfxDevice(device);
        {
            TestShaderRecipe recipe;
            recipe.floats = {{"_BenchAmount", 0.5f}};
            recipe.vectors = {{"_BenchColor", {1, 0.5f, 0.25f, 1}}, {"_BenchTint", {1, 1, 1, 1}}};
            ShaderFileData data = MakeGLSLShaderData("Bench/CachedGL", ParsedFormOf("Bench/CachedGL", recipe), {GLSLPassText{kBenchVertex, kBenchFragment}});
            Shader* shader = MakeShaderFromData(std::move(data));
            Material* material = Material::CreateMaterial(shader, 0);
            ShaderPassContext pass;
            const float offset[4] = {0, 0, 0, 0};
            pass.properties.SetVector(PropertyID("_BenchOffset"), offset);
            device->BeginFrame();
            // Warm: the program made on the render thread and (with the cache) the pass recorded.
            for (int i = 0; i < 2; ++i)
                material->SetPass(0, &pass, 0, allowCache);
            device->FinishRendering();
            for (auto _ : state)
                benchmark::DoNotOptimize(material->SetPass(0, &pass, 0, allowCache));
            device->FinishRendering();
            device->EndFrame();
            state.SetItemsProcessed(state.iterations());
            DeleteObject(material);
            DeleteObject(shader);
        }
        DestroyMainDeviceAndReturnToDirectMode();
    }
}

static void BM_MaterialSetPass_CacheHit_LlvmpipeThreaded(benchmark::State& state)
{
    LlvmpipeSetPassLoop(state, true);
}
BENCHMARK(BM_MaterialSetPass_CacheHit_LlvmpipeThreaded)->UseRealTime();

// The baseline: every application recorded into the stream and executed on the render thread.
static void BM_MaterialSetPass_CacheDisabled_LlvmpipeThreaded(benchmark::State& state)
{
    LlvmpipeSetPassLoop(state, false);
}
BENCHMARK(BM_MaterialSetPass_CacheDisabled_LlvmpipeThreaded)->UseRealTime();
