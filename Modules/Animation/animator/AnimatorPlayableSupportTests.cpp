// The playable that really feeds an Animator's port through pass-through playables, and the list
// of renderers whose material properties an Animator's bindings animate.
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/legacy/SampleAnimation.h"

using namespace AnimatorTestSupport;

// ResolveSourcePlayable walks from a pass-through playable to the animation playable that supplies
// a given output port. Output port N of a pass-through is read as its input N, and the port
// recorded on that input's connection becomes the port for the next step.
TEST_F(AnimatorTest, ResolveSourcePlayableFollowsPassThroughPlayablesByTheirRecordedPorts)
{
    PlayableGraph& graph = NewGraph();
    // outer (pass-through) <- middle (pass-through) <- {first, second} (animation playables);
    // outer's input records middle's output port 1, so following outer reaches second.
    RecordingPlayable& outer = NewPlayable(graph);
    RecordingPlayable& middle = NewPlayable(graph);
    RecordingPlayable& empty = NewPlayable(graph);
    Playable* first = ::NewPlayable<Playable>(int32_t(kPlayableOutputAnimation));
    Playable* second = ::NewPlayable<Playable>(int32_t(kPlayableOutputAnimation));
    graph.AddPlayable(*first);
    graph.AddPlayable(*second);
    ASSERT_TRUE(Feed(*first, middle));
    ASSERT_TRUE(Feed(*second, middle));
    // Gives middle a second output, so that port 1 exists for the connection to outer that
    // follows.
    middle.SetOutputCount(2);
    ASSERT_TRUE(Feed(middle, outer, 1));
    // An input slot whose source was disconnected.
    RecordingPlayable& holed = NewPlayable(graph);
    Playable* spare = ::NewPlayable<Playable>(int32_t(kPlayableOutputAnimation));
    graph.AddPlayable(*spare);
    ASSERT_TRUE(Feed(*spare, holed));
    PlayableConnections::Disconnect(holed, 0);
    // The slot has to outlive the disconnect. With a count of 0 the last case would merely repeat
    // the one for a pass-through without inputs.
    ASSERT_EQ(1, holed.GetInputCount());

    struct Case
    {
        const char* name;
        PlayableHandle handle;
        int32_t port;
        Playable* expected;
    };
    // Outer port 0 is the two-step case: outer's input 0 holds middle with recorded port 1, and
    // middle's input 1 holds second. Dropping the recorded port would give first instead. The
    // animation playable is asked for port 5 to show that the port plays no part once the source
    // itself is reached.
    const Case cases[] = {
        {"invalid handle", PlayableHandle::Null(), 0, nullptr},
        {"an animation playable is its own source", first->GetHandle(), 5, first},
        {"middle port 0", middle.GetHandle(), 0, first},
        {"middle port 1", middle.GetHandle(), 1, second},
        {"a negative port counts as 0", middle.GetHandle(), -1, first},
        {"middle port out of range", middle.GetHandle(), 2, nullptr},
        {"outer follows the recorded port", outer.GetHandle(), 0, second},
        {"outer port out of range", outer.GetHandle(), 1, nullptr},
        {"a pass-through without inputs", empty.GetHandle(), 0, nullptr},
        {"a disconnected input", holed.GetHandle(), 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ResolveSourcePlayable(c.handle, c.port)) << c.name;
}

// Collection compares a renderer with the one listed just before it, not with the whole list. A
// renderer can therefore appear more than once, and the order of the curves decides the result.
TEST_F(AnimatorTest, AnimatedPropertyRenderersSkipOnlyConsecutiveRepeats)
{
    GameObject* a = m_Objects.MakeGameObject("a");
    GameObject* b = m_Objects.MakeGameObject("b");
    // The helper fills in the kind and the target object and leaves the other two pointers null,
    // so the cases depend on those two fields alone.
    auto curve = [](uint32_t kind, Object* object) { return BoundCurve{nullptr, kind, nullptr, object}; };
    struct Case
    {
        const char* name;
        std::vector<BoundCurve> curves;
        std::vector<int32_t> expected;
    };
    // In the mixed run the float curve on b is skipped before the comparison, so the two curves on
    // a still count as neighbours and give one entry. With a, b, a as renderer curves each entry
    // differs from the one before it, which gives three. The first row shows that
    // kBindRendererFirst curves are not listed, and the last that a leading ID of 0 is kept, not
    // mistaken for a repeat.
    const Case cases[] = {
        {"no material properties", {curve(kBindFloat, a), curve(kBindRendererFirst, a)}, {}},
        {"a run of one renderer", {curve(kBindRendererSecond, a), curve(kBindRendererSecond, a)}, {a->GetInstanceID()}},
        {"other kinds do not break a run", {curve(kBindRendererSecond, a), curve(kBindFloat, b), curve(kBindRendererSecond, a)}, {a->GetInstanceID()}},
        {"separated runs list the renderer twice",
            {curve(kBindRendererSecond, a), curve(kBindRendererSecond, b), curve(kBindRendererSecond, a)},
            {a->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID()}},
        {"a missing object is 0", {curve(kBindRendererSecond, nullptr), curve(kBindRendererSecond, b)}, {0, b->GetInstanceID()}},
    };
    for (const Case& c : cases)
    {
        // The bindings hold just a pointer to the curves and a count, so this vector has to stay
        // alive until the collection below has run.
        std::vector<BoundCurve> curves = c.curves;
        AnimatorGenericBindings bindings;
        bindings.floatBoundCurveCount = uint32_t(curves.size());
        bindings.floatBoundCurves = curves.data();
        dynamic_array<int32_t> renderers(kMemTempAlloc);
        CollectAnimatedPropertyRenderers(bindings, renderers);
        EXPECT_EQ(c.expected, std::vector<int32_t>(renderers.begin(), renderers.end())) << c.name;
    }

    // A generic Animator whose clips animate no renderer lists none after binding.
    Animator* animator = MakeAnimator("Root");
    // An Animator that failed to bind could also have an empty list, so binding is checked first.
    ASSERT_TRUE(animator->IsInitialized());
    EXPECT_TRUE(animator->GetAnimatedPropertyRenderers().empty());
}

// Clip weights are followed through three situations: a single state holding the full weight, a
// cross-fade splitting it between two states, and queries that have no valid layer or controller
// to answer them.
TEST_F(AnimatorTest, ClipInfoOfTheCurrentAndNextStatesShareTheTransitionWeight)
{
    Animator* animator = MakeAnimator("Root");
    // A zero-length step evaluates the default state, Idle, without moving its time.
    animator->Update(0.0f);
    auto infos = [&](bool next) {
        dynamic_array<AnimatorClipInfoEntry> list(kMemTempAlloc);
        animator->GetAnimatorClipInfo(0, next, list);
        return std::vector<AnimatorClipInfoEntry>(list.begin(), list.end());
    };
    ASSERT_EQ(1, animator->GetAnimatorClipInfoCount(0, false));
    EXPECT_EQ(0, animator->GetAnimatorClipInfoCount(0, true)) << "no transition";
    std::vector<AnimatorClipInfoEntry> current = infos(false);
    ASSERT_EQ(1u, current.size());
    EXPECT_EQ(m_Idle->GetInstanceID(), current[0].clipInstanceID);
    EXPECT_FLOAT_EQ(1.0f, current[0].weight);
    EXPECT_TRUE(infos(true).empty());

    // Half-way through a one-second cross-fade the two states share the pose.
    animator->CrossFade(int32_t(kRunState), 1.0f, 0, 0.0f, 0.0f);
    // The zero-length step takes up the cross-fade request, so the following 0.5 s counts against
    // the one-second transition and leaves it half done.
    animator->Update(0.0f);
    animator->Update(0.5f);
    ASSERT_TRUE(animator->IsInTransition(0));
    current = infos(false);
    const std::vector<AnimatorClipInfoEntry> next = infos(true);
    ASSERT_EQ(1u, current.size());
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(m_Idle->GetInstanceID(), current[0].clipInstanceID);
    EXPECT_EQ(m_Run->GetInstanceID(), next[0].clipInstanceID);
    // The exact split is left open: both states must contribute, and together they must make up
    // the whole weight.
    EXPECT_GT(current[0].weight, 0.0f);
    EXPECT_GT(next[0].weight, 0.0f);
    EXPECT_NEAR(1.0f, current[0].weight + next[0].weight, 1e-5f);

    // An invalid layer reports itself and answers nothing; an Animator without a controller too.
    LogTestCapture log;
    EXPECT_EQ(0, animator->GetAnimatorClipInfoCount(4, false));
    const std::vector<std::string> texts = log.ListenedTexts();
    // The text is searched for among all captured messages, so other log output during the call
    // does not fail the test.
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), std::string("Invalid Layer Index '4'")));
    // Layer 0 reported one clip earlier, so a count of 0 now comes from the missing controller and
    // not from the layer index.
    animator->SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(0, animator->GetAnimatorClipInfoCount(0, false));
    dynamic_array<AnimatorClipInfoEntry> none(kMemTempAlloc);
    animator->GetAnimatorClipInfo(0, false, none);
    EXPECT_TRUE(none.empty());
}

