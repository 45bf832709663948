// The Animator on real scenes: a generic Animator (no avatar) bound to a real compiled controller
// whose states play clips moving a child transform; the frame driven through the manual update
// and through both stage functions over several Animators (one job per Animator, one write job
// per transform hierarchy, callbacks on the main thread) with 0, 1 and 4 workers; outputs
// attached and detached; teardown orders; parameter statuses and their log texts; the name hash;
// the runtime's blocks under the Animator's label; the match step's read-only use of layer 0; the
// refusals of a state request.
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/RootMotionData.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/playables/AnimationPlayableTestSupport.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Playables/PlayableOutputTargets.h"

#include <zlib.h>

using namespace AnimatorTestSupport;

// The Animator lives on the stack with no game object or controller, so the first block reads what
// the constructor alone sets up, and the second shows which of those values Reset puts back.
TEST_F(AnimatorTest, NewAnimatorDefaultsAndResetTable)
{
    Animator animator(kMemBaseObject);
    EXPECT_EQ(kCullAlwaysAnimate, animator.GetCullingMode());
    EXPECT_EQ(kAnimatorUpdateNormal, animator.GetUpdateMode());
    EXPECT_EQ(1.0f, animator.GetSpeed());
    EXPECT_TRUE(animator.GetFireEvents());
    EXPECT_TRUE(animator.GetLogWarnings());
    EXPECT_FALSE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_TRUE(animator.GetAllowConstantClipSamplingOptimization());
    EXPECT_FALSE(animator.IsMatchingTarget());
    EXPECT_FALSE(animator.IsInitialized());

    // Each value set from here on differs from the default checked above, so a Reset that did
    // nothing would fail. Speed is set to 2 rather than 1 for the opposite reason: reading 2
    // afterwards proves that it was left alone.
    animator.SetCullingMode(kCullCompletely);
    animator.SetApplyRootMotion(true);
    animator.SetHasTransformHierarchy(false);
    animator.SetSpeed(2.0f);
    animator.Reset();
    EXPECT_EQ(kCullAlwaysAnimate, animator.GetCullingMode());
    EXPECT_FALSE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_EQ(2.0f, animator.GetSpeed()) << "reset leaves the unserialized fields";
}

// MakeAnimator assigns the two-state controller and calls OnLoaded, and that alone must leave the
// Animator bound: no update runs before the first block of checks. The second block then drives
// the clip through Update and reads the result from the child Transform.
TEST_F(AnimatorTest, GenericAnimatorBindsItsOwnGraphAndMovesTheChild)
{
    Animator* animator = MakeAnimator("Root");
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->GetGraphHandle().IsValid());
    PlayableOutput* output = animator->GetOutputHandle().ResolveOrNull();
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(kAnimatorOutputNameHash, output->GetNameHash());
    // Ties the constant to the exact string. Correcting the spelling in one place would change the
    // hash and make the two disagree.
    EXPECT_EQ(ComputeOutputNameHash("AnimatorOuput"), output->GetNameHash()) << "hashed as spelled";
    ASSERT_NE(nullptr, animator->GetControllerPlayable());
    EXPECT_EQ(animator->GetControllerPlayable(), output->GetSourcePlayable());
    // One output, the Animator's own, is the baseline that the attach and detach tests count from.
    ASSERT_EQ(1u, animator->GetOutputs().size());
    EXPECT_EQ(1, animator->GetMaxLayerCount());
    EXPECT_TRUE(animator->HasBoundPlayables());

    Transform* child = Child(*animator);
    ASSERT_NE(nullptr, child);
    // The state machine starts on the first update; Idle moves x toward 2 over one second.
    const float expected[] = {0.0f, 0.5f, 1.0f, 1.5f};
    // MakeMoveClip puts the child's x at 2 * t for Idle, so steps of 0.25 s add 0.5 each. The
    // value 0 stands for the opening update of zero length, which starts the state machine without
    // moving the clip.
    for (float x : expected)
    {
        SCOPED_TRACE(x);
        animator->Update(x == 0.0f ? 0.0f : 0.25f);
        EXPECT_NEAR(x, child->GetLocalPosition().x, 1e-4f);
    }
    // A disabled Animator is still moved by the script update.
    animator->SetEnabled(false);
    // 0.75 s have been played, so this step lands exactly on the clip's stop time of 1 s, where x
    // is 2. The clip does not loop, so its last sample counts and not the first one again.
    animator->Update(0.25f);
    EXPECT_NEAR(2.0f, child->GetLocalPosition().x, 1e-4f);
}

// Statuses come from calls on two Animators: one bound to the fixture's four parameters with their
// small ids, and one without a controller. The table checks the returned statuses, the reads after
// it check that accepted writes arrived, and the last part checks damping.
TEST_F(AnimatorTest, ParameterStatusesFollowTypesAndInitialisation)
{
    Animator* animator = MakeAnimator("Root");
    // Gets no controller and no game object, so it has no outputs to pass a parameter call on to.
    Animator unbound(kMemBaseObject);
    struct Case
    {
        const char* what;
        int32_t status;
        int32_t expected;
    };
    float f = 0.0f;
    bool b = false;
    int32_t i = 0;
    // The calls run while the array is being initialised, in the order of its rows, so the table
    // is also a sequence of writes: afterwards Speed is 0.5, Flag and Jump are set and Count is 7.
    // Bools and triggers accept each other's setters, while a float, an integer and a trigger do
    // not convert into one another.
    const Case cases[] = {
        {"float on float", animator->SetFloat(kSpeedID, 0.5f), kParameterSucceeded},
        {"float on trigger", animator->SetFloat(kJumpID, 1.0f), kParameterTypeMismatch},
        {"trigger on bool", animator->SetTrigger(kFlagID), kParameterSucceeded},
        {"int on int", animator->SetInteger(kCountID, 7), kParameterSucceeded},
        {"int on float", animator->SetInteger(kSpeedID, 7), kParameterTypeMismatch},
        {"bool on trigger", animator->SetBool(kJumpID, true), kParameterSucceeded},
        {"missing", animator->SetFloat(99, 1.0f), kParameterDoesNotExist},
        {"get missing", animator->GetFloat(99, f), kParameterDoesNotExist},
        {"no outputs: set", unbound.SetFloat(kSpeedID, 1.0f), kParameterNoOutputs},
        {"no outputs: get", unbound.GetBool(kFlagID, b), kParameterNoOutputs},
        {"not curve driven", animator->IsParameterControlledByCurve(kSpeedID), kParameterSucceeded},
    };
    // By now all the calls have been made; the loop compares stored statuses, so a failing row
    // does not stop the others from running.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.status) << c.what;
    // The rejected SetInteger(kSpeedID, 7) came after the accepted SetFloat, so reading 0.5 also
    // shows that a type mismatch leaves the value untouched.
    EXPECT_EQ(kParameterSucceeded, animator->GetFloat(kSpeedID, f));
    EXPECT_EQ(0.5f, f);
    EXPECT_EQ(kParameterSucceeded, animator->GetBool(kFlagID, b));
    EXPECT_TRUE(b);
    EXPECT_EQ(kParameterSucceeded, animator->GetInteger(kCountID, i));
    EXPECT_EQ(7, i);
    // Jump was set by the "bool on trigger" row. Triggers are read back through GetBool, and b
    // still holds true from Flag, so the false below has to be written by the getter.
    EXPECT_EQ(kParameterSucceeded, animator->ResetTrigger(kJumpID));
    EXPECT_EQ(kParameterSucceeded, animator->GetBool(kJumpID, b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(animator->HasParameter(kCountID));
    EXPECT_FALSE(animator->HasParameter(99));
    // With no outputs there is no layer to ask: layer 0 answers full weight and layer 1 answers
    // none.
    EXPECT_EQ(1.0f, unbound.GetLayerWeight(0));
    EXPECT_EQ(0.0f, unbound.GetLayerWeight(1));

    // Damping moves a share of the way per call and reaches the target without a damp time.
    ASSERT_EQ(kParameterSucceeded, animator->SetFloat(kSpeedID, 0.0f));
    // Speed was just put back to 0, which is where this starts too, so the first damped call
    // already has to raise the value.
    float previous = 0.0f;
    for (int step = 0; step < 3; ++step)
    {
        // The target is 1, the damp time 0.5 and the time step 0.1. The checks ask for a strict
        // rise that stays below the target, not for a particular curve, so the damping formula may
        // change as long as it neither stalls nor overshoots.
        ASSERT_EQ(kParameterSucceeded, animator->SetFloatDamp(kSpeedID, 1.0f, 0.5f, 0.1f));
        animator->GetFloat(kSpeedID, f);
        EXPECT_GT(f, previous);
        EXPECT_LT(f, 1.0f);
        previous = f;
    }
    // With a damp time of 0 the same step of 0.1 must land on exactly 1, with no division by the
    // damp time showing up as a wrong value.
    animator->SetFloatDamp(kSpeedID, 1.0f, 0.0f, 0.1f);
    animator->GetFloat(kSpeedID, f);
    EXPECT_EQ(1.0f, f);
}

// State requests are made between updates and checked both through the state info, whose first
// word is the state's id, and through the child's x, which tells how far into Run the layer is.
TEST_F(AnimatorTest, PlayAndCrossFadeGoToTheRequestedState)
{
    Animator* animator = MakeAnimator("Root");
    // A zero-length update starts the state machine, so that Idle is the current state before Run
    // is asked for.
    animator->Update(0.0f);
    uint32_t info[9];
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(kIdleState, info[0]);
    EXPECT_TRUE(animator->HasState(0, int32_t(kRunState)));
    EXPECT_FALSE(animator->HasState(0, 12345));
    // Layer -1 names no particular layer; the request ends up on layer 0, the one layer of this
    // controller.
    animator->Play(int32_t(kRunState), -1, 0.0f);
    // The request is taken at the next update, which starts Run at its beginning.
    animator->Update(0.5f);
    // Although the update was given 0.5 s, x is near 0 and not 5: the step in which the request is
    // taken does not advance the new state.
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(kRunState, info[0]);
    EXPECT_NEAR(0.0f, Child(*animator)->GetLocalPosition().x, 1e-3f);
    // From the start of Run, 0.25 s at 10 per second gives 2.5.
    animator->Update(0.25f);
    EXPECT_NEAR(2.5f, Child(*animator)->GetLocalPosition().x, 1e-3f) << "Run moves x toward 10";
    // The current state again without a time keeps playing; with time 0 it restarts.
    animator->CrossFade(int32_t(kRunState), 0.0f, 0, -std::numeric_limits<float>::infinity(), 0.0f);
    // Run stood at 0.25 s, so carrying on gives 0.5 s and x = 5. Had the request restarted the
    // state, x would be near 0, as it is after the next one.
    animator->Update(0.25f);
    EXPECT_NEAR(5.0f, Child(*animator)->GetLocalPosition().x, 1e-3f);
    // Zero is a real start time here, which is why "no time given" has to be negative infinity and
    // not 0.
    animator->CrossFade(int32_t(kRunState), 0.0f, 0, 0.0f, 0.0f);
    animator->Update(0.25f);
    EXPECT_NEAR(0.0f, Child(*animator)->GetLocalPosition().x, 1e-3f);
    // Opened after the updates, so that what it collects comes from the query for layer 3. The
    // search allows other texts beside the expected one.
    LogTestCapture log;
    EXPECT_FALSE(animator->GetCurrentAnimatorStateInfo(3, info)) << "an invalid layer";
    const std::vector<std::string> texts = log.ListenedTexts();
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), std::string("Invalid Layer Index '3'")));
}

