// Instantiation: hierarchies cloned with references remapped inside the clone set, naming,
// placement under a parent, world pose, awake mode 4, assets and the destroyed-parent refusal.
#include "Runtime/Scene/Instantiate.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // A component holding two references and a value; it answers as an engine class that has no
    // code in the build, whose factory the tests lend it.
    class ReferencingComponent : public Component
    {
    public:
        // The label goes on to the base class, while the values array below names a label of its
        // own, so the array's storage does not follow the label the component was made with.
        explicit ReferencingComponent(MemLabel label) : Component(label) {}
        // FindReferencing looks the component up by this same record and then casts. The cast
        // holds because every object the fixture's factory makes for this record is a
        // ReferencingComponent.
        const TypeRecord* GetType() const override { return &kTypeRecordOcclusionArea; }
        DECLARE_OBJECT_SERIALIZE()
        template<typename TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // One body serves every transfer function, so writing the source and reading the clone
            // visit the fields in the same order. A new field must be added here, or a clone keeps
            // its default value.
            Component::Transfer(transfer);
            transfer.Transfer(inside, "inside");
            transfer.Transfer(outside, "outside");
            transfer.Transfer(value, "value");
            transfer.Transfer(values, "values");
        }
        // Logs the mode number while the awake is still in progress, which lets a test count the
        // awoken components and see their mode from the log alone.
        void OnLoaded() override { SceneTestLog().push_back("awake " + std::to_string(GetAwakeModeInProgress())); }

        // Held as an instance id, which is what cloning looks up in its map. An id found there is
        // replaced by the clone's, and any other stays as it was.
        PPtr<Object> inside;
        PPtr<Object> outside;
        int32_t value = 0;
        dynamic_array<int32_t> values{kMemTempAlloc};
    };
    IMPLEMENT_OBJECT_SERIALIZE(ReferencingComponent)

    Object* ProduceReferencingComponent(MemLabel label, ObjectCreationMode)
    {
        // The label is used twice, for the allocation and for the component itself. The creation
        // mode is ignored, so every object of this class is constructed alike.
        return KAVRI_NEW(ReferencingComponent, label)(label);
    }

    // The class and its change systems for the length of one test: other tests' doubles answer
    // as this class without being one. Declared before the objects, so it ends after them.
    struct RectTransformClassScope
    {
        RectTransformClassScope()
        {
            EnsureTransformClasses();
            // A change system of -1 means the class is not initialised yet. Only in that case does
            // the scope set it up, and the flag makes the destructor undo no more than this scope
            // did.
            owns = RectTransform::GetPositionChangeSystem() == -1;
            if (owns)
                RectTransform::InitializeClass();
        }
        ~RectTransformClassScope()
        {
            if (owns)
                RectTransform::CleanupClass();
        }
        bool owns = false;
    };

    // Tests make their sources through m_Objects and hand each clone to Track. TearDown deletes
    // the clones while the sources and the class scope still exist, because members are destroyed
    // after TearDown has run.
    class InstantiateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureTransformClasses();
            // The type record is shared by the whole program, so the old factory is kept and put
            // back in TearDown. Without the swap, cloning could not create a ReferencingComponent
            // through this record.
            m_SavedFactory = kTypeRecordOcclusionArea.factory;
            kTypeRecordOcclusionArea.factory = ProduceReferencingComponent;
        }
        void TearDown() override
        {
            // Runs from the newest clone to the oldest: with two entries it visits index 1, then
            // 0, and with none the body is skipped. Testing before the decrement keeps the
            // unsigned index from wrapping inside the loop.
            for (size_t i = m_Clones.size(); i-- > 0;)
                DeleteClone(m_Clones[i]);
            kTypeRecordOcclusionArea.factory = m_SavedFactory;
        }

        // Deletes a cloned game object tree (or single object) made by the code under test.
        void DeleteClone(Object* clone)
        {
            // Track records a result before the test asserts on it, so a failed clone leaves a
            // null entry in the list.
            if (clone == nullptr)
                return;
            // Only a game object leads to the rest of its tree. A cloned component that belongs to
            // a game object must therefore be tracked through that game object, or its hierarchy
            // would be left behind.
            if (clone->Is<GameObject>())
            {
                Transform* transform = static_cast<GameObject*>(clone)->GetTransform();
                // Out of the parent's hierarchy first, into a storage of its own.
                if (transform->GetParent() != nullptr)
                    Transform::SetParent(transform, nullptr, Transform::kLocalPositionStays);
                // The whole tree is listed before anything is deleted, because the walk reads
                // transforms and game objects that the deletions would take away.
                std::vector<Transform*> all;
                PreOrder(transform, all);
                std::vector<Object*> objects;
                for (Transform* t : all)
                {
                    GameObject* gameObject = t->GetGameObjectPtr();
                    // The transform is one of the components, so it needs no separate entry. Each
                    // object's components are listed ahead of the game object and so are deleted
                    // before it.
                    for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
                        objects.push_back(gameObject->GetComponentAtIndex(c));
                    objects.push_back(gameObject);
                }
                for (Object* object : objects)
                    DeleteObject(object);
                return;
            }
            DeleteObject(clone);
        }
        // Call this right after cloning, ahead of any ASSERT, since a failed ASSERT leaves the
        // test and an unrecorded clone would leak. Null and objects that are not game objects are
        // recorded too, but give null back.
        GameObject* Track(Object* clone)
        {
            m_Clones.push_back(clone);
            return clone != nullptr && clone->Is<GameObject>() ? static_cast<GameObject*>(clone) : nullptr;
        }
        ReferencingComponent* AddReferencing(GameObject* gameObject)
        {
            // The component is made by m_Objects like the other sources, so it must not be passed
            // to Track as well.
            ReferencingComponent* component = m_Objects.Make<ReferencingComponent>();
            gameObject->AddComponentInternal(component);
            return component;
        }
        // A null from the lookup passes through the cast unchanged, so callers check for it before
        // they read any fields.
        static ReferencingComponent* FindReferencing(GameObject* gameObject)
        {
            return static_cast<ReferencingComponent*>(gameObject->GetComponentOfType(&kTypeRecordOcclusionArea));
        }

        RectTransformClassScope m_Class;
        SceneObjects m_Objects;
        std::vector<Object*> m_Clones;
        ObjectFactoryFunction m_SavedFactory = nullptr;
    };
}

