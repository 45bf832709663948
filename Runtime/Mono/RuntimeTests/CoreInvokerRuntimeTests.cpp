// The core method invokers against the real latest runtime and our core module: each invoker's
// argument list against its method's parameter list, the two exception channels, and the player
// positions that call them.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Player/MainLoop.h"
#include "Runtime/Player/NativeStacktrace.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

// Checks prepared managed calls without running them, then a few that do run. With an observer
// set, each core invoker hands over its call instead of invoking it, and the calls are gathered in
// a shared list to be compared with the runtime's own method signatures or with expected slot
// numbers. With the observer removed, the same invokers reach a fixture class whose handlers
// throw, log, or call back into native functions registered during set-up. Observer, list and
// captured stack are globals, so the observer has to be removed before a real call.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// A copied call keeps only its arguments: the method and the target are kept beside it.
struct ObservedCall
{
    // The invoker's entry number, used to check which invoker ran and in what order.
    int slot;
    ManagedCall call;
    MonoMethod* method;
    MonoObject* target;
};
// A global because the observer is a plain function with no state of its own; TearDown empties it,
// so each test starts with none.
std::vector<ObservedCall> s_Observed;
void Observe(int slot, const ManagedCall& call) { s_Observed.push_back({slot, call, call.method, call.targetObject}); }

// The runtime's element type codes a parameter of each argument kind may have.
std::set<int> AcceptedTypeCodes(ManagedArgumentKind kind)
{
    // The sets overlap, so the comparison is for compatibility and not for an exact type. The code
    // 0x0e, for instance, is accepted for a string argument and also for an object or reference
    // argument.
    const std::set<int> references = {0x0e, 0x12, 0x14, 0x15, 0x1c, 0x1d};
    switch (kind)
    {
        case kManagedArgumentBoolean: return {0x02};
        case kManagedArgumentInt: return {0x08, 0x09};
        case kManagedArgumentFloat: return {0x0c};
        case kManagedArgumentDouble: return {0x0d};
        case kManagedArgumentString: return {0x0e};
        case kManagedArgumentObject: return references;
        case kManagedArgumentStructPointer: return {0x0f, 0x11, 0x18};
        case kManagedArgumentArray: return {0x14, 0x1d};
        case kManagedArgumentEnum: return {0x08, 0x11};
        case kManagedArgumentInt64: return {0x0a, 0x0b};
        case kManagedArgumentUInt64: return {0x0a, 0x0b};
        case kManagedArgumentIntPtr: return {0x0f, 0x18, 0x19};
        case kManagedArgumentReference: return references;
    }
    // A kind without a case gets an empty set, which no code can match, so a newly added kind
    // fails the signature check until it is given a case here.
    return {};
}