// Layer bindings are stored as this hash and looked up by name, so the function must keep giving
// the standard value. Zlib's crc32 serves as an independent reference instead of hard-coded
// numbers.
TEST_F(AnimatorTest, StringToHashIsTheStandardCrc32)
{
    for (const char* name : {"", "Speed", "Base Layer.Idle", "AnimatorOuput", "GravityWeight"})
    {
        // strlen leaves the terminating null out of the checksum; including it would give a
        // different hash for the same name.
        const uLong reference = crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name)));
        EXPECT_EQ(uint32_t(reference), uint32_t(Animator::StringToHash(name))) << name;
    }
}

// A and B share the hierarchy under Scene and C has its own. The same four frames are run with
// each worker count on fresh objects; the resulting positions must be identical and the recorded
// steps must come in the same groups.
TEST_F(AnimatorTest, FrameOrderOverThreeAnimatorsAndTwoHierarchiesWithWorkerCounts)
{
    // Filled by the run with 0 workers, which comes first; the runs with 1 and 4 workers are
    // compared with it.
    std::vector<float> reference;
    for (int workers : {0, 1, 4})
    {
        SCOPED_TRACE(workers);
        // With 0 no queue is created here. The queue must exist before the frames run, and it is
        // destroyed at the end of the pass so that the next count can create its own.
        if (workers > 0)
            CreateJobQueue("Animator Jobs", "Animator Worker", workers);
        GameObject* scene = m_Objects.MakeGameObject("Scene");
        Animator* a = MakeAnimator("A", scene);
        Animator* b = MakeAnimator("B", scene);
        Animator* c = MakeAnimator("C");
        // A precondition of the write-job check below: without a shared hierarchy for A and B
        // there would be no pair of writes to compare.
        ASSERT_EQ(a->GetGameObjectPtr()->GetTransform()->GetHierarchy(), b->GetGameObjectPtr()->GetTransform()->GetHierarchy());
        ASSERT_NE(a->GetGameObjectPtr()->GetTransform()->GetHierarchy(), c->GetGameObjectPtr()->GetTransform()->GetHierarchy());
        // Requested before the first frame, so B starts Run in the zero-length step and then plays
        // the full 0.6 s.
        b->Play(int32_t(kRunState), 0, 0.0f);
        // The trace is a global that earlier passes have filled. It is emptied before the recorder
        // is installed, so record 0 belongs to the first frame below.
        s_Trace.clear();
        SetAnimatorTraceFunctionForTests(RecordTrace);
        const std::thread::id mainThread = std::this_thread::get_id();
        std::vector<float> positions;
        // The steps add up to 0.6 s: Idle reaches 2 * 0.6 = 1.2 and Run reaches 10 * 0.6 = 6.
        for (float step : {0.0f, 0.1f, 0.2f, 0.3f})
        {
            Frame({a, b, c}, step);
            // Appends A, B and C after each frame, 12 values in all, so the last three are the
            // final frame and size() - 3 is A.
            for (Animator* animator : {a, b, c})
                positions.push_back(Child(*animator)->GetLocalPosition().x);
        }
        // Removed before the Animators are destroyed and before the trace is read, so nothing is
        // added to the vector while it is being indexed.
        SetAnimatorTraceFunctionForTests(nullptr);
        if (reference.empty())
            reference = positions;
        // Compares floats exactly, with no tolerance: each pose must come from its own Animator's
        // data, whichever thread computed it and in whatever order the jobs finished.
        EXPECT_EQ(reference, positions) << "identical transforms whatever the worker count";
        EXPECT_NEAR(1.2f, positions[positions.size() - 3], 1e-4f) << "A in Idle after 0.6 s";
        EXPECT_NEAR(6.0f, positions[positions.size() - 2], 1e-4f) << "B in Run after 0.6 s";

        // Per frame: prepare jobs, main-thread callbacks, pose jobs, writes, tails, in that order.
        const AnimatorTraceStep order[] = {kTracePrepareJob, kTraceMainCallbacks, kTraceEvaluateJob, kTraceWriteJob, kTraceUpdateTail};
        // Counts through 4 frames of 5 steps with 3 records each, 60 in total. All three Animators
        // must finish one step before a record of the next step appears.
        size_t index = 0;
        for (int frame = 0; frame < 4; ++frame)
            for (AnimatorTraceStep step : order)
                for (int n = 0; n < 3; ++n, ++index)
                {
                    // Stops the test when the trace is too short, since the next lines index into
                    // it.
                    ASSERT_LT(index, s_Trace.size());
                    // Compares the step but not the Animator: within one group the jobs may finish
                    // in any order.
                    EXPECT_EQ(step, s_Trace[index].step) << "record " << index;
                    if (step == kTraceMainCallbacks || step == kTraceUpdateTail)
                    {
                        EXPECT_EQ(mainThread, s_Trace[index].thread);
                        // RecordTrace reads the flags on the calling thread at the moment of the
                        // step, so this shows the flag was set during the callback itself. The
                        // check after the loops shows it is cleared again afterwards.
                        EXPECT_EQ(1u, s_Trace[index].disallowed & 1u) << "callbacks run with flag 1";
                    }
                }
        // The two Animators of one hierarchy are written by one job, one after the other.
        for (size_t i = 0; i + 1 < s_Trace.size(); ++i)
            if (s_Trace[i].step == kTraceWriteJob && s_Trace[i + 1].step == kTraceWriteJob && s_Trace[i].hierarchy == s_Trace[i + 1].hierarchy)
                EXPECT_EQ(s_Trace[i].thread, s_Trace[i + 1].thread);
        EXPECT_EQ(0u, GetDisallowedCallFlags() & 1u) << "the flags are restored";
        // Destroyed inside the pass, while the job queue still exists; DestroyAnimator also takes
        // them off the fixture's list, so TearDown does not meet them again.
        for (Animator* animator : {c, b, a})
            DestroyAnimator(animator);
        if (workers > 0)
            DestroyJobQueue();
    }
}

