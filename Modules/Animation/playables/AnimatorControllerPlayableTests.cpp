// The controller playable over a real compiled controller: two states playing clips of constant
// value 1 and 3, a transition when the float parameter "Speed" rises above 0.5, checked frame by
// frame (state, transition, layer output, state messages); the recorded memory copied to another
// address and restored there; and a controller without a constant.
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/animator/AnimationEvent.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/playables/AnimationMixerPlayable.h"
#include "Modules/Animation/playables/AnimationPlayableTestSupport.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Playables/PlayableTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/BlobWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace StateMachineTest;
using namespace AnimationPlayableTest;

namespace
{
    // Plain numbers take the place of name hashes. They are ids, not positions: kIdle is 10 but
    // sits at state index 0, and kWalk at index 1, which is what the tests compare
    // m_CurrentStateIndex with.
    constexpr uint32_t kSpeed = 2;
    constexpr uint32_t kIdle = 10;
    constexpr uint32_t kWalk = 11;
    // The plan's one state machine on one layer; `edit` may change the built machine before it
    // is copied into the controller.
    template<class Edit>
    void AttachConstant(AnimatorController& controller, const MachinePlan& plan, const std::vector<ParameterPlan>& parameterPlans, Edit edit)
    {
        // Everything is built in a scratch allocator that dies with this function. The controller
        // therefore gets a full copy in its own blob allocator, and no pointer into the scratch
        // memory may survive.
        BlobAllocator scratch(kMemTempAlloc);
        StateMachineConstant* machine = BuildStateMachine(plan, scratch);
        // The edit has to run before the copy, and anything it adds must come from the allocator
        // it is handed, so that the copy picks it up along with the machine.
        edit(*machine, scratch);
        ValueArrayConstant* parameters = BuildParameters(parameterPlans, scratch);
        // The default values are laid out from the parameter list, so both must come from the same
        // plans for an entry's index to land in the right array.
        ValueArray* defaults = AllocateValueArray(*parameters, scratch);
        LayerConstant* layer = CreateLayerConstant(0, 0, scratch);
        ControllerConstant* built = CreateControllerConstant(1, &layer, 1, &machine, parameters, defaults, scratch);
        uint32_t size = 0;
        ControllerConstant* copy = CopyConstantBlob(*built, controller.GetBlobAllocator(), &size);
        controller.SetControllerConstant(copy, size);
    }
    // Idle (clip 0) goes to Walk (clip 1) over 0.25 s once Speed > 0.5.
    void AttachTwoStateConstant(AnimatorController& controller)
    {
        MachinePlan plan;
        // The 1 is the index of the destination in plan.states, not the id kWalk. The condition
        // compares strictly, so a Speed of exactly 0.5 keeps Idle.
        TransitionPlan toWalk{1, {{kConditionModeGreater, kSpeed, 0.5f}}};
        toWalk.duration = 0.25f;
        toWalk.fixed = true;
        plan.states = {StatePlan{kIdle, 0, {toWalk}}, StatePlan{kWalk, 1}};
        AttachConstant(controller, plan, {{kSpeed, kValueTypeFloat}}, [](StateMachineConstant&, BlobAllocator&) {});
    }

