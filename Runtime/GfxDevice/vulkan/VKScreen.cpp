// The screen entry points of the Vulkan device.
#include "Runtime/GfxDevice/vulkan/VKScreen.h"

#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/Logging/LogOutput.h"

// Turns the screen manager's loose arguments into a settings record and passes swap-chain requests
// on to the Vulkan device. A reset enters through one of two overloads, the shorter filling in a
// sample count of 1, and the longer one looks up the device, logs the request and hands over the
// packed record. Nothing is stored here, so each call fetches the device afresh and copes with it
// being null.
SwapChainSettings MakeSwapChainSettings(uintptr_t window, uint32_t word1, uint32_t word2, int32_t width, int32_t height,
    uint32_t word5, uint8_t flag0, uint8_t flag1, int32_t vsyncCount, int32_t samples)
{
    SwapChainSettings settings = {};
    settings.window = window;
    settings.reserved1 = word1;
    settings.reserved2 = word2;
    settings.width = uint32_t(width);
    settings.height = uint32_t(height);
    settings.reserved5 = word5;
    // Both flags share one word, flag0 in bits 0 to 7 and flag1 in bits 8 to 15: 1 and 1 give
    // 0x101.
    settings.reserved6 = uint32_t(flag0) | (uint32_t(flag1) << 8);
    settings.vSyncCount = uint32_t(vsyncCount);
    settings.sampleCount = uint32_t(samples);
    return settings;
}

bool InitializeOrResetSwapChain(uintptr_t window, uint32_t word1, uint32_t word2, int32_t width, int32_t height, uint32_t word5,
    uint8_t flag0, uint8_t flag1, int32_t vsyncCount, void* unused0, void* unused1, void* unused2)
{
    return InitializeOrResetSwapChain(window, word1, word2, width, height, word5, flag0, flag1, vsyncCount, 1, unused0, unused1,
        unused2);
}

bool InitializeOrResetSwapChain(uintptr_t window, uint32_t word1, uint32_t word2, int32_t width, int32_t height, uint32_t word5,
    uint8_t flag0, uint8_t flag1, int32_t vsyncCount, int32_t samples, void*, void*, void*)
{
    VulkanGfxDevice* device = GetVulkanGfxDevice();
    if (device == nullptr)
        return false;
    PrintConsole("InitializeOrResetSwapChain %dx%d samples=%d\n", width, height, samples);
    return device->ResetSwapChain(MakeSwapChainSettings(window, word1, word2, width, height, word5, flag0, flag1, vsyncCount, samples));
}

bool ResizeVulkanSwapChain(int32_t width, int32_t height)
{
    VulkanGfxDevice* device = GetVulkanGfxDevice();
    return device != nullptr && device->ResizeSwapChain(width, height);
}

// The pipeline cache save is the only call made on the device here.
void ReleaseVulkanSwapChain()
{
    if (VulkanGfxDevice* device = GetVulkanGfxDevice())
        device->SavePipelineCacheIfChanged();
}
