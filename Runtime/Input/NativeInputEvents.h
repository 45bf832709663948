// What the platform layers hand to the native input system: the SDL game controllers registered
// as native devices, and the device connection events, queued in the native input event queue
// (NativeInputEventQueue.h).
#pragma once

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

// The native input devices registered for SDL game controllers: SDL instance id -> native device
// id, with the platform's controller handle. Main thread only.
class ControllerDeviceMap
{
public:
    static constexpr int kMaxControllers = 16;

    struct Entry
    {
        int32_t instanceId;
        int32_t deviceId;
        void* controller;
    };

    // Registers a controller under a new native device id (AllocateNativeInputDeviceId) and
    // returns it; 0 when the map is full or the instance is already registered (its id is kept).
    int32_t Register(int32_t instanceId, void* controller);
    // Removes the entry and returns it; false when the instance is unknown.
    bool Unregister(int32_t instanceId, Entry& removed);
    // The native device id of an SDL instance; 0 when none is registered.
    int32_t FindDeviceId(int32_t instanceId) const;
    int Count() const { return m_Count; }
    const Entry& At(int index) const { return m_Entries[index]; }
    // Forgets every entry without closing anything.
    void Clear() { m_Count = 0; }

private:
    Entry m_Entries[kMaxControllers] = {};
    int m_Count = 0;
};
ControllerDeviceMap& GetControllerDeviceMap();
