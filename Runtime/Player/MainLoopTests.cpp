// The main loop turn by turn with a scripted event source: pause and focus, run in background,
// quit, quit cancelled by a script, and the quit of a paused player.
#include "Runtime/Player/MainLoop.h"

#include "Runtime/Input/InputQuitState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerSubsystemProvider.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/PlayerSettings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

#include <string>
#include <vector>

namespace
{
// Script and log of one test in one place: the test fills the events and cancelQuit beforehand,
// and the callbacks below write the counters and lists that it checks afterwards.
struct MainLoopRecord
{
    // The events each turn delivers (turn 1 first).
    std::vector<std::vector<PlayerEventType>> eventsPerTurn;
    // Position within the current turn's list; it starts again at 0 whenever PollScripted sees a
    // new turnCount.
    size_t nextEvent = 0;
    int lastTurn = 0;
    int playerLoopRuns = 0;
    int pausedTurns = 0;
    int shutdownCalls = 0;
    // Scripts that clear the quit flags while "OnApplicationQuit" runs.
    bool cancelQuit = false;
    // In sending order, with a bool argument written into the text, as in
    // "OnApplicationFocus(false)", so one comparison checks name, argument and order.
    std::vector<std::string> messages;
    std::vector<bool> pauseEvents;
};

// The counting callbacks take no user data, so they reach the running test's record through this
// pointer. It is valid only between SetUp and TearDown.
MainLoopRecord* s_Record = nullptr;

// Answers one scripted event per call and then false, which ends the polling for that turn. The
// turn is read from the main loop's own turnCount, so the script needs no signal that a new turn
// began.
bool PollScripted(void*, PlayerEvent& event)
{
    MainLoopRecord& record = *s_Record;
    const int turn = GetMainLoopState().turnCount;
    if (turn != record.lastTurn)
    {
        record.lastTurn = turn;
        record.nextEvent = 0;
    }
    // Turns count from 1 and the script from 0: turn 2 reads eventsPerTurn[1]. Turns past the end
    // of the script have no events, so a test lists only the turns up to its last event.
    const size_t index = static_cast<size_t>(turn - 1);
    if (index >= record.eventsPerTurn.size() || record.nextEvent >= record.eventsPerTurn[index].size())
        return false;
    event.type = record.eventsPerTurn[index][record.nextEvent++];
    return true;
}

void CountPlayerLoop() { ++s_Record->playerLoopRuns; }
void CountPausedTurn() { ++s_Record->pausedTurns; }
void CountShutdown() { ++s_Record->shutdownCalls; }
void RecordPauseEvent(bool paused) { s_Record->pauseEvents.push_back(paused); }

void RecordMessage(const char* message, bool hasArgument, bool argument)
{
    s_Record->messages.push_back(std::string(message) + (hasArgument ? (argument ? "(true)" : "(false)") : ""));
    // Compares the text, not the pointer, because the message arrives as a plain C string.
    if (s_Record->cancelQuit && std::string(message) == kOnApplicationQuitMessage)
    {
        // Both flags are cleared while the message is still being sent. An unforced quit is
        // cancelled by this, a forced one goes through regardless; the tests below cover both.
        GetInputQuitState().shouldQuit = false;
        GetInputQuitState().quitAccepted = false;
    }
}

class MainLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The type registry outlives a single test while SetUp runs before each one, so classes
        // are registered and indexed only when no valid index exists yet.
        if (!kTypeRecordPlayerSettings.HasValidRuntimeTypeIndex())
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        s_Record = &m_Record;
        // The reset has to come before the set-up below, since it puts main-loop values back to
        // their start and would undo playerRunning = true.
        ResetMainLoopForTests();
        m_PlayerSettingsID = InstallManager(kManagerPlayerSettings, kTypeRecordPlayerSettings);
        m_BuildSettingsID = InstallManager(kManagerBuildSettings, kTypeRecordBuildSettings);
        PlayerSubsystemProvider& services = GetPlayerSubsystemProvider();
        services.runPlayerLoop = CountPlayerLoop;
        services.sendMessageToEveryActiveGameObject = RecordMessage;
        // A local is enough because SetPlayerEventProvider copies the source. Its drain stays
        // null, so a turn goes straight to the polls.
        const PlayerEventProvider source = { PollScripted, nullptr };
        SetPlayerEventProvider(&source);
        EngineEventCallbacks& events = GetEngineEventCallbacks();
        events.pausedMainLoopTurn.Register(CountPausedTurn);
        events.playerShutdown.Register(CountShutdown);
        events.playerPauseChanged.Register(RecordPauseEvent);
        GetMainLoopState().playerRunning = true;
    }

    void TearDown() override
    {
        // The callback lists are shared by the whole process. A callback left registered would run
        // again in a later test and be counted there a second time.
        EngineEventCallbacks& events = GetEngineEventCallbacks();
        events.pausedMainLoopTurn.Unregister(CountPausedTurn);
        events.playerShutdown.Unregister(CountShutdown);
        events.playerPauseChanged.Unregister(RecordPauseEvent);
        ResetPlayerSubsystemProvider();
        ResetMainLoopForTests();
        RemoveManager(kManagerPlayerSettings, m_PlayerSettingsID);
        RemoveManager(kManagerBuildSettings, m_BuildSettingsID);
        // Cleared last, so that the callbacks still have a record to write to during the steps
        // above.
        s_Record = nullptr;
    }

    // Creates a manager and puts it into its slot. It returns the instance ID instead of the
    // pointer, because the object may be deleted before TearDown and an ID can still be looked up
    // then. 0 means that creation failed and the slot was left alone.
    static int32_t InstallManager(int slot, TypeRecord& type)
    {
        Object* object = ProduceObject(&kTypeRecordGameManager, &type, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            return 0;
        object->Reset();
        SetManagerByIndex(slot, static_cast<GameManager*>(object));
        return object->GetInstanceID();
    }

    // The quit sequence may have deleted the managers already.
    static void RemoveManager(int slot, int32_t instanceID)
    {
        // The slot is emptied before the object is deleted, so it never points to a dead manager.
        // A second call for the same ID finds no object and deletes nothing, which lets a test
        // remove a manager early.
        SetManagerByIndex(slot, nullptr);
        if (Object* object = FindObjectByInstanceID(instanceID))
            DeleteObject(object);
    }

    // Runs turns until one returns false or the count is reached; the number of turns run.
    static int RunTurns(int count)
    {
        // With a close in turn 2, RunTurns(5) returns 2. A result equal to count is ambiguous, as
        // the last turn may or may not have ended the loop, so such tests check the state as well.
        for (int turn = 1; turn <= count; ++turn)
        {
            if (!MainLoopTurn())
                return turn;
        }
        return count;
    }

    MainLoopRecord m_Record;
    int32_t m_PlayerSettingsID = 0;
    int32_t m_BuildSettingsID = 0;
};
}