// Every invoker once, with placeholder values: the observer takes the prepared calls.
void CallEveryInvoker()
{
    // Call this only with the observer set. The targets and pointers below are addresses of local
    // variables and not managed objects, so these calls must not reach the runtime.
    EngineString text("t");
    int64_t value = 0;
    MonoObject* slot = nullptr;
    // Instance methods need a non-null target, because the signature check expects a target
    // exactly when the method is an instance method. The address only has to be non-null.
    MonoObject* target = reinterpret_cast<MonoObject*>(&value);
    InvokeApplicationCallLogCallback(text, text, 0, false);
    InvokeApplicationCallLowMemory();
    InvokeApplicationInvokeOnBeforeRender();
    InvokeAsyncOperationInvokeCompletionEvent(target);
    InvokeAttributeHelperEngineCheckIsEditorScript(nullptr);
    InvokeAttributeHelperEngineGetDefaultExecutionOrderFor(nullptr);
    InvokeAttributeHelperEngineGetParentTypeDisallowingMultipleInclusion(nullptr);
    InvokeAttributeHelperEngineGetRequiredComponents(nullptr);
    InvokeCameraFireOnPostRender(nullptr);
    InvokeCameraFireOnPreCull(nullptr);
    InvokeCameraFireOnPreRender(nullptr);
    InvokeClassLibraryInitializerInit();
    InvokeNativeCSSNodeMeasureInvoke(nullptr, 0.0f, 0, 0.0f, 0, nullptr);
    InvokeCullingGroupSendEvents(nullptr, nullptr, 0);
    // With its method missing from the core module, this invoker makes no call at all; the one for
    // EnumInfo below behaves the same. The expected count allows for both.
    InvokeDiagnosticSwitchAppendDiagnosticSwitchToList(nullptr, text, text, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    InvokeDisplayFireDisplaysUpdated();
    InvokeDisplayRecreateDisplayList(nullptr);
    InvokeEnumInfoCreateEnumInfoFromNativeEnum(nullptr, nullptr, nullptr, false);
    InvokeRenderPipelineManagerCleanupRenderPipeline();
    InvokeRenderPipelineManagerDoRenderLoop_Internal(nullptr, nullptr, nullptr);
    InvokeISerializationCallbackReceiverOnAfterDeserialize(target);
    InvokeISerializationCallbackReceiverOnBeforeSerialize(target);
    InvokeManagedStreamHelpersManagedStreamLength(nullptr, nullptr);
    InvokeManagedStreamHelpersManagedStreamRead(nullptr, 0, 0, nullptr, nullptr);
    InvokeManagedStreamHelpersManagedStreamSeek(0, &value, nullptr, nullptr);
    InvokePlayerConnectionConnectedCallbackInternal(0);
    InvokePlayerConnectionDisconnectedCallback(0);
    InvokePlayerConnectionMessageCallbackInternal(nullptr, 0, 0, text);
    InvokePlayableAssetInternal_CreatePlayable(nullptr, &value, nullptr, nullptr);
    InvokePlayableAssetInternal_GetPlayableAssetDuration(nullptr, nullptr);
    InvokeRectTransformSendReapplyDrivenProperties(nullptr);
    InvokeSceneManagerInternal_ActiveSceneChanged(&value, &value);
    InvokeSceneManagerInternal_SceneLoaded(&value, 0);
    InvokeSceneManagerInternal_SceneUnloaded(&value);
    InvokeSendMouseEventsDoSendMouseEvents(0);
    InvokeSendMouseEventsSetMouseMoved();
    InvokeSetupCoroutineInvokeMember(nullptr, text, nullptr);
    InvokeSetupCoroutineInvokeMoveNext(nullptr, nullptr);
    InvokeStackTraceUtilityExtractStackTrace();
    InvokeStackTraceUtilityPostprocessStacktrace(text, false);
    InvokeStackTraceUtilityExtractStringFromExceptionInternal(nullptr, &slot, &slot);
    InvokeStackTraceUtilitySetProjectFolder(text);
    InvokeSpriteAtlasManagerRequestAtlas(text);
    InvokeKavriSynchronizationContextExecuteTasks();
    InvokeKavriSynchronizationContextInitializeSynchronizationContext();
    InvokeDictationRecognizerInvokeCompletedEvent(target, 0);
    InvokeDictationRecognizerInvokeErrorEvent(target, text, 0);
    InvokeDictationRecognizerInvokeHypothesisGeneratedEvent(target, text);
    InvokeDictationRecognizerInvokeResultGeneratedEvent(target, text, 0);
    InvokePhraseRecognitionSystemInvokeErrorEvent(0);
    InvokePhraseRecognitionSystemInvokeStatusChangedEvent(0);
    InvokePhraseRecognizerInvokePhraseRecognizedEvent(target, text, 0, nullptr, 0, 0);
    InvokePhraseRecognizerMarshalSemanticMeaning(nullptr, nullptr, nullptr, 0);
}

// KavriTest.Invokers.ThrowingHandlers::NativeWarning()
void NativeWarningCall()
{
    // Runs as an internal call, so the script that called it is still on the stack when the entry
    // is reported. That is what lets the log add the script's stack trace.
    ReportLogEntry("scripted warning", 0, "", 0, kLogModeWarning, 0);
}

// KavriTest.Invokers.ThrowingHandlers::CaptureNativeFrames()
NativeStacktrace s_Captured;
// The capture has to happen inside the internal call, while the script's frames are still on the
// stack. The result is kept in the global for the test to read once the script has returned.
void CaptureNativeFramesCall()
{
    s_Captured.frames.clear();
    CaptureNativeStacktrace(s_Captured, 64, 0);
}

// Looked up anew at each use, so no class pointer is kept from one test's script manager to the
// next.
MonoClass* InvokerFixtureClass()
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Invokers", "ThrowingHandlers");
}

// Calls a static fixture method that takes no arguments, as none are added to the prepared call.
// Passing a slot for the exception keeps it out of the log, and the check then turns it into a
// test failure.
void CallFixture(const char* methodName)
{
    ManagedCall call = ManagedCall::Prepare(FindManagedMethodByName(InvokerFixtureClass(), methodName, -1));
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << methodName;
}

