// AlignedGrowBuffer: 64-byte aligned growth by at least the fixed increment.
#include "Runtime/Containers/AlignedGrowBuffer.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>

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
    size_t offset = alignment > 1 ? (usedSize + alignment - 1) & ~(alignment - 1) : usedSize;
    if (capacity < offset + size && !Grow(offset, offset + size))
        return nullptr;
    usedSize = offset + size;
    return data + offset;
}
