// Input and transform calls from managed code against the real latest runtime: keys by code and
// by name with their ArgumentExceptions, an axis of the input manager, and a transform's position
// read and written through a component's transform.
#include "Runtime/Bindings/GameObjectBindings.h"
#include "KavriManagedRuntimeFiles.h"
#include "Runtime/Bindings/InputBindings.h"
#include "Runtime/Bindings/NativeInputBindings.h"
#include "Runtime/Bindings/TransformBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/NativeInputDeviceRegistry.h"
#include "Runtime/Input/NativeInputEventQueue.h"
#include "Runtime/Input/NativeInputManagedCallbacks.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

#include <thread>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterInputScriptingBindings()
{
    RegisterInputBindings();
    RegisterTransformBindings();
    RegisterComponentBindings();
}

class InputScripting : public ScriptFixtureTest
{
protected:
    InputScripting() : ScriptFixtureTest("KavriTest.Input", "InputScripting", RegisterInputScriptingBindings) {}
    void SetUp() override
    {
        ScriptFixtureTest::SetUp();
        // Without a manager m_Input stays null, which tells TearDown that there is nothing to
        // undo.
        if (m_Manager == nullptr)
            return;
        // The table is shared by the whole process, so its former entry is kept here and restored
        // in TearDown.
        m_Previous = GetManagerByIndexOrNull(kManagerInputManager);
        m_Input = KAVRI_NEW(InputManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Input);
        SetManagerByIndex(kManagerInputManager, m_Input);
    }
    void TearDown() override
    {
        if (m_Input != nullptr)
        {
            DeleteObject(m_Input);
            SetManagerByIndex(kManagerInputManager, m_Previous);
        }
        ScriptFixtureTest::TearDown();
    }

    GameManager* m_Previous = nullptr;
    InputManager* m_Input = nullptr;
};
}

TEST_F(InputScripting, KeysByCodeAndNameWithTheirRefusalsAndAnAxis)
{
    m_Input->SetKeyState('d', true);
    m_Input->SetKeyState(275, true);
    // The axis moves only when input is processed, so the keys must be set first. Two held keys
    // still give one push: 3 x 0.1 = 0.3, not 0.6.
    m_Input->ProcessInput(0.1f);
    // Key names are case sensitive: "right" is found and "Right" is refused. A null name is
    // reported like an empty one, while the axis "Nothing" gives 0 and no exception.
    const Lines expected = {
        "none ok False",
        "d ok True",
        "a ok False",
        "670 System.ArgumentException: Invalid KeyCode enum.",
        "-1 System.ArgumentException: Invalid KeyCode enum.",
        "right ok True",
        "left ok False",
        "Right System.ArgumentException: Input Key named: Right is unknown",
        "empty System.ArgumentException: Input Key named:  is unknown",
        "null System.ArgumentException: Input Key named:  is unknown",
        // Both keys of the keyboard Horizontal held: the axis went up by 3 x 0.1.
        "Horizontal ok 0.3",
        "Nothing ok 0",
    };
    EXPECT_EQ(expected, Run("Keys"));
}

TEST_F(InputScripting, AComponentsTransformMovesThroughItsPosition)
{
    // The component names form a variable argument list that the null pointer ends.
    GameObject& player = CreateGameObject(EngineString("Player"), "Transform", nullptr);
    player.GetTransform()->SetPosition(Vector3f(-1.0f, 0.5f, 2.0f));
    void* arguments[] = {GetOrCreateScriptingWrapper(player.GetTransform())};
    EXPECT_EQ(Lines{"moved to 0 0.5 2"}, Run("Move", arguments, 1));
    // Read on the native side too, so the test shows that the script's write reached the transform
    // and not just its own log line.
    EXPECT_EQ(player.GetTransform()->GetPosition().x, 0.0f);
    DestroyObjectImmediate(&player, false);
}