// Each clone id is source * 10 + 1, for example 401 for 40 and -59 for -6. None of them is 0, so a
// hit cannot be mistaken for the result of a miss.
TEST(CloneMap, FindsClonesByBisectionAfterSorting)
{
    CloneMap map;
    EXPECT_GE(map.capacity(), CloneMap::kInitialCapacity);
    const int32_t sources[] = {40, -6, 12, -200, 8};
    for (int32_t source : sources)
        map.Append(source, source * 10 + 1);
    // FindClone relies on this order. The sources become -200, -6, 8, 12, 40, and the strict
    // comparison below would also catch an entry that appeared twice.
    map.Sort();
    for (size_t i = 1; i < map.size(); ++i)
        EXPECT_LT(map[i - 1].source, map[i].source);
    for (int32_t source : sources)
        EXPECT_EQ(source * 10 + 1, map.FindClone(source));
    // The three misses cover the ways a bisection can end: 9 falls between 8 and 12, 41 lies past
    // the last entry and -300 before the first.
    EXPECT_EQ(0, map.FindClone(9));
    EXPECT_EQ(0, map.FindClone(41));
    EXPECT_EQ(0, map.FindClone(-300));
}

TEST_F(InstantiateTest, HierarchyCloneRemapsInsideReferencesAndKeepsOutsideOnes)
{
    GameObject* outside = m_Objects.MakeGameObject("outside");
    GameObject* root = m_Objects.MakeGameObject("root");
    GameObject* child = m_Objects.MakeGameObject("child", root);
    GameObject* grandchild = m_Objects.MakeGameObject("grandchild", child);
    m_Objects.MakeGameObject("second", root);
    child->GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ReferencingComponent* referencing = AddReferencing(grandchild);
    // The target is a transform, not a game object, and sits above the component that refers to
    // it. Remapping must therefore cover components and work whatever the order of the two in the
    // tree.
    referencing->inside = PPtr<Object>(child->GetTransform()->GetInstanceID());
    // This object is not below root, so it has no clone and the reference must keep its id.
    referencing->outside = PPtr<Object>(outside->GetInstanceID());
    referencing->value = 77;

    GameObject* clone = Track(CloneObject(*root));
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(root, clone);
    EXPECT_STREQ("root(Clone)", clone->GetName());
    Transform* cloneRoot = clone->GetTransform();
    EXPECT_EQ(nullptr, cloneRoot->GetParent());
    EXPECT_EQ("", CheckHierarchyConsistency(cloneRoot));
    ASSERT_EQ(2u, cloneRoot->GetChildren().size());
    Transform* cloneChild = cloneRoot->GetChildren()[0];
    // Only the root of the clone gets the "(Clone)" suffix; the objects below keep their names and
    // their order among siblings.
    EXPECT_STREQ("child", cloneChild->GetGameObjectPtr()->GetName());
    EXPECT_STREQ("second", cloneRoot->GetChildren()[1]->GetGameObjectPtr()->GetName());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), cloneChild->GetLocalPosition());
    ASSERT_EQ(1u, cloneChild->GetChildren().size());
    GameObject* cloneGrandchild = cloneChild->GetChildren()[0]->GetGameObjectPtr();
    ReferencingComponent* cloned = FindReferencing(cloneGrandchild);
    ASSERT_NE(nullptr, cloned);
    EXPECT_NE(referencing, cloned);
    // The component's link to its game object is redirected as well. If it were copied as it
    // stands, the clone would claim to belong to the source's grandchild.
    EXPECT_EQ(cloneGrandchild, cloned->GetGameObjectPtr());
    EXPECT_EQ(cloneChild->GetInstanceID(), cloned->inside.GetInstanceID());
    EXPECT_EQ(outside->GetInstanceID(), cloned->outside.GetInstanceID());
    EXPECT_EQ(77, cloned->value);
    // The source is untouched.
    EXPECT_EQ(child->GetTransform()->GetInstanceID(), referencing->inside.GetInstanceID());
    EXPECT_EQ("", CheckHierarchyConsistency(root->GetTransform()));
}

