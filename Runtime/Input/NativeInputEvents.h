// What the platform layers hand to the native input system: the SDL game controllers registered
// as native devices, and the device connection events, queued in the native input event queue
// (NativeInputEventQueue.h).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Input/NativeInputEventQueue.h"

#include <cstdint>

// Device connection events: 20 packed bytes {type, size, device id, time in seconds}, the time
// unaligned. Type codes with the first character most significant ("SIDD" and "NOCD" in memory).
constexpr uint32_t kDeviceDisconnectedEventType = 0x44444953; // DDIS
constexpr uint32_t kDeviceConnectedEventType = 0x44434F4E;    // DCON
constexpr uint32_t kDeviceConnectionEventSize = 20;

// A known device (1 to the native input device count; others queue nothing) went away or came
// back; a negative time means now on the input clock.
void QueueDeviceDisconnectedEvent(int32_t deviceId, double time);
void QueueDeviceConnectedEvent(int32_t deviceId, double time);

// The game controllers announced to the native input system: SDL instance id -> native device id,
// with the platform's controller handle and the device object. Entries stay until
// ReleaseGamepadDevices, so a device id never changes during a run (SDL gives a re-plugged
// controller a new instance id) and a device object outlives every by-id call. Main thread only.
class NativeInputDevice;
class ControllerDeviceMap
{
public:
    struct Entry
    {
        int32_t instanceId;
        int32_t deviceId;
        void* controller;
        // Owned (allocated under the Input label); may be null.
        NativeInputDevice* device;
    };

    // Announces the controller (ReportNewInputDevice with the descriptor and the device object,
    // which the map then owns) and returns its id; 0 when the instance is already registered
    // (nothing taken) or no id could be had.
    int32_t Register(int32_t instanceId, void* controller, NativeInputDevice* device, const EngineString& descriptor);
    // The native device id of an SDL instance; 0 when none is registered.
    int32_t FindDeviceId(int32_t instanceId) const;
    int Count() const { return int(m_Entries.size()); }
    const Entry& At(int index) const { return m_Entries[size_t(index)]; }
    // Frees every device object and forgets the entries without closing any controller (SDL
    // closes them when it stops).
    void Clear();

private:
    dynamic_array<Entry> m_Entries{kMemInput};
};
ControllerDeviceMap& GetControllerDeviceMap();

// At player shutdown: the controller map emptied and the USB name tables with it, so that a later
// lookup reads the database again.
void ReleaseGamepadDevices();
