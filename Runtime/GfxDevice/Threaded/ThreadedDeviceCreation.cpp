// CreateGfxDeviceWithClient: the pieces in their order, the registration of the backend device
// and the hand-over of its ownership to the thread that executes on it.
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Thread.h"

// Picks a backend device for a renderer kind and, in the modes that use one, puts a device client
// in front of it. The direct and native-jobs modes register and return the backend itself, owned
// by the calling thread. The other modes return the client, and the threaded ones also start its
// worker. Both static settings are read at creation time, so a test has to set them before it
// makes a device.
static BackendGfxDeviceFactory s_BackendFactory = nullptr;
static uint32_t s_ClientRingSize = GfxDeviceClient::kDefaultRingSize;

void SetBackendGfxDeviceFactoryForTests(BackendGfxDeviceFactory factory)
{
    s_BackendFactory = factory;
}

void SetClientRingSizeForTests(uint32_t size)
{
    // Zero selects the default size, so passing 0 also undoes an earlier override.
    s_ClientRingSize = size != 0 ? size : GfxDeviceClient::kDefaultRingSize;
}

GfxDevice* CreateBackendGfxDevice(int32_t renderer)
{
    if (s_BackendFactory != nullptr)
        return s_BackendFactory(renderer);
    if (renderer == kGfxRendererNull)
        return CreateNullGfxDevice();
    if (renderer == kGfxRendererOpenGLCore || renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
        return CreateGfxDeviceGLES(renderer);
    if (renderer == kGfxRendererVulkan)
        return CreateVulkanGfxDevice();
    return nullptr;
}

GfxDevice* CreateGfxDeviceWithClient(int32_t renderer)
{
    const int32_t mode = GetGfxThreadingMode();
    if (mode == kGfxThreadingModeDirect || mode == kGfxThreadingModeNativeJobs)
    {
        GfxDevice* device = CreateBackendGfxDevice(renderer);
        SetBackendGfxDevice(device);
        SetBackendGfxDeviceOwnerThread(Thread::GetCurrentThreadID());
        return device;
    }
    const bool threaded = mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeClientWorkerJobs;
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDeviceClient* client = KAVRI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, 0, s_ClientRingSize);
    GfxDevice* backend = CreateBackendGfxDevice(renderer);
    // The client exists before the backend does, so a failed backend has to take it down again;
    // nothing is registered and no thread is started by then.
    if (backend == nullptr)
    {
        KAVRI_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->AttachBackendDevice(backend);
    SetBackendGfxDevice(backend);
    // The worker starts after the backend is attached and registered, so the new thread can find
    // both in place.
    if (threaded)
        client->GetWorker()->StartThread();
    // The context is activated between acquire and release, so that this thread holds the device
    // while it touches a backend whose worker may already be running.
    client->AcquireDeviceOnCurrentThread();
    static_cast<GfxBackendDevice*>(backend)->ActivateContextOnCurrentThread();
    client->ReleaseDeviceFromCurrentThread();
    return client;
}
