// Transforms read from a file with damaged tree links: references to objects the file does not
// hold, to the transform itself, parent chains that loop and parent and child lists that
// disagree are repaired with an error when the objects are read and woken, so that every
// transform ends in a consistent hierarchy instead of a crash or an endless walk.
#include "Runtime/Scene/GameObjectTransformFuzzInput.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
    struct DamagedLinksCase
    {
        const char* name;
        std::vector<int> parents;
        std::vector<std::vector<int>> children;
        size_t recordCount;
    };
}

TEST(TransformLoadedLinks, DamagedLinksEndInConsistentHierarchiesWithAnError)
{
    const DamagedLinksCase cases[] = {
        {"child not in the file", {-1, 0, 0}, {{1, 2}, {}, {}}, 2},
        {"own child and own parent", {0}, {{0}}, 1},
        {"parent loop of two", {1, 0}, {{1}, {0}}, 2},
        {"parent loop without child entries", {1, 0}, {{}, {}}, 2},
        {"parent loop of three below a root", {-1, 3, 1, 2}, {{1}, {2}, {3}, {1}}, 4},
        {"child claimed by another parent", {-1, -1, 1}, {{2}, {2}, {}}, 3},
        {"parent that does not list its child", {-1, 0}, {{}, {}}, 2},
        {"child listed twice", {-1, 0}, {{1, 1}, {}}, 2},
    };
    for (const DamagedLinksCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::vector<uint8_t> input = scene_fuzz::WriteLinkedTransforms(test.parents, test.children, test.recordCount);
        LogTestCapture capture;
        Object* objects[kSceneFuzzObjectCount] = {};
        const size_t count = ReadSceneFuzzObjects(input.data(), input.size(), objects);
        ASSERT_EQ(test.recordCount, count);
        for (size_t i = 0; i < count; ++i)
        {
            Transform* transform = static_cast<Transform*>(objects[i]);
            ASSERT_NE(nullptr, transform->GetHierarchy()) << "transform " << i;
            EXPECT_EQ("", CheckHierarchyConsistency(RootOf(transform))) << "transform " << i;
        }
        EXPECT_FALSE(capture.printed.empty());
        UseAndDestroySceneFuzzObjects(objects, count);
    }
}

TEST(TransformLoadedLinks, ActiveByFlagsEndsWhenAParentsGameObjectNamesAnotherTransform)
{
    // A's transform sits under P, whose game object B lists another transform, placed under A's:
    // going from each parent's game object to its listed transform would go round A, B, A...
    SceneObjects objects;
    GameObject* a = objects.MakeGameObject("A");
    GameObject* b = objects.MakeGameObject("B");
    Transform* parent = objects.Make<Transform>();
    parent->SetGameObjectInternal(b);
    Transform* ofA = a->GetTransform();
    Transform* ofB = b->GetTransform();
    ofA->SetParentInternal(parent);
    parent->GetChildrenInternal().push_back(ofA);
    ofB->SetParentInternal(ofA);
    ofA->GetChildrenInternal().push_back(ofB);
    EXPECT_TRUE(a->IsActiveByFlags());
    b->Deactivate(0);
    EXPECT_FALSE(a->IsActiveByFlags());
    // Put back as made, so that the objects are deleted without their links.
    ofB->SetParentInternal(nullptr);
    ofA->GetChildrenInternal().clear();
    ofA->SetParentInternal(nullptr);
    parent->GetChildrenInternal().clear();
}
