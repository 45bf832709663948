// The flush batcher: pending mapped ranges, the lightweight lock of deferred mode and the flush.
#include "Runtime/GfxDevice/vulkan/VKFlushBatcher.h"

#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

// Collects mapped memory ranges and hands them to Vulkan in one flush call. Without a registered
// ring, AddRange, Flush and ClearPending have no effect. Immediate mode empties the list as it
// flushes; deferred mode copies the list under the lock, flushes the copy and leaves the list for
// ClearPending.
VKFlushBatcher::VKFlushBatcher(bool deferred, VkDevice device)
    : m_Deferred(deferred), m_Device(device), m_LockCount(0), m_PendingRanges(kMemGfxDevice), m_Snapshot(kMemGfxDevice),
      m_Rings(kMemGfxDevice)
{
}

void VKFlushBatcher::LockRanges()
{
    // A thread that finds 0 owns the lock at once; one that finds 1 or more sleeps until
    // UnlockRanges signals.
    if (m_LockCount.fetch_add(1, std::memory_order_acquire) > 0)
        m_LockSemaphore.WaitForSignal();
}

void VKFlushBatcher::UnlockRanges()
{
    if (m_LockCount.fetch_sub(1, std::memory_order_release) > 1)
        m_LockSemaphore.Signal();
}

void VKFlushBatcher::RegisterRing(VKUploadRing* ring)
{
    if (m_Rings.size() == m_Rings.capacity())
        m_Rings.reserve(m_Rings.capacity() == 0 ? 1 : m_Rings.capacity() * 2);
    m_Rings.push_back(ring);
}

void VKFlushBatcher::AddRange(const VkMappedMemoryRange* range)
{
    if (m_Rings.size() == 0)
        return;
    if (!m_Deferred)
    {
        m_PendingRanges.push_back(*range);
        return;
    }
    LockRanges();
    m_PendingRanges.push_back(*range);
    UnlockRanges();
}

void VKFlushBatcher::Flush()
{
    if (m_Rings.size() == 0)
        return;
    if (!m_Deferred)
    {
        if (m_PendingRanges.size() != 0)
        {
            vk.vkFlushMappedMemoryRanges(m_Device, static_cast<uint32_t>(m_PendingRanges.size()), m_PendingRanges.data());
            m_PendingRanges.clear();
        }
        return;
    }
    // Runs before LockRanges because the lock is not recursive: an AddRange made from here while
    // holding it would wait for itself.
    for (VKUploadRing* ring : m_Rings)
        ring->FlushWritten();
    LockRanges();
    const size_t count = m_PendingRanges.size();
    if (count == 0)
    {
        UnlockRanges();
        return;
    }
    // The copy is still read after unlocking, so two flushes must not overlap.
    if (m_Snapshot.size() < count)
        m_Snapshot.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        m_Snapshot[i] = m_PendingRanges[i];
    UnlockRanges();
    // Ranges stay pending: a range handed in during the frame is flushed by every later flush
    // of the frame, until the frame boundary clears them.
    vk.vkFlushMappedMemoryRanges(m_Device, static_cast<uint32_t>(count), m_Snapshot.data());
}

void VKFlushBatcher::ClearPending()
{
    if (m_Rings.size() != 0)
        m_PendingRanges.clear();
}
