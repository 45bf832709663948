/*
 * Keeps one record per display and switches the device's back buffer between them through the
 * callbacks of VKDisplayDevice. A further display starts as an empty record, gets its window, swap
 * chain and surfaces in ActivateDisplayRecord, and is then drawn to after SetDisplayTarget and
 * shown by PresentDisplays. Display 0's record is filled lazily from what the device has current,
 * and only borrows it. m_Current is the index shared by these steps; a window of 0 marks a record
 * that cannot be switched to or presented.
 */
#include "Runtime/GfxDevice/vulkan/VKDisplays.h"

#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"

#include <atomic>
#include <new>

namespace
{
// The release store pairs with the acquire load below, so a thread that sees the pointer also sees
// the table filled in before it was installed.
std::atomic<const VKDisplayPlatform*> s_DisplayPlatform{nullptr};

// Gives an inactive record, or null when memory runs out, which is why the list's users check each
// entry for null.
VKDisplay* NewDisplayRecord()
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VKDisplay), 16);
    if (memory == nullptr)
        return nullptr;
    VKDisplay* display = new (memory) VKDisplay();
    display->swapChain = nullptr;
    display->index = -1;
    display->width = display->height = 0;
    display->acquiredImage = -1;
    display->window = 0;
    display->backColor = display->backDepth = nullptr;
    display->isMain = 0;
    return display;
}

// The Vulkan data goes first because releasing it needs the surface object; without a manager only
// the object is freed.
void FreeSurface(VKRenderSurface* surface, VKTextureManager* manager)
{
    if (surface == nullptr)
        return;
    if (manager != nullptr)
        surface->ReleaseVulkanData(manager);
    KAVRI_DELETE(surface, kMemGfxDevice);
}
}

VKDisplayList::VKDisplayList(const VKDisplayDevice& device) : m_Device(device), m_Displays(kMemGfxDevice), m_Current(0)
{
}

VKDisplayList::~VKDisplayList()
{
    ShutdownDisplays();
}

void VKDisplayList::InitDisplays()
{
    const int32_t count = m_Device.displayCount(m_Device.device);
    m_Displays.resize_initialized(count > 0 ? size_t(count) : 0, nullptr);
    // Slot 0 stays null here, and EnsureMainDisplay fills it on first use. A count of 3 gives null
    // and two empty records.
    for (size_t i = 1; i < m_Displays.size(); ++i)
        m_Displays[i] = NewDisplayRecord();
}

// An existing record is refilled in place, so pointers to it stay valid when this is called again.
void VKDisplayList::CreateMainDisplay(uintptr_t window, int32_t width, int32_t height, int32_t index)
{
    if (m_Displays.size() == 0)
        m_Displays.push_back(nullptr);
    if (m_Displays[0] == nullptr)
        m_Displays[0] = NewDisplayRecord();
    VKDisplay* display = m_Displays[0];
    if (display == nullptr)
        return;
    // The record takes whichever swap chain and surfaces are current at this moment, so the main
    // ones have to be current when it is made.
    display->swapChain = m_Device.currentSwapChain(m_Device.device);
    display->index = index;
    display->width = width;
    display->height = height;
    display->acquiredImage = -1;
    display->window = window;
    m_Device.backBufferSurfaces(m_Device.device, display->backColor, display->backDepth);
    display->isMain = 1;
}

void VKDisplayList::EnsureMainDisplay()
{
    if (m_Displays.size() == 0 || m_Displays[0] == nullptr)
        CreateMainDisplayRecord(*this, m_Device);
}

bool VKDisplayList::IsActive(int32_t index) const
{
    VKScreenDisplay screen = {};
    return m_Device.queryDisplay(m_Device.device, index, screen) && screen.active;
}

// May run on a thread that does not own the device, so it takes the device for the duration if
// needed. Display 0 needs no activation and succeeds at once.
bool VKDisplayList::ActivateDisplay(int32_t index)
{
    if (index == 0)
        return true;
    const bool acquired = m_Device.acquireIfNotOwner != nullptr && m_Device.acquireIfNotOwner(m_Device.device);
    bool result = false;
    VKScreenDisplay screen = {};
    // The test for a positive index comes first, since a negative one would turn into a huge
    // size_t. The record is checked before the screen layer is asked.
    if (index > 0 && size_t(index) < m_Displays.size() && m_Displays[index] != nullptr &&
        m_Device.queryDisplay(m_Device.device, index, screen) && !screen.primary && screen.available && !screen.active)
    {
        PrintConsole("Activating display %u\n", uint32_t(index));
        const uint32_t previous = m_Current;
        // The display counts as the current one only while its record is being activated; the
        // earlier index is put back whether or not that succeeds.
        m_Current = uint32_t(index);
        result = m_Device.activateRecord(m_Device.device, *m_Displays[index], screen, index);
        m_Current = previous;
    }
    // Released only if this call took it, so a thread that already owned the device keeps it.
    if (acquired)
        m_Device.release(m_Device.device);
    return result;
}

