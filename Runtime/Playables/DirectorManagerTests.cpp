// The Director manager: the DSP-clock estimate against a scripted audio clock, game and unscaled
// time through the real player loop's fixed steps, graph commands (queue order, the ten-pass
// limit), pausing, the update lists, the worker buckets on the job system and the phase guards.
#include "Runtime/Playables/DirectorManager.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/MainLoop.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Playables/PlayableTestSupport.h"
#include "Runtime/Playables/PlayableTraversal.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Threads/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// The audio module's clock as a test scripts it.
struct ScriptedAudioModule : AudioModuleInterface
{
    // The custom filter calls are stubs that the interface demands; the clock tests depend on the
    // three getters below, which hand back whatever the fields hold at that moment.
    void* CreateCustomFilter(Behaviour*) override { return nullptr; }
    void* GetCustomFilterDSP(void*) override { return nullptr; }
    void* GetExistingCustomFilterDSP(void*) override { return nullptr; }
    void DestroyCustomFilter(void*) override {}
    void SetDSPBypass(void*, bool) override {}
    uint64_t GetDSPClock() override { return clock; }
    uint32_t GetOutputSampleRate() override { return sampleRate; }
    uint32_t GetDSPBufferSize() override { return bufferSize; }

    // An absolute sample count that stands still until a test assigns it, so the test decides how
    // far the audio ran between two updates.
    uint64_t clock = 0;
    uint32_t sampleRate = 1000;
    uint32_t bufferSize = 1024;
};

// Swaps the global audio module for one scope. The destructor puts the old one back even when an
// ASSERT leaves the test early, so later tests do not inherit the scripted module.
class ScopedAudioModule
{
public:
    explicit ScopedAudioModule(AudioModuleInterface* module) : m_Saved(GetAudioModule()) { SetAudioModule(module); }
    ~ScopedAudioModule() { SetAudioModule(m_Saved); }

private:
    AudioModuleInterface* m_Saved;
};

// One update of the clock: the first two fields are fed in, the other four are the state expected
// afterwards. The steps build on each other, so their order matters.
struct ClockStep
{
    uint64_t audioClock;
    float realDelta;
    uint64_t dspPosition;
    uint64_t realPosition;
    // Half the old drift plus half the distance from the previous DSP position to the audio clock,
    // in samples. Third step: (250 + 11600 - 10500) / 2 = 675.
    double drift;
    // Seconds the DSP estimate advanced: samples of real time plus any correction, over the sample
    // rate. Third step: (500 + 168.75) / 1000 = 0.66875.
    float dspDelta;
};

TEST(DirectorClockTest, TheDSPEstimateFollowsTheAudioClock)
{
    ScriptedAudioModule audio;
    // Declared after the module it installs, so it is destroyed first and the global pointer is
    // switched back while the scripted module still exists.
    ScopedAudioModule installed(&audio);
    // 1000 Hz, 1024-sample buffers: corrections start beyond a drift of 512 samples.
    const ClockStep steps[] = {
        // The first update starts at the audio clock and advances nothing.
        {10000, 0.5f, 10000, 10000, 0.0, 0.0f},
        // The audio ran the 500 samples of real time: a drift of 250 is left alone.
        {10500, 0.5f, 10500, 10500, 250.0, 0.5f},
        // 1100 samples ran: drift 675 adds 675 x 0.5 s x 0.5 = 168.75 samples.
        {11600, 0.5f, 11168, 11000, 675.0, 0.66875f},
        // A jump past two buffers puts the real position on the audio clock.
        {20000, 0.5f, 12857, 20000, 4753.5, 1.688375f},
    };
    DirectorClock clock;
    for (const ClockStep& step : steps)
    {
        audio.clock = step.audioClock;
        // The DSP estimate runs on the real delta, 0.5 s x 1000 Hz = 500 samples per step; the
        // 0.02 game delta is merely stored, as the check after the loop shows.
        UpdateClock(clock, 0.02f, step.realDelta, 1.0f, true);
        EXPECT_EQ(step.dspPosition, clock.dspSamplePosition) << step.audioClock;
        EXPECT_EQ(step.realPosition, clock.realSamplePosition) << step.audioClock;
        EXPECT_DOUBLE_EQ(step.drift, clock.dspDrift) << step.audioClock;
        EXPECT_NEAR(step.dspDelta, clock.dspDeltaTime, 1e-6) << step.audioClock;
        EXPECT_EQ(step.audioClock, clock.lastDSPClock);
    }
    // Positions are whole samples and the rest is kept for the next update. Step three ends at
    // 11168.75, leaving 0.75; step four adds 500 + 4753.5 x 0.5 x 0.5 = 1688.375, which gives
    // 12857.125. Dropping the rest would let the estimate fall behind a little at each update.
    EXPECT_NEAR(0.125, clock.dspFraction, 1e-9) << "1.125 carried one sample";
    EXPECT_FLOAT_EQ(0.02f, clock.deltaTime);

    // Without DSP only the deltas are stored.
    DirectorClock fixed;
    UpdateClock(fixed, 0.02f, 0.5f, 2.0f, false);
    EXPECT_EQ(0u, fixed.dspSamplePosition);
    EXPECT_FLOAT_EQ(2.0f, fixed.timeScale);
    EXPECT_FLOAT_EQ(0.5f, fixed.realDeltaTime);
}

