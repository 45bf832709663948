// Culling by real renderers of the hierarchy (visible, invisible, destroyed events) per culling
// mode, with the playables paused and resumed and the catch-up update of an Animator that
// becomes visible; and AnimatePhysics Animators run by the real player loop inside every fixed
// step, none in a frame without one, with the graph's step as delta; the animated renderers'
// property blocks cleared when the Animator goes inactive.
#include "Modules/Animation/animator/AnimatorTestSupport.h"

#include "Runtime/Graphics/RendererAnimationBindings.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Utilities/CRC32.h"

using namespace AnimatorTestSupport;

namespace
{
    // Fixture for culling by real renderers: a TimeManager and a scene renderer table live as
    // members, so that AddRenderer can put a renderer into the scene and an Animator can subscribe
    // to it. Tests then raise BecameVisible and BecameInvisible by hand in place of a camera.
    class AnimatorCullingTest : public AnimatorTest
    {
    protected:
        void SetUp() override
        {
            AnimatorTest::SetUp();
            (void)TestRendererType();
            // The manager goes into the table before its times are set, and the fixed step is set
            // before StepFixedTime, which takes its length from it.
            m_Time.Reset();
            SetManagerByIndex(kManagerTimeManager, &m_Time);
            m_Time.SetFixedDeltaTime(0.02f);
            m_Time.ResetTime(true);
            // A frame time step that is not 0, as culling sees it.
            m_Time.StepFixedTime();
        }
        void TearDown() override
        {
            // The base tears down its objects while the time manager can still be reached. The
            // table holds the address of a member, so the entry is nulled before the fixture dies.
            AnimatorTest::TearDown();
            SetManagerByIndex(kManagerTimeManager, nullptr);
        }
        // The renderer belongs to m_Objects: a test that destroys one itself has to call Disown
        // first. It is enabled only after it has been added to its game object.
        TestRenderer* AddRenderer(GameObject& owner, const char* name)
        {
            TestRenderer* renderer = m_Objects.Make<TestRenderer>();
            renderer->name = name;
            owner.AddComponentInternal(renderer);
            renderer->SetEnabled(true);
            return renderer;
        }
        ScopedSceneRendererTable m_Table;
        TimeManager m_Time{kMemDefault};
    };
}

