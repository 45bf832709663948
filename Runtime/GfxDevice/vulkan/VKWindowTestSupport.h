// Test and benchmark support for the Vulkan device in a real window (no test framework in it): an X
// server of the caller's own (Xvfb on the first free display), a player window on it with the swap
// chain's native-window provider installed, and a capture of every presented swap-chain image.
#pragma once

#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKWindowSurface.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Testing/TestSupport.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

// An X server of the caller's own (Xvfb) on the first free display, stopped with the object.
class TestXServer
{
public:
    TestXServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            m_Pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts connections.
        pollfd ready = {fds[0], POLLIN, 0};
        char number[16] = {};
        if (m_Pid != 0 && poll(&ready, 1, 20000) == 1 && read(fds[0], number, sizeof(number) - 1) > 0)
            m_Display = std::string(":") + std::string(number, std::strcspn(number, "\n"));
        // Kept open while the server runs: it may write to it again, and a closed pipe ends it.
        m_Pipe = fds[0];
    }
    ~TestXServer()
    {
        if (m_Pid != 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            waitpid(m_Pid, &status, 0);
        }
        if (m_Pipe >= 0)
            close(m_Pipe);
    }
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Pid = 0;
    int m_Pipe = -1;
    std::string m_Display;
};

// The native handles of an SDL window, for the swap chain.
inline VKNativeWindow TestNativeWindow(uintptr_t window)
{
    const SystemWindowInfo info = GetSystemWindowInfo(reinterpret_cast<SDL_Window*>(window));
    if (info.kind == kSystemWindowX11)
        return VKNativeWindow{kVulkanWindowSystemX11, info.a, reinterpret_cast<uintptr_t>(info.b)};
    if (info.kind == kSystemWindowWayland)
        return VKNativeWindow{kVulkanWindowSystemWayland, info.a, reinterpret_cast<uintptr_t>(info.c)};
    return VKNativeWindow{info.kind, nullptr, 0};
}

// Texels (RGBA or BGRA, alpha not compared) other than the colour, for colours whose red equals
// their blue: whichever of R and B the swap chain stores first.
inline int CountTexelsOtherThan(const std::vector<uint8_t>& pixels, const uint8_t texel[4])
{
    int wrong = 0;
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4)
        wrong += pixels[i] != texel[0] || pixels[i + 1] != texel[1] || pixels[i + 2] != texel[2];
    return wrong;
}

// A player window of the given size on an X server of its own, with the swap chain's provider of
// native windows installed. Everything goes in reverse order with the object: the window system
// is stopped before its server, so no connection outlives the server it talks to.
class VulkanTestWindow
{
public:
    VulkanTestWindow(const char* title, int width, int height)
    {
        if (m_Server.Display().empty())
        {
            m_Problem = "no Xvfb could be started here";
            return;
        }
        m_Display.reset(new ScopedEnvironment("DISPLAY", m_Server.Display().c_str()));
        m_Driver.reset(new ScopedEnvironment("SDL_VIDEODRIVER", "x11"));
        m_Started = StartPlatform();
        if (!m_Started)
        {
            m_Problem = std::string("the window system did not start: ") + GetPlatformError();
            return;
        }
        m_Window = CreatePlayerWindow(title, nullptr, 0, 0, width, height, false, true);
        if (m_Window == nullptr)
        {
            m_Problem = std::string("no window: ") + GetPlatformError();
            return;
        }
        SetVulkanNativeWindowProvider(TestNativeWindow);
    }
    ~VulkanTestWindow()
    {
        SetVulkanNativeWindowProvider(nullptr);
        if (m_Window != nullptr)
            DestroyWindow(m_Window);
        if (m_Started)
            StopPlatform();
    }
    VulkanTestWindow(const VulkanTestWindow&) = delete;
    VulkanTestWindow& operator=(const VulkanTestWindow&) = delete;

    // Empty when the window is up; otherwise why not.
    const std::string& Problem() const { return m_Problem; }
    SDL_Window* Window() const { return m_Window; }
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(m_Window); }

