// Test and benchmark support until the Vulkan device exists: a stand-in that owns one recorder
// per frame in flight with its fence, the release queue and the task executor, and runs frames of
// acquire, a clear of the swap-chain image through a render pass, and present. Deleted when the
// device arrives.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"

#include "Runtime/GfxDevice/vulkan/VKWindowSurface.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/SDLPlatform.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

extern char** environ;

class VKStandInDevice
{
public:
    static constexpr uint32_t kFramesInFlight = 2;

    VKStandInDevice(VKContext* context, VKTaskExecutor::Mode mode, VKMemoryAllocator* memoryAllocator)
        : m_Context(context), m_ReleaseQueue(context->device), m_Framebuffers(context->device), m_Passes(context->device),
          m_SwapChain(context, memoryAllocator, &m_Framebuffers, &m_ReleaseQueue), m_Executor(this, context, mode, nullptr),
          m_State(&m_Framebuffers, &m_Passes, &m_Viewport, false)
    {
        for (uint32_t i = 0; i < kFramesInFlight; ++i)
        {
            m_Recorders[i] = KAVRI_NEW(VKCommandRecorder, kMemGfxDevice)(context->device, context->queueFamilyIndex, true);
            VkFenceCreateInfo fenceInfo = {};
            fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
            vk.vkCreateFence(context->device, &fenceInfo, nullptr, &m_Fences[i]);
            VkSemaphoreCreateInfo semaphoreInfo = {};
            semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
            vk.vkCreateSemaphore(context->device, &semaphoreInfo, nullptr, &m_Acquired[i]);
        }
        m_Executor.Start();
    }
    ~VKStandInDevice()
    {
        m_Executor.Sync();
        m_Executor.Stop();
        vk.vkDeviceWaitIdle(m_Context->device);
        m_SwapChain.Destroy();
        m_ReleaseQueue.DrainAll();
        for (uint32_t i = 0; i < kFramesInFlight; ++i)
        {
            KAVRI_DELETE(m_Recorders[i], kMemGfxDevice);
            vk.vkDestroyFence(m_Context->device, m_Fences[i], nullptr);
            vk.vkDestroySemaphore(m_Context->device, m_Acquired[i], nullptr);
        }
    }

    // The queue is idle first, as the device's reset entry makes it.
    bool ResetSwapChain(const SwapChainSettings& settings)
    {
        Finish();
        vk.vkDeviceWaitIdle(m_Context->device);
        return m_SwapChain.Reset(settings, nullptr);
    }

