/*
 * Checks surface creation and destruction without a window system or a Vulkan driver.
 * SurfaceEntries puts recorder functions into the global vk table; the code under test calls them,
 * and they save the creation record or count the destruction in file-level statics that the tests
 * then read. Each SurfaceEntries resets those statics and restores the table when it goes out of
 * scope, so a test must create one before it calls the surface functions or sets s_Result.
 */
#include "Runtime/GfxDevice/vulkan/VKWindowSurface.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The creation records as the surface extensions lay them out.
struct XlibInfo
{
    // Declared apart from the records in the implementation, so a field moved there shows up as a
    // wrong value here.
    VkStructureType sType;
    const void* pNext;
    VkFlags flags;
    void* dpy;
    unsigned long window;
};
struct WaylandInfo
{
    VkStructureType sType;
    const void* pNext;
    VkFlags flags;
    void* display;
    void* surface;
};
XlibInfo s_Xlib;
WaylandInfo s_Wayland;
int s_Destroyed = 0;
// What both creation recorders return; a test sets it to an error to play a refusing driver.
VkResult s_Result = VK_SUCCESS;

VKAPI_ATTR VkResult VKAPI_CALL CreateXlib(VkInstance, const void* info, const VkAllocationCallbacks*, VkSurfaceKHR* surface)
{
    // Copied because the record is a local of CreateVulkanWindowSurface and is gone once that
    // returns.
    std::memcpy(&s_Xlib, info, sizeof(s_Xlib));
    *surface = U64ToHandle<VkSurfaceKHR>(0x51);
    // The handle is written even when this is an error, so the refused case also proves that the
    // caller discards it.
    return s_Result;
}
VKAPI_ATTR VkResult VKAPI_CALL CreateWayland(VkInstance, const void* info, const VkAllocationCallbacks*, VkSurfaceKHR* surface)
{
    std::memcpy(&s_Wayland, info, sizeof(s_Wayland));
    *surface = U64ToHandle<VkSurfaceKHR>(0x52);
    return s_Result;
}
VKAPI_ATTR void VKAPI_CALL DestroySurface(VkInstance, VkSurfaceKHR, const VkAllocationCallbacks*)
{
    ++s_Destroyed;
}

// Swaps the three surface entries of the function table for the recorders above.
class SurfaceEntries
{
public:
    SurfaceEntries(bool xlib, bool wayland)
        : m_Xlib(vk.vkCreateXlibSurfaceKHR), m_Wayland(vk.vkCreateWaylandSurfaceKHR), m_Destroy(vk.vkDestroySurfaceKHR)
    {
        // A null entry stands for an instance without that surface extension.
        vk.vkCreateXlibSurfaceKHR = xlib ? CreateXlib : nullptr;
        vk.vkCreateWaylandSurfaceKHR = wayland ? CreateWayland : nullptr;
        vk.vkDestroySurfaceKHR = DestroySurface;
        s_Xlib = XlibInfo{};
        s_Wayland = WaylandInfo{};
        s_Destroyed = 0;
        s_Result = VK_SUCCESS;
    }
    ~SurfaceEntries()
    {
        vk.vkCreateXlibSurfaceKHR = m_Xlib;
        vk.vkCreateWaylandSurfaceKHR = m_Wayland;
        vk.vkDestroySurfaceKHR = m_Destroy;
    }

private:
    VulkanCreateXlibSurfaceFunction m_Xlib;
    VulkanCreateWaylandSurfaceFunction m_Wayland;
    PFN_vkDestroySurfaceKHR m_Destroy;
};

VkInstance FakeInstance()
{
    // Only the address matters: it gives a non-null handle that passes the null check, and the
    // recorders ignore it.
    static int cell;
    return reinterpret_cast<VkInstance>(&cell);
}
}

TEST(VKWindowSurface, WindowSystemsFillTheirCreationRecords)
{
    SurfaceEntries entries(true, true);
    int display = 0;
    int waylandSurface = 0;
    const VkSurfaceKHR x11 = CreateVulkanWindowSurface(FakeInstance(), kVulkanWindowSystemX11, &display, 0x4A00007);
    EXPECT_EQ(HandleToU64(x11), 0x51u);
    EXPECT_EQ(s_Xlib.sType, VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR);
    EXPECT_EQ(s_Xlib.pNext, nullptr);
    EXPECT_EQ(s_Xlib.flags, 0u);
    EXPECT_EQ(s_Xlib.dpy, &display);
    EXPECT_EQ(s_Xlib.window, 0x4A00007ul);

    const VkSurfaceKHR wayland = CreateVulkanWindowSurface(FakeInstance(), kVulkanWindowSystemWayland, &display, reinterpret_cast<uintptr_t>(&waylandSurface));
    EXPECT_EQ(HandleToU64(wayland), 0x52u);
    EXPECT_EQ(s_Wayland.sType, VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR);
    EXPECT_EQ(s_Wayland.display, &display);
    EXPECT_EQ(s_Wayland.surface, &waylandSurface);

    DestroyVulkanWindowSurface(FakeInstance(), x11);
    // The null surface must not reach the recorder, so two calls leave the count at 1.
    DestroyVulkanWindowSurface(FakeInstance(), VK_NULL_HANDLE);
    EXPECT_EQ(s_Destroyed, 1);
}

TEST(VKWindowSurface, RefusalsGiveNoSurfaceAndAnError)
{
    int display = 0;
    struct Case
    {
        const char* what;
        bool xlib, wayland;
        VkInstance instance;
        int32_t windowSystem;
        void* display;
        uintptr_t window;
        VkResult result;
        // Part of the expected log text; the three missing-handle cases share one message.
        const char* message;
    };
    const Case cases[] = {
        {"no window system", true, true, FakeInstance(), kVulkanWindowSystemNone, &display, 1, VK_SUCCESS, "unsupported window system"},
        {"no display", true, true, FakeInstance(), kVulkanWindowSystemX11, nullptr, 1, VK_SUCCESS, "no window"},
        {"no window", true, true, FakeInstance(), kVulkanWindowSystemX11, &display, 0, VK_SUCCESS, "no window"},
        {"no instance", true, true, nullptr, kVulkanWindowSystemX11, &display, 1, VK_SUCCESS, "no window"},
        {"no xlib extension", false, true, FakeInstance(), kVulkanWindowSystemX11, &display, 1, VK_SUCCESS, "VK_KHR_xlib_surface"},
        {"no wayland extension", true, false, FakeInstance(), kVulkanWindowSystemWayland, &display, 1, VK_SUCCESS, "VK_KHR_wayland_surface"},
        {"refused", true, true, FakeInstance(), kVulkanWindowSystemX11, &display, 1, VK_ERROR_OUT_OF_HOST_MEMORY, "VK_ERROR_OUT_OF_HOST_MEMORY"},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, and before s_Result is set, because its constructor puts
        // s_Result back to VK_SUCCESS.
        SurfaceEntries entries(c.xlib, c.wayland);
        s_Result = c.result;
        LogTestCapture capture;
        capture.passThrough = false;
        EXPECT_EQ(HandleToU64(CreateVulkanWindowSurface(c.instance, c.windowSystem, c.display, c.window)), 0u) << c.what;
        EXPECT_NE(capture.AllPrinted().find(c.message), std::string::npos) << c.what << ": " << capture.AllPrinted();
    }
}
