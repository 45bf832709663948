// VersionedIndexPool: slot words hold index (low 24 bits) and version (high 8 bits).
#include "Runtime/Containers/VersionedIndexPool.h"

#include "Runtime/Logging/LogAssert.h"

VersionedIndexPool::VersionedIndexPool(MemLabel label)
    : m_Slots(label)
    , m_FirstFree(1)
{
    Grow();
    // Slot 0 is never handed out, so index 0 and handle 0 are never valid.
    m_Slots.push_back(kIndexMask);
}

uint32_t VersionedIndexPool::AllocateHandle()
{
    uint32_t index = m_FirstFree;
    // All 24-bit indices in use, or a cleared pool: there is no slot to hand out.
    if (index >= kIndexMask || index > m_Slots.size())
    {
        ErrorString("VersionedIndexPool has no free index left (24-bit indices exhausted or pool cleared)");
        return 0;
    }
    if (index == m_Slots.size())
    {
        if (m_Slots.capacity() < index + 1)
            Grow();
        m_Slots.push_back(index + 1);
    }
    uint32_t slot = m_Slots[index];
    m_FirstFree = slot & kIndexMask;
    uint32_t version = ((slot >> kVersionShift) + 1) & 0xFFu;
    uint32_t handle = index | (version << kVersionShift);
    m_Slots[index] = handle;
    return handle;
}

void VersionedIndexPool::Free(uint32_t index)
{
    uint32_t& slot = m_Slots[index];
    slot = (slot & ~kIndexMask) | (m_FirstFree & kIndexMask);
    m_FirstFree = index;
}

bool VersionedIndexPool::IsValidHandle(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    return index < m_Slots.size() && m_Slots[index] == handle;
}

void VersionedIndexPool::FreeAll()
{
    for (uint32_t index = 1; index < m_Slots.size(); ++index)
    {
        if ((m_Slots[index] & kIndexMask) == index)
            Free(index);
    }
}

void VersionedIndexPool::Clear()
{
    m_Slots.clear_dealloc();
    m_FirstFree = kIndexMask;
}

void VersionedIndexPool::Grow()
{
    size_t capacity = m_Slots.capacity();
    size_t newCapacity = capacity == 0 ? 1 : capacity * 2;
    // dynamic_array copies a buffer it does not own into a new block of its own label.
    m_Slots.reserve(newCapacity);
}

void VersionedIndexPool::AssignExternalForTests(uint32_t* slots, size_t count, size_t capacity)
{
    m_Slots.assign_external(slots, count, capacity);
}
