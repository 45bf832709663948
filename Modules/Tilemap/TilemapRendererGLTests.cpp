// A tilemap on the OpenGL core device (llvmpipe, 64 x 64): every cell's colour at its centre, and
// the layer order of an overlapping cell in both sort orders, the mask interaction, and normals for
// a program that reads them.
#include "Modules/Tilemap/TilemapRendererSceneTestSupport.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The normal, mapped from -1..1 to 0..1, as the colour.
constexpr const char* kNormalColorSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "in vec4 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
    "uniform vec4 _Tint;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    gl_Position = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3] * in_POSITION0.w;\n"
    "    vec3 n = hlslcc_mtx4x4kavri_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1].xyz * in_NORMAL0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2].xyz * in_NORMAL0.z;\n"
    "    vs_COLOR0 = vec4(normalize(n) * 0.5 + 0.5, 1.0) * _Tint;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 150\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0; }\n"
    "#endif\n";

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
    void SetNormalColorProgram() override
    {
        const float white[4] = {1, 1, 1, 1};
        SetProgram(normalProgram, "_Tint", white);
    }

    // Each scene on a fresh device state with the vertex-colour program, its objects gone after.
    template<class Check>
    void RunScene(Check check)
    {
        InstallAsCurrentDevice();
        GLSLProgramCreateInfo info;
        program = Create(kTintedVertexColorSource, info);
        ASSERT_TRUE(program->IsSupported());
        GLSLProgramCreateInfo normalInfo;
        normalProgram = Create(kNormalColorSource, normalInfo);
        ASSERT_TRUE(normalProgram->IsSupported());
        check();
        EndScene();
    }

    GLSLProgramGLES* program = nullptr;
    GLSLProgramGLES* normalProgram = nullptr;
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

TEST_F(TilemapGL, AProgramReadingNormalsSeesThemTurnedByEachTile)
{
    for (bool meshNormals : {true, false})
        RunScene([&] { CheckNormalScene(meshNormals, 2); });
}
