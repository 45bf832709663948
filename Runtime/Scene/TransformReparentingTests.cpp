// Re-parenting, sibling order, detaching for destruction and the repair of loaded links, each
// structural step followed by the storage consistency check; the world pose setter.
#include "Runtime/Scene/Transform.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformSpaceConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
    // An absolute tolerance, wide enough for values that have passed through several float
    // quaternion and matrix products.
    constexpr float kTolerance = 2e-4f;

    void ExpectNear(const Vector3f& expected, const Vector3f& actual, const std::string& label)
    {
        EXPECT_NEAR(expected.x, actual.x, kTolerance) << label;
        EXPECT_NEAR(expected.y, actual.y, kTolerance) << label;
        EXPECT_NEAR(expected.z, actual.z, kTolerance) << label;
    }

    // Rotations q and -q are the same.
    void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, const std::string& label)
    {
        // For unit quaternions the dot product is the cosine of half the angle between them, so
        // its size is 1 for equal rotations. The cosine is flat there: a tolerance of 2e-4 allows
        // about 0.02 radians of half angle, or roughly 2.3 degrees of rotation.
        EXPECT_NEAR(1.0f, std::fabs(Dot(expected, actual)), kTolerance) << label;
    }

    // Every tree the transforms belong to passes the storage checker.
    void ExpectConsistent(const std::vector<GameObject*>& gameObjects, const std::string& label)
    {
        // Only the current roots are checked, each for its whole tree. Which objects are roots
        // changes from move to move, so this is worked out anew on each call.
        for (GameObject* gameObject : gameObjects)
        {
            Transform* transform = gameObject->GetTransform();
            if (transform->GetParent() == nullptr)
            {
                EXPECT_EQ("", CheckHierarchyConsistency(transform)) << label << " root " << gameObject->GetName();
            }
        }
    }

    // A small forest: A{A1{A11}, A2}, B{B1}, C.
    struct Forest
    {
        explicit Forest(SceneObjects& objects)
        {
            a = objects.MakeGameObject("A");
            a1 = objects.MakeGameObject("A1", a);
            a11 = objects.MakeGameObject("A11", a1);
            a2 = objects.MakeGameObject("A2", a);
            b = objects.MakeGameObject("B");
            b1 = objects.MakeGameObject("B1", b);
            c = objects.MakeGameObject("C");
            // The order fixes the indices that the move table and the random sequence use.
            all = {a, a1, a11, a2, b, b1, c};
            for (size_t i = 0; i < all.size(); ++i)
            {
                // Each transform gets its own pose, so values that land in the wrong slot show up.
                // For i = 2 the position is (3, 1, -2) and the scale (1.2, 1, 1.1). No scale is 0,
                // so positions can be converted back through any parent.
                Transform* t = all[i]->GetTransform();
                t->SetLocalPosition(Vector3f(float(i) + 1.0f, 0.5f * float(i), -float(i)));
                t->SetLocalRotation(NormalizeSafe(Quaternionf(0.1f * float(i), 0.2f, -0.05f * float(i), 1.0f)));
                t->SetLocalScale(Vector3f(1.0f + 0.1f * float(i), 1.0f, 1.0f + 0.05f * float(i)));
            }
        }
        Transform* T(GameObject* g) const { return g->GetTransform(); }

        GameObject *a, *a1, *a11, *a2, *b, *b1, *c;
        std::vector<GameObject*> all;
    };

    struct WorldPose
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f localPosition;
    };

    // World position and rotation serve the moves that keep the world pose, the local position
    // those that keep local values.
    WorldPose PoseOf(Transform* t)
    {
        return WorldPose{t->GetPosition(), t->GetRotation(), t->GetLocalPosition()};
    }
}

