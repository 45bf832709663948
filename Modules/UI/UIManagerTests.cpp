// The UI manager's canvas list (insertion and sort order, render order) and its dirty renderer
// sets, over real canvases and renderers.
#include "Modules/UI/UIComponentTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One canvas to build. MakeCanvases writes these values straight into the fields, so the order and
// distance are in place before the canvas is registered with the test's manager.
struct CanvasPlan
{
    const char* name;
    int32_t mode;
    int16_t order;
    float planeDistance;
};

// Turns the list into names in list order, so a whole order is compared in one expectation and a
// failure prints readable names.
std::vector<std::string> Names(const dynamic_array<Canvas*>& canvases)
{
    std::vector<std::string> names;
    for (const Canvas* canvas : canvases)
        names.push_back(canvas->GetGameObjectPtr()->GetName());
    return names;
}

// Canvases set up directly (no setter sorts them) and registered with a manager of the test's own.
std::vector<Canvas*> MakeCanvases(UIScene& scene, const std::vector<CanvasPlan>& plans)
{
    std::vector<Canvas*> canvases;
    for (const CanvasPlan& plan : plans)
    {
        Canvas* canvas = scene.Add<Canvas>(scene.MakeObject(plan.name));
        canvas->m_RenderMode = plan.mode;
        canvas->m_SortingOrder = plan.order;
        canvas->m_PlaneDistance = plan.planeDistance;
        canvases.push_back(canvas);
    }
    return canvases;
}
}

