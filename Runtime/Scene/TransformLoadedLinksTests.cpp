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

    // Transforms with the links given, the first recordCount of them written as records of their
    // own, then read and woken as a load does; the transforms read, in record order.
    std::vector<Transform*> LoadLinkedTransforms(const std::vector<int>& parents, const std::vector<std::vector<int>>& children,
        size_t recordCount, Object* (&objects)[kSceneFuzzObjectCount])
    {
        const std::vector<uint8_t> input = scene_fuzz::WriteLinkedTransforms(parents, children, recordCount);
        const size_t count = ReadSceneFuzzObjects(input.data(), input.size(), objects);
        std::vector<Transform*> transforms;
        for (size_t i = 0; i < count; ++i)
            transforms.push_back(static_cast<Transform*>(objects[i]));
        return transforms;
    }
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
        LogTestCapture capture;
        Object* objects[kSceneFuzzObjectCount] = {};
        const std::vector<Transform*> transforms = LoadLinkedTransforms(test.parents, test.children, test.recordCount, objects);
        const size_t count = transforms.size();
        ASSERT_EQ(test.recordCount, count);
        for (size_t i = 0; i < count; ++i)
        {
            Transform* transform = transforms[i];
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

namespace
{
    // The links of transforms in a line, transform by transform: "parent:children", "-" for none.
    std::string DescribeLinks(const std::vector<Transform*>& transforms)
    {
        auto indexOf = [&](const Transform* transform) -> std::string {
            for (size_t i = 0; i < transforms.size(); ++i)
                if (transforms[i] == transform)
                    return std::to_string(i);
            return transform == nullptr ? "-" : "?";
        };
        std::string links;
        for (Transform* transform : transforms)
        {
            links += links.empty() ? "" : " ";
            links += indexOf(transform->GetParent()) + ":";
            for (size_t i = 0; i < transform->GetChildren().size(); ++i)
                links += (i == 0 ? "" : ",") + indexOf(transform->GetChildren()[i]);
        }
        return links;
    }

    // Each reported text with the index of the transform it names.
    std::vector<std::string> DescribeReports(const LogTestCapture& capture, const std::vector<Transform*>& transforms)
    {
        std::vector<std::string> reports;
        const std::vector<std::string> texts = capture.ListenedTexts();
        for (size_t i = 0; i < texts.size(); ++i)
        {
            std::string named = "?";
            for (size_t t = 0; t < transforms.size(); ++t)
                if (transforms[t]->GetInstanceID() == capture.listened[i].instanceID)
                    named = std::to_string(t);
            reports.push_back(texts[i] + " @" + named);
        }
        return reports;
    }

    std::string Report(const char* text, int transform)
    {
        return std::string(text) + " @" + std::to_string(transform);
    }

    struct ChildListCase
    {
        const char* name;
        std::vector<int> parents;
        std::vector<std::vector<int>> children;
        // Only these transforms exist: links to the others name nothing loaded.
        size_t loadedCount;
        // Read and woken as a load does: the read's repairs, then the hierarchy build's.
        std::string linksAfterLoad;
        std::vector<std::string> loadReports;
        // The same links set in memory, then CheckConsistency on every transform in order.
        std::string linksAfterCheck;
        std::vector<std::string> checkReports;
    };
}

TEST(TransformLoadedLinks, ChildListFaultsAreRepairedAlikeByTheReadAndByCheckConsistency)
{
    const ChildListCase cases[] = {
        {"child not loaded", {-1, 0, 0}, {{1, 2}, {}, {}}, 2,
            "-:1 0:", {Report(kChildNotLoadedMessage, 0)},
            "-:1 0:", {Report(kChildNotLoadedMessage, 0)}},
        // Just read, the transform itself is no child it can have; once linked it is a child
        // whose parent is another.
        {"own child", {-1}, {{0}}, 1,
            "-:", {Report(kChildNotLoadedMessage, 0)},
            "-:", {Report(kChildHasAnotherParentMessage, 0)}},
        {"child listed twice", {-1, 0}, {{1, 1}, {}}, 2,
            "-:1 0:", {Report(kChildLinkedMultipleTimesMessage, 0)},
            "-:1 0:", {Report(kChildLinkedMultipleTimesMessage, 1)}},
        {"repeats around children not loaded", {-1, 0, 0, 0}, {{1, 3, 2, 1, 3, 1}, {}, {}, {}}, 3,
            "-:1,2 0: 0:", {Report(kChildNotLoadedMessage, 0), Report(kChildNotLoadedMessage, 0), Report(kChildLinkedMultipleTimesMessage, 0)},
            "-:1,2 0: 0:", {Report(kChildLinkedMultipleTimesMessage, 1), Report(kChildNotLoadedMessage, 0), Report(kChildNotLoadedMessage, 0)}},
        {"children listed ten times each", {-1, 0, 0}, {{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {}, {}}, 3,
            "-:1,2 0: 0:", {Report(kChildLinkedMultipleTimesMessage, 0)},
            "-:1,2 0: 0:", {Report(kChildLinkedMultipleTimesMessage, 1), Report(kChildLinkedMultipleTimesMessage, 2)}},
        // The read cannot know the child's parent yet: the hierarchy build drops the entry.
        {"child claimed by another parent", {-1, -1, 1}, {{2}, {2}, {}}, 3,
            "-: -:2 1:", {Report(kChildHasAnotherParentMessage, 2)},
            "-: -:2 1:", {Report(kChildHasAnotherParentMessage, 2)}},
        {"repeated child claimed by another parent", {-1, -1, 1}, {{2, 2}, {2}, {}}, 3,
            "-: -:2 1:", {Report(kChildLinkedMultipleTimesMessage, 0), Report(kChildHasAnotherParentMessage, 2)},
            "-: -:2 1:", {Report(kChildHasAnotherParentMessage, 2), Report(kChildHasAnotherParentMessage, 2)}},
        // CheckConsistency lists a transform in its parent silently; the build reports it.
        {"parent that does not list its child", {-1, 0}, {{}, {}}, 2,
            "-:1 0:", {Report(kChildNotListedMessage, 1)},
            "-:1 0:", {}},
        // Loops are the hierarchy build's to cut; CheckConsistency leaves them.
        {"own child and own parent", {0}, {{0}}, 1,
            "-:", {Report(kChildNotLoadedMessage, 0)},
            "0:0", {}},
        // Woken in instance id order, the later made transform first: it becomes the root.
        {"parent loop of two", {1, 0}, {{1}, {0}}, 2,
            "1: -:0", {Report(kParentLoopMessage, 1)},
            "1:1 0:0", {}},
    };
    for (const ChildListCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        {
            LogTestCapture capture;
            Object* objects[kSceneFuzzObjectCount] = {};
            const std::vector<Transform*> transforms = LoadLinkedTransforms(test.parents, test.children, test.loadedCount, objects);
            ASSERT_EQ(test.loadedCount, transforms.size());
            EXPECT_EQ(test.linksAfterLoad, DescribeLinks(transforms));
            EXPECT_EQ(test.loadReports, DescribeReports(capture, transforms));
            for (Transform* transform : transforms)
                EXPECT_EQ("", CheckHierarchyConsistency(RootOf(transform)));
            UseAndDestroySceneFuzzObjects(objects, transforms.size());
        }
        {
            TransformTree tree;
            std::vector<Transform*> transforms;
            for (size_t i = 0; i < test.loadedCount; ++i)
                transforms.push_back(tree.Make());
            auto loaded = [&](int index) { return size_t(index) < transforms.size() ? transforms[size_t(index)] : nullptr; };
            for (size_t i = 0; i < transforms.size(); ++i)
            {
                if (test.parents[i] >= 0)
                    transforms[i]->SetParentInternal(loaded(test.parents[i]));
                for (int child : test.children[i])
                    transforms[i]->GetChildrenInternal().push_back(loaded(child));
            }
            {
                LogTestCapture capture;
                for (Transform* transform : transforms)
                    transform->CheckConsistency();
                EXPECT_EQ(test.linksAfterCheck, DescribeLinks(transforms));
                EXPECT_EQ(test.checkReports, DescribeReports(capture, transforms));
            }
            // Then woken as after a load: every transform ends in a consistent hierarchy.
            LogTestCapture quiet;
            for (Transform* transform : transforms)
                transform->OnLoaded();
            for (Transform* transform : transforms)
                EXPECT_EQ("", CheckHierarchyConsistency(RootOf(transform)));
        }
    }
}