class CoreInvokers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        // The names must match the managed namespace, class and method exactly, and they are
        // registered before a script calls them, which is when the runtime needs the native
        // address.
        g_MonoFunctions.mono_add_internal_call("KavriTest.Invokers.ThrowingHandlers::NativeWarning",
            reinterpret_cast<const void*>(&NativeWarningCall));
        g_MonoFunctions.mono_add_internal_call("KavriTest.Invokers.ThrowingHandlers::CaptureNativeFrames",
            reinterpret_cast<const void*>(&CaptureNativeFramesCall));
        // A fatal failure in SetUp keeps the test body from running, so a fixture assembly without
        // this class is reported once, here.
        ASSERT_NE(nullptr, InvokerFixtureClass());
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        // Done before the fixture is called below, so that the observer does not outlast the test
        // that set it.
        SetCoreInvokerObserver(nullptr);
        s_Observed.clear();
        // Called after each test that got a manager, including those that did not call Install.
        if (m_Manager != nullptr)
            CallFixture("Remove");
        DestroyFixtureScriptManager(m_Manager);
    }
    MonoManager* m_Manager = nullptr;
};
}

// A wrong argument list would otherwise show up only when the runtime invoked the method. Here the
// count, the kinds and the presence of a target are compared with the method's signature, with
// nothing invoked.
TEST_F(CoreInvokers, EachArgumentListMatchesItsMethodInTheCoreModule)
{
    SetCoreInvokerObserver(Observe);
    CallEveryInvoker();
    SetCoreInvokerObserver(nullptr);
    // The two quiet entries make no call at all while the core module lacks their methods.
    const CoreScriptingClasses& table = GetCoreScriptingClasses();
    // CallEveryInvoker makes 53 calls. If both quiet methods are missing, 51 are expected, and
    // with one missing 52. Adding an invoker means adding a call there and raising this number.
    const size_t quietMissing = (table.diagnosticSwitchAppendDiagnosticSwitchToList == nullptr ? 1 : 0) +
        (table.enumInfoCreateEnumInfoFromNativeEnum == nullptr ? 1 : 0);
    ASSERT_EQ(53u - quietMissing, s_Observed.size());

    int checkedMethods = 0;
    for (const ObservedCall& observed : s_Observed)
    {
        const ManagedCall& call = observed.call;
        MonoMethod* method = observed.method;
        // An invoker whose method is missing still prepares a call, apart from the two quiet ones.
        // It counts towards the total but has no signature to compare.
        if (method == nullptr)
            continue; // the core module does not define this one (yet)
        ++checkedMethods;
        SCOPED_TRACE("slot " + std::to_string(observed.slot) + " " + GetManagedMethodName(method));
        EXPECT_EQ(IsManagedMethodInstance(method), observed.target != nullptr);
        // Fatal, because the loop uses the same index for the arguments and for the method's
        // parameters.
        ASSERT_EQ(GetManagedMethodParameterCount(method), call.GetArgumentCount());
        for (int i = 0; i < call.GetArgumentCount(); ++i)
        {
            const int code = GetManagedTypeCode(GetManagedMethodParameterType(method, i));
            EXPECT_EQ(1u, AcceptedTypeCodes(call.GetArgumentKind(i)).count(code))
                << "argument " << i << " of kind " << call.GetArgumentKind(i) << " for a parameter of type code " << code;
        }
    }
    // The methods our core module defines are all checked; the table build found them.
    EXPECT_GT(checkedMethods, 40);
}

// Goes through both ways an exception can leave an invoker. With a slot from the caller it is
// stored there and nothing is logged; without one it is logged once, as an exception, with
// instance 0. An invoker that returns a bool gives false either way.
TEST_F(CoreInvokers, AnExceptionGoesToTheCallersSlotOrIsLoggedOnceWithInstanceZero)
{
    // Adds the script handlers that throw; the invokers below reach them through the events they
    // raise.
    CallFixture("Install");
    {
        LogTestCapture capture;
        MonoObject* exception = nullptr;
        InvokeApplicationCallLowMemory(&exception);
        EXPECT_NE(nullptr, exception);
        EXPECT_FALSE(InvokeSpriteAtlasManagerRequestAtlas(EngineString("tag"), &exception));
        EXPECT_NE(nullptr, exception);
        EXPECT_TRUE(capture.listened.empty());
    }
    {
        // Each block has its own capture, so the count of one does not include entries from the
        // blocks before.
        LogTestCapture capture;
        InvokeApplicationCallLowMemory();
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(kLogTypeException, LogTypeFromMode(capture.listened[0].mode));
        EXPECT_EQ(0, capture.listened[0].instanceID);
        EXPECT_NE(std::string::npos, capture.listened[0].text.find("memoryLow handler threw"));
    }
    {
        LogTestCapture capture;
        EXPECT_FALSE(InvokeSpriteAtlasManagerRequestAtlas(EngineString("tag")));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(0, capture.listened[0].instanceID);
        EXPECT_NE(std::string::npos, capture.listened[0].text.find("atlasNeeded handler threw for tag"));
    }
}