TEST(TransformSetParent, TableOfMovesKeepsTheStorageConsistentAndThePoseAsAsked)
{
    struct Move
    {
        const char* label;
        int transform;
        int parent; // -1: none
        uint32_t options;
        bool expected;
    };
    // Indices into Forest::all: a 0, a1 1, a11 2, a2 3, b 4, b1 5, c 6.
    const Move kMoves[] = {
        {"within one tree", 2, 3, 1, true},
        {"child out to a root", 1, -1, 1, true},
        {"root into another tree", 6, 5, 1, true},
        {"subtree across trees", 3, 4, 2, true},
        {"back under the first root", 3, 0, 0, true},
        {"under its own descendant", 4, 6, 1, false},
        {"under itself", 0, 0, 1, false},
        {"the current parent", 5, 4, 1, true},
        {"root under a deep leaf", 1, 6, 2, true},
    };
    SceneObjects objects;
    Forest forest(objects);
    for (const Move& move : kMoves)
    {
        Transform* t = forest.T(forest.all[move.transform]);
        Transform* p = move.parent >= 0 ? forest.T(forest.all[move.parent]) : nullptr;
        // Taken before each move, because the poses have been shifted by the earlier ones.
        const WorldPose before = PoseOf(t);
        const bool result = Transform::SetParent(t, p, move.options);
        EXPECT_EQ(move.expected, result) << move.label;
        if (move.expected)
        {
            EXPECT_EQ(p, t->GetParent()) << move.label;
        }
        ExpectConsistent(forest.all, move.label);
        const WorldPose after = PoseOf(t);
        // Bit 1 asks for the world pose to stay. A refused move must leave it alone too, whatever
        // its options say.
        if ((move.options & 1) != 0 || !move.expected)
        {
            ExpectNear(before.position, after.position, move.label);
            ExpectSameRotation(before.rotation, after.rotation, move.label);
        }
        else
        {
            ExpectNear(before.localPosition, after.localPosition, move.label);
        }
    }
}

TEST(TransformSetParent, SeededRandomSequenceStaysConsistent)
{
    SceneObjects objects;
    Forest forest(objects);
    // A generator of its own with a fixed seed gives the same sequence on each run and platform,
    // so a failing step can be repeated. The unsigned product wraps by definition, and the shift
    // drops the low bits, which repeat after short periods.
    uint32_t state = 12345;
    auto next = [&state](uint32_t bound) { state = state * 1664525u + 1013904223u; return (state >> 8) % bound; };
    const uint32_t n = uint32_t(forest.all.size());
    for (int step = 0; step < 150; ++step)
    {
        const std::string label = "step " + std::to_string(step);
        Transform* t = forest.T(forest.all[next(n)]);
        // Draws from 0 to n + 1. With 7 transforms, 0 to 6 name the new parent, 7 detaches to a
        // root and 8 changes the sibling order instead.
        const uint32_t choice = next(n + 2);
        if (choice == n + 1)
        {
            // The index may lie past the last child and the transform may be a root, so clamping
            // and the early return are exercised as well.
            Transform::SetSiblingIndex(t, next(4), true);
            ExpectConsistent(forest.all, label);
            continue;
        }
        Transform* p = choice < n ? forest.T(forest.all[choice]) : nullptr;
        const uint32_t options = next(2) == 0 ? 1u : 2u;
        const WorldPose before = PoseOf(t);
        // Worked out before the move. It also covers p being t itself, as IsChildOf is true for a
        // transform and itself, so refusal is expected in exactly these cases. Detaching a root
        // that is already a root counts as success.
        const bool cycle = p != nullptr && Transform::IsChildOf(p, t);
        EXPECT_EQ(!cycle, Transform::SetParent(t, p, options)) << label;
        ExpectConsistent(forest.all, label);
        const WorldPose after = PoseOf(t);
        // After a refused move the world position is compared even when local values were asked
        // for, since nothing may have changed.
        if (options == 1 || cycle)
            ExpectNear(before.position, after.position, label);
        else
            ExpectNear(before.localPosition, after.localPosition, label);
    }
}

