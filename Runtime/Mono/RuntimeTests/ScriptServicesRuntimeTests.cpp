// The script-facing services against the real latest runtime: Invoke and its relatives through
// the delayed-call manager with a controlled clock, sends by name over hierarchies whose
// receivers add components or destroy game objects, and the attribute queries.
#include "Runtime/Bindings/GameObjectBindings.h"
#include "Runtime/Bindings/GraphicsSettingsBindings.h"
#include "Runtime/Bindings/MonoBehaviourBindings.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/StaticMethodCalls.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ComponentQueries.h"
#include "Runtime/Mono/Manager/ScriptDestruction.h"
#include "Runtime/Mono/Manager/ScriptObjectServices.h"
#include "Runtime/Mono/Manager/ScriptInvoke.h"
#include "Runtime/Mono/Manager/ScriptMessages.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

// The scenario is declared once at file scope, ahead of the tests, because the fixture and its
// helpers below all go through MonoTestRuntime::Get() for their images, classes and log lines.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

// Gives the fixture class of that name in the KavriTest.Services namespace. The result goes
// straight into the call under test, so a name must match the managed fixture exactly, including
// its case.
MonoClass* ServicesClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Services", name);
}

// Declared ahead of its definition because the native callbacks below are plain functions without
// a fixture argument. They reach the running test through s_Current, which is set as the last step
// of SetUp and cleared as the first step of TearDown.
class ScriptServices;
ScriptServices* s_Current = nullptr;
// Instance id that DestroyMarkedCall destroys. It is an id and not a pointer, so it can still be
// looked up once the object is gone. Neither SetUp nor TearDown resets it, so a test that attaches
// DestroysMarked has to set it first.
int32_t s_MarkedGameObject = 0;

// Goes from a managed component to its native object and on to the game object. Gives null when
// the wrapper has no native object or when that object is not a component. The type check must
// come before the cast, since a wrapper may stand for any kind of engine object.
GameObject* GameObjectOfWrapper(MonoObject* component)
{
    Object* object = GetNativeObjectOfWrapper(component);
    return object != nullptr && object->Is<Component>() ? static_cast<Component*>(object)->GetGameObjectPtr() : nullptr;
}

// Only declared here. The body needs the complete ScriptServices class to call AttachScript, so it
// follows the fixture.
void AttachHelloCall(MonoObject* receiver);
// Runs inside the receiver's own managed method, so the game object and its components are gone
// while the send that called the receiver is still on the stack. That is the situation the send
// tests want to create.
void DestroyOwnGameObjectCall(MonoObject* receiver)
{
    DestroyObjectImmediate(GameObjectOfWrapper(receiver), false);
}
// Resolves the id at the moment of the call, so a receiver can destroy an object elsewhere in the
// hierarchy that a broadcast has not reached yet.
void DestroyMarkedCall()
{
    DestroyObjectImmediate(FindObjectByInstanceID(s_MarkedGameObject), false);
}
// Answers with an empty managed string, not null, when the receiver has no game object, so the
// calling script can join the result to other text without a check.
ScriptingStringPtr NameOfCall(MonoObject* receiver)
{
    GameObject* gameObject = GameObjectOfWrapper(receiver);
    return NewManagedString(gameObject != nullptr ? gameObject->GetName() : "");
}

// Fixture that builds the scripting services around one delayed-call manager and one clock. A test
// attaches fixture scripts, calls a service or moves time on with Advance, and then compares the
// lines the scripts logged, which Take hands over and clears. Objects are tracked by instance id
// because many tests destroy them halfway. TearDown undoes SetUp in reverse, after the objects are
// gone.
class ScriptServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        InstallScriptingRuntimeSeams();
        CreateManagedAttributeManager();
        RegisterMonoBehaviourBindings();
        RegisterGameObjectBindings();
        RegisterComponentBindings();
        RegisterObjectBindings();
        RegisterResourcesBindings();
        // Each string has to match namespace, class and method of the managed extern declaration.
        // Mono looks an internal call up when managed code first uses it, so these registrations
        // must be in place before any fixture script runs. Object arguments arrive as raw
        // MonoObject pointers.
        g_MonoFunctions.mono_add_internal_call("KavriTest.Services.NativeServices::AttachHello", reinterpret_cast<const void*>(&AttachHelloCall));
        g_MonoFunctions.mono_add_internal_call("KavriTest.Services.NativeServices::DestroyOwnGameObject",
            reinterpret_cast<const void*>(&DestroyOwnGameObjectCall));
        g_MonoFunctions.mono_add_internal_call("KavriTest.Services.NativeServices::DestroyMarked", reinterpret_cast<const void*>(&DestroyMarkedCall));
        g_MonoFunctions.mono_add_internal_call("KavriTest.Services.NativeServices::NameOf", reinterpret_cast<const void*>(&NameOfCall));
        TimeManagerClocks& clocks = GetTimeManagerClocks();
        // All three clocks start equal because Advance moves frameTime and copies it to the other
        // two. With a start of 1.0, a call delayed by 0.5 is due at 1.5, which is the base for the
        // times worked out in the tests.
        clocks.fixedTime = clocks.frameTime = clocks.currentTime = 1.0;
        clocks.frameCount = 10;
        // Cleaning up before initialising gives each test newly set up behaviour state, whatever
        // was in place before. TearDown cleans up once more.
        BehaviourCleanupClass();
        BehaviourInitializeClass();
        // InvokeDelayed and its relatives are not given a manager, so this one has to sit in the
        // manager table for them to find. The tests count entries on m_Delayed and rely on it
        // being that same instance.
        m_Delayed = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, m_Delayed);
        // Lines logged during set-up are dropped here, so the first Take of a test holds only what
        // the test itself caused.
        MonoTestRuntime::Get().ClearTestLog();
        s_Current = this;
    }
    void TearDown() override
    {
        // Cleared before any object is destroyed. AttachHelloCall does nothing while this is null,
        // so a script that runs during the clean-up cannot attach new behaviours and grow the id
        // list that is being walked.
        s_Current = nullptr;
        // Receivers destroy game objects, so everything is let go by id: game objects last made
        // first, which takes their components along, then behaviours left without one.
        for (size_t i = m_GameObjectIDs.size(); i-- > 0;)
            if (Object* object = FindObjectByInstanceID(m_GameObjectIDs[i]))
                DestroyObjectImmediate(object, false);
        // Most behaviours went with their game objects and are no longer found by id. What is left
        // are scripts without a game object, such as scriptable objects, and behaviours whose game
        // object was not destroyed.
        for (int32_t id : m_BehaviourIDs)
            if (Object* object = FindObjectByInstanceID(id))
            {
                // A behaviour that still has a game object is taken out of its component list
                // before it is deleted. Otherwise the list would keep a pointer to freed memory.
                if (GameObject* gameObject = static_cast<MonoBehaviour*>(object)->GetGameObjectPtr())
                    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(static_cast<Component*>(object))));
                DeleteObject(object);
            }
        // Released only after the objects are gone, since the class set-up that game objects and
        // transforms depend on belongs to it.
        m_Objects.reset();
        // Null when SetUp stopped before creating the manager. Googletest runs TearDown even after
        // a fatal failure or a skip in SetUp.
        if (m_Delayed != nullptr)
            DeleteObject(m_Delayed);
        // The slot is emptied so that the table does not go on pointing at the deleted manager
        // when the next test or another fixture looks it up.
        SetManagerByIndex(kManagerDelayedCallManager, nullptr);
        // From here the steps mirror SetUp backwards: behaviour classes, attribute manager, seams,
        // script manager. Each part goes before the parts that were set up ahead of it.
        BehaviourCleanupClass();
        DestroyManagedAttributeManager();
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

public:
    // Makes a native MonoBehaviour, gives it the script cache of the named class, creates its
    // managed object and then adds it to the game object. A null game object leaves it unattached,
    // which is how the tests get a scriptable object such as Settings. Public because
    // AttachHelloCall and QueryHierarchy call it from outside the fixture.
    MonoBehaviour* AttachScript(GameObject* gameObject, const char* className, const char* nameSpace = "KavriTest.Services")
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        MonoClass* klass = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), nameSpace, className);
        // The ASSERT macros of googletest return without a value, so they cannot be used in a
        // function that returns one. The class name in the message tells which fixture class was
        // missing.
        EXPECT_NE(nullptr, klass) << className;
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
        // The managed object exists before the behaviour joins the game object, so the component
        // list does not come to hold a script whose instance is still to be made.
        EXPECT_TRUE(behaviour->CreateManagedInstance(true));
        // Recorded before the behaviour is added, so TearDown knows the id even if a script
        // destroys the behaviour or its game object later on.
        m_BehaviourIDs.push_back(behaviour->GetInstanceID());
        if (gameObject != nullptr)
            gameObject->AddComponentInternal(behaviour);
        return behaviour;
    }

