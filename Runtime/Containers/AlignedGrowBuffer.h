// AlignedGrowBuffer: a raw byte buffer with 64-byte alignment that grows by a fixed increment;
// the owner writes at offsets it chooses and keeps the used size itself.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

struct AlignedGrowBuffer
{
    static constexpr size_t kAlignment = 64;

    MemLabel label;
    uint8_t* data;
    size_t capacity;
    size_t usedSize;
    size_t growthIncrement;

    void Init(MemLabel memLabel, size_t initialCapacity, size_t increment);
    void CopyFrom(const AlignedGrowBuffer& other);
    void Free();
    // False when the memory could not be had (the old block and capacity stay).
    bool Grow(size_t offset, size_t requiredEnd);
    // Rounds the used size up to the item's alignment, grows when needed and returns where the
    // item goes (null when the buffer could not grow); the used size then covers the item.
    void* Append(size_t size, size_t alignment);
    // A command buffer's next item: size bytes at the used size rounded up to 4, the used size then
    // rounded up to 4 past them. Null, nothing changed, when the end would not fit a size_t or the
    // buffer could not grow.
    void* Allocate(size_t size);
};
