// What the platform layers hand to the native input system: the SDL game controllers registered
// as native devices, and the two kinds of events the controller back end queues. The native input
// module installs the queue; until it does, queued events are dropped.
#pragma once

#include <cstdint>

// The generic control-state event's type code: the characters G, E, N, R, G most significant.
constexpr uint32_t kNativeInputGenericEventType = 0x47454E52;

// Device connection events: 20 packed bytes {type, size, device id, time in seconds}, the time
// unaligned. Type codes with the first character most significant ("SIDD" and "NOCD" in memory).
constexpr uint32_t kDeviceDisconnectedEventType = 0x44444953; // DDIS
constexpr uint32_t kDeviceConnectedEventType = 0x44434F4E;    // DCON
constexpr uint32_t kDeviceConnectionEventSize = 20;

struct NativeInputEventProvider
{
    // time -1 = now.
    void (*queueDeviceRemoved)(int32_t deviceId, double time);
    void (*queueControlState)(uint32_t type, int32_t deviceId, double time, int32_t control, int32_t value, double floatValue);
    // The native input system's own event queue (events of 8 to 256 bytes, copied), its number of
    // known devices and its real-time clock in seconds.
    void (*queueEvent)(const void* event, uint32_t size);
    int32_t (*deviceCount)();
    double (*elapsedRealtime)();
};
// Null restores the default (events dropped). The provider must outlive its installation.
void SetNativeInputEventProvider(const NativeInputEventProvider* provider);

void QueueDeviceRemovedEvent(int32_t deviceId, double time);
void QueueControlStateEvent(uint32_t type, int32_t deviceId, double time, int32_t control, int32_t value, double floatValue);

// A known device (1 to the device count; others queue nothing) went away or came back; a negative
// time means now on the input clock.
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

    // Registers a controller and returns its new native device id; 0 when the map is full or the
    // instance is already registered (its id is kept).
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
    int32_t m_NextDeviceId = 1;
};
ControllerDeviceMap& GetControllerDeviceMap();
