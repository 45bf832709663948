// The OpenGL device on llvmpipe (an offscreen context): state calls per second through the call
// layer against the same requests sent straight to GL, and clear-and-present frames per second
// on the direct device (mode 0) against the threaded one (mode 2).
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Testing/GLTestContext.h"

#include <benchmark/benchmark.h>

namespace
{
// A frame's worth of state requests as the device issues them: half of them repeat what is set.
constexpr int kRequestsPerRound = 16;

// Sends eight requests, each twice in a row, through whichever four callables it is given, so both
// paths get the same sequence. The total of 2 + 2 + 4 * 2 + 2 + 2 must stay equal to
// kRequestsPerRound, which scales the reported items.
template <typename Enable, typename Disable, typename Bind, typename Use>
void StateRound(Enable enable, Disable disable, Bind bind, Use use, int round)
{
    enable(GL_BLEND);
    enable(GL_BLEND);
    disable(GL_DEPTH_TEST);
    disable(GL_DEPTH_TEST);
    for (int unit = 0; unit < 4; ++unit)
    {
        // The name is 1 or 2 and flips with the round: units 0 to 3 get 1, 2, 1, 2 in round 0 and
        // 2, 1, 2, 1 in round 1. The first bind of each pair therefore changes the unit's texture,
        // and the second repeats it.
        bind(unit, GLuint(1 + ((round + unit) & 1)));
        bind(unit, GLuint(1 + ((round + unit) & 1)));
    }
    use(0u);
    use(0u);
    // Blending ends the round off, so that the next round's first enable is a real change.
    disable(GL_BLEND);
    disable(GL_BLEND);
}

struct GLBench
{
    // Must outlive the device, which the struct does not delete: each benchmark destroys its
    // device before this goes out of scope.
    GLTestContext context;
    GfxDeviceGLES* device = nullptr;
};
}

static void BM_GLStateCalls(benchmark::State& state)
{
    const bool throughLayer = state.range(0) != 0;
    GLBench bench;
    bench.device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
    if (bench.device == nullptr)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CallLayerGLES& layer = bench.device->GetApi();
    const GLEntryPoints& gl = layer.gl;
    GLuint textures[2];
    gl.glGenTextures(2, textures);
    int round = 0;
    for (auto _ : state)
    {
        if (throughLayer)
            StateRound([&](GLenum cap) { layer.Enable(cap == GL_BLEND ? kGLCapBlend : kGLCapDepthTest); },
                [&](GLenum cap) { layer.Disable(cap == GL_BLEND ? kGLCapBlend : kGLCapDepthTest); },
                [&](int unit, GLuint name) { layer.BindTexture(unit, textures[name - 1], GL_TEXTURE_2D); },
                [&](GLuint program) { layer.UseProgram(program, false); }, round);
        else
            StateRound([&](GLenum cap) { gl.glEnable(cap); }, [&](GLenum cap) { gl.glDisable(cap); },
                [&](int unit, GLuint name) {
                    // glBindTexture acts on the active unit, so a direct bind takes two GL calls
                    // but counts as one request.
                    gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
                    gl.glBindTexture(GL_TEXTURE_2D, textures[name - 1]);
                },
                [&](GLuint program) { gl.glUseProgram(program); }, round);
        ++round;
    }
    // Waits for the GL work after the timed loop, so the wait is not measured.
    gl.glFinish();
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequestsPerRound);
    gl.glDeleteTextures(2, textures);
    KAVRI_DELETE(bench.device, kMemGfxDevice);
}
BENCHMARK(BM_GLStateCalls)->Arg(0)->Arg(1)->ArgName("callLayer");

// Clear and present of the 64x64 window, the frame finished each time.
static void BM_GLClearAndPresent(benchmark::State& state)
{
    const int32_t mode = int32_t(state.range(0));
    GLBench bench;
    SetGfxThreadingMode(mode);
    GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererOpenGLCore);
    if (device == nullptr)
    {
        // The mode is global, so this early exit also has to put it back for later benchmarks.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        state.SkipWithError("no OpenGL device");
        return;
    }
    SetGfxDevice(device);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (auto _ : state)
    {
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearAll, color, 1.0f, 0);
        device->EndFrame();
        device->PresentFrame();
    }
    device->FinishRendering();
    state.SetItemsProcessed(int64_t(state.iterations()));
    // The device goes while the context still exists; then the backend pointer, its owner thread
    // and the mode are reset for the next benchmark.
    DestroyGfxDevice();
    SetBackendGfxDevice(nullptr);
    SetBackendGfxDeviceOwnerThread(pthread_self());
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}
// Wall time is used because in threaded mode the main thread's CPU time would leave out the render
// thread's work.
BENCHMARK(BM_GLClearAndPresent)->Arg(kGfxThreadingModeDirect)->Arg(kGfxThreadingModeThreaded)->ArgName("mode")->UseRealTime();
