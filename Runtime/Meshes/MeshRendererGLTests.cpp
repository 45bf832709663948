// A mesh filter and mesh renderer drawn for real on the OpenGL core device (llvmpipe, 64x64): one
// camera looks at a quad; the renderer passes the camera's frustum, its node is extracted and
// drawn through the node's own draw callbacks with an unlit solid-colour program, and the colour
// fills exactly the screen rectangle the camera's matrices give, the clear colour the rest.
#include "Runtime/Meshes/MeshRendererSceneTestSupport.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The built-in object-to-world and view-projection matrices, the material's colour.
const char* const kUnlitColorSource =
    "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "}\n#endif\n"
    "#ifdef FRAGMENT\n#version 150\nuniform vec4 _Color;\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = _Color; }\n#endif\n";

class MeshRendererGL : public mesh_renderer_scene::MeshRendererSceneOn<LlvmpipeProgramTest>
{
protected:
    void BindTarget() override {}
    void SetUnlitProgram(const float color[4]) override
    {
        if (program == nullptr)
        {
            GLSLProgramCreateInfo info;
            program = Create(kUnlitColorSource, info);
            ASSERT_TRUE(program->IsSupported());
        }
        SetProgram(program, "_Color", color);
    }

    GLSLProgramGLES* program = nullptr;
};
}

TEST_F(MeshRendererGL, QuadFillsTheScreenRectangleOfTheCameraMatricesAndMatchesTheGolden)
{
    MakeQuadMesh();
    ASSERT_NE(nullptr, mesh);

    std::vector<uint8_t> pixels;
    DrawQuadAndCheckItsRectangle(pixels, 1);
    EXPECT_EQ("", CompareWithGoldenImage("mesh-renderer-quad", pixels, 64, 64));
}

// A lost context takes the quad's buffers with it: the rebuild uploads the mesh again, and the
// renderer draws it as before.
TEST_F(MeshRendererGL, QuadIsDrawnAgainAfterALostContext)
{
    MakeQuadMesh();
    ASSERT_NE(nullptr, mesh);
    DestroyMasterGraphicsContext();
    ASSERT_TRUE(device->HandleInvalidState());
    ASSERT_NE(nullptr, mesh->GetGpuBuffers().vertexBuffers[0].buffer);
    std::vector<uint8_t> pixels;
    DrawQuadAndCheckItsRectangle(pixels, 1);
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
}
