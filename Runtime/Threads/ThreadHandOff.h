// Hand-offs between threads through a synchronisation that ThreadSanitizer cannot see, such as
// the managed runtime's collector passing an object to its finaliser thread: the giving side marks
// the address after its last write, the taking side before its first access. Nothing otherwise.
#pragma once

#if defined(KAVRI_TSAN) || defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

inline void MarkHandedToAnotherThread(const void* address)
{
    __tsan_release(const_cast<void*>(address));
}
inline void MarkTakenFromAnotherThread(const void* address)
{
    __tsan_acquire(const_cast<void*>(address));
}
#else
inline void MarkHandedToAnotherThread(const void*) {}
inline void MarkTakenFromAnotherThread(const void*) {}
#endif
