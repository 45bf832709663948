// The slot table's allocation, growth and column registrations.
#include "Runtime/Meshes/SlotTable.h"

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr size_t kColumnAlignment = 16;

// With null data this allocates a new column. Bytes past oldBytes are zeroed, so added slots start
// with clear bits. On failure it returns null and leaves the caller's pointer untouched.
void* ResizeColumn(void* data, size_t oldBytes, size_t newBytes)
{
    void* grown = KavriRealloc(data, newBytes, kColumnAlignment, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    if (grown != nullptr && newBytes > oldBytes)
        std::memset(static_cast<uint8_t*>(grown) + oldBytes, 0, newBytes - oldBytes);
    return grown;
}
}

SlotTable::SlotTable()
    : m_Capacity(0), m_HighWater(0), m_DummyCounter(0), m_FreeList(kMemDynamicArray), m_BitColumns(kMemDynamicArray),
      m_ArrayColumns(kMemDynamicArray)
{
}

SlotTable::~SlotTable() = default;

// Doubles the capacity, starting from 1. The new capacity is stored only after each column has
// grown, so a failed attempt keeps the old bound and a later one resizes from it again.
bool SlotTable::Grow()
{
    const int32_t capacity = m_Capacity <= 0 ? 1 : m_Capacity * 2;
    const int32_t oldWords = WordCount(m_Capacity);
    const int32_t newWords = WordCount(capacity);
    // Each column is grown on its own; a failure leaves the ones already grown larger, which is harmless.
    for (BitColumnEntry& column : m_BitColumns)
    {
        // Bit columns grow in whole words: going from 4 to 8 slots still needs one word, while 32
        // to 64 goes from one to two.
        if (newWords == oldWords)
            break;
        void* grown = ResizeColumn(*column.words, sizeof(uint32_t) * oldWords, sizeof(uint32_t) * newWords);
        if (grown == nullptr)
            return false;
        *column.words = static_cast<uint32_t*>(grown);
    }
    for (ArrayColumnEntry& column : m_ArrayColumns)
    {
        void* grown = ResizeColumn(*column.data, column.elementSize * m_Capacity, column.elementSize * capacity);
        if (grown == nullptr)
            return false;
        *column.data = grown;
    }
    m_Capacity = capacity;
    return true;
}

int32_t SlotTable::AllocateSlot()
{
    int32_t slot;
    if (!m_FreeList.empty())
    {
        slot = int32_t(m_FreeList.back());
        m_FreeList.pop_back();
    }
    else
    {
        // On failure the high-water mark has not moved, so the same index can be tried again
        // later.
        if (m_HighWater == m_Capacity && !Grow())
            return -1;
        slot = m_HighWater++;
    }
    // The count rises without testing the old bit. That relies on the bit being clear already,
    // which FreeSlot and the zeroed new words provide.
    for (BitColumnEntry& column : m_BitColumns)
    {
        uint32_t& word = (*column.words)[slot >> 5];
        // Slot 37 lives in word 1 at bit 5.
        const uint32_t bit = 1u << (slot & 31);
        if (column.defaultBit)
        {
            word |= bit;
            ++*column.counter;
        }
        else
            word &= ~bit;
    }
    for (ArrayColumnEntry& column : m_ArrayColumns)
        std::memcpy(static_cast<uint8_t*>(*column.data) + column.elementSize * slot, column.defaultElement, column.elementSize);
    return slot;
}

// The slot must be currently allocated. Freeing it twice would list its index twice, and two later
// allocations would share it.
void SlotTable::FreeSlot(int32_t slot)
{
    for (BitColumnEntry& column : m_BitColumns)
    {
        uint32_t& word = (*column.words)[slot >> 5];
        const uint32_t bit = 1u << (slot & 31);
        // Only a set bit lowers the count, so the counter stays equal to the number of set bits.
        if ((word & bit) != 0)
        {
            --*column.counter;
            word &= ~bit;
        }
    }
    for (ArrayColumnEntry& column : m_ArrayColumns)
        std::memcpy(static_cast<uint8_t*>(*column.data) + column.elementSize * slot, column.freedElement, column.elementSize);
    m_FreeList.push_back(uint32_t(slot));
}

void SlotTable::RegisterBitColumn(uint32_t** words, int32_t* counter, bool defaultBit)
{
    *words = m_Capacity > 0 ? static_cast<uint32_t*>(ResizeColumn(nullptr, 0, sizeof(uint32_t) * WordCount(m_Capacity))) : nullptr;
    // The entry holds the address of the column's pointer, which lets Grow replace the storage in
    // place. The column object must therefore stay at its address while registered.
    m_BitColumns.push_back(BitColumnEntry{words, counter, defaultBit});
}

void SlotTable::UnregisterBitColumn(uint32_t** words)
{
    for (size_t i = 0; i < m_BitColumns.size(); ++i)
    {
        if (m_BitColumns[i].words != words)
            continue;
        KAVRI_FREE(kMemDefault, *words);
        *words = nullptr;
        // The last entry fills the gap, as the order of columns carries no meaning.
        m_BitColumns[i] = m_BitColumns.back();
        m_BitColumns.pop_back();
        return;
    }
}

void SlotTable::RegisterArrayColumn(void** data, size_t elementSize, const void* defaultElement, const void* freedElement)
{
    *data = m_Capacity > 0 ? ResizeColumn(nullptr, 0, elementSize * m_Capacity) : nullptr;
    // Both elements are copied bytewise from these addresses at each allocation and free, so they
    // must outlive the registration.
    m_ArrayColumns.push_back(ArrayColumnEntry{elementSize, data, defaultElement, freedElement});
}

void SlotTable::UnregisterArrayColumn(void** data)
{
    for (size_t i = 0; i < m_ArrayColumns.size(); ++i)
    {
        if (m_ArrayColumns[i].data != data)
            continue;
        KAVRI_FREE(kMemDefault, *data);
        *data = nullptr;
        m_ArrayColumns[i] = m_ArrayColumns.back();
        m_ArrayColumns.pop_back();
        return;
    }
}

// Uncounted columns share the table's dummy counter, which lets the bit updates adjust a counter
// without a null check.
SlotBitColumn::SlotBitColumn(SlotTable& table, bool defaultBit, bool counted)
    : m_Table(table), m_Words(nullptr), m_Counter(counted ? &m_Count : table.GetDummyCounter()), m_Count(0)
{
    m_Table.RegisterBitColumn(&m_Words, m_Counter, defaultBit);
}

// Unregistering calls into the table, so the table must outlive its columns.
SlotBitColumn::~SlotBitColumn()
{
    m_Table.UnregisterBitColumn(&m_Words);
}
