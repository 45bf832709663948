// Tests of the time manager on a scripted clock: frame advance, fixed steps, the frame-rate wait
// with its stalled-clock guard, setters, resets, the stored layout and the frame pacing decision.
#include "Runtime/Player/TimeManager.h"

#include "Runtime/Assets/LoadSceneOperation.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Script for all three members of TimeManagerClock: what the clock reads, what a sleep does to it
// and whether a human is in control. It also logs reads and sleeps, so a test can check how a wait
// came about and not just its end.
struct ScriptedClock
{
    double now = 100.0;
    // Added to the time on every read, so that a spin sees the clock move.
    double tickPerRead = 0.0;
    // Whether a sleep moves the clock by what it asked for.
    bool sleepAdvances = true;
    bool humanControlling = true;
    int reads = 0;
    std::vector<double> sleeps;
};
// TimeManagerClock holds plain function pointers with no context argument, so the scripted
// functions reach the running test's clock through this pointer. It is valid only between SetUp
// and TearDown.
ScriptedClock* s_Clock = nullptr;

double ReadScripted()
{
    ++s_Clock->reads;
    // The tick is added before the value is returned, so even the first read is one tick late:
    // with now at 100.005 and a tick of 0.00001 it gives 100.00501.
    s_Clock->now += s_Clock->tickPerRead;
    return s_Clock->now;
}

void SleepScripted(double seconds)
{
    // The request is recorded even when the clock stays put, so a test with a stalled clock can
    // still count the sleeps.
    s_Clock->sleeps.push_back(seconds);
    if (s_Clock->sleepAdvances)
        s_Clock->now += seconds;
}

bool HumanScripted()
{
    return s_Clock->humanControlling;
}

// Installs the scripted clock around each test and puts back the process-wide settings the tests
// change: the clock, the pacing provider and the target rate. The manager table is not restored
// here; a test that enters its manager there must take it out itself.
class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the functions are installed, because they dereference it on their first call.
        s_Clock = &clock;
        SetTimeManagerClock(TimeManagerClock{ReadScripted, SleepScripted, HumanScripted});
    }
    void TearDown() override
    {
        // Null members bring back the engine's own clock. This comes before s_Clock is cleared, so
        // no installed function is left that would read through a null pointer.
        SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
        SetFramePacingProvider(FramePacingProvider{});
        SetTargetFrameRate(-1);
        s_Clock = nullptr;
    }
    // A manager just reset for play, with the reset frame and the frame after the pause behind it,
    // so that the next update follows real time.
    void StartPlaying(TimeManager& manager)
    {
        // Leaves game time at 0.02 and the frame count at 2. The first update clears the reset
        // flag without moving game time; the second is the pause frame, which adds a fixed 0.02
        // although 0.5 real seconds went by. Later expectations build on both numbers.
        manager.ResetTime(true);
        manager.Update();
        clock.now += 0.5;
        manager.Update();
    }
    ScriptedClock clock;
};
}