TEST(DirectorClockTest, WithoutAnAudioSystemTheDSPFieldsStayZero)
{
    DirectorClock clock;
    {
        ScopedAudioModule none(nullptr);
        UpdateClock(clock, 0.02f, 0.5f, 1.0f, true);
        EXPECT_EQ(0u, clock.dspSamplePosition);
        EXPECT_EQ(0.0f, clock.dspDeltaTime);
    }
    ScriptedAudioModule silent;
    silent.sampleRate = 0;
    silent.bufferSize = 0;
    ScopedAudioModule installed(&silent);
    // More than one update is needed because the first one on a fresh clock advances nothing
    // anyway. The later ones reach the division by the sample rate, and a 0 / 0 there would give a
    // NaN, which fails the comparison with 0.
    for (int i = 0; i < 3; ++i)
        UpdateClock(clock, 0.02f, 0.5f, 1.0f, true);
    EXPECT_EQ(0.0f, clock.dspDeltaTime) << "a sample rate of 0 advances nothing";
    EXPECT_EQ(0u, clock.dspSamplePosition);
}

class DirectorManagerTest : public DirectorTest
{
protected:
    // A playing graph in the phase with the mode, fed by one recording playable.
    RecordingPlayable& PlayingGraph(int32_t phase, int32_t mode, PlayableGraph** graphOut = nullptr)
    {
        RecordingPlayable& playable = StartedGraph(phase, mode, graphOut);
        // Starting a graph just queues its play command; the graph joins the playing list and the
        // update buckets when the commands are processed.
        Manager().ProcessCommands();
        return playable;
    }
};

TEST_F(DirectorManagerTest, CommandsApplyInQueueOrderAndPlayAndDestroyMeetInOnePass)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    NewOutput(graph, &playable);
    std::vector<int32_t> states;
    playable.onPlayStateChanged = [&states](int32_t state) { states.push_back(state); };
    // Taken before the destroy, since DestroyGraph works on a handle and makes all handles of the
    // graph invalid at once.
    const PlayableGraphHandle handle = graph.GetGraphHandle();
    graph.Play();
    Manager().DestroyGraph(handle);
    EXPECT_EQ(1u, Manager().GetStoppedGraphCount()) << "nothing moves before the commands are processed";
    // The graph and its playable are gone after this call, so the checks below read the local
    // state list and the manager's counts and leave both references alone.
    Manager().ProcessCommands();
    // The play command queued ahead of the destroy is still applied although the handle is already
    // invalid. Had the destroy overtaken it, the playing state would be missing from the list.
    EXPECT_EQ((std::vector<int32_t>{kPlayStatePlaying, kPlayStatePaused}), states) << "started, then the destroy evaluation";
    EXPECT_EQ(0u, Manager().GetStoppedGraphCount());
    EXPECT_EQ(0u, Manager().GetPlayingGraphCount());
}

