// The Vulkan surface of a native window, from the window layer's description of it: X11 (display,
// window) or Wayland (display, surface). The layer's handles arrive untyped so that no window
// system header reaches the device.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <cstdint>

enum VulkanWindowSystem : int32_t
{
    kVulkanWindowSystemNone = 0,
    kVulkanWindowSystemX11 = 1,
    kVulkanWindowSystemWayland = 2,
};

// X11: display is the Display*, window the Window id. Wayland: display is the wl_display*, window
// the wl_surface*. VK_NULL_HANDLE (with the reason in the log) for another window system, a
// missing handle, an instance without the system's surface extension, or a refused creation.
VkSurfaceKHR CreateVulkanWindowSurface(VkInstance instance, int32_t windowSystem, void* display, uintptr_t window);
void DestroyVulkanWindowSurface(VkInstance instance, VkSurfaceKHR surface);