protected:
    // The behaviour a managed scriptable object is bound to, let go with the test's objects.
    MonoBehaviour* BoundBehaviour(MonoObject* managed)
    {
        // A null managed object and one without a native object both end here as a null result
        // with a failed expectation. Callers wrap the call in ASSERT_NE to stop the test.
        Object* native = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
        EXPECT_NE(nullptr, native);
        if (native == nullptr)
            return nullptr;
        // Objects made by managed code or by the creation services did not pass through
        // AttachScript, so their ids have to be added by hand or TearDown would leave them alive.
        m_BehaviourIDs.push_back(native->GetInstanceID());
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(native);
        // Checks the link in the other direction too: the native side has to name this very object
        // as its instance.
        EXPECT_EQ(managed, behaviour->GetInstance());
        return behaviour;
    }
    // Like the scene test objects' game objects, but owned by id (the set-up of the classes comes
    // from SceneObjects, which owns nothing here).
    GameObject* MakeGameObject(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        // Made with the first game object only, so a test that works on scriptable objects or
        // static calls alone goes without it.
        if (!m_Objects)
            m_Objects.reset(new SceneObjects());
        GameObject* gameObject = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(gameObject);
        gameObject->SetName(name);
        Transform* transform = KAVRI_NEW(Transform, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(transform);
        // The transform is added before any script can be, so it is always component 0 and scripts
        // start at index 1. QueryHierarchy and the result list test count on these positions.
        gameObject->AddComponentInternal(transform);
        // The parent is set before the object is activated, so a child made under an inactive
        // parent is already in its place when Activate runs. It is then active itself but not
        // active in the hierarchy.
        if (parent != nullptr)
            Transform::SetParent(gameObject->GetTransform(), parent->GetTransform(), Transform::kLocalPositionStays);
        if (active)
            gameObject->Activate();
        // TearDown walks these ids from the back, so children made after their parents are
        // destroyed first.
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    // Gives the lines logged since the last call and empties the log. Tests also call it just to
    // throw away lines from attaching or enabling scripts, so that the next comparison covers one
    // action only.
    Lines Take()
    {
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }
    // Moves the clock on and runs the dynamic-frame pass.
    void Advance(double seconds)
    {
        // The other clocks are set from frameTime and not moved by themselves, so they cannot
        // drift apart by rounding. One call is one frame and one pass over the queue: from 1.0,
        // Advance(0.25) runs the pass at 1.25 and a following Advance(0.3) at 1.55.
        TimeManagerClocks& clocks = GetTimeManagerClocks();
        ++clocks.frameCount;
        clocks.frameTime += seconds;
        clocks.fixedTime = clocks.currentTime = clocks.frameTime;
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    // Calls an instance method of the behaviour's script by name. The overload is chosen by the
    // total number of arguments, and all objects are passed before all floats, so a fixture method
    // must declare its parameters in that order. Repeat with one text and two floats is looked up
    // with three parameters. A null entry in the objects counts as an argument and is passed as
    // null.
    MonoObject* Call(MonoBehaviour* behaviour, const char* method, const std::vector<MonoObject*>& objects, const std::vector<float>& floats = {})
    {
        MonoMethod* found = FindManagedMethodByName(behaviour->GetManagedClass(), method, int(objects.size() + floats.size()));
        EXPECT_NE(nullptr, found) << method;
        ManagedCall call = ManagedCall::PrepareOnObject(behaviour->GetInstance(), found);
        for (MonoObject* object : objects)
            call.AddObject(object);
        for (float value : floats)
            call.AddFloat(value);
        MonoObject* exception = nullptr;
        MonoObject* result = call.Invoke(&exception);
        // An exception leaving the managed method fails the test here. Fixture methods that are
        // meant to meet one catch it themselves and return its message as text, as the Repeat and
        // Ask tests show.
        EXPECT_EQ(nullptr, exception) << method;
        return result;
    }
    MonoObject* Text(const char* text) { return reinterpret_cast<MonoObject*>(NewManagedString(text)); }
    // Keeps null as null and does not turn it into an empty string, so the tests can hand the
    // services a name that is really missing.
    ScriptingStringPtr Name(const char* text) { return text != nullptr ? NewManagedString(text) : nullptr; }
    std::string StringOf(MonoObject* text) { return ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(text)).c_str(); }
    // Reads the first byte behind the object header of a boxed bool. A null result counts as
    // false, so EXPECT_TRUE also fails when the call gave nothing back.
    bool BoolOf(MonoObject* boxed) { return boxed != nullptr && reinterpret_cast<const uint8_t*>(boxed)[kManagedBoxedValueOffset] != 0; }
    // Asks the instance id table, so it can be used after the object was deleted, when the test's
    // own pointer may no longer be touched.
    bool Alive(int32_t id) const { return FindObjectByInstanceID(id) != nullptr; }

    MonoManager* m_Manager = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    std::unique_ptr<SceneObjects> m_Objects;
    // Ids and not pointers: scripts, delayed destruction and unloading may free the objects at any
    // point of a test, and an id of a freed object is simply not found any more.
    std::vector<int32_t> m_BehaviourIDs;
    std::vector<int32_t> m_GameObjectIDs;
};

// The new script lands at the end of the receiver's component list while a send is walking that
// list. Without a running test it does nothing.
void AttachHelloCall(MonoObject* receiver)
{
    if (s_Current != nullptr)
        s_Current->AttachScript(GameObjectOfWrapper(receiver), "Hello");
}
}

// --- Invoke ---

TEST_F(ScriptServices, InvokeFiresOnceAfterItsDelayAndRepeatingKeepsFiringUntilCancelled)
{
    MonoBehaviour* behaviour = AttachScript(MakeGameObject("I"), "Invoked");
    // Scheduled at 1.0 with a delay of 0.5, so it is due at 1.5. The pass at 1.25 must leave it
    // alone, the one at 1.55 fires it, and the one at 2.55 finds nothing more.
    Call(behaviour, "Once", {Text("Tick")}, {0.5F});
    EXPECT_TRUE(IsInvoking(behaviour, Name("Tick")));
    Advance(0.25);
    EXPECT_EQ(Lines{}, Take());
    Advance(0.3);
    EXPECT_EQ((Lines{"Tick"}), Take());
    EXPECT_FALSE(IsInvoking(behaviour, Name("Tick")));
    Advance(1.0);
    EXPECT_EQ(Lines{}, Take()) << "a one-shot invoke fires once";

    // Scheduled at 2.55, so the first Tock is due at 2.65. The passes at 2.70, 3.20 and 3.70 each
    // fire it once, which gives three lines. The script method answers with the text "scheduled"
    // or with the message of the refusal.
    EXPECT_EQ("scheduled", StringOf(Call(behaviour, "Repeat", {Text("Tock")}, {0.1F, 0.5F})));
    Advance(0.15);
    Advance(0.5);
    Advance(0.5);
    EXPECT_EQ((Lines{"Tock", "Tock", "Tock"}), Take());
    EXPECT_TRUE(BoolOf(Call(behaviour, "Pending", {Text("Tock")})));
    Call(behaviour, "Cancel", {Text("Tock")});
    EXPECT_FALSE(BoolOf(Call(behaviour, "AnyPending", {})));
    Advance(1.0);
    EXPECT_EQ(Lines{}, Take());
    // An empty log alone would not show that the entry is gone. The count proves that cancelling
    // removed it from the queue and did not merely silence it.
    EXPECT_EQ(0, m_Delayed->GetCallCount());
}

// The limit itself is refused and the first value tried above it is accepted, while zero is let
// through as a one-shot call. NaN compares false with everything, so a check written as "refuse
// when the rate is at or below the limit" would accept it; the last case guards against that.
TEST_F(ScriptServices, RepeatRatesAreCheckedAtExactlyTheSmallestRate)
{
    MonoBehaviour* behaviour = AttachScript(MakeGameObject("I"), "Invoked");
    struct Case
    {
        float rate;
        const char* expected;
    } const cases[] = {
        {0.0F, "scheduled"},
        {1e-5F, kInvokeRepeatRateMessage},
        {1.01e-5F, "scheduled"},
        {-1.0F, kInvokeRepeatRateMessage},
        {std::nanf(""), kInvokeRepeatRateMessage},
    };
    for (const Case& c : cases)
    {
        const int32_t before = m_Delayed->GetCallCount();
        EXPECT_EQ(c.expected, StringOf(Call(behaviour, "Repeat", {Text("Tick")}, {10.0F, c.rate}))) << c.rate;
        // This compares pointers and not text, which works because the refused cases hold the
        // constant itself. Only accepted rates add an entry, so the count goes 1, 1, 2, 2, 2 over
        // the five cases. The delay of 10 keeps them queued, as the clock does not move here.
        EXPECT_EQ(before + (c.expected == kInvokeRepeatRateMessage ? 0 : 1), m_Delayed->GetCallCount()) << c.rate;
    }
    Call(behaviour, "CancelAll", {});
    EXPECT_EQ(0, m_Delayed->GetCallCount());
}

// Due at 1.1, fired by the pass at 1.2 and absent at 1.4. A rate of zero must not be read as
// "repeat on every frame".
TEST_F(ScriptServices, ARateOfZeroFiresOnce)
{
    MonoBehaviour* behaviour = AttachScript(MakeGameObject("I"), "Invoked");
    EXPECT_EQ("scheduled", StringOf(Call(behaviour, "Repeat", {Text("Tick")}, {0.1F, 0.0F})));
    Advance(0.2);
    Advance(0.2);
    EXPECT_EQ((Lines{"Tick"}), Take());
    EXPECT_FALSE(IsInvokingAll(behaviour));
}

// Starts with five entries: two Tick and one Tock of the first behaviour, one Tick of the second,
// and a call of another kind. Cancelling Tick on the first leaves three, and cancelling all of its
// invokes leaves two. An entry therefore has to be matched by behaviour, by kind of call and by
// name.
TEST_F(ScriptServices, CancelByNameRemovesEveryEntryOfThatNameOnlyAndCancelAllLeavesOtherDelayedCalls)
{
    GameObject* gameObject = MakeGameObject("I");
    MonoBehaviour* behaviour = AttachScript(gameObject, "Invoked");
    MonoBehaviour* other = AttachScript(gameObject, "Invoked");
    InvokeDelayed(behaviour, Name("Tick"), 1.0F, 0.0F);
    InvokeDelayed(behaviour, Name("Tick"), 2.0F, 0.0F);
    InvokeDelayed(behaviour, Name("Tock"), 1.0F, 0.0F);
    InvokeDelayed(other, Name("Tick"), 1.0F, 0.0F);
    // A delayed call of another kind on the same behaviour, as a coroutine resumption would be.
    m_Delayed->CallDelayed(MonoBehaviour::DelayedStartCall, behaviour->GetInstanceID(), 100.0F, nullptr, 0.0F, nullptr, 3);

    CancelInvoke(behaviour, Name("tick"));
    EXPECT_EQ(5, m_Delayed->GetCallCount()) << "names compare case-sensitively";
    CancelInvoke(behaviour, Name("Tick"));
    EXPECT_EQ(3, m_Delayed->GetCallCount());
    EXPECT_FALSE(IsInvoking(behaviour, Name("Tick")));
    EXPECT_TRUE(IsInvoking(behaviour, Name("Tock")));
    EXPECT_TRUE(IsInvoking(other, Name("Tick")));

    CancelInvokeAll(behaviour);
    EXPECT_FALSE(IsInvokingAll(behaviour));
    EXPECT_EQ(2, m_Delayed->GetCallCount()) << "the other behaviour's invoke and the other delayed call stay";
    // Looks for the entry by its function as well as its id. CancelInvokeAll must not go by the id
    // alone, or it would take away this behaviour's other delayed calls too.
    EXPECT_TRUE(m_Delayed->HasDelayedCall(behaviour->GetInstanceID(), MonoBehaviour::DelayedStartCall, nullptr, nullptr));
    // Two entries are left on purpose by the checks above, so the queue is emptied before TearDown
    // destroys the behaviours they refer to.
    m_Delayed->ClearAll();
}