TEST_F(DirectorManagerTest, TenPassesAreServedAndACommandQueuedInTheLastWaitsForTheNextProcessing)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    NewOutput(graph, &playable);
    int callbacks = 0;
    // Every start evaluation stops the graph and every stop evaluation plays it again.
    playable.onPlayStateChanged = [&](int32_t state) {
        // Ends the ping-pong: callbacks 1 to 11 each queue the opposite command, the twelfth
        // queues nothing, so the second processing can run dry.
        if (++callbacks > 11)
            return;
        if (state == kPlayStatePlaying)
            graph.Stop();
        else
            graph.Play();
    };
    graph.Play();
    Manager().ProcessCommands();
    // One callback per pass, because a command queued during a pass is served by the next one. Odd
    // callbacks report playing and even ones paused, so the tenth leaves a play command behind.
    EXPECT_EQ(10, callbacks);
    EXPECT_TRUE(HasGraphCommands()) << "the command queued in the tenth pass is kept";
    Manager().ProcessCommands();
    // The kept play command brings callback 11, which queues a stop; that stop brings callback 12,
    // which returns early and leaves the queue empty.
    EXPECT_EQ(12, callbacks) << "served first by the next processing";
    EXPECT_FALSE(HasGraphCommands());
}

TEST_F(DirectorManagerTest, TheUpdateListsFollowTheCommands)
{
    PlayableGraph* workerGraph = nullptr;
    PlayableGraph* mainGraph = nullptr;
    PlayingGraph(kPhaseUpdate, kTimeUpdateGameTime, &workerGraph);
    RecordingPlayable& mainPlayable = PlayingGraph(kPhaseLateUpdate, kTimeUpdateGameTime, &mainGraph);
    mainPlayable.workerSafe = false;
    // Changing the playable's flag is not enough by itself: the graph has to be asked to work out
    // its worker safety again, and the buckets show the result after the next processing.
    mainGraph->RequestWorkerSafetyRecompute();
    Manager().ProcessCommands();
    EXPECT_EQ(1u, Manager().GetWorkerBucket(kPhaseUpdate).size());
    EXPECT_EQ(1u, Manager().GetMainBucket(kPhaseLateUpdate).size());
    EXPECT_TRUE(Manager().GetWorkerBucket(kPhaseLateUpdate).empty()) << "a playable that cannot run on workers keeps its graph on the main thread";
    // Both graphs' script outputs share one process entry of phase 2.
    const dynamic_array<PlayableProcessEntry>& entries = Manager().GetProcessLists().GetEntries(kPhaseUpdate);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(&ProcessScriptOutputs, entries[0].function);
    // One output from each graph, although the second graph is evaluated in phase 5: the phase of
    // a script output's process function does not follow the phase of its graph.
    EXPECT_EQ(2u, entries[0].outputs.size());

    workerGraph->Stop();
    Manager().ProcessCommands();
    EXPECT_TRUE(Manager().GetWorkerBucket(kPhaseUpdate).empty());
    // Just the worker graph moved; the main-thread graph is still on the playing list.
    EXPECT_EQ(1u, Manager().GetStoppedGraphCount());
}

TEST_F(DirectorManagerTest, AProcessFunctionRegisteredByTwoOutputsRunsOncePerPhaseWithBoth)
{
    PlayableGraph& graph = NewGraph();
    graph.SetTimeUpdateMode(kTimeUpdateGameTime);
    RecordingPlayable& first = NewPlayable(graph);
    NewOutput(graph, &first);
    RecordingPlayable& second = NewPlayable(graph);
    NewOutput(graph, &second);
    graph.Play();
    Manager().ProcessCommands();
    ASSERT_EQ(2u, Manager().GetProcessLists().GetEntries(kPhaseUpdate)[0].outputs.size());
    // The real player loop with only this slot opens the phase's play-mode guard.
    PlayerLoopSlots saved = GetPlayerLoopSlots();
    // The slots are global, so they are replaced after the last ASSERT of this test; an early
    // return in between would leave the program with an empty player loop.
    GetPlayerLoopSlots() = PlayerLoopSlots{};
    // Player loop positions count from 1 while the array counts from 0, hence the - 1.
    PlayerLoopSlot(kPlayerLoopDirectorPhase2) = saved.loop[kPlayerLoopDirectorPhase2 - 1];
    PlayerLoop();
    GetPlayerLoopSlots() = saved;
    // A single call receives both outputs. If the function ran once per registration, each time
    // with the full list, both counts would be 2.
    EXPECT_EQ(1, first.processFrameCount);
    EXPECT_EQ(1, second.processFrameCount);
}

