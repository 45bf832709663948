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
//
// A held run (HoldRun) keeps its entries in an array of its own, one per id, and notes the
// inserts the table would have made, in order; an erase marks its entry. The table's layout
// depends on nothing else, so replaying the inserts and then the erases gives it the very slots it
// would have had, as long as no held insert came after a held erase (such an insert replays
// first). The replay is made before anything the layout decides (an insert or erase of another
// id, the table's order, a rehash that would keep held entries) and before the notes could make
// the table grow. Until then a whole-file load enters, finds and hands over its file's objects by
// array steps alone, and a load whose objects all leave before the table's order is asked never
// replays at all.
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
    // The same run held: its entries live in the run's array until the table's layout is asked
    // for. Entries of the run already in the table make it an indexed run instead (true as well).
    bool HoldRun(int32_t first, uint32_t count);
    void DropIndex();
    // A held run's entries are in its own array now (not yet laid into the table).
    bool IsHolding() const { return m_Holding; }
    bool IsIndexed(int32_t instanceID) const
    {
        size_t place;
        return PlaceOf(instanceID, place);
    }

    // A held entry's slot lies in the run's array; it is good until the next insert or erase of
    // an id outside the run, Reserve or the table's order (use Refind after any of them).
    Slot* Find(int32_t instanceID) const
    {
        size_t place;
        if (PlaceOf(instanceID, place))
            return FindPlace(place);
        return m_Table.Find(instanceID);
    }
    // hash: the id's InstanceIDHash.
    Slot* FindWithHash(int32_t instanceID, uint32_t hash) const
    {
        size_t place;
        if (PlaceOf(instanceID, place))
            return FindPlace(place);
        return m_Table.FindWithHash(instanceID, hash);
    }
    // Find for a caller that inserts the id when it is absent: on a miss, hash is the id's hash
    // (on a hit it is not worked out when the index answers; a held run needs none).
    Slot* FindForInsert(int32_t instanceID, uint32_t& hash) const
    {
        size_t place;
        if (PlaceOf(instanceID, place))
        {
            Slot* slot = FindPlace(place);
            if (slot == nullptr && !m_Holding)
                hash = InstanceIDHash()(instanceID);
            return slot;
        }
        hash = InstanceIDHash()(instanceID);
        return m_Table.FindWithHash(instanceID, hash);
    }
    // The table's InsertWithHash (null when its slot array cannot be had).
    Slot* InsertWithHash(int32_t instanceID, uint32_t hash)
    {
        size_t place;
        if (m_Holding && PlaceOf(instanceID, place) && !m_HeldErased && int64_t(m_HeldInserts.size()) < m_Table.GetFreeBudget())
            return HoldInsert(instanceID, place);
        return InsertIntoTable(instanceID, hash);
    }
    void Erase(Slot* slot)
    {
        if (m_Holding && IsHeldSlot(slot))
        {
            slot->hash = HashMapDetail::kDeletedHash;
            --m_HeldCount;
            m_HeldErased = true;
            return;
        }
        EraseFromTable(slot);
    }
    // Find and Erase in one step: false when the table holds no entry of the id.
    bool Take(int32_t instanceID, Object*& object)
    {
        size_t place;
        if (m_Holding && PlaceOf(instanceID, place))
        {
            Slot& slot = m_Held[place];
            if (slot.hash != kHeldHash)
                return false;
            object = slot.value.object;
            slot.hash = HashMapDetail::kDeletedHash;
            --m_HeldCount;
            m_HeldErased = true;
            return true;
        }
        Slot* slot = Find(instanceID);
        if (slot == nullptr)
            return false;
        object = slot->value.object;
        Erase(slot);
        return true;
    }
    // The entry of the id once more after the table may have changed since slot was found: the
    // same slot when it still holds it, else looked up.
    Slot* Refind(Slot* slot, int32_t instanceID) const
    {
        // A held slot first: the reads of a held run ask for theirs.
        const uintptr_t first = reinterpret_cast<uintptr_t>(m_Table.GetSlots());
        const uintptr_t at = reinterpret_cast<uintptr_t>(slot);
        if ((m_Holding && IsHeldSlot(slot)) || (at >= first && at < first + uintptr_t(m_Table.GetSlotCount()) * sizeof(Slot)))
        {
            if (slot->hash < HashMapDetail::kDeletedHash && slot->key == instanceID)
                return slot;
        }
        return Find(instanceID);
    }

    // The table's own, with the index following (a cleared table drops it).
    bool Reserve(int64_t count);
    void RemoveAll();
    void clear();

    int size() const { return m_Table.size() + m_HeldCount; }
    uint32_t GetSlotCount() const { return m_Table.GetSlotCount(); }
    const Slot* GetSlots() const { return m_Table.GetSlots(); }
    // The table's order: held entries are laid into the table first.
    iterator begin() const
    {
        if (m_HeldCount != 0)
            const_cast<PendingObjectTable*>(this)->LayDeferred();
        return m_Table.begin();
    }
    iterator end() const { return m_Table.end(); }
    // Every entry once, in no set order, without laying held entries into the table: for walks
    // whose result does not depend on the order.
    template<typename Visit>
    void VisitUnordered(Visit&& visit) const
    {
        for (auto it = m_Table.begin(); it != m_Table.end(); ++it)
            visit(*it);
        if (m_HeldCount == 0)
            return;
        for (size_t place = 0; place < m_IndexCount; ++place)
        {
            if (m_Held[place].hash == kHeldHash)
                visit(m_Held[place]);
        }
    }