TEST_F(TimeManagerTest, FrameAdvanceFollowsRealTimeWithinTheLimits)
{
    struct Case
    {
        const char* name;
        float timeScale;
        int32_t captureFrameRate;
        double realDelta;
        double expectedAdvance;
    };
    // The cap comes before the scale: a 2 s frame at scale 2 is cut to 1/3 s and then doubled to
    // about 0.667 s. A capture rate replaces the real delta and is scaled too: 1/25 s at scale 2
    // gives 0.08 s. At scale zero the minimum step is not applied either.
    const Case cases[] = {
        {"real time", 1.0f, 0, 0.05, 0.05},
        {"long frame capped", 1.0f, 0, 2.0, static_cast<double>(1.0f / 3.0f)},
        {"long frame capped and scaled", 2.0f, 0, 2.0, static_cast<double>((1.0f / 3.0f) * 2.0f)},
        {"no time passed gives the minimum step", 1.0f, 0, 0.0, static_cast<double>(0.00001f)},
        {"scale within a millionth of one counts as one", 1.0000005f, 0, 0.05, 0.05},
        {"scale multiplies the real delta", 1.1f, 0, 0.05, static_cast<double>(static_cast<float>(0.05) * 1.1f)},
        {"scale zero stands still", 0.0f, 0, 0.05, 0.0},
        {"scale zero stands still on a long frame", 0.0f, 0, 2.0, 0.0},
        {"capture rate ignores real time", 1.0f, 25, 2.0, static_cast<double>(1.0f / 25.0f)},
        {"capture rate is scaled", 2.0f, 25, 0.001, static_cast<double>((1.0f / 25.0f) * 2.0f)},
    };
    for (const Case& c : cases)
    {
        // A new manager for each case keeps scale, capture rate and smoothing from leaking into
        // the next one. The scripted clock runs on between cases, which does no harm because
        // ResetTime takes its zero from the current reading.
        TimeManager manager(kMemDefault);
        StartPlaying(manager);
        manager.SetTimeScale(c.timeScale);
        manager.SetCaptureFrameRate(c.captureFrameRate);
        const double before = manager.GetCurTime();
        clock.now += c.realDelta;
        manager.Update();
        // The tolerance is tight enough to tell the near-one scale apart: multiplying 0.05 by
        // 1.0000005 would be off by about 2.4e-8, well over 1e-9.
        EXPECT_NEAR(c.expectedAdvance, manager.GetCurTime() - before, 1e-9) << c.name;
        EXPECT_FLOAT_EQ(static_cast<float>(c.expectedAdvance), manager.GetDeltaTime()) << c.name;
        // The unscaled delta is the raw real time, untouched by cap, scale or capture rate. In the
        // capture case at 25 the game moves 0.04 s while this reports 2.0 s.
        EXPECT_NEAR(c.realDelta, manager.GetUnscaledDeltaTime(), 1e-6) << c.name;
    }
}

TEST_F(TimeManagerTest, FirstUpdateAfterResetOnlyClearsTheFlag)
{
    TimeManager manager(kMemDefault);
    manager.ResetTime(true);
    clock.now += 3.0;
    manager.Update();
    // The three seconds before the first update do not enter game time, but the frame is counted
    // and the unscaled time does follow the real clock.
    EXPECT_EQ(0.0, manager.GetCurTime());
    EXPECT_EQ(1, manager.GetFrameCount());
    EXPECT_EQ(1, manager.GetRenderedFrameCount());
    EXPECT_NEAR(3.0, manager.GetDynamicClock().unscaledTime, 1e-9);
    // The frame after it is the first after the pause: a scaled 0.02 s whatever real time did.
    manager.SetTimeScale(0.5f);
    clock.now += 7.0;
    manager.Update();
    // The fixed 0.02 s times the scale of 0.5 gives 0.01; the 7 real seconds play no part.
    EXPECT_NEAR(0.01, manager.GetCurTime(), 1e-7);
    EXPECT_EQ(0.0f, manager.GetDynamicClock().smoothingWeight);
}

TEST_F(TimeManagerTest, FrozenManagerOnlyCountsFrames)
{
    TimeManager manager(kMemDefault);
    StartPlaying(manager);
    const double before = manager.GetCurTime();
    manager.SetFrozen(true);
    clock.now += 0.1;
    manager.Update();
    EXPECT_EQ(before, manager.GetCurTime());
    // Two updates in StartPlaying plus the frozen one.
    EXPECT_EQ(3, manager.GetFrameCount());
}

TEST_F(TimeManagerTest, SmoothingAndInverseDeltaFollowEachFrame)
{
    TimeManager manager(kMemDefault);
    StartPlaying(manager);
    clock.now += 0.05;
    manager.Update();
    // The pause frame reset the weight to 0, so this frame's smoothing starts afresh: weight 0.2, k 1.
    EXPECT_FLOAT_EQ(0.2f, manager.GetDynamicClock().smoothingWeight);
    EXPECT_FLOAT_EQ(manager.GetDeltaTime(), manager.GetSmoothDeltaTime());
    EXPECT_FLOAT_EQ(1.0f / manager.GetDeltaTime(), manager.GetInvDeltaTime());
    clock.now += 0.01;
    manager.Update();
    // The weight decays by 0.8 and gains 0.2 each frame: 0.8 * 0.2 + 0.2 = 0.36, so k = 0.2 /
    // 0.36, about 0.556. The smooth delta is then 0.01 * 0.556 + 0.05 * 0.444, about 0.0278. The
    // 0.05 is the previous smooth value, which equals the first frame's delta.
    const float weight = 0.8f * 0.2f + 0.2f;
    const float k = 0.2f / weight;
    EXPECT_FLOAT_EQ(manager.GetDeltaTime() * k + 0.05f * (1.0f - k), manager.GetSmoothDeltaTime());
}