TEST_F(AnimatorCullingTest, CullingModeAgainstRendererVisibility)
{
    // What one culling mode must show while its only renderer is unseen, and at the moment that
    // renderer appears.
    struct Case
    {
        int32_t mode;
        bool visibleWhileOffScreen;
        // Whether the controller playable itself stands still, as opposed to running on without
        // writing transforms.
        bool pausedWhileOffScreen;
        bool movesWhileOffScreen;
        // Whether BecameVisible alone moves the child, before another Frame is run.
        bool catchUpMoves;
    };
    // AlwaysAnimate ignores renderers. UpdateTransforms keeps its playable running but writes
    // nothing, so it has a pose to catch up on. Completely pauses the playable, so no time has
    // passed and there is nothing to catch up on.
    const Case cases[] = {
        {kCullAlwaysAnimate, true, false, true, false},
        {kCullUpdateTransforms, false, false, false, true},
        {kCullCompletely, false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Animator* animator = MakeAnimator("Root");
        Transform* child = Child(*animator);
        // The renderer sits on the child, not on the Animator's own object, and is there before
        // the mode is set, so that SetCullingMode finds it while it collects the hierarchy.
        TestRenderer* renderer = AddRenderer(*child->GetGameObjectPtr(), "body");
        ASSERT_TRUE(renderer->IsInScene());
        animator->SetCullingMode(c.mode);
        EXPECT_EQ(c.visibleWhileOffScreen, animator->GetVisible());
        // AlwaysAnimate keeps no subscription at all, hence an empty list even though a renderer
        // exists.
        EXPECT_EQ(c.mode == kCullAlwaysAnimate ? 0u : 1u, animator->GetCullingRenderers().size());
        AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
        ASSERT_NE(nullptr, playable);
        EXPECT_EQ(c.pausedWhileOffScreen, playable->GetPlayState() == kPlayStatePaused);

        // A frame of zero length, then two of 0.25 s: half a second passes off screen.
        Frame({animator}, 0.0f);
        Frame({animator}, 0.25f);
        Frame({animator}, 0.25f);
        const float offScreen = child->GetLocalPosition().x;
        // The comparison with 0 is exact on purpose: a culled child is not written at all, so its
        // position keeps the starting value to the bit.
        EXPECT_EQ(c.movesWhileOffScreen, offScreen != 0.0f) << offScreen;

        // No Frame follows before the next checks, so a changed position can only come from the
        // event itself.
        renderer->BecameVisible();
        EXPECT_TRUE(animator->GetVisible());
        EXPECT_EQ(kPlayStatePlaying, playable->GetPlayState()) << "resumed";
        EXPECT_EQ(c.catchUpMoves, child->GetLocalPosition().x != offScreen) << "the catch-up runs in the same frame";
        const float atVisible = child->GetLocalPosition().x;
        Frame({animator}, 0.25f);
        EXPECT_GT(child->GetLocalPosition().x, atVisible) << "written once visible";

        // The only renderer goes, so visibility and play state must fall back to what they were
        // before it was seen.
        renderer->BecameInvisible();
        EXPECT_EQ(c.mode == kCullAlwaysAnimate, animator->GetVisible());
        EXPECT_EQ(c.pausedWhileOffScreen, playable->GetPlayState() == kPlayStatePaused);
        // The same mode again resubscribes nothing; back to AlwaysAnimate unsubscribes.
        animator->SetCullingMode(c.mode);
        animator->SetCullingMode(kCullAlwaysAnimate);
        // The renderer is still invisible here. Leaving CullCompletely must therefore resume the
        // playable by itself, without waiting for an event.
        EXPECT_TRUE(animator->GetVisible());
        EXPECT_TRUE(animator->GetCullingRenderers().empty());
        EXPECT_EQ(kPlayStatePlaying, playable->GetPlayState());
        DestroyAnimator(animator);
    }
}

// The renderer's own property sheet carries the animated material values; an Animator going
// inactive takes them away, so the material's values show again.
TEST_F(AnimatorCullingTest, DeactivationClearsTheAnimatedRenderersPropertyBlocks)
{
    RendererMaterialPropertyBinding materialBinding;
    GetBindingCache()->RegisterCustomBinding(&kTypeRecordRenderer, kBindRendererSecond, &materialBinding);
    // One float curve on the child's renderer, "material._Color.r" from 0.25 to 0.75.
    AnimationClip* tint = m_Objects.Make<AnimationClip>();
    BlobAllocator& blob = tint->GetBlobAllocator();
    ::Clip* data = CreateClip(blob);
    // Two frames of one curve make two floats. They come from the clip's own blob, as the other
    // clip data does, and 4 is the alignment of a float.
    float* samples = static_cast<float*>(blob.Allocate(sizeof(float) * 2, 4));
    samples[0] = 0.25f;
    samples[1] = 0.75f;
    data->m_DenseClip.m_FrameCount = 2;
    data->m_DenseClip.m_CurveCount = 1;
    // At one sample per second the two frames lie at 0 s and 1 s, which matches the stop time of 1
    // set below.
    data->m_DenseClip.m_SampleRate = 1.0f;
    data->m_DenseClip.m_SampleArrayCount = 2;
    data->m_DenseClip.m_SampleArray.Set(samples);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(data, blob);
    constant->m_StopTime = 1.0f;
    tint->SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
    GenericBinding binding = {};
    // BindPath fills in the material property part of the binding. The lines after it say which
    // object is meant: the path hash of the child, the renderer's type and the custom binding kind
    // registered above.
    ASSERT_TRUE(materialBinding.BindPath(binding, EngineString("material._Color.r", kMemString), false));
    binding.path = ComputeCRC32("Child", 5);
    binding.typeID = TestRendererType().persistentTypeID;
    binding.customType = kBindRendererSecond;
    // One binding for the one curve.
    tint->GetBindingConstant().genericBindings.push_back(binding);
    m_Controller = m_Objects.Make<AnimatorController>();
    AttachConstant(*m_Controller);
    // The tint clip takes the first place and m_Run the second. The values read below rely on the
    // first one playing from the start.
    m_Controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(tint->GetInstanceID()));
    m_Controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(m_Run->GetInstanceID()));
    m_Controller->OnLoaded();

    Animator* animator = MakeAnimator("Root");
    TestRenderer* renderer = AddRenderer(*Child(*animator)->GetGameObjectPtr(), "tinted");
    // The renderer was added after the Animator had been made, so the bindings are built again to
    // find it.
    animator->Rebind();
    ASSERT_EQ(1u, animator->GetAnimatedPropertyRenderers().size());
    EXPECT_EQ(renderer->GetInstanceID(), animator->GetAnimatedPropertyRenderers()[0]);
    animator->Update(0.0f);
    animator->Update(0.5f);
    const PropertySheet* sheet = renderer->GetCustomProperties();
    ASSERT_NE(nullptr, sheet) << "the animated value went into the renderer's sheet";
    // The curve drives only the r component, but the sheet holds the colour as a whole vector, in
    // which r is element 0.
    const int entry = sheet->FindEntry(PropertyNameToID("_Color"), kPropertyKindVector);
    ASSERT_GE(entry, 0);
    float color[4];
    sheet->GetVectorAt(entry, color);
    // Halfway between the samples: 0.25 + (0.75 - 0.25) * 0.5 = 0.5.
    EXPECT_NEAR(0.5f, color[0], 1e-5f);

    animator->GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(nullptr, renderer->GetCustomProperties()) << "the property block is cleared";
    EXPECT_TRUE(animator->GetAnimatedPropertyRenderers().empty());
    // The binding is a local of this test, so the cache entry is set back to null before it goes
    // out of scope.
    GetBindingCache()->RegisterCustomBinding(&kTypeRecordRenderer, kBindRendererSecond, nullptr);
}

