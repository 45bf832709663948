// Pass application and variant lookups: ShaderPass::Apply with warm caches on the null device
// against handing the same programs, values and states to the device directly; and variant
// lookups per second on 8 threads against 1 on one stage program.
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/SubProgram.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    // A pass of a typical material: four keyword variants per stage, two float and two vector
    // parameters read from the material's sheet.
    SerializedPass BenchPass()
    {
        // The variants are no keywords, 20, 21, and both. The benchmarks ask for keyword 20 alone,
        // which the second variant matches exactly.
        SerializedPass pass = TestPass("Bench", {ShaderKeywordSet(), TestKeywords({20}), TestKeywords({21}), TestKeywords({20, 21})});
        for (int slot = 1; slot <= 2; ++slot)
            for (SerializedSubProgram& variant : pass.m_Programs[slot].m_SubPrograms)
            {
                // The offsets follow the sizes without gaps: four floats take 16 bytes, so the
                // second vector starts at 16, the first single float at 32 and the next at 36, for
                // 40 bytes in all.
                variant.AddVectorParam("_BenchColor", 0, 0, kShaderValueFloat, 4);
                variant.AddVectorParam("_BenchTint", 16, 0, kShaderValueFloat, 4);
                variant.AddVectorParam("_BenchAmount", 32, 0, kShaderValueFloat, 1);
                variant.AddVectorParam("_BenchScale", 36, 0, kShaderValueFloat, 1);
            }
        return pass;
    }

    // Installs a null device for the length of a scope. Declare it before whatever uses the
    // device, because locals are destroyed in reverse order and the device must go last.
    struct NullDeviceScope
    {
        NullDeviceScope() : device(kMemGfxDevice)
        {
            SetGfxDevice(&device);
            SetBackendGfxDevice(&device);
        }
        ~NullDeviceScope()
        {
            // The destructor body runs before the member is destroyed, so both global pointers are
            // cleared while the device still exists and neither is left dangling.
            SetBackendGfxDevice(nullptr);
            SetGfxDevice(nullptr);
        }
        NullGfxDevice device;
    };

    void FillMaterial(PropertySheet& sheet)
    {
        const float color[4] = {1, 0.5f, 0.25f, 1};
        // The four names set here are the four that BenchPass declares, so each parameter has a
        // value in the material's sheet. A name changed in one place must be changed in the other.
        sheet.SetVector(FastPropertyName("_BenchColor").index, color);
        sheet.SetVector(FastPropertyName("_BenchTint").index, color);
        sheet.SetFloat(FastPropertyName("_BenchAmount").index, 0.5f);
        sheet.SetFloat(FastPropertyName("_BenchScale").index, 2.0f);
    }
}

