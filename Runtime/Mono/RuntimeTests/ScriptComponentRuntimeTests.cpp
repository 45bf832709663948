// The script component's lifecycle against the real latest runtime: the fixtures' scripts
// (KavriTest.Lifecycle) log every callback, and the tests compare whole sequences through
// attachment, the delayed Start call, the per-frame managers, disabling, deactivation and
// destruction, including scripts that destroy their own component inside a callback.
#include "Runtime/Bindings/CameraBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Manager/Coroutine.h"
#include "Runtime/Mono/Manager/EnabledPropertyBinding.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/ScriptGameObjects.h"
#include "Runtime/Mono/Manager/ScriptMethodCalls.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfacesTestSupport.h"
#include "Runtime/Objects/ObjectGUIState.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerSubsystemProvider.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"
#include "Runtime/Threads/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Resolves a script by its simple name in the fixtures image. The tests also compare this pointer
// with what GetManagedClass() reports, so a lookup has to give the same class that MakeScript
// bound. A misspelt name shows up as the non-null expectation in MakeScript, which prints the
// name.
MonoClass* LifecycleClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Lifecycle", name);
}

// KavriTest.Lifecycle.NativeTest::DestroyImmediate(Object)
void DestroyImmediateCall(MonoObject* target)
{
    // Runs while the calling script callback is still on the stack. That is why the OnDisable and
    // OnDestroy lines of the destroyed component land in the middle of the callback's own lines,
    // as in "Awake", "OnDisable", "OnDestroy", "Awake end".
    DestroyObjectImmediate(GetNativeObjectOfWrapper(target), false);
}

// The operation the yield tests wait for; done once the test says so.
class TestOperation : public AsyncOperation
{
public:
    // The test that makes the operation owns its first reference and gives it back with Release()
    // at the end. A coroutine waiting for the operation adds one, so the count reads 2 while it
    // waits and 1 again once it was resumed.
    TestOperation() : AsyncOperation(kMemDefault) {}
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    // Setting the flag resumes nobody by itself. The tests follow it with InvokeCompletionEvent(),
    // which is the step that wakes the waiting coroutine.
    bool done = false;
};
// The managed AsyncOperation that scripts fetch through PendingOperationCall. Its first field
// holds the address of a native TestOperation, so a test sets it before the start pass that reads
// it and clears it before releasing the native object.
MonoObject* s_PendingOperation = nullptr;
MonoObject* PendingOperationCall() { return s_PendingOperation; }

// Messages of this program, sent straight to the script component's handler.
MessageIdentifier kTestInt("OnKavriTestInt", MessageIdentifier::kSendToScripts, &kTypeRecordInt);
// The type record given here states the parameter the message carries. The MessageData sent with
// it names the same record and packs the value into an intptr_t; for a float that means its raw
// bits, not a converted integer.
MessageIdentifier kTestFloat("OnKavriTestFloat", MessageIdentifier::kSendToScripts, &kTypeRecordFloat);
MessageIdentifier kTestBool("OnKavriTestBool", MessageIdentifier::kSendToScripts, &kTypeRecordBool);
// With kSenderOption the message reaches an enabled behaviour but not a disabled one. kTestInt
// lacks the flag and is delivered in both states, which the message table checks side by side.
MessageIdentifier kTestEnabledOnly("OnKavriTestEnabledOnly", MessageIdentifier::kSendToScripts | MessageIdentifier::kSenderOption);
// A masked message takes one bit, 1u << messageID, in the behaviour's supported-message mask. Its
// id therefore has to stay below 32, which depends on how FinalizeMessageIdentifiers numbers the
// messages.
MessageIdentifier kTestMasked("OnKavriTestMasked", MessageIdentifier::kSendToScripts | MessageIdentifier::kUseScriptMask);
// Without kSendToScripts a script is not asked at all, so HasScriptMessageHandler answers false
// for this one.
MessageIdentifier kTestHidden("OnKavriTestHidden", MessageIdentifier::kUseScriptMask);
// The intptr_t carries a managed object here, and its class is checked against the parameter of
// the script's method before the call is made.
MessageIdentifier kTestManaged("OnKavriTestManaged", MessageIdentifier::kSendToScripts, &kTypeRecordMonoObject);
// The native component travels as a pointer and arrives in the script as its managed wrapper.
MessageIdentifier kTestObject("OnKavriTestObject", MessageIdentifier::kSendToScripts, &kTypeRecordComponent);
MessageIdentifier kTestRoutine("OnKavriTestRoutine", MessageIdentifier::kSendToScripts);

// Which threads freed coroutine records.
std::atomic<int> s_FreedOnMain{0};
// Atomic because the observer may be called from the runtime's finaliser thread as well as from
// the main thread. The counters live as long as the program, so a test zeroes those it reads
// before it installs CountFreed.
std::atomic<int> s_FreedElsewhere{0};
void CountFreed(const Coroutine*)
{
    if (CurrentThreadIsMainThread())
        ++s_FreedOnMain;
    else
        ++s_FreedElsewhere;
}

// One string per logged callback, in the order logged. Comparing whole vectors makes a missing,
// extra or reordered callback fail alike.
typedef std::vector<std::string> Lines;

// Each test gets fresh script, delayed-call and per-frame managers and a known clock. A typical
// test makes a script, attaches it to a game object, drives the passes by hand and compares what
// Take() returns after each step. Nothing advances by itself: Start needs RunStartPass or a
// per-frame call, and time needs NextFrame.
class ScriptComponent : public ::testing::Test
{
protected:
    // The order matters: the fixture's script manager and the native calls come before any script
    // class is used, message numbers before any method table, and the behaviour managers and
    // execution-order table before the first behaviour is attached. The log is emptied last, so
    // setup leaves no lines for the first Take().
    void SetUp() override
    {
        // SetUp may end here, before the managers below exist. TearDown still runs in that case,
        // which is why it tests m_Delayed for null.
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        // The string has to match the managed declaration exactly, as Namespace.Class::Method, and
        // the native signature has to match it too. Mono binds by name and cannot check the C++
        // function's parameters.
        g_MonoFunctions.mono_add_internal_call("KavriTest.Lifecycle.NativeTest::DestroyImmediate",
            reinterpret_cast<const void*>(&DestroyImmediateCall));
        g_MonoFunctions.mono_add_internal_call("KavriTest.Lifecycle.NativeTest::PendingOperation",
            reinterpret_cast<const void*>(&PendingOperationCall));
        RegisterCoroutineInternalCalls();
        // Number this program's messages with the engine's, before any method table is built.
        FinalizeMessageIdentifiers();
        // Fixed starting values make waits repeatable whatever ran earlier in the process. Time
        // starts at 1.0 and the frame count at 10, so after three NextFrame calls they are about
        // 1.3 and 13.
        TimeManagerClocks& clocks = GetTimeManagerClocks();
        clocks.fixedTime = clocks.frameTime = clocks.currentTime = 1.0;
        clocks.frameCount = 10;
        // The cleanup comes first so that the initialisation does not build on managers made
        // before this test. TearDown cleans up once more.
        BehaviourCleanupClass();
        BehaviourInitializeClass();
        CreateExecutionOrderTable();
        // Made with KAVRI_NEW rather than ProduceObject, so the instance id has to be assigned by
        // hand. The manager table then lets engine code find it when it queues a Start call or a
        // coroutine's resumption, while the tests drive the same object through m_Delayed.
        m_Delayed = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, m_Delayed);
        MonoTestRuntime::Get().ClearTestLog();
    }
    // Takes things down from the users to what they use: behaviours, then game objects, then the
    // delayed calls, then the class-wide managers, and the script manager last. Behaviours hold
    // managed instances and script caches, so they have to go while those are still there.
    void TearDown() override
    {
        // Behaviours the tests did not destroy themselves.
        DeleteTrackedBehaviours();
        // The tracked behaviours were taken off their game objects above, so destroying the scene
        // objects cannot delete one of them a second time.
        m_Objects.reset();
        if (m_Delayed != nullptr)
            DeleteObject(m_Delayed);
        // The table keeps a plain pointer, and without this the slot would still name the deleted
        // manager when the next test starts.
        SetManagerByIndex(kManagerDelayedCallManager, nullptr);
        BehaviourCleanupClass();
        DestroyExecutionOrderTable();
        DestroyFixtureScriptManager(m_Manager);
    }

    // The behaviours made so far, taken off their game objects first; before the scripts they use go.
    void DeleteTrackedBehaviours()
    {
        // Ids are kept instead of pointers because many tests, and some scripts, destroy the
        // behaviour themselves. The lookup then finds nothing and the entry is skipped, where a
        // stored pointer would dangle.
        for (int32_t id : m_BehaviourIDs)
            if (Object* object = FindObjectByInstanceID(id))
            {
                // A behaviour that was never attached has no game object and goes straight to
                // DeleteObject. For an attached one the removal only breaks the link; deleting it
                // remains this loop's job.
                if (GameObject* gameObject = static_cast<MonoBehaviour*>(object)->GetGameObjectPtr())
                    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(static_cast<Component*>(object))));
                DeleteObject(object);
            }
        // Emptying the list allows a second call. Tests that delete their own MonoScript objects
        // call this first, and TearDown then finds nothing left to do.
        m_BehaviourIDs.clear();
    }

    // A behaviour of the class, bound to a new instance, not yet attached.
    MonoBehaviour* MakeScript(const char* className, int32_t executionOrder = 0)
    {
        // Builds the behaviour in the order it depends on: the native object, then the script
        // cache, which brings the class and execution order, then the managed instance of that
        // class. Callbacks do not run yet, because the behaviour is on no game object. The checks
        // are EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_NE(nullptr, behaviour);
        MonoClass* klass = LifecycleClass(className);
        EXPECT_NE(nullptr, klass) << className;
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, executionOrder));
        EXPECT_TRUE(behaviour->CreateManagedInstance(true));
        // Recorded before the caller can attach the behaviour, so it is cleaned up even if the
        // test stops early.
        m_BehaviourIDs.push_back(behaviour->GetInstanceID());
        return behaviour;
    }
    // On an active game object Awake and OnEnable run inside AddComponentInternal. A script that
    // destroys itself there leaves the returned pointer dangling, so the tests of such scripts
    // call MakeScript, note the id and attach the behaviour themselves.
    MonoBehaviour* AttachScript(GameObject* gameObject, const char* className, int32_t executionOrder = 0)
    {
        MonoBehaviour* behaviour = MakeScript(className, executionOrder);
        gameObject->AddComponentInternal(behaviour);
        return behaviour;
    }
    // Game objects made here share the name "G", and the expected texts about missing scripts and
    // inactive game objects contain that name.
    GameObject* MakeGameObject(bool active = true, GameObject* parent = nullptr)
    {
        return Objects().MakeGameObject("G", parent, active);
    }
    // Created on first use and owned by the fixture until TearDown resets it, so game objects live
    // to the end of the test unless the test destroys them.
    SceneObjects& Objects()
    {
        if (!m_Objects)
            m_Objects.reset(new SceneObjects());
        return *m_Objects;
    }
    // What the scripts logged since the last call.
    Lines Take()
    {
        // The lines are copied out before the log is cleared, so two calls in a row give the lines
        // once and then an empty list. Tests also call it without using the result, to drop lines
        // they are not about.
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }
    // Start is a delayed call, and this is the pass that runs it. The clock stays where it is, so
    // a coroutine that Start begins and that yields null does not resume in the same pass; it
    // waits for a later frame.
    void RunStartPass() { m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate); }
    // The four delayed-call passes of one frame, after the clock moved on by 0.1 s.
    void NextFrame()
    {
        // Only the clock moves here; the caller runs the passes it wants afterwards. The three
        // times are set equal so that waits on scaled, fixed and current time see the same moment:
        // 1.0 becomes 1.1 after the first call and about 1.2 after the second.
        TimeManagerClocks& clocks = GetTimeManagerClocks();
        ++clocks.frameCount;
        clocks.frameTime += 0.1;
        clocks.fixedTime = clocks.currentTime = clocks.frameTime;
    }
    MonoObject* Box(MonoClass* klass, const void* value) { return BoxManagedValue(klass, value); }
    // The engine's table of common classes and Mono's own API name the same class by different
    // pointer types; the cast changes only the static type.
    MonoClass* CommonClass(ScriptingClass* klass) { return reinterpret_cast<MonoClass*>(klass); }
    size_t CoroutineCount(MonoBehaviour* behaviour)
    {
        // The behaviour holds the head of a circular list and the head itself is no coroutine. An
        // empty list has head.next pointing back at the head, so the loop body does not run and
        // the count is 0.
        size_t count = 0;
        CoroutineListNode& head = behaviour->GetActiveCoroutines();
        for (CoroutineListNode* node = head.next; node != &head; node = node->next)
            ++count;
        return count;
    }
    MonoObject* CallStatic(const char* className, const char* methodName)
    {
        // No argument is added to the call, so the static method has to take none. A thrown
        // exception fails the test here instead of being handed back to the caller.
        MonoMethod* method = FindManagedMethodByName(LifecycleClass(className), methodName, -1);
        EXPECT_NE(nullptr, method) << methodName;
        ManagedCall call = ManagedCall::Prepare(method);
        MonoObject* exception = nullptr;
        MonoObject* result = call.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
        return result;
    }
    void RunFrame()
    {
        // Update comes before LateUpdate as in a real frame. Fixed updates and delayed calls are
        // left out, so a test adds them where it needs them. A behaviour whose Start is still
        // pending gets it from the first of these calls.
        GetUpdateBehaviourManager()->Update();
        GetLateUpdateBehaviourManager()->Update();
    }
    // Asks by id, so it may be used after the behaviour was freed, when touching the old pointer
    // would be undefined.
    bool Alive(int32_t id) const { return FindObjectByInstanceID(id) != nullptr; }

    MonoManager* m_Manager = nullptr;
    // Owned by the fixture through a plain pointer, although the manager table names it too.
    // TearDown deletes it and empties the table's slot.
    DelayedCallManager* m_Delayed = nullptr;
    std::unique_ptr<SceneObjects> m_Objects;
    std::vector<int32_t> m_BehaviourIDs;
};
}

