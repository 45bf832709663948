// The clip playable on its own: the event windows it gathers as its weight comes and goes (with
// the window cut at the end of the transition that took its state away), the loop-blend and
// additive corrections of its values, and the match target it reports with its root motion.
#include "Modules/Animation/animator/AnimationEvent.h"
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/playables/AnimationClipPlayable.h"
#include "Modules/Animation/playables/AnimationPlayableTestSupport.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ClipMusclePrecompute.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Playables/PlayableTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using namespace AnimationPlayableTest;

    // Fixture for one clip playable. Bind must run before any evaluation: it fills m_Bindings,
    // m_Records and the playable's caches from a single clip. The records are bound to the
    // bindings, so they have to be released first wherever both go away.
    class ClipPlayableTest : public DirectorTest
    {
    protected:
        void SetUp() override
        {
            DirectorTest::SetUp();
            EnsureEngineClassesNumbered();
            m_Graph = &NewGraph();
        }
        void TearDown() override
        {
            // The records go before the bindings they were bound to. The loop-blend test has
            // released both by the time it gets here, so the destroy call then receives null.
            m_Records.reset();
            DestroyAnimationSetBindings(m_Bindings, m_Heap);
            DirectorTest::TearDown();
        }
        // Binds the animator's records to the one clip and makes its playable.
        AnimationClipPlayable& Bind(AnimationClip& clip)
        {
            AnimationClip* clips[] = {&clip};
            // Overwrites m_Bindings without releasing an earlier set, so a test that binds more
            // than once must reset the records and destroy the bindings between calls.
            m_Bindings = CreateAnimationSetBindings(clips, 1, m_Heap);
            EXPECT_NE(nullptr, m_Bindings);
            m_Records = std::make_unique<EvaluationRecords>();
            m_Records->Bind(*m_Bindings->clipBindings);
            AnimationClipPlayable* playable = ::NewPlayable<AnimationClipPlayable>();
            m_Graph->AddPlayable(*playable);
            // The clip is set before the caches are allocated, because the caches are made for the
            // clip the playable holds.
            playable->SetClip(&clip);
            AllocateCachesRecursive(*playable, m_Records->constant);
            return *playable;
        }
        // A looping one-second clip of constant value with one event.
        AnimationClipPlayable& BindEventClip(AnimationClip& clip, float eventTime)
        {
            // The clip is one second long, so in the tests built on it seconds and normalized time
            // are the same number.
            MakeConstantClip(clip, 1.0f, 1.0f, true);
            AnimationEvent event;
            event.time = eventTime;
            event.functionName = "OnStep";
            clip.SetEvents(&event, 1);
            return Bind(clip);
        }
        // Stages one frame's move from previous to time. The zero advance between the two SetTime
        // calls settles the playable at previous without moving it, so the window gathered next
        // starts there; Step(0.5, 0.75) gives the window 0.5 to 0.75.
        static void Step(AnimationClipPlayable& playable, double previous, double time)
        {
            playable.SetTime(previous);
            playable.AdvanceTime(0.0);
            playable.SetTime(time);
        }

        MemLabelAllocatorAdapter m_Heap{kMemAnimation};
        AnimationSetBindings* m_Bindings = nullptr;
        std::unique_ptr<EvaluationRecords> m_Records;
        AnimationEvaluationInput m_Input;
        PlayableGraph* m_Graph = nullptr;
    };
}

