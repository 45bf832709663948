// GLSL programs on the OpenGL device (llvmpipe, 64x64 offscreen): frames of 1,000 small quads,
// each draw setting the program with one uniform changed (its values prepared from a sheet as a
// pass prepares them), with the uniform value cache on (only the changed value reaches GL)
// against off (every value is sent on every draw).
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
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
    const float quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    GfxBufferDesc desc = {};
    desc.size = sizeof(quad);
    desc.target = kGLBufferFlagVertex;
    desc.stride = 12;
    GfxBuffer* vertices = device->CreateBuffer(desc, quad, 0);
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    const VertexStreamSource stream = {vertices, 12};
    DrawBuffersRange range = {};
    range.topology = 1;
    range.vertexCount = 4;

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
            device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, 1u << kShaderChannelVertex);
        }
        device->EndFrame();
        device->PresentFrame();
        device->FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuadsPerFrame);
    SetGLSLUniformCacheEnabled(true);
    device->DeleteBuffer(vertices);
    device->DestroyGpuProgram(program);
    KAVRI_DELETE(device, kMemGfxDevice);
}
BENCHMARK(BM_GLQuadDraws)->Arg(1)->Arg(0)->ArgName("uniformCache")->Unit(benchmark::kMillisecond)->UseRealTime();
