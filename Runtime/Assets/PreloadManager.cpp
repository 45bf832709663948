// PreloadQueue: the loading thread takes the pending operation of highest priority and performs
// it; the main thread integrates taken operations in order within a per-frame budget.
#include "Runtime/Assets/PreloadManager.h"

#include "Runtime/Assets/LoadObjectsOperation.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"

#include <new>

static const char* const kPreloadThreadName = "KavriPreload";
static constexpr uint32_t kPreloadTempAllocatorSize = 262144;
static constexpr uint32_t kPreloadStackSize = 131072;
static constexpr double kWaitLoopSleepSeconds = 0.01;
static constexpr int kWaitForAllBudgetMilliseconds = 16;
static constexpr int kWaitLoopStepMilliseconds = 10;

static float MicrosecondsToMilliseconds(int64_t microseconds)
{
    return static_cast<float>(static_cast<double>(PreloadMicrosecondsToNanoseconds(microseconds)) * 1e-9 * 1000.0);
}

static EngineString DescribeOperation(PreloadOperation* operation)
{
    EngineString name = operation->GetDebugName();
    if (name.empty())
        return EngineString("(unnamed)");
    return name;
}

PreloadQueue::PreloadQueue()
    : m_WaitingForPerformed(false)
    , m_Pending(kMemDynamicArray)
    , m_Integrating(kMemDynamicArray)
    , m_Abandon(false)
    , m_StopTimeLimitMilliseconds(kDefaultStopTimeLimitMilliseconds)
    , m_ThreadLeftRunning(false)
    , m_ManagedDomain(nullptr)
{
    m_Thread.SetName(kPreloadThreadName);
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadQueue::~PreloadQueue()
{
    StopThread();
    m_Pending.clear_dealloc();
    m_Integrating.clear_dealloc();
}

void PreloadQueue::AddToQueue(PreloadOperation* operation)
{
    Mutex::AutoLock lock(m_QueueMutex);
    operation->Retain();
    m_Pending.push_back(operation);
    m_WorkSemaphore.Signal();
}

bool PreloadQueue::IsQueueEmpty()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Pending.empty() && m_Integrating.empty();
}

bool PreloadQueue::IsLoading()
{
    return !IsQueueEmpty();
}

void PreloadQueue::SetThreadPriority(int priority)
{
    m_Thread.SetPriority(static_cast<ThreadPriority>(priority));
}

int PreloadQueue::GetIntegrationTimeBudget() const
{
    switch (GetThreadPriority())
    {
        case kLowestPriority:
            return 2;
        case kBelowNormalPriority:
            return 4;
        case kNormalPriority:
            return 10;
        case kHighPriority:
            return 50;
        default:
            return 4;
    }
}

void PreloadQueue::StartThreadIfNeeded()
{
    if (m_Thread.IsRunning())
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Pending.empty())
            return;
    }
    m_ManagedDomain = GetCurrentManagedDomain();
    m_Thread.SetTempAllocatorSize(kPreloadTempAllocatorSize);
    m_Thread.Run(Run, this, kPreloadStackSize, 1);
}

void* PreloadQueue::Run(void* userData)
{
    PreloadQueue& queue = *static_cast<PreloadQueue*>(userData);
    // Loading runs the transfers of script data: with the managed runtime up, the thread is
    // one of its threads from start to end (the player stops it before the runtime goes).
    MonoDomain* const domain = queue.m_ManagedDomain;
    queue.m_ManagedDomain = nullptr;
    if (domain != nullptr)
        AttachThreadToScriptingRuntime(domain);
    for (;;)
    {
        // Interrupted waits repeat and failed ones are reported inside; either way we go on.
        queue.m_WorkSemaphore.WaitForSignal();
        GetEngineEventCallbacks().preloadThreadWakeUp.Invoke();
        if (queue.m_Thread.IsQuitSignaled())
            break;
        queue.ProcessSingleOperation();
        GetMemoryManager().TempAllocatorFrameMaintenance();
    }
    if (domain != nullptr)
        DetachThreadFromScriptingRuntime();
    return nullptr;
}