TEST_F(TimeManagerTest, FixedStepsCatchUpWithTheFrameClock)
{
    TimeManager manager(kMemDefault);
    manager.ResetTime(true);
    // The first step after a reset runs at the unchanged fixed time.
    EXPECT_TRUE(manager.StepFixedTime());
    EXPECT_EQ(0.0, manager.GetFixedTime());
    EXPECT_TRUE(manager.IsInFixedTimeStep());
    // The next step would lie at 0.02 while the frame clock is still at 0. The refusal also ends
    // the fixed-step state, so a caller has to keep stepping until it gets false.
    EXPECT_FALSE(manager.StepFixedTime());
    EXPECT_FALSE(manager.IsInFixedTimeStep());

    // Moves the frame clock alone. The fixed clock stays at 0 and catches up in steps of 0.02, at
    // 0.02 and 0.04.
    manager.SetTime(0.05);
    // Asking does not advance anything: the step taken right after still lands on 0.02.
    EXPECT_TRUE(manager.IsFixedStepDue());
    EXPECT_TRUE(manager.StepFixedTime());
    EXPECT_NEAR(0.02, manager.GetFixedTime(), 1e-9);
    // During the step time queries read the fixed clock.
    EXPECT_NEAR(0.02, manager.GetCurTime(), 1e-9);
    // The published copy of the clocks has to switch along with the active clock, as its readers
    // do not ask the manager.
    EXPECT_NEAR(0.02, GetTimeManagerClocks().currentTime, 1e-9);
    EXPECT_TRUE(manager.StepFixedTime());
    EXPECT_NEAR(0.04, manager.GetFixedTime(), 1e-9);
    // next = 0.06 > 0.05
    EXPECT_FALSE(manager.IsFixedStepDue());
    EXPECT_FALSE(manager.StepFixedTime());
    // Once no step is due, time queries are back on the frame clock. The 0.01 s between the two
    // clocks is not lost but counts towards the next step.
    EXPECT_NEAR(0.05, manager.GetCurTime(), 1e-9);
    EXPECT_NEAR(0.04, manager.GetFixedTime(), 1e-9);
}

TEST_F(TimeManagerTest, TimeScaleZeroRunsNoFixedStepAfterTheFirst)
{
    TimeManager manager(kMemDefault);
    manager.SetTimeScale(0.0f);
    manager.ResetTime(true);
    for (int frame = 0; frame < 5; ++frame)
    {
        clock.now += 0.5;
        manager.Update();
        int steps = 0;
        // The limit of 100 turns a step that is due forever into a failed count instead of a
        // hanging test.
        while (manager.StepFixedTime() && steps < 100)
            ++steps;
        // Frame 0 gets the one free step after the reset. Later the next step would be at 0.02
        // while game time stays at 0, so none comes due however much real time passes.
        EXPECT_EQ(frame == 0 ? 1 : 0, steps) << frame;
    }
    EXPECT_EQ(0.0, manager.GetDynamicClock().curTime);
}

TEST_F(TimeManagerTest, FixedUnscaledTimeUndoesTheTimeScale)
{
    TimeManager manager(kMemDefault);
    manager.ResetTime(true);
    manager.Update();
    // Uses up the free first step after the reset at fixed time 0, so that the later steps depend
    // on the frame clock alone.
    EXPECT_TRUE(manager.StepFixedTime());
    EXPECT_FALSE(manager.StepFixedTime());
    manager.SetTimeScale(0.5f);
    clock.now += 1.0;
    manager.Update();
    // Pause frame: game time 0.01 at unscaled time 1.0. The step at fixed time 0.02 is not due yet.
    EXPECT_FALSE(manager.StepFixedTime());
    clock.now += 0.03;
    manager.Update();
    // Game time 0.01 + 0.03 * 0.5 = 0.025 at unscaled 1.03: the step at 0.02 lies 0.005 game
    // seconds back, that is 0.01 unscaled seconds.
    EXPECT_TRUE(manager.StepFixedTime());
    // Frame unscaled time 1.03 minus 0.005 / 0.5 = 0.01 gives 1.02.
    EXPECT_NEAR(1.02, manager.GetFixedUnscaledTime(), 1e-6);
    // The delta reaches back to the first step at unscaled time 0. It is not the 0.04 s that one
    // step of 0.02 would take at scale 0.5, because most of the span fell into the pause frame.
    EXPECT_NEAR(1.02, manager.GetFixedUnscaledDeltaTime(), 1e-5);
}

