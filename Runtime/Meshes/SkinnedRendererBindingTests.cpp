// Tests of the skinned renderer bindings on a character with a three-level skeleton shared by two
// renderers: the key (lowest common ancestor), the hierarchy-change interest the bindings set and
// withdraw, invalidation by re-parenting, a bone in another hierarchy, and the matrices computed
// through a binding against those of the Transform path.
#include "Runtime/Meshes/SkinnedRendererBinding.h"

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Gives each test a new chain of Character, Hips, Spine and Head, and two renderers beside that
// chain which list the same three bones. The manager builds bindings in RebuildDirtyBindings or on
// a matrix request, so a renderer that was only set up has none yet. The tests then read three
// things that must agree: the manager's binding records, the interest bits in the transform change
// dispatch, and the matrices, which are held against those of the Transforms themselves.
class SkinnedRendererBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager is shared by the whole process and this fixture does not destroy it, so a
        // later test reuses the one already made.
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        ASSERT_NE(nullptr, GetSkinnedMeshRendererManager());
        // The interest helpers below pass this system index to the dispatch, so an unregistered
        // system has to stop the test here.
        ASSERT_NE(-1, GetSkinnedBindingKeySystem());
        character = m_Objects.MakeGameObject("Character");
        hips = m_Objects.MakeGameObject("Hips", character);
        spine = m_Objects.MakeGameObject("Spine", hips);
        head = m_Objects.MakeGameObject("Head", spine);
        character->GetTransform()->SetLocalPosition(Vector3f(5, 0, 0));
        hips->GetTransform()->SetLocalPosition(Vector3f(0, 1, 0));
        hips->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)));
        spine->GetTransform()->SetLocalPosition(Vector3f(0, 0.5f, 0.25f));
        // Scale in the middle of the chain reaches Head but not Hips, so a wrong parent or a wrong
        // multiplication order shows up in the compared matrices.
        spine->GetTransform()->SetLocalScale(Vector3f(1.5f, 1.5f, 1.5f));
        head->GetTransform()->SetLocalPosition(Vector3f(0.1f, 0.4f, 0));
        head->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(-0.4f, 0.7f, 0.0f)));
        bodyA = MakeRenderer("BodyA", character);
        bodyB = MakeRenderer("BodyB", character);
    }

    SkinnedMeshRendererManager& Manager() { return *GetSkinnedMeshRendererManager(); }

    // The renderer sits on an object of its own under the parent, outside the bone chain. The bone
    // list holds instance IDs in the order Hips, Spine, Head, which the matrix checks rely on.
    SkinnedMeshRenderer* MakeRenderer(const char* name, GameObject* parent)
    {
        GameObject* owner = m_Objects.MakeGameObject(name, parent);
        SkinnedMeshRenderer* renderer = m_Objects.Make<SkinnedMeshRenderer>();
        owner->AddComponentInternal(renderer);
        const int32_t bones[3] = {hips->GetTransform()->GetInstanceID(), spine->GetTransform()->GetInstanceID(),
            head->GetTransform()->GetInstanceID()};
        renderer->SetBones(bones, 3);
        renderer->SetAABBDirty(false);
        renderer->AddedToScene();
        return renderer;
    }

    // The hierarchy and index are looked up at each call, because a re-parenting between two calls
    // can change where a transform is stored.
    bool KeyInterest(GameObject* gameObject) const
    {
        const TransformHierarchyRef ref = gameObject->GetTransform()->GetTransformHierarchyRef();
        return GetTransformHierarchyChangeDispatch()->GetSystemInterested(ref.hierarchy, ref.index, GetSkinnedBindingKeySystem());
    }
    // Asks about the effective transform, the one the renderer is drawn by, which need not be the
    // transform of its own object.
    bool RendererInterest(SkinnedMeshRenderer* renderer) const
    {
        const TransformHierarchyRef ref = renderer->GetEffectiveTransform()->GetTransformHierarchyRef();
        return GetTransformHierarchyChangeDispatch()->GetSystemInterested(ref.hierarchy, ref.index, GetSkinnedRendererTransformSystem());
    }
    // The two paths multiply in different ways and may round differently, so the elements are
    // compared within 1e-5 and not for equality.
    void ExpectMatricesNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m_Data[i], actual.m_Data[i], 1e-5f) << "element " << i;
    }
    // Checks the world matrices first, then the skin matrices. A renderer without a valid binding
    // may be passed in, as the request can build one. A failed ASSERT in here leaves this helper
    // only, not the calling test.
    void ExpectMatricesFromTransforms(SkinnedMeshRenderer* renderer)
    {
        Matrix4x4f matrices[3];
        ASSERT_TRUE(Manager().GetBoneWorldMatrices(*renderer, matrices, 3));
        GameObject* bones[3] = {hips, spine, head};
        for (int i = 0; i < 3; ++i)
            ExpectMatricesNear(bones[i]->GetTransform()->GetLocalToWorldMatrix(), matrices[i]);
        Matrix4x4f root = renderer->GetActualRootBone()->GetWorldToLocalMatrixNoScale();
        Matrix4x4f skin[3];
        ASSERT_TRUE(Manager().CalculateSkinMatrices(*renderer, root, nullptr, skin, 3));
        for (int i = 0; i < 3; ++i)
        {
            Matrix4x4f expected;
            // With null as the third argument of CalculateSkinMatrices, nothing but the root
            // matrix and the bone's world matrix enters the product.
            MultiplyMatrices4x4Scalar(root, bones[i]->GetTransform()->GetLocalToWorldMatrix(), expected);
            ExpectMatricesNear(expected, skin[i]);
        }
    }

    SceneObjects m_Objects;
    GameObject* character;
    GameObject* hips;
    GameObject* spine;
    GameObject* head;
    SkinnedMeshRenderer* bodyA;
    SkinnedMeshRenderer* bodyB;
};
}

