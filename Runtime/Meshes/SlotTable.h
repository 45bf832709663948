// SlotTable: a dense allocator of slot indices with structure-of-arrays columns attached to it.
// Bit columns (optionally counting their set bits) and array columns register with the table when
// they are built and grow with it; freed slots are reused last-freed first.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>
#include <cstring>

class SlotTable
{
public:
    SlotTable();
    ~SlotTable();
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;

    // Default bits and elements are written into the slot; -1 when memory runs out.
    int32_t AllocateSlot();
    void FreeSlot(int32_t slot);

    int32_t GetCapacity() const { return m_Capacity; }
    // Loops over slots run over 0 .. highWater - 1, freed slots included.
    int32_t GetHighWater() const { return m_HighWater; }
    static int32_t WordCount(int32_t slots) { return (slots + 31) >> 5; }

    // Column registration; the pointers name the columns' own storage slots.
    void RegisterBitColumn(uint32_t** words, int32_t* counter, bool defaultBit);
    void UnregisterBitColumn(uint32_t** words);
    void RegisterArrayColumn(void** data, size_t elementSize, const void* defaultElement, const void* freedElement);
    void UnregisterArrayColumn(void** data);
    int32_t* GetDummyCounter() { return &m_DummyCounter; }

private:
    struct BitColumnEntry
    {
        uint32_t** words;
        int32_t* counter;
        bool defaultBit;
    };
    struct ArrayColumnEntry
    {
        size_t elementSize;
        void** data;
        const void* defaultElement;
        const void* freedElement;
    };

    bool Grow();

    int32_t m_Capacity;
    int32_t m_HighWater;
    int32_t m_DummyCounter;
    dynamic_array<uint32_t> m_FreeList;
    dynamic_array<BitColumnEntry> m_BitColumns;
    dynamic_array<ArrayColumnEntry> m_ArrayColumns;
};

// One bit per slot; the counted form keeps the number of set bits.
class SlotBitColumn
{
public:
    SlotBitColumn(SlotTable& table, bool defaultBit) : SlotBitColumn(table, defaultBit, false) {}
    ~SlotBitColumn();
    SlotBitColumn(const SlotBitColumn&) = delete;
    SlotBitColumn& operator=(const SlotBitColumn&) = delete;

    bool Test(int32_t slot) const { return (m_Words[slot >> 5] >> (slot & 31)) & 1u; }
    void Set(int32_t slot, bool value)
    {
        uint32_t& word = m_Words[slot >> 5];
        const uint32_t bit = 1u << (slot & 31);
        if (((word & bit) != 0) == value)
            return;
        word ^= bit;
        *m_Counter += value ? 1 : -1;
    }
    const uint32_t* GetWords() const { return m_Words; }
    int32_t GetWordCount() const { return SlotTable::WordCount(m_Table.GetCapacity()); }
    // Clears every bit (and the count).
    void ClearAll()
    {
        if (m_Words != nullptr)
            std::memset(m_Words, 0, sizeof(uint32_t) * size_t(GetWordCount()));
        *m_Counter = 0;
    }

protected:
    SlotBitColumn(SlotTable& table, bool defaultBit, bool counted);

    SlotTable& m_Table;
    uint32_t* m_Words;
    int32_t* m_Counter;
    int32_t m_Count;
};

class CountedSlotBitColumn : public SlotBitColumn
{
public:
    CountedSlotBitColumn(SlotTable& table, bool defaultBit) : SlotBitColumn(table, defaultBit, true) {}
    int32_t GetCount() const { return m_Count; }
};

template<typename T>
class SlotArrayColumn
{
public:
    SlotArrayColumn(SlotTable& table, const T& defaultElement, const T& freedElement)
        : m_Table(table), m_Data(nullptr), m_Default(defaultElement), m_Freed(freedElement)
    {
        m_Table.RegisterArrayColumn(reinterpret_cast<void**>(&m_Data), sizeof(T), &m_Default, &m_Freed);
    }
    ~SlotArrayColumn() { m_Table.UnregisterArrayColumn(reinterpret_cast<void**>(&m_Data)); }
    SlotArrayColumn(const SlotArrayColumn&) = delete;
    SlotArrayColumn& operator=(const SlotArrayColumn&) = delete;

    T& operator[](int32_t slot) { return m_Data[slot]; }
    const T& operator[](int32_t slot) const { return m_Data[slot]; }

private:
    SlotTable& m_Table;
    T* m_Data;
    T m_Default;
    T m_Freed;
};
