// The scripting core against the real latest runtime with the fixtures: managed calls of every
// result and argument kind and their exception entries, GC handles of every kind (counted through
// the runtime's table), thread attachment under both runtime versions.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Runs the scripting core against the latest Mono runtime: managed calls and their logged
// exceptions, GC handles, thread attachment, the type tables, object wrappers and managed frames.
// The fixtures build on each other: the first installs the runtime provider and one managed
// object, the next adds the image table, the last adds a manager with filled type tables, and each
// is taken down in reverse order. Many checks look at the effect on the runtime and not just at
// the result, by counting calls of named runtime functions or capturing log entries. Tests that
// start threads collect their values in locals and judge them where a failure cannot leave a
// thread waiting.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
constexpr char kEmulatorThreadsSkip[] = "the Boehm runtime hangs under qemu-i386 once several threads are registered";

MonoClass* FixtureClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest", name);
}

// Passes -1 for the parameter count, so the cases need only the method's name.
MonoMethod* Method(const char* className, const char* name)
{
    return MonoTestRuntime::Get().FindMethod(FixtureClass(className), name, -1);
}

struct ExceptionEntry
{
    int instanceID;
    std::string text;
};

// Keeps the entries whose mode has the scripting exception bit, so other log output during a call
// does not disturb the expected number.
std::vector<ExceptionEntry> ExceptionEntries(const LogTestCapture& capture)
{
    std::vector<ExceptionEntry> entries;
    for (const CapturedListenerCall& call : capture.listened)
        if ((call.mode & kLogModeScriptingException) != 0)
            entries.push_back({call.instanceID, call.text});
    return entries;
}

// Gives each test one managed CallFixture object as call target. The handle, not the raw pointer,
// is what keeps that object alive through the collections some tests run.
class ScriptingCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVRI_REQUIRE_MONO_RUNTIME();
        InstallScriptingRuntimeProvider();
        m_Fixture = NewManagedObject(FixtureClass("CallFixture"));
        ASSERT_NE(nullptr, m_Fixture);
        // Taken right after the null check, before a test can start a collection.
        m_FixtureHandle.AcquireStrong(m_Fixture);
    }
    void TearDown() override
    {
        // The handle is given back while the runtime provider is still installed.
        m_FixtureHandle.Release();
        RemoveScriptingRuntimeProvider();
    }

    MonoObject* m_Fixture = nullptr;
    ManagedHandle m_FixtureHandle;
};

// --- Managed calls ---

enum InvokeForm
{
    // The three forms select the branch in InvokeAs: the result as an object, the result through a
    // typed call such as InvokeInt, or the object form that checks the call first.
    kFormInvoke,
    kFormTyped,
    kFormChecked,
};

// Combines two separate settings of a call: whether the caller passes a variable for the
// exception, and whether logException is on.
enum ExceptionSlot
{
    kNoSlotLogged,      // no variable, logException on: logged once
    kSlotNotLogged,     // a variable, logException off (as the core invokers do): stored only
    kSlotAndLogged,     // a variable and logException on: stored and logged
};

// One row of the table: which method is called, how, and what must come back. For a throwing
// method the expected text is the empty result of the form, "0" for an integer and "null" for an
// object.
struct CallCase
{
    const char* method;
    InvokeForm form;
    ExceptionSlot slot;
    // The result as text: the typed value, "object" or "null" for Invoke.
    const char* expected;
    bool throws;
};

std::string Describe(MonoObject* result)
{
    return result == nullptr ? "null" : "object";
}

// Turns the result of any form into text, so one table can hold all of them. The typed form picks
// its call by method name; "Throw" goes through InvokeInt and the rest fall through to the string
// call. Strings are put in quotes, so an empty string cannot be mistaken for the word null.
std::string InvokeAs(ManagedCall& call, const CallCase& c, MonoObject** exception)
{
    if (c.form == kFormChecked)
        return Describe(call.InvokeChecked(exception));
    if (c.form == kFormInvoke)
        return Describe(call.Invoke(exception));
    const std::string name = c.method;
    if (name == "ReturnInt" || name == "Throw")
        return std::to_string(call.InvokeInt(exception));
    if (name == "ReturnBool")
        return call.InvokeBool(exception) ? "true" : "false";
    // std::to_string prints six decimals, which is why the table expects "2.500000".
    if (name == "ReturnFloat")
        return std::to_string(call.InvokeFloat(exception));
    return std::string("\"") + call.InvokeString(exception).c_str() + "\"";
}

