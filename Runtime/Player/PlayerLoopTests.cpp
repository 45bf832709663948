// Tests of the player loop: the order of all 113 slots, the fixed-step group driven by the time
// manager on a scripted clock, refills, recursion, and the shell's own slot functions.
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// The log of calls in the order they happened. It lives at file scope because a slot is a plain
// function pointer and cannot carry a pointer to the test.
std::vector<int> s_Calls;
// The scripted clock in seconds. It moves only when a test changes it, so the number of fixed
// steps does not depend on the speed of the machine.
double s_Now = 0.0;

double ReadNow()
{
    return s_Now;
}

void NoSleep(double)
{
}

bool Human()
{
    return true;
}

// Each number instantiates a separate function, which is how a slot without arguments can tell who
// was called. The number need not be a loop position; the tests also use tags such as 7501.
template<int Position>
void RecordPosition()
{
    s_Calls.push_back(Position);
}

// Indices run from 0, so index 0 yields RecordPosition<1> for position 1. The sequence must have
// kPlayerLoopSlotCount entries, or the loop would read past the end of recorders.
template<int... Indices>
void FillAll(std::integer_sequence<int, Indices...>)
{
    const PlayerLoopFunction recorders[] = {RecordPosition<Indices + 1>...};
    for (int position = 1; position <= kPlayerLoopSlotCount; ++position)
        PlayerLoopSlot(position) = recorders[position - 1];
}

// Position 1 records itself and advances the frame clock, as the frame pacing slot does.
void FrameSlot()
{
    s_Calls.push_back(1);
    // Has to happen before position 38, so that the fixed-step test of the same frame sees the new
    // time.
    GetTimeManager().Update();
}

// Gives each test an empty slot table and its own time manager on the scripted clock, then puts
// the process-wide state back, so tests may register and overwrite slots freely.
class PlayerLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied before the table is cleared; TearDown writes this copy back.
        m_Saved = GetPlayerLoopSlots();
        GetPlayerLoopSlots() = PlayerLoopSlots{};
        s_Calls.clear();
        s_Now = 100.0;
        SetTimeManagerClock(TimeManagerClock{ReadNow, NoSleep, Human});
        SetManagerByIndex(kManagerTimeManager, &m_Manager);
        // Restarts the manager's real-time base on the scripted clock.
        m_TimeManager->ResetTime(true);
    }
    void TearDown() override
    {
        // The manager is a member of the fixture, so the table must stop pointing to it before the
        // fixture is destroyed.
        SetManagerByIndex(kManagerTimeManager, nullptr);
        SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
        GetPlayerLoopSlots() = m_Saved;
        SetIsWorldUpdating(true);
    }

    // The expected log of one frame: 37 positions before the fixed group, 14 for each fixed pass
    // and 62 after it. That gives 99 entries for no pass and 113 for one.
    static std::vector<int> Expected(int fixedPasses)
    {
        std::vector<int> calls;
        for (int position = 1; position <= 37; ++position)
            calls.push_back(position);
        for (int pass = 0; pass < fixedPasses; ++pass)
            for (int position = 38; position <= 51; ++position)
                calls.push_back(position);
        for (int position = 52; position <= 113; ++position)
            calls.push_back(position);
        return calls;
    }

    PlayerLoopSlots m_Saved;
    TimeManager m_Manager{kMemDefault};
    TimeManager* m_TimeManager = &m_Manager;
};
}

