// The Transform component: setters that flag only on change and queue once, world setters through
// the parent, hasChanged, loading with awake mode 0, detached use and the installed matrix queries.
#include "Runtime/Scene/Transform.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/TransformSpaceConversions.h"
#include "Runtime/Scene/TransformTestUtilities.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Three test systems, one per interest kind, interested in every slot of a tree.
    class TransformSetterTest : public ::testing::Test
    {
    protected:
        // Order matters: leftovers of earlier tests are drained first, the systems must exist
        // before a slot can be interested in them, and the tree must be built before it has slots.
        // The closing Clear() drops whatever the setup itself flagged, so each test starts from
        // empty masks.
        void SetUp() override
        {
            EnsureTransformClasses();
            TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
            dispatch->ConsumeChanges(~uint64_t(0));
            m_Position = dispatch->RegisterSystem(kTransformInterestPosition);
            m_Rotation = dispatch->RegisterSystem(kTransformInterestRotation);
            m_Scale = dispatch->RegisterSystem(kTransformInterestScale);
            m_Root = m_Tree.MakeBuilt(2, 1);
            TransformHierarchy* h = m_Root->GetHierarchy();
            // Interest is kept per slot and per system, so each of the three systems is switched
            // on for each slot; a slot left out would never show that system's bit.
            for (uint32_t s = 0; s < h->m_DeepChildCounts[0]; ++s)
                for (int system : {m_Position, m_Rotation, m_Scale})
                    dispatch->SetSystemInterested(h, static_cast<int32_t>(s), system, true);
            Clear();
        }
        // Runs before the fixture's members are destroyed, so the systems are unregistered while
        // m_Tree is still alive. The dispatcher is shared by the tests, and systems left
        // registered would pile up in it.
        void TearDown() override
        {
            TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
            dispatch->UnregisterSystem(m_Position);
            dispatch->UnregisterSystem(m_Rotation);
            dispatch->UnregisterSystem(m_Scale);
        }

        // Consumes the queued changes of the three systems, then zeroes the masks by hand. The
        // second step also removes bits set without queueing, and bits of systems outside Mask().
        void Clear()
        {
            GetTransformChangeDispatch()->ConsumeChanges(Mask());
            TransformHierarchy* h = m_Root->GetHierarchy();
            for (uint32_t s = 0; s < h->m_DeepChildCounts[0]; ++s)
                h->m_ChangedMasks[s] = 0;
            h->m_ChangedSystems = 0;
        }
        uint64_t Bit(int system) const { return TransformChangeDispatch::SystemBit(system); }
        uint64_t Mask() const { return Bit(m_Position) | Bit(m_Rotation) | Bit(m_Scale); }
        // Limited to the fixture's three systems, so that a bit of another system, such as the
        // transform's own changed system, cannot upset the exact comparisons.
        uint64_t Changed(Transform* t) const { return t->GetHierarchy()->m_ChangedMasks[t->GetSlot()] & Mask(); }
        // The queue holds whole hierarchies, not single transforms: an index of -1 means not
        // queued, and one answer serves all slots of the tree.
        bool Queued() const { return m_Root->GetHierarchy()->m_QueueIndex != -1; }
        Transform* Child(int i) const { return m_Root->GetChildren()[i]; }

        TransformTree m_Tree;
        Transform* m_Root = nullptr;
        int m_Position = -1, m_Rotation = -1, m_Scale = -1;
    };
}

TEST_F(TransformSetterTest, SettingTheCurrentLocalPositionNeitherFlagsNorQueues)
{
    // A built child starts at local (0, 0, 0), so this set is equal to the current value and must
    // leave no trace.
    Child(0)->SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_EQ(0u, Changed(Child(0)));
    EXPECT_FALSE(Queued());
    Child(0)->SetLocalPosition(Vector3f(0, 0, 1));
    EXPECT_EQ(Bit(m_Position), Changed(Child(0)));
    // The grandchild's local value is untouched, but its world position follows its parent, so it
    // is flagged too. The sibling and the root do not depend on Child(0) and stay at 0.
    EXPECT_EQ(Bit(m_Position), Changed(Child(0)->GetChildren()[0]));
    EXPECT_EQ(0u, Changed(Child(1)));
    EXPECT_EQ(0u, Changed(m_Root));
    EXPECT_TRUE(Queued());
    // Positions are stored with four components; the setter must leave the unused w at 0.
    EXPECT_EQ(0.0f, Child(0)->GetHierarchy()->m_LocalTransforms[Child(0)->GetSlot()].position.w);
}

