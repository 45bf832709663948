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
// Zero while the inline path may serve: the process's memory manager is set up with its temp
// stacks and no test injects allocation failures (each injection holds the gate closed).
inline std::atomic<int> g_Closed{1};

// Null when the request must take the memory manager's path (closed gate, no temp stack on this
// thread, alignment above 16, size 0 or huge, or the stack is full).
__attribute__((always_inline)) inline void* TryAllocate(size_t size, size_t alignment)
{
    if (__builtin_expect(alignment > 16 || size - 1 >= ThreadStackAllocator::kMaxFastSize || g_Closed.load(std::memory_order_relaxed) != 0, 0))
        return nullptr;
    ThreadStackAllocator* stack = TLSAllocator::GetThreadAllocator();
    return stack != nullptr ? stack->TryAllocateAligned16(size) : nullptr;
}

// False unless p was the top block of this thread's temp stack, now freed.
__attribute__((always_inline)) inline bool TryDeallocate(void* p)
{
    if (__builtin_expect(g_Closed.load(std::memory_order_relaxed) != 0, 0))
        return false;
    ThreadStackAllocator* stack = TLSAllocator::GetThreadAllocator();
    return stack != nullptr && stack->TryDeallocateTop(p);
}
}
