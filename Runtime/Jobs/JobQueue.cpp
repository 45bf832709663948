// The job queue: lock-free scheduling over a ready stack and a ready FIFO, versioned groups that
// park their dependants and waiters, workers that yield then sleep on one semaphore, and the
// process-wide main queue.
#include "Runtime/Jobs/JobQueue.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/ProcessorFeatures.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <climits>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sched.h>

// ---------------------------------------------------------------------------------------------
// Global pools

static LockFreeStack s_FreeGroupNodes;
static LockFreeStack s_FreeJobRecords;
// Queues that are not shut down. DestroyJobPools empties the pools only when none is left, so
// that no worker of another queue can still be reading a pooled item that gets freed.
static std::atomic<int> s_LiveQueues{0};

static inline LockFreeNode* AsNode(JobRecord* job)
{
    return reinterpret_cast<LockFreeNode*>(job);
}

static inline JobRecord* LoadNextJob(JobRecord* job)
{
    return __atomic_load_n(&job->next, __ATOMIC_ACQUIRE);
}

// Records and group nodes are pooled on lock-free stacks whose pops read the next word of nodes
// that another thread may just have taken: every write of that word is a single atomic store.
static inline void StoreNextJob(JobRecord* job, JobRecord* next)
{
    __atomic_store_n(&job->next, next, __ATOMIC_RELEASE);
}

