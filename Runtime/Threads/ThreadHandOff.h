// Memory handed between threads through a synchronisation that ThreadSanitizer cannot see, such
// as the managed runtime's collector passing an unreachable object to its finaliser thread: the
// receiving thread's accesses inside this scope are kept out of the race checker's view (its
// atomic operations are still seen). Nothing outside the race-check build.
#pragma once

#if defined(KAVRI_TSAN) || defined(__SANITIZE_THREAD__)
// Exported by the race checker's runtime, not declared by its public header here.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

class UnseenHandOffScope
{
public:
    UnseenHandOffScope() { __tsan_ignore_thread_begin(); }
    ~UnseenHandOffScope() { __tsan_ignore_thread_end(); }
    UnseenHandOffScope(const UnseenHandOffScope&) = delete;
    UnseenHandOffScope& operator=(const UnseenHandOffScope&) = delete;
};
#else
class UnseenHandOffScope
{
};
#endif