// Walks one behaviour through its whole life, taking the log after each step. Attaching gives
// Awake and OnEnable at once, Start waits for the delayed pass, and a disabled behaviour receives
// no frame calls. Enabling it again repeats OnEnable but neither Awake nor Start.
TEST_F(ScriptComponent, FullLifecycleRunsEachCallbackInOrder)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Everything");
    EXPECT_EQ((Lines{"__internalAwake", "Awake", "OnEnable"}), Take());
    EXPECT_TRUE(behaviour->IsAwakeCalled());
    EXPECT_FALSE(behaviour->IsStartCalled());

    RunStartPass();
    EXPECT_EQ((Lines{"Main", "Start"}), Take());
    RunFrame();
    // Fixed updates have a manager of their own that RunFrame does not touch, so their line comes
    // last here purely because of the order of these calls.
    GetFixedUpdateBehaviourManager()->Update();
    EXPECT_EQ((Lines{"Update", "LateUpdate", "FixedUpdate"}), Take());

    behaviour->SetEnabled(false);
    EXPECT_EQ((Lines{"OnDisable"}), Take());
    RunFrame();
    EXPECT_EQ(Lines{}, Take());
    behaviour->SetEnabled(true);
    EXPECT_EQ((Lines{"OnEnable"}), Take());
    // The start pass is run again on purpose: a second Start queued by the enabling would show up
    // in the lines compared below.
    RunStartPass();
    RunFrame();
    EXPECT_EQ((Lines{"Update", "LateUpdate"}), Take()) << "Awake and Start run once";

    // Read before the destruction, since the pointer is invalid after it.
    const int32_t id = behaviour->GetInstanceID();
    DestroyObjectImmediate(behaviour, false);
    EXPECT_EQ((Lines{"OnDisable", "OnDestroy"}), Take());
    EXPECT_FALSE(Alive(id));
}

// Update arrives here while Start is still queued. The per-frame call notices this and runs Start
// itself, so a script does not see Update first. The queued call is then a leftover: the later
// start pass logs nothing, and the second Update adds just its own line.
TEST_F(ScriptComponent, PerFrameCallBeforeTheDelayedPassRunsStartFirstAndOnlyOnce)
{
    GameObject* gameObject = MakeGameObject();
    AttachScript(gameObject, "Everything");
    Take();
    GetUpdateBehaviourManager()->Update();
    EXPECT_EQ((Lines{"Main", "Start", "Update"}), Take());
    RunStartPass();
    GetUpdateBehaviourManager()->Update();
    EXPECT_EQ((Lines{"Update"}), Take());
}

// Attaching to an active game object queues Start, and disabling before the pass withdraws it, so
// the pass logs nothing. Start is postponed rather than lost: enabling queues it afresh and the
// next pass runs it. Awake is not repeated.
TEST_F(ScriptComponent, EnabledAndDisabledBeforeThePassNeverStarts)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Plain");
    behaviour->SetEnabled(false);
    EXPECT_EQ((Lines{"Awake", "OnEnable", "OnDisable"}), Take());
    RunStartPass();
    EXPECT_EQ(Lines{}, Take());
    behaviour->SetEnabled(true);
    RunStartPass();
    EXPECT_EQ((Lines{"OnEnable", "Start"}), Take());
}

// The edge cases of attachment and destruction: what each script logs from attaching it (after
// the given preparation) through one delayed pass and one frame, and whether it survives.
TEST_F(ScriptComponent, EdgeCaseSequences)
{
    // The expected lines run from the attachment to the end of one frame. With a disabled load
    // Awake still runs, because it depends on the game object being active and not on the enabled
    // flag, while OnEnable and Start stay away.
    struct Case
    {
        const char* name;
        const char* className;
        bool activeParent;
        bool disabledAtLoad;
        Lines expected;
        bool survives;
    } cases[] = {
        {"inactive parent", "Plain", false, false, {}, true},
        {"disabled at load", "Plain", true, true, {"Awake"}, true},
        // The Awake flag is set first, so the destruction inside Awake still disables and destroys.
        {"destroy inside Awake", "DestroyInAwake", true, false, {"Awake", "OnDisable", "OnDestroy", "Awake end"}, false},
        {"destroy inside OnEnable", "DestroyInOnEnable", true, false, {"Awake", "OnEnable", "OnDisable", "OnDestroy"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* parent = MakeGameObject(c.activeParent);
        // The child is active itself; what differs between the rows is its parent. The first row
        // therefore shows that activity in the hierarchy decides, not the object's own flag.
        GameObject* child = MakeGameObject(true, parent);
        MonoBehaviour* behaviour = MakeScript(c.className);
        if (c.disabledAtLoad)
            behaviour->SetEnabled(false);
        // Taken before attaching, because two of the scripts destroy their behaviour inside
        // AddComponentInternal and the pointer is dead when that returns.
        const int32_t id = behaviour->GetInstanceID();
        child->AddComponentInternal(behaviour);
        if (Alive(id))
        {
            RunStartPass();
            RunFrame();
        }
        EXPECT_EQ(c.expected, Take());
        EXPECT_EQ(c.survives, Alive(id));
    }
}

// While the parent is inactive, attaching logs nothing at all, not even Awake. Activating the
// parent wakes the child's script and queues Start, which the following pass runs before the first
// Update. Deactivating the parent again only disables the script; it is neither destroyed nor put
// back to sleep.
TEST_F(ScriptComponent, InactiveParentDefersTheWholeStartUntilActivation)
{
    GameObject* parent = MakeGameObject(false);
    GameObject* child = MakeGameObject(true, parent);
    AttachScript(child, "Plain");
    EXPECT_EQ(Lines{}, Take());
    parent->SetActive(true);
    RunStartPass();
    RunFrame();
    EXPECT_EQ((Lines{"Awake", "OnEnable", "Start", "Update"}), Take());
    parent->SetActive(false);
    EXPECT_EQ((Lines{"OnDisable"}), Take());
}

// Disabling before the attachment costs the script OnEnable and Start but not Awake. Both follow
// once it is enabled, and Awake does not run a second time.
TEST_F(ScriptComponent, DisabledAtLoadGetsOnEnableAndStartWhenEnabledLater)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = MakeScript("Plain");
    behaviour->SetEnabled(false);
    gameObject->AddComponentInternal(behaviour);
    EXPECT_EQ((Lines{"Awake"}), Take());
    behaviour->SetEnabled(true);
    RunStartPass();
    EXPECT_EQ((Lines{"OnEnable", "Start"}), Take());
}

TEST_F(ScriptComponent, DestroyInsideOnDisableStopsTheRestOfTheSequence)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "DestroyInOnDisable");
    Take();
    // The behaviour is freed inside SetEnabled, so the id has to be read first and the pointer
    // must not be used after that call.
    const int32_t id = behaviour->GetInstanceID();
    LogTestCapture capture;
    behaviour->SetEnabled(false);
    // The destruction inside OnDisable runs OnDestroy; the outer sequence's OnDisableINTERNAL never runs.
    EXPECT_EQ((Lines{"OnDisable", "OnDestroy"}), Take());
    EXPECT_FALSE(Alive(id));
}

// The capture has to exist before the attachment, because Awake throws inside it. The exception
// turns the enabled flag off, which logs OnDisable although OnEnable never ran. No per-frame
// manager calls the script afterwards.
TEST_F(ScriptComponent, ExceptionInAwakeDisablesTheBehaviour)
{
    GameObject* gameObject = MakeGameObject();
    LogTestCapture capture;
    MonoBehaviour* behaviour = AttachScript(gameObject, "ThrowInAwake");
    EXPECT_EQ((Lines{"Awake", "OnDisable"}), Take());
    EXPECT_FALSE(behaviour->GetEnabled());
    RunFrame();
    EXPECT_EQ(Lines{}, Take());
    // Entries are counted by the exception's text, so unrelated log entries do not disturb the
    // result. What matters is that the same exception is not reported twice on its way out.
    int exceptions = 0;
    for (const CapturedListenerCall& call : capture.listened)
        if (call.text.find("awake failed") != std::string::npos)
            ++exceptions;
    EXPECT_EQ(1, exceptions);
}

// The exception is one entry carrying the behaviour's instance id; the behaviour stays in its
// manager and its later frames run.
TEST_F(ScriptComponent, ExceptionInUpdateIsOneEntryOfTheBehaviourAndLaterFramesRun)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "ThrowInSecondUpdate");
    LogTestCapture capture;
    // Four frames, of which the second throws. "Update 3" and "Update 4" show that the manager
    // kept the behaviour listed and went on calling it, in contrast to a throwing Awake, which
    // disables the behaviour.
    for (int frame = 0; frame < 4; ++frame)
        RunFrame();
    EXPECT_EQ((Lines{"Update 1", "Update 2", "Update 3", "Update 4"}), Take());
    std::vector<CapturedListenerCall> exceptions;
    for (const CapturedListenerCall& call : capture.listened)
        if (call.text.find("update failed") != std::string::npos)
            exceptions.push_back(call);
    // The size has to be asserted before element 0 is read. The instance id in the entry is what
    // ties the exception to the behaviour that threw it.
    ASSERT_EQ(1u, exceptions.size());
    EXPECT_EQ(behaviour->GetInstanceID(), exceptions[0].instanceID);
    EXPECT_NE(0u, exceptions[0].mode & 0x20000u) << "an exception entry";
    EXPECT_TRUE(behaviour->GetEnabled());
}

// The first script is attached first in each case, so only the execution order can turn the result
// round. With 5 and -5 the second one runs first; with 0 and 0 the order of attachment remains.
TEST_F(ScriptComponent, UpdateFollowsExecutionOrderThenAttachment)
{
    struct Case
    {
        const char* name;
        int32_t firstOrder;
        int32_t secondOrder;
        Lines expected;
    } cases[] = {
        {"ascending", -5, 5, {"First", "Second"}},
        {"descending", 5, -5, {"Second", "First"}},
        {"tie keeps attachment order", 0, 0, {"First", "Second"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* gameObject = MakeGameObject();
        MonoBehaviour* first = AttachScript(gameObject, "FirstInOrder", c.firstOrder);
        MonoBehaviour* second = AttachScript(gameObject, "SecondInOrder", c.secondOrder);
        Take();
        GetUpdateBehaviourManager()->Update();
        EXPECT_EQ(c.expected, Take());
        // The Update manager is shared by all behaviours, so both have to leave before the next
        // case or they would log into it. The Take() after this drops their destruction lines.
        DestroyObjectImmediate(first, false);
        DestroyObjectImmediate(second, false);
        Take();
    }
}

// A script object is on no game object and in no per-frame manager. Its callbacks come from direct
// calls: OnLoaded gives Awake and OnEnable, and OnWillDestroy gives the disable pair followed by
// OnDestroy. Since the disable call was already made by hand, its two lines appear a second time
// before OnDestroy.
TEST_F(ScriptComponent, ScriptObjectLifecycleComesFromLoadingAndDestruction)
{
    MonoBehaviour* script = MakeScript("ScriptObject");
    ASSERT_TRUE(script->IsScriptableObjectScript());
    script->OnLoaded();
    EXPECT_EQ((Lines{"Awake", "OnEnable"}), Take());
    EXPECT_TRUE(script->CallScriptableObjectDisable());
    EXPECT_EQ((Lines{"OnDisable", "OnDisableINTERNAL"}), Take());
    script->OnWillDestroy();
    EXPECT_EQ((Lines{"OnDisable", "OnDisableINTERNAL", "OnDestroy"}), Take());
    {
        // Announcing the destruction a second time produces one error entry and runs no callback,
        // as the empty log after this block confirms.
        LogTestCapture capture;
        script->OnWillDestroy();
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(std::string::npos,
            capture.listened[0].text.find("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"));
    }
    EXPECT_EQ(Lines{}, Take());
}

// The game object is inactive, so Awake never ran. Destruction then skips OnDisable as well as
// OnDestroy: a script that was not woken does not hear of its end.
TEST_F(ScriptComponent, OnDestroyNeedsAwake)
{
    GameObject* gameObject = MakeGameObject(false);
    MonoBehaviour* behaviour = AttachScript(gameObject, "Plain");
    DestroyObjectImmediate(behaviour, false);
    EXPECT_EQ(Lines{}, Take());
}

TEST_F(ScriptComponent, ComponentRulesBindTheAddedComponentToItsClass)
{
    // Adding a component by script class goes through hooks that the scripting side installs into
    // the scene code. They are removed at the end so that later tests start without them.
    InstallScriptingRuntimeSeams();
    GameObject* gameObject = MakeGameObject();
    EngineString error;
    Component* component = AddComponent(*gameObject, &kTypeRecordMonoBehaviour,
        reinterpret_cast<ScriptingClass*>(LifecycleClass("Plain")), &error);
    ASSERT_NE(nullptr, component) << error.c_str();
    // AddComponent made this behaviour, not MakeScript, so it is recorded by hand. Once the test
    // has destroyed it, the cleanup finds nothing under the id.
    m_BehaviourIDs.push_back(component->GetInstanceID());
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
    EXPECT_EQ(LifecycleClass("Plain"), behaviour->GetManagedClass());
    EXPECT_EQ(reinterpret_cast<ScriptingClass*>(LifecycleClass("Plain")), GetComponentScriptClass(component));
    EXPECT_EQ(std::string("KavriTest.Lifecycle.Plain"), behaviour->GetScriptFullClassName().c_str());
    // Native to managed and back again: the instance has to lead to the same behaviour, otherwise
    // calls from the script would reach the wrong object or none.
    EXPECT_EQ(behaviour, GetNativeObjectOfWrapper(behaviour->GetInstance()));
    RunStartPass();
    RunFrame();
    EXPECT_EQ((Lines{"Awake", "OnEnable", "Start", "Update"}), Take());
    EXPECT_FALSE(IsScriptComponentBeingDestroyed(component));
    DestroyObjectImmediate(component, false);
    EXPECT_EQ((Lines{"OnDisable", "OnDestroy"}), Take());
    RemoveScriptingRuntimeSeams();
}

// The behaviour goes from class Plain to class Everything. Rebinding takes it out of the managers,
// which logs OnDisable on the old instance, and puts it back with a new instance, which logs
// OnEnable. Start had not run before the change, so the later pass runs it on the new instance,
// and LateUpdate now appears because Everything has one.
TEST_F(ScriptComponent, RebindingToTheSameClassLeavesAndRejoinsTheManagers)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Plain");
    MonoObject* first = behaviour->GetInstance();
    Take();
    behaviour->BindToClass(LifecycleClass("Everything"), nullptr);
    // Awake runs once per behaviour, so the new instance gets only OnEnable.
    EXPECT_EQ((Lines{"OnDisable", "OnEnable"}), Take());
    EXPECT_EQ(nullptr, GetNativeObjectOfWrapper(first)) << "the old instance no longer sees the behaviour";
    RunStartPass();
    RunFrame();
    EXPECT_EQ((Lines{"Main", "Start", "Update", "LateUpdate"}), Take());
}

// The behaviours are produced without a script or an instance, and binding them to no class
// triggers the warning. The capture begins after the attachment so that it holds the warning of
// SetScriptClass alone. Without a game object the text falls back to '<null>'.
TEST_F(ScriptComponent, MissingScriptWarnsWithTheGameObjectName)
{
    struct Case
    {
        bool withGameObject;
        const char* expected;
    } cases[] = {
        {true, "The referenced script on this Behaviour (Game Object 'G') is missing!"},
        {false, "The referenced script on this Behaviour (Game Object '<null>') is missing!"},
    };
    for (const Case& c : cases)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        m_BehaviourIDs.push_back(behaviour->GetInstanceID());
        if (c.withGameObject)
            MakeGameObject()->AddComponentInternal(behaviour);
        LogTestCapture capture;
        behaviour->SetScriptClass(nullptr, nullptr);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(std::string::npos, capture.listened[0].text.find(c.expected)) << capture.listened[0].text;
        EXPECT_EQ(behaviour->GetInstanceID(), capture.listened[0].instanceID);
    }
}

