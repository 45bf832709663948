// Tests of the advertising-identifier requests: waiting without a result, hand-out within the
// result's lifetime, staleness, completion without an identifier and throwing delegates.
#include "Runtime/Player/AdvertisingIdentifierService.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives the service through a fake clock, a counting handle back end and an invoker that records
// calls instead of running managed code. Each test builds its own service, queues requests,
// completes a result through StoreResult and checks who was called, what still waits and whether
// handles were released. The clock, counters and records are shared globals, so SetUp resets them
// before each test and TearDown removes the installed hooks.
double s_WallClock = 1000.0;
double FakeClock() { return s_WallClock; }

int s_Acquired = 0;
int s_Released = 0;
// The increment comes first, so handles in a test are numbered 1, 2, 3 and none is zero.
int32_t CountAcquire(void*) { return ++s_Acquired; }
void CountRelease(int32_t) { ++s_Released; }
const ScriptingRuntimeProvider kHandleBackend = {CountAcquire, CountAcquire, CountRelease, nullptr, nullptr, nullptr, nullptr, nullptr};

struct DelegateCall
{
    void* target;
    std::string identifier;
    bool tracking;
    std::string error;
};
std::vector<DelegateCall> s_Calls;
void* s_ThrowingDelegate = nullptr;
// Only its address matters: a non-null pointer is what the service takes as a thrown exception.
char s_Exception;

void RecordInvoke(void* managedDelegate, const EngineString& identifier, bool trackingEnabled,
    const EngineString& errorMessage, void** exception)
{
    // Recorded before the throwing check, so a throwing delegate also appears in s_Calls.
    s_Calls.push_back({managedDelegate, identifier.c_str(), trackingEnabled, errorMessage.c_str()});
    if (managedDelegate == s_ThrowingDelegate)
        *exception = &s_Exception;
}

int ExceptionLines(const LogTestCapture& capture)
{
    int count = 0;
    // Other log lines are ignored, so unrelated output does not change the count.
    for (const CapturedLine& line : capture.cleaned)
        count += line.logType == kLogTypeException ? 1 : 0;
    return count;
}

class RecordingCallback : public AdvertisingIdentifierCallback
{
public:
    void OnAdvertisingIdentifier(const EngineString& identifier, bool trackingEnabled, const EngineString& errorMessage) override
    {
        // Native callbacks have no managed target, hence the null first field.
        calls.push_back({nullptr, identifier.c_str(), trackingEnabled, errorMessage.c_str()});
    }
    std::vector<DelegateCall> calls;
};

class AdvertisingIdentifierTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Tests move this clock forward, so it has to return to its starting value here.
        s_WallClock = 1000.0;
        SetElapsedRealtimeClockForTesting(FakeClock);
        ResetElapsedRealtimeForTesting();
        (void)GetElapsedRealtime();
        s_Acquired = s_Released = 0;
        s_Calls.clear();
        s_ThrowingDelegate = nullptr;
        SetScriptingRuntimeProvider(&kHandleBackend);
        SetAdvertisingDelegateInvoker(RecordInvoke);
    }
    void TearDown() override
    {
        // The hooks are global and would otherwise stay in place for tests outside this fixture.
        SetAdvertisingDelegateInvoker(nullptr);
        SetScriptingRuntimeProvider(nullptr);
        SetElapsedRealtimeClockForTesting(nullptr);
        ResetElapsedRealtimeForTesting();
    }

    // Stores and completes a result at the current time; the managed hand-out runs at once.
    static void StoreResult(AdvertisingIdentifierService& service, const char* identifier, const char* error)
    {
        service.SetResult(EngineString(identifier), true);
        // The error has to be set before CompleteRequest, which hands the message out together
        // with the identifier.
        if (error != nullptr)
            service.SetError(EngineString(error));
        service.CompleteRequest();
        // With a job queue, InvokeAllCallbacks only schedules the managed calls. Running them here
        // lets the tests check s_Calls straight away, with or without a queue.
        if (GetBackgroundJobQueue() != nullptr)
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    }

    char m_Delegates[3] = {};
};
}

TEST_F(AdvertisingIdentifierTest, RequestWithoutResultWaitsAndMarksIdle)
{
    AdvertisingIdentifierService service;
    EXPECT_FALSE(service.RequestForManagedDelegate(&m_Delegates[0]));
    EXPECT_EQ(1, service.GetState());
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(1u, service.GetWaitingManagedCount());
    EXPECT_TRUE(service.NeedsRequest());
}

