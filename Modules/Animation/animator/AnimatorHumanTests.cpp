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
    class AnimatorHumanTest : public AnimatorTest
    {
    public:
        void SetUp() override
        {
            AnimatorTest::SetUp();
            SkeletonPose* pose = m_Rig.NewPose();
            AvatarConstant* constant =
                CreateAvatarConstant(&m_Rig.GetSkeleton(), pose, pose, &m_Rig.GetHuman(), nullptr, -1, IdentityXform(), m_Rig.GetAllocator());
            ASSERT_NE(nullptr, constant);
            m_Avatar = m_Objects.Make<Avatar>();
            m_Avatar->SetAsset(constant, AvatarStringTable());
            DestroyAvatarConstant(constant, m_Rig.GetAllocator());
            ASSERT_TRUE(m_Avatar->IsHuman());
        }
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
    HumanPose* ik = human->GetAvatarData().avatarOutput->m_HumanPoseIK;
    ASSERT_NE(nullptr, ik);

    human->SetBodyPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f(1, 2, 3), human->GetBodyPosition());
    EXPECT_EQ(2.0f, ik->m_RootX.t.y);
    human->SetBodyRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(2.0f, ik->m_RootX.q.w) << "stored unchanged";
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), human->GetBodyRotation()) << "read normalised";

    const Quaternionf turn = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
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
        EXPECT_TRUE(Near(turn * Conjugate(AnimatorGoalRotationOffset(goal)), Quaternionf(stored.m_X.q.x, stored.m_X.q.y, stored.m_X.q.z, stored.m_X.q.w)));
        EXPECT_FLOAT_EQ(0.1f * f, human->GetGoalWeightPosition(goal));
        EXPECT_FLOAT_EQ(0.2f * f, human->GetGoalWeightRotation(goal));
        EXPECT_EQ(Vector3f(0, f, 0), human->GetHintPosition(goal));
        EXPECT_FLOAT_EQ(0.05f * f, human->GetHintWeightPosition(goal));
    }
    // Goals outside 0 to 3 are ignored and answer neutrally; goal 0 is left as it was.
    for (int32_t goal : {-1, 4, 100})
    {
        human->SetGoalPosition(goal, Vector3f(9, 9, 9));
        human->SetGoalWeightPosition(goal, 9.0f);
        EXPECT_EQ(Vector3f(0, 0, 0), human->GetGoalPosition(goal));
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), human->GetGoalRotation(goal));
        EXPECT_EQ(0.0f, human->GetGoalWeightPosition(goal));
    }
    EXPECT_EQ(Vector3f(1, 0, 0), human->GetGoalPosition(0));

    human->SetLookAtPosition(Vector3f(0, 1.6f, 5));
    EXPECT_EQ(5.0f, ik->m_LookAtPosition.z);
    const struct
    {
        int32_t component;
        float weight;
    } weights[] = {{kLookAtClamp, 0.5f}, {kLookAtBody, 0.25f}, {kLookAtHead, 1.0f}, {kLookAtEyes, 0.75f}, {7, 9.0f}};
    for (const auto& w : weights)
        human->SetLookAtWeightComponent(w.component, w.weight);
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 1.0f, 0.75f), human->GetLookAtWeights());

    human->SetLayersAffectMassCenter(true);
    EXPECT_TRUE(human->GetLayersAffectMassCenter());
}

TEST_F(AnimatorHumanTest, AGenericOrUnboundAnimatorAnswersNeutrallyAndStoresNothing)
{
    Animator* generic = MakeAnimator("Generic");
    ASSERT_TRUE(generic->IsInitialized());
    Animator* unbound = MakeHuman("Unbound human");
    unbound->SetHasTransformHierarchy(false);
    unbound->SetAvatar(nullptr);
    ASSERT_FALSE(unbound->IsInitialized());
    for (Animator* animator : {generic, unbound})
    {
        SCOPED_TRACE(animator->GetGameObjectPtr()->GetName());
        EXPECT_FALSE(animator->IsBodyAccessible());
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
        input.m_TargetIndex = target;
        const Quaternionf expected = target >= 2 ? AnimatorGoalRotationOffset(target - 2) : Quaternionf(0, 0, 0, 1);
        EXPECT_TRUE(Near(expected, human->GetTargetRotation())) << "the stored target rotation is the identity";
    }
}