// A null name is accepted without effect. InvokeDelayed still answers true although nothing is
// queued, and a null passed to CancelInvoke does not act as "any name", so the one real Tick stays
// counted throughout.
TEST_F(ScriptServices, NullNamesScheduleCancelAndMatchNothing)
{
    MonoBehaviour* behaviour = AttachScript(MakeGameObject("I"), "Invoked");
    InvokeDelayed(behaviour, Name("Tick"), 1.0F, 0.0F);
    EXPECT_TRUE(InvokeDelayed(behaviour, nullptr, 1.0F, 0.0F));
    EXPECT_EQ(1, m_Delayed->GetCallCount());
    CancelInvoke(behaviour, nullptr);
    EXPECT_FALSE(IsInvoking(behaviour, nullptr));
    EXPECT_EQ(1, m_Delayed->GetCallCount());
    // Calls the comparison directly with a missing name on one side, which must give false and not
    // read through the null. The cast is needed because the function takes its second argument as
    // a non-const pointer.
    EXPECT_FALSE(InvokeNameEquals(nullptr, const_cast<char*>("Tick")));
    CancelInvokeAll(behaviour);
}

// All four calls fall due in the same pass, yet only two leave a report. A missing method and one
// that wants a parameter are passed over silently, a static one is refused with a message, and an
// exception is logged against the behaviour. The queue ends empty, so a call that could not run is
// not tried again.
TEST_F(ScriptServices, FiringFindsParameterlessMethodsRefusesStaticOnesAndLogsExceptions)
{
    MonoBehaviour* behaviour = AttachScript(MakeGameObject("I"), "Invoked");
    LogTestCapture capture;
    InvokeDelayed(behaviour, Name("Missing"), 0.1F, 0.0F);
    InvokeDelayed(behaviour, Name("WithParameter"), 0.1F, 0.0F);
    InvokeDelayed(behaviour, Name("StaticTick"), 0.1F, 0.0F);
    InvokeDelayed(behaviour, Name("Throws"), 0.1F, 0.0F);
    Advance(0.2);
    EXPECT_EQ(Lines{}, Take());
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("Failed to call static function StaticTick because an object was provided\n", reports[0].text);
    EXPECT_NE(std::string::npos, reports[1].text.find("invoked"));
    EXPECT_EQ(behaviour->GetInstanceID(), reports[1].instanceID);
    EXPECT_EQ(0, m_Delayed->GetCallCount());
}

// The entry repeats every 0.5, so it would come back if firing it only failed. After the pass at
// 1.2 it must be gone for good. The count is read only then, so the test leaves open whether the
// entry goes with the behaviour or when it falls due.
TEST_F(ScriptServices, AnInvokeOfADestroyedBehaviourIsDroppedWithoutACall)
{
    GameObject* gameObject = MakeGameObject("I");
    MonoBehaviour* behaviour = AttachScript(gameObject, "Invoked");
    InvokeDelayed(behaviour, Name("Tick"), 0.1F, 0.5F);
    DestroyObjectImmediate(gameObject, false);
    EXPECT_EQ((Lines{"OnDisable"}), Take());
    Advance(0.2);
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(0, m_Delayed->GetCallCount());
}

// --- Sends by name ---

TEST_F(ScriptServices, SendReachesEveryScriptWithTheMethodInComponentOrderAndDisabledOnesToo)
{
    GameObject* gameObject = MakeGameObject("G");
    AttachScript(gameObject, "Hello");
    AttachScript(gameObject, "Invoked");
    MonoBehaviour* second = AttachScript(gameObject, "SecondHello");
    // Being disabled does not stop a script from receiving a send; only the game object's own
    // state does, as the next test shows. The Take that follows drops what attaching and disabling
    // logged.
    second->SetEnabled(false);
    Take();
    // True means that at least one script received the message. Invoked has no OnHello and is
    // passed over without stopping the walk, so SecondHello behind it is still reached.
    EXPECT_TRUE(SendScriptMessage(gameObject, "OnHello", nullptr));
    EXPECT_EQ((Lines{"Hello G", "SecondHello"}), Take());
    EXPECT_FALSE(SendScriptMessage(gameObject, "Nobody", nullptr));
    EXPECT_FALSE(SendScriptMessage(gameObject, "OnStatic", nullptr)) << "static methods are not receivers";
    EXPECT_EQ(Lines{}, Take());

    const int32_t seven = 7;
    // The value travels boxed, as managed code would hand over an int. A receiver whose method
    // takes no parameter is called all the same and just does not see it, which gives the second
    // expected line.
    MonoObject* value = BoxManagedValue(reinterpret_cast<MonoClass*>(GetCommonManagedClasses().int32Class), &seven);
    EXPECT_TRUE(SendScriptMessage(gameObject, EngineString("OnValue"), value));
    EXPECT_EQ((Lines{"Hello value 7", "SecondHello without value"}), Take());
}

// Two different outcomes: on an inactive game object the send gives false and calls nobody, while
// the disallow flag only adds one warning and the message is still delivered.
TEST_F(ScriptServices, AnInactiveGameObjectReceivesNothingAndARestrictedSendWarnsAndGoesOn)
{
    GameObject* inactive = MakeGameObject("Off", nullptr, false);
    AttachScript(inactive, "Hello");
    EXPECT_FALSE(SendScriptMessage(inactive, "OnHello", nullptr));

    GameObject* gameObject = MakeGameObject("G");
    AttachScript(gameObject, "Hello");
    Take();
    LogTestCapture capture;
    const uint32_t previous = SetDisallowedCallFlags(kDisallowSendMessage);
    EXPECT_TRUE(SendScriptMessage(gameObject, "OnHello", nullptr));
    // The flags reach beyond this fixture's objects, so the value returned by the first call is
    // put back before anything is checked.
    SetDisallowedCallFlags(previous);
    EXPECT_EQ((Lines{"Hello G"}), Take());
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(std::string(kSendScriptMessageDisallowedMessage) + "\n", reports[0].text);
    EXPECT_EQ(unsigned(kLogModeWarning), reports[0].mode);
    EXPECT_EQ(0, reports[0].instanceID);
}

// The script added during the send goes behind the receiver in the component list and is still
// reached. The walk therefore has to ask for the component count at every step; a count taken at
// the start would end after the first line.
TEST_F(ScriptServices, AComponentAddedByAReceiverReceivesTheSameSend)
{
    GameObject* gameObject = MakeGameObject("G");
    AttachScript(gameObject, "AddsHello");
    EXPECT_TRUE(SendScriptMessage(gameObject, "OnHello", nullptr));
    EXPECT_EQ((Lines{"AddsHello", "Hello G"}), Take());
}

// The thrower comes first, so the Hello line proves that the exception did not end the walk. The
// report carries the thrower's id, which ties the logged error to the right component.
TEST_F(ScriptServices, AnExceptionOfOneReceiverIsLoggedAndTheSendGoesOn)
{
    GameObject* gameObject = MakeGameObject("G");
    MonoBehaviour* thrower = AttachScript(gameObject, "ThrowingHello");
    AttachScript(gameObject, "Hello");
    LogTestCapture capture;
    EXPECT_TRUE(SendScriptMessage(gameObject, "OnHello", nullptr));
    EXPECT_EQ((Lines{"Hello G"}), Take());
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(thrower->GetInstanceID(), reports[0].instanceID);
}

TEST_F(ScriptServices, AReceiverThatDestroysItsGameObjectEndsTheSendWithTrue)
{
    GameObject* gameObject = MakeGameObject("G");
    AttachScript(gameObject, "DestroysOwnGameObject");
    AttachScript(gameObject, "Hello");
    // Taken before the send because the pointer is dead afterwards. The Hello behind the
    // destroying script must not be called, since its component went with the game object, and the
    // result is still true because one receiver did get the message.
    const int32_t id = gameObject->GetInstanceID();
    EXPECT_TRUE(SendScriptMessage(gameObject, "OnHello", nullptr));
    EXPECT_EQ((Lines{"DestroysOwnGameObject"}), Take());
    EXPECT_FALSE(Alive(id));
}

// The walk does not stop at the first level that answers; child, middle and root each get the
// message in that order. The result is true when any level received it, even if the starting
// object itself was inactive.
TEST_F(ScriptServices, UpwardsPassesOverInactiveAncestorsAndGoesOnAfterAReceiverDestroyedItsLevel)
{
    GameObject* root = MakeGameObject("Root");
    GameObject* middle = MakeGameObject("Middle", root);
    GameObject* child = MakeGameObject("Child", middle);
    AttachScript(root, "Hello");
    AttachScript(middle, "Hello");
    AttachScript(child, "Hello");
    Take();
    EXPECT_TRUE(SendScriptMessageUpwards(child, "OnHello", nullptr));
    EXPECT_EQ((Lines{"Hello Child", "Hello Middle", "Hello Root"}), Take());

    // An inactive parent passes the send on to its active grandparent; the child is inactive too.
    middle->SetActive(false);
    EXPECT_TRUE(SendScriptMessageUpwards(child, "OnHello", nullptr));
    EXPECT_EQ((Lines{"Hello Root"}), Take());
    middle->SetActive(true);

    // The child's receiver destroys the child: the walk goes on from its parent by id.
    GameObject* doomed = MakeGameObject("Doomed", middle);
    AttachScript(doomed, "DestroysOwnGameObject");
    Take();
    EXPECT_TRUE(SendScriptMessageUpwards(doomed, "OnHello", nullptr));
    EXPECT_EQ((Lines{"DestroysOwnGameObject", "Hello Middle", "Hello Root"}), Take());
}