TEST_F(SkinnedRendererBindingTest, SharedSkeletonIsKeyedByItsLowestCommonAncestor)
{
    EXPECT_FALSE(Manager().HasValidBinding(*bodyA));
    Manager().RebuildDirtyBindings();
    ASSERT_TRUE(Manager().HasValidBinding(*bodyA));
    ASSERT_TRUE(Manager().HasValidBinding(*bodyB));
    const SkinnedRendererBinding* binding = Manager().GetBinding(bodyA->GetManagerIndex());
    ASSERT_NE(nullptr, binding);
    // The three bones alone would meet at Hips. The renderer's own object hangs under Character,
    // which lifts the common ancestor one level.
    EXPECT_EQ(character->GetInstanceID(), binding->key);
    // World, then the character, hips, spine and head, parents first.
    EXPECT_EQ(5, binding->transformCount);
    EXPECT_TRUE(binding->bonesResolved);
    // Entry 0 is the world entry and has no parent to check. With each parent stored before its
    // child, one forward pass can compute all the matrices.
    for (int32_t e = 1; e < binding->transformCount; ++e)
        EXPECT_LT(binding->parentIndices[e], e);
    EXPECT_TRUE(KeyInterest(character));
    EXPECT_FALSE(KeyInterest(hips));
    EXPECT_TRUE(RendererInterest(bodyA));
    EXPECT_TRUE(RendererInterest(bodyB));
    ExpectMatricesFromTransforms(bodyA);

    // One renderer's binding goes: the key keeps its interest for the other.
    Manager().InvalidateBinding(*bodyA);
    EXPECT_FALSE(Manager().HasValidBinding(*bodyA));
    EXPECT_FALSE(RendererInterest(bodyA));
    EXPECT_TRUE(KeyInterest(character));
    Manager().InvalidateBinding(*bodyB);
    EXPECT_FALSE(KeyInterest(character));
    EXPECT_FALSE(RendererInterest(bodyB));
    // -1 ends the chain of bindings under one key: with both gone, the slot of the first must not
    // still lead to the second.
    EXPECT_EQ(-1, Manager().GetBindingChainNext(bodyA->GetManagerIndex()));
}

TEST_F(SkinnedRendererBindingTest, ReparentingBelowTheKeyInvalidatesEveryBindingOfIt)
{
    Manager().RebuildDirtyBindings();
    ASSERT_TRUE(Manager().HasValidBinding(*bodyB));
    // Head keeps its local position but leaves the 1.5 scale of Spine, so its world matrix changes
    // and a binding with the old parent index would give wrong results. No rebuild runs before the
    // checks: SetParent itself has to drop both bindings.
    Transform::SetParent(head->GetTransform(), hips->GetTransform(), Transform::kLocalPositionStays);
    EXPECT_FALSE(Manager().HasValidBinding(*bodyA));
    EXPECT_FALSE(Manager().HasValidBinding(*bodyB));
    EXPECT_FALSE(KeyInterest(character));
    // Rebuilt lazily on the next matrix request, with the new parent.
    ExpectMatricesFromTransforms(bodyB);
    EXPECT_TRUE(Manager().HasValidBinding(*bodyB));
}

TEST_F(SkinnedRendererBindingTest, ABoneInAnotherHierarchyBuildsNoBindingButMatricesStayRight)
{
    // Made without a parent, so it is the root of a hierarchy of its own and shares no ancestor
    // with Hips or Spine.
    GameObject* prop = m_Objects.MakeGameObject("Prop");
    prop->GetTransform()->SetLocalPosition(Vector3f(0, 0, 9));
    const int32_t bones[3] = {hips->GetTransform()->GetInstanceID(), spine->GetTransform()->GetInstanceID(),
        prop->GetTransform()->GetInstanceID()};
    bodyA->SetBones(bones, 3);
    Manager().RebuildDirtyBindings();
    EXPECT_FALSE(Manager().HasValidBinding(*bodyA));
    EXPECT_TRUE(Manager().HasValidBinding(*bodyB));
    Matrix4x4f matrices[3];
    ASSERT_TRUE(Manager().GetBoneWorldMatrices(*bodyA, matrices, 3));
    ExpectMatricesNear(prop->GetTransform()->GetLocalToWorldMatrix(), matrices[2]);
    // Too few bones for the request: false, output untouched.
    matrices[0].SetZero();
    // The array has three entries, so the request for four must be refused before anything is
    // written. Element 0 of the Hips matrix would be close to 1, which tells a write from the zero
    // set above.
    EXPECT_FALSE(Manager().GetBoneWorldMatrices(*bodyB, matrices, 4));
    EXPECT_EQ(0.0f, matrices[0].m_Data[0]);
}

TEST_F(SkinnedRendererBindingTest, AMissingBoneStandsForTheRootMatrix)
{
    // Instance ID 0 stands for the absent bone; the list keeps its length, so Head stays at index
    // 2.
    const int32_t bones[3] = {hips->GetTransform()->GetInstanceID(), 0, head->GetTransform()->GetInstanceID()};
    bodyA->SetBones(bones, 3);
    Manager().RebuildDirtyBindings();
    ASSERT_TRUE(Manager().HasValidBinding(*bodyA));
    Matrix4x4f root;
    root.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f skin[3];
    ASSERT_TRUE(Manager().CalculateSkinMatrices(*bodyA, root, nullptr, skin, 3));
    // The missing bone counts as identity, and root times identity is root. The translation (1, 2,
    // 3) differs from identity, so an entry left at identity would fail.
    ExpectMatricesNear(root, skin[1]);
}
