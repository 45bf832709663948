// Billboard cards drawn for real on the OpenGL core device (llvmpipe, 64 x 64) with the billboard
// shader's vertex stage (BillboardDrawingTestSupport.h).
#include "Runtime/Effects/BillboardDrawingTestSupport.h"
#include "Runtime/Effects/BillboardShaderSource.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The guard lets this text be appended to the vertex source, so that one string builds both
// stages. The input is called vs_TEXCOORD0 because GLSL matches the variables between stages by
// name.
const char* const kCardCoordinates = "#ifdef FRAGMENT\n#version 150\nin vec2 vs_TEXCOORD0;\nout vec4 SV_Target0;\n"
                                     "void main() { SV_Target0 = vec4(1.0, vs_TEXCOORD0, 1.0); }\n#endif\n";

class BillboardDrawingGL : public billboard_drawing::BillboardDrawingOn<LlvmpipeProgramTest>
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        SetUpBillboards();
        GLSLProgramCreateInfo info;
        const std::string source = BillboardVertexGLSL() + kCardCoordinates;
        program = Create(source.c_str(), info);
    }
    void TearDown() override
    {
        // Done before the base TearDown, while the fixture still has its device.
        if (device != nullptr)
            device->DestroyDynamicGeometryBuffer();
        LlvmpipeProgramTest::TearDown();
    }
    void BeginFrame(const PropertySheet& sheet) override
    {
        device->BeginFrame();
        SetIdentityCamera();
        device->SetViewport(RectInt{0, 0, 64, 64});
        const float black[4] = {0, 0, 0, 1};
        // Red cleared to 0 is what marks a pixel as uncovered, since the checks count red above
        // 128 as card.
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        SetProgram(program, &sheet);
    }
    std::vector<uint8_t> ReadBack() override
    {
        std::vector<uint8_t> pixels(64 * 64 * 4);
        EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        device->EndFrame();
        return pixels;
    }

    GLSLProgramGLES* program = nullptr;
};
} // namespace

// The flat card has a y scale of 0, so batch planning leaves it out and its area must stay black.
TEST_F(BillboardDrawingGL, CardsCoverTheirScaledRectanglesAndAFlatOneNothing)
{
    ASSERT_TRUE(program->IsSupported());
    CheckTwoCardsAndAFlatOne();
}

// Each atlas image is a quarter wide: image 3 has its middle at 0.875, green about 223, and image
// 2 at 0.625, green about 159.
TEST_F(BillboardDrawingGL, EachCardShowsTheAtlasImageFacingTheView)
{
    ASSERT_TRUE(program->IsSupported());
    CheckTheImageFacingTheView();
}
