// PreloadQueue: the loading thread "KavriPreload" with its pending operations ordered by
// priority, and the main thread's time-budgeted integration of what the thread finished.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class PreloadOperation;

enum PreloadStepFlags
{
    // Do not start the loading thread.
    kPreloadStepNoThreadStart = 1,
    // Complete an operation even when its scene activation is not allowed.
    kPreloadStepForceActivation = 2,
};

class PreloadQueue
{
public:
    static constexpr int kUnlimitedBudget = 2147483647;
    // How long a stop keeps integrating before it gives up on operations that cannot finish.
    static constexpr int kDefaultStopTimeLimitMilliseconds = 30000;

    PreloadQueue();
    ~PreloadQueue();
    PreloadQueue(const PreloadQueue&) = delete;
    PreloadQueue& operator=(const PreloadQueue&) = delete;

    void AddToQueue(PreloadOperation* operation);
    void UpdatePreloading();
    bool UpdatePreloadingSingleStep(int flags, int budgetMilliseconds);
    void WaitForAll();
    bool IsLoading();

    int GetThreadPriority() const { return m_Thread.GetPriority(); }
    void SetThreadPriority(int priority);
    int GetIntegrationTimeBudget() const;

    void StopThread();
    void SetAbandon() { m_Abandon.store(true, std::memory_order_release); }

    // Starts the loading thread when it is not running and work is pending.
    void StartThreadIfNeeded();
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    void SetStopTimeLimit(int milliseconds) { m_StopTimeLimitMilliseconds = milliseconds; }
    // Left true when a stop had to leave the thread running inside an operation.
    bool IsThreadLeftRunning() const { return m_ThreadLeftRunning; }

private:
    // Why a single step ended where it did: what a blocking wait needs to know to go on at once
    // or to wait, and for whom.
    enum class StepOutcome
    {
        kNothingToIntegrate,
        kThreadPerforming,
        kSliceOutOfTime,
        kSliceWaiting,
        kActivationHeld,
        kCompleted,
    };

    static void* Run(void* userData);
    StepOutcome SingleStep(int flags, int budgetMilliseconds);
    // After a step of a blocking wait that did not finish the head: waits at most one poll
    // interval, for the loading thread when it still performs, or not at all when the step was
    // busy integrating.
    void WaitAfterStep(StepOutcome outcome, int& stepsWithoutProgress);
    void ProcessSingleOperation();
    PreloadOperation* TakeNextOperation();
    void AbandonIntegratingOperations();
    void ReleasePendingOperations();
    bool IsQueueEmpty();

    Thread m_Thread;
    Semaphore m_WorkSemaphore;
    Semaphore m_IntegratedSemaphore;
    // Posted by the loading thread when it has performed an operation while a blocking wait
    // sleeps on it, so that the wait ends then rather than at the end of its poll interval.
    Semaphore m_PerformedSemaphore;
    std::atomic<bool> m_WaitingForPerformed;
    Mutex m_QueueMutex;
    dynamic_array<PreloadOperation*> m_Pending;
    dynamic_array<PreloadOperation*> m_Integrating;
    std::atomic<bool> m_Abandon;
    int m_StopTimeLimitMilliseconds;
    bool m_ThreadLeftRunning;
    // The scripting runtime's domain, recorded on the main thread when the thread starts; the
    // thread attaches to it (objects it loads may make managed instances) and clears it.
    MonoDomain* m_ManagedDomain;
};

PreloadQueue& GetPreloadQueue();
// Null until the first GetPreloadQueue.
PreloadQueue* GetCreatedPreloadQueue();
void StopPreloadQueue();
void AbandonAndStopPreloadQueue();
void DestroyPreloadQueue();