    // Fixture with a two-clip controller, a graph and a set of evaluation records. Tests alternate
    // two steps: Frame advances the state machines through PrepareFrame, and Evaluate then
    // produces the animated value from the state they reached. Parameters have to be set before
    // Frame to count in that frame.
    class ControllerPlayableTest : public DirectorTest
    {
    protected:
        void SetUp() override
        {
            DirectorTest::SetUp();
            EnsureEngineClassesNumbered();
            m_Idle = m_Objects.Make<AnimationClip>();
            m_Walk = m_Objects.Make<AnimationClip>();
            // The clips hold constant values, so the output shows the blend directly: a Walk
            // weight of w gives 1 + 2w, and clip time has no influence on it.
            MakeConstantClip(*m_Idle, 1.0f, 1.0f, true);
            MakeConstantClip(*m_Walk, 3.0f, 1.0f, true);
            m_Controller = MakeController(*m_Idle, *m_Walk);
            ASSERT_NE(nullptr, m_Controller->GetAnimationSetBindings());
            // The records take their layout from this controller's bindings. A test that builds a
            // controller with other bindings has to bind records of its own.
            m_Records.Bind(*m_Controller->GetAnimationSetBindings()->clipBindings);
            m_Graph = &NewGraph();
        }
        AnimatorController* MakeController(AnimationClip& idle, AnimationClip& walk)
        {
            return MakeController(idle, walk, [](AnimatorController& controller) { AttachTwoStateConstant(controller); });
        }
        template<class Attach>
        AnimatorController* MakeController(AnimationClip& idle, AnimationClip& walk, Attach attach)
        {
            AnimatorController* controller = m_Objects.Make<AnimatorController>();
            controller->SetName("two states");
            // The constant and the clip list must be complete before OnLoaded, which comes last.
            // Idle is pushed first and Walk second because the state plans refer to clips by their
            // position, 0 and 1.
            attach(*controller);
            controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(idle.GetInstanceID()));
            controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(walk.GetInstanceID()));
            controller->OnLoaded();
            return controller;
        }

        AnimatorControllerPlayable& NewControllerPlayable(RuntimeAnimatorController* controller)
        {
            AnimatorControllerPlayable* playable = ::NewPlayable<AnimatorControllerPlayable>();
            // The playable joins the graph before it receives its controller, so that setting the
            // controller can already act on the graph, as the worker thread test checks.
            m_Graph->AddPlayable(*playable);
            playable->SetAnimatorController(controller);
            return *playable;
        }
        void Frame(AnimatorControllerPlayable& playable, float deltaTime)
        {
            // Each call takes a fresh frame id from the fixture, so successive calls count as
            // different frames even with a delta time of 0.
            PlayableFrameInfo info = MakeFrameInfo(++m_FrameId, deltaTime, 0, 0, kEvaluationUpdate, 0);
            PlayableVisit visit{&info, &playable, nullptr, 0, 0, deltaTime, 1.0f, 0};
            playable.PrepareFrame(visit);
        }
        float Evaluate(AnimatorControllerPlayable& playable, AnimationEvaluationInput input = {})
        {
            return Evaluate(playable, m_Records, input);
        }
        static float Evaluate(AnimatorControllerPlayable& playable, EvaluationRecords& records, AnimationEvaluationInput input)
        {
            // Caches are released and allocated anew for each evaluation, which covers a sub-graph
            // whose clips changed since the last frame. Only the first float of the output is
            // returned, since the test clips animate that single value.
            DeallocateCachesRecursive(playable);
            AllocateCachesRecursive(playable, records.constant);
            AnimationEvaluationTarget target{records.output, false};
            playable.ProcessRootMotion(records.constant, input, target);
            playable.ProcessAnimation(records.constant, input, target);
            return records.output->m_Values->m_FloatValues[0];
        }
        void SetSpeed(AnimatorControllerPlayable& playable, float speed)
        {
            // Writes the value memory directly instead of calling SetFloat, so no curve or type
            // check can stand in the way. Index 0 is right because Speed is the only float in
            // these controllers.
            ValueArray& values = *playable.GetControllerMemory()->m_Values;
            values.m_FloatValues[0] = speed;
        }

        SceneObjects m_Objects;
        AnimationClip* m_Idle = nullptr;
        AnimationClip* m_Walk = nullptr;
        AnimatorController* m_Controller = nullptr;
        EvaluationRecords m_Records;
        // Short names for parts of m_Records, which must be declared above them since members are
        // initialised in order of declaration. m_Output refers to the pointer itself, so it
        // follows when Bind sets the pointer later in SetUp.
        AnimationEvaluationConstant& m_Constant = m_Records.constant;
        AnimationEvaluationOutput*& m_Output = m_Records.output;
        PlayableGraph* m_Graph = nullptr;
        uint64_t m_FrameId = 0;
    };
}