TEST_F(MainLoopTest, FocusLostPausesFromTheNextTurnAndPausedTurnsRunOnlyThePausedList)
{
    m_Record.eventsPerTurn = { { kPlayerEventFocusLost } };
    ASSERT_TRUE(MainLoopTurn());
    EXPECT_EQ(kPlayerPausing, GetPlayerState());
    // The turn that receives the focus loss still runs the player loop, because the state is only
    // pausing so far.
    EXPECT_EQ(1, m_Record.playerLoopRuns);
    EXPECT_EQ((std::vector<std::string>{ "OnApplicationFocus(false)" }), m_Record.messages);

    ASSERT_TRUE(MainLoopTurn());
    EXPECT_EQ(kPlayerPaused, GetPlayerState());
    // Turn 2 turns pausing into paused and sends the pause message, yet runs the player loop one
    // last time. Only turns that begin paused skip it, here turns 3 to 5.
    EXPECT_EQ(2, m_Record.playerLoopRuns);
    EXPECT_EQ((std::vector<std::string>{ "OnApplicationFocus(false)", "OnApplicationPause(true)" }), m_Record.messages);
    EXPECT_EQ((std::vector<bool>{ true }), m_Record.pauseEvents);

    RunTurns(3);
    EXPECT_EQ(2, m_Record.playerLoopRuns);
    EXPECT_EQ(3, m_Record.pausedTurns);
}

