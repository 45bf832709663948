// A humanoid Animator (its avatar built from a code-made humanoid rig through the runtime's human
// set-up): the body, goal, hint and look-at accessors reach the IK pose only while bound and
// human, answer neutrally otherwise, and ignore goals outside 0 to 3.
#include "Modules/Animation/animator/AnimatorTestSupport.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"

using namespace AnimatorTestSupport;

namespace
{
    // The avatar is built once per test from the rig and kept in m_Avatar, and MakeHuman gives
    // that same avatar to each Animator it makes. The tests therefore differ only in what they do
    // with the accessors.
    class AnimatorHumanTest : public AnimatorTest
    {
    public:
        void SetUp() override
        {
            // The base fixture goes first because the objects made below come from m_Objects,
            // which it owns.
            AnimatorTest::SetUp();
            SkeletonPose* pose = m_Rig.NewPose();
            AvatarConstant* constant =
                CreateAvatarConstant(&m_Rig.GetSkeleton(), pose, pose, &m_Rig.GetHuman(), nullptr, -1, IdentityXform(), m_Rig.GetAllocator());
            ASSERT_NE(nullptr, constant);
            m_Avatar = m_Objects.Make<Avatar>();
            m_Avatar->SetAsset(constant, AvatarStringTable());
            // The constant goes back to the allocator it was built with as soon as the avatar has
            // taken it as its asset. The IsHuman check after this runs with the constant already
            // gone.
            DestroyAvatarConstant(constant, m_Rig.GetAllocator());
            ASSERT_TRUE(m_Avatar->IsHuman());
        }
        // Rebind comes after SetAvatar, so the binding the tests look at is one made with the
        // human avatar in place.
        Animator* MakeHuman(const char* name)
        {
            Animator* animator = MakeAnimator(name);
            animator->SetAvatar(m_Avatar);
            animator->Rebind();
            return animator;
        }
        HumanoidRig m_Rig;
        Avatar* m_Avatar = nullptr;
    };

    // Both inputs must be of unit length, because the dot product is compared with 1 and a longer
    // or shorter quaternion would fail even for the same rotation. The dot is the cosine of half
    // the angle between them, so the tolerance of 1e-5 lets through about 0.009 rad, or half a
    // degree.
    bool Near(const Quaternionf& a, const Quaternionf& b)
    {
        // q and -q are one rotation.
        const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return std::fabs(dot - 1.0f) < 1e-5f;
    }
}

