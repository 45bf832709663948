// Test support: a device made as the player makes it, in a given threading mode and over a test
// backend, and its end, which restores the process-wide settings the tests change.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/Memory/Allocation.h"

#include <pthread.h>

inline GfxDevice* CreateTestDeviceWithClient(int32_t mode, BackendGfxDeviceFactory factory, uint32_t ringSize = 0)
{
    SetGfxThreadingMode(mode);
    SetBackendGfxDeviceFactoryForTests(factory);
    SetClientRingSizeForTests(ringSize);
    return CreateGfxDeviceWithClient(kGfxRendererNull);
}

// The device is the client (with its secondary clients) or, in mode 0, the backend itself.
inline void DestroyTestDeviceWithClient(GfxDevice* device, GfxDevice* backend)
{
    if (device != nullptr && device != backend)
    {
        GetClientDeviceRegistry().DestroyAll(static_cast<GfxDeviceClient*>(device));
        KAVRI_DELETE(device, kMemGfxDevice);
    }
    else if (device != nullptr)
        DestroyBackendGfxDevice();
    SetBackendGfxDeviceFactoryForTests(nullptr);
    SetClientRingSizeForTests(0);
    SetBackendGfxDeviceOwnerThread(pthread_self());
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

// After a test or benchmark made the main device with CreateGfxDeviceWithClient: destroys it and
// leaves the registry with no backend device, owned by this thread, in the direct mode.
inline void DestroyMainDeviceAndReturnToDirectMode()
{
    DestroyGfxDevice();
    SetBackendGfxDevice(nullptr);
    SetBackendGfxDeviceOwnerThread(pthread_self());
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}