TEST_F(TransformSetterTest, ZeroRotationBecomesTheIdentityAndFlagsOnlyWhenDifferent)
{
    // A quaternion of length zero has no direction to normalise and is taken as the identity. That
    // is what the child already holds, so nothing is flagged.
    Child(1)->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), Child(1)->GetLocalRotation());
    EXPECT_EQ(0u, Changed(Child(1)));
    EXPECT_FALSE(Queued());
    // Length 2 is normalised away: (0, 0, 2, 0) is stored as (0, 0, 1, 0).
    Child(1)->SetLocalRotation(Quaternionf(0, 0, 2, 0));
    EXPECT_EQ(Quaternionf(0, 0, 1, 0), Child(1)->GetLocalRotation());
    // A rotation change counts as a position change as well, even on the rotated transform itself.
    EXPECT_EQ(Bit(m_Position) | Bit(m_Rotation), Changed(Child(1)));
    Clear();
    // The same zero input as above now flags, because the identity differs from the stored (0, 0,
    // 1, 0): the comparison is made after the conversion.
    Child(1)->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Bit(m_Position) | Bit(m_Rotation), Changed(Child(1)));
}

TEST_F(TransformSetterTest, ScaleChangeFlagsTheSubtreeForAllThreeKindsAndUpdatesItsKind)
{
    // A scale change can alter the world position, rotation and scale below it, so all three kinds
    // are flagged on the transform and on its descendant. The negative x also makes the scale both
    // uneven and mirrored, which the slot's scale kind has to follow.
    Child(0)->SetLocalScale(Vector3f(-2, 2, 2));
    EXPECT_EQ(Mask(), Changed(Child(0)));
    EXPECT_EQ(Mask(), Changed(Child(0)->GetChildren()[0]));
    EXPECT_EQ(0u, Changed(Child(1)));
    EXPECT_EQ(6u, Child(0)->GetHierarchy()->m_ScaleKinds[Child(0)->GetSlot()]);
    EXPECT_EQ(Vector3f(-2, 2, 2), Child(0)->GetLocalScale());
}

TEST_F(TransformSetterTest, PositionAndRotationFlagRotationInterestOnlyForARotationChange)
{
    struct Case { Vector3f position; Quaternionf rotation; uint64_t expected; };
    // Normalised to about (0, 0.7071, 0, 0.7071), a quarter turn about y.
    const Quaternionf turned = NormalizeQuaternionSafe(Quaternionf(0, 1, 0, 1));
    // The root is at the identity, so world and local values agree here. The first case keeps the
    // position yet expects the position bit, since a rotation change brings it along; the last
    // repeats the current values and expects no bit.
    const Case cases[] = {
        {Vector3f(0, 0, 0), turned, Bit(m_Position) | Bit(m_Rotation)},
        {Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), Bit(m_Position)},
        {Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0},
    };
    for (const Case& c : cases)
    {
        // Back to the identity before each case, as the previous one left its values behind. This
        // call may flag and queue by itself, so Clear() has to come after it.
        Child(1)->SetLocalPositionRotationScale(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        Clear();
        Child(1)->SetPositionAndRotation(c.position, c.rotation);
        EXPECT_EQ(c.expected, Changed(Child(1)));
        EXPECT_EQ(c.expected != 0, Queued());
    }
}

TEST_F(TransformSetterTest, NoQueueFormsAddExtraSystemsAndTheExcludingFormDropsThem)
{
    // The position differs from (0, 0, 0), so its own bit is set, and the scale bit is added only
    // because it is passed as an extra. The hierarchy stays out of the queue until QueueChanges()
    // is called.
    Child(0)->SetLocalPositionNoQueue(Vector3f(1, 1, 1), Bit(m_Scale));
    EXPECT_EQ(Bit(m_Position) | Bit(m_Scale), Changed(Child(0)));
    EXPECT_FALSE(Queued());
    Child(0)->QueueChanges();
    EXPECT_TRUE(Queued());
    Clear();
    // A position change would raise only the position bit here, and that bit is excluded, so the
    // mask ends at 0 although the new value is stored.
    Child(1)->SetLocalPositionExcluding(Vector3f(2, 2, 2), Bit(m_Position));
    EXPECT_EQ(0u, Changed(Child(1)));
    EXPECT_EQ(Vector3f(2, 2, 2), Child(1)->GetLocalPosition());
}