// An output in another graph can target the same Animator. Binding then has to cover the clips of
// both outputs, or the foreign clip's path would have no place in the pose.
TEST_F(AnimatorTest, AForeignOutputsClipsAreBoundThroughTheMergedSet)
{
    Animator* animator = MakeAnimator("Root");
    GameObject* other = m_Objects.MakeGameObject("Other", animator->GetGameObjectPtr());
    AnimationClip* lift = m_Objects.Make<AnimationClip>();
    MakeMoveClip(*lift, 4.0f, "Other");
    lift->OnLoaded();

    PlayableGraph& graph = NewGraph();
    AnimationClipPlayable* playable = ::NewPlayable<AnimationClipPlayable>();
    graph.AddPlayable(*playable);
    playable->SetClip(lift);
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(graph, ComputeOutputNameHash("director"));
    ASSERT_NE(nullptr, output);
    output->SetTarget(animator);
    output->SetSourcePlayable(playable);
    // One output is the Animator's own and the other is the "director" output that was just
    // pointed at it.
    ASSERT_EQ(2u, animator->GetOutputs().size());
    ASSERT_TRUE(animator->EnsureBound());
    // The own controller's clips and the foreign clip: both outputs' paths are bound.
    const dynamic_array<AnimationClip*>& clips = animator->GetAnimationClips();
    EXPECT_NE(clips.end(), std::find(clips.begin(), clips.end(), lift));
    EXPECT_NE(clips.end(), std::find(clips.begin(), clips.end(), m_Idle));

    // The clip moves Other to x = 4 over one second, so time 0.5 gives the 2.0 expected below.
    playable->SetTime(0.5);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    // The own and the foreign output live in different graphs. Each graph gets a new frame and is
    // evaluated before UpdateAnimators combines the outputs.
    for (PlayableGraph* g : {animator->GetGraphHandle().Resolve(), &graph})
    {
        g->IncrementFrameId();
        g->EvaluateOutputs(kEvaluationUpdate, 0.0, 0, 0, 0);
    }
    outputs.push_back(animator->GetOutputHandle().Resolve());
    outputs.push_back(output);
    UpdateAnimators(outputs, true, true, false);
    EXPECT_NEAR(2.0f, other->GetTransform()->GetLocalPosition().x, 1e-3f) << "the foreign clip's path is animated";

    // Back to the own output alone, the controller's own set binds the own clips again.
    output->SetTarget(nullptr);
    // Removing the target changes the set of outputs, so the bindings are brought up to date
    // before the next update.
    ASSERT_TRUE(animator->EnsureBound());
    animator->Update(0.25f);
    // Idle moves the child by 2 per second, and 0.25 s of it gives 0.5.
    EXPECT_NEAR(0.5f, Child(*animator)->GetLocalPosition().x, 1e-3f);
}