TEST(TransformSetParent, OptionsDecideBetweenKeepingLocalAndWorldPosition)
{
    struct Case
    {
        uint32_t options;
        Vector3f local;
        Vector3f world;
    };
    // The parent sits at x 10 and the child at x 1. Keeping local values gives world 10 + 1 = 11,
    // and options 0 behave the same way. Keeping the world position gives local 1 - 10 = -9.
    const Case kCases[] = {
        {2, Vector3f(1, 0, 0), Vector3f(11, 0, 0)},
        {0, Vector3f(1, 0, 0), Vector3f(11, 0, 0)},
        {1, Vector3f(-9, 0, 0), Vector3f(1, 0, 0)},
    };
    for (const Case& c : kCases)
    {
        // Fresh objects for each case, so that no case starts from an already parented child.
        SceneObjects objects;
        GameObject* parent = objects.MakeGameObject("Parent");
        GameObject* child = objects.MakeGameObject("Child");
        parent->GetTransform()->SetLocalPosition(Vector3f(10, 0, 0));
        child->GetTransform()->SetLocalPosition(Vector3f(1, 0, 0));
        ASSERT_TRUE(Transform::SetParent(child->GetTransform(), parent->GetTransform(), c.options));
        ExpectNear(c.local, child->GetTransform()->GetLocalPosition(), "local");
        ExpectNear(c.world, child->GetTransform()->GetPosition(), "world");
    }
}

TEST(TransformSetParent, RootJoiningAFullTreeGrowsItToTwiceTheNeed)
{
    SceneObjects objects;
    GameObject* parent = objects.MakeGameObject("Parent");
    objects.MakeGameObject("Child", parent);
    // The target holds 2 of 4 slots. The joining tree brings 3, so 5 are needed, which is over 4,
    // and the capacity is expected to become 2 * 5 = 10. A need of 4 would have fitted without
    // growth.
    Transform::SetHierarchyCapacity(parent->GetTransform(), 4);
    GameObject* root = objects.MakeGameObject("Root");
    objects.MakeGameObject("R1", root);
    objects.MakeGameObject("R2", root);
    ASSERT_EQ(3u, root->GetTransform()->GetHierarchyCount());
    ASSERT_TRUE(Transform::SetParent(root->GetTransform(), parent->GetTransform(), 2));
    EXPECT_EQ(10u, parent->GetTransform()->GetHierarchyCapacity());
    // Both transforms must now share one hierarchy; the joining tree's own storage has been merged
    // into it.
    EXPECT_EQ(parent->GetTransform()->GetHierarchy(), root->GetTransform()->GetHierarchy());
    EXPECT_EQ("", CheckHierarchyConsistency(parent->GetTransform()));
}

TEST(TransformSetParent, DetachedSubtreeGetsAHierarchyOfExactlyItsSize)
{
    SceneObjects objects;
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* child = objects.MakeGameObject("Child", root);
    objects.MakeGameObject("Grandchild", child);
    ASSERT_TRUE(Transform::SetParent(child->GetTransform(), nullptr, 1));
    // Child and Grandchild make 2 slots, with no room to spare, and the detached child is the root
    // of the new hierarchy at slot 0. The tree left behind is checked as well, since its range was
    // unlinked and its counts lowered.
    EXPECT_EQ(2u, child->GetTransform()->GetHierarchyCapacity());
    EXPECT_EQ(0, child->GetTransform()->GetSlot());
    EXPECT_EQ("", CheckHierarchyConsistency(child->GetTransform()));
    EXPECT_EQ("", CheckHierarchyConsistency(root->GetTransform()));
}

TEST(TransformSetParent, MessagesSeeTheOldParentBeforeAndTheNewParentAfter)
{
    SceneObjects objects;
    // Selects the messages that the recorders write to the log. The recorder on Below shows that
    // the two parent messages reach descendants too.
    RecordingMessages messages({&kBeforeTransformParentChanged, &kTransformParentChanged, &kTransformChildrenChanged});
    GameObject* oldParent = objects.MakeGameObject("Old");
    GameObject* newParent = objects.MakeGameObject("New");
    GameObject* moved = objects.MakeGameObject("Moved", oldParent);
    GameObject* below = objects.MakeGameObject("Below", moved);
    objects.AddRecorder(oldParent, "old");
    objects.AddRecorder(newParent, "new");
    RecordingComponent* movedRecorder = objects.AddRecorder(moved, "moved");
    objects.AddRecorder(below, "below");
    std::vector<std::string> parents;
    // Notes the parent at the moment each message arrives. The two messages that reach Moved
    // should find Old first and New second.
    movedRecorder->onMessage = [&parents, moved](int)
    {
        Transform* parent = moved->GetTransform()->GetParent();
        parents.push_back(parent != nullptr ? parent->GetName() : "none");
    };
    // Building the objects may already have written to the log, so the comparison starts from an
    // empty one.
    SceneTestLog().clear();
    ASSERT_TRUE(Transform::SetParent(moved->GetTransform(), newParent->GetTransform(), 1));
    // The order is part of the contract: the announcement to the subtree, then the result to the
    // subtree, then the old parent and last the new one.
    const std::vector<std::string> expected = {
        "OnBeforeTransformParentChanged moved", "OnBeforeTransformParentChanged below",
        "OnTransformParentChanged moved", "OnTransformParentChanged below",
        "OnTransformChildrenChanged old", "OnTransformChildrenChanged new",
    };
    EXPECT_EQ(expected, SceneTestLog());
    EXPECT_EQ((std::vector<std::string>{"Old", "New"}), parents);

    SceneTestLog().clear();
    // Asking for the current parent again succeeds, but must not send a single message.
    EXPECT_TRUE(Transform::SetParent(moved->GetTransform(), newParent->GetTransform(), 1));
    EXPECT_TRUE(SceneTestLog().empty());
}