TEST_F(DirectorManagerTest, ADestroyedOutputLeavesTheProcessListsAtOnce)
{
    PlayableGraph* graph = nullptr;
    PlayingGraph(kPhaseUpdate, kTimeUpdateGameTime, &graph);
    PlayableOutput* output = graph->GetOutput(0);
    ASSERT_EQ(output, Manager().GetProcessLists().GetEntries(kPhaseUpdate)[0].outputs[0]);
    graph->DestroyOutput(*output);
    // The destroyed output's place turns null and the list keeps its length, so code walking the
    // outputs before the next rebuild can meet a null pointer.
    EXPECT_EQ(nullptr, Manager().GetProcessLists().GetEntries(kPhaseUpdate)[0].outputs[0]);
}

TEST_F(DirectorManagerTest, PausingNotifiesThePlayingGraphsAndResumingRestartsTheClocksFromTheAudioClock)
{
    ScriptedAudioModule audio;
    ScopedAudioModule installed(&audio);
    PlayableGraph* graph = nullptr;
    RecordingPlayable& playable = PlayingGraph(kPhaseUpdate, kTimeUpdateDSPClock, &graph);
    audio.clock = 5000;
    Manager().FrameStart();
    audio.clock = 5400;
    Manager().FrameStart();
    // The audio clock moved by 400 samples, but the estimate advances with real time, and any
    // drift correction is scaled by the real delta too, so a delta of 0 leaves it at 5000.
    ASSERT_EQ(5000u, Manager().GetFrameClock().dspSamplePosition) << "no real time passed without a time manager";

    Manager().SetPaused(true);
    EXPECT_TRUE(Manager().IsPaused());
    // The pause of the manager shows through the graph's own query, though no stop command was
    // queued for it.
    EXPECT_FALSE(graph->IsPlaying());
    EXPECT_EQ(std::vector<bool>{true}, playable.notifications);
    audio.clock = 90000;
    Manager().SetPaused(false);
    // The zeroed clock makes the next FrameStart a first update, which adopts the audio clock and
    // advances nothing. Kept at 5000, the estimate would have to chase 85000 samples and drag the
    // graphs along.
    EXPECT_EQ(0u, Manager().GetFrameClock().dspSamplePosition) << "reset on resume";
    Manager().FrameStart();
    EXPECT_EQ(90000u, Manager().GetFrameClock().dspSamplePosition) << "the DSP-driven graphs do not jump";
    EXPECT_EQ((std::vector<bool>{true, false}), playable.notifications);
}

TEST_F(DirectorManagerTest, ThePlayersPauseReachesTheManager)
{
    // The type registry is shared by the whole test program, so the classes are registered here
    // only if no earlier code has given them their runtime indices.
    if (!kTypeRecordBuildSettings.HasValidRuntimeTypeIndex())
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    Object* settings = ProduceObject(&kTypeRecordGameManager, &kTypeRecordBuildSettings, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, settings);
    settings->Reset();
    // Stands in the manager table for the duration of the two pause calls.
    SetManagerByIndex(kManagerBuildSettings, static_cast<GameManager*>(settings));
    SetPlayerPause(kPlayerPausing, false);
    EXPECT_TRUE(Manager().IsPaused()) << "pausing counts as paused";
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_FALSE(Manager().IsPaused());
    // Taken out of the table before the object is deleted, so that the table does not keep a
    // pointer to freed memory.
    SetManagerByIndex(kManagerBuildSettings, nullptr);
    DeleteObject(settings);
    // The player state is global as well and is set back to running for the tests that follow.
    SetPlayerState(kPlayerRunning);
}

