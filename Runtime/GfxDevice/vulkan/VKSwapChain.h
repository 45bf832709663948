// VKSwapChain: presents the back buffer to the player window through the window-system
// extensions. Each reset makes a new surface, swap chain and one image record per swap-chain
// image; when the engine renders at another size than the surface's, an engine-sized
// intermediate image per swap-chain image is scaled onto it with one blit at hand-over.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class VKCommandRecorder;
class VKFramebufferCache;
class VKImage;
class VKMemoryAllocator;
class VKReleaseQueue;
struct VKContext;

// What the device passes at every window creation or resize.
struct SwapChainSettings
{
    uintptr_t window;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t width;
    uint32_t height;
    uint32_t reserved5;
    uint32_t reserved6;
    // 0: no vertical sync.
    uint32_t vSyncCount;
    uint32_t sampleCount;
};

// The native handles of an engine window, from the window layer: kind 1 Xlib (display, window
// id), 2 Wayland (wl_display, wl_surface), anything else unsupported.
struct VKNativeWindow
{
    int32_t kind;
    void* display;
    uintptr_t window;
};
typedef VKNativeWindow (*VKNativeWindowProvider)(uintptr_t engineWindow);
// The window layer installs it; null removes it.
void SetVulkanNativeWindowProvider(VKNativeWindowProvider provider);

// The choices creation makes, exposed for their tables.
VkPresentModeKHR ChooseSwapChainPresentMode(const VkPresentModeKHR* available, uint32_t count, bool noVSync);
uint32_t ChooseSwapChainImageCount(const VkSurfaceCapabilitiesKHR& capabilities);
// The first entry of the wanted kind (sRGB in linear colour space, else not sRGB), else the first
// listed; false when the surface lists none.
bool ChooseSwapChainFormat(const VkSurfaceFormatKHR* formats, uint32_t count, bool linear, VkSurfaceFormatKHR& chosen);
// The surface's extent, or, when it lets the swap chain decide, the requested one within its limits.
VkExtent2D ChooseSwapChainExtent(const VkSurfaceCapabilitiesKHR& capabilities, uint32_t width, uint32_t height);

class VKSwapChain : public VKPresenter
{
public:
    VKSwapChain(const VKContext* context, VKMemoryAllocator* memoryAllocator, VKFramebufferCache* framebufferCache,
        VKReleaseQueue* releaseQueue);
    ~VKSwapChain() override;
    VKSwapChain(const VKSwapChain&) = delete;
    VKSwapChain& operator=(const VKSwapChain&) = delete;

    // Destroys what exists and creates anew; the device's queue is idle. False (and empty) when
    // no swap chain could be made.
    bool Reset(const SwapChainSettings& settings, VKCommandRecorder* recorder);
    bool Create(VKCommandRecorder* recorder);
    void Destroy();
    // Render thread. Recreates once when the swap chain is out of date, recording nothing on the
    // new images (none is acquired yet; the recorder is not used for them). The index is
    // 0xFFFFFFFF when no image could be had.
    void AcquireNextImage(VkSemaphore semaphore, uint32_t* imageIndex, VKCommandRecorder* recorder);
    // Submission side.
    void Present(VkSemaphore waitSemaphore, uint32_t imageIndex) override;
    // With intermediates, first records the scaling blit. Null for an index out of range.
    VKImage* GetPresentImage(VKCommandRecorder* recorder, uint32_t imageIndex);

    const SwapChainSettings& GetSettings() const { return m_Settings; }
    VKSwapChain* GetSwapChain() { return this; }
    uint32_t GetImageCount() const { return static_cast<uint32_t>(m_Images.size()); }
    const dynamic_array<VKImage*>& GetImages() const { return m_Images; }
    const dynamic_array<VKImage*>& GetIntermediateImages() const { return m_IntermediateImages; }
    VkFormat GetFormat() const { return m_Format; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    bool UsesIntermediate() const { return m_UseIntermediate; }
    VkSwapchainKHR GetHandle() const { return m_Swapchain; }
    VkSurfaceKHR GetSurface() const { return m_Surface; }

private:
    bool CreateSurface();
    bool CreateImageRecords(VkExtent2D extent);
    void ClearImages(VKCommandRecorder* recorder);
    VkResult Acquire(VkSemaphore semaphore, uint32_t* imageIndex);

    uint32_t m_Width;
    uint32_t m_Height;
    Mutex m_Mutex;
    VkSwapchainKHR m_Swapchain;
    VkSurfaceKHR m_Surface;
    dynamic_array<VKImage*> m_Images;
    dynamic_array<VKImage*> m_IntermediateImages;
    VkFormat m_Format;
    VkDevice m_Device;
    VkQueue m_Queue;
    uint32_t m_QueueFamilyIndex;
    VkInstance m_Instance;
    VkPhysicalDevice m_PhysicalDevice;
    VKMemoryAllocator* m_MemoryAllocator;
    VKFramebufferCache* m_FramebufferCache;
    VKReleaseQueue* m_ReleaseQueue;
    SwapChainSettings m_Settings;
    bool m_UseIntermediate;
};
