// Test support: the camera's render state on the OpenGL core device (llvmpipe) for renders into
// cube and flat render textures (CameraSceneTestSupport.h), and six coloured quads of side 2, one
// three units along each axis from a point, drawn with an unlit colour program.
#pragma once

#include "Runtime/Camera/Render/CameraSceneTestSupport.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Object-space positions through the built-in view-projection matrix, the value "_Color".
inline constexpr const char* kUnlitColorSource =
    "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "void main() {\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_MatrixVP[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_MatrixVP[3];\n"
    "}\n#endif\n"
    "#ifdef FRAGMENT\n#version 150\nuniform vec4 _Color;\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = _Color; }\n#endif\n";

// The quad colours in face order +X, -X, +Y, -Y, +Z, -Z.
inline const uint8_t kCubeSceneQuadColors[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

class CubeSceneGLTest : public CameraSceneTestOn<LlvmpipeProgramTest>
{
protected:
    void SetUp() override
    {
        CameraSceneTestOn<LlvmpipeProgramTest>::SetUp();
        if (device == nullptr)
            return;
        GLSLProgramCreateInfo info;
        program = Create(kUnlitColorSource, info);
        ASSERT_TRUE(program->IsSupported());
    }

    // A square of side 2 * halfSide around the centre, across the axis (0 x, 1 y, 2 z), in world space.
    GfxBuffer* CreateSquare(const Vector3f& centre, int32_t axis, float halfSide)
    {
        const int32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        float vertices[6][3];
        for (int32_t i = 0; i < 6; ++i)
        {
            float* p = vertices[i];
            p[axis] = centre[axis];
            p[u] = centre[u] + corners[i][0] * halfSide;
            p[v] = centre[v] + corners[i][1] * halfSide;
        }
        return CreateBuffer(vertices, sizeof(vertices), kGLBufferFlagVertex, 12);
    }
    // One quad of side 2 three units along each axis from the origin, in face order.
    void CreateAxisQuads(const Vector3f& origin)
    {
        for (int32_t face = 0; face < 6; ++face)
        {
            Vector3f centre = origin;
            centre[face / 2] += face % 2 == 0 ? 3.0f : -3.0f;
            quads.push_back(CreateSquare(centre, face / 2, 1.0f));
        }
    }

    // The camera's matrices and a raster state without culling, for the quads that follow.
    VertexDeclaration* BeginQuads(Camera& camera)
    {
        device->SetProjectionMatrix(camera.GetProjectionMatrix());
        device->SetViewMatrix(camera.GetWorldToCameraMatrix());
        device->SetRasterState(device->CreateRasterState(GfxRasterState{0, 0.0f, 0.0f, 1}));
        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        return device->GetVertexDeclaration(&layout);
    }
    void DrawQuad(GfxBuffer* quad, const uint8_t* rgb, VertexDeclaration* declaration)
    {
        const float color[4] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
        SetProgram(program, "_Color", color);
        const VertexStreamSource stream = {quad, 12};
        DrawBuffersRange range = {};
        range.vertexCount = 6;
        device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, 1u << kShaderChannelVertex);
    }
    // A probe's surroundings, drawn where the render loop draws the sky: the camera's background,
    // then the axis quads in their colours.
    void DrawBackgroundAndAxisQuads(Camera& camera)
    {
        const ColorRGBAf background = camera.GetBackgroundColor();
        const float clear[4] = {background.r, background.g, background.b, 1.0f};
        device->Clear(kGfxClearColor, clear, 1.0f, 0);
        VertexDeclaration* declaration = BeginQuads(camera);
        for (int32_t face = 0; face < 6; ++face)
            DrawQuad(quads[size_t(face)], kCubeSceneQuadColors[face], declaration);
    }

    GLSLProgramGLES* program = nullptr;
    std::vector<GfxBuffer*> quads;
};
