// PendingObjectTable: the index's set-up and the table-wide steps that move or empty its slots.
#include "Runtime/Assets/PendingObjectTable.h"

PendingObjectTable::PendingObjectTable(MemLabel label)
    : m_Table(label), m_Index(label), m_Held(label), m_HeldInserts(label), m_IndexFirst(0), m_IndexCount(0), m_HeldCount(0), m_Holding(false), m_HeldErased(false)
{
}

void PendingObjectTable::DropIndex()
{
    LayDeferred();
    m_IndexCount = 0;
}

bool PendingObjectTable::SizeIndex(int32_t first, uint32_t count)
{
    LayDeferred();
    m_IndexCount = 0;
    m_IndexFirst = first;
    // The buffer of an earlier run is kept for the next one.
    m_Index.resize_uninitialized(count);
    if (m_Index.size() != count)
    {
        m_Index.clear_dealloc();
        return false;
    }
    m_IndexCount = count;
    return true;
}

bool PendingObjectTable::IndexRun(int32_t first, uint32_t count)
{
    if (!SizeIndex(first, count))
        return false;
    Reindex();
    return true;
}

bool PendingObjectTable::HoldRun(int32_t first, uint32_t count)
{
    // An empty table holds no entry of the run, and a held run's index is filled only when its
    // entries are laid into the table: it is not filled now for nothing.
    LayDeferred();
    const bool emptyTable = m_Table.size() == 0;
    if (!(emptyTable ? SizeIndex(first, count) : IndexRun(first, count)))
        return false;
    // Entries of the run in the table already: those stay where they are, and so does the run.
    for (size_t place = 0; place < m_IndexCount && !emptyTable; ++place)
    {
        if (m_Index[place] != nullptr)
            return true;
    }
    m_Held.resize_uninitialized(count);
    if (m_Held.size() != count)
    {
        m_Held.clear_dealloc();
        // The run goes on indexed.
        if (emptyTable)
            Reindex();
        return true;
    }
    for (Slot& slot : m_Held)
        slot.hash = HashMapDetail::kEmptyHash;
    m_HeldInserts.clear();
    m_HeldInserts.reserve(count);
    m_HeldCount = 0;
    m_Holding = true;
    m_HeldErased = false;
    return true;
}

void PendingObjectTable::LayDeferred()
{
    if (!m_Holding)
        return;
    m_Holding = false;
    for (uint32_t place : m_HeldInserts)
        m_Table.InsertWithHash(IDAt(place), InstanceIDHash()(IDAt(place)))->value = m_Held[place].value;
    // No held insert came after a held erase: every erase comes after all the inserts, and erases
    // leave the same tombstones in any order.
    if (m_HeldErased)
    {
        for (size_t place = 0; place < m_IndexCount; ++place)
        {
            if (m_Held[place].hash == HashMapDetail::kDeletedHash)
                m_Table.Erase(m_Table.FindWithHash(IDAt(place), InstanceIDHash()(IDAt(place))));
        }
    }
    m_HeldInserts.clear();
    m_HeldCount = 0;
    m_HeldErased = false;
    Reindex();
}

PendingObjectTable::Slot* PendingObjectTable::InsertIntoTable(int32_t instanceID, uint32_t hash)
{
    size_t place;
    const bool inRun = PlaceOf(instanceID, place);
    if (m_Holding)
    {
        LayDeferred();
        // A held run's finds leave the hash unworked.
        if (inRun)
            hash = InstanceIDHash()(instanceID);
    }
    const Slot* slots = m_Table.GetSlots();
    Slot* slot = m_Table.InsertWithHash(instanceID, hash);
    if (m_Table.GetSlots() != slots)
        Reindex();
    else if (slot != nullptr && inRun)
        m_Index[place] = slot;
    return slot;
}

void PendingObjectTable::EraseFromTable(Slot* slot)
{
    LayDeferred();
    size_t place;
    if (PlaceOf(slot->key, place))
        m_Index[place] = nullptr;
    m_Table.Erase(slot);
}

void PendingObjectTable::Reindex()
{
    if (m_IndexCount == 0)
        return;
    for (size_t place = 0; place < m_IndexCount; ++place)
        m_Index[place] = nullptr;
    if (m_Table.size() == 0)
        return;
    const Slot* slots = m_Table.GetSlots();
    for (uint32_t i = 0, n = m_Table.GetSlotCount(); i < n; ++i)
    {
        size_t place;
        if (slots[i].hash < HashMapDetail::kDeletedHash && PlaceOf(slots[i].key, place))
            m_Index[place] = const_cast<Slot*>(&slots[i]);
    }
}

bool PendingObjectTable::Reserve(int64_t count)
{
    // A rehash lays out the live entries alone and drops every tombstone: with nothing held, the
    // notes then stand for nothing any more; held entries must be in the table first.
    if (m_HeldCount != 0)
        LayDeferred();
    const Slot* slots = m_Table.GetSlots();
    const bool reserved = m_Table.Reserve(count);
    if (m_Table.GetSlots() != slots)
    {
        // Whatever was held is gone: the run goes on indexed (none of its ids is in the table).
        m_Holding = false;
        m_HeldInserts.clear();
        m_HeldErased = false;
        Reindex();
    }
    return reserved;
}

void PendingObjectTable::ForgetRun()
{
    m_Holding = false;
    m_HeldInserts.clear();
    m_HeldCount = 0;
    m_HeldErased = false;
    m_IndexCount = 0;
}

void PendingObjectTable::RemoveAll()
{
    // Every slot that was ever taken (live or tombstone) came out of the free budget: a table
    // with no entry and its whole budget has only empty slots (a held run never laid into it),
    // and is not swept for nothing.
    if (m_Table.size() != 0 || int64_t(m_Table.GetFreeBudget()) != 2 * int64_t(m_Table.GetSlotCount()) / 3)
        m_Table.RemoveAll();
    ForgetRun();
}

void PendingObjectTable::clear()
{
    m_Table.clear();
    ForgetRun();
}
