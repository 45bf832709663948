// Clear-and-present frames per second on lavapipe under an X server of the benchmark's own: the
// submission thread (threading mode 4) against immediate submission on the recording thread.
// Each frame acquires a swap-chain image, clears it through a render pass and presents it,
// without vertical sync.
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKStandInDeviceTestSupport.h"
#include "Runtime/Player/SDLPlatform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// The server, window and context live for the whole run; the server is stopped at exit.
struct PresentEnvironment
{
    StandInXServer server;
    SDL_Window* window = nullptr;
    VKContext* context = nullptr;

    PresentEnvironment()
    {
        if (server.Display().empty())
            return;
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (std::getenv("VK_DRIVER_FILES") == nullptr)
            setenv("VK_DRIVER_FILES",
                sizeof(void*) == 4 ? "/usr/share/vulkan/icd.d/lvp_icd.i686.json" : "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
        if (!StartPlatform())
            return;
        window = CreatePlayerWindow("Vulkan present benchmark", nullptr, 0, 0, 64, 64, false, false);
        SetVulkanNativeWindowProvider(StandInNativeWindow);
        if (window != nullptr)
            context = InitializeVulkanContext();
    }
};

PresentEnvironment& GetPresentEnvironment()
{
    static PresentEnvironment environment;
    return environment;
}

void ClearAndPresent(benchmark::State& state, VKTaskExecutor::Mode mode)
{
    PresentEnvironment& environment = GetPresentEnvironment();
    if (environment.context == nullptr)
    {
        state.SkipWithError("no X server, window or Vulkan device");
        return;
    }
    VKBufferManager manager(environment.context->physicalDevice, environment.context->device);
    VKStandInDevice device(environment.context, mode, &manager.GetSubAllocator());
    SwapChainSettings settings = {};
    settings.window = reinterpret_cast<uintptr_t>(environment.window);
    settings.width = settings.height = 64;
    settings.vSyncCount = 0;
    if (!device.ResetSwapChain(settings))
    {
        state.SkipWithError("no swap chain");
        return;
    }
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    for (auto _ : state)
        device.RunFrame(color);
    device.Finish();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_VulkanClearAndPresentImmediate(benchmark::State& state)
{
    ClearAndPresent(state, VKTaskExecutor::kModeImmediate);
}
BENCHMARK(BM_VulkanClearAndPresentImmediate)->UseRealTime()->MinTime(2.0);

void BM_VulkanClearAndPresentSubmissionThread(benchmark::State& state)
{
    ClearAndPresent(state, VKTaskExecutor::kModeThreaded);
}
BENCHMARK(BM_VulkanClearAndPresentSubmissionThread)->UseRealTime()->MinTime(2.0);
}