TEST_F(ScriptComponent, ShutdownDisablesOnlyScriptObjectsOutsideTheManagers)
{
    // The script component's own class setup is not part of the fixture. Tests that need what it
    // installs run it themselves and pair it with CleanupClass before they end.
    MonoBehaviour::InitializeClass();
    MonoBehaviour* scriptObject = MakeScript("ScriptObject");
    scriptObject->OnLoaded();
    GameObject* gameObject = MakeGameObject();
    AttachScript(gameObject, "Plain");
    Take();
    // The walk covers both behaviours, yet only the script object logs. Plain is active on a game
    // object and would have shown an OnDisable of its own had it been called.
    CallScriptableObjectDisableOnAllScripts();
    EXPECT_EQ((Lines{"OnDisable", "OnDisableINTERNAL"}), Take());
    // The execution-order table answers a script component by its script.
    MonoBehaviour* ordered = MakeScript("FirstInOrder", 7);
    EXPECT_EQ(7, GetExecutionOrderOfObjectOrType(ordered->GetInstanceID(), &kTypeRecordMonoBehaviour));
    MonoBehaviour::CleanupClass();
}

// The execution order of a component comes from its script cache, and 0 stands in wherever there
// is none. Comparing -3 with 4 is less, and 4 with -3 is not. With equal orders the plain
// comparison is false both ways, while the stable one decides by instance id.
TEST_F(ScriptComponent, ExecutionOrderComparisonsOfScriptComponents)
{
    MonoBehaviour::InitializeClass();
    MonoBehaviour* early = MakeScript("FirstInOrder", -3);
    MonoBehaviour* late = MakeScript("SecondInOrder", 4);
    MonoBehaviour* tieA = MakeScript("Plain", 4);
    MonoBehaviour* uncached = static_cast<MonoBehaviour*>(
        ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    m_BehaviourIDs.push_back(uncached->GetInstanceID());
    // The type's entry is set to 9 so that it can be told apart from the default. An uncached
    // behaviour that orders as 0 shows that the entry is not consulted for a comparison by object.
    GetExecutionOrderTable()->SetEntry(&kTypeRecordMonoBehaviour, kNoOwnAwakeGroup, 9);
    const int32_t e = early->GetInstanceID(), l = late->GetInstanceID(), t = tieA->GetInstanceID();
    struct Case
    {
        const char* name;
        int32_t a;
        int32_t b;
        bool less;
        bool stableLess;
    } cases[] = {
        {"lower order first", e, l, true, true},
        {"higher order after", l, e, false, false},
        {"tie: not less either way", l, t, false, l > t},
        {"tie reversed", t, l, false, t > l},
        {"id 0 orders as 0", 0, l, true, true},
        {"unknown id orders as 0", 0x7FFFFFF0, e, false, false},
        {"no cache orders as 0, not as the class entry", uncached->GetInstanceID(), l, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.less, CompareExecutionOrder(c.a, c.b));
        EXPECT_EQ(c.stableLess, CompareExecutionOrderStable(c.a, c.b));
    }
    EXPECT_EQ(0, GetExecutionOrderOfObject(uncached->GetInstanceID()));
    // By object when the id names a script component, else by the type's entry.
    EXPECT_EQ(-3, GetExecutionOrderOfObjectOrType(e, &kTypeRecordMonoBehaviour));
    // Id 0 names no object, so the question falls through to the type's entry and gives 9, where
    // the early behaviour's id gave its own -3.
    EXPECT_EQ(9, GetExecutionOrderOfObjectOrType(0, &kTypeRecordMonoBehaviour));
    EXPECT_EQ(kNoOwnAwakeGroup, GetExecutionOrderTable()->GetAwakeQueue(&kTypeRecordMonoBehaviour));
    // Replaces both halves of the entry at once, the awake queue and the order. Before this the
    // queue was still the "none" marker it was entered with.
    GetExecutionOrderTable()->SetTypeOrder(&kTypeRecordMonoBehaviour, 17, -100);
    EXPECT_EQ(17, GetExecutionOrderTable()->GetAwakeQueue(&kTypeRecordMonoBehaviour));
    EXPECT_EQ(-100, GetExecutionOrderTable()->GetTypeExecutionOrder(&kTypeRecordMonoBehaviour));
    GetExecutionOrderTable()->RemoveEntry(&kTypeRecordMonoBehaviour);
    MonoBehaviour::CleanupClass();
}

// --- Coroutines ---

// Each yield kind resumes in one pass: the label of the first pass after which "resumed" was
// logged, with Start run in frame 0's update pass.
TEST_F(ScriptComponent, EachYieldKindResumesInItsPass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    ASSERT_NE(nullptr, core.setupCoroutineInvokeMoveNext);
    // One native operation serves the whole table, although just the YieldOperation row waits for
    // it. The test keeps its own reference until the end, when a count of 1 shows that the
    // coroutine returned the one it took.
    TestOperation* operation = KAVRI_NEW(TestOperation, kMemDefault)();
    s_PendingOperation = NewManagedObject(core.asyncOperation);
    ASSERT_NE(nullptr, s_PendingOperation);
    // Writes the native address into the managed object's first field, right behind the object
    // header. The engine reads the operation from there when a script yields the object, so the
    // field has to hold the pointer itself and not a copy of the operation.
    std::memcpy(reinterpret_cast<uint8_t*>(s_PendingOperation) + kManagedFirstFieldOffset, &operation, sizeof(operation));
    struct Case
    {
        const char* className;
        std::string resumesAt;
        Lines firstFrame;
    } cases[] = {
        {"YieldNull", "frame 1 update", {"begin"}},
        {"YieldSeconds", "frame 3 update", {"begin"}},
        {"YieldFixedUpdate", "frame 1 fixed", {"begin"}},
        {"YieldEndOfFrame", "frame 0 end", {"begin"}},
        {"YieldEnumerator", "frame 1 update", {"begin", "inner"}},
        {"YieldCoroutine", "frame 1 update", {"begin", "inner"}},
        {"YieldOperation", "frame 2 completion", {"begin"}},
        {"YieldOther", "frame 1 update", {"begin"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        GameObject* gameObject = MakeGameObject();
        MonoBehaviour* behaviour = AttachScript(gameObject, c.className);
        Take();
        RunStartPass();
        EXPECT_EQ(c.firstFrame, Take());
        std::string resumedAt;
        // Runs one pass and notes the first in which "resumed" was logged. Mode 0 is no
        // delayed-call pass: it stands for the moment the operation completes, and does nothing
        // for the other scripts. Later "resumed" lines cannot overwrite the label, because it is
        // only set while empty.
        auto pass = [&](int frame, const char* name, int mode) {
            if (mode != 0)
                m_Delayed->Update(mode);
            else if (std::strcmp(c.className, "YieldOperation") == 0)
            {
                operation->done = true;
                operation->InvokeCompletionEvent();
            }
            for (const std::string& line : Take())
                if (line == "resumed" && resumedAt.empty())
                    resumedAt = "frame " + std::to_string(frame) + " " + name;
        };
        // Frame 0 was begun by the start pass above, so just its end-of-frame pass is left to run
        // before the clock moves. YieldEndOfFrame has to resume here, in the very frame it began.
        pass(0, "end", DelayedCallManager::kEndOfFrame);
        for (int frame = 1; frame <= 4; ++frame)
        {
            NextFrame();
            // Start-up, fixed, update and end passes follow in this order in each frame.
            // YieldFixedUpdate is thus caught in frame 1 before the update pass, and YieldNull in
            // the update pass of the same frame.
            pass(frame, "startup", DelayedCallManager::kRunStartupFrame);
            pass(frame, "fixed", DelayedCallManager::kRunFixedFrameRate);
            // Completion falls between the fixed and the update pass of frame 2. "frame 2
            // completion" therefore proves that the event resumes the coroutine directly; a
            // resumption left to the next pass would be labelled "frame 2 update".
            if (frame == 2)
                pass(frame, "completion", 0);
            pass(frame, "update", DelayedCallManager::kRunDynamicFrameRate);
            pass(frame, "end", DelayedCallManager::kEndOfFrame);
        }
        EXPECT_EQ(c.resumesAt, resumedAt);
        // An empty coroutine list and a call count of 0 together show that neither a record nor a
        // queued resumption is left over to disturb the next row.
        EXPECT_EQ(0u, CoroutineCount(behaviour)) << "every coroutine ended";
        EXPECT_EQ(0, m_Delayed->GetCallCount());
        DestroyObjectImmediate(behaviour, false);
    }
    EXPECT_EQ(1, operation->GetReferenceCount()) << "the coroutine gave back its reference";
    s_PendingOperation = nullptr;
    operation->Release();
}

// Follows the references of one coroutine that first waits for an operation and then for frames.
// The operation's count goes from 2 while it is awaited to 1 after completion, and the later stop
// must not lower it again, or the test's own Release() would be one too many.
TEST_F(ScriptComponent, StoppingAfterAnOperationCompletedReleasesEachReferenceOnce)
{
    TestOperation* operation = KAVRI_NEW(TestOperation, kMemDefault)();
    s_PendingOperation = NewManagedObject(GetCoreScriptingClasses().asyncOperation);
    std::memcpy(reinterpret_cast<uint8_t*>(s_PendingOperation) + kManagedFirstFieldOffset, &operation, sizeof(operation));
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "YieldOperationThenSpin");
    RunStartPass();
    EXPECT_EQ(2, operation->GetReferenceCount());
    operation->done = true;
    operation->InvokeCompletionEvent();
    EXPECT_EQ(1, operation->GetReferenceCount()) << "the resumed coroutine waits for it no longer";
    NextFrame();
    m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    ASSERT_EQ(1u, CoroutineCount(behaviour));
    // The list links are a base of the record, so the node after the head is the coroutine itself.
    // The cast is valid because the count was asserted to be 1; in an empty list it would turn the
    // head into a false record.
    Coroutine* record = static_cast<Coroutine*>(behaviour->GetActiveCoroutines().next);
    EXPECT_EQ(1, record->refCount) << "only the pending resumption";
    // The counter and the observer are set just before the stop, so what is counted is the one
    // record freed by it. Cancelling the queued resumption drops the last reference, and the
    // record is freed at once on this thread.
    s_FreedOnMain = 0;
    SetCoroutineFreedObserver(CountFreed);
    StopAllCoroutinesOfBehaviour(behaviour);
    SetCoroutineFreedObserver(nullptr);
    EXPECT_EQ(1, s_FreedOnMain.load());
    EXPECT_EQ(0u, CoroutineCount(behaviour));
    EXPECT_EQ(0, m_Delayed->GetCallCount());
    s_PendingOperation = nullptr;
    operation->Release();
}

// The bad wait is reported once when the coroutine yields it, against the behaviour that runs it.
// The coroutine is not ended: it keeps its record and its queued call, which no amount of passing
// time makes due.
TEST_F(ScriptComponent, NaNSecondsAreReportedAndNeverResume)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "YieldNaN");
    LogTestCapture capture;
    RunStartPass();
    ASSERT_EQ(1u, EngineReportsOf(capture).size());
    EXPECT_EQ("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.\n", EngineReportsOf(capture)[0].text);
    EXPECT_EQ(behaviour->GetInstanceID(), EngineReportsOf(capture)[0].instanceID);
    // Five frames move the clock from 1.0 to about 1.5. A NaN wait treated as zero or as a short
    // one would resume within them and log a second line.
    for (int frame = 0; frame < 5; ++frame)
    {
        NextFrame();
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    EXPECT_EQ((Lines{"begin"}), Take());
    EXPECT_EQ(1u, CoroutineCount(behaviour)) << "still waiting";
    // Deactivation stops it and releases the pending resumption.
    gameObject->SetActive(false);
    EXPECT_EQ(0u, CoroutineCount(behaviour));
    EXPECT_EQ(0, m_Delayed->GetCallCount());
}

// Two coroutines yield the same third one. The second is refused with one report against the
// behaviour, since a record has room for a single waiter. The final count of 0 shows that the
// refused one does not stay behind in the list.
TEST_F(ScriptComponent, ASecondWaiterOnTheSameCoroutineIsRefused)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "DoubleWait");
    LogTestCapture capture;
    RunStartPass();
    ASSERT_EQ(1u, EngineReportsOf(capture).size());
    EXPECT_EQ("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!\n",
        EngineReportsOf(capture)[0].text);
    EXPECT_EQ(behaviour->GetInstanceID(), EngineReportsOf(capture)[0].instanceID);
    for (int frame = 0; frame < 3; ++frame)
    {
        NextFrame();
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    // The first waiter resumes right after the shared one's last step; the second never does.
    EXPECT_EQ((Lines{"shared end", "first resumed"}), Take());
    EXPECT_EQ(0u, CoroutineCount(behaviour));
}