TEST_F(TimeManagerTest, SettersClampOrRefuse)
{
    TimeManager manager(kMemDefault);
    struct ScaleCase
    {
        float value;
        float expected;
        bool reported;
    };
    // Both ends of the range, 0 and 100, are accepted. A value outside is refused, not clamped:
    // 101 leaves the earlier 1 in place and logs one message.
    const ScaleCase scales[] = {{101.0f, 1.0f, true}, {-0.5f, 1.0f, true}, {100.0f, 100.0f, false}, {0.0f, 0.0f, false}};
    for (const ScaleCase& c : scales)
    {
        manager.SetTimeScale(1.0f);
        // Created after the scale is put back to 1, and anew for each case, so it holds just the
        // messages of the call under test.
        LogTestCapture capture;
        manager.SetTimeScale(c.value);
        EXPECT_EQ(c.expected, manager.GetTimeScale()) << c.value;
        ASSERT_EQ(c.reported ? 1u : 0u, capture.listened.size()) << c.value;
        if (c.reported)
        {
            EXPECT_EQ("Time.timeScale is out of range. Needs to be between 0 and 100.\n", capture.listened[0].text);
        }
    }

    manager.SetFixedDeltaTime(0.0f);
    EXPECT_EQ(0.0001f, manager.GetFixedDeltaTime());
    // The setter keeps the derived values in step: the smooth delta equals the new timestep and
    // the inverse is 1 / 0.0001 = 10000.
    EXPECT_EQ(0.0001f, manager.GetFixedClock().smoothDeltaTime);
    EXPECT_FLOAT_EQ(10000.0f, manager.GetFixedClock().invDeltaTime);
    EXPECT_EQ(1.0f / 3.0f, manager.GetMaximumDeltaTime());
    manager.SetFixedDeltaTime(20.0f);
    EXPECT_EQ(10.0f, manager.GetFixedDeltaTime());
    // The maximum timestep may not be below the fixed one, so raising the fixed step to 10 pulls
    // it up from 1/3.
    EXPECT_EQ(10.0f, manager.GetMaximumDeltaTime());
    // The particle limit is left alone by the fixed timestep setter.
    EXPECT_EQ(0.03f, manager.GetMaximumParticleDeltaTime());
    manager.SetFixedDeltaTime(0.02f);
    manager.SetMaximumDeltaTime(0.001f);
    EXPECT_EQ(0.02f, manager.GetMaximumDeltaTime());
    manager.SetMaximumParticleDeltaTime(0.001f);
    // Raised from 0.001 to 0.02, which at this point is both the fixed timestep and the maximum
    // timestep.
    EXPECT_EQ(0.02f, manager.GetMaximumParticleDeltaTime());
    manager.SetMaximumParticleDeltaTime(0.5f);
    EXPECT_EQ(0.5f, manager.GetMaximumParticleDeltaTime());
}

