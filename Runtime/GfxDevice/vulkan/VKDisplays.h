// The displays of the Vulkan device: one record per monitor, display 0 being the main window whose
// swap chain and back-buffer surfaces the device owns, further displays activated by scripts with
// a window and swap chain of their own. The list switches the device's back buffer between them
// and presents every active display at the end of a frame. The device and the screen layer are
// reached through VKDisplayDevice. Runs on the thread that owns the device, except ActivateDisplay.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class VKCommandRecorder;
class VKFramebufferCache;
class VKMemoryAllocator;
class VKReleaseQueue;
class VKSwapChain;
class VKTextureManager;
struct VKContext;
struct VKRenderSurface;

struct VKDisplay
{
    VKSwapChain* swapChain;
    // -1 in a record never activated.
    int32_t index;
    int32_t width;
    int32_t height;
    // The swap-chain image acquired for the next frame, -1 none.
    int32_t acquiredImage;
    // The screen layer's window; 0 while the display is not active.
    uintptr_t window;
    VKRenderSurface* backColor;
    VKRenderSurface* backDepth;
    // Display 0, whose swap chain and surfaces belong to the device.
    uint8_t isMain;
};

// What the screen layer knows of one display.
struct VKScreenDisplay
{
    bool primary;
    bool available;
    bool active;
    int32_t width;
    int32_t height;
    // Hz; 0 when the screen layer does not know it.
    int32_t refreshRate;
};

// What the display list takes of the device and of the screen layer. Each callback gets `device`.
struct VKDisplayDevice
{
    void* device;
    // Releases the images of the back-buffer surfaces of further displays at shutdown.
    VKTextureManager* textureManager;

    // Screen layer.
    int32_t (*displayCount)(void* device);
    // False for a display index the screen layer does not know.
    bool (*queryDisplay)(void* device, int32_t index, VKScreenDisplay& out);
    // The screen layer's activation of a display's record (ActivateDisplayRecord on the device).
    bool (*activateRecord)(void* device, VKDisplay& display, const VKScreenDisplay& screen, int32_t index);
    // The main window and its size.
    void (*mainWindow)(void* device, uintptr_t& window, int32_t& width, int32_t& height);
    void (*destroyWindow)(void* device, uintptr_t window);

    // Device. acquireIfNotOwner answers whether the device was taken for this thread.
    bool (*acquireIfNotOwner)(void* device);
    void (*release)(void* device);
    VKSwapChain* (*currentSwapChain)(void* device);
    void (*setCurrentSwapChain)(void* device, VKSwapChain* swapChain);
    void (*backBufferSurfaces)(void* device, VKRenderSurface*& color, VKRenderSurface*& depth);
    void (*setBackBufferSurfaces)(void* device, VKRenderSurface* color, VKRenderSurface* depth);
    void (*setViewport)(void* device, int32_t x, int32_t y, int32_t width, int32_t height);
    void (*setAcquiredImage)(void* device, int32_t imageIndex);
    // Presents the display's acquired image; the main display's present also signals the frame.
    void (*present)(void* device, VKDisplay& display);
    // The next image of the display's swap chain, -1 when none could be had.
    int32_t (*acquireNextImage)(void* device, VKDisplay& display);
    void (*destroySwapChain)(void* device, VKSwapChain* swapChain);
    // Everything recorded so far submitted and finished by the GPU (recording goes on): a swap
    // chain whose acquisition the frame's commands and waits name can go then. Null: nothing to wait for.
    void (*finishRecordedWork)(void* device);
};

class VKDisplayList
{
public:
    explicit VKDisplayList(const VKDisplayDevice& device);
    ~VKDisplayList();
    VKDisplayList(const VKDisplayList&) = delete;
    VKDisplayList& operator=(const VKDisplayList&) = delete;

    // One record per display of the screen layer; display 0's is made when first needed.
    void InitDisplays();
    void CreateMainDisplay(uintptr_t window, int32_t width, int32_t height, int32_t index);
    bool ActivateDisplay(int32_t index);
    bool SetDisplayTarget(int32_t index);
    VKDisplay* GetCurrentDisplay();
    void PresentDisplays();
    void ShutdownDisplays();

    uint32_t GetCurrentIndex() const { return m_Current; }
    size_t GetDisplayCount() const { return m_Displays.size(); }
    VKDisplay* GetDisplay(size_t index) const { return index < m_Displays.size() ? m_Displays[index] : nullptr; }

private:
    void EnsureMainDisplay();
    bool MakeCurrent(VKDisplay& display);
    bool Present(VKDisplay& display);
    bool IsActive(int32_t index) const;

    VKDisplayDevice m_Device;
    dynamic_array<VKDisplay*> m_Displays;
    uint32_t m_Current;
};

// The screen layer's side of the displays for the device's list, installed by the player; without
// it the device knows display 0 alone.
struct VKDisplayPlatform
{
    int32_t (*displayCount)();
    // False for a display index the screen layer does not know.
    bool (*queryDisplay)(int32_t index, VKScreenDisplay& out);
    // The window of a further display, 0 when it cannot be made.
    uintptr_t (*createWindow)(int32_t index, int32_t width, int32_t height, uint32_t vSyncCount);
    void (*destroyWindow)(uintptr_t window);
    // The current quality level's vertical-sync count and anti-aliasing sample count, which a
    // further display's swap chain is made with; null keeps the main swap chain's.
    void (*presentSettings)(int32_t& vSyncCount, int32_t& antiAliasing);
};
void SetVulkanDisplayPlatform(const VKDisplayPlatform* platform);
const VKDisplayPlatform* GetVulkanDisplayPlatform();

// Builds display 0's record from the screen layer's main window and size.
void CreateMainDisplayRecord(VKDisplayList& displays, const VKDisplayDevice& device);

// What a display's own swap chain and back-buffer surfaces are made with.
struct VKDisplayResources
{
    const VKContext* context;
    VKMemoryAllocator* memoryAllocator;
    VKFramebufferCache* framebufferCache;
    VKReleaseQueue* releaseQueue;
    VKTextureManager* textureManager;
    VKCommandRecorder* recorder;
    uint32_t vSyncCount;
    // The anti-aliasing sample count; 0 or 1 is none.
    int32_t sampleCount;
    int32_t depthKind;
    // The screen layer's window for a display, 0 when it cannot be made.
    uintptr_t (*createWindow)(void* screen, int32_t index, int32_t width, int32_t height, uint32_t vSyncCount);
    void* screen;
};

// A record without a window gets one, a swap chain and back-buffer surfaces, which become the
// device's current ones; false when the window or the swap chain cannot be made (nothing is kept
// then), true when the record already had a window.
bool ActivateDisplayRecord(VKDisplay& display, const VKScreenDisplay& screen, int32_t index, const VKDisplayResources& resources,
    const VKDisplayDevice& device);