TEST_F(TransformSetterTest, WorldSettersConvertThroughTheParent)
{
    m_Root->SetLocalPosition(Vector3f(10, 0, 0));
    m_Root->SetLocalScale(Vector3f(2, 2, 2));
    // Undoes the parent's position, then its scale: (14 - 10) / 2 = 2, 2 / 2 = 1 and 0 / 2 = 0
    // give the local position (2, 1, 0).
    Child(0)->SetPosition(Vector3f(14, 2, 0));
    EXPECT_EQ(Vector3f(2, 1, 0), Child(0)->GetLocalPosition());
    EXPECT_EQ(Vector3f(14, 2, 0), Child(0)->GetPosition());
    // The angle is in radians, a quarter turn about y. Parent and child share this world rotation,
    // so the child's local rotation must come out as the identity.
    const Quaternionf quarter = EulerToQuaternion(Vector3f(0, 1.5707964f, 0), kOrderZXY);
    m_Root->SetLocalRotation(quarter);
    Child(1)->SetRotation(quarter);
    Quaternionf local = Child(1)->GetLocalRotation();
    // A quaternion and its negation are the same rotation, so w may be 1 or -1 and only its size
    // is checked.
    EXPECT_NEAR(1.0f, std::fabs(local.w), 1e-6f);
    Vector3f target(3, 4, 5);
    // Places the child so that its local point (1, 0, 0), not its origin, lands on the target.
    // TransformPoint checks this by going the other way, through the parent's scale and rotation.
    Child(1)->SetPositionWithLocalOffset(target, Vector3f(1, 0, 0));
    Vector3f reached = Child(1)->TransformPoint(Vector3f(1, 0, 0));
    EXPECT_NEAR(target.x, reached.x, 1e-5f);
    EXPECT_NEAR(target.y, reached.y, 1e-5f);
    EXPECT_NEAR(target.z, reached.z, 1e-5f);
}

TEST_F(TransformSetterTest, ClearingHasChangedLeavesTheChildrenAsTheyWere)
{
    Transform* grandchild = Child(0)->GetChildren()[0];
    Child(0)->SetHasChanged(true);
    grandchild->SetHasChanged(true);
    // The grandchild was marked on its own, so clearing the parent must not reach down to it. None
    // of these calls puts the hierarchy in the queue.
    Child(0)->SetHasChanged(false);
    EXPECT_FALSE(Child(0)->GetHasChanged());
    EXPECT_TRUE(grandchild->GetHasChanged());
    EXPECT_FALSE(Queued());
}

TEST_F(TransformSetterTest, LoadingWithAwakeModeZeroPushesStoredValuesAndFlagsEvenWhenEqual)
{
    // Copies the slot values into the stored fields first, so that the load pushes back exactly
    // what the hierarchy holds. Unlike the setters, the load flags without comparing.
    Child(0)->CopyHierarchyToFields();
    Child(0)->AwakeFromLoad(0);
    EXPECT_EQ(Mask(), Changed(Child(0)));
    EXPECT_EQ(Mask(), Changed(Child(0)->GetChildren()[0]));
    EXPECT_TRUE(Queued());
    Clear();
    // With mode 3 the load flags nothing.
    Child(1)->AwakeFromLoad(3);
    EXPECT_EQ(0u, Changed(Child(1)));
}

TEST_F(TransformSetterTest, EulerAnglesSetAndReadBackInDegrees)
{
    // Both calls must use the same rotation order, or the angles read back would differ. The
    // angles pass through a quaternion, hence the tolerance.
    Child(0)->SetLocalEulerAngles(Vector3f(10, 20, 30), kOrderZXY);
    Vector3f angles = Child(0)->GetLocalEulerAngles(kOrderZXY);
    EXPECT_NEAR(10.0f, angles.x, 1e-3f);
    EXPECT_NEAR(20.0f, angles.y, 1e-3f);
    EXPECT_NEAR(30.0f, angles.z, 1e-3f);
    EXPECT_EQ(Bit(m_Position) | Bit(m_Rotation), Changed(Child(0)));
    Clear();
    // Equal angles convert to an equal quaternion, so the second set is no change and nothing is
    // queued.
    Child(0)->SetLocalEulerAngles(Vector3f(10, 20, 30), kOrderZXY);
    EXPECT_FALSE(Queued());
}

