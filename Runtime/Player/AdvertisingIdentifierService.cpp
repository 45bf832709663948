// Advertising-identifier requests: waiting managed delegates and native callbacks, the stored
// result with its lifetime, and the completion job of a back end's fetch.
#include "Runtime/Player/AdvertisingIdentifierService.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Utilities/ElapsedRealtime.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>

// Keeps requests for an advertising identifier waiting until one is stored, then hands the same
// result to managed delegates and native callbacks. A request is queued first and served at once
// when the stored result is still fresh; otherwise it waits for a completion. A back end stores
// its outcome with SetResult or SetError, and CompleteRequest then publishes it and empties both
// queues. Managed delegates run through the installed invoker, on the main thread when a job queue
// exists, while native callbacks run on the completing thread under the mutex.
static std::atomic<AdvertisingDelegateInvoker> s_DelegateInvoker{nullptr};

void SetAdvertisingDelegateInvoker(AdvertisingDelegateInvoker invoker)
{
    s_DelegateInvoker.store(invoker, std::memory_order_release);
}

AdvertisingIdentifierService::AdvertisingIdentifierService()
    : m_AdvertisingId(kMemString)
    , m_TrackingEnabled(false)
    , m_ErrorMessage(kMemString)
    , m_ResultTime(0.0f)
    , m_ResultValid(false)
    , m_FetchInProgress(false)
    , m_State(0)
    , m_ManagedCallbacks(kMemDefault)
    , m_NativeCallbacks(kMemDefault)
{
}

AdvertisingIdentifierService::~AdvertisingIdentifierService()
{
    // Waiting requests are dropped without a call; the managed handles are still released.
    for (size_t i = 0; i < m_ManagedCallbacks.size(); ++i)
        m_ManagedCallbacks[i].Release();
}

void AdvertisingIdentifierService::ApplyFreshness()
{
    // The comparison is strict: an age of 119 or exactly 120 seconds keeps the result, 121 drops
    // it. Only the flag is cleared; the identifier text stays stored.
    if (m_ResultValid && GetElapsedRealtime() - m_ResultTime > kResultLifetimeSeconds)
        m_ResultValid = false;
}

bool AdvertisingIdentifierService::HandOutOrWait(bool native)
{
    ApplyFreshness();
    if (m_ResultValid)
    {
        // Serves the whole queue of the caller's kind, which already includes the new request. The
        // other kind is left alone.
        if (native)
            InvokeNativeCallbacks();
        else
            InvokeManagedCallbacks();
        // CompleteRequest leaves the state at 1, so a request served after a plain completion
        // answers false. It answers true if the state has since changed, for example to 0 through
        // SetFetching(false).
        return m_State != 1;
    }
    m_State = 1;
    return false;
}

bool AdvertisingIdentifierService::RequestForManagedDelegate(void* managedDelegate)
{
    ManagedHandle handle;
    handle.AcquireStrong(managedDelegate);
    // The queued handle keeps its reference until InvokeManagedCallbacks or the destructor
    // releases it.
    m_ManagedCallbacks.push_back(handle);
    return HandOutOrWait(false);
}

bool AdvertisingIdentifierService::RequestForCallback(AdvertisingIdentifierCallback* callback)
{
    {
        // The lock covers just the insertion and ends before HandOutOrWait, because
        // InvokeNativeCallbacks takes the same mutex. There is no way to withdraw a callback, so
        // it must stay alive until it is called or the service is gone.
        Mutex::AutoLock lock(m_Mutex);
        m_NativeCallbacks.push_back(callback);
    }
    return HandOutOrWait(true);
}

bool AdvertisingIdentifierService::HasFreshResult()
{
    ApplyFreshness();
    if (m_ResultValid)
        return true;
    m_State = 1;
    return false;
}

bool AdvertisingIdentifierService::NeedsRequest()
{
    // Unlike HasFreshResult, this leaves m_State untouched, though it can still clear an expired
    // result.
    ApplyFreshness();
    return !m_ResultValid;
}

static void CompleteRequestJob(void* service)
{
    static_cast<AdvertisingIdentifierService*>(service)->CompleteRequest();
}

// Before the job system exists the work runs at once on the calling thread.
static void ScheduleCompletion(AdvertisingIdentifierService* service)
{
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue == nullptr)
    {
        service->CompleteRequest();
        return;
    }
    JobFence fence;
    queue->ScheduleJob(fence, CompleteRequestJob, service, JobFence());
}

