// PendingObjectTable: the persistent store's objects produced and not yet integrated, a hash table
// by instance id with a dense index beside it over the ids of the file being read in bulk.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <cstdint>

class Object;

struct PendingObject
{
    int32_t instanceID;
    Object* object;
    // The data has been read and the post-read step has run: the object may be integrated.
    uint8_t read;
    // The data is being read or has been read by the store.
    uint8_t readRequested;
};

// The hash table decides everything but the speed: its order hands the objects to integration,
// and every answer is the one it would give alone. The index covers one run of ids two apart
// (the id block a whole file is loaded with) and holds each one's slot, or null when the table
// holds no entry of it; it is kept in step by every insert, erase and rehash, so that the reads,
// references and hand-over of a bulk load find their entries, or learn there is none, without
// hashing.
class PendingObjectTable
{
public:
    typedef HashMap<int32_t, PendingObject, InstanceIDHash> Table;
    typedef Table::Slot Slot;
    typedef Table::iterator iterator;

    explicit PendingObjectTable(MemLabel label);
    PendingObjectTable(const PendingObjectTable&) = delete;
    PendingObjectTable& operator=(const PendingObjectTable&) = delete;

    // Indexes ids first, first + 2, ..., first + 2 (count - 1) from now on, in place of any run
    // indexed before; entries already in the table are entered. False, with no run indexed, when
    // the index cannot be had.
    bool IndexRun(int32_t first, uint32_t count);
    void DropIndex() { m_IndexCount = 0; }
    bool IsIndexed(int32_t instanceID) const
    {
        size_t place;
        return PlaceOf(instanceID, place);
    }

    Slot* Find(int32_t instanceID) const
    {
        size_t place;
        if (PlaceOf(instanceID, place))
            return m_Index[place];
        return m_Table.Find(instanceID);
    }
    // hash: the id's InstanceIDHash.
    Slot* FindWithHash(int32_t instanceID, uint32_t hash) const
    {
        size_t place;
        if (PlaceOf(instanceID, place))
            return m_Index[place];
        return m_Table.FindWithHash(instanceID, hash);
    }
    // Find for a caller that inserts the id when it is absent: on a miss, hash is the id's hash
    // (on a hit it is not worked out when the index answers).
    Slot* FindForInsert(int32_t instanceID, uint32_t& hash) const
    {
        size_t place;
        if (PlaceOf(instanceID, place))
        {
            Slot* slot = m_Index[place];
            if (slot == nullptr)
                hash = InstanceIDHash()(instanceID);
            return slot;
        }
        hash = InstanceIDHash()(instanceID);
        return m_Table.FindWithHash(instanceID, hash);
    }
    // The table's InsertWithHash (null when its slot array cannot be had).
    Slot* InsertWithHash(int32_t instanceID, uint32_t hash)
    {
        const Slot* slots = m_Table.GetSlots();
        Slot* slot = m_Table.InsertWithHash(instanceID, hash);
        if (m_Table.GetSlots() != slots)
            Reindex();
        else if (slot != nullptr)
        {
            size_t place;
            if (PlaceOf(instanceID, place))
                m_Index[place] = slot;
        }
        return slot;
    }
    void Erase(Slot* slot)
    {
        size_t place;
        if (PlaceOf(slot->key, place))
            m_Index[place] = nullptr;
        m_Table.Erase(slot);
    }

    // The table's own, with the index following (a cleared table drops it).
    bool Reserve(int64_t count);
    void RemoveAll();
    void clear();

    int size() const { return m_Table.size(); }
    uint32_t GetSlotCount() const { return m_Table.GetSlotCount(); }
    const Slot* GetSlots() const { return m_Table.GetSlots(); }
    iterator begin() const { return m_Table.begin(); }
    iterator end() const { return m_Table.end(); }

private:
    bool PlaceOf(int32_t instanceID, size_t& place) const
    {
        const uint32_t offset = uint32_t(instanceID) - uint32_t(m_IndexFirst);
        place = offset >> 1;
        return (offset & 1u) == 0 && place < m_IndexCount;
    }
    // Every place anew from the table, after its slots moved.
    void Reindex();

    Table m_Table;
    dynamic_array<Slot*> m_Index;
    int32_t m_IndexFirst;
    uint32_t m_IndexCount;
};
