// The background job queue: fire-and-forget jobs on 16 low-priority workers, and callbacks that
// any thread queues for the main thread to run once per frame, in order.
#pragma once

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Memory/MemoryLabels.h"

class JobQueue;
struct LockFreeQueue;
struct LockFreeStack;

class BackgroundJobQueue
{
public:
    static constexpr int kWorkerCount = 16;

    BackgroundJobQueue();
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // The fence is written without waiting for what it held before.
    void ScheduleJob(JobFence& outFence, JobFunction function, void* userData, const JobFence& dependency);
    bool HasFenceCompleted(const JobFence& fence) const;
    void WaitForFence(const JobFence& fence);

    // Any thread.
    void ScheduleMainThreadJob(JobFunction function, void* userData);
    // Main thread only; runs also what the callbacks queue meanwhile.
    void ExecuteMainThreadJobs();

    void StopWorkers();

    JobQueue* GetJobQueue() const { return m_JobQueue; }

private:
    JobQueue* m_JobQueue;
    LockFreeQueue* m_MainThreadCallbacks;
    LockFreeStack* m_SpareNodes;
    MemLabel m_Label;
};

void CreateBackgroundJobQueue();
void DestroyBackgroundJobQueue();
BackgroundJobQueue* GetBackgroundJobQueue();