TEST(TransformSetParent, MovingUnderAnInactiveParentDeactivatesTheSubtree)
{
    SceneObjects objects;
    // The parent is created inactive, so the move itself has to deactivate the subtree, which
    // RefreshActivation does during the announcement.
    GameObject* inactive = objects.MakeGameObject("Inactive", nullptr, false);
    GameObject* moved = objects.MakeGameObject("Moved");
    objects.AddRecorder(moved, "moved");
    SceneTestLog().clear();
    ASSERT_TRUE(Transform::SetParent(moved->GetTransform(), inactive->GetTransform(), 1));
    EXPECT_FALSE(moved->IsActive());
    EXPECT_EQ(std::vector<std::string>{"deactivate 0 moved"}, SceneTestLog());
    // Activating the parent brings Moved back, which shows that the move left its own active
    // setting untouched and changed just the state it takes from its parents.
    inactive->SetActive(true);
    EXPECT_TRUE(moved->IsActive());
}

TEST(TransformSetParent, RefusedDuringAnActivationPassOfEitherParent)
{
    SceneObjects objects;
    GameObject* parent = objects.MakeGameObject("Parent", nullptr, false);
    GameObject* child = objects.MakeGameObject("Child", parent);
    GameObject* other = objects.MakeGameObject("Other");
    RecordingComponent* recorder = objects.AddRecorder(child, "child");
    // Starts as true, so a false at the end proves that the handler ran and was refused.
    bool result = true;
    recorder->onAwake = [&] { result = Transform::SetParent(child->GetTransform(), other->GetTransform(), 1); };
    recorder->onAwake = nullptr;
    RecordingComponent* mover = objects.AddRecorder(parent, "parent");
    (void)mover;
    // Runs while Parent is being deactivated and tries to move another object under it. Here the
    // new parent is the one in its activation pass; Other has no old parent.
    recorder->onDeactivate = [&] { result = Transform::SetParent(other->GetTransform(), parent->GetTransform(), 1); };
    parent->SetActive(true);
    // Capturing starts after the activation, so the single expected report can only come from the
    // deactivation that follows.
    LogTestCapture capture;
    parent->SetActive(false);
    EXPECT_FALSE(result);
    EXPECT_EQ(nullptr, other->GetTransform()->GetParent());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Cannot change GameObject hierarchy while activating or deactivating the parent.\n", capture.listened[0].text);
}