TEST_F(TransformSetterTest, RotatingAboutATinyLocalAxisChangesNothing)
{
    // An axis of length 0.001 is too short to give a direction, so the call is ignored even with
    // an angle of a full radian.
    Child(0)->RotateAroundLocal(Vector3f(0.001f, 0, 0), 1.0f);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), Child(0)->GetLocalRotation());
    EXPECT_FALSE(Queued());
    // The axis need not have unit length. Half a turn about z gives z = sin(pi / 2) = 1 with w
    // near 0; the sign is left open.
    Child(0)->RotateAroundLocal(Vector3f(0, 0, 3), 3.1415927f);
    EXPECT_NEAR(1.0f, std::fabs(Child(0)->GetLocalRotation().z), 1e-6f);
}

TEST(Transform, DetachedTransformAssertsAndAnswersFromItsStoredValues)
{
    EnsureTransformClasses();
    TransformTree tree;
    Transform* detached = tree.Make();
    // Writes the stored fields directly, so it works without a hierarchy; the capture starts after
    // it.
    detached->SetStoredLocalValues(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    LogTestCapture capture;
    EXPECT_EQ(Vector3f(1, 2, 3), detached->GetLocalPosition());
    EXPECT_EQ(Vector3f(1, 2, 3), detached->GetPosition());
    // Dropped with an assertion: with no slot to write to, the stored value stays (1, 2, 3).
    detached->SetLocalPosition(Vector3f(9, 9, 9));
    EXPECT_EQ(Vector3f(1, 2, 3), detached->GetStoredLocalPosition());
    EXPECT_FALSE(detached->GetHasChanged());
    // One assertion for each of GetLocalPosition, GetPosition, SetLocalPosition and GetHasChanged;
    // GetStoredLocalPosition needs no hierarchy and raises none.
    ASSERT_EQ(4u, capture.listened.size());
    for (const CapturedListenerCall& call : capture.listened)
    {
        EXPECT_EQ("Assertion failed: Transform operation on a transform that has no hierarchy\n", call.text);
        // Tested as a bit, since the mode may carry other flags as well.
        EXPECT_EQ(static_cast<unsigned>(kLogModeAssert), call.mode & kLogModeAssert);
    }
}

TEST(Transform, ResetRestoresTheStoredIdentityValues)
{
    EnsureTransformClasses();
    TransformTree tree;
    Transform* t = tree.Make();
    t->SetStoredLocalValues(Vector3f(1, 2, 3), Quaternionf(1, 0, 0, 0), Vector3f(4, 4, 4));
    t->Reset();
    EXPECT_EQ(Vector3f(0, 0, 0), t->GetStoredLocalPosition());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), t->GetStoredLocalRotation());
    EXPECT_EQ(Vector3f(1, 1, 1), t->GetStoredLocalScale());
}

TEST(Transform, CleanupOfTheRootFreesTheHierarchyAndDetachesIt)
{
    EnsureTransformClasses();
    TransformTree tree;
    Transform* root = tree.MakeBuilt(1, 0);
    root->SetLocalPosition(Vector3f(1, 0, 0));
    // Makes sure the hierarchy is in the queue when the root is cleaned up. The cleanup must take
    // it out, or the dispatcher would keep a pointer to a freed block.
    root->FlagChangedAndQueue(~uint64_t(0));
    root->CleanupBeforeDestroy();
    EXPECT_EQ(nullptr, root->GetHierarchy());
    EXPECT_TRUE(GetTransformChangeDispatch()->GetQueuedHierarchies().empty());
    // The child still names the freed block; its own cleanup only drops the pointer.
    root->GetChildrenInternal()[0]->CleanupBeforeDestroy();
    EXPECT_EQ(nullptr, root->GetChildren()[0]->GetHierarchy());
}

