// The window layer: clear-and-present frames through the player's context glue against a bare SDL
// swap loop (run under Xvfb with SDL_VIDEODRIVER=x11 and LIBGL_ALWAYS_SOFTWARE=1), and web-camera
// YUYV conversion (a camera texture's, through the video textures' shared tables) against a plain
// copy of the same bytes.
#include "Runtime/GfxDevice/GLContextRecords.h"
#include "Runtime/Player/GLContext.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Textures/BaseVideoTexture.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Two pairs of benchmarks each set an engine path beside a minimal baseline. The window pair
// shares StartVideo, then each creates its own window and context, turns the swap interval off and
// reports frames per second for a clear and swap loop. The camera pair works on equally sized
// buffers and counts input bytes in both, so their throughputs can be divided directly.
constexpr int kWindowSize = 64;

// On failure the state is already marked as skipped, so callers only have to return. The display
// is checked before the static below, so a missing one does not use up the single start attempt.
bool StartVideo(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("needs an X server: run under xvfb-run with SDL_VIDEODRIVER=x11");
        return false;
    }
    // SDL starts once for the whole run: starting X11 again after a quit fails in this SDL.
    static const bool s_Started = StartPlatform();
    // The result of the first attempt is kept, so a failed start skips the later window benchmarks
    // too.
    if (!s_Started)
    {
        state.SkipWithError(GetPlatformError());
        return false;
    }
    return true;
}

void BM_WindowClearAndPresent(benchmark::State& state)
{
    if (!StartVideo(state))
        return;
    InstallGLContextPlatform();
    SetGLFramebufferAttributes(false);
    SetGLContextVersion(12);
    SDL_Window* window = CreatePlayerWindow("bench", nullptr, 0, 0, kWindowSize, kWindowSize, false, false);
    GLContextRecord* record = window != nullptr ? CreateContextRecord(window) : nullptr;
    // A null window gives a null record, so one test covers every setup failure. The context must
    // be current before the swap interval is set, since that applies to the current context.
    if (record == nullptr || !ActivateContextRecord(record, false))
    {
        state.SkipWithError("no GL context");
        return;
    }
    SetGLSwapInterval(0);
    const float colour[4] = {0.2f, 0.3f, 0.4f, 1.0f};
    for (auto _ : state)
    {
        GLBindDefaultFramebuffer();
        GLClear(kGLColorBufferBit | kGLDepthBufferBit | kGLStencilBufferBit, colour, 1.0f, 0);
        PresentContextRecord(record);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The context is released from the thread before its record is destroyed, and the window it
    // draws to goes after it.
    MakeGLCurrent(window, nullptr);
    DestroyContextRecord(record);
    DestroyWindow(window);
    SetGLContextPlatformProvider(nullptr);
}
BENCHMARK(BM_WindowClearAndPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

typedef void (*ClearColorFunction)(float, float, float, float);
typedef void (*ClearFunction)(uint32_t);

void BM_BareSDLClearAndSwap(benchmark::State& state)
{
    if (!StartVideo(state))
        return;
    // SDL reads these attributes when the window and context are created, so setting them later
    // would have no effect on this context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_Window* window = SDL_CreateWindow("bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowSize, kWindowSize, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
    {
        state.SkipWithError("no GL context");
        return;
    }
    SDL_GL_SetSwapInterval(0);
    // Creating the context also made it current, so the entry points can be looked up now. Doing
    // it outside the loop keeps the lookup out of the measurement.
    ClearColorFunction clearColor = reinterpret_cast<ClearColorFunction>(SDL_GL_GetProcAddress("glClearColor"));
    ClearFunction clear = reinterpret_cast<ClearFunction>(SDL_GL_GetProcAddress("glClear"));
    for (auto _ : state)
    {
        clearColor(0.2f, 0.3f, 0.4f, 1.0f);
        clear(0x4500);
        SDL_GL_SwapWindow(window);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_BareSDLClearAndSwap)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// One 640 x 480 camera frame.
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

// A camera texture's buffer without a device behind it.
class BenchCameraTexture : public BaseVideoTexture
{
public:
    BenchCameraTexture() : BaseVideoTexture(kMemTexture, kCreateObjectDefault) {}
    // Frames are passed in directly by the benchmark, so there is nothing to fetch here.
    void Update() override {}
};

void BM_YUYVToRGBA32(benchmark::State& state)
{
    // YUYV stores two pixels in four bytes, so a frame is 640 x 480 x 2 = 614,400 bytes.
    std::vector<uint8_t> yuyv(size_t(kFrameWidth) * kFrameHeight * 2);
    // The product wraps at 256, and as 7 is odd the pattern runs through all 256 byte values
    // before repeating: index 37 gives 259, stored as 3.
    for (size_t i = 0; i < yuyv.size(); ++i)
        yuyv[i] = uint8_t(i * 7);
    BenchCameraTexture texture;
    texture.InitVideoMemory(kFrameWidth, kFrameHeight);
    for (auto _ : state)
    {
        texture.ConvertYUYVFrame(yuyv.data(), kFrameWidth, kFrameHeight);
        // Together these two calls make the compiler treat the converted pixels as used, so it
        // cannot drop the work.
        benchmark::DoNotOptimize(texture.GetImageBuffer());
        benchmark::ClobberMemory();
    }
    // Counts the YUYV bytes read, not the larger RGBA output, to match the copy benchmark.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(yuyv.size()));
}
BENCHMARK(BM_YUYVToRGBA32);

// The same input bytes copied, for the ratio.
void BM_YUYVFrameMemcpy(benchmark::State& state)
{
    // Both buffers are filled before timing starts, so first-touch page faults stay out of the
    // loop.
    std::vector<uint8_t> yuyv(size_t(kFrameWidth) * kFrameHeight * 2, 3);
    std::vector<uint8_t> copy(yuyv.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), yuyv.data(), yuyv.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(yuyv.size()));
}
BENCHMARK(BM_YUYVFrameMemcpy);
}