TEST(TransformSetParent, NewRootsJoinTheOldTreesSceneAndLeaveItWhenParented)
{
    SceneObjects objects;
    SceneManager* manager = GetSceneManager();
    ASSERT_NE(nullptr, manager);
    Scene* scene = manager->CreateScene();
    // Made active before any object exists, so that new root objects join this scene.
    manager->SetActiveScene(scene);
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* child = objects.MakeGameObject("Child", root);
    EXPECT_EQ(scene, root->GetTransform()->GetScene());
    EXPECT_EQ(1, scene->GetRootCount());
    // Detached from Root, the child takes the scene of the tree it left and is placed after Root
    // in the root list.
    ASSERT_TRUE(Transform::SetParent(child->GetTransform(), nullptr, 1));
    EXPECT_EQ(2, scene->GetRootCount());
    EXPECT_EQ(child->GetTransform(), scene->GetNextRoot(*root->GetTransform()));
    // The reverse move: Root leaves the list when it gets a parent, yet still answers with the
    // same scene through the tree it is now in.
    ASSERT_TRUE(Transform::SetParent(root->GetTransform(), child->GetTransform(), 1));
    EXPECT_EQ(1, scene->GetRootCount());
    EXPECT_EQ(scene, root->GetTransform()->GetScene());
    // The objects are still there when the scene goes, so the roots are unlinked from it first.
    scene->DetachAllRoots();
    manager->RemoveScene(scene);
}

TEST(TransformSiblingIndex, ClampsToTheLastPositionAndIgnoresTheCurrentOne)
{
    SceneObjects objects;
    RecordingMessages messages({&kTransformChildrenChanged});
    GameObject* parent = objects.MakeGameObject("Parent");
    objects.AddRecorder(parent, "parent");
    GameObject* first = objects.MakeGameObject("First", parent);
    // Gives First a range of two slots, so that moving it has to carry a descendant along.
    objects.MakeGameObject("FirstChild", first);
    GameObject* second = objects.MakeGameObject("Second", parent);
    GameObject* third = objects.MakeGameObject("Third", parent);
    std::vector<GameObject*> all = {parent, first, second, third};
    SceneTestLog().clear();
    // Second is already at index 1, so neither the order nor the log may change.
    Transform::SetSiblingIndex(second->GetTransform(), 1, true);
    EXPECT_TRUE(SceneTestLog().empty());
    // Far past the end: with 3 children the index is clamped to 2. The order becomes Second,
    // Third, First, and the parent is told once.
    Transform::SetSiblingIndex(first->GetTransform(), 0x7FFFFFFF, true);
    EXPECT_EQ(2u, first->GetTransform()->GetSiblingIndex());
    EXPECT_EQ(std::vector<std::string>{"OnTransformChildrenChanged parent"}, SceneTestLog());
    ExpectConsistent(all, "to last");
    // Moving to index 0 places the slots directly behind the parent's own. Without notification
    // the list and the storage must still agree.
    Transform::SetSiblingIndex(third->GetTransform(), 0, false);
    EXPECT_EQ(third->GetTransform(), parent->GetTransform()->GetChildren()[0]);
    ExpectConsistent(all, "to first");
}

TEST(TransformDetachForDestroy, TopmostTransformFreesItsSlotsAndTellsTheParent)
{
    SceneObjects objects;
    RecordingMessages messages({&kTransformChildrenChanged});
    GameObject* parent = objects.MakeGameObject("Parent");
    objects.AddRecorder(parent, "parent");
    GameObject* doomed = objects.MakeGameObject("Doomed", parent);
    objects.MakeGameObject("Inner", doomed);
    objects.MakeGameObject("Kept", parent);
    SceneTestLog().clear();
    // Mode 1 is the full detachment. Doomed and Inner give back 2 of the parent's 4 slots, so
    // Parent and Kept remain with a count of 2.
    Transform::DetachFromParentForDestroy(doomed->GetTransform(), 1);
    EXPECT_EQ(1u, parent->GetTransform()->GetChildren().size());
    EXPECT_EQ(2u, parent->GetTransform()->GetHierarchyCount());
    EXPECT_EQ("", CheckHierarchyConsistency(parent->GetTransform()));
    // One message for the whole subtree, sent to the parent it was taken from.
    EXPECT_EQ(std::vector<std::string>{"OnTransformChildrenChanged parent"}, SceneTestLog());
    // The detached transforms point at freed slots; they are not used again.
    for (Transform* t : {doomed->GetTransform(), doomed->GetTransform()->GetChildren()[0]})
        t->SetTransformHierarchyRefInternal(TransformHierarchyRef{nullptr, -1});
}

