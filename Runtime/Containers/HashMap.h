// HashMap: the engine's open-addressing hash table with stored hashes and triangular probing, and
// its integer-keyed instance IntPointerHashMap.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

class EngineString;

namespace HashMapDetail
{
    // Stored hashes are key hashes with the two low bits cleared, so these can never be real.
    inline constexpr uint32_t kEmptyHash = 0xFFFFFFFFu;
    inline constexpr uint32_t kDeletedHash = 0xFFFFFFFEu;
    inline constexpr uint32_t kFirstMask = 252; // 64 slots
    // Every empty map points here (stored hash -1, mask 0) and so owns no memory; it is never written.
    // Slots hold pointer-sized members (strings, pointers), so its size follows the pointer size:
    // 64 bytes with 4-byte pointers, 128 with 8-byte ones.
    inline constexpr int kSharedEmptySlotWords = 4 * KAVRI_POINTER_SIZE;
    alignas(16) extern const uint32_t kSharedEmptySlot[kSharedEmptySlotWords];

    void* AllocateSlots(size_t count, size_t slotSize, size_t alignment, MemLabel label);
    void FreeSlots(void* slots, MemLabel label);
}

// Robert Jenkins' 32-bit integer hash.
inline uint32_t JenkinsIntegerHash(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

// 32-bit FNV-1a over bytes.
uint32_t FNV1aHash(const void* data, size_t length);

template<typename Key, typename Enable = void>
struct HashFunction;

template<typename Key>
struct HashFunction<Key, std::enable_if_t<std::is_integral_v<Key> || std::is_enum_v<Key>>>
{
    uint32_t operator()(Key key) const { return JenkinsIntegerHash(static_cast<uint32_t>(key)); }
};

template<typename Key>
struct HashFunction<Key*, void>
{
    // The high half of a 64-bit address is folded in, so that keys differing only there do not
    // all collide; with 32-bit addresses the shifts leave nothing to fold.
    uint32_t operator()(const Key* key) const
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(key);
        return JenkinsIntegerHash(static_cast<uint32_t>(address ^ (address >> 16 >> 16)));
    }
};

template<>
struct HashFunction<EngineString, void>
{
    uint32_t operator()(const EngineString& key) const;
};

template<typename Key>
struct EqualTo
{
    bool operator()(const Key& a, const Key& b) const { return a == b; }
};

template<typename Key, typename Value, typename Hash = HashFunction<Key>, typename Equal = EqualTo<Key>>
class HashMap
{
public:
    struct Slot
    {
        uint32_t hash;
        Key key;
        Value value;
    };

    class iterator
    {
    public:
        iterator(Slot* slot, Slot* end) : m_Slot(slot), m_End(end) { SkipFree(); }
        Slot& operator*() const { return *m_Slot; }
        Slot* operator->() const { return m_Slot; }
        iterator& operator++()
        {
            ++m_Slot;
            SkipFree();
            return *this;
        }
        bool operator==(const iterator& other) const { return m_Slot == other.m_Slot; }
        bool operator!=(const iterator& other) const { return m_Slot != other.m_Slot; }

    private:
        void SkipFree()
        {
            while (m_Slot != m_End && m_Slot->hash >= HashMapDetail::kDeletedHash)
                ++m_Slot;
        }
        Slot* m_Slot;
        Slot* m_End;
    };

    explicit HashMap(MemLabel label = kMemHashMap) : m_Slots(SharedEmpty()), m_Mask(0), m_Count(0), m_FreeBudget(0), m_Label(label) {}
    HashMap(const HashMap& other) : HashMap(other.m_Label) { CopyFrom(other); }
    HashMap(HashMap&& other) : m_Slots(other.m_Slots), m_Mask(other.m_Mask), m_Count(other.m_Count), m_FreeBudget(other.m_FreeBudget), m_Label(other.m_Label)
    {
        other.m_Slots = SharedEmpty();
        other.m_Mask = 0;
        other.m_Count = 0;
        other.m_FreeBudget = 0;
    }
    ~HashMap() { clear(); }

    HashMap& operator=(const HashMap& other)
    {
        if (&other != this)
        {
            clear();
            CopyFrom(other);
        }
        return *this;
    }

    Slot* Find(const Key& key) const { return FindWithHash(key, m_Hash(key)); }
    Slot* FindWithHash(const Key& key, uint32_t hash) const
    {
        uint32_t stored = hash & ~3u;
        uint32_t position = hash & m_Mask;
        for (uint32_t step = 1;; ++step)
        {
            Slot* slot = SlotAt(position);
            if (slot->hash == stored && m_Equal(slot->key, key))
                return slot;
            if (slot->hash == HashMapDetail::kEmptyHash)
                return nullptr;
            position = (position + 4 * step) & m_Mask;
        }
    }