TEST_F(ControllerPlayableTest, TwoStatesCrossFadeOnAFloatParameterFrameByFrame)
{
    AnimatorControllerPlayable& playable = NewControllerPlayable(m_Controller);
    // Fatal, because the rest of the test dereferences the layer mixer and the state machine
    // memory of a valid playable.
    ASSERT_TRUE(playable.IsValid());
    ASSERT_NE(nullptr, playable.GetLayerMixer());
    EXPECT_EQ(1, playable.GetLayerCount());
    EXPECT_FALSE(playable.NeedsRebind()) << "building the sub-graph is no topology change";
    EXPECT_EQ(kControllerNotStarted, playable.GetStartState());
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    playable.CollectAnimationClips(clips);
    ASSERT_EQ(2u, clips.size());

    // One frame's input and what it should lead to. A negative value is no real output but a
    // marker that the result should lie strictly between the previous value and 3.
    struct Step
    {
        float deltaTime;
        float speed;
        uint32_t current;
        bool inTransition;
        float value;
        int32_t startState;
    };
    // The transition starts in the frame the parameter rises and ends 0.25 s later.
    const Step steps[] = {
        {0.0f, 0.0f, 0, false, 1.0f, kControllerNotStarted},
        {0.1f, 0.0f, 0, false, 1.0f, kControllerFirstUpdate},
        {0.1f, 1.0f, 0, true, 1.0f, kControllerRunning},
        {0.1f, 1.0f, 0, true, -1.0f, kControllerRunning},
        {0.1f, 1.0f, 0, true, -1.0f, kControllerRunning},
        {0.1f, 1.0f, 1, false, 3.0f, kControllerRunning},
        {0.1f, 0.0f, 1, false, 3.0f, kControllerRunning},
    };
    // Starts at Idle's constant value and then carries each result forward, so that the blend is
    // shown to rise from frame to frame without fixing its exact curve.
    float previous = 1.0f;
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(index++);
        SetSpeed(playable, step.speed);
        // The parameter is in place before the frame runs. In the third step Speed 1 starts the
        // transition with the output still at 1; 0.1 and 0.2 s into 0.25 s it blends; the next
        // frame passes the end and Walk is current. Speed falling back to 0 changes nothing, as
        // Walk has no transition out.
        Frame(playable, step.deltaTime);
        const StateMachineMemory& memory = *playable.GetLayerStateMemory(0);
        EXPECT_EQ(step.current, memory.m_CurrentStateIndex);
        EXPECT_EQ(step.inTransition, memory.m_InTransition);
        const float value = Evaluate(playable);
        if (step.value >= 0.0f)
        {
            EXPECT_FLOAT_EQ(step.value, value);
        }
        else
        {
            EXPECT_GT(value, previous) << "the blend moves towards Walk";
            EXPECT_LT(value, 3.0f);
        }
        previous = value;
        EXPECT_EQ(step.startState, playable.GetStartState());
        // Advanced after the checks, so a step sees the state left by the one before: not started,
        // then first update, then running, where it stays.
        playable.AdvanceStartState();
    }
    const StateMachineOutput* output = playable.GetStateMachineOutput(0);
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(kStateMessagesUpdate, output->m_CurrentStateMessages) << "Walk updates";

    // The layer's weight is 1 whatever the memory holds.
    playable.GetControllerMemory()->m_LayerWeights[0] = 0.25f;
    Frame(playable, 0.1f);
    EXPECT_FLOAT_EQ(1.0f, playable.GetLayerMixer()->GetInputWeight(0));

    // Setting the same controller again rebuilds nothing.
    AnimationLayerMixerPlayable* mixer = playable.GetLayerMixer();
    playable.SetAnimatorController(m_Controller);
    // Comparing the pointer is enough to show that the sub-graph was kept, as a rebuild would have
    // replaced the layer mixer.
    EXPECT_EQ(mixer, playable.GetLayerMixer());
}

// Saves in the middle of a transition, moves the copy twice, lets the live playable run on and
// restores. The state must come back although the address it was saved from is not the one it is
// restored from.
TEST_F(ControllerPlayableTest, RecordedStateRestoresFromACopyAtAnotherAddress)
{
    AnimatorControllerPlayable& playable = NewControllerPlayable(m_Controller);
    Frame(playable, 0.1f);
    SetSpeed(playable, 1.0f);
    Frame(playable, 0.1f);
    struct Recorded
    {
        uint32_t m_CurrentStateIndex, m_NextStateIndex;
        bool m_InTransition;
        float m_TransitionTime;
    };
    const StateMachineMemory& live = *playable.GetLayerStateMemory(0);
    // Values are copied out because live refers to the playable's own memory, which the following
    // frames and the restore change.
    const Recorded before{live.m_CurrentStateIndex, live.m_NextStateIndex, live.m_InTransition, live.m_TransitionTime};
    // Without a running transition the comparison after the restore would prove little, so the
    // test stops here if the second frame did not start one.
    ASSERT_TRUE(before.m_InTransition);

    MemLabelAllocatorAdapter recorder(kMemAnimation);
    const AnimatorControllerState saved = playable.SaveState();
    ASSERT_NE(nullptr, saved.block);
    ASSERT_GT(saved.size, 0u);
    // The frame goes through a buffer that is freed before the restore.
    void* first = recorder.Allocate(saved.size, 16);
    std::memcpy(first, saved.block, saved.size);
    void* second = recorder.Allocate(saved.size, 16);
    std::memcpy(second, first, saved.size);
    // The first buffer is overwritten before it is freed, so a pointer in the second copy that
    // still led back into it would meet garbage instead of plausible old data.
    std::memset(first, 0xCD, saved.size);
    recorder.Deallocate(first);

    SetSpeed(playable, 1.0f);
    // Five frames of 0.1 s outlast the 0.25 s transition. The live memory now has Walk as its
    // current state and differs clearly from the saved one.
    for (int i = 0; i < 5; ++i)
        Frame(playable, 0.1f);
    EXPECT_EQ(1u, playable.GetLayerStateMemory(0)->m_CurrentStateIndex);

    ASSERT_TRUE(playable.RestoreState(AnimatorControllerState{second, saved.size}));
    // The buffer is freed straight after the restore and before the checks, so the playable must
    // hold its own copy of the data by now.
    recorder.Deallocate(second);
    const StateMachineMemory& after = *playable.GetLayerStateMemory(0);
    EXPECT_EQ(before.m_CurrentStateIndex, after.m_CurrentStateIndex);
    EXPECT_EQ(before.m_NextStateIndex, after.m_NextStateIndex);
    EXPECT_EQ(before.m_InTransition, after.m_InTransition);
    // Compared exactly and not with a tolerance, because a restored float should have the same
    // bits as the saved one.
    EXPECT_EQ(before.m_TransitionTime, after.m_TransitionTime);
    EXPECT_FLOAT_EQ(1.0f, playable.GetControllerMemory()->m_Values->m_FloatValues[0]);
    EXPECT_TRUE(playable.GetControllerMemory()->m_InPlayback);
    // Recorded playback holds the state machines still.
    Frame(playable, 0.1f);
    // A frame of 0.1 s would normally move the transition on; an unchanged time shows that the
    // machine stood still in playback.
    EXPECT_EQ(before.m_TransitionTime, playable.GetLayerStateMemory(0)->m_TransitionTime);
    // A missing block is refused even though the size is a real one.
    EXPECT_FALSE(playable.RestoreState(AnimatorControllerState{nullptr, saved.size}));
}

