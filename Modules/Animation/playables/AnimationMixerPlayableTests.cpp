// Blends of real clips with constant curves through real graphs: one float value that clip A holds
// at 1 and clip B at 3, defaults 0, so every blend is exact. Mixer weights, delays, NaN, the
// full-weight shortcut and over-driven sums; transitions and interruption into the pose cache;
// override and additive layers; and the root motion of the offset and motion-delta playables.
#include "Modules/Animation/avatars/AvatarMask.h"
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/playables/AnimationClipPlayable.h"
#include "Modules/Animation/playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/playables/AnimationMixerPlayable.h"
#include "Modules/Animation/playables/AnimationOffsetPlayable.h"
#include "Modules/Animation/playables/AnimationPlayableTestSupport.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ClipMusclePrecompute.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Playables/PlayableTestSupport.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    using namespace AnimationPlayableTest;

    // Fixture with two clips, one binding set built over both, and the evaluation records bound to
    // that set. Each test gets a fresh instance, but the cases inside one test share m_Input and
    // the output, so a case must reset whatever it relies on.
    class AnimationGraphTest : public DirectorTest
    {
    protected:
        void SetUp() override
        {
            DirectorTest::SetUp();
            EnsureEngineClassesNumbered();
            MakeConstantClip(m_ClipA, 1.0f);
            MakeConstantClip(m_ClipB, 3.0f);
            AnimationClip* clips[] = {&m_ClipA, &m_ClipB};
            m_Bindings = CreateAnimationSetBindings(clips, 2, m_Heap);
            ASSERT_NE(nullptr, m_Bindings);
            const AnimationSet& set = *m_Bindings->clipBindings;
            // Both clips bind the same float, so the set must merge them into one constant value.
            // Evaluate and Written read index 0 on the strength of this.
            ASSERT_EQ(1u, set.m_ValuesConstant->m_ValueCount);
            m_Records.Bind(set);
            m_Graph = &NewGraph();
        }
        void TearDown() override
        {
            DestroyAnimationSetBindings(m_Bindings, m_Heap);
            DirectorTest::TearDown();
        }

        template<class T, class... A>
        T& Add(A... arguments)
        {
            // The leading :: picks the namespace-scope template. Tests hold references only and
            // delete nothing: playables of earlier cases stay in m_Graph, unconnected to the tree
            // of the next case.
            T* playable = ::NewPlayable<T>(arguments...);
            m_Graph->AddPlayable(*playable);
            return *playable;
        }
        AnimationClipPlayable& Clip(AnimationClip& clip)
        {
            AnimationClipPlayable& playable = Add<AnimationClipPlayable>();
            playable.SetClip(&clip);
            return playable;
        }
        static void Feed(AnimationPlayable& source, AnimationPlayable& destination, int32_t port, float weight)
        {
            // An ASSERT here returns from Feed alone: after a failed connection the weight is not
            // set, but the calling test carries on.
            ASSERT_TRUE(PlayableConnections::Connect(&source, -1, &destination, port));
            destination.SetInputWeight(port, weight);
        }
        // The pose pass from the top, caches made first.
        float Evaluate(AnimationPlayable& top)
        {
            // Old caches are dropped first, so a tree rearranged since the last call starts from
            // fresh ones. The output is not reset here: when no input contributes, the returned
            // float may be what the output already held, and callers must ask Written.
            DeallocateCachesRecursive(top);
            AllocateCachesRecursive(top, m_Constant);
            AnimationEvaluationTarget target{m_Output, false};
            top.ProcessAnimation(m_Constant, m_Input, target);
            return m_Output->m_Values->m_FloatValues[0];
        }
        bool Written() const { return m_Output->m_ValuesMask->m_FloatValues[0] != 0; }

        MemLabelAllocatorAdapter m_Heap{kMemAnimation};
        AnimationClip m_ClipA{kMemAnimation};
        AnimationClip m_ClipB{kMemAnimation};
        AnimationSetBindings* m_Bindings = nullptr;
        EvaluationRecords m_Records;
        // This reference and m_Output point into m_Records, so they must be declared after it, as
        // members are initialised in declaration order. m_Output refers to the pointer and not to
        // the output, and so sees whatever m_Records holds at the time of use.
        AnimationEvaluationConstant& m_Constant = m_Records.constant;
        AnimationEvaluationInput m_Input;
        AnimationEvaluationOutput*& m_Output = m_Records.output;
        PlayableGraph* m_Graph = nullptr;
    };
}