// The observer first shows which invokers the player positions reach, and in what order, without
// running scripts. Then it is removed and one position is run for real.
TEST_F(CoreInvokers, ThePlayerCallsThemAtItsPositionsAndOnLowMemory)
{
    RegisterPlayerLoopCallbacks();
    SetCoreInvokerObserver(Observe);
    PlayerLoopSlot(kPlayerLoopSynchronizationContextTasks)();
    GetPlayerLoopSlots().beforeRenderHook();
    HandleLowMemory();
    SetCoreInvokerObserver(nullptr);
    std::vector<int> slots;
    for (const ObservedCall& observed : s_Observed)
        slots.push_back(observed.slot);
    // In the order of the three calls above: 155 for the synchronization tasks, 5 for the
    // before-render hook and 4 for low memory.
    EXPECT_EQ((std::vector<int>{155, 5, 4}), slots);

    // And for real: the before-render handler a script added runs.
    CallFixture("Install");
    // With the observer gone the call reaches the script. The log was cleared in SetUp, so the
    // handler's line has to be the only one.
    GetPlayerLoopSlots().beforeRenderHook();
    EXPECT_EQ((std::vector<std::string>{"beforeRender"}), MonoTestRuntime::Get().GetTestLogLines());
}

TEST_F(CoreInvokers, TheHandleBackendCompletesAnAsynchronousOperationThroughItsInvoker)
{
    InstallScriptingRuntimeProvider();
    int64_t operation = 0;
    s_Observed.clear();
    SetCoreInvokerObserver(Observe);
    // The address of a local stands in for the managed operation. It is not used as an object,
    // since the observer takes the call; the check is that the same pointer arrives as the target.
    InvokeManagedAsyncCompletion(&operation);
    SetCoreInvokerObserver(nullptr);
    ASSERT_EQ(1u, s_Observed.size());
    EXPECT_EQ(10, s_Observed[0].slot);
    EXPECT_EQ(reinterpret_cast<MonoObject*>(&operation), s_Observed[0].target);
}

TEST_F(CoreInvokers, AReportFromAScriptCarriesTheScriptsStackTraceThroughTheLogSeam)
{
    InstallScriptingRuntimeSeams();
    std::string warning;
    {
        // The inner scope ends the capture before the seams are removed; the warning text is
        // copied out for the check that follows.
        LogTestCapture capture;
        CallFixture("WarnFromScript");
        for (const CapturedListenerCall& call : capture.listened)
            if (call.text.find("scripted warning") != std::string::npos)
                warning = call.text;
    }
    // Removing the seams takes the handle backend with them; the harness's comes back.
    RemoveScriptingRuntimeSeams();
    InstallScriptingRuntimeProvider();
    // If the warning was not captured the string is empty, and the search fails as it should.
    EXPECT_NE(std::string::npos, warning.find("ThrowingHandlers:WarnFromScript")) << warning;
}

// The script calls the native capture, and only afterwards are the stored frames matched to
// managed methods. The check looks for one name anywhere in the list and does not fix the frame
// order or depth.
TEST_F(CoreInvokers, ANativeStackCapturedUnderAScriptNamesItsManagedFrames)
{
    CallFixture("CaptureFromScript");
    // Fatal, as too short a capture would make the search for a managed frame meaningless.
    ASSERT_GT(s_Captured.frames.size(), 2u);
    std::vector<std::string> methods;
    for (const ManagedStackFrame& frame : GetManagedStackFrames(s_Captured))
        methods.push_back(frame.methodName.c_str());
    // The walk reaches the internal call's managed wrapper; without unwind records for compiled code
    // it may end there.
    EXPECT_NE(methods.end(), std::find(methods.begin(), methods.end(), "CaptureNativeFrames")) << testing::PrintToString(methods);
    // The text form keeps every frame; the C library names compiled frames by address, not "???",
    // so they stay untagged.
    EXPECT_FALSE(FormatStackFrames(s_Captured).empty());
}
