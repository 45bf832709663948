// The controller device map and the seam of the native input queue.
#include "Runtime/Input/NativeInputEvents.h"

#include <cstring>

namespace
{
const NativeInputEventProvider* s_Provider = nullptr;
}

void SetNativeInputEventProvider(const NativeInputEventProvider* provider)
{
    s_Provider = provider;
}

void QueueDeviceRemovedEvent(int32_t deviceId, double time)
{
    if (s_Provider != nullptr && s_Provider->queueDeviceRemoved != nullptr)
        s_Provider->queueDeviceRemoved(deviceId, time);
}

void QueueControlStateEvent(uint32_t type, int32_t deviceId, double time, int32_t control, int32_t value, double floatValue)
{
    if (s_Provider != nullptr && s_Provider->queueControlState != nullptr)
        s_Provider->queueControlState(type, deviceId, time, control, value, floatValue);
}

namespace
{
void QueueDeviceConnectionEvent(uint32_t type, int32_t deviceId, double time)
{
    if (s_Provider == nullptr || s_Provider->queueEvent == nullptr || s_Provider->deviceCount == nullptr)
        return;
    if (deviceId < 1 || deviceId > s_Provider->deviceCount())
        return;
    if (time < 0.0)
        time = s_Provider->elapsedRealtime != nullptr ? s_Provider->elapsedRealtime() : 0.0;
    // Packed: the time sits at byte 12, so every field is copied in rather than stored through a
    // misaligned pointer.
    uint8_t event[kDeviceConnectionEventSize];
    const uint32_t size = kDeviceConnectionEventSize;
    std::memcpy(event, &type, 4);
    std::memcpy(event + 4, &size, 4);
    std::memcpy(event + 8, &deviceId, 4);
    std::memcpy(event + 12, &time, 8);
    s_Provider->queueEvent(event, size);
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
    const int32_t deviceId = m_NextDeviceId++;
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