TEST_F(AnimatorHumanTest, BodyGoalHintAndLookAtReachTheIKPoseOfABoundHuman)
{
    Animator* human = MakeHuman("Human");
    ASSERT_TRUE(human->IsInitialized());
    ASSERT_TRUE(human->IsHuman());
    ASSERT_TRUE(human->IsBodyAccessible());
    // The tests write through the accessors and look at this record directly, which tells a value
    // that was stored from one that a getter merely computes.
    HumanPose* ik = human->GetAvatarData().avatarOutput->m_HumanPoseIK;
    ASSERT_NE(nullptr, ik);

    human->SetBodyPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f(1, 2, 3), human->GetBodyPosition());
    EXPECT_EQ(2.0f, ik->m_RootX.t.y);
    // A quaternion of length 2 is used on purpose: with a unit one the stored and the normalised
    // value would be equal, and the two checks below could not tell them apart.
    human->SetBodyRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(2.0f, ik->m_RootX.q.w) << "stored unchanged";
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), human->GetBodyRotation()) << "read normalised";

    // The turn has a part on all three axes, so a product taken in the wrong order gives a
    // different rotation and fails the checks below.
    const Quaternionf turn = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
        // f runs from 1 to 4 and gives each goal its own numbers. Goal 2 has f = 3, so its
        // position is (3, 0, 0), its weights are 0.3 and 0.6 and its hint weight is 0.15; a value
        // landing in a neighbouring goal would be noticed.
        const float f = float(goal + 1);
        human->SetGoalPosition(goal, Vector3f(f, 0, 0));
        human->SetGoalRotation(goal, turn);
        human->SetGoalWeightPosition(goal, 0.1f * f);
        human->SetGoalWeightRotation(goal, 0.2f * f);
        human->SetHintPosition(goal, Vector3f(0, f, 0));
        human->SetHintWeightPosition(goal, 0.05f * f);
        EXPECT_EQ(Vector3f(f, 0, 0), human->GetGoalPosition(goal));
        EXPECT_TRUE(Near(turn, human->GetGoalRotation(goal))) << "read back as given";
        // The stored rotation is the given one without the goal's offset.
        const HumanGoal& stored = ik->m_GoalArray[goal];
        // The offset sits on the right of the product: the getter returns stored * offset, so what
        // is stored must be turn * conjugate(offset). The conjugate serves as the inverse because
        // the offset is a unit quaternion.
        EXPECT_TRUE(Near(turn * Conjugate(AnimatorGoalRotationOffset(goal)), Quaternionf(stored.m_X.q.x, stored.m_X.q.y, stored.m_X.q.z, stored.m_X.q.w)));
        EXPECT_FLOAT_EQ(0.1f * f, human->GetGoalWeightPosition(goal));
        EXPECT_FLOAT_EQ(0.2f * f, human->GetGoalWeightRotation(goal));
        EXPECT_EQ(Vector3f(0, f, 0), human->GetHintPosition(goal));
        EXPECT_FLOAT_EQ(0.05f * f, human->GetHintWeightPosition(goal));
    }
    // Goals outside 0 to 3 are ignored and answer neutrally; goal 0 is left as it was.
    for (int32_t goal : {-1, 4, 100})
    {
        // The nines match nothing written before. If -1 were clamped to goal 0 instead of refused,
        // the check after the loop would read (9, 9, 9) there and not (1, 0, 0).
        human->SetGoalPosition(goal, Vector3f(9, 9, 9));
        human->SetGoalWeightPosition(goal, 9.0f);
        EXPECT_EQ(Vector3f(0, 0, 0), human->GetGoalPosition(goal));
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), human->GetGoalRotation(goal));
        EXPECT_EQ(0.0f, human->GetGoalWeightPosition(goal));
    }
    EXPECT_EQ(Vector3f(1, 0, 0), human->GetGoalPosition(0));

    human->SetLookAtPosition(Vector3f(0, 1.6f, 5));
    EXPECT_EQ(5.0f, ik->m_LookAtPosition.z);
    // The last entry names component 7, which does not exist. Its weight of 9 must not turn up in
    // any of the four weights read back.
    const struct
    {
        int32_t component;
        float weight;
    } weights[] = {{kLookAtClamp, 0.5f}, {kLookAtBody, 0.25f}, {kLookAtHead, 1.0f}, {kLookAtEyes, 0.75f}, {7, 9.0f}};
    for (const auto& w : weights)
        human->SetLookAtWeightComponent(w.component, w.weight);
    // The vector holds the components as x clamp, y body, z head and w eyes, which differs from
    // the order a caller might expect from the body downwards.
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 1.0f, 0.75f), human->GetLookAtWeights());

    human->SetLayersAffectMassCenter(true);
    EXPECT_TRUE(human->GetLayersAffectMassCenter());
}

TEST_F(AnimatorHumanTest, AGenericOrUnboundAnimatorAnswersNeutrallyAndStoresNothing)
{
    // The two Animators cover the two separate conditions: this one is bound but not human, and
    // the other has had a human avatar but is no longer bound.
    Animator* generic = MakeAnimator("Generic");
    ASSERT_TRUE(generic->IsInitialized());
    Animator* unbound = MakeHuman("Unbound human");
    // Dropping the transform hierarchy and then the avatar leaves the Animator unbound. The
    // assertion below makes sure of it, since the loop would otherwise test the wrong case.
    unbound->SetHasTransformHierarchy(false);
    unbound->SetAvatar(nullptr);
    ASSERT_FALSE(unbound->IsInitialized());
    for (Animator* animator : {generic, unbound})
    {
        SCOPED_TRACE(animator->GetGameObjectPtr()->GetName());
        EXPECT_FALSE(animator->IsBodyAccessible());
        // The values written here all differ from the neutral answers expected below, so a setter
        // that stored something would show in the matching getter.
        animator->SetBodyPosition(Vector3f(1, 2, 3));
        animator->SetBodyRotation(Quaternionf(0, 1, 0, 0));
        animator->SetGoalPosition(1, Vector3f(1, 2, 3));
        animator->SetGoalRotation(1, Quaternionf(0, 1, 0, 0));
        animator->SetGoalWeightPosition(1, 1.0f);
        animator->SetHintPosition(1, Vector3f(1, 2, 3));
        animator->SetLookAtWeightComponent(kLookAtHead, 1.0f);
        EXPECT_EQ(Vector3f(0, 0, 0), animator->GetBodyPosition());
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), animator->GetBodyRotation());
        EXPECT_EQ(Vector3f(0, 0, 0), animator->GetGoalPosition(1));
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), animator->GetGoalRotation(1));
        EXPECT_EQ(0.0f, animator->GetGoalWeightPosition(1));
        EXPECT_EQ(Vector3f(0, 0, 0), animator->GetHintPosition(1));
        EXPECT_EQ(Vector4f(0, 0, 0, 0), animator->GetLookAtWeights());
    }
    EXPECT_FALSE(unbound->GetLayersAffectMassCenter());
}

