// The render surface owner map and its reader/writer spin lock.
#include "Runtime/Images/RenderSurfaceOwnerMap.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/AtomicOps.h"

#include <new>

namespace
{
    // Shared by every new map and never written: search stops at its one empty slot, and the
    // first insertion grows the map away from it.
    const RenderSurfaceOwnerMap::Slot kEmptyTable[1] = {{RenderSurfaceOwnerMap::kEmptyTag, 0, nullptr}};

    // A plain pointer that the map's own lock does not cover, so creating and destroying the map
    // must not overlap with other calls.
    RenderSurfaceOwnerMap* s_OwnerMap = nullptr;

    inline RenderSurfaceOwnerMap::Slot* EmptyTable()
    {
        return const_cast<RenderSurfaceOwnerMap::Slot*>(kEmptyTable);
    }

    // Positions and masks count in steps of 4, so position 8 is slot 2.
    inline RenderSurfaceOwnerMap::Slot* SlotAt(RenderSurfaceOwnerMap::Slot* slots, uint32_t position)
    {
        return slots + (position >> 2);
    }
}

// On 64-bit builds the upper half of the address is folded in, so key 0x100000010 folds to 0x11.
// Different keys can share a hash, which is why Search compares the key as well.
uint32_t RenderSurfaceOwnerMap::Hash(uintptr_t key)
{
    uint32_t folded = static_cast<uint32_t>(key);
    if constexpr (sizeof(uintptr_t) > 4)
        folded ^= static_cast<uint32_t>(static_cast<uint64_t>(key) >> 32);
    return folded * 0x5497FDB5u;
}

// A zero budget makes the first Register call Grow before it writes, which keeps the shared table
// untouched.
RenderSurfaceOwnerMap::RenderSurfaceOwnerMap(MemLabel label)
    : m_Slots(EmptyTable()), m_Mask(0), m_Count(0), m_FreeBudget(0), m_Label(label), m_Lock(0)
{
}

RenderSurfaceOwnerMap::~RenderSurfaceOwnerMap()
{
    if (m_Slots != EmptyTable())
        KavriFree(m_Slots, m_Label);
}

