// The pooled connection records.
#include "Runtime/Playables/PlayableConnectionPool.h"

#include "Runtime/Memory/Allocation.h"

#include <cstddef>
#include <new>

// Hands out connection records from one lock-free list per capacity class and makes a new one when
// a list is empty. That miss also raises a flag, on which the next refill restocks the empty
// classes. The created count follows records that exist, the in-use count those handed out.
// Freeing reaches only records on the lists, so those still held must be released first.
static_assert(offsetof(PlayableConnectionRecord, link) == 0, "the free list links records through their first word");

// The class indexes the counters unchecked, so it must be 0 to 4. Class 2, for example, reserves
// 16 inputs and 16 outputs. The in-use count is left to the caller.
PlayableConnectionRecord* PlayableConnectionPool::Create(int sizeClass)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(PlayableConnectionRecord), 16);
    PlayableConnectionRecord* record = new (memory) PlayableConnectionRecord;
    record->link.next = nullptr;
    record->sizeClass = sizeClass;
    record->inputs.reserve(size_t(GetClassCapacity(sizeClass)));
    record->outputs.reserve(size_t(GetClassCapacity(sizeClass)));
    m_Created[sizeClass].fetch_add(1, std::memory_order_relaxed);
    return record;
}

PlayableConnectionRecord* PlayableConnectionPool::Acquire(int sizeClass)
{
    // Out-of-range classes are clamped: -1 becomes 0 and 7 becomes 4.
    if (sizeClass < 0)
        sizeClass = 0;
    if (sizeClass >= kConnectionSizeClassCount)
        sizeClass = kConnectionSizeClassCount - 1;
    PlayableConnectionRecord* record = reinterpret_cast<PlayableConnectionRecord*>(m_FreeLists[sizeClass].Pop());
    if (record == nullptr)
    {
        record = Create(sizeClass);
        // The class ran dry during the frame: it is restocked at the start of the next one.
        m_RefillRequested.store(true, std::memory_order_relaxed);
    }
    // Release leaves the old elements in place, so a reused record is emptied here.
    record->inputs.clear();
    record->outputs.clear();
    m_InUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    return record;
}

void PlayableConnectionPool::Release(PlayableConnectionRecord* record)
{
    if (record == nullptr)
        return;
    m_InUse[record->sizeClass].fetch_sub(1, std::memory_order_relaxed);
    // Once pushed, the record may be popped by another thread, so nothing may touch it after this
    // line.
    m_FreeLists[record->sizeClass].Push(&record->link);
}

// Callers must continue with the returned pointer, since the argument may already be back in the
// pool. A class-1 record with room for 8 gives way to a class-2 record with room for 16.
PlayableConnectionRecord* PlayableConnectionPool::Grow(PlayableConnectionRecord* record)
{
    if (record->sizeClass + 1 >= kConnectionSizeClassCount)
    {
        record->inputs.reserve(record->inputs.capacity() > 0 ? record->inputs.capacity() * 2 : 1);
        record->outputs.reserve(record->outputs.capacity() > 0 ? record->outputs.capacity() * 2 : 1);
        return record;
    }
    PlayableConnectionRecord* grown = Acquire(record->sizeClass + 1);
    grown->inputs.assign(record->inputs.begin(), record->inputs.end());
    grown->outputs.assign(record->outputs.begin(), record->outputs.end());
    // Released only after both copies, because the next owner clears the arrays.
    Release(record);
    return grown;
}

void PlayableConnectionPool::RefillIfRequested()
{
    if (!m_RefillRequested.load(std::memory_order_relaxed))
        return;
    for (int sizeClass = 0; sizeClass < kConnectionSizeClassCount; ++sizeClass)
    {
        const int32_t created = m_Created[sizeClass].load(std::memory_order_relaxed);
        if (created < 1 || !m_FreeLists[sizeClass].IsEmpty())
            continue;
        // With 6 records made and a factor of 1.0, 6 more are added and the created count becomes
        // 12, so the next refill of this class would add 12.
        const int32_t count = int32_t(float(created) * m_GrowthFactor);
        for (int32_t i = 0; i < count; ++i)
        {
            PlayableConnectionRecord* record = Create(sizeClass);
            // Balances the decrement in Release, so stocking leaves the in-use count unchanged.
            m_InUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
            Release(record);
        }
    }
    m_RefillRequested.store(false, std::memory_order_relaxed);
}

void PlayableConnectionPool::FreeAll()
{
    for (int sizeClass = 0; sizeClass < kConnectionSizeClassCount; ++sizeClass)
    {
        LockFreeNode* node = m_FreeLists[sizeClass].PopAll();
        while (node != nullptr)
        {
            // The link lies inside the record, so it is read before the record is destroyed.
            LockFreeNode* next = node->next;
            PlayableConnectionRecord* record = reinterpret_cast<PlayableConnectionRecord*>(node);
            m_Created[sizeClass].fetch_sub(1, std::memory_order_relaxed);
            record->~PlayableConnectionRecord();
            KAVRI_FREE(kMemDirector, record);
            node = next;
        }
    }
}