TEST_F(InstantiateTest, ClonesAreWokenWithTheInstantiateAwakeMode)
{
    GameObject* root = m_Objects.MakeGameObject("root");
    AddReferencing(root);
    AddReferencing(m_Objects.MakeGameObject("child", root));
    // Cleared just before the call, so the two entries expected below come from the cloned
    // components, one on the root and one on the child.
    SceneTestLog().clear();
    Track(CloneObject(*root));
    EXPECT_EQ((std::vector<std::string>{"awake 4", "awake 4"}), SceneTestLog());
}

TEST_F(InstantiateTest, CloningAComponentClonesItsHierarchyAndReturnsTheComponentClone)
{
    GameObject* root = m_Objects.MakeGameObject("root");
    GameObject* child = m_Objects.MakeGameObject("child", root);
    ReferencingComponent* referencing = AddReferencing(child);
    referencing->value = 5;

    Object* clone = CloneObject(*referencing);
    ASSERT_NE(nullptr, clone);
    // The result is the clone of the component that was passed in, not of its game object. Its
    // type is checked first because the static cast below checks nothing.
    ASSERT_TRUE(clone->IsDerivedFrom(&kTypeRecordOcclusionArea));
    ReferencingComponent* cloned = static_cast<ReferencingComponent*>(clone);
    GameObject* cloneChild = cloned->GetGameObjectPtr();
    ASSERT_NE(nullptr, cloneChild);
    // Tracking the game object rather than the component lets TearDown delete the whole cloned
    // tree.
    Track(cloneChild);
    EXPECT_NE(child, cloneChild);
    // The hierarchy below the component's game object, which is the clone's root.
    EXPECT_EQ(nullptr, cloneChild->GetTransform()->GetParent());
    EXPECT_EQ(root->GetTransform(), child->GetTransform()->GetParent());
    // A component's name is its game object's.
    EXPECT_STREQ("child(Clone)", cloneChild->GetName());
    EXPECT_STREQ("child", child->GetName());
    EXPECT_EQ(5, cloned->value);
}

