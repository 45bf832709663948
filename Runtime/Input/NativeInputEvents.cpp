// The controller device map and the device connection events.
#include "Runtime/Input/NativeInputEvents.h"

#include "Runtime/Input/NativeInputDeviceRegistry.h"
#include "Runtime/Input/UsbDeviceNames.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
void QueueDeviceConnectionEvent(uint32_t type, int32_t deviceId, double time)
{
    // Ids run from 1 to the count, so with three devices the ids 0, -2 and 4 queue nothing.
    if (deviceId < 1 || deviceId > GetNativeInputDeviceCount())
        return;
    // Only a negative time is replaced; 0.0 is a valid time and is kept.
    if (time < 0.0)
        time = GetElapsedRealtimeForInput();
    // The event is nothing but its header, which fills all 20 bytes, so the array needs no
    // clearing. The queue copies it, so it may live on the stack.
    uint8_t event[kDeviceConnectionEventSize];
    WriteNativeInputEventHeader(event, type, kDeviceConnectionEventSize, deviceId, time);
    QueueInputEventChecked(event);
}
}

void QueueDeviceDisconnectedEvent(int32_t deviceId, double time)
{
    QueueDeviceConnectionEvent(kDeviceDisconnectedEventType, deviceId, time);
}

void QueueDeviceConnectedEvent(int32_t deviceId, double time)
{
    QueueDeviceConnectionEvent(kDeviceConnectedEventType, deviceId, time);
}

int32_t ControllerDeviceMap::Register(int32_t instanceId, void* controller, NativeInputDevice* device, const EngineString& descriptor)
{
    // Checked before the report, so that a repeated instance neither uses up a device id nor
    // announces a second device.
    if (FindDeviceId(instanceId) != 0)
        return 0;
    const int32_t deviceId = ReportNewInputDevice(descriptor, device);
    // Without an id no entry is made, so Clear will not free this device object.
    if (deviceId == 0)
        return 0;
    m_Entries.push_back(Entry{instanceId, deviceId, controller, device});
    return deviceId;
}

int32_t ControllerDeviceMap::FindDeviceId(int32_t instanceId) const
{
    for (const Entry& entry : m_Entries)
    {
        if (entry.instanceId == instanceId)
            return entry.deviceId;
    }
    return 0;
}

void ControllerDeviceMap::Clear()
{
    for (Entry& entry : m_Entries)
    {
        if (entry.device != nullptr)
            KAVRI_DELETE(entry.device, kMemInput);
    }
    // Also gives the array's storage back; the device ids handed out are not returned.
    m_Entries.clear_dealloc();
}

ControllerDeviceMap& GetControllerDeviceMap()
{
    static ControllerDeviceMap s_Map;
    return s_Map;
}

void ReleaseGamepadDevices()
{
    GetControllerDeviceMap().Clear();
    ReleaseUsbDeviceNames();
}
