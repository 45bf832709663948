// SingleBlockAllocator: plans a structure and all the arrays it points to, then commits them as
// one allocation and sets every pointer slot. A short-lived planning object on the stack.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class SingleBlockAllocator
{
public:
    static constexpr int kMaxEntries = 64;

    struct Entry
    {
        // Absolute address of a pointer without a parent, else its byte offset inside the parent's piece.
        uintptr_t pointerSlot;
        int32_t parentIndex;
        uint32_t offset;
        uint32_t copySize;
    };

    SingleBlockAllocator() : m_TotalSize(0), m_EntryCount(0), m_Alignment(4) {}

    // False (reported) when the plan already holds kMaxEntries pieces.
    bool Reserve(uintptr_t pointerSlot, int parentIndex, uint32_t elementSize, uint32_t elementCount, uint32_t alignment);
    template<typename T>
    bool Reserve(T** pointer, uint32_t elementCount, uint32_t alignment = alignof(T))
    {
        return Reserve(reinterpret_cast<uintptr_t>(pointer), -1, sizeof(T), elementCount, alignment);
    }
    bool ReserveWithCopy(uintptr_t pointerSlot, uint32_t elementSize, uint32_t elementCount, uint32_t copyCount, uint32_t alignment);
    void AlignTotalTo64();
    // The block is reached through the first entry's slot; false when it could not be had.
    bool Commit(MemLabel label);

    uint32_t GetTotalSize() const { return m_TotalSize; }
    int GetEntryCount() const { return m_EntryCount; }
    uint32_t GetAlignment() const { return m_Alignment; }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }

private:
    void RaiseAlignment(uint32_t alignment);

    uint32_t m_TotalSize;
    int32_t m_EntryCount;
    uint32_t m_Alignment;
    Entry m_Entries[kMaxEntries];
};
