// The lock-free job queue: job records, versioned job groups, the worker threads and the
// process-wide main queue with its start-up and shutdown functions.
#pragma once

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/LockFree.h"

#include <atomic>
#include <cstdint>

class Semaphore;
class Thread;
enum ThreadPriority : int32_t;

struct JobRecord
{
    JobRecord* next;
    void* function;
    void* userData;
    uint32_t indexAndKind;
    JobGroup* group;
};

enum : uint32_t
{
    kJobIndexMask = 0x3FFFFFFFu,
    kJobCallWithIndex = 0x40000000u,
    kJobInMultiJobGroup = 0x80000000u,
};

// Largest job count one group can carry in the index field.
inline constexpr uint32_t kMaxJobsPerGroup = kJobIndexMask;
inline constexpr const char kJobBatchTooLargeMessage[] = "Too many jobs in one job batch; at most 1073741823 are allowed.";

// A group node is a queue node whose payload starts with its group.
typedef LockFreeQueueNode JobGroupNode;

enum : uint32_t
{
    kPendingReferenced = 0x80000000u,
    kPendingCountMask = 0x7FFFFFFFu,
};

// The counter in the state cell's tag moves by 2 for every use: t waiting, t + 1 running,
// anything else finished for a fence {group, t + 2}.
struct alignas(16) JobGroup
{
    TaggedCell state;
    std::atomic<uint32_t> pending;
    JobRecord* lastJob;
    JobFunction combineFunction;
    void* combineUserData;
    JobGroupNode* node;
    JobGroup* dependencyGroup;
    uint32_t dependencyVersion;
    int32_t submissionFlags;

    JobRecord* GetFirstJob() const { return static_cast<JobRecord*>(state.Load()); }
    JobRecord* GetLastJob() const { return lastJob; }
    void SetCombineFunction(JobFunction function, void* userData)
    {
        combineFunction = function;
        combineUserData = userData;
    }
    // Stored atomically: a thread waiting inside a job walks other groups' dependency lines while
    // those groups may be finishing and handed out again (it checks their counters around the read).
    void SetDependency(JobGroup* group, uint32_t version)
    {
        __atomic_store_n(&dependencyGroup, group, __ATOMIC_RELEASE);
        __atomic_store_n(&dependencyVersion, version, __ATOMIC_RELEASE);
    }
    uint32_t GetCounter() const { return state.GetTag(); }
    // Jobs still to finish, without the combine step.
    int GetJobCount() const;
    // Records in the own chain plus the combine step.
    int CountJobs() const;
};

inline JobGroup* GroupOfNode(const JobGroupNode* node)
{
    return static_cast<JobGroup*>(GetPayloadPointer(node));
}

int CountGroupsInChain(JobGroup* first, JobGroup* last);

inline JobFence MakeJobFence(JobGroup* group)
{
    JobFence fence;
    fence.group = group;
    fence.version = group->GetCounter() + 2;
    return fence;
}

// The job of the wake-up records that a sleeping waiter parks on a running group.
void WakeWaitingThread(void* waiterRecord);

enum JobQueueQuitMode : int32_t
{
    kJobQueueRunning = 0,
    kJobQueueQuitImmediately = 1,
    kJobQueueQuitWhenIdle = 2,
};

enum : int32_t
{
    kJobQueueFlagPriority = 1,
};

class JobQueue
{
public:
    static constexpr uint32_t kMaxWorkers = 128;