// The index is stored before the checks, so m_Current changes even when false is returned.
// GetCurrentDisplay therefore compares it with the list size.
bool VKDisplayList::SetDisplayTarget(int32_t index)
{
    m_Current = uint32_t(index);
    if (m_Displays.size() <= 1)
        return false;
    if (index == 0)
        EnsureMainDisplay();
    if (index >= 0 && size_t(index) < m_Displays.size() && m_Displays[index] != nullptr && IsActive(index))
        return MakeCurrent(*m_Displays[index]);
    return false;
}

// True only when the device was really switched. A record without a window, or one whose swap
// chain is already current, changes nothing and gives false.
bool VKDisplayList::MakeCurrent(VKDisplay& display)
{
    if (display.window == 0 || display.swapChain == m_Device.currentSwapChain(m_Device.device))
        return false;
    m_Device.setBackBufferSurfaces(m_Device.device, display.backColor, display.backDepth);
    m_Device.setViewport(m_Device.device, 0, 0, display.width, display.height);
    m_Device.setCurrentSwapChain(m_Device.device, display.swapChain);
    // Each swap chain has its own acquired image, so the index has to change along with the chain.
    m_Device.setAcquiredImage(m_Device.device, display.acquiredImage);
    return true;
}

VKDisplay* VKDisplayList::GetCurrentDisplay()
{
    if (m_Current == 0)
        EnsureMainDisplay();
    return m_Current < m_Displays.size() ? m_Displays[m_Current] : nullptr;
}

// The result tells whether the record had a window, not how the presentation went. The back buffer
// is switched only if another display's swap chain is current.
bool VKDisplayList::Present(VKDisplay& display)
{
    if (display.window == 0)
        return false;
    if (display.swapChain != m_Device.currentSwapChain(m_Device.device))
    {
        m_Device.setBackBufferSurfaces(m_Device.device, display.backColor, display.backDepth);
        m_Device.setCurrentSwapChain(m_Device.device, display.swapChain);
    }
    m_Device.present(m_Device.device, display);
    return true;
}

void VKDisplayList::PresentDisplays()
{
    EnsureMainDisplay();
    const uint32_t saved = m_Current;
    bool presented = true;
    // Runs from the last display down to 0, so with three displays the order is 2, 1, 0. The main
    // display's present also signals the frame and so comes after the others.
    for (size_t i = m_Displays.size(); i-- > 0;)
    {
        VKDisplay* display = m_Displays[i];
        if (display == nullptr || !IsActive(int32_t(i)))
            continue;
        m_Current = uint32_t(i);
        if (presented)
            presented = Present(*display);
        // Further displays get their next image right away, ready for a later SetDisplayTarget; -1
        // is stored when none could be had. Display 0 is left out.
        if (i != 0 && display->swapChain != nullptr)
            display->acquiredImage = m_Device.acquireNextImage(m_Device.device, *display);
    }
    m_Current = saved;
}

// The destructor calls this too; after an explicit call the list is empty and the second one
// returns at once.
void VKDisplayList::ShutdownDisplays()
{
    if (m_Displays.size() == 0)
        return;
    if (m_Displays[0] != nullptr)
    {
        m_Current = 0;
        // The device goes back to the main swap chain first, so it does not keep pointing at a
        // chain or surfaces freed in the loop.
        MakeCurrent(*m_Displays[0]);
    }
    for (VKDisplay* display : m_Displays)
    {
        if (display == nullptr)
            continue;
        // Only further displays own their objects. For display 0 just the record is freed, as its
        // swap chain and surfaces belong to the device. The window goes last because the swap
        // chain presents to it.
        if (display->isMain == 0 && display->window != 0)
        {
            m_Device.destroySwapChain(m_Device.device, display->swapChain);
            FreeSurface(display->backColor, m_Device.textureManager);
            FreeSurface(display->backDepth, m_Device.textureManager);
            m_Device.destroyWindow(m_Device.device, display->window);
        }
        // The record was built with placement new in aligned memory, so it is destroyed and freed
        // in two steps.
        display->~VKDisplay();
        KAVRI_FREE(kMemGfxDevice, display);
    }
    m_Displays.clear_dealloc();
    m_Current = 0;
}

void SetVulkanDisplayPlatform(const VKDisplayPlatform* platform)
{
    s_DisplayPlatform.store(platform, std::memory_order_release);
}