TEST_F(AnimationGraphTest, MixerBlendsByUnnormalisedWeightsWithDefaultsFillingTheRest)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float weightA;
        float weightB;
        double delayA;
        float expected;
        bool written;
    };
    // Expected is weightA x 1 + weightB x 3 over the active inputs; the default 0 takes any weight
    // missing from 1. Half and half gives 0.5 + 1.5 = 2, and two full weights give 1 + 3 = 4 with
    // no division by the sum. A delay or a NaN removes A alone, so 0.25 of B still gives 0.75 and
    // 0.5 of B gives 1.5.
    const Case cases[] = {
        {"half of A against default 0", 0.5f, 0.0f, 0.0, 0.5f, true},
        {"A alone at full weight is A exactly", 1.0f, 0.0f, 0.0, 1.0f, true},
        {"0.999 of A takes 0.001 of the default", 0.999f, 0.0f, 0.0, 0.999f, true},
        {"half and half", 0.5f, 0.5f, 0.0, 2.0f, true},
        {"two full weights over-drive", 1.0f, 1.0f, 0.0, 4.0f, true},
        {"a delayed input contributes nothing", 1.0f, 0.0f, 0.5, 0.0f, false},
        {"a delayed input beside a weighted one", 1.0f, 0.25f, 0.5, 0.75f, true},
        {"a NaN weight is inactive", nan, 0.0f, 0.0, 0.0f, false},
        {"NaN beside a weighted input", nan, 0.5f, 0.0, 1.5f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationMixerPlayable& mixer = Add<AnimationMixerPlayable>(2);
        AnimationClipPlayable& a = Clip(m_ClipA);
        AnimationClipPlayable& b = Clip(m_ClipB);
        Feed(a, mixer, 0, 0.0f);
        Feed(b, mixer, 1, c.weightB);
        // The playable's weight setter refuses NaN like a negative weight; the record takes it.
        const_cast<PlayableInputRecord&>(mixer.GetInput(0)).weight = c.weightA;
        a.SetDelay(c.delayA);
        m_Output->m_Values->m_FloatValues[0] = 0.0f;
        const float value = Evaluate(mixer);
        EXPECT_EQ(c.written, Written());
        if (c.written)
        {
            EXPECT_FLOAT_EQ(c.expected, value);
        }
    }
}