// Sampling writes a clip's pose to the transforms while the state machine, its time and the
// parameters stay as they were.
TEST_F(AnimatorTest, SamplingAClipPosesTheHierarchyAndLeavesTheAnimatorAsItWas)
{
    Animator* animator = MakeAnimator("Root");
    animator->Update(0.0f);
    ASSERT_EQ(kRecorderOffline, animator->GetRecorderMode());
    animator->SetFloat(int32_t(kSpeedID), 0.75f);
    uint32_t before[9];
    // The snapshot is taken after the parameter is set, so that change cannot show up as a
    // difference later.
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, before));

    struct Case
    {
        AnimationClip* clip;
        float time;
        float x;
    };
    // Run moves the child by 10 per second and Idle by 2, so Run at 0.5 gives 5 and Idle at 0.25
    // gives 0.5. The repeated row samples the same clip and time twice, and the later rows switch
    // clips and back, so left-over state from an earlier sample would show.
    for (const Case& c : {Case{m_Run, 0.5f, 5.0f}, Case{m_Run, 0.5f, 5.0f}, Case{m_Idle, 0.25f, 0.5f}, Case{m_Run, 1.0f, 10.0f}})
    {
        SCOPED_TRACE(c.time);
        EXPECT_TRUE(SampleClipIntoAnimator(*animator, c.clip, c.time)) << "compiled muscle data";
        EXPECT_NEAR(c.x, Child(*animator)->GetLocalPosition().x, 1e-3f);
        // The flag marks a sample in progress and has to be clear again once the call returns.
        EXPECT_EQ(0u, animator->GetStateFlags() & kAnimatorSamplingClip);
    }
    // The live Animator was not touched: still bound, in Idle at its time, the parameter kept.
    EXPECT_TRUE(animator->IsInitialized());
    uint32_t after[9];
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, after));
    // A byte-wise comparison covers the whole state info, including the state's time.
    EXPECT_EQ(0, std::memcmp(before, after, sizeof(before)));
    float speed = 0.0f;
    animator->GetFloat(int32_t(kSpeedID), speed);
    EXPECT_EQ(0.75f, speed);
    // The next frame plays Idle from where it was, overriding the sampled pose.
    animator->Update(0.5f);
    // Idle was still at time 0, so 0.5 s brings the child to 1.0. The last sample had left it at
    // 10.
    EXPECT_NEAR(1.0f, Child(*animator)->GetLocalPosition().x, 1e-3f);

    // A legacy clip, no clip and an Animator without a controller write nothing.
    AnimationClip* legacy = m_Objects.Make<AnimationClip>();
    MakeMoveClip(*legacy, 7.0f);
    legacy->SetLegacy(true);
    // At 0.5 the legacy clip would put the child at 3.5, so an unchanged 1.0 below shows that
    // nothing was written.
    EXPECT_FALSE(SampleClipIntoAnimator(*animator, legacy, 0.5f));
    EXPECT_FALSE(SampleClipIntoAnimator(*animator, nullptr, 0.5f));
    EXPECT_NEAR(1.0f, Child(*animator)->GetLocalPosition().x, 1e-3f);
    animator->SetRuntimeAnimatorController(nullptr);
    // Read after the controller is removed, so the exact comparison covers the sampling call alone
    // and not any effect of the removal.
    const float unposed = Child(*animator)->GetLocalPosition().x;
    EXPECT_FALSE(SampleClipIntoAnimator(*animator, m_Run, 0.5f));
    EXPECT_EQ(unposed, Child(*animator)->GetLocalPosition().x);
}