PreloadOperation* PreloadQueue::TakeNextOperation()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_Pending.empty())
        return nullptr;
    size_t chosen = 0;
    int32_t chosenPriority = m_Pending[0]->GetPriority();
    for (size_t i = 1; i < m_Pending.size(); ++i)
    {
        int32_t priority = m_Pending[i]->GetPriority();
        // Strictly greater: among equal priorities the one queued first wins.
        if (priority > chosenPriority)
        {
            chosen = i;
            chosenPriority = priority;
        }
    }
    PreloadOperation* operation = m_Pending[chosen];
    m_Pending.erase(m_Pending.begin() + chosen);
    m_Integrating.push_back(operation);
    return operation;
}

void PreloadQueue::ProcessSingleOperation()
{
    PreloadOperation* operation = TakeNextOperation();
    if (operation == nullptr)
        return;
    int64_t start = GetPreloadTimeMicroseconds();
    operation->SetStartTime(start);
    operation->Perform();
    operation->SetThreadTime(GetPreloadTimeMicroseconds() - start);
    bool canRunAhead = operation->CanThreadRunAhead();
    // From here on the main thread may complete and free the operation.
    operation->SetPreloadState(kPreloadOperationPerformed);
    // Pairs with the waiting flag's store before the main thread reads the state: either it sees
    // the operation performed, or this sees it waiting.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_WaitingForPerformed.load(std::memory_order_seq_cst))
        m_PerformedSemaphore.Signal();
    if (!canRunAhead)
        m_IntegratedSemaphore.WaitForSignal();
}

bool PreloadQueue::UpdatePreloadingSingleStep(int flags, int budgetMilliseconds)
{
    return SingleStep(flags, budgetMilliseconds) == StepOutcome::kCompleted;
}

PreloadQueue::StepOutcome PreloadQueue::SingleStep(int flags, int budgetMilliseconds)
{
    if ((flags & kPreloadStepNoThreadStart) == 0)
        StartThreadIfNeeded();

    PreloadOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (!m_Integrating.empty())
            operation = m_Integrating[0];
    }
    if (operation == nullptr)
        return StepOutcome::kNothingToIntegrate;

    // Only a state seen before integrating proves the thread had finished what we integrate.
    int32_t stateBefore = operation->GetPreloadState();
    const bool performed = stateBefore == kPreloadOperationPerformed;
    int64_t sliceStart = GetPreloadTimeMicroseconds();
    bool sliceDone = operation->IntegrateTimeSliced(budgetMilliseconds);
    const int64_t sliceEnd = GetPreloadTimeMicroseconds();
    operation->AddTimeSlicedTime(sliceEnd - sliceStart);
    if (!sliceDone)
    {
        if (!performed)
            return StepOutcome::kThreadPerforming;
        return PreloadElapsedMilliseconds(sliceStart, sliceEnd) >= budgetMilliseconds ? StepOutcome::kSliceOutOfTime : StepOutcome::kSliceWaiting;
    }
    if (!operation->GetAllowSceneActivation() && (flags & (kPreloadStepNoThreadStart | kPreloadStepForceActivation)) == 0)
        return performed ? StepOutcome::kActivationHeld : StepOutcome::kThreadPerforming;
    if (!performed)
        return StepOutcome::kThreadPerforming;

    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Integrating.erase(m_Integrating.begin());
    }
    int64_t mainStart = GetPreloadTimeMicroseconds();
    operation->IntegrateMainThread();
    int64_t now = GetPreloadTimeMicroseconds();
    int64_t mainTime = now - mainStart;
    if (!operation->CanThreadRunAhead())
        m_IntegratedSemaphore.Signal();

    operation->ReportTimings(MicrosecondsToMilliseconds(operation->GetThreadTime()), MicrosecondsToMilliseconds(mainTime),
        MicrosecondsToMilliseconds(operation->GetTimeSlicedTime()), MicrosecondsToMilliseconds(now - operation->GetStartTime()));

    operation->SetPreloadState(kPreloadOperationDone);
    operation->InvokeCompletionEvent();
    operation->Release();
    return StepOutcome::kCompleted;
}

