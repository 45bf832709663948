// The controller device map and the seam of the native input queue.
#include "Runtime/Input/NativeInputEvents.h"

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