// Each case is checked twice: after registration, where AddCanvas alone decides the order, and
// after SortCanvases. In the third case near (0) and far (9) are appended, then the overlay of
// order 3 goes in front of far, the first greater order, giving near, overlay, far. Sorting then
// gives overlay, far, near.
TEST(UIManager, RegistrationKeepsOverlaysInSortingOrderAndAppendsTheRest)
{
    const struct
    {
        const char* name;
        std::vector<CanvasPlan> canvases;
        std::vector<std::string> registered;
        // Canvases that tie in the sort are listed here in creation order; they end up by
        // ascending instance id (objects made at run time count down).
        std::vector<std::string> sorted;
        // Positions in the sorted list where a tied pair begins; each pair is swapped before
        // comparing. With {1}, "minus three, five, five again" becomes "minus three, five again,
        // five". An empty list leaves the order as written.
        std::vector<size_t> tieFrom;
    } cases[] = {
        {"equal orders keep registration order until sorted",
            {{"five", kRenderModeScreenSpaceOverlay, 5, 100}, {"minus three", kRenderModeScreenSpaceOverlay, -3, 100},
                {"five again", kRenderModeScreenSpaceOverlay, 5, 100}},
            {"minus three", "five", "five again"}, {"minus three", "five", "five again"}, {1}},
        {"an overlay goes before a world canvas of a greater order",
            {{"world", kRenderModeWorldSpace, 10, 100}, {"overlay", kRenderModeScreenSpaceOverlay, 0, 100},
                {"late world", kRenderModeWorldSpace, -100, 100}},
            {"overlay", "world", "late world"}, {"overlay", "world", "late world"}, {1}},
        {"camera canvases sort farther first, whatever their orders",
            {{"near", kRenderModeScreenSpaceCamera, 0, 10}, {"far", kRenderModeScreenSpaceCamera, 9, 100},
                {"overlay", kRenderModeScreenSpaceOverlay, 3, 100}},
            {"near", "overlay", "far"}, {"overlay", "far", "near"}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIScene scene;
        std::vector<Canvas*> canvases = MakeCanvases(scene, c.canvases);
        // A camera canvas without a camera renders as an overlay: give each camera canvas one.
        for (Canvas* canvas : canvases)
        {
            if (canvas->m_RenderMode == kRenderModeScreenSpaceCamera)
            {
                Camera* camera = scene.Add<Camera>(scene.MakeObject("Camera"));
                canvas->m_CameraID = camera->GetInstanceID();
            }
        }
        // A manager of the test's own lists only what is added here, so canvases held by the
        // global manager cannot shift the positions.
        UIManager manager;
        for (Canvas* canvas : canvases)
            manager.AddCanvas(*canvas);
        EXPECT_EQ(c.registered, Names(manager.GetCanvases()));
        // The first canvas is by now not always last in the list, so this also covers finding a
        // duplicate in the middle of the walk.
        manager.AddCanvas(*canvases[0]);
        EXPECT_EQ(c.canvases.size(), manager.GetCanvases().size()) << "registering twice leaves one entry";
        manager.SortCanvases();
        std::vector<std::string> expected = c.sorted;
        // Of two tied canvases the later-made one has the smaller id and goes first.
        for (size_t from : c.tieFrom)
            std::swap(expected[from], expected[from + 1]);
        EXPECT_EQ(expected, Names(manager.GetCanvases()));
        // Checks the comparison itself against the result: no canvas may rank strictly before its
        // left neighbour. Writing the bound as i + 1 keeps the unsigned size from wrapping on an
        // empty list.
        for (size_t i = 0; i + 1 < manager.GetCanvases().size(); ++i)
            EXPECT_FALSE(CompareManagedCanvases(manager.GetCanvases()[i + 1], manager.GetCanvases()[i])) << "sorted at " << i;
    }
}

TEST(UIManager, EqualOverlayOrdersSortByInstanceIDAndTheRenderOrderIsTheListPosition)
{
    UIScene scene;
    std::vector<Canvas*> canvases = MakeCanvases(scene, {{"a", kRenderModeScreenSpaceOverlay, 1, 100}, {"b", kRenderModeScreenSpaceOverlay, 1, 100}});
    UIManager manager;
    // The smaller id is looked up rather than assumed from creation order. The larger is then
    // registered first, so the sort has to move something for the test to pass.
    Canvas* smaller = canvases[0]->GetInstanceID() < canvases[1]->GetInstanceID() ? canvases[0] : canvases[1];
    Canvas* larger = smaller == canvases[0] ? canvases[1] : canvases[0];
    manager.AddCanvas(*larger);
    manager.AddCanvas(*smaller);
    EXPECT_EQ(larger, manager.GetCanvases()[0]) << "registration order until sorted";
    manager.SortCanvases();
    EXPECT_EQ(smaller, manager.GetCanvases()[0]) << "the smaller instance id first";
    EXPECT_EQ(0, manager.GetRenderOrder(*smaller));
    EXPECT_EQ(1, manager.GetRenderOrder(*larger));
    manager.RemoveCanvas(*smaller);
    // One entry is left, so the length is 1. That equals the position the larger canvas held
    // before the removal, so an order alone does not prove that a canvas is listed.
    EXPECT_EQ(1, manager.GetRenderOrder(*smaller)) << "an unlisted canvas reports the list's length";
}

TEST(UIManager, DirtyRenderersAreKeptPerCanvasAndSynchronisedOnce)
{
    UIScene scene;
    Canvas* canvas = scene.MakeCanvas("Canvas", kRenderModeScreenSpaceOverlay);
    GameObject* root = canvas->GetGameObjectPtr();
    CanvasRenderer* renderer = scene.Add<CanvasRenderer>(scene.MakeObject("Element", root));
    UIManager manager;
    manager.DirtyRenderer(canvas, *renderer);
    // The same renderer twice: the set keeps one entry, hence the count of 1.
    manager.DirtyRenderer(canvas, *renderer);
    EXPECT_EQ(1u, manager.GetDirtyRendererCount(canvas));
    // A null canvas is ignored, so no entry appears under a null key.
    manager.DirtyRenderer(nullptr, *renderer);
    EXPECT_EQ(0u, manager.GetDirtyRendererCount(nullptr));

    // Removing an unlisted canvas keeps its entry; clearing removes it.
    manager.RemoveCanvas(*canvas);
    EXPECT_EQ(1u, manager.GetDirtyRendererCount(canvas));
    manager.ClearDirtyRenderers(canvas);
    EXPECT_EQ(0u, manager.GetDirtyRendererCount(canvas));

    // A listed canvas's entry goes with it.
    manager.AddCanvas(*canvas);
    manager.DirtyRenderer(canvas, *renderer);
    manager.RemoveCanvas(*canvas);
    EXPECT_EQ(0u, manager.GetDirtyRendererCount(canvas));

    // Synchronising empties the set; an inactive canvas takes no renderer.
    manager.DirtyRenderer(canvas, *renderer);
    manager.SyncDirtyRenderers(canvas);
    EXPECT_EQ(0u, manager.GetDirtyRendererCount(canvas));
    // The set is already empty here, so a count still at 0 after the next call shows that the
    // renderer was refused.
    root->SetActive(false);
    manager.DirtyRenderer(canvas, *renderer);
    EXPECT_EQ(0u, manager.GetDirtyRendererCount(canvas));
}

// Uses the global manager, because the canvases enter and leave its list through their own code;
// the test itself adds none. An order equal to the list's length means not listed, a smaller one
// means listed.
TEST(UIManager, ANestedOverlayCanvasSortsByItsRootsOrderUnlessItOverridesSorting)
{
    UIScene scene;
    Canvas* root = scene.MakeCanvas("Root", kRenderModeScreenSpaceOverlay);
    root->SetSortingOrder(4);
    Canvas* nested = scene.Add<Canvas>(scene.MakeObject("Nested", root->GetGameObjectPtr()));
    ASSERT_EQ(root, nested->GetParentCanvas());
    // Written straight to the field, which the nested canvas does not report: it answers with the
    // root's 4 until it overrides sorting, then with its own -7.
    nested->m_SortingOrder = -7;
    EXPECT_EQ(4, nested->GetSortingOrder());
    UIManager* manager = GetUIManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(int32_t(manager->GetCanvases().size()), manager->GetRenderOrder(*nested)) << "absent from the list";
    nested->SetOverrideSorting(true);
    EXPECT_EQ(-7, nested->GetSortingOrder());
    EXPECT_LT(manager->GetRenderOrder(*nested), int32_t(manager->GetCanvases().size()));
    // Turning the override off must undo both effects: the canvas counts as nested under the root
    // again and leaves the list.
    nested->SetOverrideSorting(false);
    EXPECT_TRUE(Canvas::IsNestedCanvas(*root, *nested));
    EXPECT_EQ(int32_t(manager->GetCanvases().size()), manager->GetRenderOrder(*nested));
}