TEST_F(AnimationGraphTest, TransitionMixerCrossFadesAndPlaysAnInterruptionFromThePoseCache)
{
    // Input 0 of the transition is the current state, 1 the next and 2 the pose cache, at weight 0
    // to begin with. Each state mixer has its clip at full weight and an idle cache beside it, so
    // current yields 1 and next yields 3.
    AnimationTransitionMixerPlayable& transition = Add<AnimationTransitionMixerPlayable>();
    AnimationMixerPlayable& current = Add<AnimationMixerPlayable>(2);
    AnimationMixerPlayable& next = Add<AnimationMixerPlayable>(2);
    AnimationPoseCachePlayable& cache = Add<AnimationPoseCachePlayable>();
    Feed(Clip(m_ClipA), current, 0, 1.0f);
    Feed(Add<AnimationPoseCachePlayable>(), current, 1, 0.0f);
    Feed(Clip(m_ClipB), next, 0, 1.0f);
    Feed(Add<AnimationPoseCachePlayable>(), next, 1, 0.0f);
    Feed(current, transition, 0, 0.75f);
    Feed(next, transition, 1, 0.25f);
    Feed(cache, transition, 2, 0.0f);
    EXPECT_FLOAT_EQ(1.5f, Evaluate(transition)) << "0.75 of 1 and 0.25 of 3";
    EXPECT_EQ(&current, static_cast<AnimationPlayable*>(transition.GetOtherStateMixer(true)));

    // The step's view is the same playable graph.
    StateMachineMotionSetMixer& view = transition;
    EXPECT_EQ(static_cast<StateMachinePlayable*>(&cache), view.GetInterruptionInput());

    // The interruption freezes the pose the layer had (1.5) and fades from it to the next state.
    cache.SetActive(true);
    // The cache became active after the last Evaluate, so allocation runs again before
    // PrepareEvaluation receives the output, which still holds 1.5. No capture may remain
    // requested afterwards.
    AllocateCachesRecursive(transition, m_Constant);
    transition.PrepareEvaluation(m_Constant, m_Output);
    EXPECT_FALSE(cache.GetCaptureRequested());
    view.BeginInterruption(true, false);
    // The cache and current have changed places: the cache plays on 0, next stays on 1, and
    // current waits on 2 at weight 0. The fade therefore still runs on the weights of 0 and 1.
    EXPECT_EQ(0, transition.GetCacheIndex());
    EXPECT_EQ(&cache, transition.GetCachePlayable());
    EXPECT_EQ(&current, GetAnimationInputPlayable(&transition, 2));
    EXPECT_FLOAT_EQ(0.0f, transition.GetInputWeight(2));
    transition.SetInputWeight(0, 0.5f);
    transition.SetInputWeight(1, 0.5f);
    AnimationEvaluationTarget target{m_Output, false};
    // Evaluate would drop the caches between the capture and this pass, so the pass is run
    // directly. 0.5 x 1.5 + 0.5 x 3 = 2.25; with current still live on 0 it would be 0.5 + 1.5 =
    // 2.
    transition.ProcessAnimation(m_Constant, m_Input, target);
    EXPECT_FLOAT_EQ(2.25f, m_Output->m_Values->m_FloatValues[0]) << "half the frozen 1.5, half of 3";

    // Completion puts next on 0, the displaced mixer on 1 and the cache back on 2.
    view.FinishTransition();
    EXPECT_EQ(2, transition.GetCacheIndex());
    EXPECT_EQ(&next, GetAnimationInputPlayable(&transition, 0));
    EXPECT_EQ(&current, GetAnimationInputPlayable(&transition, 1));
    EXPECT_EQ(&cache, GetAnimationInputPlayable(&transition, 2));
    EXPECT_FALSE(cache.GetFootIK());
    // No weight is set after FinishTransition, so 3 shows that it also left next at full weight.
    // The earlier 0.5 on both inputs would give 0.5 x 3 + 0.5 x 1 = 2.
    EXPECT_FLOAT_EQ(3.0f, Evaluate(transition));
    EXPECT_FALSE(transition.NeedsRebind()) << "the rearrangement is no topology change";

    // Playing from the cache with the cache already on 2 and enable clear does nothing.
    transition.PlayFromCache(false, true);
    EXPECT_EQ(2, transition.GetCacheIndex());
}