// The lock word holds the number of readers, or a negative value while a writer is inside. A
// failed exchange reloads expected, so the retry uses the current reader count.
void RenderSurfaceOwnerMap::LockRead() const
{
    int32_t expected = 0;
    for (;;)
    {
        if (m_Lock.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        if (expected < 0)
        {
            CpuPause();
            // A negative count must not be incremented; start again from the unlocked value.
            expected = 0;
        }
    }
}

void RenderSurfaceOwnerMap::UnlockRead() const
{
    m_Lock.fetch_sub(1, std::memory_order_release);
}

void RenderSurfaceOwnerMap::LockWrite() const
{
    for (;;)
    {
        // Reset on each pass because a failed exchange overwrites it; a writer enters only from 0,
        // with no reader or writer inside.
        int32_t expected = 0;
        if (m_Lock.compare_exchange_weak(expected, kWriterInside, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        CpuPause();
    }
}

void RenderSurfaceOwnerMap::UnlockWrite() const
{
    m_Lock.store(0, std::memory_order_release);
}

// Returns the live slot or null; the caller holds the lock. The step grows by 4 each time, giving
// slot offsets 0, 1, 3, 6 from the start, which reaches every slot of a power-of-two table. The
// loop relies on at least one slot being empty.
RenderSurfaceOwnerMap::Slot* RenderSurfaceOwnerMap::Search(uintptr_t key, uint32_t hash) const
{
    const uint32_t tag = hash & ~3u;
    uint32_t position = hash & m_Mask;
    uint32_t step = 0;
    for (;;)
    {
        Slot* slot = SlotAt(m_Slots, position);
        if (slot->tag == tag && slot->key == key)
            return slot;
        if (slot->tag == kEmptyTag)
            return nullptr;
        step += 4;
        position = (position + step) & m_Mask;
    }
}

// Needs the write lock. On a failed allocation the old table and its counters stay as they were.
bool RenderSurfaceOwnerMap::Grow()
{
    const uint32_t oldSlotCount = m_Mask / 4 + 1;
    uint32_t newMask;
    // Mask 252 means 64 slots; doubling gives 508, or 128 slots. A 64-slot table with fewer than
    // 16 live entries is rebuilt at 64.
    if (m_Mask == 0)
        newMask = 252;
    else if (m_Count < oldSlotCount / 4)
        newMask = m_Mask; // mostly removed slots: rebuild at the same size instead of doubling
    else
        newMask = m_Mask * 2 + 4;
    const uint32_t slotCount = newMask / 4 + 1;
    Slot* slots = static_cast<Slot*>(KavriMalloc(sizeof(Slot) * slotCount, alignof(Slot) > 4 ? alignof(Slot) : 4, m_Label,
        kAllocateOptionNone, __FILE__, __LINE__));
    if (slots == nullptr)
        return false;
    for (uint32_t i = 0; i < slotCount; ++i)
        new (slots + i) Slot{kEmptyTag, 0, nullptr};
    if (m_Slots != EmptyTable())
    {
        for (uint32_t i = 0; i < oldSlotCount; ++i)
        {
            const Slot& old = m_Slots[i];
            if (old.tag == kEmptyTag || old.tag == kRemovedTag)
                continue;
            // The stored tag carries the hash: no rehashing.
            uint32_t position = old.tag & newMask;
            uint32_t step = 0;
            while (SlotAt(slots, position)->tag != kEmptyTag)
            {
                step += 4;
                position = (position + step) & newMask;
            }
            *SlotAt(slots, position) = old;
        }
        KavriFree(m_Slots, m_Label);
    }
    m_Slots = slots;
    m_Mask = newMask;
    // The budget counts empty slots that may still be filled: 64 slots with 10 live entries leave
    // 42 - 10 = 32. About a third stay empty, so probing ends.
    m_FreeBudget = (2 * slotCount) / 3 - m_Count;
    return true;
}

// Registering a known key replaces its owner without using budget. Key 0 is accepted but not
// stored.
bool RenderSurfaceOwnerMap::Register(uintptr_t key, RenderTexture* owner)
{
    if (key == 0)
        return true;
    const uint32_t hash = Hash(key);
    const uint32_t tag = hash & ~3u;
    LockWrite();
    if (Slot* found = Search(key, hash))
    {
        found->value = owner;
        UnlockWrite();
        return true;
    }
    if (m_FreeBudget == 0 && !Grow())
    {
        UnlockWrite();
        return false;
    }
    // Computed after Grow, which may have changed the mask.
    uint32_t position = hash & m_Mask;
    uint32_t step = 0;
    Slot* removed = nullptr;
    Slot* slot = SlotAt(m_Slots, position);
    while (slot->tag != kEmptyTag)
    {
        if (slot->tag == kRemovedTag && removed == nullptr)
            removed = slot;
        step += 4;
        position = (position + step) & m_Mask;
        slot = SlotAt(m_Slots, position);
    }
    // Reusing a removed slot costs no budget, since it was already charged when it stopped being
    // empty.
    if (removed != nullptr)
        slot = removed;
    else
        --m_FreeBudget;
    slot->tag = tag;
    slot->key = key;
    slot->value = owner;
    ++m_Count;
    UnlockWrite();
    return true;
}

void RenderSurfaceOwnerMap::Unregister(uintptr_t key)
{
    const uint32_t hash = Hash(key);
    LockWrite();
    if (Slot* found = Search(key, hash))
    {
        // Marking it empty instead would cut off keys placed further along the same probe path.
        found->tag = kRemovedTag;
        --m_Count;
    }
    UnlockWrite();
}

RenderTexture* RenderSurfaceOwnerMap::Find(uintptr_t key) const
{
    const uint32_t hash = Hash(key);
    LockRead();
    const Slot* found = Search(key, hash);
    // Copied out under the lock, since the slot may change or be freed once it is released. The
    // lock does not keep the texture alive.
    RenderTexture* owner = found != nullptr ? found->value : nullptr;
    UnlockRead();
    return owner;
}

void CreateRenderSurfaceOwnerMap()
{
    if (s_OwnerMap != nullptr)
        return;
    s_OwnerMap = KAVRI_NEW(RenderSurfaceOwnerMap, kMemRenderer)(kMemRenderer);
}

void DestroyRenderSurfaceOwnerMap()
{
    KAVRI_DELETE(s_OwnerMap, kMemRenderer);
    // Later register and unregister calls then do nothing, and lookups return null.
    s_OwnerMap = nullptr;
}

RenderSurfaceOwnerMap* GetRenderSurfaceOwnerMap()
{
    return s_OwnerMap;
}

void RegisterRenderSurfaceOwner(const RenderSurfaceBase* surface, RenderTexture* owner)
{
    if (surface != nullptr && s_OwnerMap != nullptr)
        s_OwnerMap->Register(reinterpret_cast<uintptr_t>(surface), owner);
}

void UnregisterRenderSurfaceOwner(const RenderSurfaceBase* surface)
{
    if (surface != nullptr && s_OwnerMap != nullptr)
        s_OwnerMap->Unregister(reinterpret_cast<uintptr_t>(surface));
}

RenderTexture* FindRenderSurfaceOwner(const RenderSurfaceBase* surface)
{
    return s_OwnerMap != nullptr ? s_OwnerMap->Find(reinterpret_cast<uintptr_t>(surface)) : nullptr;
}
