// Tests of the human pose handler on a humanoid hierarchy with its built avatar: the pose read out
// and written back (the transforms move, and reading again gives the written muscles), arrays
// shorter than 95 floats refused without a write either way, and a handler used only while it, its
// avatar and its root are alive.
#include "Modules/Animation/animator/HumanPoseHandler.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/AvatarBuilder.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanTables.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
class HumanPoseHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        HumanTrait::InitializeTables();
        BuildHumanoid();
    }

    GameObject* Make(const char* name, GameObject* parent, float x, float y, float z)
    {
        GameObject* object = m_Objects.MakeGameObject(name, parent);
        object->GetTransform()->SetLocalPosition(Vector3f(x, y, z));
        m_Bones.push_back(object->GetTransform());
        return object;
    }
    void Map(const std::string& human, const std::string& bone)
    {
        HumanBoneMapping& entry = m_Description.m_Human.push_back(HumanBoneMapping(human.c_str()));
        entry.m_BoneName = EngineString(bone.c_str(), kMemString);
    }
    void AddSkeleton(Transform* transform)
    {
        SkeletonBone& bone = m_Description.m_Skeleton.push_back(SkeletonBone());
        bone.m_Name = EngineString(transform->GetGameObjectPtr()->GetName(), kMemString);
        if (transform->GetParent() != nullptr)
            bone.m_ParentName = EngineString(transform->GetParent()->GetGameObjectPtr()->GetName(), kMemString);
        bone.m_Position = transform->GetLocalPosition();
        bone.m_Rotation = transform->GetLocalRotation();
        bone.m_Scale = transform->GetLocalScale();
        for (Transform* child : transform->GetChildren())
            AddSkeleton(child);
    }
    // A standing humanoid of the 15 required bones and a chest, and its humanoid avatar.
    void BuildHumanoid()
    {
        m_Root = m_Objects.MakeGameObject("Root");
        GameObject* hips = Make("HipsBone", m_Root, 0, 1, 0);
        GameObject* spine = Make("SpineBone", hips, 0, 0.15f, 0);
        GameObject* chest = Make("ChestBone", spine, 0, 0.15f, 0);
        Make("HeadBone", chest, 0, 0.4f, 0);
        for (int side = 0; side < 2; ++side)
        {
            const float s = side == 0 ? 1.0f : -1.0f;
            const std::string prefix = side == 0 ? "Left" : "Right";
            GameObject* upperArm = Make((prefix + "Arm").c_str(), chest, 0.2f * s, 0.25f, 0);
            GameObject* lowerArm = Make((prefix + "ForeArm").c_str(), upperArm, 0.3f * s, 0, 0);
            Make((prefix + "HandBone").c_str(), lowerArm, 0.25f * s, 0, 0);
            GameObject* upperLeg = Make((prefix + "Thigh").c_str(), hips, 0.1f * s, -0.05f, 0);
            GameObject* lowerLeg = Make((prefix + "Shin").c_str(), upperLeg, 0, -0.45f, 0);
            Make((prefix + "FootBone").c_str(), lowerLeg, 0, -0.45f, 0.05f);
            Map(prefix + "UpperArm", prefix + "Arm");
            Map(prefix + "LowerArm", prefix + "ForeArm");
            Map(prefix + "Hand", prefix + "HandBone");
            Map(prefix + "UpperLeg", prefix + "Thigh");
            Map(prefix + "LowerLeg", prefix + "Shin");
            Map(prefix + "Foot", prefix + "FootBone");
        }
        Map("Hips", "HipsBone");
        Map("Spine", "SpineBone");
        Map("Chest", "ChestBone");
        Map("Head", "HeadBone");
        AddSkeleton(m_Root->GetTransform());
        m_Avatar = m_Objects.Make<Avatar>();
        ASSERT_EQ("", std::string(AvatarBuilder::BuildAvatar(*m_Avatar, *m_Root, m_Description, kAvatarTypeHuman, kAvatarOptionUseSkeletonNames).c_str()));
        ASSERT_TRUE(m_Avatar->IsHuman());
    }
    std::vector<Quaternionf> LocalRotations() const
    {
        std::vector<Quaternionf> rotations;
        for (const Transform* bone : m_Bones)
            rotations.push_back(bone->GetLocalRotation());
        return rotations;
    }
    static float Difference(const Quaternionf& a, const Quaternionf& b)
    {
        // q and -q are one rotation.
        const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 1.0f - std::fmin(dot, 1.0f);
    }

    SceneObjects m_Objects;
    GameObject* m_Root = nullptr;
    std::vector<Transform*> m_Bones;
    HumanDescription m_Description;
    Avatar* m_Avatar = nullptr;
};
} // namespace