// Destroys the unseen renderer first and the seen one second, so that the list and the visibility
// are checked apart: the first loss shortens the list only, the second one also hides the
// Animator.
TEST_F(AnimatorCullingTest, DestroyedRenderersLeaveTheListAndDecideVisibility)
{
    Animator* animator = MakeAnimator("Root");
    Transform* child = Child(*animator);
    TestRenderer* shown = AddRenderer(*child->GetGameObjectPtr(), "shown");
    // This one is on the Animator's own object, the other on its child; both must be collected.
    TestRenderer* hidden = AddRenderer(*animator->GetGameObjectPtr(), "hidden");
    animator->SetCullingMode(kCullUpdateTransforms);
    ASSERT_EQ(2u, animator->GetCullingRenderers().size());
    shown->BecameVisible();
    ASSERT_TRUE(animator->GetVisible());
    // Ownership is given up first, so that m_Objects does not destroy the renderer a second time.
    m_Objects.Disown(hidden);
    DestroyObjectImmediate(hidden, false);
    EXPECT_EQ(1u, animator->GetCullingRenderers().size());
    EXPECT_TRUE(animator->GetVisible()) << "the other one is still visible";
    m_Objects.Disown(shown);
    DestroyObjectImmediate(shown, false);
    EXPECT_TRUE(animator->GetCullingRenderers().empty());
    // No BecameInvisible was raised: the destruction alone has to take the visibility away.
    EXPECT_FALSE(animator->GetVisible());
}

namespace
{
    // The real player loop, real time scripted: fixed steps of 0.02 s.
    class AnimatorPhysicsLoopTest : public AnimatorTest
    {
    protected:
        void SetUp() override
        {
            // The slots are global. They are saved and emptied before the base set-up, so that a
            // slot filled there is not wiped again.
            m_Saved = GetPlayerLoopSlots();
            GetPlayerLoopSlots() = PlayerLoopSlots{};
            AnimatorTest::SetUp();
            // The loop advances time through this slot, once per PlayerLoop call.
            PlayerLoopSlot(kPlayerLoopFramePacing) = FrameSlot;
            // The scripted clock is in place before ResetTime, so that the reset starts from 100 s
            // and not from the real time.
            s_Now = 100.0;
            SetTimeManagerClock(TimeManagerClock{ReadNow, NoSleep, Human});
            SetManagerByIndex(kManagerTimeManager, &m_Time);
            m_Time.ResetTime(true);
        }
        void TearDown() override
        {
            AnimatorTest::TearDown();
            SetManagerByIndex(kManagerTimeManager, nullptr);
            SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
            // Put back last, so that later tests find the loop as it was.
            GetPlayerLoopSlots() = m_Saved;
        }
        static double ReadNow() { return s_Now; }
        // Frame pacing must neither wait in real time nor move s_Now.
        static void NoSleep(double) {}
        static bool Human() { return true; }
        static void FrameSlot() { GetTimeManager().Update(); }

        // Static because the clock takes plain functions, which have no fixture to read from. Time
        // stands still until a test adds to it.
        static inline double s_Now = 0.0;
        PlayerLoopSlots m_Saved;
        TimeManager m_Time{kMemDefault};
    };

    struct StageCount
    {
        int prepare = 0;
        int evaluate = 0;
        const Animator* animator = nullptr;
    };
    StageCount s_Count;
    // Counts one Animator only, since both Animators of the test pass through the same loop and
    // the same trace function.
    void CountStages(AnimatorTraceStep step, const Animator* animator, const TransformHierarchy*)
    {
        if (animator != s_Count.animator)
            return;
        if (step == kTracePrepareJob)
            ++s_Count.prepare;
        if (step == kTraceEvaluateJob)
            ++s_Count.evaluate;
    }
}

