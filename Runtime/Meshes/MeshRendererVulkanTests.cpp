// A mesh filter and mesh renderer drawn on the Vulkan device (lavapipe, 64x64) with the Vulkan form
// of the unlit solid-colour program: the quad fills the screen rectangle of the camera's matrices
// and the picture is the OpenGL test's golden image within 2 per channel.
#include "Runtime/Meshes/MeshRendererSceneTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class VulkanLavapipeMeshRenderer : public mesh_renderer_scene::MeshRendererSceneOn<LavapipeProgramTest>
{
protected:
    void BindTarget() override
    {
        const float black[4] = {0, 0, 0, 1};
        BeginScene(black);
    }
    void SetUnlitProgram(const float color[4]) override
    {
        if (program.program == nullptr)
            program = Make("UnlitColor_vert_plain", "FlatColor_frag_plain", [](GpuProgramParameters& parameters) {
                AddBlock(parameters, "VertexGlobals", 128, 0, 1, {}, {{"kavri_ObjectToWorld", 0}, {"kavri_MatrixVP", 64}});
                FlatColor(parameters);
            });
        ASSERT_NE(nullptr, program.program);
        Set(program, "_Color", color);
    }

    Program program;
};
}

TEST_F(VulkanLavapipeMeshRenderer, QuadFillsTheScreenRectangleOfTheCameraMatricesAndMatchesTheGolden)
{
    MakeQuadMesh();
    ASSERT_NE(nullptr, mesh);
    std::vector<uint8_t> pixels;
    DrawQuadAndCheckItsRectangle(pixels, 2);
    EXPECT_EQ("", CompareWithGoldenImage("mesh-renderer-quad", pixels, 64, 64, 2));
}