TEST_F(AnimatorHumanTest, TheTargetRotationCarriesTheGoalOffsetOnlyForGoalTargets)
{
    Animator* human = MakeHuman("Human");
    ASSERT_TRUE(human->IsInitialized());
    AvatarInput& input = *human->GetAvatarData().avatarInput;
    for (int32_t target = 0; target < 6; ++target)
    {
        SCOPED_TRACE(target);
        // The index is written straight into the evaluation input, so that no frame has to run and
        // the stored target rotation stays as the binding left it.
        input.m_TargetIndex = target;
        // Targets 0 and 1 carry no offset, and targets 2 to 5 stand for goals 0 to 3. Target 4,
        // for example, must give the offset of goal 2.
        const Quaternionf expected = target >= 2 ? AnimatorGoalRotationOffset(target - 2) : Quaternionf(0, 0, 0, 1);
        EXPECT_TRUE(Near(expected, human->GetTargetRotation())) << "the stored target rotation is the identity";
    }
}

// --- The humanoid road through the frame ---

namespace
{
    // One record for each IK message received, taken while the callback runs, so the thread and
    // the pass flag are those of the moment of the call.
    struct IKCall
    {
        const Animator* animator;
        // The layer comes from the message data, and is -1 if the message carried none.
        int32_t layer;
        std::thread::id thread;
        bool inPass;
    };
    std::vector<IKCall> s_IKCalls;
    // What the running test wants done inside the IK callback; empty means that the call is just
    // recorded. It outlives a test, so the fixture below empties it both before and after each
    // one.
    std::function<void(Animator&)> s_OnIK;

    void OnAnimatorIKHandler(Object* receiver, int, MessageData* data)
    {
        // The handler is registered for the MeshFilter type, so the receiver is a component beside
        // the Animator and not the Animator itself. The way to the Animator leads through the game
        // object they share.
        GameObject* owner = static_cast<Component*>(receiver)->GetGameObjectPtr();
        Animator* animator = static_cast<Animator*>(owner->GetComponentOfType(Animator::GetTypeRecord()));
        // The record is pushed before the test's own hook runs, so it shows the state at the start
        // of the callback whatever the hook then changes.
        s_IKCalls.push_back({animator, data != nullptr ? int32_t(data->data) : -1, std::this_thread::get_id(), animator != nullptr && animator->IsInIKPass()});
        if (s_OnIK && animator != nullptr)
            s_OnIK(*animator);
    }