TEST_F(AnimationGraphTest, LayersOverrideOrAddByWeight)
{
    struct Case
    {
        const char* name;
        float weight;
        bool additive;
        float expected;
    };
    // Layer 0 holds 1. An override moves from there towards 3 by its weight: 1 + 0.5 x (3 - 1) =
    // 2. An additive layer puts its weighted value on top: 1 + 0.5 x 3 = 2.5. At weight 0 the base
    // stays as it is.
    const Case cases[] = {
        {"override at half", 0.5f, false, 2.0f},
        {"override at full weight replaces", 1.0f, false, 3.0f},
        {"additive at half", 0.5f, true, 2.5f},
        {"a layer at weight 0 is skipped", 0.0f, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationLayerMixerPlayable& layers = Add<AnimationLayerMixerPlayable>(2);
        Feed(Clip(m_ClipA), layers, 0, 1.0f);
        Feed(Clip(m_ClipB), layers, 1, c.weight);
        layers.SetLayerAdditive(1, c.additive);
        EXPECT_FLOAT_EQ(c.expected, Evaluate(layers));
        EXPECT_FALSE(layers.IsLayerAdditive(2)) << "an index equal to the input count";
        EXPECT_FLOAT_EQ(c.weight, layers.GetLayerWeight(1));
    }

    // One additive layer goes through the layer path: added over the reset output.
    AnimationLayerMixerPlayable& single = Add<AnimationLayerMixerPlayable>(1);
    Feed(Clip(m_ClipB), single, 0, 0.5f);
    single.SetLayerAdditive(0, true);
    EXPECT_FLOAT_EQ(1.5f, Evaluate(single));
}

TEST_F(AnimationGraphTest, ClipWithoutClipAllocatesNothingAndResetsItsOutput)
{
    AnimationClipPlayable& empty = Add<AnimationClipPlayable>();
    AllocateCachesRecursive(empty, m_Constant);
    EXPECT_FALSE(empty.GetCachesAllocated());
    // The mask is filled first, so only a pass that clears it can make Written false. Starting
    // from a clear mask, a pass that did nothing would succeed too.
    m_Output->m_ValuesMask->Fill(1);
    AnimationEvaluationTarget target{m_Output, false};
    empty.ProcessAnimation(m_Constant, m_Input, target);
    EXPECT_FALSE(Written());

    // The same clip twice flags nothing the second time.
    AnimationMixerPlayable& mixer = Add<AnimationMixerPlayable>(1);
    Feed(empty, mixer, 0, 1.0f);
    empty.SetClip(&m_ClipA);
    EXPECT_TRUE(mixer.GetSubtreeDirty());
    // Cleared by hand so that the next check sees only the effect of setting the same clip again.
    // The flag belongs to the mixer, one level above the clip playable, which is why the two are
    // connected first.
    mixer.SetSubtreeDirty(false);
    empty.SetClip(&m_ClipA);
    EXPECT_FALSE(mixer.GetSubtreeDirty());
}

TEST_F(AnimationGraphTest, TreeWalksPassThroughOtherPlayablesAndTrackConnections)
{
    AnimationMixerPlayable& mixer = Add<AnimationMixerPlayable>(2);
    RecordingPlayable& script = NewPlayable(*m_Graph);
    // Three inputs let the clip sit on 2, away from the input 0 that the walk follows. A walk that
    // took the first connected input would return the clip instead of null.
    script.SetInputCount(3);
    AnimationClipPlayable& clip = Clip(m_ClipB);
    ASSERT_TRUE(PlayableConnections::Connect(&clip, -1, &script, 2));
    // The script playable is connected to the mixer by its output port 0; its input 0 is empty.
    ASSERT_TRUE(PlayableConnections::Connect(&script, -1, &mixer, 1));
    EXPECT_EQ(nullptr, GetAnimationInputPlayable(&mixer, 1)) << "output port 0 leads to the empty input 0";
    EXPECT_TRUE(mixer.NeedsRebind());
    mixer.PrepareEvaluation(m_Constant, nullptr);
    EXPECT_FALSE(mixer.NeedsRebind());

    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    AnimationMixerPlayable& top = Add<AnimationMixerPlayable>(1);
    Feed(Clip(m_ClipA), top, 0, 1.0f);
    top.CollectAnimationClips(clips);
    ASSERT_EQ(1u, clips.size());
    EXPECT_EQ(&m_ClipA, clips[0]);
    EXPECT_FALSE(top.HasMotionXToDelta());
    AnimationMotionXToDeltaPlayable& delta = Add<AnimationMotionXToDeltaPlayable>();
    AnimationMixerPlayable& above = Add<AnimationMixerPlayable>(1);
    Feed(delta, above, 0, 1.0f);
    EXPECT_TRUE(above.HasMotionXToDelta());

    // FlagSubtreeDirty on the top of a graph flags only its own bindings.
    above.SetSubtreeDirty(false);
    FlagSubtreeDirty(above);
    EXPECT_TRUE(above.GetBindingsDirty());
    EXPECT_FALSE(above.GetSubtreeDirty());
}

namespace
{
    // A motion source at a fixed absolute motion transform that moves 1 along x per evaluation.
    class MovingMotionSource final : public AnimationPlayable
    {
    public:
        void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationTarget& target) override { Write(target); }
        void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationTarget& target) override { Write(target); }
        // Moves on with each call of either method, even while present is false, so it counts
        // evaluations and not frames with motion.
        float x = 0.0f;
        bool present = true;

    private:
        void Write(AnimationEvaluationTarget& target)
        {
            // present decides only whether the motion counts as written; the position is stored
            // either way. The rotation stays as the output had it.
            target.m_Output->m_MotionWritten = present;
            target.m_Output->m_MotionOutput->m_MotionX.t = float3{x, 0.0f, 0.0f, 0.0f};
            x += 1.0f;
        }
    };
}