TEST_F(ScriptingCore, EveryResultKindThroughEveryInvokeFormWithAndWithoutAnExceptionSlot)
{
    const CallCase cases[] = {
        {"ReturnInt", kFormTyped, kNoSlotLogged, "42", false},
        {"ReturnBool", kFormTyped, kNoSlotLogged, "true", false},
        {"ReturnFloat", kFormTyped, kNoSlotLogged, "2.500000", false},
        {"ReturnString", kFormTyped, kNoSlotLogged, "\"managed text\"", false},
        {"ReturnNull", kFormTyped, kNoSlotLogged, "\"\"", false},
        {"ReturnNull", kFormInvoke, kSlotNotLogged, "null", false},
        {"ReturnString", kFormInvoke, kSlotAndLogged, "object", false},
        {"ReturnInt", kFormChecked, kNoSlotLogged, "object", false},
        {"Throw", kFormTyped, kNoSlotLogged, "0", true},
        {"Throw", kFormTyped, kSlotNotLogged, "0", true},
        {"Throw", kFormTyped, kSlotAndLogged, "0", true},
        {"Throw", kFormInvoke, kNoSlotLogged, "null", true},
        {"Throw", kFormInvoke, kSlotNotLogged, "null", true},
        {"Throw", kFormChecked, kNoSlotLogged, "null", true},
        {"Throw", kFormChecked, kSlotNotLogged, "null", true},
    };
    for (const CallCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " form " + std::to_string(c.form) + " slot " + std::to_string(c.slot));
        ManagedCall call = ManagedCall::PrepareOnObject(m_Fixture, Method("CallFixture", c.method));
        ASSERT_NE(nullptr, call.method);
        // A number that is easy to recognise; it must come back in the log entry as the instance
        // the exception belongs to.
        call.contextInstanceID = 4711;
        call.logException = c.slot != kSlotNotLogged;
        // Starts with a stale value that is not null, so a successful call that failed to clear
        // the slot would be noticed.
        MonoObject* exception = reinterpret_cast<MonoObject*>(&call);
        LogTestCapture capture;
        // Passing null is what makes the case one without a slot; the other two kinds hand over
        // the variable.
        const std::string result = InvokeAs(call, c, c.slot == kNoSlotLogged ? nullptr : &exception);
        EXPECT_EQ(c.expected, result);
        if (c.slot != kNoSlotLogged)
        {
            EXPECT_EQ(c.throws, exception != nullptr);
        }
        const std::vector<ExceptionEntry> entries = ExceptionEntries(capture);
        // One entry is due only when the method throws and logging is on. For "Throw" this means 1
        // without a slot, 0 with a slot and logging off, and 1 with both.
        const size_t logged = c.throws && c.slot != kSlotNotLogged ? 1 : 0;
        ASSERT_EQ(logged, entries.size());
        if (logged == 1)
        {
            EXPECT_EQ(4711, entries[0].instanceID);
        }
    }
}

// Sends one argument of each kind to a managed method that joins them with bars, so a value that
// is shifted, cut or passed in the wrong form shows in the text.
TEST_F(ScriptingCore, TwelveArgumentsOfEveryKindReachTheMethodIntact)
{
    ManagedCall call = ManagedCall::Prepare(Method("CallFixture", "Describe"));
    ASSERT_NE(nullptr, call.method);
    // Passed by address, so its two 32-bit fields must lie as in the managed struct, and it must
    // stay alive until the call has been made.
    struct
    {
        int32_t x, y;
    } point = {3, -4};
    MonoArray* array = static_cast<MonoArray*>(NewManagedArray(reinterpret_cast<ScriptingClass*>(g_MonoFunctions.mono_get_int32_class()), 4, 5));
    call.AddBool(true);
    call.AddInt(-7);
    call.AddFloat(0.5f);
    call.AddDouble(1.25);
    call.AddString("text");
    call.AddObject(m_Fixture);
    call.AddStructPointer(&point);
    call.AddArray(array);
    call.AddEnum(3);
    // The low half comes first: 0x01234567 above 0x89ABCDEF is 0x0123456789ABCDEF, printed as
    // 81985529216486895. Exchanged halves would give another number.
    call.AddInt64(0x89ABCDEFu, 0x01234567u);
    call.AddIntPtr(reinterpret_cast<void*>(uintptr_t(0x1234)));
    // Both halves have all bits set, which gives the largest unsigned value, 18446744073709551615.
    // Treated as signed it would print as -1.
    call.AddUInt64(0xFFFFFFFFu, 0xFFFFFFFFu);
    ASSERT_EQ(12, call.GetArgumentCount());
    EXPECT_TRUE(call.CheckCall());
    EXPECT_EQ("True|-7|0.5|1.25|text|CallFixture|3,-4|5|Blue|81985529216486895|4660|18446744073709551615",
        std::string(call.InvokeString(nullptr).c_str()));
}

// The managed method writes through the addresses of these locals: the string slot starts as null
// and receives a new object, the counter goes in as 41 and comes back as 42.
TEST_F(ScriptingCore, ReferenceArgumentsReceiveOutAndRefResults)
{
    ManagedCall call = ManagedCall::Prepare(Method("CallFixture", "Produce"));
    MonoString* text = nullptr;
    int32_t counter = 41;
    call.AddReference(&text);
    call.AddReference(&counter);
    call.InvokeVoid(nullptr);
    EXPECT_EQ("produced", std::string(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(text)).c_str()));
    EXPECT_EQ(42, counter);
}

// A wrong number of arguments or an argument of the wrong class is refused without a word. A
// missing object for an instance method, or a surplus object for a static one, is refused with an
// error that names the method.
TEST_F(ScriptingCore, CheckedInvokeRefusesMismatchesAndReportsMisuse)
{
    struct
    {
        const char* method;
        bool onObject;
        int arguments;
        bool objectArgumentMismatch;
        const char* message; // null: refused silently
    } cases[] = {
        {"TwoParameters", false, 3, false, nullptr},
        {"TwoParameters", false, 1, false, nullptr},
        {"TakesFixture", true, 1, true, nullptr},
        {"ReturnInt", false, 0, false, "Failed to call instance function ReturnInt because the no object was provided"},
        {"StaticEmpty", true, 0, false, "Failed to call static function StaticEmpty because an object was provided"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method);
        ManagedCall call = c.onObject ? ManagedCall::PrepareOnObject(m_Fixture, Method("CallFixture", c.method))
                                      : ManagedCall::Prepare(Method("CallFixture", c.method));
        call.contextInstanceID = 99;
        for (int i = 0; i < c.arguments; ++i)
        {
            // A managed string is a valid object but not of the class the parameter wants, so the
            // count fits and just the type is wrong.
            if (c.objectArgumentMismatch)
                call.AddObject(reinterpret_cast<MonoObject*>(NewManagedString("not a fixture")));
            else
                call.AddInt(i);
        }
        LogTestCapture capture;
        EXPECT_EQ(nullptr, call.InvokeChecked());
        if (c.message == nullptr)
        {
            EXPECT_TRUE(capture.listened.empty());
            continue;
        }
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(std::string(c.message) + "\n", capture.listened[0].text);
        EXPECT_EQ(99, capture.listened[0].instanceID);
        // The mode must be the plain error bit and nothing more, so this misuse is not taken for a
        // scripting exception.
        EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
    }
    LogTestCapture capture;
    // A call made without a method has its own message, and CheckCall reports it without an
    // invoke.
    ManagedCall nullCall;
    EXPECT_FALSE(nullCall.CheckCall());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Failed to call function because it was null\n", capture.listened[0].text);
}

