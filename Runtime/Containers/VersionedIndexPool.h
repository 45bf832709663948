// VersionedIndexPool: small indices from a free list threaded through the slots, each slot with an
// 8-bit version that changes on every reuse, so that a kept handle can be checked.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class VersionedIndexPool
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFFu;
    static constexpr uint32_t kVersionShift = 24;

    explicit VersionedIndexPool(MemLabel label);

    uint32_t Allocate() { return AllocateHandle() & kIndexMask; }
    uint32_t AllocateHandle();
    void Free(uint32_t index);
    void FreeHandle(uint32_t handle) { Free(handle & kIndexMask); }
    bool IsValidHandle(uint32_t handle) const;
    void FreeAll();
    void Clear();
    void Grow();

    // Test and diagnostics access.
    uint32_t GetFirstFree() const { return m_FirstFree; }
    size_t GetSlotCount() const { return m_Slots.size(); }
    size_t GetCapacity() const { return m_Slots.capacity(); }
    uint32_t GetSlot(uint32_t index) const { return m_Slots[index]; }
    // Lets the pool start over a buffer it does not own (it copies on its next growth).
    void AssignExternalForTests(uint32_t* slots, size_t count, size_t capacity);

private:
    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FirstFree;
};