// Seven objects, all with a receiver. OffChild is active itself but lies under the inactive Off,
// so it shows that the broadcast turns back at an inactive object and does not look further down.
TEST_F(ScriptServices, BroadcastGoesDepthFirstAndSkipsASiblingSubtreeDestroyedByAReceiver)
{
    GameObject* root = MakeGameObject("Root");
    GameObject* first = MakeGameObject("First", root);
    GameObject* grand = MakeGameObject("Grand", first);
    GameObject* second = MakeGameObject("Second", root);
    GameObject* secondChild = MakeGameObject("SecondChild", second);
    GameObject* off = MakeGameObject("Off", root, false);
    GameObject* offChild = MakeGameObject("OffChild", off);
    for (GameObject* gameObject : {root, first, grand, second, secondChild, off, offChild})
        AttachScript(gameObject, "Hello");
    Take();
    EXPECT_TRUE(BroadcastScriptMessage(root, "OnHello", nullptr));
    EXPECT_EQ((Lines{"Hello Root", "Hello First", "Hello Grand", "Hello Second", "Hello SecondChild"}), Take())
        << "an inactive child and its subtree receive nothing";

    // A receiver in the first subtree destroys the second sibling's subtree at once.
    AttachScript(grand, "DestroysMarked");
    // Both ids are kept because the objects are gone after the broadcast. Grand runs Hello and
    // then DestroysMarked, in component order, while Root's children are still being walked. The
    // next child has vanished by then, so the walk must not use a pointer it took earlier.
    s_MarkedGameObject = second->GetInstanceID();
    const int32_t secondChildID = secondChild->GetInstanceID();
    Take();
    EXPECT_TRUE(BroadcastScriptMessage(root, "OnHello", nullptr));
    EXPECT_EQ((Lines{"Hello Root", "Hello First", "Hello Grand", "DestroysMarked"}), Take());
    EXPECT_FALSE(Alive(s_MarkedGameObject));
    EXPECT_FALSE(Alive(secondChildID));
}

// Goes the way a script does, through the registered bindings, where the other send tests call the
// native functions directly. The plain send stays on Root, and the broadcast also takes the child.
// The null handed to the broadcast is a real second argument, so a method with two parameters is
// looked up.
TEST_F(ScriptServices, ScriptsSendThroughTheComponentBindings)
{
    GameObject* root = MakeGameObject("Root");
    GameObject* child = MakeGameObject("Child", root);
    MonoBehaviour* sender = AttachScript(root, "Sender");
    AttachScript(root, "Hello");
    AttachScript(child, "Hello");
    Take();
    Call(sender, "SendFromComponent", {Text("OnHello")});
    EXPECT_EQ((Lines{"Hello Root"}), Take());
    Call(sender, "BroadcastFromComponent", {Text("OnHello"), nullptr});
    EXPECT_EQ((Lines{"Hello Root", "Hello Child"}), Take());
}

// --- Destruction and unloading ---

TEST_F(ScriptServices, DestroyWithoutDelaySwitchesOffOneLevelOfChildrenAtOnceAndDestroysWhenDue)
{
    GameObject* root = MakeGameObject("Root");
    GameObject* child = MakeGameObject("Child", root);
    GameObject* grand = MakeGameObject("Grand", child);
    MonoBehaviour* own = AttachScript(root, "Invoked");
    MonoBehaviour* ofChild = AttachScript(child, "Invoked");
    MonoBehaviour* ofGrand = AttachScript(grand, "Invoked");
    const int32_t rootID = root->GetInstanceID();
    const int32_t grandID = grand->GetInstanceID();
    Take();
    // With no delay, Root and its direct child are disabled at once, hence two OnDisable lines,
    // while the objects stay alive until the next pass. Even the tiny step of 0.01 is enough for
    // that pass to destroy the whole hierarchy, grandchild included.
    DestroyFromScript(rootID, 0.0F);
    EXPECT_EQ((Lines{"OnDisable", "OnDisable"}), Take());
    EXPECT_FALSE(own->GetEnabled());
    EXPECT_FALSE(ofChild->GetEnabled());
    EXPECT_TRUE(ofGrand->GetEnabled()) << "grandchildren are left to the queued destruction";
    EXPECT_TRUE(Alive(rootID));
    Advance(0.01);
    EXPECT_FALSE(Alive(rootID));
    EXPECT_FALSE(Alive(grandID));
}

// Asked for at 1.0 with a delay of 2.0, so it is due at 3.0. At 2.0 the behaviour is alive,
// enabled and silent. The pass at 3.1 destroys it, and OnDisable comes only then.
TEST_F(ScriptServices, DestroyWithADelayLeavesTheBehaviourRunningUntilThen)
{
    MonoBehaviour* behaviour = AttachScript(MakeGameObject("G"), "Invoked");
    const int32_t id = behaviour->GetInstanceID();
    Take();
    Call(behaviour, "DestroySelf", {}, {2.0F});
    EXPECT_TRUE(behaviour->GetEnabled());
    Advance(1.0);
    EXPECT_TRUE(Alive(id));
    EXPECT_EQ(Lines{}, Take());
    Advance(1.1);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ((Lines{"OnDisable"}), Take());

    // Zero and the id of the behaviour just destroyed name no object. Both requests must end
    // before anything is queued, not leave an entry that finds nothing later.
    DestroyFromScript(0, 0.0F);
    DestroyFromScript(id, 0.0F);
    EXPECT_EQ(0, m_Delayed->GetCallCount()) << "nothing is queued for ids of no object";
}

// The delayed request is refused when it is made, so nothing waits in the queue, and the immediate
// one is refused even with its flag set to true. Each attempt logs one report naming the object.
TEST_F(ScriptServices, ObjectsThatMayNotBeDestroyedAreRefusedEitherWay)
{
    GameObject* gameObject = MakeGameObject("Kept");
    gameObject->SetHideFlags(kHideFlagDontDestroy);
    LogTestCapture capture;
    DestroyFromScript(gameObject->GetInstanceID(), 1.0F);
    DestroyImmediateFromScript(gameObject, true);
    EXPECT_TRUE(Alive(gameObject->GetInstanceID()));
    EXPECT_EQ(0, m_Delayed->GetCallCount());
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("Destroying object \"Kept\" is not allowed at this time.\n", reports[0].text);
    // Without this the flag would still be set when TearDown tries to destroy the game object.
    gameObject->SetHideFlags(0);
    DestroyImmediateFromScript(nullptr, false);
}

// An object that is not persistent is no asset at all, whatever its type. A persistent game object
// or component is one, but not one that can be unloaded by itself. Each refusal logs against the
// object and leaves it alive.
TEST_F(ScriptServices, UnloadAssetRefusesWhatIsNotAnIndividualLoadedAsset)
{
    GameObject* gameObject = MakeGameObject("G");
    MonoBehaviour* component = AttachScript(gameObject, "Hello");
    MonoBehaviour* settings = AttachScript(nullptr, "Settings");
    struct Case
    {
        Object* object;
        bool persistent;
        const char* expected;
    } const cases[] = {
        {gameObject, false, kUnloadAssetNotAnAssetMessage},
        {settings, false, kUnloadAssetNotAnAssetMessage},
        {gameObject, true, kUnloadAssetNotIndividualMessage},
        {component, true, kUnloadAssetNotIndividualMessage},
    };
    for (const Case& c : cases)
    {
        Object::SetIsPersistent(c.object, c.persistent);
        LogTestCapture capture;
        UnloadAssetFromScript(c.object);
        // The persistent flag is put on only for the one call. It is taken off before the ASSERT
        // below, which may leave the test early, so no object reaches TearDown still marked as
        // persistent.
        Object::SetIsPersistent(c.object, false);
        std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
        ASSERT_EQ(1u, reports.size()) << c.expected;
        EXPECT_EQ(std::string(c.expected) + "\n", reports[0].text);
        EXPECT_EQ(c.object->GetInstanceID(), reports[0].instanceID);
        EXPECT_TRUE(Alive(c.object->GetInstanceID()));
    }
    UnloadAssetFromScript(nullptr);
}

// The one case that succeeds: persistent and neither a game object nor a component. Its OnDisable
// runs before it is freed. The id stays in the fixture's list, where TearDown finds no object for
// it and passes on.
TEST_F(ScriptServices, UnloadAssetOfALoadedScriptableObjectRunsItsDisableAndFreesIt)
{
    MonoBehaviour* settings = AttachScript(nullptr, "Settings");
    const int32_t id = settings->GetInstanceID();
    Object::SetIsPersistent(settings, true);
    Take();
    LogTestCapture capture;
    UnloadAssetFromScript(settings);
    EXPECT_EQ((Lines{"Settings.OnDisable"}), Take());
    EXPECT_TRUE(EngineReportsOf(capture).empty());
    EXPECT_FALSE(Alive(id));
}

// --- Component queries ---

namespace
{
// Builds a hierarchy from a description such as "root(A,B)[child(C) off!inactive(A)[grand(B)]]":
// a name, "!inactive", the scripts by letter in parentheses, the children in brackets. Every
// component gets a label "<game object>.<letter>", a transform "<game object>.T".
class QueryHierarchy
{
public:
    // Takes a function for making game objects because MakeGameObject is protected in the fixture.
    // A lambda written inside a test may call it, since every TEST_F class derives from the
    // fixture.
    QueryHierarchy(ScriptServices& test, std::function<GameObject*(const char*, GameObject*, bool)> make)
        : m_Test(test), m_Make(std::move(make)) {}

