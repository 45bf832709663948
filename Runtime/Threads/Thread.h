// The engine's thread object: a thin wrapper over a POSIX thread with a name for messages, a
// priority, a stack size, a temporary-allocator size and a cooperative quit flag.
#pragma once

#include "Runtime/Threads/ThreadId.h"

#include <atomic>
#include <cstdint>

enum ThreadPriority : int32_t
{
    kLowestPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
    kHighestPriority = 5,
};

// The platform priority an engine priority maps to, given the policy's range and the value
// that normal maps to. Values outside the list map to the minimum.
int MapThreadPriority(ThreadPriority priority, int minimum, int maximum, int platformDefault);

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    static constexpr uint32_t kDefaultTempAllocatorSize = 0x10000;

    Thread();
    // Does not join: owners call WaitForExit first.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 uses the platform default; the processor is stored only.
    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processor = -1);
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();

    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }

    // Takes effect at the next Run.
    void SetTempAllocatorSize(uint32_t size) { m_TempAllocatorSize = size; }
    uint32_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }

    // Used only in the self-join message; the name is not given to the operating system.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire) != 0; }
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_acquire) != 0; }
    // 0 when no thread exists or after a join.
    ThreadId GetThreadID() const { return m_ThreadId; }
    int GetProcessor() const { return m_Processor; }

    static ThreadId GetCurrentThreadID();
    static void Sleep(double seconds);

    // The {seconds, nanoseconds} request that Sleep hands to nanosleep.
    static void GetSleepRequest(double seconds, long& wholeSeconds, long& nanoseconds);

    // Test seam: replaces pthread_create (null restores it).
    typedef int (*CreateFunction)(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument);
    static void SetCreateFunctionForTests(CreateFunction create);

private:
    static void* StartRoutine(void* argument);
    void ApplyPriority(ThreadId thread);

    ThreadId m_ThreadId;
    int32_t m_DefaultPriority;
    int32_t m_Processor;
    void* m_UserData;
    EntryFunction m_Entry;
    std::atomic<uint8_t> m_Running;
    std::atomic<uint8_t> m_QuitRequested;
    ThreadPriority m_Priority;
    uint32_t m_TempAllocatorSize;
    const char* m_Name;
};