private:
    TestXServer m_Server;
    std::unique_ptr<ScopedEnvironment> m_Display;
    std::unique_ptr<ScopedEnvironment> m_Driver;
    bool m_Started = false;
    SDL_Window* m_Window = nullptr;
    std::string m_Problem;
};

// Why a test in the window cannot run here (null when it can): no X server could be started, or
// the validation layer is asked for and the loader does not find it (the harness is the lavapipe
// test harness of VKTestSupport.h). Any other trouble with the window is a failure, not a reason
// to skip.
template <typename Harness>
inline const char* VulkanWindowTestSkipReason(const VulkanTestWindow& window, const Harness& harness)
{
    if (window.Problem() == "no Xvfb could be started here")
        return "no Xvfb could be started here";
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        return "the loader finds no validation layer here";
    return nullptr;
}

// The recording modes a device test in a window runs in: direct recording, recording through the
// secondary pool, and the native-jobs threading mode (the submission thread and job devices).
struct VulkanDeviceCase
{
    const char* name;
    int32_t mode;
    int32_t submissionThread;
};
inline constexpr VulkanDeviceCase kVulkanDeviceCases[] = {{"direct", kGfxThreadingModeDirect, 0},
    {"secondary pool", kGfxThreadingModeDirect, 1}, {"submission thread", kGfxThreadingModeNativeJobs, 1}};

// What device tests change and put back: the pipeline cache's folder (one of the test's own), the
// graphics caps the device fills, the threading mode and the recording choice.
class VulkanDeviceTestSettings
{
public:
    VulkanDeviceTestSettings() : m_Caps(new GraphicsCaps(GetGraphicsCaps())), m_Mode(GetGfxThreadingMode())
    {
        SetUserCacheFolder(EngineString(m_Cache.Path().c_str()));
    }
    ~VulkanDeviceTestSettings()
    {
        SetVulkanSubmissionThreadOverrideForTests(-1);
        SetGfxThreadingMode(m_Mode);
        GetGraphicsCaps() = *m_Caps;
        SetUserCacheFolder(EngineString());
    }
    VulkanDeviceTestSettings(const VulkanDeviceTestSettings&) = delete;
    VulkanDeviceTestSettings& operator=(const VulkanDeviceTestSettings&) = delete;
    // The next device is made in the case's mode.
    static void Use(const VulkanDeviceCase& c)
    {
        SetGfxThreadingMode(c.mode);
        SetVulkanSubmissionThreadOverrideForTests(c.submissionThread);
    }

private:
    TemporaryFolder m_Cache{"kavri-vkwindow-"};
    std::unique_ptr<GraphicsCaps> m_Caps;
    int32_t m_Mode;
};

// Copies every image presented on the queue, as the presentation engine gets it, into host
// memory: once the queue has finished the frame, a copy runs before the present goes ahead. The
// last capture stays readable (pixels in the swap chain's format, tightly packed).
class PresentedImageCapture
{
public:
    PresentedImageCapture(const VKContext& context, VKBufferManager& buffers, uint32_t maxWidth, uint32_t maxHeight)
        : m_Device(context.device), m_Queue(context.graphicsQueue)
    {
        m_Buffer = buffers.CreateBufferResource(uint64_t(maxWidth) * maxHeight * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        m_Capacity = uint64_t(maxWidth) * maxHeight * 4;
        VkCommandPoolCreateInfo pool = {};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = context.queueFamilyIndex;
        vk.vkCreateCommandPool(m_Device, &pool, nullptr, &m_Pool);
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = m_Pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        vk.vkAllocateCommandBuffers(m_Device, &allocate, &m_CommandBuffer);
        VkFenceCreateInfo fence = {};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        vk.vkCreateFence(m_Device, &fence, nullptr, &m_Fence);
        m_Present = vk.vkQueuePresentKHR;
        s_Current = this;
        vk.vkQueuePresentKHR = Present;
    }
    ~PresentedImageCapture()
    {
        vk.vkQueuePresentKHR = m_Present;
        s_Current = nullptr;
        vk.vkQueueWaitIdle(m_Queue);
        vk.vkDestroyFence(m_Device, m_Fence, nullptr);
        vk.vkDestroyCommandPool(m_Device, m_Pool, nullptr);
        if (m_Buffer != nullptr)
            VKResource::DestroyResourceNow(m_Buffer);
    }
    PresentedImageCapture(const PresentedImageCapture&) = delete;
    PresentedImageCapture& operator=(const PresentedImageCapture&) = delete;

    // The swap chain whose presents are captured (its images' sizes and handles).
    void Watch(const VKSwapChain* swapChain)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_SwapChain = swapChain;
    }
    int Presents()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Presents;
    }
    // The last presented image: false before any capture.
    bool Last(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        pixels = m_Pixels;
        width = m_Width;
        height = m_Height;
        return !m_Pixels.empty();
    }

