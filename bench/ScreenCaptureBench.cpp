// The frame cost of a screenshot in its player-loop slot (the back buffer read and the image
// handed to the writer thread, which encodes and writes it meanwhile) against a raw read-back of
// the same 320 x 240 back buffer; the writer's work is waited for outside the timing.
#include "Modules/ScreenCapture/ScreenCapture.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A back buffer in memory: a read copies its pixels.
class BackBufferDevice : public NullGfxDevice
{
public:
    BackBufferDevice() : NullGfxDevice(kMemGfxDevice), pixels(size_t(kWidth) * kHeight * 4)
    {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7);
    }
    bool CaptureScreenshot(int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba32) override
    {
        std::memcpy(rgba32, pixels.data(), size_t(width) * height * 4);
        return true;
    }
    std::vector<uint8_t> pixels;
};

struct CaptureBenchScene
{
    BackBufferDevice device;
    GfxDevice* saved = HasGfxDevice() ? GetGfxDevice() : nullptr;
    std::string path = "/tmp/kavri-capture-bench-" + std::to_string(getpid()) + ".png";
    CaptureBenchScene()
    {
        SetGfxDevice(&device);
        SetScreenCaptureSizeForTests(kWidth, kHeight);
        StartScreenCaptureWriter();
    }
    ~CaptureBenchScene()
    {
        WaitForScreenshotWriter();
        ReleaseScreenCaptureState();
        SetGfxDevice(saved);
        unlink(path.c_str());
    }
};

void BM_ScreenCaptureFrameCost(benchmark::State& state)
{
    CaptureBenchScene scene;
    const EngineString path(scene.path.c_str());
    for (auto _ : state)
    {
        RequestScreenshot(path, 1);
        UpdateCaptureScreenshot();
        state.PauseTiming();
        WaitForScreenshotWriter();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenCaptureFrameCost)->Unit(benchmark::kMicrosecond);

// Baseline: the back buffer read alone.
void BM_ScreenCaptureBaselineReadBack(benchmark::State& state)
{
    CaptureBenchScene scene;
    std::vector<uint8_t> target(size_t(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        scene.device.CaptureScreenshot(0, 0, kWidth, kHeight, target.data());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScreenCaptureBaselineReadBack)->Unit(benchmark::kMicrosecond);
} // namespace
