// The canvas update pass over real components: records rebuilt in hierarchy order with nested
// placeholders and pop records, depth numbering, canvas-group alpha, and the batch output.
#include "Modules/UI/UIComponentTestSupport.h"

#include <gtest/gtest.h>

using CanvasUpdate = UIElementTest;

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