TEST(TransformConsistency, BadChildLinksAreRemovedWithOneReportEach)
{
    TransformTree tree;
    Transform* parent = tree.Make();
    Transform* a = tree.Make(parent);
    Transform* b = tree.Make(parent);
    Transform* stranger = tree.Make();
    // The list is now a, b, a, null, stranger: a repeat, a missing child and a child whose parent
    // link does not point here.
    parent->GetChildrenInternal().push_back(a);
    parent->GetChildrenInternal().push_back(nullptr);
    parent->GetChildrenInternal().push_back(stranger);
    LogTestCapture capture;
    parent->CheckConsistency();
    // The first a and b survive in their old order; the repeat and the two bad entries are gone.
    ASSERT_EQ(2u, parent->GetChildren().size());
    EXPECT_EQ(a, parent->GetChildren()[0]);
    EXPECT_EQ(b, parent->GetChildren()[1]);
    ASSERT_EQ(3u, capture.listened.size());
    // The repeat is reported at the first entry of a, before the loop reaches the null, which is
    // why it comes first. The report carries the child's ID, not the parent's.
    EXPECT_EQ("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent\n", capture.listened[0].text);
    EXPECT_EQ(a->GetInstanceID(), capture.listened[0].instanceID);
    EXPECT_EQ("CheckConsistency: Transform child can't be loaded\n", capture.listened[1].text);
    EXPECT_EQ("CheckConsistency: Transform child has another parent\n", capture.listened[2].text);
}

TEST(TransformConsistency, StoredValuesAreMadeFiniteAndTheRotationUnit)
{
    struct Case
    {
        Quaternionf stored;
        Quaternionf expected;
    };
    // A length of 2 is scaled to 1, while 1.000005 lies within 1e-5 of 1 and has to stay exactly
    // as stored. A zero quaternion becomes the identity, and so does the last one once its
    // infinity is cleared.
    const Case kCases[] = {
        {Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 1)},
        {Quaternionf(0, 0, 0, 1.000005f), Quaternionf(0, 0, 0, 1.000005f)},
        {Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 1)},
        {Quaternionf(INFINITY, 0, 0, 1), Quaternionf(0, 0, 0, 1)},
    };
    for (const Case& c : kCases)
    {
        TransformTree tree;
        Transform* t = tree.Make();
        // Position and scale carry a NaN and an infinity in single components. These become 0,
        // while the finite components beside them keep their values.
        t->SetStoredLocalValues(Vector3f(NAN, 2, 3), c.stored, Vector3f(1, -INFINITY, 1));
        t->CheckConsistency();
        EXPECT_EQ(0.0f, t->GetStoredLocalPosition().x);
        EXPECT_EQ(2.0f, t->GetStoredLocalPosition().y);
        EXPECT_EQ(0.0f, t->GetStoredLocalScale().y);
        EXPECT_EQ(c.expected.w, t->GetStoredLocalRotation().w);
        EXPECT_EQ(c.expected.x, t->GetStoredLocalRotation().x);
    }
}

TEST(TransformWorldPose, RootTakesThePoseAndTheScaleDiagonal)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(0, 0);
    Matrix3x3f scale;
    scale.SetScale(Vector3f(2, 3, 4));
    // A rotation of all zeros is stored as the identity. Without a parent or a rotation to undo,
    // the local scale is the diagonal of the matrix passed in.
    EXPECT_TRUE(Transform::SetWorldPose(root->GetTransformHierarchyRef(), Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 0), scale));
    ExpectNear(Vector3f(1, 2, 3), root->GetLocalPosition(), "position");
    EXPECT_EQ(1.0f, root->GetLocalRotation().w);
    ExpectNear(Vector3f(2, 3, 4), root->GetLocalScale(), "scale");
    // The stored rotation is now the identity, so the same pose gives the same values in the exact
    // comparison and the call reports no change.
    EXPECT_FALSE(Transform::SetWorldPose(root->GetTransformHierarchyRef(), Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), scale));
}