TEST_F(AnimationGraphTest, OffsetMovesAndTurnsTheMotionAndMotionDeltaDifferencesFrames)
{
    AnimationEvaluationOutput* output = CreatePlayableEvaluationOutput(*m_Constant.m_ValueConstant, true, false, true, m_Heap);
    m_Constant.m_HasRootMotion = true;

    AnimationOffsetPlayable& offset = Add<AnimationOffsetPlayable>();
    MovingMotionSource& source = Add<MovingMotionSource>();
    source.x = 2.0f;
    Feed(source, offset, -1, 1.0f);
    // A quarter turn about y: x goes to -z.
    const float h = std::sqrt(0.5f);
    // The turn takes (2, 0, 0) to (0, 0, -2), and the position adds 5 on y, which gives (0, 5,
    // -2). The 9 in the position's w must not survive: GetPosition reports 0 there.
    offset.SetRotation(float4{0.0f, h, 0.0f, h});
    offset.SetPosition(float4{0.0f, 5.0f, 0.0f, 9.0f});
    AnimationEvaluationTarget target{output, false};
    offset.ProcessRootMotion(m_Constant, m_Input, target);
    const xform& moved = output->m_MotionOutput->m_MotionX;
    EXPECT_NEAR(0.0f, moved.t.x, 1e-6f);
    EXPECT_NEAR(5.0f, moved.t.y, 1e-6f);
    EXPECT_NEAR(-2.0f, moved.t.z, 1e-6f);
    EXPECT_NEAR(h, moved.q.y, 1e-6f);
    EXPECT_EQ(0.0f, offset.GetPosition().w);

    struct RotationCase
    {
        float4 stored;
        float4 reported;
    };
    // GetRotation reports a unit quaternion: a length of 2 is divided out to w = 1, and a zero
    // quaternion, which has no direction, becomes the identity.
    for (const RotationCase& c : {RotationCase{{0, 0, 0, 0}, {0, 0, 0, 1}}, RotationCase{{0, 0, 0, 2}, {0, 0, 0, 1}}})
    {
        offset.SetRotation(c.stored);
        EXPECT_EQ(c.reported.w, offset.GetRotation().w);
    }

    // Motion delta: no delta the first frame, then the move over the time step as a delta, or
    // as a velocity when asked; a zero step gives zero velocity; a frame without motion restarts.
    AnimationMotionXToDeltaPlayable& delta = Add<AnimationMotionXToDeltaPlayable>();
    MovingMotionSource& moving = Add<MovingMotionSource>();
    Feed(moving, delta, -1, 1.0f);
    AvatarInput frame;
    m_Input.m_FrameInfo = &frame;
    struct Frame
    {
        float deltaTime;
        bool velocity;
        bool present;
        bool hasPrevious;
        float expectedX;
    };
    // The source stands at 0, 1, 2, 3, 4 and 5 over the six frames. The second moves 1, reported
    // as a delta of 1; the third moves 1 in 0.5, reported as a velocity of 2. The fifth has no
    // motion, so HasPrevious turns false and the sixth has nothing to difference against. An
    // expectedX of -1 means that the velocity is not compared.
    const Frame frames[] = {
        {0.5f, false, true, true, 0.0f},
        {0.5f, false, true, true, 1.0f},
        {0.5f, true, true, true, 2.0f},
        {0.0f, true, true, true, 0.0f},
        {0.5f, true, false, false, -1.0f},
        {0.5f, true, true, true, -1.0f},
    };
    for (const Frame& f : frames)
    {
        frame.m_DeltaTime = f.deltaTime;
        m_Input.m_MotionAsVelocity = f.velocity;
        moving.present = f.present;
        // The source writes only the flag and the position, and a first frame computes no
        // velocity, so the record is reset to keep an earlier frame's values out of the checks.
        ResetMotionOutput(*output->m_MotionOutput);
        output->m_MotionWritten = false;
        delta.ProcessAnimation(m_Constant, m_Input, target);
        EXPECT_EQ(f.hasPrevious, delta.HasPrevious());
        if (f.expectedX >= 0.0f)
        {
            EXPECT_NEAR(f.expectedX, output->m_MotionOutput->m_Velocity.x, 1e-5f);
        }
    }
    DestroyPlayableEvaluationOutput(output, m_Heap);
}