void PreloadQueue::UpdatePreloading()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (size_t i = 0; i < m_Pending.size() && !mustComplete; ++i)
            mustComplete = m_Pending[i]->MustCompleteNextFrame();
        for (size_t i = 0; i < m_Integrating.size() && !mustComplete; ++i)
            mustComplete = m_Integrating[i]->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        WaitForAll();
        return;
    }

    int budget = GetIntegrationTimeBudget();
    int64_t start = GetPreloadTimeMicroseconds();
    int remaining = budget;
    while (UpdatePreloadingSingleStep(0, remaining))
    {
        int64_t elapsed = PreloadElapsedMilliseconds(start, GetPreloadTimeMicroseconds());
        int64_t left = static_cast<int64_t>(budget) - elapsed;
        if (left < 1)
            break;
        remaining = static_cast<int>(left);
    }
    GetEngineEventCallbacks().loadingIntegrated.Invoke(false);
}

void PreloadQueue::WaitForAll()
{
    int previousPriority = GetThreadPriority();
    SetThreadPriority(kHighPriority);
    int stepsWithoutProgress = 0;
    while (!IsQueueEmpty())
    {
        const StepOutcome outcome = SingleStep(kPreloadStepForceActivation, kWaitForAllBudgetMilliseconds);
        // No frame runs while this waits: textures the loads wait for are uploaded from here.
        RunAsyncUploadTimeSliceForLoading();
        WaitAfterStep(outcome, stepsWithoutProgress);
        GetEngineEventCallbacks().loadingIntegrated.Invoke(!IsQueueEmpty());
    }
    SetThreadPriority(previousPriority);
}

void PreloadQueue::WaitAfterStep(StepOutcome outcome, int& stepsWithoutProgress)
{
    switch (outcome)
    {
        case StepOutcome::kCompleted:
        case StepOutcome::kSliceOutOfTime:
            // Integration went on for the whole budget or finished an operation: the next step
            // has work at once.
            stepsWithoutProgress = 0;
            return;
        case StepOutcome::kSliceWaiting:
        case StepOutcome::kActivationHeld:
            // The first such step may be the one a load takes before activating; a repeat waits
            // for an upload or the store's lock, which the poll interval lets come.
            if (stepsWithoutProgress++ == 0)
                return;
            Thread::Sleep(kWaitLoopSleepSeconds);
            return;
        case StepOutcome::kNothingToIntegrate:
        case StepOutcome::kThreadPerforming:
            break;
    }
    stepsWithoutProgress = 0;
    m_WaitingForPerformed.store(true, std::memory_order_seq_cst);
    // The other half of the thread's fence: the flag is visible before the state is read.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    bool headPerformed = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        headPerformed = !m_Integrating.empty() && m_Integrating[0] != nullptr && m_Integrating[0]->GetPreloadState() == kPreloadOperationPerformed;
    }
    // The poll interval stays the longest wait: uploads and the integration event still come
    // that often while the thread reads.
    if (!headPerformed)
        m_PerformedSemaphore.WaitForSignalWithTimeout(kWaitLoopStepMilliseconds);
    m_WaitingForPerformed.store(false, std::memory_order_seq_cst);
}

void PreloadQueue::AbandonIntegratingOperations()
{
    // Only operations the thread has finished with can be let go; the one it still performs
    // stays until it returns.
    dynamic_array<PreloadOperation*> abandoned(kMemDynamicArray);
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (size_t i = 0; i < m_Integrating.size();)
        {
            PreloadOperation* operation = m_Integrating[i];
            if (operation != nullptr && operation->GetPreloadState() == kPreloadOperationPerformed)
            {
                abandoned.push_back(operation);
                m_Integrating.erase(m_Integrating.begin() + i);
            }
            else
                ++i;
        }
    }
    for (size_t i = 0; i < abandoned.size(); ++i)
    {
        PreloadOperation* operation = abandoned[i];
        EngineString message = Format("Loading operation %s could not finish before the loading thread stopped and was abandoned", DescribeOperation(operation).c_str());
        ErrorString(message.c_str());
        operation->DropCompletionCallback();
        if (!operation->CanThreadRunAhead())
            m_IntegratedSemaphore.Signal();
        operation->Release();
    }
}

