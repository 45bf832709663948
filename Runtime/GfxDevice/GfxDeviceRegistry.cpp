// The device registry over POSIX thread-specific data.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceProfilerProvider.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Settings/PlayerSettingsProviders.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>
#include <pthread.h>

// Each thread's device is kept with the generation of the key it was set under: making the key
// anew (or deleting it) leaves every thread without a device, as a fresh thread-specific key does.
struct ThreadDeviceSlot
{
    GfxDevice* device;
    uint32_t keyGeneration;
};
static thread_local ThreadDeviceSlot t_ThreadDevice = {nullptr, 0};
static uint32_t s_ThreadDeviceKeyGeneration = 0;
static bool s_ThreadDeviceKeyCreated = false;
static GfxDevice* s_MainDevice = nullptr;
static GfxDevice* s_BackendDevice = nullptr;
static std::atomic<GfxDevice*> s_GPUFenceClient{nullptr};
// Read by any thread, set by the thread that takes the device (the render thread among them).
static std::atomic<ThreadId> s_BackendOwnerThread(pthread_self());
static int32_t s_GfxThreadingMode = kGfxThreadingModeDirect;
// The last frame handed to a device's dynamic geometry buffer; -1 before the first.
static int32_t s_DynamicGeometryFrame = -1;
static GPUFencePoolHooks s_GPUFencePoolHooks = {nullptr, nullptr, nullptr};
static Mutex s_DynamicBufferMutex;

static void CreateThreadDeviceKey()
{
    if (s_ThreadDeviceKeyCreated)
        return;
    ++s_ThreadDeviceKeyGeneration;
    s_ThreadDeviceKeyCreated = true;
}

static void DeleteThreadDeviceKey()
{
    if (s_ThreadDeviceKeyCreated)
        ++s_ThreadDeviceKeyGeneration;
    s_ThreadDeviceKeyCreated = false;
}

// Every run starts with no thread devices: the key is made anew at runtime initialisation.
static void RecreateThreadDeviceKey(void*)
{
    DeleteThreadDeviceKey();
    CreateThreadDeviceKey();
}

static const bool s_KeyCreated = (CreateThreadDeviceKey(), true);
static RegisterRuntimeInitializeAndCleanup s_ThreadDeviceKeyRegistration(RecreateThreadDeviceKey, nullptr, -1000000);

namespace
{
struct ThreadDeviceKeyAtExit
{
    ~ThreadDeviceKeyAtExit() { DeleteThreadDeviceKey(); }
};
}
static ThreadDeviceKeyAtExit s_ThreadDeviceKeyAtExit;

GfxDevice* GetGfxDevice()
{
    const ThreadDeviceSlot& slot = t_ThreadDevice;
    return s_ThreadDeviceKeyCreated && slot.keyGeneration == s_ThreadDeviceKeyGeneration ? slot.device : nullptr;
}

// The shaders' lookups read the calling thread's device block.
static BuiltinShaderParamValues* CurrentDeviceBuiltinValues()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}
static const bool s_BuiltinValuesInstalled = (SetBuiltinShaderParamValuesProvider(CurrentDeviceBuiltinValues), true);

void SetThreadGfxDevice(GfxDevice* device)
{
    CreateThreadDeviceKey();
    if (s_ThreadDeviceKeyCreated)
        t_ThreadDevice = ThreadDeviceSlot{device, s_ThreadDeviceKeyGeneration};
}

bool HasGfxDevice()
{
    return s_MainDevice != nullptr;
}

// The player settings ask whether a device exists before they apply the default cursor.
static const bool s_PresenceProviderInstalled = (SetGfxDevicePresenceProvider(HasGfxDevice), true);

GfxDevice* GetCurrentOrMainGfxDevice()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device : s_MainDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    s_MainDevice = device;
    SetThreadGfxDevice(device);
    InstallGfxDeviceProfilerProvider(device != nullptr);
    // Render textures find their surfaces' owners through the map from the moment a device exists.
    if (device != nullptr)
    {
        CreateRenderSurfaceOwnerMap();
        CreateDeviceObjectIdMap();
    }
}

bool IsThreadGfxDeviceMain()
{
    return GetGfxDevice() == s_MainDevice;
}

void DestroyGfxDevice()
{
    // Before the device: pending fences let go of their device fences on the way.
    if (s_GPUFencePoolHooks.destroy != nullptr)
        s_GPUFencePoolHooks.destroy();
    // Secondary clients record their last deletions through the main client: they go first.
    GetClientDeviceRegistry().DestroyAll(nullptr);
    if (s_MainDevice != nullptr)
    {
        GfxDevice* device = s_MainDevice;
        if (GetGfxDevice() == device)
            SetThreadGfxDevice(nullptr);
        if (s_BackendDevice == device)
            s_BackendDevice = nullptr;
        s_MainDevice = nullptr;
        InstallGfxDeviceProfilerProvider(false);
        KAVRI_DELETE(device, kMemGfxDevice);
    }
    ReleaseGraphicsCapsStrings(GetGraphicsCaps());
    // After the device: its surfaces unregister as they are destroyed.
    DestroyRenderSurfaceOwnerMap();
    DestroyDeviceObjectIdMap();
}

GfxDevice* GetBackendGfxDevice()
{
    return s_BackendDevice;
}

void SetBackendGfxDevice(GfxDevice* device)
{
    s_BackendDevice = device;
}

bool IsBackendGfxDeviceOwnerThread()
{
    return pthread_equal(pthread_self(), s_BackendOwnerThread.load(std::memory_order_acquire)) != 0;
}