private:
    static VkResult VKAPI_PTR Present(VkQueue queue, const VkPresentInfoKHR* info)
    {
        PresentedImageCapture& self = *s_Current;
        self.Capture(queue, *info);
        return self.m_Present(queue, info);
    }

    bool Capture(VkQueue queue, const VkPresentInfoKHR& info)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_SwapChain == nullptr || m_Buffer == nullptr || info.swapchainCount != 1 || info.pSwapchains[0] != m_SwapChain->GetHandle() ||
            info.pImageIndices[0] >= m_SwapChain->GetImageCount())
            return false;
        const VKImage* image = m_SwapChain->GetImages()[info.pImageIndices[0]];
        const uint64_t bytes = uint64_t(image->width) * image->height * 4;
        if (bytes > m_Capacity)
            return false;
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vk.vkBeginCommandBuffer(m_CommandBuffer, &begin);
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = U64ToHandle<VkImage>(image->image);
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vk.vkCmdPipelineBarrier(m_CommandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
            nullptr, 1, &barrier);
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {image->width, image->height, 1};
        vk.vkCmdCopyImageToBuffer(m_CommandBuffer, barrier.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            U64ToHandle<VkBuffer>(m_Buffer->GetBuffer()), 1, &region);
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.dstAccessMask = 0;
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        VkBufferMemoryBarrier toHost = {};
        toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        toHost.srcQueueFamilyIndex = toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toHost.buffer = U64ToHandle<VkBuffer>(m_Buffer->GetBuffer());
        toHost.size = VK_WHOLE_SIZE;
        vk.vkCmdPipelineBarrier(m_CommandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 1, &barrier);
        vk.vkEndCommandBuffer(m_CommandBuffer);
        // The frame's submission, which the present's semaphores wait for, is done before the copy.
        vk.vkQueueWaitIdle(queue);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &m_CommandBuffer;
        if (vk.vkQueueSubmit(queue, 1, &submit, m_Fence) != VK_SUCCESS)
            return false;
        vk.vkWaitForFences(m_Device, 1, &m_Fence, VK_TRUE, UINT64_MAX);
        vk.vkResetFences(m_Device, 1, &m_Fence);
        const uint8_t* mapped = static_cast<const uint8_t*>(m_Buffer->GetMappedPointer());
        m_Pixels.assign(mapped, mapped + bytes);
        m_Width = image->width;
        m_Height = image->height;
        ++m_Presents;
        return true;
    }

    VkDevice m_Device;
    VkQueue m_Queue;
    VKBufferResource* m_Buffer = nullptr;
    uint64_t m_Capacity = 0;
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    VkCommandBuffer m_CommandBuffer = nullptr;
    VkFence m_Fence = VK_NULL_HANDLE;
    PFN_vkQueuePresentKHR m_Present = nullptr;
    std::mutex m_Mutex;
    const VKSwapChain* m_SwapChain = nullptr;
    std::vector<uint8_t> m_Pixels;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int m_Presents = 0;
    static inline PresentedImageCapture* s_Current = nullptr;
};