// A second graph's output is pointed at the Animator, and the size of the Animator's output list
// is followed as target and source come and go. An output is listed when it has both, whichever of
// them was set last.
TEST_F(AnimatorTest, OutputsAttachAndDetachWithTargetAndSource)
{
    Animator* animator = MakeAnimator("Root");
    PlayableGraph& other = NewGraph();
    AnimatorControllerPlayable* playable = ::NewPlayable<AnimatorControllerPlayable>();
    other.AddPlayable(*playable);
    // Uses the same controller as the Animator's own playable but is a separate playable in the
    // other graph, so the Animator ends up with two controller playables.
    playable->SetAnimatorController(m_Controller);
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(other, ComputeOutputNameHash("director"));
    ASSERT_NE(nullptr, output);

    // Here the target comes first and the source second. Further down the order is reversed, when
    // the target is set again on an output that kept its source.
    output->SetTarget(animator);
    EXPECT_EQ(1u, animator->GetOutputs().size()) << "no source: not attached";
    output->SetSourcePlayable(playable);
    EXPECT_EQ(2u, animator->GetOutputs().size());
    EXPECT_EQ(2u, animator->GetControllerPlayables().size());
    output->SetSourcePlayable(playable);
    EXPECT_EQ(2u, animator->GetOutputs().size()) << "the same output is listed once";
    RecordingPlayable& script = NewPlayable(other);
    (void)script;
    // Clearing the target detaches the output from the Animator's list but does not disconnect it
    // in its graph, so setting the target again is enough to attach it once more.
    output->SetTarget(nullptr);
    EXPECT_EQ(1u, animator->GetOutputs().size());
    EXPECT_EQ(playable, output->GetSourcePlayable()) << "the source stays";
    output->SetTarget(animator);
    EXPECT_EQ(2u, animator->GetOutputs().size());
    // A destruction notice for something other than this output's target must leave the link
    // alone.
    output->OnTargetDestroyed(nullptr);
    EXPECT_EQ(2u, animator->GetOutputs().size()) << "another Animator's going changes nothing";

    // Removing the Animator's own output's source forgets its controller playable.
    animator->GetOutputHandle().Resolve()->SetSourcePlayable(nullptr);
    EXPECT_EQ(nullptr, animator->GetControllerPlayable());
    // The count drops from 2 to 1 because the Animator's own output has lost its source; the one
    // left belongs to the other graph.
    EXPECT_EQ(1u, animator->GetOutputs().size());

    // Destroying the Animator drops it from the other graph's output.
    DestroyAnimator(animator);
    // The output belongs to the other graph and outlives the Animator, so it must not keep a
    // pointer to the destroyed object.
    EXPECT_EQ(nullptr, output->GetTarget());
}

// The play flag decides first: without it both tested modes give phases 2 and 5. With it, normal
// and unscaled time share 3 and 4, and the physics mode moves to 0 and 1.
TEST_F(AnimatorTest, StagePhasesFollowTheUpdateMode)
{
    struct Case
    {
        int32_t mode;
        bool play;
        int32_t prepare;
        int32_t process;
    };
    for (const Case& c : {Case{kAnimatorUpdateNormal, true, 3, 4}, Case{kAnimatorUpdateUnscaledTime, true, 3, 4}, Case{kAnimatorUpdateAnimatePhysics, true, 0, 1},
             Case{kAnimatorUpdateNormal, false, 2, 5}, Case{kAnimatorUpdateAnimatePhysics, false, 2, 5}})
    {
        const AnimationPlayableOutput::StagePhases phases = AnimationPlayableOutput::GetStagePhases(c.mode, c.play);
        EXPECT_EQ(c.prepare, phases.prepare) << c.mode << c.play;
        EXPECT_EQ(c.process, phases.process) << c.mode << c.play;
    }
}

// Each case takes a bound Animator apart from a different end and mostly updates it once in the
// half-dismantled state. Getting through without a crash is part of the test, which is why several
// steps have no check of their own.
TEST_F(AnimatorTest, TeardownOrders)
{
    struct Case
    {
        const char* what;
        int order;
    };
    for (const Case& c : {Case{"graph first", 0}, Case{"animator first", 1}, Case{"game object first", 2}, Case{"controller changed mid-frame", 3}})
    {
        SCOPED_TRACE(c.what);
        Animator* animator = MakeAnimator("Root");
        ASSERT_TRUE(animator->IsInitialized());
        switch (c.order)
        {
            case 0:
                // The graph disappears while the Animator still holds its handle. Both the update
                // and the destruction that follow have to cope with a handle that no longer
                // resolves.
                Manager().DestroyGraph(animator->GetGraphHandle());
                animator->Update(0.1f);
                DestroyAnimator(animator);
                break;
            case 1:
                DestroyAnimator(animator);
                break;
            case 2:
            {
                GameObject* gameObject = animator->GetGameObjectPtr();
                // Deactivating the game object is what unbinds the Animator here. The update on
                // the inactive object must then be harmless, and so must destroying an Animator
                // that is already unbound.
                gameObject->Deactivate(0);
                EXPECT_FALSE(animator->IsInitialized());
                animator->Update(0.1f);
                DestroyAnimator(animator);
                break;
            }
            case 3:
                animator->Update(0.1f);
                // The Animator hears this as a user of the controller and drops its bindings and
                // its playable at once. Binding again waits for the next update, so code between
                // the two must expect a null controller playable.
                m_Controller->SendMessageToUsers(kDidModifyAnimatorControllerMessage);
                EXPECT_FALSE(animator->IsInitialized());
                EXPECT_EQ(nullptr, animator->GetControllerPlayable());
                animator->Update(0.1f);
                EXPECT_TRUE(animator->IsInitialized()) << "bound again at its next update";
                DestroyAnimator(animator);
                break;
        }
        // Called inside the loop, so that whatever this order of teardown left queued is handled
        // under its own trace label and before the next case builds an Animator.
        Manager().ProcessCommands();
    }
}

// The text covers the controller's clips as a whole. Idle and Run come from the same helper and
// have the same curve counts, so the expected sums are twice the stats of one clip.
TEST_F(AnimatorTest, StatsTextSumsTheControllerClipsAndUnboundIsZero)
{
    // Without a controller the total is 0, and the percentages must still print as 0.0% and not as
    // the result of dividing by zero.
    Animator unbound(kMemBaseObject);
    EXPECT_EQ(std::string("Clip Count: 0\nCurves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
                          "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n"),
        std::string(unbound.GetStats().c_str()));
    Animator* animator = MakeAnimator("Root");
    const AnimationClipStats one = m_Idle->GetStats();
    // With a total of 0 the doubled number below would also be 0 and would prove nothing about the
    // summing.
    ASSERT_GT(one.totalCurves, 0);
    const std::string text = animator->GetStats().c_str();
    // A position of 0 means that the text begins with this line, not merely that it contains it.
    EXPECT_EQ(0u, text.find("Clip Count: 2\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Curves Count: " + std::to_string(2 * one.totalCurves) + " ")) << text;
    // MakeTwoFrameClip fills in dense samples alone, so the dense share must be the whole.
    EXPECT_NE(std::string::npos, text.find("Dense: " + std::to_string(2 * one.denseCurves) + " (100.0%)")) << text;
}

