// The temp label's common case, inline at every call: the calling thread's temp stack places a
// block on its top and frees the top block itself, with no call into the memory manager.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadStackAllocator.h"

#include <atomic>
#include <cstddef>

namespace TempAllocFastPath
{
// The inline path serves only while it is open: the process's memory manager is set up with its
// temp stacks and no test injects allocation failures (each injection holds it closed). The
// thread binding's key check answers both at once.
inline void Open() { TLSAllocator::OpenInlinePath(); }
inline void Close() { TLSAllocator::CloseInlinePath(); }

// Null when the request must take the memory manager's path (closed, no temp stack on this
// thread, alignment above 16, size 0 or huge, or the stack is full).
__attribute__((always_inline)) inline void* TryAllocate(size_t size, size_t alignment)
{
    if (__builtin_expect(alignment > 16 || size - 1 >= ThreadStackAllocator::kMaxFastSize, 0))
        return nullptr;
    if (__builtin_expect(!TLSAllocator::InlinePathServesThisThread(), 0))
        return nullptr;
    return TLSAllocator::GetBoundAllocator()->TryAllocateAligned16(size);
}

// False unless p was the top block of this thread's temp stack, now freed.
__attribute__((always_inline)) inline bool TryDeallocate(void* p)
{
    return __builtin_expect(TLSAllocator::InlinePathServesThisThread(), 1) && TLSAllocator::GetBoundAllocator()->TryDeallocateTop(p);
}
}
