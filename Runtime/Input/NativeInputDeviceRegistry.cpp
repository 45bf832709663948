#include "Runtime/Input/NativeInputDeviceRegistry.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Input/NativeInputEventQueue.h"
#include "Runtime/Input/NativeInputEvents.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>

namespace
{
struct DeviceDiscovery
{
    int32_t deviceId;
    EngineString descriptor;
    NativeInputDevice* device;
};

struct DeviceEntry
{
    int32_t deviceId;
    NativeInputDevice* device;
};

struct NativeInputDeviceRegistry
{
    // A failed semaphore wait is reported and the holder goes on, as the input system expects.
    ReadWriteLock lock{ReadWriteLock::kContinueAfterFailedWait};
    bool hasDiscoveredCallback = false;
    dynamic_array<DeviceDiscovery> discoveries{kMemDynamicArray};
    dynamic_array<DeviceEntry> devices{kMemDynamicArray};
};

std::atomic<NativeInputDeviceRegistry*> s_Registry{nullptr};
std::atomic<DeviceDiscoveredReceiver> s_DiscoveredReceiver{nullptr};

void CreateRegistryAtStartup(void*)
{
    CreateNativeInputDeviceRegistry();
}

void ReleaseRegistryAtCleanup(void*)
{
    ReleaseNativeInputDeviceRegistry();
}

RegisterRuntimeInitializeAndCleanup s_RegistryRegistration(CreateRegistryAtStartup, ReleaseRegistryAtCleanup, 0);

// The object of the first entry with the id, found under the shared lock.
NativeInputDevice* FindDevice(int32_t deviceId)
{
    NativeInputDeviceRegistry* registry = s_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return nullptr;
    ReadWriteLock::AutoReadLock hold(registry->lock);
    for (const DeviceEntry& entry : registry->devices)
    {
        if (entry.deviceId == deviceId)
            return entry.device;
    }
    return nullptr;
}
}

void CreateNativeInputDeviceRegistry()
{
    if (s_Registry.load(std::memory_order_acquire) != nullptr)
        return;
    NativeInputDeviceRegistry* registry = KAVRI_NEW(NativeInputDeviceRegistry, kMemInput)();
    s_Registry.store(registry, std::memory_order_release);
}

void ReleaseNativeInputDeviceRegistry()
{
    NativeInputDeviceRegistry* registry = s_Registry.exchange(nullptr, std::memory_order_acq_rel);
    if (registry != nullptr)
        KAVRI_DELETE(registry, kMemInput);
}

int32_t ReportNewInputDevice(const EngineString& descriptor, NativeInputDevice* device)
{
    NativeInputDeviceRegistry* registry = s_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return 0;
    ReadWriteLock::AutoWriteLock hold(registry->lock);
    const int32_t deviceId = AllocateNativeInputDeviceId();
    if (deviceId == 0)
        return 0;
    registry->discoveries.push_back(DeviceDiscovery{deviceId, EngineString(descriptor, kMemString), device});
    if (device != nullptr)
        registry->devices.push_back(DeviceEntry{deviceId, device});
    return deviceId;
}

void ReportInputDeviceDisconnect(int32_t deviceId, double time)
{
    QueueDeviceDisconnectedEvent(deviceId, time);
}

void ReportInputDeviceReconnect(int32_t deviceId, double time)
{
    QueueDeviceConnectedEvent(deviceId, time);
}

int SendOutputById(int32_t deviceId, int code, void* data, int size)
{
    NativeInputDevice* device = FindDevice(deviceId);
    return device != nullptr ? device->SendOutput(code, data, size) : 0;
}

bool GetControlConfigurationById(int32_t deviceId, int control, EngineString& out)
{
    NativeInputDevice* device = FindDevice(deviceId);
    return device != nullptr && device->GetControlConfiguration(control, out);
}

bool GetDeviceConfigurationById(int32_t deviceId, EngineString& out)
{
    NativeInputDevice* device = FindDevice(deviceId);
    return device != nullptr && device->GetDeviceConfiguration(out);
}

void SetDeviceDiscoveredReceiver(DeviceDiscoveredReceiver receiver)
{
    s_DiscoveredReceiver.store(receiver, std::memory_order_release);
}

void SetHasDeviceDiscoveredCallback(bool has)
{
    if (NativeInputDeviceRegistry* registry = s_Registry.load(std::memory_order_acquire))
        registry->hasDiscoveredCallback = has;
}

void DeliverDeviceDiscoveries()
{
    NativeInputDeviceRegistry* registry = s_Registry.load(std::memory_order_acquire);
    DeviceDiscoveredReceiver receiver = s_DiscoveredReceiver.load(std::memory_order_acquire);
    if (registry == nullptr || receiver == nullptr)
        return;
    // Shared is enough: only the main thread empties the list, and reports are writers.
    ReadWriteLock::AutoReadLock hold(registry->lock);
    if (registry->discoveries.empty() || !registry->hasDiscoveredCallback)
        return;
    for (const DeviceDiscovery& discovery : registry->discoveries)
        receiver(discovery.deviceId, discovery.descriptor.c_str(), discovery.descriptor.size());
    registry->discoveries.clear_dealloc();
}

void SendNativeInputEvents()
{
    DeliverDeviceDiscoveries();
    DeliverInputEvents();
}

size_t GetPendingDeviceDiscoveryCount()
{
    NativeInputDeviceRegistry* registry = s_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return 0;
    ReadWriteLock::AutoReadLock hold(registry->lock);
    return registry->discoveries.size();
}