// The checked call refuses three arguments for a method of two, so the count has to be adjusted
// first. The arguments at the end are dropped: 4 and 2 remain and give 42, and the 9 never reaches
// the method.
TEST_F(ScriptingCore, SurplusArgumentsAreDroppedForAMethodOfFewerParameters)
{
    ManagedCall call = ManagedCall::Prepare(Method("CallFixture", "TwoParameters"));
    call.AddInt(4);
    call.AddInt(2);
    call.AddInt(9);
    call.AdjustArgumentCount();
    EXPECT_EQ(2, call.GetArgumentCount());
    MonoObject* result = call.InvokeChecked();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(42, GetBoxedInt32(result));
}

TEST_F(ScriptingCore, ExceptionEntryGluesThePrefixAndCarriesTheInstance)
{
    ManagedCall call = ManagedCall::PrepareOnObject(m_Fixture, Method("CallFixture", "Throw"));
    // Off, so the call itself only stores the exception and the one entry below comes from the
    // explicit logging.
    call.logException = false;
    MonoObject* exception = nullptr;
    call.InvokeVoid(&exception);
    ASSERT_NE(nullptr, exception);
    LogTestCapture capture;
    LogManagedException(exception, 12, "Tile refresh failed: ", true);
    const std::vector<ExceptionEntry> entries = ExceptionEntries(capture);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(12, entries[0].instanceID);
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the prefix.
    EXPECT_EQ(0u, entries[0].text.rfind("Tile refresh failed: ", 0)) << entries[0].text;
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(unsigned(kLogModeScriptingException | kLogModeScriptingError), capture.listened[0].mode);
}

// An exception in the constructor does not cost the caller the object: it is returned as
// allocated, and the exception goes to the log.
TEST_F(ScriptingCore, ThrowingConstructorStillGivesTheObjectAndOneEntry)
{
    LogTestCapture capture;
    MonoObject* object = CreateManagedObjectLoggingException(FixtureClass("CtorThrows"));
    EXPECT_NE(nullptr, object);
    const std::vector<ExceptionEntry> entries = ExceptionEntries(capture);
    ASSERT_EQ(1u, entries.size());
    // No instance is known at this point, so the entry carries 0.
    EXPECT_EQ(0, entries[0].instanceID);
    LogTestCapture quiet;
    EXPECT_NE(nullptr, CreateManagedObjectLoggingException(FixtureClass("CtorFixture")));
    EXPECT_TRUE(ExceptionEntries(quiet).empty());
}

// The offsets of the list's fields are looked up by name at run time and kept for later use; this
// checks both the lookup and the refusal when the fields are missing.
TEST_F(ScriptingCore, LayoutFactsHoldAndTheListFieldsAreFoundByName)
{
    CommonManagedClasses common = {};
    FillCommonManagedClasses(common);
    LogTestCapture capture;
    EXPECT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    EXPECT_TRUE(capture.listened.empty());
    const ManagedListLayout& layout = GetManagedListLayout();
    // The item array first, then the count and the version (32-bit each), after the header.
    EXPECT_GE(layout.itemsOffset, int32_t(kManagedObjectHeaderSize));
    // An offset of -1 would mean that the field was not found.
    EXPECT_NE(-1, layout.sizeOffset);
    EXPECT_NE(-1, layout.versionOffset);
    EXPECT_NE(layout.sizeOffset, layout.versionOffset);
    // A class without those fields is refused by name.
    LogTestCapture refused;
    EXPECT_FALSE(CheckManagedLayoutFacts(FixtureClass("CallFixture"), nullptr));
    EXPECT_FALSE(CheckManagedLayoutFacts(nullptr, nullptr));
    ASSERT_EQ(3u, refused.listened.size());
    EXPECT_EQ("The generic list class has no field _items\n", refused.listened[0].text);
    // The refused classes above went through the same check, so it is run once more with the real
    // list class, whose offsets are then the ones later tests read.
    CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), nullptr);
}

// --- Handles, counted through the runtime's table ---