void PreloadQueue::ReleasePendingOperations()
{
    Mutex::AutoLock lock(m_QueueMutex);
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        m_Pending[i]->DropCompletionCallback();
        m_Pending[i]->Release();
    }
    m_Pending.clear_dealloc();
}

void PreloadQueue::StopThread()
{
    m_ThreadLeftRunning = false;
    m_Thread.SignalQuit();
    m_WorkSemaphore.Signal();

    bool abandon = m_Abandon.load(std::memory_order_acquire);
    if (abandon)
    {
        // The thread may be waiting for an integration that will not come now.
        m_IntegratedSemaphore.Signal();
    }

    // Bounded: an operation whose integration never completes, or a thread that never comes
    // back, must not hang shutdown.
    int limitSteps = m_StopTimeLimitMilliseconds / kWaitLoopStepMilliseconds;
    if (limitSteps < 1)
        limitSteps = 1;
    for (int step = 0;; ++step)
    {
        bool headPresent = false;
        if (!abandon)
        {
            Mutex::AutoLock lock(m_QueueMutex);
            headPresent = !m_Integrating.empty() && m_Integrating[0] != nullptr;
        }
        if (!m_Thread.IsRunning() && !headPresent)
            break;
        if (!abandon && (step == limitSteps || step == 2 * limitSteps))
            AbandonIntegratingOperations();
        if (step >= 2 * limitSteps)
        {
            if (m_Thread.IsRunning())
            {
                ErrorString(Format("The loading thread %s did not finish its operation in time and was left running", kPreloadThreadName).c_str());
                m_ThreadLeftRunning = true;
            }
            break;
        }
        if (!abandon)
            UpdatePreloadingSingleStep(kPreloadStepNoThreadStart, kUnlimitedBudget);
        Thread::Sleep(kWaitLoopSleepSeconds);
    }

    if (!m_ThreadLeftRunning)
    {
        m_Thread.WaitForExit(true);
        // Discards the posts of operations that were never taken.
        m_WorkSemaphore.~Semaphore();
        new (&m_WorkSemaphore) Semaphore();
        if (abandon)
        {
            m_IntegratedSemaphore.~Semaphore();
            new (&m_IntegratedSemaphore) Semaphore();
        }
    }
    ReleasePendingOperations();
}

static std::atomic<PreloadQueue*> s_PreloadQueue{nullptr};

PreloadQueue& GetPreloadQueue()
{
    PreloadQueue* queue = s_PreloadQueue.load(std::memory_order_acquire);
    if (queue == nullptr)
    {
        queue = KAVRI_NEW(PreloadQueue, kMemManager)();
        s_PreloadQueue.store(queue, std::memory_order_release);
    }
    return *queue;
}

PreloadQueue* GetCreatedPreloadQueue()
{
    return s_PreloadQueue.load(std::memory_order_acquire);
}

void StopPreloadQueue()
{
    PreloadQueue* queue = GetCreatedPreloadQueue();
    if (queue != nullptr)
        queue->StopThread();
}

void AbandonAndStopPreloadQueue()
{
    PersistentStore* store = GetCreatedPersistentStore();
    if (store != nullptr)
        store->SetAbort();
    PreloadQueue* queue = GetCreatedPreloadQueue();
    if (queue == nullptr)
        return;
    queue->SetAbandon();
    queue->StopThread();
}

void DestroyPreloadQueue()
{
    PreloadQueue* queue = s_PreloadQueue.exchange(nullptr, std::memory_order_acq_rel);
    if (queue == nullptr)
        return;
    queue->StopThread();
    // A thread still inside an operation keeps using the queue: leave it alive rather than
    // free memory under it.
    if (queue->IsThreadLeftRunning())
        return;
    KAVRI_DELETE(queue, kMemManager);
}