    // A humanoid whose bones are game objects named as the rig's nodes, so that the avatar's
    // path hashes find them; any number of layers, each with its own IK pass flag.
    class AnimatorHumanFrameTest : public AnimatorTest
    {
    public:
        // The order matters: the node paths are hashed into the skeleton first, then the avatar is
        // built from that skeleton, and last the message table is set up with the test's IK
        // handler.
        void SetUp() override
        {
            AnimatorTest::SetUp();
            const uint32_t count = m_Rig.GetNodeCount();
            Skeleton& skeleton = m_Rig.GetSkeleton();
            m_Paths.resize(count);
            // Node 0 is left out because it stands for the Animator's own object, and bone paths
            // do not contain that name. A node directly under it gets its bare name, and one
            // further down gets its parent's path, a slash and its name. This works in one sweep
            // only if each parent has a lower index than its children.
            for (uint32_t i = 1; i < count; ++i)
            {
                const int32_t parent = skeleton.m_Node[i].m_ParentId;
                m_Paths[i] = parent > 0 ? m_Paths[parent] + "/" + m_Rig.GetNames()[i] : m_Rig.GetNames()[i];
            }
            // These IDs have to be in place before CreateAvatarConstant is given the skeleton, as
            // the avatar finds its bones by them.
            for (uint32_t i = 0; i < count; ++i)
                skeleton.m_ID[i] = uint32_t(Animator::StringToHash(m_Paths[i].c_str()));
            m_Pose = m_Rig.NewPose();
            AvatarConstant* constant = CreateAvatarConstant(&skeleton, m_Pose, m_Pose, &m_Rig.GetHuman(), nullptr, -1, IdentityXform(), m_Rig.GetAllocator());
            ASSERT_NE(nullptr, constant);
            m_Avatar = m_Objects.Make<Avatar>();
            m_Avatar->SetAsset(constant, AvatarStringTable());
            DestroyAvatarConstant(constant, m_Rig.GetAllocator());

            MessageHandlers* table = GetMessageHandlers();
            // Starting from an empty table keeps handlers of an earlier test out of this one. The
            // table is built after the last registration, so that the test's handler is part of
            // it.
            table->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
            Animator::RegisterMessageHandlers(*table);
            table->RegisterMessageHandler(&kTypeRecordMeshFilter, kAnimatorIKMessage, &OnAnimatorIKHandler, nullptr);
            table->BuildMessageHandlerTable();
            // Both statics live longer than the fixture, so records or a hook from an earlier test
            // could otherwise leak into this one.
            s_IKCalls.clear();
            s_OnIK = nullptr;
        }
        void TearDown() override
        {
            // The hook goes before the base fixture tears down, so nothing that happens there can
            // still call into a lambda of the finished test.
            s_OnIK = nullptr;
            AnimatorTest::TearDown();
        }
        // Makes one layer for each flag, all of them running the same machine with its single idle
        // state. The list {false, true, false} gives three layers, of which only layer 1 asks for
        // an IK pass.
        AnimatorController* LayeredController(std::initializer_list<bool> ikPasses)
        {
            AnimatorController* controller = m_Objects.Make<AnimatorController>();
            // All the parts are put together in scratch memory. The controller is handed a copy
            // made with its own blob allocator further down, so nothing it holds points into the
            // scratch once this method returns.
            BlobAllocator scratch(kMemTempAlloc);
            MachinePlan plan;
            plan.states = {StatePlan{kIdleState, 0}};
            StateMachineConstant* machine = BuildStateMachine(plan, scratch);
            ValueArrayConstant* parameters = BuildParameters({{kSpeedID, kValueTypeFloat}}, scratch);
            ValueArray* defaults = AllocateValueArray(*parameters, scratch);
            std::vector<LayerConstant*> layers;
            for (bool ik : ikPasses)
            {
                LayerConstant* layer = CreateLayerConstant(0, 0, scratch);
                // The list's size before the push is the index of the new layer, so the names
                // hashed here run \"Layer 0\", \"Layer 1\" and so on and are distinct.
                layer->m_Binding = uint32_t(Animator::StringToHash(("Layer " + std::to_string(layers.size())).c_str()));
                layer->m_IKPass = ik;
                layers.push_back(layer);
            }
            ControllerConstant* built = CreateControllerConstant(uint32_t(layers.size()), layers.data(), 1, &machine, parameters, defaults, scratch);
            uint32_t size = 0;
            controller->SetControllerConstant(CopyConstantBlob(*built, controller->GetBlobAllocator(), &size), size);
            controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(m_Idle->GetInstanceID()));
            controller->OnLoaded();
            return controller;
        }
        // The objects are created before the Animator, and its avatar and controller are set
        // before OnLoaded. The binding made on load can then find the bones by path and sees both
        // assets at once.
        Animator* MakeHumanoid(const char* name, GameObject* parent, AnimatorController* controller)
        {
            GameObject* root = m_Objects.MakeGameObject(name, parent);
            // This object is no bone of the rig. The clips move it by a plain curve, and the tests
            // read its position to see that generic curves work on a human too.
            m_Objects.MakeGameObject("Child", root);
            const uint32_t count = m_Rig.GetNodeCount();
            // Filling the list with the root makes it node 0, so bones whose parent is node 0 hang
            // directly under the Animator's object. The loop needs parents to come before their
            // children.
            std::vector<GameObject*> nodes(count, root);
            for (uint32_t i = 1; i < count; ++i)
            {
                nodes[i] = m_Objects.MakeGameObject(m_Rig.GetNames()[i].c_str(), nodes[m_Rig.GetSkeleton().m_Node[i].m_ParentId]);
                // Each bone starts in the pose the avatar was built with, so its local transform
                // agrees with the skeleton before any frame has run.
                const xform& x = m_Pose->m_X[i];
                nodes[i]->GetTransform()->SetLocalPosition(Vector3f(x.t.x, x.t.y, x.t.z));
                nodes[i]->GetTransform()->SetLocalRotation(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w));
            }
            m_Objects.AddRecorder(root, name);
            Animator* animator = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
            Object::AssignInstanceID(animator);
            root->AddComponentInternal(animator);
            animator->SetAvatar(m_Avatar);
            animator->SetRuntimeAnimatorController(controller);
            animator->OnLoaded();
            m_Animators.push_back(animator);
            return animator;
        }
        // Goes from a human bone to the rig's node and on to the Transform bound to it. The answer
        // is null without bindings, for a bone the rig has no node for, and for a node past the
        // bound ones. The sign test has to come before the cast, since -1 would turn into a huge
        // unsigned index.
        Transform* Bone(Animator& animator, int32_t humanBone)
        {
            const SkeletonTransformBindings* bindings = animator.GetAvatarData().skeletonBindings;
            const int32_t node = m_Rig.Node(humanBone);
            return bindings != nullptr && node >= 0 && uint32_t(node) < bindings->nodeCount ? bindings->nodeTransforms[node] : nullptr;
        }

        HumanoidRig m_Rig;
        SkeletonPose* m_Pose = nullptr;
        std::vector<std::string> m_Paths;
        Avatar* m_Avatar = nullptr;
    };

    // The angle in radians between two unit rotations, with q and -q counted as equal. For a
    // quarter turn against the identity the dot is 0.7071, its arc cosine 0.785 and the result
    // 1.571. Rounding can push the dot slightly above 1, where acos would give NaN, hence the
    // limit.
    float Angle(const Quaternionf& a, const Quaternionf& b)
    {
        const float dot = std::min(1.0f, std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w));
        return 2.0f * std::acos(dot);
    }
}

