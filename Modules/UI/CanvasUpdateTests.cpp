// The canvas update pass over real components: records rebuilt in hierarchy order with nested
// placeholders and pop records, depth numbering, canvas-group alpha, and the batch output.
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class CanvasUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestShaderRecipe recipe;
        recipe.textures = {"_MainTex"};
        shader = shaders.MakeShader("UI/Test", recipe);
        material = shaders.MakeMaterial(shader, "UI Test");
        other = shaders.MakeMaterial(shader, "UI Other");
    }

    CanvasRenderer* MakeElement(const char* name, GameObject* parent, float x, float y, float w, float h, Material* m = nullptr)
    {
        GameObject* gameObject = scene.MakeObject(name, parent);
        CanvasRenderer* renderer = scene.Add<CanvasRenderer>(gameObject);
        renderer->SetMesh(scene.MakeQuadMesh(x, y, w, h));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(m != nullptr ? m : material, 0);
        return renderer;
    }

    void Update(Canvas* canvas)
    {
        canvas->UpdateCanvas(false);
        canvas->WaitForBatches();
    }

    UIScene scene;
    TestShaders shaders;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Material* other = nullptr;
};
}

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