TEST_F(AnimationGraphTest, ClipRootMotionOverLoopsAndNegativeSpeeds)
{
    // A looping clip whose motion moves 2 along x per cycle, sampled at its start and stop.
    AnimationClip moving(kMemAnimation);
    MakeRampClip(moving, 0.0f, 2.0f, true, false);
    AnimationClip* clips[] = {&moving};
    AnimationSetBindings* bindings = CreateAnimationSetBindings(clips, 1, m_Heap);
    ASSERT_NE(nullptr, bindings);
    AnimationEvaluationConstant constant;
    constant.m_ValueConstant = bindings->clipBindings->m_ValuesConstant;
    constant.m_Bindings = bindings->clipBindings;
    constant.m_HasRootMotion = true;
    AnimationEvaluationOutput* output = CreatePlayableEvaluationOutput(*constant.m_ValueConstant, true, false, true, m_Heap);

    struct Case
    {
        const char* name;
        double previous;
        double time;
        float speed;
        float expectedDelta;
    };
    // One cycle lasts 1 and moves 2, so a quarter gives 0.5. From 0.75 to 1.25 the motion runs
    // from 1.5 to 2 and then from 0 to 0.5, in all 1; subtracting the two sampled positions alone
    // would give -1. Time running backwards or a negative speed flips the sign.
    const Case cases[] = {
        {"a quarter cycle forwards", 0.25, 0.5, 1.0f, 0.5f},
        {"across the loop", 0.75, 1.25, 1.0f, 1.0f},
        {"time running backwards", 0.5, 0.25, 1.0f, -0.5f},
        {"a negative speed plays the cycle backwards", 0.25, 0.5, -1.0f, -0.5f},
        {"a negative speed across the loop", 0.75, 1.25, -1.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClipPlayable& clip = Clip(moving);
        clip.GetFields().m_Speed = c.speed;
        AllocateCachesRecursive(clip, constant);
        // AdvanceTime(0.0) makes the current time the previous one without moving it. The SetTime
        // after it then sets the end of the interval whose motion is measured.
        clip.SetTime(c.previous);
        clip.AdvanceTime(0.0);
        clip.SetTime(c.time);
        EXPECT_FLOAT_EQ(float(c.previous), clip.GetPreviousTime());
        ResetOutputMotion(*output);
        AnimationEvaluationTarget target{output, false};
        clip.ProcessRootMotion(constant, m_Input, target);
        EXPECT_NEAR(c.expectedDelta, output->m_MotionOutput->m_Velocity.x, 1e-5f) << "a delta, not a velocity";
        // The second pass covers the same interval, so its velocity must be the first result
        // divided by the step the output reports; a zero step leaves no quotient to compare. The
        // flag sits in the fixture's m_Input, so it is cleared again for the next case's delta
        // check.
        m_Input.m_MotionAsVelocity = true;
        clip.ProcessRootMotion(constant, m_Input, target);
        const float dt = output->m_MotionOutput->m_DeltaTime;
        if (dt != 0.0f)
        {
            EXPECT_NEAR(c.expectedDelta / dt, output->m_MotionOutput->m_Velocity.x, 1e-4f);
        }
        m_Input.m_MotionAsVelocity = false;
    }
    DestroyPlayableEvaluationOutput(output, m_Heap);
    DestroyAnimationSetBindings(bindings, m_Heap);
}

namespace
{
    // A clip holding the positions of transforms "A" and "B" constant at (v, v, v).
    void MakeTwoBoneClip(AnimationClip& clip, float value)
    {
        BlobAllocator& blob = clip.GetBlobAllocator();
        ::Clip* data = CreateClip(blob);
        // Two positions of three components each, in the order in which the bindings are pushed
        // below: first A, then B. m_DataCount has to match this length.
        float* values = static_cast<float*>(blob.Allocate(sizeof(float) * 6, 4));
        for (int i = 0; i < 6; ++i)
            values[i] = value;
        data->m_ConstantClip.data.Set(values);
        data->m_ConstantClip.m_DataCount = 6;
        ClipMuscleConstant* constant = CreateClipMuscleConstant(data, blob);
        constant->m_StopTime = 1.0f;
        clip.SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
        // The length given to ComputeCRC32 is 1, which fits one-letter paths only. The test finds
        // the values again by the same hash.
        for (const char* path : {"A", "B"})
            clip.GetBindingConstant().genericBindings.push_back(
                GenericBinding{ComputeCRC32(path, 1), kBindTransformPosition, 0, kTypeRecordTransform.persistentTypeID, 0, 0, 0});
    }
}

TEST_F(AnimationGraphTest, AvatarMaskedLayersWriteOnlyTheirTransforms)
{
    AnimationClip low(kMemAnimation), high(kMemAnimation);
    MakeTwoBoneClip(low, 1.0f);
    MakeTwoBoneClip(high, 3.0f);
    AnimationClip* clips[] = {&low, &high};
    AnimationSetBindings* bindings = CreateAnimationSetBindings(clips, 2, m_Heap);
    ASSERT_NE(nullptr, bindings);
    const AnimationSet& set = *bindings->clipBindings;
    EvaluationRecords records;
    records.Bind(set);
    const ValueConstant* entries = set.m_ValuesConstant->m_ValueArray.Get();
    // The order of values in the merged set is not assumed: each is looked up by its path hash,
    // and its entry's m_Index then gives the slot in the position array. A negative result is
    // ruled out before it serves as an index.
    const int32_t a = ValueArrayConstant::FindValueIndex(set.m_ValuesConstant, ComputeCRC32("A", 1));
    const int32_t b = ValueArrayConstant::FindValueIndex(set.m_ValuesConstant, ComputeCRC32("B", 1));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    struct Entry
    {
        const char* path;
        float weight;
    };
    struct Case
    {
        const char* name;
        std::vector<Entry> mask;
        bool additive;
        float weight;
        float expectedA;
        float expectedB;
    };
    // An empty mask limits nothing, but once a mask names a transform, one it does not name is
    // left out just like one at weight 0 and keeps the base value 1. B at half weight gives 1 +
    // 0.5 x (3 - 1) = 2; the additive layer on A gives 1 + 0.5 x 3 = 2.5.
    const Case cases[] = {
        {"no mask: the layer covers both", {}, false, 1.0f, 3.0f, 3.0f},
        {"A in, B at weight 0", {{"A", 1.0f}, {"B", 0.0f}}, false, 1.0f, 3.0f, 1.0f},
        {"B not named at all", {{"A", 1.0f}}, false, 1.0f, 3.0f, 1.0f},
        {"only B, at half weight", {{"B", 1.0f}}, false, 0.5f, 1.0f, 2.0f},
        {"an additive layer masked to A", {{"A", 1.0f}}, true, 0.5f, 2.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AvatarMask mask(kMemAnimation);
        mask.SetTransformCount(int32_t(c.mask.size()));
        for (size_t i = 0; i < c.mask.size(); ++i)
        {
            mask.SetTransformPath(int32_t(i), c.mask[i].path);
            mask.SetTransformWeight(int32_t(i), c.mask[i].weight);
        }
        AnimationLayerMixerPlayable& layers = Add<AnimationLayerMixerPlayable>(2);
        Feed(Clip(low), layers, 0, 1.0f);
        Feed(Clip(high), layers, 1, c.weight);
        layers.SetLayerAdditive(1, c.additive);
        layers.SetLayerMaskFromAvatarMask(1, mask);
        DeallocateCachesRecursive(layers);
        AllocateCachesRecursive(layers, records.constant);
        AnimationEvaluationTarget target{records.output, false};
        layers.ProcessAnimation(records.constant, m_Input, target);
        const float4* positions = records.output->m_Values->m_PositionValues.Get();
        const float4& atA = positions[entries[a].m_Index];
        const float4& atB = positions[entries[b].m_Index];
        EXPECT_FLOAT_EQ(c.expectedA, atA.x);
        EXPECT_FLOAT_EQ(c.expectedA, atA.z);
        EXPECT_FLOAT_EQ(c.expectedB, atB.x);
        EXPECT_FLOAT_EQ(c.expectedB, atB.y);
    }
    DestroyAnimationSetBindings(bindings, m_Heap);
}

TEST_F(AnimationGraphTest, MixerAccumulatesItsInputsMotionByWeight)
{
    // Over the same quarter second one clip moves 0.5 along x, the other 1.0.
    AnimationClip slow(kMemAnimation), fast(kMemAnimation);
    MakeRampClip(slow, 0.0f, 2.0f, false, false);
    MakeRampClip(fast, 0.0f, 4.0f, false, false);
    AnimationClip* clips[] = {&slow, &fast};
    AnimationSetBindings* bindings = CreateAnimationSetBindings(clips, 2, m_Heap);
    ASSERT_NE(nullptr, bindings);
    EvaluationRecords records;
    records.Bind(*bindings->clipBindings);
    records.constant.m_HasRootMotion = true;
    AnimationEvaluationOutput* output = CreatePlayableEvaluationOutput(*records.constant.m_ValueConstant, true, false, true, m_Heap);

    struct Case
    {
        const char* name;
        float slowWeight;
        float fastWeight;
        double fastDelay;
        float expectedX;
    };
    // The even blend is 0.5 x 0.5 + 0.5 x 1 = 0.75. Two weights of 0.25 give 0.125 + 0.25 = 0.375,
    // where normalising would give 0.75 again. The delayed input takes its weight with it, leaving
    // 0.25 and not 0.5.
    const Case cases[] = {
        {"one input at full weight", 1.0f, 0.0f, 0.0, 0.5f},
        {"an even blend", 0.5f, 0.5f, 0.0, 0.75f},
        {"weights below 1 are not normalised", 0.25f, 0.25f, 0.0, 0.375f},
        {"a delayed input adds nothing", 0.5f, 0.5f, 1.0, 0.25f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationMixerPlayable& mixer = Add<AnimationMixerPlayable>(2);
        AnimationClipPlayable& a = Clip(slow);
        AnimationClipPlayable& b = Clip(fast);
        Feed(a, mixer, 0, c.slowWeight);
        Feed(b, mixer, 1, c.fastWeight);
        for (AnimationClipPlayable* clip : {&a, &b})
        {
            clip->SetTime(0.0);
            clip->AdvanceTime(0.0);
            clip->SetTime(0.25);
        }
        if (c.fastDelay > 0.0)
            b.SetDelay(c.fastDelay);
        DeallocateCachesRecursive(mixer);
        AllocateCachesRecursive(mixer, records.constant);
        ResetOutputMotion(*output);
        AnimationEvaluationTarget target{output, false};
        mixer.ProcessRootMotion(records.constant, m_Input, target);
        EXPECT_NEAR(c.expectedX, output->m_MotionOutput->m_Velocity.x, 1e-5f);
        // Weights that sum to 0.5 shorten the travel but must not shrink the rotation, so w is 1
        // in every case.
        EXPECT_NEAR(1.0f, output->m_MotionOutput->m_MotionX.q.w, 1e-5f) << "no turn";
    }
    DestroyPlayableEvaluationOutput(output, m_Heap);
    DestroyAnimationSetBindings(bindings, m_Heap);
}