TEST_F(HumanPoseHandlerTest, PoseOutAndBackInOnAHumanoid)
{
    HumanPoseHandler* handler = HumanPoseHandler::Create(*m_Avatar, *m_Root->GetTransform());
    ASSERT_NE(nullptr, handler);
    Vector3f body;
    Quaternionf rotation;
    // Guard floats past the 95: the calls touch exactly the array they are given.
    constexpr size_t kGuards = 8;
    constexpr float kGuard = 42.0f;
    std::vector<float> guarded(HumanPoseHandler::kMuscleCount + kGuards, kGuard);
    ASSERT_TRUE(handler->GetHumanPose(body, rotation, guarded.data(), HumanPoseHandler::kMuscleCount));
    for (size_t i = HumanPoseHandler::kMuscleCount; i < guarded.size(); ++i)
        ASSERT_EQ(kGuard, guarded[i]) << "written past the muscles at " << i;
    std::vector<float> rest(guarded.begin(), guarded.begin() + HumanPoseHandler::kMuscleCount);
    for (float muscle : rest)
        ASSERT_TRUE(std::isfinite(muscle) && std::fabs(muscle) < 10.0f) << muscle;
    EXPECT_NEAR(1.0f, std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w), 1e-5f);

    // Bend every degree of freedom of the rig's limbs and head by a quarter.
    std::vector<float> bent = rest;
    std::vector<int32_t> moved;
    const Human& human = *m_Avatar->GetAsset()->m_Human;
    for (int32_t bone = 1; bone < HumanTrait::GetBodyBoneCount(); ++bone)
        for (int32_t dof = 0; dof < 3; ++dof)
        {
            // Muscles of bones the rig lacks fold into the bones it has: they do not come back.
            if (human.m_HumanBoneIndex[bone] < 0)
                continue;
            const int32_t muscle = HumanTrait::MuscleFromBone(bone, dof);
            if (muscle < 0)
                continue;
            bent[size_t(muscle)] += dof == 1 ? -0.25f : 0.25f;
            moved.push_back(muscle);
        }
    ASSERT_FALSE(moved.empty());
    const std::vector<Quaternionf> before = LocalRotations();
    ASSERT_TRUE(handler->SetHumanPose(body, rotation, bent.data(), uint32_t(bent.size())));
    const std::vector<Quaternionf> after = LocalRotations();
    int turned = 0;
    for (size_t i = 0; i < before.size(); ++i)
        turned += Difference(before[i], after[i]) > 1e-4f ? 1 : 0;
    EXPECT_GE(turned, 6) << "the written pose turned the bones";

    Vector3f bodyAgain;
    Quaternionf rotationAgain;
    std::vector<float> again(HumanPoseHandler::kMuscleCount, 0.0f);
    ASSERT_TRUE(handler->GetHumanPose(bodyAgain, rotationAgain, again.data(), uint32_t(again.size())));
    for (int32_t muscle : moved)
        EXPECT_NEAR(bent[size_t(muscle)], again[size_t(muscle)], 2e-3f) << HumanTrait::MuscleName(muscle).c_str();
    EXPECT_NEAR(body.x, bodyAgain.x, 1e-3f);
    EXPECT_NEAR(body.y, bodyAgain.y, 1e-3f);
    EXPECT_NEAR(body.z, bodyAgain.z, 1e-3f);
    EXPECT_LT(Difference(rotation, rotationAgain), 1e-5f);
    HumanPoseHandler::Destroy(handler);
}

