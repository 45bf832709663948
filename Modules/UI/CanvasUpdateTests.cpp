// The canvas update pass over real components: records rebuilt in hierarchy order with nested
// placeholders and pop records, depth numbering, canvas-group alpha, and the batch output.
#include "Modules/UI/UIComponentTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using CanvasUpdate = UIElementTest;

// Two quads with the same material, side by side without overlap, give 2 * 4 vertices and 2 * 6
// indices in a single draw call.
TEST_F(CanvasUpdate, AnOverlayCanvasBatchesItsRenderersIntoOneDrawCall)
{
    Canvas* canvas = scene.MakeCanvas("HUD", kRenderModeScreenSpaceOverlay);
    GameObject* root = canvas->GetGameObjectPtr();
    CanvasRenderer* a = MakeElement("A", root, 0, 0, 10, 10);
    CanvasRenderer* b = MakeElement("B", root, 20, 0, 10, 10);
    Update(canvas);
    ASSERT_EQ(2, canvas->GetRenderList().GetRecordCount());
    EXPECT_EQ(8, canvas->GetRenderList().vertexCount);
    EXPECT_EQ(12, canvas->GetRenderList().indexCount);
    EXPECT_EQ(0, a->GetRelativeDepth());
    EXPECT_EQ(1, b->GetRelativeDepth());
    EXPECT_EQ(0, a->GetAbsoluteDepth());
    EXPECT_EQ(1, b->GetAbsoluteDepth());
    const CanvasBatchData& data = canvas->GetBatchData();
    ASSERT_EQ(1u, data.batches.size());
    EXPECT_EQ(material->GetInstanceID(), data.batches[0].materialID);
    ASSERT_EQ(1, data.batches[0].drawCallCount);
    EXPECT_EQ(8u, data.drawCalls[0].range.vertexCount);
    EXPECT_EQ(12u, data.drawCalls[0].range.indexCount);
    EXPECT_TRUE(CheckRenderListTotals(canvas->GetRenderList()));
}

// The root's records come out as A, B, the placeholder for Nested, E, P, Q and P's pop record,
// seven in all. C and D are held by the nested canvas's own list, and Empty adds nothing.
TEST_F(CanvasUpdate, NestedCanvasesStandAsPlaceholdersAndPopRecordsFollowTheChildren)
{
    Canvas* canvas = scene.MakeCanvas("Root", kRenderModeScreenSpaceOverlay);
    GameObject* root = canvas->GetGameObjectPtr();
    CanvasRenderer* a = MakeElement("A", root, 0, 0, 10, 10);
    CanvasRenderer* b = MakeElement("B", root, 20, 0, 10, 10);
    Canvas* nested = scene.Add<Canvas>(scene.MakeObject("Nested", root));
    GameObject* nestedObject = nested->GetGameObjectPtr();
    nested->GetRectTransform()->SetSizeDelta(Vector2f(30, 40));
    CanvasRenderer* c = MakeElement("C", nestedObject, 0, 0, 5, 5);
    CanvasRenderer* d = MakeElement("D", nestedObject, 5, 0, 5, 5);
    CanvasRenderer* e = MakeElement("E", root, 40, 0, 10, 10);
    Canvas* empty = scene.Add<Canvas>(scene.MakeObject("Empty", root));
    CanvasRenderer* p = MakeElement("P", root, 60, 0, 10, 10);
    p->SetHasPopInstruction(true);
    CanvasRenderer* q = MakeElement("Q", p->GetGameObjectPtr(), 60, 0, 5, 5);
    Update(canvas);

    const CanvasRenderList& list = canvas->GetRenderList();
    ASSERT_EQ(7, list.GetRecordCount());
    const struct
    {
        const char* name;
        const CanvasRenderer* renderer;
        int32_t relative;
        int32_t absolute;
    } expected[] = {{"A", a, 0, 0}, {"B", b, 1, 1}, {"C", c, 0, 2}, {"D", d, 1, 3}, {"E", e, 3, 4}, {"P", p, 4, 5}, {"Q", q, 5, 6}};
    // The relative depth is the index within the renderer's own canvas, so C starts again at 0 and
    // E is 3, the placeholder having taken 2. The absolute depth runs on through the nested
    // canvas: C and D take 2 and 3, so E gets 4.
    for (const auto& x : expected)
    {
        SCOPED_TRACE(x.name);
        EXPECT_EQ(x.relative, x.renderer->GetRelativeDepth());
        EXPECT_EQ(x.absolute, x.renderer->GetAbsoluteDepth());
    }
    EXPECT_EQ(6, p->GetPopHandle().recordIndex) << "after all records of its descendants";
    // The seven renderers hold absolute depths 0 to 6, and the pop record takes the next one
    // although its index in the list is also 6.
    EXPECT_EQ(7, p->GetPopHandle().absoluteDepth);

    const CanvasRenderRecord& placeholder = list.GetRecords()[2];
    EXPECT_EQ(1, placeholder.isNestedCanvas);
    EXPECT_EQ(2, placeholder.recordIndex);
    EXPECT_TRUE(placeholder.bounds.IsEmpty()) << "a placeholder's bounds keep their empty default";
    // The placeholder's rectangle is that of the nested canvas, 30 by 40 as set above, and not the
    // extent of the elements C and D inside it.
    EXPECT_EQ(30.0f, placeholder.rectMax[0] - placeholder.rectMin[0]);
    EXPECT_EQ(40.0f, placeholder.rectMax[1] - placeholder.rectMin[1]);
    for (int32_t i = 0; i < list.GetRecordCount(); ++i)
        EXPECT_EQ(i == 2 ? 1 : 0, list.GetRecords()[i].isNestedCanvas) << i;

    EXPECT_EQ(0.0f, nested->GetNestedOrderKey());
    EXPECT_EQ(-1.0f, empty->GetNestedOrderKey()) << "no renderer below it, no placeholder";
    ASSERT_EQ(2u, canvas->GetNestedCanvases().size());
    EXPECT_EQ(nested, canvas->GetNestedCanvases()[0]);
    EXPECT_EQ(empty, canvas->GetNestedCanvases()[1]);
    EXPECT_EQ(2, nested->GetRenderList().GetRecordCount());
    EXPECT_EQ(0, empty->GetRenderList().GetRecordCount());

    // The parent's totals are its own renderers' (the pop record counts twice); the nested
    // canvas keeps its own.
    EXPECT_EQ(4 * 4 + 4 + 4, list.vertexCount);
    // C and D, four vertices each.
    EXPECT_EQ(8, nested->GetRenderList().vertexCount);
    EXPECT_TRUE(CheckRenderListTotals(list));
    EXPECT_TRUE(CheckRenderListTotals(nested->GetRenderList()));

    // The placeholder moves when the nested canvas's first renderer comes first.
    Transform::SetSiblingIndex(nestedObject->GetTransform(), 0, true);
    // The move takes effect in the records only through this second update, which sees the sibling
    // change and rebuilds the root's list.
    Update(canvas);
    EXPECT_EQ(1, list.GetRecords()[0].isNestedCanvas);
    EXPECT_EQ(0, c->GetAbsoluteDepth());
    // C and D now take absolute depths 0 and 1, which pushes A from 0 to 2.
    EXPECT_EQ(2, a->GetAbsoluteDepth());
}

