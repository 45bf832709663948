// The smallest atomic building blocks: the spin-wait hint, a full fence and a plain exchange.
#pragma once

#include <atomic>
#include <cstdint>

// The processor's spin-wait hint, used inside spin loops.
inline void CpuPause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// Whether a std::atomic of an 8-byte integer is one lock-free unit (cmpxchg8b and 8-byte moves on
// i386). Its own is_always_lock_free cannot say so on clang's i386 target, which answers from the
// 4-byte alignment a bare 8-byte integer has there, although the library's atomic is aligned to 8
// and every operation on it compiles inline; this asks of an object at the atomic's alignment.
inline constexpr bool kAtomic64IsLockFree =
    alignof(std::atomic<uint64_t>) == 8 && __atomic_always_lock_free(sizeof(uint64_t), 0);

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