TEST_F(TimeManagerTest, ConsistencyCheckClampsTheStoredValues)
{
    TimeManager manager(kMemDefault);
    // Stored values out of range, as a file may hold them.
    std::vector<uint8_t> bytes(16);
    // In the order Transfer writes them: fixed timestep, maximum timestep, time scale, maximum
    // particle timestep.
    const float stored[4] = {50.0f, 0.5f, 1.0f, 0.01f};
    memcpy(bytes.data(), stored, sizeof(stored));
    ReadWithStreamTransfer(manager, bytes);
    // Reading stores the raw value. Limits are applied by CheckConsistency, which therefore has to
    // run after a load and before the values are used.
    EXPECT_EQ(50.0f, manager.GetFixedDeltaTime());
    manager.CheckConsistency();
    // The fixed timestep is cut from 50 to 10 first; the limits of 0.5 and 0.01 then lie below it
    // and are lifted to 10.
    EXPECT_EQ(10.0f, manager.GetFixedDeltaTime());
    EXPECT_EQ(10.0f, manager.GetMaximumDeltaTime());
    EXPECT_EQ(10.0f, manager.GetMaximumParticleDeltaTime());
    manager.AwakeFromLoad();
    // The smooth and inverse deltas are not stored, so AwakeFromLoad derives them from the fixed
    // timestep. It has to follow the consistency check, or they would reflect the unclamped 50.
    EXPECT_EQ(10.0f, manager.GetFixedClock().smoothDeltaTime);
    EXPECT_FLOAT_EQ(0.1f, manager.GetFixedClock().invDeltaTime);
}

TEST_F(TimeManagerTest, StoredLayoutIsFourFloatsInOrder)
{
    EnsureEngineClassesRegistered();
    TimeManager manager(kMemDefault);
    // Set before the two limits, since their setters clamp against it. The four values differ, so
    // two swapped fields would show up in the bytes.
    manager.SetFixedDeltaTime(0.05f);
    manager.SetMaximumDeltaTime(0.25f);
    manager.SetTimeScale(2.0f);
    manager.SetMaximumParticleDeltaTime(0.125f);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(manager);
    // Four floats of 4 bytes: the base class adds nothing to the stored data, and the type tree
    // below shows no extra field either.
    ASSERT_EQ(16u, bytes.size());
    EXPECT_EQ(0.05f, ReadAt<float>(bytes, 0));
    EXPECT_EQ(0.25f, ReadAt<float>(bytes, 4));
    EXPECT_EQ(2.0f, ReadAt<float>(bytes, 8));
    EXPECT_EQ(0.125f, ReadAt<float>(bytes, 12));

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(manager, tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); !child.IsNull(); child = TypeTreeNextSibling(child))
    {
        names.push_back(TypeTreeFieldName(child));
        EXPECT_STREQ("float", TypeTreeTypeName(child));
    }
    EXPECT_EQ((std::vector<std::string>{"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep"}), names);

    TimeManager reader(kMemDefault);
    ReadWithTypeTree(reader, tree, bytes);
    // A round trip: fields read by way of the type tree must write back to the identical bytes.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(reader));
    reader.Reset();
    EXPECT_EQ(0.02f, reader.GetFixedDeltaTime());
    EXPECT_EQ(1.0f / 3.0f, reader.GetMaximumDeltaTime());
    EXPECT_EQ(1.0f, reader.GetTimeScale());
    EXPECT_EQ(0.03f, reader.GetMaximumParticleDeltaTime());
}

TEST_F(TimeManagerTest, ResetTimeRestartsClocksAndRealtime)
{
    TimeManager manager(kMemDefault);
    StartPlaying(manager);
    manager.SetCaptureFrameRate(30);
    // The clock stands still here, so each update moves game time by just the minimum step. That
    // is enough to leave frame count, clocks and level offset away from their reset values.
    for (int i = 0; i < 3; ++i)
    {
        manager.Update();
        manager.StepFixedTime();
    }
    manager.DidLoadLevel();
    clock.now = 250.0;
    manager.ResetTime(true);
    EXPECT_EQ(0, manager.GetFrameCount());
    EXPECT_EQ(0, manager.GetCaptureFrameRate());
    EXPECT_EQ(0.0, manager.GetCurTime());
    EXPECT_EQ(0.0, manager.GetTimeSinceSceneLoad());
    EXPECT_EQ(0.0, manager.GetFixedTime());
    // Play mode starts with deltas of 0.02 and an inverse of 1 / 0.02 = 50, so they are usable
    // before the first update. The smooth delta starts at 0.
    EXPECT_EQ(0.02f, manager.GetDeltaTime());
    EXPECT_EQ(0.02f, manager.GetUnscaledDeltaTime());
    EXPECT_EQ(50.0f, manager.GetInvDeltaTime());
    EXPECT_EQ(0.0f, manager.GetSmoothDeltaTime());
    EXPECT_EQ(0.02f, manager.GetFixedClock().unscaledDeltaTime);
    EXPECT_FLOAT_EQ(50.0f, manager.GetFixedClock().invDeltaTime);
    clock.now = 251.5;
    // Real time counts from the reset at 250, not from the clock's first reading.
    EXPECT_NEAR(1.5, manager.GetRealtime(), 1e-9);

    manager.ResetTime(false);
    EXPECT_EQ(0.0f, manager.GetDeltaTime());
    // Outside play mode the delta is 0, and its inverse is given as 0 too instead of a division by
    // zero.
    EXPECT_EQ(0.0f, manager.GetInvDeltaTime());
}