    // Reads one root node with everything below it. The cursor points into the caller's text,
    // which therefore has to outlive the call.
    GameObject* Build(const char* description)
    {
        m_Cursor = description;
        return Node(nullptr);
    }
    // Uses at(), so a name that is not in the description throws std::out_of_range and does not
    // slip a null game object into a query.
    GameObject* Named(const std::string& name) const { return m_GameObjects.at(name); }
    std::vector<std::string> Labels(const dynamic_array<Component*>& components) const
    {
        std::vector<std::string> labels;
        for (Component* component : components)
            labels.push_back(Label(component));
        return labels;
    }
    // Null entries and components from elsewhere get "?", so a wrong result shows up in the
    // compared lists at its position and the test does not crash.
    std::string Label(Component* component) const
    {
        auto found = m_Labels.find(component);
        return found != m_Labels.end() ? found->second : "?";
    }

private:
    // Reads one node from the cursor and leaves the cursor right behind it, which lets it call
    // itself for children. For "c1(B)[g1(A)]" it makes c1, attaches QueriedB under the label
    // "c1.B", then reads g1 as a child inside the brackets. The inner loops look only for their
    // closing character, so the text has to be well formed.
    GameObject* Node(GameObject* parent)
    {
        std::string name;
        // The cast matters because isalnum is undefined for negative char values. A name ends at
        // the first character that is neither a letter nor a digit, so names cannot hold spaces or
        // underscores.
        while (std::isalnum(static_cast<unsigned char>(*m_Cursor)))
            name += *m_Cursor++;
        bool active = true;
        // 9 is the length of "!inactive", used both to compare and to step over it. The marker has
        // to come before the scripts, because the game object is made right after this with its
        // state fixed.
        if (std::strncmp(m_Cursor, "!inactive", 9) == 0)
        {
            active = false;
            m_Cursor += 9;
        }
        GameObject* gameObject = m_Make(name.c_str(), parent, active);
        m_GameObjects[name] = gameObject;
        // Component 0 is the transform that MakeGameObject adds first.
        m_Labels[gameObject->GetComponentAtIndex(0)] = name + ".T";
        if (*m_Cursor == '(')
        {
            ++m_Cursor;
            while (*m_Cursor != ')')
            {
                // One letter stands for one class: A attaches KavriTest.Queries.QueriedA, labelled
                // for example "root.A". Two scripts with the same letter on one game object would
                // share a label.
                const char letter = *m_Cursor++;
                const std::string className = std::string("Queried") + letter;
                MonoBehaviour* behaviour = m_Test.AttachScript(gameObject, className.c_str(), "KavriTest.Queries");
                m_Labels[behaviour] = name + "." + letter;
                if (*m_Cursor == ',')
                    ++m_Cursor;
            }
            ++m_Cursor;
        }
        if (*m_Cursor == '[')
        {
            ++m_Cursor;
            while (*m_Cursor != ']')
            {
                // The child moves the shared cursor past its own text. After it there is either a
                // space before the next sibling or the closing bracket.
                Node(gameObject);
                if (*m_Cursor == ' ')
                    ++m_Cursor;
            }
            ++m_Cursor;
        }
        return gameObject;
    }

    ScriptServices& m_Test;
    std::function<GameObject*(const char*, GameObject*, bool)> m_Make;
    const char* m_Cursor = nullptr;
    std::map<std::string, GameObject*> m_GameObjects;
    std::map<Component*, std::string> m_Labels;
};

// The three engine class names come from the core module image and all others from the fixtures,
// so a table of cases can name both kinds by plain text.
MonoClass* QueryClass(const char* name)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    if (std::strcmp(name, "Transform") == 0 || std::strcmp(name, "Behaviour") == 0 || std::strcmp(name, "Component") == 0)
        return runtime.FindClass(runtime.GetCoreModuleImage(), "KavriEngine", name);
    return runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Queries", name);
}

// The elements of a managed array of wrappers as native components.
dynamic_array<Component*> ComponentsOfArray(void* array, uint32_t count)
{
    // An element that is null or no component becomes a null entry and is not left out. Length and
    // positions thus match the managed array, which matters to the callers that compare by index.
    dynamic_array<Component*> components(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* element = nullptr;
        std::memcpy(&element, GetManagedArrayElementAddress(array, i, sizeof(void*)), sizeof(element));
        Object* object = element != nullptr ? GetNativeObjectOfWrapper(element) : nullptr;
        components.push_back(object != nullptr && object->Is<Component>() ? static_cast<Component*>(object) : nullptr);
    }
    return components;
}

uint32_t ManagedArrayLength(void* array)
{
    return GetManagedArrayLength(array);
}
}

TEST_F(ScriptServices, ComponentQueriesByEngineTypeScriptClassAndInterfaceInEveryShape)
{
    QueryHierarchy hierarchy(*this, [this](const char* name, GameObject* parent, bool active) { return MakeGameObject(name, parent, active); });
    // QueriedB counts as a QueriedA, so c1 and g2 answer queries for A with their B script. c2 is
    // inactive, which hides both itself and g2 below it unless inactive objects are asked for.
    hierarchy.Build("root(A,C)[c1(B)[g1(A)] c2!inactive(A)[g2(B)] c3(C)]");
    struct Case
    {
        const char* from;
        const char* type;
        uint8_t recursive;
        uint8_t single;
        uint8_t inactive;
        int32_t direction;
        Lines expected;
    } const cases[] = {
        {"root", "QueriedA", 0, 0, 0, 0, {"root.A"}},
        {"root", "QueriedA", 1, 0, 0, 0, {"root.A", "c1.B", "g1.A"}},
        {"root", "QueriedA", 1, 0, 1, 0, {"root.A", "c1.B", "g1.A", "c2.A", "g2.B"}},
        {"root", "IQueried", 1, 0, 1, 0, {"root.A", "c1.B", "g1.A", "c2.A", "g2.B"}},
        {"root", "QueriedC", 1, 0, 0, 0, {"root.C", "c3.C"}},
        {"root", "Behaviour", 0, 0, 0, 0, {"root.A", "root.C"}},
        {"root", "Transform", 1, 0, 0, 0, {"root.T", "c1.T", "g1.T", "c3.T"}},
        {"root", "QueriedB", 1, 1, 0, 0, {"c1.B"}},
        {"root", "QueriedB", 0, 1, 0, 0, {}},
        {"g2", "QueriedA", 1, 1, 0, 1, {"root.A"}},
        {"g2", "QueriedA", 1, 0, 1, 1, {"g2.B", "c2.A", "root.A"}},
        {"g2", "QueriedA", 1, 0, 0, 1, {"root.A"}},
        {"g1", "QueriedC", 1, 1, 0, 1, {"root.C"}},
        // An inactive start game object is searched, and so is a child that is active itself.
        {"c2", "QueriedA", 1, 0, 0, 0, {"c2.A", "g2.B"}},
        {"root", "QueriedA", 0, 0, 1, 2, {}},
        {"root", "QueriedA", 1, 1, 1, 2, {}},
    };
    for (const Case& c : cases)
    {
        MonoClass* klass = QueryClass(c.type);
        ASSERT_NE(nullptr, klass) << c.type;
        // The third member is the result list; null asks for a plain return value. The list test
        // further down fills it in.
        ComponentQuery query = {hierarchy.Named(c.from), GetSystemTypeOfClass(klass), nullptr, c.recursive, c.single, c.inactive, c.direction, 1};
        MonoObject* result = GetComponentsByManagedType(query);
        Lines labels;
        // A single query gives one wrapper or null, and null becomes an empty label list. The
        // other shape must give an array even when nothing matched, so there a null result stops
        // the test.
        if (c.single)
        {
            if (result != nullptr)
                labels.push_back(hierarchy.Label(static_cast<Component*>(GetNativeObjectOfWrapper(result))));
        }
        else
        {
            ASSERT_NE(nullptr, result) << c.type;
            labels = hierarchy.Labels(ComponentsOfArray(result, ManagedArrayLength(result)));
        }
        EXPECT_EQ(c.expected, labels) << c.from << " " << c.type << " recursive " << int(c.recursive) << " single " << int(c.single)
                                      << " inactive " << int(c.inactive) << " direction " << c.direction;
    }
}

// Classes fall into three kinds: engine types, script classes and interfaces. The engine type is
// filled in for the first kind and must be reset to null for a script class, so a value from an
// earlier call cannot linger. The fast path gives back existing wrappers, and asking it for
// QueriedA finds the QueriedB script.
TEST_F(ScriptServices, ComponentQueryMatchKindsAndTheFastPath)
{
    const TypeRecord* engineType = nullptr;
    EXPECT_EQ(kMatchEngineType, GetComponentTypeMatch(QueryClass("Behaviour"), &engineType));
    EXPECT_EQ(&kTypeRecordBehaviour, engineType);
    EXPECT_EQ(kMatchScriptClass, GetComponentTypeMatch(QueryClass("QueriedA"), &engineType));
    EXPECT_EQ(nullptr, engineType);
    EXPECT_EQ(kMatchInterface, GetComponentTypeMatch(QueryClass("IQueried"), &engineType));

    GameObject* gameObject = MakeGameObject("G");
    MonoBehaviour* b = AttachScript(gameObject, "QueriedB", "KavriTest.Queries");
    EXPECT_EQ(GetOrCreateScriptingWrapper(gameObject->GetTransform()), GetComponentFastPath(gameObject, GetSystemTypeOfClass(QueryClass("Transform"))));
    EXPECT_EQ(b->GetInstance(), GetComponentFastPath(gameObject, GetSystemTypeOfClass(QueryClass("QueriedA"))));
    EXPECT_EQ(nullptr, GetComponentFastPath(gameObject, GetSystemTypeOfClass(QueryClass("QueriedC"))));
}

// Ask answers with the class name of the component it was given, so a query for QueriedA shows
// "QueriedB", the real class of the script found. A null type comes back as the text of the raised
// exception.
TEST_F(ScriptServices, ScriptsQueryThroughTheBindingsAndANullTypeRaises)
{
    GameObject* gameObject = MakeGameObject("G");
    MonoBehaviour* sender = AttachScript(gameObject, "Sender");
    AttachScript(gameObject, "QueriedB", "KavriTest.Queries");
    EXPECT_EQ("QueriedB", StringOf(Call(sender, "Ask", {GetSystemTypeOfClass(QueryClass("QueriedA"))})));
    EXPECT_EQ("Transform", StringOf(Call(sender, "Ask", {GetSystemTypeOfClass(QueryClass("Transform"))})));
    EXPECT_EQ("null", StringOf(Call(sender, "Ask", {GetSystemTypeOfClass(QueryClass("QueriedC"))})));
    EXPECT_EQ(kComponentQueryNullTypeMessage, StringOf(Call(sender, "Ask", {nullptr})));
}