TEST_F(MainLoopTest, FocusGainedResumesAndThePlayerLoopRunsFromTheNextTurn)
{
    // Turn 1 loses focus, turn 2 becomes paused and turn 3 gains focus again.
    m_Record.eventsPerTurn = { { kPlayerEventFocusLost }, {}, { kPlayerEventFocusGained } };
    RunTurns(2);
    ASSERT_EQ(kPlayerPaused, GetPlayerState());
    ASSERT_TRUE(MainLoopTurn());
    // The turn began paused: it runs only the paused list, though the state is running now.
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    EXPECT_EQ(2, m_Record.playerLoopRuns);
    EXPECT_EQ(1, m_Record.pausedTurns);
    // Four messages exist by now: focus lost, pause, focus gained, resume. The last two show that
    // the focus message goes out before the one for the resume.
    EXPECT_EQ("OnApplicationFocus(true)", m_Record.messages[m_Record.messages.size() - 2]);
    EXPECT_EQ("OnApplicationPause(false)", m_Record.messages.back());
    ASSERT_TRUE(MainLoopTurn());
    EXPECT_EQ(3, m_Record.playerLoopRuns);
}

TEST_F(MainLoopTest, RunInBackgroundKeepsThePlayerRunningWhenFocusIsLost)
{
    GetPlayerSettingsIfPresent()->runInBackground = true;
    m_Record.eventsPerTurn = { { kPlayerEventFocusLost } };
    RunTurns(3);
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    EXPECT_EQ(3, m_Record.playerLoopRuns);
    // No pause message follows, but the focus message is still sent and the stored focus still
    // changes: the setting suppresses the pause, not the focus handling.
    EXPECT_EQ((std::vector<std::string>{ "OnApplicationFocus(false)" }), m_Record.messages);
    EXPECT_FALSE(GetPlayerFocus());
}

TEST_F(MainLoopTest, PauseRequestsThatChangeNothingAreIgnored)
{
    const struct
    {
        // A paused player must not fall back to pausing, and a request for the current state must
        // not notify twice. Notify is true in the call below, so an empty message list proves that
        // the request was dropped.
        int32_t current;
        int32_t requested;
    } cases[] = { { kPlayerPaused, kPlayerPausing }, { kPlayerRunning, kPlayerRunning }, { kPlayerPaused, kPlayerPaused } };
    for (const auto& entry : cases)
    {
        SetPlayerState(entry.current);
        m_Record.messages.clear();
        SetPlayerPause(entry.requested, true);
        EXPECT_EQ(entry.current, GetPlayerState()) << entry.current << " -> " << entry.requested;
        EXPECT_TRUE(m_Record.messages.empty()) << entry.current << " -> " << entry.requested;
    }
}

TEST_F(MainLoopTest, WithoutBuildSettingsPauseAndFocusDoNothing)
{
    RemoveManager(kManagerBuildSettings, m_BuildSettingsID);
    SetPlayerPause(kPlayerPaused, true);
    // Focus starts out false, so asking for true is what makes the check below meaningful: the
    // value stays false because the call was ignored.
    SetPlayerFocus(true);
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_TRUE(m_Record.messages.empty());
}

TEST_F(MainLoopTest, QuitCancelledByAScriptKeepsThePlayerRunningAndTheNextCloseAsksAgain)
{
    m_Record.cancelQuit = true;
    m_Record.eventsPerTurn = { { kPlayerEventWindowClose }, {}, { kPlayerEventWindowClose } };
    // RunTurns gives 3 whether or not the third turn ended the loop; the playerRunning and
    // quitAccepted checks tell the two apart. Two messages for the closes of turns 1 and 3 show
    // that a cancelled quit leaves the next request working.
    EXPECT_EQ(3, RunTurns(3));
    EXPECT_TRUE(GetMainLoopState().playerRunning);
    EXPECT_FALSE(GetMainLoopState().quitAccepted);
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    EXPECT_EQ(3, m_Record.playerLoopRuns);
    EXPECT_EQ((std::vector<std::string>{ "OnApplicationQuit", "OnApplicationQuit" }), m_Record.messages);
    EXPECT_EQ(0, m_Record.shutdownCalls);
}