// A stop by name does two things: it cancels the queued resumptions under that name, and it
// detaches the first listed coroutine of that name. The mixed set is built to tell the two apart,
// as two of its coroutines wait for another coroutine and have no resumption of their own to
// cancel.
TEST_F(ScriptComponent, StopByNameCancelsEveryResumptionButDetachesOnlyTheFirst)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Spinner");
    // Two spinners with a resumption pending each, then coroutines of one name: waiting for a
    // coroutine, waiting a frame, waiting for a coroutine.
    for (int i = 0; i < 2; ++i)
    {
        MonoObject* tag = Box(CommonClass(GetCommonManagedClasses().int32Class), &i);
        ASSERT_NE(nullptr, StartCoroutineByNameForManaged(behaviour, "Spin", tag));
    }
    Coroutine* mixed[3];
    // Mode 1 makes the coroutine wait for another coroutine and mode 0 for a frame. Seven are
    // running afterwards: two spinners, three mixed ones and the two that the mode 1 coroutines
    // wait for.
    const int modes[3] = {1, 0, 1};
    for (int i = 0; i < 3; ++i)
    {
        MonoObject* mode = Box(CommonClass(GetCommonManagedClasses().int32Class), &modes[i]);
        MonoObject* handle = StartCoroutineByNameForManaged(behaviour, "Mixed", mode);
        ASSERT_NE(nullptr, handle);
        // The managed handle leads to the native record, whose fields are read after the stops to
        // see what became of each of the three.
        mixed[i] = GetCoroutineOfManagedObject(handle);
    }
    EXPECT_EQ(7u, CoroutineCount(behaviour)) << "with the two awaited ones";
    NextFrame();
    m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ((Lines{"spin 0", "spin 1", "mixed"}), Take());

    // Seven less the two spinners leaves five. Each spinner was held by its queued resumption
    // alone, so cancelling that ended it, and the first-only detaching makes no difference here.
    StopCoroutineByName(behaviour, "Spin");
    EXPECT_EQ(5u, CoroutineCount(behaviour)) << "both spinners lost their resumption and ended";
    StopCoroutineByName(behaviour, "Mixed");
    EXPECT_EQ(nullptr, mixed[0]->behaviour) << "the first of the name is detached";
    EXPECT_FALSE(mixed[0]->IsInList());
    EXPECT_EQ(1, mixed[1]->finished) << "the pending resumption was cancelled";
    EXPECT_FALSE(mixed[1]->IsInList());
    EXPECT_EQ(behaviour, mixed[2]->behaviour) << "a later one of the name keeps waiting";
    EXPECT_TRUE(mixed[2]->IsInList());
    EXPECT_EQ(0, mixed[2]->finished);
    NextFrame();
    m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(Lines{}, Take());
    // Ends what the stop by name left waiting, including the third mixed coroutine and the ones
    // being waited for, so that the test finishes with neither records nor calls.
    StopAllCoroutinesOfBehaviour(behaviour);
    EXPECT_EQ(0u, CoroutineCount(behaviour));
    EXPECT_EQ(0, m_Delayed->GetCallCount());
}

// In each case the start fails, returns null and leaves one report. The active state is set before
// the capture begins, so that the report of the start is the only one counted. An unknown method
// is reported without a reason, while an inactive game object is named in the text.
TEST_F(ScriptComponent, StartingOnAnInactiveGameObjectOrAnUnknownMethodIsReported)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Spinner");
    struct Case
    {
        const char* name;
        bool active;
        const char* method;
        std::string expected;
    } cases[] = {
        {"unknown method", true, "Missing", "Coroutine 'Missing' couldn't be started!"},
        {"inactive by name", false, "Spin", "Coroutine 'Spin' couldn't be started because the the game object 'G' is inactive!"},
        {"inactive by enumerator", false, nullptr, "Coroutine couldn't be started because the the game object 'G' is inactive!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gameObject->SetActive(c.active);
        LogTestCapture capture;
        // Without a method name the enumerator form is used, and its report has no coroutine name
        // to give. The behaviour's own instance is enough as the argument, since the start is
        // refused for the inactive game object.
        MonoObject* result = c.method != nullptr ? StartCoroutineByNameForManaged(behaviour, c.method, nullptr)
                                                 : StartCoroutineForManaged(behaviour, behaviour->GetInstance());
        EXPECT_EQ(nullptr, result);
        ASSERT_EQ(1u, EngineReportsOf(capture).size());
        EXPECT_EQ(c.expected + "\n", EngineReportsOf(capture)[0].text);
    }
}

TEST_F(ScriptComponent, LongChainsOfWaitingCoroutinesEndWithoutRecursion)
{
    // Hand-made records: each waits for the next; releasing the last ends the whole chain.
    constexpr int kChain = 200000;
    // Plain pointers without ownership: the single release below frees the records, so the vector
    // must neither be read through nor deleted from afterwards.
    std::vector<Coroutine*> chain(kChain);
    for (int i = 0; i < kChain; ++i)
    {
        chain[i] = new Coroutine();
        chain[i]->refCount = 1;
    }
    for (int i = 0; i + 1 < kChain; ++i)
    {
        // Both directions of the link have to be set, as the engine does for a real wait. The one
        // reference of chain[i] then stands for the hold that chain[i + 1] has on its waiter.
        chain[i + 1]->waiter = chain[i];
        chain[i]->awaited = chain[i + 1];
    }
    s_FreedOnMain = 0;
    SetCoroutineFreedObserver(CountFreed);
    // Releasing the last record takes its count from 1 to 0, which ends it and drops the reference
    // to its waiter, and so on down to chain[0]. Done by recursion this would nest 200000 calls
    // and exhaust the stack. A false result means the record is gone.
    EXPECT_FALSE(Coroutine::Release(chain[kChain - 1]));
    SetCoroutineFreedObserver(nullptr);
    EXPECT_EQ(kChain, s_FreedOnMain.load());
}

TEST_F(ScriptComponent, ARecordOwnedByManagedSurvivesItsLastReleaseWithEveryLinkCleared)
{
    Coroutine* waiter = new Coroutine();
    Coroutine* owned = new Coroutine();
    Coroutine* awaited = new Coroutine();
    // Of the waiter's two references one belongs to the owned record's link and one to the test.
    // Releasing the owned record therefore takes it from 2 to 1 and leaves it alive to be
    // inspected.
    waiter->refCount = 2;
    owned->refCount = 1;
    awaited->refCount = 1;
    // Marks the record as owned by a managed Coroutine object too. Its last native release then
    // ends it and clears its links but does not free it, which is what the true result of Release
    // reports.
    owned->heldByManaged = 1;
    owned->waiter = waiter;
    waiter->awaited = owned;
    owned->awaited = awaited;
    awaited->waiter = owned;
    EXPECT_TRUE(Coroutine::Release(owned));
    EXPECT_EQ(1, owned->finished);
    EXPECT_EQ(nullptr, owned->waiter);
    EXPECT_EQ(nullptr, owned->awaited);
    EXPECT_EQ(nullptr, awaited->waiter) << "the awaited one no longer resumes it";
    EXPECT_EQ(nullptr, waiter->awaited);
    EXPECT_EQ(1, waiter->refCount) << "the waiter lost the reference the record held";
    // The order of the clean-up follows from the counts: the managed side lets go of the owned
    // record, and the other two are each at 1, so one release frees them and returns false.
    ReleaseCoroutineFromManaged(owned);
    EXPECT_FALSE(Coroutine::Release(waiter));
    EXPECT_FALSE(Coroutine::Release(awaited));
}

TEST_F(ScriptComponent, FinalisedCoroutinesAreFreedOnTheMainThread)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under qemu-i386 once its finaliser thread runs beside the main thread";
    // A queue made by someone else in the process is used as it is and left in place; the test
    // destroys only one that it created.
    const bool ownQueue = GetBackgroundJobQueue() == nullptr;
    if (ownQueue)
        CreateBackgroundJobQueue();
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Spinner");
    constexpr int kCount = 200;
    {
        MonoMethod* startMany = FindManagedMethodByName(LifecycleClass("Spinner"), "StartMany", 1);
        ASSERT_NE(nullptr, startMany);
        ManagedCall call = ManagedCall::PrepareOnObject(behaviour->GetInstance(), startMany);
        call.AddInt(kCount);
        MonoObject* exception = nullptr;
        call.Invoke(&exception);
        ASSERT_EQ(nullptr, exception);
    }
    // Each coroutine is referenced by its queued resumption and also by the managed object handed
    // to the script. The next frame ends them and empties the list, but the records stay until the
    // collector finalises those objects.
    EXPECT_EQ(size_t(kCount), CoroutineCount(behaviour));
    NextFrame();
    m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(0u, CoroutineCount(behaviour)) << "all ended; the managed objects still own the records";
    s_FreedOnMain = 0;
    s_FreedElsewhere = 0;
    // Installed only around the collection, so that frees before or after it are not counted.
    SetCoroutineFreedObserver(CountFreed);
    CallStatic("NativeTest", "CollectAndFinalize");
    // Finalisers run on a thread of the runtime, where the engine's records must not be freed. At
    // this point the requests are waiting in the job queue, and both counters still have to be 0.
    EXPECT_EQ(0, s_FreedOnMain.load() + s_FreedElsewhere.load()) << "the finaliser thread only queues";
    // Carries out the queued frees on the main thread. CountFreed checks the calling thread, so a
    // free from anywhere else would land in the other counter. At least 100 of the 200 have to
    // have arrived.
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    SetCoroutineFreedObserver(nullptr);
    EXPECT_EQ(0, s_FreedElsewhere.load());
    // Conservative collection may keep a few objects alive; most are gone.
    EXPECT_GE(s_FreedOnMain.load(), kCount / 2);
    if (ownQueue)
        DestroyBackgroundJobQueue();
}

// --- Messages ---