TEST_F(ScriptServices, AResultListIsReusedWhenLongEnoughAndItsSizeAndVersionMoveOn)
{
    const CommonManagedClasses& common = GetCommonManagedClasses();
    // The list's fields are read through raw offsets below, so the layout has to be verified
    // first. If this fails, the test stops before it touches the list.
    ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    const ManagedListLayout& layout = GetManagedListLayout();
    GameObject* root = MakeGameObject("Root");
    GameObject* child = MakeGameObject("Child", root);
    AttachScript(root, "QueriedA", "KavriTest.Queries");
    AttachScript(child, "QueriedA", "KavriTest.Queries");
    AttachScript(child, "QueriedB", "KavriTest.Queries");

    MonoMethod* make = FindManagedMethodByName(QueryClass("Lists"), "WithCapacity", 1);
    ASSERT_NE(nullptr, make);
    ManagedCall call = ManagedCall::Prepare(make);
    // A capacity of 1 is less than the three matches of the first query, which forces the item
    // array to be replaced.
    call.AddInt(1);
    MonoObject* exception = nullptr;
    MonoObject* list = call.Invoke(&exception);
    ASSERT_NE(nullptr, list);
    // Both helpers read the list object anew on each call, because a query may exchange the item
    // array and change size and version behind the test's back.
    auto items = [&] {
        void* array = nullptr;
        std::memcpy(&array, reinterpret_cast<uint8_t*>(list) + layout.itemsOffset, sizeof(array));
        return array;
    };
    auto field = [&](int32_t offset) {
        int32_t value = 0;
        std::memcpy(&value, reinterpret_cast<uint8_t*>(list) + offset, sizeof(value));
        return value;
    };
    void* firstItems = items();
    const int32_t firstVersion = field(layout.versionOffset);

    ComponentQuery query = {root, GetSystemTypeOfClass(QueryClass("QueriedA")), list, 1, 0, 1, kComponentQueryDownward, 0};
    EXPECT_EQ(nullptr, GetComponentsByManagedType(query));
    EXPECT_EQ(3, field(layout.sizeOffset));
    // The version must move with each fill. Managed enumerators of List compare it to notice that
    // the list changed under them. After three queries it stands 3 above its start, even though
    // the last one found nothing.
    EXPECT_EQ(firstVersion + 1, field(layout.versionOffset));
    void* grown = items();
    EXPECT_NE(firstItems, grown) << "a short item array is replaced";
    EXPECT_EQ(3u, ManagedArrayLength(grown));
    dynamic_array<Component*> stored = ComponentsOfArray(grown, 3);
    // Index 0 is the transform on both objects. Root's only script is therefore at 1, and the
    // QueriedB of the child, attached second, is at 2.
    EXPECT_EQ(root->GetComponentAtIndex(1), stored[0]);
    EXPECT_EQ(child->GetComponentAtIndex(2), stored[2]);

    // Without recursion only Root's script matches. One result fits the array of three, so the
    // array stays and just the size drops to 1.
    query.recursive = 0;
    EXPECT_EQ(nullptr, GetComponentsByManagedType(query));
    EXPECT_EQ(1, field(layout.sizeOffset));
    EXPECT_EQ(grown, items()) << "a long enough item array is reused";

    query.type = GetSystemTypeOfClass(QueryClass("QueriedC"));
    EXPECT_EQ(nullptr, GetComponentsByManagedType(query));
    EXPECT_EQ(0, field(layout.sizeOffset));
    EXPECT_EQ(firstVersion + 3, field(layout.versionOffset));
}

// --- Finding objects and creating scriptable objects ---