TEST(Transform, WorldMatricesIncludeEveryAncestor)
{
    EnsureTransformClasses();
    TransformTree tree;
    Transform* root = tree.MakeBuilt(1, 0);
    root->SetLocalPosition(Vector3f(1, 2, 3));
    root->SetLocalScale(Vector3f(2, 2, 2));
    Transform* child = root->GetChildrenInternal()[0];
    child->SetLocalPosition(Vector3f(1, 0, 0));
    Matrix4x4f localToWorld = child->GetLocalToWorldMatrix();
    // The parent's scale applies to the child's offset: 1 + 2 * 1 = 3 on x, while y and z come
    // from the root alone.
    EXPECT_EQ(Vector3f(3, 2, 3), localToWorld.GetPosition());
    EXPECT_EQ(Vector3f(2, 0, 0), localToWorld.GetAxisX());
    Matrix4x4f worldToLocal = child->GetWorldToLocalMatrix();
    // The inverse way: (5 - 3) / 2 = 1 on x.
    EXPECT_EQ(Vector3f(1, 0, 0), worldToLocal.MultiplyPoint3(Vector3f(5, 2, 3)));
    // Only the axes lose the scale. The position is still the true world position (3, 2, 3), which
    // includes the parent's scale.
    Matrix4x4f noScale = child->GetLocalToWorldMatrixNoScale();
    EXPECT_EQ(Vector3f(1, 0, 0), noScale.GetAxisX());
    EXPECT_EQ(Vector3f(3, 2, 3), noScale.GetPosition());
    EXPECT_EQ(Vector3f(0, 0, 0), child->GetWorldToLocalMatrixNoScale().MultiplyPoint3(Vector3f(3, 2, 3)));
}

namespace
{
    // Returns the stored bytes of a transform as a plain vector, so that a test can inspect or
    // patch them. Writing must be completed before the bytes are copied out.
    template<class Writer = StreamWriteTransfer>
    std::vector<uint8_t> WriteTransform(Transform& transform)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter cache(&bytes);
        Writer writer(0);
        writer.GetCachedWriter().Init(cache);
        transform.VirtualTransfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Loads a transform from such bytes and checks that the reader ended exactly at their end, so
    // a field read too many or too few fails here.
    void ReadTransform(Transform& transform, const std::vector<uint8_t>& source)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(source.data(), source.data() + source.size());
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer reader(0);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        transform.VirtualTransfer(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }

    // Notes each visited reference with its flags, in order, and answers each with the same
    // replacement, so that a written-back reference is easy to recognise.
    class RemapToFixed : public GenerateIDFunctor
    {
    public:
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
        {
            seen.emplace_back(instanceID, metaFlags);
            return replacement;
        }
        std::vector<std::pair<int32_t, uint32_t>> seen;
        int32_t replacement = 0;
    };
}

TEST(Transform, StoredFormCarriesTheSlotValuesAndTheTreeLinks)
{
    EnsureTransformClasses();
    TransformTree tree;
    Transform* root = tree.MakeBuilt(2, 0);
    Transform* child = root->GetChildrenInternal()[1];
    child->SetLocalPosition(Vector3f(1, 2, 3));
    child->SetLocalScale(Vector3f(4, 5, 6));
    std::vector<uint8_t> bytes = WriteTransform(*child);
    // The game object reference, rotation, position, scale, no children, the father reference.
    ASSERT_EQ(12u + 16u + 12u + 12u + 4u + 12u, bytes.size());
    float values[10];
    // Skips the 12 bytes of the game object reference. The ten floats are four of rotation, three
    // of position and three of scale, with the rotation first.
    memcpy(values, bytes.data() + 12, sizeof(values));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 1, 2, 3, 4, 5, 6}), std::vector<float>(values, values + 10));

    // The copy has no hierarchy, so the values land in its stored fields, while the father
    // reference resolves to the live root.
    Transform* copy = tree.Make();
    ReadTransform(*copy, bytes);
    EXPECT_EQ(Vector3f(1, 2, 3), copy->GetStoredLocalPosition());
    EXPECT_EQ(Vector3f(4, 5, 6), copy->GetStoredLocalScale());
    EXPECT_EQ(root, copy->GetParent());

    Transform* rootCopy = tree.Make();
    ReadTransform(*rootCopy, WriteTransform(*root));
    ASSERT_EQ(2u, rootCopy->GetChildren().size());
    EXPECT_EQ(root->GetChildren()[0], rootCopy->GetChildren()[0]);
    EXPECT_EQ(child, rootCopy->GetChildren()[1]);
    EXPECT_EQ(nullptr, rootCopy->GetParent());
    // The copies name transforms of the real tree, which does not name them back. These one-sided
    // links are cut before the tree is torn down.
    rootCopy->GetChildrenInternal().clear();
    copy->SetParentInternal(nullptr);
}