TEST_F(ScriptComponent, MessagesReachTheScriptWithTheirArgument)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Messages");
    Take();
    float half = 0.5f;
    uint32_t halfBits;
    // Copies the bits of 0.5f into an integer, since the message data has just an intptr_t.
    // Converting the value instead would send 0 and the script would log another number.
    std::memcpy(&halfBits, &half, sizeof(halfBits));
    struct Case
    {
        const char* name;
        // A reference, because the identifier's number is looked up when the case runs. The
        // identifiers themselves are objects of the whole program.
        const MessageIdentifier& message;
        MessageData data;
        bool enabled;
        Lines expected;
    } cases[] = {
        {"int", kTestInt, {&kTypeRecordInt, 42, 0}, true, {"int 42"}},
        {"float", kTestFloat, {&kTypeRecordFloat, intptr_t(halfBits), 0}, true, {"float 0.5"}},
        {"bool", kTestBool, {&kTypeRecordBool, 7, 0}, true, {"bool True"}},
        {"no argument", kTestMasked, {nullptr, 0, 0}, true, {"masked"}},
        {"enabled only, enabled", kTestEnabledOnly, {nullptr, 0, 0}, true, {"enabled only"}},
        {"enabled only, disabled", kTestEnabledOnly, {nullptr, 0, 0}, false, {}},
        {"other message, disabled", kTestInt, {&kTypeRecordInt, 1, 0}, false, {"int 1"}},
        {"managed object", kTestManaged, {&kTypeRecordMonoObject, intptr_t(behaviour->GetInstance()), 0}, true, {"managed True"}},
        {"engine object", kTestObject, {&kTypeRecordComponent, intptr_t(behaviour), 0}, true, {"object True"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Changing the state may run OnEnable or OnDisable, so the log is emptied again before the
        // message is sent.
        behaviour->SetEnabled(c.enabled);
        Take();
        // Having a handler and being called are separate questions: this holds for the disabled
        // row as well, where the message is then held back.
        EXPECT_TRUE(MonoBehaviour::HasScriptMessageHandler(behaviour, c.message.messageID, nullptr));
        // The handler takes a pointer to data it may change, so each call gets a copy and the
        // table stays as written.
        MessageData data = c.data;
        MonoBehaviour::HandleScriptMessage(behaviour, c.message.messageID, &data);
        EXPECT_EQ(c.expected, Take());
    }
    behaviour->SetEnabled(true);
    Take();
    EXPECT_FALSE(MonoBehaviour::HasScriptMessageHandler(behaviour, kTestHidden.messageID, nullptr));
    // Only the masked message the class has a method for is in the mask.
    ASSERT_LT(kTestMasked.messageID, 32);
    // The whole mask is compared, not just one bit. Messages without kUseScriptMask must leave no
    // trace in it, even where the script has a method for them.
    EXPECT_EQ(1u << kTestMasked.messageID, behaviour->GetSupportedMessages());
}

// The message's method expects a Messages object and is given the instance of a Plain. The
// mismatch is found before the call, so no script line appears, and the report names both classes.
// The second script is attached merely to supply an object of another class.
TEST_F(ScriptComponent, AManagedMessageArgumentOfTheWrongClassIsRefused)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Messages");
    MonoBehaviour* other = AttachScript(gameObject, "Plain");
    Take();
    LogTestCapture capture;
    MessageData data = {&kTypeRecordMonoObject, intptr_t(other->GetInstance()), 0};
    MonoBehaviour::HandleScriptMessage(behaviour, kTestManaged.messageID, &data);
    EXPECT_EQ(Lines{}, Take());
    ASSERT_EQ(1u, EngineReportsOf(capture).size());
    EXPECT_EQ("OnKavriTestManaged couldn't be called because the expected parameter Messages doesn't match Plain.\n", EngineReportsOf(capture)[0].text);
    EXPECT_EQ(behaviour->GetInstanceID(), EngineReportsOf(capture)[0].instanceID);
}

// The method runs up to its first yield inside HandleScriptMessage, which is why "routine" is
// logged before any pass. The returned enumerator is then listed like a coroutine started by the
// script, and the next frame's update pass finishes it.
TEST_F(ScriptComponent, AMessageHandlerReturningAnEnumeratorBecomesACoroutine)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Messages");
    Take();
    MessageData data = {nullptr, 0, 0};
    MonoBehaviour::HandleScriptMessage(behaviour, kTestRoutine.messageID, &data);
    EXPECT_EQ((Lines{"routine"}), Take());
    EXPECT_EQ(1u, CoroutineCount(behaviour));
    NextFrame();
    m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ((Lines{"routine resumed"}), Take());
    EXPECT_EQ(0u, CoroutineCount(behaviour));
}

// --- Calls by name ---

TEST_F(ScriptComponent, ArgumentConversionsOfCallsByName)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Calls");
    Take();
    const CommonManagedClasses& common = GetCommonManagedClasses();
    const float floatValue = -2.75f;
    const double doubleValue = 3.5;
    const int32_t intValue = 7;
    const bool boolValue = true;
    MonoObject* boxedFloat = Box(CommonClass(common.singleClass), &floatValue);
    MonoObject* boxedDouble = Box(CommonClass(common.doubleClass), &doubleValue);
    MonoObject* boxedInt = Box(CommonClass(common.int32Class), &intValue);
    MonoObject* boxedBool = Box(CommonClass(common.booleanClass), &boolValue);
    MonoObject* text = reinterpret_cast<MonoObject*>(NewManagedString("hello"));
    // Two kinds of failure are kept apart. Where no engine conversion applies, as from bool to
    // float, the managed call itself throws and the exception goes to the caller. A wrong number
    // of parameters, or null for an int, is refused beforehand with a report and no exception.
    struct Case
    {
        const char* method;
        MonoObject* argument;
        Lines expected;
        bool throws;
        bool reported;
    } cases[] = {
        {"TakeInt", boxedFloat, {"int -2"}, false, false},
        {"TakeInt", boxedDouble, {"int 3"}, false, false},
        {"TakeInt", boxedInt, {"int 7"}, false, false},
        {"TakeFloat", boxedInt, {"float 7"}, false, false},
        {"TakeDouble", boxedFloat, {"double -2.75"}, false, false},
        // No conversion from bool: the managed fallback tries and fails.
        {"TakeFloat", boxedBool, {}, true, false},
        {"TakeString", text, {"string hello"}, false, false},
        {"TakeObject", boxedInt, {"object 7"}, false, false},
        {"TakeBehaviour", behaviour->GetInstance(), {"behaviour True"}, false, false},
        {"NoParameters", boxedInt, {"none"}, false, false},
        {"TwoParameters", boxedInt, {}, false, true},
        {"TakeInt", nullptr, {}, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        MonoMethod* method = FindMethodOnBehaviour(behaviour, c.method);
        ASSERT_NE(nullptr, method);
        LogTestCapture capture;
        MonoObject* exception = nullptr;
        CallMethodWithOptionalArgument(behaviour, method, c.argument, &exception);
        EXPECT_EQ(c.expected, Take());
        EXPECT_EQ(c.throws, exception != nullptr);
        EXPECT_EQ(c.reported ? 1u : 0u, EngineReportsOf(capture).size()) << "exceptions are the caller's to log";
    }
    LogTestCapture capture;
    MonoObject* exception = nullptr;
    // Repeats one refused row to compare the full text, which the table only counts: one argument
    // was given and two are required.
    CallMethodWithOptionalArgument(behaviour, FindMethodOnBehaviour(behaviour, "TwoParameters"), boxedInt, &exception);
    ASSERT_EQ(1u, EngineReportsOf(capture).size());
    EXPECT_EQ("Failed to call function TwoParameters of class Calls\nCalling function TwoParameters with 1 parameter but the function requires 2.\n",
        EngineReportsOf(capture)[0].text);
    // The result tells whether a method of that name exists. An unknown name gives false and logs
    // nothing from the script.
    EXPECT_TRUE(InvokeMethodByName(behaviour, "NoParameters"));
    EXPECT_FALSE(InvokeMethodByName(behaviour, "NoSuchMethod"));
    EXPECT_EQ((Lines{"none"}), Take());
}

// --- The player's messages ---

TEST_F(ScriptComponent, ThePlayersQuitMessageReachesAScriptOnceThroughItsFallback)
{
    MessageHandlers* table = GetMessageHandlers();
    ASSERT_NE(nullptr, table);
    // The table has to know the types before the script component's class setup adds its handlers,
    // and it is built last, when the handlers are in. The end of the test undoes this in reverse
    // order.
    table->Initialize(&kTypeRecordObject, GetTypeRegistry());
    MonoBehaviour::InitializeClass();
    table->BuildMessageHandlerTable();
    GameObject* gameObject = MakeGameObject();
    AttachScript(gameObject, "Quitter");
    // A second copy on an inactive game object. Without the filter for active objects "quit" and
    // "pause True" would each appear twice.
    AttachScript(MakeGameObject(false), "Quitter");
    Take();
    PlayerSubsystemProvider& services = GetPlayerSubsystemProvider();
    services.sendMessageToEveryActiveGameObject("OnApplicationQuit", false, false);
    EXPECT_EQ((Lines{"quit"}), Take()) << "once, and only on the active game object";
    services.sendMessageToEveryActiveGameObject("OnApplicationPause", true, true);
    EXPECT_EQ((Lines{"pause True"}), Take());
    // A name no message is known by is ignored without a script call.
    services.sendMessageToEveryActiveGameObject("OnSomethingUnknown", false, false);
    EXPECT_EQ(Lines{}, Take());
    MonoBehaviour::CleanupClass();
    table->ClearMessageHandlers();
}

// --- Game objects and components created by scripts ---

TEST_F(ScriptComponent, ScriptsCreateGameObjectsAndAddComponentsByTypeOrName)
{
    InstallScriptingRuntimeSeams();
    // Without a name the default one is used. Both forms give the new game object a Transform at
    // once, which is also why adding a second Transform is refused further down.
    GameObject* unnamed = CreateGameObjectForScript(nullptr);
    ASSERT_NE(nullptr, unnamed);
    EXPECT_STREQ("New Game Object", unnamed->GetName());
    EXPECT_EQ(1u, unnamed->GetComponentCount());
    EXPECT_NE(nullptr, unnamed->GetComponentOfType(&kTypeRecordTransform));
    DestroyObjectImmediate(unnamed, false);
    GameObject* gameObject = CreateGameObjectForScript("Hero");
    EXPECT_STREQ("Hero", gameObject->GetName());
    const int32_t id = gameObject->GetInstanceID();

    MonoClass* monoBehaviour = GetCoreScriptingClasses().monoBehaviour;
    MonoClass* transform = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), "KavriEngine", "Transform");
    struct Case
    {
        const char* name;
        MonoObject* type;
        bool added;
        const char* report;  // the one report's text, or nullptr for none
        unsigned mode;
    };
    // The failing rows come before the one that succeeds, and each is expected to leave one report
    // against the game object. For the engine class that the rules refuse, the report comes from
    // the rules themselves, so its mode is checked here and its text is not.
    const Case cases[] = {
        {"no type", nullptr, false, "AddComponent asking for invalid type", kLogModeWarning | kLogModeScript},
        {"MonoBehaviour itself", GetSystemTypeOfClass(monoBehaviour), false,
            "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
            kLogModeError | kLogModeScript},
        {"neither script nor engine class", GetSystemTypeOfClass(LifecycleClass("NativeTest")), false,
            "AddComponent asking for \"NativeTest\" which is not a Kavri engine type.", kLogModeWarning | kLogModeScript},
        {"engine class the rules refuse", GetSystemTypeOfClass(transform), false, nullptr, kLogModeLog},
        {"script class", GetSystemTypeOfClass(LifecycleClass("Plain")), true, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogTestCapture capture;
        MonoObject* wrapper = AddComponentWithTypeForScript(*gameObject, c.type);
        const std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
        EXPECT_EQ(c.added, wrapper != nullptr);
        if (c.added)
        {
            EXPECT_TRUE(reports.empty()) << reports[0].text;
            continue;
        }
        ASSERT_EQ(1u, reports.size());
        if (c.report != nullptr)
        {
            EXPECT_EQ(std::string(c.report) + "\n", reports[0].text);
        }
        // The flag about stack traces says nothing of the kind of report, so it is masked out
        // before the modes are compared.
        EXPECT_EQ(c.mode, reports[0].mode & ~unsigned(kLogModeDontExtractStacktrace));
        EXPECT_EQ(id, reports[0].instanceID);
    }
    // The script class had no script in the project: one was made for it and the component uses it.
    MonoBehaviour* added = static_cast<MonoBehaviour*>(gameObject->GetComponentOfType(&kTypeRecordMonoBehaviour));
    ASSERT_NE(nullptr, added);
    // The component was created by the call under test and is recorded for the case that a later
    // assertion ends the test before the game object is destroyed.
    m_BehaviourIDs.push_back(added->GetInstanceID());
    EXPECT_EQ(LifecycleClass("Plain"), added->GetManagedClass());
    // Found by class in the manager's list, and its id has to be the one the component stores.
    // This is the script that adding the component created.
    MonoScript* script = FindScriptForClass(m_Manager->GetScripts(), LifecycleClass("Plain"));
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(script->GetInstanceID(), added->GetScriptInstanceID());

    // By name: an engine class the rules refuse (a second Transform) and an unknown name.
    for (const char* name : {"Transform", "NoSuchComponentClass"})
    {
        LogTestCapture capture;
        EXPECT_EQ(nullptr, AddComponentByNameForScript(*gameObject, name)) << name;
        const std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
        ASSERT_EQ(1u, reports.size()) << name;
        EXPECT_EQ(kLogModeLog, reports[0].mode & kLogModeLog) << name;
        EXPECT_EQ(id, reports[0].instanceID) << name;
    }
    // The game object goes first, and its component with it, because the component still uses the
    // script that is deleted next.
    DestroyObjectImmediate(gameObject, false);
    DeleteObject(script);
    RemoveScriptingRuntimeSeams();
}