    JobQueue(uint32_t workerCount, uint32_t tempAllocatorSize, int firstProcessor, int flags, const char* queueName, const char* threadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void Shutdown(int quitMode);
    void Destroy();
    void SetWorkerPriority(ThreadPriority priority);

    // Null when the group or its jobs cannot be allocated (reported by the allocator).
    JobGroup* CreateSingleJobGroup(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion);
    // A count of 0 or less gives an empty group; null as CreateSingleJobGroup.
    JobGroup* CreateGroupWithJobs(int jobCount, JobGroup* dependency, uint32_t dependencyVersion);
    // Null for a negative count or one above kMaxJobsPerGroup (reported as kJobBatchTooLargeMessage,
    // an error), or when memory runs out (reported by the allocator); count 0 gives an empty group.
    JobGroup* CreateBatchGroup(JobForEachFunction function, void* userData, int count, JobFunction combine, JobGroup* dependency, uint32_t dependencyVersion);
    // As the unchained forms; a null result is linked to nothing.
    JobGroup* CreateSingleJobGroupChained(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion, JobGroup* previous);
    JobGroup* CreateBatchGroupChained(JobForEachFunction function, void* userData, int count, JobFunction combine, JobGroup* dependency, uint32_t dependencyVersion, JobGroup* previous);

    // An empty fence (already done) for a null or empty group.
    JobFence SubmitGroup(JobGroup* group, int flags);
    // Never fails: without memory for a group the job runs here, after its dependency, and the
    // fence is empty.
    JobFence ScheduleJob(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion, int flags);
    // As ScheduleJob; a count CreateBatchGroup refuses runs nothing and gives an empty fence.
    JobFence ScheduleJobBatch(JobForEachFunction function, void* userData, int count, JobFunction combine, JobGroup* dependency, uint32_t dependencyVersion, int flags);

    void KickGroupChain(JobGroup* first, JobGroup* last);
    int EnqueueGroupChainWithFlags(JobGroup* first, JobGroup* last, LockFreeQueue* target, int flags);

    void WaitForGroup(JobGroup* group, uint32_t version);
    static bool IsGroupDone(JobGroup* group, uint32_t version);
    void WakeWorkers(int count);

    bool ExecuteOneJob();
    bool ExecuteOneStackJob();

    uint32_t GetWorkerCount() const { return m_WorkerCount; }
    const JobFence& GetDefaultDependency() const { return m_DefaultDependency; }
    JobGroup* GetDefaultGroup() const { return m_DefaultDependency.group; }
    const char* GetQueueName() const { return m_QueueName; }
    const char* GetThreadName() const { return m_ThreadName; }
    const Thread& GetWorker(uint32_t index) const;
    int32_t GetWakeCounter() const { return m_WakeCounter.load(std::memory_order_acquire); }
    int32_t GetOutstandingJobs() const { return m_OutstandingJobs.load(std::memory_order_acquire); }
    bool IsShutDown() const { return m_ShutDown; }
    // 0 .. workers - 1 on a worker of any queue, in the order they started; -1 on other threads.
    static int GetCurrentWorkerIndex();

    // The processor value a worker is started with: 1 << (first + index), or -1 for none
    // (also when the shift would leave the 32-bit mask).
    static int WorkerProcessorValue(int firstProcessor, uint32_t workerIndex);

private:
    static void* WorkerThreadMain(void* queue);
    void WorkerLoop();
    bool ExecuteQueuedGroup();
    void StartGroup(JobGroup* group, JobRecord* chain, uint32_t counter, uint32_t decrement);
    bool ExecuteJob(JobRecord* job, uint32_t completionVersion, uint32_t decrement);
    void ParkOnDependency(JobGroup* group, JobRecord* chain);
    void HelpDependencyFinish(JobGroup* group);
    void HelpUntilFinished(JobGroup* group, uint32_t version);
    JobRecord* PopNeededJob(JobGroup* group, uint32_t version, uint32_t& lookedAtTag, uint32_t& idleRounds);
    bool IsNeededFor(const JobGroup* candidate, JobGroup* group, uint32_t version) const;
    bool ParkWaiter(JobGroup* group, uint32_t version, void* waiterRecord);
    void DropQueueReference(JobGroup* group);
    void PushChainToReadyStack(JobRecord* chain);
    void RunChainHere(JobRecord* chain, uint32_t completionVersion);
    bool IsRealDependency(const JobGroup* dependency) const { return dependency != nullptr && dependency != m_DefaultDependency.group; }

    LockFreeStack* m_ReadyStack;
    LockFreeQueue* m_ReadyQueue;
    JobFence m_DefaultDependency;
    uint32_t m_WorkerCount;
    Thread* m_Workers;
    std::atomic<int32_t> m_WakeCounter;
    int32_t m_WakeCounterLimit;
    Semaphore* m_Semaphore;
    std::atomic<int32_t> m_OutstandingJobs;
    std::atomic<int32_t> m_AwakeWorkers;
    std::atomic<int32_t> m_StartedWorkers;
    std::atomic<int32_t> m_QuitMode;
    const char* m_QueueName;
    const char* m_ThreadName;
    [[maybe_unused]] uint8_t m_Flag;
    bool m_ShutDown;
};

// The global pools of groups (with their nodes) and job records, shared by every queue.
void CreateJobPools();
void DestroyJobPools();

// Null when the queue cannot be allocated (reported by the allocator).
JobQueue* CreateJobQueue(const char* queueName, const char* threadName, int workerCount);
void DestroyJobQueue();
JobQueue* GetJobQueue();
bool HasJobQueue();
uint32_t GetJobWorkerCount();
bool ExecuteOneJobIfAvailable();
// The worker count CreateJobQueue settles on for a requested count (-1: processors - 1).
uint32_t ResolveJobWorkerCount(int requested);

void InitializeJobSystem();
void StopJobSystemWorkers();
void DestroyJobSystem();