TEST(Transform, ReferencesToObjectsThatAreNotTransformsReadAsNull)
{
    EnsureTransformClasses();
    TransformTree tree;
    Transform* source = tree.Make();
    GameObject* notATransform = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    // The reference is looked up by instance ID, so the object needs one before its ID is put into
    // the bytes.
    Object::AssignInstanceID(notATransform);
    std::vector<uint8_t> bytes = WriteTransform(*source);
    // Point the father reference (the last 12 bytes: file id, path id) at the game object.
    int32_t id = notATransform->GetInstanceID();
    // The path id takes 8 bytes in the stored form, so the 32-bit instance ID is widened before it
    // is copied.
    int64_t path = id;
    memcpy(bytes.data() + bytes.size() - 8, &path, sizeof(path));
    int32_t file = 0;
    memcpy(bytes.data() + bytes.size() - 12, &file, sizeof(file));
    Transform* target = tree.Make();
    ReadTransform(*target, bytes);
    // The ID names a living object, but one of the wrong type, so the typed reference reads as
    // null instead of pointing at it.
    EXPECT_EQ(nullptr, target->GetParent());
    DeleteObject(notATransform);
}

TEST(Transform, RemappingVisitsChildrenWithFlags65ThenTheFatherWithFlags1)
{
    EnsureTransformClasses();
    TransformTree tree;
    Transform* root = tree.MakeBuilt(2, 1);
    Transform* child = root->GetChildrenInternal()[0];
    Transform* grandchild = child->GetChildren()[0];
    RemapToFixed functor;
    // The replacement is a living Transform, so the remapped references can be followed as
    // pointers afterwards.
    functor.replacement = root->GetChildren()[1]->GetInstanceID();
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    child->VirtualTransfer(remap);
    // The detached game object link comes first, with the component's flags.
    ASSERT_EQ(3u, functor.seen.size());
    // The child has no game object, so the ID seen is 0; 0x41 is 65, the same flags as for the
    // children.
    EXPECT_EQ(std::make_pair(0, 0x41u), functor.seen[0]);
    EXPECT_EQ(std::make_pair(grandchild->GetInstanceID(), 65u), functor.seen[1]);
    EXPECT_EQ(std::make_pair(root->GetInstanceID(), 1u), functor.seen[2]);
    // Written back: both references now name the other child.
    EXPECT_EQ(root->GetChildren()[1], child->GetChildren()[0]);
    EXPECT_EQ(root->GetChildren()[1], child->GetParent());
    // Restore the links so that the tree tears down cleanly.
    child->GetChildrenInternal()[0] = grandchild;
    child->SetParentInternal(root);
}

TEST(Transform, TypeTreeNamesTheStoredFields)
{
    EnsureTransformClasses();
    TransformTree tree;
    Transform* t = tree.Make();
    TypeTree typeTree(kMemTempAlloc);
    GenerateTypeTree(*t, typeTree, 0);
    EngineString text;
    DumpTypeTreeText(typeTree.Root(), 0, text);
    const std::string dump(text.c_str(), text.size());
    for (const char* expected : {"m_LocalRotation Type:Quaternionf", "m_LocalPosition Type:Vector3f", "m_LocalScale Type:Vector3f",
             "m_Children Type:vector", "data Type:PPtr<Transform>", "m_Father Type:PPtr<Transform>", "m_PathID Type:SInt64", "w Type:float"})
        EXPECT_NE(std::string::npos, dump.find(expected)) << expected << "\n" << dump;
    // The node order has to match the order of the stored bytes: rotation before position, and the
    // children before the father.
    EXPECT_LT(dump.find("m_LocalRotation"), dump.find("m_LocalPosition"));
    EXPECT_LT(dump.find("m_LocalScale"), dump.find("m_Children"));
    EXPECT_LT(dump.find("m_Children"), dump.find("m_Father"));
}

namespace
{
    // The dispatcher takes a plain function, which has no object to write to, so the references
    // are gathered in a static list. It outlives a test and has to be cleared before use.
    struct SlotEvents
    {
        static std::vector<TransformHierarchyRef> refs;
        static void Record(const TransformHierarchyRef* r, int32_t count) { refs.insert(refs.end(), r, r + count); }
    };
    std::vector<TransformHierarchyRef> SlotEvents::refs;