TEST_F(ControllerPlayableTest, ControllerWithoutConstantLogsOnceAndStaysInvalid)
{
    AnimatorController* empty = m_Objects.Make<AnimatorController>();
    empty->SetName("broken");
    // Capturing has to start before the playable is created, since the message is logged while it
    // receives the controller.
    LogTestCapture capture;
    AnimatorControllerPlayable& playable = NewControllerPlayable(empty);
    ASSERT_EQ(1u, capture.listened.size());
    // A position of 0 means that the text begins with this sentence; what may follow it is left
    // open.
    EXPECT_EQ(0u, std::string(capture.listened[0].text).find("The Animator Controller (broken) you have used is not valid. Animations will not play"));
    EXPECT_FALSE(playable.IsValid());
    EXPECT_EQ(nullptr, playable.GetControllerMemory());
    EXPECT_EQ(nullptr, playable.GetLayerMixer());
    EXPECT_EQ(0, playable.GetLayerCount());
    EXPECT_EQ(nullptr, playable.GetStateMachinePlayable(0));
    Frame(playable, 0.1f);
    // The mask is cleared first, so a set entry afterwards could only come from this evaluation.
    m_Output->m_ValuesMask->Clear();
    Evaluate(playable);
    EXPECT_EQ(0, m_Output->m_ValuesMask->m_FloatValues[0]) << "the empty sub-graph writes nothing";
    // The count is still 1 after a frame and an evaluation, so the message is not repeated while
    // the playable runs.
    EXPECT_EQ(1u, capture.listened.size());
    EXPECT_EQ(nullptr, playable.SaveState().block);
}