TEST_F(ScriptingCore, HandleKindsReadTheirTargetsAsTheirKindSays)
{
    MonoCallCounter targets("mono_gchandle_get_target");
    MonoCallCounter frees("mono_gchandle_free");
    // A counter that is not hooked in would stay at 0 and let the checks for "no call" pass
    // without proving anything.
    ASSERT_TRUE(targets.IsValid() && frees.IsValid());

    ManagedHandle direct;
    // This kind keeps the object pointer beside the handle number, so reading the target costs no
    // runtime call, as the count of 0 shows.
    direct.AcquireStrong(m_Fixture);
    EXPECT_EQ(kHandleStrongDirect, direct.kind);
    EXPECT_NE(-1, direct.handle);
    EXPECT_EQ(m_Fixture, direct.GetTarget());
    EXPECT_EQ(0, targets.GetCount());

    ManagedHandle strong;
    // The plain strong kind asks the runtime for its target each time, so the count rises to 1.
    strong.Acquire(m_Fixture, kHandleStrong);
    EXPECT_EQ(m_Fixture, strong.GetTarget());
    EXPECT_EQ(1, targets.GetCount());
    EXPECT_TRUE(strong.IsInCurrentDomain());

    // Acquire(null, weak) keeps the kind and reads null without asking the runtime.
    ManagedHandle empty;
    empty.Acquire(nullptr, kHandleWeak);
    EXPECT_EQ(-1, empty.handle);
    EXPECT_EQ(kHandleWeak, empty.kind);
    EXPECT_EQ(nullptr, empty.GetTarget());
    EXPECT_FALSE(empty.IsInCurrentDomain());
    EXPECT_EQ(1, targets.GetCount());

    // A handle taken elsewhere is read through the runtime.
    ManagedHandle wrapped = ManagedHandle::FromHandleNumber(strong.handle);
    // A bare number says nothing about its kind, so it is taken as strong. The wrapper shares its
    // number with the handle above, and only that one is released; releasing both would free the
    // same number twice.
    EXPECT_EQ(kHandleStrong, wrapped.kind);
    EXPECT_EQ(m_Fixture, wrapped.GetTarget());
    EXPECT_EQ(2, targets.GetCount());

    // Released twice without ever holding a number: neither call reaches the runtime, and the kind
    // goes back to strong.
    empty.Release();
    empty.Release();
    EXPECT_EQ(0, frees.GetCount());
    EXPECT_EQ(kHandleStrong, empty.kind);
    direct.Release();
    strong.Release();
    // One free for each handle that was really taken, the direct and the plain strong one.
    EXPECT_EQ(2, frees.GetCount());
    EXPECT_EQ(-1, strong.handle);
    EXPECT_EQ(nullptr, strong.target);
}

// First shows that a weak handle caches no pointer and reads its target through the runtime, then
// that the target turns to null once the object has been collected.
TEST_F(ScriptingCore, WeakHandleLosesItsTargetOnceManagedCodeCollectedIt)
{
    ManagedHandle weak;
    weak.AcquireWeak(m_Fixture);
    EXPECT_EQ(nullptr, weak.target);
    EXPECT_EQ(m_Fixture, weak.GetTarget());
    weak.Release();

    ManagedCall collect = ManagedCall::Prepare(Method("GarbageFixture", "Collect"));
    bool collected = false;
    // The collector is conservative: a stray copy of the pointer can keep one object alive.
    for (int attempt = 0; attempt < 8 && !collected; ++attempt)
    {
        // The object is created inside managed code and only its handle number comes back, so no
        // pointer to it is held here that would keep it alive.
        const int32_t number = ManagedCall::Prepare(Method("GarbageFixture", "MakeWeakHandle")).InvokeInt(nullptr);
        ManagedHandle record = ManagedHandle::FromHandleNumber(number);
        // A number from elsewhere is taken as strong, so the true kind has to be set by hand.
        record.kind = kHandleWeak;
        collect.InvokeVoid(nullptr);
        collected = record.GetTarget() == nullptr;
        // The number stays until the owner releases it.
        EXPECT_EQ(number, record.handle);
        // Done in each round, whether the object was collected or not, so the attempts do not pile
        // up handles.
        record.Release();
    }
    EXPECT_TRUE(collected);
}

// --- Thread attachment ---

class ScopedRuntimeVersion
{
public:
    // Saves the current version in the initializer, before the body sets the new one. Scopes may
    // be nested; each puts back what it found.
    explicit ScopedRuntimeVersion(int version) : m_Saved(GetScriptingRuntimeVersion()) { SetScriptingRuntimeVersion(version); }
    ~ScopedRuntimeVersion() { SetScriptingRuntimeVersion(m_Saved); }

private:
    int m_Saved;
};

// The thread that runs the tests started the runtime and already belongs to it. A scope on it must
// neither call the runtime's attach nor raise the count, under either version.
TEST_F(ScriptingCore, MainThreadIsNeverAttached)
{
    for (int version : {kScriptingRuntimeLegacy, kScriptingRuntimeLatest})
    {
        ScopedRuntimeVersion scoped(version);
        MonoCallCounter attaches("mono_thread_attach");
        {
            ScopedThreadAttach attach(MonoTestRuntime::Get().GetDomain());
            EXPECT_EQ(0, GetScriptingThreadAttachCount());
        }
        EXPECT_EQ(0, attaches.GetCount());
    }
}

