// The device registry: the calling thread's device, the main device, the backend device and the
// thread that owns it, and the graphics threading mode.
#pragma once

#include "Runtime/Threads/ThreadId.h"

#include <cstdint>

class GfxDevice;

enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeNonThreadedClient = 1,
    kGfxThreadingModeThreaded = 2,
    kGfxThreadingModeClientWorkerJobs = 3,
    kGfxThreadingModeNativeJobs = 4,
    kGfxThreadingModeJobsRequest = 5,
    kGfxThreadingModeAutoRequest = 6,
};

// The calling thread's device (null on a thread that never set one).
GfxDevice* GetGfxDevice();
void SetThreadGfxDevice(GfxDevice* device);
bool HasGfxDevice();
GfxDevice* GetCurrentOrMainGfxDevice();
// The main device, and the calling thread's device as well.
void SetGfxDevice(GfxDevice* device);
bool IsThreadGfxDeviceMain();
// Destroys the main device and releases the device-dependent process-wide state.
void DestroyGfxDevice();

GfxDevice* GetBackendGfxDevice();
void SetBackendGfxDevice(GfxDevice* device);
bool IsBackendGfxDeviceOwnerThread();
void SetBackendGfxDeviceOwnerThread(ThreadId thread);
ThreadId GetBackendGfxDeviceOwnerThread();
void DestroyBackendGfxDevice();
// Scripts' fences, from any thread: through the threaded client in front of the backend when
// there is one (its render thread may not have created the fence yet), else the backend's.
bool HasGPUFencePassedOnBackend(uint32_t fence);
void ReleaseGPUFenceOnBackend(uint32_t fence);
// The threaded client installs itself while it lives.
void SetGPUFenceClient(GfxDevice* client);
GfxDevice* GetGPUFenceClient();

// The pool of the fences scripts ask for lives above this layer; its owner installs these so that
// device creation makes it, the frame steps poll it and
// `DestroyGfxDevice` destroys it before the device goes. Any of them may be null.
struct GPUFencePoolHooks
{
    void (*create)();
    void (*destroy)();
    void (*processPending)();
};
void SetGPUFencePoolHooks(const GPUFencePoolHooks& hooks);
const GPUFencePoolHooks& GetGPUFencePoolHooks();
// Creation's part: makes the pool, with every device.
void CreateGPUFencePoolForDevice();

// Borrows the device for the calling thread while a threaded device's render thread owns the
// backend (window and context changes touch the backend directly); nothing to do on the owner.
class ScopedBackendDeviceHold
{
public:
    ScopedBackendDeviceHold();
    ~ScopedBackendDeviceHold();
    ScopedBackendDeviceHold(const ScopedBackendDeviceHold&) = delete;
    ScopedBackendDeviceHold& operator=(const ScopedBackendDeviceHold&) = delete;

private:
    GfxDevice* m_Device;
};

void SetGfxThreadingMode(int32_t mode);
int32_t GetGfxThreadingMode();

// "" for unnamed kinds up to 23, "Unknown device type" above.
const char* GetGfxDeviceRendererName(int32_t kind);

void WaitForThreadDevicePendingJobs();
// The per-frame dynamic-buffer step of the player loop.
void UpdateGfxDeviceFrameBuffers();
// The same for devices that update their dynamic buffers after rendering: the frame present path
// moves the dynamic geometry to the next frame, so that chunk handles go stale and the device's
// buffers are reused rather than new ones taken every frame.
void AdvanceGfxDeviceDynamicGeometryFrameAfterPresent();
// The frame number last handed to the dynamic geometry buffer (-1 before the first).
int32_t GetDynamicGeometryFrameIndex();

// The mutex under which devices create their dynamic geometry buffer.
void LockDynamicBufferMutex();
void UnlockDynamicBufferMutex();

// Device events (0 initialise, 1 shutdown) for native plugins and the engine's device-event list:
// the plugin registry installs the fan-out; without one the devices' events go nowhere.
typedef void (*GraphicsDeviceEventSink)(void* nativeDevice, int32_t renderer, int32_t eventType);
void SetGraphicsDeviceEventSink(GraphicsDeviceEventSink sink);
void NotifyGraphicsDeviceEvent(void* nativeDevice, int32_t renderer, int32_t eventType);