// The native input module against a managed stand-in of the input system (compiled by mcs under
// "KavriEngine.InputModule.dll"): discoveries, event hand-overs and update notifications reach
// its three receivers, its scripts reach the module's internal calls, and the frame hooks run in
// the real player loop.
namespace
{
// The time in seconds that the loop test's clock reports. It moves only when the test changes it,
// which makes the number of fixed steps predictable.
double s_LoopNow = 0.0;
double ReadLoopNow()
{
    return s_LoopNow;
}
// Waiting does nothing, so frame pacing cannot slow the test or depend on real time.
void NoLoopSleep(double)
{
}
bool LoopHuman()
{
    return true;
}
// Takes the frame pacing slot in the loop test, so each PlayerLoop call updates the time manager
// from the test's clock.
void AdvanceFrameSlot()
{
    GetTimeManager().Update();
}

class NativeInputScripting : public ScriptFixtureTest
{
protected:
    NativeInputScripting() : ScriptFixtureTest("KavriEngineInternal.Input", "NativeInputScripting", RegisterNativeInputBindings) {}
    void SetUp() override
    {
        ScriptFixtureTest::SetUp();
        if (m_Manager == nullptr)
            return;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), KAVRI_MANAGED_INPUT_MODULE_STAND_IN);
        m_Image = assembly != nullptr ? runtime.Table().mono_assembly_get_image(assembly) : nullptr;
        ASSERT_NE(nullptr, m_Image);
        // Names and images are parallel lists, so both get an entry. The type tables are rebuilt
        // afterwards because they have to take in the classes of the added image.
        FixtureImageTable& table = GetFixtureImageTable();
        table.names.push_back(EngineString(kNativeInputAssembly));
        table.images.push_back(m_Image);
        m_Manager->RebuildTypeTables();
        // Whatever an earlier test left is released before new state is made. The tests count on
        // this: device ids start at 1 and the queue starts empty.
        ReleaseNativeInputManagedCallbacks();
        ReleaseNativeInputDeviceRegistry();
        ReleaseNativeInputState();
        CreateNativeInputState();
        CreateNativeInputDeviceRegistry();
    }
    void TearDown() override
    {
        // Runs before the base's TearDown and leaves fresh, empty input state behind for whatever
        // runs next.
        if (m_Manager != nullptr)
        {
            ReleaseNativeInputManagedCallbacks();
            ReleaseNativeInputDeviceRegistry();
            ReleaseNativeInputState();
            CreateNativeInputState();
            CreateNativeInputDeviceRegistry();
        }
        ScriptFixtureTest::TearDown();
    }
    // Reads the log and clears it, so each check sees only the lines written since the one before.
    Lines Take()
    {
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }
    Lines RunScript(const char* method)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(m_Image, "KavriEngineInternal.Input", "NativeInputScripting"), method, 0);
        runtime.Invoke(found, nullptr, nullptr, &failure);
        EXPECT_EQ("", failure) << method;
        // The result holds the receivers' lines as well as the script's own, in the order they
        // were written.
        return Take();
    }

    MonoImage* m_Image = nullptr;
};
}

TEST_F(NativeInputScripting, DiscoveriesEventsAndUpdatesReachTheManagedReceivers)
{
    EnsureNativeInputManagedCallbacks();
    ASSERT_TRUE(HasNativeInputManagedCallbacks());
    EXPECT_EQ(1, ReportNewInputDevice(EngineString("{\"type\":\"Mouse\"}"), nullptr));
    EXPECT_EQ(2, ReportNewInputDevice(EngineString("{\"type\":\"Keyboard\"}"), nullptr));
    EXPECT_EQ(3, ReportNewInputDevice(EngineString("{\"type\":\"Gamepad\"}"), nullptr));
    // Nothing queued: the count 0 and the null address are what the receiver sees.
    SendNativeInputEventsToManaged();
    EXPECT_EQ(Lines{"events 0 null"}, Take());

    // The three devices above were reported without this flag and logged nothing. They are kept
    // until it is set, and the next hand-over announces them ahead of its events.
    SetHasDeviceDiscoveredCallback(true);
    QueueKeyEvent(kNativeInputKeyDownType, 2, 1.0, 275);
    // Joined before the hand-over, so this event is certain to be in the queue. Its time, 1.5,
    // lies between the other two (1.0 and 2.0), yet it arrives last: events are not sorted by
    // time.
    std::thread producer([] { QueueKeyEvent(kNativeInputKeyUpType, 2, 1.5, 275); });
    producer.join();
    QueueClickEvent(kNativeInputClickType, 1, 2.0, true, 0, 2);
    SendNativeInputEventsToManaged();
    // An event line gives the count, then the type, size in bytes and device of each event, as in
    // KEYD/24/2/275 for key 275 on device 2.
    const Lines expected = {
        "discovered 1 {\"type\":\"Mouse\"}",
        "discovered 2 {\"type\":\"Keyboard\"}",
        "discovered 3 {\"type\":\"Gamepad\"}",
        // The main thread's events first, then the other thread's.
        "events 3 KEYD/24/2/275 CLIK/32/1/1 KEYU/24/2/275",
    };
    EXPECT_EQ(expected, Take());
    SendNativeInputEventsToManaged();
    EXPECT_EQ(Lines{"events 0 null"}, Take());
    NotifyNativeInputUpdate(5);
    EXPECT_EQ(Lines{"update 5"}, Take());

    // Before the domain unloads the record goes; events are dropped until it is looked up again.
    ReleaseNativeInputManagedCallbacks();
    QueueKeyEvent(kNativeInputKeyDownType, 2, 3.0, 97);
    // A line still arrives, so the receivers have been found again by this hand-over. Its count of
    // 0 shows that the key event queued in between was not kept.
    SendNativeInputEventsToManaged();
    EXPECT_EQ(Lines{"events 0 null"}, Take());
}

