// The background job queue and the main-thread callback queue with its reusable nodes.
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstring>

namespace
{
struct alignas(16) MainThreadCallback
{
    JobFunction function;
    void* userData;
};

inline MainThreadCallback* CallbackOfNode(const LockFreeQueueNode* node)
{
    return static_cast<MainThreadCallback*>(GetPayloadPointer(node));
}
}

BackgroundJobQueue::BackgroundJobQueue()
    : m_Label(kMemThread)
{
    m_JobQueue = KAVRI_NEW(JobQueue, kMemJobScheduler)(kWorkerCount, 32768, -1, 2, "BackgroundWorker", "BackgroundWorker");
    m_JobQueue->SetWorkerPriority(kLowestPriority);
    m_MainThreadCallbacks = CreateLockFreeQueue(m_Label);
    m_SpareNodes = CreateLockFreeStack();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    m_JobQueue->Shutdown(kJobQueueQuitWhenIdle);
    KAVRI_DELETE(m_JobQueue, kMemJobScheduler);
    m_JobQueue = nullptr;

    // Callbacks never run are dropped with their nodes.
    while (LockFreeQueueNode* node = m_MainThreadCallbacks->Dequeue())
        m_SpareNodes->Push(node);
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(m_SpareNodes->PopAll());
    while (node != nullptr)
    {
        LockFreeQueueNode* next = static_cast<LockFreeQueueNode*>(node->next);
        KavriFree(CallbackOfNode(node), m_Label);
        KavriFree(node, m_Label);
        node = next;
    }
    DestroyLockFreeQueue(m_MainThreadCallbacks, m_Label);
    DestroyLockFreeStack(m_SpareNodes);
}

void BackgroundJobQueue::ScheduleJob(JobFence& outFence, JobFunction function, void* userData, const JobFence& dependency)
{
    outFence = m_JobQueue->ScheduleJob(function, userData, dependency.group, dependency.version, 0);
}

bool BackgroundJobQueue::HasFenceCompleted(const JobFence& fence) const
{
    return JobQueue::IsGroupDone(fence.group, fence.version);
}

void BackgroundJobQueue::WaitForFence(const JobFence& fence)
{
    m_JobQueue->WaitForGroup(fence.group, fence.version);
}

void BackgroundJobQueue::ScheduleMainThreadJob(JobFunction function, void* userData)
{
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(m_SpareNodes->Pop());
    if (node == nullptr)
    {
        node = static_cast<LockFreeQueueNode*>(KavriMalloc(sizeof(LockFreeQueueNode), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        MainThreadCallback* record = node != nullptr
            ? static_cast<MainThreadCallback*>(KavriMalloc(sizeof(MainThreadCallback), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__))
            : nullptr;
        if (record == nullptr)
        {
            // Out of memory (already reported): the call cannot wait for the main thread, so it
            // runs now when this is the main thread and is dropped otherwise.
            KavriFree(node, m_Label);
            if (CurrentThreadIsMainThread())
                function(userData);
            return;
        }
        memset(node, 0, sizeof(LockFreeQueueNode));
        SetPayloadPointer(node, record);
    }
    MainThreadCallback* record = CallbackOfNode(node);
    record->function = function;
    record->userData = userData;
    m_MainThreadCallbacks->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    while (LockFreeQueueNode* node = m_MainThreadCallbacks->Dequeue())
    {
        // The dequeued node carries the payload of the element; its record is ours until the
        // node goes back to the spare stack.
        MainThreadCallback* record = CallbackOfNode(node);
        JobFunction function = record->function;
        void* userData = record->userData;
        m_SpareNodes->Push(node);
        function(userData);
    }
}

void BackgroundJobQueue::StopWorkers()
{
    m_JobQueue->Shutdown(kJobQueueQuitWhenIdle);
}

// Published with release and read with acquire: threads that already run when the queue is made
// (the managed runtime's finaliser among them) see a fully built queue.
static std::atomic<BackgroundJobQueue*> s_BackgroundJobQueue{nullptr};

void CreateBackgroundJobQueue()
{
    s_BackgroundJobQueue.store(KAVRI_NEW(BackgroundJobQueue, kMemThread)(), std::memory_order_release);
}

void DestroyBackgroundJobQueue()
{
    BackgroundJobQueue* queue = s_BackgroundJobQueue.load(std::memory_order_acquire);
    if (queue == nullptr)
        return;
    KAVRI_DELETE(queue, kMemThread);
    s_BackgroundJobQueue.store(nullptr, std::memory_order_release);
}

BackgroundJobQueue* GetBackgroundJobQueue()
{
    return s_BackgroundJobQueue.load(std::memory_order_acquire);
}