TEST_F(TimeManagerTest, FinishedSceneLoadRestartsTheLevelTimeOfTheManagerInTheTable)
{
    TimeManager manager(kMemDefault);
    StartPlaying(manager);
    // Gives the level time a value other than 0, so that a restart can be told from no change.
    manager.SetTime(4.0);
    const double before = manager.GetTimeSinceSceneLoad();
    ASSERT_NE(0.0, before);
    const LevelLoadTimeProvider levelLoaded = GetLevelLoadTimeProvider();
    ASSERT_NE(nullptr, levelLoaded);
    // Not in the table: not told.
    levelLoaded();
    EXPECT_EQ(before, manager.GetTimeSinceSceneLoad());
    SetManagerByIndex(kManagerTimeManager, &manager);
    levelLoaded();
    EXPECT_EQ(0.0, manager.GetTimeSinceSceneLoad());
    // The table holds a plain pointer to a manager on this test's stack, so it must be cleared
    // before the test returns.
    SetManagerByIndex(kManagerTimeManager, nullptr);
}

TEST_F(TimeManagerTest, SetTimeAndLevelLoadMoveTheFrameClock)
{
    TimeManager manager(kMemDefault);
    StartPlaying(manager);
    manager.SetTime(4.0);
    EXPECT_EQ(4.0, manager.GetCurTime());
    // The jump shows up as the delta, uncapped: from the 0.02 left by StartPlaying to 4.0 is 3.98.
    EXPECT_FLOAT_EQ(static_cast<float>(4.0 - 0.02), manager.GetDeltaTime());
    manager.DidLoadLevel();
    EXPECT_EQ(0.0, manager.GetTimeSinceSceneLoad());
    // The next update is treated as a reset frame again.
    clock.now += 1.0;
    manager.Update();
    EXPECT_EQ(4.0, manager.GetCurTime());
    // Game time continues from 4 after the jump, not from the real time elapsed before it.
    manager.Update();
    clock.now += 0.05;
    manager.Update();
    // 4 plus the pause frame's 0.02 plus the real 0.05. The level load at 4 leaves 0.07 of it as
    // time since the scene load.
    EXPECT_NEAR(4.07, manager.GetCurTime(), 1e-9);
    EXPECT_NEAR(0.07, manager.GetTimeSinceSceneLoad(), 1e-9);
}

TEST_F(TimeManagerTest, WaitForTargetFrameRateSleepsThenSpinsToTheFrameStart)
{
    TimeManager manager(kMemDefault);
    clock.now = 100.0;
    // A rate of 0 waits for nothing and just records the current time as the frame start. The
    // tests use it to set a baseline.
    manager.WaitForTargetFrameRate(0.0f);
    EXPECT_EQ(100.0, manager.GetLastFrameStart());
    EXPECT_TRUE(clock.sleeps.empty());

    clock.now = 100.005;
    clock.tickPerRead = 0.00001;
    manager.WaitForTargetFrameRate(50.0f);
    // The wait aims 0.0001 s short of the full frame: 0.02 - 0.0001 = 0.0199.
    const double frame = 1.0 / 50.0 - 0.0001;
    ASSERT_EQ(1u, clock.sleeps.size());
    // The first read gives 100.00501, so 0.00501 s of the frame are used up and the sleep asks for
    // the remaining 0.01489.
    EXPECT_NEAR(frame - 0.00501, clock.sleeps[0], 1e-9);
    // The next frame starts a whole frame after this one, not at the moment the spin saw.
    EXPECT_DOUBLE_EQ(100.0 + frame, manager.GetLastFrameStart());

    // A frame that already took longer waits not at all.
    clock.sleeps.clear();
    clock.now += 0.5;
    manager.WaitForTargetFrameRate(50.0f);
    EXPECT_TRUE(clock.sleeps.empty());
    // A late frame starts from the current time, not from the planned one, so the lost half second
    // is not made up by shorter frames.
    EXPECT_NEAR(clock.now, manager.GetLastFrameStart(), 1e-9);
}