TEST_F(InstantiateTest, ObjectWithoutGameObjectIsClonedAloneWithReferencesUnchanged)
{
    GameObject* target = m_Objects.MakeGameObject("target");
    ReferencingComponent* asset = m_Objects.Make<ReferencingComponent>();
    // The target is not part of what is cloned, so the reference must come through with the same
    // id even though the object has no hierarchy of its own.
    asset->inside = PPtr<Object>(target->GetInstanceID());
    asset->value = 9;
    Object* clone = CloneObject(*asset);
    // The result is ignored because Track gives null for a lone component. The call still puts the
    // clone on the list for deletion.
    Track(clone);
    ASSERT_NE(nullptr, clone);
    ReferencingComponent* cloned = static_cast<ReferencingComponent*>(clone);
    EXPECT_NE(asset, cloned);
    EXPECT_EQ(target->GetInstanceID(), cloned->inside.GetInstanceID());
    EXPECT_EQ(9, cloned->value);
    EXPECT_EQ(nullptr, cloned->GetGameObjectPtr());
}

TEST_F(InstantiateTest, CloneUnderAParentIsItsLastChildAndTellsTheParent)
{
    RecordingMessages messages({&kTransformChildrenChanged});
    GameObject* parent = m_Objects.MakeGameObject("parent");
    m_Objects.AddRecorder(parent, "parent");
    m_Objects.MakeGameObject("existing", parent);
    parent->GetTransform()->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    GameObject* source = m_Objects.MakeGameObject("source");
    m_Objects.MakeGameObject("inner", source);
    source->GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 0.0f));
    // Dropping what the set-up logged leaves the messages sent by the clone call. One entry is
    // expected even though two objects are cloned, because the parent gains a single direct child.
    SceneTestLog().clear();

    // With false the clone keeps the source's local position (1, 2, 0). The parent has no rotation
    // or scale, so the world position is (10, 0, 0) + (1, 2, 0) = (11, 2, 0).
    GameObject* clone = Track(CloneObjectWithParent(*source, *parent->GetTransform(), false));
    ASSERT_NE(nullptr, clone);
    ASSERT_EQ(2u, parent->GetTransform()->GetChildren().size());
    EXPECT_EQ(clone->GetTransform(), parent->GetTransform()->GetChildren()[1]);
    EXPECT_EQ(parent->GetTransform(), clone->GetTransform()->GetParent());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 0.0f), clone->GetTransform()->GetLocalPosition());
    EXPECT_EQ(Vector3f(11.0f, 2.0f, 0.0f), clone->GetTransform()->GetPosition());
    EXPECT_EQ("", CheckHierarchyConsistency(parent->GetTransform()));
    EXPECT_EQ((std::vector<std::string>{"OnTransformChildrenChanged parent"}), SceneTestLog());
}