TEST_F(NativeInputScripting, ScriptsReachTheModulesInternalCalls)
{
    EnsureNativeInputManagedCallbacks();
    const Lines expected = {
        "ids 1 2",
        "output 0",
        "configuration null",
        "discovered 1 {\"type\":\"Script\"}",
        "discovered 2 ",
        // The 19- and 257-byte events were dropped; the disconnect of a known id is queued.
        "events 2 SCRT/24/1/7 DDIS/20/2",
        "update 3",
        "zero True",
    };
    EXPECT_EQ(expected, RunScript("SendAndReport"));
    EXPECT_EQ(60.0f, GetNativeInputPollingFrequency());
}

TEST_F(NativeInputScripting, FrameHooksRunInTheRealPlayerLoopWithTwoFixedSteps)
{
    EnsureNativeInputManagedCallbacks();
    const PlayerLoopSlots saved = GetPlayerLoopSlots();
    // The slots are emptied twice: first so that registering fills a blank table from which the
    // late update function is taken, then so that only the slots this test sets run in the loop.
    GetPlayerLoopSlots() = PlayerLoopSlots{};
    RegisterPlayerLoopCallbacks();
    const PlayerLoopFunction lateUpdateHooks = PlayerLoopSlot(kPlayerLoopLateUpdateHooks);
    GetPlayerLoopSlots() = PlayerLoopSlots{};
    PlayerLoopSlot(kPlayerLoopFramePacing) = AdvanceFrameSlot;
    PlayerLoopSlot(kPlayerLoopLateUpdateHooks) = lateUpdateHooks;
    InstallNativeInputPlayerLoopHooks();

    TimeManager* time = KAVRI_NEW(TimeManager, kMemManager)(kMemManager);
    Object::AssignInstanceID(time);
    GameManager* previousTime = GetManagerByIndexOrNull(kManagerTimeManager);
    SetManagerByIndex(kManagerTimeManager, time);
    s_LoopNow = 10.0;
    // Installed before the reset, so the time manager measures from s_LoopNow = 10.0 and not from
    // real time.
    SetTimeManagerClock(TimeManagerClock{ReadLoopNow, NoLoopSleep, LoopHuman});
    time->ResetTime(true);
    // The reset frame and the one after it take one fixed step each; then 0.05 s of real time
    // make two steps of 0.02.
    PlayerLoop();
    s_LoopNow += 1.0;
    PlayerLoop();
    // Drops the lines of the two warm-up frames, leaving only the third frame to compare.
    Take();
    s_LoopNow += 0.05;
    PlayerLoop();
    // The repeated group "events, update 1, update 0" is one fixed step. 0.05 s holds two steps of
    // 0.02 with 0.01 left over, so the group appears twice between the single "update 2" and the
    // per-frame lines.
    const Lines expected = {
        "update 2",
        "events 0 null", "update 1", "update 0",
        "events 0 null", "update 1", "update 0",
        "events 0 null", "update 3",
        "update 4", "events 0 null", "update 5",
    };
    EXPECT_EQ(expected, Take());

    // The hooks come out while the test's slots are still in place, so the check below sees the
    // emptied slot before the saved table returns.
    RemoveNativeInputPlayerLoopHooks();
    EXPECT_EQ(nullptr, PlayerLoopSlot(kPlayerLoopNativeInputFixed));
    // The former manager goes back before the test's own is deleted, so the table never names a
    // deleted object.
    SetManagerByIndex(kManagerTimeManager, previousTime);
    SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
    DeleteObject(time);
    GetPlayerLoopSlots() = saved;
}
