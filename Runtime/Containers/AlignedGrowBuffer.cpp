// AlignedGrowBuffer: 64-byte aligned growth by at least the fixed increment.
#include "Runtime/Containers/AlignedGrowBuffer.h"

#include "Runtime/Memory/Allocation.h"

#include <cstdint>
#include <cstring>

// Hands out aligned stretches of one growing byte block. Append and Allocate round the used size
// up, call Grow when the end passes the capacity, and move the used size only after that succeeds,
// so a failure leaves the contents as they were. Growth may move the block, so callers should keep
// offsets rather than pointers across calls. Init or CopyFrom must run first, as the struct has no
// constructor.
void AlignedGrowBuffer::Init(MemLabel memLabel, size_t initialCapacity, size_t increment)
{
    label = memLabel;
    usedSize = 0;
    growthIncrement = increment;
    data = static_cast<uint8_t*>(KavriMalloc(initialCapacity, kAlignment, memLabel, kAllocateOptionNone, __FILE__, __LINE__));
    capacity = data != nullptr ? initialCapacity : 0;
}

void AlignedGrowBuffer::CopyFrom(const AlignedGrowBuffer& other)
{
    label = other.label;
    capacity = other.capacity;
    usedSize = other.usedSize;
    growthIncrement = other.growthIncrement;
    data = static_cast<uint8_t*>(KavriMalloc(capacity, kAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (data == nullptr)
    {
        capacity = 0;
        usedSize = 0;
        return;
    }
    if (usedSize != 0)
        memcpy(data, other.data, usedSize);
}

void AlignedGrowBuffer::Free()
{
    if (data != nullptr)
        KavriFree(data, label);
    data = nullptr;
}

bool AlignedGrowBuffer::Grow(size_t offset, size_t requiredEnd)
{
    // An offset past the capacity (alignment padding) must not leave the end uncovered.
    size_t from = offset < capacity ? offset : capacity;
    // With capacity 100, offset 128 and end 136, counting from 100 gives 36 and covers the end;
    // counting from 128 would give 8 and stop at 108.
    size_t step = requiredEnd - from;
    if (step < growthIncrement)
        step = growthIncrement;
    uint8_t* grown = static_cast<uint8_t*>(KavriRealloc(data, capacity + step, kAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (grown == nullptr)
        return false;
    data = grown;
    capacity += step;
    return true;
}

void* AlignedGrowBuffer::Append(size_t size, size_t alignment)
{
    if (alignment > 1 && usedSize > SIZE_MAX - (alignment - 1))
        return nullptr;
    // The mask rounds correctly only for powers of two: used size 3 at alignment 4 gives 6 & ~3 =
    // 4.
    size_t offset = alignment > 1 ? (usedSize + alignment - 1) & ~(alignment - 1) : usedSize;
    // A size near the top of the address range would wrap the end below the capacity.
    if (size > SIZE_MAX - offset)
        return nullptr;
    if (capacity < offset + size && !Grow(offset, offset + size))
        return nullptr;
    usedSize = offset + size;
    return data + offset;
}

void* AlignedGrowBuffer::Allocate(size_t size)
{
    if (usedSize > SIZE_MAX - 3)
        return nullptr;
    const size_t start = (usedSize + 3) & ~size_t(3);
    // The 3 held back leaves room for rounding the end up below, which could otherwise wrap to a
    // small value.
    if (size > SIZE_MAX - 3 - start)
        return nullptr;
    const size_t end = (start + size + 3) & ~size_t(3);
    if (end > capacity && !Grow(start, end))
        return nullptr;
    usedSize = end;
    return data + start;
}