TEST_F(AnimatorHumanFrameTest, FrameOrderWithAHumanAndAGenericOnOneHierarchyAndAGenericOnAnother)
{
    // Filled by the first round, which runs without a job queue, and compared exactly with the
    // later ones. Even a difference in the last bit between worker counts is a failure.
    std::vector<float> reference;
    for (int workers : {0, 1, 4})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Animator Jobs", "Animator Worker", workers);
        GameObject* scene = m_Objects.MakeGameObject("Scene");
        Animator* human = MakeHumanoid("H", scene, m_Controller);
        // A hangs under the same scene object as the human and so shares its transform hierarchy,
        // while C has none above it and gets its own. The two hierarchy assertions below guard
        // this arrangement, on which the expected order rests.
        Animator* a = MakeAnimator("A", scene);
        Animator* c = MakeAnimator("C");
        ASSERT_TRUE(human->IsInitialized());
        ASSERT_TRUE(human->IsHuman());
        ASSERT_NE(nullptr, human->GetAvatarData().skeletonBindings);
        ASSERT_NE(nullptr, Bone(*human, kSpine)) << "the bones are bound by their paths";
        ASSERT_EQ(human->GetGameObjectPtr()->GetTransform()->GetHierarchy(), a->GetGameObjectPtr()->GetTransform()->GetHierarchy());
        ASSERT_NE(a->GetGameObjectPtr()->GetTransform()->GetHierarchy(), c->GetGameObjectPtr()->GetTransform()->GetHierarchy());
        // Cleared after the Animators were made and bound, so that the records counted below come
        // from the four frames alone.
        s_IKCalls.clear();
        s_Trace.clear();
        SetAnimatorTraceFunctionForTests(RecordTrace);
        const std::thread::id mainThread = std::this_thread::get_id();
        std::vector<float> values;
        for (float step : {0.0f, 0.1f, 0.2f, 0.3f})
        {
            Frame({human, a, c}, step);
            // Each frame adds three child positions and four quaternion parts for each of five
            // bones. That makes 23 floats a frame and 92 for each round.
            for (Animator* animator : {human, a, c})
                values.push_back(Child(*animator)->GetLocalPosition().x);
            for (int32_t bone : {kHips, kSpine, kLeftUpperArm, kRightLowerLeg, kHead})
            {
                const Quaternionf q = Bone(*human, bone)->GetLocalRotation();
                values.insert(values.end(), {q.x, q.y, q.z, q.w});
            }
        }
        SetAnimatorTraceFunctionForTests(nullptr);
        if (reference.empty())
            reference = values;
        EXPECT_EQ(reference, values) << "identical transforms whatever the worker count";

        // Per frame: prepare, callbacks, poses; the human's pose and IK jobs and its bones; the
        // IK pass of its one layer, IK again and its bones again; then every hierarchy's write
        // job (only the generics still write) and the tails.
        const std::pair<AnimatorTraceStep, int> order[] = {{kTracePrepareJob, 3}, {kTraceMainCallbacks, 3}, {kTraceEvaluateJob, 3},
            {kTraceHumanPoseJob, 1}, {kTraceHumanIKJob, 1}, {kTraceWriteJob, 1}, {kTraceIKPass, 1}, {kTraceHumanIKJob, 1}, {kTraceWriteJob, 1},
            {kTraceWriteJob, 3}, {kTraceUpdateTail, 3}};
        // The counts above add up to 21 records a frame, so the index must end at 84 after four
        // frames. It runs on across frames, which also proves that no step of one frame slips into
        // the next.
        size_t index = 0;
        for (int frame = 0; frame < 4; ++frame)
            for (const auto& [step, count] : order)
                for (int n = 0; n < count; ++n, ++index)
                {
                    // An assertion rather than an expectation, because the lines below index the
                    // trace and a missing record would read past its end.
                    ASSERT_LT(index, s_Trace.size());
                    EXPECT_EQ(step, s_Trace[index].step) << "record " << index;
                    // Only the human's own steps are tied to an Animator. In the shared steps the
                    // three may come in any order, since workers can pick up the jobs differently
                    // from run to run.
                    if (step == kTraceHumanPoseJob || step == kTraceHumanIKJob || step == kTraceIKPass)
                        EXPECT_EQ(human, s_Trace[index].animator) << "record " << index;
                    // These steps call into user code or touch main-thread state, so they must
                    // stay on this thread. The job steps are left unchecked because they may run
                    // on a worker.
                    if (step == kTraceIKPass || step == kTraceMainCallbacks || step == kTraceUpdateTail)
                        EXPECT_EQ(mainThread, s_Trace[index].thread) << "record " << index;
                }
        // The loop alone would not notice extra records after the last expected one; this does.
        EXPECT_EQ(index, s_Trace.size());
        ASSERT_EQ(4u, s_IKCalls.size()) << "one IK callback per frame, for the human only";
        for (const IKCall& call : s_IKCalls)
        {
            EXPECT_EQ(human, call.animator);
            EXPECT_EQ(0, call.layer);
            EXPECT_EQ(mainThread, call.thread);
            EXPECT_TRUE(call.inPass);
        }
        // The bones carry the skeleton pose the IK job built.
        const SkeletonPose& pose = *human->GetAvatarData().avatarOutput->m_SkeletonPose;
        for (int32_t bone : {kSpine, kLeftLowerArm, kRightFoot})
        {
            // The skeleton pose is indexed by node and not by human bone, so the bone has to be
            // mapped through the rig first.
            const xform& x = pose.m_X[m_Rig.Node(bone)];
            EXPECT_LT(Angle(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), Bone(*human, bone)->GetLocalRotation()), 1e-4f) << bone;
        }
        // The Animators go in reverse order of creation and before the job queue they used, so the
        // next worker count starts with fresh ones.
        for (Animator* animator : {c, a, human})
            DestroyAnimator(animator);
        if (workers > 0)
            DestroyJobQueue();
    }
}

