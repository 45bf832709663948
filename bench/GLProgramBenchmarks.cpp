// GLSL programs on the OpenGL device (llvmpipe, 64x64 offscreen): frames of 1,000 small quads,
// each draw setting the program with one uniform changed, with the uniform value cache on (only
// the changed value reaches GL) against off (every value is sent on every draw). First straight on
// the device, the values prepared from a sheet as a pass prepares them; then through a material's
// pass as the engine draws, on the direct device (mode 0) and through the threaded device (mode 2),
// whose render thread prepares and sends the values.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/GLTestContext.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kQuadsPerFrame = 1000;

const char* const kQuadSource =
    "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\n"
    "uniform vec4 _Offset;\nuniform vec4 _Scale;\nuniform vec4 _Tint;\nuniform vec4 _Fade;\nuniform vec4 _Extra;\nout vec4 c;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy * _Scale.xy + _Offset.xy, 0.0, 1.0); c = _Tint * _Fade + _Extra; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 150\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n#endif\n";
}

namespace
{
// A 1 x 1 square (a strip of four vertices) for the program to scale and move.
struct UnitQuad
{
    explicit UnitQuad(GfxDevice& device)
    {
        const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        GfxBufferDesc desc = {};
        desc.size = sizeof(corners);
        desc.target = kGLBufferFlagVertex;
        desc.stride = 12;
        vertices = device.CreateBuffer(desc, corners, 0);
        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        declaration = device.GetVertexDeclaration(&layout);
        range.topology = 1;
        range.vertexCount = 4;
    }
    void Draw(GfxDevice& device) const
    {
        const VertexStreamSource stream = {vertices, 12};
        device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, 1u << kShaderChannelVertex);
    }
    void Release(GfxDevice& device) const { device.DeleteBuffer(vertices); }

    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    DrawBuffersRange range = {};
};
}