TEST_F(DirectorManagerTest, RequestedGraphsAreEvaluatedOnceAtTheNextFrameUnlessDestroyed)
{
    PlayableGraph& kept = NewGraph();
    RecordingPlayable& keptPlayable = NewPlayable(kept);
    NewOutput(kept, &keptPlayable);
    PlayableGraph& doomed = NewGraph();
    RecordingPlayable& doomedPlayable = NewPlayable(doomed);
    NewOutput(doomed, &doomedPlayable);
    kept.RequestEvaluateNextFrame();
    kept.RequestEvaluateNextFrame();
    doomed.RequestEvaluateNextFrame();
    EXPECT_EQ(2u, Manager().GetNextFrameGraphCount()) << "a second request is not queued";
    // The request list holds handles, not graph pointers. The handle is invalid from here on, so
    // the pending request for this graph finds nothing to evaluate.
    Manager().DestroyGraph(doomed.GetGraphHandle());
    Manager().EvaluateRequestedGraphs();
    // Evaluated without ever having been played: a requested evaluation works for a graph on the
    // stopped list.
    EXPECT_EQ(1, keptPlayable.prepareFrameCount);
    EXPECT_EQ(0u, Manager().GetNextFrameGraphCount());
    // The flag is what turns a second request away, so it has to be cleared once the graph was
    // served; otherwise later requests would be ignored.
    EXPECT_EQ(0, kept.GetFlags() & kGraphEvaluateNextFrame);
    // The one left is the kept graph.
    EXPECT_EQ(1u, Manager().GetStoppedGraphCount()) << "the destroy command ran at the end";
}

TEST_F(DirectorManagerTest, ADSPClockGraphWithoutAudioAdvancesByZero)
{
    ScopedAudioModule none(nullptr);
    RecordingPlayable& playable = PlayingGraph(kPhaseUpdate, kTimeUpdateDSPClock);
    Manager().FrameStart();
    Manager().EvaluatePhase(kPhaseUpdate);
    // One entry of 0.0, not an empty list: the graph is still evaluated, just with a delta of
    // zero.
    EXPECT_EQ(std::vector<double>{0.0}, playable.advances);
}

TEST_F(DirectorManagerTest, PhaseSixWaitsForADeviceInAValidState)
{
    RecordingPlayable& playable = PlayingGraph(kPhasePreRender, kTimeUpdateGameTime);
    RecordingGfxDevice device;
    GfxDevice* saved = GetCurrentOrMainGfxDevice();
    SetGfxDevice(&device);
    device.validState = false;
    // Goes through UpdatePhase because the guard sits there; EvaluatePhase would run the buckets
    // whatever the device state.
    Manager().UpdatePhase(kPhasePreRender);
    EXPECT_EQ(0, playable.prepareFrameCount) << "a lost device skips the phase";
    device.validState = true;
    Manager().UpdatePhase(kPhasePreRender);
    EXPECT_EQ(1, playable.prepareFrameCount);
    // The device is a local object, so the global pointer must be set back before it goes out of
    // scope. The checks above are EXPECTs, which do not return early and skip this.
    SetGfxDevice(saved);
}

// Phase 0 runs in every fixed step: game time advances by the fixed step, unscaled time by the
// frame's whole real delta at each step.
class DirectorPlayerLoopTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        // Saved and emptied before the base SetUp, because the manager enters its callbacks in the
        // slots when it is built; clearing them afterwards would remove those as well.
        m_Saved = GetPlayerLoopSlots();
        GetPlayerLoopSlots() = PlayerLoopSlots{};
        DirectorTest::SetUp(); // the new manager fills its ten slots
        PlayerLoopSlot(kPlayerLoopFramePacing) = FrameSlot;
        s_Now = 100.0;
        SetTimeManagerClock(TimeManagerClock{ReadNow, NoSleep, Human});
        SetManagerByIndex(kManagerTimeManager, &m_TimeManager);
        m_TimeManager.ResetTime(true);
    }
    void TearDown() override
    {
        // The time manager is a member of this fixture, so the table has to let go of it before
        // the fixture is destroyed.
        SetManagerByIndex(kManagerTimeManager, nullptr);
        SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
        DirectorTest::TearDown();
        // Restored last: a manager empties its slots when it is destroyed, which would undo a
        // restore made before the base TearDown.
        GetPlayerLoopSlots() = m_Saved;
    }
    // The clock takes plain function pointers, so these functions and the time they read are
    // static. Time moves when a test changes s_Now, which makes the frame deltas exact.
    static double ReadNow() { return s_Now; }
    static void NoSleep(double) {}
    static bool Human() { return true; }
    // Updates the time manager from inside the loop, so each PlayerLoop call sees the current
    // s_Now.
    static void FrameSlot() { GetTimeManager().Update(); }

    static inline double s_Now = 0.0;
    PlayerLoopSlots m_Saved;
    TimeManager m_TimeManager{kMemDefault};
};

