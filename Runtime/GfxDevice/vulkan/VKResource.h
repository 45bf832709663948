// The lifetime rule of every Vulkan object a command buffer may still reference: VKResource
// records the fence value of its last use, and Release destroys it at once when the GPU has
// passed that use or hands it to the device's VKReleaseQueue, which destroys it later in order.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>

class VKReleaseQueue;

// Always allocated with KAVRI_NEW under kMemGfxDevice: destruction frees under that label.
class VKResource
{
public:
    explicit VKResource(VKReleaseQueue* queue);
    // Uses the current device's release queue.
    VKResource();
    virtual ~VKResource() {}
    VKResource(const VKResource&) = delete;
    VKResource& operator=(const VKResource&) = delete;

    virtual uint64_t GetLastUse() const { return m_LastUse; }
    virtual uint64_t& LastUse() { return m_LastUse; }

    void SetLastUse(uint64_t fenceValue) { m_LastUse = fenceValue; }
    // The GPU has not yet passed the last use (unsigned 64-bit comparison).
    bool IsInUse() const;
    // Ends the owner's hold: destroyed now when the GPU is past its last use, else queued.
    void Release(bool alwaysDefer = false);
    VKReleaseQueue* GetQueue() const { return m_Queue; }

    // For a resource no command buffer references; null is ignored.
    static void DestroyResourceNow(VKResource* resource);

private:
    VKReleaseQueue* m_Queue;
    uint64_t m_LastUse;
};

class VKReleaseQueue
{
public:
    explicit VKReleaseQueue(VkDevice device);
    ~VKReleaseQueue();
    VKReleaseQueue(const VKReleaseQueue&) = delete;
    VKReleaseQueue& operator=(const VKReleaseQueue&) = delete;

    void Push(VKResource* resource);
    // Destroys from the front every resource the GPU has passed; stops at the first still in use.
    void Collect();
    // Waits for the device to be idle and destroys everything queued.
    void DrainAll();
    VkDevice GetDevice() const { return m_Device; }
    size_t GetQueuedCount();
    // The fence value of the submission being recorded, readable from any thread: an object
    // dropped now may still be named by commands under it.
    void SetRecordingFence(uint64_t fenceValue) { m_RecordingFence.store(fenceValue, std::memory_order_release); }
    uint64_t GetRecordingFence() const { return m_RecordingFence.load(std::memory_order_acquire); }

private:
    VkDevice m_Device;
    std::atomic<uint64_t> m_RecordingFence{0};
    dynamic_array<VKResource*> m_Entries;
    size_t m_Head;
    Mutex m_Mutex;
};

// The release queue resources made without one go to: the Vulkan device installs its own.
VKReleaseQueue* GetCurrentReleaseQueue();
void SetCurrentReleaseQueue(VKReleaseQueue* queue);
