// The resource event listener registry.
#include "Runtime/GfxDevice/vulkan/VKResourceListeners.h"

// Keeps one list of listeners per event kind, where list i belongs to the flag with bit i set.
// Register and Unregister edit the lists named by the flags, and each Notify method walks one
// fixed list and calls the matching callback.
static VKResourceListeners s_Listeners;

VKResourceListeners& GetResourceListeners()
{
    return s_Listeners;
}

VKResourceListeners::VKResourceListeners()
{
    for (int i = 0; i < kEventCount; ++i)
        m_Lists[i].set_memory_label(i == kEventCount - 1 ? kMemDynamicArray : kMemGfxDevice);
}

// There is no duplicate check: registering again with the same bit adds a second entry, and that
// listener is then called twice.
void VKResourceListeners::Register(VKResourceListener* listener, uint32_t events)
{
    listener->registeredEvents |= events;
    for (int i = 0; i < kEventCount; ++i)
        if (events & (1u << i))
            m_Lists[i].push_back(listener);
}

void VKResourceListeners::Unregister(VKResourceListener* listener)
{
    for (int i = 0; i < kEventCount; ++i)
    {
        if ((listener->registeredEvents & (1u << i)) == 0)
            continue;
        dynamic_array<VKResourceListener*>& list = m_Lists[i];
        for (size_t at = 0; at < list.size(); ++at)
        {
            if (list[at] == listener)
            {
                // Swapping with the last entry avoids shifting but changes the call order:
                // removing a from a, b, c leaves c, b. If the match is itself last, it is copied
                // onto itself and popped.
                list[at] = list.back();
                list.pop_back();
                break;
            }
        }
    }
    // With no flags left, another Unregister skips every list.
    listener->registeredEvents = 0;
}

void VKResourceListeners::NotifyDescriptorSetLayoutDestroyed(uint64_t layout)
{
    // The loop iterates the live list, so a callback must not register or unregister for this
    // event. The same holds for the other Notify methods.
    for (VKResourceListener* listener : m_Lists[0])
        listener->OnDescriptorSetLayoutDestroyed(layout);
}

void VKResourceListeners::NotifyBufferDestroyed(uint64_t buffer)
{
    for (VKResourceListener* listener : m_Lists[1])
        listener->OnBufferDestroyed(buffer);
}

void VKResourceListeners::NotifyShaderBufferDestroyed(uint64_t buffer)
{
    for (VKResourceListener* listener : m_Lists[2])
        listener->OnShaderBufferDestroyed(buffer);
}

void VKResourceListeners::NotifyImageDestroyed(uint64_t image)
{
    for (VKResourceListener* listener : m_Lists[3])
        listener->OnImageDestroyed(image);
}

void VKResourceListeners::NotifyImageViewDestroyed(uint64_t view)
{
    for (VKResourceListener* listener : m_Lists[4])
        listener->OnImageViewDestroyed(view);
}

void VKResourceListeners::NotifyRecycleCompleted()
{
    for (VKResourceListener* listener : m_Lists[5])
        listener->OnRecycleCompleted();
}

void VKResourceListeners::NotifyBufferViewDestroyed(uint64_t view)
{
    for (VKResourceListener* listener : m_Lists[6])
        listener->OnBufferViewDestroyed(view);
}
