// Tests of hierarchy optimisation on real game objects: the skeleton flattened under the avatar
// root, exposed transforms and those carrying components (with their parents) kept, the rest
// destroyed; a second optimisation does nothing; de-optimisation rebuilds the bones from the
// avatar, reusing the survivors; the strip-down to what a description needs.
#include "Modules/Animation/animator/TransformHierarchyOptimization.h"

#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/AvatarBuilder.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AnimatorTestSupport;

namespace
{
class HierarchyOptimizationTest : public AnimatorTest
{
protected:
    void TearDown() override
    {
        if (FindObjectByInstanceID(m_RootID) != nullptr)
            DestroyObjectImmediate(FindObjectByInstanceID(m_RootID), false);
        AnimatorTest::TearDown();
    }

    GameObject* Bone(const char* name, GameObject* parent, float x, float y)
    {
        GameObject& object = CreateGameObject(EngineString(name, kMemString), "Transform", nullptr);
        if (parent != nullptr)
            Transform::SetParent(object.GetTransform(), parent->GetTransform(), Transform::kLocalPositionStays);
        object.GetTransform()->SetLocalPosition(Vector3f(x, y, 0.0f));
        return &object;
    }

    static std::vector<std::string> ChildNames(Transform& transform)
    {
        std::vector<std::string> names;
        for (Transform* child : transform.GetChildren())
            names.push_back(child->GetGameObjectPtr()->GetName());
        return names;
    }

