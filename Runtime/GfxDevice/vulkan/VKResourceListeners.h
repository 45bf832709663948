// The process-wide registry of listeners that keep Vulkan handles of other objects in caches: a
// destroyer announces the handle it is about to destroy, every listener of that kind hears it in
// registration order. No lock: registry calls come from one thread at a time.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

enum VKResourceEventFlags : uint32_t
{
    kVKEventDescriptorSetLayoutDestroyed = 0x01,
    kVKEventBufferDestroyed = 0x02,
    kVKEventShaderBufferDestroyed = 0x04,
    kVKEventImageDestroyed = 0x08,
    kVKEventImageViewDestroyed = 0x10,
    kVKEventRecycleCompleted = 0x20,
    kVKEventBufferViewDestroyed = 0x40,
};

class VKResourceListener
{
public:
    virtual void OnDescriptorSetLayoutDestroyed(uint64_t layout) {}
    virtual void OnBufferDestroyed(uint64_t buffer) {}
    virtual void OnShaderBufferDestroyed(uint64_t buffer) {}
    virtual void OnImageDestroyed(uint64_t image) {}
    virtual void OnImageViewDestroyed(uint64_t view) {}
    virtual void OnRecycleCompleted() {}
    virtual void OnBufferViewDestroyed(uint64_t view) {}

    // The flags it registered with, so that it leaves the same lists.
    uint32_t registeredEvents = 0;

protected:
    ~VKResourceListener() = default;
};

class VKResourceListeners
{
public:
    static constexpr int kEventCount = 7;

    VKResourceListeners();
    ~VKResourceListeners() = default;
    VKResourceListeners(const VKResourceListeners&) = delete;
    VKResourceListeners& operator=(const VKResourceListeners&) = delete;

    void Register(VKResourceListener* listener, uint32_t events);
    void Unregister(VKResourceListener* listener);

    void NotifyDescriptorSetLayoutDestroyed(uint64_t layout);
    void NotifyBufferDestroyed(uint64_t buffer);
    void NotifyShaderBufferDestroyed(uint64_t buffer);
    void NotifyImageDestroyed(uint64_t image);
    void NotifyImageViewDestroyed(uint64_t view);
    void NotifyRecycleCompleted();
    void NotifyBufferViewDestroyed(uint64_t view);

    const dynamic_array<VKResourceListener*>& GetList(int eventIndex) const { return m_Lists[eventIndex]; }

private:
    dynamic_array<VKResourceListener*> m_Lists[kEventCount];
};

VKResourceListeners& GetResourceListeners();
