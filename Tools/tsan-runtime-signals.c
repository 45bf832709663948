// Preloaded by Tools/test-threads.sh into the race-check run: lets the managed runtime's
// stop-the-world signals reach its threads under ThreadSanitizer. Only the runtime library's own
// calls (libmonoboehm-2.0.so.1) are changed; every other caller goes straight on to the checker.
//
// The checker runs a program's signal handler at once only while the thread is inside a call it
// treats as blocking; otherwise it notes the signal and runs the handler when the thread leaves an
// intercepted call. For the runtime's collector that goes wrong in two ways:
// - A thread waiting in pthread_mutex_lock for a lock the collecting thread holds never leaves
//   the call (the C library restarts the wait after the signal), so the collector waits for good
//   for its acknowledgement. Here the runtime's lock waits give way every millisecond and pass
//   through the checker, which then runs the held-back handler.
// - The collector's suspend handler waits for the restart signal in sigsuspend, which the checker
//   does not treat as blocking: when the suspend handler itself was held back, the restart signal is
//   held back too and run from inside it, and the checker's nested run saves the thread's blocked
//   signal mask over the one it saved first, so the thread leaves with every signal blocked and the
//   next collection waits for it for good. ppoll with no descriptors and the same mask waits just
//   as sigsuspend does, and the checker treats it as blocking: the restart handler runs at once.
// Outside the race check (ctest and the programs it starts inherit the preload) nothing differs:
// the runtime's calls end the same way and every other call is forwarded.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

typedef int (*MutexFunction)(pthread_mutex_t*);
typedef int (*TimedLockFunction)(pthread_mutex_t*, const struct timespec*);
typedef void* (*OpenFunction)(const char*, int);
typedef int (*SuspendFunction)(const sigset_t*);

static const char kRuntimeLibrary[] = "libmonoboehm-2.0.so.1";

// The runtime library's mapped range; 0/0 until it is loaded. A stale range (the library closed)
// only sends some other library's calls down the same, equivalent path.
static uintptr_t s_RuntimeBegin;
static uintptr_t s_RuntimeEnd;
static int s_Looked;

static int FindRuntime(struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    (void)data;
    const char* slash = strrchr(info->dlpi_name, '/');
    const char* name = slash != NULL ? slash + 1 : info->dlpi_name;
    if (strcmp(name, kRuntimeLibrary) != 0)
        return 0;
    uintptr_t begin = UINTPTR_MAX;
    uintptr_t end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        if (segment->p_type != PT_LOAD || (segment->p_flags & PF_X) == 0)
            continue;
        const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
        if (start < begin)
            begin = start;
        if (start + segment->p_memsz > end)
            end = start + segment->p_memsz;
    }
    if (end == 0)
        return 0;
    __atomic_store_n(&s_RuntimeBegin, begin, __ATOMIC_RELAXED);
    __atomic_store_n(&s_RuntimeEnd, end, __ATOMIC_RELEASE);
    return 1;
}

static void LookForRuntime(void)
{
    __atomic_store_n(&s_Looked, 1, __ATOMIC_RELAXED);
    dl_iterate_phdr(FindRuntime, NULL);
}

static int CalledFromRuntime(const void* returnAddress)
{
    if (!__atomic_load_n(&s_Looked, __ATOMIC_RELAXED))
        LookForRuntime();
    const uintptr_t end = __atomic_load_n(&s_RuntimeEnd, __ATOMIC_ACQUIRE);
    const uintptr_t address = (uintptr_t)returnAddress;
    return address < end && address >= __atomic_load_n(&s_RuntimeBegin, __ATOMIC_RELAXED);
}

// The C library's own functions, past the checker: the checker ignores the runtime's calls
// (Tools/tsan.supp, called_from_lib), and these keep them unseen.
static void* CLibrary(const char* name)
{
    static void* library;
    void* handle = __atomic_load_n(&library, __ATOMIC_ACQUIRE);
    if (handle == NULL)
    {
        handle = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        __atomic_store_n(&library, handle, __ATOMIC_RELEASE);
    }
    return dlsym(handle, name);
}

// Declares `variable`, the function `name` found by `find`, looked up once.
#define FUNCTION(type, variable, find, name)                                       \
    static type variable;                                                          \
    if (__atomic_load_n(&variable, __ATOMIC_ACQUIRE) == NULL)                      \
        __atomic_store_n(&variable, (type)find(name), __ATOMIC_RELEASE)
#define NEXT(type, name) FUNCTION(type, next, NextDefinition, name)

// The definition past this library's: the checker's, in the race check.
static void* NextDefinition(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

// Passes through the checker's sleep, a blocking call, where it runs a handler it held back.
static void LetHeldSignalsRun(void)
{
    const struct timespec none = {0, 0};
    nanosleep(&none, NULL);
}

static int RuntimeMutexLock(pthread_mutex_t* mutex)
{
    FUNCTION(MutexFunction, tryLock, CLibrary, "pthread_mutex_trylock");
    FUNCTION(TimedLockFunction, timedLock, CLibrary, "pthread_mutex_timedlock");
    const int tried = tryLock(mutex);
    if (tried != EBUSY)
        return tried;
    for (;;)
    {
        struct timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += 1000000;
        if (deadline.tv_nsec >= 1000000000)
        {
            deadline.tv_nsec -= 1000000000;
            ++deadline.tv_sec;
        }
        const int result = timedLock(mutex, &deadline);
        if (result != ETIMEDOUT)
            return result;
        LetHeldSignalsRun();
    }
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (CalledFromRuntime(__builtin_return_address(0)))
        return RuntimeMutexLock(mutex);
    NEXT(MutexFunction, "pthread_mutex_lock");
    // A tail call: the checker sees the original caller as its caller.
    return next(mutex);
}

int sigsuspend(const sigset_t* mask)
{
    if (__atomic_load_n(&s_RuntimeEnd, __ATOMIC_ACQUIRE) == 0)
        LookForRuntime();
    if (CalledFromRuntime(__builtin_return_address(0)))
    {
        const int result = ppoll(NULL, 0, NULL, mask);
        // Not a tail call: the checker must see this library as the caller, since it ignores the
        // runtime's calls, and an ignored call is not treated as blocking either.
        __asm__ volatile("" ::: "memory");
        return result;
    }
    NEXT(SuspendFunction, "sigsuspend");
    return next(mask);
}

// The runtime comes with the adapter, which the engine opens; the runtime opens more libraries
// while it starts, and each of those calls looks for it until it is found. Forwarded as a tail
// call, so that the loader sees the caller's own library (its search path) as the caller.
void* dlopen(const char* file, int flags)
{
    if (__atomic_load_n(&s_RuntimeEnd, __ATOMIC_ACQUIRE) == 0)
        LookForRuntime();
    NEXT(OpenFunction, "dlopen");
    return next(file, flags);
}