TEST_F(TimeManagerTest, StalledClockEndsTheSpin)
{
    TimeManager manager(kMemDefault);
    clock.now = 100.0;
    manager.WaitForTargetFrameRate(0.0f);
    clock.now = 100.001;
    clock.sleepAdvances = false;
    clock.reads = 0;
    manager.WaitForTargetFrameRate(30.0f);
    EXPECT_EQ(1u, clock.sleeps.size());
    // The frame start is the time the clock really showed, not the planned 100 + 1/30 - 0.0001,
    // about 100.0332.
    EXPECT_EQ(100.001, manager.GetLastFrameStart());
    // One read before the sleep, one before the spin, a thousand in it and the final one.
    EXPECT_LE(clock.reads, 1010);
}

TEST_F(TimeManagerTest, NoTimeSinceTheLastFrameWaitsOnlyWithoutAHuman)
{
    struct Case
    {
        bool human;
        size_t sleeps;
    };
    // Both waits read exactly 100.0, so the elapsed time is zero. With a human in control that
    // means no wait; without one the whole frame is slept, 0.1 - 0.0001 = 0.0999 s.
    const Case cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases)
    {
        TimeManager manager(kMemDefault);
        clock.sleeps.clear();
        clock.humanControlling = c.human;
        clock.now = 100.0;
        manager.WaitForTargetFrameRate(0.0f);
        manager.WaitForTargetFrameRate(10.0f);
        ASSERT_EQ(c.sleeps, clock.sleeps.size()) << c.human;
        if (c.sleeps != 0)
        {
            EXPECT_NEAR(0.1 - 0.0001, clock.sleeps[0], 1e-9);
        }
    }
}

namespace
{
// Answers for the provider's callbacks, which are plain function pointers as well and so need a
// global to read from.
struct PacingState
{
    int32_t vSync;
    int32_t refresh;
    int32_t maxVSync;
    bool xrControls;
    bool clusterRuns;
    int cameraChecks;
};
PacingState s_Pacing;
int32_t PacingVSync() { return s_Pacing.vSync; }
int32_t PacingRefresh() { return s_Pacing.refresh; }
int32_t PacingMaxVSync() { return s_Pacing.maxVSync; }
bool PacingXR() { return s_Pacing.xrControls; }
bool PacingCluster() { return s_Pacing.clusterRuns; }
void PacingCameras() { ++s_Pacing.cameraChecks; }
}