TEST_F(AnimatorHumanFrameTest, BoneTransformsOfABoundHuman)
{
    Animator* human = MakeHumanoid("H", nullptr, m_Controller);
    Animator* generic = MakeAnimator("G");
    ASSERT_TRUE(human->IsInitialized());
    struct Case
    {
        int32_t bone;
        const char* name; // null: no Transform
    };
    // The human bones run from 0 to 54, so 55 is the first index past the end; -1 and 1000 try
    // both sides further out.
    const Case cases[] = {{kHips, "Hips"}, {kLeftHand, "LeftHand"}, {kHead, "Head"}, {-1, nullptr}, {55, nullptr}, {1000, nullptr}};
    for (const Case& c : cases)
    {
        Transform* bone = human->GetBoneTransform(c.bone);
        if (c.name == nullptr)
            EXPECT_EQ(nullptr, bone) << c.bone;
        else
        {
            ASSERT_NE(nullptr, bone) << c.name;
            EXPECT_STREQ(c.name, bone->GetGameObjectPtr()->GetName());
            EXPECT_TRUE(human->IsBoneTransform(bone));
            // The same Transform is a bone for one Animator and a stranger to another, so the
            // answer must depend on the Animator's own avatar and not on the Transform alone.
            EXPECT_FALSE(generic->IsBoneTransform(bone));
        }
    }
    EXPECT_EQ(nullptr, generic->GetBoneTransform(kHips)) << "not human";
    EXPECT_FALSE(human->IsBoneTransform(Child(*human))) << "a curve-driven child is no bone";
    human->SetHasTransformHierarchy(false);
    EXPECT_EQ(nullptr, human->GetBoneTransform(kHips)) << "unbound";
}