// Two scopes on one worker must lead to a single attach and a single detach. Under the latest
// version the count goes 2, 1, 0 as the scopes close.
TEST_F(ScriptingCore, NestedScopesOnAWorkerAttachOnceUnderBothVersions)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << kEmulatorThreadsSkip;
    for (int version : {kScriptingRuntimeLegacy, kScriptingRuntimeLatest})
    {
        SCOPED_TRACE(version);
        ScopedRuntimeVersion scoped(version);
        MonoCallCounter attaches("mono_thread_attach");
        MonoCallCounter detaches("mono_thread_detach");
        // Filled by the worker and checked after it has ended; -1 marks a value that was never
        // written.
        int inner = -1, middle = -1, outer = -1, result = -1;
        std::thread worker([&] {
            {
                ScopedThreadAttach first(MonoTestRuntime::Get().GetDomain());
                {
                    ScopedThreadAttach second(MonoTestRuntime::Get().GetDomain());
                    inner = GetScriptingThreadAttachCount();
                    // A real managed call from inside the inner scope, to show that the attached
                    // thread can be used and not just that it is counted.
                    ManagedCall call = ManagedCall::PrepareOnObject(m_Fixture, Method("CallFixture", "ReturnInt"));
                    result = call.InvokeInt(nullptr);
                }
                middle = GetScriptingThreadAttachCount();
            }
            outer = GetScriptingThreadAttachCount();
        });
        // Must come before the counters are read, since the legacy detach happens only when the
        // thread ends.
        worker.join();
        EXPECT_EQ(42, result);
        EXPECT_EQ(1, attaches.GetCount());
        // The latest runtime detaches when the outer scope closes, the legacy one when the thread ends.
        EXPECT_EQ(1, detaches.GetCount());
        // The depth of the nested scopes is checked just for the latest version; for the legacy
        // one only the final 0 is.
        if (version == kScriptingRuntimeLatest)
        {
            EXPECT_EQ(2, inner);
            EXPECT_EQ(1, middle);
        }
        EXPECT_EQ(0, outer);
    }
}

TEST_F(ScriptingCore, DetachingTheMiddleThreadKeepsTheOthersInOrder)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << kEmulatorThreadsSkip;
    ScopedRuntimeVersion scoped(kScriptingRuntimeLatest);
    // Each barrier waits for four: the three workers and the test thread. Between two barriers the
    // list of attached threads stands still, so it can be read without a change in between.
    std::barrier attached(4), checked(4), middleGone(4), done(4);
    ThreadId ids[3] = {};
    // Passes the right to attach from worker to worker: worker i waits until it reads i and then
    // stores i + 1. Without it the order of the list would depend on the scheduler.
    std::atomic<int> turn{0};
    std::thread workers[3];
    for (int i = 0; i < 3; ++i)
    {
        workers[i] = std::thread([&, i] {
            ids[i] = Thread::GetCurrentThreadID();
            // A, B and C attach in that order.
            while (turn.load() != i)
                std::this_thread::yield();
            AttachThreadToScriptingRuntime(MonoTestRuntime::Get().GetDomain());
            turn.store(i + 1);
            attached.arrive_and_wait();
            checked.arrive_and_wait();
            // The second of the three leaves while the others stay attached. They leave after the
            // last barrier, so each worker detaches exactly once and from its own thread.
            if (i == 1)
                DetachThreadFromScriptingRuntime();
            middleGone.arrive_and_wait();
            done.arrive_and_wait();
            if (i != 1)
                DetachThreadFromScriptingRuntime();
        });
    }
    dynamic_array<ThreadId> order;
    attached.arrive_and_wait();
    GetAttachedScriptingThreads(order);
    // No assertion may leave the workers waiting at a barrier.
    EXPECT_EQ(3u, order.size());
    // Also limited by the real size, because the expectation above does not end the test when
    // fewer threads are listed.
    for (size_t i = 0; i < 3 && i < order.size(); ++i)
        EXPECT_TRUE(pthread_equal(ids[i], order[i]));
    checked.arrive_and_wait();
    middleGone.arrive_and_wait();
    // Read after the middle worker has passed its detach, so the list must hold the first and the
    // third, in that order.
    GetAttachedScriptingThreads(order);
    EXPECT_EQ(2u, order.size());
    if (order.size() == 2)
    {
        EXPECT_TRUE(pthread_equal(ids[0], order[0]));
        EXPECT_TRUE(pthread_equal(ids[2], order[1]));
    }
    done.arrive_and_wait();
    for (std::thread& worker : workers)
        worker.join();
    // The workers have ended after their own detach, so nothing may remain.
    GetAttachedScriptingThreads(order);
    EXPECT_EQ(0u, order.size());
}

TEST_F(ScriptingCore, DetachWithoutAttachAndLegacyReattachChangeNothing)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << kEmulatorThreadsSkip;
    MonoCallCounter attaches("mono_thread_attach");
    MonoCallCounter detaches("mono_thread_detach");
    {
        ScopedRuntimeVersion scoped(kScriptingRuntimeLatest);
        // A fresh thread that never attached: the detach must not bring the count below 0 or reach
        // the runtime, as the two counters confirm afterwards.
        std::thread([] {
            DetachThreadFromScriptingRuntime();
            EXPECT_EQ(0, GetScriptingThreadAttachCount());
        }).join();
    }
    EXPECT_EQ(0, attaches.GetCount());
    EXPECT_EQ(0, detaches.GetCount());
    // Legacy: the second attach finds the thread's current domain and calls nothing.
    std::thread([] {
        // The scope with the latest version has closed, so this thread runs under the version that
        // was set before. Two attaches in a row lead to one runtime call, and the single detach
        // leads to one as well.
        AttachThreadToScriptingRuntime(MonoTestRuntime::Get().GetDomain());
        AttachThreadToScriptingRuntime(MonoTestRuntime::Get().GetDomain());
        DetachThreadFromScriptingRuntime();
    }).join();
    EXPECT_EQ(1, attaches.GetCount());
    EXPECT_EQ(1, detaches.GetCount());
}

// --- Type tables and wrappers, over the engine's and the fixtures' images ---

class ScriptingTypes : public ScriptingCore
{
protected:
    // The base goes first, since it makes sure that the runtime is there before its core module
    // image is asked for.
    void SetUp() override
    {
        ScriptingCore::SetUp();
        InstallFixtureImageTable(MonoTestRuntime::Get().GetCoreModuleImage());
    }
    // Reverse of SetUp: the image table goes before the runtime provider it was installed on top
    // of.
    void TearDown() override
    {
        SetScriptingImageTableProvider(nullptr);
        ScriptingCore::TearDown();
    }
    // Looks the class up in the core module image itself, so expectations do not rest on the type
    // tables under test.
    MonoClass* EngineClass(const char* name) const
    {
        return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), "KavriEngine", name);
    }
};

