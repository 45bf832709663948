// SingleBlockAllocator: running offsets at commit time become pointers into the one block.
#include "Runtime/Memory/SingleBlockAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

// Collects pieces as offsets from a block that does not exist yet, then allocates once and turns
// each offset into a pointer. Reserve places a piece behind the earlier ones and raises the
// block's alignment to the strictest one asked for. Commit must follow planning order, because a
// child's slot lies inside its parent's piece and a later copy into the parent would overwrite it.
void SingleBlockAllocator::RaiseAlignment(uint32_t alignment)
{
    // Both are powers of two: the larger survives the OR.
    m_Alignment = ((m_Alignment - 1) | (alignment - 1)) + 1;
}

bool SingleBlockAllocator::Reserve(uintptr_t pointerSlot, int parentIndex, uint32_t elementSize, uint32_t elementCount, uint32_t alignment)
{
    if (m_EntryCount >= kMaxEntries)
    {
        ErrorString("SingleBlockAllocator plan is full (64 pieces)");
        return false;
    }
    // Commit visits entries in planning order: a parent must already be planned.
    if (parentIndex >= m_EntryCount)
    {
        ErrorString("SingleBlockAllocator parent entry must be planned before its children");
        return false;
    }
    // With 0 the mask below would become 0 and put the piece at offset 0, over the first one.
    if (alignment == 0)
        alignment = 1;
    // Rounds up to a power of two: 92 at alignment 16 gives 107 & ~15 = 96.
    uint32_t offset = (m_TotalSize + alignment - 1) & ~(alignment - 1);
    Entry& entry = m_Entries[m_EntryCount++];
    entry.pointerSlot = pointerSlot;
    entry.parentIndex = parentIndex;
    entry.offset = offset;
    entry.copySize = 0;
    m_TotalSize = offset + elementSize * elementCount;
    RaiseAlignment(alignment);
    return true;
}

bool SingleBlockAllocator::ReserveWithCopy(uintptr_t pointerSlot, uint32_t elementSize, uint32_t elementCount, uint32_t copyCount, uint32_t alignment)
{
    if (!Reserve(pointerSlot, -1, elementSize, elementCount, alignment))
        return false;
    // The smaller count wins, so the copy cannot run past the new piece.
    m_Entries[m_EntryCount - 1].copySize = elementSize * (copyCount < elementCount ? copyCount : elementCount);
    return true;
}

void SingleBlockAllocator::AlignTotalTo64()
{
    m_TotalSize = (m_TotalSize + 63) & ~63u;
    RaiseAlignment(64);
}

bool SingleBlockAllocator::Commit(MemLabel label)
{
    uint8_t* block = static_cast<uint8_t*>(KavriMalloc(m_TotalSize, m_Alignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    // No slot has been written yet, so old arrays stay reachable after a failure.
    if (block == nullptr)
        return false;
    for (int i = 0; i < m_EntryCount; ++i)
    {
        const Entry& entry = m_Entries[i];
        void** slot = entry.parentIndex < 0
            ? reinterpret_cast<void**>(entry.pointerSlot)
            : reinterpret_cast<void**>(block + m_Entries[entry.parentIndex].offset + entry.pointerSlot);
        // The slot still holds the old array's address here, so the copy must precede the store.
        // The old array is not freed.
        if (entry.copySize != 0)
            memcpy(block + entry.offset, *slot, entry.copySize);
        *slot = block + entry.offset;
    }
    return true;
}