TEST_F(AnimatorHumanFrameTest, BoneLocalRotationsReachTheBonesForOneFrame)
{
    // The one layer asks for an IK pass; without it the callback used in the second half would not
    // be called.
    Animator* human = MakeHumanoid("H", nullptr, LayeredController({true}));
    Animator* generic = MakeAnimator("G");
    ASSERT_TRUE(human->IsInitialized());
    // A first frame poses the bones, so that the rotations read below are the animated ones and
    // not those the objects were created with.
    Frame({human}, 0.1f);
    Transform* spine = Bone(*human, kSpine);
    Transform* arm = Bone(*human, kLeftLowerArm);
    ASSERT_NE(nullptr, spine);
    ASSERT_NE(nullptr, arm);
    const Quaternionf posedSpine = spine->GetLocalRotation();
    const Quaternionf posedArm = arm->GetLocalRotation();
    const Quaternionf turn = Normalize(Quaternionf(0.3f, 0.1f, 0.0f, 0.9f));
    // If the turn lay close to the animated pose, the checks below would pass even when the
    // override did nothing. Both bones must therefore be more than 0.01 rad away from it.
    ASSERT_GT(Angle(turn, posedSpine), 1e-2f);
    ASSERT_GT(Angle(turn, posedArm), 1e-2f);

    // Set before the frame: the pose step puts it on the bone.
    human->SetBoneLocalRotation(kSpine, turn);
    Frame({human}, 0.1f);
    EXPECT_LT(Angle(turn, spine->GetLocalRotation()), 1e-4f);
    // The next frame has none: the bone is posed again.
    Frame({human}, 0.1f);
    EXPECT_LT(Angle(posedSpine, spine->GetLocalRotation()), 1e-4f);

    // Set in the IK callback: the pass's rerun applies it.
    s_OnIK = [turn](Animator& animator) { animator.SetBoneLocalRotation(kLeftLowerArm, turn); };
    Frame({human}, 0.1f);
    EXPECT_LT(Angle(turn, arm->GetLocalRotation()), 1e-4f);
    s_OnIK = nullptr;
    // The hook had to be removed before this frame, or the callback would turn the arm once more
    // and hide that an override lasts one frame.
    Frame({human}, 0.1f);
    EXPECT_GT(Angle(turn, arm->GetLocalRotation()), 1e-2f) << "posed again";
    EXPECT_LT(Angle(posedArm, arm->GetLocalRotation()), 1e-2f);

    // Bones outside 0-54, a generic Animator and an unbound one keep nothing.
    for (int32_t bone : {-1, 55, 1000})
        human->SetBoneLocalRotation(bone, turn);
    // The flag covers all the bones at once. It can be false here only if the frame before used up
    // its overrides and the three bad indices added none.
    EXPECT_FALSE(human->GetAvatarData().avatarWorkspace->m_AnyBoneRotation);
    generic->SetBoneLocalRotation(kSpine, turn);
    human->SetHasTransformHierarchy(false);
    human->SetBoneLocalRotation(kSpine, turn);
    EXPECT_FALSE(human->IsInitialized());
}