TEST_F(InstantiateTest, CloneInWorldSpaceKeepsTheSourcesWorldPose)
{
    GameObject* parent = m_Objects.MakeGameObject("parent");
    parent->GetTransform()->SetLocalPosition(Vector3f(10.0f, -4.0f, 2.0f));
    parent->GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    GameObject* source = m_Objects.MakeGameObject("source");
    source->GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    source->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));

    // With true the local values must change to undo the parent. The x position becomes (1 - 10) /
    // 2 = -4.5, y becomes (2 + 4) / 2 = 3, z becomes (3 - 2) / 2 = 0.5, and the scale becomes 0.5.
    GameObject* clone = Track(CloneObjectWithParent(*source, *parent->GetTransform(), true));
    ASSERT_NE(nullptr, clone);
    const Vector3f position = clone->GetTransform()->GetPosition();
    EXPECT_NEAR(1.0f, position.x, 1e-5f);
    EXPECT_NEAR(2.0f, position.y, 1e-5f);
    EXPECT_NEAR(3.0f, position.z, 1e-5f);
    const Vector3f scale = clone->GetTransform()->GetLossyScale();
    EXPECT_NEAR(1.0f, scale.x, 1e-5f);
    EXPECT_NEAR(1.0f, scale.y, 1e-5f);
    const Quaternionf rotation = clone->GetTransform()->GetRotation();
    // A quaternion and its negative describe the same rotation, so the sign is dropped before
    // comparing.
    EXPECT_NEAR(0.70710678f, std::fabs(rotation.y), 1e-5f);
    EXPECT_NEAR(0.70710678f, std::fabs(rotation.w), 1e-5f);
}

TEST_F(InstantiateTest, InstantiatePlacesTheCloneAtTheWorldPose)
{
    GameObject* parent = m_Objects.MakeGameObject("parent");
    parent->GetTransform()->SetLocalPosition(Vector3f(5.0f, 5.0f, 5.0f));
    GameObject* source = m_Objects.MakeGameObject("source");
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);

    GameObject* free = Track(InstantiateObject(*source, Vector3f(1.0f, 2.0f, 3.0f), identity));
    ASSERT_NE(nullptr, free);
    EXPECT_EQ(nullptr, free->GetTransform()->GetParent());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), free->GetTransform()->GetPosition());
    EXPECT_STREQ("source(Clone)", free->GetName());

    // The position is in world space even with a parent, so the local position is (1, 2, 3) - (5,
    // 5, 5) = (-4, -3, -2).
    GameObject* placed = Track(InstantiateObjectWithParent(*source, *parent->GetTransform(), Vector3f(1.0f, 2.0f, 3.0f), identity));
    ASSERT_NE(nullptr, placed);
    EXPECT_EQ(parent->GetTransform(), placed->GetTransform()->GetParent());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), placed->GetTransform()->GetPosition());
    EXPECT_EQ(Vector3f(-4.0f, -3.0f, -2.0f), placed->GetTransform()->GetLocalPosition());
}