// A small registry: Core types with and without classes of their own, a Physics type whose
// module assembly is absent, and a Core type whose class does not derive from Object.
struct SmallRegistry
{
    // The registry is handed pointers to the records beside it, and the records point to each
    // other as bases. The whole must therefore stay where it was built and not be copied or moved.
    TypeRegistry registry;
    TypeRecord object, component, behaviour, camera, rigidbody, application, boolType, collision;

    // The base has to be registered before the types that derive from it, as the order of calls in
    // the constructor shows. The root passes null.
    TypeRecord* Add(TypeRecord& record, const char* name, int32_t id, const TypeRecord* base, const char* module)
    {
        TypeRegistrationDesc desc = {};
        desc.init.base = base;
        desc.init.className = name;
        desc.init.module = module;
        desc.init.persistentTypeID = id;
        desc.type = &record;
        return registry.Register(desc);
    }
    SmallRegistry()
    {
        Add(object, "Object", 0, nullptr, "Core");
        Add(component, "Component", 2, &object, "Core");
        Add(behaviour, "Behaviour", 8, &component, "Core");
        Add(camera, "Camera", 20, &behaviour, "Core");
        Add(rigidbody, "Rigidbody", 54, &component, "Physics");
        // The engine type derives from Behaviour, but the managed class of the same name does not
        // derive from Object. This mismatch is what the builder has to notice.
        Add(application, "Application", 900, &behaviour, "Core");
        registry.RegisterNonObjectType(100001, &boolType, "bool", "");
        registry.RegisterNonObjectType(100002, &collision, "Collision", "");
        // Comes last, because the indices are given out over the types registered so far and the
        // class table is indexed by them.
        registry.AssignRuntimeTypeIndices();
    }
};

// Checks both products of the builder: an array with one class per runtime type index, and a list
// of class and type pairs for the way back.
TEST_F(ScriptingTypes, EveryTypeGetsItsOwnClassOrItsNearestBasesAndPairsAreSorted)
{
    SmallRegistry small;
    CommonManagedClasses common = {};
    FillCommonManagedClasses(common);
    dynamic_array<MonoClass*> classes(kMemTempAlloc);
    dynamic_array<ClassNativeTypePair> pairs(kMemTempAlloc);
    BuildScriptingTypeTables(small.registry, common, classes, pairs);
    ASSERT_EQ(small.registry.GetRuntimeTypeCount(), classes.size());
    // A type without a usable class of its own takes the one of its nearest base: Rigidbody falls
    // back to Component, and Application to Behaviour.
    struct
    {
        const TypeRecord* type;
        const char* expectedClass;
    } cases[] = {
        {&small.object, "Object"},
        {&small.component, "Component"},
        {&small.camera, "Camera"},
        {&small.rigidbody, "Component"},   // its module assembly is not loaded
        {&small.application, "Behaviour"}, // its class does not derive from Object
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type->className);
        EXPECT_EQ(EngineClass(c.expectedClass), classes[c.type->runtimeTypeIndex]);
    }
    EXPECT_EQ(nullptr, FindModuleClass("Rigidbody", "Physics"));
    EXPECT_EQ(EngineClass("Camera"), FindModuleClass("Camera", "Core"));
    // The comparison is strict, so it proves two things: the pairs are sorted by the address of
    // the class, and no class appears twice.
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(pairs[i - 1].klass), reinterpret_cast<uintptr_t>(pairs[i].klass));
    EXPECT_EQ(&small.camera, FindNativeTypeOfClassInPairs(pairs, EngineClass("Camera")));
    EXPECT_EQ(&small.boolType, FindNativeTypeOfClassInPairs(pairs, reinterpret_cast<MonoClass*>(common.booleanClass)));
    // A fallback works in one direction only. Application borrows a class going forward, but its
    // own managed class leads to no engine type.
    EXPECT_EQ(nullptr, FindNativeTypeOfClassInPairs(pairs, EngineClass("Application")));
    // Four object types have classes of their own, plus bool; int and float have no engine type here.
    EXPECT_EQ(7u, pairs.size());
}

// Adds a manager, which the wrapper functions reach without being given it. The tests here use the
// engine's real type records instead of the small registry.
class ScriptingWrappers : public ScriptingTypes
{
protected:
    void SetUp() override
    {
        ScriptingTypes::SetUp();
        m_Manager = new MonoManager(kMemManager);
        // Must come before the rebuild, because the type tables are built with the help of the
        // common classes.
        FillCommonManagedClasses(m_Manager->GetCommonManagedClassTable());
        m_Manager->RebuildTypeTables();
    }
    void TearDown() override
    {
        // Deleted first, while the image table and the runtime provider are still installed.
        delete m_Manager;
        ScriptingTypes::TearDown();
    }
    // The caller owns the result and has to end it with DeleteObject.
    Object* NewGameObject()
    {
        return ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    }
    MonoManager* m_Manager = nullptr;
};