TEST_F(PlayerLoopTest, RunsEverySlotInOrderWithOneFixedPassPerDueStep)
{
    FillAll(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    // Replaces the recorder of position 1 with one that also records 1, so Expected still holds
    // while the clock now advances every frame.
    PlayerLoopSlot(kPlayerLoopFramePacing) = FrameSlot;

    struct Frame
    {
        double realSeconds;
        int fixedPasses;
    };
    // The reset frame keeps the clocks still but takes the first fixed step; the frame after it
    // advances 0.02 s (one step); then 0.05 s of real time make two steps (0.04, 0.06 <= 0.07) and
    // 0.005 s none (0.08 > 0.075).
    const Frame frames[] = {{0.0, 1}, {1.0, 1}, {0.05, 2}, {0.005, 0}, {0.03, 2}};
    for (const Frame& frame : frames)
    {
        // Moved before the call because position 1 reads the clock. In the last row game time
        // reaches 0.105, so the steps at 0.08 and 0.10 run and 0.12 has to wait.
        s_Now += frame.realSeconds;
        s_Calls.clear();
        PlayerLoop();
        EXPECT_EQ(Expected(frame.fixedPasses), s_Calls) << frame.realSeconds;
        EXPECT_FALSE(IsInsidePlayerLoop());
        EXPECT_TRUE(IsPlayingThisFrame());
        EXPECT_FALSE(m_TimeManager->IsInFixedTimeStep());
    }
}

TEST_F(PlayerLoopTest, LongFrameRunsTheStepsOfTheMaximumAllowedTimestep)
{
    FillAll(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    PlayerLoopSlot(kPlayerLoopFramePacing) = FrameSlot;
    // Two frames of preparation: the first takes the step at time zero, the second brings both
    // game time and fixed time to 0.02, whatever the real second between them.
    PlayerLoop();
    s_Now += 1.0;
    PlayerLoop();
    s_Now += 5.0;
    s_Calls.clear();
    PlayerLoop();
    // 1/3 s of game time at 0.02 s per step: the fixed clock goes from 0.02 to 0.34 (16 steps,
    // 0.36 > 0.3533).
    EXPECT_EQ(Expected(16), s_Calls);
}

TEST_F(PlayerLoopTest, EmptyTableOnlyRunsTheFixedStepTest)
{
    // No slot updates the clock here, so game time stays at the value set by hand.
    m_TimeManager->SetTime(0.05);
    PlayerLoop();
    // The first step after the reset, then 0.02 and 0.04.
    EXPECT_NEAR(0.04, m_TimeManager->GetFixedTime(), 1e-9);
    EXPECT_FALSE(m_TimeManager->IsInFixedTimeStep());
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(PlayerLoopTest, WithoutATimeManagerNoFixedStepRuns)
{
    FillAll(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    // Position 1 keeps its plain recorder in this test, since FrameSlot would ask for the manager
    // that has just been removed.
    SetManagerByIndex(kManagerTimeManager, nullptr);
    PlayerLoop();
    EXPECT_EQ(Expected(0), s_Calls);
}

TEST_F(PlayerLoopTest, LaterFillReplacesEarlierAndNullClears)
{
    // Had this first fill survived, 1000 would show up in the log. The table is otherwise empty,
    // so the expected list holds the single entry 61.
    PlayerLoopSlot(61) = RecordPosition<1000>;
    PlayerLoopSlot(61) = RecordPosition<61>;
    PlayerLoopSlot(62) = RecordPosition<62>;
    PlayerLoopSlot(62) = nullptr;
    PlayerLoop();
    EXPECT_EQ(std::vector<int>{61}, s_Calls);
}

namespace
{
// The two marks bracket the nested call. If they stand next to each other in the log, the nested
// call ran no slot.
void RecursingSlot()
{
    s_Calls.push_back(-1);
    PlayerLoop();
    s_Calls.push_back(-2);
}
}

TEST_F(PlayerLoopTest, RecursiveCallReportsAndRunsNothing)
{
    FillAll(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    // Position 74 lies outside the fixed group, so the recursion happens exactly once in the
    // frame.
    PlayerLoopSlot(74) = RecursingSlot;
    LogTestCapture capture;
    PlayerLoop();
    std::vector<int> expected = Expected(1);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (expected[i] == 74)
        {
            expected[i] = -1;
            // The single entry 74 becomes the pair -1, -2, and the entries after it move up by
            // one; the outer frame is expected to go on to position 75 and the rest.
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(i) + 1, -2);
            break;
        }
    }
    EXPECT_EQ(expected, s_Calls);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
              "Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.\n",
        capture.listened[0].text);
    EXPECT_EQ(1u, capture.listened[0].mode & 1u);
    EXPECT_FALSE(IsInsidePlayerLoop());
    // The guard is cleared: the next frame runs normally.
    s_Calls.clear();
    PlayerLoopSlot(74) = RecordPosition<74>;
    PlayerLoop();
    // No fixed pass this time: the first frame took the step at time zero, and without FrameSlot
    // the game time has not moved since.
    EXPECT_EQ(Expected(0), s_Calls);
}

namespace
{
void DisplayHook(int)
{
}
}

TEST_F(PlayerLoopTest, ShellSlotsCallTheirHooksInOrder)
{
    RegisterPlayerLoopCallbacks();
    EXPECT_EQ(&FramePacingSlot, PlayerLoopSlot(kPlayerLoopFramePacing));
    // Cleared once its registration has been checked, so the frames below run without frame
    // pacing.
    PlayerLoopSlot(kPlayerLoopFramePacing) = nullptr;

    // The tags are the position times 100 plus the order within the slot: 7503 is the third hook
    // of position 75. The reserved hook would be 7502 and stays null, which shows that an empty
    // hook is skipped without stopping those after it.
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    slots.textHook = RecordPosition<2201>;
    slots.lateUpdateXRHook = RecordPosition<7501>;
    slots.lateUpdateInputHook = RecordPosition<7503>;
    // Overwrites the script hook that RegisterPlayerLoopCallbacks has just stored.
    slots.beforeRenderHook = RecordPosition<7504>;
    slots.canvasHookA = RecordPosition<8001>;
    slots.canvasHookB = RecordPosition<8002>;
    slots.canvasHookC = RecordPosition<9402>;
    slots.canvasHookD = RecordPosition<9401>;
    slots.displayUIHook = DisplayHook;
    slots.endOfFrameHook = RecordPosition<9801>;
    slots.lateXRHook = RecordPosition<10201>;
    PlayerLoop();
    EXPECT_EQ((std::vector<int>{2201, 7501, 7503, 7504, 8001, 8002, 9401, 9402, 9801, 10201}), s_Calls);

    // The end-of-frame and late XR work happen only while the world updates.
    SetIsWorldUpdating(false);
    EXPECT_FALSE(IsWorldUpdating());
    s_Calls.clear();
    PlayerLoop();
    // The same list without 9801 and 10201; the other hooks do not depend on the flag.
    EXPECT_EQ((std::vector<int>{2201, 7501, 7503, 7504, 8001, 8002, 9401, 9402}), s_Calls);
}

namespace
{
// Only counts its releases and does not delete itself, so the test can keep the objects on the
// stack and inspect them afterwards.
class CountedRelease : public DeferredDestructionObject
{
public:
    void Release() override { ++releases; }
    int releases = 0;
};
}

TEST_F(PlayerLoopTest, DeferredDestructionIsReleasedInItsSlotOfTheFrame)
{
    RegisterPlayerLoopCallbacks();
    EXPECT_NE(nullptr, PlayerLoopSlot(kPlayerLoopIntegrateFinishedLoads));
    CountedRelease now;
    CountedRelease later;
    ScheduleDeferredDestruction(&now, false);
    // With true as the second argument the release comes one frame later: the first frame leaves
    // this object alone and the second releases it.
    ScheduleDeferredDestruction(&later, true);
    PlayerLoop();
    EXPECT_EQ(1, now.releases);
    EXPECT_EQ(0, later.releases);
    PlayerLoop();
    EXPECT_EQ(1, later.releases);
}

TEST_F(PlayerLoopTest, AReleasedTemporaryTextureAgesOutInSlot22)
{
    RegisterPlayerLoopCallbacks();
    PlayerLoopSlot(kPlayerLoopFramePacing) = nullptr;
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    // The collection runs before the text hook of the same slot.
    static int32_t s_FreeAtTextHook = -1;
    // A lambda without captures converts to a plain function pointer, which is why the count goes
    // through a static variable.
    slots.textHook = [] { s_FreeAtTextHook = GetTempBufferManager().GetFreeCount(); };

    RecordingGfxDevice device;
    SetThreadGfxDevice(&device);
    CreateTempBufferManager();
    TempBufferManager& pool = GetTempBufferManager();
    Object* texture = pool.GetTempBuffer(64, 64, 0, 0, 0, 1, 1, 0, 1, 0);
    ASSERT_NE(nullptr, texture);
    // Kept because the pointer must not be used once the collection has destroyed the texture;
    // looking up the id tells whether the object still exists.
    const int32_t id = texture->GetInstanceID();
    pool.ReleaseTempBuffer(texture);
    // The released texture has to survive every frame up to the age limit, still counted as free;
    // the one frame after this loop passes the limit and destroys it.
    for (int frame = 1; frame <= kTempBufferMaxAgeFrames; ++frame)
    {
        PlayerLoop();
        ASSERT_EQ(1, s_FreeAtTextHook) << "frame " << frame;
        ASSERT_NE(nullptr, FindObjectByInstanceID(id)) << "frame " << frame;
    }
    PlayerLoop();
    EXPECT_EQ(0, s_FreeAtTextHook);
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));

    // A texture taken again before it ages out stays alive across the collections.
    Object* reused = pool.GetTempBuffer(32, 32, 0, 0, 0, 1, 1, 0, 1, 0);
    pool.ReleaseTempBuffer(reused);
    PlayerLoop();
    // The same size and format arguments return the very object released before, so the pool
    // reused it instead of creating another.
    EXPECT_EQ(reused, pool.GetTempBuffer(32, 32, 0, 0, 0, 1, 1, 0, 1, 0));
    // Twenty frames exceed the age limit of 15, yet the texture stays because it is in use: only
    // released ones age out.
    for (int frame = 0; frame < 20; ++frame)
        PlayerLoop();
    EXPECT_EQ(1u, pool.GetInUseCount());

    // The pool goes while the device is still set for the thread, since the device is a local of
    // this test.
    pool.DestroyAll();
    DestroyTempBufferManager();
    SetThreadGfxDevice(nullptr);
}