// Two rules are checked. On a game object a script object's script is refused, while a behaviour's
// script, no script or an id that names nothing is accepted. Off a game object the kind must match
// the script already held, and with none held either kind will do.
TEST_F(ScriptComponent, ScriptCompatibilityDependsOnTheGameObjectAndTheCurrentScript)
{
    MonoScript* behaviourScript = CreateMonoScriptForClass(LifecycleClass("Plain"));
    MonoScript* objectScript = CreateMonoScriptForClass(LifecycleClass("ScriptObject"));
    ASSERT_NE(nullptr, behaviourScript);
    ASSERT_NE(nullptr, objectScript);
    // The whole table rests on these two scripts being of different kinds, so this is asserted
    // before any row is read.
    ASSERT_EQ(0, behaviourScript->GetScriptType());
    ASSERT_NE(0, objectScript->GetScriptType());
    const int32_t behaviourID = behaviourScript->GetInstanceID();
    const int32_t objectID = objectScript->GetInstanceID();
    const int32_t nothingID = 987654;  // names no object

    struct Case
    {
        const char* name;
        bool onGameObject;
        int32_t currentScript;
        int32_t candidate;
        bool compatible;
    };
    const Case cases[] = {
        {"on a game object: no script", true, 0, 0, true},
        {"on a game object: an id of nothing", true, 0, nothingID, true},
        {"on a game object: a behaviour script", true, 0, behaviourID, true},
        {"on a game object: a script object's script", true, 0, objectID, false},
        {"alone, no script yet: a behaviour script", false, 0, behaviourID, true},
        {"alone, no script yet: a script object's script", false, 0, objectID, true},
        {"alone, holding a script object: a behaviour script", false, objectID, behaviourID, false},
        {"alone, holding a script object: another script object", false, objectID, objectID, true},
        {"alone, holding a behaviour: a script object's script", false, behaviourID, objectID, false},
        {"alone, holding a behaviour: a behaviour script", false, behaviourID, behaviourID, true},
    };
    for (const Case& c : cases)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        m_BehaviourIDs.push_back(behaviour->GetInstanceID());
        // The current script is set before a possible attachment, as the check looks at what the
        // component holds and where it sits at the moment it is asked.
        if (c.currentScript != 0)
            behaviour->SetScript(c.currentScript, nullptr);
        if (c.onGameObject)
            MakeGameObject()->AddComponentInternal(behaviour);
        EXPECT_EQ(c.compatible, behaviour->IsScriptCompatible(c.candidate)) << c.name;
    }
    // A refused script leaves the component without a script or an instance.
    MonoBehaviour* refusing = MakeScript("Plain");
    MakeGameObject()->AddComponentInternal(refusing);
    // The behaviour starts with a working Plain instance. Assigning a script that does not fit
    // does not leave the old binding in place: both the script id and the instance are gone
    // afterwards.
    refusing->SetScript(objectID, nullptr);
    EXPECT_EQ(0, refusing->GetScriptInstanceID());
    EXPECT_EQ(nullptr, refusing->GetInstance());
    Take();
    // Behaviours first, since some of them still hold the two scripts that are deleted next.
    // TearDown would come too late for that.
    DeleteTrackedBehaviours();
    DeleteObject(behaviourScript);
    DeleteObject(objectScript);
}

TEST_F(ScriptComponent, AClonedScriptComponentIsBoundLikeItsSource)
{
    InstallScriptingRuntimeSeams();
    GameObject* gameObject = MakeGameObject();
    // Bound by class alone: no script asset names it, so only the class can carry it over.
    MonoBehaviour* source = AttachScript(gameObject, "Plain");
    ASSERT_EQ(0, source->GetScriptInstanceID());
    // Cloning has to carry over the class and also make a new managed instance. If the clone
    // shared its source's instance, the way back from managed to native could lead to just one of
    // the two behaviours.
    Object* clone = CloneObject(*gameObject);
    ASSERT_NE(nullptr, clone);
    ASSERT_TRUE(clone->Is<GameObject>());
    MonoBehaviour* cloned = static_cast<MonoBehaviour*>(static_cast<GameObject*>(clone)->GetComponentOfType(&kTypeRecordMonoBehaviour));
    ASSERT_NE(nullptr, cloned);
    EXPECT_EQ(LifecycleClass("Plain"), cloned->GetManagedClass());
    ASSERT_NE(nullptr, cloned->GetInstance());
    EXPECT_NE(source->GetInstance(), cloned->GetInstance());
    EXPECT_EQ(cloned, GetNativeObjectOfWrapper(cloned->GetInstance()));
    // The cloned component is not in the fixture's list; destroying the cloned game object removes
    // it as well. This is done while the scripting hooks are still installed.
    DestroyObjectImmediate(clone, false);
    RemoveScriptingRuntimeSeams();
}

// --- Animated enabled state ---

TEST_F(ScriptComponent, WithoutTheAnimationModuleNoEnabledBindingIsMade)
{
    // A precondition of the whole test: with an animation module left installed by someone else,
    // the null checks below would mean nothing.
    ASSERT_EQ(nullptr, GetAnimationModule());
    MonoBehaviour::InitializeClass();
    EXPECT_EQ(nullptr, GetEnabledPropertyBinding());
    MonoBehaviour::CleanupClass();
    EXPECT_EQ(nullptr, GetEnabledPropertyBinding());
}

TEST_F(ScriptComponent, TheEnabledBindingReadsAndWritesTheBehavioursEnabledState)
{
    BindingRecordingAnimationModule animation;
    SetAnimationModule(&animation);
    MonoBehaviour::InitializeClass();
    // A second installation registers nothing more.
    InstallEnabledPropertyBinding();
    const EnabledPropertyBinding* binding = GetEnabledPropertyBinding();
    ASSERT_NE(nullptr, binding);
    ASSERT_EQ(1u, animation.registrations.size());
    EXPECT_EQ(&kTypeRecordMonoBehaviour, animation.registrations[0].type);
    EXPECT_EQ(24, animation.registrations[0].bindingType);
    // The cast compares addresses of the same base, which need not equal the address of the full
    // object.
    EXPECT_EQ(static_cast<const IAnimationBinding*>(binding), animation.registrations[0].binding);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(binding) % 16);

    MonoBehaviour* behaviour = MakeScript("Plain");
    const IAnimationBinding& bound = *binding;
    BoundCurve curve{nullptr, kEnabledPropertyBindingType, animation.registrations[0].binding, behaviour};
    struct Case
    {
        float value;
        bool enabled;
    };
    // A curve value counts as enabled when its size is above 0.001. So 0.001 and -0.001 give
    // false, while 0.0011 and -0.002 give true. Reading returns 1 or 0 and not the number that was
    // written.
    const Case writes[] = {
        {0.0005f, false}, {-0.002f, true}, {0.001f, false}, {-0.001f, false}, {0.0011f, true}, {0.0f, false}, {1.0f, true},
    };
    for (const Case& c : writes)
    {
        SCOPED_TRACE(c.value);
        bound.SetFloatValue(curve, c.value);
        EXPECT_EQ(c.enabled, behaviour->GetEnabled());
        EXPECT_EQ(c.enabled ? 1.0f : 0.0f, bound.GetFloatValue(curve));
    }

    struct PathCase
    {
        const char* path;
        bool isPPtrCurve;
        bool bound;
    };
    // The path has to match "m_Enabled" exactly, in case and length, and the curve must not be an
    // object-reference curve.
    const PathCase paths[] = {
        {"m_Enabled", false, true},
        {"m_Enabled", true, false},
        {"m_enabled", false, false},
        {"m_EnabledX", false, false},
        {"m_Script", false, false},
        {"", false, false},
    };
    for (const PathCase& c : paths)
    {
        GenericBinding generic = {};
        EXPECT_EQ(c.bound, bound.BindPath(generic, EngineString(c.path), c.isPPtrCurve)) << c.path << " " << c.isPPtrCurve;
    }
    GenericBinding generic = {};
    EXPECT_EQ(&kTypeRecordBool, bound.GetBoundType(behaviour, generic, curve));
    // The binding carries no object references: writing one is ignored and reading gives 0.
    bound.SetPPtrValue(curve, 55);
    EXPECT_EQ(0, bound.GetPPtrValue(curve));
    EXPECT_TRUE(bound.GetAttributeName(behaviour, 1).empty());
    EXPECT_TRUE(bound.GetBoundPropertyName(curve).empty());

    // The cleanup withdraws the registration before the binding goes.
    MonoBehaviour::CleanupClass();
    EXPECT_EQ(nullptr, GetEnabledPropertyBinding());
    // Withdrawing shows up as a second registration for the same type and binding number, with a
    // null binding. Without it the module would keep a pointer to a binding that no longer exists.
    ASSERT_EQ(2u, animation.registrations.size());
    EXPECT_EQ(&kTypeRecordMonoBehaviour, animation.registrations[1].type);
    EXPECT_EQ(24, animation.registrations[1].bindingType);
    EXPECT_EQ(nullptr, animation.registrations[1].binding);
    // The module is a local object, so the global pointer has to be cleared before the test
    // returns. It happens after CleanupClass because that still talks to the module.
    SetAnimationModule(nullptr);
}

// --- Binding at creation ---

TEST_F(ScriptComponent, AComponentProducedWithAKnownScriptIsBoundBeforeItsDataIsRead)
{
    MonoScript* script = CreateMonoScriptForClass(LifecycleClass("Plain"));
    ASSERT_NE(nullptr, script);
    const int32_t scriptID = script->GetInstanceID();
    auto produce = [this]() {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        m_BehaviourIDs.push_back(behaviour->GetInstanceID());
        return behaviour;
    };

    // Bound at once; the read's assignment of the same id then keeps the instance and says nothing.
    MonoBehaviour* bound = produce();
    // Script id, class and managed instance are in place right after this call, without the
    // warnings or reads that a later assignment could bring.
    BindScriptToBehaviour(bound, scriptID, script, nullptr);
    EXPECT_EQ(scriptID, bound->GetScriptInstanceID());
    EXPECT_EQ(LifecycleClass("Plain"), bound->GetManagedClass());
    MonoObject* instance = bound->GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(bound, GetNativeObjectOfWrapper(instance));
    {
        // Reading the component's data assigns the same script again. That must be silent and keep
        // the instance, or references a script already holds to it would go stale.
        LogTestCapture capture;
        bound->SetScript(scriptID, nullptr);
        EXPECT_TRUE(capture.listened.empty());
    }
    EXPECT_EQ(instance, bound->GetInstance());

    // The managed object the store's produce hook gave is adopted rather than a new one made.
    MonoObject* given = NewManagedObject(LifecycleClass("Plain"));
    ASSERT_NE(nullptr, given);
    MonoBehaviour* adopting = produce();
    // The given object becomes the instance and is linked to the behaviour in both directions.
    // Making a second one would leave the holder of the first with an object that has no native
    // side.
    BindScriptToBehaviour(adopting, scriptID, script, given);
    EXPECT_EQ(given, adopting->GetInstance());
    EXPECT_EQ(adopting, GetNativeObjectOfWrapper(given));

    // A script not found yet leaves no script behind, so that the read still binds it.
    MonoBehaviour* early = produce();
    // The id alone, without its script, is not stored. Had it been, the later SetScript with the
    // same id would look like a repetition and the behaviour would stay without an instance.
    BindScriptToBehaviour(early, scriptID, nullptr, nullptr);
    EXPECT_EQ(0, early->GetScriptInstanceID());
    EXPECT_EQ(nullptr, early->GetInstance());
    early->SetScript(scriptID, nullptr);
    EXPECT_EQ(scriptID, early->GetScriptInstanceID());
    EXPECT_NE(nullptr, early->GetInstance());
    Take();
    DeleteTrackedBehaviours();
    DeleteObject(script);
}

// Creation from code wakes a script object at once if the flag asks for it; otherwise it stays
// quiet and its awake flag unset. Two separate objects are used, so that neither result can come
// from the other call.
TEST_F(ScriptComponent, ResetAfterCreationWakesAScriptObjectOnlyWhenAsked)
{
    MonoBehaviour* quiet = MakeScript("ScriptObject");
    Take();
    quiet->ResetAfterCreation(false);
    EXPECT_EQ(Lines{}, Take());
    MonoBehaviour* woken = MakeScript("ScriptObject");
    woken->ResetAfterCreation(true);
    EXPECT_EQ((Lines{"Awake", "OnEnable"}), Take());
    EXPECT_TRUE(woken->IsAwakeCalled());
    EXPECT_FALSE(quiet->IsAwakeCalled());
}

TEST_F(ScriptComponent, AManagedEngineTypeAddsThatEngineComponentWithoutAScriptClass)
{
    InstallScriptingRuntimeSeams();
    // Produced directly, so it lacks the Transform that CreateGameObjectForScript adds. The same
    // request that is refused in the earlier test, because a Transform is already there, succeeds
    // here.
    GameObject* bare = static_cast<GameObject*>(ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, bare);
    MonoClass* transform = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), "KavriEngine", "Transform");
    ASSERT_NE(nullptr, transform);
    LogTestCapture capture;
    MonoObject* wrapper = AddComponentWithTypeForScript(*bare, GetSystemTypeOfClass(transform));
    EXPECT_TRUE(EngineReportsOf(capture).empty());
    ASSERT_NE(nullptr, wrapper);
    Component* added = bare->GetComponentOfType(&kTypeRecordTransform);
    ASSERT_NE(nullptr, added);
    // The script gets back the wrapper of the component just added. Its managed class is the
    // engine's Transform, and no script component was created on the way.
    EXPECT_EQ(added, GetNativeObjectOfWrapper(wrapper));
    EXPECT_EQ(transform, GetManagedObjectClass(wrapper));
    EXPECT_EQ(nullptr, bare->GetComponentOfType(&kTypeRecordMonoBehaviour));
    DestroyObjectImmediate(bare, false);
    RemoveScriptingRuntimeSeams();
}