    // The key's slot, created with a zero value when absent.
    Slot* Insert(const Key& key, bool* inserted = nullptr) { return InsertWithHash(key, m_Hash(key), inserted); }
    Slot* InsertWithHash(const Key& key, uint32_t hash, bool* inserted = nullptr)
    {
        // One walk of the probe sequence both looks for the key and notes where it would go: the
        // first tombstone before the empty slot that ends the walk, else that empty slot.
        uint32_t stored = hash & ~3u;
        uint32_t position = hash & m_Mask;
        Slot* deleted = nullptr;
        Slot* slot;
        for (uint32_t step = 1;; ++step)
        {
            slot = SlotAt(position);
            if (slot->hash == stored && m_Equal(slot->key, key))
            {
                if (inserted != nullptr)
                    *inserted = false;
                return slot;
            }
            if (slot->hash == HashMapDetail::kEmptyHash)
                break;
            if (slot->hash == HashMapDetail::kDeletedHash && deleted == nullptr)
                deleted = slot;
            position = (position + 4 * step) & m_Mask;
        }
        if (inserted != nullptr)
            *inserted = true;
        if (m_FreeBudget == 0)
        {
            MakeRoom();
            if (m_FreeBudget == 0)
                return nullptr; // the slot array could not be had (already reported)
            // The slots were laid anew: the place is looked for again.
            slot = FindPlace(hash, deleted);
        }
        if (deleted != nullptr)
            slot = deleted;
        else
            --m_FreeBudget;
        slot->hash = stored;
        new (&slot->key) Key(key);
        new (&slot->value) Value();
        ++m_Count;
        return slot;
    }

    Value& operator[](const Key& key) { return Insert(key)->value; }

    // The slot becomes a tombstone; its room comes back only with the next rehash.
    void Erase(Slot* slot)
    {
        slot->key.~Key();
        slot->value.~Value();
        slot->hash = HashMapDetail::kDeletedHash;
        --m_Count;
    }
    bool Erase(const Key& key)
    {
        Slot* slot = Find(key);
        if (slot == nullptr)
            return false;
        Erase(slot);
        return true;
    }

    // Rehash into twice as many slots (64 from empty).
    void Grow() { Rehash(m_Mask == 0 ? HashMapDetail::kFirstMask : m_Mask * 2 + 4); }

    // Makes room for `count` live entries at most two thirds full in one rehash, rather than
    // doubling step by step (each step a fresh slot array to fill). Never shrinks; false only when
    // the larger slot array could not be had (inserting then grows as it goes).
    bool Reserve(int64_t count)
    {
        uint64_t slots = GetSlotCount() == 0 ? (HashMapDetail::kFirstMask / 4 + 1) : GetSlotCount();
        while (2 * slots / 3 < static_cast<uint64_t>(count > 0 ? count : 0))
            slots *= 2;
        if (slots > (uint64_t(1) << 30))
            return false;
        if (slots == GetSlotCount())
            return true;
        uint32_t mask = static_cast<uint32_t>(slots - 1) * 4;
        Rehash(mask);
        return m_Mask == mask;
    }

    // Destroys every entry and frees the slot array.
    void clear()
    {
        if (m_Mask == 0)
            return;
        if constexpr (!std::is_trivially_destructible_v<Key> || !std::is_trivially_destructible_v<Value>)
        {
            for (uint32_t i = 0, n = GetSlotCount(); i < n; ++i)
            {
                if (m_Slots[i].hash < HashMapDetail::kDeletedHash)
                {
                    m_Slots[i].key.~Key();
                    m_Slots[i].value.~Value();
                }
            }
        }
        HashMapDetail::FreeSlots(m_Slots, m_Label);
        m_Slots = SharedEmpty();
        m_Mask = 0;
        m_Count = 0;
        m_FreeBudget = 0;
    }

    // Destroys every entry but keeps the slot array, every slot empty again (tombstones too), so
    // that a table refilled to about its old size needs no fresh memory.
    void RemoveAll()
    {
        if (m_Mask == 0)
            return;
        for (uint32_t i = 0, n = GetSlotCount(); i < n; ++i)
        {
            if constexpr (!std::is_trivially_destructible_v<Key> || !std::is_trivially_destructible_v<Value>)
            {
                if (m_Slots[i].hash < HashMapDetail::kDeletedHash)
                {
                    m_Slots[i].key.~Key();
                    m_Slots[i].value.~Value();
                }
            }
            m_Slots[i].hash = HashMapDetail::kEmptyHash;
        }
        m_Count = 0;
        m_FreeBudget = static_cast<int>(2 * GetSlotCount() / 3);
    }

