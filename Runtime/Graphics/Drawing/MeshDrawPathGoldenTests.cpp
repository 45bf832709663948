// The mesh draw path on the OpenGL core device (llvmpipe, 64 x 64): fifty small cubes batched into
// one dynamic chunk, a mirrored cube drawn on its own and two contiguous statically batched
// sub-meshes merged into one range, against a golden image; with dynamic batching off every cube
// draws singly and the picture is the same.
#include "Runtime/Graphics/Drawing/MeshDrawPathSceneTestSupport.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class MeshDrawPathGolden : public mesh_draw_path_scene::MeshDrawPathSceneOn<LlvmpipeProgramTest>
{
protected:
    void BeginTarget(const float clearColor[4]) override
    {
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearAll, clearColor, 1.0f, 0);
    }
    void SetTintedProgram(const float tint[4]) override { SetProgram(program, "_Tint", tint); }

    GLSLProgramGLES* program = nullptr;
};
}

TEST_F(MeshDrawPathGolden, BatchedAndSingleDrawsGiveTheGoldenImage)
{
    InstallAsCurrentDevice();
    GLSLProgramCreateInfo info;
    program = Create(kTintedVertexColorSource, info);
    ASSERT_TRUE(program->IsSupported());
    CheckScene(1);
}