private:
    // A held entry's stored hash, short of the free marks: the real one is worked out when its
    // insert is replayed. An erased one holds kDeletedHash, a place never entered kEmptyHash.
    static constexpr uint32_t kHeldHash = 0;

    // The slot is one of the held array's (slots handed out are whole ones of either array).
    bool IsHeldSlot(const Slot* slot) const
    {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(m_Held.data());
        return offset < uintptr_t(m_IndexCount) * sizeof(Slot);
    }
    Slot* FindPlace(size_t place) const
    {
        if (!m_Holding)
            return m_Index[place];
        Slot* slot = const_cast<Slot*>(&m_Held[place]);
        return slot->hash == kHeldHash ? slot : nullptr;
    }
    Slot* HoldInsert(int32_t instanceID, size_t place)
    {
        Slot* slot = &m_Held[place];
        if (slot->hash == kHeldHash)
            return slot;
        slot->hash = kHeldHash;
        slot->key = instanceID;
        slot->value = PendingObject();
        ++m_HeldCount;
        m_HeldInserts.push_back(uint32_t(place));
        return slot;
    }
    // InsertWithHash for an id the table itself takes, a held run laid into it first.
    Slot* InsertIntoTable(int32_t instanceID, uint32_t hash);
    // Erase for a slot of the table itself, a held run laid into it first (which leaves the slot
    // where it is).
    void EraseFromTable(Slot* slot);
    // An emptied table: the run, held or indexed, goes with its entries.
    void ForgetRun();
    // Replays the held run's inserts and erases into the table, in order, and goes on with the
    // run indexed.
    void LayDeferred();
    int32_t IDAt(size_t place) const { return int32_t(uint32_t(m_IndexFirst) + 2 * uint32_t(place)); }

    bool PlaceOf(int32_t instanceID, size_t& place) const
    {
        const uint32_t offset = uint32_t(instanceID) - uint32_t(m_IndexFirst);
        place = offset >> 1;
        return (offset & 1u) == 0 && place < m_IndexCount;
    }
    // Every place anew from the table, after its slots moved.
    void Reindex();
    // IndexRun's set-up of the places without filling them (the caller fills them or holds the run).
    bool SizeIndex(int32_t first, uint32_t count);

    Table m_Table;
    dynamic_array<Slot*> m_Index;
    // A held run's entries, one per place, and the places of the table inserts they stand for,
    // in order. While the inserts stay below the table's free room, replaying them cannot make it
    // grow, so its slot count and array are the ones it would have had.
    dynamic_array<Slot> m_Held;
    dynamic_array<uint32_t> m_HeldInserts;
    int32_t m_IndexFirst;
    uint32_t m_IndexCount;
    int m_HeldCount;
    bool m_Holding;
    // A held entry was erased: the next held insert replays first.
    bool m_HeldErased;
};