// The answer is true in each case and so does not tell whether anything was called; the log does.
// The script object gets both disable lines even though OnLoaded never ran for it here.
TEST_F(ScriptComponent, OnlyAScriptObjectGetsItsDisableCallsBeforeAnUnusedAssetUnload)
{
    MonoBehaviour* scriptObject = MakeScript("ScriptObject");
    MonoBehaviour* behaviour = MakeScript("Plain");
    Take();
    EXPECT_TRUE(behaviour->NotifyBeforeUnload());
    EXPECT_EQ(Lines{}, Take());
    EXPECT_TRUE(scriptObject->NotifyBeforeUnload());
    EXPECT_EQ((Lines{"OnDisable", "OnDisableINTERNAL"}), Take());
    // A behaviour without an instance has nothing to call.
    MonoBehaviour* unbound = static_cast<MonoBehaviour*>(
        ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    m_BehaviourIDs.push_back(unbound->GetInstanceID());
    EXPECT_TRUE(unbound->NotifyBeforeUnload());
    EXPECT_EQ(Lines{}, Take());
}

TEST_F(ScriptComponent, BindingRefusesAnAbstractScriptAndKeepsAnInstanceWhoseConstructorThrew)
{
    auto produce = [this]() {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        m_BehaviourIDs.push_back(behaviour->GetInstanceID());
        return behaviour;
    };
    // Joins the text of the captured entries, for searching and as the message when a check fails.
    auto textOf = [](const LogTestCapture& capture) {
        std::string all;
        for (const CapturedListenerCall& call : capture.listened)
            all += call.text;
        return all;
    };

    // The project's script of an abstract class: the error, and no instance.
    MonoScript* abstractScript = CreateMonoScriptForClass(LifecycleClass("Yielder"));
    ASSERT_NE(nullptr, abstractScript);
    MonoBehaviour* abstractBound = produce();
    {
        LogTestCapture capture;
        // An instance cannot be made of an abstract class, so the assignment logs the error and
        // leaves the behaviour without one.
        abstractBound->SetScriptClass(LifecycleClass("Yielder"), nullptr);
        EXPECT_NE(std::string::npos, textOf(capture).find("Can not create instance of abstract class 'Yielder'.")) << textOf(capture);
    }
    EXPECT_EQ(nullptr, abstractBound->GetInstance());

    // A throwing constructor: one exception entry of the behaviour, and the instance stays bound.
    MonoBehaviour* throwing = produce();
    Take();
    {
        LogTestCapture capture;
        throwing->SetScriptClass(LifecycleClass("ThrowInConstructor"), nullptr);
        const std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
        ASSERT_EQ(1u, reports.size()) << textOf(capture);
        EXPECT_EQ(kLogTypeException, LogTypeFromMode(reports[0].mode));
        EXPECT_EQ(throwing->GetInstanceID(), reports[0].instanceID);
        EXPECT_NE(std::string::npos, reports[0].text.find("constructor failed")) << reports[0].text;
    }
    // The line was logged before the throw, so the constructor did run, and just once. The object
    // already existed by then, and the behaviour keeps it with a working link back.
    EXPECT_EQ(Lines{"constructor"}, Take());
    ASSERT_NE(nullptr, throwing->GetInstance());
    EXPECT_EQ(throwing, GetNativeObjectOfWrapper(throwing->GetInstance()));

    // Assigning again a script that has no class only repeats the missing-script warning.
    MonoScript* classless = static_cast<MonoScript*>(ProduceObject(nullptr, &kTypeRecordMonoScript, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, classless);
    MonoBehaviour* missing = produce();
    // The first assignment is made outside a capture, so the single warning counted below belongs
    // to the repeated one. The id is kept although the script has no class.
    missing->SetScript(classless->GetInstanceID(), nullptr);
    EXPECT_EQ(classless->GetInstanceID(), missing->GetScriptInstanceID());
    {
        LogTestCapture capture;
        missing->SetScript(classless->GetInstanceID(), nullptr);
        ASSERT_EQ(1u, capture.listened.size()) << textOf(capture);
        EXPECT_NE(std::string::npos, capture.listened[0].text.find("The referenced script on this Behaviour (Game Object '<null>') is missing!"));
        EXPECT_EQ(missing->GetInstanceID(), capture.listened[0].instanceID);
    }
    EXPECT_EQ(nullptr, missing->GetInstance());

    DeleteTrackedBehaviours();
    DeleteObject(abstractScript);
    DeleteObject(classless);
}

TEST_F(ScriptComponent, WithoutTheGUIModuleAnOnGUIMethodIsReportedOnTheConsoleWhenEnabled)
{
    // The message under test belongs to the case without a GUI module, so one left installed would
    // spoil the test.
    ASSERT_EQ(nullptr, GetIMGUIModule());
    const std::string line = "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n";
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* withGUI = AttachScript(gameObject, "WithOnGUI");
    MonoBehaviour* plain = AttachScript(gameObject, "Plain");
    Take();
    {
        LogTestCapture capture;
        // The behaviours already joined their managers when they were attached. Calling this again
        // repeats the enabling, and with it the check for OnGUI, this time inside a capture. It is
        // also why OnEnable is logged once more for each of them.
        plain->AddToManager();
        EXPECT_EQ(std::string::npos, capture.AllPrinted().find(line));
    }
    {
        LogTestCapture capture;
        withGUI->AddToManager();
        const std::string printed = capture.AllPrinted();
        // The second search starts just behind the first hit, so the test fails both when the line
        // is missing and when it is printed twice.
        const size_t first = printed.find(line);
        ASSERT_NE(std::string::npos, first) << printed;
        EXPECT_EQ(std::string::npos, printed.find(line, first + 1)) << printed;
    }
    // The rest of the enabling goes on.
    EXPECT_EQ((Lines{"OnEnable", "OnEnable"}), Take());
    withGUI->RemoveFromManager();
    plain->RemoveFromManager();
}

namespace
{
// The engine classes OnRenderImage's signature names stand in from the fixtures while a test runs;
// the image-effect attributes are the core module's own.
struct RenderTextureStandIn
{
    // Copies the current class table, changes one entry and hands over the address of the copy.
    // The copy is a member, so it lives until the destructor puts the previous table back; the
    // object must not be moved or copied in between.
    RenderTextureStandIn()
    {
        core = GetCoreScriptingClasses();
        core.renderTexture = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Scripts", "RenderTexture");
        previous = ReplaceCoreScriptingClassesForTests(&core);
    }
    ~RenderTextureStandIn() { ReplaceCoreScriptingClassesForTests(previous); }
    CoreScriptingClasses core;
    const CoreScriptingClasses* previous;
};

// Stands in for the GUI module and keeps what the last call passed. Behaviours join a circular
// list whose head is a member here, so the module can be asked whether anyone is listed.
struct RecordingGUIModule : IMGUIModuleInterface
{
    RecordingGUIModule() { list.previous = list.next = &list; }
    // Unlinks whatever is still listed. A behaviour may outlive this local object, and its node
    // would otherwise point into a head that no longer exists.
    ~RecordingGUIModule()
    {
        while (list.next != &list)
            list.next->Unlink();
    }
    MonoClass* GetGUIStyleClass() override { return nullptr; }
    bool RunBehaviourGUI(int32_t a, int32_t b, int32_t c, ObjectGUIState* guiState, MonoMethod* onGUI, int32_t instanceID) override
    {
        arguments = {a, b, c};
        state = guiState;
        method = onGUI;
        caller = instanceID;
        return true;
    }
    // Links the node in just before the head, that is at the end, so the list keeps the order of
    // joining. The node's own links are set before its neighbours are changed.
    void AddGUIBehaviour(BehaviourListNode& node) override
    {
        node.previous = list.previous;
        node.next = &list;
        list.previous->next = &node;
        list.previous = &node;
    }
    // A recognisable value that the test expects to read back from the behaviour's GUI method
    // flags.
    int32_t QueryGUIClassFlags(MonoClass*) override { return 7; }
    bool Listed() const { return list.next != &list; }

    BehaviourListNode list;
    std::vector<int32_t> arguments;
    ObjectGUIState* state = nullptr;
    MonoMethod* method = nullptr;
    int32_t caller = 0;
};

// Counts creations and records destructions and bypass changes. The two int members matter for
// their addresses alone, which serve as the filter and its DSP; an unknown filter gets null.
struct RecordingAudioModule : AudioModuleInterface
{
    void* CreateCustomFilter(Behaviour*) override
    {
        ++created;
        return &filter;
    }
    void* GetCustomFilterDSP(void* f) override { return f == &filter ? &dsp : nullptr; }
    void* GetExistingCustomFilterDSP(void* f) override { return f == &filter ? &dsp : nullptr; }
    void DestroyCustomFilter(void* f) override { destroyed.push_back(f); }
    void SetDSPBypass(void* d, bool bypass) override
    {
        EXPECT_EQ(&dsp, d);
        bypasses.push_back(bypass);
    }
    int filter = 0;
    int dsp = 0;
    int created = 0;
    std::vector<void*> destroyed;
    std::vector<bool> bypasses;
};
}

TEST_F(ScriptComponent, WithTheGUIModuleOnGUIJoinsTheModulesListAndRunsThroughIt)
{
    RenderTextureStandIn standIn;
    RecordingGUIModule gui;
    SetIMGUIModule(&gui);
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "RenderCallbacks");
    MonoBehaviour* plain = AttachScript(gameObject, "Plain");
    EXPECT_FALSE(plain->RunOnGUI(1, 2, 3));
    // Attached to an active game object, it joined the module's list; joining again changes nothing.
    EXPECT_TRUE(gui.Listed());
    // Joining twice must not list the node twice. The check after it reads the list from its head:
    // the node after the first one is the head again, so there is exactly one entry.
    behaviour->AddToManager();
    EXPECT_EQ(&gui.list, gui.list.next->next);
    EXPECT_EQ(7, behaviour->GetGUIMethodFlags());
    Take();

    // The first GUI call runs Start, then hands the module its arguments, the state and OnGUI.
    EXPECT_TRUE(behaviour->RunOnGUI(4, 5, 6));
    EXPECT_EQ((Lines{"Start"}), Take());
    // The three numbers arrive unchanged and in order. The state is made for this behaviour with
    // both keyboard ids at -1, and the second call has to hand over the same state object, since
    // it keeps GUI data between calls.
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), gui.arguments);
    ASSERT_NE(nullptr, gui.state);
    EXPECT_EQ(-1, gui.state->firstKeyboardID);
    EXPECT_EQ(-1, gui.state->lastKeyboardID);
    EXPECT_NE(nullptr, gui.method);
    EXPECT_EQ(behaviour->GetInstanceID(), gui.caller);
    ObjectGUIState* first = gui.state;
    EXPECT_TRUE(behaviour->RunOnGUI(0, 0, 0));
    EXPECT_EQ(first, gui.state);
    EXPECT_TRUE(Take().empty());

    // The behaviour leaves the list while the module is still installed; the module pointer is
    // cleared after that, before the local object goes.
    behaviour->RemoveFromManager();
    EXPECT_FALSE(gui.Listed());
    SetIMGUIModule(nullptr);
}

TEST_F(ScriptComponent, RenderObjectsRunThroughTheCameraRegistryAndTheWalkSurvivesAScriptDestroyingItself)
{
    RenderTextureStandIn standIn;
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* first = AttachScript(gameObject, "RenderCallbacks");
    MonoBehaviour* destroyer = AttachScript(gameObject, "RenderObjectSelfDestroyer");
    MonoBehaviour* last = AttachScript(gameObject, "RenderCallbacks");
    // The second script destroys itself during the walk, so its id is read while the pointer is
    // still good.
    const int32_t destroyerID = destroyer->GetInstanceID();
    Take();
    // What the script component's class initialiser installs.
    CameraRegistry::SetRenderObjectProvider(MonoBehaviour::RunRenderObject);

    // The first script logs Start and OnRenderObject, the second destroys itself, and the third
    // still gets both of its calls. The walk therefore cannot rely on the node of a behaviour
    // after calling it.
    GetCameraRegistry().CallRenderObjects();
    EXPECT_EQ((Lines{"Start", "OnRenderObject", "OnRenderObject destroys", "Start", "OnRenderObject"}), Take());
    EXPECT_FALSE(Alive(destroyerID));
    first->RemoveFromManager();
    GetCameraRegistry().CallRenderObjects();
    EXPECT_EQ((Lines{"OnRenderObject"}), Take());
    last->RemoveFromManager();
    EXPECT_FALSE(GetCameraRegistry().HasRenderObjects());
    // The provider is a setting of the whole process and is put back to none for the tests that
    // follow.
    CameraRegistry::SetRenderObjectProvider(nullptr);
}