const VKDisplayPlatform* GetVulkanDisplayPlatform()
{
    return s_DisplayPlatform.load(std::memory_order_acquire);
}

void CreateMainDisplayRecord(VKDisplayList& displays, const VKDisplayDevice& device)
{
    uintptr_t window = 0;
    int32_t width = 0;
    int32_t height = 0;
    device.mainWindow(device.device, window, width, height);
    displays.CreateMainDisplay(window, width, height, 0);
}

bool ActivateDisplayRecord(VKDisplay& display, const VKScreenDisplay& screen, int32_t index, const VKDisplayResources& resources,
    const VKDisplayDevice& device)
{
    if (display.window != 0)
        return true;
    // The window comes first because the swap chain settings need it. Nothing else exists yet, so
    // a failure here can simply return.
    const uintptr_t window = resources.createWindow(resources.screen, index, screen.width, screen.height, resources.vSyncCount);
    if (window == 0)
        return false;

    // The record repeats the size (requested and window size) and carries the refresh rate and a
    // set flag byte, as the main window's does.
    SwapChainSettings settings = {};
    settings.window = window;
    settings.reserved1 = uint32_t(screen.width);
    settings.reserved2 = uint32_t(screen.height);
    settings.width = uint32_t(screen.width);
    settings.height = uint32_t(screen.height);
    // A negative rate becomes 0 before the cast, which would otherwise make it a huge unsigned
    // number.
    settings.reserved5 = uint32_t(screen.refreshRate > 0 ? screen.refreshRate : 0);
    settings.reserved6 = 1;
    settings.vSyncCount = resources.vSyncCount;
    // Vulkan counts no anti-aliasing as one sample, so 0 becomes 1 while 4 stays 4.
    settings.sampleCount = uint32_t(resources.sampleCount > 0 ? resources.sampleCount : 1);
    VKSwapChain* swapChain =
        KAVRI_NEW(VKSwapChain, kMemGfxDevice)(resources.context, resources.memoryAllocator, resources.framebufferCache, resources.releaseQueue);
    VKRenderSurface* color = KAVRI_NEW(VKRenderSurface, kMemGfxDevice)();
    VKRenderSurface* depth = KAVRI_NEW(VKRenderSurface, kMemGfxDevice)();
    // Swap-chain images are used only once acquired, so the reset records nothing.
    bool made = swapChain != nullptr && color != nullptr && depth != nullptr && swapChain->Reset(settings, nullptr);
    int32_t acquired = -1;
    if (made)
    {
        color->colorSurface = 1;
        color->width = int32_t(swapChain->GetWidth());
        color->height = int32_t(swapChain->GetHeight());
        color->depth = 1;
        color->BindToSwapChain(swapChain);
        depth->colorSurface = 0;
        depth->depth = 1;
        depth->backBuffer = 1;
        // The colour surface's first layout change goes to the image acquired for it, never to one
        // the presentation engine may still hold.
        VKDisplay acquiring = display;
        acquiring.swapChain = swapChain;
        acquired = device.acquireNextImage(device.device, acquiring);
        // The index is tested before it is cast, so -1 never reaches the colour surface as an
        // image number.
        made = acquired >= 0 &&
            color->CreateBackBufferColor(resources.recorder, resources.textureManager, uint32_t(acquired), resources.sampleCount) &&
            depth->CreateBackBufferDepth(resources.recorder, resources.textureManager, swapChain, resources.depthKind, resources.sampleCount);
    }
    if (!made)
    {
        // Nothing half made stays behind. Once an image was acquired, the frame's commands (its
        // layout change) and the next submission's waits name the swap chain: they finish first.
        if (acquired >= 0 && device.finishRecordedWork != nullptr)
            device.finishRecordedWork(device.device);
        // The colour surface is bound to the swap chain, so the surfaces go before it and the
        // window goes last.
        FreeSurface(color, resources.textureManager);
        FreeSurface(depth, resources.textureManager);
        if (swapChain != nullptr)
            KAVRI_DELETE(swapChain, kMemGfxDevice);
        device.destroyWindow(device.device, window);
        return false;
    }

    display.swapChain = swapChain;
    display.index = index;
    // The size comes from the swap chain by way of the colour surface, since the chain may not
    // have exactly the size that was asked for.
    display.width = color->width;
    display.height = color->height;
    display.window = window;
    display.backColor = color;
    display.backDepth = depth;
    display.isMain = 0;
    display.acquiredImage = acquired;
    device.setBackBufferSurfaces(device.device, color, depth);
    device.setCurrentSwapChain(device.device, swapChain);
    device.setAcquiredImage(device.device, display.acquiredImage);
    return true;
}
