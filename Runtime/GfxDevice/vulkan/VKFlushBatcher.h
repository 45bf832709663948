// VKFlushBatcher: the device's one collector of mapped ranges that upload rings wrote into
// non-coherent memory, flushed in a single vkFlushMappedMemoryRanges right before a submission.
// In deferred mode (graphics jobs record on several threads) additions are locked and the flush
// also pulls the rings' not yet handed-over ranges itself.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>

class VKUploadRing;

class VKFlushBatcher
{
public:
    VKFlushBatcher(bool deferred, VkDevice device);
    ~VKFlushBatcher() = default;
    VKFlushBatcher(const VKFlushBatcher&) = delete;
    VKFlushBatcher& operator=(const VKFlushBatcher&) = delete;

    // A ring whose memory is not host-coherent, at its construction.
    void RegisterRing(VKUploadRing* ring);
    void AddRange(const VkMappedMemoryRange* range);
    // Makes every pending write visible; called before each queue submission.
    void Flush();
    // Deferred mode keeps ranges for the whole frame; the device empties them at its end.
    void ClearPending();
    bool HasRings() const { return m_Rings.size() != 0; }
    bool IsDeferred() const { return m_Deferred; }
    size_t GetPendingCount() const { return m_PendingRanges.size(); }

private:
    // A counter that touches the semaphore only under contention.
    void LockRanges();
    void UnlockRanges();

    bool m_Deferred;
    VkDevice m_Device;
    std::atomic<int32_t> m_LockCount;
    Semaphore m_LockSemaphore;
    dynamic_array<VkMappedMemoryRange> m_PendingRanges;
    dynamic_array<VkMappedMemoryRange> m_Snapshot;
    dynamic_array<VKUploadRing*> m_Rings;
};