static JobRecord* AllocateJobRecord()
{
    JobRecord* job = reinterpret_cast<JobRecord*>(s_FreeJobRecords.Pop());
    if (job == nullptr)
        job = static_cast<JobRecord*>(KavriMalloc(sizeof(JobRecord), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    // Out of memory (already reported): the caller runs the job itself.
    if (job == nullptr)
        return nullptr;
    StoreNextJob(job, nullptr);
    job->function = nullptr;
    job->userData = nullptr;
    job->indexAndKind = 0;
    job->group = nullptr;
    return job;
}

static void FreeJobRecord(JobRecord* job)
{
    s_FreeJobRecords.Push(AsNode(job));
}

static JobGroup* AllocateGroup()
{
    JobGroupNode* node = static_cast<JobGroupNode*>(s_FreeGroupNodes.Pop());
    JobGroup* group;
    if (node != nullptr)
    {
        group = GroupOfNode(node);
    }
    else
    {
        group = static_cast<JobGroup*>(KavriMalloc(sizeof(JobGroup), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
        node = group != nullptr ? static_cast<JobGroupNode*>(KavriMalloc(sizeof(JobGroupNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__)) : nullptr;
        // Out of memory (already reported): the caller runs the jobs itself.
        if (node == nullptr)
        {
            KavriFree(group, kMemThread);
            return nullptr;
        }
        new (&group->state) TaggedCell();
        group->state.Set(nullptr, 0);
        new (&group->pending) std::atomic<uint32_t>(0);
        memset(node, 0, sizeof(JobGroupNode));
        SetPayloadPointer(node, group);
    }
    SetNodeNext(node, nullptr);
    group->node = node;
    group->pending.store(0, std::memory_order_relaxed);
    group->lastJob = nullptr;
    group->combineFunction = nullptr;
    group->combineUserData = nullptr;
    group->SetDependency(nullptr, 0);
    group->submissionFlags = 0;
    return group;
}

// The node must carry the group (payload) when it goes back.
static void FreeGroupNode(JobGroupNode* node)
{
    s_FreeGroupNodes.Push(node);
}

static void FreePooledItems()
{
    JobGroupNode* node = static_cast<JobGroupNode*>(s_FreeGroupNodes.PopAll());
    while (node != nullptr)
    {
        JobGroupNode* next = static_cast<JobGroupNode*>(node->next);
        KavriFree(GroupOfNode(node), kMemThread);
        KavriFree(node, kMemThread);
        node = next;
    }
    JobRecord* job = reinterpret_cast<JobRecord*>(s_FreeJobRecords.PopAll());
    while (job != nullptr)
    {
        JobRecord* next = job->next;
        KavriFree(job, kMemThread);
        job = next;
    }
}

void CreateJobPools()
{
    // The pools are embedded statics that start empty; creating them only has to leave them usable.
}

// Only for a program that knows no fence of an earlier group is left (a fence is waited on by
// reading its group): queues going away keep the pools, see JobQueue::Shutdown.
void DestroyJobPools()
{
    if (s_LiveQueues.load(std::memory_order_acquire) == 0)
        FreePooledItems();
}

// ---------------------------------------------------------------------------------------------
// Groups

int JobGroup::GetJobCount() const
{
    int count = static_cast<int>(pending.load(std::memory_order_acquire) & kPendingCountMask);
    if (combineFunction != nullptr)
        --count;
    return count;
}

int JobGroup::CountJobs() const
{
    int count = 0;
    for (JobRecord* job = GetFirstJob(); job != nullptr; job = job->next)
        ++count;
    if (combineFunction != nullptr)
        ++count;
    return count;
}

int CountGroupsInChain(JobGroup* first, JobGroup* last)
{
    if (first == nullptr)
        return 0;
    int count = 1;
    for (JobGroupNode* node = first->node; node != last->node && node->next != nullptr; node = static_cast<JobGroupNode*>(node->next))
        ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// The per-thread wait semaphore of a thread that sleeps in WaitForGroup.

struct alignas(16) WaiterRecord
{
    Semaphore semaphore;
};

static void DestroyWaiterRecord(void* record)
{
    if (record != nullptr)
        KAVRI_DELETE(static_cast<WaiterRecord*>(record), kMemThread);
}

static pthread_key_t s_WaiterKey;
static bool s_WaiterKeyValid = false;
static uint64_t s_WaiterCleanupId = RuntimeInitializeAndCleanupTable::kInvalidRegistrationId;

static void CreateWaiterKey()
{
    s_WaiterKeyValid = pthread_key_create(&s_WaiterKey, DestroyWaiterRecord) == 0;
}

static void DeleteWaiterKey()
{
    if (!s_WaiterKeyValid)
        return;
    // pthread_key_delete runs no destructors: free the calling thread's record here.
    DestroyWaiterRecord(pthread_getspecific(s_WaiterKey));
    pthread_setspecific(s_WaiterKey, nullptr);
    pthread_key_delete(s_WaiterKey);
    s_WaiterKeyValid = false;
}

static void RecreateWaiterKey(void*)
{
    DeleteWaiterKey();
    CreateWaiterKey();
}

namespace
{
struct WaiterKeyRegistration
{
    WaiterKeyRegistration()
    {
        CreateWaiterKey();
        s_WaiterCleanupId = RegisterRuntimeInitializeAndCleanup::Register(nullptr, RecreateWaiterKey, -1000000);
    }
    ~WaiterKeyRegistration()
    {
        RegisterRuntimeInitializeAndCleanup::UnregisterById(s_WaiterCleanupId);
        DeleteWaiterKey();
    }
};
WaiterKeyRegistration s_WaiterKeyRegistration;
}

static WaiterRecord* GetThreadWaiterRecord()
{
    if (!s_WaiterKeyValid)
        return nullptr;
    WaiterRecord* record = static_cast<WaiterRecord*>(pthread_getspecific(s_WaiterKey));
    if (record == nullptr)
    {
        record = KAVRI_NEW(WaiterRecord, kMemThread)();
        pthread_setspecific(s_WaiterKey, record);
    }
    return record;
}

void WakeWaitingThread(void* waiterRecord)
{
    static_cast<WaiterRecord*>(waiterRecord)->semaphore.Signal(1);
}

// ---------------------------------------------------------------------------------------------
// Construction and shutdown

int JobQueue::WorkerProcessorValue(int firstProcessor, uint32_t workerIndex)
{
    if (firstProcessor < 0)
        return -1;
    int64_t shift = static_cast<int64_t>(firstProcessor) + workerIndex;
    if (shift >= 32)
        return -1;
    return static_cast<int>(1u << shift);
}

JobQueue::JobQueue(uint32_t workerCount, uint32_t tempAllocatorSize, int firstProcessor, int flags, const char* queueName, const char* threadName)
    : m_ReadyStack(CreateLockFreeStack())
    , m_ReadyQueue(CreateLockFreeQueue(kMemThread))
    , m_WorkerCount(workerCount)
    , m_Workers(nullptr)
    , m_WakeCounter(0)
    , m_WakeCounterLimit(static_cast<int32_t>(workerCount))
    , m_Semaphore(KAVRI_NEW(Semaphore, kMemThread)())
    , m_OutstandingJobs(0)
    , m_AwakeWorkers(0)
    , m_StartedWorkers(0)
    , m_QuitMode(kJobQueueRunning)
    , m_QueueName(queueName)
    , m_ThreadName(threadName)
    , m_Flag(static_cast<uint8_t>((flags >> 1) & 1))
    , m_ShutDown(false)
{
    s_LiveQueues.fetch_add(1, std::memory_order_acq_rel);
    JobGroup* defaultGroup = AllocateGroup();
    // Without its group (out of memory) the default dependency is the empty fence, always done.
    if (defaultGroup != nullptr)
        m_DefaultDependency = MakeJobFence(defaultGroup);

    if (workerCount > 0 && m_Semaphore != nullptr)
        m_Workers = static_cast<Thread*>(KavriMalloc(sizeof(Thread) * workerCount, 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Workers == nullptr)
    {
        // Out of memory: without workers every job runs on the thread that waits for it.
        workerCount = 0;
        m_WorkerCount = 0;
        m_WakeCounterLimit = 0;
    }
    for (uint32_t i = 0; i < workerCount; ++i)
        new (&m_Workers[i]) Thread();
    for (uint32_t i = 0; i < workerCount; ++i)
    {
        m_Workers[i].SetTempAllocatorSize(tempAllocatorSize);
        m_Workers[i].SetName(threadName);
        m_Workers[i].Run(WorkerThreadMain, this, 0, WorkerProcessorValue(firstProcessor, i));
    }
}

JobQueue::~JobQueue()
{
    Destroy();
}

void JobQueue::Shutdown(int quitMode)
{
    if (m_ShutDown)
        return;
    m_ShutDown = true;
    m_QuitMode.store(quitMode, std::memory_order_seq_cst);
    WakeWorkers(static_cast<int>(m_WorkerCount));
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].~Thread();
    if (m_Workers != nullptr)
        KavriFree(m_Workers, kMemThread);
    m_Workers = nullptr;

    if (m_DefaultDependency.group != nullptr)
        FreeGroupNode(m_DefaultDependency.group->node);
    // The pooled groups stay: fences outlive their queue (a renderer keeps its last skinning
    // fence, an animator its pose fence) and are waited on under the next queue. Their group's
    // version has moved on by then, so they read as done, which needs the group's memory.
    s_LiveQueues.fetch_sub(1, std::memory_order_acq_rel);
    DestroyLockFreeQueue(m_ReadyQueue, kMemThread);
    m_ReadyQueue = nullptr;
    DestroyLockFreeStack(m_ReadyStack);
    m_ReadyStack = nullptr;
}

void JobQueue::Destroy()
{
    Shutdown(kJobQueueQuitImmediately);
    if (m_Semaphore != nullptr)
    {
        KAVRI_DELETE(m_Semaphore, kMemThread);
        m_Semaphore = nullptr;
    }
}

const Thread& JobQueue::GetWorker(uint32_t index) const
{
    return m_Workers[index];
}

void JobQueue::SetWorkerPriority(ThreadPriority priority)
{
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].SetPriority(priority);
}

// ---------------------------------------------------------------------------------------------
// Building groups

// Null when a record cannot be had; the records taken so far go back to the pool.
static JobRecord* BuildChain(JobGroup* group, int count, void* function, void* userData, uint32_t kind)
{
    JobRecord* first = nullptr;
    JobRecord* last = nullptr;
    for (int i = 0; i < count; ++i)
    {
        JobRecord* job = AllocateJobRecord();
        if (job == nullptr)
        {
            while (first != nullptr)
            {
                JobRecord* next = first->next;
                FreeJobRecord(first);
                first = next;
            }
            return nullptr;
        }
        job->function = function;
        job->userData = userData;
        job->indexAndKind = kind | (kind & kJobCallWithIndex ? static_cast<uint32_t>(i) : 0u);
        job->group = group;
        if (last == nullptr)
            first = job;
        else
            StoreNextJob(last, job);
        last = job;
    }
    group->lastJob = last;
    return first;
}

static void InstallChain(JobGroup* group, JobRecord* chain, uint32_t pending)
{
    group->pending.store(pending, std::memory_order_relaxed);
    // A pooled group's counter is even and nobody else touches its cell until it is handed out.
    group->state.Set(chain, group->state.GetTag());
}

// A group whose jobs could not be built goes back to the pool.
static JobGroup* GiveBackGroup(JobGroup* group)
{
    FreeGroupNode(group->node);
    return nullptr;
}

JobGroup* JobQueue::CreateSingleJobGroup(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion)
{
    JobGroup* group = AllocateGroup();
    if (group == nullptr)
        return nullptr;
    group->SetDependency(dependency, dependencyVersion);
    JobRecord* chain = BuildChain(group, 1, reinterpret_cast<void*>(function), userData, 0);
    if (chain == nullptr)
        return GiveBackGroup(group);
    InstallChain(group, chain, 1);
    return group;
}

JobGroup* JobQueue::CreateGroupWithJobs(int jobCount, JobGroup* dependency, uint32_t dependencyVersion)
{
    JobGroup* group = AllocateGroup();
    if (group == nullptr)
        return nullptr;
    group->SetDependency(dependency, dependencyVersion);
    if (jobCount <= 0)
    {
        InstallChain(group, nullptr, 0);
        return group;
    }
    JobRecord* chain = BuildChain(group, jobCount, nullptr, nullptr, kJobInMultiJobGroup);
    if (chain == nullptr)
        return GiveBackGroup(group);
    InstallChain(group, chain, static_cast<uint32_t>(jobCount));
    return group;
}

JobGroup* JobQueue::CreateBatchGroup(JobForEachFunction function, void* userData, int count, JobFunction combine, JobGroup* dependency, uint32_t dependencyVersion)
{
    // The index field holds 30 bits and pending 31: a larger batch would corrupt both.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxJobsPerGroup)
    {
#if !defined(NDEBUG)
        ReportAssertion("Assertion failed: job batch count fits the index field", __FILE__, 0, __LINE__);
#endif
        ReportLogEntry(kJobBatchTooLargeMessage, 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    JobGroup* group = AllocateGroup();
    if (group == nullptr)
        return nullptr;
    group->SetDependency(dependency, dependencyVersion);
    if (count == 0)
    {
        InstallChain(group, nullptr, 0);
        return group;
    }
    JobRecord* chain = BuildChain(group, count, reinterpret_cast<void*>(function), userData, kJobInMultiJobGroup | kJobCallWithIndex);
    if (chain == nullptr)
        return GiveBackGroup(group);
    group->SetCombineFunction(combine, userData);
    InstallChain(group, chain, static_cast<uint32_t>(count) + (combine != nullptr ? 1u : 0u));
    return group;
}

static void LinkChained(JobGroup* group, JobGroup* previous)
{
    if (previous != nullptr)
        SetNodeNext(previous->node, group->node);
    group->pending.fetch_or(kPendingReferenced, std::memory_order_relaxed);
}

JobGroup* JobQueue::CreateSingleJobGroupChained(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion, JobGroup* previous)
{
    JobGroup* group = CreateSingleJobGroup(function, userData, dependency, dependencyVersion);
    if (group != nullptr)
        LinkChained(group, previous);
    return group;
}

JobGroup* JobQueue::CreateBatchGroupChained(JobForEachFunction function, void* userData, int count, JobFunction combine, JobGroup* dependency, uint32_t dependencyVersion, JobGroup* previous)
{
    JobGroup* group = CreateBatchGroup(function, userData, count, combine, dependency, dependencyVersion);
    if (group != nullptr)
        LinkChained(group, previous);
    return group;
}

// ---------------------------------------------------------------------------------------------
// Submission

JobFence JobQueue::SubmitGroup(JobGroup* group, int flags)
{
    JobFence fence;
    if (group == nullptr)
        return fence;
    TaggedValue state = group->state.LoadPair();
    JobRecord* chain = static_cast<JobRecord*>(state.value);
    if (chain == nullptr)
    {
        // An empty group is never submitted; unless a batch chain still holds it, it goes back.
        if (group->pending.load(std::memory_order_acquire) == 0)
            FreeGroupNode(group->node);
        return fence;
    }
    fence.group = group;
    fence.version = state.tag + 2;
    int jobCount = group->GetJobCount();
    m_OutstandingJobs.fetch_add(jobCount, std::memory_order_acq_rel);
    group->submissionFlags = flags;

    if (flags == kJobQueueFlagPriority)
    {
        group->state.Set(nullptr, state.tag + 1);
        if (IsRealDependency(group->dependencyGroup))
            ParkOnDependency(group, chain);
        else
            PushChainToReadyStack(chain);
    }
    else
    {
        group->pending.fetch_or(kPendingReferenced, std::memory_order_acq_rel);
        m_ReadyQueue->Enqueue(group->node);
    }
    WakeWorkers(jobCount);
    return fence;
}

JobFence JobQueue::ScheduleJob(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion, int flags)
{
    JobGroup* group = CreateSingleJobGroup(function, userData, dependency, dependencyVersion);
    if (group == nullptr)
    {
        // Out of memory for the group: the job runs here, after its dependency, and is done.
        if (IsRealDependency(dependency))
            WaitForGroup(dependency, dependencyVersion);
        function(userData);
        return JobFence();
    }
    return SubmitGroup(group, flags);
}

JobFence JobQueue::ScheduleJobBatch(JobForEachFunction function, void* userData, int count, JobFunction combine, JobGroup* dependency, uint32_t dependencyVersion, int flags)
{
    JobGroup* group = CreateBatchGroup(function, userData, count, combine, dependency, dependencyVersion);
    if (group == nullptr && count >= 0 && static_cast<uint32_t>(count) <= kMaxJobsPerGroup)
    {
        // Out of memory for the group: the batch runs here, after its dependency, and is done.
        if (IsRealDependency(dependency))
            WaitForGroup(dependency, dependencyVersion);
        for (int i = 0; i < count; ++i)
            function(userData, static_cast<unsigned>(i));
        if (combine != nullptr)
            combine(userData);
        return JobFence();
    }
    if (group == nullptr)
        return JobFence();
    return SubmitGroup(group, flags);
}

static int CountChainJobs(JobGroup* first, JobGroup* last, int flags, bool stampFlags)
{
    int count = 0;
    for (JobGroupNode* node = first->node;; node = static_cast<JobGroupNode*>(node->next))
    {
        JobGroup* group = GroupOfNode(node);
        if (stampFlags)
            group->submissionFlags = flags;
        count += group->GetJobCount();
        if (group == last || node->next == nullptr)
            break;
    }
    return count;
}

int JobQueue::EnqueueGroupChainWithFlags(JobGroup* first, JobGroup* last, LockFreeQueue* target, int flags)
{
    // Counted before the append: once queued the nodes may be taken and recycled at once.
    int count = CountChainJobs(first, last, flags, true);
    target->EnqueueChain(first->node, last->node);
    return count;
}

void JobQueue::KickGroupChain(JobGroup* first, JobGroup* last)
{
    if (first == nullptr)
        return;
    int count = EnqueueGroupChainWithFlags(first, last, m_ReadyQueue, 0);
    m_OutstandingJobs.fetch_add(count, std::memory_order_acq_rel);
    WakeWorkers(count);
}

void JobQueue::WakeWorkers(int count)
{
    int32_t k = count < static_cast<int>(m_WorkerCount) ? count : static_cast<int32_t>(m_WorkerCount);
    AtomicFullFence();
    int32_t current = m_WakeCounter.load(std::memory_order_acquire);
    int32_t target;
    for (;;)
    {
        int64_t sum = static_cast<int64_t>(current) + k;
        target = sum < m_WakeCounterLimit ? static_cast<int32_t>(sum) : m_WakeCounterLimit;
        if (target == current)
            return;
        if (m_WakeCounter.compare_exchange_weak(current, target, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    int posts = (target < 0 ? target : 0) - (current < 0 ? current : 0);
    if (posts > 0 && m_Semaphore != nullptr)
        m_Semaphore->Signal(posts);
}

// ---------------------------------------------------------------------------------------------
// Running jobs

// How many jobs this thread is inside (run from a worker's loop, a wait or ExecuteOneJob). A
// waiting thread runs only jobs the awaited group needs: any other job may itself wait for the
// waiter (a dependant of the job beneath it, or whatever the waiter does once its wait returns),
// and it could not finish while it sits above the wait on the waiter's own stack.
static thread_local uint32_t t_JobNesting = 0;

// Rounds a worker with nothing to run spends watching the ready lists before it sleeps (some tens
// of microseconds), each a pause but every kIdleWatchYieldEvery-th a yield.
static constexpr int kIdleWatchRounds = 1000;
static constexpr int kIdleWatchYieldEvery = 64;
// Pauses the main thread waiting on a group spends watching it and the jobs it needs before it
// sleeps (a few hundred microseconds at most): long enough to see out a job that another thread
// started just before this one ran out of work, on a loaded machine the wake-up alone can take
// longer. It does not yield: it gives its processor away when it sleeps.
static constexpr int kMainWaitWatchRounds = 8 * kIdleWatchRounds;

static void IdleWatchRound(int round)
{
    if (round % kIdleWatchYieldEvery == kIdleWatchYieldEvery - 1)
        sched_yield();
    else
        CpuPause();
}

// Links the job behind a chain being collected (first is null while it is empty).
static inline void AppendToChain(JobRecord*& first, JobRecord*& last, JobRecord* job)
{
    if (last == nullptr)
        first = job;
    else
        StoreNextJob(last, job);
    last = job;
}

void JobQueue::PushChainToReadyStack(JobRecord* chain)
{
    if (chain == nullptr)
        return;
    JobRecord* last = chain;
    while (LoadNextJob(last) != nullptr)
        last = LoadNextJob(last);
    m_ReadyStack->PushChain(AsNode(chain), AsNode(last));
}

void JobQueue::DropQueueReference(JobGroup* group)
{
    JobGroupNode* node = group->node;
    uint32_t previous = group->pending.fetch_add(kPendingReferenced, std::memory_order_acq_rel);
    if (previous != kPendingReferenced)
        return;
    // The finisher may still be publishing the completion version.
    while ((group->state.GetTag() & 1u) != 0)
        CpuPause();
    FreeGroupNode(node);
}

bool JobQueue::ExecuteQueuedGroup()
{
    JobGroupNode* node = static_cast<JobGroupNode*>(m_ReadyQueue->Dequeue());
    if (node == nullptr)
        return false;
    JobGroup* group = GroupOfNode(node);
    // The queue hands back a different node than the one enqueued; the group keeps whichever
    // node currently carries it.
    group->node = node;
    TaggedValue state = group->state.LoadPair();
    JobRecord* chain = static_cast<JobRecord*>(state.value);
    if (chain != nullptr && (state.tag & 1u) == 0)
        StartGroup(group, chain, state.tag, kPendingReferenced | 1u);
    else
        DropQueueReference(group);
    return true;
}

void JobQueue::RunChainHere(JobRecord* chain, uint32_t completionVersion)
{
    JobRecord* rest = LoadNextJob(chain);
    if (rest != nullptr)
        PushChainToReadyStack(rest);
    ExecuteJob(chain, completionVersion, 1);
}

void JobQueue::StartGroup(JobGroup* group, JobRecord* chain, uint32_t counter, uint32_t decrement)
{
    if (group->state.TakeIfTag(chain, counter) == nullptr)
    {
        DropQueueReference(group);
        return;
    }
    if (IsRealDependency(group->dependencyGroup))
    {
        ParkOnDependency(group, chain);
        DropQueueReference(group);
        return;
    }
    JobRecord* rest = LoadNextJob(chain);
    if (rest != nullptr)
        PushChainToReadyStack(rest);
    ExecuteJob(chain, counter + 2, decrement);
}

bool JobQueue::ExecuteJob(JobRecord* job, uint32_t completionVersion, uint32_t decrement)
{
    JobGroup* group = job->group;
    m_OutstandingJobs.fetch_sub(1, std::memory_order_acq_rel);
    ++t_JobNesting;
    if (IsRealDependency(group->dependencyGroup))
        HelpDependencyFinish(group);

    if (job->indexAndKind & kJobCallWithIndex)
        reinterpret_cast<JobForEachFunction>(job->function)(job->userData, job->indexAndKind & kJobIndexMask);
    else
        reinterpret_cast<JobFunction>(job->function)(job->userData);

    // Read while this job still holds the group: once its count is given back, the job that
    // finishes the group may free it and a new one may be built in the same memory.
    JobFunction combine = group->combineFunction;
    void* combineUserData = group->combineUserData;
    uint32_t remainder = group->pending.fetch_sub(decrement, std::memory_order_acq_rel) - decrement;
    if ((remainder & kPendingCountMask) == 1 && combine != nullptr)
    {
        combine(combineUserData);
        remainder = group->pending.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    --t_JobNesting;
    if ((remainder & kPendingCountMask) != 0)
    {
        FreeJobRecord(job);
        return false;
    }

    // Finished: publish the completion version and release everything parked on the group.
    JobRecord* parked = static_cast<JobRecord*>(group->state.Exchange(nullptr, completionVersion).value);
    JobRecord* releasedFirst = nullptr;
    JobRecord* releasedLast = nullptr;
    int releasedCount = 0;
    while (parked != nullptr)
    {
        JobRecord* next = LoadNextJob(parked);
        if (parked->function == reinterpret_cast<void*>(&WakeWaitingThread))
        {
            WakeWaitingThread(parked->userData);
            FreeJobRecord(parked);
        }
        else
        {
            AppendToChain(releasedFirst, releasedLast, parked);
            ++releasedCount;
        }
        parked = next;
    }
    if (releasedFirst != nullptr)
    {
        m_ReadyStack->PushChain(AsNode(releasedFirst), AsNode(releasedLast));
        WakeWorkers(releasedCount);
    }

    // Only the subtraction that left the whole word at 0 frees: re-reading it would let this
    // thread and the one dropping the FIFO reference both free the group.
    if (remainder == 0)
        FreeGroupNode(group->node);
    FreeJobRecord(job);
    return true;
}

// Takes D's own chain when D has not started; null when someone else was first or it has none.
static JobRecord* TakeWaitingChain(JobGroup* group, uint32_t waitingCounter)
{
    for (;;)
    {
        TaggedValue state = group->state.LoadPair();
        if (state.tag != waitingCounter || state.value == nullptr)
            return nullptr;
        if (group->state.TakeIfTag(state.value, state.tag) != nullptr)
            return static_cast<JobRecord*>(state.value);
    }
}

static JobRecord* LastOfChain(JobRecord* chain)
{
    JobRecord* last = chain;
    while (LoadNextJob(last) != nullptr)
        last = LoadNextJob(last);
    return last;
}

void JobQueue::ParkOnDependency(JobGroup* group, JobRecord* chain)
{
    JobGroup* dependency = group->dependencyGroup;
    uint32_t version = group->dependencyVersion;
    for (;;)
    {
        if (!IsRealDependency(dependency))
        {
            PushChainToReadyStack(chain);
            return;
        }
        uint32_t counter = dependency->state.GetTag();
        if (counter == version - 2)
        {
            JobRecord* ownChain = TakeWaitingChain(dependency, version - 2);
            if (ownChain == nullptr)
                continue; // taken elsewhere meanwhile: look again
            // Nothing of the dependency has run yet, so it cannot finish before we park.
            if (!dependency->state.PushChainIfTag(AsNode(chain), AsNode(LastOfChain(chain)), version - 1))
                PushChainToReadyStack(chain);
            chain = ownChain;
            version = dependency->dependencyVersion;
            dependency = dependency->dependencyGroup;
            continue;
        }
        if (counter == version - 1)
        {
            if (!dependency->state.PushChainIfTag(AsNode(chain), AsNode(LastOfChain(chain)), version - 1))
                PushChainToReadyStack(chain);
            return;
        }
        PushChainToReadyStack(chain);
        return;
    }
}

void JobQueue::HelpDependencyFinish(JobGroup* group)
{
    JobGroup* dependency = group->dependencyGroup;
    uint32_t version = group->dependencyVersion;
    JobRecord* chain = TakeWaitingChain(dependency, version - 2);
    if (chain != nullptr)
    {
        if (IsRealDependency(dependency->dependencyGroup))
            ParkOnDependency(dependency, chain);
        else
            RunChainHere(chain, version);
    }
    HelpUntilFinished(dependency, version);
}

bool JobQueue::IsNeededFor(const JobGroup* candidate, JobGroup* group, uint32_t version) const
{
    while (IsRealDependency(group))
    {
        uint32_t counter = group->state.GetTag();
        if (counter != version - 2 && counter != version - 1)
            return false; // finished: it needs nothing more, nor does anything behind it
        if (group == candidate)
            return true;
        JobGroup* next = __atomic_load_n(&group->dependencyGroup, __ATOMIC_ACQUIRE);
        uint32_t nextVersion = __atomic_load_n(&group->dependencyVersion, __ATOMIC_ACQUIRE);
        // Finished meanwhile: the words read may already be those of the group's next use.
        if (group->state.GetTag() != counter)
            return false;
        group = next;
        version = nextVersion;
    }
    return false;
}

JobRecord* JobQueue::PopNeededJob(JobGroup* group, uint32_t version, uint32_t& lookedAtTag, uint32_t& idleRounds)
{
    // Nothing pushed since the last look: look again only now and then (a push can slip in
    // between that look and the reading of its tag).
    if (m_ReadyStack->GetTag() == lookedAtTag && ++idleRounds % 64 != 0)
        return nullptr;
    // Jobs the group does not need are set aside and go back on the stack in their order.
    JobRecord* skippedFirst = nullptr;
    JobRecord* skippedLast = nullptr;
    int skipped = 0;
    JobRecord* found = nullptr;
    while (JobRecord* job = reinterpret_cast<JobRecord*>(m_ReadyStack->Pop()))
    {
        if (IsNeededFor(job->group, group, version))
        {
            found = job;
            break;
        }
        AppendToChain(skippedFirst, skippedLast, job);
        ++skipped;
    }
    if (skippedFirst != nullptr)
    {
        m_ReadyStack->PushChain(AsNode(skippedFirst), AsNode(skippedLast));
        // Workers that found the stack empty meanwhile may have gone to sleep.
        WakeWorkers(skipped);
    }
    // After a find the next call looks at once: more of the group's jobs may lie below.
    lookedAtTag = m_ReadyStack->GetTag() - (found != nullptr ? 1u : 0u);
    return found;
}

void JobQueue::HelpUntilFinished(JobGroup* group, uint32_t version)
{
    // This thread runs only what the group needs. Inside a job it never sleeps on the group: the
    // jobs it leaves may be all that another waiter needs, and nothing wakes a sleeper for them.
    // The main thread outside any job may sleep: the workers run whatever is left.
    const bool mayPark = t_JobNesting == 0 && CurrentThreadIsMainThread();
    uint32_t lookedAtTag = m_ReadyStack->GetTag() - 1;
    uint32_t idleRounds = 0;
    // The main thread runs out of work a little before the last jobs of a burst end, and a sleep
    // costs it the wake-up, often more than the rest of those jobs: it watches a while first, and
    // so also runs what the group releases at its end (a closing job) itself.
    int watchRounds = 0;
    while (group->state.GetTag() == version - 1)
    {
        JobRecord* job = PopNeededJob(group, version, lookedAtTag, idleRounds);
        if (job != nullptr)
        {
            JobGroup* jobGroup = job->group;
            bool completesGroup = jobGroup == group;
            if (ExecuteJob(job, jobGroup->state.GetTag() + 1, 1) && completesGroup)
                return;
            watchRounds = 0;
            continue;
        }
        if (!mayPark)
        {
            CpuPause();
            continue;
        }
        if (watchRounds < kMainWaitWatchRounds)
        {
            ++watchRounds;
            CpuPause();
            continue;
        }
        watchRounds = 0;
        WaiterRecord* waiter = GetThreadWaiterRecord();
        if (waiter == nullptr)
        {
            CpuPause();
            continue;
        }
        if (ParkWaiter(group, version, waiter))
            waiter->semaphore.WaitForSignal(1);
    }
}

bool JobQueue::ParkWaiter(JobGroup* group, uint32_t version, void* waiterRecord)
{
    JobRecord* wake = AllocateJobRecord();
    wake->function = reinterpret_cast<void*>(&WakeWaitingThread);
    wake->userData = waiterRecord;
    if (group->state.PushChainIfTag(AsNode(wake), AsNode(wake), version - 1))
        return true;
    FreeJobRecord(wake);
    return false;
}

bool JobQueue::IsGroupDone(JobGroup* group, uint32_t version)
{
    if (group == nullptr)
        return true;
    uint32_t counter = group->state.GetTag();
    return counter != version - 2 && counter != version - 1;
}

void JobQueue::WaitForGroup(JobGroup* group, uint32_t version)
{
    if (group == nullptr)
        return;
    JobRecord* chain = TakeWaitingChain(group, version - 2);
    if (chain != nullptr)
    {
        if (IsRealDependency(group->dependencyGroup))
        {
            ParkOnDependency(group, chain);
        }
        else
        {
            bool single = LoadNextJob(chain) == nullptr;
            RunChainHere(chain, version);
            if (single)
                return;
        }
    }
    if (group->state.GetTag() != version - 1)
        return;
    HelpUntilFinished(group, version);
}

bool JobQueue::ExecuteOneStackJob()
{
    JobRecord* job = reinterpret_cast<JobRecord*>(m_ReadyStack->Pop());
    if (job == nullptr)
        return false;
    ExecuteJob(job, job->group->state.GetTag() + 1, 1);
    return true;
}

bool JobQueue::ExecuteOneJob()
{
    if (ExecuteOneStackJob())
        return true;
    return ExecuteQueuedGroup();
}

// ---------------------------------------------------------------------------------------------
// Workers

void* JobQueue::WorkerThreadMain(void* queue)
{
    static_cast<JobQueue*>(queue)->WorkerLoop();
    return nullptr;
}

static thread_local int t_WorkerIndex = -1;
int JobQueue::GetCurrentWorkerIndex() { return t_WorkerIndex; }

void JobQueue::WorkerLoop()
{
    t_WorkerIndex = m_StartedWorkers.fetch_add(1, std::memory_order_relaxed);
    m_AwakeWorkers.fetch_add(1, std::memory_order_acq_rel);
    int spins = 0;
    for (;;)
    {
        if (m_QuitMode.load(std::memory_order_acquire) == kJobQueueQuitImmediately)
            break;
        JobRecord* job = reinterpret_cast<JobRecord*>(m_ReadyStack->Pop());
        if (job != nullptr)
        {
            do
            {
                ExecuteJob(job, job->group->state.GetTag() + 1, 1);
                if (m_QuitMode.load(std::memory_order_acquire) == kJobQueueQuitImmediately)
                    break;
                job = reinterpret_cast<JobRecord*>(m_ReadyStack->Pop());
            } while (job != nullptr);
            spins = 0;
            continue;
        }
        if (ExecuteQueuedGroup())
        {
            spins = 0;
            continue;
        }
        if (m_QuitMode.load(std::memory_order_acquire) == kJobQueueQuitWhenIdle)
            break;
        if (m_OutstandingJobs.load(std::memory_order_acquire) >= m_AwakeWorkers.load(std::memory_order_acquire) && spins != 10)
        {
            // A yield, not a zero sleep: here a zero sleep waits out the timer slack (tens of
            // microseconds), and the jobs counted are mostly a few instructions from the ready
            // lists (a group being taken apart by another worker) or parked behind a running one.
            sched_yield();
            ++spins;
            continue;
        }

        // A frame hands out its jobs in bursts a few microseconds apart (culling, then node
        // extraction): a worker that watches the ready lists a little longer takes the next burst
        // at once, and spares the scheduling thread the system call that would wake it. It yields
        // now and then, so that where threads outnumber processors the watch does not keep one
        // from a thread that has work.
        bool more = false;
        for (int round = 0; round < kIdleWatchRounds && !more; ++round)
        {
            IdleWatchRound(round);
            more = !m_ReadyStack->IsEmpty() || !m_ReadyQueue->IsEmpty() || m_QuitMode.load(std::memory_order_relaxed) != kJobQueueRunning;
        }
        if (more)
            continue;
        m_AwakeWorkers.fetch_sub(1, std::memory_order_acq_rel);
        int32_t current = m_WakeCounter.load(std::memory_order_acquire);
        int32_t next = current;
        while (current != INT32_MIN)
        {
            next = current - 1;
            if (m_WakeCounter.compare_exchange_weak(current, next, std::memory_order_acq_rel, std::memory_order_acquire))
                break;
        }
        if (current != INT32_MIN && next < 0)
            m_Semaphore->WaitForSignal(1);
        AtomicFullFence();
        m_AwakeWorkers.fetch_add(1, std::memory_order_acq_rel);
        spins = 0;
    }
    m_AwakeWorkers.fetch_sub(1, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------------------------
// The main queue

static JobQueue* s_MainJobQueue = nullptr;

uint32_t ResolveJobWorkerCount(int requested)
{
    int count = requested == -1 ? GetProcessorCount() - 1 : requested;
    if (count < 1)
        count = 1;
    if (count > static_cast<int>(JobQueue::kMaxWorkers))
        count = static_cast<int>(JobQueue::kMaxWorkers);
    return static_cast<uint32_t>(count);
}

JobQueue* CreateJobQueue(const char* queueName, const char* threadName, int workerCount)
{
    CreateJobPools();
    s_MainJobQueue = KAVRI_NEW(JobQueue, kMemThread)(ResolveJobWorkerCount(workerCount), 262144, -1, 3, queueName, threadName);
    return s_MainJobQueue;
}

void DestroyJobQueue()
{
    if (s_MainJobQueue == nullptr)
        return;
    s_MainJobQueue->Shutdown(kJobQueueQuitImmediately);
    KAVRI_DELETE(s_MainJobQueue, kMemThread);
    s_MainJobQueue = nullptr;
}

JobQueue* GetJobQueue()
{
    return s_MainJobQueue;
}

bool HasJobQueue()
{
    return s_MainJobQueue != nullptr;
}

uint32_t GetJobWorkerCount()
{
    return s_MainJobQueue->GetWorkerCount();
}

bool ExecuteOneJobIfAvailable()
{
    if (s_MainJobQueue == nullptr)
        return false;
    return s_MainJobQueue->ExecuteOneJob();
}

void InitializeJobSystem()
{
    CreateJobQueue("Kavri Job System", "Worker Thread", -1);
    CreateBackgroundJobQueue();
    CreateGlobalJobBatch();
}

void StopJobSystemWorkers()
{
    if (s_MainJobQueue != nullptr)
        s_MainJobQueue->Shutdown(kJobQueueQuitImmediately);
    if (GetBackgroundJobQueue() != nullptr)
        GetBackgroundJobQueue()->StopWorkers();
}

void DestroyJobSystem()
{
    DestroyGlobalJobBatch();
    DestroyBackgroundJobQueue();
    DestroyJobQueue();
}