    // Root (Animator) > Hips > {Spine > RightArm > RightHand, LeftLeg}; the avatar is built from
    // it, then a weapon with a component of its own goes under the hand and a bare prop under
    // the leg.
    void MakeRig()
    {
        m_Root = Bone("Root", nullptr, 0, 0);
        m_RootID = m_Root->GetInstanceID();
        m_Hips = Bone("Hips", m_Root, 0, 1);
        GameObject* spine = Bone("Spine", m_Hips, 0, 0.3f);
        GameObject* arm = Bone("RightArm", spine, 0.2f, 0.2f);
        m_Hand = Bone("RightHand", arm, 0.3f, 0);
        m_Leg = Bone("LeftLeg", m_Hips, -0.1f, -0.5f);
        m_Animator = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(m_Animator);
        m_Root->AddComponentInternal(m_Animator);
        m_Animator->OnLoaded();
        Avatar* avatar = m_Objects.Make<Avatar>();
        HumanDescription description;
        ASSERT_EQ("", std::string(AvatarBuilder::BuildAvatar(*avatar, *m_Root, description, kAvatarTypeGeneric, 0).c_str()));
        m_Animator->SetAvatar(avatar);
        m_Weapon = Bone("Weapon", m_Hand, 0.1f, 0);
        RecordingComponent* grip = KAVRI_NEW(RecordingComponent, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(grip);
        m_Weapon->AddComponentInternal(grip);
        m_Prop = Bone("Prop", m_Leg, 0, -0.1f);
    }

    GameObject* m_Root = nullptr;
    int32_t m_RootID = 0;
    GameObject* m_Hips = nullptr;
    GameObject* m_Hand = nullptr;
    GameObject* m_Leg = nullptr;
    GameObject* m_Weapon = nullptr;
    GameObject* m_Prop = nullptr;
    Animator* m_Animator = nullptr;
};
}

TEST_F(HierarchyOptimizationTest, OptimiseKeepsExposedAndCarryingTransformsAndDeoptimiseRebuilds)
{
    MakeRig();
    ASSERT_TRUE(IsAnimatorOptimizable(*m_Animator));
    const Vector3f handWorld = m_Hand->GetTransform()->GetPosition();
    const int32_t hipsID = m_Hips->GetInstanceID(), legID = m_Leg->GetInstanceID(), propID = m_Prop->GetInstanceID();
    const int32_t handID = m_Hand->GetInstanceID(), weaponID = m_Weapon->GetInstanceID();
    const char* exposed[] = {"Hips/Spine", "Nowhere/Missing"};

    OptimizeTransformHierarchy(*m_Root, exposed, 2);
    EXPECT_FALSE(m_Animator->GetHasTransformHierarchy());
    Transform& root = *m_Root->GetTransform();
    EXPECT_EQ((std::vector<std::string>{"Spine", "RightHand"}), ChildNames(root)) << "the exposed spine and the hand the weapon hangs on";
    for (int32_t gone : {hipsID, legID, propID})
        EXPECT_EQ(nullptr, FindObjectByInstanceID(gone));
    ASSERT_NE(nullptr, FindObjectByInstanceID(handID));
    ASSERT_NE(nullptr, FindObjectByInstanceID(weaponID));
    EXPECT_EQ(m_Hand->GetTransform(), m_Weapon->GetTransform()->GetParent());
    const Vector3f handNow = m_Hand->GetTransform()->GetPosition();
    EXPECT_NEAR(handWorld.x, handNow.x, 1e-5f) << "flattening keeps world positions";
    EXPECT_NEAR(handWorld.y, handNow.y, 1e-5f);

    // Already optimised: nothing changes.
    OptimizeTransformHierarchy(*m_Root, exposed, 0);
    EXPECT_EQ((std::vector<std::string>{"Spine", "RightHand"}), ChildNames(root));

    DeoptimizeTransformHierarchy(*m_Root);
    EXPECT_TRUE(m_Animator->GetHasTransformHierarchy());
    Transform* hand = Transform::FindRelativeAny(&root, "Hips/Spine/RightArm/RightHand");
    ASSERT_NE(nullptr, hand);
    EXPECT_EQ(m_Hand->GetTransform(), hand) << "the surviving hand is reused";
    EXPECT_NE(nullptr, Transform::FindRelativeAny(&root, "Hips/LeftLeg")) << "a destroyed bone is made anew";
    EXPECT_EQ(m_Hand->GetTransform(), m_Weapon->GetTransform()->GetParent());
    EXPECT_NEAR(0.3f, hand->GetLocalPosition().x, 1e-5f) << "the avatar's pose";
    EXPECT_EQ((std::vector<std::string>{"Hips"}), ChildNames(root));
}

TEST_F(HierarchyOptimizationTest, RemoveUnneededTransformsKeepsMappedBonesAndExposedPaths)
{
    MakeRig();
    HumanDescription description;
    HumanBoneMapping& leg = description.m_Human.push_back(HumanBoneMapping("LeftUpperLeg"));
    leg.m_BoneName = EngineString("LeftLeg", kMemString);
    const int32_t propID = m_Prop->GetInstanceID();
    const char* exposed[] = {"Hips/Spine"};
    RemoveUnneededTransforms(*m_Root, description, exposed, 1, false);
    Transform& root = *m_Root->GetTransform();
    EXPECT_NE(nullptr, Transform::FindRelativeAny(&root, "Hips/LeftLeg"));
    EXPECT_NE(nullptr, Transform::FindRelativeAny(&root, "Hips/Spine"));
    EXPECT_NE(nullptr, Transform::FindRelativeAny(&root, "Hips/Spine/RightArm/RightHand/Weapon")) << "a transform with a component keeps its chain";
    EXPECT_EQ(nullptr, FindObjectByInstanceID(propID)) << "a bare leaf nobody needs goes";
}

// Bare transforms go children first (reverse pre-order): destroying a parent first would take its
// children with it and the next destroy would touch freed objects. Every one is still alive when
// its turn comes, and none goes twice.
TEST_F(HierarchyOptimizationTest, BareTransformsAreDestroyedChildrenFirst)
{
    struct Seen
    {
        std::vector<std::string> names;
        std::vector<int32_t> ids;
        bool allAlive = true;
        bool childless = true;
    } seen;
    struct ObserverGuard
    {
        ~ObserverGuard() { SetHierarchyDestroyObserverForTests(nullptr, nullptr); }
    } guard;
    SetHierarchyDestroyObserverForTests([](GameObject& gameObject, void* user) {
        Seen& s = *static_cast<Seen*>(user);
        s.allAlive = s.allAlive && FindObjectByInstanceID(gameObject.GetInstanceID()) == &gameObject;
        s.childless = s.childless && gameObject.GetTransform()->GetChildren().empty();
        s.names.push_back(gameObject.GetName());
        s.ids.push_back(gameObject.GetInstanceID());
    }, &seen);
    struct Case
    {
        const char* name;
        bool optimise;
        std::vector<std::string> destroyed;
    };
    // Stripping keeps the hierarchy; optimising first flattens the skeleton under the root, so
    // only the props and the bare chain hang below anything.
    const Case cases[] = {
        {"strip", false, {"Tip", "Tail2", "Tail1", "Tail", "Toe", "Prop", "LeftLeg"}},
        {"optimise", true, {"Tip", "Tail2", "Tail1", "Toe", "Prop", "LeftLeg", "RightArm", "Spine", "Tail", "Hips"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (m_Root != nullptr)
            DestroyObjectImmediate(m_Root, false);
        MakeRig();
        // A bare chain the avatar does not know, and a bare leaf below the bare prop.
        GameObject* tail = Bone("Tail", m_Root, 0, -1);
        GameObject* tail1 = Bone("Tail1", tail, 0, -0.2f);
        Bone("Tail2", tail1, 0, -0.2f);
        Bone("Tip", tail1, 0.1f, -0.2f);
        Bone("Toe", m_Prop, 0, -0.05f);
        seen = Seen();
        if (c.optimise)
            OptimizeTransformHierarchy(*m_Root, nullptr, 0);
        else
            RemoveUnneededTransforms(*m_Root, HumanDescription(), nullptr, 0, false);
        EXPECT_EQ(c.destroyed, seen.names);
        EXPECT_TRUE(seen.allAlive) << "an object was destroyed with its parent before its own turn";
        EXPECT_TRUE(seen.childless) << "every descendant goes before its parent";
        for (int32_t id : seen.ids)
            EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    }
}