TEST_F(InstantiateTest, ParentBeingDestroyedIsRefusedAndTheCloneHasNoParent)
{
    GameObject* parent = m_Objects.MakeGameObject("parent");
    GameObject* source = m_Objects.MakeGameObject("source");
    // Marks the parent as being destroyed without deleting it, so its transform can still be
    // passed in and examined afterwards.
    parent->WillDestroyGameObject();
    ASSERT_TRUE(parent->IsBeingDestroyed());
    LogTestCapture capture;
    GameObject* clone = Track(InstantiateObjectWithParent(*source, *parent->GetTransform(), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(nullptr, clone->GetTransform()->GetParent());
    EXPECT_TRUE(parent->GetTransform()->GetChildren().empty());
    // The refusal is reported once, with a newline added to the text and the parent's id attached.
    // The object is still created, as the message says.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(std::string(kInstantiateUnderDestroyedParentMessage) + "\n", capture.listened[0].text);
    EXPECT_EQ(parent->GetInstanceID(), capture.listened[0].instanceID);
}

TEST_F(InstantiateTest, RectTransformValuesTravelAndTreeLinksStayWithTheClone)
{
    GameObject* outerParent = m_Objects.MakeGameObject("outer");
    GameObject* root = m_Objects.Make<GameObject>();
    root->SetName("panel");
    // The game object is assembled by hand so that its transform component is a RectTransform. The
    // component has to be attached before the object can be placed under a parent.
    RectTransform* rect = m_Objects.Make<RectTransform>();
    root->AddComponentInternal(rect);
    Transform::SetParent(rect, outerParent->GetTransform(), Transform::kLocalPositionStays);
    GameObject* child = m_Objects.Make<GameObject>();
    child->SetName("label");
    RectTransform* childRect = m_Objects.Make<RectTransform>();
    child->AddComponentInternal(childRect);
    Transform::SetParent(childRect, rect, Transform::kLocalPositionStays);
    root->Activate();
    rect->SetSizeDelta(Vector2f(300.0f, 40.0f));
    // Anchors from (0, 0) to (1, 1) stretch the child over its parent, so its size delta is added
    // to the parent's size instead of being the size itself.
    childRect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    childRect->SetAnchorMax(Vector2f(1.0f, 1.0f));
    childRect->SetSizeDelta(Vector2f(-10.0f, -10.0f));

    GameObject* clone = Track(CloneObject(*root));
    ASSERT_NE(nullptr, clone);
    Transform* cloneTransform = clone->GetTransform();
    ASSERT_TRUE(cloneTransform->Is<RectTransform>());
    RectTransform* cloneRect = static_cast<RectTransform*>(cloneTransform);
    EXPECT_EQ(nullptr, cloneRect->GetParent());
    EXPECT_EQ(Vector2f(300.0f, 40.0f), cloneRect->GetSizeDelta());
    ASSERT_EQ(1u, cloneRect->GetChildren().size());
    ASSERT_TRUE(cloneRect->GetChildren()[0]->Is<RectTransform>());
    RectTransform* cloneChild = static_cast<RectTransform*>(cloneRect->GetChildren()[0]);
    EXPECT_NE(childRect, cloneChild);
    EXPECT_EQ(cloneRect, cloneChild->GetParent());
    EXPECT_EQ(Vector2f(-10.0f, -10.0f), cloneChild->GetSizeDelta());
    const Rectf childRectValue = cloneChild->GetRect();
    // The parent is 300 by 40 and the delta is -10 on both axes, which gives 290 by 30. This holds
    // only if the cloned child measures itself against the cloned parent.
    EXPECT_FLOAT_EQ(290.0f, childRectValue.width);
    EXPECT_FLOAT_EQ(30.0f, childRectValue.height);
    EXPECT_EQ("", CheckHierarchyConsistency(cloneRect));
    // The source keeps its own links.
    EXPECT_EQ(outerParent->GetTransform(), rect->GetParent());
    EXPECT_EQ(rect, childRect->GetParent());
}

namespace
{
    // The steps depend on each other: GetTransform has nothing to return until the RectTransform
    // is attached, and the object is activated once it is in its place. A null parent leaves it as
    // a root.
    GameObject* MakeRectObject(SceneObjects& objects, const char* name, Transform* parent)
    {
        GameObject* gameObject = objects.Make<GameObject>();
        gameObject->SetName(name);
        gameObject->AddComponentInternal(objects.Make<RectTransform>());
        if (parent != nullptr)
            Transform::SetParent(gameObject->GetTransform(), parent, Transform::kLocalPositionStays);
        gameObject->Activate();
        return gameObject;
    }
}

TEST_F(InstantiateTest, InstantiatedRectTransformTakesThePositionAsAnchoredPosition)
{
    GameObject* canvas = MakeRectObject(m_Objects, "canvas", nullptr);
    static_cast<RectTransform*>(canvas->GetTransform())->SetSizeDelta(Vector2f(400.0f, 200.0f));
    GameObject* source = MakeRectObject(m_Objects, "button", nullptr);
    RectTransform* sourceRect = static_cast<RectTransform*>(source->GetTransform());
    // Both anchors on one corner make a single anchor point, so the anchored position is simply
    // the offset from that corner: 5 - (-200) = 205 and 6 - (-100) = 106.
    sourceRect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    sourceRect->SetAnchorMax(Vector2f(0.0f, 0.0f));

    GameObject* clone = Track(InstantiateObjectWithParent(*source, *canvas->GetTransform(), Vector3f(5.0f, 6.0f, 0.0f), Quaternionf(0, 0, 0, 1)));
    ASSERT_NE(nullptr, clone);
    RectTransform* cloneRect = static_cast<RectTransform*>(clone->GetTransform());
    EXPECT_EQ(Vector3f(5.0f, 6.0f, 0.0f), cloneRect->GetPosition());
    // The anchor point is the canvas's lower-left corner (-200, -100).
    EXPECT_EQ(Vector2f(205.0f, 106.0f), cloneRect->GetAnchoredPosition());
    // Each change system has a bit in the mask of every slot. A clear bit shows that placing the
    // clone left no position change pending for RectTransform.
    const uint64_t bit = TransformChangeDispatch::SystemBit(RectTransform::GetPositionChangeSystem());
    EXPECT_EQ(0u, cloneRect->GetHierarchy()->m_ChangedMasks[cloneRect->GetSlot()] & bit);
}

TEST_F(InstantiateTest, RectCloneInWorldSpaceKeepsItsWorldRectangle)
{
    GameObject* small = MakeRectObject(m_Objects, "small", nullptr);
    static_cast<RectTransform*>(small->GetTransform())->SetSizeDelta(Vector2f(50.0f, 60.0f));
    GameObject* source = MakeRectObject(m_Objects, "panel", small->GetTransform());
    RectTransform* sourceRect = static_cast<RectTransform*>(source->GetTransform());
    sourceRect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    sourceRect->SetAnchorMax(Vector2f(1.0f, 1.0f));
    // A zero delta with stretched anchors makes the panel exactly as large as its parent, 50 by
    // 60.
    sourceRect->SetSizeDelta(Vector2f(0.0f, 0.0f));
    sourceRect->SetAnchoredPosition(Vector2f(3.0f, 4.0f));
    GameObject* big = MakeRectObject(m_Objects, "big", nullptr);
    static_cast<RectTransform*>(big->GetTransform())->SetSizeDelta(Vector2f(400.0f, 200.0f));
    big->GetTransform()->SetLocalPosition(Vector3f(-7.0f, 1.0f, 0.0f));

    // Copying the zero delta would stretch the clone to 400 by 200 under the new parent. Keeping
    // the world rectangle with the same anchors takes a delta of (-350, -140), and an offset of
    // (10, 3) from the parent at (-7, 1).
    GameObject* clone = Track(CloneObjectWithParent(*source, *big->GetTransform(), true));
    ASSERT_NE(nullptr, clone);
    RectTransform* cloneRect = static_cast<RectTransform*>(clone->GetTransform());
    const Rectf rect = cloneRect->GetRect();
    EXPECT_FLOAT_EQ(50.0f, rect.width);
    EXPECT_FLOAT_EQ(60.0f, rect.height);
    const Vector3f position = cloneRect->GetPosition();
    EXPECT_FLOAT_EQ(3.0f, position.x);
    EXPECT_FLOAT_EQ(4.0f, position.y);
}

TEST_F(InstantiateTest, CloneIntoTheSourcesOwnHierarchyKeepsBothTreesConsistent)
{
    GameObject* root = m_Objects.MakeGameObject("root");
    GameObject* child = m_Objects.MakeGameObject("child", root);
    m_Objects.MakeGameObject("leaf", child);
    m_Objects.MakeGameObject("sibling", root);
    child->GetTransform()->SetLocalPosition(Vector3f(0.0f, 3.0f, 0.0f));

    // The new parent is also the source's parent, so the clone is added to the storage the source
    // is being read from. That makes it the case where growing the hierarchy could disturb the
    // source.
    GameObject* clone = Track(CloneObjectWithParent(*child, *root->GetTransform(), false));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(root->GetTransform()->GetHierarchy(), clone->GetTransform()->GetHierarchy());
    ASSERT_EQ(3u, root->GetTransform()->GetChildren().size());
    EXPECT_EQ(clone->GetTransform(), root->GetTransform()->GetChildren()[2]);
    EXPECT_EQ(Vector3f(0.0f, 3.0f, 0.0f), clone->GetTransform()->GetLocalPosition());
    ASSERT_EQ(1u, clone->GetTransform()->GetChildren().size());
    EXPECT_STREQ("leaf", clone->GetTransform()->GetChildren()[0]->GetGameObjectPtr()->GetName());
    // Four transforms were there before, and the clone of child brings its leaf along, which makes
    // six.
    EXPECT_EQ(6u, root->GetTransform()->GetHierarchyCount());
    EXPECT_EQ("", CheckHierarchyConsistency(root->GetTransform()));
}

TEST_F(InstantiateTest, LargeHierarchyIsClonedWithHeapIndexArrays)
{
    // More slots than the stack arrays hold (2000 bytes of pointers).
    GameObject* root = m_Objects.MakeGameObject("root", nullptr, false);
    std::vector<GameObject*> level = {root};
    int made = 1;
    // Builds the tree level by level with up to eight children each: 1, 8 and 64 objects, then 467
    // in the last level to reach 540. With 8-byte pointers the stack arrays hold 250.
    while (made < 540)
    {
        std::vector<GameObject*> next;
        for (GameObject* parent : level)
        {
            for (int i = 0; i < 8 && made < 540; ++i, ++made)
                next.push_back(m_Objects.MakeGameObject("node", parent, false));
        }
        level = next;
    }
    GameObject* clone = Track(CloneObject(*root));
    ASSERT_NE(nullptr, clone);
    // The first count is the one kept by the hierarchy and the second is taken over the subtree.
    // Both being 540 means the clone has its storage to itself.
    EXPECT_EQ(540u, clone->GetTransform()->GetHierarchyCount());
    EXPECT_EQ(540u, Transform::CountSubtreeTransforms(clone->GetTransform()));
    EXPECT_EQ("", CheckHierarchyConsistency(clone->GetTransform()));
}

TEST_F(InstantiateTest, DataLongerThanOneStreamBlockIsCopiedWhole)
{
    GameObject* root = m_Objects.MakeGameObject("root");
    struct Case
    {
        const char* name;
        uint32_t count;
    };
    // One object far beyond a block, then small and block-sized ones through the same blocks.
    const Case cases[] = {{"big", 700}, {"small", 3}, {"edge", 61}, {"empty", 0}};
    for (const Case& c : cases)
    {
        ReferencingComponent* component = AddReferencing(m_Objects.MakeGameObject(c.name, root));
        // Adding the count makes the cases differ from each other even at the same index: element
        // 1 is 8619 in the big array and 7922 in the small one. The largest value, 5536081, fits
        // in an int32_t.
        for (uint32_t i = 0; i < c.count; ++i)
            component->values.push_back(int32_t(i * 7919u + c.count));
        component->value = int32_t(c.count);
    }
    GameObject* clone = Track(CloneObject(*root));
    ASSERT_NE(nullptr, clone);
    ASSERT_EQ(4u, clone->GetTransform()->GetChildren().size());
    for (size_t k = 0; k < 4; ++k)
    {
        // The clone's children keep the order in which the sources were made, so index k picks the
        // matching case.
        const Case& c = cases[k];
        ReferencingComponent* cloned = FindReferencing(clone->GetTransform()->GetChildren()[k]->GetGameObjectPtr());
        ASSERT_NE(nullptr, cloned) << c.name;
        EXPECT_EQ(int32_t(c.count), cloned->value) << c.name;
        // The size must be checked before the loop, which indexes the cloned array by the expected
        // count. For the empty case this is the whole test of the array.
        ASSERT_EQ(c.count, cloned->values.size()) << c.name;
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(int32_t(i * 7919u + c.count), cloned->values[i]) << c.name << " " << i;
    }
}