TEST_F(AnimatorPhysicsLoopTest, AnimatePhysicsRunsBothStagesInEveryFixedStep)
{
    Animator* physics = MakeAnimator("Physics");
    physics->SetUpdateMode(kAnimatorUpdateAnimatePhysics);
    Animator* normal = MakeAnimator("Normal");
    ASSERT_EQ(0, physics->GetGraphHandle().Resolve()->GetUpdatePhase());
    ASSERT_EQ(3, normal->GetGraphHandle().Resolve()->GetUpdatePhase());
    // The reset frame and one more, so that the graphs play.
    PlayerLoop();
    s_Now += 1.0;
    PlayerLoop();
    SetAnimatorTraceFunctionForTests(CountStages);
    struct Case
    {
        double realDelta;
        int fixedSteps;
    };
    // With fixed steps of 0.02 s, 0.06 s holds three. A frame of 0 s or 0.005 s completes none, so
    // the physics Animator must not run in it.
    for (const Case& c : {Case{0.0, 0}, Case{0.06, 3}, Case{0.005, 0}})
    {
        SCOPED_TRACE(c.realDelta);
        s_Count = StageCount{0, 0, physics};
        // Read again in each pass, because the extra 0.02 s frame at the end of a pass can move
        // this child too.
        const float before = Child(*physics)->GetLocalPosition().x;
        s_Now += c.realDelta;
        PlayerLoop();
        EXPECT_EQ(c.fixedSteps, s_Count.prepare);
        EXPECT_EQ(c.fixedSteps, s_Count.evaluate);
        const float moved = Child(*physics)->GetLocalPosition().x - before;
        // Three steps give 2 * 0.02 * 3 = 0.12; without a step the child stays where it is.
        EXPECT_NEAR(2.0f * 0.02f * float(c.fixedSteps), moved, 1e-4f) << "Idle moves 2 per second, 0.02 s per step";
        // The filter now points at the Normal Animator, so a fixed step taken by the other one in
        // this frame is not counted.
        s_Count = StageCount{0, 0, normal};
        s_Now += 0.02;
        PlayerLoop();
        EXPECT_EQ(1, s_Count.prepare) << "a Normal Animator runs once per frame";
    }
    SetAnimatorTraceFunctionForTests(nullptr);
}

namespace
{
    TestRenderer* s_ShowDuringBatch = nullptr;
    void ShowRendererInsideTheBatch(AnimatorTraceStep step, const Animator*, const TransformHierarchy*)
    {
        // Without workers the pose batch runs on the main thread: a visibility event raised from
        // inside it must not start another update.
        if (step == kTraceEvaluateJob && s_ShowDuringBatch != nullptr)
        {
            TestRenderer* renderer = s_ShowDuringBatch;
            // Cleared before the event is raised, so that it fires once, even if the event led to
            // another evaluate step.
            s_ShowDuringBatch = nullptr;
            renderer->BecameVisible();
        }
    }
}

// Only the driver is passed to the frame in which the event is raised. If the culled Animator's
// child moved there, the event would have started an update of its own.
TEST_F(AnimatorCullingTest, BecomingVisibleInsideABatchIsRefusedAndStillRecorded)
{
    Animator* driver = MakeAnimator("Driver");
    Animator* culled = MakeAnimator("Culled");
    TestRenderer* renderer = AddRenderer(*Child(*culled)->GetGameObjectPtr(), "late");
    culled->SetCullingMode(kCullUpdateTransforms);
    ASSERT_FALSE(culled->GetVisible());
    Frame({driver, culled}, 0.0f);
    s_ShowDuringBatch = renderer;
    SetAnimatorTraceFunctionForTests(ShowRendererInsideTheBatch);
    const float before = Child(*culled)->GetLocalPosition().x;
    {
        LogTestCapture log;
        Frame({driver}, 0.25f);
        bool reported = false;
        // The report may arrive as a listened text or as a printed line, so both are searched.
        for (const std::string& text : log.ListenedTexts())
            reported = reported || text.find("Animator::SetVisible raised inside an animator update") != std::string::npos;
        for (const auto& line : log.printed)
            reported = reported || std::string(line.text).find("Animator::SetVisible raised inside an animator update") != std::string::npos;
        EXPECT_TRUE(reported);
    }
    SetAnimatorTraceFunctionForTests(nullptr);
    EXPECT_TRUE(culled->GetVisible()) << "the flag is kept for the next frame";
    // Equal to the bit, since nothing may have written the transform.
    EXPECT_EQ(before, Child(*culled)->GetLocalPosition().x) << "no update ran inside the batch";
    // The recorded flag takes effect in an ordinary frame, with no second event.
    Frame({culled}, 0.25f);
    EXPECT_NE(before, Child(*culled)->GetLocalPosition().x);
}
