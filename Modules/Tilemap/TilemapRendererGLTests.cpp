// A tilemap on the OpenGL core device (llvmpipe, 64 x 64): every cell's colour at its centre, and
// the layer order of an overlapping cell in both sort orders.
#include "Modules/Tilemap/TilemapRendererSceneTestSupport.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class TilemapGL : public tilemap_scene::TilemapSceneOn<LlvmpipeProgramTest>
{
protected:
    void BeginTarget(const float clearColor[4]) override
    {
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearAll, clearColor, 1.0f, 0);
    }
    void SetVertexColorProgram() override
    {
        const float white[4] = {1, 1, 1, 1};
        SetProgram(program, "_Tint", white);
    }

    // Each scene on a fresh device state with the vertex-colour program, its objects gone after.
    template<class Check>
    void RunScene(Check check)
    {
        InstallAsCurrentDevice();
        GLSLProgramCreateInfo info;
        program = Create(kTintedVertexColorSource, info);
        ASSERT_TRUE(program->IsSupported());
        check();
        EndScene();
    }

    GLSLProgramGLES* program = nullptr;
};
}

TEST_F(TilemapGL, CellsAndLayersDrawInTheirOrder)
{
    for (int32_t order : {int32_t(kTilemapSortTopRight), int32_t(kTilemapSortBottomLeft)})
        RunScene([&] { CheckScene(order, 1); });
}

TEST_F(TilemapGL, AMaskedTilemapShowsOnlyOnItsSideOfTheMask)
{
    for (int32_t interaction : {int32_t(kSpriteMaskInteractionVisibleInside), int32_t(kSpriteMaskInteractionVisibleOutside)})
        RunScene([&] { CheckMaskScene(interaction, 1); });
}