TEST_F(CanvasUpdate, ACanvasFadedToZeroBuildsNoBatches)
{
    Canvas* canvas = scene.MakeCanvas("HUD", kRenderModeScreenSpaceOverlay);
    MakeElement("A", canvas->GetGameObjectPtr(), 0, 0, 10, 10);
    CanvasGroup* group = scene.Add<CanvasGroup>(canvas->GetGameObjectPtr());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The values alternate between hidden and visible, so each pass has to undo the result of the
    // one before: batches must go away again as well as come back.
    for (float alpha : {0.0f, 1.0f, nan, 0.5f})
    {
        SCOPED_TRACE(alpha);
        group->m_Alpha = alpha; // a NaN straight from data, as the setter never stores one
        // The alpha was written straight to the field, so the test asks for the rebuild itself.
        canvas->MarkDirty();
        Update(canvas);
        EXPECT_EQ(1, canvas->GetRenderList().GetRecordCount()) << "the records stay";
        // For NaN the comparison is false, so no batch is expected, just as for 0.
        EXPECT_EQ(alpha > 0.0f ? 1u : 0u, canvas->GetBatchData().batches.size());
    }
}

// The second case shows that the longer side counts, whichever it is: 1000 * 0.25 is 250. With a
// width of -300 the height of 20 is the larger and gives 2. The empty canvas is raised to 1. The
// huge one stops at 2147483520, the largest float below 2^31, so that it still fits the integer.
TEST_F(CanvasUpdate, TheMinimumSortingCellFollowsTheCanvasRectangle)
{
    const struct
    {
        float width;
        float height;
        float grid;
        int32_t cell;
    } cases[] = {
        {1000, 500, 0.1f, 100},
        {500, 1000, 0.25f, 250},
        {0, 0, 0.1f, 1},
        {-300, 20, 0.1f, 2},
        {3e38f, 3e38f, 1.0f, 2147483520},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " grid " << c.grid);
        Canvas* canvas = scene.MakeCanvas("World", kRenderModeWorldSpace);
        canvas->GetRectTransform()->SetSizeDelta(Vector2f(c.width, c.height));
        canvas->SetSortingGridNormalizedSize(c.grid);
        EXPECT_EQ(c.cell, canvas->GetMinSortingCellSize());
    }

    // Without a rect transform the cell is 120.
    GameObject* plain = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(plain);
    plain->Reset();
    // A plain Transform in place of a RectTransform is what leaves the canvas without a rectangle.
    // The object is therefore put together by hand here instead of through the scene helper.
    Transform* transform = KAVRI_NEW(Transform, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(transform);
    transform->Reset();
    plain->AddComponentInternal(transform);
    Canvas* canvas = KAVRI_NEW(Canvas, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(canvas);
    canvas->Reset();
    plain->AddComponentInternal(canvas);
    EXPECT_EQ(nullptr, canvas->GetRectTransform());
    EXPECT_EQ(120, canvas->GetMinSortingCellSize());
    // The object was not made through the scene, so the test destroys it itself.
    DestroyObjectHighLevel(plain);
}