// Follows one wrapper from creation to the deletion of its native object. There is at most one per
// object, and later requests return the same one.
TEST_F(ScriptingWrappers, OneWrapperPerObjectSurvivesACollectionAndIsClearedOnDestruction)
{
    EXPECT_EQ(nullptr, GetOrCreateScriptingWrapper(nullptr));
    Object* object = NewGameObject();
    ASSERT_NE(nullptr, object);
    MonoObject* wrapper = GetOrCreateScriptingWrapper(object);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(EngineClass("GameObject"), GetManagedObjectClass(wrapper));
    EXPECT_EQ(kHandleStrongDirect, object->GetManagedWrapper().kind);
    // A full collection between creation and use: the strong handle keeps the wrapper.
    ManagedCall::Prepare(Method("GarbageFixture", "Collect")).InvokeVoid(nullptr);
    {
        // Made after the first request, so they count only the second. Both stay at 0: no new
        // object is made, and the strong handle gives its pointer without asking the runtime.
        MonoCallCounter creations("mono_object_new");
        MonoCallCounter targets("mono_gchandle_get_target");
        EXPECT_EQ(wrapper, GetOrCreateScriptingWrapper(object));
        EXPECT_EQ(0, creations.GetCount());
        EXPECT_EQ(0, targets.GetCount());
    }
    EXPECT_EQ(object->GetInstanceID(), GetInstanceIDOfManagedObject(wrapper));
    EXPECT_EQ(object, GetNativeObjectOfWrapper(wrapper));
    // A second managed object cannot bind to a bound object.
    MonoObject* loser = NewManagedObject(EngineClass("GameObject"));
    // The object already has a wrapper, so the call returns that one and not the candidate. The
    // candidate stays unbound, and callers must go on with the returned pointer.
    EXPECT_EQ(wrapper, BindScriptingWrapper(loser, object));
    EXPECT_EQ(nullptr, GetNativeObjectOfWrapper(loser));
    EXPECT_EQ(wrapper, NewManagedObjectBound(EngineClass("GameObject"), object));
    DeleteObject(object);
    // The managed object outlives its native one here. The deletion has cleared its link, so it
    // reports instance 0 instead of a stale number.
    EXPECT_EQ(0, GetInstanceIDOfManagedObject(wrapper));
    EXPECT_EQ(0, GetInstanceIDOfManagedObject(nullptr));
}

// Checks the same fallback through the manager's own tables: Rigidbody has no class here and gets
// Component's.
TEST_F(ScriptingWrappers, ClassesComeFromTheTypeTableWithTheNearestBaseFallback)
{
    EXPECT_EQ(EngineClass("Camera"), GetManagedClassForEngineType(&kTypeRecordCamera));
    EXPECT_EQ(EngineClass("Component"), GetManagedClassForEngineType(&kTypeRecordRigidbody));
    // The root type gives null, unlike the types derived from it, so callers have to be ready for
    // no class.
    EXPECT_EQ(nullptr, GetManagedClassForEngineType(&kTypeRecordObject));
    EXPECT_EQ(&kTypeRecordCamera, m_Manager->FindNativeTypeOfClass(EngineClass("Camera")));
    EXPECT_EQ(nullptr, m_Manager->FindNativeTypeOfClass(EngineClass("Application")));
    // Creates the managed side alone. No native object is attached, so the lookup from the wrapper
    // gives null.
    MonoObject* unbound = CreateManagedInstanceForEngineType(&kTypeRecordCamera);
    ASSERT_NE(nullptr, unbound);
    EXPECT_EQ(nullptr, GetNativeObjectOfWrapper(unbound));
}

// The mapping is not one to one: the class ScriptableObject leads to the type record of
// MonoBehaviour. A class without an engine type gives null.
TEST_F(ScriptingWrappers, ClassesAndEngineTypesMapBothWays)
{
    EXPECT_EQ(&kTypeRecordMonoBehaviour, FindNativeTypeOfManagedClass(EngineClass("ScriptableObject")));
    EXPECT_EQ(&kTypeRecordCamera, FindNativeTypeOfManagedClass(EngineClass("Camera")));
    EXPECT_EQ(nullptr, FindNativeTypeOfManagedClass(EngineClass("Application")));
    const CommonManagedClasses& common = m_Manager->GetCommonManagedClassTable();
    // Plain value classes have type records too, so this lookup covers more than classes derived
    // from the engine's Object.
    MonoClass* doubleClass = reinterpret_cast<MonoClass*>(common.doubleClass);
    EXPECT_EQ(&kTypeRecordScriptingDouble, GetTypeForManagedClass(doubleClass));
    EXPECT_EQ(&kTypeRecordCamera, GetTypeForManagedClass(EngineClass("Camera")));
    EXPECT_EQ(nullptr, GetTypeForManagedClass(EngineClass("Application")));
    EXPECT_EQ(EngineClass("Camera"), GetManagedClassForTypeRecord(&kTypeRecordCamera));
    EXPECT_EQ(nullptr, GetManagedClassForTypeRecord(nullptr));
    MonoObject* systemType = GetSystemTypeForType(&kTypeRecordCamera);
    ASSERT_NE(nullptr, systemType);
    // Completes the circle: type record to System.Type object and back to the same record.
    EXPECT_EQ(&kTypeRecordCamera, GetTypeForSystemType(systemType));
    EXPECT_FALSE(IsManagedDictionaryClass(EngineClass("Camera")));
    // "Dictionary`2" is the metadata name of the generic class; the number after the backquote
    // counts its type parameters.
    EXPECT_TRUE(IsManagedDictionaryClass(g_MonoFunctions.mono_class_from_name(GetCorlibImage(), "System.Collections.Generic", "Dictionary`2")));
}

