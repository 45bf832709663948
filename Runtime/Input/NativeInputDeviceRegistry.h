// The native input system's device registry: ids handed out to reported devices, their text
// descriptors waiting to be handed to the input system, and the device objects reached by id.
// Reports may come from any thread; the registry is guarded by one readers-writer lock.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>

// A device object of a platform back end. The registry calls it after releasing its lock, and
// device objects are never removed, so they must live as long as the registry.
class NativeInputDevice
{
public:
    virtual ~NativeInputDevice() {}
    virtual bool GetDeviceConfiguration(EngineString& out) const = 0;
    virtual bool SetDeviceConfiguration(const EngineString& json) const = 0;
    virtual bool GetControlConfiguration(int control, EngineString& out) const = 0;
    virtual int SendOutput(int code, void* data, int size) const = 0;
};

// Any thread. The next id (1, 2, ...; never reused); the descriptor waits for the next hand-over,
// and a device object is kept for the by-id calls.
int32_t ReportNewInputDevice(const EngineString& descriptor, NativeInputDevice* device);
// A known device (1 to the count) went away or came back: a 20-byte DDIS or DCON event; a negative
// time means now on the input clock.
void ReportInputDeviceDisconnect(int32_t deviceId, double time);
void ReportInputDeviceReconnect(int32_t deviceId, double time);

// Any thread. The device object's answer; 0 or false for an id without one.
int SendOutputById(int32_t deviceId, int code, void* data, int size);
bool GetControlConfigurationById(int32_t deviceId, int control, EngineString& out);
bool GetDeviceConfigurationById(int32_t deviceId, EngineString& out);

// What the input system installs to receive discovered devices, in report order. Until one is
// installed and the input system says it wants them, the discoveries wait.
typedef void (*DeviceDiscoveredReceiver)(int32_t deviceId, const char* descriptor, size_t length);
void SetDeviceDiscoveredReceiver(DeviceDiscoveredReceiver receiver);
void SetHasDeviceDiscoveredCallback(bool has);

// Main thread. Hands the waiting discoveries over (when wanted and received) and empties the list.
void DeliverDeviceDiscoveries();
// Main thread: the discoveries, then the queued events.
void SendNativeInputEvents();

// The registry lives from the runtime initialisation to its cleanup; tests make a fresh one here
// (the event queue's device count is the queue's: release and create it too).
void CreateNativeInputDeviceRegistry();
void ReleaseNativeInputDeviceRegistry();
// Discoveries not yet handed over (for tests).
size_t GetPendingDeviceDiscoveryCount();
