// The profiler's dispatcher: the lock-free queue of submitted blocks, the sender thread that hands
// each block to every output, the list of outputs and the capture switch.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>

struct ProfilerBlock;
struct LockFreeQueue;
class ProfilerBlockPool;
class ProfilerOutputWriter;

class ProfilerDispatcher
{
public:
    ProfilerDispatcher(MemLabel label, ProfilerBlockPool* pool, bool useThread);
    ~ProfilerDispatcher();
    ProfilerDispatcher(const ProfilerDispatcher&) = delete;
    ProfilerDispatcher& operator=(const ProfilerDispatcher&) = delete;

    void Start();

    ProfilerBlock* AcquireBlock(uint32_t size);
    void ReleaseBlock(ProfilerBlock* block);
    void Enqueue(ProfilerBlock* block);
    // The main thread's share of the work when no sender thread runs.
    void Pump();

    void BeginCapture(int32_t frameIndex);
    void EndCapture(int32_t frameIndex, bool discard);
    // Stops delivery at once (submitted blocks are dropped, the sender forwards nothing) without
    // touching the outputs; EndCapture finishes the work later on a thread that may lock them.
    void SuspendDelivery() { m_Active.store(false, std::memory_order_release); }

    void AddOutput(ProfilerOutputWriter* output);
    void RemoveOutput(ProfilerOutputWriter* output);
    // SetEnabled on one output, serialised with the sender.
    void SetOutputEnabled(ProfilerOutputWriter* output, bool on, int32_t frameIndex);

    // Takes one queued block and hands it to every output; false when there was none (or the
    // dispatcher is not active).
    bool ProcessOneBlock();
    // False at the first output that cannot flush its pending blocks.
    bool FlushOutputs();
    // Hands one block to every output (under the outputs mutex) and releases it.
    void DispatchBlock(ProfilerBlock* block);

    bool IsActive() const { return m_Active.load(std::memory_order_acquire); }
    bool IsSenderRunning() const { return m_SenderThread.IsRunning(); }
    size_t GetOutputCount();
    ProfilerOutputWriter* GetOutput(size_t index);
    Mutex& GetOutputsMutex() { return m_OutputsMutex; }

    // Test seam: how the sender pauses after a flush failed (failures counts the failures in a
    // row, from 1). Null restores the default short sleep.
    typedef void (*RetryPauseFunction)(uint32_t failures);
    static void SetRetryPauseFunctionForTests(RetryPauseFunction pause);

private:
    static void* SenderLoop(void* userData);
    void RunSender();
    void DrainQueue();

    std::atomic<bool> m_Active;
    Mutex m_QueueMutex;
    ProfilerBlockPool* m_Pool;
    LockFreeQueue* m_Queue;
    std::atomic<bool> m_NoWait;
    Semaphore m_WakeSemaphore;
    Thread m_SenderThread;
    bool m_UseThread;
    dynamic_array<ProfilerOutputWriter*> m_Outputs;
    Mutex m_OutputsMutex;
    MemLabel m_Label;
};