TEST_F(ScriptingWrappers, ForNativeRunsTheConstructorOfTheBoundObject)
{
    Object* object = NewGameObject();
    MonoObject* exception = nullptr;
    MonoObject* bound = NewManagedObjectForNative(FixtureClass("CtorThrows"), object, &exception);
    // The fixture class is no engine class, but binding only writes the first field.
    EXPECT_NE(nullptr, bound);
    // The constructor's exception is stored in the slot, and the object stays bound all the same,
    // as the next check shows.
    EXPECT_NE(nullptr, exception);
    EXPECT_EQ(bound, GetOrCreateScriptingWrapper(object));
    // Cuts the link before the delete, so the deletion does not meet a wrapper that is not of an
    // engine class.
    object->SetCachedScriptingObject(nullptr);
    DeleteObject(object);
}

// In each round four threads offer a candidate of their own for the same new object. Exactly one
// may be bound, every thread must be told the same winner, and the losers must stay unbound.
TEST_F(ScriptingWrappers, ThreadsRacingToBindOneObjectAgreeOnOneWrapper)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << kEmulatorThreadsSkip;
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // Five take part: four workers and the test thread. The start barrier hands the new object to
    // the workers, the finish barrier hands their results back, so the plain arrays need no lock.
    std::barrier start(kThreads + 1), finish(kThreads + 1);
    Object* object = nullptr;
    MonoObject* results[kThreads] = {};
    MonoObject* candidates[kThreads] = {};
    std::atomic<bool> stop{false};
    ScopedRuntimeVersion version(kScriptingRuntimeLatest);
    std::thread workers[kThreads];
    for (int t = 0; t < kThreads; ++t)
    {
        workers[t] = std::thread([&, t] {
            // Stays attached for all rounds, since each of them creates managed objects on this
            // thread.
            ScopedThreadAttach attach(MonoTestRuntime::Get().GetDomain());
            for (;;)
            {
                start.arrive_and_wait();
                // Read right after the start barrier. A worker that is told to stop leaves without
                // going to the finish barrier, where nobody would wait for it.
                if (stop.load())
                    break;
                candidates[t] = NewManagedObject(EngineClass("GameObject"));
                results[t] = BindScriptingWrapper(candidates[t], object);
                finish.arrive_and_wait();
            }
        });
    }
    // Problems are added up instead of asserted, because leaving the function early would abandon
    // the workers at a barrier. The loop ends after the first bad round.
    int failures = 0;
    for (int round = 0; round < kRounds && failures == 0; ++round)
    {
        object = NewGameObject();
        start.arrive_and_wait();
        finish.arrive_and_wait();
        MonoObject* winner = GetOrCreateScriptingWrapper(object);
        int winners = 0;
        for (int t = 0; t < kThreads; ++t)
        {
            // Every thread must have been given the wrapper the object really has, no matter whose
            // candidate it was.
            failures += results[t] == winner ? 0 : 1;
            if (candidates[t] == winner)
                ++winners;
            else
                failures += GetNativeObjectOfWrapper(candidates[t]) == nullptr ? 0 : 1;
        }
        // No winner would mean that a wrapper came from elsewhere, so the count must be exactly 1.
        failures += winners == 1 ? 0 : 1;
        DeleteObject(object);
    }
    // Set before the last arrival at the barrier, so each worker sees it when it wakes and ends.
    stop.store(true);
    start.arrive_and_wait();
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(0, failures);
}

// --- Managed frames ---

TEST_F(ScriptingWrappers, FramesInCompiledCodeAreNamedAndNativeOnesAreNot)
{
    int64_t address = 0;
    ManagedCall call = ManagedCall::Prepare(Method("FrameFixture", "AddressOfTarget"));
    // The managed method writes the address of its neighbour's compiled code into this 64-bit
    // variable.
    call.AddReference(&address);
    call.InvokeVoid(nullptr);
    ASSERT_NE(0, address);

    // This runtime runs without debug information: names only, file and line as they were.
    ManagedFrameInfo info;
    // Values that a lookup would not produce, so the later checks can tell "left alone" from "set
    // to nothing".
    info.line = -5;
    info.sourceFile = EngineString("before");
    // One byte past the start, so the address lies inside the method and must be matched by range,
    // not by its first byte.
    ASSERT_TRUE(DescribeManagedFrame(reinterpret_cast<const void*>(uintptr_t(address) + 1), info));
    EXPECT_EQ("Target", std::string(info.methodName.c_str()));
    EXPECT_NE(std::string::npos, std::string(info.methodFullName.c_str()).find("FrameFixture:Target (int)"));
    EXPECT_EQ("KavriTestFixtures", std::string(info.imageName.c_str()));
    EXPECT_EQ("before", std::string(info.sourceFile.c_str()));
    EXPECT_EQ(-5, info.line);

    // Native code: false, nothing touched.
    ManagedFrameInfo untouched;
    untouched.line = 77;
    untouched.methodName = EngineString("kept");
    // The address of a native helper from above serves as code the runtime did not compile.
    EXPECT_FALSE(DescribeManagedFrame(reinterpret_cast<const void*>(&ExceptionEntries), untouched));
    EXPECT_EQ(77, untouched.line);
    EXPECT_EQ("kept", std::string(untouched.methodName.c_str()));
    EXPECT_TRUE(untouched.sourceFile.empty());
}

// Only reads and sets the version number, so it runs without the fixture. The second scope
// overrides the first, and at the end they are undone in reverse order, which brings back the
// version set before the test.
TEST(ScriptingRuntimeVersion, VersionStringFollowsTheVersion)
{
    ScopedRuntimeVersion legacy(kScriptingRuntimeLegacy);
    EXPECT_STREQ("2.0", GetScriptingRuntimeVersionString());
    ScopedRuntimeVersion latest(kScriptingRuntimeLatest);
    EXPECT_STREQ("4.5", GetScriptingRuntimeVersionString());
}
} // namespace