TEST_F(TimeManagerTest, FramePacingAimsAtTheEffectiveRate)
{
    struct Case
    {
        const char* name;
        int32_t target;
        bool quality;
        int32_t vSync;
        int32_t refresh;
        // Whether the vsync capability callback is installed at all. Without it the display cannot
        // pace frames, and the loop has to wait by itself.
        bool graphics;
        int32_t maxVSync;
        bool xr;
        bool xrControls;
        float expectedRate;
        bool expectedWait;
        float expectedWaitRate;
    };
    // With vsync on, the rate is refresh over count: 60 / 2 = 30. The display paces it if the
    // device supports the count; with count 3 and a maximum of 2 the loop waits at 60 / 3 = 20
    // instead. An XR device that controls timing switches to the target rate and stops the wait;
    // one that does not still forces a wait despite sufficient vsync support.
    const Case cases[] = {
        {"no target still caps at 1000", -1, false, 0, 0, false, 0, false, false, -1.0f, true, 1000.0f},
        {"target without quality settings", 45, false, 0, 0, false, 0, false, false, 45.0f, true, 45.0f},
        {"target above 1000", 5000, false, 0, 0, false, 0, false, false, 1000.0f, true, 1000.0f},
        {"vsync 2 on 60 Hz", -1, true, 2, 60, true, 4, false, false, 30.0f, false, 0.0f},
        {"display reporting 0 Hz counts as 60", -1, true, 2, 0, true, 4, false, false, 30.0f, false, 0.0f},
        {"vsync 0 with quality uses the target", 144, true, 0, 60, true, 4, false, false, 144.0f, true, 144.0f},
        {"device cannot do the vsync count", -1, true, 3, 60, true, 2, false, false, 20.0f, true, 20.0f},
        {"no graphics device", -1, true, 1, 75, false, 0, false, false, 75.0f, true, 75.0f},
        {"XR device controls timing", 90, true, 1, 60, true, 4, true, true, 90.0f, false, 0.0f},
        {"XR device does not control timing", -1, true, 1, 60, true, 4, true, false, 60.0f, true, 60.0f},
    };
    for (const Case& c : cases)
    {
        s_Pacing = PacingState{c.vSync, c.refresh, c.maxVSync, c.xrControls, true, 0};
        FramePacingProvider services = {};
        // Starts with all members null, meaning absent; each case then installs just the
        // subsystems it names.
        if (c.quality)
        {
            services.qualityVSyncCount = PacingVSync;
            services.currentRefreshRate = PacingRefresh;
        }
        if (c.graphics)
            services.maxSupportedVSyncCount = PacingMaxVSync;
        if (c.xr)
            services.xrControlsFrameTiming = PacingXR;
        SetFramePacingProvider(services);
        SetTargetFrameRate(c.target);
        const FramePacingDecision decision = DecideFramePacing();
        EXPECT_EQ(c.expectedRate, decision.targetRate) << c.name;
        EXPECT_EQ(c.expectedRate, GetEffectiveTargetFrameRate()) << c.name;
        EXPECT_EQ(c.expectedWait, decision.wait) << c.name;
        if (c.expectedWait)
        {
            EXPECT_EQ(c.expectedWaitRate, decision.waitRate) << c.name;
        }
    }
}

TEST_F(TimeManagerTest, FramePacingSlotWaitsChecksCamerasAndAdvances)
{
    TimeManager manager(kMemDefault);
    // The slot takes no argument and finds its manager through the table.
    SetManagerByIndex(kManagerTimeManager, &manager);
    s_Pacing = PacingState{0, 60, 4, false, true, 0};
    FramePacingProvider services = {};
    services.clusterShouldRunFrame = PacingCluster;
    services.cameraFrameCheck = PacingCameras;
    SetFramePacingProvider(services);
    SetTargetFrameRate(10);

    clock.now = 100.0;
    manager.WaitForTargetFrameRate(0.0f);
    clock.now = 100.04;
    // 0.04 s of a 0.0999 s frame have passed, so the slot sleeps once, runs the camera check and
    // then counts the frame through Update.
    FramePacingSlot();
    EXPECT_EQ(1u, clock.sleeps.size());
    EXPECT_EQ(1, s_Pacing.cameraChecks);
    EXPECT_EQ(1, manager.GetFrameCount());

    // A cluster node that must not run this frame neither waits nor advances.
    s_Pacing.clusterRuns = false;
    FramePacingSlot();
    EXPECT_EQ(1u, clock.sleeps.size());
    EXPECT_EQ(1, s_Pacing.cameraChecks);
    EXPECT_EQ(1, manager.GetFrameCount());
    SetManagerByIndex(kManagerTimeManager, nullptr);
}

TEST_F(TimeManagerTest, ManagerIsFoundThroughTheManagerTable)
{
    // Holds because the tests above that enter a manager in the table also remove it again.
    EXPECT_EQ(nullptr, GetTimeManagerIfPresent());
    TimeManager manager(kMemDefault);
    SetManagerByIndex(kManagerTimeManager, &manager);
    EXPECT_EQ(&manager, GetTimeManagerIfPresent());
    EXPECT_EQ(&manager, &GetTimeManager());
    SetManagerByIndex(kManagerTimeManager, nullptr);
    EXPECT_EQ(-1, GetTargetFrameRate());
}