void SetBackendGfxDeviceOwnerThread(ThreadId thread)
{
    s_BackendOwnerThread.store(thread, std::memory_order_release);
    if (s_BackendDevice != nullptr)
        s_BackendDevice->SetBackendOwnerThread(thread);
}

ThreadId GetBackendGfxDeviceOwnerThread()
{
    return s_BackendOwnerThread.load(std::memory_order_acquire);
}

void DestroyBackendGfxDevice()
{
    GfxDevice* device = s_BackendDevice;
    s_BackendDevice = nullptr;
    if (device == nullptr)
        return;
    if (GetGfxDevice() == device)
        SetThreadGfxDevice(nullptr);
    if (s_MainDevice == device)
        s_MainDevice = nullptr;
    KAVRI_DELETE(device, kMemGfxDevice);
}

bool HasGPUFencePassedOnBackend(uint32_t fence)
{
    GfxDevice* client = s_GPUFenceClient.load(std::memory_order_acquire);
    if (client != nullptr && s_BackendDevice != nullptr)
        return client->HasGPUFencePassed(fence);
    return s_BackendDevice == nullptr || s_BackendDevice->HasGPUFencePassed(fence);
}

void ReleaseGPUFenceOnBackend(uint32_t fence)
{
    GfxDevice* client = s_GPUFenceClient.load(std::memory_order_acquire);
    if (client != nullptr && s_BackendDevice != nullptr)
        client->ReleaseGPUFence(fence);
    else if (s_BackendDevice != nullptr)
        s_BackendDevice->ReleaseGPUFence(fence);
}

void SetGPUFenceClient(GfxDevice* client)
{
    s_GPUFenceClient.store(client, std::memory_order_release);
}

GfxDevice* GetGPUFenceClient()
{
    return s_GPUFenceClient.load(std::memory_order_acquire);
}

void SetGPUFencePoolHooks(const GPUFencePoolHooks& hooks)
{
    s_GPUFencePoolHooks = hooks;
}

const GPUFencePoolHooks& GetGPUFencePoolHooks()
{
    return s_GPUFencePoolHooks;
}

void CreateGPUFencePoolForDevice()
{
    // Every device has the pool; without fence support the scripts' passed query answers true.
    if (s_GPUFencePoolHooks.create != nullptr)
        s_GPUFencePoolHooks.create();
}

static void ProcessPendingGPUFences()
{
    if (s_GPUFencePoolHooks.processPending != nullptr)
        s_GPUFencePoolHooks.processPending();
}

void SetGfxThreadingMode(int32_t mode)
{
    s_GfxThreadingMode = mode;
}

int32_t GetGfxThreadingMode()
{
    return s_GfxThreadingMode;
}

const char* GetGfxDeviceRendererName(int32_t kind)
{
    static const char* const kNames[kGfxRendererCount] = {
        "", "", "Direct3D 11", "", "Null", "", "", "", "OpenGL ES 2", "", "", "OpenGL ES 3", "PS Vita", "PS4",
        "Xbox One", "", "Metal", "OpenGL Core", "Direct3D 12", "Nintendo 3DS", "Wii U", "Vulkan",
        "Nintendo Switch (NVN)", "Xbox One D3D12"};
    if (kind < 0 || kind >= kGfxRendererCount)
        return "Unknown device type";
    return kNames[kind];
}

void WaitForThreadDevicePendingJobs()
{
    if (GfxDevice* device = GetGfxDevice())
        device->WaitForPendingJobs();
}

void UpdateGfxDeviceFrameBuffers()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || device->UpdateDynamicBuffersAfterRendering())
        return;
    WaitForThreadDevicePendingJobs();
    s_DynamicGeometryFrame = int32_t(AdvanceDynamicGeometryFrame());
    device->NewDynamicGeometryFrame(s_DynamicGeometryFrame);
    ProcessPendingGPUFences();
}

void AdvanceGfxDeviceDynamicGeometryFrameAfterPresent()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !device->UpdateDynamicBuffersAfterRendering())
        return;
    s_DynamicGeometryFrame = int32_t(AdvanceDynamicGeometryFrame());
    device->NewDynamicGeometryFrame(s_DynamicGeometryFrame);
    ProcessPendingGPUFences();
}

int32_t GetDynamicGeometryFrameIndex()
{
    return s_DynamicGeometryFrame;
}

void LockDynamicBufferMutex()
{
    s_DynamicBufferMutex.Lock();
}

void UnlockDynamicBufferMutex()
{
    s_DynamicBufferMutex.Unlock();
}

ScopedBackendDeviceHold::ScopedBackendDeviceHold()
    : m_Device(HasGfxDevice() && !IsBackendGfxDeviceOwnerThread() ? GetGfxDevice() : nullptr)
{
    if (m_Device != nullptr)
        m_Device->AcquireDeviceOnCurrentThread();
}

ScopedBackendDeviceHold::~ScopedBackendDeviceHold()
{
    if (m_Device != nullptr)
        m_Device->ReleaseDeviceFromCurrentThread();
}

static GraphicsDeviceEventSink s_GraphicsDeviceEventSink = nullptr;

void SetGraphicsDeviceEventSink(GraphicsDeviceEventSink sink) { s_GraphicsDeviceEventSink = sink; }

void NotifyGraphicsDeviceEvent(void* nativeDevice, int32_t renderer, int32_t eventType)
{
    if (s_GraphicsDeviceEventSink != nullptr)
        s_GraphicsDeviceEventSink(nativeDevice, renderer, eventType);
}