// Covers settings that take effect without an update, and the answers an Animator gives when it
// has no avatar.
TEST_F(AnimatorTest, SettingsAndNeutralAvatarAnswers)
{
    Animator* animator = MakeAnimator("Root");
    struct Case
    {
        int32_t recorderMode;
        float speed;
        float stored;
    };
    // The order of the cases matters: the last one starts recording, and recording stays on until
    // StopRecording after the loop. A negative speed is stored as 0 outside recording (-1 becomes
    // 0) but kept as -1 while recording.
    for (const Case& c : {Case{kRecorderOffline, -1.0f, 0.0f}, Case{kRecorderOffline, 2.0f, 2.0f}, Case{kRecorderRecord, -1.0f, -1.0f}})
    {
        if (c.recorderMode == kRecorderRecord)
            animator->StartRecording(0);
        animator->SetSpeed(c.speed);
        EXPECT_EQ(c.stored, animator->GetSpeed()) << c.speed;
        // The speed is also written straight into the controller playable's input; no update runs
        // between the setter and this check.
        EXPECT_EQ(c.stored, animator->GetControllerPlayable()->GetControllerInput()->m_Speed);
    }
    animator->StopRecording();
    // No avatar is assigned, so these are the neutral answers: a scale of 1, a foot height of 0,
    // not human and no root motion.
    EXPECT_EQ(1.0f, animator->GetHumanScale());
    EXPECT_EQ(0.0f, animator->GetLeftFeetBottomHeight());
    EXPECT_FALSE(animator->IsHuman());
    EXPECT_FALSE(animator->HasRootMotion());
    animator->SetOwnOutputWeight(0.25f);
    EXPECT_EQ(0.25f, animator->GetOutputHandle().Resolve()->GetWeight());
    // A new hierarchy flag tears the bindings down; the same value keeps them.
    animator->SetHasTransformHierarchy(true);
    EXPECT_TRUE(animator->IsInitialized());
    animator->SetHasTransformHierarchy(false);
    EXPECT_FALSE(animator->IsInitialized());
}

// The first part counts how often the built-in move message reaches a component beside the
// Animator; the rest covers the root accessors, the index ranges and the IK flag.
TEST_F(AnimatorTest, BuiltinRootMotionAsksTheReceiversAndRootAccessorsNeedABinding)
{
    Animator* animator = MakeAnimator("Root");
    // Sits on the Animator's own game object, which is where the message is delivered, and writes
    // what it receives to the scene test log under the name "body".
    RecordingComponent* body = m_Objects.AddRecorder(animator->GetGameObjectPtr(), "body");
    (void)body;
    struct Case
    {
        bool applyRootMotion;
        size_t builtinMessages;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}})
    {
        SCOPED_TRACE(c.applyRootMotion);
        RecordingMessages messages({&kAnimatorMoveBuiltin});
        // The log is shared, so it is emptied for each case; otherwise the count of the second
        // case would include entries from before.
        SceneTestLog().clear();
        animator->SetApplyRootMotion(c.applyRootMotion);
        const Vector3f before = animator->GetGameObjectPtr()->GetTransform()->GetPosition();
        animator->Update(0.1f);
        // One update asks the receivers once when root motion is applied and not at all when it is
        // off.
        EXPECT_EQ(c.builtinMessages, size_t(std::count(SceneTestLog().begin(), SceneTestLog().end(), std::string("OnAnimatorMoveBuiltin body"))));
        // A generic Animator without root motion has no velocity: the Transform stays.
        EXPECT_EQ(before, animator->GetGameObjectPtr()->GetTransform()->GetPosition());
        EXPECT_EQ(Vector3f(0, 0, 0), animator->GetVelocity());
    }
    EXPECT_FALSE(animator->ApplyBuiltinRootMotion()) << "outside the root-motion step";

    animator->SetRootPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f(1, 2, 3), animator->GetRootPosition());
    // This quaternion has length 2. Dividing by its length gives the identity, so the value read
    // back differs from the one passed in.
    animator->SetRootRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), animator->GetRootRotation()) << "read back normalised";
    EXPECT_FALSE(animator->IsBodyAccessible()) << "not human";
    Animator unbound(kMemBaseObject);
    // With no binding there is nowhere to store the position, so the setter has no effect and the
    // getters answer zero and the identity.
    unbound.SetRootPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f(0, 0, 0), unbound.GetRootPosition());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), unbound.GetRootRotation());
    struct Index
    {
        int32_t value;
        bool goal;
        bool target;
    };
    // The rows sit on the edges of two ranges: goals run from 0 to 3 and targets from 0 to 5. So 4
    // and 5 are valid as targets alone, and -1 and 6 are valid as neither.
    for (const Index& i : {Index{-1, false, false}, Index{0, true, true}, Index{3, true, true}, Index{4, false, true}, Index{5, false, true}, Index{6, false, false}})
    {
        EXPECT_EQ(i.goal, Animator::GoalIndexValid(i.value)) << i.value;
        EXPECT_EQ(i.target, Animator::AvatarTargetValid(i.value)) << i.value;
    }
    animator->RunIKPass(1);
    EXPECT_FALSE(animator->IsInIKPass()) << "the flag lasts only for the pass";
}

// The fixture's controller uses small parameter ids, not name hashes, so names can be found here
// only through the controller's string table, while the layer is bound by the hash of its name.
TEST_F(AnimatorTest, LayerNamesHashNamesParameterRecordsAndTransitionInfo)
{
    Animator* animator = MakeAnimator("Root");
    Animator unbound(kMemBaseObject);
    animator->Update(0.0f);
    struct NameCase
    {
        const char* what;
        EngineString answer;
        const char* expected;
    };
    // The answers are fetched while the table is initialised; each row holds its own string, so
    // the loop makes no further calls on the Animators.
    const NameCase names[] = {
        {"layer 0", animator->GetLayerName(0), "Base Layer"},
        {"hash of a parameter", animator->ResolveHash(int32_t(kCountID)), "Count"},
        {"unknown hash", animator->ResolveHash(987), ""},
        {"unbound layer", unbound.GetLayerName(0), ""},
        {"unbound hash", unbound.ResolveHash(int32_t(kSpeedID)), ""},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(std::string(c.expected), std::string(c.answer.c_str())) << c.what;
    EXPECT_EQ(0, animator->GetLayerIndex("Base Layer")) << "the name hashes to the layer's binding";

    dynamic_array<AnimatorControllerParameter> records(kMemTempAlloc);
    animator->GetParameters(records);
    // The loop below indexes four records, so a wrong count has to end the test here. The records
    // are expected in the order in which AttachConstant declares the parameters.
    ASSERT_EQ(4u, records.size());
    const std::pair<const char*, int32_t> expected[] = {{"Speed", kAnimatorControllerParameterTypeFloat},
        {"Flag", kAnimatorControllerParameterTypeBool}, {"Count", kAnimatorControllerParameterTypeInt},
        {"Jump", kAnimatorControllerParameterTypeTrigger}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(std::string(expected[i].first), std::string(records[i].GetName()));
        EXPECT_EQ(expected[i].second, records[i].GetType());
    }
    dynamic_array<AnimatorControllerParameter> none(kMemTempAlloc);
    unbound.GetParameters(none);
    EXPECT_TRUE(none.empty());

    // No transitions in this controller: zero-filled and false, bound or not.
    uint32_t info[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // The buffer starts out full of ones, so the zeros checked next must have been written by the
    // call even though it returns false.
    EXPECT_FALSE(animator->GetAnimatorTransitionInfo(0, info));
    EXPECT_TRUE(std::all_of(std::begin(info), std::end(info), [](uint32_t w) { return w == 0; }));
    EXPECT_FALSE(unbound.GetAnimatorTransitionInfo(0, info));
}

namespace
{
// Both states play a looping clip whose root motion moves 2 along x per second.
AnimatorController* MakeRampController(SceneObjects& objects)
{
    // One clip serves both states, so root motion is the same whichever state is playing.
    AnimationClip* ramp = objects.Make<AnimationClip>();
    AnimationPlayableTest::MakeRampClip(*ramp, 0.0f, 2.0f, true, false);
    AnimatorController* controller = objects.Make<AnimatorController>();
    AttachConstant(*controller);
    // The constant's states refer to clips 0 and 1, so the clip is listed twice; with a single
    // entry Run would have an index past the end.
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(ramp->GetInstanceID()));
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(ramp->GetInstanceID()));
    // Comes last, once the constant and the clip list are both in place.
    controller->OnLoaded();
    return controller;
}

// An Animator of the fixture on the ramp controller, bound with a motion output.
Animator* BindRootMotion(Animator* animator, AnimatorController* controller)
{
    // MakeAnimator has already bound the Animator to the fixture's controller without root motion.
    // The flag and the new controller are set first and Rebind comes after them, so the new
    // bindings include the motion output that the deltas and target matching need.
    animator->SetApplyRootMotion(true);
    animator->SetRuntimeAnimatorController(controller);
    animator->Rebind();
    return animator;
}

// Compares each component separately, so a failure shows which axis is off; the text says which
// quantity was being compared.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}
}