TEST(TransformWorldPose, ZeroParentScaleGivesZeroInsteadOfInfinity)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(1, 0);
    Transform* child = root->GetChildren()[0];
    // With a parent scale of 0 on y, no local y can reach world y 5. The conversion must give 0
    // there instead of dividing by 0, and x must still come out right.
    root->SetLocalScale(Vector3f(1, 0, 1));
    Matrix3x3f identity;
    identity.SetIdentity();
    Transform::SetWorldPose(child->GetTransformHierarchyRef(), Vector3f(1, 5, 2), Quaternionf(0, 0, 0, 1), identity);
    const Vector3f local = child->GetLocalPosition();
    EXPECT_EQ(0.0f, local.y);
    EXPECT_NEAR(1.0f, local.x, kTolerance);
    // The local scale goes through the inverse of the same parent matrix, so it has to stay finite
    // as well.
    EXPECT_TRUE(std::isfinite(child->GetLocalScale().y));
}

TEST(TransformWorldPose, MirroredParentReadsBackTheRequestedRotation)
{
    TransformTree tree;
    Transform* root = tree.MakeBuilt(1, 0);
    Transform* child = root->GetChildren()[0];
    // A negative scale on one axis mirrors the space below it. Simply undoing the parent's
    // rotation would then give a wrong local rotation, so the conversion has to allow for the sign
    // of the scale.
    root->SetLocalScale(Vector3f(-1, 1, 1));
    root->SetLocalRotation(NormalizeSafe(Quaternionf(0.2f, 0.1f, 0, 1)));
    const Quaternionf wanted = NormalizeSafe(Quaternionf(0.1f, -0.3f, 0.2f, 1));
    // The scale is measured against the wanted rotation, the same one passed to SetWorldPose, so
    // the two fit together when the matrix is rebuilt there.
    Matrix3x3f scale = CalculateGlobalScaleMatrix(*child->GetHierarchy(), child->GetSlot(), wanted);
    Transform::SetWorldPose(child->GetTransformHierarchyRef(), Vector3f(3, 1, 2), wanted, scale);
    ExpectSameRotation(wanted, child->GetRotation(), "rotation");
    ExpectNear(Vector3f(3, 1, 2), child->GetPosition(), "position");
}

namespace
{
    // Answers as a RectTransform and records the rectangle hooks re-parenting calls.
    class RectHookTransform : public Transform
    {
    public:
        // The type index is cached in the constructor body, where this class's GetType already
        // answers and the type member has its initial value.
        explicit RectHookTransform(MemLabel label) : Transform(label) { Object::CacheTypeIndex(this); }
        const TypeRecord* GetType() const override { return type; }
        void CaptureWorldRect(Vector3f& worldPosition, Vector2f& size) override
        {
            // The parent's name at the time of the call shows on which side of the relinking the
            // hook ran.
            calls.push_back("capture under " + std::string(GetParent() != nullptr ? GetParent()->GetName() : "none"));
            // Fixed values with no relation to the pose, so finding them again in RestoreWorldRect
            // proves that they were passed through unchanged.
            worldPosition = Vector3f(7.0f, 8.0f, 9.0f);
            size = Vector2f(30.0f, 40.0f);
        }
        void RestoreWorldRect(const Vector3f& worldPosition, const Vector2f& size, bool sendMessage) override
        {
            calls.push_back("restore under " + std::string(GetParent() != nullptr ? GetParent()->GetName() : "none"));
            restoredPosition = worldPosition;
            restoredSize = size;
            restoreSent = sendMessage;
        }
        // Can be replaced, so the same class can also answer as a plain transform.
        const TypeRecord* type = &kTypeRecordRectTransform;
        std::vector<std::string> calls;
        Vector3f restoredPosition{0.0f, 0.0f, 0.0f};
        Vector2f restoredSize{0.0f, 0.0f};
        bool restoreSent = false;
    };
}