void AdvertisingIdentifierService::StartFetch()
{
    // Set before scheduling, since without a job queue CompleteRequest runs inside the next call
    // and clears the flag; setting it afterwards would leave it true.
    m_FetchInProgress = true;
    ScheduleCompletion(this);
}

void AdvertisingIdentifierService::SetFetching(bool start)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!start)
    {
        m_State = 0;
        return;
    }
    m_State = 3;
    m_FetchInProgress = true;
    ScheduleCompletion(this);
}

void AdvertisingIdentifierService::SetResult(const EngineString& identifier, bool trackingEnabled)
{
    // Storing alone publishes nothing: requests see the identifier as valid once CompleteRequest
    // has run.
    m_AdvertisingId = identifier;
    m_TrackingEnabled = trackingEnabled;
}

void AdvertisingIdentifierService::SetError(const EngineString& message)
{
    m_State = 1;
    m_ErrorMessage = message;
}

void AdvertisingIdentifierService::CompleteRequest()
{
    m_FetchInProgress = false;
    m_State = 1;
    // Without an identifier the waiting requests stay queued for a later completion, and an error
    // message is not delivered by this one.
    if (m_AdvertisingId.empty())
    {
        m_ResultValid = false;
        return;
    }
    m_ResultValid = true;
    m_ResultTime = static_cast<float>(GetElapsedRealtime());
    InvokeAllCallbacks();
}

void AdvertisingIdentifierService::InvokeManagedCallbacks()
{
    AdvertisingDelegateInvoker invoker = s_DelegateInvoker.load(std::memory_order_acquire);
    for (size_t i = 0; i < m_ManagedCallbacks.size(); ++i)
    {
        // An entry without a target, or any entry while no invoker is installed, is skipped but
        // still released and removed.
        void* managedDelegate = m_ManagedCallbacks[i].GetTarget();
        if (managedDelegate != nullptr && invoker != nullptr)
        {
            void* exception = nullptr;
            invoker(managedDelegate, m_AdvertisingId, m_TrackingEnabled, m_ErrorMessage, &exception);
            // The exception is logged here so that the remaining delegates still get their call.
            if (exception != nullptr)
                LogManagedException(exception, 0, nullptr, false);
        }
        m_ManagedCallbacks[i].Release();
    }
    m_ManagedCallbacks.clear_dealloc();
}

void AdvertisingIdentifierService::InvokeNativeCallbacks()
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_NativeCallbacks.size(); ++i)
        m_NativeCallbacks[i]->OnAdvertisingIdentifier(m_AdvertisingId, m_TrackingEnabled, m_ErrorMessage);
    m_NativeCallbacks.clear_dealloc();
}

static void InvokeManagedCallbacksJob(void* service)
{
    static_cast<AdvertisingIdentifierService*>(service)->InvokeManagedCallbacks();
}

void AdvertisingIdentifierService::InvokeAllCallbacks()
{
    // Managed delegates are deferred to the main thread because completion may run on a worker, so
    // native callbacks can finish before them.
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue != nullptr)
        queue->ScheduleMainThreadJob(InvokeManagedCallbacksJob, this);
    else
        InvokeManagedCallbacks();
    InvokeNativeCallbacks();
}

size_t AdvertisingIdentifierService::GetWaitingNativeCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_NativeCallbacks.size();
}

// ---------------------------------------------------------------------------------------------

static AdvertisingIdentifierService* s_AdvertisingIdentifierService = nullptr;

static void CreateAdvertisingIdentifierService(void*)
{
    if (s_AdvertisingIdentifierService == nullptr)
        s_AdvertisingIdentifierService = new (KAVRI_MALLOC_ALIGNED(kMemManager, sizeof(AdvertisingIdentifierService), 16)) AdvertisingIdentifierService();
}

static void DestroyAdvertisingIdentifierService(void*)
{
    if (s_AdvertisingIdentifierService == nullptr)
        return;
    // The object was built by placement new in allocated memory, so the destructor call and the
    // free are separate steps.
    s_AdvertisingIdentifierService->~AdvertisingIdentifierService();
    KAVRI_FREE(kMemManager, s_AdvertisingIdentifierService);
    s_AdvertisingIdentifierService = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_AdvertisingIdentifierServiceRegistration(
    CreateAdvertisingIdentifierService, DestroyAdvertisingIdentifierService);

AdvertisingIdentifierService* GetAdvertisingIdentifierService()
{
    return s_AdvertisingIdentifierService;
}