TEST_F(ControllerPlayableTest, ParameterDrivenByAnAnimatorCurveStartsTheTransition)
{
    // Idle's one curve animates the Animator's own "Speed" at 1 instead of a renderer value.
    AnimationClip* driving = m_Objects.Make<AnimationClip>();
    MakeConstantClip(*driving, 1.0f, 1.0f, true);
    // The binding is redirected before the controller is built, because the controller's animation
    // set bindings are derived from its clips.
    driving->GetBindingConstant().genericBindings[0] = GenericBinding{0, kSpeed, 0, kTypeRecordAnimator.persistentTypeID, 0, 0, 0};
    AnimatorController* controller = MakeController(*driving, *m_Walk);
    const AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
    ASSERT_NE(nullptr, bindings);
    // Two bindings are expected because the clips no longer share one: the driving clip animates
    // Speed and Walk still animates the original value.
    ASSERT_EQ(2u, bindings->floatBindingCount);

    struct Case
    {
        const char* name;
        bool bindingsGiven;
        float expectedSpeed;
        bool expectedTransition;
    };
    const Case cases[] = {
        {"the curve drives the parameter", true, 1.0f, true},
        {"without the binding record no parameter follows a curve", false, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EvaluationRecords records;
        // Fresh records for each case, bound to this controller's clip bindings, since the
        // fixture's records match the other controller's layout.
        records.Bind(*bindings->clipBindings);
        records.constant.m_SetBindings = c.bindingsGiven ? bindings : nullptr;
        ValueArrayMask* everything = AllocateValueArrayMask(*bindings->clipBindings->m_ValuesConstant, records.heap);
        // A mask filled with 1 lets every value through, so in the second case the missing binding
        // record alone keeps the parameter at 0.
        everything->Fill(1);
        AnimationEvaluationInput input;
        input.m_EvaluationMask = everything;
        AnimatorControllerPlayable& playable = NewControllerPlayable(controller);
        Frame(playable, 0.1f);
        Frame(playable, 0.1f);
        // Two frames without an evaluation leave Speed at its default of 0. This shows that the
        // frames by themselves do not start the transition.
        ASSERT_FALSE(playable.GetLayerStateMemory(0)->m_InTransition);
        // Evaluation is what writes the curve's value into the parameter memory. The state machine
        // sees it one frame later, when 1 is above 0.5 and the transition starts.
        Evaluate(playable, records, input);
        EXPECT_EQ(c.expectedSpeed, playable.GetControllerMemory()->m_Values->m_FloatValues[0]);
        Frame(playable, 0.1f);
        EXPECT_EQ(c.expectedTransition, playable.GetLayerStateMemory(0)->m_InTransition);
        DestroyValueArrayMask(everything, records.heap);
    }
}

TEST_F(ControllerPlayableTest, TransitionClearsTheMatchTarget)
{
    AnimatorControllerPlayable& playable = NewControllerPlayable(m_Controller);
    // Supplies the match target, which the evaluation reaches through input.m_FrameInfo. The test
    // watches m_TargetIndex change from 2 to -1.
    AvatarInput frame;
    AnimationEvaluationInput input;
    input.m_FrameInfo = &frame;
    struct Step
    {
        float speed;
        int32_t expectedTarget;
    };
    // Set again before every frame: only a frame inside a transition drops it.
    const Step steps[] = {{0.0f, 2}, {0.0f, 2}, {1.0f, -1}, {1.0f, -1}};
    for (const Step& step : steps)
    {
        SetSpeed(playable, step.speed);
        Frame(playable, 0.1f);
        // Set after Frame and before Evaluate, so a cleared target can only be the work of the
        // evaluation. The third step shows that the frame which starts the transition already
        // counts as inside it.
        frame.m_TargetIndex = 2;
        Evaluate(playable, input);
        EXPECT_EQ(step.expectedTarget, frame.m_TargetIndex);
    }
}

TEST_F(ControllerPlayableTest, MainThreadStateMachineKeepsTheGraphOffTheWorkers)
{
    struct Case
    {
        const char* name;
        bool multiThreaded;
        bool expectedWorkerSafe;
    };
    const Case cases[] = {
        {"a multi-threaded controller", true, true},
        {"a main-thread controller", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new graph for each case, so that a playable from the case before has no influence on
        // whether the graph may run on workers.
        PlayableGraph& graph = NewGraph();
        // Changed before the controller is handed over, because this is the setting the playable's
        // answer is expected to follow.
        m_Controller->SetMultiThreadedStateMachine(c.multiThreaded);
        AnimatorControllerPlayable* playable = ::NewPlayable<AnimatorControllerPlayable>();
        graph.AddPlayable(*playable);
        // Establishes the starting point: a playable without a controller does not hold the graph
        // back, so a later change comes from SetAnimatorController.
        ASSERT_TRUE(graph.IsWorkerEvaluable());
        playable->SetAnimatorController(m_Controller);
        EXPECT_EQ(c.expectedWorkerSafe, playable->CanEvaluateOnWorkerThread());
        EXPECT_EQ(c.expectedWorkerSafe, graph.IsWorkerEvaluable());
        // Taking the controller away lets the graph back on the workers when it recomputes.
        playable->SetAnimatorController(nullptr);
        EXPECT_FALSE(playable->CanEvaluateOnWorkerThread()) << "no controller: nothing to run on a worker";
    }
}

TEST_F(ControllerPlayableTest, ClipEventWindowsFollowTheStatesThroughTheTransition)
{
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "OnStep";
    m_Idle->SetEvents(&event, 1);
    m_Walk->SetEvents(&event, 1);
    AnimatorControllerPlayable& playable = NewControllerPlayable(m_Controller);
    // One clip's expected entry: which clip, its weight, and the stretch of clip time from
    // previous to time that the frame covered.
    struct Window
    {
        bool walk;
        float weight;
        float previous;
        float time;
    };
    // Windows are listed in the order in which GatherClipStates returns them, Idle ahead of Walk,
    // as the comparison goes by position. The blend weights follow from the elapsed time: 0.1 of
    // 0.25 s gives Walk 0.4 and Idle 0.6, and 0.2 of 0.25 s gives 0.8 and 0.2.
    struct Step
    {
        float speed;
        std::vector<Window> windows;
    };
    // Idle from the start (its window reaching back past 0), the cross-fade over 0.25 s with
    // Walk gathered once it weighs; the exited Idle closes its window at weight 0, cut where the
    // transition ended (0.3 + 0.25) inside its last step; then Walk alone.
    const Step steps[] = {
        {0.0f, {{false, 1.0f, -1e-6f, 0.1f}}},
        {0.0f, {{false, 1.0f, 0.1f, 0.2f}}},
        {1.0f, {{false, 1.0f, 0.2f, 0.3f}}},
        {1.0f, {{false, 0.6f, 0.3f, 0.4f}, {true, 0.4f, -1e-6f, 0.1f}}},
        {1.0f, {{false, 0.2f, 0.4f, 0.5f}, {true, 0.8f, 0.1f, 0.2f}}},
        {1.0f, {{false, 0.0f, 0.5f, 0.55f}, {true, 1.0f, 0.2f, 0.3f}}},
        {1.0f, {{true, 1.0f, 0.3f, 0.4f}}},
    };
    // The caches are kept from frame to frame here, unlike in the Evaluate helper, which rebuilds
    // them each time. The first frame has none yet, so it has to allocate whatever the flags say.
    bool allocated = false;
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(index++);
        SetSpeed(playable, step.speed);
        Frame(playable, 0.1f);
        // The animator rebinds only what a changed clip flagged.
        if (!allocated || playable.NeedsRebind() || playable.GetSubtreeDirty())
        {
            DeallocateCachesRecursive(playable);
            AllocateCachesRecursive(playable, m_Constant);
            // Cleared by hand after the rebind. Left set, the flag would make every following
            // frame rebuild its caches and hide a missing NeedsRebind or dirty mark.
            playable.SetSubtreeDirty(false);
        }
        allocated = true;
        AnimationEvaluationTarget target{m_Output, false};
        AnimationEvaluationInput input;
        playable.ProcessRootMotion(m_Constant, input, target);
        playable.ProcessAnimation(m_Constant, input, target);
        dynamic_array<AnimationClipState> states(kMemTempAlloc);
        playable.GatherClipStates(1.0f, states);
        // The sizes must match before the loop, which indexes the expected windows by the number
        // of gathered states.
        ASSERT_EQ(step.windows.size(), states.size());
        for (size_t w = 0; w < states.size(); ++w)
        {
            const Window& expected = step.windows[w];
            EXPECT_EQ(expected.walk ? m_Walk : m_Idle, states[w].m_Clip);
            EXPECT_NEAR(expected.weight, states[w].m_Weight, 1e-5f);
            EXPECT_NEAR(expected.previous, states[w].m_PreviousTime, 1e-5f);
            EXPECT_NEAR(expected.time, states[w].m_Time, 1e-5f);
        }
        playable.AdvanceStartState();
    }
}

TEST_F(ControllerPlayableTest, ExitTimeLeadsIntoABlendTreeState)
{
    // Idle leaves at half its clip, without condition, for a state blending Idle's and Walk's
    // clips by Speed (thresholds 0 and 1).
    MachinePlan plan;
    // No condition and no duration: the exit time alone decides, and the state index changes in
    // the frame that takes the transition.
    TransitionPlan atHalf{1};
    atHalf.hasExitTime = true;
    atHalf.exitTime = 0.5f;
    plan.states = {StatePlan{kIdle, 0, {atHalf}}, StatePlan{kWalk, 0}};
    AnimatorController* controller = MakeController(*m_Idle, *m_Walk, [&](AnimatorController& c) {
        AttachConstant(c, plan, {{kSpeed, kValueTypeFloat}}, [](StateMachineConstant& machine, BlobAllocator& blob) {
            // Positions in the nodes array below: node 0 is the blend and nodes 1 and 2 are its
            // leaves, playing clip 0 and clip 1.
            const uint32_t children[] = {1, 2};
            const float thresholds[] = {0.0f, 1.0f};
            BlendTreeNodeConstant* nodes[] = {CreateBlend1dNode(kSpeed, 2, children, thresholds, blob), CreateLeafNode(0, 1.0f, false, 0.0f, blob),
                CreateLeafNode(1, 1.0f, false, 0.0f, blob)};
            StateConstant* blending = machine.m_StateConstantArray.Get()[1].Get();
            // Replaces the tree that the plan gave state 1. The nodes come from the allocator
            // passed in, so they are copied into the controller together with the machine.
            blending->m_BlendTreeConstantArray.Get()[0].Set(CreateBlendTreeConstant(nodes, 3, blob));
        });
    });
    AnimatorControllerPlayable& playable = NewControllerPlayable(controller);
    struct Step
    {
        float speed;
        uint32_t expectedState;
        float expectedValue;
    };
    // At 0.1 s a frame, half of the one-second clip is reached in the fifth step, where the state
    // changes. From there the value is 1 + 2 * Speed: 0.5 gives 2, 1 gives 3 and 0.25 gives 1.5.
    // Speed does not affect Idle, hence the constant 1 before.
    const Step steps[] = {
        {0.5f, 0, 1.0f},
        {0.5f, 0, 1.0f},
        {0.5f, 0, 1.0f},
        {0.5f, 0, 1.0f},
        {0.5f, 1, 2.0f},
        {1.0f, 1, 3.0f},
        {0.25f, 1, 1.5f},
    };
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(index++);
        SetSpeed(playable, step.speed);
        Frame(playable, 0.1f);
        EXPECT_EQ(step.expectedState, playable.GetLayerStateMemory(0)->m_CurrentStateIndex);
        EXPECT_FLOAT_EQ(step.expectedValue, Evaluate(playable));
        playable.AdvanceStartState();
    }
}