TEST_F(ScriptComponent, ImageFiltersTakeTheirStageFromTheAttributesAndLeaveWithTheBehaviour)
{
    RenderTextureStandIn standIn;
    ASSERT_NE(nullptr, standIn.core.imageEffectOpaque);
    GameObject* gameObject = MakeGameObject();
    Camera* camera = static_cast<Camera*>(ProduceObject(nullptr, &kTypeRecordCamera, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, camera);
    // The camera is attached before the scripts, so each script finds it when it is enabled and
    // registers its effect there.
    gameObject->AddComponentInternal(camera);
    MonoBehaviour* plain = AttachScript(gameObject, "RenderCallbacks");
    MonoBehaviour* opaque = AttachScript(gameObject, "OpaqueImageEffect");
    MonoBehaviour* afterScale = AttachScript(gameObject, "AfterScaleImageEffect");
    // Attaching to the active game object registered them; adding again never lists one twice.
    plain->AddImageFilterToCamera();

    // The opaque effect runs at stage 0 and converts to low range, the plain one at stage 1 and
    // the after-scale one at stage 2. The rows are in the order in which the loop below visits the
    // two lists.
    const struct
    {
        MonoBehaviour* behaviour;
        int32_t stage;
        uint8_t transformsToLDR;
    } expected[] = {{opaque, 0, 1}, {plain, 1, 0}, {afterScale, 2, 0}};
    // The opaque effect alone in the after-opaque list, the other two in the final list.
    const dynamic_array<ImageFilter>& afterOpaque = camera->GetImageFilters().GetAfterOpaqueFilters();
    const dynamic_array<ImageFilter>& final = camera->GetImageFilters().GetFinalFilters();
    ASSERT_EQ(1u, afterOpaque.size());
    ASSERT_EQ(2u, final.size());
    for (size_t i = 0; i < 3; ++i)
    {
        // Index 0 reads the single after-opaque filter; indices 1 and 2 read final[0] and
        // final[1].
        const ImageFilter& filter = i == 0 ? afterOpaque[0] : final[i - 1];
        EXPECT_EQ(expected[i].behaviour, filter.behaviour) << i;
        EXPECT_EQ(expected[i].stage, filter.stage) << i;
        EXPECT_EQ(expected[i].transformsToLDR, filter.transformsToLDR) << i;
        EXPECT_EQ(&MonoBehaviour::RenderImageCallback, filter.callback) << i;
    }
    Take();
    const ImageFilter& filter = final[0];
    // Called the way the camera would, with null for both textures. As it is the first call the
    // script receives, Start runs before it.
    filter.callback(filter.behaviour, nullptr, nullptr);
    EXPECT_EQ((Lines{"Start", "OnRenderImage null null"}), Take());

    // The opaque filter registered with stage 0 still leaves when its behaviour is disabled.
    opaque->RemoveFromManager();
    EXPECT_EQ(2u, camera->GetImageFilters().GetCount());
    EXPECT_TRUE(afterOpaque.empty());
    EXPECT_EQ(afterScale, final[1].behaviour);
    plain->RemoveFromManager();
    afterScale->RemoveFromManager();
    EXPECT_TRUE(camera->GetImageFilters().IsEmpty());

    // Without a camera on the game object nothing is registered anywhere.
    MonoBehaviour* elsewhere = AttachScript(MakeGameObject(), "OpaqueImageEffect");
    EXPECT_TRUE(camera->GetImageFilters().IsEmpty());
    elsewhere->RemoveFromManager();
    // The camera is not among the tracked behaviours, so the test detaches and deletes it.
    // Detaching comes first, or the game object would still list a deleted component when it is
    // destroyed.
    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(camera)));
    DeleteObject(camera);
}

TEST_F(ScriptComponent, ACameraAddedByCodeAfterTheScriptsTakesTheirImageEffects)
{
    RenderTextureStandIn standIn;
    MonoBehaviour::InitializeClass();
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* effect = AttachScript(gameObject, "RenderCallbacks");
    MonoBehaviour* disabled = AttachScript(gameObject, "OpaqueImageEffect");
    disabled->SetEnabled(false);
    Camera* camera = static_cast<Camera*>(ProduceObject(nullptr, &kTypeRecordCamera, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, camera);
    gameObject->AddComponentInternal(camera);
    EXPECT_TRUE(camera->GetImageFilters().IsEmpty()) << "the scripts found no camera when they started";
    // Being attached is not enough for the camera to find the effects; being loaded with the
    // created-from-code mode is. It then collects them from the enabled scripts beside it, which
    // is why the disabled one stays out.
    CallOnLoaded(*camera, kInstantiateOrCreateFromCodeAwake);
    const dynamic_array<ImageFilter>& final = camera->GetImageFilters().GetFinalFilters();
    ASSERT_EQ(1u, camera->GetImageFilters().GetCount()) << "the disabled script's effect stays out";
    EXPECT_EQ(effect, final[0].behaviour);
    // Loading again must not list the same effect twice.
    CallOnLoaded(*camera, kInstantiateOrCreateFromCodeAwake);
    EXPECT_EQ(1u, camera->GetImageFilters().GetCount());
    effect->RemoveFromManager();
    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(camera)));
    DeleteObject(camera);
    MonoBehaviour::CleanupClass();
}

TEST_F(ScriptComponent, ACamerasInternalCallsPassValuesByReference)
{
    RegisterCameraBindings();
    // Supplies a fixed screen of 64 x 64 pixels, on which the expected numbers depend. The setting
    // is global and is cleared at the end.
    SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 64, *h = 64; });
    GameObject* gameObject = MakeGameObject();
    Camera* camera = static_cast<Camera*>(ProduceObject(nullptr, &kTypeRecordCamera, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, camera);
    gameObject->AddComponentInternal(camera);
    camera->Reset();
    MonoBehaviour* behaviour = AttachScript(gameObject, "CameraCalls");
    Take();
    MonoObject* exception = nullptr;
    CallMethodWithOptionalArgument(behaviour, FindMethodOnBehaviour(behaviour, "Convert"), GetOrCreateScriptingWrapper(camera), &exception);
    EXPECT_EQ(nullptr, exception);
    // At the origin looking along +z over 64 x 64 pixels: x = 1 at distance 10 is 32 + 32 / (10 tan 30) pixels.
    const Lines expected = {
        "screen 3754 3200 1000, viewport 59 50 1000",
        "world 100 0 1000, 100 0 1000",
        "between 59 50 1000, 3754 3200 1000",
        "rays 0 0 30 0 0 100, 0 0 30 0 0 100",
        "pixels 32 x 64, scaled 32 x 64, rect 0 0 3200 6400, aspect 50",
        "viewport 25 0 25 50, aspect 300",
        "aspect 50, display 0",
        "culling 700",
        "reset 0",
        // No device answers for HDR targets in this program.
        "warning HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.",
    };
    // The script logs most values times 100. The point lands at 32 + 32 / 5.7735 = 37.54 pixels,
    // hence 3754, and 37.54 / 64 = 0.587 gives 59 in the viewport. Depth 10 becomes 1000, and an
    // aspect of 32 / 64 becomes 50.
    EXPECT_EQ(expected, Take());

    // The managed buffer array reaches the camera's checks with its length.
    {
        LogTestCapture capture;
        CallMethodWithOptionalArgument(behaviour, FindMethodOnBehaviour(behaviour, "ScreenBuffers"), GetOrCreateScriptingWrapper(camera), &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_EQ((std::vector<std::string>{"Camera.SetTargetBuffers takes 1 to 8 color buffers, not 0."}), capture.ListenedTexts());
    }
    // The refused empty array does not undo anything: the camera still renders into the two
    // buffers it accepted. The single-buffer call afterwards replaces them, and the count falls to
    // 1.
    EXPECT_TRUE(camera->HasExplicitBuffers());
    EXPECT_EQ(2, camera->GetTargetColorCount());
    CallMethodWithOptionalArgument(behaviour, FindMethodOnBehaviour(behaviour, "ScreenBuffer"), GetOrCreateScriptingWrapper(camera), &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(1, camera->GetTargetColorCount());
    EXPECT_EQ(0, camera->GetTargetColorOwner(0));

    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(camera)));
    DeleteObject(camera);
    SetCameraScreenSizeQuery(nullptr);
}

TEST_F(ScriptComponent, CameraRenderFromScriptSendsTheRenderMessagesAndRaisesTheManagedEvents)
{
    RegisterCameraBindings();
    MessageHandlers* table = GetMessageHandlers();
    ASSERT_NE(nullptr, table);
    // The same order as for the quit message: types first, then the script component's handlers,
    // then the finished table. The camera sends its render messages through it.
    table->Initialize(&kTypeRecordObject, GetTypeRegistry());
    MonoBehaviour::InitializeClass();
    table->BuildMessageHandlerTable();
    // Rendering needs a job queue. One already present is used and kept, and one made here is
    // destroyed again at the end.
    const bool ownQueue = !HasJobQueue();
    if (ownQueue)
        CreateJobQueue("Camera Render", "Camera Render Worker", 1);
    SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 64, *h = 64; });
    GameObject* gameObject = MakeGameObject();
    Camera* camera = static_cast<Camera*>(ProduceObject(nullptr, &kTypeRecordCamera, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, camera);
    gameObject->AddComponentInternal(camera);
    camera->Reset();
    MonoBehaviour* behaviour = AttachScript(gameObject, "CameraRenderMessages");
    Take();
    MonoObject* exception = nullptr;
    CallMethodWithOptionalArgument(behaviour, FindMethodOnBehaviour(behaviour, "RenderNow"), GetOrCreateScriptingWrapper(camera), &exception);
    EXPECT_EQ(nullptr, exception);
    // Each message to the script comes directly before the managed event of the same step:
    // culling, rendering start, rendering end. "rendered" comes last because Render returns to the
    // script only after that.
    EXPECT_EQ((Lines{"OnPreCull", "cullingStarts", "OnPreRender", "renderingStarts", "OnPostRender", "renderingEnded", "rendered"}), Take());

    LogTestCapture capture;
    CallMethodWithOptionalArgument(behaviour, FindMethodOnBehaviour(behaviour, "RenderAgainFromPreRender"), GetOrCreateScriptingWrapper(camera),
        &exception);
    EXPECT_EQ(nullptr, exception);
    // The script asks for another render of the camera while OnPreRender runs. One set of messages
    // shows that the inner request did nothing, and the two flags checked below show that it did
    // not upset the outer render's state.
    EXPECT_EQ((Lines{"OnPreCull", "OnPreRender", "OnPostRender", "rendered"}), Take());
    EXPECT_TRUE(EngineReportsOf(capture).empty()) << "a nested render of the same camera is ignored without a report";
    EXPECT_FALSE(camera->IsRendering());
    EXPECT_FALSE(camera->IsInStandaloneRender());

    LogTestCapture cubemapCapture;
    CallMethodWithOptionalArgument(behaviour, FindMethodOnBehaviour(behaviour, "RenderIntoNoCubemap"), GetOrCreateScriptingWrapper(camera),
        &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ((Lines{"cubemap False False"}), Take());
    const std::vector<CapturedListenerCall> reports = EngineReportsOf(cubemapCapture);
    // The script tries two ways of rendering into a missing cubemap. Both return False to it, and
    // each leaves a report of its own.
    ASSERT_EQ(2u, reports.size());
    for (const CapturedListenerCall& report : reports)
        EXPECT_EQ("Cubemap must not be null\n", report.text);

    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(camera)));
    DeleteObject(camera);
    SetCameraScreenSizeQuery(nullptr);
    if (ownQueue)
        DestroyJobQueue();
    MonoBehaviour::CleanupClass();
    table->ClearMessageHandlers();
}

TEST_F(ScriptComponent, ScriptsListTheFramesCamerasAndTheCurrentOne)
{
    RegisterCameraBindings();
    // The registry is rebuilt from nothing, so the count of 1 that the script logs can come only
    // from the camera added here.
    DestroyCameraRegistry();
    GameObject* gameObject = MakeGameObject();
    Camera* camera = static_cast<Camera*>(ProduceObject(nullptr, &kTypeRecordCamera, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, camera);
    gameObject->AddComponentInternal(camera);
    camera->Reset();
    CameraRegistry& registry = GetCameraRegistry();
    registry.AddCamera(camera);
    registry.SetCurrentCamera(camera);
    MonoBehaviour* behaviour = AttachScript(gameObject, "CameraList");
    Take();
    MonoObject* exception = nullptr;
    CallMethodWithOptionalArgument(behaviour, FindMethodOnBehaviour(behaviour, "List"), GetOrCreateScriptingWrapper(camera), &exception);
    EXPECT_EQ(nullptr, exception);
    // The script asks for the count and the list, fills an array of its own, and then tries one
    // that is too small and a null one. Those last two produce messages and no list.
    EXPECT_EQ((Lines{"count 1 1 True", "filled 1 True True",
                  "Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.",
                  "null list", "current True"}),
        Take());
    // The registry's pointer to the current camera is cleared before the camera is deleted.
    registry.SetCurrentCamera(nullptr);
    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(camera)));
    DeleteObject(camera);
    DestroyCameraRegistry();
}

TEST_F(ScriptComponent, AnAudioFilterIsMadeOnceWhileActiveBypassedWhileDisabledAndDestroyedWithTheBehaviour)
{
    RenderTextureStandIn standIn;
    RecordingAudioModule audio;
    SetAudioModule(&audio);
    MonoBehaviour* behaviour = AttachScript(MakeGameObject(), "RenderCallbacks");
    MonoBehaviour* plain = AttachScript(MakeGameObject(), "Plain");
    MonoBehaviour* inactive = AttachScript(MakeGameObject(false), "RenderCallbacks");
    // Attached to active game objects, they were enabled.
    EXPECT_EQ(1, audio.created);
    // One filter is created and set to run, with bypass false. The plain script has no audio
    // method and the third script's game object is inactive, so neither adds to the count or the
    // list.
    EXPECT_EQ((std::vector<bool>{false}), audio.bypasses);
    EXPECT_EQ(&audio.dsp, behaviour->GetExistingAudioFilterDSP());
    EXPECT_EQ(nullptr, plain->GetExistingAudioFilterDSP());
    // Disabling silences the filter by bypassing it and keeps it. Asking for the DSP afterwards
    // returns the same one, and the count of creations stays at 1.
    behaviour->RemoveFromManager();
    EXPECT_EQ((std::vector<bool>{false, true}), audio.bypasses);
    EXPECT_EQ(&audio.dsp, behaviour->GetAudioFilterDSP());
    EXPECT_EQ(nullptr, plain->GetAudioFilterDSP());
    EXPECT_EQ(nullptr, inactive->GetAudioFilterDSP());
    EXPECT_EQ(1, audio.created);

    // Only the end of the behaviour destroys the filter, once. This happens before the module
    // pointer is cleared, because the module has to do the destroying.
    DestroyObjectImmediate(behaviour, false);
    EXPECT_EQ((std::vector<void*>{&audio.filter}), audio.destroyed);
    SetAudioModule(nullptr);
    plain->RemoveFromManager();
}