    // Reports the MeshFilter type record, so that a system registered for that type applies to it.
    class MeshFilterLike : public Component
    {
    public:
        explicit MeshFilterLike(MemLabel label) : Component(label) { Object::CacheTypeIndex(this); }
        const TypeRecord* GetType() const override { return &kTypeRecordMeshFilter; }
    };

    // A transform of the RectTransform class, as far as the type range test is concerned.
    class RectLikeTransform : public Transform
    {
    public:
        explicit RectLikeTransform(MemLabel label) : Transform(label) {}
        const TypeRecord* GetType() const override { return &kTypeRecordRectTransform; }
    };
}

TEST(Transform, RebuildingReportsReassignedSlotsToInterestedSystems)
{
    EnsureTransformClasses();
    TransformTree tree;
    Transform* root = tree.MakeBuilt(2, 0);
    int system = GetTransformHierarchyChangeDispatch()->RegisterSystem(kHierarchyChangeSlotsReassigned, SlotEvents::Record);
    Transform* second = root->GetChildrenInternal()[1];
    // Only this transform is interested, so the rebuild must report one reference although the
    // tree has three transforms.
    second->SetHierarchyChangeSystemInterested(system, true);
    // Drops anything recorded during the setup, so that only the rebuild below is counted.
    SlotEvents::refs.clear();
    Transform::RebuildHierarchy(root);
    ASSERT_EQ(1u, SlotEvents::refs.size());
    EXPECT_EQ(second->GetTransformHierarchyRef(), SlotEvents::refs[0]);
    GetTransformHierarchyChangeDispatch()->UnregisterSystem(system);
}

TEST(Transform, ComponentMessagesExtendAndRecomputeTheSlotInterest)
{
    EnsureTransformClasses();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    int system = dispatch->RegisterSystemForType(&kTypeRecordMeshFilter, kTransformInterestPosition);
    TransformTree tree;
    Transform* root = tree.MakeBuilt(0, 0);
    GameObject* gameObject = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(gameObject);
    gameObject->AddComponentInternal(root);
    MeshFilterLike filter(kMemBaseObject);

    // The message is sent by hand and the filter is never added to the game object, which is what
    // lets the removal below find no filter there.
    root->OnDidAddComponent(&filter);
    EXPECT_TRUE(root->GetChangeSystemInterested(system));
    // The game object does not list the filter: recomputing drops the filter's system and keeps
    // the transform's own.
    root->OnDidRemoveComponent(&filter);
    EXPECT_FALSE(root->GetChangeSystemInterested(system));
    EXPECT_TRUE(root->GetChangeSystemInterested(Transform::GetTransformChangedSystem()));

    // Unlinked before the game object is deleted, as the root belongs to the tree and would
    // otherwise still name a deleted object.
    root->SetGameObjectInternal(nullptr);
    DeleteObject(gameObject);
    dispatch->UnregisterSystem(system);
}

TEST(Transform, NewSlotsOfRectTransformsJoinTheRectTransformHierarchySystem)
{
    EnsureTransformClasses();
    Transform::SetRectTransformHierarchyChangeSystem(3);
    TransformTree tree;
    Transform* root = tree.Make();
    RectLikeTransform* rect = KAVRI_NEW(RectLikeTransform, kMemBaseObject)(kMemBaseObject);
    Object::CacheTypeIndex(rect);
    // The link is made by hand in both directions, and OnLoaded() on the root then builds the
    // hierarchy with a slot for each of the two.
    rect->SetParentInternal(root);
    root->GetChildrenInternal().push_back(rect);
    root->OnLoaded();
    EXPECT_EQ(0u, root->GetHierarchy()->m_HierarchyChangeInterest[root->GetSlot()]);
    // The system index becomes a bit: index 3 gives 1 << 3 = 8. The plain root gets no bit.
    EXPECT_EQ(1u << 3, rect->GetHierarchy()->m_HierarchyChangeInterest[rect->GetSlot()]);
    // The index is static and would carry over into later tests.
    Transform::SetRectTransformHierarchyChangeSystem(-1);
    // The test owns this transform, not the tree, so it is cleaned up and taken out of the root's
    // children before it is deleted.
    rect->CleanupBeforeDestroy();
    root->GetChildrenInternal().clear();
    KAVRI_DELETE(rect, kMemBaseObject);
}