TEST(TransformSetParent, RectangleIsCapturedBeforeAndRestoredAfterAMoveKeepingTheWorldPose)
{
    struct Case
    {
        const char* what;
        uint32_t options;
        bool exactRectClass;
        std::vector<std::string> expectedCalls;
    };
    // Hooks are expected only when the world pose is kept and the type is exactly the
    // RectTransform record; failing either condition leaves the call list empty.
    const Case cases[] = {
        {"world pose kept", Transform::kWorldPositionStays, true, {"capture under Old", "restore under New"}},
        {"local values kept", Transform::kLocalPositionStays, true, {}},
        {"another transform class", Transform::kWorldPositionStays, false, {}},
    };
    for (const Case& c : cases)
    {
        SceneObjects objects;
        GameObject* oldParent = objects.MakeGameObject("Old");
        GameObject* newParent = objects.MakeGameObject("New");
        newParent->GetTransform()->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
        GameObject* moved = objects.Make<GameObject>();
        RectHookTransform* rect = objects.Make<RectHookTransform>();
        // Only the exact RectTransform class keeps its rectangle.
        rect->type = c.exactRectClass ? &kTypeRecordRectTransform : &kTypeRecordTransform;
        moved->AddComponentInternal(rect);
        ASSERT_TRUE(Transform::SetParent(rect, oldParent->GetTransform(), Transform::kLocalPositionStays));
        // The first move, which merely sets up the old parent, must not count towards the calls
        // compared below.
        rect->calls.clear();

        ASSERT_TRUE(Transform::SetParent(rect, newParent->GetTransform(), c.options)) << c.what;
        EXPECT_EQ(c.expectedCalls, rect->calls) << c.what;
        if (!c.expectedCalls.empty())
        {
            EXPECT_EQ(Vector3f(7.0f, 8.0f, 9.0f), rect->restoredPosition) << c.what;
            EXPECT_FLOAT_EQ(30.0f, rect->restoredSize.x) << c.what;
            EXPECT_FLOAT_EQ(40.0f, rect->restoredSize.y) << c.what;
            // The restoring call made by a re-parenting asks for the message to be sent.
            EXPECT_TRUE(rect->restoreSent) << c.what;
        }
    }
}

TEST(TransformSetParent, TreeWithoutStorageGetsItWhenTheOtherSideHasOne)
{
    struct Case
    {
        const char* what;
        bool parentHasStorage;
    };
    // Both cases end with three transforms in one hierarchy: Parent, Other and Child, or Parent,
    // Child and Grandchild. The later checks can therefore be the same for both.
    const Case cases[] = {{"parent without storage", false}, {"child without storage", true}};
    for (const Case& c : cases)
    {
        SceneObjects objects;
        GameObject* parent = nullptr;
        GameObject* child = nullptr;
        // A game object whose transform has not been awoken yet has no storage.
        auto makeBare = [&objects](const char* name) {
            GameObject* gameObject = objects.Make<GameObject>();
            gameObject->SetName(name);
            // Appended without notification, so the transform is not awoken and its hierarchy
            // pointer stays null until the move.
            gameObject->AppendComponentWithoutNotification(objects.Make<Transform>());
            return gameObject;
        };
        if (c.parentHasStorage)
        {
            parent = objects.MakeGameObject("Parent");
            objects.MakeGameObject("Other", parent);
            child = makeBare("Child");
        }
        else
        {
            parent = makeBare("Parent");
            child = objects.MakeGameObject("Child");
            objects.MakeGameObject("Grandchild", child);
        }
        // Written to the stored fields. A child that already has storage needs them copied into
        // its slots, as done next; a bare child takes them along when its storage is built.
        child->GetTransform()->SetStoredLocalValues(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
        if (child->GetTransform()->GetHierarchy() != nullptr)
            child->GetTransform()->CopyFieldsToHierarchy();

        // Exactly one side has storage here, which is the condition under which SetParent builds
        // the missing one before it changes the links.
        ASSERT_TRUE(Transform::SetParent(child->GetTransform(), parent->GetTransform(), Transform::kLocalPositionStays)) << c.what;
        ASSERT_NE(nullptr, parent->GetTransform()->GetHierarchy()) << c.what;
        EXPECT_EQ(parent->GetTransform()->GetHierarchy(), child->GetTransform()->GetHierarchy()) << c.what;
        EXPECT_EQ(0, parent->GetTransform()->GetSlot()) << c.what;
        EXPECT_EQ(3u, parent->GetTransform()->GetHierarchyCount()) << c.what;
        // The local position must survive both the building of the storage and the merge of one
        // hierarchy into the other.
        ExpectNear(Vector3f(1.0f, 2.0f, 3.0f), child->GetTransform()->GetLocalPosition(), c.what);
        EXPECT_EQ("", CheckHierarchyConsistency(parent->GetTransform())) << c.what;
    }
}
