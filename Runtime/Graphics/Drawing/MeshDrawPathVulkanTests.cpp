// The mesh draw path's golden scene on the Vulkan device (lavapipe, 64 x 64) with the Vulkan form
// of its tinted vertex-colour program, against the same golden image within 2 per channel.
#include "Runtime/Graphics/Drawing/MeshDrawPathSceneTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class VulkanLavapipeMeshDrawPath : public mesh_draw_path_scene::MeshDrawPathSceneOn<LavapipeProgramTest>
{
protected:
    void BeginTarget(const float clearColor[4]) override { BeginScene(clearColor); }
    void SetTintedProgram(const float tint[4]) override { Set(program, "_Tint", tint); }

    Program program;
};
}

TEST_F(VulkanLavapipeMeshDrawPath, BatchedAndSingleDrawsGiveTheGoldenImage)
{
    program = Make("TintedVertexColor_vert_plain", "Color_frag_plain", [](GpuProgramParameters& parameters) {
        AddBlock(parameters, "VertexGlobals", 80, 0, 1, {{"_Tint", 64}}, {{"kavri_ObjectToWorld", 0}});
    });
    ASSERT_NE(nullptr, program.program);
    CheckScene(2);
}