    // Out of room: grow when live entries fill it; when tombstones are the larger part, rehash at
    // the same size instead, so that insert/erase churn with few live entries never grows the table.
    void MakeRoom()
    {
        if (m_Mask != 0)
        {
            int limit = static_cast<int>(2 * GetSlotCount() / 3);
            if (m_Count < limit / 2)
            {
                Rehash(m_Mask);
                return;
            }
        }
        Grow();
    }

    int size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    // 0 while the map uses the shared empty slot.
    uint32_t GetSlotCount() const { return m_Mask == 0 ? 0 : m_Mask / 4 + 1; }
    uint32_t GetMask() const { return m_Mask; }
    int GetFreeBudget() const { return m_FreeBudget; }
    MemLabel GetMemoryLabel() const { return m_Label; }
    const Slot* GetSlots() const { return m_Slots; }

    // An empty map's walk ends at once, without sweeping the slots it keeps after being emptied.
    iterator begin() const { return iterator(m_Count == 0 ? m_Slots + GetSlotCount() : m_Slots, m_Slots + GetSlotCount()); }
    iterator end() const { return iterator(m_Slots + GetSlotCount(), m_Slots + GetSlotCount()); }

private:
    static Slot* SharedEmpty()
    {
        static_assert(sizeof(Slot) <= sizeof(HashMapDetail::kSharedEmptySlot), "slot larger than the shared empty slot");
        return reinterpret_cast<Slot*>(const_cast<uint32_t*>(HashMapDetail::kSharedEmptySlot));
    }
    Slot* SlotAt(uint32_t position) const { return m_Slots + (position >> 2); }
    // The empty slot that ends the probe sequence of a hash, with the first tombstone before it
    // (else null) in deleted.
    Slot* FindPlace(uint32_t hash, Slot*& deleted) const
    {
        uint32_t position = hash & m_Mask;
        deleted = nullptr;
        for (uint32_t step = 1;; ++step)
        {
            Slot* slot = SlotAt(position);
            if (slot->hash == HashMapDetail::kEmptyHash)
                return slot;
            if (slot->hash == HashMapDetail::kDeletedHash && deleted == nullptr)
                deleted = slot;
            position = (position + 4 * step) & m_Mask;
        }
    }

    void Rehash(uint32_t newMask)
    {
        uint32_t newCount = newMask / 4 + 1;
        Slot* slots = static_cast<Slot*>(HashMapDetail::AllocateSlots(newCount, sizeof(Slot), alignof(Slot), m_Label));
        if (slots == nullptr)
            return;
        for (uint32_t i = 0; i < newCount; ++i)
            slots[i].hash = HashMapDetail::kEmptyHash;
        if (m_Mask != 0)
        {
            for (uint32_t i = 0, n = GetSlotCount(); i < n; ++i)
            {
                Slot& old = m_Slots[i];
                if (old.hash >= HashMapDetail::kDeletedHash)
                    continue;
                // Keys are unique: only the first empty slot of the probe sequence is wanted.
                uint32_t position = old.hash & newMask;
                for (uint32_t step = 1; slots[position >> 2].hash != HashMapDetail::kEmptyHash; ++step)
                    position = (position + 4 * step) & newMask;
                Slot& target = slots[position >> 2];
                target.hash = old.hash;
                new (&target.key) Key(static_cast<Key&&>(old.key));
                new (&target.value) Value(static_cast<Value&&>(old.value));
                old.key.~Key();
                old.value.~Value();
            }
            HashMapDetail::FreeSlots(m_Slots, m_Label);
        }
        m_Slots = slots;
        m_Mask = newMask;
        m_FreeBudget = static_cast<int>(2 * newCount / 3) - m_Count;
    }

    void CopyFrom(const HashMap& other)
    {
        if (other.m_Mask == 0)
            return;
        uint32_t count = other.GetSlotCount();
        Slot* slots = static_cast<Slot*>(HashMapDetail::AllocateSlots(count, sizeof(Slot), alignof(Slot), m_Label));
        if (slots == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
        {
            slots[i].hash = other.m_Slots[i].hash;
            if (slots[i].hash < HashMapDetail::kDeletedHash)
            {
                new (&slots[i].key) Key(other.m_Slots[i].key);
                new (&slots[i].value) Value(other.m_Slots[i].value);
            }
        }
        m_Slots = slots;
        m_Mask = other.m_Mask;
        m_Count = other.m_Count;
        m_FreeBudget = other.m_FreeBudget;
    }

    Slot* m_Slots;
    uint32_t m_Mask;
    int m_Count;
    int m_FreeBudget;
    MemLabel m_Label;
    [[no_unique_address]] Hash m_Hash;
    [[no_unique_address]] Equal m_Equal;
};

// 32-bit integer keys to 32-bit values (object pointers; counts are stored the same way).
typedef HashMap<int32_t, void*> IntPointerHashMap;
