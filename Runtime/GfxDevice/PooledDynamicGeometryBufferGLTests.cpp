// The dynamic geometry buffer drawing for real on the OpenGL core device (llvmpipe, 64x64): two
// quads written through chunk requests, the first indexed, the second without indices, both
// turned into triangles because core GL draws no quads. The device's own buffer (one buffer per
// chunk) and a sub-allocating one (both chunks in one buffer at increasing offsets) must draw the
// same golden image.
#include "Runtime/GfxDevice/PooledDynamicGeometryBuffer.h"

#include "Runtime/GfxDevice/DynamicGeometryTwoQuadsTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const char* const kColorSource = "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vs_COLOR0;\n"
                                 "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); vs_COLOR0 = in_COLOR0; }\n#endif\n"
                                 "#ifdef FRAGMENT\n#version 150\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                                 "void main() { SV_Target0 = vs_COLOR0; }\n#endif\n";

class DynamicGeometryGL : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        VertexChannelLayout layout = {};
        FillTwoQuadsChannels(layout.channels);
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

    void DrawTwoQuads(DynamicGeometryBuffer& buffer)
    {
        buffer.NewFrame(int32_t(AdvanceDynamicGeometryFrame()));
        DrawTwoQuadsThroughChunks(buffer, declaration);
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

    // The device's own buffer, made on first use.
    BeginScene();
    DynamicGeometryBuffer* own = device->GetDynamicGeometryBuffer();
    ASSERT_NE(nullptr, own);
    DrawTwoQuads(*own);
    const std::vector<uint8_t> first = ReadBack();
    EXPECT_EQ("", CompareWithGoldenImage("dynamic-geometry-two-quads", first, 64, 64));
    // The flat square's centre and a corner outside both squares.
    const size_t centre = (32 * 64 + 48) * 4;
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 255}), std::vector<uint8_t>(first.begin() + centre, first.begin() + centre + 4));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), std::vector<uint8_t>(first.begin() + (60 * 64 + 60) * 4, first.begin() + (60 * 64 + 61) * 4));
    device->EndFrame();

    // Sub-allocated: the second chunk's vertices and indices start past the first's in the same
    // buffers, so its draw depends on the offsets being turned into vertex numbers.
    {
        PooledDynamicGeometryBuffer shared(*device, 2, 1u << 20, 1u << 16);
        BeginScene();
        DrawTwoQuads(shared);
        EXPECT_EQ(1u, shared.GetVertexBuffers().size());
        EXPECT_EQ(1u, shared.GetIndexBuffers().size());
        EXPECT_EQ("", CompareWithGoldenImage("dynamic-geometry-two-quads", ReadBack(), 64, 64));
        device->EndFrame();

        // A later frame reuses the buffers and draws the same.
        BeginScene();
        DrawTwoQuads(shared);
        EXPECT_EQ(1u, shared.GetVertexBuffers().size());
        EXPECT_EQ("", CompareWithGoldenImage("dynamic-geometry-two-quads", ReadBack(), 64, 64));
        device->EndFrame();
    }
}
