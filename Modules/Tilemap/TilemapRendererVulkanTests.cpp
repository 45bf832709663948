// A tilemap on the Vulkan device (lavapipe, 64 x 64): every cell's colour at its centre, and the
// layer order of an overlapping cell in both sort orders, the mask interaction, and normals for a
// program that reads them.
#include "Modules/Tilemap/TilemapRendererSceneTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class TilemapVulkan : public tilemap_scene::TilemapSceneOn<LavapipeProgramTest>
{
protected:
    void BeginTarget(const float clearColor[4]) override { BeginScene(clearColor); }
    void SetVertexColorProgram() override
    {
        const float white[4] = {1, 1, 1, 1};
        Set(program, "_Tint", white);
    }
    void SetNormalColorProgram() override { Set(normalProgram, nullptr, nullptr); }

    // Each scene with the vertex-colour program (made once per device), its objects gone after.
    template<class Check>
    void RunScene(Check check)
    {
        if (program.program == nullptr)
        {
            InstallAsCurrentDevice();
            program = Make("TintedVertexColor_vert_plain", "Color_frag_plain", [](GpuProgramParameters& parameters) {
                AddBlock(parameters, "VertexGlobals", 80, 0, 1, {{"_Tint", 64}}, {{"kavri_ObjectToWorld", 0}});
            });
            normalProgram = Make("NormalColor_vert_plain", "Color_frag_plain", [](GpuProgramParameters& parameters) {
                AddBlock(parameters, "VertexGlobals", 64, 0, 1, {}, {{"kavri_ObjectToWorld", 0}});
            });
        }
        ASSERT_NE(nullptr, program.program);
        check();
        EndScene();
    }

    Program program;
    Program normalProgram;
};
}

TEST_F(TilemapVulkan, CellsAndLayersDrawInTheirOrder)
{
    for (int32_t order : {int32_t(kTilemapSortTopRight), int32_t(kTilemapSortBottomLeft)})
        RunScene([&] { CheckScene(order, 2); });
}

TEST_F(TilemapVulkan, AMaskedTilemapShowsOnlyOnItsSideOfTheMask)
{
    for (int32_t interaction : {int32_t(kSpriteMaskInteractionVisibleInside), int32_t(kSpriteMaskInteractionVisibleOutside)})
        RunScene([&] { CheckMaskScene(interaction, 2); });
}

TEST_F(TilemapVulkan, AProgramReadingNormalsSeesThemTurnedByEachTile)
{
    for (bool meshNormals : {true, false})
        RunScene([&] { CheckNormalScene(meshNormals, 2); });
}
