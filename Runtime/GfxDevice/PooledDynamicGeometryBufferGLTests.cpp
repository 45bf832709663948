// The dynamic geometry buffer drawing for real on the OpenGL core device (llvmpipe, 64x64): two
// quads written through chunk requests, the first indexed, the second without indices, both
// turned into triangles because core GL draws no quads. The device's own buffer (one buffer per
// chunk) and a sub-allocating one (both chunks in one buffer at increasing offsets) must draw the
// same golden image.
#include "Runtime/GfxDevice/PooledDynamicGeometryBuffer.h"

#include "Runtime/GfxDevice/DynamicGeometrySceneTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const char* const kColorSource = "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vs_COLOR0;\n"
                                 "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); vs_COLOR0 = in_COLOR0; }\n#endif\n"
                                 "#ifdef FRAGMENT\n#version 150\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                                 "void main() { SV_Target0 = vs_COLOR0; }\n#endif\n";

using namespace dynamic_geometry_scene;

class DynamicGeometryGL : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        const VertexChannelLayout layout = ColorVertexLayout();
        declaration = device->GetVertexDeclaration(&layout);
        GLSLProgramCreateInfo info;
        program = Create(kColorSource, info);
    }

    void BeginScene()
    {
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        SetProgram(program, nullptr, nullptr);
    }

    std::vector<uint8_t> ReadBack()
    {
        std::vector<uint8_t> pixels(64 * 64 * 4);
        EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        return pixels;
    }

    VertexDeclaration* declaration = nullptr;
    GLSLProgramGLES* program = nullptr;
};
}

TEST_F(DynamicGeometryGL, TwoQuadsThroughChunkRequestsMatchTheGoldenInBothBufferModes)
{
    ASSERT_FALSE(GetGraphicsCaps().hasNativeQuad) << "core GL draws no quads, so the chunks go through the emulation";
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(nullptr, declaration);

    CheckBothBufferModes(*device, declaration, [&] { BeginScene(); }, [&] { return ReadBack(); }, [&] { device->EndFrame(); }, 1);
}