TEST_F(PlayerLoopTest, ShaderBookkeepingSlotCarriesOutPendingShaderChanges)
{
    RegisterPlayerLoopCallbacks();
    // The function is stored directly, without a wrapper in the loop, so comparing addresses is
    // enough and no frame has to run.
    EXPECT_EQ(&ProcessPendingShaderChanges, PlayerLoopSlot(kPlayerLoopShaderBookkeeping));
}

TEST_F(PlayerLoopTest, TheStepAfterPresentingDropsTheGlobalIntermediateRenderersAndOnlyBatchModeDropsTheCameras)
{
    RegisterPlayerLoopCallbacks();
    ScopedSceneRendererTable table;
    ASSERT_NE(nullptr, AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, 0, 0, 0, false, 0, kDefaultSceneCullingMask, 0));
    // The last argument selects the owner: 0 puts the renderer in the scene table's global list,
    // 515 in the list of that camera.
    ASSERT_NE(nullptr, AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, 0, 0, 0, false, 0, kDefaultSceneCullingMask, 515));
    ASSERT_NE(nullptr, PlayerLoopSlot(kPlayerLoopRendererTableBookkeeping));
    ASSERT_NE(nullptr, PlayerLoopSlot(kPlayerLoopBatchModeCameraCleanup));
    // The slots are called directly rather than through a frame, so nothing but these two steps
    // can have removed a renderer.
    PlayerLoopSlot(kPlayerLoopRendererTableBookkeeping)();
    EXPECT_TRUE(table.table.GetIntermediateRenderers().IsEmpty());
    PlayerLoopSlot(kPlayerLoopBatchModeCameraCleanup)();
    // Found in either mode: the cleanup empties a camera's list but keeps its entry.
    IntermediateRenderers* camera = GetPerCameraIntermediateRenderers()->Find(515);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(IsBatchmode() ? 0u : 1u, camera->GetRendererCount());
    // The per-camera lists outlive this test, so the entry made for camera 515 is removed by hand.
    GetPerCameraIntermediateRenderers()->Erase(515);
}
