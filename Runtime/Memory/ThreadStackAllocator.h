// One thread's scratch memory for TempAlloc: a single block used as a stack, whose allocations
// may be freed in any order; what does not fit goes to an overflow label.
#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ThreadStackAllocator : public BaseAllocator
{
public:
    ThreadStackAllocator(uint32_t blockSize, MemLabel overflowLabel, const char* name);
    ~ThreadStackAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    // Always true: blocks outside the stack are handed to the overflow label's allocator.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Applies a pending block size once the stack is empty.
    void FrameMaintenance(bool cleanup) override;

    // Resizes at once when the stack is empty, otherwise at the next frame maintenance that
    // finds it empty.
    void SetBlockSize(uint32_t size);
    // Flags every allocation on the stack as freed and empties it.
    void ReleaseAll();

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetRequestedBlockSize() const { return m_RequestedBlockSize; }
    MemLabel GetOverflowLabel() const { return m_OverflowLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }
    // The most recent allocation not yet freed, null when the stack is empty.
    const void* GetTop() const { return m_Top; }

private:
    bool InBlock(const void* p) const;
    char* EndOfTop() const;
    void ReleaseAllocation(char* allocation);
    BaseAllocator* GetOverflowAllocator() const;

    char* m_Block;
    uint32_t m_BlockSize;
    uint32_t m_RequestedBlockSize;
    MemLabel m_OverflowLabel;
    char* m_Top;
};