TEST_F(MainLoopTest, WindowCloseEndsTheLoopAfterThatTurnsPlayerLoop)
{
    m_Record.eventsPerTurn = { {}, { kPlayerEventWindowClose } };
    // Two turns of five, and two player loop runs: the turn that accepts the quit still finishes
    // its player loop before it returns false.
    EXPECT_EQ(2, RunTurns(5));
    EXPECT_EQ(2, m_Record.playerLoopRuns);
    EXPECT_TRUE(GetMainLoopState().quitAccepted);
    EXPECT_FALSE(GetMainLoopState().playerRunning);
    EXPECT_EQ(1, m_Record.shutdownCalls);
    EXPECT_EQ((std::vector<std::string>{ "OnApplicationQuit" }), m_Record.messages);
}

TEST_F(MainLoopTest, WindowCloseWhilePausedStillQuits)
{
    // The player loop runs in turns 1 and 2 only, and turn 3 is already a paused turn. The close
    // in turn 4 is seen because events are polled in paused turns too.
    m_Record.eventsPerTurn = { { kPlayerEventFocusLost }, {}, {}, { kPlayerEventWindowClose } };
    EXPECT_EQ(4, RunTurns(6));
    EXPECT_EQ(2, m_Record.playerLoopRuns);
    EXPECT_TRUE(GetMainLoopState().quitAccepted);
    EXPECT_EQ(1, m_Record.shutdownCalls);
}

TEST_F(MainLoopTest, QuitAlreadyRequestedOnEntryRunsTheForcedQuitWithoutATurn)
{
    m_Record.cancelQuit = true;
    GetInputQuitState().shouldQuit = true;
    // shouldQuit is set before the loop starts, so the quit sequence runs directly and both the
    // turn count and the player loop count stay 0.
    RunMainLoop();
    EXPECT_EQ(0, m_Record.playerLoopRuns);
    EXPECT_EQ(0, GetMainLoopState().turnCount);
    // Forced: the script's cancellation does not hold.
    EXPECT_TRUE(GetMainLoopState().quitAccepted);
    EXPECT_EQ(1, m_Record.shutdownCalls);
}

TEST_F(MainLoopTest, BatchModeSourceRequestsTheTestQuitAfterTheChosenTurns)
{
    SetPlayerEventProvider(nullptr);
    // The request arrives within turn 3 itself, which still completes, hence three turns and three
    // player loop runs.
    GetMainLoopState().quitAfterTurns = 3;
    RunMainLoop();
    EXPECT_EQ(3, GetMainLoopState().turnCount);
    EXPECT_EQ(3, m_Record.playerLoopRuns);
    EXPECT_TRUE(GetMainLoopState().quitAccepted);
}

TEST_F(MainLoopTest, TerminationSignalIsTheBatchModeWindowCloseAndIsReleasedAfterTheLoop)
{
    SetPlayerEventProvider(nullptr);
    // A safety net: without the signal the loop would end here instead.
    GetMainLoopState().quitAfterTurns = 50;
    // Must come before raise: unblocked, SIGTERM would take its default action and end the test
    // process. Blocked, it stays pending for this thread until the first turn takes it as a close
    // request.
    HoldCloseSignalsForMainLoop(true);
    raise(SIGTERM);
    RunMainLoop();
    EXPECT_EQ(1, GetMainLoopState().turnCount);
    EXPECT_TRUE(GetMainLoopState().quitAccepted);
    EXPECT_EQ(1, m_Record.shutdownCalls);
    // After the loop they are no longer held back.
    sigset_t blocked;
    // With a null set the call changes nothing and only reads this thread's current mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, SIGINT));
    EXPECT_FALSE(sigismember(&blocked, SIGTERM));
}