TEST_F(ScriptServices, FindObjectsOfTypeInEveryModeInInstanceIDOrder)
{
    GameObject* active = MakeGameObject("Active");
    GameObject* inactive = MakeGameObject("Inactive", nullptr, false);
    GameObject* loaded = MakeGameObject("Loaded");
    MonoBehaviour* a1 = AttachScript(active, "QueriedA", "KavriTest.Queries");
    MonoBehaviour* c1 = AttachScript(active, "QueriedC", "KavriTest.Queries");
    MonoBehaviour* b1 = AttachScript(active, "QueriedB", "KavriTest.Queries");
    MonoBehaviour* a2 = AttachScript(inactive, "QueriedA", "KavriTest.Queries");
    MonoBehaviour* fromFile = AttachScript(loaded, "QueriedA", "KavriTest.Queries");
    MonoBehaviour* hidden = AttachScript(active, "QueriedA", "KavriTest.Queries");
    // Each script is kept out of the plain scene search for one reason of its own: a2 by its
    // inactive game object, fromFile by being persistent, hidden by its hide flags. c1 does not
    // match the class at all and must be missing in every mode.
    Object::SetIsPersistent(fromFile, true);
    hidden->SetHideFlags(0x4);
    (void)c1;
    // The expected ids are sorted because the order of attaching need not be the order of the ids,
    // while the search promises ascending ids.
    auto ids = [](std::vector<MonoBehaviour*> behaviours) {
        std::vector<int32_t> sorted;
        for (MonoBehaviour* behaviour : behaviours)
            sorted.push_back(behaviour->GetInstanceID());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    struct Case
    {
        FindMode mode;
        std::vector<int32_t> expected;
    } const cases[] = {
        {kFindSceneObjects, ids({a1, b1})},
        {kFindIncludingAssets, ids({a1, b1, a2, fromFile})},
        {kFindEverything, ids({a1, b1, a2, fromFile, hidden})},
    };
    for (const Case& c : cases)
    {
        MonoObject* array = FindAllObjectsOfType(GetSystemTypeOfClass(QueryClass("QueriedA")), c.mode);
        ASSERT_NE(nullptr, array);
        std::vector<int32_t> found;
        for (Component* component : ComponentsOfArray(array, ManagedArrayLength(array)))
            found.push_back(component != nullptr ? component->GetInstanceID() : 0);
        EXPECT_EQ(c.expected, found) << "mode " << int(c.mode);
    }
    // Both marks are taken off again, so the objects are ordinary ones when TearDown destroys
    // them.
    Object::SetIsPersistent(fromFile, false);
    hidden->SetHideFlags(0);

    MonoObject* none = FindAllObjectsOfType(GetSystemTypeOfClass(ServicesClass("Settings")), kFindSceneObjects);
    ASSERT_NE(nullptr, none) << "an empty search gives an empty array";
    EXPECT_EQ(0u, ManagedArrayLength(none));
    EXPECT_EQ(a1->GetInstance(), GetScriptingWrapperForInstanceID(a1->GetInstanceID()));
    EXPECT_EQ(nullptr, GetScriptingWrapperForInstanceID(0));
}

// Shows what a name can mean at each stage. "MonoBehaviour" is an engine type and gives the first
// script attached, which is the QueriedC. A short script name such as "QueriedB" finds nothing
// until a script asset makes it known, while the full class name of an attached script works from
// the start.
TEST_F(ScriptServices, ComponentsByNameTakeEngineTypesFirstThenScriptClasses)
{
    GameObject* gameObject = MakeGameObject("Named");
    MonoBehaviour* c = AttachScript(gameObject, "QueriedC", "KavriTest.Queries");
    MonoBehaviour* b = AttachScript(gameObject, "QueriedB", "KavriTest.Queries");
    AttachScript(gameObject, "RectTransform", "KavriTest.Named");
    MonoObject* transform = GetOrCreateScriptingWrapper(gameObject->GetTransform());
    auto byName = [&](const char* name) { return GetComponentByName(gameObject, EngineString(name)); };

    // Without script assets only the attached behaviours' full class names are known.
    struct Case
    {
        const char* name;
        MonoObject* expected;
    } const before[] = {
        {"Transform", transform},
        {"MonoBehaviour", c->GetInstance()},
        {"KavriTest.Queries.QueriedB", b->GetInstance()},
        {"QueriedB", nullptr},
        {"KavriTest.Queries.QueriedA", nullptr},
        {"", nullptr},
        {"Nope", nullptr},
    };
    for (const Case& k : before)
        EXPECT_EQ(k.expected, byName(k.name)) << k.name;

    // With a script asset of a base class, a behaviour of a derived class answers; an engine type
    // of the name wins over a script class of the same name even when the game object lacks it.
    ASSERT_NE(nullptr, FindTypeByName("RectTransform"));
    // The asset is for the base class only. QueriedA then resolves to the attached QueriedB, both
    // by its short and by its full name.
    MonoScript* baseScript = CreateMonoScriptForClass(QueryClass("QueriedA"));
    MonoScript* namedScript = CreateMonoScriptForClass(MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Named", "RectTransform"));
    ASSERT_NE(nullptr, baseScript);
    ASSERT_NE(nullptr, namedScript);
    const Case after[] = {
        {"QueriedA", b->GetInstance()},
        {"KavriTest.Queries.QueriedA", b->GetInstance()},
        {"RectTransform", nullptr},
    };
    for (const Case& k : after)
        EXPECT_EQ(k.expected, byName(k.name)) << k.name;
    EXPECT_EQ(nullptr, GetComponentByName(nullptr, EngineString("Transform")));
    // Script assets are not in the fixture's id lists, so the test deletes them itself. Left
    // alive, they would go on making these names known to later tests.
    DeleteObject(baseScript);
    DeleteObject(namedScript);
}

// A null entry stays in its place, and a null pointer with a count of 0 gives a real empty array.
// Only a missing element class gives null.
TEST_F(ScriptServices, ArraysFromPointersKeepTheOrderAndTheElementClass)
{
    MonoClass* klass = ServicesClass("Plain");
    MonoObject* objects[3] = {NewManagedObject(klass), nullptr, NewManagedObject(klass)};
    MonoObject* array = NewManagedArrayFromPointers(objects, 3, klass);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(3u, GetManagedArrayLength(array));
    for (uint32_t i = 0; i < 3; ++i)
    {
        MonoObject* element = nullptr;
        std::memcpy(&element, GetManagedArrayElementAddress(array, i, sizeof(void*)), sizeof(element));
        EXPECT_EQ(objects[i], element) << i;
    }
    MonoObject* empty = NewManagedArrayFromPointers(nullptr, 0, klass);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, GetManagedArrayLength(empty));
    EXPECT_EQ(nullptr, NewManagedArrayFromPointers(objects, 3, nullptr));
}

TEST_F(ScriptServices, HandleWrappersAreMadeOnceAndPointBackAtTheirRecord)
{
    struct Record
    {
        // The handle has to be the first member, so that its address is also the address of the
        // record. The wrapper stores that address in its first field, and the check below reads it
        // back from there.
        ManagedHandle handle;
        int payload = 7;
    } record;
    MonoClass* klass = ServicesClass("Plain");
    EXPECT_EQ(nullptr, GetOrCreateHandleWrapper(nullptr, klass));
    MonoObject* first = GetOrCreateHandleWrapper(&record.handle, klass);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(klass, GetManagedObjectClass(first));
    void* native = nullptr;
    std::memcpy(&native, reinterpret_cast<const uint8_t*>(first) + kManagedFirstFieldOffset, sizeof(native));
    EXPECT_EQ(static_cast<void*>(&record), native);
    EXPECT_EQ(int32_t(kHandleStrongDirect), record.handle.kind);
    EXPECT_EQ(first, GetOrCreateHandleWrapper(&record.handle, klass));
    // The strong handle would otherwise keep the managed object alive after this local record is
    // gone.
    record.handle.Release();

    // A weak handle whose object was collected is let go and replaced by a new object.
    Record weak;
    // A weak handle made for null has no target from the start, which looks just like one whose
    // object was collected, without having to force a garbage collection. The wrapper call must
    // notice the empty target, make a new object and turn the handle into a strong one.
    weak.handle.handle = g_MonoFunctions.mono_gchandle_new_weakref(nullptr, true);
    weak.handle.kind = kHandleWeak;
    MonoObject* fresh = GetOrCreateHandleWrapper(&weak.handle, klass);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(int32_t(kHandleStrongDirect), weak.handle.kind);
    EXPECT_EQ(fresh, weak.handle.GetTarget());
    weak.handle.Release();
}

// The two refusals have different messages: one for no type at all, and one that names the class
// when it is not an engine object. Both give null, unlike a valid search without matches, which
// gives an empty array.
TEST_F(ScriptServices, FindObjectsOfTypeRefusesMissingAndNonObjectTypes)
{
    LogTestCapture capture;
    EXPECT_EQ(nullptr, FindAllObjectsOfType(nullptr, kFindSceneObjects));
    MonoObject* stringType = GetSystemTypeOfClass(reinterpret_cast<MonoClass*>(GetCommonManagedClasses().stringClass));
    EXPECT_EQ(nullptr, FindAllObjectsOfType(stringType, kFindSceneObjects));
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(std::string(kFindInvalidTypeMessage) + "\n", reports[0].text);
    EXPECT_EQ(std::string(kFindNotAnObjectTypeMessage) + "String.\n", reports[1].text);
}

TEST_F(ScriptServices, ScriptableObjectsAreCreatedFromTypesAndRefusedForOtherClasses)
{
    Take();
    MonoObject* created = CreateScriptableObjectFromType(GetSystemTypeOfClass(ServicesClass("Settings")), true);
    ASSERT_NE(nullptr, created);
    Object* native = GetNativeObjectOfWrapper(created);
    ASSERT_NE(nullptr, native);
    // Added by hand because the object was not made by AttachScript.
    m_BehaviourIDs.push_back(native->GetInstanceID());
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(native);
    EXPECT_TRUE(behaviour->IsScriptableObjectScript());
    EXPECT_EQ(nullptr, behaviour->GetGameObjectPtr());
    MonoObject* found = FindAllObjectsOfType(GetSystemTypeOfClass(ServicesClass("Settings")), kFindSceneObjects);
    ASSERT_EQ(1u, ManagedArrayLength(found)) << "a scriptable object needs no game object to be found";

    LogTestCapture capture;
    EXPECT_EQ(nullptr, CreateScriptableObjectFromType(GetSystemTypeOfClass(QueryClass("QueriedA")), true));
    // Three refusals but only two reports are expected: a null type gives null without logging
    // anything.
    EXPECT_EQ(nullptr, CreateScriptableObjectFromType(nullptr, true));
    EXPECT_EQ(nullptr, CreateScriptableObjectByName(EngineString("Nope")));
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("Instance of QueriedA couldn't be created. The the script class needs to derive from ScriptableObject.\n", reports[0].text);
    EXPECT_EQ("Instance of Nope couldn't be created because there is no script with that name.\n", reports[1].text);
    EXPECT_EQ(0, reports[1].instanceID);
}

TEST_F(ScriptServices, GraphicsSettingsObjectCallsStoreInstanceIdsAndGiveBackTheWrappers)
{
    Take();
    // The table may already hold a graphics settings manager. It is kept aside and put back at the
    // end, before the test's own object is deleted, so the slot does not point at freed memory.
    GameManager* saved = GetManagerByIndexOrNull(kManagerGraphicsSettings);
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        ProduceObject(nullptr, &kTypeRecordGraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, settings);
    SetManagerByIndex(kManagerGraphicsSettings, settings);
    RegisterGraphicsSettingsBindings();

    MonoObject* asset = CreateScriptableObjectFromType(GetSystemTypeOfClass(ServicesClass("Settings")), true);
    ASSERT_NE(nullptr, asset);
    m_BehaviourIDs.push_back(GetNativeObjectOfWrapper(asset)->GetInstanceID());
    MonoObject* shader = GetOrCreateScriptingWrapper(MakeGameObject("Stands in for a shader"));

    LogTestCapture capture;
    EXPECT_EQ(nullptr, GraphicsSettings_get_INTERNAL_renderPipelineAsset());
    GraphicsSettings_set_INTERNAL_renderPipelineAsset(asset);
    // The setting holds an instance id and not a managed reference, so the getter has to lead back
    // from the id to the very same wrapper.
    EXPECT_EQ(GetInstanceIDOfManagedObject(asset), settings->GetCustomRenderPipeline().GetInstanceID());
    EXPECT_EQ(asset, GraphicsSettings_get_INTERNAL_renderPipelineAsset());
    // A live asset replaced (even by itself) runs the managed clean-up, which must not throw.
    GraphicsSettings_set_INTERNAL_renderPipelineAsset(asset);
    GraphicsSettings_set_INTERNAL_renderPipelineAsset(nullptr);
    EXPECT_TRUE(settings->GetCustomRenderPipeline().IsNull());

    // Writes record 3 and also reads record 2, so a setter that ignored its index or wrote to all
    // records would be caught.
    GraphicsSettings_SetCustomShader(3, shader);
    EXPECT_EQ(GetInstanceIDOfManagedObject(shader), settings->GetBuiltinShaderSettings(3).m_Shader.GetInstanceID());
    EXPECT_EQ(shader, GraphicsSettings_GetCustomShader(3));
    EXPECT_EQ(nullptr, GraphicsSettings_GetCustomShader(2)) << "a record without a shader";
    GraphicsSettings_SetCustomShader(3, nullptr);
    EXPECT_EQ(0, settings->GetBuiltinShaderSettings(3).m_Shader.GetInstanceID());

    MonoObject* own = GraphicsSettings_GetGraphicsSettings();
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(settings, GetNativeObjectOfWrapper(own));
    // A clean-up that threw while the asset was replaced would have logged a report, so an empty
    // capture covers all the calls above.
    EXPECT_EQ(0u, EngineReportsOf(capture).size());

    SetManagerByIndex(kManagerGraphicsSettings, saved);
    DeleteObject(settings);
}

// The message names the class twice, first with its namespace and then without. The class in the
// global namespace checks that an empty namespace leaves no leading dot behind.
TEST_F(ScriptServices, NewOfAScriptableObjectWarnsAndBindsIt)
{
    struct Case
    {
        MonoClass* klass;
        const char* expected;
    } const cases[] = {
        {ServicesClass("Settings"), "KavriTest.Services.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings.\n"},
        {MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "", "GlobalSettings"),
            "GlobalSettings must be instantiated using the ScriptableObject.CreateInstance method instead of new GlobalSettings.\n"},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.klass);
        // The new object has to be unbound at this point. Were it bound already, the call below
        // would leave it alone and log nothing, and the expected single warning would be missing.
        MonoObject* managed = NewManagedObject(c.klass);
        LogTestCapture capture;
        CreateScriptableObjectForManagedObject(managed);
        Object* native = GetNativeObjectOfWrapper(managed);
        ASSERT_NE(nullptr, native);
        m_BehaviourIDs.push_back(native->GetInstanceID());
        EXPECT_EQ(managed, static_cast<MonoBehaviour*>(native)->GetInstance());
        std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(c.expected, reports[0].text);
        EXPECT_EQ(unsigned(kLogModeWarning), reports[0].mode);
        CreateScriptableObjectForManagedObject(managed);
        EXPECT_EQ(1u, EngineReportsOf(capture).size()) << "a bound object is left alone";
    }
}

TEST_F(ScriptServices, TheManagedConstructorBindsANewScriptableObjectAndLeavesAnEngineMadeOneAlone)
{
    MonoMethod* make = MonoTestRuntime::Get().FindMethod(ServicesClass("Makers"), "NewSettings", 0);
    ASSERT_NE(nullptr, make);
    {
        // The capture lives in its own block, so the warning of the first half is not counted
        // among the reports of the second.
        LogTestCapture capture;
        ManagedCall call = ManagedCall::Prepare(make);
        MonoObject* managed = call.Invoke(nullptr);
        ASSERT_NE(nullptr, BoundBehaviour(managed));
        std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
        ASSERT_EQ(1u, reports.size());
        // From managed code the warning carries the script's stack, the constructor's caller last.
        const std::string warning = "KavriTest.Services.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings.\n";
        // Only the start is compared, because the stack text behind the warning depends on the
        // runtime. The next check looks for the one stack line that matters.
        EXPECT_EQ(warning, reports[0].text.substr(0, warning.size()));
        EXPECT_NE(std::string::npos, reports[0].text.find("KavriTest.Services.Makers:NewSettings()"));
    }
    // The engine binds its own instance before the constructor runs: no warning, no second object.
    LogTestCapture capture;
    MonoObject* created = CreateScriptableObjectFromType(GetSystemTypeOfClass(ServicesClass("Settings")), true);
    ASSERT_NE(nullptr, BoundBehaviour(created));
    EXPECT_TRUE(EngineReportsOf(capture).empty());
}