TEST_F(DirectorPlayerLoopTest, FixedStepsAdvanceGameAndUnscaledGraphs)
{
    // StartedGraph leaves the play commands queued on purpose; the player loop has to process them
    // itself.
    RecordingPlayable& gamePlayable = StartedGraph(kPhaseFixedUpdate, kTimeUpdateGameTime);
    RecordingPlayable& unscaledPlayable = StartedGraph(kPhaseFixedUpdatePostPhysics, kTimeUpdateUnscaledGameTime);
    // The reset frame (commands processed in its first fixed step) and the frame after it.
    PlayerLoop();
    s_Now += 1.0;
    PlayerLoop();
    // Drops whatever the two warm-up frames recorded, so that the measured frame stands alone.
    gamePlayable.advances.clear();
    unscaledPlayable.advances.clear();

    s_Now += 0.05;
    PlayerLoop();
    const size_t steps = gamePlayable.advances.size();
    // 0.05 / 0.02 = 2.5, so two steps are certain; time left over from the frame before can add
    // another, which is why the exact number is not checked.
    ASSERT_GE(steps, 2u) << "0.05 s of real time make at least two steps of 0.02";
    for (double delta : gamePlayable.advances)
        EXPECT_NEAR(0.02, delta, 1e-6);
    // Phases 0 and 1 both run in each fixed step, so the two graphs must have been evaluated
    // equally often.
    ASSERT_EQ(steps, unscaledPlayable.advances.size());
    for (double delta : unscaledPlayable.advances)
        EXPECT_NEAR(0.05, delta, 1e-6) << "the whole frame's real delta at every step";
}

// 64 graphs evaluated as one job batch on four workers: each on a worker, all advanced once.
TEST_F(DirectorManagerTest, WorkerBucketsRunOnTheJobSystem)
{
    CreateJobQueue("Director Test Jobs", "Director Worker", 4);
    constexpr int kGraphs = 64;
    std::vector<RecordingPlayable*> playables;
    const std::thread::id mainThread = std::this_thread::get_id();
    // Chars rather than bools: the jobs write their own elements at the same time, and
    // std::vector<bool> packs neighbours into shared storage, which would be a data race.
    std::vector<char> ranOnWorker(kGraphs, 0);
    std::atomic<int> entered{0};
    for (int i = 0; i < kGraphs; ++i)
    {
        RecordingPlayable& playable = PlayingGraph(kPhaseUpdatePostNavigation, kTimeUpdateGameTime);
        playables.push_back(&playable);
        // In the first frame each job waits for a second one to run beside it, so that the main
        // thread, which helps while it waits for the batch, cannot take every job alone.
        playable.onPrepareFrame = [&ranOnWorker, &entered, mainThread, i](const PlayableVisit&) {
            if (std::this_thread::get_id() != mainThread)
                ranOnWorker[size_t(i)] = 1;
            // fetch_add returns the value before the increment, so the first 64 entries, the whole
            // first frame, take this branch. The first job sees 1 and spins until a second raises
            // it to 2; later ones pass at once. The spin limit lets the test fail instead of
            // hanging when no second job comes.
            if (entered.fetch_add(1) < kGraphs)
                for (long spin = 0; entered.load() < 2 && spin < 2000000000L; ++spin)
                {
                }
        };
    }
    // Checked first, because a graph in the main bucket would be evaluated as well and would hide
    // that the job batch was smaller than intended.
    ASSERT_EQ(size_t(kGraphs), Manager().GetWorkerBucket(kPhaseUpdatePostNavigation).size());
    for (int frame = 0; frame < 50; ++frame)
    {
        Manager().FrameStart();
        // Returns after the whole batch has finished, so no job of one frame overlaps the next and
        // the results can be read afterwards without locks.
        Manager().EvaluatePhase(kPhaseUpdatePostNavigation);
    }
    DestroyJobQueue();
    int onWorkers = 0;
    for (int i = 0; i < kGraphs; ++i)
    {
        // One advance per frame: fewer would mean a job was lost, more that a graph was evaluated
        // twice.
        EXPECT_EQ(50u, playables[size_t(i)]->advances.size()) << i;
        onWorkers += ranOnWorker[size_t(i)];
    }
    // How the jobs split between the helping main thread and the workers depends on scheduling, so
    // just a single worker run is required.
    EXPECT_GT(onWorkers, 0) << "jobs ran on the workers";
}
}