TEST_F(AnimatorHumanFrameTest, OnlyLayersThatAskForIKGetAPassAndTheCallbackGoalsAreSolved)
{
    AnimatorController* layered = LayeredController({false, true, false});
    Animator* human = MakeHumanoid("H", nullptr, layered);
    ASSERT_TRUE(human->IsInitialized());
    EXPECT_EQ(3, human->GetMaxLayerCount());
    EXPECT_FALSE(human->IsIKPassRequested(0));
    EXPECT_TRUE(human->IsIKPassRequested(1));
    // Index 3 is the first one past the three layers, and asking for it must give a plain no.
    EXPECT_FALSE(human->IsIKPassRequested(3));

    Frame({human}, 0.1f);
    ASSERT_EQ(1u, s_IKCalls.size());
    EXPECT_EQ(1, s_IKCalls[0].layer);
    Transform* hand = Bone(*human, kLeftHand);
    ASSERT_NE(nullptr, hand);
    // The first frame ran without a hook, so this is where the clip alone puts the hand and the
    // base from which the goal is measured.
    const Vector3f unreached = hand->GetPosition();

    // The callback puts the left hand goal 10 cm above the hand (the human stands at the origin,
    // unturned and unscaled): the IK after the pass lifts the hand there.
    const Vector3f target(unreached.x, unreached.y + 0.1f, unreached.z);
    s_OnIK = [target](Animator& animator) {
        animator.SetGoalPosition(kLeftHandGoal, target);
        animator.SetGoalWeightPosition(kLeftHandGoal, 1.0f);
    };
    Frame({human}, 0.1f);
    // The list was not cleared in between, so it holds one call from each of the two frames.
    ASSERT_EQ(2u, s_IKCalls.size());
    // The tolerance is a tenth of the 0.1 lift, so a hand that stayed where the clip puts it would
    // fail clearly.
    EXPECT_NEAR(target.y, hand->GetPosition().y, 0.01f) << "the goal was solved and the bones rewritten";
    EXPECT_NEAR(target.x, hand->GetPosition().x, 0.01f);
    // A callback therefore has to set the weight again in each frame in which it wants the goal
    // solved.
    EXPECT_EQ(0.0f, human->GetGoalWeightPosition(kLeftHandGoal)) << "the IK consumes the weights";
}

TEST_F(AnimatorHumanFrameTest, SamplingOnAHumanWritesItsBonesAndLeavesTheLiveRecords)
{
    Animator* human = MakeHumanoid("H", nullptr, m_Controller);
    ASSERT_TRUE(human->IsInitialized());
    Transform* spine = Bone(*human, kSpine);
    ASSERT_NE(nullptr, spine);
    // The address is kept and not just the contents: if sampling swaps in another pose record for
    // its work, it has to put this very one back.
    HumanPose* live = human->GetAvatarData().avatarOutput->m_HumanPoseIK;
    // A body position that the clip would not produce serves as a mark, which the last check looks
    // for after the sampling.
    human->SetBodyPosition(Vector3f(0, 3, 0));
    // Whatever the spine was turned to, the sample puts it back to the clip's pose, the same way
    // each time.
    const Quaternionf turns[2] = {Normalize(Quaternionf(0.3f, 0.1f, 0.0f, 0.9f)), Normalize(Quaternionf(-0.2f, 0.5f, 0.4f, 0.7f))};
    std::vector<Quaternionf> poses;
    for (const Quaternionf& turn : turns)
    {
        spine->SetLocalRotation(turn);
        EXPECT_TRUE(SampleClipIntoAnimator(*human, m_Run, 0.5f));
        EXPECT_NEAR(5.0f, Child(*human)->GetLocalPosition().x, 1e-3f);
        poses.push_back(spine->GetLocalRotation());
        // Shows that the sample really wrote the bone. Without this, a sample that left the spine
        // alone would go unnoticed until the two poses are compared.
        EXPECT_GT(Angle(turn, poses.back()), 1e-3f);
    }
    EXPECT_LT(Angle(poses[0], poses[1]), 1e-5f);
    EXPECT_EQ(live, human->GetAvatarData().avatarOutput->m_HumanPoseIK);
    EXPECT_EQ(Vector3f(0, 3, 0), human->GetBodyPosition());
}