static void BM_ShaderPass_Apply_NullDevice(benchmark::State& state)
{
    NullDeviceScope scope;
    ShaderPass* pass = BuildShaderPass(BenchPass(), nullptr);
    PropertySheet material(kMemShader);
    FillMaterial(material);
    ShaderPassContext context;
    context.keywords = TestKeywords({20});
    // Warm: the variant lookup cache and the GPU programs exist after the first call.
    pass->Apply(0, &material, &context, nullptr, 0, nullptr, nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(pass->Apply(0, &material, &context, nullptr, 0, nullptr, nullptr, nullptr));
    state.SetItemsProcessed(state.iterations());
    // Released by hand while the scope's device is still installed; the scope ends after this
    // line.
    pass->Release();
}
BENCHMARK(BM_ShaderPass_Apply_NullDevice);

// The baseline: the variants and device states already in hand, values prepared and handed over.
static void BM_ShaderPass_DirectDeviceCalls_NullDevice(benchmark::State& state)
{
    NullDeviceScope scope;
    ShaderPass* pass = BuildShaderPass(BenchPass(), nullptr);
    PropertySheet material(kMemShader);
    FillMaterial(material);
    ShaderPassContext context;
    context.keywords = TestKeywords({20});
    PassPrograms programs;
    // This call does two jobs: it hands back the variant chosen for each stage in programs, and it
    // leaves their GPU programs created, which the GetGpuProgram calls below rely on.
    pass->Apply(0, &material, &context, nullptr, 0, nullptr, &programs, nullptr);
    GpuProgramStageEntry entries[kShaderStageEntryCount];
    // Starts as all null, and a stage without a program stays null. The other pointers lead into
    // entries, so that array has to live as long as the loop.
    const GpuProgramStageEntry* stages[kShaderStageEntryCount] = {};
    for (int e = 0; e < kShaderStageEntryCount; ++e)
        if (programs.stages[e] != nullptr)
        {
            // The parameters are borrowed from the variant by address, which holds until the pass
            // is released after the loop.
            entries[e] = GpuProgramStageEntry{programs.stages[e]->GetGpuProgram(), &programs.stages[e]->GetParameters()};
            stages[e] = &entries[e];
        }
    // Looked up once outside the loop, so the baseline pays for setting the states but not for
    // finding them.
    const ShaderStateCacheEntry* states = pass->GetState().FindDeviceStates(0);
    GfxDevice& device = scope.device;
    for (auto _ : state)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // These three arrays are left unset on purpose of order: PrepareShaderParameterBuffers
        // fills them, so it must come before the device call that reads them.
        GpuProgram* gpuPrograms[kShaderStageEntryCount];
        const GpuProgramParameters* parameters[kShaderStageEntryCount];
        const uint8_t* data[kShaderStageEntryCount];
        // The buffer is declared outside this call and lives to the end of the iteration, so the
        // value data prepared in it is still there when the device takes it.
        PrepareShaderParameterBuffers(buffer, gpuPrograms, parameters, data, stages, &material, &context.properties);
        scope.device.SetShadersThreadable(gpuPrograms, parameters, data);
        device.SetBlendState(states->blend);
        device.SetDepthState(states->depth);
        device.SetRasterState(states->raster);
        device.SetStencilRefWhenDisabled(0);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
    pass->Release();
}
BENCHMARK(BM_ShaderPass_DirectDeviceCalls_NullDevice);

namespace
{
    // The scope is the first member, so the device is installed before the constructor body
    // creates the program, and removed after the destructor body has released it.
    struct LookupFixture
    {
        LookupFixture()
        {
            dynamic_array<SerializedSubProgram> records(kMemTempAlloc);
            // The fixed seed gives the same variants and requests on every run, which keeps the
            // 1-thread and 8-thread figures comparable.
            std::mt19937 random(7);
            for (int i = 0; i < 32; ++i)
            {
                ShaderKeywordSet keywords;
                for (int k = 0; k < 3; ++k)
                    keywords.Enable(20 + random() % 24);
                records.push_back(TestVariant(keywords));
            }
            program = ShaderProgram::CreateFromSerialized(1, records, -1, nullptr, nullptr);
            for (int i = 0; i < 256; ++i)
            {
                ShaderKeywordSet keywords;
                // Four draws against three for the variants: a request with four different
                // keywords equals no variant, so the lookups are not all exact matches.
                for (int k = 0; k < 4; ++k)
                    keywords.Enable(20 + random() % 24);
                requests.push_back(keywords);
            }
        }
        ~LookupFixture() { program->Release(); }
        NullDeviceScope scope;
        ShaderProgram* program;
        std::vector<ShaderKeywordSet> requests;
    };
    // Shared by all threads of a run; thread 0 alone creates and deletes it.
    LookupFixture* s_Lookup = nullptr;
}

// Lookups of a warm cache (every request seen before) from 1 and 8 threads at once.
static void BM_ShaderProgram_FindSubProgram(benchmark::State& state)
{
    // The other threads go straight to the loop, whose start waits for every thread, so none reads
    // s_Lookup before thread 0 has built it and warmed the cache.
    if (state.thread_index() == 0)
    {
        s_Lookup = new LookupFixture();
        for (const ShaderKeywordSet& keywords : s_Lookup->requests)
        {
            int32_t status = 0;
            s_Lookup->program->FindSubProgram(nullptr, nullptr, keywords, 2, nullptr, &status);
        }
    }
    // Threads start 37 requests apart so that they do not ask for the same one in step: thread 1
    // starts at 37, and thread 7 at 259 % 256 = 3.
    size_t index = size_t(state.thread_index()) * 37;
    for (auto _ : state)
    {
        int32_t status = 0;
        const ShaderKeywordSet& keywords = s_Lookup->requests[index++ % s_Lookup->requests.size()];
        benchmark::DoNotOptimize(s_Lookup->program->FindSubProgram(nullptr, nullptr, keywords, 2, nullptr, &status));
    }
    state.SetItemsProcessed(state.iterations());
    // The end of the loop also waits for every thread, so no lookup is still running when the
    // fixture is deleted.
    if (state.thread_index() == 0)
    {
        delete s_Lookup;
        s_Lookup = nullptr;
    }
}
BENCHMARK(BM_ShaderProgram_FindSubProgram)->Threads(1)->Threads(8)->UseRealTime();
