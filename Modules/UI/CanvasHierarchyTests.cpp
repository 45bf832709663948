// Canvas parents and registration as the hierarchy changes: unusable canvases are skipped,
// override sorting moves a canvas between its parent's nested list and the manager's list, and the
// hierarchy bounds take in the nested canvases'.
#include "Modules/UI/UIComponentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(CanvasHierarchy, AParentIsTheNearestUsableCanvasAbove)
{
    UIScene scene;
    Canvas* top = scene.MakeCanvas("Top", kRenderModeScreenSpaceOverlay);
    // Inactive and disabled: not usable, so the canvas below it attaches to the top one.
    GameObject* middleObject = scene.MakeObject("Middle", top->GetGameObjectPtr());
    Canvas* middle = scene.Add<Canvas>(middleObject);
    middle->SetEnabled(false);
    middleObject->SetActive(false);
    Canvas* bottom = scene.Add<Canvas>(scene.MakeObject("Bottom", middleObject));
    bottom->UpdateParentCanvas();
    EXPECT_EQ(top, bottom->GetParentCanvas());
    EXPECT_TRUE(Canvas::IsNestedCanvas(*top, *bottom));

    // On an active game object the canvas is a parent even while disabled (it hides what is
    // below it); about to be destroyed, it is skipped again.
    middleObject->SetActive(true);
    bottom->UpdateParentCanvas();
    EXPECT_EQ(middle, bottom->GetParentCanvas());
    EXPECT_FALSE(Canvas::IsNestedCanvas(*top, *bottom));
    EXPECT_TRUE(Canvas::IsNestedCanvas(*middle, *bottom));
    const dynamic_array<Canvas*>& listed = GetUIManager()->GetCanvases();
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), bottom)) << "a nested canvas is listed by its parent only";
    middle->SetEnabled(true);
    middle->OnWillDestroy();
    EXPECT_EQ(top, bottom->GetParentCanvas()) << "the destroy-pending canvas told the canvases below";
}

TEST(CanvasHierarchy, OverrideSortingMovesANestedCanvasIntoTheManagersListAndBack)
{
    UIScene scene;
    Canvas* root = scene.MakeCanvas("Root", kRenderModeScreenSpaceOverlay);
    Canvas* nested = scene.Add<Canvas>(scene.MakeObject("Nested", root->GetGameObjectPtr()));
    CanvasRenderer* renderer = scene.Add<CanvasRenderer>(scene.MakeObject("Element", nested->GetGameObjectPtr()));
    root->UpdateCanvas(false);
    nested->UpdateCanvas(false);
    ASSERT_EQ(nested, renderer->GetCanvas());
    UIManager& manager = *GetUIManager();
    const int32_t listed = int32_t(manager.GetCanvases().size());
    nested->SetOverrideSorting(true);
    EXPECT_FALSE(Canvas::IsNestedCanvas(*root, *nested));
    EXPECT_EQ(listed + 1, int32_t(manager.GetCanvases().size()));
    EXPECT_EQ(nullptr, renderer->GetCanvas()) << "the hierarchy message went below it";
    // Setting it on a root does nothing.
    root->SetOverrideSorting(true);
    EXPECT_FALSE(root->GetOverrideSorting());
    nested->SetOverrideSorting(false);
    EXPECT_TRUE(Canvas::IsNestedCanvas(*root, *nested));
    EXPECT_EQ(listed, int32_t(manager.GetCanvases().size()));
}

TEST(CanvasHierarchy, ADisabledCanvasLeavesEveryListButKeepsTheCanvasesBelowIt)
{
    UIScene scene;
    Canvas* root = scene.MakeCanvas("Root", kRenderModeScreenSpaceOverlay);
    Canvas* middle = scene.Add<Canvas>(scene.MakeObject("Middle", root->GetGameObjectPtr()));
    Canvas* leaf = scene.Add<Canvas>(scene.MakeObject("Leaf", middle->GetGameObjectPtr()));
    ASSERT_EQ(middle, leaf->GetParentCanvas());
    ASSERT_TRUE(Canvas::IsNestedCanvas(*root, *middle));
    middle->SetEnabled(false);
    EXPECT_EQ(nullptr, middle->GetParentCanvas());
    EXPECT_FALSE(Canvas::IsNestedCanvas(*root, *middle));
    EXPECT_EQ(int32_t(GetUIManager()->GetCanvases().size()), GetUIManager()->GetRenderOrder(*middle));
    EXPECT_EQ(middle, leaf->GetParentCanvas()) << "hidden with it";
    middle->SetEnabled(true);
    EXPECT_EQ(root, middle->GetParentCanvas());
    EXPECT_TRUE(Canvas::IsNestedCanvas(*root, *middle));
    EXPECT_EQ(middle, leaf->GetParentCanvas());
}

TEST(CanvasHierarchy, HierarchyBoundsAreTheUnionOfTheNestedCanvasesBatchBounds)
{
    UIScene scene;
    Canvas* root = scene.MakeCanvas("Root", kRenderModeWorldSpace);
    Canvas* nested = scene.Add<Canvas>(scene.MakeObject("Nested", root->GetGameObjectPtr()));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), root->GetHierarchyBounds().m_Min.x) << "nothing drawn: empty";
    root->GetBatchData().bounds = UIBounds{{0, 0, 0}, {10, 10, 0}};
    nested->GetBatchData().bounds = UIBounds{{-5, 2, -1}, {3, 20, 1}};
    root->MarkHierarchyBoundsDirty();
    nested->MarkHierarchyBoundsDirty();
    const BoundsMinMax bounds = nested->GetSortingRootHierarchyBounds();
    EXPECT_EQ(Vector3f(-5, 0, -1), bounds.m_Min);
    EXPECT_EQ(Vector3f(10, 20, 1), bounds.m_Max);
    // Without a new mark the stored union stays.
    nested->GetBatchData().bounds = UIBounds{{-100, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(-5.0f, root->GetHierarchyBounds().m_Min.x);
}
