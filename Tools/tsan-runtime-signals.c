// Preloaded by Tools/test-threads.sh into the race-check run: lets the managed runtime's
// stop-the-world signals reach its threads under ThreadSanitizer. Only the runtime library's own
// calls (libmonoboehm-2.0.so.1) are changed, and one setting only its collector reads; every other
// caller goes straight on to the checker.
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
// - A stop signal the collector sends to a thread waiting in the checker's pthread_join can be lost:
//   seen about once in a hundred loaded runs of a collection from a worker that the main thread
//   joins. The kernel has delivered it (nothing pending, nothing blocked, the checker's handler
//   installed, the target not exiting), yet the collector's handler never ran on that thread and the
//   checker holds nothing back for it, so the collector waits for its acknowledgement for good. The
//   collector has a mode for lost stop signals (GC_RETRY_SIGNALS): it sends the signal again to a
//   thread that has not acknowledged within a tenth of a second, and a repeated one is ignored.
//   Switched on here, before the runtime starts, unless the environment already decides.
// Outside the race check (ctest and the programs it starts inherit the preload) nothing differs but
// that resending: the runtime's calls end the same way and every other call is forwarded.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef int (*SuspendFunction)(const sigset_t*);

static const char kRuntimeLibrary[] = "libmonoboehm-2.0.so.1";

// The runtime library's code range, [begin, end); 0/0 until it is loaded. A stale range (the
// library closed) only sends some other library's calls down the same, equivalent path.
static uintptr_t s_RuntimeBegin;
static uintptr_t s_RuntimeEnd;
static int s_Looked;

// The C library's own lock functions, past the checker: it ignores the runtime's calls
// (Tools/tsan.supp, called_from_lib), and these keep them unseen. Found before the range is
// published, so that a lock wait never calls into the loader.
typedef void* (*OpenFunction)(const char*, int);
typedef int (*MutexFunction)(pthread_mutex_t*);
typedef int (*TimedLockFunction)(pthread_mutex_t*, const struct timespec*);
static MutexFunction s_TryLock;
static TimedLockFunction s_TimedLock;

typedef struct
{
    uintptr_t begin;
    uintptr_t end;
} CodeRange;

static int FindRuntime(struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    const char* slash = strrchr(info->dlpi_name, '/');
    const char* name = slash != NULL ? slash + 1 : info->dlpi_name;
    if (strcmp(name, kRuntimeLibrary) != 0)
        return 0;
    CodeRange* range = (CodeRange*)data;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        if (segment->p_type != PT_LOAD || (segment->p_flags & PF_X) == 0)
            continue;
        const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
        if (range->end == 0 || start < range->begin)
            range->begin = start;
        if (start + segment->p_memsz > range->end)
            range->end = start + segment->p_memsz;
    }
    return range->end != 0;
}

static void LookForRuntime(void)
{
    __atomic_store_n(&s_Looked, 1, __ATOMIC_RELAXED);
    CodeRange range = {0, 0};
    if (!dl_iterate_phdr(FindRuntime, &range))
        return;
    // The next dlopen, not this library's own, which would look again.
    OpenFunction open = (OpenFunction)dlsym(RTLD_NEXT, "dlopen");
    void* c = open != NULL ? open("libc.so.6", RTLD_LAZY | RTLD_NOLOAD) : NULL;
    MutexFunction tryLock = c != NULL ? (MutexFunction)dlsym(c, "pthread_mutex_trylock") : NULL;
    TimedLockFunction timedLock = c != NULL ? (TimedLockFunction)dlsym(c, "pthread_mutex_timedlock") : NULL;
    if (tryLock == NULL || timedLock == NULL)
        return; // The runtime's calls then go on to the checker, as without this library.
    __atomic_store_n(&s_TryLock, tryLock, __ATOMIC_RELAXED);
    __atomic_store_n(&s_TimedLock, timedLock, __ATOMIC_RELAXED);
    __atomic_store_n(&s_RuntimeBegin, range.begin, __ATOMIC_RELAXED);
    __atomic_store_n(&s_RuntimeEnd, range.end, __ATOMIC_RELEASE);
}

static int RuntimeFound(void)
{
    return __atomic_load_n(&s_RuntimeEnd, __ATOMIC_ACQUIRE) != 0;
}

static int CalledFromRuntime(const void* returnAddress)
{
    if (!__atomic_load_n(&s_Looked, __ATOMIC_RELAXED))
        LookForRuntime();
    const uintptr_t end = __atomic_load_n(&s_RuntimeEnd, __ATOMIC_ACQUIRE);
    const uintptr_t address = (uintptr_t)returnAddress;
    return address < end && address >= __atomic_load_n(&s_RuntimeBegin, __ATOMIC_RELAXED);
}

// `next`, the definition of `name` past this library's (the checker's, in the race check),
// looked up once.
#define NEXT(type, name)                                                            \
    static type next;                                                               \
    if (__atomic_load_n(&next, __ATOMIC_ACQUIRE) == NULL)                           \
        __atomic_store_n(&next, (type)dlsym(RTLD_NEXT, name), __ATOMIC_RELEASE)

// Passes through the checker's sleep, a blocking call, where it runs a handler it held back.
static void LetHeldSignalsRun(void)
{
    const struct timespec none = {0, 0};
    nanosleep(&none, NULL);
}

static int RuntimeMutexLock(pthread_mutex_t* mutex)
{
    const int tried = __atomic_load_n(&s_TryLock, __ATOMIC_RELAXED)(mutex);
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
        const int result = __atomic_load_n(&s_TimedLock, __ATOMIC_RELAXED)(mutex, &deadline);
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
    if (!RuntimeFound())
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

__attribute__((constructor)) static void AskForResentStopSignals(void)
{
    if (getenv("GC_NO_RETRY_SIGNALS") == NULL)
        setenv("GC_RETRY_SIGNALS", "1", 0);
}

// The runtime comes with the adapter, which the engine opens; the runtime opens more libraries
// while it starts, and each of those calls looks for it until it is found. Forwarded as a tail
// call, so that the loader sees the caller's own library (its search path) as the caller.
void* dlopen(const char* file, int flags)
{
    if (!RuntimeFound())
        LookForRuntime();
    NEXT(OpenFunction, "dlopen");
    return next(file, flags);
}