TEST_F(ClipPlayableTest, GathersEventWindowsAsItsWeightComesAndGoes)
{
    AnimationClip clip(kMemAnimation);
    AnimationClipPlayable& playable = BindEventClip(clip, 0.5f);

    struct Frame
    {
        const char* name;
        float weight;
        double previous;
        double time;
        bool recorded;
        float expectedPrevious;
        float expectedCurrent;
    };
    // The rows share one playable and must run in this order, since each depends on the weight
    // gathered by the row before. Going from 0 to 0.5 opens a window, 1 to 0 still records a last
    // one, and 0 to 0 records nothing. Window times are not wrapped at the loop: the closing row
    // ends at 1.25 on a one-second clip.
    const Frame frames[] = {
        {"never weighed: nothing", 0.0f, 0.0, 0.25, false, 0, 0},
        {"becoming active reaches back past its start", 0.5f, 0.25, 0.5, true, 0.25f - 1e-6f, 0.5f},
        {"playing", 1.0f, 0.5, 0.75, true, 0.5f, 0.75f},
        {"becoming inactive across the loop keeps the window continuous", 0.0f, 0.75, 1.25, true, 0.75f, 1.25f},
        {"inactive again: nothing", 0.0f, 1.25, 1.5, false, 0, 0},
        {"weighed out, its time still moving: nothing", 0.0f, 1.5, 1.8, false, 0, 0},
        // A state machine hands it the start of the next state: the window must not sweep back
        // from 0.8 over the event at 0.5, which was never played.
        {"made active at a state's start behind its time: from there", 1.0f, 1.8, 0.0, true, -1e-6f, 0.0f},
    };
    for (const Frame& f : frames)
    {
        SCOPED_TRACE(f.name);
        Step(playable, f.previous, f.time);
        dynamic_array<AnimationClipState> states(kMemTempAlloc);
        playable.GatherClipStates(f.weight, states);
        ASSERT_EQ(f.recorded ? 1u : 0u, states.size());
        if (!f.recorded)
            continue;
        EXPECT_EQ(&clip, states[0].m_Clip);
        EXPECT_EQ(f.weight, states[0].m_Weight);
        // The tolerance is tighter than the one for the current time because the step back at
        // activation is only 1e-6; with 1e-6 here, a window starting at exactly 0.25 could pass as
        // well.
        EXPECT_NEAR(f.expectedPrevious, states[0].m_PreviousTime, 1e-7f);
        EXPECT_NEAR(f.expectedCurrent, states[0].m_Time, 1e-6f);
        EXPECT_TRUE(states[0].m_FireAtEnd);
    }

    // Without events nothing is gathered, whatever the weight.
    AnimationClip silent(kMemAnimation);
    // This clip is left without a SetEvents call, which is the difference from BindEventClip.
    MakeConstantClip(silent, 1.0f, 1.0f, true);
    AnimationClipPlayable& quiet = *::NewPlayable<AnimationClipPlayable>();
    m_Graph->AddPlayable(quiet);
    quiet.SetClip(&silent);
    dynamic_array<AnimationClipState> states(kMemTempAlloc);
    quiet.GatherClipStates(1.0f, states);
    EXPECT_EQ(0u, states.size());
}

