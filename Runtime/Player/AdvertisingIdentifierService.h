// The advertising-identifier request machinery: scripts and the cloud services wait for an
// identifier that a platform back end stores; a stored result is handed out for 120 seconds.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Threads/Mutex.h"

class AdvertisingIdentifierCallback
{
public:
    virtual void OnAdvertisingIdentifier(const EngineString& identifier, bool trackingEnabled,
        const EngineString& errorMessage) = 0;

protected:
    ~AdvertisingIdentifierCallback() = default;
};

// Calls the managed delegate's "Invoke" with (identifier, tracking, error); a thrown exception is
// returned through exception. Installed by the scripting runtime; without it no delegate runs.
typedef void (*AdvertisingDelegateInvoker)(void* managedDelegate, const EngineString& identifier, bool trackingEnabled,
    const EngineString& errorMessage, void** exception);
void SetAdvertisingDelegateInvoker(AdvertisingDelegateInvoker invoker);

class AdvertisingIdentifierService
{
public:
    static constexpr double kResultLifetimeSeconds = 120.0;

    AdvertisingIdentifierService();
    ~AdvertisingIdentifierService();
    AdvertisingIdentifierService(const AdvertisingIdentifierService&) = delete;
    AdvertisingIdentifierService& operator=(const AdvertisingIdentifierService&) = delete;

    // Main thread.
    bool RequestForManagedDelegate(void* managedDelegate);
    // Any thread; the callback stays owned by the caller.
    bool RequestForCallback(AdvertisingIdentifierCallback* callback);
    bool HasFreshResult();
    bool NeedsRequest();

    void StartFetch();
    void SetFetching(bool start);
    void SetResult(const EngineString& identifier, bool trackingEnabled);
    void SetError(const EngineString& message);
    void SetStateIdle() { m_State = 1; }
    // Runs on a background worker.
    void CompleteRequest();

    void InvokeManagedCallbacks();
    void InvokeNativeCallbacks();
    void InvokeAllCallbacks();

    int32_t GetState() const { return m_State; }
    bool IsResultValid() const { return m_ResultValid; }
    bool IsFetchInProgress() const { return m_FetchInProgress; }
    size_t GetWaitingManagedCount() const { return m_ManagedCallbacks.size(); }
    size_t GetWaitingNativeCount();

private:
    void ApplyFreshness();
    bool HandOutOrWait(bool native);

    EngineString m_AdvertisingId;
    bool m_TrackingEnabled;
    EngineString m_ErrorMessage;
    float m_ResultTime;
    bool m_ResultValid;
    bool m_FetchInProgress;
    int32_t m_State;
    dynamic_array<ManagedHandle> m_ManagedCallbacks;
    dynamic_array<AdvertisingIdentifierCallback*> m_NativeCallbacks;
    Mutex m_Mutex;
};

// Created and destroyed by the runtime initialise and cleanup callbacks; null outside them.
AdvertisingIdentifierService* GetAdvertisingIdentifierService();
