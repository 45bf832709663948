// The controller device map and the device connection events.
#include "Runtime/Input/NativeInputEvents.h"

namespace
{
void QueueDeviceConnectionEvent(uint32_t type, int32_t deviceId, double time)
{
    if (deviceId < 1 || deviceId > GetNativeInputDeviceCount())
        return;
    if (time < 0.0)
        time = GetElapsedRealtimeForInput();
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

int32_t ControllerDeviceMap::Register(int32_t instanceId, void* controller)
{
    if (FindDeviceId(instanceId) != 0 || m_Count == kMaxControllers)
        return 0;
    const int32_t deviceId = AllocateNativeInputDeviceId();
    if (deviceId == 0)
        return 0;
    m_Entries[m_Count++] = Entry{instanceId, deviceId, controller};
    return deviceId;
}

bool ControllerDeviceMap::Unregister(int32_t instanceId, Entry& removed)
{
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].instanceId != instanceId)
            continue;
        removed = m_Entries[i];
        m_Entries[i] = m_Entries[--m_Count];
        return true;
    }
    return false;
}

int32_t ControllerDeviceMap::FindDeviceId(int32_t instanceId) const
{
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].instanceId == instanceId)
            return m_Entries[i].deviceId;
    }
    return 0;
}

ControllerDeviceMap& GetControllerDeviceMap()
{
    static ControllerDeviceMap s_Map;
    return s_Map;
}
