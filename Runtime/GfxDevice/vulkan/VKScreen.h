// The free functions the screen manager calls while Vulkan renders: set up or reset the swap chain
// of the player window, resize it, release it. Each forwards to the device singleton and does
// nothing (false) while no Vulkan device exists.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"

#include <cstdint>

// The settings record of a reset, field by field from the screen manager's arguments.
SwapChainSettings MakeSwapChainSettings(uintptr_t window, uint32_t word1, uint32_t word2, int32_t width, int32_t height,
    uint32_t word5, uint8_t flag0, uint8_t flag1, int32_t vsyncCount, int32_t samples);

// Single-sampled. The trailing pointers are neither read nor written.
bool InitializeOrResetSwapChain(uintptr_t window, uint32_t word1, uint32_t word2, int32_t width, int32_t height, uint32_t word5,
    uint8_t flag0, uint8_t flag1, int32_t vsyncCount, void* unused0, void* unused1, void* unused2);
// With a requested sample count (the device may use fewer).
bool InitializeOrResetSwapChain(uintptr_t window, uint32_t word1, uint32_t word2, int32_t width, int32_t height, uint32_t word5,
    uint8_t flag0, uint8_t flag1, int32_t vsyncCount, int32_t samples, void* unused0, void* unused1, void* unused2);
bool ResizeVulkanSwapChain(int32_t width, int32_t height);
// Brings the pipeline cache file up to date before the window goes away.
void ReleaseVulkanSwapChain();