// A trigger sends the machine from any state through two selectors into Walk, and a fake
// dispatcher records the message each one sends. The second case has the dispatcher turn invalid
// on the way to show where the step stops.
TEST_F(ControllerPlayableTest, SubStateMachineMessagesReachARecordingDispatcher)
{
    constexpr uint32_t kEnter = 4;
    MachinePlan plan;
    // Destinations from kSelectorStateBase upwards name selectors instead of states, so this one
    // leads to the first selector and not to a state index.
    TransitionPlan toEntry{kSelectorStateBase, {{kConditionModeIf, kEnter}}};
    plan.states = {StatePlan{kIdle, 0}, StatePlan{kWalk, 1}};
    plan.anyState = {toEntry};
    // The path is 500, the entry selector, then 501, the exit selector, then state 1. The messages
    // are expected in that order.
    plan.selectors = {SelectorPlan{500, true, {{kSelectorStateBase + 1}}}, SelectorPlan{501, false, {{1}}}};
    AnimatorController* controller = MakeController(*m_Idle, *m_Walk, [&](AnimatorController& c) {
        AttachConstant(c, plan, {{kSpeed, kValueTypeFloat}, {kEnter, kValueTypeTrigger}}, [](StateMachineConstant&, BlobAllocator&) {});
    });

    struct Case
    {
        const char* name;
        // Number of the validity query from which the dispatcher reports itself invalid; 0 leaves
        // it valid throughout.
        int invalidFromQuery;
        size_t expectedMessages;
        uint32_t expectedState;
    };
    // The transition has no duration: it ends in the step that takes it, unless the step ends first.
    const Case cases[] = {
        {"both selectors report, entry then exit", 0, 2, 1},
        {"a dispatcher invalid after the first message ends the step", 2, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeDispatcher dispatcher;
        AnimatorControllerPlayable& playable = NewControllerPlayable(controller);
        playable.SetStateMachineMessageDispatcher(&dispatcher);
        Frame(playable, 0.1f);
        Frame(playable, 0.1f);
        // The two frames before may have asked for validity as well. Resetting the count makes the
        // case's number refer to queries of the triggering frame.
        dispatcher.m_ValidityQueries = 0;
        dispatcher.m_InvalidFromQuery = c.invalidFromQuery;
        ValueArray& values = *playable.GetControllerMemory()->m_Values;
        // The trigger is the second parameter but the first one stored as a bool, hence index 0.
        values.m_BoolValues[0] = true;
        Frame(playable, 0.1f);
        // Fatal on a mismatch, because the messages are indexed directly below.
        ASSERT_EQ(c.expectedMessages, dispatcher.m_Messages.size());
        EXPECT_EQ(500u, dispatcher.m_Messages[0].fullPathID);
        EXPECT_EQ(uint32_t(kStateMessageStateMachineEnter), dispatcher.m_Messages[0].message);
        EXPECT_EQ(0, dispatcher.m_Messages[0].layer);
        if (c.expectedMessages > 1)
        {
            EXPECT_EQ(501u, dispatcher.m_Messages[1].fullPathID);
            EXPECT_EQ(uint32_t(kStateMessageStateMachineExit), dispatcher.m_Messages[1].message);
        }
        // In the second case the state is still Idle although the entry message went out: a step
        // that ends early does not complete the transition.
        EXPECT_EQ(c.expectedState, playable.GetLayerStateMemory(0)->m_CurrentStateIndex);
    }
}

TEST_F(ControllerPlayableTest, TransitionInfoLayerNamesAndParameterRecords)
{
    // Ids and names as the data builder stores them: the transition's ids, the layer's binding
    // and the controller's string table.
    AnimatorController* controller = MakeController(*m_Idle, *m_Walk, [](AnimatorController& c) {
        MachinePlan plan;
        TransitionPlan toWalk{1, {{kConditionModeGreater, kSpeed, 0.5f}}};
        toWalk.duration = 0.25f;
        toWalk.fixed = true;
        plan.states = {StatePlan{kIdle, 0, {toWalk}}, StatePlan{kWalk, 1}};
        AttachConstant(c, plan, {{kSpeed, kValueTypeFloat}, {7, kValueTypeBool}}, [](StateMachineConstant& machine, BlobAllocator&) {
            // The edit changes the only transition of state 0. Three different ids make a mix-up
            // between the fields visible in the words read back.
            TransitionConstant& t = *machine.GetState(0)->m_TransitionConstantArray.Get()[0].Get();
            t.m_FullPathID = 501;
            t.m_UserID = 502;
            t.m_ID = 503;
        });
        // The table maps ids to text, and the names in the parameter records come from it. The
        // layer's binding 0 is deliberately absent from it.
        c.GetStringTable().Insert(kSpeed, "Speed");
        c.GetStringTable().Insert(7, "Grounded");
    });
    AnimatorControllerPlayable& playable = NewControllerPlayable(controller);
    ASSERT_TRUE(playable.IsValid());
    uint32_t info[8] = {};
    Frame(playable, 0.1f);
    EXPECT_FALSE(playable.GetAnimatorTransitionInfo(0, info)) << "not in transition";
    // info started out zeroed, so a 0 here shows that a failed query leaves the caller's array
    // alone.
    EXPECT_EQ(0u, info[0]) << "nothing written";
    SetSpeed(playable, 1.0f);
    // The first of these frames starts the transition and the second moves it on, so that the time
    // checked below is above 0.
    Frame(playable, 0.1f);
    Frame(playable, 0.1f);
    ASSERT_TRUE(playable.GetAnimatorTransitionInfo(0, info));
    const StateMachineMemory& memory = *playable.GetLayerStateMemory(0);
    float duration = 0.0f, time = 0.0f;
    // The float words hold raw bits, so they are copied back; converting the integer would give a
    // huge number.
    std::memcpy(&duration, &info[4], 4);
    std::memcpy(&time, &info[5], 4);
    EXPECT_EQ(501u, info[0]);
    EXPECT_EQ(502u, info[1]);
    EXPECT_EQ(503u, info[2]);
    EXPECT_EQ(memory.m_FixedTransition ? 1u : 0u, info[3]);
    EXPECT_EQ(memory.m_TransitionDuration, duration);
    EXPECT_EQ(memory.m_TransitionTime, time);
    EXPECT_GT(time, 0.0f);
    EXPECT_EQ(0u, info[6]) << "from Idle, not from any state";
    EXPECT_EQ(memory.m_TransitionType, info[7]);
    {
        // A scope of its own limits the capture to these two calls. Each of them validates the
        // layer for itself, which accounts for the count of 2.
        LogTestCapture log;
        EXPECT_FALSE(playable.GetAnimatorTransitionInfo(2, info));
        EXPECT_EQ("", std::string(playable.GetLayerName(2).c_str()));
        const std::vector<std::string> texts = log.ListenedTexts();
        EXPECT_EQ(2, std::count(texts.begin(), texts.end(), std::string("Invalid Layer Index '2'")));
    }

    EXPECT_EQ("Speed", std::string(playable.ResolveHash(kSpeed).c_str()));
    EXPECT_EQ("", std::string(playable.ResolveHash(12345).c_str()));
    EXPECT_EQ("", std::string(playable.GetLayerName(0).c_str())) << "binding 0 has no name";

    // The records carry the names, types and the controller's defaults, appended after what the
    // list held.
    controller->GetControllerConstant(false)->m_DefaultValues->m_FloatValues.Get()[0] = 0.75f;
    // The defaults are changed in the controller's constant after the playable was set up. Speed
    // is 1 in the live memory by now, so reading 0.75 below proves that the records use the
    // defaults.
    controller->GetControllerConstant(false)->m_DefaultValues->m_BoolValues.Get()[0] = true;
    dynamic_array<AnimatorControllerParameter> records(kMemTempAlloc);
    // One record is already in the list, so the two parameters must land at positions 1 and 2,
    // which is why the loop reads i + 1.
    records.emplace_back();
    playable.GetParameters(records);
    ASSERT_EQ(3u, records.size());
    struct Expected
    {
        const char* name;
        int32_t type;
    };
    const Expected expected[] = {{"Speed", kAnimatorControllerParameterTypeFloat}, {"Grounded", kAnimatorControllerParameterTypeBool}};
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(expected[i].name, std::string(records[i + 1].GetName()));
        EXPECT_EQ(expected[i].type, records[i + 1].GetType());
        EXPECT_EQ(controller, records[i + 1].GetController());
    }
    EXPECT_EQ(0.75f, records[1].GetDefaultFloat());
    EXPECT_TRUE(records[2].GetDefaultBool());

    // A playable without a controller answers neutrally.
    AnimatorControllerPlayable& empty = NewControllerPlayable(nullptr);
    // Starts empty and has to stay so, since without a controller GetParameters returns before it
    // reserves or appends.
    dynamic_array<AnimatorControllerParameter> none(kMemTempAlloc);
    empty.GetParameters(none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ("", std::string(empty.ResolveHash(kSpeed).c_str()));
    EXPECT_FALSE(empty.GetAnimatorTransitionInfo(0, info));
}
