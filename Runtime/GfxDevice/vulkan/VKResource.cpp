// VKResource release and the deferred-release queue.
#include "Runtime/GfxDevice/vulkan/VKResource.h"

#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/Memory/Allocation.h"

#include <atomic>

// Decides when a Vulkan object is destroyed and its memory freed. Release compares the completed
// fence value with the object's last use, then either destroys at once or pushes to the queue the
// object took at construction. The queue is a vector with a moving head: Push appends under the
// lock, Collect destroys from the head, and DrainAll empties it after a device wait. This pointer
// is the default queue for objects made without one.
static std::atomic<VKReleaseQueue*> s_CurrentQueue{nullptr};

VKReleaseQueue* GetCurrentReleaseQueue()
{
    return s_CurrentQueue.load(std::memory_order_acquire);
}

void SetCurrentReleaseQueue(VKReleaseQueue* queue)
{
    s_CurrentQueue.store(queue, std::memory_order_release);
}

VKResource::VKResource(VKReleaseQueue* queue) : m_Queue(queue), m_LastUse(0)
{
}

// The queue is read once, here, so a later SetCurrentReleaseQueue does not redirect objects that
// already exist.
VKResource::VKResource() : m_Queue(GetCurrentReleaseQueue()), m_LastUse(0)
{
}

bool VKResource::IsInUse() const
{
    // A last use equal to the completed value counts as finished, and the initial last use of 0 is
    // never in use.
    return VKFence::GetCompletedValue() < GetLastUse();
}

static void DestroyAndFree(VKResource* resource)
{
    resource->~VKResource();
    KAVRI_FREE(kMemGfxDevice, resource);
}

void VKResource::DestroyResourceNow(VKResource* resource)
{
    if (resource != nullptr)
        DestroyAndFree(resource);
}

void VKResource::Release(bool alwaysDefer)
{
    // Without a queue there is nowhere to wait: the owner's last use must be complete.
    if ((!alwaysDefer && VKFence::GetCompletedValue() >= GetLastUse()) || m_Queue == nullptr)
    {
        DestroyAndFree(this);
        return;
    }
    m_Queue->Push(this);
}

VKReleaseQueue::VKReleaseQueue(VkDevice device) : m_Device(device), m_Entries(kMemGfxDevice), m_Head(0)
{
}

VKReleaseQueue::~VKReleaseQueue()
{
    DrainAll();
}

void VKReleaseQueue::Push(VKResource* resource)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Entries.push_back(resource);
}

void VKReleaseQueue::Collect()
{
    Mutex::AutoLock lock(m_Mutex);
    while (m_Head < m_Entries.size())
    {
        VKResource* front = m_Entries[m_Head];
        // Later entries wait behind this one even if their own fence has passed.
        if (front != nullptr && VKFence::GetCompletedValue() < front->GetLastUse())
            break;
        if (front != nullptr)
            DestroyAndFree(front);
        ++m_Head;
    }
    // Everything is consumed, so the head restarts at 0.
    if (m_Head == m_Entries.size())
    {
        m_Entries.clear();
        m_Head = 0;
    }
    else if (m_Head > 64 && m_Head * 2 > m_Entries.size())
    {
        // Keep the storage bounded: move the live tail to the front.
        const size_t live = m_Entries.size() - m_Head;
        // Copying upwards is safe because each target lies below its source. With 100 entries and
        // a head of 65, entries 65 to 99 move to 0 to 34.
        for (size_t i = 0; i < live; ++i)
            m_Entries[i] = m_Entries[m_Head + i];
        m_Entries.resize_uninitialized(live);
        m_Head = 0;
    }
}

void VKReleaseQueue::DrainAll()
{
    if (m_Device != nullptr && vk.vkDeviceWaitIdle != nullptr)
        vk.vkDeviceWaitIdle(m_Device);
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = m_Head; i < m_Entries.size(); ++i)
        if (m_Entries[i] != nullptr)
            DestroyAndFree(m_Entries[i]);
    m_Entries.clear_dealloc();
    m_Head = 0;
}

size_t VKReleaseQueue::GetQueuedCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries.size() - m_Head;
}