TEST_F(AnimatorTest, SamplingKeepsItsOwnControllerRecordsAndReachesTheParametersAndTheLegacyCall)
{
    // The child's x runs 0 -> 4 and the Animator's own "Speed" 0 -> 8 over one second.
    AnimationClip* driving = m_Objects.Make<AnimationClip>();
    {
        // Two frames of four curves: the child's x, y and z, then Speed. The second frame is 4, 0,
        // 0, 8.
        const float values[8] = {0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 8.0f};
        MakeTwoFrameClip(*driving, values, 4);
        // Appended after the position binding, so it takes the fourth curve.
        driving->GetBindingConstant().genericBindings.push_back(GenericBinding{0, kSpeedID, 0, kTypeRecordAnimator.persistentTypeID, 0, 0, 0});
    }
    Animator* animator = MakeAnimator("Root");
    animator->Update(0.0f);
    animator->SetFloat(int32_t(kSpeedID), 0.75f);
    EXPECT_EQ(nullptr, animator->GetSamplingControllerConstant()) << "no record before the first sample";

    // The hook lets the legacy entry point reach the Animator. It is removed again below, both to
    // test the call without it and to leave no hook for later tests.
    InstallAnimatorClipSampling(true);
    // The times go backwards and then repeat: x is 2, 1, 1 and Speed 4, 2, 2. Each result must
    // come from the requested time, not from the previous sample.
    for (float time : {0.5f, 0.25f, 0.25f})
    {
        SCOPED_TRACE(time);
        // The legacy one-shot call hands the non-legacy clip to the Animator (no binder needed).
        SampleAnimation(*animator->GetGameObjectPtr(), *driving, time, 0);
        EXPECT_NEAR(4.0f * time, Child(*animator)->GetLocalPosition().x, 1e-3f);
        const ControllerConstant* constant = animator->GetSamplingControllerConstant();
        const ControllerMemory* memory = animator->GetSamplingControllerMemory();
        ASSERT_NE(nullptr, constant);
        ASSERT_NE(nullptr, memory);
        EXPECT_EQ(1u, constant->m_LayerCount) << "one layer, one state";
        const ValueArrayConstant* layout = constant->m_Values.Get();
        const ValueArray* parameters = memory->m_Values.Get();
        ASSERT_NE(nullptr, layout);
        ASSERT_NE(nullptr, parameters);
        // No expected value is negative, so a Speed entry missing from the layout fails the check.
        float sampledSpeed = -1.0f;
        // The layout gives each parameter an ID and an index into the array of its own type. The
        // float is read through m_Index, not through the loop position.
        for (uint32_t p = 0; p < layout->m_ValueCount; ++p)
            if (layout->m_ValueArray.Get()[p].m_ID == kSpeedID)
                sampledSpeed = parameters->m_FloatValues[layout->m_ValueArray.Get()[p].m_Index];
        EXPECT_NEAR(8.0f * time, sampledSpeed, 1e-3f) << "the clip's Animator curve lands in the sampling memory";
        float liveSpeed = 0.0f;
        animator->GetFloat(int32_t(kSpeedID), liveSpeed);
        EXPECT_EQ(0.75f, liveSpeed) << "the live parameter is untouched";
        EXPECT_TRUE(animator->IsInitialized());
    }
    InstallAnimatorClipSampling(false);
    // Without the Animator's hook the legacy call says so and walks its curves (none here).
    LogTestCapture capture;
    SampleAnimation(*animator->GetGameObjectPtr(), *driving, 1.0f, 0);
    // The clip at 1.0 would give 4, so 1.0 is what the last hooked sample at 0.25 left behind.
    EXPECT_NEAR(1.0f, Child(*animator)->GetLocalPosition().x, 1e-3f);
    ASSERT_EQ(1u, capture.listened.size());
    // A find result of 0 means the message begins with this text.
    EXPECT_EQ(0u, std::string(capture.listened[0].text).find("Non-Legacy animations cannot be sampled"));
}

