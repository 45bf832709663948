// The two allocations every runtime record family makes: one default-constructed record, and a
// zero-filled array of elements, from the caller's AnimationAllocator.
#pragma once

#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>
#include <cstring>
#include <new>

// Aligned to the record's alignment, at least 4; null without memory.
template<class T>
T* NewAnimationRecord(AnimationAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
    return memory == nullptr ? nullptr : new (memory) T();
}

// count zeroed elements; null for 0, for sizes beyond 32 bits and without memory.
template<class T>
T* AllocateZeroedElements(uint32_t count, AnimationAllocator& allocator, size_t alignment = alignof(T))
{
    if (count == 0 || uint64_t(count) * sizeof(T) > UINT32_MAX)
        return nullptr;
    T* elements = static_cast<T*>(allocator.Allocate(size_t(count) * sizeof(T), alignment));
    if (elements != nullptr)
        memset(static_cast<void*>(elements), 0, size_t(count) * sizeof(T));
    return elements;
}

// An array of count offset pointers designating the given records (null entries stay null) in a
// block of its own; the array is null and the count 0 for 0 records or without memory.
template<class T>
void LinkOffsetPointerArray(OffsetPtr<OffsetPtr<T>>& array, uint32_t& countField, uint32_t count, T* const* records, AnimationAllocator& allocator)
{
    array.Reset();
    countField = 0;
    OffsetPtr<T>* entries = AllocateZeroedElements<OffsetPtr<T>>(count, allocator, 4);
    if (entries == nullptr || !array.Set(entries))
        return;
    for (uint32_t i = 0; i < count; ++i)
        entries[i].Set(records != nullptr ? records[i] : nullptr);
    countField = count;
}