// A muscle array of 94 floats would be read or written one past its end: both calls refuse it
// and leave the array and the transforms as they were.
TEST_F(HumanPoseHandlerTest, ShortMuscleArraysAreRefused)
{
    HumanPoseHandler* handler = HumanPoseHandler::Create(*m_Avatar, *m_Root->GetTransform());
    ASSERT_NE(nullptr, handler);
    const Vector3f marker(7, 8, 9);
    for (uint32_t count : {0u, 1u, 94u})
    {
        SCOPED_TRACE(count);
        std::vector<float> muscles(HumanPoseHandler::kMuscleCount, 0.5f);
        Vector3f body = marker;
        Quaternionf rotation(0, 0, 0, 1);
        EXPECT_FALSE(handler->GetHumanPose(body, rotation, muscles.data(), count));
        EXPECT_EQ(std::vector<float>(HumanPoseHandler::kMuscleCount, 0.5f), muscles);
        EXPECT_EQ(marker.x, body.x);
        const std::vector<Quaternionf> before = LocalRotations();
        EXPECT_FALSE(handler->SetHumanPose(Vector3f(0, 1, 0), rotation, muscles.data(), count));
        const std::vector<Quaternionf> after = LocalRotations();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(0.0f, Difference(before[i], after[i])) << i;
    }
    Vector3f body;
    Quaternionf rotation;
    EXPECT_FALSE(handler->GetHumanPose(body, rotation, nullptr, HumanPoseHandler::kMuscleCount));
    HumanPoseHandler::Destroy(handler);
}

TEST_F(HumanPoseHandlerTest, HandlerIsUsedOnlyWhileItAndItsObjectsLive)
{
    HumanPoseHandler* handler = HumanPoseHandler::Create(*m_Avatar, *m_Root->GetTransform());
    ASSERT_NE(nullptr, handler);
    EXPECT_TRUE(HumanPoseHandler::IsLive(handler));
    EXPECT_FALSE(HumanPoseHandler::IsLive(nullptr));
    int unrelated = 0;
    EXPECT_FALSE(HumanPoseHandler::IsLive(reinterpret_cast<const HumanPoseHandler*>(&unrelated)));
    HumanPoseHandler::Destroy(handler);
    EXPECT_FALSE(HumanPoseHandler::IsLive(handler)) << "a destroyed handler's pointer is no handler";

    // A generic avatar has no human pose.
    Avatar* generic = m_Objects.Make<Avatar>();
    HumanDescription description = m_Description;
    description.m_Human.clear();
    ASSERT_EQ("", std::string(AvatarBuilder::BuildAvatar(*generic, *m_Root, description, kAvatarTypeGeneric, kAvatarOptionUseSkeletonNames).c_str()));
    EXPECT_EQ(nullptr, HumanPoseHandler::Create(*generic, *m_Root->GetTransform()));

    // Its root destroyed, a live handler answers false instead of following it.
    // Made outside the fixture's objects, which would delete it again.
    GameObject* other = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(other);
    Transform* otherTransform = KAVRI_NEW(Transform, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(otherTransform);
    other->AddComponentInternal(otherTransform);
    HumanPoseHandler* orphan = HumanPoseHandler::Create(*m_Avatar, *other->GetTransform());
    ASSERT_NE(nullptr, orphan);
    std::vector<float> muscles(HumanPoseHandler::kMuscleCount, 0.0f);
    Vector3f body;
    Quaternionf rotation;
    DestroyObjectImmediate(other, false);
    EXPECT_FALSE(orphan->GetHumanPose(body, rotation, muscles.data(), uint32_t(muscles.size())));
    EXPECT_FALSE(orphan->SetHumanPose(body, Quaternionf(0, 0, 0, 1), muscles.data(), uint32_t(muscles.size())));
    HumanPoseHandler::Destroy(orphan);
}