TEST_F(MainLoopTest, InitialPauseAndFocusFollowTheStateAndTheWindowFocus)
{
    GetPlayerSubsystemProvider().screenHasFocus = [] { return false; };
    SendInitialPauseAndFocus();
    // The pause message comes first and follows the player state, which is running after the
    // reset; the focus message follows the window's answer, false here.
    EXPECT_EQ((std::vector<std::string>{ "OnApplicationPause(false)", "OnApplicationFocus(false)" }), m_Record.messages);
    EXPECT_FALSE(GetPlayerFocus());
}

namespace
{
// The first two flags are switched by the test to move the splash screen forward; the other
// members log what the main loop did in response.
struct SplashRecord
{
    bool logoPhaseOver = false;
    bool finished = false;
    std::vector<bool> draws;
    int fadeOuts = 0;
    std::vector<bool> activations;
    bool operationDestroyed = false;
};

// The operation's destructor writes through this pointer, so it must stay set until the main loop
// has released the operation.
SplashRecord* s_Splash = nullptr;

// Never reports itself done and stays at progress 0.9, so the activation checked below happens
// while the load is still unfinished.
class RecordingSceneOperation : public AsyncOperation
{
public:
    explicit RecordingSceneOperation(MemLabel label) : AsyncOperation(label) {}
    ~RecordingSceneOperation() override { s_Splash->operationDestroyed = true; }
    bool IsDone() override { return false; }
    float GetProgress() override { return 0.9f; }
    void SetAllowSceneActivation(bool allow) override { s_Splash->activations.push_back(allow); }
};
}

TEST_F(MainLoopTest, SplashTurnsHoldTheFirstSceneAndItsMessagesUntilTheLogoPhaseIsOver)
{
    SplashRecord splash;
    s_Splash = &splash;
    PlayerSubsystemProvider& services = GetPlayerSubsystemProvider();
    services.drawSplashScreen = [](bool clearFirst) { s_Splash->draws.push_back(clearFirst); };
    services.isSplashScreenLogoPhaseOver = [] { return s_Splash->logoPhaseOver; };
    services.isSplashScreenFinished = [] { return s_Splash->finished; };
    services.restartSplashScreenFadeOut = [] { ++s_Splash->fadeOuts; };
    MainLoopState& state = GetMainLoopState();
    // The state takes over the operation's one reference. The test never frees it;
    // operationDestroyed shows that the loop dropped it.
    state.firstSceneOperation = KAVRI_NEW(RecordingSceneOperation, kMemTempAlloc)(kMemTempAlloc);
    state.splashActive = true;
    // Events wait while the splash runs.
    m_Record.eventsPerTurn = { { kPlayerEventFocusLost } };

    ASSERT_TRUE(MainLoopTurn());
    // Only the first splash turn asks for a clear before drawing; the next one passes false.
    EXPECT_EQ((std::vector<bool>{ true }), splash.draws);
    EXPECT_TRUE(m_Record.messages.empty());
    EXPECT_EQ(0, m_Record.playerLoopRuns);
    EXPECT_TRUE(splash.activations.empty());

    splash.logoPhaseOver = true;
    ASSERT_TRUE(MainLoopTurn());
    EXPECT_EQ((std::vector<bool>{ true, false }), splash.draws);
    // In the turn that finds the logo phase over, the scene may activate, the operation is
    // released, the initial pause and focus messages go out and the fade-out starts. The splash
    // itself stays active until it reports that it has finished.
    EXPECT_EQ((std::vector<bool>{ true }), splash.activations);
    EXPECT_TRUE(splash.operationDestroyed);
    EXPECT_EQ(nullptr, state.firstSceneOperation);
    EXPECT_EQ((std::vector<std::string>{ "OnApplicationPause(false)", "OnApplicationFocus(true)" }), m_Record.messages);
    EXPECT_EQ(1, splash.fadeOuts);
    EXPECT_TRUE(state.splashActive);

    splash.finished = true;
    ASSERT_TRUE(MainLoopTurn());
    EXPECT_FALSE(state.splashActive);
    // The turn that ends the splash does not run the player loop yet; the first run comes one turn
    // later.
    EXPECT_EQ(0, m_Record.playerLoopRuns);
    ASSERT_TRUE(MainLoopTurn());
    EXPECT_EQ(1, m_Record.playerLoopRuns);
    s_Splash = nullptr;
}