TEST_F(AnimatorTest, SamplingWritesEveryParameterKindByItsTypeAndLeavesTheLiveOnes)
{
    // Over one second the child's x runs 0 -> 4 and the Animator's own curves run Speed 0 -> 8,
    // Count 0 -> 4 (a float curve onto an int), Flag and Jump 0 -> 1 (onto a bool and a trigger).
    AnimationClip* driving = m_Objects.Make<AnimationClip>();
    {
        constexpr uint32_t kCurves = 7;
        // Seven values per frame: three for the position, then Speed, Count, Flag and Jump. The
        // first seven are all zero.
        const float values[2 * kCurves] = {0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 8, 4, 1, 1};
        MakeTwoFrameClip(*driving, values, kCurves);
        // The IDs must follow the order of the last four curves, since bindings and curves are
        // matched by position.
        for (uint32_t id : {kSpeedID, kCountID, kFlagID, kJumpID})
            driving->GetBindingConstant().genericBindings.push_back(GenericBinding{0, id, 0, kTypeRecordAnimator.persistentTypeID, 0, 0, 0});
    }
    Animator* animator = MakeAnimator("Root");
    animator->Update(0.0f);
    // The live Count of 7 and Flag of false differ from sampled values, so a sample leaking into
    // the live parameters would be seen.
    animator->SetInteger(int32_t(kCountID), 7);
    animator->SetBool(int32_t(kFlagID), false);

    struct Case
    {
        float time;
        float speed;
        int32_t count;
        bool flag;
        bool jump;
    };
    // 0.3 s: Count 1.2 rounds to 1; the bool and trigger curves at 0.3 are set.
    const Case cases[] = {{0.0f, 0.0f, 0, false, false}, {0.5f, 4.0f, 2, true, true}, {0.3f, 2.4f, 1, true, true}, {0.5f, 4.0f, 2, true, true}};
    // The 0.5 row comes back after 0.3, so a value kept from the sample in between would fail.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        SampleClipIntoAnimator(*animator, driving, c.time);
        EXPECT_NEAR(4.0f * c.time, Child(*animator)->GetLocalPosition().x, 1e-3f);
        const ValueArrayConstant* layout = animator->GetSamplingControllerConstant()->m_Values.Get();
        const ValueArray* parameters = animator->GetSamplingControllerMemory()->m_Values.Get();
        ASSERT_NE(nullptr, layout);
        ASSERT_NE(nullptr, parameters);
        int found = 0;
        for (uint32_t p = 0; p < layout->m_ValueCount; ++p)
        {
            const ValueConstant& entry = layout->m_ValueArray.Get()[p];
            if (entry.m_ID == kSpeedID)
            {
                EXPECT_NEAR(c.speed, parameters->m_FloatValues[entry.m_Index], 1e-3f);
            }
            else if (entry.m_ID == kCountID)
            {
                EXPECT_EQ(c.count, parameters->m_IntValues[entry.m_Index]);
            }
            else if (entry.m_ID == kFlagID)
            {
                EXPECT_EQ(c.flag, parameters->m_BoolValues[entry.m_Index]);
            }
            else if (entry.m_ID == kJumpID)
            {
                // A trigger is stored in the bool array next to the ordinary bools, at its own
                // index.
                EXPECT_EQ(c.jump, parameters->m_BoolValues[entry.m_Index]);
            }
            else
            {
                // Other layout entries are passed over without being counted, so found reaches 4
                // only through the driven parameters.
                continue;
            }
            ++found;
        }
        EXPECT_EQ(4, found) << "every parameter kind is in the sampling memory";
        int32_t count = 0;
        // Starting from true means the getters have to write false for the checks below to pass.
        bool flag = true, jump = true;
        animator->GetInteger(int32_t(kCountID), count);
        animator->GetBool(int32_t(kFlagID), flag);
        animator->GetBool(int32_t(kJumpID), jump);
        EXPECT_EQ(7, count) << "the live parameters are untouched";
        EXPECT_FALSE(flag);
        EXPECT_FALSE(jump);
        EXPECT_TRUE(animator->IsInitialized());
    }
}
