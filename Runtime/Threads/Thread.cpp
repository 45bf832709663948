// The engine's thread object over POSIX threads: one start routine gives every engine thread its
// own temporary allocator and releases it after the entry function returns.
#include "Runtime/Threads/Thread.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/CloseSignals.h"
#include "Runtime/Threads/ThreadReport.h"
#include "Runtime/Utilities/Format.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <pthread.h>
#include <sched.h>

static std::atomic<Thread::CreateFunction> s_CreateFunction{nullptr};

void Thread::SetCreateFunctionForTests(CreateFunction create)
{
    s_CreateFunction.store(create, std::memory_order_release);
}

static int CreatePlatformThread(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    Thread::CreateFunction create = s_CreateFunction.load(std::memory_order_acquire);
    if (create != nullptr)
        return create(thread, attributes, start, argument);
    // Requests to end the process (Ctrl+C, termination) are the main thread's to handle: engine
    // threads start with them blocked, so they are never delivered there.
    const sigset_t closeSignals = CloseSignalSet();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &closeSignals, &previous);
    const int result = pthread_create(thread, attributes, start, argument);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

int MapThreadPriority(ThreadPriority priority, int minimum, int maximum, int platformDefault)
{
    switch (priority)
    {
        case kNormalPriority:
            return platformDefault;
        case kBelowNormalPriority:
            return minimum + (platformDefault - minimum) / 2;
        case kHighPriority:
        case kHighestPriority:
            return maximum;
        default:
            return minimum;
    }
}

Thread::Thread()
    : m_ThreadId(0)
    , m_DefaultPriority(0)
    , m_Processor(0)
    , m_UserData(nullptr)
    , m_Entry(nullptr)
    , m_Running(0)
    , m_QuitRequested(0)
    , m_Priority(kNormalPriority)
    , m_TempAllocatorSize(kDefaultTempAllocatorSize)
    , m_Name(nullptr)
{
}

Thread::~Thread()
{
}

// Foreign code may start threads with a 4-byte aligned stack on i386; engine code (SSE matrices
// on the render thread among it) needs 16, so the entry realigns.
__attribute__((force_align_arg_pointer)) void* Thread::StartRoutine(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    GetMemoryManager().ThreadInitialize(thread->m_TempAllocatorSize);
    // Processor affinity and thread name hooks: nothing to do on Linux.
    void* result = thread->m_Entry(thread->m_UserData);
    thread->m_Running.store(0, std::memory_order_release);
    AtomicFullFence();
    // The owner may destroy the object once running is clear: no member access from here on.
    GetMemoryManager().ThreadCleanup();
    return result;
}

void Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int processor)
{
    m_QuitRequested.store(0, std::memory_order_release);
    m_UserData = userData;
    m_Entry = entry;
    m_Running.store(1, std::memory_order_release);
    AtomicFullFence();

    m_DefaultPriority = 0;
    m_Processor = processor;

    // The id is written straight into the object: the platform stores it before the new thread
    // starts, so the thread itself can recognise a self-join.
    int result;
    if (stackSize != 0)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stackSize);
        result = CreatePlatformThread(&m_ThreadId, &attributes, StartRoutine, this);
        pthread_attr_destroy(&attributes);
    }
    else
    {
        result = CreatePlatformThread(&m_ThreadId, nullptr, StartRoutine, this);
    }

    if (result != 0)
    {
        // No thread exists: leave the id at 0 so that WaitForExit returns instead of joining
        // an undefined handle, and do not look running.
        m_ThreadId = 0;
        m_Running.store(0, std::memory_order_release);
        AtomicFullFence();
        EngineString message = Format("Error creating thread: %d", result);
        ReportThreadError(message.c_str(), 0);
        return;
    }

    if (m_Priority == kNormalPriority)
        return;
    ApplyPriority(m_ThreadId);
}

void Thread::ApplyPriority(ThreadId thread)
{
    int policy = 0;
    sched_param parameters = {};
    if (pthread_getschedparam(thread, &policy, &parameters) != 0)
        return;
    int minimum = sched_get_priority_min(policy);
    int maximum = sched_get_priority_max(policy);
    int priority = MapThreadPriority(m_Priority, minimum, maximum, m_DefaultPriority);
    if (priority == parameters.sched_priority)
        return;
    parameters.sched_priority = priority;
    pthread_setschedparam(thread, policy, &parameters);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (priority == m_Priority)
        return;
    m_Priority = priority;
    if (IsRunning() && m_ThreadId != 0)
        ApplyPriority(m_ThreadId);
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(1, std::memory_order_release);
    AtomicFullFence();
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();

    bool selfJoin = m_ThreadId != 0 && pthread_equal(m_ThreadId, GetCurrentThreadID());
    if (selfJoin)
    {
        EngineString message = Format("***Thread '%s' tried to join itself!***", m_Name != nullptr ? m_Name : "(null)");
        ReportThreadError(message.c_str(), 128);
    }

    if (m_ThreadId != 0)
    {
        // A thread cannot join itself: the C library would refuse with EDEADLK, and that is the
        // error reported, without the call (some pthread layers forget the thread on the refused
        // join, and the owner's real join then fails).
        int result = selfJoin ? EDEADLK : pthread_join(m_ThreadId, nullptr);
        if (result != 0)
        {
            EngineString message = Format("Error joining threads: %d", result);
            ReportThreadError(message.c_str(), 135);
        }
        // After a self-join the thread is still alive: keep its id so that the owner's own
        // WaitForExit really joins it before the object can go away.
        if (!selfJoin)
            m_ThreadId = 0;
    }

    m_Running.store(0, std::memory_order_release);
    AtomicFullFence();
}

ThreadId Thread::GetCurrentThreadID()
{
    return pthread_self();
}

void Thread::GetSleepRequest(double seconds, long& wholeSeconds, long& nanoseconds)
{
    float rounded = std::floor(static_cast<float>(seconds));
    long whole = static_cast<long>(rounded);
    long microseconds = static_cast<long>((seconds - static_cast<double>(rounded)) * 1000000.0);
    long nano = microseconds * 1000;
    // Single precision can round up past the requested time (99.999997 becomes 100): borrow a
    // second rather than ask nanosleep for a negative remainder, which it refuses outright.
    if (nano < 0)
    {
        whole -= 1;
        nano += 1000000000L;
    }
    wholeSeconds = whole;
    nanoseconds = nano;
}

void Thread::Sleep(double seconds)
{
    long wholeSeconds = 0;
    long nanoseconds = 0;
    GetSleepRequest(seconds, wholeSeconds, nanoseconds);
    timespec request = {wholeSeconds, nanoseconds};
    nanosleep(&request, nullptr);
}