namespace
{
TEST(DirectorRegistration, TheRuntimeInitialisationMakesTheManagerWithItsSlotsAndEvents)
{
    DirectorManager* manager = GetDirectorManager();
    ASSERT_NE(nullptr, manager) << "made by the runtime initialise/cleanup pair";
    const int positions[] = {kPlayerLoopDirectorPrepare, kPlayerLoopDirectorFixedUpdate, kPlayerLoopDirectorFixedPhase0,
        kPlayerLoopDirectorFixedPhase1, kPlayerLoopDirectorPhase2, kPlayerLoopDirectorPhase3, kPlayerLoopDirectorPhase4,
        kPlayerLoopDirectorGraphProcessing, kPlayerLoopDirectorPhase5, kPlayerLoopDirectorPhase6};
    for (int position : positions)
        EXPECT_NE(nullptr, PlayerLoopSlot(position)) << position;
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // Other subsystems can be registered in these lists too, so the counts are remembered and
    // compared relatively instead of with fixed numbers.
    const uint32_t counts[] = {events.engineCleanupFirst.GetCount(), events.engineCleanupThird.GetCount(), events.neverRaised36.GetCount(),
        events.neverRaised34.GetCount()};
    // The pointer fetched at the top is dead from here on and is not used again.
    DestroyDirectorManager();
    EXPECT_EQ(nullptr, PlayerLoopSlot(kPlayerLoopDirectorPhase2)) << "the slots go with the manager";
    EXPECT_EQ(counts[0] - 1, events.engineCleanupFirst.GetCount());
    EXPECT_EQ(counts[1] - 1, events.engineCleanupThird.GetCount());
    EXPECT_EQ(counts[2] - 1, events.neverRaised36.GetCount());
    EXPECT_EQ(counts[3] - 1, events.neverRaised34.GetCount());
    CreateDirectorManager();
    // The second call must find the existing manager and do nothing; a second registration would
    // make the count one higher than before. The manager is also left in place for the tests that
    // follow.
    CreateDirectorManager();
    EXPECT_EQ(counts[0], events.engineCleanupFirst.GetCount()) << "registered once";
}

class DirectorEvents : public DirectorTest
{
};

// The callbacks of the engine events (the lists themselves serve every subsystem of the program,
// so they are called here directly).
TEST_F(DirectorEvents, ClearingTheMethodCacheRunsTheCommandsFirstAndResettingZeroesTheClocks)
{
    PlayableGraph& graph = NewGraph();
    graph.Play();
    // The counter may already have moved while the fixture was set up, so the test compares with
    // its current value.
    const uint32_t clears = Manager().GetMethodCache().GetClearCount();
    Manager().ClearMethodCacheCallback();
    EXPECT_EQ(clears + 1, Manager().GetMethodCache().GetClearCount());
    // The play command was still waiting when the callback was called, so a count of 1 shows that
    // the callback processed it.
    EXPECT_EQ(1u, Manager().GetPlayingGraphCount()) << "the queued commands ran first";

    ScriptedAudioModule audio;
    ScopedAudioModule installed(&audio);
    audio.clock = 777;
    Manager().FrameStart();
    ASSERT_EQ(777u, Manager().GetFrameClock().dspSamplePosition);
    Manager().ResetClocksCallback();
    EXPECT_EQ(0u, Manager().GetFrameClock().dspSamplePosition);
    // The sample rate had been taken from the audio module (1000 here). Its return to 0 shows that
    // the whole clock is reset, not the position alone.
    EXPECT_EQ(0u, Manager().GetFrameClock().sampleRate);
}
}