TEST_F(ScriptServices, NewOfAScriptableObjectOffTheMainThreadIsRefused)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the runtime hangs under the emulator once a second thread runs";
    MonoObject* managed = NewManagedObject(ServicesClass("Settings"));
    LogTestCapture capture;
    std::thread worker([managed] { CreateScriptableObjectForManagedObject(managed); });
    // Joined before anything is read, so the report is complete and the managed object is no
    // longer in use by the worker. The object must still be unbound, which shows that the refusal
    // came before any native object was made for it.
    worker.join();
    EXPECT_EQ(nullptr, GetNativeObjectOfWrapper(managed));
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(std::string(kCreateOffMainThreadMessage) + "\n", reports[0].text);
}

// --- Static calls by name ---

namespace
{
// Unpacks a boxed int. Null gives 0, so a failed call shows up as a wrong number and not as a
// crash; the tests expect 14 and 10, which cannot be mistaken for it.
int32_t IntOf(MonoObject* boxed)
{
    int32_t value = 0;
    if (boxed != nullptr)
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(boxed) + kManagedBoxedValueOffset, sizeof(value));
    return value;
}
}

TEST_F(ScriptServices, StaticCallsFindTheMethodByNameAndRefuseWrongArgumentCounts)
{
    MonoClass* statics = ServicesClass("Statics");
    int32_t seven = 7;
    // Mono takes value type arguments as pointers to the raw values, so the array holds the
    // address of the int and not a boxed object.
    void* arguments[] = {&seven};
    EXPECT_EQ(14, IntOf(CallStaticMethodInClass(statics, "Twice", arguments, 1)));
    EXPECT_EQ(14, IntOf(CallStaticMethodByFullName("KavriTest.Services", "Statics", "Twice", arguments, 1)));

    LogTestCapture capture;
    // Five failing calls follow, each with its own message: a wrong count, a missing method, an
    // unknown class by name, an unknown class by full name, and an exception. The last one is both
    // logged and handed to the caller.
    EXPECT_EQ(nullptr, CallStaticMethodInClass(statics, "Twice", arguments, 0));
    EXPECT_EQ(nullptr, CallStaticMethodInClass(statics, "Nope", arguments, 1));
    EXPECT_EQ(nullptr, CallStaticMethodByClassName("NoSuchClass", "Twice", arguments, 1));
    MonoObject* exception = nullptr;
    EXPECT_EQ(nullptr, CallStaticMethodByFullName("KavriTest.Services", "Missing", "Twice", arguments, 1, &exception));
    EXPECT_EQ(nullptr, CallStaticMethodInClass(statics, "Throws", nullptr, 0, &exception));
    EXPECT_NE(nullptr, exception) << "the exception is left in the caller's variable";
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(5u, reports.size());
    EXPECT_EQ("Couldn't call method Twice because it takes 1 arguments but 0 were given.\n", reports[0].text);
    EXPECT_EQ("Couldn't call method Nope in class Statics because it wasn't found.\n", reports[1].text);
    EXPECT_EQ("Couldn't call method Twice because the class NoSuchClass or method couldn't be found.\n", reports[2].text);
    EXPECT_EQ("Couldn't call method Twice because the class Missing couldn't be found.\n", reports[3].text);
    EXPECT_NE(std::string::npos, reports[4].text.find("static"));
    EXPECT_EQ(0, reports[4].instanceID);
}

TEST_F(ScriptServices, StaticCallsRunOnAttachedThreadsAndAreRefusedOnOthers)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the runtime hangs under the emulator once a second thread runs";
    MonoClass* statics = ServicesClass("Statics");
    // Taken on the test's thread, which belongs to the runtime. The new thread has no domain of
    // its own yet and needs this one in order to attach.
    MonoDomain* domain = g_MonoFunctions.mono_domain_get();
    int32_t result = 0;
    LogTestCapture capture;
    std::thread attached([&] {
        ScopedThreadAttach attach(domain);
        int32_t five = 5;
        void* arguments[] = {&five};
        result = IntOf(CallStaticMethodInClass(statics, "Twice", arguments, 1));
    });
    attached.join();
    EXPECT_EQ(10, result);
    // Starts as a value that is not null, so the null expected below can only have come from the
    // refused call.
    MonoObject* unattachedResult = reinterpret_cast<MonoObject*>(1);
    std::thread unattached([&] {
        int32_t five = 5;
        void* arguments[] = {&five};
        unattachedResult = CallStaticMethodInClass(statics, "Twice", arguments, 1);
    });
    unattached.join();
    EXPECT_EQ(nullptr, unattachedResult);
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    // One report for both threads together, so the attached call must have gone through without
    // logging.
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(std::string(kStaticCallNotAttachedMessage) + "\n", reports[0].text);
    EXPECT_EQ(unsigned(kLogModeError | kLogModeDontExtractStacktrace), reports[0].mode);
}

// --- Attributes ---

TEST_F(ScriptServices, TheAttributeManagerAnswersTheThreeQueriesAndTheComponentRules)
{
    ManagedAttributeManager* manager = GetManagedAttributeManager();
    ASSERT_NE(nullptr, manager);
    MonoClass* attributed = ServicesClass("Attributed");
    MonoClass* derived = ServicesClass("DerivedAttributed");
    MonoClass* plain = ServicesClass("Plain");

    // For the derived class the answer is its base, the class that carries the attribute, and not
    // the class that was asked about. The execution order of -50 reaches the derived class in the
    // same way.
    EXPECT_EQ(attributed, manager->CallGetParentTypeDisallowingMultipleInclusion(derived));
    EXPECT_EQ(nullptr, manager->CallGetParentTypeDisallowingMultipleInclusion(plain));
    EXPECT_EQ(nullptr, manager->CallGetParentTypeDisallowingMultipleInclusion(nullptr));
    EXPECT_EQ(-50, manager->CallGetDefaultExecutionOrderFor(derived));
    EXPECT_EQ(0, manager->CallGetDefaultExecutionOrderFor(plain));
    EXPECT_EQ(nullptr, manager->CallGetRequiredComponents(plain));

    MonoClass* classes[4] = {};
    uint32_t count = 0;
    // There is room for four classes while two are expected, so a result with one too many would
    // show in the count and not be cut off.
    GetClassesOfSystemTypeArray(manager->CallGetRequiredComponents(attributed), classes, 4, &count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(ServicesClass("Hello"), classes[1]);

    // The same rules once more through the free functions, which take the engine's own class type.
    // It is the same pointer under another name, hence the casts.
    EXPECT_EQ(reinterpret_cast<ScriptingClass*>(attributed), GetSingleInstanceAttributeClass(reinterpret_cast<ScriptingClass*>(derived)));
    dynamic_array<ScriptingClass*> required(kMemTempAlloc);
    GetScriptRequiredComponentClasses(reinterpret_cast<ScriptingClass*>(derived), required);
    ASSERT_EQ(2u, required.size());
    EXPECT_EQ(reinterpret_cast<ScriptingClass*>(ServicesClass("Hello")), required[1]);
}

// The failure value is 0, the same as for a class without the attribute, so only the report tells
// the two apart. No object was named in the query, and the report therefore carries id 0.
TEST_F(ScriptServices, AThrowingAttributeQueryLogsOnceAndGivesItsFailureValue)
{
    ManagedAttributeManager* manager = GetManagedAttributeManager();
    ASSERT_NE(nullptr, manager);
    LogTestCapture capture;
    EXPECT_EQ(0, manager->CallGetDefaultExecutionOrderFor(ServicesClass("ThrowingAttributed")));
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(0, reports[0].instanceID);
    EXPECT_NE(std::string::npos, reports[0].text.find("order"));
}

TEST_F(ScriptServices, WithoutTheAttributeManagerTheRulesSeeNoAttributes)
{
    DestroyManagedAttributeManager();
    EXPECT_EQ(nullptr, GetManagedAttributeManager());
    // Destroying it a second time must do nothing.
    DestroyManagedAttributeManager();
    EXPECT_EQ(nullptr, GetSingleInstanceAttributeClass(reinterpret_cast<ScriptingClass*>(ServicesClass("Attributed"))));
    // Put back because TearDown expects to destroy a manager, and the last check confirms that a
    // new one can be made after the old one is gone.
    CreateManagedAttributeManager();
    EXPECT_NE(nullptr, GetManagedAttributeManager());
}

TEST_F(ScriptServices, ScriptCachesTakeTheirDefaultOrderThroughTheAttributeManager)
{
    GameObject* owner = MakeGameObject("Owner");
    MonoScriptCache* attributed = GetOrCreateMonoScriptCache(ServicesClass("Attributed"), false, owner, 0);
    EXPECT_EQ(-50, attributed->m_ExecutionOrder);
    // Each cache is released before the next is asked for. The same class is looked up again at
    // the end and must have its order worked out anew; a cache still alive would answer with the
    // old -50.
    ReleaseMonoScriptCache(attributed);

    // A failed query gives 0 and is reported once with the object that asked.
    {
        LogTestCapture capture;
        MonoScriptCache* throwing = GetOrCreateMonoScriptCache(ServicesClass("ThrowingAttributed"), false, owner, 0);
        EXPECT_EQ(0, throwing->m_ExecutionOrder);
        ReleaseMonoScriptCache(throwing);
        std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
        ASSERT_EQ(1u, reports.size());
        // Here the owner passed to the cache is named in the report, whereas asking the manager
        // directly gives a report without an object.
        EXPECT_EQ(owner->GetInstanceID(), reports[0].instanceID);
    }

    // Outside the engine's life there is no manager: the order stays 0 and nothing runs.
    DestroyScriptingGlobals();
    MonoScriptCache* unordered = GetOrCreateMonoScriptCache(ServicesClass("Attributed"), false, owner, 0);
    EXPECT_EQ(0, unordered->m_ExecutionOrder);
    ReleaseMonoScriptCache(unordered);
    // Brings the scripting globals back, and the attribute manager with them, so that TearDown
    // finds everything SetUp had created.
    CreateScriptingGlobals();
    EXPECT_NE(nullptr, GetManagedAttributeManager());
}