    // One frame: acquire, clear the image through a render pass, present. The image index, or
    // 0xFFFFFFFF when no image could be had (nothing is presented then).
    uint32_t RunFrame(const float color[4])
    {
        const uint32_t slot = uint32_t(m_Frame % kFramesInFlight);
        WaitForSlot(slot);
        VKCommandRecorder& recorder = *m_Recorders[slot];
        recorder.Reset(m_Frame + 1);
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
        uint32_t index = 0xFFFFFFFFu;
        m_SwapChain.AcquireNextImage(m_Acquired[slot], &index, &recorder);
        m_Executor.SetCurrentCommandBuffer(&recorder);
        if (index == 0xFFFFFFFFu)
        {
            m_Executor.Submit(m_Fences[slot]);
            MarkSubmitted(slot);
            return index;
        }
        m_Executor.SetAcquireSemaphore(index, m_Acquired[slot]);
        VKImage* image = m_SwapChain.GetImages()[index];
        image->Transition(&recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        ClearThroughRenderPass(recorder, image, color);
        if (m_BeforePresent != nullptr)
            m_BeforePresent(m_BeforePresentData, recorder, image);
        image->Transition(&recorder, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
        m_Executor.Present(&m_SwapChain, index, m_Fences[slot]);
        MarkSubmitted(slot);
        return index;
    }

    // Waits for every frame.
    void Finish()
    {
        m_Executor.Sync();
        for (uint32_t i = 0; i < kFramesInFlight; ++i)
            WaitForSlot(i);
    }

    // Runs on the frame's recorder after the clear, before the image becomes presentable.
    typedef void (*FrameHook)(void* data, VKCommandRecorder& recorder, VKImage* image);
    void SetBeforePresent(FrameHook hook, void* data)
    {
        m_BeforePresent = hook;
        m_BeforePresentData = data;
    }

    VKSwapChain& GetSwapChain() { return m_SwapChain; }
    VKTaskExecutor& GetExecutor() { return m_Executor; }
    VKReleaseQueue& GetReleaseQueue() { return m_ReleaseQueue; }
    uint64_t GetFrameCount() const { return m_Frame; }

private:
    // The back buffer as a render surface: the swap-chain image and its main view.
    class BackBuffer : public VKAttachmentSurface
    {
    public:
        VKImage* image = nullptr;
        AttachmentView GetAttachmentView(VKCommandRecorder*, int32_t, int32_t, int32_t, int32_t) override
        {
            AttachmentView view = EmptyAttachmentView();
            view.view = image->mainView;
            view.image = image;
            return view;
        }
        AttachmentView GetResolveAttachmentView(VKCommandRecorder*, int32_t, int32_t, int32_t, int32_t) override
        {
            return EmptyAttachmentView();
        }
        bool NeedsResolve() const override { return false; }
        VKImage* GetImage(int32_t) const override { return image; }
        VkFormat GetVkFormat() const override { return image->format; }
        uint32_t GetSampleCount() const override { return 1; }
    };

    void ClearThroughRenderPass(VKCommandRecorder& recorder, VKImage* image, const float color[4])
    {
        m_BackBuffer.image = image;
        RenderPassSetup setup;
        setup.subPasses.resize_initialized(1);
        setup.subPasses[0].colorAttachments.push_back(0);
        RenderPassAttachment attachment = {};
        attachment.surface = &m_Surface;
        attachment.loadAction = kRenderPassLoad;
        setup.attachments.push_back(attachment);
        m_Viewport = {0, 0, int32_t(image->width), int32_t(image->height)};
        VKAttachmentSurface* surfaces[] = {&m_BackBuffer};
        m_State.SetRenderTargets(&recorder, setup, surfaces);
        m_State.TakeClear(kVKClearColor, color, 1.0f, 0);
        m_State.BeginRenderPass(&recorder);
        m_State.EndPass(&recorder, false, -1, 0);
    }

    // Destroyed by the submission side once it is past the frame's submission.
    class SubmittedMarker : public VKSharedObject
    {
    public:
        explicit SubmittedMarker(std::atomic<bool>* flag) : VKSharedObject(kMemGfxDevice), m_Flag(flag) {}
        ~SubmittedMarker() override { m_Flag->store(true, std::memory_order_release); }

    private:
        std::atomic<bool>* m_Flag;
    };

    // A slot's fence may still sit in the executor's stream, and the fence must not be touched
    // while the submission thread submits it: the thread is synchronised first when it has not
    // yet passed the frame.
    void WaitForSlot(uint32_t slot)
    {
        if ((m_Pending & (1u << slot)) == 0)
            return;
        if (!m_Submitted[slot].load(std::memory_order_acquire))
            m_Executor.Sync();
        vk.vkWaitForFences(m_Context->device, 1, &m_Fences[slot], VK_TRUE, UINT64_MAX);
        vk.vkResetFences(m_Context->device, 1, &m_Fences[slot]);
        m_Pending &= ~(1u << slot);
        m_ReleaseQueue.Collect();
    }
    void MarkSubmitted(uint32_t slot)
    {
        m_Submitted[slot].store(false, std::memory_order_relaxed);
        m_Executor.ReleaseShared(KAVRI_NEW(SubmittedMarker, kMemGfxDevice)(&m_Submitted[slot]));
        m_Pending |= 1u << slot;
        ++m_Frame;
    }

    VKContext* m_Context;
    VKReleaseQueue m_ReleaseQueue;
    VKFramebufferCache m_Framebuffers;
    RenderPassCache m_Passes;
    VKSwapChain m_SwapChain;
    VKTaskExecutor m_Executor;
    VKViewportState m_Viewport = {};
    RenderTargetState m_State;
    RenderSurfaceBase m_Surface = {};
    BackBuffer m_BackBuffer;
    VKCommandRecorder* m_Recorders[kFramesInFlight] = {};
    std::atomic<bool> m_Submitted[kFramesInFlight] = {};
    VkFence m_Fences[kFramesInFlight] = {};
    VkSemaphore m_Acquired[kFramesInFlight] = {};
    uint32_t m_Pending = 0;
    uint64_t m_Frame = 0;
    FrameHook m_BeforePresent = nullptr;
    void* m_BeforePresentData = nullptr;
};

// An X server of the caller's own (Xvfb) on the first free display, stopped with the object.
class StandInXServer
{
public:
    StandInXServer()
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
    ~StandInXServer()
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
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Pid = 0;
    int m_Pipe = -1;
    std::string m_Display;
};

// The native handles of an SDL window, for the swap chain.
inline VKNativeWindow StandInNativeWindow(uintptr_t window)
{
    const SystemWindowInfo info = GetSystemWindowInfo(reinterpret_cast<SDL_Window*>(window));
    if (info.kind == kSystemWindowX11)
        return VKNativeWindow{kVulkanWindowSystemX11, info.a, reinterpret_cast<uintptr_t>(info.b)};
    if (info.kind == kSystemWindowWayland)
        return VKNativeWindow{kVulkanWindowSystemWayland, info.a, reinterpret_cast<uintptr_t>(info.c)};
    return VKNativeWindow{info.kind, nullptr, 0};
}
