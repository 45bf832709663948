// The smallest atomic building blocks: the spin-wait hint, a full fence and a plain exchange.
#pragma once

#include <atomic>

// The processor's spin-wait hint, used inside spin loops.
inline void CpuPause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

inline void AtomicFullFence()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Stores the new value and returns the old one. Not atomic: only for cells one thread owns.
template<typename T>
inline T PlainExchange(T* cell, T value)
{
    T previous = *cell;
    *cell = value;
    return previous;
}