static void BM_GLQuadDraws(benchmark::State& state)
{
    const bool cache = state.range(0) != 0;
    GLTestContext context;
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SetGLSLUniformCacheEnabled(cache);
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = device->CreateGLSLProgram(kQuadSource, info);
    const GpuProgramParameters& parameters = program->GetParameters();
    const char* const names[5] = {"_Offset", "_Scale", "_Tint", "_Fade", "_Extra"};
    const UnitQuad quad(*device);

    // The values are prepared from a material's sheet by the shaders' own code, as a pass does.
    const GpuProgramStageEntry entry = {program, &parameters};
    const GpuProgramStageEntry* stages[kShaderStageEntryCount] = {nullptr, &entry};
    PropertySheet sheet(kMemTempAlloc);
    const float fixed[4][4] = {{0.03f, 0.03f, 0, 0}, {1, 0.5f, 0.25f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    for (int i = 1; i < 5; ++i)
        sheet.SetVector(PropertyNameToID(names[i]), fixed[i - 1]);
    const int32_t offsetName = PropertyNameToID(names[0]);
    dynamic_array<uint8_t> block(kMemTempAlloc);
    const auto setValues = [&](int quadIndex) {
        const float offset[4] = {-1.0f + 0.002f * float(quadIndex % 1000), -1.0f + 0.0015f * float(quadIndex % 1000), 0, 0};
        sheet.SetVector(offsetName, offset);
        GpuProgram* programs[kShaderStageEntryCount];
        const GpuProgramParameters* records[kShaderStageEntryCount];
        const uint8_t* data[kShaderStageEntryCount];
        block.clear();
        PrepareShaderParameterBuffers(block, programs, records, data, stages, &sheet, nullptr);
        device->SetShadersThreadable(programs, records, data);
    };
    const float black[4] = {0, 0, 0, 1};
    for (auto _ : state)
    {
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearColor, black, 1.0f, 0);
        for (int q = 0; q < kQuadsPerFrame; ++q)
        {
            setValues(q);
            quad.Draw(*device);
        }
        device->EndFrame();
        device->PresentFrame();
        device->FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuadsPerFrame);
    SetGLSLUniformCacheEnabled(true);
    quad.Release(*device);
    device->DestroyGpuProgram(program);
    KAVRI_DELETE(device, kMemGfxDevice);
}
BENCHMARK(BM_GLQuadDraws)->Arg(1)->Arg(0)->ArgName("uniformCache")->Unit(benchmark::kMillisecond)->UseRealTime();

namespace
{
// The same quads as a shader's pass: _Offset from the pass's properties, the rest the material's.
const char* const kQuadPassVertex = "in vec4 in_POSITION0;\nuniform vec4 _Offset;\nuniform vec4 _Scale;\nuniform vec4 _Tint;\n"
                                "uniform vec4 _Fade;\nuniform vec4 _Extra;\nout vec4 c;\n"
                                "void main() { gl_Position = vec4(in_POSITION0.xy * _Scale.xy + _Offset.xy, 0.0, 1.0); c = _Tint * _Fade + _Extra; }\n";
const char* const kQuadPassFragment = "in vec4 c;\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = c; }\n";
}

static void BM_GLQuadDrawsThroughPasses(benchmark::State& state)
{
    const int32_t mode = int32_t(state.range(0));
    const bool cache = state.range(1) != 0;
    GLTestContext context;
    EnsureMaterialClassesRegistered();
    // Read by the render thread, which starts with the device.
    SetGLSLUniformCacheEnabled(cache);
    SetGfxThreadingMode(mode);
    GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererOpenGLCore);
    if (device == nullptr)
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetGLSLUniformCacheEnabled(true);
        state.SkipWithError("no OpenGL device");
        return;
    }
    SetGfxDevice(device);
    {
        TestShaderRecipe recipe;
        recipe.vectors = {{"_Scale", {0.03f, 0.03f, 0, 0}}, {"_Tint", {1, 0.5f, 0.25f, 1}}, {"_Fade", {1, 1, 1, 1}}, {"_Extra", {0, 0, 0, 0}}};
        Shader* shader = MakeShaderFromData(MakeGLSLShaderData("Bench/Quads", ParsedFormOf("Bench/Quads", recipe), {GLSLPassText{kQuadPassVertex, kQuadPassFragment}}));
        Material* material = Material::CreateMaterial(shader, 0);
        ShaderPassContext pass;
        const int32_t offsetName = PropertyID("_Offset");

        const UnitQuad quad(*device);
        const float black[4] = {0, 0, 0, 1};
        const auto frame = [&] {
            device->BeginFrame();
            device->SetViewport(RectInt{0, 0, 64, 64});
            device->Clear(kGfxClearColor, black, 1.0f, 0);
            for (int q = 0; q < kQuadsPerFrame; ++q)
            {
                const float offset[4] = {-1.0f + 0.002f * float(q), -1.0f + 0.0015f * float(q), 0, 0};
                pass.properties.SetVector(offsetName, offset);
                // Applied every time (no pass state cache), so each draw prepares its values.
                material->SetPass(0, &pass, 0, false);
                quad.Draw(*device);
            }
            device->EndFrame();
            device->PresentFrame();
        };
        // Warm: the program made (on the render thread in mode 2) and the first values sent.
        frame();
        device->FinishRendering();
        for (auto _ : state)
            frame();
        device->FinishRendering();
        state.SetItemsProcessed(int64_t(state.iterations()) * kQuadsPerFrame);
        quad.Release(*device);
        DeleteObject(material);
        // The shader's state caches hold state objects the device made: it goes while the device is there.
        DeleteObject(shader);
    }
    DestroyMainDeviceAndReturnToDirectMode();
    SetGLSLUniformCacheEnabled(true);
}
BENCHMARK(BM_GLQuadDrawsThroughPasses)
    ->Args({kGfxThreadingModeDirect, 1})
    ->Args({kGfxThreadingModeThreaded, 1})
    ->Args({kGfxThreadingModeDirect, 0})
    ->Args({kGfxThreadingModeThreaded, 0})
    ->ArgNames({"mode", "uniformCache"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