TEST_F(AdvertisingIdentifierTest, FreshResultIsHandedOutAtOnceButTheRequestStillAnswersFalse)
{
    AdvertisingIdentifierService service;
    StoreResult(service, "ad-id", "note");
    // 119 seconds is within the 120-second lifetime, so the next request is served from the stored
    // result.
    s_WallClock += 119.0;
    // The delegate is called, yet the answer is false because completion left the state at 1.
    EXPECT_FALSE(service.RequestForManagedDelegate(&m_Delegates[0]));
    ASSERT_EQ(1u, s_Calls.size());
    EXPECT_EQ(&m_Delegates[0], s_Calls[0].target);
    EXPECT_EQ("ad-id", s_Calls[0].identifier);
    EXPECT_TRUE(s_Calls[0].tracking);
    EXPECT_EQ("note", s_Calls[0].error);
    EXPECT_EQ(0u, service.GetWaitingManagedCount());
    // The handle taken for the request is released right after its call, so the counts match.
    EXPECT_EQ(s_Acquired, s_Released);
    EXPECT_TRUE(service.HasFreshResult());
}

TEST_F(AdvertisingIdentifierTest, StaleResultIsNotHandedOut)
{
    AdvertisingIdentifierService service;
    StoreResult(service, "ad-id", nullptr);
    // 121 seconds exceeds the lifetime, so the first request clears the validity flag and both
    // requests wait.
    s_WallClock += 121.0;
    RecordingCallback callback;
    EXPECT_FALSE(service.RequestForManagedDelegate(&m_Delegates[0]));
    EXPECT_FALSE(service.RequestForCallback(&callback));
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_FALSE(service.IsResultValid());
    EXPECT_EQ(1u, service.GetWaitingNativeCount());
}

TEST_F(AdvertisingIdentifierTest, CompletionWithoutIdentifierInvokesNobody)
{
    AdvertisingIdentifierService service;
    RecordingCallback callback;
    service.RequestForManagedDelegate(&m_Delegates[0]);
    service.RequestForCallback(&callback);
    StoreResult(service, "", "no identifier on this platform");
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_FALSE(service.IsResultValid());
    EXPECT_FALSE(service.IsFetchInProgress());
    // Completion returns before the hand-out, so both requests remain queued rather than being
    // dropped.
    EXPECT_EQ(1u, service.GetWaitingManagedCount());
    EXPECT_EQ(1u, service.GetWaitingNativeCount());
}

TEST_F(AdvertisingIdentifierTest, CompletionHandsTheResultToEveryWaitingRequest)
{
    AdvertisingIdentifierService service;
    RecordingCallback callback;
    service.RequestForManagedDelegate(&m_Delegates[0]);
    service.RequestForCallback(&callback);
    // One completion empties both queues: the native callback runs inside CompleteRequest, the
    // delegate there or in the main-thread jobs.
    StoreResult(service, "ad-id", nullptr);
    ASSERT_EQ(1u, callback.calls.size());
    EXPECT_EQ("ad-id", callback.calls[0].identifier);
    ASSERT_EQ(1u, s_Calls.size());
    EXPECT_EQ(0u, service.GetWaitingNativeCount());
    EXPECT_EQ(0u, service.GetWaitingManagedCount());
}

TEST_F(AdvertisingIdentifierTest, ThrowingDelegateIsLoggedAndTheOthersStillRun)
{
    AdvertisingIdentifierService service;
    s_ThrowingDelegate = &m_Delegates[1];
    for (char& managedDelegate : m_Delegates)
        service.RequestForManagedDelegate(&managedDelegate);
    // A request for a delegate that no longer exists holds no object and is skipped.
    service.RequestForManagedDelegate(nullptr);
    // The capture must exist before StoreResult, since the exception is logged during the
    // hand-out.
    LogTestCapture capture;
    StoreResult(service, "ad-id", nullptr);
    // Four requests give three calls, as the one with a null delegate has no target. The third
    // call proves that the loop went on after the second delegate threw.
    ASSERT_EQ(3u, s_Calls.size());
    EXPECT_EQ(&m_Delegates[2], s_Calls[2].target);
    // One exception entry for the throwing delegate.
    EXPECT_EQ(1, ExceptionLines(capture));
    // The null request takes no handle from the back end, so three handles are acquired and three
    // released.
    EXPECT_EQ(3, s_Acquired);
    EXPECT_EQ(3, s_Released);
}

TEST_F(AdvertisingIdentifierTest, DestroyingTheServiceReleasesWaitingHandlesWithoutCalls)
{
    {
        AdvertisingIdentifierService service;
        service.RequestForManagedDelegate(&m_Delegates[0]);
        service.RequestForManagedDelegate(&m_Delegates[1]);
    }
    EXPECT_TRUE(s_Calls.empty());
    // The service left its scope with two requests waiting, and its destructor released both
    // handles.
    EXPECT_EQ(2, s_Released);
}

TEST_F(AdvertisingIdentifierTest, FetchingStatesFollowTheBackEnd)
{
    AdvertisingIdentifierService service;
    // Passing false starts no fetch and just sets the state to 0; SetError then moves it to 1.
    service.SetFetching(false);
    EXPECT_EQ(0, service.GetState());
    service.SetError(EngineString("failed"));
    EXPECT_EQ(1, service.GetState());
    service.SetStateIdle();
    EXPECT_EQ(1, service.GetState());
}
