// GLSL programs on the OpenGL device (llvmpipe, 64x64 offscreen): frames of 1,000 small quads,
// each draw setting the program with one uniform changed, with the uniform value cache on (only
// the changed value reaches GL) against off (every value is sent on every draw).
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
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

int32_t ValueIndex(const GpuProgramParameters& parameters, const char* name)
{
    const int32_t id = PropertyNameToID(name);
    for (size_t i = 0; i < parameters.GetValues().size(); ++i)
        if (parameters.GetValues()[i].nameId == id)
            return int32_t(i);
    return -1;
}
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
    int32_t indices[5];
    for (int i = 0; i < 5; ++i)
        indices[i] = ValueIndex(parameters, names[i]);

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

    GpuProgram* programs[6] = {nullptr, program};
    const GpuProgramParameters* records[6] = {nullptr, &parameters};
    dynamic_array<uint8_t> block(kMemTempAlloc);
    const auto setValues = [&](int quadIndex) {
        GLSLParameterStreamWriter writer;
        const float values[5][4] = {{-1.0f + 0.002f * float(quadIndex % 1000), -1.0f + 0.0015f * float(quadIndex % 1000), 0, 0},
            {0.03f, 0.03f, 0, 0}, {1, 0.5f, 0.25f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
        for (int i = 0; i < 5; ++i)
            if (indices[i] >= 0)
                writer.AddValues(int16_t(indices[i]), 1, values[i], 4);
        writer.EndList();
        writer.EndList();
        writer.CopySizedBlock(block);
        const uint8_t* blocks[6] = {nullptr, block.data()};
        device->SetShadersThreadable(programs, records, blocks);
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