// Each case places the root differently, plays 0.25 s of the ramp and checks the same motion in
// three forms: as a delta, as a velocity and as the Transform's new position.
TEST_F(AnimatorTest, GenericRootMotionGivesDeltasVelocitiesAndMovesTheRootInItsOwnSpace)
{
    AnimatorController* controller = MakeRampController(m_Objects);
    // A quarter turn about y, with sine and cosine of 45 degrees as its parts. It carries the x
    // axis to -z, so 0.5 along the root's own x becomes -0.5 along world z.
    const Quaternionf quarterTurn(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    struct Case
    {
        const char* what;
        Vector3f position;
        Quaternionf rotation;
        float scale;
        Vector3f delta;
    };
    // 0.25 s of 2 per second along the root's own x, scaled by the root's scale.
    const Case cases[] = {
        {"at the origin", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 1.0f, Vector3f(0.5f, 0, 0)},
        {"moved root", Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 1.0f, Vector3f(0.5f, 0, 0)},
        {"turned root", Vector3f(0, 0, 0), quarterTurn, 1.0f, Vector3f(0, 0, -0.5f)},
        {"scaled root", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 2.0f, Vector3f(1.0f, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Animator* animator = BindRootMotion(MakeAnimator("Mover"), controller);
        ASSERT_TRUE(animator->IsBound());
        Transform* root = animator->GetGameObjectPtr()->GetTransform();
        // Placed after binding but before the first update, so the motion has to be measured from
        // where the root stands at the frame and not from where it was bound.
        root->SetPositionAndRotation(c.position, c.rotation);
        root->SetLocalScale(Vector3f(c.scale, c.scale, c.scale));
        // The zero-length update starts the state machine, so the next one covers a full 0.25 s of
        // the clip.
        animator->Update(0.0f);
        animator->Update(0.25f);
        ExpectNear(c.delta, animator->GetDeltaPosition(), 1e-4f, "delta");
        // Velocity is the delta divided by the time step, and 1 / 0.25 is 4: a delta of 0.5 means
        // 2 per second, and the root scaled by 2 moves at 4 per second.
        ExpectNear(c.delta * 4.0f, animator->GetVelocity(), 1e-3f, "velocity");
        ExpectNear(c.position + c.delta, root->GetPosition(), 1e-4f, "the Transform follows");
        // Exact equality is possible because the ramp moves the root without turning it, not even
        // by a rounding error.
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), animator->GetDeltaRotation());
        DestroyAnimator(animator);
    }
}

// Covers a match running to its end, one still under way, one that has not begun, both kinds of
// interruption, and the conditions under which a request is refused.
TEST_F(AnimatorTest, MatchTargetBendsTheRootMotionToArriveAtTheTargetTime)
{
    AnimatorController* controller = MakeRampController(m_Objects);
    struct Case
    {
        const char* what;
        float startTime;
        float targetTime;
        int frames;
        float expectedX;
        bool stillMatching;
    };
    // Unmatched the root is at 1.0 after 0.5 s; matched it reaches 3 at normalised time 0.5. Each
    // frame closes the share step / remaining time of the gap between where the target part would
    // arrive and the match position: 0.2 + 0.2 * 2.0 = 0.6, then 0.8 + 0.25 * 1.6 = 1.2.
    const Case cases[] = {
        {"arrives at the target time", 0.0f, 0.5f, 5, 3.0f, false},
        {"two frames in", 0.0f, 0.5f, 2, 1.2f, true},
        {"before a later start the motion is free", 0.2f, 0.5f, 1, 0.2f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Animator* animator = BindRootMotion(MakeAnimator("Matcher"), controller);
        Transform* root = animator->GetGameObjectPtr()->GetTransform();
        animator->Update(0.0f);
        // All three position axes have weight 1 and the rotation has weight 0, so the match
        // changes where the root goes and not how it is turned.
        animator->MatchTarget(Vector3f(3, 0, 0), Quaternionf(0, 0, 0, 0), 0, Vector3f(1, 1, 1), 0.0f, c.startTime, c.targetTime);
        ASSERT_TRUE(animator->IsMatchingTarget());
        // A second request while one runs is ignored.
        animator->MatchTarget(Vector3f(-9, 0, 0), Quaternionf(0, 0, 0, 1), 0, Vector3f(1, 1, 1), 0.0f, 0.0f, 0.9f);
        // The ignored request above aims at x = -9. Had it replaced the first one, the root would
        // be pulled backwards and the positions checked below would be wrong.
        for (int i = 0; i < c.frames; ++i)
            animator->Update(0.1f);
        if (c.stillMatching)
            EXPECT_GT(root->GetPosition().x, 0.0f);
        // Continuing the numbers above the table, frame 3 goes to 1.4 + 0.4 = 1.8 and frame 4 to
        // 2.0 + 0.4 = 2.4. In frame 5 the remaining time equals the step, so the whole gap of 0.4
        // is closed: 2.6 + 0.4 = 3.0. In the last case the window has not opened, which leaves the
        // plain 2 * 0.1 = 0.2.
        EXPECT_NEAR(c.expectedX, root->GetPosition().x, 0.05f);
        // Reaching the target time ends the match by itself; in the other two cases it is still
        // active and has to be interrupted.
        EXPECT_EQ(c.stillMatching, animator->IsMatchingTarget());
        animator->InterruptMatchTarget(false);
        EXPECT_FALSE(animator->IsMatchingTarget()) << "stopped at once";
        DestroyAnimator(animator);
    }

    // Completion requested: the next step moves the rest of the way.
    Animator* animator = BindRootMotion(MakeAnimator("Completer"), controller);
    animator->Update(0.0f);
    // The ramp moves along x and only z has weight, so all movement in z comes from matching.
    animator->MatchTarget(Vector3f(0, 0, 4), Quaternionf(0, 0, 0, 1), 0, Vector3f(0, 0, 1), 0.0f, 0.0f, 0.9f);
    animator->Update(0.1f);
    // At this point 0.1 s of a match lasting until 0.9 has passed, so z is far from 4. Passing
    // true keeps the request alive for one more step, which covers the rest; passing false, as in
    // the loop above, drops it at once.
    animator->InterruptMatchTarget(true);
    animator->Update(0.1f);
    EXPECT_FALSE(animator->IsMatchingTarget());
    EXPECT_NEAR(4.0f, animator->GetGameObjectPtr()->GetTransform()->GetPosition().z, 1e-3f) << "only z is weighted";

    // Without a binding or a motion output nothing starts.
    Animator unbound(kMemBaseObject);
    unbound.MatchTarget(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 0, Vector3f(1, 1, 1), 1.0f, 0.0f, 1.0f);
    EXPECT_FALSE(unbound.IsMatchingTarget());
    // Bound to the fixture's controller without BindRootMotion, so it is initialised but has no
    // motion output to bend.
    Animator* still = MakeAnimator("NoMotion");
    still->Update(0.0f);
    still->MatchTarget(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 0, Vector3f(1, 1, 1), 1.0f, 0.0f, 1.0f);
    EXPECT_FALSE(still->IsMatchingTarget()) << "no root motion asked for, no motion output";
    // Target index 6 is one past the last valid one, so this request is refused as well.
    still->MatchTarget(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 6, Vector3f(1, 1, 1), 1.0f, 0.0f, 1.0f);
    EXPECT_FALSE(still->IsMatchingTarget());
}

namespace
{
// The message handler is a plain function with no state of its own, so it counts in a variable at
// file level that each check sets to 0 first.
int s_DirectorNotices = 0;
// Counts by the name of the message received. A director is expected to hear "OnDidDeleteMotion"
// even when the Animator itself was told of a modification.
void CountDirectorNotice(Object*, int messageID, MessageData*)
{
    if (std::string(GetMessageIdentifier(messageID)->messageName) == "OnDidDeleteMotion")
        ++s_DirectorNotices;
}
}

// What a director's bindings reach of an Animator: the animation output's target set through the
// output-kind seam, the Animator's list of directors, and "OnDidDeleteMotion" passed on to every
// linked director when a motion is modified or deleted, until the link goes.
TEST_F(AnimatorTest, DirectorsLinkedToAnAnimatorHearOfItsMotionsUntilUnlinked)
{
    Animator* animator = MakeAnimator("Root");
    PlayableGraph& other = NewGraph();
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(other, ComputeOutputNameHash("director"));
    ASSERT_NE(nullptr, output);
    SetPlayableOutputTarget(*output, animator->GetInstanceID());
    EXPECT_EQ(animator, output->GetTarget());
    // An id that belongs to something other than an Animator clears the earlier target instead of
    // leaving it in place, so the target has to be set again afterwards.
    SetPlayableOutputTarget(*output, animator->GetGameObjectPtr()->GetInstanceID());
    EXPECT_EQ(nullptr, output->GetTarget()) << "only an Animator is a target";
    SetPlayableOutputTarget(*output, animator->GetInstanceID());

    // The addresses are compared: callers get the Animator's own list and not a copy, so links
    // made through it are real ones. The next three lines give null for no object, for an object
    // that is not an Animator, and for another kind of output.
    EXPECT_EQ(&animator->GetDirectorLinks(), GetPlayableOutputTargetDirectors(kPlayableOutputAnimation, animator->GetInstanceID()));
    EXPECT_EQ(nullptr, GetPlayableOutputTargetDirectors(kPlayableOutputAnimation, 0));
    EXPECT_EQ(nullptr, GetPlayableOutputTargetDirectors(kPlayableOutputAnimation, animator->GetGameObjectPtr()->GetInstanceID()));
    EXPECT_EQ(nullptr, GetPlayableOutputTargetDirectors(kPlayableOutputAudio, animator->GetInstanceID()));

    // Two directors stand in as recorders with their bound-animator lists.
    MessageHandlers* table = GetMessageHandlers();
    // Handlers have to be registered before the table is built, and SetUp has already built it. So
    // it is emptied and filled again in the same order with one more handler; TearDown clears that
    // one away.
    table->ClearMessageHandlers();
    InitializeEngineMessageHandlers();
    Animator::RegisterMessageHandlers(*table);
    // Registered for the type under which the two recorders receive messages, so each linked
    // recorder adds one to the counter.
    table->RegisterMessageHandler(&kTypeRecordMeshFilter, kDidDeleteMotionMessage, CountDirectorNotice, nullptr);
    table->BuildMessageHandlerTable();
    GameObject* holder = m_Objects.MakeGameObject("Directors");
    RecordingComponent* first = m_Objects.Make<RecordingComponent>();
    RecordingComponent* second = m_Objects.Make<RecordingComponent>();
    holder->AddComponentInternal(first);
    holder->AddComponentInternal(second);
    BackReferenceList firstBound(first, kMemDynamicArray);
    BackReferenceList secondBound(second, kMemDynamicArray);
    // A mutual link puts an entry in both lists, so clearing either side also removes the entry on
    // the other. The rest of the test relies on this from both ends.
    BackReferenceList::LinkMutual(animator->GetDirectorLinks(), firstBound);
    BackReferenceList::LinkMutual(animator->GetDirectorLinks(), secondBound);
    EXPECT_EQ(2u, animator->GetDirectorLinks().size());

    const struct
    {
        const MessageIdentifier* message;
        int notices;
    } cases[] = {{&kDidModifyMotionMessage, 2}, {&kDidDeleteMotionMessage, 2}};
    for (const auto& c : cases)
    {
        s_DirectorNotices = 0;
        // The message goes to the Animator alone. The two notices are the ones it passes on, one
        // for each linked director.
        SendMessageToReceiver(*table, animator, *c.message, nullptr);
        EXPECT_EQ(c.notices, s_DirectorNotices) << c.message->messageName;
    }
    // A director that unlinks (its next ApplyBindings, its destruction) hears nothing more.
    firstBound.Clear();
    // The clearing was done on the director's list, yet the Animator's list shrinks from 2 to 1.
    EXPECT_EQ(1u, animator->GetDirectorLinks().size());
    s_DirectorNotices = 0;
    SendMessageToReceiver(*table, animator, kDidModifyMotionMessage, nullptr);
    EXPECT_EQ(1, s_DirectorNotices);
    // The Animator's going unlinks the rest from its side.
    DestroyAnimator(animator);
    // The director's list is a local that outlives the Animator, so it must not be left with an
    // entry pointing at it.
    EXPECT_TRUE(secondBound.empty());
}

namespace
{
    // Stored Animator layouts of older or partial data, written under the class's root name.
    struct StoredAnimatorLayout
    {
        // The version and the three flags after it choose which fields are written; the members
        // below them hold values for some of those fields.
        int version = 2;
        bool withUpdateMode = true;
        bool withAnimatePhysics = true;
        bool withHierarchyFlag = true;
        // Neither the normal nor the physics mode, so a reader that wrongly used the stored mode
        // for older data would give a result the cases can tell apart.
        int32_t updateMode = kAnimatorUpdateUnscaledTime;
        bool animatePhysics = false;
        bool linearVelocityBlending = true;
        static const char* GetTypeString() { return "Animator"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            PPtr<Object> none;
            // Culling mode, root motion, hierarchy flag and constant sampling are all the opposite
            // of a new Animator's defaults, so a value read back as stored here must have come
            // from the data.
            int32_t cullingMode = kCullCompletely;
            bool applyRootMotion = true, hierarchy = false, constantSampling = false;
            uint8_t enabled = 1;
            // The Behaviour's field comes first in the stream, followed by its own padding; the
            // Animator's fields start after that.
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Align();
            transfer.Transfer(none, "m_Avatar");
            transfer.Transfer(none, "m_Controller");
            transfer.Transfer(cullingMode, "m_CullingMode");
            if (withUpdateMode)
                transfer.Transfer(updateMode, "m_UpdateMode");
            transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
            transfer.Transfer(linearVelocityBlending, "m_LinearVelocityBlending");
            if (withAnimatePhysics)
                transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            // The bools before this take two bytes, or three with the physics flag. Aligning here
            // brings the following fields back to a fixed boundary in either case.
            transfer.Align();
            if (withHierarchyFlag)
                transfer.Transfer(hierarchy, "m_HasTransformHierarchy");
            transfer.Transfer(constantSampling, "m_AllowConstantClipSamplingOptimization");
            transfer.Align();
        }
    };
}

// Checks the stored form in three steps: the declared type tree field by field, a write and read
// of the current version, and reading layouts of versions 1 to 3 through their own type trees.
TEST(AnimatorStoredForm, TypeTreeStreamRoundTripAndOlderVersions)
{
    using namespace AnimationTransferTest;
    // There is no fixture here to do this, so the test numbers the engine classes itself.
    EnsureEngineClassesNumbered();
    LogTestCapture capture;
    // The tree after the Behaviour's fields: eight fields, a PPtr's two members each, version 3,
    // alignment (0x4000) after the sixth and the eighth field.
    Animator declared(kMemAnimation);
    TypeTree tree(kMemTypeTree);
    BuildTree(declared, tree, "Animator");
    EXPECT_EQ(3, int(TypeTreeNodeAt(tree.Root())->m_Version));
    std::vector<std::string> nodes;
    bool afterEnabled = false;
    // Node 0 is the root, checked above, so the walk starts at 1.
    for (uint32_t i = 1; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeIterator node{&tree, i};
        const TypeTreeNode& n = *TypeTreeNodeAt(node);
        if (afterEnabled)
        {
            char flags[16];
            std::snprintf(flags, sizeof(flags), "%x", n.m_MetaFlag);
            // Writes each node as name:type:size:flags in hexadecimal, with two spaces in front of
            // the members inside a PPtr, so a mismatch can be read as text.
            nodes.push_back(std::string(n.m_Level == 2 ? "  " : "") + TypeTreeFieldName(node) + ":" + TypeTreeTypeName(node) + ":" +
                std::to_string(n.m_ByteSize) + ":" + flags);
        }
        // Updated at the end of the loop body, so the collecting starts with the node after
        // m_Enabled and leaves the base class's fields out.
        afterEnabled = afterEnabled || std::string(TypeTreeFieldName(node)) == "m_Enabled";
    }
    // Order, sizes and flags are all part of the stored format. A PPtr is 12 bytes, 4 for the file
    // id and 8 for the path id, and the flags 804000 are 800000 with the alignment bit 4000 added.
    const std::vector<std::string> expected = {"m_Avatar:PPtr<Avatar>:12:0", "  m_FileID:int:4:800001", "  m_PathID:SInt64:8:800001",
        "m_Controller:PPtr<RuntimeAnimatorController>:12:0", "  m_FileID:int:4:800001", "  m_PathID:SInt64:8:800001", "m_CullingMode:int:4:0",
        "m_UpdateMode:int:4:0", "m_ApplyRootMotion:bool:1:800000", "m_LinearVelocityBlending:bool:1:804000",
        "m_HasTransformHierarchy:bool:1:800000", "m_AllowConstantClipSamplingOptimization:bool:1:804000"};
    EXPECT_EQ(expected, nodes);

    // Stream round trip: every field back, the two bools after the first alignment included.
    Animator changed(kMemAnimation);
    // Everything set here differs from the default, so a field that was not written or not read
    // would show up as its default below.
    changed.SetCullingMode(kCullCompletely);
    changed.SetUpdateMode(kAnimatorUpdateUnscaledTime);
    changed.SetApplyRootMotion(true);
    changed.SetLinearVelocityBlending(true);
    changed.SetHasTransformHierarchy(false);
    changed.SetAllowConstantClipSamplingOptimization(false);
    const Bytes stored = WriteStream(changed, nullptr);
    Animator back(kMemAnimation);
    ReadStream(back, stored, nullptr);
    EXPECT_EQ(kCullCompletely, back.GetCullingMode());
    EXPECT_EQ(kAnimatorUpdateUnscaledTime, back.GetUpdateMode());
    EXPECT_TRUE(back.GetApplyRootMotion());
    EXPECT_TRUE(back.GetLinearVelocityBlending());
    EXPECT_FALSE(back.GetHasTransformHierarchy());
    EXPECT_FALSE(back.GetAllowConstantClipSamplingOptimization());
    // Writing the copy again must give the same bytes, which also covers the stored fields that
    // have no check of their own above.
    EXPECT_EQ(stored, WriteStream(back, nullptr));

    // Older data: the physics flag decides the mode, whatever "m_UpdateMode" said.
    struct Case
    {
        const char* name;
        StoredAnimatorLayout layout;
        int32_t updateMode;
        bool hierarchy;
    };
    // The arguments are, in order, the version, whether the mode is stored, whether the physics
    // flag is stored, that flag's value, and whether the hierarchy flag is stored.
    auto layout = [](int version, bool withUpdateMode, bool withPhysics, bool physics, bool withHierarchy) {
        StoredAnimatorLayout l;
        l.version = version;
        l.withUpdateMode = withUpdateMode;
        l.withAnimatePhysics = withPhysics;
        l.animatePhysics = physics;
        l.withHierarchyFlag = withHierarchy;
        return l;
    };
    // Below version 3 a set physics flag gives the physics mode, and a cleared or absent one gives
    // the normal mode. From version 3 on the stored mode counts. The last column is false wherever
    // the hierarchy flag is stored, because the layout writes false, and true where the Animator's
    // own default remains.
    const Case cases[] = {
        {"version 2, physics on", layout(2, false, true, true, true), kAnimatorUpdateAnimatePhysics, false},
        {"version 2, physics off beside a stored mode", layout(2, true, true, false, true), kAnimatorUpdateNormal, false},
        {"version 2, no physics flag", layout(2, true, false, false, true), kAnimatorUpdateNormal, false},
        {"version 1, physics on", layout(1, false, true, true, true), kAnimatorUpdateAnimatePhysics, false},
        {"version 3 keeps the stored mode and ignores a physics flag", layout(3, true, true, true, true), kAnimatorUpdateUnscaledTime, false},
        {"version 3 without the hierarchy flag keeps the default", layout(3, true, false, false, false), kAnimatorUpdateUnscaledTime, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredAnimatorLayout data = c.layout;
        TypeTree old(kMemTypeTree);
        // The tree is built from the old layout itself, so the reader is told which fields the
        // bytes contain instead of assuming the current ones.
        BuildTree(data, old);
        // Each layout is read in native and in swapped byte order; the option given to the reader
        // has to match the writer that was used.
        for (bool swap : {false, true})
        {
            const Bytes bytes = swap ? WriteStream<StreamWriteTransferSwapped>(data, nullptr) : WriteStream(data, nullptr);
            Animator read(kMemAnimation);
            // Set to something other than the default, so where the normal mode is expected the
            // reader has to assign it: an untouched field would still say unscaled time.
            read.SetUpdateMode(kAnimatorUpdateUnscaledTime);
            ReadTypeTree(read, old, bytes, nullptr, swap ? uint32_t(kSwapEndianOption) : 0u);
            EXPECT_EQ(c.updateMode, read.GetUpdateMode()) << swap;
            EXPECT_EQ(c.hierarchy, read.GetHasTransformHierarchy()) << swap;
            EXPECT_EQ(kCullCompletely, read.GetCullingMode()) << swap;
            EXPECT_TRUE(read.GetApplyRootMotion()) << swap;
            EXPECT_TRUE(read.GetLinearVelocityBlending()) << swap;
        }
    }
}

// Every runtime block of a bound Animator comes from the allocator bound to the Animator's label:
// under a label of its own the blocks appear when it binds and are all returned when it unbinds.
TEST_F(AnimatorTest, RuntimeBlocksAreCountedUnderTheAnimatorsLabel)
{
    // The label's heap pools its blocks as the engine's heaps do: the runtime's offset pointers
    // between an Animator's blocks need them within 2 GB of each other, which separately
    // allocated system blocks are not on a 64-bit build (large ones, and every block under the
    // race checker, whose malloc keeps each size class in a region of its own).
    DynamicHeapAllocator heap(4u << 20, 0u, true, nullptr, "ALLOC_ANIMATOR_TEST");
    const MemLabel label = GetMemoryManager().AddCustomAllocator(&heap);
    {
        GameObject* root = m_Objects.MakeGameObject("Counted");
        m_Objects.MakeGameObject("Child", root);
        // Does by hand what the fixture's helper does, because here the object's own memory and
        // the label passed to the constructor differ: the Animator comes from the base object
        // label and its runtime blocks from the test heap.
        Animator* animator = KAVRI_NEW(Animator, kMemBaseObject)(label);
        Object::AssignInstanceID(animator);
        root->AddComponentInternal(animator);
        // Measured once the Animator exists and is attached but before it has a controller, so the
        // comparison after unbinding covers just what binding allocated.
        const size_t before = heap.GetNumberOfAllocations();
        const size_t bytesBefore = heap.GetAllocatedMemorySize();
        animator->SetRuntimeAnimatorController(m_Controller);
        animator->OnLoaded();
        ASSERT_TRUE(animator->IsBound());
        EXPECT_GT(heap.GetNumberOfAllocations(), before) << "avatar data and bindings under the Animator's label";
        EXPECT_GT(heap.GetAllocatedMemorySize(), bytesBefore);
        const AnimatorAvatarData& data = animator->GetAvatarData();
        const struct
        {
            const char* what;
            const void* block;
        } blocks[] = {{"neutral avatar constant", data.avatarConstant}, {"avatar input", data.avatarInput}, {"avatar output", data.avatarOutput},
            {"avatar memory", data.avatarMemory}, {"avatar workspace", data.avatarWorkspace}, {"generic bindings", animator->GetGenericBindings()}};
        for (const auto& b : blocks)
        {
            // Null is ruled out first; after that the heap has to own the address, which the
            // counters alone would not show for each block.
            ASSERT_NE(nullptr, b.block) << b.what;
            EXPECT_TRUE(heap.Contains(b.block)) << b.what;
        }
        // 0.25 s of Idle at 2 per second puts the child at 0.5.
        animator->Update(0.25f);
        EXPECT_NEAR(0.5f, Child(*animator)->GetLocalPosition().x, 1e-4f) << "the counted blocks are the ones the frame uses";
        // Taking the controller away unbinds the Animator, so both the number of blocks and the
        // bytes must fall back to the earlier values while the Animator itself still exists.
        animator->SetRuntimeAnimatorController(nullptr);
        EXPECT_EQ(before, heap.GetNumberOfAllocations()) << "unbinding returns every block to the label";
        EXPECT_EQ(bytesBefore, heap.GetAllocatedMemorySize());
        // Not made through MakeAnimator, so it is not on the fixture's list and TearDown would not
        // destroy it.
        DestroyObjectImmediate(animator, false);
    }
    // Checked after the Animator is gone. The heap is a local of this test, so no block may remain
    // when its label is removed and the heap itself is destroyed.
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    GetMemoryManager().RemoveCustomAllocator(label);
}

// The match step runs inside the evaluation job and only reads layer 0 through the controller
// playable: the layer's state, next state, transition and weight are the same after any number
// of steps as before them.
TEST_F(AnimatorTest, MatchTargetStepLeavesLayerZeroAsItWas)
{
    AnimatorController* controller = MakeRampController(m_Objects);
    Animator* animator = BindRootMotion(MakeAnimator("Matcher"), controller);
    animator->Update(0.0f);
    // Moves the state past its start, so the layer has a time that the steps could disturb.
    animator->Update(0.1f);
    animator->MatchTarget(Vector3f(3, 0, 0), Quaternionf(0, 0, 0, 1), 0, Vector3f(1, 1, 1), 0.0f, 0.0f, 0.9f);
    ASSERT_TRUE(animator->IsMatchingTarget());
    struct Layer
    {
        // The arrays start zeroed, so the byte comparison stays meaningful even where a getter has
        // nothing to report.
        uint32_t current[9] = {};
        uint32_t next[9] = {};
        uint32_t transition[8] = {};
        bool inTransition = false;
        float weight = 0.0f;
    };
    auto read = [animator]() {
        Layer layer;
        animator->GetCurrentAnimatorStateInfo(0, layer.current);
        animator->GetNextAnimatorStateInfo(0, layer.next);
        animator->GetAnimatorTransitionInfo(0, layer.transition);
        layer.inTransition = animator->IsInTransition(0);
        layer.weight = animator->GetLayerWeight(0);
        return layer;
    };
    const Layer before = read();
    // The steps are called directly, with no update in between, so any difference between the two
    // readings could come only from the step itself.
    for (int i = 0; i < 3; ++i)
        animator->MatchTargetStep();
    const Layer after = read();
    EXPECT_EQ(0, std::memcmp(before.current, after.current, sizeof(before.current)));
    EXPECT_EQ(0, std::memcmp(before.next, after.next, sizeof(before.next)));
    EXPECT_EQ(0, std::memcmp(before.transition, after.transition, sizeof(before.transition)));
    EXPECT_EQ(before.inTransition, after.inTransition);
    EXPECT_EQ(before.weight, after.weight);
    // Repeated steps without an update do not use up the request either.
    EXPECT_TRUE(animator->IsMatchingTarget());
}

// A parameter call on the Animator reports its failure only as a status: no text reaches the log.
// The controller playable logs one warning per failure bit, in a fixed order, with the
// controller's instance id and the id written as "Hash %d".
TEST_F(AnimatorTest, ParameterFailureTextsAreDroppedByTheAnimatorAndLoggedByTheControllerPlayable)
{
    // The same kinds of failure are looked at from both sides: first through the Animator's
    // setters, then by giving statuses straight to the controller playable.
    Animator* animator = MakeAnimator("Root");
    {
        // Has its own scope, so this capture has ended before the loop below opens one for each
        // case.
        LogTestCapture capture;
        EXPECT_EQ(kParameterDoesNotExist, animator->SetFloat(99, 1.0f));
        EXPECT_EQ(kParameterTypeMismatch, animator->SetInteger(kSpeedID, 1));
        EXPECT_TRUE(capture.listened.empty());
        EXPECT_TRUE(capture.printed.empty());
    }
    const AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(nullptr, playable);
    struct Case
    {
        int32_t status;
        uint32_t id;
        std::vector<std::string> texts;
    };
    // A status is a set of bits and can carry several failures. The row with three of them fixes
    // the order: type mismatch, missing, controlled by a curve. Ids are printed as signed numbers,
    // so 0xFFFFFFFF appears as -1, and having no outputs produces no text.
    const Case cases[] = {
        {kParameterDoesNotExist, 99, {"Parameter 'Hash 99' does not exist."}},
        {kParameterTypeMismatch, 2, {"Parameter type 'Hash 2' does not match."}},
        {kParameterNotInitialized, 5, {"Animator has not been initialized."}},
        {kParameterControlledByCurve, 0xFFFFFFFFu, {"Parameter 'Hash -1' is controlled by a curve."}},
        {kParameterControlledByCurve | kParameterDoesNotExist | kParameterTypeMismatch, 7,
            {"Parameter type 'Hash 7' does not match.", "Parameter 'Hash 7' does not exist.", "Parameter 'Hash 7' is controlled by a curve."}},
        {kParameterSucceeded, 7, {}},
        {kParameterNoOutputs, 7, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        LogTestCapture capture;
        // Reports a given status without looking at the parameters, so the ids in the table need
        // not belong to the controller.
        playable->ReportParameterError(c.status, c.id);
        EXPECT_EQ(c.texts, capture.ListenedTexts());
        for (const CapturedListenerCall& call : capture.listened)
        {
            // The warnings carry the controller's id, not the Animator's, so the controller is the
            // object the log points to.
            EXPECT_EQ(m_Controller->GetInstanceID(), call.instanceID);
            EXPECT_EQ(kLogTypeWarning, LogTypeFromMode(call.mode));
        }
    }
}

namespace
{
// Three layers over one state machine with two motion sets: a plain layer, a synchronized one
// (motion set 1) and one whose state machine index is past the controller's machines.
AnimatorController* MakeLayeredController(SceneObjects& objects, AnimationClip* clip)
{
    AnimatorController* controller = objects.Make<AnimatorController>();
    // The parts are built in scratch memory that goes away when this function returns; the
    // controller keeps a copy made in its own blob allocator.
    BlobAllocator scratch(kMemTempAlloc);
    MachinePlan plan;
    // Both states use clip 0, so a single entry in the clip list is enough.
    plan.states = {StatePlan{kIdleState, 0}, StatePlan{kRunState, 0}};
    plan.motionSets = 2;
    StateMachineConstant* machine = BuildStateMachine(plan, scratch);
    ValueArrayConstant* parameters = BuildParameters({{kSpeedID, kValueTypeFloat}}, scratch);
    ValueArray* defaults = AllocateValueArray(*parameters, scratch);
    // The first two arguments are the state machine index and the motion set. The layers are
    // therefore 0 with set 0, 0 with set 1, and 7 with set 0, and since the controller has a
    // single machine, index 7 refers to none.
    LayerConstant* layers[3] = {CreateLayerConstant(0, 0, scratch), CreateLayerConstant(0, 1, scratch), CreateLayerConstant(7, 0, scratch)};
    const char* names[3] = {"Base Layer", "Synced", "Lost"};
    for (int i = 0; i < 3; ++i)
    {
        // The layer stores only the hash of its name; the string table entry is what turns it back
        // into text.
        layers[i]->m_Binding = uint32_t(Animator::StringToHash(names[i]));
        controller->GetStringTable().Insert(layers[i]->m_Binding, names[i]);
    }
    ControllerConstant* built = CreateControllerConstant(3, layers, 1, &machine, parameters, defaults, scratch);
    uint32_t size = 0;
    controller->SetControllerConstant(CopyConstantBlob(*built, controller->GetBlobAllocator(), &size), size);
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
    controller->OnLoaded();
    return controller;
}
}

// The refusals of a state request, each one error with the text scripts see, and nothing for a
// request that is carried out.
TEST_F(AnimatorTest, GotoStateRefusalsLogTheirMessages)
{
    AnimatorController* controller = MakeLayeredController(m_Objects, m_Idle);
    Animator* animator = MakeAnimator("Layered");
    // MakeAnimator has bound the fixture's one-layer controller, so the new one needs an explicit
    // Rebind before its playable is fetched.
    animator->SetRuntimeAnimatorController(controller);
    animator->Rebind();
    ASSERT_TRUE(animator->IsBound());
    AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(nullptr, playable);
    // The layer without a state machine still counts, so its index can be passed in and refused
    // with a message of its own.
    ASSERT_EQ(3, playable->GetLayerCount());
    animator->Update(0.0f);
    struct Case
    {
        const char* what;
        int32_t layer;
        uint32_t state;
        std::vector<std::string> texts;
    };
    // The refused requests come first and the accepted ones last. Layer -1 means that the layers
    // are searched for the state: it fails for an unknown id and finds Idle on layer 0. The final
    // row asks for Run on the same layer.
    const Case cases[] = {
        {"no layer has the state", -1, 12345, {"Animator.GotoState: State could not be found"}},
        {"state machine index past the machines", 2, kRunState, {"Animator.GotoState: Cannot find statemachine"}},
        {"synchronized layer", 1, kRunState, {"Calling Animator.GotoState on Synchronize layer"}},
        {"found on the first layer", -1, kIdleState, {}},
        {"on the plain layer", 0, kRunState, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogTestCapture capture;
        // No update runs between the cases, so both accepted requests are still waiting when the
        // loop ends.
        playable->GotoState(c.layer, c.state, 0.0f, 0.0f, 0.0f, false);
        EXPECT_EQ(c.texts, capture.ListenedTexts());
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_EQ(kLogTypeError, LogTypeFromMode(call.mode));
    }
    // Carries out what is pending: Idle was asked for first and Run after it, both on layer 0, and
    // Run is the state that results.
    animator->Update(0.1f);
    uint32_t info[9];
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(kRunState, info[0]) << "the last accepted request wins";
}
