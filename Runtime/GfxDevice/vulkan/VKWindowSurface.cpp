// Surfaces of X11 and Wayland windows.
#include "Runtime/GfxDevice/vulkan/VKWindowSurface.h"

#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kSurfaceSource = "Runtime/GfxDevice/vulkan/VKWindowSurface.cpp";

// The creation records of VK_KHR_xlib_surface and VK_KHR_wayland_surface, with the window systems'
// handles as the extensions define them (Display*, Window = unsigned long; wl_display*, wl_surface*).
struct XlibSurfaceCreateInfo
{
    // The driver reads this record through a bare pointer, so field order and types are a binary
    // contract that the compiler does not check here.
    VkStructureType sType;
    const void* pNext;
    VkFlags flags;
    void* dpy;
    unsigned long window;
};
struct WaylandSurfaceCreateInfo
{
    VkStructureType sType;
    const void* pNext;
    VkFlags flags;
    void* display;
    void* surface;
};
}

VkSurfaceKHR CreateVulkanWindowSurface(VkInstance instance, int32_t windowSystem, void* display, uintptr_t window)
{
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    // Checked before the window system is looked at, so a missing handle gives this message even
    // for an unsupported system.
    if (instance == nullptr || display == nullptr || window == 0)
    {
        ErrorString("Vulkan surface: no window to create it for");
        return VK_NULL_HANDLE;
    }
    VkResult result = VK_ERROR_EXTENSION_NOT_PRESENT;
    if (windowSystem == kVulkanWindowSystemX11)
    {
        // The entry is null when the instance lacks the extension, and calling it would jump
        // through a null pointer.
        if (vk.vkCreateXlibSurfaceKHR == nullptr)
        {
            ErrorString("Vulkan surface: the instance has no VK_KHR_xlib_surface");
            return VK_NULL_HANDLE;
        }
        // An X11 window is an integer id, so the value is converted and not treated as an address.
        const XlibSurfaceCreateInfo info = {VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR, nullptr, 0, display, static_cast<unsigned long>(window)};
        result = vk.vkCreateXlibSurfaceKHR(instance, &info, nullptr, &surface);
    }
    else if (windowSystem == kVulkanWindowSystemWayland)
    {
        if (vk.vkCreateWaylandSurfaceKHR == nullptr)
        {
            ErrorString("Vulkan surface: the instance has no VK_KHR_wayland_surface");
            return VK_NULL_HANDLE;
        }
        // Here the integer carries a pointer, the wl_surface*, and is cast back to one.
        const WaylandSurfaceCreateInfo info = {VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR, nullptr, 0, display, reinterpret_cast<void*>(window)};
        result = vk.vkCreateWaylandSurfaceKHR(instance, &info, nullptr, &surface);
    }
    else
    {
        ErrorString("Vulkan surface: unsupported window system");
        return VK_NULL_HANDLE;
    }
    // On failure the local handle is dropped whatever the call left in it, so callers get either a
    // created surface or VK_NULL_HANDLE.
    if (!VK_CHECK_RESULT(result, kSurfaceSource))
        return VK_NULL_HANDLE;
    return surface;
}

void DestroyVulkanWindowSurface(VkInstance instance, VkSurfaceKHR surface)
{
    // A null instance, surface or entry makes this a no-op, so the result of a failed creation can
    // be passed in.
    if (instance != nullptr && surface != VK_NULL_HANDLE && vk.vkDestroySurfaceKHR != nullptr)
        vk.vkDestroySurfaceKHR(instance, surface, nullptr);
}
