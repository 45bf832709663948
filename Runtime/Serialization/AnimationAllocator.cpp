// The label-bound heap allocator of constant blobs and runtime records.
#include "Runtime/Serialization/AnimationAllocator.h"

#include "Runtime/Memory/Allocation.h"

void* MemLabelAllocatorAdapter::Allocate(size_t size, size_t alignment)
{
    return KavriMalloc(size, alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
}

void MemLabelAllocatorAdapter::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        KavriFree(pointer, m_Label);
}
