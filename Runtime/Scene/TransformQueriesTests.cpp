// Tree queries and name paths: relative lookups with the active filter, lookups from the active
// game objects, and path building.
#include "Runtime/Scene/Transform.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformPaths.h"

#include <gtest/gtest.h>

namespace
{
    // Root{A(inactive){B}, A{B{C}}, S}
    struct PathTree
    {
        explicit PathTree(SceneObjects& objects)
        {
            // The inactive A is created before the active one, so it comes first among Root's
            // children, and a filtered lookup has to pass over it to reach the second A.
            root = objects.MakeGameObject("Root");
            inactiveA = objects.MakeGameObject("A", root);
            objects.MakeGameObject("B", inactiveA);
            a = objects.MakeGameObject("A", root);
            b = objects.MakeGameObject("B", a);
            c = objects.MakeGameObject("C", b);
            s = objects.MakeGameObject("S", root);
            inactiveA->SetActive(false);
            b->SetActive(false);
        }
        GameObject *root, *inactiveA, *a, *b, *c, *s;
    };
}

// With the filter on, "A/B" must end at b although b is inactive itself: the filter decides
// between the two A entries but does not refuse that last match. Unfiltered, "A/B/C" can enter the
// first A, whose B has no C, and must then go back and try the second A.
TEST(TransformPaths, RelativeLookupsFollowSegmentsParentsAndTheActiveFilter)
{
    SceneObjects objects;
    PathTree tree(objects);
    Transform* root = tree.root->GetTransform();
    struct Case
    {
        Transform* from;
        const char* path;
        bool activeOnly;
        GameObject* expected;
    };
    const Case kCases[] = {
        {root, "", true, tree.root},
        {tree.a->GetTransform(), "..", true, tree.root},
        {tree.a->GetTransform(), "../S", true, tree.s},
        {root, "A/B", true, tree.b},
        {root, "A/B/C", false, tree.c},
        {root, "A/X", false, nullptr},
        {root, "Roo", false, nullptr},
    };
    for (const Case& c : kCases)
    {
        Transform* found = Transform::FindRelative(c.from, c.path, c.activeOnly);
        EXPECT_EQ(c.expected != nullptr ? c.expected->GetTransform() : nullptr, found) << c.path;
    }
    // Found and failed lookups alike have to leave the depth counter balanced, so it reads 0 after
    // the whole table.
    EXPECT_EQ(0, Transform::FindPathDepthCounter);
}

TEST(TransformPaths, LookupsFromActiveGameObjectsMatchWholeNamesAndRootsForAbsolutePaths)
{
    SceneObjects objects;
    GameObject* top = objects.MakeGameObject("Top");
    GameObject* root = objects.MakeGameObject("Root", top);
    GameObject* child = objects.MakeGameObject("Child", root);
    objects.MakeGameObject("Cam");
    // A leading slash ties the first segment to a root. Root sits below Top, so "/Root/Child"
    // finds nothing, while the same path without the slash may start at Root and succeeds.
    EXPECT_EQ(nullptr, FindTransformByPath("/Root/Child"));
    EXPECT_EQ(child->GetTransform(), FindTransformByPath("Root/Child"));
    EXPECT_EQ(child->GetTransform(), FindTransformByPath("/Top/Root/Child"));
    // "Cam" is a prefix of the wanted name, so a comparison that stopped at the shorter length
    // would wrongly match.
    EXPECT_EQ(nullptr, FindTransformByPath("Camera"));
    EXPECT_EQ(nullptr, FindTransformByPath("/"));
}

TEST(TransformPaths, BuiltPathsStopBelowTheRoot)
{
    SceneObjects objects;
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* a = objects.MakeGameObject("A", root);
    GameObject* b = objects.MakeGameObject("B", a);
    GameObject* c = objects.MakeGameObject("C", b);
    // The given root is left out of the path. With nullptr the walk goes on to the top and
    // includes it, and a transform relative to itself gives the empty string.
    EXPECT_STREQ("A/B/C", BuildTransformPath(c->GetTransform(), root->GetTransform()).c_str());
    EXPECT_STREQ("Root/A/B/C", BuildTransformPath(c->GetTransform(), nullptr).c_str());
    EXPECT_STREQ("", BuildTransformPath(c->GetTransform(), c->GetTransform()).c_str());
    EngineString path(kMemString);
    // The separator is added only when the path already holds something, hence "Arm" and not
    // "/Arm".
    AppendTransformPathComponent(path, "Arm");
    EXPECT_STREQ("Arm", path.c_str());
    AppendTransformPathComponent(path, "Hand");
    EXPECT_STREQ("Arm/Hand", path.c_str());
}

TEST(TransformQueries, AncestryDepthAndSiblings)
{
    SceneObjects objects;
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* first = objects.MakeGameObject("First", root);
    GameObject* second = objects.MakeGameObject("Second", root);
    Transform* t = second->GetTransform();
    // A transform counts as a child of itself, which lets callers use one call to detect cycles.
    EXPECT_TRUE(Transform::IsChildOf(t, t));
    EXPECT_TRUE(Transform::IsChildOf(t, root->GetTransform()));
    EXPECT_FALSE(Transform::IsChildOf(nullptr, t));
    EXPECT_FALSE(Transform::IsChildOf(root->GetTransform(), t));
    EXPECT_EQ(1, t->GetDepth());
    EXPECT_EQ(root->GetTransform(), t->GetRoot());
    EXPECT_EQ(1u, t->GetSiblingIndex());
    EXPECT_EQ(first->GetTransform(), t->GetPreviousSibling());
    EXPECT_EQ(nullptr, first->GetTransform()->GetPreviousSibling());
}
