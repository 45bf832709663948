// PendingObjectTable: the index's set-up and the table-wide steps that move or empty its slots.
#include "Runtime/Assets/PendingObjectTable.h"

PendingObjectTable::PendingObjectTable(MemLabel label) : m_Table(label), m_Index(label), m_IndexFirst(0), m_IndexCount(0)
{
}

bool PendingObjectTable::IndexRun(int32_t first, uint32_t count)
{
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
    Reindex();
    return true;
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
    const Slot* slots = m_Table.GetSlots();
    const bool reserved = m_Table.Reserve(count);
    if (m_Table.GetSlots() != slots)
        Reindex();
    return reserved;
}

void PendingObjectTable::RemoveAll()
{
    m_Table.RemoveAll();
    DropIndex();
}

void PendingObjectTable::clear()
{
    m_Table.clear();
    DropIndex();
}
