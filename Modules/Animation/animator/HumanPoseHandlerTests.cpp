// The human pose handler on the code-made humanoid's game objects: a pose read, changed and
// written comes back within the retargeting's precision and moves the bones; a degenerate body
// rotation never comes out; a handler whose root or avatar is gone, or that was built without a
// human avatar, answers false and writes nothing.
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/animator/HumanPoseHandler.h"
#include "Modules/Animation/animator/HumanoidSceneTestSupport.h"

#include <cmath>

using namespace AnimatorTestSupport;

namespace
{
class HumanPoseHandlerTest : public AnimatorTest
{
public:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        m_Scene = MakeHumanoidScene(m_Rig, m_Objects, "Humanoid");
        ASSERT_NE(nullptr, m_Scene.avatar);
    }
    Transform* Root() { return m_Scene.Root()->GetTransform(); }
    HumanoidRig m_Rig;
    HumanoidScene m_Scene;
};
}

TEST_F(HumanPoseHandlerTest, APoseWrittenReadsBackAndMovesTheBones)
{
    HumanPoseHandler handler(m_Scene.avatar, Root());
    ASSERT_TRUE(handler.IsBuilt());
    Vector3f body;
    Quaternionf rotation;
    float muscles[kHumanPoseMuscleCount];
    ASSERT_TRUE(handler.GetHumanPose(body, rotation, muscles));
    const float length = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    EXPECT_NEAR(1.0f, length, 1e-5f);

    float wanted[kHumanPoseMuscleCount];
    std::copy(muscles, muscles + kHumanPoseMuscleCount, wanted);
    // Body muscles, and the thumb and index finger of each hand: the rig has no other fingers.
    for (uint32_t i = 0; i < kMuscleCount; i += 5)
        wanted[i] = -0.3f;
    for (uint32_t i : {55u, 57u, 62u, 75u, 78u, 81u})
        wanted[i] = 0.4f;
    Transform* leftUpperLeg = m_Scene.nodes[m_Rig.Node(kLeftUpperLeg)]->GetTransform();
    const Quaternionf legBefore = leftUpperLeg->GetLocalRotation();
    const Vector3f moved(body.x + 1.0f, body.y, body.z - 2.0f);
    ASSERT_TRUE(handler.SetHumanPose(moved, rotation, wanted));
    EXPECT_NE(legBefore, leftUpperLeg->GetLocalRotation());

    Vector3f bodyBack;
    Quaternionf rotationBack;
    float back[kHumanPoseMuscleCount];
    ASSERT_TRUE(handler.GetHumanPose(bodyBack, rotationBack, back));
    for (uint32_t i = 0; i < kHumanPoseMuscleCount; ++i)
        EXPECT_NEAR(wanted[i], back[i], 0.01f) << i;
    EXPECT_NEAR(moved.x, bodyBack.x, 1e-3f);
    EXPECT_NEAR(moved.y, bodyBack.y, 1e-3f);
    EXPECT_NEAR(moved.z, bodyBack.z, 1e-3f);
    EXPECT_NEAR(1.0f, std::fabs(rotation.x * rotationBack.x + rotation.y * rotationBack.y + rotation.z * rotationBack.z + rotation.w * rotationBack.w), 1e-4f);
}

TEST_F(HumanPoseHandlerTest, WithoutItsAvatarRootOrAHumanItAnswersFalse)
{
    float muscles[kHumanPoseMuscleCount] = {};
    Vector3f body(5, 5, 5);
    Quaternionf rotation(0, 0, 0, 1);

    Avatar* generic = m_Objects.Make<Avatar>();
    for (HumanPoseHandler* empty : {KAVRI_NEW(HumanPoseHandler, kMemAnimation)(generic, Root()), KAVRI_NEW(HumanPoseHandler, kMemAnimation)(nullptr, Root()),
             KAVRI_NEW(HumanPoseHandler, kMemAnimation)(m_Scene.avatar, nullptr)})
    {
        EXPECT_FALSE(empty->IsBuilt());
        EXPECT_FALSE(empty->GetHumanPose(body, rotation, muscles));
        EXPECT_FALSE(empty->SetHumanPose(body, rotation, muscles));
        EXPECT_TRUE(HumanPoseHandler::IsLive(empty));
        KAVRI_DELETE(empty, kMemAnimation);
        EXPECT_FALSE(HumanPoseHandler::IsLive(empty));
    }
    EXPECT_EQ(Vector3f(5, 5, 5), body) << "nothing written";

    HumanPoseHandler handler(m_Scene.avatar, Root());
    ASSERT_TRUE(handler.GetHumanPose(body, rotation, muscles));
    EXPECT_FALSE(handler.GetHumanPose(body, rotation, nullptr));
    // The fixture must not delete it a second time.
    m_Objects.Disown(m_Scene.avatar);
    DestroyObjectImmediate(m_Scene.avatar, false);
    EXPECT_FALSE(handler.GetHumanPose(body, rotation, muscles));
    EXPECT_FALSE(handler.SetHumanPose(body, rotation, muscles));
}