TEST_F(ClipPlayableTest, LeavingStateStopsItsEventWindowAtTheTransitionsEnd)
{
    AnimationClip clip(kMemAnimation);
    AnimationClipPlayable& playable = BindEventClip(clip, 0.8f);

    struct Case
    {
        const char* name;
        float transitionStart;
        float duration;
        bool fixed;
        double time;
        float expectedCurrent;
        bool expectedFireAtEnd;
    };
    // With a one-second clip, the transition ends at start plus duration in both modes: 0.5 + 0.25
    // = 0.75 and 0.5 + 0.1 = 0.6. The third row ends at 0.75 + 0.25 = 1.0, the clip's stop, and so
    // expects no firing at the end. The fourth ends at 1.1, past the step's 0.9, so nothing is
    // cut.
    const Case cases[] = {
        {"a normalized duration ends inside the step", 0.5f, 0.25f, false, 0.9, 0.75f, true},
        {"a fixed duration in seconds", 0.5f, 0.1f, true, 0.9, 0.6f, true},
        {"ending on the clip's stop keeps an end event from firing twice", 0.75f, 0.25f, false, 1.0, 1.0f, false},
        {"ending after the step leaves the window alone", 0.5f, 0.6f, false, 0.9, 0.9f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StateMachineMemory memory;
        memory.m_TransitionStartTime = c.transitionStart;
        memory.m_TransitionDuration = c.duration;
        memory.m_FixedTransition = c.fixed;
        // The playable keeps a pointer to this local record, so it is cleared at the end of the
        // round, before the record goes out of scope.
        playable.GetFields().m_StateMachineMemory = &memory;
        dynamic_array<AnimationClipState> states(kMemTempAlloc);
        // The first gather, at weight 1, only makes the clip active; its state is thrown away. The
        // second, at weight 0, is the frame in which the clip leaves, and the one under test.
        Step(playable, 0.5, 0.6);
        playable.GatherClipStates(1.0f, states);
        states.clear();
        Step(playable, 0.6, c.time);
        playable.GatherClipStates(0.0f, states);
        ASSERT_EQ(1u, states.size());
        EXPECT_NEAR(c.expectedCurrent, states[0].m_Time, 1e-6f);
        EXPECT_EQ(c.expectedFireAtEnd, states[0].m_FireAtEnd);
        // The cut may shrink the window to nothing but must not turn it round: in the
        // fixed-duration row both ends are about 0.6.
        EXPECT_LE(states[0].m_PreviousTime, states[0].m_Time);
        playable.GetFields().m_StateMachineMemory = nullptr;
    }
}

TEST_F(ClipPlayableTest, LoopBlendAndAdditiveCorrectTheValues)
{
    struct Case
    {
        const char* name;
        bool loopBlend;
        bool additive;
        double time;
        float expected;
    };
    // The ramp runs 1 -> 3; its start-to-stop mismatch is -2.
    const Case cases[] = {
        {"plain", false, false, 0.5, 2.0f},
        {"loop blend spreads the mismatch over the cycle", true, false, 0.5, 1.0f},
        {"loop blend at the start changes nothing", true, false, 0.0, 1.0f},
        {"additive is relative to the clip's start", false, true, 0.5, 1.0f},
        {"both", true, true, 0.5, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip clip(kMemAnimation);
        MakeRampClip(clip, 1.0f, 3.0f, true, c.loopBlend);
        AnimationClipPlayable& playable = Bind(clip);
        playable.SetTime(c.time);
        // The input is shared by all rounds, so the flag is written in each one, false included.
        m_Input.m_Additive = c.additive;
        AnimationEvaluationTarget target{m_Records->output, false};
        playable.ProcessAnimation(m_Records->constant, m_Input, target);
        // At 0.5 the ramp reads 1 + 0.5 * 2 = 2. Loop blend adds half of the -2 mismatch, giving
        // 1; additive subtracts the start value 1, also giving 1; both together give 2 - 1 - 1 =
        // 0.
        EXPECT_NEAR(c.expected, m_Records->output->m_Values->m_FloatValues[0], 1e-5f);
        // The value must also be marked as written, because mixers blend by this mask.
        EXPECT_NE(0, m_Records->output->m_ValuesMask->m_FloatValues[0]);
        // Released here, records first, so that the next round's Bind does not overwrite live
        // bindings. The null keeps TearDown from destroying them a second time.
        m_Records.reset();
        DestroyAnimationSetBindings(m_Bindings, m_Heap);
        m_Bindings = nullptr;
    }
}

TEST_F(ClipPlayableTest, MatchTargetIsWhereTheMotionStandsAtTheTargetTime)
{
    AnimationClip clip(kMemAnimation);
    // The motion moves 2 along x over the clip.
    MakeRampClip(clip, 0.0f, 2.0f, false, false);
    AnimationClipPlayable& playable = Bind(clip);
    AnimationEvaluationConstant& constant = m_Records->constant;
    // The flag changes after Bind has allocated the caches, so they are dropped and allocated
    // again for the changed constant.
    constant.m_HasRootMotion = true;
    DeallocateCachesRecursive(playable);
    AllocateCachesRecursive(playable, constant);
    // The three flags are root motion, human and single human pose. The output has motion but no
    // human part, which goes with the limb-goal row expecting nothing.
    AnimationEvaluationOutput* output = CreatePlayableEvaluationOutput(*constant.m_ValueConstant, true, false, true, m_Heap);
    AvatarInput frame;
    // The input keeps a pointer to the frame, so the loop changes the target by writing into the
    // frame itself.
    m_Input.m_FrameInfo = &frame;

    struct Case
    {
        const char* name;
        int32_t targetIndex;
        float targetTime;
        bool written;
        float expectedX;
    };
    // The step ends at 0.25, where the motion stands at 0.5. The target position is taken relative
    // to that: at time 1 it is 2 - 0.5 = 1.5, at 0.5 it is 1 - 0.5 = 0.5, and at 0 it is 0 - 0.5 =
    // -0.5. Index 0 is the root.
    const Case cases[] = {
        {"the root at the clip's end", 0, 1.0f, true, 1.5f},
        {"the root halfway", 0, 0.5f, true, 0.5f},
        {"a target behind the current time", 0, 0.0f, true, -0.5f},
        {"no target", -1, 1.0f, false, 0.0f},
        {"a limb goal without a humanoid", 3, 1.0f, false, 0.0f},
        {"an index past the goals", 9, 1.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        frame.m_TargetIndex = c.targetIndex;
        frame.m_TargetTime = c.targetTime;
        Step(playable, 0.0, 0.25);
        // One output serves all the rows. Without the reset, the rows that expect no target would
        // read the record left by the row before.
        ResetOutputMotion(*output);
        AnimationEvaluationTarget target{output, false};
        playable.ProcessRootMotion(constant, m_Input, target);
        const xform& targetX = output->m_MotionOutput->m_TargetX;
        EXPECT_NEAR(c.expectedX, targetX.t.x, 1e-5f);
        if (!c.written)
        {
            // Together with x at 0, a w of 1 shows that the record still holds the identity left
            // by the reset.
            EXPECT_EQ(1.0f, targetX.q.w);
        }
        // The pose pass restores the same record from the cache.
        playable.ProcessAnimation(constant, m_Input, target);
        EXPECT_NEAR(c.expectedX, output->m_MotionOutput->m_TargetX.t.x, 1e-5f);
    }
    // The test made this output itself, apart from the fixture's records, so it frees it through
    // the same heap.
    DestroyPlayableEvaluationOutput(output, m_Heap);
}
